// The armed Hole's centres while the user clicks, drags, types, removes and restores holes, and the
// viewport's questions about hole picks.
#include <algorithm>
#include <cmath>

#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/hole.hpp"
#include "tarnel_fe/props/expr.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"

namespace tarnel_fe::state::command {

namespace {

using cadkernel::math::Vec3;
using document::Centre;
using document::CentreSource;
using ombric_part::feature::FeatureKind;

// Given both when a fixed hole is dragged and when a coordinate is typed that its sketch does not
// allow.
constexpr std::string_view kFixed =
    "Its sketch's dimensions or relations set this hole's place \u00b7 change them in its position sketch (\u23ce on "
    "it)";
constexpr std::string_view kNoLine = "its face holds no line along that axis";

// Returns an empty Engine when none is installed, so starts_holes can test the hook alone.
const Engine& holes_engine(const AppState& state) {
  static const Engine kNone;
  return state.seams.command.engine ? *state.seams.command.engine : kNone;
}

Vec3 vec(const action::P3& p) { return {p[0], p[1], p[2]}; }

// The armed Hole of the front tab, or null.
Armed* armed_hole(AppState& state) {
  // Matches on the command's title, so a new Hole and a reopened one both count. The pointer
  // refers into the document's armed record and is valid only while that record stays in place.
  auto* doc = state.front_doc();
  return doc != nullptr && doc->armed && doc->armed->command == "Hole" ? &*doc->armed : nullptr;
}
const Armed* armed_hole(const AppState& state) {
  const auto* doc = state.front_doc();
  return doc != nullptr && doc->armed && doc->armed->command == "Hole" ? &*doc->armed : nullptr;
}

bool is_face_pick(const Item& item) {
  const auto* p = std::get_if<Item::Pick>(&item.value);
  return p != nullptr && std::holds_alternative<ombric_core::selection::Pick::Face>(p->pick.value);
}

// The placement face: the first item of the first slot when that slot takes faces and holds one.
std::optional<Item> placement_face(const Armed& armed) {
  // Only the first slot counts. A Hole whose first slot holds a sketch has no placement face, so
  // clicks place nothing and its centres come from seed_places instead.
  if (!armed.inputs || armed.inputs->slots.empty()) return std::nullopt;
  const auto& slot = armed.inputs->slots.front();
  using ombric_part::schema::PickType;
  const auto pick = slot.need.kind.pick;
  if (slot.need.kind.tag != ombric_core::commands::NeedKind::Tag::Pick ||
      (pick != PickType::Face && pick != PickType::Plane) || slot.items.empty() ||
      !is_face_pick(slot.items.front().first)) {
    return std::nullopt;
  }
  return slot.items.front().first;
}

// Kind 2 marks a centre that stands on no sketch point; its other two numbers are unused.
CentreSource clicked() { return CentreSource{2, 0, 0}; }

// Whether the hole may move along the plane's first and second axis; a clicked hole moves freely.
std::pair<bool, bool> free_axes(const Centre& centre) {
  // For a hole on a sketch point the source's kind doubles as the flag for the first axis, and
  // second is the flag for the other. Kind 1 with second 0 gives {true, false}: the hole slides
  // along the first axis only.
  if (!centre.source || centre.source->kind == 2) return {true, true};
  return {centre.source->kind != 0, centre.source->second != 0};
}

std::pair<double, double> flat(const Centre& c) { return {c.at[0], c.at[1]}; }

// Indexes count from 0 but the user's numbering starts at 1, so index 0 reads "Hole 1".
std::string hole_says(std::size_t index, std::string_view reason) {
  return "Hole " + std::to_string(index + 1) + " \u00b7 " + std::string(reason);
}

// Records the starting place only on the first call of a drag. Later calls leave it alone, so
// drop_hole and put_hole_back still know where the hole stood before the first move.
void start_drag(Armed& armed, std::size_t index) {
  if (!armed.dragging && index < armed.centres.size()) armed.dragging = {index, armed.centres[index].at};
}

// The hole's new centre for a typed coordinate, or the refusal.
std::expected<std::pair<double, double>, std::string> typed_centre(const ombric_part::part::Part& part,
                                                                   const ombric_core::slots::Fill& fill,
                                                                   const Centre& centre, std::size_t index,
                                                                   std::uint8_t axis, double value) {
  // Coordinates are typed along world axes but stored in the placement plane, so nothing can be
  // worked out without that plane.
  const auto plane = engine::command::places_plane(part, fill);
  // A value that is not finite has no place on any line.
  if (!plane || axis > 2 || !std::isfinite(value)) return std::unexpected(hole_says(index, kNoLine));
  // The cast relies on the check above, which limits axis to 0, 1 or 2.
  const ombric_core::form::WorldAxis world(static_cast<ombric_core::form::WorldAxis::Value>(axis));
  const auto moved = engine::hole::with_coordinate(*plane, world, flat(centre), value);
  // The result is tested as well as the input, because a finite value can still lead to a centre
  // that is not finite.
  if (!moved || !std::isfinite(moved->first) || !std::isfinite(moved->second)) {
    return std::unexpected(hole_says(index, kNoLine));
  }
  // Asked last, so an axis that offers no line is reported as such even when the hole is also
  // fixed by its sketch.
  if (!engine::hole::typeable(*plane, world, free_axes(centre), flat(centre))) {
    return std::unexpected(hole_says(index, kFixed));
  }
  return *moved;
}

}  // namespace

// Fills a new Hole's centres from the points of its chosen sketch. A Hole that edits an existing
// feature is skipped and keeps the centres it has.
void seed_places(AppState& state) {
  Armed* armed = armed_hole(state);
  const DesignDoc* dd = design::design(state);
  if (armed == nullptr || dd == nullptr || armed->feature || !armed->inputs) return;
  const auto [is_sketch, sketch] = engine::command::hole_sketch(*armed->inputs);
  if (!is_sketch) return;
  auto [places, points] = engine::command::sketch_places(dd->part(), sketch);
  // The list is replaced, not extended, so seeding again after another sketch is chosen leaves no
  // centres of the former one.
  armed->centres.clear();
  for (std::size_t i = 0; i < places.size(); ++i) {
    Centre c{{places[i].first, places[i].second, 0.0}, clicked()};
    // Note the field order: the first axis flag goes into kind, the point into index and the
    // second axis flag into second, which is how free_axes reads them back. A place without a
    // point keeps the clicked source and moves freely.
    if (i < points.size() && points[i]) c.source = CentreSource{points[i]->x_free, points[i]->point, points[i]->y_free};
    armed->centres.push_back(c);
  }
  // Cleared along with the centres, because remove_hole erases from both lists by the same index.
  armed->points.clear();
}

void place_hole(AppState& state, const action::P3& point, const action::P3& dir) {
  Armed* armed = armed_hole(state);
  const DesignDoc* dd = design::design(state);
  if (armed == nullptr || dd == nullptr) return;
  // Without a placement face the click is ignored silently; a refusal is shown only when the face
  // is there but gives no centre.
  const auto face = placement_face(*armed);
  if (!face) return;
  const auto at = engine::command::hole_centre(dd->part(), *face, vec(point), vec(dir));
  if (!at) {
    state.run(action::Refuse{"Hole \u00b7 " + at.error()});
    return;
  }
  armed->centres.push_back(Centre{{at->first, at->second, 0.0}, clicked()});
  // Each finished change to the centres clears taken; drop_hole and remove_hole do the same.
  armed->taken.clear();
}

// Called repeatedly during a drag. The first call that gets a place opens the drag, later ones
// update the centre, and drop_hole or put_hole_back ends it.
void move_hole(AppState& state, std::size_t index, const action::P3& point, const action::P3& dir) {
  Armed* armed = armed_hole(state);
  const DesignDoc* dd = design::design(state);
  if (armed == nullptr || dd == nullptr || !armed->inputs) return;
  const auto at = engine::command::place_at(dd->part(), *armed->inputs, vec(point), vec(dir));
  // A pointer that gives no place leaves the hole where it was and does not open a drag.
  if (!at) return;
  if (index >= armed->centres.size()) return;
  Centre& centre = armed->centres[index];
  const auto [x_free, y_free] = free_axes(centre);
  // 1. Fixed by its sketch: said once, at the drag's start. 2. The drag starts either way.
  const bool fixed = !x_free && !y_free;
  // Has to come before start_drag: once that sets dragging, this test fails, and the refusal is
  // not repeated on every pointer move.
  if (fixed && !armed->dragging) state.run(action::Refuse{hole_says(index, kFixed)});
  start_drag(*armed, index);
  if (fixed) return;
  // 3.
  if (x_free) centre.at[0] = at->first;
  if (y_free) centre.at[1] = at->second;
}

// Ends the drag and records it as one move, however many steps it took.
void drop_hole(AppState& state) {
  Armed* armed = armed_hole(state);
  if (armed == nullptr || !armed->dragging) return;
  // Copied out before the reset, which destroys the stored start.
  const auto [index, before] = *armed->dragging;
  armed->dragging.reset();
  // A hole let go exactly where it began, or one fixed by its sketch, records no move.
  if (index >= armed->centres.size() || armed->centres[index].at == before) return;
  armed->moves.push_back(document::CentreMove{index, before, armed->centres.size()});
  armed->taken.clear();
}

// Cancels the drag: the hole returns to its start, no move is recorded and taken is kept.
void put_hole_back(AppState& state) {
  Armed* armed = armed_hole(state);
  if (armed == nullptr || !armed->dragging) return;
  const auto [index, before] = *armed->dragging;
  armed->dragging.reset();
  if (index < armed->centres.size()) armed->centres[index].at = before;
}

// Typing shares the drag's bookkeeping. Values that are not committed move the hole and keep the
// drag open, so typing 5, then 52, then committing records one move from the original place.
void set_place(AppState& state, std::size_t index, std::uint8_t axis, bool commit, double value) {
  Armed* armed = armed_hole(state);
  const DesignDoc* dd = design::design(state);
  if (armed == nullptr || dd == nullptr || index >= armed->centres.size()) return;
  if (!armed->inputs) {
    state.run(action::Refuse{hole_says(index, kNoLine)});
    return;
  }
  const auto moved = typed_centre(dd->part(), *armed->inputs, armed->centres[index], index, axis, value);
  if (!moved) {
    state.run(action::Refuse{moved.error()});
    return;
  }
  // Must run before the two writes below, or the start it stores would already be the new place.
  start_drag(*armed, index);
  armed->centres[index].at[0] = moved->first;
  armed->centres[index].at[1] = moved->second;
  if (commit) drop_hole(state);
}

void remove_hole(AppState& state, std::size_t index) {
  Armed* armed = armed_hole(state);
  if (armed == nullptr) return;
  // 1.
  if (armed->inputs && engine::command::hole_sketch(*armed->inputs).first) {
    state.run(action::Refuse{"Hole \u00b7 this hole is a point of its sketch \u00b7 delete the point in the sketch, or pick a face"});
    return;
  }
  // 2-3.
  if (index >= armed->centres.size()) return;
  // Copied before the erase, because the removal record below needs its place and source.
  const Centre gone = armed->centres[index];
  armed->centres.erase(armed->centres.begin() + static_cast<std::ptrdiff_t>(index));
  // points can be shorter than centres, so it has its own range check.
  if (index < armed->points.size()) armed->points.erase(armed->points.begin() + static_cast<std::ptrdiff_t>(index));
  // Moves and the drag refer to holes by index, and erasing shifts the later ones: with hole 1
  // gone, the former hole 2 answers to index 1.
  armed->moves.clear();
  armed->taken.clear();
  armed->dragging.reset();
  // The last value is the count after the erase, so removing one of four stores 3.
  armed->removed.push_back(document::CentreRemoval{index, gone.at, gone.source.value_or(clicked()), armed->centres.size()});
  // 4.
  state.toast_with("Removed hole " + std::to_string(index + 1),
                   std::pair{std::string("Undo \u2318Z"), action::Action{action::Undo{}}});
}

// Types a coordinate of a hole in a finished feature, with no command armed: it reopens the
// feature, works out the new centre and commits the result as one edit.
void set_position(AppState& state, std::uint64_t feature, std::size_t index, std::uint8_t axis, double value) {
  DesignDoc* dd = design::design_mut(state);
  if (dd == nullptr) {
    if (state.front_doc() != nullptr) state.toast(std::string(design::NOT_ON_KERNEL));
    return;
  }
  // 1.
  auto reopened = dd->reopen(feature);
  // Features that cannot be reopened, are not holes or have no such place are passed over without
  // a message.
  if (!reopened || !reopened->is_hole() || index >= reopened->places.size()) return;
  // 2.
  Centre centre{{reopened->places[index].first, reopened->places[index].second, 0.0}, clicked()};
  // Restores the limits set by the sketch. A place without a sketch point keeps the clicked
  // source, so typed_centre treats it as free.
  if (index < reopened->place_points.size() && reopened->place_points[index]) {
    const auto& p = *reopened->place_points[index];
    centre.source = CentreSource{p.x_free, p.point, p.y_free};
  }
  const auto moved = typed_centre(dd->part(), reopened->fill, centre, index, axis, value);
  if (!moved) {
    state.run(action::Refuse{moved.error()});
    return;
  }
  // Retyping the current value changes nothing and therefore adds no edit.
  if (*moved == flat(centre)) return;
  // 3.
  bool exists = false;
  for (const auto& f : dd->part().state.features) exists = exists || f.id == feature;
  // The generic name is a fallback for an id that no feature of the part carries.
  const std::string name = exists ? design::display_name(dd->part(), feature) : std::string("Hole");
  constexpr std::array<std::string_view, 3> kAxes = {"X", "Y", "Z"};
  // With index 1 and axis 0 the label reads as the feature's name, then "hole 2 X" and the value
  // with its length unit.
  const std::string label = name + " \u00b7 hole " + std::to_string(index + 1) + " " +
                            std::string(axis < 3 ? kAxes[axis] : "?") + " " +
                            props::expr::with_unit(props::expr::Kind::Length, value);
  // 4.
  engine::command::Command command = *reopened;
  // Only this place changes; the other places, values and options carry over from the reopened
  // command.
  command.places[index] = *moved;
  command.editing = feature;
  // Run as a check before the edit is opened. Only success or failure is used, and a failure ends
  // here with the part untouched.
  auto made = dd->feature_for(command);
  if (!made) {
    state.refuse(std::move(made.error()));
    return;
  }
  auto done = design::edit_part(state, design::EditStep{.label = label},
                                [&](ombric_part::part::Part& part) -> std::expected<void, std::string> {
                                  // An error from the commit is passed on as text, so edit_part
                                  // can report it and the toast below can show it.
                                  auto id = engine::command::commit_hole(part, command);
                                  if (!id) return std::unexpected(std::move(id.error()));
                                  return {};
                                });
  if (!done) state.toast(done.error());
}

bool places_hole(const AppState& state, const Item& item) {
  const Armed* armed = armed_hole(state);
  const DesignDoc* dd = design::design(state);
  if (armed == nullptr) return false;
  const auto face = placement_face(*armed);
  if (!face) return false;
  // Any face in the same plane as the placement face is accepted as well. Without a design that
  // cannot be judged, so only the placement face itself counts.
  return item == *face || (dd != nullptr && engine::command::coplanar(dd->part(), *face, item));
}

// True for a face that could become the placement of a new Hole that has no centres yet. Once one
// centre exists, or a feature is being edited, the answer is no.
bool starts_holes(const AppState& state, const Item& item) {
  const Armed* armed = armed_hole(state);
  if (armed == nullptr || armed->feature || !armed->centres.empty() || !is_face_pick(item)) return false;
  if (armed->inputs) {
    const auto face = placement_face(*armed);
    // The face already chosen is not a new start; places_hole is the question that accepts it.
    if (face && *face == item) return false;
  }
  const Engine& e = holes_engine(state);
  // When the hook is installed its answer is final, and the flatness test below is not consulted.
  if (e.placement_of) return e.placement_of(state, item).has_value();
  // Without sketch mode's placement, a flat face of the design.
  const DesignDoc* dd = design::design(state);
  // Known to be a face pick from the first check, so the pointer and the Face access below hold.
  const auto* pick = std::get_if<Item::Pick>(&item.value);
  return dd != nullptr &&
         engine::command::flat(dd->part(), std::get<ombric_core::selection::Pick::Face>(pick->pick.value).face);
}

// True for a region whose sketch is placed on a face. A region of a sketch placed any other way,
// or of one not in the part, gives false.
bool drills_over(const AppState& state, const Item& item) {
  const auto* region = std::get_if<Item::Region>(&item.value);
  const Armed* armed = armed_hole(state);
  const DesignDoc* dd = design::design(state);
  if (region == nullptr || armed == nullptr || !armed->inputs || dd == nullptr) return false;
  for (const auto& f : dd->part().state.features) {
    // The first feature with the region's sketch id settles the answer, even if it turns out not
    // to be a plain sketch.
    if (f.id != region->sketch) continue;
    const auto* sketch = f.kind.as<FeatureKind::Sketch>();
    return sketch != nullptr &&
           std::holds_alternative<ombric_part::feature::Placement::Face>(sketch->placement.kind);
  }
  return false;
}

}  // namespace tarnel_fe::state::command
