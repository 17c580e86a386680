// Place labels of design paths, as the file lists show one per row.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tarnel_fe/engine/files.hpp"

namespace {

void BM_Place(benchmark::State& state) {
  const std::optional<std::string> home = "/home/me";
  const std::vector<std::string> paths = {
      "/home/me/Documents/Projects/Gears/a.part", "/home/me/Library/CloudStorage/GoogleDrive-me/My Drive/b.part",
      "/media/me/Backup/cad/c.part",              "/opt/data/work/d.part",
      "/home/me/e.part",                          "/handed/k1/f.part",
  };
  for (auto _ : state) {
    for (const auto& path : paths) benchmark::DoNotOptimize(tarnel_fe::engine::files::place(home, path));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * paths.size()));
}
BENCHMARK(BM_Place);

}  // namespace
