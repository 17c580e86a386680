// The sketch editor's tools and queries: choosing a tool, the selection by kind and block, the drawing
// area, the curve under the pointer, fitting the view and the alignment references; the selection summary.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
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

// Sets the editor's state directly, calls one tool change or query, and checks the result without
// sending input events. The first tests cover what set_tool and cancel_tool reset; the next ones
// cover the queries that depend on selection, pointer and view, where fit_to writes the scale and
// origin that to_screen and curve_at read. The SelectionInfo tests then check the words, names and
// group line derived from the selection and the sketch, and the last one checks number formatting.
// Tests that need exact pixels set the view after loading the sketch.
TEST(EditorTools, SetToolKeepsOrEmptiesTheSelection) {
  Editor e = Editor::new_();
  const std::uint64_t first = e.sketch.add_line(0, 0, 10, 0);
  const std::uint64_t second = e.sketch.add_line(0, 5, 10, 5);
  e.selection = {Selection::entity(first), Selection::entity(second)};
  e.set_tool(Tool::Offset);
  EXPECT_EQ(e.selection.size(), 2u) << "picked with Select first";
  e.set_tool(Tool::SmartDimension);
  EXPECT_EQ(e.selection.size(), 2u) << "between selection-first tools";
  e.set_tool(Tool::Line);
  EXPECT_EQ(e.selection.size(), 2u) << "a drawing tool leaves it";
  // The same call kept the selection at the top, where the tool before it was Select. Coming from
  // Line, a drawing tool, Offset starts with nothing selected.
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
  // Choosing the current tool again is a full reset and no shortcut. For the lock, 2 is the
  // resting value and means that neither axis is held.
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
  // Cancelling drops the selection as well, whereas set_tool with a drawing tool leaves it.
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
  // One click gives a gesture that is not open yet; the second opens it. Its points are the
  // anchors' positions in click order, whatever their kinds.
  EXPECT_FALSE(e.gesture()->open);
  e.clicks.push_back({snaps::Anchor::Origin{}, {0, 0}});
  const auto g = e.gesture();
  ASSERT_TRUE(g);
  EXPECT_TRUE(g->open);
  EXPECT_EQ(g->points, (std::vector<Vec2>{{1, 2}, {0, 0}}));
  EXPECT_EQ(g->tool, Tool::Spline);
  // The tool is assigned directly, past the resets in set_tool. With no clicks left, the chain
  // alone is enough for an open Line gesture.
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
  // Both filters keep the order of the selection, so the entities come out as 5, 3 and not sorted.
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
  // One member is enough to name the block, and points are ignored. Mixing in a curve outside it
  // gives none, and so does c, whose group is a pattern and not a block.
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
  // Left and top edges belong to the canvas, right and bottom do not: x = 0 and y = 102 are in, x
  // = 916 and y = 766 are out.
  for (const Case c : {Case{915, 101, false}, Case{915, 102, true}, Case{916, 102, false}, Case{0, 765, true},
                       Case{0, 766, false}, Case{-0.5, 200, false}}) {
    EXPECT_EQ(e.in_canvas(c.x, c.y), c.inside) << c.x << ", " << c.y;
  }
  e.panels = false;
  EXPECT_TRUE(e.in_canvas(1199, 0));
  EXPECT_FALSE(e.in_canvas(1200, 0));
  // A hosted editor has no edges, so negative and far-off positions count, but the coordinates
  // must still be finite.
  e.hosted = true;
  EXPECT_TRUE(e.in_canvas(-5000, 1e9));
  EXPECT_FALSE(e.in_canvas(std::numeric_limits<double>::infinity(), 0));
}

