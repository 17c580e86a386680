// Document-channel messages: the kind byte in front of each, and the metadata a peer shows about a shared
// design.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ombric_bridge/wire.hpp"

namespace ombric_bridge::doc {

inline constexpr std::uint8_t KIND_META = 1;
inline constexpr std::uint8_t KIND_SYNC = 2;
inline constexpr std::uint8_t KIND_ANNOUNCE = 4;
inline constexpr std::uint8_t KIND_SNAPSHOT = 5;

// The kind byte followed by the bytes.
wire::Bytes tagged(std::uint8_t kind, std::span<const std::uint8_t> bytes);

struct Meta {
  std::string title;
  std::string kind;
  bool shared = false;
  std::vector<std::pair<std::uint32_t, std::uint8_t>> slots;  // (peer number, presence slot)
  std::optional<std::string> doc;                             // the replica's design id
  std::uint64_t base = 0;                                     // the replica's design version

  // Kind byte 1 and the compact JSON; without a design id the base is written as 0.
  static wire::Bytes encode(const Meta& meta);
  // Nothing when the bytes are not a metadata message; malformed members fall back to their defaults.
  static std::optional<Meta> decode(std::span<const std::uint8_t> bytes);
  friend bool operator==(const Meta&, const Meta&) = default;
};

}  // namespace ombric_bridge::doc
