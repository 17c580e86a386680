// Spline entities: adding open, closed and rational splines, refusals that change nothing, and reading back.
#include <gtest/gtest.h>

#include <limits>

#include "ombric_sketch/model.hpp"
#include "ombric_sketch/spline.hpp"
#include "support/numbers.hpp"

namespace ombric_sketch::model {
namespace {

using ::support::NOT_A_NUMBER;
using Ids = std::vector<std::uint64_t>;
using Curve = spline::BSplineN<Vec2>;

TEST(SketchSpline, AddStoresPointsThenTheEntityAndReadsBack) {
  Sketch s;
  // The loose point takes id 1, so the control points get ids 2 to 5 and the entity 6. Without it,
  // a mix-up between positions in the control list and point ids would be harder to see.
  s.add_point(9, 9);
  const std::vector<Vec2> control{{0, 0}, {1, 2}, {3, 2}, {4, 0}};
  const auto id = s.add_spline(3, {0, 0, 0, 0, 1, 1, 1, 1}, control);
  ASSERT_TRUE(id) << id.error();
  EXPECT_EQ(*id, 6u);
  const auto* e = s.entities[*id].as<Entity::Spline>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->points, (Ids{2, 3, 4, 5}));
  EXPECT_EQ(e->degree, 3u);
  EXPECT_TRUE(e->weights.empty());
  const auto back = s.spline(*id);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->control_points, control);
  EXPECT_EQ(back->knots, e->knots);
  EXPECT_EQ(back->degree, 3u);
  // Reading back needs an id that holds a spline: 1 is the loose point and 999 is not in the
  // sketch, and both give nothing.
  EXPECT_FALSE(s.spline(1));
  EXPECT_FALSE(s.spline(999));
}

TEST(SketchSpline, ClosedSplineSharesItsFirstPoint) {
  Sketch s;
  const std::vector<Vec2> control{{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  // Nine knots fit five control points at degree 3 (5 + 3 + 1), because the first of the four
  // positions is used again at the end.
  const auto id = s.add_closed_spline(3, {0, 0, 0, 0, 0.5, 1, 1, 1, 1}, control);
  ASSERT_TRUE(id) << id.error();
  EXPECT_EQ(*id, 6u);
  const auto* e = s.entities[*id].as<Entity::Spline>();
  // The loop closes by naming point 1 twice, not by a second point at the same place. Moving that
  // point therefore moves both ends, and next_id stands at 7 after four points and one entity.
  EXPECT_EQ(e->points, (Ids{1, 2, 3, 4, 1}));
  EXPECT_EQ(s.points.ids, (Ids{1, 2, 3, 4}));
  EXPECT_EQ(s.next_id, 7u);
  const auto back = s.spline(*id);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->control_points.back(), back->control_points.front());
  EXPECT_EQ(back->point(1.0), (Vec2{0, 0}));

  EXPECT_EQ(s.add_closed_spline(3, {0, 1}, {}).error(), "Spline needs control points");
  // Knots for the positions as given, not for the appended copy, are refused by count.
  EXPECT_EQ(s.add_closed_spline(3, {0, 0, 0, 0, 1, 1, 1, 1}, control).error(),
            "Spline needs control count + degree + 1 knots");
}

TEST(SketchSpline, RefusalsLeaveTheSketchUnchanged) {
  Sketch s;
  s.add_line(0, 0, 1, 0);
  // The sketch starts with a line in it, so the comparisons with this copy run against real
  // content and not an empty sketch.
  const Sketch before = s;
  struct Case {
    const char* what;
    Curve curve;
    const char* message;
  };
  // The curves are aggregates of knots, control points, weights and degree. Each row breaks one
  // rule, except "knot before weight": it has three knots where four are needed and also a zero
  // weight, and so fixes which message wins.
  const Case cases[] = {
      {"degree", {{0, 0, 0, 0, 0, 1, 1, 1, 1, 1}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, {}, 4},
       "Spline degree must be 1 to 3"},
      {"knot before weight", {{0, 0, 1}, {{0, 0}, {1, 0}}, {1, 0}, 1}, "Spline needs control count + degree + 1 knots"},
      {"weight count", {{0, 0, 1, 1}, {{0, 0}, {1, 0}}, {1, 1, 1}, 1},
       "A rational spline needs one weight per control point"},
      {"zero weight", {{0, 0, 1, 1}, {{0, 0}, {1, 0}}, {1, 0}, 1}, "Spline weights must be finite and positive"},
      {"nan weight", {{0, 0, 1, 1}, {{0, 0}, {1, 0}}, {NOT_A_NUMBER, 1}, 1}, "Spline weights must be finite and positive"},
      {"nan point", {{0, 0, 1, 1}, {{0, 0}, {1, NOT_A_NUMBER}}, {}, 1}, "Spline control points must be finite"},
  };
  for (const Case& c : cases) {
    const auto r = s.add_curve(c.curve);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), c.message) << c.what;
    // The cases share one sketch, so a point left behind by a refusal shows up at the case that
    // caused it.
    EXPECT_EQ(s, before) << c.what;
  }
  EXPECT_EQ(s.add_spline(1, {0, 0, 1, 1}, {{0, 0}, {NOT_A_NUMBER, 0}}).error(), "Spline control points must be finite");
  // Two knots are the right count for one point at degree 0 (1 + 0 + 1), so the degree is all that
  // is wrong here.
  EXPECT_EQ(s.add_spline(0, {0, 1}, {{0, 0}}).error(), "Spline degree must be 1 to 3");
  EXPECT_EQ(s, before);
}

TEST(SketchSpline, RationalCurveKeepsItsWeights) {
  Sketch s;
  const Curve conic{{0, 0, 0, 1, 1, 1}, {{0, 0}, {1, 1}, {2, 0}}, {1, 2, 1}, 2};
  const auto id = s.add_curve(conic);
  ASSERT_TRUE(id);
  EXPECT_EQ(s.entities[*id].as<Entity::Spline>()->weights, (std::vector<double>{1, 2, 1}));
  EXPECT_EQ(*s.spline(*id), conic);
}

TEST(SketchSpline, CurveOfAnEntityLooksUpItsPoints) {
  Sketch s;
  const auto p = s.add_point(5, 5);
  // The entity is built by hand and never inserted; only its point ids need to resolve. Id 0 reads
  // as (0, 0) although this test adds no such point.
  const Entity e = Entity::Spline{{0, 0, 1, 1}, {0, p}, {}, 1};
  const auto c = s.spline_curve(e);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->control_points, (std::vector<Vec2>{{0, 0}, {5, 5}}));
  // Id 77 names no point, which fails the whole lookup, and a line is refused for its kind even
  // though both its points exist.
  EXPECT_FALSE(s.spline_curve(Entity::Spline{{0, 0, 1, 1}, {p, 77}, {}, 1}));
  EXPECT_FALSE(s.spline_curve(Entity::Line{0, p}));
  // No checks beyond the lookups: a stored spline with broken knots still reads back.
  EXPECT_EQ(s.spline_curve(Entity::Spline{{5, 1}, {p}, {}, 9})->degree, 9u);
}

}  // namespace
}  // namespace ombric_sketch::model
