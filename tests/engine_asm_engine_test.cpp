// The assembly engine record: its opening job on a real and an in-place worker, the answer's intake, the
// edited mark, design feeding and redraw, and staged placements with their commit, cancel and undo.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/hash.hpp"
#include "base/panic.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "ombric_assembly/assembly.hpp"
#include "ombric_core/assembly_doc.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "support/fe_files.hpp"
#include "support/temp_dir.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/asm_engine.hpp"

namespace engine_asm_engine_test {

namespace asm_ = tarnel_fe::engine::asm_;
namespace am = ombric_assembly::model;
namespace ad = ombric_core::assembly_doc;
using asm_::AsmDoc;
using cadkernel::support::TempDir;
using ombric_assembly::assembly::Assembly;
using ombric_part::part::Part;
using tarnel_fe::engine::files::DesignKey;

// Makes a named part with one imported cube of side 10. The rebuild comes last, after both the
// solid and the name are in, so the part is ready to be placed or written out as text.
Part eng_box(const std::string& name) {
  auto part = Part::new_();
  std::vector<cadkernel::topo::Solid> solids{cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 10, 10}).value()};
  part.add("Box", ombric_part::feature::FeatureKind::import("box.step", std::move(solids)));
  (void)part.transact([&](ombric_part::part::State& s) { s.meta.name = name; });
  part.rebuild();
  return part;
}

// An engine whose jobs run at once on this thread when submitted.
AsmDoc eng_in_place(const std::string& title) {
  // The job runs inside submit, so its answer is already waiting when submit returns and a test
  // can poll once without sleeping. The job number is left for the test to set.
  return AsmDoc::idle(title, asm_::AsmWorker::unstarted(
                                 "assembly",
                                 [](std::uint64_t id, asm_::Work work, std::atomic<bool>& stop) {
                                   return asm_::run(id, std::move(work), stop);
                                 },
                                 [] {}));
}

