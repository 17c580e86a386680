// Ordering helpers: sorting permutations against a brute-force stable answer, reordering, ordered collects.
#include "ombric_sketch/order.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "base/panic.hpp"
#include "ombric_sketch/idmap.hpp"

namespace ombric_sketch::order {
namespace {

using Perm = std::vector<std::size_t>;

// Equal keys keep their input order, so the two 3.0 values come out as 0 then 2. In the second
// input the sign of a NaN decides its place: -qnan goes before minus infinity and qnan after 1.0.
TEST(Order, F64UsesTotalOrderAndIsStable) {
  const std::vector<double> keys{3.0, -1.0, 3.0, -0.0, 0.0};
  EXPECT_EQ(order_f64(keys), (Perm{1, 3, 4, 0, 2}));
  const double qnan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> nans{qnan, 1.0, -qnan, -std::numeric_limits<double>::infinity()};
  EXPECT_EQ(order_f64(nans), (Perm{2, 3, 1, 0}));
  EXPECT_EQ(order_f64({}), Perm{});
}

// At most 14 keys drawn from eight values make ties and signed zeros and NaNs common, which is
// where a comparison with plain < would go wrong. Empty inputs occur too.
TEST(Order, F64MatchesInsertionSortOnBitKeys) {
  std::mt19937_64 rng(5);
  const double pool[] = {-0.0, 0.0, 1.0, -1.0, 2.5, std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN()};
  for (int round = 0; round < 300; ++round) {
    std::vector<double> keys(rng() % 15);
    for (double& k : keys) k = pool[rng() % std::size(pool)];
    // Independent answer: the ordered integer image of each double, then a stable insertion sort.
    auto key = [](double d) {
      auto b = std::bit_cast<std::uint64_t>(d);
      // Inverting a negative's bits puts larger magnitudes lower, and setting the top bit lifts
      // the rest above all negatives. So -0.0 maps to 0x7FFF... and 0.0 to 0x8000..., direct
      // neighbours.
      return (b >> 63) != 0 ? ~b : b | (std::uint64_t{1} << 63);
    };
    Perm expected;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      // The scan runs from the back and stops at an equal key, so a later duplicate lands behind
      // the earlier one. Keys {1, -1, 1} grow the answer as {0}, {1, 0}, {1, 0, 2}.
      auto at = expected.end();
      while (at != expected.begin() && key(keys[*(at - 1)]) > key(keys[i])) --at;
      expected.insert(at, i);
    }
    ASSERT_EQ(order_f64(keys), expected) << "round " << round;
  }
}

TEST(Order, OrdOnIdsAndTuples) {
  EXPECT_EQ(order_ord(std::vector<std::uint64_t>{}), Perm{});
  EXPECT_EQ(order_ord(std::vector<std::uint64_t>{9, 2, 9, 1}), (Perm{3, 1, 0, 2}));
  const std::vector<std::pair<int, int>> pairs{{1, 2}, {0, 5}, {1, 1}, {0, 5}};
  // Pairs compare by first member, then second: the two {0, 5} entries tie and stay as 1, 3, then
  // {1, 1}, then {1, 2}.
  EXPECT_EQ(order_ord(pairs), (Perm{1, 3, 2, 0}));
}

TEST(Order, Reorder) {
  const std::vector<std::string> abc{"a", "b", "c"};
  // A repeated index yields its element only once, and an index that is not listed drops its
  // element.
  EXPECT_EQ(reorder(abc, Perm{2, 0, 2}), (std::vector<std::string>{"c", "a"}));
  EXPECT_EQ(reorder(abc, Perm{}), std::vector<std::string>{});
  EXPECT_EQ(reorder(abc, order_ord(std::vector<int>{3, 1, 2})), (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_THROW(reorder(abc, Perm{3}), base::InternalError);
}

TEST(Order, CollectMapAndSet) {
  const std::vector<std::pair<std::uint64_t, std::string>> pairs{{5, "x"}, {1, "y"}, {5, "z"}};
  const auto m = collect_map(pairs);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m.begin()->first, 1u);
  // For a duplicate key the last pair wins, so 5 holds "z" and not "x".
  EXPECT_EQ(m.at(5), "z");
  const auto s = collect_set(std::vector<int>{3, 1, 3, 2});
  EXPECT_EQ(std::vector<int>(s.begin(), s.end()), (std::vector<int>{1, 2, 3}));
}

TEST(Order, CollectMapFromAnIdMap) {
  idmap::IdMap<std::string> m;
  m.insert(7, "g");
  m.insert(2, "b");
  static_assert(std::ranges::forward_range<idmap::IdMap<std::string>>);
  const auto ordered = collect_map(m);
  EXPECT_EQ(ordered, (std::map<std::uint64_t, std::string>{{2, "b"}, {7, "g"}}));
}

TEST(Order, FreedomTable) {
  EXPECT_EQ(freedom_state(0, 6), 0);
  // Zero out of zero gives 0, not 2, so the zero case takes precedence over the full one.
  EXPECT_EQ(freedom_state(0, 0), 0);
  EXPECT_EQ(freedom_state(3, 6), 1);
  EXPECT_EQ(freedom_state(6, 6), 2);
  EXPECT_EQ(freedom_state(7, 6), 2);
  // A line (6 coordinates), a point (3) and a spline with two distinct control points (6), out of id order.
  const std::vector<std::pair<std::uint64_t, std::vector<int>>> items{
      {9, {0, 1, 2, 3, 4, 5}}, {2, {6, 7, 8}}, {5, {9, 10, 11, 12, 13, 14}}};
  // The callback recognises each item by its first coordinate and returns a count: 6 for item 9, 0
  // for item 2, 4 for item 5.
  const auto table = freedom_table(items, [](const std::vector<int>& c) -> std::size_t {
    return c.front() == 0 ? 6 : c.front() == 6 ? 0 : 4;
  });
  using Entry = std::pair<std::size_t, std::uint8_t>;
  // Each entry holds the callback's count and the state it gives against the number of
  // coordinates: 4 of 6 is state 1, 6 of 6 is state 2.
  EXPECT_EQ(table, (std::map<std::uint64_t, Entry>{{2, {0, 0}}, {5, {4, 1}}, {9, {6, 2}}}));
}

}  // namespace
}  // namespace ombric_sketch::order
