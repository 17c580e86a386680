// The 3D sketch mode: opening, commands by number, keys, the drawing plane, Done's reason, the prompt line
// and finishing the sketch into its design.
#include "tarnel_fe/sketch/sketch3.hpp"

#include <algorithm>
#include <utility>

#include "ombric_core/sketch3_mode.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/generic.hpp"
#include "tarnel_fe/navigator/look.hpp"
#include "tarnel_fe/sketch/keys.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"

namespace tarnel_fe::sketch::sketch3 {

namespace {

using ombric_core::sketch3_mode::Sketch3Session;
using ombric_sketch::editor::InputEvent;
using ombric_sketch::editor::KeyCode;
using ombric_sketch::sketch3d::model::Axis3;
using ombric_sketch::sketch3d::tools::Relation3;
using ombric_sketch::sketch3d::tools::Tool3;
using tarnel_fe::keys::Event;
using tarnel_fe::keys::Input;
using tarnel_fe::keys::Key;

constexpr std::string_view kDot = " \u00b7 ";
constexpr std::string_view kTools = "L Line, N Spline, A Arc";

// Maps the relation's argument to its value. The numbers are shared with command_of() and with the
// panel's list of relations, so reordering the cases changes what existing callers ask for.
Relation3 relation_at(std::uint8_t argument) {
  switch (argument) {
    case 0: return Relation3::Coincident{};
    case 1: return Relation3::Along{Axis3::X};
    case 2: return Relation3::Along{Axis3::Y};
    case 3: return Relation3::Along{Axis3::Z};
    case 4: return Relation3::Tangent{};
    case 5: return Relation3::Fix{};
    case 6: return Relation3::Parallel{};
    case 7: return Relation3::Perpendicular{};
    case 8: return Relation3::Equal{};
    case 9: return Relation3::Midpoint{};
    // Takes 10 and whatever lies above it; command_of() turns down arguments from kRelationCount
    // on before it calls here.
    default: return Relation3::OnPlane{};
  }
}

// Why a disabled command cannot run.
std::string_view reason(std::uint8_t number) {
  // run() asks for this text only after the editor has listed the command as disabled, so the
  // cases name what is lacking and the default speaks for the commands that work on picks.
  switch (number) {
    case kDimension: return "pick a line, an arc, or two points";
    case kBendRadius: return "no sharp corner between two lines";
    case kFullyDefine: return "nothing can move";
    default: return "the picks don't take it";
  }
}

// Looks up by id instead of keeping a pointer, and gives null once the tab has closed.
state::document::Document* document_of(state::AppState& app, state::document::DocId id) {
  for (auto& doc : app.tabs) {
    if (doc.id == id) return &doc;
  }
  return nullptr;
}

// The window's 3D session is open in its document (that tab has "3D Sketch" armed) and holds changes.
std::optional<std::string> unsaved(state::AppState& app) {
  // There is one 3D session for the whole window, held with the id of its document, so the
  // document it belongs to need not be the one in front.
  if (!app.sketches.three) return std::nullopt;
  const auto& [id, held] = *app.sketches.three;
  const auto* doc = document_of(app, id);
  // A session whose tab has closed or has something else armed no longer counts as open, and
  // open() may then replace it.
  if (doc == nullptr || !doc->armed || doc->armed->command != kTitle) return std::nullopt;
  // The sketches are compared by value, so a sketch changed and then brought back to what it was
  // counts as having no changes.
  if (held.editor.sketch == held.as_opened) return std::nullopt;
  return doc->armed->name.value_or(std::string(kTitle));
}

void send_key(Editor3& editor, KeyCode::Named key) {
  editor.input(InputEvent{InputEvent::Key{.modifiers = {}, .key = KeyCode::named(key)}});
}

std::string_view hint(Tool3 tool) {
  switch (tool) {
    case Tool3::Line: return "Click points in space \u00b7 tab turns the drawing plane";
    case Tool3::CenterpointArc: return "Click the centre, the start, then the end";
    case Tool3::Spline: return "Click the points it passes through \u00b7 \u23ce ends it";
    case Tool3::Point: return "Click where the point goes";
    case Tool3::Trim: return "Click the piece to take away";
    // An empty hint tells prompt() to show the tool's name with the escape note alone.
    default: return {};
  }
}

}  // namespace

// Turns a command number and its argument into an editor command, or none when the number is
// unknown or the argument is out of range. The argument matters for kTool and kRelation and is
// ignored by the rest.
std::optional<Command3> command_of(std::uint8_t number, std::uint8_t argument) {
  switch (number) {
    case kTool:
      // The range is tested before the cast, so the cast can't make a tool number past the last
      // one.
      if (argument >= ombric_sketch::sketch3d::tools::TOOL3_COUNT) return std::nullopt;
      return Command3::Tool{static_cast<Tool3>(argument)};
    case kUndo: return Command3::Undo{};
    case kRedo: return Command3::Redo{};
    case kNextPlane: return Command3::NextPlane{};
    case kFinish: return Command3::Finish{};
    case kDelete: return Command3::Delete{};
    case kConstruction: return Command3::Construction{};
    case kRelation:
      if (argument >= kRelationCount) return std::nullopt;
      return Command3::Relation{relation_at(argument)};
    case kDimension: return Command3::SmartDimension{};
    case kDrawOnPlane: return Command3::DrawOnPlane{};
    case kBendRadius: return Command3::BendRadius{};
    case kSelectOther: return Command3::SelectOther{};
    case kFullyDefine: return Command3::FullyDefine{};
    default: return std::nullopt;
  }
}

// Packs the number into the high four bits and the argument into the low four: 7 and 10 give 7 *
// 16 + 10 = 122. Both must be below 16, as a larger number loses its top bits in the cast and a
// larger argument in the mask.
std::uint8_t code(std::uint8_t number, std::uint8_t argument) {
  return static_cast<std::uint8_t>(number * 16U + (argument & 15U));
}

// The inverse of code() for values below 16: 122 gives 122 / 16 = 7 and 122 % 16 = 10.
std::pair<std::uint8_t, std::uint8_t> decode(std::uint8_t code) {
  return {static_cast<std::uint8_t>(code / 16U), static_cast<std::uint8_t>(code % 16U)};
}

// The command must be armed in the front tab and the window's session must belong to that same
// tab; either alone is not enough, since a session can remain after its tab armed something else.
bool active(const state::AppState& app) {
  const auto* doc = app.front_doc();
  return doc != nullptr && doc->armed && doc->armed->command == kTitle && app.sketches.three_of(doc->id);
}

const Sketch3Session* session(const state::AppState& app) {
  // active() is what allows the dereference of three, so the test has to stay in front of it.
  return active(app) ? &app.sketches.three->second : nullptr;
}

Sketch3Session* session_mut(state::AppState& app) { return active(app) ? &app.sketches.three->second : nullptr; }

std::string name(const state::AppState& app) {
  const auto* doc = app.front_doc();
  // The name lives in the armed command, not in the session, so it has to be read before the
  // command is disarmed.
  if (doc != nullptr && doc->armed && doc->armed->name) return *doc->armed->name;
  return std::string(kTitle);
}

std::string plane_name(const Editor3& editor) {
  if (editor.drawing_plane) {
    // A drawing plane that is no longer among the sketch's planes falls through to the base plane
    // instead of being dereferenced.
    if (const auto* plane = editor.sketch.planes.get(*editor.drawing_plane); plane != nullptr) return plane->name;
  }
  return std::string(kBasePlanes[editor.base_plane % 3]);
}

// A command the editor does not list counts as disabled here, while run() refuses only those
// listed as disabled and hands unlisted ones to the editor.
bool enabled(const Editor3& editor, const Command3& command) {
  const auto controls = editor.controls();
  return std::ranges::any_of(controls, [&](const auto& c) { return c.command == command && c.enabled; });
}

// Starts a new 3D sketch or re-opens a feature's. The new session and its name are ready before
// any state changes, so a refusal leaves the armed command and the selection alone.
void open(state::AppState& app, bool edit, std::optional<std::uint64_t> feature) {
  const auto* engine = state::design::design(app);
  auto* doc = app.front_doc();
  if (engine == nullptr || doc == nullptr) return;
  // The window holds a single 3D session, so opening another would overwrite this one and lose its
  // changes.
  if (const auto held = unsaved(app)) {
    app.refuse(std::string(kTitle) + std::string(kDot) + *held + " is still open \u00b7 Done or Cancel it first");
    return;
  }
  const auto& part = engine->part();
  std::optional<Sketch3Session> begun;
  std::string sketch_name;
  std::optional<std::size_t> row;
  if (edit && feature) {
    auto started = Sketch3Session::begin(part, *feature);
    if (!started) {
      app.refuse(std::string(kTitle) + std::string(kDot) + started.error());
      return;
    }
    begun = std::move(*started);
    row = part.state.find(*feature);
    // The row is read without a test, relying on begin() having just succeeded for the same
    // feature.
    sketch_name = part.state.features[*row].name;
  } else {
    begun = Sketch3Session::new_in(part.state.meta.units);
    sketch_name = engine::generic::next_name(part, "sketch3d");
  }
  // Another command armed here is set aside with its way back; an untouched 3D sketch is dropped.
  if (doc->armed && doc->armed->command != kTitle) {
    state::command::set_aside(app);
    // Setting a command aside works on the whole app state, so the document is fetched again
    // instead of trusting the earlier pointer.
    doc = app.front_doc();
  }
  // emplace destroys the session held before; unsaved() has already ruled out one that is open
  // with changes.
  app.sketches.three.emplace(doc->id, std::move(*begun));
  state::document::Armed armed;
  armed.command = std::string(kTitle);
  armed.since = app.now;
  // The row and the feature id stay empty for a new sketch, which is how an armed edit differs
  // from an armed addition.
  armed.edit = row;
  armed.feature = edit ? feature : std::nullopt;
  armed.name = std::move(sketch_name);
  doc->armed = std::move(armed);
  doc->selection.clear();
}

// The common path of buttons and keys into the editor. It does nothing without an active session
// or with an unknown number, and turns a disabled command into a refusal with its reason.
void run(state::AppState& app, std::uint8_t number, std::uint8_t argument) {
  auto* open = session_mut(app);
  if (open == nullptr) return;
  const auto command = command_of(number, argument);
  if (!command) return;
  Editor3& editor = open->editor;
  const std::string label(command->label());
  const auto controls = editor.controls();
  const auto control = std::ranges::find_if(controls, [&](const auto& c) { return c.command == *command; });
  if (control != controls.end() && !control->enabled) {
    app.refuse(label + std::string(kDot) + std::string(reason(number)));
    return;
  }
  // The message is cleared first so that one found after the command can only come from this
  // command, not from an earlier one.
  editor.message.reset();
  editor.command(*command);
  if (editor.message) app.refuse(label + std::string(kDot) + *editor.message);
  if (number == kBendRadius) app.flash("Bend radius \u00b7 pick corners, or none for every sharp one, then type the radius");
}

// Marks the events it acts on as used and leaves the rest for later handling. While a dimension is
// being typed, text and four editing keys go to the entry; otherwise plain key presses act on the
// sketch.
void keys(state::AppState& app, Input& input) {
  if (session(app) == nullptr || input.held.any() || app.overlay_open()) return;
  auto& events = input.events;
  for (std::size_t i = 0; i < events.size(); ++i) {
    // The session is looked up again for each event, because handling the previous one may have
    // changed the app state.
    auto* open = session_mut(app);
    if (open == nullptr) return;
    Editor3& editor = open->editor;
    Event& event = events[i];
    if (event.used) continue;
    // Asked per event, not once per call: if an Enter closes the entry, the events after it in the
    // same batch are already read as commands.
    const bool typing = editor.dimension_entry.has_value();
    if (event.kind == Event::Kind::Text) {
      if (!typing) continue;
      // Each character goes to the entry, its key press with it.
      editor.input(InputEvent{InputEvent::Text{event.text}});
      event.used = true;
      std::size_t at = 0;
      while (at < event.text.size()) {
        std::size_t n = 1;
        while (at + n < event.text.size() && (static_cast<unsigned char>(event.text[at + n]) & 0xC0U) == 0x80U) ++n;
        if (const auto press = keys::press_of(events, events.size(), i, std::string_view(event.text).substr(at, n)))
          events[*press].used = true;
        at += n;
      }
      continue;
    }
    if (event.kind != Event::Kind::Press || event.mods.any()) continue;
    if (typing) {
      std::optional<KeyCode::Named> key;
      switch (event.key) {
        case Key::Enter: key = KeyCode::Named::Enter; break;
        case Key::Escape: key = KeyCode::Named::Escape; break;
        case Key::Backspace: key = KeyCode::Named::Backspace; break;
        case Key::Tab: key = KeyCode::Named::Tab; break;
        default: break;
      }
      // Other presses stay unused here; a press that also produced text is claimed by the text
      // branch above.
      if (!key) continue;
      event.used = true;
      send_key(editor, *key);
      continue;
    }
    switch (event.key) {
      case Key::Tab:
        event.used = true;
        run(app, kNextPlane, 0);
        break;
      case Key::Enter:
        // With no chain to finish ⏎ is left for the routing (Done).
        if (enabled(editor, Command3::Finish{})) {
          event.used = true;
          run(app, kFinish, 0);
        }
        break;
      case Key::Backspace:
      case Key::Delete:
        // The key is used up even when there is nothing to delete, and run() then tells the user
        // why if the command is disabled.
        event.used = true;
        run(app, kDelete, 0);
        break;
      case Key::Escape:
        event.used = true;
        // Escape backs out one step per press: an unfinished chain or a selection goes to the
        // editor first, then the tool is put down. With neither left it only flashes a reminder,
        // so escape does not discard the sketch.
        if (enabled(editor, Command3::Finish{}) || !editor.selection.empty()) {
          send_key(editor, KeyCode::Named::Escape);
        } else if (editor.tool != Tool3::Select) {
          run(app, kTool, 0);
        } else {
          app.flash("\u23ce Done \u00b7 Cancel discards it");
        }
        break;
      default: break;
    }
  }
}

// Reaches a base plane by stepping the editor's own next-plane command and comparing names, so it
// passes through run() like the Tab key does. A plane of 4 wraps to index 1.
void set_plane(state::AppState& app, std::size_t plane) {
  const std::string_view wanted = kBasePlanes[plane % 3];
  // Three steps at most, so the loop ends even if the wanted name does not come up.
  for (int k = 0; k < 3; ++k) {
    const auto* open = session(app);
    if (open == nullptr || plane_name(open->editor) == wanted) return;
    run(app, kNextPlane, 0);
  }
}

// Gives the reason Done can't commit, which is a sketch with no entities. None means either that
// nothing stands in the way or that no session is active.
std::optional<std::string> blocked(const state::AppState& app) {
  const auto* open = session(app);
  if (open == nullptr || !open->editor.sketch.entities.empty()) return std::nullopt;
  return name(app) + " is empty" + std::string(kDot) + "Draw a curve first: " + std::string(kTools);
}

std::optional<std::string> prompt(const state::AppState& app) {
  const auto* open = session(app);
  if (open == nullptr) return std::nullopt;
  const Editor3& editor = open->editor;
  // A typed dimension takes the line over from the tool and the selection, because Enter and
  // Escape then belong to the entry. The bar glyph after the text stands for the caret.
  if (const auto& entry = editor.dimension_entry) {
    if (entry->error) return entry->text + "\u258f" + std::string(kDot) + *entry->error + " \u00b7 type another \u00b7 esc cancels it";
    return entry->text + "\u258f \u00b7 \u23ce sets it \u00b7 esc cancels it";
  }
  const std::string plane = plane_name(editor);
  if (editor.tool == Tool3::Select) {
    if (!editor.selection.empty()) {
      return std::to_string(editor.selection.size()) + " picked \u00b7 its card adds relations, D dimensions \u00b7 \u232b deletes";
    }
    std::string out = std::string(kTitle) + std::string(kDot) + std::string(kTools) + " \u00b7 drawing on " + plane;
    // Done is offered once there is an entity, the same condition under which blocked() lets it
    // through.
    if (!editor.sketch.entities.empty()) out += " \u00b7 \u23ce Done";
    return out;
  }
  const std::string tool(ombric_sketch::sketch3d::tools::tool_label(editor.tool));
  if (const auto how = hint(editor.tool); !how.empty()) {
    return tool + std::string(kDot) + std::string(how) + " \u00b7 on " + plane + " \u00b7 esc puts it down";
  }
  return tool + " \u00b7 esc puts it down";
}

// Returns false only when there is no active session; true means the request was dealt with, even
// if it ended in a message and the sketch is still open.
bool done(state::AppState& app, bool dispatched) {
  auto* open = session_mut(app);
  if (open == nullptr) return false;
  Editor3& editor = open->editor;
  // 2.
  if (dispatched) {
    if (enabled(editor, Command3::Finish{})) run(app, kFinish, 0);
  } else if (editor.dimension_entry) {
    send_key(editor, KeyCode::Named::Enter);
    return true;
  } else if (enabled(editor, Command3::Finish{})) {
    run(app, kFinish, 0);
    return true;
  }
  // 3.
  if (auto why = blocked(app)) {
    app.flash(std::move(*why));
    return true;
  }
  // 4.
  const std::string sketch_name = name(app);
  open = session_mut(app);
  std::string word;
  std::optional<std::uint64_t> feature = open->feature;
  // Only a re-opened feature can be unchanged. It skips the edit, so no step is recorded for it; a
  // new sketch has no feature and takes the commit path.
  if (open->feature && open->editor.sketch == open->as_opened) {
    word = "unchanged";
  } else {
    state::design::EditStep step;
    step.label = open->feature ? navigator::look::step("Edit", sketch_name) : navigator::look::step("Add", sketch_name);
    step.quiet = true;
    // The commit runs inside the design's edit, which passes on either the feature's id or the
    // reason it failed.
    auto committed = state::design::edit_part_with<std::uint64_t>(
        app, step, [&](ombric_part::part::Part& part) -> std::expected<std::uint64_t, std::string> {
          return ombric_core::sketch3_mode::commit(part, open->feature, sketch_name, open->editor.sketch);
        });
    // On failure the command stays armed and the session stays in place, so the user can mend the
    // sketch and try again.
    if (!committed) {
      app.refuse(std::move(committed.error()));
      return true;
    }
    word = open->feature ? "updated" : "added \u00b7 a path Sweep can follow";
    // For a new sketch this is the first time its id is known, and the selection below needs it.
    feature = *committed;
  }
  // 7.
  auto* doc = app.front_doc();
  doc->armed.reset();
  doc->selection.clear();
  if (feature) doc->selection.push_back(state::document::Item{state::document::Item::Feature{*feature}});
  app.flash(sketch_name + " " + word);
  // The session goes last, since open points into it and is read up to the choice of the closing
  // word.
  app.sketches.three.reset();
  return true;
}

}  // namespace tarnel_fe::sketch::sketch3
