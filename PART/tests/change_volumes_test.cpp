// Change volumes of a previewed result: a boss, a cut beside an untouched body, a new body, a fillet compared
// before and after (against the formula of the rounded-off sliver), a failing boolean, a raised stop flag.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "analysis_part.hpp"
#include "cadkernel/control.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/query.hpp"
#include "ombric_part/change.hpp"

namespace ombric_part {
namespace {

using cadkernel::math::PI;
using cadkernel::topo::Solid;
using change::ChangeVolumes;

// Sets up a part with one built feature and one still to run, hand-fills the result that second
// feature would give, and asks the part which solids it adds and removes. change_part makes the
// state before, change_preview the state after, and change_volume sums the solids that come back.
// The part must exist first, because change_preview takes its feature id from it. Expected volumes
// come from box arithmetic or a closed formula, so no feature is run to get them.
double change_volume(const std::vector<Solid>& solids) {
  double v = 0.0;
  for (const Solid& s : solids) v += cadkernel::query::mass_props(s).volume;
  return v;
}

// A part whose first feature built the blocks (keys 1.0, 1.1, …) and a second feature yet to preview.
part::Part change_part(std::vector<Solid> blocks) {
  auto part = testing::analysis_part(std::move(blocks));
  // Becomes features[1], whose id change_preview copies. No result is pushed for it, so the last
  // built bodies stay the blocks.
  part.add("Next", feature::FeatureKind());
  return part;
}

// The result is returned and never pushed into the part, so one part can serve several previews.
// Key i names body i, so both lists need the same length and order; changed holds the keys of the
// bodies the feature altered. The part needs at least two features, as features[1] is read without
// a check.
part::FeatureResult change_preview(const part::Part& part, std::vector<std::pair<Solid, feature::Mode>> tools,
                                   std::vector<Solid> bodies, std::vector<feature::BodyKey> keys,
                                   std::vector<feature::BodyKey> changed) {
  part::FeatureResult r;
  r.feature_id = part.state.features[1].id;
  r.tools = std::make_shared<const std::vector<std::pair<Solid, feature::Mode>>>(std::move(tools));
  r.bodies = std::make_shared<const std::vector<Solid>>(std::move(bodies));
  r.body_keys = std::move(keys);
  r.changed_keys = std::move(changed);
  return r;
}

// Carries no raised stop flag, so the calls that take it run to their end.
const cadkernel::control::Control CHANGE_PLAIN;

TEST(ChangeVolumes, BossAddsOnlyWhatLiesOutsideTheBlock) {
  const Solid block = testing::analysis_box({0, 0, 0}, {10, 10, 10});
  const Solid boss = testing::analysis_box({2, 2, 5}, {8, 8, 15});
  const auto part = change_part({block});
  // The boss spans z 5 to 15 and the block ends at 10, so half its height is new: 6 × 6 × 5 = 180.
  const auto r = change_preview(part, {{boss, feature::Mode::Add}}, {testing::analysis_plus(block, boss)}, {{1, 0}},
                                {{1, 0}});
  const ChangeVolumes v = part.change_volumes_with(r, CHANGE_PLAIN).value();
  EXPECT_TRUE(v.exact);
  EXPECT_TRUE(v.removed.empty());
  ASSERT_EQ(v.added.size(), 1U);
  EXPECT_NEAR(change_volume(v.added), 6 * 6 * 5, 1e-9);
  // The half of the boss inside the block also measures 180, so the volume alone can't tell which
  // half came back; the heights can.
  for (const auto& p : v.added[0].vertices) EXPECT_GE(p.z, 10.0 - 1e-9);

  // In new-body mode the tool is added whole, overlap and all.
  const auto fresh = change_preview(part, {{boss, feature::Mode::NewBody}}, {block, boss}, {{1, 0}, {2, 0}}, {});
  EXPECT_NEAR(change_volume(part.change_volumes_with(fresh, CHANGE_PLAIN)->added), 6 * 6 * 10, 1e-9);
}

TEST(ChangeVolumes, CutRemovesFromTouchedBodiesOnly) {
  const Solid block = testing::analysis_box({0, 0, 0}, {10, 10, 10});
  const Solid beside = testing::analysis_box({10, 0, 0}, {20, 10, 10});
  // Spans x 5 to 15 and so overlaps both blocks by 5 × 6 × 5 = 150. Only 1.0 is listed as changed,
  // so a removed volume of 300 would mean the second block was counted too.
  const Solid tool = testing::analysis_box({5, 2, 5}, {15, 8, 15});
  const auto part = change_part({block, beside});
  const auto r = change_preview(part, {{tool, feature::Mode::Cut}}, {testing::analysis_minus(block, tool), beside},
                                {{1, 0}, {1, 1}}, {{1, 0}});
  const ChangeVolumes v = part.change_volumes_with(r, CHANGE_PLAIN).value();
  EXPECT_TRUE(v.exact);
  EXPECT_TRUE(v.added.empty());
  ASSERT_EQ(v.removed.size(), 1U);
  EXPECT_NEAR(change_volume(v.removed), 5 * 6 * 5, 1e-9);

  // An intersect takes away what lies outside the tool.
  const auto keep = change_preview(part, {{tool, feature::Mode::Intersect}}, {block, beside}, {{1, 0}, {1, 1}}, {{1, 0}});
  // The bodies handed in are still whole, so comparing before with after would find nothing; the
  // 850 has to be worked out from the tool.
  EXPECT_NEAR(change_volume(part.change_volumes_with(keep, CHANGE_PLAIN)->removed), 1000 - 5 * 6 * 5, 1e-9);
}

TEST(ChangeVolumes, FilletWithoutToolsOnlyRemovesTheRoundedSliver) {
  const Solid block = testing::analysis_box({0, 0, 0}, {10, 10, 10});
  // One past the last index stands for "not found"; the assertion after the loop stops the test
  // before the fillet could get that index.
  std::size_t edge = block.edges.size();
  for (std::size_t e = 0; e < block.edges.size(); ++e) {
    const auto a = block.vertices[block.edges[e].v0];
    const auto b = block.vertices[block.edges[e].v1];
    // Both ends must lie on x = 10 and z = 10, since other edges meet this one at a corner and
    // share a single end with it.
    if (a.x == 10 && b.x == 10 && a.z == 10 && b.z == 10) edge = e;
  }
  ASSERT_LT(edge, block.edges.size());
  const Solid rounded = testing::analysis_ok(cadkernel::ops::blend::fillet(block, {&edge, 1}, 2.0));
  const auto part = change_part({block});
  part::FeatureResult r = change_preview(part, {}, {rounded}, {{1, 0}}, {{1, 0}});
  // change_preview makes a list even when it is empty; the reset leaves a null pointer instead, so
  // the change must be found from the bodies alone.
  r.tools.reset();
  const ChangeVolumes v = part.change_volumes_with(r, CHANGE_PLAIN).value();
  EXPECT_TRUE(v.exact);
  EXPECT_TRUE(v.added.empty());
  // Across the edge, a square of side 2 loses all but a quarter circle: (1 − π/4) · 4 ≈ 0.858,
  // times the length 10 gives about 8.58.
  EXPECT_NEAR(change_volume(v.removed), (1 - PI / 4) * 4 * 10, 1e-6);
}

TEST(ChangeVolumes, FailuresStopsAndFailedPreviews) {
  const Solid block = testing::analysis_box({0, 0, 0}, {10, 10, 10});
  Solid open = testing::analysis_box({5, 5, 5}, {15, 15, 15});
  open.faces.pop_back();
  const Solid boss = testing::analysis_box({2, 2, 5}, {8, 8, 15});
  const auto part = change_part({block});

  // An open tool cannot be cut with: the tools come back, the intersect one left out.
  const auto bad = change_preview(part,
                                  {{open, feature::Mode::Cut}, {boss, feature::Mode::Add}, {boss, feature::Mode::Intersect}},
                                  {block}, {{1, 0}}, {{1, 0}});
  const auto fallback = part.change_volumes_with(bad, CHANGE_PLAIN);
  ASSERT_TRUE(fallback.has_value());
  // A boolean that fails is not an error for the caller: a value still comes back, marked as not
  // exact, with the cut tool under removed and the boss under added.
  EXPECT_FALSE(fallback->exact);
  EXPECT_EQ(fallback->removed.size(), 1U);
  EXPECT_EQ(fallback->added.size(), 1U);

  cadkernel::control::Control stop;
  // Raised before the call, so the outcome depends on no timing and no second thread.
  stop.cancel = std::make_shared<std::atomic<bool>>(true);
  const auto boss_result = change_preview(part, {{boss, feature::Mode::Add}}, {block}, {{1, 0}}, {{1, 0}});
  const auto stopped = part.change_volumes_with(boss_result, stop);
  ASSERT_FALSE(stopped.has_value());
  EXPECT_TRUE(stopped.error().is_cancelled());

  auto failed = boss_result;
  failed.status = part::Status::Error{"no"};
  // The stop flag is still raised, yet a failed preview gives an empty, exact answer instead of a
  // cancellation.
  const auto none = part.change_volumes_with(failed, stop).value();
  EXPECT_TRUE(none.exact);
  EXPECT_TRUE(none.added.empty() && none.removed.empty());
}

TEST(ChangeVolumes, MinusPassesByBodiesAwayFromIt) {
  const Solid block = testing::analysis_box({0, 0, 0}, {10, 10, 10});
  const std::vector<Solid> others{testing::analysis_box({20, 0, 0}, {30, 10, 10}),
                                  testing::analysis_box({5, 0, 0}, {15, 10, 10}),
                                  testing::analysis_box({-5, -5, -5}, {15, 15, 15})};
  // Only the first two boxes are passed: one misses the block, the other covers x 5 to 10 of it,
  // which leaves 500. The third encloses the block, and taking that away too gives a solid without
  // faces, not an error.
  const Solid half = change::minus(block, {others.data(), 2}, CHANGE_PLAIN).value();
  EXPECT_NEAR(cadkernel::query::mass_props(half).volume, 500, 1e-9);
  EXPECT_TRUE(change::minus(block, others, CHANGE_PLAIN)->faces.empty());
}

}  // namespace
}  // namespace ombric_part
