// Ellipse points, parametric angles and residuals; adding ellipses and elliptical arcs; display names
// of an ellipse's axis dimensions.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "ombric_sketch/ellipse.hpp"
#include "ombric_sketch/model.hpp"
#include "support/numbers.hpp"

namespace ombric_sketch::model {
namespace {

using ::support::INF;
using ::support::PI;

TEST(Ellipse, ResidualIsSignedAndMeasuresNearTheCurve) {
  struct Case {
    Vec2 at;
    double want;
  };
  // The values fit (r - 1) * 2ab / (a + b), where r is 1 on the curve. With semi-axes 10 and 5 the
  // factor is 100 / 15 = 20/3: (20, 0) has r = 2 and gives 20/3, the centre has r = 0 and gives
  // -20/3, and (0, -7) has r = 1.4 and gives 8/3.
  const Case cases[] = {{{20, 0}, 20.0 / 3}, {{0, 0}, -20.0 / 3}, {{0, 5}, 0.0}, {{-10, 0}, 0.0}, {{0, -7}, 8.0 / 3}};
  for (const auto& c : cases) EXPECT_NEAR(ellipse::residual(c.at, {0, 0}, {10, 0}, 5), c.want, 1e-12) << c.at.debug();

  // On a circle the residual is the signed distance from it; on any ellipse its sign tells the side
  // and it vanishes on the curve.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int i = 0; i < 200; ++i) {
    const Vec2 c{20 * u(rng), 20 * u(rng)};
    // Both semi-axes fall between 1 and 19 independently, so the one along the axis point is often
    // the shorter.
    const double turn = PI * u(rng), a = 1 + 9 * (u(rng) + 1), b = 1 + 9 * (u(rng) + 1);
    const Vec2 axis{a * std::cos(turn), a * std::sin(turn)};
    const double t = PI * u(rng), s = 0.5 * u(rng);
    const Vec2 on = ellipse::point_at(c, axis, b, t);
    EXPECT_NEAR(ellipse::residual(on, c, axis, b), 0.0, 1e-12);
    // Scales the curve point from the centre by 1 + s: outside for positive s, inside for
    // negative.
    const double r = ellipse::residual(c + (on - c) * (1 + s), c, axis, b);
    // Displacements within a thousandth of the curve are left out of the sign checks.
    if (s > 1e-3) {
      EXPECT_GT(r, 0.0);
    }
    if (s < -1e-3) {
      EXPECT_LT(r, 0.0);
    }
    // An axis as long as b turns the ellipse into a circle of radius b.
    const Vec2 round_axis{b * std::cos(turn), b * std::sin(turn)};
    const Vec2 p{c.x + 15 * u(rng), c.y + 15 * u(rng)};
    EXPECT_NEAR(ellipse::residual(p, c, round_axis, b), p.distance(c) - b, 1e-12);
  }
}

TEST(Ellipse, ParameterInvertsPointAt) {
  // The angle counts from the axis point, here straight up, so a counter-clockwise quarter turn
  // reaches (-5, 0).
  EXPECT_NEAR(ellipse::parameter({0, 0}, {0, 10}, 5, {-5, 0}), PI / 2, 1e-15);
  const Vec2 q = ellipse::point_at({0, 0}, {0, 10}, 5, PI / 2);
  EXPECT_NEAR(q.x, -5, 1e-15);
  EXPECT_NEAR(q.y, 0, 1e-14);

  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int i = 0; i < 200; ++i) {
    const Vec2 c{100 * u(rng) - 50, 100 * u(rng) - 50};
    const double turn = 2 * PI * u(rng), a = 0.1 + 20 * u(rng), b = 0.1 + 20 * u(rng);
    const double t = 2 * PI * u(rng);
    const double back = ellipse::parameter(c, {a * std::cos(turn), a * std::sin(turn)}, b,
                                           ellipse::point_at(c, {a * std::cos(turn), a * std::sin(turn)}, b, t));
    // Angles come back in [0, 2π), whichever quadrant the axis lies in.
    EXPECT_GE(back, 0.0);
    EXPECT_LT(back, 2 * PI);
    // Compared round the circle, so 2π - ε and 0 agree.
    EXPECT_NEAR(std::sin((back - t) / 2), 0.0, 1e-9);
  }
}

