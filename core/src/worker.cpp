// Starting named worker threads, the panic catcher's texts and the wake callables.
#include "ombric_core/worker.hpp"

#include <pthread.h>

#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace ombric_core::worker {
namespace {

// Linux keeps 15 bytes of a thread's name.
constexpr std::size_t NAME_BYTES = 15;

}  // namespace

Panicked panic_message(const std::exception_ptr& payload) {
  try {
    std::rethrow_exception(payload);
  } catch (const std::exception& e) {
    return {e.what()};
  } catch (const char* text) {
    return {text};
  } catch (const std::string& text) {
    return {text};
  } catch (std::string_view text) {
    return {std::string(text)};
  } catch (...) {
    return {"unknown panic"};
  }
}

void wake(WakeSlot& slot) {
  const std::lock_guard lock(slot.lock);
  if (slot.call) slot.call();
}

namespace {

// Leaked on purpose, like the system clock: detached workers may wake during exit.
std::atomic<const Callable*> app_hook{nullptr};

}  // namespace

bool set_app_wake(Callable hook) {
  const auto* fresh = new Callable(std::move(hook));
  const Callable* none = nullptr;
  if (app_hook.compare_exchange_strong(none, fresh, std::memory_order_acq_rel)) return true;
  delete fresh;
  return false;
}

namespace {

// Hooks taken out by reset_app_wake, kept reachable for threads that may still be calling them.
std::mutex app_hook_retired_lock;
std::vector<const Callable*>& app_hook_retired() {
  static auto* const retired = new std::vector<const Callable*>;
  return *retired;
}

}  // namespace

void reset_app_wake() {
  if (const auto* old = app_hook.exchange(nullptr, std::memory_order_acq_rel)) {
    const std::lock_guard guard(app_hook_retired_lock);
    app_hook_retired().push_back(old);
  }
}

void app_wake() {
  if (const auto* hook = app_hook.load(std::memory_order_acquire); hook && *hook) (*hook)();
}

bool start_thread(const std::string& name, Body main) {
  std::thread thread;
  try {
    thread = std::thread(std::move(main));
  } catch (const std::system_error&) {
    return false;
  }
  // A name the system refuses leaves the thread unnamed.
  (void)pthread_setname_np(thread.native_handle(), name.substr(0, NAME_BYTES).c_str());
  thread.detach();
  return true;
}

void spawn(const std::string& name, Body body, Body on_fail, const Starter& start) {
  auto shared_fail = std::make_shared<Body>(std::move(on_fail));
  const auto fail = [shared_fail] {
    try {
      (*shared_fail)();
    } catch (...) {  // a throwing wake callable; the worker is marked dead already
    }
  };
  Body main = [body = std::move(body), fail]() mutable {
    try {
      body();
    } catch (...) {
      body = nullptr;  // the queue ends close before the owner is told
      fail();
      return;
    }
  };
  if (!start(name, std::move(main))) fail();
}

}  // namespace ombric_core::worker
