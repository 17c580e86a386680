// Rib: a wall of a given thickness from an open sketched chain out to the part, on whichever side of the
// chain reaches it, optionally drafted.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "base/numtext.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/edit.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/bridge.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/messages.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/combine.hpp"
#include "ombric_part/part/eval.hpp"
#include "ombric_part/part/extrude.hpp"
#include "ombric_part/path.hpp"
#include "ombric_part/region.hpp"
#include "part/arms.hpp"

namespace ombric_part::part {

namespace {

using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
using ombric_sketch::profile::Curve2;
using ombric_sketch::profile::ProfileEdge;
using ombric_sketch::profile::Vec2;
using RibSolids = std::span<const Solid>;

// Upper draft limit in radians, compared with the incoming angle. The degree constant below is
// used just for the error text, so the two have to change together: 44 × π / 180 = 0.76794...
constexpr double RIB_MAX_DRAFT = 0.767944870877505;  // 44°
constexpr double RIB_MAX_DRAFT_DEG = 44.0;
// Shortest start-to-end distance, in sketch units, at which the chain still counts as open. The
// chord is also a divisor when the side direction is worked out, so a zero chord must never get
// past this limit.
constexpr double RIB_CLOSED = 1e-6;
// Fraction of the reach, not a length: with a reach of 1000 the probe point sits 0.1 away from the
// chain.
constexpr double RIB_PROBE = 1e-4;
// Share of the slab's volume above which the subtraction counts as having removed nothing. For a
// slab of volume 1000, a remaining lump of 999.999 or more is treated as untouched.
constexpr double RIB_UNTOUCHED = 0.999999;

// Maps a sketch point to space, origin included. Directions must go through rib_dir_in_space
// instead, which leaves the origin out.
Vec3 rib_in_space(const ombric_sketch::plane::SketchPlane& plane, Vec2 p) {
  return bridge::kernel_vec(plane.origin) + bridge::kernel_vec(plane.x_axis) * p.x +
         bridge::kernel_vec(plane.y_axis) * p.y;
}

Vec3 rib_dir_in_space(const ombric_sketch::plane::SketchPlane& plane, Vec2 d) {
  return bridge::kernel_vec(plane.x_axis) * d.x + bridge::kernel_vec(plane.y_axis) * d.y;
}

// The wall on one side of the chain, or nothing when the slab on that side meets no part.
struct RibWall {
  // The plane, chain, part and control are held by reference, so a RibWall must not outlive the
  // locals of Part::rib that it is built from.
  const ombric_sketch::plane::SketchPlane& plane;
  const std::vector<ProfileEdge>& chain;
  const Solid& part;  // every solid body before the rib, in one body
  double thickness;
  double draft;
  // How far the slab is carried from the chain. It has to take the slab past the part, because a
  // wall that still owns the slab's far face is rejected.
  double reach;
  Vec2 start;
  Vec2 end;
  // Unit vector in sketch coordinates, perpendicular to the chord from start to end. The sign s
  // passed to build picks this side or the opposite one.
  Vec2 side;
  const cadkernel::control::Control& control;

