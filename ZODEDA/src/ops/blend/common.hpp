// Shared inside the blend module: the per-edge error and the cut below a plane.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <span>
#include <utility>
#include <vector>

#include "cadkernel/error.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/intersect.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/builder.hpp"

namespace cadkernel::ops::blend {

// How much nearer than a radius, in radii, a clear centre may lie to a point of a ball's arc and leave it bounding
// the body; halvings of a stretch's end; the shortest stretch of an arc, as a fraction of it, taken as more than a
// point.
inline constexpr double KEPT_SLACK = 1e-9;
inline constexpr int KEPT_HALVINGS = 48;
inline constexpr double KEPT_LEAST = 1e-9;

// The radical inverse of i in base b: the i-th point of a Halton sequence along that axis.
inline double radical_inverse(int i, int b) {
  double out = 0.0, f = 1.0 / b;
  for (; i > 0; i /= b, f /= b) out += f * (i % b);
  return out;
}

// The stretches [t0, t1] of [0, 1] where bounds(t) holds, in order, each longer than `least`: found from `cells` even
// samples, each end refined by `halvings` halvings, so that a stretch shorter than a cell may be missed.
template <class Bounds>
std::vector<std::pair<double, double>> held_stretches(const Bounds& bounds, int cells, int halvings, double least) {
  const auto edge = [&](double lo, double hi) {
    const bool lo_bounds = bounds(lo);
    for (int i = 0; i < halvings; ++i) {
      const double m = 0.5 * (lo + hi);
      (bounds(m) == lo_bounds ? lo : hi) = m;
    }
    return 0.5 * (lo + hi);
  };
  cells = std::max(cells, 1);
  std::vector<std::pair<double, double>> out;
  const auto add = [&](double t0, double t1) {
    if (t1 - t0 > least) out.emplace_back(t0, t1);
  };
  bool was = bounds(0.0);
  double start = 0.0;
  for (int i = 1; i <= cells; ++i) {
    const bool is = bounds(static_cast<double>(i) / cells);
    if (is == was) continue;
    const double at = edge(static_cast<double>(i - 1) / cells, static_cast<double>(i) / cells);
    if (was) add(start, at);
    start = at;
    was = is;
  }
  if (was) add(start, 1.0);
  return out;
}

// The stop of a staged build whose result records the stage it got to and why it stopped there: sets both on `out`
// and hands it back.
template <class Out>
auto stage_stop(Out& out) {
  return [&out](typename Out::Stage stage, std::string why) {
    out.stage = stage;
    out.why = std::move(why);
    return std::move(out);
  };
}

// Samples of a one-parameter search before its wells are refined.
inline constexpr int LEAST_SAMPLES = 64;

// Where over [lo, hi] f is least, and that least: sampled, then refined about each sample no greater than its
// neighbours (f may have several wells, the deepest not beside the least sample). least_from starts from f's samples
// already taken, at[i] = f(lo + (hi - lo) * i / LEAST_SAMPLES).
template <class F>
std::pair<double, double> least_from(const F& f, double lo, double hi,
                                     const std::array<double, LEAST_SAMPLES + 1>& at) {
  std::pair<double, double> best{lo, at[0]};
  for (int i = 0; i <= LEAST_SAMPLES; ++i) {
    if (at[i] < best.second) best = {lo + (hi - lo) * i / LEAST_SAMPLES, at[i]};
    if ((i > 0 && at[i] > at[i - 1]) || (i < LEAST_SAMPLES && at[i] > at[i + 1])) continue;
    const double a = lo + (hi - lo) * std::max(i - 1, 0) / LEAST_SAMPLES;
    const double b = lo + (hi - lo) * std::min(i + 1, LEAST_SAMPLES) / LEAST_SAMPLES;
    const auto refined = geom::intersect::golden_min(f, a, b);
    if (refined.second < best.second) best = refined;
  }
  return best;
}
template <class F>
std::pair<double, double> least_at(const F& f, double lo, double hi) {
  std::array<double, LEAST_SAMPLES + 1> at{};
  for (int i = 0; i <= LEAST_SAMPLES; ++i) at[i] = f(lo + (hi - lo) * i / LEAST_SAMPLES);
  return least_from(f, lo, hi, at);
}
template <class F>
double least_over(const F& f, double lo, double hi) {
  return least_at(f, lo, hi).second;
}

// A cubic (of lower degree through fewer than four points) through the points at their chord-length parameters on
// [0, 1], with those parameters. None where the points do not spread out or the curve is not made.
inline std::optional<std::pair<geom::nurbs::curve::NurbsCurve, std::vector<double>>> chord_cubic(
    std::span<const math::Vec3> at) {
  const std::size_t n = at.size();
  if (n < 2) return std::nullopt;
  std::vector<double> params(n, 0.0);
  for (std::size_t k = 1; k < n; ++k) params[k] = params[k - 1] + at[k].distance(at[k - 1]);
  if (!(params.back() > 0.0)) return std::nullopt;
  for (double& v : params) v /= params.back();
  params.back() = 1.0;
  auto curve = geom::nurbs::curve::NurbsCurve::interpolate_at(at, params, std::min<std::size_t>(3, n - 1));
  if (!curve) return std::nullopt;
  return std::pair{std::move(*curve), std::move(params)};
}

// A wall's slope along a blend is taken as at least this in the cut past it.
inline constexpr double MIN_WALL_SLOPE = 0.2;

// Kind values folded into the names of tool faces.
inline constexpr std::uint64_t FILLET_KIND = 0xF111E7;
inline constexpr std::uint64_t CHAMFER_KIND = 0xC4A3F3;
inline constexpr std::uint64_t CORNER_KIND = 0xBA11C0;
inline constexpr std::uint64_t TURN_KIND = 0x70B0C0;

// The tool of one edge and the pieces behind walls to put back after the cut, start end first.
struct EdgeTool {
  topo::Solid tool;
  std::vector<topo::Solid> kept;
};
// A corner the edge stops at: the ball centre and the corner vertex. A turn's stop also holds for an edge end up
// to a blend size past the vertex (an earlier tool of the chain may have lengthened the edge along its end).
struct CornerStop {
  math::Vec3 centre;
  math::Vec3 vertex;
  bool turn = false;
  // A turn's: the back of the straight tool, from the edge, under the plane (clear of the other wall however
  // sharp the turn).
  math::Vec3 back;
  // Another listed edge runs on from the vertex along the same tangent: a concave tool ends there, not past it.
  bool smooth = false;
  // A smooth stop where a wall of the chain is a hole's round wall (material outside the cylinder): a convex tool
  // ends there too.
  bool hollow = false;
  // A chamfer's leaning turn: the tool is cut there by the other edge's chamfer plane (through cut_at, outward
  // normal cut_normal) instead of flush with the other wall.
  bool cut = false;
  math::Vec3 cut_at{};
  math::Vec3 cut_normal{};
  // A fillet's leaning turn: the turn's piece takes the corner, so the edge is not run on over the leaning edge.
  bool leaning = false;
};
// A corner to be rounded, before its tool is made: the ball centre, the corner vertex, the outward normals of
// its three planes and the directions along its edges away from it (each against its plane's normal), its
// edges and the tag of its tool's faces.
struct CornerPlace {
  math::Vec3 centre;
  math::Vec3 vertex;
  std::array<math::Vec3, 3> normals;
  std::array<math::Vec3, 3> dirs;
  std::array<std::size_t, 3> edges{};
  std::uint64_t tag = 0;
};
// The corners of the solid whose three edges are all listed, by ascending vertex index.
std::vector<CornerPlace> corner_places(const topo::Solid& solid, std::span<const std::size_t> edges, double r);
// The tools of the corners, in order; the first failure stops.
Result<std::vector<Corner>> corner_tools(std::span<const CornerPlace> places, double r);

// Where a concave edge's chain runs on over a convex edge at one of its ends: the end vertex and the outward
// normal of the face beyond that convex edge, the tool being cut flush with that face (its plane, or the
// cylinder it lies on). Edges standing square on the edge's other face (the corners of a boss the chain turns
// round) are not among them, except at a vertex marked in runs_on (by vertex index of the indexed solid): there
// the chain runs on into another listed edge and no turn's piece is built, and such an edge is run over like any.
struct FlushCut {
  math::Vec3 at;
  math::Vec3 normal;
  std::optional<geom::surface::Surface::Cylinder> round{};
  // Where the convex edge run over is straight between planes, and the edge's other face is a plane: that face's
  // outward normal and the one of the face beside the convex edge. The ball may roll over that edge. That other
  // face may be a round wall instead: its cylinder, the normal then taken at the vertex.
  std::optional<std::array<math::Vec3, 2>> over{};
  std::optional<geom::surface::Surface::Cylinder> over_round{};
  // With over: the far end of the convex edge run over and the outward normal of the plane face that ends the
  // edge's face there (a box's end face past a short wall).
  std::optional<std::array<math::Vec3, 2>> over_ends{};
  // The plane is the tool's section where the ball starts to pivot: a tool along a circle through whose axis it
  // passes is swept up to it rather than cut, which would take off its far side too.
  bool section = false;
  // At such a section the pivoting ball rests on the end of the face it rolls along, as the fillet's resting ball
  // does: a resting fillet is swept up to it.
  bool rests = false;
};
std::vector<FlushCut> flush_cuts(const query::SolidIndex& index, const EdgeSection& sec, std::size_t e,
                                 std::span<const std::uint8_t> runs_on = {});
// fit_check, a blend segment's end past one of the cuts' planes allowed: the tool is cut there. Checked across the
// edge at parameter at, by default its middle.
Result<void> fit_check(const topo::Solid& solid, const query::SolidIndex& index, const EdgeSection& sec,
                       std::size_t e, std::span<const FlushCut> cuts, std::optional<double> at = std::nullopt);
// Where two listed convex edges between planes run across one convex plane face from cap to cap (no listed edge
// beside either on it), the bands their blends take from that face (a chamfer's distance from the edge, square to
// it) must not overlap: past that the blends meet on the face. The refusal of the later edge, as when its cut finds
// the face too narrow; none where they stay apart. Nor may the bands of a convex plane face's listed edges leave
// only a point or sliver of it, which the cuts cannot hold: refused naming a size that leaves a face, with split
// (when given) set to one pair of opposite edges of a four-sided face whose blend blend_crossed makes instead, or
// (each_alone given and set) to every edge of a face whose own blends leave a face each and meet without
// overlapping.
std::optional<Error> blends_meet_on_faces(const topo::Solid& solid, std::span<const std::size_t> edges,
                                          const Blend& blend, std::vector<std::size_t>* split = nullptr,
                                          bool* each_alone = nullptr);
// The blend of edges as the common part of the blends of split and of the rest, each leaving a strip of the face
// they close together, or with each_alone of the rest's blend and each split edge's own; the refusal where one of
// them or their common part fails.
Result<topo::Solid> blend_crossed(const topo::Solid& solid, std::span<const std::size_t> edges,
                                  std::span<const std::size_t> split, const Blend& blend, const Error& refusal,
                                  bool each_alone = false);
// The narrowest face a blend built from its closed description keeps: the builder welds points closer than the
// linear tolerance, so a narrower face has no two sides. (Booleans cutting across a face need about half the
// touching distance.)
inline constexpr double LEAST_KEPT = tol::LINEAR;
// The relative precision promised for volumes: a face narrower than LEAST_KEPT is closed (the body built at the
// size that closes it) only where that moves the volume by less than half of it.
inline constexpr double VOLUME_PRECISION = 1e-9;
// A fillet of a box's twelve edges by a size near half its smallest side, past it by no more than rounding: the
// blend built from its closed description, or the refusal where it would keep a face narrower than the builder
// holds. None for other solids, edges, sizes and for chamfers.
std::optional<Result<topo::Solid>> blend_box(const topo::Solid& solid, std::span<const std::size_t> edges,
                                             const Blend& blend);
// A fillet of the three top edges of a right prism over a triangle by a size up to the triangle's inradius, past it
// by no more than rounding: the body from its closed description, or the refusal where the top left would be
// narrower than the builder holds. None for other solids, edges, sizes and for chamfers.
std::optional<Result<topo::Solid>> fillet_triangle_top(const topo::Solid& solid, std::span<const std::size_t> edges,
                                                       const Blend& blend);
// A fillet or chamfer of every top edge of a right prism over a convex polygon of four or more sides, neither regular
// nor a rectangle: the body from its closed description up to the size closing its top (past it by no more than
// rounding, closed there), or the refusal where an edge or face left would be shorter than the touching distance
// or the size is past the closing. None for other solids and edges.
std::optional<Result<topo::Solid>> blend_polygon_top(const topo::Solid& solid, std::span<const std::size_t> edges,
                                                     const Blend& blend);
// A chamfer of edges of a convex solid of planes where the edge-by-edge cuts would go astray (an edge's bevel
// past another's middle, or the size near one where the body's corners change): the solid cut by each edge's
// bevel half-space, or the refusal naming a size that builds. None elsewhere and for other solids and fillets.
std::optional<Result<topo::Solid>> chamfer_convex(const topo::Solid& solid, std::span<const std::size_t> edges,
                                                  const Blend& blend);
// The parameter of the middle of a straight edge as first given (its ends) on the current edge, where it lies
// inside it: an earlier tool whose end is flush with a face beside the edge carries the edge on past its end.
std::optional<double> given_middle(const topo::Edge& edge, std::array<math::Vec3, 2> ends);
// The section of a straight concave fillet whose contact on one plane face lies past a straight edge of that face
// running along the blend edge over the span (the edge's ends as first given): a wall shorter than the fillet's
// reach. The ball touches the other face and rests on that edge, or past it touches the face beyond. None where the
// contact is on both faces or off both, or the ball would touch the body elsewhere.
std::optional<EdgeSection> resting_section(const topo::Solid& solid, const query::SolidIndex& index, std::size_t e,
                                           const EdgeSection& sec, double r, std::array<math::Vec3, 2> span);
// For a straight concave fillet of radius r between plane faces with a contact off its face across the middle of
// the span (the edge's ends as first given): the largest radius whose contacts there stay on the faces.
std::optional<double> contacts_fit(const topo::Solid& solid, const query::SolidIndex& index, std::size_t e,
                                   const EdgeSection& sec, double r, std::array<math::Vec3, 2> span);
// The least of fits and the radii that keep the contacts of the concave listed edges' balls on their faces, where
// those lie off them (at the edges' middles, the solid as given).
double least_fits(const topo::Solid& solid, const query::SolidIndex& index, std::span<const std::size_t> edges,
                  const Blend& blend, double fits);
// The refusal of edge e whose ball rests on the end of a face nearer than the fillet's reach while the chain runs on
// over a convex edge at one of its ends, naming the radius that keeps the balls on the faces (fits, rounded down).
Error resting_pivot_error(std::size_t e, double fits);
// The same where the chain turns round a leaning edge at one of its ends: the ball, resting, reaches the end of the
// edge turned round before it touches the wall, and pivots about the corner there, which no piece is built for.
Error resting_turn_error(std::size_t e, double fits);
// The refusal of edge e whose contact lies past the end of a face nearer than the fillet's reach where no resting
// section was found, naming the radius that keeps the balls on the faces.
Error unrested_error(std::size_t e, double fits);
// Where a chain of two listed concave edges on a plane turns round an unlisted convex edge square to it: the
// vertex, the plane's outward normal, the walls' outward normals at the vertex (the first edge's, then the
// second's; a wall is a plane or an upright cylinder), the
// angle between them, how deep the piece reaches below the plane, the two edges and the tag of the piece's faces.
// A leaning turn: the convex edge rises out of the plane but not square to it (a drafted boss: both walls lean, or
// one is upright and the other leans in or out by at most a draft); its piece reaches `behind` back along each
// chain edge from the vertex.
struct TurnPlace {
  math::Vec3 vertex;
  math::Vec3 up;
  math::Vec3 from;
  math::Vec3 to;
  double angle = 0.0;
  double depth = 0.0;
  std::array<std::size_t, 2> edges{};
  std::uint64_t tag = 0;
  bool leaning = false;
  bool curved = false;
  double behind = 0.0;
  // The tags of the plane's face and of the walls'.
  std::array<std::uint64_t, 3> faces{};
  // Where the plane's face ends near the vertex, over a convex edge into a planar face: a point of that face and its
  // outward normal. A chamfer's piece is kept behind them.
  std::vector<std::pair<math::Vec3, math::Vec3>> ends{};
  // The largest fillet radius whose ball, turning, keeps its contact on the plane's face: a larger ball's contact
  // passes over one of those edges, and it rolls over that edge. Infinite where no such edge is near.
  double on_face = INFINITY;
  // At a leaning turn: the largest fillet radius the chain edges are long enough for (the ball touching the plane,
  // an edge's wall and the edge turned round, where that edge's fillet ends, stands back along it short of its far
  // end), and the edge giving it. Infinite when not leaning.
  double run_fits = INFINITY;
  std::size_t short_edge = 0;
};
// A leaning turn is blended by a chamfer, or by a fillet where its piece round the edge is built (see
// leaning_turn). A curved one (a chain edge on a cylinder wall) only by a fillet. Else the refusal.
bool blends_turn(const TurnPlace& t, const Blend& blend);
// why, when given, says what keeps the corner from being built.
Error unbuilt_turn_error(const TurnPlace& t, std::string_view why = {});
// A fillet's turn whose ball would roll over the end of the plane's face (radius not below on_face) is refused:
// turning, the ball sinks over that face's edge while it touches the edge turned round (where it leaves the plane its
// centre's path bends tighter than the radius, so that its pipe folds), then pivots on that edge against the other
// wall, and both the sinking and the pivoting balls cut into the round of its turn on the plane. The body the ball
// leaves is creased where that round and the two pipes cross, and is not built. The sentence names the radius that
// fits, or `keeps` when that is less (a radius that fits the chain's other turns too).
std::optional<Error> rolls_over_error(const TurnPlace& t, const Blend& blend, double keeps = INFINITY);
// A fillet's leaning turn whose chain edge is too short for the radius (not below run_fits) is refused: past that
// radius the ball rounding the corner at the short edge's far end meets the edge turned round before it touches
// the wall, which no piece holds (save a rolled turn's at that far end, whose leaning turn is then left out before
// this is asked). The sentence names the radius that fits every leaning turn of the chain.
std::optional<Error> short_run_error(std::span<const TurnPlace> turns, const Blend& blend);
// The first of the chain's turns whose ball rolls over, naming the radius that keeps every turn's ball on its face.
std::optional<Error> rolls_over_error(std::span<const TurnPlace> turns, const Blend& blend);
// A fillet's turn whose ball rolls over the plane face's end (see RollOver), with the piece the ball leaves about the
// corner: from the first wall's fillet a quarter radius back along its wall to the pivot's end on the face beyond.
// The first wall's straight tool stops at `first_stop`, the second edge (on the plane, from the vertex to the face's
// edge at `far`) has no tool, and the listed edge running on from `far` down the face beyond stops at `side_stop`.
struct RolledTurn {
  topo::Solid piece;
  std::size_t first = 0, second = 0;
  math::Vec3 vertex, far;
  FlushCut first_stop, side_stop;
  // The listed edge down the face beyond and the vertex at `far`, found on the solid.
  std::size_t down = 0, far_vertex = 0;
  // Where the piece takes in a block of the walls' wedge (RollOver::crossed_piece): that block, which the body it
  // joins must hold whole.
  std::optional<topo::Solid> block{};
};
// The rolled turn at t of radius r, where the ball rolls over one end of the plane's face alone, checked valid and
// against the rolling ball at a few points. Else none.
std::optional<RolledTurn> rolled_turn(const TurnPlace& t, double r);
// Whether the body holds the rolled turn's block whole (the block less the body leaves nothing); so where it has none.
bool holds_block(const topo::Solid& body, const RolledTurn& turn);
// The turns of the listed edges, by ascending vertex index.
std::vector<TurnPlace> turn_places(const topo::Solid& solid, std::span<const std::size_t> edges, double r);
// Where a chamfer's chain on a plane turns round a convex edge between an upright wall and one leaning past a boss's
// draft, the tools stop flush with the other wall: the piece filling the notch between their ends (beyond both
// walls, over the plane, under both chamfer planes) and the two edges. By ascending vertex index.
struct SteepNotch {
  std::array<std::size_t, 2> edges{};
  topo::Solid piece;
};
Result<std::vector<SteepNotch>> steep_chamfer_notches(const topo::Solid& solid, std::span<const std::size_t> edges,
                                                      double d);
// The body with the notches' pieces joined, one at a time; a piece that does not join refuses the chain.
Result<topo::Solid> fill_steep_notches(topo::Solid body, std::span<const SteepNotch> notches);
// Where such a chain turns round a listed convex edge: the turn as if that edge were not listed, and the edge.
struct RoundedTurn {
  TurnPlace place;
  std::size_t edge = 0;
};
std::vector<RoundedTurn> rounded_turns(const topo::Solid& solid, std::span<const std::size_t> edges, double r);
// The blend of edges with such turns: the convex edges first, then the concave ones with the arcs (or a chamfer's
// lines) the blended edges leave at the foot of the turns, so that the chain's blend goes round them.
Result<topo::Solid> blend_round_turns(const topo::Solid& solid, std::span<const std::size_t> edges,
                                      const Blend& blend, std::span<const RoundedTurn> turns);
// Where the straight tools of the turn's first and second edge stop: the ball's centre as it starts to turn.
std::array<CornerStop, 2> turn_stops(const TurnPlace& p, double r);
// Where the straight tools of a chamfer of distance d's turn stop: the vertex (at a leaning turn the piece's reach
// back along the edge, cut by the other edge's chamfer plane), the back under the plane (and beside a wall leaning
// out, behind it).
std::array<CornerStop, 2> chamfer_turn_stops(const TurnPlace& p, double d);
// The section's back point moved to the point `back` from the edge (a direction in space, taken into the section's
// plane), its profile closed through it.
void back_under_plane(EdgeSection& sec, math::Vec3 back);
// For each listed edge (stops[k] for edges[k]), a smooth stop at each end where another listed edge runs on from
// the same vertex along the same tangent, on a face of both.
void smooth_stops(const topo::Solid& solid, std::span<const std::size_t> edges,
                  std::span<std::vector<CornerStop>> stops);
// The section's back point set to k, its profile closed through it.
void set_back(EdgeSection& sec, math::Vec2 k);
// The section of a circular edge with its back point drawn towards the edge, halving its distance, until it lies
// on the edge's side of the circle's axis, clear of it: a blend larger than a small circle would put it across.
EdgeSection off_the_axis(const EdgeSection& sec, const geom::curve::Curve::Circle& circle);
// The piece the rolling ball leaves as it turns: the section revolved about the convex edge.
Result<topo::Solid> turn_tool(const TurnPlace& p, double r);
// The depth of a chamfer of distance d's piece at a turn square to the plane: the place's, halved until the
// piece's part under the plane lies in the material, else none (the plane's face ends near the corner, at an edge
// down to a lower face: the part would hang in the air over that face). A leaning turn's is the place's.
double chamfer_turn_depth(const query::SolidIndex& index, const TurnPlace& p, double d);
// The piece a chamfer of distance d leaves as it turns: its two planes carried on past the vertex until they meet.
Result<topo::Solid> chamfer_turn_tool(const TurnPlace& p, double d);

// A fillet's leaning turn: the ball's path round the leaning edge and the tube it leaves. Refused (the turn's error,
// saying why) where a wall leans out (the tube folds over itself and the straight tools' backs would lie under an
// overhang), a straight fillet runs on past the vertex, the piece has no depth below the plane, or the path or its
// tube cannot be made.
// Its depth below the plane is the place's, kept shallow enough that the piece's side under the floor contact
// stays off a wall meeting the plane at a wide angle.
// Where one wall leans back over the plane, the tube creases with that wall's round: the piece takes the round
// on from the end section back to a stop `stop` further along that wall's fillet, which ends there.
// The piece built there is kept with it.
struct LeaningFold {
  bool second = false;
  geom::nurbs::curve::NurbsCurve crease;
  double stop = 0.0;
  std::shared_ptr<const topo::Solid> piece;
};
struct LeaningTurn {
  LeaningPath path;
  LeaningSurface surface;
  double depth = 0.0;
  std::optional<LeaningFold> fold;
};
Result<LeaningTurn> leaning_turn(const TurnPlace& p, double r);
// Where the straight tools stop: at the path's ends, their backs down each wall's plane to the depth.
std::array<CornerStop, 2> leaning_turn_stops(const LeaningTurn& t);
// The piece: under the tube down to the depth, bounded by both straight tools' end sections and by the walls'
// planes below the edge; in two solids, split at the fold, where the contact on the edge runs down and up again.
Result<std::vector<topo::Solid>> leaning_turn_tool(const LeaningTurn& t, std::uint64_t tag);

// Where a chain of two listed convex straight edges on a plane turns round an unlisted concave edge square to it,
// between upright plane walls (the inner rim of a pocket): the vertex, the plane's outward normal, the walls'
// outward normals (the first edge's, then the second's), the angle between them, the two edges and the tag of the
// piece's faces.
struct RimTurn {
  math::Vec3 vertex;
  math::Vec3 up;
  math::Vec3 from;
  math::Vec3 to;
  double angle = 0.0;
  std::array<std::size_t, 2> edges{};
  std::uint64_t tag = 0;
};
// The rim turns of the listed edges, by ascending vertex index.
std::vector<RimTurn> rim_turns(const topo::Solid& solid, std::span<const std::size_t> edges, double r);
// Where the straight fillets of the turn's first and second edge stop: the ball's centre in the vertex's planes.
std::array<CornerStop, 2> rim_turn_stops(const RimTurn& p, double r);
// The piece the rolling ball cuts as it swings round the concave edge: the spandrel revolved about that edge.
Result<topo::Solid> rim_turn_tool(const RimTurn& p, double r);

// A listed edge as it ran on the solid before any edge was blended: its ends, and that solid's index.
struct GivenEdge {
  const query::SolidIndex* index = nullptr;
  std::array<math::Vec3, 2> ends{};
};
// Whether two circles are one: the same radius, centre and axis line.
bool same_circle(const geom::curve::Curve::Circle& a, const geom::curve::Curve::Circle& b);

// The swept tool of edge e of the current solid (indexed by index) from its section.
// cuts: the edge's flush cuts, found on the solid before any edge was blended. given: a concave straight edge as
// it was first, whose ends a tool blended before may have covered: its tool still runs to where they were.
Result<EdgeTool> edge_tool(const topo::Solid& current, const query::SolidIndex& index, std::size_t e,
                           const EdgeSection& sec, const Blend& blend, std::span<const math::Vec3> midpoints,
                           std::span<const CornerStop> stops, std::span<const FlushCut> cuts,
                           const GivenEdge* given = nullptr);

// A section's back point moved towards the corner, halving its depth, until the back of the tool (the point and
// the middles of its two lines) lies all along the edge in the material beside a concave edge, in the air beside
// a convex one: a wall thinner than the size must not let a concave tool reach through its far face, nor a
// wall standing nearer than the size let a convex tool notch it. The section is unchanged where it already does,
// and a convex one also where no depth clears. An end cut at a chamfer's leaning turn is looked at where the
// tool ends (its stop's centre), short of the vertex.
void keep_back_clear(const topo::Solid& solid, const query::SolidIndex& index, std::size_t e, EdgeSection& sec,
                     std::span<const CornerStop> stops = {});

// Section coordinates of q on the frame's x-y plane.
inline math::Vec2 to_section(const math::Frame& f, math::Vec3 q) { return {(q - f.o).dot(f.x), (q - f.o).dot(f.y)}; }

// The outward unit normal of a planar face; none for another surface.
inline std::optional<math::Vec3> plane_normal(const topo::Face& face) {
  const auto* pl = face.surface.as<geom::surface::Surface::Plane>();
  if (!pl) return std::nullopt;
  return face.reversed ? -pl->f.z : pl->f.z;
}

// The distance between a straight edge's end vertices.
inline double edge_length(const topo::Solid& solid, std::size_t e) {
  return solid.vertices[solid.edges[e].v0].distance(solid.vertices[solid.edges[e].v1]);
}

// Sine of the angle within which a turn's convex edge is taken as square to the plane (and its walls as upright).
inline constexpr double TURN_SQUARE_SINE = 1e-9;
// Sine of the largest draft of a wall beside an upright one that a chain turns round as round a boss (15°).
inline constexpr double TURN_DRAFT_SINE = 0.2588190451025208;

// InvalidInput "cannot blend edge {e}: {reason}".
Error edge_error(std::size_t e, std::string_view reason);
// The refusal of edge e beside a freeform face: FREEFORM_FACE and why this edge's blend is not one made there
// (a concave edge, a straight or circular one).
Error freeform_face_error(std::size_t e, const Blend& blend, bool convex, bool swept);
// InvalidInput "cannot blend edge {e}: {FREEFORM_FACE}; {why}".
Error freeform_refusal(std::size_t e, std::string_view why);
// Where the chain runs on over a convex edge at `at` and the ball pivots there in a way no piece is built for: its
// path folds over itself, or the edge is not a straight one between planes. Either way the fillets cut flush with
// that edge's faces would leave out what the ball fills past them.
Error folded_pivot_error(std::size_t e, math::Vec3 at);
Error unrolled_edge_error(std::size_t e, math::Vec3 at);
// The ball pivots there (round an edge square to the wall) but its piece is not built, why saying what stopped it.
Error unbuilt_pivot_error(std::size_t e, math::Vec3 at, const Error& why);
// [min, max] of the loop vertices of the set's faces along d, measured from o.
std::pair<double, double> extent(const topo::Solid& solid, std::span<const std::size_t> set, math::Vec3 o,
                                 math::Vec3 d);
// The part of the solid on the negative side of the frame's x-y plane.
Result<topo::Solid> below(const topo::Solid& solid, const math::Frame& f);

// Loop pieces for the builder: the segment from a to b, a piece run the other way, and a loop turned to run
// counter-clockwise about the outward normal (the normal of its sampled polygon).
inline topo::builder::Piece segment(math::Vec3 a, math::Vec3 b) {
  return {geom::curve::Curve::Line{a, (b - a).unit()}, 0.0, a.distance(b)};
}
inline topo::builder::Piece backwards(topo::builder::Piece p) {
  std::swap(p.t0, p.t1);
  return p;
}
// The loop run the other way round: its pieces in reverse order, each run backwards.
inline std::vector<topo::builder::Piece> run_back(std::vector<topo::builder::Piece> loop) {
  std::reverse(loop.begin(), loop.end());
  for (topo::builder::Piece& p : loop) p = backwards(p);
  return loop;
}
inline std::vector<topo::builder::Piece> about(std::vector<topo::builder::Piece> loop, math::Vec3 outward) {
  math::Vec3 newell{};
  std::vector<math::Vec3> pts;
  for (const topo::builder::Piece& p : loop)
    for (int i = 0; i < 8; ++i) pts.push_back(p.curve.eval(p.t0 + (p.t1 - p.t0) * i / 8.0));
  for (std::size_t i = 0; i < pts.size(); ++i) newell = newell + pts[i].cross(pts[(i + 1) % pts.size()]);
  if (newell.dot(outward) >= 0.0) return loop;
  return run_back(std::move(loop));
}
// Whether a face on s whose loop runs counter-clockwise in (u, v) is reversed to face the way outward(p) gives at
// p = s(u, v): where the surface's normal there is against it, and then the loop is run back in place. Where the
// surface has no normal there the face is left as it is.
template <class Outward>
  requires std::invocable<const Outward&, math::Vec3>
bool turned_to(const geom::nurbs::surface::NurbsSurface& s, double u, double v,
               std::vector<topo::builder::Piece>& loop, const Outward& outward) {
  const auto normal = s.normal(u, v);
  const bool reversed = normal && normal->dot(outward(s.eval(u, v))) < 0.0;
  if (reversed) loop = run_back(std::move(loop));
  return reversed;
}
// The same for a face whose outward normal points at `towards` (the rolling ball's centre).
inline bool turned_to(const geom::nurbs::surface::NurbsSurface& s, double u, double v,
                      std::vector<topo::builder::Piece>& loop, math::Vec3 towards) {
  return turned_to(s, u, v, loop, [&](math::Vec3 p) { return towards - p; });
}

}  // namespace cadkernel::ops::blend
