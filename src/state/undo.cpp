// Undo and redo: one pair of stacks for every document, the payloads reverted into their inverses, the
// armed command's own histories, the menu item's text and the committing of typed values.
#include <algorithm>
#include <limits>
#include <type_traits>

#include "tarnel_fe/props/expr.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"

namespace tarnel_fe::state {

namespace {

using document::Document;
using history::Step;

// Shared by the notices after undo and redo and, for Undo, by the notice of a committed parameter.
constexpr const char* kRedoButton = "Redo \u21e7\u2318Z";
constexpr const char* kUndoButton = "Undo \u2318Z";

std::pair<std::string, action::Action> undo_button() { return {kUndoButton, action::Undo{}}; }
std::pair<std::string, action::Action> redo_button() { return {kRedoButton, action::Redo{}}; }
// After an undo the notice offers Redo, after a redo Undo.
std::pair<std::string, action::Action> answer_button(bool redo) { return redo ? undo_button() : redo_button(); }

// The newest step of the document on the stack, as an index.
std::optional<std::size_t> newest_of(const std::vector<Step>& stack, DocId doc) {
  for (std::size_t i = stack.size(); i-- > 0;) {
    if (stack[i].doc == doc) return i;
  }
  return std::nullopt;
}

// The label without its quotes, after the verb: the done sentence without a word table.
std::string undo_said_plain(std::string_view verb, std::string_view label) {
  std::string out(verb);
  out += ' ';
  for (std::size_t i = 0; i < label.size();) {
    if (label[i] == '"') {
      ++i;
    } else if (label.substr(i).starts_with("\u201c") || label.substr(i).starts_with("\u201d")) {
      i += 3;
    } else {
      out += label[i++];
    }
  }
  return out;
}

// "Undid hole 3": the words and the centre's 1-based number.
std::string undo_hole_said(const char* words, std::size_t number) { return words + std::to_string(number); }

// Lets a part be selected by its index: the index goes in the second field, and the first is
// filled with the largest 64-bit number.
document::Item undo_body_item(std::size_t part) {
  return document::Item::Body{{std::numeric_limits<std::uint64_t>::max(), static_cast<std::uint32_t>(part)}};
}

}  // namespace

// A new step makes this document's redo steps invalid, since they were taken from a state that is
// now changed. Redo steps of other documents stay. The serial goes up by one with each recorded
// step.
void AppState::record_for(DocId doc, history::Undo payload, std::string label, std::string detail) {
  std::erase_if(redo_stack, [&](const Step& s) { return s.doc == doc; });
  undo_stack.push_back(Step{std::move(label), std::move(detail), std::move(payload), doc, ++step_serial});
}

// With no document in front the step is dropped.
void AppState::record(history::Undo payload, std::string label, std::string detail) {
  if (const auto* doc = front_doc()) record_for(doc->id, std::move(payload), std::move(label), std::move(detail));
}

void AppState::record_toast_as(std::string button, history::Undo payload, std::string label, std::string detail) {
  // The label is passed unmoved here because record takes it over on the next line.
  toast_with(label, std::pair<std::string, action::Action>{std::move(button), action::Undo{}});
  record(std::move(payload), std::move(label), std::move(detail));
}

void AppState::clear_redo() {
  if (const auto* doc = front_doc()) std::erase_if(redo_stack, [&](const Step& s) { return s.doc == doc->id; });
}

// Applies the payload and returns its inverse, which undo() puts on the opposite stack, so one
// function serves both directions. It also brings the document's tab to the front. If the document
// has no tab, nothing is changed and the payload comes back as it was.
history::Undo AppState::revert(DocId id, history::Undo payload) {
  const auto tab = tab_of(id);
  if (!tab) return payload;
  front = *tab;
  Document& doc = tabs[*tab];
  auto& features = doc.model.features;
  return std::visit(
      [&](auto&& p) -> history::Undo {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, history::RowsAdded>) {
          history::Undo back = doc.remove_rows(p.rows, p.rollback);
          if (seams.navigator.sync_parts) seams.navigator.sync_parts(*this, id);
          return back;
        } else if constexpr (std::is_same_v<P, history::RowsRemoved>) {
          // The rollback is saved before any row goes in, so that taking the rows out again can
          // restore it.
          history::RowsAdded back{{}, doc.model.rollback};
          for (auto& [index, row] : p.rows) {
            // Rows go in one after another, so each index counts the rows already put back. Rows 1
            // and 2 returned to a list of two land between the old first and second. An index past
            // the end is cut to the end, and the place really used is what the inverse keeps.
            const std::size_t at = std::min(index, features.size());
            features.insert(features.begin() + static_cast<std::ptrdiff_t>(at), std::move(row));
            back.rows.push_back(at);
          }
          doc.model.rollback = std::min(features.size(), p.rollback);
          doc.selection.clear();
          if (!back.rows.empty()) doc.selection.push_back(document::Item::Feature{back.rows.back()});
          if (seams.navigator.sync_parts) seams.navigator.sync_parts(*this, id);
          return back;
        } else if constexpr (std::is_same_v<P, history::PartsShown>) {
          doc.selection.clear();
          for (const std::size_t part : p.parts) {
            // Indexes with no part are skipped here but stay in the inverse's list. Parts that are
            // shown again become the selection; after hiding, the selection is empty.
            if (part >= doc.model.parts.size()) continue;
            doc.model.parts[part].shown = p.shown;
            if (p.shown) doc.selection.push_back(undo_body_item(part));
          }
          return history::PartsShown{p.parts, !p.shown};
        } else if constexpr (std::is_same_v<P, history::RowReplaced>) {
          if (p.index < features.size()) {
            // The swap leaves the old row in the payload, which thereby becomes its own inverse
            // and can be returned as it is.
            std::swap(p.row, features[p.index]);
            doc.selection = {document::Item::Feature{p.index}};
          }
          if (seams.navigator.sync_parts) seams.navigator.sync_parts(*this, id);
          return std::move(p);
        } else if constexpr (std::is_same_v<P, history::SketchClosed>) {
          // Reopening the sketch drops any armed command and the selection, then restores the
          // subject and the whole plane from the payload before the mode is switched.
          doc.armed.reset();
          doc.selection.clear();
          doc.sketch = p.subject;
          doc.sketch_plane.name = p.text;
          doc.sketch_plane.origin = p.origin;
          doc.sketch_plane.normal = p.normal;
          doc.sketch_plane.up = p.up;
          doc.mode = document::Mode::Sketch;
          if (!p.subject && !doc.new_sketch_name) ++doc.sketch_count;
          return history::SketchOpened{};
        } else if constexpr (std::is_same_v<P, history::SketchOpened>) {
          // Closing yields the SketchClosed payload that can open the sketch again. If it yields
          // nothing, the step stays a SketchOpened.
          if (auto closed = doc.close_sketch()) return std::move(*closed);
          return history::SketchOpened{};
        } else if constexpr (std::is_same_v<P, history::ValueSet>) {
          const document::Target target{document::target::Param{p.param}};
          // The present formula and value must be read before bind and set overwrite them, because
          // they form the inverse.
          auto [formula, name, value] = doc.was(target);
          doc.bind(target, p.formula);
          doc.set(target, p.value);
          return history::ValueSet{std::move(formula), p.param, value};
        } else if constexpr (std::is_same_v<P, history::DesignStep>) {
          // The payload carries a direction and no data: the design_step hook does the stepping,
          // and the inverse is the same step with the direction flipped.
          if (seams.part.design_step) {
            for (auto& said : seams.part.design_step(*this, id, p.undo)) toast(std::move(said));
          }
          if (seams.part.prune_selection) seams.part.prune_selection(*this);
          return history::DesignStep{!p.undo};
        } else if constexpr (std::is_same_v<P, history::DesignHealth>) {
          // The present health is taken before the design steps, since it goes into the inverse.
          // If there is none to take, the design is left alone and just the direction flips.
          auto taken = seams.part.health ? seams.part.health(*this, id) : std::nullopt;
          if (!taken) return history::DesignHealth{p.health, !p.undo, p.step};
          // Some health changes come without a design step; the flag decides whether the history
          // moves too, and the inverse keeps it.
          if (p.step && seams.part.design_step) {
            for (auto& said : seams.part.design_step(*this, id, p.undo)) toast(std::move(said));
          }
          if (seams.part.set_health) seams.part.set_health(*this, id, p.health);
          if (seams.part.prune_selection) seams.part.prune_selection(*this);
          return history::DesignHealth{std::move(*taken), !p.undo, p.step};
        } else {
          static_assert(std::is_same_v<P, history::AssemblyStep>);
          if (seams.assembly.asm_step) seams.assembly.asm_step(*this, id, p.undo);
          return history::AssemblyStep{!p.undo};
        }
      },
      std::move(payload));
}

