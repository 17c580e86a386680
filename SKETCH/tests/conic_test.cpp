// Conic and parabola spans: adding them, reading and changing their rho with stable curve names, and
// lines drawn from their middle.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "ombric_sketch/model.hpp"
#include "support/numbers.hpp"

namespace ombric_sketch::model {
namespace {

using conic::ConicKind;
using ::support::INF;

// With end weights of 1 and a middle weight w, the span at t = 1/2 is (a + 2wm + b) / (2 + 2w),
// which lies w / (1 + w) of the way from the chord's middle to the apex. That fraction is the rho,
// so rho 0.5 means w = 1, a plain polynomial curve stored without weights.
TEST(Conic, RhoFollowsTheWeightAndPlacesTheShoulder) {
  Sketch s;
  const auto parabola = s.add_conic_span(ConicKind::Parabola, {0, 0}, {1, 2}, {2, 0}, 0.5);
  ASSERT_TRUE(parabola.has_value());
  EXPECT_TRUE(s.entities[*parabola].as<Entity::Spline>()->weights.empty());
  EXPECT_EQ(s.conic_rho(*parabola), 0.5);
  EXPECT_EQ(*s.conic_kinds.get(*parabola), ConicKind::Parabola);
  EXPECT_TRUE(s.validate().has_value());

  ASSERT_TRUE(s.set_conic_rho(*parabola, 0.7).has_value());
  const auto& w = s.entities[*parabola].as<Entity::Spline>()->weights;
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(w[0], 1.0);
  // The middle weight is rho / (1 - rho): 0.7 / 0.3 = 7/3.
  EXPECT_NEAR(w[1], 7.0 / 3.0, 1e-15);
  EXPECT_EQ(w[2], 1.0);
  // Leaving 0.5 turns the mark from Parabola to Conic.
  EXPECT_EQ(*s.conic_kinds.get(*parabola), ConicKind::Conic);
  EXPECT_NEAR(*s.conic_rho(*parabola), 0.7, 1e-15);
  // Back to 0.5: the weights go, the mark stays.
  ASSERT_TRUE(s.set_conic_rho(*parabola, 0.5).has_value());
  EXPECT_TRUE(s.entities[*parabola].as<Entity::Spline>()->weights.empty());
  EXPECT_EQ(*s.conic_kinds.get(*parabola), ConicKind::Conic);
  EXPECT_EQ(s.entity_noun(*parabola), "Conic");

  // The span's shoulder (its point at t = 1/2) lies rho of the way from the chord's middle to the apex,
  // and the rho does not depend on a common factor of the weights.
  std::mt19937_64 rng(5);
  // Rho stays well inside the open range from 0 to 1, so a refusal in the loop comes from the apex
  // and not from the rho.
  std::uniform_real_distribution<double> u(-10.0, 10.0), r(0.02, 0.98);
  for (int i = 0; i < 100; ++i) {
    const Vec2 a{u(rng), u(rng)}, m{u(rng), u(rng)}, b{u(rng), u(rng)};
    const double rho = r(rng);
    Sketch t;
    const auto id = t.add_conic_span(ConicKind::Conic, a, m, b, rho);
    if (!id) continue;  // apex too near the chord
    const Vec2 mid = (a + b) * 0.5;
    const Vec2 shoulder = t.spline(*id)->point(0.5);
    EXPECT_LT(shoulder.distance(mid + (m - mid) * rho), 1e-9 * (1 + m.distance(mid)));
    EXPECT_NEAR(*t.conic_rho(*id), rho, 1e-12);
    auto& weights = t.entities.get_mut(*id)->as<Entity::Spline>()->weights;
    // A rational curve is unchanged when its weights share a factor, so conic_rho must work from
    // their ratios and not take the end weights to be 1.
    for (double& x : weights) x *= 3.5;
    EXPECT_NEAR(*t.conic_rho(*id), rho, 1e-12);
  }
}

TEST(Conic, RefusalsNameTheFaultAndChangeNothing) {
  Sketch s;
  const auto span = *s.add_conic_span(ConicKind::Conic, {0, 0}, {1, 1}, {2, 0}, 0.3);
  const auto cubic = *s.add_spline(3, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 0}, {1, 1}, {2, 1}, {3, 0}});
  const auto line = s.add_line(0, 0, 1, 0);
  const std::string apex =
      "The apex lies on the line through the ends, so there is no curve to draw; move it off that line.";
  struct Case {
    Vec2 a, m, b;
    double rho;
    std::string why;
  };
  // The first four rows break the rho range, whose ends 0 and 1 are both refused. The others have
  // a valid rho but no usable triangle: an apex 5e-7 off the chord, ends 5e-7 apart, and an end
  // that is not a number.
  const Case adds[] = {
      {{0, 0}, {1, 1}, {2, 0}, 1.0, "A conic's rho is more than 0 and less than 1 (0.5 is a parabola), not 1."},
      {{0, 0}, {1, 1}, {2, 0}, 0.0, "A conic's rho is more than 0 and less than 1 (0.5 is a parabola), not 0."},
      {{0, 0}, {1, 1}, {2, 0}, -0.25, "A conic's rho is more than 0 and less than 1 (0.5 is a parabola), not -0.25."},
      {{0, 0}, {1, 1}, {2, 0}, NAN, "A conic's rho is more than 0 and less than 1 (0.5 is a parabola), not NaN."},
      {{0, 0}, {1, 5e-7}, {2, 0}, 0.5, apex},
      {{0, 0}, {1, 1}, {0, 5e-7}, 0.5, apex},
      {{0, 0}, {1, 1}, {NAN, 0}, 0.5, apex},
  };
  for (const auto& c : adds) {
    Sketch t = s;
    EXPECT_EQ(t.add_conic_span(ConicKind::Conic, c.a, c.m, c.b, c.rho), std::unexpected(c.why));
    EXPECT_EQ(t, s);
  }
  const std::string not_conic = "This curve is not a conic or a parabola.";
  // The first three ids come with a rho in range, so the refusal must be about the curve: a cubic,
  // a line and an id with no entity. The span is a real conic, so there the rho of 1 is refused.
  const std::pair<std::uint64_t, double> sets[] = {{cubic, 0.5}, {line, 0.5}, {999, 0.5}, {span, 1.0}};
  for (const auto& [id, rho] : sets) {
    Sketch t = s;
    const auto got = t.set_conic_rho(id, rho);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(),
              id == span ? "A conic's rho is more than 0 and less than 1 (0.5 is a parabola), not 1." : not_conic);
    EXPECT_EQ(t, s);
  }
}

