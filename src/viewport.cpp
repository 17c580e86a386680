// Small helpers of the 3D viewport.
#include "tarnel_fe/viewport.hpp"

#include <fmt/format.h>

#include <cmath>

#include "ombric_core/camera.hpp"

namespace tarnel_fe::viewport {
namespace {

// A hole this many points from the pointer or nearer is under it.
constexpr double HOLE_REACH = 12.0;

}  // namespace

HoleUnder hole_under(const ombric_core::camera::Camera& camera, cadkernel::math::Vec2 origin,
                     cadkernel::math::Vec2 pointer, std::span<const cadkernel::math::Vec3> holes) {
  HoleUnder best;
  double best_d = 0.0;
  for (std::size_t i = 0; i < holes.size(); ++i) {
    const auto s = camera.project(holes[i]);
    const double d = std::hypot(origin.x + s.x - pointer.x, origin.y + s.y - pointer.y);
    // A NaN distance fails both tests.
    if (!(d <= HOLE_REACH) || (best.found && !(d < best_d))) continue;
    best = {true, i};
    best_d = d;
  }
  return best;
}

std::string angle_text(double degrees) {
  double v = std::round(degrees * 10.0) / 10.0;
  if (v == 0.0) v = 0.0;
  std::string s = fmt::format("{:.1f}", v);
  if (s.ends_with(".0")) s.resize(s.size() - 2);
  if (s.starts_with('-')) s.replace(0, 1, "\u2212");
  return s + "\u00B0";
}

}  // namespace tarnel_fe::viewport
