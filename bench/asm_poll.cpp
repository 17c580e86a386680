// The per-frame intake of the assembly engines with nothing to take in: ten landed assemblies and twenty part
// tabs, polled once a frame.
#include <benchmark/benchmark.h>

#include <string>

#include "tarnel_fe/app.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/asm_engine.hpp"
#include "tarnel_fe/state/asm_open.hpp"

namespace {

namespace st = tarnel_fe::state;

void BM_PollAsms10AssembliesAnd20PartTabs(benchmark::State& state) {
  st::AppState app;
  app.seams = tarnel_fe::app::program_seams();
  st::asm_::install(app.seams);
  for (int i = 0; i < 20; ++i) {
    app.tabs.push_back(st::document::Document::new_("Part " + std::to_string(i + 1), tarnel_fe::model::Model{}));
  }
  for (int i = 0; i < 10; ++i) (void)st::asm_::new_assembly(app);
  // The first polls take in what the new engines have to say; the measured ones find nothing new.
  for (int i = 0; i < 3; ++i) st::asm_::poll_asms(app);
  const std::size_t tabs = app.tabs.size();
  for (auto _ : state) st::asm_::poll_asms(app);
  if (app.tabs.size() != tabs || app.assemblies.size() != 10) state.SkipWithError("the poll changed the window");
}
BENCHMARK(BM_PollAsms10AssembliesAnd20PartTabs)->Unit(benchmark::kMicrosecond);

}  // namespace
