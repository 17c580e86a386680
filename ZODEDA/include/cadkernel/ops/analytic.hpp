// Analytic surfaces in freeform faces: least-squares fits of planes, cylinders, cones, spheres and tori to
// sampled NURBS faces, and the pass that gives an imported body's NURBS faces and edges their exact forms.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cadkernel/error.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/topo.hpp"

namespace cadkernel::control {
struct Control;
}

namespace cadkernel::ops::analytic {

// Row-major; only symmetric matrices are passed in.
using Mat3 = std::array<std::array<double, 3>, 3>;

// Eigenvalues ascending, with their unit eigenvectors.
struct Eigen {
  std::array<double, 3> values{};
  std::array<math::Vec3, 3> vectors{};
};

// The analytic surface closest to a face and how far the face's samples lie from it.
struct AnalyticFit {
  geom::surface::Surface surface;  // Plane, Cylinder, Cone, Sphere or Torus
  double deviation = 0.0;          // largest |signed distance| of the samples, mm
  std::uint8_t kind = 0;           // 0 plane, 1 cylinder, 2 cone, 3 sphere, 4 torus
};

// Cyclic Jacobi iteration, 24 sweeps.
Eigen sym_eigen(const Mat3& a);
// Least-squares plane through the centroid; an empty list gives NaN placement.
geom::surface::Surface fit_plane(std::span<const math::Vec3> points);
// A cylinder (or cone) from points and the normals at them (same length; absent where undefined); none
// with fewer than 3 normals or when the axis cannot be placed.
std::optional<geom::surface::Surface> fit_revolution(std::span<const math::Vec3> points,
                                                     std::span<const std::optional<math::Vec3>> normals, bool cylinder);
// The best of the five fits to a 13 × 13 grid of samples inside a NURBS face; none for other faces and
// faces holding fewer than 4 grid points. face must be a face of the solid.
std::optional<AnalyticFit> best_fit(const topo::Solid& solid, std::size_t face);

// Which NURBS faces the recognition treats; the values are stored by callers.
enum class AnalyticFaces : std::uint8_t { All = 0, Curved = 1, Flat = 2 };

// Whether the selection takes the face: only NURBS faces, Flat ones when their control points lie within
// the face tolerance of their fitted plane, Curved ones otherwise.
bool holds(AnalyticFaces selection, const topo::Solid& solid, std::size_t face);
// The number of faces the selection takes.
std::size_t count(AnalyticFaces selection, const topo::Solid& solid);

struct AnalyticReport {
  // (face index, fit kind) of every face that got an analytic surface, in face order.
  std::vector<std::pair<std::size_t, std::uint8_t>> faces;
  // Set only when the exact body was given up.
  std::optional<std::string> note;
  // Edges that got a line or circle.
  std::size_t edges = 0;
  // Candidate faces left freeform.
  std::size_t kept = 0;
};

// Straight and circular NURBS edges become lines and circles and the selected NURBS faces that fit within
// tolerance get their analytic surface; topology, tags and loops are kept. When the exact body would not
// validate where the input did, the input comes back with a note. Cancelled is the only error.
Result<std::pair<topo::Solid, AnalyticReport>> make_analytic_faces_with(const topo::Solid& solid,
                                                                       AnalyticFaces selection,
                                                                       const control::Control& control);

// The solid with those of its NURBS faces that fit an analytic surface given that surface, for operations that
// take only analytic faces; none when no face changes or the exact body is given up.
std::optional<topo::Solid> exact_faces(const topo::Solid& solid);
// exact_faces for an operation on the given edges: none unless one of those edges or a face beside one changes
// (the recognition keeps the topology, so the edges keep their indices).
std::optional<topo::Solid> exact_faces_beside(const topo::Solid& solid, std::span<const std::size_t> edges);

}  // namespace cadkernel::ops::analytic
