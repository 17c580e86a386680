// The ball down the corner of a plate's side and a box wall crossing it that leans back over the plate, where the
// wall runs past the side for less than the fillet's reach: the ball touching the side rests on the wall's upright
// end edge U (or, where U stands close to the side, on the box's end face past it). Up at the plate's top side edge
// L it pivots on L still touching the box there, its centre where the cylinder a radius about L meets the box's
// offset; over the top it touches the top and the box, back to where it touches the wall and the straight fillet
// along the top takes over. U stands square to L (along the top's normal), past the side by less than a radius.
// Across the pivot the centre's place along L turns back where the centre passes over U: the pipe folds there. The
// balls before the fold (over the top) and after it (down the side) cut into each other's pipe, which the body
// leaves creased where the two pipes cross.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cadkernel/error.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/ops/blend/crease.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/builder.hpp"

namespace cadkernel::ops::blend {

struct RestPivot {
  // L's point level with U along L, the unit direction along L towards the ball's side of U, the side's and the
  // top's outward unit normals.
  math::Vec3 o, along, side, top;
  // How far U stands past the side, and the ball's radius.
  double past = 0.0;
  double r = 0.0;
  // The angle about U, from `along` towards `side`, of the wall's outward normal: the centre's direction from U
  // where the ball touches the wall too. The end face beyond U faces a right angle further on.
  double handover = 0.0;
  // Where the path starts over the top, as an offset along `side` from L (negative): a radius short of the
  // handover, or of L where the ball touching the wall comes onto L before it rests on U.
  double from = 0.0;
  // How far down the side the path runs past the pivot, in radii.
  double down = 1.0;

  // From L (a point of it and its direction), the side's and the top's outward normals, a point of U, the wall's
  // outward normal and which side of U along L the ball lies on (a direction along L). None where the faces are not
  // square, U does not stand along the top's normal past the side within a radius, the wall does not lean back over
  // the plate facing the ball's side, or the radius is not positive.
  static std::optional<RestPivot> new_(math::Vec3 l, math::Vec3 dir, math::Vec3 side, math::Vec3 top, math::Vec3 u,
                                       math::Vec3 wall, math::Vec3 towards, double r, double down = 1.0);

