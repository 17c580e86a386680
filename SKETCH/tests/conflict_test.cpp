// Conflicts: narrowing to a set that fails alone and needs every member (checked by brute force), fixes
// that solve and are ranked by movement, and feasible values at the analytic edge of what a triangle or a
// tangent ray allows. Links between relations through shared points, ring by ring.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

#include "ombric_sketch/fix.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/solver.hpp"
#include "solver_fixture.hpp"

namespace ombric_sketch::model {
namespace {

using C = Constraint;
using testing::line_on;
using testing::relate;

// The same limits go to the narrowing, the fixes and the brute-force solves, so all of them judge
// "solved" alike. The 1e-6 margins used below leave ten times this tolerance.
constexpr std::size_t ITERATIONS = 100;
constexpr double TOLERANCE = 1e-7;

// The sketch is taken by value because solving moves its points; the caller's drawing stays as it
// was.
bool solves(Sketch s) { return solver::solve(s, ITERATIONS, TOLERANCE).solved(); }

// Only the listed relations and dimensions kept.
Sketch keeping(Sketch s, const std::vector<std::uint64_t>& ids) {
  // Geometry stays as drawn and only relations go. Annotations are pruned afterwards, so none is
  // left belonging to a relation that has been dropped.
  s.constraints.retain([&](std::uint64_t id, const Constraint&) { return std::ranges::find(ids, id) != ids.end(); });
  s.prune_annotations();
  return s;
}

// A triangle drawn with sides 3 (bottom), 4 (right) and 5 (the hypotenuse).
struct Triangle {
  Sketch sketch;
  std::uint64_t bottom, right, hypotenuse;
};

// The sides share corner points by id, so the triangle stays closed without coincidences. Nothing
// is pinned and the right angle is merely drawn, so a test that adds lengths leaves the shape free
// to turn and bend.
Triangle triangle() {
  Triangle t;
  Sketch& s = t.sketch;
  const auto a = s.add_point(0, 0), b = s.add_point(3, 0), c = s.add_point(3, 4);
  t.bottom = line_on(s, a, b);
  t.right = line_on(s, b, c);
  t.hypotenuse = line_on(s, c, a);
  return t;
}

// What the fix's sketch moved, measured here from the points themselves.
void expect_moves_as_listed(const Sketch& before, const fix::Fix& f) {
  // The list must run from the largest move to the smallest, with equal moves in ascending id.
  // Starting at 1 lets an empty or single-entry list pass.
  for (std::size_t i = 1; i < f.moved.size(); ++i) {
    const auto& [ia, da] = f.moved[i - 1];
    const auto& [ib, db] = f.moved[i];
    EXPECT_TRUE(da > db || (da == db && ia < ib)) << "moved out of order at " << i;
  }
  for (const auto& [id, e] : f.sketch.entities) {
    double largest = 0.0;
    // An entity's move is the largest distance covered by any of its points, so a line that turns
    // about one held end counts by its other end.
    for (const auto p : e.points()) largest = std::max(largest, before.point(p)->distance(*f.sketch.point(p)));
    const auto listed = std::ranges::find(f.moved, id, [](const auto& m) { return m.first; });
    // The comparisons are exact: an entity that moved at all must be listed, with the very
    // distance computed here, and one that stayed put must be absent.
    if (largest == 0.0) {
      EXPECT_EQ(listed, f.moved.end()) << id;
    } else {
      ASSERT_NE(listed, f.moved.end()) << id;
      EXPECT_EQ(listed->second, largest) << id;
    }
  }
}

// Each fix carries a finished sketch. It must solve again from a copy with no redundant relation,
// and differ by exactly one step: one relation removed or one dimension made driven.
void expect_sound(const Sketch& before, const std::vector<fix::Fix>& fixes) {
  for (const fix::Fix& f : fixes) {
    Sketch again = f.sketch;
    const auto report = solver::solve(again, ITERATIONS, TOLERANCE);
    EXPECT_TRUE(report.solved()) << report.message;
    EXPECT_EQ(report.redundant, 0u);
    EXPECT_EQ(f.remove.size() + f.make_driven.size(), 1u);
    for (const auto id : f.remove) EXPECT_FALSE(f.sketch.constraints.contains(id));
    for (const auto id : f.make_driven) EXPECT_TRUE(f.sketch.driven.contains(id));
    expect_moves_as_listed(before, f);
  }
}

// Relies on moved being sorted largest first, which expect_moves_as_listed checks; an empty list
// means that nothing moved.
double largest_move(const fix::Fix& f) { return f.moved.empty() ? 0.0 : f.moved.front().second; }

TEST(Conflict, SolvableSketchHasNone) {
  Triangle t = triangle();
  // The side is drawn 3 long, so the relation already holds. The comparison with before shows that
  // asking for conflicts and fixes leaves the sketch untouched.
  relate(t.sketch, C::Length{t.bottom, 3.0});
  const Sketch before = t.sketch;
  EXPECT_EQ(t.sketch.minimal_conflict(ITERATIONS, TOLERANCE), std::nullopt);
  EXPECT_TRUE(t.sketch.fix_suggestions(5, ITERATIONS, TOLERANCE).empty());
  EXPECT_EQ(t.sketch, before);
}

TEST(Conflict, TwoDistancesBetweenTheSamePoints) {
  Sketch s;
  const auto a = s.add_point(0, 0), b = s.add_point(10, 0);
  relate(s, C::Fixed{a, 0, 0});
  line_on(s, a, b);
  const auto ten = relate(s, C::Distance{a, b, 10.0});
  const auto twelve = relate(s, C::Distance{a, b, 12.0});
  const Sketch before = s;
  // The pin on a is not part of the answer: the two distances contradict each other wherever a
  // lies.
  EXPECT_EQ(s.minimal_conflict(ITERATIONS, TOLERANCE), (std::vector<std::uint64_t>{ten, twelve}));

  const auto fixes = s.fix_suggestions(10, ITERATIONS, TOLERANCE);
  EXPECT_EQ(s, before);
  expect_sound(before, fixes);
  // The limit of 10 is not reached: two dimensions, each made driven or deleted, give four fixes.
  ASSERT_EQ(fixes.size(), 4u);
  // Drawn at 10, so the 12 goes without moving anything; made driven before deleted.
  EXPECT_EQ(fixes[0].make_driven, std::vector<std::uint64_t>{twelve});
  EXPECT_EQ(fixes[1].remove, std::vector<std::uint64_t>{twelve});
  EXPECT_TRUE(fixes[0].moved.empty());
  EXPECT_TRUE(fixes[1].moved.empty());
  EXPECT_EQ(fixes[2].make_driven, std::vector<std::uint64_t>{ten});
  EXPECT_EQ(fixes[3].remove, std::vector<std::uint64_t>{ten});
  // With the 10 released, the 12 holds. a is pinned at the origin, so b makes the whole move of 12
  // - 10 = 2.
  EXPECT_NEAR(largest_move(fixes[2]), 2.0, 1e-6);
  EXPECT_NEAR(fixes[2].sketch.constraints[ten].as<C::Distance>()->value, 12.0, 1e-6) << "driven, it reads the geometry";
}

TEST(Conflict, TriangleBreakingItsInequality) {
  Triangle t = triangle();
  Sketch& s = t.sketch;
  const auto three = relate(s, C::Length{t.bottom, 3.0});
  const auto four = relate(s, C::Length{t.right, 4.0});
  // 3 + 4 = 7 is less than 10, so the three lengths cannot close a triangle, while any two of them
  // can hold together. That makes all three members of the minimal set.
  const auto ten = relate(s, C::Length{t.hypotenuse, 10.0});
  const Sketch before = s;
  const auto conflict = s.minimal_conflict(ITERATIONS, TOLERANCE);
  ASSERT_TRUE(conflict);
  EXPECT_EQ(*conflict, (std::vector<std::uint64_t>{three, four, ten}));

  const auto fixes = s.fix_suggestions(10, ITERATIONS, TOLERANCE);
  EXPECT_EQ(s, before);
  expect_sound(before, fixes);
  ASSERT_EQ(fixes.size(), 6u);
  // Releasing the 10 leaves the sides of 3 and 4 as drawn, so these two fixes move nothing and
  // come first.
  EXPECT_EQ(fixes[0].make_driven, std::vector<std::uint64_t>{ten});
  EXPECT_EQ(fixes[1].remove, std::vector<std::uint64_t>{ten});
  EXPECT_TRUE(fixes[0].moved.empty() && fixes[1].moved.empty());
  EXPECT_EQ(fixes[0].sketch.constraints[ten], C(C::Length{t.hypotenuse, 5.0})) << "a driven length reads the geometry";
  // The rest move geometry: least first, a driven dimension before a deletion that moves as far.
  std::vector<std::pair<std::uint64_t, bool>> rest;
  // Starting at 2 compares the first moving fix with the last still one. Each must move more than
  // 1: keeping the 10 stretches a hypotenuse drawn at 5, so one of its ends travels at least 2.5.
  for (std::size_t i = 2; i < fixes.size(); ++i) {
    EXPECT_GT(largest_move(fixes[i]), 1.0);
    EXPECT_LE(largest_move(fixes[i - 1]), largest_move(fixes[i]));
    // When the moves are equal, a deletion must not come directly before a driven dimension.
    if (largest_move(fixes[i - 1]) == largest_move(fixes[i])) {
      EXPECT_FALSE(!fixes[i - 1].remove.empty() && fixes[i].remove.empty()) << i;
    }
    const bool driven = !fixes[i].make_driven.empty();
    rest.emplace_back(driven ? fixes[i].make_driven[0] : fixes[i].remove[0], driven);
  }
  // Which of three and four ranks first is left open, so the pairs are sorted before comparing.
  // false sorts before true, which puts the deletion of an id ahead of its driven form.
  std::ranges::sort(rest);
  EXPECT_EQ(rest,
            (std::vector<std::pair<std::uint64_t, bool>>{{three, false}, {three, true}, {four, false}, {four, true}}));

  // A limit of 1 must return the best fix of the full ranking, not just the first one found.
  const auto best = s.fix_suggestions(1, ITERATIONS, TOLERANCE);
  ASSERT_EQ(best.size(), 1u);
  EXPECT_EQ(best[0], fixes[0]);
}

TEST(Conflict, RelationsAreOfferedOnlyAsDeletions) {
  Sketch s;
  const auto a = s.add_point(0, 0), b = s.add_point(10, 0), c = s.add_point(0, 10);
  relate(s, C::Fixed{a, 0, 0});
  const auto first = line_on(s, a, b), second = line_on(s, a, c);
  const auto square = relate(s, C::Perpendicular{first, second});
  // The lines are drawn at 90 degrees and the angle asks for 60, so square holds as drawn and
  // angle does not.
  const auto angle = relate(s, C::Angle{first, second, std::numbers::pi / 3.0});
  const Sketch before = s;
  ASSERT_EQ(s.minimal_conflict(ITERATIONS, TOLERANCE), (std::vector<std::uint64_t>{square, angle}));
  const auto fixes = s.fix_suggestions(10, ITERATIONS, TOLERANCE);
  expect_sound(before, fixes);
  // Three fixes, not four: the angle has a value and can be made driven, while the perpendicular
  // has none to read from the geometry and can only be deleted.
  ASSERT_EQ(fixes.size(), 3u);
  EXPECT_EQ(fixes[0].make_driven, std::vector<std::uint64_t>{angle});
  EXPECT_EQ(fixes[1].remove, std::vector<std::uint64_t>{angle});
  EXPECT_EQ(fixes[2].remove, std::vector<std::uint64_t>{square});
  EXPECT_TRUE(fixes[2].make_driven.empty());
  EXPECT_GT(largest_move(fixes[2]), 1.0);
  // Closing the lines from 90 to 60 degrees must turn them about a, which its pin keeps at the
  // origin to within the solver's tolerance.
  EXPECT_LE(fixes[2].sketch.points[a].length(), 1e-7) << "held";
}

// Random sheets: a few triangles drawn valid, one given lengths it cannot meet, beside lines under
// relations that hold. The narrowed set fails alone, and without any one member it solves.
TEST(Conflict, NarrowedSetIsMinimalByBruteForce) {
  // The fixed seed gives the same sequence of draws on each run, and the trace names the round
  // that failed.
  std::mt19937_64 rng(110);
  // The factor stretches the broken hypotenuse to between 12.5 and 20, well past the 3 + 4 = 7
  // that its other sides can span.
  std::uniform_real_distribution<double> coordinate(-50.0, 50.0), stretch(2.5, 4.0);
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    Sketch s;
    const int count = std::uniform_int_distribution<int>(2, 4)(rng);
    const int broken = std::uniform_int_distribution<int>(0, count - 1)(rng);
    std::vector<std::uint64_t> broken_ids;
    for (int k = 0; k < count; ++k) {
      const Vec2 o{coordinate(rng), coordinate(rng)};
      // Each triangle has its own points, so no relation ties it to another. The horizontal added
      // below holds as drawn, also on the broken triangle, and must stay out of the conflict.
      const auto a = s.add_point(o.x, o.y), b = s.add_point(o.x + 3, o.y), c = s.add_point(o.x + 3, o.y + 4);
      const auto ab = line_on(s, a, b), bc = line_on(s, b, c), ca = line_on(s, c, a);
      const std::vector<std::uint64_t> lengths = {relate(s, C::Length{ab, 3.0}), relate(s, C::Length{bc, 4.0}),
                                                  relate(s, C::Length{ca, k == broken ? 5.0 * stretch(rng) : 5.0})};
      relate(s, C::Horizontal{ab});
      if (k == broken) broken_ids = lengths;
    }
    const auto conflict = s.minimal_conflict(ITERATIONS, TOLERANCE);
    ASSERT_TRUE(conflict);
    EXPECT_FALSE(solves(keeping(s, *conflict)));
    // Minimality is tested directly: leave out one member at a time, and the remaining relations
    // must solve.
    for (std::size_t j = 0; j < conflict->size(); ++j) {
      std::vector<std::uint64_t> without = *conflict;
      without.erase(without.begin() + static_cast<std::ptrdiff_t>(j));
      EXPECT_TRUE(solves(keeping(s, without))) << "member " << (*conflict)[j] << " is not needed";
    }
    // Members must come from the broken triangle's lengths. As any two of those can be met, a set
    // that fails has to hold all three.
    for (const auto id : *conflict) EXPECT_NE(std::ranges::find(broken_ids, id), broken_ids.end()) << id;
  }
}

TEST(FeasibleValue, TriangleSideReachesTheSumOfTheOthers) {
  Triangle t = triangle();
  Sketch& s = t.sketch;
  relate(s, C::Length{t.bottom, 3.0});
  relate(s, C::Length{t.right, 4.0});
  const auto side = relate(s, C::Length{t.hypotenuse, 5.0});
  const Sketch before = s;
  // With sides 3 and 4 the third can lie between 1 and 7. A request of 10 comes back as 7 and one
  // of 0.5 as 1, the end of the range nearest to the request.
  const auto longest = s.feasible_value(side, ITERATIONS, 10.0, TOLERANCE);
  ASSERT_TRUE(longest);
  EXPECT_NEAR(*longest, 7.0, 1e-6);
  EXPECT_LE(*longest, 10.0);
  const auto shortest = s.feasible_value(side, ITERATIONS, 0.5, TOLERANCE);
  ASSERT_TRUE(shortest);
  EXPECT_NEAR(*shortest, 1.0, 1e-6);
  EXPECT_EQ(s.feasible_value(side, ITERATIONS, 6.0, TOLERANCE), std::nullopt) << "already possible";
  const auto negative = s.feasible_value(side, ITERATIONS, -1.0, TOLERANCE);
  ASSERT_TRUE(negative) << "no length at all is infeasible too";
  EXPECT_NEAR(*negative, 1.0, 1e-6);
  // An empty result also covers ids that name no dimension, so by itself it does not prove that
  // the requested value is possible.
  EXPECT_EQ(s.feasible_value(t.hypotenuse, ITERATIONS, 10.0, TOLERANCE), std::nullopt) << "a line, not a dimension";
  EXPECT_EQ(s.feasible_value(9999, ITERATIONS, 10.0, TOLERANCE), std::nullopt);
  EXPECT_EQ(s, before);
}

// A side of 3 and one of 4 leave the third anywhere in [1, 7]: from random drawn triangles, requests past
// either end come back within the bisection's reach of that end.
TEST(FeasibleValue, RandomTrianglesMeetTheTriangleInequality) {
  std::mt19937_64 rng(111);
  // The turn stays away from 0 and π, so the drawn triangles are never flat.
  std::uniform_real_distribution<double> side(1.0, 6.0), turn(0.3, 2.8);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    const double p = side(rng), q = side(rng), angle = turn(rng);
    Sketch s;
    const auto a = s.add_point(0, 0), b = s.add_point(p, 0), c = s.add_point(q * std::cos(angle), q * std::sin(angle));
    relate(s, C::Length{line_on(s, a, b), p});
    relate(s, C::Length{line_on(s, a, c), q});
    const auto third = line_on(s, b, c);
    // Measuring the drawn side gives the dimension a value that already holds, so the search
    // starts from a solved sketch.
    const double drawn = *s.measure(third);
    const auto d = relate(s, C::Length{third, drawn});
    const double high = p + q, low = std::abs(p - q);
    const auto up = s.feasible_value(d, ITERATIONS, high + 5.0, TOLERANCE);
    ASSERT_TRUE(up);
    EXPECT_NEAR(*up, high, 1e-6);
    // With nearly equal sides the lower end is close to zero, and such rounds skip this half. For
    // p = 5 and q = 2 the requests are 12 and 1.5, and the answers 7 and 3.
    if (low > 0.2) {
      const auto down = s.feasible_value(d, ITERATIONS, low / 2.0, TOLERANCE);
      ASSERT_TRUE(down);
      EXPECT_NEAR(*down, low, 1e-6);
    }
  }
}

