// The best-first walk shared by every nearest-item search over a box hierarchy.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/order.hpp"
#include "base/panic.hpp"
#include "cadkernel/bvh.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/query.hpp"
#include "constants.hpp"

namespace cadkernel::query::detail {

// Nearest point of segment a-b; a itself when the segment has no length.
math::Vec3 closest_on_segment(math::Vec3 p, math::Vec3 a, math::Vec3 b);

// Items of a leaf whose boxes are ordered before they are measured: every leaf the trees build.
inline constexpr std::size_t LEAF_MAX = 4;

struct Best {
  double distance = INFINITY;
  math::Vec3 point;
  std::size_t item = 0;
  bool found = false;
};

// box_distance for a box without NaN coordinates, as every grown box is: the same bits without the NaN tests.
inline double grown_box_distance(const math::BBox& box, math::Vec3 p) {
  const auto clamp = [](double v, double lo, double hi) {
    const double m = v > lo ? v : lo;
    return m < hi ? m : hi;
  };
  const math::Vec3 q{clamp(p.x, box.min.x, box.max.x), clamp(p.y, box.min.y, box.max.y),
                     clamp(p.z, box.min.z, box.max.z)};
  return (q - p).length();
}

// (v, i) as one number whose order is base::total_less_then_index's: v's total key with its sign bit flipped
// above, i below.
using OrderKey = unsigned __int128;
inline constexpr std::uint64_t ORDER_KEY_SIGN = std::uint64_t{1} << 63;
inline OrderKey order_key(double v, std::size_t i) {
  return static_cast<OrderKey>(static_cast<std::uint64_t>(base::total_key(v)) ^ ORDER_KEY_SIGN) << 64 | i;
}
// v of order_key(v, i), bit for bit (the total key's map is its own inverse).
inline double order_key_value(OrderKey key) {
  const auto total = static_cast<std::int64_t>(static_cast<std::uint64_t>(key >> 64) ^ ORDER_KEY_SIGN);
  return std::bit_cast<double>(total ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(total >> 63) >> 1));
}

// A built hierarchy as the walk below reads it: node(i), the distance of its box from a point, the first of its
// two children, the item at a leaf position.
struct BuiltTree {
  const bvh::Bvh& tree;
  bool empty() const { return tree.nodes.empty(); }
  const bvh::Node& node(std::size_t i) const { return tree.nodes[i]; }
  double distance(std::size_t i, math::Vec3 p) const { return box_distance(tree.nodes[i].bbox, p); }
  std::size_t first_child(std::size_t i) const { return tree.nodes[i].start; }
  std::size_t item(std::size_t k) const { return tree.items[k]; }
};

// The hierarchy bvh::Bvh::new_ builds over a triangle index's boxes, with the same nodes, children and leaf
// order, but each node split only when a walk first opens it: a search near one spot splits little beyond the
// top. Not for walks on several threads at once.
class LazyTriTree {
 public:
  explicit LazyTriTree(const TriIndex& index);

  // TriIndex::nearest_within over this tree: the same answer.
  std::optional<std::pair<double, math::Vec3>> nearest_within(math::Vec3 p, double bound);

  bool empty() const { return nodes_.empty(); }
  const bvh::Node& node(std::size_t i) const { return nodes_[i]; }
  // Distance from p to a node's box, grown by BBox::grow and so free of NaN.
  double distance(std::size_t i, math::Vec3 p) const { return grown_box_distance(nodes_[i].bbox, p); }
  // An inner node's start is its first child once split (never the root), else 0.
  std::size_t first_child(std::size_t i) {
    const std::size_t first = nodes_[i].start;
    return first != 0 ? first : split(i);
  }
  std::size_t item(std::size_t k) const { return items_[k]; }

 private:
  // A node over items_[start, start + count) with its box; a leaf when it has at most LEAF_MAX items, as in
  // every built tree.
  std::size_t add(std::size_t start, std::size_t count);
  std::size_t split(std::size_t i);

