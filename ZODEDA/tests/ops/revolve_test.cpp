// Revolution: argument refusals in order, tags per face, full and partial turns, discs and caps, volumes
// against the closed-form solids of revolution, validity of every body, and the swept analytic surfaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/ops/sweep/revolve.hpp"
#include "cadkernel/ops/transform.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/topo.hpp"
#include "support/checks.hpp"
#include "support/golden.hpp"
#include "cadkernel/topo/validate.hpp"

namespace {

using cadkernel::support::expect_valid;
using cadkernel::support::tags_of;
using cadkernel::support::volume;
using cadkernel::Error;
using cadkernel::geom::curve::Curve;
using cadkernel::geom::surface::Surface;
using cadkernel::math::Frame;
using cadkernel::math::Vec2;
using cadkernel::math::Vec3;
using cadkernel::profile::Chain;
using cadkernel::profile::Profile;
using cadkernel::profile::Seg2;
using cadkernel::topo::Solid;
namespace sweep = cadkernel::ops::sweep;
using cadkernel::math::PI;

// Sides run counterclockwise from the lower left corner: bottom, right, top, left. The expected
// tags below count on this order, since a side's faces carry 10 plus its index.
std::vector<Seg2> rect(double x0, double y0, double x1, double y1) {
  return {Seg2::line({x0, y0}, {x1, y0}), Seg2::line({x1, y0}, {x1, y1}), Seg2::line({x1, y1}, {x0, y1}),
          Seg2::line({x0, y1}, {x0, y0})};
}

// The default frame makes profile coordinates the plain x and y in which the axis arguments are
// given. EXPECT is used because a gtest ASSERT can only stand in a function returning void.
Profile profile_of(std::vector<Seg2> outer, std::vector<std::vector<Seg2>> holes = {}) {
  auto p = Profile::new_(Frame{}, std::move(outer), std::move(holes));
  EXPECT_TRUE(p.has_value()) << p.error().display();
  return *p;
}

TEST(Revolve, RectangleAboutItsSideFullTurnIsACylinderWithDiscs) {
  const auto s = sweep::revolve(profile_of(rect(0, 0, 5, 10)), 0, 0, 0, 1, 2 * PI);
  ASSERT_TRUE(s.has_value()) << s.error().display();
  // Bottom 10, wall 11, top 12. The left side lies on the axis and sweeps no face, so 13 is
  // absent. The full turn splits the wall in two halves, while each disc stays whole.
  EXPECT_EQ(tags_of(*s), (std::vector<std::uint64_t>{10, 11, 11, 12}));
  expect_valid(*s);
  EXPECT_NEAR(volume(*s), PI * 25 * 10, 1e-9 * PI * 250);
  // The same volume against a plain number, independent of the PI expression above.
  EXPECT_NEAR(volume(*s), 785.398, 5e-4);
}

TEST(Revolve, PartialTurnsGetCapsAndSplitAtHalfAngle) {
  struct Case {
    double angle;
    std::vector<std::uint64_t> tags;
  };
  // A quarter turn keeps one face per side; the larger turns split each side in two, the flat ends
  // included. Tags 1 and 2 are the caps that close a partial turn. At 2π − 1e-3 the body still
  // counts as partial.
  const std::vector<Case> cases = {
      {PI / 2, {10, 11, 12, 1, 2}},
      {3 * PI / 2, {10, 10, 11, 11, 12, 12, 1, 2}},
      {2 * PI - 1e-3, {10, 10, 11, 11, 12, 12, 1, 2}},
  };
  for (const auto& c : cases) {
    const auto s = sweep::revolve(profile_of(rect(0, 0, 5, 10)), 0, 0, 0, 1, c.angle);
    ASSERT_TRUE(s.has_value()) << s.error().display();
    EXPECT_EQ(tags_of(*s), c.tags) << c.angle;
    expect_valid(*s);
    // A sector of angle a has volume a/2 · r²h: for π/2 that is 0.7854 · 250 = 196.35. The
    // tolerance is taken from the full cylinder's 785.4 for every angle.
    EXPECT_NEAR(volume(*s), 0.5 * c.angle * 25 * 10, 1e-9 * 785.4) << c.angle;
  }
}

TEST(Revolve, NearlyFullTurnCountsAsFull) {
  // A shortfall of 1e-7 closes the turn: the tags are those of exactly 2π, with no caps 1 and 2,
  // unlike the 1e-3 shortfall above.
  const auto s = sweep::revolve(profile_of(rect(0, 0, 10, 10)), 0, 0, 0, 1, 2 * PI - 1e-7);
  ASSERT_TRUE(s.has_value()) << s.error().display();
  EXPECT_EQ(tags_of(*s), (std::vector<std::uint64_t>{10, 11, 11, 12}));
  expect_valid(*s);
}

TEST(Revolve, RefusalsInOrder) {
  struct Case {
    std::vector<double> axis;  // ax, ay, dx, dy
    double angle;
    std::string text;
  };
  const std::string axis_msg = "invalid input: revolve axis must be finite with a non-zero direction";
  // The first case has both a zero direction and the angle 7, and the axis message must win, so
  // the axis is checked before the angle. A direction of length 1e-13 counts as zero, and so does
  // a turn of 1e-6. The last case has a good axis and angle and so reaches the profile check.
  const std::vector<Case> cases = {
      {{0, 0, 0, 0}, 7, axis_msg},
      {{NAN, 0, 0, 1}, 1, axis_msg},
      {{0, 0, 1e-13, 0}, 1, axis_msg},
      {{0, 0, 0, 1}, 0, "invalid input: revolve angle 0 outside (0, 2π]"},
      {{0, 0, 0, 1}, -1, "invalid input: revolve angle -1 outside (0, 2π]"},
      {{0, 0, 0, 1}, 7, "invalid input: revolve angle 7 outside (0, 2π]"},
      {{0, 0, 0, 1}, 1e-6, "invalid input: revolve angle 0.000001 outside (0, 2π]"},
      {{0, 0, 0, 1}, NAN, "invalid input: revolve angle NaN outside (0, 2π]"},
      {{0, 0, 1, 0}, 1, "invalid profile: profile crosses the revolution axis"},
  };
  // With x from 1 to 3 the square is clear of the y axis, so the angle cases fail for their angle
  // alone. With y from −1 to 1 it straddles the x axis, which the last case needs.
  const Profile square = profile_of(rect(1, -1, 3, 1));
  for (const auto& c : cases) {
    const auto s = sweep::revolve(square, c.axis[0], c.axis[1], c.axis[2], c.axis[3], c.angle);
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error().display(), c.text);
  }
  // An excess over 2π of the size of rounding is accepted, where 7 is refused.
  EXPECT_TRUE(sweep::revolve(square, 0, 0, 0, 1, 2 * PI + 1e-13).has_value());
}

