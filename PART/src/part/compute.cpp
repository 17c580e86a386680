// The evaluation of one feature: one arm per kind. Arms whose builders are not in this library yet fail
// with a sentence naming the kind; the hem arm checks its gap before folding.
#include <bit>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "base/hash.hpp"
#include "base/numtext.hpp"
#include "base/panic.hpp"
#include "cadkernel/io/native.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/naming.hpp"
#include "ombric_part/bridge.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/hole_place.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/compute.hpp"
#include "ombric_part/part/eval.hpp"
#include "ombric_part/part/extrude.hpp"
#include "ombric_part/part/holes.hpp"
#include "ombric_part/part/naming.hpp"
#include "ombric_part/refs.hpp"
#include "ombric_part/region.hpp"
#include "ombric_part/schema.hpp"
#include "ombric_part/sheet_metal.hpp"
#include "ombric_part/thread.hpp"
#include "part/arms.hpp"

namespace ombric_part::part {

namespace {

// Evaluation levels running on this thread: the rebuild's, and at most one nested re-evaluation.
thread_local int compute_levels = 0;
// The rebuild's own evaluation raises the count from 0 to 1 and a nested one from 1 to 2; a third
// finds 2 and is refused.
constexpr int MAX_COMPUTE_LEVELS = 2;

using ArmOutcome = std::expected<Eval, std::string>;
using ArmKind = feature::FeatureKind;

// An empty optional hashes as the bits of -1.0 rather than 0.0, so a thread with no pitch and a
// thread with a pitch of 0 get different words in the key.
std::uint64_t bits_or_minus_one(const std::optional<double>& v) {
  return std::bit_cast<std::uint64_t>(v.value_or(-1.0));
}

// The visitor behind Part::compute, holding what the arms share. Apart from the index, its members
// are references or a span, so it owns nothing and must not outlive the compute call that builds
// it. That call fills it by position, so reordering the members means reordering the initialiser
// there too.
struct ComputeArms {
  const Part& part;
  std::size_t index;
  const feature::Feature& feature;
  std::span<const cadkernel::topo::Solid> bodies;
  const params::Quantities& parameters;
  const cadkernel::control::Control& control;

  // The seam of a kind whose builder lands with its own subsystem.
  ArmOutcome not_yet() const {
    // The label comes from the kind's own info, so a kind without an arm still gets a message that
    // names it.
    return std::unexpected(fmt::format("{} features cannot be built by this version yet", feature.kind.info().label));
  }

  // Millimetres in one part unit: multiply a length in part units by it to get millimetres, divide
  // millimetres by it to get part units.
  double unit_scale() const { return feature::mm_per_unit(part.state.meta.units); }

  // Replaces one body, the one owning the edge, with its threaded version. The reference is
  // resolved first, because both the solid check and the memo key need to know which body it is.
  ArmOutcome operator()(const ArmKind::ModelledThread& t) const {
    const auto at = refs::resolve_edge(bodies, t.edge);
    if (!at) return std::unexpected(at.error());
    const auto& target = bodies[at->body];
    if (auto ok = require_solid(target, "a thread"); !ok) return std::unexpected(ok.error());
    // The bodies are copied so that the others pass through at their old positions. The target
    // stays a reference into the input span, so its faces can still be read after the slot in this
    // copy is overwritten.
    std::vector<cadkernel::topo::Solid> out(bodies.begin(), bodies.end());
    const std::uint64_t key = thread_memo_key(target, at->index, t, unit_scale());
    // The cut runs only when the memo has no result for this key. Whatever shapes the threaded
    // solid must therefore be part of thread_memo_key: a new argument here that affects the
    // geometry needs a new word there, or a stale solid could be returned.
    auto cut = part.memoised(key, [&]() {
      // Presence and value travel separately, so the 0.0 that stands in for a missing pitch or
      // length can be told apart from a given 0.
      return thread::cut_thread_in(target, at->index, t.pitch.has_value(), t.length.has_value(), t.left_hand,
                                   t.chamfer, control, part.state.meta.units, t.pitch.value_or(0.0),
                                   t.length.value_or(0.0));
    });
    if (!cut) return std::unexpected(cut.error());
    std::vector<std::uint64_t> tags;
    // Stamping happens after the memo because it uses this feature's id, which is not in the key.
    // Two features with equal inputs can share one cut and still be stamped each with its own id.
    // The original faces are passed along with the cut solid.
    out[at->body] = stamp_new(feature.id, target.faces, std::move(*cut), 0, tags);
    return Eval::modified(std::move(out), std::move(tags));
  }

