// What would make a sweep along a 3D sketch fail or look wrong: one sentence and a model position each.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ombric_sketch/plane.hpp"

namespace ombric_sketch::sketch3d::check {

enum class PathProblemKind : std::uint8_t { Branch = 0, Gap = 1, SharpCorner = 2, SelfTouch = 3 };

struct PathProblem {
  std::vector<std::uint64_t> entities;
  std::string message;
  plane::Vec3 at;
  PathProblemKind kind = PathProblemKind::Branch;
  friend bool operator==(const PathProblem&, const PathProblem&) = default;
};

}  // namespace ombric_sketch::sketch3d::check
