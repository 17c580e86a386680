// Where the tube round a leaning edge folds because a wall leans back over the floor: at the path's end on that
// wall the ellipse bends tighter than the ball (its curvature there is 1 / (r · rise)), and the tube's sections swing
// back into the round of the straight fillet along the wall. The rolling ball's body there is bounded by the tube
// outside that round and by the round outside the tube's balls, meeting along the crease where they cross; the part
// of the tube that folds over itself lies inside the round. The crease leaves the end circle on the floor's side,
// runs along the tube to where the dip closes and comes back to the end circle at the edge contact.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <utility>

#include "cadkernel/error.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/blend/crease.hpp"

namespace cadkernel::ops::blend {

// The tube's circular section at t: its centre, the unit direction level with the floor towards the edge contact,
// and the angles (from that direction, up the floor's normal) of the floor contact (-π/2) and of the edge contact.
struct TubeSection {
  math::Vec3 centre;
  math::Vec3 level;
  double lo = 0.0;
  double hi = 0.0;
};
TubeSection tube_section_at(const LeaningPath& path, double t);

// The point of the section at t a share u of the way round its arc from the floor contact (0) to the edge contact
// (1), by angle.
math::Vec3 tube_point(const LeaningPath& path, double t, double u);
// The same point of a section already found (bit for bit tube_point at the section's t).
math::Vec3 section_point(const LeaningPath& path, const TubeSection& s, double u);

// How far p lies outside the round of the straight fillet that the path leaves at t0 (second: joins at t1), taken
// as the whole cylinder of radius r about its centre line: negative inside.
double end_round_gap(const LeaningPath& path, bool second, math::Vec3 p);
// That round's centre line, for many points: gap(p) is end_round_gap(path, second, p) bit for bit.
struct EndRound {
  math::Vec3 centre;
  math::Vec3 along;
  double r = 0.0;
  double gap(math::Vec3 p) const {
    const math::Vec3 q = p - centre;
    return (q - along * q.dot(along)).length() - r;
  }
};
EndRound end_round(const LeaningPath& path, bool second);

// The span of u over which the section at t lies inside the end's round; none where it does not dip into it.
std::optional<std::pair<double, double>> crease_span(const LeaningPath& path, bool second, double t);

// The crease with the round at the end given (second: the one the path joins at t1), sampled at `samples` sections
// (two or more) down each side, the deepest point shared: its points' turn and across are the path parameter and
// the share u of the section, in order from the end circle on the floor's side along the tube to the deepest point
// of the last dipping section (at reach, past which the tube is the body's face whole) and back to the end circle.
// None where the tube does not dip into that round as a single dip from the end circle that closes before the
// path's other end, or where outside the dip the tube also folds over itself.
std::optional<Crease> leaning_crease(const LeaningPath& path, bool second, std::size_t samples);

// The tube fitted as leaning_surface does, also where it folds over itself: each point within the fit of the
// section it lies on (where the tube folds, of a ball no longer the nearest). For a face trimmed by the crease.
Result<LeaningSurface> folded_leaning_surface(const LeaningPath& path);

// The crease as one cubic spline from its first point to its last, through the crease sampled at more sections
// until it lies within half the linear tolerance of both the tube and the round between its points; the largest
// gap found. None where there is no crease or the fit is not reached.
struct CreaseCurve {
  geom::nurbs::curve::NurbsCurve curve;
  double error = 0.0;
};
std::optional<CreaseCurve> leaning_crease_curve(const LeaningPath& path, bool second);
// One cubic spline through the given points of the crease (four or more), and its largest gap from the tube and
// the round between them; none where it cannot be made.
std::optional<CreaseCurve> crease_curve_through(const LeaningPath& path, bool second, std::span<const CreasePoint> pts);

}  // namespace cadkernel::ops::blend
