// 3D sketch paths as kernel curves: single curves against their closed forms, paths joined end to end, and
// the one path of a 3D sketch with its refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "cadkernel/geom/nurbs/curve.hpp"
#include "ombric_part/bridge.hpp"
#include "ombric_part/part/on_path.hpp"
#include "ombric_sketch/sketch3d/model.hpp"

namespace ombric_part::path3_tests {
namespace {

using cadkernel::geom::nurbs::curve::NurbsCurve;
using KVec = cadkernel::math::Vec3;
using SVec = ombric_sketch::plane::Vec3;
using ombric_sketch::sketch3d::model::Entity3;
using ombric_sketch::sketch3d::model::Sketch3;
using ombric_sketch::sketch3d::path::Curve3;
using ombric_sketch::sketch3d::path::Path3;
constexpr double PI = std::numbers::pi;

KVec path3_k(SVec v) { return bridge::kernel_vec(v); }

KVec path3_unit(KVec v) { return v / v.length(); }

// The parameter at fraction s of the curve's domain.
double path3_at(const NurbsCurve& c, double s) { return c.t0() + s * (c.t1() - c.t0()); }

struct Path3Arc {
  KVec centre;
  KVec normal;  // any length
  double radius;
  double degrees;
};

TEST(Curve3ToKernel, ArcsLieOnTheirCircleAndRunTheirSweep) {
  const Path3Arc arcs[] = {
      {{0, 0, 0}, {0, 0, 1}, 2.0, 90.0},    {{1, -2, 3}, {1, 1, 1}, 3.0, 100.0},
      {{0, 0, 0}, {0, 1, 0}, 0.5, 180.0},   {{5, 5, 5}, {-1, 2, 0.5}, 7.0, 270.0},
      {{-3, 0, 1}, {0, 0, -1}, 1.25, 360.0}, {{0, 0, 0}, {1, 0, 0}, 1e3, 45.0},
  };
  for (const auto& a : arcs) {
    SCOPED_TRACE(a.degrees);
    const KVec n = path3_unit(a.normal);
    // u across the normal, w = n × u: the arc starts on u and turns towards w.
    const KVec u = path3_unit(std::fabs(n.x) < 0.9 ? KVec{1, 0, 0}.cross(n) : KVec{0, 1, 0}.cross(n));
    const KVec w = n.cross(u);
    const double sweep = a.degrees * PI / 180.0;
    const KVec start = a.centre + u * a.radius;
    const KVec end = a.centre + (u * std::cos(sweep) + w * std::sin(sweep)) * a.radius;
    const Curve3 arc{Curve3::Arc{bridge::sketch_vec(a.centre), bridge::sketch_vec(start), bridge::sketch_vec(end),
                                 bridge::sketch_vec(n)}};
    const auto c = bridge::curve3(arc);
    ASSERT_TRUE(c) << c.error();
    EXPECT_EQ(c->degree, 2);
    ASSERT_EQ(c->weights.size(), c->ctrl.size());
    const double tol = 1e-12 * a.radius;
    EXPECT_LE(c->point(c->t0()).distance(start), tol);
    EXPECT_LE(c->point(c->t1()).distance(end), 1e-11 * a.radius);
    double last = -1.0;
    for (int i = 0; i <= 200; ++i) {
      const KVec p = c->point(path3_at(*c, i / 200.0)) - a.centre;
      EXPECT_NEAR(p.length(), a.radius, tol);
      EXPECT_NEAR(p.dot(n), 0.0, tol);
      double phi = std::atan2(p.dot(w), p.dot(u));
      if (phi < -1e-9) phi += 2.0 * PI;
      if (i == 200 && a.degrees == 360.0 && phi < 1.0) phi += 2.0 * PI;
      EXPECT_GE(phi, last - 1e-12) << i;  // never turns back
      EXPECT_LE(phi, sweep + 1e-12) << i;
      last = phi;
    }
    EXPECT_NEAR(c->length(c->t0(), c->t1()), a.radius * sweep, 1e-9 * a.radius * sweep);
  }
}

TEST(Curve3ToKernel, LinesAndSplinesKeepTheirPointsAndGetUnitWeights) {
  const KVec a{1, 2, 3}, b{-4, 6, 0.5};
  const auto line = bridge::curve3(Curve3{Curve3::Line{bridge::sketch_vec(a), bridge::sketch_vec(b)}});
  ASSERT_TRUE(line) << line.error();
  EXPECT_EQ(line->degree, 1);
  EXPECT_EQ(line->weights, (std::vector<double>{1.0, 1.0}));
  for (const double s : {0.0, 0.25, 0.5, 1.0}) EXPECT_LE(line->point(path3_at(*line, s)).distance(a + (b - a) * s), 1e-14);

  // A cubic with an interior knot: polynomial, then rational with its own weights. The kernel evaluates the
  // same points as the sketch library.
  Curve3::Spline spline;
  spline.degree = 3;
  spline.knots = {0, 0, 0, 0, 0.5, 1, 1, 1, 1};
  spline.control_points = {{0, 0, 0}, {1, 2, 0}, {3, 2, 1}, {4, 0, 2}, {6, 1, 2}};
  for (const auto& weights : {std::vector<double>{}, std::vector<double>{1, 2, 0.5, 1, 3}}) {
    spline.weights = weights;
    const Curve3 curve{spline};
    const auto c = bridge::curve3(curve);
    ASSERT_TRUE(c) << c.error();
    EXPECT_EQ(c->degree, 3);
    EXPECT_EQ(c->weights, weights.empty() ? std::vector<double>(5, 1.0) : weights);
    for (int i = 0; i <= 20; ++i) {
      const double s = i / 20.0;
      EXPECT_LE(c->point(path3_at(*c, s)).distance(path3_k(curve.at(s))), 1e-12) << s;
    }
  }

  // A knot vector one short: the constructor's own message comes back.
  spline.weights = {};
  spline.knots.pop_back();
  std::vector<KVec> ctrl;
  for (const auto& p : spline.control_points) ctrl.push_back(path3_k(p));
  const auto direct = NurbsCurve::new_(3, spline.knots, ctrl, std::vector<double>(5, 1.0));
  ASSERT_FALSE(direct);
  const auto refused = bridge::curve3(Curve3{spline});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), direct.error());
}

