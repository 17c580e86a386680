// The "prefs" file: reading its lines over the present preferences and writing it back whole.
#include "tarnel_fe/state/prefs.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

#include "base/numtext.hpp"
#include "tarnel_fe/engine/files.hpp"
#include "tarnel_fe/state.hpp"

namespace tarnel_fe::state::prefs {

namespace {

// In this and the tables below, the position of a name is the value of its enumerator, so the
// order must follow the enumeration. The names are also the words stored in the file: renaming one
// makes a stored value go unrecognised, and the present setting stays.
constexpr const char* kThemeNames[] = {"System", "Light", "Dark"};
constexpr const char* kKeysNames[] = {"Letters", "FKeys"};
constexpr const char* kMouseNames[] = {"Solidworks", "Fusion", "Onshape"};
constexpr const char* kTrackpadNames[] = {"Native", "ScrollZooms"};
constexpr const char* kBadgeNames[] = {"Selection", "Always", "Never"};
constexpr const char* kDockNames[] = {"Right", "Bottom"};

// Sets the enumeration when the value is exactly one of its names.
template <class E, std::size_t N>
void pref_choose(E& out, std::string_view value, const char* const (&names)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    if (value == names[i]) {
      out = static_cast<E>(i);
      return;
    }
  }
}

// Any other word, "True" or "1" included, leaves the flag as it was.
void pref_flag(bool& out, std::string_view value) {
  if (value == "true") out = true;
  if (value == "false") out = false;
}

// A dock size: a decimal number, finite and above 0 (anything else would break the dock's layout).
void pref_size(std::optional<float>& out, std::string_view value) {
  // from_chars takes no leading plus, so one is removed first: "+320" reads as 320.
  if (value.starts_with('+')) value.remove_prefix(1);
  float v = 0;
  const char* end = value.data() + value.size();
  const auto [ptr, ec] = std::from_chars(value.data(), end, v);
  // The whole value must be used up, so "320px" is refused. from_chars also reads "inf" and "nan",
  // which the finite test stops. A refused value leaves the present size alone.
  if (value.empty() || ec != std::errc{} || ptr != end || !std::isfinite(v) || !(v > 0)) return;
  out = v;
}

template <class E, std::size_t N>
void pref_line(std::string& out, const char* key, E value, const char* const (&names)[N]) {
  out += key;
  out += '=';
  // A value outside the names (never stored) writes none rather than reading past them.
  const auto index = static_cast<std::size_t>(value);
  if (index < N) out += names[index];
  out += '\n';
}

void pref_line(std::string& out, const char* key, bool value) {
  out += key;
  out += value ? "=true\n" : "=false\n";
}

}  // namespace

// Changes only what the text names: a setting without a line keeps its value, and of two lines
// with the same key the last valid one wins. Unknown keys are passed over.
void apply(Prefs& prefs, std::string_view text) {
  while (!text.empty()) {
    const std::size_t feed = text.find('\n');
    std::string_view line = text.substr(0, feed);
    text = feed == std::string_view::npos ? std::string_view() : text.substr(feed + 1);
    // Accepts files with Windows line ends: "theme=Dark\r" would otherwise match no name.
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    // Split at the first equals sign and not trimmed, so "theme = Dark" has the key "theme " and
    // is passed over.
    const std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "theme") {
      pref_choose(prefs.settings.theme, value, kThemeNames);
    } else if (key == "keys") {
      pref_choose(prefs.settings.keys, value, kKeysNames);
    } else if (key == "mouse") {
      pref_choose(prefs.settings.mouse, value, kMouseNames);
    } else if (key == "trackpad") {
      pref_choose(prefs.settings.trackpad, value, kTrackpadNames);
    } else if (key == "grid") {
      pref_flag(prefs.settings.grid, value);
    } else if (key == "snap") {
      pref_flag(prefs.settings.snap, value);
    } else if (key == "badges") {
      pref_choose(prefs.settings.badges, value, kBadgeNames);
    } else if (key == "colour_by_component") {
      pref_flag(prefs.settings.colour_by_component, value);
    } else if (key == "terminal") {
      pref_choose(prefs.terminal, value, kDockNames);
    } else if (key == "terminal_width") {
      pref_size(prefs.terminal_width, value);
    } else if (key == "terminal_height") {
      pref_size(prefs.terminal_height, value);
    }
  }
}

// The keys must stay the same as those apply looks for. Lines of the old file that apply did not
// know are not carried over when this text replaces it.
std::string text_of(const Prefs& prefs) {
  std::string out;
  pref_line(out, "theme", prefs.settings.theme, kThemeNames);
  pref_line(out, "keys", prefs.settings.keys, kKeysNames);
  pref_line(out, "mouse", prefs.settings.mouse, kMouseNames);
  pref_line(out, "trackpad", prefs.settings.trackpad, kTrackpadNames);
  pref_line(out, "grid", prefs.settings.grid);
  pref_line(out, "snap", prefs.settings.snap);
  pref_line(out, "badges", prefs.settings.badges, kBadgeNames);
  pref_line(out, "colour_by_component", prefs.settings.colour_by_component);
  pref_line(out, "terminal", prefs.terminal, kDockNames);
  // An unset size writes no line, as there is no word for "unset". The number must be in a form
  // pref_size can read back.
  if (prefs.terminal_width) out += "terminal_width=" + base::display(*prefs.terminal_width) + "\n";
  if (prefs.terminal_height) out += "terminal_height=" + base::display(*prefs.terminal_height) + "\n";
  return out;
}

}  // namespace tarnel_fe::state::prefs

namespace tarnel_fe::state {

prefs::Prefs AppState::current_prefs() const {
  // Filled by position, so the order must follow the fields of Prefs. Width and height share a
  // type, and swapping them would still compile.
  return {settings, ui.terminal_side, ui.terminal_width, ui.terminal_height};
}

void AppState::load_prefs() {
  if (!files.app_dir) return;
  const auto text = engine::files::read_prefs(*files.app_dir);
  if (!text) return;
  // Starting from the present values lets settings the file leaves out survive the load. Without a
  // folder or a readable file nothing changes at all.
  prefs::Prefs p = current_prefs();
  prefs::apply(p, *text);
  settings = p.settings;
  ui.terminal_side = p.terminal;
  ui.terminal_width = p.terminal_width;
  ui.terminal_height = p.terminal_height;
}

// Writes the complete set each time. The result of the write is ignored, so a failure is not
// reported and the preferences in memory stay in force.
void AppState::save_prefs() const {
  if (!files.app_dir) return;
  const std::string text = prefs::text_of(current_prefs());
  const Path& dir = *files.app_dir;
  (void)engine::files::write_bytes(dir.ends_with('/') ? dir + "prefs" : dir + "/prefs",
                                   cadkernel::vfs::Bytes(text.begin(), text.end()));
}

}  // namespace tarnel_fe::state
