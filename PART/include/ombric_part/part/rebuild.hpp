// What a rebuild is told and what it tells back: progress before and after each feature, a clock, a stop
// flag, and whether the loop ran to its end.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace ombric_part::part {

struct FeatureProgress {
  std::string label;  // the feature's label
  std::size_t index = 0;
  std::size_t total = 0;  // the active feature count of the rebuild
  std::uint64_t feature_id = 0;
  bool after = false;  // false before the feature, true after it
};

using ProgressFn = std::function<void(const FeatureProgress&)>;
// The current time as a duration since any fixed point.
using ClockFn = std::function<std::chrono::nanoseconds()>;

// Every member optional; the callbacks are borrowed for the call.
struct RebuildOptions {
  const ProgressFn* progress = nullptr;
  const ClockFn* clock = nullptr;  // absent: the monotonic clock
  std::shared_ptr<std::atomic<bool>> stop;
};

struct RebuildOutcome {
  struct Done {
    friend bool operator==(const Done&, const Done&) = default;
  };
  struct Stopped {
    std::size_t index = 0;
    friend bool operator==(const Stopped&, const Stopped&) = default;
  };
  std::variant<Done, Stopped> value;

  bool done() const { return std::holds_alternative<Done>(value); }
  friend bool operator==(const RebuildOutcome&, const RebuildOutcome&) = default;
};

}  // namespace ombric_part::part
