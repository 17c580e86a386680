// Whole-body transforms: scaled and mirrored bodies stay valid with the expected volume and tags, edge
// ranges follow the curve parametrisation, refusals carry their sentences, pattern copies sit where they
// should.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/panic.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/ops/transform.hpp"
#include "cadkernel/topo.hpp"
#include "support/bodies.hpp"
#include "support/checks.hpp"

namespace {

using cadkernel::support::expect_valid;
using cadkernel::support::tags_of;
using cadkernel::support::volume;
using cadkernel::geom::curve::Curve;
using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
namespace tf = cadkernel::ops::transform;
namespace fx = cadkernel::support;
using cadkernel::math::PI;

TEST(Scale, BoxDoublesWithLineRangesAndTagsKept) {
  Solid box = fx::unit_cube();
  // The gap is a length, so it must grow with the body; 1e-6 set here has to come out as 2e-6.
  box.gap = 1e-6;
  const auto s = tf::scale(box, {}, 2.0);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(tags_of(*s), tags_of(box));
  for (std::size_t i = 0; i < box.edges.size(); ++i) {
    // A line edge is parametrised by length, so its range grows with the factor. Doubling is exact
    // in binary floating point, which is why plain equality holds.
    EXPECT_EQ(s->edges[i].t0, 2 * box.edges[i].t0);
    EXPECT_EQ(s->edges[i].t1, 2 * box.edges[i].t1);
  }
  EXPECT_EQ(s->gap, 2e-6);
  const auto b = cadkernel::math::BBox::of_points(s->vertices);
  EXPECT_NEAR(b.max.x, 2, 1e-12);
  EXPECT_NEAR(b.max.z, 2, 1e-12);
  expect_valid(*s, "box");
  EXPECT_NEAR(volume(*s), 8, 1e-12);
}

TEST(Scale, CurvedBodiesScaleByTheCube) {
  // A centre away from the origin adds a shift to the scaling, which must not affect the volume.
  const Vec3 c{1, -2, 0.5};
  const std::vector<std::pair<const char*, Solid>> bodies = {
      {"cylinder", fx::cylinder(2, 5)}, {"torus", fx::torus(3, 1)}, {"pillow", fx::pillow()}};
  for (const auto& [what, body] : bodies) {
    for (double f : {0.5, 3.0}) {
      const auto s = tf::scale(body, c, f);
      ASSERT_TRUE(s.has_value());
      expect_valid(*s, what);
      // Volume goes with f³: 0.5 leaves 0.125 of the body and 3 gives 27 times it. The tolerance
      // carries the same factor and so stays relative.
      EXPECT_NEAR(volume(*s), volume(body) * f * f * f, 1e-9 * volume(body) * f * f * f) << what;
      for (std::size_t i = 0; i < body.edges.size(); ++i)
        if (body.edges[i].curve.as<Curve::Circle>()) {
          // A circle's parameter is an angle, which scaling leaves alone, unlike the range of a
          // line.
          EXPECT_EQ(s->edges[i].t1, body.edges[i].t1) << what;
        }
    }
  }
}

TEST(Scale, FactorBounds) {
  const Solid box = fx::unit_cube();
  // The value 1e-12 is itself refused, while 1.5e-12 passes below. NaN compares false with
  // everything, so a bare "too small" comparison would let it through.
  for (double f : {1e-12, 0.0, -1.0, double(INFINITY), double(NAN)}) {
    const auto s = tf::scale(box, {}, f);
    ASSERT_FALSE(s.has_value()) << f;
    EXPECT_EQ(s.error().kind(), cadkernel::Error::Kind::InvalidInput);
  }
  EXPECT_EQ(tf::scale(box, {}, 0.0).error().display(), "invalid input: scale factor 0 must be positive");
  EXPECT_EQ(tf::scale(box, {}, -2.5).error().display(), "invalid input: scale factor -2.5 must be positive");
  EXPECT_TRUE(tf::scale(box, {}, 1.5e-12).has_value());
}

TEST(Mirror, BodiesStayValidWithPositiveVolume) {
  const std::vector<std::pair<const char*, Solid>> bodies = {{"box", fx::box({0, 0, 0}, {1, 2, 3})},
                                                             {"cylinder", fx::cylinder(2, 5)},
                                                             {"sphere", fx::sphere(1.5)},
                                                             {"torus", fx::torus(3, 1)},
                                                             {"pillow", fx::pillow()}};
  // One normal has length 2 and points down, and two planes miss the origin, so mirror has to
  // normalise n and take q into account.
  const std::vector<std::pair<Vec3, Vec3>> planes = {{{0, 0, 0}, {1, 0, 0}}, {{1, 2, 3}, {0, 0, -2}},
                                                     {{0.5, 0, 0}, {1, 1, 1}}};
  for (const auto& [what, body] : bodies)
    for (const auto& [q, n] : planes) {
      const auto m = tf::mirror(body, q, n);
      ASSERT_TRUE(m.has_value());
      expect_valid(*m, what);
      EXPECT_EQ(tags_of(*m), tags_of(body));
      // A reflection has determinant −1, so faces that kept their orientation would leave the body
      // inside out.
      EXPECT_NEAR(volume(*m), volume(body), 1e-9 * volume(body)) << what;
      const Vec3 u = n.unit();
      for (std::size_t i = 0; i < body.vertices.size(); ++i) {
        // Vertices keep their index. With q = (1, 2, 3) and n = (0, 0, −2), u is (0, 0, −1); a
        // point at the origin has (p − q)·u = 3 and lands at (0, 0, 6).
        const Vec3 p = body.vertices[i];
        EXPECT_NEAR(m->vertices[i].distance(p - 2 * (p - q).dot(u) * u), 0, 1e-12);
      }
    }
}

TEST(Mirror, CircleEdgeRangeTurnsAndEndsExchange) {
  const Solid cyl = fx::cylinder(2, 5);
  const auto m = tf::mirror(cyl, {}, {0, 1, 0});
  ASSERT_TRUE(m.has_value());
  bool seen = false;
  for (std::size_t i = 0; i < cyl.edges.size(); ++i) {
    const auto& e = cyl.edges[i];
    if (!e.curve.as<Curve::Circle>()) continue;
    seen = true;
    // Mirroring reverses the sense of the angle, so the range is negated and its ends exchanged to
    // stay increasing: [0, 2π] would become [−2π, 0]. The old end is then the start, hence the
    // swapped vertices.
    EXPECT_EQ(m->edges[i].t0, -e.t1);
    EXPECT_EQ(m->edges[i].t1, -e.t0);
    EXPECT_EQ(m->edges[i].v0, e.v1);
    EXPECT_EQ(m->edges[i].v1, e.v0);
  }
  // Without this check the loop could pass on a body that has no circle edge.
  EXPECT_TRUE(seen);
  EXPECT_EQ(tf::mirror(cyl, {}, {0, 0, 0}).error().display(), "invalid input: mirror normal is zero");
}

TEST(Patterns, CopiesSitWhereTheyShould) {
  const Solid box = fx::box({1, 0, 0}, {2, 1, 1});
  const Vec3 corner = box.vertices[0];
  struct Case {
    std::size_t count;
    double angle;
    std::vector<double> at;
  };
  // A full turn is divided by the count, since a copy at 2π would cover the first: 4 copies sit
  // π/2 apart. A part turn includes both ends and is divided by count − 1: 4 copies over π sit π/3
  // apart. One copy stays at 0 and none gives an empty list.
  const std::vector<Case> cases = {{4, 2 * PI, {0, PI / 2, PI, 3 * PI / 2}},
                                   {4, PI, {0, PI / 3, 2 * PI / 3, PI}},
                                   {1, PI, {0}},
                                   {0, PI, {}}};
  for (const auto& c : cases) {
    // The axis has length 3; only its direction may matter.
    const auto copies = tf::circular_pattern(box, {0, 0, 0}, {0, 0, 3}, c.count, c.angle);
    ASSERT_EQ(copies.size(), c.at.size());
    for (std::size_t i = 0; i < copies.size(); ++i) {
      const double a = c.at[i];
      const Vec3 want{corner.x * std::cos(a) - corner.y * std::sin(a), corner.x * std::sin(a) + corner.y * std::cos(a),
                      corner.z};
      EXPECT_NEAR(copies[i].vertices[0].distance(want), 0, 1e-12) << c.count << " " << i;
    }
  }
  const auto row = tf::linear_pattern(box, {10, 0, 0}, 3);
  ASSERT_EQ(row.size(), 3u);
  // Copy 0 is the body in place, so the last of three is shifted by 20, not 30.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(row[i].vertices[0], (corner + Vec3{10.0 * static_cast<double>(i), 0, 0}));
  EXPECT_TRUE(tf::linear_pattern(box, {1, 0, 0}, 0).empty());
  // A zero axis has no rotation; callers promise a direction, so this is an internal error, not NaN copies.
  EXPECT_THROW(tf::circular_pattern(box, {}, {0, 0, 0}, 3, PI), base::InternalError);
}

}  // namespace
