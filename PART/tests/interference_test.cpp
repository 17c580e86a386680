// Body interference: touching blocks, overlaps in body order, open bodies left out, and the overlap volume
// of random boxes against the product of their interval overlaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "analysis_part.hpp"
#include "cadkernel/query.hpp"
#include "ombric_part/measure/interference.hpp"

namespace ombric_part {
namespace {

using cadkernel::math::Vec3;
using cadkernel::topo::Solid;

// A failed check is recorded as a test failure and then returned as an empty list. Without the
// recorded failure, the tests that expect no clashes would pass on an error.
std::vector<measure::Interference> clashes(const part::Part& part) {
  auto out = part.interference();
  if (!out) ADD_FAILURE() << out.error();
  return out ? std::move(*out) : std::vector<measure::Interference>{};
}

TEST(Interference, TouchingBlocksAndSingleBodiesGiveNothing) {
  const Solid a = testing::analysis_box({0, 0, 0}, {2, 2, 2});
  // These two boxes share the whole face x = 2, and the pair after them just the corner (2, 2, 2).
  // Contact without volume is no interference.
  EXPECT_TRUE(clashes(testing::analysis_part({a, testing::analysis_box({2, 0, 0}, {4, 2, 2})})).empty());
  EXPECT_TRUE(clashes(testing::analysis_part({a, testing::analysis_box({2, 2, 2}, {4, 4, 4})})).empty());
  EXPECT_TRUE(clashes(testing::analysis_part({a})).empty());
  EXPECT_TRUE(clashes(part::Part::new_()).empty());
}

TEST(Interference, OverlapsInBodyOrder) {
  const Solid a = testing::analysis_box({0, 0, 0}, {2, 2, 2});
  const Solid b = testing::analysis_box({1, 1, 1}, {3, 3, 3});
  const Solid c = testing::analysis_box({1.5, 1.5, 1.5}, {4, 4, 4});
  const auto two = clashes(testing::analysis_part({a, b}));
  ASSERT_EQ(two.size(), 1U);
  EXPECT_NEAR(two[0].volume, 1.0, 1e-9);
  EXPECT_NEAR(cadkernel::query::mass_props(two[0].overlap).volume, 1.0, 1e-9);
  const std::uint64_t id = 1;
  // Both bodies carry one feature id, so the index alone tells them apart, and the lower index
  // comes first.
  EXPECT_EQ(two[0].first, (feature::BodyKey{id, 0}));
  EXPECT_EQ(two[0].second, (feature::BodyKey{id, 1}));

  const auto three = clashes(testing::analysis_part({a, b, c}));
  ASSERT_EQ(three.size(), 3U);
  const std::pair<std::uint32_t, std::uint32_t> order[] = {{0, 1}, {0, 2}, {1, 2}};
  // The shared cubes run from 1 to 2 (a and b), from 1.5 to 2 (a and c) and from 1.5 to 3 (b and
  // c), so their sides are 1, 0.5 and 1.5.
  const double volumes[] = {1.0, 0.125, 1.5 * 1.5 * 1.5};
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(three[k].first.index, order[k].first);
    EXPECT_EQ(three[k].second.index, order[k].second);
    EXPECT_NEAR(three[k].volume, volumes[k], 1e-9);
  }
}

TEST(Interference, OpenBodiesAreNeverChecked) {
  Solid sheet = testing::analysis_box({-5, -5, -5}, {5, 5, 5});
  // Taking one face away opens the sheet. It would otherwise enclose the 2 x 2 x 2 block and clash
  // with it over a volume of 8.
  sheet.faces.pop_back();
  const auto part = testing::analysis_part({testing::analysis_box({0, 0, 0}, {2, 2, 2}), sheet});
  EXPECT_TRUE(clashes(part).empty());
}

TEST(Interference, VolumeOfRandomBoxesIsTheProductOfTheirOverlaps) {
  std::mt19937_64 rng(174);
  std::uniform_real_distribution<double> low(0.0, 4.0);
  std::uniform_real_distribution<double> size(0.5, 4.0);
  for (int trial = 0; trial < 12; ++trial) {
    Vec3 lo[2], hi[2];
    for (int k = 0; k < 2; ++k) {
      lo[k] = {low(rng), low(rng), low(rng)};
      hi[k] = lo[k] + Vec3{size(rng), size(rng), size(rng)};
    }
    const auto overlap = [&](double a0, double a1, double b0, double b1) {
      // Disjoint intervals give a negative difference: [0, 1] and [3, 4] give 1 - 3 = -2. Without
      // the clamp, two such axes would multiply to a positive volume.
      return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
    };
    const double want = overlap(lo[0].x, hi[0].x, lo[1].x, hi[1].x) * overlap(lo[0].y, hi[0].y, lo[1].y, hi[1].y) *
                        overlap(lo[0].z, hi[0].z, lo[1].z, hi[1].z);
    const auto found = clashes(
        testing::analysis_part({testing::analysis_box(lo[0], hi[0]), testing::analysis_box(lo[1], hi[1])}));
    // An exact comparison works here because the clamp yields a true 0.0, which stays 0.0 in the
    // product.
    if (want == 0.0) {
      EXPECT_TRUE(found.empty());
    } else {
      ASSERT_EQ(found.size(), 1U) << trial;
      // The tolerance is absolute up to a volume of 1 and relative above it, so a volume of 8
      // allows 8e-9.
      EXPECT_NEAR(found[0].volume, want, 1e-9 * std::max(1.0, want)) << trial;
    }
  }
}

}  // namespace
}  // namespace ombric_part
