// One-sided offsets: chains of lines and arcs moved sideways and re-joined at the crossings of their
// carriers, circles made concentric, splines and ellipses approximated by a spline. s is the signed
// distance, positive to the left of the chain's direction (outward for a circle).
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include <fmt/format.h>

#include "ombric_sketch/corner.hpp"
#include "ombric_sketch/ellipse.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/offset.hpp"
#include "ombric_sketch/profile.hpp"
#include "ombric_sketch/spline.hpp"
#include "ombric_sketch/tolerance.hpp"
#include "turn.hpp"

namespace ombric_sketch::offset {

// The line is given by a point and a unit direction, so crossings beyond a and b count as well.
// The two points must differ, or the direction divides by zero.
std::vector<model::Vec2> line_circle(model::Vec2 a, model::Vec2 b, model::Vec2 center, double radius) {
  return corner::intersect({corner::Shape::Line{a, (b - a) / (b - a).length()}},
                           {corner::Shape::Circle{center, radius}});
}

}  // namespace ombric_sketch::offset

namespace ombric_sketch::model {

namespace {

using offset::OffsetOutcome;

constexpr const char* whole_chain = "Offset collapses the whole chain; use a smaller distance";

// The counter-clockwise angle from start to end, so the order of the points matters: a quarter
// turn with its ends exchanged becomes three quarters. try_pieces relies on that jump to notice an
// arc that has turned inside out.
double sweep_of(Vec2 center, Vec2 start, Vec2 end) {
  return wrap_turn(std::atan2(end.y - center.y, end.x - center.x) - std::atan2(start.y - center.y, start.x - center.x));
}

// The projection is clamped to the segment, so beyond an end the distance is to that end. For a =
// (0, 0), b = (10, 0) and p = (13, 4), t falls from 1.3 to 1 and the distance is 5. A segment
// without length is treated as the point a.
double segment_distance(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 d = b - a;
  const double len2 = d.dot(d);
  const double t = len2 > 0.0 ? std::clamp((p - a).dot(d) / len2, 0.0, 1.0) : 0.0;
  return p.distance(a + d * t);
}

// The offset of one step before joining, oriented along the chain.
struct CurvePiece {
  std::uint64_t entity = 0;
  bool reversed = false;
  bool arc = false;
  std::uint64_t center_id = 0;  // arcs
  Vec2 center;
  double radius = 0.0;      // the offset radius
  double base_radius = 0.0;
  Vec2 start, end;

