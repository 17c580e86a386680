// Surfaces made from curves: ruled, extruded, revolved (against the analytic torus and sphere), lofted with
// and without end derivatives, and the offset loft.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <vector>

#include "cadkernel/geom/nurbs.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/knot.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"

namespace {

using cadkernel::geom::nurbs::curve::NurbsCurve;
using cadkernel::geom::nurbs::surface::NurbsSurface;
using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using cadkernel::math::PI;

NurbsCurve arc(Frame f, double r, double a0, double a1) { return *NurbsCurve::from_circle_arc(f, r, a0, a1); }
Frame frame(Vec3 o, Vec3 z, Vec3 x) { return Frame::new_(o, z, x); }
double gap(Vec3 a, Vec3 b) { return a.distance(b); }

// A cubic section through four points at height z, bent by b.
NurbsCurve section(double z, double b) {
  const Vec3 pts[] = {{0, 0, z}, {1, b, z}, {2, -b, z + 0.1 * b}, {3, 0, z}};
  return *NurbsCurve::interpolate(pts, 3);
}

TEST(NurbsSurfaceRuled, LineAndArcRaiseTheLine) {
  const auto line = NurbsCurve::from_line({0, 0, 0}, {2, 0, 0});
  const auto bow = arc(frame({1, 1, 0}, {0, 0, 1}, {1, 0, 0}), 1.0, PI, 2 * PI);
  const auto s = NurbsSurface::ruled(line, bow);
  EXPECT_EQ(s.degree_u(), 2u);
  EXPECT_EQ(s.degree_v(), 1u);
  EXPECT_EQ(s.knots_v(), (std::vector<double>{0, 0, 1, 1}));
  for (double u : {0.0, 0.25, 0.6, 1.0}) {
    EXPECT_LT(gap(s.eval(u, 0), line.point(u)), 1e-12);
    EXPECT_LT(gap(s.eval(u, 1), bow.point(u)), 1e-12);
    // Straight rulings: inner points lie on the segment between the two curves (not at the midpoint, as the
    // weights differ).
    const Vec3 a = line.point(u), b = bow.point(u), m = s.eval(u, 0.5);
    EXPECT_LT((m - a).cross(b - a).length(), 1e-12);
    EXPECT_GT((m - a).dot(b - a), 0.0);
    EXPECT_LT((m - a).length(), (b - a).length());
  }
}

TEST(NurbsSurfaceRuled, ExtrudedClosedCurve) {
  const auto circle = arc(frame({0, 0, 0}, {0, 0, 1}, {1, 0, 0}), 2.0, 0, 2 * PI);
  const auto s = NurbsSurface::extrude(circle, {0, 0, 10});
  const auto top = s.iso_u(0.0);
  for (double u : {0.0, 0.1, 0.5, 0.93, 1.0}) {
    EXPECT_LT(gap(s.eval(u, 1), circle.point(u) + Vec3{0, 0, 10}), 1e-12);
    EXPECT_LT(gap(s.eval(u, 0), circle.point(u)), 1e-12);
  }
  EXPECT_LT(gap(top.point(1.0), circle.point(0) + Vec3{0, 0, 10}), 1e-12);
}

TEST(NurbsSurfaceRevolve, AxisChecksAndLength) {
  const auto profile = NurbsCurve::from_line({1, 0, 0}, {2, 0, 1});
  const auto zero = NurbsSurface::revolve(profile, {0, 0, 0}, {0, 0, 0}, PI);
  ASSERT_FALSE(zero.has_value());
  EXPECT_EQ(zero.error(), "zero revolution axis");
  const auto unit = NurbsSurface::revolve(profile, {0, 0, 0}, {0, 0, 1}, PI);
  const auto longer = NurbsSurface::revolve(profile, {0, 0, 0}, {0, 0, 2}, PI);
  ASSERT_TRUE(unit && longer);
  EXPECT_EQ(unit->ctrl(), longer->ctrl());
  EXPECT_EQ(unit->weights(), longer->weights());
  EXPECT_EQ(unit->knots_u(), longer->knots_u());
  // The arc's own refusal comes back unchanged.
  const auto bad = NurbsSurface::revolve(profile, {0, 0, 0}, {0, 0, 1}, 7.0);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), NurbsCurve::from_circle_arc(frame({0, 0, 0}, {0, 0, 1}, {1, 0, 0}), 1.0, 0.0, 7.0).error());
  // Right-hand sense: a quarter turn about +z takes x towards y.
  const auto quarter = NurbsSurface::revolve(profile, {0, 0, 0}, {0, 0, 1}, PI / 2);
  EXPECT_LT(gap(quarter->eval(1, 0), {0, 1, 0}), 1e-12);
  EXPECT_EQ(quarter->degree_u(), 2u);
  EXPECT_EQ(quarter->degree_v(), 1u);
}

