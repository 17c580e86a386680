// Worker threads, the external pool path and the backend hand-over behind the parallel map.
#include "cadkernel/par.hpp"

#include <malloc.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <limits>
#include <string>
#include <system_error>
#include <thread>

#include "base/panic.hpp"
#include "cadkernel/debug_enabled.hpp"
#include "cadkernel/vfs.hpp"

namespace cadkernel::par {

namespace {

// The process's pool slot; empty unless a host fills it.
std::mutex pool_lock;
std::shared_ptr<const Pool> installed_pool;  // under pool_lock

std::size_t online_processors() {
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<std::size_t>(online) : 1;
}

// The tightest "cpu.max" quota on the way from the process's cgroup (version 2) up to the root; none when no
// level sets one or the hierarchy is not mounted where expected.
std::optional<std::size_t> cgroup_quota() {
  std::ifstream membership("/proc/self/cgroup");
  std::string line;
  std::string path;
  while (std::getline(membership, line)) {
    if (line.starts_with("0::")) path = line.substr(3);
  }
  if (path.empty() || path.front() != '/') return std::nullopt;
  std::optional<std::size_t> tightest;
  for (;;) {
    std::ifstream file("/sys/fs/cgroup" + path + "/cpu.max");
    std::string text;
    if (file && std::getline(file, text)) {
      if (const auto allowed = quota_processors(text); allowed && (!tightest || *allowed < *tightest)) {
        tightest = allowed;
      }
    }
    if (path == "/") return tightest;
    path.erase(path.find_last_of('/'));
    if (path.empty()) path = "/";
  }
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

// A job handed to the worker threads. The caller returns once every item has finished; a worker that joined
// late may still hold the job then, so it is shared.
struct Job {
  std::size_t n = 0;
  std::size_t w = 0;  // most workers that may join
  // The caller's; read only for items below n, all finished before the caller returns.
  const vfs::BackendHandle* backend = nullptr;
  detail::StoreRef store{};
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> finished{0};
  std::atomic<bool> complete{false};
  std::atomic<bool> caller_asleep{false};
  std::mutex sleep_lock;
  std::condition_variable woken;
  // Per slot (each worker that joined, then the caller) its first failure with the item's index; each written
  // only by the thread in the slot.
  std::vector<std::pair<std::size_t, std::exception_ptr>> failures;
  std::atomic<bool> queued{true};
  // Under the workers' lock: workers that joined, sleepers woken for the job, and those of them that joined.
  std::size_t joined = 0;
  std::size_t signalled = 0;
  std::size_t woken_joined = 0;
};

// Set on the kernel's worker threads, and on a caller while it takes items of its own map.
thread_local bool on_worker_thread = false;
// Set while an OnCallingThread scope lives on the thread.
thread_local bool kept_on_thread = false;

// How long an idle worker or a waiting caller polls before it sleeps, so that maps in quick succession
// skip the wake-up through the system. A poller yields its processor at every look, so it never holds one
// that a working thread could use.
constexpr auto SPIN = std::chrono::microseconds(500);

template <class Done>
bool spin_until(Done done) {
  const auto until = std::chrono::steady_clock::now() + SPIN;
  for (;;) {
    for (int k = 0; k < 8; ++k) {
      if (done()) return true;
      std::this_thread::yield();
    }
    if (std::chrono::steady_clock::now() >= until) return false;
  }
}

// Takes the job's next free index until none is left. A failed item leaves its exception in the slot (the
// first only: a thread takes rising indices) and the thread goes on, so every item runs.
void work(Job& job, std::size_t slot) {
  for (;;) {
    const std::size_t i = job.next.fetch_add(1, std::memory_order_relaxed);
    if (i >= job.n) return;
    try {
      vfs::within(*job.backend, [&] { job.store.call(job.store.context, i, nullptr); });
    } catch (...) {
      if (!job.failures[slot].second) job.failures[slot] = {i, std::current_exception()};
    }
    if (job.finished.fetch_add(1, std::memory_order_acq_rel) + 1 == job.n) {
      job.complete.store(true);
      if (job.caller_asleep.load()) {
        const std::lock_guard guard(job.sleep_lock);
        job.woken.notify_one();
      }
    }
  }
}

// The worker threads, started once on the first threaded map and kept for the life of the process. Each
// job is served by at most its w workers, and by the caller when it takes items, each taking the next free
// index one at a time.
class Workers {
 public:
  explicit Workers(std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
      try {
        std::thread(&Workers::serve, this).detach();
        ++started_;
      } catch (const std::system_error&) {
        break;  // the workers already started take every job
      }
    }
  }

  std::size_t started() const { return started_; }

  // Runs the job's items on the workers, and on this thread too when it takes items; rethrows the failure of
  // the smallest item index once every item has finished.
  void run(const std::shared_ptr<Job>& job, bool takes) {
    job->failures.resize(job->w + 1);
    std::size_t wakes = 0;
    {
      const std::lock_guard guard(lock_);
      jobs_.push_back(job);
      queued_.fetch_add(1, std::memory_order_release);
      // Polling workers find the job themselves. A caller that takes items wakes at most one sleeper, and
      // every worker joining wakes more while the job has room (a wake-up costs tens of microseconds here);
      // a caller that only waits wakes as many as may join.
      const std::size_t polling = polling_.load(std::memory_order_relaxed);
      if (takes) {
        wakes = polling == 0 ? std::min<std::size_t>(1, sleeping_) : 0;
      } else {
        wakes = std::min(job->w > polling ? job->w - polling : 0, sleeping_);
      }
      job->signalled = wakes;
    }
    for (std::size_t k = 0; k < wakes; ++k) wake_.notify_one();
    if (takes) {
      const bool before = on_worker_thread;
      on_worker_thread = true;  // maps inside its items stay on it, as on a worker
      work(*job, job->w);
      on_worker_thread = before;
    }
    if (!spin_until([&] { return job->complete.load(std::memory_order_acquire); })) {
      job->caller_asleep.store(true);
      std::unique_lock guard(job->sleep_lock);
      job->woken.wait(guard, [&] { return job->complete.load(); });
    }
    // Every index is taken: no worker need join any more.
    if (job->queued.load(std::memory_order_acquire)) {
      const std::lock_guard guard(lock_);
      if (job->queued.load(std::memory_order_relaxed)) dequeue(*job);
    }
    // The failures leave with the caller, so that the exceptions end on its thread whichever thread drops the job.
    const auto failures = std::move(job->failures);
    const std::pair<std::size_t, std::exception_ptr>* first = nullptr;
    for (const auto& failure : failures) {
      if (failure.second && (!first || failure.first < first->first)) first = &failure;
    }
    if (first) std::rethrow_exception(first->second);
  }

 private:
  // Sleepers a worker joining the job wakes besides itself.
  static constexpr std::size_t FAN_OUT = 2;

  void serve() {
    on_worker_thread = true;
    for (;;) {
      polling_.fetch_add(1, std::memory_order_relaxed);
      const bool seen = spin_until([&] { return queued_.load(std::memory_order_acquire) != 0; });
      polling_.fetch_sub(1, std::memory_order_relaxed);
      std::shared_ptr<Job> job;
      std::size_t slot = 0;
      std::size_t wakes = 0;
      {
        std::unique_lock guard(lock_);
        // A poller that lost the race for a job polls on: more maps may follow at once.
        if (jobs_.empty() && seen) continue;
        bool slept = false;
        while (jobs_.empty()) {
          ++sleeping_;
          wake_.wait(guard);
          --sleeping_;
          slept = true;
        }
        job = jobs_.front();
        slot = job->joined++;
        if (slept && job->woken_joined < job->signalled) ++job->woken_joined;
        if (job->next.load(std::memory_order_relaxed) < job->n) {
          const std::size_t pending = job->signalled - job->woken_joined;
          const std::size_t room = job->w - job->joined;
          wakes = std::min({FAN_OUT, sleeping_, room > pending ? room - pending : 0});
          job->signalled += wakes;
        }
        if (job->joined == job->w || job->next.load(std::memory_order_relaxed) >= job->n) dequeue(*job);
      }
      for (std::size_t k = 0; k < wakes; ++k) wake_.notify_one();
      work(*job, slot);
      if (job->queued.load(std::memory_order_acquire)) {
        const std::lock_guard guard(lock_);
        if (job->queued.load(std::memory_order_relaxed)) dequeue(*job);
      }
    }
  }

  // Under the lock.
  void dequeue(Job& job) {
    jobs_.erase(std::find_if(jobs_.begin(), jobs_.end(), [&](const auto& queued) { return queued.get() == &job; }));
    job.queued.store(false, std::memory_order_release);
    queued_.fetch_sub(1, std::memory_order_relaxed);
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Job>> jobs_;
  std::atomic<std::size_t> queued_{0};
  std::atomic<std::size_t> polling_{0};  // workers polling for a job
  std::size_t started_ = 0;
  std::size_t sleeping_ = 0;  // under the lock
};

// The process's workers, started on first use and never stopped (threads blocked at exit are harmless).
Workers& the_workers() {
  static Workers* const W = new Workers(workers());
  return *W;
}

// n items on w workers, and on this thread too when it takes items.
void run_on_threads(std::size_t n, std::size_t w, bool takes, const vfs::BackendHandle& backend,
                    detail::StoreRef store) {
  Workers& pool = the_workers();
  w = std::min(w, pool.started());
  if (w == 0) {
    run_in_order(n, backend, store);
    return;
  }
  const auto job = std::make_shared<Job>();
  job->n = n;
  job->w = w;
  job->backend = &backend;
  job->store = store;
  pool.run(job, takes);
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

OnCallingThread::OnCallingThread() : before_(kept_on_thread) { kept_on_thread = true; }

OnCallingThread::~OnCallingThread() { kept_on_thread = before_; }

std::shared_ptr<const Pool> pool() {
  const std::lock_guard guard(pool_lock);
  return installed_pool;
}

std::shared_ptr<const Pool> set_pool(std::shared_ptr<const Pool> installed) {
  const std::lock_guard guard(pool_lock);
  installed_pool.swap(installed);
  return installed;
}

// Freed memory stays with the process: bodies, meshes and surface grids are built and dropped call after call,
// and pages handed back to the system must be faulted in again by the next call. Blocks up to 32 MB come from
// the heaps, which give back only what lies above 64 MB at their top and keep 4 MB when they do (the ceilings
// the C library's own adaptive thresholds would reach, fixed from the start).
bool tune_allocator() {
#if defined(__GLIBC__)
  return ::mallopt(M_MMAP_THRESHOLD, 32 << 20) == 1 && ::mallopt(M_TRIM_THRESHOLD, 64 << 20) == 1 &&
         ::mallopt(M_TOP_PAD, 4 << 20) == 1;
#else
  return false;
#endif
}

std::size_t workers_from(std::optional<std::string_view> env, std::size_t online) {
  online = std::max<std::size_t>(online, 1);
  if (!env) return online;
  const auto value = parse_count(*env);
  if (!value) return online;
  return *value == 0 ? 1 : std::min(*value, online);
}

std::optional<std::size_t> quota_processors(std::string_view cpu_max) {
  while (!cpu_max.empty() && (cpu_max.back() == '\n' || cpu_max.back() == ' ')) cpu_max.remove_suffix(1);
  const std::size_t space = cpu_max.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const auto quota = parse_count(cpu_max.substr(0, space));
  const auto period = parse_count(cpu_max.substr(space + 1));
  if (!quota || !period || *quota == 0 || *period == 0) return std::nullopt;
  return *quota / *period + (*quota % *period != 0 ? 1 : 0);
}

std::size_t usable_processors() {
  std::size_t count = online_processors();
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int allowed = CPU_COUNT(&set);
    if (allowed > 0) count = static_cast<std::size_t>(allowed);
  }
  if (const auto quota = cgroup_quota()) count = std::min(count, *quota);
  return count;
}

std::size_t workers() {
  static const std::size_t N = [] {
    const char* env = std::getenv("CADKERNEL_THREADS");
    return workers_from(env ? std::optional<std::string_view>(env) : std::nullopt, usable_processors());
  }();
  return N;
}

namespace detail {

bool runs_inline(std::size_t n, std::size_t inline_items) { return n <= inline_items || debug_enabled(); }

// The thread path's test, kept beside it.
bool stays_here(std::size_t n) { return std::min(n, workers()) <= 1 || on_worker_thread || kept_on_thread; }

void run(std::size_t n, StoreRef store, bool caller_takes) {
  const vfs::BackendHandle backend = vfs::scoped();
  if (const auto installed = pool()) {
    run_on_pool(*installed, n, backend, store);
    return;
  }
  if (stays_here(n)) {  // a map inside an item runs on that item's thread
    run_in_order(n, backend, store);
    return;
  }
  // A caller that takes items is one of the w.
  const std::size_t w = std::min(n, workers());
  run_on_threads(n, caller_takes ? w - 1 : w, caller_takes, backend, store);
}

}  // namespace detail

bool spreads(std::size_t n, std::size_t inline_items) {
  return !detail::runs_inline(n, inline_items) && (pool() || !detail::stays_here(n));
}

namespace detail {

void skipped(std::size_t i) { base::panic("the pool skipped item " + std::to_string(i)); }

}  // namespace detail

}  // namespace cadkernel::par
