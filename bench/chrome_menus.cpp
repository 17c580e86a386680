// The menu model as the in-window menu and the palette rebuild it every frame: 20 tabs of part designs, 8
// recent files and 10 outputs on record.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "support/design_script.hpp"
#include "support/part_tab.hpp"
#include "support/temp_dir.hpp"
#include "tarnel_fe/chrome/menus.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/opbar.hpp"
#include "tarnel_fe/state.hpp"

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
    const auto model = tarnel_fe::chrome::menus::model_for(app, tarnel_fe::chrome::menus::IN_WINDOW);
    for (const auto& menu : model) items += menu.items.size();
    benchmark::DoNotOptimize(items);
  }
  state.counters["items"] = static_cast<double>(items) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MenuModelPerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
