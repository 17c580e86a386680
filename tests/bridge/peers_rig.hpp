// The rig of the bridge's sending and handling: an application state whose bridge has an open link with this
// end and browsers present, a clock the test moves, the messages the link queued read back, terminal
// sessions fed directly, and a sync binding over replicas the rig holds.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ombric_bridge/ctl.hpp"
#include "ombric_bridge/wire.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sync/replica.hpp"
#include "rig.hpp"
#include "tarnel_fe/bridge/bridge.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/terminal.hpp"

namespace tarnel_fe::bridge::peers_rig {

namespace lk = ombric_bridge::link;
namespace bt = ombric_bridge::term;
namespace ctl = ombric_bridge::ctl;
using ombric_sync::replica::Replica;

// One message the link queued: its channel and bytes.
struct Sent {
  std::string channel;
  // The payload after its first byte, which sent() strips, so for a snapshot or a screen bytes[0]
  // is the kind byte the tests check.
  std::vector<std::uint8_t> bytes;
  friend bool operator==(const Sent&, const Sent&) = default;
};

// `since` is the arrival order that presence slots follow, lower first and ties by number. An
// empty name becomes "b" and the number, so browser(5, 30) is "b5".
inline ctl::Peer browser(std::uint32_t peer, std::uint64_t since = 0, std::string name = "") {
  ctl::Peer p;
  p.peer = peer;
  p.browser = true;
  p.since = since;
  p.name = name.empty() ? "b" + std::to_string(peer) : std::move(name);
  return p;
}
// Leaves `browser` and `since` at their defaults, so this peer takes no presence slot.
inline ctl::Peer desktop(std::uint32_t peer) {
  ctl::Peer p;
  p.peer = peer;
  p.name = "desk" + std::to_string(peer);
  return p;
}

// A started session whose terminal is fed directly, with no pseudo-terminal behind it.
inline terminal::Session fed_session(std::string id, std::string_view bytes, std::uint16_t lines = 3,
                                    std::uint16_t cols = 8) {
  terminal::Session s;
  s.id = std::move(id);
  terminal::Live live;
  live.term = std::make_shared<terminal::core::Locked>(lines, cols);
  live.events = std::make_shared<terminal::Events>();
  // Must repeat the dimensions given to the terminal above; the two are set separately.
  live.size = terminal::core::Size{lines, cols, 1, 1};
  std::vector<terminal::core::Event> events;
  // No lock is needed here, unlike in feed(), because nothing else holds this terminal yet. The
  // events it produces are dropped.
  live.term->term.feed(bytes, events);
  s.live = std::move(live);
  return s;
}

// A test changes the application state or the peers, moves the clock, calls b().send_state(app)
// and reads sent(). Screens are considered again only once 0.05 s have passed, so a test that
// skips the clock step sees no new rows.
class PeersRig : public ::testing::Test {
 protected:
  PeersRig() {
    app.labs = true;
    // The stopwatch starts at the hand clock's present reading; the step below then puts the
    // bridge one second past its start.
    b().clock = ombric_core::clock::Stopwatch{clock, clock->now()};
    clock->advance(1);
    b().mac.device_id = "dev-1";
    b().link.emplace(true, "0.1.0", "dev-1", "", 1);
    // The open state is set by hand, so no connection is made and queued frames stay until sent()
    // takes them.
    b().link->state = lk::Open{0};
    b().link->welcomed = true;
    // Matches desktop(1) below. A browser carrying this same number would count as this end, and
    // nothing would be sent.
    b().link->you = 1;
    b().link->peers = {desktop(1), browser(2, 5)};
    b().replicas = binding();
  }

  Bridge& b() { return app.bridge; }
  double now() const { return app.bridge.now(); }

  // A part design tab; its id.
  DocId open(std::string title) {
    auto engine = std::make_shared<engine::design::DesignDoc>(
        engine::design::DesignDoc::unstarted(ombric_part::part::Part::new_()));
    return state::design::open_design(app, std::move(title), std::move(engine));
  }
  // `session` indexes app.terms.sessions and must have a live terminal, as those from fed_session
  // do.
  void feed(std::size_t session, std::string_view bytes) {
    std::vector<terminal::core::Event> events;
    const auto& live = *app.terms.sessions.at(session).live;
    const std::lock_guard lock(live.term->mutex);
    live.term->term.feed(bytes, events);
  }

