// Progress reports of background jobs, read by the interface every frame without waiting, and the
// per-thread record through which code deep in a job reports into them.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ombric_core::jobs {

struct ProgressProbe;

class Progress {
 public:
  struct Reading {
    std::optional<std::string> label;                            // none when empty or unreadable now
    std::optional<std::pair<std::uint64_t, std::uint64_t>> steps;  // (done, total), done <= total; none for total 0
  };

  // An empty label and 0 of 0 steps.
  static std::shared_ptr<Progress> new_();

  // Waits for the label's lock; a poisoned lock keeps the old label but the counts are stored anyway.
  // Done is clamped to total. An empty label with 0 of 0 clears the record.
  void set(std::string_view label, std::uint64_t done, std::uint64_t total);
  // Never blocks: while another thread holds the label, or after it was poisoned, the label is absent.
  Reading read() const;

 private:
  friend struct ProgressProbe;
  // Runs work under the label's lock; an exception escaping it poisons the lock.
  template <class F>
  void with_label(F&& work) {
    std::lock_guard lock(mutex_);
    if (poisoned_) return;
    try {
      std::forward<F>(work)(label_);
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }

  mutable std::mutex mutex_;
  std::string label_;      // guarded by mutex_
  bool poisoned_ = false;  // guarded by mutex_
  std::atomic<std::uint64_t> done_{0};
  std::atomic<std::uint64_t> total_{0};
};

using ProgressHandle = std::shared_ptr<Progress>;

// The calling thread's installed record, or a fresh one that nobody reads when none is installed.
ProgressHandle current();

// Installs a record as the thread's current one and puts the previous one back at scope exit.
class InstallCurrent {
 public:
  explicit InstallCurrent(ProgressHandle progress);
  ~InstallCurrent();
  InstallCurrent(const InstallCurrent&) = delete;
  InstallCurrent& operator=(const InstallCurrent&) = delete;

 private:
  ProgressHandle previous_;
};

// The status line's record of one running job.
struct Job {
  std::string title;  // "Rebuilding", "Previewing", "Importing"
  std::string document;
  // When the job ended, for a job that has finished and is only being revealed; none while it runs.
  std::optional<std::chrono::nanoseconds> finished;
  std::chrono::nanoseconds started{0};  // on the status line's clock
  ProgressHandle progress;
  // 0 counted; any other value read as a percentage.
  std::uint8_t kind = 0;

  // Not finished.
  static Job new_(std::uint8_t kind, std::string_view title, std::string_view document,
                  std::chrono::nanoseconds started, ProgressHandle progress);
};

}  // namespace ombric_core::jobs
