// Mate previews on a plate and boxes: pre-placement of a free part, new failures against old ones,
// refused proposals, the fingerprint check, commits as one undo step, edit, driven and replace previews.
#include <cmath>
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

// The base fixed at the origin, a free bracket standing on its side away from it.
struct PreviewRig : ::testing::Test {
  // Every test gets its own rig, filled by SetUp, so edits, undo steps and ids never carry over
  // from one test to the next.
  Rig rig;
  std::uint64_t base = 0;
  std::uint64_t bracket = 0;
  Frame turned;  // the bracket turned a quarter about world x

  void SetUp() override {
    rig.hold("base.part", base_design());
    rig.hold("bracket.part", bracket_design());
    base = rig.place("base.part", "Base", Frame{}, true);
    // Fields run origin, x, y, z. The axes stay right-handed: x (1, 0, 0) cross y (0, 0, 1) gives
    // z (0, −1, 0).
    turned = Frame{{40, 3, 20}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
    bracket = rig.place("bracket.part", "Bracket", turned);
  }
  // Only builds the proposal; nothing enters the assembly until a test adds it or applies a
  // preview. The fixed base is the first end and the free bracket the second.
  model::Mate seat(bool flip = false) const {
    auto m = Rig::mate(K::Coincident, Rig::named(base, "top"), Rig::named(bracket, "bottom"));
    m.flip = flip;
    return m;
  }
  // Previews against the assembly as it stands at the call, so the order of rig edits and calls to
  // this matters in each test.
  preview::Preview of(std::vector<model::Mate> mates) { return preview::preview_mates(rig.a, rig.lib, mates); }
  // The pointer reaches into the preview's own placements, so the preview must outlive it. Null
  // means the solution holds no placement for that instance, which callers rule out before
  // dereferencing.
  const Frame* solved_frame(const preview::Preview& p, std::uint64_t id) const {
    for (const auto& [i, f] : p.solution.placements)
      if (i == id) return &f;
    return nullptr;
  }
};

// World origin and normal of the bracket's "bottom" connector ((5, 5, 0), normal −z) placed by the frame.
std::pair<Vec3, Vec3> bottom_of(const Frame& f) { return {f.o + f.x * 5 + f.y * 5, -f.z}; }

TEST_F(PreviewRig, NothingProposedSolves) {
  const auto p = of({});
  EXPECT_TRUE(p.summary.starts_with("Solve")) << p.summary;
  EXPECT_TRUE(p.failures.empty());
  EXPECT_TRUE(p.mates.empty());
  EXPECT_FALSE(p.diagnosis);
  // Taken after the preview was made, so equality also shows that previewing left the assembly's
  // fingerprint alone.
  EXPECT_EQ(p.fingerprint, preview::fingerprint(rig.a));
}

TEST_F(PreviewRig, ACoincidentMateTurnsTheFreePartOntoTheFixedFaceFirst) {
  // With the turned frame the connector starts at (40, 3, 20) + 5·(1, 0, 0) + 5·(0, 0, 1) = (45,
  // 3, 25).
  const auto [start, start_normal] = bottom_of(turned);
  for (const bool flip : {false, true}) {
    const auto p = of({seat(flip)});
    ASSERT_TRUE(p.failures.empty()) << p.summary;
    const auto* f = solved_frame(p, bracket);
    ASSERT_NE(f, nullptr);
    // Turned about its own origin and moved only along the base's normal: nothing else for the solver to do.
    const auto [o, n] = bottom_of(*f);
    // The target keeps x 45 and y 3 from the start and takes z 5 from the base's top: (45, 3, 5).
    // A solver free to slide the part in the plane could end elsewhere and still satisfy the mate,
    // so this pins down the pre-placement.
    EXPECT_NEAR(o.distance({start.x, start.y, 5}), 0.0, 1e-9) << flip;
    // The base's top looks along +z. Unflipped, the bracket's face looks back at it along −z;
    // flipped, both look along +z.
    EXPECT_NEAR(n.distance({0, 0, flip ? 1.0 : -1.0}), 0.0, 1e-9) << flip;
    // The fixed base must not be listed as moved, which leaves the bracket as the one entry.
    ASSERT_EQ(p.moved.size(), 1U);
    EXPECT_EQ(p.moved[0].path, (model::Path{bracket}));
    EXPECT_EQ(p.moved[0].before, turned);
    EXPECT_EQ(p.moved[0].after, *f);
    EXPECT_EQ(p.mates.size(), 1U);
    // The id is handed out while previewing, so failures and statuses can refer to the proposal
    // before it is committed.
    EXPECT_NE(p.mates[0].id, 0U);
    EXPECT_EQ(p.summary, flip ? "Bring these faces into one plane, facing the same way; sliding and rotation remain."
                              : "Bring these faces together, facing each other; sliding and rotation remain.");
  }
}

TEST_F(PreviewRig, AFreeEndAlreadyHeldIsNotPrePlaced) {
  // Keeps the bracket's side parallel to the base's side: satisfied now and after the quarter turn.
  rig.add(Rig::mate(K::Parallel, Rig::named(base, "side"), Rig::named(bracket, "side")));
  // Measured from the unsolved placement, as above: the pre-placement would again put the
  // connector at (45, 3, 5).
  const auto [start, start_normal] = bottom_of(turned);
  const auto p = of({seat()});
  const auto* f = solved_frame(p, bracket);
  ASSERT_NE(f, nullptr);
  const auto [o, n] = bottom_of(*f);
  // The parallel mate already holds the bracket, so the solver starts from the turned placement
  // and settles somewhere else. Only the difference is checked, since the exact resting place is
  // the solver's affair.
  EXPECT_GT(o.distance({start.x, start.y, 5}), 1e-3);
  // A suppressed or proposed mate does not hold it.
  auto held = rig.a.state.mates.front();
  // The flag is set on a copy, which the transaction then writes back over the stored mate, so the
  // change goes through the assembly's own edit path.
  held.suppressed = true;
  ASSERT_TRUE(rig.a.transact_as([&](assembly::State& s) -> std::expected<void, std::string> {
    s.mates.front() = held;
    return {};
  }));
  const auto again = of({seat()});
  const auto* g = solved_frame(again, bracket);
  ASSERT_NE(g, nullptr);
  // With the holding mate suppressed the bracket counts as free again, and the straight drop to
  // (45, 3, 5) is back.
  EXPECT_NEAR(bottom_of(*g).first.distance({start.x, start.y, 5}), 0.0, 1e-9);
}

TEST_F(PreviewRig, RefusedProposalsComeFirstAndHeadTheDiagnosis) {
  // No instance has id 999, so this proposal is refused before any solving. It stands first in the
  // list, with a good one behind it.
  auto bad = Rig::mate(K::Coincident, Rig::named(base, "top"), Rig::named(999, "bottom"));
  const auto p = of({bad, seat()});
  // The refused mate is left out and the good one still goes through; one bad proposal does not
  // void the others.
  ASSERT_EQ(p.mates.size(), 1U);
  ASSERT_FALSE(p.failures.empty());
  const auto* error = std::get_if<solver::MateState::Error>(&p.failures[0].state.kind);
  ASSERT_NE(error, nullptr);
  EXPECT_FALSE(error->message.empty());
  // A refused proposal never received an id, so its failure carries 0, an empty owner and a NaN
  // residual. NaN equals nothing, not even itself, hence isnan instead of a comparison.
  EXPECT_EQ(p.failures[0].mate, 0U);
  EXPECT_TRUE(p.failures[0].owner.empty());
  EXPECT_TRUE(std::isnan(p.failures[0].residual));
  ASSERT_TRUE(p.diagnosis);
  EXPECT_EQ(p.diagnosis->headline, error->message);
  EXPECT_TRUE(p.diagnosis->culprits.empty());
  // A conflict names other mates to blame. A refusal has none, so neither culprits nor a conflict
  // appear.
  EXPECT_FALSE(p.conflict);
  EXPECT_EQ(p.summary, error->message + ".");
  EXPECT_EQ(p.explanation, p.summary);
  // Applied to a copy, so the rig keeps its state whatever the call does. The count of 1 is the
  // refusal alone, since the seat mate itself solves.
  auto copy = rig.a;
  EXPECT_EQ(error_of(copy.apply_preview(p)), "the preview has 1 conflicting mate(s)");
}

TEST_F(PreviewRig, OldFailuresAloneAreNotTheProposalsAndANewOneListsThemAll) {
  const auto stand = rig.place("bracket.part", "Stand", frame_at({-20, -20, 5}), true);
  // Base and stand are both fixed, so no solve can open the gap of 4 this mate asks for. It fails
  // before anything is proposed.
  const auto old = rig.add(Rig::mate(K::Distance, Rig::named(base, "top"), Rig::named(stand, "bottom"), 4.0));
  // The old mate still fails in this solve, but the proposal did not cause it, so the preview
  // reports nothing.
  const auto calm = of({seat()});
  EXPECT_TRUE(calm.failures.empty()) << calm.summary;
  EXPECT_FALSE(calm.diagnosis);

  // A second gap between the same two fixed parts cannot be met either. One new failure is enough
  // to bring the old one into the list as well.
  const auto worse = of({Rig::mate(K::Distance, Rig::named(base, "top"), Rig::named(stand, "bottom"), 6.0)});
  ASSERT_EQ(worse.failures.size(), 2U) << worse.summary;
  // The assembly's own mates come before the proposed ones, so the old failure is at 0 and the new
  // one at 1.
  EXPECT_EQ(worse.failures[0].mate, old);
  EXPECT_EQ(worse.failures[1].mate, worse.mates[0].id);
  auto copy = rig.a;
  // The refusal counts everything listed, the old failure included, so it says 2 although one mate
  // was proposed.
  EXPECT_EQ(error_of(copy.apply_preview(worse)), "the preview has 2 conflicting mate(s)");
  EXPECT_EQ(copy.state, rig.a.state);
}

TEST_F(PreviewRig, AppliedOnlyToTheAssemblyItWasMadeFrom) {
  const auto p = of({seat()});
  ASSERT_TRUE(p.failures.empty());
  // A rename touches no geometry, yet it must make the preview stale: the fingerprint covers more
  // than mates and placements.
  ASSERT_TRUE(rig.a.set_name("Elsewhere"));
  EXPECT_EQ(error_of(rig.a.apply_preview(p)), "the assembly changed since this preview; preview again");
  ASSERT_TRUE(rig.a.undo_edit());
  // Undoing brings the old fingerprint back, so the same preview becomes usable again without
  // being made anew.
  EXPECT_EQ(preview::fingerprint(rig.a), p.fingerprint);

  // Counted after the undo above, so the difference of one below belongs to the commit alone.
  const auto undo_steps = rig.a.undo.size();
  const auto ids = rig.a.apply_preview(p);
  ASSERT_TRUE(ids) << ids.error();
  ASSERT_EQ(ids->size(), 1U);
  EXPECT_EQ(rig.a.undo.size(), undo_steps + 1);
  // A new edit drops what could be redone; otherwise the undone rename could be replayed on top of
  // the commit.
  EXPECT_TRUE(rig.a.redo.empty());
  ASSERT_EQ(rig.a.state.mates.size(), 1U);
  EXPECT_EQ(rig.a.state.mates[0].id, (*ids)[0]);
  // The committed mate keeps the id shown in the preview. That holds because the matching
  // fingerprint guarantees an unchanged assembly.
  EXPECT_EQ(rig.a.state.mates[0].id, p.mates[0].id);
  // The solved placement is stored as the preview showed it, bit for bit, hence the exact
  // comparison.
  EXPECT_EQ(rig.instance(bracket).placement, *solved_frame(p, bracket));
  // Once applied it no longer fits; one undo takes the whole proposal back.
  EXPECT_EQ(error_of(rig.a.apply_preview(p)), "the assembly changed since this preview; preview again");
  // Mate and placement belong to the same step, so a single undo must restore both.
  ASSERT_TRUE(rig.a.undo_edit());
  EXPECT_TRUE(rig.a.state.mates.empty());
  EXPECT_EQ(rig.instance(bracket).placement, turned);
}

TEST_F(PreviewRig, EditPreviewsKeepTheMatesId) {
  // Added but not solved; the edit preview works from the bracket's turned placement.
  const auto id = rig.add(seat());
  auto flipped = seat(true);
  const auto p = preview::preview_edit_mate(rig.a, rig.lib, id, flipped);
  ASSERT_TRUE(p) << p.error();
  ASSERT_TRUE(p->edited);
  // The replacement was built without this id. The preview puts the edited mate's id on it, so the
  // commit overwrites that mate instead of adding a second.
  EXPECT_EQ(p->edited->id, id);
  EXPECT_TRUE(p->edited->flip);
  // An edit travels in its own field. The list of new mates stays empty, or the commit would add
  // one too.
  EXPECT_TRUE(p->mates.empty());
  EXPECT_TRUE(p->summary.starts_with("Bring these faces into one plane, facing the same way")) << p->summary;
  const auto ids = rig.a.apply_preview(*p);
  ASSERT_TRUE(ids) << ids.error();
  EXPECT_EQ(*ids, (std::vector<std::uint64_t>{id}));
  EXPECT_TRUE(rig.a.state.mates[0].flip);

  EXPECT_EQ(error_of(preview::preview_edit_mate(rig.a, rig.lib, 999, flipped)), "no mate 999");
  // Another kind reads as a change of kind, the same as an update.
  auto parallel = Rig::mate(K::Parallel, Rig::named(base, "top"), Rig::named(bracket, "bottom"));
  // This preview is never applied, so the stored mate is still coincident when the next line asks
  // again.
  EXPECT_TRUE(preview::preview_edit_mate(rig.a, rig.lib, id, parallel)->summary.starts_with("Change it to a parallel mate"));
  const auto update = preview::preview_edit_mate(rig.a, rig.lib, id, parallel);
  ASSERT_TRUE(rig.a.apply_preview(*update));
  // The stored mate is parallel by now, so the very same request is an update and no longer a
  // change of kind.
  EXPECT_TRUE(preview::preview_edit_mate(rig.a, rig.lib, id, parallel)->summary.starts_with("Update the parallel mate"));
}

TEST_F(PreviewRig, DrivenPreviewsAndTheirRefusal) {
  const auto p = of({seat()});
  // Works from a finished preview: its mates are marked driven and solved again, so they report a
  // value without constraining anything.
  const auto driven = preview::preview_driven(rig.a, rig.lib, p);
  ASSERT_TRUE(driven) << driven.error();
  ASSERT_EQ(driven->mates.size(), 1U);
  EXPECT_TRUE(driven->mates[0].driven);
  EXPECT_TRUE(driven->failures.empty());
  // Stays false when the solution has no status for the mate, so a missing status fails the test
  // just like a wrong kind.
  bool seen = false;
  for (const auto& st : driven->solution.statuses)
    if (st.mate == driven->mates[0].id) seen = std::holds_alternative<solver::MateState::Driven>(st.state.kind);
  EXPECT_TRUE(seen);
  const auto id = rig.add(seat());
  const auto edit = preview::preview_edit_mate(rig.a, rig.lib, id, seat(true));
  // For an edit the flag goes onto the edited mate, as there are no new mates to mark.
  const auto driven_edit = preview::preview_driven(rig.a, rig.lib, *edit);
  ASSERT_TRUE(driven_edit);
  EXPECT_TRUE(driven_edit->edited->driven);

  // A copy that also carries an insertion. Its mates are unchanged, so the insertion alone causes
  // the refusal.
  auto placing = p;
  placing.insertion = preview::Insertion{"Bolt", rig.source("bracket.part"), Frame{}};
  EXPECT_EQ(error_of(preview::preview_driven(rig.a, rig.lib, placing)), "only a mate's preview keeps its mates driven");
}

TEST_F(PreviewRig, ReplacePreviewsRemoveTheMatesTheyFight) {
  const auto gap = Rig::mate(K::Distance, Rig::named(base, "top"), Rig::named(bracket, "bottom"), 5.0);
  const auto old = rig.add(gap);
  // Solved and applied first, so the bracket really sits 5 away and the old mate is satisfied when
  // the next one is proposed.
  ASSERT_TRUE(rig.a.apply(solver::solve(rig.a, rig.lib)));
  auto wider = gap;
  wider.value = 7.0;
  // The same two faces cannot be 5 and 7 apart at once, so the two mates exclude each other.
  const auto p = of({wider});
  ASSERT_FALSE(p.failures.empty());
  ASSERT_TRUE(p.conflict);
  EXPECT_EQ(p.conflict->others, (std::vector<std::uint64_t>{old}));

  const auto r = preview::preview_replace(rig.a, rig.lib, p);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->removes, (std::vector<std::uint64_t>{old}));
  // The removal is only planned: the fingerprint is that of the assembly still holding the old
  // mate, which lets apply_preview accept it.
  EXPECT_EQ(r->fingerprint, preview::fingerprint(rig.a));
  EXPECT_TRUE(r->failures.empty()) << r->summary;
  const auto ids = rig.a.apply_preview(*r);
  ASSERT_TRUE(ids) << ids.error();
  // Removal and addition commit together, leaving the mate of 7 alone.
  ASSERT_EQ(rig.a.state.mates.size(), 1U);
  EXPECT_EQ(rig.a.state.mates[0].id, (*ids)[0]);
  EXPECT_EQ(rig.a.state.mates[0].value, 7.0);

