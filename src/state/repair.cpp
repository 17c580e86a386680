// Reference repair: opening Repair on the front tab, focusing and staging choices with propagation, moving
// on, the Repair verbs and why they are dimmed, the prompt, applying the staged choices as one step, and
// leaving without them.
#include "tarnel_fe/state/repair.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "ombric_part/form.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/receipts.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/navigator/look.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"

namespace tarnel_fe::state::repair {

namespace {

using engine::design::DesignDoc;

// Gives an engine with no functions when none is plugged in. Each use tests the function it calls,
// and the immediate repairs at the end of the code go through here as well.
const command::Engine& repair_engine(const AppState& state) {
  static const command::Engine kNone;
  return state.seams.command.engine ? *state.seams.command.engine : kNone;
}

// The navigator's name of the feature, else its label.
std::string feature_name(const ombric_part::part::Part& part, std::uint64_t id) {
  if (auto named = navigator::look::name(part, id)) return std::move(*named);
  return part.feature_label(id);
}

// The pointer leads into the part's feature list, so take it anew after any edit of the part. An
// id that is no longer in the part gives null.
const ombric_part::feature::Feature* feature_in(const ombric_part::part::Part& part, std::uint64_t id) {
  const auto at = part.index(id);
  return at ? &part.state.features[*at] : nullptr;
}

bool editable(const DesignDoc& dd, std::uint64_t feature) {
  return engine::command::edits(dd.part(), feature);
}

// The tab's Repair for change: a fresh copy the caller stores back.
Repairing copy_of(const document::Document& doc) { return *doc.repairing; }

// An open Repair is held as const and replaced whole. Changes are made on a copy and put back
// here, so a holder of the old shared pointer still sees the old rows, while plain references into
// it may dangle.
void store(document::Document& doc, Repairing r) { doc.repairing = std::make_shared<const Repairing>(std::move(r)); }

// The first open row after the focus, wrapping, the focused row last.
std::optional<std::size_t> next_open(const Repairing& r) {
  const std::size_t n = r.rows.size();
  for (std::size_t step = 1; step <= n; ++step) {
    // With 4 rows and the focus on 2 this visits 3, 0, 1 and then 2 itself. With no rows the loop
    // is not entered, so there is no modulo by zero.
    const std::size_t i = (r.focus + step) % n;
    if (r.rows[i].open()) return i;
  }
  return std::nullopt;
}

void move_on(AppState& state) {
  const auto* doc = state.front_doc();
  if (doc == nullptr || !doc->repairing) return;
  // When no row is open the focus stays where it is.
  if (const auto i = next_open(*doc->repairing)) focus(state, *i);
}

// Stages the choice on the focused row of `r` with propagation; false when the focus is out of range.
bool stage_in(Repairing& r, Choice kind, std::size_t k) {
  // Without this check the focused row would be read past the end of the list. Callers drop their
  // copy when they get false, so nothing is stored.
  if (r.focus >= r.rows.size()) return false;
  Broken& focused = r.rows[r.focus];
  // The focused row takes the choice even if it already had one, so a choice can be changed by
  // focusing the row again. The spreading below touches open rows only and leaves earlier
  // decisions alone.
  focused.staged = Staged{kind, k};
  const std::uint64_t f = focused.feature;
  const std::string label = focused.row.label;
  const auto uses = focused.row.uses;
  switch (kind) {
    case Choice::Use: {
      // A Use spreads only with propagation switched on, and only to other features whose open row
      // has the same label. Clear and Suppress further down do not look at this switch.
      if (!r.propagate) break;
      std::optional<std::string> chosen;
      // An index past the candidates leaves `chosen` empty, and then nothing spreads.
      if (k < focused.row.candidates.size()) chosen = focused.row.candidates[k].label;
      for (Broken& b : r.rows) {
        if (!b.open() || b.feature == f || b.row.label != label || !chosen) continue;
        const auto& cs = b.row.candidates;
        const auto at = std::ranges::find_if(cs, [&](const Candidate& c) { return c.label == *chosen; });
        // Each row stores its own index of the candidate with the same label. If the focused row
        // chose its third candidate and another row lists that label first, the other row gets
        // index 0.
        if (at != cs.end()) b.staged = Staged{Choice::Use, static_cast<std::size_t>(at - cs.begin())};
      }
      break;
    }
    case Choice::Clear:
      // Clearing removes the picks listed in `uses`, so open rows of the same feature that share
      // one of them would lose it too. They are staged along with this row; a row without uses has
      // nothing to share.
      if (uses.empty()) break;
      for (Broken& b : r.rows) {
        if (!b.open() || b.feature != f) continue;
        const bool shares = std::ranges::any_of(
            b.row.uses, [&](const auto& u) { return std::ranges::find(uses, u) != uses.end(); });
        if (shares) b.staged = Staged{Choice::Clear, 0};
      }
      break;
    case Choice::Suppress:
      // Suppression acts on the whole feature, so one choice settles every row of it that is still
      // open.
      for (Broken& b : r.rows) {
        if (b.open() && b.feature == f) b.staged = Staged{Choice::Suppress, 0};
      }
      break;
    case Choice::Skip:
    case Choice::Open:
      break;
  }
  return true;
}

// The Refuse action's sentence.
void say_no(AppState& state, std::string text) { state.refuse(std::move(text)); }

// The repaired marks and the undo step of a repair edit that went through.
void after_repair_edit(AppState& state, DesignDoc& dd, document::DocId doc, const std::string& label,
                       const std::vector<std::tuple<std::uint64_t, std::string, std::size_t>>& repaired,
                       std::shared_ptr<const engine::design::Health> health, std::uint64_t revision) {
  for (const auto& [f, field, index] : repaired) dd.mark_repaired(f, field, index);
  // Compares with the revision read before the edit, so the undo step knows whether the part
  // itself moved or just its health record.
  const bool moved = dd.part().revision != revision;
  // The health stored here is the one from before the edit, so undoing can put the old marks back
  // together with the geometry.
  state.record_for(doc, history::DesignHealth{std::move(health), true, moved}, label,
                   design::said_with(design::design_list(), "Undid", label));
}

}  // namespace

// ---- rows ----

std::string Broken::ways_out(const DesignDoc& design, bool rich, bool can_edit) const {
  // One table serves both forms: the rich one sets the key in bold with the full words, the other
  // uses the brief words. A plain row with all three ways reads "no likely face · ⌫ clears it, X
  // suppresses, E edits".
  struct Way {
    std::string_view key, brief, full;
    bool offered;
  };
  // Suppressing is open to any row, so the list is not empty even when the row can be neither
  // cleared nor edited.
  const Way ways[] = {{"\u232b", "clears it", "clears it", clearable(design.part(), *this)},
                      {"X", "suppresses", "suppresses the feature", true},
                      {"E", "edits", "edits it", can_edit}};
  std::string joined;
  for (const Way& w : ways) {
    if (!w.offered) continue;
    if (!joined.empty()) joined += ", ";
    if (rich) {
      joined += "**" + std::string(w.key) + "** " + std::string(w.full);
    } else {
      joined += std::string(w.key) + " " + std::string(w.brief);
    }
  }
  return "no likely face \u00b7 " + joined;
}

bool clearable(const ombric_part::part::Part& part, const Broken& row) {
  const auto* f = feature_in(part, row.feature);
  if (f == nullptr) return false;
  for (const auto& [field, index] : row.row.uses) {
    (void)index;
    const std::size_t picks = f->kind.picks(field).size();
    const auto named = static_cast<std::size_t>(
        std::ranges::count_if(row.row.uses, [&](const auto& u) { return u.first == field; }));
    // Every field the row uses must keep at least one pick after the clearing. With 3 picks and 2
    // named by the row, one is left and it may be cleared; with 2 picks and both named it may not.
    if (picks <= named) return false;
  }
  return true;
}

// Moves the user's progress from an old list of rows onto a freshly read one. Rows are paired by
// same_reference and not by position, so rows may have come, gone or changed places in between.
std::vector<Broken> carried(const std::vector<Broken>& old, std::vector<Broken> fresh) {
  for (Broken& b : fresh) {
    const auto was = std::ranges::find_if(old, [&](const Broken& o) { return o.same_reference(b); });
    if (was == old.end()) continue;
    b.seen = was->seen;
    b.staged = was->staged;
    // Clear, Suppress and Skip do not depend on the candidates, so they carry over as they are.
    // Only a Use holds an index that can go stale.
    if (was->staged.kind != Choice::Use) continue;
    const std::size_t k = was->staged.index;
    // The candidate must be equal at the same index in both lists. If the list was reordered or
    // shortened, the choice is dropped, so the index does not quietly come to mean another face;
    // `seen` is kept.
    const bool same = k < was->row.candidates.size() && k < b.row.candidates.size() &&
                      was->row.candidates[k] == b.row.candidates[k];
    if (!same) b.staged = Staged{};
  }
  return fresh;
}

std::size_t refocused(const std::vector<Broken>& old, std::size_t focus, const std::vector<Broken>& fresh) {
  // Falls back to the first row both when the old focus was out of range and when its row is no
  // longer in the new list.
  if (focus >= old.size()) return 0;
  const auto at = std::ranges::find_if(fresh, [&](const Broken& b) { return b.same_reference(old[focus]); });
  return at == fresh.end() ? 0 : static_cast<std::size_t>(at - fresh.begin());
}

std::optional<std::pair<bool, std::optional<std::string>>> Repairing::of_row(std::uint64_t feature,
                                                                             const Key& key) const {
  // An empty outer result means no such row. In the pair, the flag tells whether the row has the
  // focus, and the words are missing while the row is open or its chosen index is past the
  // candidates.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Broken& b = rows[i];
    if (b.feature != feature || b.row.key != key) continue;
    std::optional<std::string> words;
    switch (b.staged.kind) {
      case Choice::Use:
        if (b.staged.index < b.row.candidates.size()) words = "uses " + b.row.candidates[b.staged.index].label;
        break;
      case Choice::Clear:
        words = "cleared from its feature";
        break;
      case Choice::Suppress:
        words = "its feature suppressed";
        break;
      case Choice::Skip:
        words = "skipped";
        break;
      case Choice::Open:
        break;
    }
    return std::pair{i == focus, std::move(words)};
  }
  return std::nullopt;
}

