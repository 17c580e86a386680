// Moved to support/hand_built.hpp; this forward goes once no test includes it.
#pragma once

#include <numbers>

#include "../topo_fixture.hpp"

namespace solids {

using namespace topo_fixture;
inline constexpr double pi = std::numbers::pi;
inline Surface plane(Vec3 o, Vec3 normal) { return cadkernel::support::plane_surface(o, normal); }
inline Solid cone(double r, double h) { return cadkernel::support::hand_cone(r, h); }

}  // namespace solids
