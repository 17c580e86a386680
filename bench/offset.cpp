// Offset benchmark: shells of a 10 × 20 × 30 box and of a cylinder r5 h10 with walls of 1 and their tops
// open, the box with every face offset outward by 1, and a 40 × 30 × 20 box with its 12 edges filleted then
// shelled open at the top (fillets of 3 under walls of 1, fillets of 1 under walls of 2).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

#include "cadkernel/math.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/offset.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"

namespace {

using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
namespace offset = cadkernel::ops::offset;

// The face whose outward normal at its surface origin is +z.
std::vector<std::size_t> top_of(const Solid& s) {
  for (std::size_t f = 0; f < s.faces.size(); ++f) {
    const auto* p = s.faces[f].surface.as<cadkernel::geom::surface::Surface::Plane>();
    if (p && s.faces[f].normal_at(p->f.o).distance({0, 0, 1}) < 1e-12) return {f};
  }
  return {};
}

void run_shell(benchmark::State& state, const Solid& body, double thickness = 1.0) {
  const auto open = top_of(body);
  if (open.empty()) state.SkipWithError("no top face");
  for (auto _ : state) {
    auto out = offset::shell(body, open, thickness);
    if (!out) state.SkipWithError(out.error().message().c_str());
    benchmark::DoNotOptimize(out);
  }
}

void BM_ShellBoxTopOpen(benchmark::State& state) {
  run_shell(state, *cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 20, 30}));
}
BENCHMARK(BM_ShellBoxTopOpen)->Unit(benchmark::kMillisecond);

void BM_ShellCylinderTopOpen(benchmark::State& state) {
  run_shell(state, *cadkernel::ops::primitives::make_cylinder(cadkernel::math::Frame{}, 5, 10));
}
BENCHMARK(BM_ShellCylinderTopOpen)->Unit(benchmark::kMillisecond);

void BM_OffsetBoxByOne(benchmark::State& state) {
  const Solid box = *cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 20, 30});
  for (auto _ : state) {
    auto out = offset::offset_faces(box, [](std::size_t) { return 1.0; });
    if (!out) state.SkipWithError(out.error().message().c_str());
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_OffsetBoxByOne)->Unit(benchmark::kMillisecond);

const Solid& box_403020() {
  static const Solid box = *cadkernel::ops::primitives::make_box({0, 0, 0}, {40, 30, 20});
  return box;
}

std::vector<std::size_t> every_edge(const Solid& s) {
  std::vector<std::size_t> edges(s.edges.size());
  for (std::size_t i = 0; i < edges.size(); ++i) edges[i] = i;
  return edges;
}

void BM_FilletAndShellRoundedBox(benchmark::State& state) {
  const auto edges = every_edge(box_403020());
  for (auto _ : state) {
    auto rounded = cadkernel::ops::blend::fillet(box_403020(), edges, 3.0);
    if (!rounded) state.SkipWithError(rounded.error().message().c_str());
    auto out = rounded ? offset::shell(*rounded, top_of(*rounded), 1.0) : std::move(rounded);
    if (!out) state.SkipWithError(out.error().message().c_str());
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_FilletAndShellRoundedBox)->Unit(benchmark::kMillisecond);

void BM_ShellRoundedBoxTopOpen(benchmark::State& state) {
  run_shell(state, *cadkernel::ops::blend::fillet(box_403020(), every_edge(box_403020()), 3.0), 1.0);
}
BENCHMARK(BM_ShellRoundedBoxTopOpen)->Unit(benchmark::kMillisecond);

void BM_ShellPastThinFillets(benchmark::State& state) {
  run_shell(state, *cadkernel::ops::blend::fillet(box_403020(), every_edge(box_403020()), 1.0), 2.0);
}
BENCHMARK(BM_ShellPastThinFillets)->Unit(benchmark::kMillisecond);

}  // namespace
