// The status line's two texts for a front tab with 1,000 faces selected, and the broken references of a
// 200-feature design of which 50 features wait for repair.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "support/design_script.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/readout.hpp"
#include "tarnel_fe/state/repair.hpp"

namespace {

namespace st = tarnel_fe::state;
using ombric_part::feature::FeatureKind;
using ombric_part::part::Part;

// A part tab over a scripted 200-feature design, settled, with the engine services given.
void open_readout_bench(st::AppState& s, std::shared_ptr<st::command::Engine> engine) {
  // The caller passes the engine in so that it can set the engine's hooks beforehand.
  st::command::install(s.seams, std::move(engine));
  auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
  s.tabs.push_back(st::document::Document::new_(
      "Part", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, builder)));
  s.ui.start_card = false;
  Part base = Part::new_();
  for (int i = 0; i < 200; ++i) base.add("F" + std::to_string(i), FeatureKind(FeatureKind::Datum{}));
  // The 200 adds are setup, so their undo steps are dropped before the part moves into the engine.
  base.undo.clear();
  auto script = std::make_shared<tarnel_fe::testing::DesignScript>();
  const auto id = s.tabs.back().id;
  s.designs[id] = std::make_shared<tarnel_fe::engine::design::DesignDoc>(
      tarnel_fe::engine::design::DesignDoc::unstarted(std::move(base), tarnel_fe::testing::design_services(script)));
  s.designs[id]->rebuild();
  // The rebuild's results come in through polling. Returning needs a design both settled and fully
  // built; after 20,000 tries with 200 µs sleeps, at least 4 s, the function returns anyway.
  for (int i = 0; i < 20000; ++i) {
    st::design::poll_designs(s);
    const auto& e = *s.designs.begin()->second;
    if (st::design::settled(e) && st::design::fully_built(e)) return;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

void BM_PromptAndReadoutWith1000Faces(benchmark::State& state) {
  st::AppState s;
  open_readout_bench(s, std::make_shared<st::command::Engine>());
  auto& doc = s.tabs.back();
  // The face number runs from 1 to 6 and starts over, so i = 5 gives 6 and i = 6 gives 1. The
  // selection thus has 1,000 entries but only six different faces.
  for (std::uint64_t i = 0; i < 1000; ++i) {
    doc.selection.emplace_back(st::document::Item::Pick{
        ombric_core::selection::Pick{ombric_core::selection::Pick::Face{{200, i % 6 + 1, std::nullopt}}}});
  }
  // This hook answers with the count alone, here "1000 faces", so no description of the individual
  // faces is part of the measured time.
  s.seams.bar.picked = [](const st::AppState& a) {
    return std::optional<std::string>(std::to_string(a.front_doc()->selection.size()) + " faces");
  };
  std::size_t length = 0;
  for (auto _ : state) {
    const std::string prompt = st::readout::prompt(s);
    const std::string readout = st::readout::selection_readout(s);
    // Adding both lengths to one total makes each string's result count as used.
    length += prompt.size() + readout.size();
    benchmark::DoNotOptimize(length);
  }
}
BENCHMARK(BM_PromptAndReadoutWith1000Faces)->Unit(benchmark::kMicrosecond);

void BM_BrokenOn200FeaturesWith50Waiting(benchmark::State& state) {
  st::AppState s;
  auto engine = std::make_shared<st::command::Engine>();
  // Only ids divisible by four get a row, and any 200 consecutive ids contain exactly 50 of those.
  // Each such feature yields one row with two candidates, and the others return an empty list.
  engine->repair_rows = [](const tarnel_fe::engine::design::DesignDoc&, std::uint64_t feature) {
    std::vector<st::repair::Row> rows;
    if (feature % 4 != 0) return rows;
    st::repair::Row r;
    r.key = {0, feature, std::nullopt};
    r.uses = {{"edges", 0}};
    r.label = "Top face of Extrude " + std::to_string(feature);
    r.candidates = {{"Top face", "Likely · same plane", {}}, {"Side face", "Likely · now meets Base", {}}};
    r.slot = {"edges", 0};
    rows.push_back(std::move(r));
    return rows;
  };
  // The engine already has its repair hook at this point, so the design never runs with an engine
  // that lacks it.
  open_readout_bench(s, engine);
  const auto& dd = *s.designs.begin()->second;
  std::size_t rows = 0;
  for (auto _ : state) {
    const auto broken = st::repair::broken(s, dd);
    rows += broken.size();
    benchmark::DoNotOptimize(rows);
  }
  // A separate call after the loop gives the rows of a single pass; `rows` itself has grown with
  // every iteration.
  state.counters["rows"] = static_cast<double>(st::repair::broken(s, dd).size());
}
BENCHMARK(BM_BrokenOn200FeaturesWith50Waiting)->Unit(benchmark::kMicrosecond);

}  // namespace
