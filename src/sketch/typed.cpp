// Typed values and the inspector's value rows committed into the open sketch, and parameters set or added
// while it is open.
#include "tarnel_fe/sketch/typed.hpp"

#include "base/convert.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>

#include "base/numtext.hpp"
#include "ombric_core/sketch_mode/session.hpp"
#include "ombric_sketch/editor.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/params.hpp"
#include "tarnel_fe/sketch/conflict.hpp"
#include "tarnel_fe/sketch/curves.hpp"
#include "tarnel_fe/sketch/history.hpp"
#include "tarnel_fe/sketch/io.hpp"
#include "tarnel_fe/sketch/keys.hpp"
#include "tarnel_fe/sketch/prompt.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/sketch/text.hpp"
#include "tarnel_fe/sketch/verbs.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"

namespace tarnel_fe::sketch {

namespace {

using ombric_sketch::editor::Editor;
using ombric_sketch::editor::InputEvent;
using ombric_sketch::editor::KeyCode;
using ombric_sketch::editor::host::Command;
namespace doc_value = state::document;

constexpr std::string_view kDot = " \u00b7 ";

// Looked up by the front document's id and returned as a copy, so it outlives a later erase from
// the followed map.
std::optional<std::string> followed_of(const state::AppState& app) {
  const auto* doc = app.front_doc();
  if (doc == nullptr) return std::nullopt;
  const auto at = app.sketches.followed.find(doc->id);
  if (at == app.sketches.followed.end()) return std::nullopt;
  return at->second;
}

// The whole part is copied, so parameters can be tried out on it without touching the design.
std::optional<ombric_part::part::Part> design_copy(const state::AppState& app) {
  const auto* design = state::design::design(app);
  if (design == nullptr) return std::nullopt;
  return design->part();
}

}  // namespace

std::string step_number(double value) {
  // Rounds to three decimals, so 12.34567 becomes 12.346. A tiny negative such as -0.0002 rounds
  // to minus zero, which is why "-0" is turned into "0" below.
  const double rounded = std::round(value * 1000.0) / 1000.0;
  std::string text = base::display(rounded);
  if (text == "-0") text = "0";
  return text;
}

bool param_typed(const ombric_core::sketch_mode::SketchSession& session, const std::optional<std::string>& followed) {
  if (!followed || !session.reopened) return false;
  const auto entry = session.editor.dimension_entry();
  // Reopened is known to hold an id here, so a new dimension, whose existing is empty, can't match
  // it.
  return entry && entry->existing == session.reopened;
}

bool param_typed(const state::AppState& app) {
  const auto* open = session(app);
  return open != nullptr && param_typed(*open, followed_of(app));
}

// Returns true when nothing is left half typed and the caller may go on, false after a refusal has
// been shown. With no session, or nothing being typed, it changes nothing.
bool set_typed(state::AppState& app) {
  // 1.
  const auto* open = session(app);
  if (open == nullptr || !keys::Busy::of(open->editor).typing) return true;
  // 2.
  if (param_typed(app)) {
    enter_param(app);
  } else {
    session_mut(app)->editor.input(InputEvent{InputEvent::Key{.modifiers = {}, .key = KeyCode::named(KeyCode::Named::Enter)}});
    note(app);
  }
  // 3.
  open = session(app);
  if (open == nullptr) return true;
  const std::string name = app.front_doc()->sketch_name();
  // Both must hold: an entry that closed but left the sketch in conflict still counts as not set.
  if (!keys::Busy::of(open->editor).typing && !conflict(open->editor, name)) return true;
  // 4.
  std::optional<std::string> reason;
  if (const auto entry = open->editor.dimension_entry()) {
    if (entry->failure) {
      reason = entry->failure->message();
    } else if (!entry->value) {
      reason = entry->value.error();
    }
  }
  // The reason is sought from the most specific to the most general: the entry's failure, its
  // unreadable value, the prompt's line, then a fixed sentence.
  std::string named = entry_name(*open);
  if (named.empty()) named = name;
  if (reason) {
    app.refuse(named + std::string(kDot) + *reason);
  } else if (auto line = prompt(app)) {
    app.refuse(std::move(*line));
  } else {
    app.refuse(named + std::string(kDot) + "set or esc the value being typed first");
  }
  return false;
}

// Rho, opacity and text height are handed to their own functions and return early. Rotation, scale
// and group count share the path below: build a command, run it, look for a refusal, then name the
// step.
void set_value(state::AppState& app, const doc_value::SketchValue& row, double value) {
  // 1.
  if (std::holds_alternative<doc_value::SketchConicRho>(row)) {
    curves::set_rho(app, value);
    return;
  }
  if (const auto* picture = std::get_if<doc_value::SketchPictureOpacity>(&row)) {
    io::run(app, Command{Command::SetPictureOpacity{.picture = picture->picture, .opacity = value}}, "Opacity");
    return;
  }
  if (std::holds_alternative<doc_value::SketchTextHeight>(row)) {
    text::set_height(app, value);
    return;
  }
  // 2.
  const bool turn = std::holds_alternative<doc_value::SketchRotate>(row);
  const bool scale = std::holds_alternative<doc_value::SketchScale>(row);
  // Refused ahead of the note, so a bad scale leaves both the sketch and its history alone.
  if (scale && value <= 0) {
    app.refuse("Scale \u00b7 a scale must be more than 0 \u00b7 2 doubles the size, 0.5 halves it");
    return;
  }
  // 3.
  note(app);
  auto* open = session_mut(app);
  if (open == nullptr) return;
  Editor& editor = open->editor;
  // 4.
  std::optional<Command> command;
  std::string label;
  if (turn || scale) {
    command = transform(editor, turn, value);
    label = turn ? "Rotate" : "Scale";
  } else if (const auto* count = std::get_if<doc_value::SketchCount>(&row)) {
    const auto group = editor.selected_group();
    if (!group) return;
    // A count that is not a number is no count (casting it would be undefined).
    if (!std::isfinite(value)) return;
    // Rounded and kept from going below 0 before the cast to an unsigned type: 4.6 gives 5, -3
    // gives 0. The cast saturates for values too large to fit.
    const double whole = std::max(std::round(value), 0.0);
    command = Command{Command::SetGroupCount{.group = *group, .count = base::saturating_cast<std::uint64_t>(whole)}};
    label = count->name;
  }
  // Rotate and Scale end up here without a command when transform() has nothing to act on.
  if (!command) return;
  // 5.
  const std::string before = editor.status;
  editor.command(*command);
  // 7.
  if (editor.refusal) {
    app.refuse(label + std::string(kDot) + rejected(editor.refusal->message).value_or(editor.refusal->message));
    return;
  }
  if (editor.status != before) {
    if (const auto why = rejected(editor.status)) {
      app.refuse(label + std::string(kDot) + *why);
      return;
    }
  }
  // Only a command that passed both checks gets here and names a step, for instance "Scale 2".
  note(app, label + " " + step_number(value));
}

void enter_param(state::AppState& app) {
  // 1.
  note(app);
  auto part = design_copy(app);
  if (!part) return;
  // 2.
  auto* open = session_mut(app);
  const auto followed = followed_of(app);
  if (open == nullptr || !followed) return;
  const auto entry = open->editor.dimension_entry();
  if (!entry) return;
  // Refers to the local copy in followed, so it stays valid after the map's entry is erased
  // further down.
  const std::string& name = *followed;
  // 3.
  ombric_part::part::Part pending = *part;
  const auto kept = open->params.find(name);
  if (kept != open->params.end()) static_cast<void>(pending.set_param(name, kept->second));
  // 4.
  const auto kind = engine::params::kind(pending, name);
  auto value = engine::params::entry_as(pending, name, entry->text, kind);
  // Returns while the entry is still open and followed, so the user can correct the text in place.
  if (!value) {
    app.refuse(std::move(value.error()));
    return;
  }
  // 5.
  const std::string step = engine::params::step(pending, name, *value).value_or(name + " " + *value);
  // 6.
  const std::optional<std::string> previous =
      kept == open->params.end() ? std::nullopt : std::optional<std::string>(kept->second);
  // 7.
  open->editor.command(Command{Command::CancelValue{}});
  const auto doc = app.front_doc()->id;
  app.sketches.followed.erase(doc);
  // 8.
  if (auto set = open->set_param(*part, name, *value); !set) {
    app.refuse(name + " " + *value + std::string(kDot) + app.front_doc()->sketch_name() + " " + set.error());
    return;
  }
  param_step(app, doc, step, ParamSet{.name = name, .value = *value, .previous = previous});
  app.flash(step + std::string(kDot) + "every dimension it drives follows");
}

bool add_param(state::AppState& app, const std::string& name, const std::string& text) {
  // 1-2.
  auto part = design_copy(app);
  if (!part) return false;
  const auto pending = with_param_edits(app);
  // 3.
  auto checked = engine::params::added(pending ? *pending : *part, name, text);
  if (!checked) {
    app.refuse(std::move(checked.error()));
    return false;
  }
  // 4.
  auto* open = session_mut(app);
  if (open == nullptr) return false;
  // 5.
  if (auto set = open->set_param(*part, name, checked->formula); !set) {
    app.refuse(name + std::string(kDot) + set.error());
    return false;
  }
  // 6.
  param_step(app, app.front_doc()->id, "Added parameter " + name,
             ParamSet{.name = name, .value = checked->formula, .previous = std::nullopt});
  // 7.
  app.flash(name + " is a parameter \u00b7 type it into a dimension \u00b7 Done adds it to the part");
  return true;
}

// Empty also when the session has no edits, so callers fall back to the plain part, as add_param()
// does.
std::optional<ombric_part::part::Part> with_param_edits(const state::AppState& app) {
  const auto* open = session(app);
  if (open == nullptr || open->params.empty()) return std::nullopt;
  auto part = design_copy(app);
  if (!part) return std::nullopt;
  for (const auto& [name, value] : open->params) static_cast<void>(part->set_param(name, value));
  return part;
}

// Needs both an open session and a step record for the document, and does nothing if either is
// absent.
void param_step(state::AppState& app, state::document::DocId doc, std::string name, ParamSet edit) {
  // 1.
  const auto open = app.sketches.sessions.find(doc);
  const auto steps = app.sketches.steps.find(doc);
  if (open == app.sketches.sessions.end() || steps == app.sketches.steps.end()) return;
  const Editor& editor = open->second.editor;
  Steps& record = steps->second;
  // 2.
  const std::uint64_t count = editor.revision > record.base ? editor.revision - record.base : 0;
  record.undo.push_back(Step{.label = std::move(name), .count = count, .param = std::move(edit)});
  // 3.
  record.redo.clear();
  record.names = Names::of(editor);
  record.base = editor.revision;
}

}  // namespace tarnel_fe::sketch
