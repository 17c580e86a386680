// Closed-form surface pairs: the cases that tell an empty answer from no answer, curve shapes against
// hand-derived values, and every curve point on both surfaces over random poses of each analytic pair.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/intersect.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "intersect_fixture.hpp"

namespace {

using cadkernel::geom::curve::Curve;
using namespace ixtest;
namespace ix = cadkernel::geom::intersect;
using cadkernel::geom::nurbs::curve::NurbsCurve;
using cadkernel::geom::nurbs::surface::NurbsSurface;

using cadkernel::math::PI;

// Points of a returned curve: a stretch of a line from its origin onwards (lines through a cone's apex
// lie on its own nappe that way), the whole of a closed curve.
std::vector<Vec3> points_of(const Curve& c) {
  std::vector<Vec3> out;
  double lo = 0.0;
  double hi = 3.0;
  if (const auto d = c.domain()) {
    lo = d->first;
    hi = d->second;
  }
  for (int i = 0; i <= 64; ++i) out.push_back(c.eval(lo + (hi - lo) * i / 64.0));
  return out;
}

void expect_on_both(const std::vector<Curve>& curves, const Surface& a, const Surface& b, const char* what) {
  for (const Curve& c : curves) {
    for (const Vec3 p : points_of(c)) {
      ASSERT_LT(std::abs(a.sdf(p)), 1e-6) << what << " " << p.debug();
      ASSERT_LT(std::abs(b.sdf(p)), 1e-6) << what << " " << p.debug();
    }
  }
}

struct Kinds {
  int lines = 0, circles = 0, ellipses = 0, polys = 0;
  friend bool operator==(const Kinds&, const Kinds&) = default;
};
Kinds kinds(const std::vector<Curve>& cs) {
  Kinds k;
  for (const Curve& c : cs) {
    k.lines += c.as<Curve::Line>() != nullptr;
    k.circles += c.as<Curve::Circle>() != nullptr;
    k.ellipses += c.as<Curve::Ellipse>() != nullptr;
    k.polys += c.as<Curve::Poly>() != nullptr;
  }
  return k;
}

struct SsiCase {
  const char* name;
  Surface a;
  Surface b;
  std::optional<Kinds> expected;  // none: no answer
  bool swapped = false;
};

TEST(AnalyticSsi, EmptyAnswerAndNoAnswerTable) {
  const Frame z0 = world();
  const Frame axis_x = frame({0, 0, 0}, {1, 0, 0});
  const double r = 2.0;
  const std::vector<SsiCase> cases = {
      {"parallel planes apart", plane(z0), plane(world({0, 0, 3})), Kinds{}},
      {"coincident planes", plane(z0), plane(z0), Kinds{}},
      {"opposite parallel planes", plane(z0), plane(frame({0, 0, 1}, {0, 0, -1})), Kinds{}},
      {"crossing planes", plane(z0), plane(axis_x), Kinds{.lines = 1}},
      {"plane across a cylinder", plane(world({0, 0, 4})), cylinder(z0, r), Kinds{.circles = 1}},
      {"plane along a cylinder at r", plane(frame({r, 0, 0}, {1, 0, 0})), cylinder(z0, r), Kinds{.lines = 1}},
      {"plane along a cylinder at r/2", plane(frame({r / 2, 0, 0}, {1, 0, 0})), cylinder(z0, r), Kinds{.lines = 2}},
      {"plane along a cylinder at 2r", plane(frame({2 * r, 0, 0}, {1, 0, 0})), cylinder(z0, r), Kinds{}},
      {"cylinder first", cylinder(z0, r), plane(frame({0, 0, 0}, {1, 0, 1})), std::nullopt, true},
      {"cone first", cone(z0, 1, 0.3), plane(axis_x), std::nullopt, true},
      {"plane through cone apex and axis", plane(axis_x), cone(world({0, 0, 1}), 1.0, PI / 4), Kinds{.lines = 2}},
      {"plane through apex, missing the cone", plane(frame({0, 0, 0}, {0.1, 0, 1})),
       cone(world({0, 0, 1}), 1.0, PI / 4), Kinds{}},
      {"oblique plane off the apex", plane(frame({0, 0, 3}, {1, 0, 1})), cone(world({0, 0, 1}), 1.0, PI / 4),
       std::nullopt},
      {"plane containing a torus axis", plane(axis_x), torus(z0, 5, 1), Kinds{.circles = 2}},
      {"plane across a torus axis", plane(world({0, 0, 0.5})), torus(z0, 5, 1), Kinds{.circles = 2}},
      {"oblique plane through a torus", plane(frame({0, 0, 0}, {1, 0, 1})), torus(z0, 5, 1), std::nullopt},
      {"coaxial cylinders", cylinder(z0, 1), cylinder(world({0, 0, 7}), 2), Kinds{}},
      {"sphere around a cylinder axis", cylinder(z0, 1), sphere(world({0, 0, 3}), 2), Kinds{.circles = 2}},
      {"sphere touching a plane", plane(z0), sphere(world({0, 0, 1}), 1), Kinds{}},
      {"sphere through a plane", sphere(world({1, 2, 0.5}), 1), plane(z0), Kinds{.circles = 1}},
      {"two spheres", sphere(world({0, 0, 0}), 1), sphere(world({1, 1, 0}), 1), Kinds{.circles = 1}},
      {"concentric spheres", sphere(z0, 1), sphere(z0, 2), std::nullopt},
      {"parallel cylinders 2 apart", cylinder(z0, 1), cylinder(world({2, 0, 0}), 1), Kinds{.lines = 1}},
      {"parallel cylinders 1.5 apart", cylinder(z0, 1), cylinder(world({1.5, 0, 0}), 1), Kinds{.lines = 2}},
      {"crossing cylinders", cylinder(z0, 1), cylinder(axis_x, 1), std::nullopt},
      {"two cones off axis", cone(z0, 1, 0.3), cone(axis_x, 1, 0.3), std::nullopt},
      {"coaxial cone and sphere", cone(z0, 1, PI / 4), sphere(world({0, 0, 0}), 2), Kinds{.circles = 1}},
      {"coaxial torus and cylinder", torus(z0, 5, 1), cylinder(z0, 5), Kinds{.circles = 2}},
  };
  for (const auto& c : cases) {
    const auto got = ix::analytic_ssi(c.a, c.b);
    ASSERT_EQ(got.answered(), c.expected.has_value()) << c.name;
    if (!c.expected) {
      EXPECT_EQ(got.try_swapped, c.swapped) << c.name;
      continue;
    }
    EXPECT_EQ(kinds(*got.curves), *c.expected) << c.name;
    expect_on_both(*got.curves, c.a, c.b, c.name);
  }
}

TEST(AnalyticSsi, CurveShapes) {
  const double r = 1.5;
  // 45° plane: an ellipse with semi-axes r√2 and r centred on the axis.
  auto got = ix::analytic_ssi(plane(frame({0, 0, 2}, {1, 0, 1})), cylinder(world(), r));
  ASSERT_TRUE(got.answered());
  ASSERT_EQ(got.curves->size(), 1u);
  const auto* e = (*got.curves)[0].as<Curve::Ellipse>();
  ASSERT_NE(e, nullptr);
  EXPECT_NEAR(e->a, r * std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(e->b, r, 1e-12);
  EXPECT_NEAR(e->f.o.distance({0, 0, 2}), 0.0, 1e-12);

  // Parallel planes are an answer: no curves, never no answer.
  got = ix::analytic_ssi(plane(world()), plane(world({0, 0, 1e-3})));
  ASSERT_TRUE(got.answered());
  EXPECT_TRUE(got.curves->empty());

  // A sphere centred on a cylinder's axis: circles at ±√(R² − r²) of the cylinder's radius.
  got = ix::analytic_ssi(cylinder(world(), 1.0), sphere(world({0, 0, 1}), 2.0));
  ASSERT_EQ(got.curves->size(), 2u);
  for (const Curve& c : *got.curves) {
    const auto* ci = c.as<Curve::Circle>();
    ASSERT_NE(ci, nullptr);
    EXPECT_NEAR(ci->r, 1.0, 1e-12);
    EXPECT_NEAR(std::abs(ci->f.o.z - 1.0), std::sqrt(3.0), 1e-12);
  }

  // The line of two planes passes nearest the first plane's origin.
  got = ix::analytic_ssi(plane(world({5, 7, 0})), plane(frame({0, 0, 0}, {1, 0, 0})));
  ASSERT_EQ(got.curves->size(), 1u);
  const auto* l = (*got.curves)[0].as<Curve::Line>();
  ASSERT_NE(l, nullptr);
  EXPECT_NEAR(l->o.distance({0, 7, 0}), 0.0, 1e-12);
}

// Random rigid poses of every pair with a closed form: each curve point lies on both surfaces.
TEST(AnalyticSsi, RandomPosesPutEveryPointOnBothSurfaces) {
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> rad(0.3, 3.0);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_real_distribution<double> half_angle(0.1, 1.3);
  int answered = 0;
  int curves = 0;
  for (int i = 0; i < 300; ++i) {
    const Frame f = random_frame(rng, 10.0);
    const Frame g = random_frame(rng, 10.0);
    const auto along = [&](const Frame& h, double dist) { return Frame::new_(h.o + h.z * dist, h.z, random_unit(rng)); };
    const double r1 = rad(rng);
    const double r2 = rad(rng);
    std::vector<std::pair<Surface, Surface>> pairs = {
        {plane(f), plane(g)},
        {plane(g), cylinder(f, r1)},
        {plane(Frame::new_(f.o + f.x * (r1 * unit(rng)), f.x, f.z)), cylinder(f, r1)},
        {plane(g), sphere(f, r1 * 3.0)},
        {plane(along(f, r1 * unit(rng))), sphere(f, r1)},
        {plane(along(f, r2 * unit(rng))), cylinder(f, r1)},
        {plane(along(f, r2 * unit(rng))), cone(f, r1, half_angle(rng))},
        {plane(along(f, r2 * unit(rng))), torus(f, r1 + r2, r2 * 0.9)},
        {plane(Frame::new_(f.o, f.x, f.z)), torus(f, r1 + r2, r2 * 0.9)},
        {plane(Frame::new_(f.o - f.z * (r1 / std::tan(0.7)), random_unit(rng).cross(f.z), f.z)), cone(f, r1, 0.7)},
        {cylinder(f, r1), cylinder(Frame::new_(f.o + f.x * ((r1 + r2) * unit(rng)) + f.z * 3.0, f.z, f.x), r2)},
        {cylinder(f, r1), sphere(along(f, 5 * unit(rng)), r1 + r2)},
        {cone(f, r1, half_angle(rng)), sphere(along(f, 3 * unit(rng)), r1 + r2)},
        {cone(f, r1, half_angle(rng)), cylinder(along(f, 3 * unit(rng)), r2)},
        {torus(f, 3.0, r1 * 0.5), sphere(along(f, unit(rng)), 3.0)},
        {torus(f, 3.0, r1 * 0.5), cylinder(along(f, unit(rng)), 3.0 + r1 * 0.3)},
        {sphere(f, r1), sphere(Frame::new_(f.o + random_unit(rng) * ((r1 + r2) * std::abs(unit(rng))), g.z, g.x), r2)},
    };
    for (const auto& [a, b] : pairs) {
      auto got = ix::analytic_ssi(a, b);
      if (!got.answered()) got = ix::analytic_ssi(b, a);
      if (!got.answered()) continue;
      ++answered;
      curves += static_cast<int>(got.curves->size());
      expect_on_both(*got.curves, a, b, "random pose");
      if (HasFatalFailure()) return;
    }
  }
  EXPECT_GT(answered, 4000);
  EXPECT_GT(curves, 3000);
}

TEST(AnalyticSsi, ConeThroughApexInBothOrders) {
  const Surface co = cone(world({0, 0, 1}), 1.0, PI / 4);
  const Surface pl = plane(frame({0, 0, 0}, {0, 1, 0}));
  const auto first = ix::analytic_ssi(co, pl);
  EXPECT_FALSE(first.answered());
  EXPECT_TRUE(first.try_swapped);
  const auto second = ix::analytic_ssi(pl, co);
  ASSERT_TRUE(second.answered());
  ASSERT_EQ(second.curves->size(), 2u);
  for (const Curve& c : *second.curves) EXPECT_NEAR(c.as<Curve::Line>()->o.distance({0, 0, 0}), 0.0, 1e-12);
}

// A plane passing a cone's apex or a torus's axis closer than the tolerance is answered with lines or circles
// through the axis; they lie in the plane itself (the plane's face and its edges agree), and on the cone or torus
// to far below the tolerance wherever the surface stands well away from the axis.
TEST(AnalyticSsi, PlanesJustOffAnApexOrAnAxisCutAlongCurvesInThePlane) {
  std::mt19937_64 rng(20270101);
  std::uniform_real_distribution<double> rad(0.3, 3.0);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_real_distribution<double> half_angle(0.1, 1.3);
  for (int i = 0; i < 200; ++i) {
    const Frame f = random_frame(rng, 10.0);
    const double r = rad(rng), a = i % 7 == 0 ? 1.7e-4 : half_angle(rng), off = 0.99e-6 * unit(rng);
    const Vec3 apex = f.o - f.z * (r / std::tan(a));
    // A plane holding a direction of the axis, turned about it, moved off the apex by off.
    const Vec3 side = (f.x * std::cos(3.0 * i) + f.y * std::sin(3.0 * i)).unit();
    const Vec3 tipped = (side + f.z * (0.5 * unit(rng))).unit();
    const Surface pl = plane(Frame::new_(apex + tipped * off, tipped, tipped.any_perp()));
    const Surface co = cone(f, r, a);
    const auto cut = ix::analytic_ssi(pl, co);
    ASSERT_TRUE(cut.answered()) << i;
    for (const Curve& c : *cut.curves) {
      const auto* l = c.as<Curve::Line>();
      ASSERT_NE(l, nullptr) << i;
      for (const double t : {0.0, 1e-3, 0.5, 3.0, 40.0}) {
        const Vec3 p = c.eval(t);
        EXPECT_LT(std::abs(pl.sdf(p)), 1e-12 * (1 + p.length())) << i << " at " << t;
        EXPECT_LT(std::abs(co.sdf(p)), 2 * std::abs(off) + 1e-12) << i << " at " << t;
        // Where the cone is 0.1 wide or more and the plane crosses it at more than 30° the lines are its section
        // to far below the tolerance.
        const double h = 1e-5;
        const Vec3 grad = Vec3{co.sdf(p + Vec3{h, 0, 0}) - co.sdf(p - Vec3{h, 0, 0}),
                               co.sdf(p + Vec3{0, h, 0}) - co.sdf(p - Vec3{0, h, 0}),
                               co.sdf(p + Vec3{0, 0, h}) - co.sdf(p - Vec3{0, 0, h})}
                              .unit();
        if ((p - apex).length() * std::sin(a) > 0.1 && std::abs(grad.dot(tipped)) < std::cos(PI / 6)) {
          EXPECT_LT(std::abs(co.sdf(p)), 1e-9) << i << " at " << t;
        }
      }
    }
    const double major = r + 1.0, minor = 0.9 * rad(rng) / 3.0;
    const Vec3 n = (side + f.z * (0.9e-6 * unit(rng))).unit();
    const Surface across = plane(Frame::new_(f.o + n * off, n, n.any_perp()));
    const Surface to = torus(f, major, minor);
    const auto ring = ix::analytic_ssi(across, to);
    ASSERT_TRUE(ring.answered()) << i;
    ASSERT_EQ(ring.curves->size(), 2u) << i;
    for (const Curve& c : *ring.curves)
      for (const Vec3 p : points_of(c)) {
        EXPECT_LT(std::abs(across.sdf(p)), 1e-12 * (1 + p.length())) << i;
        EXPECT_LT(std::abs(to.sdf(p)), 1e-9) << i;
      }
  }
}

std::shared_ptr<const NurbsSurface> extruded(Vec3 dir) {
  const std::vector<Vec3> profile{{0, 0, 0}, {1, 0.8, 0}, {2, 1.0, 0}, {3, 0.6, 0}, {4, -0.4, 0}};
  const NurbsCurve c = *NurbsCurve::interpolate(profile, 3);
  return std::make_shared<const NurbsSurface>(NurbsSurface::extrude(c, dir));
}

TEST(ExtrusionSection, AcrossAlongAndBeyond) {
  const auto s = extruded({0, 0, 4});
  const Surface ns{Surface::Nurbs{s}};
  const auto mid = ix::extrusion_section(world({0, 0, 1}), s);
  ASSERT_TRUE(mid.has_value());
  ASSERT_EQ(mid->size(), 1u);
  const auto* poly = (*mid)[0].as<Curve::Poly>();
  ASSERT_NE(poly, nullptr);
  EXPECT_GT(poly->c->pts.size(), 4u);
  for (const Vec3 p : poly->c->pts) {
    EXPECT_NEAR(p.z, 1.0, 1e-12);
    EXPECT_LT(std::abs(ns.sdf(p)), 1e-6);
  }
  ASSERT_TRUE(poly->c->on.has_value());
  EXPECT_TRUE(poly->c->on->second == ns);
  // Between the samples the polyline evaluates onto the section itself.
  const Curve& c = (*mid)[0];
  for (int i = 0; i <= 50; ++i) {
    const Vec3 p = c.eval(c.domain()->second * i / 50.0);
    EXPECT_NEAR(p.z, 1.0, 1e-9);
    EXPECT_LT(std::abs(ns.sdf(p)), 1e-6);
  }

  // Through the bottom profile: no answer; beyond the end: an empty answer.
  EXPECT_FALSE(ix::extrusion_section(world({0, 0, 0}), s).has_value());
  const auto beyond = ix::extrusion_section(world({0, 0, 5}), s);
  ASSERT_TRUE(beyond.has_value());
  EXPECT_TRUE(beyond->empty());
  // A plane that does not cut across the extrusion: no answer.
  EXPECT_FALSE(ix::extrusion_section(frame({0, 0, 1}, {0, 1, 1}), s).has_value());
  // A surface that is no extrusion: no answer.
  const NurbsCurve arc = *NurbsCurve::interpolate(std::vector<Vec3>{{0, 0, 0}, {1, 1, 1}, {2, 0, 3}}, 2);
  const NurbsCurve arc2 = *NurbsCurve::interpolate(std::vector<Vec3>{{0, 3, 0}, {1, 4, 2}, {2, 3, 3}}, 2);
  const auto ruled = std::make_shared<const NurbsSurface>(NurbsSurface::ruled(arc, arc2));
  EXPECT_FALSE(ix::extrusion_section(world({0, 0, 1}), ruled).has_value());
}

}  // namespace
