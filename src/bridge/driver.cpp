// The bridge driver: the frame's poll, the user's web-access actions, and the stop notices.
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <thread>

#include "ombric_bridge/auth.hpp"
#include "tarnel_fe/app/pace.hpp"
#include "tarnel_fe/bridge/bridge.hpp"
#include "tarnel_fe/engine/files.hpp"
#include "tarnel_fe/state.hpp"

namespace tarnel_fe::bridge {

namespace {

namespace lk = ombric_bridge::link;
using ombric_bridge::drive::SockEvent;

constexpr std::size_t kLogLines = 50;
constexpr double kSilence = 45;
constexpr double kBrowsersWatch = 0.05;

// What one socket step yields.
struct Stepped {
  std::vector<lk::Event> events;
  std::vector<std::string> errors;
  std::optional<std::pair<std::optional<std::uint16_t>, std::string>> closed;
};

void driver_write_out(mac::MacSide& m, lk::Link& link) {
  while (m.socket) {
    auto frame = link.take_frame();
    if (!frame) return;
    m.socket->command(ombric_bridge::native::Cmd{ombric_bridge::native::Cmd::Send{std::move(*frame)}});
  }
}

std::uint8_t driver_shares_of(std::string_view text) {
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Only the three scopes the rows offer: any other number would read "all" in the rows and the stored file while
  // the front design alone went out, so it is refused as unreadable text is, sharing the least.
  if (ec != std::errc() || end != text.data() + text.size() || value > 2) return 0;
  return static_cast<std::uint8_t>(value);
}

std::uint64_t driver_seed() {
  const auto [bytes, all] = mac::random(8);
  (void)all;  // a seed of jitter only
  std::uint64_t seed = 0;
  for (const std::uint8_t b : bytes) seed = (seed << 8) | b;
  return seed;
}

std::size_t driver_browsers(const lk::Link& link) {
  std::size_t n = 0;
  for (const auto& p : link.peers)
    if (p.browser && !(link.welcomed && p.peer == link.you)) ++n;
  return n;
}

}  // namespace

std::string_view stop_notice(std::uint8_t reason) {
  switch (reason) {
    case 0: return "The relay refused a message from this app";
    case 1: return "This computer was signed out \u00b7 Sign in again";
    case 2: return "This account can't use the relay";
    case 3: return "This computer isn't paired any more \u00b7 Sign in to pair it";
    case 4: return "You were signed out \u00b7 Sign in again";
    case 5: return "This computer connected from another window";
    case 6: return "Too many browsers are connected to this computer";
    case 7: return "Update OMBRIC to connect";
    default: return "The relay stopped the link";
  }
}

std::string connect_url(std::string_view relay, std::string_view room) {
  std::string a(relay);
  if (const auto at = a.find("https://"); at != std::string::npos) a.replace(at, 8, "wss://");
  if (const auto at = a.find("http://"); at != std::string::npos) a.replace(at, 7, "ws://");
  while (!a.empty() && a.back() == '/') a.pop_back();
  return a + "/v1/connect?room=" + ombric_bridge::auth::enc(room);
}

void log(Bridge& bridge, std::string line) {
  if (bridge.log.size() >= kLogLines) bridge.log.erase(bridge.log.begin());
  bridge.log.push_back(std::move(line));
}

std::optional<ombric_bridge::native::Socket> mac::open(const std::string& relay, const std::string& device_id,
                                                       const std::string& access,
                                                       ombric_bridge::native::Socket::Wake wake,
                                                       const ombric_bridge::native::Options& options) {
  return ombric_bridge::native::Socket::open(connect_url(relay, device_id), {{"Authorization", "Bearer " + access}},
                                             std::move(wake), options);
}

double Bridge::now() const {
  if (!clock) return 0;
  const auto ns = clock->elapsed().count();
  return static_cast<double>(ns / 1'000'000'000) + static_cast<double>(ns % 1'000'000'000) / 1e9;
}

void poll(Gui& gui, state::AppState& state) {
  if (!state.labs) return;
  Bridge bridge = std::move(state.bridge);
  state.bridge = Bridge{};
  if (!bridge.clock) bridge.clock = ombric_core::clock::Stopwatch::start(ombric_core::clock::system());
  try {
    bridge.mac_poll(gui, state);
  } catch (...) {
    state.bridge = std::move(bridge);
    throw;
  }
  state.bridge = std::move(bridge);
}

void Bridge::mac_poll(Gui& gui, state::AppState& state) {
  const double now = this->now();
  mac::MacSide& m = mac;
  // 2. The first poll loads the address, the store, the pairing and the kept choices.
  if (!m.loaded) {
    m.loaded = true;
    m.relay = mac::relay([this](std::string line) { bridge::log(*this, std::move(line)); });
    if (const auto folder = engine::files::override_app_dir())
      m.store_choice = mac::Store::of_folder(*folder);
    else
      m.store_choice = mac::Store::keyring();
    m.load_pairing();
    const mac::Kept kept = mac::Kept::load();
    m.web_off = kept.web_off;
    shares = kept.shares;
  }
  // 3. The repaint callback of this poll.
  const std::function<void()> wake = gui.wake;
  // 4. The sign-in's result.
  if (m.sign_in) {
    if (auto result = m.sign_in->take()) {
      m.sign_in.reset();
      if (result->has_value()) {
        const auto& t = **result;
        const mac::Pairing pairing{m.relay, t.device_id, t.refresh_token, t.username};
        if (auto saved = m.store().save(pairing); !saved) {
          state.toast_with("Couldn't keep the pairing in the keyring: " + saved.error(), std::nullopt);
        } else {
          m.username = t.username;
          m.device_id = t.device_id;
          m.access = t.access_token;
          m.expires_at = now + static_cast<double>(t.expires_in) - 60;
          m.socket.reset();
          link.reset();
        }
      } else {
        state.toast_with(result->error(), std::nullopt);
      }
    }
  }
  // 5. The refresh's result.
  if (m.refreshing) {
    if (auto result = m.refreshing->take()) {
      m.refreshing.reset();
      if (result->has_value()) {
        if (link) {
          const auto& t = **result;
          m.access = t.access_token;
          m.expires_at = now + static_cast<double>(t.expires_in) - 60;
          if (!t.username.empty()) m.username = t.username;
          link->state = lk::Waiting{now};
        }
      } else if (result->error().kind == mac::Refused::Kind::Revoked) {
        m.device_id.reset();
        m.access.reset();
        m.socket.reset();
        link.reset();
        state.toast_with(std::string(stop_notice(static_cast<std::uint8_t>(lk::Stop::SignedOut))), std::nullopt);
      } else if (link) {
        bridge::log(*this, "refresh: " + result->error().text);
        link->closed(false, 0, result->error().text, now);
      }
    }
  }
  // 6. Only a paired computer with web access on goes further.
  if (!m.device_id || m.web_off) {
    m.socket.reset();
    link.reset();
    return;
  }
  // 7. A link when there is none.
  if (!link) link.emplace(true, "0.1.0", *m.device_id, "", driver_seed());
  // 8. A new access token when one is due.
  const auto* waiting = std::get_if<lk::Waiting>(&link->state);
  const bool due = waiting && now >= waiting->retry_at && (!m.access || now >= m.expires_at);
  if (!m.refreshing && (std::holds_alternative<lk::Refresh>(link->state) || due)) {
    link->state = lk::Refresh{};
    const mac::Store store = m.store();
    m.refreshing = mac::Job<mac::Refreshed>::spawn(
        [store, relay = m.relay, options = m.options] { return mac::refresh(store, relay, options); }, wake,
        std::unexpected(mac::Refused{mac::Refused::Kind::Failed, "no thread for the refresh"}));
  }
  // 9. Connecting, and the silence check.
  if (std::holds_alternative<lk::Greeting>(link->state) || std::holds_alternative<lk::Open>(link->state)) {
    if (link->is_mac && now - link->last_heard > kSilence) {
      m.socket.reset();
      link->closed(false, 0, "silent", now);
    }
  } else if (const auto* w = std::get_if<lk::Waiting>(&link->state); w && now >= w->retry_at) {
    link->state = lk::Connecting{};
    m.socket.reset();
    if (m.access) m.socket = mac::open(m.relay, *m.device_id, *m.access, wake, m.options);
    if (!m.access || !m.socket) link->closed(false, 0, "no socket", now);
  }
  // 10. The socket's events.
  Stepped step;
  if (m.socket) {
    for (auto& event : m.socket->poll()) {
      if (std::holds_alternative<SockEvent::Opened>(event.v)) {
        link->opened(now);
      } else if (auto* msg = std::get_if<SockEvent::Message>(&event.v)) {
        auto got = link->received(msg->bytes, now);
        if (got)
          step.events.insert(step.events.end(), std::make_move_iterator(got->begin()), std::make_move_iterator(got->end()));
        else
          step.errors.push_back(std::move(got.error()));
      } else if (std::holds_alternative<SockEvent::Pinged>(event.v)) {
        link->last_heard = now;
      } else if (auto* closed = std::get_if<SockEvent::Closed>(&event.v)) {
        m.socket.reset();
        link->closed(closed->code.has_value(), closed->code.value_or(0), closed->reason, now);
        step.closed = std::make_pair(closed->code, closed->reason);
        break;
      }
    }
  }
  // 11. Frames out.
  driver_write_out(m, *link);
  // 12.
  for (const auto& e : step.errors) bridge::log(*this, "refused a frame: " + e);
  // 13. Why the relay stopped the link.
  if (step.closed) {
    if (const auto* stopped = std::get_if<lk::Stopped>(&link->state)) {
      const std::uint8_t r = stopped->reason;
      if (r == static_cast<std::uint8_t>(lk::Stop::SignedOut) || r == static_cast<std::uint8_t>(lk::Stop::NotPaired) ||
          r == static_cast<std::uint8_t>(lk::Stop::Expired)) {
        m.store().forget(m.relay);
        m.device_id.reset();
        m.access.reset();
      }
      if (link->last_close)
        bridge::log(*this,
                    "closed Some(" + std::to_string(link->last_close->first) + "): " + link->last_close->second);
      state.toast_with(std::string(stop_notice(r)), std::nullopt);
    }
  }
  // 14-16. The relay's messages, the state sent to peers and the designs' sync frames.
  if (state.seams.relay.bridge_events) state.seams.relay.bridge_events(*this, state, std::move(step.events));
  if (state.seams.relay.bridge_send_state) state.seams.relay.bridge_send_state(*this, state);
  if (link && std::holds_alternative<lk::Open>(link->state) && state.seams.relay.bridge_send_sync)
    state.seams.relay.bridge_send_sync(*this, state);
  if (!link) return;
  // 17.
  driver_write_out(m, *link);
  // 18. The next frame.
  const auto ask = [&](double in) { app::sooner(gui.repaint_after, in); };
  if (const auto* w = std::get_if<lk::Waiting>(&link->state); w && link->attempts > 0) {
    ask(std::max(w->retry_at - now, kBrowsersWatch));
  } else if (std::holds_alternative<lk::Open>(link->state) && driver_browsers(*link) > 0) {
    ask(kBrowsersWatch);
  }
}

void Bridge::run(const BridgeAction& action) {
  if (action.code == static_cast<std::uint8_t>(Code::Shares)) shares = driver_shares_of(action.text);
  if (action.code == static_cast<std::uint8_t>(Code::ViewTerminal)) {
    viewed_terminal = action.text;
    return;
  }
  mac_run(action);
}

void Bridge::mac_run(const BridgeAction& action) {
  const double now = this->now();
  mac::MacSide& m = mac;
  switch (static_cast<Code>(action.code)) {
    case Code::On:
    case Code::Retry: {
      m.web_off = false;
      (void)m.keep(shares);
      if (m.device_id) {
        if (link && (std::holds_alternative<lk::Waiting>(link->state) ||
                     std::holds_alternative<lk::Refresh>(link->state) ||
                     std::holds_alternative<lk::Stopped>(link->state))) {
          link->state = lk::Waiting{now};
          link->attempts = 0;
        }
      } else if (!m.sign_in) {
        m.sign_in = mac::Job<mac::SignIn>::spawn(
            [relay = m.relay, options = m.options] { return mac::pair(relay, options); }, ombric_core::worker::app_wake,
            std::unexpected(std::string("Couldn't start the sign-in on this computer")));
      }
      return;
    }
    case Code::Off:
      m.web_off = true;
      (void)m.keep(shares);
      m.socket.reset();
      link.reset();
      return;
    case Code::SignOut: {
      const mac::Store store = m.store();
      std::string relay = m.relay;
      std::string device = m.device_id.value_or("");
      std::optional<std::string> access = std::move(m.access);
      m.device_id.reset();
      m.access.reset();
      m.socket.reset();
      link.reset();
      try {
        std::thread([store, relay, device, access, options = m.options] {
          mac::unpair(store, relay, device, access, options);
        }).detach();
      } catch (const std::system_error&) {
        store.forget(relay);  // the relay is not told; the pairing goes all the same
      }
      return;
    }
    case Code::Shares:
      (void)m.keep(shares);
      return;
    case Code::Relay: {
      auto checked = mac::relay_address(action.text);
      if (!checked) {
        m.relay_note = checked.error();
        return;
      }
      m.relay_note.reset();
      if (*checked == m.relay) return;
      m.relay = *checked;
      (void)m.keep(shares);
      m.socket.reset();
      m.access.reset();
      m.load_pairing();
      link.reset();
      return;
    }
    default:
      return;
  }
}

}  // namespace tarnel_fe::bridge
