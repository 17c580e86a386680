// Named constants of the meshing modules: relative test margins, floors and work limits.
#pragma once

#include <cstddef>

#include "cadkernel/tolerance.hpp"

namespace cadkernel::tess::limits {

// In-circle test: D is inside when the determinant exceeds this (unitless) times W^4 (W the largest |X - D|).
inline constexpr double INCIRCLE = 1e-10;
// A flipped or new triangle must have a cross product above this (unitless) times its longer side squared.
inline constexpr double CONVEX = 1e-12;
// Legalization flip budget per point, and the point count it never goes below.
inline constexpr std::size_t FLIPS_PER_POINT = 64;
inline constexpr std::size_t FLIP_MIN_POINTS = 16;

// The finest chord is the model's box diagonal divided by this (a division keeps 100 mm -> 1e-4 exact);
// the diagonal is never taken below DIAGONAL_FLOOR.
inline constexpr double CHORD_DIVISOR = 1e6;
inline constexpr double DIAGONAL_FLOOR = tol::LINEAR;
// A torus face and its edges are meshed at a chord of at most this share of its tube radius times the angle
// tolerance (unitless).
inline constexpr double TUBE_CHORD_SHARE = 0.25;
// A torus face meshed as strips: its boundary circles lie along the big circle or around the tube when their
// normals are within this (radians) of the axis or of square to it, their centres within this share of the
// torus's size of the axis or of its middle plane, and their radius within this share of the tube's; its
// boundary points lie on a side of its parameter rectangle within this share of the rectangle's width, and
// the stations of its two sides along the big circle agree to this (radians).
inline constexpr double STRIP_TURN = 1e-9;
inline constexpr double STRIP_PLACE = 1e-9;
inline constexpr double STRIP_RADIUS = 1e-6;
inline constexpr double STRIP_SIDE = 1e-6;
inline constexpr double STRIP_MATCH = 1e-10;
// A NURBS patch is a tube for strips when at every point its curvatures are read, the normal curvature round
// one parameter is at least this share of the tightest principal curvature anywhere and the one along the other
// at most this share of it (both unitless); its boundary edges run round the tube when three points of theirs
// lie on a circle of at most this many tube radii, along it at least that many; its stations along the tube on
// both sides agree to this share of its parameter range.
inline constexpr double STRIP_TUBE_EVEN = 0.5;
inline constexpr double STRIP_TUBE_ALONG = 0.1;
inline constexpr double STRIP_ROUND_RADII = 2.0;
inline constexpr double STRIP_ALONG_RADII = 10.0;
inline constexpr double STRIP_MATCH_SHARE = 1e-9;
// A NURBS patch's curvatures are read at most this many parameters each way; a point whose derivatives' cross
// product squared is at most this share of |S_u|²·|S_v|² (the derivatives within about 18° of each other), or
// one of whose derivatives squared times its parameter range squared is at most the DEGENERATE share of the
// other's, tells none; its plane is stretched at most this much.
inline constexpr std::size_t METRIC_STATIONS = 33;
inline constexpr double METRIC_SINGULAR = 0.1;
inline constexpr double METRIC_DEGENERATE = 1e-16;
// A point one of whose derivatives squared times its parameter range squared is at most this share of the
// largest such value of that derivative over the patch lies where a side of the patch shrinks to a point, and
// tells none either.
inline constexpr double METRIC_PINCHED = 1e-6;
inline constexpr double METRIC_MAX_STRETCH = 1e4;
// Angle tolerance bounds (radians) and the value used for a non-finite request.
inline constexpr double ANGLE_MIN = 0.01;
inline constexpr double ANGLE_MAX = 0.7853981633974483;
inline constexpr double ANGLE_DEFAULT = 0.35;
// Model tolerance: the largest vertex coordinate times 2^-23 (unitless), at least the linear tolerance.
inline constexpr double MODEL_TOL_REL = 1.1920928955078125e-7;
// A body whose model tolerance about the origin exceeds this many times the one about its box centre is
// meshed about that centre.
inline constexpr double FAR_RATIO = 16.0;

// Crossing resolution and seam repair pass limits.
inline constexpr int CROSSING_PASSES = 8;
inline constexpr int SEAM_PASSES = 8;

// Face meshing: the ear-cut area may differ from the polygon area by this relative amount (unitless).
inline constexpr double AREA_MISMATCH = 1e-9;
// Smallest scale factor of a parameter direction (mm per parameter unit): keeps the scaled plane from collapsing.
inline constexpr double SCALE_FLOOR = 1e-12;

// Grid seeding of four-sided patches.
inline constexpr int GRID_ISO_CURVES = 5;
inline constexpr std::size_t GRID_MAX_POINTS = 40000;
inline constexpr double GRID_FILL = 0.95;
// Margin and merge distance of grid lines, relative to the box side.
inline constexpr double GRID_MARGIN = 0.001;
inline constexpr double GRID_CHORD_FACTOR = 0.5;
inline constexpr double GRID_ANGLE_FACTOR = 0.7071067811865476;

// Point insertion: a point within this fraction of twice the triangle's area of an edge lies on it.
inline constexpr double ON_EDGE = 0.001;
// Refinement pass and point limits.
inline constexpr int REFINE_PASSES = 24;
// Refinement settles an edge or triangle without evaluating the surface when the curvature bound plus this
// relative margin and this multiple of its coordinates' sizes (far above their rounding) stays within the chord.
inline constexpr double BEND_MARGIN = 1e-9;
inline constexpr double BEND_ROUNDING = 1e-12;
// An edge with an end on the boundary whose normals turn more than the angle is split for the angle unless the
// surface this share of the edge inside from that end already turns from its normal by this share of the whole
// turn (both unitless).
inline constexpr double END_STEP = 1.0 / 64;
inline constexpr double END_TURN_SHARE = 0.5;
inline constexpr std::size_t MAX_POINTS = 200000;
// A face whose refinement reaches the point limit is meshed again at the chord doubled up to this many times,
// then with the last ratio halved this many times.
inline constexpr int CAPPED_DOUBLINGS = 6;
inline constexpr int CAPPED_HALVINGS = 3;
// Sliver flip passes inside one face.
inline constexpr int SLIVER_PASSES = 8;

}  // namespace cadkernel::tess::limits
