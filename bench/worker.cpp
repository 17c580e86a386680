// Round trip of one small job through a background worker (submit, run, answer, wake, take), beside the
// bare hand-off of a number to a thread and back through a condition variable.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "ombric_core/worker.hpp"

namespace {

namespace wk = ombric_core::worker;

// The owner waits for the wake instead of polling once per frame.
struct Signal {
  std::mutex mutex;
  std::condition_variable changed;
  std::uint64_t count = 0;

  void raise() {
    {
      std::lock_guard lock(mutex);
      ++count;
    }
    changed.notify_one();
  }
  void wait_for(std::uint64_t n) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return count >= n; });
  }
};

void BM_WorkerRoundTrip(benchmark::State& state) {
  auto signal = std::make_shared<Signal>();
  auto worker = wk::Worker<std::uint64_t, std::uint64_t>::new_(
      "bench",
      [](std::uint64_t, std::uint64_t job, std::atomic<bool>&) -> std::optional<std::uint64_t> {
        return job + 1;
      },
      [signal] { signal->raise(); });
  std::uint64_t id = 0;
  for (auto _ : state) {
    worker.submit(id, id);
    signal->wait_for(++id);
    auto answer = worker.take();
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_WorkerRoundTrip)->UseRealTime();

void BM_BareHandOff(benchmark::State& state) {
  std::mutex mutex;
  std::condition_variable to_thread, to_owner;
  std::optional<std::uint64_t> job, answer;
  bool done = false;
  std::thread thread([&] {
    std::unique_lock lock(mutex);
    while (true) {
      to_thread.wait(lock, [&] { return job || done; });
      if (done) return;
      answer = *job + 1;
      job.reset();
      to_owner.notify_one();
    }
  });
  std::uint64_t id = 0;
  for (auto _ : state) {
    std::unique_lock lock(mutex);
    job = id++;
    to_thread.notify_one();
    to_owner.wait(lock, [&] { return answer.has_value(); });
    benchmark::DoNotOptimize(*answer);
    answer.reset();
  }
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  to_thread.notify_one();
  thread.join();
}
BENCHMARK(BM_BareHandOff)->UseRealTime();

}  // namespace