  // Takes the same edge and the same optional pitch and length as the modelled thread, so a
  // reference that doesn't resolve or a thread that can't start fails this feature too.
  ArmOutcome operator()(const ArmKind::CosmeticThread& t) const {
    const auto at = refs::resolve_edge(bodies, t.edge);
    if (!at) return std::unexpected(at.error());
    // Only checked: the bodies stay as they are.
    const auto start = thread::thread_start_in(bodies[at->body], at->index, t.pitch.has_value(), t.length.has_value(),
                                               part.state.meta.units, t.pitch.value_or(0.0), t.length.value_or(0.0));
    if (!start) return std::unexpected(start.error());
    return Eval{};
  }

  ArmOutcome operator()(const ArmKind::Hem& h) const {
    // Written as a negated condition so that NaN and infinity are refused together with zero and
    // negative gaps.
    if (!(std::isfinite(h.gap) && h.gap > 0.0)) {
      return std::unexpected("a hem needs a gap inside its fold, e.g. 0.1 for a closed hem, not " +
                             base::display(h.gap));
    }
    // A hem is a flange folded through half a turn. The two layers end up one bend diameter apart,
    // so the inside radius is half the gap: a gap of 0.1 gives a radius of 0.05 and an angle of
    // pi.
    return part.flange(index, feature.id, bodies, h.edge, h.gap / 2.0, std::numbers::pi, h.length, 0.0, true,
                       feature::FlangeMeasure::Tangent, false, control);
  }

  // Uses the same builder as the hem, but takes angle, inset, measure and relief from the feature,
  // and passes 0.0 where the hem passes its fold radius.
  ArmOutcome operator()(const ArmKind::EdgeFlange& f) const {
    return part.flange(index, feature.id, bodies, f.edge, 0.0, f.angle, f.length, f.inset, false, f.measure,
                       f.relief, control);
  }

  ArmOutcome operator()(const ArmKind::SketchedBend& b) const {
    return part.bend_sheet(index, feature.id, bodies, b.sketch, {b.angle, 0.0, b.up, b.flip, false}, control);
  }

  // Shares bend_sheet with the sketched bend. The offset and the final true set a jog apart; the
  // bend passes 0.0 and false in those places.
  ArmOutcome operator()(const ArmKind::Jog& j) const {
    return part.bend_sheet(index, feature.id, bodies, j.sketch, {j.angle, j.offset, j.up, j.flip, true}, control);
  }