  double chord() const { return start.distance(end); }
};

// `met` records that the two offset ends already coincided before joining, as they do where the
// base curves continue smoothly. try_pieces uses it to decide which arcs enter the Offset
// relation.
struct Joint {
  Vec2 at;
  bool met = false;
};

// The meeting point of two neighbouring pieces, or nothing when their carriers do not meet.
std::optional<Joint> join(const CurvePiece& prev, const CurvePiece& next) {
  const Vec2 mid = (prev.end + next.start) / 2.0;
  if (prev.end.distance(next.start) <= tolerance::SAME_PLACE) return Joint{mid, true};
  std::vector<Vec2> candidates;
  if (!prev.arc && !next.arc) {
    const Vec2 d1 = prev.end - prev.start, d2 = next.end - next.start;
    const double k = d1.cross(d2);
    // Scaling by both lengths makes this a test on the sine of the angle between the lines,
    // independent of how long they are.
    if (std::abs(k) <= tolerance::SAME_PLACE * d1.length() * d2.length()) {
      // Parallel: only a continuation of the same carrier joins.
      const double off = std::abs(d1.cross(next.start - prev.start)) / d1.length();
      if (off <= tolerance::SAME_PLACE) return Joint{mid, false};
      return std::nullopt;
    }
    // For a left turn from +x to +y at (10, 0), offset by 1 to the left, prev runs (0, 1) to (10,
    // 1) and next runs (9, 0) to (9, 10). The factor is 90 / 100, which puts the corner at (9, 1).
    candidates.push_back(prev.start + d1 * ((next.start - prev.start).cross(d2) / k));
  } else if (prev.arc != next.arc) {
    const CurvePiece& line = prev.arc ? next : prev;
    const CurvePiece& arc = prev.arc ? prev : next;
    candidates = offset::line_circle(line.start, line.end, arc.center, arc.radius);
  } else {
    // Centres this near count as one here, a wider margin than the plain intersection's.
    if (prev.center.distance(next.center) <= tolerance::SAME_PLACE) return std::nullopt;
    candidates = corner::intersect({corner::Shape::Circle{prev.center, prev.radius}},
                                   {corner::Shape::Circle{next.center, next.radius}});
  }
  if (candidates.empty()) return std::nullopt;
  // A circle can be crossed twice, so the crossing nearest the gap between the two ends is taken,
  // and the first one found when they are equally near.
  const Vec2* best = &candidates.front();
  for (const Vec2& c : candidates)
    if (c.distance(mid) < best->distance(mid)) best = &c;
  return Joint{*best, false};
}

// One trial of a chain's offset in `work`: what it made, or the piece to drop and try again without.
struct Trial {
  std::vector<std::uint64_t> made;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
  std::optional<std::size_t> drop;
};

// Joins the pieces, builds points and entities, then checks that joining has not turned a piece
// round. Geometry that merely no longer fits yields a drop and another attempt, whereas an offset
// crossing itself is an error that ends the operation.
std::expected<Trial, std::string> try_pieces(Sketch& work, const std::vector<CurvePiece>& pieces, bool closed) {
  const std::size_t n = pieces.size();
  std::vector<Joint> joints;
  joints.reserve(n + 1);
  // Joint k is where piece k begins. An open chain has n + 1 joints including its two free ends; a
  // closed one has n, with joint 0 between the last piece and the first.
  if (!closed) joints.push_back({pieces.front().start, false});
  for (std::size_t k = closed ? 0 : 1; k < n; ++k) {
    const CurvePiece& prev = pieces[(k + n - 1) % n];
    const CurvePiece& next = pieces[k];
    const auto j = join(prev, next);
    if (!j) {
      // The shorter piece goes (the later one on equal chords).
      const std::size_t p = (k + n - 1) % n;
      return Trial{{}, {}, prev.chord() < next.chord() ? p : k};
    }
    joints.push_back(*j);
  }
  if (!closed) joints.push_back({pieces.back().end, false});

  std::vector<std::uint64_t> points;
  // Points are made once per joint, before any entity, so that neighbouring pieces share the same
  // point id and stay connected.
  for (const Joint& j : joints) {
    points.push_back(work.id());
    work.points.insert(points.back(), j.at);
  }
  Trial out;
  for (std::size_t k = 0; k < n; ++k) {
    const CurvePiece& p = pieces[k];
    // The remainder closes the ring. With three pieces, piece 2 ends at point 0 when closed, where
    // there are three joints, and at point 3 when open, where there are four.
    std::uint64_t a = points[k], b = points[(k + 1) % joints.size()];
    // Gives the new entity its base's direction. Arcs need this because they run
    // counter-clockwise, and the comparisons with the base below depend on it.
    if (p.reversed) std::swap(a, b);
    const std::uint64_t id = work.id();
    if (p.arc)
      work.entities.insert(id, Entity::Arc{p.center_id, a, b});
    else
      work.entities.insert(id, Entity::Line{a, b});
    out.made.push_back(id);
  }
  for (std::size_t k = 0; k < n; ++k) {
    const CurvePiece& p = pieces[k];
    const Entity& made = work.entities[out.made[k]];
    const Entity& base = work.entities[p.entity];
    if (p.arc) {
      const auto& m = *made.as<Entity::Arc>();
      const auto& b = *base.as<Entity::Arc>();
      const Vec2 c = *work.point(m.center);
      const double base_sweep = sweep_of(c, *work.point(b.start), *work.point(b.end));
      const double sweep = sweep_of(c, *work.point(m.start), *work.point(m.end));
      // When the corners move past each other, the sweep wraps to almost a full turn. A 90 degree
      // arc whose ends cross by 10 degrees reads as 350, and the difference of 260 exceeds half a
      // turn. The second test drops arcs with next to no length.
      if (std::abs(base_sweep - sweep) > std::numbers::pi ||
          work.point(m.start)->distance(c) * sweep <= tolerance::ZERO_LENGTH)
        return Trial{{}, {}, k};
    } else {
      const auto [bs, be] = *work.line(p.entity);
      const auto [ms, me] = *work.line(out.made[k]);
      // A negative product means the corners have crossed. A base of length 1 between two
      // right-angle corners, offset by 1 to the inside, would run from 1 back to 0, opposite to
      // its base, and is dropped.
      if ((be - bs).dot(me - ms) <= 0.0 || ms.distance(me) <= tolerance::ZERO_LENGTH) return Trial{{}, {}, k};
    }
  }
  for (std::size_t k = 0; k < n; ++k) {
    const CurvePiece& p = pieces[k];
    if (!p.arc) {
      out.pairs.emplace_back(p.entity, out.made[k]);
    } else if (!joints[k].met && !joints[(k + 1) % joints.size()].met) {
      // For arcs the smaller radius goes first, so the order of a pair tells whether the offset
      // lies outside or inside. From a base radius of 5, an offset of 7 gives (base, made) and one
      // of 3 gives (made, base).
      if (p.base_radius <= p.radius)
        out.pairs.emplace_back(p.entity, out.made[k]);
      else
        out.pairs.emplace_back(out.made[k], p.entity);
    }
  }
  std::vector<profile::Curve2> curves;
  for (const std::uint64_t id : out.made) curves.push_back(*work.curve(id));
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 2; j < n; ++j) {
      if (closed && i == 0 && j == n - 1) continue;
      const auto hits = profile::intersections(curves[i], curves[j], tolerance::SAME_PLACE);
      if (!hits.points.empty() || hits.overlap)
        return std::unexpected(fmt::format("The offset crosses itself (offsets of #{} and #{}); use a smaller distance",
                                           pieces[i].entity, pieces[j].entity));
    }
  return out;
}

// The side and distance of the pick against one step's base curve; the side is true on the left of the
// chain direction (outside a circle).
std::pair<bool, double> side_of(const Sketch& s, const offset::Step& step, Vec2 pick) {
  const Entity& e = s.entities[step.entity];
  if (e.as<Entity::Line>() != nullptr) {
    const auto [a, b] = *s.line(step.entity);
    const bool left = (b - a).cross(pick - a) >= 0.0;
    return {left != step.reversed, segment_distance(pick, a, b)};
  }
  const auto [c, r] = *s.round(step.entity);
  const double from = pick.distance(c);
  if (e.as<Entity::Circle>() != nullptr) return {from >= r, std::abs(from - r)};
  // Arcs run counter-clockwise with the centre on their left, so inside the radius is left. The
  // distance is to the full circle the arc lies on.
  return {(from < r) != step.reversed, std::abs(from - r)};
}

// The step nearest to the pick settles the side for the whole chain, the earlier step winning a
// tie. Arcs that collapse outright are left out first, then try_pieces is repeated with ever fewer
// pieces until a joined chain holds or too few remain.
std::expected<void, std::string> offset_chain(Sketch& work, const offset::Chain& chain, double d, bool flip, Vec2 pick,
                                              OffsetOutcome& out,
                                              std::vector<std::pair<std::uint64_t, std::uint64_t>>& pairs) {
  std::optional<std::pair<bool, double>> nearest;
  for (const offset::Step& step : chain.steps) {
    const auto here = side_of(work, step, pick);
    if (!nearest || here.second < nearest->second) nearest = here;
  }
  double s = nearest->first ? d : -d;
  if (flip) s = -s;

  const std::uint64_t first = chain.steps.front().entity;
  // Here s is measured outward, so it is simply added. Radius 5 with a distance of 2 picked inside
  // gives 3, and a distance of 6 gives -1, which is refused.
  if (const auto* circle = work.entities[first].as<Entity::Circle>()) {
    const double r = circle->radius + s;
    if (r <= tolerance::ZERO_LENGTH) return std::unexpected(fmt::format("Offset collapses entity #{}", first));
    const std::uint64_t id = work.id();
    work.entities.insert(id, Entity::Circle{circle->center, r});
    out.entities.push_back(id);
    // The smaller circle comes first, the same order that arcs use.
    pairs.push_back(s > 0.0 ? std::pair{first, id} : std::pair{id, first});
    return {};
  }

  std::vector<CurvePiece> pieces;
  for (const offset::Step& step : chain.steps) {
    const Entity& e = work.entities[step.entity];
    CurvePiece p;
    p.entity = step.entity;
    p.reversed = step.reversed;
    if (e.as<Entity::Line>() != nullptr) {
      auto [a, b] = *work.line(step.entity);
      if (step.reversed) std::swap(a, b);
      // n is the direction turned a quarter to the left, so +x gives +y and a positive s moves the
      // line left. Chain lines need a length above zero for the division.
      const Vec2 u = (b - a) / (b - a).length(), n{-u.y, u.x};
      p.start = a + n * s;
      p.end = b + n * s;
    } else {
      const auto& arc = *e.as<Entity::Arc>();
      const Vec2 c = *work.point(arc.center);
      Vec2 a = *work.point(arc.start), b = *work.point(arc.end);
      const double r = a.distance(c);
      // Left of a forward arc is towards its centre, so a positive s shrinks it; a reversed arc
      // grows. Radius 5 with s = 2 gives 3 or 7.
      const double radius = step.reversed ? r + s : r - s;
      if (radius <= tolerance::ZERO_LENGTH) {
        // The neighbours of a collapsed arc become adjacent and are joined directly, as when an
        // offset deeper than a rounded corner's radius leaves a sharp corner.
        out.dropped.push_back(step.entity);
        continue;
      }
      if (step.reversed) std::swap(a, b);
      p.arc = true;
      p.center_id = arc.center;
      p.center = c;
      p.radius = radius;
      p.base_radius = r;
      // Scaling about the centre keeps the angles of both ends; joining may move them along the
      // circle later.
      p.start = c + (a - c) * (radius / r);
      p.end = c + (b - c) * (radius / r);
    }
    pieces.push_back(p);
  }
  // A closed chain needs two pieces to enclose anything, since one piece would have to join
  // itself.
  const std::size_t need = chain.closed ? 2 : 1;
  if (pieces.size() < need) return std::unexpected(whole_chain);
  for (;;) {
    // Each attempt starts from an untouched copy, so points and entities of an attempt that failed
    // do not pile up. The loop ends because every round returns or removes one piece.
    Sketch trial = work;
    auto tried = try_pieces(trial, pieces, chain.closed);
    if (!tried) return std::unexpected(tried.error());
    if (tried->drop) {
      out.dropped.push_back(pieces[*tried->drop].entity);
      pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(*tried->drop));
      if (pieces.size() < need) return std::unexpected(whole_chain);
      continue;
    }
    work = std::move(trial);
    out.entities.insert(out.entities.end(), tried->made.begin(), tried->made.end());
    pairs.insert(pairs.end(), tried->pairs.begin(), tried->pairs.end());
    return {};
  }
}

