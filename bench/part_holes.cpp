// Holes: the cutters of 200 through holes in a plate, and the free axes of one point of a position
// sketch of 200 dimensioned points.
#include <benchmark/benchmark.h>

#include <vector>

#include "cadkernel/ops/features.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/hole_place.hpp"
#include "ombric_part/part/holes.hpp"
#include "ombric_sketch/model.hpp"

namespace {

using ombric_sketch::model::Constraint;
using ombric_sketch::model::Vec2;

// ⌀5 holes on a 20 × 10 grid of 10 mm pitch through a 200 × 100 × 10 plate, drilled from its top.
void BM_HoleCutters200(benchmark::State& state) {
  const std::vector<cadkernel::topo::Solid> plate{*cadkernel::ops::primitives::make_box({0, 0, 0}, {200, 100, 10})};
  const auto top = *ombric_sketch::plane::SketchPlane::new_({0, 0, 10}, {0, 0, 1}, {1, 0, 0});
  std::vector<Vec2> centres;
  for (int i = 0; i < 20; ++i) {
    for (int j = 0; j < 10; ++j) centres.push_back({5.0 + 10 * i, 5.0 + 10 * j});
  }
  cadkernel::ops::features::HoleSpec spec;
  spec.diameter = 5;
  for (auto _ : state) {
    auto cut = ombric_part::part::hole_cutters(plate, top, centres, spec, std::nullopt, false);
    if (!cut || cut->tools.size() != centres.size()) state.SkipWithError("the cutters failed");
    benchmark::DoNotOptimize(cut);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(centres.size()));
}
BENCHMARK(BM_HoleCutters200)->Unit(benchmark::kMillisecond);

// 200 points each held across by a horizontal distance from the origin; the axes of the middle one.
void BM_FreeAxes200(benchmark::State& state) {
  ombric_sketch::model::Sketch sketch;
  std::vector<std::uint64_t> points;
  for (int i = 0; i < 200; ++i) {
    const double x = 1.0 + i;
    const double y = (i % 7) * 3.0;
    points.push_back(sketch.add_point(x, y));
    if (!sketch.add_constraint(Constraint::HorizontalDistance{0, points.back(), x})) state.SkipWithError("relation");
  }
  for (auto _ : state) {
    const auto axes = ombric_part::hole_place::free_axes(sketch, points[100]);
    if (axes.first || !axes.second) state.SkipWithError("wrong axes");
    benchmark::DoNotOptimize(axes);
  }
}
BENCHMARK(BM_FreeAxes200)->Unit(benchmark::kMillisecond);

}  // namespace