TEST(Conic, ParabolaTurnedConicLeavesOtherNamesInPlace) {
  Sketch s;
  const auto first = *s.add_conic_span(ConicKind::Parabola, {0, 0}, {1, 1}, {2, 0}, 0.5);
  const auto line = s.add_line(0, -1, 5, -1);
  const auto second = *s.add_conic_span(ConicKind::Parabola, {3, 0}, {4, 1}, {5, 0}, 0.5);
  const auto third = *s.add_conic_span(ConicKind::Parabola, {6, 0}, {7, 1}, {8, 0}, 0.5);
  EXPECT_EQ(s.numbered()[third], (KeptName{"Parabola", 3}));

  ASSERT_TRUE(s.set_conic_rho(second, 0.7).has_value());
  const auto names = s.numbered();
  EXPECT_EQ(names[first], (KeptName{"Parabola", 1}));
  EXPECT_EQ(names[line], (KeptName{"Line", 1}));
  EXPECT_EQ(names[second], (KeptName{"Conic", 1}));
  // Counting afresh would make this Parabola 2, as two parabolas are left. Its number was kept
  // when the second one changed its noun.
  EXPECT_EQ(names[third], (KeptName{"Parabola", 3}));
  // The changed curve has no kept name, so it is numbered among the conics.
  EXPECT_FALSE(s.kept_names.contains(second));

  // A change that keeps the noun leaves the kept names alone.
  const auto kept = s.kept_names;
  ASSERT_TRUE(s.set_conic_rho(second, 0.4).has_value());
  EXPECT_EQ(s.kept_names, kept);
}

