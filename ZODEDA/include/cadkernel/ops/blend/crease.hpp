// Where a pivoting ball's pipe folds over a plane (OverEdge::folds()): a face of the edge leans back over the plane,
// and near the end of the turn onto that face the pipe runs into the round of the straight fillet along it. The
// rolling ball's body there is bounded by the pipe outside that round and by the round outside the pipe, the two
// meeting along the crease where they cross. The crease leaves the fillet's end circle, where pipe and round are
// tangent, runs down the round past the end section and comes back up to the end circle.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cadkernel/error.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/ops/blend/end_rest.hpp"
#include "cadkernel/ops/blend/over_edge.hpp"
#include "cadkernel/topo.hpp"

namespace cadkernel::ops::blend {

struct CreasePoint {
  // The pipe's parameters there: the turn (EndRest::envelope's w) and the fraction across its section (as
  // OverEdge::envelope).
  double turn = 0.0;
  double across = 0.0;
  math::Vec3 at;
};

struct Crease {
  // The round is the one of the fillet along the second face (the turn's end), else along the first.
  bool second = true;
  // In order along the crease: the first and the last on the end circle, the turn running away from that end to
  // the crease's deepest point and back.
  std::vector<CreasePoint> points;
  // The turn where the crease comes about, furthest back from the end: how far over the turn the round holds the
  // pipe.
  double reach = 0.0;
};

// How far p lies outside the round of the straight fillet along the first face (second: the second face), taken as
// a whole cylinder about its centre line: negative inside.
double round_gap(const OverEdge& ball, bool second, math::Vec3 p);

// The crease of a pipe folding over a plane wall, sampled at `samples` turns down each side (two or more), the
// deepest point shared. None where the pipe does not fold, the wall is round, both faces lean back over the plane,
// or the pipe does not enter the round as a single dip from the end circle that closes before the turn's start; and,
// where the ball rests on the plane's end towards the leaning face, where the crease or the pipe outside the round
// lies in another of its balls.
std::optional<Crease> crease(const OverEdge& ball, std::size_t samples);

// How far p lies outside the round of the fillet resting on the end edge, taken as a whole cylinder about its centre
// line: negative inside.
double round_gap(const EndRest& rest, math::Vec3 p);

// The crease where the pipe of the ball round the corner and pivoting on (EndRest::envelope, its parameter the
// points' turn) runs into the round of the fillet resting on the end edge, from the end circle at the corner's level
// down and back, as crease() samples it. None where the pipe does not enter the round as a single dip from the end
// circle that closes before the pivot's far end, or the crease or the pipe outside the round lies in another ball
// of the path.
std::optional<Crease> crease(const EndRest& rest, std::size_t samples);

// How far p lies outside the balls of the top's path before its turn (TopRest): the straight fillet along the first
// face and the ball rolling round the end edge. Negative inside.
double round_gap(const TopRest& top, math::Vec3 p);

// How far p lies outside the round of the fillet down the second face resting on the end edge past the top's turn
// (the cylinder a radius about the line through the turn's last centre along the end edge), taken whole, above the
// first face too: negative inside. Early over the turn that round, not the pipe, bounds the body by the pivot edge,
// where the pipe folds into the turn's later balls.
double side_gap(const TopRest& top, math::Vec3 p);

// Where the pipe over the top's turn (TopRest::envelope past 1, the points' turn its parameter) comes out of the
// balls before the turn. Early over the turn the pipe lies in those balls nearly across its whole section; the dip
// closes at `reach`. The crease runs from the end edge's contact at the turn's start down the dip's side by that
// edge and, past the reach, back up the side by the pivot edge, until it runs into the pipe's fold by the pivot
// edge (there the edge contact runs back along the edge and the pipe passes inside later balls of the turn).
struct TopCrease {
  // `samples` points from the turn's start to the deepest point at the reach (or to where the crease ends short of
  // it), then, past the reach, `samples` - 1 more back up the other side.
  std::vector<CreasePoint> points;
  double reach = 0.0;
  // The turn of the crease's last point, and whether it lies past the reach on the pivot edge's side.
  double meets = 0.0;
  bool past_reach = false;
};

// None where the pipe does not leave those balls as a single dip from the turn's start that closes before its end,
// or the dip's edge from the end edge's contact does not run clear of the turn's other balls up to one point and
// inside them from there.
std::optional<TopCrease> crease(const TopRest& top, std::size_t samples);
// The sides of the dip of the top's section at turn w (TopRest::envelope's), as crease(TopRest) finds them: where the
// section passes into and out of the balls before the turn. None where it does not dip into them.
std::optional<std::pair<double, double>> dip_sides(const TopRest& top, double w);

// Where the pipe of the top (TopRest::envelope, round the end edge and over the turn) passes into the turn's later
// balls, its own other sheet by the pivot edge, or into the side round (side_gap): the start of each section's kept
// stretch by the contact on the first face (over the turn, on the pivot edge). Round the end edge the seam runs
// across the section towards that contact, which it reaches at the turn's start. Over the turn, where the edge
// contact runs back along the pivot edge, the seam is that contact itself, which a later ball touches too (the pipe
// bounds the body there along the edge alone), up to near the fold's tip, where that ball comes within a fiftieth
// of the turn of the section's own. On walls further off square the seam leaves the later balls for the side round
// about the turn's start, where their other ball reaches the turn's end, and comes back to them on the pivot edge
// further on. Followed from the straight fillet's end section on, each section's place found from the last one's by
// Newton's method: a radius from the other ball's centre and square to its path there (where the two balls' own
// sections meet), on the pivot edge where the two edge contacts meet, or on the side round.
struct TopSeam {
  struct Point {
    // The pipe's parameters there (TopRest::envelope's w and t), the point, and the other ball's turn (its centre's
    // s; 2 on the side round).
    double turn = 0.0;
    double across = 0.0;
    math::Vec3 at;
    double other = 0.0;
    bool side = false;
  };
  // The seam over the turns [from, to], in order.
  std::vector<Point> points;
  double from = 0.0;
  double to = 0.0;
  // Cubics through points found along it, within tol of the points found between theirs, in order, split at the
  // turn's start and where the seam passes between a later ball and the side round; for each, whether it lies on the
  // side round.
  std::vector<geom::nurbs::curve::NurbsCurve> curves;
  std::vector<bool> sides;
  // Where the crease (crease(TopRest)) is found: how far the seam's end at `to` lies from the crease's last point.
  double off_crease = INFINITY;
};

// The seam ends where it enters the balls before the turn (the crease takes over), near the fold's tip over the turn,
// or at the turn's end. None where the straight fillet's end section has no such stretch, the seam is lost from one
// section to the next (round the end edge its other ball comes within a fiftieth of the turn of the section's own,
// or Newton's method fails), a section's place lies in a clear ball, two pieces do not meet within tol where it
// passes from one to the other, or no fit within tol holds. (Two pieces round the end edge found up to a hundred
// tolerances apart, where the seam passes from one later ball to another, are joined by their chord where the seam's
// places between lie on it: a piece of its own.)
Result<TopSeam> own_seam(const TopRest& top, double tol);

// The outline of the band of the top's pipe that bounds the body (the stretches TopRest::kept keeps of its sections
// round the end edge and over the turn), from the pieces that follow it. Round the end edge each section's stretch
// by the contact on the first face starts on the seam. Over the turn the stretch from the contact on the end edge
// ends on the crease's side by that edge (past the crease's end short of its reach, on the seam, where the later
// sections meet the turn's first balls), and the one by the pivot edge starts on the seam, past the seam's end on
// the crease's other side (where the crease runs past its reach), or at the pivot edge's contact itself (the pipe
// bounds the body along the edge alone). Checked at `sections` sections over the path: every end of a kept
// stretch a thousandth of the section or more from both contacts lies within tol of the piece that follows it there.
struct TopBand {
  TopCrease crease;
  TopSeam seam;
};
// None where the crease is not found (crease(TopRest)), the seam is refused (own_seam's sentence), or a stretch ends
// where no piece follows it (the sentence names the turn, the stretch and what its end lies on).
Result<TopBand> top_band(const TopRest& top, double tol, int sections = 40);

// The band's faces where its outline is the one most walls have: the crease runs on past its reach back up to the
// pivot edge's contact at the turn's start, and over the turn the seam is that contact itself (on no side round).
// The pipe over the turn (fitted within tol) from the contact on the end edge to the one on the pivot edge, less the
// dip along the crease (a cubic through its points within tol of those between), in two faces split at a point of
// the crease a fiftieth of the turn or more on (where the strip below is some times what the builder tells apart
// across; with `at_sample`, at the first of the crease's fitted points past that share instead): from the turn's
// start, where every section leaves the end edge's contact along that edge, the strip between that contact and the
// crease lofted on its own; and the strip of the pipe round the end edge (exact) from the seam to the contact on the
// first face (the seam there in one piece or several, where short of the turn's start it passes from one later ball
// to another). The crease runs on the straight
// fillet's round from the end edge's contact to where the seam starts on that fillet's end section, and along the
// seam from there. Where the crease ends short of its reach (walls further off square), it ends on the seam's place
// at the turn's start, and the seam runs on over the turn from there where the later sections meet the first balls,
// up to the turn's end section, then along the side round (or later balls) onto the pivot edge's contact: the pipe
// over the turn's face runs from the end edge's contact along the turn's end section to the seam, back along it and
// down the crease; a fourth face, the sliver of the pipe from the turn's start to where the seam comes onto the
// pivot edge's contact, lies between that contact and the seam; and the pipe round the end edge runs across the
// turn's start section from the seam to that contact. Made into one open body and checked, its faces tagged tag;
// else the stage it stopped at and why. Where that body is not valid, short of the reach the pipe over the turn is
// fitted again across only from the end edge's contact to halfway between the seam's end on the turn's end section
// and the pivot edge's contact: just past the turn's start the sections by that contact run through the seam's end
// again, a second sheet the face's outline may be laid on.
struct TopBandFaces {
  enum class Stage : std::uint8_t { no_band, other_outline, no_pipe, no_crease, off_seam, invalid, valid };
  Stage stage = Stage::no_band;
  std::string why;
  std::optional<topo::Solid> sheet;
};
TopBandFaces top_band_faces(const TopRest& top, double tol, std::uint64_t tag = 0, bool at_sample = false);
// Where the band's faces (top_band_faces' sheet) are to be closed into the top's piece: what each of its edges used
// by one face alone lies on, of the surfaces bounding the top's prisms less the side round (top_piece_parts): the
// first face's plane, the wall's, the second face's, the balls before the turn (round_gap: the straight fillet's round
// and the ball round the end edge) and the side round (side_gap), and for a top whose ball goes onto the face beyond
// (gap_top) that face's plane, checked within tol at 17 points along it. In edge order, with the edge's index; the
// sentence names the first edge that lies on none of them.
struct TopBandRim {
  std::size_t edge = 0;
  std::string_view on;
};
Result<std::vector<TopBandRim>> top_band_rims(const TopRest& top, const topo::Solid& sheet, double tol);

// Where the ball resting on the plane's end past a turn (OverEdge::rest, second) leaves the plane for that end, its
// path bends sharply and the pipe folds over itself: past the turn the sheet of the later sections runs back into the
// balls before it, the two sheets crossing along a crease of their own. It leaves the rest's section, runs down to
// its reach and back, to the rest's section or, where the pipe dips into the round of the fillet along the first face
// beside it, to that round (the round bounds the body from there). Its points as crease() samples a dip, over the
// later sheet (the points' turn past the rest's), each on an earlier ball's sphere where that ball's section passes,
// and where it meets the round the point there; fitted as a cubic through such points, more of them until it
// lies within tol of the points sampled twice as closely.
struct OwnCrease {
  std::vector<CreasePoint> points;
  double reach = 0.0;
  bool meets_round = false;
  geom::nurbs::curve::NurbsCurve curve;
};
// None where the ball does not rest past a turn, the later sheet does not enter the earlier balls as a single dip
// from the rest's section that closes before the turn's end, the crease runs onto the round before its reach, it
// lies in another ball of the path (more than the two sheets bound the body there), or no fit holds.
Result<OwnCrease> own_crease(const OverEdge& ball, double tol, std::size_t samples = 9);

// What the ball leaves filled about a vertex where its pipe folds over a plane wall (crease() holds): past the end
// section of the straight fillet along the face that does not lean, above that face's plane, and beside the
// leaning face from that plane down to the plane `depth` further along the leaning fillet's run, where its tool is
// to stop. Bounded by the pipe outside the round and the round outside the pipe, meeting along the crease (both
// fitted within tol), the wall, the leaning face, the other face's plane under that fillet's end (which runs on
// past the vertex) and the two sections. Its faces tagged tag. None where the crease is not found, the leaning
// fillet's end section does not lie on the other face's plane, the other fillet does not run on past the vertex,
// the dip reaches `depth`, the crease runs behind the leaning fillet's end section, a ball resting on the plane's
// end does so from the leaning end or on into the dip nearly to its reach or the leaning end, the pipe of a ball
// resting on it from outside the dip comes, off the round, inside another ball of the path (it folds over itself
// about the bend where the ball starts to rest), or no fit holds.
Result<topo::Solid> folded_pivot_piece(const OverEdge& ball, double depth, double tol, std::uint64_t tag = 0);

}  // namespace cadkernel::ops::blend
