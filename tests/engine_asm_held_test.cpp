// The assembly engine's held designs and files: keys by normalised path, new versions held under a key,
// designs read again from their text, relinks and their labels, private copies, and saves recorded from
// real plans written to a temporary folder, also when staging or later edits overlap them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/hash.hpp"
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
#include "tarnel_fe/state/asm_files.hpp"

namespace engine_asm_held_test {

namespace asm_ = tarnel_fe::engine::asm_;
namespace ad = ombric_core::assembly_doc;
using asm_::AsmDoc;
using cadkernel::support::TempDir;
using ombric_assembly::assembly::Assembly;
using ombric_part::part::Part;
using tarnel_fe::engine::files::DesignKey;

// The refusal the tests expect while no document has landed, with the middle dot written as its
// UTF-8 bytes.
constexpr const char* kOpening = "Gearbox is still opening \xC2\xB7 try again in a moment";

// Makes a named part with one imported cube. A part made by a second call is another design to
// read_again, even in the same test, because each call starts from Part::new_ and the name does
// not decide identity.
Part held_box(const std::string& name, double size = 10.0) {
  auto part = Part::new_();
  std::vector<cadkernel::topo::Solid> solids{cadkernel::ops::primitives::make_box({0, 0, 0}, {size, size, size}).value()};
  part.add("Box", ombric_part::feature::FeatureKind::import("box.step", std::move(solids)));
  (void)part.transact([&](ombric_part::part::State& s) { s.meta.name = name; });
  part.rebuild();
  return part;
}

// Works on its own copy, so the caller's part keeps its name. The result is still the same design
// with changed contents, which is what a new version looks like to the engine.
Part renamed(Part part, const std::string& name) {
  (void)part.transact([&](ombric_part::part::State& s) { s.meta.name = name; });
  return part;
}

// An engine that never lands: its worker never starts.
AsmDoc held_opening() {
  // Tests can still fill in keys and counters by hand, or land a document with adopt, as FileRig
  // does.
  return AsmDoc::idle("Gearbox", asm_::AsmWorker::unstarted(
                                     "assembly",
                                     [](std::uint64_t id, asm_::Work work, std::atomic<bool>& stop) {
                                       return asm_::run(id, std::move(work), stop);
                                     },
                                     [] {}));
}

// A new assembly "Gearbox" in a temporary folder, placing designs staged from files written there.
struct HeldRig : ::testing::Test {
  TempDir dir;
  AsmDoc engine = AsmDoc::new_(dir.path().string(), "Gearbox");
  DesignKey key = DesignKey::of(1, 2, 3);
  Part design = held_box("Bracket");

  std::string at(const std::string& name) const { return dir / name; }
  // Writes the design's file first, then describes a placing of that same design under the
  // fixture's key.
  asm_::Placing bracket() {
    tarnel_fe::support::put_text(at("Bracket.part"), design.text(true));
    return asm_::Placing{design, key, "Bracket", at("Bracket.part"), {}};
  }
  static asm_::Seat spot(double x) { return asm_::Seat{asm_::Seat::At{{x, 0, 0}}}; }
  // Leaves one more undo step and one more edit. The assertions return from this helper alone, not
  // from the calling test, which goes on to its own checks.
  void place_committed(double x) {
    ASSERT_TRUE(engine.stage(bracket(), spot(x), false));
    ASSERT_TRUE(engine.commit_staged("Insert Bracket"));
  }
  const Assembly& assembly() const { return engine.doc->assembly; }
  // The plan of a save of the committed assembly, written.
  ad::SavePlan written_plan(const std::string& target) {
    // The plan is made from the committed assembly and not from the open one, so staged placements
    // stay out of the file.
    auto plan = ad::save_plan_of(*engine.doc, engine.committed(), target, {}, true);
    // An assertion that returns cannot be used in a function with a result, so a failed plan is
    // reported here and an empty one returned by hand.
    EXPECT_TRUE(plan) << plan.error();
    if (!plan) return {};
    // The files are now on disk, but the engine has not been told. Tests call saved or saved_since
    // themselves and can slip edits in between.
    EXPECT_TRUE(ad::write_plan(*plan));
    return std::move(*plan);
  }
};

// An engine landed from an assembly file that places box.part from its file (not held).
struct FileRig : ::testing::Test {
  TempDir dir;
  AsmDoc engine = held_opening();
  Part design = held_box("Box");

