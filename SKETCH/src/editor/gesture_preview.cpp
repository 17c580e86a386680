// What a drawing gesture would add if the next click landed at the pointer, and the two spline tools:
// the spline of the clicks and the spline added when the gesture finishes.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/ellipse.hpp"

namespace ombric_sketch::editor {

namespace {

using model::Entity;
using model::Sketch;
using model::Vec2;
using profile::Curve2;

// The ellipse (or, with a range of parametric angles, the elliptical arc) as the sketch would hold it;
// none when the builder refuses it.
std::optional<Curve2> preview_ellipse(Vec2 centre, Vec2 major_end, double minor,
                                      std::optional<std::pair<double, double>> range) {
  // Using the sketch's own builder on a throwaway sketch gives the preview the same refusals as
  // the real edit, without touching the editor's sketch.
  Sketch scratch;
  const std::expected<std::uint64_t, std::string> made =
      range ? scratch.add_elliptical_arc(centre, major_end, minor, range->first, range->second)
            : scratch.add_ellipse(centre, major_end, minor);
  if (!made) return std::nullopt;
  return scratch.curve(*made);
}

// The distance of q from the line through a and b.
double preview_off_line(Vec2 a, Vec2 b, Vec2 q) { return std::abs((b - a).cross(q - a)) / (b - a).length(); }

void preview_polyline(std::span<const Vec2> points, std::vector<Curve2>& out) {
  // Written as k + 1 < size because size - 1 would wrap round for an empty span.
  for (std::size_t k = 0; k + 1 < points.size(); ++k) out.emplace_back(Curve2::Line{points[k], points[k + 1]});
}

}  // namespace

// Returns the curves first and the guides second. The points are the clicks followed by the
// pointer's target, so with n clicks the target is points[n], and each tool picks its stage by n.
// Without a click both lists are empty.
std::pair<std::vector<Curve2>, std::vector<Curve2>> Editor::gesture_curves() const {
  std::vector<Curve2> curves;
  std::vector<Curve2> guides;
  if (clicks.empty()) return {};
  const Vec2 t = draw_target(pointer.x, pointer.y).at;
  std::vector<Vec2> points;
  points.reserve(clicks.size() + 1);
  for (const Anchor& a : clicks) points.push_back(a.at);
  points.push_back(t);
  const std::size_t n = clicks.size();
  const Vec2 p0 = points[0];
  // The line from the first click to the target serves several tools as the preview while their
  // shape is not yet determined.
  const Curve2 radial = Curve2::Line{p0, t};

  switch (tool) {
    case Tool::Line:
    case Tool::Centerline:
      curves.push_back(radial);
      break;
    case Tool::Circle:
      curves.emplace_back(Curve2::Arc{p0, t.distance(p0), 0.0, profile::FULL_TURN});
      break;
    case Tool::CenterpointArc:
      if (n == 1) {
        curves.push_back(radial);
      } else if (n == 2) {
        const Vec2 s = points[1] - p0;
        const Vec2 e = t - p0;
        const double start = std::atan2(s.y, s.x);
        // fmod keeps the sign of its input, so a negative result gets one full turn added to make
        // the sweep counterclockwise. From 170° to -170° the difference is -340°, which becomes
        // 20°.
        double sweep = std::fmod(std::atan2(e.y, e.x) - start, profile::FULL_TURN);
        if (sweep < 0.0) sweep += profile::FULL_TURN;
        // The radius comes from the second click alone; the pointer sets only the angle, so its
        // distance from the centre does not matter.
        curves.emplace_back(Curve2::Arc{p0, s.length(), start, sweep});
      }
      break;
    case Tool::Ellipse:
    case Tool::PartialEllipse: {
      if (n == 1) {
        curves.push_back(radial);
        break;
      }
      const Vec2 p1 = points[1];
      const Vec2 major = p1 - p0;
      std::optional<Curve2> shape;
      if (n == 2) {
        // The minor size is the pointer's distance from the line of the major axis, wherever along
        // that line it stands. For an axis from (0, 0) to (10, 0) and a pointer at (7, 3) it is 3.
        shape = preview_ellipse(p0, p1, preview_off_line(p0, p1, t), std::nullopt);
      } else if (tool == Tool::PartialEllipse && n == 3) {
        // Three clicks fix the whole ellipse and the next one picks the start, so the full ellipse
        // is shown with a line toward the start being chosen.
        curves.push_back(radial);
        if (auto full = preview_ellipse(p0, p1, preview_off_line(p0, p1, points[2]), std::nullopt)) {
          curves.push_back(std::move(*full));
        }
        break;
      } else if (tool == Tool::PartialEllipse && n == 4) {
        const double minor = preview_off_line(p0, p1, points[2]);
        // The fourth click and the target are turned into the parametric angles the builder takes,
        // start first, since the arc runs counterclockwise between them.
        shape = preview_ellipse(p0, p1, minor,
                                std::pair{ellipse::parameter(p0, major, minor, points[3]),
                                          ellipse::parameter(p0, major, minor, t)});
      }
      if (shape) {
        curves.push_back(std::move(*shape));
      } else if (n <= 4) {
        // Reached when the builder refused the shape, so that the gesture still shows something.
        curves.push_back(radial);
      }
      break;
    }
    case Tool::Spline:
    case Tool::ControlPointSpline:
      // When no spline can be made of the points, the guides below still show the clicked polygon.
      if (auto s = spline_through(points, false)) curves.emplace_back(Curve2::Spline{std::move(*s)});
      preview_polyline(points, guides);
      break;
    default: {
      if (!is_composite(tool)) break;
      // Until the target would be the last click needed, only the path of the points is drawn. For
      // a tool of three clicks, one click gives a line and two clicks give the built shape.
      if (n + 1 < clicks_needed(tool)) {
        preview_polyline(points, curves);
        break;
      }
      // The shape itself, built on a copy with the real builders.
      Editor scratch = Editor::new_();
      // Only these settings are carried over, leaving out the undo history. If add_composite comes
      // to depend on another one, it must be copied here too, or the preview will be built with
      // the default.
      scratch.tool = tool;
      scratch.polygon_sides = polygon_sides;
      scratch.polygon_circumscribed = polygon_circumscribed;
      scratch.scale = scale;
      scratch.origin = origin;
      scratch.sketch = sketch;
      std::vector<Anchor> anchors = clicks;
      anchors.push_back(Anchor{Anchor::Free{}, t});
      if (!scratch.add_composite(anchors)) break;
      const idmap::IdMap<Entity>& made = scratch.sketch.entities;
      for (std::size_t k = 0; k < made.ids.size(); ++k) {
        // The scratch sketch began as a copy, so an id that the editor's sketch lacks belongs to
        // the previewed shape.
        if (sketch.entities.contains(made.ids[k])) continue;
        if (std::optional<Curve2> c = scratch.sketch.curve(made.ids[k])) curves.push_back(std::move(*c));
      }
      break;
    }
  }
  return {std::move(curves), std::move(guides)};
}

spline::Outcome<spline::BSplineN<Vec2>> Editor::spline_through(std::span<const Vec2> positions, bool closed) const {
  std::vector<Vec2> points(positions.begin(), positions.end());
  // Closing repeats the first point at the end; finish_spline takes that repeat off again before
  // the sketch stores the control points.
  if (closed && !points.empty()) points.push_back(points.front());
  if (tool != Tool::ControlPointSpline) return spline::interpolate(points);
  // The clamped uniform knots of the control points: p + 1 zeros, the interior steps, p + 1 ones.
  const std::size_t k = points.size();
  const std::size_t p = k == 0 ? 0 : std::min<std::size_t>(k - 1, spline::MAX_DEGREE);
  // The number of knot steps from 0 to 1, held at 1 or more so that the division below is defined
  // even with no points. Five points with p = 3 give a = 2 and the knots 0, 0, 0, 0, 0.5, 1, 1, 1,
  // 1.
  const std::size_t a = std::max<std::size_t>(k - p, 1);
  std::vector<double> knots(k + p + 1);
  for (std::size_t i = 0; i < knots.size(); ++i) {
    // The test on i < p keeps the unsigned subtraction from wrapping round.
    const std::size_t step = std::min(i < p ? 0 : i - p, a);
    knots[i] = static_cast<double>(step) / static_cast<double>(a);
  }
  return spline::BSplineN<Vec2>::new_(p, std::move(knots), std::move(points));
}

void Editor::finish_spline(bool closed) {
  // The clicks are taken out at once and given back only when there are too few. If the curve or
  // the edit fails later, they are gone and the user starts again.
  std::vector<Anchor> taken = std::exchange(clicks, {});
  if (taken.size() < 2) {
    clicks = std::move(taken);
    status = "A spline needs at least two control points.";
    return;
  }
  std::vector<Vec2> positions;
  positions.reserve(taken.size());
  for (const Anchor& a : taken) positions.push_back(a.at);
  spline::Outcome<spline::BSplineN<Vec2>> curve = spline_through(positions, closed);
  if (!curve) {
    status = std::move(curve.error());
    return;
  }
  const bool construct = construction_mode;
  // Copied before the edit replaces the sketch, so that record_landings can be given the point ids
  // that existed beforehand.
  const std::vector<std::uint64_t> before_points = sketch.points.ids;
  const std::expected<std::uint64_t, std::string> done =
      edit([&](Sketch& work) -> std::expected<std::uint64_t, std::string> {
        // Moves the parts out of the curve, so it must not be read after the edit, and the
        // callback can run only once.
        std::vector<Vec2> controls = std::move(curve->control_points);
        // A closed spline holds its first control point once; the sketch closes it.
        if (closed) controls.pop_back();
        std::expected<std::uint64_t, std::string> added =
            closed ? work.add_closed_spline(curve->degree, std::move(curve->knots), std::move(controls))
                   : work.add_spline(curve->degree, std::move(curve->knots), std::move(controls));
        if (!added) return added;
        const Entity* e = work.entities.get(*added);
        const auto* s = e == nullptr ? nullptr : e->as<Entity::Spline>();
        if (s == nullptr) return std::unexpected(std::string("Unknown entity"));
        const std::vector<std::uint64_t> controls_ids = s->points;
        // Stops at the shorter list, since the control points come from the curve and need not
        // match the clicks in number.
        for (std::size_t k = 0; k < controls_ids.size() && k < taken.size(); ++k) {
          // An error here fails the whole edit, so the spline is not kept without the relations
          // inferred from its clicks.
          if (auto inferred = snaps::infer(work, controls_ids[k], taken[k]); !inferred) {
            return std::unexpected(std::move(inferred.error()));
          }
        }
        if (construct) work.construction.insert(*added);
        return added;
      });
  if (!done) {
    status = done.error();
    return;
  }
  record_landings(before_points, taken);
  const std::array<std::uint64_t, 1> placed{*done};
  mirror_drawn(placed);
  status = "Spline created. Drag control points to reshape.";
}

}  // namespace ombric_sketch::editor