TEST(Path3ToKernel, ALineThenAnArcJoinAndGapsAreRefused) {
  // Line (0,0,0)–(10,0,0), then a quarter turn of radius 5 about (10,5,0) up to (15,5,0).
  const Curve3 line{Curve3::Line{{0, 0, 0}, {10, 0, 0}}};
  const Curve3 arc{Curve3::Arc{{10, 5, 0}, {10, 0, 0}, {15, 5, 0}, {0, 0, 1}}};
  Path3 path;
  path.curves = {line, arc};
  const auto joined = bridge::path3(path);
  ASSERT_TRUE(joined) << joined.error();
  EXPECT_EQ(joined->degree, 2);  // the line raised to the arc's degree
  EXPECT_EQ(joined->t0(), 0.0);
  EXPECT_EQ(joined->t1(), 2.0);
  EXPECT_LE(joined->point(0.0).distance({0, 0, 0}), 1e-12);
  EXPECT_LE(joined->point(1.0).distance({10, 0, 0}), 1e-12);
  EXPECT_LE(joined->point(2.0).distance({15, 5, 0}), 1e-12);
  for (int i = 0; i <= 50; ++i) {
    const KVec on_line = joined->point(i / 50.0);
    EXPECT_NEAR(on_line.y, 0.0, 1e-12);
    EXPECT_NEAR(on_line.z, 0.0, 1e-12);
    EXPECT_NEAR(joined->point(1.0 + i / 50.0).distance({10, 5, 0}), 5.0, 1e-12);
  }
  EXPECT_NEAR(joined->length(0.0, 2.0), 10.0 + 2.5 * PI, 1e-9);

  // The second curve starts 0.001 off the end of the first.
  path.curves = {line, Curve3{Curve3::Line{{10, 0.001, 0}, {20, 0.001, 0}}}};
  const auto gap = bridge::path3(path);
  ASSERT_FALSE(gap);
  EXPECT_EQ(gap.error(), "piece 1 does not start where the previous one ends");

  // A curve the constructor refuses ends the conversion with its message, before the gap after it is seen.
  Curve3::Spline bad;
  bad.degree = 2;
  bad.knots = {0, 0, 1, 1};
  bad.control_points = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}};
  const auto refused_alone = bridge::curve3(Curve3{bad});
  ASSERT_FALSE(refused_alone);
  path.curves = {line, Curve3{bad}, Curve3{Curve3::Line{{50, 0, 0}, {60, 0, 0}}}};
  const auto refused = bridge::path3(path);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), refused_alone.error());
}

