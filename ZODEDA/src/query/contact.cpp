// Whole-solid answers over the proximity search and the boolean: contact with the common volume,
// interference, the minimum distance and the part of a solid below a plane.
#include <fmt/format.h>

#include <cmath>
#include <string>

#include "base/panic.hpp"
#include "cadkernel/control.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/naming.hpp"
#include "constants.hpp"

namespace cadkernel::query {

using math::Vec3;

namespace {

// "(x, y, z)" with six decimals each.
std::string point_text(Vec3 p) { return fmt::format("({:.6f}, {:.6f}, {:.6f})", p.x, p.y, p.z); }

Result<topo::Solid> intersect(const topo::Solid& a, const topo::Solid& b, const control::Control& options) {
  return ops::boolean::boolean_with(a, b, ops::boolean::BoolOp::Intersect, options);
}

}  // namespace

// Maps the answer of proximity to a Contact and builds the common volume only when distances and
// probes leave the matter open or prove an overlap. An empty optional means the solids lie farther
// apart than limit; errors are kept for failed or cancelled work.
Result<std::optional<Contact>> contact_of(const topo::Solid& a, const topo::Solid& b, const control::Control& options,
                                          double limit) {
  using Answer = std::optional<Contact>;
  // The true asks proximity to also try to prove that the faces cannot cross. When it succeeds the
  // answer is Touching, and the boolean below is not needed.
  auto near = proximity(a, b, true, options, limit);
  if (!near) return std::unexpected(std::move(near.error()));
  if (near->as<Proximity::Beyond>()) return Answer{};
  if (const auto* apart = near->as<Proximity::Apart>()) return Answer{Contact{Contact::Apart{apart->distance}}};
  if (const auto* touching = near->as<Proximity::Touching>()) {
    return Answer{Contact{Contact::Touching{touching->distance}}};
  }
  // The solids meet within tolerance, but no probe found a common inner point and no proof
  // excludes one, so the boolean decides. If it fails, nothing is known either way, hence an error
  // and not a Contact.
  if (const auto* unproved = near->as<Proximity::TouchingUnproved>()) {
    auto common = intersect(a, b, options);
    if (!common) {
      // Cancellation is passed on unwrapped so that callers can still recognise it with
      // is_cancelled.
      if (common.error().is_cancelled()) return std::unexpected(std::move(common.error()));
      return std::unexpected(Error::failed(fmt::format(
          "could not tell whether the solids touch or overlap where they meet at {}: their common volume could not "
          "be built ({})",
          point_text(unproved->distance.on_a), common.error().display())));
    }
    if (common->faces.empty()) return Answer{Contact{Contact::Touching{unproved->distance}}};
    return Answer{Contact{Contact::Overlap{std::move(*common)}}};
  }
  // Overlapping is the one alternative left here; std::get throws if Proximity gains another that
  // is not handled above.
  const Vec3 p = std::get<Proximity::Overlapping>(near->kind).point;
  auto common = intersect(a, b, options);
  if (!common) {
    if (common.error().is_cancelled()) return std::unexpected(std::move(common.error()));
    // The point p already proves the overlap, so a failed boolean is reported inside the answer
    // and not as an error of the query.
    return Answer{Contact{Contact::OverlapUnbuilt{p, std::move(common.error())}}};
  }
  // An empty volume meant touching in the unproved case; here it contradicts p, so it counts as a
  // failed build.
  if (common->faces.empty()) {
    return Answer{Contact{Contact::OverlapUnbuilt{
        p,
        Error::failed(fmt::format("their common volume came out empty, though {} lies inside both", point_text(p)))}}};
  }
  return Answer{Contact{Contact::Overlap{std::move(*common)}}};
}

Result<std::optional<topo::Solid>> interference(const topo::Solid& a, const topo::Solid& b) {
  using Answer = std::optional<topo::Solid>;
  auto contact = contact_of(a, b, control::Control{}, INFINITY);
  if (!contact) return std::unexpected(std::move(contact.error()));
  if (!*contact) base::panic("an unlimited contact query always answers");
  if (auto* overlap = std::get_if<Contact::Overlap>(&(*contact)->kind)) return Answer{std::move(overlap->solid)};
  if (const auto* unbuilt = (*contact)->as<Contact::OverlapUnbuilt>()) {
    return std::unexpected(
        Error::failed(fmt::format("the solids overlap at {} but their common volume could not be built ({})",
                                  point_text(unbuilt->point), unbuilt->error.display())));
  }
  // Apart and Touching both end here: solids that only touch share no volume.
  return Answer{};
}

Distance min_distance(const topo::Solid& a, const topo::Solid& b) {
  // Crossing is not checked because Touching and TouchingUnproved give the same distance below, so
  // the proof would be wasted work.
  const Proximity near = control::unstoppable(proximity(a, b, false, control::Control{}, INFINITY));
  if (const auto* apart = near.as<Proximity::Apart>()) return apart->distance;
  if (const auto* unproved = near.as<Proximity::TouchingUnproved>()) return unproved->distance;
  if (const auto* touching = near.as<Proximity::Touching>()) return touching->distance;
  if (const auto* overlap = near.as<Proximity::Overlapping>()) return Distance{0.0, overlap->point, overlap->point};
  base::panic("an unlimited distance query always answers");
}

// Keeps the part of the solid on the negative z side of the frame by intersecting it with a large
// box whose top face is the plane. The result is empty when the solid lies wholly above the plane
// or only touches it. The frame's axes must be orthonormal for the size of the box to hold.
Result<std::optional<topo::Solid>> half_space(const topo::Solid& solid, const math::Frame& frame) {
  if (solid.faces.empty()) return std::optional<topo::Solid>{};
  const math::BBox b = solid.bbox();
  const Vec3 centre = (b.min + b.max) * 0.5;
  const double diagonal = b.is_empty() ? 0.0 : (b.max - b.min).length();
  // No point of the vertex box is farther from frame.o than half the diagonal plus the distance to
  // the centre; r is at least twice that. With diagonal 10 and centre distance 5, the farthest
  // point is at most 10 away and r is 30, so only the top face can cut the solid.
  const double r = 2.0 * (diagonal + (centre - frame.o).length());
  auto box = ops::primitives::make_box({-r, -r, -r}, {r, r, 0.0});
  if (!box) return std::unexpected(std::move(box.error()));
  // (x, y, z) -> origin + x·X + y·Y + z·Z: the axes are the columns.
  math::Transform place;
  place.r = {{{frame.x.x, frame.y.x, frame.z.x}, {frame.x.y, frame.y.y, frame.z.y}, {frame.x.z, frame.y.z, frame.z.z}}};
  place.t = frame.o;
  const topo::Solid tool = topo::naming::tag_solid(*box, consts::HALF_SPACE_SALT).transformed(place);
  return interference(solid, tool);
}

}  // namespace cadkernel::query
