// The added tools, sketch keys, families and all-tools tables, read once from the tools data file.
#include "tarnel_fe/chrome/tools.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/panic.hpp"
#include "tarnel_fe/commands.hpp"
#include "tarnel_fe/icons.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/opbar/verbs.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/state.hpp"
#include "ombric_core/sketch_mode/session.hpp"

namespace tarnel_fe::chrome::tools {

namespace {

namespace ac = state::action;

// The data file is included twice with different macro definitions. Here only ADDED yields a row
// and the others expand to nothing; for kLines below it is the reverse. A new kind of row
// therefore needs a definition in both places.
constexpr Added kAdded[] = {
#define TWIN Added::Kind::Twin
#define READY Added::Kind::Ready
#define SKETCH Added::Kind::SketchTool
#define ADDED(id, kind, slot, chord, name, icon, key, tier) Added{id, kind, slot, chord, name, icon, key, true, tier},
#define TALL(mode)
#define END_TALL
#define CELL(slot)
#define RULE(kind)
#define TOOLCELL(id)
#define FAMILY(mode, slot)
#define FAMILY_TOOL(mode, id)
#define END_FAMILY
#define TABLE(mode)
#define END_TABLE
#define GROUP(name)
#define PLAIN(name)
#define TITLED(name, shown)
#define TOOL(id)
#define KEYED(key, name)
#include "../tools_table.def"
#undef TWIN
#undef READY
#undef SKETCH
};

// An added tool by id; an unknown id in the data file does not compile.
constexpr const Added* tools_find(std::string_view id) {
  for (const Added& a : kAdded) {
    if (a.id == id) return &a;
  }
  // The rows of kLines are constant-evaluated, and a throw reached during that evaluation stops
  // the build.
  throw "unknown added tool";
}

enum class Op : std::uint8_t { Family, FamilyTool, EndFamily, Table, Group, EndTable, Entry };

// One row of the data file in flat form. Which fields count depends on op: mode and slot for a
// family, mode and tool for a tool's family, name for a group, entry for an entry. The rest stay
// empty.
struct Line {
  Op op = Op::Entry;
  std::uint8_t mode = 0;
  std::uint8_t slot = 0;
  std::string_view name;
  Entry entry{};
  const Added* tool = nullptr;
};

constexpr Line kLines[] = {
#define ADDED(id, kind, slot, chord, name, icon, key, tier)
#define TALL(mode)
#define END_TALL
#define CELL(slot)
#define RULE(kind)
#define TOOLCELL(id)
#define FAMILY(mode, slot) Line{Op::Family, mode, slot, {}, {}, nullptr},
#define FAMILY_TOOL(mode, id) Line{Op::FamilyTool, mode, 0, {}, {}, tools_find(id)},
#define END_FAMILY Line{Op::EndFamily, 0, 0, {}, {}, nullptr},
#define TABLE(mode) Line{Op::Table, mode, 0, {}, {}, nullptr},
#define END_TABLE Line{Op::EndTable, 0, 0, {}, {}, nullptr},
#define GROUP(name) Line{Op::Group, 0, 0, name, {}, nullptr},
#define PLAIN(name) Line{Op::Entry, 0, 0, {}, Entry{Entry::Shape::Plain, name, {}, {}, nullptr}, nullptr},
#define TITLED(name, shown) Line{Op::Entry, 0, 0, {}, Entry{Entry::Shape::Titled, name, shown, {}, nullptr}, nullptr},
#define TOOL(id) Line{Op::Entry, 0, 0, {}, Entry{Entry::Shape::Tool, tools_find(id)->name, {}, tools_find(id)->key, tools_find(id)}, nullptr},
#define KEYED(key, name) Line{Op::Entry, 0, 0, {}, Entry{Entry::Shape::Key, name, {}, key, nullptr}, nullptr},
#include "../tools_table.def"
};

struct FamilyRow {
  std::uint8_t mode = 0;
  Cell cell;
  std::span<const Entry> entries;
};

// The spans in tables and families point into the buffer of entries. Moving a Built keeps that
// buffer and so the spans; a copy's spans would still point into the original.
struct Built {
  std::vector<Entry> entries;
  std::array<std::vector<Group>, 3> tables;
  std::vector<FamilyRow> families;
};

// Entries of a family or group by their range in `entries`, made into spans once every entry is in.
struct Range {
  // An end of SIZE_MAX marks a range that is still open.
  std::size_t begin = 0;
  std::size_t end = 0;
};

Built tools_build() {
  Built b;
  // Each line adds at most one entry, so the line count is enough and the vector never regrows.
  b.entries.reserve(std::size(kLines));
  std::vector<std::pair<std::size_t, Range>> families, groups;
  // Runs parallel to groups, one mode for each, and is read back by the same index.
  std::vector<std::uint8_t> group_modes;
  // The mode of the table being read; past the tables while outside one.
  std::size_t table = SIZE_MAX;
  const auto close = [&](std::vector<std::pair<std::size_t, Range>>& open) {
    // Touches only the last range, and only if it is still open, so closing twice does no harm.
    if (!open.empty() && open.back().second.end == SIZE_MAX) open.back().second.end = b.entries.size();
  };
  for (std::size_t i = 0; i < std::size(kLines); ++i) {
    const Line& line = kLines[i];
    switch (line.op) {
      case Op::Family:
      case Op::FamilyTool:
        // The line's index is kept so that its mode and cell can be read back later. Only
        // END_FAMILY closes a family, so each one needs its own before the next begins.
        families.emplace_back(i, Range{b.entries.size(), SIZE_MAX});
        break;
      case Op::EndFamily:
        close(families);
        break;
      case Op::Table:
        table = line.mode;
        break;
      case Op::Group:
        // A group has no end mark of its own: the next group or the end of the table closes it.
        close(groups);
        // Catches a group outside any table, where table is SIZE_MAX, and also a table whose mode
        // is above 2.
        if (table >= b.tables.size()) throw base::InternalError("a tool group outside a table");
        groups.emplace_back(i, Range{b.entries.size(), SIZE_MAX});
        group_modes.push_back(static_cast<std::uint8_t>(table));
        break;
      case Op::EndTable:
        close(groups);
        table = SIZE_MAX;
        break;
      case Op::Entry:
        // An entry belongs to whichever range is open. If the first lines are a family, two
        // entries and its end, the range is 0 to 2 and the span holds both.
        b.entries.push_back(line.entry);
        break;
    }
  }
  // Taken only after the loop, when entries has stopped growing, because growth could move the
  // buffer away from under the spans.
  const std::span<const Entry> all(b.entries);
  for (const auto& [at, range] : families) {
    const Line& line = kLines[at];
    // A family hangs either on an added tool, identified by its pointer into kAdded, or on a
    // numbered slot.
    const Cell cell = line.op == Op::FamilyTool ? Cell{line.tool} : Cell{line.slot};
    b.families.push_back(FamilyRow{line.mode, cell, all.subspan(range.begin, range.end - range.begin)});
  }
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const auto& [at, range] = groups[g];
    b.tables[group_modes[g]].push_back(Group{kLines[at].name, all.subspan(range.begin, range.end - range.begin)});
  }
  return b;
}

const Built& tools_built() {
  // Built on the first call and kept until the program ends, so the spans handed out by family and
  // table stay valid.
  static const Built built = tools_build();
  return built;
}

// The slots of the front document's mode: the bar row while it shows them, else the mode table's row.
std::span<const commands::VerbDef> tools_mode_slots(const state::AppState& state, std::optional<state::BarRow>& row) {
  // The row belongs to the caller because the returned slots may come from it; it must live as
  // long as they are used. A command's own row is passed over in favour of the mode table.
  row = state.bar();
  if (row && !row->command_row) return row->slots;
  static constexpr std::array<std::string_view, 4> kNames = {"Part", "Sketch", "Assembly", "Drawing"};
  const auto* doc = state.front_doc();
  if (doc == nullptr || std::to_underlying(doc->mode) >= kNames.size()) return {};
  const auto* mode = commands::mode(kNames[std::to_underlying(doc->mode)]);
  return mode != nullptr ? std::span<const commands::VerbDef>(mode->slots) : std::span<const commands::VerbDef>();
}

}  // namespace

