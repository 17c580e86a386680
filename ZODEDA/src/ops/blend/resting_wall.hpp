// A concave fillet along a short wall whose ball rests on the wall's end edge, where the chain runs on over convex
// edges at both of the fillet's ends: the pivots there as found on the solid as given (at the foot the ball resting
// round the corner, EndRest; at the top resting on the end edge all over the turn, TopRest, or over its last part,
// TopPartRest, or, its end edge standing so near the second face that the ball goes onto the face beyond over the
// turn, gap_top's), and the planes where their pieces take over from the straight tools.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "cadkernel/math.hpp"
#include "cadkernel/ops/blend/end_rest.hpp"
#include "cadkernel/ops/blend/gap_foot.hpp"
#include "cadkernel/ops/blend/over_edge.hpp"
#include "cadkernel/ops/blend/rest_pivot.hpp"
#include "cadkernel/query.hpp"
#include "common.hpp"

namespace cadkernel::ops::blend {

// How far, in radii, the top's piece reaches back along the top and down the side from the corner.
inline constexpr double TOP_REACH = 1.5;

// The ball pivoting at its vertex where a face of the pivot edge ends at a corner along that edge, in a straight
// edge square to it: the nearest corner of the faces at the vertex where EndRest describes the ball.
std::optional<EndRest> foot_at(const query::SolidIndex& given, const OverEdge& ball);
// The ball whose face of the pivot edge ends at a corner along that edge standing so near the wall that the ball
// meets the face beyond before that face: the nearest such corner of the faces at the vertex where GapFoot describes
// the ball and the face beyond has the edge its pivot runs over.
std::optional<GapFoot> gap_foot_at(const query::SolidIndex& given, const OverEdge& ball);
// The ball whose wall's face ends, short of its contact all over the turn, in a straight edge square to the first
// face's plane: the nearest such edge of the wall's faces at the vertex where TopRest describes the ball.
std::optional<TopRest> top_at(const query::SolidIndex& given, const OverEdge& ball);
// The same where the wall's contact comes onto that edge part way through the turn (TopPartRest).
std::optional<TopPartRest> part_top_at(const query::SolidIndex& given, const OverEdge& ball);
// The same where the wall's end edge stands so near the second face's plane that the ball goes onto the face beyond
// part way over the turn (gap_top), that face standing on the end edge with the box behind it.
std::optional<TopRest> gap_top_at(const query::SolidIndex& given, const OverEdge& ball);
// Where the wall's faces at the ball's vertex end within a few radii of it: each straight edge of theirs but the
// listed ones (sorted) as a point and the outward normal in the face.
std::vector<std::pair<math::Vec3, math::Vec3>> wall_ends_near(const query::SolidIndex& given, const OverEdge& ball,
                                                              std::span<const std::size_t> listed);

// The stop of a straight tool where the foot's piece takes over: for the fillet resting on the end edge (along the
// ended face) the corner's level, or `raise` above it where the piece reaches up past a crease, else the far
// fillet's end section.
FlushCut foot_stop(const EndRest& foot, bool resting, double raise = 0.0);
// The stop of a straight tool where the gap foot's piece takes over: for the round (along the ended face's end) its
// end section at the corner's level, else the far fillet's end section.
FlushCut gap_stop(const GapFoot& gap, bool resting);
// The stop of a straight tool where the top's piece takes over: for the fillet along the first face TOP_REACH radii
// back along it from the end edge, else (down the side) as far below the first face's plane.
FlushCut top_stop(const TopRest& top, bool along_first);
// The planes holding the top's piece, a point and the outward normal, where the straight tools take over.
std::vector<std::pair<math::Vec3, math::Vec3>> top_planes(const TopRest& top);
// The stop of a straight tool where a short wall's pivot over the plate's top side edge (RestPivot) takes over: for
// the fillet over the top the path's first section, else (down the side, resting on the wall's end) its last.
FlushCut rest_pivot_stop(const RestPivot& pivot, bool over_top);

// A pivot at the foot or the top of a resting wall, with its piece: the foot's where end_rest_piece builds it within
// the wall's ends (or, its pipe creased with the resting fillet's round, raised_end_rest_piece, reaching `raise`
// above the corner's level), a gap foot's where gap_foot_piece builds it within the wall's ends, the top's where
// top_piece builds it and it agrees with the rolling ball's fill between the planes where the straight tools take over
// (or, with_top false, the top alone and no piece; with at_sample, top_piece's second piece), or, resting over part of
// its turn, where part_top_piece builds it between those planes (with at_sample none), or, where the ball down the
// side touches the box past the wall's end and over the top rests on that end (RestPivot), where pivot_faces closes
// its piece and it agrees with the rolling ball's fill between its stops (with at_sample none). None of either where
// the ball is neither or its piece is not built.
struct RestingPivot {
  std::optional<EndRest> foot;
  std::optional<GapFoot> gap;
  std::optional<TopRest> top;
  // Where the top rests over part of its turn: the ball so, `top` then the fully resting top's frame about the same
  // corner (whole_top_frame), which its straight tools stop by.
  std::optional<TopPartRest> part;
  // Or the top of a wall whose ball down the side touches the box past the wall's end (a gap foot's wall).
  std::optional<RestPivot> pivot;
  std::optional<topo::Solid> piece;
  double raise = 0.0;
};
RestingPivot resting_pivot(const query::SolidIndex& given, const OverEdge& ball, std::span<const std::size_t> listed,
                           double fit, std::uint64_t tag, bool with_top, bool at_sample = false);
// The resting walls one blend of a solid has made, each by its plain ball (no round, no rest) and the two flags:
// resting_pivot gives the same for the same ball, and a blend keeps the solid, the listed edges, the fit and the tag,
// so each wall's piece is built and checked once however many runs of the cuts meet it.
class MadeWalls {
 public:
  const RestingPivot& at(const query::SolidIndex& given, const OverEdge& ball, std::span<const std::size_t> listed,
                         double fit, std::uint64_t tag, bool with_top, bool at_sample = false);

 private:
  // The ball's vertex, plane, faces' normals and radius bit for bit, then the flags.
  using Key = std::array<std::uint64_t, 14>;
  std::map<Key, RestingPivot> made_;
};
// Whether the pieces of every ball among these that is a resting wall's foot (or gap foot) or top are built, the tops'
// checked as resting_pivot checks them, and one of them is a top: only then can the walls be joined. The pieces are
// those of resting_pivot with the top and not at the sample, kept in `made`.
bool resting_pieces_built(const query::SolidIndex& given, std::span<const OverEdge> balls,
                          std::span<const std::size_t> listed, double fit, std::uint64_t tag, MadeWalls& made);

}  // namespace cadkernel::ops::blend
