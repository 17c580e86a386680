// Relations and dimensions added until nothing in a sketch can move, each at the value the geometry
// already has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace ombric_sketch::fully_define {

struct DefineOptions {
  std::optional<std::vector<std::uint64_t>> selection;  // entity ids; absent: the whole sketch
  bool relations = true;                                // relations between existing geometry
  bool dimensions = true;                               // sizes and positions

  friend bool operator==(const DefineOptions&, const DefineOptions&) = default;
};

struct DefineResult {
  std::vector<std::uint64_t> relations;   // in the order added
  std::vector<std::uint64_t> dimensions;  // with the origin coincidences, in the order added
  std::size_t degrees_of_freedom = 0;     // left afterwards

  friend bool operator==(const DefineResult&, const DefineResult&) = default;
};

}  // namespace ombric_sketch::fully_define
