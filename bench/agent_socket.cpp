// Agent calls through the window's socket: the client's exchange, a connection thread, the hand-off and a
// fake interface thread that answers as soon as it is woken. Round trips of one client and of 8 at once,
// with the median and 99th percentile per call and calls per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ombric_agent/client.hpp"
#include "tarnel_fe/platform/agent.hpp"
#include "tarnel_fe/state/agent.hpp"

namespace {

namespace pa = tarnel_fe::platform::agent;
namespace proto = ombric_agent::proto;
using Clock = std::chrono::steady_clock;

// A listener in its own folder and an interface thread that takes and answers every call when woken.
struct FakeWindow {
  // Removed last in the destructor, when neither the thread nor the listener needs it any more.
  std::filesystem::path dir;
  std::mutex mutex;
  std::condition_variable woken;
  // Guarded by mutex. It remembers a wake-up that comes while the thread is busy, which the
  // condition variable alone would lose.
  bool poke = false;
  // Atomic because the destructor sets it without taking the mutex.
  std::atomic<bool> done{false};
  std::optional<pa::Listener> listener;
  std::thread interface;

  FakeWindow() {
    std::string pattern = "/tmp/oab-XXXXXX";
    dir = ::mkdtemp(pattern.data());
    auto started = pa::Listener::start((dir / "agent").string(), [this] {
      {
        std::lock_guard lock(mutex);
        poke = true;
      }
      woken.notify_one();
    });
    if (!started) std::abort();
    // Must be in place before the thread starts, as its loop uses the listener at once.
    listener.emplace(std::move(*started));
    interface = std::thread([this] {
      // Used by this thread alone, so the queue needs no lock here.
      tarnel_fe::state::agent::Bridge bridge;
      while (!done) {
        {
          std::unique_lock lock(mutex);
          // The 5 ms limit lets the loop notice done, since the destructor doesn't notify.
          woken.wait_for(lock, std::chrono::milliseconds(5), [this] { return poke; });
          // Cleared before the calls are taken: one that arrives later sets it again and gets
          // another round. Clearing it after the take could wipe out that signal.
          poke = false;
        }
        listener->take(bridge, 0, false);
        for (auto& call : bridge.queue) call.answer(proto::Reply::ok("ok"));
        bridge.queue.clear();
      }
    });
  }
  // The order matters: the thread is stopped first because it uses the listener, then the listener
  // goes, then its folder.
  ~FakeWindow() {
    done = true;
    interface.join();
    listener.reset();
    std::filesystem::remove_all(dir);
  }
};

// Each iteration starts the clients afresh and lets each make 50 calls in a row, so 8 clients make
// 400. Latencies from all iterations are pooled before the percentiles are taken.
void round_trips(benchmark::State& bench, int clients) {
  FakeWindow window;
  proto::Request request;
  request.version = "2";
  request.token = window.listener->token();
  request.args = {"status"};
  constexpr int kPerClient = 50;
  std::vector<double> latencies;
  std::int64_t calls = 0;
  double seconds = 0;
  for (auto _ : bench) {
    // One list per client, all created up front, so the threads append without a lock.
    std::vector<std::vector<double>> each(clients);
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (int c = 0; c < clients; ++c) {
      threads.emplace_back([&, c] {
        for (int i = 0; i < kPerClient; ++i) {
          const auto t0 = Clock::now();
          auto reply = ombric_agent::client::call(window.listener->socket(), request);
          if (!reply || reply->code != 0) std::abort();
          each[c].push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
      });
    }
    for (auto& t : threads) t.join();
    // Wall time from before the first thread starts until the last has joined, so calls per second
    // includes thread start-up.
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    for (auto& e : each) latencies.insert(latencies.end(), e.begin(), e.end());
    calls += std::int64_t(clients) * kPerClient;
  }
  std::ranges::sort(latencies);
  // Rounds the rank down: with 50 samples, p50 reads index 24 (from 24.5) and p99 index 48 (from
  // 48.51). There must be at least one sample.
  const auto at = [&](double q) { return latencies[std::size_t(q * double(latencies.size() - 1))]; };
  bench.counters["p50_us"] = at(0.50);
  bench.counters["p99_us"] = at(0.99);
  bench.counters["calls_per_s"] = double(calls) / seconds;
}

void BM_AgentRoundTripOneClient(benchmark::State& bench) { round_trips(bench, 1); }
// Real time is used because the calls run on other threads, while the benchmark's own thread
// mostly waits in join.
BENCHMARK(BM_AgentRoundTripOneClient)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AgentRoundTripEightClients(benchmark::State& bench) { round_trips(bench, 8); }
BENCHMARK(BM_AgentRoundTripEightClients)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
