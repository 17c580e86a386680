// The relay's rows of the Settings sheet and its status sentence.
#include <algorithm>
#include <cmath>
#include <string>

#include "tarnel_fe/bridge/bridge.hpp"
#include "tarnel_fe/state/action.hpp"

namespace tarnel_fe::bridge {

namespace {

namespace lk = ombric_bridge::link;
namespace ac = state::action;

ac::Action rows_act(Code code, std::string text = {}) { return ac::Action{ac::Bridge{act(code, std::move(text))}}; }

}  // namespace

// Waiting before any attempt has failed falls through to "Connecting"; the countdown needs at
// least one attempt.
std::string ui::line(const lk::Link* link, std::size_t browsers, double now) {
  if (link == nullptr) return "Connecting\u2026";
  if (const auto* w = std::get_if<lk::Waiting>(&link->state); w && link->attempts > 0) {
    const double left = std::max(w->retry_at - now, 0.0);
    // Rounded up, so 2.1 seconds left reads "3 s" and zero shows only when the time has come. An
    // infinite or undefined time becomes 0, as converting it to an integer would be undefined
    // behaviour.
    const double s = std::isfinite(left) ? std::ceil(left) : 0.0;
    // The next try is named, so one attempt made reads "try 2".
    return "Reconnecting \u00b7 try " + std::to_string(static_cast<std::uint64_t>(link->attempts) + 1) + " in " +
           std::to_string(static_cast<std::uint64_t>(s)) + " s";
  }
  if (std::holds_alternative<lk::Open>(link->state)) {
    if (browsers == 0) return "Connected \u00b7 no browser open";
    if (browsers == 1) return "Connected \u00b7 1 browser";
    return "Connected \u00b7 " + std::to_string(browsers) + " browsers";
  }
  if (const auto* stopped = std::get_if<lk::Stopped>(&link->state)) return std::string(stop_notice(stopped->reason));
  return "Connecting\u2026";
}

// The order of the tests matters: a running sign-in outranks the missing pairing it is about to
// fix, and the link's state is told only when paired and switched on.
std::string Bridge::mac_line() const {
  if (mac.sign_in) return "Finish signing in in your browser";
  if (!mac.device_id) return "Sign in to reach this computer from the web";
  if (mac.web_off) return "Off \u00b7 this computer stays paired";
  return ui::line(link ? &*link : nullptr, browsers(), now());
}

// Rebuilt from the present state on each call. Choices and actions run in parallel, so the action
// at an index must belong to the choice at that index.
std::vector<ui::Row> Bridge::settings_rows() const {
  std::vector<ui::Row> rows;
  const bool paired = mac.device_id.has_value();
  ui::Row web;
  web.label = "Web access";
  web.choices = {"Off", "On"};
  web.actions = {rows_act(Code::Off), rows_act(Code::On)};
  // The condition covers the whole "or": the switch already shows On while a sign-in is running,
  // before there is a pairing.
  web.selected = mac.sign_in || (paired && !mac.web_off) ? 1 : 0;
  web.note = mac_line();
  rows.push_back(std::move(web));
  ui::Row relay;
  relay.label = "Relay";
  relay.note = mac.relay_note;
  relay.value = mac.relay;
  relay.on_edit = [](std::string_view text) { return rows_act(Code::Relay, std::string(text)); };
  rows.push_back(std::move(relay));
  // What is shared and who is signed in have no meaning without a pairing, so an unpaired computer
  // gets two rows and a paired one four.
  if (!paired) return rows;
  ui::Row what;
  what.label = "Shares";
  what.choices = {"The agent's design", "The one in front", "Every open design"};
  // The numbers are the values send_state reads from shares: 0 for the agent's design, 1 for the
  // front one, 2 for all.
  what.actions = {ac::Action{ac::Bridge{shares_action(0)}}, ac::Action{ac::Bridge{shares_action(1)}},
                  ac::Action{ac::Bridge{shares_action(2)}}};
  what.selected = shares > 1 ? 2 : shares;
  rows.push_back(std::move(what));
  ui::Row here;
  here.label = "This computer";
  here.choices = {"Paired", "Sign out"};
  // "Paired" is the state already in force, so choosing it sends the same action as switching web
  // access on.
  here.actions = {rows_act(Code::On), rows_act(Code::SignOut)};
  if (!mac.username.empty()) here.note = "Paired to " + mac.username;
  rows.push_back(std::move(here));
  return rows;
}

}  // namespace tarnel_fe::bridge
