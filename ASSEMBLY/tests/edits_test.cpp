// The edit operations of an assembly document, the labels of instances, and random edit sequences
// undone back to the start.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include <fmt/format.h>

#include "assembly_fixture.hpp"
#include "ombric_assembly/assembly.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/starters.hpp"

namespace ombric_assembly {
namespace {

using assembly::Assembly;
using assembly::State;
using model::ConnRef;
using model::MateKind;
using model::Source;
using model::Target;

// The two sources differ in their id as well as their path. Ordinals count separately for each
// source, so mixing both helpers gives two independent runs of numbers.
Source bracket() { return Source::part("brk", "parts/Bracket.part"); }
Source plate() { return Source::part("plt", "parts/Plate.part"); }

TEST(Insert, FirstIsFixedAndOrdinalsCountUp) {
  auto a = Assembly::new_();
  // The blanks around the name are trimmed before it is stored. Being first in an empty document
  // is what makes this instance fixed.
  const auto first = a.insert("  Left bracket ", bracket(), {});
  const auto second = a.insert("", bracket(), {});
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(a.state.instances[0].fixed);
  EXPECT_FALSE(a.state.instances[1].fixed);
  EXPECT_EQ(a.state.instances[0].name, "Left bracket");
  EXPECT_EQ(a.state.instances[0].ordinal, 1u);
  EXPECT_EQ(a.state.instances[1].ordinal, 2u);
  // With the first bracket gone, the remaining one still holds ordinal 2, so the next insert gets
  // 3 and no label is used for a second part.
  ASSERT_TRUE(a.remove(*first));
  ASSERT_TRUE(a.insert("", bracket(), {}));
  EXPECT_EQ(a.state.instances.back().ordinal, 3u);  // one past the largest, not the first free
  EXPECT_EQ(assembly::display_label(a.state.instances.back()), "Bracket \u00b7 3");
}

TEST(InsertDesign, PlacesEveryPartAsOneGroupInOneStep) {
  auto chassis = ombric_part::starters::chassis();
  chassis.rebuild();
  auto a = Assembly::new_();
  model::Frame at;
  at.o = {5.0, 0.0, 0.0};
  // The three parts share the frame given here, since their positions relative to each other
  // already lie in the design's geometry. They are inserted with their group in a single
  // transaction, so one undo below clears them all.
  const auto placed = a.insert_design(chassis, "parts/Chassis.part", at);
  ASSERT_TRUE(placed) << placed.error();
  ASSERT_EQ(placed->instances.size(), 3u);
  ASSERT_TRUE(placed->group);
  EXPECT_EQ(a.undo.size(), 1u);
  ASSERT_EQ(a.state.groups.size(), 1u);
  EXPECT_EQ(a.state.groups[0].name, "Chassis");
  EXPECT_EQ(a.state.groups[0].members, placed->instances);
  std::vector<std::string> labels;
  for (const auto& i : a.state.instances) {
    EXPECT_EQ(i.placement, at);
    labels.push_back(assembly::display_label(i));
    // Each instance refers back to the same design by its id, and the parts are told apart within
    // that source.
    EXPECT_EQ(std::get<Source::DesignPart>(i.source.kind).id, chassis.state.meta.id);
  }
  // These labels carry no number because a design part with ordinal 1 shows its bare name.
  EXPECT_EQ(labels, (std::vector<std::string>{"Chassis plate", "Motor mount L", "Motor mount R"}));
  EXPECT_TRUE(a.undo_edit());
  EXPECT_TRUE(a.state.instances.empty());

  // A new design has no parts, and the insert reports that instead of recording an empty group.
  auto empty = ombric_part::part::Part::new_();
  empty.state.meta.name = "Bracket";
  EXPECT_EQ(a.insert_design(empty, "parts/Bracket.part", {}).error(), "Bracket has no parts to place");
}

TEST(Duplicate, CopiesMatesBetweenCopiesAndCountsTheRest) {
  auto a = Assembly::new_();
  ASSERT_TRUE(a.insert("", bracket(), {}));  // 1, fixed
  ASSERT_TRUE(a.insert("", plate(), {}));    // 2
  ASSERT_TRUE(a.insert("", plate(), {}));    // 3
  ASSERT_TRUE(a.add_mate(fixture::mate_between(0, MateKind::Distance, {1}, {2}, 4.0)));  // 4
  ASSERT_TRUE(a.add_mate(fixture::mate_between(0, MateKind::Coincident, {2}, {3})));     // 5
  ASSERT_TRUE(a.transact_as([](State& s) -> std::expected<void, std::string> {
    // Gap evaluates to 4 mm, the value mate 4 already has, so the binding leaves the distance as
    // it is. The envelope on instance 1 is there to see whether its copy inherits it.
    s.params = {{"Gap", "4 mm"}};
    s.mate_exprs = {{4, "Gap"}};
    s.envelopes = {1};
    return {};
  }));
  // Instance 1 is listed twice but copied once. The copies take 6 and 7, then mate 4, which joins
  // the two originals, is copied as 8. Mate 5 reaches instance 3 outside the selection, so it is
  // counted in left_out and not copied.
  const std::uint64_t both[] = {1, 2, 1};
  const auto copied = a.duplicate(both, {0.0, 10.0, 0.0});
  ASSERT_TRUE(copied) << copied.error();
  EXPECT_EQ(copied->copies, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{1, 6}, {2, 7}}));
  EXPECT_EQ(copied->mates, (std::vector<std::uint64_t>{8}));
  EXPECT_EQ(copied->left_out, 1u);
  // The copy of the fixed bracket comes out free, or the shifted part could not be moved by its
  // copied mate. It is the second bracket, so its ordinal is 2, while the copied plate is the
  // third of its source.
  const auto& copy = a.state.instances[3];
  EXPECT_FALSE(copy.fixed);
  EXPECT_EQ(copy.ordinal, 2u);
  EXPECT_EQ(copy.placement.o.y, 10.0);
  EXPECT_TRUE(a.state.envelopes.contains(6));
  // Both ends of the copied mate point at the copies, not at the originals, and the binding to Gap
  // comes along under the new mate id.
  EXPECT_EQ(a.state.mates.back().a.path, (model::Path{6}));
  EXPECT_EQ(a.state.mates.back().b.path, (model::Path{7}));
  EXPECT_EQ(a.state.mate_exprs.at(8), "Gap");
  EXPECT_EQ(a.state.instances[4].ordinal, 3u);

