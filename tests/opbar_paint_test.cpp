// The bar's cells pressed in a headless toolkit frame: a press queues the cell's action, a cell that can run
// flashes its key, a dimmed one never does.
#include <gtest/gtest.h>

#include "support/chrome_rig.hpp"
#include "support/null_painter.hpp"
#include "tarnel_fe/opbar/paint.hpp"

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
      bar::Painting paint{*toolkit.ctx, painter, tarnel_fe::theme::LIGHT, {}, {}, 5.0, {}, {}};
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

}  // namespace opbar_paint_test