  // Every message queued since the last call, terminal messages first as the link orders them.
  std::vector<Sent> sent() {
    std::vector<Sent> out;
    // Taking frames empties the queue, so a second call in a row returns nothing.
    while (auto frame = b().link->take_frame()) {
      auto e = ombric_bridge::wire::Envelope::decode(*frame);
      EXPECT_TRUE(e.has_value());
      if (!e) continue;
      // Messages are not reassembled here, so each one must fit in a single frame.
      EXPECT_FALSE(e->more);
      out.push_back({e->channel, std::vector<std::uint8_t>(e->payload.begin() + 1, e->payload.end())});
    }
    return out;
  }
  std::vector<std::string> toasts() const {
    std::vector<std::string> out;
    for (const auto& n : app.notices) out.push_back(n.text);
    return out;
  }

  // The binding: a replica per shared document from its design text; `refuse` fails a share with that text.
  Replicas binding() {
    Replicas r;
    // The pointer stays good while other designs are shared, since a map does not move its
    // entries.
    r.replica = [this](state::AppState&, DocId id) -> Replica* {
      const auto it = held.find(id.value);
      return it == held.end() ? nullptr : &it->second;
    };
    r.share = [this](state::AppState& s, DocId id, std::uint64_t rid, std::uint16_t lane,
                     const std::string& author) -> std::expected<void, std::string> {
      // Recorded before any refusal, so `shares` counts attempts, failed ones included.
      shares.push_back({id.value, rid, lane, author});
      if (refuse) return std::unexpected(*refuse);
      const auto* engine = state::design::design_of(s, id);
      if (engine == nullptr) return std::unexpected(std::string("no such design"));
      auto made = Replica::new_(rid, lane, false, engine->part().design_text());
      if (!made) return std::unexpected(made.error());
      // If the document already has a replica, emplace keeps the old one and the share still
      // succeeds.
      held.emplace(id.value, std::move(*made));
      return {};
    };
    r.hello = [this](state::AppState&, DocId id) { hellos.push_back(id.value); };
    r.receive = [this](state::AppState&, DocId id,
                       std::span<const std::uint8_t> bytes) -> std::optional<std::string> {
      received.emplace_back(id.value, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
      return receive_says;
    };
    r.joined = [this](const Join& j) -> std::expected<std::shared_ptr<engine::design::DesignDoc>, std::string> {
      // The snapshot is copied because the Join only views its bytes. The document returned below
      // is a new part, not one built from that snapshot.
      joins.push_back({j.replica_id, j.lane, j.name, j.design, j.base,
                       std::vector<std::uint8_t>(j.snapshot.begin(), j.snapshot.end())});
      if (refuse) return std::unexpected(*refuse);
      return std::make_shared<engine::design::DesignDoc>(
          engine::design::DesignDoc::unstarted(ombric_part::part::Part::new_()));
    };
    r.random = [this](std::size_t n) {
      std::vector<std::uint8_t> bytes(n, 0);
      // Predictable bytes: eight of them are 0x10 to 0x17, which give the replica id
      // 0x1011121314151617. The bytes are filled even when random_works is false, so only the flag
      // tells of failure.
      for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(0x10 + i);
      return std::make_pair(bytes, random_works);
    };
    return r;
  }

  struct Shared {
    std::uint64_t doc;
    std::uint64_t replica;
    std::uint16_t lane;
    std::string author;
  };
  struct Joined {
    std::uint64_t replica;
    std::uint16_t lane;
    std::string name;
    std::string design;
    std::uint64_t base;
    std::vector<std::uint8_t> snapshot;
  };

  support::EnvScope env_;
  std::shared_ptr<rig::HandClock> clock = std::make_shared<rig::HandClock>();
  state::AppState app;
  std::map<std::uint64_t, Replica> held;
  std::vector<Shared> shares;
  std::vector<std::uint64_t> hellos;
  std::vector<std::pair<std::uint64_t, std::vector<std::uint8_t>>> received;
  std::vector<Joined> joins;
  // Read at each call, so a test can set or reset it after the binding is made; it fails both
  // share and joined.
  std::optional<std::string> refuse;
  // What receive returns: empty for a frame taken, a text for one refused.
  std::optional<std::string> receive_says;
  bool random_works = true;
};

}  // namespace tarnel_fe::bridge::peers_rig