  // The blank: the region extruded by the thickness from its sketch's plane, or from the plane moved back by
  // the thickness when reversed; the sheet's numbers recorded for the later sheet-metal features.
  ArmOutcome operator()(const ArmKind::BaseFlange& b) const {
    // The sheet's numbers are checked before any geometry is made, since they drive the extrusion
    // and are also recorded for later features.
    if (auto ok = sheet_metal::check_sheet(b.thickness, b.bend_radius, b.k_factor); !ok)
      return std::unexpected(std::move(ok.error()));
    const auto sketch = part.sketch_result(index, b.sketch);
    if (!sketch) return std::unexpected(sketch.error());
    const auto picked = region::select(sketch->regions(), b.region);
    if (!picked) return std::unexpected(picked.error());
    // A copy of the sketch's plane, so the shift below leaves the sketch result untouched.
    auto plane = sketch->plane();
    // Only the origin moves; the normal and axes keep their direction, so the region is not
    // mirrored. With a thickness of 2, a normal of (0, 0, 1) and an origin at z = 0, the origin
    // goes to z = -2 and the extrusion fills -2 to 0, ending on the sketch plane.
    if (b.reverse) {
      plane.origin.x -= plane.normal.x * b.thickness;
      plane.origin.y -= plane.normal.y * b.thickness;
      plane.origin.z -= plane.normal.z * b.thickness;
    }
    auto profile = kernel(region::profile(**picked, plane, true));
    if (!profile) return std::unexpected(std::move(profile.error()));
    // The single profile is passed as a span of length one over the local, which stays alive for
    // the call.
    auto blank = kernel(cadkernel::ops::sweep::extrude_regions({&*profile, 1}, b.thickness));
    if (!blank) return std::unexpected(std::move(blank.error()));
    Eval out;
    // The blank is handed over as a new-body tool, so the existing bodies play no part in this
    // arm.
    out.tools.emplace_back(std::move(*blank), feature::Mode::NewBody);
    // The record takes the plane after any reverse shift, the same plane the profile was built on,
    // so the recorded origin and the solid agree.
    out.sheet = sheet_metal::SheetRecord{sheet_metal::SheetRecord::Base{
        bridge::kernel_vec(plane.origin), bridge::kernel_vec(plane.x_axis), bridge::kernel_vec(plane.y_axis),
        bridge::kernel_vec(plane.normal), b.thickness, b.bend_radius, b.k_factor, **picked}};
    return out;
  }

  // Places holes or slots at the free points of a sketch. Both take their centres the same way,
  // then part: round holes go to hole_cutters, slots to slot_cutters.
  ArmOutcome operator()(const ArmKind::SketchHole& h) const {
    const auto position = part.sketch(index, h.sketch);
    if (!position) return std::unexpected(position.error());
    const auto& points = position->result->free_points;
    if (points.empty()) {
      return std::unexpected(
          fmt::format("put points in the position sketch where the {} go", h.slot ? "slots" : "holes"));
    }
    // Declared outside the branch because the span chosen below may view it; inside, it would be
    // destroyed before the cutters read it.
    std::vector<ombric_sketch::model::Vec2> row;
    if (h.row) {
      auto centres = h.row->centres(points);
      if (!centres) return std::unexpected(centres.error());
      row = std::move(*centres);
    }
    using Centres = std::span<const ombric_sketch::model::Vec2>;
    // Both branches are turned into spans explicitly so that they share one type and neither list
    // of points is copied.
    const Centres centres = h.row ? Centres(row) : Centres(points);
    if (!h.slot) return hole_cutters(bodies, position->plane, centres, h.spec, h.up_to, h.reverse);
    // Slots have no use for these two settings, so they are refused with a reason rather than
    // silently ignored.
    if (h.up_to) return std::unexpected("a slot goes blind or through all; Up to is for round holes");
    if (h.reverse) return std::unexpected("a slot goes into its face; Reverse is for round holes");
    const auto& o = position->plane.origin;
    // The through-all distance is worked out from the sketch plane's origin and the current
    // bodies.
    auto slots = hole_place::slot_cutters(bodies, position->plane, centres, h.spec, h.slot->length, h.slot->angle,
                                          through_all(bodies, {o.x, o.y, o.z}));
    if (!slots) return std::unexpected(std::move(slots.error()));
    Eval out;
    out.tools = std::move(*slots);
    return out;
  }

  // Unlike the sketch hole, the centres are stored in the feature itself and the plane comes from
  // its placement, which may depend on the current bodies.
  ArmOutcome operator()(const ArmKind::Hole& h) const {
    const auto plane = part.plane(index, bodies, h.placement);
    if (!plane) return std::unexpected(plane.error());
    return hole_cutters(bodies, *plane, h.centers, h.spec, h.up_to, h.reverse);
  }

