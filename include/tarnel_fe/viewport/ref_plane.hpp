// The three standard planes the canvas, the inspector and the sketch start name alike.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarnel_fe::viewport::scene {

// The standard planes; the numbers are the rectangle kinds.
enum class RefPlane : std::uint8_t { Top = 0, Front = 1, Right = 2 };
// "Top", "Front", "Right".
std::string_view name_of(RefPlane plane);

}  // namespace tarnel_fe::viewport::scene
