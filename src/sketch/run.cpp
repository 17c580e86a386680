// Running a sketch verb by its label: arming a tool, one editor command with what it said, or a front-end
// edit of its own (a parameter, one relation on many curves, a group exploded), each one named step.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "base/ascii.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/editor/catalog.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/params.hpp"
#include "tarnel_fe/sketch/conflict.hpp"
#include "tarnel_fe/sketch/dims.hpp"
#include "tarnel_fe/sketch/fix.hpp"
#include "tarnel_fe/sketch/history.hpp"
#include "tarnel_fe/sketch/io.hpp"
#include "tarnel_fe/sketch/names.hpp"
#include "tarnel_fe/sketch/readings.hpp"
#include "tarnel_fe/sketch/slots.hpp"
#include "tarnel_fe/sketch/summary.hpp"
#include "tarnel_fe/sketch/text.hpp"
#include "tarnel_fe/sketch/verbs.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"

namespace tarnel_fe::sketch {

namespace {

using ombric_sketch::editor::Editor;
using ombric_sketch::editor::Selection;
using ombric_sketch::editor::catalog::Availability;
using ombric_sketch::editor::host::Command;
using ombric_sketch::editor::host::ConstraintKind;
using ombric_sketch::model::Constraint;
using ombric_sketch::model::Sketch;
namespace ac = state::action;

constexpr std::string_view kRunDot = " \u00b7 ";
constexpr double kRunDegreesPerRadian = 57.29577951308232;
constexpr double kRunRadiansPerDegree = 0.017453292519943295;
// Matched with exact case against a name stripped of its trailing number, so only these words are
// ever lowered.
constexpr std::array<std::string_view, 9> kLowerStems{"Gap",    "Width",    "Angle",    "Height",   "Length",
                                                      "Radius", "Distance", "Diameter", "Thickness"};

void refused_as(state::AppState& app, std::string_view label, std::string_view reason) {
  app.refuse(std::string(label) + std::string(kRunDot) + std::string(reason));
}

// The focused dimension with nothing else picked.
std::optional<std::pair<std::uint64_t, const Constraint*>> picked_dimension(const Editor& editor) {
  // Any selected item rules the focused dimension out, so verbs for dimensions do not compete with
  // verbs for picked curves. The returned pointer refers into the sketch and is good only while
  // that constraint stays in place.
  if (!editor.focus || !editor.selection.empty()) return std::nullopt;
  const Constraint* c = editor.sketch.constraints.get(*editor.focus);
  if (c == nullptr || !c->is_dimension()) return std::nullopt;
  return std::pair{*editor.focus, c};
}

// The position of a label is cast straight to ConstraintKind, so RELATION_LABELS must list the
// labels in the order of the enum's values.
std::optional<ConstraintKind> relation_kind_of(std::string_view label) {
  for (std::size_t i = 0; i < RELATION_LABELS.size(); ++i) {
    if (RELATION_LABELS[i] == label) return static_cast<ConstraintKind>(i);
  }
  return std::nullopt;
}

// The parameter name a dimension proposes: a stem of the common words gets a lower-case first letter.
std::string proposed_name(std::string name) {
  // The stem is a view into name with trailing digits, spaces and underscores taken off. "Width 2"
  // has the stem "Width" and becomes "width 2", while "Bolt 2" is returned unchanged. A match also
  // proves that name is not empty, so front() may be read.
  std::string_view stem = name;
  while (!stem.empty() && (stem.back() == ' ' || stem.back() == '_' || base::is_ascii_digit(stem.back()))) {
    stem.remove_suffix(1);
  }
  if (std::ranges::find(kLowerStems, stem) != kLowerStems.end() && name.front() >= 'A' && name.front() <= 'Z') {
    name.front() = static_cast<char>(name.front() - 'A' + 'a');
  }
  return name;
}

// Turns the focused dimension into a parameter of the open session and makes the dimension's
// formula refer to it. The parameter is checked against a copy of the part, set in the session,
// then linked, and if linking fails the parameter is put back.
void make_parameter(state::AppState& app, std::string_view label) {
  // 1.
  note(app);
  const auto* design = state::design::design(app);
  auto* open = session_mut(app);
  if (design == nullptr || open == nullptr) return;
  Editor& editor = open->editor;
  const auto picked = picked_dimension(editor);
  if (!picked) return;
  const std::uint64_t id = picked->first;
  const Constraint dimension = *picked->second;
  // 2.
  std::string stored;
  // A name given to the dimension wins over the default one. If neither yields any text, the verb
  // ends without a message.
  if (const auto* named = editor.sketch.dimension_names.get(id)) {
    stored = *named;
  } else if (auto fallback = editor.sketch.default_dimension_name(id)) {
    stored = std::move(*fallback);
  }
  if (stored.empty()) return;
  const std::string name = proposed_name(std::move(stored));
  // 3.
  const double value = dimension.value().value_or(0.0);
  // The parameter gets the text the user reads, in the current unit and with its decimals: an
  // angle of -0.7854 becomes "45°", and a length goes through reading. Digits beyond those
  // decimals do not reach the parameter.
  const std::string text = dimension.as<Constraint::Angle>() != nullptr
                               ? number("\u00b0", std::fabs(value) * kRunDegreesPerRadian) + "\u00b0"
                               : reading("mm", value);
  // 4.
  ombric_part::part::Part part = design->part();
  // The session's own parameters are not in the design's part yet, so they are put into the copy
  // first. Otherwise the check below could not see a name already used in this session.
  for (const auto& [param, expression] : open->params) static_cast<void>(part.set_param(param, expression));
  if (auto checked = engine::params::added(part, name, text); !checked) {
    app.refuse(std::string(label) + std::string(kRunDot) + checked.error() + std::string(kRunDot) + "Rename\u2026 the dimension first");
    return;
  }
  // 5.
  const auto at = open->params.find(name);
  // Kept for two uses: to restore the session if linking fails, and to let the undo step know the
  // earlier value. Empty means the session had no parameter of this name.
  const std::optional<std::string> previous = at == open->params.end() ? std::nullopt : std::optional(at->second);
  // The parameter is set first so that the dimension's formula names one the sketch knows.
  if (auto set = open->set_param(part, name, text); !set) {
    refused_as(app, label, set.error());
    return;
  }
  auto follows = open->editor.edit_internal([&](Sketch& work) -> std::expected<int, std::string> {
    work.expressions.insert(id, name);
    return 0;
  });
  if (!follows) {
    // Only the link failed at this point, so the parameter set just above is taken back before the
    // reason is shown.
    static_cast<void>(open->set_param(part, name, previous));
    refused_as(app, label, follows.error());
    return;
  }
  // 6.
  note(app, "Added parameter " + name);
  const auto* doc = app.front_doc();
  if (auto steps = app.sketches.steps.find(doc->id); steps != app.sketches.steps.end() && !steps->second.undo.empty()) {
    // The parameter change is attached to the newest undo entry, so this has to come after the
    // named note and before any other step is recorded.
    steps->second.undo.back().param = ParamSet{.name = name, .value = text, .previous = previous};
  }
  app.flash(name + " is a parameter \u00b7 the dimension follows it \u00b7 Done adds it to the part");
}

// One relation on each of many curves, as one front-end edit.
void apply_many(state::AppState& app, std::string_view label, const std::vector<Constraint>& relations) {
  auto* open = session_mut(app);
  if (open == nullptr) return;
  Editor& editor = open->editor;
  // 1.
  auto kept = adding(editor.sketch, relations);
  if (!kept) {
    refused_as(app, label, kept.error());
    return;
  }
  // Nothing left to add is told apart from an error, so the user learns that the relations are
  // already there and no empty step is recorded.
  if (kept->empty()) {
    refused_as(app, label, "The sketch already holds this");
    return;
  }
  // 2-6.
  auto picks = editor.selection;
  auto done = io::transact(
      editor,
      [&](Sketch& after) -> std::expected<void, std::string> {
        // The first constraint that cannot be added ends the loop, and its error becomes the
        // reason shown for the whole verb.
        for (const Constraint& c : *kept) {
          if (auto added = after.add_constraint(c); !added) return std::unexpected(std::move(added.error()));
        }
        return {};
      },
      true);
  // 7.
  editor.selection = std::move(picks);
  if (!done) {
    refused_as(app, label, done.error());
    return;
  }
  note(app, std::string(label));
}

// A catalogue entry with the label that can run now and stands for a relation.
bool catalog_relation(const Editor& editor, std::string_view label) {
  // Tells run_verb that the catalogue itself can run this label as a relation, in which case the
  // verb takes the general path at its end. Entries in any other state do not count.
  const auto catalog = editor.catalog();
  return std::ranges::any_of(*catalog, [&](const auto& spec) {
    return spec.label == label && (spec.state == Availability::Ready || spec.state == Availability::Adds) &&
           spec.command && std::holds_alternative<Command::Relation>(spec.command->kind);
  });
}

// What a command said when it did not change anything, in the verb's own words.
bool speaks_unchanged(const Command& command) {
  // For these commands a message with no change behind it is a refusal, and run_command shows it
  // through own_words. For other commands such a message is not treated as one on that ground.
  return std::holds_alternative<Command::Relation>(command.kind) || std::holds_alternative<Command::SelectAll>(command.kind) ||
         std::holds_alternative<Command::SelectOther>(command.kind) ||
         std::holds_alternative<Command::DynamicMirror>(command.kind) ||
         std::holds_alternative<Command::EndChain>(command.kind) ||
         std::holds_alternative<Command::ReplaceWithArc>(command.kind);
}
bool keeps_message(const Command& command) {
  // For these commands the message is the result the user asked for, so run_command flashes it
  // when the command succeeds.
  return std::holds_alternative<Command::CycleBadges>(command.kind) || std::holds_alternative<Command::Unlink>(command.kind) ||
         std::holds_alternative<Command::FullyDefine>(command.kind) ||
         std::holds_alternative<Command::CloseGaps>(command.kind) ||
         std::holds_alternative<Command::OpenEnds>(command.kind) ||
         std::holds_alternative<Command::CheckForFeature>(command.kind);
}

// Takes a snapshot of the editor, runs the command and compares, because the command returns
// nothing. The difference and the new status decide between a refusal, which ends without a step,
// and a flash with a step.
void run_command(state::AppState& app, std::string_view label, const Command& command) {
  auto* open = session_mut(app);
  if (open == nullptr) return;
  Editor& editor = open->editor;
  // 1.
  std::string aside = std::exchange(editor.status, std::string());
  const std::uint64_t revision = editor.revision;
  const std::vector<Selection> picks = editor.selection;
  const bool pasting = editor.pasting;
  const auto tool = editor.tool;
  const bool entry = editor.value_edit.has_value();
  // Counted before the command, since a cut can take the selected curves away and the receipt
  // still needs their number.
  const std::size_t curves = selected_curves(editor.selection).size();
  // 2.
  editor.command(command);
  // 3.
  std::optional<std::string> message;
  if (!editor.status.empty()) {
    // The status was emptied before the command, so any text found now comes from it. If it said
    // nothing, the older message goes back into place.
    message = editor.status;
  } else {
    editor.status = std::move(aside);
  }
  // 4.
  const bool copy = std::holds_alternative<Command::Copy>(command.kind);
  const bool cut = std::holds_alternative<Command::Cut>(command.kind);
  const bool paste = std::holds_alternative<Command::Paste>(command.kind);
  // A copy may leave every snapshot value as it was, so a copy or cut of at least one curve counts
  // as a change by itself. So does a paste sent while pasting was already on.
  const bool changed = editor.revision != revision || editor.selection != picks || editor.pasting != pasting ||
                       editor.tool != tool || editor.value_edit.has_value() != entry || ((copy || cut) && curves > 0) ||
                       (paste && pasting);
  // 5.
  std::optional<std::string> words;
  if (!changed && message && speaks_unchanged(command)) words = own_words(label, *message);
  // 6.
  if (editor.refusal) {
    // Refusals are looked for in a fixed order: the editor's own refusal, then a status that reads
    // as a rejection, then the words for no change. The first one found is shown alone.
    refused_as(app, label, editor.refusal->message);
    return;
  }
  if (message) {
    if (auto reason = rejected(*message)) {
      refused_as(app, label, *reason);
      return;
    }
  }
  if (words) {
    refused_as(app, label, *words);
    return;
  }
  // 7.
  std::optional<std::string> step;
  // Delete hands over no step name, so note is called with an empty one.
  if (label != "Delete") step = std::string(verb_word(label));
  std::optional<std::string> news;
  if (const auto* toggle = std::get_if<Command::ToggleDriven>(&command.kind)) {
    news = driven_news(editor, toggle->constraint);
    if (news) {
      if (auto name = props::dimension_name(editor, true, toggle->constraint)) {
        // Read after the command has run, so the step names the new state, such as "Width made
        // driven".
        step = *name + " made " + (editor.sketch.driven.contains(toggle->constraint) ? "driven" : "driving");
      }
    }
  }
  std::optional<std::string> receipt;
  if ((copy || cut) && curves > 0) {
    // One curve reads "Copied 1 curve" and three read "Cut 3 curves", each followed by the paste
    // hint. With nothing selected there is no receipt.
    receipt = std::string(cut ? "Cut" : "Copied") + " " + std::to_string(curves) + " curve" + (curves == 1 ? "" : "s") +
              std::string(kRunDot) + "\u2318V pastes at the pointer";
  }
  std::optional<std::string> kept;
  if (message && keeps_message(command)) kept = message;
  // At most one message is flashed, the most specific first: driven news, then the command's own
  // text, then the receipt. A paste that has just begun clears the prompt instead.
  if (news) {
    app.flash(std::move(*news));
  } else if (kept) {
    app.flash(std::move(*kept));
  } else if (receipt) {
    app.flash(std::move(*receipt));
  } else if (paste && editor.pasting && !pasting) {
    app.flash_prompt.reset();
  }
  note(app, std::move(step));
}

}  // namespace

// Builds a turn or a scaling about the middle of the box around the selected curves' points. With
// points (0, 0) and (10, 4) the centre is (5, 2); a turn of 90 gives an angle of 1.5708 and scale
// 1, while a scaling by 2 gives angle 0 and scale 2.
std::optional<Command> transform(const Editor& editor, bool turn, double value) {
  const auto& sketch = editor.sketch;
  // The limits start at opposite infinities, so the first point found sets all four of them.
  double low_x = std::numeric_limits<double>::infinity();
  double low_y = low_x;
  double high_x = -low_x;
  double high_y = -low_x;
  bool any = false;
  for (const std::uint64_t id : selected_curves(editor.selection)) {
    const auto* entity = sketch.entities.get(id);
    if (entity == nullptr) continue;
    for (const std::uint64_t p : entity->points()) {
      // Id 0 stands for the origin and is not looked up in the sketch. Other ids that have no
      // point are passed over.
      const auto at = p == 0 ? std::optional(ombric_sketch::model::Vec2{0.0, 0.0}) : sketch.point(p);
      if (!at) continue;
      any = true;
      low_x = std::min(low_x, at->x);
      low_y = std::min(low_y, at->y);
      high_x = std::max(high_x, at->x);
      high_y = std::max(high_y, at->y);
    }
  }
  // Without a single point the limits are still infinite and their middle would not be a number,
  // so no command is made.
  if (!any) return std::nullopt;
  ombric_sketch::transform::Transform2 t;
  t.centre = {(low_x + high_x) / 2.0, (low_y + high_y) / 2.0};
  t.translation = {0.0, 0.0};
  t.angle = turn ? value * kRunRadiansPerDegree : 0.0;
  t.scale = turn ? 1.0 : value;
  return Command{Command::Transform{.copy = 0, .transform = t}};
}

// Tries the special cases in order, and the first that takes the label ends the search; the
// catalogue comes last. A case that finds its label but cannot handle it, such as Fix without a
// fix_verb, lets the later ones try.
void run_verb(state::AppState& app, std::string_view label) {
  const auto* open = session(app);
  if (open == nullptr) return;
  const Editor& look = open->editor;
  const auto dimension = picked_dimension(look);
  // 1.
  if (label == "Explode text" || label == "Text along line") {
    text::run(app, label);
    return;
  }
  if (label == "Vertical chain" || label == "Horizontal chain" || label == "Vertical baseline" ||
      label == "Horizontal baseline") {
    dims::run(app, label);
    return;
  }
  // 2.
  if (label == "Rename\u2026" && dimension) {
    // Only notes which dimension of which document is being renamed. The sketch does not change
    // yet, so this returns before the history is touched.
    app.sketches.renaming = Renaming{.doc = app.front_doc()->id, .id = dimension->first};
    return;
  }
  // 3.
  if (label == "Make Parameter\u2026" && dimension) {
    // Handled ahead of the bare note below, because make_parameter calls note itself.
    make_parameter(app, label);
    return;
  }
  // 4.
  note(app);
  auto* changing = session_mut(app);
  if (changing == nullptr) return;
  Editor& editor = changing->editor;
  // 5.
  if (label == "Edit Value\u2026" && dimension) {
    // Starts the value entry and returns without naming a step.
    editor.command(Command{Command::EditConstraint{dimension->first}});
    return;
  }
  // 6.
  if (dimension && ((label == "Show as Diameter" && dimension->second->as<Constraint::Radius>() != nullptr) ||
                    (label == "Show as Radius" && dimension->second->as<Constraint::Diameter>() != nullptr))) {
    editor.command(Command{Command::ToggleRadial{dimension->first}});
    if (editor.refusal) {
      refused_as(app, label, editor.refusal->message);
      return;
    }
    note(app, std::string(label));
    return;
  }
  // 7.
  if (label == "Fix" || label == "Unfix") {
    if (const auto fix = fix_verb(editor)) {
      // The reason is looked at first, so a selection that cannot be fixed or freed is refused
      // before fix_selection touches the sketch.
      if (fix->why) {
        refused_as(app, label, *fix->why);
        return;
      }
      if (auto done = fix_selection(editor, label == "Fix"); !done) {
        refused_as(app, label, done.error());
        return;
      }
      note(app, std::string(label));
      return;
    }
  }
  // 8.
  for (const std::string_view key : {std::string_view("H"), std::string_view("V"), std::string_view("E")}) {
    // Each key may offer a different verb for the same picks, so its label has to equal the one
    // asked for before its relations are applied.
    if (auto found = many(editor, key); found && found->first == label) {
      apply_many(app, label, found->second);
      return;
    }
  }
  // 9.
  for (const char key : {'I', 'M'}) {
    const auto reading = relation_reading(editor, key);
    if (!reading || reading->label != label) continue;
    // When the catalogue can run the relation itself, the search stops here and the label goes on
    // to the general path below.
    if (catalog_relation(editor, label)) break;
    const auto picks = editor.selection;
    const std::uint64_t revision = editor.revision;
    editor.command(Command{Command::Relation{reading->relation}});
    // Restored ahead of the checks, so the picks survive both a refusal and a success.
    editor.selection = picks;
    if (editor.refusal) {
      refused_as(app, label, editor.refusal->message);
    } else if (editor.revision == revision) {
      // An unchanged revision with no refusal means the relation added nothing, so no step is
      // named.
      refused_as(app, label, "The sketch already holds this");
    } else {
      note(app, std::string(label));
    }
    return;
  }
  // 10.
  if (label == "Explode group") {
    if (const auto group = editor.selected_group()) {
      editor.command(Command{Command::ExplodeGroup{*group}});
      note(app, "Explode group");
    } else {
      refused_as(app, label, "pick a rectangle, slot, polygon or pattern (all of it) to break into its curves");
    }
    return;
  }
  // 11.
  if (label == "Dynamic mirror") {
    const auto was = editor.dynamic_mirror;
    editor.command(Command{Command::DynamicMirror{}});
    const std::string words = own_words(label, editor.status);
    // The same words serve both outcomes: flashed when the mode really switched, shown as a
    // refusal when it stayed as it was. Neither names a step.
    if (editor.dynamic_mirror != was) {
      app.flash(std::string(label) + std::string(kRunDot) + words);
    } else {
      refused_as(app, label, words);
    }
    return;
  }
  // 12.
  const auto kind = relation_kind_of(label);
  std::optional<Command> command;
  // The label is looked up first as a one-shot, then in the catalogue, and only then as a plain
  // relation.
  if (const auto shot = one_shot(label)) {
    command = shot->command;
  } else {
    const auto catalog = editor.catalog();
    const auto entry = std::ranges::find_if(*catalog, [&](const auto& spec) { return spec.label == label; });
    if (entry != catalog->end()) {
      // A catalogue entry without a command ends the search with its own reason; the label is not
      // tried as a relation after that.
      if (!entry->command) {
        refused_as(app, label, entry->reason.value_or(""));
        return;
      }
      command = entry->command;
    } else if (kind) {
      command = Command{Command::Relation{*kind}};
    }
  }
  if (!command) return;
  if (std::holds_alternative<Command::Tool>(command->kind)) {
    // A tool is not run here but queued as an arm action under its kept label, so run_command sees
    // only commands that act at once.
    app.queue_action(ac::Action{ac::Arm{kept_label(label)}});
    return;
  }
  run_command(app, label, *command);
}

}  // namespace tarnel_fe::sketch
