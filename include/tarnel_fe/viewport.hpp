// Small helpers of the 3D viewport: model points on screen with the orbit camera, the hole of the armed Hole
// command under the pointer, and angle texts.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "cadkernel/math.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/viewport/nav.hpp"
#include "tarnel_fe/viewport/scene.hpp"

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
// The same for the front tab's armed Hole command, its places laid on the plane of its holes; nothing found
// without a Hole with a placement.
HoleUnder hole_under(const state::AppState& app, const ombric_core::camera::Camera& camera,
                     cadkernel::math::Vec2 origin, cadkernel::math::Vec2 pointer);

// The drag handle of the front tab's section while Inspect is open on it: the section plane (through the
// section's origin moved by its offset along the normal), the centre of the plane's patch over the shown
// model, the handle's direction (the normal, reversed when flipped), the offset and the sign (+1, or -1
// when flipped).
struct SectionHandle {
  cadkernel::math::Frame plane;
  std::array<double, 3> centre{};
  cadkernel::math::Vec3 direction;
  double offset = 0;
  double sign = 1;
  friend bool operator==(const SectionHandle&, const SectionHandle&) = default;
};
// None without a section, with Inspect closed or with a normal that is zero or not finite.
std::optional<SectionHandle> section_handle(const state::AppState& app);

// A handle's arrow on screen (points): the base, the unit direction, the tip 52 points along it, the value
// chip 12 points right of and below the tip (`chip_width` wide, 20 high), and the box that takes the
// pointer: all of these padded by 12 points.
struct HandleArrow {
  std::array<float, 2> base{};
  std::array<float, 2> dir{};
  std::array<float, 2> tip{};
  layout::Rect chip;
  layout::Rect box;
};
// None when the direction shows (nearly) end on or anything is not finite.
std::optional<HandleArrow> handle_arrow(const nav::Camera& camera, const layout::Rect& rect, scene::F3 base,
                                        scene::F3 direction, float chip_width);
// Points on screen of one model unit from `base` along the unit `direction`, at least 1.1920929e-7.
float unit_on_screen(const nav::Camera& camera, const layout::Rect& rect, const std::array<double, 3>& base,
                     const std::array<double, 3>& direction);
// The value a handle drag gives: the total drag (points) along the arrow's unit screen direction, in model
// units, added to the value before the drag and rounded to the nearest multiple of `step`; the value before
// when one unit spans under 0.05 points.
double dragged_value(double before, std::array<float, 2> drag, std::array<float, 2> dir, float unit, double step);

// The screen point (GUI points) of a model point with the orbit camera on the viewport rectangle.
std::array<float, 2> screen_at(const nav::Camera& camera, const layout::Rect& rect, scene::F3 point);
// The screen rectangle of a box's corners on a w × h view whose top-left corner is (0, 0).
layout::Rect projected(const nav::Camera& camera, float w, float h, const scene::Box& box);

// Degrees to a tenth, halves away from zero, a trailing ".0" dropped, minus as U+2212: "12.3°", "−5°", "0°".
std::string angle_text(double degrees);

}  // namespace tarnel_fe::viewport