  void SetUp() override {
    tarnel_fe::support::put_text(dir / "box.part", design.text(true));
    auto doc = ad::AssemblyDocument::new_(dir.path().string());
    ASSERT_TRUE(doc.assembly.insert_design(design, "box.part", {}));
    tarnel_fe::support::put_text(dir / "Gearbox.asm", doc.assembly.to_text());
    // The locator answers nothing, so box.part must be found by the path written in the assembly,
    // next to it in the folder.
    auto opened = ad::AssemblyDocument::open_located(dir / "Gearbox.asm", [](std::string_view) { return std::nullopt; });
    ASSERT_TRUE(opened) << opened.error();
    asm_::Landed landed;
    landed.doc = std::make_unique<ad::AssemblyDocument>(std::move(opened->first));
    // The key and scene are read through landed.doc, so they come after the document has been
    // moved there.
    landed.key = asm_::text_key(landed.doc->assembly);
    landed.scene = std::make_shared<const ad::AssemblyScene>(landed.doc->scene());
    landed.refs = std::move(opened->second);
    // Landing by hand gives a placed design that is read from its file and not held in memory,
    // unlike the designs staged in HeldRig.
    engine.adopt(std::move(landed));
  }
};

// ---- keys ----

TEST(AsmHeldKeys, KeysAreFoundAndMovedByNormalisedPath) {
  auto engine = held_opening();
  const auto key = DesignKey::of(4, 5, 6);
  // The map is written directly, so the path has to be normalised here; key_of normalises what it
  // is asked for and then looks for that form.
  engine.keys[ad::normalize("a/c.part")] = key;
  // Dropping the dot and letting b cancel against the double dot turns this into a/c.part, the
  // entry made above.
  EXPECT_EQ(engine.key_of("a/./b/../c.part"), key);
  EXPECT_EQ(engine.key_of("a/b/c.part"), std::nullopt);

  engine.move_key("a/x.part", "a/y.part");  // no key there: nothing is made
  EXPECT_EQ(engine.keys.size(), 1U);
  EXPECT_EQ(engine.key_of("a/y.part"), std::nullopt);

  engine.keys[ad::normalize("d/e.part")] = DesignKey::of(7, 7, 7);
  // Both paths are normalised, and the moved key replaces the one already at the target. Two
  // entries become one, and key 7, 7, 7 is gone.
  engine.move_key("a/b/../c.part", "d/./e.part");  // over an existing entry
  EXPECT_EQ(engine.keys.size(), 1U);
  EXPECT_EQ(engine.key_of("d/e.part"), key);
  EXPECT_EQ(engine.key_of("a/c.part"), std::nullopt);
}

TEST(AsmHeldKeys, RelinkLabelsNameTheFile) {
  // The label uses the last path component, so a trailing slash still gives the folder name. A
  // root or empty path leaves empty quotes, and an invalid byte is shown as the replacement
  // character.
  const std::pair<const char*, const char*> cases[] = {
      {"/w/parts/bracket.part", "Use 'bracket.part'"},
      {"bracket.part", "Use 'bracket.part'"},
      {"/w/parts/", "Use 'parts'"},
      {"/", "Use ''"},
      {"", "Use ''"},
      {"/w/bad\xff.part", "Use 'bad\xEF\xBF\xBD.part'"},
  };
  for (const auto& [path, label] : cases) EXPECT_EQ(asm_::relink_label(path), label) << path;
}

// Before the document lands every operation refuses, answers nothing or only moves keys.
TEST(AsmHeldKeys, WhileOpening) {
  auto engine = held_opening();
  engine.keys[ad::normalize("/w/a.part")] = DesignKey::of(1, 1, 1);
  // All four ways of relinking give the same sentence and must stop before touching the keys.
  EXPECT_EQ(engine.relink("a.part", "/w/b.part").error(), kOpening);
  EXPECT_EQ(engine.relink_other("a.part", "/w/b.part").error(), kOpening);
  EXPECT_EQ(engine.relink_own("/w/a.part", "/w/b.part").error(), kOpening);
  EXPECT_EQ(engine.keep_own_copy("/w/a.part", "/w/b.part").error(), kOpening);
  EXPECT_EQ(engine.key_of("/w/a.part"), DesignKey::of(1, 1, 1));  // a refused relink moves no key
  // The outer optional is empty when there is no document at all, which differs from a text that
  // was refused.
  EXPECT_FALSE(engine.text_for("/w/G.asm", true).has_value());
  EXPECT_TRUE(engine.new_designs("/w/G.asm").empty());
  // This is a success with nothing to do, not an error, even for a text that is no more than a
  // header line.
  EXPECT_TRUE(std::holds_alternative<ad::NothingToDo>(*engine.read_again("/w/a.part", "PART 2\n")));
  EXPECT_EQ(engine.save_name(), "Gearbox");
  // With no document there is nothing to replace, so nothing is drawn.
  engine.hold_key(DesignKey::of(1, 1, 1), held_box("A"), {});
  EXPECT_EQ(engine.redraws, 0U);

  ad::SavePlan plan;
  // The files were renamed on disk whether or not a document is here, so the key must follow from
  // a.part to b.part. The saved key stays 0 because there is no text to record.
  plan.renames = {{"/w/a.part", "/w/b.part"}};
  engine.saved(plan);
  EXPECT_EQ(engine.key_of("/w/b.part"), DesignKey::of(1, 1, 1));
  EXPECT_EQ(engine.saved_key, 0U);
  // Three edits against the 1 noted when saving means that the save was overtaken. The rename is
  // still followed, from b.part to c.part, and the title stays.
  engine.edits = 3;
  plan.renames = {{"/w/b.part", "/w/c.part"}};
  engine.saved_since(plan, 1);
  EXPECT_EQ(engine.key_of("/w/c.part"), DesignKey::of(1, 1, 1));
  EXPECT_EQ(engine.title, "Gearbox");
}

// ---- held designs ----

TEST_F(HeldRig, PlacedKeysAndHoldingANewVersion) {
  place_committed(0);
  // Pairs each placed design's normalised path with its key, which lets callers match an open
  // design to this assembly.
  const auto placed = engine.placed_keys();
  ASSERT_EQ(placed.size(), 1U);
  EXPECT_EQ(placed[0].first, ad::normalize(at("Bracket.part")));
  EXPECT_EQ(placed[0].second, key);
  ASSERT_TRUE(engine.fed.contains(key));

  const auto redraws = engine.redraws;
  // A key that is not placed here is ignored without a redraw.
  engine.hold_key(DesignKey::of(9, 9, 9), renamed(design, "Other"), {});  // not placed here
  EXPECT_EQ(engine.redraws, redraws);

  // One picture of three bytes, enough to see that pictures travel with the held design.
  ombric_core::picture::Pictures pictures{{"p.png", std::make_shared<const std::vector<std::uint8_t>>(3, 7)}};
  engine.hold_key(key, renamed(design, "Bracket v2"), pictures);
  EXPECT_EQ(engine.redraws, redraws + 1);
  EXPECT_FALSE(engine.fed.contains(key));  // the next rebuild is fed again
  // Both the part and its pictures must be replaced, or the assembly would pair a new design with
  // old images.
  const auto held = engine.doc->held_design(at("Bracket.part"));
  ASSERT_TRUE(held);
  EXPECT_EQ(held->first.state.meta.name, "Bracket v2");
  EXPECT_EQ(held->second, pictures);
}

TEST_F(HeldRig, KeepingAnOwnCopy) {
  // Nothing has been placed yet, so there is no copy to keep. The refusal names the file and
  // leaves the edit count at 0.
  const auto refused = engine.keep_own_copy(at("Shaft.part"), at("copies/Shaft.part"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Gearbox holds no copy of Shaft.part");
  EXPECT_EQ(engine.edits, 0U);

  place_committed(0);
  const auto edits = engine.edits;
  const auto copy = at("copies/Bracket.part");
  // The key, the held design and the placement all move to the new path together. If one stayed
  // behind, later versions of the design would miss this assembly.
  const auto kept = engine.keep_own_copy(at("Bracket.part"), copy);
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_EQ(engine.edits, edits + 1);
  EXPECT_EQ(engine.key_of(copy), key);
  EXPECT_EQ(engine.key_of(at("Bracket.part")), std::nullopt);
  ASSERT_TRUE(engine.doc->held_design(copy));
  // The label names the file alone, so it reads the same although the folder changed.
  EXPECT_EQ(assembly().undo.back().label, "Use 'Bracket.part'");
  EXPECT_EQ(engine.placed.at(0).second, ad::normalize(copy));
  // The remembered edited answer is dropped, so the next question hashes the changed text.
  EXPECT_FALSE(engine.edited_memo);
}

TEST_F(HeldRig, SaveNameIsTheAssemblysOwnUnlessBlank) {
  EXPECT_EQ(engine.save_name(), "Gearbox");
  // A name of spaces counts as blank after trimming, so the name falls back to Gearbox. The next
  // name is not blank and is used without its outer spaces.
  ASSERT_TRUE(engine.doc->assembly.set_name("   "));
  EXPECT_EQ(engine.save_name(), "Gearbox");
  ASSERT_TRUE(engine.doc->assembly.set_name("  Drive train "));
  EXPECT_EQ(engine.save_name(), "Drive train");
}

TEST_F(FileRig, ReadingADesignAgain) {
  const auto path = dir / "box.part";
  // The steps below depend on the box coming from its file and not being held in memory.
  ASSERT_FALSE(engine.doc->held.contains(ad::normalize(path)));
  auto redraws = engine.redraws;

  // A text equal to what was read changes nothing and draws nothing, so a file rewritten with the
  // same contents costs no redraw.
  const auto same = engine.read_again(path, design.text(true));
  ASSERT_TRUE(same) << same.error();
  EXPECT_TRUE(std::holds_alternative<ad::NothingToDo>(*same));
  EXPECT_EQ(engine.redraws, redraws);

  // The name differs but the design is the same one, so its new contents are taken in and drawn.
  // The edited memo is dropped with it.
  const auto changed = engine.read_again(path, renamed(design, "Box v2").text(true));
  ASSERT_TRUE(changed) << changed.error();
  EXPECT_TRUE(std::holds_alternative<ad::Reloaded>(*changed));
  EXPECT_EQ(engine.redraws, redraws + 1);
  EXPECT_FALSE(engine.edited_memo);

  redraws = engine.redraws;
  // This part was made afresh, so it is another design in the same file. That is reported as a
  // result and not an error, and the drawn design stays as it was.
  const auto other = engine.read_again(path, held_box("Stranger").text(true));
  ASSERT_TRUE(other) << other.error();
  EXPECT_TRUE(std::holds_alternative<ad::AnotherDesign>(*other));
  EXPECT_EQ(engine.redraws, redraws);

  // A text that cannot be read as a design is an error, unlike the three outcomes above.
  EXPECT_FALSE(engine.read_again(path, "not a design"));
}

// ---- relinking ----

// Missing designs are dropped from the list to find only when their path text is byte for byte the one
// relinked or skipped.
TEST_F(FileRig, RelinkingAMissingDesign) {
  auto missing = [](std::string text) {
    ad::Reference r;
    r.path_text = std::move(text);
    return r;
  };
  // The list is filled by hand. Relinking box.part removes its first and last entries, while
  // ./box.part stays although it leads to the same file.
  engine.missing = {missing("box.part"), missing("./box.part"), missing("gear.part"), missing("box.part")};
  const auto found = dir / "found/box.part";
  tarnel_fe::support::put_text(found, design.text(true));

  // No placement uses this path text, so the relink fails and must leave the missing list and the
  // edit count alone.
  const auto refused = engine.relink("nothing.part", found);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().rfind("nothing here places", 0), 0U) << refused.error();
  EXPECT_EQ(engine.missing.size(), 4U);
  EXPECT_EQ(engine.edits, 0U);

  const auto redraws = engine.redraws;
  // The file found holds the same design, so this is accepted as one edit with one redraw and one
  // labelled step. The placement then points at the new path.
  const auto done = engine.relink("box.part", found);
  ASSERT_TRUE(done) << done.error();
  ASSERT_EQ(engine.missing.size(), 2U);
  EXPECT_EQ(engine.missing[0].path_text, "./box.part");
  EXPECT_EQ(engine.missing[1].path_text, "gear.part");
  EXPECT_EQ(engine.edits, 1U);
  EXPECT_EQ(engine.redraws, redraws + 1);
  EXPECT_EQ(engine.doc->assembly.undo.back().label, "Use 'box.part'");
  EXPECT_EQ(engine.placed.at(0).second, ad::normalize(found));
  EXPECT_TRUE(engine.edited());

  // Skipping compares case as well: the first call removes the entry, and the second, in capitals,
  // matches nothing.
  engine.skip("gear.part");
  engine.skip("GEAR.part");
  ASSERT_EQ(engine.missing.size(), 1U);
  EXPECT_EQ(engine.missing[0].path_text, "./box.part");
}

TEST_F(FileRig, RelinkingToAnotherDesign) {
  const auto other = dir / "gear.part";
  // A cube of side 20 from its own Part::new_, so it is truly a different design and not a moved
  // copy.
  tarnel_fe::support::put_text(other, held_box("Gear", 20).text(true));
  // relink_other accepts a different design where the placement's path text matches, and still
  // counts as a single undoable edit.
  const auto done = engine.relink_other("box.part", other);
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(engine.edits, 1U);
  EXPECT_EQ(engine.doc->assembly.undo.back().label, "Use 'gear.part'");
  EXPECT_EQ(engine.placed.at(0).second, ad::normalize(other));
}

// ---- saving ----

TEST_F(HeldRig, SavingTakesBackTheProvisionalPlacementAndKeepsTheStaging) {
  place_committed(0);
  ASSERT_TRUE(engine.stage(bracket(), spot(30), false));
  ASSERT_TRUE(engine.stage(bracket(), spot(60), true));
  // One committed, one kept and one provisional placement make three. The plan below covers the
  // first alone.
  ASSERT_EQ(assembly().state.instances.size(), 3U);
  const auto target = at("Drive.asm");
  engine.saved(written_plan(target));

  ASSERT_TRUE(engine.staged);
  EXPECT_FALSE(engine.staged->hover);
  EXPECT_EQ(engine.staged->kept, 1U);
  EXPECT_EQ(assembly().state.instances.size(), 2U);  // the kept one goes on, the provisional one went
  EXPECT_EQ(engine.staged->before.state.instances.size(), 1U);
  // The saved key is that of the text written to disk. It equals the key of the staging's starting
  // point, so the assembly counts as unedited although a kept placement is still staged.
  EXPECT_EQ(engine.saved_key, asm_::text_key_of(tarnel_fe::support::text_in(target)));
  EXPECT_EQ(asm_::text_key(engine.staged->before), engine.saved_key);
  // The title follows the stem of the saved file, so Drive.asm renames the tab.
  EXPECT_EQ(engine.title, "Drive");
  EXPECT_FALSE(engine.edited());
  EXPECT_EQ(engine.doc->file, ad::canonical(target));

  ASSERT_TRUE(engine.commit_staged("Insert Bracket"));
  // The kept placement joins the committed assembly here and goes beyond what the file holds.
  EXPECT_TRUE(engine.edited());
  engine.cancel_staged();
}

TEST_F(HeldRig, SavingWithOnlyAProvisionalPlacementEndsTheStaging) {
  place_committed(0);
  ASSERT_TRUE(engine.stage(bracket(), spot(60), true));
  // With the provisional placement taken back and nothing kept, the staging has no reason to go on
  // and is dropped.
  engine.saved(written_plan(at("Drive.asm")));
  EXPECT_FALSE(engine.staged);
  EXPECT_EQ(assembly().state.instances.size(), 1U);
  EXPECT_FALSE(engine.edited());
}

// A save that lands after a further edit: the record follows the save, the later edit stays marked.
TEST_F(HeldRig, ASaveOvertakenByAnEditLeavesItEdited) {
  place_committed(0);
  // The edit count is noted before the plan is made. The insertion at 30 raises it, which is how
  // saved_since sees that the save was overtaken.
  const auto since = engine.edits;
  auto plan = written_plan(at("Drive.asm"));
  place_committed(30);
  engine.saved_since(std::move(plan), since);
  EXPECT_TRUE(engine.edited());
  // The saved key comes from the written file with its one instance, while the open assembly has
  // two. That difference keeps the edited mark on.
  EXPECT_EQ(engine.saved_key, asm_::text_key_of(tarnel_fe::support::text_in(at("Drive.asm"))));
  EXPECT_EQ(engine.title, "Drive");
  EXPECT_EQ(assembly().state.instances.size(), 2U);

  // Landing in time is a plain save.
  const auto now = engine.edits;
  // The count is the same before and after writing, so the file matches the committed assembly and
  // the mark goes away.
  engine.saved_since(written_plan(at("Drive.asm")), now);
  EXPECT_FALSE(engine.edited());
}

// Edits committed while the files were written, then a new staging: the committed edits are still marked,
// and cancelling the staging keeps them.
TEST_F(HeldRig, ASaveOvertakenByACommitThenAStagingLeavesItEdited) {
  place_committed(0);
  const auto since = engine.edits;
  auto plan = written_plan(at("Drive.asm"));
  place_committed(30);
  // At this point the file holds one instance, the committed assembly two and the open one three.
  ASSERT_TRUE(engine.stage(bracket(), spot(60), false));
  engine.saved_since(std::move(plan), since);
  EXPECT_TRUE(engine.edited());
  ASSERT_TRUE(engine.staged);
  // Landing the save must not wind the staging's starting point back to the saved text. If it did,
  // the cancel below would lose the insertion at 30.
  EXPECT_EQ(engine.staged->before.state.instances.size(), 2U);
  EXPECT_EQ(assembly().state.instances.size(), 3U);
  engine.cancel_staged();
  EXPECT_EQ(assembly().state.instances.size(), 2U);
  EXPECT_TRUE(engine.edited());
}

TEST_F(HeldRig, TextForAndNewDesignsReadTheCommittedAssembly) {
  place_committed(0);
  ASSERT_TRUE(engine.stage(bracket(), spot(30), false));
  // The text comes from the staging's starting point, so the placement at 30 is left out of it.
  const auto text = engine.text_for(at("Copy.asm"), true);
  // Two levels are checked: that there is a document, and then that its text could be made.
  ASSERT_TRUE(text);
  ASSERT_TRUE(*text) << text->error();
  const auto read = Assembly::from_text(**text);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->state.instances.size(), 1U);  // not the staged one
  EXPECT_TRUE(engine.new_designs(at("Copy.asm")).empty());

  // No folder named nowhere was created. The document is there, so the outer value is set, but the
  // text is refused.
  const auto refused = engine.text_for(at("nowhere/Copy.asm"), true);
  ASSERT_TRUE(refused);
  EXPECT_FALSE(*refused);
}

// ---- the seams ----

TEST_F(HeldRig, SeamsAnswerForTheTabsEngine) {
  place_committed(0);
  tarnel_fe::state::Seams seams;
  tarnel_fe::state::asm_::install(seams);
  tarnel_fe::state::AppState app;
  const auto id = tarnel_fe::state::document::DocId::next();
  const auto other = tarnel_fe::state::document::DocId::next();
  auto shared = std::make_shared<AsmDoc>(std::move(engine));
  app.assemblies[id] = shared;
  // The engine has been moved into the shared pointer, so everything from here on uses tab and not
  // the fixture's engine.
  AsmDoc& tab = *shared;
  const auto path = ad::normalize(at("Bracket.part"));

  ASSERT_EQ(seams.assembly.placed_keys(app, id).size(), 1U);
  EXPECT_TRUE(seams.assembly.placed_keys(app, other).empty());
  EXPECT_EQ(seams.assembly.asm_key_of(app, id, path), key);
  EXPECT_EQ(seams.assembly.asm_key_of(app, other, path), std::nullopt);
  // Bracket.part was staged from a part in memory and is held. Other.part is not placed here, so
  // nothing is held for it.
  EXPECT_TRUE(seams.assembly.held_in_memory(app, id, path));
  EXPECT_FALSE(seams.assembly.held_in_memory(app, id, at("Other.part")));
  const auto held = seams.assembly.held_design(app, id, path);
  ASSERT_TRUE(held);
  EXPECT_EQ(held->part->state.meta.name, "Bracket");
  EXPECT_FALSE(seams.assembly.design_as_read(app, id, path));  // held, not read
  // The text equals the held design, so reading it again changes nothing.
  EXPECT_TRUE(std::holds_alternative<tarnel_fe::state::designs::asm_read::Unchanged>(
      seams.assembly.asm_read_again(app, id, path, design.text(true))));
  EXPECT_EQ(seams.assembly.asm_paths(app, id), tab.placed);

  seams.assembly.hold_key(app, id, key, renamed(design, "Bracket v2"), {});
  EXPECT_EQ(seams.assembly.held_design(app, id, path)->part->state.meta.name, "Bracket v2");

  const auto copy = seams.assembly.asm_text_for(app, id, at("Copy.asm"), true);
  EXPECT_EQ(copy.first, tarnel_fe::state::AsmText::Text);
  // The second half of the pair is the text itself when the first half says Text. It must read
  // back as an assembly.
  EXPECT_TRUE(Assembly::from_text(copy.second));
  EXPECT_EQ(seams.assembly.asm_text_for(app, id, at("nowhere/Copy.asm"), true).first,
            tarnel_fe::state::AsmText::Refused);

  auto plan = seams.assembly.asm_plan(app, id, at("Drive.asm"), {});
  ASSERT_TRUE(plan) << plan.error();
  ASSERT_TRUE(ad::write_plan(*plan));
  // The edit count is unchanged since the plan was made, so this lands as a save in time: the tab
  // takes the new title and is no longer edited.
  seams.assembly.asm_saved(app, id, std::move(*plan), tab.edits);
  EXPECT_EQ(tab.title, "Drive");
  EXPECT_FALSE(tab.edited());

  // No file was written at nothing.part, so it cannot be read as a design. The seam returns the
  // refusal as a sentence.
  const auto refused = seams.assembly.relink_other(app, id, "Bracket.part", at("nothing.part"));
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused->ends_with(" isn't a design")) << *refused;
}

