// The diff of two assemblies: records by id with their field rows, configurations and sections.
#include <gtest/gtest.h>

#include <functional>
#include <numbers>

#include "assembly_fixture.hpp"
#include "ombric_assembly/assembly.hpp"
#include "ombric_assembly/diff.hpp"

namespace ombric_assembly {
namespace {

using assembly::Assembly;
using diff::FieldChange;
using diff::ItemChange;
using model::MateKind;

// bracket:1 and bracket:2, mates 3 (tangent) to 6 (fastened), pattern 7, cut 8.
Assembly diff_base() {
  Assembly a;
  a.state.id = "00000000000000ab";
  for (std::uint64_t id = 1; id <= 2; ++id) {
    model::Instance i;
    i.id = id;
    i.source = model::Source::part("brk", "parts/bracket.part");
    // With no name set, the label comes from the file's stem and this number, giving "bracket:1"
    // and "bracket:2".
    i.ordinal = static_cast<std::uint32_t>(id);
    a.state.instances.push_back(i);
  }
  // The first three kinds show their value in different units: Tangent as a length, Angle in
  // degrees from stored radians, Gear as a bare ratio. Tangent starts without a value, so that a
  // value appearing can be tested too.
  a.state.mates = {fixture::mate_between(3, MateKind::Tangent, {1}, {2}, std::nullopt), fixture::mate_between(4, MateKind::Angle, {1}, {2}, std::numbers::pi / 4),
                   fixture::mate_between(5, MateKind::Gear, {1}, {2}, 2.0), fixture::mate_between(6, MateKind::Fastened, {1}, {2}, std::nullopt)};
  a.state.patterns = {{7, "Row", {2}, model::PatternKind::Linear{{1, 0, 0}, 10.0, 3}, {}}};
  model::AsmCut cut;
  cut.id = 8;
  cut.name = "Section";
  cut.targets = {1};
  cut.distance = 5.0;
  a.state.cuts = {cut};
  a.state.configurations = {{"Light", {model::Override::Suppress{2, true}}}};
  return a;
}

// Gives the rows of one changed item. The checks here do not stop the test, so the access is
// guarded as well: at() throws on a bad index, and an item that was added or removed records a
// failure and yields an empty list.
std::vector<FieldChange> changed_fields(const diff::AsmDiff& d, std::size_t item = 0) {
  EXPECT_GT(d.items.size(), item);
  const auto* changed = std::get_if<ItemChange::Changed>(&d.items.at(item).kind);
  EXPECT_NE(changed, nullptr);
  return changed != nullptr ? changed->fields : std::vector<FieldChange>{};
}

TEST(AssemblyDiff, IdenticalIsEmpty) {
  const auto a = diff_base();
  EXPECT_TRUE(a.diff(a).empty());
}

TEST(AssemblyDiff, InstanceRows) {
  const auto a = diff_base();
  auto b = a;
  b.state.instances[1].placement.o = {10.0, 0.0, 2.5};
  auto d = a.diff(b);
  ASSERT_EQ(d.items.size(), 1u);
  const auto& changed = std::get<ItemChange::Changed>(d.items[0].kind);
  EXPECT_EQ(changed.label, "bracket:2");
  EXPECT_EQ(changed.id, 2u);
  // The four texts of a row are before, after, key and label, in that order.
  EXPECT_EQ(changed.fields, (std::vector<FieldChange>{{"(0, 0, 0)", "(10, 0, 2.5)", "placement", "Position"}}));

  // The new position from above is still in place, so the turn adds a second row after it. Turning
  // x to (0, 1, 0) while z stays is a quarter turn about z.
  b.state.instances[1].placement.x = {0.0, 1.0, 0.0};
  EXPECT_EQ(changed_fields(a.diff(b)).size(), 2u);
  EXPECT_EQ(changed_fields(a.diff(b))[1].after, "z (0, 0, 1) x (0, 1, 0)");

  // Each edit must give exactly one row. A missing colour is shown as a dash, but a missing name
  // as an empty text. Both source edits use the key "source": a new path is shown as plain paths,
  // while a new configuration on the same path needs the whole source written out to make the
  // difference visible. Flexible positions are shown by their number.
  const struct {
    const char* what;
    std::function<void(model::Instance&)> edit;
    FieldChange row;
  } rows[] = {
      {"colour", [](model::Instance& i) { i.color = model::Color{255, 0, 0}; },
       {"\u2013", "[255, 0, 0]", "color", "Colour"}},
      {"file", [](model::Instance& i) { i.source = model::Source::part("brk", "parts/plate.part"); },
       {"parts/bracket.part", "parts/plate.part", "source", "Part"}},
      {"configuration",
       [](model::Instance& i) { std::get<model::Source::Part>(i.source.kind).config = "Wide"; },
       {"Part { id: \"brk\", path: \"parts/bracket.part\", config: None }",
        "Part { id: \"brk\", path: \"parts/bracket.part\", config: Some(\"Wide\") }", "source", "Source"}},
      {"name", [](model::Instance& i) { i.name = "Left"; }, {"", "Left", "name", "Name"}},
      {"fixed", [](model::Instance& i) { i.fixed = true; }, {"no", "yes", "fixed", "Fixed"}},
      {"ordinal", [](model::Instance& i) { i.ordinal = 5; }, {"1", "5", "ordinal", "Number"}},
      {"flex", [](model::Instance& i) { i.flex = {{{4}, {}}}; }, {"0", "1", "flex", "Flexible positions"}},
  };
  for (const auto& row : rows) {
    // A fresh copy for each row keeps the edits from adding up.
    auto c = a;
    row.edit(c.state.instances[0]);
    EXPECT_EQ(changed_fields(a.diff(c)), std::vector<FieldChange>{row.row}) << row.what;
  }
}

TEST(AssemblyDiff, MateRowsInTheirUnits) {
  const auto a = diff_base();
  auto b = a;
  b.state.mates[0].value = 12.5;
  // From pi/4 to pi/2 in radians, which the row shows as 45° and 90°.
  b.state.mates[1].value = std::numbers::pi / 2;
  b.state.mates[2].value = 1.5;
  b.state.mates[3].clocking = 0.25;
  const auto d = a.diff(b);
  // All four mates are listed, including the one whose clocking changed, although it has no rows
  // to show.
  ASSERT_EQ(d.items.size(), 4u);
  EXPECT_EQ(changed_fields(d, 0), (std::vector<FieldChange>{{"\u2013", "12.5 mm", "value", "Distance"}}));
  EXPECT_EQ(changed_fields(d, 1), (std::vector<FieldChange>{{"45\u00b0", "90\u00b0", "value", "Angle"}}));
  EXPECT_EQ(changed_fields(d, 2), (std::vector<FieldChange>{{"2", "1.5", "value", "Ratio"}}));
  EXPECT_TRUE(changed_fields(d, 3).empty());  // clocking has no row of its own
  // A mate without a name is labelled by its kind. Once it is named, as below, the label uses the
  // new name even though the old record had none.
  EXPECT_EQ(std::get<ItemChange::Changed>(d.items[0].kind).label, "Tangent");

  auto named = a;
  named.state.mates[0].name = "Hinge A";
  named.state.mates[0].range = {{0.0, 1.25}};
  // Lengthening one end's path is enough for a "refs" row, which writes out both ends together and
  // not just the one that changed.
  named.state.mates[0].b.path = {1, 9};
  const auto n = a.diff(named);
  EXPECT_EQ(std::get<ItemChange::Changed>(n.items[0].kind).label, "Hinge A");
  const auto fields = changed_fields(n);
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0], (FieldChange{"", "Hinge A", "name", "Name"}));
  EXPECT_EQ(fields[1], (FieldChange{"\u2013", "0..1.25", "range", "Limits"}));
  EXPECT_EQ(fields[2].key, "refs");
  EXPECT_EQ(fields[2].after,
            "ConnRef { path: [1], target: Named(\"top\") } ConnRef { path: [1, 9], target: Named(\"bottom\") } []");
}

