// The bar's cells pressed in a headless toolkit frame: a press queues the cell's action, a cell that can run
// flashes its key, a dimmed one never does; the hover fill's fade and the ⌘ label strip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "support/chrome_rig.hpp"
#include "support/null_painter.hpp"
#include "tarnel_fe/app.hpp"
#include "tarnel_fe/opbar/paint.hpp"
#include "tarnel_fe/theme.hpp"

namespace opbar_paint_test {

namespace ac = tarnel_fe::state::action;
namespace bar = tarnel_fe::opbar::bar;
namespace heard = tarnel_fe::opbar::keys;

struct PaintClick {
  std::vector<ac::Action> actions;
  std::optional<std::string> last;
};

// Presses and releases the cell at (10, 0)-(…, 40) over two frames.
PaintClick paint_click(const bar::Item& item) {
  tarnel_fe::chrome_testing::HeadlessToolkit toolkit;
  tarnel_fe::viewport::painter_testing::NullPainter painter;
  PaintClick out;
  for (const bool down : {false, true, false}) {
    toolkit.frame(20, 20, down, [&] {
      bar::Painting paint{*toolkit.ctx, painter, tarnel_fe::theme::LIGHT, {}, {}, 5.0, {}, {}, {}};
      bar::paint_item(paint, 10, 0, 40, item, bar::CellRole::Slot);
      for (auto& a : paint.actions) out.actions.push_back(a);
    });
  }
  tarnel_fe::state::AppState app;
  tarnel_fe::keys::Gui gui;
  app.now = 5.01;
  out.last = heard::hear(*toolkit.ctx, gui, app).last;
  return out;
}

TEST(OpbarPaint, PressQueuesTheActionAndFlashesOnlyCellsThatCanRun) {
  bar::Item item;
  item.key = "E";
  item.name = "Extrude";
  item.label = "Extrude";
  item.index = 2;
  item.action = ac::Action{ac::PressSlot{2}};
  const auto lit = paint_click(item);
  ASSERT_EQ(lit.actions.size(), 1u);
  EXPECT_EQ(lit.actions[0], ac::Action{ac::PressSlot{2}});
  EXPECT_EQ(lit.last, "E");
  item.dimmed = true;
  item.tip = "Needs a profile";
  const auto dim = paint_click(item);
  ASSERT_EQ(dim.actions.size(), 1u);
  EXPECT_FALSE(dim.last);
}

// The hover fill shows in full while hovered, then fades out linearly over 0.1 s, asking for frames meanwhile.
TEST(OpbarPaint, TheHoverFillFadesOutOverATenthOfASecond) {
  tarnel_fe::chrome_testing::HeadlessToolkit toolkit;
  tarnel_fe::chrome_testing::ChromePainter painter;
  bar::Item item;
  item.key = "E";
  item.name = "Extrude";
  item.label = "Extrude";
  const tarnel_fe::theme::Rgba8 hover = tarnel_fe::theme::LIGHT[tarnel_fe::theme::Role::hover];
  struct Seen {
    std::optional<tarnel_fe::theme::Rgba8> fill;
    std::optional<double> repaint;
  };
  const auto frame = [&](float x, float dt) {
    Seen seen;
    painter.clear();
    toolkit.frame(
        x, 20, false,
        [&] {
          bar::Painting paint{*toolkit.ctx, painter, tarnel_fe::theme::LIGHT, {}, {}, 5.0, {}, {}, {}};
          bar::paint_item(paint, 10, 0, 40, item, bar::CellRole::Slot);
          seen.repaint = paint.repaint_after;
        },
        dt);
    for (const auto& f : painter.fills) {
      if (f.radius == 6 && f.rect.x0 == 10) seen.fill = f.colour;
    }
    return seen;
  };
  frame(20, 1.0f / 60);
  const Seen on = frame(20, 1.0f / 60);
  ASSERT_TRUE(on.fill);
  EXPECT_EQ(*on.fill, hover);
  EXPECT_FALSE(on.repaint);
  // Off the cell: 0.04 s later 60 % is left, 0.08 s later 20 %, then nothing and no more frames asked for.
  for (const auto& [dt, left] : {std::pair{0.04f, 0.6f}, std::pair{0.04f, 0.2f}}) {
    const Seen fading = frame(400, dt);
    ASSERT_TRUE(fading.fill) << left;
    EXPECT_NEAR(fading.fill->a, hover.a * left, 1.0) << left;
    EXPECT_TRUE(fading.repaint) << left;
  }
  const Seen gone = frame(400, 0.04f);
  EXPECT_FALSE(gone.fill);
  EXPECT_FALSE(gone.repaint);
  // Back over it: full at once.
  EXPECT_EQ(frame(20, 1.0f / 60).fill, hover);
}

// The strip stands 24 points above the bar, its divider along its top, each name centred over its cell in the
// secondary text colour.
TEST(OpbarPaint, TheLabelStripCentresEachHiddenNameOverItsCell) {
  tarnel_fe::chrome_testing::ChromePainter painter;
  const tarnel_fe::layout::Rect area{0, 800, 1000, 848};
  const std::vector<std::pair<tarnel_fe::layout::Rect, std::string>> labels = {{{100, 808, 160, 840}, "Extrude"},
                                                                               {{170, 808, 200, 840}, "Cut"}};
  bar::paint_label_strip(painter, area, labels, tarnel_fe::theme::LIGHT);
  ASSERT_GE(painter.fills.size(), 2u);
  EXPECT_EQ(painter.fills[0].rect, (tarnel_fe::layout::Rect{0, 776, 1000, 800}));
  EXPECT_EQ(painter.fills[1].rect, (tarnel_fe::layout::Rect{0, 776, 1000, 777}));
  EXPECT_EQ(painter.fills[1].colour, tarnel_fe::theme::LIGHT[tarnel_fe::theme::Role::line]);
  ASSERT_EQ(painter.texts.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& t = painter.texts[i];
    EXPECT_EQ(t.text, labels[i].second);
    const float w = tarnel_fe::chrome_testing::ChromePainter::width_of(t.text);
    EXPECT_FLOAT_EQ(t.x + w / 2, (labels[i].first.x0 + labels[i].first.x1) / 2);
    EXPECT_FLOAT_EQ(t.y + t.style.line / 2, 788);
    EXPECT_EQ(t.style.size, 11);
    EXPECT_EQ(t.style.weight, 400);
    EXPECT_EQ(t.colour, tarnel_fe::theme::LIGHT[tarnel_fe::theme::Role::text_muted]);
  }
}

}  // namespace opbar_paint_test
