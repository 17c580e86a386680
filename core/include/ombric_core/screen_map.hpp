// A camera's mapping of model points to pixels with its matrices multiplied once, for projecting many points.
#pragma once

#include "cadkernel/math.hpp"
#include "ombric_core/camera.hpp"

namespace ombric_core::camera {

struct ScreenMap {
  // proj × view.
  Mat4 clip{};
  // The view's width and height in pixels, at least 1.
  double width = 1.0;
  double height = 1.0;

  explicit ScreenMap(const Camera& camera);
  // The pixel of a model point: the same value as `Camera::project`.
  math::Vec2 at(math::Vec3 p) const;
  // The clip-space w of a model point: positive in front of the eye (1 everywhere when orthographic).
  double w(math::Vec3 p) const { return clip[3] * p.x + clip[7] * p.y + clip[11] * p.z + clip[15]; }
};

}  // namespace ombric_core::camera
