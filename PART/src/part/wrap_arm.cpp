// Wrap: closed sketch regions rolled onto a cylindrical face like a label, standing out of it (emboss),
// sunk into it (deboss) or laid on it as curves (scribe).
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "cadkernel/geom/surface.hpp"
#include "cadkernel/ops/wrap.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/bridge.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/eval.hpp"
#include "ombric_part/part/naming.hpp"
#include "ombric_part/refs.hpp"
#include "ombric_part/region.hpp"
#include "part/arms.hpp"

namespace ombric_part::part {

namespace {

using cadkernel::math::Vec3;

constexpr double WRAP_PARALLEL = 1e-9;
constexpr double WRAP_ZERO = 1e-300;

}  // namespace

ArmResult Part::wrap(std::size_t index, std::uint64_t feature_id, double depth,
                     std::span<const cadkernel::topo::Solid> bodies, std::uint64_t sketch,
                     std::span<const region::RegionKey> keys, const feature::FaceRef& face,
                     feature::WrapKind mode) const {
  if (keys.empty()) return std::unexpected(std::string("no sketch region selected"));
  const auto drawn = sketch_result(index, sketch);
  if (!drawn) return std::unexpected(drawn.error());
  const auto at = refs::resolve_face(bodies, face);
  if (!at) return std::unexpected(at.error());
  using S = cadkernel::geom::surface::Surface;
  const auto* rod = bodies[at->body].face(at->index).surface.as<S::Cylinder>();
  if (rod == nullptr) return std::unexpected(std::string("wrap onto a cylindrical face: a rod or a round side"));

  const auto& plane = drawn->plane();
  const Vec3 o = bridge::kernel_vec(plane.origin), y = bridge::kernel_vec(plane.y_axis),
             n = bridge::kernel_vec(plane.normal);
  const Vec3 a = rod->f.z;
  if (a.cross(y).length() > WRAP_PARALLEL) {
    return std::unexpected(
        std::string("sketch on a plane touching the cylinder, with the sketch's y axis along the cylinder's axis"));
  }
  const Vec3 p = rod->f.o + a * (o - rod->f.o).dot(a);
  const double off = (o - p).length();
  if (!(off > WRAP_ZERO)) {
    return std::unexpected(
        std::string("the sketch plane passes through the cylinder's axis; sketch on a plane touching the cylinder"));
  }
  const Vec3 radial = (o - p) / off;
  // A sketch facing the axis is seen from inside: its y axis runs the other way and its regions are mirrored.
  const bool inward = radial.dot(n) < 0.0;
  // Z along the rod, X out through the sketch's origin; Y = Z × X is the sketch's own x direction, so the
  // regions land where they were drawn.
  const cadkernel::math::Frame frame = cadkernel::math::Frame::new_(p, inward ? -y : y, radial);

  std::vector<cadkernel::topo::Solid> out(bodies.begin(), bodies.end());
  std::vector<std::uint64_t> tags;
  const std::size_t target = at->body;
  std::vector<cadkernel::profile::Profile> profiles;
  profiles.reserve(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const auto picked = region::select(drawn->regions(), keys[i]);
    if (!picked) return std::unexpected(picked.error());
    const region::Region laid = inward ? region::moved(**picked, true, 0.0, 0.0) : **picked;
    auto profile = kernel(region::profile(laid, plane, i == 0));
    if (!profile) return std::unexpected(std::move(profile.error()));
    if (mode == feature::WrapKind::Scribe) {
      auto wire = kernel(cadkernel::ops::wrap::wrap_wire(*profile, frame, rod->r));
      if (!wire) return std::unexpected(std::move(wire.error()));
      out.push_back(std::move(*wire));
      continue;
    }
    profiles.push_back(std::move(*profile));
  }
  if (mode != feature::WrapKind::Scribe) {
    // Every region in one kernel call: the regions that lie apart are applied together.
    auto changed = kernel(cadkernel::ops::wrap::wrap_all(out[target], profiles, frame,
                                                         mode == feature::WrapKind::Deboss, rod->r, depth));
    if (!changed) return std::unexpected(std::move(changed.error()));
    const auto before = std::move(out[target].faces);
    out[target] = stamp_new(feature_id, before, std::move(*changed), 0, tags);
  }
  return Eval::modified(std::move(out), std::move(tags));
}

}  // namespace ombric_part::part
