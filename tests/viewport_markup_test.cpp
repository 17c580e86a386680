// Markup in the 3D view: the outline each tool makes of a stroke, the arrowhead against its formula, stored
// marks back on the screen against the camera's own projection, and when the bar shows and how wide it is.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "support/null_painter.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/viewport/frame.hpp"
#include "tarnel_fe/viewport/markup.hpp"

namespace viewport_markup_test {
namespace {

namespace markup = tarnel_fe::viewport::markup;
using markup::Point;
using tarnel_fe::state::markup::MarkTool;

TEST(MarkupStrokes, OutlinesByTool) {
  const std::vector<Point> drag{{10, 20}, {15, 22}, {40, 60}};
  EXPECT_EQ(markup::outline(MarkTool::Pen, drag), drag);
  EXPECT_EQ(markup::outline(MarkTool::Arrow, drag), (std::vector<Point>{{10, 20}, {40, 60}}));
  EXPECT_TRUE(markup::outline(MarkTool::Cloud, std::vector<Point>{}).empty());
  // A cloud is the ellipse inscribed in the box of the drag's ends, whichever way it was dragged: 48
  // segments, closed, every point on the ellipse.
  const auto cloud = markup::outline(MarkTool::Cloud, drag);
  const std::vector<Point> back{{40, 60}, {15, 22}, {10, 20}};
  const auto other = markup::outline(MarkTool::Cloud, back);
  ASSERT_EQ(cloud.size(), 49u);
  ASSERT_EQ(other.size(), 49u);
  EXPECT_EQ(cloud.front(), cloud.back());
  for (std::size_t i = 0; i < cloud.size(); ++i) {
    const double ex = (cloud[i][0] - 25.0) / 15.0, ey = (cloud[i][1] - 40.0) / 20.0;
    EXPECT_NEAR(ex * ex + ey * ey, 1.0, 1e-5) << i;
    const double ox = (other[i][0] - 25.0) / 15.0, oy = (other[i][1] - 40.0) / 20.0;
    EXPECT_NEAR(ox * ox + oy * oy, 1.0, 1e-5) << i;
    const double angle = std::atan2(ey, ex), want = 2.0 * std::numbers::pi * double(i) / 48.0;
    EXPECT_NEAR(std::remainder(angle - want, 2.0 * std::numbers::pi), 0.0, 1e-5) << i;
  }
  // One point: 49 copies for a cloud, twice for an arrow, which gets no head.
  const std::vector<Point> dot{{5, 5}};
  EXPECT_EQ(markup::outline(MarkTool::Cloud, dot), std::vector<Point>(49, Point{5, 5}));
  EXPECT_EQ(markup::outline(MarkTool::Arrow, dot), (std::vector<Point>{{5, 5}, {5, 5}}));
  EXPECT_EQ(markup::strokes(markup::outline(MarkTool::Arrow, dot), true).size(), 1u);
}

TEST(MarkupStrokes, TheArrowheadsBarbsAre12PointsAt045RadiansOffTheShaft) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> at(-300.0f, 300.0f);
  for (int trial = 0; trial < 200; ++trial) {
    const std::vector<Point> line{{at(random), at(random)}, {at(random), at(random)}};
    const auto lines = markup::strokes(line, true);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], line);
    const auto& head = lines[1];
    ASSERT_EQ(head.size(), 3u);
    EXPECT_EQ(head[1], line[1]);
    const double sx = line[0][0] - line[1][0], sy = line[0][1] - line[1][1];
    const double shaft = std::hypot(sx, sy);
    if (shaft < 1.0) continue;
    for (const std::size_t k : {0u, 2u}) {
      const double bx = head[k][0] - line[1][0], by = head[k][1] - line[1][1];
      EXPECT_NEAR(std::hypot(bx, by), 12.0, 1e-3);
      EXPECT_NEAR(std::acos(std::clamp((bx * sx + by * sy) / (12.0 * shaft), -1.0, 1.0)), 0.45, 1e-3);
    }
    // One barb on each side of the shaft.
    const double left = sx * (head[0][1] - line[1][1]) - sy * (head[0][0] - line[1][0]);
    const double right = sx * (head[2][1] - line[1][1]) - sy * (head[2][0] - line[1][0]);
    EXPECT_LT(left * right, 0.0);
  }
  // No head when the last two points coincide, nor without the arrow flag.
  EXPECT_EQ(markup::strokes(std::vector<Point>{{0, 0}, {3, 3}, {3, 3}}, true).size(), 1u);
  EXPECT_EQ(markup::strokes(std::vector<Point>{{0, 0}, {3, 3}}, false).size(), 1u);
}

TEST(MarkupStrokes, MarksComeBackWhereTheCameraProjectsThemAndOnModelUndoesIt) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> at(-50.0, 50.0);
  ombric_core::camera::Camera camera = ombric_core::camera::Camera::default_();
  camera.size_px = {640, 480};
  camera.orthographic = false;
  camera.fit();
  const tarnel_fe::layout::Rect rect{100, 50, 740, 530};
  std::vector<std::array<double, 3>> points;
  for (int i = 0; i < 50; ++i) points.push_back({at(random), at(random), at(random)});
  const auto screen = markup::on_screen(camera, rect, points);
  ASSERT_EQ(screen.size(), points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    const auto p = camera.project({points[i][0], points[i][1], points[i][2]});
    EXPECT_NEAR(screen[i][0], rect.x0 + p.x, 1e-2) << i;
    EXPECT_NEAR(screen[i][1], rect.y0 + p.y, 1e-2) << i;
  }
  // Laid on the plane through an anchor facing the viewer, canvas points project back to themselves.
  const std::array<double, 3> anchor{1, 2, 3};
  const auto on = markup::on_model(camera, rect, screen, anchor);
  ASSERT_EQ(on.size(), screen.size());
  const auto again = markup::on_screen(camera, rect, on);
  for (std::size_t i = 0; i < on.size(); ++i) {
    EXPECT_NEAR(again[i][0], screen[i][0], 1e-2) << i;
    EXPECT_NEAR(again[i][1], screen[i][1], 1e-2) << i;
  }
  // A mark reaching behind the eye is not drawn mirrored through the view.
  const auto eye = camera.eye();
  const auto behind = eye + (eye - camera.target);
  std::vector<std::array<double, 3>> through{anchor, {behind.x, behind.y, behind.z}};
  EXPECT_TRUE(markup::on_screen(camera, rect, through).empty());
}

