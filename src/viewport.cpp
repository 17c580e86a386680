// Small helpers of the 3D viewport.
#include "tarnel_fe/viewport.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "ombric_core/camera.hpp"
#include "tarnel_fe/engine/command.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/analysis.hpp"
#include "tarnel_fe/viewport/datum.hpp"
#include "tarnel_fe/viewport/renderer.hpp"

namespace tarnel_fe::viewport {
namespace {

// A hole this many points from the pointer or nearer is under it.
constexpr double HOLE_REACH = 12.0;
// A handle arrow's tip from its base, its chip from the tip, and the padding of what takes the pointer.
constexpr float ARROW_TIP = 52.0f;
constexpr float ARROW_CHIP = 12.0f;
constexpr float ARROW_PAD = 12.0f;
constexpr float ARROW_CHIP_HEIGHT = 20.0f;
// The floor of unit_on_screen, which keeps its result above zero for callers that divide by it. It
// lies far below LEAST_FOLLOWED_UNIT, so dragged_value ignores a drag at this scale.
constexpr float LEAST_UNIT = 1.1920929e-7f;
// Below this many points for one model unit, a drag along a handle changes nothing: a handle seen nearly end
// on would turn a small drag into a huge value.
constexpr float LEAST_FOLLOWED_UNIT = 0.05f;

}  // namespace

// Finds the nearest hole within reach. With holes 9, 5 and 5 points away the answer is index 1,
// because a later hole must be strictly nearer to win. An empty list leaves nothing found.
HoleUnder hole_under(const ombric_core::camera::Camera& camera, cadkernel::math::Vec2 origin,
                     cadkernel::math::Vec2 pointer, std::span<const cadkernel::math::Vec3> holes) {
  HoleUnder best;
  double best_d = 0.0;
  for (std::size_t i = 0; i < holes.size(); ++i) {
    const auto s = camera.project(holes[i]);
    // The projection is relative to the view's corner, so the origin is added before comparing
    // with the pointer.
    const double d = std::hypot(origin.x + s.x - pointer.x, origin.y + s.y - pointer.y);
    // A NaN distance fails both tests.
    if (!(d <= HOLE_REACH) || (best.found && !(d < best_d))) continue;
    best = {true, i};
    best_d = d;
  }
  return best;
}

// The index found counts in the list that hole_places returns for the armed command's centres.
HoleUnder hole_under(const state::AppState& app, const ombric_core::camera::Camera& camera,
                     cadkernel::math::Vec2 origin, cadkernel::math::Vec2 pointer) {
  const state::document::Document* doc = app.front_doc();
  const auto* design = state::design::design(app);
  // The order matters: doc is tested before its armed state is read, and inputs before it is
  // dereferenced below.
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
  if (doc == nullptr || !doc->section || state::analysis::inspecting(app) == nullptr) return std::nullopt;
  const state::analysis::Section& cut = *doc->section;
  const Vec3 raw{cut.normal[0], cut.normal[1], cut.normal[2]};
  const double length = std::sqrt(raw.x * raw.x + raw.y * raw.y + raw.z * raw.z);
  // Written as a negated test so that a NaN length is refused along with a zero one.
  if (!(length > 0.0) || !std::isfinite(length)) return std::nullopt;
  const Vec3 n{raw.x / length, raw.y / length, raw.z / length};
  // The second vector of the branch-free orthonormal basis of n.
  const double sigma = std::signbit(n.z) ? -1.0 : 1.0;
  // With sigma taking the sign of n.z, the sum is never nearer to zero than 1, so this holds for a
  // normal pointing straight down too. For n = (0, 0, 1), a is -0.5, x is (0, 1, 0) and n.cross(x)
  // is (-1, 0, 0).
  const double a = -1.0 / (sigma + n.z);
  const Vec3 x{n.x * n.y * a, sigma + n.y * n.y * a, -n.y};
  SectionHandle out;
  // The offset is measured along the unit normal, whatever the length of the stored one.
  out.plane.o = {cut.origin[0] + n.x * cut.offset, cut.origin[1] + n.y * cut.offset, cut.origin[2] + n.z * cut.offset};
  out.plane.x = x;
  out.plane.y = n.cross(x);
  out.plane.z = n;
  const model::Box shown = state::design::bounds(app);
  const datum::ModelBox box{shown.min[0], shown.min[1], shown.min[2], shown.max[0], shown.max[1], shown.max[2]};
  const auto corners = datum::patch(out.plane, box);
  // The centre is the mean of the patch's corners; the divisor relies on there being four.
  for (const auto& c : corners)
    for (std::size_t k = 0; k < 3; ++k) out.centre[k] += c[k] / 4.0;
  // Flipping turns the arrow round but leaves the plane and offset alone, so a move of d along
  // direction changes the offset by d * sign.
  out.sign = cut.flipped ? -1.0 : 1.0;
  out.direction = {n.x * out.sign, n.y * out.sign, n.z * out.sign};
  out.offset = cut.offset;
  return out;
}

std::optional<HandleArrow> handle_arrow(const nav::Camera& camera, const layout::Rect& rect, scene::F3 base,
                                        scene::F3 direction, float chip_width) {
  const auto at = renderer::arrow_at(rect, camera, base, direction);
  if (!at) return std::nullopt;
  HandleArrow a;
  a.base = at->first;
  a.dir = at->second;
  a.tip = {a.base[0] + ARROW_TIP * a.dir[0], a.base[1] + ARROW_TIP * a.dir[1]};
  const float cx = a.tip[0] + ARROW_CHIP, cy = a.tip[1] + ARROW_CHIP;
  a.chip = {cx, cy, cx + chip_width, cy + ARROW_CHIP_HEIGHT};
  // The direction can point any way on screen, so each side is taken over base, tip and chip. With
  // base (100, 100), direction (1, 0) and a chip 40 wide, the tip is (152, 100), the chip spans
  // (164, 112) to (204, 132) and the box (88, 88) to (216, 144).
  a.box = {std::min({a.base[0], a.tip[0], a.chip.x0}) - ARROW_PAD,
           std::min({a.base[1], a.tip[1], a.chip.y0}) - ARROW_PAD,
           std::max({a.base[0], a.tip[0], a.chip.x1}) + ARROW_PAD,
           std::max({a.base[1], a.tip[1], a.chip.y1}) + ARROW_PAD};
  return a;
}

// Projects the base and the point one direction vector further on. The distance is points per
// model unit when direction has length 1, and under perspective it holds near the base.
float unit_on_screen(const nav::Camera& camera, const layout::Rect& rect, const std::array<double, 3>& base,
                     const std::array<double, 3>& direction) {
  const renderer::Projector view(camera, rect);
  const auto a = view.at(base);
  const auto b = view.at(std::array<double, 3>{base[0] + direction[0], base[1] + direction[1], base[2] + direction[2]});
  const float d = std::hypot(b[0] - a[0], b[1] - a[1]);
  // A NaN length fails the test and takes the floor.
  return d > LEAST_UNIT ? d : LEAST_UNIT;
}

// Just the part of the drag along dir counts, and dir must have length 1. From 10, a drag of (30,
// 40) along (1, 0) at 7 points a unit adds 4.29; 14.29 snaps to 14.5 with a step of 0.5.
double dragged_value(double before, std::array<float, 2> drag, std::array<float, 2> dir, float unit, double step) {
  if (!(unit >= LEAST_FOLLOWED_UNIT)) return before;
  const double along = (double(drag[0]) * dir[0] + double(drag[1]) * dir[1]) / unit;
  const double v = before + along;
  if (!(step > 0.0) || !std::isfinite(v)) return before;
  // The value itself is snapped, not the change: 10.2 with a step of 0.5 becomes 10 even without a
  // drag.
  return std::round(v / step) * step;
}

std::string angle_text(double degrees) {
  double v = std::round(degrees * 10.0) / 10.0;
  // Negative zero compares equal to zero and is replaced by the positive one; otherwise -0.04
  // would show a minus sign before the 0.
  if (v == 0.0) v = 0.0;
  std::string s = fmt::format("{:.1f}", v);
  // Whole degrees lose their decimal: 45.0 reads 45°, while -7.5 reads −7.5°.
  if (s.ends_with(".0")) s.resize(s.size() - 2);
  if (s.starts_with('-')) s.replace(0, 1, "\u2212");
  return s + "\u00B0";
}

}  // namespace tarnel_fe::viewport
