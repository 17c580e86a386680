// Refused typed dimensions explained, settled by the user's choice, and the small prompts around them.
#include "tarnel_fe/sketch/conflict.hpp"
#include "tarnel_fe/sketch/prompt.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <variant>

#include "base/white_space.hpp"
#include "ombric_core/sketch_mode/session.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/editor/view.hpp"
#include "ombric_sketch/solver.hpp"
#include "base/casemap.hpp"
#include "ombric_part/params.hpp"
#include "tarnel_fe/props/forms.hpp"
#include "tarnel_fe/sketch/curves.hpp"
#include "tarnel_fe/sketch/keys.hpp"
#include "tarnel_fe/sketch/names.hpp"
#include "tarnel_fe/sketch/slots.hpp"
#include "tarnel_fe/sketch/verbs.hpp"
#include "tarnel_fe/sketch/readings.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/sketch/summary.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"

namespace tarnel_fe::sketch {

namespace {

using ombric_sketch::editor::Editor;
using ombric_sketch::editor::host::Command;
using ombric_sketch::editor::host::DimensionEntry;
using ombric_sketch::editor::host::DimensionFailure;
using ombric_sketch::model::Constraint;

constexpr std::string_view kDot = " \u00b7 ";
constexpr double kDegreesPerRadian = 57.29577951308232;
// The first word doubles as the fallback in static_unit, so "mm" has to stay at the front.
constexpr std::array<std::string_view, 5> kUnits{"mm", "cm", "m", "in", "\u00b0"};

// The entry's unit as one of the static words.
std::string_view static_unit(std::string_view unit) {
  // The result views one of the constants, not the argument, so it stays valid after the entry
  // that owned the text is gone. A word outside the list comes back as "mm".
  for (const auto word : kUnits) {
    if (word == unit) return word;
  }
  return kUnits[0];
}

// A dimension's value in display terms: degrees for an angle, else as stored; none for a relation.
std::optional<double> shown_value(const Constraint& c) {
  if (!c.is_dimension()) return std::nullopt;
  const auto value = c.value();
  if (!value) return std::nullopt;
  // The sign of an angle is dropped: a stored -0.5236 reads as about 30 degrees. Other dimensions
  // keep their sign.
  if (c.as<Constraint::Angle>() != nullptr) return std::fabs(*value) * kDegreesPerRadian;
  return *value;
}

// The typed text as a plain number (blanks around allowed); none for a formula or a name.
std::optional<double> plain_number(std::string_view text) {
  text = base::trim(text);
  if (text.empty()) return std::nullopt;
  // std::from_chars does not accept a leading plus, so it is removed first; "+12.5" then gives
  // 12.5.
  if (text.front() == '+') text.remove_prefix(1);
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed, which turns away "12 mm" and "a*2". The finite test is needed
  // too, because from_chars parses "inf" and "nan" without an error.
  if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The one curve a constraint refers to; none for none or several.
std::optional<std::uint64_t> one_curve(const Constraint& c) {
  const auto refs = c.entity_refs();
  if (refs.size() != 1) return std::nullopt;
  return refs.front();
}

// The sketch keeps A and B equal already: adding Equal between them takes no degree of freedom.
bool kept_equal(const Editor& editor, std::uint64_t a, std::uint64_t b) {
  // Both trials run on copies, so the edited sketch is never touched. If the Equal can't be added
  // or the tied copy doesn't solve, the answer is simply no.
  auto tied = editor.sketch;
  if (!tied.add_constraint(Constraint::Equal{.a = a, .b = b})) return false;
  const auto with = ombric_sketch::solver::solve(tied, 100, 1e-7);
  if (!with.solved()) return false;
  auto plain = editor.sketch;
  const auto without = ombric_sketch::solver::solve(plain, 100, 1e-7);
  // An Equal that brings something new lowers the count, say from 6 to 5, and gives false. If the
  // count stays at 6, the sketch implied the equality already. Both solves get the same limits so
  // that the two counts can be compared.
  return with.degrees_of_freedom >= without.degrees_of_freedom;
}

// What already sets the size, from the fighting ids.
std::string over_defined_why(const Editor& editor, const DimensionEntry& entry, std::string_view unit,
                             std::string_view sketch, const std::string& sentence) {
  const auto& constraints = editor.sketch.constraints;
  // The first pick that still exists and has a value decides the sentence, since each path below
  // that point returns. Relations and ids no longer in the sketch are passed over and left to the
  // second loop.
  for (const std::uint64_t id : entry.picks) {
    const Constraint* found = constraints.get(id);
    if (found == nullptr) continue;
    const auto value = shown_value(*found);
    if (!value) continue;
    const auto name = props::dimension_name(editor, true, id);
    if (!name || name->empty()) return sentence;
    const std::string label = *name + " = " + reading(unit, *value);
    const auto a = one_curve(entry.dimension);
    const auto b = one_curve(*found);
    // The other dimension refers to no curve or to several, so no single curve can be named and
    // the wording stays general.
    if (!b) return label + " already sets this size";
    const std::string b_name = curve_name(editor, *b);
    // The cases run from the most specific to the least: the same curve, then two curves held
    // equal, then merely another curve. The same-curve test comes before kept_equal, which costs
    // two solves.
    if (a && *a == *b) return label + " already sets " + b_name;
    if (a && kept_equal(editor, *a, *b)) {
      return std::string(sketch) + " already keeps " + curve_name(editor, *a) + " and " + b_name + " equal" +
             std::string(kDot) + label + " sets both";
    }
    return label + " on " + b_name + " already sets this size";
  }
  std::string items;
  const CurveNames names(editor);
  for (const std::uint64_t id : entry.picks) {
    const auto info = editor.sketch.relation_in(id, 1.0);
    if (!info) continue;
    const auto kind = relation_name(editor, id);
    std::string item = kind.value_or(std::string(info->name)) + " (";
    for (std::size_t i = 0; i < info->entities.size(); ++i) {
      if (i > 0) item += ", ";
      item += names(info->entities[i]);
    }
    item += ")";
    if (!items.empty()) items += kDot;
    items += item;
  }
  // With no relation left to describe, the failure's own sentence is better than a list with
  // nothing in it.
  if (items.empty()) return sentence;
  return std::string(sketch) + "'s relations already set this size: " + items;
}

}  // namespace

// Gives the step that suggested values are rounded to. Only "mm" is replaced by the word from
// unit_word(); any other unit is taken as passed. A word that matches no case gets 0.01.
double reading_step(std::string_view unit) {
  if (unit == "\u00b0") return 0.1;
  const std::string_view word = unit == "mm" ? unit_word() : unit;
  if (word == "cm") return 0.001;
  if (word == "m") return 0.00001;
  if (word == "in") return 0.0001;
  return 0.01;
}

// Rounds to a multiple of step in the direction asked, not to the nearest one. With step 0.01,
// 12.347 becomes 12.34 when down is true and 12.35 when it is false. The step must not be zero, as
// it is the divisor.
double step_round(double value, double step, bool down) {
  double steps = value / step;
  const double whole = std::round(steps);
  // Division can land a hair beside a whole number: 0.3 / 0.1 gives 2.9999999999999996, which
  // floor would turn into 2 and so into 0.2. Snapping to 3 first keeps a value that is already on
  // a step.
  if (std::fabs(steps - whole) <= 1e-9) steps = whole;
  return step * (down ? std::floor(steps) : std::ceil(steps));
}

// Replacing takes precedence over using another value, and choose tests the two in the same order.
// Keep them in step, or the button would do something other than its label says. With neither on
// offer there is no second button.
std::optional<std::pair<std::string, int>> Conflict::alternative() const {
  if (replace_name) return std::pair{"Replace " + *replace_name, ALTERNATIVE};
  if (can_use) return std::pair{"Use " + reading(unit, use_value), ALTERNATIVE};
  return std::nullopt;
}

// Builds the explanation from the live dimension entry without changing the editor. It returns
// nothing unless the entry has failed as Conflict or AlreadySet; any other failure is not
// explained here.
std::optional<Conflict> conflict(const Editor& editor, std::string_view sketch) {
  // 1-2.
  auto entry = editor.dimension_entry();
  if (!entry || !entry->failure) return std::nullopt;
  const auto& failure = entry->failure->kind;
  const bool conflicting = std::holds_alternative<DimensionFailure::Conflict>(failure);
  if (!conflicting && !std::holds_alternative<DimensionFailure::AlreadySet>(failure)) return std::nullopt;
  const std::string sentence = entry->failure->message();
  Conflict out;
  out.unit = static_unit(entry->unit);
  // 3.
  const auto typed = plain_number(entry->text);
  // 4.
  if (const auto replace = editor.replaceable()) {
    // The id is recorded even when no name can be found, but alternative() offers the replacement
    // only if replace_name is set. A dimension's name is tried first, then a relation's.
    out.replace_id = *replace;
    if (auto name = props::dimension_name(editor, true, *replace); name && !name->empty()) {
      out.replace_name = std::move(*name);
    } else {
      out.replace_name = relation_name(editor, *replace);
    }
  }
  // 5.
  const Constraint* stored = entry->existing ? editor.sketch.constraints.get(*entry->existing) : nullptr;
  const auto current = stored != nullptr ? shown_value(*stored) : std::nullopt;
  // 6-7.
  const double step = reading_step(out.unit);
  std::optional<double> feasible;
  // A nearby value is looked for only when an existing dimension was given a plain number that
  // conflicts. A new dimension, a typed formula or an AlreadySet failure goes to the over-defined
  // wording instead.
  if (conflicting && entry->value && stored != nullptr && current && typed) {
    feasible = editor.sketch.feasible_value(*entry->existing, 100, *entry->value, 1e-7);
  }
  if (feasible) {
    const bool above = *typed > *current;
    out.can_use = true;
    // Rounding goes away from the typed side. If 40 is changed to 50 and the search gives 47.238,
    // a step of 0.01 yields 47.23 with "Try under"; rounding up to 47.24 could pass what the
    // sketch allows. For a typed value below the current one, it rounds up and says "over".
    out.use_value = step_round(*feasible, step, above);
    out.headline = "Can't solve at " + reading(out.unit, *typed);
    out.why = sentence + " Try " + (above ? "under " : "over ") + reading(out.unit, out.use_value) + ".";
  } else {
    // 8.
    out.headline = "This would over-define " + std::string(sketch);
    out.why = over_defined_why(editor, *entry, out.unit, sketch, sentence);
  }
  // 9.
  out.fighting = std::move(entry->picks);
  return out;
}

// Cuts a refusal down to its reason, so "Equal rejected: the lines are fixed" gives "the lines are
// fixed". " rejected:" wins over " refused:" wherever each stands, and the first match of the
// chosen marker is the cut. Without either marker the result is none, which differs from an empty
// reason after a marker.
std::optional<std::string> rejected(std::string_view message) {
  constexpr std::string_view kRejected = " rejected:";
  constexpr std::string_view kRefused = " refused:";
  std::size_t at = message.find(kRejected);
  std::size_t length = kRejected.size();
  if (at == std::string_view::npos) {
    at = message.find(kRefused);
    length = kRefused.size();
  }
  if (at == std::string_view::npos) return std::nullopt;
  return std::string(base::trim(message.substr(at + length)));
}

// Carries out one button of the conflict. The pair returned holds a flag, true only for the
// cancelled value, and the sentence to show. None means that there was no conflict or no name, or
// that the alternative was taken, which reports nothing here.
std::optional<std::pair<bool, std::string>> choose(ombric_core::sketch_mode::SketchSession& session, int choice,
                                                   std::string_view sketch) {
  Editor& editor = session.editor;
  // 1.
  const auto found = conflict(editor, sketch);
  if (!found) return std::nullopt;
  // 2.
  const auto entry = editor.dimension_entry();
  if (!entry) return std::nullopt;
  // The name, like the unit and the values used in the sentences, is gathered before any command
  // runs, because the commands below act on the very entry it comes from.
  const auto name = entry->existing ? props::dimension_name(editor, true, *entry->existing)
                                    : props::dimension_name(editor, false, 0);
  if (!name || name->empty()) return std::nullopt;
  const std::string_view unit = static_unit(entry->unit);
  // 3.
  if (choice == ALTERNATIVE) {
    if (found->replace_name) {
      editor.command(Command{Command::ReplaceConflicting{}});
    } else if (found->can_use) {
      // The value goes in as text, through the same kind of input as a typed one. Lengths are
      // written in "mm" whatever the unit of the entry; only angles carry the degree sign.
      static_cast<void>(session.apply_dimension(number(unit == "\u00b0" ? "\u00b0" : "mm", found->use_value)));
    }
    return std::nullopt;
  }
  // 4.
  if (choice == MAKE_DRIVEN) {
    // Here the sentence quotes the dimension's own measured value, while the cancel sentence below
    // quotes the value that was asked for.
    const double measured = shown_value(entry->dimension).value_or(0.0);
    editor.command(Command{Command::KeepValue{}});
    return std::pair{false, *name + " (" + reading(unit, measured) + ") is a reference now" + std::string(kDot) +
                                "it drives nothing" + std::string(kDot) + "\u2318Z takes it back"};
  }
  // 5.
  const double asked = entry->value.value_or(0.0);
  editor.command(Command{Command::CancelValue{}});
  return std::pair{true, *name + " (" + reading(unit, asked) + ") not added" + std::string(kDot) +
                             "it would over-define " + std::string(sketch)};
}

void show_constraints(state::AppState& app) {
  auto* open = session_mut(app);
  if (open == nullptr) return;
  // 1.
  if (open->editor.sketch.constraints.empty()) {
    app.refuse("Constraints \u00b7 The sketch has no relations or dimensions");
    return;
  }
  // 2.
  open->editor.selection.clear();
  open->editor.focus.reset();
  app.sketches.relations_shown.insert(app.front_doc()->id);
  app.ui.card_open = true;
  app.refuse("The sketch's relations are listed in its card");
}

// An entry that edits an existing dimension is named by its id; one still being placed has no id,
// so false and 0 are passed. The result is empty when there is no entry or no name.
std::string entry_name(const ombric_core::sketch_mode::SketchSession& session) {
  const Editor& editor = session.editor;
  const auto entry = editor.dimension_entry();
  if (!entry) return {};
  const auto name = entry->existing ? props::dimension_name(editor, true, *entry->existing)
                                    : props::dimension_name(editor, false, 0);
  return name.value_or(std::string());
}

std::string calibrate_prompt(const Editor& editor) {
  const auto input = editor.draw_input();
  // This is a view into input's text, so input has to outlive every use of typed.
  const std::string_view typed = input ? std::string_view(input->text) : std::string_view();
  // Typing alone is enough to show the distance, even before the second click. Past the two entry
  // cases there are therefore at most one click and no text.
  const bool entry = editor.clicks.size() >= 2 || !typed.empty();
  if (entry && typed.empty()) {
    return "Type the real distance between the two points \u00b7 \u23ce scales the picture to it \u00b7 esc drops "
           "the points";
  }
  if (entry) {
    return "Distance " + std::string(typed) + "\u258f \u00b7 \u23ce scales the picture to it \u00b7 esc drops the points";
  }
  if (editor.clicks.empty()) return "Click a point of a known distance on the picture \u00b7 esc puts Calibrate picture down";
  return "Click the other point of the known distance \u00b7 esc drops the point";
}

std::string sketch_name(const state::AppState& app) {
  const auto* doc = app.front_doc();
  return doc == nullptr ? std::string() : doc->sketch_name();
}

namespace {

using ombric_sketch::editor::Tool;

// The prompt of a drawing tool or an armed command with its gesture and typed fields.
std::optional<std::string> drawing_prompt(const state::AppState& app, const Editor& editor) {
  // The document is used without a null test because prompt, the caller, has already returned when
  // there is none.
  const auto* doc = app.front_doc();
  const auto* armed = doc->armed ? &*doc->armed : nullptr;
  const auto gesture = editor.chain ? std::nullopt : editor.gesture();
  const auto input = editor.draw_input();
  // Click guidance applies only while no typed field is offered. During a chain the gesture is
  // left out on purpose, so control goes on to the field cases or to none.
  if (armed != nullptr && gesture && !input) {
    const bool finishes = gesture->open;
    return armed->command + std::string(kDot) + std::string(next_click(editor.tool, editor.clicks.size())) +
           std::string(kDot) + (finishes ? "\u23ce or right-click finishes it \u00b7 esc drops it" : "esc drops it");
  }
  // This bound test has to precede the indexing by active below; an empty field list also ends
  // here.
  if (!input || input->active >= input->entries.size()) return std::nullopt;
  const auto kind = input->entries[input->active].kind;
  if (!input->text.empty()) {
    return std::string(ombric_sketch::editor::draw_input::label(kind)) + " " + input->text +
           "\u258f \u00b7 Tab locks it \u00b7 \u23ce places it \u00b7 esc clears it";
  }
  std::string out;
  switch (editor.tool) {
    case Tool::Circle: out = "Click a point on the circle"; break;
    case Tool::Rectangle: out = "Click the opposite corner"; break;
    case Tool::Point: out = "Click where the point goes"; break;
    default: out = "Click the next point"; break;
  }
  out += ", or type " + noun(static_cast<std::uint8_t>(kind));
  // While fields are busy, Enter and esc act on the shape being drawn; otherwise they put down the
  // command or tool itself. A running chain is ended by Enter rather than placed.
  if (keys::Busy::of(editor).fields) {
    out += " \u00b7 Tab next value \u00b7 ";
    out += editor.chain ? "\u23ce end" : "\u23ce places it";
    out += " \u00b7 esc drop";
  } else {
    out += " \u00b7 \u23ce or esc puts " + (armed != nullptr ? armed->command : std::string("the tool")) + " down";
  }
  return out;
}

// The parameter a dimension's formula is, when it is a bare name.
std::optional<std::string> formula_name(const ombric_sketch::model::Sketch& sketch, std::uint64_t id) {
  const std::string* formula = sketch.expressions.get(id);
  if (formula == nullptr) return std::nullopt;
  const std::string_view name = base::trim(*formula);
  if (!ombric_part::params::is_name(name)) return std::nullopt;
  return std::string(name);
}

}  // namespace

// Picks the one prompt line for the current state, taking the first case that applies. The order
// is the logic: moving a case changes which prompt hides which.
std::optional<std::string> prompt(const state::AppState& app) {
  const auto* doc = app.front_doc();
  if (doc == nullptr) return std::nullopt;
  // 1. The 3D sketch's prompt is its own mode's.
  if (app.sketches.three_of(doc->id)) return std::nullopt;
  // 2.
  const auto* open = session(app);
  if (open == nullptr) return std::nullopt;
  const Editor& editor = open->editor;
  const std::string name = doc->sketch_name();
  // 3.
  if (const auto found = conflict(editor, name)) {
    std::string out = name + " would be over-defined \u00b7 \u23ce Make it driven";
    if (const auto other = found->alternative()) out += " \u00b7 \u2325\u23ce " + other->first;
    return out + " \u00b7 esc Cancel";
  }
  // 4.
  if (editor.pasting) return "Paste \u00b7 click where the copy goes \u00b7 esc cancels";
  // 5.
  if (const auto entry = editor.dimension_entry()) {
    std::string out = entry_name(*open) + " " + entry->text + "\u258f";
    // The choice of axes is offered only while the dimension is new; an existing one shows just
    // its name and text.
    if (!entry->existing) {
      if (const auto ways = axes(editor, *entry)) {
        out += std::string(kDot) + std::string(ways->first) + " \u00b7 Tab: " + std::string(ways->second);
      }
    }
    return out + " \u00b7 \u23ce sets it \u00b7 esc cancels the value";
  }
  // 6.
  if (editor.tool == Tool::CalibratePicture) return calibrate_prompt(editor);
  // 7.
  if (editor.tool == Tool::SmartDimension) {
    if (editor.selection.empty()) return "Dimension \u00b7 pick one or two items \u00b7 \u23ce or esc puts Dimension down";
    if (const auto preview = editor.dimension_preview()) {
      // axes expects an entry, so a temporary one is filled with the previewed constraint alone.
      // If it finds no pair of ways, the general placing prompt follows.
      DimensionEntry placed;
      placed.dimension = preview->constraint;
      if (const auto ways = axes(editor, placed)) {
        return tarnel_fe::props::forms::capitalise(ways->first) +
               " \u00b7 click to place it \u00b7 above or below: horizontal, beside: vertical";
      }
    }
    return "Click where the dimension goes, or pick a second item \u00b7 esc drops the pick";
  }
  // 8.
  const auto how = tool_how(app);
  const auto input = editor.draw_input();
  const bool typed = input && !input->text.empty();
  // Once text is typed, the how-to line gives way so that drawing_prompt can show what has been
  // entered.
  if (doc->armed && !typed && how) {
    return std::string(*how) + " \u00b7 \u23ce or esc puts " + doc->armed->command + " down";
  }
  // 9.
  if (const auto relation = picked_relation(editor)) {
    if (auto named = relation_name(editor, *relation)) return *named + " \u00b7 \u232b deletes it \u00b7 esc keeps it";
  }
  // 10. The unsolved warning only for a sketch that does not solve.
  if (editor.tool == Tool::Select && !doc->armed) {
    if (editor.selection.empty() && !editor.report.solved()) {
      if (auto reason = open_unsolved(app)) {
        return *reason +
               " \u00b7 it shows as it last solved \u00b7 a Fix row in its card, or a dimension changed, makes it solve";
      }
    }
    return selection_prompt(app);
  }
  // 11.
  return drawing_prompt(app, editor);
}

std::optional<std::string> selection_prompt(const state::AppState& app) {
  std::string out;
  for (const auto& verb : verbs(app)) {
    // Verbs that carry a why or have no key are left out, since the line lists only keys that can
    // be pressed now.
    if (verb.why || !verb.key || verb.key->empty()) continue;
    // Lengths are bytes, not characters; the dot takes 4 in UTF-8. "D Dimension" counts 1 + 1 + 9
    // = 11, and "E Equal" after it adds 4 + 1 + 1 + 5 = 11, making 22.
    const std::size_t more = (out.empty() ? 0 : kDot.size()) + verb.key->size() + 1 + verb.label.size();
    // Stops at the first verb that doesn't fit instead of trying shorter ones, so the line always
    // shows the leading verbs in order. The closing "esc clears" is not counted in the limit.
    if (out.size() + more > SELECTION_PROMPT_MAX) break;
    if (!out.empty()) out += kDot;
    out += *verb.key + " " + verb.label;
  }
  if (out.empty()) return std::nullopt;
  return out + " \u00b7 esc clears";
}

std::optional<std::string> picked(const state::AppState& app) {
  // 1.
  const auto* open = session(app);
  if (open == nullptr) return std::nullopt;
  const Editor& editor = open->editor;
  const std::string sketch = app.front_doc()->sketch_name();
  // 2.
  std::optional<std::uint64_t> dimension;
  // The dimension being edited comes first; a focused one counts only when nothing is selected. A
  // focused relation that is not a dimension falls through to the selection.
  if (const auto entry = editor.dimension_entry(); entry && entry->existing) {
    dimension = entry->existing;
  } else if (editor.selection.empty() && editor.focus) {
    const Constraint* c = editor.sketch.constraints.get(*editor.focus);
    if (c != nullptr && c->is_dimension()) dimension = editor.focus;
  }
  if (dimension) {
    // A formula that is a bare parameter name is shown in place of the dimension's own name.
    auto name = formula_name(editor.sketch, *dimension);
    if (!name) name = props::dimension_name(editor, true, *dimension);
    if (!name) return std::nullopt;
    auto words = reading_named(editor, *dimension, std::move(*name));
    if (!words) return std::nullopt;
    return *words + std::string(kDot) + sketch;
  }
  // 3-4.
  if (editor.selection.empty()) return std::nullopt;
  const auto labels = ordinals(editor);
  std::vector<std::string> words;
  words.reserve(editor.selection.size());
  for (const auto& pick : editor.selection) {
    if (!pick.is_entity()) {
      words.emplace_back("Point");
    } else if (const std::string* label = labels.get(pick.id)) {
      words.push_back(*label);
    } else {
      words.push_back(std::string(editor.sketch.entity_noun(pick.id)) + " " + std::to_string(pick.id));
    }
  }
  std::string text;
  if (words.size() == 1) {
    text = std::move(words.front());
  } else {
    std::vector<std::pair<std::string, std::size_t>> groups;
    for (const auto& word : words) {
      const std::size_t space = word.rfind(' ');
      std::string noun_of = base::lower(space == std::string::npos ? std::string_view(word) : std::string_view(word).substr(0, space));
      const auto at = std::ranges::find_if(groups, [&](const auto& g) { return g.first == noun_of; });
      if (at == groups.end()) {
        groups.emplace_back(std::move(noun_of), 1);
      } else {
        ++at->second;
      }
    }
    for (const auto& [noun_of, count] : groups) {
      if (!text.empty()) text += ", ";
      text += std::to_string(count) + " " + noun_of + (count > 1 ? "s" : "");
    }
  }
  // 5.
  return text + std::string(kDot) + sketch;
}

std::vector<ValueRow> selection_values(const state::AppState& app) {
  std::vector<ValueRow> out;
  const auto* open = session(app);
  const auto* doc = app.front_doc();
  // The session test goes first, as doc is dereferenced only once a session is known to be open.
  if (open == nullptr || doc->armed) return out;
  const Editor& editor = open->editor;
  const auto curves = selected_curves(editor.selection);
  if (curves.empty()) return out;
  // 1.
  if (const auto group = editor.selected_group()) {
    if (const auto* record = editor.sketch.groups.get(*group)) {
      using ombric_sketch::group::GroupKind;
      const double members = static_cast<double>(record->members.size());
      if (std::holds_alternative<GroupKind::Polygon>(record->kind.kind)) {
        out.push_back(ValueRow{.kind = state::document::SketchCount{.name = "Sides", .value = members},
                               .group = *group, .value = members});
      } else if (const auto* linear = std::get_if<GroupKind::LinearPattern>(&record->kind.kind)) {
        // The lower bound of 1 prevents a division by zero when the pattern lists no sources.
        const double per = std::max<double>(1.0, static_cast<double>(linear->sources.size()));
        // Members are divided among the sources and one is added for the originals: 6 members from
        // 2 sources give 3 + 1 = 4 instances. The result is never below 2.
        const double count = std::max(1.0, std::floor(members / per)) + 1.0;
        out.push_back(ValueRow{.kind = state::document::SketchCount{.name = "Instances", .value = count},
                               .group = *group, .value = count});
      } else if (const auto* circular = std::get_if<GroupKind::CircularPattern>(&record->kind.kind)) {
        const double per = std::max<double>(1.0, static_cast<double>(circular->sources.size()));
        const double count = std::max(1.0, std::floor(members / per)) + 1.0;
        out.push_back(ValueRow{.kind = state::document::SketchCount{.name = "Instances", .value = count},
                               .group = *group, .value = count});
      }
    }
  }
  // 2.
  out.push_back(ValueRow{.kind = state::document::SketchRotate{}, .group = 0, .value = 0.0});
  out.push_back(ValueRow{.kind = state::document::SketchScale{}, .group = 0, .value = 1.0});
  return out;
}

}  // namespace tarnel_fe::sketch