// Undo goes to the innermost thing going on: a delete that can still be cancelled, then an open
// sketch session, then the armed command, and last the document's newest step on the shared stack.
// Each of these that takes the request ends it, so one press changes one level.
void AppState::undo(bool redo_) {
  if (!redo_ && seams.navigator.cancel_delete && seams.navigator.cancel_delete(*this)) {
    toast("Delete cancelled \u00b7 nothing was deleted");
    return;
  }
  Document* doc = front_doc();
  if (!doc) return;
  const DocId id = doc->id;
  if (sketch::session(*this) != nullptr) {
    if (seams.sketch.sketch_history) seams.sketch.sketch_history(*this, redo_);
    return;
  }
  if (doc->armed) {
    // The 3D sketch keeps its own history, so it is served before the general handling of armed
    // commands.
    if (doc->armed->command == "3D Sketch" && sketches.three_of(id)) {
      if (seams.sketch.sketch3_run) seams.sketch.sketch3_run(*this, redo_ ? SketchSeams::Sketch3Step::Redo : SketchSeams::Sketch3Step::Undo);
      return;
    }
    if (doc->mode != document::Mode::Sketch) {
      undo_in_command(redo_);
      return;
    }
  }
  // An armed command can get this far only in sketch mode. Its undone values are redone here when
  // the document has no redo step on the stack.
  if (redo_ && !newest_of(redo_stack, id) && step_command_value(true)) return;

  std::vector<Step>& source = redo_ ? redo_stack : undo_stack;
  std::vector<Step>& other = redo_ ? undo_stack : redo_stack;
  const char* nothing = redo_ ? "Nothing to redo" : "Nothing to undo";
  const auto at = newest_of(source, id);
  if (!at) {
    toast(nothing);
    return;
  }
  const history::Undo& payload = source[*at].undo;
  const bool back = !redo_;
  // Drops this document's steps of the variant, so that the next undo reaches older steps.
  const auto drop_stale = [&] {
    // The kind is copied first because payload refers to an element of the very vector that
    // erase_if changes.
    const std::size_t kind = payload.index();
    std::erase_if(source, [&](const Step& s) { return s.doc == id && s.undo.index() == kind; });
    toast(nothing);
  };
  const auto* health = std::get_if<history::DesignHealth>(&payload);
  if (std::holds_alternative<history::DesignStep>(payload) || (health && health->step)) {
    const auto has = seams.part.design_history ? seams.part.design_history(*this, id, back) : std::nullopt;
    // A hook that is missing or gives no answer doesn't stop the undo; just a clear "no history"
    // drops the steps.
    if (has && !*has) {
      drop_stale();
      return;
    }
  } else if (std::holds_alternative<history::AssemblyStep>(payload)) {
    if (const auto assembly = seams.assembly.asm_history ? seams.assembly.asm_history(*this, id, back) : std::nullopt) {
      // While the assembly opens, the step stays on its stack so that the same undo works later.
      if (assembly->opening) {
        toast(*assembly->opening + " is still opening \u00b7 try again in a moment");
        return;
      }
      if (!assembly->any) {
        drop_stale();
        return;
      }
    }
  }
  // payload and health point into source, so neither may be read from here on.
  Step step = std::move(source[*at]);
  source.erase(source.begin() + static_cast<std::ptrdiff_t>(*at));
  // The kind is noted before revert, which can return another variant: undoing a SketchClosed
  // leaves a SketchOpened in the step. The wording below depends on what was reverted, not on its
  // inverse.
  const std::size_t kind = step.undo.index();
  step.undo = revert(step.doc, std::move(step.undo));
  std::string said;
  // After an undo the notice is the step's detail; a redo has to build its sentence from the
  // label.
  if (!redo_) {
    said = step.detail;
  } else if (kind == 7 || kind == 9) {
    said = seams.part.said_with ? seams.part.said_with("Redid", step.label, kind == 9)
                                : undo_said_plain("Redid", step.label);
  } else if (kind == 8) {
    said = "Redid " + step.label;
  } else {
    said = step.label;
  }
  other.push_back(std::move(step));
  toast_with(std::move(said), answer_button(redo_));
}