  const auto next = a.next;
  // 9 is the id the first copy would take: it must not answer for the missing instance.
  const std::uint64_t missing[] = {1, 9};
  const auto refused = a.duplicate(missing, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "no part 9 here to duplicate");
  // The refusal gives back any id it may have drawn, so the next edit starts from the same number.
  EXPECT_EQ(a.next, next);
}

TEST(Remove, DropsWhatNamesTheInstance) {
  auto a = Assembly::new_();
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(a.insert("", plate(), {}));  // 1, 2, 3
  // Instance 2 is the pattern's sole seed, so removing it leaves the pattern nothing to repeat.
  const std::uint64_t seed[] = {2};
  const auto pattern = a.add_pattern(seed, model::PatternKind::Linear{{1, 0, 0}, 10.0, 3});  // 4
  ASSERT_TRUE(a.add_mate(fixture::mate_between(0, MateKind::Coincident, {1}, {3})));                       // 5
  // This end names instance 2 indirectly, as the seed inside copy 2 of the pattern. Looking at the
  // first id of a path alone would miss it.
  ASSERT_TRUE(a.add_mate(fixture::mate_between(0, MateKind::Coincident, {1}, {*pattern, 2, 2})));          // 6
  ASSERT_TRUE(a.transact_as([](State& s) -> std::expected<void, std::string> {
    model::AsmCut cut;
    cut.id = 20;
    // The cut has a second target, so it must survive the removal with target 3 left, unlike the
    // pattern.
    cut.targets = {2, 3};
    cut.distance = 1.0;
    s.cuts = {cut};
    s.hidden = {{2}, {3}};
    // The overrides cover an instance that stays (3), a mate that goes with the pattern (6), the
    // removed instance itself (2) and a cut that stays (20). Only 3 and 20 may remain, because an
    // override must not name an id that is gone.
    s.configurations["Light"] = {model::Override::Suppress{3, true}, model::Override::Suppress{6, true},
                                 model::Override::Suppress{2, true}, model::Override::Suppress{20, true}};
    return {};
  }));
  ASSERT_TRUE(a.remove(2));
  EXPECT_TRUE(a.state.patterns.empty());
  ASSERT_EQ(a.state.mates.size(), 1u);  // the mate on the pattern copy went with its seed
  EXPECT_EQ(a.state.mates[0].id, 5u);
  ASSERT_EQ(a.state.cuts.size(), 1u);
  EXPECT_EQ(a.state.cuts[0].targets, (std::vector<std::uint64_t>{3}));
  EXPECT_EQ(a.state.hidden, (std::set<model::Path>{{3}}));
  EXPECT_EQ(a.state.configurations.at("Light"),
            (std::vector<model::Override>{model::Override::Suppress{3, true}, model::Override::Suppress{20, true}}));
  // A second removal finds nothing and is refused by id, here for an instance and below for a
  // mate.
  EXPECT_EQ(a.remove(2).error(), "no instance 2");

  ASSERT_TRUE(a.remove_mate(5));
  EXPECT_EQ(a.remove_mate(5).error(), "no mate 5");
}