TEST(EditorTools, CurveAtSevenPixels) {
  Editor e = Editor::new_();
  Sketch s;
  const auto line = s.add_line(0, 0, 100, 0);
  ASSERT_TRUE(e.set_sketch(s));
  // With this view (50, 0) is at pixel (360, 392). These are whole numbers, so the offset of 7.0
  // px tests the limit itself, which is excluded above and below the line, and not a rounding
  // error.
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
    // Clamping x to 0..20 gives the distance to the segment, ends included, and not to the endless
    // line. For the circle it is the distance to the rim, so its centre counts as 2 mm away.
    const double to_line = std::hypot(m.x - std::clamp(m.x, 0.0, 20.0), m.y);
    const double to_circle = std::abs(std::hypot(m.x - 10, m.y - 4) - 2);
    std::optional<std::uint64_t> want;
    const double near = 7.0 / 4.0;
    // 7 px at 4 px/mm are 1.75 mm. The lowest point of the circle, (10, 2), is 2 mm above the
    // line, so some pointers are within reach of both and the nearer curve is wanted.
    if (std::min(to_line, to_circle) < near - 1e-6) want = to_line <= to_circle ? a : c;
    // Pointers within 1e-6 mm of the limit or of a tie are skipped, since rounding on the way to
    // pixels and back could tip them either way.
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
  // The kind of entity decides the constraint, not the position: p at (1, 1) is off the line, the
  // circle and the arc, and a constraint still comes back. Circles and arcs share OnCircle.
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
  // EXPECT and not ASSERT, because a fatal GoogleTest assertion returns without a value and does
  // not compile in a function that returns one.
  EXPECT_TRUE(e.set_sketch(s));
  return e;
}

TEST(EditorTools, FitTo) {
  {
    Editor e = Editor::new_();
    e.scale = 9;
    // An empty sketch ignores the framing: the scale goes back to 4 and the model's zero point to
    // the middle of the drawing area, pixel (458, 434). The y differs from origin.y by the 102 px
    // above the area, which to_screen adds.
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
    // In the first row 916 px less 80 on either side leaves 756 for 100 mm, so 7.56 px/mm. The
    // extra margins 20 and 60 of the second row leave 676, so 6.76. The last two rows meet the
    // limits of 40 and 0.1 px/mm.
    e.fit_to(c.framing);
    EXPECT_NEAR(e.scale, c.scale, 1e-9);
    EXPECT_NEAR(e.origin.x, c.origin.x, 1e-9);
    EXPECT_NEAR(e.origin.y, c.origin.y, 1e-9);
    // The box's centre, shifted by half the margin difference, lands on the drawing area's centre.
    const Vec2 centre = e.to_screen({(c.framing.min_x + c.framing.max_x) / 2, (c.framing.min_y + c.framing.max_y) / 2});
    if (c.scale > 0.1 && c.scale < 40) {
      // In the second row the centre is at x = 438, and half of 60 − 20 brings it to 458.
      // Vertically it is at 444, and half of 30 − 10 taken off gives 434.
      EXPECT_NEAR(centre.x + (c.framing.right - c.framing.left) / 2, 458, 1e-9);
      EXPECT_NEAR(centre.y - (c.framing.top - c.framing.bottom) / 2, 434, 1e-9);
    }
  }
}

TEST(EditorTools, FitNeverStoresANonFiniteView) {
  // The rows leave the range of a double in different ways: 1e308 − (−1e308) overflows in the
  // extent, 1e308 + 1.7e308 overflows when a centre is taken from the sum, and one corner is NaN.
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
  // The width overflows to infinity, yet the box is centred on zero, so a finite view exists: the
  // smallest scale with the zero point in the middle.
  e.fit_to(Framing{-1e308, -1e308, 1e308, 1e308});
  EXPECT_EQ(e.scale, 0.1);
  EXPECT_EQ(e.origin, (Vec2{458, 332}));
}

TEST(EditorTools, FitLeavesTheViewWithoutRoomOrWhenHosted) {
  Editor e = fit_one_point_editor();
  e.scale = 3;
  e.origin = {1, 2};
  // A left margin of 900 leaves 16 of the 916 px, less than the space kept free at the sides, so
  // nothing can be fitted.
  e.fit_to(Framing{0, 0, 10, 10, 900, 0, 0, 0});
  EXPECT_EQ(e.scale, 3.0);
  // The next framing would fit, so it is the hosted flag that keeps scale and origin as they were.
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
  // Clicks come first, then the recent points in their own order. The unknown id 999 is passed
  // over, and 0 yields the origin.
  e.recent_points = {q, 999, 0, p};
  EXPECT_EQ(e.alignment_references(), (std::vector<Vec2>{{7, 8}, {-1, 2}, {0, 0}, {3, 4}}));
}

