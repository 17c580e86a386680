// The extrude and revolve features in each of their forms, thin walls along extruded and revolved sides,
// the twisted extrusion, and solids of a region's outline less its holes.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "base/numtext.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/features.hpp"
#include "cadkernel/ops/freeform.hpp"
#include "cadkernel/ops/offset.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/ops/sweep/revolve.hpp"
#include "cadkernel/topo/naming.hpp"
#include "ombric_part/bridge.hpp"
#include "ombric_part/messages.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/extrude.hpp"
#include "ombric_part/refs.hpp"
#include "part/arms.hpp"

namespace ombric_part::part {

namespace {

using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
using K = feature::FeatureKind;

// 15° in radians, the largest turn allowed between two neighbouring sections of a twisted loft. A
// smaller step means more sections in twist_arm.
constexpr double SWEEP_TWIST_STEP = std::numbers::pi / 12.0;
// 720° in radians, two full turns either way. The refusal in twist_arm writes 720.0 in degrees by
// itself, so the two have to change together.
constexpr double SWEEP_MOST_TWIST = 4.0 * std::numbers::pi;
constexpr double SWEEP_FULL_TURN = 2.0 * std::numbers::pi;
// A revolve may overshoot a full turn by this much, and is then turned exactly once.
constexpr double SWEEP_TURN_SLACK = 1e-6;

// offset_each answers with this sentence for a failed surface offset and for a failed rebuild
// alike; the kernel's own reason is not passed on.
const char* const SWEEP_TOO_THICK = "the wall is too thick for this profile; make it thinner, or put it outside";

double sweep_degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

// Wraps a finished solid as an evaluation holding a single tool. The mode only travels with the
// tool; nothing is combined with the bodies here.
ArmResult one_tool(Solid solid, feature::Mode mode) {
  Eval out;
  out.tools.emplace_back(std::move(solid), mode);
  return out;
}

// The solid with every face on its surface offset by the face's distance along its outward normal.
SolidOrSentence offset_each(const Solid& solid, std::span<const double> distances) {
  // One surface per face in face order, because rebuild gets this list beside the distances and
  // both are matched to faces by index. The caller has to hand in one distance for each face.
  std::vector<cadkernel::geom::surface::Surface> surfaces;
  surfaces.reserve(solid.faces.size());
  for (std::size_t f = 0; f < solid.faces.size(); ++f) {
    const auto& face = solid.faces[f];
    // An unmoved face keeps its exact surface and skips the kernel call. A distance of -0.0 also
    // compares equal to zero and lands here.
    if (distances[f] == 0.0) {
      surfaces.push_back(face.surface);
      continue;
    }
    // The sign tells the kernel which way is out: a reversed face has its outward normal against
    // its surface's normal. With it, a positive distance adds material on either sort of face.
    auto moved = cadkernel::ops::offset::offset_surface(face.surface, distances[f], face.reversed ? -1.0 : 1.0);
    if (!moved) return std::unexpected(std::string(SWEEP_TOO_THICK));
    surfaces.push_back(std::move(*moved));
  }
  auto rebuilt = cadkernel::ops::offset::rebuild(solid, surfaces, distances, std::vector<bool>(solid.edges.size(), false));
  if (!rebuilt) return std::unexpected(std::string(SWEEP_TOO_THICK));
  return std::move(*rebuilt);
}

// Gathers the profiles of all picked regions first and extrudes them in one call, so several
// regions still give one tool. Compare up_to_arm, which gives one tool per region.
ArmResult extrude_arm(const Part& part, std::size_t index, const K::Extrude& k) {
  const auto sketch = part.sketch_result(index, k.sketch);
  if (!sketch) return std::unexpected(sketch.error());
  if (k.regions.empty()) return std::unexpected(std::string("no sketch region selected"));
  std::vector<cadkernel::profile::Profile> profiles;
  profiles.reserve(k.regions.size());
  for (std::size_t i = 0; i < k.regions.size(); ++i) {
    const auto picked = region::select(sketch->regions(), k.regions[i]);
    if (!picked) return std::unexpected(picked.error());
    // The last argument is true for the first region alone. The profiles made in extrude_ends.cpp
    // follow the same rule.
    auto made = kernel(region::profile(**picked, sketch->plane(), i == 0));
    if (!made) return std::unexpected(std::move(made.error()));
    profiles.push_back(std::move(*made));
  }
  auto solid = kernel(cadkernel::ops::sweep::extrude_regions(profiles, k.distance));
  if (!solid) return std::unexpected(std::move(solid.error()));
  return one_tool(std::move(*solid), k.mode);
}

// Builds the twist as a loft: copies of the profile are raised along the sketch normal and turned
// step by step about a pivot near the outline's middle, then joined through all of them.
ArmResult twist_arm(const Part& part, std::size_t index, const K::TwistExtrude& k) {
  if (!(std::isfinite(k.distance) && k.distance != 0.0))
    return std::unexpected("the distance must be non-zero, not " + base::display(k.distance));
  if (!(std::isfinite(k.twist) && std::fabs(k.twist) <= SWEEP_MOST_TWIST)) {
    return std::unexpected("the twist must be at most " + messages::angle_text(720.0) + " either way, not " +
                           messages::angle_text(sweep_degrees(k.twist)));
  }
  const auto sketch = part.sketch_result(index, k.sketch);
  if (!sketch) return std::unexpected(sketch.error());
  const auto picked = region::select(sketch->regions(), k.region);
  if (!picked) return std::unexpected(picked.error());
  const region::Region& r = **picked;
  // Refused before any geometry is made: the pivot and the sections below are worked out from a
  // single outline.
  if (!r.holes.empty()) return std::unexpected(std::string("a twisted extrusion takes a region without holes; cut them afterwards"));
  auto profile = kernel(region::profile(r, sketch->plane(), true));
  if (!profile) return std::unexpected(std::move(profile.error()));
  const auto flat = region::mesh(r, 0.0);
  if (!flat) return std::unexpected(flat.error());
  // Sums for the mean of the outline's points, in sketch coordinates. This is a mean of points and
  // not a centre of area, so a stretch with many points pulls the pivot towards it. The corners
  // (0,0), (4,0), (4,2) and (0,2) give (2,1).
  double u = 0.0;
  double v = 0.0;
  const auto& outline = flat->loops.front();
  for (const auto& p : outline) {
    u += p.x;
    v += p.y;
  }
  // At least 1, so an outline without points doesn't divide by zero; the pivot then falls on the
  // sketch's origin.
  const double count = static_cast<double>(std::max<std::size_t>(outline.size(), 1));
  const auto frame = bridge::frame_of(sketch->plane());
  const Vec3 pivot = frame.o + frame.x * (u / count) + frame.y * (v / count);
  // At least 1, which the division by n in the loop relies on.
  const std::size_t n = twist_steps(k.twist);
  std::vector<cadkernel::profile::Profile> sections;
  sections.reserve(n + 1);
  // Runs to n inclusive, so both ends get a section: t is 0 on the sketch and 1 at the full
  // distance and twist. With a twist of 100° and a distance of 70, n is 7, and the 8 sections lie
  // 10 apart.
  for (std::size_t i = 0; i <= n; ++i) {
    const double t = static_cast<double>(i) / static_cast<double>(n);
    const auto turn = cadkernel::math::Transform::rotation(pivot, frame.z, t * k.twist);
    // The sketch's origin is turned about the pivot too, since it usually lies off the twist axis.
    // Turning just the axes would spin each section about the origin instead. A negative distance
    // moves the sections against the normal.
    const Vec3 o = turn.apply(frame.o) + frame.z * (t * k.distance);
    sections.push_back(profile->on_plane(cadkernel::math::Frame::new_(o, turn.apply_dir(frame.z), turn.apply_dir(frame.x))));
  }
  auto solid = kernel(cadkernel::ops::freeform::loft(sections));
  if (!solid) return std::unexpected(std::move(solid.error()));
  return one_tool(std::move(*solid), k.mode);
}

// Extrudes each region up to the surface of one target face. The regions stay separate tools in
// the result, all with the same mode, and the first one that fails ends the whole arm.
ArmResult up_to_arm(const Part& part, std::size_t index, std::span<const Solid> bodies, const K::ExtrudeUpTo& k) {
  const auto sketch = part.sketch_result(index, k.sketch);
  if (!sketch) return std::unexpected(sketch.error());
  if (k.regions.empty()) return std::unexpected(std::string("no sketch region selected"));
  const auto at = refs::resolve_face(bodies, k.target);
  if (!at) return std::unexpected(at.error());
  // The surface alone is passed on, without the face's edges, so the kernel call knows nothing of
  // where the face is trimmed.
  const auto& surface = bodies[at->body].face(at->index).surface;
  Eval out;
  out.tools.reserve(k.regions.size());
  for (std::size_t i = 0; i < k.regions.size(); ++i) {
    const auto picked = region::select(sketch->regions(), k.regions[i]);
    if (!picked) return std::unexpected(picked.error());
    auto profile = kernel(region::profile(**picked, sketch->plane(), i == 0));
    if (!profile) return std::unexpected(std::move(profile.error()));
    auto solid = kernel(cadkernel::ops::features::extrude_up_to_surface(*profile, surface));
    if (!solid) return std::unexpected(std::move(solid.error()));
    out.tools.emplace_back(std::move(*solid), k.mode);
  }
  return out;
}

// The one region a revolve turns, as a profile on its sketch's plane.
struct RevolvedProfile {
  cadkernel::profile::Profile profile;
  // Kept beside the profile because revolve_ends_arm needs the plane's frame to place the axis in
  // space and to swing the profile back.
  ombric_sketch::plane::SketchPlane plane;
};

// Shared by both revolve arms, so they pick a region and report a failed pick in the same way.
std::expected<RevolvedProfile, std::string> revolved_profile(const Part& part, std::size_t index, std::uint64_t sketch_id,
                                                             const region::RegionKey& key) {
  const auto sketch = part.sketch_result(index, sketch_id);
  if (!sketch) return std::unexpected(sketch.error());
  const auto picked = region::select(sketch->regions(), key);
  if (!picked) return std::unexpected(picked.error());
  auto profile = kernel(region::profile(**picked, sketch->plane(), true));
  if (!profile) return std::unexpected(std::move(profile.error()));
  return RevolvedProfile{std::move(*profile), sketch->plane()};
}

ArmResult revolve_arm(const Part& part, std::size_t index, const K::Revolve& k) {
  // Put as a negated test so that NaN is refused too: it fails the comparison with the full turn.
  // Negative angles pass, and the limit has no slack, unlike in revolve_ends_arm.
  if (!(k.angle != 0.0 && std::fabs(k.angle) <= SWEEP_FULL_TURN)) {
    return std::unexpected("a revolve turns up to a full turn (360°), not " + base::display(sweep_degrees(k.angle)) + "°");
  }
  auto revolved = revolved_profile(part, index, k.sketch, k.region);
  if (!revolved) return std::unexpected(std::move(revolved.error()));
  auto& profile = revolved->profile;
  auto solid = kernel(
      cadkernel::ops::sweep::revolve(profile, k.axis.origin.x, k.axis.origin.y, k.axis.dir.x, k.axis.dir.y, k.angle));
  if (!solid) return std::unexpected(std::move(solid.error()));
  return one_tool(std::move(*solid), k.mode);
}

ArmResult revolve_ends_arm(const Part& part, std::size_t index, const K::RevolveEnds& k,
                           const cadkernel::control::Control& control) {
  // For a symmetric revolve the angle is the total and is split in half, and angle2 is ignored:
  // 90° gives 45° each way. Otherwise 90° with an angle2 of 30° gives 120° in all.
  const double a1 = k.symmetric ? k.angle / 2.0 : k.angle;
  const double a2 = k.symmetric ? k.angle / 2.0 : k.angle2.value_or(0.0);
  const double total = a1 + a2;
  // Neither side may be negative here, since a2 is used below as a turn backwards. NaN fails the
  // comparisons and is refused.
  if (!(total <= SWEEP_FULL_TURN + SWEEP_TURN_SLACK && a1 >= 0.0 && a2 >= 0.0 && total > 0.0)) {
    return std::unexpected("a revolve turns up to a full turn (360°) in all, not " + base::display(sweep_degrees(total)) +
                           "°");
  }
  auto revolved = revolved_profile(part, index, k.sketch, k.region);
  if (!revolved) return std::unexpected(std::move(revolved.error()));
  auto& profile = revolved->profile;
  const auto frame = bridge::frame_of(revolved->plane);
  // The axis is given in sketch coordinates; p is a point on it and d its direction, both in
  // space.
  const Vec3 p = frame.o + frame.x * k.axis.origin.x + frame.y * k.axis.origin.y;
  const Vec3 d = frame.x * k.axis.dir.x + frame.y * k.axis.dir.y;
  // Swings the profile back by the second angle, so one revolve through the total covers both
  // sides. With 90° and 30° it starts at -30° and ends at +90°, without a seam at the sketch.
  if (a2 != 0.0) {
    const auto back = cadkernel::math::Transform::rotation(p, d, -a2);
    profile =
        profile.on_plane(cadkernel::math::Frame::new_(back.apply(frame.o), back.apply_dir(frame.z), back.apply_dir(frame.x)));
  }
  // The axis numbers still hold after the swing: the turn was about this very axis, so it has the
  // same coordinates in the turned frame. The minimum trims a total that used the slack.
  auto solid = kernel(cadkernel::ops::sweep::revolve(profile, k.axis.origin.x, k.axis.origin.y, k.axis.dir.x,
                                                     k.axis.dir.y, std::min(total, SWEEP_FULL_TURN)));
  if (!solid) return std::unexpected(std::move(solid.error()));
  if (k.thin) {
    auto wall = thin_wall(*solid, k.thin->side, k.thin->thickness, DEFAULT_CAPS, control);
    if (!wall) return std::unexpected(std::move(wall.error()));
    *solid = std::move(*wall);
  }
  return one_tool(std::move(*solid), k.mode);
}

// An extrusion with full end conditions, then its thin wall when one is asked.
ArmResult ends_arm(const Part& part, std::size_t index, const feature::FeatureKind& kind, std::span<const Solid> bodies,
                   const std::optional<feature::ThinWall>& thin, const feature::FeatureKind::Regions& regions, feature::Mode mode,
                   const cadkernel::control::Control& control) {
  // Any draft is already in this solid, so the wall below follows the drafted sides.
  auto solid = part.extrude_ends(index, kind, bodies, control);
  if (!solid) return std::unexpected(std::move(solid.error()));
  if (thin) {
    // The cap tags come from the same regions the solid was built from; thin_wall uses them to
    // tell the ends from the sides.
    auto wall = thin_wall(*solid, thin->side, thin->thickness, cap_tags(regions), control);
    if (!wall) return std::unexpected(std::move(wall.error()));
    *solid = std::move(*wall);
  }
  return one_tool(std::move(*solid), mode);
}

}  // namespace

// The number of loft steps, rounded up so that none exceeds the step size: 20° gives 2 and 100°
// gives 7. No twist still gives 1, which means two sections. The twist must be finite, as
// twist_arm checks beforehand.
std::size_t twist_steps(double twist) {
  return std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(std::fabs(twist) / SWEEP_TWIST_STEP)));
}