TEST(NurbsSurfaceRevolve, CircleGivesTorusAndSphere) {
  // Torus: a circle of radius 1 about (3, 0, 0) in the xz-plane, turned fully about z.
  const auto tube = arc(frame({3, 0, 0}, {0, 1, 0}, {1, 0, 0}), 1.0, 0, 2 * PI);
  const auto torus = *NurbsSurface::revolve(tube, {0, 0, 0}, {0, 0, 1}, 2 * PI);
  // Sphere: a half circle from the south pole to the north pole through (1, 0, 0).
  const auto half = arc(frame({0, 0, 0}, {0, -1, 0}, {1, 0, 0}), 1.0, -PI / 2, PI / 2);
  const auto sphere = *NurbsSurface::revolve(half, {0, 0, 0}, {0, 0, 1}, 2 * PI);
  for (int i = 0; i <= 20; ++i) {
    for (int j = 0; j <= 20; ++j) {
      const Vec3 t = torus.eval(i / 20.0, j / 20.0);
      EXPECT_NEAR(std::hypot(std::hypot(t.x, t.y) - 3.0, t.z), 1.0, 1e-12);
      EXPECT_NEAR(sphere.eval(i / 20.0, j / 20.0).length(), 1.0, 1e-12);
    }
  }
  for (double v : {0.0, 0.3, 1.0}) {
    EXPECT_LT(gap(torus.eval(0, v), tube.point(v)), 1e-12);
    EXPECT_LT(gap(torus.eval(1, v), tube.point(v)), 1e-12);
  }
  // The profile ends on the axis: both end columns collapse to the poles.
  const auto poles = sphere.poles();
  ASSERT_EQ(poles.size(), 2u);
  EXPECT_LT(gap(poles[0].first, {0, 0, -1}), 1e-15);
  EXPECT_FALSE(poles[0].second);
  EXPECT_LT(gap(poles[1].first, {0, 0, 1}), 1e-15);
  EXPECT_FALSE(poles[1].second);
  EXPECT_EQ(sphere.samples().built(), nullptr);
}

TEST(NurbsSurfaceLoft, DegreeAcrossSectionsAndReproduction) {
  const std::vector<NurbsCurve> all{section(0, 0.5), section(1, -0.3), section(2.5, 0.8), section(3, 0.1), section(5, 0)};
  const std::vector<double> params{0, 1, 2.5, 3, 5};
  for (std::size_t n : {2u, 3u, 5u}) {
    const auto s = NurbsSurface::loft_with_params(std::span(all).first(n), std::span(params).first(n));
    ASSERT_TRUE(s.has_value()) << s.error();
    EXPECT_EQ(s->degree_v(), std::min<std::size_t>(n - 1, 3));
    EXPECT_EQ(s->domain().v, std::make_pair(0.0, params[n - 1]));
    for (std::size_t k = 0; k < n; ++k) {
      for (double u : {0.0, 0.3, 0.8, 1.0}) EXPECT_LT(gap(s->eval(u, params[k]), all[k].point(u)), 1e-12) << n << k;
    }
  }
}

