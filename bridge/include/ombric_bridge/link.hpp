// The relay protocol on this end, apart from any socket and clock: the greeting, per-channel sequence numbers,
// chunking and reassembly, suppression of frames already seen, resumption, the peer list, close codes and back-off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_bridge/ctl.hpp"
#include "ombric_bridge/wire.hpp"

namespace ombric_bridge::link {

using wire::Bytes;

// Message bytes per chunk, and the most a message (and all partial messages together) may grow to.
inline constexpr std::size_t CHUNK = 256u * 1024u;
inline constexpr std::size_t MAX_MESSAGE = 64u * 1024u * 1024u;

// Why the relay refused this end for good; kept in `Stopped` and returned by `closed`.
enum class Stop : std::uint8_t {
  Rejected = 0,
  SignedOut = 1,
  Forbidden = 2,
  NotPaired = 3,
  Expired = 4,
  Replaced = 5,
  TooMany = 6,
  Outdated = 7,
};
// What `closed` returns when the link is not stopped.
inline constexpr std::uint8_t NOT_STOPPED = 10;

struct Greeting {
  friend bool operator==(const Greeting&, const Greeting&) = default;
};
struct Open {
  double opened_at = 0;
  friend bool operator==(const Open&, const Open&) = default;
};
struct Waiting {
  double retry_at = 0;
  friend bool operator==(const Waiting&, const Waiting&) = default;
};
struct Connecting {
  friend bool operator==(const Connecting&, const Connecting&) = default;
};
struct Refresh {
  friend bool operator==(const Refresh&, const Refresh&) = default;
};
struct Stopped {
  std::uint8_t reason = 0;
  friend bool operator==(const Stopped&, const Stopped&) = default;
};
using State = std::variant<Greeting, Open, Waiting, Connecting, Refresh, Stopped>;

// The state's number: 0 Greeting, 1 Open, 2 Waiting, 3 Connecting, 5 Refresh, 6 Stopped.
int number(const State& s);

struct Event {
  struct Welcome {
    std::uint32_t you = 0;
    friend bool operator==(const Welcome&, const Welcome&) = default;
  };
  struct Peers {
    std::vector<ctl::Peer> peers;
    friend bool operator==(const Peers&, const Peers&) = default;
  };
  struct Data {
    std::string channel;
    Bytes payload;
    std::uint32_t from = 0;
    bool replayed = false;
    friend bool operator==(const Data&, const Data&) = default;
  };
  struct Gap {
    std::string channel;
    friend bool operator==(const Gap&, const Gap&) = default;
  };
  std::variant<Welcome, Peers, Data, Gap> v;
  friend bool operator==(const Event&, const Event&) = default;
};

struct Link {
  State state = Waiting{};
  std::string client_version;
  std::string client_id;
  std::string name;
  bool is_mac = false;
  std::deque<Bytes> priority_queue;
  std::deque<Bytes> bulk_queue;
  std::vector<ctl::Peer> peers;
  bool welcomed = false;
  std::uint32_t you = 0;
  std::optional<std::pair<std::uint16_t, std::string>> last_close;
  std::map<std::string, std::uint64_t, std::less<>> last_seen;
  std::map<std::string, std::uint64_t, std::less<>> heads;
  std::map<std::string, std::uint64_t, std::less<>> seqs;
  std::map<std::pair<std::uint32_t, std::string>, Bytes> partials;
  std::size_t partial_bytes = 0;  // the sizes of every entry of `partials` together
  double last_heard = 0;
  std::uint64_t rng = 1;
  std::uint32_t attempts = 0;
  bool refresh_tried = false;

  // Waiting to connect at once; the seed's bit 0 is set so that the jitter never sticks at 0.
  Link(bool is_mac, std::string client_version, std::string client_id, std::string name, std::uint64_t seed);

  // The socket opened: queues Hello and Resume, dropping everything queued before.
  void opened(double now);
  // One binary message from the relay: the events it produced, or the reason it was refused.
  std::expected<std::vector<Event>, std::string> received(std::span<const std::uint8_t> bytes, double now);
  // The socket closed or never opened: the stop reason, or NOT_STOPPED.
  std::uint8_t closed(bool has_code, std::uint16_t code, std::string_view reason, double now);
  // Queues one message on a data channel, in chunks; dropped unless the link is open.
  void send(std::string_view channel, std::span<const std::uint8_t> bytes);
  // Queues a control message on "ctl"; works in every state.
  void ctl(const ctl::Ctl& message);
  // Schedules the next attempt with the ordinary back-off.
  void retry(double now);
  std::uint64_t next_seq(std::string_view channel);
  void clear_queue();
  // The next frame to write: the whole priority queue goes before each bulk frame.
  std::optional<Bytes> take_frame();

 private:
  enum class Backoff { Ordinary, Slow, Quick };
  void schedule(Backoff kind, double now);
  void drop_partials(const std::function<bool(const std::pair<std::uint32_t, std::string>&)>& which);
  std::expected<std::vector<Event>, std::string> control(const wire::Envelope& e, double now);
  std::vector<Event> data(wire::Envelope& e);
};

}  // namespace ombric_bridge::link