  // An empty proposal has no conflict, so there is no mate to remove and the call gives an error.
  const auto calm = preview::preview_replace(rig.a, rig.lib, of({}));
  ASSERT_FALSE(calm);
  EXPECT_EQ(calm.error(), "nothing to replace: no one mate fights this one");
  auto placing = p;
  placing.insertion = preview::Insertion{"Bolt", rig.source("bracket.part"), Frame{}};
  EXPECT_EQ(error_of(preview::preview_replace(rig.a, rig.lib, placing)),
            "only a mate's preview replaces the mates it fights");
}

TEST_F(PreviewRig, CommitRunsItsStepsOnOneScratch) {
  // An insertion first, then the mates naming the new instance; ids go on from the assembly's counter.
  preview::Preview p;
  // Read in advance, as the insertion will take this id. If it is n, the instance becomes n, the
  // mate n + 1, and the counter ends at n + 2.
  const auto next = rig.a.next;
  p.insertion = preview::Insertion{"Extra", rig.source("bracket.part"), frame_at({0, 40, 0})};
  // Names an instance that does not exist yet, so this resolves only if the insertion runs before
  // the mates.
  p.mates = {Rig::mate(K::Coincident, Rig::named(base, "top"), Rig::named(next, "bottom"))};
  const auto steps = rig.a.undo.size();
  // The hand-built preview has no fingerprint filled in and still goes through, as the comparison
  // belongs to apply_preview.
  const auto ids = preview::commit(rig.a, p);
  ASSERT_TRUE(ids) << ids.error();
  // Only the mate's id is returned; the inserted instance is found through the assembly.
  EXPECT_EQ(*ids, (std::vector<std::uint64_t>{next + 1}));
  EXPECT_EQ(rig.a.undo.size(), steps + 1);
  EXPECT_EQ(rig.a.state.instances.back().id, next);
  EXPECT_EQ(rig.a.next, next + 2);
  // A failing step leaves the assembly as it was.
  const auto before = rig.a.state;
  preview::Preview gone;
  // No mate has this id, so the removal step fails.
  gone.removes = {12345};
  EXPECT_FALSE(preview::commit(rig.a, gone));
  EXPECT_EQ(rig.a.state, before);
  EXPECT_EQ(rig.a.undo.size(), steps + 1);
}

