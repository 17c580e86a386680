// Sketch measurements: the current value of each dimension kind, feet on lines, offset gaps and the
// spans of edge distances, checked on fixed cases and against plane geometry on random ones.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>

#include "ombric_sketch/model.hpp"

namespace ombric_sketch::model::measure_test {
namespace {

using C = Constraint;
using enum ArcCondition;

std::uint64_t point_at(Sketch& s, Vec2 p) { return s.add_point(p.x, p.y); }
std::uint64_t line_at(Sketch& s, Vec2 a, Vec2 b) { return s.add_line(a.x, a.y, b.x, b.y); }

// An absent value matches only an absent value. The assertion returns from this helper on a
// mismatch, so neither side is dereferenced while empty.
void expect_near(std::optional<double> got, std::optional<double> want, const char* what, double tol = 1e-12) {
  ASSERT_EQ(got.has_value(), want.has_value()) << what;
  if (want) {
    EXPECT_NEAR(*got, *want, tol) << what;
  }
}

// The order of the pair matters: the first point is the anchor or the point on the first round,
// the second the point on the measured round.
void expect_span(const std::optional<std::pair<Vec2, Vec2>>& got, Vec2 a, Vec2 b, const char* what) {
  ASSERT_TRUE(got) << what;
  EXPECT_NEAR(got->first.distance(a), 0.0, 1e-12) << what;
  EXPECT_NEAR(got->second.distance(b), 0.0, 1e-12) << what;
}

TEST(SketchMeasure, ValuesByKind) {
  Sketch s;
  // The point o is a stored point at (0, 0) with its own id, separate from the built-in origin
  // with id 0. The table measures from both.
  const auto o = point_at(s, {0, 0}), p34 = point_at(s, {3, 4}), p10 = point_at(s, {10, 0});
  const auto x_axis = line_at(s, {0, 0}, {1, 0}), y_axis = line_at(s, {0, 0}, {0, 1});
  const auto diagonal = line_at(s, {0, 0}, {1, 1});
  const auto at_origin = s.add_circle(0, 0, 2);
  const auto c1 = s.add_circle(0, 0, 1), c2 = s.add_circle(5, 0, 1);
  const auto big = s.add_circle(7, 7, 5), small = s.add_circle(7, 7, 3);
  const auto high = line_at(s, {-5, 10}, {5, 10});
  // Both ends coincide, so this line has a length of 0 but no direction. Measurements that need a
  // direction must give no value for it.
  const auto flat = line_at(s, {2, 2}, {2, 2});
  const auto arc = s.add_arc(0, 0, 5, 0, 0, 5);
  const auto long_arc = s.add_arc(1, 1, 1, 3, 3, 1);  // three quarters, counter-clockwise from the top
  const auto ellipse = s.id();
  // The stored 1.5 is the half-width across the axis that ends at p10, and it is what a radius
  // dimension on an ellipse reads.
  s.entities.insert(ellipse, Entity::Ellipse{o, p10, 1.5, std::nullopt});
  const auto far_line = line_at(s, {0, 3}, {7, 3});

  struct Case {
    const char* what;
    Constraint c;
    std::optional<double> value;
  };
  // The dimensions all store 1, which is none of the expected results, so returning the stored
  // value instead of measuring would fail. Near subtracts a radius and far adds it: 10 - 2 = 8 and
  // 10 + 2 = 12 for the point, 5 - 1 + 1 = 5 for a mixed pair of rounds. An offset is read from
  // its first pair, 3 - 5 = -2, although its second pair would give 3.
  const Case cases[] = {
      {"distance", C::Distance{o, p34, 1}, 5},
      {"distance from the origin id", C::Distance{0, p34, 1}, 5},
      {"horizontal", C::HorizontalDistance{o, p34, 1}, 3},
      {"horizontal swapped", C::HorizontalDistance{p34, o, 1}, 3},
      {"vertical", C::VerticalDistance{p34, o, 1}, 4},
      {"missing point", C::Distance{o, 999, 1}, std::nullopt},
      {"angle 90", C::Angle{x_axis, y_axis, 1}, 90},
      {"angle -90", C::Angle{y_axis, x_axis, 1}, -90},
      {"angle 45", C::Angle{x_axis, diagonal, 1}, 45},
      {"angle -45", C::Angle{diagonal, x_axis, 1}, -45},
      {"point-round near", C::PointRoundDistance{p10, at_origin, 1, Min}, 8},
      {"point-round far", C::PointRoundDistance{p10, at_origin, 1, Max}, 12},
      {"line-round near", C::LineRoundDistance{high, at_origin, 1, Min}, 8},
      {"line-round far", C::LineRoundDistance{high, at_origin, 1, Max}, 12},
      {"line-round on a point line", C::LineRoundDistance{flat, at_origin, 1, Min}, std::nullopt},
      {"round-round near near", C::RoundRoundDistance{c1, c2, 1, Min, Min}, 3},
      {"round-round near far", C::RoundRoundDistance{c1, c2, 1, Min, Max}, 5},
      {"round-round far near", C::RoundRoundDistance{c1, c2, 1, Max, Min}, 5},
      {"round-round far far", C::RoundRoundDistance{c1, c2, 1, Max, Max}, 7},
      {"line distance", C::LineDistance{x_axis, far_line, 1}, 3},
      {"line distance to a round", C::LineDistance{x_axis, c1, 1}, std::nullopt},
      {"point-line", C::PointLineDistance{p34, x_axis, 1}, 4},
      {"point-line to a point line", C::PointLineDistance{p34, flat, 1}, std::nullopt},
      {"offset of rounds", C::Offset{1, {{big, small}, {x_axis, far_line}}}, -2},
      {"offset of lines", C::Offset{1, {{x_axis, far_line}}}, 3},
      {"offset without pairs", C::Offset{1, {}}, std::nullopt},
      {"length", C::Length{high, 1}, 10},
      {"length of a point line", C::Length{flat, 1}, 0},
      {"length of a circle", C::Length{c1, 1}, std::nullopt},
      {"radius of an arc", C::Radius{arc, 1}, 5},
      {"quarter arc length", C::ArcLength{arc, 1}, 2.5 * std::acos(-1.0)},
      {"three-quarter arc length", C::ArcLength{long_arc, 1}, 3 * std::acos(-1.0)},
      {"arc length of a line", C::ArcLength{x_axis, 1}, std::nullopt},
      {"arc length of a missing entity", C::ArcLength{999, 1}, std::nullopt},
      {"radius of an ellipse", C::Radius{ellipse, 1}, 1.5},
      {"diameter", C::Diameter{at_origin, 1}, 4},
      {"diameter of an ellipse", C::Diameter{ellipse, 1}, std::nullopt},
      {"relation", C::Parallel{x_axis, high}, std::nullopt},
      {"coincident", C::Coincident{o, p34}, std::nullopt},
  };
  for (const Case& c : cases) expect_near(s.measured_value(c.c), c.value, c.what);

  // Spans of the edge distances: near and far points of the round on the anchor's line.
  expect_span(s.round_span(C::PointRoundDistance{p10, at_origin, 1, Min}), {10, 0}, {2, 0}, "near");
  // The far point lies beyond the centre as seen from the anchor, so the span crosses the whole
  // circle.
  expect_span(s.round_span(C::PointRoundDistance{p10, at_origin, 1, Max}), {10, 0}, {-2, 0}, "far");
  // For a line the anchor is the foot of the circle's centre on it, here (0, 10).
  expect_span(s.round_span(C::LineRoundDistance{high, at_origin, 1, Min}), {0, 10}, {0, 2}, "line near");
  expect_span(s.round_span(C::RoundRoundDistance{c1, c2, 1, Min, Max}), {1, 0}, {6, 0}, "near far");
  // The far point of the first circle faces away from the second, at 0 - 1 = -1; the near point of
  // the second faces back, at 5 - 1 = 4.
  expect_span(s.round_span(C::RoundRoundDistance{c1, c2, 1, Max, Min}), {-1, 0}, {4, 0}, "far near");
  EXPECT_FALSE(s.round_span(C::PointRoundDistance{o, at_origin, 1, Min}));  // anchor at the centre
  EXPECT_FALSE(s.round_span(C::RoundRoundDistance{big, small, 1, Min, Min}));  // concentric
  EXPECT_FALSE(s.round_span(C::Distance{o, p34, 1}));
  // A reach describes one anchor and one round, so a distance between two rounds has none even
  // though round_span answers for it.
  EXPECT_FALSE(s.round_reach(C::RoundRoundDistance{c1, c2, 1, Min, Min}));
  EXPECT_EQ(s.round_reach(C::LineRoundDistance{high, at_origin, 1, Max}), (RoundReach{{0, 10}, {0, 0}, 2, Max}));

  // Feet and gaps.
  EXPECT_EQ(s.point_line_foot(p34, x_axis), (std::pair{Vec2{3, 4}, Vec2{3, 0}}));
  // The origin works as a point here too, without having been added.
  EXPECT_EQ(s.point_line_foot(0, far_line), (std::pair{Vec2{0, 0}, Vec2{0, 3}}));
  EXPECT_FALSE(s.point_line_foot(p34, flat));
  EXPECT_FALSE(s.point_line_foot(999, x_axis));
  EXPECT_FALSE(s.point_line_foot(p34, c1));
  // The gap between rounds is the second radius minus the first, so swapping them flips the sign.
  // The two lines give 3 in this order and also in the reverse order used in the table.
  expect_near(s.offset_gap(big, small), -2, "rounds");
  expect_near(s.offset_gap(small, big), 2, "rounds swapped");
  expect_near(s.offset_gap(far_line, x_axis), 3, "lines");
  // A line without a direction gives no gap, and neither does a line paired with a round, in
  // either order.
  EXPECT_FALSE(s.offset_gap(flat, x_axis));
  EXPECT_FALSE(s.offset_gap(x_axis, c1));
  EXPECT_FALSE(s.offset_gap(c1, x_axis));
}

// Random points, lines and separated circles: measured values against plane geometry, and unchanged
// when the whole sketch is moved rigidly.
TEST(SketchMeasure, AgreesWithPlaneGeometryAndIgnoresRigidMoves) {
  // The fixed seed repeats the same figures from run to run, so a failure can be reproduced.
  std::mt19937_64 rng(11);
  // The range of the turn stops just short of half a turn either way. At 180 degrees rounding
  // could flip the sign of a measured angle and break the comparisons.
  std::uniform_real_distribution<double> u(-20.0, 20.0), r(0.5, 3.0), turn(-3.1, 3.1);
  for (int trial = 0; trial < 200; ++trial) {
    const Vec2 p{u(rng), u(rng)}, a{u(rng), u(rng)}, ca{u(rng), u(rng)};
    const double ra = r(rng), rb = r(rng);
    const auto unit = [&] {
      const double t = turn(rng);
      return Vec2{std::cos(t), std::sin(t)};
    };
    const Vec2 dir = unit();
    // The length is at least 1.5, so the line has a well-defined direction.
    const Vec2 b = a + dir * (1.0 + r(rng));
    // b's centre well apart from a's, the point and the line well outside the first circle.
    const Vec2 cb = ca + unit() * (ra + rb + r(rng));
    const Vec2 q = ca + unit() * (ra + r(rng));
    const double theta = turn(rng);
    // This is the line's direction turned by theta and scaled to length 2, so the signed angle
    // from the first line to the second is theta by construction.
    const Vec2 e = a + Vec2{dir.x * std::cos(theta) - dir.y * std::sin(theta),
                            dir.x * std::sin(theta) + dir.y * std::cos(theta)} * 2.0;

    // The same figure, then moved by a rotation and a translation.
    const double spin = turn(rng);
    const Vec2 shift{u(rng), u(rng)};
    const auto move = [&](Vec2 v) {
      // A rotation followed by a shift, with no mirroring, keeps distances as well as the sign of
      // angles.
      return Vec2{v.x * std::cos(spin) - v.y * std::sin(spin), v.x * std::sin(spin) + v.y * std::cos(spin)} + shift;
    };
    std::optional<std::vector<double>> first;
    for (const bool moved : {false, true}) {
      const auto at = [&](Vec2 v) { return moved ? move(v) : v; };
      Sketch s;
      const auto pp = point_at(s, at(p)), qq = point_at(s, at(q));
      const auto line = line_at(s, at(a), at(b)), other = line_at(s, at(a), at(e));
      const auto round_a = s.add_circle(at(ca).x, at(ca).y, ra), round_b = s.add_circle(at(cb).x, at(cb).y, rb);

      // Point-line distance: |cross| / |d|, and the foot is the perpendicular's.
      const double pl = std::fabs((b - a).cross(p - a)) / (b - a).length();
      const auto foot = s.point_line_foot(pp, line);
      ASSERT_TRUE(foot);
      // The ends are read back from the sketch, so the checks on the foot use the same, possibly
      // moved, coordinates as the foot itself.
      const auto [from, to] = s.line(line).value();
      // A zero cross product puts the foot on the line, and the zero dot product after it makes
      // the connection perpendicular.
      EXPECT_NEAR((to - from).cross(foot->second - from), 0.0, 1e-9);
      EXPECT_NEAR((to - from).dot(foot->first - foot->second), 0.0, 1e-9);
      EXPECT_NEAR(*s.measured_value(C::PointLineDistance{pp, line, 1}), pl, 1e-9);
      EXPECT_NEAR(*s.measured_value(C::Angle{line, other, 1}), theta * 180.0 / std::acos(-1.0), 1e-9);

      // Each edge distance spans exactly what it measures, ending on its round.
      std::vector<double> values;
      for (const ArcCondition fa : {Min, Max}) {
        for (const ArcCondition fb : {Min, Max}) {
          const Constraint rr = C::RoundRoundDistance{round_a, round_b, 1, fa, fb};
          // Each far side adds its radius to the distance of the centres and each near side
          // subtracts it.
          const double want = ca.distance(cb) + (fa == Max ? ra : -ra) + (fb == Max ? rb : -rb);
          const auto span = s.round_span(rr);
          ASSERT_TRUE(span);
          EXPECT_NEAR(*s.measured_value(rr), want, 1e-9);
          EXPECT_NEAR(span->first.distance(span->second), want, 1e-9);
          // Both ends must lie on their own circles; a span of the right length placed elsewhere
          // would fail here.
          EXPECT_NEAR(span->first.distance(at(ca)), ra, 1e-9);
          EXPECT_NEAR(span->second.distance(at(cb)), rb, 1e-9);
          values.push_back(*s.measured_value(rr));
        }
        for (const Constraint& c :
             {Constraint(C::PointRoundDistance{qq, round_a, 1, fa}), Constraint(C::LineRoundDistance{line, round_a, 1, fa})}) {
          const auto value = s.measured_value(c);
          const auto span = s.round_span(c);
          ASSERT_TRUE(value && span);
          // Only the point case is compared with a directly computed value. The line case is
          // checked through its span and by comparing the two passes.
          if (c.as<C::PointRoundDistance>() != nullptr) {
            EXPECT_NEAR(*value, q.distance(ca) + (fa == Max ? ra : -ra), 1e-9);
          }
          // The line is placed independently of the circle and may cut it. The near value is then
          // negative, for example 1 - 3 = -2, while the span between the two points is 2.
          EXPECT_NEAR(span->first.distance(span->second), std::fabs(*value), 1e-9);
          EXPECT_NEAR(span->second.distance(at(ca)), ra, 1e-9);
          values.push_back(*value);
        }
      }
      // The distance between these two lines, which are generally not parallel, has no expected
      // value of its own; it is only required to stay the same when the figure moves.
      for (const Constraint& c : {Constraint(C::Distance{pp, qq, 1}), Constraint(C::LineDistance{line, other, 1}),
                                  Constraint(C::PointLineDistance{pp, line, 1}), Constraint(C::Angle{line, other, 1}),
                                  Constraint(C::Length{line, 1})})
        values.push_back(*s.measured_value(c));
      // The unmoved pass records its values and the moved pass compares by index, so both must
      // append in the same order: eight edge distances, then these five.
      if (!first) {
        first = values;
      } else {
        for (std::size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(values[i], (*first)[i], 1e-9) << i;
      }
    }
  }
}

}  // namespace
}  // namespace ombric_sketch::model::measure_test
