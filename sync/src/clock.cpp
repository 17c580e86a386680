/*
 * Tracks how many changes of each replica have been counted; a replica without an entry reads as
 * zero, so merge and covers need no special case for unknown replicas.
 */
#include "ombric_sync/clock.hpp"

namespace ombric_sync::clock {

std::uint64_t Vector::get(std::uint64_t replica) const {
  auto it = counts.find(replica);
  return it == counts.end() ? 0 : it->second;
}

void Vector::set(std::uint64_t replica, std::uint64_t count) { counts[replica] = count; }

void Vector::merge(const Vector& other) {
  for (const auto& [r, n] : other.counts)
    if (n > get(r)) counts[r] = n;
}

bool Vector::covers(const Vector& other) const {
  for (const auto& [r, n] : other.counts)
    if (get(r) < n) return false;
  return true;
}

}  // namespace ombric_sync::clock
