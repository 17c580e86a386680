// Solid from a triangle mesh: the mesh's own faults are refused first, in order (no triangles, missing
// corners, positions that are not finite, triangles without area, an open or badly wound mesh), then the
// welded faceted body is simplified.
#include "cadkernel/ops/faceted.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/try.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/ops/simplify.hpp"
#include "cadkernel/tess.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/builder.hpp"
#include "cadkernel/topo/validate.hpp"

namespace cadkernel::ops::faceted {

using geom::curve::Curve;
using math::Vec3;
using topo::Coedge;

namespace {

// Problems quoted in the not-closed message.
constexpr std::size_t QUOTED_PROBLEMS = 3;

std::string joined(const std::vector<std::string>& items, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < items.size() && i < count; ++i) {
    if (i > 0) out += "; ";
    out += items[i];
  }
  return out;
}

// The edge along the line from a to b, reused when the neighbouring triangle made it already.
Coedge side(topo::builder::Builder& b, Vec3 a, Vec3 c) {
  const double len = a.distance(c);
  const Curve line = Curve::Line{a, (c - a).unit()};
  const std::size_t va = b.vertex(line.eval(0.0));
  const std::size_t vc = b.vertex(line.eval(len));
  return b.edge_between(line, va, vc, 0.0, len);
}

}  // namespace

Result<topo::Solid> faceted_solid(const tess::Mesh& mesh) {
  const auto& pts = mesh.positions;
  const auto& tris = mesh.triangles;
  if (tris.empty()) return std::unexpected(Error::invalid_input("the mesh has no triangles"));
  for (std::size_t i = 0; i < tris.size(); ++i)
    for (std::uint32_t corner : tris[i])
      if (corner >= pts.size())
        return std::unexpected(
            Error::invalid_input(fmt::format("triangle {} names corner {}, which the mesh doesn't have", i, corner)));
  // A NaN corner would pass the area test below (its comparison is false) and surface later as an open mesh.
  for (std::size_t i = 0; i < pts.size(); ++i)
    if (!finite(pts[i]))
      return std::unexpected(Error::invalid_input(fmt::format(
          "position {} is not a finite point, so the mesh bounds no clean solid; repair it in a mesh tool first", i)));

  const math::BBox box = math::BBox::of_points(pts);
  const double area_tol = pts.empty() ? 0.0 : tol::LINEAR * (box.max - box.min).length();
  const bool inward = mesh.volume() < 0.0;

  topo::builder::Builder b;
  // A closed mesh has half as many edges again as triangles, and about half as many corners.
  b.solid.faces.reserve(tris.size());
  b.solid.edges.reserve(tris.size() + tris.size() / 2);
  b.solid.vertices.reserve(tris.size() / 2 + 2);
  b.edges_by_ends.reserve(tris.size() + tris.size() / 2);
  for (std::size_t i = 0; i < tris.size(); ++i) {
    const Vec3 a = pts[tris[i][0]];
    const Vec3 c1 = pts[tris[i][inward ? 2 : 1]];
    const Vec3 c2 = pts[tris[i][inward ? 1 : 2]];
    const Vec3 n = (c1 - a).cross(c2 - a);
    if (n.length() <= area_tol)
      return std::unexpected(Error::invalid_input(
          fmt::format("triangle {} has no area (its corners lie on one line or meet), so the mesh bounds no clean "
                      "solid; repair it in a mesh tool first",
                      i)));
    std::vector<std::vector<Coedge>> loops{{side(b, a, c1), side(b, c1, c2), side(b, c2, a)}};
    b.face(geom::surface::Surface::Plane{math::Frame::new_(a, n, c1 - a)}, false, std::move(loops), i + 1);
  }
  auto built = std::move(b).checked();
  BASE_TRY(built);

  if (const auto problems = topo::validate::check(*built, false); !problems.empty())
    return std::unexpected(Error::invalid_input(
        fmt::format("the mesh isn't closed, or its triangles don't meet edge to edge, so it bounds no solid; repair "
                    "it in a mesh tool first ({} problems: {})",
                    problems.size(), joined(problems, QUOTED_PROBLEMS))));

  topo::Solid merged = simplify::simplify(*built);
  if (const auto problems = topo::validate::check(merged, false); !problems.empty())
    return std::unexpected(Error::failed(
        fmt::format("merging the mesh's flat faces made an invalid solid: {}", joined(problems, problems.size()))));
  return merged;
}

}  // namespace cadkernel::ops::faceted
