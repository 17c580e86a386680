// The straight edge of a part's last body nearest a point, as a reference: how the sheet-metal tests and
// benchmarks pick the edge a flange goes on.
#pragma once

#include <cstddef>
#include <limits>

#include "cadkernel/topo.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"

namespace ombric_part::sheet_edges {

// The edge of the last body whose middle is nearest p.
inline feature::EdgeRef edge_near(const part::Part& part, cadkernel::math::Vec3 p) {
  const auto& bodies = *part.results.back().bodies;
  const auto& body = bodies.back();
  std::size_t best = 0;
  double nearest = std::numeric_limits<double>::infinity();
  for (std::size_t e = 0; e < body.edges.size(); ++e) {
    const auto& edge = body.edges[e];
    const double d = edge.curve.eval((edge.t0 + edge.t1) / 2).distance(p);
    if (d < nearest) {
      nearest = d;
      best = e;
    }
  }
  return *part.edge_ref(bodies.size() - 1, best);
}

}  // namespace ombric_part::sheet_edges
