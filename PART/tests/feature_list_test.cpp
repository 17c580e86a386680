// The feature list against a plain vector under random edits, with every earlier copy kept unchanged, and
// the sharing of unchanged features between States, undo steps and copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ombric_part/part.hpp"
#include "ombric_part/part/feature_list.hpp"

namespace ombric_part::part {
namespace {

using feature::Feature;
using feature::FeatureKind;

// The name follows from the id, 1235 giving "F1235", and two calls with one id give equal
// features, so the list and the model can each be handed their own.
Feature list_feature(std::uint64_t id) {
  Feature f;
  f.id = id;
  f.name = "F" + std::to_string(id);
  return f;
}

// Walks the list with its iterator and checks that operator[] yields the same object by address,
// not just an equal one. An ASSERT leaves only this function, so callers wrap the call in
// ASSERT_NO_FATAL_FAILURE to stop as well. The step only labels failures: -1 is the final state,
// -2 a kept copy.
void expect_list_is(const FeatureList& list, const std::vector<Feature>& model, int step) {
  ASSERT_EQ(list.size(), model.size()) << step;
  std::size_t i = 0;
  for (const auto& f : list) {
    ASSERT_EQ(f, model[i]) << step << " at " << i;
    ASSERT_EQ(&list[i], &f) << step << " at " << i;
    ++i;
  }
  ASSERT_EQ(i, model.size()) << step;
}

TEST(FeatureList, FollowsAVectorAndKeepsEveryCopy) {
  std::mt19937 rng(11);
  // Gives 0 to n - 1; n must not be 0, as it is the divisor.
  const auto below = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  FeatureList list;
  std::vector<Feature> model;
  std::vector<std::pair<FeatureList, std::vector<Feature>>> kept;
  std::uint64_t next = 1;
  for (int step = 0; step < 6000; ++step) {
    const std::size_t n = model.size();
    // An empty list can only be inserted into, since the other cases would call below(0).
    // Otherwise three draws in nine insert, and the rest go one each to erase, edit, move, resize,
    // clear and copy.
    switch (n == 0 ? 0 : below(9)) {
      case 0:
      case 1:
      case 2: {  // insert anywhere, mostly at the end
        const std::size_t at = below(3) == 0 ? below(n + 1) : n;
        list.insert(at, list_feature(next));
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), list_feature(next));
        ++next;
        break;
      }
      case 3: {
        const std::size_t at = below(n);
        list.erase(at);
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
        break;
      }
      case 4: {
        const std::size_t at = below(n);
        // The feature may still be shared with a kept copy here; if edit wrote through to it, the
        // check of the kept copies at the end would fail.
        list.edit(at).name += "'";
        model[at].name += "'";
        break;
      }
      case 5: {
        const std::size_t from = below(n);
        const std::size_t to = below(n);
        const auto* moved = &list[from];
        list.move(from, to);
        EXPECT_EQ(&list[to], moved);  // moved, not copied
        // The target is an index in the list after the removal: moving 1 to 3 in A B C D gives A C
        // D B.
        Feature f = model[from];
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(from));
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(to), f);
        break;
      }
      case 6: {
        // Ranges from 0 to n + 2, so the list may shrink to nothing or gain up to two default
        // features.
        const std::size_t to = below(n + 3);
        list.resize(to);
        model.resize(to);
        break;
      }
      case 7:
        // Clears in about one step of 360.
        if (below(40) == 0) {
          list.clear();
          model.clear();
        }
        break;
      default:
        // With one step in nine landing here, the 64 places fill in roughly the first 600 steps,
        // and the thousands of later edits then run against lists that share features with these
        // copies.
        if (kept.size() < 64) kept.emplace_back(list, model);
        break;
    }
    if (step % 97 == 0) {
      ASSERT_NO_FATAL_FAILURE(expect_list_is(list, model, step));
    }
  }
  ASSERT_NO_FATAL_FAILURE(expect_list_is(list, model, -1));
  for (const auto& [copy, then] : kept) ASSERT_NO_FATAL_FAILURE(expect_list_is(copy, then, -2));
  // A list built from the vector has its own feature objects, so this equality can only come from
  // comparing values.
  EXPECT_EQ(FeatureList(model), list);
  if (!model.empty()) {
    FeatureList other = list;
    other.edit(0).name = "changed";
    EXPECT_FALSE(other == list);
    other.edit(0).name = list[0].name;
    EXPECT_TRUE(other == list);  // by value, though no longer shared
    EXPECT_NE(&other[0], &list[0]);
  }
}

