// The camera the host hands to the 3D sketch editor: a row-major clip matrix and the view size, relating
// view positions (pixels, y down, origin top left) to points in space.
#pragma once

#include <array>
#include <optional>
#include <utility>

#include "ombric_sketch/plane.hpp"

namespace ombric_sketch::sketch3d::view {

using plane::Vec3;

struct View3 {
  // Row r gives clip coordinate r of (x, y, z, 1); row 3 is the clip w.
  std::array<double, 16> matrix{};
  double width = 0.0;
  double height = 0.0;

  friend bool operator==(const View3&, const View3&) = default;

  // The view position of p; none unless p is in front of the camera (clip w > 0).
  std::optional<std::pair<double, double>> project(Vec3 p) const;
  // The point seen at (x, y) at normalised depth d (0 near, 1 far); none when the matrix cannot be inverted there.
  std::optional<Vec3> unproject(double x, double y, double depth) const;
  // The line of sight through (x, y): origin on the near plane, unit direction away from the camera.
  std::optional<std::pair<Vec3, Vec3>> ray(double x, double y) const;
};

}  // namespace ombric_sketch::sketch3d::view
