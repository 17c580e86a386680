// Teardrops for printing: one entry per distinct sideways hole of the feature, the 0.17 lean limit, the
// angle from the overhang with its 80° cap, and the cases that give none.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis_part.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/print_check.hpp"

namespace ombric_part {
namespace {

using cadkernel::math::PI;
using cadkernel::math::Vec3;
using cadkernel::topo::Solid;

// A 40 mm cube centred on the origin with ⌀6 holes through it, one per (point, unit axis).
part::Part teardrop_block(const std::vector<std::pair<Vec3, Vec3>>& holes) {
  Solid body = testing::analysis_box({-20, -20, -20}, {20, 20, 20});
  for (const auto& [at, axis] : holes) body = testing::analysis_minus(body, testing::analysis_rod(at - axis * 40.0, axis, 3.0, 80));
  return testing::analysis_part({body});
}

print_check::PrintOptions teardrop_opts(Vec3 up = {0, 0, 1}, double overhang = PI / 4) { return {up, 0.4, overhang, 6}; }

TEST(Teardrop, OneEntryPerDistinctSidewaysHole) {
  const auto one = teardrop_block({{{0, 0, 0}, {1, 0, 0}}});
  const std::uint64_t id = one.state.features[0].id;
  const auto kind = one.teardrop_for_printing(id, teardrop_opts({0, 0, 2})).value();
  const auto& tear = *kind.as<feature::FeatureKind::Teardrop>();
  // The kernel splits the wall in two; the second half is the same hole.
  ASSERT_EQ(tear.faces.size(), 1U);
  EXPECT_EQ(tear.faces[0].feature, id);
  EXPECT_EQ(tear.up, (Vec3{0, 0, 2}));
  EXPECT_NEAR(tear.angle, PI / 4, 1e-15);

  const auto two = teardrop_block({{{0, -8, 0}, {1, 0, 0}}, {{0, 8, 0}, {1, 0, 0}}});
  EXPECT_EQ(two.teardrop_for_printing(id, teardrop_opts())->as<feature::FeatureKind::Teardrop>()->faces.size(), 2U);
}

TEST(Teardrop, LeanLimitAndAngleCap) {
  struct TeardropLean {
    double degrees;
    bool taken;
  };
  const TeardropLean cases[] = {{0, false}, {45, false}, {80, false}, {81, true}, {90, true}, {99, true}, {100, false}};
  for (const auto& c : cases) {
    const double a = c.degrees * PI / 180;
    const auto part = teardrop_block({{{0, 0, 0}, {std::sin(a), 0, std::cos(a)}}});
    EXPECT_EQ(part.teardrop_for_printing(part.state.features[0].id, teardrop_opts()).has_value(), c.taken)
        << c.degrees;
  }
  const auto part = teardrop_block({{{0, 0, 0}, {0, 1, 0}}});
  const auto capped = part.teardrop_for_printing(part.state.features[0].id, teardrop_opts({0, 0, 1}, 5 * PI / 180));
  EXPECT_EQ(capped->as<feature::FeatureKind::Teardrop>()->angle, 1.3962634015954636);
}

TEST(Teardrop, NoneWithoutADirectionABuildOrAHoleOfTheFeature) {
  const auto part = teardrop_block({{{0, 0, 0}, {1, 0, 0}}});
  const std::uint64_t id = part.state.features[0].id;
  EXPECT_FALSE(part.teardrop_for_printing(id, teardrop_opts({0, 0, 0})).has_value());
  EXPECT_FALSE(part.teardrop_for_printing(id + 1, teardrop_opts()).has_value());
  EXPECT_FALSE(part::Part::new_().teardrop_for_printing(1, teardrop_opts()).has_value());
  // A rod is not a hole.
  const auto rod = testing::analysis_part({testing::analysis_rod({0, 0, 0}, {1, 0, 0}, 3, 10)});
  EXPECT_FALSE(rod.teardrop_for_printing(rod.state.features[0].id, teardrop_opts()).has_value());
}

}  // namespace
}  // namespace ombric_part