// The pick mirrored through its closest point on the curve.
Vec2 mirrored(const Sketch& s, std::uint64_t id, Vec2 pick) {
  const Vec2 q = s.curve(id)->closest_point(pick, tolerance::SAME_PLACE);
  return q * 2.0 - pick;
}

// Adds the fitted curve as a spline, closed when the base is, construction when the base is.
std::expected<std::uint64_t, std::string> add_fitted(Sketch& work, const spline::BSplineN<Vec2>& fit, bool closed,
                                                     std::uint64_t base) {
  std::expected<std::uint64_t, std::string> id;
  if (closed) {
    // A closed fit ends where it begins, so the last control point would repeat the first and is
    // left out.
    std::vector<Vec2> positions(fit.control_points.begin(), fit.control_points.end() - 1);
    id = work.add_closed_spline(fit.degree, fit.knots, std::move(positions));
  } else {
    id = work.add_spline(fit.degree, fit.knots, fit.control_points);
  }
  if (id && work.construction.contains(base)) work.construction.insert(*id);
  return id;
}

std::expected<std::uint64_t, std::string> offset_spline(Sketch& work, std::uint64_t id, bool flip, double d,
                                                        Vec2 pick) {
  if (flip) pick = mirrored(work, id, pick);
  const auto& entity = *work.entities[id].as<Entity::Spline>();
  // A spline counts as closed when it has no points or when its first and last ids are the same;
  // two different points at one place do not close it.
  const bool closed = entity.points.empty() || entity.points.front() == entity.points.back();
  const auto curve = *work.spline_curve(work.entities[id]);
  const double u = curve.closest_parameter(pick);
  const auto [q, t, t2] = curve.derivatives(u);
  // The cross product of the tangent with the way to the pick is negative on the right. A pick on
  // the curve itself counts as left.
  const double s = t.x * (pick.y - q.y) - t.y * (pick.x - q.x) < 0.0 ? -d : d;
  const double u0 = curve.knots.front(), u1 = curve.knots.back();
  for (int i = 0; i <= 200; ++i) {
    const auto [p, d1, d2] = curve.derivatives(u0 + (u1 - u0) * i / 200.0);
    const double speed = d1.length();
    const double kappa = curve.degree < 2 || speed == 0.0 ? 0.0 : d1.cross(d2) / (speed * speed * speed);
    // Curvature times signed distance reaches 1 where the offset is as deep as the radius of the
    // bend. A left bend of radius 4 has curvature 0.25, so s = 4 is refused, while s = -4 gives -1
    // and passes. The test is made at 201 evenly spaced parameters.
    if (kappa * s >= 1.0)
      return std::unexpected("Offset collapses the spline's tightest curve; use a smaller distance");
  }
  const auto fit = spline::approximate(
      [&](double x) {
        const auto [p, d1, d2] = curve.derivatives(x);
        // The point is moved along the left normal; dividing by the speed makes the step exactly s
        // long however fast the parameter runs.
        return p + Vec2{-d1.y, d1.x} * (s / d1.length());
      },
      u0, u1, tolerance::SAME_PLACE);
  if (!fit) return std::unexpected(fit.error());
  return add_fitted(work, *fit, closed, id);
}

