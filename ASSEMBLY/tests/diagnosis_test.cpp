// Preview words: and_list, summaries by kind and count, the culprit search with its headlines, advice
// and bounded trial solves, the before-sentence, the proposed mate's sentence, pattern notes, drawn
// references, and blocked_by / conflict_in on a solved assembly.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ombric_assembly/preview.hpp"
#include "ombric_assembly/resolve.hpp"
#include "ombric_assembly/solver.hpp"
#include "preview_fixture.hpp"

namespace ombric_assembly {
namespace {

using namespace preview_fixture;
using K = model::MateKind;

// The comma separates all but the last two texts, which get " and " without a comma before it: {a,
// b, c} gives "a, b and c". An empty list gives an empty string and a single text comes back
// unchanged.
TEST(PreviewAndList, JoinsWithCommasAndAnd) {
  const struct {
    std::vector<std::string> texts;
    const char* joined;
  } rows[] = {{{}, ""}, {{"a"}, "a"}, {{"a", "b"}, "a and b"}, {{"a", "b", "c"}, "a, b and c"},
              {{"a", "b", "c", "d"}, "a, b, c and d"}};
  for (const auto& row : rows) EXPECT_EQ(preview::and_list(row.texts), row.joined);
}

// Builds a freedom record by hand, so the wording can be tested without a solve. Each twist is six
// numbers, sliding in the first three and turning in the last three, and adds one motion. The dof
// is kept equal to the number of motions.
solver::InstanceDof dof_with(std::vector<std::array<double, 6>> twists) {
  solver::InstanceDof d;
  d.path = {7};
  d.instance = 7;
  for (const auto& t : twists) d.motions.push_back({t, {}});
  d.dof = d.motions.size();
  return d;
}

TEST(PreviewSummary, ActionAndFreedomWords) {
  // A distance mate with its value left unset, which the sentence must word as 0 apart.
  model::Mate gap;
  gap.kind = K::Distance;
  model::Mate gap_set = gap;
  gap_set.value = 2.5;
  // Left at its defaults, which the table below expects to read as a coincident mate.
  model::Mate flat;
  model::Mate flat_flip;
  flat_flip.flip = true;
  model::Mate axes;
  axes.kind = K::Concentric;
  model::Mate limit;
  limit.kind = K::LimitDistance;
  const auto turn = dof_with({{0, 0, 0, 0, 0, 1}});
  const auto slide = dof_with({{1, 0, 0, 0, 0, 0}});
  const auto both = dof_with({{1, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 0}});
  const struct {
    const char* what;
    std::vector<model::Mate> mates;
    // Passed apart from the mates. The first mate words the sentence and the rest are counted: 3
    // gives "(and 2 more)".
    std::size_t count;
    // The kind the mate had before an edit. None reads "Add", the same kind reads "Update" and a
    // different kind reads "Change it to".
    std::optional<K> previous;
    // Motions of all entries are pooled, so a turn in one and a slide in another read like both in
    // a single entry. One sort of motion takes "remains", two take "remain", and an empty list
    // means fully positioned.
    std::vector<solver::InstanceDof> freedom;
    std::string summary;
  } rows[] = {
      {"nothing", {}, 0, {}, {}, "Solve; fully positioned."},
      {"distance without a value", {gap}, 1, {}, {}, "Keep these faces 0 apart; fully positioned."},
      {"distance", {gap_set}, 1, {}, {turn}, "Keep these faces 2.5 apart; rotation remains."},
      {"three mates", {gap_set, flat, flat}, 3, {}, {slide}, "Keep these faces 2.5 apart (and 2 more); sliding remains."},
      {"coincident", {flat}, 1, {}, {both}, "Bring these faces together, facing each other; sliding and rotation remain."},
      {"coincident flipped", {flat_flip}, 1, {}, {}, "Bring these faces into one plane, facing the same way; fully positioned."},
      {"concentric", {axes}, 1, {}, {turn, slide}, "Align these axes; sliding and rotation remain."},
      {"added", {limit}, 1, {}, {}, "Add a limit distance mate; fully positioned."},
      {"updated", {limit}, 1, K::LimitDistance, {}, "Update the limit distance mate; fully positioned."},
      {"changed", {limit}, 1, K::Distance, {}, "Change it to a limit distance mate; fully positioned."},
  };
  // Zero failures and no diagnosis are passed here, so these rows reach the action and freedom
  // wording.
  for (const auto& row : rows)
    EXPECT_EQ(preview::summary(row.mates, row.count, row.previous, row.freedom, 0, std::nullopt), row.summary)
        << row.what;
  // With failures counted but no diagnosis, the sentence falls back to the bare count, with "mate"
  // in the singular for 1.
  EXPECT_EQ(preview::summary({}, 0, {}, {}, 1, std::nullopt), "1 mate can't all hold.");
  EXPECT_EQ(preview::summary({}, 0, {}, {}, 3, std::nullopt), "3 mates can't all hold.");
  preview::Diagnosis d;
  d.headline = "Conflicts with the Distance mate on Base:1 and Bracket:1";
  // A diagnosis wins over the failure count: the 2 does not appear, and the headline just gains
  // its full stop.
  EXPECT_EQ(preview::summary({}, 0, {}, {}, 2, d), d.headline + ".");
}

// The base fixed, a free bracket on it, a pin in its hole.
struct DiagnosisRig : ::testing::Test {
  Rig rig;
  std::uint64_t base = 0;
  std::uint64_t bracket = 0;