TEST(ReplaceComponent, AdhocEndsBecomeLost) {
  auto a = Assembly::new_();
  ASSERT_TRUE(a.insert("", bracket(), {}));
  ASSERT_TRUE(a.insert("", plate(), {}));
  auto m = fixture::mate_between(0, MateKind::Coincident, {1}, {2});
  // Both ends pick a face by feature and tag, numbers that mean something only within the design
  // they were taken from.
  m.a.target = Target::Adhoc{ombric_part::interface::Connector::Face{{12, 7, std::nullopt}}};
  m.b.target = Target::Adhoc{ombric_part::interface::Connector::Face{{3, 1, std::nullopt}}};
  ASSERT_TRUE(a.add_mate(m));
  const std::uint64_t first[] = {1};
  // The bracket becomes a plate, so its face reference has no meaning any more. It turns into a
  // lost target whose text keeps feature 12 and tag 7 for the user. The end on instance 2 is
  // untouched because that part was not replaced.
  ASSERT_TRUE(a.replace_component(first, plate()));
  const auto& mate = a.state.mates[0];
  EXPECT_EQ(mate.a.target, Target(Target::Lost{"face (feature #12, tag 7)"}));
  EXPECT_TRUE(std::holds_alternative<Target::Adhoc>(mate.b.target.kind));
  EXPECT_EQ(a.state.instances[0].source, plate());
  // Instance 2 is already plate number 1, so the replaced part is numbered anew as 2 instead of
  // keeping its bracket number.
  EXPECT_EQ(a.state.instances[0].ordinal, 2u);

  // The same source relinked elsewhere keeps its ends and number.
  const std::uint64_t second[] = {2};
  // The id plt is the same and only the path differs, so this is a relink: the face references
  // still hold and the ordinal 1 stays.
  ASSERT_TRUE(a.replace_component(second, Source::part("plt", "elsewhere/Plate.part")));
  EXPECT_EQ(a.state.instances[1].ordinal, 1u);
  EXPECT_TRUE(std::holds_alternative<Target::Adhoc>(a.state.mates[0].b.target.kind));
  const std::uint64_t missing[] = {9};
  EXPECT_EQ(a.replace_component(missing, plate()).error(), "no instance 9");
}

