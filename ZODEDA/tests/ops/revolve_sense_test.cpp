// Revolution about either sense of an axis, in any frame, by partial and whole turns: valid bodies whose volume is
// the profile's area times the path of its centroid, both found from the boundary by quadrature.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "cadkernel/ops/sweep/revolve.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/topo.hpp"
#include "support/checks.hpp"

namespace {

using cadkernel::math::Frame;
using cadkernel::math::PI;
using cadkernel::math::Vec2;
using cadkernel::math::Vec3;
using cadkernel::profile::Profile;
using cadkernel::profile::Seg2;
using cadkernel::support::expect_valid;
using cadkernel::support::volume;
namespace sweep = cadkernel::ops::sweep;

// A line from a to b, or an arc about c of radius r from angle start by sweep.
struct SweptPiece {
  bool is_arc = false;
  Vec2 a, b, c;
  double r = 0, start = 0, sweep = 0;

  Vec2 at(double t) const {
    if (!is_arc) return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
    const double th = start + t * sweep;
    return {c.x + r * std::cos(th), c.y + r * std::sin(th)};
  }
  Vec2 velocity(double t) const {
    if (!is_arc) return {b.x - a.x, b.y - a.y};
    const double th = start + t * sweep;
    return {-r * sweep * std::sin(th), r * sweep * std::cos(th)};
  }
  static SweptPiece line(Vec2 a, Vec2 b) { return {false, a, b, {}, 0, 0, 0}; }
  static SweptPiece arc(Vec2 c, double r, double start, double sweep) { return {true, {}, {}, c, r, start, sweep}; }
  Seg2 seg() const { return is_arc ? Seg2::arc(c, r, start, sweep) : Seg2::line(a, b); }
};

struct AxisTurn {
  double ax, ay, dx, dy, angle;
};

// Area, then the centroid's distance from the axis, by Green's theorem with Simpson's rule on every piece:
// A = ∮ x dy, ∫∫ x dA = ∮ x²/2 dy, ∫∫ y dA = −∮ y²/2 dx.
double pappus_of_pieces(const std::vector<SweptPiece>& loop, const AxisTurn& t) {
  double area = 0, mx = 0, my = 0;
  const int n = 2000;
  for (const SweptPiece& p : loop)
    for (int i = 0; i <= n; ++i) {
      const double w = (i == 0 || i == n ? 1.0 : i % 2 ? 4.0 : 2.0) / (3.0 * n);
      const Vec2 q = p.at(double(i) / n), v = p.velocity(double(i) / n);
      area += w * q.x * v.y;
      mx += w * q.x * q.x / 2 * v.y;
      my -= w * q.y * q.y / 2 * v.x;
    }
  const double cx = mx / area, cy = my / area;
  const double distance = std::abs(t.dx * (cy - t.ay) - t.dy * (cx - t.ax)) / std::hypot(t.dx, t.dy);
  return std::abs(area) * distance * t.angle;
}

Profile profile_of_pieces(const Frame& f, const std::vector<SweptPiece>& loop) {
  std::vector<Seg2> segs;
  for (const SweptPiece& p : loop) segs.push_back(p.seg());
  auto pr = Profile::new_(f, segs, {});
  EXPECT_TRUE(pr.has_value()) << pr.error().display();
  return pr ? *pr : Profile{};
}

// Profiles touching the axis x = 0, turned about both its senses in two frames. A concave quarter circle from the
// axis down to (2, 0), a line to the axis and back up it: about the downward sense a quarter turn once gave a cap
// facing the wrong way. A half disc whose arc touches the axis at its middle. The first profile is the square
// [0, 2]² less a quarter disc of radius 2 (centroid 4r/3π from its centre) with a triangle below: its first moment
// about the axis is 4 − (2π − 8/3) + 0.83·2/3.
TEST(RevolveSense, ProfilesTouchingTheAxisTurnAboutEitherSense) {
  const std::vector<std::vector<SweptPiece>> loops{
      {SweptPiece::arc({2, 2}, 2, PI, PI / 2), SweptPiece::line({2, 0}, {0, -0.83}),
       SweptPiece::line({0, -0.83}, {0, 2})},
      {SweptPiece::arc({1, 0}, 1, PI / 2, PI), SweptPiece::line({1, -1}, {1, 1})},
  };
  const double moment = 4 - (2 * PI - 8.0 / 3) + 0.83 * 2 / 3;
  EXPECT_NEAR(pappus_of_pieces(loops[0], {0, 0, 0, 1, 1.0}), moment, 1e-12);
  for (const auto& loop : loops)
    for (const Vec3 x : {Vec3{1, 0, 0}, Vec3{0.6, 0.8, 0}})
      for (const double dy : {1.0, -1.0})
        for (const double angle : {PI / 2, 1.25 * PI, 2 * PI}) {
          const std::string what = std::to_string(loop.size()) + " pieces, x " + std::to_string(x.x) + " sense " +
                                   std::to_string(dy) + " angle " + std::to_string(angle);
          SCOPED_TRACE(what);
          const Profile profile = profile_of_pieces(Frame::new_({0, 0, 0}, {0, 0, 1}, x), loop);
          const auto s = sweep::revolve(profile, 0, 0, 0, dy, angle);
          ASSERT_TRUE(s.has_value()) << s.error().display();
          expect_valid(*s, what);
          const double want = pappus_of_pieces(loop, {0, 0, 0, dy, angle});
          EXPECT_NEAR(volume(*s), want, 1e-9 * want);
        }
}

// A convex polygon on a circle whose sides are lines or arcs bulging out (inside the circle's segment beyond the
// side) or in (inside the triangle of the side and the circle's centre), so no two pieces meet but at corners.
std::vector<SweptPiece> random_arc_loop(std::mt19937_64& rng, Vec2 centre, double radius) {
  std::uniform_real_distribution<double> u(0, 1);
  const int n = 3 + static_cast<int>(u(rng) * 6);
  // Corners at least 0.3 radians apart round the circle.
  std::vector<double> at(n);
  double spare = 2 * PI - 0.3 * n, run = u(rng) * 2 * PI;
  for (double& a : at) {
    const double gap = 0.3 + spare * u(rng) * 0.5;
    spare -= gap - 0.3;
    a = run;
    run += gap;
  }
  std::vector<Vec2> v;
  for (const double a : at) v.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
  std::vector<SweptPiece> loop;
  for (int i = 0; i < n; ++i) {
    const Vec2 a = v[i], b = v[(i + 1) % n];
    const double phi = i + 1 < n ? at[i + 1] - at[i] : at[0] + 2 * PI - at[i];
    const double kind = u(rng);
    const double chord = std::hypot(b.x - a.x, b.y - a.y);
    const bool out = kind < 0.4;
    const double limit = out ? phi / 2 : (PI - phi) / 2;
    if (kind > 0.75 || chord < 1e-3 * radius || limit < 0.05) {
      loop.push_back(SweptPiece::line(a, b));
      continue;
    }
    const double beta = limit * (0.1 + 0.8 * u(rng));
    const Vec2 mid{(a.x + b.x) / 2, (a.y + b.y) / 2}, left{-(b.y - a.y) / chord, (b.x - a.x) / chord};
    const double off = (out ? 1 : -1) * chord / 2 / std::tan(beta);
    const Vec2 c{mid.x + off * left.x, mid.y + off * left.y};
    loop.push_back(SweptPiece::arc(c, chord / 2 / std::sin(beta), std::atan2(a.y - c.y, a.x - c.x),
                                   out ? 2 * beta : -2 * beta));
  }
  return loop;
}

// Whether an arc's centre lies across the axis from the profile, which the revolution refuses.
bool arc_centre_across(const std::vector<SweptPiece>& loop, const AxisTurn& t, double side) {
  return std::any_of(loop.begin(), loop.end(), [&](const SweptPiece& p) {
    return p.is_arc && side * (t.dx * (p.c.y - t.ay) - t.dy * (p.c.x - t.ax)) / std::hypot(t.dx, t.dy) < -1e-6;
  });
}

Vec3 random_direction(std::mt19937_64& rng) {
  std::normal_distribution<double> g(0, 1);
  const Vec3 v{g(rng), g(rng), g(rng)};
  return v / v.length();
}

// Random loops of lines and arcs beside an axis, or with one side on it, in random frames, turned by random angles
// and whole turns about both senses of the axis: valid, with the Pappus volume, or refused for an arc's centre.
TEST(RevolveSense, RandomLineAndArcProfilesHaveThePappusVolumeAboutBothSenses) {
  std::mt19937_64 rng(4242);
  std::uniform_real_distribution<double> u(0, 1);
  int built = 0, built_on_side = 0;
  for (int i = 0; i < 48; ++i) {
    const Vec2 centre{4 * u(rng) - 2, 4 * u(rng) - 2};
    const double radius = 0.5 + 2 * u(rng);
    std::vector<SweptPiece> loop = random_arc_loop(rng, centre, radius);
    AxisTurn turn{};
    const bool on_side = i % 3 == 0;
    if (on_side) {
      // The axis along a side made a line: the rest lies on the circle's side of it.
      SweptPiece& p = loop[static_cast<std::size_t>(u(rng) * loop.size())];
      p = SweptPiece::line(p.at(0), p.at(1));
      turn = {p.a.x, p.a.y, p.b.x - p.a.x, p.b.y - p.a.y, 0};
    } else {
      const double dir = u(rng) * 2 * PI, gap = radius * (1.05 + u(rng));
      turn = {centre.x + gap * std::cos(dir), centre.y + gap * std::sin(dir), -std::sin(dir), std::cos(dir), 0};
    }
    // The mean of the corners lies inside the loop, off the axis.
    Vec2 inside{0, 0};
    for (const SweptPiece& p : loop) inside = {inside.x + p.at(0).x / loop.size(), inside.y + p.at(0).y / loop.size()};
    const double side = turn.dx * (inside.y - turn.ay) - turn.dy * (inside.x - turn.ax) > 0 ? 1.0 : -1.0;
    const Vec3 origin{4 * u(rng) - 2, 4 * u(rng) - 2, 4 * u(rng) - 2};
    const Vec3 normal = random_direction(rng);
    const Frame f = Frame::new_(origin, normal, random_direction(rng));
    const Profile profile = profile_of_pieces(f, loop);
    for (const double sense : {1.0, -1.0})
      for (const double angle : {0.1 + u(rng) * (2 * PI - 0.2), 2 * PI}) {
        const AxisTurn t{turn.ax, turn.ay, sense * turn.dx, sense * turn.dy, angle};
        const std::string what = std::to_string(i) + " sense " + std::to_string(sense) + " angle " +
                                 std::to_string(angle) + (on_side ? " on its side" : "");
        SCOPED_TRACE(what);
        const auto s = sweep::revolve(profile, t.ax, t.ay, t.dx, t.dy, t.angle);
        if (arc_centre_across(loop, t, side * sense)) {
          ASSERT_FALSE(s.has_value());
          EXPECT_EQ(s.error().message(), "an arc's centre lies across the revolution axis");
          continue;
        }
        ASSERT_TRUE(s.has_value()) << s.error().display();
        expect_valid(*s, what);
        const double want = pappus_of_pieces(loop, t);
        EXPECT_NEAR(volume(*s), want, 1e-9 * want);
        ++built;
        built_on_side += on_side;
      }
  }
  EXPECT_GT(built, 60);
  EXPECT_GT(built_on_side, 10);
}

}  // namespace
