// Fully Define: the additions for small drawings, selections and switched-off lists, the refusal of a
// sketch that does not solve, and SolveSpace's solver agreeing that random line sketches end with no freedom
// and nothing redundant, with no point moved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ombric_sketch/fully_define.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/solver.hpp"
#include "sketch_support.hpp"
#include "solver_fixture.hpp"

#include "support/slvs_lines.hpp"

namespace ombric_sketch::model {
namespace {

using C = Constraint;
using fully_define::DefineOptions;
using fully_define::DefineResult;
using testing::line_on;
using testing::relate;

// Without a selection the whole sketch is treated. The second field switches the relations, and
// cases that set it to false expect an empty list of them.
const DefineOptions everything{std::nullopt, true, true};

// Looks up the added constraints in the order of their ids, so comparing the result with a literal
// list also checks the order in which fully_define reports them.
std::vector<Constraint> stored(const Sketch& s, const std::vector<std::uint64_t>& ids) {
  std::vector<Constraint> out;
  for (const auto id : ids) out.push_back(s.constraints[id]);
  return out;
}

// Fully defined where it was: no point moved past 1e-9, and a fresh solve agrees there is no freedom left.
void expect_defined_in_place(const Sketch& before, const Sketch& after) {
  // The loop runs over the points that existed before the call and finds each by id in the later
  // sketch.
  for (const auto& [id, p] : before.points) EXPECT_LE(p.distance(after.points[id]), 1e-9) << "point " << id;
  // The check solves a copy, so the caller's sketch stays as fully_define left it.
  Sketch again = after;
  const auto report = solver::solve(again, 100, 1e-7);
  EXPECT_EQ(report.status, solver::SolveStatus::FullyConstrained) << report.message;
  EXPECT_EQ(report.degrees_of_freedom, 0u);
  // Zero freedom alone would also hold with surplus constraints, so redundancy is checked
  // separately.
  EXPECT_EQ(report.redundant, 0u);
}

TEST(FullyDefine, FreeRectangle) {
  Sketch s;
  const auto sides = s.add_rectangle({2, 3}, {12, 8});
  ASSERT_TRUE(sides);
  const Sketch before = s;
  const auto r = s.fully_define(everything);
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->relations.empty());
  const auto corner = before.entities[(*sides)[0]].as<Entity::Line>()->start;
  // The lengths 12 - 2 = 10 and 8 - 3 = 5 set the size. The two distances from point 0, the
  // origin, then place the corner at (2, 3).
  EXPECT_EQ(stored(s, r->dimensions),
            (std::vector<Constraint>{C::Length{(*sides)[0], 10.0}, C::Length{(*sides)[1], 5.0},
                                     C::HorizontalDistance{0, corner, 2.0}, C::VerticalDistance{0, corner, 3.0}}));
  EXPECT_EQ(r->degrees_of_freedom, 0u);
  // The growth by exactly four shows that nothing was added beyond what the result reports.
  EXPECT_EQ(s.constraints.size(), before.constraints.size() + 4);
  expect_defined_in_place(before, s);
}

TEST(FullyDefine, SmallDrawings) {
  struct Case {
    const char* what;
    Sketch sketch;
    DefineOptions options;
    std::vector<Constraint> relations, dimensions;
  };
  std::vector<Case> cases;
  {
    Sketch s;
    const auto end = s.add_point(10, 0);
    // The line starts at point 0. Horizontal settles the y of its far end and the length its x, so
    // one relation and one dimension are enough.
    const auto line = line_on(s, 0, end);
    cases.push_back({"line from the origin along x", s, everything, {C::Horizontal{line}}, {C::Length{line, 10.0}}});
  }
  {
    Sketch s;
    // Points b and c have equal coordinates but are separate points, so the two lines are not
    // joined until a Coincident relation is added.
    const auto a = s.add_point(1, 1), b = s.add_point(5, 2), c = s.add_point(5, 2), d = s.add_point(8, 6);
    const auto first = line_on(s, a, b), second = line_on(s, c, d);
    // With a and d fixed, b and c keep four unknowns. Coincident removes two of them and the two
    // lengths remove the rest.
    relate(s, C::Fixed{a, 1, 1});
    relate(s, C::Fixed{d, 8, 6});
    // This is the square root of 4² + 1², or √17. The second line spans 3 by 4 and so has length
    // 5.
    const double slant = Vec2{1, 1}.distance(Vec2{5, 2});
    cases.push_back({"unjoined ends on top of each other",
                     s,
                     everything,
                     {C::Coincident{b, c}},
                     {C::Length{first, slant}, C::Length{second, 5.0}}});
    // Each free end slides on its circle until a distance from the origin holds it; the second distance
    // of the first end is redundant.
    cases.push_back({"the same, relations off",
                     s,
                     DefineOptions{std::nullopt, false, true},
                     {},
                     {C::Length{first, slant}, C::Length{second, 5.0}, C::HorizontalDistance{0, b, 5.0},
                      C::HorizontalDistance{0, c, 5.0}}});
  }
  {
    Sketch s;
    const auto p = s.add_point(0, 5);
    // VerticalPoints holds x on the axis, which leaves only the height of 5 to be dimensioned.
    cases.push_back(
        {"point on the y axis", s, everything, {C::VerticalPoints{0, p}}, {C::VerticalDistance{0, p, 5.0}}});
  }
  {
    Sketch s;
    const auto p = s.add_point(0, 0);
    // The Coincident with the origin is expected in the list of dimensions, although relations are
    // switched on. It replaces two distances of zero.
    cases.push_back({"point at the origin", s, everything, {}, {C::Coincident{p, 0}}});
  }
  {
    Sketch s;
    s.add_line(1, 1, 4, 5);
    // The origin is point 0, so the ends made by add_line are points 1 and 2. Fixing both leaves
    // nothing to add.
    relate(s, C::Fixed{1, 1, 1});
    relate(s, C::Fixed{2, 4, 5});
    cases.push_back({"already fully defined", s, everything, {}, {}});
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // fully_define changes the sketch in place, so the copy for comparison has to be taken first.
    const Sketch before = c.sketch;
    const auto r = c.sketch.fully_define(c.options);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(stored(c.sketch, r->relations), c.relations);
    EXPECT_EQ(stored(c.sketch, r->dimensions), c.dimensions);
    EXPECT_EQ(r->degrees_of_freedom, 0u);
    expect_defined_in_place(before, c.sketch);
  }
}

TEST(FullyDefine, CircleAndArcTakeTheirSizesFirst) {
  Sketch s;
  const auto circle = s.add_circle(0, 0, 2);
  const auto arc = s.add_arc(4, 0, 5, 0, 4, 1);
  const Sketch before = s;
  // Relations are off, so position and size must be settled by the reported dimensions alone.
  const auto r = s.fully_define(DefineOptions{std::nullopt, false, true});
  ASSERT_TRUE(r) << r.error();
  // ASSERT is needed because the next lines index the first two dimensions.
  ASSERT_GE(r->dimensions.size(), 2u);
  // A circle gets a diameter, 2 · 2 = 4, and an arc a radius: from (4, 0) to (5, 0) it is 1. Both
  // must come before the dimensions that place the geometry.
  EXPECT_EQ(s.constraints[r->dimensions[0]], C(C::Diameter{circle, 4.0}));
  EXPECT_EQ(s.constraints[r->dimensions[1]], C(C::Radius{arc, 1.0}));
  EXPECT_EQ(r->degrees_of_freedom, 0u);
  expect_defined_in_place(before, s);
}

TEST(FullyDefine, SelectionDimensionsOnlyItsGeometry) {
  Sketch s;
  const auto first = s.add_rectangle({2, 3}, {12, 8});
  const auto second = s.add_rectangle({20, 3}, {30, 8});
  const auto free_point = s.add_point(40, 40);
  ASSERT_TRUE(first && second);
  const Sketch before = s;
  const auto r =
      s.fully_define(DefineOptions{std::vector<std::uint64_t>((*first).begin(), (*first).end()), true, true});
  ASSERT_TRUE(r) << r.error();
  // These are as many as a free rectangle needs when it is alone in the sketch.
  EXPECT_EQ(r->dimensions.size(), 4u);
  // The second rectangle keeps 4 freedoms and the lone point 2.
  EXPECT_EQ(r->degrees_of_freedom, 6u) << "the other rectangle and the free point";
  // Point 0 is admitted although it was not selected, because the dimensions that place the
  // rectangle are measured from the origin.
  std::vector<std::uint64_t> own{0};
  for (const auto line : *first) {
    const auto* l = before.entities[line].as<Entity::Line>();
    own.insert(own.end(), {l->start, l->end});
  }
  for (const auto id : r->dimensions) {
    // A dimension that touched the other rectangle or the free point would refer to an id outside
    // these two lists.
    for (const auto p : s.constraints[id].point_refs()) EXPECT_NE(std::ranges::find(own, p), own.end()) << p;
    for (const auto e : s.constraints[id].entity_refs()) EXPECT_NE(std::ranges::find(*first, e), (*first).end()) << e;
  }
  EXPECT_EQ(s.points[free_point], before.points[free_point]);
  Sketch empty_selection = before;
  // One id belongs to a point and the other is not in use. A selection without usable entities
  // must lead to success with no additions, not to treating the whole sketch.
  const auto none =
      empty_selection.fully_define(DefineOptions{std::vector<std::uint64_t>{free_point, 9999}, true, true});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->relations.empty() && none->dimensions.empty()) << "ids that are no entities are ignored";
}

