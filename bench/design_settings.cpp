// Parameter scrubbing on a 100-feature part (the frame cost of one scrub value while the rebuild worker is
// busy, so the copy is held), and writing and reading a design table of 100 configurations × 50 parameters.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "support/design_script.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/design/settings.hpp"

namespace {

namespace design = tarnel_fe::state::design;
using ombric_part::feature::FeatureKind;
using ombric_part::part::Part;

void BM_ScrubValueOn100Features(benchmark::State& st) {
  Part part = Part::new_();
  // The parameter has to exist before the loop, which scrubs it by this name.
  if (!part.set_param("w", "20 mm")) st.SkipWithError("parameter refused");
  for (int i = 0; i < 100; ++i) part.add("F" + std::to_string(i), FeatureKind(FeatureKind::Datum{}));
  part.undo.clear();
  auto script = std::make_shared<tarnel_fe::testing::DesignScript>();
  tarnel_fe::state::AppState s;
  design::install(s.seams);
  auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
  s.tabs.push_back(tarnel_fe::state::document::Document::new_(
      "Scrub", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, builder)));
  auto engine = std::make_shared<tarnel_fe::engine::design::DesignDoc>(
      tarnel_fe::engine::design::DesignDoc::unstarted(std::move(part), tarnel_fe::testing::design_services(script)));
  // The rebuild waits at its first feature, so every scrub value is held rather than sent.
  auto gate = script->hold("F0");
  // The gate on F0 is set before the rebuild starts; the other way round, the worker could run
  // past F0 first.
  engine->rebuild();
  s.designs[s.tabs.back().id] = engine;
  // Waiting until the worker stands at the gate keeps the first scrub values from arriving before
  // it is busy.
  if (!gate->await_reached(1)) st.SkipWithError("the rebuild never started");
  double value = 20.0;
  for (auto _ : st) {
    design::scrub_part_param(s, "w", value);
    // The value climbs from 20 in steps of 0.25 to 60.25 and then drops back to 20, a cycle of 162
    // values, so two scrubs in a row never carry the same number.
    value = value > 60.0 ? 20.0 : value + 0.25;
  }
  // The worker is let go before the engine and the window state are destroyed; otherwise it would
  // still be held at F0.
  gate->release();
}
BENCHMARK(BM_ScrubValueOn100Features)->Unit(benchmark::kMicrosecond);

// The parameters run from p0 = 1 mm to p49 = 50 mm. A refused parameter or configuration returns
// the part as far as it got.
Part table_part() {
  Part part = Part::new_();
  for (int p = 0; p < 50; ++p) {
    if (!part.set_param("p" + std::to_string(p), std::to_string(p + 1) + " mm")) return part;
  }
  for (int c = 0; c < 100; ++c) {
    std::vector<std::pair<std::string, std::string>> values;
    // The step is 1, 2 or 3 by configuration, so C0 sets all 50 parameters, C1 sets 25 and C2 sets
    // 17, which leaves gaps in the table. For example, C10 steps by 2 and sets p4 to 14 mm.
    for (int p = 0; p < 50; p += 1 + c % 3) values.emplace_back("p" + std::to_string(p), std::to_string(c + p) + " mm");
    if (!part.set_config("C" + std::to_string(c), values)) return part;
  }
  return part;
}

void BM_DesignTableWrite100x50(benchmark::State& st) {
  const Part part = table_part();
  for (auto _ : st) benchmark::DoNotOptimize(part.design_table());
}
BENCHMARK(BM_DesignTableWrite100x50)->Unit(benchmark::kMicrosecond);

void BM_DesignTableRead100x50(benchmark::State& st) {
  const Part part = table_part();
  const std::string table = part.design_table();
  for (auto _ : st) {
    // A new copy for each pass means the table is always read into the same starting part. The
    // cost of the copy is inside the measured time.
    Part copy = part;
    if (!copy.set_design_table(table)) st.SkipWithError("table refused");
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_DesignTableRead100x50)->Unit(benchmark::kMicrosecond);

}  // namespace
