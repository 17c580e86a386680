// Resolving an assembly of 500 instances of 50 designs (starter designs under new ids and names): cold, each
// design built in one batch behind a progress callback, on one worker and on all of them; and warm, every
// design already built, so the walk starts no thread and builds nothing.
#include <benchmark/benchmark.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cadkernel/par.hpp"
#include "ombric_assembly/resolve.hpp"
#include "ombric_part/starters.hpp"

namespace {

namespace oa = ombric_assembly;

// Runs a map's items in order on the calling thread: one worker.
class OneWorker final : public cadkernel::par::Pool {
 public:
  void run(std::size_t n, const std::function<void(std::size_t)>& item) const override {
    for (std::size_t i = 0; i < n; ++i) item(i);
  }
};

// The instances in `top` name the parts by id and by the path "d<index>.part", so the order of
// `parts` has to stay as it was when `top` was filled.
struct Designs {
  std::vector<ombric_part::part::Part> parts;
  oa::assembly::Assembly top = oa::assembly::Assembly::new_();
};

// Built on the first call and shared by both benchmarks, so making the designs is not part of a
// timed resolve as long as the first call comes before the timer runs.
const Designs& designs() {
  static const Designs d = [] {
    Designs out;
    const ombric_part::part::Part starters[] = {ombric_part::starters::planter_shelf(), ombric_part::starters::chassis(),
                                                ombric_part::starters::enclosure()};
    for (int i = 0; i < 50; ++i) {
      // The three starters take turns: 17 shelves, 17 chassis and 16 enclosures.
      auto p = starters[i % 3].duplicate();
      p.state.meta.name = "Design " + std::to_string(i);
      out.parts.push_back(std::move(p));
    }
    for (std::uint64_t i = 0; i < 500; ++i) {
      // Each design is used ten times. Instance i = 137 gets design 37, ordinal 3 and x = 1370.
      const auto& p = out.parts[i % 50];
      oa::model::Instance inst;
      inst.id = i + 1;
      inst.ordinal = static_cast<std::uint32_t>(i / 50 + 1);
      // This path must match the one fresh_library passes to insert_part.
      inst.source = oa::model::Source::Part{p.state.meta.id, "d" + std::to_string(i % 50) + ".part", std::nullopt};
      inst.placement.o = {static_cast<double>(i) * 10.0, 0.0, 0.0};
      out.top.state.instances.push_back(inst);
    }
    return out;
  }();
  return d;
}

// The returned library keeps a reference to `reports`, so the counter must outlive it.
oa::resolve::Library fresh_library(std::atomic<std::uint64_t>& reports) {
  auto lib = oa::resolve::Library::new_();
  lib.folder = "/bench";
  for (std::size_t i = 0; i < designs().parts.size(); ++i)
    lib.insert_part("d" + std::to_string(i) + ".part", designs().parts[i]);
  // Reports may come from several workers, hence the atomic; relaxed order is enough because only
  // the count is read.
  lib.progress = std::make_shared<const oa::resolve::ProgressFn>(
      [&reports](const oa::resolve::Progress&) { reports.fetch_add(1, std::memory_order_relaxed); });
  return lib;
}

void BM_ResolveCold(benchmark::State& state) {
  const bool one = state.range(0) == 1;
  if (one) cadkernel::par::set_pool(std::make_shared<OneWorker>());
  std::atomic<std::uint64_t> reports{0};
  std::size_t leaves = 0;
  for (auto _ : state) {
    // A library keeps what it has built, so each pass needs a new one, filled off the clock.
    state.PauseTiming();
    auto lib = fresh_library(reports);
    state.ResumeTiming();
    const auto r = lib.resolve(designs().top);
    leaves = r.leaves.size();
    benchmark::DoNotOptimize(r);
  }
  // Puts the default pool back, or the Arg(0) run that follows would still have one worker.
  if (one) cadkernel::par::set_pool(nullptr);
  state.counters["leaves"] = static_cast<double>(leaves);
  state.counters["workers"] = one ? 1.0 : static_cast<double>(cadkernel::par::workers());
}
// Wall time, because CPU time of the calling thread would miss the work done by the others.
BENCHMARK(BM_ResolveCold)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ResolveWarm(benchmark::State& state) {
  std::atomic<std::uint64_t> reports{0};
  auto lib = fresh_library(reports);
  (void)lib.resolve(designs().top);
  // The untimed resolve above has built every design; a count beyond this baseline means that a
  // timed pass built something again.
  const auto before = reports.load();
  for (auto _ : state) {
    const auto r = lib.resolve(designs().top);
    benchmark::DoNotOptimize(r);
  }
  if (reports.load() != before) state.SkipWithError("a warm resolve built parts");
}
BENCHMARK(BM_ResolveWarm)->Unit(benchmark::kMillisecond);

}  // namespace
