// Area, enclosed volume and first and second moments of a face or a whole solid about a reference point,
// integrated on the exact geometry through the face boundaries.
#pragma once

#include <array>
#include <cstddef>

#include "cadkernel/math.hpp"

namespace cadkernel::topo {
struct Solid;
}

namespace cadkernel::integrate {

// All about the reference point; additive over faces. Over a closed outward solid the volume terms are
// the volume integrals of 1, (x, y, z) and (x², y², z², xy, yz, zx).
struct FaceIntegrals {
  double area = 0.0;
  math::Vec3 area_moment;
  double volume = 0.0;
  math::Vec3 volume_moment;
  // xx, yy, zz, xy, yz, zx.
  std::array<double, 6> second_moment{};

  FaceIntegrals& operator+=(const FaceIntegrals& b);
  friend bool operator==(const FaceIntegrals&, const FaceIntegrals&) = default;
};

FaceIntegrals face_integrals_about(const topo::Solid& solid, std::size_t face, math::Vec3 c);
// Faces on the parallel map, summed in face order.
FaceIntegrals solid_integrals_about(const topo::Solid& solid, math::Vec3 c);

}  // namespace cadkernel::integrate
