// Options of long operations: an optional progress callback and an optional shared stop flag.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "base/panic.hpp"
#include "cadkernel/error.hpp"

namespace cadkernel::control {

struct Progress {
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  std::uint8_t stage = 0;
};

using ProgressFn = std::function<void(const Progress&)>;

struct Control {
  // Must accept calls from several threads at once.
  std::shared_ptr<const ProgressFn> progress;
  std::shared_ptr<std::atomic<bool>> cancel;

  // A relaxed read of the stop flag; an absent flag reads as not raised.
  bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
  void report(std::uint64_t done, std::uint64_t total, std::uint8_t stage) const {
    if (progress) (*progress)(Progress{done, total, stage});
  }
};

[[noreturn]] void unstoppable_failed(const Error& e);

// The value of an operation run without a stop flag; an error here is a broken invariant.
template <class T>
T unstoppable(std::expected<T, Error> r) {
  if (!r) unstoppable_failed(r.error());
  return std::move(*r);
}

}  // namespace cadkernel::control