// Steps back or forward inside the armed command without touching the shared stacks. There must be
// a document in front with a command armed, since both are dereferenced unchecked. Undo tries
// typed values, hole moves, hole removals, placed holes and then picks; whatever it takes back,
// apart from values, goes on armed.forward for redo.
void AppState::undo_in_command(bool redo_) {
  Document& doc = *front_doc();
  document::Armed& armed = *doc.armed;
  const char* verb = redo_ ? "Redid" : "Undid";
  const auto said = [&](std::string text) { toast_with(std::move(text), answer_button(redo_)); };
  const auto item_said = [&](const document::Item& item) {
    std::optional<std::string> label = seams.part.pick_label ? seams.part.pick_label(*this, item) : std::nullopt;
    return std::string(verb) + " " + label.value_or(ombric_core::selection::item::count(item.kind(), 1));
  };
  // Called after the selection has changed, so that the hook works from the new picks.
  const auto refill = [&] {
    if (seams.command.refill_slots) seams.command.refill_slots(*this);
  };
  auto& centres = armed.centres;
  if (!redo_) {
    if (step_command_value(false)) return;
    if (!armed.moves.empty()) {
      const document::CentreMove move = armed.moves.back();
      // The count tells whether holes were added since the move. A move made with three holes
      // waits while there are four; undoing the fourth hole brings the count back to three, and
      // the move is next.
      if (move.index < centres.size() && centres.size() <= move.count) {
        armed.moves.pop_back();
        // The present position is saved in the field that redo reads as the place to go to, so
        // undo and redo use the same assignment.
        armed.forward.push_back(document::CentreMove{move.index, centres[move.index].at, centres.size()});
        centres[move.index].at = move.before;
        said(undo_hole_said("Undid moving hole ", move.index + 1));
        return;
      }
    }
    if (!armed.removed.empty()) {
      const document::CentreRemoval removal = armed.removed.back();
      // The count is the number of holes left after the removal. Taking the second of three stores
      // index 1 and count 2, so with two holes left it goes back in at index 1 and is announced as
      // hole 2.
      if (centres.size() <= removal.count) {
        armed.removed.pop_back();
        const std::size_t at = std::min(removal.index, centres.size());
        centres.insert(centres.begin() + static_cast<std::ptrdiff_t>(at), document::Centre{removal.at, removal.source});
        armed.forward.push_back(document::CentreRemoval{at, removal.at, removal.source, centres.size() - 1});
        said(undo_hole_said("Undid removing hole ", at + 1));
        return;
      }
    }
    // A last hole with a source of another kind isn't popped here; the undo goes on to the picks.
    if (!centres.empty() && (!centres.back().source || centres.back().source->kind == 2)) {
      const std::size_t count = centres.size();
      armed.forward.push_back(document::PlacedCentre{centres.back()});
      centres.pop_back();
      said(undo_hole_said("Undid hole ", count));
      return;
    }
    // Picks that were there when the count was stored belong to the user's earlier selection and
    // stay. With one preselected and three selected, two picks can be undone.
    if (doc.selection.size() > armed.preselected) {
      document::Item item = std::move(doc.selection.back());
      doc.selection.pop_back();
      refill();
      // The sentence is made before the item is moved away on the next line.
      said(item_said(item));
      armed.forward.push_back(std::move(item));
      return;
    }
  } else {
    if (!armed.forward.empty()) {
      // The entry is a copy and leaves the list only once it has been applied. One whose index no
      // longer fits is left there, and the redo falls through to typed values.
      document::Forward entry = armed.forward.back();
      bool done = false;
      if (auto* move = std::get_if<document::CentreMove>(&entry); move && move->index < centres.size()) {
        armed.moves.push_back(document::CentreMove{move->index, centres[move->index].at, centres.size()});
        centres[move->index].at = move->before;
        said(undo_hole_said("Redid moving hole ", move->index + 1));
        done = true;
      } else if (auto* placed = std::get_if<document::PlacedCentre>(&entry)) {
        centres.push_back(placed->centre);
        said(undo_hole_said("Redid hole ", centres.size()));
        done = true;
      } else if (auto* removal = std::get_if<document::CentreRemoval>(&entry);
                 removal && removal->index < centres.size()) {
        const document::Centre gone = centres[removal->index];
        centres.erase(centres.begin() + static_cast<std::ptrdiff_t>(removal->index));
        // The count is read after the erase, which is the number the undo above compares with.
        armed.removed.push_back(document::CentreRemoval{removal->index, gone.at, gone.source, centres.size()});
        said(undo_hole_said("Redid removing hole ", removal->index + 1));
        done = true;
      } else if (auto* item = std::get_if<document::Item>(&entry)) {
        doc.selection.push_back(*item);
        refill();
        said(item_said(*item));
        done = true;
      }
      if (done) {
        armed.forward.pop_back();
        return;
      }
    }
    // Values come last on redo because they come first on undo: a hole placed and then a value
    // typed are taken back value first, and return hole first.
    if (step_command_value(true)) return;
  }
  toast(std::string("Nothing to ") + (redo_ ? "redo" : "undo") + " in " + armed.command + " \u00b7 esc cancels it");
}

