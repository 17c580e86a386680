// The Mate command once per frame with nothing changed: the draft it would stage compared with the one
// staged, on a 200-part assembly with two picks.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "ombric_part/feature.hpp"
#include "tarnel_fe/app.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/asm_engine.hpp"
#include "tarnel_fe/state/asm_mate.hpp"
#include "tarnel_fe/state/command.hpp"

namespace {

namespace ea = tarnel_fe::engine::asm_;
namespace st = tarnel_fe::state;
namespace sm = tarnel_fe::state::asm_mate;
using Item = st::document::Item;

// Opens the Mate command on the first faces of two parts in a 200-part assembly and times
// restage_mate while the picks stay the same. The order matters: the parts are committed first,
// their ids are read from the engine's facts to build the selection, and only then is the verb
// started. The engine's redraw counter shows whether the draft was staged again.
ombric_part::part::Part box_part() {
  auto part = ombric_part::part::Part::new_();
  std::vector<cadkernel::topo::Solid> solids{cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 10, 10}).value()};
  part.add("Box", ombric_part::feature::FeatureKind::import("box.step", std::move(solids)));
  (void)part.transact([&](ombric_part::part::State& s) { s.meta.name = "Box"; });
  part.rebuild();
  return part;
}

// The first face of the placed part.
Item first_face(const ea::AsmDoc& engine, std::uint64_t id) {
  // The path holds a single id because the part sits directly in the top assembly.
  const std::uint64_t path[] = {id};
  // Each lookup passes a null on to the next, so a missing leaf, part or face ends in an empty
  // Item and not in a null dereference.
  const auto* leaf = engine.doc->resolved.leaf(path);
  const auto* part = leaf == nullptr ? nullptr : engine.doc->library.part(leaf->key);
  const auto ref = part == nullptr ? std::nullopt : part->face_ref(0, 0);
  if (!ref) return Item{};
  return Item{Item::OccurrencePick{{id}, ombric_part::interface::Connector::Face{*ref}}};
}

void BM_RestageUnchangedDraft200Parts(benchmark::State& state) {
  st::AppState app;
  app.seams = tarnel_fe::app::program_seams();
  st::asm_::install(app.seams);
  auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
  app.tabs.push_back(st::document::Document::new_(
      "Bench", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Assembly, {}, {}, builder)));
  app.tabs.back().mode = st::document::Mode::Assembly;
  auto engine = std::make_shared<ea::AsmDoc>(ea::AsmDoc::new_("/bench", "Bench"));
  app.assemblies[app.tabs.back().id] = engine;
  const ea::Placing box{box_part(), std::nullopt, "Box", "/bench/box.part", {}};
  for (int i = 0; i < 200; ++i) {
    (void)engine->stage(box, ea::Seat{ea::Seat::At{{20.0 * (i % 20), 20.0 * (i / 20), 0}}}, false);
  }
  (void)engine->commit_staged("Insert Box");
  if (engine->facts.parts.size() != 200) {
    state.SkipWithError("the assembly did not build");
    return;
  }
  app.tabs.back().selection = {first_face(*engine, engine->facts.parts[0].id),
                               first_face(*engine, engine->facts.parts[1].id)};
  st::command::start_verb(app, "Mate");
  // The null test comes first, so app.mating is read only when the command is open.
  if (sm::mating(app) == nullptr || !app.mating->staged) {
    state.SkipWithError("Mate did not open");
    return;
  }
  // The count is taken after Mate has opened, so the redraws caused by the inserts and by the
  // first staging are left out. One more redraw during the loop fails the run.
  const auto redraws = engine->redraws;
  for (auto _ : state) sm::restage_mate(app);
  if (engine->redraws != redraws) state.SkipWithError("an unchanged draft was staged again");
}
BENCHMARK(BM_RestageUnchangedDraft200Parts)->Unit(benchmark::kMicrosecond);

}  // namespace
