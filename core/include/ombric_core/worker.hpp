// Long work on one named background thread: the owner submits jobs tagged with ids, the thread runs only
// the newest one and answers with its result or the text of its panic, then calls the wake callable.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "ombric_core/channel.hpp"
#include "ombric_core/jobs.hpp"

namespace ombric_core::worker {

// The id that stands for no job; owners never use it.
inline constexpr std::uint64_t NO_JOB = ~std::uint64_t{0};

inline constexpr std::string_view REVIVED_NOTICE =
    "a background job stopped on a kernel error \xC2\xB7 the design is as it was before it; the next change runs "
    "it again";

// The text of a job's panic.
struct Panicked {
  std::string message;
  bool operator==(const Panicked&) const = default;
};

// The exception's what(), a thrown string, else "unknown panic".
Panicked panic_message(const std::exception_ptr& payload);

using Callable = std::function<void()>;

// The wake callable behind its lock, shared by a worker and its thread.
struct WakeSlot {
  std::mutex lock;
  Callable call;
};
using WakeHandle = std::shared_ptr<WakeSlot>;

// Calls the slot's callable while holding its lock; a throwing callable leaves the slot usable.
void wake(WakeSlot& slot);

// The application's process-wide wake hook, set once when it starts. Never destroyed, so threads still
// running at exit may call it. False when a hook was already set.
bool set_app_wake(Callable hook);
// The wake callable owners give their workers: calls the application's hook when set.
void app_wake();
// For tests: no hook again, so the next set_app_wake succeeds (the old hook is kept alive for threads still
// calling it).
void reset_app_wake();

using Body = std::move_only_function<void()>;
// Starts a detached thread with the name running `main`; false when the system refused to create it
// (`main` is dropped then).
using Starter = std::function<bool(const std::string& name, Body main)>;

// The system's starter: a detached thread of the default stack size, named (cut to 15 bytes) before it
// is detached.
bool start_thread(const std::string& name, Body main);

// Runs the body on a new thread under a panic catcher; a panic escaping it runs `on_fail` on that thread.
// When no thread can be made, `on_fail` runs at once on the caller's thread. Reports nothing.
void spawn(const std::string& name, Body body, Body on_fail, const Starter& start = start_thread);

// The records the owner shares with the thread.
struct Shared {
  std::atomic<bool> stop{false};
  jobs::ProgressHandle progress = jobs::Progress::new_();
  std::atomic<std::uint64_t> latest{NO_JOB};
  std::atomic<std::uint64_t> cancelled{NO_JOB};
  std::atomic<std::size_t> pending{0};  // jobs queued whose run and answer, or skip, is not finished
  std::atomic<bool> panicked{false};    // the thread died or never started
};

template <class R>
using Answer = std::variant<R, Panicked>;

// No thread and no result.
struct Idle {};

template <class J, class R>
struct Threaded {
  channel::Sender<std::pair<std::uint64_t, J>> jobs;
  channel::Receiver<Answer<R>> answers;
};

// The result of a job that ran on the owner's thread.
template <class R>
struct Ready {
  R result;
};

namespace detail {

template <class J, class R, class Run>
void serve(channel::Receiver<std::pair<std::uint64_t, J>>& jobs, channel::Sender<Answer<R>>& answers, const Run& run,
           Shared& shared, WakeSlot& wake_slot) {
  while (auto held = jobs.recv()) {
    std::size_t n = 1;
    while (auto newer = jobs.try_recv()) {
      held = std::move(newer);
      ++n;
    }
    const std::uint64_t id = held->first;
    shared.stop.store(false, std::memory_order_release);
    if (shared.latest.load(std::memory_order_acquire) != id || shared.cancelled.load(std::memory_order_acquire) == id) {
      shared.pending.fetch_sub(n, std::memory_order_acq_rel);
      continue;
    }
    shared.progress->set("", 0, 0);
    std::optional<Answer<R>> answer;
    {
      const jobs::InstallCurrent installed(shared.progress);
      try {
        if (auto result = run(id, std::move(held->second), shared.stop)) {
          answer.emplace(std::in_place_index<0>, std::move(*result));
        }
      } catch (...) {
        answer.emplace(std::in_place_index<1>, panic_message(std::current_exception()));
      }
    }
    held.reset();
    if (!answer) {
      shared.pending.fetch_sub(n, std::memory_order_acq_rel);
      continue;
    }
    if (answers.send(std::move(*answer))) return;  // nobody listens any more
    shared.pending.fetch_sub(n, std::memory_order_acq_rel);
    wake(wake_slot);
  }
}

}  // namespace detail

// One background thread and its owner's side; touched only on the owner's thread.
template <class J, class R>
struct Worker {
  // Polls the stop flag at its own points; none means the job has no answer.
  using Run = std::function<std::optional<R>(std::uint64_t id, J job, std::atomic<bool>& stop)>;
  using Mode = std::variant<Idle, Threaded<J, R>, Ready<R>>;

