// What sweep chaining and the path checks share: the representative of each point through coincident
// relations (the smallest id of its joined group) and the curves that take part (not construction).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "ombric_sketch/sketch3d/model.hpp"

namespace ombric_sketch::sketch3d::path {

class PointAliases {
 public:
  explicit PointAliases(const model::Sketch3& s);
  std::uint64_t representative(std::uint64_t point) const;

 private:
  std::map<std::uint64_t, std::uint64_t> larger_to_smaller_;
};

struct PathCurve {
  std::uint64_t entity = 0;
  std::uint64_t start = 0;  // representative point of each end
  std::uint64_t end = 0;
  Curve3 curve;
};

// The curves in ascending entity id, less construction and entities whose points do not resolve.
std::vector<PathCurve> path_curves(const model::Sketch3& s, const PointAliases& aliases);

}  // namespace ombric_sketch::sketch3d::path
