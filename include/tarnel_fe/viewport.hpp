// Small helpers of the 3D viewport: model points on screen with the orbit camera, the hole of the armed Hole
// command under the pointer, and angle texts.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "cadkernel/math.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/viewport/nav.hpp"
#include "tarnel_fe/viewport/scene.hpp"

namespace ombric_core::camera {
struct Camera;
}

namespace tarnel_fe::viewport {

struct HoleUnder {
  bool found = false;
  std::size_t index = 0;
  friend bool operator==(HoleUnder, HoleUnder) = default;
};

// The hole (model positions, in the command's order) nearest the pointer on screen within 12 points, the
// first on a tie; `origin` is the viewport's top-left corner, pointer and origin in points.
HoleUnder hole_under(const ombric_core::camera::Camera& camera, cadkernel::math::Vec2 origin,
                     cadkernel::math::Vec2 pointer, std::span<const cadkernel::math::Vec3> holes);

// The screen point (GUI points) of a model point with the orbit camera on the viewport rectangle.
std::array<float, 2> screen_at(const nav::Camera& camera, const layout::Rect& rect, scene::F3 point);
// The screen rectangle of a box's corners on a w × h view whose top-left corner is (0, 0).
layout::Rect projected(const nav::Camera& camera, float w, float h, const scene::Box& box);

// Degrees to a tenth, halves away from zero, a trailing ".0" dropped, minus as U+2212: "12.3°", "−5°", "0°".
std::string angle_text(double degrees);

}  // namespace tarnel_fe::viewport
