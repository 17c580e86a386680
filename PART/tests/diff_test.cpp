// Differences of two versions of a part: the moves a longest common subsequence implies, field changes in
// the words of the form and their one-line texts, and parameter changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "diff/kept.hpp"
#include "ombric_part/diff.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/model.hpp"
#include "part_fixture.hpp"

namespace ombric_part::part {
namespace {

using diff::FeatureChange;
using diff::FieldChange;
using diff::Value;
using feature::FeatureKind;
using namespace ombric_part::testing;

// Rebuilds a second part from the earlier one's state and id counter. Shared features keep their
// ids, and features added later get ids that follow on, so an id means the same feature on both
// sides of a diff.
Part diff_later(const Part& earlier) { return Part::from_state(earlier.state, earlier.next_id); }

// An index past the end or an entry of another kind throws here, which fails the calling test. The
// reference points into d, so d has to outlive it.
const FeatureChange::Changed& changed_at(const diff::PartDiff& d, std::size_t i) {
  return std::get<FeatureChange::Changed>(d.features.at(i).kind);
}

// The texts of the feature's changes.
std::vector<std::string> change_texts(const diff::PartDiff& d,
                                      feature::LengthUnit unit = feature::LengthUnit::Millimeter) {
  std::vector<std::string> out;
  for (const auto& c : d.features) {
    // Moves, additions and removals are passed over. The texts of successive features run on in
    // one flat list, so an index into the result counts field changes, not features.
    if (const auto* changed = std::get_if<FeatureChange::Changed>(&c.kind)) {
      for (const auto& f : changed->changes) out.push_back(f.text(unit));
    }
  }
  return out;
}

TEST(PartDiff, SameVersionsGiveNothing) {
  auto part = sketch_extrude_fillet();
  // A parameter is set so that the comparison has an entry in both the feature list and the
  // parameter list.
  ASSERT_TRUE(part.set_param("w", "10 mm").has_value());
  EXPECT_EQ(part.diff(part), diff::PartDiff{});
  EXPECT_EQ(part.diff(diff_later(part)), diff::PartDiff{});
}

TEST(PartDiff, AddedRemovedAndMoved) {
  auto a = Part::new_();
  // The order in a is s, e1, e2, gone at positions 0 to 3. After the edits b reads s, e2, e1,
  // fresh.
  const auto s = a.add("", FeatureKind());
  const auto e1 = a.add("", extrude(s));
  const auto e2 = a.add("", extrude(s, 5));
  const auto gone = a.add("", datum(0));
  auto b = diff_later(a);
  // Neighbours swapped: the first of the two in the earlier order is the one that moved.
  ASSERT_TRUE(b.move_feature(e2, 1).has_value());
  // With gone removed, b holds three features, so fresh lands at position 3. That is the same
  // number gone had in a, and each position below refers to its own version.
  ASSERT_TRUE(b.remove(gone).has_value());
  const auto fresh = b.add("", datum(0, 1));
  const auto d = a.diff(b);
  // The common order is s with either e1 or e2. The tie goes against e1, which is reported as
  // moved from 1 to 2. The removal comes last and gives the position in the earlier version.
  const std::vector<FeatureChange> expected = {FeatureChange::Moved{e1, 1, 2}, FeatureChange::Added{fresh, 3},
                                               FeatureChange::Removed{gone, 3}};
  EXPECT_EQ(d.features, expected);

  // Moved and edited: the move first, then the change.
  ASSERT_TRUE(b.modify(e1, [](feature::Feature& f) { f.name = "Boss"; }).has_value());
  const auto both = a.diff(b);
  ASSERT_EQ(both.features.size(), 4u);
  EXPECT_EQ(both.features[0], (FeatureChange{FeatureChange::Moved{e1, 1, 2}}));
  EXPECT_EQ(changed_at(both, 1).id, e1);
  EXPECT_EQ(changed_at(both, 1).changes,
            (std::vector<FieldChange>{{"name", "Name", Value::Text{""}, Value::Text{"Boss"}}}));
  // Read the other way: the tie now moves the other one, after the first one's change back.
  const auto back = b.diff(a);
  // Entries follow the order of the later version, which is now a: e1 at 1, e2 at 2, gone at 3,
  // with the removal at the end. Here e2 comes first in the earlier order, so it is the one that
  // moved, and e1 has just its name change.
  ASSERT_EQ(back.features.size(), 4u);
  EXPECT_EQ(changed_at(back, 0).id, e1);
  EXPECT_EQ(back.features[1], (FeatureChange{FeatureChange::Moved{e2, 1, 2}}));
  EXPECT_EQ(back.features[2], (FeatureChange{FeatureChange::Added{gone, 3}}));
  EXPECT_EQ(back.features[3], (FeatureChange{FeatureChange::Removed{fresh, 3}}));
}

TEST(PartDiff, FieldChangesReadInTheFormsWords) {
  auto a = Part::new_();
  const auto h = a.add("", hole(5, 10, 1));
  const auto f = a.add("", fillet(1, 1, 2));
  FeatureKind::RevolveEnds turn;
  // The angle is held in radians while the expected text is in degrees: π/2 reads as 90 and π as
  // 180.
  turn.angle = std::numbers::pi / 2;
  const auto r = a.add("", turn);
  auto b = diff_later(a);
  ASSERT_TRUE(
      b.modify(h, [](feature::Feature& x) {
         // The get throws unless the hole has a blind depth, so this edit relies on the hole
         // having been made with a depth of 10.
         std::get<cadkernel::ops::features::HoleDepth::Blind>(x.kind.as<FeatureKind::Hole>()->spec.depth.kind).depth =
             12;
       }).has_value());
  ASSERT_TRUE(b.modify(f, [](feature::Feature& x) {
                 // The fillet starts with one picked edge. The text gives the number of picks, so
                 // adding a second reads as 1 picked to 2 picked.
                 x.kind.as<FeatureKind::Blend>()->edges.push_back(edge_of(1, 1));
                 x.suppressed = true;
               }).has_value());
  ASSERT_TRUE(b.modify(r, [](feature::Feature& x) {
                 x.kind.as<FeatureKind::RevolveEnds>()->angle = std::numbers::pi;
               }).has_value());
  const auto d = a.diff(b);
  // Five texts come from three features: two for the hole, two for the fillet, one for the
  // revolve. A unit shared by both values is written once, after the second. The escapes are the
  // diameter sign, a downward arrow, the arrow between values and the degree sign.
  const std::vector<std::string> texts = {
      // The generated name follows the depth.
      "Name \u23005 \u21a710 \u2192 \u23005 \u21a712",    "Depth 10 \u2192 12 mm",     "Suppressed off \u2192 on",
      "Pick the edges to round 1 picked \u2192 2 picked", "Angle 90 \u2192 180\u00b0",
  };
  EXPECT_EQ(change_texts(d), texts);
  // Lengths carry the part's own unit word.
  EXPECT_EQ(change_texts(d, feature::LengthUnit::Inch)[1], "Depth 10 \u2192 12 in");
  EXPECT_EQ(change_texts(d, feature::LengthUnit::Meter)[1], "Depth 10 \u2192 12 m");
  // Entry 0 is the generated name, so the depth is entry 1. The stored values carry a length unit
  // without saying which; the word mm, in or m is chosen when the text is made.
  EXPECT_EQ(changed_at(d, 0).changes[1], (FieldChange{"depth", "Depth", Value::Number{10, feature::Unit::Length},
                                                      Value::Number{12, feature::Unit::Length}}));
}

TEST(PartDiff, TextsOfValuesAndUnits) {
  using feature::Unit;
  struct TextRow {
    FieldChange change;
    std::string text;
  };
  // An absent value prints as a dash, and an expression prints without a unit. Whether a unit is
  // written once depends on the sign shown, not on the enum: 45 degrees and 0.5 radians, which is
  // 0.5 × 180 / π = 28.6478…, share one degree sign. Counts have no unit, and 1e-7 is written out
  // without an exponent.
  const TextRow rows[] = {
      {{"settings", "settings", std::nullopt, std::nullopt}, "settings \u2013 \u2192 \u2013"},
      {{"d", "Distance", Value::Number{10, Unit::Length}, Value::Expression{"w"}}, "Distance 10 mm \u2192 w"},
      {{"d", "Distance", Value::Expression{"w"}, Value::Expression{"w * 1"}}, "Distance w \u2192 w * 1"},
      // An angle that became a length reads with both units.
      {{"x", "X", Value::Number{std::numbers::pi, Unit::Radians}, Value::Number{0.1, Unit::Length}},
       "X 180\u00b0 \u2192 0.1 mm"},
      {{"x", "X", Value::Number{45, Unit::Degrees}, Value::Number{0.5, Unit::Radians}},
       "X 45 \u2192 28.64788975654116\u00b0"},
      {{"n", "Count", Value::Number{3, Unit::Count}, std::nullopt}, "Count 3 \u2192 \u2013"},
      {{"t", "Outward", std::nullopt, Value::Toggle{true}}, "Outward \u2013 \u2192 on"},
      {{"e", "End", Value::Choice{"blind"}, Value::Choice{"through_all"}}, "End blind \u2192 through_all"},
      {{"l", "Length", std::nullopt, Value::Number{1e-7, Unit::Length}}, "Length \u2013 \u2192 0.0000001 mm"},
  };
  for (const auto& row : rows) EXPECT_EQ(row.change.text(), row.text);
}

TEST(PartDiff, HiddenSettingsAndUnseenChanges) {
  auto a = Part::new_();
  const auto e = a.add("", extrude(1));
  const auto s = a.add("", FeatureKind());
  auto b = diff_later(a);
  // A colour is not in the form: one change, "settings".
  ASSERT_TRUE(b.modify(s, [](feature::Feature& x) { x.colour = Rgb{1, 2, 3}; }).has_value());
  // Drafting shows the outward toggle and the draft angle.
  ASSERT_TRUE(b.modify(e, [](feature::Feature& x) {
                 // The earlier version has no taper, so the form gains fields here instead of
                 // changing the values of existing ones.
                 x.kind.as<FeatureKind::ExtrudeEnds>()->taper = feature::Taper{0.1, true};
               }).has_value());
  const auto d = a.diff(b);
  ASSERT_EQ(d.features.size(), 2u);
  const auto& draft = changed_at(d, 0).changes;
  ASSERT_FALSE(draft.empty());
  // The keys are searched rather than compared as a list, so the test does not fix the order of
  // the draft fields or forbid others.
  std::vector<std::string> keys;
  for (const auto& c : draft) keys.push_back(c.key);
  EXPECT_NE(std::find(keys.begin(), keys.end(), "draft"), keys.end());
  const auto outward =
      std::find_if(draft.begin(), draft.end(), [](const FieldChange& c) { return c.key == "draft_outward"; });
  ASSERT_NE(outward, draft.end());
  // The toggle was not in the earlier form, so its old value is a dash and not off.
  EXPECT_EQ(outward->text(), "Draft outward \u2013 \u2192 on");
  // A change outside the form still has to show up. It gives a single entry with neither an old
  // nor a new value, which keeps the feature from looking unchanged.
  EXPECT_EQ(changed_at(d, 1).changes, (std::vector<FieldChange>{{"settings", "settings", std::nullopt, std::nullopt}}));
  EXPECT_EQ(changed_at(d, 1).changes[0].text(), "settings \u2013 \u2192 \u2013");
}

TEST(PartDiff, BoundNumbersShowTheirExpressions) {
  auto a = Part::new_();
  // With w at 10, both w and w * 1 come to the distance the extrude already has. Any difference
  // found below therefore comes from the expressions, not from the number.
  ASSERT_TRUE(a.set_param("w", "10").has_value());
  const auto e = a.add("", extrude(1, 10));
  ombric_sketch::model::Sketch sketch;
  // The constraint's key 7 gives the field its name d7. The length 20 agrees with the formula w *
  // 2 at w = 10.
  sketch.constraints.insert(7, ombric_sketch::model::Constraint::Length{1, 20});
  sketch.expressions.insert(7, "w * 2");
  const auto s = a.add_sketch("", std::move(sketch), {});
  auto b = diff_later(a);
  ASSERT_TRUE(b.bind(e, "distance", "w").has_value());
  auto c = diff_later(b);
  ASSERT_TRUE(c.bind(e, "distance", "w * 1").has_value());
  // The index is looked up by id and dereferenced directly, so the feature must still be in the
  // part.
  const auto values = diff::form_values(c.state.features[*c.index(e)]);
  const auto distance = std::find_if(values.begin(), values.end(), [](const auto& v) { return v.key == "distance"; });
  ASSERT_NE(distance, values.end());
  EXPECT_EQ(distance->value, Value{Value::Expression{"w * 1"}});
  // The same value under another expression is a change.
  EXPECT_EQ(change_texts(a.diff(b)), std::vector<std::string>{"Distance 10 mm \u2192 w"});
  EXPECT_EQ(change_texts(b.diff(c)), std::vector<std::string>{"Distance w \u2192 w * 1"});
  // A sketch dimension reads its formula.
  const auto sketch_values = diff::form_values(a.state.features[*a.index(s)]);
  const auto d7 = std::find_if(sketch_values.begin(), sketch_values.end(), [](const auto& v) { return v.key == "d7"; });
  ASSERT_NE(d7, sketch_values.end());
  EXPECT_EQ(d7->label, "d7");
  EXPECT_EQ(d7->value, Value{Value::Expression{"w * 2"}});
}

TEST(PartDiff, ParametersByName) {
  auto a = Part::new_();
  ASSERT_TRUE(a.set_param("width", "10").has_value());
  ASSERT_TRUE(a.set_param("depth", "4").has_value());
  ASSERT_TRUE(a.set_param("keep", "1").has_value());
  auto b = diff_later(a);
  ASSERT_TRUE(b.remove_param("width").has_value());
  ASSERT_TRUE(b.set_param("depth", "5").has_value());
  ASSERT_TRUE(b.set_param("angle", "3 deg").has_value());
  // The changes come sorted by name, not in the order the parameters were set. A missing old text
  // marks an addition, a missing new text a removal, and the untouched keep is left out.
  const std::vector<diff::ParamChange> expected = {
      {"angle", std::nullopt, "3 deg"}, {"depth", "4", "5"}, {"width", "10", std::nullopt}};
  EXPECT_EQ(a.diff(b).params, expected);
  EXPECT_TRUE(a.diff(b).features.empty());
}

// The walk over the whole table, with nothing stripped first.
std::vector<bool> full_table_walk(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b) {
  const std::size_t n = a.size(), m = b.size();
  // rest[i][j] is the length of the longest common subsequence of a from i on and b from j on. The
  // extra row and column of zeros stand for an exhausted list.
  std::vector<std::vector<std::uint32_t>> rest(n + 1, std::vector<std::uint32_t>(m + 1, 0));
  // Filling runs from the ends to the front because a cell needs its neighbours below, to the
  // right and diagonally. The decrement inside the condition lets the unsigned index stop after 0
  // without wrapping.
  for (std::size_t i = n; i-- > 0;)
    for (std::size_t j = m; j-- > 0;)
      rest[i][j] = a[i] == b[j] ? rest[i + 1][j + 1] + 1 : std::max(rest[i + 1][j], rest[i][j + 1]);
  std::vector<bool> kept(n, false);
  std::size_t i = 0, j = 0;
  while (i < n && j < m) {
    if (a[i] == b[j]) {
      kept[i++] = true;
      ++j;
    } else if (rest[i + 1][j] >= rest[i][j + 1]) {
      // On a tie the element of a is passed over and counts as moved. For a = {1, 2} and b = {2,
      // 1} both neighbours hold 1, so 1 is skipped and 2 is kept. Another tie rule would give an
      // equally long but different answer.
      ++i;
    } else {
      ++j;
    }
  }
  return kept;
}

// The longest increasing run of B-positions in A's order: the longest common subsequence of two orders of
// the same ids, found without a table.
std::size_t longest_by_patience(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b) {
  std::vector<std::size_t> where(b.size());
  // Ids index this table directly, so b must not be empty and a may hold no id larger than the
  // largest in b.
  std::vector<std::size_t> by_id(*std::max_element(b.begin(), b.end()) + 1);
  for (std::size_t j = 0; j < b.size(); ++j) by_id[b[j]] = j;
  std::vector<std::size_t> piles;
  for (const auto id : a) {
    // piles[k] holds the smallest position that can end an increasing run of k + 1 ids. For a =
    // {1, 2, 3} and b = {2, 3, 1} the positions are 2, 0, 1, and the piles go {2}, {0}, {0, 1},
    // giving length 2. The piles need not form a real run; their number is what counts.
    const auto at = std::lower_bound(piles.begin(), piles.end(), by_id[id]);
    if (at == piles.end())
      piles.push_back(by_id[id]);
    else
      *at = by_id[id];
  }
  return piles.size();
}

TEST(PartDiff, KeptInPlaceIsALongestCommonSubsequenceAndStrippingChangesNothing) {
  std::mt19937_64 random(92);
  for (int round = 0; round < 400; ++round) {
    // Past 64 ids the rows take several words.
    const std::size_t n = 1 + random() % 200;
    std::vector<std::uint64_t> a(n);
    // The ids 1, 4, 7 and so on are distinct and mostly differ from their positions, so mixing up
    // an id with an index shows.
    for (std::size_t i = 0; i < n; ++i) a[i] = 3 * i + 1;
    auto b = a;
    // A few moves of one id each, sometimes none.
    const std::size_t moves = random() % 6;
    for (std::size_t k = 0; k < moves; ++k) {
      const std::size_t from = random() % n, to = random() % n;
      const auto id = b[from];
      b.erase(b.begin() + static_cast<std::ptrdiff_t>(from));
      // After the erase b has n - 1 entries and to is at most n - 1, so the insertion point is at
      // most the end.
      b.insert(b.begin() + static_cast<std::ptrdiff_t>(to), id);
    }
    // A full shuffle leaves little or nothing equal at the two ends, so the middle part gets its
    // full share of the work.
    if (round % 7 == 0) std::shuffle(b.begin(), b.end(), random);
    const auto kept = diff::kept_in_place(a, b);
    ASSERT_EQ(kept, full_table_walk(a, b)) << "round " << round;
    // The kept ids appear in the same order in both.
    std::vector<std::uint64_t> in_a, in_b;
    for (std::size_t i = 0; i < n; ++i)
      if (kept[i]) in_a.push_back(a[i]);
    for (const auto id : b)
      if (std::find(in_a.begin(), in_a.end(), id) != in_a.end()) in_b.push_back(id);
    ASSERT_EQ(in_a, in_b) << "round " << round;
    // Agreement with the table walk fixes the choice at ties. This length comes from an unrelated
    // method, so an error shared by both walks would still be caught.
    ASSERT_EQ(in_a.size(), longest_by_patience(a, b)) << "round " << round;
  }
  // The empty case stands apart because the rounds start at one id and the patience count cannot
  // take an empty list.
  EXPECT_EQ(diff::kept_in_place(std::vector<std::uint64_t>{}, std::vector<std::uint64_t>{}), std::vector<bool>{});
}

TEST(PartDiff, LongEqualEndsNeedNoLargeTable) {
  // 20,000 features with two neighbours swapped in the middle: a full table of counts would hold 4·10⁸ cells.
  std::vector<std::uint64_t> a(20000);
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = i + 1;
  auto b = a;
  // Only positions 9000 and 9001 differ, so stripping the equal ends leaves two ids on each side.
  // By the tie rule the first of them, at 9000, is the one not kept.
  std::swap(b[9000], b[9001]);
  const auto kept = diff::kept_in_place(a, b);
  EXPECT_EQ(std::count(kept.begin(), kept.end(), false), 1);
  EXPECT_FALSE(kept[9000]);
  // Edits at both ends leave the whole list between them: the table holds one bit a cell.
  auto c = a;
  // Swaps at both ends leave no equal start or end to strip. At one bit a cell, 20,000 × 20,000
  // cells take 50 million bytes. Each swap costs one kept id, the first of its pair.
  std::swap(c[0], c[1]);
  std::swap(c[19998], c[19999]);
  const auto far = diff::kept_in_place(a, c);
  EXPECT_EQ(std::count(far.begin(), far.end(), false), 2);
  EXPECT_FALSE(far[0]);
  EXPECT_FALSE(far[19998]);
}

}  // namespace
}  // namespace ombric_part::part
