// The kernel's spatial index: a binary tree of axis-aligned boxes over a caller's list of item boxes.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "cadkernel/math.hpp"

namespace cadkernel::bvh {

struct Node {
  math::BBox bbox;        // union of the boxes of every item below
  std::size_t start = 0;  // leaf: first position in Bvh::items; inner: index of the first of two children
  std::size_t count = 0;  // leaf: 1 to 4 items; inner: 0
};

// Built once over a list of boxes; every query takes that same list. Results come in ascending item order.
struct Bvh {
  std::vector<Node> nodes;         // node 0 is the root; empty when no item has a box
  std::vector<std::size_t> items;  // item indices, each leaf owning one contiguous range

  // Items whose box is empty on x take no part.
  static Bvh new_(std::span<const math::BBox> boxes);

  // Items whose box meets query, the boxes widened by margin (closed test).
  std::vector<std::size_t> overlapping(std::span<const math::BBox> boxes, const math::BBox& query,
                                       double margin) const;
  // The same items into out (cleared first), reusing its room.
  void overlapping_into(std::span<const math::BBox> boxes, const math::BBox& query, double margin,
                        std::vector<std::size_t>& out) const;
  // The same items in the tree's own order, for callers that order them by a key of their own.
  void overlapping_unordered_into(std::span<const math::BBox> boxes, const math::BBox& query, double margin,
                                  std::vector<std::size_t>& out) const;
  // (item of this, item of other) pairs whose boxes meet, by first then second.
  std::vector<std::pair<std::size_t, std::size_t>> pairs(std::span<const math::BBox> boxes, const Bvh& other,
                                                         std::span<const math::BBox> other_boxes,
                                                         double margin) const;
  bool any_pair(std::span<const math::BBox> boxes, const Bvh& other, std::span<const math::BBox> other_boxes,
                double margin) const;
  // Items whose box the ray origin + t·direction crosses at some t ≥ t_min.
  std::vector<std::size_t> along_ray(std::span<const math::BBox> boxes, math::Vec3 origin, math::Vec3 direction,
                                     double t_min) const;
};

// A tree built in parts that may run side by side, node for node and item for item the tree Bvh::new_ builds.
// The constructor lays out the top of the tree and leaves about `parts` subtrees (fewer than twice as many),
// their node slots reserved; build_part fills one (distinct parts may run at once, each exactly once); finish
// gives the tree once all are built. The boxes must outlive the build.
class PartBuild {
 public:
  PartBuild(std::span<const math::BBox> boxes, std::size_t parts);
  PartBuild(PartBuild&&) noexcept;
  PartBuild& operator=(PartBuild&&) noexcept;
  ~PartBuild();

  std::size_t parts() const;
  void build_part(std::size_t k);
  Bvh finish() &&;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The closed box test with margin used by the queries: on every axis a.min ≤ b.max + m and b.min ≤ a.max + m.
bool boxes_meet(const math::BBox& a, const math::BBox& b, double margin);

// The parameter interval (start, end) of the ray inside the box's slabs; none when it misses the box.
std::optional<std::pair<double, double>> ray_interval(const math::BBox& box, math::Vec3 origin, math::Vec3 direction);

// Whether the ray crosses the box at or after t_min; NaN never crosses.
bool ray_crosses(const math::BBox& box, math::Vec3 origin, math::Vec3 direction, double t_min);

}  // namespace cadkernel::bvh
