// Job progress records and the per-thread current record.
#include "ombric_core/jobs.hpp"

#include <algorithm>

namespace ombric_core::jobs {
namespace {

// Keeps a progress record that a job writes and a reader can poll. An InstallCurrent puts its
// handle in this per-thread slot and puts the earlier one back when destroyed, so nested scopes
// must end in reverse order. With nothing installed, current() returns a new record without
// storing it, so two such calls give different records.
thread_local ProgressHandle installed;

}  // namespace

std::shared_ptr<Progress> Progress::new_() { return std::make_shared<Progress>(); }

void Progress::set(std::string_view label, std::uint64_t done, std::uint64_t total) {
  with_label([&](std::string& text) { text.assign(label); });  // reuses the text's storage
  total_.store(total, std::memory_order_relaxed);
  done_.store(std::min(done, total), std::memory_order_relaxed);
}

Progress::Reading Progress::read() const {
  Reading reading;
  // A reader never waits for the label: if the lock is taken at that moment, the reading goes out
  // without one and still carries the counts.
  if (std::unique_lock lock(mutex_, std::try_to_lock); lock.owns_lock() && !poisoned_ && !label_.empty()) {
    reading.label = label_;
  }
  const std::uint64_t done = done_.load(std::memory_order_relaxed);
  const std::uint64_t total = total_.load(std::memory_order_relaxed);
  // The two counts may come from different updates.
  if (total != 0) reading.steps.emplace(std::min(done, total), total);
  return reading;
}

ProgressHandle current() { return installed ? installed : Progress::new_(); }

InstallCurrent::InstallCurrent(ProgressHandle progress) : previous_(std::exchange(installed, std::move(progress))) {}

InstallCurrent::~InstallCurrent() { installed = std::move(previous_); }

Job Job::new_(std::uint8_t kind, std::string_view title, std::string_view document, std::chrono::nanoseconds started,
              ProgressHandle progress) {
  return Job{std::string(title), std::string(document), std::nullopt, started, std::move(progress), kind};
}

}  // namespace ombric_core::jobs
