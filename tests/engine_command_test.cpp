// The feature command model: the verbs on the kernel and the kinds they make, named choices and their
// defaults, fields that take formulas, the extrude's start offset, kinds replaced with their bindings, the
// feature a plane command makes, and equality.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ombric_core/sketch_mode.hpp"
#include "support/command_part.hpp"
#include "tarnel_fe/engine/command.hpp"
#include "tarnel_fe/props/expr.hpp"

namespace engine_command_test {

namespace command = tarnel_fe::engine::command;
namespace fk = ombric_part::feature;
using command::Command;
using ombric_core::form::FormKind;
using ombric_part::part::Part;

// Titles are matched character for character: lower case, a trailing space or a title that is no
// verb yields a null pointer. The lookups below therefore assert non-null before they dereference.
TEST(CommandVerbs, TitlesAreExactAndWaysPickWhatIsMade) {
  ASSERT_EQ(command::on_kernel().size(), 9u);
  EXPECT_EQ(command::verb("extrude"), nullptr);
  EXPECT_EQ(command::verb("Extrude "), nullptr);
  EXPECT_EQ(command::verb("Sketch"), nullptr);
  const auto* extrude = command::verb("Extrude");
  ASSERT_NE(extrude, nullptr);
  EXPECT_EQ(extrude->id, "part.extrude");
  // A way past the list uses the first entry.
  EXPECT_EQ(extrude->at_way(2).form_kind(), FormKind(FormKind::Extrude));

  // For Hole, index 2 is an entry of its own that refuses and carries the sentence shown to the
  // user. It does not fall back to the first entry as Extrude does at the same index, so removing
  // that entry would turn the refusal into something else.
  const auto* hole = command::verb("Hole");
  ASSERT_NE(hole, nullptr);
  EXPECT_TRUE(hole->at_way(2).refuses());
  EXPECT_EQ(hole->at_way(2).refusal, "Hole takes a flat face, or a sketch with points · not a vertex");
  EXPECT_EQ(hole->at_way(1).form_kind(), FormKind(FormKind::Hole));

  const auto* plane = command::verb("Plane");
  ASSERT_NE(plane, nullptr);
  EXPECT_EQ(plane->at_way(2).form_kind(), FormKind::schema("plane_mid"));

  struct MakesRow {
    std::string_view verb;
    FormKind kind;
    bool makes;
  };
  // Pattern does not make Mirror even though the Mirror verb makes MirrorBody, because these are
  // separate form kinds. A false for Plane with plane_angled means only that no listed way leads
  // to it, not that the command cannot build one.
  const MakesRow rows[] = {
      {"Pattern", FormKind::LinearPattern, true},
      {"Pattern", FormKind::CircularPattern, true},  // through `also`
      {"Pattern", FormKind::Mirror, false},
      {"Mirror", FormKind::MirrorBody, true},
      {"Plane", FormKind::schema("plane_through"), true},
      {"Plane", FormKind::schema("plane_angled"), false},  // built apart from the ways
      {"Plane", FormKind::Schema, false},                  // a schema kind only by its key
      {"Hole", FormKind::Hole, true},
      {"Hole", FormKind::Extrude, false},
      {"Extrude", FormKind::Revolve, false},
  };
  for (const auto& row : rows)
    EXPECT_EQ(command::makes(*command::verb(row.verb), row.kind), row.makes) << row.verb << " " << row.kind.name();
}

// The vectors compare in order, so moving an entry in the value table fails here. Mirror is a verb
// without values and Loft is no verb, and both give an empty list, so an empty result does not
// tell the two apart.
TEST(CommandVerbs, ValueNamesFollowTheValueTable) {
  EXPECT_EQ(command::value_names("Pattern"),
            (std::vector<std::string_view>{"Count", "Spacing", "Total angle", "Count 2", "Spacing 2"}));
  EXPECT_EQ(command::value_names("Extrude"),
            (std::vector<std::string_view>{"Depth", "Wall", "Draft angle", "Depth 2", "Offset", "Start distance"}));
  EXPECT_EQ(command::value_names("Shell"), (std::vector<std::string_view>{"Thickness"}));
  EXPECT_TRUE(command::value_names("Mirror").empty());
  EXPECT_TRUE(command::value_names("Loft").empty());
}

TEST(CommandChoices, LastEntryWinsAndDefaultsFollowOtherChoices) {
  struct ChoiceRow {
    std::vector<std::pair<std::string, std::uint64_t>> choices;
    std::string_view name;
    std::uint64_t want;
  };
  // An explicit entry beats a derived default wherever it stands: seat 0 holds although a later
  // standard 1 would move the default to 2, and tip 0 holds although type 2 defaults tip to 1.
  // Defaults look at the last entry of the other choice, so standard 1 followed by standard 0
  // gives seat 1 again.
  const ChoiceRow rows[] = {
      {{}, "seat", 1},
      {{}, "fit", 1},
      {{}, "size", 3},
      {{}, "type", 1},
      {{}, "tip", 0},
      {{}, "pattern", 0},
      {{{"standard", 1}}, "seat", 2},
      {{{"standard", 1}, {"standard", 0}}, "seat", 1},
      {{{"standard", 0}}, "seat", 1},
      {{{"type", 2}}, "tip", 1},
      {{{"type", 2}, {"type", 3}}, "tip", 0},
      {{{"type", 2}, {"tip", 0}}, "tip", 0},
      {{{"size", 7}, {"size", 5}}, "size", 5},
      {{{"seat", 0}, {"standard", 1}}, "seat", 0},
  };
  for (const auto& row : rows) {
    // The title is Hole in each row, including the one that asks for "pattern", whose default is
    // 0.
    Command c{.title = "Hole", .choices = row.choices};
    EXPECT_EQ(c.choice(row.name), row.want) << row.name << " after " << row.choices.size() << " entries";
  }
}

TEST(CommandBinds, FieldsThatTakeFormulas) {
  Command plane{.title = "Plane"};
  EXPECT_TRUE(plane.binds("Offset"));
  EXPECT_TRUE(plane.binds("Angle"));
  Command targeted = plane;
  // An empty edge reference is enough here: binds takes only a label and no part, so it cannot
  // resolve the edge. Having a target takes the formula away from Offset and leaves Angle its own.
  targeted.target = command_support::edge_item({});
  EXPECT_FALSE(targeted.binds("Offset"));
  EXPECT_TRUE(targeted.binds("Angle"));
  Command other_way = plane;
  // Offset also stops binding once the filled slots belong to another alternative than the first,
  // even with no target set.
  other_way.fill.alternative = 1;
  EXPECT_FALSE(other_way.binds("Offset"));

  Command shell{.title = "Shell"};
  EXPECT_TRUE(shell.binds("Thickness"));
  shell.options = {"Outward"};
  EXPECT_FALSE(shell.binds("Thickness"));

  // With no "pattern" entry the choice is 0, and the three fields of the first direction bind. The
  // fields of the second direction take plain numbers only.
  Command pattern{.title = "Pattern"};
  for (const auto* label : {"Count", "Spacing", "Total angle"}) EXPECT_TRUE(pattern.binds(label)) << label;
  for (const auto* label : {"Count 2", "Spacing 2"}) EXPECT_FALSE(pattern.binds(label)) << label;
  // At choice 2 Count and Spacing lose their formulas while Total angle still accepts one, so the
  // answer depends on both the label and the current choice.
  pattern.choices = {{"pattern", 2}};
  EXPECT_TRUE(pattern.binds("Total angle"));
  EXPECT_FALSE(pattern.binds("Count"));
  EXPECT_FALSE(pattern.binds("Spacing"));

  struct BindRow {
    std::string_view title;
    std::string_view label;
    bool binds;
  };
  // These commands hold nothing but a title, so each row tests the answer under default choices.
  // Labels a verb does not take, and titles that are no verb, answer false and do not fail.
  const BindRow rows[] = {
      {"Hole", "Depth", true},     {"Hole", "Diameter", true},    {"Hole", "Angle", false},
      {"Fillet", "Radius", true},  {"Fillet", "Distance", false}, {"Revolve", "Angle 2", true},
      {"Revolve", "Depth", false}, {"Chamfer", "Distance 2", true}, {"Extrude", "Draft angle", true},
      {"Extrude", "Start distance", false}, {"Mirror", "Offset", false}, {"Loft", "Depth", false},
  };
  for (const auto& row : rows) {
    Command c{.title = std::string(row.title)};
    EXPECT_EQ(c.binds(row.label), row.binds) << row.title << " " << row.label;
  }
}

TEST(CommandBinds, OffsetFormulaOnlyWhileOffsetBinds) {
  // The first Offset entry wins here, so "a+1" is returned and "later" is ignored. Choices work
  // the other way round, where the last entry decides.
  Command extrude{.title = "Extrude", .formulas = {{"Depth", "a*2"}, {"Offset", "a+1"}, {"Offset", "later"}}};
  EXPECT_EQ(extrude.formula(), std::optional<std::string>("a+1"));
  Command plane{.title = "Plane", .formulas = {{"Offset", "a"}}};
  EXPECT_EQ(plane.formula(), std::optional<std::string>("a"));
  // The formula text stays in the command after the target is set. Only the answer changes,
  // because Offset no longer binds.
  plane.target = command_support::edge_item({});
  EXPECT_EQ(plane.formula(), std::nullopt);
  Command depth_only{.title = "Extrude", .formulas = {{"Depth", "a"}}};
  EXPECT_EQ(depth_only.formula(), std::nullopt);
}

TEST(CommandHeld, DirectionSlotsOnly) {
  using ombric_core::commands::NeedKind;
  using ombric_part::schema::PickType;
  const command::Item x{command::Item::Axis{ombric_core::form::WorldAxis::X}};
  const command::Item y{command::Item::Axis{ombric_core::form::WorldAxis::Y}};
  const command::Item seed{command::Item::Feature{4}};
  // Items are marked as selected, and the tag and pick type are passed separately so that a slot
  // can have the Direction type without being a pick slot.
  const auto slot = [](NeedKind kind, std::vector<command::Item> items) {
    ombric_core::slots::Slot s;
    s.need = {kind, {1, std::nullopt}};
    for (auto& i : items) s.items.emplace_back(std::move(i), ombric_core::slots::By::Selected);
    return s;
  };
  const std::vector<ombric_core::slots::Slot> slots = {
      slot({NeedKind::Tag::Pick, PickType::Feature}, {seed}),
      slot({NeedKind::Tag::Pick, PickType::Direction}, {x, y}),
      slot({NeedKind::Tag::Plane, PickType::Direction}, {seed}),  // not a pick slot
      slot({NeedKind::Tag::Pick, PickType::Direction}, {y}),
  };
  // Items are flattened in slot order and duplicates are kept, so y appears twice: once from the
  // second slot and once from the fourth. The third slot is skipped for its Plane tag although its
  // type is Direction.
  EXPECT_EQ(Command::held(slots), (std::vector<command::Item>{x, y, y}));
}

TEST(CommandStart, StartOffsetOfAPlainExtrude) {
  Part inch = Part::new_();
  inch.state.meta.units = fk::LengthUnit::Inch;
  fk::FeatureKind built = fk::FeatureKind::ExtrudeEnds{};
  Command c{.title = "Extrude", .choices = {{"start", 1}}};
  // With no "Start distance" value the offset is a 5 mm starting length expressed in the part's
  // unit: 5 / 25.4 is about 0.197 in, and the nearest step is 0.2.
  c.start_at(built, inch);
  EXPECT_EQ(built.as<fk::FeatureKind::ExtrudeEnds>()->start_offset, std::optional<double>(0.2));

  Part mm = Part::new_();
  // The same kind is reused, so this also shows that the 0.2 left by the inch part is overwritten.
  c.start_at(built, mm);
  EXPECT_EQ(built.as<fk::FeatureKind::ExtrudeEnds>()->start_offset, std::optional<double>(5.0));
  // For values the first entry wins, giving 7.5 and not 1.0. A given value is used as it stands,
  // without stepping or unit conversion.
  c.values = {{"Start distance", 7.5}, {"Start distance", 1.0}};
  c.start_at(built, inch);
  EXPECT_EQ(built.as<fk::FeatureKind::ExtrudeEnds>()->start_offset, std::optional<double>(7.5));

  // The last "start" entry decides.
  c.choices = {{"start", 1}, {"start", 0}};
  // Turning the start off must clear the 7.5 set just before. Leaving the field alone would keep
  // an offset the command no longer asks for.
  c.start_at(built, inch);
  EXPECT_EQ(built.as<fk::FeatureKind::ExtrudeEnds>()->start_offset, std::nullopt);

  // A reopened extrude keeps its stored distance.
  fk::FeatureKind stored = fk::FeatureKind::ExtrudeEnds{};
  stored.as<fk::FeatureKind::ExtrudeEnds>()->start_offset = 3.25;
  const std::uint64_t id = inch.add("", stored);
  Command reopened{.title = "Extrude", .editing = id, .choices = {{"start", 1}}};
  fk::FeatureKind rebuilt = fk::FeatureKind::ExtrudeEnds{};
  // The rebuilt kind starts without an offset and the command has no values, so 3.25 can only come
  // from the stored feature found through the editing id. Without that lookup the result would be
  // 0.2.
  reopened.start_at(rebuilt, inch);
  EXPECT_EQ(rebuilt.as<fk::FeatureKind::ExtrudeEnds>()->start_offset, std::optional<double>(3.25));

  // Other kinds are left alone.
  fk::FeatureKind blend = fk::FeatureKind::Blend{};
  const fk::FeatureKind before = blend;
  c.choices = {{"start", 1}};
  c.start_at(blend, inch);
  EXPECT_EQ(blend, before);
}

// The starting length follows the 1-2-2.5-5 steps on a logarithmic scale: checked against every candidate.
TEST(CommandStart, StartingLengthsAgainstTheNearestStep) {
  using ombric_part::feature::LengthUnit;
  // These four compare exactly, without a tolerance. Millimeters are checked only here, since the
  // sweep below covers the other units.
  EXPECT_EQ(ombric_core::sketch_mode::starting_length_in(LengthUnit::Millimeter, 5.0), 5.0);
  EXPECT_EQ(ombric_core::sketch_mode::starting_length_in(LengthUnit::Inch, 5.0), 0.2);
  EXPECT_EQ(ombric_core::sketch_mode::starting_length_in(LengthUnit::Centimeter, 5.0), 0.5);
  EXPECT_EQ(ombric_core::sketch_mode::starting_length_in(LengthUnit::Meter, 20.0), 0.02);
  for (const auto unit : {LengthUnit::Centimeter, LengthUnit::Meter, LengthUnit::Inch}) {
    for (const double mm : {0.3, 1.0, 2.0, 3.7, 5.0, 12.0, 20.0, 64.0, 300.0}) {
      const double r = mm / fk::mm_per_unit(unit);
      const double got = ombric_core::sketch_mode::starting_length_in(unit, mm);
      // The candidates run from 1e-4 to 1e5, which covers every ratio tested, from 0.0003 (0.3 mm
      // in meters) to 30 (300 mm in centimeters). The factor 10 repeats the first step of the next
      // decade and does no harm.
      double best_distance = INFINITY;
      for (int p = -4; p <= 4; ++p)
        for (const double m : {1.0, 2.0, 2.5, 5.0, 10.0})
          best_distance = std::min(best_distance, std::abs(std::log(r / (m * std::pow(10.0, p)))));
      // Distances are compared instead of lengths, so either step passes on a tie. The logarithm
      // matters: 3.7 mm is 0.37 cm, which is nearer to 0.25 by subtraction but nearer to 0.5 by
      // ratio (0.301 against 0.392).
      EXPECT_NEAR(std::abs(std::log(r / got)), best_distance, 1e-12) << mm << " mm";
    }
  }
}

TEST(CommandKinds, RekindedKeepsOnlyBindingsTheNewKindHas) {
  fk::Feature linear;
  linear.id = 9;
  linear.name = "Pattern 1";
  linear.suppressed = true;
  linear.kind = fk::FeatureKind::Pattern{{3}, fk::Pattern::Linear{{1, 0, 0}, 10.0, 3}, {}};
  linear.bindings = {{"count", "n"}, {"spacing", "s"}};
  const fk::FeatureKind grid = fk::FeatureKind::GridPattern{};
  const auto grid_names = grid.fields();
  // These guards check that the new kind really has both field names. Otherwise the equality of
  // the bindings below would say nothing about how they are filtered.
  ASSERT_TRUE(std::ranges::any_of(grid_names, [](const fk::Field& f) { return f.name == "count"; }));
  ASSERT_TRUE(std::ranges::any_of(grid_names, [](const fk::Field& f) { return f.name == "spacing"; }));
  const auto as_grid = command::rekinded(linear, grid);
  EXPECT_EQ(as_grid.bindings, linear.bindings);
  EXPECT_EQ(as_grid.kind, grid);
  EXPECT_EQ(as_grid.id, 9u);
  EXPECT_EQ(as_grid.name, "Pattern 1");
  EXPECT_TRUE(as_grid.suppressed);

  // A kind with a count and no spacing.
  const fk::FeatureKind curve = fk::FeatureKind::CurvePattern{};
  const auto curve_names = curve.fields();
  ASSERT_TRUE(std::ranges::any_of(curve_names, [](const fk::Field& f) { return f.name == "count"; }));
  ASSERT_TRUE(std::ranges::none_of(curve_names, [](const fk::Field& f) { return f.name == "spacing"; }));
  // Bindings are matched by field name: "count" survives with its expression, while "spacing" is
  // dropped because the curve pattern has no such field to drive.
  EXPECT_EQ(command::rekinded(linear, curve).bindings, (std::map<std::string, std::string>{{"count", "n"}}));
}

TEST(CommandKinds, PlaneOfANewPlaneIsTriedOnACopy) {
  command_support::FilletedBox fixture;
  Part& part = fixture.part;
  // Feature count, next id and revision are recorded first, since a trial run on the part itself
  // would change them. The new feature still carries the id that the next real addition will
  // receive.
  const auto features = part.state.features.size();
  const auto next = part.next_id;
  const auto revision = part.revision;
  const fk::FeatureKind kind = fk::FeatureKind::PlaneMid{ombric_core::form::StandardPlane::placement(0),
                                                         ombric_core::form::StandardPlane::placement(2)};
  const auto made = Command::plane_of(std::nullopt, part, kind, "no plane");
  ASSERT_TRUE(made.has_value()) << made.error();
  EXPECT_EQ(made->id, next);
  EXPECT_EQ(made->kind, kind);
  EXPECT_EQ(part.state.features.size(), features);
  EXPECT_EQ(part.next_id, next);
  EXPECT_EQ(part.revision, revision);

  // Committing the same kind gives the same id and (generated) name.
  Part copy = part.detached();
  // Adding to the detached copy leaves the fixture as it was. The whole feature is compared, so a
  // generated name that differed between trial and commit would fail too.
  const auto added = copy.add_bound("", kind, {});
  ASSERT_TRUE(added.has_value());
  EXPECT_EQ(copy.state.features[*copy.index(*added)], *made);

  // A reopened feature keeps its id and name and takes the new kind.
  const auto reopened = Command::plane_of(fixture.box, part, kind, "no plane");
  ASSERT_TRUE(reopened.has_value());
  EXPECT_EQ(reopened->id, fixture.box);
  EXPECT_EQ(reopened->name, part.state.features[*part.index(fixture.box)].name);
  EXPECT_EQ(reopened->kind, kind);
}

// Each copy differs from the base in one field, so a field left out of the comparison shows up as
// the index printed on failure.
TEST(CommandEquality, EveryFieldCounts) {
  const Command base{.title = "Hole", .values = {{"Depth", 5}}, .choices = {{"size", 2}}};
  std::vector<Command> changed(8, base);
  changed[0].title = "Plane";
  changed[1].values[0].second = 6;
  changed[2].options = {"Up to…"};
  changed[3].editing = 3;
  changed[4].choices.emplace_back("size", 2);  // the same answer, another history
  changed[5].places = {{1, 2}};
  changed[6].target = command::Item{command::Item::Feature{1}};
  changed[7].repicked = true;
  for (std::size_t i = 0; i < changed.size(); ++i) EXPECT_FALSE(changed[i] == base) << i;
  EXPECT_EQ(Command(base), base);

  // Schema-driven commands compare their forms by value.
  const auto form = ombric_core::form::Form::blank(FormKind::schema("plane_mid"));
  // The command holds its form through a pointer, so comparing addresses would not be enough. A
  // form that differs only in its name has to make the commands unequal.
  const auto a = Command::generic("Mid plane", form, {}, {});
  const auto b = Command::generic("Mid plane", form, {}, {});
  EXPECT_EQ(a, b);
  auto other_form = form;
  other_form.name = "Other";
  EXPECT_FALSE(a == Command::generic("Mid plane", other_form, {}, {}));
  EXPECT_TRUE(a.fill.slots.empty());
  EXPECT_EQ(a.fill.alternative, 0u);
  EXPECT_FALSE(a.repicked);
  EXPECT_EQ(a.editing, std::nullopt);
  auto reopening = form;
  // The editing id is set on the form alone, and generic carries it over to the command.
  reopening.editing = 5;
  const auto edit = Command::generic("Mid plane", reopening, {{"Offset", 2.0}}, {{"Offset", "a"}});
  EXPECT_EQ(edit.editing, std::optional<std::uint64_t>(5));
  ASSERT_NE(edit.form, nullptr);
  EXPECT_EQ(*edit.form, reopening);
  EXPECT_EQ(edit.values, (std::vector<std::pair<std::string, double>>{{"Offset", 2.0}}));
  EXPECT_EQ(edit.formulas, (std::vector<std::pair<std::string, std::string>>{{"Offset", "a"}}));
}

TEST(CommandKinds, ValueKindsByLabel) {
  using tarnel_fe::props::expr::Kind;
  struct KindRow {
    std::string_view label;
    Kind kind;
  };
  // "Count" is matched at the start and with its case, so "count" falls through to Length, while
  // "angle" is found in any case, as in "Draft ANGLE". Whatever matches neither, the empty label
  // included, is a length.
  const KindRow rows[] = {
      {"Count", Kind::Count},         {"Count 2", Kind::Count},       {"count", Kind::Length},
      {"Total angle", Kind::Angle},   {"Draft ANGLE", Kind::Angle},   {"Angle 2", Kind::Angle},
      {"Start distance", Kind::Length}, {"Spacing", Kind::Length},    {"", Kind::Length},
      {"Counter angle", Kind::Count},  // "Count…" is looked at first
  };
  for (const auto& row : rows) EXPECT_EQ(tarnel_fe::props::expr::of_name(row.label), row.kind) << row.label;
}

}  // namespace engine_command_test
