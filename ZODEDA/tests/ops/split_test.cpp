// Splitting by a plane: half-space boxes, lumps kept by a plane, and split against the volumes of boxes,
// cylinders and spheres cut by planes in closed form; frames with broken numbers and empty bodies.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "cadkernel/geom/surface.hpp"
#include "cadkernel/ops/features.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "support/bodies.hpp"
#include "support/checks.hpp"

namespace {

using cadkernel::Error;
using cadkernel::geom::surface::Surface;
using cadkernel::math::Frame;
using cadkernel::math::PI;
using cadkernel::math::Vec3;
using cadkernel::ops::features::half_space;
using cadkernel::ops::features::lumps_on_plane;
using cadkernel::ops::features::split;
using cadkernel::support::expect_valid;
using cadkernel::support::volume;
using cadkernel::topo::Solid;

namespace prim = cadkernel::ops::primitives;
namespace support = cadkernel::support;

// Edges and vertices are checked as well as faces, so a result that dropped its faces but left
// stray edges or points behind does not count as empty.
bool empty_body(const Solid& s) { return s.faces.empty() && s.edges.empty() && s.vertices.empty(); }

// Looks at vertices only, which is exact for the boxes it is used on; a curved face could dip
// lower between its vertices. A body without vertices gives INFINITY.
double low_z(const Solid& s) {
  double z = INFINITY;
  for (const Vec3& v : s.vertices) z = std::min(z, v.z);
  return z;
}

// Vertices' extent along the frame's normal.
std::pair<double, double> height_range(const Solid& s, const Frame& f) {
  // The limits start inverted, so the first vertex sets both, and a body without vertices comes
  // back as {INFINITY, -INFINITY}. Heights are signed and counted from f.o, so 0 is the plane
  // itself.
  double lo = INFINITY, hi = -INFINITY;
  for (const Vec3& v : s.vertices) {
    lo = std::min(lo, (v - f.o).dot(f.z));
    hi = std::max(hi, (v - f.o).dot(f.z));
  }
  return {lo, hi};
}

// Volume of the part of a sphere of radius r whose centre lies at signed height s above a plane, below it.
double cap_below(double r, double s) {
  // h is the height of the cap under the plane. The clamp covers planes that miss the sphere: s ≥
  // r gives 0 and s ≤ -r gives 2r, the full 4/3·πr³. With r = 3 and s = 1, h = 2 and the cap is
  // π·4·7/3 = 28π/3.
  const double h = std::clamp(r - s, 0.0, 2.0 * r);
  return PI * h * h * (3.0 * r - h) / 3.0;
}

TEST(HalfSpace, BoxOnEitherSideOfATiltedPlane) {
  // The normal is given with length 3, so the height checks of 5 below also need the frame to
  // bring it to unit length.
  const Frame f = Frame::new_({1, -2, 3}, {1, 2, 2}, {0, 1, 0});
  const Surface plane{Surface::Plane{f}};
  for (const bool positive : {false, true}) {
    const auto box = half_space(f, positive, 5.0);
    ASSERT_TRUE(box.has_value()) << box.error();
    expect_valid(*box, positive ? "positive" : "negative");
    // Size 5 means a depth of 5 from the plane over an area of 100 across it, hence 4·5³ = 500.
    EXPECT_NEAR(volume(*box), 4 * 125.0, 1e-9 * 500);
    const auto [lo, hi] = height_range(*box, f);
    EXPECT_NEAR(lo, positive ? 0.0 : -5.0, 1e-12);
    EXPECT_NEAR(hi, positive ? 5.0 : 0.0, 1e-12);
    // Exactly one face may lie on the plane: the box's far face is parallel to it but 5 away and
    // must not match.
    std::size_t on_plane = 0;
    for (const auto& face : box->faces) on_plane += face.surface.same_as(plane).has_value();
    EXPECT_EQ(on_plane, 1u);
  }
  const auto bad = half_space(f, true, 0.0);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().kind(), Error::Kind::InvalidInput);
}

TEST(LumpsOnPlane, KeepsTheLumpsWithAFaceOnThePlaneInEitherOrientation) {
  // The boxes are disjoint and start at z = 0 and z = 2, so the lowest z alone tells which lump
  // was kept.
  const Solid two = support::box({0, 0, 0}, {1, 1, 1}).merged(support::box({3, 0, 2}, {4, 1, 3}));
  const struct {
    const char* what;
    Frame plane;
    std::vector<double> kept_low_z;  // lowest z of each kept lump, in order
  } cases[] = {
      {"bottom of the first", Frame{{5, 5, 0}}, {0}},
      {"bottom of the first, turned over", Frame::new_({0, 0, 0}, {0, 0, -1}, {1, 0, 0}), {0}},
      {"top of the first", Frame::new_({7, 0, 1}, {0, 0, -1}, {1, 0, 0}), {0}},
      {"side x = 4 of the second", Frame::new_({4, 9, 9}, {1, 0, 0}, {0, 1, 0}), {2}},
      {"y = 0 touches both", Frame::new_({0, 0, 0}, {0, -1, 0}, {1, 0, 0}), {0, 2}},
      {"between them", Frame{{0, 0, 1.5}}, {}},
  };
  for (const auto& c : cases) {
    const Solid kept = lumps_on_plane(two, c.plane);
    const auto lumps = kept.lumps();
    ASSERT_EQ(lumps.size(), c.kept_low_z.size()) << c.what;
    // Exact comparison, in order: kept lumps must follow their order in the input and keep their
    // coordinates unchanged.
    for (std::size_t i = 0; i < lumps.size(); ++i) EXPECT_EQ(low_z(lumps[i]), c.kept_low_z[i]) << c.what;
    if (lumps.empty()) {
      EXPECT_TRUE(empty_body(kept)) << c.what;
    }
  }
}

