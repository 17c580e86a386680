// Test bodies described the way freeform exchange files describe them: exact NURBS forms of planes,
// quadrics, lines and arcs, as imported bodies carry them.
#pragma once

#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/topo.hpp"

namespace cadkernel::support {

// The degree-1 patch through p00, p10 (u = 1), p01 (v = 1) and p11 on [0, 1]².
geom::nurbs::surface::NurbsSurface bilinear(math::Vec3 p00, math::Vec3 p10, math::Vec3 p01, math::Vec3 p11);
// The box from lo to hi as six bilinear sheets sewn together: NURBS faces and NURBS line edges, in the
// face order -z, -y, +z, +x, +y, -x, which is also the order in which its shell lists them.
topo::Solid nurbs_box(math::Vec3 lo, math::Vec3 hi);
// The same body with every plane, cylinder, cone and sphere face on an exact NURBS surface covering it and
// every line and circle edge on an exact NURBS curve over [0, 1]; vertices, loops and tags are kept and
// the reversed flags follow the new surfaces' normals. Tori too when asked; other kinds stay as they are.
topo::Solid nurbs_form(const topo::Solid& solid, bool tori = false);

}  // namespace cadkernel::support