std::uint64_t path3_line(Sketch3& s, std::uint64_t a, std::uint64_t b) { return *s.add_entity(Entity3::Line{a, b}); }

TEST(Sketch3dPath, TheOneNonConstructionPathOfTheSketch) {
  const std::string none = "the 3D sketch has no curves to follow; draw the path";
  Sketch3 empty;
  EXPECT_EQ(part::sketch3d_path(empty).error(), none);
  empty.add_point({1, 2, 3});
  EXPECT_EQ(part::sketch3d_path(empty).error(), none);

  // Points 1..4; the arc (centre 3) and the line share point 2, drawn arc first.
  Sketch3 bend;
  bend.add_point({0, 0, 0});
  bend.add_point({10, 0, 0});
  bend.add_point({10, 5, 0});
  bend.add_point({15, 5, 0});
  ASSERT_TRUE(bend.add_entity(Entity3::Arc{3, 2, 4, {0, 0, 1}}));
  path3_line(bend, 1, 2);
  const auto bent = part::sketch3d_path(bend);
  ASSERT_TRUE(bent) << bent.error();
  const KVec a = bent->point(bent->t0()), b = bent->point(bent->t1());
  const bool forward = a.distance({0, 0, 0}) < 1e-12;
  EXPECT_LE((forward ? a : b).distance({0, 0, 0}), 1e-12);
  EXPECT_LE((forward ? b : a).distance({15, 5, 0}), 1e-12);
  EXPECT_NEAR(bent->length(bent->t0(), bent->t1()), 10.0 + 2.5 * PI, 1e-9);

  // A second line apart from the bend: two paths, until it is construction.
  const auto p = bend.add_point({0, 20, 0});
  const auto q = bend.add_point({0, 30, 0});
  const auto apart = path3_line(bend, p, q);
  const auto two = part::sketch3d_path(bend);
  ASSERT_FALSE(two);
  EXPECT_EQ(two.error(), "the 3D sketch has 2 separate paths; join them into one, or make the others construction");
  bend.construction.insert(apart);
  const auto again = part::sketch3d_path(bend);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, *bent);

  // Only construction curves: nothing to follow.
  Sketch3 guides;
  guides.add_point({0, 0, 0});
  guides.add_point({1, 0, 0});
  guides.construction.insert(path3_line(guides, 1, 2));
  EXPECT_EQ(part::sketch3d_path(guides).error(), none);

  // A closed square is one path that ends where it starts.
  Sketch3 square;
  for (const SVec v : {SVec{0, 0, 0}, SVec{10, 0, 0}, SVec{10, 10, 0}, SVec{0, 10, 0}}) square.add_point(v);
  for (std::uint64_t i = 1; i <= 4; ++i) path3_line(square, i, i % 4 + 1);
  const auto loop = part::sketch3d_path(square);
  ASSERT_TRUE(loop) << loop.error();
  EXPECT_LE(loop->point(loop->t0()).distance(loop->point(loop->t1())), 1e-12);
  EXPECT_NEAR(loop->length(loop->t0(), loop->t1()), 40.0, 1e-9);
}

}  // namespace
}  // namespace ombric_part::path3_tests