TEST(Revolve, SquareTouchingTheAxisIsAccepted) {
  const auto s = sweep::revolve(profile_of(rect(1, 0, 3, 2)), 0, 0, 1, 0, 2 * PI);
  ASSERT_TRUE(s.has_value()) << s.error().display();
  expect_valid(*s);
  // The bottom side lies on the x axis, so the square sweeps a solid cylinder of radius 2 and
  // length 2: 8π, about 25.1.
  EXPECT_NEAR(volume(*s), PI * 4 * 2, 1e-9 * 30);
}

TEST(Revolve, CircleGivesTorusOfFourFaces) {
  // One arc closes the whole outline. Both the circle and the turn are halved, which gives the
  // four faces, all with the tag of side 0.
  const auto s = sweep::revolve(profile_of({Seg2::arc({3, 0}, 1, 0, 2 * PI)}), 0, 0, 0, 1, 2 * PI);
  ASSERT_TRUE(s.has_value()) << s.error().display();
  EXPECT_EQ(tags_of(*s), (std::vector<std::uint64_t>{10, 10, 10, 10}));
  for (const auto& f : s->faces) EXPECT_TRUE(f.surface.as<Surface::Torus>());
  expect_valid(*s);
  EXPECT_NEAR(volume(*s), 2 * PI * PI * 3 * 1, 1e-9 * 60);
}

TEST(Revolve, HalfDiscGivesSphereOfTwoFaces) {
  const double r = 2.5;
  // The arc climbs counterclockwise from (0, −r) to (0, r) and the line returns down the axis to
  // close the loop. That line sweeps no face, so only tag 10 appears and the two vertices are the
  // poles.
  const auto s = sweep::revolve(
      profile_of({Seg2::arc({0, 0}, r, -PI / 2, PI), Seg2::line({0, r}, {0, -r})}), 0, 0, 0, 1, 2 * PI);
  ASSERT_TRUE(s.has_value()) << s.error().display();
  EXPECT_EQ(tags_of(*s), (std::vector<std::uint64_t>{10, 10}));
  EXPECT_EQ(s->vertices.size(), 2u);
  expect_valid(*s);
  EXPECT_NEAR(volume(*s), 4.0 / 3.0 * PI * r * r * r, 1e-9 * 70);
}

