// Moved to support/hand_built.hpp; this forward goes once no test includes it.
#pragma once

#include "support/hand_built.hpp"

namespace topo_fixture {

using cadkernel::geom::curve::Curve;
using cadkernel::geom::surface::Surface;
using cadkernel::math::Frame;
using cadkernel::math::Vec2;
using cadkernel::math::Vec3;
using cadkernel::topo::Coedge;
using cadkernel::topo::Edge;
using cadkernel::topo::Face;
using cadkernel::topo::Solid;
using cadkernel::support::line_edge;
using cadkernel::support::loop_through;
using cadkernel::support::plane_face;
inline Solid box(Vec3 lo, Vec3 hi) { return cadkernel::support::hand_box(lo, hi); }

}  // namespace topo_fixture