TEST(Ellipse, AddEllipseChecksBeforeAddingPointsAndEntity) {
  Sketch s;
  const auto id = s.add_ellipse({1, 2}, {11, 2}, 5);
  ASSERT_TRUE(id.has_value());
  // The centre takes id 1, the axis point 2 and the ellipse 3.
  EXPECT_EQ(*id, 3u);
  EXPECT_EQ(s.points[1], (Vec2{1, 2}));
  EXPECT_EQ(s.points[2], (Vec2{11, 2}));
  // The entity stores the semi-axis 5 but not the 10, which follows from the distance between its
  // two points. No ends means a full ellipse.
  EXPECT_EQ(s.entities[3], Entity(Entity::Ellipse{1, 2, 5, std::nullopt}));
  EXPECT_TRUE(s.validate().has_value());

  struct Case {
    Vec2 c, k;
    double b;
    const char* why;
  };
  const Case refused[] = {
      {{NAN, 0}, {1, 0}, 1, "Ellipse needs finite values"},
      {{0, 0}, {1, INF}, 1, "Ellipse needs finite values"},
      {{0, 0}, {1, 0}, INF, "Ellipse needs finite values"},
      {{0, 0}, {1, 0}, 1e-9, "Ellipse semi-axes must be positive"},
      {{0, 0}, {1, 0}, -2, "Ellipse semi-axes must be positive"},
      {{0, 0}, {1e-9, 0}, 1, "Ellipse semi-axes must be positive"},
  };
  for (const auto& c : refused) {
    // Each refusal is tried on a copy, and equality afterwards shows that no point was left behind
    // by the failed call.
    Sketch t = s;
    EXPECT_EQ(t.add_ellipse(c.c, c.k, c.b), std::unexpected(std::string(c.why)));
    EXPECT_EQ(t, s);
  }
}

TEST(Ellipse, EllipticalArcsRunCounterClockwiseBetweenTheirAngles) {
  Sketch s;
  const auto id = s.add_elliptical_arc({0, 0}, {10, 0}, 5, 350 * PI / 180, 10 * PI / 180);
  ASSERT_TRUE(id.has_value());
  const Entity& e = s.entities[*id];
  const auto& ends = e.as<Entity::Ellipse>()->ends;
  ASSERT_TRUE(ends.has_value());
  // Centre, axis point, ellipse, then the start and end points.
  EXPECT_EQ(*id, 3u);
  EXPECT_EQ(*ends, (std::pair<std::uint64_t, std::uint64_t>{4, 5}));
  // An angle of -10 degrees is the same place as 350.
  EXPECT_NEAR(s.points[4].distance(ellipse::point_at({0, 0}, {10, 0}, 5, -10 * PI / 180)), 0, 1e-14);
  const auto range = s.ellipse_range(e);
  ASSERT_TRUE(range.has_value());
  EXPECT_NEAR(range->first, 6.108652381980153, 1e-9);
  // The end is raised by a full turn so that it follows the start: 350 to 370 degrees, a sweep of
  // 20, instead of 350 down to 10.
  EXPECT_NEAR(range->second, 6.457718232379019, 1e-9);
  EXPECT_TRUE(s.validate().has_value());

  // Angles equal up to whole turns count as the same end: 0 and 2π, or 1 and 1 + 4π. Values that
  // are not finite get the same message.
  const double refused[][2] = {{1, 1}, {0, 2 * PI}, {1, 1 + 4 * PI}, {NAN, 1}, {0, INFINITY}};
  for (const auto& [a, b] : refused) {
    Sketch t = s;
    EXPECT_EQ(t.add_elliptical_arc({0, 0}, {10, 0}, 5, a, b),
              std::unexpected(std::string("Elliptical arc needs distinct end angles")))
        << a << " " << b;
    EXPECT_EQ(t, s);
  }
  // The ellipse's own refusals pass through.
  Sketch t = s;
  EXPECT_EQ(t.add_elliptical_arc({0, 0}, {0, 0}, 5, 0, 1),
            std::unexpected(std::string("Ellipse semi-axes must be positive")));
  EXPECT_EQ(t, s);
}

TEST(Ellipse, AxisDimensionsAreNamedAsRadii) {
  Sketch s;
  // Ids 1 and 2 are the ellipse's centre and axis point, which the names below depend on.
  const auto e = *s.add_ellipse({0, 0}, {10, 0}, 5);
  const auto free_a = s.add_point(3, 3), free_b = s.add_point(4, 4);
  const auto circle = s.add_circle(0, 0, 2);
  EXPECT_EQ(s.constraint_name(Constraint::Distance{1, 2, 10}), "Major radius");
  // The order of the two points does not matter.
  EXPECT_EQ(s.constraint_name(Constraint::Distance{2, 1, 10}), "Major radius");
  EXPECT_EQ(s.constraint_name(Constraint::Distance{free_a, free_b, 1}), "Distance");
  // One point of the ellipse is not enough: both its centre and its axis point must be measured.
  EXPECT_EQ(s.constraint_name(Constraint::Distance{1, free_b, 1}), "Distance");
  // The special name belongs to the plain distance; the horizontal one between the same points
  // keeps its own.
  EXPECT_EQ(s.constraint_name(Constraint::HorizontalDistance{1, 2, 10}), "Horizontal distance");
  // On an ellipse a Radius holds the stored semi-axis, hence the different name from the circle
  // below.
  EXPECT_EQ(s.constraint_name(Constraint::Radius{e, 5}), "Minor radius");
  EXPECT_EQ(s.constraint_name(Constraint::Radius{circle, 2}), "Radius");
  // Id 2 is a point here, not a line: the name comes from the kind of relation, and the constraint
  // is never added to the sketch.
  EXPECT_EQ(s.constraint_name(Constraint::OnLine{1, 2}), "Point on line");
}

}  // namespace
}  // namespace ombric_sketch::model
