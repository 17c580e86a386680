// Face editing benchmark: the four sides of a 10 mm cube drafted by 0.1 rad about its bottom, pull +z.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "cadkernel/math.hpp"
#include "cadkernel/ops/edit.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"

namespace {

using cadkernel::math::Vec3;
using cadkernel::topo::Solid;

// Faces whose outward normal at their first vertex is horizontal.
std::vector<std::size_t> sides_of(const Solid& s) {
  std::vector<std::size_t> out;
  for (std::size_t f = 0; f < s.faces.size(); ++f) {
    const auto& face = s.faces[f];
    const Vec3 p = s.vertices[s.edges[face.loops.front().front().edge].v0];
    if (std::abs(face.normal_at(p).z) < 1e-12) out.push_back(f);
  }
  return out;
}

void BM_DraftCubeSides(benchmark::State& state) {
  const Solid cube = *cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 10, 10});
  const auto sides = sides_of(cube);
  if (sides.size() != 4) state.SkipWithError("not four side faces");
  for (auto _ : state) {
    auto out = cadkernel::ops::edit::draft(cube, sides, {0, 0, 1}, {0, 0, 0}, 0.1);
    if (!out) state.SkipWithError(out.error().message().c_str());
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_DraftCubeSides)->Unit(benchmark::kMicrosecond);

}  // namespace
