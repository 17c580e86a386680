// The parallel map: worker count parsing, order of results, exceptions, cancellation, progress, the pool
// path and the backend hand-over.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/panic.hpp"
#include "cadkernel/debug_enabled.hpp"
#include "cadkernel/par.hpp"
#include "cadkernel/vfs.hpp"

namespace {

namespace par = cadkernel::par;
namespace vfs = cadkernel::vfs;
using cadkernel::control::Control;

bool threaded(std::size_t n) { return !cadkernel::debug_enabled() && !par::pool() && std::min(n, par::workers()) >= 2 && n > par::INLINE_ITEMS; }

TEST(ParWorkers, FromEnvironmentValue) {
  struct Case {
    std::optional<std::string_view> env;
    std::size_t online;
    std::size_t expected;
  };
  const Case cases[] = {
      {"0", 8, 1},
      {"+3", 8, 3},
      {"+3", 3, 3},
      {"+3", 2, 2},
      {"64", 8, 8},
      {"1", 8, 1},
      {"007", 8, 7},
      {"-2", 8, 8},
      {"", 8, 8},
      {"four", 8, 8},
      {"+", 8, 8},
      {"++3", 8, 8},
      {" 3", 8, 8},
      {"3 ", 8, 8},
      {"3.0", 8, 8},
      {"99999999999999999999999", 8, 8},  // overflow is not a number
      {std::nullopt, 8, 8},
      {std::nullopt, 0, 1},  // a failed processor query counts as one
      {"5", 0, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(par::workers_from(c.env, c.online), c.expected) << (c.env ? std::string(*c.env) : "absent") << " on " << c.online;
  }
  EXPECT_GE(par::workers(), 1u);
  EXPECT_EQ(par::workers(), par::workers());
}

TEST(ParMap, SmallAndEmptyMapsRunOnTheCallingThread) {
  const auto caller = std::this_thread::get_id();
  // With diagnostics on, every map runs in order on the calling thread.
  const std::vector<std::size_t> sizes = cadkernel::debug_enabled() ? std::vector<std::size_t>{0, 1, 7, 8, 100}
                                                                    : std::vector<std::size_t>{0, 1, 7};
  for (std::size_t n : sizes) {
    const auto ids = par::par_map(n, [](std::size_t) { return std::this_thread::get_id(); });
    ASSERT_EQ(ids.size(), n);
    for (const auto& id : ids) EXPECT_EQ(id, caller);
  }
}

TEST(ParMap, EightItemsStartMinOfEightAndWorkers) {
  if (!threaded(8)) GTEST_SKIP() << "one worker or diagnostics on";
  const std::size_t w = std::min<std::size_t>(8, par::workers());
  // Every item waits until w distinct threads hold one, so all w workers must have started.
  std::atomic<std::size_t> arrived{0};
  const auto ids = par::par_map(8, [&](std::size_t) {
    arrived.fetch_add(1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (arrived.load() < w && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    return std::this_thread::get_id();
  });
  const std::set<std::thread::id> distinct(ids.begin(), ids.end());
  EXPECT_EQ(distinct.size(), w);
  EXPECT_FALSE(distinct.contains(std::this_thread::get_id()));
}

TEST(ParMap, ResultsInIndexOrderWhateverTheItemTimes) {
  for (std::size_t n : {8u, 20u, 1000u}) {
    const auto out = par::par_map(n, [](std::size_t i) {
      // Early items take longest, so workers finish them last.
      if (i < 8) std::this_thread::sleep_for(std::chrono::milliseconds(8 - i));
      return std::to_string(i * i);
    });
    ASSERT_EQ(out.size(), n);
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(out[i], std::to_string(i * i));
  }
}

TEST(ParMap, MoveOnlyResults) {
  const auto out = par::par_map(50, [](std::size_t i) { return std::make_unique<std::size_t>(i); });
  for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(*out[i], i);
}

TEST(ParMap, ExceptionOfItemFiveReachesTheCaller) {
  std::atomic<int> calls{0};
  try {
    par::par_map(20, [&](std::size_t i) {
      calls.fetch_add(1);
      if (i == 5) base::panic("item 5 failed");
      return i;
    });
    FAIL() << "no exception";
  } catch (const base::InternalError& e) {
    EXPECT_STREQ(e.what(), "item 5 failed");
  }
  // Threaded, the other workers still take every remaining item; in order, the map stops at the item.
  EXPECT_EQ(calls.load(), threaded(20) ? 20 : 6);
}

// The workers are kept between maps: maps inside items, maps from several threads at once and many maps
// in a row all finish with every result in place.
TEST(ParMap, NestedAndConcurrentMapsShareTheWorkers) {
  const auto nested = par::par_map(16, [](std::size_t i) {
    const auto inner = par::par_map(40, [i](std::size_t j) { return i * 100 + j; });
    std::size_t sum = 0;
    for (std::size_t v : inner) sum += v;
    return sum;
  });
  for (std::size_t i = 0; i < nested.size(); ++i) EXPECT_EQ(nested[i], i * 4000 + 780);

  std::vector<std::thread> callers;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    callers.emplace_back([&wrong, t] {
      for (std::size_t round = 0; round < 50; ++round) {
        const std::size_t n = 8 + (round * 7 + static_cast<std::size_t>(t)) % 90;
        const auto out = par::par_map(n, [t](std::size_t i) { return i * 3 + static_cast<std::size_t>(t); });
        for (std::size_t i = 0; i < n; ++i) {
          if (out[i] != i * 3 + static_cast<std::size_t>(t)) wrong.fetch_add(1);
        }
      }
    });
  }
  for (auto& c : callers) c.join();
  EXPECT_EQ(wrong.load(), 0);
}

// An exception leaves the workers ready for the next map.
TEST(ParMap, MapAfterEveryItemFailedStillRuns) {
  EXPECT_THROW(par::par_map(30, [](std::size_t) -> int { base::panic("every item fails"); }), base::InternalError);
  const auto out = par::par_map(30, [](std::size_t i) { return i + 1; });
  for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], i + 1);
}

TEST(ParMapWith, PlainOptionsBehaveLikeTheMap) {
  const auto out = par::par_map_with(Control{}, 0, 30, [](std::size_t i) { return 2 * i; });
  ASSERT_TRUE(out.has_value());
  ASSERT_EQ(out->size(), 30u);
  for (std::size_t i = 0; i < 30; ++i) EXPECT_EQ((*out)[i], 2 * i);
}

// A lower count of items kept on the calling thread sends even two heavy items to two workers; one item, or
// any number with diagnostics on, stays on the caller.
TEST(ParMapWith, HeavyItemsAboveTheirOwnCountGoToTheWorkers) {
  const auto caller = std::this_thread::get_id();
  auto ids = [](std::size_t n, std::size_t wait_for) {
    std::atomic<std::size_t> arrived{0};
    auto out = par::par_map_with(
        Control{}, 2, n,
        [&](std::size_t) {
          arrived.fetch_add(1);
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
          while (arrived.load() < wait_for && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
          return std::this_thread::get_id();
        },
        1);
    return out.value();
  };
  const auto one = ids(1, 1);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0], caller);
  const bool threaded = !cadkernel::debug_enabled() && !par::pool() && par::workers() >= 2;
  // Threaded, both items wait until two threads hold one.
  const auto two = ids(2, threaded ? 2 : 1);
  ASSERT_EQ(two.size(), 2u);
  if (threaded) {
    EXPECT_NE(two[0], two[1]);
    EXPECT_NE(two[0], caller);
    EXPECT_NE(two[1], caller);
  } else {
    EXPECT_EQ(two[0], caller);
    EXPECT_EQ(two[1], caller);
  }
}

