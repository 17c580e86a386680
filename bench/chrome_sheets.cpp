// The chrome's sheets and badges through an ImGui context with the built-in fonts: `fold` of the whole
// notices text at 100 characters a line, one frame of the open notices sheet (folded once, then only the rows
// in view), and `reveal_badges` of 100 badges.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <string>
#include <vector>

#include "tarnel_fe/chrome/controls.hpp"
#include "tarnel_fe/chrome/licences.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/theme/toolkit.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"
#include "support/toolkit_bench.hpp"

namespace {

namespace lc = tarnel_fe::chrome::licences;
namespace ct = tarnel_fe::chrome::controls;
namespace th = tarnel_fe::theme;

using SheetsBenchContext = tarnel_fe::bench_support::ToolkitBench;

void BM_FoldNotices(benchmark::State& state) {
  const std::string_view text = lc::notices();
  for (auto _ : state) {
    std::vector<std::string> lines = lc::fold(text, 100);
    benchmark::DoNotOptimize(lines.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_FoldNotices)->Unit(benchmark::kMillisecond);

void BM_NoticesSheetFrame(benchmark::State& state) {
  SheetsBenchContext c;
  tarnel_fe::state::AppState app{};
  app.ui.licences_sheet = true;
  const auto frame = [&] {
    ImGui::NewFrame();
    lc::show(*c.ctx, app);
    ImGui::Render();
  };
  frame();
  for (auto _ : state) frame();
}
BENCHMARK(BM_NoticesSheetFrame)->Unit(benchmark::kMicrosecond);

void BM_RevealBadges(benchmark::State& state) {
  SheetsBenchContext c;
  std::vector<ct::RevealItem> items;
  for (int i = 0; i < 100; ++i) {
    const float x = 20.0f + 14.0f * float(i % 50), y = 100.0f + 40.0f * float(i / 50);
    items.push_back({{x, y, x + 12, y + 24}, "\u21e7" + std::to_string(i)});
  }
  for (auto _ : state) {
    ImGui::NewFrame();
    tarnel_fe::viewport::renderer::ImGuiPainter painter(*ImGui::GetForegroundDrawList(), *ImGui::GetFont(), 1.0f);
    ct::reveal_badges(painter, items, th::LIGHT);
    ImGui::Render();
  }
}
BENCHMARK(BM_RevealBadges)->Unit(benchmark::kMicrosecond);

}  // namespace
