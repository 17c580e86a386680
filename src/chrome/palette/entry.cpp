// The palette's entries that several surfaces share: the modes' More names and rows, the test whether a place
// belongs to another mode, the feature catalogue and the sketch tools.
#include <algorithm>
#include <array>
#include <utility>

#include "tarnel_fe/chrome/menus.hpp"
#include "tarnel_fe/chrome/palette.hpp"
#include "shared.hpp"
#include "tarnel_fe/commands.hpp"
#include "tarnel_fe/engine/generic.hpp"
#include "tarnel_fe/icons.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/state.hpp"

namespace tarnel_fe::chrome::palette {

namespace {

namespace ac = state::action;
namespace gen = engine::generic;

// Indexed by the value of Mode, so the order must follow the enum. Its size is also the test, used
// throughout this file, for whether a mode has a name.
constexpr std::array<std::string_view, 4> kModeNames = {"Part", "Sketch", "Assembly", "Drawing"};

// Appended by more_names after the names from the Sketch mode's slots.
constexpr std::array<std::string_view, 9> kSketchExtra = {
    "Centerline",      "Sketch chamfer", "Split",          "Horizontal ordinate", "Vertical ordinate",
    "Fully Define",    "Check sketch",   "Show open ends", "Close gaps",
};

// Each string is both the name shown and the key passed to shared::icon_of and the sketch_more
// seam, so a new spelling has to be matched there.
constexpr std::array<std::string_view, 34> kSketchTools = {
    "3-point rectangle",     "3-point centre rectangle", "Parallelogram",      "Perimeter circle",
    "Centrepoint arc",       "Centrepoint slot",         "Arc slot",           "Ellipse",
    "Partial ellipse",       "Control-point spline",     "Linear sketch pattern", "Circular sketch pattern",
    "Move entities",         "Rotate entities",          "Scale entities",     "Stretch entities",
    "Flip arc",              "Replace with arc",         "Explode group",      "Explode text",
    "Text along line",       "Coradial",                 "Curvature",          "Midpoint line",
    "Parabola",              "Conic",                    "Horizontal baseline", "Vertical baseline",
    "Horizontal chain",      "Vertical chain",           "Calibrate picture",  "Dynamic mirror",
    "Select all",            "Select other",
};

// Turns "Boss, thin" into "Boss · thin". A comma with no space after it, as in "1,5", is kept.
std::string dotted(std::string_view title) {
  std::string out;
  // A replacement takes 4 bytes in UTF-8 for the 2 it removes, so the slack covers two of them
  // before the string has to grow.
  out.reserve(title.size() + 4);
  for (std::size_t at = 0; at < title.size(); ++at) {
    if (title.substr(at).starts_with(", ")) {
      out += " \u00b7 ";
      // Skips the space; the loop's own step skips the comma.
      ++at;
    } else {
      out += title[at];
    }
  }
  return out;
}

}  // namespace

std::string_view mode_name(Mode mode) {
  const auto row = std::to_underlying(mode);
  // A mode without a row gives an empty view instead of reading past the table.
  return row < kModeNames.size() ? kModeNames[row] : std::string_view();
}

Mode front_mode(const state::AppState& app) {
  const auto* doc = app.front_doc();
  // No document and a mode without a name both come back as NO_MODE, so callers have one case to
  // test.
  if (doc == nullptr || std::to_underlying(doc->mode) >= kModeNames.size()) return NO_MODE;
  return doc->mode;
}

// The views point into the rows of commands::mode and into the static table above, not into
// copies, so they are valid no longer than those rows.
std::vector<std::string_view> more_names(Mode mode) {
  std::vector<std::string_view> out;
  const auto* row = commands::mode(mode_name(mode));
  if (std::to_underlying(mode) >= kModeNames.size() || row == nullptr) return out;
  for (const auto& slot : row->slots) {
    for (const std::string& text : slot.more) {
      std::string_view name = text;
      // The first word is dropped only if it parses as a key chord. "E Extrude" becomes "Extrude"
      // if "E" is a chord, while a name of several plain words stays whole.
      if (const auto space = name.find(' '); space != std::string_view::npos && commands::Chord::parse(name.substr(0, space))) {
        name = name.substr(space + 1);
      }
      out.push_back(name);
    }
  }
  if (mode == state::document::Mode::Sketch) out.insert(out.end(), kSketchExtra.begin(), kSketchExtra.end());
  return out;
}

// Tests the start of the section text against three forms for every mode but the given one: its
// name or its root title followed by the arrow, and its root title followed by " menu". It relies
// on the wording the palette's entry builders use, so both must change together. A section that
// matches none of these counts as not elsewhere.
bool elsewhere(std::string_view section, Mode mode) {
  for (const auto& [root, root_mode] : shared::ROOTS) {
    if (root_mode == mode) continue;
    const std::string name(mode_name(root_mode));
    for (const std::string& prefix : {name + " \u25b8", std::string(root) + " \u25b8", std::string(root) + " menu"}) {
      if (section.starts_with(prefix)) return true;
    }
  }
  return false;
}

std::vector<Entry> more_rows(std::span<const Entry> entries, Mode mode) {
  std::string prefix(mode_name(mode));
  prefix += " \u25b8";
  std::vector<Entry> out;
  for (const std::string_view name : more_names(mode)) {
    // A name may occur in several slots; the first occurrence fixes its place.
    if (std::ranges::any_of(out, [&](const Entry& e) { return e.name == name; })) continue;
    const auto found = std::ranges::find_if(entries, [&](const Entry& e) {
      return e.name == name && std::string_view(e.section).starts_with(prefix);
    });
    // Names with no entry in this mode's sections are left out.
    if (found != entries.end()) out.push_back(*found);
  }
  // Brings the entries that can run to the front. Being stable, it keeps the order of more_names
  // within both halves.
  std::ranges::stable_partition(out, [](const Entry& e) { return e.action.has_value(); });
  return out;
}

std::vector<Entry> feature_entries(const state::AppState& app) {
  // One reason for all features at once, worked out before the loop.
  const std::optional<std::string> why = menus::features_why(app);
  std::vector<Entry> out;
  out.reserve(gen::rows().size());
  for (const gen::Row& row : gen::rows()) {
    Entry e;
    e.name = dotted(row.title);
    e.section = "Model \u25b8 More Features \u00b7 " + std::string(row.group);
    e.icon = shared::icon_of(row.title);
    // Tested before `why`, so a refused row keeps its own sentence, and "import" keeps its action,
    // even while features in general are unavailable.
    if (const auto* refused = std::get_if<gen::Reach::Refused>(&row.reach.value)) {
      if (row.key == "import") e.action = ac::File{state::files::act::Import{}};
      else e.reason = std::string(refused->sentence);
    } else if (why) {
      e.reason = why;
    } else if (const auto* own = std::get_if<gen::Reach::Own>(&row.reach.value)) {
      // The Sketch verb is the Part mode's first slot.
      if (own->verb == "Sketch") e.action = ac::PressVerb{1};
      else e.action = ac::Arm{own->verb};
    } else if (const auto* preset = std::get_if<gen::Reach::Preset>(&row.reach.value)) {
      e.action = ac::ArmChoosing{preset->verb, std::string(preset->choice), static_cast<std::size_t>(preset->index)};
    } else {
      // What is left after the three kinds above is started by its key.
      e.action = ac::Feature{row.key};
    }
    out.push_back(std::move(e));
  }
  return out;
}

std::vector<Entry> sketch_tool_entries(const state::AppState& app) {
  // The mode alone is not enough: a sketch session must exist too.
  const bool open = front_mode(app) == state::document::Mode::Sketch && sketch::session(app) != nullptr;
  std::vector<Entry> out;
  out.reserve(kSketchTools.size());
  for (const std::string_view name : kSketchTools) {
    Entry e;
    e.name = std::string(name);
    e.section = "Sketch \u25b8 More Tools";
    e.icon = shared::icon_of(name);
    // The seam is a callable that may be unset, hence the test before the call. With no open
    // sketch it is not asked at all.
    const auto known = open && app.seams.sketch.sketch_more ? app.seams.sketch.sketch_more(app, name) : std::nullopt;
    // A known action comes before a known reason; a tool with neither gets the general sentence.
    if (known && known->action) e.action = known->action;
    else if (known && known->reason) e.reason = known->reason;
    else e.reason = "Works in Sketch";
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace tarnel_fe::chrome::palette