TEST(Revolve, ProfileWithHoleGivesInnerFaces) {
  const auto s = sweep::revolve(profile_of(rect(2, 0, 6, 4), {rect(3, 1, 5, 3)}), 0, 0, 0, 1, PI);
  ASSERT_TRUE(s.has_value()) << s.error().display();
  expect_valid(*s);
  // Outer ring less the hole's ring, both without their factor π: 32 · 4 − 16 · 2 = 96. Half a
  // turn then gives 0.5π · 96, about 150.8.
  const double ring = (36 - 4) * 4 - (25 - 9) * 2;
  EXPECT_NEAR(volume(*s), 0.5 * PI * ring, 1e-9 * 300);
}

TEST(Revolve, TurnAboutAnotherDirectionKeepsVolume) {
  // Pappus: the area times the path of its centroid.
  Frame f = Frame::new_({1, 2, 3}, {1, 1, 1}, {0, 1, 0});
  auto p = Profile::new_(f, rect(2, 0, 4, 1), {});
  ASSERT_TRUE(p.has_value());
  // The axis is the diagonal y = x in the profile's own coordinates, with a direction that is not
  // of unit length. The rectangle stays below it, its nearest corner being (2, 1).
  const auto s = sweep::revolve(*p, 0, 0, 1, 1, 1.0);
  ASSERT_TRUE(s.has_value()) << s.error().display();
  expect_valid(*s);
  // The centroid (3, 0.5) lies (3 − 0.5)/√2, about 1.77, from the line y = x. The area is 2 and
  // the angle 1.
  const double centroid_distance = 2.5 / std::sqrt(2.0);
  EXPECT_NEAR(volume(*s), 2.0 * centroid_distance * 1.0, 1e-9);
}

TEST(Revolve, SplineProfileMatchesItsPolygonNearly) {
  // A quadratic spline bulge on the outer side of a rectangle.
  auto sp = cadkernel::profile::Spline2::new_(2, {0, 0, 0, 1, 1, 1}, std::vector<Vec2>{{2, 0}, {3, 1}, {2, 2}},
                                              {1, 1, 1});
  ASSERT_TRUE(sp.has_value()) << sp.error().display();
  const auto p = profile_of({Seg2::line({1, 0}, {2, 0}), Seg2::spline(*sp), Seg2::line({2, 2}, {1, 2}),
                             Seg2::line({1, 2}, {1, 0})});
  const auto s = sweep::revolve(p, 0, 0, 0, 1, 2 * PI);
  ASSERT_TRUE(s.has_value()) << s.error().display();
  expect_valid(*s);
  // The bulge x = 2 + 2t(1 − t), y = 2t: V = π∫(x² − 1)dy.
  double v = 0;
  const int n = 2000;
  for (int i = 0; i < n; ++i) {
    // Midpoint rule in t rather than y: dy = 2 dt accounts for the factor 2/n below. At t = 0.5
    // the bulge reaches x = 2.5.
    const double t = (i + 0.5) / n;
    const double x = 2 + 2 * t * (1 - t);
    v += PI * (x * x - 1) * 2.0 / n;
  }
  // The tolerance is looser than for the closed forms because the reference is itself a numeric
  // sum.
  EXPECT_NEAR(volume(*s), v, 1e-5 * v);
}

TEST(Revolve, MirroredRevolutionStaysValidWithItsVolume) {
  // Line, circle and rational spline edges, caps, and faces of 3π/4.
  auto sp = cadkernel::profile::Spline2::new_(2, {0, 0, 0, 1, 1, 1}, std::vector<Vec2>{{2, 0}, {3, 1}, {2, 2}},
                                              {1, 2, 1});
  ASSERT_TRUE(sp.has_value());
  // The arc runs from (1.5, 2) through (0.5, 1) back to (1.5, 0), so the outline closes and stays
  // 0.5 clear of the axis. The middle weight of 2 makes the spline truly rational.
  const auto p = profile_of({Seg2::line({1.5, 0}, {2, 0}), Seg2::spline(*sp), Seg2::line({2, 2}, {1.5, 2}),
                             Seg2::arc({1.5, 1}, 1, PI / 2, PI)});
  const auto s = sweep::revolve(p, 0, 0, 0, 1, 1.5 * PI);
  ASSERT_TRUE(s.has_value()) << s.error().display();
  expect_valid(*s);
  const auto m = cadkernel::ops::transform::mirror(*s, {1, 0, 0}, {1, 2, 0});
  ASSERT_TRUE(m.has_value());
  expect_valid(*m);
  // With the comparison below, this also forces the mirrored volume to be positive, so a body
  // turned inside out by the reflection cannot pass.
  EXPECT_GT(volume(*s), 0);
  EXPECT_NEAR(volume(*m), volume(*s), 1e-9 * volume(*s));
}

