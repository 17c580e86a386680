// The relay bridge's seams in the program: the settings sheet's rows and the poll's handling, sending and sync.
#include "tarnel_fe/bridge/bridge.hpp"
#include "tarnel_fe/state.hpp"

namespace tarnel_fe::bridge {

// Fills the relay part of the seams table with lambdas that capture nothing, so they hold no
// reference to a bridge or an application state and stay valid after this returns. The bridge and
// state they work on come in with each call.
void install(state::Seams& seams) {
  seams.relay.relay_rows = [](const state::AppState& app) {
    std::vector<state::SettingsRow> out;
    // The rows come back by value and live until the loop ends, so every field can be moved out
    // instead of copied.
    for (ui::Row& row : app.bridge.settings_rows()) {
      state::SettingsRow r;
      r.label = std::move(row.label);
      r.choices = std::move(row.choices);
      r.actions = std::move(row.actions);
      r.chosen = row.selected;
      r.note = std::move(row.note);
      if (row.value) {
        // The edit callback moves into the closure because the row it came from is gone once this
        // function returns.
        r.value = std::make_pair(std::move(*row.value),
                                 [edit = std::move(row.on_edit)](std::string_view text)
                                     -> std::optional<state::action::Action> { return edit(text); });
      }
      out.push_back(std::move(r));
    }
    return out;
  };
  seams.relay.bridge_events = [](Bridge& b, state::AppState& app, std::vector<ombric_bridge::link::Event> events) {
    b.handle(app, std::move(events));
  };
  seams.relay.bridge_send_state = [](Bridge& b, state::AppState& app) { b.send_state(app); };
  seams.relay.bridge_send_sync = [](Bridge& b, state::AppState& app) { b.send_sync(app); };
}

}  // namespace tarnel_fe::bridge