const Repairing* repairing(const AppState& state) {
  const auto* doc = state.front_doc();
  // The tab keeps ownership. The pointer can go stale with the next change of the Repair, so ask
  // again after any call that stages, focuses or closes.
  return doc != nullptr ? doc->repairing.get() : nullptr;
}

std::vector<Broken> broken(const AppState& state, const DesignDoc& design) {
  const auto& e = repair_engine(state);
  std::vector<Broken> out;
  // Without the engine's row reader there is nothing to list, and repair then takes the path for a
  // design with no waiting reference.
  if (!e.repair_rows) return out;
  for (const auto& fr : design.facts.rows) {
    for (Row& row : e.repair_rows(design, fr.id)) {
      // Only rows that wait become part of a Repair. They keep the order of the design's rows, and
      // this order is what the focus index and "Next broken" step through.
      if (!row.waits()) continue;
      Broken b;
      b.row = std::move(row);
      b.feature = fr.id;
      out.push_back(std::move(b));
    }
  }
  return out;
}

// ---- queries ----

namespace {

// The open Repair of the front tab when the mode shows it: nothing armed, no sketch open, focus in range.
const Broken* focused_row(const AppState& state) {
  const auto* doc = state.front_doc();
  if (doc == nullptr || !doc->repairing || doc->armed || doc->mode == document::Mode::Sketch) return nullptr;
  const Repairing& r = *doc->repairing;
  return r.focus < r.rows.size() ? &r.rows[r.focus] : nullptr;
}

}  // namespace

