// Write stamps and version vectors of the sync replicas.
#pragma once

#include <compare>
#include <cstdint>
#include <map>

namespace ombric_sync::clock {

// The stamp of one write: the larger clock is newer, then the larger replica id. (0, 0) is the oldest.
struct Stamp {
  std::uint64_t clock = 0;
  std::uint64_t replica = 0;
  friend auto operator<=>(const Stamp&, const Stamp&) = default;
};

// Replica id to the highest sequence number held from it; an absent replica counts 0.
struct Vector {
  std::map<std::uint64_t, std::uint64_t> counts;

  std::uint64_t get(std::uint64_t replica) const;
  // Inserts or overwrites one entry.
  void set(std::uint64_t replica, std::uint64_t count);
  // Pointwise maximum; a zero count is never inserted.
  void merge(const Vector& other);
  // Whether every count of the other vector is reached here.
  bool covers(const Vector& other) const;

  friend bool operator==(const Vector&, const Vector&) = default;
};

}  // namespace ombric_sync::clock
