// The window loop's pace: how it waits before each frame.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

namespace tarnel_fe::app {

// Keeps the sooner of a frame deadline and one asked `in` seconds from now; none takes `in`.
inline void sooner(std::optional<double>& deadline, double in) { deadline = deadline ? std::min(*deadline, in) : in; }
inline void sooner(std::optional<double>& deadline, const std::optional<double>& in) {
  if (in) sooner(deadline, *in);
}

// Input (or a wake from a worker) is drawn by its frame and one more, in which the toolkit settles hover and
// layout, whichever wait it ended; then the loop waits for what the last frame asked: a frame's span while it
// asked for the next, the time it gave, or else the next input. A wait that ends with nothing (its time up, an
// event no callback takes) is drawn by one frame.
class Pace {
 public:
  enum class Wait : std::uint8_t { None, Timed, Input };
  // Frames drawn after input, the one it arrived for included.
  static constexpr int kSettle = 2;
  // The shortest timed wait: a frame of a 60 Hz display.
  static constexpr double kFrame = 1.0 / 60;

  struct Next {
    Wait wait = Wait::None;
    double seconds = 0;
  };

  Next next() const {
    if (settle_ > 0) return {Wait::None, 0};
    if (repaint_) return {Wait::Timed, kFrame};
    if (after_) return {Wait::Timed, std::max(*after_, kFrame)};
    return {Wait::Input, 0};
  }
  // The wait ended; with input, the frames after it settle.
  void woke(bool input) {
    if (input) settle_ = kSettle;
  }
  // At least `frames` more frames before waiting (button changes still to hand out, a close to take up).
  void at_least(int frames) { settle_ = std::max(settle_, frames); }
  // A frame was drawn, asking for the next at once or after `after` seconds.
  void drew(bool repaint, std::optional<double> after) {
    if (settle_ > 0) --settle_;
    repaint_ = repaint;
    after_ = after;
  }
  int settle() const { return settle_; }

 private:
  // The first frames settle too.
  int settle_ = kSettle;
  bool repaint_ = false;
  std::optional<double> after_;
};

}  // namespace tarnel_fe::app