std::optional<std::string> repair_subject(const AppState& state) {
  const Broken* row = focused_row(state);
  const auto* dd = design::design(state);
  if (row == nullptr || dd == nullptr) return std::nullopt;
  // focused_row has already proved that the tab and its Repair exist, so both can be dereferenced
  // here.
  const Repairing& r = *state.front_doc()->repairing;
  // The focus counts from 0 and the text from 1: focus 0 in three rows gives "1 of 3".
  return std::to_string(r.focus + 1) + " of " + std::to_string(r.rows.size()) + " \u00b7 " +
         feature_name(dd->part(), row->feature);
}

std::optional<std::string> repair_prompt(const AppState& state) {
  const Broken* row = focused_row(state);
  if (row == nullptr) return std::nullopt;
  const auto* dd = design::design(state);
  // Check is the one state worded as a changed shape; any other reads as missing.
  const std::string reason = row->row.state == State::Check ? "changed shape" : "missing";
  std::string tail;
  switch (row->staged.kind) {
    case Choice::Use:
      tail = "\u2713 face chosen \u00b7 tab next \u00b7 Done applies";
      break;
    case Choice::Clear:
      tail = "\u2713 cleared from its feature \u00b7 tab next \u00b7 Done applies";
      break;
    case Choice::Suppress:
      tail = "\u2713 its feature suppressed \u00b7 tab next \u00b7 Done applies";
      break;
    case Choice::Skip:
      tail = "\u2713 skipped \u00b7 tab next \u00b7 Done applies";
      break;
    case Choice::Open:
      if (row->row.candidates.empty()) {
        // The ways out are worked out from the part, so without a design there is no prompt at all
        // for an open row with no candidate.
        if (dd == nullptr) return std::nullopt;
        tail = row->ways_out(*dd, false, editable(*dd, row->feature));
      } else if (dd != nullptr && clearable(dd->part(), *row)) {
        tail = "\u23ce uses the likeliest \u00b7 tab next \u00b7 \u232b clears it";
      } else {
        tail = "\u23ce uses the likeliest \u00b7 tab next";
      }
      break;
  }
  return row->row.label + " " + reason + " \u00b7 " + tail;
}

// Gives the reason a verb is dimmed, or nullopt when nothing speaks against it. repair_verb asks
// the same function before acting, so a dimmed verb is also refused when it arrives by another
// way.
std::optional<std::string> repair_why(const AppState& state, std::string_view verb) {
  const auto* doc = state.front_doc();
  const auto* dd = design::design(state);
  if (doc == nullptr || !doc->repairing || dd == nullptr) return std::nullopt;
  const Repairing& r = *doc->repairing;
  if (r.focus >= r.rows.size()) return std::nullopt;
  const Broken& row = r.rows[r.focus];
  if (verb == "View") return std::string("Side by side comes in a later build \u00b7 the canvas lights the face to use");
  if (verb == "Edit feature" && !editable(*dd, row.feature)) {
    return feature_name(dd->part(), row.feature) + " has no command to edit it in \u00b7 X suppresses it";
  }
  // Each row must have had the focus once, which is what sets `seen`, before all of them can be
  // accepted in one go.
  if (verb == "Use all, Done" && !std::ranges::all_of(r.rows, &Broken::seen)) {
    return std::string("Needs every broken reference shown once \u00b7 tab steps to the next");
  }
  // E is offered only where a command can reopen the feature.
  if (verb == "Clear reference" && !clearable(dd->part(), row)) {
    return feature_name(dd->part(), row.feature) + " would keep no pick there \u00b7 X suppresses it" +
           (editable(*dd, row.feature) ? ", E edits it" : "");
  }
  return std::nullopt;
}

