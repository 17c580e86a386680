// Typing with no field open, ending typing, parameter fields and their scrubs, and the card's read-only
// services: the prompt line, the selected thing's problem, and the seams they answer.
#include "tarnel_fe/props/typing.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "base/panic.hpp"
#include "tarnel_fe/engine/command.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/hole.hpp"
#include "tarnel_fe/props/card.hpp"
#include "tarnel_fe/props/table.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"

namespace tarnel_fe::props {

namespace ac = state::action;
using SelItem = ombric_core::selection::item::Item;

namespace {

// The one place where a parameter's field key is built, "param:width" for width. Running scrubs
// are found by comparing this text, so the specs and the tests below must share it.
std::string ty_param_key(std::string_view name) {
  std::string key = "param:";
  key.append(name);
  return key;
}

// The armed command as the engine reads it, on a part design with the engine's services.
std::optional<engine::command::Command> ty_design_command(const state::AppState& app, const state::document::Armed& armed) {
  const auto* dd = state::design::design(app);
  if (dd == nullptr) return std::nullopt;
  return state::command::armed_command(armed);
}

// The slot of the named option in the verb's row of the command option table; none without one.
std::optional<std::uint8_t> ty_option_slot(std::string_view verb, std::string_view option) {
  const auto* row = commands::command_row(verb);
  if (row == nullptr) return std::nullopt;
  for (const auto& slot : row->slots)
    if (slot.label && *slot.label == option) return slot.slot;
  return std::nullopt;
}

}  // namespace

// ---- taking typed text ----

std::string take_digits(keys::Input& input) {
  // Takes this frame's unused text events in order and marks them used. Text that cannot start a
  // value stays unused for other readers. Once a taken text begins with '-' or '=', whatever text
  // follows is taken as well, since a formula may hold names and operators.
  std::string out;
  bool formula = false;
  for (keys::Event& event : input.events) {
    if (event.used || event.kind != keys::Event::Kind::Text) continue;
    if (!formula && !keys::starts_value(event.text)) continue;
    event.used = true;
    if (!event.text.empty() && (event.text[0] == '-' || event.text[0] == '=')) formula = true;
    out += event.text;
  }
  return out;
}

// Enter with Cmd or Ctrl held is left in the input for whoever reads those chords; other modifiers
// make no difference.
bool take_enter_after_digits(keys::Input& input) {
  return input.consume(keys::Key::Enter, [](const keys::Mods& m) { return !m.cmd && !m.ctrl; }) > 0;
}

bool may_type(const state::AppState& app, const keys::Gui& gui, const Mem& mem) {
  return !app.overlay_open() && !mem.fields.edit && !gui.text_focus;
}

// The first match in section and row order wins. The result points into the panel, so it must not
// outlive it.
std::optional<Primary> primary_field(const Panel& panel) {
  for (const Section& section : panel.sections) {
    for (const Row& row : section.rows) {
      const auto* field = std::get_if<Row::Field>(&row.kind);
      if (field != nullptr && field->spec.primary && !field->spec.read_only) return Primary{&field->target, &field->spec};
    }
  }
  return std::nullopt;
}

void type_to_param(keys::Gui& gui, state::AppState& app, Mem& mem) {
  const auto* doc = app.front_doc();
  if (doc == nullptr || doc->selection.size() != 1 || doc->mode == state::document::Mode::Sketch) return;
  // These tests come before take_digits because taking marks the events used: with no parameter to
  // receive them, the digits must stay in the input.
  const auto* param = std::get_if<SelItem::Parameter>(&doc->selection.front().value);
  if (param == nullptr || state::design::design(app) == nullptr || app.design_editors.editing_param) return;
  std::string typed = take_digits(gui.input);
  if (typed.empty()) return;
  // The edit starts with the text already typed, so the first digit is not lost while the queued
  // EditParam waits its turn.
  mem.param_edit = ParamEdit{param->name, std::move(typed), std::nullopt, true};
  app.queue_action(ac::Action{ac::EditParam{param->name}});
}

// Builds a size from digits that may arrive over several frames, with typed_size holding the text
// so far and the time of its last digit.
void type_size(keys::Gui& gui, state::AppState& app, Mem& mem) {
  const std::string typed = take_digits(gui.input);
  const bool enter = take_enter_after_digits(gui.input);
  const double now = gui.now;
  std::optional<std::pair<std::string, double>> held = std::move(mem.typed_size);
  mem.typed_size.reset();
  // More than 1.0 after the last digit, the text starts over. A "1" at 10.0 and a "2" at 10.6 ask
  // for "12"; a "2" at 11.2 asks for "2".
  if (held && now - held->second > 1.0) held.reset();
  if (typed.empty()) {
    // The held text goes back with its old time, so idle frames do not lengthen the wait.
    mem.typed_size = std::move(held);
  } else {
    const std::string asked = (held ? held->first : std::string()) + typed;
    const auto* doc = app.front_doc();
    std::uint64_t standard = 0;
    if (doc != nullptr && doc->armed) {
      if (auto cmd = ty_design_command(app, *doc->armed)) standard = cmd->choice("standard");
    }
    if (const auto size = engine::hole::size_typed(standard, asked)) {
      app.queue_action(ac::Action{ac::Choose{"size", static_cast<std::size_t>(*size)}});
      // A size that has been chosen is still held, because more digits may turn it into a longer
      // one, which then replaces the choice.
      mem.typed_size = std::pair{asked, now};
    } else if (engine::hole::size_begins(standard, asked)) {
      mem.typed_size = std::pair{asked, now};
    } else {
      // Neither a size nor the start of one: typed_size was reset above, so the next digit begins
      // afresh.
      app.queue_action(ac::Action{ac::Toast{size.error()}});
    }
  }
  // Queued after any Choose from the same frame, so the size comes before the finish in the queue.
  if (enter) app.queue_action(ac::Action{ac::Done{}});
}

// Sends the frame's typing to one receiver. The order of the steps decides which, and most steps
// return as soon as they have dealt with the input.
void type_values(keys::Gui& gui, state::AppState& app, const Panel& panel, Mem& mem) {
  // A field opened by typing whose editor does not hold the keyboard yet: digits typed meanwhile join it.
  if (auto& edit = mem.fields.edit; edit && edit->focus && !edit->select_all && !app.overlay_open() && !gui.text_focus) {
    // The open editor now receives the typing, so digits held for a field still to come are
    // dropped instead of turning up later.
    mem.digits.reset();
    edit->text += take_digits(gui.input);
    return;
  }
  if (!may_type(app, gui, mem)) {
    // An overlay, an open field or another text widget has the keyboard, and digits held from
    // before must not surface once it lets go.
    mem.digits.reset();
    return;
  }
  const auto* doc = app.front_doc();
  if (doc == nullptr) return;
  // 1. Nothing armed: the one selected parameter.
  if (!doc->armed) {
    // Held digits wait for the depth field of an armed command; with nothing armed that field will
    // not come.
    mem.digits.reset();
    type_to_param(gui, app, mem);
    return;
  }
  const state::document::Armed& armed = *doc->armed;
  // 2. The primary field.
  const std::optional<Primary> primary = primary_field(panel);
  // 3. A Hole with a type that takes sizes, and no field for them.
  if (armed.command == "Hole" && !primary) {
    // Type 0 is not handled here and goes on to the general steps below.
    if (const auto cmd = ty_design_command(app, armed); cmd && cmd->choice("type") != 0) {
      type_size(gui, app, mem);
      return;
    }
  }
  // 4. The pending end option of an Extrude.
  std::optional<std::string_view> end;
  if (armed.command == "Extrude") {
    // "Through all" is tested first, so it is the one replaced when both options are on.
    if (state::document::Armed::on(armed, "Through all")) end = "Through all";
    else if (state::document::Armed::on(armed, "Up to\u2026")) end = "Up to\u2026";
  }
  if (!end && !primary) {
    // No field can take a value here, so digits are left unused in the input and Enter alone is
    // read.
    if (take_enter_after_digits(gui.input)) app.queue_action(ac::Action{ac::Done{}});
    return;
  }
  // 5. The held digits, then this frame's.
  const bool had_digits = mem.digits.has_value();
  // Held digits come first: a "1" kept from the last frame and a "2" now make "12".
  std::string typed = mem.digits.value_or(std::string());
  mem.digits.reset();
  typed += take_digits(gui.input);
  const bool enter = take_enter_after_digits(gui.input);
  // 6. Nothing typed.
  if (typed.empty()) {
    if (end && !primary && enter) app.queue_action(ac::Action{ac::Done{}});
    return;
  }
  // 7. The end option gives way to a depth first.
  if (!primary) {
    // The slot is pressed on the first frame of digits only. On later frames the digits keep
    // waiting for the field, and pressing again would be a second press of the same option.
    if (!had_digits) {
      const std::optional<std::uint8_t> slot = ty_option_slot(armed.command, *end);
      if (!slot) {
        // The verb has no such slot to press, so the typed text is let go and Enter still finishes
        // the command.
        if (enter) app.queue_action(ac::Action{ac::Done{}});
        return;
      }
      app.queue_action(ac::Action{ac::PressSlot{*slot}});
    }
    // Held until the panel shows a primary field; step 5 then puts them in front of what that
    // frame brings.
    mem.digits = std::move(typed);
    return;
  }
  // 8. Typing goes on in the field's editor.
  if (!enter) {
    // Opens the editor with the text typed so far. Until it holds the keyboard, the first branch
    // of this method adds further digits to it.
    fields::FieldMem::begin(mem.fields, primary->spec->key, std::move(typed), false, primary->spec->value);
    return;
  }
  // 9. Typed and entered in one frame: committed at once.
  const auto read = fields::ValueSpec::evaluate(*primary->spec, typed, front_scope(app));
  fields::FieldOut out = read ? fields::FieldOut{fields::Commit{std::nullopt, read->value, primary->spec->value, false}}
                              : fields::FieldOut{fields::Refused{false, primary->spec->value,
                                                                 primary->spec->label + " \u00b7 " + read.error()}};
  apply(value_act(*primary->target, out), app, mem, {});
}

// ---- ending typing ----

bool end_typing(ImGuiContext& ctx, bool also_params) {
  // Works on a loaded copy and writes nothing back: typing is ended by taking the keyboard from
  // the active widget. False means that no typing was open.
  const Mem mem = Mem::load(ctx);
  if (!mem.fields.edit && !(also_params && mem.param_edit)) return false;
  ImGuiContext* was = ImGui::GetCurrentContext();
  // ClearActiveID acts on the current context, so the given one is made current for the call and
  // the earlier one put back afterwards.
  ImGui::SetCurrentContext(&ctx);
  ImGui::ClearActiveID();
  ImGui::SetCurrentContext(was);
  return true;
}

bool end_typing(keys::Gui&, bool also_params) {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  return ctx != nullptr && end_typing(*ctx, also_params);
}

// ---- parameter fields ----

fields::ValueSpec param_spec(std::span<const model::Param> params, std::size_t index, std::optional<std::string> note) {
  // Indexing a span is not checked, so a bad index is stopped here: index 3 of 3 parameters
  // throws.
  if (index >= params.size())
    throw base::InternalError("parameter " + std::to_string(index) + " of " + std::to_string(params.size()));
  const model::Param& p = params[index];
  fields::ValueSpec spec;
  spec.key = ty_param_key(p.name);
  spec.label = p.name;
  spec.note = std::move(note);
  // Needs the whole list, not just this parameter, which is why the method takes the span and an
  // index.
  spec.dependents = blocked(params, p.name);
  spec.formula = p.formula;
  spec.value = p.value;
  spec.own_name = p.name;
  spec.key_mark = p.key;
  spec.kind = expr::of_measure(p.measure);
  return spec;
}

std::string param_text(expr::Kind kind, double value) {
  std::string text = expr::trimmed(6, value);
  if (kind == expr::Kind::Length) text.append(" ").append(expr::length_suffix());
  else if (kind == expr::Kind::Angle) text.append("\u00b0");
  return text;
}

std::optional<ac::Action> param_scrubbed(const std::optional<fields::FieldOut>& out, bool cancelled,
                                         std::string_view name, expr::Kind kind) {
  if (!out) return std::nullopt;
  // A live value moves the preview, or takes it away when the scrub was cancelled: ScrubPartParam
  // without a value ends the preview. Only a Commit sets the parameter for good.
  if (const auto* live = std::get_if<fields::Live>(&*out)) {
    if (cancelled) return ac::Action{ac::ScrubPartParam{std::string(name), std::nullopt}};
    return ac::Action{ac::ScrubPartParam{std::string(name), live->value}};
  }
  if (const auto* commit = std::get_if<fields::Commit>(&*out))
    return ac::Action{ac::SetPartParam{std::string(name), param_text(kind, commit->value)}};
  // What is neither Live nor Commit must be Refused here; std::get throws on anything else.
  return ac::Action{ac::Toast{std::get<fields::Refused>(*out).message}};
}

// True in the frame Esc is pressed, and also while the stored scrub of this parameter carries its
// cancelled mark.
bool scrub_cancelled(const keys::Gui& gui, const fields::FieldMem& fields, std::string_view name) {
  if (keys::esc_pressed(gui)) return true;
  return fields.scrub && fields.scrub->cancelled && fields.scrub->key == ty_param_key(name);
}

namespace {

// A scrub of that key is running and has moved: the design shows its preview.
bool ty_live_scrub(const fields::FieldMem& fields, std::string_view key) {
  return fields.scrub && fields.scrub->key == key && fields.scrub->moved && !fields.scrub->cancelled;
}

// A previewing scrub that ended without a commit (released where it started) ends the preview.
std::optional<ac::Action> ty_scrub_ended(bool was_live, const fields::FieldMem& fields, std::string_view key,
                                         std::string_view name) {
  // A scrub still stored under this key is not over yet; one that is gone, or replaced by another
  // key, is.
  if (!was_live || (fields.scrub && fields.scrub->key == key)) return std::nullopt;
  return ac::Action{ac::ScrubPartParam{std::string(name), std::nullopt}};
}

// Carries just what a scrub needs. Unlike param_spec it has no formula, note or dependents, so the
// parameter list is not required.
fields::ValueSpec ty_scrub_spec(std::string_view name, expr::Kind kind, double value) {
  fields::ValueSpec spec;
  spec.key = ty_param_key(name);
  spec.label = std::string(name);
  spec.value = value;
  spec.kind = kind;
  return spec;
}

}  // namespace

std::optional<ac::Action> scrub_param(fields::Ui& ui, const fields::DragSense& drag, const layout::Rect& row,
                                      std::string_view name, expr::Kind kind, double value) {
  // Rows without drag activity leave before the memory is loaded, which keeps idle rows cheap.
  if (!drag.began && !drag.dragging && !drag.released) return std::nullopt;
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  if (ctx == nullptr) return std::nullopt;
  // A copy is changed and stored at the end. A return added between here and the store would lose
  // the scrub's progress.
  Mem mem = Mem::load(*ctx);
  const fields::ValueSpec spec = ty_scrub_spec(name, kind, value);
  mem.fields.keys.push_back(spec.key);
  // Read before scrub_step, which may drop the scrub; the comparison afterwards needs to know
  // whether a preview was showing.
  const bool was_live = ty_live_scrub(mem.fields, spec.key);
  const std::optional<fields::FieldOut> out = fields::scrub_step(ui, drag, spec, mem.fields, (row.y0 + row.y1) / 2);
  // After the step the stored scrub may be gone or belong to another key, so the anchor is set
  // only on this row's own.
  if (mem.fields.scrub && mem.fields.scrub->key == spec.key) mem.fields.scrub->anchor = row.x1;
  std::optional<ac::Action> action = param_scrubbed(out, scrub_cancelled(ui.gui, mem.fields, name), name, kind);
  // Asked only when the step gave no action, so that a commit's SetPartParam is not replaced by
  // the end of the preview.
  if (!action) action = ty_scrub_ended(was_live, mem.fields, spec.key, name);
  Mem::store(std::move(mem), *ctx);
  return action;
}

// The same sequence as scrub_param, but on the caller's memory, so nothing is loaded or stored
// here and the caller keeps the changes.
std::optional<Act> param_scrub(fields::Ui& ui, const layout::Rect& rect, std::string_view name, expr::Kind kind,
                               double value, Mem& mem) {
  const fields::ValueSpec spec = ty_scrub_spec(name, kind, value);
  mem.fields.keys.push_back(spec.key);
  const bool was_live = ty_live_scrub(mem.fields, spec.key);
  const fields::ScrubSense sense = fields::scrub_handle(ui, rect, spec, mem.fields, (rect.y0 + rect.y1) / 2);
  auto action = param_scrubbed(sense.out, scrub_cancelled(ui.gui, mem.fields, name), name, kind);
  if (!action) action = ty_scrub_ended(was_live, mem.fields, spec.key, name);
  if (!action) return std::nullopt;
  return Act::app(std::move(*action));
}

std::optional<std::string> scrub_reading(ImGuiContext& ctx, std::string_view name) {
  const Mem mem = Mem::load(ctx);
  const auto& scrub = mem.fields.scrub;
  // The same conditions as for a live preview, so the reading shows exactly while the scrub has
  // moved and is not cancelled.
  if (!scrub || scrub->key != ty_param_key(name) || !scrub->moved || scrub->cancelled) return std::nullopt;
  return expr::with_unit(scrub->kind, scrub->value);
}

// ---- prompt and problem ----

bool value_drag(const state::AppState& app, state::document::DocId id) {
  const auto found = app.designs.find(id);
  // The design's own flag answers for any document; the field memory below says nothing of which
  // document it belongs to, so it counts for the front one only.
  if (found != app.designs.end() && found->second != nullptr && found->second->scrubbing) return true;
  const auto* doc = app.front_doc();
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  if (doc == nullptr || doc->id != id || ctx == nullptr) return false;
  const Mem mem = Mem::load(*ctx);
  return mem.fields.scrub && mem.fields.scrub->moved && !mem.fields.scrub->cancelled;
}

std::optional<std::string> prompt(ImGuiContext& ctx) { return Mem::load(ctx).fields.prompt; }

// Cuts the message at the first listed phrase it contains and puts "It" in front: "Cut 2 removes
// nothing here" becomes "It removes nothing here". Phrases are tried in list order, and a message
// with none of them is returned whole.
std::string problem_words(std::string_view message) {
  for (const std::string_view phrase : {"removes nothing", "splits nothing", "reaches the part with only"}) {
    const std::size_t at = message.find(phrase);
    if (at != std::string_view::npos) return "It " + std::string(message.substr(at));
  }
  return std::string(message);
}

namespace {

std::optional<std::string> ty_unbolded(std::optional<std::string> text) {
  if (!text) return text;
  // The search goes on from the place just erased, so marks that close up there are found too:
  // "****" leaves nothing.
  for (std::size_t at = text->find("**"); at != std::string::npos; at = text->find("**", at)) text->erase(at, 2);
  return text;
}

std::optional<std::string> ty_design_problem(const state::AppState& app, const SelItem& item) {
  const auto* dd = state::design::design(app);
  if (dd == nullptr) return std::nullopt;
  if (item.kind() != ombric_core::selection::item::ItemKind::Feature &&
      item.kind() != ombric_core::selection::item::ItemKind::Sketch)
    return std::nullopt;
  const std::optional<std::uint64_t> id = state::document::feature_of(item);
  if (!id) return std::nullopt;
  // The reason a feature is broken comes before its warnings, and warnings before notes; only the
  // first of each list is shown.
  if (auto why = broken_why(app, *id)) return why;
  const auto& part = dd->part();
  const auto at = part.state.find(*id);
  // The position comes from the state, so it is checked against the results before it is used as
  // an index into them.
  if (!at || *at >= part.results.size()) return std::nullopt;
  const auto& result = part.results[*at];
  if (!result.warnings.empty()) return problem_words(result.warnings.front());
  if (!result.notes.empty()) return problem_words(result.notes.front());
  return std::nullopt;
}

}  // namespace

std::optional<std::string> problem(const state::AppState& app) {
  const auto* doc = app.front_doc();
  if (doc == nullptr || doc->selection.size() != 1) return std::nullopt;
  if (doc->model.kind == model::ModelKind::Assembly) {
    // An assembly's own problem comes first; when it has none, the selected item is looked up in
    // the design as for a part.
    if (auto said = asm_problem(app)) return ty_unbolded(std::move(said));
  }
  return ty_unbolded(ty_design_problem(app, doc->selection.front()));
}

// Fills the hooks through which the state side reaches this code. The lambdas capture nothing and
// look up the document on each call, so they can be installed once and stay valid as documents
// change.
void install(state::Seams& seams) {
  seams.inspector.drive_sentence = [](const state::AppState& app,
                                      const std::string& name) -> std::optional<std::string> {
    const auto* doc = app.front_doc();
    if (doc == nullptr) return std::nullopt;
    return table::Drive::sentence(table::Drive::of(doc->model, name));
  };
  seams.inspector.file_problem = [](const state::AppState& app) { return problem(app); };
  seams.inspector.value_drag = [](const state::AppState& app, state::document::DocId id) {
    return value_drag(app, id);
  };
}

}  // namespace tarnel_fe::props