TEST(MarkupBar, ShownForAnAgentATool_OrMarksAndWiderWithTheClearButton) {
  auto app = tarnel_fe::state::AppState::new_();
  ASSERT_NE(app.front_doc(), nullptr);
  tarnel_fe::viewport::painter_testing::NullPainter painter;
  const tarnel_fe::layout::Rect canvas{0, 40, 1000, 700};
  app.labs = true;
  EXPECT_FALSE(markup::bar_shown(app));
  app.front_doc()->markup.tool = tarnel_fe::state::markup::MarkTool::Arrow;
  ASSERT_TRUE(markup::bar_shown(app));
  const auto plain = markup::bar_layout(painter, canvas, app);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->clear);
  // "Send to Agent" at 7 points a byte, its key cap, the gaps: S = 91 + 34 + 6 + 20 = 151.
  EXPECT_FLOAT_EQ(plain->bar.x1 - plain->bar.x0, 151.0f + 101.0f);
  EXPECT_FLOAT_EQ(plain->bar.y0, 52.0f);
  EXPECT_FLOAT_EQ(plain->bar.y1 - plain->bar.y0, 28.0f);
  EXPECT_FLOAT_EQ((plain->bar.x0 + plain->bar.x1) / 2, 500.0f);
  EXPECT_FLOAT_EQ(plain->send.x1, plain->bar.x1 - 2.0f);
  app.front_doc()->markup.tool.reset();
  app.front_doc()->markup.strokes.push_back({{{0, 0, 0}}, tarnel_fe::state::markup::MarkTool::Pen});
  const auto marked = markup::bar_layout(painter, canvas, app);
  ASSERT_TRUE(marked);
  ASSERT_TRUE(marked->clear);
  EXPECT_FLOAT_EQ(marked->bar.x1 - marked->bar.x0, 151.0f + 129.0f);
  EXPECT_FLOAT_EQ(marked->clear->x0, marked->tools[2].x1);
  EXPECT_FLOAT_EQ(marked->send.x1, marked->bar.x1 - 2.0f);
  // With the agent's actions hidden there is no bar, marks or not.
  app.labs = false;
  EXPECT_FALSE(markup::bar_shown(app));
  EXPECT_FALSE(markup::bar_layout(painter, canvas, app));
}

// A click on each of the bar's buttons queues its terminal action, and the bar keeps the click from the model.
TEST(MarkupBar, ButtonsQueueTheirActions) {
  namespace st = tarnel_fe::state::terminal;
  using tarnel_fe::state::markup::MarkTool;
  auto app = tarnel_fe::state::AppState::new_();
  app.labs = true;
  app.front_doc()->markup.tool = MarkTool::Pen;
  app.front_doc()->markup.strokes.push_back({{{0, 0, 0}}, MarkTool::Pen});
  tarnel_fe::viewport::painter_testing::NullPainter painter;
  tarnel_fe::viewport::CanvasInput input;
  tarnel_fe::keys::Input keys;
  tarnel_fe::viewport::CanvasMemory memory;
  tarnel_fe::viewport::Region region{painter,      input, keys, memory, tarnel_fe::viewport::renderer::palette_of(false),
                                     10.0,         1.0f / 60, nullptr, std::nullopt, false, {}, {}, {}, {}, nullptr,
                                     std::nullopt};
  const tarnel_fe::layout::Rect canvas{0, 0, 1000, 700};
  const auto laid = markup::bar_layout(painter, canvas, app);
  ASSERT_TRUE(laid && laid->clear);
  const auto centre = [](const tarnel_fe::layout::Rect& r) { return std::array<float, 2>{(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2}; };
  struct Case {
    tarnel_fe::layout::Rect at;
    st::TermAction want;
    std::string tip;
  };
  const std::vector<Case> cases = {
      {laid->tools[0], st::Markup{}, "Draw on the view for the agent"},
      {laid->tools[1], st::MarkTool{MarkTool::Cloud}, "Circle what you mean"},
      {laid->tools[2], st::MarkTool{MarkTool::Arrow}, "Point at it"},
      {*laid->clear, st::ClearMarks{}, "Clear the marks"},
      {laid->send, st::Send{}, "Send to Agent"},
  };
  for (const auto& [at, want, tip] : cases) {
    app.queue.clear();
    input = {};
    input.pointer = centre(at);
    input.hovered = true;
    input.clicked = true;
    const auto shown = markup::bar(region, canvas, app);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->title, tip);
    ASSERT_EQ(app.queue.size(), 1u) << tip;
    EXPECT_EQ(app.queue[0], tarnel_fe::state::action::Action(tarnel_fe::state::action::Terminal{want})) << tip;
    EXPECT_FALSE(input.clicked) << tip;
  }
  // Hovering shows the tip and queues nothing.
  app.queue.clear();
  input = {};
  input.pointer = centre(laid->send);
  input.hovered = true;
  EXPECT_TRUE(markup::bar(region, canvas, app));
  EXPECT_TRUE(app.queue.empty());
}

}  // namespace
}  // namespace viewport_markup_test
