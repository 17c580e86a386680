// Planar arrangement: pruning of dangling chains and bridges, face tracing, joining pieces back into
// their curves, the crossing guard and the group checks; pruning against repeated passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "ombric_sketch/arrange.hpp"
#include "profile/steps.hpp"

namespace ombric_sketch::arrange {
namespace {

using Line = Curve2::Line;
using Arc = Curve2::Arc;

constexpr double ARRANGE_TOL = 1e-6;
constexpr std::uint32_t ARRANGE_K1 = 65536;

std::vector<ProfileEdge> numbered_edges(const std::vector<Curve2>& curves) {
  std::vector<ProfileEdge> out;
  for (const Curve2& c : curves) out.push_back({c, out.size() + 1, 0});
  return out;
}

std::vector<Curve2> square(double x0, double y0, double x1, double y1) {
  return {Line{{x0, y0}, {x1, y0}}, Line{{x1, y0}, {x1, y1}}, Line{{x1, y1}, {x0, y1}}, Line{{x0, y1}, {x0, y0}}};
}

std::vector<Curve2> joined(std::vector<Curve2> a, const std::vector<Curve2>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<std::pair<std::uint64_t, std::uint32_t>> key(const ClosedWire& w) { return profile::RegionKey::of(w).pairs; }

TEST(Arrange, SquareWithAHangingLine) {
  std::vector<ProfileError> warnings;
  const auto got = arrange(numbered_edges(joined(square(0, 0, 2, 2), {Line{{2, 2}, {3, 3}}})), warnings, ARRANGE_TOL);
  ASSERT_TRUE(got) << got.error().display();
  ASSERT_EQ(got->size(), 1u);
  const Arranged& a = got->front();
  EXPECT_EQ(key(a.outline), (std::vector<std::pair<std::uint64_t, std::uint32_t>>{{1, 0}, {2, 0}, {3, 0}, {4, 0}}));
  EXPECT_NEAR(a.outline.signed_area(), 4, 1e-12);
  ASSERT_EQ(a.faces.size(), 1u);
  EXPECT_NEAR(a.faces[0].signed_area(), 4, 1e-12);
  EXPECT_EQ(warnings, (std::vector<ProfileError>{ProfileError::OpenVertex{{3, 3}, 5}}));
}

TEST(Arrange, BridgeBetweenTwoSquares) {
  std::vector<ProfileError> warnings;
  const auto got =
      arrange(numbered_edges(joined(joined(square(0, 0, 2, 2), square(5, 0, 7, 2)), {Line{{2, 2}, {5, 2}}})), warnings, ARRANGE_TOL);
  ASSERT_TRUE(got) << got.error().display();
  ASSERT_EQ(got->size(), 2u);
  for (const Arranged& a : *got) {
    EXPECT_NEAR(a.outline.signed_area(), 4, 1e-12);
    ASSERT_EQ(a.faces.size(), 1u);
    EXPECT_EQ(key(a.faces[0]), key(a.outline));
  }
  EXPECT_TRUE(warnings.empty());
}

TEST(Arrange, StrayLineAcrossASideIsPrunedAndTheSideJoined) {
  const auto pieces = split_pieces(numbered_edges(joined(square(0, 0, 4, 4), {Line{{3, -1}, {3, 1}}})), {}, ARRANGE_TOL).pieces;
  std::vector<ProfileError> warnings;
  const auto got = arrange(pieces, warnings, ARRANGE_TOL);
  ASSERT_TRUE(got) << got.error().display();
  ASSERT_EQ(got->size(), 1u);
  const ClosedWire& face = got->front().faces.at(0);
  // The bottom side's two pieces are one line again, with its own segment.
  ASSERT_EQ(face.edges.size(), 4u);
  EXPECT_EQ(key(face), (std::vector<std::pair<std::uint64_t, std::uint32_t>>{{1, 0}, {2, 0}, {3, 0}, {4, 0}}));
  const auto bottom = std::find_if(face.edges.begin(), face.edges.end(), [](const ProfileEdge& e) { return e.entity == 1; });
  EXPECT_EQ(bottom->curve, Curve2(Line{{0, 0}, {4, 0}}));
  // The outline is traced, not joined.
  EXPECT_EQ(got->front().outline.edges.size(), 5u);
  EXPECT_EQ(warnings, (std::vector<ProfileError>{ProfileError::OpenVertex{{3, -1}, 5}, ProfileError::OpenVertex{{3, 1}, 5}}));
}

TEST(Arrange, FacesKeepTheirPiecesOnlyWhenJoinedKeysRepeat) {
  std::vector<ProfileError> warnings;
  // A circle cut by a diameter: both halves would be (circle, diameter).
  const auto disc = arrange(split_pieces(numbered_edges({Arc{{0, 0}, 5, 0, profile::FULL_TURN}, Line{{0, -5}, {0, 5}}}), {}, ARRANGE_TOL).pieces,
                            warnings, ARRANGE_TOL);
  ASSERT_TRUE(disc) << disc.error().display();
  ASSERT_EQ(disc->front().faces.size(), 2u);
  for (const ClosedWire& f : disc->front().faces) {
    EXPECT_NEAR(f.signed_area(), 12.5 * std::numbers::pi, 1e-9);
    for (const auto& [entity, segment] : key(f)) EXPECT_GT(segment, 0xFFFFu) << entity;
  }
  // The half through the circle's start keeps its two arc pieces apart.
  const auto& upper = disc->front().faces;
  const bool split_half = std::any_of(upper.begin(), upper.end(), [](const ClosedWire& f) { return f.edges.size() == 3; });
  EXPECT_TRUE(split_half);
  // A rectangle divided by a line: different joined keys, so both faces are joined.
  const auto halves = arrange(split_pieces(numbered_edges(joined(square(0, 0, 4, 2), {Line{{2, 0}, {2, 2}}})), {}, ARRANGE_TOL).pieces,
                              warnings, ARRANGE_TOL);
  ASSERT_TRUE(halves);
  ASSERT_EQ(halves->front().faces.size(), 2u);
  for (const ClosedWire& f : halves->front().faces) {
    for (const auto& [entity, segment] : key(f)) EXPECT_EQ(segment, 0u) << entity;
  }
  EXPECT_TRUE(warnings.empty());
}

TEST(Arrange, EmptyAndSingleCircle) {
  std::vector<ProfileError> warnings;
  EXPECT_EQ(arrange({}, warnings, ARRANGE_TOL), std::vector<Arranged>{});
  const auto circle = arrange(numbered_edges({Arc{{0, 0}, 1, 0, -profile::FULL_TURN}}), warnings, ARRANGE_TOL);
  ASSERT_TRUE(circle);
  ASSERT_EQ(circle->size(), 1u);
  EXPECT_NEAR(circle->front().outline.signed_area(), std::numbers::pi, 1e-12);
  ASSERT_EQ(circle->front().faces.size(), 1u);
  EXPECT_NEAR(circle->front().faces[0].signed_area(), std::numbers::pi, 1e-12);
  EXPECT_TRUE(warnings.empty());
}

TEST(Arrange, Refusals) {
  struct Row {
    std::string name;
    std::vector<Curve2> curves;
    ProfileError error;
  };
  const std::vector<Row> rows = {
      // Not cut where they cross: the first crossing pair in box order.
      {"uncut overlapping squares", joined(square(0, 0, 2, 2), square(1, 1, 3, 3)), ProfileError::IntersectingBoundaries{{2, 5}}},
      {"triangle of area at most tol²", {Line{{0, 0}, {10, 0}}, Line{{10, 0}, {0, 1e-13}}, Line{{0, 1e-13}, {0, 0}}},
       ProfileError::IntersectingBoundaries{{}}},
      {"ends chained past the tolerance", {Line{{0, 0}, {1, 0}}, Line{{1 + 0.6 * ARRANGE_TOL, 0}, {1 + 1.2 * ARRANGE_TOL, 1}}, Line{{1 + 1.2 * ARRANGE_TOL, 0}, {0, 0}}},
       ProfileError::AmbiguousVertex{{1 + 1.2 * ARRANGE_TOL, 0}}},
  };
  for (const Row& r : rows) {
    std::vector<ProfileError> warnings;
    EXPECT_EQ(arrange(numbered_edges(r.curves), warnings, ARRANGE_TOL), std::unexpected(r.error)) << r.name;
  }
  // Two lines crossing in an X without being cut are pruned away.
  std::vector<ProfileError> warnings;
  EXPECT_EQ(arrange(numbered_edges({Line{{0, 0}, {2, 2}}, Line{{0, 2}, {2, 0}}}), warnings, ARRANGE_TOL), std::vector<Arranged>{});
  EXPECT_EQ(warnings.size(), 4u);
}

// Pruning as plainly defined: passes that kill every edge with a degree-one end at once.
std::vector<bool> plain_prune(const std::vector<std::size_t>& vertex, std::vector<bool> alive) {
  while (true) {
    std::vector<std::size_t> degree(vertex.size(), 0);
    for (std::size_t i = 0; i < alive.size(); ++i) {
      if (alive[i]) ++degree[vertex[2 * i]], ++degree[vertex[2 * i + 1]];
    }
    bool changed = false;
    std::vector<bool> next = alive;
    for (std::size_t i = 0; i < alive.size(); ++i) {
      if (alive[i] && (degree[vertex[2 * i]] == 1 || degree[vertex[2 * i + 1]] == 1)) next[i] = false, changed = true;
    }
    alive = next;
    if (!changed) return alive;
  }
}

TEST(Arrange, PruningMatchesRepeatedPasses) {
  std::mt19937 rng(56);
  std::size_t survivors = 0, pruned = 0;
  for (int round = 0; round < 300; ++round) {
    const std::size_t edges = 1 + static_cast<std::size_t>(round % 25), vertices = 1 + static_cast<std::size_t>(round % 11);
    std::uniform_int_distribution<std::size_t> pick(0, vertices - 1);
    // Vertices are named by slots 0 .. vertices − 1 (every graph here has at least that many slots).
    std::vector<std::size_t> vertex(2 * std::max(edges, vertices));
    for (std::size_t s = 0; s < vertex.size(); ++s) vertex[s] = pick(rng);
    std::vector<bool> alive(vertex.size() / 2, true);
    for (std::size_t i = 0; i < alive.size(); ++i) alive[i] = rng() % 5 != 0;
    const auto want = plain_prune(vertex, alive);
    profile::steps::prune(vertex, alive);
    EXPECT_EQ(alive, want) << round;
    survivors += static_cast<std::size_t>(std::count(want.begin(), want.end(), true));
    pruned += static_cast<std::size_t>(std::count(want.begin(), want.end(), false));
  }
  EXPECT_GT(survivors, 500u);
  EXPECT_GT(pruned, 500u);
}

}  // namespace
}  // namespace ombric_sketch::arrange
