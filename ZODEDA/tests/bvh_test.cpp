// The box tree: queries against brute force over random boxes, tree shape, building in parts and the closed box
// and ray tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cadkernel/bvh.hpp"

namespace {

using cadkernel::bvh::Bvh;
using cadkernel::math::BBox;
using cadkernel::math::Vec3;
using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;

BBox box(Vec3 min, Vec3 max) { return BBox{min, max}; }
BBox cube(double x, double y, double z, double size = 1.0) { return box({x, y, z}, {x + size, y + size, z + size}); }

// Random boxes on a coarse grid so that touching faces and equal centres are common; every tenth is empty.
std::vector<BBox> random_boxes(std::mt19937_64& rng, std::size_t n) {
  std::uniform_int_distribution<int> cell(0, 20);
  std::uniform_int_distribution<int> size(0, 4);
  std::vector<BBox> out;
  for (std::size_t i = 0; i < n; ++i) {
    if (i % 10 == 9) {
      out.push_back(BBox::empty());
      continue;
    }
    const Vec3 min{double(cell(rng)), double(cell(rng)), double(cell(rng))};
    out.push_back(box(min, min + Vec3{double(size(rng)), double(size(rng)), double(size(rng))}));
  }
  return out;
}

// Independent answers: a box meets another when the gap between them on every axis is at most the margin.
bool meets(const BBox& a, const BBox& b, double m) {
  if (a.is_empty() || b.is_empty()) return false;
  const double gx = std::max(a.min.x - b.max.x, b.min.x - a.max.x);
  const double gy = std::max(a.min.y - b.max.y, b.min.y - a.max.y);
  const double gz = std::max(a.min.z - b.max.z, b.min.z - a.max.z);
  return std::max({gx, gy, gz}) <= m;
}

// The ray crosses the box when some point of it at t ≥ t_min lies in the box; found by clipping the
// parameter range [t_min, ∞) against each axis in turn (zero direction components stay in or miss).
bool crosses(const BBox& b, Vec3 o, Vec3 d, double t_min) {
  if (b.is_empty()) return false;
  double lo = t_min, hi = INFINITY;
  const double os[] = {o.x, o.y, o.z}, ds[] = {d.x, d.y, d.z};
  const double mins[] = {b.min.x, b.min.y, b.min.z}, maxs[] = {b.max.x, b.max.y, b.max.z};
  for (int k = 0; k < 3; ++k) {
    if (ds[k] == 0.0) {
      if (os[k] < mins[k] || os[k] > maxs[k]) return false;
      continue;
    }
    const double ta = (mins[k] - os[k]) / ds[k], tb = (maxs[k] - os[k]) / ds[k];
    lo = std::max(lo, std::min(ta, tb));
    hi = std::min(hi, std::max(ta, tb));
  }
  return lo <= hi;
}

void expect_valid_tree(const Bvh& tree, const std::vector<BBox>& boxes) {
  std::vector<int> seen(boxes.size(), 0);
  for (std::size_t k = 0; k < tree.nodes.size(); ++k) {
    const auto& node = tree.nodes[k];
    if (node.count == 0) {
      ASSERT_GT(node.start, k);  // children after their parent
      ASSERT_LT(node.start + 1, tree.nodes.size());
      continue;
    }
    ASSERT_LE(node.count, 4u);
    for (std::size_t p = node.start; p < node.start + node.count; ++p) ++seen[tree.items[p]];
  }
  for (std::size_t i = 0; i < boxes.size(); ++i) EXPECT_EQ(seen[i], boxes[i].is_empty() ? 0 : 1) << i;
}

TEST(Bvh, QueriesAgreeWithBruteForce) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> coord(-5.0, 25.0);
  std::uniform_int_distribution<int> component(-2, 2);
  for (int round = 0; round < 12; ++round) {
    const auto a_boxes = random_boxes(rng, 1 + round * 17);
    const auto b_boxes = random_boxes(rng, 3 + round * 11);
    const Bvh a = Bvh::new_(a_boxes);
    const Bvh b = Bvh::new_(b_boxes);
    expect_valid_tree(a, a_boxes);
    for (const double margin : {0.0, 0.5, 1.0}) {
      for (int q = 0; q < 20; ++q) {
        const Vec3 p{coord(rng), coord(rng), coord(rng)};
        const BBox query = box(p, p + Vec3{3.0, 2.0, 4.0});
        std::vector<std::size_t> expected;
        for (std::size_t i = 0; i < a_boxes.size(); ++i) {
          if (meets(a_boxes[i], query, margin)) expected.push_back(i);
        }
        EXPECT_EQ(a.overlapping(a_boxes, query, margin), expected);
        // The unordered query finds each of them once, into a list that held other items.
        std::vector<std::size_t> unordered{7, 7, 7};
        a.overlapping_unordered_into(a_boxes, query, margin, unordered);
        std::sort(unordered.begin(), unordered.end());
        EXPECT_EQ(unordered, expected);
      }
      Pairs expected;
      for (std::size_t i = 0; i < a_boxes.size(); ++i) {
        for (std::size_t j = 0; j < b_boxes.size(); ++j) {
          if (meets(a_boxes[i], b_boxes[j], margin)) expected.emplace_back(i, j);
        }
      }
      EXPECT_EQ(a.pairs(a_boxes, b, b_boxes, margin), expected);
      EXPECT_EQ(a.any_pair(a_boxes, b, b_boxes, margin), !expected.empty());
    }
    for (int q = 0; q < 30; ++q) {
      const Vec3 o{coord(rng), coord(rng), coord(rng)};
      const Vec3 d{double(component(rng)), double(component(rng)), double(component(rng))};
      const double t_min = q % 3 == 0 ? -INFINITY : double(component(rng));
      std::vector<std::size_t> expected;
      for (std::size_t i = 0; i < a_boxes.size(); ++i) {
        if (crosses(a_boxes[i], o, d, t_min)) expected.push_back(i);
      }
      EXPECT_EQ(a.along_ray(a_boxes, o, d, t_min), expected) << o << " " << d << " " << t_min;
    }
  }
}

TEST(Bvh, AnyPairStopsAtAFewMeetingPairs) {
  // Two disjoint clouds never meet; moving one onto the other makes one pair meet.
  std::mt19937_64 rng(3);
  auto a_boxes = random_boxes(rng, 200);
  auto b_boxes = random_boxes(rng, 200);
  for (auto& b : b_boxes) b = b.is_empty() ? b : box(b.min + Vec3{100, 0, 0}, b.max + Vec3{100, 0, 0});
  EXPECT_FALSE(Bvh::new_(a_boxes).any_pair(a_boxes, Bvh::new_(b_boxes), b_boxes, 1.0));
  b_boxes[0] = a_boxes[0];
  EXPECT_TRUE(Bvh::new_(a_boxes).any_pair(a_boxes, Bvh::new_(b_boxes), b_boxes, 0.0));
}

TEST(Bvh, AllEmptyGivesNoNodesAndEmptyAnswers) {
  const std::vector<BBox> boxes(5, BBox::empty());
  const Bvh tree = Bvh::new_(boxes);
  EXPECT_TRUE(tree.nodes.empty());
  EXPECT_TRUE(tree.items.empty());
  const BBox everything = box({-1e300, -1e300, -1e300}, {1e300, 1e300, 1e300});
  EXPECT_TRUE(tree.overlapping(boxes, everything, 1.0).empty());
  EXPECT_TRUE(tree.along_ray(boxes, {0, 0, 0}, {1, 0, 0}, -INFINITY).empty());
  const std::vector<BBox> other{cube(0, 0, 0)};
  const Bvh other_tree = Bvh::new_(other);
  EXPECT_TRUE(tree.pairs(boxes, other_tree, other, 1.0).empty());
  EXPECT_TRUE(other_tree.pairs(other, tree, boxes, 1.0).empty());
  EXPECT_FALSE(tree.any_pair(boxes, other_tree, other, 1.0));
  EXPECT_FALSE(other_tree.any_pair(other, tree, boxes, 1.0));
  EXPECT_TRUE(Bvh::new_({}).nodes.empty());
}

TEST(Bvh, EmptyItemsAreNeverReturned) {
  // Only x decides emptiness; an item inverted on y alone takes part.
  const std::vector<BBox> boxes{cube(0, 0, 0), BBox::empty(), box({0, 0, 0}, {-1, 1, 1}), box({0, 2, 0}, {1, 1, 1})};
  const Bvh tree = Bvh::new_(boxes);
  EXPECT_EQ(tree.items, (std::vector<std::size_t>{0, 3}));
  const BBox everything = box({-1e300, -1e300, -1e300}, {1e300, 1e300, 1e300});
  EXPECT_EQ(tree.overlapping(boxes, everything, 0.0), (std::vector<std::size_t>{0, 3}));
}

TEST(Bvh, TouchingAndGapAgainstTheMargin) {
  struct Case {
    double gap;
    double margin;
    bool meets;
  };
  const Case cases[] = {
      {0.0, 0.0, true}, {0.5, 0.0, false}, {0.5, 0.49, false}, {0.5, 0.5, true}, {0.5, 0.6, true},
      {-0.5, 0.0, true},  // overlapping
  };
  for (const auto& c : cases) {
    const std::vector<BBox> boxes{cube(0, 0, 0), cube(1 + c.gap, 0, 0)};
    const Bvh tree = Bvh::new_(boxes);
    const std::vector<std::size_t> expected = c.meets ? std::vector<std::size_t>{0, 1} : std::vector<std::size_t>{0};
    EXPECT_EQ(tree.overlapping(boxes, boxes[0], c.margin), expected) << c.gap << " " << c.margin;
    EXPECT_EQ(cadkernel::bvh::boxes_meet(boxes[0], boxes[1], c.margin), c.meets);
    const std::vector<BBox> first{boxes[0]}, second{boxes[1]};
    EXPECT_EQ(Bvh::new_(first).any_pair(first, Bvh::new_(second), second, c.margin), c.meets);
  }
}

TEST(Bvh, TreeShapeForFourAndFiveItems) {
  const std::vector<BBox> four{cube(3, 0, 0), cube(1, 0, 0), cube(0, 0, 0), cube(2, 0, 0)};
  const Bvh one_leaf = Bvh::new_(four);
  ASSERT_EQ(one_leaf.nodes.size(), 1u);
  EXPECT_EQ(one_leaf.nodes[0].count, 4u);
  EXPECT_EQ(one_leaf.nodes[0].bbox, box({0, 0, 0}, {4, 1, 1}));

  // Split on x at the median: the two smallest centres go left.
  const std::vector<BBox> five{cube(4, 0, 0), cube(1, 0, 0), cube(3, 0, 0), cube(0, 0.5, 0), cube(2, 0, 0)};
  const Bvh tree = Bvh::new_(five);
  ASSERT_EQ(tree.nodes.size(), 3u);
  EXPECT_EQ(tree.nodes[0].count, 0u);
  EXPECT_EQ(tree.nodes[0].start, 1u);
  EXPECT_EQ(tree.nodes[0].bbox, box({0, 0, 0}, {5, 1.5, 1}));
  EXPECT_EQ(tree.nodes[1].count, 2u);
  EXPECT_EQ(tree.nodes[2].count, 3u);
  std::vector<std::size_t> left(tree.items.begin(), tree.items.begin() + 2);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::size_t>{1, 3}));
  EXPECT_EQ(tree.nodes[1].bbox, box({0, 0, 0}, {2, 1.5, 1}));
}

TEST(Bvh, EqualCentresSplitByItemIndex) {
  // Six equal boxes: the split must put items 0..2 left and 3..5 right, whatever the input order gives.
  const std::vector<BBox> boxes(6, cube(0, 0, 0));
  const Bvh tree = Bvh::new_(boxes);
  ASSERT_EQ(tree.nodes.size(), 3u);
  std::vector<std::size_t> left(tree.items.begin(), tree.items.begin() + 3);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::size_t>{0, 1, 2}));
  const Bvh again = Bvh::new_(boxes);
  EXPECT_EQ(again.items, tree.items);
}

TEST(Bvh, RayCases) {
  const std::vector<BBox> boxes{cube(0, 0, 0), cube(5, 0, 0), cube(0, 5, 0), cube(-5, 0, 0), cube(0, 1, 0)};
  const Bvh tree = Bvh::new_(boxes);
  struct Case {
    Vec3 origin;
    Vec3 direction;
    double t_min;
    std::vector<std::size_t> expected;
  };
  const Case cases[] = {
      // Along x through the row at y = z = 0.5: everything on the row, including behind.
      {{0.5, 0.5, 0.5}, {1, 0, 0}, -INFINITY, {0, 1, 3}},
      // From t_min = 0 the box behind is not returned.
      {{0.5, 0.5, 0.5}, {1, 0, 0}, 0.0, {0, 1}},
      // The box entirely behind t_min.
      {{0.5, 0.5, 0.5}, {1, 0, 0}, 6.5, {}},
      // Grazing the shared face y = 1 of boxes 0 and 4, and the face y = 1 of box 1.
      {{-10, 1, 0.5}, {1, 0, 0}, -INFINITY, {0, 1, 3, 4}},
      // Along y at x = z = 0.5: boxes stacked above the origin.
      {{0.5, -3, 0.5}, {0, 2, 0}, 0.0, {0, 2, 4}},
      // Tiny components count as zero: the ray stays in the x slab of the first column.
      {{0.5, -3, 0.5}, {1e-13, 1, -1e-13}, 0.0, {0, 2, 4}},
      // Diagonal through the corner of box 0 only.
      {{-1, -1, -1}, {1, 1, 1}, 0.0, {0, 4}},
      // NaN never crosses.
      {{NAN, 0.5, 0.5}, {1, 0, 0}, -INFINITY, {}},
      {{0.5, 0.5, 0.5}, {1, 0, 0}, NAN, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tree.along_ray(boxes, c.origin, c.direction, c.t_min), c.expected) << c.origin << " " << c.direction;
  }
}

