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

ButtonTrickle::Step ButtonTrickle::take(const Buttons& polled) {
  if (!pending()) {
    held_ = polled;
    return {held_, std::nullopt};
  }
  const Change c = changes_[next_++];
  held_[static_cast<std::size_t>(c.button)] = c.down;
  return {held_, std::array<float, 2>{c.x, c.y}};
}

}  // namespace tarnel_fe::keys
