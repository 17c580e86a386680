// The rolling ball of a concave fillet whose chain on a plane turns round a convex edge square to it, where the
// plane's face ends over a convex edge nearer than the radius: turning, the ball's contact on the plane reaches that
// edge and the ball sinks over it, touching the edge turned round and the face's edge; when it comes to the second
// wall it pivots on the face's edge against that wall (an OverEdge) until it touches the face beyond, and runs down
// it. Its centres over the turn run on the circle a radius about the edge turned round, at a radius above the plane
// while the contact stays on the face and then on the cylinder a radius about the face's edge. Past the face's edge
// the path bends tighter than the radius, so that the balls there cut into the round of the turn and into the
// pivot's pipe: the body the ball leaves is creased where those meet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "cadkernel/error.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/ops/blend/over_edge.hpp"
#include "cadkernel/topo/builder.hpp"

namespace cadkernel::ops::blend {

struct RollOver {
  // Where the edge turned round leaves the plane, the plane's outward unit normal, and the two walls' outward unit
  // normals (square to it): the ball turns from `from`'s wall to `to`'s, which runs on over the face's edge.
  math::Vec3 vertex;
  math::Vec3 up;
  math::Vec3 from;
  math::Vec3 to;
  // The outward unit normal of the face beyond the plane's edge (square to the plane) and how far the vertex lies
  // behind that face's plane.
  math::Vec3 side;
  double behind = 0.0;
  double r = 0.0;
  // The unit direction square to `from` towards `to` in their plane, from them (level() turns through it).
  math::Vec3 towards = (to - from * from.dot(to)).unit();

  // None unless the faces are so (the walls and the face beyond square to the plane, the walls turning through
  // less than a half turn, the second wall running on over the face's edge while the first runs away from it), the
  // vertex lies behind the face beyond, and the turning ball's contact on the plane reaches the face's edge towards
  // the end of the turn and stays past it to the end.
  static std::optional<RollOver> new_(math::Vec3 vertex, math::Vec3 up, math::Vec3 from, math::Vec3 to,
                                      math::Vec3 side, double behind, double r);

  // The angle the ball turns through about the edge, between the walls' normals.
  double turn() const;
  // The unit direction from the edge turned round to the centre at turn φ: `from` at 0, `to` at turn().
  math::Vec3 level(double phi) const;
  // The turn at which the plane contact reaches the face's edge and the ball starts to sink.
  double sinks() const;
  // The centre at turn φ in [0, turn()]: a radius above the plane up to sinks(), then lower.
  math::Vec3 centre(double phi) const;
  // d centre / d φ.
  math::Vec3 tangent(double phi) const;
  // The ball's contacts at turn φ: on the edge turned round, and on the plane or (sinking) on the face's edge.
  math::Vec3 edge_contact(double phi) const;
  math::Vec3 plane_contact(double phi) const;
  // The pivot on the face's edge against the second wall, and the turn about that edge at which the sinking ball
  // comes to it (its centre there is centre(turn())).
  OverEdge pivot() const;
  double pivot_start() const;

  // The stages of the roll: turning on the plane (φ in [0, sinks()]), sinking over the face's edge (φ in
  // [sinks(), turn()]) and pivoting on it (the pivot's turn in [pivot_start(), pivot().turn()]).
  enum class Stage { turning, sinking, pivoting };
  // The short arc of the ball at s of the stage between its two contacts (square to its path, so on its envelope):
  // the point a fraction t of the way from the contact on the edge turned round (pivoting: on the second wall) to
  // the one on the plane or on the face's edge.
  math::Vec3 arc(Stage stage, double s, double t) const;
  // The stretches [t0, t1] of that arc that bound what the ball leaves filled, in order, each longer than a point:
  // the rest lies inside other clear balls, so that the body is creased where a stretch ends inside the arc. Found
  // from `cells` samples of the arc, each end refined by halving: a stretch shorter than a cell may be missed.
  std::vector<std::pair<double, double>> kept(Stage stage, double s, int cells = 64) const;