// Same steps as for a spline, but with the side and the depth limit taken from the ellipse's own
// formulas. An offset of an ellipse is not an ellipse, which is why a fitted spline is returned.
std::expected<std::uint64_t, std::string> offset_ellipse(Sketch& work, std::uint64_t id, bool flip, double d,
                                                         Vec2 pick) {
  if (flip) pick = mirrored(work, id, pick);
  const Entity& entity = work.entities[id];
  const auto params = work.ellipse_of(entity);
  const auto range = work.ellipse_range(entity);
  if (!params || !range) return std::unexpected("Invalid ellipse");
  const Vec2 o = params->center, m = params->axis;
  const double a = m.length(), b = params->minor;
  const Vec2 u = m / a, dp = pick - o;
  const double x = dp.dot(u), y = dp.x * u.y - dp.y * u.x;
  // Only the sign matters: positive outside, zero on the curve. With a = 4, b = 2 and a pick at 5
  // along the axis, this is (10 - 8) / 3. The sign of y is irrelevant because it is squared.
  const double v = (std::hypot(b * x, a * y) - a * b) / ((a + b) / 2.0);
  double s = d;
  if (!(v > 0.0)) {
    // The square of the smaller half axis over the larger is the tightest radius of curvature: 1
    // for half axes 4 and 2, so going inward by 1 or more is refused. Outward offsets have no such
    // limit.
    if (d >= std::min(a, b) * std::min(a, b) / std::max(a, b))
      return std::unexpected("Offset collapses the ellipse's tightest curve");
    s = -d;
  }
  const Vec2 across = Vec2{-m.y, m.x} * (b / a);
  const auto fit = spline::approximate(
      [&](double t) {
        const Vec2 p = o + m * std::cos(t) + across * std::sin(t);
        const Vec2 dt = m * -std::sin(t) + across * std::cos(t);
        // The right normal of a counter-clockwise ellipse points outward. At t = 0 with half axes
        // 4 and 2, dt is (0, 2) and the point moves from (4, 0) to (4 + s, 0).
        return p + Vec2{dt.y, -dt.x} * (s / dt.length());
      },
      range->first, range->second, tolerance::SAME_PLACE);
  if (!fit) return std::unexpected(fit.error());
  return add_fitted(work, *fit, !entity.as<Entity::Ellipse>()->ends.has_value(), id);
}

}  // namespace

