// A wake callable for tests that counts its calls, so that tests wait on the count instead of sleeping.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "ombric_core/worker.hpp"

namespace ombric_core::testing {

// The count is shared with the callable, which a thread may still be leaving after the test saw the count.
class Wakes {
 public:
  worker::Callable callable() {
    return [state = state_] {
      {
        std::lock_guard lock(state->mutex);
        ++state->count;
      }
      state->changed.notify_all();
    };
  }
  bool wait_for(int n) {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, std::chrono::seconds(20), [&] { return state_->count >= n; });
  }
  int count() {
    std::lock_guard lock(state_->mutex);
    return state_->count;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace ombric_core::testing
