// Shells of lofts: ruled freeform sides that are planes or cones are offset as such, against the closed
// forms of frustums.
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
#include "cadkernel/query.hpp"
#include "cadkernel/topo.hpp"

#include "support/checks.hpp"
#include "support/random.hpp"

namespace {

namespace shell_freeform {

using cadkernel::math::Frame;
using cadkernel::math::PI;
using cadkernel::math::Vec2;
using cadkernel::profile::Profile;
using cadkernel::profile::Seg2;
using cadkernel::topo::Solid;

Profile square_at(double half, double z) {
  const std::vector<Vec2> p{{-half, -half}, {half, -half}, {half, half}, {-half, half}};
  std::vector<Seg2> s;
  for (std::size_t i = 0; i < p.size(); ++i) s.push_back(Seg2::line(p[i], p[(i + 1) % p.size()]));
  return *Profile::new_(Frame{{0, 0, z}}, s, {});
}

Profile circle_at(double r, double z) {
  return *Profile::new_(Frame{{0, 0, z}}, {Seg2::arc({0, 0}, r, 0, PI), Seg2::arc({0, 0}, r, PI, PI)}, {});
}

Solid lofted(const Profile& a, const Profile& b) {
  auto l = cadkernel::ops::freeform::loft(std::vector<Profile>{a, b});
  EXPECT_TRUE(l.has_value()) << l.error().display();
  return l ? std::move(*l) : Solid{};
}

// The planar face at height z.
std::vector<std::size_t> cap_at(const Solid& s, double z) {
  for (std::size_t f = 0; f < s.faces.size(); ++f)
    if (const auto* p = s.faces[f].surface.as<cadkernel::geom::surface::Surface::Plane>();
        p && std::abs(p->f.o.z - z) < 1e-9)
      return {f};
  ADD_FAILURE() << "no cap at " << z;
  return {};
}

// A frustum from section size a0 at z = 0 to a1 at z = h (half sides of squares, radii of circles; the area
// is k·a²), shelled by t open at the top: the sides move in by t·√(1 + s²) across, s the slope (a0 − a1)/h,
// the bottom up by t, and the cavity runs from z = t to the top.
double hollow_frustum(double k, double a0, double a1, double h, double t) {
  const double s = (a0 - a1) / h;
  const double shift = t * std::sqrt(1 + s * s);
  const double lo = a0 - s * t - shift, hi = a1 - shift;  // the cavity's section at z = t and z = h
  const double outer = k * h / 3 * (a0 * a0 + a0 * a1 + a1 * a1);
  const double cavity = k * (h - t) / 3 * (lo * lo + lo * hi + hi * hi);
  return outer - cavity;
}

TEST(ShellFreeform, LoftOfSquaresOpenAtTheTop) {
  const Solid l = lofted(square_at(10, 0), square_at(6, 20));
  const auto out = cadkernel::ops::offset::shell(l, cap_at(l, 20), 1.0);
  ASSERT_TRUE(out.has_value()) << out.error().display();
  cadkernel::support::expect_volume(*out, 1537.593860, "square loft");
  EXPECT_NEAR(hollow_frustum(4, 10, 6, 20, 1), 1537.593860, 5e-7);
  EXPECT_EQ(out->faces.size(), 11u);  // four sides and the bottom inside and out, and the top rim
}

TEST(ShellFreeform, RandomLoftsOfSquaresAndCirclesAgainstTheFrustum) {
  std::mt19937_64 rng(0x10F75E11);
  using cadkernel::support::random_uniform;
  for (int k = 0; k < 8; ++k) {
    const bool round = k % 2 == 1;
    const double a0 = random_uniform(rng, 5, 15), a1 = random_uniform(rng, 4, 15), h = random_uniform(rng, 8, 30);
    const double t = random_uniform(rng, 0.3, 0.25 * std::min(a0, a1));
    const Solid l = round ? lofted(circle_at(a0, 0), circle_at(a1, h)) : lofted(square_at(a0, 0), square_at(a1, h));
    const std::string name = fmt::format("{} {} to {} over {} walls {}", round ? "circle" : "square", a0, a1, h, t);
    const auto out = cadkernel::ops::offset::shell(l, cap_at(l, h), t);
    ASSERT_TRUE(out.has_value()) << name << ": " << out.error().display();
    cadkernel::support::expect_volume(*out, hollow_frustum(round ? PI : 4, a0, a1, h, t), name);
  }
}

// A loft of squares from half side a0 at z = 0 to a1 at z = h opened at one sloping side: the cavity's section
// at z runs from the far side moved in (by t·√(1 + s²) across, s the slope) to the open side, between the other
// two moved in, from z = t to h − t; quadratic in z, so Simpson's rule is exact.
TEST(ShellFreeform, LoftOfSquaresOpenAtASide) {
  std::mt19937_64 rng(0x51DE0);
  using cadkernel::support::random_uniform;
  for (int k = 0; k < 4; ++k) {
    const double a0 = random_uniform(rng, 5, 15), a1 = random_uniform(rng, 4, 15), h = random_uniform(rng, 8, 30);
    const double t = random_uniform(rng, 0.3, 0.2 * std::min(a0, a1));
    const Solid l = lofted(square_at(a0, 0), square_at(a1, h));
    const std::string name = fmt::format("square {} to {} over {} walls {}", a0, a1, h, t);
    const auto side = cadkernel::query::SolidIndex::new_(l).face_at({(a0 + a1) / 2, 0, h / 2});
    ASSERT_TRUE(side.has_value()) << name;
    const auto out = cadkernel::ops::offset::shell(l, std::vector<std::size_t>{*side}, t);
    ASSERT_TRUE(out.has_value()) << name << ": " << out.error().display();
    const double s = (a0 - a1) / h, d = t * std::sqrt(1 + s * s);
    const auto section = [&](double z) { return (2 * (a0 - s * z) - d) * (2 * (a0 - s * z) - 2 * d); };
    const double cavity = (h - 2 * t) / 6 * (section(t) + 4 * section(h / 2) + section(h - t));
    cadkernel::support::expect_volume(*out, 4 * h / 3 * (a0 * a0 + a0 * a1 + a1 * a1) - cavity, name);
    EXPECT_EQ(out->faces.size(), 11u) << name;  // the six outer faces, the open one keeping a rim, and five inside
  }
}

// Squat lofts leaning in so steeply that their inner walls meet past the open top within a wall's thickness
// (found by the survey: the vertices did not converge), squares and circles, against the frustum.
TEST(ShellFreeform, SquatLoftsWhoseInnerWallsMeetJustPastTheOpening) {
  struct Squat {
    bool round;
    double a0, a1, h, t;
  };
  std::vector<Squat> cases{{false, 11.933338609321261, 5.9673209940383698, 5.6854269580745598, 2.6468606937809622}};
  std::mt19937_64 rng(0x5A0A7);
  using cadkernel::support::random_uniform;
  while (cases.size() < 7) {
    const bool round = cases.size() % 2 == 1;
    const double a0 = random_uniform(rng, 6, 15), a1 = random_uniform(rng, 3, a0 - 1), h = random_uniform(rng, 3, 10);
    const double t = random_uniform(rng, 0.3, 3), s = (a0 - a1) / h, top = a1 - t * std::sqrt(1 + s * s);
    // The inner walls leave the top a section over 0.2 and meet below the top moved out by the wall.
    if (top > 0.2 && top < s * t) cases.push_back({round, a0, a1, h, t});
  }
  for (const auto& [round, a0, a1, h, t] : cases) {
    const std::string name = fmt::format("{} {} to {} over {} walls {}", round ? "circle" : "square", a0, a1, h, t);
    const Solid l = round ? lofted(circle_at(a0, 0), circle_at(a1, h)) : lofted(square_at(a0, 0), square_at(a1, h));
    const auto out = cadkernel::ops::offset::shell(l, cap_at(l, h), t);
    ASSERT_TRUE(out.has_value()) << name << ": " << out.error().display();
    cadkernel::support::expect_valid(*out, name);
    cadkernel::support::expect_volume(*out, hollow_frustum(round ? PI : 4, a0, a1, h, t), name);
  }
}

}  // namespace shell_freeform

}  // namespace
