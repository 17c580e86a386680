// The relay's binary envelope: a 23-byte head, a channel name and a payload, with its reader's refusals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ombric_bridge::wire {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t HEAD = 23;
inline constexpr std::size_t MAX_FRAME = 1u << 20;
inline constexpr std::size_t MAX_CHANNEL = 128;

struct WireError {
  struct Short {
    friend bool operator==(const Short&, const Short&) = default;
  };
  struct Version {
    std::uint8_t version = 0;
    friend bool operator==(const Version&, const Version&) = default;
  };
  struct Flags {
    std::uint8_t bits = 0;  // the flag byte with its known bits cleared
    friend bool operator==(const Flags&, const Flags&) = default;
  };
  struct Channel {
    friend bool operator==(const Channel&, const Channel&) = default;
  };
  struct TooLarge {
    std::size_t length = 0;
    friend bool operator==(const TooLarge&, const TooLarge&) = default;
  };
  std::variant<Short, Version, Flags, Channel, TooLarge> v;
  friend bool operator==(const WireError&, const WireError&) = default;
};

std::string to_string(const WireError& e);

struct Envelope {
  std::string channel;
  Bytes payload;
  std::uint64_t stamp = 0;
  std::uint32_t from = 0;
  std::uint64_t seq = 0;
  bool control = false;
  bool priority = false;
  bool more = false;

  // The head, the name and the payload; performs no checks (the caller passes a valid channel).
  static Bytes encode(const Envelope& e);
  static std::expected<Envelope, WireError> decode(std::span<const std::uint8_t> bytes);
  friend bool operator==(const Envelope&, const Envelope&) = default;
};

// "ctl", or kind "/" name: kind of a-z, name of letters, digits, ".", "_", "-"; at most 128 bytes.
bool valid_channel(std::string_view name);

}  // namespace ombric_bridge::wire
