// The program's window at 1440 × 900 (run under an X server, e.g. xvfb-run -s "-screen 0 1440x900x24"; Mesa's
// llvmpipe without a GPU): one frame of an idle window, one frame of the motor mount drawing's sheet, and the
// start-up from the application's launch to its first frame on the screen.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "desktop.hpp"
#include "support/window_frames.hpp"
#include "tarnel_fe/state/action.hpp"

namespace {

namespace tmain = tarnel_fe::main;
namespace app = tarnel_fe::app;

// The window and the launched application; none (the benchmark skipped) without an X server.
std::optional<tmain::Shell> bench_shell(benchmark::State& state) {
  auto shell = tmain::open_shell(false);
  if (!shell) state.SkipWithError("no window (run under an X server)");
  return shell;
}

tmain::Desktop bench_desktop(tmain::Shell& shell) {
  tmain::Desktop desktop{app::TnApp::launch(tarnel_fe::chrome::Kind::InWindow), false};
  desktop.app.install(*shell.toolkit, {});
  return desktop;
}

void window_frames(benchmark::State& state, bool sheet) {
  bench_window::empty_folders();
  auto shell = bench_shell(state);
  if (!shell) return;
  {
    tmain::Desktop desktop = bench_desktop(*shell);
    if (sheet) desktop.app.state.run(tarnel_fe::state::action::Action{tarnel_fe::state::action::PreviousTab{}});
    desktop.app.state.notices.clear();
    for (int i = 0; i < 5; ++i) bench_window::one_frame(*shell, desktop);
    for (auto _ : state) bench_window::one_frame(*shell, desktop);
    state.SetLabel(desktop.app.state.front_doc()->name);
  }
  tmain::close_shell(*shell);
}

void BM_IdleWindowFrame(benchmark::State& state) { window_frames(state, false); }
void BM_MotorMountSheetFrame(benchmark::State& state) { window_frames(state, true); }

void BM_StartupToFirstFrame(benchmark::State& state) {
  bench_window::empty_folders();
  for (auto _ : state) {
    auto shell = bench_shell(state);
    if (!shell) return;
    {
      tmain::Desktop desktop = bench_desktop(*shell);
      bench_window::one_frame(*shell, desktop);
    }
    state.PauseTiming();
    tmain::close_shell(*shell);
    state.ResumeTiming();
  }
}

BENCHMARK(BM_IdleWindowFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MotorMountSheetFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
