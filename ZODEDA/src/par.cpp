// Worker threads, the external pool path and the backend hand-over behind the parallel map.
#include "cadkernel/par.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <limits>
#include <string>
#include <system_error>
#include <thread>

#include "base/panic.hpp"
#include "cadkernel/debug_enabled.hpp"
#include "cadkernel/vfs.hpp"

namespace cadkernel::par {

PoolSlot POOL;

namespace {

void spin_hint() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#else
  std::this_thread::yield();
#endif
}

std::size_t online_processors() {
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<std::size_t>(online) : 1;
}

// An unsigned decimal with an optional leading "+", digits only, no overflow.
std::optional<std::size_t> parse_count(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::size_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::size_t>(c - '0');
    if (value > (std::numeric_limits<std::size_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Items run on one thread in order; an exception leaves at once.
void run_in_order(std::size_t n, const vfs::BackendHandle& backend, detail::StoreRef store) {
  for (std::size_t i = 0; i < n; ++i) vfs::within(backend, [&] { store.call(store.context, i, nullptr); });
}

// Workers take the next free index one at a time; the first worker (in start order) that failed has its
// exception rethrown once all have stopped.
void run_on_threads(std::size_t n, std::size_t w, const vfs::BackendHandle& backend, detail::StoreRef store) {
  std::atomic<std::size_t> next{0};
  std::vector<std::exception_ptr> failures(w);
  auto work = [&](std::size_t worker) {
    try {
      for (;;) {
        const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
        if (i >= n) return;
        vfs::within(backend, [&] { store.call(store.context, i, nullptr); });
      }
    } catch (...) {
      failures[worker] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(w);
  for (std::size_t k = 0; k < w; ++k) {
    try {
      threads.emplace_back(work, k);
    } catch (const std::system_error&) {
      break;  // the workers already started take every item
    }
  }
  if (threads.empty()) work(0);
  for (auto& t : threads) t.join();
  for (const auto& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

// The pool computes the items; exceptions stay off the pool's threads and the one of the smallest index is
// rethrown here after the pool returns.
void run_on_pool(const Pool& pool, std::size_t n, const vfs::BackendHandle& backend, detail::StoreRef store) {
  const std::unique_ptr<std::mutex[]> locks(new std::mutex[n]);
  std::mutex failure_lock;
  std::exception_ptr failure;
  std::size_t failure_index = n;
  const std::function<void(std::size_t)> item = [&](std::size_t i) {
    if (i >= n) return;  // a stray index from a faulty pool; the missing ones are caught below
    try {
      vfs::within(backend, [&] { store.call(store.context, i, &locks[i]); });
    } catch (...) {
      const std::lock_guard guard(failure_lock);
      if (i < failure_index) {
        failure_index = i;
        failure = std::current_exception();
      }
    }
  };
  pool.run(n, item);
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

std::shared_ptr<const Pool> pool() {
  while (!POOL.lock.try_lock()) spin_hint();
  std::shared_ptr<const Pool> installed = POOL.pool;
  POOL.lock.unlock();
  return installed;
}

std::size_t workers_from(std::optional<std::string_view> env, std::size_t online) {
  online = std::max<std::size_t>(online, 1);
  if (!env) return online;
  const auto value = parse_count(*env);
  if (!value) return online;
  return *value == 0 ? 1 : std::min(*value, online);
}

std::size_t workers() {
  static const std::size_t N = [] {
    const char* env = std::getenv("CADKERNEL_THREADS");
    return workers_from(env ? std::optional<std::string_view>(env) : std::nullopt, online_processors());
  }();
  return N;
}

namespace detail {

bool runs_inline(std::size_t n) { return n <= INLINE_ITEMS || debug_enabled(); }

void run(std::size_t n, StoreRef store) {
  const vfs::BackendHandle backend = vfs::scoped();
  if (const auto installed = pool()) {
    run_on_pool(*installed, n, backend, store);
    return;
  }
  const std::size_t w = std::min(n, workers());
  if (w <= 1) {
    run_in_order(n, backend, store);
    return;
  }
  run_on_threads(n, w, backend, store);
}

void skipped(std::size_t i) { base::panic("the pool skipped item " + std::to_string(i)); }

}  // namespace detail

}  // namespace cadkernel::par
