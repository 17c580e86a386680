// The terminal dock on a headless toolkit: the splitter's sizes and the next layout's limits, tabs that do
// not fit, clicks on tabs and New Terminal, the target row, who takes the keyboard, and the waiting message.
#include "tarnel_fe/app.hpp"
#include "tarnel_fe/terminal/dock.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/chrome_rig.hpp"
#include "tarnel_fe/model/model.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/files.hpp"
#include "tarnel_fe/terminal.hpp"

namespace tarnel_fe::terminal::dock_testing {
namespace {

namespace ac = state::action;
namespace st = state::terminal;
namespace vr = viewport::renderer;
using chrome_testing::ChromePainter;
using chrome_testing::HeadlessToolkit;
using state::document::DocId;

struct DockRig {
  HeadlessToolkit kit{1440, 900};
  ChromePainter painter;
  state::AppState app = state::AppState::new_();
  keys::Gui gui;
  app::Frame frame;
  layout::Bench bench;
  std::vector<ac::Action> queued;

  explicit DockRig(bool bottom = true, std::optional<float> stored = std::nullopt) {
    app.labs = true;
    app.ui.terminal_open = true;
    app.ui.terminal_side = bottom ? st::DockSide::Bottom : st::DockSide::Right;
    layout::BenchParams params;
    params.terminal = layout::Terminal{bottom, stored};
    bench = layout::bench({0, 0, 1440, 900}, params);
  }
  DocId open(const std::string& name, bool saved, model::ModelKind kind = model::ModelKind::Design) {
    auto d = state::document::Document::new_(name, model::Model::new_(kind, {}, {}, model::build_nothing));
    if (kind == model::ModelKind::Assembly) d.mode = state::document::Mode::Assembly;
    const DocId id = d.id;
    app.files.saved[id] = state::files::Saved{
        saved ? std::optional<state::files::Path>("/tmp/" + name + ".part") : std::nullopt, std::nullopt, false};
    app.tabs.push_back(std::move(d));
    return id;
  }
  void session(const std::string& id, DocId design, std::string process = "") {
    Session s;
    s.id = id;
    s.design = design;
    s.process = std::move(process);
    app.terms.sessions.push_back(std::move(s));
  }
  // One frame with the pointer at (x, y), the primary (or middle) button down or not.
  std::vector<ac::Action> at(float x, float y, bool down = false, int button = 0) {
    painter.clear();
    app.queue.clear();
    ImGui::SetCurrentContext(kit.ctx);
    ImGui::GetIO().MouseDown[2] = button == 2 && down;
    const bool primary = button == 0 && down;
    kit.frame(x, y, primary, [&] {
      app::Cx cx{frame, app, bench, vr::palette_of(false), painter, false};
      dock::show(cx, gui);
    });
    return app.queue;
  }
  std::vector<ac::Action> click(float x, float y, int button = 0) {
    at(x, y);
    std::vector<ac::Action> out = at(x, y, true, button);
    for (ac::Action& a : at(x, y, false, button)) out.push_back(std::move(a));
    return out;
  }
  template <class T>
  static std::vector<T> of(const std::vector<ac::Action>& actions) {
    std::vector<T> out;
    for (const ac::Action& a : actions) {
      if (const auto* t = ac::get_if<ac::Terminal>(&a))
        if (const auto* x = std::get_if<T>(&t->action)) out.push_back(*x);
    }
    return out;
  }
  bool drew(std::string_view text) const {
    return std::ranges::any_of(painter.texts, [&](const auto& t) { return t.text == text; });
  }
};

TEST(TerminalDock, SplitterDragQueuesSizesAndTheNextLayoutKeepsTheMinimum) {
  DockRig rig(true);
  const layout::Rect d = rig.bench.terminal;
  EXPECT_FLOAT_EQ(d.height(), 300);
  const float sy = (rig.bench.terminal_divider.y0 + rig.bench.terminal_divider.y1) / 2, x = 700;
  rig.at(x, sy);
  rig.at(x, sy, true);
  std::vector<st::Resize> sizes;
  for (float y = sy; y <= d.y1 - 50; y += 40) {
    for (const auto& r : DockRig::of<st::Resize>(rig.at(x, y, true))) sizes.push_back(r);
  }
  for (const auto& r : DockRig::of<st::Resize>(rig.at(x, d.y1 - 50, true))) sizes.push_back(r);
  const auto last = DockRig::of<st::Resize>(rig.at(x, d.y1 - 50, false));
  ASSERT_FALSE(sizes.empty());
  for (const auto& r : sizes) EXPECT_FALSE(r.save);
  EXPECT_FLOAT_EQ(sizes.back().size, 50);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_TRUE(last[0].save);
  EXPECT_FLOAT_EQ(last[0].size, 50);
  // Carried out, the stored 50 lays out as the 120 minimum.
  rig.app.run_terminal(last[0], 0);
  layout::BenchParams params;
  params.terminal = layout::Terminal{true, rig.app.ui.terminal_height};
  EXPECT_FLOAT_EQ(layout::bench({0, 0, 1440, 900}, params).terminal.height(), 120);
}

TEST(TerminalDock, TabsPastTheLimitVanishAndNewTerminalFollowsTheLastDrawn) {
  // A right dock 440 wide: the tabs end before x0 − 4 − 28 − 110 with x0 = right − 68.
  DockRig rig(false);
  const DocId doc = rig.open("Plate", true);
  for (int i = 0; i < 4; ++i) rig.session("t" + std::to_string(i + 1), doc, "process-" + std::to_string(i));
  const layout::Rect d = rig.bench.terminal;
  rig.at(0, 0);
  // Each tab is 9 characters (63) + 20 wide, 2 apart, from left + 8.
  const float limit = d.x1 - 68 - 4 - 28 - 110;
  const int fit = static_cast<int>((limit - (d.x0 + 8) + 2) / 85);
  ASSERT_GE(fit, 1);
  ASSERT_LT(fit, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(rig.drew("process-" + std::to_string(i)), i < fit) << i;
  const float after = d.x0 + 8 + float(fit) * 85;
  const float cy = d.y0 + 18;
  EXPECT_EQ(DockRig::of<st::New>(rig.click(after + 14, cy)).size(), 1u);
  // A primary click on the second tab selects it; a middle click closes without selecting.
  const float second = d.x0 + 8 + 85 + 40;
  const auto selected = DockRig::of<st::Select>(rig.click(second, cy));
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_EQ(selected[0].session, 1u);
  const auto middle = rig.click(second, cy, 2);
  EXPECT_TRUE(DockRig::of<st::Select>(middle).empty());
  ASSERT_EQ(DockRig::of<st::Close>(middle).size(), 1u);
  EXPECT_EQ(DockRig::of<st::Close>(middle)[0].session, 1u);
}

TEST(TerminalDock, TargetRowShowsTheSessionsDesign) {
  DockRig rig(false);
  const DocId saved = rig.open("Plate", true);
  rig.open("Draft", false);
  rig.session("t1", saved);
  rig.at(0, 0);
  EXPECT_TRUE(rig.drew("Plate"));
  EXPECT_FALSE(rig.drew("Draft"));
}

TEST(TerminalDock, TargetMenuRowsChooseTheDesignAndFlipAgentMaySave) {
  DockRig rig(false);
  const DocId plate = rig.open("Plate", true);
  const DocId draft = rig.open("Draft", false);
  const DocId bracket = rig.open("Bracket", true);
  rig.session("t1", plate);
  rig.at(0, 0);
  const auto target = std::ranges::find_if(rig.painter.texts, [](const auto& t) { return t.text == "Plate"; });
  ASSERT_NE(target, rig.painter.texts.end());
  const float tx = target->x + 10, ty = target->y;
  // The menu's rows are the open documents in tab order, then a rule and "Agent May Save", 28 points each,
  // below the target row (13 points either side of its centre).
  const auto index = [&](DocId id) {
    return float(std::ranges::find_if(rig.app.tabs, [&](const auto& d) { return d.id == id; }) - rig.app.tabs.begin());
  };
  const float menu_top = ty + 7 + 13 + 2 + 4;
  const auto row_y = [&](float i) { return menu_top + 28 * i + 14; };
  const auto open_menu = [&] { EXPECT_TRUE(DockRig::of<st::Target>(rig.click(tx, ty + 4)).empty()); };

  open_menu();
  // An unsaved design's row is dimmed: choosing it queues nothing and the menu stays.
  EXPECT_TRUE(DockRig::of<st::Target>(rig.click(tx, row_y(index(draft)))).empty());
  EXPECT_EQ(DockRig::of<st::Target>(rig.click(tx, row_y(index(bracket)))),
            (std::vector<st::Target>{{0, bracket}}));
  // Chosen: the menu closed, so the same place reaches no row.
  EXPECT_TRUE(DockRig::of<st::Target>(rig.click(tx, row_y(index(bracket)))).empty());

  open_menu();
  const float save_y = menu_top + 28 * float(rig.app.tabs.size()) + 5 + 14;
  const bool may_save = rig.app.agent_may_save("t1");
  EXPECT_EQ(DockRig::of<st::MaySave>(rig.click(tx, save_y)), (std::vector<st::MaySave>{{0, !may_save}}));

  // The open menu claims Escape, and Escape handed to the claim closes it; so does a press outside.
  const auto menu_shut = [&] { return DockRig::of<st::Target>(rig.click(tx, row_y(index(bracket)))).empty(); };
  open_menu();
  rig.at(tx, 0);
  const auto* claimed = rig.gui.memory.get(keys::kEscClaimed);
  ASSERT_TRUE(claimed != nullptr && std::holds_alternative<bool>(*claimed) && std::get<bool>(*claimed));
  rig.gui.memory.set(keys::kEscTaken, true);
  rig.at(tx, 0);
  rig.gui.memory.set(keys::kEscTaken, false);
  EXPECT_TRUE(menu_shut());
  open_menu();
  rig.at(700, 500, true);
  rig.at(700, 500, false);
  EXPECT_TRUE(menu_shut());
}

TEST(TerminalDock, PressesGiveAndTakeTheKeyboard) {
  DockRig rig(true);
  const DocId doc = rig.open("Plate", true);
  rig.session("t1", doc);
  const layout::Rect d = rig.bench.terminal;
  EXPECT_EQ(DockRig::of<st::Focus>(rig.click(d.x0 + 200, d.y0 + 100)), (std::vector<st::Focus>{{true}}));
  rig.app.terminal_focus = true;
  ASSERT_TRUE(rig.app.terminal_has_keys());
  EXPECT_TRUE(DockRig::of<st::Focus>(rig.click(d.x0 + 200, d.y0 + 100)).empty());
  // A click into the canvas takes it.
  EXPECT_EQ(DockRig::of<st::Focus>(rig.click(400, 200)), (std::vector<st::Focus>{{false}}));
}

TEST(TerminalDock, AnUnstartedSessionWaitsForItsDesignToBeSaved) {
  DockRig rig(true);
  rig.session("t1", rig.open("Plate", false));
  rig.at(0, 0);
  EXPECT_TRUE(rig.drew("Save the part to get started"));
  rig.app.terms.sessions.clear();
  rig.session("t2", rig.open("Rig", false, model::ModelKind::Assembly));
  rig.at(0, 0);
  EXPECT_TRUE(rig.drew("Save the assembly to get started"));
  EXPECT_TRUE(rig.drew("terminal"));
}

}  // namespace
}  // namespace tarnel_fe::terminal::dock_testing
