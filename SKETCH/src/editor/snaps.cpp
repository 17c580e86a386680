// Snapping a pointer position to the sketch, the host's snap geometry, the grid and alignments; the
// relation a snapped placement implies; the points that landed on host geometry.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

#include "ombric_sketch/editor.hpp"

namespace ombric_sketch::editor {

namespace {

using model::Entity;
using model::Vec2;

// The pixel limits apply on screen, so snapping feels the same at every zoom. The comparisons are
// strict: a point exactly 9 pixels away does not snap.
constexpr double SNAP_POINT_PX = 9.0;
constexpr double SNAP_CURVE_PX = 7.0;
constexpr double SNAP_ALIGN_PX = 6.0;
// Model units, unlike the limits above. Two places this close count as the same when landings are
// recorded and relations are inferred.
constexpr double SNAP_SAME_MM = 1e-6;


// The ends and centre of a host curve a pointer may snap to: a full circle's centre only.
void snap_key_points(const profile::Curve2& curve, std::vector<Vec2>& out) {
  if (const auto* a = curve.as<profile::Curve2::Arc>()) {
    // The two ends of a full circle are one arbitrary place on it, so they are not offered. The
    // sweep can be negative, hence the absolute value.
    if (std::abs(a->sweep) >= profile::FULL_TURN) {
      out.push_back(a->centre);
      return;
    }
    out.push_back(curve.evaluate(0.0));
    out.push_back(curve.evaluate(1.0));
    out.push_back(a->centre);
    return;
  }
  out.push_back(curve.evaluate(0.0));
  out.push_back(curve.evaluate(1.0));
}

bool snap_is_centre(const model::Sketch& sketch, std::uint64_t point) {
  for (const auto& [id, e] : sketch.entities) {
    if (const auto* c = e.as<Entity::Circle>(); c != nullptr && c->center == point) return true;
    if (const auto* a = e.as<Entity::Arc>(); a != nullptr && a->center == point) return true;
    if (const auto* el = e.as<Entity::Ellipse>(); el != nullptr && el->center == point) return true;
  }
  return false;
}

// Whether the curve's box lies at least `reach` from p: its closest point then does too.
bool snap_box_beyond(const profile::Curve2& curve, Vec2 p, double reach) {
  const profile::Box b = curve.bounds();
  // Each gap is zero while p is within the box on that axis. For a box from (0, 0) to (10, 5) and
  // p at (13, 9) the gaps are 3 and 4, so the box is 5 away.
  const double dx = std::max({b.min.x - p.x, 0.0, p.x - b.max.x});
  const double dy = std::max({b.min.y - p.y, 0.0, p.y - b.max.y});
  return std::hypot(dx, dy) >= reach;
}

// Whether the entity lies at least `reach` from p, judged from its stored points alone: the box of a
// line's ends, a round's centre ± radius, a spline's control points.
bool snap_entity_beyond(const model::Sketch& sketch, const Entity& e, Vec2 p, double reach) {
  // A false result means undecided, not near: splines, ellipses and entities with a missing point
  // go on to the box test on the built curve. The test exists to avoid building that curve for
  // distant lines and rounds.
  const auto at = [&](std::uint64_t id) -> const Vec2* { return sketch.points.get(id); };
  Vec2 lo{};
  Vec2 hi{};
  const auto round = [&](const Vec2* c, double r) {
    lo = *c - Vec2{r, r};
    hi = *c + Vec2{r, r};
  };
  if (const auto* l = e.as<Entity::Line>()) {
    const Vec2 *a = at(l->start), *b = at(l->end);
    if (a == nullptr || b == nullptr) return false;
    lo = {std::min(a->x, b->x), std::min(a->y, b->y)};
    hi = {std::max(a->x, b->x), std::max(a->y, b->y)};
  } else if (const auto* c = e.as<Entity::Circle>()) {
    const Vec2* ctr = at(c->center);
    if (ctr == nullptr) return false;
    round(ctr, std::abs(c->radius));
  } else if (const auto* a = e.as<Entity::Arc>()) {
    const Vec2 *ctr = at(a->center), *st = at(a->start);
    if (ctr == nullptr || st == nullptr) return false;
    // An arc is treated as its whole circle, with the radius taken from centre to start. That box
    // can only be too large, so it never rejects an arc within reach.
    round(ctr, ctr->distance(*st));
  } else {
    return false;
  }
  const double dx = std::max({lo.x - p.x, 0.0, p.x - hi.x});
  const double dy = std::max({lo.y - p.y, 0.0, p.y - hi.y});
  // The axis gaps are tested first, so the square root is needed only when both are below the
  // reach.
  return !(dx < reach && dy < reach && std::hypot(dx, dy) < reach);
}

// A sketch curve found within reach of the pointer. It owns its curve, so the midpoint,
// intersection and grid steps of anchor can reuse it without building it again.
struct SnapNear {
  std::uint64_t entity = 0;
  profile::Curve2 curve;
  Vec2 closest;
  double px = 0.0;  // screen distance of the closest point from the pointer
};

}  // namespace

// (x, y) and at are the same pointer, on screen and in the model: the closest point is found in
// the model but judged in pixels. On a tie the earlier curve stays.
std::optional<Vec2> Editor::nearest(double x, double y, std::span<const profile::Curve2> curves, Vec2 at,
                                    double tolerance) const {
  const Vec2 from{x, y};
  std::optional<Vec2> best;
  double best_px = SNAP_CURVE_PX;
  for (const profile::Curve2& c : curves) {
    const Vec2 q = c.closest_point(at, tolerance);
    if (!q.is_finite()) continue;
    const double d = to_screen(q).distance(from);
    if (d < best_px) {
      best_px = d;
      best = q;
    }
  }
  return best;
}

// Tries the targets in a fixed order and returns the first that fits: the direction locks of a
// line being drawn, origin, sketch points, host points, midpoints and intersections, curves
// against the grid, host curves, alignments, the grid, and last the bare pointer. Moving a step
// changes which target wins where several are in reach. Holding cmd skips them all.
Anchor Editor::anchor(double x, double y) const {
  using A = Anchor;
  const Vec2 at{x, y};
  const Vec2 p = to_model(at);
  if (cmd) return {A::Free{}, p};

  if ((tool == Tool::Line || tool == Tool::Centerline) && !clicks.empty()) {
    const Vec2 last = clicks.back().at;
    // With the last click at (2, 3) and the pointer at (7, 5), lock 1 gives (7, 3) and lock 0
    // gives (2, 5).
    if (axis_lock == 1) return {A::Aligned{last, std::nullopt}, {p.x, last.y}};
    if (axis_lock == 0) return {A::Aligned{std::nullopt, last}, {last.x, p.y}};
    if (shift) {
      const double step = std::numbers::pi / 12.0;
      // Steps of 15 degrees: a pointer at 40 degrees gives 2.67, rounded to 3, so 45 degrees. The
      // length stays the pointer's distance from the last click.
      const double k = std::round(std::atan2(p.y - last.y, p.x - last.x) / step);  // halves away from zero
      const double len = p.distance(last);
      const Vec2 q = last + Vec2{std::cos(k * step), std::sin(k * step)} * len;
      const double quarters = k / 6.0;  // k·15° in multiples of 90°
      // On an axis the shared coordinate is copied from the last click, since sine and cosine
      // would leave a tiny error. An even number of quarter turns is horizontal, an odd one
      // vertical.
      if (quarters == std::round(quarters)) {
        if (std::fmod(quarters, 2.0) == 0.0) return {A::Aligned{last, std::nullopt}, {q.x, last.y}};
        return {A::Aligned{std::nullopt, last}, {last.x, q.y}};
      }
      return {A::Free{}, q};
    }
  }

  if (to_screen({0.0, 0.0}).distance(at) < SNAP_POINT_PX) return {A::Origin{}, {0.0, 0.0}};

  const std::vector<Selection> under = candidates(at, false);
  if (!under.empty() && under.front().is_point()) {
    const std::uint64_t id = under.front().id;
    // The origin has id 0 and no stored point, so its position is supplied here.
    const Vec2 q = id == 0 ? Vec2{} : sketch.point(id).value_or(Vec2{});
    if (id != 0 && snap_is_centre(sketch, id)) return {A::Center{id}, q};
    return {A::Point{id}, q};
  }

  {
    std::optional<Vec2> best;
    double best_px = SNAP_POINT_PX;
    const auto consider = [&](Vec2 q) {
      if (!q.is_finite()) return;
      const double d = to_screen(q).distance(at);
      if (d < best_px) {
        best_px = d;
        best = q;
      }
    };
    // Listed host points go first, and the strict comparison lets them win a tie against the ends
    // and centres of host curves.
    for (const Vec2& q : host_snaps.points) consider(q);
    std::vector<Vec2> keys;
    for (const profile::Curve2& c : host_snaps.curves) {
      keys.clear();
      snap_key_points(c, keys);
      for (const Vec2& q : keys) consider(q);
    }
    if (best) return {A::HostPoint{}, *best};
  }

  // A quarter of a pixel in model units, while reach is the curve limit in the same units. At a
  // scale of 4 they are 0.0625 and 1.75.
  const double t = 0.25 / scale;
  const double reach = SNAP_CURVE_PX / scale;
  std::vector<SnapNear> near;
  for (const auto& [id, e] : sketch.entities) {
    // The cheap rejections run first, stored points and then the curve's box, so the closest-point
    // search is done only for curves that may be in reach. Texts are not snapped to.
    if (e.as<Entity::Text>() != nullptr || snap_entity_beyond(sketch, e, p, reach)) continue;
    std::optional<profile::Curve2> c = sketch.curve(id);
    if (!c || snap_box_beyond(*c, p, reach)) continue;
    const Vec2 q = c->closest_point(p, t);
    if (!q.is_finite()) continue;
    const double d = to_screen(q).distance(at);
    if (d < SNAP_CURVE_PX) near.push_back({id, std::move(*c), q, d});
  }

  {
    std::optional<Anchor> best;
    double best_px = SNAP_POINT_PX;
    const auto consider = [&](Vec2 q, Anchor::Kind kind) {
      if (!q.is_finite()) return;
      const double d = to_screen(q).distance(at);
      if (d < best_px) {
        best_px = d;
        best = Anchor{std::move(kind), q};
      }
    };
    for (const SnapNear& n : near) {
      if (const auto* l = n.curve.as<profile::Curve2::Line>()) consider((l->start + l->end) * 0.5, A::Midpoint{n.entity});
    }
    for (std::size_t i = 0; i < near.size(); ++i) {
      for (std::size_t j = i + 1; j < near.size(); ++j) {
        // Only pairs of nearby curves are intersected, so a crossing needs both curves within 7
        // pixels of the pointer. Midpoints were considered earlier and win a tie.
        const profile::Intersections found = profile::intersections(near[i].curve, near[j].curve, t);
        for (const Vec2& q : found.points) consider(q, A::Intersection{near[i].entity, near[j].entity});
      }
    }
    if (best) return *best;
  }

  const double spacing = grid.snap_spacing;
  std::optional<Vec2> grid_point;
  if (grid_snap && std::isfinite(spacing) && spacing > 0.0) {
    // With a spacing of 5, a pointer at (12.4, 7.6) goes to (10, 10). A spacing that is zero,
    // negative or not finite turns the grid off.
    const Vec2 g{std::round(p.x / spacing) * spacing, std::round(p.y / spacing) * spacing};
    if (g.is_finite()) grid_point = g;
  }
  // Infinity stands for no grid point.
  const double grid_px = grid_point ? to_screen(*grid_point).distance(at) : std::numeric_limits<double>::infinity();
  const auto grid_beats = [&](Vec2 q) { return grid_point && grid_px < to_screen(q).distance(at); };

  if (!near.empty()) {
    const SnapNear* best = &near.front();
    for (const SnapNear& n : near)
      if (n.px < best->px) best = &n;
    // The curve wins unless the grid point is closer to the pointer. Even then, a grid point lying
    // on the curve keeps the curve relation and takes the grid position. Otherwise the search goes
    // on to the steps below. grid_point is set whenever grid_beats is true, so reading it is
    // valid.
    if (!grid_beats(best->closest)) return {A::OnCurve{best->entity}, best->closest};
    if (best->curve.closest_point(*grid_point, t).distance(*grid_point) <= t) {
      return {A::OnCurve{best->entity}, *grid_point};
    }
  }

  if (const std::optional<Vec2> q = nearest(x, y, host_snaps.curves, p, t); q && !grid_beats(*q)) {
    return {A::HostCurve{}, *q};
  }

  const Vec2 start = grid_point.value_or(p);
  std::optional<Vec2> horizontal;
  std::optional<Vec2> vertical;
  double best_dy = SNAP_ALIGN_PX;
  double best_dx = SNAP_ALIGN_PX;
  // The two axes are settled apart and may use different references. An axis without one takes the
  // grid's coordinate, or the pointer's when there is no grid point: a horizontal reference at
  // height 20 and a grid point at (10, 15) give (10, 20).
  for (const Vec2& r : alignment_references()) {
    const Vec2 s = to_screen(r);
    if (const double dy = std::abs(s.y - at.y); dy < best_dy) {
      best_dy = dy;
      horizontal = r;
    }
    if (const double dx = std::abs(s.x - at.x); dx < best_dx) {
      best_dx = dx;
      vertical = r;
    }
  }
  if (horizontal || vertical) {
    return {A::Aligned{horizontal, vertical},
            {vertical ? vertical->x : start.x, horizontal ? horizontal->y : start.y}};
  }
  if (grid_point) return {A::Grid{}, *grid_point};
  return {A::Free{}, p};
}

// No snap for tools that place nothing, or while the pointer is away or not finite. The drawing
// area is checked only when not hosted, and its upper edges are outside.
std::optional<Anchor> Editor::snap() const {
  if (tool == Tool::Select || tool == Tool::Pan || tool == Tool::SmartDimension || pointer_away) return std::nullopt;
  if (!pointer.is_finite()) return std::nullopt;
  if (!hosted) {
    const auto [lo, hi] = drawing_area();
    if (pointer.x < lo.x || pointer.x >= hi.x || pointer.y < lo.y || pointer.y >= hi.y) return std::nullopt;
  }
  return anchor(pointer.x, pointer.y);
}

// leave_out must be sorted in ascending order, since it is searched by halving. Targets are stored
// as indices into the present host_snaps lists.
void Editor::record_landings(std::span<const std::uint64_t> leave_out, std::span<const Anchor> anchors) {
  const auto on_curve = [&](Vec2 q) -> std::optional<std::size_t> {
    for (std::size_t k = 0; k < host_snaps.curves.size(); ++k) {
      const profile::Curve2& c = host_snaps.curves[k];
      if (c.closest_point(q, SNAP_SAME_MM).distance(q) <= SNAP_SAME_MM) return k;
      if (const auto* a = c.as<profile::Curve2::Arc>(); a != nullptr && a->centre.distance(q) <= SNAP_SAME_MM) {
        return k;
      }
    }
    return std::nullopt;
  };
  for (const Anchor& a : anchors) {
    const bool host_point = std::holds_alternative<Anchor::HostPoint>(a.kind);
    if (!host_point && !std::holds_alternative<Anchor::HostCurve>(a.kind)) continue;
    std::optional<host::LandingTarget> target;
    if (host_point) {
      for (std::size_t k = 0; k < host_snaps.points.size() && !target; ++k) {
        if (host_snaps.points[k].distance(a.at) <= SNAP_SAME_MM) target = host::LandingTarget{host::LandingTarget::Point{k}};
      }
    }
    // A host point anchor may come from the end or centre of a host curve and so be in no point
    // list. It is then recorded against that curve, which is why on_curve also tests arc centres.
    if (!target) {
      if (const std::optional<std::size_t> k = on_curve(a.at)) target = host::LandingTarget{host::LandingTarget::Curve{*k}};
    }
    if (!target) continue;
    // Every sketch point at the anchor is recorded, not just the first. ids and values run in
    // parallel, so one index serves both.
    for (std::size_t k = 0; k < sketch.points.ids.size(); ++k) {
      const std::uint64_t id = sketch.points.ids[k];
      if (sketch.points.values[k].distance(a.at) > SNAP_SAME_MM) continue;
      if (std::ranges::binary_search(leave_out, id)) continue;
      landings.push_back({*target, id});
    }
  }
}

// Hands the landings over and leaves the list empty, so each is reported once. Points deleted
// since they were recorded are dropped here.
std::vector<host::Landing> Editor::take_host_landings() {
  std::vector<host::Landing> taken = std::move(landings);
  landings.clear();
  std::erase_if(taken, [&](const host::Landing& l) { return sketch.points.get(l.point) == nullptr; });
  return taken;
}

namespace snaps {

// Id 0 is the origin, a valid answer that differs from no value.
std::optional<std::uint64_t> snapped_point(const Anchor& anchor) {
  if (const auto* p = std::get_if<Anchor::Point>(&anchor.kind)) return p->id;
  if (const auto* c = std::get_if<Anchor::Center>(&anchor.kind)) return c->id;
  if (std::holds_alternative<Anchor::Origin>(anchor.kind)) return 0;
  return std::nullopt;
}

// Adds the relation that matches the anchor's kind, but only if the point still lies where the
// anchor was; a point that is missing or elsewhere gives success with nothing added. An error
// therefore means that the sketch refused a relation.
std::expected<void, std::string> infer(model::Sketch& sketch, std::uint64_t point, const Anchor& anchor) {
  const std::optional<Vec2> at = point == 0 ? std::optional<Vec2>(Vec2{}) : sketch.point(point);
  if (!at || at->distance(anchor.at) >= SNAP_SAME_MM) return {};
  const auto add = [&](model::Constraint c) -> std::expected<void, std::string> {
    if (auto added = sketch.add_constraint(std::move(c)); !added) return std::unexpected(std::move(added.error()));
    return {};
  };
  const auto on = [&](std::uint64_t curve) -> std::expected<void, std::string> {
    const Entity* e = sketch.entities.get(curve);
    if (e == nullptr) return {};
    if (e->as<Entity::Line>() != nullptr) return add(model::Constraint::OnLine{point, curve});
    // OnCircle serves arcs and ellipses as well as circles. A missing entity or a text adds
    // nothing and is no error.
    if (e->as<Entity::Circle>() != nullptr || e->as<Entity::Arc>() != nullptr || e->as<Entity::Ellipse>() != nullptr) {
      return add(model::Constraint::OnCircle{point, curve});
    }
    if (e->as<Entity::Spline>() != nullptr) return add(model::Constraint::OnSpline{point, curve});
    return {};
  };
  return std::visit(
      [&]<class K>(const K& k) -> std::expected<void, std::string> {
        if constexpr (std::is_same_v<K, Anchor::Origin>) {
          return add(model::Constraint::Coincident{point, 0});
        } else if constexpr (std::is_same_v<K, Anchor::Point> || std::is_same_v<K, Anchor::Center>) {
          return add(model::Constraint::Coincident{point, k.id});
        } else if constexpr (std::is_same_v<K, Anchor::Midpoint>) {
          return add(model::Constraint::Midpoint{point, k.line});
        } else if constexpr (std::is_same_v<K, Anchor::OnCurve>) {
          return on(k.entity);
        } else if constexpr (std::is_same_v<K, Anchor::Intersection>) {
          // An intersection needs two relations, one for each curve. If the first is refused the
          // second is not tried; if only the second is refused, its error is returned with the
          // first already in the sketch.
          if (auto first = on(k.a); !first) return first;
          return on(k.b);
        } else {
          // Free, grid, aligned and host anchors give a position only; host anchors are tied to
          // their target through record_landings instead.
          return {};
        }
      },
      anchor.kind);
}

}  // namespace snaps

}  // namespace ombric_sketch::editor
