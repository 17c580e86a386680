// The verbs of 200 picks and the bar's readout of them on a 500-feature design, and the sentences of the
// Part row's ten slots.
#include <benchmark/benchmark.h>

#include <chrono>

#include "support/design_script.hpp"
#include "support/settle.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/opbar.hpp"
#include "tarnel_fe/opbar/verbs.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"

namespace {

namespace st = tarnel_fe::state;
namespace verbs = tarnel_fe::opbar::verbs;
using ombric_part::feature::FeatureKind;
using ombric_part::part::Part;

// A part tab over a scripted 500-feature design, settled, with the operation bar installed.
void open_verbs_bench(st::AppState& s) {
  st::design::install(s.seams);
  st::command::install(s.seams, st::command::feature_engine());
  tarnel_fe::keys::Hooks hooks;
  tarnel_fe::opbar::install(s.seams, hooks);
  auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
  s.tabs.push_back(st::document::Document::new_(
      "Part", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, builder)));
  s.ui.start_card = false;
  s.labs = true;
  Part base = Part::new_();
  for (int i = 0; i < 500; ++i) base.add("F" + std::to_string(i), FeatureKind(FeatureKind::Datum{}));
  base.undo.clear();
  auto script = std::make_shared<tarnel_fe::testing::DesignScript>();
  const auto id = s.tabs.back().id;
  s.designs[id] = std::make_shared<tarnel_fe::engine::design::DesignDoc>(
      tarnel_fe::engine::design::DesignDoc::unstarted(std::move(base), tarnel_fe::testing::design_services(script)));
  s.designs[id]->rebuild();
  tarnel_fe::testing::settle_designs(s, std::chrono::seconds(60));
}

// 200 feature picks: the datum rows of the design.
void pick_features(st::AppState& s) {
  auto& doc = s.tabs.back();
  const auto& features = s.designs.begin()->second->part().state.features;
  for (std::size_t i = 0; i < 200; ++i) doc.selection.emplace_back(st::document::Item::Feature{features[i].id});
}

void BM_SelectionVerbsOf200Picks(benchmark::State& state) {
  st::AppState s;
  open_verbs_bench(s);
  pick_features(s);
  std::size_t n = 0;
  for (auto _ : state) n += verbs::selection_verbs(s).size();
  benchmark::DoNotOptimize(n);
}
BENCHMARK(BM_SelectionVerbsOf200Picks)->Unit(benchmark::kMicrosecond);

void BM_ReadoutOf200Picks(benchmark::State& state) {
  st::AppState s;
  open_verbs_bench(s);
  pick_features(s);
  std::size_t n = 0;
  for (auto _ : state) n += verbs::readout(s).value_or("").size();
  benchmark::DoNotOptimize(n);
}
BENCHMARK(BM_ReadoutOf200Picks)->Unit(benchmark::kMicrosecond);

void BM_VerbUnavailableOfTenSlots(benchmark::State& state) {
  st::AppState s;
  open_verbs_bench(s);
  const auto& slots = tarnel_fe::commands::mode("Part")->slots;
  std::size_t n = 0;
  for (auto _ : state) {
    for (const auto& slot : slots) n += verbs::verb_unavailable(s, slot).has_value() ? 1 : 0;
  }
  benchmark::DoNotOptimize(n);
}
BENCHMARK(BM_VerbUnavailableOfTenSlots)->Unit(benchmark::kMicrosecond);

}  // namespace