TEST(AssemblyDiff, AddedRemovedPatternsAndCuts) {
  const auto a = diff_base();
  auto b = a;
  // Removing the first mate shifts the others down in the list. Mates 4 to 6 are still matched by
  // id, so they are not reported as changed.
  b.state.mates.erase(b.state.mates.begin());
  b.state.mates.push_back(fixture::mate_between(9, MateKind::Coincident, {1}, {2}, std::nullopt));
  std::get<model::PatternKind::Linear>(b.state.patterns[0].kind.kind).count = 4;
  b.state.cuts[0].distance = 6.0;
  const auto d = a.diff(b);
  ASSERT_EQ(d.items.size(), 4u);
  // Items come out grouped: the added mate before the removed one, then the pattern, then the cut.
  EXPECT_EQ(d.items[0], (ItemChange{ItemChange::Added{"Coincident", 9, diff::ItemKind::Mate}}));
  EXPECT_EQ(d.items[1], (ItemChange{ItemChange::Removed{"Tangent", 3, diff::ItemKind::Mate}}));
  const auto pattern = changed_fields(d, 2);
  ASSERT_EQ(pattern.size(), 1u);
  EXPECT_EQ(pattern[0].label, "Pattern");
  // A pattern has no rows per field: one changed count writes out the whole record on each side.
  // The cut below is treated the same way.
  EXPECT_EQ(pattern[0].after,
            "ComponentPattern { id: 7, name: \"Row\", seeds: [2], kind: Linear { direction: Vec3 { x: 1.0, y: 0.0, z: "
            "0.0 }, spacing: 10.0, count: 4 }, skip: [] }");
  const auto cut = changed_fields(d, 3);
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].key, "cut");
  EXPECT_NE(cut[0].after.find("distance: 6.0"), std::string::npos) << cut[0].after;
}

