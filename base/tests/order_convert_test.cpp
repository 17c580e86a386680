/*
 * Checks base's ordering, numeric casts and hashes against fixed answers and independent
 * references. The order is held against operator< on ordinary numbers and against std::stable_sort
 * on tied keys, while the casts are probed around the limits of their target types. SipHash13 is
 * compared with recorded digests and then, if /usr/bin/python3 can be run, with a Python process
 * that hashes the same bytes from a temporary file. The random inputs come from fixed seeds, so a
 * failing case turns up again on the next run.
 */
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "base/convert.hpp"
#include "base/hash.hpp"
#include "base/order.hpp"

namespace {

const double INF = std::numeric_limits<double>::infinity();
const double QNAN = std::numeric_limits<double>::quiet_NaN();

TEST(TotalOrder, SortsNanAndSignedZerosDeterministically) {
  std::vector<double> v = {1.0, QNAN, -0.0, -INF, 0.0, -QNAN, INF, -1.0};
  // std::sort needs a strict weak order, which plain < does not give once a NaN is present. The
  // order expected below is -NaN, -inf, -1, -0, +0, 1, inf, NaN.
  std::sort(v.begin(), v.end(), base::TotalLess{});
  // A NaN is unequal even to itself, so it is recognised by class and sign bit instead of by
  // EXPECT_EQ.
  EXPECT_TRUE(std::isnan(v[0]) && std::signbit(v[0]));
  EXPECT_EQ(v[1], -INF);
  EXPECT_EQ(v[2], -1.0);
  // -0.0 == 0.0 holds, so only the sign bit shows which of the two zeros came first.
  EXPECT_TRUE(v[3] == 0 && std::signbit(v[3]));
  EXPECT_TRUE(v[4] == 0 && !std::signbit(v[4]));
  EXPECT_EQ(v[5], 1.0);
  EXPECT_EQ(v[6], INF);
  EXPECT_TRUE(std::isnan(v[7]) && !std::signbit(v[7]));
}

TEST(TotalOrder, AgreesWithLessOnOrdinaryNumbers) {
  // NaN and -0.0 are left out because there the total order and < part ways. 5e-324 is the
  // smallest positive double, the closest neighbour 0.0 has on that side.
  const double xs[] = {-1e300, -2.5, -1e-300, 0.0, 5e-324, 1.0, 3.5, 1e300};
  for (double a : xs)
    for (double b : xs) {
      EXPECT_EQ(base::total_less(a, b), a < b) << a << " " << b;
      // The right side is exactly -1, 0 or 1, so total_cmp has to return those values and not
      // merely the right sign. For 1.0 and 3.5 it is 0 - 1 = -1.
      EXPECT_EQ(base::total_cmp(a, b), (a > b) - (a < b));
    }
  // With equal values the index decides: 2 comes before 3, and not the other way round.
  EXPECT_TRUE(base::total_less_then_index(1.0, 2, 1.0, 3));
  EXPECT_FALSE(base::total_less_then_index(1.0, 3, 1.0, 2));
}

TEST(TotalOrder, ShortStableSortMatchesStdStableSort) {
  // Keys with many ties (and NaNs) so that stability shows; lengths on both sides of the insertion bound.
  std::mt19937_64 rng(5);
  const double keys[] = {QNAN, -1.0, -0.0, 0.0, 0.5, 2.0, INF};
  for (int n = 0; n <= 2 * base::SHORT_SORT + 3; ++n) {
    for (int round = 0; round < 20; ++round) {
      std::vector<std::pair<double, int>> v;
      // The second member records the starting position. There are seven keys to draw from, so a
      // list of more than seven elements is sure to hold a tie.
      for (int i = 0; i < n; ++i) v.emplace_back(keys[rng() % std::size(keys)], i);
      if (round % 4 == 0) std::sort(v.begin(), v.end(), [](auto& a, auto& b) { return a.second < b.second; });
      auto want = v;
      // Compares the key alone. If the position took part there would be no ties left, and an
      // unstable sort would pass as well.
      const auto less = [](const std::pair<double, int>& a, const std::pair<double, int>& b) {
        return base::total_less(a.first, b.first);
      };
      std::stable_sort(want.begin(), want.end(), less);
      base::stable_sort_short(v.begin(), v.end(), less);
      ASSERT_EQ(v.size(), want.size());
      for (std::size_t i = 0; i < v.size(); ++i) {
        // Positions are unique within a list, so equal positions mean that both sorts put the very
        // same element here.
        ASSERT_EQ(v[i].second, want[i].second) << "n " << n << " round " << round;
        // Compared as bits, because a NaN key would fail == against itself and a swapped -0.0 and
        // 0.0 would pass it.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(v[i].first), std::bit_cast<std::uint64_t>(want[i].first));
      }
    }
  }
}

TEST(Convert, SaturatingCast) {
  EXPECT_EQ(base::saturating_cast<std::int32_t>(QNAN), 0);
  EXPECT_EQ(base::saturating_cast<std::int32_t>(1e20), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(base::saturating_cast<std::int32_t>(-1e20), std::numeric_limits<std::int32_t>::min());
  // Truncation goes toward zero: rounding down would give -3.
  EXPECT_EQ(base::saturating_cast<std::int32_t>(-2.9), -2);
  EXPECT_EQ(base::saturating_cast<std::uint8_t>(-3.0), 0);
  // 255.9 is cut to 255 by truncation, while 256.0 in the next check is the first value that has
  // to be clamped.
  EXPECT_EQ(base::saturating_cast<std::uint8_t>(255.9), 255);
  EXPECT_EQ(base::saturating_cast<std::uint8_t>(256.0), 255);
  // The largest int64 is about 9.22e18, so 9.3e18 lies just above it and is clamped.
  EXPECT_EQ(base::saturating_cast<std::int64_t>(9.3e18), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(base::saturating_cast<std::uint64_t>(INF), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(base::saturating_cast<std::size_t>(12.0), 12u);
}

TEST(Convert, ExactCast) {
  EXPECT_EQ(base::exact_cast<int>(3.0), 3);
  // An empty result means that the target type cannot hold the value exactly: here a fraction
  // would be lost, and below come NaN, a value above the range of int and a negative for an
  // unsigned type.
  EXPECT_FALSE(base::exact_cast<int>(3.5));
  EXPECT_FALSE(base::exact_cast<int>(QNAN));
  EXPECT_FALSE(base::exact_cast<int>(3e9));
  EXPECT_FALSE(base::exact_cast<unsigned>(-1.0));
  // -2^63 is the lowest int64 and also an exact double, so it must pass. 2^63 on the next line is
  // one past the highest; the highest itself rounds up to 2^63 as a double, so a "not greater than
  // max" test made in doubles would wrongly let it in.
  EXPECT_EQ(base::exact_cast<std::int64_t>(-9223372036854775808.0), std::numeric_limits<std::int64_t>::min());
  EXPECT_FALSE(base::exact_cast<std::int64_t>(9223372036854775808.0));
}

TEST(Hash, StableAndFoldsSignedZero) {
  // Fixed digests pin the algorithm itself: a changed hash fails here even if it still agrees with
  // itself within one run.
  EXPECT_EQ(base::hash_bytes(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(base::hash_bytes("a"), 0xaf63dc4c8601ec8cull);
  base::Hasher a, b;
  // The two zeros compare equal but differ in their bits, so hashing the raw bits would give equal
  // numbers different hashes.
  a.f64(0.0);
  b.f64(-0.0);
  EXPECT_EQ(a.finish(), b.finish());
}

}  // namespace

namespace siphash_test {

// CPython's bytes hash is SipHash-1-3 with a zero key under PYTHONHASHSEED=0; these are its answers for the
// bytes 0, 1, …, n − 1 (block boundaries on both sides).
TEST(SipHash13, MatchesCPythonsZeroKeyHash) {
  struct SipRow {
    std::size_t n;
    std::uint64_t hash;
  };
  const SipRow rows[] = {{1, 0x68a914128e01e473ull},  {3, 0x4d4c9a4a8ef6e0adull},  {7, 0x2f098ab0c751325aull},
                         {8, 0xead411e67ebe2eeaull},  {9, 0x75927f9d95124362ull},  {15, 0xf30eb725bb91c9eaull},
                         {16, 0x8972188433a5c5b7ull}, {17, 0x4883c49a2c009c1dull}, {63, 0x385d3e39e5f37359ull},
                         {64, 0x75e05fd5bbc870c6ull}, {65, 0x9551550c825974c6ull}};
  for (const SipRow& r : rows) {
    std::vector<unsigned char> bytes(r.n);
    for (std::size_t i = 0; i < r.n; ++i) bytes[i] = static_cast<unsigned char>(i);
    base::SipHash13 whole;
    whole.bytes(bytes.data(), bytes.size());
    EXPECT_EQ(whole.finish(), r.hash) << r.n;
    // Fed one byte at a time, and finishing twice, give the same.
    base::SipHash13 pieces;
    for (const unsigned char b : bytes) pieces.u8(b);
    EXPECT_EQ(pieces.finish(), r.hash);
    EXPECT_EQ(pieces.finish(), r.hash);
  }
  // The empty text and one letter, with zero keys.
  const auto sip = [](std::string_view text) {
    base::SipHash13 h;
    h.bytes(text.data(), text.size());
    return h.finish();
  };
  EXPECT_EQ(sip(""), 0xd1fba762150c532cull);
  EXPECT_EQ(sip("a"), 0x407448d2b89b1813ull);
  base::SipHash13 abc;
  abc.bytes("abc", 3);
  EXPECT_EQ(abc.finish(), 13851880170939887858ull);
  // Integers go in little-endian.
  base::SipHash13 word, spelled;
  // The lowest byte goes in first, so 0x03020100 is fed as 00 01 02 03.
  word.u32(0x03020100u);
  // The length is passed explicitly because the literal starts with a NUL byte and would count as
  // empty if measured as a C string.
  spelled.bytes("\x00\x01\x02\x03", 4);
  EXPECT_EQ(word.finish(), spelled.finish());
}

// Random byte strings against Debian's Python, whose bytes hash is SipHash-1-3 with zero keys when
// PYTHONHASHSEED=0 (a hash of −1 shows as −2).
TEST(SipHash13, MatchesPythonOnRandomBytes) {
  const std::string python = "/usr/bin/python3";
  if (::access(python.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << python;
  std::mt19937_64 rng(13);
  std::vector<std::string> inputs;
  std::string hex_lines;
  for (int k = 0; k < 300; ++k) {
    // Lengths run from 1 to 70. Zero is kept out because Python gives empty bytes the hash 0
    // without running SipHash.
    std::string bytes(1 + rng() % 70, '\0');
    for (auto& b : bytes) b = static_cast<char>(rng());
    // Hex keeps newline and NUL bytes out of the file, so each input stays on a line of its own
    // and the answers come back in the order of inputs.
    for (const char b : bytes) hex_lines += fmt::format("{:02x}", static_cast<unsigned char>(b));
    hex_lines += '\n';
    inputs.push_back(std::move(bytes));
  }
  // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char folder[] = "/tmp/siphash_oracle_XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string input_file = std::string(folder) + "/in.txt";
  {
    // The stream closes at the end of this block, which puts the lines on disk before Python opens
    // the file.
    std::ofstream out(input_file);
    out << hex_lines;
  }
  // Python's hash is signed. The mask turns it into the unsigned 64-bit value that the reading
  // loop expects, so -2 arrives as 0xfffffffffffffffe.
  const std::string command = "PYTHONHASHSEED=0 " + python +
                              " -c 'import sys\nfor l in open(sys.argv[1]): print(hash(bytes.fromhex(l.strip())) & "
                              "(2**64 - 1))' " +
                              input_file;
  std::string answer;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) answer.append(buffer, n);
    ::pclose(pipe);
  }
  std::filesystem::remove_all(folder);
  std::istringstream lines(answer);
  std::size_t k = 0;
  for (std::uint64_t expected = 0; lines >> expected; ++k) {
    ASSERT_LT(k, inputs.size());
    base::SipHash13 h;
    h.bytes(inputs[k].data(), inputs[k].size());
    const auto got = h.finish();
    // Fed in three pieces split anywhere, the same.
    const std::size_t cut1 = k % (inputs[k].size() + 1);
    // The + 1 lets a cut fall at the very end, so empty pieces are tried too. For k = 10 and 20
    // bytes, cut1 is 10 and cut2 is 10 + 70 % 11 = 14, giving pieces of 10, 4 and 6 bytes.
    const std::size_t cut2 = cut1 + (k * 7) % (inputs[k].size() - cut1 + 1);
    base::SipHash13 split;
    split.bytes(inputs[k].data(), cut1);
    split.bytes(inputs[k].data() + cut1, cut2 - cut1);
    split.bytes(inputs[k].data() + cut2, inputs[k].size() - cut2);
    EXPECT_EQ(split.finish(), got) << k;
    if (expected == 0xfffffffffffffffeull && got == 0xffffffffffffffffull) continue;
    EXPECT_EQ(got, expected) << k;
  }
  // If Python fails to start or stops early, the loop simply ends sooner; this count turns that
  // into a failure instead of a pass with little or nothing compared.
  EXPECT_EQ(k, inputs.size());
}

}  // namespace siphash_test
