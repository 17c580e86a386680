// The armed Extrude's form on a scripted 200-feature design, once per frame as the card asks for it, with
// a few faces picked and the real command engine's services.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "support/design_script.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/props/card.hpp"
#include "tarnel_fe/props/forms.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"

namespace {

namespace st = tarnel_fe::state;
using ombric_part::feature::FeatureKind;
using ombric_part::part::Part;

void BM_ExtrudeFormOn200Features(benchmark::State& state) {
  st::AppState s;
  st::design::install(s.seams);
  st::command::install(s.seams, std::make_shared<st::command::Engine>(*st::command::feature_engine()));
  auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
  s.tabs.push_back(st::document::Document::new_(
      "Part", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, builder)));
  s.ui.start_card = false;
  Part base = Part::new_();
  for (int i = 0; i < 200; ++i) base.add("F" + std::to_string(i), FeatureKind(FeatureKind::Datum{}));
  base.undo.clear();
  auto script = std::make_shared<tarnel_fe::testing::DesignScript>();
  const auto id = s.tabs.back().id;
  s.designs[id] = std::make_shared<tarnel_fe::engine::design::DesignDoc>(
      tarnel_fe::engine::design::DesignDoc::unstarted(std::move(base), tarnel_fe::testing::design_services(script)));
  s.designs[id]->rebuild();
  for (int i = 0; i < 20000; ++i) {
    st::design::poll_designs(s);
    const auto& e = *s.designs.begin()->second;
    if (st::design::settled(e) && st::design::fully_built(e)) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  auto& doc = s.tabs.back();
  for (std::uint64_t i = 0; i < 4; ++i) {
    doc.selection.emplace_back(st::document::Item::Pick{
        ombric_core::selection::Pick{ombric_core::selection::Pick::Face{{200, i + 1, std::nullopt}}}});
  }
  doc.armed = st::document::Armed{};
  doc.armed->command = "Extrude";
  doc.armed->options = {2, 9};
  tarnel_fe::props::Mem mem;
  std::size_t sections = 0;
  for (auto _ : state) {
    const tarnel_fe::props::Panel panel = tarnel_fe::props::forms::form(s, *doc.armed, mem);
    sections += panel.sections.size();
    benchmark::DoNotOptimize(panel);
  }
  state.counters["sections"] = benchmark::Counter(static_cast<double>(sections), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ExtrudeFormOn200Features)->Unit(benchmark::kMicrosecond);

}  // namespace