// The transaction follows the replaced file: the design's name and every binding over it move along.
TEST(ReplaceComponent, BindingsFollowTheReplacedDesign) {
  auto a = Assembly::new_();
  ASSERT_TRUE(a.insert("", Source::part("brk", "Bracket.part"), {}));
  ASSERT_TRUE(a.insert("", Source::part("base", "Base.part"), {}));
  const auto m = a.add_mate(fixture::mate_between(0, MateKind::Distance, {1}, {2}, 3.0));
  ASSERT_TRUE(a.transact_as([&](State& s) -> std::expected<void, std::string> {
    // The expression names the design by its file name without the extension. On commit the
    // transaction notes which path Bracket stands for, and that entry lets it recognise the design
    // once the file changes.
    s.mate_exprs[*m] = "Bracket.Width * 2";
    return {};
  }));
  EXPECT_EQ(a.state.named_designs, (assembly::Texts{{"Bracket", "Bracket.part"}}));
  const std::uint64_t first[] = {1};
  // The replaced source is the file behind the name Bracket, so the expression is rewritten to
  // Plate.Width * 2 and the name entry is swapped. Leaving the old text would bind the mate to a
  // design no longer in the assembly.
  ASSERT_TRUE(a.replace_component(first, Source::part("plt", "Plate.part")));
  EXPECT_EQ(a.state.mate_exprs.at(*m), "Plate.Width * 2");
  EXPECT_EQ(a.state.named_designs, (assembly::Texts{{"Plate", "Plate.part"}}));
  EXPECT_EQ(a.state.mates[0].value, 3.0);  // nothing read from the designs yet: the value stays

  const auto refused = a.transact_as([&](State& s) -> std::expected<void, std::string> {
    // An angle is refused by its dimension even though 30 is a usable number, and the message
    // names the field that was bound.
    s.mate_exprs[*m] = "30 deg";
    return {};
  });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Distance = 30 deg is an angle; Distance takes a length");
}

TEST(Edits, PlacementsGroupsAndExplodeSteps) {
  auto chassis = ombric_part::starters::chassis();
  chassis.rebuild();
  auto a = Assembly::new_();
  const auto placed = a.insert_design(chassis, "Chassis.part", {});
  ASSERT_TRUE(placed);
  model::Frame moved;
  moved.o = {0.0, 0.0, 7.0};
  // One member is named, yet all three move, because a placement set on a grouped part applies to
  // its whole group.
  ASSERT_TRUE(a.set_placement(placed->instances[1], moved));
  for (const auto& i : a.state.instances) EXPECT_EQ(i.placement, moved);
  EXPECT_EQ(a.set_placement(42, moved).error(), "no instance 42");

  // A zero vector has no direction to normalise, so it is refused. Below, {0, 0, 5} is stored as
  // the unit vector {0, 0, 1} and the distance stays a separate number.
  EXPECT_EQ(a.add_explode_step(placed->instances, {0, 0, 0}, 5.0).error(), "an explode step needs a non-zero direction");
  const auto step = a.add_explode_step(placed->instances, {0, 0, 5}, 5.0);
  ASSERT_TRUE(step);
  EXPECT_EQ(a.state.explode_steps[0].direction, (model::Vec3{0, 0, 1}));
  ASSERT_TRUE(a.remove_explode_step(*step));
  EXPECT_EQ(a.remove_explode_step(*step).error(), fmt::format("no explode step {}", *step));

  // Ungrouping hands back the former members in their order and leaves the instances in place. A
  // second call finds the group gone.
  const auto members = a.ungroup(*placed->group);
  ASSERT_TRUE(members);
  EXPECT_EQ(*members, placed->instances);
  EXPECT_EQ(a.ungroup(*placed->group).error(), fmt::format("no group {}", *placed->group));
  // The middle part goes back to the origin while the first keeps z = 7.
  ASSERT_TRUE(a.set_placement(placed->instances[1], {}));
  EXPECT_EQ(a.state.instances[0].placement, moved);  // ungrouped parts move alone

  ASSERT_TRUE(a.set_hidden({placed->instances[0]}, true));
  EXPECT_EQ(a.set_hidden({42}, true).error(), "hidden occurrence [42] is not in the assembly");
  ASSERT_TRUE(a.set_name("  Robot  "));
  EXPECT_EQ(a.state.name, "Robot");
  EXPECT_EQ(a.set_suppressed(42, true).error(), "no instance 42");
}