// ---- the open Repair ----

void repair(AppState& state) {
  auto* doc = state.front_doc();
  const DesignDoc* dd = design::design(state);
  if (doc == nullptr || dd == nullptr) {
    say_no(state, std::string(design::NOT_ON_KERNEL));
    return;
  }
  // A Repair that is already open is kept with its focus and staged choices; asking again does not
  // start it over.
  if (doc->repairing) return;
  std::vector<Broken> rows = broken(state, *dd);
  if (rows.empty()) {
    for (const auto& fr : dd->facts.rows) {
      // The numbers are positions in the state's variant, so changing the order of its
      // alternatives changes which features are reported here. The first match is named and the
      // search ends.
      const std::size_t s = fr.state.value.index();
      if (s != 4 && s != 5) continue;
      say_no(state, "No reference to repair \u00b7 " + feature_name(dd->part(), fr.id) +
                        " is broken: fix it and the features that use it build again");
      return;
    }
    say_no(state, "Nothing to repair \u00b7 every face a feature picks was found as it was");
    return;
  }
  // Tested after the rows are gathered, so a design with nothing to repair says so even while a
  // sketch is open.
  if (doc->mode == document::Mode::Sketch) {
    say_no(state, command::finish_first(state));
    return;
  }
  command::set_aside(state);
  // set_aside works on the whole state, so the front tab is looked up again and the pointer from
  // before the call is not reused. Armed command, Inspect and Print are then put away, as they
  // would compete for the prompt and the picks.
  doc = state.front_doc();
  doc->armed.reset();
  doc->inspect.reset();
  doc->print.on = false;
  doc->print.down_face = false;
  Repairing r;
  r.rows = std::move(rows);
  // Records which part and health the rows were read from. repair_done compares both and applies
  // nothing if either has moved since.
  r.stamp = Stamp{dd->part().revision, dd->health_revision};
  store(*doc, std::move(r));
  // Notices whose button opens Repair have done their job once it is open, so they are removed.
  std::erase_if(state.notices, [](const ui::Toast& t) {
    return t.button && action::holds_alternative<action::Repair>(t.button->second);
  });
  // Comes after the store, because focus does nothing without a stored Repair. It marks the first
  // row seen and selects its feature.
  focus(state, 0);
}

void focus(AppState& state, std::size_t i) {
  auto* doc = state.front_doc();
  // An index out of range leaves both the focus and the selection untouched.
  if (doc == nullptr || !doc->repairing || i >= doc->repairing->rows.size()) return;
  Repairing r = copy_of(*doc);
  r.focus = i;
  r.rows[i].seen = true;
  // Read before `r` is moved into the store below; after that the copy holds no rows to read.
  const std::uint64_t f = r.rows[i].feature;
  store(*doc, std::move(r));
  const DesignDoc* dd = design::design(state);
  const auto* feature = dd != nullptr ? feature_in(dd->part(), f) : nullptr;
  // The selection uses a different item for a sketch than for other features, so the kind is
  // looked up in the part. A feature that cannot be found is selected as a plain feature.
  const bool sketch = feature != nullptr && feature->kind.as<ombric_part::feature::FeatureKind::Sketch>() != nullptr;
  doc->selection.clear();
  if (sketch) {
    doc->selection.emplace_back(document::Item::Sketch{f});
  } else {
    doc->selection.emplace_back(document::Item::Feature{f});
  }
}

void stage(AppState& state, Choice kind, std::size_t k) {
  auto* doc = state.front_doc();
  if (doc == nullptr || !doc->repairing) return;
  Repairing r = copy_of(*doc);
  // The choice is tried on a copy, so a refusal here leaves the open Repair as it was.
  if (!stage_in(r, kind, k)) return;
  store(*doc, std::move(r));
  move_on(state);
}

void repair_stage_all(AppState& state, std::uint64_t feature) {
  auto* doc = state.front_doc();
  if (doc == nullptr || !doc->repairing) return;
  Repairing r = copy_of(*doc);
  for (Broken& b : r.rows) {
    // Takes the first candidate for the open rows of this feature. Rows decided earlier keep their
    // choice, and rows without candidates stay open for the user to settle.
    if (b.feature == feature && b.open() && !b.row.candidates.empty()) b.staged = Staged{Choice::Use, 0};
  }
  store(*doc, std::move(r));
  move_on(state);
}

void repair_stage_use(AppState& state, std::uint64_t feature, const Key& key, std::size_t k) {
  const auto* doc = state.front_doc();
  if (doc == nullptr || !doc->repairing) return;
  const auto& rows = doc->repairing->rows;
  const auto at = std::ranges::find_if(rows, [&](const Broken& b) { return b.feature == feature && b.row.key == key; });
  if (at == rows.end()) return;
  // stage works on the focused row, so the row has to be focused first. The index is worked out
  // from `rows` before the call, as focus replaces the list that `rows` refers to.
  focus(state, static_cast<std::size_t>(at - rows.begin()));
  stage(state, Choice::Use, k);
}

