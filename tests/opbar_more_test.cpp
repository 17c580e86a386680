// The "+N" chip and its list on a headless toolkit: the chip's text and width, the list's place, a row that
// runs its verb, the press outside that closes the list without reaching what lies under it, Escape, the
// overlay that closes it, and the lit cells' ink that must stand out on their fill.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/chrome_rig.hpp"
#include "support/null_painter.hpp"
#include "tarnel_fe/app.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/model/model.hpp"
#include "tarnel_fe/opbar.hpp"
#include "tarnel_fe/opbar/paint.hpp"
#include "tarnel_fe/state.hpp"

namespace opbar_more_test {

namespace ac = tarnel_fe::state::action;
namespace bar = tarnel_fe::opbar::bar;
namespace verbs = tarnel_fe::opbar::verbs;
using tarnel_fe::chrome_testing::ChromePainter;
using tarnel_fe::chrome_testing::HeadlessToolkit;

std::vector<verbs::Verb> three() {
  return {{"Edit", "\u23ce", ac::Action{ac::Edit{1}}, "Edit Extrude 1"},
          {"Delete", "\u232b", ac::Action{ac::Delete{}}, "Delete"},
          {"Hide", "Y", ac::Action{ac::Refuse{"Hide \u00b7 Not here"}}, "Hide"}};
}

// A window 800 × 600 with the bar's rectangle along the bottom and the chip at (100, 560).
struct MoreRig {
  HeadlessToolkit kit{800, 600};
  ChromePainter painter;
  tarnel_fe::keys::Gui gui;
  std::vector<verbs::Verb> hidden = three();
  tarnel_fe::layout::Rect chip{};
  bool under_clicked = false;

  MoreRig() { tarnel_fe::keys::set_bar_rect(gui, {0, 540, 800, 580}); }

