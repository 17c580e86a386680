// The assembly edit step of the front tab on a 200-part assembly: the working copy, its solve, the commit
// as one step, the redraw and the undo step, fixing and freeing one part in turn.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "ombric_assembly/assembly.hpp"
#include "ombric_part/feature.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/asm.hpp"

namespace {

namespace asm_ = tarnel_fe::engine::asm_;
namespace st = tarnel_fe::state;

// Stages 200 copies of one box on a grid, commits them as one insert, puts the engine behind a
// window's front tab and then times one edit per iteration. Each edit goes through edit_asm, whose
// callback sets the fixed flag of one part in a working assembly and returns an error text or
// nothing. The engine is held both here and in app.assemblies, so the loop can read its facts
// after an edit made through the app. The undo stack must end as deep as the iteration count, or
// the run is marked failed.
void BM_AsmEditStep200Parts(benchmark::State& state) {
  auto part = ombric_part::part::Part::new_();
  std::vector<cadkernel::topo::Solid> solids{cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 10, 10}).value()};
  part.add("Box", ombric_part::feature::FeatureKind::import("box.step", std::move(solids)));
  (void)part.transact([&](ombric_part::part::State& s) { s.meta.name = "Box"; });
  part.rebuild();
  const asm_::Placing box{std::move(part), std::nullopt, "Box", "/bench/box.part", {}};
  auto engine = std::make_shared<asm_::AsmDoc>(asm_::AsmDoc::new_("/bench", "Bench"));
  std::vector<std::uint64_t> ids;
  for (int i = 0; i < 200; ++i) {
    // The seats form rows of 20, spaced 20 apart for a box 10 wide. For i = 105 the column is 5
    // and the row 105 / 20 = 5, which gives {100, 100, 0}.
    const auto added = engine->stage(box, asm_::Seat{asm_::Seat::At{{20.0 * (i % 20), 20.0 * (i / 20), 0}}}, false);
    if (added && !added->empty()) ids.push_back(added->front());
  }
  (void)engine->commit_staged("Insert Box");
  // Only stages that returned an id are counted, and ids[105] below relies on the full 200.
  if (ids.size() != 200) {
    state.SkipWithError("the assembly did not build");
    return;
  }
  st::AppState app;
  auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
  app.tabs.push_back(st::document::Document::new_(
      "Bench", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Assembly, {}, {}, builder)));
  app.assemblies[app.tabs.back().id] = engine;
  bool fix = true;
  const std::uint64_t part_id = ids[105];
  for (auto _ : state) {
    st::asm_::edit_asm(app, fix ? "Fix 'Box'" : "Unfix 'Box'",
                       [part_id, fix](ombric_assembly::assembly::Assembly& working) -> std::optional<std::string> {
                         if (auto set = working.set_fixed(part_id, fix); !set) return set.error();
                         return std::nullopt;
                       });
    fix = !fix;
    benchmark::DoNotOptimize(engine->facts);
  }
  if (app.undo_stack.size() != static_cast<std::size_t>(state.iterations())) state.SkipWithError("an edit was lost");
}
BENCHMARK(BM_AsmEditStep200Parts)->Unit(benchmark::kMillisecond);

}  // namespace
