// The header and the status side through an ImGui context with the built-in fonts: a status-line prompt that
// must drop words, the job readout over 20 tabs, a frame of the notice overlay with 100 notices, and a frame of
// the header with 50 tabs.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <string>

#include "tarnel_fe/app.hpp"
#include "tarnel_fe/chrome/header.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/status/jobs.hpp"
#include "tarnel_fe/status/status.hpp"
#include "tarnel_fe/status/toasts.hpp"
#include "tarnel_fe/theme/toolkit.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"
#include "support/toolkit_bench.hpp"

namespace {

namespace th = tarnel_fe::theme;
namespace vr = tarnel_fe::viewport::renderer;

using StatusBenchContext = tarnel_fe::bench_support::ToolkitBench;

// The count sets how many blank design tabs there are; each title ends in its index, so "Bracket
// revision 0" and "Bracket revision 19" differ. `front` keeps its default, and a caller that wants
// another tab in front sets it afterwards.
tarnel_fe::state::AppState bench_window(std::size_t tabs) {
  tarnel_fe::state::AppState app{};
  for (std::size_t i = 0; i < tabs; ++i) {
    app.tabs.push_back(tarnel_fe::state::document::Document::new_(
        "Bracket revision " + std::to_string(i),
        tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, tarnel_fe::model::build_nothing)));
  }
  return app;
}

// One frame in a window over the display, with the panel context.
template <class F>
void bench_frame(tarnel_fe::state::AppState& app, const tarnel_fe::layout::Bench& bench, F&& draw) {
  // The calls below follow ImGui's order: position and size apply to the next Begin, and the
  // window's draw list may be taken only once Begin has made that window current.
  ImGui::NewFrame();
  ImGui::SetNextWindowPos({0, 0});
  ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
  ImGui::Begin("bench", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
  vr::ImGuiPainter painter(*ImGui::GetWindowDrawList(), *ImGui::GetFont(), 1.0f, th::LIGHT);
  tarnel_fe::app::Frame frame;
  tarnel_fe::app::Cx cx{frame, app, bench, vr::palette_of(false), painter, false};
  draw(cx);
  ImGui::End();
  // Render also ends the frame, which lets the next iteration call NewFrame again.
  ImGui::Render();
  // Whatever the draw left in the queue is dropped, so no iteration carries the entries of the one
  // before it.
  app.queue.clear();
}

// One ImGui frame stays open around the whole loop, so only the fitting is timed. EndFrame closes
// it without Render because no draw data is wanted.
void BM_StatusPromptDropsWords(benchmark::State& state) {
  StatusBenchContext c;
  ImGui::NewFrame();
  ImGui::Begin("bench");
  vr::ImGuiPainter painter(*ImGui::GetWindowDrawList(), *ImGui::GetFont(), 1.0f, th::LIGHT);
  const std::string prompt =
      "Pick the edges to round, then drag the arrow or type a radius, \u23ce to finish, esc to cancel, \u21e7E for "
      "the twin, F2 for the next slot, \u2318Z to take the last pick back and \u2318. to stop the preview";
  for (auto _ : state) {
    const auto laid = tarnel_fe::status::status::fitted(painter, prompt, 240.0f);
    benchmark::DoNotOptimize(laid.width);
  }
  ImGui::End();
  ImGui::EndFrame();
}
BENCHMARK(BM_StatusPromptDropsWords)->Unit(benchmark::kMicrosecond);

void BM_JobsCurrentTwentyTabs(benchmark::State& state) {
  tarnel_fe::state::AppState app = bench_window(20);
  // Tabs count from zero, so this is the eighth of the twenty.
  app.front = 7;
  app.job = tarnel_fe::state::job::Job::rebuild("Bracket", {"Sketch \u00b7 Outline", "Extrude", "Fillet \u00b7 Edges"}, 0);
  tarnel_fe::status::jobs::Seen seen;
  double now = 0;
  for (auto _ : state) {
    // The clock moves 16 ms per pass, about one frame at 60 Hz, while `seen` carries over from
    // pass to pass as it would between frames.
    app.now = now += 0.016;
    const auto live = tarnel_fe::status::jobs::current(seen, app);
    benchmark::DoNotOptimize(live->reading.done);
  }
}
BENCHMARK(BM_JobsCurrentTwentyTabs)->Unit(benchmark::kMicrosecond);

void BM_ToastsHundredNotices(benchmark::State& state) {
  StatusBenchContext c;
  tarnel_fe::state::AppState app = bench_window(1);
  // The index in the path makes each of the 100 texts different.
  for (int i = 0; i < 100; ++i) {
    app.toast("Exported /home/designer/projects/enclosures/revision-b/lid-" + std::to_string(i) + ".step");
  }
  const tarnel_fe::layout::Bench bench = tarnel_fe::layout::bench({0, 0, 1440, 900}, {});
  // Set once before the loop, on state reached through the ImGui context rather than through the
  // app.
  tarnel_fe::status::toasts::kept(*c.ctx).all = true;
  for (auto _ : state) {
    bench_frame(app, bench, [&](tarnel_fe::app::Cx& cx) { tarnel_fe::status::toasts::show(*c.ctx, cx); });
  }
}
BENCHMARK(BM_ToastsHundredNotices)->Unit(benchmark::kMicrosecond);

void BM_HeaderFiftyTabs(benchmark::State& state) {
  StatusBenchContext c;
  tarnel_fe::state::AppState app = bench_window(50);
  // Tab 31 of 0 to 49 puts tabs on both sides of the front one.
  app.front = 31;
  const tarnel_fe::layout::Bench bench = tarnel_fe::layout::bench({0, 0, 1440, 900}, {});
  tarnel_fe::keys::Gui gui;
  for (auto _ : state) {
    bench_frame(app, bench, [&](tarnel_fe::app::Cx& cx) { tarnel_fe::chrome::header::show(*c.ctx, cx, gui); });
  }
}
BENCHMARK(BM_HeaderFiftyTabs)->Unit(benchmark::kMicrosecond);

}  // namespace
