// Helpers shared by the STEP geometry readers: scaled numbers, unit vectors, knot expansion and
// arguments of the non-first parts of complex instances.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/io/step_read.hpp"
#include "cadkernel/tolerance.hpp"

namespace cadkernel::io::step_read::detail {

// Weights (unitless) this close to 1 count as 1 (a degree-1 B-spline with them is a polyline).
inline constexpr double UNIT_WEIGHT = 1e-12;

// v × factor; a product that is not finite is refused, naming the instance.
Result<double> scaled(std::uint64_t id, double v, double factor);
// v divided by its length, scaled first so that no square overflows; none for a length not above 1e-300.
std::optional<math::Vec3> unit_of(math::Vec3 v);
// The reference in argument index of the instance's first part.
Result<std::uint64_t> ref_at(const Reader& r, std::uint64_t id, std::size_t index);
// The number in argument index of the instance's first part, times factor.
Result<double> scaled_arg(const Reader& r, std::uint64_t id, std::size_t index, double factor);
// Argument index of a part of instance id.
Result<const Arg*> part_arg(std::uint64_t id, const Part& part, std::size_t index);
// A degree or multiplicity: truncated toward zero, negative and NaN give 0, saturating.
std::size_t count_of(double v);

// Knots expanded from multiplicities; sum is the saturating sum of the multiplicities. The vector is
// expanded only when the sum is count + degree + 1 for a degree the constructor accepts.
struct Knots {
  std::vector<double> values;
  std::uint64_t sum = 0;
  bool expanded = false;
};
Result<Knots> expand_knots(std::span<const Arg> mults, std::span<const Arg> knots, std::size_t degree,
                           std::size_t count);
// What the B-spline constructor says of a knot vector of `sum` entries for degree and count control points
// when that is not the right count.
std::string knot_count_problem(std::size_t degree, std::size_t count, std::uint64_t sum);

// Control points of a list of point references.
Result<std::vector<math::Vec3>> points(const Reader& r, std::span<const Arg> refs, double factor);

// The patch's two rims across u (or v) meet: it closes in that direction.
bool patch_closes(const geom::nurbs::surface::NurbsSurface& patch, bool across_u);

// A cut point lies this close to the curve it is cut along: ten times the second tolerance.
inline constexpr double NEAR_CUT = 10.0 * tol::SECOND;
static_assert(NEAR_CUT == 9.999999999999999e-5);

// A vertex on a curve at parameter t.
struct CurvePoint {
  double t;
  std::size_t v;
};
// The start vertices of the face's coedges within NEAR_CUT of the curve, along it, each once.
std::vector<CurvePoint> vertices_on(const topo::Solid& solid, const topo::Face& f, const geom::curve::Curve& curve);

// 0.001 of the box's diagonal, at least the linear tolerance (also for an empty box).
double box_tolerance(const math::BBox& box);

// The frame of a cylinder, cone, sphere or torus, whose axis runs through its origin along z; null otherwise.
const math::Frame* axis_frame(const geom::surface::Surface& s);
// An angle difference wrapped into (−π, π].
double wrap_angle(double d);
// The coedges of the loops, loop after loop.
std::vector<topo::Coedge> flattened(std::span<const std::vector<topo::Coedge>> loops);
// The vertex a coedge starts at.
std::size_t start_of(const topo::Solid& s, topo::Coedge c);
// The two ends b′ ≥ a and b″ = b′ − period of the arcs from a to b on a periodic curve.
std::pair<double, double> arc_ends(double a, double b, double period);
// Loops in their debug form: [[Coedge { edge: 3, fwd: true }, ...], ...].
std::string debug_loops(std::span<const std::vector<topo::Coedge>> loops);
// The first piece takes the place of the face, the others are appended.
void place_pieces(topo::Solid& s, std::size_t face, std::vector<topo::Face> pieces);
// The new face whose outer loop is `loop` when the loops are grouped on `at` (the surface, centre, tag and side
// of the piece); none when the loop is a hole of another.
std::optional<topo::Face> piece_of(const topo::Solid& s, const topo::Face& at,
                                   const std::vector<std::vector<topo::Coedge>>& loops,
                                   const std::vector<topo::Coedge>& loop, double tol);
// place_pieces for a split, which must give two pieces or more.
Result<void> place_split(topo::Solid& s, std::size_t face, std::vector<topo::Face> pieces);

}  // namespace cadkernel::io::step_read::detail