TEST(Bvh, PairsWithItselfIncludeBothOrdersAndTheDiagonal) {
  const std::vector<BBox> boxes{cube(0, 0, 0), cube(1, 0, 0), cube(10, 0, 0), BBox::empty(), cube(0.5, 0.5, 0.5),
                                cube(20, 0, 0), cube(21, 0, 0)};
  const Bvh tree = Bvh::new_(boxes);
  const Pairs expected{{0, 0}, {0, 1}, {0, 4}, {1, 0}, {1, 1}, {1, 4}, {2, 2}, {4, 0},
                       {4, 1}, {4, 4}, {5, 5}, {5, 6}, {6, 5}, {6, 6}};
  EXPECT_EQ(tree.pairs(boxes, tree, boxes, 0.0), expected);
  EXPECT_TRUE(tree.any_pair(boxes, tree, boxes, 0.0));
}

}  // namespace

namespace {

// Node for node (boxes to the bit, signed zeros included) and item for item.
void expect_same_tree(const Bvh& a, const Bvh& b, const std::string& what) {
  ASSERT_EQ(a.items, b.items) << what;
  ASSERT_EQ(a.nodes.size(), b.nodes.size()) << what;
  for (std::size_t i = 0; i < a.nodes.size(); ++i) {
    const auto& x = a.nodes[i];
    const auto& y = b.nodes[i];
    EXPECT_EQ(x.start, y.start) << what << " node " << i;
    EXPECT_EQ(x.count, y.count) << what << " node " << i;
    for (const auto& [p, q] : {std::pair{x.bbox.min, y.bbox.min}, std::pair{x.bbox.max, y.bbox.max}}) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(p.x), std::bit_cast<std::uint64_t>(q.x)) << what << " node " << i;
      EXPECT_EQ(std::bit_cast<std::uint64_t>(p.y), std::bit_cast<std::uint64_t>(q.y)) << what << " node " << i;
      EXPECT_EQ(std::bit_cast<std::uint64_t>(p.z), std::bit_cast<std::uint64_t>(q.z)) << what << " node " << i;
    }
  }
}

}  // namespace

// A tree built in parts, the parts in any order or on threads of their own, is the tree built at once.
TEST(Bvh, TreeBuiltInPartsIsTheTreeBuiltAtOnce) {
  std::mt19937_64 rng(20261218);
  std::vector<std::vector<BBox>> sets;
  for (const std::size_t n : {0, 1, 4, 5, 9, 33, 724, 3001}) sets.push_back(random_boxes(rng, n));
  // Equal centres, signed zeros and NaN coordinates, where the order of the unions and splits shows.
  std::vector<BBox> awkward;
  for (int i = 0; i < 400; ++i) {
    const double z = i % 3 == 0 ? -0.0 : 0.0;
    BBox b = box({double(i % 4), z, double(i % 7)}, {double(i % 4) + 1.0, i % 5 == 0 ? -0.0 : 0.0, double(i % 7)});
    if (i % 37 == 0) b.min.y = NAN;
    if (i % 41 == 0) b = BBox::empty();
    awkward.push_back(b);
  }
  sets.push_back(awkward);
  for (const auto& boxes : sets) {
    const Bvh whole = Bvh::new_(boxes);
    for (const std::size_t parts : {1, 2, 3, 4, 8, 1000}) {
      const std::string what = std::to_string(boxes.size()) + " boxes in " + std::to_string(parts) + " parts";
      cadkernel::bvh::PartBuild backwards(boxes, parts);
      EXPECT_LT(backwards.parts(), 2 * parts) << what;
      for (std::size_t k = backwards.parts(); k-- > 0;) backwards.build_part(k);
      expect_same_tree(whole, std::move(backwards).finish(), what + ", backwards");

      cadkernel::bvh::PartBuild threaded(boxes, parts);
      std::vector<std::thread> threads;
      for (std::size_t k = 0; k < threaded.parts(); ++k) threads.emplace_back([&threaded, k] { threaded.build_part(k); });
      for (auto& t : threads) t.join();
      expect_same_tree(whole, std::move(threaded).finish(), what + ", on threads");
    }
  }
}
