// Torus faces and tubes on NURBS patches too thin for refinement at the finest chord: meshed as a grid of
// strips round the tube, one strip per step along it.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "cadkernel/tess.hpp"
#include "cadkernel/tess/face.hpp"
#include "metric.hpp"

namespace cadkernel::topo {
struct Edge;
}

namespace cadkernel::tess::strip {

// A torus whose chord for refinement (a share of its tube radius times the angle) lies below the finest chord
// meshing allows: refinement there turns triangles over.
bool thin_tube(const geom::surface::Surface& s, TessParams params);

// The two edges along the big circle (the same edge twice on a whole torus) of a torus face whose one loop is
// four circles, along the big circle and around the tube in turn: a rectangle of its parameters. On a NURBS
// tube (`steps` marked for strips) the same of four edges, told apart by the circle through three points of each:
// about the tube's radius round it, far wider along it. None for any other face.
std::optional<std::array<std::size_t, 2>> strip_sides(const topo::Face& f, std::span<const topo::Edge> edges,
                                                      const metric::FaceSteps& steps);

// The mesh of a tube face whose boundary (mapped to its unscaled parameters, one loop) runs round a rectangle
// of its parameters with the same stations along both sides along the tube: between each two stations a strip
// round the tube, whose triangles span one step each way and so never turn over however thin the tube. Inside
// points lie at the stations of the denser side around the tube. The tube runs along u and round v, or the
// other way when around_u. Corner indices as tessellate_face gives them (base the count of shared positions).
// None when the boundary is not such a rectangle.
std::optional<FaceMesh> mesh_strip(const geom::surface::Surface& s, const face::Boundary& b, bool reversed,
                                   std::size_t base, bool around_u = false);

}  // namespace cadkernel::tess::strip
