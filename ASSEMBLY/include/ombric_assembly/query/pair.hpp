// What the library keeps about a pair of placed parts: the pair's key, the nearest gap between them and
// their common volume.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cadkernel/topo.hpp"
#include "ombric_assembly/resolve/key.hpp"

namespace ombric_assembly::query {

// The key of a pair of placed parts: both parts with their cut chains, and the second's placement seen
// from the first as twelve numbers in millionths (halves away from zero, saturating, NaN as 0).
struct PairKey {
  resolve::PartKey first;
  std::optional<std::string> first_cut;
  resolve::PartKey second;
  std::optional<std::string> second_cut;
  std::array<std::int64_t, 12> relative{};

  friend bool operator==(const PairKey&, const PairKey&) = default;
};
struct PairKeyHash {
  std::size_t operator()(const PairKey& key) const;
};

// How near two placed parts come: some body pair within the limit at the smallest distance found (0 when
// one lies inside the other), or none within the limit asked.
struct Gap {
  struct Near {
    double distance = 0.0;
    friend bool operator==(const Near&, const Near&) = default;
  };
  struct Beyond {
    double limit = 0.0;
    friend bool operator==(const Beyond&, const Beyond&) = default;
  };
  using Kind = std::variant<Near, Beyond>;
  Kind kind;

  friend bool operator==(const Gap&, const Gap&) = default;
};

// The common volume of a pair: its volume (mm³), its solids in the first part's coordinates, and the last
// sentence of a body pair whose common volume could not be built.
struct Common {
  double volume = 0.0;
  std::vector<cadkernel::topo::Solid> solids;
  std::optional<std::string> message;
};

}  // namespace ombric_assembly::query
