// Fillet and chamfer of a list of edges: each edge's tool swept from its section and combined with the
// solid in list order, then the spherical corners cut.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/numtext.hpp"
#include "base/try.hpp"
#include "cadkernel/bvh.hpp"
#include "cadkernel/control.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/naming.hpp"
#include "common.hpp"

namespace cadkernel::ops::blend {

using math::Vec3;

namespace {

// Whether the corner tools' boxes are pairwise separated by a clear gap.
bool apart(const std::vector<Corner>& corners) {
  std::vector<math::BBox> boxes;
  boxes.reserve(corners.size());
  for (const Corner& c : corners) boxes.push_back(c.tool->bbox());
  for (std::size_t i = 0; i < boxes.size(); ++i)
    for (std::size_t j = i + 1; j < boxes.size(); ++j)
      if (bvh::boxes_meet(boxes[i], boxes[j], tol::SECOND)) return false;
  return true;
}

}  // namespace

Error edge_error(std::size_t e, std::string_view reason) {
  return Error::invalid_input(fmt::format("cannot blend edge {}: {}", e, reason));
}

double Blend::size() const {
  if (const auto* f = std::get_if<Fillet>(&kind)) return f->radius;
  return std::get<Chamfer>(kind).distance;
}

std::string Blend::debug() const {
  return fmt::format("{}({})", is_fillet() ? "Fillet" : "Chamfer", base::debug(size()));
}

Result<topo::Solid> fillet(const topo::Solid& solid, std::span<const std::size_t> edges, double radius) {
  return blend_edges(solid, edges, Blend::Fillet{radius});
}

Result<topo::Solid> chamfer(const topo::Solid& solid, std::span<const std::size_t> edges, double distance) {
  return blend_edges(solid, edges, Blend::Chamfer{distance});
}

Result<topo::Solid> blend_edges(const topo::Solid& solid, std::span<const std::size_t> edges, const Blend& blend) {
  const double size = blend.size();
  if (!(size > tol::LINEAR) || !std::isfinite(size))
    return std::unexpected(Error::invalid_input("blend size must be positive and finite"));
  std::vector<Vec3> midpoints;
  midpoints.reserve(edges.size());
  for (const std::size_t e : edges) {
    if (e >= solid.edges.size()) return std::unexpected(Error::invalid_input(fmt::format("no edge {}", e)));
    const auto& edge = solid.edges[e];
    midpoints.push_back(edge.curve.eval(0.5 * (edge.t0 + edge.t1)));
  }
  std::vector<Corner> corner_list;
  if (blend.is_fillet()) {
    BASE_ASSIGN_OR_RETURN(corner_list, corners(solid, edges, size));
  }

  const control::Control plain{};
  topo::Solid current = solid;
  for (std::size_t k = 0; k < edges.size(); ++k) {
    const auto found = current.edge_at(midpoints[k]);
    if (!found) continue;
    const std::size_t e = *found;
    BASE_ASSIGN_OR_RETURN(const auto sec, section(current, e, blend));
    std::vector<CornerStop> stops;
    for (const Corner& c : corner_list)
      if (std::find(c.edges.begin(), c.edges.end(), edges[k]) != c.edges.end()) stops.push_back({c.centre, c.vertex});
    BASE_ASSIGN_OR_RETURN(auto made, edge_tool(current, e, sec, blend, midpoints, stops));

    const std::uint64_t a = current.faces[sec.f0].tag;
    const std::uint64_t b = current.faces[sec.f1].tag;
    const std::uint64_t m = topo::naming::salted_tag(blend.is_fillet() ? FILLET_KIND : CHAMFER_KIND,
                                                     topo::naming::salted_tag(std::max(a, b), std::min(a, b)));
    const topo::Solid tool = topo::naming::tag_solid(made.tool, m);
    if (sec.convex) {
      BASE_ASSIGN_OR_RETURN(current, boolean::boolean_with(current, tool, boolean::BoolOp::Subtract, plain));
      for (const auto& piece : made.kept) {
        BASE_ASSIGN_OR_RETURN(current, boolean::boolean_with(current, piece, boolean::BoolOp::Union, plain));
      }
    } else {
      BASE_ASSIGN_OR_RETURN(current, boolean::boolean_with(current, tool, boolean::BoolOp::Union, plain));
    }
  }
  // Corner tools well apart go in one subtraction.
  if (corner_list.size() > 1 && apart(corner_list)) {
    topo::Solid tools = *corner_list.front().tool;
    for (std::size_t k = 1; k < corner_list.size(); ++k) tools = tools.merged(*corner_list[k].tool);
    return boolean::boolean_with(current, tools, boolean::BoolOp::Subtract, plain);
  }
  for (const Corner& c : corner_list) {
    BASE_ASSIGN_OR_RETURN(current, boolean::boolean_with(current, *c.tool, boolean::BoolOp::Subtract, plain));
  }
  return current;
}

}  // namespace cadkernel::ops::blend
