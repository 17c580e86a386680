// Reference picture keys and markup stroke points.
#include "tarnel_fe/viewport/lists.hpp"

#include <cmath>

namespace tarnel_fe::viewport {

// The document's number comes before the name, so one name in two documents gives two keys:
// document 7 and "a" make "DocId(7)/a".
std::string picture_key(state::document::DocId doc, std::string_view name) {
  std::string key = "DocId(" + std::to_string(doc.value) + ")/";
  key += name;
  return key;
}

namespace markup {

std::vector<std::array<double, 3>> on_model(const ombric_core::camera::Camera& camera, const layout::Rect& rect,
                                            std::span<const std::array<float, 2>> stroke,
                                            const std::array<double, 3>& anchor) {
  // 2^-52: a ray closer than this to the plane's direction never meets it.
  constexpr double PARALLEL = 2.220446049250313e-16;
  const double w = double(rect.x1) - double(rect.x0), h = double(rect.y1) - double(rect.y0);
  // The plane passes through the anchor and faces along the ray at the middle of the view. Camera
  // rays take coordinates relative to the rectangle's corner, hence the subtraction below.
  const cadkernel::math::Vec3 n = camera.ray(w / 2.0, h / 2.0).dir;
  const cadkernel::math::Vec3 a{anchor[0], anchor[1], anchor[2]};
  std::vector<std::array<double, 3>> out;
  out.reserve(stroke.size());
  for (const auto& p : stroke) {
    const auto ray = camera.ray(double(p[0]) - double(rect.x0), double(p[1]) - double(rect.y0));
    const double s = ray.dir.dot(n);
    // Skipped points leave no gap, so the result can be shorter than the stroke and its indices
    // need not match.
    if (std::abs(s) <= PARALLEL) continue;
    // An offset of 10 along the normal with s at 0.5 gives t = 20.
    const double t = (a - ray.origin).dot(n) / s;
    const cadkernel::math::Vec3 q = ray.origin + t * ray.dir;
    out.push_back({q.x, q.y, q.z});
  }
  return out;
}

}  // namespace markup
}  // namespace tarnel_fe::viewport
