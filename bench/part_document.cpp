// The part document: renaming one feature by cloning the State and committing it, the undo and redo of
// that step, and what the history costs, on parts of 100 to 100,000 features (one in five a sketch).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>

#include "ombric_part/part.hpp"
#include "part_feature_list.hpp"

// Live heap bytes, counted by the usable size of each block.
namespace {
std::atomic<std::int64_t> live_bytes{0};
}

void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  live_bytes.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  return p;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  live_bytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using ombric_part::feature::FeatureKind;
using ombric_part::part::Part;
using ombric_part::part::State;

// Sketches of 10 entities keep the 100,000-feature part in memory.
Part big_part(std::uint64_t count, std::size_t entities = 10) {
  State state;
  state.features = part_bench::features(count, entities);
  state.params["Width"] = "40 mm";
  auto part = Part::from_state(std::move(state), count + 1);
  part.settle_bindings();  // as a reader leaves it
  part.first_changed = part.state.features.size();
  return part;
}

// The middle feature renamed in a clone of the State, to one of two names in turn.
State renamed(const Part& part, bool& flip) {
  State next = part.state;
  next.features.edit(next.features.size() / 2).name = flip ? "Boss" : "Rib";
  flip = !flip;
  return next;
}

// Clone, rename, commit; the step it pushes is dropped outside the timing. Reports the bytes one step
// keeps.
void commit_rename(benchmark::State& bench) {
  Part part = big_part(static_cast<std::uint64_t>(bench.range(0)));
  bool flip = false;
  std::int64_t kept = 0;
  for (auto _ : bench) {
    const auto before = live_bytes.load();
    part.commit(renamed(part, flip));
    bench.PauseTiming();
    kept += live_bytes.load() - before;
    part.undo.clear();
    bench.ResumeTiming();
  }
  bench.counters["step_bytes"] = static_cast<double>(kept) / static_cast<double>(bench.iterations());
}
BENCHMARK(commit_rename)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The commit alone, the clone made outside the timing.
void commit_only(benchmark::State& bench) {
  Part part = big_part(static_cast<std::uint64_t>(bench.range(0)));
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
BENCHMARK(commit_only)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// One undo and one redo of the rename.
void undo_redo(benchmark::State& bench) {
  Part part = big_part(static_cast<std::uint64_t>(bench.range(0)));
  bool flip = true;
  part.commit(renamed(part, flip));
  for (auto _ : bench) {
    part.step(false);
    part.step(true);
  }
  benchmark::DoNotOptimize(part.revision);
}
BENCHMARK(undo_redo)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// 100 renames of one feature with the history kept: the megabytes the history grew by.
void hundred_renames(benchmark::State& bench) {
  for (auto _ : bench) {
    bench.PauseTiming();
    Part part = big_part(static_cast<std::uint64_t>(bench.range(0)));
    const auto id = part.state.features[part.state.features.size() / 2].id;
    const auto before = live_bytes.load();
    bench.ResumeTiming();
    for (int k = 0; k < 100; ++k) {
      (void)part.modify(id, [&](ombric_part::feature::Feature& f) { f.name = "Rib " + std::to_string(k); });
    }
    bench.PauseTiming();
    bench.counters["history_MB"] = static_cast<double>(live_bytes.load() - before) / 1e6;
    bench.ResumeTiming();
  }
}
BENCHMARK(hundred_renames)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

// A part built by adding datums one at a time, every add an undo step: the megabytes it holds.
void add_datums(benchmark::State& bench) {
  for (auto _ : bench) {
    const auto before = live_bytes.load();
    Part part = Part::new_();
    for (std::int64_t k = 0; k < bench.range(0); ++k) part.add("", FeatureKind::Datum{});
    bench.PauseTiming();
    bench.counters["part_MB"] = static_cast<double>(live_bytes.load() - before) / 1e6;
    bench.counters["bytes_per_feature"] = static_cast<double>(live_bytes.load() - before) / static_cast<double>(bench.range(0));
    bench.ResumeTiming();
  }
}
BENCHMARK(add_datums)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
