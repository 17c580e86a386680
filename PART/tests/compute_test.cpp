// The evaluation frame: every kind reaches an arm that builds it, the input checks of the
// thread, hem and sketch hole arms, the thread's memo key and the bound on re-entering an evaluation.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/panic.hpp"
#include "cadkernel/control.hpp"
#include "cadkernel/topo/naming.hpp"
#include "named_box.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/compute.hpp"
#include "ombric_part/part/eval.hpp"
#include "ombric_part/part/memos.hpp"
#include "ombric_part/schema.hpp"

namespace ombric_part::testing {
namespace {

using feature::FeatureKind;
using part::Part;
using K = FeatureKind;

std::expected<part::Eval, std::string> run(const Part& p, std::size_t index, FeatureKind kind,
                                           const std::vector<Solid>& bodies, std::uint64_t id = 50) {
  feature::Feature f;
  f.kind = std::move(kind);
  f.id = id;
  return p.compute(index, f, bodies, {}, cadkernel::control::Control{});
}

std::string not_yet(std::string_view title) {
  return std::string(title) + " features cannot be built by this version yet";
}

TEST(Compute, OnlySheetMetalKindsAreLeftToBuild) {
  // The sheet-metal arms have landed too: no kind is left to a later version.
  const Part p = Part::new_();
  std::vector<std::string_view> left;
  for (const auto& row : schema::rows()) {
    auto kind = FeatureKind::template_(row.key);
    ASSERT_TRUE(kind) << row.key;
    // A hem checks its gap before anything else.
    if (auto* hem = std::get_if<K::Hem>(&kind->value)) hem->gap = 0.1;
    const auto got = run(p, 0, *kind, {});
    if (!got && got.error() == not_yet(row.label)) left.push_back(row.key);
  }
  EXPECT_EQ(left, std::vector<std::string_view>{});
}

TEST(Compute, HemNeedsAPositiveGap) {
  const Part p = Part::new_();
  struct Case {
    double gap;
    std::string want;
  };
  const std::string hem = "a hem needs a gap inside its fold, e.g. 0.1 for a closed hem, not ";
  for (const Case& c :
       {Case{0.0, hem + "0"}, Case{-1.5, hem + "-1.5"}, Case{std::numeric_limits<double>::quiet_NaN(), hem + "NaN"},
        Case{std::numeric_limits<double>::infinity(), hem + "inf"},
        Case{0.1, "a flange needs a base flange before it"}}) {
    const auto got = run(p, 0, K::Hem{{}, 5.0, c.gap}, {});
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), c.want) << c.gap;
  }
}

TEST(Compute, ThreadsResolveAndCheckTheirBody) {
  Part p = Part::new_();
  const auto box = named_box(3, {0, 0, 0}, {2, 2, 2});
  Solid sheet = box.body;
  sheet.faces.pop_back();
  const auto edge = box.edge(PZ, PX);
  const std::vector<Solid> solid{box.body};
  // A box's straight edge reaches the thread builder, which refuses it.
  const std::string straight = "a thread starts at a circular edge; pick the rim of a rod or a hole";
  EXPECT_EQ(run(p, 0, K::ModelledThread{edge, 0.5, {}, false, false}, solid).error(), straight);
  EXPECT_EQ(run(p, 0, K::ModelledThread{edge, 0.5, {}, false, false}, {box.body, sheet}).error(), straight);
  // Only the sheet carries the edge when the box is gone.
  EXPECT_EQ(run(p, 0, K::ModelledThread{box.edge(NZ, NX), 0.5, {}, false, false}, {sheet}).error(),
            "a thread needs solid bodies, not a Sheet body");
  const auto lost = run(p, 0, K::CosmeticThread{edge, {}, {}}, {});
  EXPECT_EQ(lost.error().rfind("reference lost: edge between ", 0), 0u);
  EXPECT_EQ(run(p, 0, K::CosmeticThread{edge, {}, {}}, solid).error(), straight);

  // A remembered cut is taken from the memo store and its new faces are named by the feature.
  const K::ModelledThread thread{edge, 0.5, 4.0, false, true};
  const auto at = refs::resolve_edge(solid, edge);
  ASSERT_TRUE(at);
  const auto key = part::thread_memo_key(box.body, at->index, thread, 1.0);
  Solid cut = *cadkernel::ops::primitives::make_box({0, 0, 0}, {2, 2, 1});
  p.memos->memos.cuts.emplace_back(key, cut);
  const auto got = run(p, 0, thread, solid, 77);
  ASSERT_TRUE(got) << got.error();
  ASSERT_TRUE(got->bodies);
  ASSERT_EQ(got->bodies->size(), 1u);
  EXPECT_EQ(got->new_tags.size(), cut.faces.size());
  for (std::size_t f = 0; f < cut.faces.size(); ++f)
    EXPECT_EQ(got->bodies->front().faces[f].tag, cadkernel::topo::naming::salted_tag(got->new_tags[f], 77));
}

