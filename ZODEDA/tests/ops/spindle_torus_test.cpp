// Spindle tori (tube radius b above the major radius a): the outer part, from one point where the tube meets the axis
// round the outer equator to the other, revolved whole or in part. Checked against closed forms: the volume, the
// points inside, the body cut by planes square to the axis and through it, and the mesh.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cadkernel/geom/surface.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/ops/sweep/revolve.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/tess.hpp"
#include "cadkernel/topo.hpp"
#include "support/checks.hpp"

namespace {

using cadkernel::math::Frame;
using cadkernel::math::PI;
using cadkernel::math::Vec3;
using cadkernel::profile::Profile;
using cadkernel::profile::Seg2;
using cadkernel::support::expect_valid;
using cadkernel::support::unwrap;
using cadkernel::support::volume;
using cadkernel::topo::Solid;
using Loc = cadkernel::topo::facepoly::Loc;
namespace prim = cadkernel::ops::primitives;

// The outer part of the spindle torus of major radius a and tube b about z, revolved by angle from the x-z plane
// towards +y: the arc from the axis round the outer equator back to the axis, closed along the axis.
Solid spindle(double a, double b, double angle) {
  const double half = std::sqrt(b * b - a * a), v1 = std::acos(-a / b);
  // Profile x along the radial, y along the axis, as the primitives revolve.
  const Frame plane = Frame::new_({0, 0, 0}, {0, -1, 0}, {1, 0, 0});
  auto p = Profile::new_(plane, {Seg2::arc({a, 0}, b, -v1, 2 * v1), Seg2::line({0, half}, {0, -half})}, {});
  EXPECT_TRUE(p.has_value()) << (p ? "" : p.error().display());
  return unwrap(cadkernel::ops::sweep::revolve(*p, 0, 0, 0, 1, angle));
}

// The section at height z is the ring from lo(z) to hi(z) about the axis: below the points where the tube meets the
// axis it reaches the axis, above them it is the tube's own ring.
struct Ring {
  double lo, hi;
};
Ring ring_at(double a, double b, double z) {
  const double s = std::sqrt(std::max(b * b - z * z, 0.0));
  return {std::abs(z) < std::sqrt(b * b - a * a) ? 0.0 : a - s, a + s};
}
// The whole body's volume by Pappus: 2π times the moment about the axis of the tube's disc on the axis's side.
double whole_volume(double a, double b) {
  const double k = std::sqrt(b * b - a * a);
  return 2 * PI * (2.0 / 3.0 * k * k * k + a * (PI * b * b / 2 + a * k + b * b * std::asin(a / b)));
}
// ∫ f(z) dz over the tube's heights up to h, z = b sin θ (smooth in θ), by Gauss–Legendre on pieces that end at the
// angles whose cosines are given (where f has a kink).
template <class F>
double over_heights(double b, double h, const F& f, std::vector<double> cosines) {
  const double top = std::asin(std::clamp(h / b, -1.0, 1.0));
  std::vector<double> ends{-PI / 2, top};
  for (const double c : cosines)
    if (c > 0 && c < 1)
      for (const double t : {std::acos(c), -std::acos(c)})
        if (t > -PI / 2 && t < top) ends.push_back(t);
  std::sort(ends.begin(), ends.end());
  constexpr std::array<double, 5> x{-0.9061798459386640, -0.5384693101056831, 0.0, 0.5384693101056831,
                                    0.9061798459386640};
  constexpr std::array<double, 5> w{0.2369268850561891, 0.4786286704993665, 0.5688888888888889, 0.4786286704993665,
                                    0.2369268850561891};
  constexpr int pieces = 64;
  double sum = 0;
  for (std::size_t e = 0; e + 1 < ends.size(); ++e)
    for (int k = 0; k < pieces; ++k) {
      const double lo = ends[e] + (ends[e + 1] - ends[e]) * k / pieces;
      const double hi = ends[e] + (ends[e + 1] - ends[e]) * (k + 1) / pieces;
      for (std::size_t q = 0; q < x.size(); ++q) {
        const double t = 0.5 * (lo + hi) + 0.5 * (hi - lo) * x[q];
        sum += w[q] * 0.5 * (hi - lo) * f(b * std::sin(t)) * b * std::cos(t);
      }
    }
  return sum;
}
// The volume of the whole body below height h.
double volume_below(double a, double b, double h) {
  return over_heights(b, h, [&](double z) {
    const Ring r = ring_at(a, b, z);
    return PI * (r.hi * r.hi - r.lo * r.lo);
  }, {a / b});
}
// The volume of the whole body past the plane x = c ≥ 0: each ring's area past the chord.
double volume_past(double a, double b, double c) {
  const auto past = [&](double R) { return R > c ? R * R * std::acos(c / R) - c * std::sqrt(R * R - c * c) : 0.0; };
  return over_heights(b, INFINITY, [&](double z) {
    const Ring r = ring_at(a, b, z);
    return past(r.hi) - past(r.lo);
  }, {a / b, (c - a) / b, (a - c) / b});
}

struct Draw {
  double a, b;
};
constexpr std::array<Draw, 3> DRAWS{{{1.0, 1.5}, {0.35, 2.7}, {2.9, 3.0}}};

TEST(SpindleTorus, WholeBodyIsValidAndEnclosesItsVolume) {
  for (const auto& [a, b] : DRAWS) {
    const std::string what = fmt::format("a {} b {}", a, b);
    const Solid s = spindle(a, b, 2 * PI);
    expect_valid(s, what);
    bool torus = false;
    for (const auto& f : s.faces) torus |= f.surface.as<cadkernel::geom::surface::Surface::Torus>() != nullptr;
    EXPECT_TRUE(torus) << what;
    const double want = whole_volume(a, b);
    EXPECT_NEAR(volume_below(a, b, INFINITY), want, 1e-12 * want) << what;
    EXPECT_NEAR(volume(s), want, 1e-9 * want) << what;
    // The mesh closes and keeps to the volume within its chord.
    const auto mesh = cadkernel::tess::tessellate(s, {0.002, 0.1});
    EXPECT_TRUE(cadkernel::support::watertight(mesh)) << what;
    EXPECT_NEAR(mesh.volume(), want, 1e-2 * want) << what;
  }
}

TEST(SpindleTorus, PointsInsideAgreeWithTheSections) {
  for (const auto& [a, b] : DRAWS) {
    const Solid s = spindle(a, b, 2 * PI);
    const auto index = cadkernel::query::SolidIndex::new_(s);
    const double half = std::sqrt(b * b - a * a);
    int checked = 0;
    // Points of a grid over a half-plane turned off the seam, kept off the boundary by a thousandth of the tube.
    for (int i = 0; i <= 24; ++i)
      for (int j = 0; j <= 24; ++j) {
        const double rho = (a + b) * 1.1 * i / 24, z = b * 1.1 * (2.0 * j / 24 - 1);
        const Ring ring = ring_at(a, b, z);
        const double off = std::abs(z) < b ? std::max(ring.lo - rho, rho - ring.hi) : std::abs(z) - b;
        if (std::abs(off) < 1e-3 * b || std::abs(std::abs(z) - half) < 1e-3 * b) continue;
        const Vec3 p{rho * std::cos(0.7), rho * std::sin(0.7), z};
        const bool inside = off < 0;
        EXPECT_EQ(index.classify(p), inside ? Loc::In : Loc::Out) << fmt::format("a {} b {} rho {} z {}", a, b, rho, z);
        ++checked;
      }
    EXPECT_GT(checked, 400);
  }
}

TEST(SpindleTorus, CutsAgreeWithTheClosedForms) {
  for (const auto& [a, b] : DRAWS) {
    const Solid s = spindle(a, b, 2 * PI);
    const double half = std::sqrt(b * b - a * a), reach = a + b + 1;
    EXPECT_NEAR(volume_past(a, b, 0), whole_volume(a, b) / 2, 1e-12 * whole_volume(a, b));
    // Square to the axis, below and above the outer equator and past where the tube meets the axis: the rings'
    // volume up to the plane.
    for (const double h : {-0.4 * half, 0.0, 0.55 * half, 0.5 * (half + b)}) {
      const std::string what = fmt::format("a {} b {} below z {}", a, b, h);
      const auto box = prim::make_box({-reach, -reach, -reach}, {reach, reach, h});
      const Solid cut = unwrap(cadkernel::ops::boolean::intersect(s, *box));
      expect_valid(cut, what);
      const double want = volume_below(a, b, h);
      EXPECT_NEAR(volume(cut), want, 1e-9 * want) << what;
    }
    // Through the axis, and off it, within the tube's ring and past it: the rings' areas past the plane x = c.
    for (const double c : {0.0, 0.3 * a, a, 0.8 * (a + b)}) {
      const std::string what = fmt::format("a {} b {} past x {}", a, b, c);
      const auto box = prim::make_box({c, -reach, -reach}, {reach, reach, reach});
      const auto cut = cadkernel::ops::boolean::intersect(s, *box);
      ASSERT_TRUE(cut.has_value()) << what << ": " << cut.error().display();
      expect_valid(*cut, what);
      // The section off the axis is a fitted curve: its volume is held to the whole body's precision.
      const double want = volume_past(a, b, c);
      EXPECT_NEAR(volume(*cut), want, 1e-9 * whole_volume(a, b)) << what;
    }
  }
}

// The lower half alone: the arc from the axis to the outer equator, closed across to the axis and down it, so that
// the torus face meets the axis at one point.
Solid lower_spindle(double a, double b, double angle) {
  const double half = std::sqrt(b * b - a * a), v1 = std::acos(-a / b);
  const Frame plane = Frame::new_({0, 0, 0}, {0, -1, 0}, {1, 0, 0});
  auto p = Profile::new_(
      plane, {Seg2::arc({a, 0}, b, -v1, v1), Seg2::line({a + b, 0}, {0, 0}), Seg2::line({0, 0}, {0, -half})}, {});
  EXPECT_TRUE(p.has_value()) << (p ? "" : p.error().display());
  return unwrap(cadkernel::ops::sweep::revolve(*p, 0, 0, 0, 1, angle));
}

TEST(SpindleTorus, PartTurnBetweenMeridianSectionsIsValid) {
  for (const auto& [a, b] : DRAWS)
    for (const double angle : {0.3, PI / 2, 2 * PI}) {
      const std::string what = fmt::format("lower half a {} b {} turned {}", a, b, angle);
      const Solid s = lower_spindle(a, b, angle);
      expect_valid(s, what);
      const double want = volume_below(a, b, 0.0) * angle / (2 * PI);
      EXPECT_NEAR(volume(s), want, 1e-9 * want) << what;
    }
  for (const auto& [a, b] : DRAWS)
    for (const double angle : {0.3, PI / 2, 1.9 * PI}) {
      const std::string what = fmt::format("a {} b {} turned {}", a, b, angle);
      const Solid s = spindle(a, b, angle);
      expect_valid(s, what);
      const double want = whole_volume(a, b) * angle / (2 * PI);
      EXPECT_NEAR(volume(s), want, 1e-9 * want) << what;
    }
}

}  // namespace

