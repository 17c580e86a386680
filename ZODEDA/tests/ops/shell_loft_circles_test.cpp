// Shells of lofts between two circles: coaxial ones (cylinders and cones) open at one or both ends against
// the frustum, circles of one radius with offset centres (an oblique cylinder, whose sides offset as freeform
// surfaces carried past their ends) against the parallel ellipse, and circles on tilted planes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cadkernel/geom/surface.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/ops/freeform.hpp"
#include "cadkernel/ops/offset.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/topo.hpp"

#include "support/checks.hpp"
#include "support/random.hpp"

namespace {

namespace shell_loft_circles {

using cadkernel::math::Frame;
using cadkernel::math::PI;
using cadkernel::math::Vec3;
using cadkernel::profile::Profile;
using cadkernel::profile::Seg2;
using cadkernel::support::random_uniform;
using cadkernel::topo::Solid;

Profile circle_in(const Frame& f, double r) {
  return *Profile::new_(f, {Seg2::arc({0, 0}, r, 0, PI), Seg2::arc({0, 0}, r, PI, PI)}, {});
}

Solid lofted(const Frame& a, double ra, const Frame& b, double rb) {
  auto l = cadkernel::ops::freeform::loft(std::vector<Profile>{circle_in(a, ra), circle_in(b, rb)});
  EXPECT_TRUE(l.has_value()) << l.error().display();
  return l ? std::move(*l) : Solid{};
}

// The planar faces: the end nearest the origin first.
std::vector<std::size_t> ends(const Solid& s) {
  std::vector<std::size_t> out;
  for (std::size_t f = 0; f < s.faces.size(); ++f)
    if (s.faces[f].surface.as<cadkernel::geom::surface::Surface::Plane>()) out.push_back(f);
  EXPECT_EQ(out.size(), 2u);
  if (out.size() == 2) {
    const auto o = [&](std::size_t f) { return s.faces[f].surface.as<cadkernel::geom::surface::Surface::Plane>()->f.o; };
    if (o(out[0]).length() > o(out[1]).length()) std::swap(out[0], out[1]);
  }
  return out;
}

// A frustum of radius a0 at z = 0 and a1 at z = h shelled by t: the side moves in by t·√(1 + s²) across
// (s the slope (a0 − a1)/h); open at the top the bottom rises by t and the cavity runs from z = t, open at
// both ends it runs the whole height.
double hollow_frustum(double a0, double a1, double h, double t, bool both) {
  const double s = (a0 - a1) / h, shift = t * std::sqrt(1 + s * s);
  const double lo = both ? a0 - shift : a0 - s * t - shift, hi = a1 - shift;
  const double outer = PI * h / 3 * (a0 * a0 + a0 * a1 + a1 * a1);
  return outer - PI * (both ? h : h - t) / 3 * (lo * lo + lo * hi + hi * hi);
}

// Circles of radius r at z = 0 and at z = h moved across by d: every level cuts a circle of radius r, so the
// solid is π r² h. Its side is a cylinder along (d, h), cut square by an ellipse of half axes r·cos θ and r
// (θ its lean); the side moved in by t is the cylinder on that ellipse's parallel curve, of area
// A − t·P + π t² (P the perimeter, by the trapezoid rule, exact to rounding for a smooth periodic integrand),
// and each level cuts it in that area over cos θ.
double hollow_oblique_cylinder(double r, double d, double h, double t, bool both) {
  const double c = h / std::hypot(h, d), a = r * c;
  constexpr int n = 4096;
  double perimeter = 0;
  for (int k = 0; k < n; ++k) {
    const double u = 2 * PI * k / n;
    perimeter += std::hypot(a * std::sin(u), r * std::cos(u));
  }
  perimeter *= 2 * PI / n;
  const double level = (PI * a * r - t * perimeter + PI * t * t) / c;
  return PI * r * r * h - (both ? h : h - t) * level;
}

TEST(ShellLoftCircles, CylindersAndConesOpenAtOneOrBothEnds) {
  struct Case {
    double a0, a1, h, t;
  };
  // The cylinder and the cone of the everyday case, then seeded ones: widening, narrowing, nearly straight.
  std::vector<Case> cases{{8, 8, 20, 1}, {10, 6, 20, 1}, {6, 10, 20, 1}};
  std::mt19937_64 rng(0xC1C1E5);
  for (int k = 0; k < 10; ++k) {
    const double a0 = random_uniform(rng, 4, 15), h = random_uniform(rng, 6, 30);
    const double a1 = k % 3 == 0 ? a0 : random_uniform(rng, 4, 15);
    cases.push_back({a0, a1, h, random_uniform(rng, 0.3, 0.25 * std::min(a0, a1))});
  }
  for (const Case& c : cases)
    for (const bool both : {false, true}) {
      const std::string name = fmt::format("{} to {} over {} walls {} open {}", c.a0, c.a1, c.h, c.t, both ? "both" : "top");
      const Solid l = lofted(Frame{{0, 0, 0}}, c.a0, Frame{{0, 0, c.h}}, c.a1);
      const auto e = ends(l);
      if (e.size() != 2) continue;
      const std::vector<std::size_t> open = both ? e : std::vector<std::size_t>{e[1]};
      const auto out = cadkernel::ops::offset::shell(l, open, c.t);
      ASSERT_TRUE(out.has_value()) << name << ": " << out.error().display();
      cadkernel::support::expect_volume(*out, hollow_frustum(c.a0, c.a1, c.h, c.t, both), name);
      EXPECT_EQ(out->faces.size(), both ? 6u : 7u) << name;
    }
}

// Offset centres: refused "a vertex does not converge" before, as the freeform sides' offsets ended where
// the old sides did, short of the open faces moved out by t. They now build, valid, within the freeform
// offset's approximation (its iso-curves through 17 points a side) of the parallel ellipse's volume.
// Radii from 8, walls up to 1 here: smaller radii or thicker walls are still refused at times, where the two
// halves' approximate offsets part by more than the linear tolerance at their seam.
TEST(ShellLoftCircles, ObliqueCylindersOpenAtOneOrBothEnds) {
  struct Case {
    double r, dx, dy, h, t;
  };
  std::vector<Case> cases{{8, 3, 1, 20, 1}};
  std::mt19937_64 rng(0x0B11C);
  for (int k = 0; k < 4; ++k) {
    const double r = random_uniform(rng, 8, 14), h = random_uniform(rng, 12, 30);
    const double lean = random_uniform(rng, 0.05, 0.2) * h, angle = random_uniform(rng, 0, 2 * PI);
    cases.push_back({r, lean * std::cos(angle), lean * std::sin(angle), h, random_uniform(rng, 0.5, 1)});
  }
  for (const Case& c : cases)
    for (const bool both : {false, true}) {
      const std::string name = fmt::format("r {} moved ({}, {}) over {} walls {} open {}", c.r, c.dx, c.dy, c.h, c.t,
                                           both ? "both" : "top");
      const Solid l = lofted(Frame{{0, 0, 0}}, c.r, Frame{{c.dx, c.dy, c.h}}, c.r);
      const auto e = ends(l);
      if (e.size() != 2) continue;
      const std::vector<std::size_t> open = both ? e : std::vector<std::size_t>{e[1]};
      const auto out = cadkernel::ops::offset::shell(l, open, c.t);
      if (!out) {
        ADD_FAILURE() << name << ": " << out.error().display();
        continue;
      }
      cadkernel::support::expect_valid(*out, name);
      const double want = hollow_oblique_cylinder(c.r, std::hypot(c.dx, c.dy), c.h, c.t, both);
      EXPECT_NEAR(cadkernel::support::volume(*out), want, 2e-5 * want) << name;
    }
}

// Circles on tilted planes open at both ends: refused before, now a sound body. (Open at the top alone it is
// still refused: the body built from the carried sides does not close its mesh, so it is not returned.)
TEST(ShellLoftCircles, TiltedCirclesOpenAtBothEnds) {
  const Solid l = lofted(Frame{{0, 0, 0}}, 10, Frame::new_({0, 0, 20}, Vec3{0.2, 0, 1}, Vec3{1, 0, 0}), 6);
  const auto e = ends(l);
  ASSERT_EQ(e.size(), 2u);
  const auto out = cadkernel::ops::offset::shell(l, e, 1.0);
  ASSERT_TRUE(out.has_value()) << out.error().display();
  cadkernel::support::expect_valid(*out, "tilted");
  EXPECT_EQ(out->faces.size(), 6u);
}

}  // namespace shell_loft_circles

}  // namespace
