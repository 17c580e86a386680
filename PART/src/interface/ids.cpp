// Fresh part ids: the process seed mixed with the real-time clock and an atomic counter.
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "cadkernel/topo/naming.hpp"
#include "ombric_part/interface.hpp"

namespace ombric_part::interface {

namespace {

std::atomic<std::uint64_t> seed{0};
std::atomic<std::uint64_t> counter{0};

// Nanoseconds since the epoch; 0 before it.
std::uint64_t clock_nanos() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  return nanos < 0 ? 0 : static_cast<std::uint64_t>(nanos);
}

}  // namespace

void seed_part_ids(std::uint64_t value) { seed.store(value, std::memory_order_relaxed); }

void reset_part_ids() {
  seed.store(0, std::memory_order_relaxed);
  counter.store(0, std::memory_order_relaxed);
}

// mix((x + γ) ^ rotr(y, 35)) is the naming salt of y applied to the tag x.
std::uint64_t part_id_bits(std::uint64_t seed_value, std::uint64_t nanos, std::uint64_t count) {
  const std::uint64_t a = cadkernel::topo::naming::salted_tag(seed_value, nanos);
  return cadkernel::topo::naming::salted_tag(count, a);
}

std::string part_id_text(std::uint64_t bits) { return fmt::format("{:016x}", bits); }

std::string new_part_id() {
  const std::uint64_t t = clock_nanos();
  const std::uint64_t c = counter.fetch_add(1, std::memory_order_relaxed);
  return part_id_text(part_id_bits(seed.load(std::memory_order_relaxed), t, c));
}

}  // namespace ombric_part::interface
