// A part's parameters: setting, renaming with every use, removing, key flags, evaluation in the part's
// context and the lists of where each parameter is used.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ombric_part/part.hpp"
#include "ombric_sketch/model.hpp"
#include "part_fixture.hpp"
#include "refused.hpp"

namespace ombric_part::part {
namespace {

using namespace ombric_part::testing;
using feature::FeatureKind;

// Puts the texts straight into a copy of the state and commits them together, without going
// through set_param. That lets tests start from texts set_param would refuse, such as one reading
// an unknown parameter, and makes the order of the entries irrelevant.
Part with_params(std::initializer_list<std::pair<const char*, const char*>> texts) {
  auto part = Part::new_();
  State next = part.state;
  for (const auto& [name, text] : texts) next.params.insert_or_assign(name, text);
  part.commit(std::move(next));
  return part;
}

// A sketch whose constraint 7 is a length dimension with the formula given.
std::uint64_t add_dimensioned_sketch(Part& part, std::string formula) {
  // The constraint and its formula must share the key 7, as that is what ties them together.
  // param_usage later reports this use as "d7".
  ombric_sketch::model::Sketch sketch;
  sketch.constraints.insert(7, ombric_sketch::model::Constraint::Length{1, 20});
  sketch.expressions.insert(7, std::move(formula));
  return part.add_sketch("", std::move(sketch), {});
}

// Covers bad names, reserved names, cycles, unknown parameters, values that aren't finite and
// broken syntax. The sentence is compared too, so a change of wording must be made here as well.
TEST(SetParam, RefusalsLeaveThePartAlone) {
  struct Case {
    // Set in the order given, and each must succeed, so a parameter has to come before its
    // readers: b before a = b * 2.
    std::vector<std::pair<const char*, const char*>> before;
    const char* name;
    const char* text;
    const char* sentence;
  };
  const Case cases[] = {
      {{}, "2w", "1", "2w is not a valid parameter name: start with a letter, then letters, digits or _"},
      {{}, "", "1", " is not a valid parameter name: start with a letter, then letters, digits or _"},
      {{}, "sin", "1", "sin is a function or unit name; pick another parameter name"},
      {{}, "mm", "1", "mm is a function or unit name; pick another parameter name"},
      {{}, "w", "w + 1", "parameter w: cycle: w -> w"},
      {{}, "w", "v + 1", "parameter w: unknown parameter v"},
      {{{"b", "3"}, {"a", "b * 2"}}, "b", "1/0", "parameter b: \u20181/0\u2019 is not finite"},
      {{{"b", "3"}, {"a", "b * 2"}}, "b", "a", "parameter b: cycle: a -> b -> a"},
      {{}, "w", "3 +", "parameter w: unexpected end of expression"},
  };
  for (const auto& c : cases) {
    // A new part for each case, so parameters from one case can't affect the next.
    auto part = Part::new_();
    for (const auto& [name, text] : c.before) ASSERT_TRUE(part.set_param(name, text));
    expect_refused(
        part, [&](Part& p) { return p.set_param(c.name, c.text); }, c.sentence);
  }
}

TEST(SetParam, StoresTrimmedTextsAndValidatesOnlyItsOwnEntry) {
  auto part = Part::new_();
  // Spaces are dropped at both ends but kept between the number and its unit.
  ASSERT_TRUE(part.set_param("w", "  10 mm  "));
  EXPECT_EQ(part.state.params->at("w"), "10 mm");
  EXPECT_EQ(part.undo.size(), 1u);
  // Other parameters that fail afterwards do not refuse the edit.
  ASSERT_TRUE(part.set_param("b", "4"));
  ASSERT_TRUE(part.set_param("a", "sqrt(b)"));
  // The new text of b is fine by itself, so the edit goes through although a = sqrt(b) worked at b
  // = 4 and has no value at b = -4. The failure shows up when a is evaluated.
  ASSERT_TRUE(part.set_param("b", "-4"));
  EXPECT_FALSE(part.param_values().at("a").has_value());
  // Names differing only in case live side by side when set this way.
  ASSERT_TRUE(part.set_param("W", "1"));
  // The four are w, b, a and W; w and W count as two.
  EXPECT_EQ(part.state.params->size(), 4u);
}

// A configuration overrides parameter texts while it is active. The edit changes the base text,
// but the values read back afterwards still come from the active configuration.
TEST(SetParam, ValidatesTheBaseTextsUnderAnActiveConfiguration) {
  auto part = with_params({{"w", "10"}, {"h", "1"}});
  const std::pair<std::string, std::string> wide[] = {{"w", "20"}};
  ASSERT_TRUE(part.set_config("wide", wide));
  ASSERT_TRUE(part.activate_config("wide"));
  EXPECT_EQ(part.param_values().at("w"), 20.0);
  EXPECT_EQ(part.param_quantities().at("w")->value, 20.0);
  // The configuration brings names of its own too.
  const std::pair<std::string, std::string> extra[] = {{"w", "20"}, {"only_here", "w + h"}};
  // Setting a configuration under an existing name replaces its entries, and it stays active:
  // only_here = w + h gives 20 + 1 = 21.
  ASSERT_TRUE(part.set_config("wide", extra));
  EXPECT_EQ(part.param_values().at("only_here"), 21.0);
  ASSERT_TRUE(part.set_param("h", "w / 2"));
  // Here w is the configuration's 20, so w / 2 is 10; the base text of w would have given 5.
  EXPECT_EQ(part.param_values().at("h"), 10.0);
}

// A clash is found without regard to case, and the sentence names the parameter already there,
// which is why asking for "B" reports b. New names aren't trimmed: " c" is refused for its leading
// space.
TEST(RenameParam, RefusalsLeaveThePartAlone) {
  auto part = with_params({{"a", "1"}, {"b", "2"}});
  expect_refused(
      part, [](Part& p) { return p.rename_param("x", "y"); }, "there is no parameter called x");
  expect_refused(
      part, [](Part& p) { return p.rename_param("a", "B"); }, "b is taken by another parameter; pick another name");
  expect_refused(
      part, [](Part& p) { return p.rename_param("a", "b"); }, "b is taken by another parameter; pick another name");
  expect_refused(
      part, [](Part& p) { return p.rename_param("a", " c"); },
      " c is not a valid parameter name: start with a letter, then letters, digits or _");
  expect_refused(
      part, [](Part& p) { return p.rename_param("a", "pi"); },
      "pi is a function or unit name; pick another parameter name");
  // The same name is success without a step; a change of case alone is a rename.
  const auto undo = part.undo.size();
  ASSERT_TRUE(part.rename_param("a", "a"));
  EXPECT_EQ(part.undo.size(), undo);
  // Ignoring case, the new name meets just the parameter being renamed, which doesn't count as a
  // clash.
  ASSERT_TRUE(part.rename_param("b", "B"));
  EXPECT_TRUE(part.state.params->contains("B"));
  EXPECT_FALSE(part.state.params->contains("b"));
}

// A use may sit in another parameter, a binding, a sketch formula, a configuration's names and
// texts, or a note. All of them must change in the same step, since any left behind would read a
// parameter that no longer exists.
TEST(RenameParam, RewritesEveryUseInOneStep) {
  // The name ww contains w but is a different parameter, so replacing by plain text search would
  // break t.
  auto part = with_params({{"w", "10"}, {"ww", "1"}, {"t", "w*2 + ww"}});
  const auto s = add_dimensioned_sketch(part, "w");
  const auto e = part.add("", extrude(s));
  ASSERT_TRUE(part.bind(e, "distance", "w/2"));
  const auto f = part.add("", extrude(s));
  // Here #3.w refers to a value of a feature, not to the parameter w, and ww is another name, so
  // this binding must come through unchanged.
  ASSERT_TRUE(part.bind(f, "distance", "#3.w + ww"));
  const std::pair<std::string, std::string> big[] = {{"w", "20"}, {"ww", "w + 1"}};
  // Holds both kinds of use in a configuration: w as the name being overridden, and w inside the
  // text for ww.
  ASSERT_TRUE(part.set_config("big", big));
  State noted = part.state;
  // Notes are keyed by parameter name, so the rename has to move this entry with its comment and
  // key flag intact.
  noted.param_notes["w"] = ParamNote{"overall width", true};
  part.commit(std::move(noted));
  const auto undo = part.undo.size();

  ASSERT_TRUE(part.rename_param("w", "width"));
  // One step for the whole rename, so a single undo brings back the old name everywhere.
  EXPECT_EQ(part.undo.size(), undo + 1);
  const auto& p = *part.state.params;
  EXPECT_EQ(p.at("t"), "width*2 + ww");
  EXPECT_EQ(p.at("width"), "10");
  EXPECT_FALSE(p.contains("w"));
  EXPECT_EQ(part.state.features[1].bindings.at("distance"), "width/2");
  EXPECT_EQ(part.state.features[2].bindings.at("distance"), "#3.w + ww");
  const auto& sketch = *part.state.features[0].kind.as<FeatureKind::Sketch>()->sketch;
  EXPECT_EQ(sketch.expressions[7], "width");
  EXPECT_EQ(part.state.configs->at("big").at("width"), "20");
  EXPECT_EQ(part.state.configs->at("big").at("ww"), "width + 1");
  EXPECT_EQ(part.state.param_notes.at("width"), (ParamNote{"overall width", true}));
  EXPECT_FALSE(part.state.param_notes.contains("w"));
  // The bound number still follows the renamed parameter.
  EXPECT_TRUE(part.set_param("width", "30"));
  // 30 / 2 = 15, read from the extrude's own field: the binding was evaluated again and its result
  // written into the feature.
  EXPECT_EQ(part.state.features[1].kind.fields()[0].value, 15.0);
}

TEST(RemoveParam, LeavesReadersToFail) {
  auto part = with_params({{"a", "b * 2"}, {"b", "3"}});
  // Gives b a note, so that the removal has one to clear away.
  ASSERT_TRUE(part.set_param_key("b", true));
  expect_refused(
      part, [](Part& p) { return p.remove_param("c"); }, "there is no parameter called c");
  // Removal isn't refused because a still reads b. The text of a stays as it is and fails at its
  // next evaluation.
  ASSERT_TRUE(part.remove_param("b"));
  EXPECT_FALSE(part.state.param_notes.contains("b"));
  EXPECT_EQ(part.param_values().at("a").error(), "parameter a: unknown parameter b");
}

// A note holds a comment and a key flag. It is dropped as soon as the comment is empty and the
// flag is off, so the map has no empty entries.
TEST(ParamKeys, NotesAreKeptOnlyWhileTheyHoldSomething) {
  auto part = with_params({{"a", "1"}, {"b", "2"}});
  expect_refused(
      part, [](Part& p) { return p.set_param_key("c", true); }, "there is no parameter called c");
  // No note and no key: nothing changes and no step is taken.
  const auto undo = part.undo.size();
  ASSERT_TRUE(part.set_param_key("a", false));
  EXPECT_EQ(part.undo.size(), undo);
  ASSERT_TRUE(part.set_param_key("a", true));
  EXPECT_EQ(part.state.param_notes.at("a"), (ParamNote{"", true}));
  ASSERT_TRUE(part.set_param_key("a", false));
  EXPECT_FALSE(part.state.param_notes.contains("a"));
  // A comment keeps its note when the key goes.
  State commented = part.state;
  commented.param_notes["b"] = ParamNote{"why", true};
  commented.param_notes["gone"] = ParamNote{"", true};  // a note without a parameter
  part.commit(std::move(commented));
  // The entry "gone" has its flag set but no parameter behind it, so it must not be listed.
  EXPECT_EQ(part.key_params(), std::vector<std::string_view>{"b"});
  ASSERT_TRUE(part.set_param_key("b", false));
  EXPECT_EQ(part.state.param_notes.at("b"), (ParamNote{"why", false}));
  EXPECT_TRUE(part.key_params().empty());
}

TEST(ParamUsage, UsesReadersFeaturesAndUnused) {
  // a repeats b both next to itself and after c, which shows how repeats are listed. f reads f0,
  // which doesn't exist until the next lines add it.
  auto part = with_params({{"a", "b + b + c + b"}, {"b", "1"}, {"c", "2"}, {"d", "3"}, {"e", "4"}, {"f", "f0"}});
  const std::pair<std::string, std::string> big[] = {{"c", "d * 2"}};
  ASSERT_TRUE(part.set_param("f0", "1"));
  // The configuration isn't activated, yet its text for c still counts as a use of d.
  ASSERT_TRUE(part.set_config("big", big));
  const auto s = add_dimensioned_sketch(part, "e + 1");
  const auto x = part.add("", extrude(s));
  ASSERT_TRUE(part.bind(x, "distance", "e * 2 + c"));

  const auto usage = part.param_usage("b");
  EXPECT_TRUE(usage.uses.empty());
  // a reads b three times but is listed once as a reader.
  EXPECT_EQ(usage.used_by, std::vector<std::string>{"a"});
  // Repeats directly after each other are merged while a later one is kept, so b + b + c + b lists
  // b, c, b.
  EXPECT_EQ(part.param_usage("a").uses, (std::vector<std::string>{"b", "c", "b"}));
  EXPECT_EQ(part.param_usage("d").used_by, std::vector<std::string>{"c"});
  // Uses in features come as the feature's id with the place of use: "d7" for the sketch's
  // constraint 7, and the field name for a binding.
  const std::vector<std::pair<std::uint64_t, std::string>> uses_of_e{{s, "d7"}, {x, "distance"}};
  EXPECT_EQ(part.param_usage("e").features, uses_of_e);
  EXPECT_EQ(part.param_references("e"), uses_of_e);
  EXPECT_TRUE(part.param_usage("nothing").uses.empty());
  // d is read only by a configuration's value; a and f read others but nothing reads them.
  EXPECT_EQ(part.unused_params(), (std::vector<std::string>{"a", "f"}));
}

TEST(EvalQuantity, ReadsParametersAndEveryFeature) {
  auto part = with_params({{"w", "4 mm"}, {"bad", "nope"}});
  State inch = part.state;
  // Results are counted in the part's unit, so inches make any missing conversion visible in the
  // numbers below.
  inch.meta.units = feature::LengthUnit::Inch;
  part.commit(std::move(inch));
  const auto e = part.add("", extrude(0, 2.0));
  // The distance of 2 is already in inches, the part's unit, so adding 1 in gives 3.
  const auto q = part.eval_quantity("#" + std::to_string(e) + ".distance + 1 in");
  ASSERT_TRUE(q.has_value());
  EXPECT_EQ(q->value, 3.0);
  EXPECT_EQ(q->dim, (params::Dim{1, 0}));
  // The text keeps its own unit: 4 mm is about 0.157 in an inch part.
  EXPECT_NEAR(part.eval_quantity("w")->value, 4.0 / 25.4, 1e-15);
  EXPECT_EQ(part.eval_quantity("v").error(), "unknown parameter v");
  // The error names the parameter that failed and then its cause, not merely the expression being
  // evaluated.
  EXPECT_EQ(part.eval_quantity("bad * 2").error(), "parameter bad: unknown parameter nope");
  EXPECT_EQ(part.eval_quantity("#99.distance").error(), "#99.distance must be the value of a feature before this one");
}

}  // namespace
}  // namespace ombric_part::part
