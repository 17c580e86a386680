// Place labels of design paths, as the file lists show one per row.
#include <benchmark/benchmark.h>

#include <filesystem>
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

namespace {

// Touching new designs with the index full: each touch writes "path" and the index and deletes one folder.
void BM_TouchFullIndex(benchmark::State& state) {
  namespace files = tarnel_fe::engine::files;
  const std::string app = (std::filesystem::temp_directory_path() / "fe_files_bench_app").string();
  std::filesystem::remove_all(app);
  int n = 0;
  for (; n < 200; ++n) (void)files::touch(app, "/designs/d" + std::to_string(n) + ".part");
  for (auto _ : state) {
    auto cache = files::touch(app, "/designs/d" + std::to_string(n++) + ".part");
    benchmark::DoNotOptimize(cache);
  }
  std::filesystem::remove_all(app);
}
BENCHMARK(BM_TouchFullIndex)->Unit(benchmark::kMicrosecond);

}  // namespace
