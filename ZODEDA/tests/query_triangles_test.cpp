// Closest points on triangles, the triangle index and the sample search against brute force.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

#include "../src/query/search.hpp"
#include "base/panic.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/tess.hpp"

namespace {

using cadkernel::math::Vec3;
using cadkernel::query::closest_on_triangle;
using cadkernel::query::Entity;
using cadkernel::query::Sample;
using cadkernel::query::Samples;
using cadkernel::query::Triangle;
using cadkernel::query::TriIndex;

Vec3 on_segment(Vec3 p, Vec3 a, Vec3 b) {
  const Vec3 ab = b - a;
  const double t = std::clamp((p - a).dot(ab) / ab.dot(ab), 0.0, 1.0);
  return a + ab * t;
}

// Independent answer: the plane foot when its barycentric weights are all non-negative, else the nearest
// of the three sides.
Vec3 brute_closest(Vec3 p, Vec3 a, Vec3 b, Vec3 c) {
  const Vec3 n = (b - a).cross(c - a);
  const Vec3 foot = p - n * ((p - a).dot(n) / n.dot(n));
  const double wa = (b - foot).cross(c - foot).dot(n);
  const double wb = (c - foot).cross(a - foot).dot(n);
  const double wc = (a - foot).cross(b - foot).dot(n);
  if (wa >= 0 && wb >= 0 && wc >= 0) return foot;
  Vec3 best = on_segment(p, a, b);
  for (Vec3 q : {on_segment(p, b, c), on_segment(p, c, a)}) {
    if ((q - p).length() < (best - p).length()) best = q;
  }
  return best;
}

TriIndex mesh_index(std::vector<Vec3> positions, std::vector<Triangle> triangles) {
  cadkernel::tess::Mesh mesh;
  mesh.positions = std::move(positions);
  mesh.triangles = std::move(triangles);
  return TriIndex::new_(mesh);
}

Vec3 random_point(std::mt19937_64& rng, double lo, double hi) {
  std::uniform_real_distribution<double> u(lo, hi);
  return {u(rng), u(rng), u(rng)};
}

TEST(ClosestOnTriangle, MatchesBruteForceOnRandomTriangles) {
  std::mt19937_64 rng(7);
  for (int k = 0; k < 3000; ++k) {
    const Vec3 a = random_point(rng, -1, 1), b = random_point(rng, -1, 1), c = random_point(rng, -1, 1);
    const Vec3 p = random_point(rng, -2, 2);
    const double got = (closest_on_triangle(p, a, b, c) - p).length();
    const double want = (brute_closest(p, a, b, c) - p).length();
    ASSERT_NEAR(got, want, 1e-9) << k;
  }
}

TEST(ClosestOnTriangle, CornerRegionsAndInterior) {
  const Vec3 a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0};
  const Vec3 beyond_b = closest_on_triangle({3, -1, 0.5}, a, b, c);
  EXPECT_EQ(beyond_b.x, 1.0);
  EXPECT_EQ(beyond_b.y, 0.0);
  EXPECT_EQ(beyond_b.z, 0.0);
  const Vec3 above = closest_on_triangle({0.25, 0.25, 2}, a, b, c);
  EXPECT_DOUBLE_EQ(above.x, 0.25);
  EXPECT_DOUBLE_EQ(above.y, 0.25);
  EXPECT_DOUBLE_EQ(above.z, 0.0);
  const Vec3 on = closest_on_triangle({0.25, 0.5, 0}, a, b, c);
  EXPECT_EQ((on - Vec3{0.25, 0.5, 0}).length(), 0.0);
}

TEST(BoxDistance, InsideOutsideAndEmpty) {
  const cadkernel::math::BBox box{{0, 0, 0}, {1, 1, 1}};
  EXPECT_EQ(cadkernel::query::box_distance(box, {0.5, 0.5, 0.5}), 0.0);
  EXPECT_DOUBLE_EQ(cadkernel::query::box_distance(box, {4, 5, 0.5}), 5.0);
  EXPECT_EQ(cadkernel::query::box_distance(cadkernel::math::BBox::empty(), {0, 0, 0}), INFINITY);
}

// The walks' box distance for grown boxes (never NaN) against box_distance, bit for bit: boxes with signed zeros,
// infinite and empty sides, points with NaN and infinite coordinates.
TEST(BoxDistance, GrownBoxesGiveTheBitsOfBoxDistance) {
  std::mt19937_64 rng(31);
  const double odd[] = {0.0, -0.0, INFINITY, -INFINITY, 1e-300, -2.5, 3.0};
  std::uniform_int_distribution<int> pick(0, 9);
  std::uniform_real_distribution<double> u(-4, 4);
  const auto value = [&](bool nan_too) {
    const int k = pick(rng);
    if (k < 7) return odd[k];
    return nan_too && k == 9 ? NAN : u(rng);
  };
  for (int n = 0; n < 20000; ++n) {
    cadkernel::math::BBox box;
    for (int k = 0; k < 2; ++k) box.grow(Vec3{value(true), value(true), value(true)});
    const Vec3 p{value(true), value(true), value(true)};
    const double want = cadkernel::query::box_distance(box, p);
    const double got = cadkernel::query::detail::grown_box_distance(box, p);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want)) << n;
  }
}

TEST(RayInterval, SlabSpanOrNone) {
  const cadkernel::math::BBox box{{0, 0, 0}, {1, 2, 4}};
  const auto span = cadkernel::bvh::ray_interval(box, {-1, 1, 1}, {1, 0, 0});
  ASSERT_TRUE(span);
  EXPECT_EQ(span->first, 1.0);
  EXPECT_EQ(span->second, 2.0);
  // Behind the origin still counts; only a miss gives none.
  EXPECT_EQ(cadkernel::bvh::ray_interval(box, {3, 1, 1}, {1, 0, 0})->second, -2.0);
  EXPECT_FALSE(cadkernel::bvh::ray_interval(box, {-1, 3, 1}, {1, 0, 0}));
  EXPECT_FALSE(cadkernel::bvh::ray_interval(box, {-1, 1, 1}, {NAN, 0, 0}));
}

// Twelve outward-wound triangles of the box [0, 1]³.
TriIndex unit_cube_mesh() {
  std::vector<Vec3> pos;
  for (int i = 0; i < 8; ++i) pos.push_back({double(i & 1), double((i >> 1) & 1), double((i >> 2) & 1)});
  std::vector<Triangle> tris = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
  return mesh_index(std::move(pos), std::move(tris));
}

// Loose triangles of size about 1 scattered through a cube of side 20 about the origin.
std::pair<std::vector<Vec3>, std::vector<Triangle>> triangle_soup(std::mt19937_64& rng, std::uint32_t count) {
  std::vector<Vec3> pos;
  std::vector<Triangle> tris;
  for (std::uint32_t t = 0; t < count; ++t) {
    const Vec3 centre = random_point(rng, -10, 10);
    for (int k = 0; k < 3; ++k) pos.push_back(centre + random_point(rng, -1, 1));
    tris.push_back({3 * t, 3 * t + 1, 3 * t + 2});
  }
  return {std::move(pos), std::move(tris)};
}

TEST(TriIndex, NearestMatchesBruteForceOverATriangleSoup) {
  std::mt19937_64 rng(11);
  const auto [pos, tris] = triangle_soup(rng, 300);
  const TriIndex index = mesh_index(pos, tris);
  for (int k = 0; k < 500; ++k) {
    const Vec3 p = random_point(rng, -14, 14);
    double want = INFINITY;
    for (const Triangle& t : tris) {
      want = std::min(want, (closest_on_triangle(p, pos[t[0]], pos[t[1]], pos[t[2]]) - p).length());
    }
    const auto [d, q] = index.nearest(p);
    ASSERT_EQ(d, want) << k;
    ASSERT_DOUBLE_EQ((q - p).length(), d);
    // A bound at or above the nearest distance gives the same bits, a lower one nothing.
    for (const double bound : {d, d * 1.5 + 0.1}) {
      const auto within = index.nearest_within(p, bound);
      ASSERT_TRUE(within.has_value()) << k;
      ASSERT_EQ(within->first, d);
      ASSERT_EQ(within->second, q);
    }
    ASSERT_FALSE(index.nearest_within(p, std::nextafter(d, 0.0)).has_value()) << k;
  }
}

