// The operation bar's vocabulary: the eleven mode rows with their ten slots, the command-bar rows, the 3D
// sketch row, the global shortcut table, and the chord type that reads the key texts of every table.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnel_fe/keys/input.hpp"

namespace tarnel_fe::commands {

// Letter keys, or the letter keys and the function keys F1 to F10.
enum class KeysMode : std::uint8_t { Letters = 0, FKeys = 1 };

// One slot of a row.
struct VerbDef {
  // The ⇧ chord of the slot's twin verb ("⇧E"), its label, function key and verb id.
  std::optional<std::string> twin_key;
  std::optional<std::string> twin_label;
  std::optional<std::string> twin_fkey;
  std::optional<std::string> twin_verb;
  // The label when the bar is compressed.
  std::optional<std::string> compact;
  // The slot's chord; none for an empty slot.
  std::optional<std::string> key;
  // The icon and command key ("i17-extrude").
  std::optional<std::string> verb;
  // What the verb accepts, alternatives separated by " | ".
  std::optional<std::string> inputs;
  std::optional<std::string> prompt;
  std::optional<std::string> label;
  // "F1" … "F10" by slot.
  std::string fkey;
  // Only on the More slot.
  std::vector<std::string> more;
  // 1 to 10.
  std::uint8_t slot = 0;
  // The verb comes in a later build.
  std::uint8_t later = 0;
  friend bool operator==(const VerbDef&, const VerbDef&) = default;
};

// A divider's line: thin "│" or double "‖".
enum class Rule : std::uint8_t { Thin = 0, Double = 1 };

// A divider after a slot: the slot's number and the line.
using Divider = std::pair<std::uint8_t, Rule>;

// The line a mode draws round the canvas.
enum class Frame : std::uint8_t { None = 0, Solid = 1, Dashed = 2 };

struct SelectionKey {
  std::string key;
  std::string label;
  // Empty in every row.
  std::optional<std::string> text;
};

struct ExtraKey {
  std::string key;
  std::string label;
  std::optional<std::string> verb;
};

// A mode's state and what Cancel and Done read in it; empty: no button.
struct ModeState {
  std::string name;
  std::string cancel;
  std::string done;
};

struct ModeRow {
  std::optional<std::string> sample_title;
  std::optional<std::string> rule;
  std::string name;
  std::string glyph;
  std::string upper;
  std::string kind;
  // Exactly ten; slot 10 is More.
  std::vector<VerbDef> slots;
  std::vector<Divider> dividers;
  std::string layout;
  std::vector<std::pair<std::string, std::vector<SelectionKey>>> selection_keys;
  std::vector<ExtraKey> extra_keys;
  std::vector<ModeState> states;
  Frame frame = Frame::None;
};

// A row of the command-bar table: the bar while that command is carried out.
struct CommandRow {
  std::string name;
  std::string glyph;
  std::string title;
  std::vector<VerbDef> slots;
  std::vector<Divider> dividers;
  std::string layout;
  std::optional<std::string> cycle;
  std::string value_prompt;
  std::optional<std::string> note;
};

// A row of the global shortcut table.
struct Shortcut {
  std::string key;
  std::string description;
  std::string label;
  std::string scope;
  std::optional<std::string> menu;
  std::optional<std::string> note;
};

// The mode row of that exact name; none for any other name.
const ModeRow* mode(std::string_view name);
// Every mode row in table order.
std::span<const ModeRow> modes();
// The slots with each "Print threads" or "Overhangs" slot emptied: its number, function key and later flag kept.
std::vector<VerbDef> without_removed(const std::vector<VerbDef>& slots);
// The command-bar table as written, and the row of a name.
std::span<const CommandRow> command_rows();
const CommandRow* command_row(std::string_view name);
// Whether the option verb of that command's row starts on ("Tangent chain" of Fillet).
bool on_by_default(std::string_view command, std::string_view label);
// The 3D sketch row: eight slots with their prompts.
const CommandRow& sketch3_row();
// The 62 rows of the shortcut table.
std::span<const Shortcut> shortcuts();
// The chord texts of the bound chords, in the table's order (the actions are key routing's).
std::span<const std::string_view> bound_chords();

// The Assembly row's ten slots.
const std::vector<VerbDef>& assembly_slots();

// A key chord: ⌥, ⌃, ⇧, ⌘, the logical command modifier (set with ⌘) and the key.
struct Chord {
  std::uint8_t alt = 0;
  std::uint8_t ctrl = 0;
  std::uint8_t shift = 0;
  std::uint8_t cmd = 0;
  std::uint8_t command = 0;
  keys::Key key = keys::Key::None;

  // One chord from a key text ("⇧⌘Z", "esc"); none for a range, alternatives, a key group, "" or an unknown key.
  static std::optional<Chord> parse(std::string_view text);
  // Whether a press with these modifiers answers the chord: ⇧ and ⌥ named must be held, extra ones are
  // ignored; ⌘ needs ⌘ and ⌃ exactly as named; ⌃ alone needs ⌃; neither needs neither.
  bool matches(const keys::Mods& held) const;
  // The presses of the chord this frame, consumed; a chord without ⌘, ⌃ or ⌥ also takes one typed text of
  // its key per press.
  static int count(const Chord& chord, keys::Input& input);
  friend bool operator==(const Chord&, const Chord&) = default;
};

// The key a key name stands for.
std::optional<keys::Key> key_of(std::string_view name);

}  // namespace tarnel_fe::commands
