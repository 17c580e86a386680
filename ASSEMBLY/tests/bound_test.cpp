// Bound mate values: design names following replaced files, bindings dropped by set values, numbers held,
// designs followed through their part documents, stale bindings and the words of values.
#include <gtest/gtest.h>

#include <map>

#include "assembly_fixture.hpp"
#include "ombric_assembly/assembly.hpp"
#include "ombric_part/part.hpp"

namespace ombric_assembly {
namespace {

using assembly::Assembly;
using assembly::State;
using model::MateKind;
using model::Source;

// The source id is the path up to its first dot: "lib/Bracket.part" gives "lib/Bracket". A path
// without a dot is taken whole.
model::Instance bound_instance(std::uint64_t id, std::string_view path) {
  model::Instance i;
  i.id = id;
  i.source = Source::part(std::string(path.substr(0, path.find('.'))), path);
  i.ordinal = 1;
  return i;
}

// Plate.part and Bracket.part placed; distance mate 10 at 12 mm and angle mate 11 at 0.5 rad.
Assembly bound_assembly() {
  Assembly a;
  a.state.instances = {bound_instance(1, "Plate.part"), bound_instance(2, "Bracket.part")};
  a.state.mates = {fixture::mate_between(10, MateKind::Distance, {1}, {2}, 12.0), fixture::mate_between(11, MateKind::Angle, {1}, {2}, 0.5)};
  // The bindings in the tests build on this value: Gap * 2 is 8 mm, and Gap * 3 is 12 mm, the
  // value mate 10 starts with.
  a.state.params = {{"Gap", "4 mm"}};
  return a;
}

// dim holds the powers of length and angle, so {1, 0} is a plain length.
params::DesignParam taken_param(std::string_view file, std::string_view name, double value, params::Dim dim) {
  return {"", "", std::string(name), std::string(file), params::Quantity{value, dim}, false};
}

// Kind 0 is written in mm and kind 1 is turned from radians into degrees: 0.5 * 180 / pi gives
// 28.65. Kinds 2 and 7 get no unit. Halves go away from zero, trailing zeros are cut, and a value
// that rounds to zero loses its minus sign.
TEST(ValueWords, RoundedToTwoDecimals) {
  const struct {
    std::uint8_t kind;
    double value;
    const char* words;
  } rows[] = {
      {0, 12.0, "12 mm"},          {0, 2.345, "2.35 mm"},  {0, 0.125, "0.13 mm"},   {0, -0.125, "-0.13 mm"},
      {0, -0.001, "0 mm"},         {0, 1e7, "10000000 mm"}, {1, 0.5, "28.65\u00b0"}, {1, -3.14159265358979, "-180\u00b0"},
      {2, 1.5, "1.5"},             {7, 2.0, "2"},
  };
  for (const auto& row : rows) EXPECT_EQ(params::value_words(row.kind, row.value), row.words) << row.value;
}

TEST(HoldBoundValues, WritesNumbersAndRefusesFormulasThatFail) {
  auto s = bound_assembly().state;
  s.mate_exprs = {{10, "Gap * 2"}, {11, "Plate.Angle"}};
  // The empty argument means no values from the designs. Gap is still found, since it is the
  // assembly's own parameter, so Gap * 2 replaces the 12 by 8.
  ASSERT_TRUE(s.hold_bound_values({}));
  EXPECT_EQ(s.mates[0].value, 8.0);
  EXPECT_EQ(s.mates[1].value, 0.5);  // its design can't answer: the value stays

  // The reason is taken from the part evaluator itself, so the first expected sentence below
  // follows its wording. The assertion has to come before error() is read.
  const auto evaluator = ombric_part::params::eval_quantity_with(
      "Gap / 0", ombric_part::params::evaluate_quantities(s.params, 1.0));
  ASSERT_FALSE(evaluator);
  // A formula that works out is still refused when its dimension doesn't fit the mate's kind; a
  // plain 3 isn't taken as radians. A binding to a mate that doesn't exist is refused as well.
  const struct {
    std::map<std::uint64_t, std::string> exprs;
    std::string sentence;
  } refusals[] = {
      {{{10, "Gap / 0"}}, "Distance = Gap / 0 can't be worked out: " + evaluator.error()},
      {{{10, "30 deg"}}, "Distance = 30 deg is an angle; Distance takes a length"},
      {{{11, "3"}}, "Angle = 3 is a plain number; Angle takes an angle"},
      {{{42, "Gap"}}, "mate 42's value is held by Gap, but there is no mate 42"},
  };
  for (const auto& row : refusals) {
    auto t = bound_assembly().state;
    t.mate_exprs = row.exprs;
    const auto held = t.hold_bound_values({});
    ASSERT_FALSE(held) << row.sentence;
    EXPECT_EQ(held.error(), row.sentence);
  }
  auto t = bound_assembly().state;
  // Gap works out to 4 mm, but this kind has no value to hold, so the kind alone causes the
  // refusal.
  t.mates[0].kind = MateKind::Coincident;
  t.mate_exprs = {{10, "Gap"}};
  EXPECT_EQ(t.hold_bound_values({}).error(), "a Coincident mate takes no value");
}

// follow_set_values compares the edited state with the one before it. A binding goes when its text
// is unchanged but the mate's value moved to something the formula doesn't give.
TEST(FollowSetValues, DropsBindingsWhoseValueWasSet) {
  // Thickness is here but Angle isn't, so Plate.Angle can't be worked out even though a design was
  // read.
  const params::Quantities designs = {{"Plate.Thickness", params::Quantity{3.0, params::Dim{1, 0}}}};
  auto before = bound_assembly().state;
  before.mate_exprs = {{10, "Gap * 3"}, {11, "Plate.Angle"}};
  before.mates[0].value = 12.0;

  auto dragged = before;
  // Gap * 3 gives 12, so 12.5 counts as set by hand.
  dragged.mates[0].value = 12.5;
  dragged.follow_set_values(before, designs);
  EXPECT_FALSE(dragged.mate_exprs.contains(10));

  auto same = before;
  same.params["Gap"] = "5 mm";  // the binding is held again later, its text unchanged
  same.follow_set_values(before, designs);
  EXPECT_TRUE(same.mate_exprs.contains(10));

  auto to_its_value = before;
  // Changed after the copy was taken, so the value goes from 1 to 12 across this edit. A change
  // that lands on the formula's own result doesn't drop the binding.
  before.mates[0].value = 1.0;
  to_its_value.mates[0].value = 12.0;  // what Gap * 3 gives
  to_its_value.follow_set_values(before, designs);
  EXPECT_TRUE(to_its_value.mate_exprs.contains(10));

  auto retyped = before;
  // Text and value change together here, to Gap * 2 and its result 8. The new binding has to
  // survive the comparison with the old text.
  retyped.mate_exprs[10] = "Gap * 2";
  retyped.mates[0].value = 8.0;
  retyped.follow_set_values(before, designs);
  EXPECT_EQ(retyped.mate_exprs.at(10), "Gap * 2");

  // Plate.Angle can't be worked out: kept while nothing was read from the designs.
  auto unread = before;
  unread.mates[1].value = 0.7;
  unread.follow_set_values(before, {});
  EXPECT_TRUE(unread.mate_exprs.contains(11));
  // The same edit again, but now a design was read and still nothing answers Plate.Angle, so 0.7
  // counts as set by hand.
  unread.follow_set_values(before, designs);
  EXPECT_FALSE(unread.mate_exprs.contains(11));

  auto removed = before;
  // Takes out mate 11, the last one; its binding goes with it.
  removed.mates.pop_back();
  removed.follow_set_values(before, designs);
  EXPECT_FALSE(removed.mate_exprs.contains(11));
}

// named_designs maps the names used in formulas to files and is rebuilt from the bindings: Old is
// used by no formula and goes, while Bracket, used by two, is stored once.
TEST(FollowDesignFiles, NamesFollowBindingsAndReplacedFiles) {
  auto s = bound_assembly().state;
  s.named_designs = {{"Old", "Old.part"}};
  // With nullptr there is no earlier state to compare with, so no replaced file can be found and
  // just the names are brought up to date.
  s.follow_design_files(nullptr);
  EXPECT_TRUE(s.named_designs.empty());

  s.mate_exprs = {{10, "Bracket.Width"}, {11, "Bracket.Depth * 1 deg"}};
  s.follow_design_files(nullptr);
  EXPECT_EQ(s.named_designs, (assembly::Texts{{"Bracket", "Bracket.part"}}));

  s.mate_exprs = {{10, "Bracket.Width * 2 + Bracket.Width"}};
  s.follow_design_files(nullptr);
  auto replaced = s;
  replaced.instances[1].source = Source::part("Plate", "Plate.part");
  // s serves as the earlier state. Instance 2 was the last to place Bracket.part, so the formula
  // moves to the new file's name at both places where the old one occurs.
  replaced.follow_design_files(&s);
  EXPECT_EQ(replaced.mate_exprs.at(10), "Plate.Width * 2 + Plate.Width");
  EXPECT_EQ(replaced.named_designs, (assembly::Texts{{"Plate", "Plate.part"}}));

  // Another instance still places Bracket.part: nothing is re-pointed.
  auto kept = s;
  kept.instances.push_back(bound_instance(3, "Bracket.part"));
  // Copied after instance 3 is added and before instance 2 changes, so the replaced source is the
  // one difference between the two states.
  auto before = kept;
  kept.instances[1].source = Source::part("Plate", "Plate.part");
  kept.follow_design_files(&before);
  EXPECT_EQ(kept.mate_exprs.at(10), "Bracket.Width * 2 + Bracket.Width");
  EXPECT_EQ(kept.named_designs, (assembly::Texts{{"Bracket", "Bracket.part"}}));
}

// Bracket is already the name of Bracket.part, so the design in lib is known by its folder and
// name joined with _.
TEST(FollowDesignFiles, NameTakenByAnotherFolderIsQualified) {
  auto s = bound_assembly().state;
  s.instances.push_back(bound_instance(3, "lib/Bracket.part"));
  s.mate_exprs = {{10, "lib_Bracket.Width"}};
  s.follow_design_files(nullptr);
  EXPECT_EQ(s.named_designs, (assembly::Texts{{"lib_Bracket", "lib/Bracket.part"}}));
}

// Works with a real part document whose own unit is the centimetre, so conversion to the
// assembly's millimetres shows. Its parameters cover a length, an area, an angle and a plain
// number. A failed assertion in SetUp keeps the test body from running.
class FollowDesigns : public ::testing::Test {
 protected:
  void SetUp() override {
    plate = ombric_part::part::Part::new_();
    ASSERT_TRUE(plate.transact([](ombric_part::part::State& s) { s.meta.units = ombric_part::feature::LengthUnit::Centimeter; }));
    ASSERT_TRUE(plate.set_param("Thickness", "0.3 cm"));
    ASSERT_TRUE(plate.set_param("Face", "2 cm * 3 cm"));
    ASSERT_TRUE(plate.set_param("Turn", "90 deg"));
    ASSERT_TRUE(plate.set_param("Count", "4"));
    ASSERT_TRUE(plate.set_param_key("Thickness", true));
  }
  // Answers for Plate.part alone; nullptr makes any other design unreadable, as Bracket.part is in
  // the next test. The function holds this and hands out the address of plate, so it must not
  // outlive the fixture.
  assembly::PartDocs docs() const {
    return [this](std::string_view path) { return path == "Plate.part" ? &plate : nullptr; };
  }
  ombric_part::part::Part plate;
};

TEST_F(FollowDesigns, TakesParametersInMillimetresAndHoldsBindings) {
  auto a = bound_assembly();
  a.state.mate_exprs = {{10, "Plate.Thickness"}, {11, "Bracket.Turn"}};
  // Fills named_designs from the two bindings, so that Plate and Bracket lead to their files when
  // the designs are read.
  a.state.follow_design_files(nullptr);
  ASSERT_TRUE(a.follow_designs(docs()));
  EXPECT_EQ(a.state.mates[0].value, 3.0);
  // Mate 10 moved from 12 to 3, which counts as one change.
  EXPECT_EQ(a.revision, 1u);
  ASSERT_TRUE(a.taken);
  EXPECT_EQ(a.taken->read, (std::vector<std::string>{"Plate.part"}));
  EXPECT_EQ(a.taken->unreadable, (std::vector<std::string>{"Bracket.part"}));
  std::map<std::string, params::DesignParam> by_name;
  // Looked up by name, so the test doesn't depend on the order of the parameters.
  for (const auto& p : a.taken->params) by_name[p.param] = p;
  ASSERT_EQ(by_name.size(), 4u);
  EXPECT_DOUBLE_EQ(by_name["Thickness"].value->value, 3.0);
  EXPECT_TRUE(by_name["Thickness"].is_key);
  EXPECT_FALSE(by_name["Face"].is_key);
  // An area scales with the square of the unit: 2 cm * 3 cm is 20 * 30 = 600 in square
  // millimetres.
  EXPECT_DOUBLE_EQ(by_name["Face"].value->value, 600.0);
  EXPECT_DOUBLE_EQ(by_name["Turn"].value->value, cadkernel::math::PI / 2.0);
  EXPECT_EQ(by_name["Count"].value->value, 4.0);
  EXPECT_EQ(by_name["Thickness"].file, "Plate.part");

  // Nothing changed: no step, no revision.
  EXPECT_FALSE(a.follow_designs(docs()));
  EXPECT_EQ(a.revision, 1u);
  EXPECT_TRUE(a.undo.empty());

  const auto stale = a.stale_bindings();
  // Mate 10 could be worked out and isn't listed. Mate 11 kept its 0.5 rad, which the sentence
  // gives in degrees.
  ASSERT_EQ(stale.size(), 1u);
  EXPECT_EQ(stale[0], (std::pair<std::uint64_t, std::string>{
                          11, "follows Bracket.Turn, but Bracket.part can't be read \u00b7 it keeps 28.65\u00b0"}));
}

// The designs are read before the bindings are held, so taken is filled even though Gap / 0 then
// fails. The state is changed as a whole or not at all.
TEST_F(FollowDesigns, FailingBindingLeavesTheStateButKeepsWhatWasTaken) {
  auto a = bound_assembly();
  a.state.mate_exprs = {{10, "Gap / 0"}};
  const auto before = a.state;
  // The call also gives false when nothing changed, so the state, the revision and taken are
  // looked at as well.
  EXPECT_FALSE(a.follow_designs(docs()));
  EXPECT_EQ(a.state, before);
  EXPECT_EQ(a.revision, 0u);
  ASSERT_TRUE(a.taken);
  EXPECT_EQ(a.taken->read.size(), 1u);
}

TEST(StaleBindings, OneSentencePerBindingThatCantBeWorkedOut) {
  auto base = bound_assembly();
  // Filled by hand in place of follow_designs, so no part documents are needed and each case
  // depends on its formula alone.
  base.taken.emplace();
  base.taken->read = {"Plate.part", "Bracket.part"};
  base.taken->params = {taken_param("Plate.part", "Thickness", 3.0, {1, 0}),
                        taken_param("Bracket.part", "Width", 12.0, {1, 0})};
  // Gone has a name and a file, but no instance places that file; this sets it apart from Other,
  // which has no entry at all.
  base.state.named_designs = {{"Plate", "Plate.part"}, {"Bracket", "Bracket.part"}, {"Gone", "Gone.part"}};
  // The cases go from an unknown name over a file no longer placed and a missing parameter to a
  // result of another dimension. Thickness * 1 deg has power 1 in both length and angle, so it
  // isn't a length.
  const struct {
    const char* text;
    const char* sentence;  // for mate 10 at 12 mm; empty: not reported
  } rows[] = {
      {"Plate.Thickness * 2", ""},
      {"Gap * 2", ""},
      {"Other.Width", "follows Other.Width, which no placed design has \u00b7 it keeps 12 mm"},
      {"Gone.Width + Plate.Thickness", "follows Gone.Width, but nothing here places Gone.part any more \u00b7 it keeps 12 mm"},
      {"Plate.Thickness + Plate.Depth", "follows Plate.Depth, which Plate no longer has \u00b7 it keeps 12 mm"},
      {"Plate.Thickness * 1 deg", "is length^1\u00b7angle^1 now, not a length \u00b7 it keeps 12 mm"},
      {"Plate.Thickness / 1 mm", "is a plain number now, not a length \u00b7 it keeps 12 mm"},
  };
  for (const auto& row : rows) {
    auto a = base;
    a.state.mate_exprs = {{10, row.text}};
    const auto stale = a.stale_bindings();
    if (*row.sentence == '\0') {
      EXPECT_TRUE(stale.empty()) << row.text;
      continue;
    }
    ASSERT_EQ(stale.size(), 1u) << row.text;
    EXPECT_EQ(stale[0].second, row.sentence);
  }

  auto a = base;
  // Bracket.Width is 12 mm, so the divisor is 0 while every name is known and the dimension is a
  // length. Just the start of the sentence is compared, since the rest is the reason the
  // evaluation gives.
  a.state.mate_exprs = {{10, "Plate.Thickness / (Bracket.Width - 12 mm) * 1 mm"}};
  const auto stale = a.stale_bindings();
  ASSERT_EQ(stale.size(), 1u);
  EXPECT_TRUE(stale[0].second.starts_with("can't be worked out now: ")) << stale[0].second;

  auto unread = base;
  unread.taken->read = {"Plate.part"};
  unread.state.mate_exprs = {{10, "Bracket.Width"}};
  EXPECT_TRUE(unread.stale_bindings().empty());  // its design has not been read yet

  auto valueless = base;
  // Without a value nothing is reported, although Other names no placed design.
  valueless.state.mates[0].value.reset();
  valueless.state.mate_exprs = {{10, "Other.Width"}};
  EXPECT_TRUE(valueless.stale_bindings().empty());

  // taken was never filled here, so nothing is reported; the same formula gives a sentence in the
  // table above.
  auto never = bound_assembly();
  never.state.mate_exprs = {{10, "Other.Width"}};
  EXPECT_TRUE(never.stale_bindings().empty());
}

}  // namespace
}  // namespace ombric_assembly
