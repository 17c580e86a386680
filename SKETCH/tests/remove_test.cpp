// Removing entities, points and constraints with their cascades, the user's delete of linked geometry,
// driven dimensions, and the names survivors keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "ombric_sketch/model.hpp"
#include "sketch_support.hpp"

namespace ombric_sketch::model {
namespace {

using testing::add;
using testing::must;

using group::Group;
using group::GroupKind;

// The id must name a line already in the sketch, since the result of as is dereferenced unchecked.
// The reference points into the entity table, so callers copy start or end out at once and keep no
// reference across a later add or remove.
const Entity::Line& line_of(const Sketch& s, std::uint64_t id) { return *s.entities[id].as<Entity::Line>(); }

// Two lines meet in one point, and only the first is removed. Its start has no other user and goes
// with it, while the shared end is still held by l2. The four constraints then cover each outcome:
// one on the lost point, one on the kept point, one on the removed line and one on the other line.
TEST(Remove, LineSharingAnEndKeepsTheSharedPointAndItsRelations) {
  Sketch s;
  const auto l1 = s.add_line(0, 0, 10, 0);
  const auto a = line_of(s, l1).start, shared = line_of(s, l1).end;
  const auto far = s.add_point(10, 10);
  const auto l2 = add(s, Entity::Line{shared, far});
  const auto free = s.add_point(-5, -5);
  // This relation joins a point that goes to a point that stays. It has to disappear because a
  // constraint needs all of its references, yet its loss must not drag the free point along.
  const auto on_removed = must(s.add_constraint(Constraint::Coincident{a, free}));
  const auto on_shared = must(s.add_constraint(Constraint::Fixed{shared, 10, 0}));
  const auto on_line = must(s.add_constraint(Constraint::Horizontal{l1}));
  const auto on_other = must(s.add_constraint(Constraint::Vertical{l2}));

  s.remove_entities(std::vector<std::uint64_t>{l1});

  EXPECT_FALSE(s.entities.contains(l1));
  EXPECT_TRUE(s.entities.contains(l2));
  EXPECT_FALSE(s.points.contains(a));
  EXPECT_TRUE(s.points.contains(shared));
  EXPECT_TRUE(s.points.contains(free)) << "free points are never touched";
  EXPECT_FALSE(s.constraints.contains(on_removed));
  EXPECT_FALSE(s.constraints.contains(on_line));
  EXPECT_TRUE(s.constraints.contains(on_shared));
  EXPECT_TRUE(s.constraints.contains(on_other));
  EXPECT_TRUE(s.validate()) << s.validate().error();
}

// Id 0 is the origin, which can be referenced like a point but is not an entry in the points
// table. Removing a line that starts there must therefore take only the other end, and references
// to 0 keep resolving afterwards.
TEST(Remove, LineFromTheOriginLosesOnlyItsEnd) {
  Sketch s;
  const auto end = s.add_point(3, 4);
  const auto l = add(s, Entity::Line{0, end});
  // The value agrees with the geometry, as (3, 4) lies 5 from the origin. The dimension goes
  // because its second point goes, even though its first one, the origin, cannot.
  const auto dim = must(s.add_constraint(Constraint::Distance{0, end, 5.0}));
  const auto at_origin = must(s.add_constraint(Constraint::HorizontalPoints{0, s.add_point(7, 0)}));
  s.remove_entities(std::vector<std::uint64_t>{l});
  EXPECT_TRUE(s.entities.empty());
  EXPECT_FALSE(s.points.contains(end));
  EXPECT_FALSE(s.constraints.contains(dim));
  EXPECT_TRUE(s.constraints.contains(at_origin)) << "a relation on the origin stays";
}

// Both circles sit at (0, 0), but each has a centre point of its own, so equal coordinates do not
// keep the first centre alive. Constraints naming c1 go even where c2 is named beside it, and
// everything keyed by a removed constraint's id goes with it.
TEST(Remove, CircleTakesItsCentreRelationsAndDimensionAnnotations) {
  Sketch s;
  const auto c1 = s.add_circle(0, 0, 5);
  const auto c2 = s.add_circle(0, 0, 8);
  const auto centre = s.entities[c1].as<Entity::Circle>()->center;
  const auto concentric = must(s.add_constraint(Constraint::Concentric{c1, c2}));
  const auto radius = must(s.add_constraint(Constraint::Radius{c1, 5.0}));
  const auto other = must(s.add_constraint(Constraint::Radius{c2, 8.0}));
  // The radii 5 and 8 differ by the offset's 3. The constraint holds a single pair, so losing
  // either circle leaves it with a reference that no longer resolves.
  const auto offset = must(s.add_constraint(Constraint::Offset{3.0, {{c1, c2}}}));
  s.dimension_positions.insert(radius, {6, 6});
  // A second position, on a dimension that survives, shows that the table is pruned by id and not
  // simply cleared. The other annotation tables hold only the removed radius or circle, so they
  // can be checked for being empty.
  s.dimension_positions.insert(other, {9, 9});
  s.dimension_names.insert(radius, "r");
  s.expressions.insert(radius, "5");
  s.ordinate.insert(radius);
  s.construction.insert(c1);
  // The copy is taken before the removal and keeps the same ids, so centre and c1 still mean the
  // same things when the second half of the test starts again from it.
  const Sketch whole = s;

  s.remove_entities(std::vector<std::uint64_t>{c1});

  EXPECT_FALSE(s.points.contains(centre));
  for (const auto id : {concentric, radius, offset}) EXPECT_FALSE(s.constraints.contains(id)) << id;
  EXPECT_TRUE(s.constraints.contains(other));
  EXPECT_FALSE(s.dimension_positions.contains(radius));
  EXPECT_TRUE(s.dimension_positions.contains(other));
  EXPECT_TRUE(s.dimension_names.empty());
  EXPECT_TRUE(s.expressions.empty());
  EXPECT_TRUE(s.ordinate.empty());
  EXPECT_TRUE(s.construction.empty());
  EXPECT_TRUE(s.validate()) << s.validate().error();

  // A centre another entity still uses stays.
  Sketch t = whole;
  const auto arc = add(t, Entity::Arc{centre, t.add_point(5, 0), t.add_point(0, 5)});
  t.remove_entities(std::vector<std::uint64_t>{c1});
  EXPECT_TRUE(t.points.contains(centre));
  EXPECT_TRUE(t.entities.contains(arc));
}

// Text and conic tables are keyed by entity id, and groups name entities both as members and
// through their kind. Losing any one of these drops the whole entry or group, but never the other
// entities it names.
TEST(Remove, EntityKeyedTablesAndGroups) {
  Sketch s;
  const auto guide = s.add_circle(0, 0, 10);
  const auto l1 = s.add_line(0, 0, 1, 0), l2 = s.add_line(1, 0, 1, 1), l3 = s.add_line(1, 1, 0, 1);
  const auto l4 = s.add_line(0, 1, 0, 0);
  const auto text = add(s, Entity::Text{"A", "Inter", {}, s.add_point(0, 0), 0.0, 3.0});
  // Three control points of degree 2 need 3 + 2 + 1 = 6 knots, which is what the list holds. The
  // spline serves twice below: as the key of a conic kind and as the source of the pattern.
  const auto spline = must(s.add_spline(2, {0, 0, 0, 1, 1, 1}, {{0, 0}, {1, 1}, {2, 0}}));
  s.conic_kinds.insert(spline, conic::ConicKind::Parabola);
  s.text_along.insert(text, l4);
  s.add_group(Group{{l1, l2, l3, l4}, GroupKind::Rectangle{}});
  const auto rectangle = s.groups.ids.back();
  // The groups overlap on purpose. Line l2 is in the rectangle and the polygon, l3 is in the
  // rectangle and the pattern, and l1 is a rectangle member as well as the pattern's direction, so
  // removing l1 must drop two groups at once.
  s.add_group(Group{{l2}, GroupKind::Polygon{guide}});
  const auto polygon = s.groups.ids.back();
  s.add_group(Group{{l3}, GroupKind::LinearPattern{{spline}, l1}});
  const auto pattern = s.groups.ids.back();

  struct Case {
    const char* name;
    std::vector<std::uint64_t> remove;
    // The surviving group ids are listed in table order, because they are compared with the whole
    // id vector and not as a set.
    std::vector<std::uint64_t> groups_left;
    bool text_along_left;
    bool conic_left;
  };
  // The text entry maps text to l4, so it can be lost from either side: the first case removes the
  // line it points to, the last removes its key. In the first case the text entity itself stays,
  // as the size check in the loop shows.
  const Case cases[] = {
      {"one edge of the rectangle drops it", {l4}, {polygon, pattern}, false, true},
      {"a polygon's guide drops the polygon", {guide}, {rectangle, pattern}, true, true},
      {"a pattern's source drops the pattern", {spline}, {rectangle, polygon}, true, false},
      {"a pattern's direction drops it and the rectangle", {l1}, {polygon}, true, true},
      {"the text drops its line entry", {text}, {rectangle, polygon, pattern}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case works on a fresh copy, so one removal cannot hide or cause the result of the next,
    // while s stays available for comparing sizes.
    Sketch t = s;
    t.remove_entities(c.remove);
    EXPECT_EQ(t.groups.ids, c.groups_left);
    EXPECT_EQ(t.text_along.contains(text), c.text_along_left);
    EXPECT_EQ(t.conic_kinds.contains(spline), c.conic_left);
    EXPECT_EQ(t.entities.size(), s.entities.size() - 1) << "members of dropped groups stay";
  }
}

TEST(Remove, SkippedIdsChangeNothing) {
  Sketch s;
  const auto l = s.add_line(0, 0, 1, 0);
  const auto p = line_of(s, l).start;
  const auto c = must(s.add_constraint(Constraint::Horizontal{l}));
  s.add_group(Group{{l}, GroupKind::Slot{}});
  const Sketch before = s;
  s.remove_entities(std::vector<std::uint64_t>{p, c, s.groups.ids[0], 0, 999});
  EXPECT_EQ(s, before) << "points, constraints, groups and unknown ids are not entities";
  s.remove_entities({});
  EXPECT_EQ(s, before);
}

// There are two ways to remove. remove_entities passes over ids held in linked, so the whole
// sketch compares equal afterwards, while delete_entities removes the geometry and also takes its
// id out of linked and lost.
TEST(Remove, LinkedGeometryOnlyGoesByTheUsersDelete) {
  Sketch s;
  const auto l = s.add_line(0, 0, 1, 0);
  const auto other = s.add_line(5, 5, 6, 6);
  // Both lines are linked but only the first is deleted, so the check on linked below can tell
  // erasing one id from emptying the set.
  s.linked = {l, other};
  s.lost = {l};
  const Sketch before = s;
  s.remove_entities(std::vector<std::uint64_t>{l});
  EXPECT_EQ(s, before);

  s.delete_entities(std::vector<std::uint64_t>{l});
  EXPECT_FALSE(s.entities.contains(l));
  EXPECT_EQ(s.linked, std::set<std::uint64_t>{other});
  EXPECT_TRUE(s.lost.empty());
  EXPECT_TRUE(s.entities.contains(other));
}

TEST(Remove, SurvivorsKeepTheirNumbers) {
  Sketch s;
  const auto l1 = s.add_line(0, 0, 1, 0), l2 = s.add_line(0, 1, 1, 1), l3 = s.add_line(0, 2, 1, 2);
  const auto c1 = s.add_circle(0, 0, 1), c2 = s.add_circle(5, 0, 1);
  s.remove_entities(std::vector<std::uint64_t>{l2, c1});
  idmap::IdMap<KeptName> want;
  want.insert(l1, {"Line", 1});
  want.insert(l3, {"Line", 3});
  want.insert(c2, {"Circle", 2});
  EXPECT_EQ(s.kept_names, want);
  EXPECT_TRUE(s.validate()) << s.validate().error();

  // A new line after the removal is numbered past the kept ones.
  const auto l4 = s.add_line(0, 3, 1, 3);
  EXPECT_EQ(s.numbered()[l4], (KeptName{"Line", 4}));
}

// remove_point works only on a point that no entity uses. It returns false and changes nothing for
// a line's end, the origin, an entity's id or an unknown id. When it does remove, constraints on
// the point and their annotations follow, even if their other point stays.
TEST(Remove, LonePoints) {
  Sketch s;
  const auto l = s.add_line(0, 0, 1, 0);
  const auto end = line_of(s, l).end;
  const auto p = s.add_point(4, 4), q = s.add_point(5, 5);
  const auto fixed = must(s.add_constraint(Constraint::Fixed{p, 4, 4}));
  const auto dist = must(s.add_constraint(Constraint::Distance{p, q, 1.4}));
  const auto other = must(s.add_constraint(Constraint::Fixed{q, 5, 5}));
  s.dimension_positions.insert(dist, {1, 1});
  s.expressions.insert(dist, "1.4");

  const Sketch before = s;
  // The literals are spelled as std::uint64_t because a braced list in a range-for needs a single
  // element type, and plain 0 and 999 would be int.
  for (const std::uint64_t id : {end, std::uint64_t{0}, l, std::uint64_t{999}}) {
    EXPECT_FALSE(s.remove_point(id)) << id;
    EXPECT_EQ(s, before) << id;
  }
  EXPECT_TRUE(s.remove_point(p));
  EXPECT_FALSE(s.points.contains(p));
  EXPECT_FALSE(s.constraints.contains(fixed));
  EXPECT_FALSE(s.constraints.contains(dist));
  EXPECT_TRUE(s.constraints.contains(other));
  EXPECT_TRUE(s.dimension_positions.empty());
  EXPECT_TRUE(s.expressions.empty());
}

// remove_constraint hands back the constraint it took out, which is compared with the original
// value, and clears each annotation stored under its id. The other constraint on the same line is
// independent and stays.
TEST(Remove, ConstraintsAndTheirAnnotations) {
  Sketch s;
  const auto l = s.add_line(0, 0, 10, 0);
  const auto len = must(s.add_constraint(Constraint::Length{l, 10.0}));
  const auto horizontal = must(s.add_constraint(Constraint::Horizontal{l}));
  s.dimension_positions.insert(len, {5, 2});
  s.dimension_names.insert(len, "width");
  s.expressions.insert(len, "10");
  s.ordinate.insert(len);

  const auto removed = s.remove_constraint(len);
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, Constraint(Constraint::Length{l, 10.0}));
  EXPECT_TRUE(s.constraints.contains(horizontal));
  EXPECT_TRUE(s.dimension_positions.empty() && s.dimension_names.empty() && s.expressions.empty() &&
              s.ordinate.empty());

  // An unknown id removes nothing but still prunes what dangles.
  s.dimension_positions.insert(4242, {0, 0});
  s.driven.insert(4242);
  EXPECT_FALSE(s.remove_constraint(4242));
  EXPECT_TRUE(s.dimension_positions.empty());
  EXPECT_TRUE(s.driven.empty());
}

TEST(Remove, SetDriven) {
  Sketch s;
  const auto l = s.add_line(0, 0, 10, 0);  // ids 1 to 3
  const auto p = s.add_point(0, 5), q = s.add_point(3, 5);
  const auto coincident = must(s.add_constraint(Constraint::Coincident{p, q}));
  // The line takes ids 1 to 3 and the points 4 and 5, so this constraint is 6. The error sentence
  // checked below spells that number out, and asserting it here makes a change in id order fail at
  // its cause.
  ASSERT_EQ(coincident, 6u);
  const auto len = must(s.add_constraint(Constraint::Length{l, 10.0}));
  s.expressions.insert(len, "2*5");

  const Sketch before = s;
  EXPECT_EQ(s.set_driven(coincident, true).error(), "Constraint 6 is not a dimension");
  // An unknown id gets the same sentence as a constraint that is no dimension, so callers cannot
  // tell the two apart by the message.
  EXPECT_EQ(s.set_driven(99, false).error(), "Constraint 99 is not a dimension");
  EXPECT_EQ(s, before);

  // Marking the dimension as driven also erases its formula, because the two states exclude each
  // other. Clearing the mark needs no further argument, and the sketch must then still validate.
  ASSERT_TRUE(s.set_driven(len, true));
  EXPECT_TRUE(s.driven.contains(len));
  EXPECT_FALSE(s.expressions.contains(len)) << "a driven dimension has no formula";
  ASSERT_TRUE(s.set_driven(len, false));
  EXPECT_FALSE(s.driven.contains(len));
  EXPECT_TRUE(s.validate());
}

// Random valid sketches: after removing a random subset of entities the sketch is still valid, and what
// stayed is exactly what the surviving geometry still supports.
TEST(Remove, RandomSketchesStayConsistent) {
  // The fixed seed makes a failing round repeat with the same standard library. Adding or removing
  // a single draw shifts every later one, so an edit to the setup changes all the sketches that
  // follow.
  std::mt19937_64 rng(7);
  for (int round = 0; round < 60; ++round) {
    Sketch s;
    std::uniform_real_distribution<double> coord(-50, 50);
    // The origin is among the 13 choices, so lines and constraints also land on id 0. Points are
    // drawn with repetition, which lets entities share them and produces points used by both
    // removed and surviving geometry.
    std::vector<std::uint64_t> pts{0};
    for (int i = 0; i < 12; ++i) pts.push_back(s.add_point(coord(rng), coord(rng)));
    const auto pick = [&] { return pts[std::uniform_int_distribution<std::size_t>(0, pts.size() - 1)(rng)]; };
    std::vector<std::uint64_t> lines, circles;
    for (int i = 0; i < 10; ++i) {
      std::uint64_t a = pick(), b = pick();
      while (b == a) b = pick();
      lines.push_back(add(s, Entity::Line{a, b}));
    }
    for (int i = 0; i < 4; ++i) {
      // A centre drawn as the origin is drawn again, so circles always stand on a stored point.
      // The loop can end because twelve of the thirteen choices are not 0.
      std::uint64_t c = pick();
      while (c == 0) c = pick();
      circles.push_back(add(s, Entity::Circle{c, 1.0 + i}));
    }
    // The distribution includes both ends, hence size minus one. The vector must not be empty, as
    // the unsigned subtraction would wrap round.
    const auto some = [&](const std::vector<std::uint64_t>& v) {
      return v[std::uniform_int_distribution<std::size_t>(0, v.size() - 1)(rng)];
    };
    for (int i = 0; i < 25; ++i) {
      // The Horizontal is only a starting value, since each arm of the switch replaces it. It does
      // use up one random draw, though.
      Constraint c = Constraint::Horizontal{some(lines)};
      switch (i % 5) {
        case 0: c = Constraint::Parallel{some(lines), some(lines)}; break;
        case 1: c = Constraint::Distance{pick(), pick(), 3.0}; break;
        case 2: c = Constraint::OnLine{pick(), some(lines)}; break;
        case 3: c = Constraint::Concentric{some(circles), some(circles)}; break;
        default: c = Constraint::Radius{some(circles), 2.0}; break;
      }
      // A random pick may name the same entity twice, and a constraint the sketch refuses is
      // simply left out. Of the Distance and Radius rounds, 6, 9, 21 and 24 can get a position and
      // 1, 9 and 21 a formula, so some carry both.
      if (auto id = s.add_constraint(c)) {
        if (i % 3 == 0 && c.is_dimension()) s.dimension_positions.insert(*id, {0, 0});
        if (i % 4 == 1 && c.is_dimension()) s.expressions.insert(*id, "3");
      }
    }
    s.add_group(Group{{some(lines), some(lines)}, GroupKind::Rectangle{}});
    s.add_group(Group{{some(lines)}, GroupKind::LinearPattern{{some(circles)}, some(lines)}});
    s.construction.insert(some(lines));
    ASSERT_TRUE(s.validate()) << s.validate().error();

    std::vector<std::uint64_t> removing;
    for (const auto id : s.entities.ids)
      if (rng() % 3 == 0) removing.push_back(id);
    // The original s stays untouched and serves as the reference: the loops below work out from it
    // what must be left in t, without asking the removal code.
    Sketch t = s;
    t.remove_entities(removing);

    ASSERT_TRUE(t.validate()) << t.validate().error();
    const auto gone = [&](std::uint64_t id) { return std::ranges::find(removing, id) != removing.end(); };
    for (const auto& [id, e] : s.entities) EXPECT_EQ(t.entities.contains(id), !gone(id)) << id;
    for (const auto& [id, p] : s.points) {
      // A point goes only if a removed entity used it and no surviving one does. With both flags
      // set it is shared and stays; with neither set no entity ever used it, so it stays as well.
      bool of_removed = false, still_used = false;
      for (const auto& [eid, e] : s.entities) {
        const auto uses = e.points();
        if (std::ranges::find(uses, id) != uses.end()) (gone(eid) ? of_removed : still_used) = true;
      }
      EXPECT_EQ(t.points.contains(id), !of_removed || still_used) << id;
    }
    // In a valid sketch every reference resolves, so a constraint stays exactly when all of its do.
    for (const auto& [id, c] : s.constraints) {
      // The origin needs its own test because it has no entry in the points table; without it,
      // every constraint on 0 would be expected to go.
      const bool resolves = std::ranges::all_of(c.point_refs(), [&](auto p) { return p == 0 || t.points.contains(p); }) &&
                            std::ranges::all_of(c.entity_refs(), [&](auto e) { return t.entities.contains(e); });
      EXPECT_EQ(t.constraints.contains(id), resolves) << id;
    }
    for (const auto& [id, g] : s.groups) {
      const auto present = [&](auto e) { return t.entities.contains(e); };
      EXPECT_EQ(t.groups.contains(id), std::ranges::all_of(g.members, present) &&
                                           std::ranges::all_of(g.references(), present));
    }
    EXPECT_EQ(t.dimension_positions.size(),
              std::ranges::count_if(s.dimension_positions.ids, [&](auto id) { return t.constraints.contains(id); }));
  }
}

}  // namespace
}  // namespace ombric_sketch::model
