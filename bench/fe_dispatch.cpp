// Dispatch cost: a guarded Hover (no snapshot), a guarded SetPartParam on a 200-feature design (the whole tab,
// notices and history copied first), and one flush of 100 queued actions.
#include <benchmark/benchmark.h>

#include <string>

#include "tarnel_fe/state.hpp"

namespace {

namespace state = tarnel_fe::state;
namespace ac = tarnel_fe::state::action;
namespace model = tarnel_fe::model;

// One design tab of 200 feature rows, 20 notices and 200 undo steps, with no design engine behind it.
state::AppState dispatch_bench_window() {
  std::vector<model::Feature> rows;
  for (int i = 0; i < 200; ++i) {
    rows.push_back(model::Feature::new_(i % 2 ? model::FeatureKind::Extrude : model::FeatureKind::Sketch,
                                        "Feature " + std::to_string(i), {}));
  }
  state::AppState s;
  s.labs = true;
  s.tabs.push_back(state::document::Document::new_(
      "Plate", model::Model::new_(model::ModelKind::Design, {}, std::move(rows), model::build_nothing)));
  for (int i = 0; i < 20; ++i) s.toast("Notice " + std::to_string(i));
  for (int i = 0; i < 200; ++i) s.record(state::history::PartsShown{}, "Hide", "");
  return s;
}

void BM_GuardedHover(benchmark::State& bench) {
  state::AppState s = dispatch_bench_window();
  for (auto _ : bench) {
    s.run_guarded(ac::Hover{});
    benchmark::DoNotOptimize(s.tabs.data());
  }
}
BENCHMARK(BM_GuardedHover)->Unit(benchmark::kNanosecond);

void BM_GuardedSetPartParamOn200Features(benchmark::State& bench) {
  state::AppState s = dispatch_bench_window();
  for (auto _ : bench) {
    s.run_guarded(ac::SetPartParam{"width", "12"});
    benchmark::DoNotOptimize(s.tabs.data());
  }
}
BENCHMARK(BM_GuardedSetPartParamOn200Features)->Unit(benchmark::kMicrosecond);

void BM_FlushOf100Actions(benchmark::State& bench) {
  state::AppState s = dispatch_bench_window();
  for (auto _ : bench) {
    for (int i = 0; i < 100; ++i) {
      switch (i % 5) {
        case 0:
          s.queue_action(ac::Hover{});
          break;
        case 1:
          s.queue_action(ac::SetStyle{static_cast<tarnel_fe::viewport::nav::DisplayStyle>(i % 4)});
          break;
        case 2:
          s.queue_action(ac::ToggleKeySheet{});
          break;
        case 3:
          s.queue_action(ac::Delete{});
          break;
        default:
          s.queue_action(ac::SetPartParam{"width", "12"});
          break;
      }
    }
    s.flush();
    benchmark::DoNotOptimize(s.tabs.data());
  }
}
BENCHMARK(BM_FlushOf100Actions)->Unit(benchmark::kMicrosecond);

}  // namespace
