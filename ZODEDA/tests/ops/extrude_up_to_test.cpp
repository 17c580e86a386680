// Extruding up to a body or a surface: prisms cut back at target boxes, planes, cylinders and spheres,
// measured against closed-form volumes; the pieces kept, the full length past a missed target, refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/ops/features.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/topo.hpp"
#include "support/bodies.hpp"
#include "support/checks.hpp"
#include "support/profiles.hpp"

namespace {

using cadkernel::Error;
using cadkernel::geom::surface::Surface;
using cadkernel::math::Frame;
using cadkernel::math::PI;
using cadkernel::math::Vec3;
using cadkernel::ops::features::extrude_up_to;
using cadkernel::ops::features::extrude_up_to_surface;
using cadkernel::profile::Profile;
using cadkernel::support::expect_valid;
using cadkernel::support::rectangle;
using cadkernel::support::volume;
using cadkernel::topo::Solid;

namespace support = cadkernel::support;

// The tool length the operations use for a body about a point: 4 × max(1, box diagonal + centre distance).
double reach_of(const Solid& body, Vec3 o) {
  const auto box = body.bbox();
  return 4.0 * std::max(1.0, (box.max - box.min).length() + (0.5 * (box.min + box.max) - o).length());
}

// ∫ sqrt(c² − y²) dy over [−a, a].
double chord_integral(double c, double a) { return a * std::sqrt(c * c - a * a) + c * c * std::asin(a / c); }

// ∫∫ sqrt(R² − x² − y²) over the square [−a, a]²: inner integral in closed form, outer by Simpson's rule.
double sphere_over_square(double r, double a) {
  const int n = 4000;
  const double h = 2.0 * a / n;
  double sum = 0.0;
  for (int i = 0; i <= n; ++i) {
    const double x = -a + i * h;
    const double w = (i == 0 || i == n) ? 1.0 : (i % 2 == 1 ? 4.0 : 2.0);
    sum += w * chord_integral(std::sqrt(r * r - x * x), a);
  }
  return sum * h / 3.0;
}

void expect_result(const cadkernel::Result<Solid>& r, double v, std::size_t faces, const std::string& what) {
  ASSERT_TRUE(r.has_value()) << what << ": " << r.error();
  expect_valid(*r, what);
  EXPECT_NEAR(volume(*r), v, 1e-9 * v) << what;
  if (faces != 0) {
    EXPECT_EQ(r->faces.size(), faces) << what;
  }
}

TEST(ExtrudeUpTo, StopsAtTheTargetsNearFaces) {
  const Profile square = rectangle(Frame{}, {0, 0}, {10, 10});
  const Solid slab = support::box({-5, -5, 7}, {15, 15, 9});
  expect_result(extrude_up_to(square, slab), 700.0, 6, "slab across the prism");

  // A step over one half from z = 3 to 20: that half stops at 3, the other runs the full length and keeps
  // what lies beyond the step on the first half attached to it.
  const Solid step = support::box({5, -5, 3}, {15, 15, 20});
  const auto stepped = extrude_up_to(square, step);
  ASSERT_TRUE(stepped.has_value()) << stepped.error();
  const double len = reach_of(step, square.frame.o);
  expect_result(stepped, 100.0 * len - 50.0 * 17.0, 0, "step under one half");
  EXPECT_EQ(stepped->lumps().size(), 1u);

  // A frame turned and moved: the same slab in the profile's own coordinates.
  const Frame f = Frame::new_({1, 2, 3}, {1, -1, 1}, {1, 1, 0});
  const Solid placed = support::box({-5, -5, 7}, {15, 15, 9}).transformed(
      cadkernel::math::Transform{{{{f.x.x, f.y.x, f.z.x}, {f.x.y, f.y.y, f.z.y}, {f.x.z, f.y.z, f.z.z}}}, f.o});
  expect_result(extrude_up_to(rectangle(f, {0, 0}, {10, 10}), placed), 700.0, 6, "turned frame");
}

TEST(ExtrudeUpTo, MissedTargetKeepsTheFullLengthAndCoveredProfileFails) {
  const Profile square = rectangle(Frame{}, {0, 0}, {10, 10});
  const Solid beside = support::box({20, 20, 5}, {30, 30, 9});
  const double len = reach_of(beside, {});
  expect_result(extrude_up_to(square, beside), 100.0 * len, 6, "beside");

  const auto covered = extrude_up_to(square, support::box({-5, -5, -1}, {15, 15, 3}));
  ASSERT_FALSE(covered.has_value());
  EXPECT_EQ(covered.error(), Error::failed("nothing remains before the target"));

  Profile broken = square;
  broken.frame.z.z = NAN;
  const auto refused = extrude_up_to(broken, beside);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), Error::invalid_input("placement frame is not finite"));
}

