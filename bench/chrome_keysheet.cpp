// The keys sheet's sections and grid for one frame, on a Part design, in Sketch mode, on an assembly and on a
// drawing.
#include <benchmark/benchmark.h>

#include <memory>

#include "ombric_part/part.hpp"
#include "support/design_script.hpp"
#include "support/part_tab.hpp"
#include "tarnel_fe/chrome/keysheet.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/opbar.hpp"
#include "tarnel_fe/state.hpp"

namespace {

namespace st = tarnel_fe::state;
namespace keysheet = tarnel_fe::chrome::keysheet;

// A window whose front tab is of the document mode `mode`.
void open_keysheet_bench(st::AppState& s, st::document::Mode mode, const std::shared_ptr<tarnel_fe::testing::DesignScript>& script) {
  tarnel_fe::keys::Hooks hooks;
  tarnel_fe::opbar::install(s.seams, hooks);
  s.ui.start_card = false;
  s.ui.key_sheet = true;
  // This relies on the order of the enum: every mode up to Sketch gets a part tab, so a new mode
  // placed before Sketch would too.
  if (mode <= st::document::Mode::Sketch) {
    tarnel_fe::support::add_part_tab(s, script, "Part", ombric_part::part::Part::new_(), std::nullopt);
  } else {
    // Any later mode other than Assembly becomes a drawing.
    const auto kind = mode == st::document::Mode::Assembly ? tarnel_fe::model::ModelKind::Assembly
                                                          : tarnel_fe::model::ModelKind::Drawing;
    s.tabs.push_back(st::document::Document::new_("Tab", tarnel_fe::model::Model::new_(kind, {}, {},
                                                                                   tarnel_fe::model::build_nothing)));
    // Set after the push, so that it is the index of the new tab.
    s.front = s.tabs.size() - 1;
    // Leaves an entry with a null value under the tab's id, so a lookup finds the key but no
    // assembly.
    if (mode == st::document::Mode::Assembly) s.assemblies[s.tabs.back().id] = nullptr;
  }
  // Done for both branches once the tab exists; this is what puts a part tab into Sketch mode.
  s.tabs.back().mode = mode;
}

void BM_KeysheetSectionsAndGrid(benchmark::State& state) {
  st::AppState s;
  auto script = std::make_shared<tarnel_fe::testing::DesignScript>();
  // The argument is cast straight to the enum, so the modes meant here must have the values 0 to
  // 3.
  open_keysheet_bench(s, static_cast<st::document::Mode>(state.range(0)), script);
  std::size_t n = 0;
  for (auto _ : state) {
    const auto sections = keysheet::sections(s);
    // Both results feed n, which DoNotOptimize uses after the loop, so the compiler can't drop the
    // work.
    n += keysheet::grid(sections).size() + keysheet::line_count(sections);
  }
  benchmark::DoNotOptimize(n);
}
// DenseRange includes both ends, which gives four runs.
BENCHMARK(BM_KeysheetSectionsAndGrid)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace
