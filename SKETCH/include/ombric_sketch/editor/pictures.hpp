// Reference pictures as the host draws them under the sketch.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ombric_sketch/model/vec2.hpp"

namespace ombric_sketch::editor::pictures {

// One picture's placement: its corners in model mm, counter-clockwise from the lower-left one (the
// origin), then along the width, the far corner and up the height.
struct PictureView {
  std::string asset;  // the image's name
  std::uint64_t id = 0;
  std::array<model::Vec2, 4> corners{};
  double opacity = 0.0;
  bool locked = false;
  bool missing = false;  // the host has no image under `asset`

  friend bool operator==(const PictureView&, const PictureView&) = default;
};

}  // namespace ombric_sketch::editor::pictures
