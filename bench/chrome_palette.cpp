// The command palette as its window runs every frame while open: the entry list rebuilt and searched for a
// 6-letter query, the search alone over 400 entries, and one score of 15 letters against a name of 30 word
// starts (a recent file named "a-a-a-…").
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/design_script.hpp"
#include "support/part_tab.hpp"
#include "support/temp_dir.hpp"
#include "tarnel_fe/chrome/menus.hpp"
#include "tarnel_fe/chrome/palette.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/opbar.hpp"
#include "tarnel_fe/state.hpp"

namespace {

namespace pal = tarnel_fe::chrome::palette;

// A window of 20 part tabs with 8 recent files, the first in front.
struct Window {
  cadkernel::support::TempDir tmp;
  std::shared_ptr<tarnel_fe::testing::DesignScript> script = std::make_shared<tarnel_fe::testing::DesignScript>();
  tarnel_fe::state::AppState app;
  Window() {
    app.labs = true;
    tarnel_fe::keys::Hooks hooks;
    tarnel_fe::opbar::install(app.seams, hooks);
    for (int i = 0; i < 20; ++i) {
      const std::string path = (tmp.path() / ("design" + std::to_string(i) + ".part")).string();
      tarnel_fe::support::add_part_tab(app, script, "Design " + std::to_string(i), ombric_part::part::Part::new_(), path);
      if (i < 8) app.files.recent.push_back(path);
    }
    app.front = 0;
  }
};

void BM_PaletteEntriesAndSearch(benchmark::State& state) {
  Window w;
  std::size_t entries = 0, shown = 0;
  for (auto _ : state) {
    const auto list = pal::entries(w.app, tarnel_fe::chrome::Kind::InWindow);
    const auto found = pal::search(list, "extrud", tarnel_fe::state::document::Mode::Part);
    entries += list.size();
    shown += found.size();
    benchmark::DoNotOptimize(shown);
  }
  state.counters["entries"] = static_cast<double>(entries) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PaletteEntriesAndSearch)->Unit(benchmark::kMicrosecond);

void BM_PaletteSearch400(benchmark::State& state) {
  Window w;
  const auto real = pal::entries(w.app, tarnel_fe::chrome::Kind::InWindow);
  std::vector<pal::Entry> list;
  for (std::size_t k = 0; list.size() < 400; ++k) {
    pal::Entry e = real[k % real.size()];
    if (k >= real.size()) e.name += " " + std::to_string(k);
    list.push_back(std::move(e));
  }
  for (auto _ : state) benchmark::DoNotOptimize(pal::search(list, "extrud", tarnel_fe::state::document::Mode::Part));
}
BENCHMARK(BM_PaletteSearch400)->Unit(benchmark::kMicrosecond);

void BM_PaletteScoreWordStarts(benchmark::State& state) {
  std::string name = "a";
  for (int k = 1; k < 30; ++k) name += "-a";
  const std::string query(15, 'a');
  for (auto _ : state) benchmark::DoNotOptimize(pal::score(query, name));
}
BENCHMARK(BM_PaletteScoreWordStarts)->Unit(benchmark::kMicrosecond);

}  // namespace
