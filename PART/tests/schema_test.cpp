// The feature schema table: its totals recounted, the rules every row keeps (icons, unique names,
// conditions that name a field of the row and one of its values, defaults within bounds), the families,
// and the lookups.
#include "ombric_part/schema.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/panic.hpp"
#include "schema/entry.hpp"

namespace ombric_part::schema {
namespace {

// Splits at each bar. For "blind|mid_plane" the first bar is at 5, so the first part is "blind"
// and the next search starts at 6. Without a further bar the count passed to substr is huge and is
// cut at the end of the text, which yields the last part. Empty text gives one empty part. The
// parts are views into the text, so it must outlive them.
std::vector<std::string_view> split_alternatives(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t bar = text.find('|', start);
    parts.push_back(text.substr(start, bar - start));
    if (bar == std::string_view::npos) return parts;
    start = bar + 1;
  }
}

// The expected numbers are written out by hand, so adding or removing a row or field means
// updating them here. The group counts add up to the 75 rows.
TEST(SchemaTable, Totals) {
  const auto table = rows();
  EXPECT_EQ(table.size(), 75u);
  std::size_t picks = 0, many = 0, optional = 0, numbers = 0, choices = 0, toggles = 0;
  // A group enters the map when its first row is met, so a group without rows would be absent and
  // not counted as 0.
  std::map<MenuGroup, int> groups;
  std::set<std::string_view> no_preview;
  for (const FeatureInfo& row : table) {
    picks += row.picks.size();
    for (const PickSlot& p : row.picks) {
      many += p.count == PickCount::Many;
      optional += !p.required;
    }
    numbers += row.numbers.size();
    choices += row.choices.size();
    toggles += row.toggles.size();
    ++groups[row.group];
    if (!row.preview) no_preview.insert(row.key);
  }
  EXPECT_EQ(picks, 128u);
  EXPECT_EQ(many, 41u);
  EXPECT_EQ(optional, 9u);
  EXPECT_EQ(numbers, 90u);
  EXPECT_EQ(choices, 28u);
  EXPECT_EQ(toggles, 33u);
  const std::map<MenuGroup, int> expected_groups = {
      {MenuGroup::Modify, 16},    {MenuGroup::Features, 13}, {MenuGroup::Reference, 12},
      {MenuGroup::Patterns, 9},   {MenuGroup::Body, 9},      {MenuGroup::Surfaces, 7},
      {MenuGroup::SheetMetal, 5}, {MenuGroup::Sketch, 2},    {MenuGroup::Insert, 2},
  };
  EXPECT_EQ(groups, expected_groups);
  EXPECT_EQ(no_preview, (std::set<std::string_view>{"sketch", "sketch3d", "cosmetic_thread", "import", "derived"}));
}

TEST(SchemaTable, EveryRowKeepsTheTableRules) {
  std::set<std::string_view> keys;
  for (const FeatureInfo& row : rows()) {
    SCOPED_TRACE(std::string(row.key));
    EXPECT_TRUE(keys.insert(row.key).second);
    EXPECT_EQ(row.icon, "feature." + std::string(row.key));
    EXPECT_FALSE(row.label.empty());
    EXPECT_TRUE(row.tooltip.ends_with('.'));
    // Compares addresses: the lookup must return the row inside the table itself, not a copy of
    // it.
    EXPECT_EQ(&row, feature(row.key));

    // Field names are unique within the row; a condition names a choice or toggle of the row and values
    // it can take.
    std::set<std::string_view> names;
    // Holds choices and toggles alone, so a condition that names a pick or a number finds no entry
    // and fails. Toggles are entered as the texts "true" and "false" because conditions store
    // their values as text.
    std::map<std::string_view, std::set<std::string_view>> values;
    for (const PickSlot& p : row.picks) EXPECT_TRUE(names.insert(p.name).second) << p.name;
    for (const NumberField& n : row.numbers) EXPECT_TRUE(names.insert(n.name).second) << n.name;
    for (const ChoiceField& c : row.choices) {
      EXPECT_TRUE(names.insert(c.name).second) << c.name;
      std::set<std::string_view> options;
      for (const ChoiceOption& o : c.options) EXPECT_TRUE(options.insert(o.value).second) << c.name;
      EXPECT_TRUE(options.contains(c.default_)) << c.name;
      values[c.name] = options;
    }
    for (const Toggle& t : row.toggles) {
      EXPECT_TRUE(names.insert(t.name).second) << t.name;
      values[t.name] = {"true", "false"};
    }
    // Gathered after the values of the whole row are known, so a pick may depend on a toggle that
    // is listed later.
    std::vector<std::optional<ShownWhen>> conditions;
    for (const PickSlot& p : row.picks) conditions.push_back(p.shown_when);
    for (const NumberField& n : row.numbers) conditions.push_back(n.shown_when);
    for (const ChoiceField& c : row.choices) conditions.push_back(c.shown_when);
    for (const Toggle& t : row.toggles) conditions.push_back(t.shown_when);
    for (const auto& when : conditions) {
      if (!when) continue;
      // A failure here ends the whole test, so the rows after it go unchecked. The lookup below
      // may then use the field as an existing key.
      ASSERT_TRUE(values.contains(when->field)) << when->field;
      for (std::string_view v : split_alternatives(when->value))
        EXPECT_TRUE(values[when->field].contains(v)) << when->field << " is " << v;
    }

    // Defaults lie within their bounds.
    for (const NumberField& n : row.numbers) {
      // An exclusive minimum needs a default strictly above it, while a maximum may be equalled,
      // as in revolve, whose angle starts at its maximum.
      if (n.min) {
        EXPECT_TRUE(n.min_inclusive ? n.default_ >= *n.min : n.default_ > *n.min) << n.name;
      }
      if (n.max) {
        EXPECT_LE(n.default_, *n.max) << n.name;
      }
      // Angles are kept in radians in the table, so a default of 5 degrees is stored as about
      // 0.0873.
      EXPECT_NE(n.unit, feature::Unit::Degrees) << n.name;
    }
  }
}

TEST(SchemaTable, RowsOfNote) {
  const FeatureInfo* extrude = feature("extrude");
  ASSERT_NE(extrude, nullptr);
  // Guards the fixed indexes 0 and 4 used below. The positions are part of what is checked, so
  // reordering the extrude numbers breaks this test.
  ASSERT_GE(extrude->numbers.size(), 5u);
  const NumberField& distance = extrude->numbers[0];
  EXPECT_EQ(distance.name, "distance");
  ASSERT_TRUE(distance.shown_when);
  EXPECT_EQ(split_alternatives(distance.shown_when->value), (std::vector<std::string_view>{"blind", "mid_plane"}));
  const NumberField& draft = extrude->numbers[4];
  EXPECT_EQ(draft.name, "draft_angle");
  EXPECT_EQ(draft.unit, feature::Unit::Radians);
  EXPECT_EQ(draft.default_, 0.08726646259971647);  // 5 degrees
  // The bound is optional, and comparing it with a plain number also fails when it is absent.
  EXPECT_EQ(draft.min, 0.0);
  EXPECT_FALSE(draft.min_inclusive);
  EXPECT_EQ(draft.max, 0.767944870877505);  // 44 degrees

  // Finds a number by name, whatever its position. The key must belong to a row, as the result of
  // the lookup is used directly. The static fallback lets the function still return a valid
  // reference after it has recorded the failure.
  const auto number = [](std::string_view key, std::string_view name) -> const NumberField& {
    for (const NumberField& n : feature(key)->numbers)
      if (n.name == name) return n;
    ADD_FAILURE() << key << " has no number " << name;
    static const NumberField none;
    return none;
  };
  EXPECT_EQ(number("sketch_hole", "count").min, 1.0);
  // The bound excludes 1 itself, so the lowest whole count allowed is 2.
  EXPECT_FALSE(number("sketch_hole", "count").min_inclusive);
  EXPECT_EQ(number("sketch_hole", "count").unit, feature::Unit::Count);
  EXPECT_EQ(number("shell", "thickness").min, 0.0);
  EXPECT_FALSE(number("shell", "thickness").min_inclusive);
  EXPECT_EQ(number("rib", "draft").min, 0.0);
  // The minimum has to be inclusive here because the default draft is 0; an exclusive one would
  // break the rule on defaults checked above.
  EXPECT_TRUE(number("rib", "draft").min_inclusive);
  EXPECT_EQ(number("rib", "draft").default_, 0.0);
  EXPECT_EQ(number("rib", "draft").max, 0.767944870877505);
  // A full turn, 2π, is both the default and the largest angle.
  EXPECT_EQ(number("revolve", "angle").default_, 6.283185307179586);
  EXPECT_EQ(number("revolve", "angle").max, 6.283185307179586);
  EXPECT_EQ(number("base_flange", "k_factor").unit, feature::Unit::Ratio);
  EXPECT_EQ(number("base_flange", "k_factor").default_, 0.44);

  const FeatureInfo* sketch = feature("sketch");
  ASSERT_EQ(sketch->picks.size(), 1u);
  EXPECT_EQ(sketch->picks[0].accepts, PickType::Plane);
  EXPECT_EQ(sketch->picks[0].prompt, "Pick a plane or a flat face");
  const FeatureInfo* edge_flange = feature("edge_flange");
  ASSERT_EQ(edge_flange->choices.size(), 1u);
  EXPECT_EQ(edge_flange->choices[0].default_, "outer-sharp");
  ASSERT_EQ(edge_flange->toggles.size(), 1u);
  EXPECT_TRUE(edge_flange->toggles[0].default_);
}

// The fillet's key carries a prefix, so the bare word finds nothing. Neither case nor a trailing
// space is forgiven, and a miss returns null.
TEST(SchemaLookup, KeysMatchByteForByte) {
  EXPECT_EQ(feature("fillet"), nullptr);
  EXPECT_EQ(feature("blend.fillet")->label, "Fillet");
  EXPECT_EQ(feature("Extrude"), nullptr);
  EXPECT_EQ(feature("extrude "), nullptr);
  EXPECT_EQ(feature(""), nullptr);
  EXPECT_EQ(feature("surface")->label, "Planar Surface");
}

// Unlike the lookup that returns null, this one throws when the key has no row. The failure after
// the call is reached just when nothing was thrown.
TEST(SchemaLookup, AKeyWithoutARowIsAnInternalError) {
  EXPECT_EQ(entry("thicken").key, "thicken");
  try {
    entry("fillet");
    FAIL() << "no exception";
  } catch (const base::InternalError& e) {
    EXPECT_STREQ(e.what(), "every feature kind has a schema entry");
  }
}

TEST(SchemaFamilies, MembersAndTheirFamilies) {
  EXPECT_EQ(families().size(), 10u);
  std::size_t members = 0;
  for (const Family& family : families()) {
    for (const FamilyMember& m : family.members) {
      ++members;
      const FeatureInfo* row = feature(m.key);
      ASSERT_NE(row, nullptr) << m.key;
      // The link must hold both ways and point at the same family object. A key listed in two
      // families would fail for one of them, as a row has a single family.
      EXPECT_EQ(row->family(), &family) << m.key;
    }
  }
  EXPECT_EQ(members, 29u);
  // Counts again from the side of the rows. Together with the loop above, an equal total shows
  // that no row claims a family that does not list it.
  int with_family = 0;
  for (const FeatureInfo& row : rows()) with_family += row.family() != nullptr;
  EXPECT_EQ(with_family, 29);

  const Family* thread = feature("cosmetic_thread")->family();
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(thread->key, "thread");
  EXPECT_EQ(thread->members[1].key, "cosmetic_thread");
  EXPECT_EQ(thread->members[1].label, "Cosmetic (drawings only)");
  for (std::string_view key : {"rib", "offset", "wrap", "extrude", "sketch"})
    EXPECT_EQ(feature(key)->family(), nullptr) << key;
  EXPECT_EQ(feature("plane_parallel")->family()->title, "Reference Plane");
  EXPECT_EQ(feature("plane_parallel")->family()->members.size(), 8u);
}

}  // namespace
}  // namespace ombric_part::schema
