// Assembles bodies from points, trimmed curves and surfaces: welds coincident points, shares edges between
// faces and places each face's periodic parameter window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/hash.hpp"
#include "cadkernel/error.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/topo.hpp"

namespace cadkernel::topo::builder {

// One trimmed piece of a loop handed to Builder::face_from_curves.
struct Piece {
  geom::curve::Curve curve;
  double t0 = 0.0;
  double t1 = 0.0;
};

struct Builder {
  Solid solid;
  // Edges per unordered pair of end vertices (smaller index first), in insertion order.
  std::unordered_map<std::pair<std::size_t, std::size_t>, std::vector<std::size_t>, base::PairHash> edges_by_ends;
  // The first problem met; later ones never replace it.
  std::optional<std::string> problem;

  // The vertex at p: the first stored one closer than the linear tolerance in scan order, else a new one.
  std::size_t vertex(math::Vec3 p);
  // The edge from vertex a to b along curve over [t0, t1], reusing an equal edge between the same ends;
  // fwd tells whether a→b runs along the stored edge.
  Coedge edge_between(const geom::curve::Curve& curve, std::size_t a, std::size_t b, double t0, double t1);
  std::size_t face(geom::surface::Surface surface, bool reversed, std::vector<std::vector<Coedge>> loops,
                   std::uint64_t tag);
  std::size_t face_with_center(geom::surface::Surface surface, bool reversed,
                               std::vector<std::vector<Coedge>> loops, std::uint64_t tag, double u, double v);
  // Makes the vertices and edges of every piece on the way.
  std::size_t face_from_curves(geom::surface::Surface surface, bool reversed,
                               std::span<const std::vector<Piece>> loops, std::uint64_t tag);
  // The finished body, or Failed with the recorded problem.
  Result<Solid> checked() &&;

  Builder();
  Builder(Builder&&) noexcept;
  Builder& operator=(Builder&&) noexcept;
  ~Builder();

 private:
  // Welding grids: vertex indices per occupied cell, in insertion order. Points of moderate size go on a
  // coarse grid, the others on the rule's own cells; each grid is made on its first vertex.
  struct Cells;
  std::unique_ptr<Cells> coarse_;
  std::unique_ptr<Cells> far_;
  std::size_t scan_cells(const Cells& grid, math::Vec3 p) const;
  std::size_t scan_coarse(math::Vec3 p) const;
};

// Parameter centre of a face's loops: circular means of the periodic parameters of its boundary samples.
math::Vec2 uv_center(std::span<const Edge> edges, const geom::surface::Surface& surface,
                     std::span<const std::vector<Coedge>> loops);
// Moves the face's centre by half a period when its outer loop does not run counter-clockwise about the
// outward normal in the current window.
void orient_window(Solid& solid, std::size_t face);
// The same for a face not (or not yet) in the solid, bounded by the solid's edges and vertices.
void orient_window(const Solid& solid, Face& face);

// u is an angle: cylinders, cones, spheres and tori (tori also in v).
bool periodic_u(const geom::surface::Surface& s);
// Shoelace area of a closed polygon (the last point joins the first); 0 for no points.
using math::signed_area;

}  // namespace cadkernel::topo::builder