  // Runs before each test, so every test starts with a fresh rig holding these two placed parts.
  // The pin's design is held but not placed; tests that need a pin place it themselves.
  void SetUp() override {
    rig.hold("base.part", base_design());
    rig.hold("bracket.part", bracket_design());
    rig.hold("pin.part", pin_design());
    base = rig.place("base.part", "Base", Frame{}, true);
    bracket = rig.place("bracket.part", "Bracket", frame_at({10, 10, 5}));
  }
  // Every mate made here joins the same two faces. Two of them with different gaps therefore
  // contradict each other, and a Coincident contradicts any gap other than 0.
  model::Mate on_base(K kind, std::optional<double> value = {}) const {
    return Rig::mate(kind, Rig::named(base, "top"), Rig::named(bracket, "bottom"), value);
  }
  preview::Preview of(std::vector<model::Mate> mates) { return preview::preview_mates(rig.a, rig.lib, mates); }
  // Solves the mates added so far and applies the result, so that a later preview starts from
  // settled positions. ASSERT_TRUE returns from the function it stands in, which is why this one
  // returns void.
  void settle() { ASSERT_TRUE(rig.a.apply(solver::solve(rig.a, rig.lib))); }
};

// The same two faces are asked to be 5 and 7 apart, so one of the two mates has to give way.
TEST_F(DiagnosisRig, ContradictingOneMateNamesIt) {
  const auto old = rig.add(on_base(K::Distance, 5.0));
  settle();
  const auto p = of({on_base(K::Distance, 7.0)});
  ASSERT_TRUE(p.diagnosis) << p.summary;
  const auto& d = *p.diagnosis;
  EXPECT_EQ(d.headline, "Conflicts with the Distance mate on Base:1 and Bracket:1");
  EXPECT_EQ(d.advice, "Remove or change one of: this Distance, the Distance mate on Base:1 and Bracket:1");
  // Order matters in this comparison: the proposed mate's id comes first, then the existing mate
  // it clashes with.
  EXPECT_EQ(d.culprits, (std::vector<std::uint64_t>{p.mates[0].id, old}));
  // The 5 mm distance alone still left the bracket free to slide in the plane and turn about its
  // normal.
  EXPECT_EQ(d.before, "Before this mate, Bracket:1 could still slide and turn");
  EXPECT_TRUE(d.also_failing.empty());
  EXPECT_EQ(p.summary, d.headline + ".");
  ASSERT_TRUE(p.conflict);
  // The conflict text quotes the mate's own name, while the headline describes it by kind and by
  // numbered parts such as Bracket:1. The explanation takes over the conflict text as it is.
  EXPECT_EQ(p.conflict->text, "Conflicts with \"Bracket to Base (distance)\"");
  EXPECT_EQ(p.explanation, p.conflict->text);
}

// The two Coincident mates say the same thing, so suppressing one leaves the other still
// contradicting the 7 mm gap. Both have to be found, and with the proposal that makes 3 culprits.
// Their descriptions are identical, so the headline merges them into one phrase with a count.
TEST_F(DiagnosisRig, EqualNamesMergeWithTheirCount) {
  rig.add(on_base(K::Coincident));
  rig.add(on_base(K::Coincident));
  settle();
  const auto p = of({on_base(K::Distance, 7.0)});
  ASSERT_TRUE(p.diagnosis) << p.summary;
  EXPECT_EQ(p.diagnosis->headline, "Conflicts with the 2 Coincident mates on Base:1 and Bracket:1");
  EXPECT_EQ(p.diagnosis->culprits.size(), 3U);
}

TEST_F(DiagnosisRig, ThreeNamesOrMoreCountTheMatesOnTheFreePart) {
  for (const char* name : {"One", "Two", "Three"}) {
    auto m = on_base(K::Coincident);
    // A name of its own replaces the kind in the description, so these three equal mates no longer
    // merge as unnamed ones do.
    m.name = name;
    rig.add(m);
  }
  settle();
  const auto p = of({on_base(K::Distance, 7.0)});
  ASSERT_TRUE(p.diagnosis) << p.summary;
  // Three distinct descriptions are too many for the headline, which gives a count and the part
  // that can move instead. The advice still spells out each mate.
  EXPECT_EQ(p.diagnosis->headline, "Conflicts with 3 mates on Bracket:1");
  EXPECT_EQ(p.diagnosis->advice,
            "Remove or change one of: this Distance, the \"One\" mate on Base:1 and Bracket:1, the \"Two\" mate on "
            "Base:1 and Bracket:1, the \"Three\" mate on Base:1 and Bracket:1");
  ASSERT_TRUE(p.conflict);
  EXPECT_EQ(p.conflict->text, "Conflicts with 3 mates on Bracket");
}

TEST_F(DiagnosisRig, NoSuppressionHelpsBetweenFixedParts) {
  // With both parts fixed and no other mate in the assembly, there is nothing to suppress that
  // would let the 7 mm gap hold.
  ASSERT_TRUE(rig.a.set_fixed(bracket, true));
  const auto p = of({on_base(K::Distance, 7.0)});
  ASSERT_TRUE(p.diagnosis) << p.summary;
  EXPECT_EQ(p.diagnosis->headline, "This Distance can't hold with the other mates");
  EXPECT_EQ(p.diagnosis->advice, "Change this Distance, or remove a mate it contradicts");
  // No partner is found, so the proposal stands alone in the list. The part had no freedom to
  // describe either, which leaves the before-sentence empty.
  EXPECT_EQ(p.diagnosis->culprits, (std::vector<std::uint64_t>{p.mates[0].id}));
  EXPECT_EQ(p.diagnosis->before, "");
  ASSERT_TRUE(p.conflict);
  EXPECT_EQ(p.conflict->text, "Can't hold with the other mates");
}

TEST_F(DiagnosisRig, AtMost31TrialSolvesDoWork) {
  for (int i = 0; i < 20; ++i) rig.add(on_base(K::Coincident));
  settle();
  // The proposal goes into a copy, leaving the rig's own assembly without it. Calling diagnose
  // directly, not through a preview, gives access to its counter of trial solves.
  auto scratch = rig.a;
  auto proposed = on_base(K::Distance, 7.0);
  // The id handed out by add_mate has to be written back, since diagnose gets the proposal
  // separately and must be able to match it to the mate in the assembly.
  proposed.id = scratch.add_mate(proposed).value();
  const auto failures = solver::failing(scratch, rig.lib);
  ASSERT_FALSE(failures.empty());
  std::size_t tests = 0;
  const std::vector<model::Mate> one{proposed};
  const auto d = preview::diagnose(scratch, rig.lib, one, failures, &tests);
  ASSERT_TRUE(d);
  // Twenty interchangeable mates are more than the search can narrow down within its budget, so
  // the counter stops exactly at the cap. The 21 culprits below are those 20 plus the proposal.
  EXPECT_EQ(tests, 31U);
  // Out of budget, the deletion filter keeps every candidate.
  EXPECT_EQ(d->culprits.size(), 21U);
  EXPECT_EQ(d->headline, "Conflicts with the 20 Coincident mates on Base:1 and Bracket:1");

  // A small search stops early: 1 single test finds the culprit.
  Rig small;
  small.hold("base.part", base_design());
  small.hold("bracket.part", bracket_design());
  const auto b = small.place("base.part", "Base", Frame{}, true);
  const auto k = small.place("bracket.part", "Bracket", frame_at({10, 10, 5}));
  small.add(Rig::mate(K::Coincident, Rig::named(b, "top"), Rig::named(k, "bottom")));
  auto mate = Rig::mate(K::Distance, Rig::named(b, "top"), Rig::named(k, "bottom"), 7.0);
  mate.id = small.a.add_mate(mate).value();
  const std::vector<model::Mate> again{mate};
  std::size_t few = 0;
  ASSERT_TRUE(preview::diagnose(small.a, small.lib, again, solver::failing(small.a, small.lib), &few));
  EXPECT_EQ(few, 1U);
}

// Concentric and Coincident together leave the pin one freedom, turning about the hole's axis. A 3
// mm gap could still be reached by sliding along that axis, so it contradicts the Coincident alone
// and the Concentric is not blamed.
TEST_F(DiagnosisRig, BeforeSaysThePartCouldOnlyTurn) {
  const auto pin = rig.place("pin.part", "Pin", frame_at({0, 0, 10}));
  // Faces are looked up by geometry here: a cylinder of radius 3 for the hole and 2.5 for the
  // shaft. The radii may differ because the mate lines up axes.
  const auto hole = Rig::face(base, cylinder_face(rig.built("base.part"), 3));
  const auto shaft = Rig::face(pin, cylinder_face(rig.built("pin.part"), 2.5));
  const auto base_top = Rig::face(base, plane_face(rig.built("base.part"), {0, 0, 1}, 5));
  rig.add(Rig::mate(K::Concentric, hole, shaft));
  rig.add(Rig::mate(K::Coincident, base_top, Rig::named(pin, "bottom")));
  settle();
  const auto p = of({Rig::mate(K::Distance, base_top, Rig::named(pin, "bottom"), 3.0)});
  ASSERT_TRUE(p.diagnosis) << p.summary;
  EXPECT_EQ(p.diagnosis->headline, "Conflicts with the Coincident mate on Base:1 and Pin:1");
  EXPECT_EQ(p.diagnosis->before, "Before this mate, Pin:1 could only turn");
}

TEST_F(DiagnosisRig, TheProposedMatesOwnSentence) {
  const auto pin = rig.place("pin.part", "Pin", frame_at({0, 0, 10}));
  const auto hole = Rig::face(base, cylinder_face(rig.built("base.part"), 3));
  const auto shaft = Rig::face(pin, cylinder_face(rig.built("pin.part"), 2.5));
  const struct {
    K kind;
    const char* sentence;
  } rows[] = {
      {K::Revolute, "Pin keeps 1 free motion: rotate about the shaft."},
      {K::Cylindrical, "Pin keeps 2 free motions: slide along and rotate about the shaft."},
      {K::Fastened, "Pin is fully held."},
  };
  // Each kind is previewed on the same hole and shaft, so the differences in the sentence come
  // from the kind alone: one free motion, two, or none.
  for (const auto& row : rows) {
    const auto p = of({Rig::mate(row.kind, hole, shaft)});
    EXPECT_TRUE(p.failures.empty()) << p.summary;
    EXPECT_EQ(p.explanation, row.sentence) << model::info(row.kind).title;
  }
  // Slides along a flat face: no axis to name.
  const auto p = of({on_base(K::Coincident)});
  // The count covers single motions while the words name sorts of motion: two slides and one turn
  // give 3, but "slide" appears once.
  EXPECT_EQ(p.explanation, "Bracket keeps 3 free motions: slide, rotate.");
}

TEST_F(DiagnosisRig, AMateWaitingOnFailingMatesNamesThem) {
  // These two contradict each other before anything is proposed, and the Parallel mate joins the
  // same pair of parts.
  rig.add(on_base(K::Distance, 5.0));
  rig.add(on_base(K::Distance, 7.0));
  const auto p = of({Rig::mate(K::Parallel, Rig::named(base, "side"), Rig::named(bracket, "side"))});
  // Its group fails as it did before: nothing new to blame on the proposal.
  EXPECT_TRUE(p.failures.empty()) << p.summary;
  // Both mates carry the same default name, and it is listed twice: this sentence does not merge
  // equal names as the diagnosis headline does.
  EXPECT_EQ(p.explanation,
            "Bracket isn't held: this mate waits on \"Bracket to Base (distance)\" and \"Bracket to Base (distance)\".");
}

TEST_F(DiagnosisRig, AMateWhoseFormulaCantBeWorkedOutSaysSo) {
  const auto gap = rig.add(on_base(K::Distance, 5.0));
  // Ties the distance to an expression naming a design that is not placed here. Returning an empty
  // expected reports success to the transaction.
  ASSERT_TRUE(rig.a.transact_as([&](assembly::State& s) -> std::expected<void, std::string> {
    s.mate_exprs[gap] = "Other.Width";
    return {};
  }));
  rig.a.taken.emplace();
  rig.a.taken->read = {"bracket.part"};
  // Checks the setup first: the binding must count as stale, or the preview would have no formula
  // to complain about.
  ASSERT_EQ(rig.a.stale_bindings().size(), 1U);
  // The edit proposes the 5 mm the mate already has, so the geometry holds and the explanation is
  // left to the formula. The value it keeps is named at the end.
  const auto p = preview::preview_edit_mate(rig.a, rig.lib, gap, on_base(K::Distance, 5.0));
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->explanation,
            "Bracket isn't held as its formula says: its Distance follows Other.Width, which no placed design has "
            "\u00b7 it keeps 5 mm.");
}

TEST_F(DiagnosisRig, ReferencesAreDrawnWhereTheyResolve) {
  const auto p = of({on_base(K::Coincident), Rig::mate(K::Parallel, Rig::named(base, "side"), Rig::named(bracket, "nothing"))});
  // Two mates have four ends, but the bracket has no face called "nothing", so that end is left
  // out and its partner is still drawn. Entries run mate by mate, with end 0 before end 1.
  ASSERT_EQ(p.references.size(), 3U);
  EXPECT_EQ(p.references[0].mate, p.mates[0].id);
  EXPECT_EQ(p.references[0].end, 0U);
  EXPECT_NEAR(p.references[0].point.distance({15, 15, 5}), 0.0, 1e-9);
  EXPECT_NEAR(p.references[0].direction.distance({0, 0, 1}), 0.0, 1e-9);
  EXPECT_EQ(p.references[1].end, 1U);
  // Each direction points out of its own part, so the bracket's bottom points down while the
  // base's top points up.
  EXPECT_NEAR(p.references[1].direction.distance({0, 0, -1}), 0.0, 1e-9);
  EXPECT_EQ(p.references[2].mate, p.mates[1].id);
  EXPECT_FALSE(p.references[0].label.empty());
}

TEST_F(DiagnosisRig, PatternCopiesThatMoveAreNoted) {
  // A count of 3 includes the seed, so the pattern adds two copies.
  const auto pattern = rig.a.add_pattern(std::vector<std::uint64_t>{bracket},
                                         model::PatternKind::Linear{{1, 0, 0}, 12, 3}).value();
  // Joining top to top forces the bracket to turn over, which carries the copies along.
  const auto seeds_note = of({Rig::mate(K::Coincident, Rig::named(base, "top"), Rig::named(bracket, "top"))});
  ASSERT_EQ(seeds_note.notes.size(), 1U) << seeds_note.summary;
  // An unnamed pattern is described by its seed. Two copies move, yet they share one note.
  EXPECT_EQ(seeds_note.notes[0], "Bracket:1 will also move.");
  EXPECT_EQ(seeds_note.pattern_moves.size(), 2U);
  // A copy's path begins with the pattern's id, not the seed's.
  for (const auto& m : seeds_note.pattern_moves) EXPECT_EQ(m.path.front(), pattern);

  ASSERT_TRUE(rig.a.transact_as([&](assembly::State& s) -> std::expected<void, std::string> {
    // Only the name changes, so the different note below comes from the name and not from the
    // geometry.
    s.patterns.front().name = "Bolts";
    return {};
  }));
  const auto named = of({Rig::mate(K::Coincident, Rig::named(base, "top"), Rig::named(bracket, "top"))});
  ASSERT_EQ(named.notes.size(), 1U);
  EXPECT_EQ(named.notes[0], "The Bolts pattern will also move.");
}

TEST_F(DiagnosisRig, BlockedByAndConflictInOnASolvedAssembly) {
  const auto five = rig.add(on_base(K::Distance, 5.0));
  const auto seven = rig.add(on_base(K::Distance, 7.0));
  // A second bracket that shares just the fixed base with the contradicting pair, so its Parallel
  // mate can hold while the other two fail.
  const auto other = rig.place("bracket.part", "Other", frame_at({-20, 10, 5}));
  const auto side = rig.add(Rig::mate(K::Parallel, Rig::named(base, "side"), Rig::named(other, "side")));
  const auto solution = solver::solve(rig.a, rig.lib);
  const auto r = rig.resolved();
  // The list includes the mate that was asked about as well as the one it clashes with. A mate
  // that holds and an id that does not exist (999) both give an empty list.
  EXPECT_EQ(preview::blocked_by(rig.a, solution, five), (std::vector<std::uint64_t>{five, seven}));
  EXPECT_TRUE(preview::blocked_by(rig.a, solution, side).empty());
  EXPECT_TRUE(preview::blocked_by(rig.a, solution, 999).empty());
  const auto c = preview::conflict_in(rig.a, rig.lib, r, solution, five);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->text, "Conflicts with \"Bracket to Base (distance)\"");
  // Unlike blocked_by, the asked mate is left out here and reported in its own field.
  EXPECT_EQ(c->others, (std::vector<std::uint64_t>{seven}));
  EXPECT_EQ(c->mate, five);
  EXPECT_FALSE(preview::conflict_in(rig.a, rig.lib, r, solution, side));
}

}  // namespace
}  // namespace ombric_assembly
