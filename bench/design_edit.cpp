// The design edit step on a 200-feature part (a refused edit: the snapshot taken and put back) and the
// per-frame design intake over 20 idle tabs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "support/design_script.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"

namespace {

namespace design = tarnel_fe::state::design;
using ombric_part::feature::FeatureKind;
using ombric_part::part::Part;

Part edit_bench_part(int features) {
  Part part = Part::new_();
  for (int i = 0; i < features; ++i) part.add("F" + std::to_string(i), FeatureKind(FeatureKind::Datum{}));
  return part;
}

// Each tab gets a part, a script and an engine of its own, and the engine is stored under the
// tab's id, so no two tabs share design state.
tarnel_fe::state::AppState edit_bench_window(int tabs, int features) {
  tarnel_fe::state::AppState s;
  auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
  for (int i = 0; i < tabs; ++i) {
    s.tabs.push_back(tarnel_fe::state::document::Document::new_(
        "T" + std::to_string(i),
        tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, builder)));
    auto engine = std::make_shared<tarnel_fe::engine::design::DesignDoc>(tarnel_fe::engine::design::DesignDoc::unstarted(
        edit_bench_part(features),
        tarnel_fe::testing::design_services(std::make_shared<tarnel_fe::testing::DesignScript>())));
    engine->rebuild();
    s.designs[s.tabs.back().id] = std::move(engine);
  }
  // Until every engine has settled.
  for (int i = 0; i < 20000 && design::busy(s); ++i) {
    design::poll_designs(s);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return s;
}

void BM_RefusedEditOn200Features(benchmark::State& st) {
  auto s = edit_bench_window(1, 200);
  // The edit adds a feature before it fails, so the refusal has a real change to undo. Without
  // that, putting the snapshot back would leave nothing different, and every iteration is meant to
  // begin with 200 features.
  const design::Edit refused = [](Part& p) -> std::expected<void, std::string> {
    p.add("X", FeatureKind(FeatureKind::Datum{}));
    return std::unexpected(std::string("no"));
  };
  for (auto _ : st) benchmark::DoNotOptimize(design::edit_part(s, {.label = "Edit 'X'"}, refused));
}
BENCHMARK(BM_RefusedEditOn200Features)->Unit(benchmark::kMicrosecond);

void BM_PollDesigns20IdleTabs(benchmark::State& st) {
  // Five features per part are enough, because the setup has already waited for the rebuilds and
  // the timed polls look at idle designs.
  auto s = edit_bench_window(20, 5);
  for (auto _ : st) benchmark::DoNotOptimize(design::poll_designs(s));
}
BENCHMARK(BM_PollDesigns20IdleTabs)->Unit(benchmark::kMicrosecond);

}  // namespace
