// What a distance dimension measures at each end: a point, a line, or a circle's or arc's centre, near
// edge or far edge.
#pragma once

#include <cstdint>
#include <optional>

#include "ombric_sketch/model/constraint.hpp"

namespace ombric_sketch::arc_condition {

// One end of a distance dimension.
struct DimensionEnd {
  enum class Kind : std::uint8_t { Point, Line, Round };
  Kind kind = Kind::Point;
  std::uint64_t id = 0;  // point, line, or circle or arc
  // For a Round: the edge measured to, or the centre when absent.
  std::optional<model::ArcCondition> condition;

  friend bool operator==(const DimensionEnd&, const DimensionEnd&) = default;
};

}  // namespace ombric_sketch::arc_condition