  // One frame with the pointer at (x, y): a button under the list's place, then the chip; the actions chosen.
  std::vector<ac::Action> frame(float x, float y, bool down = false) {
    std::vector<ac::Action> out;
    painter.clear();
    ++gui.pass;
    kit.frame(x, y, down, [&] {
      if (tarnel_fe::chrome::controls::interact({80, 300, 400, 400}, "under", true).clicked) under_clicked = true;
      bar::Painting paint{*kit.ctx, painter, tarnel_fe::theme::LIGHT, {}, {}, 0, {}, {}, {}};
      chip = bar::more_chip(paint, gui, 100, 560, 24, hidden);
      out = paint.actions;
    });
    return out;
  }
  std::vector<ac::Action> click(float x, float y) {
    frame(x, y);
    frame(x, y, true);
    return frame(x, y);
  }
};

TEST(OpbarMore, TheChipCountsTheHiddenVerbsAndItsListStandsAboveIt) {
  MoreRig rig;
  rig.frame(-1, -1);
  // "+3" in 7-point characters, 27 wider; 24 high on its centre.
  EXPECT_EQ(rig.chip, (tarnel_fe::layout::Rect{100, 548, 100 + 14 + 27, 572}));
  EXPECT_TRUE(std::ranges::any_of(rig.painter.texts, [](const auto& t) { return t.text == "+3"; }));
  EXPECT_EQ(bar::more_w(rig.painter, 3), 14 + 29);
  // Three rows: 92 high, 200 wide, its bottom 4 above the chip.
  const auto list = bar::more_list_rect(rig.painter, rig.hidden, rig.chip, 800);
  EXPECT_EQ(list, (tarnel_fe::layout::Rect{100, 548 - 4 - 92, 300, 544}));
  // A long label widens it past 200 (label + widest cap + 32); near the right edge it stays 4 points inside.
  std::vector<verbs::Verb> long_one = rig.hidden;
  long_one[1].label = std::string(40, 'x');
  const float cap = std::max(16.0f, 7 * 1 + 6.0f);
  const auto wide = bar::more_list_rect(rig.painter, long_one, rig.chip, 800);
  EXPECT_EQ(wide.width(), 280 + cap + 32);
  const auto edge = bar::more_list_rect(rig.painter, long_one, {700, 548, 741, 572}, 800);
  EXPECT_EQ(edge.x1, 796);
  EXPECT_EQ(edge.width(), 280 + cap + 32);
  // No rows: 200 wide, 8 high.
  EXPECT_EQ(bar::more_list_rect(rig.painter, {}, rig.chip, 800).width(), 200);
}

TEST(OpbarMore, TheChipTogglesTheListAndARowRunsItsVerbAndClosesIt) {
  MoreRig rig;
  rig.click(110, 560);
  ASSERT_TRUE(bar::more_open(*rig.kit.ctx));
  const ImGuiWindow* pop = ImGui::FindWindowByName("tn-more-pop");
  ASSERT_NE(pop, nullptr);
  EXPECT_EQ(pop->Pos.y + pop->Size.y, 544);
  EXPECT_EQ(pop->Size.y, 92);
  // While open the list claims Escape for the frame.
  EXPECT_NE(rig.gui.memory.get(tarnel_fe::keys::kEscClaimed), nullptr);
  // The chip again closes it.
  rig.click(110, 560);
  EXPECT_FALSE(bar::more_open(*rig.kit.ctx));
  // Open, then the second row (centre 4 + 28 + 14 below the list's top).
  rig.click(110, 560);
  ASSERT_TRUE(bar::more_open(*rig.kit.ctx));
  const auto chosen = rig.click(150, 452 + 46);
  EXPECT_EQ(chosen, std::vector<ac::Action>{ac::Action{ac::Delete{}}});
  EXPECT_FALSE(bar::more_open(*rig.kit.ctx));
  // A verb that can't run is listed like the others: its refusal is what the row queues.
  rig.click(110, 560);
  EXPECT_EQ(rig.click(150, 452 + 74), std::vector<ac::Action>{ac::Action{ac::Refuse{"Hide \u00b7 Not here"}}});
}

TEST(OpbarMore, APressOutsideClosesTheListWithoutReachingWhatLiesUnderIt) {
  MoreRig rig;
  rig.click(110, 560);
  ASSERT_TRUE(bar::more_open(*rig.kit.ctx));
  // The button at (80, 300)-(400, 400) lies under the backdrop while the list is open.
  rig.click(350, 350);
  EXPECT_FALSE(bar::more_open(*rig.kit.ctx));
  EXPECT_FALSE(rig.under_clicked);
  // With the list closed the same click reaches it.
  rig.frame(350, 350);
  rig.click(350, 350);
  EXPECT_TRUE(rig.under_clicked);
  // Escape taken by routing this frame closes the list.
  rig.click(110, 560);
  ASSERT_TRUE(bar::more_open(*rig.kit.ctx));
  rig.gui.memory.set(tarnel_fe::keys::kEscTaken, true);
  rig.frame(-1, -1);
  EXPECT_FALSE(bar::more_open(*rig.kit.ctx));
}

TEST(OpbarMore, AnOpenOverlayClosesTheListInTheBarsFrame) {
  MoreRig rig;
  rig.click(110, 560);
  ASSERT_TRUE(bar::more_open(*rig.kit.ctx));
  tarnel_fe::state::AppState app;
  app.tabs.push_back(tarnel_fe::state::document::Document::new_(
      "Part 1", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, tarnel_fe::model::build_nothing)));
  app.ui.start_card = false;
  tarnel_fe::keys::Hooks hooks;
  tarnel_fe::opbar::install(app.seams, hooks);
  tarnel_fe::app::Frame frame;
  const auto bench = tarnel_fe::layout::bench({0, 0, 800, 600}, {});
  const auto show = [&] {
    rig.kit.frame(-1, -1, false, [&] {
      tarnel_fe::app::Cx cx{frame, app, bench, tarnel_fe::viewport::renderer::palette_of(false), rig.painter, false};
      bar::show(*rig.kit.ctx, {0, 540, 800, 580}, cx, rig.gui);
    });
  };
  show();
  EXPECT_TRUE(bar::more_open(*rig.kit.ctx));
  app.ui.palette_query = std::string();
  ASSERT_TRUE(app.overlay_open());
  show();
  EXPECT_FALSE(bar::more_open(*rig.kit.ctx));
}

