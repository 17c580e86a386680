// Picking into schema forms: starting a form from the selection, routing picks into slots with the
// two-pick axes, items turned into references, the pick dropped last, what the form holds, the prompt line
// and slot labels.
#include <algorithm>
#include <array>

#include "../command/reads.hpp"
#include "reads.hpp"
#include "ombric_core/sketch_mode.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/refs.hpp"
#include "tarnel_fe/engine/generic.hpp"

namespace tarnel_fe::engine::generic {

namespace {

namespace fk = ombric_part::feature;
namespace pi = ombric_part::interface;
using ombric_core::schema_form::Half;
using ombric_core::schema_form::SchemaForm;
using ombric_core::selection::Pick;
using ombric_core::selection::item::PlaneItem;
using ombric_part::schema::PickCount;
using ombric_part::schema::PickType;

// A guessed slot may hold references, yet it counts as open for picking, and newest_pick and held
// treat it as empty.
bool guessed(const SchemaForm& s, std::string_view slot) {
  return std::ranges::find(s.guessed, slot) != s.guessed.end();
}

// Open: reopened for picking (a guess) or holding nothing.
bool is_open(const SchemaForm& s, const ombric_part::schema::PickSlot& slot) {
  return guessed(s, slot.name) || s.kind.picks(slot.name).empty();
}

using reads::feature_in;

bool is_sketch(const fk::Feature& feature) { return feature.kind.as<fk::FeatureKind::Sketch>() != nullptr; }

// Read by as_ref for turning viewport picks into references. A kind without a thickness field
// counts as 0.
double thickness_of(const SchemaForm& s) {
  for (const auto& field : s.kind.fields())
    if (field.name == "thickness") return field.value;
  return 0.0;
}

// The half of a two-pick axis the item stands for: a planar face or a vertex picked in the viewport, an
// origin plane, a datum plane, or a feature whose result is a plane. Kept out of line: inlined into `take`,
// GCC 12 takes the variant's other alternative for uninitialised.
[[gnu::noinline]] std::optional<Half> half_of(const ombric_part::part::Part& part, const Item& item) {
  if (const auto* pick = command::reads::pick_in(item)) {
    if (const auto* face = std::get_if<Pick::Face>(&pick->value)) {
      const auto bodies = command::reads::current_bodies(part);
      // A curved face has no plane and so is no half. take then still offers the item to the same
      // slot as a whole axis through as_ref.
      if (!ombric_part::refs::face_plane(bodies, face->face)) return std::nullopt;
      return Half{Half::Plane{fk::Placement::Face{face->face}}};
    }
    if (const auto* vertex = std::get_if<Pick::Vertex>(&pick->value)) return Half{Half::Point{vertex->vertex}};
    // Other picks, an edge for example, are no half either and go the same way as a curved face.
    return std::nullopt;
  }
  if (const auto* plane = std::get_if<Item::Plane>(&item.value)) {
    if (const auto* datum = std::get_if<PlaneItem::Datum>(&plane->plane.value))
      return Half{Half::Plane{fk::Placement::Datum{datum->feature}}};
    // Relies on Standard being what is left once Datum is ruled out; std::get throws on anything
    // else.
    const auto standard = std::get<PlaneItem::Standard>(plane->plane.value).plane;
    return Half{Half::Plane{ombric_core::form::StandardPlane::placement(standard.value)}};
  }
  if (const auto* feature = std::get_if<Item::Feature>(&item.value)) {
    // Goes by the computed result and not by the kind, so a feature that has no result or no plane
    // in it gives no half.
    const auto* result = command::reads::result_of(part, feature->id);
    if (result != nullptr && result->plane) return Half{Half::Plane{fk::Placement::Datum{feature->id}}};
  }
  return std::nullopt;
}

// The axis two halves define: where two planes meet, through two points, or through a point square to a
// plane.
fk::AxisRef axis_of(const Half& first, const Half& second) {
  // Each half is a plane or a point, which leaves three cases. The order of picking carries over
  // into Planes and Points, but not into Normal: a face then a vertex gives the same axis as the
  // vertex then the face.
  const auto* plane_a = std::get_if<Half::Plane>(&first.value);
  const auto* plane_b = std::get_if<Half::Plane>(&second.value);
  if (plane_a != nullptr && plane_b != nullptr) return fk::AxisRef::Planes{plane_a->plane, plane_b->plane};
  if (plane_a == nullptr && plane_b == nullptr)
    return fk::AxisRef::Points{std::get<Half::Point>(first.value).point, std::get<Half::Point>(second.value).point};
  // Exactly one half is a plane from here on, so taking the point out of the other one cannot
  // throw.
  const auto& plane = plane_a != nullptr ? plane_a->plane : plane_b->plane;
  const auto& point = plane_a != nullptr ? std::get<Half::Point>(second.value).point
                                         : std::get<Half::Point>(first.value).point;
  return fk::AxisRef::Normal{plane, point};
}

// The line through the origin along a world axis, as the normal of a plane square to it.
fk::AxisRef origin_axis(const ombric_core::form::WorldAxis& axis) {
  using SV = ombric_sketch::plane::Vec3;
  const auto u = axis.unit();
  // The x direction of the plane must not run along its normal. For the X axis it is therefore Y,
  // and for Y and Z it is X: the Z axis gives normal (0,0,1) with x (1,0,0).
  const SV x = axis.value == ombric_core::form::WorldAxis::X ? SV{0, 1, 0} : SV{1, 0, 0};
  auto plane = ombric_sketch::plane::SketchPlane::new_(SV{}, SV{u.x, u.y, u.z}, x);
  return fk::AxisRef::Along{pi::Connector::Plane{fk::Placement::Plane{plane ? *plane : ombric_sketch::plane::SketchPlane{}}}};
}

// The origin plane item of a placement equal to one; none otherwise.
std::optional<Item> origin_plane_item(const fk::Placement& placement) {
  // The three indexes serve both as argument to placement and as enumerator values of
  // StandardPlane, so the two numberings have to agree.
  for (std::size_t i = 0; i < 3; ++i)
    if (placement == ombric_core::form::StandardPlane::placement(i))
      return Item{Item::Plane{PlaneItem::Standard{ombric_core::form::StandardPlane{
          static_cast<ombric_core::form::StandardPlane::Value>(i)}}}};
  return std::nullopt;
}

// Turns a placement back into the item that would pick it. The origin planes are compared first; a
// placement that is neither one of them nor a datum, face or vertex adds nothing.
void placement_items(const fk::Placement& placement, std::vector<Item>& out) {
  if (auto origin = origin_plane_item(placement)) {
    out.push_back(std::move(*origin));
  } else if (const auto* datum = std::get_if<fk::Placement::Datum>(&placement.kind)) {
    out.emplace_back(Item::Plane{PlaneItem::Datum{datum->feature}});
  } else if (const auto* face = std::get_if<fk::Placement::Face>(&placement.kind)) {
    out.emplace_back(Item::Pick{Pick{Pick::Face{face->face}}});
  } else if (const auto* vertex = std::get_if<fk::Placement::Vertex>(&placement.kind)) {
    out.emplace_back(Item::Pick{Pick{Pick::Vertex{vertex->vertex}}});
  }
}

// Faces, edges and vertices become viewport picks. Whatever is left is taken to be a plane, so a
// further connector alternative needs its own branch here, or std::get throws.
void connector_items(const pi::Connector& connector, std::vector<Item>& out) {
  if (const auto* face = std::get_if<pi::Connector::Face>(&connector.kind))
    out.emplace_back(Item::Pick{Pick{Pick::Face{face->face}}});
  else if (const auto* edge = std::get_if<pi::Connector::Edge>(&connector.kind))
    out.emplace_back(Item::Pick{Pick{Pick::Edge{edge->edge}}});
  else if (const auto* vertex = std::get_if<pi::Connector::Vertex>(&connector.kind))
    out.emplace_back(Item::Pick{Pick{Pick::Vertex{vertex->vertex}}});
  else
    placement_items(std::get<pi::Connector::Plane>(connector.kind).plane, out);
}

// The selection items a held reference stands for.
void ref_items(const ombric_part::part::Part& part, const SchemaForm& s, const Ref& ref, std::vector<Item>& out) {
  const auto pick = [&out](Pick p) { out.emplace_back(Item::Pick{std::move(p)}); };
  if (const auto* f = std::get_if<Ref::Feature>(&ref.kind)) {
    // A reference holds just an id, so the part is asked whether it is a sketch. An id that is not
    // found is reported as a plain feature.
    const auto* feature = feature_in(part, f->id);
    if (feature != nullptr && is_sketch(*feature))
      out.emplace_back(Item::Sketch{f->id});
    else
      out.emplace_back(Item::Feature{f->id});
  } else if (const auto* section = std::get_if<Ref::Section>(&ref.kind)) {
    out.emplace_back(Item::Region{section->sketch, section->key});
  } else if (const auto* region = std::get_if<Ref::Region>(&ref.kind)) {
    // A region reference carries its key but not its sketch; the sketch comes from the "sketch"
    // slot. When that slot is empty, the region gives no item.
    const auto sketch = s.kind.picks("sketch");
    if (!sketch.empty() && sketch.front().id()) out.emplace_back(Item::Region{*sketch.front().id(), region->key});
  } else if (const auto* placement = std::get_if<Ref::Placement>(&ref.kind)) {
    placement_items(placement->placement, out);
  } else if (const auto* axis = std::get_if<Ref::Axis>(&ref.kind)) {
    const auto& a = axis->axis.kind;
    // An axis made from two halves gives both back, so each face, plane or vertex that was picked
    // is reported.
    if (const auto* planes = std::get_if<fk::AxisRef::Planes>(&a)) {
      placement_items(planes->first, out);
      placement_items(planes->second, out);
    } else if (const auto* points = std::get_if<fk::AxisRef::Points>(&a)) {
      pick(Pick{Pick::Vertex{points->first}});
      pick(Pick{Pick::Vertex{points->second}});
    } else if (const auto* normal = std::get_if<fk::AxisRef::Normal>(&a)) {
      placement_items(normal->plane, out);
      pick(Pick{Pick::Vertex{normal->through}});
    } else if (const auto* along = std::get_if<fk::AxisRef::Along>(&a)) {
      connector_items(along->connector, out);
    } else {
      // Datum is the alternative left over after the four tests above.
      out.emplace_back(Item::Feature{std::get<fk::AxisRef::Datum>(a).feature});
    }
  } else if (const auto* point = std::get_if<Ref::Point>(&ref.kind)) {
    connector_items(point->point, out);
  } else if (auto source = s.source(ref)) {
    pick(std::move(*source));
  }
}

}  // namespace

// Opens a new form from the kind's template and offers it the selected items in order. nullopt
// means that the key has no template or that the template has no schema form. An item that fits no
// slot is passed over without stopping the start.
std::optional<ombric_core::form::Form> start(const ombric_part::part::Part& part, std::string_view key,
                                             std::span<const Item> items) {
  const auto kind = fk::FeatureKind::template_(key);
  if (!kind) return std::nullopt;
  auto schema = SchemaForm::edit(*kind, {});
  if (!schema) return std::nullopt;
  schema->start_in(part.state.meta.units);
  schema->guess_nothing();
  // Nothing built with a body yet: the feature starts a new part.
  const ombric_part::part::FeatureResult* last = nullptr;
  // Runs through to the last successful result; failed ones after it do not count. If that result
  // holds no bodies, "new" is chosen, even when an earlier one had some.
  for (const auto& result : part.results)
    if (std::holds_alternative<ombric_part::part::Status::Ok>(result.status.value)) last = &result;
  if (last == nullptr || !last->bodies || last->bodies->empty()) (void)schema->choose("mode", "new");
  // A point table from the template that is empty starts with one point at 0, 0. This has to
  // happen before the schema is moved into the form.
  if (auto* table = schema->kind.as<fk::FeatureKind::TablePattern>(); table != nullptr && table->points.empty())
    table->points.push_back({0.0, 0.0});
  auto form = ombric_core::form::Form::of_schema(std::move(*schema), std::nullopt, {});
  for (const auto& item : items) (void)take(part, form, item);
  return form;
}

// Turns an item into a reference of the type a slot accepts. nullopt means that the item does not
// fit that type, which take reads as a sign to try the next slot. Nothing in the form is changed.
std::optional<Ref> as_ref(const ombric_part::part::Part& part, const SchemaForm& schema, PickType type,
                          const Item& item) {
  using T = PickType;
  if (const auto* pick = command::reads::pick_in(item))
    return ombric_core::schema_form::to_ref(part, type, *pick, thickness_of(schema));
  if (const auto* sketch = std::get_if<Item::Sketch>(&item.value)) {
    if (type == T::Sketch) return Ref{Ref::Feature{sketch->id}};
    // A sketch for a path must be found in the part; for a sketch slot the id is taken without a
    // lookup.
    if (type == T::Path && feature_in(part, sketch->id) != nullptr) return Ref{Ref::Feature{sketch->id}};
    if (type == T::Section) {
      const auto profiles = ombric_core::form::Form::sketch_regions(part, sketch->id);
      if (profiles.empty()) return std::nullopt;
      // A section needs one profile, so a whole sketch stands for the first of its regions. A
      // sketch without regions cannot be used.
      return Ref{Ref::Section{sketch->id, profiles.front().first}};
    }
    return std::nullopt;
  }
  if (const auto* entity = std::get_if<Item::SketchEntity>(&item.value)) {
    // A single entity stands for the whole sketch it belongs to.
    if (type == T::Sketch || type == T::Path) return Ref{Ref::Feature{entity->entity.sketch}};
    return std::nullopt;
  }
  if (const auto* f = std::get_if<Item::Feature>(&item.value)) {
    // A feature slot takes the id without a lookup. The types below depend on what the feature is,
    // so there it must be found in the part.
    if (type == T::Feature) return Ref{Ref::Feature{f->id}};
    const auto* feature = feature_in(part, f->id);
    if (feature == nullptr) return std::nullopt;
    // Sketches, helices and 3D sketches can serve as a path.
    if (type == T::Path && (is_sketch(*feature) || feature->kind.as<fk::FeatureKind::Helix>() != nullptr ||
                            feature->kind.as<fk::FeatureKind::Sketch3D>() != nullptr))
      return Ref{Ref::Feature{f->id}};
    if (type == T::Plane && feature->kind.key() == "datum") return Ref{Ref::Placement{fk::Placement::Datum{f->id}}};
    if (type == T::Axis) {
      const auto* result = command::reads::result_of(part, f->id);
      // Goes by the result: the feature has to have produced an axis, whatever its kind.
      if (result != nullptr && result->axis) return Ref{Ref::Axis{fk::AxisRef::Datum{f->id}}};
    }
    return std::nullopt;
  }
  if (const auto* plane = std::get_if<Item::Plane>(&item.value)) {
    fk::Placement placement;
    if (const auto* datum = std::get_if<PlaneItem::Datum>(&plane->plane.value))
      placement = fk::Placement::Datum{datum->feature};
    else
      placement = ombric_core::form::StandardPlane::placement(std::get<PlaneItem::Standard>(plane->plane.value).plane.value);
    if (type == T::Plane) return Ref{Ref::Placement{std::move(placement)}};
    // For a point slot the same plane is wrapped in a connector.
    if (type == T::Point) return Ref{Ref::Point{pi::Connector::Plane{std::move(placement)}}};
    return std::nullopt;
  }
  if (const auto* region = std::get_if<Item::Region>(&item.value)) {
    if (type == T::Region) return Ref{Ref::Region{region->key}};
    if (type == T::Section) return Ref{Ref::Section{region->sketch, region->key}};
    return std::nullopt;
  }
  if (const auto* body = std::get_if<Item::Body>(&item.value)) {
    if (type != T::Body) return std::nullopt;
    const auto index = part.body_index(body->key);
    if (!index) return std::nullopt;
    // A body reference is held through a face, and face 0 of the body is used. A body key that is
    // no longer in the part, or a body without that face, gives nothing.
    auto face = part.face_ref(*index, 0);
    if (!face) return std::nullopt;
    return Ref{Ref::Body{std::move(*face)}};
  }
  if (const auto* axis = std::get_if<Item::Axis>(&item.value)) {
    // A world axis fits three types: an axis through the origin, a bare direction, or a line whose
    // origin is left at its zero default.
    if (type == T::Axis) return Ref{Ref::Axis{origin_axis(axis->axis)}};
    if (type == T::Direction) return Ref{Ref::Direction{axis->axis.unit()}};
    if (type == T::Line) return Ref{Ref::Line{{}, axis->axis.unit()}};
    return std::nullopt;
  }
  return std::nullopt;
}

// Offers an item to the slots in order of preference and returns true at the first one that uses
// it. Slots are toggled rather than filled, and a repeated axis half is dropped, so true means
// that the form reacted, not that it now holds the item. False means that no slot would have it.
bool take(const ombric_part::part::Part& part, ombric_core::form::Form& form, const Item& item) {
  if (!form.schema || form.schema->info == nullptr) return false;
  SchemaForm& s = *form.schema;
  const auto& slots = s.info->picks;
  // The active slot, the open shown slots, then every shown slot.
  std::vector<std::size_t> order;
  // Room for the active slot plus two passes over all slots. One slot can therefore be tried up to
  // three times, which the code for refused axes below has to allow for.
  order.reserve(2 * slots.size() + 1);
  if (s.open < slots.size() && s.shown(slots[s.open].shown_when)) order.push_back(s.open);
  for (std::size_t i = 0; i < slots.size(); ++i)
    if (s.shown(slots[i].shown_when) && is_open(s, slots[i])) order.push_back(i);
  for (std::size_t i = 0; i < slots.size(); ++i)
    if (s.shown(slots[i].shown_when)) order.push_back(i);

  const auto* pick = command::reads::pick_in(item);
  // The outer optional says whether half_of has run, the inner one whether the item is a half at
  // all. That keeps the lookup of bodies and results to a single run.
  std::optional<std::optional<Half>> half;  // worked out once, for the first Axis slot tried
  std::vector<std::string_view> refused_axes;  // their pending pick stays cleared
  for (const std::size_t i : order) {
    const auto& slot = slots[i];
    if (slot.accepts == PickType::Axis) {
      if (!half) half = half_of(part, item);
      if (*half) {
        if (std::ranges::find(refused_axes, slot.name) != refused_axes.end()) continue;
        // There is one pending half for the whole form, so starting an axis in another slot
        // replaces the half that was waiting.
        if (!s.half || s.half->first != slot.name) {
          s.half = std::pair{slot.name, **half};
          s.open = i;
          return true;
        }
        // Picking the same half twice takes it back, as no axis runs through one thing alone.
        if (s.half->second == **half) {
          s.half.reset();
          return true;
        }
        const Half first = s.half->second;
        // Cleared before the toggle, so a finished axis leaves no half behind. If the toggle
        // refuses, the slot is remembered; otherwise its next turn in the order would find no
        // pending half and start a new axis with this same item.
        s.half.reset();
        s.open = i;
        if (s.toggle(slot.name, Ref{Ref::Axis{axis_of(first, **half)}})) return true;
        refused_axes.push_back(slot.name);
        continue;
      }
    }
    auto ref = as_ref(part, s, slot.accepts, item);
    if (!ref) continue;
    if (slot.name == "seeds") {
      std::optional<std::uint64_t> seed;
      if (const auto* f = std::get_if<Item::Feature>(&item.value)) seed = f->id;
      if (const auto* sk = std::get_if<Item::Sketch>(&item.value)) seed = sk->id;
      if (seed && part.can_pattern(*seed)) continue;
    }
    // A complete reference for the slot takes the place of the half that was waiting there.
    if (s.half && s.half->first == slot.name) s.half.reset();
    // A region brings its sketch; a refused toggle takes the sketch back.
    std::optional<std::vector<Ref>> sketch_before;
    if (const auto* region = std::get_if<Item::Region>(&item.value); region != nullptr && slot.accepts == PickType::Region) {
      // The sketch must be set before the region is toggled, because the region reference holds
      // just a key within it. A guessed sketch is noted as empty, so a refusal does not bring the
      // guess back.
      sketch_before = guessed(s, "sketch") ? std::vector<Ref>{} : s.kind.picks("sketch");
      const std::array<Ref, 1> chosen{Ref{Ref::Feature{region->sketch}}};
      (void)s.set("sketch", chosen);
    }
    // The slot becomes active before the toggle runs. If it refuses, the old active slot returns,
    // so the next slot is tried from the same state.
    const std::size_t was_active = s.open;
    s.open = i;
    if (!s.toggle(slot.name, *ref)) {
      s.open = was_active;
      if (sketch_before && !sketch_before->empty()) (void)s.set("sketch", *sketch_before);
      continue;
    }
    // Makes a slot for many picks active again whatever the toggle did to s.open, so the next
    // click goes to it as well.
    if (slot.count == PickCount::Many) s.open = i;
    // Keeps the viewport pick beside the reference, so that ref_items can later name the face or
    // edge that was clicked.
    if (pick != nullptr) s.note_source(*ref, *pick);
    return true;
  }
  return false;
}

// Gives the slot index and the position within it of the pick to drop. The active slot comes first
// if it is shown and holds something; otherwise the shown slots are searched from the last to the
// first. nullopt means that there is nothing to drop.
std::optional<std::pair<std::size_t, std::size_t>> newest_pick(const ombric_core::form::Form& form) {
  if (!form.schema || form.schema->info == nullptr) return std::nullopt;
  const SchemaForm& s = *form.schema;
  const auto& slots = s.info->picks;
  const auto count = [&s](const ombric_part::schema::PickSlot& slot) {
    std::size_t n = guessed(s, slot.name) ? 0 : s.kind.picks(slot.name).size();
    // A pending half counts as one more pick after the stored ones. A slot with two references and
    // a half counts 3, so the position returned is 2, one past the last reference.
    if (s.half && s.half->first == slot.name) ++n;
    return n;
  };
  if (s.open < slots.size() && s.shown(slots[s.open].shown_when))
    if (const std::size_t n = count(slots[s.open]); n > 0) return std::pair{s.open, n - 1};
  // Counts down with the test before the decrement, so the unsigned index stops after slot 0 and
  // an empty list is skipped.
  for (std::size_t i = slots.size(); i-- > 0;)
    if (s.shown(slots[i].shown_when))
      if (const std::size_t n = count(slots[i]); n > 0) return std::pair{i, n - 1};
  return std::nullopt;
}

// Collects the items the form stands on: the pending half first, then the references in slot
// order. Hidden and guessed slots are left out, so a reopened guess does not show as picked.
// Nothing removes duplicates, so an item used in two slots appears twice.
std::vector<Item> held(const ombric_part::part::Part& part, const ombric_core::form::Form& form) {
  std::vector<Item> out;
  if (!form.schema || form.schema->info == nullptr) return out;
  const SchemaForm& s = *form.schema;
  if (s.half) {
    if (const auto* plane = std::get_if<Half::Plane>(&s.half->second.value))
      placement_items(plane->plane, out);
    else
      out.emplace_back(Item::Pick{Pick{Pick::Vertex{std::get<Half::Point>(s.half->second.value).point}}});
  }
  for (const auto& slot : s.info->picks) {
    if (!s.shown(slot.shown_when) || guessed(s, slot.name)) continue;
    for (const auto& ref : s.kind.picks(slot.name)) ref_items(part, s, ref, out);
  }
  return out;
}

// Extends the form's prompt with the slot to click when the prompt belongs to a slot that is not
// active. nullopt means that the form has no prompt; a form without a schema gets it unchanged.
std::optional<std::string> ask(const ombric_core::form::Form& form) {
  const auto prompt = form.prompt();
  if (!prompt) return std::nullopt;
  std::string line(*prompt);
  if (!form.schema || form.schema->info == nullptr) return line;
  const SchemaForm& s = *form.schema;
  const auto& slots = s.info->picks;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const auto& slot = slots[i];
    // The prompt does not say which slot it came from, so the slot is found by comparing texts
    // among the required, shown and open ones. Of two slots with the same prompt the first is
    // taken.
    if (!slot.required || !s.shown(slot.shown_when) || slot.prompt != *prompt || !is_open(s, slot)) continue;
    // The slot is already active, so the next click goes there and needs no hint.
    if (i == s.open) return line;
    if (slot.accepts == PickType::Plane)
      return line + ": an origin plane, or a face once " + slot_label(slot.name) + " is clicked";
    return line + ": click " + slot_label(slot.name) + " first";
  }
  return line;
}

// Makes a readable label from a slot name: "up_to_face" becomes "Up to face". Just the first
// character is raised, and just from a to z, so a name that starts with a digit or a capital keeps
// it and an empty name stays empty.
std::string slot_label(std::string_view name) {
  std::string out(name);
  std::ranges::replace(out, '_', ' ');
  if (!out.empty() && out.front() >= 'a' && out.front() <= 'z') out.front() = static_cast<char>(out.front() - 'a' + 'A');
  return out;
}

}  // namespace tarnel_fe::engine::generic
