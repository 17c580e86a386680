// Start-up of the application state on empty folders, and closing one tab among 50 that share 10,000 undo
// steps.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "tarnel_fe/engine/files.hpp"
#include "tarnel_fe/state.hpp"

namespace {

namespace state = tarnel_fe::state;

void BM_StartUpOnEmptyFolders(benchmark::State& bench) {
  const auto root = std::filesystem::temp_directory_path() / "fe_shell_bench";
  const std::string documents = (root / "docs").string(), app = (root / "app").string();
  ::setenv("TNFE_DOCUMENTS", documents.c_str(), 1);
  ::setenv("TNFE_APP_DIR", app.c_str(), 1);
  for (auto _ : bench) {
    bench.PauseTiming();
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(documents);
    std::filesystem::create_directories(app);
    bench.ResumeTiming();
    state::AppState s = state::AppState::new_();
    s.files.documents_dir = tarnel_fe::engine::files::documents_dir();
    s.set_app_dir(tarnel_fe::engine::files::app_dir());
    s.labs = true;
    s.launch();
    benchmark::DoNotOptimize(s.tabs.data());
  }
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_StartUpOnEmptyFolders)->Unit(benchmark::kMicrosecond);

void BM_CloseTabAmong50(benchmark::State& bench) {
  state::AppState base;
  for (int i = 0; i < 50; ++i) {
    base.tabs.push_back(state::document::Document::new_(
        "T" + std::to_string(i),
        tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, tarnel_fe::model::build_nothing)));
  }
  for (int i = 0; i < 10000; ++i) {
    base.undo_stack.push_back(state::history::Step{"Step", "Undid step", state::history::DesignStep{true},
                                             base.tabs[static_cast<std::size_t>(i % 50)].id});
  }
  base.front = 49;
  for (auto _ : bench) {
    bench.PauseTiming();
    state::AppState s = base;
    bench.ResumeTiming();
    s.close_tab(25);
    benchmark::DoNotOptimize(s.undo_stack.data());
    bench.PauseTiming();
    s = {};
    bench.ResumeTiming();
  }
}
BENCHMARK(BM_CloseTabAmong50)->Unit(benchmark::kMicrosecond);

}  // namespace
