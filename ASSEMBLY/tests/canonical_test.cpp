// The canonical form: derived frames and clocking, dropped references, groups at one placement, the
// active display state, and idempotence over generated states.
#include <gtest/gtest.h>

#include <random>

#include "assembly_fixture.hpp"
#include "ombric_assembly/assembly.hpp"

namespace ombric_assembly {
namespace {

using assembly::State;
using model::ConnRef;
using model::MateKind;
using model::Target;

// Every instance is one body of the same Chassis design, with its id as the body's index. The x
// offset differs where a test needs to see which instances were moved.
model::Instance canon_instance(std::uint64_t id, double x) {
  model::Instance i;
  i.id = id;
  i.source = model::Source::DesignPart{"chs", "parts/Chassis.part", {3, static_cast<std::uint32_t>(id)}, {}};
  i.placement.o = {x, 0.0, 0.0};
  i.ordinal = 1;
  return i;
}

// Sets clocking on any kind, so a test can see where canonical clears it. The ends name instances
// 1 and 2, whether or not the state has them.
model::Mate canon_mate(std::uint64_t id, MateKind kind) {
  auto m = fixture::mate_between(id, kind, {1}, {2});
  m.clocking = 0.75;
  return m;
}

model::ComponentPattern canon_pattern(std::uint64_t id) {
  return {id, "", {1}, model::PatternKind::Linear{{1.0, 0.0, 0.0}, 5.0, 2}, {}};
}

// y is worked out as z cross x and not normalised: z = (0, 0, 3) and x = (2, 0, 0) give (0, 6, 0),
// whatever was stored. Flexible frames and cut planes get the same treatment; z = (1, 0, 0) and x
// = (0, 1, 0) give (0, 0, 1).
TEST(Canonical, ScaledAxesGiveAnUnnormalisedY) {
  State s;
  s.instances = {canon_instance(1, 0.0)};
  s.instances[0].placement.x = {2.0, 0.0, 0.0};
  s.instances[0].placement.z = {0.0, 0.0, 3.0};
  s.instances[0].placement.y = {0.0, 9.0, 9.0};
  // Copied once the axes are set, so the flexible frame also starts with the y that has to be
  // replaced.
  s.instances[0].flex = {{{7}, s.instances[0].placement}};
  model::AsmCut cut;
  cut.plane.x = {0.0, 1.0, 0.0};
  cut.plane.z = {1.0, 0.0, 0.0};
  s.cuts = {cut};
  assembly::canonical(s);
  EXPECT_EQ(s.instances[0].placement.y, (model::Vec3{0.0, 6.0, 0.0}));
  EXPECT_EQ(s.instances[0].placement.x, (model::Vec3{2.0, 0.0, 0.0}));
  EXPECT_EQ(s.instances[0].flex[0].second.y, (model::Vec3{0.0, 6.0, 0.0}));
  EXPECT_EQ(s.cuts[0].plane.y, (model::Vec3{0.0, 0.0, 1.0}));
}

TEST(Canonical, ClockingOnlyForFastenedAndBindingsOnlyForValues) {
  State s;
  s.instances = {canon_instance(1, 0.0), canon_instance(2, 0.0)};
  s.mates = {canon_mate(3, MateKind::Fastened), canon_mate(4, MateKind::Revolute), canon_mate(5, MateKind::Distance),
             canon_mate(6, MateKind::Coincident)};
  // None of these mates has a value, so the kind decides: Distance keeps its binding, Coincident
  // loses it, and 42 names no mate.
  s.mate_exprs = {{5, "Gap"}, {6, "Gap"}, {42, "Gap"}};
  assembly::canonical(s);
  EXPECT_EQ(s.mates[0].clocking, 0.75);
  EXPECT_EQ(s.mates[1].clocking, 0.0);
  EXPECT_EQ(s.mate_exprs, (std::map<std::uint64_t, std::string>{{5, "Gap"}}));
}

// Instance 4 doesn't exist and is dropped from the group; 2 and 3 then take the placement of 1,
// the first member. The other group is left with one member, which is too few, so it goes.
TEST(Canonical, GroupLosingAMemberKeepsTheRestAtTheFirstPlacement) {
  State s;
  s.instances = {canon_instance(1, 1.0), canon_instance(2, 2.0), canon_instance(3, 3.0), canon_instance(5, 5.0)};
  s.groups = {model::Group{"g", {1, 4, 2, 3}, 9}, model::Group{"one", {5, 44}, 10}};
  assembly::canonical(s);
  ASSERT_EQ(s.groups.size(), 1u);
  EXPECT_EQ(s.groups[0].members, (std::vector<std::uint64_t>{1, 2, 3}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s.instances[i].placement.o.x, 1.0);
  EXPECT_EQ(s.instances[3].placement.o.x, 5.0);  // its group is gone, its place kept
}

// The first member is the pattern 7 and not an instance, so there is no instance placement to hand
// on to 1 and 2.
TEST(Canonical, GroupLedByAPatternMovesNothing) {
  State s;
  s.instances = {canon_instance(1, 1.0), canon_instance(2, 2.0)};
  s.patterns = {canon_pattern(7)};
  s.groups = {model::Group{"g", {7, 1, 2}, 9}};
  assembly::canonical(s);
  EXPECT_EQ(s.groups[0].members.size(), 3u);
  EXPECT_EQ(s.instances[1].placement.o.x, 2.0);
}

// Without instances these ids lead nowhere. Check 11 loses all of its scope and goes with it.
// Check 12 never had a scope, so it stays and loses just its ignored pairs.
TEST(Canonical, EmptyAssemblyDropsEveryReference) {
  State s;
  s.envelopes = {1, 2};
  s.groups = {model::Group{"g", {1, 2}, 9}};
  s.display_states["Shown"] = model::DisplayState{{{1}, {2, 3}, {}}, {{1, {255, 0, 0}}}};
  kept::KeptCheck scoped;
  scoped.id = 11;
  scoped.name = "A";
  scoped.scope = {{1}};
  kept::KeptCheck everything;
  everything.id = 12;
  everything.name = "B";
  everything.ignored_pairs = {{{1}, {2}}, {{}, {}}};
  s.kept_checks = {scoped, everything};
  s.mates = {canon_mate(3, MateKind::Coincident)};
  // Mate ends are treated differently: they keep pointing at missing instances, which
  // assembly::check then reports.
  const auto ends = s.mates[0];
  assembly::canonical(s);
  EXPECT_TRUE(s.envelopes.empty());
  EXPECT_TRUE(s.groups.empty());
  EXPECT_TRUE(s.display_states.at("Shown").hidden.empty());
  EXPECT_TRUE(s.display_states.at("Shown").colors.empty());
  ASSERT_EQ(s.kept_checks.size(), 1u);
  EXPECT_EQ(s.kept_checks[0].id, 12u);
  EXPECT_TRUE(s.kept_checks[0].ignored_pairs.empty());
  EXPECT_EQ(s.mates[0].a, ends.a);
  EXPECT_EQ(s.mates[0].b, ends.b);
}

// Gone is no parameter of the assembly, so it leaves the key names and the configurations' values.
// Light's entry is then empty and goes, as does that of Nowhere, which is no configuration. Light
// itself remains a configuration.
TEST(Canonical, ParametersOfConfigurations) {
  State s;
  s.params = {{"Gap", "2 mm"}};
  s.key_params = {"Gap", "Gone"};
  s.configurations = {{"Light", {}}, {"Heavy", {}}};
  s.config_params = {{"Light", {{"Gone", "1"}}}, {"Heavy", {{"Gap", "3 mm"}, {"Gone", "1"}}}, {"Nowhere", {{"Gap", "1"}}}};
  assembly::canonical(s);
  EXPECT_EQ(s.key_params, (std::set<std::string, std::less<>>{"Gap"}));
  ASSERT_EQ(s.config_params.size(), 1u);
  EXPECT_EQ(s.config_params.at("Heavy"), (assembly::Texts{{"Gap", "3 mm"}}));
  EXPECT_EQ(s.configurations.size(), 2u);
}

// The active state is overwritten from the assembly: its hidden {2} becomes {1}, and red on
// instance 1 becomes blue on 2. Other isn't active and keeps its own set.
TEST(Canonical, ActiveDisplayStateFollowsTheAssembly) {
  State s;
  s.instances = {canon_instance(1, 0.0), canon_instance(2, 0.0)};
  s.instances[1].color = model::Color{0, 0, 255};
  s.hidden = {{1}};
  s.display_states["Shown"] = model::DisplayState{{{2}}, {{1, {255, 0, 0}}}};
  s.display_states["Other"] = model::DisplayState{{{2}}, {}};
  // Copied before a state is made active, to show that Shown then keeps its stored colour.
  auto inactive = s;
  s.active_display_state = "Shown";
  assembly::canonical(s);
  EXPECT_EQ(s.display_states.at("Shown").hidden, s.hidden);
  EXPECT_EQ(s.display_states.at("Shown").colors, (std::map<std::uint64_t, model::Color>{{2, {0, 0, 255}}}));
  EXPECT_EQ(s.display_states.at("Other").hidden, (std::set<model::Path>{{2}}));
  assembly::canonical(inactive);
  EXPECT_EQ(inactive.display_states.at("Shown").colors.size(), 1u);
}

// States with dangling references of every kind: a second run changes nothing.
State generated_state(std::mt19937_64& rng) {
  // Draws from 1 to n, both included, so ids from pick(10) can repeat or name nothing.
  const auto pick = [&rng](std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(1, n)(rng); };
  State s;
  // The bound is drawn anew before each pass, which makes long runs rarer. The first pass always
  // runs, since pick gives at least 1; the loops below that start at 0 work the same way.
  for (std::uint64_t i = 1; i <= pick(6); ++i) {
    auto inst = canon_instance(pick(10), static_cast<double>(pick(9)));
    // x and z are neither of unit length nor at right angles, so y has to be worked out from
    // uneven axes.
    inst.placement.x = {static_cast<double>(pick(3)), 0.5, 0.0};
    inst.placement.z = {0.0, 0.25, static_cast<double>(pick(3))};
    if (pick(2) == 1) inst.color = model::Color{1, 2, static_cast<std::uint8_t>(pick(200))};
    s.instances.push_back(inst);
  }
  if (pick(2) == 1) s.patterns.push_back(canon_pattern(pick(10)));
  // Groups share no member (the check refuses that; the last group would win only on a second run).
  std::set<std::uint64_t> grouped;
  for (std::uint64_t g = 0; g < pick(3); ++g) {
    // Group ids run from 20 to 22, clear of the drawn ids 1 to 10.
    model::Group group{"g", {}, 20 + g};
    for (std::uint64_t m = 0; m < pick(4); ++m)
      if (const auto id = pick(10); grouped.insert(id).second) group.members.push_back(id);
    s.groups.push_back(group);
  }
  for (std::uint64_t e = 0; e < pick(4); ++e) s.envelopes.insert(pick(10));
  for (std::uint64_t m = 0; m < pick(4); ++m) {
    auto mate = canon_mate(30 + m, static_cast<MateKind>(pick(28) - 1));
    s.mates.push_back(mate);
    // Mates are numbered from 30, bindings are drawn from 31 to 35, so some bindings name no mate.
    s.mate_exprs[30 + pick(5)] = "Gap";
  }
  s.hidden = {{pick(10)}};
  s.display_states["Shown"] = model::DisplayState{{{pick(10)}, {}}, {{pick(10), {1, 1, 1}}}};
  if (pick(2) == 1) s.active_display_state = "Shown";
  s.params = {{"Gap", "1"}};
  s.key_params = {"Gap", "Other"};
  s.configurations["Light"] = {};
  s.config_params = {{"Light", {{"Gap", "2"}, {"Other", "1"}}}, {"Gone", {{"Gap", "2"}}}};
  kept::KeptCheck k;
  k.id = 50;
  k.name = "k";
  if (pick(2) == 1) k.scope = {{pick(10), pick(10)}};
  k.ignored_pairs = {{{pick(10)}, {pick(10)}}};
  s.kept_checks = {k};
  return s;
}

TEST(Canonical, TwiceIsOnce) {
  // The fixed seed repeats the same 300 states on every run with one standard library; the
  // distribution's results may differ in another.
  std::mt19937_64 rng(123);
  for (int round = 0; round < 300; ++round) {
    auto once = generated_state(rng);
    assembly::canonical(once);
    auto twice = once;
    assembly::canonical(twice);
    ASSERT_EQ(once, twice) << "round " << round;
  }
}

}  // namespace
}  // namespace ombric_assembly