TEST(Conic, MidpointLineRunsThroughItsMiddle) {
  Sketch s;
  const auto got = s.add_midpoint_line({1, 1}, {4, 5});
  ASSERT_TRUE(got.has_value());
  const auto [line, mid] = *got;
  // The start is the end mirrored in the middle, 2m - e: (2 - 4, 2 - 5) = (-2, -3).
  EXPECT_EQ(s.line(line), (std::pair{Vec2{-2, -3}, Vec2{4, 5}}));
  EXPECT_EQ(s.point(mid), (Vec2{1, 1}));
  EXPECT_EQ(mid, line + 1);
  EXPECT_EQ(s.constraints.values.back(), Constraint(Constraint::Midpoint{mid, line}));
  EXPECT_TRUE(s.validate().has_value());

  const std::string finite = "Shape coordinates must be finite";
  struct Case {
    Vec2 m, e;
    std::string why;
  };
  // In the last two rows 2m - e reaches 3e308, past the largest double of about 1.8e308, so
  // checking the input alone is not enough: the computed start has to be finite too.
  const Case refused[] = {
      {{1, 1}, {1 + 5e-7, 1}, "A midpoint line needs its end away from its middle."},
      {{INF, 0}, {1, 1}, finite},
      {{0, 0}, {NAN, 1}, finite},
      // Both ends finite, but the mirrored start overflows.
      {{1e308, 0}, {-1e308, 0}, finite},
      {{1.5e308, 0}, {0, 0}, finite},
  };
  for (const auto& c : refused) {
    Sketch t = s;
    EXPECT_EQ(t.add_midpoint_line(c.m, c.e), std::unexpected(c.why));
    EXPECT_EQ(t, s);
  }
}

TEST(Conic, NounsFollowTheMarkOrTheShape) {
  Sketch s;
  const auto marked_parabola = *s.add_conic_span(ConicKind::Parabola, {0, 0}, {1, 1}, {2, 0}, 0.5);
  // By shape this is a parabola, but the mark decides, so it is called Conic.
  const auto marked_conic = *s.add_conic_span(ConicKind::Conic, {0, 0}, {1, 1}, {2, 0}, 0.5);
  const auto plain_parabola = *s.add_spline(2, {0, 0, 0, 1, 1, 1}, {{0, 0}, {1, 1}, {2, 0}});
  const auto plain_conic = *s.add_conic_span(ConicKind::Conic, {0, 0}, {1, 1}, {2, 0}, 0.8);
  // The ids and values run in parallel, so both lose their last item. That item belongs to
  // plain_conic, the latest span marked, and its noun must then come from its weights: rho 0.8
  // gives a middle weight of 4.
  s.conic_kinds.ids.pop_back();
  s.conic_kinds.values.pop_back();
  // A mark on a spline without a conic shape is not read.
  const auto cubic = *s.add_spline(3, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 0}, {1, 1}, {2, 1}, {3, 0}});
  s.conic_kinds.insert(cubic, ConicKind::Conic);
  const std::pair<std::uint64_t, std::string_view> cases[] = {
      {marked_parabola, "Parabola"},
      {marked_conic, "Conic"},
      {plain_parabola, "Parabola"},
      {plain_conic, "Conic"},
      {cubic, "Spline"},
      {s.add_line(0, 0, 1, 1), "Line"},
      {s.add_circle(0, 0, 1), "Circle"},
      {s.add_arc(0, 0, 1, 0, 0, 1), "Arc"},
      {*s.add_ellipse({0, 0}, {2, 0}, 1), "Ellipse"},
      {12345, "Entity"},
  };
  for (const auto& [id, noun] : cases) EXPECT_EQ(s.entity_noun(id), noun) << id;
}

}  // namespace
}  // namespace ombric_sketch::model
