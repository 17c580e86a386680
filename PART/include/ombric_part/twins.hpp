// Twin bodies: a copied body compared with its source by face fingerprints (area centroid and area of
// every face), so the comparison needs no face names.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "cadkernel/math.hpp"

namespace cadkernel::topo {
struct Solid;
}

namespace ombric_part::twins {

struct Fingerprint {
  cadkernel::math::Vec3 centroid;  // (0, 0, 0) for a face of no area
  double area = 0.0;
  friend bool operator==(const Fingerprint&, const Fingerprint&) = default;
};

// One fingerprint per face, in face order.
std::vector<Fingerprint> faces(const cadkernel::topo::Solid& body);

// Every source face, mirrored in the plane (unit normal), lands within size × 1e-6 on a copy face of an area
// within size² × 1e-6; the lists must be as long.
bool maps_onto(std::span<const Fingerprint> source, std::span<const Fingerprint> copy, cadkernel::math::Vec3 point,
               cadkernel::math::Vec3 normal, double size);
// The same for a rigid motion.
bool maps_onto(std::span<const Fingerprint> source, std::span<const Fingerprint> copy,
               const cadkernel::math::Transform& transform, double size);

// A symmetric 3 × 3 matrix diagonalised by cyclic Jacobi rotations: the diagonal left and the eigenvectors as
// the columns of `vectors`.
struct Eigen {
  std::array<double, 3> values{};
  std::array<std::array<double, 3>, 3> vectors{};
};
Eigen jacobi(std::array<std::array<double, 3>, 3> m);

// Whether a mirror image of the body is of opposite hand: false when the faces are point-symmetric about their
// area centroid or symmetric in a plane through it normal to a principal axis, the mirror's normal or a
// coordinate axis.
bool mirrored(std::span<const Fingerprint> source, cadkernel::math::Vec3 mirror_normal, double size);

}  // namespace ombric_part::twins
