// Boundary samples of a solid's edges taken once for all the faces they bound, for the solid index.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "cadkernel/math.hpp"
#include "cadkernel/topo/facepoly.hpp"

namespace cadkernel::topo::facepoly {

// The samples of a solid's edges at one tolerance: per edge its parameters and points in its own direction
// and, where two of its faces share an analytic surface bit for bit, their (u, v) on it before unwrapping.
// Sampling a face at that tolerance takes them over unchanged.
struct EdgeSamples {
  struct Entry {
    bool taken = false;
    std::vector<double> ts;
    std::vector<math::Vec3> points;
    // Empty unless uv_face names the face whose surface they are on.
    std::vector<math::Vec2> uv;
    std::size_t uv_face = 0;
  };
  double tol = 0.0;
  std::vector<Entry> edges;  // by edge index

  static EdgeSamples of(const Solid& solid, double tol);
};

// FacePoly::of_loops with the edges sampled at tol in shared taken from it.
FacePoly of_loops_sharing(const Solid& solid, const Face& face, std::span<const Loop> loops, double tol,
                          SampleMemo* memo, const EdgeSamples& shared);

}  // namespace cadkernel::topo::facepoly
