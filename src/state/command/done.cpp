// Done on the front tab, committing an armed command as one undo step, Esc one level at a time, discarding
// a command or a sketch, and the refusals that stop an item from being opened for editing.
#include <algorithm>

#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/labs.hpp"
#include "tarnel_fe/state/readout.hpp"

namespace tarnel_fe::state::command {

namespace {

using ombric_part::feature::FeatureKind;

// Hands back the installed engine, or one shared empty engine when none is set, so callers can
// test each hook without checking for the engine first. The empty one is static because a
// reference to it leaves the function.
const Engine& done_engine(const AppState& state) {
  static const Engine kNone;
  return state.seams.command.engine ? *state.seams.command.engine : kNone;
}

// An unset hook counts as not having handled the key, so the caller's chain goes on to its next
// step.
bool asks_true(const std::function<bool(AppState&)>& f, AppState& state) { return f && f(state); }

// A linear search by id that gives nullptr when nothing matches. The pointer leads into the part's
// own feature list, so do not hold it across an edit of the part.
const ombric_part::feature::Feature* feature_in(const DesignDoc& dd, std::uint64_t id) {
  for (const auto& f : dd.part().state.features) {
    if (f.id == id) return &f;
  }
  return nullptr;
}

// The item that selects the feature: its sketch for a sketch, else the feature.
Item feature_item(const DesignDoc* dd, std::uint64_t id) {
  // A missing design or an unknown id ends up as a plain Feature item, so callers get something
  // selectable in either case.
  const auto* f = dd != nullptr ? feature_in(*dd, id) : nullptr;
  if (f != nullptr && f->kind.as<FeatureKind::Sketch>() != nullptr) return Item{Item::Sketch{id}};
  return Item{Item::Feature{id}};
}

// Done's refusal: the count grows, the note says why and the refused-Done stamp is the note's.
void note_refusal(AppState& state, std::string text) {
  ++state.refusals;
  state.flash(std::move(text));
}

// The feature of a Feature, Sketch or plane item.
std::optional<std::uint64_t> item_feature(const Item& item) {
  if (const auto* f = std::get_if<Item::Feature>(&item.value)) return f->id;
  if (const auto* s = std::get_if<Item::Sketch>(&item.value)) return s->id;
  return std::nullopt;
}

// The command's title: its name when it has one.
std::string title_of(const Armed& armed) { return armed.name.value_or(armed.command); }

// The appearance card's standing note.
constexpr std::string_view kAppearanceNote = "Appearance \u00b7 its colours are in its card";

// Done on a command of a front-end model tab: its row is added or edited.
void model_row_step(AppState& state, Armed armed) {
  auto* doc = state.front_doc();
  if (doc == nullptr) return;
  auto labels = option_labels(armed);
  auto& rows = doc->model.features;
  // An edit index past the end of the rows is not an error: the code falls through and adds the
  // command as a new row.
  if (armed.edit && *armed.edit < rows.size()) {
    model::Feature& row = rows[*armed.edit];
    const std::string title = row.title();
    // Pressing Done on an edit with the same values and options only shows the toast. The document
    // is not marked edited and no undo step is recorded.
    if (row.values == armed.values && row.options == labels) {
      state.toast(title + " updated");
      return;
    }
    // The undo record has to be built before the next lines overwrite the row, since it carries
    // the old row and its index.
    history::RowReplaced before{row, *armed.edit};
    row.values = armed.values;
    row.options = std::move(labels);
    doc->edited = true;
    if (state.seams.navigator.sync_parts) state.seams.navigator.sync_parts(state, doc->id);
    state.record_toast_as("Undo \u2318Z", std::move(before), title + " updated", "Undid the edit to " + title);
    return;
  }
  const std::uint8_t kind = feature_kind(armed.command);
  if (kind == 15) {
    state.toast(not_yet(armed.command));
    return;
  }
  const auto row_kind = static_cast<model::FeatureKind>(kind);
  // The name is chosen while the new row is still outside the list, and the same name then serves
  // the row, the toast and the undo text.
  const std::string name = model::next_name(rows, row_kind);
  model::Feature row = model::Feature::new_(row_kind, name, {});
  row.values = armed.values;
  row.options = std::move(labels);
  // These kinds also note what they were made from. The first selected item that resolves wins,
  // and items with an index out of range are passed over. With 3 rows and features 5 and 1
  // selected in that order, 5 is skipped and the source becomes the title of row 1.
  if (kind >= 1 && kind <= 4) {
    for (const Item& item : doc->selection) {
      if (const auto* f = std::get_if<Item::Feature>(&item.value); f != nullptr && f->id < rows.size()) {
        row.source = rows[f->id].title();
        break;
      }
      if (const auto* b = std::get_if<Item::Pick>(&item.value);
          b != nullptr && std::holds_alternative<ombric_core::selection::Pick::Face>(b->pick.value)) {
        // Here the face's feature number is an index into the model's parts, not into its rows,
        // hence the separate bounds check.
        const auto body = std::get<ombric_core::selection::Pick::Face>(b->pick.value).face.feature;
        if (body < doc->model.parts.size()) {
          row.source = "Face \u00b7 " + doc->model.parts[body].name;
          break;
        }
      }
    }
  }
  auto added = doc->append(std::move(row));
  doc->edited = true;
  state.record_toast_as("Undo \u2318Z", std::move(added), name + " added", "Undid " + name);
}

}  // namespace

// Avoids saying the verb twice. "Extrude" with "Extrude 2" stays "Extrude 2", while "Cut" with
// "Extrude 2" gives "Cut 'Extrude 2'". The verb must end at a space or at the end of the name, so
// "Extrude" with "Extruded lip" gives "Extrude 'Extruded lip'".
std::string step_label(std::string_view verb, std::string_view name) {
  const bool begins = name.starts_with(verb) && (name.size() == verb.size() || name[verb.size()] == ' ');
  if (begins) return std::string(name);
  std::string out(verb);
  out += " '";
  out += name;
  out += "'";
  return out;
}

// Three times "Bolt" with 2 mates gives "Insert Bolt ×3 (2 mates)"; "Bolt" and "Nut" with 1 mate
// give "Insert 2 parts (1 mate)". A single design has no count, and zero mates add no bracket.
std::string insert_label(std::span<const std::string> designs, std::size_t mates) {
  std::string label = "Insert ";
  // The empty check is needed because all_of is true for an empty list, and designs[0] would then
  // be read below.
  const bool same = !designs.empty() && std::ranges::all_of(designs, [&](const auto& d) { return d == designs[0]; });
  if (same) {
    label += designs[0];
    if (designs.size() >= 2) label += " \u00d7" + std::to_string(designs.size());
  } else {
    label += std::to_string(designs.size()) + " parts";
  }
  if (mates > 0) label += " (" + std::to_string(mates) + (mates == 1 ? " mate)" : " mates)");
  return label;
}

// The steps run in a fixed order and the first one that applies ends the call, so one press does
// one thing. A new step's place in the list decides what it takes precedence over.
void done(AppState& state) {
  const Engine& e = done_engine(state);
  auto* doc = state.front_doc();
  if (doc == nullptr) return;
  // 1-2.
  if (asks_true(e.nav_enter, state)) return;
  if (asks_true(e.sketch3_done, state)) return;
  // 3. Repair, the print check or Inspect.
  if (!doc->armed && analysis::overlay_done(state)) return;
  // 4. A sketch tool is put down.
  if (doc->mode == document::Mode::Sketch && doc->armed) {
    // Putting the tool down commits nothing and leaves the sketch mode on, so it takes a further
    // Done to reach the step that finishes the sketch.
    doc->armed.reset();
    return;
  }
  // 5.
  if (auto why = readout::done_blocked(state)) {
    // The refusal comes before the command is taken off the document, so it stays armed with its
    // values and picks.
    note_refusal(state, std::move(*why));
    return;
  }
  // 6-7.
  if (asks_true(e.asm_done, state)) return;
  // The hooks above receive the mutable state, so the document pointer is fetched again instead of
  // trusting the earlier one.
  doc = state.front_doc();
  // 8.
  if (doc->armed) {
    // The command is moved out and the slot cleared before committing. commit_command puts it back
    // when it refuses, which is what keeps a refused command open.
    Armed armed = std::move(*doc->armed);
    doc->armed.reset();
    if (armed.command == "Sketch") {
      // enter_sketch is given only the state, so the command must be back on the document before
      // the call.
      doc->armed = std::move(armed);
      enter_sketch(state);
      return;
    }
    // Commands with inputs or a schema go to the design as a feature; the others become a row of
    // the front-end model.
    if (armed.inputs || armed.generic) {
      commit_command(state, std::move(armed));
    } else {
      model_row_step(state, std::move(armed));
    }
    return;
  }
  // 9. Without an open sketch session there is no design to finish the sketch into.
  if (doc->mode == document::Mode::Sketch) {
    if (asks_true(e.sketch_finish, state)) return;
    note_refusal(state, std::string(design::NOT_ON_KERNEL));
    return;
  }
  // 10.
  if (!doc->selection.empty()) edit_selection(state);
}

// Owns the armed command for the whole commit. Each refusal or failure returns it to the front
// document, and success hands a copy to the record of the step.
void commit_command(AppState& state, Armed armed) {
  auto* doc = state.front_doc();
  if (doc == nullptr) return;
  const std::string title = title_of(armed);
  const auto put_back = [&](Armed back) {
    if (auto* d = state.front_doc()) d->armed = std::move(back);
  };
  DesignDoc* dd = design::design_mut(state);
  // 1. An edit that changes nothing.
  if (armed.feature && dd != nullptr) {
    // The stored feature is turned back into a command and compared with the armed one, so an edit
    // that changes nothing makes no undo step.
    const auto reopened = dd->reopen(*armed.feature);
    const auto now = armed_command(armed);
    bool unchanged = reopened == now;
    // For a schema command equal commands are not enough: the feature it would build must also
    // equal the stored one. If that feature cannot be made, the edit counts as unchanged only when
    // the id finds no stored feature either.
    if (unchanged && armed.generic && now) {
      const auto made = dd->feature_for(*now);
      const auto* stored = feature_in(*dd, *armed.feature);
      unchanged = made ? (stored != nullptr && *made == *stored) : stored == nullptr;
    }
    if (unchanged) {
      doc->selection = {feature_item(dd, *armed.feature)};
      state.flash(title + " unchanged \u00b7 \u23ce edits it");
      return;
    }
  }
  // 2.
  const auto built = dd != nullptr ? armed_command(armed) : std::nullopt;
  // A missing design also leaves this empty, so dd is known to be non-null in the lines after this
  // check.
  if (!built) {
    put_back(std::move(armed));
    note_refusal(state, not_yet(title));
    return;
  }
  // The feature is made before the design step starts, so an error here is refused without
  // touching the part.
  auto feature = dd->feature_for(*built);
  if (!feature) {
    put_back(std::move(armed));
    note_refusal(state, std::move(feature.error()));
    return;
  }
  // 3.
  const bool edit = armed.feature.has_value();
  // The verb only shapes the undo label. An Extrude named "Pocket" with Remove on gives "Cut
  // 'Pocket'", and editing that feature gives "Edit 'Pocket'", because the edit test comes first.
  std::string verb = armed.command;
  if (edit) {
    verb = "Edit";
  } else if (Armed::on(armed, "Remove") && armed.command == "Extrude") {
    verb = "Cut";
  } else if (Armed::on(armed, "Remove") && armed.command == "Revolve") {
    verb = "Revolve cut";
  }
  const std::string label = step_label(verb, title);
  // 4-5. A hole's commit also stores the hole's choices as the part's record of the feature.
  const bool hole = built->is_hole();
  // Copied now because the selection is replaced by the new feature further down, while the step's
  // record needs the one the command was made with.
  const auto selection_before = doc->selection;
  std::uint64_t made = 0;
  // Commit and binding run inside one design step. An error from either fails the whole step, so a
  // feature whose binding fails does not stay behind.
  auto step = design::edit_part(state, design::EditStep{.label = label, .quiet = true},
                                [&](ombric_part::part::Part& part) -> std::expected<void, std::string> {
                                  auto id = hole ? engine::command::commit_hole(part, *built)
                                                 : engine::command::commit(part, *built, *feature);
                                  if (!id) return std::unexpected(std::move(id.error()));
                                  // The id is kept outside the lambda since the selection, the
                                  // record and the closing note need it after the step.
                                  made = *id;
                                  auto bound = built->bind_after(part, made);
                                  if (!bound) return std::unexpected(std::move(bound.error()));
                                  return {};
                                });
  if (!step) {
    // 6. The design step left the part as it was.
    put_back(std::move(armed));
    state.toast(step.error() == design::NOT_ON_KERNEL ? std::string(design::NOT_ON_KERNEL) : step.error());
    return;
  }
  // 7. Undo texts follow the mixed verbs of design and assembly edits.
  std::uint64_t serial = 0;
  // The newest undo entry is taken to be the step just made: its detail text is rewritten and its
  // serial ties the stored command to it. With an empty stack the serial stays 0.
  if (!state.undo_stack.empty()) {
    auto& latest = state.undo_stack.back();
    latest.detail = design::said_with(design::mixed_list(), "Undid", latest.label);
    serial = latest.serial;
  }
  // The edit worked on the whole state, so both pointers are looked up afresh before further use.
  dd = design::design_mut(state);
  doc = state.front_doc();
  design::store_committing(state, design::Committing{.armed = armed,
                                                     .selection = selection_before,
                                                     .label = label,
                                                     .doc = doc->id,
                                                     .feature = made,
                                                     .step = serial,
                                                     .name = title});
  if (dd != nullptr) dd->remember(made, *built);
  doc->selection = {feature_item(dd, made)};
  // The hint about ⏎ appears only if the engine can edit the result. A new "Pocket" then reads
  // "Pocket built · ⏎ edits it · ⌘Z takes it back".
  const bool edits = dd != nullptr && engine::command::edits(dd->part(), made);
  state.flash(title + (edit ? " updated" : " built") + (edits ? " \u00b7 \u23ce edits it" : "") +
              " \u00b7 \u2318Z takes it back");
}

// Each press goes through the levels from the top and returns at the first that has something to
// close.
void cancel(AppState& state) {
  const Engine& e = done_engine(state);
  // 1.
  if (state.overlay_open()) {
    state.close_overlay();
    return;
  }
  // 2-4.
  auto& editors = state.design_editors;
  // These small editors are closed before the front document is looked up, so Esc reaches them
  // even when no document is in front.
  if (editors.editing_param) {
    editors.editing_param.reset();
    return;
  }
  if (editors.new_param) {
    editors.new_param = false;
    return;
  }
  if (editors.new_config) {
    editors.new_config = false;
    return;
  }
  if (editors.renaming_config) {
    editors.renaming_config.reset();
    return;
  }
  auto* doc = state.front_doc();
  if (doc == nullptr) return;
  // With a command armed the parameters stay shown and the press goes on to the command instead.
  if (!doc->armed && editors.params_shown) {
    editors.params_shown = false;
    return;
  }
  // 5-6.
  if (asks_true(e.nav_esc, state)) return;
  if (!doc->armed && analysis::overlay_cancel(state)) return;
  if (asks_true(e.asm_esc, state)) return;
  // This must stay ahead of discard_command: a press that drops a pick leaves the command armed
  // for the next one.
  if (drop_last_pick(state)) return;
  if (discard_command(state)) return;
  if (state.markup_esc()) return;
  doc = state.front_doc();
  // 7.
  if (state.ui.card_open && state.flash_prompt == kAppearanceNote) {
    // The card and its note go together. The note is recognised by its text, so once another
    // prompt has replaced it this level is skipped.
    state.ui.card_open = false;
    state.flash_prompt.reset();
    return;
  }
  // 8.
  if (!doc->selection.empty()) {
    doc->selection.clear();
    return;
  }
  // 9-10.
  if (asks_true(e.sketch_clear_pending, state)) return;
  // Nothing is left to close at this point, so the press only tells what Done is waiting for, or
  // that ⏎ is Done.
  if (doc->mode == document::Mode::Sketch) state.flash(readout::done_blocked(state).value_or("\u23ce Done"));
}

// Returns true when there was something to cancel, which lets cancel stop there. The assembly hook
// is asked first and may handle it alone.
bool discard_command(AppState& state) {
  if (asks_true(done_engine(state).asm_cancel, state)) return true;
  auto* doc = state.front_doc();
  if (doc == nullptr || !doc->armed) return false;
  const Armed& armed = *doc->armed;
  // All four must hold. A command armed over an existing selection counts as touched even when its
  // values were never changed.
  const bool untouched = armed.generic == armed.opened && armed.undo.empty() && armed.preselected == 0 &&
                         doc->selection.empty();
  const bool fresh = !armed.edit && !armed.feature;
  // New work is set aside instead of dropped. Edits of existing features, the Sketch command,
  // untouched commands and tools inside a sketch are simply disarmed below.
  if (fresh && armed.command != "Sketch" && !untouched && doc->mode != document::Mode::Sketch) {
    set_aside(state);
    return true;
  }
  // Both values are copied out first because armed refers into the slot that reset empties;
  // reading it afterwards would be invalid.
  const bool schema = armed.generic.has_value();
  const auto feature = armed.feature;
  doc->armed.reset();
  if (schema) unhold(state, feature);
  return true;
}

void discard_sketch(AppState& state) {
  auto* doc = state.front_doc();
  if (doc == nullptr || doc->mode != document::Mode::Sketch) return;
  // The name and the kind of sketch are read before closing, as the texts still need them once the
  // session is gone.
  const std::string name = doc->sketch_name();
  const bool existing = doc->sketch.has_value();
  const std::string text = existing ? name + " changes discarded" : name + " discarded";
  auto closed = doc->close_sketch();
  // If nothing was closed, there is no toast and no undo step.
  if (!closed) return;
  // The closed session itself becomes the undo record, which is how ⌘Z can reopen the sketch.
  state.record_toast_as("Restore \u2318Z", std::move(*closed), text, "Reopened " + name);
}

// Names what Esc does before it would discard the command, or nothing when there is no such step
// to name. The commit readout uses it for its discard text and to decide whether to show the esc
// key.
std::optional<std::string_view> esc_first(const AppState& state) {
  const auto* doc = state.front_doc();
  const Engine& e = done_engine(state);
  if (doc == nullptr || !doc->armed || !e.sessions) return std::nullopt;
  const AsmSessions s = e.sessions(state);
  if (s.mating && doc->armed->command == "Mate") {
    // An open mate list suppresses the hint even when picks exist.
    if (s.mate_list || !s.mate_picks) return std::nullopt;
    return "esc drops the last pick";
  }
  if (s.inserting && doc->armed->command == "Insert") {
    // The list is tested before placing, so with both active the text speaks of the list.
    if (s.insert_list) return "esc closes the list";
    if (s.placing) return "esc stops placing";
  }
  return std::nullopt;
}

// An empty result means the item may be opened. Items that are neither a sketch nor a feature fall
// through to no_edit.
std::optional<action::Action> edit_refusal(const AppState& state, const Item& item) {
  const DesignDoc* dd = design::design(state);
  if (dd == nullptr) return no_edit(state, item);
  bool editable = std::holds_alternative<Item::Sketch>(item.value);
  if (const auto* f = std::get_if<Item::Feature>(&item.value)) {
    const auto* feature = feature_in(*dd, f->id);
    // A 3D sketch passes even when the engine does not list it as editable.
    editable = engine::command::edits(dd->part(), f->id) ||
               (feature != nullptr && feature->kind.as<FeatureKind::Sketch3D>() != nullptr);
  }
  if (!editable) return no_edit(state, item);
  const auto* doc = state.front_doc();
  // The mode is tested last, so an item with nothing to edit says so instead of first asking the
  // user to finish other work.
  if (doc != nullptr && doc->mode != document::Mode::Part) return action::Action{action::Refuse{finish_first(state)}};
  return std::nullopt;
}

action::Action no_edit(const AppState& state, const Item& item) {
  const DesignDoc* dd = design::design(state);
  if (dd == nullptr) return action::Action{action::NotYet{"Editing this feature"}};
  std::string name = "This feature";
  bool imported = false;
  if (const auto id = item_feature(item)) {
    // An id that is not in the part keeps the general wording "This feature".
    if (const auto* f = feature_in(*dd, *id)) {
      name = design::display_name(dd->part(), *id);
      imported = f->kind.as<FeatureKind::Import>() != nullptr;
    }
  }
  return action::Action{action::Refuse{name + (imported ? " has nothing to edit \u00b7 it is a copy of the file it came from"
                                                        : " has nothing to edit here")}};
}

}  // namespace tarnel_fe::state::command

