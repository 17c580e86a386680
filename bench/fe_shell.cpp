// Start-up of the application state on empty folders, closing one tab among 50 that share 10,000 undo
// steps, the frame's intake with 100 notices and a settled design, and undo through 10,000 steps of 10
// documents.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tarnel_fe/engine/files.hpp"
#include "tarnel_fe/state.hpp"

namespace {

namespace state = tarnel_fe::state;

// A variable set for one benchmark, the program's own value back after it: the program's other benchmarks run
// later in the same process.
class ShellBenchEnv {
 public:
  ShellBenchEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* was = std::getenv(name)) was_ = was;
    ::setenv(name, value.c_str(), 1);
  }
  ~ShellBenchEnv() {
    if (was_) {
      ::setenv(name_, was_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ShellBenchEnv(const ShellBenchEnv&) = delete;
  ShellBenchEnv& operator=(const ShellBenchEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> was_;
};

void BM_StartUpOnEmptyFolders(benchmark::State& bench) {
  const auto root = std::filesystem::temp_directory_path() / "fe_shell_bench";
  const std::string documents = (root / "docs").string(), app = (root / "app").string();
  const ShellBenchEnv documents_env("TNFE_DOCUMENTS", documents), app_env("TNFE_APP_DIR", app);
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
  // The window's state holds the agent socket's calls, which cannot be copied: each round builds its own.
  const auto window = [] {
    state::AppState s;
    for (int i = 0; i < 50; ++i) {
      s.tabs.push_back(state::document::Document::new_(
          "T" + std::to_string(i),
          tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, tarnel_fe::model::build_nothing)));
    }
    for (int i = 0; i < 10000; ++i) {
      s.undo_stack.push_back(state::history::Step{"Step", "Undid step", state::history::DesignStep{true},
                                                  s.tabs[static_cast<std::size_t>(i % 50)].id});
    }
    s.front = 49;
    return s;
  };
  for (auto _ : bench) {
    bench.PauseTiming();
    state::AppState s = window();
    bench.ResumeTiming();
    s.close_tab(25);
    benchmark::DoNotOptimize(s.undo_stack.data());
    bench.PauseTiming();
    s = {};
    bench.ResumeTiming();
  }
}
BENCHMARK(BM_CloseTabAmong50)->Unit(benchmark::kMicrosecond);

state::AppState bench_tabs(int count) {
  state::AppState s;
  for (int i = 0; i < count; ++i) {
    s.tabs.push_back(state::document::Document::new_(
        "T" + std::to_string(i),
        tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, tarnel_fe::model::build_nothing)));
  }
  return s;
}

// One frame's intake: 100 notices (half transient, none old enough to go), the front document's repair list
// open on a settled design whose results have not changed.
void BM_PollWith100Notices(benchmark::State& bench) {
  state::AppState s = bench_tabs(3);
  for (int i = 0; i < 100; ++i) {
    s.front = static_cast<std::size_t>(i % 3);
    if (i % 2) {
      s.toast_done("Wrote part " + std::to_string(i), " \u00b7 in Exports");
    } else {
      s.toast("Notice " + std::to_string(i));
    }
  }
  s.front = 0;
  auto list = std::make_shared<state::repair::Repairing>();
  list->rows.resize(20);
  list->stamp = {7, 12};
  s.tabs[0].repairing = list;
  s.seams.part.settled = [](const state::AppState&, state::DocId) {
    return std::optional<state::repair::Stamp>({7, 12});
  };
  double now = 1;
  for (auto _ : bench) {
    s.poll(now);
    now += 1e-9;
    benchmark::DoNotOptimize(s.notices.data());
  }
  if (s.notices.size() != 100) bench.SkipWithError("notices expired");
}
BENCHMARK(BM_PollWith100Notices)->Unit(benchmark::kNanosecond);

// Every step undone, document by document, then redone: 10,000 steps of 10 documents interleaved.
void BM_UndoThrough10000Steps(benchmark::State& bench) {
  state::AppState s = bench_tabs(10);
  for (int i = 0; i < 10000; ++i) {
    const std::size_t part = static_cast<std::size_t>(i % 7);
    s.undo_stack.push_back(state::history::Step{"Hid part", "Undid hiding a part",
                                                state::history::PartsShown{{part}, true},
                                                s.tabs[static_cast<std::size_t>(i % 10)].id});
  }
  for (auto _ : bench) {
    for (const bool redo : {false, true}) {
      for (std::size_t d = 0; d < 10; ++d) {
        s.front = d;
        for (int i = 0; i < 1000; ++i) s.undo(redo);
      }
    }
    benchmark::DoNotOptimize(s.undo_stack.data());
  }
  if (s.undo_stack.size() != 10000) bench.SkipWithError("steps lost");
  bench.SetItemsProcessed(bench.iterations() * 20000);
}
BENCHMARK(BM_UndoThrough10000Steps)->Unit(benchmark::kMillisecond);

// One undo and its redo at the top of the same stacks.
void BM_UndoOneOf10000Steps(benchmark::State& bench) {
  state::AppState s = bench_tabs(10);
  for (int i = 0; i < 10000; ++i) {
    s.undo_stack.push_back(state::history::Step{"Hid part", "Undid hiding a part", state::history::PartsShown{{0}, true},
                                                s.tabs[static_cast<std::size_t>(i % 10)].id});
  }
  s.front = 0;
  for (auto _ : bench) {
    s.undo(false);
    s.undo(true);
    benchmark::DoNotOptimize(s.undo_stack.data());
  }
}
BENCHMARK(BM_UndoOneOf10000Steps)->Unit(benchmark::kMicrosecond);

}  // namespace
