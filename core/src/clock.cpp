// The system clock from POSIX clocks, the stopwatch and Unix seconds.
#include "ombric_core/clock.hpp"

#include <algorithm>

namespace ombric_core::clock {
namespace {

// A monotonic clock that stops while the machine is suspended.
constexpr clockid_t UPTIME = CLOCK_MONOTONIC;

timespec read_clock(clockid_t id) {
  timespec t{};
  ::clock_gettime(id, &t);
  return t;
}

Duration since_zero(const timespec& t) { return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec); }

}  // namespace

SystemClock::SystemClock() : start_(read_clock(UPTIME)) {}

std::string SystemClock::debug() const {
  std::string nanos = std::to_string(start_.tv_nsec);
  nanos.insert(0, 9 - std::min<std::size_t>(9, nanos.size()), '0');
  return "SystemClock { start: " + std::to_string(start_.tv_sec) + "." + nanos + "s }";
}

Duration SystemClock::now() const {
  return std::max(Duration::zero(), since_zero(read_clock(UPTIME)) - since_zero(start_));
}

WallTime SystemClock::wall() const { return WallTime(since_zero(read_clock(CLOCK_REALTIME))); }

ClockHandle system() {
  // Leaked on purpose: detached workers may still read it while static objects are destroyed.
  static const auto* const clock = new ClockHandle(std::make_shared<const SystemClock>());
  return *clock;
}

Stopwatch Stopwatch::start(ClockHandle clock) {
  const Duration started = clock->now();
  return Stopwatch{std::move(clock), started};
}

Duration Stopwatch::elapsed() const { return std::max(Duration::zero(), clock->now() - started); }

std::uint64_t unix_secs(const Clock& clock) {
  const auto secs = std::chrono::floor<std::chrono::seconds>(clock.wall().time_since_epoch()).count();
  return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

}  // namespace ombric_core::clock