TEST(Split, UnitCubeSidesInFrameOrder) {
  const Solid cube = support::unit_cube();
  const struct {
    const char* what;
    Frame f;
    // The first part is the one behind the frame's normal. Turning the frame over at z = 0.5
    // therefore makes the upper half first, with its lowest z at 0.5 instead of 0.
    double first_volume, first_low_z;
    bool second_empty;
  } cases[] = {
      {"z = 0.5", Frame{{0, 0, 0.5}}, 0.5, 0.0, false},
      {"z = 0.5 turned over", Frame::new_({0.3, 0.3, 0.5}, {0, 0, -1}, {1, 0, 0}), 0.5, 0.5, false},
      {"z = 2", Frame{{0, 0, 2}}, 1.0, 0.0, true},
  };
  for (const auto& c : cases) {
    const auto r = split(cube, c.f);
    ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error();
    const auto& [first, second] = *r;
    expect_valid(first, c.what);
    EXPECT_EQ(first.faces.size(), 6u) << c.what;
    EXPECT_NEAR(volume(first), c.first_volume, 1e-9) << c.what;
    EXPECT_EQ(low_z(first), c.first_low_z) << c.what;
    // The plane z = 2 misses the cube, which goes whole to the first part; the second must be an
    // empty body, not an error.
    if (c.second_empty) {
      EXPECT_TRUE(empty_body(second)) << c.what;
      continue;
    }
    expect_valid(second, c.what);
    EXPECT_EQ(second.faces.size(), 6u) << c.what;
    EXPECT_NEAR(volume(second), 0.5, 1e-9) << c.what;
    // The halves start at z = 0 and z = 0.5 in either order, so the two lowest values add up to
    // 0.5.
    EXPECT_EQ(low_z(second), 0.5 - c.first_low_z) << c.what;
  }
}

TEST(Split, CylinderAndSphereHalvedThroughTheirCentres) {
  const auto cyl = prim::make_cylinder(Frame{}, 2.0, 10.0);
  const auto ball = prim::make_sphere({1, 2, 3}, 5.0);
  ASSERT_TRUE(cyl && ball);
  const struct {
    const char* what;
    const Solid& s;
    Frame f;
    // Both bodies are symmetric about their centre, so a plane through it halves them at any tilt:
    // π·2²·10/2 = 20π for the cylinder and (4/3)·π·5³/2 for the sphere.
    double half;
  } cases[] = {
      {"cylinder, tilted through the centre", *cyl, Frame::new_({0, 0, 5}, {0.3, 0.2, 1}, {1, 0, 0}), 62.831853071795862},
      {"cylinder, steep through the centre", *cyl, Frame::new_({0, 0, 5}, {1, 0.5, 0.6}, {0, 1, 0}), 62.831853071795862},
      {"cylinder, along its axis", *cyl, Frame::new_({0, 0, 5}, {1, 1, 0}, {0, 0, 1}), 62.831853071795862},
      {"sphere, equator", *ball, Frame{{1, 2, 3}}, 261.79938779914943},
      {"sphere, tilted", *ball, Frame::new_({1, 2, 3}, {-1, 2, 0.5}, {1, 0, 0}), 261.79938779914943},
  };
  for (const auto& c : cases) {
    const auto r = split(c.s, c.f);
    ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error();
    for (const Solid* part : {&r->first, &r->second}) {
      expect_valid(*part, c.what);
      EXPECT_NEAR(volume(*part), c.half, 1e-9 * c.half) << c.what;
    }
    // Equal volumes cannot show whether the parts were swapped; the vertex heights do, with the
    // first part below the plane and the second above.
    EXPECT_LE(height_range(r->first, c.f).second, 1e-9) << c.what;
    EXPECT_GE(height_range(r->second, c.f).first, -1e-9) << c.what;
  }
}

