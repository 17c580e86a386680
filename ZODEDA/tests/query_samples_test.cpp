// Sampling picked entities of fixture bodies, and the triangle index over a tessellated body.
#include <gtest/gtest.h>

#include <cmath>

#include "cadkernel/query.hpp"
#include "cadkernel/tess.hpp"
#include "cadkernel/topo.hpp"
#include "support/bodies.hpp"

namespace {

namespace fx = cadkernel::support;
using cadkernel::math::Vec3;
using cadkernel::query::Entity;
using cadkernel::query::Samples;

// A lone vertex becomes one degenerate triangle: its corners coincide, yet it still adds three
// points, each tagged with the vertex.
TEST(SamplesOfSolid, VertexOnly) {
  const auto cube = fx::unit_cube();
  const std::vector<Entity> picked{Entity::Vertex{3}};
  const Samples s = Samples::new_(cube, picked);
  ASSERT_EQ(s.samples.size(), 1u);
  const Vec3 v = cube.vertices[3];
  EXPECT_EQ(s.samples[0].a.x, v.x);
  EXPECT_EQ(s.samples[0].c.z, v.z);
  ASSERT_EQ(s.points.size(), 3u);
  for (const auto& [p, e] : s.points) EXPECT_EQ(e, Entity(Entity::Vertex{3}));
  // The offset (3, 4, 0) has length 5, so the expected distance is exact.
  const auto [d, q, e] = s.nearest(v + Vec3{3, 4, 0});
  EXPECT_DOUBLE_EQ(d, 5.0);
  // The chord is 1% of the unit cube's diagonal.
  EXPECT_DOUBLE_EQ(s.chord, 0.01 * std::sqrt(3.0));
}

TEST(SamplesOfSolid, FacesThenEdgesInEntityOrder) {
  const auto cube = fx::unit_cube();
  // Edge 2 is listed twice and ahead of the face, so the test sees both that faces move to the
  // front and that duplicates are kept.
  const std::vector<Entity> picked{Entity::Edge{2}, Entity::Face{1}, Entity::Vertex{0}, Entity::Edge{2}};
  const Samples s = Samples::new_(cube, picked);
  ASSERT_GE(s.samples.size(), 5u);
  std::size_t k = 0;
  // Counts the leading face triangles; k ends at the first sample that is not from a face.
  while (k < s.samples.size() && s.samples[k].entity.as<Entity::Face>()) {
    EXPECT_EQ(s.samples[k].entity, Entity(Entity::Face{1}));
    ++k;
  }
  EXPECT_GE(k, 2u);
  // Edge 2 twice (a straight edge is one segment), the vertex in between.
  ASSERT_EQ(s.samples.size(), k + 3);
  EXPECT_EQ(s.samples[k].entity, Entity(Entity::Edge{2}));
  // A segment is stored as a triangle with its second corner repeated as the third.
  EXPECT_EQ(s.samples[k].b.x, s.samples[k].c.x);
  EXPECT_EQ(s.samples[k + 1].entity, Entity(Entity::Vertex{0}));
  EXPECT_EQ(s.samples[k + 2].entity, Entity(Entity::Edge{2}));
  EXPECT_EQ(s.points.size(), 3 * s.samples.size());
}

TEST(SamplesOfSolid, EmptyListAndTinyBodies) {
  const auto none = Samples::new_(fx::unit_cube(), {});
  EXPECT_TRUE(none.samples.empty());
  // With no samples the distance stays infinite.
  EXPECT_EQ(std::get<0>(none.nearest({0, 0, 0})), INFINITY);
  // A box with diagonal 1e-4: the chord floor is 10 × 1e-6 as computed, not 1e-6.
  const double side = 1e-4 / std::sqrt(3.0);
  // One percent of this diagonal would be 1e-6, below the floor, so the floor decides the chord.
  const auto tiny = Samples::new_(fx::box({0, 0, 0}, {side, side, side}), {});
  EXPECT_EQ(tiny.chord, 10.0 * 1e-6);
  // The product rounds to just below 1e-5 in double precision, and the exact comparison pins that
  // value.
  EXPECT_EQ(tiny.chord, 9.999999999999999e-6);
}

TEST(SamplesOfSolid, SphereFacesStayWithinTheChord) {
  const auto sphere = fx::sphere(2.0);
  const Samples s = Samples::new_(sphere, std::vector<Entity>{Entity::Face{0}, Entity::Face{1}});
  for (const Vec3 p : {Vec3{5, 0, 0}, Vec3{0, -3, 4}, Vec3{1, 1, 1}}) {
    // The distance is unsigned: (1, 1, 1) lies inside, about 0.27 from the surface.
    const double exact = std::fabs(p.length() - 2.0);
    EXPECT_NEAR(std::get<0>(s.nearest(p)), exact, s.chord + 1e-9) << p.debug();
  }
}

TEST(TriIndexOfSolid, NearestAndOutsideOnATessellatedSphere) {
  const auto mesh = cadkernel::tess::tessellate(fx::sphere(2.0), {0.01, 0.35});
  const auto index = cadkernel::query::TriIndex::new_(mesh);
  for (const Vec3 p : {Vec3{5, 0, 0}, Vec3{0, -3, 4}, Vec3{0.5, 0.5, 0.5}}) {
    // The allowance sits just above the 0.01 passed to the tessellation.
    EXPECT_NEAR(index.nearest(p).first, std::fabs(p.length() - 2.0), 0.011) << p.debug();
  }
  // The point is 3 from the sphere, so a margin of 1 is cleared and 3.5 is not.
  EXPECT_TRUE(index.clearly_outside({5, 0, 0}, 1.0));
  EXPECT_FALSE(index.clearly_outside({5, 0, 0}, 3.5));
  // A point inside the body fails even with a zero margin.
  EXPECT_FALSE(index.clearly_outside({0.5, 0.5, 0.5}, 0.0));
}

}  // namespace
