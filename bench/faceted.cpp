// Solids from triangle meshes, where nothing merges (a sphere) and where everything merges (a finely
// gridded cube), at two sizes to show the growth; and loop tracing over a grid of square loops.
#include "cadkernel/ops/faceted.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "support/meshes.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/ops/facegraph.hpp"
#include "cadkernel/topo.hpp"

namespace {

using cadkernel::math::Vec3;
using cadkernel::tess::Mesh;

void faceted(benchmark::State& state, const Mesh& mesh) {
  for (auto _ : state) {
    auto s = cadkernel::ops::faceted::faceted_solid(mesh);
    if (!s) state.SkipWithError(s.error().message().c_str());
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(mesh.triangles.size()));
}

// 2 · segments · rings triangles.
void BM_FacetedSphere(benchmark::State& state) {
  const auto rings = static_cast<std::uint32_t>(state.range(0));
  faceted(state, cadkernel::support::uv_sphere(rings * 4 / 5, rings, 100.0));
}
// A fixed count of runs, so both sizes pay the same share of first-touch page faults.
BENCHMARK(BM_FacetedSphere)->Arg(112)->Arg(354)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// 12 n² triangles.
void BM_FacetedGriddedCube(benchmark::State& state) {
  faceted(state, cadkernel::support::gridded_cube(static_cast<std::uint32_t>(state.range(0)), 100.0));
}
BENCHMARK(BM_FacetedGriddedCube)->Arg(41)->Arg(129)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every cell of a k × k grid on z = 0 as a counter-clockwise loop: 4k² half-edges, four leaving each inner
// vertex.
void BM_TraceLoops(benchmark::State& state) {
  const auto k = static_cast<std::size_t>(state.range(0));
  cadkernel::topo::Solid s;
  for (std::size_t y = 0; y <= k; ++y)
    for (std::size_t x = 0; x <= k; ++x) s.vertices.push_back({double(x), double(y), 0.0});
  const auto at = [&](std::size_t x, std::size_t y) { return x + (k + 1) * y; };
  // Edge numbers of the horizontal edge right of (x, y) and the vertical edge above it.
  const auto line = [&](std::size_t a, std::size_t b) {
    const Vec3 p = s.vertices[a], q = s.vertices[b];
    s.edges.push_back({cadkernel::geom::curve::Curve::Line{p, (q - p).unit()}, 0.0, 1.0, a, b});
    return s.edges.size() - 1;
  };
  std::vector<std::size_t> right((k + 1) * (k + 1)), up((k + 1) * (k + 1));
  for (std::size_t y = 0; y <= k; ++y)
    for (std::size_t x = 0; x <= k; ++x) {
      if (x < k) right[at(x, y)] = line(at(x, y), at(x + 1, y));
      if (y < k) up[at(x, y)] = line(at(x, y), at(x, y + 1));
    }
  std::vector<cadkernel::topo::Coedge> half_edges;
  for (std::size_t y = 0; y < k; ++y)
    for (std::size_t x = 0; x < k; ++x) {
      half_edges.push_back({right[at(x, y)], true});
      half_edges.push_back({up[at(x + 1, y)], true});
      half_edges.push_back({right[at(x, y + 1)], false});
      half_edges.push_back({up[at(x, y)], false});
    }
  const cadkernel::topo::Face face{
      cadkernel::geom::surface::Surface::Plane{cadkernel::math::Frame{}}, {}, {}, 1, false};
  for (auto _ : state) {
    auto loops = cadkernel::ops::facegraph::trace_loops(s, face, half_edges);
    if (loops.size() != k * k) state.SkipWithError("wrong number of loops");
    benchmark::DoNotOptimize(loops);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(half_edges.size()));
}
BENCHMARK(BM_TraceLoops)->Arg(158)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