// Confirms the focused row and steps on; when no open row is left it applies everything. False
// means there was no Repair to act on or a command is armed, so the key was not used.
bool repair_enter(AppState& state) {
  auto* doc = state.front_doc();
  if (doc == nullptr || !doc->repairing || doc->armed) return false;
  const Repairing& r = *doc->repairing;
  if (r.focus < r.rows.size() && r.rows[r.focus].open()) {
    const Broken& row = r.rows[r.focus];
    // With no candidate there is nothing to accept, so the row stays open and the prompt lists the
    // ways out. The key still counts as used.
    if (row.row.candidates.empty()) {
      const DesignDoc* dd = design::design(state);
      if (dd != nullptr) {
        state.flash_prompt = row.row.label + " \u00b7 " + row.ways_out(*dd, false, editable(*dd, row.feature));
        state.ui.flash_time.reset();
      }
      return true;
    }
    Repairing next = r;
    stage_in(next, Choice::Use, 0);
    // The store can free the Repairing that `r` and `row` refer to, so neither may be read after
    // this line.
    store(*doc, std::move(next));
  }
  move_on(state);
  doc = state.front_doc();
  // A row that was already staged comes straight here, so pressing enter on the last decided row
  // also finishes the Repair.
  if (doc->repairing && std::ranges::none_of(doc->repairing->rows, &Broken::open)) repair_done(state);
  return true;
}

namespace {

// The prompt line's passing note, without the stamp.
void note(AppState& state, std::string text) {
  state.flash_prompt = std::move(text);
  // With no time stored, prompt treats the note as current whatever the clock says.
  state.ui.flash_time.reset();
}

using Collected = std::vector<std::tuple<std::uint64_t, std::string, std::size_t>>;

}  // namespace

void repair_done(AppState& state) {
  auto* doc = state.front_doc();
  if (doc == nullptr || !doc->repairing) return;
  // 1.
  const Repairing r = *doc->repairing;
  // Repair is closed before anything is tried, so each exit below leaves it closed, a failed edit
  // included. The local copy `r` stays alive to the end because `kept` points into its rows.
  doc->repairing.reset();
  doc->selection.clear();
  // 2.
  std::vector<const Broken*> kept;
  for (const Broken& b : r.rows) {
    // Skipped and open rows ask for no change and are left out. The number kept is also the count
    // told to the user, so it counts rows and not picks.
    if (b.staged.kind == Choice::Use || b.staged.kind == Choice::Clear || b.staged.kind == Choice::Suppress) {
      kept.push_back(&b);
    }
  }
  const std::size_t n = kept.size();
  DesignDoc* dd = design::design_mut(state);
  // 3-4.
  if (dd == nullptr || n == 0) {
    note(state, "Repair closed \u00b7 nothing was chosen, the design is as it was");
    return;
  }
  // The staged indices belong to the candidates of the part as it was when Repair opened. If the
  // part or its health has moved, an index could mean another face, so everything is dropped.
  if (dd->part().revision != r.stamp.revision || dd->health_revision != r.stamp.health) {
    note(state, "Repair closed \u00b7 the design changed under it, nothing was applied");
    return;
  }
  // 5.
  auto health = std::make_shared<const engine::design::Health>(dd->health());
  // Candidates are chosen against the last healthy part, else against the design as it was.
  const ombric_part::part::Part copy = dd->healthy ? *dd->healthy : dd->part();
  // Read before the edit, so that after_repair_edit can tell whether the edit moved the part.
  const std::uint64_t revision = dd->part().revision;
  const auto& e = repair_engine(state);
  const std::string label = "Repair references";
  Collected repaired;
  design::EditStep step;
  step.doc = doc->id;
  step.label = label;
  step.quiet = true;
  step.health = health;
  // All choices go through one edit, in the order replace, clear, suppress. Replacements name
  // picks by index and clearing a pick shifts the ones behind it, so clearing first would send
  // replacements to the wrong pick.
  const auto done = design::edit_part(state, step, [&](ombric_part::part::Part& part) -> ombric_part::part::Done {
    // a. Replacements, each (feature, field, index) once.
    std::map<std::uint64_t, std::vector<Replacement>> by_feature;
    std::set<std::tuple<std::uint64_t, std::string, std::size_t>> taken;
    for (const Broken* b : kept) {
      if (b->staged.kind != Choice::Use) continue;
      if (!e.repair_choose) return std::unexpected(std::string("That choice is gone \u00b7 the design changed since"));
      auto answer = e.repair_choose(part, copy, b->feature, b->row, b->staged.index);
      if (!answer) return std::unexpected(std::move(answer.error()));
      for (Replacement& rep : *answer) {
        // Two rows may answer for the same pick. The first one in row order wins, and the later
        // one is passed over, so a pick is replaced once.
        if (!taken.emplace(b->feature, rep.field, rep.index).second) continue;
        by_feature[b->feature].push_back(std::move(rep));
      }
    }
    for (const auto& [f, reps] : by_feature) {
      if (!e.repair_replace) return std::unexpected(std::string("no feature #" + std::to_string(f)));
      // Replacements are grouped so that each feature is handled in one call. The answer lists the
      // picks really replaced, and these are the ones that get a repaired mark.
      auto answer = e.repair_replace(part, f, reps);
      if (!answer) return std::unexpected(std::move(answer.error()));
      for (auto& [field, index] : *answer) repaired.emplace_back(f, std::move(field), index);
    }
    // b. Clears: by feature, then field, then index from the highest, so that earlier removals leave the
    // indices still to remove where they were.
    std::vector<std::tuple<std::uint64_t, std::string, std::size_t>> clears;
    for (const Broken* b : kept) {
      if (b->staged.kind != Choice::Clear) continue;
      for (const auto& [field, index] : b->row.uses) clears.emplace_back(b->feature, field, index);
    }
    std::ranges::sort(clears, [](const auto& a, const auto& b) {
      if (std::get<0>(a) != std::get<0>(b)) return std::get<0>(a) < std::get<0>(b);
      if (std::get<1>(a) != std::get<1>(b)) return std::get<1>(a) < std::get<1>(b);
      return std::get<2>(a) > std::get<2>(b);
    });
    // Sorting has put equal entries side by side, as unique needs. Rows that share a pick would
    // otherwise remove the same index twice, and the second removal would take a neighbour: 3, 3,
    // 1 becomes 3, 1.
    clears.erase(std::unique(clears.begin(), clears.end()), clears.end());
    for (const auto& [f, field, index] : clears) {
      const auto at = part.index(f);
      if (!at) return std::unexpected("no feature #" + std::to_string(f));
      ombric_part::part::State next = part.state;
      // The pick is removed from a copy of the state, which is committed only when remove_pick
      // gives no reason against it. An error returns before the commit.
      if (auto why = next.features.edit(*at).kind.remove_pick(field, index)) return std::unexpected(std::move(*why));
      part.commit(std::move(next));
    }
    // c. Suppressions.
    for (const Broken* b : kept) {
      if (b->staged.kind != Choice::Suppress) continue;
      // The first suppression that is refused ends the edit with its own error.
      if (auto done_now = part.set_suppressed(b->feature, true); !done_now) return done_now;
    }
    return {};
  });
  // 6.
  if (!done) {
    // The Repair was closed at the top, so after an error the user gets the reason as a notice and
    // opens Repair again to retry.
    state.toast(done.error());
    return;
  }
  // 7.
  after_repair_edit(state, *dd, doc->id, label, repaired, health, revision);
  // Counts the rows applied, with wording to match: 1 gives "1 reference" and "takes it back", 3
  // gives "3 references" and "takes them back".
  note(state, label + ": " + std::to_string(n) + (n == 1 ? " reference" : " references") + " \u00b7 \u2318Z takes " +
                  (n == 1 ? "it" : "them") + " back");
  state.design_records.after_repair = doc->id;
}

