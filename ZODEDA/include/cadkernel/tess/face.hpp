// Meshing one face from its boundary in the scaled parameter plane: strip stitching, point insertion,
// grid seeding, refinement to the tolerances, sliver flips and the output in shared mesh numbering.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "cadkernel/math.hpp"
#include "cadkernel/tess.hpp"

namespace cadkernel::tess::trimesh {
struct TriMesh;
}
namespace cadkernel::geom::nurbs::surface {
class NurbsSurface;
}
namespace cadkernel::geom::surface {
class Surface;
}

namespace cadkernel::tess::face {

// What meshing asks of a face's surface, at unscaled parameters.
class SurfaceAccess {
 public:
  virtual ~SurfaceAccess() = default;
  virtual math::Vec3 eval(double u, double v) const = 0;
  // Unit normal.
  virtual math::Vec3 normal(double u, double v) const = 0;
  // (eval, normal) at one point, each with the bits of its own call.
  virtual std::pair<math::Vec3, math::Vec3> eval_with_normal(double u, double v) const {
    return {eval(u, v), normal(u, v)};
  }
  // Bounds that hold at every (u, v): |S_u| <= du, |S_v| <= dv, and along any line (u, v) + t·(a, b) the second
  // derivative is at most uu·a² + 2·uv·|a·b| + vv·b² long. None when the surface has no such bounds.
  struct Bends {
    double du, dv, uu, uv, vv;
  };
  virtual std::optional<Bends> bends() const { return std::nullopt; }
};

// The bounds of a cylinder, sphere or torus (any frame); none for other surfaces.
std::optional<SurfaceAccess::Bends> surface_bends(const geom::surface::Surface& s);

// Parameter lists of the densest iso-curves of a four-sided patch over [ua, ub] × [va, vb], sampled at the
// given tolerances: (u values, v values), unscaled.
using GridLines = std::function<std::pair<std::vector<double>, std::vector<double>>(
    double ua, double ub, double va, double vb, double chord, double angle)>;

// Grid lines of a NURBS patch: of five iso-curves per direction (at 0, 1/4, 1/2, 3/4 and 1 of the other
// range) the one with the most samples, the later one on equal counts. The patch must outlive the result.
GridLines nurbs_grid_lines(const geom::nurbs::surface::NurbsSurface& patch);

// A face's boundary mapped to the scaled plane, loops concatenated.
struct Boundary {
  std::vector<math::Vec2> points;
  // Index of the first point of every loop after the first.
  std::vector<std::size_t> hole_starts;
  // Shared mesh index of every boundary point.
  std::vector<std::uint32_t> mesh_index;
  double su = 1.0;
  double sv = 1.0;
};

struct FaceJob {
  std::size_t face = 0;  // for diagnostics only
  bool planar = false;
  bool reversed = false;
  TessParams params;
  double tol = 0.0;
  // Shared mesh positions; base is their count.
  std::span<const math::Vec3> shared;
  // Working point limit of refinement; 0 for the kernel's (200000).
  std::size_t max_points = 0;
};

// Triangles of a single loop zipped along its longest direction, counter-clockwise.
std::vector<std::size_t> strip_stitch(std::span<const math::Vec2> points, bool reversed);

// Inserts q by locating it from triangle start; returns whether it was inserted and where the next walk starts.
std::pair<bool, std::size_t> insert_point(trimesh::TriMesh& mesh, math::Vec2 q, std::size_t start);

// Keeps the values strictly inside (lo, lo + w) by the grid margin, sorted, without values closer than the margin.
std::vector<double> clean_grid_lines(std::vector<double> xs, double lo, double w);

// Runs the stages after ear cutting on the given corner triples and returns the face's mesh.
FaceMesh mesh_face(const FaceJob& job, const Boundary& boundary, std::vector<std::size_t> corners,
                   const SurfaceAccess& surface, const GridLines* grid);

}  // namespace cadkernel::tess::face
