// Shells of lofts between two circles: coaxial ones (cylinders and cones) open at one or both ends against
// the frustum; circles with offset centres (oblique cylinders and cones, whose freeform sides offset as their
// rulings moved along the normal and carried past their ends) against the parallel ellipse and the moved
// rulings' sections, and point by point; circles on tilted planes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/ops/freeform.hpp"
#include "cadkernel/ops/offset.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo.hpp"

#include "support/checks.hpp"
#include "support/random.hpp"
#include "support/walls.hpp"

namespace {

namespace shell_loft_circles {

using cadkernel::math::Frame;
using cadkernel::math::PI;
using cadkernel::math::Vec3;
using cadkernel::profile::Profile;
using cadkernel::profile::Seg2;
using cadkernel::support::expect_walls;
using cadkernel::support::random_uniform;
using cadkernel::support::WallProbe;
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

// The ruling u of a loft between two closed curves (c0(u) to c0(u) + d(u)) whose line passes nearest p, and
// its distance: the side carried on along its rulings. A fine grid of u refined by golden sections.
template <typename Loft>
std::pair<double, double> nearest_ruling(const Loft& loft, Vec3 p) {
  const auto at = [&](double u) {
    const Vec3 dir = loft.d(u) / loft.d(u).length(), q = p - loft.c0(u);
    return (q - dir * q.dot(dir)).length();
  };
  constexpr int n = 720;
  int best = 0;
  for (int k = 1; k < n; ++k)
    if (at(2 * PI * k / n) < at(2 * PI * best / n)) best = k;
  double a = 2 * PI * (best - 1) / n, b = 2 * PI * (best + 1) / n;
  const double g = (std::sqrt(5.0) - 1) / 2;
  for (int i = 0; i < 80; ++i) {
    const double x = b - g * (b - a), y = a + g * (b - a);
    if (at(x) < at(y)) b = y; else a = x;
  }
  return {(a + b) / 2, at((a + b) / 2)};
}

// The loft between the circle of radius r0 about the origin at z = 0 and the circle of radius r1 about
// (dx, dy) at z = h, each ruling joining the points at one angle u: C0(u) + s·D(u), D = C1 − C0. Its sides
// are developable (C0', C1' and D lie in one plane), so a ruling's inward normal n(u) holds along it and the
// sides moved in by t are the rulings moved by t·n(u). A level z cuts the moved rulings in the closed curve
// P(u) = C0 + t·n + ((z − t·n_z) / h)·D, linear in z, so its area (Green, by the trapezoid rule over a smooth
// periodic integrand) is quadratic in z and Simpson's rule integrates it exactly.
struct LoftedCircles {
  double r0, r1, dx, dy, h;

