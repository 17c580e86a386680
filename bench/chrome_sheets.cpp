// The chrome's sheets and badges through an ImGui context with the built-in fonts: `fold` of the whole
// notices text at 100 characters a line, one frame of the open notices sheet (folded once, then only the rows
// in view), `reveal_badges` of 100 badges, one frame of the settings card and of a file sheet of 50 rows.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <string>
#include <vector>

#include "tarnel_fe/chrome/controls.hpp"
#include "tarnel_fe/chrome/licences.hpp"
#include "tarnel_fe/chrome/settings.hpp"
#include "tarnel_fe/chrome/sheet.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/theme/toolkit.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"
#include "support/toolkit_bench.hpp"

namespace {

namespace lc = tarnel_fe::chrome::licences;
namespace ct = tarnel_fe::chrome::controls;
namespace th = tarnel_fe::theme;

using SheetsBenchContext = tarnel_fe::bench_support::ToolkitBench;

// Times the folding of a long text alone, then whole ImGui frames of sheets, cards and badges.
// Each frame benchmark keeps one toolkit context for its whole run and does its drawing between
// NewFrame and Render. The settings card and the file sheet share run_layer_frames, which opens
// the layer, calls their draw function and closes it again.
void BM_FoldNotices(benchmark::State& state) {
  const std::string_view text = lc::notices();
  for (auto _ : state) {
    std::vector<std::string> lines = lc::fold(text, 100);
    benchmark::DoNotOptimize(lines.data());
  }
  // Counts the bytes of the source text, not those of the folded lines.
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
  // This untimed frame takes the one-time folding out of the measurement.
  frame();
  for (auto _ : state) frame();
}
BENCHMARK(BM_NoticesSheetFrame)->Unit(benchmark::kMicrosecond);

// Frames of one card drawn in a layer over the window (one untimed first); `draw` answers the card's rectangle.
template <class Draw>
void run_layer_frames(benchmark::State& state, const char* layer, const Draw& draw) {
  // The order matters: the painter takes the draw list of the current window, so it is made after
  // begin_layer, and End has to close that window before Render.
  const auto frame = [&] {
    ImGui::NewFrame();
    const tarnel_fe::layout::Rect window = ct::begin_layer(layer, 0);
    tarnel_fe::viewport::renderer::ImGuiPainter painter(*ImGui::GetWindowDrawList(), *ImGui::GetFont(), 1.0f, th::LIGHT);
    benchmark::DoNotOptimize(draw(painter, window));
    ImGui::End();
    ImGui::Render();
  };
  // Keeps the cost of a first frame, such as ImGui creating the window, out of the timing.
  frame();
  for (auto _ : state) frame();
}

void BM_SettingsCardFrame(benchmark::State& state) {
  SheetsBenchContext c;
  tarnel_fe::state::AppState app{};
  app.ui.settings = true;
  run_layer_frames(state, "settings", [&](th::Painter& painter, const tarnel_fe::layout::Rect& window) {
    // The card's content is built again from the app in each frame, so that work is part of the
    // time.
    return tarnel_fe::chrome::settings::card(painter, window, tarnel_fe::chrome::settings::settings_card(app), false).card;
  });
}
BENCHMARK(BM_SettingsCardFrame)->Unit(benchmark::kMicrosecond);

void BM_FileSheetOf50Rows(benchmark::State& state) {
  SheetsBenchContext c;
  namespace files = tarnel_fe::state::files;
  files::Sheet sheet;
  sheet.title = "Save the assembly and its designs?";
  sheet.text = "These designs changed since they were saved.";
  // The rows mix their kinds: every third is an assembly, and even rows are new and ticked while
  // odd ones are edited and not ticked. Row 3 is "Part 3.asm", edited and not ticked.
  for (int i = 0; i < 50; ++i) {
    files::SheetRow row;
    row.title = "Part " + std::to_string(i) + (i % 3 == 0 ? ".asm" : ".part");
    row.state = i % 2 ? "Edited" : "New";
    row.place = "Documents/Designs/Robot arm";
    row.checked = i % 2 == 0;
    sheet.rows.push_back(std::move(row));
  }
  sheet.buttons = {{"Cancel", files::Choice{files::choice::Cancel{}}}, {"Save", files::Choice{files::choice::Save{}}}};
  const tarnel_fe::chrome::sheet::Place place{{0, 0, 1440, 1800}, {240, 0, 1440, 1800}, 40};
  // The window's rectangle is ignored, as the fixed place above sets the layout.
  run_layer_frames(state, "save-sheet", [&](th::Painter& painter, const tarnel_fe::layout::Rect&) {
    return tarnel_fe::chrome::sheet::draw(painter, place, sheet, false, false).card;
  });
}
BENCHMARK(BM_FileSheetOf50Rows)->Unit(benchmark::kMicrosecond);

void BM_RevealBadges(benchmark::State& state) {
  SheetsBenchContext c;
  std::vector<ct::RevealItem> items;
  for (int i = 0; i < 100; ++i) {
    // Integer division puts the badges in two lines of 50: badge 49 is at x = 706, y = 100, and
    // badge 50 starts again at x = 20, y = 140. A step of 14 leaves 2 between badges 12 wide.
    const float x = 20.0f + 14.0f * float(i % 50), y = 100.0f + 40.0f * float(i / 50);
    items.push_back({{x, y, x + 12, y + 24}, "\u21e7" + std::to_string(i)});
  }
  for (auto _ : state) {
    ImGui::NewFrame();
    // The foreground list belongs to no window, so no Begin and End are needed. It is fetched
    // after NewFrame, which resets it for the frame.
    tarnel_fe::viewport::renderer::ImGuiPainter painter(*ImGui::GetForegroundDrawList(), *ImGui::GetFont(), 1.0f);
    ct::reveal_badges(painter, items, th::LIGHT);
    ImGui::Render();
  }
}
BENCHMARK(BM_RevealBadges)->Unit(benchmark::kMicrosecond);

}  // namespace
