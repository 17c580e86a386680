// What a relay socket reports to the bridge driver, and the interface the driver uses on a socket.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ombric_bridge/wire.hpp"

namespace ombric_bridge::drive {

struct SockEvent {
  // The WebSocket handshake succeeded; frames may flow.
  struct Opened {
    friend bool operator==(const Opened&, const Opened&) = default;
  };
  // One binary message from the relay.
  struct Message {
    wire::Bytes bytes;
    friend bool operator==(const Message&, const Message&) = default;
  };
  // The relay sent a ping, and the pong went back.
  struct Pinged {
    friend bool operator==(const Pinged&, const Pinged&) = default;
  };
  // The connection is over; always the last event.
  struct Closed {
    std::string reason;
    std::optional<std::uint16_t> code;
    friend bool operator==(const Closed&, const Closed&) = default;
  };
  std::variant<Opened, Message, Pinged, Closed> v;
  friend bool operator==(const SockEvent&, const SockEvent&) = default;
};

class Transport {
 public:
  virtual ~Transport() = default;
  // Asks the connection to end; ignored once it has.
  virtual void close() = 0;
  // Every event already reported, in order, without waiting.
  virtual std::vector<SockEvent> poll() = 0;
};

}  // namespace ombric_bridge::drive
