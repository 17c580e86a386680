// The program's own set-up: the seams of the design engines, the files, the command flow on the feature
// command engine, the navigator and the card's services, and the key router's hooks.
#include <memory>
#include <utility>

#include "tarnel_fe/app.hpp"
#include "tarnel_fe/bridge/bridge.hpp"
#include "tarnel_fe/navigator/actions.hpp"
#include "tarnel_fe/props/typing.hpp"
#include "tarnel_fe/sketch/install.hpp"
#include "tarnel_fe/sketch/keys.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/files.hpp"
#include "tarnel_fe/terminal.hpp"

namespace tarnel_fe::app {

state::Seams program_seams() {
  state::Seams seams;
  state::design::install(seams);
  state::files::install(seams);
  auto engine = std::make_shared<state::command::Engine>(*state::command::feature_engine());
  sketch::install(*engine);
  state::command::install(seams, std::move(engine));
  sketch::install(seams);
  navigator::install(seams);
  props::install(seams);
  seams.agent.markup_send = [](state::AppState& s) { return s.markup_send(); };
  seams.agent.markup_sent = [](state::AppState& s) { s.markup_sent(); };
  seams.agent.terminal = [](state::AppState& s, const state::terminal::TermAction& a, double) { terminal::run(s, a); };
  bridge::install(seams);
  return seams;
}

keys::Hooks program_hooks() {
  keys::Hooks hooks;
  hooks.repress_key = [](const state::AppState& s) { return state::command::repress_key(s); };
  hooks.hovered_centre = [](const state::AppState& s) { return s.hovered_hole; };
  hooks.terminal_keys = [](keys::Gui& gui, state::AppState& s) { terminal::take_keys(gui, s); };
  hooks.sketch_keys = [](keys::Gui& gui, state::AppState& s) { return sketch::keys::take(s, gui.input); };
  hooks.run = [](keys::Gui& gui, state::AppState& s, state::action::Action a) {
    keys::run_settled(gui, s, std::move(a));
  };
  return hooks;
}

}  // namespace tarnel_fe::app
