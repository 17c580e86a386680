// The round (or bevel) face of an edge between two ruled skins that share their net along it, built on those
// nets: its sides are the faces' own iso-lines and its sections keep to the skins' sections between stations.
#pragma once

#include <array>
#include <memory>
#include <optional>

#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/topo.hpp"

namespace cadkernel::ops::blend {

struct NetRound {
  // u from the first face's side to the second's; v the faces' own.
  std::shared_ptr<const geom::nurbs::surface::NurbsSurface> surface;
  // The sides on the first and the second face, running in v: each the face's iso-line.
  std::array<geom::nurbs::curve::NurbsCurve, 2> sides;
  // The sections at the first and last v, from the first face to the second.
  std::array<geom::nurbs::curve::NurbsCurve, 2> ends;
};

// Where both faces are skins of lines (degree 1 across, two rows) on one knot vector along, with a row in
// common (points and weights): the face whose rows are the faces' iso-lines at the blend's distance from that
// row along their end section (for a fillet of radius `size` r / tan(θ/2) across the corner's angle θ there, for
// a bevel `size`) and, for a fillet, the shared row between them, weighted for the circular arc. Its section at
// each station of the skins is the exact arc or bevel, and it meets the faces along their own curves, tangent to
// them there. None for other faces, or when the feet q0 and q1 found at the edge's start are not where the
// section puts them.
std::optional<NetRound> net_round(const topo::Face& f0, const topo::Face& f1, math::Vec3 q0, math::Vec3 q1,
                                  double size, bool fillet);

}  // namespace cadkernel::ops::blend