TEST(AssemblyDiff, ConfigurationsAndSections) {
  const auto a = diff_base();
  auto renamed = a;
  renamed.state.configurations = {{"Lighter", {model::Override::Suppress{2, true}}}};
  // Configurations are matched by name, so a rename shows as one added and one removed, with the
  // added one first. The same name with different overrides is a change.
  EXPECT_EQ(a.diff(renamed).configs, (std::vector<diff::ConfigChange>{{diff::Change::Added, "Lighter"},
                                                                       {diff::Change::Removed, "Light"}}));
  auto more = a;
  more.state.configurations["Light"].emplace_back(model::Override::Suppress{1, true});
  EXPECT_EQ(a.diff(more).configs, (std::vector<diff::ConfigChange>{{diff::Change::Changed, "Light"}}));

  auto values = a;
  values.state.params = {{"Gap", "1 mm"}};
  // Parameter values set for a configuration count under the "parameters" section together with
  // the shared ones. "Light" itself is therefore not listed as changed.
  values.state.config_params = {{"Light", {{"Gap", "2 mm"}}}};
  const auto v = a.diff(values);
  EXPECT_TRUE(v.configs.empty());
  EXPECT_EQ(v.sections, (std::vector<std::string_view>{"parameters"}));

  auto many = a;
  many.state.display_states["Shown"] = {};
  auto active = many;
  active.state.active_display_state = "Shown";
  // Switching the active display state is enough to report the section, even with the same states
  // on both sides. This comparison has to come before the edits below, which would add sections of
  // their own.
  EXPECT_EQ(many.diff(active).sections, (std::vector<std::string_view>{"display states"}));
  many.state.name = "Robot";
  many.state.hidden = {{1}};
  many.state.envelopes = {2};
  many.state.mate_exprs = {{4, "Gap"}};
  many.state.named_designs = {{"bracket", "parts/bracket.part"}};  // not compared
  // Sections have a fixed order that does not follow the edits: the name was changed before the
  // envelopes, yet "document" comes last. "display states" is here because of the state added to
  // this copy earlier.
  EXPECT_EQ(a.diff(many).sections, (std::vector<std::string_view>{"hidden components", "display states", "envelopes",
                                                                    "mate values' expressions", "document"}));
}

}  // namespace
}  // namespace ombric_assembly