TEST(FullyDefine, RefusesAConflict) {
  Sketch s;
  const auto p = s.add_point(0, 0);
  relate(s, C::Fixed{p, 0, 0});
  // The same point is fixed at (0, 0) and at (1, 0), which cannot both hold.
  relate(s, C::Fixed{p, 1, 0});
  const Sketch before = s;
  const auto r = s.fully_define(everything);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Solve the sketch first: Conflicting constraints: they cannot all be met");
  // A refusal must leave the sketch exactly as it was, with no additions half made.
  EXPECT_EQ(s, before);
}

// Random sketches of circles (some about the origin itself), arcs, ellipses and lines at sizes from 1 to
// 1000, some sharing points: every one ends fully defined where it lay, with nothing redundant.
TEST(FullyDefine, MixedCurvesEndFullyDefined) {
  std::mt19937_64 rng(9111);
  std::uniform_real_distribution<double> unit(-1.0, 1.0), turn(0.4, 2.0);
  std::uniform_int_distribution<int> kind(0, 4);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    Sketch s;
    const int count = std::uniform_int_distribution<int>(2, 5)(rng);
    for (int i = 0; i < count; ++i) {
      // The first shape is at size 1000 and the rest between 1 and 20, so every round mixes
      // scales. The centres lie within three sizes of the origin in x and y.
      const double size = i == 0 ? 1000.0 : std::uniform_real_distribution<double>(1.0, 20.0)(rng);
      const Vec2 c{size * unit(rng) * 3, size * unit(rng) * 3};
      switch (kind(rng)) {
        case 0:
          // The circle is centred on point 0 itself instead of on a new point at the same place.
          testing::add(s, Entity::Circle{0, size});
          break;
        case 1:
          s.add_circle(c.x, c.y, size);
          break;
        case 2: {
          // The start angle and the sweep are each between 0.4 and 2 radians, so the arc is
          // neither tiny nor close to a full turn.
          const double a = turn(rng), b = a + turn(rng);
          s.add_arc(c.x, c.y, c.x + size * std::cos(a), c.y + size * std::sin(a), c.x + size * std::cos(b),
                    c.y + size * std::sin(b));
          break;
        }
        case 3:
          ASSERT_TRUE(s.add_ellipse(c, c + Vec2{size, size / 2}, size / 3));
          break;
        default: {
          // The line starts at the last point listed, which ties it to geometry drawn earlier in
          // the round. Its end is placed relative to c, not to that start.
          const auto start = s.points.empty() ? s.add_point(c.x, c.y) : s.points.ids.back();
          line_on(s, start, s.add_point(c.x + size, c.y + size * unit(rng)));
        }
      }
    }
    const Sketch before = s;
    const auto r = s.fully_define(everything);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->degrees_of_freedom, 0u);
    expect_defined_in_place(before, s);
  }
}

