// Window zones: the figures of a full and a narrow window, the class boundaries, the terminal dock, and a
// tiling check over random sizes.
#include <gtest/gtest.h>

#include <random>

#include "tarnel_fe/layout.hpp"

namespace {

using tarnel_fe::layout::bench;
using tarnel_fe::layout::BenchParams;
using tarnel_fe::layout::Rect;
using tarnel_fe::layout::Terminal;

TEST(LayoutBench, FullWindow) {
  const auto b = bench({0, 0, 1440, 900}, {});
  // The left edge is a 256-point navigator and its 1-point divider. The top is 44 of top bar and
  // 28 of tab row, and the bottom is 900 less a 24-point status line and a 52-point operation bar.
  EXPECT_EQ(b.canvas, (Rect{257, 72, 1440, 824}));
  EXPECT_EQ(b.operation_bar, (Rect{0, 824, 1440, 876}));
  EXPECT_EQ(b.status_line, (Rect{0, 876, 1440, 900}));
  // The left status segment ends level with the divider, so it lines up with the canvas edge above
  // it.
  EXPECT_EQ(b.status_left.width(), 257);
  EXPECT_EQ(b.status_right.width(), 288);
  EXPECT_EQ(b.navigator, (Rect{0, 72, 256, 824}));
  EXPECT_EQ(b.navigator_divider, (Rect{256, 44, 257, 824}));
  EXPECT_EQ(b.top_bar, (Rect{0, 0, 1440, 44}));
  EXPECT_EQ(b.tab_row, (Rect{257, 44, 1440, 72}));
  EXPECT_EQ(b.rail.width(), 0);
  EXPECT_EQ(b.terminal, (Rect{0, 0, 0, 0}));
  EXPECT_EQ(b.width_class, 4);
  EXPECT_EQ(b.bar_class, 0);
}

TEST(LayoutBench, ClassBoundaries) {
  // One window width and navigator setting, with the zone widths and class expected from them.
  struct WidthCase {
    float width;
    bool navigator;
    float rail, navigator_width, status_left, status_right;
    int width_class;
  };
  const WidthCase cases[] = {
      {1199, true, 48, 0, 200, 288, 2},  {1199, false, 48, 0, 200, 288, 2}, {1200, true, 0, 232, 233, 288, 3},
      {1200, false, 0, 0, 0, 288, 3},    {840, true, 48, 0, 200, 288, 2},   {839, true, 48, 0, 200, 0, 1},
      {600, true, 48, 0, 200, 0, 1},     {599, true, 0, 0, 200, 0, 0},      {1440, false, 0, 0, 0, 288, 4},
  };
  // The cases sit on both sides of each limit. From 1200 the navigator can show, and the left
  // status segment is its 232 plus 1 of divider, or 0 when hidden. Below that the rail stands in
  // whatever the setting, until it too goes at 599. The right segment goes below 840.
  for (const auto& c : cases) {
    BenchParams p;
    p.navigator = c.navigator;
    const auto b = bench({0, 0, c.width, 900}, p);
    SCOPED_TRACE(c.width);
    EXPECT_EQ(b.rail.width(), c.rail);
    EXPECT_EQ(b.navigator.width(), c.navigator_width);
    EXPECT_EQ(b.status_left.width(), c.status_left);
    EXPECT_EQ(b.status_right.width(), c.status_right);
    EXPECT_EQ(b.width_class, c.width_class);
  }
  // Bar classes by style: the operation bar grows to 80 points in classes 4 and 5.
  struct BarCase {
    float width;
    std::uint8_t style, bar_class;
    float height;
  };
  // The upper limits belong to the narrower class: 1380 is class 1 and 1381 class 0. Style 1 makes
  // the same change 100 points later, at 1480.
  for (const auto& c : {BarCase{1381, 0, 0, 52}, BarCase{1380, 0, 1, 52}, BarCase{1481, 1, 0, 52},
                        BarCase{1480, 1, 1, 52}, BarCase{870, 0, 4, 80}, BarCase{613, 1, 5, 80},
                        BarCase{614, 1, 4, 80}}) {
    BenchParams p;
    p.bar_keys = c.style;
    const auto b = bench({0, 0, c.width, 900}, p);
    EXPECT_EQ(b.bar_class, c.bar_class) << c.width;
    EXPECT_EQ(b.operation_bar.height(), c.height) << c.width;
  }
}

TEST(LayoutBench, TerminalDock) {
  BenchParams bottom;
  bottom.terminal = Terminal{true, std::nullopt};
  auto b = bench({0, 0, 1440, 900}, bottom);
  // With no stored size the dock is 300 high, 824 - 300 = 524. Its divider takes the point above,
  // and the canvas gives up both.
  EXPECT_EQ(b.terminal, (Rect{257, 524, 1440, 824}));
  EXPECT_EQ(b.terminal_divider, (Rect{257, 523, 1440, 524}));
  EXPECT_EQ(b.canvas, (Rect{257, 72, 1440, 523}));
  bottom.terminal->stored = 50;  // at least 120
  EXPECT_EQ(bench({0, 0, 1440, 900}, bottom).terminal.height(), 120);
  // No room: treated as absent.
  EXPECT_EQ(bench({0, 0, 1440, 300}, bottom).terminal.width(), 0);

  BenchParams right;
  right.terminal = Terminal{false, std::nullopt};
  b = bench({0, 0, 1440, 900}, right);
  // On the right the dock defaults to 440 wide and starts at 44, so it takes the tab row's height
  // as well as the canvas's.
  EXPECT_EQ(b.terminal, (Rect{1000, 44, 1440, 824}));
  EXPECT_EQ(b.terminal_divider, (Rect{999, 44, 1000, 824}));
  EXPECT_EQ(b.canvas, (Rect{257, 72, 999, 824}));
  right.terminal->stored = 5000;  // at most the content column less 361
  // The content column is 1440 - 257 = 1183. The 361 held back cover the 1-point divider and 360
  // of canvas.
  EXPECT_EQ(bench({0, 0, 1440, 900}, right).terminal.width(), 1183 - 361);
}

// Over random windows large enough for every zone, the zones tile the window without gaps or overlaps.
TEST(LayoutBench, ZonesTileTheWindow) {
  // A fixed seed repeats the same windows on each run, so a failure can be reproduced.
  std::mt19937 random(30101);
  for (int i = 0; i < 500; ++i) {
    const float x0 = float(random() % 200), y0 = float(random() % 200);
    // Sizes are whole numbers, which floats hold exactly at this range, so shared edges can be
    // compared with strict equality. Widths start at 600, where the rail first appears.
    const float w = float(600 + random() % 2000), h = float(400 + random() % 1200);
    BenchParams p;
    p.navigator = random() % 2 == 0;
    p.toolbar = random() % 2 == 0;
    p.bar_keys = static_cast<std::uint8_t>(random() % 2);
    const auto b = bench({x0, y0, x0 + w, y0 + h}, p);
    SCOPED_TRACE(::testing::Message() << w << " x " << h);
    // Rows: toolbar, tab row, canvas, operation bar, status line.
    EXPECT_EQ(b.top_bar.y1, b.tab_row.y0);
    EXPECT_EQ(b.tab_row.y1, b.canvas.y0);
    EXPECT_EQ(b.canvas.y1, b.operation_bar.y0);
    EXPECT_EQ(b.operation_bar.y1, b.status_line.y0);
    EXPECT_EQ(b.status_line.y1, y0 + h);
    // Columns: navigator (or rail), divider, canvas.
    const Rect& column = b.width_class >= 3 ? b.navigator : b.rail;
    EXPECT_EQ(column.x1, b.navigator_divider.x0);
    EXPECT_EQ(b.navigator_divider.x1, b.canvas.x0);
    EXPECT_EQ(b.canvas.x1, x0 + w);
    // Status segments.
    EXPECT_EQ(b.status_left.x1, b.status_middle.x0);
    EXPECT_EQ(b.status_middle.x1, b.status_right.x0);
    EXPECT_EQ(b.status_right.x1, x0 + w);
  }
}

TEST(LayoutBench, DegenerateRectanglesStayFinite) {
  // An empty window, one with its corners swapped and one too short for the 44-point top bar. A
  // NaN would fail these comparisons too.
  for (const Rect r : {Rect{0, 0, 0, 0}, Rect{10, 10, 5, 5}, Rect{0, 0, 100, 30}}) {
    const auto b = bench(r, {});
    EXPECT_GE(b.canvas.width(), 0);
    EXPECT_GE(b.canvas.height(), 0);
    EXPECT_GE(b.status_middle.width(), 0);
  }
}

}  // namespace
