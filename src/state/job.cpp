// The window's status job: its makers, its progress and stage read from the clock, and digit grouping.
#include "tarnel_fe/state/job.hpp"

#include <algorithm>

namespace tarnel_fe::state {

namespace job {

Job Job::demo(double now) { return Job{std::nullopt, "Importing motor_N20.step", {}, now, 14.0f}; }

Job Job::rebuild(std::string tab, std::vector<std::string> steps, double now) {
  return Job{std::nullopt, "Rebuilding " + std::move(tab), std::move(steps), now, 3.0f};
}

float Job::progress(double now) const {
  const double end = ended.value_or(now);
  const float f = static_cast<float>(end - started) / expected;
  // NaN (an expected time of 0 at the start) counts as not begun.
  if (!(f > 0)) return 0;
  return std::min(f, 1.0f);
}

std::optional<std::pair<std::size_t, std::string>> Job::step(double now) const {
  if (steps.empty()) return std::nullopt;
  const double end = ended.value_or(now);
  float f = static_cast<float>(end - started) / expected;
  if (f < 0) f = 0;
  if (f > 1) f = 1;
  const float scaled = f * static_cast<float>(steps.size());
  // Truncation; NaN counts as the first step.
  std::size_t k = scaled >= 0 ? static_cast<std::size_t>(scaled) : 0;
  k = std::min(k, steps.size() - 1);
  const std::string& text = steps[k];
  const auto cut = text.find(" \u00b7 ");
  return std::pair{k + 1, cut == std::string::npos ? text : text.substr(cut + sizeof(" \u00b7 ") - 1)};
}

std::string thousands(std::uint32_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace job

}  // namespace tarnel_fe::state
