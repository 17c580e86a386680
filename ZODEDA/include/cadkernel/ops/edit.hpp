// Direct edits of a closed solid's faces: new surfaces for chosen faces, a face moved rigidly, planar faces
// drafted about a neutral plane; the body closes up again around them with the same topology and tags.
#pragma once

#include <cstddef>
#include <span>

#include "cadkernel/error.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/math.hpp"

namespace cadkernel::topo {
struct Solid;
}

namespace cadkernel::ops::edit {

// Face `face` (an index into the solid's faces) is to lie on `surface`.
struct Replacement {
  std::size_t face = 0;
  geom::surface::Surface surface;
};

// The solid with each listed face on its new surface (the last entry for a face wins), each such face still
// pointing outward, rebuilt around them.
Result<topo::Solid> replace_faces(const topo::Solid& solid, std::span<const Replacement> replacements);

// The solid with one face's surface moved by a rigid transform.
Result<topo::Solid> move_face(const topo::Solid& solid, std::size_t face, const math::Transform& transform);

// The solid with each listed planar face turned by angle about the line where it meets the neutral plane
// (through neutral, perpendicular to pull); a positive angle turns the outward normals towards pull.
Result<topo::Solid> draft(const topo::Solid& solid, std::span<const std::size_t> faces, math::Vec3 pull,
                          math::Vec3 neutral, double angle);

}  // namespace cadkernel::ops::edit
