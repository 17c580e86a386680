// Building the box tree by median splits and walking it with explicit stacks.
#include "cadkernel/bvh.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <memory>
#include <utility>

#include "base/order.hpp"
#include "cadkernel/tolerance.hpp"
#include "slab.hpp"

namespace cadkernel::bvh {
namespace {

using math::BBox;
using math::Vec3;

// Leaves hold at most this many items.
constexpr std::size_t LEAF_ITEMS = 4;
// Waiting nodes a walk keeps without allocating.
constexpr std::size_t WALK_STACK = 64;

// An axis other than 0 or 1 reads z.
double along(Vec3 v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

Vec3 centre(const BBox& b) { return (b.min + b.max) / 2.0; }

double diagonal(const BBox& b) { return (b.max - b.min).length(); }

// Nodes below a node of `count` items: two children per split down to leaves.
std::size_t nodes_under(std::size_t count) {
  // The halves must be the ones build makes, count / 2 and the rest, because deferred parts get
  // their slots from this number. Ten items split into 5 and 5, and each 5 into leaves of 2 and 3,
  // so the sum is 2 + 2 + 2 = 6.
  return count <= LEAF_ITEMS ? 0 : 2 + nodes_under(count / 2) + nodes_under(count - count / 2);
}

// Turns a node that holds an item range into a subtree, reordering tree.items within that range
// alone. It views the boxes, centres and keys without owning them, so they must outlive it.
struct Builder {
  std::span<const BBox> boxes;
  // The centre of every box and its total-order keys along x, y and z, worked out once for the splits of
  // all levels.
  std::span<const Vec3> centres;
  std::array<std::span<const std::int64_t>, 3> keys;
  Bvh& tree;
  // Slot of the next child pair: the end of the node list, or a slot laid out before.
  std::size_t next = 0;
  // Nodes of at most this many items are left for later, their slots laid out (none when 0).
  std::size_t defer_at = 0;
  std::vector<std::pair<std::size_t, std::size_t>>* deferred = nullptr;  // (node, first slot below it)

  std::size_t add(const Node& n) {
    // Appends at the end of the list and otherwise fills a slot laid out earlier, so building a
    // deferred part does not grow the vector.
    if (next == tree.nodes.size()) {
      tree.nodes.push_back(n);
    } else {
      tree.nodes[next] = n;
    }
    return next++;
  }

  // A node comes in with start and count naming its items. A leaf stays that way; after a split
  // count is 0 and start is the slot of the first child.
  void build(std::size_t node) {
    const std::size_t start = tree.nodes[node].start;
    const std::size_t count = tree.nodes[node].count;
    // Ranges here hold at least one item, so a defer_at of 0 defers nothing.
    if (count <= defer_at) {
      deferred->emplace_back(node, next);
      // Skips the slots of the whole subtree, so nodes added later land behind them.
      next += nodes_under(count);
      if (tree.nodes.size() < next) tree.nodes.resize(next);
      return;
    }
    const auto range = std::span(tree.items).subspan(start, count);
    BBox bbox;
    BBox spread;
    for (const std::size_t i : range) {
      bbox.grow(boxes[i]);
      spread.grow(centres[i]);
    }
    tree.nodes[node].bbox = bbox;
    if (count <= LEAF_ITEMS) return;

    // The spread of the centres, not of the boxes, picks the axis; ties go to x, then y.
    const Vec3 extent = spread.max - spread.min;
    const int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : extent.y >= extent.z ? 1 : 2;
    const std::size_t half = count / 2;
    // Moves the smaller half to the front without sorting either side. The item index breaks ties,
    // so which items fall in which half does not depend on the order they came in. Nine items give
    // 4 and 5.
    std::nth_element(range.begin(), range.begin() + static_cast<std::ptrdiff_t>(half), range.end(),
                     [key = keys[static_cast<std::size_t>(axis)]](std::size_t a, std::size_t b) {
                       return key[a] < key[b] || (key[a] == key[b] && a < b);
                     });
    // Both children are added before either is built, which keeps them side by side: the walks
    // find the second at start + 1. The node is looked up by index again afterwards because add
    // may move the node list.
    const std::size_t first = add(Node{BBox::empty(), start, half});
    add(Node{BBox::empty(), start + half, count - half});
    tree.nodes[node].start = first;
    tree.nodes[node].count = 0;
    build(first);
    build(first + 1);
  }
};

// The items that take part, the root, and the centres and keys of the splits.
struct TreeSeed {
  // Builder spans point into the centres and keys, so a seed must stay alive while a builder works
  // on it.
  Bvh tree;
  std::vector<Vec3> centres;
  std::array<std::vector<std::int64_t>, 3> keys;
};

TreeSeed seed_tree(std::span<const BBox> boxes) {
  TreeSeed p;
  Bvh& tree = p.tree;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    // A box with min.x above max.x counts as empty and is left out; a NaN compares false and keeps
    // its box in.
    if (!(boxes[i].min.x > boxes[i].max.x)) tree.items.push_back(i);
  }
  if (tree.items.empty()) return p;
  // Splits start above 4 items, so leaves of a split tree hold at least 2, and n items need at
  // most n - 1 nodes. Ten items reserve 12 and use 7.
  tree.nodes.reserve(2 * (tree.items.size() / 2 + 1));
  tree.nodes.push_back(Node{BBox::empty(), 0, tree.items.size()});
  // Indexed by box, not by place in items, so the entries of skipped boxes stay unused.
  p.centres.resize(boxes.size());
  for (auto& k : p.keys) k.resize(boxes.size());
  for (const std::size_t i : tree.items) {
    p.centres[i] = centre(boxes[i]);
    for (std::size_t axis = 0; axis < 3; ++axis)
      p.keys[axis][i] = base::total_key(along(p.centres[i], static_cast<int>(axis)));
  }
  return p;
}

// Slot 0 is the root, so the first child pair goes to slot 1.
Builder builder_over(std::span<const BBox> boxes, TreeSeed& p) {
  return Builder{boxes, p.centres, {p.keys[0], p.keys[1], p.keys[2]}, p.tree, 1};
}

// Walks every pair of leaves whose boxes meet and hands each meeting item pair to visit, which returns
// false to stop the walk.
template <class Visit>
void walk_pairs(const Bvh& a, std::span<const BBox> a_boxes, const Bvh& b, std::span<const BBox> b_boxes,
                double margin, Visit&& visit) {
  if (a.nodes.empty() || b.nodes.empty()) return;
  std::vector<std::pair<std::size_t, std::size_t>> stack{{0, 0}};
  while (!stack.empty()) {
    const auto [ia, ib] = stack.back();
    stack.pop_back();
    const Node& na = a.nodes[ia];
    const Node& nb = b.nodes[ib];
    if (!boxes_meet(na.bbox, nb.bbox, margin)) continue;
    const bool a_leaf = na.count > 0;
    const bool b_leaf = nb.count > 0;
    if (a_leaf && b_leaf) {
      for (std::size_t p = na.start; p < na.start + na.count; ++p) {
        for (std::size_t q = nb.start; q < nb.start + nb.count; ++q) {
          const std::size_t i = a.items[p];
          const std::size_t j = b.items[q];
          // Returning here ends the whole walk, not just this leaf pair.
          if (boxes_meet(a_boxes[i], b_boxes[j], margin) && !visit(i, j)) return;
        }
      }
      continue;
    }
    // A leaf cannot be opened, so the other node is. Of two inner nodes the one with the longer
    // diagonal is opened, and a on a tie.
    const bool open_b =
        a_leaf || (!b_leaf && !nb.bbox.is_empty() && diagonal(na.bbox) < diagonal(nb.bbox));
    if (open_b) {
      stack.push_back({ia, nb.start});
      stack.push_back({ia, nb.start + 1});
    } else {
      stack.push_back({na.start, ib});
      stack.push_back({na.start + 1, ib});
    }
  }
}

// Nodes waiting in a walk: on the stack up to a depth no balanced tree of a kernel body reaches, then on the heap.
class NodeStack {
 public:
  bool empty() const { return top_ == 0 && spill_.empty(); }
  void push(std::size_t n) {
    if (top_ < fixed_.size()) {
      fixed_[top_++] = n;
    } else {
      spill_.push_back(n);
    }
  }
  // Takes spilled nodes first, as they were pushed last. It may be called only while empty() is
  // false.
  std::size_t pop() {
    if (!spill_.empty()) {
      const std::size_t n = spill_.back();
      spill_.pop_back();
      return n;
    }
    return fixed_[--top_];
  }

