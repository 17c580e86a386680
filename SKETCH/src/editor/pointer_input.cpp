// Pointer phases of the editor: what a press starts in each tool, the select press with its picking and
// drags, moves that drive the pending gesture, and releases that finish it or make a box selection.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "ombric_sketch/editor.hpp"

namespace ombric_sketch::editor {

namespace {

using model::Sketch;
using model::Vec2;

// Measured straight from the press point, not along the path: from (10, 10), a pointer at (13, 12)
// is 3.6 away and still a click, while (13, 13) is 4.2 away and starts a box.
constexpr double PRESS_DRAG_PX = 4.0;
constexpr double LABEL_DRAG_PX = 4.0;
// Cap for one pointer step of a drag; release_input solves once more with EDIT_ITERATIONS when the
// drag changed the sketch.
constexpr std::size_t DRAG_ITERATIONS = 40;
constexpr int BOX_SAMPLES = 64;

// 0 replaces the selection, 1 adds to it, 2 toggles. Command wins when both keys are down, as it
// does in press_input.
std::uint8_t press_mode_of(bool command, bool shift) { return command ? 2 : shift ? 1 : 0; }

bool pick_is_slot_tool(Tool t) { return is_slot_tool(t); }

// A closed box in sketch coordinates.
struct PickBox {
  Vec2 lo;
  Vec2 hi;
  // Edges count as inside. The test needs lo <= hi on both axes, which box_selection ensures with
  // min and max.
  bool holds(Vec2 p) const { return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y; }
};

// Twice the signed area of the triangle: positive when c lies left of a to b, zero when the three
// are in line. For (0, 0), (2, 0), (1, 1) it is 2.
double pick_orient(Vec2 a, Vec2 b, Vec2 c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

// Neither pair lies strictly on one side of the other's line; touching counts.
bool pick_segments_meet(Vec2 a, Vec2 b, Vec2 c, Vec2 d) {
  return pick_orient(a, b, c) * pick_orient(a, b, d) <= 0.0 && pick_orient(c, d, a) * pick_orient(c, d, b) <= 0.0;
}

// Tests the four sides only, so a segment wholly inside the box answers false; pick_taken catches
// that case by testing the points themselves first.
bool pick_segment_crosses_box(Vec2 a, Vec2 b, const PickBox& box) {
  const std::array<Vec2, 4> corners{box.lo, Vec2{box.hi.x, box.lo.y}, box.hi, Vec2{box.lo.x, box.hi.y}};
  for (std::size_t k = 0; k < corners.size(); ++k) {
    if (pick_segments_meet(a, b, corners[k], corners[(k + 1) % corners.size()])) return true;
  }
  return false;
}

// The polylines a box tests an entity by: glyph contours of a text, else 65 samples of its curve.
void pick_samples(const Sketch& sketch, std::uint64_t id, const model::Entity& entity,
                  std::vector<std::vector<Vec2>>& out) {
  // The caller reuses out for each entity, so it is emptied first. An entity without contours or a
  // curve leaves it empty, and pick_taken then takes it in neither mode.
  out.clear();
  if (entity.as<model::Entity::Text>() != nullptr) {
    if (auto contours = sketch.text_contours_of(entity)) out = std::move(*contours);
    return;
  }
  const std::optional<profile::Curve2> curve = sketch.curve(id);
  if (!curve) return;
  std::vector<Vec2>& line = out.emplace_back();
  line.reserve(BOX_SAMPLES + 1);
  for (int i = 0; i < BOX_SAMPLES; ++i) line.push_back(curve->evaluate(static_cast<double>(i) / BOX_SAMPLES));
  line.push_back(curve->evaluate(1.0));
}

// A window needs every sample inside and stops at the first one outside. A crossing box stops at
// the first sample inside or the first segment that cuts a side.
bool pick_taken(const std::vector<std::vector<Vec2>>& lines, const PickBox& box, bool window) {
  bool any = false;
  for (const std::vector<Vec2>& line : lines) {
    for (std::size_t k = 0; k < line.size(); ++k) {
      const bool inside = box.holds(line[k]);
      any = true;
      if (window && !inside) return false;
      if (!window && inside) return true;
      // Catches a curve that passes through with no sample inside, such as a segment from (-1,
      // 0.5) to (2, 0.5) over the unit box.
      if (!window && k > 0 && pick_segment_crosses_box(line[k - 1], line[k], box)) return true;
    }
  }
  // Without the any flag a window would take entities that have no samples at all.
  return window && any;
}

}  // namespace

// The corners may come in any order. Entities are listed before points, and a point belonging to
// an entity is never listed by itself.
std::vector<Selection> box_selection(const Sketch& sketch, Vec2 a, Vec2 b, bool window) {
  const PickBox box{{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
  std::vector<Selection> taken;
  std::vector<std::vector<Vec2>> lines;
  std::vector<std::uint64_t> used;
  std::vector<std::uint64_t> scratch;
  for (const auto& [id, entity] : sketch.entities) {
    entity.points_into(scratch);
    // Collected from entities the box misses as well, so a window around one end of a line takes
    // neither the line nor that end point.
    used.insert(used.end(), scratch.begin(), scratch.end());
    pick_samples(sketch, id, entity, lines);
    if (pick_taken(lines, box, window)) taken.push_back(Selection::entity(id));
  }
  std::ranges::sort(used);
  for (const auto& [id, at] : sketch.points) {
    // Point 0 is the origin and cannot be picked by a box. The binary search depends on the sort
    // above.
    if (id == 0 || std::ranges::binary_search(used, id)) continue;
    if (box.holds(at)) taken.push_back(Selection::point(id));
  }
  return taken;
}

// The checks run in priority order and the first that applies consumes the press: panels, open
// editors, the canvas bounds, paste, block insertion, panning, then the tool.
void Editor::press_input(Vec2 at) {
  // A new press while a drag is still held means its release never arrived, so the old gesture is
  // cancelled before its state can mix with the new one.
  if (drag || label_drag) cancel_gesture();
  refusal.reset();
  pointer = at;
  if (panels && panel_press(at)) return;
  if (grid_panel || value_edit) return;
  if (!in_canvas(at.x, at.y)) return;
  if (pasting) {
    place_paste(at.x, at.y);
    return;
  }
  if (block_insert) {
    // The pending block is cleared before it is placed, so one press places one block.
    const std::uint64_t block = *std::exchange(block_insert, std::nullopt);
    place_block(block, at.x, at.y);
    return;
  }
  if (tool == Tool::Pan || alt) {
    // In a hosted editor the press is still consumed, but no pan starts here.
    if (!hosted) pan_from = at;
    return;
  }
  switch (tool) {
    case Tool::SmartDimension:
      // A label drag is tried only with nothing selected; otherwise the press goes on to the
      // dimension being built from the selection.
      if (selection.empty() && begin_dimension_drag(at, shift)) return;
      dimension_click(at.x, at.y);
      return;
    case Tool::Trim:
      if (shift) {
        split_at(at.x, at.y);
      } else {
        // The press only arms the gesture. The sketch copy becomes the undo step or the rollback
        // in release_input, which treats a press that never moved as a single click.
        power_trim = PowerTrim{sketch, {to_model(at)}, at, 0, false};
      }
      return;
    case Tool::Extend:
      if (const std::optional<std::uint64_t> curve = curve_at(at.x, at.y)) {
        extend_drag = ExtendDrag{sketch, at, *curve, false};
      } else {
        edit_line_at(at.x, at.y);
      }
      return;
    case Tool::Fillet:
    case Tool::Chamfer: corner_click(at.x, at.y); return;
    case Tool::HorizontalOrdinate:
    case Tool::VerticalOrdinate: ordinate_click(at); return;
    case Tool::Select: break;
    default:
      if (pick_is_slot_tool(tool)) {
        slot_click(shift, at.x, at.y);
      } else {
        draw_click(at.x, at.y);
      }
      return;
  }

  // The select press.
  if (const std::optional<std::uint64_t> marker = marker_at(at.x, at.y)) {
    focus_constraint(*marker);
    return;
  }
  focus.reset();
  if (begin_dimension_drag(at, shift)) return;
  last_click = at;
  const std::optional<Selection> item = hit(at.x, at.y);
  if (!item) {
    // Nothing was hit. The selection stays as it is until release_input knows whether this was a
    // click or a box.
    press = Press{std::nullopt, at, at, false, press_mode_of(cmd, shift)};
    return;
  }
  const auto found = std::ranges::find(selection, *item);
  const bool was_selected = found != selection.end();
  if (cmd) {
    if (was_selected) selection.erase(found);
    else selection.push_back(*item);
    return;
  }
  if (shift) {
    if (!was_selected) selection.push_back(*item);
    return;
  }
  std::optional<Selection> target;
  // Pressing one of several selected items keeps them all, so a drag moves the group. If nothing
  // moves, the release narrows the selection to this item: with A, B and C selected, a click on B
  // leaves B.
  if (was_selected && selection.size() >= 2) target = *item;
  if (!was_selected) selection = {*item};
  if (const std::size_t under = candidates(at, true).size(); under > 1) {
    status = fmt::format("{} items here: Select Other (right-click) picks the next.", under);
  }
  std::vector<std::uint64_t> moving;
  std::vector<std::uint64_t> scratch;
  for (const Selection& s : selection) {
    if (s.is_point()) {
      moving.push_back(s.id);
    } else if (const model::Entity* entity = sketch.entities.get(s.id)) {
      entity->points_into(scratch);
      moving.insert(moving.end(), scratch.begin(), scratch.end());
    }
  }
  std::erase_if(moving, [this](std::uint64_t p) { return sketch.is_linked_point(p); });
  std::ranges::sort(moving);
  // Lines that share a corner contribute it twice. move_input adds the offset once per entry, so a
  // duplicate would move that corner twice as far.
  moving.erase(std::ranges::unique(moving).begin(), moving.end());
  if (moving.empty()) {
    // Everything selected is linked and cannot move. Keeping the item lets release_input explain
    // this on a plain click.
    press = Press{item, at, at, false, 0};
    return;
  }
  drag = Drag{target, sketch, std::move(moving), to_model(at)};
}

// The pending gestures are tested in a fixed order and at most one advances per move.
void Editor::move_input(Vec2 at) {
  pointer = at;
  if (press) {
    // The modifiers are read again on each move, so those held at the last move decide how the box
    // combines with the selection.
    press->mode = press_mode_of(cmd, shift);
    press->current = at;
    if (press->start.distance(at) >= PRESS_DRAG_PX) press->dragged = true;
    return;
  }
  if (power_trim) {
    power_trim_to(*power_trim, at.x, at.y);
    return;
  }
  if (extend_drag) {
    extend_along(*extend_drag, at.x, at.y);
    return;
  }
  const Vec2 m = to_model(at);
  if (label_drag) {
    const Vec2 d = m - label_drag->grab;
    if (std::hypot(d.x, d.y) * scale >= LABEL_DRAG_PX) label_drag->moved = true;
    // The offset runs from the grab point and is added to the starting position, so steps do not
    // accumulate. Once moved is set, the label follows even back inside the threshold.
    if (label_drag->moved) sketch.dimension_positions.insert(label_drag->constraint, label_drag->start + d);
    return;
  }
  if (pan_from) {
    // Panning is incremental, so pan_from must advance with each step or earlier movement would be
    // added again.
    origin = origin + (at - *pan_from);
    pan_from = at;
    return;
  }
  if (!drag || !drag->before) return;
  // Every step starts again from the sketch at the press, in storage kept from the last step.
  const Sketch& before = *drag->before;
  const Vec2 d = m - drag->grab;
  Sketch& moved = drag_scratch[0];
  Sketch& pinned = drag_scratch[1];
  moved = before;
  for (const std::uint64_t p : drag->moved_points) {
    // The offset is the total since the press, which is why it is applied to a fresh copy and not
    // to the last step's result.
    if (Vec2* q = moved.points.get_mut(p)) *q = *q + d;
  }
  moved.rebase_dimension_positions(before);
  pinned = moved;
  for (const std::uint64_t p : drag->moved_points) {
    // First try: hold the dragged points exactly under the pointer with temporary fixes and let
    // the rest follow.
    if (const Vec2* q = moved.points.get(p)) (void)pinned.add_constraint(model::Constraint::Fixed{p, q->x, q->y});
  }
  // The report is handed over only by a satisfied drag, so a refused first try leaves it for the second.
  solver::SolveReport solved =
      solver::solve_moved(pinned, drag->moved_points, DRAG_ITERATIONS, std::move(report), EDIT_TOLERANCE);
  if (solved.solved()) {
    // Only the geometry is copied back, so the temporary fixes never reach the sketch.
    moved.points = pinned.points;
    moved.entities = pinned.entities;
  } else {
    // Second try without the fixes, so the dragged points may give way to the constraints. If this
    // fails too, the sketch stays at the last satisfied step.
    solved = solver::solve_moved(moved, drag->moved_points, DRAG_ITERATIONS, std::move(report), EDIT_TOLERANCE);
    if (!solved.solved()) return;
  }
  // The swap leaves the previous sketch in the scratch slot, where the next step overwrites it and
  // reuses its storage.
  std::swap(sketch, moved);
  report = std::move(solved);
}

// Each gesture is moved out of its member before its outcome runs, so the editor no longer holds
// it when commands or checkpoints follow.
void Editor::release_input() {
  pan_from.reset();
  if (std::optional<Press> taken = std::exchange(press, std::nullopt)) {
    if (!taken->dragged) {
      if (taken->item) {
        status = "Origin and linked geometry are fixed. Use O on an editable point to attach it to the origin.";
      } else if (taken->mode == 0) {
        // An empty click with shift or command held keeps the selection.
        selection.clear();
      }
    } else {
      // Dragging rightwards makes a window, leftwards a crossing box: from x = 100 to x = 40 it
      // takes whatever it touches. A vertical drag counts as a window.
      const std::vector<Selection> found = box_selection(sketch, to_model(taken->start), to_model(taken->current),
                                                         taken->current.x >= taken->start.x);
      if (taken->mode == 0) {
        selection = found;
      } else {
        for (const Selection& s : found) {
          // With A selected and a box over A and B, a plain box or shift gives A and B, while
          // command gives B alone.
          const auto there = std::ranges::find(selection, s);
          if (there == selection.end()) selection.push_back(s);
          else if (taken->mode == 2) selection.erase(there);
        }
      }
      status = fmt::format("{} selected.", selection.size());
    }
  }

  if (std::optional<PowerTrim> trim = std::exchange(power_trim, std::nullopt)) {
    if (!trim->moved) {
      edit_line_at(trim->last.x, trim->last.y);
    } else if (trim->trimmed == 0) {
      status = "Power trim: drag across the curves to trim.";
    } else {
      // The sketch must still solve as the gesture left it. Success records the copy from the
      // press as one undo step; failure puts that copy back.
      solver::SolveReport solved = solver::solve(sketch, EDIT_ITERATIONS, EDIT_TOLERANCE);
      if (solved.solved()) {
        report = std::move(solved);
        checkpoint(std::move(trim->before));
        selection.clear();
        status = fmt::format("Power trim: {} spans trimmed. Undo restores them all.", trim->trimmed);
      } else {
        sketch = std::move(trim->before);
        status = "Power trim rejected: " + solved.message;
      }
    }
  }

  if (std::optional<ExtendDrag> extend = std::exchange(extend_drag, std::nullopt)) {
    if (!extend->moved) {
      edit_line_at(extend->start.x, extend->start.y);
    } else {
      solver::SolveReport solved = solver::solve(sketch, EDIT_ITERATIONS, EDIT_TOLERANCE);
      // An extension that changed nothing must not leave an undo step, so solving alone is not
      // enough.
      if (solved.solved() && sketch != extend->before) {
        report = std::move(solved);
        checkpoint(std::move(extend->before));
        status = "Extended along its path. Undo restores it.";
      } else {
        sketch = std::move(extend->before);
        status = "Extend rejected: " + solved.message;
      }
    }
  }

  if (std::optional<LabelDrag> label = std::exchange(label_drag, std::nullopt)) {
    if (label->moved) {
      // A label brought back to where it began leaves the sketch equal to the copy and adds no
      // undo step.
      if (sketch != label->before) checkpoint(std::move(label->before));
      status = "Dimension label moved. Click to edit, or drag to reposition.";
    } else if (label->free) {
      command(host::Command{host::Command::EditConstraint{label->constraint}});
    } else if (!panels) {
      selection.clear();
      focus = label->constraint;
    }
  }

  if (std::optional<Drag> held = std::exchange(drag, std::nullopt)) {
    drag_scratch = {};
    // Equality with the copy from the press marks a click, or a drag that ended where it began;
    // neither adds an undo step.
    if (held->before && sketch == *held->before) {
      if (held->target) selection = {*held->target};
    } else if (held->before) {
      checkpoint(std::move(*held->before));
      report = solver::solve(sketch, EDIT_ITERATIONS, EDIT_TOLERANCE);
    }
  }
}

}  // namespace ombric_sketch::editor