// Makes the wall as an outer body less an inner one, both offset from the given solid. The sides
// move by the share of the thickness on their side, and the faces tagged as caps are treated apart
// so the ends come out open.
SolidOrSentence thin_wall(const Solid& solid, feature::ThinSide side, double thickness,
                          std::span<const std::uint64_t> caps, const cadkernel::control::Control& control) {
  if (!(std::isfinite(thickness) && thickness > 0.0))
    return std::unexpected("the wall thickness must be positive, not " + base::display(thickness));
  // A thickness of 2 splits into 0 out and 2 in for Inside, 1 and 1 for Both, and 2 out and 0 in
  // for the remaining side.
  const double outward = side == feature::ThinSide::Inside ? 0.0 : side == feature::ThinSide::Both ? thickness / 2.0 : thickness;
  const double inward = thickness - outward;
  std::vector<double> out_by(solid.faces.size());
  std::vector<double> in_by(solid.faces.size());
  for (std::size_t f = 0; f < solid.faces.size(); ++f) {
    // The outer body keeps its caps in place, so the length doesn't change. The inner body's caps
    // move out by the thickness, so it sticks out past both ends; caps left level with the outer
    // ones would coincide in the subtraction.
    const bool cap = std::find(caps.begin(), caps.end(), solid.faces[f].tag) != caps.end();
    out_by[f] = cap ? 0.0 : outward;
    in_by[f] = cap ? thickness : -inward;
  }
  // With nothing outward the outer body is the solid itself.
  SolidOrSentence grown = outward > 0.0 ? offset_each(solid, out_by) : SolidOrSentence(Solid{});
  if (!grown) return grown;
  // With nothing outward, grown holds just an empty solid and must not be used as the outer body.
  const Solid& outer = outward > 0.0 ? *grown : solid;
  auto inner = offset_each(solid, in_by);
  if (!inner) return inner;
  auto wall = kernel(cadkernel::ops::boolean::boolean_with(outer, cadkernel::topo::naming::inside_of(std::move(*inner)),
                                                           cadkernel::ops::boolean::BoolOp::Subtract, control));
  if (!wall) return std::unexpected(std::move(wall.error()));
  return std::move(*wall);
}

