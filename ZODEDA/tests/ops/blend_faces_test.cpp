// Fillets between face sets: volumes against closed forms (either set order), and every refusal by its
// sentence.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "cadkernel/geom/surface.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/features.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "blend_fixture.hpp"
#include "support/checks.hpp"

namespace {

using cadkernel::math::Frame;
using cadkernel::math::PI;
using cadkernel::math::Vec2;
using cadkernel::math::Vec3;
using cadkernel::ops::blend::chamfer;
using cadkernel::ops::blend::fillet_faces;
using cadkernel::support::expect_valid;
using cadkernel::support::volume;
using cadkernel::topo::Solid;
using Set = std::vector<std::size_t>;

namespace prim = cadkernel::ops::primitives;
namespace boolean = cadkernel::ops::boolean;

using blend_fixture::box;
using blend_fixture::l_block;
using blend_fixture::edge_near;
using blend_fixture::face_near;
using blend_fixture::spandrel;

// The centroid's distance from each side of the area between a 90° corner and its quarter circle.
double spandrel_centroid(double r) { return r * (10 - 3 * PI) / (12 - 3 * PI); }

Set cylinder_faces(const Solid& s) {
  Set out;
  for (std::size_t i = 0; i < s.faces.size(); ++i)
    if (s.faces[i].surface.as<cadkernel::geom::surface::Surface::Cylinder>()) out.push_back(i);
  return out;
}

Solid boss() { return *boolean::union_(box({-10, -10, 0}, {10, 10, 5}), *prim::make_cylinder(Frame{{0, 0, 5}}, 5, 10)); }

TEST(FilletFaces, VolumesAgainstClosedForms) {
  const Solid b = box({0, 0, 0}, {10, 20, 30});
  const Solid chamfered = *chamfer(b, Set{edge_near(b, {10, 10, 30})}, 2);
  const Solid l = l_block();
  const Solid bossed = boss();
  const double boss_body = 2000 + PI * 25 * 10;
  struct Case {
    std::string name;
    const Solid* solid;
    Set a;
    Set b;
    double r;
    double expect;
  };
  const Case cases[] = {
      {"box top and side", &b, {face_near(b, {5, 10, 30})}, {face_near(b, {10, 10, 15})}, 2,
       6000 - spandrel(2) * 20},
      // The chamfer face lies between the sets: the round replaces it.
      {"chamfered edge", &chamfered, {face_near(chamfered, {4, 10, 30})}, {face_near(chamfered, {10, 10, 14})}, 4,
       6000 - spandrel(4) * 20},
      {"L block's concave corner", &l, {face_near(l, {15, 5, 10})}, {face_near(l, {10, 5, 15})}, 2,
       3000 + spandrel(2) * 10},
      // Pappus: the spandrel turned about the axis at 5 + its centroid's distance from the boss side.
      {"boss foot", &bossed, cylinder_faces(bossed), {face_near(bossed, {8, 8, 5})}, 1,
       boss_body + 2 * PI * (5 + spandrel_centroid(1)) * spandrel(1)},
  };
  EXPECT_EQ(cases[3].a.size(), 2u) << "the boss side comes in two halves";
  for (const Case& c : cases)
    for (const bool swapped : {false, true}) {
      const std::string what = c.name + (swapped ? " (sets swapped)" : "");
      const auto r = swapped ? fillet_faces(*c.solid, c.b, c.a, c.r) : fillet_faces(*c.solid, c.a, c.b, c.r);
      ASSERT_TRUE(r.has_value()) << what << ": " << r.error().message();
      expect_valid(*r, what);
      EXPECT_NEAR(volume(*r), c.expect, 1e-9 * c.expect) << what;
    }
  // The figures quoted for them, to tie the closed forms to them.
  EXPECT_NEAR(cases[0].expect, 5982.831853, 1e-6);
  EXPECT_NEAR(cases[1].expect, 5931.327412, 1e-6);
  EXPECT_NEAR(cases[2].expect, 3008.584073, 1e-6);
  EXPECT_NEAR(cases[3].expect, 2792.441264, 1e-6);
}

// Area and centroid distance from the axis of the region between a corner (radial, axial) with unit
// directions d1, d2 along its two faces and the circle of radius r tangent to both, from a fine polygon.
std::pair<double, double> corner_region(Vec2 corner, Vec2 d1, Vec2 d2, double r) {
  const double phi = std::acos(d1.dot(d2));
  const double l = r / std::tan(phi / 2);
  const Vec2 bis = (d1 + d2) / (d1 + d2).length();
  const Vec2 c = corner + bis * (r / std::sin(phi / 2));
  const Vec2 f1 = corner + d1 * l;
  const Vec2 f2 = corner + d2 * l;
  const double a1 = std::atan2(f1.y - c.y, f1.x - c.x);
  double sweep = std::atan2(f2.y - c.y, f2.x - c.x) - a1;
  if (sweep > PI) sweep -= 2 * PI;
  if (sweep < -PI) sweep += 2 * PI;
  std::vector<Vec2> pts{corner};
  const int n = 20000;
  for (int i = 0; i <= n; ++i) {
    const double a = a1 + sweep * i / n;
    pts.push_back(c + Vec2{std::cos(a), std::sin(a)} * r);
  }
  double area = 0;
  double mx = 0;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const Vec2 p = pts[i];
    const Vec2 q = pts[(i + 1) % pts.size()];
    const double cr = p.cross(q);
    area += cr / 2;
    mx += (p.x + q.x) * cr / 6;
  }
  return {std::abs(area), mx / area};
}

