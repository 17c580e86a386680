// Draft analysis of built bodies: refusals in their order, the classes of a box and a lying cylinder, the
// drafts of plane faces against the arcsine formula for many pull directions, and unpaired bodies.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "built_part.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "ombric_part/draft_analysis.hpp"
#include "ombric_part/part.hpp"

namespace ombric_part {
namespace {

using cadkernel::math::PI;
using cadkernel::math::Vec3;
using draft_analysis::DraftClass;
using draft_analysis::FaceDraft;

// The bodies are pushed behind a single default feature, so a test picks its own solids and keys
// without a rebuild. The two lists need not be equally long, and the last draft test relies on
// that.
part::Part draft_part_of(std::vector<cadkernel::topo::Solid> bodies, std::vector<feature::BodyKey> keys) {
  auto part = part::Part::new_();
  part.add("Block", feature::FeatureKind());
  testing::built_push(part, std::move(bodies), std::move(keys));
  return part;
}

TEST(DraftAnalysis, RefusalsComeInOrderBeforeAnyMesh) {
  const auto box = testing::named_box(1, {0, 0, 0}, {10, 10, 10});
  const auto part = draft_part_of({box.body}, {{1, 0}});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Both arguments are bad here, and the pull message wins, so the direction is checked before the
  // minimum.
  EXPECT_EQ(part.draft_analysis({0, 0, 0}, -0.5).error(), "pick a pull direction, e.g. a face or an edge");
  EXPECT_EQ(part.draft_analysis({nan, 0, 1}, 0).error(), "pick a pull direction, e.g. a face or an edge");
  // This direction is not exactly zero but is still refused. The square of 1e-301 underflows to 0,
  // so no unit vector could be had from a plain length computation.
  EXPECT_EQ(part.draft_analysis({1e-301, 0, 0}, 0).error(), "pick a pull direction, e.g. a face or an edge");
  EXPECT_EQ(part.draft_analysis({0, 0, 1}, -0.5).error(), "the minimum draft must be zero or more, not -0.5");
  // NaN makes each ordered comparison false, so a bare "less than zero" test would let it through.
  // Infinity on the next line is not negative either, and both need a finiteness check.
  EXPECT_EQ(part.draft_analysis({0, 0, 1}, nan).error(), "the minimum draft must be zero or more, not NaN");
  EXPECT_EQ(part.draft_analysis({0, 0, 1}, inf).error(), "the minimum draft must be zero or more, not inf");
  // Negative zero compares equal to zero and must pass; a test of the sign bit would refuse it.
  EXPECT_TRUE(part.draft_analysis({0, 0, 1}, -0.0).has_value());
  // A part without results gives an empty list, not an error.
  EXPECT_TRUE(part::Part::new_().draft_analysis({0, 0, 1}, 0).value().empty());
}

TEST(DraftAnalysis, BoxClassesForZeroAndSmallMinimumDraft) {
  const auto box = testing::named_box(1, {0, 0, 0}, {10, 20, 5});
  const auto part = draft_part_of({box.body}, {{1, 0}});
  // The top and bottom faces are looked up by name, so the test does not depend on where the
  // kernel puts them in the face list.
  const std::size_t top = testing::built_face(box.body, box.face(testing::PZ));
  const std::size_t bottom = testing::built_face(box.body, box.face(testing::NZ));
  // The two minimums differ only in their effect on the side walls: at 0.0 a wall with zero draft
  // passes, at 0.02 it does not.
  for (const double r : {0.0, 0.02}) {
    SCOPED_TRACE(r);
    // A pull of any length is made unit length.
    const auto drafts = part.draft_analysis({0, 0, 3}, r).value();
    ASSERT_EQ(drafts.size(), 6U);
    for (std::size_t i = 0; i < drafts.size(); ++i) {
      const FaceDraft& d = drafts[i];
      EXPECT_EQ(d.body, (feature::BodyKey{1, 0}));
      // Results follow the face order of the body, one for each face. The comparisons with top and
      // bottom below use the loop index and depend on this.
      EXPECT_EQ(d.face, i);
      if (i == top) {
        // The draft cannot exceed a right angle, so a minimum of PI / 2 pins the maximum too. The
        // bottom face is checked the other way round, through its maximum.
        EXPECT_NEAR(d.min, PI / 2, 1e-12);
        EXPECT_EQ(d.class_, DraftClass::Positive);
      } else if (i == bottom) {
        EXPECT_NEAR(d.max, -PI / 2, 1e-12);
        EXPECT_EQ(d.class_, DraftClass::Negative);
      } else {
        EXPECT_NEAR(d.min, 0.0, 1e-12);
        EXPECT_NEAR(d.max, 0.0, 1e-12);
        // With r = 0 a draft of 0 meets both the positive and the negative bound, and Positive
        // takes precedence.
        EXPECT_EQ(d.class_, r == 0.0 ? DraftClass::Positive : DraftClass::Insufficient);
      }
    }
  }
}

TEST(DraftAnalysis, LyingCylinderSideSlopesBothWays) {
  // The axis runs along x, at right angles to the pull. The flat ends therefore have zero draft,
  // while the normals of the side turn from straight down to straight up.
  const auto frame = cadkernel::math::Frame::new_({0, 0, 0}, {1, 0, 0}, {0, 0, 1});
  auto cylinder = *cadkernel::ops::primitives::make_cylinder(frame, 4.0, 30.0);
  const auto part = draft_part_of({cylinder}, {{1, 0}});
  const auto drafts = part.draft_analysis({0, 0, 1}, 0).value();
  // The kernel keeps the side in halves; together they reach both poles, and each half is one class.
  double low = 10.0;
  // The start values lie outside the possible range of about ±1.57, so the first curved face
  // replaces both. If no curved face came back, they would stay at ±10 and fail the checks after
  // the loop.
  double high = -10.0;
  for (const FaceDraft& d : drafts) {
    if (cylinder.faces[d.face].surface.as<cadkernel::geom::surface::Surface::Plane>() != nullptr) {
      EXPECT_NEAR(d.min, 0.0, 1e-12);
      EXPECT_EQ(d.class_, DraftClass::Positive);
      continue;
    }
    low = std::min(low, d.min);
    high = std::max(high, d.max);
    // The class is worked out again from the reported span, so the two parts of a result cannot
    // disagree.
    EXPECT_EQ(d.class_, draft_analysis::classify(d.min, d.max, 0.0));
    // Where the side is cut decides whether a half crosses zero, so only a half that clearly
    // reaches both signs has to be BothWays.
    if (d.min < -0.1 && d.max > 0.1) {
      EXPECT_EQ(d.class_, DraftClass::BothWays);
    }
  }
  EXPECT_NEAR(low, -PI / 2, 1e-6);
  EXPECT_NEAR(high, PI / 2, 1e-6);
  // The check inside the loop is conditional and could be skipped for each face; this one demands
  // at least one face that slopes both ways.
  bool both = false;
  for (const FaceDraft& d : drafts) both = both || d.class_ == DraftClass::BothWays;
  EXPECT_TRUE(both);
}

TEST(DraftAnalysis, PlaneFacesMatchTheArcsineOfTheirNormal) {
  const auto box = testing::named_box(1, {-3, 1, 2}, {4, 9, 5});
  const auto part = draft_part_of({box.body}, {{1, 0}});
  std::mt19937_64 rng(94);
  std::uniform_real_distribution<double> coordinate(-1.0, 1.0);
  std::uniform_real_distribution<double> minimum(0.0, 1.0);
  for (int trial = 0; trial < 40; ++trial) {
    const Vec3 pull{coordinate(rng), coordinate(rng), coordinate(rng)};
    const double r = minimum(rng);
    const Vec3 u = pull / pull.length();
    const auto drafts = part.draft_analysis(pull, r).value();
    ASSERT_EQ(drafts.size(), 6U);
    for (const FaceDraft& d : drafts) {
      const double expected = std::asin(u.dot(testing::outward(box.body.faces[d.face])));
      EXPECT_NEAR(d.min, expected, 1e-12);
      EXPECT_NEAR(d.max, expected, 1e-12);
      // A plane has one normal and so can never be BothWays. With r = 0.5, a draft of 0.6 is
      // Positive, -0.6 is Negative and 0.3 is Insufficient.
      const DraftClass want = expected >= r    ? DraftClass::Positive
                              : expected <= -r ? DraftClass::Negative
                                               : DraftClass::Insufficient;
      EXPECT_EQ(d.class_, want);
    }
  }
}

TEST(DraftAnalysis, ClassesOfADraftSpan) {
  struct DraftSpanCase {
    double min, max, r;
    DraftClass want;
  };
  // The bounds are inclusive: Positive needs min >= r and Negative needs max <= -r. BothWays needs
  // the span to pass both bounds, so -0.5 to 0.01 with r = 0.02 is only Insufficient, because 0.01
  // stays short of 0.02.
  const DraftSpanCase cases[] = {
      {0.0, 0.0, 0.0, DraftClass::Positive},      {-0.0, 0.0, 0.0, DraftClass::Positive},
      {-1.0, -0.5, 0.0, DraftClass::Negative},    {-1.0, 1.0, 0.0, DraftClass::BothWays},
      {-0.01, 0.01, 0.02, DraftClass::Insufficient}, {-0.5, 0.01, 0.02, DraftClass::Insufficient},
      {-0.5, 0.5, 0.02, DraftClass::BothWays},    {0.02, 1.0, 0.02, DraftClass::Positive},
      {-1.0, -0.02, 0.02, DraftClass::Negative},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(draft_analysis::classify(c.min, c.max, c.r), c.want) << c.min << " " << c.max << " " << c.r;
  }
}

TEST(DraftAnalysis, OnlyBodiesWithKeysAreAnalysed) {
  const auto a = testing::named_box(1, {0, 0, 0}, {1, 1, 1});
  const auto b = testing::named_box(1, {5, 0, 0}, {6, 1, 1});
  // Two bodies share one key, so the second has none and its six faces must be left out: 6
  // results, not 12.
  const auto part = draft_part_of({a.body, b.body}, {{1, 3}});
  const auto drafts = part.draft_analysis({0, 0, 1}, 0).value();
  ASSERT_EQ(drafts.size(), 6U);
  for (const FaceDraft& d : drafts) EXPECT_EQ(d.body, (feature::BodyKey{1, 3}));
}

}  // namespace
}  // namespace ombric_part
