// A ball pivoting over a convex edge (an OverEdge over a plane wall) where one of the edge's faces ends, a little
// way into the air, at a corner of the body: a straight edge leaves the pivot edge there square to it, in that face
// and along the wall. The straight fillet along that face is too short for the ball to touch it: the ball rests on
// the end edge instead, its centre on the line a radius off the wall and a radius from that edge. At the corner
// where the end edge meets the pivot edge the ball rolls round the corner, still touching the wall (its centre on
// the circle where the sphere a radius about the corner meets the plane a radius above the wall), until its contact
// comes onto the pivot edge itself, or, where the corner stands within a radius of the wall, onto the corner's
// third edge; from there it pivots on that edge.
// The corner is a box's: the end edge runs along the outward normal of the edge's other face reversed, and the face
// beyond the end stands square to the pivot edge.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "cadkernel/error.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/ops/blend/over_edge.hpp"
#include "cadkernel/topo.hpp"

namespace cadkernel::ops::blend {

struct EndRest {
  OverEdge ball;
  // The ball pivoting on past the corner: the plain one where the corner stands further than a radius from the
  // wall, else the one over the corner's other edge of the face beyond, from that face to the pivot edge's other
  // face (its vertex where that edge's line meets the wall).
  OverEdge pivot;
  // The face that ends is `to`'s (else `from`'s): the ball rests at that end of the turn.
  bool second = false;
  // The corner, a distance `reach` along the pivot edge from the vertex, and the end edge's unit direction from it.
  math::Vec3 corner;
  math::Vec3 dir;
  double reach = 0.0;
  // The unit direction, square to the end edge, from it to the resting centre.
  math::Vec3 rest;
  // The turn of `pivot` where the ball's contact comes off the corner onto its edge.
  double leaves = 0.0;
  // The circle the centre runs on round the corner: its centre, radius and the angle swept, from the resting
  // centre at the corner's level (along e1) towards e2.
  math::Vec3 hub;
  double rho = 0.0;
  math::Vec3 e1;
  math::Vec3 e2;
  double sweep = 0.0;

  // None where the plain ball is round or already rests on the wall's end, the end edge is not as above, the corner
  // lies out of the ball's reach from the wall, the ball resting on the end edge would touch the face beyond or the
  // ended face instead, or rolling round the corner it does not come onto the edge it pivots on within the turn.
  static std::optional<EndRest> new_(const OverEdge& ball, bool second, math::Vec3 corner, math::Vec3 dir);

  // The resting centre at distance s along the end edge from the corner's level.
  math::Vec3 rest_centre(double s) const { return corner + rest * ball.r + dir * s; }
  // The centre round the corner at u ∈ [0, 1]: the resting centre at 0, `pivot`'s at turn `leaves` at 1.
  math::Vec3 corner_centre(double u) const;
  // d corner_centre / d u.
  math::Vec3 corner_tangent(double u) const;
  // The point at t ∈ [0, 1] of the great arc of the ball round the corner at u from its wall contact to the corner.
  math::Vec3 corner_envelope(double u, double t) const;
  // The centre over the whole path: for s ≤ 0 resting on the end edge, -s along it from the corner's level; for s in
  // [0, 1] round the corner; past 1 pivoting, s - 1 the share of the rest of the turn past `leaves`.
  math::Vec3 centre(double s) const;
  // The pipe from the resting end on: at w in [0, 1] round the corner (corner_envelope), past 1 pivoting on as
  // centre(w); t across from the wall contact to the contact on the box.
  math::Vec3 envelope(double w, double t) const;
};

// A ball pivoting over a convex edge (an OverEdge over a plane wall, the edge's faces square to each other) whose
// wall ends, short of its contact all over the turn, in a straight edge square to the first face's plane: the ball
// rests on that end edge instead of the wall over the whole turn, its centre where the cylinders a radius about both
// edges meet. Before the turn the straight fillet along the first face rests on the end edge too: from where its
// contact on the wall comes onto that edge, its centre runs round the end edge a radius above the first face (its
// circle about the end edge's foot on that face), up to the turn's start.
struct TopRest {
  // The ball, resting on the end edge all over the turn: its rest from before the turn's start (second, at turn
  // -infinity). Not for the pieces built about a ball resting over part of the turn. Where the end edge stands so
  // near the second face that the ball goes onto the face beyond part way over the turn (gap_top), the ball over that
  // face instead, resting on the end edge from the turn's start up to its rest's turn (not second).
  OverEdge ball;
  // Where the end edge meets the first face's plane, and its unit direction from there into the air.
  math::Vec3 foot;
  math::Vec3 dir;
  // Round the end edge the centre runs on foot + dir r + (e1 cos w + e2 sin w) r for w from 0 (the straight
  // fillet's end, e1 the wall's normal) to sweep (the turn's start).
  math::Vec3 e1;
  math::Vec3 e2;
  double sweep = 0.0;