// Meshes for the lazily split tree: a wavy grid whose points are often nearest to a shared corner or side, with
// repeated triangles (equal centres) and a triangle shrunk to a point, the largest grid again with signed zeros,
// infinite and NaN corners (a box from -∞ to +∞ has a NaN centre), and a soup of loose triangles.
std::vector<std::pair<std::vector<Vec3>, std::vector<Triangle>>> lazy_tree_meshes(std::mt19937_64& rng) {
  std::vector<std::pair<std::vector<Vec3>, std::vector<Triangle>>> out;
  for (const std::uint32_t side : {1u, 2u, 3u, 17u}) {
    std::vector<Vec3> pos;
    std::vector<Triangle> tris;
    for (std::uint32_t i = 0; i <= side; ++i) {
      for (std::uint32_t j = 0; j <= side; ++j) {
        pos.push_back({double(i), double(j), 0.3 * std::sin(0.7 * i) * std::cos(0.4 * j)});
      }
    }
    for (std::uint32_t i = 0; i < side; ++i) {
      for (std::uint32_t j = 0; j < side; ++j) {
        const std::uint32_t a = i * (side + 1) + j, b = a + side + 1;
        tris.push_back({a, b, a + 1});
        tris.push_back({a + 1, b, b + 1});
      }
    }
    if (side > 2) {
      tris.push_back(tris[3]);
      tris.push_back(tris[0]);
      tris.push_back({5, 5, 5});
    }
    out.emplace_back(std::move(pos), std::move(tris));
  }
  auto odd = out.back();
  for (std::size_t k = 0; k < odd.first.size(); k += 5) odd.first[k].x = -0.0;
  odd.first[40].z = NAN;
  odd.first[77].x = INFINITY;
  odd.first[78].x = -INFINITY;
  out.push_back(std::move(odd));
  out.push_back(triangle_soup(rng, 200));
  out.emplace_back();
  return out;
}

TEST(LazyTriTree, AnswersWithTheBitsOfTheBuiltTree) {
  std::mt19937_64 rng(23);
  for (const auto& [pos, tris] : lazy_tree_meshes(rng)) {
    const TriIndex index = mesh_index(pos, tris);
    // One tree split further by every query, as the vertex candidates use it, and fresh ones.
    cadkernel::query::detail::LazyTriTree grown(index);
    std::vector<Vec3> queries = pos;
    for (int k = 0; k < 300; ++k) queries.push_back(random_point(rng, -3, 20));
    for (std::size_t k = 0; k < queries.size(); ++k) {
      const Vec3 p = queries[k];
      const auto [d, q] = index.nearest(p);
      std::uniform_real_distribution<double> scale(0.0, 2.0);
      for (const double bound : {double(INFINITY), d, std::nextafter(d, 0.0), d * scale(rng), scale(rng)}) {
        const auto want = index.nearest_within(p, bound);
        cadkernel::query::detail::LazyTriTree fresh(index);
        for (auto* tree : {&grown, &fresh}) {
          const auto got = tree->nearest_within(p, bound);
          ASSERT_EQ(got.has_value(), want.has_value()) << tris.size() << " " << k;
          if (!want) continue;
          ASSERT_EQ(std::bit_cast<std::uint64_t>(got->first), std::bit_cast<std::uint64_t>(want->first));
          for (int axis = 0; axis < 3; ++axis) {
            const double g = axis == 0 ? got->second.x : axis == 1 ? got->second.y : got->second.z;
            const double w = axis == 0 ? want->second.x : axis == 1 ? want->second.y : want->second.z;
            ASSERT_EQ(std::bit_cast<std::uint64_t>(g), std::bit_cast<std::uint64_t>(w)) << tris.size() << " " << k;
          }
        }
      }
    }
    // Opened all the way down, it is the built tree: the same boxes, children and items in every leaf.
    ASSERT_EQ(grown.empty(), index.bvh.nodes.empty());
    if (grown.empty()) continue;
    std::vector<std::pair<std::size_t, std::size_t>> pending{{0, 0}};
    std::size_t leaves = 0;
    while (!pending.empty()) {
      const auto [built, lazy] = pending.back();
      pending.pop_back();
      const cadkernel::bvh::Node& want = index.bvh.nodes[built];
      const cadkernel::bvh::Node got = grown.node(lazy);
      ASSERT_EQ(got.bbox.min, want.bbox.min);
      ASSERT_EQ(got.bbox.max, want.bbox.max);
      ASSERT_EQ(got.count, want.count);
      if (want.count > 0) {
        ++leaves;
        for (std::size_t k = 0; k < want.count; ++k) ASSERT_EQ(grown.item(got.start + k), index.bvh.items[want.start + k]);
        continue;
      }
      const std::size_t first = grown.first_child(lazy);
      pending.emplace_back(want.start, first);
      pending.emplace_back(want.start + 1, first + 1);
    }
    EXPECT_GT(leaves, 0u);
  }
}

