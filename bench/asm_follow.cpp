// The design registry and the assembly strip: finding the design of a file among 500 entries that each hold a
// 2 MB saved text, and the strip's lines for an assembly missing 50 designs, a third of them with another
// design at the path, a third unreadable and a third found nowhere but with a suggestion.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "tarnel_fe/app.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/asm_engine.hpp"
#include "tarnel_fe/state/asm_files.hpp"
#include "tarnel_fe/state/asm_open.hpp"
#include "tarnel_fe/state/designs.hpp"

namespace {

namespace ea = tarnel_fe::engine::asm_;
namespace st = tarnel_fe::state;
namespace sd = tarnel_fe::state::designs;

// 500 entries at their own files, each holding a 2 MB text that differs from the others in its first line.
sd::Designs registry_of_500() {
  sd::Designs r;
  const std::string body(2u << 20, 'x');
  for (int i = 0; i < 500; ++i) {
    const std::string path = "/bench/designs/d" + std::to_string(i) + ".part";
    const std::string saved = "PART 2\nID " + std::to_string(i) + "\n" + body;
    (void)r.for_file(sd::Loc::file(path), "d" + std::to_string(i) + ".part", saved, false);
  }
  return r;
}

// The last entry's file with its own text: the walk compares against every entry's location on the way.
void BM_ForFileAmong500EntriesOf2MBTexts(benchmark::State& state) {
  sd::Designs r = registry_of_500();
  const std::string body(2u << 20, 'x');
  const std::string saved = "PART 2\nID 499\n" + body;
  const auto at = sd::Loc::file("/bench/designs/d499.part");
  const auto key = r.for_file(at, "d499.part", saved, false);
  for (auto _ : state) benchmark::DoNotOptimize(r.for_file(at, "d499.part", saved, false));
  if (r.for_file(at, "d499.part", saved, false) != key) state.SkipWithError("the entry changed");
}
BENCHMARK(BM_ForFileAmong500EntriesOf2MBTexts)->Unit(benchmark::kMicrosecond);

// A window whose front tab is an assembly missing 50 designs.
void BM_AsmStrip50MissingDesigns(benchmark::State& state) {
  st::AppState app;
  app.seams = tarnel_fe::app::program_seams();
  st::asm_::install(app.seams);
  const auto id = st::asm_::new_assembly(app);
  auto& engine = *app.assemblies.at(id);
  for (int i = 0; i < 50; ++i) {
    ombric_core::assembly_doc::Reference missing;
    missing.ids = {static_cast<std::uint64_t>(i + 1)};
    missing.path_text = "/bench/gearbox/part " + std::to_string(i) + ".part";
    missing.folders = {"/bench/gearbox", "/bench/old"};
    if (i % 3 == 0) missing.other_designs = {missing.path_text};
    if (i % 3 == 1) missing.problems = {{missing.path_text, "it isn't a design file"}};
    if (i % 3 == 2) missing.suggestion = "/bench/gearbox/moved/part " + std::to_string(i) + ".part";
    engine.missing.push_back(std::move(missing));
  }
  std::size_t lines = 0;
  for (auto _ : state) {
    const auto strip = st::asm_::asm_strip(app);
    lines = strip.size();
    benchmark::DoNotOptimize(strip.data());
  }
  if (lines != 50 + 50 / 3) state.SkipWithError("the strip has another count of lines");
}
BENCHMARK(BM_AsmStrip50MissingDesigns)->Unit(benchmark::kMicrosecond);

}  // namespace
