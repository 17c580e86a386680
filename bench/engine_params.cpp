// Typed values of a part design: the live reading of a parameter field on a 200-parameter table (run on
// every panel draw), and a sketch dimension set from the design on a 400-entity sketch.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ombric_part/part.hpp"
#include "ombric_sketch/model.hpp"
#include "tarnel_fe/engine/params.hpp"

namespace {

using ombric_part::part::Part;

// p0..p199: every other one a plain length, the rest formulas over earlier parameters.
Part params_bench_table() {
  Part part = Part::new_();
  for (int i = 0; i < 200; ++i) {
    const std::string name = "p" + std::to_string(i);
    const std::string formula = i % 2 == 0 || i < 2 ? std::to_string(i + 1) + " mm"
                                                    : "p" + std::to_string(i / 2) + " * 2 + p" + std::to_string(i - 1);
    (void)part.set_param(name, formula);
  }
  return part;
}

void BM_ReadingOn200Parameters(benchmark::State& state) {
  const Part part = params_bench_table();
  for (auto _ : state) {
    benchmark::DoNotOptimize(tarnel_fe::engine::params::reading(part, "p199", "p10 * 2 + p21 - 3 mm"));
  }
}
BENCHMARK(BM_ReadingOn200Parameters)->Unit(benchmark::kMicrosecond);

// 100 rectangles of 4 lines, each fixed at a corner and sized by two dimensions.
struct DimensionBench {
  Part part = Part::new_();
  std::uint64_t sketch = 0;
  std::uint64_t width = 0;
};

DimensionBench dimension_bench_part() {
  using C = ombric_sketch::model::Constraint;
  using Line = ombric_sketch::model::Entity::Line;
  ombric_sketch::model::Sketch s;
  DimensionBench out;
  for (int r = 0; r < 100; ++r) {
    const double x = 30.0 * (r % 10), y = 20.0 * (r / 10);
    const std::uint64_t lines[4] = {s.add_line(x, y, x + 20, y), s.add_line(x + 20, y, x + 20, y + 10),
                                    s.add_line(x + 20, y + 10, x, y + 10), s.add_line(x, y + 10, x, y)};
    const auto at = [&](int i) { return std::get<Line>(s.entities.get(lines[i])->kind); };
    for (int i = 0; i < 4; ++i) (void)s.add_constraint(C{C::Coincident{at(i).end, at((i + 1) % 4).start}});
    (void)s.add_constraint(C{C::Horizontal{lines[0]}});
    (void)s.add_constraint(C{C::Horizontal{lines[2]}});
    (void)s.add_constraint(C{C::Vertical{lines[1]}});
    (void)s.add_constraint(C{C::Vertical{lines[3]}});
    (void)s.add_constraint(C{C::Fixed{at(0).start, x, y}});
    const auto w = s.add_constraint(C{C::Distance{at(0).start, at(0).end, 20}});
    (void)s.add_constraint(C{C::Distance{at(1).start, at(1).end, 10}});
    if (r == 0) out.width = *w;
  }
  out.sketch = out.part.add_sketch("", s, {});
  out.part.rebuild();
  return out;
}

void BM_SetDimensionOn400Entities(benchmark::State& state) {
  DimensionBench b = dimension_bench_part();
  bool wide = false;
  for (auto _ : state) {
    wide = !wide;
    auto done = tarnel_fe::engine::params::set_dimension(b.part, b.sketch, b.width, std::nullopt, wide ? 22 : 20);
    if (!done) state.SkipWithError(done.error().c_str());
    // Keep the history from growing across iterations.
    state.PauseTiming();
    b.part.undo.clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SetDimensionOn400Entities)->Unit(benchmark::kMillisecond);

}  // namespace