  // The path's parameter: [0, 1] over the top from `from` to L (along the wall, round U, along the end face), [1, 2]
  // the pivot on L from over the top to level with the side, [2, 2 + down] down the side. Throughout, the ball
  // touches the box at the wall, U or the end face, whichever is nearest.
  double end() const { return 2.0 + down; }
  // Where the centre passes over U on the pivot: the pipe's fold.
  double fold() const;
  math::Vec3 centre(double t) const;
  // The centre's offset along `side` from L.
  double cross(double t) const;
  // The unit directions from the centre to the ball's two contacts: the top, L or the side first, the box second.
  std::pair<math::Vec3, math::Vec3> contacts(double t) const;
  // The pipe's point a fraction `across` of its section from the first contact to the second.
  math::Vec3 envelope(double t, double across) const;
  // How far p lies outside every ball of the path over [t0, t1]: negative inside one.
  double gap(math::Vec3 p, double t0, double t1) const;
};

// The short wall's corner at a solid's edge e, faces and edges by index: e straight between the plate's side and a
// wall crossing it (both planes), U the wall's straight edge along e past the side by less than r and short of the
// contact on the wall of the ball touching both, the end face beyond U, L the side's straight edge square to e at e's
// end, and the top beyond L, its normal along e out of that end.
struct PivotCorner {
  RestPivot pivot;
  std::size_t side = 0, wall = 0, end = 0, top = 0, l = 0, u = 0;
};

// None where e is not such a corner's edge, or the corner's pivot is refused (RestPivot::new_). With `at`, only the
// corner at e's end there.
std::optional<PivotCorner> pivot_corner(const topo::Solid& solid, std::size_t e, double r,
                                        std::optional<math::Vec3> at = std::nullopt);

// Where the pipe past the fold crosses the pipe before it. Just past the fold the section of a ball lies in the balls
// before the fold nearly all across; the dip closes at `closes`, on the pivot or a little way down the side. The
// crease runs from the fold's section where the dip's side by the box leaves it, short of the box contact (where the
// pipe's own crossing before the fold, own_crossing, ends; the contact itself where the section lies on the balls
// before the fold up to it), along that side to the dip's deepest point where it closes, and back up the side by L
// (on L itself where the contacts before and after the fold meet there, which stays a sharp edge) to the fold's
// contact on L.
struct RestPivotCrease {
  // `samples` points from the fold to the close, then `samples` - 1 back; each point's turn is the path's t.
  std::vector<CreasePoint> points;
  double closes = 0.0;
};

// None where the dip does not close, once, on the path past the fold, a section leaves the balls before the fold
// between its sides, or the crease lies in a ball past the fold.
std::optional<RestPivotCrease> crease(const RestPivot& pivot, std::size_t samples);

// The crease as cubics end to end in its order, from the fold's section by the box to the close and back by L to the
// fold, split where it bends: where the path moves on down the side (t = 2), where the box contact passes between the
// wall, U and the end face, and where the side by L leaves L (`leaves`: the last section whose end by L lies on the
// balls before the fold, on L, so no later than t = 2; the close where it stays on L up to it). Round the close, where
// the crease turns back smoothly, one piece runs from the last split by the box to the last by L. Its first point is
// own_crossing's last.
struct RestPivotCreasePiece {
  // The span of its sections past the fold in the crease's order (falling on the side by L), and which side: by L, or
  // (`round`) from the side by the box through the close to the side by L.
  double t0 = 0.0, t1 = 0.0;
  bool by_l = false, round = false;
  // Crease points at its sections, drawn together towards both ends, and a cubic through them within `error` of both
  // pipes (a radius from the nearest centres before and past the fold, inside no ball) between them.
  std::vector<CreasePoint> points;
  geom::nurbs::curve::NurbsCurve curve;
  double error = 0.0;
};
struct RestPivotCreaseCurves {
  std::vector<RestPivotCreasePiece> pieces;
  double closes = 0.0, leaves = 0.0;
};

// The crease's pieces, each within tol. None as crease(), or where a piece's fit within tol does not hold.
std::optional<RestPivotCreaseCurves> crease_curves(const RestPivot& pivot, double tol);

// How far q lies off the pipe of the path's balls over [t0, t1]: its distance to the nearest section circle (about
// a centre, in the plane of its two contacts).
double pipe_off(const RestPivot& pivot, math::Vec3 q, double t0, double t1);

// A sheet of the pipe over the path's span [t0, t1], lofted through its exact sections: u runs along the path (the
// sections at u = (t - t0) / (t1 - t0)), v across each section from the first contact (v = 0) to the box's.
struct RestPivotSheet {
  double t0 = 0.0, t1 = 0.0;
  geom::nurbs::surface::NurbsSurface surface;
};

// The pipe over [t0, t1] in sheets split where the path bends (the stages' ends, and where the ball's box contact
// passes from the wall to U and from U to the end face), each within tol of the pipe. An error where a section
// turns through a half turn or no fit holds.
std::expected<std::vector<RestPivotSheet>, Error> pipe_sheets(const RestPivot& pivot, double t0, double t1, double tol);

// A point of a trim line on a sheet.
struct SheetPoint {
  std::size_t sheet = 0;
  double u = 0.0, v = 0.0;
};

// The pipe before the fold and the pipe past it, and the crease on each (its points in the crease's order). Where
// the crease runs on L its points lie on the sheets' first side (v = 0): the sheets end on L there. On the pivot the
// pipe before the fold also lies inside its own earlier balls between its contacts, from a little past the pivot's
// start (at once in some corners) to the fold, the dip deepening to some hundredths of a radius there. What bounds
// those balls there is the same pipe's earlier sections (over the top and early on the pivot), not one ball's sphere:
// the sheet crosses itself, and that crossing, where no ball past the fold covers it (by the box, near the fold), is
// the rest of its trim beside the crease (own_crossing, which runs on into the crease's side by the box at the fold).
struct RestPivotSheets {
  std::vector<RestPivotSheet> before, after;
  std::vector<SheetPoint> on_before, on_after;
};

// Both pipes fitted within tol over the whole path and the crease (`samples` as crease()) placed on each, every
// trim point within tol of its crease point. An error where the crease is not found, a fit does not hold, or a
// crease point does not lie on its sheet within tol.
std::expected<RestPivotSheets, Error> pivot_sheets(const RestPivot& pivot, std::size_t samples, double tol);

// Where the pipe before the fold crosses itself by the box, where the ball comes onto U over the top (its box contact
// stays put on U from there to the pivot's start). Each section on the pivot lies in the balls before the fold from
// near L across to a point short of the box contact, where it crosses the same pipe's earlier sections, those where
// the ball still rolls along the wall short of U: the crossing runs from that contact at the pivot's start to the
// fold's section. Those earlier sections lie in the pivot's balls short of it too; both sheets bound the balls from
// the crossing towards the box.
struct RestPivotCrossing {
  struct Point {
    // Its place on the section on the pivot (the path's t and the fraction across), on the earlier section it crosses,
    // and the point.
    double turn = 0.0, across = 0.0;
    double earlier = 0.0, earlier_across = 0.0;
    math::Vec3 at;
  };
  // From the pivot's start to the fold, drawn together towards both.
  std::vector<Point> points;
  // A cubic through the points, within `error` of both pipes' sheets and clear of the balls before the fold between
  // them.
  geom::nurbs::curve::NurbsCurve curve;
  double error = 0.0;
};

// The crossing, its cubic within tol. None where the ball comes onto U only on the pivot, a section on the pivot does
// not lie in the earlier balls as one stretch ending short of the box contact, a point does not lie on a section over
// the wall, or no fit within tol holds.
std::optional<RestPivotCrossing> own_crossing(const RestPivot& pivot, double tol);

// The crossing's points on the sheets before the fold (pivot_sheets), each within tol of its point: on the pivot's
// sections (the later sheet) and on the earlier sections over the wall. An error where one does not lie on its sheet.
struct CrossingOnSheets {
  std::vector<SheetPoint> later, earlier;
};
std::expected<CrossingOnSheets, Error> crossing_on_sheets(const RestPivotSheets& sheets, const RestPivotCrossing& crossing,
                                                          double tol);

// A face of the corner's pipes on one of their sheets: the sheet's surface, whether the face runs against its normal,
// and its loop, counter-clockwise about the face's outward normal, which points into the balls (the body's face).
struct PivotFace {
  geom::surface::Surface surface;
  bool reversed = false;
  std::vector<topo::builder::Piece> loop;
};

// The pipes' faces by the box, bare between the ball's box contact and the crossing or the crease, from U's point
// where the ball comes onto U (the pivot's start) towards the close: on the sheet over the pivot to the fold, between
// the crossing (own_crossing), the fold's section and U; past the fold on each sheet the crease's side by the box runs
// over, between it, the sections where those sheets meet and the box contact, on the crease's piece round the close
// to its point nearest 0.7 of the way from the piece's start to the close (`ends`: its section), short of where the
// crease comes onto the close's section tangentially. Each side exact (the sections' arcs, U) or a fitted curve (the
// crossing, the crease, the box contact on the end face). A face is halved along its trim where a side does not lie
// on its surface as the body's check finds it (where the sheet comes back near the face, the nearest point of the
// whole sheet may be sought on that part). An error where a trim does not end on its sheet's section.
struct BoxSideFaces {
  std::vector<PivotFace> faces;
  // Where they end on the crease: its section, the fraction across and the point.
  double ends = 0.0, across = 0.0;
  math::Vec3 at;
};
std::expected<BoxSideFaces, Error> box_side_faces(const RestPivot& pivot, const std::vector<RestPivotSheet>& before,
                                                  const std::vector<RestPivotSheet>& after,
                                                  const RestPivotCrossing& crossing,
                                                  const RestPivotCreaseCurves& crease, double tol);

// The pipe past the fold's other faces, bare beside the faces by the box (box_side_faces, ending at `from`, its split
// point on the crease): one on each sheet from where the crease's side by L leaves L to the pipe's end. Before the
// sheet holding the close, the strip between the side by L and the first contact (on L, or down the side); on that
// sheet, the face round the close between the section at the split, the crease from the split round the close and
// back by L, the first contact and the box contact (cut in two along the section through the crease's point by L
// nearest the split where a side does not lie on its surface as the body's check finds it: the sheet comes back near
// it across the dip); past it, whole sheets. An error where the side by L stays on L up to the close, or a side does
// not lie on its face's surface as the body's check finds it.
std::expected<std::vector<PivotFace>, Error> past_fold_faces(const RestPivot& pivot,
                                                             const std::vector<RestPivotSheet>& after,
                                                             const RestPivotCreaseCurves& crease,
                                                             const BoxSideFaces& from, double tol);

// The pipe before the fold's faces over the top, bare between the path's start, the first contact (on the top, then
// on L), the box contact on the wall up to U's point where the ball comes onto U, the crossing (own_crossing) and the
// crease from the fold's section by the box through the close to where it comes onto L: one on each sheet it runs
// over, cut along the sections where those sheets meet (the one where the ball comes onto U, and the pivot's start
// where the crease comes onto L on the pivot). An error where the sheets over the top are not cut there, the crease
// does not cross such a section once, or a side does not lie on its face's surface as the body's check finds it.
std::expected<std::vector<PivotFace>, Error> before_fold_faces(const RestPivot& pivot,
                                                               const std::vector<RestPivotSheet>& before,
                                                               const RestPivotCrossing& crossing,
                                                               const RestPivotCreaseCurves& crease, double tol);

// Each face's fitted and exact sides split at every end of another's that lies on them, so that faces meeting along a
// trim share its edges.
void split_shared_sides(std::vector<PivotFace>& faces);

// The planes closing the piece at the path's ends: on each end section the sheet's free sides there, from the first
// contact to the box's, and the segments from the box contact to the corner where the first contact's face meets the
// box's face the piece lies against (the face the ball touches, the wall where it rests on U) and back to the first
// contact, counter-clockwise about the normal leaving the path. An error where the sides on a section do not run as
// one chain from one contact to the other, or the corner does not lie on that face. Down the side, touching the end
// face whose corner with the side lies past U, the outline runs along it to U and round U along the wall to the
// wall's corner with the side; an error there where a ball clear of the box and the side (a radius off the side, or
// off the wall, the end face or U) reaches into that outline.
std::expected<std::vector<PivotFace>, Error> pivot_caps(const RestPivot& pivot, const topo::Solid& sheet);

// How far the corner's faces get: the pipe before the fold crossing itself by the box, the crease fitted, the pipes
// fitted, the faces by the box made and made into a valid open body (its faces sharing the sections where they
// meet), the pipe past the fold's other faces made and all of them a valid open body, then the pipe before the fold's
// faces over the top made and the whole a valid open body, its faces named tag; then the caps at the path's ends
// (pivot_caps) made and the whole with them a valid open body, its rim on the body's faces; then the faces closing it
// on the body (pivot_closing) made and the whole a valid closed body, the piece.
struct PivotFaces {
  enum class Stage : std::uint8_t {
    no_crossing,
    no_crease,
    no_sheets,
    no_box_faces,
    box_invalid,
    no_past_faces,
    past_invalid,
    no_before_faces,
    before_invalid,
    valid,
    no_caps,
    caps_invalid,
    capped,
    no_closing,
    closing_invalid,
    closed
  };
  Stage stage = Stage::no_crossing;
  // Why it stopped, where it did.
  std::string why;
  // The faces by the box, then those of the pipe past the fold, then those before it over the top.
  std::vector<PivotFace> faces;
  std::size_t box_faces = 0, past_faces = 0;
  // Where the faces by the box end on the crease (BoxSideFaces::ends).
  double ends = 0.0;
  // The pipes' faces as one open body, and (capped) with the caps at the path's ends.
  topo::Solid sheet;
  std::vector<PivotFace> caps;
  topo::Solid capped;
  // The faces on the body closing it (pivot_closing), and the piece they close: a valid closed body.
  std::vector<PivotFace> closing;
  topo::Solid closed;
  // Whether the pipes' faces were made into a valid open body (from the stage `valid` on).
  bool open_valid() const { return stage >= Stage::valid; }
};
// The faces on the body closing the capped pipes (`capped`, pivot_faces) into the piece: on the top, the side and the
// wall, each bounded by its stretch of the sheet's free sides (the rim) and, from that stretch's end back to its
// start, by the body's edges between those faces (L, the side's and the top's edges along the wall), straight on
// where both ends lie on one of them, else through the corner where they meet. A run of the rim on L goes with the
// face beside it whose edge along L runs on past the run's far end from the corner; a run on U with the wall. A
// stretch on the end face between two of the wall's (the ball down the side touching it, its cap round U) closes on
// U, and the wall's face runs down U past it. Each faces the body (its outward normal into it). An error where the
// rim does not run as one loop, a side lies on none of the faces, a stretch on the end face lies between other
// faces, or a face holds more than one stretch of the rim.
std::expected<std::vector<PivotFace>, Error> pivot_closing(const RestPivot& pivot, const topo::Solid& capped,
                                                           double tol);

PivotFaces pivot_faces(const RestPivot& pivot, double tol, std::uint64_t tag);

}  // namespace cadkernel::ops::blend