TEST(ExtrudeUpToSurface, PlanesInFrontAndBehind) {
  const Profile square = rectangle(Frame{}, {0, 0}, {10, 10});
  expect_result(extrude_up_to_surface(square, Surface::Plane{Frame{{3, 3, 10}}}), 1000.0, 6, "plane in front");
  expect_result(extrude_up_to_surface(square, Surface::Plane{Frame::new_({0, 0, 10}, {0, 0, -1}, {1, 0, 0})}), 1000.0, 6,
                "plane in front, turned over");

  const auto probe = cadkernel::ops::sweep::extrude(square, 1.0);
  ASSERT_TRUE(probe.has_value());
  const double len = reach_of(*probe, {}) + 10.0;
  expect_result(extrude_up_to_surface(square, Surface::Plane{Frame{{0, 0, -10}}}), 100.0 * len, 6, "plane behind");

  // A tilted plane: the volume is the area times the height over the centroid (5, 5).
  std::mt19937_64 rng(3211);
  std::uniform_real_distribution<double> u(-0.5, 0.5);
  for (int i = 0; i < 3; ++i) {
    const Vec3 n{u(rng), u(rng), 1.0};
    const Frame f = Frame::new_({0, 0, 12}, n, {1, 0, 0});
    const double h = 12.0 - 5.0 * (f.z.x + f.z.y) / f.z.z;
    expect_result(extrude_up_to_surface(square, Surface::Plane{f}), 100.0 * h, 6, "tilted " + std::to_string(i));
  }
}

TEST(ExtrudeUpToSurface, CylindersAndSpheresFromOutsideAndInside) {
  const Profile square = rectangle(Frame{}, {-2, -2}, {2, 2});
  const Frame along_x = Frame::new_({0, 0, 20}, {1, 0, 0}, {0, 1, 0});
  // Outside: up to z = 20 − sqrt(25 − y²).
  expect_result(extrude_up_to_surface(square, Surface::Cylinder{along_x, 5.0}),
                4.0 * (80.0 - chord_integral(5.0, 2.0)), 0, "cylinder, sketch outside");
  // Inside: up to z = sqrt(900 − y²) on the inner wall.
  expect_result(extrude_up_to_surface(square, Surface::Cylinder{Frame::new_({7, 0, 0}, {1, 0, 0}, {0, 1, 0}), 30.0}),
                4.0 * chord_integral(30.0, 2.0), 0, "cylinder, sketch inside");
  expect_result(extrude_up_to_surface(square, Surface::Sphere{Frame{}, 10.0}), sphere_over_square(10.0, 2.0), 0,
                "sphere, sketch inside");
  EXPECT_NEAR(sphere_over_square(10.0, 2.0), 157.846303, 1e-6);

  const auto missed = extrude_up_to_surface(rectangle(Frame{}, {20, 20}, {24, 24}), Surface::Sphere{Frame{}, 10.0});
  ASSERT_FALSE(missed.has_value());
  EXPECT_EQ(missed.error(), Error::failed("the surface is not reached"));
}

TEST(ExtrudeUpToSurface, RefusedSurfacesAndFrames) {
  const Profile square = rectangle(Frame{}, {0, 0}, {10, 10});
  auto patch = cadkernel::geom::nurbs::surface::NurbsSurface::ruled(
      cadkernel::geom::nurbs::curve::NurbsCurve::from_line({0, 0, 20}, {10, 0, 20}),
      cadkernel::geom::nurbs::curve::NurbsCurve::from_line({0, 10, 20}, {10, 10, 20}));
  const Surface unsupported[] = {
      Surface::Cone{Frame{{0, 0, 20}}, 5.0, 0.3},
      Surface::Torus{Frame{{0, 0, 20}}, 10.0, 2.0},
      Surface::Nurbs{std::make_shared<const cadkernel::geom::nurbs::surface::NurbsSurface>(std::move(patch))},
  };
  for (const auto& s : unsupported) {
    const auto r = extrude_up_to_surface(square, s);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), Error::invalid_input("extrude up to a cone or torus is not supported"));
  }
  const Surface broken[] = {
      Surface::Plane{Frame{{0, NAN, 10}}},
      Surface::Cylinder{Frame{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, INFINITY}}, 5.0},
      Surface::Sphere{Frame{{0, 0, NAN}}, 10.0},
  };
  for (const auto& s : broken) {
    const auto r = extrude_up_to_surface(square, s);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), Error::invalid_input("placement frame is not finite"));
  }
  const auto bad_radius = extrude_up_to_surface(square, Surface::Sphere{Frame{}, NAN});
  ASSERT_FALSE(bad_radius.has_value());
  EXPECT_EQ(bad_radius.error().kind(), Error::Kind::InvalidInput);
}

}  // namespace
