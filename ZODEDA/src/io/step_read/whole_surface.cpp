// A face covering a whole sphere or torus replaced by the faces of the kernel's own primitive at the same
// placement, with the face's tag and side.
#include <algorithm>

#include "base/try.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "internal.hpp"

namespace cadkernel::io::step_read {

using geom::surface::Surface;

Result<void> replace_whole_surface(topo::Solid& solid, std::size_t face) {
  const topo::Face f = solid.face(face);
  // Starts as the error, so a surface that is neither sphere nor torus falls through to it. The
  // solid is not touched until the primitive exists, so a failure leaves it as it was.
  Result<topo::Solid> made = std::unexpected(err("a face bounded only by seams on an unsupported surface"));
  if (const auto* s = f.surface.as<Surface::Sphere>()) {
    made = ops::primitives::make_sphere(s->f.o, s->r);
  } else if (const auto* t = f.surface.as<Surface::Torus>()) {
    made = ops::primitives::make_torus(t->f, t->major, t->minor);
  }
  if (!made) return std::unexpected(std::move(made.error()));

  // Indices in the primitive count from 0, so they shift by the sizes taken before the append:
  // with 8 vertices present, vertex 1 becomes 9.
  const std::size_t v_base = solid.vertices.size(), e_base = solid.edges.size();
  solid.vertices.insert(solid.vertices.end(), made->vertices.begin(), made->vertices.end());
  for (topo::Edge e : made->edges) {
    e.v0 += v_base;
    e.v1 += v_base;
    solid.edges.push_back(std::move(e));
  }
  std::vector<topo::Face> pieces;
  for (topo::Face& p : made->faces) {
    // Seen from the other side a loop must run the other way: each coedge is turned and the order
    // reversed, so a, b, c becomes c, b, a with every direction flipped and still joins end to
    // start.
    const bool flip = p.reversed != f.reversed;
    for (auto& loop : p.loops) {
      for (topo::Coedge& c : loop) {
        c.edge += e_base;
        if (flip) c.fwd = !c.fwd;
      }
      if (flip) std::reverse(loop.begin(), loop.end());
    }
    pieces.push_back(topo::Face{std::move(p.surface), std::move(p.loops), p.uv_center, f.tag, f.reversed});
  }
  detail::place_pieces(solid, face, std::move(pieces));
  return {};
}

}  // namespace cadkernel::io::step_read
