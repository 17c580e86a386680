// Equality of states and their records (field by field, doubles by ==), mate ends, source identity, the
// structural text of overrides and mate states, and the order helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "ombric_assembly/assembly.hpp"
#include "ombric_assembly/model.hpp"
#include "ombric_assembly/order.hpp"
#include "ombric_assembly/solver/solution.hpp"
#include "ombric_sketch/model.hpp"

namespace ombric_assembly {
namespace {

using model::ConnRef;
using model::End;
using model::Mate;
using model::MateKind;
using model::Override;
using model::Source;
using model::Target;

// Builds a mate whose ends differ in path and in target variant. Value, range, clocking and extra
// ends keep their defaults, so a test can change one of them and know it is the only difference.
Mate mate(std::uint64_t id, MateKind kind) {
  Mate m;
  m.id = id;
  m.kind = kind;
  m.a = ConnRef::adhoc({1}, Target::Named{"top"});
  m.b = ConnRef::adhoc({2}, Target::Lost{"face (feature #3, tag 7)"});
  return m;
}

// The common base state. Tests edit copies and address mates by index: 0 is the coincident mate
// with id 3, 1 is the distance mate with id 4 and the only one given a value.
assembly::State two_mates() {
  assembly::State s;
  s.id = "00000000000000ab";
  s.mates = {mate(3, MateKind::Coincident), mate(4, MateKind::Distance)};
  s.mates[1].value = 5.0;
  return s;
}

// Mates compare as a sequence, not a set: ids 3, 4 against 4, 3 are unequal though the records are
// the same.
TEST(StateEquality, MateOrderCounts) {
  const auto a = two_mates();
  auto b = a;
  EXPECT_EQ(a, b);
  std::swap(b.mates[0], b.mates[1]);
  EXPECT_NE(a, b);
}

TEST(StateEquality, NanValueNeverEqualsItsCopy) {
  auto a = two_mates();
  a.mates[1].value = std::numeric_limits<double>::quiet_NaN();
  const auto b = a;
  EXPECT_NE(a, b);
  // Comparing an object with itself rules out a shortcut by address in the equality: one NaN
  // inside must make the state unequal even to itself.
  EXPECT_NE(a, a);
}

TEST(StateEquality, SignedZerosAreEqual) {
  assembly::State a;
  model::Instance i;
  i.id = 1;
  i.source = Source::part("abc", "Bracket.part");
  a.instances.push_back(i);
  auto b = a;
  // The copy still has the default positive zeros here, so a comparison of bytes would fail where
  // == on doubles passes.
  b.instances[0].placement.o = {-0.0, -0.0, -0.0};
  b.instances[0].placement.x.y = -0.0;
  EXPECT_EQ(a, b);
  // No tolerance is applied: a coordinate as small as 1e-300 is still not 0.
  b.instances[0].placement.o.z = 1e-300;
  EXPECT_NE(a, b);
}

TEST(StateEquality, EveryFieldCounts) {
  const auto base = two_mates();
  // Each call edits a fresh copy of the base, so edits do not add up and every expectation tests
  // its own change alone.
  const auto differs = [&base](auto&& edit) {
    auto s = base;
    edit(s);
    return !(s == base);
  };
  EXPECT_TRUE(differs([](auto& s) { s.name = "Robot"; }));
  EXPECT_TRUE(differs([](auto& s) { s.mates[0].extra_ends.push_back(ConnRef{}); }));
  // Same text as the helper gives end b, but Named instead of Lost, so only the variant differs.
  EXPECT_TRUE(differs([](auto& s) { s.mates[0].b.target = Target::Named{"face (feature #3, tag 7)"}; }));
  EXPECT_TRUE(differs([](auto& s) { s.mates[0].range = std::pair{0.0, 1.0}; }));
  EXPECT_TRUE(differs([](auto& s) { s.mates[0].clocking = 0.5; }));
  EXPECT_TRUE(differs([](auto& s) { s.hidden.insert({1, 2}); }));
  EXPECT_TRUE(differs([](auto& s) { s.configurations["Light"] = {Override(Override::Suppress{3, true})}; }));
  EXPECT_TRUE(differs([](auto& s) { s.active_configuration = ""; }));
  EXPECT_TRUE(differs([](auto& s) { s.key_params.insert("Gap"); }));
  EXPECT_TRUE(differs([](auto& s) { s.kept_checks.push_back({}); }));
  EXPECT_TRUE(differs([](auto& s) { s.patterns.push_back({1, "", {2}, model::PatternKind::Mirror{}, {}}); }));
  EXPECT_TRUE(differs([](auto& s) { s.display_states["Shown"].colors[1] = {255, 0, 0}; }));
}

TEST(StateEquality, TargetsCompareByVariantAndText) {
  const Target named{Target::Named{"pin"}};
  const Target lost{Target::Lost{"pin"}};
  EXPECT_NE(named, lost);
  EXPECT_EQ(named, Target{Target::Named{"pin"}});
  // These index checks fix the order of the alternatives: Named 0, Adhoc 1, Lost 2. Reordering
  // them in the variant breaks the test even if equality still works.
  EXPECT_EQ(named.kind.index(), 0u);
  EXPECT_EQ(Target{Target::Adhoc{}}.kind.index(), 1u);
  EXPECT_EQ(lost.kind.index(), 2u);
}

// The sketch sits behind a shared pointer, so equality has to look at the sketch pointed to, with
// a null pointer equal to an empty sketch.
TEST(AsmCutEquality, SketchComparesByValue) {
  model::AsmCut a;
  a.id = 5;
  a.distance = 10.0;
  a.targets = {1};
  auto b = a;
  // No sketch reads as an empty one.
  b.sketch = std::make_shared<const ombric_sketch::model::Sketch>();
  EXPECT_EQ(a, b);
  ombric_sketch::model::Sketch circle;
  circle.add_circle(0.0, 0.0, 5.0);
  a.sketch = std::make_shared<const ombric_sketch::model::Sketch>(circle);
  EXPECT_NE(a, b);
  // A second allocation of the same circle: comparing pointers would call the cuts different here.
  b.sketch = std::make_shared<const ombric_sketch::model::Sketch>(circle);
  EXPECT_EQ(a, b);
  // Copies share the profile.
  const auto c = a;
  EXPECT_EQ(c.sketch.get(), a.sketch.get());
  EXPECT_EQ(c.profile().entities.size(), 1u);
  b.series = 9;
  EXPECT_NE(a, b);
}

// An end is returned as a pointer, null when the mate lacks it. A and B point at the mate's own
// members, while C and D depend on the extra ends: with one extra, C is found and D is still null.
TEST(MateEnds, LettersAndExtraEnds) {
  EXPECT_EQ(model::letter(End::A), "a");
  EXPECT_EQ(model::letter(End::B), "b");
  EXPECT_EQ(model::letter(End::C), "c");
  EXPECT_EQ(model::letter(End::D), "d");
  auto m = mate(1, MateKind::Coincident);
  EXPECT_EQ(m.end(End::A), &m.a);
  EXPECT_EQ(m.end(End::B), &m.b);
  EXPECT_EQ(m.end(End::C), nullptr);
  EXPECT_EQ(m.end(End::D), nullptr);
  m.kind = MateKind::Symmetric;
  m.extra_ends.push_back(ConnRef::adhoc({7, 8}, Target::Named{"mid"}));
  ASSERT_NE(m.end(End::C), nullptr);
  EXPECT_EQ(m.end(End::C)->path, (model::Path{7, 8}));
  EXPECT_EQ(m.end(End::D), nullptr);
}

TEST(Instances, NewInstanceDefaults) {
  const model::Instance i;
  EXPECT_FALSE(i.keep_accents);
  EXPECT_FALSE(i.follow_source);
  EXPECT_FALSE(i.color.has_value());
  EXPECT_FALSE(i.fixed);
  EXPECT_TRUE(i.flex.empty());
  EXPECT_EQ(i.placement, cadkernel::math::Frame{});
  const auto s = Source::part("abc", "parts/Bracket.part");
  const auto* part = std::get_if<Source::Part>(&s.kind);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->id, "abc");
  EXPECT_EQ(part->path, "parts/Bracket.part");
  EXPECT_FALSE(part->config.has_value());
}

// Two sources are the same when their ids match, whatever the path, the configuration or the
// choice between part and sub-assembly. A design part must also match in body, so {4, 0} and {4,
// 1} differ, and it never equals a plain part of the same id, asked from either side.
TEST(Sources, SameSourceForOrdinals) {
  const Source part = Source::part("abc", "a.part");
  const Source moved = Source::part("abc", "elsewhere/a.part");
  const Source sub = Source::Sub{"abc", "a.asm", false};
  const Source body1 = Source::DesignPart{"abc", "a.part", {4, 0}, std::nullopt};
  const Source body2 = Source::DesignPart{"abc", "a.part", {4, 1}, std::nullopt};
  EXPECT_TRUE(part.same_source(moved));
  EXPECT_TRUE(part.same_source(sub));
  EXPECT_FALSE(part.same_source(Source::part("abd", "a.part")));
  EXPECT_FALSE(part.same_source(body1));
  EXPECT_FALSE(body1.same_source(part));
  EXPECT_TRUE(body1.same_source(Source::DesignPart{"abc", "b.part", {4, 0}, "Light"}));
  EXPECT_FALSE(body1.same_source(body2));
}

TEST(StructuralText, Overrides) {
  EXPECT_EQ(Override(Override::Value{4, 2.5}).debug(), "Value { mate: 4, value: 2.5 }");
  EXPECT_EQ(Override(Override::PartConfig{7, std::nullopt}).debug(), "PartConfig { instance: 7, config: None }");
  // Quotes inside the string are escaped in the output, and the C++ literal escapes them once
  // more.
  EXPECT_EQ(Override(Override::PartConfig{7, "Long \"A\""}).debug(),
            "PartConfig { instance: 7, config: Some(\"Long \\\"A\\\"\") }");
  EXPECT_EQ(Override(Override::Suppress{3, true}).debug(), "Suppress { id: 3, suppressed: true }");
  EXPECT_EQ(Override(Override::Range{9, {-1.0, 0.25}}).debug(), "Range { mate: 9, range: (-1.0, 0.25) }");
  // The target is the id the override acts on, taken from the mate or the instance field depending
  // on the variant.
  EXPECT_EQ(Override(Override::Value{4, 3.0}).target(), 4u);
  EXPECT_EQ(Override(Override::PartConfig{7, std::nullopt}).target(), 7u);
}

TEST(StructuralText, MateStates) {
  using solver::MateState;
  EXPECT_EQ(MateState(MateState::Error{"pick an edge for the path"}).debug(), "Error(\"pick an edge for the path\")");
  EXPECT_EQ(MateState(MateState::Error{"a\nb"}).debug(), "Error(\"a\\nb\")");
  // The order matters: the loop expects each state's rank to equal its position here, and only the
  // first two, Satisfied and Redundant, to hold. A new state must be placed by its rank, with its
  // name at the same position below.
  const MateState states[] = {MateState::Satisfied{},   MateState::Redundant{}, MateState::Conflicting{},
                              MateState::Unsatisfied{}, MateState::Unsolved{},  MateState::Inactive{},
                              MateState::Driven{}};
  const char* names[] = {"Satisfied", "Redundant", "Conflicting", "Unsatisfied", "Unsolved", "Inactive", "Driven"};
  for (std::size_t i = 0; i < std::size(states); ++i) {
    EXPECT_EQ(states[i].debug(), names[i]);
    EXPECT_EQ(states[i].rank(), i);
    EXPECT_EQ(states[i].holds(), i < 2) << names[i];
  }
  EXPECT_FALSE(MateState(MateState::Error{""}).holds());
}

TEST(SolverRecords, EmptySolutionAndNanResiduals) {
  const solver::Solution empty;
  EXPECT_TRUE(empty.placements.empty() && empty.statuses.empty() && empty.dofs.empty() && empty.hanging.empty() &&
              empty.flexible.empty());
  EXPECT_EQ(empty.total_dof, 0u);
  solver::MateStatus setup{{}, solver::MateState::Inactive{}, 3, std::nan("")};
  // A NaN residual makes a status unequal to itself, as with mate values; the 0.0 residual below
  // compares normally.
  EXPECT_NE(setup, setup);
  solver::MateStatus solved{{}, solver::MateState::Satisfied{}, 3, 0.0};
  EXPECT_EQ(solved, solved);
}

TEST(Order, StablePermutation) {
  const std::vector<std::uint64_t> keys{5, 3, 5, 1};
  // The result lists positions, not ranks: key 1 is at 3, key 3 at 1, and the two 5s at 0 and 2
  // keep their input order.
  EXPECT_EQ(order::order(keys), (std::vector<std::size_t>{3, 1, 0, 2}));
  EXPECT_TRUE(order::order({}).empty());
  const std::vector<std::uint64_t> one{42};
  EXPECT_EQ(order::order(one), (std::vector<std::size_t>{0}));
}

TEST(Order, AgreesWithStableSortOfPairs) {
  // Keys from a small range repeat often; the answer is the positions of the sorted (key, position) pairs.
  std::uint64_t seed = 0x9e3779b97f4a7c15ull;
  // Round 0 covers empty input, and from 8 keys on a repeat is certain, since there are only 7
  // possible values.
  for (int round = 0; round < 50; ++round) {
    std::vector<std::uint64_t> keys(static_cast<std::size_t>(round));
    for (auto& k : keys) {
      // A fixed seed and wrapping unsigned arithmetic give the same keys on every run. The shift
      // below drops the low bits, which repeat with short periods in such a generator.
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      k = (seed >> 33) % 7;
    }
    std::vector<std::pair<std::uint64_t, std::size_t>> pairs;
    for (std::size_t i = 0; i < keys.size(); ++i) pairs.emplace_back(keys[i], i);
    // A plain sort is enough: pairs with equal keys fall back to the position, which is exactly
    // the stable order.
    std::ranges::sort(pairs);
    const auto p = order::order(keys);
    ASSERT_EQ(p.size(), keys.size());
    for (std::size_t i = 0; i < p.size(); ++i) EXPECT_EQ(p[i], pairs[i].second);
  }
}

TEST(Order, Reorder) {
  std::vector<std::string> items{"a", "b", "c", "d"};
  // Entry i names the old position of the new item i, the same direction as the result of order().
  // The inverse permutation would give c, b, d, a, so the test tells the two apart.
  const std::vector<std::size_t> p{3, 1, 0, 2};
  order::reorder(items, std::span<const std::size_t>(p));
  EXPECT_EQ(items, (std::vector<std::string>{"d", "b", "a", "c"}));
  // Repeated positions are skipped and unlisted items dropped.
  std::vector<std::string> more{"a", "b", "c"};
  // The first 2 takes "c", the second adds nothing, 0 takes "a", and "b" is never named, so three
  // items shrink to two.
  const std::vector<std::size_t> q{2, 2, 0};
  order::reorder(more, std::span<const std::size_t>(q));
  EXPECT_EQ(more, (std::vector<std::string>{"c", "a"}));
}

}  // namespace
}  // namespace ombric_assembly