TEST(RevolveSheet, LineParallelToTheAxisGivesHalfCylinder) {
  auto c = Chain::new_(Frame{}, {Seg2::line({2, 0}, {2, 5})});
  ASSERT_TRUE(c.has_value());
  const auto s = sweep::revolve_sheet(*c, 0, 0, 0, 1, PI);
  ASSERT_TRUE(s.has_value()) << s.error().display();
  // An open chain gives a sheet: one segment over half a turn is one face, with no caps.
  ASSERT_EQ(s->faces.size(), 1u);
  EXPECT_TRUE(s->faces[0].surface.as<Surface::Cylinder>());
  EXPECT_TRUE(cadkernel::topo::validate::check(*s, true).empty());
  // The sheet path refuses a bad angle with the same text as the solid one.
  const auto refused = sweep::revolve_sheet(*c, 0, 0, 0, 1, 7);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().display(), "invalid input: revolve angle 7 outside (0, 2π]");
}

}  // namespace

namespace {

// An arc beyond the side x = x1 of the rectangle [x0, x1] × [0, h], its centre at (cx, h/2).
std::vector<Seg2> bulged_rect(double x0, double x1, double h, double cx) {
  // The arc must pass through (x1, 0) and (x1, h), so both lie at distance r and at angles −half
  // and +half from the centre. For x1 = 10, h = 4, cx = 7: r = √13, about 3.61, and half is about
  // 0.588. Needs cx < x1 for a bulge of less than half a circle.
  const double r = std::hypot(x1 - cx, h / 2), half = std::atan2(h / 2, x1 - cx);
  return {Seg2::line({x0, 0}, {x1, 0}), Seg2::arc({cx, h / 2}, r, -half, 2 * half), Seg2::line({x1, h}, {x0, h}),
          Seg2::line({x0, h}, {x0, 0})};
}

// π ∫ (x_right² − x0²) dy over the rectangle and the circular segment beyond it, by the midpoint rule.
double bulged_volume(double x0, double x1, double h, double cx) {
  const double r = std::hypot(x1 - cx, h / 2);
  const int n = 20000;
  double v = 0;
  for (int i = 0; i < n; ++i) {
    const double y = (i + 0.5) * h / n;
    // The right-hand crossing of the circle at height y. At y = 0 or h the root equals x1 − cx and
    // x is x1, so the bulge meets the rectangle's corners.
    const double x = cx + std::sqrt(r * r - (y - h / 2) * (y - h / 2));
    v += PI * (x * x - x0 * x0) * h / n;
  }
  return v;
}

TEST(Revolve, ArcWhoseCentreLiesAcrossTheAxisIsRefused) {
  const double r = std::hypot(15.0, 2.0);
  // The outline itself keeps to x ≥ 5 and never crosses the axis; only the arc's centre, at x =
  // −5, is on the far side. This separates the refusal from the one for a crossing profile.
  const auto p = profile_of({Seg2::line({5, 0}, {10, 0}), Seg2::arc({-5, 2}, r, std::atan2(-2.0, 15.0), 2 * std::atan2(2.0, 15.0)),
                             Seg2::line({10, 4}, {5, 4}), Seg2::line({5, 4}, {5, 0})});
  const auto s = sweep::revolve(p, 0, 0, 0, 1, 2 * PI);
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().display(), "invalid profile: an arc's centre lies across the revolution axis");
}