  const TriIndex& index_;
  std::vector<std::size_t> items_;
  std::vector<bvh::Node> nodes_;  // reserved for the whole tree, so references stay valid while it grows
  std::vector<std::pair<std::size_t, std::size_t>> ranges_;  // (start, count) in items_ of each node
  // (total key of the centre on the split axis, item) of the node being split: ordered as one number, they order
  // the items as the built tree's comparison does.
  std::unique_ptr<OrderKey[]> keys_;
  // Each item's box centre, x y z, at 3 * item.
  std::unique_ptr<double[]> centres_;
  // Every box finite: boxes and spreads then grow without NaN tests.
  bool finite_ = true;
};

// Walks the tree nearer child first, skipping nodes farther than the best so far. measure(item) gives
// (distance, point) of one item; an equal distance goes to the smaller item. Items and nodes farther than
// bound are skipped, so a bound at or above the nearest distance gives the same answer, and a lower one none.
// With the items' boxes (each holding every point its item can answer), the items of a leaf are measured
// nearest box first, and one whose box lies farther than the best so far is not: it could neither win nor tie.
// Tree is BuiltTree or LazyTriTree.
template <class Tree, class Measure>
Best nearest_in(Tree& tree, math::Vec3 p, Measure&& measure, double bound = INFINITY,
                std::span<const math::BBox> item_boxes = {}) {
  Best best;
  if (tree.empty()) return best;
  // Each node waits with its box distance, worked out once when its parent was opened.
  struct Waiting {
    std::size_t node;
    double distance;
  };
  std::array<Waiting, consts::SEARCH_STACK> stack;
  std::size_t top = 0;
  stack[top++] = {0, tree.distance(0, p)};
  while (top > 0) {
    const Waiting next = stack[--top];
    const bvh::Node& node = tree.node(next.node);
    if (next.distance > (best.found ? best.distance : bound)) continue;
    if (node.count > 0) {
      auto take = [&](std::size_t item) {
        const auto [d, q] = measure(item);
        if (!best.found ? !(d > bound) : d < best.distance || (d == best.distance && item < best.item)) {
          best = Best{d, q, item, true};
        }
      };
      if (item_boxes.empty() || node.count > LEAF_MAX) {
        for (std::size_t k = node.start; k < node.start + node.count; ++k) take(tree.item(k));
        continue;
      }
      // Nearest box first; the answer does not depend on the order.
      std::array<std::pair<double, std::size_t>, LEAF_MAX> by_box;
      for (std::size_t k = 0; k < node.count; ++k) {
        const std::size_t item = tree.item(node.start + k);
        by_box[k] = {box_distance(item_boxes[item], p), item};
      }
      std::sort(by_box.begin(), by_box.begin() + static_cast<std::ptrdiff_t>(node.count),
                [](const auto& x, const auto& y) { return base::total_less_then_index(x.first, x.second, y.first, y.second); });
      for (std::size_t k = 0; k < node.count; ++k) {
        if (by_box[k].first > (best.found ? best.distance : bound)) break;
        take(by_box[k].second);
      }
      continue;
    }
    if (top + 2 > stack.size()) base::panic("box hierarchy deeper than the search stack");
    const std::size_t first = tree.first_child(next.node);
    const double d0 = tree.distance(first, p);
    const double d1 = tree.distance(first + 1, p);
    // The nearer child goes on top; the first child wins a tie.
    if (d1 < d0) {
      stack[top++] = {first, d0};
      stack[top++] = {first + 1, d1};
    } else {
      stack[top++] = {first + 1, d1};
      stack[top++] = {first, d0};
    }
  }
  return best;
}

// nearest_in over a built hierarchy.
template <class Measure>
Best nearest_item(const bvh::Bvh& tree, math::Vec3 p, Measure&& measure, double bound = INFINITY,
                  std::span<const math::BBox> item_boxes = {}) {
  BuiltTree built{tree};
  return nearest_in(built, p, std::forward<Measure>(measure), bound, item_boxes);
}

}  // namespace cadkernel::query::detail
