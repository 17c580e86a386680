// Sketch geometry builders: a regular polygon of 128 sides, a circular pattern of 20 entities with 64
// instances, and the mirror image of 1 000 lines. Each run works on a fresh copy of its starting sketch.
#include <benchmark/benchmark.h>

#include <vector>

#include "ombric_sketch/model.hpp"
#include "ombric_sketch/pattern.hpp"
#include "ombric_sketch/shapes.hpp"

namespace {

using ombric_sketch::model::Sketch;

void polygon_128(benchmark::State& state) {
  for (auto _ : state) {
    Sketch s;
    const auto out = s.add_polygon({1, 2}, 10, 128, true, 0.3);
    if (!out) state.SkipWithError("the polygon was refused");
    benchmark::DoNotOptimize(s.entities.size());
  }
}
BENCHMARK(polygon_128)->Unit(benchmark::kMicrosecond);

// Ten lines in a chain and ten circles on it, turned 64 times about the origin.
void circular_pattern_20x64(benchmark::State& state) {
  Sketch start;
  std::vector<std::uint64_t> sources;
  std::uint64_t last = start.add_point(20, 0);
  for (int i = 0; i < 10; ++i) {
    const auto next = start.add_point(21 + i, i % 2);
    const auto line = start.id();
    start.entities.insert(line, ombric_sketch::model::Entity::Line{last, next});
    sources.push_back(line);
    sources.push_back(start.add_circle(21 + i, 3, 0.4));
    last = next;
  }
  std::size_t relations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Sketch s = start;
    state.ResumeTiming();
    const auto out = s.circular_pattern(sources, 0, 64);
    if (!out) state.SkipWithError("the pattern was refused");
    relations = out->relations.size();
    benchmark::DoNotOptimize(s.entities.size());
  }
  state.counters["relations"] = static_cast<double>(relations);
}
BENCHMARK(circular_pattern_20x64)->Unit(benchmark::kMillisecond);

// A thousand separate lines on one side of a slanted axis.
void mirror_1000_lines(benchmark::State& state) {
  Sketch start;
  const auto axis = start.add_line(0, 0, 10, 20);
  std::vector<std::uint64_t> lines;
  for (int i = 0; i < 1000; ++i) lines.push_back(start.add_line(5 + i % 40, i / 40, 6 + i % 40, 0.5 + i / 40));
  for (auto _ : state) {
    state.PauseTiming();
    Sketch s = start;
    state.ResumeTiming();
    const auto out = s.mirror(lines, axis);
    if (!out) state.SkipWithError("the mirror was refused");
    benchmark::DoNotOptimize(s.entities.size());
  }
}
BENCHMARK(mirror_1000_lines)->Unit(benchmark::kMillisecond);

}  // namespace