TEST(Revolve, RandomBulgedRectanglesAreValidWithThePappusVolumeOrRefused) {
  // A fixed seed repeats the same sequence on each run, so the index i in a failure message is
  // enough to find the case again.
  std::mt19937_64 rng(23);
  std::uniform_real_distribution<double> u(0, 1);
  for (int i = 0; i < 16; ++i) {
    const double x0 = 1 + 4 * u(rng), x1 = x0 + 1 + 4 * u(rng), h = 1 + 4 * u(rng);
    // The centre ranges from x1 − 0.3 down to −x1 − 0.3, always left of the side and on either
    // side of the axis, so both outcomes below can arise.
    const double cx = x1 - (0.3 + 2 * x1 * u(rng));
    const auto s = sweep::revolve(profile_of(bulged_rect(x0, x1, h, cx)), 0, 0, 0, 1, 2 * PI);
    if (cx < 0) {
      ASSERT_FALSE(s.has_value()) << i;
      // message() is the bare text; display() puts "invalid profile: " in front of it, as the test
      // above expects.
      EXPECT_EQ(s.error().message(), "an arc's centre lies across the revolution axis");
      continue;
    }
    ASSERT_TRUE(s.has_value()) << i << " " << s.error().display();
    expect_valid(*s, "bulge " + std::to_string(i));
    const double want = bulged_volume(x0, x1, h, cx);
    EXPECT_NEAR(volume(*s), want, 1e-7 * want) << i;
  }
}

// A top side tilted by less than the linear tolerance sweeps a plane; the body records how far it leaves it.
TEST(Revolve, NearlySquareSideRecordsItsGapAndScalesValid) {
  const auto p = profile_of({Seg2::line({5, 0}, {10, 0}), Seg2::line({10, 0}, {10, 4}), Seg2::line({10, 4}, {5, 4.0000008}),
                             Seg2::line({5, 4.0000008}, {5, 0})});
  const auto s = sweep::revolve(p, 0, 0, 0, 1, 2 * PI);
  ASSERT_TRUE(s.has_value());
  expect_valid(*s);
  // The recorded gap must cover the measured one; 1e-12 leaves room for rounding.
  EXPECT_GE(s->gap, cadkernel::topo::validate::measure_gap(*s) - 1e-12);
  // Scaling by 100 turns the 8e-7 tilt into 8e-5, so the check must still accept the body at a
  // size where the deviation is no longer tiny.
  const auto big = cadkernel::ops::transform::scale(*s, {0, 0, 0}, 100);
  ASSERT_TRUE(big.has_value());
  const auto problems = cadkernel::topo::validate::check(*big, false);
  // The message after << is evaluated only when the expectation fails, so front() is not called on
  // an empty list.
  EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST(Revolve, RandomNearlySquareSidesStayValidWhenScaled) {
  std::mt19937_64 rng(29);
  std::uniform_real_distribution<double> u(0, 1);
  for (int i = 0; i < 16; ++i) {
    const double x0 = 1 + 4 * u(rng), x1 = x0 + 1 + 4 * u(rng), h = 1 + 4 * u(rng);
    const double tilt = (2 * u(rng) - 1) * 9e-7, lean = (2 * u(rng) - 1) * 9e-7;
    const auto p = profile_of({Seg2::line({x0, 0}, {x1, 0}), Seg2::line({x1, 0}, {x1 + lean, h}),
                               Seg2::line({x1 + lean, h}, {x0, h + tilt}), Seg2::line({x0, h + tilt}, {x0, 0})});
    // Odd cases make a full turn, even ones 60° with caps.
    const auto s = sweep::revolve(p, 0, 0, 0, 1, i % 2 ? 2 * PI : PI / 3);
    ASSERT_TRUE(s.has_value()) << i;
    expect_valid(*s, "quad " + std::to_string(i));
    EXPECT_GE(s->gap, cadkernel::topo::validate::measure_gap(*s) - 1e-12) << i;
    // Pappus: 2π·x̄·area, for the quad as two triangles.
    const std::vector<Vec2> q{{x0, 0}, {x1, 0}, {x1 + lean, h}, {x0, h + tilt}};
    double area = 0, moment = 0;
    for (int k = 1; k < 3; ++k) {
      // A fan of two triangles from q[0], each with its signed area. Its moment about the y axis
      // is the area times the mean x of its corners.
      const double a = ((q[k] - q[0]).cross(q[k + 1] - q[0])) / 2;
      area += a;
      moment += a * (q[0].x + q[k].x + q[k + 1].x) / 3;
    }
    // The moment already is x̄ times the area, so the angle is the only factor left.
    const double want = (i % 2 ? 2 * PI : PI / 3) * moment;
    // Each face moves by at most the gap: within the gap times a bound of the body's area.
    EXPECT_NEAR(volume(*s), want, 1e-9 * want + s->gap * 4 * PI * x1 * (x1 + h)) << i;
    const auto big = cadkernel::ops::transform::scale(*s, {1, 2, 3}, 1000);
    ASSERT_TRUE(big.has_value());
    const auto problems = cadkernel::topo::validate::check(*big, false);
    EXPECT_TRUE(problems.empty()) << i << ": " << problems.front();
  }
}

// Pappus: the polygon's area times the path of its centroid about the axis through (ax, ay) along (dx, dy).
double pappus_volume(const std::vector<Vec2>& poly, double ax, double ay, double dx, double dy, double angle) {
  // Shoelace sums. For the square (1, 0), (3, 0), (3, 2), (1, 2), twice_area is 8 and mx is 48, so
  // cx = 48/24 = 2. A clockwise polygon flips both signs, which cancel in the centroid, and the
  // area is taken absolute. The axis must not cut the polygon, or Pappus does not hold.
  double twice_area = 0, mx = 0, my = 0;
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const Vec2 a = poly[i], b = poly[(i + 1) % poly.size()];
    const double c = a.x * b.y - b.x * a.y;
    twice_area += c;
    mx += (a.x + b.x) * c;
    my += (a.y + b.y) * c;
  }
  const double cx = mx / (3 * twice_area), cy = my / (3 * twice_area);
  // Distance from a line by the cross product; dividing by the direction's length lets callers
  // pass a direction that is not of unit length.
  const double r = std::abs(dx * (cy - ay) - dy * (cx - ax)) / std::hypot(dx, dy);
  return std::abs(twice_area) / 2 * r * angle;
}

