// Mouse button changes as the window reported them, each with the pointer's place when it came, handed out
// one a frame: a press and release inside one slow frame still reach the toolkit as two frames, the release
// where it was made, however far the pointer moved after it; a button held while the pointer moved first
// reaches the change's place held, so a drag ends where it was let go.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

namespace tarnel_fe::keys {

class ButtonTrickle {
 public:
  static constexpr int kButtons = 3;
  using Buttons = std::array<bool, kButtons>;
  struct Step {
    Buttons down{};
    // Where the change handed out this frame happened; none when the frame took the polled state.
    std::optional<std::array<float, 2>> at;
  };

  // Buttons past the first three are left to the toolkit.
  void push(int button, bool down, float x, float y);
  // The oldest change not handed out yet, on top of the buttons held after the ones before it (or, with a
  // button held away from the change's place, the move there first); with none waiting, the polled buttons
  // as they are. `pointer` is where the window says the pointer is now.
  Step take(const Buttons& polled, std::array<float, 2> pointer);
  bool pending() const { return next_ < changes_.size(); }

 private:
  struct Change {
    int button;
    bool down;
    float x, y;
  };
  std::vector<Change> changes_;
  std::size_t next_ = 0;
  Buttons held_{};
  // Where the toolkit was last told the pointer is.
  std::array<float, 2> last_{};
};

}  // namespace tarnel_fe::keys
