// The background worker driven through latches: coalescing to the newest job, skipping, cancelling,
// panics turned into answers, dead threads revived, thread names and ends, and jobs run without a thread.
#include <gtest/gtest.h>

#include <dirent.h>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <latch>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/panic.hpp"
#include "ombric_core/worker.hpp"
#include "support/wakes.hpp"

namespace {

using namespace std::chrono_literals;
namespace wk = ombric_core::worker;
using W = wk::Worker<int, std::string>;
using Answer = wk::Answer<std::string>;
using ombric_core::testing::Wakes;

// Yields until the condition holds, for states no callback announces (a skipped job, an ended thread).
template <class F>
bool eventually(F&& holds) {
  // The condition is tested before the deadline, so one that already holds returns at once, and
  // one that never holds fails the test after 20 seconds instead of hanging it.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!holds()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// Takes only what has already arrived and does not wait, so callers first wait for the wake count
// or for pending() to reach 0.
std::vector<Answer> drain(W& worker) {
  std::vector<Answer> answers;
  while (auto answer = worker.take()) answers.push_back(std::move(*answer));
  return answers;
}

// Flattens both kinds of answer into one string, so that a test can compare panics and results
// alike: a panic with message "boom" becomes "panic: boom".
std::string text_of(const Answer& answer) {
  if (const auto* panicked = std::get_if<wk::Panicked>(&answer)) return "panic: " + panicked->message;
  return std::get<std::string>(answer);
}

TEST(Worker, RunsOnlyTheNewestOfJobsThatArriveWhileBusy) {
  Wakes wakes;
  std::latch a_started(1), later_submitted(1);
  std::mutex seen_mutex;
  std::vector<int> seen;
  auto worker = W::new_(
      "rebuild",
      [&](std::uint64_t id, int job, std::atomic<bool>& stop) -> std::optional<std::string> {
        {
          std::lock_guard lock(seen_mutex);
          seen.push_back(job);
        }
        // Job 1 holds the thread here until three more are submitted. Without both latches the
        // thread could pick up 20 or 30 in between, and the expected list would depend on timing.
        if (id == 1) {
          a_started.count_down();
          later_submitted.wait();
          // Nobody calls cancel in this test: the later submissions alone raise the running job's
          // flag.
          return stop.load() ? "A stopped early" : "A ran through";
        }
        return "job " + std::to_string(job) + (stop.load() ? " stopped" : "");
      },
      wakes.callable());
  worker.submit(1, 10);
  a_started.wait();
  worker.submit(2, 20);
  worker.submit(3, 30);
  worker.submit(4, 40);
  // busy names the newest submission, not the job on the thread, which is still 1.
  EXPECT_EQ(worker.busy, 4u);
  later_submitted.count_down();
  // Four submissions bring two wakes, because the skipped jobs 20 and 30 neither answer nor wake.
  // They still leave the pending count, which must end at 0.
  ASSERT_TRUE(wakes.wait_for(2));

  std::vector<std::string> texts;
  for (const auto& answer : drain(worker)) texts.push_back(text_of(answer));
  EXPECT_EQ(texts, (std::vector<std::string>{"A stopped early", "job 40"}));
  EXPECT_EQ(seen, (std::vector<int>{10, 40}));
  EXPECT_EQ(worker.pending(), 0u);
  EXPECT_EQ(wakes.count(), 2);
  EXPECT_FALSE(worker.panicked());
}

// A job blocks the thread so that the next one is surely still queued when the owner acts.
struct Blocked {
  Wakes wakes;
  std::latch first_started{1}, release{1};
  std::vector<int> ran;  // read after the thread is idle
  // Declared last, so that the wakes, the latches and the vector exist before a thread can run the
  // job, which reaches them through `this`.
  W worker = W::new_(
      "preview",
      [this](std::uint64_t, int job, std::atomic<bool>& stop) -> std::optional<std::string> {
        ran.push_back(job);
        // Only job 1 blocks; later jobs go straight through, and a negative one returns no answer.
        if (job == 1) {
          first_started.count_down();
          release.wait();
        }
        if (job < 0) return std::nullopt;
        return std::to_string(job) + (stop.load() ? " stopped" : "");
      },
      wakes.callable());
};

TEST(Worker, SkipsAJobCancelledBeforePickup) {
  Blocked b;
  b.worker.submit(1, 1);
  // Job 1 must be on the thread before job 2 is submitted, or job 2 could replace it in the queue
  // and first_started would never be counted down.
  b.first_started.wait();
  b.worker.submit(2, 2);
  b.worker.cancel();
  EXPECT_EQ(b.worker.busy, std::nullopt);
  EXPECT_TRUE(b.worker.stopped);
  b.release.count_down();
  // A skipped job makes no wake, so the test polls the pending count instead of waiting for a
  // second one.
  ASSERT_TRUE(eventually([&] { return b.worker.pending() == 0; }));
  const auto answers = drain(b.worker);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(text_of(answers[0]), "1 stopped");  // the running job saw the flag raised
  EXPECT_EQ(b.wakes.count(), 1);
  EXPECT_EQ(b.ran, std::vector<int>{1});

  // The next submission clears the cancel and runs.
  b.worker.submit(3, 3);
  EXPECT_FALSE(b.worker.stopped);
  // The count runs on over the whole test: the first wake came from job 1, the second belongs to
  // job 3.
  ASSERT_TRUE(b.wakes.wait_for(2));
  EXPECT_EQ(text_of(drain(b.worker).at(0)), "3");
}

TEST(Worker, CancellingTheRunningJobStillAnswers) {
  Blocked b;
  b.worker.submit(1, 1);
  b.first_started.wait();
  b.worker.cancel();
  // The owner is free as soon as it cancels, although the job is still held on the latch; its
  // answer arrives later all the same.
  EXPECT_EQ(b.worker.busy, std::nullopt);
  b.release.count_down();
  ASSERT_TRUE(b.wakes.wait_for(1));
  EXPECT_EQ(text_of(drain(b.worker).at(0)), "1 stopped");
}

TEST(Worker, AJobWithoutAnswerNeitherAnswersNorWakes) {
  Blocked b;
  b.worker.submit(1, 1);
  b.first_started.wait();
  // -5 alone runs (nothing newer arrives); it returns nothing.
  b.worker.submit(5, -5);
  b.release.count_down();
  ASSERT_TRUE(eventually([&] { return b.worker.pending() == 0; }));
  // The one answer is that of job 1.
  EXPECT_EQ(drain(b.worker).size(), 1u);
  EXPECT_EQ(b.wakes.count(), 1);
  EXPECT_EQ(b.ran, (std::vector<int>{1, -5}));
}

TEST(Worker, PanicsComeBackAsTextsAndTheThreadLivesOn) {
  Wakes wakes;
  std::mutex threads_mutex;
  std::set<std::thread::id> threads;
  auto worker = W::new_(
      "import check",
      [&](std::uint64_t, int job, std::atomic<bool>&) -> std::optional<std::string> {
        {
          std::lock_guard lock(threads_mutex);
          // Collects the id of the thread behind each job; a single id at the end shows that no
          // panic cost the worker its thread.
          threads.insert(std::this_thread::get_id());
        }
        // The first three cases leave by an exception, so none falls through to the next. The int
        // carries no text and comes back as "unknown panic".
        switch (job) {
          case 0:
            base::panic("boom");
          case 1:
            throw 42;
          case 2:
            throw std::string("thrown text");
          default:
            return "fine";
        }
      },
      wakes.callable());
  const std::vector<std::string> expected = {"panic: boom", "panic: unknown panic", "panic: thrown text", "fine"};
  for (int job = 0; job < 4; ++job) {
    worker.submit(job, job);
    // Waiting for each answer before the next submission keeps a job from being skipped as
    // outdated.
    ASSERT_TRUE(wakes.wait_for(job + 1));
    const auto answers = drain(worker);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(text_of(answers[0]), expected[job]);
  }
  EXPECT_EQ(threads.size(), 1u);
  EXPECT_FALSE(worker.panicked());
}

TEST(Worker, PanicMessageOfEachPayload) {
  // Throws its argument by value and reads the message from the caught exception. The parameter is
  // deduced, so a literal arrives as a const char* rather than as an array.
  const auto of = [](auto thrown) {
    try {
      throw thrown;
    } catch (...) {
      return wk::panic_message(std::current_exception()).message;
    }
  };
  EXPECT_EQ(of(std::runtime_error("disk on fire")), "disk on fire");
  EXPECT_EQ(of(base::InternalError("bad index")), "bad index");
  EXPECT_EQ(of("literal"), "literal");
  EXPECT_EQ(of(std::string("owned")), "owned");
  EXPECT_EQ(of(std::string_view("borrowed")), "borrowed");
  EXPECT_EQ(of(3.5), "unknown panic");
}

// Refuses (or silently loses) the threads whose turn is listed, starts the others.
struct Threads {
  // Turns count from 0 over all starts, the first one and the revivals alike: refuse = {0} fails
  // only the thread started at construction.
  std::set<int> refuse, lose;
  int calls = 0;
  wk::Starter callable() {
    // The result is all the worker learns about a start: false tells it at once that there is no
    // thread, while a lost body returns true and shows only when a job is sent. The callable holds
    // `this`, so the Threads object must outlive its use.
    return [this](const std::string& name, wk::Body main) {
      const int call = calls++;
      if (refuse.contains(call)) return false;
      if (lose.contains(call)) return true;  // the body is dropped without running
      return wk::start_thread(name, std::move(main));
    };
  }
};

auto echo = [](std::uint64_t, int job, std::atomic<bool>&) -> std::optional<std::string> {
  return std::to_string(job);
};

TEST(Worker, ARefusedThreadMarksTheWorkerDeadAndTheNextSubmitRevivesIt) {
  Wakes wakes;
  Threads starter{.refuse = {0}, .lose = {}};
  auto worker = W::new_("rebuild", echo, wakes.callable(), starter.callable());
  EXPECT_TRUE(worker.panicked());
  EXPECT_EQ(wakes.count(), 1);  // at once, on this thread
  EXPECT_EQ(worker.notice, std::nullopt);

  // The submission itself starts the replacement thread, leaves the notice for the owner and still
  // delivers its job. The second wake is this job's answer, after the one for the refusal.
  worker.submit(7, 7);
  EXPECT_FALSE(worker.panicked());
  EXPECT_EQ(worker.notice, std::string(wk::REVIVED_NOTICE));
  EXPECT_EQ(worker.busy, 7u);
  ASSERT_TRUE(wakes.wait_for(2));
  EXPECT_EQ(text_of(drain(worker).at(0)), "7");
  EXPECT_EQ(starter.calls, 2);

  // A healthy worker is not revived again.
  worker.notice.reset();
  worker.revive();
  worker.submit(8, 8);
  EXPECT_EQ(worker.notice, std::nullopt);
  EXPECT_EQ(starter.calls, 2);
}

TEST(Worker, ASendToAThreadThatIsGoneRevivesOnceThenDropsTheJob) {
  {
    Wakes wakes;
    Threads starter{.refuse = {}, .lose = {0}};
    auto worker = W::new_("rebuild", echo, wakes.callable(), starter.callable());
    EXPECT_FALSE(worker.panicked());  // nothing tells the owner yet
    // The send finds no receiver, so the worker starts a thread (call 1) and sends the same job
    // again. The owner sees the notice, and job 3 is not lost.
    worker.submit(3, 3);
    EXPECT_EQ(worker.notice, std::string(wk::REVIVED_NOTICE));
    EXPECT_EQ(worker.busy, 3u);
    ASSERT_TRUE(wakes.wait_for(1));
    EXPECT_EQ(text_of(drain(worker).at(0)), "3");
  }
  {
    Wakes wakes;
    Threads starter{.refuse = {}, .lose = {0, 1}};
    auto worker = W::new_("rebuild", echo, wakes.callable(), starter.callable());
    // Calls 0 and 1 both lose their body, so the repeated send fails as well. The worker then
    // gives up instead of looping: job 3 is dropped, busy and pending return to empty, and
    // panicked() stays false because no start was refused.
    worker.submit(3, 3);
    EXPECT_EQ(worker.busy, std::nullopt);
    EXPECT_EQ(worker.pending(), 0u);
    EXPECT_FALSE(worker.panicked());
    EXPECT_EQ(starter.calls, 2);
    // The next submission revives again and gets through.
    worker.submit(4, 4);
    EXPECT_EQ(worker.busy, 4u);
    ASSERT_TRUE(wakes.wait_for(1));
    EXPECT_EQ(text_of(drain(worker).at(0)), "4");
  }
}

TEST(Worker, APanicOutsideAJobKillsTheThreadAndSetsPanicked) {
  // The wake callable throws after the first answer: the panic escapes the thread's body, and the
  // on-fail action wakes a second time.
  struct State {
    std::atomic<int> calls{0};
    std::latch died{1};
  };
  // Shared with the wake callable, because the thread may still be inside it when the test ends.
  auto state = std::make_shared<State>();
  auto worker = W::new_("refine", echo, [state] {
    const int call = state->calls.fetch_add(1);
    if (call == 0) throw std::runtime_error("window gone");
    if (call == 1) state->died.count_down();
  });
  worker.submit(1, 1);
  state->died.wait();
  // The latch is released from within the second wake, so the flag must already be set when the
  // on-fail action wakes the owner.
  EXPECT_TRUE(worker.panicked());
  // The answer was stored before the wake that threw, so it outlives the thread.
  EXPECT_EQ(text_of(drain(worker).at(0)), "1");
  worker.submit(2, 2);
  EXPECT_EQ(worker.notice, std::string(wk::REVIVED_NOTICE));
  // The third call is the wake for job 2 on the revived thread; calls 0 and 1 belonged to the
  // first thread.
  ASSERT_TRUE(eventually([&] { return state->calls.load() == 3; }));
  EXPECT_EQ(text_of(drain(worker).at(0)), "2");
}

// Linux lists each thread of the process as a directory under /proc/self/task, with its name in
// the comm file. If the listing cannot be opened, the result is empty.
std::vector<std::string> thread_names() {
  std::vector<std::string> names;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string name;
    // A thread that ended after it was listed has no name left to read and is passed over.
    if (std::getline(comm, name)) names.push_back(name);
  }
  closedir(dir);
  return names;
}

// A listing may miss a task while others exit, so it is read again until the name shows.
bool named(const std::string& name) {
  return eventually([&] {
    const auto names = thread_names();
    return std::find(names.begin(), names.end(), name) != names.end();
  });
}

TEST(Worker, ThreadsCarryTheirNamesAndEndWhenTheWorkerIsDropped) {
  Wakes wakes;
  // Weak, so that the test does not keep the slot alive itself: it expires only when both the
  // worker and its thread have let go.
  std::weak_ptr<wk::WakeSlot> slot;
  {
    auto worker = W::new_("import check", echo, wakes.callable());
    slot = worker.wake_slot;
    EXPECT_TRUE(named("import check"));
  }
  // The ended thread lets go of its share of the records without answering.
  EXPECT_TRUE(eventually([&] { return slot.expired(); }));
  EXPECT_EQ(wakes.count(), 0);
  // A name past the system's 15 bytes is cut, not refused.
  auto worker = W::new_("a very long worker name", echo, wakes.callable());
  // The first 15 characters of the name given above.
  EXPECT_TRUE(named("a very long wor"));
}

TEST(Worker, WithoutAThreadJobsRunAtOnceWithTheirProgress) {
  Wakes wakes;
  std::thread::id ran_on;
  // No thread is behind this worker: submit runs the job on the calling thread and keeps its
  // result for take().
  auto worker = W::unstarted(
      "preview",
      [&](std::uint64_t id, int job, std::atomic<bool>& stop) -> std::optional<std::string> {
        ran_on = std::this_thread::get_id();
        EXPECT_FALSE(stop.load());
        ombric_core::jobs::current()->set("Extrude", 1, 2);
        if (job < 0) return std::nullopt;
        return std::to_string(id);
      },
      wakes.callable());
  worker.submit(9, 1);
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  EXPECT_EQ(worker.shared->progress->read().label, "Extrude");
  worker.submit(10, 1);  // replaces the kept result
  worker.submit(11, -1);
  // Job 10 had left a result, and job 11, which answers nothing, cleared it. A stale "10" here
  // would pass for the answer to the newer submission.
  EXPECT_EQ(worker.take(), std::nullopt);  // nothing kept after a job without answer
  worker.submit(12, 1);
  EXPECT_EQ(text_of(*worker.take()), "12");
  EXPECT_EQ(worker.take(), std::nullopt);
  // The caller already has the result when submit returns, so there is nobody to wake.
  EXPECT_EQ(wakes.count(), 0);
}

TEST(Worker, ProgressIsClearedAndInstalledAroundEachJob) {
  Wakes wakes;
  auto worker = W::new_(
      "rebuild",
      [](std::uint64_t, int job, std::atomic<bool>&) -> std::optional<std::string> {
        auto progress = ombric_core::jobs::current();
        // Read before the job sets its own progress, so it shows whatever an earlier job left
        // behind. Without the clearing, job 2 would return "Feature 1 with steps" instead of "-".
        const auto before = progress->read();
        progress->set("Feature " + std::to_string(job), 1, 3);
        return before.label.value_or("-") + (before.steps ? " with steps" : "");
      },
      wakes.callable());
  worker.submit(1, 1);
  ASSERT_TRUE(wakes.wait_for(1));
  // The last progress stays readable after its job has ended; it is cleared only for the next one.
  EXPECT_EQ(worker.shared->progress->read().label, "Feature 1");
  worker.submit(2, 2);
  ASSERT_TRUE(wakes.wait_for(2));
  std::vector<std::string> texts;
  for (const auto& answer : drain(worker)) texts.push_back(text_of(answer));
  EXPECT_EQ(texts, (std::vector<std::string>{"-", "-"}));
}

TEST(Worker, WakeSlotsAndTheApplicationHook) {
  // A throwing callable leaves its slot usable.
  wk::WakeSlot slot;
  int calls = 0;
  slot.call = [&] {
    if (++calls == 1) throw std::runtime_error("first");
  };
  // The exception reaches whoever called wake, and the second call must still get through to the
  // callable.
  EXPECT_THROW(wk::wake(slot), std::runtime_error);
  wk::wake(slot);
  EXPECT_EQ(calls, 2);

  // The application's hook: nothing before it is set, then set once until a test resets it.
  static std::atomic<int> hooked{0};
  // The hook belongs to the whole process, so one left by earlier code would make the first
  // set_app_wake return false.
  wk::reset_app_wake();
  wk::app_wake();
  EXPECT_TRUE(wk::set_app_wake([] { ++hooked; }));
  EXPECT_EQ(hooked.load(), 0);
  // A second hook is refused and the first stays: the wake below brings the count to 1, where the
  // other would have added 100.
  EXPECT_FALSE(wk::set_app_wake([] { hooked += 100; }));
  wk::app_wake();
  EXPECT_EQ(hooked.load(), 1);
  wk::reset_app_wake();
  wk::app_wake();
  EXPECT_EQ(hooked.load(), 1);
  // The static outlives the test, so a repeated run in the same process would otherwise start from
  // 1.
  hooked = 0;
}

}  // namespace