TEST(SetMateValues, BindsDefinesAndUnbinds) {
  auto a = Assembly::new_();
  ASSERT_TRUE(a.insert("", bracket(), {}));
  ASSERT_TRUE(a.insert("", plate(), {}));
  const auto m1 = a.add_mate(fixture::mate_between(0, MateKind::Distance, {1}, {2}, 1.0));
  const auto m2 = a.add_mate(fixture::mate_between(0, MateKind::Distance, {1}, {2}, 2.0));
  const std::uint64_t both[] = {*m1, *m2};
  // One text does three things: it defines the parameter Gap, marks it as a key parameter, and
  // binds both mates to it. The values 1.0 and 2.0 are both replaced by the evaluated 4.0.
  const auto gap = a.set_mate_values(both, "Gap = 4 mm");
  ASSERT_TRUE(gap) << gap.error();
  EXPECT_EQ(a.state.params.at("Gap"), "4 mm");
  EXPECT_TRUE(a.state.key_params.contains("Gap"));
  EXPECT_EQ(a.state.mate_exprs.at(*m1), "Gap");
  EXPECT_EQ(a.state.mate_exprs.at(*m2), "Gap");
  EXPECT_EQ(a.state.mates[0].value, 4.0);
  EXPECT_EQ(a.state.mates[1].value, 4.0);

  ASSERT_TRUE(a.transact_as([&](State& s) -> std::expected<void, std::string> {
    s.instances[1].source = Source::part("plt", "Plate.part");
    s.mate_exprs[*m2] = "Plate.Thickness";
    return {};
  }));
  const std::uint64_t second[] = {*m2};
  // A plain number ends the binding. The result lists the expression that was replaced, so that a
  // caller can tell the user what was lost.
  const auto plain = a.set_mate_values(second, "12");
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(plain->replaces, (std::vector<std::string>{"Plate.Thickness"}));
  EXPECT_FALSE(a.state.mate_exprs.contains(*m2));
  EXPECT_EQ(a.state.mates[1].value, 12.0);
  const auto steps = a.undo.size();
  // The mate is already unbound and at 12, so the same input again changes nothing and records no
  // step.
  ASSERT_TRUE(a.set_mate_values(second, "12"));
  EXPECT_EQ(a.undo.size(), steps);

  // Gap is 4 mm, so the expression parses but its value is not finite. It is refused before
  // anything is stored.
  const auto refused = a.set_mate_values(second, "Gap / 0");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Gap / 0: ‘Gap / 0’ is not finite");
  EXPECT_EQ(a.undo.size(), steps);
}

TEST(Labels, BaseNamesAndDisplayLabels) {
  // A design part shows its number from 2 on, any other source shows it from 1. Only the last
  // extension is cut, so arm.v2.part gives arm.v2, while a leading dot or the name .. is no
  // extension and stays. The byte \xe9 is not valid UTF-8 there and becomes the replacement
  // character. A path with no file name gives an empty base.
  const struct {
    const char* name;
    Source source;
    std::uint32_t ordinal;
    const char* base;
    const char* label;
  } rows[] = {
      {"", Source::DesignPart{"d", "Chassis.part", {3, 0}, {}}, 1, "Chassis", "Chassis"},
      {"Plate", Source::DesignPart{"d", "Chassis.part", {3, 1}, {}}, 2, "Plate", "Plate \u00b7 2"},
      {"", Source::part("b", "parts/Bracket.part"), 1, "Bracket", "Bracket \u00b7 1"},
      {"", Source::part("a", "designs/arm.v2.part"), 4, "arm.v2", "arm.v2 \u00b7 4"},
      {"", Source::part("a", "designs/.hidden"), 1, ".hidden", ".hidden \u00b7 1"},
      {"", Source::Sub{"s", "a/..", false}, 1, "..", ".. \u00b7 1"},
      {"", Source::part("a", "caf\xe9.part"), 1, "caf\ufffd", "caf\ufffd \u00b7 1"},
      {"", Source::part("a", "/"), 1, "", " \u00b7 1"},
  };
  for (const auto& row : rows) {
    model::Instance i;
    i.name = row.name;
    i.source = row.source;
    i.ordinal = row.ordinal;
    EXPECT_EQ(assembly::base_name(i), row.base) << row.source.path();
    EXPECT_EQ(assembly::display_label(i), row.label) << row.source.path();
  }
}

