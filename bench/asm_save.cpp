// Saving an assembly: the save list of one with 200 designs made inside it, writing one with 50 and
// packing one with 50, and the free-name search in a folder holding plate.part to plate 500.part.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "ombric_part/feature.hpp"
#include "support/temp_dir.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/asm_engine.hpp"
#include "tarnel_fe/state/asm_files.hpp"
#include "tarnel_fe/state/asm_open.hpp"
#include "tarnel_fe/state/asm_save.hpp"

namespace {

namespace ea = tarnel_fe::engine::asm_;
namespace st = tarnel_fe::state;
namespace sf = tarnel_fe::state::asm_files;
namespace files_ = tarnel_fe::engine::files;

// Times four parts of saving: listing the rows of 200 designs, writing 50 to a folder, searching
// for a free file name and packing 50 into a zip. SaveBench supplies the assembly for all but the
// name search, which needs only a folder of files. Each of its designs is a separate box with its
// own path, so none is a second placing of another. Listing and packing reuse one assembly, while
// writing builds a new one for every round.
ombric_part::part::Part save_bench_box(int n) {
  auto part = ombric_part::part::Part::new_();
  std::vector<cadkernel::topo::Solid> solids{cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 10, 10}).value()};
  part.add("Box", ombric_part::feature::FeatureKind::import("box.step", std::move(solids)));
  (void)part.transact([&](ombric_part::part::State& s) { s.meta.name = "Box " + std::to_string(n); });
  part.rebuild();
  return part;
}

// A window with one new assembly placing `count` designs made inside it.
struct SaveBench {
  st::AppState app;
  st::document::DocId id{};
  std::vector<std::pair<std::string, std::string>> made;

  explicit SaveBench(int count) {
    st::asm_::install(app.seams);
    id = st::asm_::new_assembly(app);
    auto& e = *app.assemblies.at(id);
    e.title = "Gearbox";
    for (int i = 0; i < count; ++i) {
      auto part = save_bench_box(i);
      // The path lies in the document's folder but no file is written there: the design exists
      // only in the engine.
      const std::string path = e.doc->folder + "/Box " + std::to_string(i) + ".part";
      (void)e.stage(ea::Placing{part, std::nullopt, part.state.meta.name, path, {}},
                    ea::Seat{ea::Seat::At{{20.0 * i, 0, 0}}}, false);
      // Pairs the path under which the engine holds the design with its bare file name, from which
      // a save can make the new path.
      made.emplace_back(path, "Box " + std::to_string(i) + ".part");
    }
    (void)e.commit_staged("Insert");
  }
};

void BM_AsmRows200Designs(benchmark::State& state) {
  SaveBench bench(200);
  for (auto _ : state) benchmark::DoNotOptimize(sf::asm_rows(bench.app, bench.id));
}
BENCHMARK(BM_AsmRows200Designs)->Unit(benchmark::kMillisecond);

void BM_WriteAsm50Designs(benchmark::State& state) {
  cadkernel::support::TempDir dir;
  std::int64_t round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Every round gets a new assembly and an unused folder, so no write meets paths or files left
    // by the one before. Building them is kept off the clock.
    SaveBench bench(50);
    const std::string folder = dir / ("round " + std::to_string(round++));
    std::vector<std::pair<std::string, std::string>> moves;
    // Each move leads from the held path to the new one, so Box 3.part goes to "round 0/Box
    // 3.part" in the first round.
    for (const auto& [held, name] : bench.made) moves.emplace_back(held, folder + "/" + name);
    state.ResumeTiming();
    benchmark::DoNotOptimize(sf::write_asm(bench.app, bench.id, folder + "/Gearbox.asm", moves));
  }
}
// The count is fixed because the library would otherwise choose it from the timed part alone and
// repeat the costly untimed setup many times.
BENCHMARK(BM_WriteAsm50Designs)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FreeTarget500Taken(benchmark::State& state) {
  cadkernel::support::TempDir dir;
  const std::string folder = dir.path().string();
  for (int n = 1; n <= 500; ++n) {
    // The first name has no number and the second is "plate 2.part", so the series has no "plate
    // 1.part".
    const std::string name = n == 1 ? "plate.part" : "plate " + std::to_string(n) + ".part";
    std::ofstream(folder + "/" + name) << "taken";
  }
  for (auto _ : state) {
    // The list starts empty for each search, so all of them face the same 500 taken names.
    std::vector<std::string> claimed;
    benchmark::DoNotOptimize(sf::free_target(folder, "plate.part", std::nullopt, claimed));
  }
}
BENCHMARK(BM_FreeTarget500Taken)->Unit(benchmark::kMillisecond);

void BM_PackOf50DesignsToZip(benchmark::State& state) {
  SaveBench bench(50);
  for (auto _ : state) {
    auto pack = sf::pack_of(bench.app, bench.id);
    // The second branch gives the conditional the type that to_zip returns.
    benchmark::DoNotOptimize(pack ? pack->to_zip() : std::expected<std::vector<std::uint8_t>, std::string>{});
  }
}
BENCHMARK(BM_PackOf50DesignsToZip)->Unit(benchmark::kMillisecond);

}  // namespace