TEST(FeatureList, AnEditCopiesOnlyTheFeatureItChanges) {
  std::vector<Feature> features;
  for (std::uint64_t id = 1; id <= 3000; ++id) features.push_back(list_feature(id));
  const FeatureList original(features);
  FeatureList copy = original;
  // Index 1234 holds id 1235. The feature is shared with the original at this point, so the first
  // edit has to give the copy its own.
  copy.edit(1234).name = "Boss";
  copy.edit(1234).suppressed = true;  // written in place once owned
  copy.erase(10);
  copy.insert(2000, list_feature(9999));
  EXPECT_EQ(original[1234].name, "F1235");
  EXPECT_EQ(original.size(), 3000u);
  std::size_t shared = 0;
  for (std::size_t i = 0; i < original.size(); ++i) {
    const auto id = original[i].id;
    // The erase at 10 moves later features back by one and the insert at 2000 moves those from
    // there on forward again, so a feature is found at i or i - 1. For i = 0, i - 1 wraps to a
    // huge value, which the size test rejects.
    for (std::size_t j : {i, i - 1, i + 1}) {
      if (j < copy.size() && copy[j].id == id && copy.shared(j) == original.shared(i)) ++shared;
    }
  }
  EXPECT_EQ(shared, 2998u);  // all but the edited and the erased feature
}

// Features held by the history of a part that are not the very object at the same place in its State.
std::size_t unshared_history_features(const Part& part) {
  std::size_t count = 0;
  const auto& now = part.state.features;
  const auto add = [&](const State& s) {
    auto here = now.begin();
    std::size_t i = 0;
    for (const auto& f : s.features) {
      // The index is tested first, so the end iterator is never dereferenced; features past the
      // end of the current list count as unshared.
      if (i >= now.size() || &f != &*here) ++count;
      if (i < now.size()) ++here;
      ++i;
    }
  };
  for (const auto& step : part.undo) add(step.state);
  for (const auto& step : part.redo) add(step.state);
  return count;
}

TEST(FeatureList, HistoryHoldsEachFeatureOnce) {
  State state;
  std::vector<Feature> features;
  for (std::uint64_t id = 1; id <= 10000; ++id) features.push_back(list_feature(id));
  state.features = std::move(features);
  auto part = Part::from_state(std::move(state), 10001);
  // Id 5000 sits at index 4999. Each undo step keeps the state before its rename, so it differs
  // from the current one at that index alone.
  for (int k = 0; k < 100; ++k) {
    ASSERT_TRUE(part.modify(5000, [&](Feature& f) { f.name = "Rib " + std::to_string(k); }).has_value());
  }
  EXPECT_EQ(part.undo.size(), 100u);
  EXPECT_EQ(unshared_history_features(part), 100u);  // the renamed feature, once a step
  // Fifty undos leave the result of k = 49 current, with 50 steps in undo and 50 in redo, each
  // still holding one other version of the feature.
  for (int k = 0; k < 50; ++k) part.step(false);
  EXPECT_EQ(part.state.features[4999].name, "Rib 49");
  EXPECT_EQ(unshared_history_features(part), 100u);
  const Part worker = part.detached();
  EXPECT_EQ(&worker.state.features[4999], &part.state.features[4999]);

  auto built = Part::new_();
  for (int k = 0; k < 1000; ++k) built.add("", FeatureKind::Datum{});
  EXPECT_EQ(built.undo.size(), 1000u);
  EXPECT_EQ(unshared_history_features(built), 0u);  // every step a prefix of the part
}

}  // namespace
}  // namespace ombric_part::part
