// Entity distances and face separation on fixture bodies, against closed-form answers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>

#include "cadkernel/geom/curve.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo.hpp"
#include "support/bodies.hpp"

namespace {

namespace fx = cadkernel::support;
using cadkernel::math::Frame;
using cadkernel::math::Transform;
using cadkernel::math::Vec3;
using cadkernel::query::Entity;
using cadkernel::query::SolidIndex;
using cadkernel::topo::Solid;

Solid moved(const Solid& s, Vec3 by) {
  Transform t;
  t.t = by;
  return s.transformed(t);
}

std::size_t vertex_at(const Solid& s, Vec3 p) {
  for (std::size_t i = 0; i < s.vertices.size(); ++i) {
    if ((s.vertices[i] - p).length() < 1e-12) return i;
  }
  ADD_FAILURE() << "no vertex at " << p.debug();
  return 0;
}

// The face whose surface holds p and whose outward normal is n.
std::size_t face_facing(const SolidIndex& index, Vec3 p, Vec3 n) {
  for (std::size_t f = 0; f < index.solid->faces.size(); ++f) {
    if (index.point_in_face(f, p) != cadkernel::topo::facepoly::Loc::Out &&
        std::fabs(index.solid->faces[f].surface.sdf(p)) < 1e-9 && index.solid->faces[f].normal_at(p).dot(n) > 0.99) {
      return f;
    }
  }
  ADD_FAILURE() << "no face at " << p.debug();
  return 0;
}

TEST(EntityDistance, TwoVertices) {
  const Solid a = fx::unit_cube();
  const Solid b = moved(fx::unit_cube(), {3, 4, 0});
  const std::vector<Entity> ea{Entity::Vertex{vertex_at(a, {0, 0, 0})}};
  const std::vector<Entity> eb{Entity::Vertex{vertex_at(b, {3, 4, 0})}};
  const auto d = cadkernel::query::entity_distance(a, ea, b, eb);
  EXPECT_EQ(d.distance, 5.0);
  EXPECT_EQ(d.on_a.x, 0.0);
  EXPECT_EQ(d.on_b.y, 4.0);
}

TEST(EntityDistance, NothingToMeasure) {
  const Solid a = fx::unit_cube();
  const std::vector<Entity> one{Entity::Vertex{0}};
  for (const auto& [ea, eb] : {std::pair{std::vector<Entity>{}, one}, std::pair{one, std::vector<Entity>{}}}) {
    const auto d = cadkernel::query::entity_distance(a, ea, a, eb);
    EXPECT_EQ(d.distance, INFINITY);
    EXPECT_EQ(d.on_a.length(), 0.0);
    EXPECT_EQ(d.on_b.length(), 0.0);
  }
}

TEST(EntityDistance, FacesEdgesAndVertices) {
  const Solid a = fx::unit_cube();
  const SolidIndex ia = SolidIndex::new_(a);
  const std::size_t top = face_facing(ia, {0.5, 0.5, 1}, {0, 0, 1});
  // A vertex above the top face's interior: the perpendicular foot.
  const Solid b = moved(fx::unit_cube(), {0.25, 0.5, 3});
  const std::vector<Entity> ea{Entity::Face{top}};
  const std::vector<Entity> vb{Entity::Vertex{vertex_at(b, {0.25, 0.5, 3})}};
  auto d = cadkernel::query::entity_distance(a, ea, b, vb);
  EXPECT_NEAR(d.distance, 2.0, 1e-9);
  EXPECT_NEAR(d.on_a.x, 0.25, 1e-9);
  // A vertex beyond the top face's edge: the answer comes from that edge.
  const Solid c = moved(fx::unit_cube(), {3, 0.5, 5});
  const std::vector<Entity> vc{Entity::Vertex{vertex_at(c, {3, 0.5, 5})}};
  d = cadkernel::query::entity_distance(a, ea, c, vc);
  EXPECT_NEAR(d.distance, std::hypot(2.0, 4.0), 1e-9);
  EXPECT_NEAR(d.on_a.x, 1.0, 1e-9);
  EXPECT_NEAR(d.on_a.z, 1.0, 1e-9);
}

TEST(EntityDistance, SphereFacesAcrossAGap) {
  const Solid a = fx::sphere(1.0);
  const Solid b = moved(fx::sphere(2.0), {3, 4, 1});
  std::vector<Entity> ea, eb;
  for (std::size_t f = 0; f < a.faces.size(); ++f) ea.push_back(Entity::Face{f});
  for (std::size_t f = 0; f < b.faces.size(); ++f) eb.push_back(Entity::Face{f});
  const auto d = cadkernel::query::entity_distance(a, ea, b, eb);
  EXPECT_NEAR(d.distance, std::sqrt(26.0) - 3.0, 1e-7);
  EXPECT_NEAR(d.on_a.length(), 1.0, 1e-7);
  EXPECT_NEAR((d.on_b - Vec3{3, 4, 1}).length(), 2.0, 1e-7);
}

TEST(ClosestFeatures, FacesEdgesAndPoints) {
  using cadkernel::query::Feature;
  const SolidIndex cube = SolidIndex::new_(fx::unit_cube());
  const SolidIndex far = SolidIndex::new_(moved(fx::unit_cube(), {5, 5, 5}));
  const std::size_t top = face_facing(cube, {0.5, 0.5, 1}, {0, 0, 1});
  // A point above the face's interior: its foot.
  auto r = cadkernel::query::closest_features(cube, Feature::Face{top}, {0.5, 0.5, 1}, far,
                                              Feature::Point{{0.25, 0.75, 4}}, {0.25, 0.75, 4});
  ASSERT_TRUE(r);
  EXPECT_NEAR(std::get<0>(*r), 3.0, 1e-12);
  EXPECT_NEAR(std::get<1>(*r).x, 0.25, 1e-12);
  EXPECT_NEAR(std::get<1>(*r).y, 0.75, 1e-12);
  // A point beyond the trim: the bounded minimum lies on the face's rim, which counts as on the face.
  r = cadkernel::query::closest_features(cube, Feature::Face{top}, {0.5, 0.5, 1}, far, Feature::Point{{3, 0.5, 5}},
                                         {3, 0.5, 5});
  ASSERT_TRUE(r);
  EXPECT_NEAR(std::get<1>(*r).x, 1.0, 1e-9);
  // An edge against a point: the exact perpendicular distance.
  const auto& e = cube.solid->edges[0];
  const Vec3 mid = (cube.solid->vertices[e.v0] + cube.solid->vertices[e.v1]) * 0.5;
  const Vec3 off = Vec3{1, 1, 1}.cross(cube.solid->vertices[e.v1] - cube.solid->vertices[e.v0]);
  const Vec3 p = mid + off.unit() * 2.0;
  r = cadkernel::query::closest_features(cube, Feature::Edge{0}, mid, far, Feature::Point{p}, p);
  ASSERT_TRUE(r);
  EXPECT_NEAR(std::get<0>(*r), 2.0, 1e-9);
  // A cylinder side against a point: the radial distance, to the accuracy the stopping test allows a
  // problem whose residual stays large.
  const SolidIndex cyl = SolidIndex::new_(fx::cylinder(1.0, 2.0));
  const Vec3 q{3, 4, 1.5};
  const std::size_t side = face_facing(cyl, {0.6, 0.8, 1.0}, {0.6, 0.8, 0});
  r = cadkernel::query::closest_features(cyl, Feature::Face{side}, {1, 0, 1}, far, Feature::Point{q}, q);
  ASSERT_TRUE(r);
  EXPECT_NEAR(std::get<0>(*r), 4.0, 1e-6);
}

TEST(FaceLowerBound, DiscAlongAnAxis) {
  using cadkernel::geom::curve::Curve;
  using cadkernel::geom::surface::Surface;
  Solid disc;
  disc.vertices = {{2, 0, 0}};
  disc.edges.push_back(cadkernel::topo::Edge{Curve::Circle{Frame{}, 2.0}, 0.0, 2 * std::numbers::pi, 0, 0});
  disc.faces.push_back(
      cadkernel::topo::Face{Surface::Plane{Frame{}}, {{cadkernel::topo::Coedge{0, true}}}, {}, 0, false});
  const auto lb = cadkernel::query::face_lower_bound(disc, 0, {1, 0, 0});
  ASSERT_TRUE(lb);
  EXPECT_DOUBLE_EQ(*lb, -2.0);
  EXPECT_DOUBLE_EQ(*cadkernel::query::face_lower_bound(disc, 0, {0, 1, 0}), -2.0);
  // A half arc from 0 to π misses the lowest point along +y.
  disc.edges[0].t1 = std::numbers::pi;
  disc.vertices.push_back({-2, 0, 0});
  disc.edges[0].v1 = 1;
  EXPECT_DOUBLE_EQ(*cadkernel::query::face_lower_bound(disc, 0, {0, 1, 0}), 0.0);
}

TEST(FaceLowerBound, SurfaceKinds) {
  const Solid sphere = fx::sphere(2.0);
  const Vec3 d = Vec3{1, 2, 2} / 3.0;
  for (std::size_t f = 0; f < sphere.faces.size(); ++f) {
    const auto lb = cadkernel::query::face_lower_bound(sphere, f, d);
    ASSERT_TRUE(lb);
    EXPECT_LE(*lb, -2.0 + 1e-12);
  }
  // The torus bound is its exact support: centre·d − R·|d across the axis| − r.
  const Solid torus = fx::torus(3.0, 1.0);
  for (std::size_t f = 0; f < torus.faces.size(); ++f) {
    EXPECT_LE(*cadkernel::query::face_lower_bound(torus, f, d), -3.0 * std::hypot(d.x, d.y) - 1.0 + 1e-12);
  }
}

TEST(FacesCannotCross, Cases) {
  const double m = 1e-5;
  const auto check = [&](const Solid& a, const Solid& b) {
    return cadkernel::query::faces_cannot_cross(SolidIndex::new_(a), SolidIndex::new_(b), m);
  };
  // Stacked boxes touch without crossing; overlapping boxes are not proved.
  EXPECT_TRUE(check(fx::unit_cube(), fx::box({0, 0, 1}, {1, 1, 2})));
  EXPECT_TRUE(check(fx::unit_cube(), fx::box({0.25, 0.25, 1}, {0.75, 0.75, 2})));
  EXPECT_FALSE(check(fx::unit_cube(), fx::box({0.5, 0.5, 0.5}, {1.5, 1.5, 1.5})));
  // A thin pin through the plate's hole, and a peg that fills the hole exactly.
  const Solid plate = fx::plate_with_hole(4, 3, 1, 0.75);
  EXPECT_TRUE(check(plate, moved(fx::cylinder(0.5, 3), {2, 1.5, -1})));
  EXPECT_TRUE(check(plate, moved(fx::cylinder(0.75, 1), {2, 1.5, 0})));
  EXPECT_TRUE(check(moved(fx::cylinder(0.75, 1), {2, 1.5, 0}), plate));
  // A pin wider than the hole cuts the plate.
  EXPECT_FALSE(check(plate, moved(fx::cylinder(1.0, 3), {2, 1.5, -1})));
  // Far apart: no pair of boxes meets.
  EXPECT_TRUE(check(fx::unit_cube(), fx::box({5, 5, 5}, {6, 6, 6})));
}

}  // namespace

namespace {

// Diagnostics are read once per process, so the line is checked in a fresh child that sees the variable.
TEST(FacesCannotCrossDeathTest, NamesTheFirstUnprovedPairWhenDiagnosticsAreOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setenv("CADKERNEL_DEBUG", "1", 1);
  EXPECT_EXIT(
      {
        const SolidIndex a = SolidIndex::new_(fx::unit_cube());
        const SolidIndex b = SolidIndex::new_(fx::box({0.5, 0.5, 0.5}, {1.5, 1.5, 1.5}));
        std::exit(cadkernel::query::faces_cannot_cross(a, b, 1e-5) ? 1 : 0);
      },
      testing::ExitedWithCode(0), "touching not proved: faces A[0-9]+ and B[0-9]+ might cross \\(Plane \\{ f: Frame");
  unsetenv("CADKERNEL_DEBUG");
}

}  // namespace