// The modulo joins the last corner to the first, so the list must not repeat its first corner at
// the end.
std::vector<Seg2> closed_polygon(const std::vector<Vec2>& poly) {
  std::vector<Seg2> segs;
  for (std::size_t i = 0; i < poly.size(); ++i) segs.push_back(Seg2::line(poly[i], poly[(i + 1) % poly.size()]));
  return segs;
}

// The numbers of a line of the stored reproduction after its first `from`.
std::vector<double> numbers_after(const std::string& line, char from) {
  std::vector<double> out;
  // If `from` is absent, npos + 1 wraps to 0 and the whole line is read.
  const char* p = line.c_str() + line.find(from) + 1;
  while (*p) {
    if (*p == '-' || (*p >= '0' && *p <= '9')) {
      char* end = nullptr;
      // strtod takes sign, decimals and exponent as one number and leaves `end` behind it, so the
      // minus in 1e-5 does not start a second number.
      out.push_back(std::strtod(p, &end));
      p = end;
    } else {
      ++p;
    }
  }
  return out;
}

// A polygon a few micrometres across revolved near its axis, then scaled: once some of its short sides, tilted by
// less than a micrometre, swept planes and cylinders and the volume was 1.5e-4 off.
TEST(Revolve, SmallPolygonHasThePappusVolume) {
  std::ifstream in(cadkernel::support::testdata_dir() / "ops/revolve-small-polygon-volume.txt");
  ASSERT_TRUE(in.good());
  std::vector<double> frame, turn, scaling;
  std::vector<Vec2> poly;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("Frame")) frame = numbers_after(line, '{');
    if (line.find("Seg2::line(") != std::string::npos) {
      // Reading after the bracket skips the 2 in Seg2, which would otherwise count as a number.
      // Only the segment's start is kept, as closed_polygon draws each side to the next start.
      const std::vector<double> v = numbers_after(line, '(');
      ASSERT_EQ(v.size(), 4u) << line;
      poly.push_back({v[0], v[1]});
    }
    // Reading after the first comma drops the first argument and leaves the axis point, its
    // direction and the angle; for scale it leaves the centre and the factor.
    if (line.starts_with("revolve(")) turn = numbers_after(line, ',');
    if (line.starts_with("scale(")) scaling = numbers_after(line, ',');
  }
  // The counts are asserted before anything is indexed, so a changed or truncated data file stops
  // the test here.
  ASSERT_EQ(frame.size(), 12u);
  ASSERT_EQ(poly.size(), 31u);
  ASSERT_EQ(turn.size(), 5u);
  ASSERT_EQ(scaling.size(), 4u);
  const Frame fr{{frame[0], frame[1], frame[2]}, {frame[3], frame[4], frame[5]}, {frame[6], frame[7], frame[8]},
                 {frame[9], frame[10], frame[11]}};
  const auto profile = Profile::new_(fr, closed_polygon(poly), {});
  ASSERT_TRUE(profile.has_value()) << profile.error().display();
  const auto s = sweep::revolve(*profile, turn[0], turn[1], turn[2], turn[3], turn[4]);
  ASSERT_TRUE(s.has_value()) << s.error().display();
  expect_valid(*s);
  const double want = pappus_volume(poly, turn[0], turn[1], turn[2], turn[3], turn[4]);
  EXPECT_NEAR(volume(*s), want, 1e-10 * want);
  const double k = scaling[3];
  const auto big = cadkernel::ops::transform::scale(*s, {scaling[0], scaling[1], scaling[2]}, k);
  ASSERT_TRUE(big.has_value());
  expect_valid(*big);
  // Volume grows with the cube of the factor, and so does the tolerance, which keeps it at 1e-10
  // of the value.
  EXPECT_NEAR(volume(*big), want * k * k * k, 1e-10 * want * k * k * k);
}

