// What lies under a pointer position: points first, nearest first, then the origin, then curves, then
// the origin's caption.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/ellipse.hpp"
#include "turn.hpp"

namespace ombric_sketch::editor {

namespace {

using model::Entity;
using model::Vec2;

// Measured in screen pixels, so a point is as easy to grab at any zoom.
constexpr double HIT_POINT_PX = 9.0;
constexpr double HIT_CURVE_PX = 7.0;

// Projects p onto the segment and clamps the foot to its ends. With a (0,0), b (10,0) and p
// (13,4), t is 1.3 clamped to 1, so the distance runs to b and is 5.
double hit_segment(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 d = b - a;
  // The floor under the divisor covers a segment of no length: d is zero, t becomes 0 and the
  // result is the distance to a.
  const double t = std::clamp((p - a).dot(d) / std::max(d.dot(d), 1e-15), 0.0, 1.0);
  return p.distance(a + d * t);
}

double hit_polylines(Vec2 p, const std::vector<std::vector<Vec2>>& lines) {
  // Stays infinite when no line has two positions, and infinity fails the caller's reach test.
  double best = std::numeric_limits<double>::infinity();
  for (const auto& line : lines)
    for (std::size_t k = 1; k < line.size(); ++k) best = std::min(best, hit_segment(p, line[k - 1], line[k]));
  return best;
}

// Whether the box around the positions lies farther than the reach from p; the curve drawn within their
// hull then does too.
bool hit_box_beyond(Vec2 p, const std::vector<Vec2>& positions, double reach) {
  // No positions means no box to judge by, so the caller goes on to flatten the curve.
  if (positions.empty()) return false;
  Vec2 lo = positions.front(), hi = positions.front();
  for (const Vec2& q : positions) {
    lo = {std::min(lo.x, q.x), std::min(lo.y, q.y)};
    hi = {std::max(hi.x, q.x), std::max(hi.y, q.y)};
  }
  // Zero while p.x lies between lo.x and hi.x. For a box from 0 to 10 and p.x of 13 it is max(-13,
  // 0, 3) = 3.
  const double dx = std::max({lo.x - p.x, 0.0, p.x - hi.x});
  const double dy = std::max({lo.y - p.y, 0.0, p.y - hi.y});
  return std::hypot(dx, dy) >= reach;
}

}  // namespace

std::vector<Selection> Editor::candidates(Vec2 at, bool with_origin_caption) const {
  const std::set<std::uint64_t> hidden = hidden_handles();
  const auto position = [&](std::uint64_t id) { return sketch.point(id).value_or(Vec2{}); };

  std::vector<std::pair<double, Selection>> points;
  for (std::size_t k = 0; k < sketch.points.ids.size(); ++k) {
    const std::uint64_t id = sketch.points.ids[k];
    // Hidden handles are left out of the point hits; the curve loop does not consult this set.
    if (hidden.contains(id)) continue;
    const double d = to_screen(sketch.points.values[k]).distance(at);
    if (d < HIT_POINT_PX) points.emplace_back(d, Selection::point(id));
  }
  // Stable, so points at equal distance keep the sketch's order.
  std::ranges::stable_sort(points, {}, &std::pair<double, Selection>::first);
  std::vector<Selection> out;
  out.reserve(points.size());
  for (const auto& [d, item] : points) out.push_back(item);
  const auto has_origin = [&] { return std::ranges::find(out, Selection::point(0)) != out.end(); };
  // The origin is point 0. It is appended after the sort, so it follows every other point hit even
  // when it is nearer, and has_origin keeps it from being listed twice.
  if (to_screen({0, 0}).distance(at) < HIT_POINT_PX && !has_origin()) out.push_back(Selection::point(0));

  const Vec2 m = to_model(at);
  // Curves are measured in model units, so the pixel reach is scaled: at scale 2 it is 3.5 units.
  const double reach = HIT_CURVE_PX / scale;
  std::vector<std::pair<double, Selection>> curves;
  std::vector<Vec2> hull;
  for (const auto& [id, e] : sketch.entities) {
    double d = std::numeric_limits<double>::infinity();
    if (const auto* l = e.as<Entity::Line>()) {
      d = hit_segment(m, position(l->start), position(l->end));
    } else if (const auto* c = e.as<Entity::Circle>()) {
      // Distance to the rim: at 3 from the center of a circle of radius 5 it is 2, so the inside
      // is no hit by itself.
      d = std::abs(m.distance(position(c->center)) - c->radius);
    } else if (const auto* a = e.as<Entity::Arc>()) {
      const Vec2 ctr = position(a->center), s = position(a->start), t = position(a->end);
      const double a0 = std::atan2(s.y - ctr.y, s.x - ctr.x);
      const double sweep = wrap_turn(std::atan2(t.y - ctr.y, t.x - ctr.x) - a0);
      const double turn = wrap_turn(std::atan2(m.y - ctr.y, m.x - ctr.x) - a0);
      // Both angles count from the arc's start. Within the sweep the distance is to the rim,
      // outside it to the nearer end.
      d = turn <= sweep ? std::abs(m.distance(ctr) - s.distance(ctr)) : std::min(m.distance(s), m.distance(t));
    } else {
      // A spline lies in the hull of its control points, an ellipse in the square around its major circle:
      // a box beyond reach needs no flattening.
      hull.clear();
      if (const auto* sp = e.as<Entity::Spline>()) {
        for (const std::uint64_t p : sp->points) hull.push_back(position(p));
      } else if (const auto el = sketch.ellipse_of(e)) {
        // The longer half-axis covers the ellipse at any rotation.
        const double r = std::max(el->axis.length(), std::abs(el->minor)) + 1e-6;  // the spline's fit tolerance
        hull = {el->center - Vec2{r, r}, el->center + Vec2{r, r}};
      }
      // A curve beyond reach keeps its infinite distance and drops out below.
      if (!hit_box_beyond(m, hull, reach)) d = hit_polylines(m, curve_polylines(e));
    }
    if (d < reach) curves.emplace_back(d, Selection::entity(id));
  }
  std::ranges::stable_sort(curves, {}, &std::pair<double, Selection>::first);
  for (const auto& [d, item] : curves) out.push_back(item);

  // The caption's box lies right of and above the origin, in pixels, and comes last so that
  // anything else under the pointer wins.
  if (with_origin_caption && panels && !has_origin()) {
    const Vec2 o = to_screen({0, 0});
    if (at.x >= o.x + 12 && at.x < o.x + 82 && at.y >= o.y - 22 && at.y < o.y - 6) out.push_back(Selection::point(0));
  }
  return out;
}

}  // namespace ombric_sketch::editor
