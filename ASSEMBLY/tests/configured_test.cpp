// Configurations applied: parameter values, bound values, overrides in order, refusals with the
// configuration's name, and the effective assembly.
#include <gtest/gtest.h>

#include "assembly_fixture.hpp"
#include "ombric_assembly/assembly.hpp"

namespace ombric_assembly {
namespace {

using assembly::Assembly;
using assembly::State;
using model::MateKind;
using model::Override;

// Parts 1 and 2, a sub-assembly 3, distance mate 5 bound to Gap, coincident mate 6, cut 7.
Assembly configurable() {
  // Instances, mates and cuts draw their ids from one sequence. Id 4 is left unused, so tests can
  // name it as an item that does not exist.
  Assembly a;
  a.state.id = "00000000000000ab";
  for (std::uint64_t id = 1; id <= 3; ++id) {
    model::Instance i;
    i.id = id;
    i.ordinal = 1;
    i.source = id == 3 ? model::Source(model::Source::Sub{"sub", "arm.assembly", false})
                       : model::Source::part("doc" + std::to_string(id), "p" + std::to_string(id) + ".part");
    a.state.instances.push_back(i);
  }
  a.state.mates = {fixture::mate_between(5, MateKind::Distance, {1}, {2}),
                   fixture::mate_between(6, MateKind::Coincident, {1}, {2})};
  a.state.mates[0].value = 4.0;
  model::AsmCut cut;
  cut.id = 7;
  cut.targets = {1};
  cut.distance = 2.0;
  a.state.cuts = {cut};
  a.state.params = {{"Gap", "4 mm"}, {"Twice", "Gap * 2"}};
  a.state.mate_exprs = {{5, "Twice"}};
  // Agrees with the binding: Gap is 4 mm, so Twice gives 8. Comparisons against the unconfigured
  // state rely on this match.
  a.state.mates[0].value = 8.0;
  // One past the highest id in use, the cut's 7.
  a.next = 8;
  return a;
}

TEST(Configured, ParameterValuesAndOverridesInOrder) {
  auto a = configurable();
  // The range override below needs a mate kind with limits; a distance mate, for one, refuses a
  // range.
  a.state.mates[1].kind = MateKind::Slider;
  a.state.configurations["Long"] = {Override::Suppress{1, true}, Override::Suppress{6, true},
                                    Override::Suppress{7, true}, Override::PartConfig{2, "Wide"},
                                    Override::Range{6, {1.0, 2.0}}};
  // Only Gap is replaced. Twice keeps its expression and now gives 2 × 10 = 20, which reaches mate
  // 5 through its binding.
  a.state.config_params["Long"] = {{"Gap", "10 mm"}};
  a.state.active_configuration = "Long";
  const auto s = a.state.configured("Long", {});
  ASSERT_TRUE(s) << s.error();
  EXPECT_FALSE(s->active_configuration);
  EXPECT_EQ(s->params.at("Gap"), "10 mm");
  EXPECT_EQ(s->mates[0].value, 20.0);  // follows Twice through the new Gap
  EXPECT_TRUE(s->instances[0].suppressed);
  EXPECT_TRUE(s->mates[1].suppressed);
  EXPECT_TRUE(s->cuts[0].suppressed);
  EXPECT_EQ(std::get<model::Source::Part>(s->instances[1].source.kind).config, "Wide");
  EXPECT_EQ(s->mates[1].range, (std::pair{1.0, 2.0}));
  EXPECT_EQ(a.state.mates[0].value, 8.0);  // the source state is untouched
}

TEST(Configured, LaterValueWinsAndBeatsTheBinding) {
  auto a = configurable();
  // The binding alone would give 2 × 1 = 2, so 6.5 shows both that overrides are applied after
  // bound values and that the last override for a mate wins.
  a.state.configurations["X"] = {Override::Value{5, 3.0}, Override::Value{5, 6.5}};
  a.state.config_params["X"] = {{"Gap", "1 mm"}};
  const auto s = a.state.configured("X", {});
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->mates[0].value, 6.5);
  // The override replaces the value only; the binding itself stays in the state.
  EXPECT_EQ(s->mate_exprs.at(5), "Twice");
}

TEST(Configured, WithoutOverridesOnlyTheActiveNameGoes) {
  auto a = configurable();
  a.state.configurations["Plain"] = {};
  a.state.active_configuration = "Plain";
  // Whole states are compared, so a change to any compared field other than the active name would
  // fail the test.
  auto expected = a.state;
  expected.active_configuration.reset();
  EXPECT_EQ(a.state.configured("Plain", {}), expected);
  // With no configuration named, the state comes back unchanged, and even the active name stays
  // set.
  EXPECT_EQ(a.state.configured(std::nullopt, {}), a.state);
}

TEST(Configured, Refusals) {
  // The sentence "names no such item" covers unused ids, such as 4 and 12, and also ids of the
  // wrong sort: 7 is a cut, 1 is an instance and 3 is a sub-assembly, which takes no part
  // configuration. The name asked for is matched exactly, so a trailing space makes it unknown.
  const struct {
    std::vector<Override> overrides;
    const char* asked;
    const char* sentence;
  } rows[] = {
      {{}, "Light ", "no configuration `Light `"},
      {{Override::PartConfig{7, std::nullopt}}, "X",
       "configuration `X`: PartConfig { instance: 7, config: None } names no such item"},
      {{Override::PartConfig{3, "A"}}, "X",
       "configuration `X`: PartConfig { instance: 3, config: Some(\"A\") } names no such item"},
      {{Override::Suppress{12, true}}, "X", "configuration `X`: Suppress { id: 12, suppressed: true } names no such item"},
      {{Override::Value{1, 2.5}}, "X", "configuration `X`: Value { mate: 1, value: 2.5 } names no such item"},
      {{Override::Range{4, {0.0, 90.0}}}, "X", "configuration `X`: Range { mate: 4, range: (0.0, 90.0) } names no such item"},
      {{Override::Value{6, 1.0}}, "X", "configuration `X`: mate 6: coincident takes no value"},
      {{Override::Range{5, {0.0, 1.0}}}, "X", "configuration `X`: mate 5: only limits take a range"},
  };
  for (const auto& row : rows) {
    auto a = configurable();
    a.state.configurations["X"] = row.overrides;
    const auto s = a.state.configured(row.asked, {});
    ASSERT_FALSE(s) << row.sentence;
    EXPECT_EQ(s.error(), row.sentence);
  }
  auto a = configurable();
  a.state.configurations["X"] = {};
  // Nothing is overridden here: the changed parameter alone causes the refusal. Twice becomes 2 ×
  // 1 deg, an angle, and the distance mate bound to it needs a length.
  a.state.config_params["X"] = {{"Gap", "1 deg"}};
  EXPECT_EQ(a.state.configured("X", {}).error(),
            "configuration `X`: Distance = Twice is an angle; Distance takes a length");
}

TEST(Configured, AssemblyKeepsItsIdsAndDesignsButNoHistory) {
  auto a = configurable();
  a.state.configurations["X"] = {Override::Suppress{2, true}};
  // Each field set from here on differs from its default, so the checks below can tell a copied
  // field from a reset one.
  a.undo.push_back({a.state, std::nullopt, std::nullopt});
  a.revision = 4;
  a.check_results[9] = {};
  a.last_paths[1] = "/designs/p1.part";
  a.taken.emplace();
  a.old_names = true;
  const auto c = a.configured("X");
  ASSERT_TRUE(c) << c.error();
  EXPECT_TRUE(c->state.instances[1].suppressed);
  // The next id carries over, so items added to the configured assembly do not reuse ids already
  // taken.
  EXPECT_EQ(c->next, 8u);
  EXPECT_EQ(c->last_paths, a.last_paths);
  EXPECT_EQ(c->taken, a.taken);
  EXPECT_TRUE(c->old_names);
  EXPECT_TRUE(c->undo.empty());
  EXPECT_EQ(c->revision, 0u);
  EXPECT_TRUE(c->check_results.empty());
}

TEST(Effective, BorrowsWithoutAnActiveConfiguration) {
  auto a = configurable();
  a.state.configurations["X"] = {Override::Suppress{2, true}};
  const auto plain = a.effective();
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->borrowed());
  // The result refers to the assembly itself and not to a copy, so that assembly must outlive it.
  EXPECT_EQ(&**plain, &a);

