// Text entities in sketches: the check of their stored outline, angle and height.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <vector>

#include "ombric_sketch/model/vec2.hpp"

namespace ombric_sketch::text {

// Every contour closed (first point equal to last), odd-sized with at least 3 points and finite;
// the angle finite; the height finite and above the minimum. No contours at all is valid.
std::expected<void, std::string> validate(std::span<const std::vector<model::Vec2>> contours, double angle,
                                          double height);

}  // namespace ombric_sketch::text