  // Builds a slab from the chain out to the reach, subtracts the part, and keeps the remaining
  // lump that touches the chain. The result has three outcomes: an error when the kernel fails, an
  // empty optional when this side gives no wall, and a solid otherwise. The caller tries the other
  // side just for the empty optional.
  std::expected<std::optional<Solid>, std::string> build(double s) const {
    // With side (0, 1), s = -1 and reach 500, out is (0, -500), so a chain from (0, 0) to (10, 0)
    // gets its far corners at (10, -500) and (0, -500).
    const Vec2 out{side.x * s * reach, side.y * s * reach};
    const Vec2 far_end{end.x + out.x, end.y + out.y};
    const Vec2 far_start{start.x + out.x, start.y + out.y};
    // The closing lines carry the wall's own ids, apart from every sketch entity's, for stable end faces.
    ombric_sketch::profile::ClosedWire wire{chain};
    // These three lines continue from the chain's end round to its start, so their order closes
    // the loop. The middle one is kept in a variable because its side tag is needed again after
    // the subtraction to recognise the far face.
    wire.edges.push_back({Curve2::Line{end, far_end}, 0, 0});
    const ProfileEdge far_side{Curve2::Line{far_end, far_start}, 0, 1};
    wire.edges.push_back(far_side);
    wire.edges.push_back({Curve2::Line{far_start, start}, 0, 2});
    region::Region slab_region;
    slab_region.outer = wire.oriented(true);
    // The key is taken from the oriented wire, and the draft step asks for the cap tags with this
    // same key. Changing the wire after this point would leave the broad faces unfindable.
    slab_region.key = ombric_sketch::profile::RegionKey::of(slab_region.outer);

    // Starting half a thickness behind the sketch plane centres the wall on it: a thickness of 6
    // starts at -3 and ends at +3 along the normal.
    const auto back = ombric_sketch::plane::SketchPlane::new_(plane.origin - plane.normal * (thickness / 2.0),
                                                              plane.normal, plane.x_axis);
    if (!back) return std::unexpected(back.error());
    auto profile = kernel(region::profile(slab_region, *back, true));
    if (!profile) return std::unexpected(std::move(profile.error()));
    auto slab = kernel(cadkernel::ops::sweep::extrude_regions({&*profile, 1}, thickness));
    if (!slab) return std::unexpected(std::move(slab.error()));
    if (draft != 0.0) {
      std::vector<std::size_t> broad;
      // The caps of the extrusion are the two broad faces of the wall. They are found by tag, so
      // this has to come before the part is subtracted and the slab is cut up.
      for (const std::uint64_t cap : region::cap_tags(slab_region.key, true)) {
        for (const std::size_t f : slab->faces_with_tag(cap)) broad.push_back(f);
      }
      // The pull points from the far end back towards the chain, opposite to the direction the
      // slab was extended in, so it flips together with s. The neutral position passes through the
      // chain's start point.
      const Vec3 pull = rib_dir_in_space(plane, {-s * side.x, -s * side.y});
      auto tilted = kernel(cadkernel::ops::edit::draft(*slab, broad, pull, rib_in_space(plane, start), draft));
      if (!tilted) return std::unexpected(std::move(tilted.error()));
      slab = std::move(tilted);
    }
    // Slab minus part can leave several separate lumps, for example one in front of the part and
    // one behind it. The loop below picks out the one at the chain.
    auto rest =
        kernel(cadkernel::ops::boolean::boolean_with(*slab, part, cadkernel::ops::boolean::BoolOp::Subtract, control));
    if (!rest) return std::unexpected(std::move(rest.error()));

    // The probe lies just off the middle of the chain's first edge, on the side being built. If
    // the part covers that spot, no lump contains it and this side yields no wall.
    const Vec2 mid = chain.front().curve.evaluate(0.5);
    const Vec3 probe =
        rib_in_space(plane, {mid.x + side.x * s * RIB_PROBE * reach, mid.y + side.y * s * RIB_PROBE * reach});
    for (Solid& lump : rest->lumps()) {
      const auto index = cadkernel::query::SolidIndex::new_(lump);
      // Strictly inside is required, so a lump that merely has the probe on its boundary is passed
      // over.
      if (index.classify(probe) != cadkernel::topo::facepoly::Loc::In) continue;
      // A wall still reaching the slab's far end met nothing ahead of the chain, only parts beside it.
      if (!lump.faces_with_tag(region::side_tag(far_side)).empty()) return std::nullopt;
      // Compared with the slab after drafting, since the draft has already changed its volume.
      const double kept = cadkernel::query::mass_props(lump).volume;
      if (kept >= RIB_UNTOUCHED * cadkernel::query::mass_props(*slab).volume) return std::nullopt;
      return std::optional<Solid>(std::move(lump));
    }
    return std::nullopt;
  }
};

}  // namespace

// Checks the inputs, orders the sketch into a chain, merges the solids into one body to measure
// against, then tries the two sides in turn. The first side that gives a wall wins, even if the
// other would give one too.
ArmResult Part::rib(std::size_t index, double thickness, double draft, RibSolids bodies, std::uint64_t sketch_id,
                    bool flip, const cadkernel::control::Control& control) const {
  // The condition is written as a negated requirement so that NaN is refused along with zero,
  // negative and infinite values. The draft and chord checks use the same form.
  if (!(std::isfinite(thickness) && thickness > 0.0))
    return std::unexpected("the rib thickness must be positive, not " + base::display(thickness));
  if (!(draft >= 0.0 && draft <= RIB_MAX_DRAFT)) {
    return std::unexpected("the rib draft must be from 0° to " + messages::angle_text(RIB_MAX_DRAFT_DEG) + ", not " +
                           messages::angle_text(draft * 180.0 / std::numbers::pi));
  }
  if (bodies.empty()) return std::unexpected(std::string("a rib needs a body to meet"));
  const auto drawn = sketch(index, sketch_id);
  if (!drawn) return std::unexpected(drawn.error());
  // Ordering comes first because the chain's open ends are then simply the start of the front edge
  // and the end of the back edge.
  auto chain = path::ordered(drawn->result->profile_edges);
  if (!chain) return std::unexpected("rib sketch " + feature_label(sketch_id) + ": " + chain.error());
  const Vec2 start = chain->front().curve.evaluate(0.0);
  const Vec2 end = chain->back().curve.evaluate(1.0);
  const double chord = std::hypot(end.x - start.x, end.y - start.y);
  if (!(chord > RIB_CLOSED)) return std::unexpected(std::string("a rib needs an open sketch chain, e.g. a line"));
  const Vec2 c{(end.x - start.x) / chord, (end.y - start.y) / chord};

  // The wall is measured against every solid before it, so that it stops at the first part it meets.
  const auto is_solid = [](const Solid& b) { return b.kind() == cadkernel::topo::BodyKind::Solid; };
  const bool all_solid = std::all_of(bodies.begin(), bodies.end(), is_solid);
  std::vector<Solid> solids;
  // Copies are made just when a body of another kind is mixed in; otherwise the incoming span is
  // used directly. The vector is declared outside this block because the span handed to merge_all
  // points into it.
  if (!all_solid) {
    for (const Solid& b : bodies) {
      if (is_solid(b)) solids.push_back(b);
    }
  }
  auto part = merge_all(all_solid ? bodies : RibSolids(solids), control);
  if (!part) return std::unexpected(std::move(part.error()));

  const auto& plane = drawn->plane;
  // The side is the chord direction turned a quarter turn anticlockwise: a chain from (0, 0) to
  // (10, 0) has c = (1, 0) and side (0, 1). The reach is measured over all the bodies, not just
  // the solids.
  const RibWall wall{
      plane, *chain, *part,       thickness, draft, through_all(bodies, bridge::kernel_vec(plane.origin)),
      start, end,    {-c.y, c.x}, control};
  const double first = flip ? -1.0 : 1.0;
  // Without flip the order is +1 then -1, with flip -1 then +1. Flip is therefore a preference: if
  // the preferred side meets nothing, the rib still appears on the other one.
  for (const double s : {first, -first}) {
    auto made = wall.build(s);
    // A kernel error ends the feature here and the second side is not tried.
    if (!made) return std::unexpected(std::move(made.error()));
    if (!*made) continue;
    Eval e;
    // The wall is handed on as a tool to be added; it is not joined to the bodies in this
    // function.
    e.tools.emplace_back(std::move(**made), feature::Mode::Add);
    return e;
  }
  return std::unexpected(
      std::string("the rib does not reach the part on either side; move its sketch so the line faces the part"));
}

}  // namespace ombric_part::part