using sketch_testing::reference_freedom;

// Random sketches of lines: some chained, some drawn along an axis, some ends dropped on others or on
// the y axis, lone points there, a few lines held equal. Fully defined, the reference finds no freedom
// and no redundancy.
TEST(FullyDefine, ReferenceSolverFindsNoFreedom) {
  std::mt19937_64 rng(111);
  std::uniform_real_distribution<double> coordinate(-10.0, 10.0);
  std::uniform_int_distribution<int> coin(0, 3);
  std::set<std::uint8_t> added;  // kinds the rounds added, so that every candidate list is exercised
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE(round);
    Sketch s;
    const int count = std::uniform_int_distribution<int>(1, 4)(rng);
    std::vector<std::uint64_t> lines;
    Vec2 last{coordinate(rng), coordinate(rng)};
    std::uint64_t last_point = s.add_point(last.x, last.y);
    for (int i = 0; i < count; ++i) {
      Vec2 start = last;
      std::uint64_t a = last_point;
      // coin draws 0 to 3, so each such branch is taken about one time in four.
      if (coin(rng) == 0) {  // a new start, sometimes on an axis or on the last end without a join
        start = Vec2{coordinate(rng), coordinate(rng)};
        if (coin(rng) == 0) start.x = 0.0;
        // This comes after the axis choice and overrides it. The point added next then lies on the
        // last end but has its own id.
        if (coin(rng) == 0) start = last;
        a = s.add_point(start.x, start.y);
      }
      Vec2 end{coordinate(rng), coordinate(rng)};
      if (coin(rng) == 0)
        end.y = start.y;
      else if (coin(rng) == 0)
        end.x = start.x;
      // Lines shorter than 1 are replaced by one of length √5, so no line is drawn with nearly
      // coincident ends. The replacement runs along neither axis.
      if (end.distance(start) < 1.0) end = start + Vec2{2.0, 1.0};
      const auto b = s.add_point(end.x, end.y);
      lines.push_back(line_on(s, a, b));
      last = end;
      last_point = b;
    }
    if (coin(rng) == 0) s.add_point(0.0, coordinate(rng));  // a lone point on the y axis
    if (lines.size() >= 2 && coin(rng) == 0) {
      const auto la = *s.line(lines[0]), lb = *s.line(lines[1]);
      relate(s, C::Equal{lines[0], lines[1]});
      // Drawn equal: the second line's end moved to the first one's length.
      const Vec2 d = lb.second - lb.first;
      // The direction is kept and the length scaled: a first line of 6 and a second of 3 give the
      // factor 2. Dividing by d.length() works because lines are drawn at least 1 long.
      const Vec2 e = lb.first + d * (la.first.distance(la.second) / d.length());
      // The end point is overwritten under its own id, so a further line chained to it follows.
      // This happens before the copy below, so the move does not count as one made by
      // fully_define.
      s.points.insert(s.entities[lines[1]].as<Entity::Line>()->end, e);
    }
    const Sketch before = s;
    const auto r = s.fully_define(everything);
    ASSERT_TRUE(r) << r.error();
    // ASSERT ends the test at the first round with freedom left, before the reference solver is
    // asked.
    ASSERT_EQ(r->degrees_of_freedom, 0u);
    expect_defined_in_place(before, s);
    // A separate solver judges the finished sketch, so an error shared by fully_define and the
    // project's own solve can still be noticed.
    const auto reference = reference_freedom(s);
    EXPECT_EQ(reference.result, SLVS_RESULT_OKAY);
    EXPECT_EQ(reference.dof, 0);
    for (const auto& ids : {r->relations, r->dimensions})
      for (const auto id : ids) added.insert(s.constraints[id].tag());
  }
  // Each of these kinds must have turned up in at least one round. Changing the seed, the number
  // of rounds or the order of the random draws can make one of them disappear and fail this check.
  for (const C& kind : {C(C::Coincident{}), C(C::Horizontal{}), C(C::Vertical{}), C(C::VerticalPoints{}),
                        C(C::Length{}), C(C::HorizontalDistance{}), C(C::VerticalDistance{})})
    EXPECT_TRUE(added.contains(kind.tag())) << int(kind.tag());
}

}  // namespace
}  // namespace ombric_sketch::model