TEST(NurbsSurfaceLoft, Messages) {
  const std::vector<NurbsCurve> three{section(0, 0.5), section(1, -0.3), section(2, 0.8)};
  struct Case {
    std::vector<double> params;
    std::size_t sections;
    const char* message;
  };
  const Case cases[] = {
      {{0, 1, 1}, 3, "coincident sections"},
      {{0, 1, 0.5}, 3, "coincident sections"},
      {{0, 1, 1 + 1e-13}, 3, "coincident sections"},
      {{0, 1}, 3, "loft needs at least 2 sections and one parameter per section"},
      {{0}, 1, "loft needs at least 2 sections and one parameter per section"},
  };
  for (const auto& c : cases) {
    const auto sections = std::span(three).first(c.sections);
    const auto plain = NurbsSurface::loft_with_params(sections, c.params);
    ASSERT_FALSE(plain.has_value());
    EXPECT_EQ(plain.error(), c.message);
    // Without end vectors and at the default degree the loft with ends is the plain loft, messages included.
    const auto same = NurbsSurface::loft_with_ends(sections, c.params, std::nullopt, std::nullopt, 3);
    EXPECT_EQ(same.error(), c.message);
    const auto other = NurbsSurface::loft_with_ends(sections, c.params, std::nullopt, std::nullopt, 2);
    EXPECT_EQ(other.error(), "loft needs at least 2 sections at increasing parameters");
  }
  const std::vector<double> good{0, 1, 2};
  const auto a = NurbsSurface::loft_with_params(three, good);
  const auto b = NurbsSurface::loft_with_ends(three, good, std::nullopt, std::nullopt, 3);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->ctrl(), b->ctrl());
  EXPECT_EQ(a->weights(), b->weights());
  EXPECT_EQ(a->knots_v(), b->knots_v());
}

TEST(NurbsSurfaceLoft, EndDerivatives) {
  const std::vector<NurbsCurve> two{section(0, 0.5), section(2, -0.3)};
  const std::vector<double> params{0, 2};
  const Vec3 t0{0.5, -1, 3};
  const auto s = NurbsSurface::loft_with_ends(two, params, t0, std::nullopt, 3);
  ASSERT_TRUE(s.has_value()) << s.error();
  EXPECT_EQ(s->degree_v(), 2u);
  EXPECT_EQ(s->ctrl()[0].size(), 3u);
  const Vec3 t1{0, 0, -2};
  const auto both = NurbsSurface::loft_with_ends(two, params, t0, t1, 3);
  ASSERT_TRUE(both.has_value()) << both.error();
  EXPECT_EQ(both->degree_v(), 3u);
  for (double u : {0.0, 0.2, 0.5, 0.9, 1.0}) {
    EXPECT_LT(gap(s->derivs(u, 0).dv, t0), 1e-10);
    EXPECT_LT(gap(s->eval(u, 0), two[0].point(u)), 1e-12);
    EXPECT_LT(gap(s->eval(u, 2), two[1].point(u)), 1e-12);
    EXPECT_LT(gap(both->derivs(u, 0).dv, t0), 1e-10);
    EXPECT_LT(gap(both->derivs(u, 2).dv, t1), 1e-10);
  }
}

// The skinning system written out as one dense matrix and solved per control index, as the textbook does.
std::optional<cadkernel::geom::nurbs::surface::HpNet> dense_skin(const std::vector<NurbsCurve>& compatible,
                                                         const std::vector<double>& params, std::optional<Vec3> start,
                                                         std::optional<Vec3> end, std::size_t q,
                                                         const std::vector<double>& knots_v) {
  namespace knot = cadkernel::geom::nurbs::knot;
  using cadkernel::geom::nurbs::Hp;
  const std::size_t n = params.size();
  const std::size_t count = n + (start ? 1 : 0) + (end ? 1 : 0);
  const auto row = [&](double t, std::size_t order) {
    const std::size_t span = knot::find_span(knots_v, q, t);
    const auto ders = knot::basis_ders(knots_v, q, span, order, t);
    std::vector<double> r(count, 0.0);
    for (std::size_t k = 0; k <= q; ++k) r[span - q + k] = ders[order][k];
    return r;
  };
  cadkernel::geom::nurbs::DenseMatrix a;
  for (std::size_t k = 0; k < n; ++k) {
    a.push_back(row(params[k], 0));
    if (k == 0 && start) a.push_back(row(params[0], 1));
    if (k + 1 == n && end) a.push_back(row(params[n - 1], 1));
  }
  cadkernel::geom::nurbs::surface::HpNet net;
  for (std::size_t i = 0; i < compatible[0].ctrl.size(); ++i) {
    std::vector<Hp> rhs;
    for (std::size_t k = 0; k < n; ++k) {
      rhs.push_back(Hp::of(compatible[k].ctrl[i], compatible[k].weights[i]));
      const double w = compatible[k].weights[i];
      if (k == 0 && start) rhs.push_back(Hp{w * start->x, w * start->y, w * start->z, 0.0});
      if (k + 1 == n && end) rhs.push_back(Hp{w * end->x, w * end->y, w * end->z, 0.0});
    }
    auto solved = cadkernel::geom::nurbs::solve_dense(a, rhs);
    if (!solved) return std::nullopt;
    net.push_back(std::move(*solved));
  }
  return net;
}