  a.state.active_configuration = "X";
  const auto configured = a.effective();
  ASSERT_TRUE(configured) << configured.error();
  // An active configuration needs a changed state, so the result holds its own assembly and the
  // source keeps instance 2 unsuppressed.
  EXPECT_FALSE(configured->borrowed());
  EXPECT_TRUE((*configured)->state.instances[1].suppressed);
  // The configured assembly has nothing active: its own effective is itself.
  const auto again = (**configured).effective();
  ASSERT_TRUE(again);
  EXPECT_EQ(&**again, &**configured);
}

// The designs changed after the last edit: the configuration no longer applies, and effective says why.
TEST(Effective, ConfigurationThatNoLongerAppliesGivesItsSentence) {
  auto a = configurable();
  a.state.configurations["X"] = {};
  // The configuration exists but its parameter cannot be evaluated. The result is an error, with
  // no silent return to the unconfigured assembly.
  a.state.config_params["X"] = {{"Gap", "Plate.Gap / 0"}};
  a.state.active_configuration = "X";
  a.state.params["Twice"] = "Gap * 2";
  const auto e = a.effective();
  ASSERT_FALSE(e);
  // Only the prefix is fixed here; the rest of the sentence comes from the failed evaluation.
  EXPECT_TRUE(e.error().starts_with("configuration `X`: ")) << e.error();
  a.state.active_configuration = "Gone";
  // A missing name gives the same sentence as asking for it directly, without the configuration
  // prefix.
  EXPECT_EQ(a.effective().error(), "no configuration `Gone`");
}

}  // namespace
}  // namespace ombric_assembly