TEST(EditorTools, SelectOtherWithoutCandidates) {
  Editor e = Editor::new_();
  e.select_other();
  EXPECT_EQ(e.status, "Select Other: click where geometry overlaps first.");
  // select_other works from the remembered click. With one set and an empty sketch under it, the
  // message changes and the selection is kept.
  e.last_click = Vec2{10, 10};
  e.selection = {Selection::point(1)};
  e.select_other();
  EXPECT_EQ(e.status, "Select Other: nothing else is under that point.");
  EXPECT_EQ(e.selection, (std::vector<Selection>{Selection::point(1)}));
  // With Mirror the message speaks of the kind, both without a recorded slot click and, further
  // down, with one over two empty slots.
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
  // One slot with two rows, an entity and a bare position. A hover is given as slot, then row, so
  // {0, 1} means the position and {3, 0} a slot that does not exist; both end with nothing
  // hovered.
  e.slots.picks = {{slots::SlotItem{Selection::entity(4)}, slots::SlotItem{Vec2{1, 1}}}};
  e.slots.hovered = slots::SlotHover{0, 0};
  EXPECT_EQ(e.hovered(), Selection::entity(4));
  e.slots.hovered = slots::SlotHover{0, 1};
  EXPECT_FALSE(e.hovered()) << "a position is no item, and Line does not hover";
  e.slots.hovered = slots::SlotHover{3, 0};
  EXPECT_FALSE(e.hovered());
}

// The selection summary: kind words and names of selected points and curves, the headline, the group
// all selected curves share; and the value text the dimension entry field starts with.

using group::Group;
using group::GroupKind;

std::string_view summary_word_of(const Editor& e, Selection item) {
  // The copy lets the helper select a single item without disturbing the editor under test.
  Editor one = e;
  one.selection = {item};
  const auto info = one.selection_info();
  return info ? info->items.front().word : "";
}

TEST(SelectionInfo, PointWords) {
  Editor e = Editor::new_();
  Sketch& s = e.sketch;
  const auto r = s.add_rectangle({0, 0}, {40, 20}).value()[0];
  // Copied by value, as are the other entities read below, since adding more entities may move the
  // stored ones.
  const auto bottom = *s.entities[r].as<Entity::Line>();
  const auto lone = s.add_line(100, 0, 110, 0);
  const auto lone_line = *s.entities[lone].as<Entity::Line>();
  const auto arc = s.add_arc(200, 0, 205, 0, 200, 5);
  const auto a = *s.entities[arc].as<Entity::Arc>();
  // A line ending at the arc's centre, with a higher id: the centre wins the moment it is met.
  const auto into_centre = must(s.add_line_between(a.center, lone_line.start));
  (void)into_centre;
  const auto spline = must(s.add_spline(3, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 50}, {1, 51}, {2, 51}, {3, 50}}));
  const auto sp = s.entities[spline].as<Entity::Spline>()->points;
  const auto circle = s.add_circle(300, 0, 5);
  const auto ellipse = must(s.add_elliptical_arc({400, 0}, {404, 0}, 2, 0, 1));
  const auto el = *s.entities[ellipse].as<Entity::Ellipse>();
  const auto free = s.add_point(7, 7);
  // A point where two lines end is a corner, where one ends an endpoint, and being a centre wins
  // over both. A spline's inner point is a control point while its first and last are endpoints.
  // The ellipse's major point and its arc end get the plain word, as does an unknown id.
  const std::pair<std::uint64_t, std::string_view> cases[] = {
      {0, "Origin"},
      {bottom.start, "Corner"},
      {lone_line.end, "Endpoint"},
      {lone_line.start, "Corner"},  // also the end of the line into the arc's centre
      {a.center, "Center point"},
      {a.start, "Endpoint"},
      {sp[1], "Control point"},
      {sp[0], "Endpoint"},
      {sp[3], "Endpoint"},
      {s.entities[circle].as<Entity::Circle>()->center, "Center point"},
      {el.center, "Center point"},
      {el.major, "Point"},
      {el.ends->first, "Point"},
      {free, "Point"},
      {987654, "Point"},
  };
  for (const auto& [p, want] : cases) EXPECT_EQ(summary_word_of(e, Selection::point(p)), want) << p;
}