  Vec3 c0(double u) const { return {r0 * std::cos(u), r0 * std::sin(u), 0}; }
  Vec3 d(double u) const { return {dx + (r1 - r0) * std::cos(u), dy + (r1 - r0) * std::sin(u), h}; }
  // The inward unit normal along the ruling at u and its derivative in u.
  std::pair<Vec3, Vec3> inward(double u) const {
    const Vec3 c1{-r0 * std::sin(u), r0 * std::cos(u), 0}, c2{-r0 * std::cos(u), -r0 * std::sin(u), 0};
    const Vec3 d1{-(r1 - r0) * std::sin(u), (r1 - r0) * std::cos(u), 0};
    const Vec3 m = c1.cross(d(u)), m1 = c2.cross(d(u)) + c1.cross(d1);
    const double len = m.length();
    const Vec3 n = m / len;
    return {-n, -(m1 - n * n.dot(m1)) / len};
  }
  double inner_area(double t, double z) const {
    constexpr int n = 4096;
    double twice = 0;
    for (int k = 0; k < n; ++k) {
      const double u = 2 * PI * k / n;
      const auto [nu, nu1] = inward(u);
      const Vec3 c1{-r0 * std::sin(u), r0 * std::cos(u), 0}, d1{-(r1 - r0) * std::sin(u), (r1 - r0) * std::cos(u), 0};
      const double s = (z - t * nu.z) / h;
      const Vec3 p = c0(u) + nu * t + d(u) * s;
      const Vec3 p1 = c1 + nu1 * t + d1 * s - d(u) * (t * nu1.z / h);
      twice += p.x * p1.y - p.y * p1.x;
    }
    return twice * PI / n;
  }
  double outer() const { return PI * h / 3 * (r0 * r0 + r0 * r1 + r1 * r1); }
  // Open at the top the cavity runs from z = t, open at both ends the whole height.
  double hollow(double t, bool both) const {
    const double lo = both ? 0 : t;
    return outer() - (h - lo) / 6 * (inner_area(t, lo) + 4 * inner_area(t, (lo + h) / 2) + inner_area(t, h));
  }
  double to_side(Vec3 p) const { return nearest_ruling(*this, p).second; }
  // Inside the side carried on along its rulings: inside the level's circle.
  bool within_side(Vec3 p) const {
    const double s = p.z / h, r = r0 + (r1 - r0) * s;
    return std::hypot(p.x - dx * s, p.y - dy * s) < r;
  }
  // Inside the loft: between the ends, inside the level's circle.
  bool inside(Vec3 p) const { return p.z >= 0 && p.z <= h && within_side(p); }
};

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

// Offset centres, one radius: the sides are an oblique cylinder, offset as rulings moved along their normal
// and carried past the ends. Against the parallel ellipse's volume to 1e-9, walls up to a fifth of the radius
// open at one or both ends (open at the top alone, walls from 1.5 were refused: the seam between the halves,
// carried to the floor, was a cubic through points bunched at its end that ran back under the floor).
struct ObliqueCylinder {
  double r, dx, dy, h, t;
};

// The everyday case, then seeded ones.
std::vector<ObliqueCylinder> oblique_cylinders() {
  std::vector<ObliqueCylinder> cases{{8, 3, 1, 20, 1}};
  std::mt19937_64 rng(0x0B11C);
  for (int k = 0; k < 6; ++k) {
    const double r = random_uniform(rng, 4, 14), h = random_uniform(rng, 12, 30);
    const double lean = random_uniform(rng, 0.05, 0.3) * h, angle = random_uniform(rng, 0, 2 * PI);
    cases.push_back({r, lean * std::cos(angle), lean * std::sin(angle), h, random_uniform(rng, 0.3, 0.2 * r)});
  }
  return cases;
}

// The cases [from, to) of the table, each open at the top and at both ends.
void expect_oblique_cylinders(std::size_t from, std::size_t to) {
  const auto cases = oblique_cylinders();
  for (std::size_t i = from; i < to && i < cases.size(); ++i) {
    const ObliqueCylinder& c = cases[i];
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
      cadkernel::support::expect_volume(*out, hollow_oblique_cylinder(c.r, std::hypot(c.dx, c.dy), c.h, c.t, both), name);
      EXPECT_EQ(out->faces.size(), both ? 6u : 7u) << name;
      // The same from the moved rulings' sections: the two closed forms agree.
      const LoftedCircles sections{c.r, c.r, c.dx, c.dy, c.h};
      EXPECT_NEAR(sections.hollow(c.t, both), hollow_oblique_cylinder(c.r, std::hypot(c.dx, c.dy), c.h, c.t, both), 1e-9)
          << name;
    }
  }
}

// Split over the table, so that the shards share them.
TEST(ShellLoftCircles, ObliqueCylindersOpenAtOneOrBothEnds) { expect_oblique_cylinders(0, 2); }
TEST(ShellLoftCircles, SeededObliqueCylindersOpenAtOneOrBothEnds) { expect_oblique_cylinders(2, 4); }
TEST(ShellLoftCircles, MoreSeededObliqueCylindersOpenAtOneOrBothEnds) { expect_oblique_cylinders(4, 6); }
TEST(ShellLoftCircles, TheLastSeededObliqueCylinderOpenAtOneOrBothEnds) { expect_oblique_cylinders(6, 7); }

// Circles of unequal radii with moved centres: an oblique cone, refused "a vertex does not converge" before
// (the march between an open end's moved plane and the sides' offset strayed 1.5e-5 from the end vertices;
// the plane now cuts each moved ruling in its point). Open at one or both ends against the moved rulings'
// sections to 1e-9. Besides the seeded ones, the corners of the range: a short cone widening from the smallest
// to the largest radius and a long one narrowing the other way, each leaning the most, walls a fifth of the
// smaller radius.
struct ObliqueCone {
  double r0, r1, dx, dy, h, t;
};

std::vector<ObliqueCone> oblique_cones() {
  std::vector<ObliqueCone> cases{
      {10, 6, 3, 1, 20, 1}, {6, 10, 3, 1, 20, 1}, {5, 14, 2.1, -2.1, 10, 1}, {14, 4, -6.4, -6.4, 30, 0.8}};
  std::mt19937_64 rng(0xC0AE5);
  for (int k = 0; k < 8; ++k) {
    const double r0 = random_uniform(rng, 5, 14), r1 = random_uniform(rng, 4, 14), h = random_uniform(rng, 10, 30);
    const double lean = random_uniform(rng, 0.05, 0.3) * h, angle = random_uniform(rng, 0, 2 * PI);
    cases.push_back({r0, r1, lean * std::cos(angle), lean * std::sin(angle), h,
                     random_uniform(rng, 0.3, 0.2 * std::min(r0, r1))});
  }
  return cases;
}

// The cases [from, to) of the table, each open at both ends and at the top.
void expect_oblique_cones(std::size_t from, std::size_t to) {
  const auto cases = oblique_cones();
  for (std::size_t i = from; i < to && i < cases.size(); ++i) {
    const ObliqueCone& c = cases[i];
    const std::string name =
        fmt::format("{} to {} moved ({}, {}) over {} walls {}", c.r0, c.r1, c.dx, c.dy, c.h, c.t);
    const LoftedCircles want{c.r0, c.r1, c.dx, c.dy, c.h};
    const Solid l = lofted(Frame{{0, 0, 0}}, c.r0, Frame{{c.dx, c.dy, c.h}}, c.r1);
    const auto e = ends(l);
    if (e.size() != 2) continue;
    const auto out = cadkernel::ops::offset::shell(l, e, c.t);
    if (!out) {
      ADD_FAILURE() << name << ": " << out.error().display();
      continue;
    }
    cadkernel::support::expect_volume(*out, want.hollow(c.t, true), name);
    EXPECT_EQ(out->faces.size(), 6u) << name;
    const std::vector<std::size_t> top{e[1]};
    const auto open_top = cadkernel::ops::offset::shell(l, top, c.t);
    if (!open_top) {
      ADD_FAILURE() << name << " open top: " << open_top.error().display();
      continue;
    }
    cadkernel::support::expect_volume(*open_top, want.hollow(c.t, false), name + " open top");
    EXPECT_EQ(open_top->faces.size(), 7u) << name << " open top";
  }
}

// Split over the table, so that the shards share them.
TEST(ShellLoftCircles, ObliqueConesOpenAtOneOrBothEnds) { expect_oblique_cones(0, 2); }
TEST(ShellLoftCircles, AShortObliqueConeWideningTheMostOpenAtOneOrBothEnds) { expect_oblique_cones(2, 3); }
TEST(ShellLoftCircles, ALongObliqueConeNarrowingTheMostOpenAtOneOrBothEnds) { expect_oblique_cones(3, 4); }
TEST(ShellLoftCircles, SeededObliqueConesOpenAtOneOrBothEnds) { expect_oblique_cones(4, 6); }
TEST(ShellLoftCircles, MoreSeededObliqueConesOpenAtOneOrBothEnds) { expect_oblique_cones(6, 8); }
TEST(ShellLoftCircles, FurtherSeededObliqueConesOpenAtOneOrBothEnds) { expect_oblique_cones(8, 10); }
TEST(ShellLoftCircles, TheLastSeededObliqueConesOpenAtOneOrBothEnds) { expect_oblique_cones(10, 12); }

// The offset of each side of an oblique cone or cylinder lies at the distance from the side everywhere, to
// the fit's 1e-11 of the size (1e-9 here), and past both ends where the side is carried on.
// Each freeform side of l moved by a along its outward normal: at its points on a grid of (nu + 1) × (nv + 1)
// over its parameters, at(p, i, j). The number of sides.
template <typename At>
int on_moved_sides(const Solid& l, double a, int nu, int nv, const std::string& name, const At& at) {
  int sides = 0;
  for (const auto& face : l.faces) {
    if (!face.surface.as<cadkernel::geom::surface::Surface::Nurbs>()) continue;
    ++sides;
    const auto moved = cadkernel::ops::offset::offset_surface(face.surface, a, face.reversed ? -1.0 : 1.0);
    EXPECT_TRUE(moved.has_value()) << name << ": " << moved.error().display();
    const auto* n = moved ? moved->as<cadkernel::geom::surface::Surface::Nurbs>() : nullptr;
    EXPECT_NE(n, nullptr) << name;
    if (!n) continue;
    const auto dom = n->s->domain();
    for (int i = 0; i <= nu; ++i)
      for (int j = 0; j <= nv; ++j)
        at(n->s->eval(dom.u.first + (dom.u.second - dom.u.first) * i / nu,
                      dom.v.first + (dom.v.second - dom.v.first) * j / nv),
           i, j);
  }
  return sides;
}

TEST(ShellLoftCircles, TheSidesOffsetLieAtTheirDistanceEverywhere) {
  struct Case {
    double r0, r1, dx, dy, h, t;
  };
  const Case cases[] = {{10, 6, 3, 1, 20, 1}, {8, 8, 3, 1, 20, 1}, {5, 13, -4, 2, 12, 2.5}, {9, 7, 0, 0, 15, 0.5}};
  for (const Case& c : cases) {
    const std::string name = fmt::format("{} to {} moved ({}, {}) by {}", c.r0, c.r1, c.dx, c.dy, c.t);
    const LoftedCircles want{c.r0, c.r1, c.dx, c.dy, c.h};
    const Solid l = lofted(Frame{{0, 0, 0}}, c.r0, Frame{{c.dx, c.dy, c.h}}, c.r1);
    const int sides = on_moved_sides(l, -c.t, 20, 4, name, [&](Vec3 p, int i, int j) {
      EXPECT_NEAR(want.to_side(p), c.t, 1e-9) << name << " at " << i << ", " << j;
      EXPECT_TRUE(want.within_side(p)) << name << " at " << i << ", " << j;
    });
    EXPECT_EQ(sides, 2) << name;
  }
}

// The walls point by point: points by the sides, from outside to past the wall's inner face, lie in the
// shell exactly when they lie in the loft within t of the sides carried along their rulings (or, open at the
// top, below the floor), a band of 1e-7 about either face left out.
TEST(ShellLoftCircles, PointsInTheWallsAreWithinTheWallsThicknessOfTheSides) {
  struct Case {
    double r0, r1, dx, dy, h, t;
    bool both;
  };
  const Case cases[] = {{10, 6, 3, 1, 20, 1, true},   {8, 8, 3, 1, 20, 1, false},    {8, 8, -2, 4, 15, 1.5, true},
                        {6, 11, 2, -1, 16, 0.8, true}, {10, 6, 3, 1, 20, 1, false},   {8, 8, -2, 4, 15, 2, false}};
  std::mt19937_64 rng(0x3A11);
  for (const Case& c : cases) {
    const std::string name = fmt::format("{} to {} moved ({}, {}) walls {}", c.r0, c.r1, c.dx, c.dy, c.t);
    const LoftedCircles want{c.r0, c.r1, c.dx, c.dy, c.h};
    const Solid l = lofted(Frame{{0, 0, 0}}, c.r0, Frame{{c.dx, c.dy, c.h}}, c.r1);
    const auto e = ends(l);
    if (e.size() != 2) continue;
    const std::vector<std::size_t> open = c.both ? e : std::vector<std::size_t>{e[1]};
    const auto out = cadkernel::ops::offset::shell(l, open, c.t);
    ASSERT_TRUE(out.has_value()) << name << ": " << out.error().display();
    expect_walls(*out, name, [&] {
      const double u = random_uniform(rng, 0, 2 * PI), z = random_uniform(rng, -0.5, c.h + 0.5);
      const double depth = random_uniform(rng, -0.5 * c.t, 2 * c.t);
      const double s = z / c.h;
      const Vec3 centre{c.dx * s, c.dy * s, z};
      const Vec3 side = centre + Vec3{std::cos(u), std::sin(u), 0} * (c.r0 + (c.r1 - c.r0) * s);
      const Vec3 p = side + (centre - side) / (centre - side).length() * depth;
      const double dist = want.to_side(p);
      const bool edge_near = std::abs(dist - c.t) < 1e-7 || dist < 1e-7 || std::abs(p.z) < 1e-7 ||
                             std::abs(p.z - c.h) < 1e-7 || (!c.both && std::abs(p.z - c.t) < 1e-7);
      return WallProbe{p, dist, edge_near, want.inside(p) && (dist < c.t || (!c.both && p.z < c.t))};
    });
  }
}

// The loft from the circle of radius r0 about the origin at z = 0 to the circle of radius r1 on a tilted
// frame, each ruling joining the points at one angle u in the two frames. Its sides twist along the rulings,
// so their offset is a fitted freeform surface and the walls are checked point by point.
struct TiltedCircles {
  double r0, r1;
  Frame top;

