// The frame's input events: GLFW's key codes and modifier bits read through the modifier map, and the
// helpers routing consumes events with.
#include "tarnel_fe/keys/input.hpp"

namespace tarnel_fe::keys {

namespace {

// GLFW's key codes (stable across its releases).
constexpr int kGlfwSpace = 32;
constexpr int kGlfwEscape = 256;
constexpr int kGlfwF1 = 290;
constexpr int kGlfwF12 = 301;
constexpr int kGlfwKeypadEnter = 335;

struct GlfwKey {
  int code;
  Key key;
};

// Covers the codes outside the digit, letter and F-key runs, which key_from_glfw works out by
// arithmetic. The main and the keypad Enter both give Key::Enter, so no later step can tell them
// apart.
constexpr GlfwKey kGlfwKeys[] = {
    {kGlfwSpace, Key::Space},   {39, Key::Quote},          {44, Key::Comma},
    {45, Key::Minus},           {46, Key::Period},         {47, Key::Slash},
    {59, Key::Semicolon},       {61, Key::Equals},         {91, Key::OpenBracket},
    {92, Key::Backslash},       {93, Key::CloseBracket},   {96, Key::Backtick},
    {kGlfwEscape, Key::Escape}, {257, Key::Enter},         {258, Key::Tab},
    {259, Key::Backspace},      {260, Key::Insert},        {261, Key::Delete},
    {262, Key::Right},          {263, Key::Left},          {264, Key::Down},
    {265, Key::Up},             {266, Key::PageUp},        {267, Key::PageDown},
    {268, Key::Home},           {269, Key::End},           {kGlfwKeypadEnter, Key::Enter},
};

// char_of indexes this by distance from Key::Comma, so the order must follow the enumerators of
// Key from Comma to Backslash. A key added inside that run needs its string at the same place.
constexpr std::string_view kPunctuation[] = {",", "-", ".", "/", "=", "?", "[", "]", "`", ";", "'", "\\"};

}  // namespace

Mods mods_from_glfw(int bits, const ModifierMap& map) {
  Mods mods;
  // A map field holding several bits matches when at least one of them is set.
  mods.cmd = (bits & map.cmd) != 0;
  mods.ctrl = (bits & map.ctrl) != 0;
  mods.alt = (bits & map.alt) != 0;
  mods.shift = (bits & map.shift) != 0;
  // Follows the mapped cmd bit, so remapping cmd moves both fields together.
  mods.command = mods.cmd;
  return mods;
}

// Relies on Key keeping digits, letters and F-keys in unbroken ascending runs: code 67 ('C') is
// 'A' + 2 and so becomes Key::A + 2.
Key key_from_glfw(int code, int bits, const ModifierMap& map) {
  if (code >= '0' && code <= '9') return static_cast<Key>(static_cast<int>(Key::Num0) + (code - '0'));
  if (code >= 'A' && code <= 'Z') return static_cast<Key>(static_cast<int>(Key::A) + (code - 'A'));
  if (code >= kGlfwF1 && code <= kGlfwF12) return static_cast<Key>(static_cast<int>(Key::F1) + (code - kGlfwF1));
  for (const auto& entry : kGlfwKeys) {
    if (entry.code != code) continue;
    // Shift is read through the map here too, so a remapped shift also moves the question mark. No
    // other key changes with the modifiers.
    if (entry.key == Key::Slash && (bits & map.shift) != 0) return Key::Questionmark;
    return entry.key;
  }
  // Codes in neither the runs nor the table end as None, which any_press does not count.
  return Key::None;
}

std::vector<std::string> modifier_legend(const ModifierMap& map) {
  // Knows single bits only; a map field of 0 or of several bits reads "?".
  const auto name = [](int bit) -> std::string_view {
    switch (bit) {
      case 0x0001: return "Shift";
      case 0x0002: return "Ctrl";
      case 0x0004: return "Alt";
      case 0x0008: return "Super";
      default: return "?";
    }
  };
  const std::pair<std::string_view, int> glyphs[] = {
      {"\u2318", map.cmd}, {"\u2303", map.ctrl}, {"\u2325", map.alt}, {"\u21e7", map.shift}};
  std::vector<std::string> out;
  for (const auto& [glyph, bit] : glyphs) {
    std::string line(glyph);
    line += " is ";
    line += name(bit);
    out.push_back(std::move(line));
  }
  return out;
}

Event Event::press(Key key, Mods mods, bool repeat) {
  Event event;
  event.kind = Kind::Press;
  event.key = key;
  event.mods = mods;
  event.repeat = repeat;
  return event;
}

Event Event::release(Key key, Mods mods) {
  Event event;
  event.kind = Kind::Release;
  event.key = key;
  event.mods = mods;
  return event;
}

Event Event::typed(std::string text) {
  Event event;
  event.kind = Kind::Text;
  event.text = std::move(text);
  return event;
}

// The views point into static storage and stay valid after the call. Keys without a character,
// such as the arrows, give an empty view.
std::string_view char_of(Key key) {
  static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz";
  static constexpr std::string_view kDigits = "0123456789";
  const int k = static_cast<int>(key);
  if (k >= static_cast<int>(Key::A) && k <= static_cast<int>(Key::Z)) {
    return kLetters.substr(static_cast<std::size_t>(k - static_cast<int>(Key::A)), 1);
  }
  if (k >= static_cast<int>(Key::Num0) && k <= static_cast<int>(Key::Num9)) {
    return kDigits.substr(static_cast<std::size_t>(k - static_cast<int>(Key::Num0)), 1);
  }
  if (k >= static_cast<int>(Key::Comma) && k <= static_cast<int>(Key::Backslash)) {
    return kPunctuation[static_cast<std::size_t>(k - static_cast<int>(Key::Comma))];
  }
  if (key == Key::Space) return " ";
  return {};
}

// Looks at used events as well, so a press that routing has already consumed still counts.
bool Input::any_press() const {
  for (const auto& event : events) {
    if (event.kind == Event::Kind::Press && event.key != Key::None) return true;
  }
  return false;
}

// Marks at most one unused text event per call, so two typed letters need two calls.
bool Input::drop_text_of(Key key) {
  const auto want = char_of(key);
  if (want.empty()) return false;
  for (auto& event : events) {
    // The size check comes before text[0] is read, so empty text is never indexed, and a character
    // of several bytes cannot match.
    if (event.used || event.kind != Event::Kind::Text || event.text.size() != want.size()) continue;
    char c = event.text[0];
    // Folds capitals so that "A", typed with shift, matches Key::A, whose character is "a".
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == want[0]) {
      event.used = true;
      return true;
    }
  }
  return false;
}

}  // namespace tarnel_fe::keys
