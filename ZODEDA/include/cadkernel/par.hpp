// The data-parallel map over item indices that the kernel's heavy loops run on.
// The templates only adapt the item function; threads, the pool and the backend hand-over live in par.cpp.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "cadkernel/control.hpp"
#include "cadkernel/error.hpp"

namespace cadkernel::par {

// An external worker pool a host may supply.
class Pool {
 public:
  virtual ~Pool() = default;
  // Calls item exactly once for every index below n, on any threads in any order; returns when all have returned.
  virtual void run(std::size_t n, const std::function<void(std::size_t)>& item) const = 0;
};

// The installed pool, or none.
std::shared_ptr<const Pool> pool();

// Installs a host's pool for every later map, or none to go back to the kernel's own workers; returns the
// pool it replaces.
std::shared_ptr<const Pool> set_pool(std::shared_ptr<const Pool> installed);

// Tunes the C library's allocator for the kernel's work, where the program wants that: freed memory stays with
// the process instead of going back to the system. Call it from main, before the first map; the kernel never
// does it by itself. True when the allocator took the settings.
bool tune_allocator();

// The worker count, fixed on first use from the processors the process may run on and CADKERNEL_THREADS.
std::size_t workers();

// The worker count for a CADKERNEL_THREADS value (none when absent) and the usable processor count.
std::size_t workers_from(std::optional<std::string_view> env, std::size_t online);

// The processors the calling thread may run on: its affinity mask, lowered by the cgroup's CPU quota.
std::size_t usable_processors();

// The processors a cgroup "cpu.max" text ("<quota> <period>", or "max <period>") allows, rounded up; none
// when unlimited or unreadable.
std::optional<std::size_t> quota_processors(std::string_view cpu_max);

// Maps of at most this many items run on the calling thread.
inline constexpr std::size_t INLINE_ITEMS = 7;

// True when a map of n items, keeping up to inline_items on the calling thread, would hand them to the workers or
// the installed pool from this thread, so that they run beside each other.
bool spreads(std::size_t n, std::size_t inline_items = INLINE_ITEMS);

// While one lives, every map the thread that made it starts runs on that thread in index order, as a map inside
// an item does on its worker (an installed pool still takes them): for work made of many short maps, each
// cheaper than waking the workers. Scopes nest; each gives back the state it found.
class OnCallingThread {
 public:
  OnCallingThread();
  ~OnCallingThread();
  OnCallingThread(const OnCallingThread&) = delete;
  OnCallingThread& operator=(const OnCallingThread&) = delete;

 private:
  bool before_;
};

namespace detail {

// A borrowed callable storing the result of item i; slot_lock is set on the pool path, where the store must
// take it.
struct StoreRef {
  void* context;
  void (*call)(void* context, std::size_t i, std::mutex* slot_lock);
};

// True when a map of n items runs plainly on the calling thread: n is at most inline_items, or diagnostics are on.
bool runs_inline(std::size_t n, std::size_t inline_items = INLINE_ITEMS);

// Calls store for every index below n on the pool or the workers, under the caller's backend override, the
// calling thread taking items beside the workers when caller_takes; rethrows the exception of the smallest
// failing index in the caller once every item has finished.
void run(std::size_t n, StoreRef store, bool caller_takes = false);

[[noreturn]] void skipped(std::size_t i);

template <class R, class F>
std::vector<R> map(std::size_t n, F& f, std::size_t inline_items = INLINE_ITEMS, bool caller_takes = false) {
  std::vector<R> out;
  if (runs_inline(n, inline_items)) {
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back(f(i));
    return out;
  }
  struct Context {
    F& f;
    std::vector<std::optional<R>> slots;
  } context{f, std::vector<std::optional<R>>(n)};
  auto call = [](void* raw, std::size_t i, std::mutex* slot_lock) {
    auto& c = *static_cast<Context*>(raw);
    R r = c.f(i);
    if (slot_lock) {
      std::lock_guard guard(*slot_lock);
      c.slots[i] = std::move(r);
    } else {
      c.slots[i].emplace(std::move(r));
    }
  };
  run(n, StoreRef{&context, call}, caller_takes);
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!context.slots[i]) skipped(i);
    out.push_back(std::move(*context.slots[i]));
  }
  return out;
}

