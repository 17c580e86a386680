// Clicks of the drawing and editing tools: the next drawn point, spline and calibration points, corners,
// trims and extensions, end drags, the dynamic mirror, and stepping through a tool's family.
#include <array>
#include <cstddef>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "ombric_sketch/corner.hpp"
#include "ombric_sketch/editor.hpp"

namespace ombric_sketch::editor {

namespace {

using model::Sketch;
using model::Vec2;

// Handles clicks and drags that change the sketch, and cycles through related tools. Drawing
// clicks collect anchors in `clicks` or pass a typed or snapped target to `place`, while corner,
// trim and extend clicks run their change inside `edit` and report the outcome in `status`. The
// end drag and the dynamic mirror write to `sketch` directly, so they do their own checking and
// keep or restore a good copy when a step fails. Positions arrive in screen pixels and are
// converted before model geometry is touched.
constexpr double CLICK_CLOSE_PX = 9.0;
constexpr double CLICK_CORNER_PX = 9.0;
constexpr double CLICK_DRAG_PX = 6.0;
// Compared with model distances, unlike the pixel limits above, so zooming does not change which
// points count as equal.
constexpr double CLICK_SAME_MM = 1e-6;

constexpr std::array<Tool, 2> FAMILY_LINES{Tool::Line, Tool::Point};
constexpr std::array<Tool, 5> FAMILY_RECTANGLES{Tool::Rectangle, Tool::CenterRectangle, Tool::ThreePointRectangle,
                                                Tool::ThreePointCenterRectangle, Tool::Parallelogram};
constexpr std::array<Tool, 2> FAMILY_CIRCLES{Tool::Circle, Tool::ThreePointCircle};
constexpr std::array<Tool, 3> FAMILY_ARCS{Tool::CenterpointArc, Tool::TangentArc, Tool::ThreePointArc};
constexpr std::array<Tool, 3> FAMILY_SLOTS{Tool::StraightSlot, Tool::CenterSlot, Tool::ArcSlot};
constexpr std::array<Tool, 2> FAMILY_ELLIPSES{Tool::Ellipse, Tool::PartialEllipse};
constexpr std::array<Tool, 2> FAMILY_SPLINES{Tool::Spline, Tool::ControlPointSpline};
constexpr std::array<Tool, 2> FAMILY_MOVES{Tool::Move, Tool::Stretch};
constexpr std::array<Tool, 3> FAMILY_DIMENSIONS{Tool::SmartDimension, Tool::HorizontalOrdinate,
                                                Tool::VerticalOrdinate};

// The tool after `tool` in the family, wrapping round; none when the family lacks it.
std::optional<Tool> family_next(std::span<const Tool> family, Tool tool) {
  // The modulo wraps the last tool to the first: in the rectangle family, Parallelogram at index 4
  // gives (4 + 1) % 5 = 0, which is Rectangle.
  for (std::size_t k = 0; k < family.size(); ++k)
    if (family[k] == tool) return family[(k + 1) % family.size()];
  return std::nullopt;
}

}  // namespace

// Takes the first family that contains the tool, so a tool should be listed in one family. A tool
// in none of them is returned unchanged.
Tool next_in_family(Tool tool) {
  for (const std::span<const Tool> family :
       {std::span<const Tool>(FAMILY_LINES), std::span<const Tool>(FAMILY_RECTANGLES),
        std::span<const Tool>(FAMILY_CIRCLES), std::span<const Tool>(FAMILY_ARCS), std::span<const Tool>(FAMILY_SLOTS),
        std::span<const Tool>(FAMILY_ELLIPSES), std::span<const Tool>(FAMILY_SPLINES),
        std::span<const Tool>(FAMILY_MOVES), std::span<const Tool>(FAMILY_DIMENSIONS)}) {
    if (const std::optional<Tool> next = family_next(family, tool)) return *next;
  }
  return tool;
}

void Editor::draw_click(double x, double y) {
  const Vec2 at{x, y};
  if (tool == Tool::Spline || tool == Tool::ControlPointSpline) {
    // Tested before snapping and against the raw cursor, so the closing click finishes the curve
    // and adds no point. Three points must exist first; with fewer, a click near the start is
    // treated as an ordinary point.
    if (clicks.size() >= 3 && to_screen(clicks.front().at).distance(at) < CLICK_CLOSE_PX) {
      finish_spline(true);
      return;
    }
    const Anchor snapped = anchor(x, y);
    // Just the previous point is compared, so a curve may come back to an earlier position.
    if (!clicks.empty() && snapped.at.distance(clicks.back().at) <= CLICK_SAME_MM) {
      status = "Choose a different point; control points must be distinct.";
      return;
    }
    clicks.push_back(snapped);
    status = fmt::format("Spline: {} control points. Enter finishes; click the first point to close.", clicks.size());
    return;
  }
  if (tool == Tool::CalibratePicture) {
    // Further clicks after the second are not stored; they just repeat the prompt to type the
    // distance.
    if (clicks.size() < 2) clicks.push_back(anchor(x, y));
    status = clicks.size() == 1 ? "Calibrate: click the second point of a known distance."
                                : "Type the real distance between the two points, then Enter.";
    return;
  }
  // The point already holds valid text of the active field; locking it keeps it for the next steps.
  // Text the field refuses places nothing: the reason stays in the status and the text stays typed.
  const Anchor target = draw_target(x, y);
  // Steps without fields skip the locking and place at once. `target` was computed while the text
  // was still present, so clearing it here does not move the point.
  if (!draw_values().empty() && !lock_draw_field()) return;
  place(target);
}

// Rounds or bevels the corner near the click, depending on the tool. The equal-distance form
// stands unless `chamfer_type` is 1 or 2, and a fillet uses just `corner_size`.
void Editor::corner_click(double x, double y) {
  const double size = corner_size;
  corner::ChamferSizes sizes{corner::ChamferSizes::EqualDistance{size}};
  if (chamfer_type == 1) sizes.kind = corner::ChamferSizes::DistanceDistance{size, chamfer_second};
  if (chamfer_type == 2) sizes.kind = corner::ChamferSizes::AngleDistance{size, chamfer_angle * std::numbers::pi / 180.0};
  const Vec2 m = to_model({x, y});
  // Dividing by the scale keeps the reach at nine pixels on screen: at a scale of 3 it is 3 model
  // units, at 9 it is 1.
  const double reach = CLICK_CORNER_PX / scale;
  const bool round = tool == Tool::Fillet;
  std::uint64_t made = 0;
  const std::expected<void, std::string> done = edit([&](Sketch& work) -> std::expected<void, std::string> {
    const auto found = work.corner_near(m.x, m.y, reach);
    if (!found) return std::unexpected(std::string("Click the corner where two lines or arcs meet."));
    auto outcome = round ? work.fillet(found->first, found->second, size)
                         : work.chamfer_by(found->first, found->second, sizes);
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    // Carries the new entity's id out of the edit; it is read after the edit has succeeded, so a
    // rejected corner leaves the selection alone.
    made = outcome->entity;
    return {};
  });
  if (!done) {
    status = "Corner rejected: " + done.error();
    return;
  }
  selection = {Selection::entity(made)};
  status = "Corner done. Edit its dimension to change the size.";
}

// Trims or extends the curve under the cursor, and the click position tells `trim_or_extend` which
// portion or end is meant.
void Editor::edit_line_at(double x, double y) {
  const std::optional<std::uint64_t> curve = curve_at(x, y);
  if (!curve) {
    status = "Choose a line, arc, circle or spline near the portion or end to edit.";
    return;
  }
  // Taken before the edit, because the curve may be gone afterwards and the message still has to
  // name it.
  const std::string label = ordinal_label(*curve);
  const Vec2 m = to_model({x, y});
  line_edit::LineEditOutcome outcome;
  const std::expected<void, std::string> done = edit([&](Sketch& work) -> std::expected<void, std::string> {
    auto edited = trim_or_extend(tool, work, *curve, m);
    if (!edited) return std::unexpected(std::move(edited.error()));
    outcome = std::move(*edited);
    return {};
  });
  if (!done) {
    status = "Edit rejected: " + done.error();
    return;
  }
  // The edit may have removed or replaced selected entities, so the old selection is dropped.
  selection.clear();
  // No resulting entities means the whole curve was removed, which gets its own message.
  if (outcome.entities.empty()) {
    status = "Deleted " + label + ": nothing crosses it. Undo restores it.";
  } else {
    status = fmt::format("{} · {} affected constraints removed. Undo restores the complete edit.",
                         tool == Tool::Trim ? "Trimmed" : "Extended", outcome.removed.size());
  }
}

void Editor::extend_along(ExtendDrag& record, double x, double y) {
  const Vec2 at{x, y};
  if (!to_model(at).is_finite()) return;
  // The drag starts once the cursor is six pixels from the press, so a shaky click changes
  // nothing. The flag then stays set, so the end can be dragged back close to its start.
  if (!record.moved) {
    if (at.distance(record.start) < CLICK_DRAG_PX) return;
    record.moved = true;
  }
  // Works from the sketch as it was before the drag, not from the last step, so small moves do not
  // add up. When a step fails, the last good result stays on screen.
  Sketch work = record.before;
  if (!work.extend_to(record.entity, to_model(record.start), to_model(at))) return;
  // A linked curve or a point held by the host must not follow the record.
  if (!work.validate_user_edit(record.before)) return;
  sketch = std::move(work);
}

// Mirrors newly placed entities across the active axis, as long as that axis is still a line in
// the sketch; otherwise the mode switches itself off.
void Editor::mirror_drawn(std::span<const std::uint64_t> placed) {
  if (!dynamic_mirror) return;
  const std::uint64_t axis = *dynamic_mirror;
  if (!sketch.line(axis)) {
    dynamic_mirror.reset();
    return;
  }
  std::vector<std::uint64_t> ids;
  for (const std::uint64_t id : placed)
    if (id != axis) ids.push_back(id);
  if (ids.empty()) return;
  // This copy allows a full return if either the mirror or the solve fails, so the drawn entities
  // stay without their images.
  Sketch kept = sketch;
  if (!sketch.mirror(ids, axis)) {
    sketch = std::move(kept);
    return;
  }
  solver::SolveReport solved = solver::solve(sketch, EDIT_ITERATIONS, EDIT_TOLERANCE);
  if (!solved.solved()) {
    sketch = std::move(kept);
    return;
  }
  // Stored after a successful solve, so `report` does not describe a result that was rolled back.
  report = std::move(solved);
}

}  // namespace ombric_sketch::editor
