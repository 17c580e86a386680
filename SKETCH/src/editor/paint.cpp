// Paint items of sketch entities and profile curves, dashed construction geometry, the canvas label and
// the spline handles left undrawn.
#include "ombric_sketch/editor/paint.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/text.hpp"
#include "turn.hpp"

namespace ombric_sketch::editor {

namespace {

using model::Entity;
using model::Vec2;

// Turns sketch entities and profile curves into canvas paint items. Lines and full circles map to
// one item each, arcs become short segments, and the remaining curves are flattened in sketch
// units and then converted point by point. `paint_construction` works one stage later, on finished
// items, and cuts lines and circles into dashes. `hidden_handles` builds on `spline_handles` to
// name the inner spline points to leave out while their spline is not active.
constexpr double PAINT_MIN_SEGMENTS = 8.0;
constexpr double PAINT_MAX_SEGMENTS = 256.0;

// ⌈x⌉ bounded in double before it becomes a count: NaN takes the lower bound, ∞ the upper.
std::size_t paint_count(double x, double lo, double hi) {
  const double c = std::ceil(x);
  // `std::clamp` would hand NaN on to the cast, which is undefined.
  if (std::isnan(c)) return static_cast<std::size_t>(lo);
  return static_cast<std::size_t>(std::clamp(c, lo, hi));
}

// Counter-clockwise canvas segments of the circle of pixel radius `r` about the canvas point `c`, from
// angle a0 over the sweep w ≥ 0, about 6 px each.
void paint_arc(std::vector<Paint>& paints, Vec2 c, double r, double a0, double w, const Colour& colour, double width) {
  // `r * w` is the arc length in pixels: r = 100 over a quarter turn is 157 px, so 27 segments.
  const std::size_t n = paint_count(r * w / 6.0, PAINT_MIN_SEGMENTS, PAINT_MAX_SEGMENTS);
  // Canvas y grows downwards, so the sine is subtracted to keep the sweep counter-clockwise on
  // screen.
  const auto at = [&](double t) { return Vec2{c.x + r * std::cos(t), c.y - r * std::sin(t)}; };
  const double dn = static_cast<double>(n);
  for (std::size_t k = 0; k < n; ++k) {
    const double dk = static_cast<double>(k);
    paints.push_back(Paint::Line{colour, at(a0 + w * dk / dn), at(a0 + w * (dk + 1.0) / dn), width});
  }
}

// The angle reduced into [0, 2π).
double paint_turn(double a) {
  // Adding a full turn to a tiny negative angle can round to exactly 2π; the check below folds
  // that to 0 so the range stays half open.
  const double r = wrap_turn(a);
  return r >= TWO_PI ? 0.0 : r;
}

void paint_polyline(std::vector<Paint>& paints, const Editor& e, const std::vector<Vec2>& line, const Colour& colour,
                    double width) {
  // Starting at 1 means an empty or one-point line paints nothing.
  for (std::size_t k = 1; k < line.size(); ++k)
    paints.push_back(Paint::Line{colour, e.to_screen(line[k - 1]), e.to_screen(line[k]), width});
}

}  // namespace

void paint_construction(std::vector<Paint>& paints, Paint item) {
  if (const auto* l = item.as<Paint::Line>()) {
    const Vec2 d = l->to - l->from;
    const double length = d.length();
    // The negated test drops NaN lengths along with lines too short to have a direction.
    if (!(length > 1e-9)) return;
    // One dash per 10 px or less, 60% of it drawn: 95 px gives 10 periods of 9.5 px with 5.7 px
    // dashes. Beyond 2560 px the count stays at 256 and the dashes lengthen.
    const std::size_t n = paint_count(length / 10.0, 1.0, PAINT_MAX_SEGMENTS);
    const double dn = static_cast<double>(n);
    for (std::size_t k = 0; k < n; ++k) {
      const double dk = static_cast<double>(k);
      paints.push_back(Paint::Line{l->colour, l->from + d * (dk / dn), l->from + d * ((dk + 0.6) / dn), l->width});
    }
    return;
  }
  if (const auto* c = item.as<Paint::Circle>()) {
    const double r = c->radius;
    // A radius of 50 px has a circumference of 314 px and gets 32 dashes. Each is an arc of at
    // least 8 segments, so the circle becomes 256 line items.
    const std::size_t n = paint_count(TWO_PI * r / 10.0, PAINT_MIN_SEGMENTS, PAINT_MAX_SEGMENTS);
    const double dn = static_cast<double>(n);
    const double sweep = 0.6 * TWO_PI / dn;
    for (std::size_t k = 0; k < n; ++k)
      paint_arc(paints, c->centre, r, TWO_PI * static_cast<double>(k) / dn, sweep, c->colour, c->width);
    return;
  }
  // Items of other kinds pass through undashed.
  paints.push_back(std::move(item));
}

void text(std::vector<Paint>& paints, std::string label, double x, double y) {
  paints.push_back(Paint::Text{std::move(label), {x, y}, 11.0, {0.88, 0.91, 0.95, 1.0}});
}

void Editor::paint_entity(std::vector<Paint>& paints, const Entity& entity, const Colour& colour, double width) const {
  // A missing point is drawn at the sketch origin instead of stopping the paint.
  const auto at = [&](std::uint64_t id) { return to_screen(sketch.point(id).value_or(Vec2{})); };
  if (const auto* l = entity.as<Entity::Line>()) {
    paints.push_back(Paint::Line{colour, at(l->start), at(l->end), width});
  } else if (const auto* c = entity.as<Entity::Circle>()) {
    paints.push_back(Paint::Circle{at(c->center), c->radius * scale, colour, width, false});
  } else if (const auto* a = entity.as<Entity::Arc>()) {
    const Vec2 centre = sketch.point(a->center).value_or(Vec2{});
    const Vec2 start = sketch.point(a->start).value_or(Vec2{});
    const Vec2 end = sketch.point(a->end).value_or(Vec2{});
    const double a0 = std::atan2(start.y - centre.y, start.x - centre.x);
    // Angles are taken in sketch coordinates. From 170° to -170° the difference is -340°, which
    // wraps to a 20° sweep across the ±180° seam.
    const double w = paint_turn(std::atan2(end.y - centre.y, end.x - centre.x) - a0);
    // The radius comes from the start point; the end point gives only its angle.
    paint_arc(paints, to_screen(centre), scale * centre.distance(start), a0, w, colour, width);
  } else {
    for (const auto& line : curve_polylines(entity)) paint_polyline(paints, *this, line, colour, width);
  }
}

void Editor::paint_curve(std::vector<Paint>& paints, const profile::Curve2& curve, const Colour& colour,
                         double width) const {
  if (const auto* l = curve.as<profile::Curve2::Line>()) {
    paints.push_back(Paint::Line{colour, to_screen(l->start), to_screen(l->end), width});
  } else if (const auto* a = curve.as<profile::Curve2::Arc>()) {
    // Must come before `paint_turn`, which would reduce a full sweep to 0 and lose the circle.
    if (std::abs(a->sweep) >= TWO_PI) {
      paints.push_back(Paint::Circle{to_screen(a->centre), a->radius * scale, colour, width, false});
      return;
    }
    // `paint_arc` needs a sweep of at least 0, so a clockwise arc is drawn from its other end:
    // start 1.0 with sweep -0.5 becomes start 0.5 with sweep 0.5.
    const double a0 = a->start_angle + std::min(a->sweep, 0.0);
    paint_arc(paints, to_screen(a->centre), scale * a->radius, a0, paint_turn(std::abs(a->sweep)), colour, width);
  } else if (const auto* s = curve.as<profile::Curve2::Spline>()) {
    paint_polyline(paints, *this, s->spline.flatten(0.25 / scale), colour, width);
  }
}

std::vector<std::vector<Vec2>> Editor::curve_polylines(const Entity& entity) const {
  // A quarter of a pixel in sketch units, so curves are cut finer as the view zooms in: at scale 4
  // it is 0.0625.
  const double tolerance = 0.25 / scale;
  std::vector<std::vector<Vec2>> out;
  if (entity.as<Entity::Ellipse>() != nullptr) {
    if (const auto s = sketch.ellipse_spline(entity)) out.push_back(s->flatten(tolerance));
  } else if (entity.as<Entity::Text>() != nullptr) {
    if (const auto contours = sketch.text_contours_of(entity))
      for (const auto& contour : *contours)
        if (const auto s = text::contour_spline(contour)) out.push_back(s->flatten(tolerance));
  } else if (const auto s = sketch.spline_curve(entity)) {
    out.push_back(s->flatten(tolerance));
  }
  return out;
}

idmap::IdMap<std::uint64_t> Editor::spline_handles() const {
  idmap::IdMap<std::uint64_t> out;
  for (const auto& [id, e] : sketch.entities) {
    const auto* s = e.as<Entity::Spline>();
    // Two points are both ends, which leaves no handle between them.
    if (s == nullptr || s->points.size() <= 2) continue;
    const std::uint64_t first = s->points.front();
    for (std::size_t k = 1; k + 1 < s->points.size(); ++k) {
      const std::uint64_t p = s->points[k];
      // A point shared by two splines is the later one's handle.
      if (p != first) out.insert(p, id);
    }
  }
  return out;
}

std::set<std::uint64_t> Editor::hidden_handles() const {
  // With the editor's own panels on, no handle is hidden.
  if (panels) return {};
  const idmap::IdMap<std::uint64_t> handles = spline_handles();
  std::set<std::uint64_t> active;
  for (const Selection& item : selection) {
    if (item.is_entity()) {
      active.insert(item.id);
    } else if (const std::uint64_t* spline = handles.get(item.id)) {
      active.insert(*spline);
    } else {
      // A selected point that is no handle, such as a spline's end, activates the first spline
      // found to contain it.
      for (const auto& [id, e] : sketch.entities) {
        const auto* s = e.as<Entity::Spline>();
        if (s != nullptr && std::ranges::find(s->points, item.id) != s->points.end()) {
          active.insert(id);
          break;
        }
      }
    }
  }
  std::set<std::uint64_t> hidden;
  // `ids` and `values` run in parallel: point, then its spline. The end hint affects only speed,
  // not the resulting set.
  for (std::size_t k = 0; k < handles.ids.size(); ++k)
    if (!active.contains(handles.values[k])) hidden.insert(hidden.end(), handles.ids[k]);
  return hidden;
}

}  // namespace ombric_sketch::editor
