// Pieces the 3D sketch editor's paint list, picking and box selection share: a sketch plane's outline square
// and the pixel distance from the pointer to one shown segment.
#pragma once

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "ombric_sketch/sketch3d/editor.hpp"

namespace ombric_sketch::sketch3d::editor {

// The outline every sketch plane is drawn and picked by: 50 mm about its origin whatever the display unit.
inline std::vector<Vec3> sketch_plane_outline3(const model::Plane3& plane) {
  return plane_outline(plane.origin, plane.normal, perpendicular_to(plane.normal), PLANE_HALF_MM);
}

// The foot of (x, y) on the view segment a–b: its parameter in [0, 1] (0 on a zero-length segment) and its
// distance in pixels.
struct SegmentFoot3 {
  double t = 0.0;
  double distance = 0.0;
};

inline SegmentFoot3 segment_foot3(std::pair<double, double> a, std::pair<double, double> b, double x, double y) {
  const double ex = b.first - a.first, ey = b.second - a.second;
  const double len2 = ex * ex + ey * ey;
  double t = 0.0;
  if (len2 != 0.0) t = std::clamp(((x - a.first) * ex + (y - a.second) * ey) / len2, 0.0, 1.0);
  return {t, std::hypot(x - (a.first + t * ex), y - (a.second + t * ey))};
}

}  // namespace ombric_sketch::sketch3d::editor
