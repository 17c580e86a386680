// The theme's text layout and the icon set through an ImGui draw list with the built-in fonts: `galley` of a
// 60-character line laid out anew (cold) and from the layout cache, and all 210 icons painted at 24 points.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <string>
#include <vector>

#include "tarnel_fe/icons.hpp"
#include "tarnel_fe/theme/paint.hpp"
#include "support/toolkit_bench.hpp"
#include "tarnel_fe/theme/toolkit.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"

namespace {

namespace th = tarnel_fe::theme;
namespace ic = tarnel_fe::icons;
namespace vr = tarnel_fe::viewport::renderer;

constexpr std::size_t DISTINCT_LINES = 4096;

using ThemeBenchContext = tarnel_fe::bench_support::ToolkitBench;

// Lines of 60 characters, each different from the others in its last four.
std::vector<std::string> bench_lines() {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < DISTINCT_LINES; ++i) {
    std::string s = "Extrude 1 · depth 12.5 mm through the top face, draft 2° ";
    s += std::to_string(1000 + i);
    s.resize(60, ' ');
    out.push_back(std::move(s));
  }
  return out;
}

void BM_GalleyCold60(benchmark::State& state) {
  ThemeBenchContext c;
  const std::vector<std::string> lines = bench_lines();
  ImGui::NewFrame();
  vr::ImGuiPainter painter(*ImGui::GetBackgroundDrawList(), *ImGui::GetFont(), 2.0f);
  std::size_t i = 0;
  for (auto _ : state) {
    // More distinct lines than the cache holds: every layout is made anew.
    const th::Galley g = th::galley(painter, lines[i++ % DISTINCT_LINES], th::SANS_13_16_400, th::LIGHT[th::Role::text]);
    benchmark::DoNotOptimize(g.size);
  }
  ImGui::EndFrame();
}
BENCHMARK(BM_GalleyCold60);

void BM_GalleyCached60(benchmark::State& state) {
  ThemeBenchContext c;
  const std::vector<std::string> lines = bench_lines();
  ImGui::NewFrame();
  vr::ImGuiPainter painter(*ImGui::GetBackgroundDrawList(), *ImGui::GetFont(), 2.0f);
  for (auto _ : state) {
    const th::Galley g = th::galley(painter, lines[0], th::SANS_13_16_400, th::LIGHT[th::Role::text]);
    benchmark::DoNotOptimize(g.size);
  }
  ImGui::EndFrame();
}
BENCHMARK(BM_GalleyCached60);

void BM_Paint210IconsAt24(benchmark::State& state) {
  ThemeBenchContext c;
  const auto rows = ic::table();
  for (auto _ : state) {
    ImGui::NewFrame();
    vr::ImGuiPainter painter(*ImGui::GetBackgroundDrawList(), *ImGui::GetFont(), 2.0f);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const float x = 8 + 32 * float(i % 30), y = 8 + 32 * float(i / 30);
      (ic::Icon{rows[i].name}).paint(painter, {x, y, x + 24, y + 24}, th::LIGHT[th::Role::text],
                                      th::LIGHT[th::Role::card], th::LIGHT);
    }
    ImGui::Render();
    benchmark::DoNotOptimize(ImGui::GetDrawData());
  }
  state.counters["icons"] = double(rows.size());
}
BENCHMARK(BM_Paint210IconsAt24)->Unit(benchmark::kMicrosecond);

}  // namespace
