// The state sent to browsers each poll: presence slots, the shared designs announced once with their replica's
// snapshot, the terminal screens as the rows that changed, the ends of both; and who is typing into a session.
#include <algorithm>
#include <array>
#include <utility>

#include "ombric_bridge/doc.hpp"
#include "tarnel_fe/bridge/bridge.hpp"
#include "tarnel_fe/bridge/peers.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/terminal/proxy.hpp"

namespace tarnel_fe::bridge {

namespace {

namespace lk = ombric_bridge::link;
namespace bt = ombric_bridge::term;
namespace bd = ombric_bridge::doc;

// In seconds: screens are compared and sent at most about 20 times a second, while designs are
// checked on every call.
constexpr double kScreensEvery = 0.05;
// Seconds after the last input during which its sender still counts as typing.
constexpr double kTypistFor = 3.0;
// Slots run from 1 to 15; 0 is not a valid slot.
constexpr std::size_t kSlots = 15;

// Our own number is known only after the welcome, so the comparison with it waits for that.
bool peers_is_browser(const lk::Link& link, const ombric_bridge::ctl::Peer& p) {
  return p.browser && !(link.welcomed && p.peer == link.you);
}

// Compares everything but rows and size, which send_state checks itself.
bool same_header(const bt::Screen& a, const bt::Screen& b) {
  return a.title == b.title && a.cursor_col == b.cursor_col && a.cursor_row == b.cursor_row &&
         a.cursor_shape == b.cursor_shape && a.cursor_shown == b.cursor_shown && a.typing == b.typing;
}

}  // namespace

// Peers still present keep their slot, and newcomers take the lowest free ones in order of
// arrival. With 7 in slot 1 and 9 in slot 2, if 7 leaves and 12 joins, 9 stays in 2 and 12 gets 1.
std::vector<std::pair<std::uint32_t, std::uint8_t>> presence_slots(
    const lk::Link& link, const std::vector<std::pair<std::uint32_t, std::uint8_t>>& held) {
  // The arrival time comes first in the pair so that sorting orders by it, with the peer number
  // breaking ties.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> browsers;
  for (const auto& p : link.peers)
    if (peers_is_browser(link, p)) browsers.emplace_back(p.since, p.peer);
  std::sort(browsers.begin(), browsers.end());
  std::vector<std::pair<std::uint32_t, std::uint8_t>> out;
  std::array<bool, kSlots + 1> taken{};
  for (const auto& [peer, slot] : held) {
    const bool present = std::any_of(browsers.begin(), browsers.end(), [&](const auto& b) { return b.second == peer; });
    // A held entry that is out of range or claims a taken slot is dropped; its peer, if present,
    // is treated below as a newcomer.
    if (!present || slot == 0 || slot > kSlots || taken[slot]) continue;
    taken[slot] = true;
    out.emplace_back(peer, slot);
  }
  std::size_t next = 1;
  for (const auto& [since, peer] : browsers) {
    if (std::any_of(out.begin(), out.end(), [&](const auto& o) { return o.first == peer; })) continue;
    while (next <= kSlots && taken[next]) ++next;
    // Browsers beyond the fifteenth get no slot until one is freed.
    if (next > kSlots) break;
    taken[next] = true;
    out.emplace_back(peer, static_cast<std::uint8_t>(next));
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  return out;
}

// Gives nothing if the random source fails or comes up short, which send_state reports as a
// failure to share.
std::optional<std::uint64_t> replica_seed(const Replicas& replicas) {
  const auto [bytes, all] = replicas.random ? replicas.random(8) : mac::random(8);
  if (!all || bytes.size() != 8) return std::nullopt;
  std::uint64_t v = 0;
  for (const std::uint8_t b : bytes) v = v << 8 | b;
  // Setting the lowest bit rules out zero: a value ending in 0x10 becomes one ending in 0x11.
  return v | 1;
}

std::size_t Bridge::browsers() const {
  if (!link) return 0;
  return static_cast<std::size_t>(
      std::count_if(link->peers.begin(), link->peers.end(), [&](const auto& p) { return peers_is_browser(*link, p); }));
}

// Sends the difference between the program's present state and what announced and sent_screens say
// the browsers already have. Those records must change together with each send, or a browser is
// left with stale content.
void Bridge::send_state(state::AppState& state) {
  // 1-2.
  const double now = this->now();
  // With nobody to receive, the records are emptied, so the next browser gets every design and
  // screen in full.
  if (!link || !std::holds_alternative<lk::Open>(link->state) || browsers() == 0) {
    announced.clear();
    sent_screens.clear();
    slots.clear();
    return;
  }
  // 3.
  const bool again = std::exchange(resend, false);
  if (again) {
    announced.clear();
    sent_screens.clear();
  }
  // 4-5. Designs.
  slots = presence_slots(*link, slots);
  using Scope = state::AppState::ShareScope;
  const auto list = state.bridge_shared(shares == 0 ? Scope::Agent : shares == 2 ? Scope::All : Scope::Front);
  std::vector<std::string> listed;
  listed.reserve(list.size());
  for (const auto& [id, title] : list) {
    std::string channel = "doc/d" + std::to_string(id.value);
    listed.push_back(channel);
    // A design that failed to share is passed over, or it would be tried and raise a toast on
    // every poll.
    if (std::find(unshareable.begin(), unshareable.end(), id.value) != unshareable.end()) continue;
    ombric_sync::replica::Replica* replica = replicas.replica ? replicas.replica(state, id) : nullptr;
    if (replica == nullptr) {
      std::expected<void, std::string> shared = std::unexpected(std::string(kNoBinding));
      if (const auto seed = replica_seed(replicas); !seed)
        shared = std::unexpected(std::string(kNoReplicaId));
      else if (replicas.share)
        shared = replicas.share(state, id, *seed, 0, "Mac");
      if (!shared) {
        state.toast_with(title + " couldn't be shared: " + shared.error(), std::nullopt);
        unshareable.push_back(id.value);
        continue;
      }
      // Sharing creates the replica, so it is looked up again.
      replica = replicas.replica ? replicas.replica(state, id) : nullptr;
    }
    shared_docs[channel] = id.value;
    if (announced.contains(channel) || !state.has_design(id)) continue;
    bd::Meta meta{title, "part", true, slots, std::nullopt, 0};
    if (replica != nullptr) {
      meta.doc = replica->design;
      meta.base = replica->version;
    }
    // The version in the meta and the snapshot after it are taken from the same replica in one
    // pass, so the base fits the bytes that follow.
    link->send(channel, bd::Meta::encode(meta));
    const ombric_bridge::wire::Bytes snapshot = replica != nullptr ? replica->snapshot() : ombric_bridge::wire::Bytes{};
    link->send(channel, bd::tagged(bd::KIND_SNAPSHOT, snapshot));
    announced.insert(std::move(channel));
  }
  // 6. Designs no longer shared.
  for (auto it = announced.begin(); it != announced.end();) {
    if (std::find(listed.begin(), listed.end(), *it) != listed.end()) {
      ++it;
      continue;
    }
    // The end of sharing is a meta with its third field false. The channel name is read from the
    // set, so the entry is erased last.
    link->send(*it, bd::Meta::encode(bd::Meta{"", "part", false, {}, std::nullopt, 0}));
    shared_docs.erase(*it);
    it = announced.erase(it);
  }
  // 7-8.
  if (!again && now - last_screens_at < kScreensEvery) return;
  last_screens_at = now;
  const bool typist = typing_session && now - typing_at < kTypistFor;
  // 9. Screens.
  auto screens = terminal::proxy::screens(state);
  for (auto& [id, screen] : screens) {
    screen.typing = typist && *typing_session == id ? typing_peer : 0;
    const auto sent = sent_screens.find(id);
    std::optional<bt::Bytes> out;
    // A new or resized screen goes out whole, because changed rows make sense only against a
    // screen of the same size.
    if (sent == sent_screens.end() || sent->second.cols != screen.cols || sent->second.height != screen.height) {
      out = bt::Screen::encode(screen);
    } else {
      const auto rows = bt::Screen::changed(screen, sent->second);
      // A cursor move changes no row, yet the header must still go out, with an empty row list.
      if (!rows.empty() || !same_header(screen, sent->second))
        out = bt::Screen::encode(screen, std::span<const std::uint16_t>(rows));
    }
    // Sending comes before the move below, which makes this screen the base for the next
    // comparison.
    if (out) link->send("term/" + id, *out);
    if (sent == sent_screens.end())
      sent_screens.emplace(id, std::move(screen));
    else
      sent->second = std::move(screen);
  }
  // 10. Sessions that ended.
  for (auto it = sent_screens.begin(); it != sent_screens.end();) {
    // The loop above moved out only the screens; the ids are intact and can still be compared.
    const bool listed_now =
        std::any_of(screens.begin(), screens.end(), [&](const auto& s) { return s.first == it->first; });
    if (listed_now) {
      ++it;
      continue;
    }
    const std::uint8_t ended[] = {bt::KIND_ENDED};
    link->send("term/" + it->first, ended);
    it = sent_screens.erase(it);
  }
}

// Input into a session of this computer is looked at first, then the typing number carried by a
// remote screen. Gives nothing if that peer is ourselves.
std::optional<std::string> Bridge::typing(std::string_view session, double now) const {
  if (!link) return std::nullopt;
  std::optional<std::uint32_t> who;
  if (typing_session && *typing_session == session && now - typing_at < kTypistFor) {
    who = typing_peer;
  } else if (const auto it = remote_screens.find(session); it != remote_screens.end() && it->second.typing != 0) {
    who = it->second.typing;
  }
  if (!who || (link->welcomed && *who == link->you)) return std::nullopt;
  for (const auto& p : link->peers)
    if (p.peer == *who) return p.name;
  // The peer may have left the list while its typing still counts.
  return std::string("Someone");
}

}  // namespace tarnel_fe::bridge