namespace tarnel_fe::state::readout {

using command::DesignDoc;
using command::Item;

// An empty result means nothing here holds Done back. The same answer serves done, the commit
// readout and the note Esc leaves in a sketch, so a reason added here shows up in all three.
std::optional<std::string> done_blocked(const AppState& state) {
  using command::Engine;
  static const Engine kNone;
  const Engine& e = state.seams.command.engine ? *state.seams.command.engine : kNone;
  const auto* doc = state.front_doc();
  if (doc == nullptr) return std::nullopt;
  // 1-2. Insert's and Mate's own reasons.
  if (e.asm_blocked && e.sessions) {
    const auto s = e.sessions(state);
    // For Insert and Mate the hook's answer is final: even an empty one returns here and skips the
    // checks below.
    if ((s.inserting && doc->armed && doc->armed->command == "Insert") ||
        (s.mating && doc->armed && doc->armed->command == "Mate")) {
      return e.asm_blocked(state);
    }
  }
  // 3.
  if (doc->mode == document::Mode::Sketch) return e.sketch_blocked ? e.sketch_blocked(state) : std::nullopt;
  // 4.
  if (e.sketch3_blocked) {
    // Only a reason ends the call; without one the ordinary command checks still follow.
    if (auto why = e.sketch3_blocked(state)) return why;
  }
  // Edits are not held back here. What is wrong with them comes out in commit_command, which puts
  // the command back.
  if (!doc->armed || doc->armed->edit || doc->armed->feature) return std::nullopt;
  const auto& armed = *doc->armed;
  const DesignDoc* dd = design::design(state);
  // Without a design, or while the command does not build yet, there is no reason to give and Done
  // is not blocked by it.
  const auto engine_reason = [&]() -> std::optional<std::string> {
    if (dd == nullptr) return std::nullopt;
    const auto built = command::armed_command(armed);
    if (!built) return std::nullopt;
    return engine::command::asks(*built, dd->part());
  };
  // 5.
  if (armed.generic) return engine_reason();
  // 6.
  const command::Want* want = command::Want::of(armed.command);
  if (want == nullptr) return std::nullopt;
  if (!armed.inputs && dd != nullptr && e.corner_ask) {
    if (auto why = e.corner_ask(state)) return why;
  }
  // Once the command can be built, the engine's own answer replaces the plain count of picks
  // below.
  if (dd != nullptr && command::armed_command(armed)) return engine_reason();
  // Only items the command accepts are counted. If it wants 2 and the selection holds one fitting
  // and one other item, the prompt ends in "(1 selected)"; with 2 or more fitting items Done is
  // free.
  std::size_t count = 0;
  for (const Item& item : doc->selection) {
    if (command::Want::takes(want->want, doc->model.features.size(), doc->model.parts.size(), item)) ++count;
  }
  if (count >= want->count) return std::nullopt;
  return std::string(want->prompt) + " (" + std::to_string(count) + " selected)";
}

std::optional<Commit> commit(const AppState& state) {
  using command::Engine;
  static const Engine kNone;
  const Engine& e = state.seams.command.engine ? *state.seams.command.engine : kNone;
  const auto* doc = state.front_doc();
  if (doc == nullptr) return std::nullopt;
  const bool sketching = doc->mode == document::Mode::Sketch;
  if (doc->armed || sketching) {
    // In a sketch the sketch's name is used even when a tool is armed. Outside one, the enclosing
    // test guarantees that a command is armed, so the dereference is valid.
    const std::string name = sketching ? doc->sketch_name() : doc->armed->name.value_or(doc->armed->command);
    const auto blocked = done_blocked(state);
    const bool tool = sketching && doc->armed;
    const bool value = sketching && e.sketch_value_open && e.sketch_value_open(state);
    const auto first = sketching ? std::nullopt : command::esc_first(state);
    Commit c;
    c.blocked = blocked;
    // The texts follow the order in which ⏎ would act: a blocking reason first, then the tool,
    // then an open dimension value.
    if (blocked) {
      c.done = *blocked;
    } else if (tool) {
      c.done = "Finishes " + name + " \u00b7 \u23ce puts the tool down first";
    } else if (value) {
      c.done = "Finishes " + name + " \u00b7 \u23ce is the dimension's value first";
    } else {
      c.done = "Finishes " + name + " \u00b7 \u23ce, or a right-click on empty canvas, does the same";
    }
    if (sketching) {
      c.discard = "Discards " + name + " \u00b7 \u2318Z restores it";
    } else if (first) {
      c.discard = "Discards " + name + " \u00b7 " + std::string(*first) + " first";
    } else {
      c.discard = "Discards " + name + " \u00b7 esc does the same from anywhere";
    }
    c.action = sketching ? action::Action{action::DiscardSketch{}} : action::Action{action::DiscardCommand{}};
    // A key is shown only where one press does what the button says. With a tool armed in a sketch
    // neither key appears, since ⏎ puts the tool down first.
    if (!sketching && !first) c.discard_key = "esc";
    if (!tool && !value && !blocked) c.done_key = "\u23ce";
    return c;
  }
  const auto blocked = done_blocked(state);
  // With no command or sketch, one panel is described: Repair before the print check, and that
  // before Inspect. In these lists the discard text comes first and the Done text second.
  if (doc->repairing) {
    return Commit{"Leaves Repair \u00b7 the choices made in it are dropped",
                  "Applies the choices made in Repair as one step \u00b7 \u2318Z takes it back", blocked,
                  action::Action{action::DiscardCommand{}}, std::nullopt, "\u23ce"};
  }
  if (analysis::print_on(state)) {
    return Commit{"Closes the print check", "Saves " + doc->name + ".3mf", blocked, action::Action{action::Cancel{}},
                  "esc", "\u23ce"};
  }
  if (doc->inspect) {
    return Commit{"Closes Inspect \u00b7 the view as it was", "Closes Inspect \u00b7 its section stays on the view",
                  blocked, action::Action{action::Cancel{}}, "esc", "\u23ce"};
  }
  return std::nullopt;
}

}  // namespace tarnel_fe::state::readout