// Writing an assembly's files through the window's save path lands the real plan in the engine.
TEST_F(HeldRig, TheWindowsSaveLandsInTheEngine) {
  place_committed(0);
  namespace st = tarnel_fe::state;
  st::AppState app;
  // write_asm is given the app alone, so the seams have to be installed in the app's own table for
  // the save to reach the engine.
  st::asm_::install(app.seams);
  // The tab needs a model, but this test is about files, so the builder returns an empty result.
  auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
  app.tabs.push_back(st::document::Document::new_(
      "Gearbox", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Assembly, {}, {}, builder)));
  // The engine and the saved record are both entered under the tab's own id, which is what
  // write_asm is asked to save.
  const auto id = app.tabs.back().id;
  auto shared = std::make_shared<AsmDoc>(std::move(engine));
  app.assemblies[id] = shared;
  app.files.saved[id] = st::files::Saved{};
  const auto target = at("Drive.asm");

  // This one call plans, writes and lands the save, the steps the seam test above makes one by
  // one.
  ASSERT_TRUE(st::asm_files::write_asm(app, id, target, {}));
  const auto read = Assembly::from_text(tarnel_fe::support::text_in(target));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->state.instances.size(), 1U);
  EXPECT_EQ(shared->title, "Drive");
  EXPECT_FALSE(shared->edited());
  EXPECT_EQ(shared->doc->file, ad::canonical(target));
}

