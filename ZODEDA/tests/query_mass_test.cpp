// Mass properties, face properties and faces on a plane against closed forms of the fixture bodies.
#include <gtest/gtest.h>

#include <cmath>
#include "cadkernel/math.hpp"
#include <random>

#include "cadkernel/query.hpp"
#include "cadkernel/topo.hpp"
#include "support/bodies.hpp"

namespace cadkernel::query {
namespace {

using math::Vec3;
using Mat = std::array<std::array<double, 3>, 3>;

void expect_near_rel(double got, double want, double rel, const char* what) {
  EXPECT_LE(std::abs(got - want), rel * std::abs(want)) << what << ": " << got << " vs " << want;
}

void expect_inertia(const Mat& got, const Mat& want, double tol) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(got[i][j], want[i][j], tol) << "inertia[" << i << "][" << j << "]";
}

TEST(MassProps, UnitCubeAnywhere) {
  const Vec3 offsets[] = {{0, 0, 0}, {1e3, -2e3, 5e2}, {-7.5, 3.25, 100.0}, {1e5, 1e5, -1e5}};
  for (const Vec3 o : offsets) {
    SCOPED_TRACE(o.debug());
    const MassProps m = mass_props(support::box(o, o + Vec3{1, 1, 1}));
    expect_near_rel(m.volume, 1.0, 1e-9, "volume");
    expect_near_rel(m.area, 6.0, 1e-9, "area");
    const Vec3 c = o + Vec3{0.5, 0.5, 0.5};
    EXPECT_NEAR(m.centroid.x, c.x, 1e-9 * (1 + std::abs(c.x)));
    EXPECT_NEAR(m.centroid.y, c.y, 1e-9 * (1 + std::abs(c.y)));
    EXPECT_NEAR(m.centroid.z, c.z, 1e-9 * (1 + std::abs(c.z)));
    const double s = 1.0 / 6.0;
    expect_inertia(m.inertia, {{{s, 0, 0}, {0, s, 0}, {0, 0, s}}}, 1e-9 * s);
  }
}

TEST(MassProps, BoxAndTorusClosedForms) {
  const MassProps b = mass_props(support::box({-3, 4, 1}, {7, 24, 31}));
  expect_near_rel(b.volume, 6000.0, 1e-9, "box volume");
  expect_near_rel(b.area, 2 * (200.0 + 600.0 + 300.0), 1e-9, "box area");
  expect_inertia(b.inertia, {{{650000, 0, 0}, {0, 500000, 0}, {0, 0, 250000}}}, 1e-9 * 650000);

  // Solid torus: V = 2π²Rr², Izz = V(R² + 3r²/4), Ixx = Iyy = V(R²/2 + 5r²/8).
  const double R = 5, r = 1;
  const MassProps t = mass_props(support::torus(R, r));
  const double v = 2 * math::PI * math::PI * R * r * r;
  expect_near_rel(t.volume, v, 1e-9, "torus volume");
  expect_near_rel(t.volume, 98.696044, 1e-8, "torus volume figure");
  expect_near_rel(t.area, 4 * math::PI * math::PI * R * r, 1e-9, "torus area");
  const double izz = v * (R * R + 0.75 * r * r), ixx = v * (R * R / 2 + 0.625 * r * r);
  expect_near_rel(izz, 2541.423133, 1e-9, "Izz figure");
  expect_near_rel(ixx, 1295.385578, 1e-9, "Ixx figure");
  expect_inertia(t.inertia, {{{ixx, 0, 0}, {0, ixx, 0}, {0, 0, izz}}}, 1e-9 * izz);
  EXPECT_NEAR(t.centroid.length(), 0.0, 1e-9);
}

// The inertia of a turned body is Q·I·Qᵀ; the signs of the products show whether they are negated.
TEST(MassProps, TurnedBoxGivesRotatedTensor) {
  std::mt19937_64 rng(0x3A55);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const Mat diag{{{650000, 0, 0}, {0, 500000, 0}, {0, 0, 250000}}};
  for (int k = 0; k < 4; ++k) {
    const Vec3 axis = Vec3{u(rng), u(rng), u(rng)}.unit();
    math::Transform q = math::Transform::rotation({0, 0, 0}, axis, math::PI * u(rng));
    q.t = {10 * u(rng), 10 * u(rng), 10 * u(rng)};
    SCOPED_TRACE(k);
    // Centred on the origin, so the centroid lands on the translation.
    const MassProps m = mass_props(support::box({-5, -10, -15}, {5, 10, 15}).transformed(q));
    expect_near_rel(m.volume, 6000.0, 1e-9, "volume");
    EXPECT_NEAR(m.centroid.distance(q.t), 0.0, 1e-9 * 30);
    Mat want{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int l = 0; l < 3; ++l) want[i][j] += q.r[i][l] * diag[l][l] * q.r[j][l];
    expect_inertia(m.inertia, want, 1e-9 * 650000);
  }
}

TEST(MassProps, SolidWithoutFaces) {
  const MassProps m = mass_props(topo::Solid{});
  EXPECT_EQ(m.volume, 0.0);
  EXPECT_EQ(m.area, 0.0);
  EXPECT_TRUE(std::isnan(m.centroid.x) && std::isnan(m.centroid.y) && std::isnan(m.centroid.z));
  expect_inertia(m.inertia, Mat{}, 0.0);
}

TEST(FaceProps, AreaAndCentroid) {
  // Faces -x, +x, -y, +y, -z, +z.
  const topo::Solid b = support::box({1, 2, 3}, {3, 5, 9});
  const auto [a0, c0] = face_props(b, 0);
  EXPECT_NEAR(a0, 18.0, 1e-12);
  EXPECT_NEAR(c0.distance({1, 3.5, 6}), 0.0, 1e-12);
  const auto [a5, c5] = face_props(b, 5);
  EXPECT_NEAR(a5, 6.0, 1e-12);
  EXPECT_NEAR(c5.distance({2, 3.5, 9}), 0.0, 1e-12);

  // Half-cylinder wall: area πrh, centroid 2r/π off the axis at mid-height.
  const double r = 2, h = 3;
  const topo::Solid cyl = support::cylinder(r, h);
  int walls = 0;
  for (std::size_t i = 0; i < cyl.faces.size(); ++i) {
    const auto [area, c] = face_props(cyl, i);
    if (std::abs(area - math::PI * r * r) < 1e-9) {  // a cap: centred on the axis
      EXPECT_NEAR(std::hypot(c.x, c.y), 0.0, 1e-9);
      EXPECT_TRUE(std::abs(c.z) < 1e-9 || std::abs(c.z - h) < 1e-9) << c.z;
      continue;
    }
    ++walls;
    EXPECT_NEAR(area, math::PI * r * h, 1e-9);
    EXPECT_NEAR(std::hypot(c.x, c.y), 2 * r / math::PI, 1e-9);
    EXPECT_NEAR(c.z, h / 2, 1e-9);
  }
  EXPECT_EQ(walls, 2);
}

TEST(FaceProps, FaceWithoutAreaHasCentroidAtOrigin) {
  topo::Solid s = support::box({4, 4, 4}, {5, 5, 5});
  s.faces[0].loops.clear();
  const auto [area, c] = face_props(s, 0);
  EXPECT_EQ(area, 0.0);
  EXPECT_EQ(c, (Vec3{0, 0, 0}));
}

TEST(FacesOnPlane, EitherOrientationAnyFrameOnThePlane) {
  const topo::Solid b = support::box({0, 0, 0}, {1, 2, 3});
  struct Case {
    math::Frame frame;
    std::vector<std::size_t> want;
  };
  const Case cases[] = {
      {math::Frame::new_({0, 0, 3}, {0, 0, 1}, {1, 0, 0}), {5}},
      {math::Frame::new_({0, 0, 3}, {0, 0, -1}, {1, 0, 0}), {5}},
      // Another origin and a turned x axis describe the same plane.
      {math::Frame::new_({7, -4, 3}, {0, 0, 1}, {1, 1, 0}), {5}},
      {math::Frame::new_({0.5, 9, 0}, {0, 0, -1}, {0, 1, 0}), {4}},
      {math::Frame::new_({1, 0, 0}, {-1, 0, 0}, {0, 1, 0}), {1}},
      {math::Frame::new_({0, 0, 1.5}, {0, 0, 1}, {1, 0, 0}), {}},
      {math::Frame::new_({0, 0, 3}, {0, 1, 1}, {1, 0, 0}), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(faces_on_plane(b, c.frame), c.want) << c.frame.o.debug();

  // Both faces of a slot of zero width: the -x face of a box beside the +x face of another on x = 1.
  topo::Solid two = support::box({0, 0, 0}, {1, 1, 1});
  for (const topo::Face& f : support::box({1, 0, 0}, {2, 1, 1}).faces) two.faces.push_back(f);  // surfaces only
  EXPECT_EQ(faces_on_plane(two, math::Frame::new_({1, 0, 0}, {1, 0, 0}, {0, 1, 0})),
            (std::vector<std::size_t>{1, 6}));
}

}  // namespace
}  // namespace cadkernel::query