// Random edits, some of them refused, then undone one by one: every step returns to the state before it,
// and no id is handed out twice.
TEST(EditSequences, UndoReturnsToTheStartAndIdsNeverRepeat) {
  // The fixed seed makes a failing sequence repeat on the next run with the same standard library.
  std::mt19937_64 rng(124);
  for (int round = 0; round < 20; ++round) {
    auto a = Assembly::new_();
    // Holds the starting state and then one state for each recorded step, so it stays one longer
    // than the undo list.
    std::vector<State> states{a.state};
    std::set<std::uint64_t> handed_out;
    // A refused edit made nothing and is skipped; an id that is already in the set fails the
    // round.
    const auto made = [&](std::expected<std::uint64_t, std::string> id) {
      if (!id) return;
      EXPECT_TRUE(handed_out.insert(*id).second) << *id;
    };
    for (int k = 0; k < 40; ++k) {
      // Both bounds are inclusive, so pick(7) below gives 0 to 7 and the last value lands in the
      // default case.
      const auto pick = [&](std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n)(rng); };
      // The range runs from 0 to one past next, so it covers ids never handed out as well as
      // removed ones and those of the wrong kind. That is where the refusals come from.
      const auto some = pick(a.next + 1);
      const auto before_steps = a.undo.size();
      switch (pick(7)) {
        case 0: made(a.insert("", pick(1) == 0 ? bracket() : plate(), {})); break;
        case 1: made(a.add_mate(fixture::mate_between(0, MateKind::Distance, {some}, {pick(a.next)}, 3.0))); break;
        case 2: (void)a.remove(some); break;
        case 3: (void)a.set_fixed(some, pick(1) == 1); break;
        case 4: {
          // The two ids may be equal or missing. On success the copied instances and the copied
          // mates are both recorded, as both draw from the shared counter.
          const std::uint64_t ids[] = {some, pick(a.next)};
          const auto copied = a.duplicate(ids, {1.0, 0.0, 0.0});
          if (copied) {
            for (const auto& [from, to] : copied->copies) made(to);
            for (const auto m : copied->mates) made(m);
          }
          break;
        }
        case 5: (void)a.remove_mate(some); break;
        case 6: {
          const std::uint64_t seeds[] = {some};
          made(a.add_pattern(seeds, model::PatternKind::Linear{{0, 1, 0}, 5.0, 2}));
          break;
        }
        default: made(a.add_explode_step(std::vector<std::uint64_t>{some}, {1, 0, 0}, 2.0)); break;
      }
      // A refused edit, or one that changes nothing such as fixing a fixed part, adds no step.
      // Saving its state anyway would put the list out of line with undo.
      if (a.undo.size() > before_steps) states.push_back(a.state);
      // The check runs after refused edits too, so a document damaged by a refusal shows up at the
      // edit that caused it.
      ASSERT_TRUE(assembly::check(a.state)) << assembly::check(a.state).error();
      for (const auto id : handed_out) EXPECT_LT(id, a.next);
    }
    while (a.undo_edit()) {
      // The top entry is the state just undone, so it is dropped first and the document is
      // compared with the one beneath. When undo runs out, only the starting state is left.
      states.pop_back();
      ASSERT_EQ(a.state, states.back());
    }
    EXPECT_EQ(states.size(), 1u);
  }
}

}  // namespace
}  // namespace ombric_assembly