TEST_F(PreviewRig, AReplacementCommitsDespiteFailures) {
  rig.hold("pin.part", pin_design());
  const auto stand = rig.place("bracket.part", "Stand", frame_at({-20, -20, 5}), true);
  // Unsatisfiable, since both parts are fixed, so the preview carries a failure that would
  // normally block applying it.
  auto p = of({Rig::mate(K::Distance, Rig::named(base, "top"), Rig::named(stand, "bottom"), 6.0)});
  ASSERT_FALSE(p.failures.empty());
  // The presence of a replacement lifts that block: swapping a part's source goes ahead even if
  // mates fail afterwards.
  p.replacement = preview::Replacement{{bracket}, rig.source("pin.part")};
  const auto ids = rig.a.apply_preview(p);
  ASSERT_TRUE(ids) << ids.error();
  EXPECT_EQ(rig.instance(bracket).source, rig.source("pin.part"));
  // The failing mate is committed along with the swap, not dropped.
  EXPECT_EQ(rig.a.state.mates.size(), 1U);
}

TEST_F(PreviewRig, MateBetweenAndMovedBy) {
  const auto r = rig.resolved();
  // Plain faces have no connector name, so the sentence below can give only the instances. The
  // named ends further down add theirs in brackets.
  const auto bottom = plane_face(rig.built("bracket.part"), {0, 0, -1}, 0);
  const auto top = plane_face(rig.built("base.part"), {1, 0, 0}, 30);
  auto gap = Rig::mate(K::Distance, Rig::face(bracket, bottom), Rig::face(base, top), 2.0);
  EXPECT_EQ(preview::mate_between(gap, r), "Distance between Bracket:1 and Base:1");
  auto named = Rig::mate(K::Distance, Rig::named(bracket, "bottom"), Rig::named(base, "top"), 2.0);
  named.name = "Gap";
  EXPECT_EQ(preview::mate_between(named, r), "\"Gap\" (Distance) between Bracket:1 (bottom) and Base:1 (top)");

  const auto id = rig.add(seat());
  // The base is fixed, so only the bracket can follow this mate. An unknown id gives an empty
  // list, not an error.
  EXPECT_EQ(preview::moved_by(rig.a, id), (std::vector<std::uint64_t>{bracket}));
  EXPECT_TRUE(preview::moved_by(rig.a, 999).empty());
}

}  // namespace
}  // namespace ombric_assembly
