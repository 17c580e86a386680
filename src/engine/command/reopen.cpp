// Reopening a feature in the verb command that made it: the kinds no form edits read from their stored
// fields (both chamfers, the outward shell, the grid pattern, the angled plane), every other kind through
// its form, its references turned back into the items that pick them and filled into the verb's slots.
#include <algorithm>
#include <cmath>

#include "ombric_part/part.hpp"
#include "ombric_part/refs.hpp"
#include "reads.hpp"
#include "tarnel_fe/engine/command.hpp"
#include "tarnel_fe/engine/generic.hpp"
#include "tarnel_fe/engine/hole.hpp"

namespace tarnel_fe::engine::command {

namespace command_reopen {

namespace fk = ombric_part::feature;
using cadkernel::math::Vec3;
using ombric_core::form::EndCondition;
using ombric_core::form::Form;
using ombric_core::form::FormKind;
using ombric_core::hole::HoleType;
using ombric_core::selection::Pick;
using ombric_part::part::Part;
using Reopened = std::optional<Command>;

// Bounds the length of the cross product of two directions. For unit vectors that is the sine of
// the angle between them, so opposite directions count as parallel too.
constexpr double PARALLEL = 1e-6;
// Bounds the distance of a point from a line, measured as the cross product of a unit direction
// with the offset to the point.
constexpr double ON_LINE = 1e-4;

Item edge_pick(const fk::EdgeRef& ref) { return Item{Item::Pick{Pick{Pick::Edge{ref}}}}; }
Item face_pick(const fk::FaceRef& ref) { return Item{Item::Pick{Pick{Pick::Face{ref}}}}; }
Item vertex_pick(const fk::VertexRef& ref) { return Item{Item::Pick{Pick{Pick::Vertex{ref}}}}; }

// A command of the verb editing the feature, its slots filled from the items as a new command's would be.
Reopened filled(const Part& part, const fk::Feature& feature, std::string_view title, std::span<const Item> items,
                std::optional<std::uint64_t> editing) {
  // The readers of stored fields pass nullopt for editing and through_form passes the feature's
  // id, but the command made below carries the feature's id in both cases.
  auto fill = fill_edit(part, title, items, editing);
  if (!fill) return std::nullopt;
  Command c{.title = std::string(title), .fill = std::move(*fill), .editing = feature.id};
  c.formulas = bound_of(title, feature.kind, &feature.bindings);
  return c;
}

// The body item of the latest body the face lies on; none when it does not resolve to a listed body.
std::optional<Item> body_of(const Part& part, const fk::FaceRef& face) {
  const auto bodies = reads::current_bodies(part);
  const auto found = ombric_part::refs::resolve_face(bodies, face);
  if (!found || part.results.empty()) return std::nullopt;
  const auto& keys = part.results.back().body_keys;
  // The face resolves to a position among the bodies, while the item needs that body's key; a
  // position past the end of the key list gives no item.
  if (found->body >= keys.size()) return std::nullopt;
  return Item{Item::Body{keys[found->body]}};
}

// A grid's stored direction: a positive world axis, else the first edge along it.
std::optional<Item> direction_item(const Part& part, Vec3 direction) {
  // The axis item has no sign, so a direction along negative X goes to the edge search instead of
  // coming back as positive X.
  if (const auto world = ombric_core::form::WorldAxis::of(direction); world && !world->second)
    return Item{Item::Axis{world->first}};
  return edge_along(part, Vec3{0, 0, 0}, direction, false);
}

// Two stored kinds open as a chamfer: a blend marked as a chamfer, and the Chamfer kind with its
// second distance or angle.
Reopened chamfer(const Part& part, const fk::Feature& feature) {
  const auto* blend = feature.kind.as<fk::FeatureKind::Blend>();
  const auto* unequal = feature.kind.as<fk::FeatureKind::Chamfer>();
  // Past this check exactly one of the two pointers is set, which the choice of edge list below
  // relies on.
  if ((blend == nullptr || blend->kind != fk::BlendKind::Chamfer) && unequal == nullptr) return std::nullopt;
  std::vector<Item> items;
  for (const auto& edge : blend != nullptr ? blend->edges : unequal->edges) items.push_back(edge_pick(edge));
  auto c = filled(part, feature, "Chamfer", items, std::nullopt);
  if (!c) return std::nullopt;
  for (const auto label : value_names("Chamfer"))
    if (const auto v = built(feature.kind, label)) c->values.emplace_back(std::string(label), *v);
  // A blend reads as type 0, and the Chamfer kind as its variant index plus one, so the first
  // alternative of ChamferOther is 1 and the second 2. Reordering those alternatives would change
  // what the choice selects.
  const std::uint64_t type = unequal == nullptr ? 0 : unequal->other.kind.index() + 1;
  c->choices = {{"chamfer type", type}, {"chamfer flip", unequal != nullptr && unequal->flip ? 1 : 0}};
  return c;
}

Reopened outward_shell(const Part& part, const fk::Feature& feature) {
  const auto* shell = feature.kind.as<fk::FeatureKind::ShellMulti>();
  // Takes only an outward shell with no entries in faces; other shells are left to the form route.
  if (shell == nullptr || !shell->outward || !shell->faces.empty()) return std::nullopt;
  std::vector<Item> items;
  for (const auto& face : shell->open) items.push_back(face_pick(face));
  auto c = filled(part, feature, "Shell", items, std::nullopt);
  if (!c) return std::nullopt;
  c->values = {{"Thickness", shell->thickness}};
  c->options = {"Outward"};
  return c;
}

Reopened grid(const Part& part, const fk::Feature& feature) {
  const auto* grid = feature.kind.as<fk::FeatureKind::GridPattern>();
  if (grid == nullptr) return std::nullopt;
  // Seeds go in first, then the first direction. The second direction is not an item at all: it
  // becomes the command's target.
  std::vector<Item> items;
  for (const std::uint64_t seed : grid->seeds) items.push_back(Item{Item::Feature{seed}});
  // A direction that matches neither a positive world axis nor an edge is left out of the items,
  // and the rest are still filled in.
  if (auto first = direction_item(part, grid->first.direction)) items.push_back(std::move(*first));
  auto c = filled(part, feature, "Pattern", items, std::nullopt);
  if (!c) return std::nullopt;
  c->values = {{"Count", static_cast<double>(grid->first.count)},
               {"Spacing", grid->first.spacing},
               {"Count 2", static_cast<double>(grid->second.count)},
               {"Spacing 2", grid->second.spacing}};
  // Pattern 2 marks the grid, as 1 marks the circular pattern in through_form; a linear pattern
  // writes no such choice.
  c->choices = {{"pattern", 2}, {"separate", feature.separate_bodies ? 1 : 0}};
  c->target = direction_item(part, grid->second.direction);
  return c;
}

Reopened plane_at_angle(const Part& part, const fk::Feature& feature) {
  const auto* angled = feature.kind.as<fk::FeatureKind::PlaneAngled>();
  if (angled == nullptr) return std::nullopt;
  // The axis must run along a connector that is an edge, because the target below is an edge pick.
  // An axis of another sort is declined here.
  const auto* along = std::get_if<fk::AxisRef::Along>(&angled->axis.kind);
  const auto* edge = along != nullptr ? std::get_if<ombric_part::interface::Connector::Edge>(&along->connector.kind)
                                      : nullptr;
  if (edge == nullptr) return std::nullopt;
  const auto base = placement_item(angled->base);
  if (!base) return std::nullopt;
  auto c = filled(part, feature, "Plane", std::span(&*base, 1), std::nullopt);
  if (!c) return std::nullopt;
  // The feature stores radians and the command shows degrees: 0.785398 reads back as about 45.
  c->values = {{"Angle", angled->angle * reads::DEGREES_PER_RADIAN}};
  c->target = edge_pick(edge->edge);
  return c;
}

// The line a kept direction item names: an origin axis through the origin, or a picked face's or edge's.
std::optional<std::pair<Vec3, Vec3>> kept_line(const Part& part, const Item& item) {
  // The pair is a point on the line, then its direction. The direction of a picked axis may have
  // any length, so pattern_direction normalises it before comparing.
  if (const auto* axis = std::get_if<Item::Axis>(&item.value)) return std::pair{Vec3{0, 0, 0}, axis->axis.unit()};
  const Pick* pick = reads::pick_in(item);
  if (pick == nullptr) return std::nullopt;
  const auto picked = ombric_core::form::PickedAxis::of(part, *pick);
  if (!picked) return std::nullopt;
  return std::pair{picked->origin, picked->direction};
}

std::optional<Vec3> unit(Vec3 v) {
  const double length = v.length();
  // Written as a negated comparison so that a NaN length is refused along with zero; the second
  // test refuses infinity.
  if (!(length > 0.0) || !std::isfinite(length)) return std::nullopt;
  return v / length;
}

// Tries the axis feature first, then the item kept from the earlier command, then an edge along
// the picked axis, and last the world axis. The form holds only a line, which several items can
// share, so the kept item preserves which of them was picked.
std::optional<Item> pattern_direction(const Part& part, const Form& form, const Command* kept) {
  if (form.axis_feature) return Item{Item::Feature{*form.axis_feature}};
  const bool round = form.kind == FormKind::CircularPattern;
  const Vec3 origin = form.picked_axis ? form.picked_axis->origin : Vec3{0, 0, 0};
  const Vec3 along = form.picked_axis ? form.picked_axis->direction : form.world_axis.unit();
  if (kept != nullptr && kept->title == "Pattern") {
    // Only the first Direction slot is consulted. If it is empty or its item names another line,
    // the loop ends and the form's own axis decides.
    for (const auto& slot : kept->fill.slots) {
      if (slot.need.kind.tag != ombric_core::commands::NeedKind::Tag::Pick ||
          slot.need.kind.pick != ombric_part::schema::PickType::Direction)
        continue;
      if (slot.items.empty()) break;
      const Item& item = slot.items.front().first;
      const auto line = kept_line(part, item);
      const auto a = unit(along);
      const auto b = line ? unit(line->second) : std::nullopt;
      // The sign of the direction is ignored. A linear pattern needs only parallel lines, while a
      // circular one also needs the same line in space. With the form's axis on Z through the
      // origin, a kept edge parallel to Z through (5, 0, 0) gives an offset of 5, so it is kept
      // for a linear pattern and refused for a circular one.
      if (a && b && a->cross(*b).length() < PARALLEL && (!round || a->cross(line->first - origin).length() < ON_LINE))
        return item;
      break;
    }
  }
  if (form.picked_axis) return edge_along(part, origin, along, round);
  return Item{Item::Axis{form.world_axis}};
}

// The origin axis or edge a revolve without a named axis turns about.
std::optional<Item> revolve_axis_item(const Part& part, const fk::FeatureKind& kind) {
  const auto axis = revolve_axis(part, kind);
  if (!axis) return std::nullopt;
  for (const auto world : {ombric_core::form::WorldAxis::X, ombric_core::form::WorldAxis::Y,
                           ombric_core::form::WorldAxis::Z}) {
    const Vec3 w = ombric_core::form::WorldAxis(world).unit();
    // The axis origin may be any point on the axis, so its distance from the world axis is tested,
    // not its position. For Z, an origin of (0, 0, 7) gives 0 and matches, while (3, 0, 7) gives 3
    // and does not.
    if (axis->direction.cross(w).length() < PARALLEL && axis->origin.cross(w).length() < ON_LINE)
      return Item{Item::Axis{world}};
  }
  // An axis that lies on no world axis is sought among the part's edges, and may still come back
  // with no item.
  return edge_along(part, axis->origin, axis->direction, true);
}

// Looks at no more than the first three rows of the kind's slot table; a Plane field further down
// does not count.
bool places_on_plane(const FormKind& kind) {
  const auto rows = ombric_core::form::slot_table(kind);
  for (std::size_t i = 0; i < rows.size() && i < 3; ++i)
    if (rows[i].field == ombric_core::form::SlotField::Plane) return true;
  return false;
}

// The items that pick what the form holds, in slot order.
std::vector<Item> items_of(const Part& part, const Form& form, const fk::Feature& feature, const Command* kept,
                           const Wires& wires) {
  // The order of the pushes below is the order in which the items are offered to the slots, so
  // moving a block can put an item in a different slot.
  std::vector<Item> items;
  if (form.sketch)
    for (const auto& region : form.regions) items.push_back(Item{Item::Region{*form.sketch, region}});
  for (const auto& edge : form.edges) items.push_back(edge_pick(edge));
  for (const auto& face : form.faces) {
    // A mirrored body is held in the form as one of its faces, so the body is looked up from that
    // face. When the lookup fails, the face itself stands in.
    std::optional<Item> body = form.kind == FormKind::MirrorBody ? body_of(part, face) : std::nullopt;
    items.push_back(body ? std::move(*body) : face_pick(face));
  }
  for (const std::uint64_t id : form.features) items.push_back(Item{Item::Feature{id}});
  // Schema forms are kept out here because their planes are read from the feature's kind further
  // down; a plane pushed here as well would be offered twice.
  if (form.plane && form.kind != FormKind::Schema && (form.kind == FormKind::Hole || places_on_plane(form.kind))) {
    if (auto plane = placement_item(*form.plane)) items.push_back(std::move(*plane));
  }
  if (form.kind == FormKind::LinearPattern || form.kind == FormKind::CircularPattern) {
    if (auto direction = pattern_direction(part, form, kept)) items.push_back(std::move(*direction));
  }
  if (form.axis_feature) {
    items.push_back(Item{Item::Feature{*form.axis_feature}});
  } else if (const auto* line = std::get_if<ombric_core::form::AxisChoice::Line>(&form.axis.value); line && form.sketch) {
    // A sketch line becomes an item only when a wires callback was given and it accepts the line.
    // A refused line adds nothing, and the derived axis below is not tried in its place.
    if (wires && wires(part, *form.sketch, line->id)) {
      items.push_back(Item{Item::SketchEntity{ombric_core::selection::item::SketchItem{
          *form.sketch, ombric_core::selection::item::SketchWhat::Entity{line->id}}}});
    }
  } else if (auto around = revolve_axis_item(part, feature.kind)) {
    items.push_back(std::move(*around));
  }
  // These plane kinds take their references straight from the stored feature: edge before vertex
  // for a normal plane, first before second for a mid plane.
  if (const auto* normal = feature.kind.as<fk::FeatureKind::PlaneNormal>()) {
    items.push_back(edge_pick(normal->edge));
    items.push_back(vertex_pick(normal->at));
  } else if (const auto* mid = feature.kind.as<fk::FeatureKind::PlaneMid>()) {
    for (const auto* placement : {&mid->first, &mid->second})
      if (auto item = placement_item(*placement)) items.push_back(std::move(*item));
  } else if (const auto* through = feature.kind.as<fk::FeatureKind::PlaneThrough>()) {
    for (const auto& point : through->points) items.push_back(vertex_pick(point));
  }
  // The seeds are positions in form.edges, and they replace the items gathered so far, so the
  // command shows the edges stored as seeds and not the whole chain. Seeds 0 and 3 on a form with
  // three edges leave only the first edge, because 3 is out of range.
  if (form.kind == FormKind::Fillet && !feature.tangent_seeds.empty()) {
    items.clear();
    for (const std::uint64_t seed : feature.tangent_seeds)
      if (seed < form.edges.size()) items.push_back(edge_pick(form.edges[seed]));
  }
  // A shell with no open faces has no face to name its body, so the bodies come from the feature's
  // scope.
  if (form.kind == FormKind::Shell && form.faces.empty())
    for (const auto& key : feature.scope) items.push_back(Item{Item::Body{key}});
  return items;
}

// The seat a hole has: the typed one, else its standard's; angles in degrees.
std::optional<std::pair<double, double>> seat_of(const ombric_core::hole::HoleSettings& settings) {
  // A typed size wins and is returned unchanged. The second number is a depth for a counterbore
  // and an angle for a countersink; only the standard's countersink angle needs converting, so
  // 1.5708 radians becomes about 90 degrees.
  if (settings.seat_size) return settings.seat_size;
  const auto spec = settings.spec();
  if (spec.counterbore) return spec.counterbore;
  if (spec.countersink) return std::pair{spec.countersink->first, spec.countersink->second * reads::DEGREES_PER_RADIAN};
  return std::nullopt;
}

// A kept command describes the feature's stored hole exactly.
bool same_hole(const Part& part, const Command& kept, const fk::FeatureKind& kind) {
  // Both sides are compared as finished specs, with the kept command first worked out in the
  // part's units. A kind that is neither sort of hole never matches.
  const auto spec = kept.hole_in(part.state.meta.units).settings().spec();
  if (const auto* clicked = kind.as<fk::FeatureKind::Hole>()) return clicked->spec == spec;
  if (const auto* sketched = kind.as<fk::FeatureKind::SketchHole>()) return sketched->spec == spec;
  return false;
}

void hole_fields(const Part& part, const Form& form, const fk::Feature& feature, const Command* kept, Command& c) {
  const auto& hole = form.hole;
  // An insert's depth is not listed even when the form has one, and only a simple hole lists a
  // diameter.
  if (hole.kind != HoleType::Insert && hole.depth) c.values.emplace_back("Depth", *hole.depth);
  if (hole.kind == HoleType::Simple) c.values.emplace_back("Diameter", hole.diameter);
  if (const auto seat = seat_of(hole)) {
    c.values.emplace_back("Seat \u2300", seat->first);
    c.values.emplace_back(hole.kind == HoleType::Countersink ? "Seat angle" : "Seat depth", seat->second);
  }
  std::optional<hole::Choices> kept_choices;
  const std::string_view key = feature.kind.key();
  // The kept choices are used only while they still produce the stored spec. If the hole was
  // changed by other means since then, for instance by an undo, its own choices are read instead.
  if (kept != nullptr && kept->title == c.title && (key == "hole" || key == "sketch_hole") &&
      same_hole(part, *kept, feature.kind))
    kept_choices = kept->choices;
  c.choices = hole::kept_over(kept_choices, hole::choices_of(hole));
  c.places = form.positions;
  // place_points gets one entry for each position, empty where there is no sketch point, so that
  // index i means the same place in both lists.
  for (std::size_t i = 0; i < form.positions.size(); ++i) {
    // Two levels of absence are tested: the pointer is null without a position sketch or a key at
    // this index, and the key it points to may itself be empty.
    const auto* key_at = i < form.position_keys.size() && form.position_sketch ? &form.position_keys[i] : nullptr;
    if (key_at != nullptr && *key_at) {
      const auto& [point, x_free, y_free] = **key_at;
      c.place_points.emplace_back(PlacePoint{point, static_cast<std::uint8_t>(x_free), static_cast<std::uint8_t>(y_free)});
    } else {
      c.place_points.emplace_back(std::nullopt);
    }
  }
  if (form.face) c.target = face_pick(*form.face);
  if (form.flip) c.options.emplace_back("Reverse");
  // The end is worked out from what the form holds: a face means up to that face, neither face nor
  // depth means through all, and a depth alone adds no option.
  if (!form.face && !hole.depth) c.options.emplace_back("Through all");
  if (form.face) c.options.emplace_back("Up to\u2026");
  if (hole.kind == HoleType::Counterbore || hole.kind == HoleType::Countersink) c.options.emplace_back("Seat");
}

void sweep_fields(const Part& part, const Form& form, const fk::Feature& feature, Command& c) {
  const bool extrude = form.kind == FormKind::Extrude;
  if (extrude) {
    // A stored start offset reads back as the "start" choice.
    const fk::FeatureKind folded = feature.kind.canonical();
    const auto* ends = folded.as<fk::FeatureKind::ExtrudeEnds>();
    // The start choice is 1 when the folded extrude has a start offset and 0 otherwise; the offset
    // itself is read by built under "Start distance".
    c.choices = extrude_choices(form, feature.kind, ends != nullptr && ends->start_offset ? 1 : 0);
  } else {
    c.choices = revolve_choices(form);
  }
  switch (form.end) {
    case EndCondition::UpToFace:
    case EndCondition::OffsetFrom:
      if (form.face) c.target = face_pick(*form.face);
      break;
    case EndCondition::UpToVertex:
      if (form.vertex) c.target = vertex_pick(*form.vertex);
      break;
    case EndCondition::UpToBody:
      // The form keeps a face of the target body. The target stays empty when that face no longer
      // resolves to a body.
      if (form.face) c.target = body_of(part, *form.face);
      break;
    default: break;
  }
  // For a cut that into_part reports as heading into the part, flip is the normal state, so
  // "Reverse" means differing from it. With into true, a flipped form shows no "Reverse" and an
  // unflipped one does; in the other cases "Reverse" simply follows flip.
  const bool into = extrude && form.mode == fk::Mode::Cut && form.sketch && into_part(part, *form.sketch);
  if (form.flip != into) c.options.emplace_back("Reverse");
  switch (form.end) {
    case EndCondition::Blind: break;
    case EndCondition::ThroughAll: c.options.emplace_back("Through all"); break;
    case EndCondition::MidPlane: c.options.emplace_back("Mid-plane"); break;
    // The remaining end conditions share one option, and the target set above tells them apart.
    default: c.options.emplace_back("Up to\u2026"); break;
  }
  // Stops at the first row for the mode, so that one mode never adds two options.
  for (const auto& row : mode_options()) {
    if (row.mode != form.mode) continue;
    c.options.emplace_back(row.label);
    break;
  }
  // A revolve reports its thin wall as the "revolve thin" choice, so only an extrude adds the
  // option.
  if (extrude && form.thin) c.options.emplace_back("Thin wall");
}

// Loads the feature into a form, finds the first verb that makes that kind of form, and fills the
// verb's slots from the form's items. Values, choices and options are added afterwards, since they
// need the finished command.
Reopened through_form(const Part& part, std::uint64_t id, const Command* kept, const Wires& wires) {
  const auto form = Form::edit(part, id, ombric_core::form::part_hole_sketches());
  if (!form) return std::nullopt;
  const OnKernel* row = nullptr;
  for (const auto& verb_row : on_kernel()) {
    if (!makes(verb_row, form->kind)) continue;
    row = &verb_row;
    break;
  }
  if (row == nullptr) return std::nullopt;
  // Of the schema forms only these three plane kinds go on, the ones whose references items_of
  // reads from the feature.
  if (form->kind == FormKind::Schema && form->kind.key != "plane_mid" && form->kind.key != "plane_normal" &&
      form->kind.key != "plane_through")
    return std::nullopt;
  const fk::Feature* feature = reads::feature_of(part, id);
  if (feature == nullptr) return std::nullopt;
  const auto items = items_of(part, *form, *feature, kept, wires);
  auto c = filled(part, *feature, row->title, items, id);
  if (!c) return std::nullopt;
  // Labels for which the feature stores nothing are skipped, so the command has no entry for them
  // rather than a zero.
  for (const auto label : value_names(row->title))
    if (const auto v = built(feature->kind, label)) c->values.emplace_back(std::string(label), *v);
  switch (form->kind.value) {
    case FormKind::LinearPattern:
      c->choices = {{"separate", form->pattern_flag ? 1 : 0}};
      if (form->flip) c->options = {"Reverse"};
      break;
    case FormKind::CircularPattern:
      c->choices = {{"pattern", 1}, {"separate", form->pattern_flag ? 1 : 0}};
      if (form->flip) c->options = {"Reverse"};
      break;
    case FormKind::Hole: hole_fields(part, *form, *feature, kept, *c); break;
    case FormKind::Extrude:
    case FormKind::Revolve: sweep_fields(part, *form, *feature, *c); break;
    case FormKind::Fillet:
      // Stored seeds prove the chain by themselves; without them the edges are checked for having
      // been made as one.
      if (!feature->tangent_seeds.empty() || made_as_chain(part, id, form->edges)) c->options = {"Tangent chain"};
      break;
    default: break;
  }
  return c;
}

}  // namespace command_reopen

std::optional<Command> Command::editing_as(const ombric_part::part::Part& part, std::uint64_t feature,
                                           const Command* kept, const Wires& wires) {
  using namespace command_reopen;
  if (const fk::Feature* found = reads::feature_of(part, feature)) {
    using Reopening = Reopened (*)(const Part&, const fk::Feature&);
    // The four readers run first, and each declines a kind that is not its own. One that knows the
    // kind but cannot fill the slots also returns nothing, and the feature then goes on to the
    // form route.
    for (const Reopening reopen : {&chamfer, &outward_shell, &grid, &plane_at_angle})
      if (auto c = reopen(part, *found)) return c;
  }
  return through_form(part, feature, kept, wires);
}

// Decides from the feature's kind alone and builds no command, so true does not promise that
// editing_as can resolve the references of this particular feature.
bool edits(const ombric_part::part::Part& part, std::uint64_t feature) {
  const auto* found = reads::feature_of(part, feature);
  if (found == nullptr) return false;
  const std::string_view key = found->kind.key();
  // These kinds are accepted by key before the verb table is consulted, matching the readers of
  // stored fields.
  if (key == "plane_angled" || key == "grid_pattern" || key == "chamfer" || key == "shell_multi") return true;
  const auto kind = ombric_core::form::FormKind::of(found->kind);
  for (const auto& row : on_kernel())
    if (makes(row, kind)) return true;
  return generic::reopens_kind(found->kind);
}

}  // namespace tarnel_fe::engine::command
