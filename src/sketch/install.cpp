// Sketch mode filled into the command flow's services and the state's seams.
#include "tarnel_fe/sketch/install.hpp"

#include <string>
#include <utility>
#include <variant>

#include "ombric_core/form.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/sketch/finish.hpp"
#include "tarnel_fe/sketch/fix.hpp"
#include "ombric_sketch/editor/host.hpp"
#include "tarnel_fe/sketch/history.hpp"
#include "tarnel_fe/sketch/io.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/sketch/start.hpp"
#include "tarnel_fe/sketch/text.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"

namespace tarnel_fe::sketch {

namespace {

namespace ac = state::action;

// The sketch-mode actions the dispatcher hands over: typed text and heights for the text card, a click
// placing the pending text, and removing a picture.
bool act(state::AppState& app, const ac::Action& action) {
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
    io::run(app,
            ombric_sketch::editor::host::Command{
                ombric_sketch::editor::host::Command::RemovePicture{.picture = picture->picture}},
            "Remove picture");
    return true;
  }
  if (const auto* value = ac::get_if<ac::SketchValue>(&action)) {
    if (!std::holds_alternative<state::document::SketchTextHeight>(value->kind)) return false;
    text::set_height(app, value->value);
    return true;
  }
  return false;
}

// K on the picks: the verb they allow, dimmed with its reason, or carried out as one named step.
bool fix_or_unfix(state::AppState& app) {
  auto* open = session_mut(app);
  if (open == nullptr) return false;
  const auto verb = fix_verb(open->editor);
  if (!verb) return false;
  if (verb->why) {
    app.toast(verb->label + " \u00b7 " + *verb->why);
    return true;
  }
  note(app);
  open = session_mut(app);
  if (auto done = fix_selection(open->editor, verb->label == "Fix"); !done) {
    app.toast(verb->label + " \u00b7 " + done.error());
    return true;
  }
  note(app, verb->label);
  return true;
}

}  // namespace

void install(state::command::Engine& engine) {
  engine.sketch_start = [](state::AppState& app) -> state::command::SketchStart {
    auto started = start(app);
    if (!started) return std::monostate{};
    if (!*started) return std::move(started->error());
    return std::move(**started);
  };
  engine.placement_of = [](const state::AppState& app, const Item& item) -> std::optional<SketchFrame> {
    const auto* design = state::design::design(app);
    const auto placement = placement_of(app, item);
    if (design == nullptr || !placement) return std::nullopt;
    const auto plane = ombric_core::form::placement_plane(design->part(), *placement);
    if (!plane) return std::nullopt;
    auto framing = frame_of(app, design->part(), *placement, *plane);
    if (!framing) return std::nullopt;
    return std::move(*framing);
  };
  engine.sketch_edit = [](state::AppState& app, std::uint64_t feature) { static_cast<void>(edit(app, feature)); };
  engine.corner_ask = [](const state::AppState& app) { return corner_ask(app); };
  engine.sketch_blocked = [](const state::AppState& app) -> std::optional<std::string> {
    auto held = blocked(app);
    if (held.is != Blocked::Is::Held) return std::nullopt;
    return std::move(held.why);
  };
  engine.sketch_finish = [](state::AppState& app) { return finish(app); };
  engine.just_finished = [](state::AppState& app, std::uint64_t feature) { return just_finished(app, feature); };
  engine.sketch_verb = [](state::AppState& app, std::string_view label) {
    if (session(app) == nullptr) return false;
    if (label == "Fix" || label == "Unfix") return fix_or_unfix(app);
    if (label == "Text along line" || label == "Explode text") {
      text::run(app, label);
      return true;
    }
    return false;
  };
}

void install(state::Seams& seams) {
  seams.drawn_sketch = [](const state::AppState& app, DocId doc) { return drawn(app, doc); };
  seams.corner_prompt = [](const state::AppState& app) { return corner_prompt(app); };
  seams.sketch_history = [](state::AppState& app, bool redo) { history(app, redo); };
  seams.with_drawn_sketch = [](const state::AppState& app, DocId doc) { return with_drawn(app, doc); };
  seams.sketch_exported = [](const state::AppState& app) -> std::expected<std::string, std::string> {
    auto found = io::exported(app);
    if (!found) return std::unexpected(std::move(found.error()));
    return std::move(found->first);
  };
  seams.sketch_export = [](const state::AppState& app, state::files::SketchFile kind)
      -> std::expected<std::pair<std::string, std::vector<std::uint8_t>>, std::string> {
    auto made = io::export_(app, kind);
    if (!made) return std::unexpected(std::move(made.error()));
    return std::pair{std::move(made->first), std::vector<std::uint8_t>(made->second.begin(), made->second.end())};
  };
  seams.sketch_insert = [](state::AppState& app, state::files::SketchFile kind, const state::files::Path& path) {
    io::insert(app, kind, path);
  };
  seams.sketch_action = act;
}

}  // namespace tarnel_fe::sketch
