// The invariant of reference pictures.
#include "ombric_sketch/picture.hpp"

#include <cmath>

#include "ombric_sketch/tolerance.hpp"

namespace ombric_sketch::picture {

std::expected<void, std::string> Picture::validate() const {
  const bool ok = pixel_width != 0 && pixel_height != 0 && origin.is_finite() && std::isfinite(width) &&
                  width > tolerance::zero_length && std::isfinite(angle) && opacity >= 0.0 && opacity <= 1.0;
  if (!ok) return std::unexpected("Picture needs pixels, a positive width and opacity 0 to 1");
  return {};
}

}  // namespace ombric_sketch::picture
