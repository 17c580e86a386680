// Sketch mode filled into the command flow's services and the state's seams.
#include "tarnel_fe/sketch/install.hpp"

#include <string>
#include <utility>
#include <variant>

#include "ombric_core/form.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/sketch/finish.hpp"
#include "tarnel_fe/sketch/history.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/sketch/start.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"

namespace tarnel_fe::sketch {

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
}

void install(state::Seams& seams) {
  seams.drawn_sketch = [](const state::AppState& app, DocId doc) { return drawn(app, doc); };
  seams.corner_prompt = [](const state::AppState& app) { return corner_prompt(app); };
  seams.sketch_history = [](state::AppState& app, bool redo) { history(app, redo); };
  seams.with_drawn_sketch = [](const state::AppState& app, DocId doc) { return with_drawn(app, doc); };
}

}  // namespace tarnel_fe::sketch