std::expected<OffsetOutcome, std::string> Sketch::offset_by(std::span<const std::uint64_t> ids, bool flip,
                                                            double distance, Vec2 pick) {
  // Written as a negated comparison so that a NaN distance is refused along with zero and negative
  // ones.
  if (ids.empty() || !(distance > tolerance::ZERO_LENGTH) || !std::isfinite(distance))
    return std::unexpected("Offset needs entities and a positive distance");
  // Work happens on a copy, so a failure in a later chain also undoes the offsets of earlier ones.
  Sketch work = *this;
  OffsetOutcome out;
  const Entity* single = ids.size() == 1 ? entities.get(ids.front()) : nullptr;
  if (single != nullptr && single->as<Entity::Ellipse>() != nullptr) {
    const auto id = offset_ellipse(work, ids.front(), flip, distance, pick);
    if (!id) return std::unexpected(id.error());
    // Fitted offsets get no Offset relation, so nothing ties the new spline to its base
    // afterwards.
    out.entities.push_back(*id);
  } else if (single != nullptr && single->as<Entity::Spline>() != nullptr) {
    const auto id = offset_spline(work, ids.front(), flip, distance, pick);
    if (!id) return std::unexpected(id.error());
    out.entities.push_back(*id);
  } else {
    const auto found = chains(ids);
    if (!found) return std::unexpected(found.error());
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
    for (const offset::Chain& chain : *found)
      if (const auto done = offset_chain(work, chain, distance, flip, pick, out, pairs); !done)
        return std::unexpected(done.error());
    if (!pairs.empty()) {
      // The pairs of all chains go into one relation, so a single distance governs the whole
      // selection.
      const auto relation = work.add_constraint({Constraint::Offset{distance, std::move(pairs)}});
      if (!relation) return std::unexpected(relation.error());
      out.relations.push_back(*relation);
    }
  }
  if (const auto valid = work.validate(); !valid) return std::unexpected(valid.error());
  *this = std::move(work);
  return out;
}

}  // namespace ombric_sketch::model
