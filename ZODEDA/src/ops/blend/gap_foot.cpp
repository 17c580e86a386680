// The pivoting ball whose straight fillet meets the face beyond the end of the edge's face before it can touch that
// face: the round between the wall and the face beyond, then the pivot over the face beyond's edge.
#include "cadkernel/ops/blend/gap_foot.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "base/try.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/topo/validate.hpp"

namespace cadkernel::ops::blend {

using math::Vec3;

namespace {

// Greatest |cos| for two directions to be taken as square, least for them to be taken as the same.
constexpr double GAP_SQUARE = 1e-9;
// Samples of the turn the pivot's edge contact is checked at.
constexpr int GAP_SAMPLES = 64;

// How far the box lies past the plane through at with outward normal `outward`, at most.
double past_plane(const math::BBox& box, Vec3 at, Vec3 outward) {
  const Vec3 far{outward.x > 0.0 ? box.max.x : box.min.x, outward.y > 0.0 ? box.max.y : box.min.y,
                 outward.z > 0.0 ? box.max.z : box.min.z};
  return (far - at).dot(outward);
}

}  // namespace

std::optional<BeyondEdge> beyond_edge_ball(const OverEdge& ball, bool second, Vec3 corner) {
  const Vec3 face = second ? ball.to : ball.from, other = second ? ball.from : ball.to;
  const double h = ball.plane.dot(corner - ball.vertex);
  // The edge runs from the wall along the ended face's normal reversed, into the face beyond.
  const Vec3 run = -face;
  const double rise = ball.plane.dot(run);
  if (!(h > 0.0) || !(rise > GAP_SQUARE)) return std::nullopt;
  const double to_corner = h / rise;
  const Vec3 foot = corner - run * to_corner;
  auto on = second ? OverEdge::new_(foot, ball.plane, other, ball.along, ball.r)
                   : OverEdge::new_(foot, ball.plane, ball.along, other, ball.r);
  if (!on || !(on->along.dot(run) > 1.0 - GAP_SQUARE)) return std::nullopt;
  return BeyondEdge{std::move(*on), to_corner};
}

std::optional<EndEdge> end_edge(const OverEdge& ball, bool second, Vec3 corner, Vec3 dir) {
  if (!(dir.length() > 0.0)) return std::nullopt;
  const Vec3 d = dir.unit();
  const Vec3 face = second ? ball.to : ball.from, other = second ? ball.from : ball.to;
  if (std::abs(d.dot(ball.plane)) > GAP_SQUARE || std::abs(d.dot(face)) > GAP_SQUARE ||
      d.dot(other) > -1.0 + GAP_SQUARE)
    return std::nullopt;
  const double reach = (corner - ball.vertex).dot(ball.along);
  if (!(reach > tol::LINEAR) || (corner - ball.vertex - ball.along * reach).length() > tol::LINEAR) return std::nullopt;
  return EndEdge{.second = second, .corner = corner, .dir = d, .reach = reach};
}

std::optional<GapFoot> GapFoot::new_(const OverEdge& ball, bool second, Vec3 corner, Vec3 dir) {
  if (ball.round || ball.rest) return std::nullopt;
  auto end = end_edge(ball, second, corner, dir);
  if (!end) return std::nullopt;
  const double r = ball.r;
  // The round touches the face beyond r (1 - n · a) over the wall, past the end edge where the corner stands lower.
  const double h = ball.plane.dot(corner - ball.vertex);
  if (!(h < r * (1.0 - ball.plane.dot(ball.along)) - tol::LINEAR)) return std::nullopt;
  auto beyond = beyond_edge_ball(ball, second, corner);
  if (!beyond || beyond->ball.round || beyond->ball.folds()) return std::nullopt;
  // Over the face beyond's edge the contact stays past the corner, on the edge itself.
  const OverEdge& on = beyond->ball;
  const double span = on.turn();
  for (int i = 0; i <= GAP_SAMPLES; ++i)
    if (!((on.edge_contact(span * i / GAP_SAMPLES) - on.vertex).dot(on.along) > beyond->to_corner + tol::LINEAR))
      return std::nullopt;
  return GapFoot{.ball = ball, .pivot = std::move(beyond->ball), .end = *end};
}

Result<topo::Solid> gap_foot_piece(const GapFoot& foot, std::span<const std::pair<Vec3, Vec3>> wall_ends, double tol,
                                   std::uint64_t tag) {
  BASE_ASSIGN_OR_RETURN(auto piece, over_edge_piece(foot.pivot, tol, tag));
  // Every edge, within its curve's bound, lies behind the wall's ends.
  for (const topo::Edge& edge : piece.edges) {
    const math::BBox box = edge.curve.bound(edge.t0, edge.t1);
    for (const auto& [at, outward] : wall_ends)
      if (past_plane(box, at, outward) > tol)
        return std::unexpected(
            Error::failed("the ball's contacts reach past the wall's end, where it rests on the edge"));
  }
  if (const auto problems = topo::validate::check(piece, false); !problems.empty())
    return std::unexpected(Error::failed("the piece is not a valid body: " + problems.front()));
  return piece;
}

std::optional<TopRest> gap_top(const OverEdge& ball, Vec3 at, Vec3 dir) {
  if (ball.round || ball.rest || !(dir.length() > 0.0)) return std::nullopt;
  const double r = ball.r, span = ball.turn(), slack = GAP_SQUARE * r;
  const Vec3 n = ball.plane;
  Vec3 e = dir.unit();
  if (e.dot(ball.from) < 0.0) e = -e;
  if (std::abs(ball.from.dot(ball.to)) > GAP_SQUARE || std::abs(e.dot(n)) > GAP_SQUARE ||
      e.dot(ball.from) < 1.0 - GAP_SQUARE)
    return std::nullopt;
  // Across the end edge, away from the vertex, in the wall: the face beyond's outward normal.
  Vec3 g = at - ball.vertex;
  g = g - n * g.dot(n);
  g = g - e * g.dot(e);
  if (!(g.length() > tol::LINEAR)) return std::nullopt;
  const Vec3 out = g.unit();
  const Vec3 foot = at + e * (ball.vertex - at).dot(ball.from);
  // Resting on the end edge all over the turn, the centre passes behind the wall's plane once.
  OverEdge resting = ball;
  resting.rest = OverEdge::Rest{at, e, -INFINITY, true};
  const auto front = [&](double a) { return (resting.centre(a) - foot).dot(n); };
  if (!(front(0.0) > 0.0) || !(front(span) < 0.0)) return std::nullopt;
  int changes = 0;
  for (int i = 0; i < GAP_SAMPLES; ++i)
    changes += (front(span * i / GAP_SAMPLES) > 0.0) != (front(span * (i + 1) / GAP_SAMPLES) > 0.0);
  if (changes != 1) return std::nullopt;
  double lo = 0.0, hi = span;
  for (int i = 0; i < 200 && hi - lo > 1e-16 * span; ++i) {
    const double m = 0.5 * (lo + hi);
    (front(m) > 0.0 ? lo : hi) = m;
  }
  const double leaves = 0.5 * (lo + hi);
  // The ball over the face beyond, from its vertex on the pivot edge's line.
  const double rise = ball.along.dot(out);
  if (!(rise > GAP_SQUARE)) return std::nullopt;
  auto over = OverEdge::new_(ball.vertex + ball.along * ((at - ball.vertex).dot(out) / rise), out, ball.from, ball.to, r);
  if (!over || over->along.dot(ball.along) < 1.0 - GAP_SQUARE || over->folds()) return std::nullopt;
  over->rest = OverEdge::Rest{at, e, leaves, false};
  // Resting, a radius from the end edge in front of both planes; past, a radius off the face beyond behind the wall's
  // plane; the edge contact past the wall all over.
  for (int i = 0; i <= GAP_SAMPLES; ++i) {
    const double a = span * i / GAP_SAMPLES;
    Vec3 v = over->centre(a) - foot;
    v = v - e * v.dot(e);
    const bool held = over->resting(a) ? std::abs(v.length() - r) <= 1e-9 * r && v.dot(n) >= -slack && v.dot(out) >= -slack
                                       : std::abs(v.dot(out) - r) <= 1e-9 * r && v.dot(n) <= slack;
    if (!held || !((over->edge_contact(a) - ball.vertex).dot(ball.along) >= 0.0) ||
        !(std::abs(over->centre(a).distance(over->edge_contact(a)) - r) <= 1e-9 * r))
      return std::nullopt;
  }
  TopRest top{.ball = std::move(*over), .foot = foot, .dir = e, .e1 = n, .e2 = out, .sweep = 0.0};
  // Round the end edge from the wall's normal to the turn's start, turning towards the face beyond.
  const Vec3 c0 = top.ball.centre(0.0) - foot - e * r;
  if (std::abs((top.ball.centre(0.0) - foot).dot(e) - r) > 1e-9 * r) return std::nullopt;
  top.sweep = std::atan2(c0.dot(out), c0.dot(n));
  if (!(top.sweep > 0.0) || top.sweep > 0.5 * math::PI + GAP_SQUARE) return std::nullopt;
  return top;
}

}  // namespace cadkernel::ops::blend
