// Feature list editing: adds, removal with its side effects, moves and their refusals, the rollback bar,
// suppression, dependency queries and the unit match of bound numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "ombric_part/part.hpp"
#include "ombric_sketch/model.hpp"
#include "part_fixture.hpp"

namespace ombric_part::part {
namespace {

using namespace ombric_part::testing;
using feature::FeatureKind;
using Ids = std::vector<std::uint64_t>;

// The ids come in list order, which after moves or inserts at the bar is no longer the order of
// creation.
Ids ids_of(const Part& part) {
  Ids out;
  for (const auto& f : part.state.features) out.push_back(f.id);
  return out;
}

// In a fresh part the ids come out as 1 to 5, and the tests below name the features by these
// numbers.
Part five_datums() {
  auto part = Part::new_();
  for (int i = 0; i < 5; ++i) part.add("", datum(0, i));
  return part;
}

// An unexpected value compares directly with any expected that has a string error, whatever its
// value type is.
std::unexpected<std::string> refused(std::string text) { return std::unexpected(std::move(text)); }

TEST(Adding, AtTheRollbackBarOrAtTheEnd) {
  auto part = five_datums();
  EXPECT_EQ(ids_of(part), (Ids{1, 2, 3, 4, 5}));
  // A bar of 2 leaves features 1 and 2 active. The new feature goes in at index 2, and the bar
  // advances to 3 so that the feature is active itself.
  part.set_rollback(2);
  const auto id = part.add("Mid", datum(0));
  EXPECT_EQ(id, 6u);
  EXPECT_EQ(ids_of(part), (Ids{1, 2, 6, 3, 4, 5}));
  EXPECT_EQ(part.state.rollback, 3u);
  EXPECT_EQ(part.state.features[2].name, "Mid");
  part.set_rollback(std::nullopt);
  part.add("", datum(0));
  // Ids come from a counter and not from the position, so the feature after number 6 is 7 wherever
  // it lands.
  EXPECT_EQ(ids_of(part).back(), 7u);
  EXPECT_FALSE(part.state.rollback);
  // A bar left past the end (from a file) inserts at the end.
  State odd = part.state;
  // With 7 features the bar counts as 7, so the new one goes last and the bar becomes 8.
  odd.rollback = 40;
  part.commit(odd);
  part.add("", datum(0));
  EXPECT_EQ(ids_of(part).back(), 8u);
  EXPECT_EQ(part.state.rollback, 8u);
}

TEST(Adding, ASketchOnItsPlacement) {
  auto part = Part::new_();
  ombric_sketch::model::Sketch sketch;
  sketch.add_line(0, 0, 10, 0);
  const feature::Placement on = feature::Placement::Datum{4};
  const auto id = part.add_sketch("Profile", sketch, on);
  const auto* stored = part.state.features[0].kind.as<FeatureKind::Sketch>();
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(*stored->sketch, sketch);
  EXPECT_EQ(stored->placement, on);
  EXPECT_TRUE(stored->links.empty());
  EXPECT_EQ(part.state.features[0].id, id);
}

TEST(Adding, BoundNumbersAreCheckedFirst) {
  auto part = Part::new_();
  const auto s = part.add("", FeatureKind());
  const State before = part.state;
  struct Case {
    std::vector<std::pair<std::string, std::string>> bindings;
    std::string error;
  };
  // The bindings are checked in the order given and the first bad one supplies the error. In the
  // second case "w" is fine and the missing radius slot is reported; in the third the syntax error
  // in "1 +" comes before that same missing slot.
  const Case cases[] = {
      {{{"distance", "2 *"}}, *params::check("2 *")},
      {{{"distance", "w"}, {"radius", "3"}}, *FeatureKind(extrude(s)).set_field("radius", 1)},
      {{{"distance", "1 +"}, {"radius", "3"}}, *params::check("1 +")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(part.add_bound("", extrude(s), c.bindings), std::unexpected(c.error));
    EXPECT_EQ(part.state, before);
    // The first feature took id 1. A refused add must not use up an id, so the next one is still
    // 2.
    EXPECT_EQ(part.next_id, 2u);
  }
  const auto id = part.add_bound("", extrude(s), {{"distance", "  w * 2 "}, {"offset", "1"}, {"distance", " h "}});
  ASSERT_FALSE(id.has_value());  // no offset slot on a blind extrude
  // When a slot is named twice the later expression wins. Blanks are trimmed at the ends but kept
  // inside, so " h + 1\t" is stored as "h + 1".
  const auto ok = part.add_bound("", extrude(s), {{"distance", "  w * 2 "}, {"distance", " h + 1\t"}});
  ASSERT_EQ(ok, 2u);
  EXPECT_EQ(part.state.features[1].bindings, (std::map<std::string, std::string>{{"distance", "h + 1"}}));
}

TEST(Removing, RecordsTheLabelAndClearsWhatNamedTheFeature) {
  auto part = sketch_extrude_fillet();
  State s = part.state;
  // Each table keyed by feature gets entries for both 1 and 2, so the checks show that removing 1
  // takes its own entries and leaves those of 2.
  s.config_suppressed = {{"a", {1, 2}}, {"b", {1}}};
  s.feature_visible = {{1, false}, {2, true}};
  for (const std::uint64_t id : {1, 2}) {
    s.links[id].id = id;
    s.links[id].sketch = id;
  }
  part.commit(s);
  ASSERT_TRUE(part.remove(1).has_value());
  EXPECT_EQ(ids_of(part), (Ids{2, 3}));
  EXPECT_EQ(part.state.deleted_names, (std::map<std::uint64_t, std::string>{{1, "Sketch 1"}}));
  EXPECT_EQ(part.state.config_suppressed.at("a"), (std::set<std::uint64_t>{2}));
  // The configuration stays in the map with an empty set; only the id is taken out.
  EXPECT_TRUE(part.state.config_suppressed.at("b").empty());
  EXPECT_EQ(part.state.feature_visible, (std::map<std::uint64_t, bool>{{2, true}}));
  EXPECT_EQ(part.state.links.size(), 1u);
  EXPECT_TRUE(part.state.links.contains(2));
  // The users stay as they were and still name it.
  EXPECT_EQ(part.children(1), (Ids{2}));
  // The removed id can still be queried, because Extrude 2 keeps its reference to it. Fillet 3 is
  // included through the extrude.
  EXPECT_EQ(part.dependents(1), (Ids{2, 3}));
  EXPECT_EQ(part.remove(1), refused("no feature #1"));
}

TEST(Removing, MovesTheRollbackBarOnlyFromBelowIt) {
  auto part = five_datums();
  part.set_rollback(3);
  ASSERT_TRUE(part.remove(2).has_value());
  // Features 1, 2 and 3 were active. Taking out 2 leaves two active ones, and an unchanged bar
  // would have drawn feature 4 in.
  EXPECT_EQ(part.state.rollback, 2u);
  ASSERT_TRUE(part.remove(5).has_value());
  EXPECT_EQ(part.state.rollback, 2u);
  // The list is now 1, 3, 4 with the bar at 2, so feature 4 sits exactly at the bar's index.
  // Counting it as active would wrongly lower the bar to 1.
  ASSERT_TRUE(part.remove(4).has_value());  // the first inactive one
  EXPECT_EQ(part.state.rollback, 2u);
}

TEST(Removing, KeepsFoldersOnFeaturesThatExist) {
  struct Case {
    const char* what;
    std::vector<folders::Folder> folders;
    std::uint64_t removed;
    std::vector<folders::Folder> after;
  };
  // A folder is stored as a name and its two end features, not as a list of members. When an end
  // is removed, the folder must take the neighbour on the side of the other end: for {2, 4},
  // removing 2 gives {3, 4}. With only one feature the folder disappears.
  const Case cases[] = {
      {"the only feature", {{"A", 2, 2}}, 2, {}},
      {"the first", {{"A", 2, 4}}, 2, {{"A", 3, 4}}},
      {"the last of three", {{"A", 2, 4}}, 4, {{"A", 2, 3}}},
      {"inside", {{"A", 2, 4}}, 3, {{"A", 2, 4}}},
      {"another folder's", {{"A", 1, 1}, {"B", 2, 4}}, 1, {{"B", 2, 4}}},
      // Ends crossed by moves: the end moves towards the other end, never out of the run.
      {"crossed, first at the end", {{"A", 5, 3}}, 5, {{"A", 4, 3}}},
      {"crossed, last at the start", {{"A", 3, 1}}, 1, {{"A", 3, 2}}},
      {"crossed, higher end inside", {{"A", 4, 2}}, 4, {{"A", 3, 2}}},
      {"crossed, lower end inside", {{"A", 4, 2}}, 2, {{"A", 4, 3}}},
      {"crossed, two features", {{"A", 3, 2}}, 2, {{"A", 3, 3}}},
      {"an end already lost", {{"A", 9, 2}}, 2, {{"A", 9, 2}}},
  };
  for (const auto& c : cases) {
    auto part = five_datums();
    State s = part.state;
    s.folders = c.folders;
    part.commit(s);
    std::vector<Ids> held;
    // The members are read before the removal, in the order of c.folders. A folder with a lost end
    // has no member list, so an empty one stands in.
    for (const auto& folder : part.state.folders) held.push_back(part.folder_features(folder.name).value_or(Ids{}));
    ASSERT_TRUE(part.remove(c.removed).has_value()) << c.what;
    EXPECT_EQ(part.state.folders, c.after) << c.what;
    for (const auto& folder : part.state.folders) {
      const auto now = part.folder_features(folder.name);
      // This folder names feature 9, which does not exist, so its members cannot be listed and
      // only the stored ends are compared.
      if (folder.first == 9) continue;
      ASSERT_TRUE(now.has_value()) << c.what;
      // Only features the folder held before, less the removed one.
      Ids before;
      // Folders are matched by name because a removal can drop one and shift the positions of
      // those after it.
      for (std::size_t k = 0; k < c.folders.size(); ++k) {
        if (c.folders[k].name == folder.name) before = held[k];
      }
      std::erase(before, c.removed);
      for (const auto id : *now) EXPECT_NE(std::find(before.begin(), before.end(), id), before.end()) << c.what;
      // Equal size together with membership means equal sets, since an id occurs once in a list.
      EXPECT_EQ(now->size(), before.size()) << c.what;
    }
  }
}

TEST(Removing, AFolderNeverTakesInFeatures) {
  // Random folders over a shuffled list; after each removal every folder holds exactly the features it
  // held before, less the removed one.
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    auto part = five_datums();
    // Up to three moves put the ids out of order, so that position and id no longer agree. Whether
    // a move succeeded does not matter here.
    for (int k = 0; k < 3; ++k) {
      const auto id = part.state.features[rng() % 5].id;
      (void)part.move_feature(id, rng() % 5);
    }
    // The two ends are drawn independently, so they may be the same feature or come in crossed
    // order.
    const auto a = part.state.features[rng() % 5].id;
    const auto b = part.state.features[rng() % 5].id;
    State s = part.state;
    s.folders = {{"A", a, b}};
    part.commit(s);
    // Removal goes on until the folder is gone, which covers each size it passes through on the
    // way.
    while (!part.state.features.empty()) {
      const auto held = part.folder_features("A");
      const auto removed = part.state.features[rng() % part.state.features.size()].id;
      ASSERT_TRUE(part.remove(removed).has_value());
      if (part.state.folders.empty()) {
        // The folder may vanish only when the feature just removed was the last one it held.
        ASSERT_EQ(*held, Ids{removed});
        break;
      }
      Ids expected = *held;
      std::erase(expected, removed);
      // This compares whole lists, so the order of the members is checked as well as their number.
      EXPECT_EQ(part.folder_features("A"), expected) << round;
    }
  }
}

TEST(Moving, RefusalsAndMoves) {
  // Sketch 1, Extrude 2 of it, Fillet 3 on the extrude, Datum 4, Extrude 5 of sketch 1.
  auto part = sketch_extrude_fillet();
  part.add("", datum(0));
  part.add("Boss", extrude(1));
  struct Case {
    std::uint64_t id;
    std::size_t target;
    std::optional<std::string> refusal;
  };
  // The target is the index the feature has after the move, so 4 is the last valid one among 5
  // features. Moving 2 to 3 would give 1, 3, 4, 2, 5 and put the fillet before its extrude. Moving
  // 1 to 4 would break both Extrude and Boss, and the message names the first of them.
  const Case cases[] = {
      {7, 0, "no feature #7"},
      {2, 5, "position 5 is past the end of the tree (5 features)"},
      {3, 0, "Fillet uses Extrude, which would come after it"},
      {3, 1, "Fillet uses Extrude, which would come after it"},
      {2, 0, "Extrude uses Sketch, which would come after it"},
      {2, 3, "Fillet uses Extrude, which would come after it"},
      {1, 4, "Extrude uses Sketch, which would come after it"},
      {5, 0, "Boss uses Sketch, which would come after it"},
      {5, 1, std::nullopt},
      {4, 0, std::nullopt},
      {3, 4, std::nullopt},
      {3, 2, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto allowed = part.can_move(c.id, c.target);
    // Success is mapped to nullopt so that one comparison covers both allowed and refused moves.
    EXPECT_EQ(allowed.has_value() ? std::nullopt : std::optional(allowed.error()), c.refusal)
        << c.id << " to " << c.target;
    // Each case works on a copy, so the moves that succeed do not change the order the later cases
    // expect.
    auto copy = part;
    const State before = copy.state;
    const auto moved = copy.move_feature(c.id, c.target);
    EXPECT_EQ(moved.has_value(), !c.refusal.has_value());
    if (c.refusal) {
      EXPECT_EQ(copy.state, before);
    }
  }
  ASSERT_TRUE(part.move_feature(5, 1).has_value());
  EXPECT_EQ(ids_of(part), (Ids{1, 5, 2, 3, 4}));
  ASSERT_TRUE(part.move_feature(1, 0).has_value());  // its own place: no step
  // The count is taken with feature 5 already at position 1. Moving it there again must succeed
  // without adding an undo step.
  const auto undo = part.undo.size();
  ASSERT_TRUE(part.move_feature(5, 1).has_value());
  EXPECT_EQ(part.undo.size(), undo);
  ASSERT_TRUE(part.move_feature(5, 4).has_value());
  EXPECT_EQ(ids_of(part), (Ids{1, 2, 3, 4, 5}));
}

TEST(Rollback, SetClearAndDropResults) {
  auto part = five_datums();
  // The results are sized by hand to mimic a built part, since only their number matters here.
  part.results.resize(5);
  part.set_rollback(2);
  EXPECT_EQ(part.state.rollback, 2u);
  EXPECT_EQ(part.results.size(), 2u);
  EXPECT_EQ(part.state.active_count(), 2u);
  part.set_rollback(4);  // results are never added here
  EXPECT_EQ(part.results.size(), 2u);
  // A bar at the length of the list rolls nothing back, so it is stored as no bar at all.
  part.set_rollback(5);
  EXPECT_FALSE(part.state.rollback);
  part.set_rollback(0);
  // Zero is a real position that makes each feature inactive, and must not be confused with an
  // absent bar.
  EXPECT_EQ(part.state.rollback, 0u);
  EXPECT_TRUE(part.results.empty());
  part.set_rollback(std::nullopt);
  EXPECT_FALSE(part.state.rollback);
}

TEST(Suppression, OwnFlagsAreOneStepEach) {
  auto part = five_datums();
  const auto undo = part.undo.size();
  EXPECT_EQ(part.set_suppressed(9, true), refused("no feature #9"));
  ASSERT_TRUE(part.set_suppressed(2, true).has_value());
  EXPECT_TRUE(part.state.features[1].suppressed);
  // Setting the flag it already has succeeds but adds no step. The refused call above adds none
  // either, so the total is one.
  ASSERT_TRUE(part.set_suppressed(2, true).has_value());
  EXPECT_EQ(part.undo.size(), undo + 1);
}

TEST(Dependencies, ParentsChildrenDependentsAndLooseSketches) {
  auto part = Part::new_();
  const auto s1 = part.add("", FeatureKind());
  const auto s2 = part.add("", FeatureKind());
  const auto a = part.add("", extrude(s1));
  const auto b = part.add("", fillet(a, s1));
  // Both references name the same feature, yet it must show up once among the parents.
  const auto c = part.add("", fillet(b, b));
  const auto d = part.add("", datum(0));
  EXPECT_EQ(part.parents(b), (Ids{s1, a}));  // feature order, not reference order
  EXPECT_EQ(part.parents(c), (Ids{b}));
  // An unknown id gives an empty list here, whereas index() returns an error for one.
  EXPECT_EQ(part.parents(99), Ids{});
  EXPECT_EQ(part.children(s1), (Ids{a, b}));
  EXPECT_EQ(part.children(d), Ids{});
  // children() stops at direct users, while dependents() follows the chain from a through b to c.
  EXPECT_EQ(part.dependents(a), (Ids{b, c}));
  EXPECT_EQ(part.dependents(s1), (Ids{a, b, c}));
  // A sketch counts as consumed once a feature refers to it. s1 has users and d is not a sketch,
  // so only s2 is left.
  EXPECT_EQ(part.unconsumed_sketches(), (Ids{s2}));
  EXPECT_EQ(part.index(d), 5u);
  EXPECT_EQ(part.index(0), std::unexpected(std::string("no feature #0")));
  // A reference to a feature that is gone is no parent.
  ASSERT_TRUE(part.remove(a).has_value());
  // The two directions differ for a removed feature: parents() lists only features that exist,
  // while children() still finds those that name the lost id.
  EXPECT_EQ(part.parents(b), (Ids{s1}));
  EXPECT_EQ(part.children(a), (Ids{b}));
}

TEST(Fits, UnitsAgainstDimensions) {
  using U = feature::Unit;
  using D = params::Dim;
  struct Case {
    U unit;
    std::optional<D> dim;
    std::optional<std::string> refusal;
  };
  // The cases show the first number of a dimension as the power of length and the second as that
  // of angle, with {0, 0} for a plain number. An unknown dimension is let through, and radians and
  // degrees both accept an angle.
  const Case cases[] = {
      {U::Length, D{1, 0}, std::nullopt},
      {U::Length, std::nullopt, std::nullopt},
      {U::Length, D{0, 1}, "this needs a length, but the expression gives an angle; check its units"},
      {U::Radians, D{0, 1}, std::nullopt},
      {U::Degrees, D{0, 1}, std::nullopt},
      {U::Degrees, D{1, 0}, "this needs an angle, but the expression gives a length; check its units"},
      {U::Count, D{0, 0}, std::nullopt},
      {U::Ratio, D{0, 0}, std::nullopt},
      {U::Count, D{1, 0},
       "this needs " + params::dim_name(D{0, 0}) + ", but the expression gives a length; check its units"},
      {U::Length, D{2, 0},
       "this needs a length, but the expression gives " + params::dim_name(D{2, 0}) + "; check its units"},
  };
  for (const auto& c : cases) EXPECT_EQ(fits(c.unit, c.dim), c.refusal);
}

}  // namespace
}  // namespace ombric_part::part
