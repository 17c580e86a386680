// The editor's selection summary: kind words and names of selected points and curves, the headline,
// the group all selected curves share; and the value text the dimension entry field starts with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ombric_sketch/editor.hpp"
#include "sketch_support.hpp"

namespace ombric_sketch::editor {
namespace {

using group::Group;
using group::GroupKind;
using model::Entity;
using model::Sketch;
using testing::must;

// Works on a copy of the editor with just the one item selected, so the caller's selection is left
// as it was. If no info comes back the word is empty, which matches no expected word, so the case
// fails in its EXPECT instead of reading an empty optional.
std::string_view word_of(const Editor& e, Selection item) {
  Editor one = e;
  one.selection = {item};
  const auto info = one.selection_info();
  return info ? info->items.front().word : "";
}

TEST(SelectionInfo, PointWords) {
  Editor e = Editor::new_();
  Sketch& s = e.sketch;
  const auto r = s.add_rectangle({0, 0}, {40, 20}).value()[0];
  const auto bottom = *s.entities[r].as<Entity::Line>();
  // The start of this line is later joined to the arc's centre, while its end stays free. That one
  // line therefore supplies both a point shared by two lines and a point used by one.
  const auto lone = s.add_line(100, 0, 110, 0);
  const auto lone_line = *s.entities[lone].as<Entity::Line>();
  const auto arc = s.add_arc(200, 0, 205, 0, 200, 5);
  // Dereferencing into a plain auto copies the arc, so its point ids stay usable while more
  // geometry is added to the sketch.
  const auto a = *s.entities[arc].as<Entity::Arc>();
  // A line ending at the arc's centre, with a higher id: the centre wins the moment it is met.
  const auto into_centre = must(s.add_line_between(a.center, lone_line.start));
  (void)into_centre;
  // Degree 3 with four points needs 4 + 3 + 1 = 8 knots. The fourfold knots at each end clamp the
  // curve to its first and last points, which is why those two read as endpoints and the inner
  // ones as control points.
  const auto spline = must(s.add_spline(3, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 50}, {1, 51}, {2, 51}, {3, 50}}));
  const auto sp = s.entities[spline].as<Entity::Spline>()->points;
  const auto circle = s.add_circle(300, 0, 5);
  const auto ellipse = must(s.add_elliptical_arc({400, 0}, {404, 0}, 2, 0, 1));
  const auto el = *s.entities[ellipse].as<Entity::Ellipse>();
  const auto free = s.add_point(7, 7);
  // Id 0 is the origin without being added here, and 987654 belongs to nothing, so it checks the
  // fallback word. For the elliptical arc only the centre has its own word; its major point and
  // its ends get the plain one.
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
  for (const auto& [p, want] : cases) EXPECT_EQ(word_of(e, Selection::point(p)), want) << p;
}