  // The roof clearance is 0.8 mm in the part's unit.
  ArmOutcome operator()(const ArmKind::Teardrop& t) const {
    // Dividing by the millimetres per unit converts the clearance: it stays 0.8 in a millimetre
    // part and becomes 0.8 / 25.4, about 0.0315, in an inch part.
    return teardrops(bodies, t.faces, t.up, t.angle, 0.8 / unit_scale());
  }

  ArmOutcome operator()(const ArmKind::Sketch& s) const {
    return sketch_arm(part, index, feature, s, bodies, parameters);
  }

  ArmOutcome operator()(const ArmKind::Import& i) const { return import_arm(part, i); }
  ArmOutcome operator()(const ArmKind::PlanarSurface& s) const { return planar_surface_arm(part, index, s); }
  ArmOutcome operator()(const ArmKind::SurfaceExtrude& s) const { return surface_extrude_arm(part, index, s); }
  ArmOutcome operator()(const ArmKind::SurfaceRevolve& s) const { return surface_revolve_arm(part, index, s); }
  ArmOutcome operator()(const ArmKind::SurfaceLoft& s) const { return surface_loft_arm(part, index, s); }
  ArmOutcome operator()(const ArmKind::Sketch3D& s) const { return sketch3d_arm(part, bodies, s); }
  ArmOutcome operator()(const ArmKind::Sew& s) const { return sew_arm(bodies, s); }
  ArmOutcome operator()(const ArmKind::ThickenSheet& t) const { return thicken_arm(feature, bodies, t); }
  ArmOutcome operator()(const ArmKind::Derived& d) const { return derived_arm(d); }
  // From here on, related kinds share one helper. The alternative's value is left unused because
  // the helper receives the whole feature and can read the kind from it.
  ArmOutcome operator()(const ArmKind::ExtrudeEnds&) const { return extrude_family(); }
  ArmOutcome operator()(const ArmKind::ThinExtrude&) const { return extrude_family(); }
  ArmOutcome operator()(const ArmKind::Extrude&) const { return extrude_family(); }
  ArmOutcome operator()(const ArmKind::TwistExtrude&) const { return extrude_family(); }
  ArmOutcome operator()(const ArmKind::ExtrudeUpTo&) const { return extrude_family(); }
  ArmOutcome operator()(const ArmKind::Revolve&) const { return extrude_family(); }
  ArmOutcome operator()(const ArmKind::RevolveEnds&) const { return extrude_family(); }
  ArmOutcome operator()(const ArmKind::Pattern&) const { return patterns(); }
  ArmOutcome operator()(const ArmKind::GridPattern&) const { return patterns(); }
  ArmOutcome operator()(const ArmKind::PointPattern&) const { return patterns(); }
  ArmOutcome operator()(const ArmKind::TablePattern&) const { return patterns(); }
  ArmOutcome operator()(const ArmKind::CurvePattern&) const { return patterns(); }
  ArmOutcome operator()(const ArmKind::VariablePattern&) const { return patterns(); }
  ArmOutcome operator()(const ArmKind::FillPattern&) const { return patterns(); }
  ArmOutcome operator()(const ArmKind::Combine&) const { return whole_bodies(); }
  ArmOutcome operator()(const ArmKind::DeleteBody&) const { return whole_bodies(); }
  ArmOutcome operator()(const ArmKind::MoveBody&) const { return whole_bodies(); }
  ArmOutcome operator()(const ArmKind::Scale&) const { return whole_bodies(); }
  ArmOutcome operator()(const ArmKind::Split&) const { return whole_bodies(); }
  ArmOutcome operator()(const ArmKind::BodyPattern&) const { return whole_bodies(); }
  ArmOutcome operator()(const ArmKind::Indent&) const { return whole_bodies(); }
  ArmOutcome operator()(const ArmKind::PrintSplit&) const { return whole_bodies(); }
  ArmOutcome operator()(const ArmKind::Datum&) const { return reference(); }
  ArmOutcome operator()(const ArmKind::PlaneThrough&) const { return reference(); }
  ArmOutcome operator()(const ArmKind::PlaneParallel&) const { return reference(); }
  ArmOutcome operator()(const ArmKind::PlaneAngled&) const { return reference(); }
  ArmOutcome operator()(const ArmKind::PlaneMid&) const { return reference(); }
  ArmOutcome operator()(const ArmKind::PlaneTangent&) const { return reference(); }
  ArmOutcome operator()(const ArmKind::PlaneNormal&) const { return reference(); }
  ArmOutcome operator()(const ArmKind::CoordinateSystem&) const { return reference(); }
  ArmOutcome operator()(const ArmKind::Axis&) const { return reference(); }
  ArmOutcome operator()(const ArmKind::Point&) const { return reference(); }
  ArmOutcome operator()(const ArmKind::Helix&) const { return reference(); }
  ArmOutcome operator()(const ArmKind::Rib& r) const {
    return part.rib(index, r.thickness, r.draft, bodies, r.sketch, r.flip, control);
  }
  ArmOutcome operator()(const ArmKind::Wrap& w) const {
    return part.wrap(index, feature.id, w.depth, bodies, w.sketch, w.regions, w.face, w.mode);
  }
  ArmOutcome operator()(const ArmKind::Dome& d) const { return dome_arm(bodies, d); }
  ArmOutcome operator()(const ArmKind::Loft& l) const { return loft_arm(part, index, l); }
  ArmOutcome operator()(const ArmKind::LoftGuided& l) const { return loft_guided_arm(part, index, l); }
  ArmOutcome operator()(const ArmKind::PathPlane&) const { return reference(); }
  ArmOutcome operator()(const ArmKind::Sweep& s) const { return sweep_arm(part, index, s); }
  ArmOutcome operator()(const ArmKind::AxisSweep& s) const { return axis_sweep_arm(part, index, bodies, s); }
  ArmOutcome operator()(const ArmKind::SurfaceSweep& s) const { return surface_sweep_arm(part, index, s); }
  // These four forwarders keep each family's argument list in one place, so a change to a helper's
  // signature is made once rather than in each overload.
  ArmOutcome reference() const { return reference_arm(part, index, feature, bodies); }
  ArmOutcome whole_bodies() const { return body_arm(part, index, feature, bodies, control); }
  ArmOutcome patterns() const { return pattern_arm(part, index, feature, bodies, control); }
  ArmOutcome extrude_family() const { return extrude_family_arm(part, index, feature, bodies, parameters, control); }

