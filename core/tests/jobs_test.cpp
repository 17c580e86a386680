// Progress records read while workers write them, the per-thread current record, and the clock services.
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ombric_core/clock.hpp"
#include "ombric_core/jobs.hpp"

namespace ombric_core::jobs {

// Holds a record's label lock the way a worker in the middle of `set` does.
struct ProgressProbe {
  template <class F>
  static void with_label(Progress& progress, F&& work) {
    progress.with_label([&](std::string&) { work(); });
  }
};

}  // namespace ombric_core::jobs

namespace {

using namespace std::chrono_literals;
using ombric_core::jobs::InstallCurrent;
using ombric_core::jobs::Progress;
using ombric_core::jobs::ProgressProbe;
namespace clk = ombric_core::clock;
using Steps = std::pair<std::uint64_t, std::uint64_t>;

TEST(Progress, ReadsBackClampedSteps) {
  struct Case {
    const char* label;
    std::uint64_t done, total;
    std::optional<std::string> read_label;
    std::optional<Steps> read_steps;
  };
  const Case cases[] = {
      {"Extrude 1", 2, 5, "Extrude 1", Steps{2, 5}},
      {"Extrude 1", 7, 5, "Extrude 1", Steps{5, 5}},
      {"Fillet", 3, 0, "Fillet", std::nullopt},
      {"", 1, 4, std::nullopt, Steps{1, 4}},
      {"", 0, 0, std::nullopt, std::nullopt},
  };
  // One record throughout: each setting fully replaces the one before.
  const auto progress = Progress::new_();
  EXPECT_EQ(progress->read().label, std::nullopt);
  EXPECT_EQ(progress->read().steps, std::nullopt);
  for (const auto& c : cases) {
    progress->set(c.label, c.done, c.total);
    const auto reading = progress->read();
    EXPECT_EQ(reading.label, c.read_label) << c.label << " " << c.done << "/" << c.total;
    EXPECT_EQ(reading.steps, c.read_steps) << c.label << " " << c.done << "/" << c.total;
  }
}

TEST(Progress, ReadDuringAnotherThreadsLabelLockIsLabellessAndDoesNotWait) {
  const auto progress = Progress::new_();
  progress->set("Pocket 3", 3, 9);
  std::latch held(1);
  std::latch release(1);
  std::thread worker([&] {
    ProgressProbe::with_label(*progress, [&] {
      held.count_down();
      release.wait();
    });
  });
  held.wait();
  // Were `read` to wait for the lock, it would never return: the worker only lets go after it.
  const auto reading = progress->read();
  release.count_down();
  worker.join();
  EXPECT_EQ(reading.label, std::nullopt);
  EXPECT_EQ(reading.steps, Steps(3, 9));
  EXPECT_EQ(progress->read().label, "Pocket 3");
}

TEST(Progress, PanicUnderTheLabelLockPoisonsItButCountsGoOn) {
  const auto progress = Progress::new_();
  progress->set("Shell", 1, 4);
  EXPECT_THROW(ProgressProbe::with_label(*progress, [] { throw std::runtime_error("boom"); }), std::runtime_error);
  EXPECT_EQ(progress->read().label, std::nullopt);
  progress->set("Draft", 2, 4);
  const auto reading = progress->read();
  EXPECT_EQ(reading.label, std::nullopt);
  EXPECT_EQ(reading.steps, Steps(2, 4));
}

TEST(Progress, CountsFromTwoUpdatesStillReadDoneAtMostTotal) {
  const auto progress = Progress::new_();
  std::latch started(1);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    started.count_down();
    for (std::uint64_t i = 0; !stop.load(); ++i) progress->set("", i % 2 == 0 ? 1000 : 1, i % 2 == 0 ? 1000 : 1);
  });
  started.wait();
  for (int i = 0; i < 2000000; ++i) {
    const auto steps = progress->read().steps;
    if (steps) {
      ASSERT_LE(steps->first, steps->second) << "read " << i;
    }
  }
  stop = true;
  writer.join();
}