// One factorisation of the banded skinning matrix gives the dense solve's bits for every control index.
TEST(NurbsSurfaceLoft, EndConditionsMatchTheDenseSolveBitForBit) {
  namespace knot = cadkernel::geom::nurbs::knot;
  std::mt19937_64 rng(34);
  std::uniform_real_distribution<double> d(-1, 1), gap_dist(0.2, 2.0);
  int solved = 0;
  for (int trial = 0; trial < 60; ++trial) {
    const std::size_t n = 2 + static_cast<std::size_t>(trial) % 23;
    const std::size_t degree = 1 + static_cast<std::size_t>(trial) % 5;
    std::vector<NurbsCurve> sections;
    std::vector<double> params;
    double t = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
      sections.push_back(trial % 2 ? section(static_cast<double>(k), d(rng))
                                   : arc(frame({d(rng), d(rng), static_cast<double>(k)}, {0, 0, 1}, {1, 0, 0}),
                                         1.5 + d(rng), 0, PI / 2));
      params.push_back(t);
      t += gap_dist(rng);
    }
    const std::optional<Vec3> start = trial % 3 != 1 ? std::optional<Vec3>{{d(rng), d(rng), 3}} : std::nullopt;
    const std::optional<Vec3> end = trial % 3 != 2 ? std::optional<Vec3>{{d(rng), d(rng), 2}} : std::nullopt;
    const auto s = NurbsSurface::loft_with_ends(sections, params, start, end, degree);
    const auto compatible = NurbsCurve::make_compatible(sections);
    std::vector<double> knot_params;
    if (start) knot_params.push_back(params.front());
    knot_params.insert(knot_params.end(), params.begin(), params.end());
    if (end) knot_params.push_back(params.back());
    const std::size_t q = std::min(knot_params.size() - 1, degree);
    const auto knots_v = knot::averaged(knot_params, q);
    const auto net = dense_skin(compatible, params, start, end, q, knots_v);
    // Degree 1 cannot take a value and a slope at one end: both refuse those.
    ASSERT_EQ(s.has_value(), net.has_value()) << trial;
    if (!net) continue;
    ++solved;
    ASSERT_EQ(s->knots_v(), knots_v);
    for (std::size_t i = 0; i < net->size(); ++i)
      for (std::size_t k = 0; k < (*net)[i].size(); ++k) {
        EXPECT_EQ(s->ctrl()[i][k], (*net)[i][k].point()) << trial << " " << i << " " << k;
        EXPECT_EQ(s->weights()[i][k], (*net)[i][k].w) << trial << " " << i << " " << k;
      }
  }
  EXPECT_GT(solved, 40);
}

TEST(NurbsSurfaceOffset, FlatPatchMovesAlongItsNormal) {
  namespace knot = cadkernel::geom::nurbs::knot;
  cadkernel::geom::nurbs::surface::Net net;
  for (int i = 0; i < 4; ++i) net.push_back({{double(i), 0, 0}, {double(i), 1.5, 0}, {double(i), 3, 0}});
  const auto flat = *NurbsSurface::new_(2, 2, knot::clamped_uniform(2, 4), {2, 2, 2, 5, 5, 5}, net,
                                        cadkernel::geom::nurbs::surface::WeightNet(4, {1, 1, 1}));
  const auto moved = cadkernel::geom::nurbs::surface::offset_nurbs_surface(flat, 2.0);
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(moved->domain().u, std::make_pair(0.0, 1.0));
  EXPECT_EQ(moved->domain().v, std::make_pair(0.0, 1.0));
  EXPECT_EQ(moved->degree_u(), 3u);
  EXPECT_EQ(moved->degree_v(), 3u);
  EXPECT_LT(gap(moved->eval(0, 0), flat.eval(0, 2) + Vec3{0, 0, 2}), 1e-12);
  for (int i = 0; i <= 10; ++i) {
    for (int j = 0; j <= 10; ++j) EXPECT_NEAR(moved->eval(i / 10.0, j / 10.0).z, 2.0, 1e-12);
  }
  EXPECT_LT(gap(moved->eval(1, 1), flat.eval(1, 5) + Vec3{0, 0, 2}), 1e-12);
}