std::string_view Entry::listed() const {
  if (shape == Shape::Titled) return shown;
  if (shape == Shape::Tool && added != nullptr) return added->name;
  return name;
}

// Gives either the action to run or the reason it cannot run now, worked out afresh from the state
// on each call.
std::expected<state::action::Action, std::string> Added::action(const state::AppState& state) const {
  switch (kind) {
    case Kind::Twin: {
      std::optional<state::BarRow> row;
      const auto slots = tools_mode_slots(state, row);
      const auto it = std::ranges::find(slots, slot, &commands::VerbDef::slot);
      // Fails both when the present mode has no such slot and when the slot has no twin key.
      if (it == slots.end() || !it->twin_key) return std::unexpected(std::string(kNotBuilt));
      if (auto why = opbar::verbs::unavailable_shift(state, *it)) return std::unexpected(std::move(*why));
      return opbar::verbs::shift_action(state, *it);
    }
    case Kind::Ready: {
      const auto* doc = state.front_doc();
      if (auto why = state.not_a_design_of(doc != nullptr ? doc->id : state::DocId{})) {
        return std::unexpected(std::move(*why));
      }
      const auto bound = tarnel_fe::keys::bound();
      // The tool borrows the action bound to its chord, so choosing it does the same as pressing
      // the keys. The chord must match the bound text exactly.
      const auto it = std::ranges::find(bound, chord, &tarnel_fe::keys::BoundChord::text);
      if (it == bound.end()) return std::unexpected(std::string(kNotBuilt));
      return it->action;
    }
    case Kind::SketchTool: {
      // The hook may be unset, which counts as not built. When the answer holds both an action and
      // a reason, the action wins.
      const auto tool = state.seams.sketch.sketch_more ? state.seams.sketch.sketch_more(state, name) : std::nullopt;
      if (tool && tool->action) return *tool->action;
      if (tool && tool->reason) return std::unexpected(*tool->reason);
      return std::unexpected(std::string(kNotBuilt));
    }
  }
  return std::unexpected(std::string(kNotBuilt));
}

