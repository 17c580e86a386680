// Done on an armed offset Plane over a 200-feature part, through the feature command engine: from Done to the
// recorded undo step and the commit record (the rebuild that follows is not measured).
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "support/design_script.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/readout.hpp"

namespace {

namespace st = tarnel_fe::state;
using ombric_part::feature::FeatureKind;
using ombric_part::part::Part;


// The design map must hold an entry, since its first one is read after each poll. Polling is what
// moves the design forward here; the loop sleeps 200 µs between polls and returns without a signal
// after 20,000 tries, at least 4 s.
void settle_commit_bench(st::AppState& s) {
  for (int i = 0; i < 20000; ++i) {
    st::design::poll_designs(s);
    const auto& e = *s.designs.begin()->second;
    if (st::design::settled(e) && st::design::fully_built(e)) return;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// Each iteration rebuilds the same starting point with the timer paused, then times a single Done.
void BM_CommitPlaneOn200Features(benchmark::State& state) {
  st::AppState s;
  st::command::install(s.seams, std::make_shared<st::command::Engine>());
  auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
  s.tabs.push_back(st::document::Document::new_(
      "Part", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, builder)));
  Part base = Part::new_();
  // The id of F0 is kept because the Plane command later picks this datum. The loop then starts at
  // 1, which makes 200 features in total.
  const std::uint64_t first = base.add("F0", FeatureKind(FeatureKind::Datum{}));
  for (int i = 1; i < 200; ++i) base.add("F" + std::to_string(i), FeatureKind(FeatureKind::Datum{}));
  base.undo.clear();
  auto dd = std::make_shared<tarnel_fe::engine::design::DesignDoc>(tarnel_fe::engine::design::DesignDoc::unstarted(
      base, tarnel_fe::testing::design_services(std::make_shared<tarnel_fe::testing::DesignScript>())));
  dd->rebuild();
  s.designs[s.tabs.back().id] = dd;
  settle_commit_bench(s);
  for (auto _ : state) {
    state.PauseTiming();
    // With the stack emptied here, the size check after the loop can expect exactly one step,
    // however many iterations ran.
    s.undo_stack.clear();
    s.design_records.committing.reset();
    // A Done that added its plane leaves 201 features against 200 in `base`, so the part is put
    // back and settled again. On the first pass the counts match and this is skipped.
    if (dd->part().state.features.size() != base.state.features.size()) {
      dd->restore(base);
      settle_commit_bench(s);
    }
    st::document::Armed armed;
    armed.command = "Plane";
    const std::vector<ombric_core::selection::item::Item> picks{
        ombric_core::selection::item::Item{ombric_core::selection::item::Item::Feature{first}}};
    auto fill = tarnel_fe::engine::command::fill_edit(dd->part(), "Plane", picks, std::nullopt);
    if (!fill) {
      state.SkipWithError("the Plane command takes no datum");
      return;
    }
    armed.inputs = std::make_shared<const ombric_core::slots::Fill>(std::move(*fill));
    armed.values = {{"Offset", 20.0}};
    s.tabs.back().armed = std::move(armed);
    // A blocked Done would be timed as a very quick one, so the reason is asked for first and ends
    // the run.
    if (const auto why = st::readout::done_blocked(s)) {
      state.SkipWithError(why->c_str());
      return;
    }
    state.ResumeTiming();
    st::command::done(s);
    benchmark::DoNotOptimize(s.undo_stack.size());
  }
  if (s.undo_stack.size() != 1) state.SkipWithError("Done recorded no step");
}
// Paused time does not count towards the library's own choice of iterations, so the fixed 300
// keeps the long setup from being repeated far more often.
BENCHMARK(BM_CommitPlaneOn200Features)->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace
