// Open bodies: planar and NURBS sheets, wires from curve pieces, the validity gate of every sheet,
// and sewing bodies together along coincident boundary edges.
#pragma once

#include <span>
#include <vector>

#include "cadkernel/error.hpp"

namespace cadkernel::geom::nurbs::surface {
class NurbsSurface;
}
namespace cadkernel::profile {
struct Profile;
}
namespace cadkernel::topo {
struct Solid;
}
namespace cadkernel::topo::builder {
struct Piece;
}

namespace cadkernel::ops::bodies {

// The body when it validates with open boundaries allowed, else Failed "invalid sheet: ...".
Result<topo::Solid> checked_sheet(topo::Solid solid);
// One planar face bounded by the profile's loops, tagged with its end cap tag.
Result<topo::Solid> sheet_from_profile(const profile::Profile& profile);
// One face per open patch, neighbouring patches sharing their split edges.
Result<topo::Solid> sheet_from_surface(geom::nurbs::surface::NurbsSurface surface);
// The surface cut at the middle of each closed direction until no patch closes on itself.
Result<std::vector<geom::nurbs::surface::NurbsSurface>> open_patches(geom::nurbs::surface::NurbsSurface surface);
// Edges only; pieces meeting end to end share their vertex.
Result<topo::Solid> wire_from_curves(std::span<const topo::builder::Piece> pieces);
// The faces of every body in one body, coincident vertices and boundary edges merged; the result
// must validate with open boundaries allowed.
Result<topo::Solid> sew(std::span<const topo::Solid> bodies);
// The one face of the sheet and its copy offset by the thickness along the outward normal, joined by a
// ruled wall along every boundary edge: back face tag 1, front 2, walls 10, 11, ... in coedge order.
Result<topo::Solid> thicken_sheet(const topo::Solid& sheet, double thickness);

}  // namespace cadkernel::ops::bodies