// par_map_with's body: the items wrapped for the stop flag and progress, then mapped.
template <class F>
auto map_with(const control::Control& options, std::uint8_t stage, std::size_t n, F& f, std::size_t inline_items,
              bool caller_takes) -> Result<std::vector<std::decay_t<std::invoke_result_t<F&, std::size_t>>>> {
  using R = std::decay_t<std::invoke_result_t<F&, std::size_t>>;
  std::atomic<std::uint64_t> finished{0};
  auto item = [&](std::size_t i) -> std::optional<R> {
    if (options.cancelled()) return std::nullopt;
    std::optional<R> r(f(i));
    if (options.progress) {
      const std::uint64_t done = finished.fetch_add(1, std::memory_order_relaxed) + 1;
      options.report(done, n, stage);
    }
    return r;
  };
  auto marked = map<std::optional<R>>(n, item, inline_items, caller_takes);
  std::vector<R> out;
  out.reserve(n);
  for (auto& r : marked) {
    if (!r) return std::unexpected(Error::cancelled());
    out.push_back(std::move(*r));
  }
  return out;
}

}  // namespace detail

// f(0) ... f(n - 1), called concurrently, with the results in index order.
template <class F>
auto par_map(std::size_t n, F&& f) {
  using R = std::decay_t<std::invoke_result_t<F&, std::size_t>>;
  return detail::map<R>(n, f);
}

// par_map keeping maps of at most inline_items items on the calling thread: for items so light that a short
// list costs less to run in place than to hand to the workers.
template <class F>
auto par_map(std::size_t n, F&& f, std::size_t inline_items) {
  using R = std::decay_t<std::invoke_result_t<F&, std::size_t>>;
  return detail::map<R>(n, f, inline_items);
}

// par_map for items each heavy enough to be worth a thread from two of them up.
template <class F>
auto par_map_from(std::size_t n, F&& f) {
  using R = std::decay_t<std::invoke_result_t<F&, std::size_t>>;
  return detail::map<R>(n, f, 1);
}

// par_map honouring the stop flag (Cancelled, with f called for no later item) and reporting progress with
// the given stage byte.
// The last argument lowers the count of items run on the calling thread for items heavy enough that two of them
// outweigh the hand-off to the workers.
template <class F>
auto par_map_with(const control::Control& options, std::uint8_t stage, std::size_t n, F&& f,
                  std::size_t inline_items = INLINE_ITEMS)
    -> Result<std::vector<std::decay_t<std::invoke_result_t<F&, std::size_t>>>> {
  return detail::map_with(options, stage, n, f, inline_items, false);
}

// par_map and par_map_with where the calling thread, instead of only waiting, takes items beside the workers
// (all of them when the workers are slow to come): for maps of few or uneven items, where a late worker would
// hold up the caller, and where the heaviest item, put first, starts at once on the caller.
template <class F>
auto par_map_joined(std::size_t n, F&& f, std::size_t inline_items = INLINE_ITEMS) {
  using R = std::decay_t<std::invoke_result_t<F&, std::size_t>>;
  return detail::map<R>(n, f, inline_items, true);
}

template <class F>
auto par_map_joined_with(const control::Control& options, std::uint8_t stage, std::size_t n, F&& f,
                         std::size_t inline_items = INLINE_ITEMS)
    -> Result<std::vector<std::decay_t<std::invoke_result_t<F&, std::size_t>>>> {
  return detail::map_with(options, stage, n, f, inline_items, true);
}

}  // namespace cadkernel::par