  Vec3 c0(double u) const { return {r0 * std::cos(u), r0 * std::sin(u), 0}; }
  Vec3 c1(double u) const { return top.o + (top.x * std::cos(u) + top.y * std::sin(u)) * r1; }
  Vec3 d(double u) const { return c1(u) - c0(u); }
  // The outward unit normal at the point s along the ruling u.
  Vec3 outward(double u, double s) const {
    constexpr double du = 1e-6;
    const Vec3 along = (c0(u + du) - c0(u - du)) * (1 - s) + (c1(u + du) - c1(u - du)) * s;
    const Vec3 n = along.cross(d(u));
    return n / n.length();
  }
  // Between the end planes and, at the nearest ruling, on the inner side of the side.
  bool inside(Vec3 p) const {
    if (!(p.z > 0 && (p - top.o).dot(top.z) < 0)) return false;
    const double u = nearest_ruling(*this, p).first;
    const Vec3 dir = d(u) / d(u).length();
    const double s = (p - c0(u)).dot(dir) / d(u).length();
    return (p - c0(u) - d(u) * s).dot(outward(u, s)) < 0;
  }
};

// Circles on tilted planes open at one or both ends: refused before, now sound bodies whose walls hold
// exactly the points of the loft within t of its sides carried along their rulings (or, open at the top,
// below the floor), a band of 1e-6 about each face left out for the fitted offset. Tilted about y, square to
// the plane of the seams, the normal holds along the seams' rulings; tilted about another axis it turns along
// them, so the seams' offsets are curves.
// The probes of the tilt-th tilt drawn as when run from the first: three draws for each of 300 probes, open at
// both ends and then at the top.
void expect_tilted(std::size_t tilted) {
  const double t = 1;
  std::mt19937_64 rng(0x711E);
  rng.discard(tilted * 2 * 3 * 300);
  {
    const Vec3 tilt = std::array{Vec3{0.2, 0, 1}, Vec3{0.2, 0.15, 1}}.at(tilted);
    for (const bool both : {true, false}) {
      const TiltedCircles want{10, 6, Frame::new_({0, 0, 20}, tilt, Vec3{1, 0, 0})};
      const Solid l = lofted(Frame{{0, 0, 0}}, want.r0, want.top, want.r1);
      const auto e = ends(l);
      ASSERT_EQ(e.size(), 2u);
      const std::string name =
          fmt::format("tilted to ({}, {}, 1) open {}", tilt.x, tilt.y, both ? "at both ends" : "at the top");
      const std::vector<std::size_t> open = both ? e : std::vector<std::size_t>{e[1]};
      const auto out = cadkernel::ops::offset::shell(l, open, t);
      ASSERT_TRUE(out.has_value()) << name << ": " << out.error().display();
      cadkernel::support::expect_valid(*out, name);
      EXPECT_EQ(out->faces.size(), both ? 6u : 7u) << name;
      expect_walls(*out, name, [&] {
        const double u = random_uniform(rng, 0, 2 * PI), s = random_uniform(rng, -0.03, 1.03);
        const Vec3 p = want.c0(u) + want.d(u) * s - want.outward(u, s) * random_uniform(rng, -0.5 * t, 2 * t);
        const double dist = nearest_ruling(want, p).second, above = (p - want.top.o).dot(want.top.z);
        constexpr double band = 1e-6;
        const bool edge_near = std::abs(dist - t) < band || dist < band || std::abs(p.z) < band ||
                               std::abs(above) < band || (!both && std::abs(p.z - t) < band);
        return WallProbe{p, dist, edge_near, want.inside(p) && (dist < t || (!both && p.z < t))};
      });
    }
  }
}

TEST(ShellLoftCircles, TiltedCirclesOpenAtOneOrBothEnds) { expect_tilted(0); }
TEST(ShellLoftCircles, CirclesTiltedAboutAnotherAxisOpenAtOneOrBothEnds) { expect_tilted(1); }


// Three coaxial circles lofted into a side of revolution whose seam between its two halves is curved, shelled
// open at its whole side: the walls left are the two end plates t thick, each the meridian turned about z
// over its heights (Simpson over the seam's parameter).
TEST(ShellLoftCircles, ThreeCirclesOpenAtTheirWholeSide) {
  for (const auto& [r0, r1, r2, t] : {std::array{6.0, 7.5, 10.0, 1.0}, std::array{10.0, 6.0, 8.0, 0.5}}) {
    const std::string name = fmt::format("circles {} {} {} walls {}", r0, r1, r2, t);
    auto l = cadkernel::ops::freeform::loft(
        std::vector<Profile>{circle_in(Frame{}, r0), circle_in(Frame{{0, 0, 10}}, r1), circle_in(Frame{{0, 0, 20}}, r2)});
    ASSERT_TRUE(l.has_value()) << name << ": " << l.error().display();
    const auto e = ends(*l);
    ASSERT_EQ(e.size(), 2u);
    std::vector<std::size_t> sides;
    for (std::size_t f = 0; f < l->faces.size(); ++f)
      if (f != e[0] && f != e[1]) sides.push_back(f);
    ASSERT_EQ(sides.size(), 2u) << name;
    const auto out = cadkernel::ops::offset::shell(*l, sides, t);
    ASSERT_TRUE(out.has_value()) << name << ": " << out.error().display();
    cadkernel::support::expect_valid(*out, name);
    // The seam at angle 0, the meridian.
    std::size_t seam = l->edges.size();
    for (std::size_t k = 0; k < l->edges.size(); ++k) {
      const Vec3 m = l->edges[k].curve.eval((l->edges[k].t0 + l->edges[k].t1) / 2);
      if (std::abs(m.y) < 1e-9 && m.x > 0 && m.z > 1 && m.z < 19) seam = k;
    }
    ASSERT_LT(seam, l->edges.size()) << name;
    const auto& edge = l->edges[seam];
    const auto at = [&](double s) { return edge.curve.eval(edge.t0 + (edge.t1 - edge.t0) * s); };
    const bool rising = at(1).z > at(0).z;
    // The share of the seam where it reaches the height z.
    const auto reach = [&](double z) {
      double a = 0, b = 1;
      for (int k = 0; k < 200; ++k) ((at((a + b) / 2).z < z) == rising ? a : b) = (a + b) / 2;
      return (a + b) / 2;
    };
    const auto turned = [&](double z0, double z1) {
      const double a = reach(z0), b = reach(z1);
      constexpr int n = 2000;
      double sum = 0;
      for (int k = 0; k <= n; ++k) {
        const double s = a + (b - a) * k / n, x = at(s).x;
        const double dz = (edge.t1 - edge.t0) * edge.curve.deriv(edge.t0 + (edge.t1 - edge.t0) * s).z;
        sum += (k == 0 || k == n ? 1 : k % 2 ? 4 : 2) * PI * x * x * dz;
        EXPECT_NEAR(at(s).y, 0, 1e-12) << name;
      }
      return std::abs(sum * (b - a) / (3 * n));
    };
    cadkernel::support::expect_volume(*out, turned(0, t) + turned(20 - t, 20), name);
  }
}

// A freeform curve's point at t by de Boor's steps on the span holding t, the first or the last one beyond its
// ends: past an end the curve runs on by that span's own polynomial.
Vec3 running_on(const cadkernel::geom::nurbs::curve::NurbsCurve& c, double t) {
  const std::size_t p = c.degree, n = c.ctrl.size();
  constexpr std::size_t MOST = 8;
  if (p > MOST) {
    ADD_FAILURE() << "a seam of degree " << p;
    return Vec3{NAN, NAN, NAN};
  }
  std::size_t k = p;
  while (k + 1 < n && !(t < c.knots[k + 1])) ++k;
  std::array<std::array<double, 4>, MOST + 1> d;
  for (std::size_t j = 0; j <= p; ++j) {
    const Vec3 q = c.ctrl[j + k - p];
    const double w = c.weights[j + k - p];
    d[j] = {q.x * w, q.y * w, q.z * w, w};
  }
  for (std::size_t r = 1; r <= p; ++r)
    for (std::size_t j = p; j >= r; --j) {
      const double lo = c.knots[j + k - p], a = (t - lo) / (c.knots[j + 1 + k - r] - lo);
      for (int i = 0; i < 4; ++i) d[j][i] = (1 - a) * d[j - 1][i] + a * d[j][i];
    }
  return Vec3{d[p][0], d[p][1], d[p][2]} / d[p][3];
}

// The freeform seam at angle 0 of a loft through coaxial circles between z = 0 and h: its meridian.
const cadkernel::geom::nurbs::curve::NurbsCurve* meridian_seam(const Solid& l, double h) {
  const cadkernel::geom::nurbs::curve::NurbsCurve* seam = nullptr;
  for (const auto& edge : l.edges) {
    const Vec3 m = edge.curve.eval((edge.t0 + edge.t1) / 2);
    const auto* n = edge.curve.as<cadkernel::geom::curve::Curve::Nurbs>();
    if (n && std::abs(m.y) < 1e-9 && m.x > 0 && m.z > 1 && m.z < h - 1) seam = n->c.get();
  }
  return seam;
}

// The loft through coaxial circles of radii r0, r1 and r2 at z = 0, h / 2 and h.
cadkernel::Result<Solid> three_circles(double r0, double r1, double r2, double h) {
  return cadkernel::ops::freeform::loft(std::vector<Profile>{
      circle_in(Frame{}, r0), circle_in(Frame{{0, 0, h / 2}}, r1), circle_in(Frame{{0, 0, h}}, r2)});
}

// A loft through three coaxial circles shelled: the radii, the walls and the opening (0 the top, 1 the bottom,
// 2 both); its name, and the faces it opens of the loft's ends (the bottom first).
struct ThreeCase {
  double r0, r1, r2, t;
  int open;
};
std::string name_of(const ThreeCase& c) {
  return fmt::format("circles {} {} {} walls {} open {}", c.r0, c.r1, c.r2, c.t,
                     c.open == 0 ? "top" : c.open == 1 ? "bottom" : "both");
}
std::vector<std::size_t> opened(const ThreeCase& c, const std::vector<std::size_t>& ends) {
  return c.open == 2 ? ends : std::vector<std::size_t>{ends[c.open == 0 ? 1 : 0]};
}

// Where f is least over [a, b]: the least of a fine grid, refined by golden sections.
template <typename F>
double least_at(const F& f, double a, double b) {
  constexpr int n = 2000;
  int best = 0;
  for (int k = 1; k <= n; ++k)
    if (f(a + (b - a) * k / n) < f(a + (b - a) * best / n)) best = k;
  double lo = a + (b - a) * std::max(best - 1, 0) / n, hi = a + (b - a) * std::min(best + 1, n) / n;
  const double g = (std::sqrt(5.0) - 1) / 2;
  for (int i = 0; i < 80; ++i) {
    const double x = hi - g * (hi - lo), y = lo + g * (hi - lo);
    if (f(x) < f(y)) hi = y; else lo = x;
  }
  return (lo + hi) / 2;
}

// The sides of a loft through three coaxial circles (a meridian that widens, bulges out or pinches in) moved
// in or out lie at their distance from the side everywhere, to 1e-9: the distance in the plane through the
// axis to the meridian, its nearest point found on a fine grid of the seam's parameter refined by golden
// sections, on the side the normal points to.
TEST(ShellLoftCircles, ThreeCirclesSidesOffsetLieAtTheirDistanceEverywhere) {
  constexpr double h = 20;
  for (const auto& [r0, r1, r2, a] : {std::array{6.0, 7.5, 10.0, -1.0}, std::array{7.0, 11.7, 5.8, -1.5},
                                      std::array{9.0, 4.0, 8.0, -1.2}, std::array{7.0, 11.7, 5.8, 2.0}}) {
    const std::string name = fmt::format("circles {} {} {} moved by {}", r0, r1, r2, a);
    auto l = three_circles(r0, r1, r2, h);
    ASSERT_TRUE(l.has_value()) << name << ": " << l.error().display();
    const auto* seam = meridian_seam(*l, h);
    ASSERT_NE(seam, nullptr) << name;
    const auto nearest = [&](double rho, double z) {
      const auto at = [&](double s) { return std::hypot(seam->point(s).x - rho, seam->point(s).z - z); };
      return least_at(at, seam->t0(), seam->t1());
    };
    const int sides = on_moved_sides(*l, a, 12, 24, name, [&](Vec3 p, int i, int j) {
      const double rho = std::hypot(p.x, p.y), s = nearest(rho, p.z);
      const Vec3 m = seam->point(s);
      EXPECT_NEAR(std::hypot(m.x - rho, m.z - p.z), std::abs(a), 1e-9) << name << " at " << i << ", " << j;
      // Outward is away from the axis where the meridian runs up.
      const Vec3 d = seam->derivs(1, s)[1];
      const double out = ((rho - m.x) * d.z - (p.z - m.z) * d.x) * (d.z > 0 ? 1 : -1);
      EXPECT_GT(out * a, 0) << name << " at " << i << ", " << j;
    });
    EXPECT_EQ(sides, 2) << name;
  }
}

// The shell of a loft through three coaxial circles at z = 0, h / 2 and h, walls t, open at the top (0), the
// bottom (1) or both (2), from its freeform seam at angle 0. The cavity is the meridian moved in by t turned
// about z, between the floor (or the open end) and the other end, the meridian run on past its ends by its
// end spans' polynomials where the moved one falls short; the volumes from frustums on the meridian, refined
// by Richardson's rule.
struct TurnedShell {
  const cadkernel::geom::nurbs::curve::NurbsCurve& seam;
  double h, t;
  int open;