// WCAG's contrast ratio of two opaque colours from their sRGB luminance.
double luminance(tarnel_fe::theme::Rgba8 c) {
  const auto lin = [](std::uint8_t v) {
    const double s = v / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}
double contrast(tarnel_fe::theme::Rgba8 a, tarnel_fe::theme::Rgba8 b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(OpbarMore, ALitCellsNameStandsOutOnItsFillInBothThemes) {
  for (const bool dark : {false, true}) {
    const auto& palette = dark ? tarnel_fe::theme::DARK : tarnel_fe::theme::LIGHT;
    HeadlessToolkit kit;
    ChromePainter painter;
    bar::Item item;
    item.key = "E";
    item.name = "Extrude";
    item.label = "Extrude";
    item.on = true;
    kit.frame(-1, -1, false, [&] {
      bar::Painting paint{*kit.ctx, painter, palette, {}, {}, 0, {}, {}, {}};
      bar::paint_item(paint, 10, 0, 40, item, bar::CellRole::Slot);
    });
    ASSERT_FALSE(painter.fills.empty());
    const auto fill = painter.fills.front().colour;
    const auto name = std::ranges::find_if(painter.texts, [](const auto& t) { return t.text == "Extrude"; });
    ASSERT_NE(name, painter.texts.end());
    EXPECT_GT(contrast(name->colour, fill), 3.0) << (dark ? "dark" : "light");
    // The open command's chip: its capital name on its fill.
    painter.clear();
    bar::Model model;
    model.chip = bar::ChipKind::Command;
    model.glyph = "E";
    model.upper = "EXTRUDE";
    kit.frame(-1, -1, false, [&] {
      bar::Painting paint{*kit.ctx, painter, palette, {}, {}, 0, {}, {}, {}};
      bar::paint_chip(paint, {0, 0, 800, 64}, model);
    });
    ASSERT_FALSE(painter.fills.empty());
    ASSERT_FALSE(painter.texts.empty());
    EXPECT_GT(contrast(painter.texts.front().colour, painter.fills.front().colour), 3.0) << (dark ? "dark" : "light");
  }
}

// Capitals 10 points wide, every other character 6: what the chip measures must be what it paints.
class CapsPainter final : public tarnel_fe::viewport::renderer::Painter {
 public:
  float right = 0;
  float pixels_per_point() const override { return 1; }
  void mesh(const tarnel_fe::viewport::renderer::Mesh&) override {}
  tarnel_fe::viewport::renderer::V2 text_size(std::string_view t, const tarnel_fe::viewport::renderer::TypeStyle& s) override {
    float w = 0;
    for (const char c : t) w += c >= 'A' && c <= 'Z' ? 10.0f : 6.0f;
    return {w, s.line};
  }
  void text(float x, float, std::string_view t, const tarnel_fe::viewport::renderer::TypeStyle& s,
            tarnel_fe::viewport::renderer::Rgba8) override {
    right = std::max(right, x + text_size(t, s)[0]);
  }
  void text_up(float, float, std::string_view, const tarnel_fe::viewport::renderer::TypeStyle&,
               tarnel_fe::viewport::renderer::Rgba8) override {}
  tarnel_fe::viewport::renderer::FontMetrics metrics(const tarnel_fe::viewport::renderer::TypeStyle& s) override {
    return {0.75f * s.size, 0.25f * s.size};
  }
  void fill_rect(const tarnel_fe::layout::Rect&, float, tarnel_fe::viewport::renderer::Rgba8) override {}
  void stroke_rect(const tarnel_fe::layout::Rect&, float, float, tarnel_fe::viewport::renderer::Rgba8) override {}
  void elevation(const tarnel_fe::layout::Rect&, int, float) override {}
  void disc(float, float, float, tarnel_fe::viewport::renderer::Rgba8) override {}
  void ring(float, float, float, float, tarnel_fe::viewport::renderer::Rgba8) override {}
  void polyline(std::span<const tarnel_fe::viewport::renderer::V2>, bool, float,
                tarnel_fe::viewport::renderer::Rgba8) override {}
  void convex(std::span<const tarnel_fe::viewport::renderer::V2>, tarnel_fe::viewport::renderer::Rgba8) override {}
  void icon(std::string_view, const tarnel_fe::layout::Rect&, tarnel_fe::viewport::renderer::Rgba8,
            tarnel_fe::viewport::renderer::Rgba8) override {}
};

TEST(OpbarMore, TheOpenCommandsChipHoldsItsNameInCapitals) {
  for (const char* name : {"Fill Pattern", "FILL PATTERN"}) {
    HeadlessToolkit kit;
    CapsPainter painter;
    bar::Model model;
    model.chip = bar::ChipKind::Command;
    model.glyph = "i17-extrude";
    model.upper = name;
    const bar::Look look{};
    const float w = bar::chip_w(painter, model, look);
    kit.frame(-1, -1, false, [&] {
      bar::Painting paint{*kit.ctx, painter, tarnel_fe::theme::LIGHT, look, {}, 0, {}, {}, {}};
      bar::paint_chip(paint, {0, 0, 800, 64}, model);
    });
    // The pill starts 12 in; the capitals end 10 before its right edge.
    EXPECT_NEAR(painter.right, 12 + w - 10, 0.5) << name;
  }
}

}  // namespace opbar_more_test