bool repair_cancel(AppState& state) {
  auto* doc = state.front_doc();
  if (doc == nullptr || !doc->repairing) return false;
  // Staged choices live in this record and have not touched the part, so dropping the record is
  // all the cancelling needs.
  doc->repairing.reset();
  doc->selection.clear();
  note(state, "Repair cancelled \u00b7 nothing changed");
  return true;
}

void repair_verb(AppState& state, std::string_view verb) {
  auto* doc = state.front_doc();
  if (doc == nullptr || !doc->repairing) return;
  const std::size_t n = doc->repairing->rows.size();
  // Keeps the stepping below from taking a remainder by zero.
  if (n == 0) return;
  const std::size_t at = doc->repairing->focus;
  if (verb == "Next broken") {
    // Steps through all rows in a ring, decided ones included, unlike move_on, which stops only at
    // open rows. This is how a user gets back to a choice to change it.
    focus(state, (at + 1) % n);
  } else if (verb == "Previous") {
    // Adding n before subtracting keeps the unsigned number from wrapping: from row 0 of 4 it
    // gives (0 + 4 - 1) % 4 = 3.
    focus(state, (at + n - 1) % n);
  } else if (verb == "Skip") {
    stage(state, Choice::Skip, 0);
  } else if (verb == "Clear reference") {
    if (repair_why(state, verb)) return;
    stage(state, Choice::Clear, 0);
  } else if (verb == "Suppress") {
    stage(state, Choice::Suppress, 0);
  } else if (verb == "Propagate") {
    Repairing r = copy_of(*doc);
    // Only Use choices staged after this follow the new setting; rows that were filled by
    // propagation stay as they are.
    r.propagate = !r.propagate;
    store(*doc, std::move(r));
  } else if (verb == "Edit feature") {
    if (at >= n || repair_why(state, verb)) return;
    // focus selects the row's feature and needs an open Repair, so it must run before the reset.
    // edit_selection then opens what is selected. Choices staged so far are dropped with the
    // Repair.
    focus(state, at);
    doc->repairing.reset();
    command::edit_selection(state);
  } else if (verb == "Use all, Done") {
    if (repair_why(state, verb)) return;
    Repairing r = copy_of(*doc);
    for (Broken& b : r.rows) {
      // Fills in the first candidate for rows still undecided. Rows without one stay open, and
      // repair_done leaves them out.
      if (b.open() && !b.row.candidates.empty()) b.staged = Staged{Choice::Use, 0};
    }
    store(*doc, std::move(r));
    repair_done(state);
  }
}