  // None where the wall is round or already rests, the faces are not square to each other, the end edge is not
  // along the wall and square to the first face, the wall's contact does not lie past it all over the turn, the
  // ball cannot rest on both edges from the air, or round the end edge it would leave the quarter about it clear
  // of the box (its wall and the face beyond, square to both).
  static std::optional<TopRest> new_(const OverEdge& ball, math::Vec3 at, math::Vec3 dir);

  // The centre round the end edge at u in [0, 1].
  math::Vec3 round_centre(double u) const;
  // The point at t in [0, 1] of the great arc of the ball round the end edge at u from its contact on the end edge
  // to the one on the first face.
  math::Vec3 round_envelope(double u, double t) const;
  // The centre over the whole path: for s <= 0 the straight fillet's, -s back along its run from its end; for s in
  // [0, 1] round the end edge; past 1 over the turn, s - 1 its share.
  math::Vec3 centre(double s) const;
  // The pipe from the straight fillet's end on: at w in [0, 1] round the end edge (round_envelope), past 1 over the
  // turn as centre(w); t across from the contact on the end edge.
  math::Vec3 envelope(double w, double t) const;
  // How far p lies from the nearest centre of a ball clear of both bodies as they stand near the corner: the quarter
  // behind the two faces of the pivot edge, and the quarter behind the wall and the face beyond its end edge (square
  // to the wall). Zero where p is such a centre; past a radius, some distance past a radius.
  double clearance(math::Vec3 p) const;
  // p lies in the air and in no such ball: the rolling ball leaves it filled.
  bool filled(math::Vec3 p) const;
  // The stretches [t0, t1] of the pipe's section at w (as envelope) that bound what the ball leaves filled, in order,
  // each longer than a point: the rest lies inside other clear balls (the balls before the turn, later balls of the
  // turn where the pipe folds by the pivot edge, the side round). Found from `cells` samples across, each end refined
  // by halving: a stretch shorter than a cell may be missed. By the contact on the end edge, where the clear balls
  // beyond go in to second order, a sliver within their slack stays.
  std::vector<std::pair<double, double>> kept(double w, int cells = 64) const;

  // How far back from its end section, up to `reach`, clear balls near the corner eat into the straight fillet along
  // the first face: the furthest of `sections` + 1 sections back over that reach some point of which, just off the
  // fillet's round between its contacts (`across` - 1 of them), is not filled(). Zero where none but the end section
  // is eaten or none is. A tool along that fillet may stop flush further back than that.
  double eaten_back(double reach, int sections = 100, int across = 20) const;

  // How a piece made for the corner agrees with filled() at the centres of a grid of `cells` a side over its box
  // that lie behind every plane in `within` (a point and the outward normal: where the straight tools take over)
  // and a thousandth of a radius clear of those planes, of both bodies and of every clear ball's reach: where the
  // two disagree, and how many of those points are filled and how many not.
  struct FillCheck {
    int wrong = 0;
    int filled = 0;
    int clear = 0;
    // No point disagrees, and some are filled and some not.
    bool agrees() const { return wrong == 0 && filled > 0 && clear > 0; }
  };
  FillCheck check_fill(const topo::Solid& piece, std::span<const std::pair<math::Vec3, math::Vec3>> within,
                       int cells = 8) const;
};

// A ball pivoting over a convex edge (an OverEdge over a plane wall, the edge's faces square to each other) whose
// wall ends in a straight edge square to the first face's plane that its wall contact comes onto part way through the
// turn: from there to the turn's end it rests on that end edge (OverEdge::resting_on, second). Before the turn the
// straight fillet along the first face runs on the wall; past it the fillet down the second face rests on the end
// edge, its centres on the line a radius from that edge and a radius off the second face. Near the corner the bodies
// are TopRest's two quarters; the pivot's pipe does not bound the body there, clear balls take most of it.
struct TopPartRest {
  // The ball, resting from ball.rest->turn to the turn's end.
  OverEdge ball;
  // Where the end edge meets the first face's plane, and its unit direction from there into the air.
  math::Vec3 foot;
  math::Vec3 dir;

