// The part document on a 1,000-feature part (200 sketches of 100 entities): renaming one feature by
// cloning the State and committing it, and the undo and redo of that step.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>

#include "ombric_part/part.hpp"
#include "part_feature_list.hpp"

namespace {

using ombric_part::part::Part;
using ombric_part::part::State;

Part big_part() {
  State state;
  state.features = part_bench::features();
  state.params["Width"] = "40 mm";
  auto part = Part::from_state(std::move(state), 1001);
  part.first_changed = part.state.features.size();
  return part;
}

// Feature 500 renamed in a clone of the State, to one of two names in turn.
State renamed(const Part& part, bool& flip) {
  State next = part.state;
  next.features[500].name = flip ? "Boss" : "Rib";
  flip = !flip;
  return next;
}

// Clone, rename, commit; the step it pushes is dropped outside the timing.
void commit_rename(benchmark::State& bench) {
  Part part = big_part();
  bool flip = false;
  for (auto _ : bench) {
    part.commit(renamed(part, flip));
    bench.PauseTiming();
    part.undo.clear();
    bench.ResumeTiming();
  }
  benchmark::DoNotOptimize(part.revision);
}
BENCHMARK(commit_rename)->Unit(benchmark::kMicrosecond);

// The commit alone, the clone made outside the timing.
void commit_only(benchmark::State& bench) {
  Part part = big_part();
  bool flip = false;
  for (auto _ : bench) {
    bench.PauseTiming();
    State next = renamed(part, flip);
    bench.ResumeTiming();
    part.commit(std::move(next));
    bench.PauseTiming();
    part.undo.clear();
    bench.ResumeTiming();
  }
  benchmark::DoNotOptimize(part.revision);
}
BENCHMARK(commit_only)->Unit(benchmark::kMicrosecond);

// One undo and one redo of the rename.
void undo_redo(benchmark::State& bench) {
  Part part = big_part();
  bool flip = true;
  part.commit(renamed(part, flip));
  for (auto _ : bench) {
    part.step(false);
    part.step(true);
  }
  benchmark::DoNotOptimize(part.revision);
}
BENCHMARK(undo_redo)->Unit(benchmark::kMicrosecond);

}  // namespace
