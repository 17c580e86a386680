// Patterns rebuilt by the part's own evaluation: a linear pattern of 250 to 1,000 through-all holes cut through
// one plate (the copies subtracted in one boolean; the holes per second should hold within 1.5x from one size
// to the next), and a body pattern of 500 copies of a body of 20 faces.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/model.hpp"
#include "plate_holes.hpp"

namespace {

using namespace ombric_part;
using K = feature::FeatureKind;

void rebuild_pattern_only(benchmark::State& bench, part::Part& part, std::int64_t items) {
  const std::size_t last = part.state.features.size() - 1;
  for (auto _ : bench) {
    part.first_changed = last;
    part.rebuild();
    if (!part.report.failing.empty()) bench.SkipWithError("a feature failed");
  }
  bench.counters["faces"] = static_cast<double>(part.results.back().bodies->front().faces.size());
  bench.SetItemsProcessed(bench.iterations() * items);
}

// A plate (x 0..8 × count, 10 wide, 10 thick) with a through-all hole of radius 2 at x 4, then its linear pattern.
void linear_pattern_of_holes(benchmark::State& bench) {
  const auto count = static_cast<std::uint64_t>(bench.range(0));
  auto part = part::Part::new_();
  ombric_sketch::model::Sketch s;
  s.add_circle(4, 5, 2);
  const auto seed = ombric_part::bench::plate_cut_through(part, count, std::move(s));
  part.add("", K::Pattern{{seed}, feature::Pattern::Linear{{1, 0, 0}, 8.0, count}, {}});
  part.rebuild();
  rebuild_pattern_only(bench, part, static_cast<std::int64_t>(count));
}
BENCHMARK(linear_pattern_of_holes)->Arg(250)->Arg(500)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

// A block with a slot through it (20 faces in all), patterned as whole bodies.
void body_pattern_of_a_block(benchmark::State& bench) {
  auto part = part::Part::new_();
  auto block = *cadkernel::ops::primitives::make_box({0, 0, 0}, {6, 6, 6});
  for (double x : {1.0, 4.0}) {
    block = *cadkernel::ops::boolean::subtract(block,
                                               *cadkernel::ops::primitives::make_box({x, 1, -1}, {x + 1, 5, 7}));
  }
  part.add("", K::import("block.step", {block}));
  part.rebuild();
  const auto pick = *part.face_ref(0, 0);
  part.add("", K::BodyPattern{{pick}, feature::Pattern::Linear{{1, 0, 0}, 10.0,
                                                               static_cast<std::uint64_t>(bench.range(0))}, {}});
  part.rebuild();
  rebuild_pattern_only(bench, part, bench.range(0));
  bench.counters["bodies"] = static_cast<double>(part.results.back().bodies->size());
}
BENCHMARK(body_pattern_of_a_block)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
