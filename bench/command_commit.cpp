// Done on an armed Extrude over a 200-feature part: from Done to the recorded undo step and the commit
// record (the rebuild that follows is not measured).
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "support/design_script.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"

namespace {

namespace st = tarnel_fe::state;
using ombric_part::feature::FeatureKind;
using ombric_part::part::Part;

struct CommitBenchMaker : tarnel_fe::engine::command::Maker {
  std::expected<ombric_part::feature::Feature, std::string> feature(const Part&) const override {
    ombric_part::feature::Feature f;
    f.name = "Extrude 1";
    f.kind = FeatureKind(FeatureKind::Datum{});
    return f;
  }
  bool same(const tarnel_fe::engine::command::Maker&) const override { return true; }
};

void settle_commit_bench(st::AppState& s) {
  for (int i = 0; i < 20000; ++i) {
    st::design::poll_designs(s);
    const auto& e = *s.designs.begin()->second;
    if (st::design::settled(e) && st::design::fully_built(e)) return;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

void BM_CommitExtrudeOn200Features(benchmark::State& state) {
  st::AppState s;
  auto engine = std::make_shared<st::command::Engine>();
  engine->on_design = [](const tarnel_fe::engine::design::DesignDoc&, const st::document::Armed& armed) {
    tarnel_fe::engine::command::Command c;
    c.title = armed.command;
    if (armed.inputs) c.fill = *armed.inputs;
    c.values = armed.values;
    c.maker = std::make_shared<CommitBenchMaker>();
    return std::optional(c);
  };
  engine->commit = [](Part& part, const tarnel_fe::engine::command::Command&,
                      const ombric_part::feature::Feature& f) -> std::expected<std::uint64_t, std::string> {
    return part.add(f.name, f.kind);
  };
  engine->edits = [](const tarnel_fe::engine::design::DesignDoc&, std::uint64_t) { return true; };
  st::command::install(s.seams, engine);
  auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
  s.tabs.push_back(st::document::Document::new_(
      "Part", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, builder)));
  Part base = Part::new_();
  for (int i = 0; i < 200; ++i) base.add("F" + std::to_string(i), FeatureKind(FeatureKind::Datum{}));
  base.undo.clear();
  auto dd = std::make_shared<tarnel_fe::engine::design::DesignDoc>(tarnel_fe::engine::design::DesignDoc::unstarted(
      base, tarnel_fe::testing::design_services(std::make_shared<tarnel_fe::testing::DesignScript>())));
  dd->rebuild();
  s.designs[s.tabs.back().id] = dd;
  settle_commit_bench(s);
  for (auto _ : state) {
    state.PauseTiming();
    s.undo_stack.clear();
    s.design_records.committing.reset();
    if (dd->part().state.features.size() != base.state.features.size()) {
      dd->restore(base);
      settle_commit_bench(s);
    }
    st::document::Armed armed;
    armed.command = "Extrude";
    armed.inputs = std::make_shared<const ombric_core::slots::Fill>();
    armed.values = {{"Depth", 20.0}};
    s.tabs.back().armed = std::move(armed);
    state.ResumeTiming();
    st::command::done(s);
    benchmark::DoNotOptimize(s.undo_stack.size());
  }
  if (s.undo_stack.size() != 1) state.SkipWithError("Done recorded no step");
}
BENCHMARK(BM_CommitExtrudeOn200Features)->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace
