// Routing picks and selected items into a form's pick slots, clearing slots, and starting forms from picks.
#include <algorithm>
#include <string>
#include <utility>
#include <variant>

#include "internal.hpp"
#include "ombric_core/form.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/form.hpp"
#include "ombric_part/interface/connector.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/refs.hpp"

namespace ombric_core::form {
namespace {

namespace fk = ombric_part::feature;
namespace pp = ombric_part::part;
using FK = fk::FeatureKind;
using K = FormKind;
using Item = selection::item::Item;
using Pick = selection::Pick;
using PT = ombric_part::schema::PickType;

// Revolve, Sweep and FillPattern take one region of a sketch.
bool one_region(const FormKind& kind) {
  return kind.value == K::Revolve || kind.value == K::Sweep || kind.value == K::FillPattern;
}

// Asks about the kind alone, without looking at a pick. route uses it to decide whether region and
// feature items concern this form.
bool accepts_type(const FormKind& kind, PT type) {
  for (const SlotSpec& slot : slot_table(kind))
    for (const Accept& accept : slot.accepts)
      if (const auto* k = std::get_if<Accept::Kind>(&accept.value); k != nullptr && k->type == type) return true;
  return false;
}

// A plane item is its own sort of accept. A slot that takes PT::Plane, which slot_takes matches
// against flat faces, does not by that fact take plane items too.
bool accepts_plane_item(const FormKind& kind) {
  for (const SlotSpec& slot : slot_table(kind))
    for (const Accept& accept : slot.accepts)
      if (std::holds_alternative<Accept::PlaneItem>(accept.value)) return true;
  return false;
}

// Keys of the sketch's regions, the first alone for a kind that takes one.
std::vector<ombric_part::region::RegionKey> region_keys(const FormKind& kind, const pp::Part& part,
                                                        std::uint64_t sketch) {
  // Keeps the order in which sketch_regions lists them, so for a one-region kind the first listed
  // is the default. A sketch without regions gives an empty list.
  std::vector<ombric_part::region::RegionKey> keys;
  for (auto& [key, label] : Form::sketch_regions(part, sketch)) {
    keys.push_back(std::move(key));
    if (one_region(kind)) break;
  }
  return keys;
}

// Whether a slot of the kind takes the pick, by the first accept, in table order, that fits it.
bool slot_takes(const FormKind& kind, const pp::Part& part, const Pick& pick) {
  const Item item{Item::Pick{pick}};
  for (const SlotSpec& slot : slot_table(kind)) {
    for (const Accept& accept : slot.accepts) {
      const auto* k = std::get_if<Accept::Kind>(&accept.value);
      // Sketch accepts are left out here; sketches reach the form as sketch items through
      // take_item.
      if (k == nullptr || k->type == PT::Sketch) continue;
      // A face fits a plane slot only if a plane can be found for it in the final bodies. A curved
      // face moves on to the next accept, so it may still fit another slot, for example one that
      // wants a face.
      if (k->type == PT::Plane) {
        if (const auto* face = std::get_if<Pick::Face>(&pick.value)) {
          if (ombric_part::refs::face_plane(detail::final_bodies(part), face->face)) return true;
          continue;
        }
      }
      if (item.fits(part, k->type)) return true;
    }
  }
  return false;
}

// The axis of the face or edge pick resolved in the current bodies, set with the flag updates when asked.
bool take_axis(Form& form, const pp::Part& part, const Pick& pick, bool flags) {
  // The axis is resolved first, so a pick that yields none leaves the form unchanged.
  const auto axis = PickedAxis::of(part, pick);
  if (!axis) return false;
  form.picked_axis = *axis;
  // With flags set, a sweep switches its orientation to the picked axis, and a direction flip made
  // for the earlier axis is dropped, except on a helix.
  if (flags) {
    if (form.kind.value == K::Sweep) form.orient = SweepOrient::Axis;
    if (form.kind.value != K::Helix) form.flip = false;
  }
  return true;
}

// The kind alone decides which field the face goes to. Returning false means that the form was not
// changed, which take_pick passes on to its caller.
bool take_face(Form& form, const pp::Part& part, const fk::FaceRef& face, const Pick& pick) {
  switch (form.kind.value) {
    case K::Sketch:
    case K::Datum:
    case K::Mirror:
    case K::Split: form.plane = fk::Placement::Face{face}; return true;
    case K::Hole:
      // Once the plane is set, further faces are refused: stored positions are coordinates in that
      // plane and would land elsewhere on another one.
      if (form.plane) return false;
      form.plane = fk::Placement::Face{face};
      return true;
    case K::ExtrudeUpTo:
    case K::Thicken:
    case K::MoveFace:
    case K::Wrap: form.face = face; return true;
    case K::Combine:
      // The first face is the body to keep, later ones toggle among the tools. Clicking A, B, C
      // and then B again leaves face A and faces {C}.
      if (!form.face)
        form.face = face;
      else
        Form::toggle(form.faces, face);
      return true;
    case K::Shell:
    case K::Draft:
    case K::OffsetFace:
    case K::MoveBody:
    case K::MirrorBody:
    case K::Sew: Form::toggle(form.faces, face); return true;
    case K::LinearPattern:
    case K::CircularPattern:
    case K::Helix: return take_axis(form, part, pick, true);
    // A sweep that follows its path takes no axis. The test comes before take_axis, which would
    // otherwise switch the orientation.
    case K::Sweep: return form.orient != SweepOrient::FollowPath && take_axis(form, part, pick, true);
    case K::RefAxis: return take_axis(form, part, pick, false);
    case K::RefPoint: form.at = pick; return true;
    default: return false;
  }
}

bool take_edge(Form& form, const pp::Part& part, const fk::EdgeRef& edge, const Pick& pick) {
  switch (form.kind.value) {
    case K::Fillet:
    case K::Chamfer: {
      // The second click on an edge takes it out again, as Form::toggle does for faces.
      if (const auto found = std::ranges::find(form.edges, edge); found != form.edges.end())
        form.edges.erase(found);
      else
        form.edges.push_back(edge);
      return true;
    }
    // Replaces the edge instead of adding one, so a thread holds a single starting edge.
    case K::Thread: form.edges = {edge}; return true;
    case K::LinearPattern:
    case K::CircularPattern:
    case K::Helix: return take_axis(form, part, pick, true);
    case K::Sweep: return form.orient != SweepOrient::FollowPath && take_axis(form, part, pick, true);
    // For MoveFace an edge gives the direction while a face is the thing moved, so the type of the
    // pick separates its two slots. Flip is left as it is.
    case K::MoveFace:
    case K::RefAxis: return take_axis(form, part, pick, false);
    case K::MoveBody: {
      auto axis = PickedAxis::of(part, pick);
      if (!axis) return false;
      form.picked_axis = std::move(*axis);
      return true;
    }
    case K::RefPoint: form.at = pick; return true;
    default: return false;
  }
}

}  // namespace

// Connectors on a face, an edge or a vertex have a matching pick; for other kinds the caller gets
// nothing.
std::optional<Pick> pick_of(const ombric_part::interface::Connector& at) {
  using Connector = ombric_part::interface::Connector;
  if (const auto* face = std::get_if<Connector::Face>(&at.kind)) return Pick::Face{face->face};
  if (const auto* edge = std::get_if<Connector::Edge>(&at.kind)) return Pick::Edge{edge->edge};
  if (const auto* vertex = std::get_if<Connector::Vertex>(&at.kind)) return Pick::Vertex{vertex->vertex};
  return std::nullopt;
}

// Compares by equality of the references, so two identical clicks cancel out. The order of the
// remaining faces is kept.
void Form::toggle(std::vector<fk::FaceRef>& faces, const fk::FaceRef& face) {
  if (const auto found = std::ranges::find(faces, face); found != faces.end())
    faces.erase(found);
  else
    faces.push_back(face);
}

bool Form::take_pick(const pp::Part& part, const Pick& pick) {
  if (schema) return schema->take_pick(part, pick);
  // Two gates in a row: the slot table must accept the pick, then the dispatch by kind must have a
  // field for it. A new kind needs both the table entry and a case in take_face or take_edge.
  if (!slot_takes(kind, part, pick)) return false;
  // Each dispatch changes the form only when it takes the pick.
  if (const auto* picked = std::get_if<Pick::Face>(&pick.value)) return take_face(*this, part, picked->face, pick);
  if (const auto* picked = std::get_if<Pick::Edge>(&pick.value)) return take_edge(*this, part, picked->edge, pick);
  // What is neither a face nor an edge, such as a vertex, has a place only in a reference point.
  if (kind.value != K::RefPoint) return false;
  at = pick;
  return true;
}

// Stores picks, plane items and sketch items. Region and feature items return false here, since
// route handles them as a group.
bool Form::take_item(const pp::Part& part, const Item& item) {
  if (const auto* picked = std::get_if<Item::Pick>(&item.value)) return take_pick(part, picked->pick);
  if (const auto* chosen = std::get_if<Item::Plane>(&item.value)) {
    if (kind.value == K::Schema || (!schema && !accepts_plane_item(kind))) return false;
    fk::Placement placement;
    // A datum is kept as a reference to its feature, while a standard plane is turned into its
    // fixed placement.
    if (const auto* datum = std::get_if<selection::item::PlaneItem::Datum>(&chosen->plane.value))
      placement = fk::Placement::Datum{datum->feature};
    else
      placement = StandardPlane::placement(std::get<selection::item::PlaneItem::Standard>(chosen->plane.value).plane.value);
    if (!schema) {
      plane = std::move(placement);
      return true;
    }
    if (schema->info != nullptr && schema->open < schema->info->picks.size()) {
      const auto& slot = schema->info->picks[schema->open];
      if (schema->shown(slot.shown_when))
        (void)schema->toggle(slot.name, ombric_part::form::Ref{ombric_part::form::Ref::Placement{std::move(placement)}});
    }
    return true;
  }
  if (const auto* sketched = std::get_if<Item::Sketch>(&item.value)) {
    const std::uint64_t s = sketched->id;
    // What a sketch item means depends on the first slot of the kind that accepts sketches.
    switch (sketch_field(kind)) {
      case SlotField::Ids:
        // A sketch already listed still counts as taken; it is just not added twice. The sections
        // below refuse a repeat instead.
        if (std::ranges::find(features, s) == features.end()) features.push_back(s);
        return true;
      case SlotField::Sections: {
        // A section needs a region, so a sketch without one is refused. Of several regions the
        // first listed is used.
        const auto found = sketch_regions(part, s);
        if (found.empty()) return false;
        if (std::ranges::any_of(sections, [s](const auto& section) { return section.first == s; })) return false;
        sections.emplace_back(s, found.front().first);
        return true;
      }
      case SlotField::Sketch: sketch = s; return true;
      case SlotField::Regions:
      case SlotField::SketchAndRegions:
        // The sketch and its regions change together, because keys of the former sketch would not
        // fit the new one. The item is taken even if the sketch has no regions.
        sketch = s;
        regions = region_keys(kind, part, s);
        return true;
      default: return false;
    }
  }
  return false;
}

// Takes a whole selection at once. Regions, features and sketches are prepared as groups before
// the items go through take_item one by one.
void Form::route(const pp::Part& part, std::span<const Item> items) {
  // A schema form is built anew from the picks alone; other items of the selection are not passed
  // on.
  if (kind.value == K::Schema) {
    std::vector<Pick> picks;
    for (const Item& item : items)
      if (const auto* picked = std::get_if<Item::Pick>(&item.value)) picks.push_back(picked->pick);
    schema = schema_form::SchemaForm::new_(kind.key, part, picks);
    return;
  }
  // Region items: those on the sketch of the first one.
  if (accepts_type(kind, PT::Region)) {
    // The form holds one sketch, so the first region decides which. Regions on sketches 4, 7 and 4
    // keep the two on sketch 4, or just the first for a kind that takes one region.
    const Item::Region* first = nullptr;
    std::vector<ombric_part::region::RegionKey> kept;
    for (const Item& item : items) {
      const auto* region = std::get_if<Item::Region>(&item.value);
      if (region == nullptr) continue;
      if (first == nullptr) first = region;
      if (region->sketch == first->sketch && (kept.empty() || !one_region(kind))) kept.push_back(region->key);
    }
    // Without region items, a sketch and regions filled in earlier, as with_selection does, stay
    // in place.
    if (first != nullptr) {
      sketch = first->sketch;
      regions = std::move(kept);
    }
  }
  // Feature items replace the features.
  std::vector<std::uint64_t> ids;
  for (const Item& item : items)
    if (const auto* feature = std::get_if<Item::Feature>(&item.value)) ids.push_back(feature->id);
  if (!ids.empty() && accepts_type(kind, PT::Feature)) features = std::move(ids);
  // Sketch items start the sketch lists afresh.
  if (std::ranges::any_of(items, [](const Item& item) { return std::holds_alternative<Item::Sketch>(item.value); })) {
    // take_item appends to these two lists, so defaults filled in earlier would otherwise stay
    // next to the sketches the user selected.
    const SlotField field = sketch_field(kind);
    if (field == SlotField::Ids) features.clear();
    if (field == SlotField::Sections) sections.clear();
  }
  // The order of the selection matters: for Combine the first face becomes the body to keep. Items
  // that no slot takes are dropped silently.
  for (const Item& item : items) (void)take_item(part, item);
}

// Clears slots before routing, because route alone adds to lists and toggles faces: choosing a
// face the form already holds would remove it. A schema form needs no clearing, as route rebuilds
// it.
void Form::repick(const pp::Part& part, std::span<const Item> items) {
  if (kind.value != K::Schema) {
    for (const SlotSpec& slot : slot_table(kind))
      if (slot.field != SlotField::Positions) clear_field(slot.field);
  }
  route(part, items);
}

void Form::clear_field(SlotField field) {
  using F = SlotField;
  switch (field) {
    case F::Plane: plane.reset(); break;
    // The positions are coordinates in the drilled face's plane and lose their meaning with it.
    // Their keys go too, so that the two lists stay parallel.
    case F::DrillFace:
      plane.reset();
      positions.clear();
      position_keys.clear();
      break;
    case F::Positions:
      positions.clear();
      position_keys.clear();
      break;
    case F::Faces: faces.clear(); break;
    case F::Edges: edges.clear(); break;
    case F::Face: face.reset(); break;
    case F::Ids: features.clear(); break;
    case F::Sections: sections.clear(); break;
    case F::Path: path.reset(); break;
    case F::Axis: picked_axis.reset(); break;
    case F::At: at.reset(); break;
    case F::Sketch: sketch.reset(); break;
    // Leaves the sketch set, so the prompt asks for a region next; the combined field below drops
    // both.
    case F::Regions: regions.clear(); break;
    case F::SketchAndRegions:
      sketch.reset();
      regions.clear();
      break;
    case F::None: break;
  }
}

std::vector<std::pair<std::uint64_t, std::string>> Form::sketches(const pp::Part& part) const {
  const auto& list = part.state.features;
  // While editing, the list stops before the edited feature. If that is at index 3, only sketches
  // at indices 0 to 2 are offered. For a new feature, or an id that is not found, the whole list
  // is searched.
  std::size_t before = list.size();
  if (editing) {
    if (const auto found = part.state.find(*editing)) before = *found;
  }
  std::vector<std::pair<std::uint64_t, std::string>> out;
  for (std::size_t i = 0; i < before; ++i)
    if (list[i].kind.as<FK::Sketch>() != nullptr) out.emplace_back(list[i].id, list[i].name);
  return out;
}

// The first match in table order wins, so the order of slots in the table decides where take_item
// puts a sketch. None means that the kind takes no sketch items.
SlotField Form::sketch_field(const FormKind& kind) {
  for (const SlotSpec& slot : slot_table(kind))
    for (const Accept& accept : slot.accepts)
      if (const auto* k = std::get_if<Accept::Kind>(&accept.value); k != nullptr && k->type == PT::Sketch)
        return slot.field;
  return SlotField::None;
}

namespace {

// Kinds whose forms start from a template's numbers.
bool templated(const FormKind& kind) {
  // Kinds not named here count as templated, so a new kind gets default numbers unless it is added
  // to this list.
  switch (kind.value) {
    case K::Sketch:
    case K::Extrude:
    case K::Revolve:
    case K::Hole:
    case K::ExtrudeUpTo:
    case K::Loft:
    case K::Sweep:
    case K::Thread:
    case K::Schema: return false;
    default: return true;
  }
}

// Sets the starting axis of three kinds; the others keep what the fresh form came with.
void start_world_axis(Form& form) {
  if (form.kind.value == K::CircularPattern || form.kind.value == K::MoveFace) form.world_axis = WorldAxis::Z;
  if (form.kind.value == K::Helix) form.world_axis = WorldAxis::Y;
}

}  // namespace

// Builds a new form with guessed defaults, then lets the selection override them. for_selection
// leaves out the guesses for sketch, plane and features.
Form Form::with_selection(const FormKind& kind, const pp::Part& part, std::span<const Item> items) {
  Form form = fresh(kind, part);
  std::uint64_t count = 0;
  for (const auto& feature : part.state.features)
    if (FormKind::of(feature.kind) == kind) ++count;
  // With two features of this kind in the part, the new one gets the number 3.
  form.name = kind.name() + std::to_string(count + 1);
  const auto listed = form.sketches(part);
  if (!listed.empty()) {
    // The latest sketch in the list is the default, with its regions already chosen.
    form.sketch = listed.back().first;
    form.regions = region_keys(kind, part, *form.sketch);
  }
  if (templated(kind)) {
    form.plane = StandardPlane::placement(StandardPlane::Front);
    // The last candidate is the default seed. A feature selected by the user replaces it in route.
    if (const auto seeds = form.seed_candidates(part); !seeds.empty()) form.features = {seeds.back().first};
    if (kind.value == K::SurfaceLoft) {
      form.features.clear();
      // Takes the last two sketches: with 5 listed, indices 3 and 4. The test keeps the unsigned
      // subtraction from wrapping when fewer than two exist.
      for (std::size_t i = listed.size() > 2 ? listed.size() - 2 : 0; i < listed.size(); ++i)
        form.features.push_back(listed[i].first);
    }
    start_world_axis(form);
    form.default_numbers();
  }
  form.start_in_units(static_cast<std::uint8_t>(part.state.meta.units));
  // Comes last so that the selection wins over the defaults filled in above.
  form.route(part, items);
  return form;
}

// For callers that hold only picks: wraps them as items, so both ways in share the same defaults
// and routing.
Form Form::new_(const FormKind& kind, const pp::Part& part, std::span<const Pick> picks) {
  std::vector<Item> items;
  items.reserve(picks.size());
  for (const Pick& pick : picks) items.emplace_back(Item::Pick{pick});
  return with_selection(kind, part, items);
}

// Leaves sketch, plane and features as fresh made them, so what the selection does not fill stays
// open for the prompts to ask about.
Form Form::for_selection(const FormKind& kind, const pp::Part& part, std::span<const Item> selection) {
  Form form = fresh(kind, part);
  form.name = next_name(kind, part);
  if (templated(kind)) {
    start_world_axis(form);
    form.default_numbers();
  }
  form.start_in_units(static_cast<std::uint8_t>(part.state.meta.units));
  form.route(part, selection);
  return form;
}

}  // namespace ombric_core::form