  // Called on the class rather than on the part, so the result depends on these arguments and not
  // on the part's state. Any kind other than Chamfer is passed as false.
  ArmOutcome operator()(const ArmKind::Blend& b) const {
    return Part::blend(feature.id, bodies, b.kind == feature::BlendKind::Chamfer, b.edges, b.size);
  }
  ArmOutcome operator()(const ArmKind::FullRound& r) const { return full_round_arm(feature, bodies, r); }
  ArmOutcome operator()(const ArmKind::FaceFillet& f) const { return face_fillet_arm(feature, bodies, f); }
  ArmOutcome operator()(const ArmKind::VariableFillet& v) const { return variable_fillet_arm(feature, bodies, v); }
  ArmOutcome operator()(const ArmKind::Chamfer& c) const { return chamfer_arm(feature, bodies, c); }
  ArmOutcome operator()(const ArmKind::VertexChamfer& v) const { return vertex_chamfer_arm(feature, bodies, v); }
  ArmOutcome operator()(const ArmKind::Draft& d) const { return draft_arm(part, index, feature, bodies, d); }
  ArmOutcome operator()(const ArmKind::PartingDraft& d) const {
    return parting_draft_arm(part, index, feature, bodies, d);
  }
  ArmOutcome operator()(const ArmKind::Offset& o) const { return offset_arm(feature, bodies, o); }
  ArmOutcome operator()(const ArmKind::MoveFace& m) const { return move_face_arm(feature, bodies, m); }
  ArmOutcome operator()(const ArmKind::ReplaceFace& r) const { return replace_face_arm(feature, bodies, r); }
  ArmOutcome operator()(const ArmKind::DeleteFace& d) const { return delete_face_arm(feature, bodies, d); }
  ArmOutcome operator()(const ArmKind::Shell& s) const { return shell_arm(part, index, feature, bodies, s); }
  ArmOutcome operator()(const ArmKind::ShellMulti& s) const { return shell_multi_arm(part, index, feature, bodies, s); }

