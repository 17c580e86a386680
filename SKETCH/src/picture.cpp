// Reference pictures: their invariant, and placing, finding and calibrating them in a sketch.
#include "ombric_sketch/picture.hpp"

#include <cmath>

#include "ombric_sketch/model.hpp"
#include "ombric_sketch/tolerance.hpp"

namespace ombric_sketch::picture {

namespace {

// One message covers each test in validate, so a caller learns that the picture was refused but
// not which field caused it.
constexpr const char* invalid = "Picture needs pixels, a positive width and opacity 0 to 1";

}  // namespace

// Both add_picture and place_picture pass through here before storing. picture_at relies on the
// result: it divides by pixel_width and by the squared side lengths, so zero pixel counts or a
// vanishing width would break it. A NaN opacity fails both comparisons and is refused.
std::expected<void, std::string> Picture::validate() const {
  const bool ok = pixel_width != 0 && pixel_height != 0 && origin.is_finite() && std::isfinite(width) &&
                  width > tolerance::ZERO_LENGTH && std::isfinite(angle) && opacity >= 0.0 && opacity <= 1.0;
  if (!ok) return std::unexpected(invalid);
  return {};
}

}  // namespace ombric_sketch::picture

namespace ombric_sketch::model {

using picture::Picture;

std::expected<std::uint64_t, std::string> Sketch::add_picture(std::string image, std::uint32_t pixel_width,
                                                              std::uint32_t pixel_height, double x, double y,
                                                              double width) {
  Picture p{std::move(image), pixel_width, pixel_height, {x, y}, width, 0.0, 1.0, false};
  if (auto ok = p.validate(); !ok) return std::unexpected(std::move(ok.error()));
  // The id is taken only after validation, so a refused picture returns before this call.
  const std::uint64_t id = this->id();
  pictures.insert(id, std::move(p));
  return id;
}

// The walk runs from the last stored picture to the first, so where pictures overlap the later one
// is found. Locked pictures are found too.
std::optional<std::uint64_t> Sketch::picture_at(double x, double y) const {
  const Vec2 at{x, y};
  for (std::size_t i = pictures.size(); i-- > 0;) {
    const Picture& p = pictures.values[i];
    const double w = p.width;
    // Height is not stored but follows the pixel ratio: width 10 with 400 by 200 pixels gives 5.
    const double h = w * static_cast<double>(p.pixel_height) / static_cast<double>(p.pixel_width);
    const Vec2 u = w * Vec2{std::cos(p.angle), std::sin(p.angle)};
    const Vec2 v = h * Vec2{-std::sin(p.angle), std::cos(p.angle)};
    const Vec2 d = at - p.origin;
    // Dividing by the squared side turns the offset into a fraction of that side, so rotation
    // needs no special case. With width 10, angle 0 and a point 4 along, s is 40 / 100 = 0.4.
    // Borders count as inside.
    const double s = d.dot(u) / u.dot(u);
    const double t = d.dot(v) / v.dot(v);
    if (s >= 0.0 && s <= 1.0 && t >= 0.0 && t <= 1.0) return pictures.ids[i];
  }
  return std::nullopt;
}

std::expected<Picture*, std::string> Sketch::movable(std::uint64_t id) {
  Picture* p = pictures.get_mut(id);
  if (p == nullptr) return std::unexpected("Unknown picture");
  if (p->locked) return std::unexpected("The picture is locked");
  return p;
}

std::expected<void, std::string> Sketch::place_picture(std::uint64_t id, double x, double y, double width,
                                                       double angle) {
  auto p = movable(id);
  if (!p) return std::unexpected(std::move(p.error()));
  // The change is made on a copy, so a failed validation leaves the stored picture as it was.
  Picture placed = **p;
  placed.origin = {x, y};
  placed.width = width;
  placed.angle = angle;
  if (auto ok = placed.validate(); !ok) return std::unexpected(std::move(ok.error()));
  **p = std::move(placed);
  return {};
}

std::expected<void, std::string> Sketch::calibrate_picture(std::uint64_t id, double x1, double y1, double x2,
                                                           double y2, double distance) {
  const Vec2 p1{x1, y1};
  const double d = p1.distance({x2, y2});
  if (d <= tolerance::ZERO_LENGTH || distance <= tolerance::ZERO_LENGTH || !std::isfinite(distance))
    return std::unexpected("Calibrate with two distinct points and a positive distance");
  auto p = movable(id);
  if (!p) return std::unexpected(std::move(p.error()));
  const double k = distance / d;
  // Scaling about p1 keeps that point of the image in place. With p1 (2, 0), the second point (4,
  // 0) and distance 6, k is 3: an origin at (0, 0) moves to (-4, 0) and width 10 becomes 30.
  const Vec2 origin = p1 + k * ((*p)->origin - p1);
  return place_picture(id, origin.x, origin.y, (*p)->width * k, (*p)->angle);
}

}  // namespace ombric_sketch::model