// Polls a threaded engine until it lands, fails or speaks; false when it never did.
bool eng_settles(AsmDoc& engine) {
  // 6000 rounds with a 5 ms sleep give the worker at least 30 seconds. Polling comes before
  // sleeping, so an answer that is already there costs no wait. A failure and a notice are tested
  // apart from poll's result because poll returns false for both.
  for (int i = 0; i < 6000; ++i) {
    if (engine.poll() || engine.failed || engine.notice) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// An assembly whose text does not read back: a mate on an instance it lacks.
Assembly eng_unreadable() {
  // The mate is pushed straight into the state, so no editing call can turn it down. The assembly
  // is fresh and has no instances, so 98 and 99 name nothing and from_text refuses the written
  // text.
  auto assembly = Assembly::new_();
  am::Mate m;
  m.id = 7;
  m.a = am::ConnRef::adhoc({99}, am::Target::Lost{"top face"});
  m.b = am::ConnRef::adhoc({98}, am::Target::Lost{"top face"});
  assembly.state.mates.push_back(m);
  return assembly;
}

// The sample itself comes back as a success. The job fails later, when the assembly's text is read
// back.
std::expected<ombric_assembly::samples::Sample, std::string> eng_bad_sample() {
  ombric_assembly::samples::Sample s;
  s.assembly = eng_unreadable();
  return s;
}
// Fails in the ordinary way, with an error value whose text ends up in the engine's failure
// sentence.
std::expected<ombric_assembly::samples::Sample, std::string> eng_failing_sample() {
  return std::unexpected(std::string("no motors today"));
}
// Throws where the sample above returns an error, so the job ends through the worker's panic
// handling and gives no normal answer.
std::expected<ombric_assembly::samples::Sample, std::string> eng_panicking_sample() {
  throw base::InternalError("kernel lost its way");
}

TEST(AsmEngineOpen, TitlesAreFileStems) {
  // Only the last extension goes, so a.tar.gz gives a.tar. A leading dot starts a name and not an
  // extension, a trailing slash is ignored, and .. has no title. A byte that is not valid UTF-8
  // becomes the three-byte replacement character.
  const std::pair<const char*, const char*> cases[] = {
      {"bracket.asm", "bracket"},  {"/a/b/bracket.asm", "bracket"}, {"..", ""},       {"/x/..", ""},
      {".env", ".env"},            {"a.tar.gz", "a.tar"},            {"plain", "plain"}, {"dir/", "dir"},
      {"bad\xff.asm", "bad\xEF\xBF\xBD"}, {"", ""},
  };
  for (const auto& [path, title] : cases) EXPECT_EQ(asm_::title_of(path), title) << path;
}

TEST(AsmEngineOpen, OpensAFileOnItsOwnThreadAndLandsOnce) {
  TempDir dir;
  const auto design = eng_box("Box");
  // Both files have to be on disk before open is called, because the job reads them from another
  // thread. The assembly names its design as plain box.part, which lies in the same folder.
  tarnel_fe::support::put_text(dir / "box.part", design.text(true));
  auto doc = ad::AssemblyDocument::new_(dir.path().string());
  ASSERT_TRUE(doc.assembly.insert_design(design, "box.part", {}));
  tarnel_fe::support::put_text(dir / "bracket.asm", doc.assembly.to_text());

  auto engine = AsmDoc::open(dir / "bracket.asm", {});
  EXPECT_EQ(engine.title, "bracket");
  // These checks hold however quick the worker is: its answer is taken in by poll, and nothing has
  // polled yet.
  EXPECT_EQ(engine.job, 1U);
  EXPECT_EQ(engine.state, "Opening");
  EXPECT_FALSE(engine.edited());
  ASSERT_TRUE(eng_settles(engine));
  // The failure sentence is printed if the document is absent, since a job that failed also counts
  // as settled.
  ASSERT_NE(engine.doc, nullptr) << engine.failed.value_or("");
  EXPECT_FALSE(engine.failed);
  // Landing draws once and fills the scene, the facts and the placed list together, here with one
  // entry for the single box.
  EXPECT_EQ(engine.redraws, 1U);
  ASSERT_NE(engine.scene, nullptr);
  EXPECT_EQ(engine.facts.parts.size(), 1U);
  EXPECT_EQ(engine.placed.size(), 1U);
  EXPECT_TRUE(engine.missing.empty());
  EXPECT_FALSE(engine.edited());
  EXPECT_FALSE(engine.poll());  // nothing more comes
}

// Covers three causes: a file that is not there, a sample whose text does not read back, and a
// sample that returns an error. Each ends in a sentence starting with the engine's title.
TEST(AsmEngineOpen, FailuresAreSentencesKeptAcrossFrames) {
  TempDir dir;
  {
    auto engine = AsmDoc::open(dir / "nothere.asm", {});
    ASSERT_TRUE(eng_settles(engine));
    ASSERT_TRUE(engine.failed);
    EXPECT_TRUE(engine.failed->starts_with("Couldn't open nothere: ")) << *engine.failed;
    // The sentence is copied before polling again, to show that a later frame neither clears nor
    // rewrites it.
    const auto first = *engine.failed;
    EXPECT_FALSE(engine.poll());
    EXPECT_EQ(engine.failed, first);
    EXPECT_EQ(engine.doc, nullptr);
  }
  {
    auto engine = eng_in_place("robot");
    // The job number set here must equal the id given to submit, or poll would drop the answer and
    // there would be no failure to look at.
    engine.job = 1;
    engine.worker.submit(1, asm_::Work{asm_::Work::Sample{dir.path().string(), &eng_bad_sample}});
    EXPECT_FALSE(engine.poll());
    // The expected reason comes from the reader itself, so the test does not depend on how the
    // reader words it.
    const auto reader = Assembly::from_text(eng_unreadable().to_text());
    ASSERT_FALSE(reader);
    EXPECT_EQ(engine.failed, "Couldn't open robot: " + reader.error());
  }
  {
    auto engine = eng_in_place("robot");
    engine.job = 1;
    engine.worker.submit(1, asm_::Work{asm_::Work::Sample{dir.path().string(), &eng_failing_sample}});
    EXPECT_FALSE(engine.poll());
    EXPECT_EQ(engine.failed, "Couldn't open robot: no motors today");
  }
}

TEST(AsmEngineOpen, AnswersToOtherJobsAreDropped) {
  TempDir dir;
  auto engine = eng_in_place("robot");
  engine.job = 1;
  // Id 2 does not match job 1. The sample is one that fails, so an answer taken by mistake would
  // show up as a failure sentence.
  engine.worker.submit(2, asm_::Work{asm_::Work::Sample{dir.path().string(), &eng_failing_sample}});
  EXPECT_FALSE(engine.poll());
  EXPECT_FALSE(engine.failed);
  EXPECT_EQ(engine.doc, nullptr);
}

TEST(AsmEngineOpen, APanickingJobAnswersOnlyWithTheRevivalNotice) {
  TempDir dir;
  // The exception is thrown inside the job and must not reach this thread. The engine learns of it
  // as a notice, while failed stays empty.
  auto engine = AsmDoc::start("robot", asm_::Work{asm_::Work::Sample{dir.path().string(), &eng_panicking_sample}});
  ASSERT_TRUE(eng_settles(engine));
  EXPECT_EQ(engine.notice, std::string(ombric_core::worker::REVIVED_NOTICE));
  EXPECT_FALSE(engine.failed);
  EXPECT_EQ(engine.doc, nullptr);
  // The worker is free again after the panic, so the lost job does not leave the engine looking
  // busy.
  EXPECT_FALSE(engine.worker.busy);
  EXPECT_FALSE(engine.poll());
}

TEST(AsmEngineEdited, OpeningShowsOnlyADifferingRecoveryCopy) {
  // With no document, edited() answers from two landing fields and needs both of them: the flag
  // set and a saved key present. The steps below show that either one alone gives false.
  auto engine = eng_in_place("copy");
  EXPECT_FALSE(engine.edited());
  engine.edited_on_land = true;
  EXPECT_FALSE(engine.edited());  // no saved key recorded with it
  engine.saved_on_land = 5;
  EXPECT_TRUE(engine.edited());
  engine.edited_on_land = false;
  EXPECT_FALSE(engine.edited());
}

// Landing records with references found at each kind of place.
TEST(AsmEngineEdited, DesignsFoundAwayFromTheirPathMarkItEdited) {
  struct Case {
    std::uint8_t found_by;
    bool found;
    bool edited;
  };
  // Among found references, 0 and 1 leave the assembly unedited and 2 to 4 mark it. The last row
  // has found_by 3 but no found path, so it counts as missing and marks nothing.
  const Case cases[] = {{0, true, false}, {1, true, false}, {2, true, true},
                        {3, true, true},  {4, true, true},  {3, false, false}};
  TempDir dir;
  for (const auto& c : cases) {
    auto engine = eng_in_place("a");
    auto doc = std::make_unique<ad::AssemblyDocument>(ad::AssemblyDocument::new_(dir.path().string()));
    asm_::Landed landed;
    // The key, facts and scene are all read from the document, so they must be taken before it is
    // moved into the landing record below.
    landed.key = asm_::text_key(doc->assembly);
    landed.facts = asm_::facts_of(*doc);
    landed.scene = std::make_shared<const ad::AssemblyScene>(doc->scene());
    landed.doc = std::move(doc);
    ad::Reference ref;
    ref.path_text = "shaft.part";
    ref.found_by = c.found_by;
    if (c.found) ref.found = "/elsewhere/shaft.part";
    landed.refs.push_back(ref);
    // Adopting the record by hand skips the worker and tests the intake alone.
    engine.adopt(std::move(landed));
    EXPECT_EQ(engine.edited(), c.edited) << int(c.found_by) << c.found;
    // The mark works through the saved key: an edited landing keeps 0 there, which does not match
    // the key of the document's text.
    EXPECT_EQ(engine.saved_key == 0, c.edited);
    // A reference without a found path goes on the missing list, but the full list of references
    // keeps it either way.
    EXPECT_EQ(engine.missing.size(), c.found ? 0U : 1U);
    EXPECT_EQ(engine.refs.size(), 1U);
  }
}

TEST(AsmEngineEdited, SavedKeyOnLandWinsAndIsTaken) {
  TempDir dir;
  auto engine = eng_in_place("a");
  // 42 is not the key of this document's text. Landing must prefer it to the record's own key, so
  // edited() then compares the text with 42 and finds a difference.
  engine.saved_on_land = 42;
  asm_::Landed landed;
  landed.doc = std::make_unique<ad::AssemblyDocument>(ad::AssemblyDocument::new_(dir.path().string()));
  landed.key = asm_::text_key(landed.doc->assembly);
  engine.adopt(std::move(landed));
  EXPECT_EQ(engine.saved_key, 42U);
  // The value is used up by landing, so it cannot override the saved key a second time.
  EXPECT_FALSE(engine.saved_on_land);
  EXPECT_TRUE(engine.edited());
}

// A new assembly in a folder with a box design written there, and the placing of that design.
struct AsmStageRig : ::testing::Test {
  // The folder is declared before the engine because the engine's initialiser needs its path.
  // Members are destroyed in reverse order, so the folder also outlives the engine.
  TempDir dir;
  AsmDoc engine = AsmDoc::new_(dir.path().string(), "Untitled");
  DesignKey key = DesignKey::of(1, 2, 3);

  Part design = eng_box("Box");

  // The one Box design, placed again and again.
  asm_::Placing box() {
    // The file is written on every call before the placing is returned. Path and key stay the
    // same, so repeated calls place one design several times and not several designs.
    const auto path = dir / "Box.part";
    tarnel_fe::support::put_text(path, design.text(true));
    return asm_::Placing{design, key, "Box", path, {}};
  }
  // Seats a placement at a distance along x, with y and z at zero, which lets tests tell
  // placements apart by one number.
  static asm_::Seat at(double x) { return asm_::Seat{asm_::Seat::At{{x, 0, 0}}}; }
  const Assembly& assembly() const { return engine.doc->assembly; }
};

TEST_F(AsmStageRig, NewAssemblyIsLandedAndNotEdited) {
  ASSERT_NE(engine.doc, nullptr);
  // Job 0 means that nothing was submitted: the document is there from the start. Its own text key
  // is the saved key, which is why a new assembly is not edited.
  EXPECT_EQ(engine.job, 0U);
  EXPECT_EQ(engine.redraws, 1U);
  EXPECT_NE(engine.scene, nullptr);
  EXPECT_EQ(engine.saved_key, asm_::text_key(assembly()));
  EXPECT_FALSE(engine.edited());
  EXPECT_FALSE(engine.poll());
}

TEST(AsmTextKey, TheIdCounterLineIsLeftOutAndNothingElse) {
  // The two texts differ only in the number after NEXT, 2 against 7, so equal keys show that the
  // line is ignored.
  const std::string a = "ASSEMBLY 4\nID x\nNEXT 2\nNAMES 2\n", b = "ASSEMBLY 4\nID x\nNEXT 7\nNAMES 2\n";
  EXPECT_EQ(asm_::text_key_of(a), asm_::text_key_of(b));
  // The whole line is cut, newline included, and the rest is hashed as it stands.
  EXPECT_EQ(asm_::text_key_of(a), base::hash_bytes("ASSEMBLY 4\nID x\nNAMES 2\n"));
  EXPECT_NE(asm_::text_key_of(a), asm_::text_key_of("ASSEMBLY 4\nID y\nNEXT 2\nNAMES 2\n"));
  // A text without the line, one ending on it, and a NEXT inside another record's words.
  EXPECT_EQ(asm_::text_key_of("ASSEMBLY 4\n"), base::hash_bytes("ASSEMBLY 4\n"));
  // The line is also cut when the text ends without a newline. The newline before it belongs to
  // the previous line and stays.
  EXPECT_EQ(asm_::text_key_of("ASSEMBLY 4\nNEXT 3"), base::hash_bytes("ASSEMBLY 4\n"));
  // NEXT counts only at the start of a line, so these words are hashed untouched.
  EXPECT_EQ(asm_::text_key_of("NAME NEXT 3\n"), base::hash_bytes("NAME NEXT 3\n"));
}

TEST_F(AsmStageRig, KeptPlacementsCommitAsOneLabelledStep) {
  // State and history length are copied before staging, so the test can tell one added step from
  // three and check that undo returns to this exact state.
  const auto before = assembly().state;
  const auto steps = assembly().undo.size();
  for (int i = 0; i < 3; ++i) {
    // The final false keeps the placement. The three land at x 0, 20 and 40.
    const auto added = engine.stage(box(), at(20.0 * i), false);
    ASSERT_TRUE(added) << added.error();
    EXPECT_EQ(added->size(), 1U);
  }
  ASSERT_TRUE(engine.staged);
  EXPECT_EQ(engine.staged->kept, 3U);
  // The staging carries the assembly as it was before the first placement. Commit, cancel and
  // edited() work from this copy while the open document already shows the new parts.
  EXPECT_EQ(engine.staged->before.state, before);
  EXPECT_EQ(engine.facts.parts.size(), 3U);
  // Parts placed since the staging began are flagged in the facts, and the commit below clears the
  // flag.
  EXPECT_TRUE(std::ranges::all_of(engine.facts.parts, &asm_::PartFact::new_));
  EXPECT_FALSE(engine.edited());  // the committed assembly is still `before`
  const auto mid = assembly().state;
  // Undo during a staging answers with no label and must leave the staged parts where they are.
  EXPECT_EQ(engine.undo(false), std::nullopt);  // staged steps carry no label
  EXPECT_EQ(assembly().state, mid);

  ASSERT_TRUE(engine.commit_staged("Insert Box"));
  EXPECT_FALSE(engine.staged);
  EXPECT_EQ(engine.edits, 1U);
  // The three placements fold into one undo step, so a single undo takes back the whole insertion.
  ASSERT_EQ(assembly().undo.size(), steps + 1);
  EXPECT_EQ(assembly().undo.back().label, "Insert Box");
  EXPECT_EQ(assembly().state.instances.size(), 3U);
  EXPECT_TRUE(engine.edited());
  EXPECT_TRUE(std::ranges::none_of(engine.facts.parts, &asm_::PartFact::new_));

  EXPECT_EQ(engine.undo(false), "Insert Box");
  EXPECT_EQ(assembly().state, before);
  // Undo counts as an edit of its own: the commit made it 1 and the undo makes it 2.
  EXPECT_EQ(engine.edits, 2U);
  // Back as it was saved, though the id counter stays past the ids the undone placements took.
  EXPECT_FALSE(engine.edited());
  EXPECT_EQ(engine.undo(false), std::nullopt);
  // With true the same call goes forward again, returning the label of the step it restores and
  // moving that step from redo back to undo.
  EXPECT_EQ(engine.undo(true), "Insert Box");
  EXPECT_EQ(assembly().state.instances.size(), 3U);
  EXPECT_EQ(assembly().redo.size(), 0U);
  EXPECT_EQ(assembly().undo.back().label, "Insert Box");
}

TEST_F(AsmStageRig, OriginFixesTheFirstInstanceAndAtLeavesItFree) {
  const auto origin = engine.stage(box(), asm_::Seat{asm_::Seat::Origin{}}, false);
  ASSERT_TRUE(origin) << origin.error();
  const auto free = engine.stage(box(), at(30), false);
  ASSERT_TRUE(free) << free.error();
  const auto& list = assembly().state.instances;
  ASSERT_EQ(list.size(), 2U);
  // The id returned by stage is matched with the list entry, to be sure that the fixed instance is
  // the one seated at the origin.
  EXPECT_EQ(list[0].id, origin->front());
  EXPECT_TRUE(list[0].fixed);
  EXPECT_FALSE(list[1].fixed);
  EXPECT_DOUBLE_EQ(list[1].placement.o.x, 30.0);
}

TEST_F(AsmStageRig, ProvisionalPlacementsAreTakenBack) {
  const auto before_steps = assembly().undo.size();
  // The final true makes the placement provisional: it lasts until the next one, a commit, a
  // cancel or a save takes it away.
  ASSERT_TRUE(engine.stage(box(), at(0), true));
  const auto second = engine.stage(box(), at(40), true);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(assembly().state.instances.size(), 1U);  // the first went when the second came
  ASSERT_TRUE(engine.staged);
  // The staging remembers the ids of the provisional placement as hover, so that it can be removed
  // later. It does not add to the kept count.
  EXPECT_EQ(engine.staged->hover, *second);
  EXPECT_EQ(engine.staged->kept, 0U);

  // Tinted, faded and left out of the facts.
  ASSERT_NE(engine.scene, nullptr);
  // Without this check an empty scene would let the loop below pass without testing anything.
  ASSERT_FALSE(engine.scene->items.empty());
  for (const auto& item : engine.scene->items) {
    EXPECT_EQ(item.style, 1);
    EXPECT_EQ(item.color, (std::array<float, 3>{0.16F, 0.55F, 0.31F}));
  }
  EXPECT_TRUE(engine.facts.parts.empty());

  ASSERT_TRUE(engine.commit_staged("Insert Box"));  // nothing kept: nothing staged once taken back
  EXPECT_FALSE(engine.staged);
  EXPECT_TRUE(assembly().state.instances.empty());
  // Taking the provisional placement back leaves neither an undo step nor an edit, so hovering and
  // then confirming nothing is invisible to the history.
  EXPECT_EQ(assembly().undo.size(), before_steps);
  EXPECT_EQ(engine.edits, 0U);
}

TEST_F(AsmStageRig, KeptAndProvisionalTogether) {
  ASSERT_TRUE(engine.stage(box(), at(0), false));
  const auto hover = engine.stage(box(), at(40), true);
  ASSERT_TRUE(hover);
  EXPECT_EQ(engine.facts.parts.size(), 1U);
  // Some items must be tinted, but not the whole scene: the kept box keeps its own look beside the
  // provisional one.
  std::size_t tinted = 0;
  for (const auto& item : engine.scene->items) tinted += item.style == 1 ? 1 : 0;
  EXPECT_GT(tinted, 0U);
  EXPECT_LT(tinted, engine.scene->items.size());
  ASSERT_TRUE(engine.commit_staged("Insert Box"));
  EXPECT_EQ(assembly().state.instances.size(), 1U);  // only the kept one
  EXPECT_EQ(assembly().undo.back().label, "Insert Box");
}

TEST_F(AsmStageRig, CancelPutsTheCommittedAssemblyBackWhole) {
  // The whole assembly is copied, not just its state, because cancelling must also restore the
  // history and the id counter.
  const Assembly before = assembly();
  ASSERT_TRUE(engine.stage(box(), at(0), false));
  ASSERT_TRUE(engine.stage(box(), at(10), true));
  engine.cancel_staged();
  EXPECT_FALSE(engine.staged);
  EXPECT_EQ(assembly().state, before.state);
  EXPECT_EQ(assembly().undo, before.undo);
  // The id counter goes back too, unlike after an undo, where it stays past the ids already taken.
  EXPECT_EQ(assembly().next, before.next);
  const auto redraws = engine.redraws;
  // A second cancel finds no staging and must not draw again.
  engine.cancel_staged();
  EXPECT_EQ(engine.redraws, redraws);
}

TEST_F(AsmStageRig, RefusalsLeaveEverythingAsItWas) {
  // The assembly is still empty, so a snapped seat has nothing to rest on. The refusal must leave
  // neither a staging nor an instance behind.
  auto snapped = engine.stage(box(), asm_::Seat{asm_::Seat::Snapped{{0, 0, 100}, {0, 0, -1}, false}}, false);
  ASSERT_FALSE(snapped);
  EXPECT_EQ(snapped.error(), "Nothing to seat it in there");
  EXPECT_FALSE(engine.staged);
  EXPECT_TRUE(assembly().state.instances.empty());
  // The key is entered under the design's path before the seat is judged, so it can be looked up
  // even though nothing was placed.
  EXPECT_EQ(engine.key_of(box().path), key);  // held and keyed all the same

  auto opening = eng_in_place("bracket");
  const auto refused = opening.stage(box(), at(0), false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "bracket is still opening \xC2\xB7 try again in a moment");
  // The staging is set by hand because stage refuses without a document. The commit refuses as
  // well, yet still clears the staging.
  opening.staged = asm_::Staging{};
  const auto commit = opening.commit_staged("x");
  ASSERT_FALSE(commit);
  EXPECT_EQ(commit.error(), "bracket is still opening \xC2\xB7 try again in a moment");
  EXPECT_FALSE(opening.staged);
  EXPECT_EQ(opening.undo(false), std::nullopt);
}

// A staging that ends where it began still counts as an edit but leaves the history counter, so callers
// can tell that no step was recorded.
TEST_F(AsmStageRig, AnUnchangedCommitRecordsNoStep) {
  ASSERT_TRUE(engine.stage(box(), at(0), false));
  ASSERT_TRUE(engine.commit_staged("Insert Box"));
  const auto steps = assembly().undo.size();
  const auto revision = engine.revision();
  // The staging's starting point is the present assembly, so the commit compares two equal states.
  // The edit count goes from 1 to 2, while the undo list and the revision stay put.
  engine.staged = asm_::Staging{assembly(), std::nullopt, 0, 1, 0};
  ASSERT_TRUE(engine.commit_staged("Mate"));
  EXPECT_EQ(engine.edits, 2U);
  EXPECT_EQ(assembly().undo.size(), steps);
  EXPECT_EQ(engine.revision(), revision);
}

TEST_F(AsmStageRig, EditedTestHashesOnlyAfterAnEdit) {
  // A copy of the assembly as created, whose text key is still the saved key.
  const Assembly empty = assembly();
  ASSERT_TRUE(engine.stage(box(), at(0), false));
  ASSERT_TRUE(engine.commit_staged("Insert Box"));
  EXPECT_TRUE(engine.edited());
  // Changed behind the engine's back: the memo still answers until the next edit.
  engine.doc->assembly = empty;
  EXPECT_TRUE(engine.edited());
  // Raising the edit count makes the remembered answer stale. The text is hashed again, matches
  // the saved key, and the mark goes away.
  engine.edits += 1;
  EXPECT_FALSE(engine.edited());
}

TEST_F(AsmStageRig, FeedingFollowsKeyAndStamp) {
  // The placing is kept in a variable so that the stamp and the part fed below belong to the same
  // version that was staged.
  auto placing = box();
  ASSERT_TRUE(engine.stage(placing, at(0), false));
  ASSERT_TRUE(engine.commit_staged("Insert Box"));
  const auto stamp = placing.part.revision;
  EXPECT_FALSE(engine.feeds(key, stamp));  // staging fed this version
  // A design that is not placed here is unwanted whatever its stamp, and feeding it below draws
  // nothing.
  EXPECT_FALSE(engine.feeds(DesignKey::of(9, 9, 9), 1));
  const auto redraws = engine.redraws;
  engine.feed(DesignKey::of(9, 9, 9), 1, placing.part, {});
  EXPECT_EQ(engine.redraws, redraws);

  EXPECT_TRUE(engine.feeds(key, stamp + 7));
  // A stamp other than the recorded one is accepted, drawn once and recorded. Feeding the same
  // stamp again is ignored, which spares a redraw for an unchanged version.
  engine.feed(key, stamp + 7, placing.part, {});
  EXPECT_EQ(engine.redraws, redraws + 1);
  EXPECT_EQ(engine.fed.at(key), stamp + 7);
  engine.feed(key, stamp + 7, placing.part, {});
  EXPECT_EQ(engine.redraws, redraws + 1);

  // Undo and redo forget what was fed, so stamp + 7 is wanted again although it was accepted a
  // moment ago.
  ASSERT_TRUE(engine.undo(false));
  ASSERT_TRUE(engine.undo(true));
  EXPECT_TRUE(engine.fed.empty());
  EXPECT_TRUE(engine.feeds(key, stamp + 7));

  auto opening = eng_in_place("bracket");
  // The placed list and keys are copied over so that the absent document is the one thing left to
  // explain the refusal.
  opening.placed = engine.placed;
  opening.keys = engine.keys;
  EXPECT_FALSE(opening.feeds(key, 1));  // no document yet
}

TEST_F(AsmStageRig, StepsStartHereUnlessTheTextFailsToReadBack) {
  ASSERT_TRUE(engine.stage(box(), at(0), false));
  ASSERT_TRUE(engine.commit_staged("Insert Box"));
  ASSERT_TRUE(engine.undo(false));
  ASSERT_TRUE(engine.undo(true));
  ASSERT_FALSE(assembly().undo.empty());
  // Drops the history but keeps the contents: the one placed instance is still there afterwards.
  engine.steps_start_here();
  EXPECT_TRUE(assembly().undo.empty());
  EXPECT_TRUE(assembly().redo.empty());
  EXPECT_EQ(assembly().state.instances.size(), 1U);

  ASSERT_TRUE(engine.stage(box(), at(50), false));
  ASSERT_TRUE(engine.commit_staged("Insert Box"));
  // The mates are put in directly, without a step. The text then no longer reads back, so the
  // history is left alone and still holds the one insertion made since it was cleared.
  engine.doc->assembly.state.mates = eng_unreadable().state.mates;
  engine.steps_start_here();
  EXPECT_EQ(assembly().undo.size(), 1U);
}

// The seams read the tab's engine: a commit marks the tab edited and counts as a change.
TEST_F(AsmStageRig, SeamsAnswerForTheTabsEngine) {
  tarnel_fe::state::Seams seams;
  tarnel_fe::state::asm_::install(seams);
  tarnel_fe::state::AppState app;
  const auto id = tarnel_fe::state::document::DocId::next();
  const auto other = tarnel_fe::state::document::DocId::next();
  // The engine is moved out of the fixture here. From now on the test must go through tab, because
  // engine and assembly() refer to the emptied object; box() stays usable as it does not touch the
  // engine.
  auto shared = std::make_shared<AsmDoc>(std::move(engine));
  app.assemblies[id] = shared;
  AsmDoc& tab = *shared;

  EXPECT_EQ(seams.assembly.asm_title(app, id), "Untitled");
  EXPECT_EQ(seams.assembly.asm_title(app, other), "");
  // The pair is the edited mark and the edit count. An id with no engine gives no value, which
  // callers can tell apart from an unedited assembly at count 0.
  EXPECT_EQ(tarnel_fe::state::asm_::asm_edited(app, id), (std::pair{false, std::uint64_t{0}}));
  EXPECT_EQ(tarnel_fe::state::asm_::asm_edited(app, other), std::nullopt);
  EXPECT_EQ(seams.part.generation(app, id), 0U);
  EXPECT_EQ(seams.part.generation(app, other), std::nullopt);
  EXPECT_TRUE(seams.assembly.asm_idle(app, id));
  EXPECT_FALSE(seams.assembly.asm_running(app, id));
  EXPECT_FALSE(seams.assembly.asm_path(app, id));

  ASSERT_TRUE(tab.stage(box(), at(0), false));
  EXPECT_TRUE(seams.assembly.asm_staged(app, id));
  // Staging alone changes neither half of the pair; the commit below turns it to true and 1.
  EXPECT_EQ(tarnel_fe::state::asm_::asm_edited(app, id), (std::pair{false, std::uint64_t{0}}));
  ASSERT_TRUE(tab.commit_staged("Insert Box"));
  EXPECT_FALSE(seams.assembly.asm_staged(app, id));
  EXPECT_EQ(tarnel_fe::state::asm_::asm_edited(app, id), (std::pair{true, std::uint64_t{1}}));
  EXPECT_EQ(seams.part.generation(app, id), 1U);

  tarnel_fe::state::asm_::asm_retitle(app, id, "Frame");
  EXPECT_EQ(tab.title, "Frame");
}

// Ghosts take up face and edge numbers where the last item ends. Its bases 100 and 300 plus its
// mesh's 50 faces and 90 edges give 150 and 390 for the first ghost. That ghost's mesh adds 3 and
// 4, so the second starts at 153 and 394.
TEST(AsmEngineRedraw, GhostsNumberOnFromTheLastItem) {
  ad::AssemblyScene scene;
  scene.meshes.resize(2);
  scene.meshes[0].face_ranges.resize(50);
  scene.meshes[0].edge_ranges.resize(90);
  scene.meshes[1].face_ranges.resize(3);
  scene.meshes[1].edge_ranges.resize(4);
  ad::Item last;
  last.mesh = 0;
  last.face_base = 100;
  last.edge_base = 300;
  scene.items.push_back(last);
  ad::Item ghost;
  ghost.path = {5};
  ghost.mesh = 1;
  asm_::append_ghosts(scene, {ghost, ghost});
  ASSERT_EQ(scene.items.size(), 3U);
  EXPECT_EQ(scene.items[1].face_base, 150U);
  EXPECT_EQ(scene.items[1].edge_base, 390U);
  EXPECT_EQ(scene.items[2].face_base, 153U);
  EXPECT_EQ(scene.items[2].edge_base, 394U);
  EXPECT_EQ(scene.items[2].style, 1);

  // With no item to count on from, numbering starts at 0.
  ad::AssemblyScene empty;
  empty.meshes.resize(1);
  asm_::append_ghosts(empty, {ghost});
  EXPECT_EQ(empty.items.at(0).face_base, 0U);
}

}  // namespace engine_asm_engine_test
