// What the sweeps share about a path's smooth pieces: straight pieces, the joints between pieces, and the
// split of a framed solid sweep at corners next to curved pieces.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "cadkernel/error.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/math.hpp"

namespace cadkernel::profile {
struct Profile;
}
namespace cadkernel::topo {
struct Solid;
}

namespace cadkernel::ops::freeform {

// cos(0.001): tangents meeting at a smaller dot product make a corner.
inline constexpr double CORNER_COS = 0.9999995000000417;

// The unit tangents where one piece ends and the next begins.
struct Joint {
  math::Vec3 in;
  math::Vec3 out;
  bool corner = false;
};

// Every control point within the linear tolerance of the line through the first and last, which has a length.
bool is_straight(const geom::nurbs::curve::NurbsCurve& piece);
// None when either tangent cannot be formed.
std::optional<Joint> joint_between(const geom::nurbs::curve::NurbsCurve& a, const geom::nurbs::curve::NurbsCurve& b);

}  // namespace cadkernel::ops::freeform
