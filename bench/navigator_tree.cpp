// The model tree's row painter over a part design of 500 datum planes in a scroll area 700 points tall: a frame
// at rest with the pointer away, and a frame while the second feature is dragged over the middle of the list.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <memory>
#include <string>
#include <vector>

#include "ombric_part/part.hpp"
#include "support/design_script.hpp"
#include "support/part_tab.hpp"
#include "support/toolkit_bench.hpp"
#include "tarnel_fe/app.hpp"
#include "tarnel_fe/navigator/tree.hpp"
#include "tarnel_fe/navigator/tree/view.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"

namespace {

namespace tree = tarnel_fe::navigator::tree;
namespace vr = tarnel_fe::viewport::renderer;
namespace fk = ombric_part::feature;

struct TreeBench {
  tarnel_fe::bench_support::ToolkitBench toolkit;
  tarnel_fe::state::AppState app{};
  tarnel_fe::layout::Bench bench = tarnel_fe::layout::bench({0, 0, 1440, 900}, {});
  tarnel_fe::keys::Gui gui;
  std::vector<tree::Row> rows;

  TreeBench() {
    auto part = ombric_part::part::Part::new_();
    for (int i = 0; i < 500; ++i) part.add("Plane " + std::to_string(i), fk::FeatureKind(fk::FeatureKind::Datum{}));
    auto script = std::make_shared<tarnel_fe::testing::DesignScript>();
    part.rebuild_with({}, tarnel_fe::testing::design_services(script).evaluate);
    tarnel_fe::support::add_part_tab(app, script, "Planes", std::move(part), std::nullopt);
    rows = tree::rows(*tree::source(app), {});
  }

  // One frame of the painter with the pointer at (x, y), the primary button held or not.
  void frame(float x, float y, bool down) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = {x, y};
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos({0, 72});
    ImGui::SetNextWindowSize({256, 700});
    ImGui::Begin("tree-bench", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
    vr::ImGuiPainter painter(*ImGui::GetWindowDrawList(), *ImGui::GetFont(), 1.0f, tarnel_fe::theme::LIGHT);
    tarnel_fe::app::Frame f;
    tarnel_fe::app::Cx cx{f, app, bench, vr::palette_of(false), painter, false};
    const tarnel_fe::layout::Rect content{0, 72, 256, 72 + tree::content_height(rows)};
    tree::paint_rows(*toolkit.ctx, painter, content, {0, 72, 256, 772}, rows, cx, gui);
    ImGui::End();
    ImGui::Render();
    app.queue.clear();
  }
};

void BM_TreeRows500Idle(benchmark::State& state) {
  TreeBench b;
  b.frame(900, 500, false);
  for (auto _ : state) b.frame(900, 500, false);
}
BENCHMARK(BM_TreeRows500Idle)->Unit(benchmark::kMicrosecond);

void BM_TreeRows500Dragging(benchmark::State& state) {
  TreeBench b;
  // Press on the fourth row (the second feature), then move well past the drag threshold.
  const float y = 72 + 2 + 24 * 3 + 12;
  b.frame(120, y, false);
  b.frame(120, y, true);
  b.frame(120, y + 200, true);
  float dy = 0;
  for (auto _ : state) {
    dy = dy > 0 ? 0 : 24;
    b.frame(120, y + 200 + dy, true);
  }
}
BENCHMARK(BM_TreeRows500Dragging)->Unit(benchmark::kMicrosecond);

}  // namespace