namespace {

// Crossed by a cylinder square to the axis, through it and off it: the sections are quartic curves over the whole
// tube, reaching the inner ring above where the tube meets the axis. The volume of the common part by quadrature
// over the cylinder's disc of the length along x inside each ring (a looser check: the lengths have square-root ends).
TEST(SpindleTorus, CrossingCylinderAgreesWithTheRings) {
  for (const auto& [a, b] : DRAWS)
    for (const double off : {0.0, 0.45 * b}) {
      const std::string what = fmt::format("a {} b {} cylinder off {}", a, b, off);
      const Solid s = spindle(a, b, 2 * PI);
      const double reach = a + b + 1, rc = 0.5 * b;
      const auto cylinder = prim::make_cylinder(Frame::new_({-reach, off, 0.3 * b}, {1, 0, 0}, {0, 0, 1}), rc, 2 * reach);
      const auto common = cadkernel::ops::boolean::intersect(s, *cylinder);
      ASSERT_TRUE(common.has_value()) << what << ": " << common.error().display();
      expect_valid(*common, what);
      const auto length = [&](double y, double z) {
        if (!(std::abs(z) < b)) return 0.0;
        const Ring r = ring_at(a, b, z);
        const auto along = [&](double R) { return std::sqrt(std::max(R * R - y * y, 0.0)); };
        return 2 * (along(r.hi) - along(r.lo));
      };
      constexpr int n = 600;
      double want = 0;
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
          const double rr = rc * std::sqrt((i + 0.5) / n), t = 2 * PI * (j + 0.5) / n;
          want += length(off + rr * std::cos(t), 0.3 * b + rr * std::sin(t));
        }
      want *= PI * rc * rc / (n * n);
      EXPECT_NEAR(volume(*common), want, 2e-4 * want) << what;
    }
}

}  // namespace