// Handles holes for builders that take a plain outline: make runs on the outline and then on each
// hole as if it were an outline, and the hole solids are subtracted one after another. Two holes
// take three calls of make and two subtractions.
SolidOrSentence outline_less_holes(const region::Region& region, const RegionSolid& make,
                                   const cadkernel::control::Control& control) {
  region::Region outline;
  outline.key = region.key;
  outline.outer = region.outer;
  auto result = make(outline);
  if (!result) return result;
  for (const auto& hole : region.holes) {
    // The hole's loop becomes the outer loop, under the key of the whole region.
    region::Region inside;
    inside.key = region.key;
    inside.outer = hole;
    auto cutter = make(inside);
    if (!cutter) return cutter;
    auto less = kernel(cadkernel::ops::boolean::boolean_with(*result, *cutter, cadkernel::ops::boolean::BoolOp::Subtract,
                                                             control));
    if (!less) return std::unexpected(std::move(less.error()));
    result = std::move(*less);
  }
  return result;
}

// Sends a feature to the arm for its kind. An end-condition extrusion with a twist is first turned
// into the older twisted kind.
ArmResult extrude_family_arm(const Part& part, std::size_t index, const feature::Feature& feature,
                             std::span<const Solid> bodies, const params::Quantities& parameters,
                             const cadkernel::control::Control& control) {
  const auto& kind = feature.kind;
  if (const auto* e = kind.as<K::ExtrudeEnds>()) {
    if (e->twist) {
      auto twisted = kind.special();
      // The conversion can give nothing or another kind; either means that the twist is combined
      // with something the twisted kind can't hold.
      if (!twisted || twisted->as<K::TwistExtrude>() == nullptr) {
        return std::unexpected(std::string(
            "a twist takes one profile and a blind end, without a draft, a thin wall, a second direction or a start offset"));
      }
      // The same arm on the older kind: no evaluation level of its own, so a pattern may still repeat it.
      feature::Feature copy = feature;
      copy.kind = std::move(*twisted);
      // Goes one level deep: the copy now holds a TwistExtrude, so it passes the branch above and
      // reaches twist_arm.
      return extrude_family_arm(part, index, copy, bodies, parameters, control);
    }
    return ends_arm(part, index, kind, bodies, e->thin, e->regions, e->mode, control);
  }
  // Here the wall is part of the kind and not optional, so it is packed as a ThinWall to share
  // ends_arm.
  if (const auto* t = kind.as<K::ThinExtrude>()) {
    return ends_arm(part, index, kind, bodies, feature::ThinWall{t->thickness, t->side}, t->regions, t->mode, control);
  }
  if (const auto* x = kind.as<K::Extrude>()) return extrude_arm(part, index, *x);
  if (const auto* w = kind.as<K::TwistExtrude>()) return twist_arm(part, index, *w);
  if (const auto* u = kind.as<K::ExtrudeUpTo>()) return up_to_arm(part, index, bodies, *u);
  if (const auto* r = kind.as<K::Revolve>()) return revolve_arm(part, index, *r);
  if (const auto* r = kind.as<K::RevolveEnds>()) return revolve_ends_arm(part, index, *r, control);
  // Callers may pass just the kinds tested above. A new kind in this family needs its own branch,
  // or it ends here.
  base::panic("the extrude arm was handed another kind");
}

}  // namespace ombric_part::part