TEST(SelectionInfo, CurveWordsFollowKindGroupAndConstruction) {
  Editor e = Editor::new_();
  Sketch& s = e.sketch;
  const auto line = s.add_line(0, 0, 10, 0);
  const auto guide_line = s.add_line(0, 5, 10, 5);
  s.construction.insert(guide_line);
  const auto circle = s.add_circle(0, 0, 3);
  const auto guide_circle = s.add_circle(0, 0, 4);
  s.construction.insert(guide_circle);
  const auto arc = s.add_arc(0, 0, 5, 0, 0, 5);
  const auto guide_arc = s.add_arc(0, 0, 6, 0, 0, 6);
  s.construction.insert(guide_arc);
  const auto spline = must(s.add_spline(3, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 50}, {1, 51}, {2, 51}, {3, 50}}));
  const auto full = must(s.add_ellipse({0, 0}, {4, 0}, 2));
  const auto partial = must(s.add_elliptical_arc({0, 0}, {4, 0}, 2, 0, 1));
  const auto text = testing::add(s, Entity::Text{"Hi", "", {}, 0, 0, 5});
  // Groups recorded by hand: a rectangle edge, slot sides and ends, polygon sides.
  const auto edge = s.add_line(0, 0, 1, 0);
  const auto edge_guide = s.add_line(0, 1, 1, 1);
  s.construction.insert(edge_guide);
  const auto slot_side = s.add_line(0, 2, 1, 2);
  const auto slot_end = s.add_arc(0, 0, 1, 0, 0, 1);
  const auto side = s.add_line(0, 3, 1, 3);
  const auto guide_side = s.add_line(0, 4, 1, 4);
  s.construction.insert(guide_side);
  // The groups are written straight into the sketch under fresh ids, so their members need not
  // form a real rectangle, slot or polygon. The polygon refers to `circle` without listing it as a
  // member.
  s.groups.insert(s.id(), Group{{edge, edge_guide}, GroupKind::Rectangle{}});
  s.groups.insert(s.id(), Group{{slot_side, slot_end}, GroupKind::Slot{}});
  s.groups.insert(s.id(), Group{{side, guide_side}, GroupKind::Polygon{circle}});
  // The group's word beats construction for rectangle edges but not for polygon sides: edge_guide
  // is a "Rectangle edge", guide_side a "Construction line". A construction arc is still plain
  // "Arc", unlike a line or circle.
  const std::pair<std::uint64_t, std::string_view> cases[] = {
      {line, "Line"},
      {guide_line, "Construction line"},
      {circle, "Circle"},  // also the polygon's guide
      {guide_circle, "Construction circle"},
      {arc, "Arc"},
      {guide_arc, "Arc"},
      {spline, "Spline"},
      {full, "Ellipse"},
      {partial, "Partial ellipse"},
      {text, "Text"},
      {edge, "Rectangle edge"},
      {edge_guide, "Rectangle edge"},
      {slot_side, "Slot side"},
      {slot_end, "Slot end"},
      {side, "Polygon side"},
      {guide_side, "Construction line"},
      {424242, "Curve"},
  };
  for (const auto& [c, want] : cases) EXPECT_EQ(summary_word_of(e, Selection::entity(c)), want) << c;
}

TEST(SelectionInfo, HeadlineNamesAndGroupLine) {
  Editor e = Editor::new_();
  EXPECT_FALSE(e.selection_info()) << "nothing selected";
  Sketch& s = e.sketch;
  const auto rect = s.add_rectangle({0, 0}, {40, 20}).value()[0];
  const std::uint64_t rect_group = *s.group_of(rect);
  const std::vector<std::uint64_t> edges = s.groups[rect_group].members;
  ASSERT_EQ(edges.size(), 4u);
  const auto corner = s.entities[rect].as<Entity::Line>()->start;

  // One rectangle corner: no curve selected, so no group line.
  e.selection = {Selection::point(corner)};
  auto info = e.selection_info();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->headline, "Corner");
  EXPECT_FALSE(info->group);
  EXPECT_EQ(info->items.front().name, s.point_name_in(corner, 1));

  // All four edges: one group line without a count.
  e.selection.clear();
  for (const auto id : edges) e.selection.push_back(Selection::entity(id));
  info = e.selection_info();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->headline, "4 items");
  ASSERT_EQ(info->items.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(info->items[k].item, Selection::entity(edges[k]));
    EXPECT_EQ(info->items[k].word, "Rectangle edge");
  }
  // The second field is the count, left empty for a rectangle, and the last is the number of
  // members.
  EXPECT_EQ(info->group, (selection_info::GroupInfo{"Rectangle", std::nullopt, rect_group, 4}));

  // A point in the selection does not matter for the group; a lone curve does.
  e.selection.push_back(Selection::point(0));
  EXPECT_EQ(e.selection_info()->group->word, "Rectangle");
  EXPECT_EQ(e.selection_info()->items.back().name, "the origin");
  const auto lone = s.add_line(100, 0, 110, 0);
  e.selection.push_back(Selection::entity(lone));
  EXPECT_FALSE(e.selection_info()->group) << "a grouped curve with an ungrouped one";

  // Names use the editor's unit.
  e.dimension_unit = 25.4;
  e.selection = {Selection::entity(lone)};
  EXPECT_EQ(e.selection_info()->items.front().name, "the horizontal line (0.3937 in)");

  // Removed geometry is still listed.
  e.selection = {Selection::entity(777777), Selection::point(888888)};
  info = e.selection_info();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->items[0].word, "Curve");
  EXPECT_EQ(info->items[0].name, "a removed curve");
  EXPECT_EQ(info->items[1].word, "Point");
  EXPECT_EQ(info->items[1].name, "a removed point");
  EXPECT_EQ(info->headline, "2 items");
}