// No text is given while a command is armed or a sketch session is open, because undo then works
// on their own histories and not on this stack.
std::optional<std::string> AppState::undo_label(bool redo_) const {
  const Document* doc = front_doc();
  if (!doc || doc->armed) return std::nullopt;
  if (sketch::session(*this) != nullptr) return std::nullopt;
  const std::vector<Step>& stack = redo_ ? redo_stack : undo_stack;
  const auto at = newest_of(stack, doc->id);
  if (!at) return std::nullopt;
  const Step& step = stack[*at];
  std::string_view text = step.label;
  // The detail names the thing more closely than the label, so its words after the verb are
  // preferred: "Undid hole 3" gives "Undo hole 3", or "Redo hole 3" on the other stack.
  if (step.detail.size() > 4 && std::string_view(step.detail).starts_with("Undid")) {
    text = std::string_view(step.detail).substr(5);
    const auto first = text.find_first_not_of(" \t\n\r\f\v");
    text = first == std::string_view::npos ? std::string_view() : text.substr(first);
    text = text.substr(0, text.find_last_not_of(" \t\n\r\f\v") + 1);
  }
  return std::string(redo_ ? "Redo " : "Undo ") + std::string(text);
}

// previous is the value before editing began. The live value can't stand in for it, since previews
// may have set it already: with 10 previewed and committed as 12, the document already reads 12,
// and 10 is what undo must restore.
void AppState::commit_value(const document::Target& target, std::optional<std::string> formula, double value,
                            double previous) {
  Document* doc = front_doc();
  if (!doc) return;
  const auto* command = std::get_if<document::target::Command>(&target.what);
  // When the command's field can't follow a parameter, the formula is dropped but the number is
  // still set, and the notice says so.
  if (command && formula && doc->armed && seams.command.binds && !seams.command.binds(*this, command->field)) {
    formula.reset();
    ++refusals;
    toast(doc->armed->command + " \u00b7 this value can't follow a parameter \u00b7 set to " + doc->reads(target, value));
  }
  auto [formula_was, name, value_was] = doc->was(target);
  doc->bind(target, formula);
  doc->set(target, value);
  const auto* param = std::get_if<document::target::Param>(&target.what);
  // Other kinds of target are set but leave no undo step.
  if (!param && !command) return;
  // The value is read back after set, so the comparison below uses what the document really holds.
  std::optional<double> stored;
  if (param) {
    for (const auto& p : doc->model.params) {
      if (p.name == param->name) {
        stored = p.value;
        break;
      }
    }
  } else if (doc->armed) {
    for (const auto& [field, v] : doc->armed->values) {
      if (field == command->field) {
        stored = v;
        break;
      }
    }
  }
  // Committing an unchanged value with an unchanged formula leaves no step and keeps the redo
  // steps. A changed formula counts as a change even if the number is the same.
  if (stored && *stored == previous && doc->formula(target) == formula_was) return;
  if (param) {
    doc->edited = true;
    record_toast_as(kUndoButton, history::ValueSet{formula_was, param->name, previous}, doc->reading(target),
                    doc->reads(target, previous));
    return;
  }
  if (doc->armed) {
    // A new value ends what could be redone in the command, both typed values and holes or picks.
    doc->armed->redo.clear();
    doc->armed->forward.clear();
    // The value before the edit, not the live one its previews already set.
    doc->armed->undo.push_back(document::ValueEntry{command->field, std::move(formula_was), previous});
  }
  // Only command values get here; for parameters the recording has already cleared the redo steps.
  clear_redo();
}