namespace {

// The payload of the kind the switch picked.
template <class K>
const K& repair_as(const action::Action& a) {
  // Dereferences without a check, so K must be the kind of the case it is called from; another
  // type would dereference null.
  return *action::get_if<K>(&a);
}

}  // namespace

bool handle(AppState& state, const action::Action& a) {
  switch (a.index()) {
    case action::kind_index<action::Repair>:
      repair::repair(state);
      return true;
    case action::kind_index<action::RepairAll>:
      // The same action has two effects: with Repair open the choice is only staged, otherwise the
      // feature is repaired at once as its own undo step. RepairUse below divides the same way.
      if (repair::repairing(state) != nullptr) {
        repair::repair_stage_all(state, repair_as<action::RepairAll>(a).feature);
      } else {
        design::repair_all(state, repair_as<action::RepairAll>(a).feature);
      }
      return true;
    case action::kind_index<action::RepairUse>: {
      const auto& k = repair_as<action::RepairUse>(a);
      const repair::Key key{k.slot, k.item, k.face};
      if (repair::repairing(state) != nullptr) {
        repair::repair_stage_use(state, k.feature, key, k.index);
      } else {
        design::repair_use(state, k.feature, key, k.index);
      }
      return true;
    }
    case action::kind_index<action::RepairDone>:
      repair::repair_done(state);
      return true;
    default:
      // False tells the caller that the action is not one of the Repair kinds and nothing was
      // done.
      return false;
  }
}

void install(Seams& seams) {
  seams.part.settled = [](const AppState& s, document::DocId id) -> std::optional<Stamp> {
    const DesignDoc* dd = design::design_of(s, id);
    // A stamp is given out only for a design that has settled and is fully built, so rows are not
    // read from a half-built part. It holds the same two revisions that repair puts into its own
    // stamp.
    if (dd == nullptr || !design::settled(*dd) || !design::fully_built(*dd)) return std::nullopt;
    return Stamp{dd->part().revision, dd->health_revision};
  };
  seams.part.broken = [](const AppState& s, document::DocId id) {
    const DesignDoc* dd = design::design_of(s, id);
    return dd != nullptr ? broken(s, *dd) : std::vector<Broken>{};
  };
  seams.part.focus = [](AppState& s, std::size_t row) { focus(s, row); };
  // The health record an undo step of a repair carries, and putting one back.
  seams.part.health = [](AppState& s,
                         document::DocId id) -> std::optional<std::shared_ptr<const engine::design::Health>> {
    const DesignDoc* dd = design::design_of(s, id);
    if (dd == nullptr) return std::nullopt;
    // Copies the record, so later changes to the design's health do not reach the one kept by an
    // undo step.
    return std::make_shared<const engine::design::Health>(dd->health());
  };
  seams.part.set_health = [](AppState& s, document::DocId id, std::shared_ptr<const engine::design::Health> record) {
    DesignDoc* dd = design::design_of(s, id);
    // A missing tab or an empty record leaves the current health in place.
    if (dd != nullptr && record) dd->set_health(*record);
  };
}

}  // namespace tarnel_fe::state::repair

