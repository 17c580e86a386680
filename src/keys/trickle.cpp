// Button changes handed to the frames one at a time.
#include "tarnel_fe/keys/trickle.hpp"

namespace tarnel_fe::keys {

void ButtonTrickle::push(int button, bool down, float x, float y) {
  if (button < 0 || button >= kButtons) return;
  if (next_ == changes_.size()) {
    changes_.clear();
    next_ = 0;
  }
  changes_.push_back({button, down, x, y});
}

ButtonTrickle::Step ButtonTrickle::take(const Buttons& polled, std::array<float, 2> pointer) {
  if (!pending()) {
    held_ = polled;
    last_ = pointer;
    return {held_, std::nullopt};
  }
  const Change c = changes_[next_];
  const std::array<float, 2> at{c.x, c.y};
  const bool holding = held_[0] || held_[1] || held_[2];
  const bool moved = at != last_;
  last_ = at;
  if (holding && moved) return {held_, at};
  ++next_;
  held_[static_cast<std::size_t>(c.button)] = c.down;
  return {held_, at};
}

}  // namespace tarnel_fe::keys
