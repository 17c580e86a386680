// Uniting several solids: folds of unions over lists of bodies and of extruded regions.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "support/bodies.hpp"
#include "support/checks.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/ops/transform.hpp"
#include "cadkernel/profile.hpp"

namespace {

namespace fx = cadkernel::support;
using cadkernel::Error;
using cadkernel::math::Frame;
using cadkernel::math::Vec2;
using cadkernel::profile::Profile;
using cadkernel::profile::Seg2;
using cadkernel::topo::Solid;

Profile square(Vec2 lo, Vec2 hi) {
  return *Profile::new_(Frame{}, {Seg2::line(lo, {hi.x, lo.y}), Seg2::line({hi.x, lo.y}, hi), Seg2::line(hi, {lo.x, hi.y}),
                                  Seg2::line({lo.x, hi.y}, lo)},
                        {});
}

TEST(UnionAll, NoneOneOrSeveralBodies) {
  EXPECT_TRUE(cadkernel::ops::transform::union_all({})->faces.empty());
  const Solid cube = fx::unit_cube();
  const auto one = cadkernel::ops::transform::union_all(std::vector<Solid>{cube});
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(one->vertices, cube.vertices);
  EXPECT_EQ(fx::tags_of(*one), fx::tags_of(cube));
  // Three disjoint boxes: one body of three lumps keeping every tag.
  std::vector<Solid> boxes;
  for (int i = 0; i < 3; ++i) boxes.push_back(fx::box({3.0 * i, 0, 0}, {3.0 * i + 1, 1, 1}));
  const auto three = cadkernel::ops::transform::union_all(boxes);
  ASSERT_TRUE(three.has_value());
  EXPECT_EQ(three->lumps().size(), 3u);
  EXPECT_EQ(three->faces.size(), 18u);
  std::multiset<std::uint64_t> tags, expected;
  for (const auto& f : three->faces) tags.insert(f.tag);
  for (const auto& b : boxes)
    for (const auto& f : b.faces) expected.insert(f.tag);
  EXPECT_EQ(tags, expected);
  // A chain of overlapping boxes: the volume of their union.
  std::vector<Solid> chain;
  for (int i = 0; i < 10; ++i) chain.push_back(fx::box({0.7 * i, 0.3 * (i % 7), 0.1 * (i % 3)}, {0.7 * i + 1, 0.3 * (i % 7) + 1, 0.1 * (i % 3) + 1}));
  const auto u = cadkernel::ops::transform::union_all(chain);
  ASSERT_TRUE(u.has_value()) << u.error().display();
  fx::expect_valid(*u, "chain");
  EXPECT_NEAR(fx::volume(*u), 8.551, 1e-9);
  EXPECT_EQ(u->lumps().size(), 2u);
}

TEST(ExtrudeRegions, OverlappingSquaresGiveOneSolid) {
  const std::vector<Profile> squares{square({0, 0}, {10, 10}), square({5, 5}, {15, 15})};
  const auto r = cadkernel::ops::sweep::extrude_regions(squares, 5);
  ASSERT_TRUE(r.has_value()) << r.error().display();
  fx::expect_valid(*r, "squares");
  EXPECT_NEAR(fx::volume(*r), 875, 1e-9);
  EXPECT_EQ(r->faces.size(), 10u);
  EXPECT_TRUE(cadkernel::ops::sweep::extrude_regions({}, 5)->faces.empty());
  const auto zero = cadkernel::ops::sweep::extrude_regions(squares, 0);
  ASSERT_FALSE(zero.has_value());
  EXPECT_EQ(zero.error(), Error::invalid_input("extrusion distance must be finite and non-zero, got 0"));
}

}  // namespace
