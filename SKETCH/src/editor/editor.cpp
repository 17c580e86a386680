// The editor's state: creation, tool hints, the view transform, loading a sketch and the example.
#include "ombric_sketch/editor.hpp"

#include <array>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

namespace ombric_sketch::editor {

namespace {

using model::Constraint;
using model::Entity;
using model::Sketch;

// Entries are read by the tool's numeric value in tool_hint, so their order must follow the
// enumerators of Tool. More texts than TOOL_COUNT fail to compile, but a missing one shifts the
// hints after it and leaves an empty hint at the end.
constexpr std::array<std::string_view, TOOL_COUNT> editor_tool_hints = {
    "Click to select. Shift-click adds. Drag handles to reshape.",
    "Line: click the start, then each next point (lines chain); double-click or Esc to finish.",
    "Centerline: click the start, then each next point; double-click or Esc to finish.",
    "Circle: click center, then a point on the circumference.",
    "Arc: click center, start, then end angle (counterclockwise).",
    "Rectangle: click two opposite corners.",
    "Polygon: click center then a vertex.",
    "Slot: click both arc centers, then a side to set the width.",
    "Ellipse: click the center, the end of the major axis, then the minor size.",
    "Calibrate picture: click two points of a known distance, type it, then Enter.",
    "Partial ellipse: center, major end, minor size, then start and end (counterclockwise).",
    "Spline: click points it passes through; Enter finishes, the first point closes.",
    "Control point spline: click control points; Enter finishes, the first point closes.",
    "Trim: click the line portion to remove; Shift-click splits an entity there.",
    "Extend: click near a line endpoint to grow it to the next boundary.",
    "Offset: select or click a chain, then click on the side and at the distance.",
    "Fillet: click the corner where two lines or arcs meet.",
    "Chamfer: click the corner where two lines or arcs meet.",
    "Mirror: select geometry, then click the line to mirror about.",
    "Linear pattern: click a base point, then the first copy.",
    "Circular pattern: click the center point.",
    "Move: click a base point, then the destination; Shift copies.",
    "Drag to pan. Scroll to zoom.",
    "Smart Dimension: pick geometry, then click empty space to place a dimension.",
    "Draw a rectangle from its center and a corner",
    "Draw an angled rectangle: one edge, then its width",
    "Draw a parallelogram from three corners",
    "Draw an angled rectangle from its center, a side midpoint and the width",
    "Draw a straight slot from its center, an end and the width",
    "Draw a slot along an arc: center, start, end, then width",
    "Draw an arc from its ends and a point on it",
    "Continue from the end of a line or arc with a tangent arc",
    "Draw a circle through three points",
    "Place a point, e.g. a hole center",
    "Move selected points; attached geometry stretches",
    "Ordinate: click the zero point, then each point to dimension from it.",
    "Ordinate: click the zero point, then each point to dimension from it.",
};

// The formula language with no named values.
std::expected<double, std::string> editor_plain_evaluate(std::string_view text, value::DimensionKind kind) {
  // Built once and shared by later calls; it captures nothing, so no state passes from one
  // evaluation to the next.
  static const value::ParameterLookup no_names = [](std::string_view) { return std::optional<double>(); };
  return value::evaluate(text, kind, no_names);
}

// The example: a fully constrained 100 × 60 rectangle, a circle of fixed size and place, and an arc
// of fixed radius whose place is free.
Sketch editor_demo_sketch() {
  Sketch s;
  // Braced initialisers run left to right, so the sides are added in order, counterclockwise, each
  // starting where the one before ends. The loop below relies on that order to join neighbours.
  const std::array<std::uint64_t, 4> lines = {s.add_line(0, 0, 100, 0), s.add_line(100, 0, 100, 60),
                                              s.add_line(100, 60, 0, 60), s.add_line(0, 60, 0, 0)};
  const auto ends = [&](std::uint64_t line) { return *s.entities[line].as<Entity::Line>(); };
  // For k = 3 the modulo gives side 0, which closes the loop. Together the constraints use up the
  // 16 endpoint coordinates: eight by the corners, four by the directions, two by the fixed corner
  // and two by the lengths.
  for (std::size_t k = 0; k < 4; ++k) {
    (void)s.add_constraint(Constraint::Coincident{ends(lines[k]).end, ends(lines[(k + 1) % 4]).start});
  }
  (void)s.add_constraint(Constraint::Horizontal{lines[0]});
  (void)s.add_constraint(Constraint::Horizontal{lines[2]});
  (void)s.add_constraint(Constraint::Perpendicular{lines[0], lines[1]});
  (void)s.add_constraint(Constraint::Vertical{lines[3]});
  (void)s.add_constraint(Constraint::Fixed{ends(lines[0]).start, 0.0, 0.0});
  (void)s.add_constraint(Constraint::Length{lines[0], 100.0});
  (void)s.add_constraint(Constraint::Length{lines[1], 60.0});
  const std::uint64_t circle = s.add_circle(28, 30, 12);
  (void)s.add_constraint(Constraint::Fixed{s.entities[circle].as<Entity::Circle>()->center, 28.0, 30.0});
  (void)s.add_constraint(Constraint::Radius{circle, 12.0});
  // Start (87, 30) and end (72, 45) both lie 15 from the centre (72, 30), so this quarter arc
  // meets its radius constraint as drawn.
  const std::uint64_t arc = s.add_arc(72, 30, 87, 30, 72, 45);
  (void)s.add_constraint(Constraint::Radius{arc, 15.0});
  return s;
}

}  // namespace

std::string_view tool_hint(Tool tool) {
  // A negative value becomes a huge index in this cast, so the single comparison below covers both
  // ends of the range, and a tool outside the table gets an empty hint.
  const auto index = static_cast<std::size_t>(tool);
  return index < editor_tool_hints.size() ? editor_tool_hints[index] : std::string_view();
}

// A tool that is not listed falls to the default and counts as false, with no compile error for a
// new enumerator. is_selection_first builds on this answer, so a case added here changes both.
bool is_slot_tool(Tool tool) {
  switch (tool) {
    case Tool::Offset:
    case Tool::Mirror:
    case Tool::LinearPattern:
    case Tool::CircularPattern:
    case Tool::Move:
    case Tool::Stretch:
      return true;
    default:
      return false;
  }
}

bool is_selection_first(Tool tool) { return is_slot_tool(tool) || tool == Tool::SmartDimension; }

void ValueEdit::clear_failure() {
  committed.reset();
  failure.reset();
  failure_items.clear();
}

// Solving the new sketch at once means the report holds a solver result before the first edit. The
// evaluator starts as the plain one, which finds no value for a name. gesture_curves also builds
// its scratch editor here.
Editor Editor::new_() {
  Editor e;
  e.report = solver::solve(e.sketch, EDIT_ITERATIONS, EDIT_TOLERANCE);
  e.evaluator = std::make_shared<const value::Evaluator>(editor_plain_evaluate);
  return e;
}

namespace {

// Ties references, so nothing is copied and the tuple must not outlive the editor. A field left
// out does not count in operator==: two editors that differ only in their evaluator compare equal.
// A new field has to be added here to take part.
auto editor_state_tie(const Editor& e) {
  return std::tie(e.sketch, e.selection, e.report, e.undo_stack, e.redo_stack, e.revision, e.status, e.refusal, e.tool,
                  e.clicks, e.chain, e.draw_entry, e.recent_points, e.auto_relations, e.landings, e.host_snaps, e.slots,
                  e.ordinate_origin, e.block_insert, e.dynamic_mirror, e.pasting, e.clipboard, e.missing_pictures,
                  e.construction_mode, e.pointer, e.pointer_away, e.shift, e.cmd, e.alt, e.last_click, e.press,
                  e.drag, e.label_drag, e.extend_drag, e.power_trim, e.pan_from, e.focus, e.value_edit, e.grid_entry,
                  e.grid_panel, e.list_scroll, e.axis_lock, e.scale, e.origin, e.canvas, e.panels, e.hosted,
                  e.host_keys, e.auto_apply, e.badges, e.grid, e.grid_snap, e.dimension_unit, e.style, e.show_open_ends,
                  e.hide_snap_cues, e.corner_size, e.chamfer_second, e.chamfer_angle, e.chamfer_type, e.pattern_count,
                  e.polygon_sides, e.polygon_circumscribed, e.offset_sides, e.offset_cap, e.offset_base);
}

}  // namespace

bool operator==(const Editor& a, const Editor& b) { return editor_state_tie(a) == editor_state_tie(b); }

// Model y grows upward and screen y downward, hence the minus. With scale 2 and origin (0, 0), the
// model point (10, 5) lands at (20, VIEW_TOP - 10).
model::Vec2 Editor::to_screen(model::Vec2 m) const {
  return {origin.x + m.x * scale, origin.y + VIEW_TOP - m.y * scale};
}

// Exact inverse of to_screen apart from rounding, so the two must change together. It divides by
// scale, which therefore must not be zero.
model::Vec2 Editor::to_model(model::Vec2 s) const {
  return {(s.x - origin.x) / scale, (origin.y + VIEW_TOP - s.y) / scale};
}

// Solves the new sketch before touching the editor, so a sketch that cannot be solved leaves
// everything as it was and returns the solver's message.
std::expected<void, std::string> Editor::set_sketch(model::Sketch next) {
  solver::SolveReport solved = solver::solve(next, EDIT_ITERATIONS, EDIT_TOLERANCE);
  if (!solved.solved()) return std::unexpected(std::move(solved.message));
  // Must come before the swap: cancelling may put back the sketch saved when a drag began, which
  // would otherwise overwrite the new one. It also keeps a half-done drag out of the undo step.
  cancel_gesture();
  model::Sketch old = std::exchange(sketch, std::move(next));
  // Calls record rather than checkpoint, so loading makes an undo step without naming the
  // dimensions that come with the sketch.
  record(std::move(old));
  // Stored after cancel_gesture, which may solve the restored old sketch and write its own report.
  report = std::move(solved);
  reset_interaction();
  list_scroll = 0;
  fit();
  return {};
}

void Editor::load_demo() {
  (void)set_sketch(editor_demo_sketch());
  status = "Example loaded. Click a dimension to edit it; drag the arc handles.";
}

// The gesture is cancelled first because reset_interaction throws away drag and label_drag along
// with the sketches they saved. In the reverse order a half-finished drag would stay in the
// sketch.
void Editor::cancel_tool() {
  cancel_gesture();
  reset_interaction();
  recent_points.clear();
  axis_lock = 2;
  tool = Tool::Select;
  start_slots();
}

}  // namespace ombric_sketch::editor
