// Edge flanges and hems: a bend along a straight edge of the sheet and a plate beyond it, inset and relieved
// when asked, united with the edge's body unless the plate runs into the part.
#include <cmath>
#include <numbers>

#include "cadkernel/control.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo/naming.hpp"
#include "ombric_part/callout.hpp"
#include "ombric_part/messages.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/eval.hpp"
#include "ombric_part/part/naming.hpp"
#include "ombric_part/refs.hpp"
#include "ombric_part/sheet_metal.hpp"

namespace ombric_part::part {

namespace {

using cadkernel::math::Vec3;
using cadkernel::ops::boolean::BoolOp;
using cadkernel::topo::Solid;
using sheet_metal::Flange;

constexpr double FLANGE_FOLDED = 1e-9;  // an angle this near 180° is folded back
constexpr double FLANGE_ALONG = 1e-9;   // normals this near N count as along or across it
constexpr double FLANGE_NO_LENGTH = 1e-300;
constexpr double FLANGE_SHARE = 1e-6;   // of the thickness: on the free end; of the volume: no collision

// Wraps the kernel boolean so that its failure comes back as the string error which flange passes
// on to its own caller.
std::expected<Solid, std::string> flange_boolean(const Solid& a, const Solid& b, BoolOp op,
                                                 const cadkernel::control::Control& control) {
  return kernel(cadkernel::ops::boolean::boolean_with(a, b, op, control));
}

double flange_volume(const Solid& s) { return cadkernel::query::mass_props(s).volume; }

// The sheet normal at the edge: the carried normal of the latest earlier flange whose free end holds both
// of its vertices, else the base's normal.
std::pair<Vec3, bool> flange_normal(std::span<const FeatureResult> earlier, const sheet_metal::SheetRecord::Base& base,
                                    Vec3 p0, Vec3 p1) {
  // The tolerance grows with the sheet: at a thickness of 2 it is 2e-6.
  const double near = base.thickness * FLANGE_SHARE;
  // The list is walked from the back, so where several flanges match, the newest decides. The
  // decrement sits in the test because the index is unsigned: an empty list ends at once and index
  // 0 is still visited.
  for (std::size_t i = earlier.size(); i-- > 0;) {
    if (!earlier[i].sheet) continue;
    const auto* f = std::get_if<Flange>(&earlier[i].sheet->value);
    if (f == nullptr) continue;
    // Distance from the plane through the free end's first corner, measured along the plate's
    // outward direction. Both ends of the edge must lie on that plane, so an edge that leaves the
    // free end at one vertex does not match.
    const auto off = [&](Vec3 p) { return std::fabs((p - f->corner_start).dot(f->outward)); };
    if (off(p0) <= near && off(p1) <= near) return {f->sheet_normal, true};
  }
  return {base.normal, false};
}

std::string flange_length_text(const Part& part, double value) {
  return callout::shown(value) + " " + std::string(feature::name(part.state.meta.units));
}

}  // namespace

// Works in four stages: check the numbers, read the sheet's directions from the two faces at the
// edge, build bend and plate as separate solids, then unite them and compare volumes. The angle is
// in radians. The returned record holds what a later flange on this one's free end needs, which
// flange_normal reads back.
std::expected<Eval, std::string> Part::flange(std::size_t position, std::uint64_t feature_id,
                                              std::span<const Solid> bodies, const feature::EdgeRef& edge,
                                              double own_radius, double angle, double length, double inset,
                                              bool use_own_radius, feature::FlangeMeasure measure, bool relief,
                                              const cadkernel::control::Control& control) const {
  // Only results before this feature's position count, so a flange never reads itself or a later
  // one. The clamp is needed because taking more elements than the span holds is undefined.
  const std::span<const FeatureResult> earlier = std::span<const FeatureResult>(results).first(
      std::min(position, results.size()));
  const auto* base = sheet_metal::base_before(earlier, earlier.size());
  if (base == nullptr) return std::unexpected(std::string("a flange needs a base flange before it"));
  const auto at = refs::resolve_edge(bodies, edge);
  if (!at) return std::unexpected(at.error());
  const Solid& body = bodies[at->body];
  const auto& e = body.edge(at->index);
  const double t = base->thickness;
  const double r = use_own_radius ? own_radius : base->bend_radius;

  const Vec3 p0 = body.vertex(e.v0);
  const Vec3 p1 = body.vertex(e.v1);
  const auto [n, on_flange] = flange_normal(earlier, *base, p0, p1);

  // Written as a negated range so that NaN is refused too. Zero is excluded and a full half turn
  // is allowed.
  if (!(angle > 0.0 && angle <= std::numbers::pi)) {
    return std::unexpected("a flange bends between 0° and 180°, not " +
                           messages::angle_text(angle * 180.0 / std::numbers::pi));
  }
  if (!(std::isfinite(length) && length > 0.0 && inset >= 0.0))
    return std::unexpected(std::string("a flange needs a positive length and an inset of zero or more"));
  if (measure == feature::FlangeMeasure::OuterVirtualSharp) {
    if (angle >= std::numbers::pi - FLANGE_FOLDED)
      return std::unexpected(std::string("measure a folded-back (180°) flange from its tangent"));
    // The outer faces meet at a sharp corner that lies (t + r) * tan(angle / 2) before the plate's
    // start. With t = 2, r = 3 and 90° that is 5, so a requested 30 leaves a plate of 25. The
    // tangent grows without bound towards 180°, which is why folded-back angles are turned away
    // first.
    length -= (t + r) * std::tan(angle / 2.0);
  }
  // Checked after the deduction above, which can bring a positive length to zero or below: in the
  // same example a request of 5 leaves nothing.
  if (!(length > t * FLANGE_SHARE)) return std::unexpected(std::string("the flange is shorter than its bend; make it longer"));
  if (e.curve.as<cadkernel::geom::curve::Curve::Line>() == nullptr)
    return std::unexpected(std::string("a flange goes on a straight edge of the sheet"));
  const double edge_length = (p1 - p0).length();
  // Must come before the division that makes the unit direction d.
  if (!(edge_length > FLANGE_NO_LENGTH)) return std::unexpected(std::string("the edge has no length"));
  const Vec3 d = (p1 - p0) / edge_length;

  std::optional<Vec3> u;
  std::optional<Vec3> s;
  const auto uses = body.edge_faces();
  // Sorts the flat faces at the edge by their normals: u belongs to the broad face and s to the
  // thin side. With n = (0, 0, 1), a face with normal (0, 0, -1) gives u and one with (1, 0, 0)
  // gives s. The first match of each kind is kept, and curved faces are passed over.
  for (const auto& use : uses[at->index]) {
    const auto& face = body.face(use.face);
    if (face.surface.as<cadkernel::geom::surface::Surface::Plane>() == nullptr) continue;
    const Vec3 normal = face.normal_at(p0);
    // For unit vectors the cross product's length is the sine of the angle between them, so a face
    // looking along -n passes as well. The sign of u then decides which way the flange bends.
    if (!u && normal.cross(n).length() <= FLANGE_ALONG) u = normal;
    if (!s && std::fabs(normal.dot(n)) <= FLANGE_ALONG) s = normal;
  }
  // An edge between two thin sides, such as an upright corner of the sheet, yields an s but no u
  // and ends here.
  if (!u || !s)
    return std::unexpected(std::string("pick an edge along a face of the sheet, where it meets the sheet's thin side"));

  // The inset is taken off at both ends: an edge of 100 with an inset of 10 bends over 80, and an
  // inset of 50 is refused. An infinite inset gets past the earlier check and is stopped here.
  const double bend_length = edge_length - 2.0 * inset;
  if (!(bend_length > 0.0)) {
    return std::unexpected("an inset of " + flange_length_text(*this, inset) +
                           " leaves nothing of this edge; make it smaller");
  }
  const Vec3 a = p0 + inset * d;
  auto bent = sheet_metal::bend_at(a, d, *s, *u, bend_length, t, r, angle);
  if (!bent) return std::unexpected(std::move(bent.error()));
  const auto& motion = bent->motion;
  // The bend's rotation carries the edge's start and its two directions to the far end of the
  // bend. There ms is the way the plate grows and mu is the normal of its inner face.
  const Vec3 ma = motion.apply(a);
  const Vec3 mu = motion.apply_dir(*u);
  const Vec3 ms = motion.apply_dir(*s);
  // The section spans -t to 0 along mu, the same span the bend was made with, so the plate's first
  // face coincides with the bend's last.
  auto end_face = sheet_metal::rect(ma, d, mu, bend_length, -t, 0.0);
  if (!end_face) return std::unexpected(std::move(end_face.error()));
  // The section's own normal is d × mu, which flips with the direction of the edge. Comparing it
  // with ms gives the distance the sign that sends the plate away from the bend.
  const double toward = ms.dot(end_face->frame.z) >= 0.0 ? length : -length;
  auto plate = kernel(cadkernel::ops::sweep::extrude(*end_face, toward));
  if (!plate) return std::unexpected(std::move(plate.error()));

  std::vector<Solid> reliefs;
  const bool cuts_reliefs = inset > 0.0 && relief;
  if (cuts_reliefs) {
    // One slot ends where the bend starts and the other starts where it ends, each t / 2 wide. On
    // an edge of 100 with t = 2 and an inset of 10 they cover 9 to 10 and 90 to 91.
    for (const Vec3 p : {a - d * (t / 2.0), a + d * bend_length}) {
      auto slot = sheet_metal::relief_cutter(p, d, *s, *u, t, r);
      if (!slot) return std::unexpected(std::move(slot.error()));
      reliefs.push_back(std::move(*slot));
    }
  }
  const Solid bend_body = cadkernel::topo::naming::tag_solid(bent->body, 0);
  const Solid plate_body = cadkernel::topo::naming::tag_solid(*plate, 1);

  // The slots are cut before anything is joined, so they take material from the old body alone and
  // leave its volume ready as the baseline for the check below.
  Solid cut = body;
  for (const Solid& slot : reliefs) {
    auto next = flange_boolean(cut, slot, BoolOp::Subtract, control);
    if (!next) return std::unexpected(std::move(next.error()));
    cut = std::move(*next);
  }
  auto joined = flange_boolean(cut, bend_body, BoolOp::Union, control);
  if (!joined) return std::unexpected(std::move(joined.error()));
  joined = flange_boolean(*joined, plate_body, BoolOp::Union, control);
  if (!joined) return std::unexpected(std::move(joined.error()));

  // Solids that only touch have a union as large as their sum; an overlap is counted once and
  // makes it smaller. A cut body of 1000 with 300 added must give 1300, and 1250 means the flange
  // ran into something. The baseline is the cut body, since the uncut one would make the slots
  // look like a collision.
  const double v0 = flange_volume(cut);
  const double added = flange_volume(bend_body) + flange_volume(plate_body);
  if (!(std::fabs(flange_volume(*joined) - v0 - added) <= std::max(added, v0) * FLANGE_SHARE))
    return std::unexpected(std::string("the flange runs into the part; shorten it, inset it or change its angle"));

  std::vector<std::uint64_t> tags;
  std::vector<Solid> out(bodies.begin(), bodies.end());
  // The new solid takes the old body's place in the list, so the other bodies keep their indices.
  out[at->body] = stamp_new(feature_id, body.faces, std::move(*joined), 0, tags);
  auto made = Eval::modified(std::move(out), std::move(tags));
  if (!made) return made;
  Flange record;
  record.on_flange = on_flange;
  record.relief = cuts_reliefs;
  if (cuts_reliefs) {
    // These two repeat the slot's width and its reach behind the edge from relief_cutter, so a
    // change there must be made here as well.
    record.relief_width = t / 2.0;
    record.relief_depth = r + 1.5 * t;
  }
  record.p0 = p0;
  record.p1 = p1;
  record.side = *s;
  record.angle = angle;
  record.radius = r;
  // This is the plate's own length, after any deduction for the virtual sharp, and not always the
  // number that was asked for.
  record.length = length;
  record.inset = inset;
  record.corner_start = ma + length * ms;
  record.corner_end = ma + length * ms + bend_length * d;
  record.outward = ms;
  // Turning the normal with the bend is what lets a further flange on the free end find the
  // sheet's direction there, where the base's normal no longer fits.
  record.sheet_normal = motion.apply_dir(n);
  record.toward_normal = u->dot(n) > 0.0;
  made->sheet = sheet_metal::SheetRecord{record};
  return made;
}

}  // namespace ombric_part::part
