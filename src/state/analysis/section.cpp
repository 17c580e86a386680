// Section views of a part tab: the Section key, cutting by a pick, the section pick of Inspect, changing,
// moving and removing the section, which standard plane it is, and the plane equation the viewport cuts by.
#include <cmath>

#include "cadkernel/geom/surface.hpp"
#include "ombric_core/form.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/refs.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/analysis.hpp"

namespace tarnel_fe::state::analysis {

namespace {

using engine::design::DesignDoc;
using V3 = std::array<double, 3>;

// The Section key and section_off share this text, so a section taken off either way reads the
// same.
constexpr std::string_view kOff = "Section off \u00b7 \u21e7X cuts one again";

// One standard plane as a section knows it: the label cut_by_pick stores and the normal plane_at
// builds from. cut_standard later recognises the section by both.
struct StandardCut {
  std::string_view label;
  V3 normal;
};
// Indexed directly by the standard plane's value, so the rows must stay in that numbering's order.
// kX in plane_at runs in the same order and has to change with it.
constexpr StandardCut kStandardCuts[] = {
    {"Front plane", {0, -1, 0}}, {"Top plane", {0, 0, 1}}, {"Right plane", {1, 0, 0}}};

// Replaces the prompt showing now and clears its time, so the new text doesn't run on the old
// one's clock.
void section_note(AppState& state, std::string text) {
  state.flash_prompt = std::move(text);
  state.ui.flash_time.reset();
}

template <class V>
V3 to_v3(const V& v) {
  return {v.x, v.y, v.z};
}

// The plane of a placement in the part's bodies: its origin and normal.
std::optional<std::pair<V3, V3>> placement_at(const ombric_part::part::Part& part,
                                              const ombric_part::feature::Placement& placement) {
  const auto plane = ombric_core::form::placement_plane(part, placement);
  if (!plane) return std::nullopt;
  return std::pair{to_v3(plane->origin), to_v3(plane->normal)};
}

}  // namespace

// A face pick, a datum and a standard plane each become a Placement, and placement_at turns that
// into an origin and normal. Every other item, and a placement without a plane, gives nothing,
// which cut_through takes as its cue to try a cylinder.
std::optional<std::pair<V3, V3>> plane_at(const DesignDoc& design, const document::Item& item) {
  const auto& part = design.part();
  if (const auto* pick = std::get_if<document::Item::Pick>(&item.value)) {
    const auto* face = std::get_if<ombric_core::selection::Pick::Face>(&pick->pick.value);
    if (face == nullptr) return std::nullopt;
    return placement_at(part, ombric_part::feature::Placement::Face{face->face});
  }
  if (const auto* p = std::get_if<document::Item::Plane>(&item.value)) {
    if (const auto* datum = std::get_if<ombric_core::selection::item::PlaneItem::Datum>(&p->plane.value)) {
      return placement_at(part, ombric_part::feature::Placement::Datum{datum->feature});
    }
    // std::get throws on any alternative but Standard, so another kind of PlaneItem would need its
    // own branch above this line.
    const auto& standard = std::get<ombric_core::selection::item::PlaneItem::Standard>(p->plane.value);
    const std::size_t index = standard.plane.value;
    // The x direction within each standard plane, at right angles to the normal of the same index:
    // Front's (1, 0, 0) against (0, -1, 0) has dot product 0, and so has Right's (0, 1, 0) against
    // (1, 0, 0).
    static constexpr V3 kX[] = {{1, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const V3& n = kStandardCuts[index].normal;
    const auto plane = ombric_sketch::plane::SketchPlane::new_({0, 0, 0}, {n[0], n[1], n[2]},
                                                               {kX[index][0], kX[index][1], kX[index][2]});
    if (!plane) return std::nullopt;
    return placement_at(part, ombric_part::feature::Placement::Plane{*plane});
  }
  return std::nullopt;
}

// Anything with a plane of its own is cut by that plane. A cylindrical face is cut through its
// axis instead, with the plane turned to face the viewer, so the same pick can give a different
// cut after the camera moves.
std::optional<std::pair<V3, V3>> cut_through(const AppState& state, const document::Item& item) {
  const DesignDoc* dd = design::design(state);
  if (dd == nullptr) return std::nullopt;
  if (auto plane = plane_at(*dd, item)) return plane;
  const auto* pick = std::get_if<document::Item::Pick>(&item.value);
  const auto* face = pick != nullptr ? std::get_if<ombric_core::selection::Pick::Face>(&pick->pick.value) : nullptr;
  const auto& results = dd->part().results;
  // Faces are resolved in the bodies of the part's last result, so with no results, or no bodies
  // in the last one, there is nothing to look in.
  if (face == nullptr || results.empty() || !results.back().bodies) return std::nullopt;
  const auto& bodies = *results.back().bodies;
  const auto found = ombric_part::refs::resolve_face(bodies, face->face);
  if (!found) return std::nullopt;
  const auto& surface = bodies[found->body].faces[found->index].surface;
  const auto* cylinder = std::get_if<cadkernel::geom::surface::Surface::Cylinder>(&surface.kind);
  if (cylinder == nullptr) return std::nullopt;
  const V3 o = to_v3(cylinder->f.o);
  V3 a = to_v3(cylinder->f.z);
  const double al = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
  // The steps below need a unit axis: both the projection and the fallback basis assume a length
  // of 1.
  for (double& x : a) x /= al;
  const auto f3 = state.front_doc()->camera.basis().f;
  const V3 f{f3.x, f3.y, f3.z};
  // k is minus the dot product of axis and view, so n is the reversed view direction with its part
  // along the axis taken out. With axis (0, 0, 1) and f (0.6, 0, -0.8), k is 0.8 and n is (-0.6,
  // 0, 0), which is scaled to (-1, 0, 0).
  const double k = -(a[0] * f[0] + a[1] * f[1] + a[2] * f[2]);
  V3 n{-f[0] - k * a[0], -f[1] - k * a[1], -f[2] - k * a[2]};
  const double inv = 1.0 / std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // A zero n makes inv infinite and a NaN stays NaN. Both fail this test and go to the fallback
  // rather than into the normal.
  if (std::isfinite(inv) && inv > 0) {
    for (double& x : n) x *= inv;
  } else {
    // The view runs along the axis: the second vector of the branchless basis of the axis.
    const double s = std::isnan(a[2]) ? std::nan("") : (std::signbit(a[2]) ? -1.0 : 1.0);
    // s carries the sign of a[2], so for a unit axis the sum is at least 1 in size and the
    // division can't hit zero. An axis of (0, 0, 1) gives s = 1, c = -0.5 and the normal (0, 1,
    // 0).
    const double c = -1.0 / (a[2] + s);
    n = {a[0] * a[1] * c, s + a[1] * a[1] * c, -a[1]};
  }
  return std::pair{o, n};
}

// Turns an accepted item into a Section and hands it to cut_at. An item that gives no cut changes
// nothing and says nothing; section_pick is where refusals are spoken.
void cut_by_pick(AppState& state, const document::Item& item) {
  auto* doc = state.front_doc();
  if (doc == nullptr || design::design(state) == nullptr) return;
  const auto plane = cut_through(state, item);
  if (!plane) return;
  Section s;
  if (const auto* p = std::get_if<document::Item::Plane>(&item.value)) {
    if (const auto* standard = std::get_if<ombric_core::selection::item::PlaneItem::Standard>(&p->plane.value)) {
      s.label = std::string(kStandardCuts[standard->plane.value].label);
    }
  }
  // Standard planes already have the table's label, which cut_standard needs to find unchanged;
  // everything else is named by the pick, or left blank when it has no label.
  if (s.label.empty()) s.label = design::pick_label(state, item).value_or("");
  s.origin = plane->first;
  s.normal = plane->second;
  // The new cut keeps the side shown by the section it replaces, while its offset starts afresh.
  s.flipped = doc->section && doc->section->flipped;
  cut_at(state, std::move(s), true);
}

// In a sketch the key is a plain toggle on the sketch's own plane. Elsewhere it opens Inspect to
// start a section and removes one that is already there.
void section_key(AppState& state) {
  auto* doc = state.front_doc();
  if (doc == nullptr) return;
  if (doc->mode == document::Mode::Sketch && design::design(state) != nullptr) {
    if (doc->section) {
      doc->section.reset();
      section_note(state, std::string(kOff));
      return;
    }
    if (sketch::session(state) == nullptr) return;
    Section s;
    const std::string name = doc->sketch_name();
    s.label = (name.empty() ? std::string("the sketch") : name) + "'s plane";
    const auto& plane = doc->sketch_plane;
    s.origin = {plane.origin[0], plane.origin[1], plane.origin[2]};
    s.normal = {plane.normal[0], plane.normal[1], plane.normal[2]};
    // Has to come before the move below, because it still reads s.label.
    section_note(state, "Section at " + s.label + " \u00b7 \u21e7X takes it off");
    doc->section = std::move(s);
    return;
  }
  // A reason from overlay_blocked also leads to Inspect, so an existing section is removed here
  // only when nothing blocks the overlay.
  if (!doc->section || overlay_blocked(state)) {
    open_inspect(state, std::string("Section"));
    return;
  }
  doc->section.reset();
  section_note(state, std::string(kOff));
}

void arm_section_pick(AppState& state) {
  auto* doc = state.front_doc();
  if (doc == nullptr || !doc->inspect) return;
  // The open Inspect is shared as const, so it is copied, changed and put back under a new
  // pointer; whoever holds the old pointer keeps seeing the old state.
  Inspect open = *doc->inspect;
  open.section_pick = true;
  doc->inspect = std::make_shared<const Inspect>(std::move(open));
  section_note(state, "Pick a plane or face to cut by \u00b7 or choose Front, Top or Right");
}

void edit_section(AppState& state) {
  auto* doc = state.front_doc();
  if (doc == nullptr || !doc->section) return;
  if (auto why = overlay_blocked(state)) {
    state.refuse("Inspect \u00b7 " + *why);
    return;
  }
  doc->print.on = false;
  doc->print.down_face = false;
  // An Inspect that is already open keeps its own `kept`. Only a fresh one records the section as
  // it stands now, before any editing.
  if (!doc->inspect) {
    Inspect fresh;
    fresh.kept = doc->section;
    doc->inspect = std::make_shared<const Inspect>(std::move(fresh));
  }
}

void section_off(AppState& state) {
  auto* doc = state.front_doc();
  if (doc == nullptr || !doc->section) return;
  doc->section.reset();
  section_note(state, std::string(kOff));
}

// The distance runs along the section's normal, whichever side is shown; section_planes applies
// it. Without a section the call does nothing.
void section_offset(AppState& state, double offset) {
  auto* doc = state.front_doc();
  if (doc != nullptr && doc->section) doc->section->offset = offset;
}

// Tries the whole cut, so it says yes exactly when cut_by_pick would find a plane for the item,
// and only while a section pick is armed.
bool section_takes(const AppState& state, const document::Item& item) {
  const Inspect* open = inspecting(state);
  return open != nullptr && open->section_pick && cut_through(state, item).has_value();
}

// Only picks other than faces are refused. A face that yields no cut is neither taken nor refused,
// so section_pick returns false for it.
bool section_refuses(const AppState& state, const document::Item& item) {
  const Inspect* open = inspecting(state);
  if (open == nullptr || !open->section_pick) return false;
  const auto* pick = std::get_if<document::Item::Pick>(&item.value);
  return pick != nullptr && !std::holds_alternative<ombric_core::selection::Pick::Face>(pick->pick.value);
}

// True means the pick has been dealt with, and that includes a refusal; false means the section
// had no use for it.
bool section_pick(AppState& state, const document::Item& item) {
  if (section_takes(state, item)) {
    cut_by_pick(state, item);
    return true;
  }
  if (section_refuses(state, item)) {
    state.refuse("A section cuts by a plane or a face \u00b7 pick one, or choose Front, Top or Right");
    return true;
  }
  return false;
}

std::optional<ombric_core::form::StandardPlane> cut_standard(const AppState& state) {
  using ombric_core::form::StandardPlane;
  const auto* doc = state.front_doc();
  if (doc == nullptr || !doc->section) return std::nullopt;
  const Section& s = *doc->section;
  for (const auto plane : {StandardPlane::Front, StandardPlane::Top, StandardPlane::Right}) {
    const StandardCut& cut = kStandardCuts[plane];
    // Origin, normal and label must all match exactly, so a face lying in the Top plane isn't
    // taken for the plane itself. Offset and side aren't compared: a shifted or flipped standard
    // cut still counts.
    if (s.origin == V3{0, 0, 0} && s.normal == cut.normal && s.label == cut.label) return StandardPlane{plane};
  }
  return std::nullopt;
}

std::optional<std::array<double, 4>> section_planes(const AppState& state) {
  const auto* doc = state.front_doc();
  if (doc == nullptr || !doc->section) return std::nullopt;
  const Section& s = *doc->section;
  const V3& n = s.normal;
  const double inv = 1.0 / std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  V3 m{0, 0, 0};
  // A normal of zero, infinite or NaN length leaves m at zero, which keeps non-finite numbers out
  // of the first three coefficients.
  if (std::isfinite(inv) && inv > 0) m = {n[0] * inv, n[1] * inv, n[2] * inv};
  const double sign = s.flipped ? -1.0 : 1.0;
  const V3 side{sign * m[0], sign * m[1], sign * m[2]};
  // The offset goes along the unflipped normal, so flipping swaps the side without moving the
  // plane. Normal (0, 0, 2), origin (0, 0, 5) and offset 3 put p at (0, 0, 8) and give (0, 0, 1,
  // -8), or (0, 0, -1, 8) when flipped.
  const V3 p{s.origin[0] + s.offset * m[0], s.origin[1] + s.offset * m[1], s.origin[2] + s.offset * m[2]};
  return std::array<double, 4>{side[0], side[1], side[2], -(side[0] * p[0] + side[1] * p[1] + side[2] * p[2])};
}

}  // namespace tarnel_fe::state::analysis
