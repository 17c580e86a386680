// Analyses that solve trial copies: Fully Define of 100 free rectangles, and the narrowing of one conflict
// and the fixes offered for it in a sheet of 10 000 rectangles.
#include <benchmark/benchmark.h>

#include "ombric_sketch/fix.hpp"
#include "ombric_sketch/fully_define.hpp"
#include "ombric_sketch/model.hpp"
#include "sketch_sheet.hpp"

namespace {

using namespace ombric_sketch;
using model::Constraint;
using model::Entity;
using model::Sketch;

void fully_define_free_rectangles(benchmark::State& state) {
  const Sketch start = bench::rectangles(10, 10);
  fully_define::DefineResult result;
  for (auto _ : state) {
    state.PauseTiming();
    Sketch s = start;
    state.ResumeTiming();
    const auto r = s.fully_define({std::nullopt, true, true});
    if (!r) {
      state.SkipWithError(r.error().c_str());
      return;
    }
    result = *r;
  }
  state.counters["added"] = static_cast<double>(result.relations.size() + result.dimensions.size());
  state.counters["dof"] = static_cast<double>(result.degrees_of_freedom);
}
BENCHMARK(fully_define_free_rectangles)->Unit(benchmark::kMillisecond);

// The corner rectangles with a second length of 11 on the first rectangle's bottom side.
Sketch sheet_with_conflict() {
  Sketch s = bench::corner_rectangles(10000);
  const std::uint64_t bottom = s.entities.ids.front();
  s.constraints.insert(s.id(), Constraint::Length{bottom, 11});
  return s;
}

void minimal_conflict_sheet(benchmark::State& state) {
  const Sketch s = sheet_with_conflict();
  std::size_t size = 0;
  for (auto _ : state) {
    const auto conflict = s.minimal_conflict(100, 1e-7);
    size = conflict ? conflict->size() : 0;
  }
  state.counters["conflict"] = static_cast<double>(size);
}
BENCHMARK(minimal_conflict_sheet)->Unit(benchmark::kMillisecond);

void fix_suggestions_sheet(benchmark::State& state) {
  const Sketch s = sheet_with_conflict();
  std::size_t count = 0;
  for (auto _ : state) count = s.fix_suggestions(10, 100, 1e-7).size();
  state.counters["fixes"] = static_cast<double>(count);
}
BENCHMARK(fix_suggestions_sheet)->Unit(benchmark::kMillisecond);

}  // namespace