TEST(ThreadMemoKey, SameInputsSameKey) {
  const auto a = named_box(3, {0, 0, 0}, {2, 2, 2});
  const auto b = named_box(3, {0, 0, 0}, {2, 2, 2});
  const K::ModelledThread t{{}, 0.5, {}, false, false};
  const auto key = part::thread_memo_key(a.body, 4, t, 1.0);
  EXPECT_EQ(part::thread_memo_key(b.body, 4, t, 1.0), key);
  auto pitch = t;
  pitch.pitch = 0.75;
  auto no_pitch = t;
  no_pitch.pitch.reset();
  auto hand = t;
  hand.left_hand = true;
  auto chamfer = t;
  chamfer.chamfer = true;
  auto length = t;
  length.length = 3.0;
  const std::vector<std::uint64_t> others{part::thread_memo_key(a.body, 4, pitch, 1.0),
                                          part::thread_memo_key(a.body, 4, no_pitch, 1.0),
                                          part::thread_memo_key(a.body, 4, hand, 1.0),
                                          part::thread_memo_key(a.body, 4, chamfer, 1.0),
                                          part::thread_memo_key(a.body, 4, length, 1.0),
                                          part::thread_memo_key(a.body, 5, t, 1.0),
                                          part::thread_memo_key(a.body, 4, t, 25.4),
                                          part::thread_memo_key(named_box(3, {0, 0, 0}, {2, 2, 3}).body, 4, t, 1.0)};
  for (std::size_t i = 0; i < others.size(); ++i) EXPECT_NE(others[i], key) << i;
}

// Sketch 1 with a plane and the given free points, then the feature under test at position 1.
Part with_sketch(std::vector<ombric_sketch::profile::Vec2> points) {
  Part p = Part::new_();
  const auto s = p.add("", FeatureKind());
  p.add("", FeatureKind());
  part::FeatureResult r;
  r.feature_id = s;
  r.plane = cadkernel::math::Frame{};
  r.free_points = std::move(points);
  p.results = {r};
  return p;
}

TEST(Compute, SketchHoleChecksItsPositionSketch) {
  const Part empty = with_sketch({});
  const Part dotted = with_sketch({{1, 2}});
  const std::uint64_t s = empty.state.features[0].id;
  K::SketchHole hole;
  hole.sketch = s;
  // Each built on its own: GCC 12 at -O3 takes a copy's empty optionals for uninitialised reads.
  K::SketchHole slot, slot_up_to, slot_reversed;
  for (K::SketchHole* h : {&slot, &slot_up_to, &slot_reversed}) {
    h->sketch = s;
    h->slot = feature::HoleSlot{};
  }
  slot_up_to.up_to = feature::FaceRef{1, 1, {}};
  slot_reversed.reverse = true;
  struct Case {
    const Part* part;
    K::SketchHole kind;
    std::string want;
  };
  const std::vector<Case> cases{
      {&empty, hole, "put points in the position sketch where the holes go"},
      {&empty, slot, "put points in the position sketch where the slots go"},
      {&dotted, slot_up_to, "a slot goes blind or through all; Up to is for round holes"},
      {&dotted, slot_reversed, "a slot goes into its face; Reverse is for round holes"},
      {&dotted, slot, "a slot needs a positive length, not 0"},  // the slot builder is reached
  };
  for (const auto& c : cases) EXPECT_EQ(run(*c.part, 1, c.kind, {}).error(), c.want);
  EXPECT_NE(run(empty, 0, hole, {}).error().find(" comes after this feature"), std::string::npos);
  // A result that defines no plane is not a sketch's.
  Part planeless = with_sketch({{1, 2}});
  planeless.results[0].plane.reset();
  EXPECT_EQ(run(planeless, 1, hole, {}).error(), fmt::format("feature #{} is not a sketch", s));
}

// A feature evaluated deeper than one nested level fails with its sentence, never an internal error; the
// guard itself still refuses a third level.
TEST(ComputeDepth, OneNestedLevelThenTheFeatureFails) {
  const Part p = Part::new_();
  {
    const part::ComputeDepth outer;
    EXPECT_EQ(run(p, 0, K::Hem{{}, 1.0, 1.0}, {}).error(), "a flange needs a base flange before it");
    const part::ComputeDepth nested;
    EXPECT_EQ(run(p, 0, K::Hem{{}, 1.0, 1.0}, {}).error(),
              "this feature repeats a feature inside a repeat; features repeat one level deep");
    EXPECT_THROW(part::ComputeDepth{}, base::InternalError);
  }
  // The levels are given back, also after the throw.
  EXPECT_EQ(run(p, 0, K::Hem{{}, 1.0, 1.0}, {}).error(), "a flange needs a base flange before it");
}

}  // namespace
}  // namespace ombric_part::testing
