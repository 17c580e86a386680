/*
 * Checks the store of memoised cuts that a part reaches through a pointer and that its detached
 * copy shares. The tests hand memoised() a cut that counts its own runs, so a hit shows as a count
 * that stays put, and they read the stored list directly to see its order and size. Together they
 * pin four rules: one run per key, at most eight entries, no stored failures, and no waiting on a
 * store locked elsewhere.
 */
#include <gtest/gtest.h>

#include <string>

#include "cadkernel/io/native.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/memos.hpp"
#include "scripted_eval.hpp"

namespace {

using cadkernel::topo::Solid;
using ombric_part::part::Part;

Solid box(double size) { return *cadkernel::ops::primitives::make_box({0, 0, 0}, {size, size, size}); }

// A cut that makes a box of the key's size and counts its calls.
struct CountedCut {
  int calls = 0;
  // The returned cut holds a pointer to this counter, so the counter must outlive it.
  Part::Cut of(std::uint64_t key) {
    return [this, key]() -> std::expected<Solid, std::string> {
      ++calls;
      return box(static_cast<double>(key));
    };
  }
};

TEST(ThreadCutMemo, AKeyAskedTwiceCutsOnce) {
  auto p = Part::new_();
  CountedCut cut;
  const auto first = p.memoised(3, cut.of(3));
  const auto second = p.detached().memoised(3, cut.of(3));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(cut.calls, 1);
  EXPECT_EQ(cadkernel::io::native::write(*first), cadkernel::io::native::write(*second));
}

TEST(ThreadCutMemo, ANinthCutDropsTheOldest) {
  auto p = Part::new_();
  CountedCut cut;
  for (std::uint64_t key = 1; key <= 9; ++key) ASSERT_TRUE(p.memoised(key, cut.of(key)));
  ASSERT_EQ(p.memos->memos.cuts.size(), 8u);
  EXPECT_EQ(p.memos->memos.cuts.front().first, 2u);
  EXPECT_EQ(p.memos->memos.cuts.back().first, 9u);
  cut.calls = 0;
  // The hit on key 2 does not move it to the back. The store holds 2 to 9, so adding key 1 drops 2
  // and leaves 3 in front; an order by last use would leave 4.
  ASSERT_TRUE(p.memoised(2, cut.of(2)));
  EXPECT_EQ(cut.calls, 0);
  ASSERT_TRUE(p.memoised(1, cut.of(1)));
  EXPECT_EQ(cut.calls, 1);
  EXPECT_EQ(p.memos->memos.cuts.front().first, 3u);
}

TEST(ThreadCutMemo, AFailingCutIsNotStored) {
  auto p = Part::new_();
  int calls = 0;
  const Part::Cut failing = [&]() -> std::expected<Solid, std::string> {
    ++calls;
    return std::unexpected("the thread does not meet the body");
  };
  EXPECT_EQ(p.memoised(5, failing).error(), "the thread does not meet the body");
  EXPECT_EQ(p.memoised(5, failing).error(), "the thread does not meet the body");
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(p.memos->memos.cuts.empty());
}

TEST(ThreadCutMemo, ALockedStoreIsPassedBy) {
  auto p = Part::new_();
  CountedCut cut;
  ASSERT_TRUE(p.memoised(4, cut.of(4)));
  {
    ombric_part::testing::LockedElsewhere held(*p.memos);
    EXPECT_TRUE(p.memoised(4, cut.of(4)));
    // Under the lock even the stored key 4 is cut again, and key 6 is cut but not kept: 1 + 2
    // runs, one entry.
    EXPECT_TRUE(p.memoised(6, cut.of(6)));
  }
  EXPECT_EQ(cut.calls, 3);
  EXPECT_EQ(p.memos->memos.cuts.size(), 1u);
}

}  // namespace
