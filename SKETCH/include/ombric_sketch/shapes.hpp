// What the shape builders hand back, and the circle through three positions.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "ombric_sketch/model/vec2.hpp"

namespace ombric_sketch::shapes {

// The four curves of a closed four-sided shape in loop order: a rectangle's bottom, right, top and left
// lines; a slot's first side, second-end cap, second side and first-end cap.
using Sides = std::array<std::uint64_t, 4>;

struct CenterRectangle {
  Sides sides;
  std::uint64_t first_diagonal = 0;   // lower left to upper right (corner 1 to corner 3)
  std::uint64_t second_diagonal = 0;  // lower right to upper left (corner 2 to corner 4)
  std::uint64_t center = 0;           // the point both diagonals are halved by

  friend bool operator==(const CenterRectangle&, const CenterRectangle&) = default;
};

struct Polygon {
  std::vector<std::uint64_t> edges;
  std::uint64_t guide = 0;  // the construction circle the vertices or sides touch
  std::uint64_t group = 0;

  friend bool operator==(const Polygon&, const Polygon&) = default;
};

struct CenterSlot {
  Sides sides;
  std::uint64_t center = 0;

  friend bool operator==(const CenterSlot&, const CenterSlot&) = default;
};

// Centre and radius of the circle through three positions; nothing when they are (nearly) in a line or
// the circle cannot be represented.
std::optional<std::pair<model::Vec2, double>> circle_through(model::Vec2 a, model::Vec2 b, model::Vec2 c);

}  // namespace ombric_sketch::shapes
