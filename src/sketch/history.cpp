// The open sketch's named steps: writing them after each change and stepping back and forth through them.
#include "tarnel_fe/sketch/history.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "ombric_part/part.hpp"
#include "ombric_sketch/editor.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/sketch/keys.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/sketch/steps.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/design.hpp"

namespace tarnel_fe::sketch {

namespace {

using Table = std::map<std::uint64_t, std::string>;

template <std::size_t N>
bool among(const std::array<std::string_view, N>& list, std::string_view word) {
  return std::ranges::find(list, word) != list.end();
}

std::string joined(const std::vector<std::string>& texts, std::string_view by) {
  std::string out;
  for (const std::string& text : texts) {
    // The separator goes in once something has been written, so "a" and "b" joined by ", " give
    // "a, b" with nothing at either end.
    if (!out.empty()) out += by;
    out += text;
  }
  return out;
}

// The new words of every entry both tables hold with different words, in id order.
std::vector<std::string> changed_words(const Table& before, const Table& now) {
  std::vector<std::string> out;
  // Both tables are ordered by id, so one walk through each is enough. With 3 "A", 5 "B" before
  // and 3 "A", 4 "C", 5 "D" now, the result is "D" alone: 4 is new, not changed.
  auto was = before.begin();
  for (const auto& [id, words] : now) {
    while (was != before.end() && was->first < id) ++was;
    if (was != before.end() && was->first == id && was->second != words) out.push_back(words);
  }
  return out;
}

// What changed between two name tables, said as a step name, and whether it only added relations.
struct Worded {
  std::string name;
  bool relations_only = false;
};

// Compares the tables both ways, since swapping the arguments of new_ turns what was added into
// what was removed. The first kind of change found gives the name: curves come before entries and
// additions before removals, so a line drawn together with its relations is named after the line.
// With no difference in the tables the change can only be told as "Drag".
Worded word_change(const Names& before, const Names& now) {
  const auto curves_added = Names::step::new_(now.curves, before.curves);
  const auto curves_removed = Names::step::new_(before.curves, now.curves);
  const auto entries_added = Names::step::new_(now.entries, before.entries);
  const auto entries_removed = Names::step::new_(before.entries, now.entries);
  const auto entries_changed = changed_words(before.entries, now.entries);
  Worded out;
  if (!curves_added.empty()) {
    out.name = Names::step::words(curves_added);
  } else if (!curves_removed.empty()) {
    out.name = "Delete " + Names::step::words(curves_removed);
  } else if (!entries_added.empty()) {
    out.name = joined(entries_added, ", ");
  } else if (!entries_removed.empty()) {
    out.name = "Delete " + joined(entries_removed, ", ");
  } else if (!entries_changed.empty()) {
    out.name = joined(entries_changed, ", ");
  } else {
    out.name = "Drag";
  }
  if (curves_added.empty() && curves_removed.empty() && entries_removed.empty() && entries_changed.empty() &&
      !entries_added.empty()) {
    // Entries that were there before are passed over; one new entry that is not a relation, such
    // as a dimension, is enough to make this false.
    out.relations_only = std::ranges::all_of(now.entries, [&](const auto& entry) {
      return before.entries.contains(entry.first) || now.relations.contains(entry.first);
    });
  }
  return out;
}

}  // namespace

// Turns whatever changed since the last call into one step. Callers use it in pairs: without a
// name before an edit, so that older changes get a step of their own, and with a name after it.
void note(state::AppState& app, std::optional<std::string> name) {
  // 1.
  auto* session = session_mut(app);
  if (session == nullptr) return;
  const auto& doc = *app.front_doc();
  auto& editor = session->editor;
  // 2.
  auto [at, fresh] = app.sketches.steps.try_emplace(doc.id);
  Steps& steps = at->second;
  // The first call for a document takes the present state as the base, so changes made before it
  // are not recorded.
  if (fresh) steps = Steps{.undo = {}, .redo = {}, .names = Names::of(editor), .base = editor.revision, .hold = false};
  // 3.
  if (editor.revision == steps.base) return;
  // While hold is set, nothing but a "Nudge" gets through, and the changes stay pending against
  // the old base.
  if (steps.hold && name != "Nudge") return;
  // A chain of segments under way becomes one step when it ends.
  if (editor.chain && !name) return;
  // 4-5.
  Names now = Names::of(editor);
  Worded worded = word_change(steps.names, now);
  // 6.
  std::string label;
  if (doc.armed && among(STEP_TOOLS, doc.armed->command)) {
    // With one of the STEP_TOOLS armed, the step carries the tool's own words unless the caller
    // gave a name.
    label = name ? std::move(*name) : doc.armed->command;
  } else if (worded.relations_only && !(name && among(KEPT_NAMES, *name))) {
    // Added relations name themselves even over the caller's name, except for the names in
    // KEPT_NAMES.
    label = std::move(worded.name);
  } else {
    label = name ? std::move(*name) : std::move(worded.name);
  }
  // 7.
  const std::uint64_t changed_to = editor.revision;
  // changed_to is read before this call, so the step's count leaves out revisions made here, while
  // the base below takes them in.
  if (const std::vector<std::string> made = session->hold_landings(); !made.empty()) {
    app.flash(label + " \u00b7 " + joined(made, " \u00b7 "));
    // The names are read again, or the relations just made would show up as new in the next step.
    now = Names::of(editor);
  }
  // 8.
  steps.undo.push_back(Step{.label = std::move(label),
                            .count = changed_to > steps.base ? changed_to - steps.base : 0,
                            .param = std::nullopt});
  if (steps.undo.size() > MAX_STEPS) steps.undo.erase(steps.undo.begin());
  // A new change ends the redo branch, as its steps started from a state that is now gone.
  steps.redo.clear();
  // 9.
  steps.base = editor.revision;
  steps.names = std::move(now);
}

// One step may stand for several editor commands. It is taken from one stack, its commands are
// issued, and it goes onto the other stack, so that the opposite call can replay it.
void history(state::AppState& app, bool redo) {
  // 1.
  note(app);
  // 2.
  auto* session = session_mut(app);
  if (session == nullptr) return;
  const auto& doc = *app.front_doc();
  const std::string name = doc.sketch_name();
  const auto* design = state::design::design(app);
  auto& editor = session->editor;
  // 3.
  auto [at, fresh] = app.sketches.steps.try_emplace(doc.id);
  Steps& steps = at->second;
  if (fresh) steps = Steps{.undo = {}, .redo = {}, .names = Names::of(editor), .base = editor.revision, .hold = false};
  std::vector<Step>& source = redo ? steps.redo : steps.undo;
  std::vector<Step>& other = redo ? steps.undo : steps.redo;
  const ombric_sketch::editor::host::Command command =
      redo ? ombric_sketch::editor::host::Command{ombric_sketch::editor::host::Command::Redo{}}
           : ombric_sketch::editor::host::Command{ombric_sketch::editor::host::Command::Undo{}};
  // 4.
  if (source.empty()) {
    // With no step left, the command still goes to the editor while something is being typed or
    // drawn, because such input is not yet recorded here.
    const auto busy = keys::Busy::of(editor);
    if (busy.typing || busy.drawing) {
      editor.command(command);
      return;
    }
    app.refuse(std::string("Nothing to ") + (redo ? "redo" : "undo") + " in " + name);
    return;
  }
  // 5. An unfinished gesture is dropped first: the editor's undo would only cancel it, and the step would
  // look as if it changed nothing.
  Step step = std::move(source.back());
  source.pop_back();
  static_cast<void>(editor.cancel_gesture());
  // Read after the gesture is dropped, so that only the commands below count as progress. If none
  // of them changes the revision, the step is not moved to the other stack.
  const std::uint64_t start = editor.revision;
  std::uint64_t issued = 0;
  do {
    const std::uint64_t before = editor.revision;
    editor.command(command);
    ++issued;
    // The editor has nothing more to give, so the loop ends early. A step with count 0 still
    // issues one command, as the test comes last.
    if (editor.revision == before) break;
  } while (issued < step.count);
  // 6.
  if (editor.revision == start) return;
  // 7.
  if (step.param && design != nullptr) {
    // Redo sets the value the step introduced, undo the one before it, which is empty if there was
    // none.
    const std::optional<std::string> text = redo ? std::optional<std::string>(step.param->value) : step.param->previous;
    static_cast<void>(session->set_param(design->part(), step.param->name, text));
  }
  // The new base keeps the next note from recording this undo or redo as a change of its own.
  steps.base = editor.revision;
  steps.names = Names::of(editor);
  std::string said = (redo ? "Redid " : "Undid ") + step.label;
  other.push_back(std::move(step));
  if (redo) {
    app.toast_with(std::move(said), std::pair<std::string, state::action::Action>{"Undo \u2318Z", state::action::Undo{}});
  } else {
    app.toast_with(std::move(said),
                   std::pair<std::string, state::action::Action>{"Redo \u21e7\u2318Z", state::action::Redo{}});
  }
}

}  // namespace tarnel_fe::sketch