// A ray from the origin at a dimensioned angle below a fixed horizontal line must meet a circle of radius 6
// about (10, -4): the angle runs from atan(4/10) - asin(6/√116) up to atan(4/10) + asin(6/√116) below.
TEST(FeasibleValue, NegativeAngleInPositiveDegrees) {
  Sketch s;
  const auto far = s.add_point(10, 0), hub = s.add_point(10, -4);
  // The tip 30 degrees below the axis, on the circle's near side.
  const double drawn = 30.0 * std::numbers::pi / 180.0;
  const Vec2 u{std::cos(drawn), -std::sin(drawn)};
  const double along = u.dot(s.points[hub]);
  // The smaller root of |t·u - hub|² = 36, with |hub|² = 116, is the nearer crossing of ray and
  // circle. Here along ≈ 10.66, so t ≈ 10.66 - √(113.64 - 80) ≈ 4.86.
  const double t = along - std::sqrt(along * along - (116.0 - 36.0));
  const auto tip = s.add_point(t * u.x, t * u.y);
  relate(s, C::Fixed{far, 10, 0});
  relate(s, C::Fixed{hub, 10, -4});
  const auto axis = line_on(s, 0, far), ray = line_on(s, 0, tip);
  relate(s, C::Distance{hub, tip, 6.0});
  // The stored angle is in radians and negative, since the ray lies below the axis, while
  // feasible_value below takes and returns positive degrees.
  const auto angle = relate(s, C::Angle{axis, ray, -drawn});
  const Sketch before = s;
  ASSERT_TRUE(solves(s));
  // About 21.8 + 33.9 = 55.7 degrees, where the ray just touches the circle. A request of 50 is
  // therefore possible, and one of 70 comes back as this limit.
  const double steepest = (std::atan(0.4) + std::asin(6.0 / std::sqrt(116.0))) * 180.0 / std::numbers::pi;
  EXPECT_EQ(s.feasible_value(angle, ITERATIONS, 50.0, TOLERANCE), std::nullopt) << "50 below the axis is possible";
  const auto v = s.feasible_value(angle, ITERATIONS, 70.0, TOLERANCE);
  ASSERT_TRUE(v);
  EXPECT_NEAR(*v, steepest, 1e-5);
  EXPECT_EQ(s, before);
  // The answer is written back through with_value into a copy and solved, to show that the value
  // can be reached and that the tip stays below the axis.
  Sketch at = s;
  *at.constraints.get_mut(angle) = *at.constraints[angle].with_value(*v);
  ASSERT_TRUE(solver::solve(at, ITERATIONS, TOLERANCE).solved());
  EXPECT_LT(at.points[tip].y, 0.0) << "the angle keeps its sign";
}

