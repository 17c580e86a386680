// The inspector's field widgets with the built-in fonts: a 200-character hint with four key caps laid out as
// rich text (every hint, note and prompt of the card), and 500 picks lined up as chips in a well.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <string>
#include <vector>

#include "tarnel_fe/props/fields.hpp"
#include "support/toolkit_bench.hpp"
#include "tarnel_fe/theme/toolkit.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"

namespace {

namespace fl = tarnel_fe::props::fields;
namespace th = tarnel_fe::theme;
namespace vr = tarnel_fe::viewport::renderer;

using FieldsBenchContext = tarnel_fe::bench_support::ToolkitBench;

void BM_RichHint200WithFourCaps(benchmark::State& state) {
  FieldsBenchContext c;
  std::string hint =
      "Click the **flat face** the holes run up to, then press [[\u23ce]] to place them or [[esc]] to stop; hold "
      "[[\u21e7]] to add faces and [[\u2325]] to pick through the part you see in front of the others ";
  hint.resize(200, ' ');
  ImGui::NewFrame();
  vr::ImGuiPainter painter(*ImGui::GetBackgroundDrawList(), *ImGui::GetFont(), 2.0f);
  const vr::Palette& pal = vr::palette_of(false);
  const auto normal = vr::premultiplied(pal.ink_muted), bold = vr::premultiplied(pal.ink);
  for (auto _ : state) {
    const fl::RichGalley g = fl::rich(painter, hint, th::SANS_12_15_400, normal, bold, fl::RowMode::Any, 0, 260);
    benchmark::DoNotOptimize(g.size);
  }
  ImGui::EndFrame();
}
BENCHMARK(BM_RichHint200WithFourCaps)->Unit(benchmark::kMicrosecond);

void BM_ChipLines500(benchmark::State& state) {
  FieldsBenchContext c;
  std::vector<fl::WellChip> chips;
  for (int i = 0; i < 500; ++i) chips.push_back({"Face " + std::to_string(i * 7 + 3), i % 3 == 0, i % 50 == 0});
  ImGui::NewFrame();
  vr::ImGuiPainter painter(*ImGui::GetBackgroundDrawList(), *ImGui::GetFont(), 2.0f);
  for (auto _ : state) {
    const auto places = fl::chip_lines(painter, chips, 280);
    benchmark::DoNotOptimize(places.back());
  }
  ImGui::EndFrame();
}
BENCHMARK(BM_ChipLines500)->Unit(benchmark::kMicrosecond);

}  // namespace
