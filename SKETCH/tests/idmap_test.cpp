// Id map: search positions against a brute-force answer, ordered inserts, replacement, missing ids.
#include "ombric_sketch/idmap.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "base/panic.hpp"

namespace ombric_sketch::idmap {
namespace {

// Checks the search over sorted ids, then the map built on such a list. Each random round compares
// find with std::lower_bound, which gives both the answer and the place where a missing id would
// go; the generators have fixed seeds, so a failing round can be repeated. The map tests then
// cover insertion order, replacement, equality and absent ids.
TEST(IdMapFind, MatchesLowerBoundOnRandomSortedLists) {
  std::mt19937_64 rng(7);
  for (int round = 0; round < 2000; ++round) {
    const std::size_t n = rng() % 12;
    std::vector<std::uint64_t> ids;
    while (ids.size() < n) ids.push_back(rng() % 40);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    const std::uint64_t id = rng() % 42;
    const auto lb = std::lower_bound(ids.begin(), ids.end(), id);
    const Position expected{lb != ids.end() && *lb == id, static_cast<std::size_t>(lb - ids.begin())};
    ASSERT_EQ(find(ids, id), expected) << "round " << round << " id " << id;
  }
}

// Long lists whose ids are spread evenly, in clusters, or with one huge gap, so that the guessed place is
// right, a few steps off, or far off.
TEST(IdMapFind, MatchesLowerBoundOnLongLists) {
  // Three shapes of list take turns by round number. Steps are at least 1, so the ids come out
  // strictly ascending without sorting.
  std::mt19937_64 rng(11);
  for (int round = 0; round < 300; ++round) {
    const std::size_t n = 2 + rng() % 3000;
    std::vector<std::uint64_t> ids;
    std::uint64_t next = rng() % 5;
    for (std::size_t i = 0; i < n; ++i) {
      switch (round % 3) {
        case 0: next += 1 + rng() % 20; break;                                       // even
        case 1: next += rng() % 50 == 0 ? 1 + rng() % 100000 : 1 + rng() % 3; break;  // clusters
        // The jump of 2^62 happens once, a third of the way in, and the small steps around it come
        // nowhere near overflowing 64 bits.
        default: next += i == n / 3 ? (std::uint64_t{1} << 62) : 1 + rng() % 4;       // one huge gap
      }
      ids.push_back(next);
    }
    for (int probe = 0; probe < 200; ++probe) {
      // Even probes take a listed id or a direct neighbour; odd ones range from 0 to one past the
      // last id. The first id is at least 1, so subtracting 1 cannot wrap.
      const std::uint64_t id = probe % 2 == 0 ? ids[rng() % n] + (rng() % 3) - 1 : rng() % (ids.back() + 2);
      const auto lb = std::lower_bound(ids.begin(), ids.end(), id);
      const Position expected{lb != ids.end() && *lb == id, static_cast<std::size_t>(lb - ids.begin())};
      ASSERT_EQ(find(ids, id), expected) << "round " << round << " id " << id;
    }
  }
}

// The index counts the ids below the one sought: 7 is above all three, so it gives 3, the place to
// append.
TEST(IdMapFind, EdgePositions) {
  const std::vector<std::uint64_t> ids{2, 4, 6};
  EXPECT_EQ(find({}, 5), (Position{false, 0}));
  EXPECT_EQ(find(ids, 0), (Position{false, 0}));
  EXPECT_EQ(find(ids, 2), (Position{true, 0}));
  EXPECT_EQ(find(ids, 6), (Position{true, 2}));
  EXPECT_EQ(find(ids, 7), (Position{false, 3}));
  // The largest possible id checks that estimating a place does not overflow.
  EXPECT_EQ(find(ids, UINT64_MAX), (Position{false, 3}));
}

TEST(IdMap, InsertsOutOfOrderAndIteratesAscending) {
  IdMap<std::string> m;
  EXPECT_EQ(m.get(1), nullptr);
  // A new id answers with an empty result; only a replacement hands back a value.
  EXPECT_FALSE(m.insert(5, "five"));
  EXPECT_FALSE(m.insert(1, "one"));
  EXPECT_FALSE(m.insert(3, "three"));
  EXPECT_EQ(m.ids, (std::vector<std::uint64_t>{1, 3, 5}));
  EXPECT_EQ(m.values, (std::vector<std::string>{"one", "three", "five"}));
  std::vector<std::uint64_t> seen;
  for (auto [id, value] : m) {
    seen.push_back(id);
    EXPECT_EQ(value, m[id]);
  }
  EXPECT_EQ(seen, m.ids);
  EXPECT_EQ(m.get(9), nullptr);
  EXPECT_EQ(m.get(2), nullptr);
  EXPECT_EQ(m.debug([](const std::string& s) { return "\"" + s + "\""; }),
            "{1: \"one\", 3: \"three\", 5: \"five\"}");
}

TEST(IdMap, InsertOfExistingIdReplacesAndAnswersOld) {
  IdMap<int> m;
  m.insert(4, 40);
  m.insert(8, 80);
  const auto old = m.insert(4, 41);
  ASSERT_TRUE(old);
  EXPECT_EQ(*old, 40);
  EXPECT_EQ(m.size(), 2u);
  EXPECT_EQ(m[4], 41);
  *m.get_mut(8) = 81;
  EXPECT_EQ(m[8], 81);
  // An absent id gives null here, whereas indexing with it throws.
  EXPECT_EQ(m.get_mut(5), nullptr);
}

TEST(IdMap, EqualityComparesBothVectors) {
  IdMap<int> a, b;
  a.insert(1, 10);
  b.insert(1, 10);
  EXPECT_EQ(a, b);
  // Replaces the value under the same id, so the maps differ in their values alone.
  b.insert(1, 11);
  EXPECT_NE(a, b);
  IdMap<int> c = a;
  c.insert(2, 10);
  EXPECT_NE(a, c);
}

TEST(IdMap, IndexingAnAbsentIdIsAnInternalError) {
  IdMap<int> m;
  m.insert(3, 1);
  // The map holds only 3, so these ids fall below it and above it.
  for (std::uint64_t id : {0ull, 2ull, 4ull}) {
    try {
      (void)m[id];
      // Reached only when indexing did not throw.
      FAIL() << "no error for id " << id;
    } catch (const base::InternalError& e) {
      EXPECT_STREQ(e.what(), "no entry for this id");
    }
  }
}

}  // namespace
}  // namespace ombric_sketch::idmap
