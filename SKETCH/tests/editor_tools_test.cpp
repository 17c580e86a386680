// The sketch editor's tools and queries: choosing a tool, the selection by kind and block, the drawing
// area, the curve under the pointer, fitting the view and the alignment references.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/pattern.hpp"
#include "sketch_support.hpp"

namespace ombric_sketch::editor {
namespace {

using model::Constraint;
using model::Entity;
using model::Sketch;
using model::Vec2;
using testing::must;

TEST(EditorTools, SetToolKeepsOrEmptiesTheSelection) {
  Editor e = Editor::new_();
  e.selection = {Selection::entity(1), Selection::entity(2)};
  e.set_tool(Tool::Offset);
  EXPECT_EQ(e.selection.size(), 2u) << "picked with Select first";
  e.set_tool(Tool::SmartDimension);
  EXPECT_EQ(e.selection.size(), 2u) << "between selection-first tools";
  e.set_tool(Tool::Line);
  EXPECT_EQ(e.selection.size(), 2u) << "a drawing tool leaves it";
  e.set_tool(Tool::Offset);
  EXPECT_TRUE(e.selection.empty());
}

TEST(EditorTools, SetToolResetsToolState) {
  Editor e = Editor::new_();
  e.set_tool(Tool::Line);
  e.status = "changed";
  e.ordinate_origin = 3;
  e.focus = 4;
  e.recent_points = {1, 2};
  e.axis_lock = 1;
  e.clicks.push_back({});
  e.set_tool(Tool::Line);
  EXPECT_EQ(e.status, tool_hint(Tool::Line)) << "even when the tool does not change";
  EXPECT_FALSE(e.ordinate_origin);
  EXPECT_FALSE(e.focus);
  EXPECT_TRUE(e.recent_points.empty());
  EXPECT_EQ(e.axis_lock, 2);
  EXPECT_TRUE(e.clicks.empty());
}

TEST(EditorTools, CancelToolReturnsToSelect) {
  Editor e = Editor::new_();
  e.set_tool(Tool::Circle);
  e.clicks.push_back({});
  e.recent_points = {1};
  e.axis_lock = 0;
  e.selection = {Selection::point(1)};
  e.cancel_tool();
  EXPECT_EQ(e.tool, Tool::Select);
  EXPECT_TRUE(e.clicks.empty());
  EXPECT_TRUE(e.recent_points.empty());
  EXPECT_TRUE(e.selection.empty());
  EXPECT_EQ(e.axis_lock, 2);
}

TEST(EditorTools, Gesture) {
  Editor e = Editor::new_();
  e.set_tool(Tool::Spline);
  EXPECT_FALSE(e.gesture());
  e.clicks.push_back({snaps::Anchor::Free{}, {1, 2}});
  ASSERT_TRUE(e.gesture());
  EXPECT_FALSE(e.gesture()->open);
  e.clicks.push_back({snaps::Anchor::Origin{}, {0, 0}});
  const auto g = e.gesture();
  ASSERT_TRUE(g);
  EXPECT_TRUE(g->open);
  EXPECT_EQ(g->points, (std::vector<Vec2>{{1, 2}, {0, 0}}));
  EXPECT_EQ(g->tool, Tool::Spline);
  e.tool = Tool::Line;
  e.clicks.clear();
  e.chain = Chain{1, 2, 1};
  ASSERT_TRUE(e.gesture());
  EXPECT_TRUE(e.gesture()->open);
}

TEST(EditorTools, SelectedByKindAndBlock) {
  Editor e = Editor::new_();
  const std::vector<Selection> items = {Selection::entity(5), Selection::point(2), Selection::entity(3),
                                        Selection::point(9)};
  EXPECT_EQ(Editor::selected_points(items), (std::vector<std::uint64_t>{2, 9}));
  EXPECT_EQ(Editor::selected_entities(items), (std::vector<std::uint64_t>{5, 3}));

  Sketch s;
  const auto a = s.add_line(0, 0, 10, 0), b = s.add_line(10, 0, 10, 10), c = s.add_circle(30, 30, 5);
  const auto d = s.add_circle(50, 30, 5);
  const auto block = must(s.make_block(std::vector<std::uint64_t>{a, b}, "Bracket"));
  const auto pattern = s.linear_pattern(std::vector<std::uint64_t>{c}, 2, 20, 0);
  ASSERT_TRUE(pattern) << pattern.error();
  ASSERT_TRUE(e.set_sketch(s));
  struct Case {
    std::vector<Selection> selection;
    std::optional<std::uint64_t> block;
  };
  const std::optional<std::uint64_t> none;
  for (const Case& k : {Case{{Selection::entity(a), Selection::entity(b)}, block},
                        Case{{Selection::entity(b), Selection::point(1)}, block},
                        Case{{Selection::entity(a), Selection::entity(d)}, none}, Case{{Selection::entity(c)}, none},
                        Case{{}, none}, Case{{Selection::point(1)}, none}}) {
    e.selection = k.selection;
    EXPECT_EQ(e.selected_block(), k.block);
  }
}

TEST(EditorTools, InCanvas) {
  Editor e = Editor::new_();
  struct Case {
    double x, y;
    bool inside;
  };
  for (const Case c : {Case{915, 101, false}, Case{915, 102, true}, Case{916, 102, false}, Case{0, 765, true},
                       Case{0, 766, false}, Case{-0.5, 200, false}}) {
    EXPECT_EQ(e.in_canvas(c.x, c.y), c.inside) << c.x << ", " << c.y;
  }
  e.panels = false;
  EXPECT_TRUE(e.in_canvas(1199, 0));
  EXPECT_FALSE(e.in_canvas(1200, 0));
  e.hosted = true;
  EXPECT_TRUE(e.in_canvas(-5000, 1e9));
  EXPECT_FALSE(e.in_canvas(std::numeric_limits<double>::infinity(), 0));
}

TEST(EditorTools, CurveAtSevenPixels) {
  Editor e = Editor::new_();
  Sketch s;
  const auto line = s.add_line(0, 0, 100, 0);
  ASSERT_TRUE(e.set_sketch(s));
  e.scale = 4;
  e.origin = {160, 290};
  const Vec2 on = e.to_screen({50, 0});
  EXPECT_EQ(e.curve_at(on.x, on.y - 6.9), line);
  EXPECT_FALSE(e.curve_at(on.x, on.y - 7.0));
  EXPECT_FALSE(e.curve_at(on.x, on.y + 7.0));
}

// The nearest curve wins, the lower id on a tie; points and text have no curve.
TEST(EditorTools, CurveAtAgainstBruteForce) {
  Editor e = Editor::new_();
  Sketch s;
  const auto a = s.add_line(0, 0, 20, 0);
  const auto b = s.add_line(0, 0, 20, 0);  // same place: a wins
  const auto c = s.add_circle(10, 4, 2);
  s.add_point(5, 5);
  ASSERT_TRUE(e.set_sketch(s));
  e.scale = 4;
  e.origin = {160, 290};
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> x(-5, 25), y(-5, 10);
  for (int i = 0; i < 300; ++i) {
    const Vec2 m{x(rng), y(rng)};
    const Vec2 px = e.to_screen(m);
    const double to_line = std::hypot(m.x - std::clamp(m.x, 0.0, 20.0), m.y);
    const double to_circle = std::abs(std::hypot(m.x - 10, m.y - 4) - 2);
    std::optional<std::uint64_t> want;
    const double near = 7.0 / 4.0;
    if (std::min(to_line, to_circle) < near - 1e-6) want = to_line <= to_circle ? a : c;
    if (std::abs(std::min(to_line, to_circle) - near) < 1e-6 || std::abs(to_line - to_circle) < 1e-6) continue;
    EXPECT_EQ(e.curve_at(px.x, px.y), want) << m.debug();
  }
  (void)b;
}

TEST(EditorTools, OnCurveKinds) {
  Sketch s;
  const auto line = s.add_line(0, 0, 10, 0);
  const auto circle = s.add_circle(0, 0, 3);
  const auto arc = s.add_arc(0, 0, 1, 0, 0, 1);
  const auto spline = must(s.add_spline(1, {0, 0, 1, 1}, {{0, 0}, {5, 5}}));
  const auto p = s.add_point(1, 1);
  EXPECT_EQ(Editor::on_curve(s, p, line), Constraint(Constraint::OnLine{p, line}));
  EXPECT_EQ(Editor::on_curve(s, p, spline), Constraint(Constraint::OnSpline{p, spline}));
  EXPECT_EQ(Editor::on_curve(s, p, circle), Constraint(Constraint::OnCircle{p, circle}));
  EXPECT_EQ(Editor::on_curve(s, p, arc), Constraint(Constraint::OnCircle{p, arc}));
}

// A sketch with one point, so that fitting reads the framing.
Editor fit_one_point_editor() {
  Editor e = Editor::new_();
  Sketch s;
  s.add_point(0, 0);
  EXPECT_TRUE(e.set_sketch(s));
  return e;
}

TEST(EditorTools, FitTo) {
  {
    Editor e = Editor::new_();
    e.scale = 9;
    e.fit_to(Framing{0, 0, 100, 60});
    EXPECT_EQ(e.scale, 4.0);
    EXPECT_EQ(e.origin, (Vec2{458, 332}));
  }
  struct Case {
    Framing framing;
    double scale;
    Vec2 origin;
  };
  for (const Case& c :
       {Case{{0, 0, 100, 60}, 7.56, {80, 558.8}}, Case{{0, 0, 100, 60, 20, 60, 30, 10}, 6.76, {100, 544.8}},
        Case{{0, 0, 0.5, 0.5}, 40, {448, 342}}, Case{{0, 0, 1e7, 1e7}, 0.1, {458 - 5e5, 332 + 5e5}}}) {
    Editor e = fit_one_point_editor();
    e.fit_to(c.framing);
    EXPECT_NEAR(e.scale, c.scale, 1e-9);
    EXPECT_NEAR(e.origin.x, c.origin.x, 1e-9);
    EXPECT_NEAR(e.origin.y, c.origin.y, 1e-9);
    // The box's centre, shifted by half the margin difference, lands on the drawing area's centre.
    const Vec2 centre = e.to_screen({(c.framing.min_x + c.framing.max_x) / 2, (c.framing.min_y + c.framing.max_y) / 2});
    if (c.scale > 0.1 && c.scale < 40) {
      EXPECT_NEAR(centre.x + (c.framing.right - c.framing.left) / 2, 458, 1e-9);
      EXPECT_NEAR(centre.y - (c.framing.top - c.framing.bottom) / 2, 434, 1e-9);
    }
  }
}

TEST(EditorTools, FitNeverStoresANonFiniteView) {
  for (const Framing f : {Framing{-1e308, -1e308, 1e308, 1e308, 5, 3, 2, 1}, Framing{-1e308, 0, 1e308, 10},
                          Framing{1e308, 1e308, 1.7e308, 1.7e308}, Framing{0, 0, std::nan(""), 1}}) {
    Editor e = fit_one_point_editor();
    const double scale = e.scale;
    const Vec2 origin = e.origin;
    e.fit_to(f);
    EXPECT_TRUE(std::isfinite(e.scale) && std::isfinite(e.origin.x) && std::isfinite(e.origin.y));
    if (!(std::isfinite(e.scale) && std::isfinite(e.origin.x) && std::isfinite(e.origin.y))) {
      EXPECT_EQ(e.scale, scale);
      EXPECT_EQ(e.origin, origin);
    }
  }
  // The symmetric overflowing box fits at the smallest scale, centred.
  Editor e = fit_one_point_editor();
  e.fit_to(Framing{-1e308, -1e308, 1e308, 1e308});
  EXPECT_EQ(e.scale, 0.1);
  EXPECT_EQ(e.origin, (Vec2{458, 332}));
}

TEST(EditorTools, FitLeavesTheViewWithoutRoomOrWhenHosted) {
  Editor e = fit_one_point_editor();
  e.scale = 3;
  e.origin = {1, 2};
  e.fit_to(Framing{0, 0, 10, 10, 900, 0, 0, 0});
  EXPECT_EQ(e.scale, 3.0);
  e.hosted = true;
  e.fit_to(Framing{0, 0, 10, 10});
  EXPECT_EQ(e.scale, 3.0);
  EXPECT_EQ(e.origin, (Vec2{1, 2}));
}

TEST(EditorTools, AlignmentReferences) {
  Editor e = Editor::new_();
  Sketch s;
  const auto p = s.add_point(3, 4), q = s.add_point(-1, 2);
  ASSERT_TRUE(e.set_sketch(s));
  e.clicks.push_back({snaps::Anchor::Free{}, {7, 8}});
  e.recent_points = {q, 999, 0, p};
  EXPECT_EQ(e.alignment_references(), (std::vector<Vec2>{{7, 8}, {-1, 2}, {0, 0}, {3, 4}}));
}

TEST(EditorTools, SelectOtherWithoutCandidates) {
  Editor e = Editor::new_();
  e.select_other();
  EXPECT_EQ(e.status, "Select Other: click where geometry overlaps first.");
  e.last_click = Vec2{10, 10};
  e.selection = {Selection::point(1)};
  e.select_other();
  EXPECT_EQ(e.status, "Select Other: nothing else is under that point.");
  EXPECT_EQ(e.selection, (std::vector<Selection>{Selection::point(1)}));
  e.set_tool(Tool::Mirror);
  e.select_other();
  EXPECT_EQ(e.status, "Select Other: nothing else of this kind is under that point.");
  e.slots.picks = {{}, {}};
  e.slots.last_slot_click = slots::SlotClick{{5, 5}, 1, 0};
  e.select_other();
  EXPECT_EQ(e.status, "Select Other: nothing else of this kind is under that point.");
}

TEST(EditorTools, HoveredPrefersTheHostsSlotRow) {
  Editor e = Editor::new_();
  e.set_tool(Tool::Line);
  e.slots.picks = {{slots::SlotItem{Selection::entity(4)}, slots::SlotItem{Vec2{1, 1}}}};
  e.slots.hovered = slots::SlotHover{0, 0};
  EXPECT_EQ(e.hovered(), Selection::entity(4));
  e.slots.hovered = slots::SlotHover{0, 1};
  EXPECT_FALSE(e.hovered()) << "a position is no item, and Line does not hover";
  e.slots.hovered = slots::SlotHover{3, 0};
  EXPECT_FALSE(e.hovered());
}

}  // namespace
}  // namespace ombric_sketch::editor
