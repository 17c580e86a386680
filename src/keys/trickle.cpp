// Button changes handed to the frames one at a time, and the key events behind them.
#include "tarnel_fe/keys/trickle.hpp"

#include <utility>

namespace tarnel_fe::keys {

void ButtonTrickle::push(int button, bool down, float x, float y, Mods mods) {
  if (button < 0 || button >= kButtons) return;
  if (next_ == changes_.size()) {
    changes_.clear();
    next_ = 0;
    // Whatever still waits came after changes already handed out: it is due.
    for (Waiting& w : waiting_) w.after = 0;
  }
  changes_.push_back({button, down, x, y, mods});
}

bool ButtonTrickle::pass(Event event) {
  if (next_ == changes_.size() && waiting_.empty()) return true;
  waiting_.push_back({changes_.size(), std::move(event)});
  return false;
}

ButtonTrickle::Step ButtonTrickle::take(const Buttons& polled, std::array<float, 2> pointer) {
  Step step;
  // Due: the changes before it went out in earlier frames, so the frame routes it after they were handled.
  std::size_t due = 0;
  while (due < waiting_.size() && waiting_[due].after <= next_) ++due;
  for (std::size_t k = 0; k < due; ++k) step.events.push_back(std::move(waiting_[k].event));
  waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(due));
  if (next_ == changes_.size()) {
    held_ = polled;
    last_ = pointer;
    step.down = held_;
    return step;
  }
  const Change c = changes_[next_];
  const std::array<float, 2> at{c.x, c.y};
  const bool holding = held_[0] || held_[1] || held_[2];
  const bool moved = at != last_;
  last_ = at;
  step.at = at;
  step.mods = c.mods;
  if (!(holding && moved)) {
    ++next_;
    held_[static_cast<std::size_t>(c.button)] = c.down;
  }
  step.down = held_;
  return step;
}

}  // namespace tarnel_fe::keys