// Each triangle's box is its corners grown into an empty box, bit for bit, whether or not some corner has a NaN
// coordinate (which growing ignores): signed zeros, infinities and NaN among random corners.
TEST(TriIndex, BoxesAreTheGrownCornersWithAndWithoutNaN) {
  std::mt19937_64 rng(37);
  const double odd[] = {0.0, -0.0, INFINITY, -INFINITY, NAN};
  std::uniform_int_distribution<int> pick(0, 11);
  std::uniform_real_distribution<double> u(-4, 4);
  for (const bool with_nan : {false, true}) {
    std::vector<Vec3> pos;
    for (int k = 0; k < 60; ++k) {
      const auto value = [&] {
        const int j = pick(rng);
        return j < (with_nan ? 5 : 4) ? odd[j] : u(rng);
      };
      pos.push_back({value(), value(), value()});
    }
    std::vector<Triangle> tris;
    std::uniform_int_distribution<std::uint32_t> corner(0, 59);
    for (int k = 0; k < 200; ++k) tris.push_back({corner(rng), corner(rng), corner(rng)});
    const TriIndex index = mesh_index(pos, tris);
    ASSERT_EQ(index.boxes.size(), tris.size());
    for (std::size_t t = 0; t < tris.size(); ++t) {
      cadkernel::math::BBox want;
      for (const std::uint32_t c : tris[t]) want.grow(pos[c]);
      const double* w = &want.min.x;
      const double* g = &index.boxes[t].min.x;
      for (int k = 0; k < 6; ++k) ASSERT_EQ(std::bit_cast<std::uint64_t>(g[k]), std::bit_cast<std::uint64_t>(w[k])) << t;
    }
  }
  cadkernel::tess::Mesh bad;
  bad.positions = {{0, 0, 0}};
  bad.triangles = {{0, 0, 1}};
  EXPECT_THROW(TriIndex::unbuilt(bad), base::InternalError);
}

TEST(TriIndex, EqualDistancesGoToTheSmallerTriangle) {
  // Two triangles mirrored about the plane x = 0: the point on that plane is equally far from both.
  const std::vector<Vec3> pos = {{-1, 0, 0}, {-2, 1, 0}, {-2, -1, 0}, {1, 0, 0}, {2, -1, 0}, {2, 1, 0}};
  for (bool swapped : {false, true}) {
    std::vector<Triangle> tris = {{0, 1, 2}, {3, 4, 5}};
    if (swapped) std::swap(tris[0], tris[1]);
    const TriIndex index = mesh_index(pos, tris);
    const auto [d, q] = index.nearest({0, 0, 0});
    EXPECT_EQ(d, 1.0);
    EXPECT_EQ(q.x, swapped ? 1.0 : -1.0);
  }
}

TEST(TriIndex, EmptyMeshAndPointOnATriangle) {
  const TriIndex empty = mesh_index({}, {});
  const auto [d, q] = empty.nearest({1, 2, 3});
  EXPECT_EQ(d, INFINITY);
  EXPECT_EQ(q.z, 3.0);
  for (double limit : {0.0, 1.0, 1e9}) EXPECT_FALSE(empty.clearly_outside({5, 5, 5}, limit));

  const TriIndex cube = unit_cube_mesh();
  const auto [d0, q0] = cube.nearest({0.25, 0.5, 0.0});
  EXPECT_EQ(d0, 0.0);
  EXPECT_EQ(q0.x, 0.25);
  EXPECT_EQ(q0.y, 0.5);
}

