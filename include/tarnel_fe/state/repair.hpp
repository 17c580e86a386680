// A document's open repair list: the broken references of its design with what the user staged for each,
// and how a new list taken after a rebuild keeps what was staged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tarnel_fe/engine/repair.hpp"

namespace tarnel_fe::state::repair {

// Kind 0 uses the candidate at `index`; kind 4 is nothing staged; the other kinds are the other choices.
inline constexpr std::uint8_t kUseCandidate = 0;
inline constexpr std::uint8_t kNothingStaged = 4;

struct Staged {
  std::uint8_t kind = kNothingStaged;
  std::size_t index = 0;
  friend bool operator==(const Staged&, const Staged&) = default;
};

struct Broken {
  engine::repair::Row row;
  std::uint64_t feature = 0;
  Staged staged;
  std::uint8_t flags = 0;

  // The same reference: feature, the row's two numbers and its position (exactly; with and without one
  // never match).
  bool same_reference(const Broken& other) const;
  friend bool operator==(const Broken&, const Broken&) = default;
};

// The design results a list was taken from.
struct Stamp {
  std::uint64_t generation = 0;
  std::uint64_t count = 0;
  friend bool operator==(const Stamp&, const Stamp&) = default;
};

struct Repairing {
  std::vector<Broken> broken;
  std::size_t focused = 0;
  Stamp stamp;
  std::uint8_t display = 0;
  friend bool operator==(const Repairing&, const Repairing&) = default;
};

// The fresh list with what was staged on the first old entry for the same reference: its index and flags,
// and its kind, except that a used candidate is dropped (kind 4) when the candidate at its index changed or
// the index lies within only one of the two candidate lists.
std::vector<Broken> carried(const std::vector<Broken>& old, std::vector<Broken> fresh);
// Where the old focused reference sits in the fresh list; 0 when it is gone.
std::size_t refocused(const std::vector<Broken>& old, std::size_t focused, const std::vector<Broken>& fresh);

}  // namespace tarnel_fe::state::repair