TEST(ConnectedRelations, RingsThroughSharedPoints) {
  Sketch s;
  const auto a = s.add_point(1, 0), b = s.add_point(2, 0), c = s.add_point(3, 0), d = s.add_point(4, 0);
  const auto lone = s.add_line(10, 10, 20, 10);
  const auto ab = line_on(s, a, b), cd = line_on(s, c, d);
  const auto on_ab = relate(s, C::Horizontal{ab});
  const auto join = relate(s, C::Coincident{b, c});                       // ring 1 from on_ab: shares b
  const auto far = relate(s, C::Length{cd, 1.0});                         // ring 2: through c
  const auto via_origin_1 = relate(s, C::HorizontalDistance{0, d, 4.0});  // ring 3: through d
  // This relation shares just the origin with via_origin_1. If the origin counted as a link, the
  // two would appear in each other's results.
  const auto via_origin_2 = relate(s, C::HorizontalDistance{0, s.add_point(9, 9), 9.0});
  const auto on_lone = relate(s, C::Horizontal{lone});
  // The list starts with the relation itself and goes outwards ring by ring. via_origin_1 is
  // reached through d, and the search stops there because its other point is the origin.
  EXPECT_EQ(s.connected_relations(s.constraints[on_ab]), (std::vector<std::uint64_t>{on_ab, join, far, via_origin_1}));
  EXPECT_EQ(s.connected_relations(s.constraints[via_origin_2]), std::vector<std::uint64_t>{via_origin_2})
      << "the origin links nothing";
  EXPECT_EQ(s.connected_relations(s.constraints[on_lone]), std::vector<std::uint64_t>{on_lone});
  // The proposed vertical is not in the sketch and has no id, so the result holds just the
  // existing relation that touches the same line.
  EXPECT_EQ(s.connected_relations(C::Vertical{lone}), std::vector<std::uint64_t>{on_lone}) << "proposed";
  Sketch bare;
  const auto only = bare.add_line(0, 1, 2, 3);
  EXPECT_TRUE(bare.connected_relations(C::Horizontal{only}).empty()) << "a proposed relation is not listed";
}

}  // namespace
}  // namespace ombric_sketch::model
