// The operation bar's services handed to the shell and to key routing.
#include "tarnel_fe/opbar.hpp"
#include "tarnel_fe/opbar/verbs.hpp"
#include "tarnel_fe/state.hpp"

namespace tarnel_fe::opbar {

void install(state::Seams& seams, tarnel_fe::keys::Hooks& hooks) {
  const auto offered = [](const state::AppState& s) { return verbs::selection_verbs(s); };
  seams.bar.selection_verbs = offered;
  hooks.selection_verbs = offered;
  seams.bar.picked = [](const state::AppState& s) { return verbs::picked(s); };
  seams.bar.next_input = [](const state::AppState& s) { return verbs::next_input(s); };
  seams.bar.unavailable = [](const state::AppState& s, const commands::VerbDef& slot) {
    return verbs::unavailable(s, slot);
  };
  seams.bar.verb_unavailable = [](const state::AppState& s, const commands::VerbDef& slot) {
    return verbs::verb_unavailable(s, slot);
  };
  // The slots the bar's cells come from: the front tab's bar row, and a mode row by name.
  seams.bar.bar_slots = [](const state::AppState& s) {
    const auto row = s.bar();
    return row ? std::vector<commands::VerbDef>(row->slots.begin(), row->slots.end()) : std::vector<commands::VerbDef>{};
  };
  seams.bar.mode_slots = [](const state::AppState&, std::string_view name) {
    const auto* row = commands::mode(name);
    return row != nullptr ? row->slots : std::vector<commands::VerbDef>{};
  };
  hooks.shift_action = [](const state::AppState& s, const commands::VerbDef& slot) {
    return std::optional<state::action::Action>(verbs::shift_action(s, slot));
  };
}

}  // namespace tarnel_fe::opbar