TEST(AsmHeldSeams, AnEngineStillOpening) {
  tarnel_fe::state::Seams seams;
  tarnel_fe::state::asm_::install(seams);
  tarnel_fe::state::AppState app;
  const auto id = tarnel_fe::state::document::DocId::next();
  app.assemblies[id] = std::make_shared<AsmDoc>(held_opening());
  EXPECT_FALSE(seams.assembly.held_in_memory(app, id, "/w/a.part"));
  EXPECT_FALSE(seams.assembly.held_design(app, id, "/w/a.part"));
  // Opening is kept apart from Refused, so a caller can tell a document that has not landed from a
  // path that cannot be used.
  EXPECT_EQ(seams.assembly.asm_text_for(app, id, "/w/G.asm", true),
            (std::pair{tarnel_fe::state::AsmText::Opening, std::string(kOpening)}));
  const auto plan = seams.assembly.asm_plan(app, id, "/w/G.asm", {});
  ASSERT_FALSE(plan);
  EXPECT_EQ(plan.error(), kOpening);
  // The plan and the relink give the same sentence as the text does, so the user reads one message
  // whichever action came too early.
  EXPECT_EQ(seams.assembly.relink_other(app, id, "a.part", "/w/b.part"), std::string(kOpening));
}

}  // namespace engine_asm_held_test
