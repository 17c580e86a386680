// The inspector card: one frame of a panel of 300 rows of the common kinds drawn with the built-in fonts,
// and the live formulas of a model with 500 parameters that follow one another.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <string>
#include <vector>

#include "support/toolkit_bench.hpp"
#include "tarnel_fe/props/card.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"

namespace {

namespace in = tarnel_fe::props;
namespace vr = tarnel_fe::viewport::renderer;
namespace ac = tarnel_fe::state::action;
using tarnel_fe::model::Param;

tarnel_fe::state::AppState card_bench_state(std::vector<Param> params) {
  tarnel_fe::state::AppState s = tarnel_fe::state::AppState::new_();
  tarnel_fe::model::Model m;
  m.params = std::move(params);
  // The tabs are emptied first so that the bench document is the only one and index 0, set as the
  // front below, is sure to mean it.
  s.tabs.clear();
  s.tabs.push_back(tarnel_fe::state::document::Document::new_("Bench", std::move(m)));
  s.front = 0;
  return s;
}

in::Panel card_bench_panel() {
  in::Panel panel;
  panel.subject.title = "Extrude 2";
  for (int s = 0; s < 10; ++s) {
    std::vector<in::Row> rows;
    for (int r = 0; r < 30; ++r) {
      const std::string label = "Row " + std::to_string(s * 30 + r);
      // Thirty rows over six kinds give five of each kind per section, fifty of each in the panel.
      // A new kind needs both a case and a larger divisor, or the default case takes its rows.
      switch (r % 6) {
        case 0: {
          in::Row::Field f{tarnel_fe::state::document::Target{tarnel_fe::state::document::target::Command{label}}, {}};
          // The label counts across sections (s * 30 + r), so no two fields share a key: the first
          // field of the second section gets "cmd:Row 30".
          f.spec.key = "cmd:" + label;
          f.spec.label = label;
          f.spec.value = 12.5 + r;
          rows.push_back(in::Row{std::move(f)});
          break;
        }
        case 1:
          rows.push_back(in::Row::kv(label, std::to_string(r * 3) + ".25", std::string("mm")));
          break;
        case 2: {
          in::Row::Check c;
          c.label = label;
          c.note = "Flip the side";
          c.key = "F";
          rows.push_back(in::Row{std::move(c)});
          break;
        }
        case 3: {
          in::Row::Menu m;
          m.label = label;
          m.shown = "Through all";
          m.options = {"Blind", "Through all", "Up to\u2026"};
          // One act for each of the three options above; the two lists have to be kept the same
          // length.
          m.acts.resize(3);
          rows.push_back(in::Row{std::move(m)});
          break;
        }
        case 4: {
          in::Row::Button b;
          b.caption = label;
          rows.push_back(in::Row{std::move(b)});
          break;
        }
        default:
          rows.push_back(in::Row{in::Row::Text{"Pick **a face** or press [[\u23ce]] to finish " + label}});
      }
    }
    panel.sections.push_back(in::Section::new_("Section " + std::to_string(s), std::move(rows)));
  }
  return panel;
}

void BM_CardFrame300Rows(benchmark::State& state) {
  tarnel_fe::bench_support::ToolkitBench c;
  tarnel_fe::state::AppState app = card_bench_state({});
  const in::Panel panel = card_bench_panel();
  tarnel_fe::keys::Gui gui;
  in::Mem mem;
  std::vector<in::Act> acts;
  for (auto _ : state) {
    // ImGui wants each NewFrame closed before the next one, so the pair sits inside the loop.
    // EndFrame closes it without Render, so assembling the final draw data is not part of the
    // measured time.
    ImGui::NewFrame();
    // Position and size apply to the next Begin only, so they are set again each frame. They agree
    // with the numbers given to draw_sections: 1108 + 320 = 1428 for the right edge, and 308 lies
    // 56 below the window's top.
    ImGui::SetNextWindowPos({1108, 252});
    ImGui::SetNextWindowSize({320, 560});
    ImGui::Begin("tn-card", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    // GetWindowDrawList answers for the current window, so the painter has to be made after Begin
    // and used before End.
    vr::ImGuiPainter painter(*ImGui::GetWindowDrawList(), *ImGui::GetFont(), 2.0f);
    tarnel_fe::props::fields::Ui ui{painter, gui};
    in::RowUi rows{ui, app, vr::palette_of(false)};
    // The acts and the field controls are emptied each frame, so entries from earlier passes don't
    // pile up and slow later ones. The rest of mem carries over from frame to frame.
    acts.clear();
    mem.fields.controls.clear();
    const float height = in::draw_sections(rows, panel, 1108, 1428, 308, mem, acts);
    in::finish_fields(mem);
    benchmark::DoNotOptimize(height);
    ImGui::End();
    ImGui::EndFrame();
  }
}
BENCHMARK(BM_CardFrame300Rows)->Unit(benchmark::kMicrosecond);

void BM_LiveFormulas500(benchmark::State& state) {
  // p0 is free; every other parameter follows the one before it.
  std::vector<Param> params;
  for (int i = 0; i < 500; ++i) {
    Param p;
    p.name = "p" + std::to_string(i);
    p.value = 1;
    // The wide range leaves room for the whole chain: with p0 at 1 and each follower adding 1,
    // p499 comes to 500.
    p.min = -1e9;
    p.max = 1e9;
    // Each formula names the parameter just before it, p1 being "p0 + 1", which makes one chain of
    // 499 links, the longest that 500 parameters allow.
    if (i > 0) p.formula = "p" + std::to_string(i - 1) + " + 1";
    params.push_back(std::move(p));
  }
  const tarnel_fe::state::AppState app = card_bench_state(std::move(params));
  for (auto _ : state) {
    // The state is const and the actions are only collected, not applied, so each pass starts from
    // the same values and does the same work.
    const std::vector<ac::Action> actions = in::live_formulas(app);
    benchmark::DoNotOptimize(actions.data());
  }
}
BENCHMARK(BM_LiveFormulas500)->Unit(benchmark::kMicrosecond);

}  // namespace
