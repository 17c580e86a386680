// Body lists after features: lists that only add bodies share the bodies before them, give the same keys,
// notes and warnings as matching would, and the face-tag index finds edges as the scan does.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/panic.hpp"
#include "cadkernel/io/native.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/follow.hpp"
#include "ombric_part/refs.hpp"

namespace ombric_part::body_list_tests {
namespace {

using cadkernel::topo::Solid;
using feature::FeatureKind;

Solid list_box(double x) { return *cadkernel::ops::primitives::make_box({x, 0, 0}, {x + 1, 1, 1}); }

// `count` imports of one box each.
part::Part list_imports(int count) {
  auto part = part::Part::new_();
  for (int i = 0; i < count; ++i) part.add("", FeatureKind::import("box.step", {list_box(2.0 * i)}));
  return part;
}

std::vector<std::string> list_texts(const part::FeatureResult& r) {
  std::vector<std::string> out;
  for (const Solid& s : *r.bodies) out.push_back(cadkernel::io::native::write(s));
  return out;
}

TEST(BodyLists, ImportsShareTheBodiesBeforeThemAndRebuildFromTheMiddleAlike) {
  auto part = list_imports(12);
  const auto& built = part.rebuild();
  for (std::size_t i = 1; i < built.size(); ++i) {
    ASSERT_EQ(built[i].bodies->size(), i + 1);
    // The same solid in memory, not a copy.
    EXPECT_EQ(&(*built[i].bodies)[0], &(*built[i - 1].bodies)[0]) << i;
    EXPECT_EQ(&(*built[i].bodies)[i - 1], &(*built[i - 1].bodies)[i - 1]) << i;
  }
  const std::vector<part::FeatureResult> first(built.begin(), built.end());
  // Rebuilt from the sixth feature: the earlier lists already run on, so the new ones start over, equal.
  part.first_changed = 5;
  const auto& again = part.rebuild();
  for (std::size_t i = 0; i < again.size(); ++i) {
    EXPECT_EQ(list_texts(again[i]), list_texts(first[i])) << i;
    EXPECT_EQ(again[i].body_keys, first[i].body_keys) << i;
    EXPECT_EQ(again[i].key_origins, first[i].key_origins) << i;
    EXPECT_EQ(again[i].warnings, first[i].warnings) << i;
    EXPECT_EQ(again[i].body_notes, first[i].body_notes) << i;
  }
  EXPECT_EQ(again[4].bodies.get(), first[4].bodies.get());
  EXPECT_NE(again[5].bodies.get(), first[5].bodies.get());
}

// Against matching by tags: random bodies, each with tags of its own, followed by added ones.
TEST(BodyLists, FollowingAddedBodiesGivesWhatMatchingGives) {
  std::mt19937_64 rng(188);
  for (int round = 0; round < 40; ++round) {
    const std::size_t n = rng() % 6;
    const std::size_t k = 1 + rng() % 4;
    std::vector<Solid> before;
    std::vector<feature::BodyKey> keys;
    std::uint64_t tag = 1000;
    for (std::size_t i = 0; i < n + k; ++i) {
      Solid s = list_box(2.0 * static_cast<double>(i));
      for (auto& f : s.faces) f.tag = (rng() % 3 == 0) ? tag : tag++;  // a repeat inside one body is allowed
      ++tag;
      if (i < n) {
        before.push_back(s);
        keys.push_back({7 + rng() % 5, static_cast<std::uint32_t>(i)});
      }
    }
    std::vector<Solid> after = before;
    for (std::size_t i = 0; i < k; ++i) after.push_back(list_box(100.0 + static_cast<double>(i)));
    for (std::size_t i = n; i < n + k; ++i) {
      for (auto& f : after[i].faces) f.tag = tag++;
    }
    std::vector<std::string> notes;
    const auto matched = part::follow_bodies(99, keys, before, after, std::nullopt, notes);
    const auto appended = part::follow_appended(99, keys, k);
    EXPECT_EQ(appended.new_keys, matched.new_keys) << round;
    EXPECT_EQ(appended.changed_keys, matched.changed_keys) << round;
    EXPECT_EQ(appended.key_origins, matched.key_origins) << round;
    EXPECT_TRUE(notes.empty()) << round;

    // The list says whether the rule holds: it does here, and not once a tag is carried twice.
    const auto list = part::Bodies::of(before).appended({after.begin() + static_cast<std::ptrdiff_t>(n), after.end()});
    EXPECT_TRUE(list.distinct) << round;
    if (n > 0) {
      std::vector<Solid> twin{before.front()};
      EXPECT_FALSE(list.bodies.appended(twin).distinct) << round;
    }
  }
}

TEST(TagIndex, FindsEveryEdgeAsTheScanDoes) {
  auto part = list_imports(6);
  part.rebuild();
  const auto& bodies = part.results.back().bodies;
  const refs::TagIndex index(*bodies);
  std::size_t checked = 0;
  for (std::size_t b = 0; b < bodies->size(); ++b) {
    for (std::size_t e = 0; e < (*bodies)[b].edges.size(); ++e) {
      const auto ref = part.edge_ref(b, e);
      ASSERT_TRUE(ref);
      const auto scanned = refs::resolve_edge(*bodies, *ref);
      EXPECT_EQ(refs::resolve_edge(*bodies, index, *ref), scanned);
      EXPECT_EQ(part.resolve_edge(*ref), scanned);
      ASSERT_TRUE(scanned);
      EXPECT_EQ(*scanned, (refs::Found{b, e}));
      ++checked;
    }
  }
  EXPECT_EQ(checked, 6u * 12u);
  // A lost reference reads the same; the part's index follows its bodies when they change.
  const auto first_edge = *part.edge_ref(0, 0);
  part.remove(part.state.features.front().id);
  part.rebuild();
  EXPECT_EQ(part.resolve_edge(first_edge), refs::resolve_edge(*part.results.back().bodies, first_edge));
  EXPECT_FALSE(part.resolve_edge(first_edge));
  EXPECT_THROW((void)refs::resolve_edge(std::span<const Solid>(), index, first_edge), base::InternalError);
}

}  // namespace
}  // namespace ombric_part::body_list_tests
