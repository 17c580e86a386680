// The background check of a STEP file read for insertion: its freeform faces made flat, then
// cylindrical, where they fit, one pass at a time on the "import check" thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ombric_core/worker.hpp"
#include "ombric_part/import.hpp"

namespace tarnel_fe::engine::import {

enum class Pass : std::uint8_t { FlatFaces, Cylinders, Finished };

inline constexpr std::string_view FLAT_TEXT = "Making flat faces exact";
inline constexpr std::string_view CYLINDER_TEXT = "Making cylinders exact";
inline constexpr std::string_view CHECK_STOPPED = "the check was stopped";

// The result of one pass: the checked read, or the sentence of a pass that failed.
struct Done {
  std::optional<ombric_part::import::StepRead> read;
  std::optional<std::string> failed;
  std::uint64_t id = 0;
  Pass pass = Pass::Finished;
};

using Job = std::pair<ombric_part::import::StepRead, Pass>;
using CheckWorker = ombric_core::worker::Worker<Job, Done>;

// The worker's job: waits at the pause point, then runs the pass with progress; none when stopped.
std::optional<Done> run(std::uint64_t id, Job job, std::atomic<bool>& stop);

struct StepCheck {
  CheckWorker worker;
  ombric_part::import::StepRead read;
  std::string name;
  std::optional<std::string> notice;
  std::uint64_t pass_count = 0;
  Pass pass = Pass::Finished;

  // The check with its thread started and its first pass sent (finished at once when nothing needs it).
  static StepCheck start(const ombric_part::import::StepRead& read, std::string name,
                         ombric_core::worker::Starter starter = ombric_core::worker::start_thread);
  // Sends the next pass, or marks the check finished.
  void next();
  // The pass whose result was taken this frame.
  std::optional<Pass> poll();
  // The pass the read needs next, or finished.
  static Pass next_pass(const ombric_part::import::StepRead& read);
};

}  // namespace tarnel_fe::engine::import
