// Applying a multi-step tool once its slots are filled: offset, mirror, the two patterns and stretch as
// one checked edit each, and a move through the transform of the selection.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/offset.hpp"
#include "ombric_sketch/pattern.hpp"
#include "ombric_sketch/transform.hpp"
#include "ombric_sketch/value.hpp"

namespace ombric_sketch::editor {

using model::Sketch;
using model::Vec2;
using slots::SlotItem;

namespace {

// Turns the filled slots of the current tool into one edit of the sketch. apply_slots() reads the
// picks step by step, packs them into an operation and runs that through edit(); a move goes
// through transform_selection() instead. Success sets the selection and starts the slots afresh. A
// refused edit keeps the picks, and its reason goes to status and to a note on the last slot.
// Missing input simply returns before any edit.
std::vector<std::uint64_t> apply_entities(const std::vector<SlotItem>& list) {
  std::vector<std::uint64_t> out;
  for (const SlotItem& item : list) {
    if (const auto* s = std::get_if<Selection>(&item.kind); s != nullptr && s->is_entity()) out.push_back(s->id);
  }
  return out;
}

// Keeps points and entities alike, in pick order, and drops bare positions.
std::vector<Selection> apply_picks(const std::vector<SlotItem>& list) {
  std::vector<Selection> out;
  for (const SlotItem& item : list) {
    if (const auto* s = std::get_if<Selection>(&item.kind)) out.push_back(*s);
  }
  return out;
}

// Only the first item counts. A list that starts with a selection instead of a position answers
// nothing, just as an empty one does.
std::optional<Vec2> apply_position(const std::vector<SlotItem>& list) {
  if (list.empty()) return std::nullopt;
  if (const auto* at = std::get_if<Vec2>(&list.front().kind)) return *at;
  return std::nullopt;
}

std::vector<Selection> apply_as_items(const std::vector<std::uint64_t>& ids) {
  std::vector<Selection> out;
  out.reserve(ids.size());
  for (const std::uint64_t id : ids) out.push_back(Selection::entity(id));
  return out;
}

// What an operation made and how the editor says so.
struct AppliedEdit {
  // Left empty by stretch, which makes nothing new; apply_slots() then keeps the selection instead
  // of replacing it.
  std::vector<std::uint64_t> created;
  std::string message;
};

}  // namespace

// Moves or copies the selected entities as one checked edit. On success the selection becomes the
// resulting entities; on a refusal it stays as it was and status gives the reason.
void Editor::transform_selection(bool copy, const transform::Transform2& t) {
  const std::vector<std::uint64_t> ids = selected_entities(selection);
  transform::TransformOutcome outcome;
  const std::expected<void, std::string> done = edit([&](Sketch& work) -> std::expected<void, std::string> {
    auto moved = copy ? work.copy_transformed(ids, t) : work.transform(ids, t);
    if (!moved) return std::unexpected(std::move(moved.error()));
    // The edit hands back only success or an error, so the result leaves through this outer
    // variable, which is read only after success.
    outcome = std::move(*moved);
    return {};
  });
  if (!done) {
    status = "Transform rejected: " + done.error();
    return;
  }
  // Rebuilt from entity ids alone, so points that were selected drop out.
  selection = apply_as_items(outcome.entities);
  status = outcome.removed.empty()
               ? std::string("Done.")
               : fmt::format("Done; {} horizontal/vertical relations removed by the rotation.", outcome.removed.size());
}

void Editor::apply_slots() {
  const std::span<const slots::SlotSpec> specs = slots::slot_specs(tool);
  // Each step has its own list, so equal counts mean every step can be indexed. A list may still
  // be empty, which is why the positions are checked again below.
  if (specs.empty() || slots.picks.size() != specs.size()) return;
  const std::vector<std::vector<SlotItem>>& lists = slots.picks;

  if (tool == Tool::Move) {
    const std::optional<Vec2> from = apply_position(lists[1]);
    const std::optional<Vec2> to = apply_position(lists[2]);
    if (!from || !to) return;
    // transform_selection() works on the selection, so the picks must be put there first.
    selection = apply_picks(lists[0]);
    // transform_selection() returns nothing, so comparing with this copy is how the code learns
    // whether the sketch changed.
    const Sketch before = sketch;
    // The shift is To minus From: from (2, 3) to (7, 1) it is (5, -2).
    transform_selection(slots.copy, transform::Transform2{0.0, 1.0, {0.0, 0.0}, *to - *from});
    if (sketch != before) {
      start_slots();
      return;
    }
    // Nothing moved: the sentence stays under To, and the slots as they were.
    set_slot_note(2, status);
    sync_selection();
    return;
  }

  // Steps 2 to 10 of the checked edit run in `edit`; the operation answers what it made and the message.
  std::function<std::expected<AppliedEdit, std::string>(Sketch&)> operation;
  // Stretch leaves this empty, so its refusal shows the reason alone.
  std::string prefix;
  switch (tool) {
    case Tool::Offset: {
      const std::vector<std::uint64_t> picked = apply_entities(lists[0]);
      const std::optional<Vec2> side = apply_position(lists[1]);
      if (!side) return;
      // offset_distance() is given screen coordinates, while the offset itself takes the
      // unconverted sketch position.
      const Vec2 at = to_screen(*side);
      const std::optional<double> distance = offset_distance(picked, at.x, at.y);
      if (!distance) return;
      // Cleared only once a distance is known, so an early return leaves the typed entry alone. A
      // refusal by the edit further down does not bring it back.
      draw_entry.typed.clear();
      draw_entry.text.clear();
      const offset::OffsetOptions options{static_cast<offset::Sides>(offset_sides), static_cast<offset::Caps>(offset_cap),
                                          static_cast<offset::Base>(offset_base)};
      const std::string length = value::length_text(*distance, dimension_unit);
      prefix = "Offset rejected: ";
      // Everything is captured by value because the operation runs after the switch, when the
      // locals of this case are gone. The same holds for the operations below.
      operation = [picked, options, d = *distance, p = *side, length](Sketch& work) -> std::expected<AppliedEdit, std::string> {
        auto made = work.offset_with(picked, options, d, p);
        if (!made) return std::unexpected(std::move(made.error()));
        // The text brings its own leading space, so the message reads correctly with or without
        // it.
        const std::string pieces =
            made->dropped.empty() ? std::string() : fmt::format(" {} short or small pieces vanished.", made->dropped.size());
        return AppliedEdit{std::move(made->entities),
                           fmt::format("Offset {}.{} Edit its dimensions to change the distance.", length, pieces)};
      };
      break;
    }
    case Tool::Mirror: {
      const std::vector<std::uint64_t> sources = apply_entities(lists[0]);
      const std::vector<std::uint64_t> axis = apply_entities(lists[1]);
      if (axis.empty()) return;
      prefix = "Mirror rejected: ";
      // Only the first entity picked for the axis is used.
      operation = [sources, line = axis.front()](Sketch& work) -> std::expected<AppliedEdit, std::string> {
        auto made = work.mirror(sources, line);
        if (!made) return std::unexpected(std::move(made.error()));
        return AppliedEdit{std::move(made->first), "Mirrored. The copy stays symmetric with its source."};
      };
      break;
    }
    case Tool::LinearPattern:
    case Tool::CircularPattern: {
      const std::vector<std::uint64_t> sources = apply_entities(lists[0]);
      const std::size_t count = pattern_count;
      // Doubles as the switch between the two patterns: it is set only for the linear one, and the
      // operation reads centre only when it is empty.
      std::optional<Vec2> step;
      std::uint64_t centre = 0;
      if (tool == Tool::LinearPattern) {
        const std::optional<Vec2> from = apply_position(lists[1]);
        const std::optional<Vec2> to = apply_position(lists[2]);
        if (!from || !to) return;
        step = *to - *from;
      } else {
        const std::vector<Selection> picks = apply_picks(lists[1]);
        // Checks the pick and not the id, because 0 is a real point, the origin, and may serve as
        // the centre.
        if (picks.empty() || !picks.front().is_point()) return;
        centre = picks.front().id;
      }
      prefix = "Pattern rejected: ";
      operation = [sources, count, step, centre](Sketch& work) -> std::expected<AppliedEdit, std::string> {
        auto made = step ? work.linear_pattern(sources, count, step->x, step->y)
                         : work.circular_pattern(sources, centre, count);
        if (!made) return std::unexpected(std::move(made.error()));
        std::vector<std::uint64_t> created;
        // Flattens the instances into one list for the selection: three copies of two curves give
        // six ids.
        for (const std::vector<std::uint64_t>& copy : made->instances) created.insert(created.end(), copy.begin(), copy.end());
        return AppliedEdit{std::move(created), fmt::format("Pattern of {} placed. Its relations follow the source.", count)};
      };
      break;
    }
    case Tool::Stretch: {
      const std::optional<Vec2> from = apply_position(lists[1]);
      const std::optional<Vec2> to = apply_position(lists[2]);
      if (!from || !to) return;
      // The picks become the selection before stretch_points() is asked, since that call is passed
      // no list.
      selection = apply_picks(lists[0]);
      const std::vector<std::uint64_t> points = stretch_points();
      const Vec2 by = *to - *from;
      operation = [points, by](Sketch& work) -> std::expected<AppliedEdit, std::string> {
        if (auto moved = work.stretch(points, by.x, by.y); !moved) return std::unexpected(std::move(moved.error()));
        return AppliedEdit{{}, "Stretched. Attached geometry followed; undo restores it."};
      };
      break;
    }
    default:
      return;
  }

  // Taken before the edit, so that a stretch can put the selection back as it stood.
  const std::vector<Selection> held = selection;
  const auto done = edit(operation);
  if (!done) {
    // The slots stay filled so that one of them can be changed and the tool applied again.
    status = prefix + done.error();
    // The last slot; the guard at the top ruled out empty specs, so the subtraction cannot wrap.
    set_slot_note(specs.size() - 1, status);
    sync_selection();
    return;
  }
  // With auto_apply nothing stays selected. Otherwise the new entities are selected, or the held
  // selection if none were made.
  if (auto_apply) {
    selection.clear();
  } else if (!done->created.empty()) {
    selection = apply_as_items(done->created);
  } else {
    selection = held;
  }
  start_slots();
  // Written after start_slots(), so this message is the one left standing.
  status = done->message;
}

}  // namespace ombric_sketch::editor