TEST(SelectionInfo, GroupCounts) {
  Editor e = Editor::new_();
  Sketch& s = e.sketch;
  std::vector<std::uint64_t> lines;
  for (int k = 0; k < 9; ++k) lines.push_back(s.add_line(0, k, 1, k));
  const auto slot_group = s.id();
  s.groups.insert(slot_group, Group{{lines[0]}, GroupKind::Slot{}});
  const auto hexagon = s.id();
  s.groups.insert(hexagon, Group{{lines[1], lines[2], lines[3], lines[4], lines[5], lines[6]}, GroupKind::Polygon{}});
  const auto linear = s.id();
  // Both pattern counts fit members divided by sources, plus one: 6 / 2 + 1 = 4 here, and 3 / 1 +
  // 1 = 4 for the circular pattern, whose empty source list is taken as one.
  s.groups.insert(linear,
                  Group{{lines[7], lines[8], 900, 901, 902, 903}, GroupKind::LinearPattern{{lines[7], lines[8]}, 0}});
  const auto circular = s.id();
  s.groups.insert(circular, Group{{910, 911, 912}, GroupKind::CircularPattern{{}, 0}});
  const auto block = s.id();
  s.groups.insert(block, Group{{920}, GroupKind::Block{}});
  // Ids 910 and 920 get entities because they are selected below. The other made-up members stay
  // without one, so the counts have to come from the member lists.
  s.entities.insert(910, Entity::Line{0, 0});
  s.entities.insert(920, Entity::Line{0, 0});
  const struct {
    std::vector<std::uint64_t> curves;
    std::optional<selection_info::GroupInfo> group;
  } cases[] = {
      {{lines[0]}, selection_info::GroupInfo{"Slot", std::nullopt, slot_group, 1}},
      {{lines[3]}, selection_info::GroupInfo{"Polygon", 6, hexagon, 6}},
      {{lines[8], lines[7]}, selection_info::GroupInfo{"Linear pattern", 4, linear, 6}},
      {{910}, selection_info::GroupInfo{"Circular pattern", 4, circular, 3}},  // no sources count as one
      {{920}, selection_info::GroupInfo{"Block", std::nullopt, block, 1}},
      {{lines[0], lines[3]}, std::nullopt},  // two groups
  };
  for (const auto& c : cases) {
    e.selection.clear();
    for (const auto id : c.curves) e.selection.push_back(Selection::entity(id));
    EXPECT_EQ(e.selection_info()->group, c.group) << c.curves.front();
  }
  e.selection = {Selection::entity(lines[3])};
  // A single item is named by its word in the headline; several are given as a number of items.
  EXPECT_EQ(e.selection_info()->headline, "Polygon side");
}

TEST(SelectionInfo, DisplayValues) {
  // The value is taken as already being in the display unit: 25.5 with unit 25.4 prints as 25.5.
  // The unit affects the number of decimals, so 1.23456 keeps all five at unit 1000 while 40.004
  // shortens to "40" at unit 1. Angles round to one decimal, 12.26 to "12.3", and −0.001 must give
  // "0" without a minus sign.
  const struct {
    bool angle;
    double value;
    double unit;
    std::string_view text;
  } cases[] = {
      {false, 25, 1, "25"},      {false, 25.5, 25.4, "25.5"},
      {false, 12.5, 10, "12.5"}, {true, 90, 1, "90"},
      {true, 30, 1, "30"},       {false, -0.001, 1, "0"},
      {false, 0, 1, "0"},        {true, 12.26, 25.4, "12.3"},
      {false, 40.004, 1, "40"},  {false, 1.23456, 1000, "1.23456"},
      {false, -2.5, 1, "-2.5"},
  };
  for (const auto& c : cases) EXPECT_EQ(display_value(c.angle, c.value, c.unit), c.text) << c.value;
}

}  // namespace
}  // namespace ombric_sketch::editor
