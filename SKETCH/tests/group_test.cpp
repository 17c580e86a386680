// Tool groups in a sketch: adding, finding the group of an entity, exploding, and new counts for patterns
// and polygons.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ombric_sketch/model.hpp"
#include "ombric_sketch/pattern.hpp"
#include "ombric_sketch/shapes.hpp"
#include "relation_check.hpp"
#include "sketch_support.hpp"

namespace ombric_sketch::model {
namespace {

using group::Group;
using group::GroupKind;

// Checks tool groups by building small sketches and comparing what the group calls leave behind.
// Lookups are compared with known ids, and exploding with a copy of the sketch edited by hand. A
// changed count is compared with a second sketch built with that count from the start; ids differ
// between the two, so member_points and expect_same_places reduce them to positions. The last test
// gathers calls that must be refused.
TEST(Groups, GroupOf) {
  Sketch s;
  const auto guide = s.add_circle(0, 0, 10);
  const auto edge = s.add_line(0, 0, 1, 0);
  const auto source = s.add_line(0, 2, 1, 2), copy = s.add_line(3, 2, 4, 2);
  const auto direction = s.add_line(0, 5, 1, 5);
  const auto centre = s.add_point(9, 9);
  const auto spun = s.add_line(5, 5, 6, 6);
  const auto loose = s.add_line(7, 7, 8, 8);
  // Read before the first add_group, so that the id the group takes can be predicted.
  const auto before = s.next_id;
  s.add_group(Group{{edge}, GroupKind::Polygon{guide}});
  EXPECT_EQ(s.groups.ids, std::vector<std::uint64_t>{before}) << "a fresh id from the counter";
  s.add_group(Group{{copy}, GroupKind::LinearPattern{{source}, direction}});
  s.add_group(Group{{spun}, GroupKind::CircularPattern{{source}, centre}});
  // Lists two lines that are already in earlier groups, so group_of has to choose: spun is in the
  // third and fourth groups and must answer the third.
  s.add_group(Group{{spun, edge}, GroupKind::Rectangle{}});
  // Ids come from a rising counter and the map keeps them ascending, so these indices follow the
  // order of adding.
  const auto polygon = s.groups.ids[0], linear = s.groups.ids[1], circular = s.groups.ids[2];

  struct Case {
    const char* name;
    std::uint64_t id;
    std::optional<std::uint64_t> group;
  };
  const Case cases[] = {
      {"a polygon edge", edge, polygon},
      {"the polygon's guide", guide, polygon},
      {"a pattern instance", copy, linear},
      {"the pattern's direction", direction, linear},
      {"a pattern's source is not matched", source, std::nullopt},
      {"a circular pattern's centre is not matched", centre, std::nullopt},
      {"the first group in id order", spun, circular},
      {"an entity in no group", loose, std::nullopt},
      {"the origin", 0, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(s.group_of(c.id), c.group) << c.name;
}

// Covers a group whose record alone goes, and a block, which also takes its insertion point with
// it. The expected sketch is edited step by step alongside the real one.
TEST(Groups, Explode) {
  Sketch s;
  const auto l1 = s.add_line(0, 0, 1, 0), l2 = s.add_line(1, 0, 1, 1);
  // Gives a member line a relation, so the comparison below would notice if exploding dropped it.
  const auto horizontal = s.add_constraint(Constraint::Horizontal{l1});
  ASSERT_TRUE(horizontal);
  s.add_group(Group{{l1, l2}, GroupKind::Rectangle{}});
  const auto rectangle = s.groups.ids.back();
  const auto insertion = s.add_point(0, 0);
  s.add_group(Group{{l2}, GroupKind::Block{insertion, {}, "b"}});
  const auto block = s.groups.ids.back();

  // Works on a copy, which leaves s as the state to derive the expected sketch from.
  Sketch t = s;
  ASSERT_TRUE(t.explode_group(rectangle));
  Sketch want = s;
  want.groups.retain([&](std::uint64_t id, const Group&) { return id != rectangle; });
  EXPECT_EQ(t, want) << "only the record goes; lines and relations stay";

  // The id is gone after the first call, so a second one must fail and leave the sketch as it was.
  EXPECT_EQ(t.explode_group(rectangle).error(), "Unknown group " + std::to_string(rectangle));
  EXPECT_EQ(t, want);
  ASSERT_TRUE(t.explode_group(block));
  // The block is the only group left at this point, so clearing the map equals removing its
  // record. Its member line stays in want.
  want.groups = {};
  want.points.retain([&](std::uint64_t id, const Vec2&) { return id != insertion; });
  EXPECT_EQ(t, want) << "a block is exploded: its record and its insertion point go";
}

// The positions of the members' points, member by member in `Entity::points` order.
std::vector<Vec2> member_points(const Sketch& s, std::uint64_t group) {
  std::vector<Vec2> out;
  for (const auto m : s.groups[group].members)
    for (const auto p : s.entities[m].points()) out.push_back(*s.point(p));
  return out;
}

// Compares by index, so the order of members and of their points matters as well as the places.
// The size assertion leaves this helper before the loop could read past the shorter list.
void expect_same_places(const std::vector<Vec2>& got, const std::vector<Vec2>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_LT(got[i].distance(want[i]), 1e-12) << what << " point " << i;
}

// A pattern or polygon given a new count has the members that building it with that count gives, under
// its old group id, and its relations hold.
TEST(GroupCount, RebuildsAsIfBuiltWithTheNewCount) {
  // Draws the same line, circle and arc on whichever sketch it is given. The arc uses the line's
  // end point, so the pattern must also cope with a point shared between two sources.
  const auto figure = [](Sketch& s) {
    const auto line = s.add_line(1, 1, 4, 2);
    const auto end = s.entities[line].as<Entity::Line>()->end;
    const auto arc = testing::add(s, Entity::Arc{end, s.add_point(5, 2), s.add_point(4, 3)});
    return std::vector<std::uint64_t>{line, s.add_circle(2, 5, 1), arc};
  };
  struct Case {
    const char* name;
    // Runs twice per case, once with from on the sketch under test and once with to on a fresh
    // one, so its result may depend on nothing but the count.
    std::function<std::uint64_t(Sketch&, std::size_t)> build;  // answers the group id
    std::size_t from, to;
  };
  // Counts go both up and down and reach the limits of 2 and 64 instances and 128 sides. The lower
  // limit of 3 sides is reached in the next test.
  const Case cases[] = {
      {"linear pattern",
       [&](Sketch& s, std::size_t n) { return s.linear_pattern(figure(s), n, 7, -1).value().group; }, 3, 5},
      {"linear pattern to 64",
       [&](Sketch& s, std::size_t n) { return s.linear_pattern(figure(s), n, 0, 6).value().group; }, 4, 64},
      {"linear pattern down to 2",
       [&](Sketch& s, std::size_t n) { return s.linear_pattern(figure(s), n, 0, 6).value().group; }, 6, 2},
      {"circular pattern about a point",
       [&](Sketch& s, std::size_t n) {
         const auto sources = figure(s);
         return s.circular_pattern(sources, s.add_point(-3, 0), n).value().group;
       },
       4, 7},
      {"circular pattern about the origin",
       [&](Sketch& s, std::size_t n) { return s.circular_pattern(figure(s), 0, n).value().group; }, 8, 3},
      {"circumscribed polygon",
       [&](Sketch& s, std::size_t n) { return s.add_polygon({2, -1}, 5, n, true, 0.3).value().group; }, 6, 8},
      {"inscribed polygon",
       [&](Sketch& s, std::size_t n) { return s.add_polygon({2, -1}, 5, n, false, -2.5).value().group; }, 5, 128},
  };
  for (const Case& c : cases) {
    Sketch s;
    const auto group = c.build(s, c.from);
    // Taken before the change, to show that the group's sources, centre or guide are the same ids
    // afterwards.
    const auto kind = s.groups[group].kind;
    const auto before = s.next_id;
    const auto changed = s.set_group_count(group, c.to);
    ASSERT_TRUE(changed) << c.name << ": " << changed.error();
    EXPECT_EQ(s.groups.ids, std::vector<std::uint64_t>{group}) << c.name;
    EXPECT_EQ(s.groups[group].kind, kind) << c.name;
    // Ids at or above the old counter can only have been handed out by the rebuild, so the first
    // member was not kept from the old figure.
    EXPECT_GE(s.groups[group].members.front(), before) << c.name << ": new members";
    EXPECT_TRUE(s.validate()) << c.name;
    testing::expect_relations_hold(s, 1e-9, c.name);
    // Built directly with the target count. Equal totals of relations and points below show that
    // nothing of the old members was left over.
    Sketch fresh;
    const auto want = c.build(fresh, c.to);
    expect_same_places(member_points(s, group), member_points(fresh, want), c.name);
    EXPECT_EQ(s.constraints.size(), fresh.constraints.size()) << c.name << ": the old relations went with the old members";
    EXPECT_EQ(s.points.size(), fresh.points.size()) << c.name << ": and so did their points";
  }
}

// The polygon keeps the turn its first edge has now, not the one it was built with.
TEST(GroupCount, PolygonFollowsItsFirstEdge) {
  Sketch s;
  const auto built = s.add_polygon({0, 0}, 4, 4, true, 0.0).value();
  // Turns the points by 0.5 radians about the origin, which is also the polygon's centre, without
  // going through a solve. Both new coordinates are computed from the old p before it is
  // overwritten.
  for (auto& p : s.points.values) p = Vec2{p.x * std::cos(0.5) - p.y * std::sin(0.5), p.x * std::sin(0.5) + p.y * std::cos(0.5)};
  ASSERT_TRUE(s.set_group_count(built.group, 3));
  Sketch want;
  // Built with the turn of 0.5 that the square has now, not the 0.0 it was given at first.
  const auto turned = want.add_polygon({0, 0}, 4, 3, true, 0.5).value();
  expect_same_places(member_points(s, built.group), member_points(want, turned.group), "turned square to triangle");

  // Without a tangent on the first edge it counts as inscribed: the new first vertex lies on the guide
  // towards the old first vertex.
  Sketch t;
  const auto square = t.add_polygon({0, 0}, 4, 4, true, 0.0).value();
  // Copied out before the count changes, since the rebuild replaces the edges.
  const Vec2 first = t.line(square.edges[0])->first;
  // Keeps each relation that is not a tangent, so the first edge no longer shows that the polygon
  // was circumscribed.
  t.constraints.retain([](std::uint64_t, const Constraint& c) { return c.as<Constraint::Tangent>() == nullptr; });
  ASSERT_TRUE(t.set_group_count(square.group, 6));
  // The old vertex lies outside the guide of radius 4, at 4 * sqrt(2), about 5.66. Scaling it by 4
  // / length brings it onto the guide in the same direction, which is where an inscribed hexagon
  // starts.
  EXPECT_LT(t.line(t.groups[square.group].members[0])->first.distance(first * (4 / first.length())), 1e-12);
}

// Puts one group of each sort into a single sketch, then lists calls that must fail, each with its
// exact sentence.
TEST(GroupCount, RefusalsChangeNothing) {
  Sketch s;
  const auto linear = s.linear_pattern(std::vector<std::uint64_t>{s.add_line(0, 0, 1, 0)}, 3, 0, 2).value().group;
  const auto polygon = s.add_polygon({9, 9}, 2, 5, false, 0).value();
  // The lambda runs at once and reads the newest group id, so it must come before another group is
  // added.
  const auto rectangle = [&] {
    s.add_rectangle({20, 20}, {25, 30}).value();
    return s.groups.ids.back();
  }();
  const auto slot = [&] {
    s.add_slot({40, 0}, {50, 0}, 2).value();
    return s.groups.ids.back();
  }();
  s.add_group(Group{{s.add_circle(60, 0, 1)}, GroupKind::Block{s.add_point(60, 0), {}, "b"}});
  const auto block = s.groups.ids.back();
  // A polygon group whose guide is a line, and one whose first member is no line.
  const auto stray = s.add_line(70, 0, 71, 0);
  const auto no_guide = s.next_id;
  // Uses the real polygon's edges, so that the guide is the only thing wrong with this group.
  s.add_group(Group{polygon.edges, GroupKind::Polygon{stray}});
  const auto no_edge = s.next_id;
  // The reverse: the guide is a proper circle, but it also stands as the first member, where an
  // edge is expected.
  s.add_group(Group{{polygon.guide}, GroupKind::Polygon{polygon.guide}});
  const auto spare = s.next_id;
  // Skips five ids, so spare lies below the counter yet belongs to no group.
  s.next_id += 5;
  const std::string pattern = "A pattern needs 2 to 64 instances";
  // Counts sit just outside each range, and 10^12 shows that the range is checked before members
  // are built. Each call acts on the sketch it is handed, not on s.
  const testing::Refusal cases[] = {
      {"unknown group", [&](Sketch& t) { return t.set_group_count(spare, 3); }, "Unknown group " + std::to_string(spare)},
      {"pattern of 1", [&](Sketch& t) { return t.set_group_count(linear, 1); }, pattern},
      {"pattern of 65", [&](Sketch& t) { return t.set_group_count(linear, 65); }, pattern},
      {"pattern of 10^12", [&](Sketch& t) { return t.set_group_count(linear, 1'000'000'000'000); }, pattern},
      {"polygon of 2", [&](Sketch& t) { return t.set_group_count(polygon.group, 2); }, "A polygon needs 3 to 128 sides"},
      {"polygon of 129", [&](Sketch& t) { return t.set_group_count(polygon.group, 129); },
       "A polygon needs 3 to 128 sides"},
      {"polygon on a line", [&](Sketch& t) { return t.set_group_count(no_guide, 4); }, "Polygon guide is missing"},
      {"polygon without a line", [&](Sketch& t) { return t.set_group_count(no_edge, 4); }, "Polygon edge is missing"},
      {"block", [&](Sketch& t) { return t.set_group_count(block, 3); }, pattern},
      {"rectangle", [&](Sketch& t) { return t.set_group_count(rectangle, 3); }, "This group has no editable count"},
      {"slot", [&](Sketch& t) { return t.set_group_count(slot, 3); }, "This group has no editable count"},
  };
  testing::expect_refusals(s, cases);
}

}  // namespace
}  // namespace ombric_sketch::model
