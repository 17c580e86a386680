// Sketch mode filled into the command flow's services and the state's seams.
#include "tarnel_fe/sketch/install.hpp"

#include <string>
#include <utility>
#include <variant>

#include "ombric_core/form.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/sketch/dims.hpp"
#include "tarnel_fe/sketch/finish.hpp"
#include "tarnel_fe/sketch/offers.hpp"
#include "tarnel_fe/sketch/project.hpp"
#include "tarnel_fe/sketch/frame.hpp"
#include "tarnel_fe/sketch/fix.hpp"
#include "ombric_sketch/editor/host.hpp"
#include "tarnel_fe/sketch/history.hpp"
#include "tarnel_fe/sketch/io.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/sketch/sketch3.hpp"
#include "tarnel_fe/sketch/conflict.hpp"
#include "tarnel_fe/sketch/curves.hpp"
#include "tarnel_fe/sketch/prompt.hpp"
#include "tarnel_fe/sketch/typed.hpp"
#include "tarnel_fe/sketch/slots.hpp"
#include "tarnel_fe/sketch/start.hpp"
#include "tarnel_fe/sketch/subject.hpp"
#include "tarnel_fe/sketch/text.hpp"
#include "tarnel_fe/sketch/verbs.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"

namespace tarnel_fe::sketch {

namespace {

namespace ac = state::action;

// The verbs, picks, slots, settings and curve clicks of the open sketch; false without one or for other kinds.
bool act_on_picks(state::AppState& app, const ac::Action& action) {
  using ombric_sketch::editor::host::Command;
  // False lets act go on to the kinds it answers without a session, such as SketchEdit.
  if (session(app) == nullptr) return false;
  if (const auto* verb = ac::get_if<ac::SketchCommand>(&action)) {
    run_verb(app, verb->verb);
  } else if (const auto* relation = ac::get_if<ac::SketchRelation>(&action)) {
    // The outcome is not passed on: true at the end means that the kind of action was known, not
    // that the sketch changed.
    static_cast<void>(pick_relation(app, relation->id));
  } else if (const auto* curve = ac::get_if<ac::SketchCurve>(&action)) {
    pick_curve(app, curve->id);
  } else if (const auto* slot = ac::get_if<ac::SketchSlot>(&action)) {
    // Slots by their number, from 1, as the rows show it.
    slot_command(app, Command{Command::FocusSlot{slot->slot}});
  } else if (const auto* unpick = ac::get_if<ac::SketchUnpick>(&action)) {
    slot_command(app, Command{Command::RemoveFromSlot{unpick->slot, unpick->pick}});
  } else if (const auto* setting = ac::get_if<ac::SketchSetting>(&action)) {
    // A number above OffsetBase is swallowed as handled, so the cast below is not given a value
    // past that enumerator.
    if (setting->setting > static_cast<std::uint16_t>(ombric_sketch::editor::settings::SettingId::OffsetBase)) return true;
    set_setting(app, static_cast<ombric_sketch::editor::settings::SettingId>(setting->setting), setting->value);
  } else if (const auto* click = ac::get_if<ac::SketchCurveClick>(&action)) {
    static_cast<void>(curves::click(app, click->point[0], click->point[1]));
  } else if (const auto* edit = ac::get_if<ac::SketchEdit>(&action)) {
    run_verb(app, edit->verb);
  } else {
    return false;
  }
  return true;
}

// What the command surfaces read of the open sketch: its verbs, and the armed tool's slots.
std::optional<opbar::verbs::SketchFacts> facts(const state::AppState& app) {
  // No session gives no facts at all, which differs from an open sketch whose lists happen to be
  // empty.
  if (session(app) == nullptr) return std::nullopt;
  opbar::verbs::SketchFacts out;
  for (auto& verb : verbs(app)) {
    // A verb without a key gets an empty key text. The reason stays optional, so that an available
    // verb and a dimmed one can be told apart.
    out.verbs.push_back(opbar::verbs::SketchVerb{
        .key = verb.key.value_or(""), .label = kept_label(verb.label), .why = std::move(verb.why)});
  }
  out.project = project_reason(app);
  // The rows keep the order of pick_slots, because a SketchSlot action names its slot by position.
  for (auto& row : pick_slots(app)) {
    out.slots.push_back(opbar::verbs::SketchSlot{.name = std::string(row.name), .picks = std::move(row.picks),
                                                 .current = row.active});
  }
  return out;
}

// The armed tool has something for the card: settings, slots, a text, or a conic picked.
bool task(const state::AppState& app) {
  const auto* open = session(app);
  if (open == nullptr) return false;
  // Any one of the four is enough. monostate is the text subject's way of saying that no text is
  // concerned.
  return !open->editor.settings().empty() || !open->editor.pick_slots().empty() ||
         !std::holds_alternative<std::monostate>(text::subject(app)) || curves::picked_conic(app).has_value();
}

// The open sketch needs the card: picked curves, a focused item, a sketch that does not solve, a dynamic mirror.
bool attention(const state::AppState& app) {
  const auto* open = session(app);
  if (open == nullptr) return false;
  const auto& editor = open->editor;
  // Any one of these is enough, so a sketch that fails to solve asks for the card even with
  // nothing picked or focused.
  return !selected_curves(editor.selection).empty() || editor.focus.has_value() || !editor.report.solved() ||
         editor.dynamic_mirror.has_value();
}

// The dimension, fix, close-gaps, copy and project actions; some of them come from the model view, with no
// sketch open. False for other kinds.
bool act_on_dimensions(state::AppState& app, const ac::Action& action) {
  // Every branch tests for a different kind, so their order does not matter. True means the kind
  // was recognised; whether the change worked is not reported here.
  if (const auto* accept = ac::get_if<ac::AcceptSuggestion>(&action)) {
    dims::accept(app, accept->index);
  } else if (const auto* arc = ac::get_if<ac::SketchArcCondition>(&action)) {
    dims::set_arc_condition(app, arc->a, arc->b, arc->condition);
  } else if (const auto* rename = ac::get_if<ac::RenameDimension>(&action)) {
    rename_dimension(app, rename->name);
  } else if (const auto* set = ac::get_if<ac::SetSketchDimension>(&action)) {
    set_finished_dimension(app, set->feature, set->dimension, set->formula, set->value);
  } else if (const auto* fix = ac::get_if<ac::FixOpenSketch>(&action)) {
    fix_open(app, fix->fix);
  } else if (const auto* finished = ac::get_if<ac::FixSketch>(&action)) {
    fix_finished(app, finished->sketch, finished->fix);
  } else if (const auto* ends = ac::get_if<ac::SketchOpenEnds>(&action)) {
    show_open_ends(app, ends->sketch);
  } else if (const auto* gaps = ac::get_if<ac::SketchCloseGaps>(&action)) {
    close_gaps(app, gaps->sketch);
  } else if (const auto* copy = ac::get_if<ac::SketchCopy>(&action)) {
    // The curve's position in the open session's list of other sketches' curves.
    copy_other(app, static_cast<std::size_t>(copy->sketch));
  } else if (const auto* projected = ac::get_if<ac::SketchProject>(&action)) {
    using ombric_part::feature::LinkSource;
    // The action holds a face or an edge. A further alternative in that variant would need its own
    // branch, since std::get in the other one throws for anything but an edge.
    if (const auto* face = std::get_if<ombric_part::feature::FaceRef>(&projected->what)) {
      project(app, LinkSource{LinkSource::Face{*face}});
    } else {
      project(app, LinkSource{LinkSource::Edge{std::get<ombric_part::feature::EdgeRef>(projected->what)}});
    }
  } else {
    return false;
  }
  return true;
}

// The sketch-mode actions the dispatcher hands over: typed text and heights for the text card, a click
// placing the pending text, and removing a picture.
bool act(state::AppState& app, const ac::Action& action) {
  // Comes before everything that asks for a session, so that an action sent from the model view is
  // taken with no sketch open.
  if (act_on_dimensions(app, action)) return true;
  // The open 3D sketch's panel: a command by its code, the drawing plane.
  if (const auto* three = ac::get_if<ac::Sketch3>(&action)) {
    // One code carries both the command's number and its argument, and decode splits them for run.
    const auto [number, argument] = sketch3::decode(three->verb);
    sketch3::run(app, number, argument);
    return true;
  }
  if (const auto* plane = ac::get_if<ac::Sketch3Plane>(&action)) {
    sketch3::set_plane(app, plane->plane);
    return true;
  }
  if (const auto* typed = ac::get_if<ac::SketchText>(&action)) {
    text::set_content(app, typed->text);
    return true;
  }
  if (const auto* click = ac::get_if<ac::PlaceText>(&action)) {
    // A click places text only while "Text" is armed.
    if (std::holds_alternative<text::Armed>(text::subject(app))) text::place(app, click->point[0], click->point[1]);
    return true;
  }
  if (const auto* picture = ac::get_if<ac::RemovePicture>(&action)) {
    // io::run first records any earlier changes and then the removal under this name, so undoing
    // the step affects nothing but the picture. If the editor leaves a message instead, that is
    // shown as a refusal and no named step is written.
    io::run(app,
            ombric_sketch::editor::host::Command{
                ombric_sketch::editor::host::Command::RemovePicture{.picture = picture->picture}},
            "Remove picture");
    return true;
  }
  // False from here means either an unknown kind or no session, so the checks that follow have to
  // hold for both.
  if (act_on_picks(app, action)) return true;
  // The Edit menu's sketch rows with no sketch open do nothing.
  if (ac::holds_alternative<ac::SketchEdit>(action)) return true;
  // Nothing above has checked for a session on behalf of this kind, so set_value is reached with
  // or without one.
  if (const auto* value = ac::get_if<ac::SketchValue>(&action)) {
    set_value(app, value->kind, value->value);
    return true;
  }
  if (ac::holds_alternative<ac::ShowConstraints>(action)) {
    show_constraints(app);
    return true;
  }
  // Tells the caller that none of the sketch handlers knew the action.
  return false;
}

// K on the picks: the verb they allow, dimmed with its reason, or carried out as one named step.
bool fix_or_unfix(state::AppState& app) {
  auto* open = session_mut(app);
  if (open == nullptr) return false;
  const auto verb = fix_verb(open->editor);
  // No pick leads to a point that could be fixed, so the request is left unclaimed.
  if (!verb) return false;
  // A dimmed verb still counts as handled: the user is told the reason, and nothing else gets to
  // act on the request.
  if (verb->why) {
    app.toast(verb->label + " \u00b7 " + *verb->why);
    return true;
  }
  // Changes not yet recorded become a step of their own first, so that the one written below holds
  // the fix alone.
  note(app);
  // Fetched again, so that no pointer is carried across a call that itself works on the session.
  open = session_mut(app);
  // The label picked by fix_verb also sets the direction: if any picked point is fixed it reads
  // "Unfix", and the Fixed constraints on all the picked points go. A failure is shown and leaves
  // no step.
  if (auto done = fix_selection(open->editor, verb->label == "Fix"); !done) {
    app.toast(verb->label + " \u00b7 " + done.error());
    return true;
  }
  note(app, verb->label);
  return true;
}

}  // namespace

// Fills the hooks through which the command flow reaches sketch mode. The lambdas capture nothing
// and get the state with each call, so a hook holds no pointer that could go stale.
void install(state::command::Engine& engine) {
  engine.sketch_start = [](state::AppState& app) -> state::command::SketchStart {
    // Three outcomes are folded into one variant: an empty optional becomes monostate, an error
    // its own value, and success the started sketch. The optional has to be tested before the
    // result inside it is looked at.
    auto started = start(app);
    if (!started) return std::monostate{};
    if (!*started) return std::move(started->error());
    return std::move(**started);
  };
  engine.placement_of = [](const state::AppState& app, const Item& item) -> std::optional<SketchFrame> {
    const auto* design = state::design::design(app);
    // The item is led through placement, plane and frame, each of which needs the one before, and
    // the first that is missing ends in nullopt. The unqualified name here is the free function,
    // not the hook being filled, so the lambda does not call itself.
    const auto placement = placement_of(app, item);
    if (design == nullptr || !placement) return std::nullopt;
    const auto plane = ombric_core::form::placement_plane(design->part(), *placement);
    if (!plane) return std::nullopt;
    auto framing = frame_of(app, design->part(), *placement, *plane);
    if (!framing) return std::nullopt;
    return std::move(*framing);
  };
  engine.takes_through_corner = [](const state::AppState& app, const Item& item) {
    return takes_through_corner(app, item);
  };
  engine.through_corner = [](state::AppState& app, const Item& item) { return through_corner(app, item); };
  engine.flat_face = [](const state::AppState& app, const Item& item) { return flat_face(app, item); };
  // The result of edit is dropped, so whoever calls this hook does not learn from it whether the
  // sketch was opened.
  engine.sketch_edit = [](state::AppState& app, std::uint64_t feature) { static_cast<void>(edit(app, feature)); };
  engine.corner_ask = [](const state::AppState& app) { return corner_ask(app); };
  engine.sketch_blocked = [](const state::AppState& app) -> std::optional<std::string> {
    auto held = blocked(app);
    // Any state other than Held counts as not blocked, and its text is not passed on.
    if (held.is != Blocked::Is::Held) return std::nullopt;
    return std::move(held.why);
  };
  engine.sketch_finish = [](state::AppState& app) { return finish(app); };
  engine.sketch_clear_pending = [](state::AppState& app) {
    auto* open = session_mut(app);
    // True means that there were clicks to drop, so the caller can tell a cancelled curve from
    // having had nothing to cancel.
    if (open == nullptr || open->curve_clicks.empty()) return false;
    open->curve_clicks.clear();
    return true;
  };
  engine.sketch_value_open = [](const state::AppState& app) {
    const auto* open = session(app);
    if (open == nullptr) return false;
    const auto& editor = open->editor;
    // A value is open while a dimension is being entered, and also when the focused constraint is
    // a dimension. The focus is just an id and may not be found in the sketch, hence the null test
    // below.
    if (editor.dimension_entry()) return true;
    const auto* focused = editor.focus ? editor.sketch.constraints.get(*editor.focus) : nullptr;
    return focused != nullptr && focused->is_dimension();
  };
  engine.just_finished = [](state::AppState& app, std::uint64_t feature) { return just_finished(app, feature); };
  // The flag and the id go together: false with no feature starts a new 3D sketch, true with an id
  // reopens that feature.
  engine.sketch3_open = [](state::AppState& app) { sketch3::open(app, false, std::nullopt); };
  engine.sketch3_edit = [](state::AppState& app, std::uint64_t feature) { sketch3::open(app, true, feature); };
  engine.sketch3_slot = [](state::AppState& app, std::uint8_t first, std::uint8_t second) {
    sketch3::run(app, first, second);
  };
  engine.sketch3_done = [](state::AppState& app) { return sketch3::done(app, false); };
  engine.sketch3_blocked = [](const state::AppState& app) { return sketch3::blocked(app); };
  engine.sketch_verb = [](state::AppState& app, std::string_view label) {
    // The labels below all act on the open sketch. False for no session or another label leaves
    // the verb to the caller.
    if (session(app) == nullptr) return false;
    if (label == "Fix" || label == "Unfix") return fix_or_unfix(app);
    if (label == "Text along line" || label == "Explode text") {
      text::run(app, label);
      return true;
    }
    return false;
  };
}

// Fills the seams through which the state calls sketch code. Nothing is read from a sketch here;
// that happens when a seam is called with the state.
void install(state::Seams& seams) {
  seams.sketch.drawn_sketch = [](const state::AppState& app, DocId doc) { return drawn(app, doc); };
  seams.sketch.corner_prompt = [](const state::AppState& app) { return corner_prompt(app); };
  seams.sketch.sketch_history = [](state::AppState& app, bool redo) { history(app, redo); };
  seams.sketch.with_drawn_sketch = [](const state::AppState& app, DocId doc) { return with_drawn(app, doc); };
  seams.sketch.sketch_exported = [](const state::AppState& app) -> std::expected<std::string, std::string> {
    auto found = io::exported(app);
    // exported also hands back a pointer to the sketch. This seam passes on the name alone, or the
    // reason why there is nothing to export.
    if (!found) return std::unexpected(std::move(found.error()));
    return std::move(found->first);
  };
  seams.sketch.sketch_export = [](const state::AppState& app, state::files::SketchFile kind)
      -> std::expected<std::pair<std::string, std::vector<std::uint8_t>>, std::string> {
    auto made = io::export_(app, kind);
    if (!made) return std::unexpected(std::move(made.error()));
    // The export is made as text, while the seam deals in bytes; the characters are copied one by
    // one without changing the encoding.
    return std::pair{std::move(made->first), std::vector<std::uint8_t>(made->second.begin(), made->second.end())};
  };
  seams.sketch.sketch_insert = [](state::AppState& app, state::files::SketchFile kind, const state::files::Path& path) {
    io::insert(app, kind, path);
  };
  // Of these four, act alone may change the state; the other three read it through a const
  // reference.
  seams.sketch.sketch_action = act;
  seams.sketch.sketch_task = task;
  seams.sketch.sketch_attention = attention;
  seams.sketch.sketch_facts = facts;
  seams.sketch.sketch_more = [](const state::AppState& app, std::string_view name) -> std::optional<state::SketchTool> {
    // The answer is nothing, a reason why the tool cannot run, or an action. std::get comes last
    // because it throws for the first two.
    auto known = more(app, name);
    if (std::holds_alternative<std::monostate>(known)) return std::nullopt;
    if (auto* reason = std::get_if<std::string>(&known))
      return state::SketchTool{.action = std::nullopt, .reason = std::move(*reason)};
    return state::SketchTool{.action = std::move(std::get<ac::Action>(known)), .reason = std::nullopt};
  };
  seams.sketch.sketch_edit_rows = [](const state::AppState& app) { return edit_rows(app); };
  seams.sketch.sketch_prompt = [](const state::AppState& app) -> std::optional<std::string> {
    // The 3D sketch is asked first; the prompt of the plane sketch is used when it has none.
    if (auto three = sketch3::prompt(app)) return three;
    return prompt(app);
  };
  seams.sketch.sketch3_run = [](state::AppState& app, state::SketchSeams::Sketch3Step step) {
    // Undo and redo of a 3D sketch are commands of its own, sent by their codes, and do not pass
    // through the steps that history keeps.
    sketch3::run(app, step == state::SketchSeams::Sketch3Step::Redo ? sketch3::kRedo : sketch3::kUndo, 0);
  };
  seams.sketch.sketch_picked = [](const state::AppState& app) { return picked(app); };
  seams.sketch.sketch_add_param = [](state::AppState& app, const std::string& name, const std::string& text) {
    return add_param(app, name, text);
  };
  // These two sources belong to props and not to the seams passed in, so a later call replaces
  // them whichever seams object it is given.
  props::hint_sources().calibrate_prompt = [](const ombric_sketch::editor::Editor& editor) -> std::optional<std::string> {
    return calibrate_prompt(editor);
  };
  props::hint_sources().tool_how = [](const state::AppState& app) -> std::optional<std::string> {
    // The words are copied into a string that the caller owns.
    if (auto how = tool_how(app)) return std::string(*how);
    return std::nullopt;
  };
}

}  // namespace tarnel_fe::sketch
