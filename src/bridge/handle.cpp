// The relay link's events on this computer: greetings, peer lists and gaps; announcements, sync frames and
// snapshots on "doc/" channels; screens, keys and session requests on "term/" channels; and the designs' queued
// sync frames sent out.
#include <algorithm>
#include <span>
#include <string_view>
#include <utility>

#include "ombric_bridge/doc.hpp"
#include "tarnel_fe/bridge/bridge.hpp"
#include "tarnel_fe/bridge/peers.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/terminal/proxy.hpp"

namespace tarnel_fe::bridge {

namespace {

namespace lk = ombric_bridge::link;
namespace bt = ombric_bridge::term;
namespace bd = ombric_bridge::doc;

// Another end than this one: before the greeting every peer counts.
bool handle_other(const lk::Link& link, const ombric_bridge::ctl::Peer& p) {
  return !(link.welcomed && p.peer == link.you);
}

void handle_hello(Bridge& b, state::AppState& state, std::uint64_t id) {
  if (b.replicas.hello) b.replicas.hello(state, DocId{id});
}

}  // namespace

void Bridge::handle(state::AppState& state, std::vector<lk::Event> events) {
  for (lk::Event& event : events) {
    if (std::holds_alternative<lk::Event::Welcome>(event.v)) {
      resend = true;
      for (const auto& [channel, id] : shared_docs) handle_hello(*this, state, id);
    } else if (const auto* peers = std::get_if<lk::Event::Peers>(&event.v)) {
      if (std::any_of(peers->peers.begin(), peers->peers.end(), [](const auto& p) { return p.browser; })) resend = true;
    } else if (const auto* gap = std::get_if<lk::Event::Gap>(&event.v)) {
      if (const auto it = shared_docs.find(gap->channel); it != shared_docs.end()) handle_hello(*this, state, it->second);
      if (link && std::any_of(link->peers.begin(), link->peers.end(),
                              [&](const auto& p) { return !p.browser && handle_other(*link, p); })) {
        const std::uint8_t again[] = {bd::KIND_ANNOUNCE};
        link->send(gap->channel, again);
      }
    } else if (auto* data = std::get_if<lk::Event::Data>(&event.v)) {
      handle_data(state, std::move(*data));
    }
  }
}

void Bridge::handle_data(state::AppState& state, lk::Event::Data data) {
  const std::string_view channel = data.channel;
  const std::span<const std::uint8_t> bytes = data.payload;
  if (bytes.empty()) return;
  const std::uint8_t kind = bytes[0];
  const std::span<const std::uint8_t> body = bytes.subspan(1);
  if (channel.starts_with("doc/")) {
    if (kind == bd::KIND_META) {
      const auto meta = bd::Meta::decode(bytes);
      if (!meta) return;
      if (meta->shared) {
        bool has_slot = false;
        std::uint8_t slot = 0;
        if (link && link->welcomed) {
          for (const auto& [peer, s] : meta->slots) {
            if (peer == link->you) {
              has_slot = true;
              slot = s;
              break;
            }
          }
        }
        Mirror& m = remote_designs[data.channel];
        m.title = meta->title;
        m.doc = meta->doc;
        m.base = meta->base;
        m.has_slot = has_slot;
        m.slot = slot;
      } else {
        shared_docs.erase(data.channel);
        if (const auto it = remote_designs.find(channel); it != remote_designs.end()) {
          const std::string title = it->second.title;
          remote_designs.erase(it);
          state.toast_with("The computer stopped sharing " + title, std::nullopt);
        }
      }
    } else if (kind == bd::KIND_SYNC) {
      const auto it = shared_docs.find(channel);
      if (it == shared_docs.end() || !replicas.receive) return;
      if (auto message = replicas.receive(state, DocId{it->second}, body)) state.toast_with(std::move(*message), std::nullopt);
    } else if (kind == bd::KIND_ANNOUNCE) {
      if (const auto it = announced.find(channel); it != announced.end()) announced.erase(it);
    } else if (kind == bd::KIND_SNAPSHOT) {
      if (shared_docs.contains(channel)) return;
      const auto it = remote_designs.find(channel);
      if (it == remote_designs.end()) return;
      Mirror& e = it->second;
      if (!e.doc || !e.has_slot) {
        state.toast_with(e.title + " is open in too many browsers to edit here", std::nullopt);
        return;
      }
      const auto seed = replica_seed(replicas);
      std::expected<std::shared_ptr<engine::design::DesignDoc>, std::string> made =
          std::unexpected(std::string(seed ? kNoBinding : kNoReplicaId));
      if (seed && replicas.joined) made = replicas.joined(Join{*seed, e.slot, "Mac", *e.doc, e.base, body});
      if (!made) {
        state.toast_with(e.title + " couldn't open: " + made.error(), std::nullopt);
        return;
      }
      const DocId d = state::design::open_design(state, e.title, std::move(*made));
      e.doc_id = d.value;
      shared_docs[data.channel] = d.value;
      handle_hello(*this, state, d.value);
    }
    return;
  }
  if (!channel.starts_with("term/")) return;
  const std::string id(channel.substr(5));
  const auto from_browser = [&] {
    const bool ok = link && std::any_of(link->peers.begin(), link->peers.end(), [&](const auto& p) {
                      return p.peer == data.from && p.browser && handle_other(*link, p);
                    });
    if (!ok)
      bridge::log(*this, data.channel + ": dropped a request from peer " + std::to_string(data.from) +
                             ", which is no browser present");
    return ok;
  };
  switch (kind) {
    case bt::KIND_SCREEN:
    case bt::KIND_ROWS: {
      auto it = remote_screens.find(id);
      if (it == remote_screens.end()) {
        bt::Screen empty;
        empty.cursor_shown = false;
        it = remote_screens.emplace(id, std::move(empty)).first;
      }
      if (auto error = bt::Screen::apply(it->second, bytes)) bridge::log(*this, data.channel + ": " + *error);
      if (!viewed_terminal) viewed_terminal = id;
      return;
    }
    case bt::KIND_KEYS: {
      if (data.replayed || !from_browser()) return;
      typing_session = id;
      typing_peer = data.from;
      typing_at = now();
      const auto keys = bt::decode_keys(bytes);
      terminal::proxy::type_keys(state, id, keys);
      return;
    }
    case bt::KIND_AGAIN: sent_screens.erase(id); return;
    case bt::KIND_ENDED:
      remote_screens.erase(id);
      if (viewed_terminal == id)
        viewed_terminal = remote_screens.empty() ? std::nullopt : std::optional<std::string>(remote_screens.begin()->first);
      return;
    case bt::KIND_NEW: {
      if (data.replayed || !from_browser()) return;
      const bool focus = state.terminal_focus;
      state.run_guarded(state::action::Action{state::action::Terminal{state::terminal::New{}}});
      state.terminal_focus = focus;
      return;
    }
    default: return;
  }
}

void Bridge::send_sync(state::AppState& state) {
  if (!link || !replicas.replica) return;
  for (const auto& [channel, id] : shared_docs) {
    ombric_sync::replica::Replica* replica = replicas.replica(state, DocId{id});
    if (replica == nullptr) continue;
    for (const auto& frame : std::exchange(replica->outbox, {})) link->send(channel, bd::tagged(bd::KIND_SYNC, frame));
  }
}

}  // namespace tarnel_fe::bridge
