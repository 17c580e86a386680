// Shells and fillets of bodies swept along an arc, whose sides are tori, cylinders and planes: against Pappus.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/freeform.hpp"
#include "cadkernel/ops/offset.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo.hpp"

#include "support/checks.hpp"
#include "support/profiles.hpp"
#include "support/random.hpp"
#include "support/walls.hpp"

namespace {

namespace shell_swept {

using cadkernel::geom::nurbs::curve::NurbsCurve;
using cadkernel::math::Frame;
using cadkernel::math::PI;
using cadkernel::math::Vec3;
using cadkernel::profile::Profile;
using cadkernel::support::random_uniform;
using cadkernel::topo::Solid;

// The profile swept along the arc of radius big about the z axis from angle 0 to sweep, starting at (big, 0, 0)
// facing +y with its x axis along world z.
Solid swept_on_arc(const std::vector<cadkernel::profile::Seg2>& segs, double big, double sweep) {
  const auto path = NurbsCurve::from_circle_arc(Frame{}, big, 0, sweep);
  const auto profile = Profile::new_(Frame::new_({big, 0, 0}, {0, 1, 0}, {0, 0, 1}), segs, {});
  EXPECT_TRUE(path.has_value() && profile.has_value()) << "the sweep's path or profile is refused";
  if (!path || !profile) return Solid{};
  auto s = cadkernel::ops::freeform::sweep_along_framed(*profile, *path, std::nullopt);
  EXPECT_TRUE(s.has_value()) << s.error().display();
  return s ? std::move(*s) : Solid{};
}

std::vector<std::size_t> planar_faces(const Solid& s) {
  std::vector<std::size_t> out;
  for (std::size_t f = 0; f < s.faces.size(); ++f)
    if (s.faces[f].surface.as<cadkernel::geom::surface::Surface::Plane>()) out.push_back(f);
  return out;
}

// A circle of radius r swept by sweep about the axis at distance big, shelled by t open at both ends: the
// annulus between r and r − t, by Pappus.
double hollow_tube(double r, double big, double sweep, double t) { return PI * (r * r - (r - t) * (r - t)) * big * sweep; }

void expect_hollow_tube(double r, double big, double sweep, double t) {
  const std::string name = fmt::format("tube {} on {} over {} walls {}", r, big, sweep, t);
  const Solid tube = swept_on_arc(cadkernel::support::full_circle(r), big, sweep);
  const auto ends = planar_faces(tube);
  EXPECT_EQ(ends.size(), 2u) << name;
  const auto out = cadkernel::ops::offset::shell(tube, ends, t);
  ASSERT_TRUE(out.has_value()) << name << ": " << out.error().display();
  cadkernel::support::expect_volume(*out, hollow_tube(r, big, sweep, t), name);
}

TEST(ShellSwept, TubeOnAQuarterArcOpenAtBothEnds) {
  EXPECT_NEAR(hollow_tube(3, 20, PI / 2, 0.5), 271.414121, 5e-7);
  expect_hollow_tube(3, 20, PI / 2, 0.5);
}

TEST(ShellSwept, RandomTubesAgainstPappus) {
  std::mt19937_64 rng(0x7B5E11);
  for (int k = 0; k < 6; ++k) {
    const double r = random_uniform(rng, 1, 5), big = random_uniform(rng, r + 3, 30);
    expect_hollow_tube(r, big, random_uniform(rng, 0.3, 0.9 * PI), random_uniform(rng, 0.1, 0.4 * r));
  }
}

// A square of half side a swept by sweep about the axis at distance big, its four swept edges rounded by r: the
// rounded square, whose centroid stays on the path, by Pappus.
void expect_rounded_bar(double a, double big, double sweep, double r) {
  const std::string name = fmt::format("bar {} on {} over {} rounds {}", a, big, sweep, r);
  const Solid bar = swept_on_arc(cadkernel::support::centred_square(a), big, sweep);
  // The swept edges run from the start section (y = 0) to the end one.
  const Vec3 end_normal{-std::sin(sweep), std::cos(sweep), 0};
  std::vector<std::size_t> swept;
  for (std::size_t e = 0; e < bar.edges.size(); ++e) {
    const Vec3 p = bar.vertices[bar.edges[e].v0], q = bar.vertices[bar.edges[e].v1];
    const auto on_end = [&](Vec3 v) { return std::abs(v.dot(end_normal)) < 1e-9; };
    if ((std::abs(p.y) < 1e-9 && on_end(q)) || (std::abs(q.y) < 1e-9 && on_end(p))) swept.push_back(e);
  }
  ASSERT_EQ(swept.size(), 4u) << name;
  const auto out = cadkernel::ops::blend::fillet(bar, swept, r);
  ASSERT_TRUE(out.has_value()) << name << ": " << out.error().display();
  cadkernel::support::expect_volume(*out, (4 * a * a - (4 - PI) * r * r) * big * sweep, name);
}

TEST(FilletSwept, SquareBarOnAQuarterArcRoundedAlongItsSweptEdges) {
  EXPECT_NEAR((64 - (4 - PI)) * 20 * PI / 2, 1983.651636, 5e-7);
  expect_rounded_bar(4, 20, PI / 2, 1);
}

TEST(FilletSwept, RandomBarsAgainstPappus) {
  std::mt19937_64 rng(0xBA55E7);
  for (int k = 0; k < 6; ++k) {
    const double a = random_uniform(rng, 1, 5), big = random_uniform(rng, a + 3, 30);
    expect_rounded_bar(a, big, random_uniform(rng, 0.3, 0.9 * PI), random_uniform(rng, 0.1, 0.8) * a);
  }
}

// A square of half side q swept a quarter turn round the z axis at radius big (a trough's body: planes and
// cylinders), shelled by t open at its top, its outer side, or both: the cavity's section is the annulus between
// the inner walls cut by the two end walls moved in by t, swept along z over the cavity's height.
TEST(ShellSwept, QuarterTroughOpenAtItsTopOrOuterSide) {
  std::mt19937_64 rng(0x7C0F6);
  for (int k = 0; k < 6; ++k) {
    const double q = random_uniform(rng, 2, 5), big = random_uniform(rng, q + 4, 30),
                 t = random_uniform(rng, 0.2, 0.4 * q);
    const Solid body = swept_on_arc(cadkernel::support::centred_square(q), big, PI / 2);
    // Area of the quarter disc of radius b with both straight sides moved in by t.
    const auto quarter = [&](double b) {
      const double x1 = std::sqrt(b * b - t * t);
      const auto F = [&](double x) { return x * std::sqrt(b * b - x * x) / 2 + b * b / 2 * std::asin(x / b); };
      return F(x1) - F(t) - t * (x1 - t);
    };
    const bool top = k % 3 != 1, outer = k % 3 != 0;
    const double mid = big * std::sqrt(0.5);
    const auto at = cadkernel::query::SolidIndex::new_(body);
    const double side = (big + q) * std::sqrt(0.5);
    std::vector<std::size_t> open;
    if (top) open.push_back(at.face_at({mid, mid, q}).value_or(body.faces.size()));
    if (outer) open.push_back(at.face_at({side, side, 0}).value_or(body.faces.size()));
    const std::string name = fmt::format("trough {} on {} walls {} top {} outer {}", q, big, t, top, outer);
    const auto out = cadkernel::ops::offset::shell(body, open, t);
    ASSERT_TRUE(out.has_value()) << name << ": " << out.error().display();
    const double cavity = (quarter(outer ? big + q : big + q - t) - quarter(big - q + t)) * (2 * q - (top ? t : 2 * t));
    cadkernel::support::expect_volume(*out, PI / 4 * ((big + q) * (big + q) - (big - q) * (big - q)) * 2 * q - cavity,
                                      name);
    // The body's six faces, each open one keeping a rim, and the inner body's faces less the open ones.
    EXPECT_EQ(out->faces.size(), 12 - open.size()) << name;
  }
}

// A half disc of radius r swept along a cubic spline through points of the quarter arc of radius big (so its
// sides are freeform), shelled by t open at its end, at both ends or at its flat side (refused "a vertex does
// not converge" before: the sides' offsets ended short of an open end moved out). The profile stays square to
// the flat path with its flat side in the path's plane, so the walls are checked point by point in the frame
// at the nearest path point: the half disc's points farther than t from its boundary but for the open sides,
// past the closed ends' planes moved in by t, form the cavity.
// The cases [from, to); the probes drawn as when run from the first (each probe four draws, or six by the round
// side, 300 of them for each of the three openings).
void expect_half_discs(std::size_t from, std::size_t to) {
  std::mt19937_64 rng(0x4A1FD);
  struct Case {
    double r, big, t;
  };
  std::vector<Case> cases{{3, 20, 0.5}};
  for (int k = 0; k < 2; ++k) {
    const double r = random_uniform(rng, 1.5, 4);
    cases.push_back({r, random_uniform(rng, r + 8, 30), random_uniform(rng, 0.15, 0.3 * r)});
  }
  for (std::size_t i = 0; i < from * 3 * 300; ++i) {
    rng.discard(3);
    if (random_uniform(rng, 0, 1) < 0.5) rng.discard(2);
  }
  for (std::size_t i = from; i < to && i < cases.size(); ++i) {
    const Case& c = cases[i];
    std::vector<Vec3> pts;
    for (int k = 0; k <= 6; ++k) pts.push_back({c.big * std::cos(PI / 12 * k), c.big * std::sin(PI / 12 * k), 0});
    const auto path = NurbsCurve::interpolate(pts, 3);
    ASSERT_TRUE(path.has_value()) << path.error();
    const auto tangent = [&](double s) {
      const Vec3 d = path->derivs(1, s)[1];
      return d / d.length();
    };
    // The frame at s: x across the path in its plane, y down, the half disc at y ≥ 0.
    const auto across = [&](double s) { return tangent(s).cross({0, 0, 1}); };
    const double s0 = path->t0(), s1 = path->t1();
    const auto profile = Profile::new_(Frame::new_(path->point(s0), tangent(s0), across(s0)),
                                       {cadkernel::profile::Seg2::arc({0, 0}, c.r, 0, PI),
                                        cadkernel::profile::Seg2::line({-c.r, 0}, {c.r, 0})},
                                       {});
    ASSERT_TRUE(profile.has_value()) << profile.error().display();
    const auto body = cadkernel::ops::freeform::sweep_along_framed(*profile, *path, std::nullopt);
    ASSERT_TRUE(body.has_value()) << body.error().display();
    const auto caps = planar_faces(*body);
    ASSERT_EQ(caps.size(), 2u);
    const auto index = cadkernel::query::SolidIndex::new_(*body);
    const auto flat = index.face_at(path->point((s0 + s1) / 2) + across((s0 + s1) / 2) * (c.r / 2));
    ASSERT_TRUE(flat.has_value());
    // The cap at the path's end.
    const std::size_t end_cap = body->faces[caps[0]].normal_at(path->point(s1)).dot(tangent(s1)) > 0.5 ? caps[0] : caps[1];
    for (int kind = 0; kind < 3; ++kind) {
      const std::string name = fmt::format("half disc {} on {} walls {} open {}", c.r, c.big, c.t,
                                           kind == 0 ? "at the end" : kind == 1 ? "at both ends" : "at the flat side");
      const std::vector<std::size_t> open = kind == 0 ? std::vector<std::size_t>{end_cap}
                                            : kind == 1 ? caps
                                                        : std::vector<std::size_t>{*flat};
      const auto out = cadkernel::ops::offset::shell(*body, open, c.t);
      if (!out) {
        ADD_FAILURE() << name << ": " << out.error().display();
        continue;
      }
      cadkernel::support::expect_valid(*out, name);
      EXPECT_EQ(out->faces.size(), kind == 1 ? 6u : 7u) << name;
      const bool start_open = kind == 1, end_open = kind != 2, flat_open = kind == 2;
      cadkernel::support::expect_walls(*out, name, [&] {
        const double s = random_uniform(rng, s0, s1);
        // By the round side or by the flat one, from outside to past the wall.
        double a = random_uniform(rng, -1.1 * c.r, 1.1 * c.r), b = random_uniform(rng, -0.5 * c.t, 2.5 * c.t);
        if (random_uniform(rng, 0, 1) < 0.5) {
          const double phi = random_uniform(rng, -0.1, PI + 0.1), rho = random_uniform(rng, c.r - 2.5 * c.t, c.r + 0.5 * c.t);
          a = rho * std::cos(phi), b = rho * std::sin(phi);
        }
        const Vec3 p = path->point(s) + across(s) * a + Vec3{0, 0, -b};
        const double rho = std::hypot(a, b);
        const double from_start = (p - path->point(s0)).dot(tangent(s0)), to_end = (path->point(s1) - p).dot(tangent(s1));
        constexpr double band = 1e-6;
        const bool near = std::abs(rho - c.r) < band || std::abs(rho - (c.r - c.t)) < band || std::abs(b) < band ||
                          std::abs(b - c.t) < band || std::abs(from_start) < band || std::abs(to_end) < band ||
                          std::abs(from_start - c.t) < band || std::abs(to_end - c.t) < band;
        const bool inside = rho < c.r && b > 0 && from_start > 0 && to_end > 0;
        const bool cavity = rho < c.r - c.t && (flat_open || b > c.t) && (start_open || from_start > c.t) &&
                            (end_open || to_end > c.t);
        return cadkernel::support::WallProbe{p, rho, near, inside && !cavity};
      });
    }
  }
}

TEST(ShellSwept, HalfDiscAlongASplineOpenAtAnEndBothOrItsFlatSide) { expect_half_discs(0, 1); }
TEST(ShellSwept, SeededHalfDiscsAlongASplineOpenAtAnEndBothOrTheirFlatSide) { expect_half_discs(1, 3); }

// A circle of radius r in two half arcs swept by sweep round the axis at distance big (two tangent half tori),
// shelled by t open at one half (refused before: the end walls moved in cut the inner half torus off its
// meridians). The kept half of the wall runs between the end planes moved in by t, which at distance ρ from
// the axis leave it the angle sweep − 2·asin(t / ρ); each end keeps the disc between its plane and the moved
// one, the angle asin(t / ρ). Both by Simpson's rule over the tube's section in polar coordinates about its
// centre (ρ = big + s·cos θ, z = s·sin θ).
TEST(ShellSwept, TubeInTwoHalvesOpenAtOneHalf) {
  std::mt19937_64 rng(0x7B4A1F);
  struct Case {
    double r, big, sweep, t, split;
  };
  std::vector<Case> cases{{3, 20, PI / 2, 0.5, 0}, {3, 20, PI / 2, 0.5, PI / 2}};
  for (int k = 0; k < 3; ++k) {
    const double r = random_uniform(rng, 1.5, 4);
    cases.push_back({r, random_uniform(rng, r + 5, 30), random_uniform(rng, 0.4, 0.9 * PI),
                     random_uniform(rng, 0.1, 0.3 * r), random_uniform(rng, 0, PI)});
  }
  const auto simpson = [](const auto& f, double a, double b) {
    constexpr int n = 200;
    double sum = 0;
    for (int k = 0; k <= n; ++k) sum += (k == 0 || k == n ? 1 : k % 2 ? 4 : 2) * f(a + (b - a) * k / n);
    return sum * (b - a) / (3 * n);
  };
  for (const Case& c : cases) {
    const Solid tube = swept_on_arc({cadkernel::profile::Seg2::arc({0, 0}, c.r, c.split, PI),
                                     cadkernel::profile::Seg2::arc({0, 0}, c.r, c.split + PI, PI)},
                                    c.big, c.sweep);
    // The profile's angle a lies at θ = π/2 − a: its first arc runs over θ from −π/2 − split to π/2 − split.
    const double mid = PI / 2 - c.split - PI / 2, half = c.sweep / 2;
    const auto on_tube = [&](double theta) {
      const double rho = c.big + c.r * std::cos(theta);
      return Vec3{rho * std::cos(half), rho * std::sin(half), c.r * std::sin(theta)};
    };
    const auto index = cadkernel::query::SolidIndex::new_(tube);
    for (const bool first : {true, false}) {
      const std::string name = fmt::format("tube {} on {} over {} walls {} split at {} open at its {} half", c.r, c.big,
                                           c.sweep, c.t, c.split, first ? "first" : "second");
      const auto face = index.face_at(on_tube(first ? mid : mid + PI));
      ASSERT_TRUE(face.has_value()) << name;
      const std::vector<std::size_t> open{*face};
      const auto out = cadkernel::ops::offset::shell(tube, open, c.t);
      if (!out) {
        ADD_FAILURE() << name << ": " << out.error().display();
        continue;
      }
      const auto over_section = [&](const auto& angle, double s0, double s1, double th0, double th1) {
        return simpson([&](double s) {
          return simpson([&](double th) {
            const double rho = c.big + s * std::cos(th);
            return angle(rho) * s * rho;
          }, th0, th1);
        }, s0, s1);
      };
      const double kept = first ? mid + PI : mid;  // the middle of the kept half
      const double wall = over_section([&](double rho) { return c.sweep - 2 * std::asin(c.t / rho); }, c.r - c.t, c.r,
                                       kept - PI / 2, kept + PI / 2);
      const double ends = 2 * over_section([&](double rho) { return std::asin(c.t / rho); }, 0, c.r, 0, 2 * PI);
      cadkernel::support::expect_volume(*out, wall + ends, name);
      // The kept half, its inside, the two ends and their insides, the opening's rims along the seams and at
      // the ends.
      EXPECT_EQ(out->faces.size(), 10u) << name;
    }
  }
}

}  // namespace shell_swept

}  // namespace