 private:
  std::array<std::size_t, WALK_STACK> fixed_;
  std::size_t top_ = 0;
  std::vector<std::size_t> spill_;
};

// Collects the items of every leaf reached through nodes that pass the test into found, ascending.
template <class Test>
void collect_into(const Bvh& tree, std::span<const BBox> boxes, Test&& test, std::vector<std::size_t>& found) {
  found.clear();
  if (tree.nodes.empty()) return;
  NodeStack stack;
  stack.push(0);
  while (!stack.empty()) {
    const Node& node = tree.nodes[stack.pop()];
    if (!test(node.bbox)) continue;
    if (node.count == 0) {
      stack.push(node.start);
      stack.push(node.start + 1);
      continue;
    }
    for (std::size_t p = node.start; p < node.start + node.count; ++p) {
      // The box of a leaf passing the test does not settle its items, so they are tested by their
      // own boxes.
      if (test(boxes[tree.items[p]])) found.push_back(tree.items[p]);
    }
  }
  std::sort(found.begin(), found.end());
}

template <class Test>
std::vector<std::size_t> collect(const Bvh& tree, std::span<const BBox> boxes, Test&& test) {
  std::vector<std::size_t> found;
  collect_into(tree, boxes, test, found);
  return found;
}

}  // namespace

bool boxes_meet(const BBox& a, const BBox& b, double margin) {
  return a.min.x <= b.max.x + margin && b.min.x <= a.max.x + margin && a.min.y <= b.max.y + margin &&
         b.min.y <= a.max.y + margin && a.min.z <= b.max.z + margin && b.min.z <= a.max.z + margin;
}

std::optional<std::pair<double, double>> ray_interval(const BBox& box, Vec3 origin, Vec3 direction) {
  double start, end;
  // start and end have no initial value and are read only once the walk has succeeded.
  if (!detail::slab_walk(box, origin, direction, -INFINITY, start, end)) return std::nullopt;
  return std::pair{start, end};
}

bool ray_crosses(const BBox& box, Vec3 origin, Vec3 direction, double t_min) {
  return detail::slab_crossed(box, origin, direction, t_min);
}

// If no box takes part the tree stays without nodes, and the walks then return at once.
Bvh Bvh::new_(std::span<const BBox> boxes) {
  TreeSeed p = seed_tree(boxes);
  if (!p.tree.nodes.empty()) builder_over(boxes, p).build(0);
  return std::move(p.tree);
}

// The caller's boxes are viewed, not copied, and have to live until the last part is built.
struct PartBuild::State {
  std::span<const BBox> boxes;
  TreeSeed seed;
  std::vector<std::pair<std::size_t, std::size_t>> deferred;
};

PartBuild::PartBuild(std::span<const BBox> boxes, std::size_t parts) : state_(std::make_unique<State>()) {
  State& st = *state_;
  st.boxes = boxes;
  st.seed = seed_tree(boxes);
  if (st.seed.tree.nodes.empty()) return;
  Builder top = builder_over(boxes, st.seed);
  const std::size_t n = st.seed.tree.items.size();
  parts = std::max<std::size_t>(parts, 1);
  // Rounded up: 10 items for 4 parts give 3, and the splits into 5 and 5, then 2 and 3, defer four
  // nodes. The number of parts can differ from the request: 100 items for 3 parts give 34 and end
  // as four parts of 25.
  top.defer_at = (n + parts - 1) / parts;
  top.deferred = &st.deferred;
  top.build(0);
}

PartBuild::PartBuild(PartBuild&&) noexcept = default;
PartBuild& PartBuild::operator=(PartBuild&&) noexcept = default;
PartBuild::~PartBuild() = default;

std::size_t PartBuild::parts() const { return state_->deferred.size(); }

// Parts can be built in any order, since they write different node slots and different item
// ranges. Each may be built once: after a split its node no longer holds its item range. An index
// out of range throws from at().
void PartBuild::build_part(std::size_t k) {
  State& st = *state_;
  const auto [node, slot] = st.deferred.at(k);
  Builder below = builder_over(st.boxes, st.seed);
  below.next = slot;
  below.build(node);
}

// Call this after the parts are built; until then a deferred node has an empty box and the slots
// below it are blank.
Bvh PartBuild::finish() && { return std::move(state_->seed.tree); }

std::vector<std::size_t> Bvh::overlapping(std::span<const BBox> boxes, const BBox& query, double margin) const {
  return collect(*this, boxes, [&](const BBox& b) { return boxes_meet(b, query, margin); });
}

void Bvh::overlapping_into(std::span<const BBox> boxes, const BBox& query, double margin,
                           std::vector<std::size_t>& out) const {
  collect_into(*this, boxes, [&](const BBox& b) { return boxes_meet(b, query, margin); }, out);
}

std::vector<std::pair<std::size_t, std::size_t>> Bvh::pairs(std::span<const BBox> boxes, const Bvh& other,
                                                            std::span<const BBox> other_boxes,
                                                            double margin) const {
  std::vector<std::pair<std::size_t, std::size_t>> found;
  walk_pairs(*this, boxes, other, other_boxes, margin, [&](std::size_t i, std::size_t j) {
    found.emplace_back(i, j);
    return true;
  });
  // The walk order depends on the shape of both trees; sorting makes the result ascend by i, then
  // j.
  std::sort(found.begin(), found.end());
  return found;
}

bool Bvh::any_pair(std::span<const BBox> boxes, const Bvh& other, std::span<const BBox> other_boxes,
                   double margin) const {
  bool found = false;
  walk_pairs(*this, boxes, other, other_boxes, margin, [&](std::size_t, std::size_t) {
    // One meeting pair settles the answer, so returning false stops the walk.
    found = true;
    return false;
  });
  return found;
}

std::vector<std::size_t> Bvh::along_ray(std::span<const BBox> boxes, Vec3 origin, Vec3 direction,
                                        double t_min) const {
  return collect(*this, boxes, [&](const BBox& b) { return detail::slab_crossed(b, origin, direction, t_min); });
}

}  // namespace cadkernel::bvh
