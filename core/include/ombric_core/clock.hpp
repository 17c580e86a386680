// Time as the application reads it: a replaceable clock with a monotonic reading from its own start and
// a wall-clock reading, the one system clock of the process, a stopwatch and Unix seconds.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

namespace ombric_core::clock {

using Duration = std::chrono::nanoseconds;
using WallTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

// Shared between threads; implementations must be safe to call from any of them.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::string debug() const = 0;
  // Monotonic time since the clock's start.
  virtual Duration now() const = 0;
  virtual WallTime wall() const = 0;
};

using ClockHandle = std::shared_ptr<const Clock>;

// Monotonic time from the system's uptime clock (not advancing while the machine sleeps), wall time from
// the real-time clock.
class SystemClock final : public Clock {
 public:
  // Starts now.
  SystemClock();
  std::string debug() const override;
  // Zero if the uptime clock reads earlier than the start.
  Duration now() const override;
  WallTime wall() const override;

 private:
  timespec start_{};
};

// The process-wide clock, made on the first call from any thread and never destroyed, so threads still
// running at exit may read it.
ClockHandle system();

struct Stopwatch {
  ClockHandle clock;
  Duration started{0};

  static Stopwatch start(ClockHandle clock);
  // Zero when the clock reads earlier than the start.
  Duration elapsed() const;
};

// Whole seconds since the Unix epoch of the clock's wall time; 0 before the epoch.
std::uint64_t unix_secs(const Clock& clock);

}  // namespace ombric_core::clock
