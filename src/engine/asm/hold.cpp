// One flag, one count of sleepers and one condition variable for both directions.
#include "tarnel_fe/engine/asm/hold.hpp"

#include <condition_variable>
#include <mutex>

namespace tarnel_fe::engine::asm_::hold {

namespace {

// The mutex guards both held and waiting. Sleepers and watchers of the count share one condition
// variable, so each wake-up must use notify_all and each waiter must check its own predicate.
struct HoldPoint {
  std::mutex lock;
  std::condition_variable changed;
  bool held = false;
  std::size_t waiting = 0;
};

HoldPoint& hold_point() {
  static HoldPoint* point = new HoldPoint();  // never destroyed: detached workers may still wait at exit
  return *point;
}

}  // namespace

void hold() {
  auto& p = hold_point();
  const std::lock_guard guard(p.lock);
  p.held = true;
}

void release() {
  auto& p = hold_point();
  {
    const std::lock_guard guard(p.lock);
    p.held = false;
  }
  p.changed.notify_all();
}

bool held() {
  auto& p = hold_point();
  const std::lock_guard guard(p.lock);
  return p.held;
}

void wait() {
  auto& p = hold_point();
  std::unique_lock guard(p.lock);
  if (!p.held) return;
  ++p.waiting;
  // Wakes await_waiting, whose predicate reads the count just raised.
  p.changed.notify_all();
  // The flag is read again under the lock, so a hold set anew before this thread wakes keeps it
  // asleep and still counted.
  p.changed.wait(guard, [&] { return !p.held; });
  --p.waiting;
}

std::size_t waiting() {
  auto& p = hold_point();
  const std::lock_guard guard(p.lock);
  return p.waiting;
}

bool await_waiting(std::size_t n, std::chrono::milliseconds limit) {
  auto& p = hold_point();
  std::unique_lock guard(p.lock);
  // False means the limit passed with fewer than n asleep; n of 0 succeeds at once.
  return p.changed.wait_for(guard, limit, [&] { return p.waiting >= n; });
}

}  // namespace tarnel_fe::engine::asm_::hold
