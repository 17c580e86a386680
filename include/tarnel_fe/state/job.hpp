// The window's status job: a timed job the status line shows, measured against the clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarnel_fe::state::job {

struct Job {
  // When it ended; while absent the job is measured against the current time.
  std::optional<double> ended;
  std::string title;
  // Its stages in order; may be empty.
  std::vector<std::string> steps;
  // Input time at the start, seconds.
  double started = 0;
  // Seconds from start to end.
  float expected = 1;

  // "Importing motor_N20.step": no steps, 14 seconds.
  static Job demo(double now);
  // "Rebuilding " and the tab's name, through the given steps, 3 seconds.
  static Job rebuild(std::string tab, std::vector<std::string> steps, double now);

  // How far it has come at `now`, 0 to 1 (f32, as the status line reads it).
  float progress(double now) const;
  // The stage reached at `now`: its number from 1 and its text after the first " · "; none without steps.
  std::optional<std::pair<std::size_t, std::string>> step(double now) const;

  friend bool operator==(const Job&, const Job&) = default;
};

// "4,294,967,295": decimal digits in groups of three from the right.
std::string thousands(std::uint32_t n);

}  // namespace tarnel_fe::state::job
