// Mouse button changes as the window reported them, each with the pointer's place and the modifiers held when
// it came, handed out one a frame: a press and release inside one slow frame still reach the toolkit as two
// frames, the release where it was made, however far the pointer moved after it; a button held while the
// pointer moved first reaches the change's place held, so a drag ends where it was let go. Key events that came
// after a change still waiting wait behind it, so a click and the keys after it keep their order however many
// of them one slow frame gathers.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "tarnel_fe/keys/input.hpp"

namespace tarnel_fe::keys {

class ButtonTrickle {
 public:
  static constexpr int kButtons = 3;
  using Buttons = std::array<bool, kButtons>;
  struct Step {
    Buttons down{};
    // Where the change handed out this frame happened, and the modifiers held then; none when the frame took
    // the polled state.
    std::optional<std::array<float, 2>> at;
    std::optional<Mods> mods;
    // Key events due this frame: those that waited behind changes handed out in earlier frames.
    std::vector<Event> events;
  };

  // Buttons past the first three are left to the toolkit.
  void push(int button, bool down, float x, float y, Mods mods = {});
  // A key event: handed on at once with no change waiting (true), else kept behind the last change (false).
  bool pass(Event event);
  // The oldest change not handed out yet, on top of the buttons held after the ones before it (or, with a
  // button held away from the change's place, the move there first); with none waiting, the polled buttons
  // as they are. `pointer` is where the window says the pointer is now.
  Step take(const Buttons& polled, std::array<float, 2> pointer);
  bool pending() const { return next_ < changes_.size() || !waiting_.empty(); }

 private:
  struct Change {
    int button;
    bool down;
    float x, y;
    Mods mods;
  };
  // A key event and the count of changes that came before it.
  struct Waiting {
    std::size_t after;
    Event event;
  };
  std::vector<Change> changes_;
  std::size_t next_ = 0;
  std::vector<Waiting> waiting_;
  Buttons held_{};
  // Where the toolkit was last told the pointer is.
  std::array<float, 2> last_{};
};

}  // namespace tarnel_fe::keys