  // Whether the seam rises with its parameter.
  bool up = running_on(seam, seam.t1()).z > running_on(seam, seam.t0()).z;

  double lo() const { return seam.t0(); }
  double hi() const { return seam.t1(); }
  // The meridian rising with its parameter.
  Vec3 meridian(double s) const { return running_on(seam, up ? s : lo() + hi() - s); }
  // Its direction by the five-point difference.
  Vec3 slope(double s) const {
    const double step = 1e-3 * (hi() - lo());
    return (meridian(s - 2 * step) - meridian(s - step) * 8 + meridian(s + step) * 8 - meridian(s + 2 * step)) /
           (12 * step);
  }
  // The meridian moved in by t, square to it in its plane.
  Vec3 moved(double s) const {
    const Vec3 d = slope(s);
    const Vec3 in = Vec3{-d.z, 0, d.x} / std::hypot(d.x, d.z);
    return meridian(s) + (in.x < 0 ? in : -in) * t;
  }
  // The parameter where a curve rising with it reaches the height z, run on by up to 0.3 of the span.
  template <typename Curve>
  double at_height(const Curve& curve, double z) const {
    double a = lo() - 0.3 * (hi() - lo()), b = hi() + 0.3 * (hi() - lo());
    for (int k = 0; k < 200; ++k) (curve((a + b) / 2).z < z ? a : b) = (a + b) / 2;
    return (a + b) / 2;
  }
  // The curve turned about z between two heights: frustums on n and 2n pieces, extrapolated (Richardson).
  template <typename Curve>
  double turned(const Curve& curve, double z0, double z1) const {
    const double a = at_height(curve, z0), b = at_height(curve, z1);
    const auto frustums = [&](int n) {
      double sum = 0;
      Vec3 p = curve(a);
      for (int k = 1; k <= n; ++k) {
        const Vec3 q = curve(a + (b - a) * k / n);
        sum += PI * (q.z - p.z) * (p.x * p.x + p.x * q.x + q.x * q.x) / 3;
        p = q;
      }
      return sum;
    };
    const double coarse = frustums(4000), fine = frustums(8000);
    return (4 * fine - coarse) / 3;
  }
  double floor() const { return open == 0 ? t : 0; }
  double roof() const { return open == 1 ? h - t : h; }
  double hollow() const {
    return turned([this](double s) { return meridian(s); }, 0, h) -
           turned([this](double s) { return moved(s); }, floor(), roof());
  }
  // The radius of the side and of the cavity at the height z (none outside the cavity's heights).
  double side_at(double z) const {
    return meridian(at_height([this](double s) { return meridian(s); }, z)).x;
  }
  std::optional<double> cavity_at(double z) const {
    if (!(z > floor() && z < roof())) return std::nullopt;
    return moved(at_height([this](double s) { return moved(s); }, z)).x;
  }
  // The radius where the side moved in and run on reaches the open end at z, across the axis when negative:
  // its inner face closes up before it gets there.
  double opening(double z) const { return moved(at_height([this](double s) { return moved(s); }, z)).x; }
  // The sides' area, by frustums.
  double area() const {
    constexpr int n = 400;
    double sum = 0;
    for (int k = 0; k < n; ++k) {
      const Vec3 p = meridian(lo() + (hi() - lo()) * k / n), q = meridian(lo() + (hi() - lo()) * (k + 1) / n);
      sum += PI * (p.x + q.x) * p.distance(q);
    }
    return sum;
  }
};

// Three coaxial circles lofted into a side of revolution with a curved meridian, shelled open at the top, the
// bottom or both (refused "a vertex does not converge" before: the side's offset ended short of the moved
// open end), against the turned closed form. Meridians that bulge out or pinch in between the ends as well
// as ones that widen or narrow all the way; a bulge opened at its end was refused twice over: the seam
// carried past the opening ended a rounding short of the old end at the other, so no vertex was found
// there, and where the side leans far out over the opening its offset, carried on by three walls'
// thickness, fell short of the open end moved out.
std::vector<ThreeCase> three_circle_cases() {
  std::vector<ThreeCase> cases{{6, 7.5, 10, 1, 0}, {6, 7.5, 10, 1, 1}, {6, 7.5, 10, 1, 2},
                          {7, 11.7, 5.8, 0.5, 1}, {7, 11.7, 5.8, 1.5, 0}, {6.2, 13.5, 7.5, 0.55, 1}};
  std::mt19937_64 rng(0x3C1C);
  for (int k = 0; k < 6; ++k) {
    // Widening or narrowing all the way up, bulging out or pinched in between the ends; each kind open at two
    // of the top, the bottom and both.
    std::array<double, 3> r{random_uniform(rng, 5, 12), random_uniform(rng, 5, 12), random_uniform(rng, 5, 12)};
    std::sort(r.begin(), r.end());
    if (k == 3) std::swap(r[0], r[2]);
    if (k % 3 == 1) r = {r[0], r[2] + random_uniform(rng, 0.5, 4), r[1]};
    if (k % 3 == 2) r = {r[1], r[0] - random_uniform(rng, 0.5, 2.5), r[2]};
    const double least = std::min({r[0], r[1], r[2]});
    cases.push_back({r[0], r[1], r[2], random_uniform(rng, 0.3, std::min(1.5, 0.2 * least)), (k + k / 3) % 3});
  }
  return cases;
}

// The cases [from, to) of the table.
void expect_three_circles_open(std::size_t from, std::size_t to) {
  const auto cases = three_circle_cases();
  constexpr double h = 20;
  for (std::size_t i = from; i < to && i < cases.size(); ++i) {
    const ThreeCase& c = cases[i];
    const std::string name = name_of(c);
    auto l = three_circles(c.r0, c.r1, c.r2, h);
    ASSERT_TRUE(l.has_value()) << name << ": " << l.error().display();
    const auto e = ends(*l);
    ASSERT_EQ(e.size(), 2u);
    const auto out = cadkernel::ops::offset::shell(*l, opened(c, e), c.t);
    if (!out) {
      ADD_FAILURE() << name << ": " << out.error().display();
      continue;
    }
    EXPECT_EQ(out->faces.size(), c.open == 2 ? 6u : 7u) << name;
    const auto* seam = meridian_seam(*l, h);
    ASSERT_NE(seam, nullptr) << name;
    const TurnedShell want{*seam, h, c.t, c.open};
    // The sides' offsets hold the exact moved meridian to 1e-11 of their size (no longer a fit within half the
    // linear tolerance); the shells come out within a few 1e-9 of the closed form, and a shell's volume is
    // about its sides' area times a wall of at most 1.5: within 1e-8 of that area.
    cadkernel::support::expect_valid(*out, name);
    EXPECT_NEAR(cadkernel::support::volume(*out), want.hollow(), want.area() * 1e-8) << name;
  }
}

// Split over the table, so that the shards share them.
TEST(ShellLoftCircles, ThreeCirclesOpenAtAnEndOrBoth) { expect_three_circles_open(0, 6); }
TEST(ShellLoftCircles, SeededThreeCirclesOpenAtAnEndOrBoth) { expect_three_circles_open(6, 9); }
TEST(ShellLoftCircles, MoreSeededThreeCirclesOpenAtAnEndOrBoth) { expect_three_circles_open(9, 12); }

// Meridians bulging so steeply at an open end that the side leans far out over the opening, its inner face
// run on past the end drawing near the axis (radii 5, 14.2 and 10 with walls 1.28 open at the bottom were
// refused "a curved face collapses at this distance": the side carried on by the wall's reach came within a
// wall of the axis). Open at the steep end, the other one or both, against the turned closed form to 1e-9,
// valid, their faces, and point by point. Walls so thick that the side moved in reaches the axis before the
// opening (the closed form's opening radius below zero) leave no way out and are refused for that; the walls
// drawn keep a tenth of the largest wall clear of it either way.
std::vector<ThreeCase> bulging_cases() {
  std::vector<ThreeCase> cases{{5, 14.2, 10, 1.28, 1}, {5, 14.2, 10, 1.28, 2}, {10, 14.2, 5, 1.28, 0},
                          {5, 14.2, 5, 1.28, 0},  {5, 14.2, 5, 1.28, 1},  {5, 14.2, 5, 1.28, 2},
                          {5, 14.2, 10, 2.6, 1},  {10, 14.2, 5, 3, 2}};
  constexpr double h = 20;
  // The largest wall whose inner face still reaches the openings, by halving on the opening radius.
  const auto largest = [&](const ThreeCase& c) {
    auto l = three_circles(c.r0, c.r1, c.r2, h);
    const auto* seam = l ? meridian_seam(*l, h) : nullptr;
    if (!seam) return 0.0;
    double lo = 0, hi = std::min(c.r0, c.r2);
    for (int k = 0; k < 50; ++k) {
      const TurnedShell at{*seam, h, (lo + hi) / 2, c.open};
      const bool through = (c.open == 0 || at.opening(0) > 0) && (c.open == 1 || at.opening(h) > 0);
      (through ? lo : hi) = (lo + hi) / 2;
    }
    return lo;
  };
  std::mt19937_64 rng(0xB01D);
  for (int k = 0; k < 6; ++k) {
    // Steep at the bottom, at the top or at both, opened there or at both ends; then walls past the largest.
    const double end = random_uniform(rng, 4, 7), bulge = end + random_uniform(rng, 7, 11);
    const double other = k % 3 == 2 ? random_uniform(rng, 4, 7) : random_uniform(rng, end + 2, bulge - 2);
    ThreeCase c = k % 3 == 1 ? ThreeCase{other, bulge, end, 0, k < 3 ? 0 : 2}
                             : ThreeCase{end, bulge, other, 0, k < 3 ? 1 : 2};
    if (k == 5) c.open = 0;
    const double most = largest(c);
    c.t = random_uniform(rng, 0.3, 0.9 * most);
    cases.push_back(c);
    c.t = random_uniform(rng, 1.1, 1.4) * most;
    cases.push_back(c);
  }
  return cases;
}

// The least radius at which the side moved in by the walls and run on reaches the openings of a bulging case.
double bulging_through(const TurnedShell& want) {
  return std::min(want.open == 0 ? INFINITY : want.opening(0), want.open == 1 ? INFINITY : want.opening(want.h));
}

// The cases [from, to) of the table; the probes drawn as when run from the first case (three draws for each of a
// case's 300 probes, none for a refused one).
void expect_bulging(std::size_t from, std::size_t to) {
  constexpr double h = 20;
  const auto cases = bulging_cases();
  std::mt19937_64 probes(0xB01E);
  for (std::size_t i = 0; i < from && i < cases.size(); ++i) {
    const ThreeCase& c = cases[i];
    auto l = three_circles(c.r0, c.r1, c.r2, h);
    ASSERT_TRUE(l.has_value()) << name_of(c) << ": " << l.error().display();
    const auto* seam = meridian_seam(*l, h);
    ASSERT_NE(seam, nullptr) << name_of(c);
    if (bulging_through(TurnedShell{*seam, h, c.t, c.open}) > 0) probes.discard(3 * 300);
  }
  for (std::size_t i = from; i < to && i < cases.size(); ++i) {
    const ThreeCase& c = cases[i];
    const std::string name = name_of(c);
    auto l = three_circles(c.r0, c.r1, c.r2, h);
    ASSERT_TRUE(l.has_value()) << name << ": " << l.error().display();
    const auto e = ends(*l);
    ASSERT_EQ(e.size(), 2u);
    const auto* seam = meridian_seam(*l, h);
    ASSERT_NE(seam, nullptr) << name;
    const TurnedShell want{*seam, h, c.t, c.open};
    const double through = bulging_through(want);
    const auto out = cadkernel::ops::offset::shell(*l, opened(c, e), c.t);
    if (!(through > 0)) {
      ASSERT_FALSE(out.has_value()) << name << ": an opening of radius " << through;
      const auto closes =
          cadkernel::ops::offset::fail("the inner face of a wall closes up before it reaches the opening");
      EXPECT_EQ(out.error().message(), closes.message()) << name;
      continue;
    }
    if (!out) {
      ADD_FAILURE() << name << ": " << out.error().display();
      continue;
    }
    cadkernel::support::expect_volume(*out, want.hollow(), name);
    EXPECT_EQ(out->faces.size(), c.open == 2 ? 6u : 7u) << name;
    // In the walls: inside the loft, outside the cavity; probes from outside the side to past the cavity's
    // axis-most radius at their height, a band of 1e-6 about each face left out; the loft itself classifies
    // each probe as its meridian says.
    const auto whole = cadkernel::query::SolidIndex::new_(*l);
    expect_walls(*out, name, [&] {
      const double u = random_uniform(probes, 0, 2 * PI), z = random_uniform(probes, -0.5, h + 0.5);
      const double side = want.side_at(std::clamp(z, 0.0, h));
      const auto cavity = want.cavity_at(z);
      const double rho = std::max(0.0, random_uniform(probes, (cavity ? *cavity : side) - c.t, side + 0.5 * c.t));
      const Vec3 p{rho * std::cos(u), rho * std::sin(u), z};
      constexpr double band = 1e-6;
      const bool near = std::abs(rho - side) < band || (cavity && std::abs(rho - *cavity) < band) ||
                        std::abs(z) < band || std::abs(z - h) < band || std::abs(z - want.floor()) < band ||
                        std::abs(z - want.roof()) < band;
      const bool in_loft = z > 0 && z < h && rho < side;
      if (!near) {
        EXPECT_EQ(whole.classify(p) != cadkernel::topo::facepoly::Loc::Out, in_loft) << name << " " << p.debug();
      }
      return WallProbe{p, rho - side, near, in_loft && !(cavity && rho < *cavity)};
    });
  }
}

// Split over the table, so that the shards share them.
TEST(ShellLoftCircles, ThreeCirclesBulgingSteeplyAtAnOpening) { expect_bulging(0, 4); }
TEST(ShellLoftCircles, ThreeCirclesBulgingSteeplyAtAnOpeningUnderThickWalls) { expect_bulging(4, 8); }
TEST(ShellLoftCircles, SeededThreeCirclesBulgingSteeplyAtAnOpening) { expect_bulging(8, 12); }
TEST(ShellLoftCircles, MoreSeededThreeCirclesBulgingSteeplyAtAnOpening) { expect_bulging(12, 16); }
TEST(ShellLoftCircles, FurtherSeededThreeCirclesBulgingSteeplyAtAnOpening) { expect_bulging(16, 20); }

// A waist thinner than the wall: the side moved in crosses the axis there, and the shell is refused as a face
// collapsing, also where the fitted points of the moved meridian all keep off the axis and only the curve
// between them dips across it (circles 9, 4, 8: a waist of 3.986 under a wall of 4 gave a body whose inner face
// passed through the axis). The moved meridian's least radius, on a fine grid refined by golden sections, tells
// which walls leave a way through.
TEST(ShellLoftCircles, AWaistThinnerThanTheWallIsRefused) {
  constexpr double h = 20;
  for (const auto& [r0, r1, r2, t] : {std::array{9.0, 4.0, 8.0, 3.9}, std::array{9.0, 4.0, 8.0, 4.0},
                                      std::array{9.0, 4.0, 8.0, 4.5}, std::array{7.0, 3.0, 7.0, 2.95}}) {
    const std::string name = fmt::format("circles {} {} {} walls {}", r0, r1, r2, t);
    auto l = three_circles(r0, r1, r2, h);
    ASSERT_TRUE(l.has_value()) << name << ": " << l.error().display();
    const auto* seam = meridian_seam(*l, h);
    ASSERT_NE(seam, nullptr) << name;
    const TurnedShell want{*seam, h, t, 0};
    const auto radius = [&](double s) { return want.moved(s).x; };
    const double least = radius(least_at(radius, want.lo(), want.hi()));
    const auto e = ends(*l);
    ASSERT_EQ(e.size(), 2u);
    const std::vector<std::size_t> top{e[1]};
    const auto out = cadkernel::ops::offset::shell(*l, top, t);
    if (least > 0) {
      ASSERT_TRUE(out.has_value()) << name << ": " << out.error().display();
      cadkernel::support::expect_volume(*out, want.hollow(), name);
    } else {
      ASSERT_FALSE(out.has_value()) << name << ": the waist moved in reaches " << least;
      const auto collapses = cadkernel::ops::offset::fail("a curved face collapses at this distance");
      EXPECT_EQ(out.error().message(), collapses.message()) << name;
    }
  }
}

}  // namespace shell_loft_circles

}  // namespace
