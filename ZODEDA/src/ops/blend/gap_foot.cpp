// The pivoting ball whose straight fillet meets the face beyond the end of the edge's face before it can touch that
// face: the round between the wall and the face beyond, then the pivot over the face beyond's edge.
#include "cadkernel/ops/blend/gap_foot.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "base/try.hpp"
#include "cadkernel/tolerance.hpp"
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

}  // namespace cadkernel::ops::blend