  // None where the wall is round or already rests, the faces are not square to each other, the end edge is not
  // along the wall and square to the first face, the ball does not rest on it over the turn's last part alone, or
  // resting it leaves the quarter about the end edge clear of the box.
  static std::optional<TopPartRest> new_(const OverEdge& ball, math::Vec3 at, math::Vec3 dir);

  // The centre over the whole path: for s <= 0 the straight fillet's along the first face, -s back along its run from
  // the turn's start; for s in [0, 1] over the turn (s its share), resting on the end edge past ball.rest->turn;
  // past 1 the fillet down the second face resting on the end edge, s - 1 down from the turn's end.
  math::Vec3 centre(double s) const;
  // The ball's section there (as centre(w)): t across from the contact on the wall or the end edge to the one on the
  // pivot edge's faces.
  math::Vec3 envelope(double w, double t) const;
  // TopRest's clearance, filled, kept and check_fill over these bodies and this path.
  double clearance(math::Vec3 p) const;
  // The centre clearance() measures to (p itself where it is one).
  math::Vec3 nearest_clear(math::Vec3 p) const;
  // What a ball centred at c touches, a bit each: the pivot edge's first face, its second, the edge itself, the face
  // beyond the end edge, the wall, the end edge itself.
  int touches(math::Vec3 c) const;
  bool filled(math::Vec3 p) const;
  std::vector<std::pair<double, double>> kept(double w, int cells = 64) const;
  TopRest::FillCheck check_fill(const topo::Solid& piece, std::span<const std::pair<math::Vec3, math::Vec3>> within,
                                int cells = 8) const;
};

// What ends a stretch of a section of a partly resting top's pipe that bounds the body (TopPartRest::kept), at t
// across it: a contact of the ball (t within a thousandth of 0 or 1, where the clear balls beyond go in to second
// order), or the clear balls it runs into there, each within the tolerance
// asked for: the round of the fillet along the first face or of the fillet down the second face (each taken as a
// whole cylinder about its centre line, and not named along that fillet, whose sections lie on it), and the ball of
// the path (TopPartRest::centre's s, over the turn) a
// fiftieth of the turn or more from the section's own, its centre a radius from the point.
struct PartTopEnd {
  double t = 0.0;
  bool contact = false;
  bool top_round = false;
  bool side_round = false;
  std::optional<double> ball;
};
// The section at w (as TopPartRest::envelope) and its kept stretches, each with what ends it at either side.
struct PartTopSection {
  double w = 0.0;
  std::vector<std::pair<PartTopEnd, PartTopEnd>> stretches;
};
// The kept outline at the sections w in `at`, from `cells` samples across each; what ends each stretch is found
// within tol.
std::vector<PartTopSection> part_top_outline(const TopPartRest& top, std::span<const double> at, double tol,
                                             int cells = 64);

// The face of the pipe over the part of the turn where the ball rests on the end edge, from turn `from` (no earlier
// than ball.rest->turn, where the ball touches the wall, the end edge and the pivot edge at once) to the turn's end
// (where it meets tangentially the round of the fillet down the second face), as far as it bounds what the ball
// leaves filled: u over the turn, v from the contact on the end edge to the crease where the section runs into other
// clear balls. Fitted within tol, the crease within tol of where kept() ends each section's stretch; a sheet of one
// face, tagged tag. None where a section is not kept from the end edge's contact up to one crease (a sliver by the
// pivot edge's contact aside), the ball holding the section just past the crease passes from touching some faces
// and edges to touching others (the crease bends there), or no fit holds (so near ball.rest->turn, where the crease
// bends sharply over short stretches).
Result<topo::Solid> top_part_band(const TopPartRest& top, double from, double tol, std::uint64_t tag = 0);

// What the ball leaves filled under the resting fillet's end section at the corner's level (the plane through the
// corner square to the end edge), round the corner and pivoting on, up to the end section of the fillet along the
// pivot's far face (which may run on past the vertex in front of the box's wall). Bounded by that plane, the wall,
// that end section, the pipe round the corner (the ball's sections there turned about the axis through the hub, each
// from the wall to the corner) and the pivot's pipe fitted within tol. Its faces tagged tag. None where the pipe
// creases with the resting fillet's round (crease() holds; the sentence says how far the crease rises above the
// corner's level, where it does: there the pivot's balls clear part of what the resting fillet fills, so that no
// piece under that level is right), the far fillet's end section does not meet the wall short of the resting ball's
// contact, or no fit holds.
Result<topo::Solid> end_rest_piece(const EndRest& rest, double tol, std::uint64_t tag = 0);
// The foot whose pivot's contact on the wall, past the corner, runs past one of the wall's ends in `wall_ends` (a
// point and the outward normal) that lies along the far fillet: the ball rests on that end (OverEdge::resting_on)
// from where its contact comes onto it to the far end, its centre a radius from it and from the pivot's edge. None
// where no end is so, the ball round the corner already reaches past an end by more than tol, or the pivot does not
// rest on that end from a turn past the corner's over the rest of its turn.
std::optional<EndRest> foot_resting_on_end(const EndRest& rest,
                                           std::span<const std::pair<math::Vec3, math::Vec3>> wall_ends, double tol);
// The same where the wall ends at the planes in `wall_ends` (a point and the outward normal): none where the ball's
// contacts on the wall reach past one of them by more than tol, for there the ball rests on the wall's edge instead.
// Where the pivot rests on one (foot_resting_on_end), its pipe is fitted in two parts split where the rest begins and
// the wall's face ends at that end; none where the envelope there runs into balls of the path.
Result<topo::Solid> end_rest_piece(const EndRest& rest, std::span<const std::pair<math::Vec3, math::Vec3>> wall_ends,
                                   double tol, std::uint64_t tag = 0);

// Where the pipe creases with the resting fillet's round (crease() holds) and its crease rises over the pivot above
// the corner's level, the resting fillet's tool stops `raise` above that level instead, a fiftieth of a radius past
// the crease's highest point, and the piece reaches up to there: bounded by that raised level, the ended face's
// plane between the wall and the end edge, the wall, the far fillet's end section, the resting fillet's round from
// the end circle and the crease up, the pipe round the corner from the wall to the end circle's point on the hub's
// axis (where every ball round the corner passes), and the pivot's pipe fitted within tol outside the round, the
// crease (fitted within tol / 2) between the two. Its faces tagged tag. None where the corner stands within a radius
// of the wall, the crease does not run so (from that point round the corner, over the pivot and back to the corner),
// the pivot's pipe outside the round rises past the raised level, the ball's contacts reach past one of the wall's
// ends, or no fit holds.
struct RaisedFoot {
  topo::Solid piece;
  double raise = 0.0;
};
Result<RaisedFoot> raised_end_rest_piece(const EndRest& rest, std::span<const std::pair<math::Vec3, math::Vec3>> wall_ends,
                                         double tol, std::uint64_t tag = 0);

// The simpler solids the top's corner (TopRest) is made of by booleans: the prism of the straight fillet's section
// along the top, from `back` behind the end edge on to where its section lies inside the side round; the prism of the
// side round's section down the side (the resting fillet there, its centres on the upright line through the turn's
// end), from `down` below the top up to the top's plane; and that side round as a cylinder a radius about its line,
// over the top. What the rolling ball leaves filled is the top's prism less the side round and the balls round the
// end edge and over the turn, joined to the side's prism less those balls. None where the prism along the top does
// not run into the side round within four radii past the end edge.
// For a top whose ball goes onto the face beyond (gap_top) the side round stands behind the wall's plane: the side's
// prism is the round's section between the second face and the face beyond, on along that face to the end edge and
// back along the wall, joined to the layer the ball leaves on the face beyond over the top (that section behind the
// wall's plane, a radius up); the prism along the top runs on to where its section lies inside the balls that take it
// (the side round, the balls over the turn, and the plain ball over the wall with its round down the side, which
// touch nothing there); and `round` is both rounds. None as there, or where the layer's section is not a loop.
struct TopPieceParts {
  topo::Solid top;
  topo::Solid side;
  topo::Solid round;
};
Result<TopPieceParts> top_piece_parts(const TopRest& top, double back, double down);
// The top's prism less the side round, joined to the side's prism: the fill but for the balls round the end edge and
// over the turn, which eat a thin layer of it beside the upright edge.
Result<topo::Solid> top_piece_less_round(const TopPieceParts& parts);
// The least radius the centres over the turn bend on (circles through three of them a small step apart).
double turn_bend(const TopRest& top);
// What the rolling ball leaves filled at the top's corner, from `back` behind the end edge and `down` below the top:
// the top's prisms less the side round (top_piece_less_round) closed by the band of the balls' pipe over the turn
// (top_band_faces), sewn by top_piece_sewn. Where the balls' centres bend within a radius no pipe swept about them is
// their union; the band is refused with its own sentence where its outline does not close, and where its faces are
// not made with how far they get. Checked against the rolling ball's fill (TopRest::check_fill between the planes
// `back` and `down` off the corner), and over 4096 points of a Halton sequence about the band: those the piece leaves
// out of the prisms are those the clear balls take (but within a thousandth of a radius of their reach); refused
// with the counts where not. The band's pipe split as top_band_faces splits it, else (and with `at_sample` alone)
// where its at_sample splits it: a second piece to join where the first does not.
Result<topo::Solid> top_piece(const TopRest& top, double back, double down, bool at_sample = false);
// The top's prisms less the side round (`less`, top_piece_less_round) closed by the band's faces (`sheet`,
// top_band_faces): each face of `less` that a rim of the band crosses cut along the rims inside it, the stretch of
// its loop that clear balls eat (deeper than a ten-thousandth, the other one within a hundred-thousandth) given up for
// them (where neither is eaten, as on a plane the band touches along the rims, the side the fill stands on beside
// them kept), the faces wholly eaten left out (as are those whose sides all lie on or in clear balls, some deeper
// than a hundred-thousandth), a rim along the edges of several faces cut where they end (of two rims from one vertex
// the same way along an edge, the one ending the further off it taken in a face), sewn and checked to be a closed
// valid body. Where that fails, sewn again with what those rules leave open settled by the sense the band's
// faces run along the rims (a face closed against them, a face running along one the band's way left out), a rim
// along a run of edges taken along each, and a rim on several faces' surfaces given to the one it lies nearest.
// The sentence says where the first sewing fails.
Result<topo::Solid> top_piece_sewn(const TopRest& top, const topo::Solid& less, const topo::Solid& sheet, double tol);

// The same parts for a top resting over part of its turn (TopPartRest), whose fillet along the first face runs on the
// wall up to the turn and whose fillet down the second face rests on the end edge: the prism along the top from
// `back` behind the end edge's foot, that down the side from `down` below the top, and the side round. None as
// there.
Result<TopPieceParts> part_top_parts(const TopPartRest& top, double back, double down);

// Whether a piece made for the corner of a top resting over part of its turn is right between the planes `within`
// (a point and the outward normal: where the straight tools take over): a valid closed body that agrees with
// TopPartRest::filled at the grid check_fill looks at and at 16384 points of a Halton sequence over its box, for the
// layer clear balls take from the prisms there is thin, and, looked at first, that no ball over the turn comes nearer
// it than a radius less the tolerance (a layer thinner than the points' spacing or their clearance of the balls'
// reach). The sentence says where not, with the depth or the counts.
Result<void> check_part_top_piece(const TopPartRest& top, const topo::Solid& piece,
                                  std::span<const std::pair<math::Vec3, math::Vec3>> within);

// The top resting all over its turn about the same corner as a top resting over part of it (the same ball, foot and
// end edge, e1 the wall's normal, e2 across the end edge away from the vertex, no sweep): what the prisms, the stops
// of the straight tools and the sewing of a band go by, which hang on those alone. None where the end edge's foot
// lies on the pivot edge.
std::optional<TopRest> whole_top_frame(const TopPartRest& top);

// The planes holding a partly resting top's piece, `back` behind the end edge's foot along the top and `down` below
// the top, each a point and the outward normal.
std::array<std::pair<math::Vec3, math::Vec3>, 2> part_top_planes(const TopPartRest& top, double back, double down);

// What the rolling ball leaves filled at the corner of a top resting over part of its turn, from `back` behind the
// end edge's foot and `down` below the top: the prisms less the side round, taken only where check_part_top_piece
// holds between the planes `back` and `down` off the corner (no ball over the turn eats into them). The sentence says
// why not.
Result<topo::Solid> part_top_piece(const TopPartRest& top, double back, double down);

// The fillet of edges as blend_edges makes it, but where the ball along a listed concave edge rests on a short wall's
// end edge from the foot, where it pivots resting round the wall's corner (EndRest), to the top: the foot's piece
// joined and the top left as the straight tools leave it, the fillets there cut short a radius and a half from the
// top's corner where its piece is to take over. For checking the foot alone.
Result<topo::Solid> fillet_resting_feet(const topo::Solid& solid, std::span<const std::size_t> edges, double radius);
}  // namespace cadkernel::ops::blend
