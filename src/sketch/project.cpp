// Close gaps on a finished sketch, open ends shown, another sketch's curve copied and model geometry
// projected into the open sketch, and why Project cannot run.
#include "tarnel_fe/sketch/project.hpp"

#include <utility>

#include "ombric_core/sketch_mode/session.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/editor.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/navigator/look.hpp"
#include "tarnel_fe/sketch/conflict.hpp"
#include "tarnel_fe/sketch/finish.hpp"
#include "tarnel_fe/sketch/history.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/sketch/start.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/design.hpp"

namespace tarnel_fe::sketch {

namespace {

using ombric_core::sketch_mode::SketchSession;
using ombric_sketch::editor::host::Command;
using ombric_sketch::editor::Selection;

// Sets apart the parts of a message, with a space on each side of the dot, so dotted("Project",
// "no face") reads "Project · no face".
constexpr std::string_view kProjectDot = " \u00b7 ";

std::string dotted(std::string_view a, std::string_view b) { return std::string(a) + std::string(kProjectDot) + std::string(b); }

}  // namespace

// Begins a temporary session on the feature, runs the editor's own command there, then writes the
// result to the part as one edit. Until edit_part_with runs, the part is only read, so each
// earlier return leaves it as it was.
void close_gaps(state::AppState& app, std::uint64_t feature) {
  // 1.
  const auto* engine = state::design::design(app);
  if (engine == nullptr) return;
  const auto& part = engine->part();
  const auto at = part.state.find(feature);
  if (!at) return;
  // A sketch without a name of its own is called as the tree calls it.
  const std::string& own = part.state.features[*at].name;
  // The tree's name is asked for only when the sketch has none. If the tree has none either, name
  // stays the empty string.
  const std::string name = own.empty() ? navigator::look::name(part, feature).value_or(own) : own;
  // 2. A session of its own, never hosted, dropped at the end.
  auto begun = SketchSession::begin(part, feature);
  if (!begun) {
    app.refuse(std::move(begun.error()));
    return;
  }
  SketchSession& temporary = *begun;
  auto& editor = temporary.editor;
  // 3.
  const std::string before = editor.status;
  // The command reports through editor.status, so the text from before is kept for comparison.
  // Only a status that changed is tested as a rejection, and a message already there when the
  // session began is not taken for one.
  editor.command(Command{Command::CloseGaps{}});
  // 4.
  if (editor.status != before) {
    if (auto why = rejected(editor.status)) {
      app.refuse(dotted("Close gap", *why));
      return;
    }
  }
  // 5-6. Written back as a finish writes an edited sketch.
  const std::string label = navigator::look::step("Close gaps", name);
  // The sketch is copied out of the editor rather than moved, because editor.status is still read
  // for the last message. The placement comes from the session unchanged, and no links or
  // parameters go with the join.
  Joined joined{.edited = feature, .name = name, .sketch = editor.sketch, .placement = temporary.placement,
                .links = {}, .params = {}};
  const state::design::EditStep step{.label = label, .notice = state::design::news(label)};
  // The callback hands joined over as an rvalue, so nothing after this edit may read it.
  auto done = state::design::edit_part_with<std::uint64_t>(
      app, step, [&](ombric_part::part::Part& p) { return join(p, std::move(joined)); });
  if (!done) {
    app.refuse(std::move(done.error()));
    return;
  }
  // 7.
  app.flash(dotted(editor.status, "\u2318Z undoes"));
}

// Opens the sketch for editing first, since the marks belong to the editor of the open session. If
// edit fails, nothing more is said here.
void show_open_ends(state::AppState& app, std::uint64_t feature) {
  // 1.
  if (!edit(app, feature)) return;
  // Fetched only after edit has run, because that call is what opens the session.
  auto* open = session_mut(app);
  if (open == nullptr) return;
  // 2.
  auto& editor = open->editor;
  // The command is sent only while the ends are hidden, so asking a second time leaves them shown
  // and flashes nothing.
  if (editor.show_open_ends) return;
  editor.command(Command{Command::OpenEnds{}});
  app.flash(dotted(editor.status, "Close gaps is in More (/) \u00b7 \u23ce Done"));
}

// The bare note comes before the copy and the named one after it, so a copy that fails returns
// without a step called "Project".
void copy_other(state::AppState& app, std::size_t index) {
  // 1.
  note(app);
  auto* open = session_mut(app);
  // 4.
  if (open == nullptr) return;
  // 2.
  std::string source = "Sketch";
  // The name is only for the message. Without a design, with an index past the end or with an
  // unnamed sketch it stays "Sketch", and the index still goes to the session's copy_other, whose
  // error is what the user sees.
  if (const auto* engine = state::design::design(app); engine != nullptr && index < open->others.size()) {
    if (auto named = navigator::look::name(engine->part(), open->others[index].sketch); named && !named->empty()) {
      source = std::move(*named);
    }
  }
  // 3.
  if (auto made = open->copy_other(index); !made) {
    app.refuse(dotted("Project", made.error()));
    return;
  }
  note(app, "Project");
  app.flash("Copied from " + source + " as construction, fixed \u00b7 it won't follow " + source +
            "'s changes \u00b7 Q makes it real \u00b7 click another, or \u23ce");
}

// Serves two callers' needs with one projection: Project leaves curves to work with, while an
// armed Dimension takes the new curve as one of its picks. Both record the step under the name
// "Project".
void project(state::AppState& app, const ombric_part::feature::LinkSource& source) {
  // 1.
  note(app);
  const auto* doc = app.front_doc();
  const bool dimension = doc != nullptr && doc->armed && doc->armed->command == "Dimension";
  // 2.
  const auto* engine = state::design::design(app);
  auto* open = session_mut(app);
  if (engine == nullptr || open == nullptr) return;
  const ombric_part::part::Part part = engine->part();
  // Copied before project_as runs, so the Dimension branch can rebuild the selection from what the
  // user had picked, whatever projecting does to it.
  const auto picks = open->editor.selection;
  auto made = open->project_as(part, source, true);
  const std::string_view word = dimension ? "Dimension" : "Project";
  if (!made) {
    app.refuse(dotted(word, made.error()));
    return;
  }
  // 4.
  if (dimension) {
    auto& now = open->editor.selection;
    // A dimension takes at most two items. With one line picked, the edge becomes the second; with
    // two already picked, the old pair is dropped and the edge starts a new selection.
    now = picks.size() < 2 ? picks : std::vector<Selection>{};
    // Only the first projected entity becomes a pick, however many were made. When none was made,
    // the selection is just the earlier picks.
    if (!made->empty()) now.push_back(Selection::entity(made->front()));
    note(app, "Project");
    app.flash("Model edge picked, linked as a reference line \u00b7 click where the dimension goes, or pick a second item");
    return;
  }
  // 3.
  const std::size_t n = made->size();
  // The count decides the wording: 1 gives "1 curve" and "makes it real", while 0 or 3 gives
  // "curves" and "them".
  note(app, "Project");
  app.flash(std::to_string(n) + (n == 1 ? " curve" : " curves") + " projected as construction, linked to the model" +
            std::string(kProjectDot) + "Q makes " + (n == 1 ? "it" : "them") + " real" + std::string(kProjectDot) +
            "click another edge or face, or \u23ce");
}

// An empty result means there is no reason to show, which covers both a Project that has something
// to take and the case of no open sketch or no design.
std::optional<std::string> project_reason(const state::AppState& app) {
  const auto* open = session(app);
  const auto* engine = state::design::design(app);
  if (open == nullptr || engine == nullptr) return std::nullopt;
  // Another sketch's curves are enough for Project to work on, so solids are looked for only when
  // there are none.
  if (!open->others.empty()) return std::nullopt;
  const auto& part = engine->part();
  bool bodies = false;
  // A sketch that already is a feature may use only the bodies that stand before it, so solids
  // built later do not count. A new sketch has no feature yet and looks at the bodies of the last
  // result.
  if (open->feature) {
    const auto before = part.bodies_before(*open->feature);
    // Three things are tested in order: that there is an answer, that its pointer is set, and that
    // the list it points to holds a body.
    bodies = before && *before && !(*before)->empty();
  } else if (!part.results.empty()) {
    const auto& last = part.results.back().bodies;
    bodies = last && !last->empty();
  }
  if (bodies) return std::nullopt;
  return std::string(NO_SOLID);
}

}  // namespace tarnel_fe::sketch