// Moves the newest entry from one of the command's value lists to the other, with the present
// formula and value in place of the old. Returns false when there was nothing to step, so that
// callers can try their next source.
bool AppState::step_command_value(bool redo_) {
  Document* doc = front_doc();
  if (!doc || !doc->armed) return false;
  std::vector<document::ValueEntry>& list = redo_ ? doc->armed->redo : doc->armed->undo;
  if (list.empty()) return false;
  document::ValueEntry entry = std::move(list.back());
  list.pop_back();
  const document::Target target{document::target::Command{entry.field}};
  auto [formula_was, name, value_was] = doc->was(target);
  // The reading is taken before the value changes because the undo notice names what was undone as
  // well as the value it went back to.
  const std::string before = doc->reading(target);
  doc->bind(target, entry.formula);
  doc->set(target, entry.value);
  if (doc->armed) {
    (redo_ ? doc->armed->undo : doc->armed->redo)
        .push_back(document::ValueEntry{entry.field, std::move(formula_was), value_was});
  }
  if (!redo_) {
    toast_with("Undid " + before + " \u00b7 back to " + props::expr::with_unit(doc->value_kind(target), entry.value),
               redo_button());
  } else {
    toast_with("Redid " + doc->reading(target), undo_button());
  }
  return true;
}

}  // namespace tarnel_fe::state