  // Catches the kinds with no overload above. On an equal match C++ prefers the non-template
  // function, so adding an overload is enough to take a kind over. It also means a new kind
  // compiles without an arm and fails only when evaluated.
  template <class Other>
  ArmOutcome operator()(const Other&) const {
    return not_yet();
  }
};

}  // namespace

// Part::compute tests the same limit before making a guard and returns an ordinary refusal, so the
// panic covers code that makes one without testing. The count goes up only after the check.
ComputeDepth::ComputeDepth() {
  if (compute_levels >= MAX_COMPUTE_LEVELS) base::panic("a feature's evaluation re-entered itself more than once");
  ++compute_levels;
}

// Runs on early returns and exceptions as well, so the count stays balanced. The counter is per
// thread, so a guard must be destroyed on the thread that made it.
ComputeDepth::~ComputeDepth() { --compute_levels; }

// The body counts by its serialised content rather than its address, so an equal solid rebuilt
// elsewhere yields the same key and an edited one a new input.
std::uint64_t thread_memo_key(const cadkernel::topo::Solid& body, std::size_t edge,
                              const feature::FeatureKind::ModelledThread& thread, double unit_scale) {
  // The doubles enter as exact bit patterns, with no tolerance: even a tiny change in pitch is a
  // different input. The unit scale is included because the same pitch number means another size
  // in another unit.
  const std::uint64_t words[] = {base::hash_bytes(cadkernel::io::native::write(body)),
                                 static_cast<std::uint64_t>(edge),
                                 bits_or_minus_one(thread.pitch),
                                 bits_or_minus_one(thread.length),
                                 thread.left_hand ? 1U : 0U,
                                 thread.chamfer ? 1U : 0U,
                                 std::bit_cast<std::uint64_t>(unit_scale)};
  std::uint64_t h = 0;
  // Each word is combined with the value folded so far, so the final key depends on the whole
  // list.
  for (const std::uint64_t w : words) h = cadkernel::topo::naming::salted_tag(w, h);
  return h;
}

// The check comes before the guard because the guard would panic. The outer evaluation enters at
// 0, one repeated feature inside it at 1, and a further one at 2 gets the refusal.
std::expected<Eval, std::string> Part::compute(std::size_t index, const feature::Feature& feature,
                                               std::span<const cadkernel::topo::Solid> bodies,
                                               const params::Quantities& parameters,
                                               const cadkernel::control::Control& control) const {
  // Outside text can nest repeats deeper than the arms go: a failure of the feature, not an internal error.
  if (compute_levels >= MAX_COMPUTE_LEVELS)
    return std::unexpected(std::string("this feature repeats a feature inside a repeat; features repeat one level deep"));
  // It must be a named local: an unnamed temporary would be destroyed at the end of its own
  // statement, and the level would no longer count while the arm runs.
  const ComputeDepth level;
  return std::visit(ComputeArms{*this, index, feature, bodies, parameters, control}, feature.kind.value);
}

}  // namespace ombric_part::part