TEST(SelectionInfo, CurveWordsFollowKindGroupAndConstruction) {
  Editor e = Editor::new_();
  Sketch& s = e.sketch;
  const auto line = s.add_line(0, 0, 10, 0);
  const auto guide_line = s.add_line(0, 5, 10, 5);
  // Construction is a set of curve ids kept beside the entities, so marking a curve leaves the
  // entity itself unchanged.
  s.construction.insert(guide_line);
  const auto circle = s.add_circle(0, 0, 3);
  const auto guide_circle = s.add_circle(0, 0, 4);
  s.construction.insert(guide_circle);
  const auto arc = s.add_arc(0, 0, 5, 0, 0, 5);
  const auto guide_arc = s.add_arc(0, 0, 6, 0, 0, 6);
  // Being construction changes the word for lines and circles, but an arc stays "Arc".
  s.construction.insert(guide_arc);
  const auto spline = must(s.add_spline(3, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 50}, {1, 51}, {2, 51}, {3, 50}}));
  const auto full = must(s.add_ellipse({0, 0}, {4, 0}, 2));
  const auto partial = must(s.add_elliptical_arc({0, 0}, {4, 0}, 2, 0, 1));
  const auto text = testing::add(s, Entity::Text{"Hi", "", {}, 0, 0, 5});
  // Groups recorded by hand: a rectangle edge, slot sides and ends, polygon sides.
  const auto edge = s.add_line(0, 0, 1, 0);
  // This construction line goes into the rectangle group, where the group word wins. The
  // construction line in the polygon group below has the opposite order: construction wins over
  // "Polygon side".
  const auto edge_guide = s.add_line(0, 1, 1, 1);
  s.construction.insert(edge_guide);
  // Within one slot group the word depends on the kind of curve: the line is a side and the arc an
  // end.
  const auto slot_side = s.add_line(0, 2, 1, 2);
  const auto slot_end = s.add_arc(0, 0, 1, 0, 0, 1);
  const auto side = s.add_line(0, 3, 1, 3);
  const auto guide_side = s.add_line(0, 4, 1, 4);
  s.construction.insert(guide_side);
  s.groups.insert(s.id(), Group{{edge, edge_guide}, GroupKind::Rectangle{}});
  s.groups.insert(s.id(), Group{{slot_side, slot_end}, GroupKind::Slot{}});
  // The circle is held by the polygon kind but is not in the member list, so it keeps its ordinary
  // word.
  s.groups.insert(s.id(), Group{{side, guide_side}, GroupKind::Polygon{circle}});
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
  for (const auto& [c, want] : cases) EXPECT_EQ(word_of(e, Selection::entity(c)), want) << c;
}

TEST(SelectionInfo, HeadlineNamesAndGroupLine) {
  Editor e = Editor::new_();
  EXPECT_FALSE(e.selection_info()) << "nothing selected";
  Sketch& s = e.sketch;
  const auto rect = s.add_rectangle({0, 0}, {40, 20}).value()[0];
  // Adding the rectangle already records a group, so its id is looked up here, not made by hand.
  const std::uint64_t rect_group = *s.group_of(rect);
  const std::vector<std::uint64_t> edges = s.groups[rect_group].members;
  // Must be an ASSERT, because the loop further down indexes four edges.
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
  // The empty optional is the count left out for rectangles; the final 4 is the number of members
  // in the group.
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
  // The line runs from x = 100 to 110, so its length is 10, and 10 / 25.4 = 0.3937.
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
  // The expected count of 4 is six members over two sources, 6 / 2 = 3, plus one. Ids 900 to 903
  // have no entities, yet the group still reports six members, so the size comes from the stored
  // list.
  s.groups.insert(linear,
                  Group{{lines[7], lines[8], 900, 901, 902, 903}, GroupKind::LinearPattern{{lines[7], lines[8]}, 0}});
  const auto circular = s.id();
  s.groups.insert(circular, Group{{910, 911, 912}, GroupKind::CircularPattern{{}, 0}});
  const auto block = s.id();
  s.groups.insert(block, Group{{920}, GroupKind::Block{}});
  // Ids 910 and 920 are selected as curves below, so they get entities under exactly those ids;
  // both ends of each line are the origin point.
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
  // The selection is cleared for each case, since curves left from the previous one would mix two
  // groups and give no group at all. Every case selects at least one curve, so the info can be
  // dereferenced.
  for (const auto& c : cases) {
    e.selection.clear();
    for (const auto id : c.curves) e.selection.push_back(Selection::entity(id));
    EXPECT_EQ(e.selection_info()->group, c.group) << c.curves.front();
  }
  // With a single curve the headline is that curve's own word, not the group's "Polygon".
  e.selection = {Selection::entity(lines[3])};
  EXPECT_EQ(e.selection_info()->headline, "Polygon side");
}

// The value is already in the display unit and is not converted: 25.5 with unit 25.4 stays "25.5".
// The unit only affects rounding of lengths: 40.004 at unit 1 becomes "40", while 1.23456 at unit
// 1000 keeps five decimals. Angles round to one decimal, 12.26 to "12.3", even with unit 25.4.
// Trailing zeros are dropped, and -0.001 must give "0", not "-0".
TEST(SelectionInfo, DisplayValues) {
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