// par_map with its own count keeps lists up to that count on the caller, however long past the usual count, and
// hands one more item to the workers. Results keep index order.
TEST(ParMap, OwnInlineCountKeepsShortListsOnTheCaller) {
  const auto caller = std::this_thread::get_id();
  const auto ids = [](std::size_t n, std::size_t wait_for) {
    std::atomic<std::size_t> arrived{0};
    return par::par_map(
        n,
        [&](std::size_t i) {
          arrived.fetch_add(1);
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
          while (arrived.load() < wait_for && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
          return std::pair{i, std::this_thread::get_id()};
        },
        40);
  };
  const auto kept = ids(40, 1);
  ASSERT_EQ(kept.size(), 40u);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(kept[i].first, i);
    EXPECT_EQ(kept[i].second, caller);
  }
  // Threaded, every item waits until two threads hold one.
  const bool threaded = !cadkernel::debug_enabled() && !par::pool() && par::workers() >= 2;
  const auto handed = ids(41, threaded ? 2 : 1);
  ASSERT_EQ(handed.size(), 41u);
  std::set<std::thread::id> distinct;
  for (std::size_t i = 0; i < handed.size(); ++i) {
    EXPECT_EQ(handed[i].first, i);
    distinct.insert(handed[i].second);
  }
  if (threaded) {
    EXPECT_GE(distinct.size(), 2u);
    EXPECT_FALSE(distinct.contains(caller));
  } else {
    EXPECT_EQ(distinct, std::set<std::thread::id>{caller});
  }
}