TEST(Progress, CurrentIsTheInstalledRecordOnThisThreadOnly) {
  // Nothing installed: a new record each call, and reports into it are lost.
  const auto loose = ombric_core::jobs::current();
  loose->set("lost", 1, 2);
  const auto other = ombric_core::jobs::current();
  EXPECT_NE(loose, other);
  EXPECT_EQ(other->read().label, std::nullopt);

  const auto outer = Progress::new_();
  const auto inner = Progress::new_();
  {
    const InstallCurrent a(outer);
    EXPECT_EQ(ombric_core::jobs::current(), outer);
    {
      const InstallCurrent b(inner);
      EXPECT_EQ(ombric_core::jobs::current(), inner);
      std::shared_ptr<Progress> seen_elsewhere;
      std::thread([&] { seen_elsewhere = ombric_core::jobs::current(); }).join();
      EXPECT_NE(seen_elsewhere, inner);
      EXPECT_NE(seen_elsewhere, outer);
    }
    EXPECT_EQ(ombric_core::jobs::current(), outer);
  }
  EXPECT_NE(ombric_core::jobs::current(), outer);
}

// A clock whose readings the test sets.
struct FakeClock final : clk::Clock {
  mutable clk::Duration reading{0};
  clk::WallTime at{};
  std::string debug() const override { return "FakeClock"; }
  clk::Duration now() const override { return reading; }
  clk::WallTime wall() const override { return at; }
};

TEST(Clock, StopwatchNeverRunsBackwards) {
  const auto fake = std::make_shared<FakeClock>();
  fake->reading = 10s;
  const auto watch = clk::Stopwatch::start(fake);
  fake->reading = 12500ms;
  EXPECT_EQ(watch.elapsed(), 2500ms);
  fake->reading = 9s;
  EXPECT_EQ(watch.elapsed(), clk::Duration::zero());
}

TEST(Clock, UnixSecondsFloorAndStopAtTheEpoch) {
  struct Case {
    clk::Duration since_epoch;
    std::uint64_t secs;
  };
  const Case cases[] = {{1500ms, 1}, {0ns, 0}, {999999999ns, 0}, {-1ns, 0}, {-86400s, 0}, {1'700'000'000s, 1'700'000'000}};
  FakeClock fake;
  for (const auto& c : cases) {
    fake.at = clk::WallTime(c.since_epoch);
    EXPECT_EQ(clk::unix_secs(fake), c.secs) << c.since_epoch.count() << "ns";
  }
}

// Read before main: other tests of the program may have started the shared clock before this one runs.
const timespec jobs_test_process_start = [] {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return t;
}();

TEST(Clock, SystemClockIsOneSharedMonotonicClock) {
  // Both threads ask together; each gets the same clock.
  const timespec origin = jobs_test_process_start;
  std::latch go(2);
  std::vector<clk::ClockHandle> got(2);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < 2; ++i) {
    threads.emplace_back([&, i] {
      go.arrive_and_wait();
      got[i] = clk::system();
    });
  }
  for (auto& t : threads) t.join();
  ASSERT_NE(got[0], nullptr);
  EXPECT_EQ(got[0], got[1]);
  EXPECT_EQ(got[0], clk::system());
  const auto since = [](const timespec& from, const timespec& to) {
    return std::chrono::seconds(to.tv_sec - from.tv_sec) + std::chrono::nanoseconds(to.tv_nsec - from.tv_nsec);
  };

  // Against the platform's own clocks: uptime readings grow no faster than CLOCK_MONOTONIC, wall time is
  // the real-time clock's.
  const auto clock = clk::system();
  timespec a{}, b{};
  ::clock_gettime(CLOCK_MONOTONIC, &a);
  const auto first = clock->now();
  const auto second = clock->now();
  ::clock_gettime(CLOCK_MONOTONIC, &b);
  EXPECT_LE(first, second);
  EXPECT_LE(second - first, since(a, b));
  // The clock starts within the process, not at boot.
  EXPECT_LE(second, since(origin, b));
  // std::time reads the kernel's coarse clock, which can lag the real-time clock across a second's turn.
  const auto real_secs = [] {
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return t.tv_sec;
  };
  const std::time_t before = real_secs();
  const auto secs = clk::unix_secs(*clock);
  const std::time_t after = real_secs();
  EXPECT_GE(secs, static_cast<std::uint64_t>(before));
  EXPECT_LE(secs, static_cast<std::uint64_t>(after));
}

}  // namespace
