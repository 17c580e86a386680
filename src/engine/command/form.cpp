// The core form a verb command stands for: the verb's form kind, picks gathered from the slots (axis
// features, tangent chains, plane items), the typed numbers, the pattern and hole settings, the body mode,
// direction, end, draft, second side and thin wall of an extrude or revolve, and the revolve axis.
#include <algorithm>
#include <array>
#include <numbers>

#include "base/numtext.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/refs.hpp"
#include "reads.hpp"
#include "tarnel_fe/engine/command.hpp"
#include "tarnel_fe/engine/generic.hpp"
#include "tarnel_fe/engine/hole.hpp"

namespace tarnel_fe::engine::command {

namespace command_form {

namespace fk = ombric_part::feature;
using ombric_core::commands::NeedKind;
using ombric_core::form::EndCondition;
using ombric_core::form::Form;
using ombric_core::form::FormKind;
using ombric_core::selection::Pick;
using ombric_core::selection::item::PlaneItem;
using ombric_part::part::Part;
using ombric_part::schema::PickType;
using reads::FEW_COPIES;
using reads::feature_of;
using reads::last_choice;
using reads::starting;
using reads::result_of;

constexpr std::string_view NEEDS_AXIS = "Needs an axis: a sketch line, an edge or an axis";
constexpr std::string_view NOT_A_PLANE = "Pick a plane or a flat face";
constexpr std::string_view NO_SKETCH_POINTS =
    "The sketch has no points for holes \u00b7 draw points (P) in it, or pick a flat face";
constexpr std::string_view NO_PLACES = "Click on the face where each hole goes";
constexpr std::string_view NO_UP_TO_FACE = "Click the flat face the holes run up to";
// Fallback draft angle, used when none is typed and the form holds no taper. extrude_more turns it
// into radians, so 3 degrees is stored as about 0.0524.
constexpr double DRAFT_DEGREES = 3.0;
constexpr double SECOND_SIDE_MM = 10.0;
constexpr double WALL_MM = 2.0;
// Kept as text because the form stores its second angle as text; revolve_more copies it in when
// nothing is typed and the form has none.
constexpr std::string_view SECOND_ANGLE = "90";
// Highest wall side index that may be cast to fk::ThinSide. Both sweep paths clamp the choice with
// it first, so a choice of 5 would become 2.
constexpr std::uint64_t LAST_SIDE = 2;

// Order matters: sweep_settings walks this table from the top and takes the first label that is
// on. mode_options hands out the same rows, so a label changed here changes both.
constexpr std::array<ModeOption, 4> MODE_OPTIONS{{{"Add", fk::Mode::Add},
                                                  {"New part", fk::Mode::NewBody},
                                                  {"Remove", fk::Mode::Cut},
                                                  {"Intersect", fk::Mode::Intersect}}};

// The tag has to be tested along with the pick type: plane_slot also accepts a slot whose tag is
// Plane, whatever its pick type says.
bool marked(const ombric_core::slots::Slot& slot, NeedKind::Tag tag, PickType pick) {
  return slot.need.kind.tag == tag && slot.need.kind.pick == pick;
}
bool axis_slot(const ombric_core::slots::Slot& slot) { return marked(slot, NeedKind::Tag::Pick, PickType::Axis); }
bool plane_slot(const ombric_core::slots::Slot& slot) {
  return marked(slot, NeedKind::Tag::Pick, PickType::Plane) || slot.need.kind.tag == NeedKind::Tag::Plane;
}
// For these kinds an item in a plane slot becomes the form's placement instead of one of its
// picks; gather and form_in split the two.
bool places_on_plane(const FormKind& kind) {
  return kind == FormKind::Datum || kind == FormKind::Mirror || kind == FormKind::MirrorBody;
}

// The axis line a feature item's built result carries; none for any other item.
std::optional<cadkernel::math::Frame> axis_of(const Part& part, const Item& item) {
  const auto* feature = std::get_if<Item::Feature>(&item.value);
  if (feature == nullptr) return std::nullopt;
  const auto* result = result_of(part, feature->id);
  // A feature that exists but has no built result, or one whose result carries no axis, counts as
  // no axis line, so callers need no separate check for an unbuilt feature.
  if (result == nullptr || !result->axis) return std::nullopt;
  return *result->axis;
}

// The edge picks of the tangent chain through the pick's edge; the pick itself when it does not resolve.
void add_chain(const Command& command, const Part& part, std::span<const cadkernel::topo::Solid> bodies,
               const Item& item, std::vector<Item>& out) {
  const Pick* pick = reads::pick_in(item);
  const auto* edge = pick != nullptr ? std::get_if<Pick::Edge>(&pick->value) : nullptr;
  if (edge == nullptr) {
    out.push_back(item);
    return;
  }
  // The edge is looked up on the same bodies that chain_of walks and the new references are made
  // from; found->body and found->index mean nothing on another set of bodies.
  const auto found = ombric_part::refs::resolve_edge(bodies, edge->edge);
  if (!found) {
    out.push_back(item);
    return;
  }
  for (const std::size_t e : chain_of(bodies[found->body], found->index)) {
    // While a feature is reopened the indices belong to the bodies before it, so the references
    // must be made against that state too. Using edge_ref there would read the same numbers on the
    // finished model, where they can name other edges.
    const auto ref = command.editing ? part.edge_ref_before(*command.editing, found->body, e)
                                     : part.edge_ref(found->body, e);
    // An edge that gets no reference is left out of the chain without an error.
    if (ref) out.push_back(Item{Item::Pick{Pick{Pick::Edge{*ref}}}});
  }
}

// The bodies a tangent chain is followed on: before the reopened feature, else the last built ones.
std::span<const cadkernel::topo::Solid> chain_bodies(const Command& command, const Part& part,
                                                     ombric_part::part::Bodies& held) {
  // The returned span points into the bodies that held keeps alive, so the caller's held must
  // outlive every use of the span. With no bodies at all the span is empty, and add_chain then has
  // nothing to resolve against.
  if (command.editing) {
    if (auto before = part.bodies_before(*command.editing)) held = *before;
  }
  if (!held && !part.results.empty()) held = part.results.back().bodies;
  if (!held) return {};
  return *held;
}

// What the picks gathered from the slots give the form besides the picks themselves.
struct Gathered {
  // Free of duplicates and in the order first met. Items from axis slots are absent, since form_in
  // handles those itself, and so are items moved to planes.
  std::vector<Item> picks;
  std::vector<Item> planes;
  // Feature id and axis line of the first item in a direction slot that has one.
  std::optional<std::pair<std::uint64_t, cadkernel::math::Frame>> axis_feature;
};

// Works in two passes over the slots, because the axis feature has to be known before the second
// pass can leave it out of the ordinary picks. The collected items are then routed, widened to
// tangent chains for a fillet, and stripped of duplicates.
Gathered gather(const Command& command, const Part& part, const FormKind& kind) {
  Gathered out;
  // Axis features in direction slots.
  for (const auto& slot : command.fill.slots) {
    if (!marked(slot, NeedKind::Tag::Pick, PickType::Direction)) continue;
    for (const auto& [item, by] : slot.items) {
      // This break leaves just the current slot; a later direction slot stops at the same test on
      // its first item, so the first axis found wins.
      if (out.axis_feature) break;
      if (const auto line = axis_of(part, item)) out.axis_feature = {std::get<Item::Feature>(item.value).id, *line};
    }
  }
  const bool on_plane = places_on_plane(kind);
  std::vector<Item> items;
  for (const auto& slot : command.fill.slots) {
    // Axis slots are read at the end of form_in, where the axis can be checked against the sketch.
    // Left in here, the axis line would also become an ordinary pick of the form.
    if (axis_slot(slot)) continue;
    for (const auto& [item, by] : slot.items) {
      if (on_plane && plane_slot(slot)) {
        out.planes.push_back(item);
        continue;
      }
      // Once a direction came from a feature's axis, items carrying an axis line are dropped from
      // whichever slot they sit in, so the feature that gives the direction isn't also handed over
      // as something to work on.
      if (out.axis_feature && axis_of(part, item)) continue;
      items.push_back(item);
    }
  }
  const bool chains = kind == FormKind::Fillet && command.on("Tangent chain");
  // Owns the bodies the span below looks at, so it has to stay in scope until the expansion loop
  // is done.
  ombric_part::part::Bodies held;
  const auto bodies = chains ? chain_bodies(command, part, held) : std::span<const cadkernel::topo::Solid>{};
  std::vector<Item> expanded;
  for (const auto& item : items) {
    // Routing comes before the chains: for a fillet it turns a face into its boundary edges, and
    // add_chain can follow edges but passes a face through unchanged.
    for (auto& one : routed(part, kind, item, command.editing.has_value(), command.editing.value_or(0))) {
      if (chains) {
        add_chain(command, part, bodies, one, expanded);
      } else {
        expanded.push_back(std::move(one));
      }
    }
  }
  // Two picks on one chain both expand to the whole chain. Picking edges A and B of a chain A, B,
  // C gives six items, of which three are kept.
  for (auto& item : expanded)
    if (std::ranges::find(out.picks, item) == out.picks.end()) out.picks.push_back(std::move(item));
  return out;
}

// The placement a plane item gives; none for an item that names no plane.
std::optional<fk::Placement> placement_of(const Item& item) {
  // Feature and sketch items both become a datum placement holding their id; whether that id
  // really gives a plane isn't checked here.
  if (const auto* feature = std::get_if<Item::Feature>(&item.value)) return fk::Placement::Datum{feature->id};
  if (const auto* sketch = std::get_if<Item::Sketch>(&item.value)) return fk::Placement::Datum{sketch->id};
  if (const auto* plane = std::get_if<Item::Plane>(&item.value)) {
    if (const auto* datum = std::get_if<PlaneItem::Datum>(&plane->plane.value))
      return fk::Placement::Datum{datum->feature};
    // Anything that isn't a datum is read as a standard plane, so a further kind of PlaneItem
    // would make this std::get throw.
    return ombric_core::form::StandardPlane::placement(std::get<PlaneItem::Standard>(plane->plane.value).plane.value);
  }
  if (const Pick* pick = reads::pick_in(item)) {
    if (const auto* face = std::get_if<Pick::Face>(&pick->value)) return fk::Placement::Face{face->face};
  }
  return std::nullopt;
}

// Returns the refusal text, or none when the form is ready. It needs the picks already in the
// form, because the spacing is worked out from form.features and the chosen direction.
std::optional<std::string> pattern_settings(const Command& command, const Part& part, Form& form) {
  form.flip = command.on("Reverse");
  form.pattern_flag = last_choice(command, "separate") == 1;
  // Not at least 2, a value that is no number included.
  if (const auto count = command.entered(part, "Count"); count && !(*count >= 2.0)) return std::string(FEW_COPIES);
  // Spacing is fitted just for a new linear pattern with no typed spacing. A reopened pattern
  // keeps the spacing it has, and a typed one is written by form_in before this runs.
  if (form.kind != FormKind::LinearPattern || command.editing || command.entered(part, "Spacing")) return std::nullopt;
  if (!Command::held(command.fill.slots).empty()) {
    // A picked axis takes precedence over the world axis. The direction is needed here to ask
    // whether a spacing can be found, and the reason it can't becomes the refusal.
    const cadkernel::math::Vec3 along = form.picked_axis ? form.picked_axis->direction : form.world_axis.unit();
    const auto spacing = part.pattern_spacing_or_why(form.features, along);
    if (!spacing) return spacing.error();
  }
  form.fit_spacing(part);
  return std::nullopt;
}

// Fills the form from the command's hole state and returns a refusal text when there is nowhere to
// drill or the end face is missing. The caller drops the form on a refusal, so fields written
// before an early return do no harm.
std::optional<std::string> hole_settings(const Command& command, const Part& part, Form& form) {
  // pi / 6 is 30 degrees in radians.
  form.teardrop_angle = std::numbers::pi / 6.0;
  form.flip = command.on("Reverse");
  if (const auto [is_sketch, sketch] = hole_sketch(command.fill); is_sketch && !command.editing) {
    // Cleared first so that a sketch that can't be found leaves no plane from the picks behind;
    // otherwise the holes take the placement the sketch was drawn on.
    form.plane.reset();
    if (const auto* found = feature_of(part, sketch)) {
      if (const auto* drawn = found->kind.as<fk::FeatureKind::Sketch>()) form.plane = drawn->placement;
    }
    form.position_sketch = sketch;
  }
  form.positions = command.places;
  form.hole = command.hole_in(part.state.meta.units).settings();
  if (form.position_sketch) {
    form.position_keys.clear();
    for (const auto& point : command.place_points) {
      if (point) {
        form.position_keys.emplace_back(std::tuple{point->point, point->x_free != 0, point->y_free != 0});
      } else {
        // The empty entry holds the place of a point without a key, so position_keys keeps the
        // same length and order as command.place_points.
        form.position_keys.emplace_back(std::nullopt);
      }
    }
  }
  if (command.places.empty()) return std::string(form.position_sketch ? NO_SKETCH_POINTS : NO_PLACES);
  // Drops the end face of a reopened hole, which would otherwise stay in the form after "Up to…"
  // is switched off.
  form.face.reset();
  if (command.on("Up to\u2026")) {
    const Pick* pick = command.target ? reads::pick_in(*command.target) : nullptr;
    const auto* face = pick != nullptr ? std::get_if<Pick::Face>(&pick->value) : nullptr;
    if (face == nullptr) return std::string(NO_UP_TO_FACE);
    form.face = face->face;
  }
  // Has to follow the assignment of form.hole above, which would overwrite the measured depth with
  // the one from the settings.
  if (const auto depth = up_to_depth(part, command)) form.hole.depth = *depth;
  return std::nullopt;
}

// The body mode, direction and end of an Extrude or Revolve, then their further options.
std::optional<std::string> sweep_settings(const Command& command, const Part& part, Form& form) {
  const bool extrude = form.kind == FormKind::Extrude;
  form.mode = fk::Mode::Add;
  for (const auto& row : MODE_OPTIONS) {
    if (command.on(row.label)) {
      form.mode = row.mode;
      break;
    }
  }
  const bool into = extrude && form.mode == fk::Mode::Cut && form.sketch && into_part(part, *form.sketch);
  // The two conditions cancel out. For a cut that into_part reports as already going into the
  // part, the flip is set with Reverse off and cleared with Reverse on; elsewhere Reverse alone
  // decides.
  form.flip = command.on("Reverse") != into;
  if (command.on("Mid-plane")) {
    form.end = EndCondition::MidPlane;
  } else if (command.on("Through all")) {
    // The first end that is on wins, so Mid-plane beats Through all. "Up to…" counts for an
    // extrude alone; a revolve with it on ends up Blind.
    form.end = EndCondition::ThroughAll;
  } else if (command.on("Up to\u2026") && extrude) {
    auto end = command.up_to_end(part, form);
    if (!end) return std::move(end.error());
    form.end = *end;
  } else {
    form.end = EndCondition::Blind;
  }
  if (!extrude) {
    command.revolve_more(part, form);
    return std::nullopt;
  }
  // Must come after the end is set, since a mid-plane end removes the second side.
  command.extrude_more(part, form);
  // The wall text is taken from a typed value or formula first, then from what the reopened
  // feature was built with, then from the starting value with 2 mm as its fallback. It is worked
  // out even with the thin wall off, and then unused.
  const auto wall = command.entered(part, "Wall");
  std::string text;
  if (wall) {
    text = command.field_text("Wall", *wall);
  } else if (const auto* reopened = feature_of(part, command.editing); reopened != nullptr && built(reopened->kind, "Wall")) {
    text = base::display(*built(reopened->kind, "Wall"));
  } else {
    text = base::display(starting(part, "Wall", WALL_MM));
  }
  const auto side = static_cast<fk::ThinSide>(std::min(command.choice("wall side"), LAST_SIDE));
  if (command.on("Thin wall")) {
    form.thin = ombric_core::form::Thin{std::move(text), side};
  } else {
    form.thin.reset();
  }
  return std::nullopt;
}

}  // namespace command_form

std::span<const ModeOption> mode_options() { return command_form::MODE_OPTIONS; }

// Tells a value the user changed from one merely displayed. A reopened feature built with depth 10
// and still showing 10 gives none, so the form keeps what it holds; changing it to 12 gives 12. A
// new command gives back whatever value is stored under the label.
std::optional<double> Command::entered(const ombric_part::part::Part& part, std::string_view label) const {
  using namespace command_form;
  const fk::Feature* reopened = feature_of(part, editing);
  const std::optional<double> shown = reopened != nullptr ? built(reopened->kind, label) : std::nullopt;
  // A field bound to a formula is reported even when its number is unchanged; otherwise field_text
  // wouldn't be asked and the formula wouldn't reach the form.
  const bool bound = binds(label) && std::ranges::any_of(formulas, [&](const auto& f) { return f.first == label; });
  for (const auto& [name, v] : values) {
    if (name != label) continue;
    // A value shown and left alone compares equal bit for bit with what the feature holds.
    if (!editing || reopened == nullptr || !shown || *shown != v || bound) return v;
  }
  return std::nullopt;
}

// A formula takes precedence over the number for labels that bind, so the form stores the
// expression rather than its present value. The first formula with the label is used.
std::string Command::field_text(std::string_view label, double v) const {
  if (binds(label)) {
    for (const auto& [name, text] : formulas)
      if (name == label) return text;
  }
  return base::display(v);
}

// Reads the old taper and second side out of the form before replacing them, so a reopened feature
// keeps its numbers when just the choice changes. Needs made.end to be set already.
void Command::extrude_more(const ombric_part::part::Part& part, ombric_core::form::Form& made) const {
  using namespace command_form;
  double radians = DRAFT_DEGREES * (std::numbers::pi / 180.0);
  if (const auto typed = entered(part, "Draft angle")) {
    radians = *typed * (std::numbers::pi / 180.0);
  } else if (made.taper) {
    radians = made.taper->first;
  }
  const auto draft = last_choice(*this, "draft").value_or(0);
  if (draft == 0) {
    made.taper.reset();
  } else {
    // Choices 1 and 2 both draft by the same angle and differ in the flag: 2 sets it, 1 leaves it
    // false.
    made.taper = std::pair{radians, draft == 2};
  }
  std::string depth;
  if (const auto typed = entered(part, "Depth 2")) {
    depth = field_text("Depth 2", *typed);
  } else if (made.second) {
    depth = made.second->distance;
  } else {
    depth = base::display(starting(part, "Depth 2", SECOND_SIDE_MM));
  }
  const auto side = last_choice(*this, "second side").value_or(0);
  // A mid-plane end overrides the choice and clears the second side, even for a reopened feature
  // that had one.
  if (side == 0 || made.end == EndCondition::MidPlane) {
    made.second.reset();
  } else {
    made.second = ombric_core::form::SecondDirection{std::move(depth), side == 2};
  }
}

// Follows the same pattern as extrude_more: typed value, else the one the form holds, else a
// default, and then the choice decides whether it is stored or cleared. The old values must be
// read before the resets.
void Command::revolve_more(const ombric_part::part::Part& part, ombric_core::form::Form& made) const {
  using namespace command_form;
  std::string angle2;
  if (const auto typed = entered(part, "Angle 2")) {
    angle2 = base::display(*typed);
  } else if (made.angle2) {
    angle2 = *made.angle2;
  } else {
    angle2 = std::string(SECOND_ANGLE);
  }
  if (last_choice(*this, "two angles") == 1 && made.end != EndCondition::MidPlane) {
    made.angle2 = std::move(angle2);
  } else {
    made.angle2.reset();
  }
  std::string wall;
  if (const auto typed = entered(part, "Wall")) {
    wall = field_text("Wall", *typed);
  } else if (made.thin) {
    wall = made.thin->thickness;
  } else {
    wall = base::display(starting(part, "Wall", WALL_MM));
  }
  const auto side = static_cast<fk::ThinSide>(std::min(choice("wall side"), LAST_SIDE));
  if (last_choice(*this, "revolve thin") == 1) {
    made.thin = ombric_core::form::Thin{std::move(wall), side};
  } else {
    made.thin.reset();
  }
}

// Builds the form in stages that lean on each other: the picks come first because the settings and
// the axis read the sketch, features and direction they put in the form. Any refusal leaves as the
// error text, and the command itself isn't changed.
std::expected<ombric_core::form::Form, std::string> Command::form_in(const ombric_part::part::Part& part) const {
  using namespace command_form;
  using Out = std::expected<Form, std::string>;
  // 1. A schema-driven command keeps its own form.
  if (form) return generic::with_values(*form, values, formulas);
  // 2-3. The verb and what its way makes.
  const OnKernel* row = verb(title);
  if (row == nullptr) return Out(std::unexpect, title + " isn't on the kernel yet");
  const Make& make = row->at_way(fill.alternative);
  if (make.refuses()) return Out(std::unexpect, std::string(make.refusal));
  FormKind kind = make.form_kind();
  // Both patterns share one row for the verb; the choice switches the kind here, before gather and
  // for_selection use it.
  if (kind == FormKind::LinearPattern && last_choice(*this, "pattern") == 1) kind = FormKind::CircularPattern;

  // 4-6. The starting form, with the picks gathered unless a reopened feature keeps its own.
  const bool fresh_picks = !editing || repicked;
  Form built;
  if (!fresh_picks) {
    auto reopened = Form::edit(part, *editing, ombric_core::form::part_hole_sketches());
    if (!reopened) return Out(std::unexpect, std::move(reopened.error()));
    built = std::move(*reopened);
  } else {
    const Gathered gathered = gather(*this, part, kind);
    if (editing) {
      auto reopened = Form::edit(part, *editing, ombric_core::form::part_hole_sketches());
      if (!reopened) return Out(std::unexpect, std::move(reopened.error()));
      built = std::move(*reopened);
      // Repicking starts from the stored form rather than a new one, so settings unrelated to the
      // picks survive.
      built.repick(part, gathered.picks);
    } else {
      built = Form::for_selection(kind, part, gathered.picks);
    }
    // Set after for_selection or repick, which build the form without knowing of this feature
    // because gather left it out of the picks.
    if (gathered.axis_feature) {
      built.axis_feature = gathered.axis_feature->first;
      built.picked_axis =
          ombric_core::form::PickedAxis{std::nullopt, gathered.axis_feature->second.o, gathered.axis_feature->second.z};
    }
    for (const auto& item : gathered.picks) {
      if (const auto* axis = std::get_if<Item::Axis>(&item.value)) {
        built.world_axis = axis->axis;
        break;
      }
    }
    for (const auto& item : gathered.planes) {
      auto placement = placement_of(item);
      // One plane item that names no plane refuses the whole form. With several good ones the last
      // wins, as each overwrites the one before.
      if (!placement) return Out(std::unexpect, std::string(NOT_A_PLANE));
      built.plane = std::move(*placement);
    }
  }

  // 7. Plain numbers.
  if (const auto depth = entered(part, "Depth")) built.distance = field_text("Depth", *depth);
  if (const auto angle = entered(part, "Angle")) built.angle = base::display(*angle);
  // For a verb's own values a formula goes first, then a typed number. The default is written for
  // new commands alone; an untouched value of a reopened feature is skipped so that the stored one
  // stays.
  for (const auto& value_row : verb_values()) {
    if (value_row.verb != title) continue;
    const auto typed = entered(part, value_row.label);
    const std::string* formula = nullptr;
    if (typed && binds(value_row.label)) {
      for (const auto& [label, text] : formulas) {
        if (label != value_row.label) continue;
        formula = &text;
        break;
      }
    }
    if (formula != nullptr) {
      built.set_expr(value_row.key, *formula);
    } else if (typed) {
      built.set_number(value_row.key, *typed);
    } else if (!editing) {
      built.set_number(value_row.key, starting(part, value_row.label, value_row.default_));
    }
  }

  // 8. Kind-specific settings.
  std::optional<std::string> refused;
  if (kind == FormKind::LinearPattern || kind == FormKind::CircularPattern) {
    refused = pattern_settings(*this, part, built);
  } else if (kind == FormKind::Hole) {
    refused = hole_settings(*this, part, built);
  } else if (kind == FormKind::Extrude || kind == FormKind::Revolve) {
    refused = sweep_settings(*this, part, built);
  }
  if (refused) return Out(std::unexpect, std::move(*refused));

  // 10. The axis of a new or repicked command.
  if (fresh_picks) {
    // The slot and the item are tracked apart to tell two cases from each other: a command without
    // an axis slot needs no axis, while one whose axis slots are all empty is refused.
    const ombric_core::slots::Slot* first_axis_slot = nullptr;
    const Item* first_axis = nullptr;
    for (const auto& slot : fill.slots) {
      if (!axis_slot(slot)) continue;
      if (first_axis_slot == nullptr) first_axis_slot = &slot;
      if (first_axis == nullptr && !slot.items.empty()) first_axis = &slot.items.front().first;
    }
    if (first_axis != nullptr) {
      // Checked against built.sketch, so the sketch pick must be in the form by now.
      auto chosen = axis(part, built.sketch, *first_axis);
      if (!chosen) return Out(std::unexpect, std::move(chosen.error()));
      built.axis = *chosen;
      built.axis_feature.reset();
      // axis_of gives a line for Feature items alone, so the std::get can't meet another
      // alternative.
      if (axis_of(part, *first_axis)) built.axis_feature = std::get<Item::Feature>(first_axis->value).id;
    } else if (first_axis_slot != nullptr) {
      return Out(std::unexpect, std::string(NEEDS_AXIS));
    }
  }
  return built;
}

}  // namespace tarnel_fe::engine::command
