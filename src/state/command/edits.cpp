// Edit, Hide and Delete of whatever the front tab has selected: reopening a feature's command, opening a
// sketch, hiding bodies or standard planes, deleting rows, parameters and mates.
#include <algorithm>
#include <limits>

#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/engine/command.hpp"
#include "tarnel_fe/engine/generic.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/asm.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/design/settings.hpp"
#include "tarnel_fe/state/generic.hpp"

namespace tarnel_fe::state::command {

namespace {

using ombric_core::selection::Pick;
using ombric_core::selection::item::PlaneItem;
using ombric_part::feature::FeatureKind;

// Shared by the toasts of Hide and Delete, so both offer their undo in the same words.
constexpr std::string_view kUndoButton = "Undo \u2318Z";

// Falls back to a static empty Engine when none is installed. Callers therefore test only the hook
// they need, and the returned reference outlives the call.
const Engine& edits_engine(const AppState& state) {
  static const Engine kNone;
  return state.seams.command.engine ? *state.seams.command.engine : kNone;
}

bool is_assembly(const document::Document& doc) { return doc.model.kind == model::ModelKind::Assembly; }

// Removes the mates (in order) as one assembly edit under the label.
void delete_mates(AppState& state, std::string label, std::vector<std::uint64_t> mates) {
  // The lambda owns its list of ids. It stops at the first mate that cannot be removed and returns
  // that error as text; an empty optional means every removal went through.
  const auto remove = [mates = std::move(mates)](ombric_assembly::assembly::Assembly& working) {
    for (const std::uint64_t mate : mates) {
      if (auto done = working.remove_mate(mate); !done) return std::optional<std::string>(std::move(done.error()));
    }
    return std::optional<std::string>();
  };
  asm_::edit_asm(state, std::move(label), remove);
}

// The feature of a Feature, Sketch or datum Plane item.
std::optional<std::uint64_t> edited_feature(const Item& item) {
  // A standard plane belongs to no feature, so it falls through to the empty result just like a
  // face or body pick.
  if (const auto* f = std::get_if<Item::Feature>(&item.value)) return f->id;
  if (const auto* s = std::get_if<Item::Sketch>(&item.value)) return s->id;
  if (const auto* p = std::get_if<Item::Plane>(&item.value)) {
    if (const auto* d = std::get_if<PlaneItem::Datum>(&p->plane.value)) return d->feature;
  }
  return std::nullopt;
}

bool is_datum_plane(const Item& item) {
  const auto* p = std::get_if<Item::Plane>(&item.value);
  return p != nullptr && std::holds_alternative<PlaneItem::Datum>(p->plane.value);
}

// Empty for a datum plane and for anything that is not a plane. hide_selection uses this both as
// its test and as the plane's index.
std::optional<std::size_t> standard_plane_of(const Item& item) {
  const auto* p = std::get_if<Item::Plane>(&item.value);
  if (p == nullptr) return std::nullopt;
  const auto* s = std::get_if<PlaneItem::Standard>(&p->plane.value);
  if (s == nullptr) return std::nullopt;
  return static_cast<std::size_t>(s->plane.value);
}

// The slot numbers of the command's tool-bar verbs whose labels are listed, in tool-bar order.
std::vector<std::uint8_t> slots_of(std::string_view command, std::span<const std::string> labels) {
  // Walking the bar rather than the labels gives tool-bar order: labels {"B", "A"} on a bar with A
  // in slot 0 and B in slot 3 yield {0, 3}. A label the bar lacks is dropped, and a command
  // without a bar yields an empty list.
  std::vector<std::uint8_t> out;
  const auto* bar = tool_bar(command);
  if (bar == nullptr) return out;
  for (const auto& verb : bar->slots) {
    if (verb.label && std::ranges::find(labels, *verb.label) != labels.end()) out.push_back(verb.slot);
  }
  return out;
}

// The command that edits a model row of that kind; none for a sketch row or a placed part.
std::optional<std::string_view> row_command(model::FeatureKind kind) {
  // The cases are the underlying values of model::FeatureKind, so renumbering that enum would open
  // the wrong command without a compile error. The strings must match the command titles that
  // tool_bar and arm look up.
  switch (static_cast<std::uint8_t>(kind)) {
    case 1: return "Extrude";
    case 2: return "Cut";
    case 3: return "Revolve";
    case 4: return "Revolve cut";
    case 5: return "Fillet";
    case 6: return "Chamfer";
    case 7: return "Shell";
    case 8: return "Hole";
    case 9: return "Mirror";
    case 10: return "Pattern";
    case 11: return "Plane";
    case 13: return "Mate";
    case 14: return "Views";
    default: return std::nullopt;
  }
}

// The display body a selected item lies on: a Body, a face pick, or an edge whose two faces share a body.
std::optional<std::size_t> body_of(const Item& item) {
  // The largest feature number is a marker rather than a body: a key with that feature and index 2
  // gives body 2, while a key with feature 4 gives body 4 whatever its index.
  if (const auto* b = std::get_if<Item::Body>(&item.value)) {
    // The undo's own body items carry the part number in the index.
    return b->key.feature == std::numeric_limits<std::uint64_t>::max() ? b->key.index : b->key.feature;
  }
  if (const auto* p = std::get_if<Item::Pick>(&item.value)) {
    if (const auto* f = std::get_if<Pick::Face>(&p->pick.value)) return f->face.feature;
    // An edge between two different bodies has no single owner, so it gives none and Hide passes
    // over it.
    if (const auto* e = std::get_if<Pick::Edge>(&p->pick.value)) {
      if (e->edge.faces[0].feature == e->edge.faces[1].feature) return e->edge.faces[0].feature;
    }
  }
  return std::nullopt;
}

// Step 3 of Edit: a tab that has only its model record.
void edit_model_row(AppState& state, document::Document& doc) {
  // On this path a Feature item's id is a position in doc.model.features, not an engine feature
  // id, which is why it is checked against the row count before use.
  if (doc.selection.empty()) return;
  const auto* f = std::get_if<Item::Feature>(&doc.selection.front().value);
  if (f == nullptr || f->id >= doc.model.features.size()) return;
  const std::size_t row_index = f->id;
  const model::Feature& row = doc.model.features[row_index];
  // Placed parts must be turned away before row_command is asked. It returns none for them too,
  // and the branch below would open them as a sketch.
  if (row.kind == model::FeatureKind::Part) {
    state.run(action::NotYet{"Editing a part in place"});
    return;
  }
  const auto command = row_command(row.kind);
  if (!command) {
    // What is left without a command is opened as a sketch, always on the Top reference plane.
    doc.mode = document::Mode::Sketch;
    doc.sketch = row_index;
    doc.sketch_plane = document::SketchPlane::reference(viewport::scene::RefPlane::Top);
    doc.selection.clear();
    return;
  }
  // A row that recorded options or values is armed from them directly, so the command opens as the
  // row was left. A row with neither goes through arm and gets a fresh command.
  if (!row.options.empty() || !row.values.empty()) {
    Armed armed;
    armed.command = std::string(*command);
    armed.options = slots_of(*command, row.options);
    armed.values = with_depth(*command, row.values);
    armed.since = state.now;
    doc.armed = std::move(armed);
  } else {
    arm(state, *command);
  }
  // Marks the armed command as an edit of this row, whichever branch armed it. The document is
  // fetched again, and the test on armed covers a call to arm that armed nothing.
  if (auto* now = state.front_doc(); now != nullptr && now->armed) now->armed->edit = row_index;
}

}  // namespace

// The mate's name in the front assembly.
std::string mate_name(const AppState& state, std::uint64_t mate) {
  // Falls back to the id written as a number when no assembly is in front or the mate is not among
  // its facts, so a label can still be built.
  const auto* engine = asm_::asm_(state);
  if (engine == nullptr) return std::to_string(mate);
  const auto& mates = engine->facts.mates;
  const auto at = std::ranges::find(mates, mate, &engine::asm_::MateFact::id);
  return at != mates.end() ? at->words : std::to_string(mate);
}

// One name is quoted, as in "Delete mate 'Hinge'"; three names give "Delete 3 mates".
// delete_selection returns before calling this with an empty list.
std::string delete_mates_label(std::span<const std::string> names) {
  if (names.size() == 1) return "Delete mate '" + names.front() + "'";
  return "Delete " + std::to_string(names.size()) + " mates";
}

// Arms a command from a reopened feature and selects what the feature was built from. The record
// takes one of two shapes: a schema form fills generic, otherwise the slots fill inputs.
// armed_command looks at generic first, then inputs.
void arm_design_edit(AppState& state, const engine::command::Command& reopened, std::uint64_t feature,
                     std::string name) {
  auto* doc = state.front_doc();
  if (doc == nullptr) return;
  Armed armed;
  armed.command = reopened.title;
  armed.options = slots_of(reopened.title, reopened.options);
  armed.values = reopened.values;
  armed.choices = reopened.choices;
  armed.bound = reopened.formulas;
  armed.feature = feature;
  armed.name = std::move(name);
  armed.since = state.now;
  std::vector<Item> selection;
  if (reopened.form) {
    // The form is stored twice: generic is what armed_command reads, and opened keeps the form as
    // it was when reopened.
    armed.generic = *reopened.form;
    armed.opened = *reopened.form;
    if (const auto* dd = design::design(state)) selection = engine::generic::held(dd->part(), *reopened.form);
  } else {
    armed.inputs = std::make_shared<const Fill>(reopened.fill);
    // Slots are flattened in order, so a first slot with two items and a second with one give a
    // selection of three, and preselected becomes 3.
    for (const auto& slot : reopened.fill.slots) {
      for (const auto& held : slot.items) selection.push_back(held.first);
    }
  }
  // The count must be read before the selection is moved into the document below.
  armed.preselected = selection.size();
  doc->armed = std::move(armed);
  doc->selection = std::move(selection);
}

// The numbered steps run from the most specific case to the most general, and the first that
// applies ends the call. Changing their order changes which editor opens.
void edit_selection(AppState& state) {
  auto* doc = state.front_doc();
  if (doc == nullptr) return;
  const Engine& e = edits_engine(state);
  // 1-2. Placed parts and mates of an assembly.
  if (is_assembly(*doc)) {
    // An assembly ends here whether or not the hook exists or reports success, so the part steps
    // below never see one.
    if (e.asm_edit) (void)e.asm_edit(state);
    return;
  }
  const DesignDoc* dd = design::design(state);
  // 3.
  if (dd == nullptr) {
    edit_model_row(state, *doc);
    return;
  }
  const auto& selection = doc->selection;
  if (selection.empty()) return;
  // Only the first selected item is looked up. feature stays null when its id is not in the part,
  // and step 6 then refuses instead of reopening.
  const auto first = edited_feature(selection.front());
  const ombric_part::feature::Feature* feature = nullptr;
  if (first) {
    for (const auto& f : dd->part().state.features) {
      if (f.id == *first) feature = &f;
    }
  }
  // 4.
  if (selection.size() == 1 && std::holds_alternative<Item::Feature>(selection.front().value) && feature != nullptr &&
      feature->kind.as<FeatureKind::Sketch3D>() != nullptr) {
    // 3D sketches have their own editor, so they are caught before the general test for editable
    // features.
    if (e.sketch3_edit) e.sketch3_edit(state, *first);
    return;
  }
  // 5-6.
  const bool editable = first && engine::command::edits(dd->part(), *first);
  // A Sketch item is deliberately not counted here. It may have an editable feature behind it, yet
  // it has to reach step 7, which chooses between Extrude and the sketch editor.
  const bool feature_like =
      std::holds_alternative<Item::Feature>(selection.front().value) || is_datum_plane(selection.front());
  if (editable && selection.size() == 1 && feature_like) {
    const auto reopened = feature != nullptr ? dd->reopen(*first) : std::nullopt;
    if (!reopened) {
      state.run(no_edit(state, selection.front()));
      return;
    }
    arm_design_edit(state, *reopened, *first, design::display_name(dd->part(), *first));
    return;
  }
  // 7.
  if (selection.size() != 1) return;
  // A copy, because arm and the sketch hooks receive the whole state and can change the selection,
  // while p and s below point into this item.
  const Item item = selection.front();
  if (std::holds_alternative<Item::Region>(item.value)) {
    arm(state, "Extrude");
  } else if (const auto* p = std::get_if<Item::Parameter>(&item.value)) {
    // Only the parameter's name is stored; no command is armed.
    state.design_editors.editing_param = p->name;
  } else if (std::holds_alternative<Item::Feature>(item.value)) {
    // A Feature item gets this far only when the engine cannot edit it, so the answer is the
    // refusal.
    state.run(no_edit(state, item));
  } else if (const auto* s = std::get_if<Item::Sketch>(&item.value)) {
    // A sketch that was just finished goes straight on to Extrude; any other sketch is opened for
    // editing.
    if (e.just_finished && e.just_finished(state, s->id)) {
      arm(state, "Extrude");
    } else if (e.sketch_edit) {
      e.sketch_edit(state, s->id);
    }
  }
}

// Edits a given item rather than the current selection: it puts the running command aside, makes
// the item the whole selection and hands over to edit_selection.
void edit_item(AppState& state, const Item& item) {
  auto* doc = state.front_doc();
  if (doc == nullptr) return;
  // 1.
  if (doc->mode != document::Mode::Part) {
    state.run(action::Refuse{finish_first(state)});
    return;
  }
  // 2.
  const auto id = edited_feature(item);
  // Asking again for the feature already being edited keeps the command and its unsaved values.
  // Without the test on id, an item with no feature would compare equal to a command that edits
  // none, and the request would be dropped.
  if (id && doc->armed && doc->armed->feature == id) return;
  // 3.
  set_aside(state);
  // Fetched again because set_aside works on the whole state and the earlier pointer may no longer
  // be the front document.
  doc = state.front_doc();
  doc->armed.reset();
  doc->selection = {item};
  // Sketches are opened here directly, which bypasses the step in edit_selection that turns a just
  // finished sketch into an Extrude.
  const auto* sketch = std::get_if<Item::Sketch>(&item.value);
  if (sketch != nullptr && design::design(state) != nullptr) {
    const Engine& e = edits_engine(state);
    if (e.sketch_edit) e.sketch_edit(state, sketch->id);
    return;
  }
  edit_selection(state);
}

void hide_selection(AppState& state) {
  auto* doc = state.front_doc();
  if (doc == nullptr) return;
  const Engine& e = edits_engine(state);
  // 1.
  if (is_assembly(*doc)) {
    // Hides the picked parts, or shows them when all of them are hidden.
    const auto parts = asm_::picked_occurrences(state);
    const auto* engine = asm_::asm_(state);
    // With one of two picked parts hidden this is false and both get hidden; the next press finds
    // both hidden and shows them. A part missing from the facts counts as visible.
    const bool all_hidden = engine != nullptr && std::ranges::all_of(parts, [&](std::uint64_t id) {
                              const auto& facts = engine->facts.parts;
                              const auto at = std::ranges::find(facts, id, &engine::asm_::PartFact::id);
                              return at != facts.end() && at->hidden;
                            });
    asm_::show_parts(state, parts, all_hidden);
    return;
  }
  // 2. Standard planes toggle one by one.
  const auto& selection = doc->selection;
  // The emptiness test matters because all_of is true for an empty range, which would end the call
  // before the navigator hook is tried. A mixed selection also goes on, and its planes are then
  // ignored by body_of.
  if (!selection.empty() && std::ranges::all_of(selection, [](const Item& i) { return standard_plane_of(i).has_value(); })) {
    // Copied so that the loop does not depend on a selection show_plane could change.
    const auto planes = selection;
    for (const Item& item : planes) {
      const std::size_t plane = *standard_plane_of(item);
      // Each plane flips from its own state: with one shown and one hidden, the two swap.
      design::show_plane(state, plane, !design::plane_on(state, plane));
    }
    return;
  }
  // 3.
  if (e.nav_hide && e.nav_hide(state)) return;
  // 4. Bodies.
  doc = state.front_doc();
  std::vector<std::size_t> bodies;
  for (const Item& item : doc->selection) {
    const auto body = body_of(item);
    // Bodies that are already hidden are left out, so undo shows again only what this call hid.
    if (body && *body < doc->model.parts.size() && doc->model.parts[*body].shown) bodies.push_back(*body);
  }
  std::ranges::sort(bodies);
  // Two faces of one body name it twice: {3, 1, 3} sorts to {1, 3, 3} and ends as {1, 3}. The sort
  // is needed because unique drops only neighbouring repeats.
  bodies.erase(std::unique(bodies.begin(), bodies.end()), bodies.end());
  if (bodies.empty()) return;
  for (const std::size_t body : bodies) doc->model.parts[body].shown = false;
  doc->selection.clear();
  const bool one = bodies.size() == 1;
  // Built before the toast is recorded, since that call moves bodies into the undo record.
  const std::string what = one ? doc->model.parts[bodies.front()].name : std::to_string(bodies.size()) + " parts";
  // Undoing shows them again.
  state.record_toast_as(std::string(kUndoButton), history::PartsShown{std::move(bodies), true}, "Hid " + what,
                        what + " shown again");
}

void delete_selection(AppState& state) {
  auto* doc = state.front_doc();
  if (doc == nullptr) return;
  const Engine& e = edits_engine(state);
  // 1. Placed parts, else mates.
  if (is_assembly(*doc)) {
    // Picked parts take precedence: when the selection holds both parts and mates, only the parts
    // are passed on for deletion.
    if (const auto parts = asm_::picked_occurrences(state); !parts.empty()) {
      asm_::delete_parts(state, parts);
      return;
    }
    std::vector<std::uint64_t> mates;
    std::vector<std::string> names;
    for (const Item& item : doc->selection) {
      if (const auto* m = std::get_if<Item::Mate>(&item.value)) {
        mates.push_back(m->id);
        // Names are gathered while the mates still exist; after removal the lookup would fall back
        // to bare numbers.
        names.push_back(mate_name(state, m->id));
      }
    }
    if (mates.empty()) return;
    delete_mates(state, delete_mates_label(names), std::move(mates));
    return;
  }
  // 2.
  if (design::design(state) != nullptr && doc->selection.size() == 1) {
    // A parameter is deleted only when it is the sole selected item and the tab has a design.
    if (const auto* p = std::get_if<Item::Parameter>(&doc->selection.front().value)) {
      design::delete_part_param(state, p->name);
      return;
    }
  }
  // 3.
  if (e.nav_delete && e.nav_delete(state)) return;
  // 4. Rows of the model record.
  doc = state.front_doc();
  // Rows are not deleted while a command is armed, since its edit field may hold a row index that
  // the removal would shift.
  if (doc->armed) return;
  std::vector<std::size_t> rows;
  for (const Item& item : doc->selection) {
    if (const auto* f = std::get_if<Item::Feature>(&item.value); f != nullptr && f->id < doc->model.features.size()) {
      rows.push_back(static_cast<std::size_t>(f->id));
    }
  }
  std::ranges::sort(rows);
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  if (rows.empty()) return;
  // Counts the removed rows that lie before the rollback mark, so the mark can move up with them.
  // With the mark at 5 and rows {1, 3, 6}, two lie before it and 3 is passed on. The min keeps the
  // unsigned subtraction from wrapping.
  const std::size_t before = static_cast<std::size_t>(std::ranges::count_if(rows, [&](std::size_t r) {
    return r < doc->model.rollback;
  }));
  // The name is read now because remove_rows takes the row away.
  const std::string what = rows.size() == 1 ? doc->model.features[rows.front()].name
                                            : std::to_string(rows.size()) + " features";
  const std::size_t rollback = doc->model.rollback;
  // The returned record is what the toast keeps for restoring the rows.
  auto removed = doc->remove_rows(rows, rollback - std::min(before, rollback));
  // The hovered item may refer to a removed row or to one whose index has shifted.
  doc->hovered.reset();
  doc->edited = true;
  if (state.seams.navigator.sync_parts) state.seams.navigator.sync_parts(state, doc->id);
  state.record_toast_as(std::string(kUndoButton), std::move(removed), "Deleted " + what, "Restored " + what);
}

}  // namespace tarnel_fe::state::command