// Inside an OnCallingThread scope every map of its thread runs there, in index order, whatever its size and
// form; the scope's end (also of a nested one) gives back the state before it, and other threads keep their
// workers meanwhile.
TEST(ParMap, CallingThreadScopeKeepsItsThreadsMapsAtHome) {
  const auto caller = std::this_thread::get_id();
  const bool threaded = !cadkernel::debug_enabled() && !par::pool() && par::workers() >= 2;
  // The threads of a map of n items, each item waiting until wait_for have arrived.
  const auto threads_of = [](std::size_t n, std::size_t wait_for) {
    std::atomic<std::size_t> arrived{0};
    std::vector<std::size_t> order;
    std::mutex order_lock;
    const auto out = par::par_map(n, [&](std::size_t i) {
      {
        const std::lock_guard guard(order_lock);
        order.push_back(i);
      }
      arrived.fetch_add(1);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (arrived.load() < wait_for && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
      return std::this_thread::get_id();
    });
    return std::pair{std::set<std::thread::id>(out.begin(), out.end()), order};
  };
  const auto at_home = [&](std::size_t n) {
    const auto [ids, order] = threads_of(n, 1);
    EXPECT_EQ(ids, std::set<std::thread::id>{caller});
    for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i);
  };
  const auto handed_out = [&](std::size_t n) {
    if (!threaded) return at_home(n);
    const auto [ids, order] = threads_of(n, 2);
    EXPECT_GE(ids.size(), 2u);
    EXPECT_FALSE(ids.contains(caller));
  };
  {
    const par::OnCallingThread outer;
    at_home(64);
    {
      const par::OnCallingThread inner;
      at_home(9);
    }
    at_home(200);  // the inner scope's end leaves the outer one in force
    const auto heavy = par::par_map_from(2, [](std::size_t) { return std::this_thread::get_id(); });
    EXPECT_EQ(heavy, (std::vector{caller, caller}));
    // Another thread's maps still go to the workers.
    std::thread other([&] {
      if (!threaded) return;
      std::atomic<std::size_t> arrived{0};
      const auto out = par::par_map(16, [&](std::size_t) {
        arrived.fetch_add(1);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (arrived.load() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        return std::this_thread::get_id();
      });
      EXPECT_GE(std::set<std::thread::id>(out.begin(), out.end()).size(), 2u);
    });
    other.join();
  }
  handed_out(64);
}

// par_map_from threads from two items up; one item stays on the caller. Results keep index order.
TEST(ParMapFrom, TwoItemsGoToTwoWorkersOneStaysOnTheCaller) {
  const auto caller = std::this_thread::get_id();
  const bool threaded = !cadkernel::debug_enabled() && !par::pool() && par::workers() >= 2;
  auto ids = [](std::size_t n, std::size_t wait_for) {
    std::atomic<std::size_t> arrived{0};
    return par::par_map_from(n, [&](std::size_t i) {
      arrived.fetch_add(1);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (arrived.load() < wait_for && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
      return std::pair{i, std::this_thread::get_id()};
    });
  };
  EXPECT_TRUE(ids(0, 0).empty());
  const auto one = ids(1, 1);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].second, caller);
  const auto two = ids(2, threaded ? 2 : 1);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].first, 0u);
  EXPECT_EQ(two[1].first, 1u);
  if (threaded) {
    EXPECT_NE(two[0].second, two[1].second);
    EXPECT_NE(two[0].second, caller);
  } else {
    EXPECT_EQ(two[1].second, caller);
  }
}

