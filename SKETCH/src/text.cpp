// Checks of text entities.
#include "ombric_sketch/text.hpp"

#include <cmath>

#include "ombric_sketch/tolerance.hpp"

namespace ombric_sketch::text {

namespace {

bool closed_contour(const std::vector<model::Vec2>& c) {
  if (c.size() < 3 || c.size() % 2 == 0) return false;
  for (const model::Vec2& p : c)
    if (!p.is_finite()) return false;
  return c.front() == c.back();
}

}  // namespace

std::expected<void, std::string> validate(std::span<const std::vector<model::Vec2>> contours, double angle,
                                          double height) {
  bool ok = std::isfinite(angle) && std::isfinite(height) && height > tolerance::min_text_height;
  for (const auto& c : contours) ok = ok && closed_contour(c);
  if (!ok) return std::unexpected("Text needs a finite angle, positive height and closed contours");
  return {};
}

}  // namespace ombric_sketch::text
