// Joining curve ends: the Part's cases and random point sets against the all-pairs union written out
// plainly (every pair in (later, earlier) order, then the tightness of every group pair by pair).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "ombric_sketch/profile.hpp"

namespace ombric_sketch::profile {
namespace {

using JoinResult = std::expected<std::vector<std::size_t>, ProfileError>;

JoinResult all_pairs(const std::vector<Vec2>& p, double tol) {
  std::vector<std::size_t> parent(p.size());
  for (std::size_t i = 0; i < p.size(); ++i) parent[i] = i;
  const auto root = [&](std::size_t i) {
    while (parent[i] != i) i = parent[i];
    return i;
  };
  for (std::size_t i = 1; i < p.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (p[i].distance(p[j]) <= tol) parent[root(i)] = root(j);
  std::vector<std::size_t> rep(p.size());
  for (std::size_t i = 0; i < p.size(); ++i) rep[i] = root(i);
  for (std::size_t i = 1; i < p.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (rep[i] == rep[j] && !(p[i].distance(p[j]) <= tol)) return std::unexpected(ProfileError::AmbiguousVertex{p[i]});
  return rep;
}

TEST(ProfileJoinEnds, PartCases) {
  const double tol = 1e-3;
  using Ids = std::vector<std::size_t>;
  EXPECT_EQ(join_ends({}, tol), JoinResult(Ids{}));
  // Two lines meeting at both ends: (0,0)-(5,0) and (5,0)-(0,0).
  const std::vector<Vec2> two_lines{{0, 0}, {5, 0}, {5, 0.0004}, {0.0002, 0}};
  EXPECT_EQ(join_ends(two_lines, tol), JoinResult(Ids{0, 1, 1, 0}));
  // Three in a row 0.6·tol apart chain into one group, but the third lies 1.2·tol from the first.
  const std::vector<Vec2> row{{0, 0}, {0.6e-3, 0}, {1.2e-3, 0}};
  EXPECT_EQ(join_ends(row, tol), JoinResult(std::unexpected(ProfileError::AmbiguousVertex{{1.2e-3, 0}})));
  // A point bridging two that are farther apart: refused at the later of the first loose pair.
  const std::vector<Vec2> bridge{{0, 0}, {2, 0}, {1, 0}};
  EXPECT_EQ(join_ends(bridge, 1.0), JoinResult(std::unexpected(ProfileError::AmbiguousVertex{{2, 0}})));
}

TEST(ProfileJoinEnds, MatchesAllPairsOnRandomEnds) {
  std::mt19937 rng(53);
  std::uniform_real_distribution<double> at(-50, 50), unit(-1, 1);
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  int ambiguous = 0, joined = 0;
  for (int round = 0; round < 300; ++round) {
    const double tol = round % 10 == 0 ? 0.0 : std::pow(10.0, -1 - round % 7);
    std::vector<Vec2> points;
    const int clusters = 1 + round % 40;
    for (int c = 0; c < clusters; ++c) {
      const Vec2 centre{std::round(at(rng)), round % 3 == 0 ? 7.0 : at(rng)};  // some share a line
      const int size = 1 + static_cast<int>(rng() % 4);
      // Mostly tight clusters; some spread to 0.8·tol per point, which chains past the tolerance.
      const double spread = round % 4 == 0 ? 0.8 * tol : 0.3 * tol;
      for (int k = 0; k < size; ++k) points.push_back(centre + Vec2{unit(rng), unit(rng)} * spread);
    }
    if (round % 5 == 0) points.push_back({nan, 1});
    if (round % 7 == 0) points.push_back({inf, 7});
    if (round % 7 == 0) points.push_back({inf, 7});
    if (round % 11 == 0) points.push_back(points.front());
    std::shuffle(points.begin(), points.end(), rng);
    const JoinResult expected = all_pairs(points, tol);
    EXPECT_EQ(join_ends(points, tol), expected) << "round " << round;
    if (expected) {
      for (std::size_t i = 0; i < points.size(); ++i) joined += (*expected)[i] != i;
    } else {
      ++ambiguous;
    }
  }
  EXPECT_GT(ambiguous, 10);
  EXPECT_GT(joined, 1000);
}

}  // namespace
}  // namespace ombric_sketch::profile
