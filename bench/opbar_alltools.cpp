// The tall bar's and the all-tools sheet's tool sources as a frame builds them: the sources of the front tab with
// every tool of the Part table resolved, and the sheet's groups with a filter arranged at 1440 and 800 wide.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "support/chrome_rig.hpp"
#include "support/design_script.hpp"
#include "support/part_tab.hpp"
#include "tarnel_fe/chrome/tools.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/opbar.hpp"
#include "tarnel_fe/opbar/alltools.hpp"
#include "tarnel_fe/opbar/tools.hpp"
#include "tarnel_fe/state.hpp"

namespace {

namespace at = tarnel_fe::opbar::alltools;
namespace tools = tarnel_fe::opbar::tools;

// One part tab in front, the labs on, the bar's seams installed as the program does.
struct ToolsWindow {
  std::shared_ptr<tarnel_fe::testing::DesignScript> script = std::make_shared<tarnel_fe::testing::DesignScript>();
  tarnel_fe::state::AppState app;
  ToolsWindow() {
    app.labs = true;
    tarnel_fe::keys::Hooks hooks;
    tarnel_fe::opbar::install(app.seams, hooks);
    app.ui.start_card = false;
    tarnel_fe::support::add_part_tab(app, script, "Part 1", ombric_part::part::Part::new_(), std::nullopt);
  }
};

void BM_ToolSourcesAndThePartTable(benchmark::State& state) {
  ToolsWindow w;
  std::size_t resolved = 0, entries = 0;
  for (auto _ : state) {
    const tools::Sources sources = tools::Sources::new_(w.app, tarnel_fe::chrome::Kind::Native);
    for (const auto& group : tarnel_fe::chrome::tools::table(tarnel_fe::state::document::Mode::Part)) {
      for (const auto& entry : group.entries) {
        ++entries;
        if (sources.resolve(w.app, entry)) ++resolved;
      }
    }
    benchmark::DoNotOptimize(resolved);
  }
  state.counters["entries"] = static_cast<double>(entries) / static_cast<double>(state.iterations());
  state.counters["resolved"] = static_cast<double>(resolved) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ToolSourcesAndThePartTable)->Unit(benchmark::kMicrosecond);

// The sheet's content at a window width: the groups under the filter "e" and the column trials.
void BM_AllToolsSectionsAndColumns(benchmark::State& state) {
  ToolsWindow w;
  tarnel_fe::chrome_testing::ChromePainter painter;
  const float width = static_cast<float>(state.range(0)) - 48.0f;
  std::size_t columns = 0;
  for (auto _ : state) {
    const std::vector<at::Group> groups = at::sections(w.app, tarnel_fe::chrome::Kind::Native, {}, "e");
    const at::Arrangement laid = at::arrange(painter, groups, width, 700.0f);
    columns += laid.columns.size();
    benchmark::DoNotOptimize(columns);
  }
  state.counters["columns"] = static_cast<double>(columns) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AllToolsSectionsAndColumns)->Arg(1440)->Arg(800)->Unit(benchmark::kMicrosecond);

}  // namespace