  // Where the arc of the ball at s of stage `a` meets the envelope of another stage's balls at the fraction t of
  // that arc (an end of a kept stretch): the point on both, by Newton's steps from the ball of the other stages
  // whose nearest one passes through that point, with its place on each. None where no such ball passes within a
  // thousandth of r of it, the steps do not settle within both stages' spans or settle on the ball where one stage
  // hands over to the other, or the point lies inside some other clear ball (no crease of the body).
  struct Crease {
    Stage a, b;
    double sa = 0.0, ta = 0.0, sb = 0.0, tb = 0.0;
    math::Vec3 at;
  };
  std::optional<Crease> crease(Stage a, double s, double t) const;
  // Where, on the arc where the turn hands over to the sinking (φ = sinks()), the sinking pipe's crossing with the
  // turn's round ends, as a share of that arc: there both pipes share the arc, the angle between them vanishing, and
  // the sinking balls just past it take the arc's points where the sinking path bends towards the point by more than
  // its speed squared, (p − c) · c'' > |c'|². With α the angle round the arc from the edge contact and β = behind / r
  // that is cos α + (1 − β²) sin α > 1: short of α = 2 atan(1 − β²).
  double handover_crease() const;
  // The crease where the sinking pipe crosses the turn's round, where it does so on every section of the turn: each
  // turning ball's arc bounds the body from there to its plane contact, sinking balls holding the rest. `samples`
  // points (three or more) from the turn's first section to the handover, drawn together towards the handover (the
  // crease meets the handover arc along it, its share of the arcs going as the root of the turn left), the last at
  // handover_crease(); each on a turning ball (a) and a sinking ball (b). None where some section's last kept
  // stretch does not end there at a crease with the sinking pipe (another pipe crosses the round, or none does).
  std::optional<std::vector<Crease>> turn_crease(std::size_t samples) const;
  // That crease as one cubic spline through more samples until it lies within tol / 2 of both pipes between them;
  // the largest gap found and the points it passes through. None where there is no such crease or no fit holds.
  struct CreaseFit {
    geom::nurbs::curve::NurbsCurve curve;
    double error = 0.0;
    std::vector<Crease> points;
  };
  std::optional<CreaseFit> turn_crease_curve(double tol) const;
  // Where the pivot's pipe takes the turning ball's arc at φ up to the start of its last kept stretch: that end,
  // settled on the crease with a pivoting ball (b), the arc bounding the body from there to its plane contact (on
  // the arc's side towards the edge contact other pipes may take more of it). Found from the arc's samples, else,
  // where they find it whole, from the point where the pivot's pipe dips deepest into it. None where no pivoting
  // ball crosses the arc so, or the arc past the crease does not bound the body.
  std::optional<Crease> pivot_side(double phi) const;
  // The pivot's crease on the turn's round, where the turn's first section is whole: from the first turning section
  // pivot_side() finds it on (its tip, to a bisection's width between even sections) along the sections to the last
  // such one (its end), where the crease runs into the ball the sinking hands over to the pivot on. `samples`
  // sections (three or more) from the tip to the end, drawn together towards both as the square of the turn from
  // each (the crease's place on the arcs goes as its root there); each section's crease, and the turns of the tip and
  // the end. None where the first section is not whole (no other pipe takes any of it, however narrow: near the
  // pinch the sinking pipe may dip into it by far less than the arc's samples), no section is crossed so, or the
  // crossed sections are not one run. Where the end lies short of the handover, the sinking pipe takes the crease on
  // from the last section's (the meet): `rest`, `samples` sections from the end to the handover drawn together
  // towards it as in turn_crease(), each on a turning and a sinking ball, the first at the meet and the last at
  // handover_crease(); none where some section's crease does not carry on so, the arc past it bounding the body.
  struct PivotCrossing {
    double tip = 0.0, end = 0.0;
    std::vector<Crease> sides, rest;
  };
  std::optional<PivotCrossing> pivot_crossing(std::size_t samples) const;
  // The same with its tip and end given (as pivot_crossing found them).
  std::optional<PivotCrossing> pivot_crossing_over(double tip, double end, std::size_t samples) const;
  // That crease as cubic splines, one through the pivot's part and one through the sinking pipe's part on from the
  // meet where there is one, through more samples until each lies within tol / 2 of both its pipes between them;
  // the pivot's part with sections put in between its samples until none lie further apart than its length over the
  // samples (towards the end it sweeps over the arcs within a turn far shorter than its span). The first section is
  // taken whole where other pipes dip into it by no more than tol / 2. None where there is no such crease, a section
  // put in is not crossed so, or no fit holds.
  std::optional<std::vector<CreaseFit>> pivot_crease_curves(double tol) const;
  // The same where the sinking pipe notches the turn's first section instead, from the pinch (its one kept stretch
  // starts at a crease with a sinking ball, the corner where that crease, the first wall's fillet and the round meet;
  // where the arc is whole to its samples, at the end of the pipe's dip into it narrower than they are, found from the
  // point it dips deepest; no point of the arc short of the corner bounding the body) and the pivot's crease runs
  // from a tip past it: three splines end to end, first the sinking pipe's part from that corner over the
  // sections to the tip (where it runs into the pivot's part, on the turn's last section), each section settled from
  // the one before and its arc kept from there to the plane contact, through more even sections until it lies within
  // tol / 2 of both pipes between them; then the pivot's part and the sinking pipe's on to the handover as
  // pivot_crease_curves() has them. None where the first section is not so crossed, the pivot's crease or the sinking
  // pipe's part on to it are not found, or no fit holds.
  std::optional<std::vector<CreaseFit>> notch_crease_curves(double tol) const;
  // The span of the sinking ball's arc at φ that other clear balls take, where it is a single span inside the arc:
  // the arc bounds the body from its edge contact to the first and from the second to its contact on the face's edge.
  // A span narrower than the arc's samples is seen where the turning balls take it. Where the turn's round crosses
  // the arc at a side, that side is settled on the crease. None where the arc is whole or is otherwise split.
  std::optional<std::pair<double, double>> sinking_dip(double phi) const;
  // Where the sinking pipe's dip from the handover closes, when turn_crease() outlines it (running out along one side
  // of the dip and back along the other): the sinking turn furthest along that crease. None where there is no such
  // crease or it does not come about inside the turn.
  std::optional<double> sinking_dip_close() const;
  // Where the round of the straight fillet along the first wall (its balls' centres on the ray back along that wall
  // from centre(0)) crosses the sinking ball's arc at φ, first from its edge contact: the share t of the arc, how
  // far back along the wall from the turn's first section the fillet's ball through that point lies, and the point.
  // None where the round does not reach the arc, or the ball through that point is the turn's first one.
  struct WallCrease {
    double t = 0.0;
    double back = 0.0;
    math::Vec3 at;
  };
  std::optional<WallCrease> first_wall_crease(double phi) const;
  // The sinking pipe's strip along the face's edge, beside the dip, from the handover to the sinking turn `split`
  // short of the dip's close: lofted through the exact arcs of the sinking balls from the turn's crease (the dip's
  // second side) to the contact on the face's edge, u along the sinking (0 at the handover, where the crease is at
  // handover_crease()), v across from the crease; sections at even turns, more of them until the loft lies within
  // tol / 2 of the pipe between them and its crease side within tol / 2 of the turn's round. None where there is no
  // dip outlined so, split does not lie inside it, or no fit holds.
  std::optional<geom::nurbs::surface::NurbsSurface> sinking_strip(double split, double tol) const;
  // The sinking pipe's strip on the dip's first side, where the first wall's fillet takes the sinking arcs: from the
  // handover (where it is the sinking ball's edge contact alone) to the sinking turn `split` short of the dip's
  // close, lofted through the exact arcs from first_wall_crease() to the edge contact, u along the sinking, v across
  // from the crease; sections at even turns, more of them until the loft lies within tol / 2 of the pipe between
  // them, its crease side within tol / 2 of the first wall's round, and each arc's points bound the body. None where
  // there is no dip outlined so, split does not lie inside it, the first wall's round does not take the arcs up to
  // there, or no fit holds.
  std::optional<geom::nurbs::surface::NurbsSurface> sinking_edge_strip(double split, double tol) const;
  // The dip's tip past the strips' end at the sinking turn `split`: the crease round the close on the sinking pipe,
  // from the edge strip's crease end (on the first wall's round) to the other strip's (on the turn's round), each
  // point on the sinking arc whose across t runs between theirs on the section at `split`, where the arc at that t
  // leaves the other balls. Where the first wall's round gives way to the turn's round the crease turns a corner
  // (the three meet there): one cubic for each side of it, first the wall's, each through more points until it lies
  // within tol / 2 of the points found between them; `across` the section's shares at the ends and the corner.
  // None where there is no dip outlined so, split does not lie inside it, the arcs past the close are not whole, or
  // no fit holds.
  struct TipFit {
    std::vector<geom::nurbs::curve::NurbsCurve> curves;
    std::vector<double> across;
    double error = 0.0;
  };
  std::optional<TipFit> dip_tip(double split, double tol) const;
  // The sinking pipe past the strips, from the sinking turn `split` short of the dip's close to the turn's end where
  // the pivot takes over: lofted through the whole arcs of the sinking balls (u along the sinking, v across from the
  // edge contact to the face's edge), sections at even turns, more of them until the loft lies within tol / 2 of the
  // pipe between them. The dip's tip (dip_tip(split, tol)) is a hole in it. None where there is no dip outlined so,
  // split does not lie inside it, or no fit holds.
  std::optional<geom::nurbs::surface::NurbsSurface> sinking_rest(double split, double tol) const;
  // The pivot's pipe, where every arc of it bounds the body (checked on sections at even turns): lofted through the
  // pivot's whole arcs from pivot_start() to its turn's end (u along the pivot, v across as arc() runs, from the
  // second wall's contact to the face's edge), within tol / 2 of the pipe between sections. None where some clear
  // ball takes a point of a checked arc, or no fit holds.
  std::optional<geom::nurbs::surface::NurbsSurface> pivot_pipe(double tol) const;
  // The turn's round where it bounds the body, when the sinking pipe creases it from the turn's first section to the
  // handover (turn_crease_curve(tol)) and no other clear ball takes any of it: the horn torus the turning balls
  // sweep (u the turn from `from`, or its negative where the turn runs clockwise about the plane's normal, v π plus
  // the angle round the section from the edge contact; its own normal
  // points away from the balls' centres, so the face is reversed), bounded by that crease, the handover arc, the
  // contact circle on the plane and the first section, the loop counter-clockwise about the face's outward normal.
  // None where there is no such crease or some other clear ball takes a point of the round inside it (the pivot's
  // pipe crosses it there).
  struct RoundFace {
    geom::surface::Surface surface;
    bool reversed = true;
    std::vector<topo::builder::Piece> loop;
    CreaseFit crease;
  };
  std::optional<RoundFace> turn_round(double tol) const;
  // The turn's round where it bounds the body, when the pivot's pipe creases it from its tip and the sinking pipe
  // maybe takes the crease on to the handover (pivot_crease_curves(tol)): the horn torus as turn_round() has it,
  // bounded by the section at the tip from the pinch (where every turning ball touches the edge turned round) to the
  // crease's start, the crease's splines, the handover arc, the contact circle on the plane and the whole first
  // section back to the pinch. The crease starts a sliver's width from the pinch; past the tip the sliver between
  // them lies on the sinking pipe (to the slack the arcs are kept to). None where there is no such crease, the
  // splines do not run end to end to the handover, some section short of the tip is not whole (to tol / 2), or some
  // other clear ball takes a point of the round past the crease.
  struct PivotRound {
    geom::surface::Surface surface;
    bool reversed = true;
    std::vector<topo::builder::Piece> loop;
    std::vector<CreaseFit> creases;
  };
  std::optional<PivotRound> pivot_round(double tol) const;
  // The turn's round as turn_round(tol), its crease split where the strips end at the sinking turn `split`: from
  // the corner on the first section along the dip's tip on the round (dip_tip(split, tol)'s last cubic) and back
  // along the sinking strip's crease side (sinking_strip(split, tol)) to the handover, so that the round shares those
  // sides with the sinking pipe, and its first section ends at the tip's corner. None where turn_round(tol), the tip
  // or the strip are not found, the tip has no part on the first wall's round, its corner does not lie on the first
  // section, or those sides stray from the round by more than the linear tolerance, or from its fitted crease by more
  // than a thousandth of r (the fits of the crease part most where the pipes meet at a small angle: at the handover
  // and at the corner, where three meet).
  std::optional<RoundFace> turn_round_split(double split, double tol) const;
  // The first wall's fillet from the turn's first section back `depth` along the wall, where the sinking pipe
  // notches it: the cylinder about its balls' centre line (its own normal points away from it, so the face is
  // reversed), bounded by the crease with the edge strip (sinking_edge_strip(split, tol)'s crease side, from the
  // pinch where the turning balls touch the edge turned round), the dip's tip on the wall's round (dip_tip(split,
  // tol)'s first cubic) to the corner on the first section where the turn's round takes over, that section on to the
  // plane contact, the plane contact line, the section at depth and the wall contact line back to the pinch; the loop
  // counter-clockwise about the face's outward normal. Between the pinch and the crease's reach it is a thin fan
  // along the wall contact. `notch` is the crease as pieces from the pinch to the corner, `corner` that point's
  // angle round the first section from the wall contact. None where the strip or the tip are not found, the tip has
  // no part on the wall's round, the corner does not lie on the first section, the crease reaches back to depth, or
  // some clear ball takes a point of the face (checked on a grid over the notch and on whole sections past it).
  struct WallFace {
    geom::surface::Surface surface;
    bool reversed = true;
    std::vector<topo::builder::Piece> loop;
    std::vector<topo::builder::Piece> notch;
    double corner = 0.0;
    double reach = 0.0;
  };
  std::optional<WallFace> first_wall_round(double split, double depth, double tol) const;
  // The sinking pipe's faces where the strips end at the sinking turn `split`, each a loft (sinking_strip,
  // sinking_edge_strip, sinking_rest(split, tol)) with its loop counter-clockwise about its outward normal, which
  // points at the balls' centres. The strip: its crease with the turn's round, the section at the split from there
  // to the face's edge, the face's edge back to the handover and the handover arc down to the crease. The edge
  // strip: its crease with the first wall's round from the pinch, the section at the split from there to the edge
  // turned round, and that edge back up to the pinch. The rest: the edge turned round from the split to the turn's
  // end, the section there, the face's edge back to the split, and the section at the split notched by the dip's
  // tip. Their sides meet each other's, the turn's round (turn_round_split) and the first wall's fillet
  // (first_wall_round) end to end. None where a loft or the tip is not found or the tip has no part on the first
  // wall's round.
  struct PipeFace {
    geom::surface::Surface surface;
    bool reversed = false;
    std::vector<topo::builder::Piece> loop;
  };
  struct SinkingFaces {
    PipeFace strip, edge_strip, rest;
  };
  std::optional<SinkingFaces> sinking_faces(double split, double tol) const;
  // The pivot's pipe as a face (pivot_pipe(tol)), its loop counter-clockwise about its outward normal (at the
  // balls' centres): the contact on the second wall, the last section, the face's edge back and the first section,
  // which the sinking rest ends on. None where the pipe is not found.
  std::optional<PipeFace> pivot_face(double tol) const;
  // The body the ball leaves about the corner, from the first wall's fillet `depth` back along the wall to the
  // pivot's end (where the fillet down the face beyond takes over), the strips split at the sinking turn `split`:
  // the round, the notched fillet and the pipes' faces, closed by planar faces on the plane (carried on past the
  // face's edge to the pivot's last section, which lies on it), on both walls (the edge turned round between them
  // up to the turn's last edge contact, the first wall's face on up to the pinch) and across the fillet at depth.
  // Else the refusal, with the reason.
  Result<topo::Solid> corner_piece(double split, double depth, double tol, std::uint64_t tag = 0) const;
  // Where the pivot's pipe creases the turn's round from its tip and the sinking pipe takes the crease on from the
  // meet to the handover (pivot_round(tol) with both splines), and the sinking dip never closes: the round, the
  // sinking pipe's strip and the pivot's pipe, each trimmed to where it bounds the body. The strip: lofted through the
  // exact arcs of the sinking balls from the crease with the turn's round to the face's edge, from the handover to the
  // turn's end (u along the sinking, v across), its loop the crease's sinking part, the handover arc, the face's edge
  // and the last section back to the meet. The pivot's pipe: lofted through the pivot's whole arcs as pivot_pipe(tol)
  // has it, bounded by its wall contact, its last section, the face's edge and its first section from there to the
  // meet, then the crease's pivot part back to the tip, which lies on the edge turned round below the last edge contact, and that edge up to
  // the first section's wall contact. Their sides meet each other's and the round's end to end. None where the round
  // is not found, the tip lies off the edge turned round (save where the turn is square and the tip lies off it by the
  // first wall's fillet's sliver there, in the second wall's plane, or where it lies within the tolerance of that edge
  // and of the first section at its height, see crossed_piece) or the meet off the turn's last
  // section, a loft's fit does not hold, or some clear ball takes a point of the strip's arcs or of the pivot's
  // sections past the crease.
  struct CrossedFaces {
    PivotRound round;
    PipeFace strip, pivot;
  };
  std::optional<CrossedFaces> crossed_faces(double tol) const;
  // The block of the walls' wedge the piece about such a corner takes in: the prism over the triangle on the plane
  // from the vertex to the first wall's fillet's end `depth` back along that wall and to the pivot's last contact on
  // the second wall, up to the pinch (a radius over the plane). Along the edge turned round from the pinch down to
  // the last edge contact and on to the tip the round and the pivot's side lie on that edge to the tolerance, so that
  // the piece alone would meet the body there with no thickness: with the block it takes in that edge, and its faces
  // on the walls are gone. `depth_in` is the largest of the signed distances to its faces' planes: negative inside,
  // and no more than the distance outside.
  struct Block {
    math::Vec3 vertex, first, second, up;
    double height = 0.0;
    double depth_in(math::Vec3 p) const;
    // The prism as a body, its faces tagged `tag`.
    Result<topo::Solid> solid(std::uint64_t tag = 0) const;
  };
  Block crossed_block(double depth) const;
  // The body the ball leaves about the corner where the pivot's pipe creases the round (crossed_faces(tol)), from
  // the first wall's fillet `depth` back along the wall (whole, the first section being whole) to the pivot's end,
  // joined with crossed_block(depth): the round, the sinking pipe's strip, the pivot's pipe and the fillet, closed by
  // planar faces on the plane (carried on past the face's edge to the pivot's last section and across the block),
  // across the fillet at depth, and the block's top, its end and its face on the second wall above the pivot's
  // contact. Above the tip the round is a sliver narrower than the tolerance between its first section and the one
  // at the tip (each section rises to the pinch as the first does, tangent to the edge turned round, so that above
  // the tip the round lies no further from that edge than the tip, off it as the square of the tip's share of its
  // section): it ends on its first section at the tip, and the fillet meets the pivot's side and then the second
  // wall on the edge turned round from the tip up to the pinch. Where the fillet stands off that edge by more than
  // the tolerance above the last edge contact, the sinking balls take its sliver by the edge, and the tip lies off the
  // edge by that sliver: where the turn is square and the sinking pipe's strip there lies within tol / 2 of the second
  // wall's plane (which holds the first section), the fillet runs whole up its first section to the pinch and the
  // second wall's face is carried on over the sliver, from the first section above the tip to the tip and the last
  // edge contact; `sliver_taken` false refuses it instead (where the face ends near the corner over another edge too,
  // which the checks against this ball do not know: the balls there may sink over that edge as well). Else the
  // refusal, with the reason.
  Result<topo::Solid> crossed_piece(double depth, double tol, std::uint64_t tag = 0, bool sliver_taken = true) const;
  // Where the sinking pipe notches the turn's first section and the pivot's pipe creases the later sections, and the
  // sinking dip never closes (notch_crease_curves(tol)): the faces the body is bounded by about the corner. The round
  // as pivot_round() has it, bounded by the first section from the plane contact to the corner, the crease's three
  // splines, the handover arc and the contact circle (from the pinch to the crease its arcs lie on the sinking or the
  // pivoting balls or inside them, to the linear tolerance). The first wall's fillet `depth` back along the wall, as
  // first_wall_round() has it, notched along its crease with the sinking pipe from the pinch to the corner. The
  // sinking pipe lofted through its whole arcs from the handover to the turn's end as sinking_rest() has them, twice:
  // its strip along the edge turned round, bounded by that edge from the pinch to the last edge contact, the last
  // section on to the tip, the crease's first part back to the corner and the fillet's crease back to the pinch; and
  // its strip along the face's edge as crossed_faces() has it. The pivot's pipe as crossed_faces() has it, dipped short
  // of the pivot's crease's furthest reach, its first section from the face's edge to the meet, the crease's pivot
  // part back to the tip and the first section on to the last edge contact. None where any of them is not found, the
  // tip or the meet lie off the turn's last section, or some clear ball takes a point of an arc checked kept.
  // Where the notch runs deeper and the pivot's pipe creases no section, the sinking pipe alone creases the round,
  // from the corner to the handover (as turn_crease() has it, fitted onto the sinking arcs' sheet too), and its dip
  // closes past the corner, where the fillet's crease, run back along the wall past the corner's sinking arc, comes
  // back to meet the round's: the round bounded by that one crease, the fillet notched along its crease; the sinking
  // pipe one face (`edge_strip`, no `strip`) lofted through its whole arcs from the handover to the turn's end, its
  // loop the edge turned round, the last section, the face's edge, the handover arc, the round's crease and the
  // fillet's; the pivot's pipe whole as pivot_pipe() has it. That loft folds over across the dip, where a point's
  // nearest place on it need not be its own, and notched_piece() finds it invalid.
  struct NotchedFaces {
    PivotRound round;
    WallFace wall;
    PipeFace edge_strip;
    std::optional<PipeFace> strip;
    PipeFace pivot;
  };
  std::optional<NotchedFaces> notched_faces(double depth, double tol) const;
  // The body the ball leaves about such a corner, from the first wall's fillet `depth` back along the wall to the
  // pivot's end: notched_faces(depth, tol), closed by planar faces on the plane (carried on past the face's edge to the
  // pivot's last section), on both walls (the edge turned round between them up to the last edge contact, the first
  // wall's face on up to the pinch) and across the fillet at depth. The notch may be narrower than the first section's
  // samples (found where the sinking pipe dips into it deepest); `narrow_taken` false refuses such a notch instead
  // (where the face ends near the corner over another edge too, which the checks against this ball do not know).
  // Else the refusal, with the reason.
  Result<topo::Solid> notched_piece(double depth, double tol, std::uint64_t tag = 0, bool narrow_taken = true) const;
  // The span of a stage's parameter, and its ball's centre there.
  std::pair<double, double> stage_span(Stage stage) const;
  math::Vec3 stage_centre(Stage stage, double s) const;

  // Signed distances to the plate (the plane's side of both the plane and the face beyond) and to the wedge between
  // the walls (negative inside).
  double plate_distance(math::Vec3 p) const;
  double wall_distance(math::Vec3 p) const;
  // Distance from p to the set of centres a ball of radius r may take clear of both near the vertex: p lies in such
  // a ball when it is below r.
  double clearance(math::Vec3 p) const;
  // The same, or once a free centre is found nearer than stop, the distance to that one (below stop).
  double clearance(math::Vec3 p, double stop) const;
  // p lies in the air and in no such ball: the rolling ball leaves it filled.
  bool filled(math::Vec3 p) const;
};

}  // namespace cadkernel::ops::blend