TEST(TriIndex, ClearlyOutside) {
  const TriIndex cube = unit_cube_mesh();
  struct Case {
    Vec3 p;
    double limit;
    bool want;
  };
  const Case cases[] = {
      {{0.5, 0.5, 3.0}, 1.0, true},     // above the top, farther than the limit
      {{0.5, 0.5, 3.0}, 2.5, false},    // within the limit
      {{4.0, 5.0, 6.0}, 0.0, true},     // beyond a corner
      {{0.5, 0.5, 0.5}, 0.1, false},    // inside: behind every face
      {{0.5, 0.5, 0.5}, 0.0, false},
      {{0.5, 0.5, -2.0}, 1.5, true},
  };
  for (const Case& c : cases) EXPECT_EQ(cube.clearly_outside(c.p, c.limit), c.want) << c.p.debug();

  // At exactly limit + 1e-6 the point is not clearly outside.
  const double limit = 0.5;
  const Vec3 p{0.25, 0.25, -(limit + 1e-6)};
  ASSERT_EQ(cube.nearest(p).first, limit + 1e-6);
  EXPECT_FALSE(cube.clearly_outside(p, limit));
}

TEST(TriIndex, ClearlyOutsideFailsWhenANearTriangleFacesAway) {
  // One triangle facing up and one facing down at the same height: the point above sees the back of one.
  const std::vector<Vec3> pos = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  EXPECT_TRUE(mesh_index(pos, {{0, 1, 2}}).clearly_outside({0.2, 0.2, 2}, 1));
  EXPECT_FALSE(mesh_index(pos, {{0, 2, 1}}).clearly_outside({0.2, 0.2, 2}, 1));
  EXPECT_FALSE(mesh_index(pos, {{0, 1, 2}, {0, 2, 1}}).clearly_outside({0.2, 0.2, 2}, 1));
}

TEST(Samples, NearestMatchesBruteForceWithEntities) {
  std::mt19937_64 rng(3);
  std::vector<Sample> samples;
  for (std::size_t i = 0; i < 200; ++i) {
    const Vec3 a = random_point(rng, -5, 5);
    const Vec3 b = a + random_point(rng, -1, 1);
    switch (i % 3) {
      case 0: samples.push_back({a, b, a + random_point(rng, -1, 1), Entity::Face{i}}); break;
      case 1: samples.push_back({a, b, b, Entity::Edge{i}}); break;
      default: samples.push_back({a, a, a, Entity::Vertex{i}}); break;
    }
  }
  const Samples s = Samples::of_samples(samples, 0.5);
  ASSERT_EQ(s.points.size(), 600u);
  EXPECT_EQ(s.points[4].first.x, samples[1].b.x);
  EXPECT_EQ(s.points[4].second, Entity(Entity::Edge{1}));
  for (int k = 0; k < 400; ++k) {
    const Vec3 p = random_point(rng, -7, 7);
    double want = INFINITY;
    std::size_t want_i = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const Sample& x = samples[i];
      const Vec3 q = i % 3 == 0 ? closest_on_triangle(p, x.a, x.b, x.c)
                     : i % 3 == 1 ? on_segment(p, x.a, x.b)
                                  : x.a;
      if ((q - p).length() < want) {
        want = (q - p).length();
        want_i = i;
      }
    }
    const auto [d, q, e] = s.nearest(p);
    ASSERT_NEAR(d, want, 1e-12) << k;
    ASSERT_EQ(e, samples[want_i].entity) << k;
  }
}

TEST(Samples, EmptyPointOnlyAndTies) {
  const Samples none = Samples::of_samples({}, 1.0);
  const auto [d, q, e] = none.nearest({1, 1, 1});
  EXPECT_EQ(d, INFINITY);
  EXPECT_EQ(q.x, 1.0);
  EXPECT_EQ(e, Entity(Entity::Vertex{0}));

  const Vec3 v{3, 4, 0};
  const Samples one = Samples::of_samples({{v, v, v, Entity::Vertex{2}}}, 1.0);
  EXPECT_EQ(one.points.size(), 3u);
  EXPECT_EQ(std::get<0>(one.nearest({0, 0, 0})), 5.0);

  // Two segments equally far: the first sample wins whichever side of the tree it lands in.
  const Samples tie = Samples::of_samples(
      {{{1, -1, 0}, {1, 1, 0}, {1, 1, 0}, Entity::Edge{5}}, {{-1, -1, 0}, {-1, 1, 0}, {-1, 1, 0}, Entity::Edge{6}}},
      1.0);
  EXPECT_EQ(std::get<2>(tie.nearest({0, 0, 0})), Entity(Entity::Edge{5}));
}

}  // namespace
