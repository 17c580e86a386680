// Primitive solids: refusals in their fixed order with their sentences, face tags, validity, and volumes
// against the closed-form formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "cadkernel/geom/surface.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "support/checks.hpp"

namespace {

using cadkernel::support::expect_valid;
using cadkernel::support::tags_of;
using cadkernel::support::volume;
using cadkernel::Result;
using cadkernel::geom::surface::Surface;
using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
namespace prim = cadkernel::ops::primitives;
using cadkernel::math::PI;

// Placed off the origin, with direction arguments that are not perpendicular (their dot product is
// 2) and, for (1, 2, 2), not of unit length, so that mixing up local and world coordinates would
// show.
const Frame TILTED = Frame::new_({1, -2, 3}, {1, 2, 2}, {0, 0, 1});

// Where a row has several bad arguments, its text pins which check comes first: the cylinder, cone
// and torus report the frame before any size and the cone its height before its radii, but the
// sphere reports its radius before its centre.
TEST(Primitives, RefusalsInOrder) {
  struct Case {
    std::function<Result<Solid>()> make;
    std::string text;
  };
  const Frame bad{{NAN, 0, 0}};
  // The bound is exclusive, so 1e-6 itself is refused. The value is passed as text because its
  // printed form ("NaN", "inf", "0.000001") is part of what is compared.
  const auto size = [](const char* name, const char* v) {
    return std::string("invalid input: ") + name + " must be a finite value > 0.000001, got " + v;
  };
  // Both radii follow this prefix in argument order. Radii of 1e-6 each count as both zero, while
  // a single zero radius makes a pointed cone.
  const std::string radii = "invalid input: cone radii must be finite, non-negative and not both zero: ";
  // The torus rows check the tube radius first, then the difference of the radii: 2 and 2 report
  // 0, and an infinite major radius reports inf.
  const std::vector<Case> cases = {
      {[] { return prim::make_box({0, 0, 0}, {10, 0, 30}); }, size("box depth", "0")},
      {[] { return prim::make_box({0, 0, 0}, {-1, 0, 30}); }, size("box width", "-1")},
      {[] { return prim::make_box({0, 0, 0}, {1, 1, NAN}); }, size("box height", "NaN")},
      {[] { return prim::make_box({0, 0, 0}, {1, 1, 1e-6}); }, size("box height", "0.000001")},
      {[&] { return prim::make_cylinder(bad, 0, 0); }, "invalid input: placement frame is not finite"},
      {[] { return prim::make_cylinder(Frame{}, 1e-6, 0); }, size("cylinder radius", "0.000001")},
      {[] { return prim::make_cylinder(Frame{}, 2, -5); }, size("cylinder height", "-5")},
      {[&] { return prim::make_cone(bad, -1, 1, -1); }, "invalid input: placement frame is not finite"},
      {[&] { return prim::make_cone(Frame{}, -1, 1, 0); }, size("cone height", "0")},
      {[&] { return prim::make_cone(Frame{}, -1, 1, 2); }, radii + "-1, 1"},
      {[&] { return prim::make_cone(Frame{}, 0, 0, 2); }, radii + "0, 0"},
      {[&] { return prim::make_cone(Frame{}, 1, INFINITY, 2); }, radii + "1, inf"},
      {[&] { return prim::make_cone(Frame{}, 1e-6, 1e-6, 2); }, radii + "0.000001, 0.000001"},
      {[&] { return prim::make_sphere({NAN, 0, 0}, -1); }, size("sphere radius", "-1")},
      {[&] { return prim::make_sphere({NAN, 0, 0}, 1); }, "invalid input: sphere centre is not finite"},
      {[&] { return prim::make_sphere({}, 1e-6); }, size("sphere radius", "0.000001")},
      {[&] { return prim::make_torus(bad, 2, 2); }, "invalid input: placement frame is not finite"},
      {[&] { return prim::make_torus(Frame{}, 2, NAN); }, size("torus tube radius", "NaN")},
      {[&] { return prim::make_torus(Frame{}, 2, 2); }, size("torus major radius - tube radius", "0")},
      {[&] { return prim::make_torus(Frame{}, INFINITY, 2); }, size("torus major radius - tube radius", "inf")},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto r = cases[i].make();
    // Stops the test here on an unexpected success, since the next line reads the error; the index
    // names the failing row, counted from 0.
    ASSERT_FALSE(r.has_value()) << i;
    EXPECT_EQ(r.error().display(), cases[i].text) << i;
  }
  EXPECT_TRUE(prim::finite_frame(TILTED).has_value());
}

TEST(Primitives, RevolvedSolidsMatchTheirFormulas) {
  struct Case {
    const char* what;
    std::function<Result<Solid>()> make;
    double volume;
    // Compared element by element, so order and repeats count. A frustum gives 10, 11, 11, 12
    // (end, two side faces, end); with a zero radius that end disappears and the numbers close up.
    std::vector<std::uint64_t> tags;
  };
  // The frustum row is πh(a² + ab + b²)/3 with a = 3, b = 1, h = 4, hence 9 + 3 + 1.
  const std::vector<Case> cases = {
      {"box", [] { return prim::make_box({1, -2, 3}, {11, 18, 33}); }, 6000, {10, 11, 12, 13, 1, 2}},
      {"cylinder", [] { return prim::make_cylinder(TILTED, 2, 5); }, PI * 4 * 5, {10, 10, 1, 2}},
      {"cone", [] { return prim::make_cone(TILTED, 3, 0, 4); }, PI * 9 * 4 / 3, {10, 11, 11}},
      {"inverted cone", [] { return prim::make_cone(TILTED, 0, 3, 4); }, PI * 9 * 4 / 3, {10, 10, 11}},
      {"frustum", [] { return prim::make_cone(TILTED, 3, 1, 4); }, PI * 4 * (9 + 3 + 1) / 3, {10, 11, 11, 12}},
      {"cone cylinder", [] { return prim::make_cone(Frame{}, 2, 2, 5); }, PI * 4 * 5, {10, 11, 11, 12}},
      {"sphere", [] { return prim::make_sphere({1, 2, 3}, 2.5); }, 4.0 / 3.0 * PI * 2.5 * 2.5 * 2.5, {10, 10}},
      {"torus", [] { return prim::make_torus(TILTED, 4, 1.5); }, 2 * PI * PI * 4 * 1.5 * 1.5, {10, 10, 10, 10}},
  };
  for (const auto& c : cases) {
    const auto s = c.make();
    ASSERT_TRUE(s.has_value()) << c.what << ": " << s.error().display();
    EXPECT_EQ(tags_of(*s), c.tags) << c.what;
    expect_valid(*s, c.what);
    // The tolerance is relative: for the box of 6000 it allows 6e-6.
    EXPECT_NEAR(volume(*s), c.volume, 1e-9 * c.volume) << c.what;
  }
}

TEST(Primitives, BoxFacesSitWhereTheirTagsSay) {
  const auto s = prim::make_box({0, 0, 0}, {10, 20, 30});
  ASSERT_TRUE(s.has_value());
  // tag → (axis, coordinate) of the plane the face lies in.
  const std::vector<std::tuple<std::uint64_t, int, double>> want = {
      {1, 2, 0}, {2, 2, 30}, {10, 1, 0}, {11, 0, 10}, {12, 1, 20}, {13, 0, 0}};
  for (const auto& [tag, axis, at] : want) {
    std::size_t hits = 0;
    for (const auto& f : s->faces) {
      if (f.tag != tag) continue;
      ++hits;
      for (const auto& loop : f.loops)
        for (const auto& ce : loop) {
          // Both ends of an edge lie in the face's plane, so v0 serves whichever way the loop runs
          // along it.
          const Vec3 p = s->vertices[s->edges[ce.edge].v0];
          EXPECT_EQ(axis == 0 ? p.x : axis == 1 ? p.y : p.z, at) << tag;
        }
    }
    // Without this count a tag that no face carries would pass, because the checks above would
    // never run.
    EXPECT_EQ(hits, 1u) << tag;
  }
}

TEST(Primitives, ConeOfEqualRadiiIsACylinderWithItsApexAlongZ) {
  const auto s = prim::make_cone(Frame{}, 2, 2, 5);
  ASSERT_TRUE(s.has_value());
  // Index 1 is the first side face, after the end face in the tag order 10, 11, 11, 12.
  EXPECT_TRUE(s->faces[1].surface.as<Surface::Cylinder>());
  const auto apex = prim::make_cone(TILTED, 3, 0, 4);
  ASSERT_TRUE(apex.has_value());
  bool found = false;
  // The radius falls from 3 to 0 over height 4, which puts the apex at o + 4z. All vertices are
  // searched so that their order does not matter.
  for (const Vec3& v : apex->vertices) found = found || v.distance(TILTED.o + 4.0 * TILTED.z) < 1e-12;
  EXPECT_TRUE(found);
}

}  // namespace
