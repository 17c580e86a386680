// The verbs of 200 picks and the bar's readout of them on a 500-feature design, the sentences of the Part row's
// ten slots, and a whole frame of the bar on a settled 40-feature design with three picks.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <chrono>

#include "support/design_script.hpp"
#include "support/settle.hpp"
#include "support/toolkit_bench.hpp"
#include "tarnel_fe/app.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/opbar.hpp"
#include "tarnel_fe/opbar/paint.hpp"
#include "tarnel_fe/opbar/verbs.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"

namespace {

namespace st = tarnel_fe::state;
namespace verbs = tarnel_fe::opbar::verbs;
using ombric_part::feature::FeatureKind;
using ombric_part::part::Part;

// A part tab over a scripted design of `features` datums, settled, with the operation bar installed.
void open_verbs_bench(st::AppState& s, int features = 500) {
  // The seams are filled before any tab or design exists, so the rebuild and the polling below run
  // with the design, command and bar hooks already in place.
  st::design::install(s.seams);
  st::command::install(s.seams, st::command::feature_engine());
  tarnel_fe::keys::Hooks hooks;
  tarnel_fe::opbar::install(s.seams, hooks);
  // The tab's own model builds to nothing. What the benchmarks read comes from the DesignDoc
  // stored in s.designs.
  auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
  s.tabs.push_back(st::document::Document::new_(
      "Part", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, builder)));
  s.ui.start_card = false;
  s.labs = true;
  Part base = Part::new_();
  for (int i = 0; i < features; ++i) base.add("F" + std::to_string(i), FeatureKind(FeatureKind::Datum{}));
  // Adding the datums goes through the part's normal editing call, so the undo list is emptied
  // afterwards and the design opens without a history of its own setup.
  base.undo.clear();
  auto script = std::make_shared<tarnel_fe::testing::DesignScript>();
  // The tab has to be pushed first, because its id is the key that ties the design to it.
  const auto id = s.tabs.back().id;
  s.designs[id] = std::make_shared<tarnel_fe::engine::design::DesignDoc>(
      tarnel_fe::engine::design::DesignDoc::unstarted(std::move(base), tarnel_fe::testing::design_services(script)));
  s.designs[id]->rebuild();
  // Waits up to 60 seconds for the rebuild, so that the timed loops meet a finished design and not
  // one still being worked on.
  tarnel_fe::testing::settle_designs(s, std::chrono::seconds(60));
}

// The first `n` datum rows of the design picked.
void pick_features(st::AppState& s, std::size_t n = 200) {
  // The last tab and the first design belong together only because open_verbs_bench makes exactly
  // one of each. The index is not checked, so n must not exceed the feature count: 200 of 500 and
  // 3 of 40 here.
  auto& doc = s.tabs.back();
  const auto& features = s.designs.begin()->second->part().state.features;
  for (std::size_t i = 0; i < n; ++i) doc.selection.emplace_back(st::document::Item::Feature{features[i].id});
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
  // Nothing is picked in this benchmark, so the sentences are those for an empty selection. One
  // iteration walks the whole row, and the reported time is for all its slots together.
  const auto& slots = tarnel_fe::commands::mode("Part")->slots;
  std::size_t n = 0;
  for (auto _ : state) {
    for (const auto& slot : slots) n += verbs::verb_unavailable(s, slot).has_value() ? 1 : 0;
  }
  benchmark::DoNotOptimize(n);
}
BENCHMARK(BM_VerbUnavailableOfTenSlots)->Unit(benchmark::kMicrosecond);

// The bar's frame entry in a window of the given width: the model, the form that fits and the painting.
void BM_BarShowPerFrame(benchmark::State& state) {
  const float width = static_cast<float>(state.range(0));
  // ImGui::GetIO needs a current context, so the toolkit has to be constructed before the display
  // size is set.
  tarnel_fe::bench_support::ToolkitBench toolkit;
  ImGui::GetIO().DisplaySize = {width, 900};
  st::AppState s;
  open_verbs_bench(s, 40);
  pick_features(s, 3);
  const tarnel_fe::layout::Bench bench = tarnel_fe::layout::bench({0, 0, width, 900}, {});
  tarnel_fe::keys::Gui gui;
  for (auto _ : state) {
    ImGui::NewFrame();
    // The window covers the display from the origin, so the bar rectangle, laid out for the same
    // width by 900, lands at the same coordinates inside it.
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("bench", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
    // The draw list belongs to the current window, so the painter is made anew in each frame,
    // between Begin and End.
    tarnel_fe::viewport::renderer::ImGuiPainter painter(*ImGui::GetWindowDrawList(), *ImGui::GetFont(), 1.0f,
                                                        tarnel_fe::theme::LIGHT);
    tarnel_fe::app::Frame frame;
    tarnel_fe::app::Cx cx{frame, s, bench, tarnel_fe::viewport::renderer::palette_of(false), painter, false};
    tarnel_fe::opbar::bar::show(*ImGui::GetCurrentContext(), bench.operation_bar, cx, gui);
    ImGui::End();
    ImGui::Render();
    // Nothing here applies the queued work. Emptying the queue keeps entries from piling up from
    // frame to frame.
    s.queue.clear();
  }
  state.counters["verbs"] = static_cast<double>(verbs::selection_verbs(s).size());
}
BENCHMARK(BM_BarShowPerFrame)->Arg(1440)->Arg(700)->Unit(benchmark::kMicrosecond);

}  // namespace