// Random planes: a sphere's lower part is the cap in closed form; a cylinder cut only through its wall
// keeps πr² times the plane's height on the axis below the plane.
TEST(Split, RandomPlanesGiveClosedFormVolumes) {
  // The fixed seed repeats the same planes in every run. Both loops draw from this one generator,
  // so changing the number of draws for the sphere also changes the cylinder's planes.
  std::mt19937_64 rng(211);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const double r = 3.0;
  const auto ball = prim::make_sphere({0.5, -0.5, 1.0}, r);
  const auto cyl = prim::make_cylinder(Frame{{0, 0, -6}}, r, 12.0);
  ASSERT_TRUE(ball && cyl);
  for (int i = 0; i < 4; ++i) {
    const Vec3 n = Vec3{u(rng), u(rng), u(rng)}.unit();
    // Staying within 2.7 of the centre, under the radius of 3, makes every plane cross the sphere
    // with a cap at least 0.3 high on each side.
    const double t = 2.7 * u(rng);
    const Frame f = Frame::new_(Vec3{0.5, -0.5, 1.0} + t * n + n.any_perp(), n, {1, 0, 0});
    // Measured from the finished frame, whose origin was shifted by any_perp, so the expected
    // volume follows the plane that is really passed to split.
    const double s = (Vec3{0.5, -0.5, 1.0} - f.o).dot(f.z);
    const auto parts = split(*ball, f);
    const std::string what = "sphere " + std::to_string(i);
    ASSERT_TRUE(parts.has_value()) << what << ": " << parts.error();
    const double below = cap_below(r, s), all = 4.0 / 3.0 * PI * r * r * r;
    for (const auto& [part, v] : {std::pair{&parts->first, below}, std::pair{&parts->second, all - below}}) {
      if (v < 1e-9 * all) {
        EXPECT_TRUE(empty_body(*part)) << what;
        continue;
      }
      expect_valid(*part, what);
      // Face integrals over a sphere face whose boundary passes close to a pole are good to about 1e-6.
      EXPECT_NEAR(volume(*part), v, 1e-6 * all) << what;
    }
  }
  for (int i = 0; i < 4; ++i) {
    // Slope below 1: the plane stays within 2 + 3 of the middle and never meets a cap.
    const Vec3 o{u(rng), u(rng), 1.5 * u(rng)};
    // These ranges belong together: the slope is at most 0.7·√2 ≈ 0.99 and the origin at most √2
    // off the axis, so at the wall the plane reaches at most 1.5 + 0.99·(3 + √2) ≈ 5.9, short of
    // the caps at ±6. Widening one of them can break the closed form.
    const Vec3 n{0.7 * u(rng), 0.7 * u(rng), 1.0};
    const Frame f = Frame::new_(o, n, {1, 0, 0});
    // Solves the plane equation at x = y = 0; the length of the normal cancels, and its z part is
    // never zero here. An origin (1, 0, 0.5) with normal (0.5, 0, 1) gives 0.5 + 0.5 = 1.
    const double axis_height = f.o.z + (f.o.x * f.z.x + f.o.y * f.z.y) / f.z.z;
    const auto parts = split(*cyl, f);
    const std::string what = "cylinder " + std::to_string(i);
    ASSERT_TRUE(parts.has_value()) << what << ": " << parts.error();
    // The tilt adds as much on one side of the axis as it takes on the other, so only the height
    // above the base at z = -6 counts: at axis height 1 this is 9π·7 = 63π.
    const double below = PI * r * r * (axis_height + 6.0);
    expect_valid(parts->first, what);
    expect_valid(parts->second, what);
    EXPECT_NEAR(volume(parts->first), below, 1e-9 * below) << what;
    EXPECT_NEAR(volume(parts->second), PI * r * r * 12.0 - below, 1e-9 * below) << what;
  }
}

TEST(Split, EmptyBodyAndBrokenFrames) {
  // An empty body is a valid input: the split succeeds with two empty parts, even for a plane far
  // from the origin.
  const auto empty = split(Solid{}, Frame::new_({1e9, 0, 0}, {0, 1, 1}, {1, 0, 0}));
  ASSERT_TRUE(empty.has_value()) << empty.error();
  EXPECT_TRUE(empty_body(empty->first));
  EXPECT_TRUE(empty_body(empty->second));

  const Solid cube = support::unit_cube();
  // Filled in directly rather than through Frame::new_, so the broken number reaches the functions
  // under test: in the origin, then the second axis, then the normal.
  for (const Frame& f : {Frame{{NAN, 0, 0}}, Frame{{0, 0, 0}, {1, 0, 0}, {0, INFINITY, 0}, {0, 0, 1}},
                         Frame{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, NAN}}}) {
    const auto parts = split(cube, f);
    const auto box = half_space(f, true, 1.0);
    // Both calls must have failed before error() is read on either.
    ASSERT_FALSE(parts.has_value() || box.has_value());
    EXPECT_EQ(parts.error(), Error::invalid_input("placement frame is not finite"));
    EXPECT_EQ(box.error(), Error::invalid_input("placement frame is not finite"));
  }
}

}  // namespace