// A joined map's caller takes items beside the workers: two heavy items, each waiting until two threads hold
// one, run on the caller and one worker. Maps inside its items stay on the item's thread, and results keep index
// order.
TEST(ParMapJoined, CallerTakesItemsBesideTheWorkers) {
  const auto caller = std::this_thread::get_id();
  const bool threaded = !cadkernel::debug_enabled() && !par::pool() && par::workers() >= 2;
  std::atomic<std::size_t> arrived{0};
  const auto two = par::par_map_joined(
      2,
      [&](std::size_t i) {
        arrived.fetch_add(1);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (threaded && arrived.load() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        return std::pair{i, std::this_thread::get_id()};
      },
      1);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].first, 0u);
  EXPECT_EQ(two[1].first, 1u);
  const std::set<std::thread::id> ids{two[0].second, two[1].second};
  if (threaded) {
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_TRUE(ids.contains(caller));
  } else {
    EXPECT_EQ(ids, std::set<std::thread::id>{caller});
  }

  const auto nested = par::par_map_joined(64, [](std::size_t i) {
    const auto inner = par::par_map(40, [i](std::size_t j) { return std::pair{i * 100 + j, std::this_thread::get_id()}; });
    bool same_thread = true;
    std::size_t sum = 0;
    for (const auto& [v, id] : inner) sum += v, same_thread = same_thread && id == std::this_thread::get_id();
    return std::pair{sum, same_thread};
  });
  for (std::size_t i = 0; i < nested.size(); ++i) {
    EXPECT_EQ(nested[i].first, i * 4000 + 780);
    EXPECT_TRUE(nested[i].second) << "inner map of item " << i << " left its thread";
  }
  const auto owned = par::par_map_joined(50, [](std::size_t i) { return std::make_unique<std::size_t>(i); });
  for (std::size_t i = 0; i < owned.size(); ++i) EXPECT_EQ(*owned[i], i);
}