namespace tarnel_fe::state::design {

namespace {

// The immediate repair of one feature's references: the edit replaces what `pick` gives, then the marks,
// the undo step and the note.
void repair_now(AppState& state, std::uint64_t feature,
                const std::function<std::expected<std::vector<repair::Replacement>, std::string>(
                    const ombric_part::part::Part&, const ombric_part::part::Part&)>& pick) {
  auto* doc = state.front_doc();
  DesignDoc* dd = design_mut(state);
  if (doc == nullptr || dd == nullptr) return;
  const auto& e = repair::repair_engine(state);
  // 2.
  std::vector<std::vector<std::pair<std::string, std::size_t>>> waiting_uses;
  // The waiting rows are noted before the edit, because afterwards the repaired ones may no longer
  // wait and could not be counted.
  if (e.repair_rows) {
    for (const repair::Row& row : e.repair_rows(*dd, feature)) {
      if (row.waits()) waiting_uses.push_back(row.uses);
    }
  }
  // 3.
  const std::string name = repair::feature_name(dd->part(), feature);
  const std::string label = "Repair '" + name + "'";
  auto health = std::make_shared<const engine::design::Health>(dd->health());
  // A copy taken before the edit, so `pick` can compare the part being changed with the last
  // healthy one, or with its own earlier state when there is none.
  const ombric_part::part::Part copy = dd->healthy ? *dd->healthy : dd->part();
  const std::uint64_t revision = dd->part().revision;
  std::vector<std::pair<std::string, std::size_t>> fixed_pairs;
  EditStep step;
  step.label = label;
  step.quiet = true;
  step.health = health;
  // 4.
  const auto done = edit_part(state, step, [&](ombric_part::part::Part& part) -> ombric_part::part::Done {
    // `pick` supplies the replacements and may refuse with a sentence. That sentence ends the edit
    // and is what the user sees in the notice.
    auto reps = pick(part, copy);
    if (!reps) return std::unexpected(std::move(reps.error()));
    if (!e.repair_replace) return std::unexpected("no feature #" + std::to_string(feature));
    auto answer = e.repair_replace(part, feature, *reps);
    if (!answer) return std::unexpected(std::move(answer.error()));
    // Handed out of the edit through the captured variable; the marks and the count below are made
    // from what was really replaced, not from what was asked for.
    fixed_pairs = std::move(*answer);
    return {};
  });
  // 5.
  if (!done) {
    state.toast(done.error());
    return;
  }
  // 6.
  repair::Collected marks;
  for (const auto& [field, index] : fixed_pairs) marks.emplace_back(feature, field, index);
  repair::after_repair_edit(state, *dd, doc->id, label, marks, health, revision);
  // A row counts as repaired only when every pick it uses is among the replaced ones. One that had
  // two uses and got one of them replaced still waits.
  const auto fixed = static_cast<std::size_t>(std::ranges::count_if(waiting_uses, [&](const auto& uses) {
    return std::ranges::all_of(uses, [&](const auto& u) { return std::ranges::find(fixed_pairs, u) != fixed_pairs.end(); });
  }));
  const std::size_t total = waiting_uses.size();
  // Cannot go below zero, since `fixed` counts a subset of the same rows. With 3 waiting and 2
  // fixed the note reads "2 of 3 faces" and "1 still waits".
  const std::size_t left = total - fixed;
  if (left == 0) {
    repair::note(state, "Repaired '" + name + "'");
  } else {
    repair::note(state, "Repaired " + std::to_string(fixed) + " of " + std::to_string(total) + " faces of '" + name +
                            "' \u00b7 " + std::to_string(left) + " still " + (left == 1 ? "waits" : "wait"));
  }
}

}  // namespace

void repair_all(AppState& state, std::uint64_t feature) {
  const DesignDoc* dd = design(state);
  if (dd == nullptr) return;
  const auto& e = repair::repair_engine(state);
  std::set<std::pair<std::string, std::size_t>> earlier;
  if (e.repair_rows) {
    for (const repair::Row& row : e.repair_rows(*dd, feature)) {
      // Picks that an earlier repair has settled are remembered, so that repairing all does not
      // overwrite a choice the user already made.
      if (row.state == repair::State::Repaired) earlier.insert(row.uses.begin(), row.uses.end());
    }
  }
  // Taken as a copy before the edit starts, so the plan does not depend on what the edit does to
  // the design's own healthy part.
  const std::optional<ombric_part::part::Part> healthy = dd->healthy;
  repair_now(state, feature, [&](const ombric_part::part::Part& part, const ombric_part::part::Part& copy)
                                 -> std::expected<std::vector<repair::Replacement>, std::string> {
    const auto plan = part.repair_plan(feature, healthy ? *healthy : copy);
    std::vector<repair::Replacement> reps;
    if (plan) {
      for (const auto& item : *plan) {
        // The comparison relies on the order of RefStatus: statuses ranked below Changed need no
        // repair. Entries without a suggestion are passed over as there is nothing to put in their
        // place.
        if (item.status < ombric_part::receipts::RefStatus::Changed || item.suggestions.empty()) continue;
        if (earlier.contains(std::pair{std::string(item.slot), item.index})) continue;
        reps.push_back(repair::Replacement{std::string(item.slot), item.index,
                                           std::make_shared<const ombric_part::form::Ref>(item.suggestions[0].pick)});
      }
    }
    // An empty list is turned into an error, so no undo step is made for an edit that would change
    // nothing.
    if (reps.empty()) return std::unexpected(std::string("That choice is gone \u00b7 the design changed since"));
    return reps;
  });
}

void repair_use(AppState& state, std::uint64_t feature, const repair::Key& key, std::size_t candidate) {
  const DesignDoc* dd = design(state);
  if (dd == nullptr) return;
  const auto& e = repair::repair_engine(state);
  std::optional<repair::Row> row;
  if (e.repair_rows) {
    for (repair::Row& r : e.repair_rows(*dd, feature)) {
      // The row is moved into a local before the edit begins, so it outlives the list it came
      // from.
      if (r.key == key) row = std::move(r);
    }
  }
  repair_now(state, feature, [&](const ombric_part::part::Part& part, const ombric_part::part::Part& copy)
                                 -> std::expected<std::vector<repair::Replacement>, std::string> {
    // Reached with no row when the key no longer matches any row of the feature; the edit then
    // ends with this sentence and nothing is replaced.
    if (!row || !e.repair_choose) return std::unexpected(std::string("That choice is gone \u00b7 the design changed since"));
    return e.repair_choose(part, copy, feature, *row, candidate);
  });
}

}  // namespace tarnel_fe::state::design