// The wording comes from the first selection group that lists the key. A group named "edge" with
// nothing selected gives "Needs edge · none picked"; the group "anything", or a key found nowhere,
// gives "Needs a pick".
std::string needs_picked(const state::AppState& state, std::string_view key) {
  std::string_view words = "a pick";
  if (const auto* sketch = commands::mode("Sketch")) {
    for (const auto& [group, rows] : sketch->selection_keys) {
      if (std::ranges::find(rows, key, &commands::SelectionKey::key) == rows.end()) continue;
      if (group != "anything") words = group;
      break;
    }
  }
  const auto* session = tarnel_fe::sketch::session(state);
  std::string out = "Needs ";
  out += words;
  if (session == nullptr || session->editor.selection.empty()) out += " \u00b7 none picked";
  return out;
}

Shown picked(const state::AppState& state, std::string_view key, std::string_view name) {
  Shown out{std::string(name), std::nullopt, std::nullopt, std::string(key), std::nullopt};
  const auto facts = state.seams.sketch.sketch_facts ? state.seams.sketch.sketch_facts(state) : std::nullopt;
  // Points into facts, so it is good only while facts lives, which is to the end of this function.
  const opbar::verbs::SketchVerb* verb = nullptr;
  if (facts) {
    const auto it = std::ranges::find(facts->verbs, key, &opbar::verbs::SketchVerb::key);
    if (it != facts->verbs.end()) verb = &*it;
  }
  // Exactly one of reason and action gets set: no verb for the key asks for a pick, a verb with a
  // why passes that on, and any other verb becomes a command by its label.
  if (verb == nullptr) {
    out.reason = needs_picked(state, key);
  } else if (verb->why) {
    out.reason = *verb->why;
  } else {
    out.action = ac::Action{ac::SketchCommand{verb->label}};
  }
  if (const auto row = icons::glyph(name)) out.icon = std::string(row->name);
  return out;
}

// Returns an empty span when the cell has no family. If two rows share a mode and cell, the first
// one wins.
std::span<const Entry> family(state::document::Mode mode, const Cell& cell) {
  for (const FamilyRow& row : tools_built().families) {
    if (row.mode == std::to_underlying(mode) && row.cell == cell) return row.entries;
  }
  return {};
}

std::span<const Added> added() { return kAdded; }

// Unlike tools_find, this takes ids at run time, so an unknown one gives null and the caller has
// to check.
const Added* added(std::string_view id) {
  const auto it = std::ranges::find(kAdded, id, &Added::id);
  return it == std::end(kAdded) ? nullptr : &*it;
}

std::span<const Group> table(state::document::Mode mode) {
  const auto& tables = tools_built().tables;
  const auto row = std::to_underlying(mode);
  // Tables exist for modes 0 to 2; a mode beyond them gets an empty span and not an out-of-range
  // read.
  if (row >= tables.size()) return {};
  return tables[row];
}

}  // namespace tarnel_fe::chrome::tools
