// Sync frames: the self-contained binary messages replicas exchange, their encoder and their decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ombric_sync/clock.hpp"
#include "ombric_sync/state.hpp"

namespace ombric_sync::wire {

using Bytes = std::vector<std::uint8_t>;

// One local step as it travels; operation i is applied under the stamp (clock + i, replica).
struct Change {
  std::string who;
  std::string what;
  std::vector<state::Op> ops;
  std::uint64_t replica = 0;
  std::uint64_t seq = 0;  // from 1
  clock::Vector deps;
  std::uint64_t clock = 0;
  friend bool operator==(const Change&, const Change&) = default;
};

struct Frame {
  struct Hello {
    std::string design;
    std::uint64_t version = 0;
    std::uint64_t replica = 0;
    std::uint16_t lane = 0;
    clock::Vector vector;
    friend bool operator==(const Hello&, const Hello&) = default;
  };
  struct Want {
    std::uint64_t replica = 0;
    clock::Vector vector;
    friend bool operator==(const Want&, const Want&) = default;
  };
  struct Changes {
    std::vector<Change> changes;
    friend bool operator==(const Changes&, const Changes&) = default;
  };
  struct Snapshot {
    std::uint64_t replica = 0;
    clock::Vector vector;
    state::State state;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
  };
  std::variant<Hello, Want, Changes, Snapshot> kind;
  friend bool operator==(const Frame&, const Frame&) = default;
};

Bytes encode(const Frame& frame);
std::expected<Frame, std::string> decode(std::span<const std::uint8_t> bytes);

// "The sync frame isn't one this app reads".
std::string bad();

// Reading over a cursor; each helper gives a value or the sentence that refuses the frame.
struct R {
  template <class T>
  using Got = std::expected<T, std::string>;

  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;

  std::size_t left() const { return bytes.size() - at; }
  Got<std::uint64_t> u();
  Got<std::uint8_t> byte();
  Got<std::string> s();
  Got<std::optional<std::string>> opt();
  // A count checked against the bytes left: every counted item takes at least one byte.
  Got<std::uint64_t> count();
  Got<clock::Stamp> stamp();
  Got<state::Edits> seen();
  Got<clock::Vector> vector();
  Got<state::Op> op();
  Got<Change> change();
  Got<state::State> state();
};

// Writing, appended to one growing byte array.
struct W {
  Bytes& out;

  void u(std::uint64_t v);
  void s(std::string_view text);
  void opt(const std::optional<std::string>& text);
  void stamp(clock::Stamp stamp);
  void seen(const state::Edits& seen);
  void vector(const clock::Vector& vector);
  void op(const state::Op& op);
  void change(const Change& change);
  void state(const state::State& state);
};

}  // namespace ombric_sync::wire
