// The viewport's grid on a plane in space, as strokes of segments grouped by emphasis and fade level.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tarnel_fe::viewport::grid {

struct Segment {
  std::array<double, 3> a{};
  std::array<double, 3> b{};
  friend bool operator==(const Segment&, const Segment&) = default;
};

struct Stroke {
  std::vector<Segment> segments;
  // 1 to 4; 4 fully shown.
  std::uint64_t level = 4;
  // Every fifth line, counting from the one through the origin.
  bool major = false;
  friend bool operator==(const Stroke&, const Stroke&) = default;
};

struct Grid {
  std::array<double, 3> origin{};
  // Unit axes in the plane.
  std::array<double, 3> u{1, 0, 0};
  std::array<double, 3> v{0, 1, 0};
  // Model units between neighbouring lines.
  double spacing = 10.0;

  // 113 lines per axis out to 56 spacings, 8 segments each, fading from 0.45 of that radius to nothing at
  // it; strokes in the order their (major, level) pair first appears, at most 8.
  std::vector<Stroke> strokes() const;
  friend bool operator==(const Grid&, const Grid&) = default;
};

}  // namespace tarnel_fe::viewport::grid