TEST(NurbsSurfaceOffset, CollapsingCurveFailsWithItsMessage) {
  // A cylinder with v around the axis and its normal pointing inward: moving by the radius sends every
  // point of an offset iso-curve to the axis.
  const auto wall = NurbsSurface::revolve(NurbsCurve::from_line({1, 0, 0}, {1, 0, 1}), {0, 0, 0}, {0, 0, 1}, 2 * PI);
  ASSERT_TRUE(wall.has_value());
  const auto inward = wall->transposed();
  EXPECT_LT(gap(*inward.normal(0.5, 0.0), {-1, 0, 0}), 1e-12);
  const auto collapsed = cadkernel::geom::nurbs::surface::offset_nurbs_surface(inward, 1.0);
  ASSERT_FALSE(collapsed.has_value());
  EXPECT_EQ(collapsed.error().kind(), cadkernel::Error::Kind::Failed);
  EXPECT_EQ(collapsed.error().message(), "offset: coincident consecutive points");
  EXPECT_TRUE(cadkernel::geom::nurbs::surface::offset_nurbs_surface(inward, 0.5).has_value());
}

// Rational surfaces of revolution, whose iso-curves run through knots where their speed jumps: a sphere zone
// and part of a torus moved both ways. Every point of the offset lies at the distance from the surface to
// within the linear tolerance, against the closed forms |p − centre| − R and the distance to the core circle.
TEST(NurbsSurfaceOffset, CurvedPatchesLieAtTheirDistanceToTheLinearTolerance) {
  struct Case {
    const char* name;
    double major, minor;  // the sphere's radius and 0, or the torus's core and tube radii
    double a0, a1, sweep;  // the profile arc's angles and the turn about z
  };
  const Case cases[] = {{"sphere zone", 5, 0, -PI / 3, PI / 3, 2 * PI},
                        {"torus", 8, 2, 0, 2 * PI, 1.5 * PI},
                        {"torus's outer half", 6, 3, -PI / 2, PI / 2, PI}};
  for (const Case& c : cases) {
    const double tube = c.minor > 0 ? c.minor : c.major;
    const Vec3 centre = c.minor > 0 ? Vec3{c.major, 0, 0} : Vec3{0, 0, 0};
    const auto profile = arc(frame(centre, {0, -1, 0}, {1, 0, 0}), tube, c.a0, c.a1);
    const auto s = NurbsSurface::revolve(profile, {0, 0, 0}, {0, 0, 1}, c.sweep);
    ASSERT_TRUE(s.has_value()) << c.name;
    // The distance from the sphere's centre or the torus's core circle.
    const auto from_core = [&](Vec3 p) {
      if (c.minor == 0) return p.length();
      return std::hypot(std::hypot(p.x, p.y) - c.major, p.z);
    };
    for (const double a : {1.0, -1.0, 0.3, -0.7}) {
      const auto moved = cadkernel::geom::nurbs::surface::offset_nurbs_surface(*s, a);
      ASSERT_TRUE(moved.has_value()) << c.name << " by " << a;
      double worst = 0;
      for (int i = 0; i <= 60; ++i)
        for (int j = 0; j <= 60; ++j)
          worst = std::max(worst, std::abs(std::abs(from_core(moved->eval(i / 60.0, j / 60.0)) - tube) - std::abs(a)));
      EXPECT_LT(worst, 1e-6) << c.name << " by " << a;
    }
  }
}

}  // namespace
