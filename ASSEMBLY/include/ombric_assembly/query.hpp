// Placed part occurrences in world space, the keys that cache results about a pair of them, and world
// boxes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cadkernel/math.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_assembly/query/pair.hpp"
#include "ombric_assembly/resolve/types.hpp"

namespace ombric_assembly::query {

// n-fold turning symmetry about the z axis of a frame in part coordinates.
struct Symmetry {
  std::uint64_t order = 0;
  cadkernel::math::Frame axis;
  friend bool operator==(const Symmetry&, const Symmetry&) = default;
};

// One built part occurrence in world space.
struct Placed {
  resolve::PartKey key;
  resolve::Path path;
  cadkernel::math::Transform transform;
  std::vector<cadkernel::topo::Solid> bodies;
  std::vector<cadkernel::math::BBox> boxes;
  std::optional<std::string> cut;
  std::optional<Symmetry> symmetry;
  double density = 1.0;
  std::size_t body_index = 0;
  bool envelope = false;
  std::uint8_t visibility = 2;

  static PairKey key_of(const Placed& first, const cadkernel::math::Transform& relative, const Placed& second);
  // The second's placement in the first's coordinates, exactly.
  static PairKey pair_key(const Placed& first, const Placed& second);
  // The same relative placement with either part's symmetric turns taken out.
  static PairKey gap_key(const Placed& first, const Placed& second);
};

// The twelve numbers of a transform in millionths, as the pair keys hold them.
std::array<std::int64_t, 12> encoded(const cadkernel::math::Transform& transform);

// The built leaves of the tree, in its order.
std::vector<Placed> placed(const resolve::Library& library, const resolve::Resolved& resolved);
// The box of a box's eight corners placed by the frame.
cadkernel::math::BBox world_box(const cadkernel::math::Frame& frame, const cadkernel::math::BBox& local);
// The world box of the leaves under the top-level instances.
cadkernel::math::BBox instances_box(const resolve::Library& library, std::span<const resolve::Leaf> leaves,
                                    std::span<const std::uint64_t> instances);

}  // namespace ombric_assembly::query
