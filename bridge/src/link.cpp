#include "ombric_bridge/link.hpp"

#include <algorithm>
#include <limits>

namespace ombric_bridge::link {

namespace {

struct CloseStop {
  std::uint16_t code;
  Stop reason;
};
constexpr CloseStop kLinkStops[] = {
    {4400, Stop::Rejected}, {4413, Stop::Rejected}, {4401, Stop::SignedOut}, {4403, Stop::Forbidden},
    {4404, Stop::NotPaired}, {4408, Stop::Expired}, {4409, Stop::Replaced}, {4410, Stop::TooMany},
    {4426, Stop::Outdated},
};

std::optional<Stop> link_stop_of(std::uint16_t code) {
  for (const auto& s : kLinkStops)
    if (s.code == code) return s.reason;
  return std::nullopt;
}

}  // namespace

int number(const State& s) {
  static constexpr int numbers[] = {0, 1, 2, 3, 5, 6};
  return numbers[s.index()];
}

Link::Link(bool mac, std::string version, std::string id, std::string announced, std::uint64_t seed)
    : state(Waiting{-std::numeric_limits<double>::infinity()}),
      client_version(std::move(version)),
      client_id(std::move(id)),
      name(std::move(announced)),
      is_mac(mac),
      rng(seed | 1u) {}

std::uint64_t Link::next_seq(std::string_view channel) {
  auto it = seqs.find(channel);
  if (it == seqs.end()) it = seqs.emplace(std::string(channel), 0).first;
  return ++it->second;
}

void Link::clear_queue() {
  priority_queue.clear();
  bulk_queue.clear();
}

std::optional<Bytes> Link::take_frame() {
  auto& q = !priority_queue.empty() ? priority_queue : bulk_queue;
  if (q.empty()) return std::nullopt;
  Bytes frame = std::move(q.front());
  q.pop_front();
  return frame;
}

void Link::ctl(const ctl::Ctl& message) {
  std::string text;
  ctl::Ctl::json(message).write_into(text);
  wire::Envelope e;
  e.channel = "ctl";
  e.payload.assign(text.begin(), text.end());
  e.control = true;
  e.priority = true;
  e.seq = next_seq("ctl");
  priority_queue.push_back(wire::Envelope::encode(e));
}

void Link::send(std::string_view channel, std::span<const std::uint8_t> bytes) {
  if (!std::holds_alternative<Open>(state)) return;
  const bool priority = channel.substr(0, 5) == "term/";
  auto& queue = priority ? priority_queue : bulk_queue;
  wire::Envelope e;
  e.channel = std::string(channel);
  e.priority = priority;
  e.payload.reserve(1 + std::min(bytes.size(), CHUNK));
  std::size_t at = 0;
  do {
    const std::size_t n = std::min(CHUNK, bytes.size() - at);
    e.payload.clear();
    e.payload.push_back(at == 0 ? 0 : 1);
    e.payload.insert(e.payload.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                     bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
    e.more = at < bytes.size();
    e.seq = next_seq(channel);
    queue.push_back(wire::Envelope::encode(e));
  } while (at < bytes.size());
}

void Link::opened(double now) {
  state = Greeting{};
  welcomed = false;
  last_heard = now;
  seqs.clear();
  clear_queue();
  partials.clear();
  partial_bytes = 0;
  heads.clear();
  ctl({ctl::Ctl::Hello{1, client_version, client_id, is_mac ? std::string() : name}});
  ctl::Progress progress(last_seen.begin(), last_seen.end());
  ctl({ctl::Ctl::Resume{std::move(progress)}});
}

void Link::drop_partials(const std::function<bool(const std::pair<std::uint32_t, std::string>&)>& which) {
  for (auto it = partials.begin(); it != partials.end();) {
    if (which(it->first)) {
      partial_bytes -= it->second.size();
      it = partials.erase(it);
    } else {
      ++it;
    }
  }
}

std::expected<std::vector<Event>, std::string> Link::received(std::span<const std::uint8_t> bytes, double now) {
  last_heard = now;
  auto decoded = wire::Envelope::decode(bytes);
  if (!decoded) return std::unexpected(wire::to_string(decoded.error()));
  if (decoded->control) return control(*decoded, now);
  if (decoded->stamp == 0 || decoded->from == 0) return std::unexpected(std::string("a data frame the relay didn't stamp"));
  auto seen = last_seen.find(decoded->channel);
  if (seen != last_seen.end() && seen->second >= decoded->stamp) return std::vector<Event>{};
  last_seen.insert_or_assign(decoded->channel, decoded->stamp);
  if (decoded->payload.empty()) return std::unexpected(std::string("a data frame with no chunk byte"));
  return data(*decoded);
}

std::expected<std::vector<Event>, std::string> Link::control(const wire::Envelope& e, double now) {
  auto message = ctl::Ctl::decode(std::span<const std::uint8_t>(e.payload));
  if (!message) return std::unexpected(std::move(message.error()));
  std::vector<Event> events;
  if (!*message) return events;
  auto& m = (*message)->v;
  if (auto* answer = std::get_if<ctl::Ctl::ResumeAnswer>(&m)) {
    for (auto& [channel, head] : answer->ok) heads.insert_or_assign(channel, head);
    for (auto& [channel, oldest] : answer->gap) {
      last_seen.erase(channel);
      drop_partials([&](const auto& key) { return key.second == channel; });
      events.push_back({Event::Gap{channel}});
    }
  } else if (auto* presence = std::get_if<ctl::Ctl::Presence>(&m)) {
    peers = presence->peers;
    const bool first = !welcomed;
    welcomed = true;
    you = presence->you;
    if (first) {
      attempts = 0;
      refresh_tried = false;
      state = Open{now};
      events.push_back({Event::Welcome{you}});
    }
    events.push_back({Event::Peers{std::move(presence->peers)}});
  } else if (auto* joined = std::get_if<ctl::Ctl::Joined>(&m)) {
    std::erase_if(peers, [&](const ctl::Peer& p) { return p.peer == joined->peer.peer; });
    peers.push_back(joined->peer);
    events.push_back({Event::Peers{{std::move(joined->peer)}}});
  } else if (auto* left = std::get_if<ctl::Ctl::Left>(&m)) {
    std::erase_if(peers, [&](const ctl::Peer& p) { return p.peer == left->peer; });
    drop_partials([&](const auto& key) { return key.first == left->peer; });
    events.push_back({Event::Peers{}});
  }
  return events;
}

std::vector<Event> Link::data(wire::Envelope& e) {
  std::vector<Event> events;
  auto seen = heads.find(e.channel);
  const bool replayed = seen != heads.end() && seen->second >= e.stamp;
  const std::uint8_t chunk = e.payload[0];
  auto key = std::make_pair(e.from, e.channel);
  Bytes message;
  bool pending = false;
  if (auto node = partials.extract(key)) {
    pending = true;
    message = std::move(node.mapped());
    partial_bytes -= message.size();
  }
  if (chunk > 1 || (chunk == 1 && !pending)) {
    events.push_back({Event::Gap{e.channel}});
    return events;
  }
  if (chunk == 0) message.clear();
  const std::size_t add = e.payload.size() - 1;
  // One message, and every message still arriving together, stay within the reassembly limit.
  if (partial_bytes + message.size() + add > MAX_MESSAGE) {
    events.push_back({Event::Gap{e.channel}});
    return events;
  }
  message.insert(message.end(), e.payload.begin() + 1, e.payload.end());
  if (e.more) {
    partial_bytes += message.size();
    partials.emplace(std::move(key), std::move(message));
    return events;
  }
  events.push_back({Event::Data{std::move(e.channel), std::move(message), e.from, replayed}});
  return events;
}

std::uint8_t Link::closed(bool has_code, std::uint16_t code, std::string_view reason, double now) {
  if (auto* stopped = std::get_if<Stopped>(&state)) return stopped->reason;
  clear_queue();
  welcomed = false;
  peers.clear();
  if (has_code && code >= 4400 && code <= 4429) {
    const auto stop = link_stop_of(code);
    if (stop && !(code == 4408 && is_mac)) {
      last_close = std::make_pair(code, std::string(reason));
      if (*stop == Stop::SignedOut || *stop == Stop::NotPaired || *stop == Stop::Expired) last_seen.clear();
      state = Stopped{static_cast<std::uint8_t>(*stop)};
      return static_cast<std::uint8_t>(*stop);
    }
    if (code == 4408) {
      if (!refresh_tried) {
        refresh_tried = true;
        state = Refresh{};
      } else {
        schedule(Backoff::Ordinary, now);
      }
      return NOT_STOPPED;
    }
    schedule(code == 4429 ? Backoff::Slow : Backoff::Ordinary, now);
    return NOT_STOPPED;
  }
  schedule(has_code && code == 1012 && attempts == 0 ? Backoff::Quick : Backoff::Ordinary, now);
  return NOT_STOPPED;
}

void Link::retry(double now) { schedule(Backoff::Ordinary, now); }

void Link::schedule(Backoff kind, double now) {
  std::uint64_t x = rng;
  x ^= x << 13;
  x ^= x >> 7;
  x ^= x << 17;
  rng = x;
  const double r = static_cast<double>(x >> 11) / 9007199254740992.0;  // 2^53
  const double doubling = static_cast<double>(std::uint64_t{1} << std::min<std::uint32_t>(attempts, 16));
  double delay = 0;
  switch (kind) {
    case Backoff::Ordinary: delay = std::min(doubling, 30.0) / 2 * (1 + r); break;
    case Backoff::Slow: delay = std::min(30 * doubling, 300.0) / 2 * (1 + r); break;
    case Backoff::Quick: delay = 1 + 4 * r; break;
  }
  if (attempts < std::numeric_limits<std::uint32_t>::max()) ++attempts;
  state = Waiting{now + delay};
}

}  // namespace ombric_bridge::link
