// Arc conditions: a distance read as its two ends, rewritten to measure to a circle's centre, near or far
// edge at the value the geometry has (checked against plain distances from the centres), and refused
// with the Part's sentences where no such edge distance exists.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "ombric_sketch/arc_condition.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/solver.hpp"
#include "sketch_support.hpp"

namespace ombric_sketch::model {
namespace {

using arc_condition::DimensionEnd;
using C = Constraint;
using End = DimensionEnd::Kind;
using testing::must;

constexpr ArcCondition Min = ArcCondition::Min, Max = ArcCondition::Max;
// Measuring to the centre is the absence of a condition. Point and line ends carry the same empty
// value in the expectations below.
constexpr std::optional<ArcCondition> Centre = std::nullopt;

// These sentences are compared word for word in the refusal cases, so a change of wording must be
// made in both places.
constexpr const char* not_an_arc_end = "An arc condition is for a distance to a circle's or an arc's centre.";
constexpr const char* set_by_formula = "A formula sets this distance; clear its formula to change what it measures to.";
constexpr const char* rounds_overlap =
    "The circles reach over each other, so those edges have no distance between them; measure to a centre or a "
    "far edge.";
constexpr const char* round_overlaps =
    "The circle reaches over what this measures from, so it has no near edge to measure to; measure to its centre "
    "or far edge.";

// Dereferences without a check, so the id has to name a circle.
std::uint64_t center_of(const Sketch& s, std::uint64_t circle) {
  return s.entities[circle].as<Entity::Circle>()->center;
}

// Takes one dimension from centre to far edge, near edge and back. The point lies 10 from the
// centre of a circle of radius 2, so the values run 10, 12, 8, 10. The dimension keeps its id
// throughout, which is how its name, driven mark and label stay attached.
TEST(ArcCondition, PointToCircleThroughEveryCondition) {
  Sketch s;
  const auto p = s.add_point(10, 0);
  const auto circle = s.add_circle(0, 0, 2);
  const auto centre = center_of(s, circle);
  const auto d = must(s.add_constraint(C::Distance{p, centre, 10.0}));
  ASSERT_TRUE(s.set_dimension_name(d, "Reach"));
  ASSERT_TRUE(s.set_driven(d, true));
  s.dimension_positions.insert(d, Vec2{4, 5});
  // Kept to show that a rewrite changes the dimension and not the geometry.
  const auto points = s.points;

  // Only round ends are listed; the plain point `p` does not appear.
  EXPECT_EQ(s.arc_ends(d), (std::vector<std::pair<std::uint64_t, std::optional<ArcCondition>>>{{circle, Centre}}));
  ASSERT_TRUE(s.set_arc_condition_on(d, circle, Max));
  EXPECT_EQ(s.constraints[d], C(C::PointRoundDistance{p, circle, 12.0, Max}));
  ASSERT_TRUE(s.set_arc_condition_on(d, circle, Min));
  EXPECT_EQ(s.constraints[d], C(C::PointRoundDistance{p, circle, 8.0, Min}));
  EXPECT_EQ(s.arc_ends(d), (std::vector<std::pair<std::uint64_t, std::optional<ArcCondition>>>{{circle, Min}}));
  ASSERT_TRUE(s.set_arc_condition_on(d, circle, Centre));
  EXPECT_EQ(s.constraints[d], C(C::Distance{p, centre, 10.0}));

  EXPECT_EQ(s.points, points) << "nothing moves";
  EXPECT_EQ(s.dimension_names[d], "Reach");
  EXPECT_TRUE(s.driven.contains(d));
  EXPECT_EQ(s.dimension_positions[d], (Vec2{4, 5}));
  EXPECT_TRUE(s.validate());
}

// Centres 5 apart with radii of 1: near to near is 3, centre to near 4, centre to centre 5, centre
// to far 6 and far to far 7. The kind of relation changes along with the ends.
TEST(ArcCondition, TwoCircles) {
  Sketch s;
  const auto c1 = s.add_circle(0, 0, 1);
  const auto c2 = s.add_circle(5, 0, 1);
  const auto m1 = center_of(s, c1), m2 = center_of(s, c2);
  const auto d = must(s.add_constraint(C::RoundRoundDistance{c1, c2, 3.0, Min, Min}));
  EXPECT_EQ(s.measured_value(s.constraints[d]), 3.0);
  EXPECT_EQ(s.dimension_ends(s.constraints[d]),
            std::pair(DimensionEnd{End::Round, c1, Min}, DimensionEnd{End::Round, c2, Min}));

  ASSERT_TRUE(s.set_arc_condition_on(d, c1, Centre));
  // The end set to its centre becomes a point end, while the other circle keeps its near edge.
  EXPECT_EQ(s.constraints[d], C(C::PointRoundDistance{m1, c2, 4.0, Min}));
  ASSERT_TRUE(s.set_arc_condition_on(d, c2, Centre));
  EXPECT_EQ(s.constraints[d], C(C::Distance{m1, m2, 5.0}));
  // From the centres, the first end read is the first point's circle.
  ASSERT_TRUE(s.set_arc_condition_on(d, c2, Max));
  EXPECT_EQ(s.constraints[d], C(C::PointRoundDistance{m1, c2, 6.0, Max}));
  ASSERT_TRUE(s.set_arc_condition_on(d, c1, Max));
  EXPECT_EQ(s.constraints[d], C(C::RoundRoundDistance{c1, c2, 7.0, Max, Max}));
  EXPECT_EQ(s.arc_ends(d), (std::vector<std::pair<std::uint64_t, std::optional<ArcCondition>>>{{c1, Max}, {c2, Max}}));
}

// The line lies 4 above the centre of an arc of radius 1, which gives 3 to the near edge, 4 to the
// centre and 5 to the far edge.
TEST(ArcCondition, LinesAndArcs) {
  Sketch s;
  const auto line = s.add_line(-10, 4, 10, 4);
  const auto arc = s.add_arc(0, 0, 1, 0, 0, 1);  // radius 1 about a new centre point
  const auto centre = s.entities[arc].as<Entity::Arc>()->center;
  const auto d = must(s.add_constraint(C::LineRoundDistance{line, arc, 3.0, Min}));
  ASSERT_TRUE(s.set_arc_condition_on(d, arc, Centre));
  EXPECT_EQ(s.constraints[d], C(C::PointLineDistance{centre, line, 4.0}));
  // The stored point is recognised as the arc's centre, so it is read as a round end without a
  // condition.
  EXPECT_EQ(s.dimension_ends(s.constraints[d]),
            std::pair(DimensionEnd{End::Round, arc, Centre}, DimensionEnd{End::Line, line, Centre}));
  ASSERT_TRUE(s.set_arc_condition_on(d, arc, Max));
  EXPECT_EQ(s.constraints[d], C(C::LineRoundDistance{line, arc, 5.0, Max}));

  // A point that is no centre measures to the line itself: no ends.
  const auto p = s.add_point(3, 3);
  EXPECT_EQ(s.dimension_ends(C::PointLineDistance{p, line, 1.0}), std::nullopt);
  // Here the line's id stands in a point's place, and again there are no ends.
  EXPECT_EQ(s.dimension_ends(C::Distance{p, line, 1.0}), std::nullopt);
  EXPECT_EQ(s.dimension_ends(C::Length{line, 20.0}), std::nullopt);
}

// A centre point alone does not say which circle is meant when two share it; the one added first
// is taken.
TEST(ArcCondition, CentreSharedByTwoRoundsIsTheFirst) {
  Sketch s;
  const auto centre = s.add_point(0, 0);
  const auto far = s.add_point(9, 0);
  const auto inner = testing::add(s, Entity::Circle{centre, 1.0});
  testing::add(s, Entity::Circle{centre, 2.0});
  // The ends come in the order in which the distance names its points, so the plain point is
  // first.
  EXPECT_EQ(s.dimension_ends(C::Distance{far, centre, 9.0}),
            std::pair(DimensionEnd{End::Point, far, Centre}, DimensionEnd{End::Round, inner, Centre}));
}

// The geometry measures 10 - 2 = 8, but 8.5 is stored. Asking for the condition already set must
// succeed without measuring again, or the 8.5 would turn into 8.
TEST(ArcCondition, SameConditionChangesNothing) {
  Sketch s;
  const auto p = s.add_point(10, 0);
  const auto circle = s.add_circle(0, 0, 2);
  const auto d = must(s.add_constraint(C::PointRoundDistance{p, circle, 8.5, Min}));  // stored off the geometry
  const Sketch before = s;
  ASSERT_TRUE(s.set_arc_condition_on(d, circle, Min));
  EXPECT_EQ(s, before);
}

// Each refusal must give its exact sentence and leave the sketch untouched.
TEST(ArcCondition, Refusals) {
  Sketch s;
  const auto plain = s.add_point(30, 0), inside = s.add_point(1, 0), other = s.add_point(40, 0);
  const auto circle = s.add_circle(0, 0, 2);
  const auto near = s.add_circle(3, 0, 2);  // overlaps `circle`
  const auto centre = center_of(s, circle), near_centre = center_of(s, near);
  const auto between_points = must(s.add_constraint(C::Distance{plain, other, 10.0}));
  // The point is 1 from the centre of a circle of radius 2, so a near edge distance would be 1 - 2
  // = -1.
  const auto into = must(s.add_constraint(C::Distance{inside, centre, 1.0}));
  const auto formula = must(s.add_constraint(C::Distance{inside, centre, 1.0}));
  // Same geometry as `into`, now with a formula. Its near edge is impossible as well, so getting
  // the formula's sentence shows that the formula is checked first.
  s.expressions.insert(formula, "a");
  // Valid as it stands: 3 between the centres less a radius of 2 is 1. Taking the near edge of
  // `near` too would give 3 - 2 - 2 = -1.
  const auto overlap = must(s.add_constraint(C::PointRoundDistance{near_centre, circle, 1.0, Min}));
  // A radius is a dimension, but it does not run between two ends.
  const auto length = must(s.add_constraint(C::Radius{circle, 2.0}));
  struct Case {
    const char* what;
    std::uint64_t dimension, round;
    std::optional<ArcCondition> condition;
    const char* sentence;
  };
  const Case cases[] = {
      {"missing dimension", 9999, circle, Max, not_an_arc_end},
      {"a dimension without ends", length, circle, Max, not_an_arc_end},
      {"between plain points", between_points, circle, Max, not_an_arc_end},
      {"not one of its rounds", into, near, Max, not_an_arc_end},
      {"the point is no round", into, inside, Max, not_an_arc_end},
      {"formula, before measuring", formula, circle, Min, set_by_formula},
      {"near edge around the point", into, circle, Min, round_overlaps},
      {"near edges of overlapping circles", overlap, near, Min, rounds_overlap},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy per case, so that one case cannot affect the next and the comparison with `s`
    // covers the whole sketch.
    Sketch copy = s;
    const auto r = copy.set_arc_condition_on(c.dimension, c.round, c.condition);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.sentence);
    EXPECT_EQ(copy, s);
  }
  // Dimensions without a round end give no list at all, not an empty one.
  EXPECT_EQ(s.arc_ends(between_points), std::nullopt);
  EXPECT_EQ(s.arc_ends(9999), std::nullopt);
  EXPECT_EQ(s.arc_ends(length), std::nullopt);
}

// Random points and circles apart from each other: every rewrite measures what the centres' distance and
// the radii say, and the sketch solves where it lies.
TEST(ArcCondition, RewritesMeasureTheEdgesAndMoveNothing) {
  // The generator's sequence is set by the standard, but the distributions are not, so the drawn
  // values can differ between standard libraries.
  std::mt19937_64 rng(112);
  std::uniform_real_distribution<double> coordinate(-20.0, 20.0), radius(0.5, 3.0);
  std::uniform_int_distribution<int> pick(0, 2);
  // The sign with which a radius enters the distance. Centres 10 apart, radius 2 at its far edge
  // and radius 1 at its near edge give 10 + 2 - 1 = 11.
  const auto side = [](std::optional<ArcCondition> c) { return !c ? 0.0 : *c == Max ? 1.0 : -1.0; };
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    Sketch s;
    const double r1 = radius(rng), r2 = radius(rng);
    const Vec2 a{coordinate(rng), coordinate(rng)};
    Vec2 b{coordinate(rng), coordinate(rng)};
    // Circles that overlap or nearly touch are set a gap of 1 apart, so that near edges exist for
    // every combination. Radii 2 and 3 put the second centre 6 to the right of the first.
    if (a.distance(b) <= r1 + r2 + 0.1) b = a + Vec2{r1 + r2 + 1.0, 0.0};
    const auto c1 = s.add_circle(a.x, a.y, r1), c2 = s.add_circle(b.x, b.y, r2);
    const auto d = must(s.add_constraint(C::Distance{center_of(s, c1), center_of(s, c2), a.distance(b)}));
    std::optional<ArcCondition> k1, k2;
    // The steps act on the same dimension in turn, so each rewrite starts from the result of the
    // last; `k1` and `k2` track the conditions it should have.
    for (int step = 0; step < 6; ++step) {
      const auto want = pick(rng) == 0 ? Centre : std::optional(pick(rng) == 0 ? Min : Max);
      const bool first = pick(rng) != 0;
      ASSERT_TRUE(s.set_arc_condition_on(d, first ? c1 : c2, want));
      (first ? k1 : k2) = want;
      const double expected = a.distance(b) + side(k1) * r1 + side(k2) * r2;
      const auto value = s.measured_value(s.constraints[d]);
      ASSERT_TRUE(value);
      EXPECT_NEAR(*value, expected, 1e-12);
      std::visit(
          [&](const auto& k) {
            if constexpr (requires { k.value; }) {
              // Compared exactly: the stored value has to be the measured one, not merely close to
              // it.
              EXPECT_EQ(k.value, *value);
            }
          },
          s.constraints[d].kind);
      const auto ends = s.arc_ends(d);
      ASSERT_TRUE(ends);
      EXPECT_EQ(*ends, (std::vector<std::pair<std::uint64_t, std::optional<ArcCondition>>>{{c1, k1}, {c2, k2}}));
      Sketch solved = s;
      const auto report = solver::solve(solved, 100, 1e-7);
      // Zero iterations means that the rewritten dimension already holds for the solver, so no
      // point may move, not even by rounding.
      EXPECT_EQ(report.iterations, 0u) << report.message;
      EXPECT_EQ(solved.points, s.points);
    }
  }
}

}  // namespace
}  // namespace ombric_sketch::model
