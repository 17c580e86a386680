// A reference picture placed in a sketch: image key, pixel size and its placement in sketch coordinates.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "ombric_sketch/model/vec2.hpp"

namespace ombric_sketch::picture {

struct Picture {
  std::string image;  // key by which the host finds the image data
  std::uint32_t pixel_width = 0;
  std::uint32_t pixel_height = 0;
  model::Vec2 origin;  // lower-left corner
  double width = 0.0;  // mm along the picture's x; its height follows the pixel aspect
  double angle = 0.0;  // radians from the sketch x axis, about origin
  double opacity = 0.0;
  bool locked = false;

  friend bool operator==(const Picture&, const Picture&) = default;

  // Pixels in both directions, a finite placement, a width above the length floor, opacity 0 to 1.
  std::expected<void, std::string> validate() const;
};

}  // namespace ombric_sketch::picture
