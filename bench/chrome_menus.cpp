// The menu model as the in-window menu and the palette rebuild it every frame (20 tabs of part designs, 8
// recent files and 10 outputs on record), the toolbar's frame and a long pop-up list while it scrolls.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "support/design_script.hpp"
#include "support/toolkit_bench.hpp"
#include "support/part_tab.hpp"
#include "support/temp_dir.hpp"
#include "tarnel_fe/app.hpp"
#include "tarnel_fe/chrome/menus.hpp"
#include "tarnel_fe/chrome/toolbar.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/opbar.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/analysis.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"

namespace {

void BM_MenuModelPerFrame(benchmark::State& state) {
  const cadkernel::support::TempDir tmp;
  auto script = std::make_shared<tarnel_fe::testing::DesignScript>();
  tarnel_fe::state::AppState app;
  app.labs = true;
  tarnel_fe::keys::Hooks hooks;
  tarnel_fe::opbar::install(app.seams, hooks);
  for (int i = 0; i < 20; ++i) {
    const std::string path = (tmp.path() / ("design" + std::to_string(i) + ".part")).string();
    const auto id = tarnel_fe::support::add_part_tab(app, script, "Design " + std::to_string(i),
                                                     ombric_part::part::Part::new_(), path);
    if (i < 5) {
      // Two outputs on record each, one up to date and one not.
      for (const char* kind : {"3mf", "step"}) {
        const std::string out = (tmp.path() / ("design" + std::to_string(i) + "." + kind)).string();
        std::ofstream(out) << "x";
        app.files.saved[id].outputs.push_back({kind, out, std::string_view(kind) == "3mf" ? 0u : 1u});
      }
    }
    if (i < 8) app.files.recent.push_back(path);
  }
  app.front = 0;
  std::size_t items = 0;
  for (auto _ : state) {
    const auto model = tarnel_fe::chrome::menus::model_for(app, tarnel_fe::chrome::Kind::InWindow);
    for (const auto& menu : model) items += menu.items.size();
    benchmark::DoNotOptimize(items);
  }
  state.counters["items"] = static_cast<double>(items) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MenuModelPerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

using Toolkit = tarnel_fe::bench_support::ToolkitBench;

// One toolbar frame of a 1440-point window with the labs switch on and an Inspect session open.
void BM_ToolbarPerFrame(benchmark::State& state) {
  Toolkit kit;
  tarnel_fe::state::AppState app;
  app.labs = true;
  app.tabs.push_back(tarnel_fe::state::document::Document::new_(
      "Bracket", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, tarnel_fe::model::build_nothing)));
  app.tabs[0].inspect = std::make_shared<tarnel_fe::state::analysis::Inspect>();
  const tarnel_fe::layout::Bench bench = tarnel_fe::layout::bench({0, 0, 1440, 900}, {});
  tarnel_fe::keys::Gui gui;
  tarnel_fe::app::Frame frame;
  for (auto _ : state) {
    kit.frame(600, 22, 0, [&] {
      tarnel_fe::viewport::renderer::ImGuiPainter painter(*ImGui::GetWindowDrawList(), *ImGui::GetFont(), 1.0f);
      tarnel_fe::app::Cx cx{frame, app, bench, tarnel_fe::viewport::renderer::palette_of(false), painter, false};
      cx.chrome = tarnel_fe::chrome::Kind::InWindow;
      tarnel_fe::chrome::toolbar::show(*kit.ctx, bench.top_bar, cx, gui);
    });
    app.queue.clear();
  }
}
BENCHMARK(BM_ToolbarPerFrame)->Unit(benchmark::kMicrosecond);

// A pop-up list of 500 items in 600 points of room, wheeled down a line every frame and back up at its end.
void BM_MenuPopover500Scrolling(benchmark::State& state) {
  Toolkit kit;
  tarnel_fe::keys::Gui gui;
  std::vector<tarnel_fe::chrome::menus::Item> items;
  for (std::size_t i = 0; i < 500; ++i) {
    if (i % 10 == 9) items.push_back(tarnel_fe::chrome::menus::Item::separator());
    else items.push_back(tarnel_fe::chrome::menus::Item::command("Item " + std::to_string(i), std::nullopt,
                                                                 tarnel_fe::state::action::SelectTab{i}));
  }
  int step = 0;
  for (auto _ : state) {
    const float wheel = ++step % 400 == 0 ? 1000.0f : -1.0f;
    kit.frame(200, 300, wheel, [&] {
      const auto r = tarnel_fe::chrome::menus::menu_popover(*kit.ctx, gui, "bench-list", items, tarnel_fe::theme::LIGHT,
                                                            100, 100, 600);
      benchmark::DoNotOptimize(r.rect);
    });
    gui.pass += 1;
  }
}
BENCHMARK(BM_MenuPopover500Scrolling)->Unit(benchmark::kMicrosecond);

}  // namespace