// While every worker is held by another thread's map, a joined map still finishes, all on its caller; a map whose
// caller only waits would wait for the workers.
TEST(ParMapJoined, FinishesOnTheCallerWhileEveryWorkerIsBusy) {
  const bool threaded = !cadkernel::debug_enabled() && !par::pool() && par::workers() >= 2;
  if (!threaded) GTEST_SKIP() << "one worker, a pool or diagnostics on";
  const std::size_t w = par::workers();
  std::atomic<std::size_t> holding{0};
  std::atomic<bool> release{false};
  std::thread other([&] {
    par::par_map_from(w, [&](std::size_t) {
      holding.fetch_add(1);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!release.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
      return 0;
    });
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (holding.load() < w && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  const bool all_held = holding.load() == w;
  const auto caller = std::this_thread::get_id();
  std::vector<std::thread::id> ids;
  if (all_held) ids = par::par_map_joined(30, [&](std::size_t) { return std::this_thread::get_id(); });
  const bool workers_still_held = !release.load();
  release.store(true);
  other.join();
  ASSERT_TRUE(all_held);
  EXPECT_TRUE(workers_still_held);
  EXPECT_EQ(ids.size(), 30u);
  for (const auto& id : ids) EXPECT_EQ(id, caller);
}

TEST(ParMapWith, RaisedFlagGivesCancelledWithoutCallingTheItem) {
  for (std::size_t n : {3u, 40u}) {
    Control options;
    options.cancel = std::make_shared<std::atomic<bool>>(true);
    std::atomic<int> calls{0};
    const auto out = par::par_map_with(options, 1, n, [&](std::size_t i) {
      calls.fetch_add(1);
      return i;
    });
    ASSERT_FALSE(out.has_value());
    EXPECT_TRUE(out.error().is_cancelled());
    EXPECT_EQ(calls.load(), 0);
  }
}

TEST(ParMapWith, FlagRaisedMidwayStopsLaterItems) {
  Control options;
  options.cancel = std::make_shared<std::atomic<bool>>(false);
  std::atomic<int> calls{0};
  const auto out = par::par_map_with(options, 1, 200, [&](std::size_t i) {
    calls.fetch_add(1);
    if (i == 10) options.cancel->store(true);
    return i;
  });
  ASSERT_FALSE(out.has_value());
  EXPECT_TRUE(out.error().is_cancelled());
  EXPECT_LT(calls.load(), 200);
}

TEST(ParMapWith, ProgressCountsEveryItemOnceWithTheStage) {
  for (std::size_t n : {5u, 64u}) {
    std::mutex lock;
    std::vector<cadkernel::control::Progress> reports;
    Control options;
    options.progress = std::make_shared<const cadkernel::control::ProgressFn>([&](const cadkernel::control::Progress& p) {
      const std::lock_guard guard(lock);
      reports.push_back(p);
    });
    const auto out = par::par_map_with(options, 3, n, [](std::size_t i) { return i; });
    ASSERT_TRUE(out.has_value());
    ASSERT_EQ(reports.size(), n);
    std::set<std::uint64_t> done;
    for (const auto& p : reports) {
      EXPECT_EQ(p.total, n);
      EXPECT_EQ(p.stage, 3);
      done.insert(p.done);
    }
    EXPECT_EQ(done.size(), n);  // never repeats
    EXPECT_EQ(*done.begin(), 1u);
    EXPECT_EQ(*done.rbegin(), n);
  }
}

// A backend that only stands for an identity: items check that they see it.
class FakeBackend final : public vfs::Backend {
 public:
  vfs::IoResult<vfs::Bytes> read(const vfs::Path&) const override { return none(); }
  vfs::IoResult<void> write(const vfs::Path&, const vfs::Bytes&) const override { return none(); }
  vfs::IoResult<void> create_dir_all(const vfs::Path&) const override { return none(); }
  vfs::IoResult<std::vector<vfs::DirEntry>> read_dir(const vfs::Path&) const override { return none(); }
  vfs::IoResult<vfs::Metadata> metadata(const vfs::Path&) const override { return none(); }
  vfs::IoResult<void> remove_file(const vfs::Path&) const override { return none(); }
  vfs::IoResult<void> remove_dir_all(const vfs::Path&) const override { return none(); }
  vfs::IoResult<void> rename(const vfs::Path&, const vfs::Path&) const override { return none(); }
  vfs::IoResult<void> append(const vfs::Path&, const vfs::Bytes&) const override { return none(); }
  vfs::IoResult<void> write_atomic(const vfs::Path&, const vfs::Bytes&) const override { return none(); }

 private:
  static std::unexpected<vfs::IoError> none() { return std::unexpected(vfs::IoError{vfs::IoError::Kind::NotFound, 0, "fake"}); }
};

void expect_override_reaches_every_item() {
  const auto fake = std::make_shared<const FakeBackend>();
  const vfs::Restore guard(fake);
  for (std::size_t n : {4u, 8u, 100u}) {
    const auto seen = par::par_map(n, [](std::size_t) { return vfs::scoped().get(); });
    for (const auto* backend : seen) EXPECT_EQ(backend, fake.get());
  }
  EXPECT_EQ(vfs::scoped(), fake);
}

TEST(ParMap, BackendOverrideReachesEveryItem) {
  expect_override_reaches_every_item();
  // Without an override, items see none.
  const auto seen = par::par_map(100, [](std::size_t) { return vfs::scoped() == nullptr; });
  for (bool none : seen) EXPECT_TRUE(none);
}

// Installs a pool for one test and takes it out again.
class PoolGuard {
 public:
  explicit PoolGuard(std::shared_ptr<const par::Pool> pool) { EXPECT_EQ(par::set_pool(std::move(pool)), nullptr); }
  ~PoolGuard() { par::set_pool(nullptr); }
};

// Runs the items backwards on two fresh threads, optionally skipping one index or repeating every call.
class TestPool final : public par::Pool {
 public:
  std::optional<std::size_t> skip;
  bool twice = false;
  void run(std::size_t n, const std::function<void(std::size_t)>& item) const override {
    auto half = [&](std::size_t parity) {
      for (std::size_t k = n; k-- > 0;) {
        if (k % 2 != parity || k == skip) continue;
        item(k);
        if (twice) item(k);
      }
    };
    std::thread a(half, 0), b(half, 1);
    a.join();
    b.join();
  }
};

TEST(ParPool, InstalledPoolComputesEveryItemInIndexOrder) {
  EXPECT_EQ(par::pool(), nullptr);
  auto pool = std::make_shared<TestPool>();
  pool->twice = true;  // a repeated call replaces the earlier result
  const PoolGuard guard(pool);
  EXPECT_EQ(par::pool(), pool);
  const auto out = par::par_map(30, [](std::size_t i) { return 3 * i; });
  ASSERT_EQ(out.size(), 30u);
  for (std::size_t i = 0; i < 30; ++i) EXPECT_EQ(out[i], 3 * i);
  // Small maps do not reach the pool.
  const auto caller = std::this_thread::get_id();
  for (const auto& id : par::par_map(7, [](std::size_t) { return std::this_thread::get_id(); })) EXPECT_EQ(id, caller);
  expect_override_reaches_every_item();
}

TEST(ParPool, SkippedItemStopsTheProgram) {
  auto pool = std::make_shared<TestPool>();
  pool->skip = 13;
  const PoolGuard guard(pool);
  if (cadkernel::debug_enabled()) GTEST_SKIP() << "diagnostics on: no map reaches the pool";
  try {
    par::par_map(20, [](std::size_t i) { return i; });
    FAIL() << "no internal error";
  } catch (const base::InternalError& e) {
    EXPECT_STREQ(e.what(), "the pool skipped item 13");
  }
}

TEST(ParPool, ItemExceptionReachesTheCaller) {
  const PoolGuard guard(std::make_shared<TestPool>());
  EXPECT_THROW(par::par_map(20, [](std::size_t i) -> int { if (i == 5 || i == 9) throw std::runtime_error("item"); return 0; }),
               std::runtime_error);
}

// Runs item k on thread k mod count, each thread in increasing order.
class StripedPool final : public par::Pool {
 public:
  explicit StripedPool(std::size_t count) : count_(count) {}
  void run(std::size_t n, const std::function<void(std::size_t)>& item) const override {
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < count_; ++t) {
      threads.emplace_back([&, t] {
        for (std::size_t k = t; k < n; k += count_) item(k);
      });
    }
    for (auto& thread : threads) thread.join();
  }

 private:
  std::size_t count_;
};

// Items 3 and 7 fail, in either order in time (the later one waits a while for the earlier): the caller sees
// item 3's error whatever the worker count, whether the caller only waits or takes items too.
void expect_item_three_of_two_failures(const std::string& where) {
  for (const bool joined : {false, true}) {
    for (const bool seven_first : {false, true}) {
      std::atomic<bool> failed[2] = {false, false};  // items 3 and 7
      const auto item = [&](std::size_t i) -> std::size_t {
        if (i != 3 && i != 7) return i;
        const bool mine_first = (i == 7) == seven_first;
        if (!mine_first) {
          const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
          while (!failed[i == 3 ? 1 : 0].load() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        }
        failed[i == 3 ? 0 : 1].store(true);
        throw std::runtime_error("item " + std::to_string(i));
      };
      const std::string how = where + (joined ? ", joined" : "") + (seven_first ? ", item 7 failing first" : ", item 3 failing first");
      try {
        if (joined) {
          par::par_map_joined(24, item);
        } else {
          par::par_map(24, item);
        }
        ADD_FAILURE() << how << ": no exception";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "item 3") << how;
      }
    }
  }
}

TEST(ParMap, SmallestFailingItemIsRethrownAtEveryWorkerCount) {
  expect_item_three_of_two_failures(std::to_string(par::workers()) + " kernel workers");
  for (const std::size_t count : {1u, 2u, 8u}) {
    const PoolGuard guard(std::make_shared<StripedPool>(count));
    expect_item_three_of_two_failures(std::to_string(count) + " pool threads");
  }
}

// spreads tells beforehand whether a map leaves the calling thread: not for short lists, inside an item, under
// OnCallingThread, with diagnostics on or with one worker; always above the inline count with a pool.
TEST(ParSpreads, TellsWhetherAMapLeavesTheCallingThread) {
  const bool threaded = !cadkernel::debug_enabled() && !par::pool() && par::workers() >= 2;
  EXPECT_FALSE(par::spreads(0));
  EXPECT_FALSE(par::spreads(7));
  EXPECT_EQ(par::spreads(8), threaded);
  EXPECT_EQ(par::spreads(2, 1), threaded);
  EXPECT_FALSE(par::spreads(40, 40));
  {
    const par::OnCallingThread keep;
    EXPECT_FALSE(par::spreads(100));
  }
  const auto inside = par::par_map(16, [](std::size_t) { return par::spreads(100); });
  for (bool s : inside) EXPECT_FALSE(s);
  if (cadkernel::debug_enabled()) return;
  const PoolGuard guard(std::make_shared<StripedPool>(2));
  EXPECT_TRUE(par::spreads(8));
  EXPECT_FALSE(par::spreads(7));
}

TEST(ParWorkers, QuotaOfTheCgroup) {
  struct Case {
    std::string_view cpu_max;
    std::optional<std::size_t> expected;
  };
  const Case cases[] = {
      {"max 100000\n", std::nullopt},
      {"200000 100000\n", 2},
      {"150000 100000", 2},  // a part of a processor counts as one
      {"50000 100000", 1},
      {"100000 100000", 1},
      {"0 100000", std::nullopt},
      {"100000 0", std::nullopt},
      {"100000", std::nullopt},
      {"", std::nullopt},
      {"-1 100000", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(par::quota_processors(c.cpu_max), c.expected) << c.cpu_max;
}

// A thread bound to one processor finds one usable processor; unbound again, as many as before.
TEST(ParWorkers, UsableProcessorsFollowTheAffinityMask) {
  cpu_set_t before;
  ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
  const std::size_t all = par::usable_processors();
  EXPECT_GE(all, 1u);
  EXPECT_LE(all, static_cast<std::size_t>(CPU_COUNT(&before)));
  int first = 0;
  while (!CPU_ISSET(first, &before)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(par::usable_processors(), 1u);
  ASSERT_EQ(::sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(par::usable_processors(), all);
}

}  // namespace