// A frustum boss on a plate: its foot (concave, filled) and its top rim (convex, cut), at slanted corners.
TEST(FilletFaces, ConeBossRoundsByPappus) {
  const Solid s = *boolean::union_(box({-10, -10, 0}, {10, 10, 5}), *prim::make_cone(Frame{{0, 0, 5}}, 5, 3, 10));
  Set cone;
  for (std::size_t i = 0; i < s.faces.size(); ++i)
    if (s.faces[i].surface.as<cadkernel::geom::surface::Surface::Cone>()) cone.push_back(i);
  ASSERT_FALSE(cone.empty());
  const double body = 2000 + PI * 10 / 3 * (25 + 15 + 9);
  const Vec2 up = Vec2{-2, 10} / std::sqrt(104.0);
  struct Case {
    std::string name;
    Set plane;
    Vec2 corner;
    Vec2 d1;
    Vec2 d2;
    double r;
    double sign;
  };
  const Case cases[] = {
      {"foot", {face_near(s, {8, 8, 5})}, {5, 5}, {1, 0}, up, 1, 1},
      {"top rim", {face_near(s, {0, 1, 15})}, {3, 15}, {-1, 0}, -up, 0.5, -1},
  };
  for (const Case& c : cases) {
    const auto [area, x] = corner_region(c.corner, c.d1, c.d2, c.r);
    const double expect = body + c.sign * 2 * PI * x * area;
    const auto r = fillet_faces(s, cone, c.plane, c.r);
    ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().message();
    expect_valid(*r, c.name);
    EXPECT_NEAR(volume(*r), expect, 1e-9 * expect) << c.name;
  }
}

TEST(FilletFaces, Refusals) {
  const Solid b = box({0, 0, 0}, {10, 20, 30});
  const std::size_t top = face_near(b, {5, 10, 30});
  const std::size_t side = face_near(b, {10, 10, 15});
  const std::size_t bottom = face_near(b, {5, 10, 0});
  // The side x = 8 of the low arm spans y 10..20 only; the tall block's top spans y 0..10.
  const Solid apart = *boolean::union_(box({0, 0, 0}, {10, 10, 10}), box({2, 10, 0}, {8, 20, 5}));
  const Solid half_ball = cadkernel::ops::features::split(*prim::make_sphere({0, 0, 0}, 5), Frame{})->first;
  const Solid two_bosses = *boolean::union_(
      *boolean::union_(box({-10, -10, 0}, {20, 10, 5}), *prim::make_cylinder(Frame{{0, 0, 5}}, 3, 10)),
      *prim::make_cylinder(Frame{{10, 0, 5}}, 3, 10));
  const std::size_t other_boss = face_near(two_bosses, {13, 0, 10});
  struct Case {
    std::string name;
    const Solid* solid;
    Set a;
    Set b;
    double r;
    std::string reason;
  };
  const std::string radius = "the radius must be positive";
  const Case cases[] = {
      {"r 1e-6", &b, {top}, {side}, 1e-6, radius},
      {"r 0", &b, {top}, {side}, 0, radius},
      {"r -1", &b, {top}, {side}, -1, radius},
      {"r inf", &b, {top}, {side}, INFINITY, radius},
      {"r NaN", &b, {top}, {side}, NAN, radius},
      {"empty A", &b, {}, {side}, 2, "a face set is empty"},
      {"empty B", &b, {top}, {}, 2, "a face set is empty"},
      {"bad first index", &b, {6}, {side}, 2, "no such face"},
      // Every first index is checked before the rest of either set.
      {"bad later index", &b, {top, 99}, {}, 2, "a face set is empty"},
      {"bad later index, B full", &b, {top, 99}, {side}, 2, "no such face"},
      {"two planes in A", &b, {top, side}, {bottom}, 2, "a face set's faces are not on one surface"},
      {"parallel planes", &b, {top}, {bottom}, 2, "the faces are parallel"},
      {"no overlap", &apart, {face_near(apart, {5, 5, 10})}, {face_near(apart, {8, 15, 2.5})}, 1,
       "the face sets do not run alongside each other"},
      {"a sphere", &half_ball, {face_near(half_ball, {3, 0, -4})}, {face_near(half_ball, {1, 1, 0})}, 1,
       "only planes, cylinders and cones are supported"},
      {"two axes", &two_bosses, {face_near(two_bosses, {-3, 0, 10})}, {other_boss}, 1,
       "the faces are not around one axis"},
      {"r11 on the box", &b, {top}, {side}, 11, "a ball of this radius cannot touch both"},
  };
  for (const Case& c : cases) {
    const auto r = fillet_faces(*c.solid, c.a, c.b, c.r);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error().kind(), cadkernel::Error::Kind::InvalidInput) << c.name;
    EXPECT_EQ(r.error().message(), "cannot blend these faces: " + c.reason) << c.name;
  }
}

}  // namespace
