// The operation bar's services handed to the shell and to key routing.
#include "tarnel_fe/opbar.hpp"
#include "tarnel_fe/opbar/verbs.hpp"

namespace tarnel_fe::opbar {

void install(state::Seams& seams, keys::Hooks& hooks) {
  const auto offered = [](const state::AppState& s) { return verbs::selection_verbs(s); };
  seams.selection_verbs = offered;
  hooks.selection_verbs = offered;
  seams.picked = [](const state::AppState& s) { return verbs::picked(s); };
  seams.next_input = [](const state::AppState& s) { return verbs::next_input(s); };
  seams.unavailable = [](const state::AppState& s, const commands::VerbDef& slot) { return verbs::unavailable(s, slot); };
  seams.verb_unavailable = [](const state::AppState& s, const commands::VerbDef& slot) {
    return verbs::verb_unavailable(s, slot);
  };
  hooks.shift_action = [](const state::AppState& s, const commands::VerbDef& slot) {
    return std::optional<state::action::Action>(verbs::shift_action(s, slot));
  };
}

}  // namespace tarnel_fe::opbar
