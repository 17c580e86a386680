// Host commands: the key table and its lookups, each command's icon, and carrying a command out.
#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/group.hpp"

namespace ombric_sketch::editor {

using host::Command;
using host::ConstraintKind;
using host::ControlIcon;
using host::Shortcut;
using model::Entity;
using model::Sketch;

namespace {

struct KeyRow {
  Shortcut key;
  Command command;
};

// The flags follow the order for_key builds its Shortcut in: shift, command, option.
constexpr Shortcut key_plain(char32_t c) { return {c, false, false, false}; }
constexpr Shortcut key_shift(char32_t c) { return {c, true, false, false}; }
constexpr Shortcut key_cmd(char32_t c) { return {c, false, true, false}; }

Command key_tool(Tool t) { return Command{Command::Tool{t}}; }

// Both lookups scan from the top, so with equal keys or equal commands the earlier row wins.
// Letters are stored in lower case because for_key folds capitals before it compares. A new row
// needs the size raised in the return type and in the static alike.
const std::array<KeyRow, 37>& key_table() {
  static const std::array<KeyRow, 37> rows{{
      {key_plain('v'), key_tool(Tool::Select)},
      {key_plain('l'), key_tool(Tool::Line)},
      {key_shift('l'), key_tool(Tool::Centerline)},
      {key_shift('e'), key_tool(Tool::Ellipse)},
      {key_shift('a'), key_tool(Tool::PartialEllipse)},
      {key_plain('c'), key_tool(Tool::Circle)},
      {key_plain('a'), key_tool(Tool::CenterpointArc)},
      {key_plain('r'), key_tool(Tool::Rectangle)},
      {key_plain('k'), key_tool(Tool::Polygon)},
      {key_shift('s'), key_tool(Tool::StraightSlot)},
      {key_plain('n'), key_tool(Tool::Spline)},
      {key_shift('n'), key_tool(Tool::ControlPointSpline)},
      {key_plain('t'), key_tool(Tool::Trim)},
      {key_plain('e'), key_tool(Tool::Extend)},
      {key_plain('q'), key_tool(Tool::Offset)},
      {key_plain('u'), key_tool(Tool::Fillet)},
      {key_plain('m'), key_tool(Tool::Chamfer)},
      {key_plain('i'), key_tool(Tool::Mirror)},
      {key_plain('y'), key_tool(Tool::LinearPattern)},
      {key_plain('j'), key_tool(Tool::CircularPattern)},
      {key_plain('w'), key_tool(Tool::Move)},
      {key_plain('p'), key_tool(Tool::Pan)},
      {key_plain('d'), key_tool(Tool::SmartDimension)},
      {key_plain('f'), Command{Command::Fit{}}},
      {key_shift('f'), Command{Command::FlipArc{}}},
      {key_plain('b'), Command{Command::CycleBadges{}}},
      {key_plain('h'), Command{Command::Relation{ConstraintKind::Horizontal}}},
      {key_plain('o'), Command{Command::Relation{ConstraintKind::ToOrigin}}},
      {key_plain('x'), Command{Command::Construction{}}},
      {key_plain('g'), Command{Command::GridSnap{}}},
      {{'u', false, false, true}, Command{Command::Unlink{}}},
      {key_cmd('z'), Command{Command::Undo{}}},
      {{'z', true, true, false}, Command{Command::Redo{}}},
      {key_cmd('c'), Command{Command::Copy{}}},
      {key_cmd('x'), Command{Command::Cut{}}},
      {key_cmd('v'), Command{Command::Paste{}}},
      {key_cmd('a'), Command{Command::SelectAll{}}},
  }};
  return rows;
}

// The icon kind of each command by tag; kinds 0, 1 and 12 carry a payload read from the command.
constexpr std::array<std::uint8_t, host::COMMAND_COUNT> command_icon_kinds{
    0,  1,  3,  4,  5,  8,  6,  7,  25, 26, 27, 28, 28, 25, 30, 30, 32, 25, 26, 26, 25, 27, 29, 32, 30, 31,
    27, 29, 9,  10, 18, 12, 11, 13, 13, 26, 14, 15, 16, 26, 17, 23, 22, 21, 24, 20, 19, 25, 24, 24, 0,
};

// Indexed by the problem's kind, as is the plural table below; both must keep the same order as
// that enumeration.
constexpr std::array<std::string_view, 6> problem_singular{"open end", "branching point", "crossing",
                                                           "overlap",  "curve with no size", "unsolved sketch"};
constexpr std::array<std::string_view, 6> problem_plural{"open ends", "branching points",     "crossings",
                                                         "overlaps",  "curves with no size", "unsolved sketches"};

// In the order of BadgeMode's values, which is not the order in which CycleBadges steps through
// them.
constexpr std::array<std::string_view, 3> badge_captions{"Badges: all", "Badges: selection", "Badges: off"};

}  // namespace

// A mode past the table gives an empty caption instead of reading out of bounds.
std::string_view badge_caption(BadgeMode mode) {
  const auto k = static_cast<std::size_t>(mode);
  return k < badge_captions.size() ? badge_captions[k] : std::string_view();
}

namespace host {

// Finds the command bound to a key in two passes: first with the modifiers as given, then with
// shift dropped. The exact pass must come first, or Shift+L would find Line before Centerline.
std::optional<Command> Command::for_key(char32_t key, bool shift, bool command, bool option) {
  // A capital implies shift even when the host does not report it: 'L' with no modifiers becomes
  // 'l' with shift and finds Centerline.
  if (key >= U'A' && key <= U'Z') {
    key = key - U'A' + U'a';
    shift = true;
  }
  const auto& rows = key_table();
  for (const KeyRow& row : rows) {
    if (row.key == Shortcut{key, shift, command, option}) return row.command;
  }
  // Lets a shifted key fall back to its plain row: Shift+C has no row of its own and gives Circle.
  // Command and option must still match, so Option+L finds nothing.
  for (const KeyRow& row : rows) {
    if (row.key == Shortcut{key, false, command, option}) return row.command;
  }
  return std::nullopt;
}

// Reads the key table the other way: the first row holding an equal command gives the key to show,
// and a command without a row has none.
std::optional<Shortcut> Command::shortcut() const {
  for (const KeyRow& row : key_table()) {
    if (row.command == *this) return row.key;
  }
  return std::nullopt;
}

// Returns an icon kind with a payload. Commands that carry a tool, relation or setting take the
// payload from it; the rest have payload 0 and the kind from the table.
ControlIcon Command::icon() const {
  // The position in the command variant is the table index, so reordering or inserting an
  // alternative means changing command_icon_kinds in the same place.
  const std::uint8_t icon_kind = command_icon_kinds[kind.index()];
  if (const auto* t = std::get_if<Tool>(&kind)) return {0, static_cast<std::uint8_t>(t->tool)};
  // Has no tool of its own to show, so it borrows the icon of the centerpoint arc tool.
  if (std::holds_alternative<ReplaceWithArc>(kind)) return {0, static_cast<std::uint8_t>(editor::Tool::CenterpointArc)};
  if (const auto* r = std::get_if<Relation>(&kind)) {
    const auto s = static_cast<std::uint8_t>(symbol(r->kind));
    // Symbol 19 is the one relation symbol filed under kind 2; the others go under kind 1.
    return s == 19 ? ControlIcon{2, 19} : ControlIcon{1, s};
  }
  if (const auto* s = std::get_if<SetSetting>(&kind)) return {12, static_cast<std::uint8_t>(s->id)};
  return {icon_kind, 0};
}

// Tallies the problems by kind, then lists the kinds in table order, whatever order they were
// found in. Two open ends and one crossing give "2 open ends, 1 crossing"; no problems give an
// empty string.
std::string problem_counts(std::span<const check::Problem> problems) {
  std::array<std::size_t, problem_singular.size()> counts{};
  for (const check::Problem& p : problems) {
    const auto k = static_cast<std::size_t>(p.kind);
    // A kind without a name in the tables is left out of the tally.
    if (k < counts.size()) ++counts[k];
  }
  std::string out;
  for (std::size_t k = 0; k < counts.size(); ++k) {
    if (counts[k] == 0) continue;
    if (!out.empty()) out += ", ";
    out += fmt::format("{} {}", counts[k], counts[k] == 1 ? problem_singular[k] : problem_plural[k]);
  }
  return out;
}

}  // namespace host

namespace {

// Overloads of one visitor.
template <class... F>
struct CommandVisit : F... {
  using F::operator()...;
};
// Deduces the closure types from the braced list, so std::visit receives one object with an
// overload for each command. A command type that no overload takes does not compile.
template <class... F>
CommandVisit(F...) -> CommandVisit<F...>;

// "Block{n}" with the smallest n ≥ 1 no block of the sketch is named.
std::string command_block_name(const Sketch& sketch) {
  // With Block1 and Block3 present the result is Block2. The search ends because a sketch holds
  // finitely many groups.
  for (std::size_t n = 1;; ++n) {
    const std::string name = fmt::format("Block{}", n);
    const bool taken = std::ranges::any_of(sketch.groups.values, [&](const group::Group& g) {
      // Groups of other kinds do not hold a name back.
      const auto* block = std::get_if<group::GroupKind::Block>(&g.kind.kind);
      return block != nullptr && block->name == name;
    });
    if (!taken) return name;
  }
}

}  // namespace

// Carries out one host command by visiting its variant. Most outcomes reach the user through
// status, so the order matters: an overload that can fail writes the error and returns before its
// success text would replace it.
void Editor::command(const host::Command& c) {
  using C = host::Command;
  // A refusal left by an earlier command is dropped before the new one runs, whichever command
  // that is.
  refusal.reset();
  // Writes status on failure alone; on success whatever the called method left in status stands.
  const auto say = [this](std::expected<void, std::string> done) {
    if (!done) status = std::move(done.error());
  };
  const auto construction_mode_flip = [this] {
    construction_mode = !construction_mode;
    status = construction_mode ? "Construction mode on: new geometry is construction until it is turned off."
                               : "Construction mode off.";
  };
  // Replaces the selection with the group's members. An id that names no group leaves the
  // selection as it was.
  const auto select_group = [this](std::uint64_t id) {
    const group::Group* g = sketch.groups.get(id);
    if (g == nullptr) return;
    selection.clear();
    for (const std::uint64_t member : g->members) selection.push_back(Selection::entity(member));
  };
  // A host slot number counts from 1; 0 and numbers past the last slot name none.
  const auto slot_index = [this](std::uint64_t n) -> std::optional<std::size_t> {
    // Tested before the subtraction, since n is unsigned and 0 - 1 would wrap. The number must fit
    // both the picks held and the slots the current tool declares.
    if (n < 1 || n > slots.picks.size() || n > slots::slot_specs(tool).size()) return std::nullopt;
    return static_cast<std::size_t>(n - 1);
  };
  std::visit(
      CommandVisit{
          [&](const C::Tool& k) { set_tool(k.tool); },
          [&](const C::Relation& k) {
            // Three answers are told apart: no value when the selection does not suit the
            // relation, an empty list when there is nothing left to add, and otherwise the
            // constraints to apply.
            const std::optional<std::vector<model::Constraint>> wanted = relation_constraints(k.kind);
            if (!wanted) {
              status = relation_needs(selection.size(), k.kind);
            } else if (wanted->empty()) {
              status = "This constraint is already applied.";
            } else if (wanted->size() == 1 && wanted->front().is_dimension()) {
              // A lone dimension goes to value entry instead of being applied at once. The false
              // and 0 stand where EditConstraint passes true and the id of a constraint already in
              // the sketch.
              start_dimension(wanted->front(), false, 0);
            } else if (wanted->size() == 1 && k.kind != ConstraintKind::Fix) {
              if (auto added = apply_constraint(wanted->front()); !added) status = std::move(added.error());
            } else {
              // Takes several constraints together, and also a single Fix, which the branch above
              // excludes.
              apply_relations(*wanted);
            }
          },
          [&](const C::Undo&) { undo(); },
          [&](const C::Redo&) { redo(); },
          [&](const C::Fit&) { fit(); },
          [&](const C::CycleBadges&) {
            // Steps from All to Off to Selection and back to All.
            badges = badges == BadgeMode::All ? BadgeMode::Off
                     : badges == BadgeMode::Off ? BadgeMode::Selection
                                                : BadgeMode::All;
            status = std::string(badge_caption(badges)) +
                     ". Select geometry to see its relations; hover a badge for its description.";
          },
          [&](const C::LoadExample&) { load_demo(); },
          [&](const C::NewSketch&) {
            // On failure the return keeps the reason in status; falling through would announce a
            // new sketch that was not set.
            if (auto loaded = set_sketch(Sketch{}); !loaded) {
              status = std::move(loaded.error());
              return;
            }
            status = "New sketch. Undo restores the previous sketch.";
          },
          [&](const C::EditConstraint& k) {
            // Focus is given to any constraint, but value entry opens just for a dimension that
            // the sketch still holds.
            focus_constraint(k.constraint);
            const model::Constraint* held = sketch.constraints.get(k.constraint);
            if (held != nullptr && held->is_dimension()) start_dimension(*held, true, k.constraint);
          },
          [&](const C::RemoveConstraint& k) { say(remove_constraint(k.constraint)); },
          [&](const C::CommitValue&) { commit_value(false); },
          [&](const C::KeepValue&) { commit_value(true); },
          [&](const C::ToggleDriven& k) { say(toggle_driven(k.constraint)); },
          [&](const C::ToggleRadial& k) { toggle_radial(k.constraint); },
          [&](const C::SetGroupCount& k) {
            if (auto set = set_group_count(k.group, static_cast<std::size_t>(k.count)); !set) {
              status = std::move(set.error());
              return;
            }
            // Selects the members the group has after the change, so that a following + or - finds
            // the group through the selection.
            select_group(k.group);
            status = fmt::format("Group count {}. + / - change it again.", k.count);
          },
          [&](const C::ExplodeGroup& k) {
            if (auto exploded = explode_group(k.group); !exploded) {
              status = std::move(exploded.error());
              return;
            }
            status = "Group exploded; its geometry stays.";
          },
          [&](const C::MakeBlock&) {
            const std::vector<std::uint64_t> ids = selected_entities(selection);
            // The name is settled before the block is made, and make_block's error is shown with a
            // prefix saying which command failed.
            const std::string name = command_block_name(sketch);
            if (auto made = make_block(ids, name); !made) {
              status = "Make Block: " + made.error();
              return;
            }
            status = name + " made: it moves as one piece.";
          },
          [&](const C::FocusSlot& k) {
            if (const auto s = slot_index(k.slot)) slots.active = *s;
          },
          [&](const C::RemoveFromSlot& k) {
            const auto s = slot_index(k.slot);
            // The item counts from 0, unlike the slot, which counts from 1. An item past the end
            // is ignored.
            if (!s || k.item >= slots.picks[*s].size()) return;
            slots.picks[*s].erase(slots.picks[*s].begin() + static_cast<std::ptrdiff_t>(k.item));
            // The picks are what was edited, so the selection is brought in line with them
            // afterwards.
            sync_selection();
          },
          [&](const C::ClearSlot& k) {
            const auto s = slot_index(k.slot);
            if (!s) return;
            slots.picks[*s].clear();
            // A cleared slot also becomes the active one, so the next pick can refill it.
            slots.active = *s;
            sync_selection();
          },
          [&](const C::HoverSlotItem& k) {
            // Cleared first, so a hover with no item, or with slot 0, ends the earlier hover. Slot
            // 1 is stored as index 0.
            slots.hovered.reset();
            if (k.item && k.item->first >= 1) {
              slots.hovered = slots::SlotHover{static_cast<std::size_t>(k.item->first - 1),
                                               static_cast<std::size_t>(k.item->second)};
            }
          },
          [&](const C::ApplySlots&) {
            // Pressed with another kind of tool, or with a slot still empty, this applies nothing
            // and asks for the slots.
            if (is_slot_tool(tool) && slots_filled()) {
              apply_slots();
            } else {
              status = "Fill every slot first.";
            }
          },
          [&](const C::CancelTool&) { cancel_tool(); },
          [&](const C::InsertBlock&) {
            const std::optional<std::uint64_t> block = selected_block();
            if (!block) return;
            cancel_gesture();
            // Nothing is placed yet: the block is held here, after the running gesture has been
            // cancelled, until a click gives the position.
            block_insert = block;
            status = "Insert Block: click where its insertion point goes.";
          },
          [&](const C::SelectGroup& k) { select_group(k.group); },
          [&](const C::Transform& k) { transform_selection(k.copy != 0, k.transform); },
          [&](const C::ReplaceConflicting&) { replace_conflicting(); },
          [&](const C::CancelValue&) { cancel_value(); },
          [&](const C::Construction&) {
            // One command with two meanings: with no entity selected it switches the mode for new
            // geometry, otherwise it toggles the selected geometry.
            if (selected_entities(selection).empty()) {
              construction_mode_flip();
            } else {
              say(toggle_construction());
            }
          },
          [&](const C::ConstructionMode&) { construction_mode_flip(); },
          [&](const C::TextAlongLine&) {
            const auto pair = text_and_line();
            if (!pair) {
              status = "Select a text and a line.";
              return;
            }
            const std::uint64_t* along = sketch.text_along.get(pair->first);
            // Read before the toggle, which changes this very record; afterwards the old state
            // could not be told from the new one. A text following a different line counts as not
            // following this one.
            const bool follows = along != nullptr && *along == pair->second;
            if (auto done = toggle_text_along(pair->first, pair->second); !done) {
              status = std::move(done.error());
              return;
            }
            status = follows ? "The text no longer follows the line." : "The text follows the line's direction.";
          },
          [&](const C::SetSetting& k) { set_setting(k.id, k.value); },
          [&](const C::GridSnap&) {
            grid_snap = !grid_snap;
            grid.snap_to_grid = grid_snap;
            status = grid_snap ? "Grid snap on." : "Grid snap off.";
          },
          [&](const C::SetPictureOpacity& k) { say(set_picture_opacity(k.picture, k.opacity)); },
          [&](const C::TogglePictureLock& k) { say(toggle_picture_lock(k.picture)); },
          [&](const C::RemovePicture& k) { (void)remove_picture(k.picture); },
          [&](const C::Copy&) { (void)copy_selection(); },
          [&](const C::Cut&) {
            // Deletes nothing when the copy did not succeed, so a failed cut loses no geometry.
            if (copy_selection()) delete_selection();
          },
          [&](const C::Paste&) { start_paste(); },
          [&](const C::Delete&) { delete_selection(); },
          [&](const C::SelectAll&) {
            selection.clear();
            // Takes entities alone; points are not added as items of their own.
            for (const std::uint64_t id : sketch.entities.ids) selection.push_back(Selection::entity(id));
          },
          [&](const C::SelectOther&) { select_other(); },
          [&](const C::DynamicMirror&) {
            // While the mirror is on, the command turns it off whatever is selected.
            if (dynamic_mirror) {
              dynamic_mirror.reset();
              status = "Dynamic mirror off.";
              return;
            }
            const std::vector<std::uint64_t> ids = selected_entities(selection);
            // Exactly one entity, and it must be a line: two lines, or a single circle, lead to
            // the request below.
            if (ids.size() == 1 && sketch.line(ids.front())) {
              dynamic_mirror = ids.front();
              status = "Dynamic mirror on about " + sketch.entity_name_in(ids.front(), dimension_unit) +
                       ": what you draw is mirrored.";
              return;
            }
            status = "Select one line as the mirror axis.";
          },
          [&](const C::FullyDefine&) {
            const std::vector<std::uint64_t> ids = selected_entities(selection);
            fully_define::DefineOptions options;
            // With nothing selected the option keeps its default instead of receiving an empty
            // list.
            if (!ids.empty()) options.selection = ids;
            fully_define_with(options);
          },
          [&](const C::CheckForFeature&) {
            check::SketchCheck found = sketch.check_for_feature_in(false, 1e-6, dimension_unit);
            // The old selection gives way to the entities at fault, so the user sees them marked.
            // With no problems the selection ends up empty.
            selection.clear();
            for (const check::Problem& p : found.problems) {
              for (const std::uint64_t id : p.entities) {
                const Selection item = Selection::entity(id);
                // One entity can take part in several problems; it is added once.
                if (std::ranges::find(selection, item) == selection.end()) selection.push_back(item);
              }
            }
            const std::size_t n = found.problems.size();
            if (n == 0) {
              status = fmt::format("Ready for a feature: {} closed region{}.", found.regions,
                                   found.regions == 1 ? "" : "s");
            } else if (n == 1) {
              status = found.problems.front().message;
            } else {
              // Gives the total, the tally by kind and the first message, as the list may be too
              // long to spell out.
              status = fmt::format("{} problems, marked: {}. {}", n, host::problem_counts(found.problems),
                                   found.problems.front().message);
            }
            // Moved out last, because the status texts above still read the list. The revision
            // stored beside it tells which state of the sketch the findings belong to.
            feature_check = std::pair{revision, std::move(found.problems)};
          },
          [&](const C::EndChain&) {
            // Without a running chain the command does nothing and leaves status alone.
            if (!chain) return;
            cancel_gesture();
            status = "Chain ended. Click to start a new line.";
          },
          [&](const C::FlipArc&) {
            const std::vector<std::uint64_t> arcs = selected_arcs();
            if (arcs.empty()) {
              status = "Select an arc to flip.";
              return;
            }
            // All selected arcs go in one call, and a rejection is reported once for the lot.
            if (auto flipped = flip_arcs(arcs); !flipped) {
              status = "Flip rejected: " + flipped.error();
              return;
            }
            status = "Arc flipped to the other side of its circle (Shift+F again to undo the flip).";
          },
          [&](const C::Unlink&) { unlink_selected(); },
          [&](const C::OpenEnds&) {
            show_open_ends = !show_open_ends;
            // Counted after the flag has flipped; the number is shown when marking is turned on.
            // One end reads "1 open end marked.", two read "2 open ends marked."
            const std::size_t n = sketch.open_ends().size();
            if (!show_open_ends) {
              status = "Open ends hidden.";
            } else if (n == 0) {
              status = "No open ends: every profile curve is joined.";
            } else {
              status = fmt::format("{} open end{} marked.", n, n == 1 ? "" : "s");
            }
          },
          [&](const C::CloseGaps&) { close_gaps(); },
          [&](const C::ReplaceWithArc&) { replace_with_arc(); },
      },
      c.kind);
}

}  // namespace ombric_sketch::editor
