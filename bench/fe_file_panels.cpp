// The file sheet and panel in the program's window at 1440 × 900 (run under an X server, e.g. xvfb-run -s
// "-screen 0 1440x900x24"; Mesa's llvmpipe without a GPU): one frame with the quit sheet of every tab and the
// Save As panel open over it; and Quit over 50 edited part designs, which builds their quit sheet.
#include <benchmark/benchmark.h>

#include <string>

#include "desktop.hpp"
#include "support/window_frames.hpp"
#include "support/save_window.hpp"
#include "tarnel_fe/state/files/actions.hpp"
#include "tarnel_fe/state/files/saving.hpp"

namespace {

namespace tmain = tarnel_fe::main;
namespace app = tarnel_fe::app;
namespace files = tarnel_fe::state::files;

void BM_FrameWithSheetAndPanel(benchmark::State& state) {
  bench_window::empty_folders();
  auto shell = tmain::open_shell(false);
  if (!shell) {
    state.SkipWithError("no window (run under an X server)");
    return;
  }
  {
    tmain::Desktop desktop{app::TnApp::launch(tarnel_fe::chrome::Kind::InWindow), false};
    desktop.app.install(*shell->toolkit, {});
    auto& s = desktop.app.state;
    std::vector<tarnel_fe::state::DocId> docs;
    for (const auto& tab : s.tabs) docs.push_back(tab.id);
    files::Sheet sheet = files::save_changes_sheet(s, docs.front());
    sheet.title = "Save changes before quitting?";
    sheet.rows = files::save_rows(s, docs);
    s.files.sheet = sheet;
    s.files.asks.push_back(files::ask::SaveAs{"Planter shelf", std::nullopt});
    s.notices.clear();
    for (int i = 0; i < 5; ++i) bench_window::one_frame(*shell, desktop);
    if (!desktop.app.file_panels.open || !s.files.sheet) state.SkipWithError("the sheet or the panel did not open");
    for (auto _ : state) bench_window::one_frame(*shell, desktop);
    state.SetLabel(std::to_string(sheet.rows.size()) + " rows");
  }
  tmain::close_shell(*shell);
}

void BM_QuitOver50Tabs(benchmark::State& state) {
  tarnel_fe::testing::SaveWindow w;
  for (int i = 0; i < 50; ++i) {
    const auto doc = w.add_tab("Design " + std::to_string(i));
    w.rename_feature(doc, "Edited");
    files::refresh_edited(w.s, doc);
  }
  for (auto _ : state) {
    files::quit(w.s);
    benchmark::DoNotOptimize(w.s.files.sheet);
  }
  state.SetLabel(std::to_string(w.s.files.sheet ? w.s.files.sheet->rows.size() : 0) + " rows");
}

BENCHMARK(BM_FrameWithSheetAndPanel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuitOver50Tabs)->Unit(benchmark::kMicrosecond);

}  // namespace
