// Live drags of placed parts and the placement helpers around them.
#include <algorithm>
#include <cmath>
#include <limits>

#include "ombric_assembly/query.hpp"
#include "ombric_assembly/solver.hpp"
#include "ombric_core/assembly_doc.hpp"

namespace ombric_core::assembly_doc {
namespace {

using cadkernel::math::Vec3;

// v over its length; zero when the length's inverse is not a positive finite number.
Vec3 drag_unit(Vec3 v) {
  const double inverse = 1.0 / v.length();
  // A zero length gives an infinite inverse, an infinite length gives 0, and a NaN fails the
  // comparison, which is why the test is written as a negation.
  if (!(inverse > 0.0) || !std::isfinite(inverse)) return {};
  return v * inverse;
}

std::optional<std::string> active_configuration(const ombric_assembly::assembly::Assembly& assembly) {
  return assembly.state.active_configuration;
}

}  // namespace

// Lists the instances whose frame here differs from the one in `from`, with the frame they have
// here. The result follows the order of `from`; an instance found in only one of the two
// assemblies is left out.
std::vector<std::pair<std::uint64_t, cadkernel::math::Frame>> LiveDrag::moved(
    const ombric_assembly::assembly::Assembly& from) const {
  constexpr double kMoved = 1e-6;
  std::vector<std::pair<std::uint64_t, cadkernel::math::Frame>> out;
  const auto& working = assembly.state.instances;
  for (const auto& instance : from.state.instances) {
    const auto at = std::ranges::find_if(working, [&](const auto& each) { return each.id == instance.id; });
    if (at == working.end()) continue;
    const auto& was = instance.placement;
    const auto& is = at->placement;
    if (was.o.distance(is.o) > kMoved || was.x.distance(is.x) > kMoved || was.z.distance(is.z) > kMoved)
      out.emplace_back(instance.id, is);
  }
  return out;
}

// The drag runs on its own configured copy, so the document's assembly stays unchanged while it
// lasts. Gives nothing when no id is passed, the configuration cannot be applied or the first id
// is not in it.
std::optional<LiveDrag> AssemblyDocument::start_drag(std::span<const std::uint64_t> ids, Vec3 grab) const {
  auto working = assembly.configured(active_configuration(assembly));
  if (!working || ids.empty()) return std::nullopt;
  const auto& instances = working->state.instances;
  const auto first = std::ranges::find_if(instances, [&](const auto& each) { return each.id == ids.front(); });
  if (first == instances.end()) return std::nullopt;
  const auto& frame = first->placement;
  const auto from_origin = grab - frame.o;
  // The grabbed point is kept in the first instance's own axes, so that it travels with the
  // instance. With the origin at (10,0,0), x along (0,1,0) and y along (-1,0,0), a grab at
  // (10,5,0) becomes (5,0,0).
  const Vec3 local{from_origin.dot(frame.x), from_origin.dot(frame.y), from_origin.dot(frame.z)};
  return LiveDrag{.assembly = std::move(*working), .ids = {ids.begin(), ids.end()}, .grab = local};
}

// Each step continues from the placements the step before left in `drag`, while the result is
// measured against the document's assembly. A step that cannot be solved thus still returns the
// movement reached so far.
std::vector<std::pair<std::uint64_t, cadkernel::math::Frame>> AssemblyDocument::drag_step(LiveDrag& drag,
                                                                                          Vec3 target) {
  const auto& instances = drag.assembly.state.instances;
  const auto first = drag.ids.empty() ? instances.end() : std::ranges::find_if(instances, [&](const auto& each) {
    return each.id == drag.ids.front();
  });
  if (first != instances.end()) {
    const auto& frame = first->placement;
    // Undoes the projection made in start_drag, using the current frame: if the instance's origin
    // has since moved to (20,0,0) with its axes unchanged, local (5,0,0) gives (20,5,0).
    const auto grabbed = frame.o + frame.x * drag.grab.x + frame.y * drag.grab.y + frame.z * drag.grab.z;
    // The grabbed instance is the occurrence path: the others follow through their mates and groups.
    const std::uint64_t path[] = {drag.ids.front()};
    const auto solved = ombric_assembly::solver::drag_with(drag.assembly, library, path, grabbed, target, 8);
    if (!solved.placements.empty() && drag.assembly.set_placements(solved.placements)) {
      // The active configuration is applied again over the new placements. If that fails, the
      // assembly stays as set_placements left it.
      if (auto again = drag.assembly.configured(active_configuration(drag.assembly)))
        drag.assembly = std::move(*again);
    }
  }
  return drag.moved(assembly);
}

// For a turn, meets the ray with the plane through the grab across the axis and pulls the hit onto
// the grab's circle. For a slide, takes the point nearest the ray on the line through the grab
// along the axis.
std::optional<Vec3> AssemblyDocument::axis_target(const DragAxis& axis, Vec3 grab, Vec3 ray_origin,
                                                  Vec3 ray_direction) {
  constexpr double kTiny = std::numeric_limits<double>::epsilon();
  const auto d = drag_unit(axis.direction);
  // The sliding formula takes a unit ray.
  const auto v = drag_unit(ray_direction);
  if (v == Vec3{}) return std::nullopt;
  const double l = d.dot(v);
  if (axis.turn) {
    // The ray runs along the plane and has no single meeting point. A zero axis direction also
    // ends here.
    if (std::abs(l) <= kTiny) return std::nullopt;
    const auto hit = ray_origin + v * (d.dot(grab - ray_origin) / l);
    // The circle's centre is the grab's foot on the axis. For the z axis through the origin and a
    // grab at (3,4,2), the centre is (0,0,2) and the radius 5, so a hit at (10,0,2) gives (5,0,2).
    const auto centre = axis.origin + d * d.dot(grab - axis.origin);
    const double radius = (grab - centre).length();
    const auto w = drag_unit(hit - centre);
    // A hit on the axis itself gives no direction around it.
    if (w == Vec3{}) return std::nullopt;
    return centre + w * radius;
  }
  // For a ray parallel to the axis l is 1 or -1, and the division below would be by zero.
  if (std::abs(1.0 - l * l) <= kTiny) return std::nullopt;
  const auto to_grab = grab - ray_origin;
  // Axis along x, grab at the origin, ray from (5,0,10) straight down: l is 0, d.dot(to_grab) is
  // -5, so t is 5 and the target (5,0,0).
  const double t = (l * v.dot(to_grab) - d.dot(to_grab)) / (1.0 - l * l);
  return grab + d * t;
}

Vec3 AssemblyDocument::beside(std::span<const std::uint64_t> ids) const {
  auto box = cadkernel::math::BBox::empty();
  for (const auto& part : ombric_assembly::query::placed(library, resolved)) {
    // The first path entry is compared with the ids, so parts nested below a listed instance count
    // towards its box.
    if (part.path.empty() || std::ranges::find(ids, part.path.front()) == ids.end()) continue;
    for (const auto& each : part.boxes) box.grow(each);
  }
  // With no box to measure, a fixed step along x is used.
  if (box.is_empty()) return {100, 0, 0};
  // The box's width plus a gap of a fifth of its diagonal: a flat box of 30 by 40 has the diagonal
  // 50 and gives 30 + 10 = 40.
  return {(box.max.x - box.min.x) + 0.2 * (box.max - box.min).length(), 0, 0};
}

}  // namespace ombric_core::assembly_doc
