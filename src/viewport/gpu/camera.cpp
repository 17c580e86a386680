// The orbit camera as the renderer's camera.
#include <algorithm>
#include <cmath>

#include "tarnel_fe/viewport/gpu.hpp"

namespace tarnel_fe::viewport::gpu {
namespace {

namespace math = cadkernel::math;

// Smallest scene radius (f64 machine epsilon), so a point-sized box keeps a depth range.
constexpr double MIN_SCENE_RADIUS = 2.220446049250313e-16;

math::Vec3 f64_of(const nav::Vec3f& v) { return {v.x, v.y, v.z}; }

// The rotation taking local x, y, z to R, U and −F: a turn of 90° − elevation about X, then of the azimuth
// about Z; w ≥ 0 as `look` gives it.
ombric_core::camera::Quat orientation(float azimuth, float elevation) {
  const double a = static_cast<double>(azimuth * nav::DEG) / 2.0;
  const double t = (math::PI / 2.0 - static_cast<double>(elevation * nav::DEG)) / 2.0;
  const double sz = std::sin(a), cz = std::cos(a), sx = std::sin(t), cx = std::cos(t);
  ombric_core::camera::Quat q{cz * sx, sz * sx, cx * sz, cz * cx};
  if (q.w < 0.0) q = {-q.x, -q.y, -q.z, -q.w};
  return q;
}

}  // namespace

ombric_core::camera::Camera core_camera(const nav::Camera& camera, float w, float h,
                                        const std::optional<nav::Box3f>& bounds) {
  ombric_core::camera::Camera c = ombric_core::camera::Camera::default_();
  c.rotation = orientation(camera.azimuth, camera.elevation);
  c.target = f64_of(camera.target);
  c.view_height = camera.height;
  c.fov_y = math::PI / 6.0;
  c.size_px = {w, h};
  c.orthographic = camera.orthographic;
  if (bounds && bounds->finite()) {
    const math::BBox box{f64_of(bounds->min), f64_of(bounds->max)};
    c.frame_box = box;
    c.scene_centre = (box.min + box.max) / 2.0;
    c.scene_radius = std::max((box.max - box.min).length() / 2.0, MIN_SCENE_RADIUS);
  }
  return c;
}

}  // namespace tarnel_fe::viewport::gpu