  std::optional<std::uint64_t> busy;  // the job the owner waits for
  Mode mode;
  std::string name;
  std::optional<std::string> notice;  // set when a dead thread was replaced; the owner takes it
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();
  Run run;
  WakeHandle wake_slot;
  bool stopped = false;  // the waited-for job was cancelled
  Starter starter = start_thread;

  // The records with their start values and a running thread.
  static Worker new_(std::string name, Run run, Callable wake, Starter starter = start_thread) {
    Worker worker = unstarted(std::move(name), std::move(run), std::move(wake), std::move(starter));
    worker.mode = worker.thread_by();
    return worker;
  }

  // The records without a thread: jobs run at once on the submitting thread until `thread_by`.
  static Worker unstarted(std::string name, Run run, Callable wake, Starter starter = start_thread) {
    Worker worker;
    worker.name = std::move(name);
    worker.run = std::move(run);
    worker.wake_slot = std::make_shared<WakeSlot>();
    worker.wake_slot->call = std::move(wake);
    worker.starter = std::move(starter);
    return worker;
  }

  // Fresh queues and a thread serving them.
  Mode thread_by() {
    auto [job_tx, job_rx] = channel::open<std::pair<std::uint64_t, J>>();
    auto [answer_tx, answer_rx] = channel::open<Answer<R>>();
    Body body = [jobs = std::move(job_rx), answers = std::move(answer_tx), run = run, shared = shared,
                 slot = wake_slot]() mutable { detail::serve<J, R>(jobs, answers, run, *shared, *slot); };
    Body on_fail = [shared = shared, slot = wake_slot] {
      shared->panicked.store(true, std::memory_order_release);
      wake(*slot);
    };
    spawn(name, std::move(body), std::move(on_fail), starter);
    return Threaded<J, R>{std::move(job_tx), std::move(answer_rx)};
  }

  void submit(std::uint64_t id, J job) {
    revive();
    busy = id;
    stopped = false;
    shared->cancelled.store(NO_JOB, std::memory_order_release);
    shared->latest.store(id, std::memory_order_release);
    shared->stop.store(true, std::memory_order_release);
    auto back = send(id, std::move(job));
    if (!back) return;
    shared->panicked.store(true, std::memory_order_release);
    revive();
    busy = id;
    if (send(id, std::move(*back))) busy.reset();
  }

  // Queues the job, or runs it here when there is no thread; hands it back when the thread is gone.
  std::optional<J> send(std::uint64_t id, J job) {
    if (auto* threaded = std::get_if<Threaded<J, R>>(&mode)) {
      shared->pending.fetch_add(1, std::memory_order_acq_rel);
      auto back = threaded->jobs.send({id, std::move(job)});
      if (!back) return std::nullopt;
      shared->pending.fetch_sub(1, std::memory_order_acq_rel);
      return std::optional<J>(std::move(back->second));
    }
    shared->stop.store(false, std::memory_order_release);
    shared->progress->set("", 0, 0);
    std::optional<R> result;
    {
      const jobs::InstallCurrent installed(shared->progress);
      result = run(id, std::move(job), shared->stop);
    }
    if (result) {
      mode.template emplace<Ready<R>>(Ready<R>{std::move(*result)});
    } else {
      mode.template emplace<Idle>();
    }
    return std::nullopt;
  }

  // Replaces a dead thread; does nothing to a healthy worker. Answers not drained yet are lost.
  void revive() {
    if (!shared->panicked.exchange(false, std::memory_order_acq_rel)) return;
    notice = std::string(REVIVED_NOTICE);
    busy.reset();
    shared->pending.store(0, std::memory_order_release);
    mode = thread_by();
  }

  void cancel() {
    const auto id = std::exchange(busy, std::nullopt);
    if (!id) return;
    shared->cancelled.store(*id, std::memory_order_release);
    shared->stop.store(true, std::memory_order_release);
    stopped = true;
  }

  // The next answer without waiting: from the thread's queue, or the result kept from a job run here.
  std::optional<Answer<R>> take() {
    if (auto* threaded = std::get_if<Threaded<J, R>>(&mode)) return threaded->answers.try_recv();
    if (auto* ready = std::get_if<Ready<R>>(&mode)) {
      Answer<R> answer(std::in_place_index<0>, std::move(ready->result));
      mode.template emplace<Idle>();
      return answer;
    }
    return std::nullopt;
  }

  std::size_t pending() const { return shared->pending.load(std::memory_order_acquire); }
  bool panicked() const { return shared->panicked.load(std::memory_order_acquire); }
};

}  // namespace ombric_core::worker
