// The relay bridge's driver on the user-interface thread: one per window, held by the application state,
// polled once per frame and told the user's web-access actions.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ombric_bridge/link.hpp"
#include "ombric_bridge/term.hpp"
#include "ombric_core/clock.hpp"
#include "ombric_core/worker.hpp"
#include "tarnel_fe/bridge/action.hpp"
#include "tarnel_fe/bridge/mac.hpp"
#include "tarnel_fe/bridge/replicas.hpp"
#include "tarnel_fe/bridge/rows.hpp"
#include "tarnel_fe/fwd.hpp"

namespace tarnel_fe::bridge {

// The numbers of `BridgeAction::code`; 5 and 6 do nothing.
enum class Code : std::uint8_t { On = 0, Off = 1, SignOut = 2, Shares = 3, Retry = 4, ViewTerminal = 7, Relay = 8 };

inline BridgeAction act(Code code, std::string text = {}) { return BridgeAction{static_cast<std::uint8_t>(code), std::move(text)}; }
// `Shares` carries its choice as the decimal digit.
inline BridgeAction shares_action(std::uint8_t shares) { return act(Code::Shares, std::to_string(shares)); }

// A design another computer announced on a "doc/" channel.
struct Mirror {
  std::optional<std::uint64_t> doc_id;
  std::string title;
  std::optional<std::string> doc;
  std::uint64_t base = 0;
  bool has_slot = false;
  std::uint8_t slot = 0;
  friend bool operator==(const Mirror&, const Mirror&) = default;
};

// What the toolkit offers the bridge in a frame.
struct Gui {
  // Asks for a frame now; callable from any thread.
  std::function<void()> wake = ombric_core::worker::app_wake;
  // Out: another frame after that many seconds.
  std::optional<double> repaint_after;
};

// The stop notice of a stop reason of the link.
std::string_view stop_notice(std::uint8_t reason);
// The relay's WebSocket address of a room.
std::string connect_url(std::string_view relay, std::string_view room);

struct Bridge {
  mac::MacSide mac;
  std::optional<ombric_bridge::link::Link> link;
  std::vector<std::string> log;
  std::vector<std::uint64_t> unshareable;
  std::optional<std::string> typing_session;
  std::uint32_t typing_peer = 0;
  double typing_at = 0;
  std::optional<std::string> viewed_terminal;
  std::optional<ombric_core::clock::Stopwatch> clock;
  std::set<std::string, std::less<>> announced;
  std::map<std::string, ombric_bridge::term::Screen, std::less<>> sent_screens;
  double last_screens_at = 0;
  std::map<std::string, Mirror, std::less<>> remote_designs;
  std::map<std::string, ombric_bridge::term::Screen, std::less<>> remote_screens;
  std::map<std::string, std::uint64_t, std::less<>> shared_docs;
  bool resend = false;
  // The presence slots given out last: a browser keeps its slot while it stays.
  std::vector<std::pair<std::uint32_t, std::uint8_t>> slots;
  std::uint8_t shares = 0;
  // The designs' sync binding.
  Replicas replicas = Replicas::program();

  // Seconds on the bridge's clock; 0 before the first poll.
  double now() const;
  // One user action on web access.
  void run(const BridgeAction& action);
  void mac_run(const BridgeAction& action);
  // The frame's work: jobs' results, connecting, the socket's events, frames out, notices.
  void mac_poll(Gui& gui, state::AppState& state);

  // What goes out to the browsers this poll: presence slots, shared designs announced once, terminal screens
  // as the rows that changed, ended designs and sessions.
  void send_state(state::AppState& state);
  // The name of the browser typing into the session, when one is.
  std::optional<std::string> typing(std::string_view session, double now) const;
  // The link's events of this poll, in order: greetings, peer lists, gaps and data messages.
  void handle(state::AppState& state, std::vector<ombric_bridge::link::Event> events);
  void handle_data(state::AppState& state, ombric_bridge::link::Event::Data data);
  // Every shared design's queued sync frames, on its channel.
  void send_sync(state::AppState& state);

  // The web-access rows of the Settings sheet.
  std::vector<ui::Row> settings_rows() const;
  // The status sentence.
  std::string mac_line() const;
  // Browsers among the link's peers (this end not counted once it is known).
  std::size_t browsers() const;
};

// Appends a line to the bridge's log, which keeps the latest 50.
void log(Bridge& bridge, std::string line);

// Once per frame: nothing while the labs switch is off; else the bridge, taken out of the state, is polled.
void poll(Gui& gui, state::AppState& state);

// Fills the program's seams of the relay: the settings rows, the link's events, the state sent to peers and
// the designs' sync frames.
void install(state::Seams& seams);

namespace mac {
// Opens the relay socket of the device with the one header "Authorization: Bearer <access>".
std::optional<ombric_bridge::native::Socket> open(const std::string& relay, const std::string& device_id,
                                                  const std::string& access, ombric_bridge::native::Socket::Wake wake,
                                                  const ombric_bridge::native::Options& options = {});
}  // namespace mac

}  // namespace tarnel_fe::bridge
