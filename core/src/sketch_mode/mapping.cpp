// The bridge between the 3D view and the sketch editor: screen positions to plane points and editor
// positions and back, pointer events, hit tests, sampled curves and typed dimension values.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "ombric_core/camera.hpp"
#include "ombric_core/sketch_mode/session.hpp"
#include "ombric_sketch/editor/view.hpp"
#include "ombric_sketch/text.hpp"

namespace ombric_core::sketch_mode {

namespace {

using ombric_sketch::editor::InputEvent;
using ombric_sketch::editor::KeyCode;
using ombric_sketch::editor::Modifiers;
using ombric_sketch::model::Vec2;
using ombric_sketch::plane::Vec3;
using ombric_sketch::profile::Curve2;

constexpr double TWO_PI = 6.283185307179586;
// Steps scale with the sweep: a quarter turn takes 16 and a full turn 64.
constexpr double ARC_STEPS_PER_TURN = 64.0;
constexpr std::size_t SPLINE_STEPS = 64;
// Measured in editor positions, whose unit is one screen pixel at the pointed place.
constexpr double LABEL_NEAR_PX = 25.0;
// A fraction of the text height, so small and large text flatten equally finely.
constexpr double TEXT_TOLERANCE = 0.001;
constexpr const char* REFUSED_VALUE = "Enter a finite positive value (angles may be signed).";

Vec3 on_plane(const ombric_sketch::plane::SketchPlane& plane, double u, double v) {
  return plane.origin + u * plane.x_axis + v * plane.y_axis;
}

cadkernel::math::Vec3 model_point(Vec3 p) { return {p.x, p.y, p.z}; }

// The three modifier bytes of a press kind.
Modifiers press_modifiers(std::uint32_t kind) {
  // Each byte counts as set when it is not zero: 0x010001 sets the first and third modifiers. The
  // lowest byte is also the phase that `pointer` reads.
  return {(kind & 0xFFU) != 0, ((kind >> 8U) & 0xFFU) != 0, ((kind >> 16U) & 0xFFU) != 0};
}

}  // namespace

// Gives the plane point under a screen position, or nothing when the ray misses the plane or meets
// it behind the eye. The other pointer methods all begin here.
std::optional<PlanePoint> SketchSession::hit(const camera::Camera& camera, double x, double y) const {
  const camera::Ray ray = camera.pick_ray(x, y);
  const auto found = plane.intersect_ray({ray.origin.x, ray.origin.y, ray.origin.z}, {ray.dir.x, ray.dir.y, ray.dir.z});
  if (!found) return std::nullopt;
  // The pick ray starts behind the eye; in perspective nothing behind the eye is seen.
  if (!camera.orthographic) {
    const cadkernel::math::Vec3 eye = camera.eye();
    const Vec3 from_eye = found->point - Vec3{eye.x, eye.y, eye.z};
    // Written as a negated test so that a value that is not a number is refused as well.
    if (!(from_eye.dot({ray.dir.x, ray.dir.y, ray.dir.z}) > 0.0)) return std::nullopt;
  }
  return found->position;
}

// Does not test whether the point lies in front of the eye, unlike `hit`.
std::pair<double, double> SketchSession::to_screen(const camera::Camera& camera, double u, double v) const {
  const cadkernel::math::Vec2 s = camera.project(model_point(on_plane(plane, u, v)));
  return {s.x, s.y};
}

// Sets the editor's view to the scale at this one point and returns the position in that view. In
// perspective the scale differs from place to place, so call it right before the editor uses the
// position. At 0.05 units per pixel the scale is 20, and (3, 2) becomes (60, -40), since the
// editor's y runs downward.
std::optional<PlanePoint> SketchSession::editor_position(const camera::Camera& camera, double u, double v) {
  const double scale = 1.0 / camera.units_per_px_at(model_point(on_plane(plane, u, v)));
  // Refused before any field is touched, so the editor keeps its last usable view.
  if (!(scale > 0.0) || !std::isfinite(scale)) return std::nullopt;
  editor.scale = scale;
  editor.origin = {0.0, -ombric_sketch::editor::VIEW_TOP};
  editor.panels = false;
  editor.hosted = true;
  return PlanePoint{u * scale, -v * scale};
}

// Takes the scale at the plane's origin. If that point gives no usable scale, the editor's view
// stays as it was.
void SketchSession::follow_camera(const camera::Camera& camera) { static_cast<void>(editor_position(camera, 0.0, 0.0)); }

// All four corners have to meet the plane. On a tilted plane in perspective a corner can look past
// the horizon, and then there is no finite rectangle to give.
std::optional<PlaneBounds> SketchSession::visible_bounds(const camera::Camera& camera, double width,
                                                         double height) const {
  const std::array<std::pair<double, double>, 4> corners{{{0.0, 0.0}, {width, 0.0}, {width, height}, {0.0, height}}};
  std::optional<PlaneBounds> out;
  for (const auto& [x, y] : corners) {
    const auto p = hit(camera, x, y);
    if (!p) return std::nullopt;
    if (!out) {
      // The first corner serves as both minimum and maximum, so the box starts from a real point.
      out = PlaneBounds{p->x, p->y, p->x, p->y};
      continue;
    }
    out->umin = std::min(out->umin, p->x);
    out->vmin = std::min(out->vmin, p->y);
    out->umax = std::max(out->umax, p->x);
    out->vmax = std::max(out->vmax, p->y);
  }
  return out;
}

// The centre and radius of a view that shows the whole sketch, dimension labels included. An empty
// sketch gives nothing.
std::optional<SketchFrame> SketchSession::bounds() const {
  const auto& sketch = editor.sketch;
  // Inverted limits, so the first point taken replaces all four.
  double lo_u = INFINITY, lo_v = INFINITY, hi_u = -INFINITY, hi_v = -INFINITY;
  bool any = false;
  const auto take = [&](Vec2 p) {
    any = true;
    lo_u = std::min(lo_u, p.x);
    lo_v = std::min(lo_v, p.y);
    hi_u = std::max(hi_u, p.x);
    hi_v = std::max(hi_v, p.y);
  };
  for (const Vec2& p : sketch.points.values) take(p);
  for (const auto& row : editor.sketch_view()->dimensions) take(row.label_at);
  using E = ombric_sketch::model::Entity;
  // A circle's points do not reach its rim, so the extent is added from the radius. Entities with
  // a missing point are skipped.
  for (const auto& entity : sketch.entities.values) {
    if (const auto* circle = entity.as<E::Circle>()) {
      const auto c = sketch.point(circle->center);
      if (!c) continue;
      take({c->x - circle->radius, c->y - circle->radius});
      take({c->x + circle->radius, c->y + circle->radius});
    } else if (const auto* arc = entity.as<E::Arc>()) {
      const auto c = sketch.point(arc->center);
      const auto s = sketch.point(arc->start);
      if (!c || !s) continue;
      // An arc is framed as its full circle, which may be larger than the arc itself but needs no
      // angle work.
      const double r = c->distance(*s);
      take({c->x - r, c->y - r});
      take({c->x + r, c->y + r});
    }
  }
  if (!any) return std::nullopt;
  const double cu = (lo_u + hi_u) / 2.0;
  const double cv = (lo_v + hi_v) / 2.0;
  const double half_diagonal = std::hypot(hi_u - lo_u, hi_v - lo_v) / 2.0;
  // The factor leaves a margin: a box of 6 by 8 has a half diagonal of 5 and gives a radius of
  // 5.75. A single point gives 0.
  return SketchFrame{on_plane(plane, cu, cv), 1.15 * half_diagonal};
}

// Turns a screen event into an editor event at the matching plane point. The view is set by
// `editor_position` before the event goes in, so the editor reads the position at the right scale.
void SketchSession::pointer(const camera::Camera& camera, std::uint32_t kind, double x, double y) {
  const auto at = hit(camera, x, y);
  // Off the plane there is no position to give, so even a press or a release arrives as a leave.
  if (!at) {
    editor.input({InputEvent::Leave{}});
    return;
  }
  const auto position = editor_position(camera, at->x, at->y);
  if (!position) return;
  // Read before the event, because the event itself may open the value entry; only then is the
  // place remembered as its entry point.
  const bool was_open = editor.value_edit.has_value();
  const std::uint32_t phase = kind & 0xFFU;
  // Phases 0 and 1 are both presses and differ only in the first modifier. Whatever is neither a
  // press nor a move counts as a release, which carries no position.
  if (phase <= 1) editor.input({InputEvent::Press{press_modifiers(kind), *position}});
  else if (phase == POINTER_MOVE) editor.input({InputEvent::Move{*position}});
  else editor.input({InputEvent::Release{}});
  if (!was_open && editor.value_edit) entry_point = *at;
}

// Off the plane nothing is sent, not even a leave; `pointer` takes care of that.
void SketchSession::dwell(const camera::Camera& camera, double x, double y) {
  const auto at = hit(camera, x, y);
  if (!at) return;
  const auto position = editor_position(camera, at->x, at->y);
  if (!position) return;
  editor.input({InputEvent::Dwell{*position}});
}

// Not const, because finding the editor position also sets the editor's view.
std::vector<ombric_sketch::editor::Selection> SketchSession::candidates_at(const camera::Camera& camera, double x,
                                                                           double y) {
  const auto at = hit(camera, x, y);
  if (!at) return {};
  const auto position = editor_position(camera, at->x, at->y);
  if (!position) return {};
  return editor.candidates(*position, true);
}

bool SketchSession::near_label(const camera::Camera& camera, double x, double y) {
  const auto at = hit(camera, x, y);
  if (!at) return false;
  const auto position = editor_position(camera, at->x, at->y);
  if (!position) return false;
  const auto labels = editor.dimension_labels();
  return std::any_of(labels.begin(), labels.end(), [&](const auto& label) {
    // The limit is exclusive: a label 15 across and 20 down lies exactly 25 away and is not near.
    return std::hypot(label.x - position->x, label.y - position->y) < LABEL_NEAR_PX;
  });
}

std::vector<std::pair<double, double>> SketchSession::entity_on_screen(const camera::Camera& camera,
                                                                       std::uint64_t entity) const {
  const auto curve = editor.sketch.curve(entity);
  if (!curve) return {};
  std::vector<std::pair<double, double>> out;
  for (const PlanePoint& p : sample_curve(*curve)) out.push_back(to_screen(camera, p.x, p.y));
  return out;
}

// The points run from start to end with both included, so n steps give n + 1 points. A line needs
// only its two ends; curves other than lines and arcs take a fixed number of steps.
std::vector<PlanePoint> sample_curve(const Curve2& curve) {
  if (const auto* line = curve.as<Curve2::Line>()) return {line->start, line->end};
  std::size_t n = SPLINE_STEPS;
  if (const auto* arc = curve.as<Curve2::Arc>()) {
    // Rounded up, so a short arc is not sampled too coarsely: a sweep of 0.5 gives 5.09 and takes
    // 6 steps. A zero sweep still gets one step.
    const double steps = std::ceil(std::fabs(arc->sweep) * ARC_STEPS_PER_TURN / TWO_PI);
    // A sweep that is not finite samples as one step.
    n = steps >= 1.0 && std::isfinite(steps) ? static_cast<std::size_t>(steps) : 1;
  }
  std::vector<PlanePoint> out;
  out.reserve(n + 1);
  for (std::size_t i = 0; i < n; ++i) out.push_back(curve.evaluate(static_cast<double>(i) / static_cast<double>(n)));
  out.push_back(curve.evaluate(1.0));
  return out;
}

// One polyline for each contour that could be built; a failed contour is skipped, so positions in
// the result need not match those of the contours. Anything but a text entity gives an empty list.
std::vector<std::vector<PlanePoint>> text_outlines(const ombric_sketch::model::Sketch& sketch, std::uint64_t entity) {
  const auto* found = sketch.entities.get(entity);
  const auto* text = found != nullptr ? found->as<ombric_sketch::model::Entity::Text>() : nullptr;
  if (text == nullptr) return {};
  const auto contours = sketch.text_contours_of(*found);
  if (!contours) return {};
  const double tolerance = text->height * TEXT_TOLERANCE;
  std::vector<std::vector<PlanePoint>> out;
  for (const auto& contour : *contours) {
    auto spline = ombric_sketch::text::contour_spline(contour);
    if (!spline || spline->control_points.empty()) continue;
    // The start is added once here, and each piece below adds only what follows its own first
    // point.
    std::vector<PlanePoint> line{spline->control_points.front()};
    const auto& knots = spline->knots;
    // Each knot span is flattened on its own. Adding 1 to k, not subtracting it from the size,
    // keeps the test right for an empty list.
    for (std::size_t k = 0; k + 1 < knots.size(); ++k) {
      const double a = knots[k];
      const double b = knots[k + 1];
      // Repeated knots bound a span of no width, which has nothing to draw.
      if (!(a < b)) continue;
      const auto piece = spline->subcurve(a, b);
      if (!piece) continue;
      const auto flat = piece->flatten(tolerance);
      // A piece begins where the one before it ended, so its first point is dropped to avoid a
      // double. An empty piece must not be stepped into.
      line.insert(line.end(), flat.begin() + (flat.empty() ? 0 : 1), flat.end());
    }
    out.push_back(std::move(line));
  }
  return out;
}

// Reads and tests a typed value without changing the editor, so a bad text can be refused while
// the entry stays as it is.
std::expected<double, std::string> check_dimension(const ombric_sketch::editor::Editor& editor,
                                                   const ombric_sketch::model::Constraint& constraint,
                                                   std::string_view text) {
  const bool angle = constraint.as<ombric_sketch::model::Constraint::Angle>() != nullptr;
  if (editor.evaluator == nullptr) return std::unexpected(std::string("no value reader"));
  auto value = (*editor.evaluator)(text, angle ? ombric_sketch::value::DimensionKind::Angle
                                               : ombric_sketch::value::DimensionKind::Length);
  if (!value) return value;
  // The changed constraint is thrown away; only whether it accepts the value matters here.
  if (!constraint.with_value(*value)) return std::unexpected(std::string(REFUSED_VALUE));
  return value;
}

// Checks the text first, then plays it into the open entry as if typed and commits it.
std::expected<void, std::string> SketchSession::apply_dimension(std::string_view text) {
  if (!editor.value_edit) return std::unexpected(std::string("no dimension is being edited"));
  if (auto checked = check_dimension(editor, editor.value_edit->constraint, text); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  // The A key with its modifier goes in ahead of the text, so that the text replaces what the
  // entry holds and is not added to it.
  editor.input({InputEvent::Key{Modifiers{false, true, false}, KeyCode::character(U'a')}});
  editor.input({InputEvent::Text{std::string(text)}});
  editor.command(ombric_sketch::editor::host::Command{ombric_sketch::editor::host::Command::CommitValue{}});
  // A closed entry is the sign of success. If it is still open, the reason comes from its failure,
  // or from the status line when it has none.
  if (!editor.value_edit) return {};
  if (editor.value_edit->failure) return std::unexpected(editor.value_edit->failure->message());
  return std::unexpected(editor.status);
}

// Remembers which existing dimension is open for editing. When the entry closes, is for a new
// dimension or has lost its constraint, that memory is cleared, so opening the same dimension
// again counts as new.
void SketchSession::keep_reopened_value() {
  const auto& edit = editor.value_edit;
  if (!edit || !edit->existing || !editor.sketch.constraints.contains(*edit->existing)) {
    reopened.reset();
    return;
  }
  // Sent only when the entry is fresh and not the one remembered, so repeated calls do not type
  // over what the user has entered since.
  if (edit->fresh && reopened != edit->existing) editor.input({InputEvent::Text{edit->text}});
  reopened = edit->existing;
}

}  // namespace ombric_core::sketch_mode
