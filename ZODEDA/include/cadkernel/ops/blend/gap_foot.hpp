// A ball pivoting over a convex edge (an OverEdge over a plane wall) where one of the edge's faces ends at a corner
// of the body standing so near the wall that the ball never touches that face: the end edge leaves the pivot edge
// square to it, in that face and along the wall, as for EndRest, but within r (1 - n · a) of the wall (n the wall's
// normal, a the pivot edge's direction), so that the ball rolling along the wall towards the edge meets the face
// beyond the end (through the corner, square to the pivot edge) past the end edge first. The straight fillet there is
// a round between the wall and the face beyond, which share no edge of the body: its centres on the line where their
// offsets a radius out meet. At the corner's level the ball pivots over the corner's other edge of the face beyond
// (with the pivot edge's other face), about where that edge's line meets the wall, its contact on that edge past the
// corner all over the turn, and rolls on along the other face as the far straight fillet.
// Nothing clear of the bodies reaches into the wedge between the wall, the ended face and the face beyond's plane:
// a centre a radius off the wall near it lies a radius past that plane. What the ball leaves filled is that wedge with
// what it leaves filled about the face beyond's edge, the ended face taken away.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "cadkernel/error.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/ops/blend/end_rest.hpp"
#include "cadkernel/ops/blend/over_edge.hpp"
#include "cadkernel/topo.hpp"

namespace cadkernel::ops::blend {

// The ball pivoting over the corner's other edge of the face beyond an ended face of the ball's pivot edge (that face
// `to`'s when second, else `from`'s): from the face beyond (square to the pivot edge, through the corner, unbounded
// as the pivot edge is) to the edge's other face, or the other way when second, about where that edge's line meets
// the wall, and how far along it from there the corner lies. None where that edge does not rise from the wall to the
// corner.
struct BeyondEdge {
  OverEdge ball;
  double to_corner = 0.0;
};
std::optional<BeyondEdge> beyond_edge_ball(const OverEdge& ball, bool second, math::Vec3 corner);

// Where a face of the ball's pivot edge ends at a corner along that edge in a straight edge, as EndRest takes it: the
// ended face is `to`'s when second (else `from`'s), the end edge runs in it square to the wall opposite the other
// face's normal, from the corner a distance `reach` along the pivot edge from the vertex; `dir` its unit direction.
struct EndEdge {
  bool second = false;
  math::Vec3 corner;
  math::Vec3 dir;
  double reach = 0.0;
};
// None where the edge from corner along dir is not so.
std::optional<EndEdge> end_edge(const OverEdge& ball, bool second, math::Vec3 corner, math::Vec3 dir);

struct GapFoot {
  // The plain ball over the pivot edge, and the one pivoting over the face beyond's edge.
  OverEdge ball;
  OverEdge pivot;
  EndEdge end;

  // None where the plain ball is round or already rests, the end edge is not as above, the corner stands as
  // high over the wall as the ball rolling along it reaches on the face beyond or higher (there the ball rests on the
  // end edge: EndRest), or over the face beyond's edge the pivot folds or its contact comes short of the corner.
  static std::optional<GapFoot> new_(const OverEdge& ball, bool second, math::Vec3 corner, math::Vec3 dir);

  // The turn of `pivot` where the round meets it, at the corner's level, and where the far fillet starts.
  double round_end() const { return end.second ? pivot.turn() : 0.0; }
  double far_end() const { return end.second ? 0.0 : pivot.turn(); }
  // The round's centre at distance s along the end edge from the corner's level.
  math::Vec3 round_centre(double s) const { return pivot.centre(round_end()) + end.dir * s; }
  // Its contacts there on the wall and on the face beyond.
  math::Vec3 round_wall_contact(double s) const { return round_centre(s) - ball.plane * ball.r; }
  math::Vec3 round_beyond_contact(double s) const { return round_centre(s) - ball.along * ball.r; }
};

// What the ball leaves filled under the round's end section at the corner's level, pivoting over the face beyond's
// edge, up to the far fillet's end section: over_edge_piece of the pivot (the end section lies on the other face's
// plane), its faces tagged tag. None where that piece is not built, one of its edges reaches further than tol past
// one of the wall's ends in `wall_ends` (a point and the outward normal: there the ball rests on the wall's edge),
// or it is not a valid body.
Result<topo::Solid> gap_foot_piece(const GapFoot& foot, std::span<const std::pair<math::Vec3, math::Vec3>> wall_ends,
                                   double tol, std::uint64_t tag = 0);

// The top of such a wall, where the ball pivots over the top's edge (an OverEdge over the wall, the edge's faces
// square to each other) and the wall ends in a straight edge square to the first face's plane standing so near the
// second face's plane that the ball never touches the wall there: from the turn's start it rests on the end edge (as
// TopRest's does), and part way over the turn, where its centre comes round the end edge to the face beyond's side
// (square to the wall, through the end edge), it goes onto that face and holds it to the turn's end and down the
// second face, its centres there on the line where the offsets a radius out of the second face and the face beyond
// meet. At the switch the ball touches the pivot edge and the end edge where the face beyond starts: the centres'
// path goes on tangentially from the cylinder a radius about the end edge onto the plane a radius off that face.
// Before the turn the ball comes round the end edge as TopRest's does.
// As a TopRest: its ball is the one over the face beyond (its vertex where the pivot edge's line meets that face's
// plane), resting on the end edge from the turn's start up to ball.rest->turn (ball.rest->second false); e1 is the
// wall's normal and e2 the face beyond's; the quarters near the corner are the plate's and the box's behind the wall
// and the face beyond. None where the wall is round or already rests, the faces or the end edge are not as above, the
// ball resting on the end edge over the whole turn does not pass once from in front of the wall's plane to behind it,
// the pivot edge does not run into the air above the face beyond as above the wall, or the ball leaves the quarter
// clear of the box (resting, a radius from the end edge in front of both planes; past, a radius off the face beyond
// behind the wall's plane) or the pivot edge short of the wall.
std::optional<TopRest> gap_top(const OverEdge& ball, math::Vec3 at, math::Vec3 dir);

}  // namespace cadkernel::ops::blend
