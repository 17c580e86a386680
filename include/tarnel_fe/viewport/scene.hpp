// What the 3D viewport shows beside the design: the reference-plane rectangles.
#pragma once

#include <cstdint>

namespace tarnel_fe::viewport::scene {

// A standard plane's rectangle: corners (ua, va) and (ub, vb) in the plane's axes. Kind 0 the XY (Top) plane
// (x, y at z = 0, normal +Z), 1 the XZ (Front) plane (x, z at y = 0, normal −Y), 2 the YZ (Right) plane
// (y, z at x = 0, normal +X).
struct PlaneRect {
  float ua = 0.0f;
  float va = 0.0f;
  float ub = 0.0f;
  float vb = 0.0f;
  std::uint8_t kind = 0;
  friend bool operator==(const PlaneRect&, const PlaneRect&) = default;
};

// The rectangle kind of a selection item's standard plane (0 Front, 1 Top, 2 Right): 1, 0, 2. None past 2.
inline constexpr std::uint8_t NO_KIND = 0xFF;
inline constexpr std::uint8_t kind_of_item_plane(std::uint8_t item_plane) {
  return item_plane == 0 ? 1 : item_plane == 1 ? 0 : item_plane == 2 ? 2 : NO_KIND;
}

}  // namespace tarnel_fe::viewport::scene
