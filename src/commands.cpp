// The mode table, the command-bar table, the 3D sketch row and the shortcut table, built once from the data
// file; the chord parser and matcher every key text goes through.
#include "tarnel_fe/commands.hpp"

#include <array>

#include "base/white_space.hpp"

namespace tarnel_fe::commands {

namespace {

// The tag tells build_tables how to read a line's numbers and texts. Lines depend on their order:
// a mode or command line opens a row, and the divider, slot and other detail lines after it fill
// that row.
enum TableTag : std::uint8_t { kMode, kCommand, kDiv, kSlot, kMore, kSel, kSelKey, kExtra, kState, kEnd, kShortcut, kBind };

// One line of the data file; absent texts are null.
struct TableLine {
  TableTag tag;
  // For a mode line n holds the frame, for a divider or slot line the slot number; m holds the
  // divider's rule or the slot's later value.
  std::uint8_t n = 0;
  std::uint8_t m = 0;
  // Nine places because a slot line fills nine; shorter lines leave the rest null.
  std::array<const char*, 9> t{};
};

#define NIL nullptr
// Each macro ends in a comma, so lines in the data file follow one another without separators. The
// order of the texts here must match the indices build_tables reads: layout is t[4], sample t[5],
// rule t[6].
#define MODE(name, glyph, upper, kind, frame, layout, sample, rule) \
  {kMode, frame, 0, {name, glyph, upper, kind, layout, sample, rule}},
#define COMMAND(name, glyph, title, layout, cycle, prompt, note) \
  {kCommand, 0, 0, {name, glyph, title, layout, cycle, prompt, note}},
#define DIV(slot, kind) {kDiv, slot, kind, {}},
// The later argument comes last but is stored in m, ahead of the texts; slot_of_line reads the
// nine texts in this order.
#define SLOT(n, key, label, verb, compact, tkey, tlabel, tverb, inputs, prompt, later) \
  {kSlot, n, later, {key, label, verb, compact, tkey, tlabel, tverb, inputs, prompt}},
#define MORE(text) {kMore, 0, 0, {text}},
#define SEL(text) {kSel, 0, 0, {text}},
#define SELKEY(key, label) {kSelKey, 0, 0, {key, label}},
#define EXTRA(key, label, verb) {kExtra, 0, 0, {key, label, verb}},
#define STATE(name, cancel, done) {kState, 0, 0, {name, cancel, done}},
#define END_ROW {kEnd, 0, 0, {}},
#define SHORTCUT(key, description, label, scope, menu, note) {kShortcut, 0, 0, {key, description, label, scope, menu, note}},
// Only the chord is kept; further arguments are dropped here.
#define BIND(chord, ...) {kBind, 0, 0, {chord}},
constexpr TableLine kTableLines[] = {
#include "commands_table.def"
};

std::optional<std::string> table_text(const char* text) {
  // Building a std::string from a null pointer is undefined, so null is turned into an absent
  // value first. An empty text stays present.
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

std::string fkey_of(std::uint8_t slot, bool twin) { return (twin ? "⇧F" : "F") + std::to_string(slot); }

// Ten slots, empty ones carrying their number and function key.
std::vector<VerbDef> empty_slots(std::size_t count) {
  // The caller picks the count: 10 for modes and commands, 8 for the 3D sketch row. Index 0
  // becomes slot 1 with "F1".
  std::vector<VerbDef> slots(count);
  for (std::size_t i = 0; i < count; ++i) {
    slots[i].slot = static_cast<std::uint8_t>(i + 1);
    slots[i].fkey = fkey_of(slots[i].slot, false);
  }
  return slots;
}

VerbDef slot_of_line(const TableLine& line) {
  VerbDef slot;
  slot.key = table_text(line.t[0]);
  slot.label = table_text(line.t[1]);
  slot.verb = table_text(line.t[2]);
  slot.compact = table_text(line.t[3]);
  slot.twin_key = table_text(line.t[4]);
  slot.twin_label = table_text(line.t[5]);
  slot.twin_verb = table_text(line.t[6]);
  // The shifted function key is set only when the slot has a twin key; slot 5 with a twin gets
  // "⇧F5" beside its "F5".
  if (slot.twin_key) slot.twin_fkey = fkey_of(line.n, true);
  slot.inputs = table_text(line.t[7]);
  slot.prompt = table_text(line.t[8]);
  slot.fkey = fkey_of(line.n, false);
  slot.slot = line.n;
  slot.later = line.m;
  return slot;
}

struct BuiltTables {
  std::vector<ModeRow> modes;
  std::vector<CommandRow> commands;
  CommandRow sketch3;
  std::vector<Shortcut> shortcuts;
  std::vector<std::string_view> bound;
};

BuiltTables build_tables() {
  BuiltTables out;
  // These cursors point into the row being filled. Adding a row can move the earlier ones in
  // memory, so each mode or command line must set them anew before detail lines use them.
  ModeRow* mode_row = nullptr;
  CommandRow* command_row = nullptr;
  std::vector<VerbDef>* slots = nullptr;
  std::vector<Divider>* dividers = nullptr;
  std::size_t last_slot = 0;
  for (const auto& line : kTableLines) {
    switch (line.tag) {
      case kMode: {
        auto& row = out.modes.emplace_back();
        // Texts assigned straight from the line are required; only those passed through table_text
        // may be null.
        row.name = line.t[0];
        row.glyph = line.t[1];
        row.upper = line.t[2];
        row.kind = line.t[3];
        row.layout = line.t[4];
        row.sample_title = table_text(line.t[5]);
        row.rule = table_text(line.t[6]);
        row.frame = static_cast<Frame>(line.n);
        row.slots = empty_slots(10);
        mode_row = &row;
        command_row = nullptr;
        slots = &row.slots;
        dividers = &row.dividers;
        break;
      }
      case kCommand: {
        // This one row is kept out of the command list, so command_rows and command_row don't find
        // it; sketch3_row returns it.
        const bool sketch3 = std::string_view(line.t[0]) == "3D Sketch";
        auto& row = sketch3 ? out.sketch3 : out.commands.emplace_back();
        row.name = line.t[0];
        row.glyph = line.t[1];
        row.title = line.t[2];
        row.layout = line.t[3];
        row.cycle = table_text(line.t[4]);
        row.value_prompt = line.t[5];
        row.note = table_text(line.t[6]);
        row.slots = empty_slots(sketch3 ? 8 : 10);
        mode_row = nullptr;
        command_row = &row;
        slots = &row.slots;
        dividers = &row.dividers;
        break;
      }
      case kDiv:
        // A divider joins the latest row, mode or command, whichever was opened last.
        dividers->emplace_back(line.n, static_cast<Rule>(line.m));
        break;
      case kSlot:
        // Slot numbers start at 1, so slot 5 lands at index 4. The number must lie within the
        // row's slot count, as the index isn't checked. It is remembered so the more lines that
        // follow reach the same slot; they must come after it, because the slot line replaces the
        // whole entry.
        last_slot = line.n - 1u;
        (*slots)[last_slot] = slot_of_line(line);
        break;
      case kMore:
        (*slots)[last_slot].more.emplace_back(line.t[0]);
        break;
      case kSel:
        mode_row->selection_keys.emplace_back(line.t[0], std::vector<SelectionKey>{});
        break;
      case kSelKey:
        // Adds to the newest selection group, so a selection line must come before its keys.
        mode_row->selection_keys.back().second.push_back(SelectionKey{line.t[0], line.t[1], std::nullopt});
        break;
      case kExtra:
        mode_row->extra_keys.push_back(ExtraKey{line.t[0], line.t[1], table_text(line.t[2])});
        break;
      case kState:
        mode_row->states.push_back(ModeState{line.t[0], line.t[1], line.t[2]});
        break;
      case kEnd:
        mode_row = nullptr;
        command_row = nullptr;
        break;
      case kShortcut:
        out.shortcuts.push_back(Shortcut{line.t[0], line.t[1], line.t[2], line.t[3], table_text(line.t[4]),
                                         table_text(line.t[5])});
        break;
      case kBind:
        // Stores a view, not a copy; the characters belong to the constant table and last as long
        // as the program.
        out.bound.emplace_back(line.t[0]);
        break;
    }
  }
  (void)command_row;
  return out;
}

// Built once, on first use (a function-local static: safe if two threads race).
const BuiltTables& tables() {
  static const BuiltTables built = build_tables();
  return built;
}

// Matches the label exactly; a slot without a label never counts as removed.
bool removed_label(const VerbDef& slot) {
  return slot.label && (*slot.label == "Print threads" || *slot.label == "Overhangs");
}

}  // namespace

// Names match exactly, case included. The row lives in the static tables, so the pointer stays
// valid; an unknown name gives null.
const ModeRow* mode(std::string_view name) {
  for (const auto& row : tables().modes) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

std::span<const ModeRow> modes() { return tables().modes; }

std::vector<VerbDef> without_removed(const std::vector<VerbDef>& slots) {
  // Works on a copy, so the shared tables stay as built. A removed slot is emptied, not erased: it
  // keeps its number and function key, and the slots after it don't shift.
  std::vector<VerbDef> out = slots;
  for (auto& slot : out) {
    if (!removed_label(slot)) continue;
    for (auto* text : {&slot.twin_key, &slot.twin_label, &slot.twin_fkey, &slot.twin_verb, &slot.compact, &slot.key,
                       &slot.verb, &slot.inputs, &slot.prompt, &slot.label}) {
      text->reset();
    }
    slot.more.clear();
  }
  return out;
}

std::span<const CommandRow> command_rows() { return tables().commands; }

const CommandRow* command_row(std::string_view name) {
  for (const auto& row : tables().commands) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

bool on_by_default(std::string_view command, std::string_view label) {
  struct DefaultOn {
    std::string_view command, label;
  };
  static constexpr DefaultOn kDefaultOn[] = {
      {"Fillet", "Tangent chain"},
      {"Move", "Stop at contact"},
      {"Fastener", "This hole only"},
  };
  // Both names must match, so "Tangent chain" is on for "Fillet" but not for another command.
  for (const auto& d : kDefaultOn)
    if (d.command == command && d.label == label) return true;
  return false;
}

const CommandRow& sketch3_row() { return tables().sketch3; }

std::span<const Shortcut> shortcuts() { return tables().shortcuts; }

std::span<const std::string_view> bound_chords() { return tables().bound; }

// The data must hold a mode named "Assembly", as the lookup result is dereferenced directly.
const std::vector<VerbDef>& assembly_slots() { return mode("Assembly")->slots; }

// ---- chords ----

namespace {

struct KeyName {
  std::string_view name;
  keys::Key key;
};

// Compared exactly, before letters and digits are tried: "esc" and "Escape" both work, "Esc"
// doesn't. Several spellings may share a key, as the hyphen and the minus sign do.
constexpr KeyName kKeyNames[] = {
    {",", keys::Key::Comma},
    {"-", keys::Key::Minus},
    {".", keys::Key::Period},
    {"/", keys::Key::Slash},
    {"=", keys::Key::Equals},
    {"?", keys::Key::Questionmark},
    {"[", keys::Key::OpenBracket},
    {"]", keys::Key::CloseBracket},
    {"`", keys::Key::Backtick},
    {"space", keys::Key::Space},
    {"esc", keys::Key::Escape},
    {"tab", keys::Key::Tab},
    {"\u23ce", keys::Key::Enter},
    {"\u21a9", keys::Key::Enter},
    {"\u232b", keys::Key::Backspace},
    {"\u2326", keys::Key::Delete},
    {"\u2190", keys::Key::Left},
    {"\u2192", keys::Key::Right},
    {"\u2191", keys::Key::Up},
    {"\u2193", keys::Key::Down},
    {"\u2212", keys::Key::Minus},
    // The toolkit's own names.
    {"Escape", keys::Key::Escape},
    {"Tab", keys::Key::Tab},
    {"Backspace", keys::Key::Backspace},
    {"Enter", keys::Key::Enter},
    {"Delete", keys::Key::Delete},
    {"Insert", keys::Key::Insert},
    {"Space", keys::Key::Space},
    {"Home", keys::Key::Home},
    {"End", keys::Key::End},
    {"PageUp", keys::Key::PageUp},
    {"PageDown", keys::Key::PageDown},
    {"ArrowLeft", keys::Key::Left},
    {"ArrowRight", keys::Key::Right},
    {"ArrowUp", keys::Key::Up},
    {"ArrowDown", keys::Key::Down},
};

// Letters, digits and F1 … F12 by name.
std::optional<keys::Key> toolkit_key(std::string_view name) {
  using keys::Key;
  if (name.size() == 1) {
    const char c = name[0];
    // Counts on the key enum listing letters, digits and function keys in unbroken runs: "C" is A
    // + 2. Lower case gives the same key, so Shift comes only from its glyph.
    if (c >= 'A' && c <= 'Z') return static_cast<Key>(static_cast<int>(Key::A) + (c - 'A'));
    if (c >= 'a' && c <= 'z') return static_cast<Key>(static_cast<int>(Key::A) + (c - 'a'));
    if (c >= '0' && c <= '9') return static_cast<Key>(static_cast<int>(Key::Num0) + (c - '0'));
    return std::nullopt;
  }
  // A lone "F" was handled above as a letter. "F12" reads 1, then 1 * 10 + 2 = 12; "F0" and "F13"
  // fall through to no key.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
    int n = 0;
    for (const char c : name.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + (c - '0');
    }
    if (n >= 1 && n <= 12) return static_cast<Key>(static_cast<int>(Key::F1) + n - 1);
  }
  return std::nullopt;
}

}  // namespace

std::optional<keys::Key> key_of(std::string_view name) {
  for (const auto& entry : kKeyNames) {
    if (entry.name == name) return entry.key;
  }
  return toolkit_key(name);
}

std::optional<Chord> Chord::parse(std::string_view text) {
  text = base::trim(text);
  // Refuses texts that name a range or several keys, such as "1–9" or "A / B". The spaces matter:
  // a bare "/" is still the slash key.
  if (text.empty() || text.find("\u2013") != std::string_view::npos || text.find(" / ") != std::string_view::npos ||
      text.find(" + ") != std::string_view::npos) {
    return std::nullopt;
  }
  Chord chord;
  // Strips modifier glyphs in whatever order they come, until a pass finds none: "⇧⌘Z" loses ⇧ in
  // the first pass and ⌘ in the second, leaving "Z" for key_of.
  for (bool more = true; more;) {
    more = false;
    const std::pair<std::string_view, std::uint8_t Chord::*> glyphs[] = {
        {"\u2318", &Chord::cmd}, {"\u21e7", &Chord::shift}, {"\u2303", &Chord::ctrl}, {"\u2325", &Chord::alt}};
    for (const auto& [glyph, field] : glyphs) {
      // A lone glyph is no chord: the rest must name a key.
      if (text.starts_with(glyph) && text.size() > glyph.size()) {
        chord.*field = 1;
        text.remove_prefix(glyph.size());
        more = true;
      }
    }
  }
  // Kept equal to cmd, so it must be copied after the loop; matches reads only cmd.
  chord.command = chord.cmd;
  const auto key = key_of(text);
  if (!key) return std::nullopt;
  chord.key = *key;
  return chord;
}

bool Chord::matches(const keys::Mods& held) const {
  // Shift and Alt must be held if the chord asks for them, but extra ones are accepted, so "?"
  // matches on layouts that need Shift to type it. As ⌘Z therefore also matches while ⇧⌘Z is held,
  // the more specific chord has to be tried first.
  if (shift && !held.shift) return false;
  if (alt && !held.alt) return false;
  // With cmd in the chord, ctrl must be held exactly as the chord says.
  if (cmd) return held.cmd && held.ctrl == (ctrl != 0);
  if (ctrl) return held.ctrl;
  // A chord with neither cmd nor ctrl is refused while either is held, so plain "C" doesn't fire
  // on ⌘C.
  return !held.cmd && !held.ctrl;
}

int Chord::count(const Chord& chord, keys::Input& input) {
  const int n = input.consume(chord.key, [&](const keys::Mods& held) { return chord.matches(held); });
  // A key pressed plain or with Shift also types text, so that text is dropped once per counted
  // press; otherwise the shortcut's letter could reach a text field as well. Chords with cmd, ctrl
  // or alt skip this.
  if (n > 0 && !chord.cmd && !chord.ctrl && !chord.alt) {
    for (int i = 0; i < n; ++i) input.drop_text_of(chord.key);
  }
  return n;
}

}  // namespace tarnel_fe::commands
