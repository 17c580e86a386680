// The job of the tab in front, for the status line and the job banner: which work belongs to the tab, when
// each tab's job was first seen (so short jobs stay out of sight), and its words; and the line of a parked
// rebuild. Progress is only ever read without waiting.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "ombric_core/jobs.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/state/doc_id.hpp"

namespace tarnel_fe::status::jobs {

using Time = std::chrono::nanoseconds;

// A clock reading in seconds as a time, to the nearest nanosecond; NaN and negative readings are 0 and huge
// ones the largest time.
Time seconds(double s);

// A progress reading: counts when known, and the step text.
struct Reading {
  bool counts = false;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  std::optional<std::string> step;
};

// The live job of the tab in front, taken once per frame.
struct Live {
  Reading reading;
  ombric_core::jobs::Job job;
  // When the reading was taken.
  Time at{0};

  // The reading time less the start, never below 0.
  Time elapsed() const;
  // "Rebuilding Bracket": the name and the detail.
  std::string title() const;
  // "Rebuilding 3/12", "Importing 40 %", or the name alone without counts.
  std::string chip() const;
  // "Building faces · 3 of 1,234,567" for a counted job; a space between for a percentage.
  std::string step() const;
  // "3.4 s", "12 s", "1 min 05 s"; "42 % · 3.4 s" with counts.
  std::string meta() const;
};

// Who runs on a tab: the work's handle and its job number.
struct Identity {
  const void* work = nullptr;
  std::uint64_t job = 0;
  friend bool operator==(const Identity&, const Identity&) = default;
};
// "tn-jobs-seen": per tab with a running job, when it was first seen (application clock) and what ran.
struct Seen {
  std::map<state::document::DocId, std::pair<double, Identity>> tabs;
};

// Tracks the running jobs of every tab in `seen`, then words the job of the tab in front; none when nothing
// runs for it.
std::optional<Live> current(Seen& seen, const state::AppState& app);
// The same, with the records kept in the toolkit context's memory.
std::optional<Live> current(ImGuiContext& ctx, const state::AppState& app);

// "Stopped after Fillet 2 · 3 not up to date": a rebuild parked after `index` features.
std::string parked_line(const ombric_part::part::Part& part, std::size_t index);

}  // namespace tarnel_fe::status::jobs
