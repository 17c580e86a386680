// The key of a profile region: the (entity, segment) pairs of its wire's edges. Apart from the profile so that
// values naming a region carry it without the profile's curves.
#pragma once

#include <compare>
#include <cstdint>
#include <utility>
#include <vector>

namespace ombric_sketch::profile {

struct ClosedWire;

// The (entity, segment) pairs of a wire's edges, sorted and without repeats.
struct RegionKey {
  std::vector<std::pair<std::uint64_t, std::uint32_t>> pairs;

  friend bool operator==(const RegionKey&, const RegionKey&) = default;
  friend auto operator<=>(const RegionKey&, const RegionKey&) = default;

  static RegionKey of(const ClosedWire& wire);
};

}  // namespace ombric_sketch::profile
