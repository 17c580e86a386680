// The bar's heard keys, kept in the GUI memory for the life of the window.
#include "tarnel_fe/opbar/keys.hpp"

#include "tarnel_fe/chrome/memory.hpp"
#include "tarnel_fe/state.hpp"

namespace tarnel_fe::opbar::keys {

namespace {

using tarnel_fe::keys::Event;
using tarnel_fe::keys::Key;

// The record type picks the store and the context's address picks the entry, so each GUI context
// has its own heard keys.
struct HeardKept {
  Heard heard;
};

// Looks without inserting, so a context that has heard nothing gives null and its readers make no
// record.
HeardKept* heard_find(ImGuiContext& ctx) {
  auto& all = chrome::memory::records<HeardKept>();
  const auto it = all.find(&ctx);
  return it == all.end() ? nullptr : &it->second;
}

// The offsets rely on A to Z, Num0 to Num9 and F1 to F12 being contiguous in Key: F5 is 4 past F1,
// plus 1, giving "F5". A key with no name here gives an empty string.
std::string heard_key_name(Key key) {
  const auto in_range = [&](Key first, Key last) { return key >= first && key <= last; };
  if (in_range(Key::A, Key::Z)) return std::string(1, static_cast<char>('A' + (static_cast<int>(key) - static_cast<int>(Key::A))));
  if (in_range(Key::Num0, Key::Num9))
    return std::string(1, static_cast<char>('0' + (static_cast<int>(key) - static_cast<int>(Key::Num0))));
  if (in_range(Key::F1, Key::F12)) return "F" + std::to_string(static_cast<int>(key) - static_cast<int>(Key::F1) + 1);
  switch (key) {
    case Key::Escape: return "esc";
    case Key::Tab: return "tab";
    case Key::Backspace: return "\u232b";
    case Key::Enter: return "\u23ce";
    case Key::Space: return "space";
    case Key::Slash: return "/";
    case Key::Questionmark: return "?";
    case Key::Minus: return "\u2212";
    case Key::Delete: return "\u2326";
    case Key::Insert: return "Insert";
    case Key::Left: return "\u2190";
    case Key::Right: return "\u2192";
    case Key::Up: return "\u2191";
    case Key::Down: return "\u2193";
    case Key::Home: return "Home";
    case Key::End: return "End";
    case Key::PageUp: return "PageUp";
    case Key::PageDown: return "PageDown";
    case Key::Comma: return ",";
    case Key::Period: return ".";
    case Key::Equals: return "=";
    case Key::OpenBracket: return "[";
    case Key::CloseBracket: return "]";
    case Key::Backtick: return "`";
    case Key::Semicolon: return ";";
    case Key::Quote: return "'";
    case Key::Backslash: return "\\";
    default: return "";
  }
}

}  // namespace

bool Heard::flashing(std::string_view key, double now) const {
  return last && *last == key && now - at < kFlashSeconds && now >= at;
}

std::string canon(Key key, const tarnel_fe::keys::Mods& mods) {
  std::string text;
  // ⌃ stands for ⌘ when only the logical command modifier says so.
  if (mods.ctrl && !(mods.command && !mods.cmd)) text += "\u2303";
  if (mods.alt) text += "\u2325";
  // The question mark already implies shift, so no shift sign goes before it.
  if (mods.shift && key != Key::Questionmark) text += "\u21e7";
  if (mods.cmd || mods.command) text += "\u2318";
  text += heard_key_name(key);
  return text;
}

void record(Heard& heard, const tarnel_fe::keys::Input& input, bool texting, double now) {
  bool tab = false;
  // Uses the flag from the previous call: while that one was texting, even chords go unheard now,
  // such as the one that leaves the field.
  const bool hear_any = !heard.texting;
  for (const Event& event : input.events) {
    if (event.kind != Event::Kind::Press || event.repeat || event.key == Key::None) continue;
    // Noted ahead of the texting checks, so Tab counts for focus even when it is not heard as a
    // key.
    if (event.key == Key::Tab) tab = true;
    if (!hear_any) continue;
    if (texting && !(event.mods.cmd || event.mods.command || event.mods.alt || event.mods.ctrl)) continue;
    std::string text = canon(event.key, event.mods);
    // The set takes its copy before the move below empties text. With several presses in one call,
    // all enter the set and the last one flashes.
    heard.used.insert(text);
    heard.last = std::move(text);
    heard.at = now;
  }
  // A pointer press outranks a Tab in the same input.
  if (input.pointer.pressed) heard.tabbed = false;
  else if (tab) heard.tabbed = true;
  heard.texting = texting;
}

// Call it once per input: a second call would judge the same events by the texting flag the first
// one stored. The caller gets a copy.
Heard hear(ImGuiContext& ctx, const tarnel_fe::keys::Gui& gui, const state::AppState& app) {
  const bool texting = gui.text_focus || app.ui.palette_query.has_value() || app.terminal_has_keys();
  HeardKept& kept = chrome::memory::kept<HeardKept>(ctx);
  record(kept.heard, gui.input, texting, app.now);
  return kept.heard;
}

// Flashes the key as if pressed, but leaves it out of the used set.
void clicked(ImGuiContext& ctx, std::string_view key, double now) {
  HeardKept& kept = chrome::memory::kept<HeardKept>(ctx);
  kept.heard.last = std::string(key);
  kept.heard.at = now;
}

std::set<std::string, std::less<>> hear_used(ImGuiContext& ctx) {
  const HeardKept* kept = heard_find(ctx);
  return kept ? kept->heard.used : std::set<std::string, std::less<>>{};
}

// Uses the same half-open window as Heard::flashing, so a returned delay is above zero. A flash
// begun at 10.0 has kFlashSeconds less 0.05 left at 10.05.
std::optional<double> repaint_in(ImGuiContext& ctx, double now) {
  const HeardKept* kept = heard_find(ctx);
  if (kept == nullptr || !kept->heard.last) return std::nullopt;
  const double since = now - kept->heard.at;
  if (since < 0 || since >= kFlashSeconds) return std::nullopt;
  return kFlashSeconds - since;
}

}  // namespace tarnel_fe::opbar::keys