// Random star-shaped polygons of 5 to 30 sides, from micrometres to a millimetre across, revolved by random angles
// about an axis beside them in a random plane: valid, with the Pappus volume, also once scaled by 0.02 to 50.
TEST(Revolve, RandomPolygonsAtAnyScaleHaveThePappusVolume) {
  std::mt19937_64 rng(77);
  std::uniform_real_distribution<double> u(0, 1);
  const double two_pi = 2 * PI;
  for (const double size : {3e-3, 0.05, 1.0}) {
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(std::to_string(size) + " " + std::to_string(i));
      const int n = 5 + static_cast<int>(u(rng) * 26);
      std::vector<double> at(n);
      for (double& a : at) a = u(rng) * two_pi;
      // Sorted angles visit the corners counterclockwise in one turn about the centre; in random
      // order the sides would cross each other.
      std::sort(at.begin(), at.end());
      const Vec2 centre{(u(rng) - 0.5) * size, (u(rng) - 0.5) * size};
      std::vector<Vec2> poly;
      for (const double a : at) {
        // Radii lie between 0.2 and 0.5 of the size.
        const double r = size * (0.2 + 0.3 * u(rng));
        poly.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
      }
      // An axis at 0.6 to 2 sizes from the centre, clear of the polygon (radius at most half a size).
      const double t = u(rng) * two_pi, dx = std::cos(t), dy = std::sin(t), off = size * (0.6 + 1.4 * u(rng));
      // The offset (dy, −dx) is a unit vector square to the axis, so the centre lies exactly `off`
      // from it: at least 0.6 sizes against a radius of 0.5.
      const double ax = centre.x + off * dy, ay = centre.y - off * dx;
      // The first case of each size is a full turn; the others stay 0.05 away from both 0 and 2π,
      // so they are true partial turns with caps.
      const double angle = i == 0 ? two_pi : 0.05 + (two_pi - 0.1) * u(rng);
      const Vec3 z = Vec3{u(rng) - 0.5, u(rng) - 0.5, u(rng) - 0.5}.unit();
      const Frame fr = Frame::new_(Vec3{u(rng), u(rng), u(rng)} * size, z, Vec3{1, 0, 0});
      const auto profile = Profile::new_(fr, closed_polygon(poly), {});
      ASSERT_TRUE(profile.has_value()) << profile.error().display();
      // The direction is tripled here but passed at unit length to pappus_volume, so the result
      // must not depend on its length.
      const auto s = sweep::revolve(*profile, ax, ay, dx * 3, dy * 3, angle);
      ASSERT_TRUE(s.has_value()) << s.error().display();
      expect_valid(*s);
      const double want = pappus_volume(poly, ax, ay, dx, dy, angle);
      EXPECT_NEAR(volume(*s), want, 1e-10 * want);
      // The exponent lies between −4 and 4, which spreads the factors evenly over shrinking and
      // growing.
      const double k = std::exp((u(rng) - 0.5) * 8);
      const auto scaled = cadkernel::ops::transform::scale(*s, fr.o, k);
      ASSERT_TRUE(scaled.has_value());
      EXPECT_NEAR(volume(*scaled), want * k * k * k, 1e-10 * want * k * k * k);
    }
  }
}

}  // namespace
