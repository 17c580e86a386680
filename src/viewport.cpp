// Small helpers of the 3D viewport.
#include "tarnel_fe/viewport.hpp"

#include <fmt/format.h>

#include <cmath>

#include "ombric_core/camera.hpp"
#include "tarnel_fe/engine/command.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/inspect.hpp"
#include "tarnel_fe/viewport/datum.hpp"

namespace tarnel_fe::viewport {
namespace {

// A hole this many points from the pointer or nearer is under it.
constexpr double HOLE_REACH = 12.0;

}  // namespace

HoleUnder hole_under(const ombric_core::camera::Camera& camera, cadkernel::math::Vec2 origin,
                     cadkernel::math::Vec2 pointer, std::span<const cadkernel::math::Vec3> holes) {
  HoleUnder best;
  double best_d = 0.0;
  for (std::size_t i = 0; i < holes.size(); ++i) {
    const auto s = camera.project(holes[i]);
    const double d = std::hypot(origin.x + s.x - pointer.x, origin.y + s.y - pointer.y);
    // A NaN distance fails both tests.
    if (!(d <= HOLE_REACH) || (best.found && !(d < best_d))) continue;
    best = {true, i};
    best_d = d;
  }
  return best;
}

HoleUnder hole_under(const state::AppState& app, const ombric_core::camera::Camera& camera,
                     cadkernel::math::Vec2 origin, cadkernel::math::Vec2 pointer) {
  const state::document::Document* doc = app.front_doc();
  const auto* design = state::design::design(app);
  if (doc == nullptr || design == nullptr || !doc->armed || doc->armed->command != "Hole" || !doc->armed->inputs ||
      doc->armed->centres.empty()) {
    return {};
  }
  std::vector<engine::command::Place> places;
  places.reserve(doc->armed->centres.size());
  for (const auto& c : doc->armed->centres) places.emplace_back(c.at[0], c.at[1]);
  return hole_under(camera, origin, pointer, engine::command::hole_places(design->part(), *doc->armed->inputs, places));
}

std::optional<SectionHandle> section_handle(const state::AppState& app) {
  using cadkernel::math::Vec3;
  const state::document::Document* doc = app.front_doc();
  if (doc == nullptr || !doc->section || state::inspect::inspecting(app) == nullptr) return std::nullopt;
  const state::inspect::Section& cut = *doc->section;
  const Vec3 raw{cut.normal[0], cut.normal[1], cut.normal[2]};
  const double length = std::sqrt(raw.x * raw.x + raw.y * raw.y + raw.z * raw.z);
  if (!(length > 0.0) || !std::isfinite(length)) return std::nullopt;
  const Vec3 n{raw.x / length, raw.y / length, raw.z / length};
  // The second vector of the branch-free orthonormal basis of n.
  const double sigma = std::signbit(n.z) ? -1.0 : 1.0;
  const double a = -1.0 / (sigma + n.z);
  const Vec3 x{n.x * n.y * a, sigma + n.y * n.y * a, -n.y};
  SectionHandle out;
  out.plane.o = {cut.origin[0] + n.x * cut.offset, cut.origin[1] + n.y * cut.offset, cut.origin[2] + n.z * cut.offset};
  out.plane.x = x;
  out.plane.y = n.cross(x);
  out.plane.z = n;
  const model::Box shown = state::design::bounds(app);
  const datum::ModelBox box{shown.min[0], shown.min[1], shown.min[2], shown.max[0], shown.max[1], shown.max[2]};
  const auto corners = datum::patch(out.plane, box);
  for (const auto& c : corners)
    for (std::size_t k = 0; k < 3; ++k) out.centre[k] += c[k] / 4.0;
  out.sign = cut.flipped ? -1.0 : 1.0;
  out.direction = {n.x * out.sign, n.y * out.sign, n.z * out.sign};
  out.offset = cut.offset;
  return out;
}

std::string angle_text(double degrees) {
  double v = std::round(degrees * 10.0) / 10.0;
  if (v == 0.0) v = 0.0;
  std::string s = fmt::format("{:.1f}", v);
  if (s.ends_with(".0")) s.resize(s.size() - 2);
  if (s.starts_with('-')) s.replace(0, 1, "\u2212");
  return s + "\u00B0";
}

}  // namespace tarnel_fe::viewport
