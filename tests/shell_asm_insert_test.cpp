// The Insert command on a live assembly engine: its words, its rows from open tabs, the recent list and the
// assembly's folder, the prompts through placing and Esc, Done's step and label, files handed to it, the
// STEP import sheet's texts and actions, and the popover's and drop target's plans.
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cadkernel/io/step.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "ombric_assembly/assembly.hpp"
#include "ombric_core/assembly_doc.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/import.hpp"
#include "ombric_part/part.hpp"
#include "support/chrome_rig.hpp"
#include "support/design_script.hpp"
#include "support/fe_files.hpp"
#include "support/part_tab.hpp"
#include "support/temp_dir.hpp"
#include "tarnel_fe/app.hpp"
#include "tarnel_fe/chrome/import.hpp"
#include "tarnel_fe/chrome/insert.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/navigator/tree.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/asm.hpp"
#include "tarnel_fe/state/asm_engine.hpp"
#include "tarnel_fe/state/asm_import.hpp"
#include "tarnel_fe/state/asm_insert.hpp"
#include "tarnel_fe/state/asm_open.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/theme.hpp"
#include "tarnel_fe/viewport/renderer.hpp"

namespace shell_asm_insert_test {
namespace {

namespace ea = tarnel_fe::engine::asm_;
namespace sa = tarnel_fe::state::asm_;
namespace si = tarnel_fe::state::asm_insert;
namespace sm = tarnel_fe::state::asm_import;
using U = sm::ImportUnit;
namespace st = tarnel_fe::state;
namespace ac = tarnel_fe::state::action;
using cadkernel::math::Vec3;
using cadkernel::support::TempDir;
using ombric_part::part::Part;
using si::Segment;
using st::document::DocId;

// One corner sits at the origin and the far corner at `size`. value() opens the maker's result
// without a check, so callers pass sizes a box can be made from; those in these tests are all
// above zero.
cadkernel::topo::Solid box(Vec3 size) { return cadkernel::ops::primitives::make_box({0, 0, 0}, size).value(); }

// Builds a design in memory with one import feature around a ready solid. "box.step" is only the
// name given to that feature: no such file is written, because the solid itself is handed over.
Part box_part(const std::string& name, Vec3 size,
              ombric_part::feature::LengthUnit unit = ombric_part::feature::LengthUnit::Millimeter) {
  auto part = Part::new_();
  part.add("Box", ombric_part::feature::FeatureKind::import("box.step", {box(size)}));
  (void)part.transact([&](ombric_part::part::State& s) {
    // Name and unit are changed inside one transaction. The unit matters to Insert, which refuses
    // a design in inches.
    s.meta.name = name;
    s.meta.units = unit;
  });
  // The rebuild comes last, so the part handed back is worked out with its feature, name and unit
  // all in place.
  part.rebuild();
  return part;
}

// The program's seams with one assembly tab "Gearbox" in front on a live, empty engine.
struct InsertRig : ::testing::Test {
  // Declared first so that it is destroyed last: members go in reverse order, so the folder
  // outlives the app and the engine that hold paths into it.
  TempDir dir;
  st::AppState app;
  // The same object that app.assemblies holds for the Gearbox tab, so a test sees through it what
  // the app's commands did, and can also change the assembly behind their back.
  std::shared_ptr<ea::AsmDoc> engine;
  std::shared_ptr<tarnel_fe::testing::DesignScript> script = std::make_shared<tarnel_fe::testing::DesignScript>();
  DocId gearbox;

  InsertRig() {
    // The assignment replaces all seams at once, so the assembly's install has to follow it; the
    // other way round, whatever install had set would be overwritten.
    app.seams = tarnel_fe::app::program_seams();
    sa::install(app.seams);
    auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
    // The tab's model is a shell whose builder gives an empty result. What the tests check about
    // the assembly lives in the engine registered below under this tab's id.
    app.tabs.push_back(st::document::Document::new_(
        "Gearbox", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Assembly, {}, {}, builder)));
    // The id is read from the stored tab, since it is the key that ties the tab to its entry in
    // app.assemblies and, later, to the hint marker and the held copies.
    gearbox = app.tabs.back().id;
    app.tabs.back().mode = st::document::Mode::Assembly;
    // The engine gets the temporary folder, but its document has no file yet. The folder segment
    // depends on that difference.
    engine = std::make_shared<ea::AsmDoc>(ea::AsmDoc::new_(dir.path().string(), "Gearbox"));
    app.assemblies[gearbox] = engine;
  }
  // A design tab of a box of that size, saved in `path` when given; the assembly stays in front.
  DocId design(const std::string& name, Vec3 size, std::optional<std::string> path = std::nullopt) {
    const DocId id = tarnel_fe::support::add_part_tab(app, script, name, box_part(name, size), path);
    // The constructor pushed the assembly as the first tab, so index 0 is always Gearbox. Setting
    // it here keeps commands aimed at the assembly whichever tab the helper left in front.
    app.front = 0;
    return id;
  }
  // Writes a real design file and returns its path. The design's inner name is the whole file
  // name, extension included, so a test that sees "Shaft" knows the extension was dropped on the
  // way.
  std::string file(const std::string& name, Vec3 size = {10, 10, 10},
                   ombric_part::feature::LengthUnit unit = ombric_part::feature::LengthUnit::Millimeter) {
    const auto path = dir / name;
    tarnel_fe::support::put_text(path, box_part(name, size, unit).text(true));
    return path;
  }
  // Titles keep the order of the rows, so comparing them checks the sorting and the filtering
  // together. An index in this list is also the number InsertChoose takes.
  std::vector<std::string> titles() {
    std::vector<std::string> out;
    for (const auto& row : si::insert_rows(app)) out.push_back(row.title);
    return out;
  }
  // "(none)" stands for a missing sentence, so a failed comparison shows that nothing was said
  // instead of an empty text.
  std::string sentence() { return si::insert_sentence(app).value_or("(none)"); }
  std::string last_notice() { return app.notices.empty() ? std::string() : app.notices.back().text; }
  // Places a copy of the chosen row along a ray down the z axis from above x.
  void click_at(double x) { si::insert_place(app, {x, 0, 100}, {0, 0, -1}); }
};

TEST(InsertWords, PluralsAgesLabelsAndGenericNames) {
  // The endings s, x and ch take "es" and other words take "s".
  EXPECT_EQ(si::plural("Bus"), "Buses");
  EXPECT_EQ(si::plural("Bolt"), "Bolts");
  EXPECT_EQ(si::plural("Box"), "Boxes");
  EXPECT_EQ(si::plural("Latch"), "Latches");
  EXPECT_EQ(si::plural("BUS"), "BUSs") << "compared exactly, lower case";
  EXPECT_EQ(si::plural(""), "s");
  // The pairs sit on the edges between units, and each age is rounded down: 3599 s is 59.98
  // minutes and reads 59 min, 86399 s is just under 24 hours and reads 23 h, and 172800 s is
  // exactly two days.
  const std::pair<std::uint64_t, const char*> ages[] = {
      {0, "just now"}, {59, "just now"}, {60, "1 min ago"}, {300, "5 min ago"}, {3599, "59 min ago"},
      {7200, "2 h ago"}, {86399, "23 h ago"}, {172800, "2 days ago"}};
  for (const auto& [secs, text] : ages) EXPECT_EQ(si::age(secs), text) << secs;
  EXPECT_EQ(si::label(Segment::Folder, "Gearbox"), "In Gearbox's folder");
  // The name given as "x" leaves no trace here; of the two labels checked, only the folder's uses
  // it.
  EXPECT_EQ(si::label(Segment::File, "x"), "From file\u2026");
  // A generic name is one stock word, in any case and with blanks around it, optionally followed
  // by a number after a space, an underscore or a hyphen. An empty name counts too.
  for (const char* name : {"Part 1", "Body_2", "Solid-3", "  product ", "UNNAMED", "component-07", ""})
    EXPECT_TRUE(si::generic_name(name)) << name;
  // A number alone doesn't make a name generic, a letter after the stock word makes it a real one,
  // and the word has to match whole: "Bodywork" begins with "Body" and still counts as a name.
  for (const char* name : {"Hinge 7", "Bracket", "Part A", "Bodywork"}) EXPECT_FALSE(si::generic_name(name)) << name;
}

TEST_F(InsertRig, RowsListOtherDesignsRecentFilesAndTheFolderWithoutOpenOnes) {
  EXPECT_TRUE(si::insert_rows(app).empty()) << "no Insert, no rows";
  // This file is both on disk and open in a tab, so that the recent list and the folder can later
  // be shown to leave it out.
  const auto open_path = file("Open.part");
  design("Plate", {40, 20, 10});
  design("Open", {5, 5, 5}, open_path);
  design("Empty", {1, 1, 1});
  // The tab stays open and only its part is swapped, so the row disappears for want of bodies and
  // not for want of a tab.
  app.designs[app.tabs.back().id]->doc.part = Part::new_();  // a design with no bodies yet
  si::start_insert(app);
  ASSERT_NE(si::active(app), nullptr);
  EXPECT_EQ(titles(), (std::vector<std::string>{"Plate", "Open"})) << "not the own tab, not one without bodies";
  const auto rows = si::insert_rows(app);
  // Plate was opened without a path, hence "not saved"; Open has one, so its row ends in an age
  // instead.
  EXPECT_EQ(rows[0].detail, "Design \u00b7 1 part \u00b7 not saved");
  EXPECT_TRUE(rows[1].detail.starts_with("Design \u00b7 1 part \u00b7 edited just now")) << rows[1].detail;

  // Searching: sizes in both spellings, and a query of spaces keeps everything.
  si::insert_query(app, "40x20");
  // Plate measures 40 by 20 by 10 and Open 5 by 5 by 5, so a query for a size can match only
  // Plate. The letter x and the multiplication sign find the same row.
  EXPECT_EQ(titles(), std::vector<std::string>{"Plate"});
  si::insert_query(app, "40 \u00d7 20 \u00d7 10");
  EXPECT_EQ(titles(), std::vector<std::string>{"Plate"});
  si::insert_query(app, "   ");
  EXPECT_EQ(titles().size(), 2u);
  // The query is cleared before the segment changes, so the lists below are filtered by their own
  // rules alone.
  si::insert_query(app, "");

  // Recent: design files only, exactly ".part", none open in a tab.
  const auto bracket = file("Bracket.part"), upper = file("Shout.PART"), hidden = file(".part");
  // Of the five entries one survives: Shout.PART fails on its upper case, ".part" has no name
  // before the extension, Open.part is already in a tab and notes.txt is no design.
  app.files.recent = {bracket, upper, hidden, open_path, dir / "notes.txt"};
  si::insert_segment(app, Segment::Recent);
  EXPECT_EQ(titles(), std::vector<std::string>{"Bracket"});
  EXPECT_TRUE(si::insert_rows(app)[0].detail.starts_with("Design \u00b7 ")) << si::insert_rows(app)[0].detail;

  // The folder: refused until the assembly has a file, then its design files in path order.
  si::insert_segment(app, Segment::Folder);
  // A refused segment leaves the old one selected and explains itself in a notice.
  EXPECT_EQ(si::active(app)->segment, Segment::Recent);
  EXPECT_EQ(app.notices.back().text, "Gearbox has no folder until you save it");
  // Setting the path is enough to give the assembly a folder; Gearbox.asm itself is never written.
  engine->doc->file = dir / "Gearbox.asm";
  file("Axle.part");
  si::insert_segment(app, Segment::Folder);
  // Axle was written after Bracket but comes first, which shows the order is by path and not by
  // time. Open.part, Shout.PART and ".part" lie in the same folder and stay out.
  EXPECT_EQ(titles(), (std::vector<std::string>{"Axle", "Bracket"}));
  EXPECT_EQ(si::insert_segment_why(app, Segment::Standard), "Standard parts come with fasteners in a later build");

  // The highlight wraps both ways over the rows.
  si::insert_segment(app, Segment::Designs);
  design("Third", {2, 2, 2});
  // Plate, Open and Third; the design emptied above still has no row.
  ASSERT_EQ(titles().size(), 3u);
  si::insert_move(app, -1);
  EXPECT_EQ(si::active(app)->row, 2u);
  si::insert_move(app, 1);
  EXPECT_EQ(si::active(app)->row, 0u);
  // A step larger than the list wraps as often as needed: from row 0, seven back over three rows
  // is -7 + 9 = 2. A plain remainder in C++ would give -1 here.
  si::insert_move(app, -7);
  EXPECT_EQ(si::active(app)->row, 2u);
}

TEST_F(InsertRig, TheFirstDesignGoesToTheOriginFixedAndDoneKeepsItAsOneStep) {
  design("Bracket", {30, 10, 10});
  si::start_insert(app);
  EXPECT_EQ(sentence(), "\u23ce places Bracket at the origin");
  // While nothing is placed this is the reason Done can't run; once a part is in, it becomes
  // empty.
  EXPECT_EQ(si::insert_blocked(app), "Pick a part to insert");
  // In an empty assembly choosing a row places the design straight away, with no click, and fixes
  // it. In an assembly that has parts the choice only picks what the next click will place.
  app.run(ac::InsertChoose{0});
  ASSERT_EQ(engine->facts.parts.size(), 1u);
  EXPECT_TRUE(engine->facts.parts[0].fixed);
  EXPECT_FALSE(si::active(app)->list_shown);
  EXPECT_EQ(app.flash_prompt, "Bracket inserted and fixed \u00b7 I inserts the next part, or drop a STEP file");
  EXPECT_EQ(si::insert_blocked(app), std::nullopt);
  // Counted after the part is already in, so the one extra step found below comes from Done and
  // not from choosing the row.
  const auto undo_before = app.undo_stack.size();
  st::command::done(app);
  EXPECT_EQ(app.inserting, nullptr);
  EXPECT_FALSE(app.front_doc()->armed);
  ASSERT_EQ(app.undo_stack.size(), undo_before + 1);
  EXPECT_EQ(app.undo_stack.back().label, "Insert Bracket");
  EXPECT_EQ(app.flash_prompt, "Bracket inserted and fixed \u00b7 I inserts the next part, or drop a STEP file");
  // Done leaves the new part selected.
  EXPECT_EQ(sa::picked_occurrences(app), std::vector<std::uint64_t>{engine->facts.parts[0].id});
  // The label is kept twice, on the app's undo step and on the assembly's own, and the two have to
  // agree.
  EXPECT_EQ(engine->doc->assembly.undo.back().label, std::optional<std::string>("Insert Bracket"));
  EXPECT_TRUE(engine->edited());
  app.undo(false);
  EXPECT_TRUE(engine->facts.parts.empty()) << "one undo takes the whole insert back";
}

// The fixed-part hint rows of the front tab's tree.
std::size_t hint_rows(const st::AppState& app) {
  // A front tab without a tree source counts as no hints, so the count also works when a design is
  // in front.
  const auto source = tarnel_fe::navigator::tree::source(app);
  if (!source) return 0;
  std::size_t n = 0;
  for (const auto& row : tarnel_fe::navigator::tree::rows(*source, {})) {
    n += row.kind == tarnel_fe::navigator::tree::RowKind::Hint ? 1 : 0;
  }
  return n;
}

TEST_F(InsertRig, DoneOfAnAssemblysFirstPartsShowsTheFixedPartHintUntilItIsClosed) {
  design("Base", {50, 50, 5});
  design("Bolt", {4, 4, 20});
  EXPECT_EQ(hint_rows(app), 0u);
  si::start_insert(app);
  app.run(ac::InsertChoose{0});
  // Placing alone sets no marker, since Esc could still take the part away; only Done makes it
  // permanent.
  EXPECT_EQ(app.hint_marker, std::nullopt) << "not before Done";
  st::command::done(app);
  // The marker stores the assembly's id, not a flag, which is how the tree knows which tab the
  // hint belongs to.
  EXPECT_EQ(app.hint_marker, std::optional<DocId>(gearbox));
  EXPECT_EQ(hint_rows(app), 1u) << "under the fixed Base";
  // The hint is the assembly's: another tab in front shows none.
  app.front = 1;
  EXPECT_EQ(hint_rows(app), 0u);
  app.front = 0;
  // Its close button's action clears it.
  app.run(ac::DismissFirstFix{});
  EXPECT_EQ(app.hint_marker, std::nullopt);
  EXPECT_EQ(hint_rows(app), 0u);

  // Parts inserted beside ones already there clear it: those are not the assembly's first.
  app.hint_marker = gearbox;
  si::start_insert(app);
  // Row 1 is Bolt. Base is already in the assembly, so this choice needs the click that follows to
  // place a copy.
  app.run(ac::InsertChoose{1});
  click_at(100);
  st::command::done(app);
  EXPECT_EQ(app.hint_marker, std::nullopt);
  // Nothing kept changes nothing.
  app.hint_marker = gearbox;
  si::start_insert(app);
  // A cancelled insert adds no parts, so a marker set earlier has to survive it; only an insert
  // that is kept may clear it.
  si::insert_cancel(app);
  EXPECT_EQ(app.hint_marker, std::optional<DocId>(gearbox));
}

TEST_F(InsertRig, PlacingFollowsTheRayEachClickKeepsACopyAndEscStepsBack) {
  design("Base", {50, 50, 5});
  design("Bracket", {10, 10, 10});
  si::start_insert(app);
  app.run(ac::InsertChoose{0});  // Base, at the origin
  // The list closed itself when Base was placed and has to be opened again to choose a second
  // design.
  si::insert_list(app);
  // The same row now asks for a click where an empty assembly would have promised the origin,
  // because Base is already staged.
  EXPECT_EQ(sentence(), "\u23ce picks Base \u00b7 click to place it");
  app.run(ac::InsertChoose{1});
  // The 1 counts what this insert has placed so far, which is Base, not copies of Bracket.
  EXPECT_EQ(sentence(), "Click to place Bracket \u00b7 1 \u00b7 \u23ce Done");
  // Hovering stages a preview; the same six numbers again stage nothing new.
  si::insert_hover(app, {200, 0, 100}, {0, 0, -1});
  ASSERT_TRUE(engine->staged && engine->staged->hover);
  // Copied by value, so the comparison after the second hover is with the old preview and not with
  // itself.
  const auto preview = *engine->staged->hover;
  const auto redraws = engine->redraws;
  si::insert_hover(app, {200, 0, 100}, {0, 0, -1});
  // An unmoved pointer must not cost a redraw, so the counter has to stand still when the ray is
  // the same.
  EXPECT_EQ(engine->redraws, redraws);
  EXPECT_EQ(*engine->staged->hover, preview);
  click_at(200);
  // Base and the first Bracket.
  EXPECT_EQ(engine->staged->kept, 2u);
  EXPECT_EQ(sentence(), "Click to place Bracket \u00b7 2 \u00b7 \u23ce Done");
  // After a click the same ray stages the next copy.
  si::insert_hover(app, {200, 0, 100}, {0, 0, -1});
  // The click has to forget the remembered ray; otherwise a pointer resting on the same spot would
  // show no preview of the next copy.
  EXPECT_TRUE(engine->staged->hover);
  // A ray with no length still gives a finite place.
  si::insert_hover(app, {300, 0, 0}, {0, 0, 0});
  // With a zero direction there is nothing to divide by along z, so the place can't come from the
  // usual crossing of ray and plane.
  ASSERT_TRUE(engine->staged->hover);
  click_at(250);
  EXPECT_EQ(engine->staged->kept, 3u);

  // Esc drops the copy under the pointer, then cancels everything.
  st::command::cancel(app);
  // The first Esc lets go of the design being placed but keeps Insert running, with the copies
  // already clicked still staged.
  EXPECT_EQ(sentence(), "I shows the list again");
  EXPECT_FALSE(engine->staged->hover);
  st::command::cancel(app);
  EXPECT_EQ(app.inserting, nullptr);
  // Even Base, which went to the origin without a click, goes: everything placed sits in one
  // staged edit that is dropped whole.
  EXPECT_TRUE(engine->facts.parts.empty()) << "nothing placed since Insert started stays";
}

TEST_F(InsertRig, DoneLabelsCountCopiesAndDesigns) {
  design("Base", {50, 50, 5});
  design("Bolt", {4, 4, 20});
  design("Nut", {6, 6, 4});
  // Base goes in through the engine directly and is committed, so the assembly isn't empty when
  // Insert starts and choosing Bolt waits for clicks instead of landing at the origin.
  ASSERT_TRUE(engine->stage(ea::Placing{box_part("Base", {50, 50, 5}), std::nullopt, "Base", dir / "Base.part", {}},
                            ea::Seat{ea::Seat::Origin{}}, false));
  ASSERT_TRUE(engine->commit_staged("Insert Base"));
  // Three clicks of one design.
  si::start_insert(app);
  app.run(ac::InsertChoose{1});
  for (const double x : {100.0, 120.0, 140.0}) click_at(x);
  st::command::done(app);
  // Copies of a single design give its name and a count; the prompt uses the plural for the same
  // case.
  EXPECT_EQ(app.undo_stack.back().label, "Insert Bolt \u00d73");
  EXPECT_EQ(app.flash_prompt.value_or("").substr(0, 6), "Bolts ") << *app.flash_prompt;
  // Two designs once each.
  si::start_insert(app);
  app.run(ac::InsertChoose{1});
  click_at(100);
  si::insert_list(app);
  app.run(ac::InsertChoose{2});
  click_at(160);
  st::command::done(app);
  // Different designs share no name, so the label falls back to the number of parts.
  EXPECT_EQ(app.undo_stack.back().label, "Insert 2 parts");
  // Done with nothing placed is refused and keeps the command.
  si::start_insert(app);
  st::command::done(app);
  EXPECT_NE(si::active(app), nullptr);
}

TEST_F(InsertRig, DoneWhoseCommitChangesNothingRecordsNoStep) {
  si::start_insert(app);
  // A staged edit that claims a placement but leaves the assembly as it was.
  engine->staged = ea::Staging{engine->doc->assembly, std::nullopt, 0, 1, 0};
  // The name goes with the staged edit above: both claim a placement, so Done gets past its check
  // for an empty insert and reaches the commit.
  app.inserting->placed = {"Ghost"};
  const auto before = app.undo_stack.size();
  st::command::done(app);
  EXPECT_EQ(app.inserting, nullptr);
  EXPECT_EQ(app.undo_stack.size(), before) << "an undo step here would take back an older one";
}

TEST_F(InsertRig, FilesHandedToInsertAreReadByTheirExtension) {
  // Neither this file nor Gears.asm exists, so these answers come from the name alone. The design
  // extension is matched in lower case only.
  si::insert_file(app, dir / "Bracket.PART");
  EXPECT_EQ(app.flash_prompt, "Bracket.PART isn't a design (.part) or a STEP file");
  si::insert_file(app, dir / "Gears.asm");
  EXPECT_EQ(app.flash_prompt, "Gears.asm is an assembly \u00b7 Insert places designs (.part) and STEP files");
  si::insert_file(app, file("Inch.part", {1, 1, 1}, ombric_part::feature::LengthUnit::Inch));
  // The unit is known only after the file has been read, so this refusal comes later than the ones
  // above and must still leave Insert off.
  EXPECT_EQ(last_notice(), "Inch is in inches \u00b7 an assembly takes designs in mm for now");
  EXPECT_EQ(app.inserting, nullptr) << "Insert is not armed for a design it can't place";
  EXPECT_TRUE(engine->facts.parts.empty());
  // A design file arms Insert and, into an empty assembly, goes to the origin.
  si::insert_file(app, file("Bracket.part"));
  ASSERT_NE(si::active(app), nullptr);
  // The file skips the list but follows the same rule as a chosen row: an empty assembly takes it
  // at the origin.
  ASSERT_EQ(engine->facts.parts.size(), 1u);
  // Through the file action the same way.
  app.run(ac::File{st::files::act::ImportFile{file("Shaft.part")}});
  // The assembly now holds Bracket, so Shaft is only picked up and waits for a click.
  EXPECT_EQ(si::active(app)->placing->name, "Shaft") << "the file stem of its name";
}

TEST_F(InsertRig, UntitledPlacesAreNumberedPastTheOnesTheAssemblyUses) {
  // The result pairs a free name with the path it would have in the assembly.
  const auto first = sa::free_untitled_in(app, gearbox, "Bracket", std::nullopt);
  EXPECT_TRUE(first.second.ends_with("/Bracket.part")) << first.second;
  // Staged and not committed: a place used by a pending edit already counts as taken, so two
  // inserts in one session can't share a path.
  ASSERT_TRUE(engine->stage(ea::Placing{box_part("Bracket", {5, 5, 5}), std::nullopt, "Bracket", first.second, {}},
                            ea::Seat{ea::Seat::Origin{}}, false));
  const auto second = sa::free_untitled_in(app, gearbox, "Bracket", std::nullopt);
  EXPECT_EQ(second.first, "Bracket 2");
  ASSERT_TRUE(engine->stage(ea::Placing{box_part("Bracket", {5, 5, 5}), std::nullopt, "Bracket", second.second, {}},
                            ea::Seat{ea::Seat::At{{40, 0, 0}}}, false));
  EXPECT_EQ(sa::free_untitled_in(app, gearbox, "Bracket", std::nullopt).first, "Bracket 3");
}

// An import record over a read of one box, declared in `unit`, next to a 300 mm bracket.
sm::Importing record(sm::ImportUnit declared, std::array<double, 3> extents, double reference = 300) {
  sm::Importing r;
  r.path = "/work/Bracket.step";
  r.name = "Bracket";
  // The solid is always the same small box, whatever the extents say. Size texts come from
  // `extents` and the face count from the solid, so a test can set one without the other.
  r.read.solids = {box({10, 10, 10})};
  r.read.names = {std::nullopt};
  r.read.unit = static_cast<std::uint8_t>(declared);
  r.extents = extents;
  r.reference = "the bracket";
  r.reference_size = reference;
  // A unit that isn't known falls back to millimetres, as a file that declares none does.
  r.unit = sm::known(declared) ? declared : U::Millimeter;
  return r;
}

TEST(ImportSheetTexts, WarningSizesStagesAndRunningLine) {
  // The extents are millimetres under the declared unit. Read as millimetres instead, 12000 is
  // divided by 1000 and gives 12, and 50 gives 0.05, which rounds to the 0 mm in the text.
  auto metres = record(U::Meter, {12000, 50, 50});
  metres.unit = U::Millimeter;
  // The guard holds the declared unit while the warning stands, and U::None when there is none.
  metres.guard = U::Meter;
  EXPECT_EQ(metres.guard_sentence(),
            "\u25b2 The file says metres, so this bracket would be 12000 mm long, more than 40 times the bracket. As "
            "millimetres it is 12 mm \u00d7 0 mm \u00d7 0 mm.");
  EXPECT_EQ(metres.keep_declared(), "Keep metres");
  EXPECT_EQ(tarnel_fe::chrome::import::unit_text(metres), "Millimetres (suggested)");
  EXPECT_EQ(tarnel_fe::chrome::import::size_text(metres),
            "12 mm \u00d7 0 mm \u00d7 0 mm   (was 12000 mm \u00d7 50 mm \u00d7 50 mm)");
  // 1710 / 300 = 5.7, so the sentence names the whole number below it, five.
  auto five = record(U::Millimeter, {1710, 1, 1});
  five.guard = U::Millimeter;
  EXPECT_NE(five.guard_sentence()->find("1710 mm long, more than five times the bracket"), std::string::npos);
  // A twentieth of the 300 mm reference is 15 mm, and 2 mm lies below that.
  auto tiny = record(U::Millimeter, {2, 1, 1});
  tiny.guard = U::Millimeter;
  EXPECT_NE(tiny.guard_sentence()->find("2 mm across, less than a twentieth of the bracket"), std::string::npos);
  // One millimetre is just as far from the reference, yet nothing is said: the sentence depends on
  // the guard being set and doesn't judge the sizes again.
  EXPECT_EQ(record(U::Millimeter, {1, 1, 1}).guard_sentence(), std::nullopt);

  // With no declared unit the millimetres are "chosen", as against "from the file" for a unit that
  // was declared and "suggested" for one that replaces it.
  auto none = record(U::None, {10, 10, 10});
  EXPECT_EQ(tarnel_fe::chrome::import::unit_text(none), "Millimetres (chosen)");
  EXPECT_EQ(tarnel_fe::chrome::import::unit_text(record(U::Inch, {1, 1, 1})), "Inches (from the file)");
  EXPECT_EQ(tarnel_fe::chrome::import::contents(none), "1 part \u00b7 6 faces");
  EXPECT_EQ(none.title(), "Import Bracket.step");
  EXPECT_EQ(none.from_file(), "from file: Bracket");
  // Ten units read as inches are 10 × 25.4 = 254 mm; sizes are shown in millimetres whatever the
  // unit.
  EXPECT_EQ(none.size(U::Inch), "254 mm \u00d7 254 mm \u00d7 254 mm");
  const auto stages = none.stages();
  ASSERT_EQ(stages.size(), 4u);
  EXPECT_EQ(stages[0].text, "The file declares no unit: read as millimetres");
  EXPECT_EQ(record(U::Inch, {1, 1, 1}).stages()[0].text, "Unit read from the file: inches");
  EXPECT_EQ(tarnel_fe::chrome::import::shown_stages(none, false).size(), 3u) << "the later build's stage is hidden";
  EXPECT_EQ(tarnel_fe::chrome::import::shown_stages(none, true).size(), 4u);
  EXPECT_EQ(none.running(), std::nullopt);
  // The running line appears only while a pass is set. Its total is still zero here, and the share
  // has to come out as 0 % without a division by it.
  none.check.pass = tarnel_fe::engine::import::Pass::Cylinders;
  ASSERT_TRUE(none.running());
  EXPECT_EQ(none.running()->first, "Making cylinders exact 0 of 0 \u00b7 0 %");

  // The card keeps 48 free of the width it is given, 600 - 48 = 552, and stops growing at 560,
  // which it first reaches at 608.
  EXPECT_EQ(tarnel_fe::chrome::import::card_width(600), 552);
  EXPECT_EQ(tarnel_fe::chrome::import::card_width(608), 560);
  EXPECT_EQ(tarnel_fe::chrome::import::card_width(1400), 560);
  EXPECT_EQ(tarnel_fe::chrome::import::card_height(std::nullopt, 3), 529);
  EXPECT_EQ(tarnel_fe::chrome::import::card_height(32.0f, 3), 32 + 360 + 84 + 123);
}

TEST_F(InsertRig, ImportActionsChangeTheRecordAndImportPlacesTheDesign) {
  sm::open_sheet(app, record(U::Inch, {10, 10, 10}));
  // The record carries no target of its own, so the test names the assembly the design should go
  // into.
  app.importing->doc = gearbox;
  app.importing->guard = U::Inch;
  EXPECT_TRUE(sm::import_sheet(app));
  // Sends each step through app.run, so the sheet is driven by the same actions as in the program
  // and not by calls into the record.
  const auto code = [&](sm::ImportStep c, std::string text = {}, bool on = false) {
    app.run(ac::Import{sm::ImportAction{c, std::move(text), on}});
  };
  code(sm::ImportStep::NextUnit);
  EXPECT_EQ(app.importing->unit, U::Millimeter) << "inches step back to millimetres";
  // Changing the unit by hand also answers the warning, so the guard is cleared with it.
  EXPECT_EQ(app.importing->guard, U::None);
  // Four units form a ring: millimetre, centimetre, metre, inch and back. Micrometres and feet can
  // be declared by a file but aren't in the ring, so a step from them enters it at millimetres.
  const std::pair<U, U> steps[] = {{U::Millimeter, U::Centimeter}, {U::Centimeter, U::Meter}, {U::Meter, U::Inch},
                                   {U::Micrometer, U::Millimeter}, {U::Foot, U::Millimeter}};
  for (const auto& [from, to] : steps) {
    app.importing->unit = from;
    code(sm::ImportStep::NextUnit);
    EXPECT_EQ(app.importing->unit, to) << int(from);
  }
  app.importing->guard = U::Inch;
  // The unit is millimetres after the last step above; this goes back to the one the file
  // declared, inches.
  code(sm::ImportStep::KeepDeclared);
  EXPECT_EQ(app.importing->unit, U::Inch);
  EXPECT_EQ(app.importing->guard, U::None);
  app.importing->unit = U::Millimeter;
  app.importing->guard = U::Inch;
  code(sm::ImportStep::Confirm);
  EXPECT_TRUE(sm::import_sheet(app)) << "Confirm with a warning only dismisses it";
  EXPECT_EQ(app.importing->guard, U::None);
  // Blank texts count as not given: the name falls back to the file's and the vendor is left out.
  // The part number loses the blanks around it.
  code(sm::ImportStep::SetName, "  ");
  code(sm::ImportStep::SetVendor, "   ");
  code(sm::ImportStep::SetPartNumber, " BR-7 ");
  // A part that isn't bought is recorded as one to print, which the check on `make` below relies
  // on.
  code(sm::ImportStep::SetBought, {}, false);
  code(sm::ImportStep::Confirm);
  EXPECT_FALSE(sm::import_sheet(app));
  ASSERT_EQ(engine->facts.parts.size(), 1u) << "placed at the origin of the empty assembly";
  ASSERT_NE(si::active(app), nullptr);
  EXPECT_EQ(si::active(app)->placed, std::vector<std::string>{"Bracket"}) << "an empty name takes the file stem";
  std::optional<std::pair<Part, ombric_core::picture::Pictures>> held;
  // Either half of a pair in `placed` may be the key the document holds the design under, so both
  // are tried and the first design found is kept.
  for (const auto& [a, b] : engine->placed) {
    if (!held) held = engine->doc->held_design(a);
    if (!held) held = engine->doc->held_design(b);
  }
  ASSERT_TRUE(held) << "the imported design is held by the assembly";
  // A reference into `held`, which therefore has to stay alive and unchanged for the checks below.
  const auto& records = held->first.state.part_records.get();
  ASSERT_EQ(records.size(), 1u);
  const auto& r = records.begin()->second;
  EXPECT_EQ(r.props, (std::map<std::string, std::string>{{"part_number", "BR-7"}})) << "no vendor of spaces";
  EXPECT_EQ(r.make, ombric_part::parts::Make::Print);
  EXPECT_EQ(sa::copies_of(app.held_copies, gearbox), std::vector<std::string>{"/work/Bracket.step"});

  // A second import of the same file keeps one copy entry.
  sm::open_sheet(app, record(U::Millimeter, {10, 10, 10}));
  app.importing->doc = gearbox;
  // Goes ahead without passing through Confirm. The path in the record doesn't exist on disk
  // either: the import works from the solids already read.
  code(sm::ImportStep::ImportNow);
  EXPECT_EQ(sa::copies_of(app.held_copies, gearbox).size(), 1u);
  code(sm::ImportStep::Close);
  EXPECT_EQ(app.importing, nullptr);
}

TEST_F(InsertRig, AStepFileOpensTheSheetNamedAfterItsFirstNamedSolid) {
  auto assembly = cadkernel::io::step::StepAssembly::part("Hinge 7", {box({20, 10, 5})});
  const auto text = cadkernel::io::step::write_assembly_with(assembly, {});
  ASSERT_TRUE(text);
  // STEP is recognised in upper case, unlike the design extension.
  const auto path = dir / "Bracket.STEP";
  tarnel_fe::support::put_text(path, *text);
  si::insert_file(app, path);
  ASSERT_TRUE(sm::import_sheet(app)) << app.flash_prompt.value_or("");
  EXPECT_EQ(app.importing->title(), "Import Bracket.STEP");
  // The text is read a second time to learn which name the reader gives back, so the expected name
  // follows the reader and isn't assumed. A missing or generic name falls back to the file's stem.
  const auto read = ombric_part::import::StepRead::read(*text);
  ASSERT_TRUE(read);
  const bool named = !read->names.empty() && read->names[0] && !si::generic_name(*read->names[0]);
  EXPECT_EQ(app.importing->name, named ? *read->names[0] : std::string("Bracket"));
  tarnel_fe::support::put_text(dir / "Bad.step", "not a step file");
  // The extension is accepted and the contents are not; the prompt then carries the reader's own
  // reason after the dot, so only its start is compared.
  si::insert_file(app, dir / "Bad.step");
  EXPECT_TRUE(app.flash_prompt.value_or("").starts_with("Bad.step isn't a STEP file OMBRIC can read \u00b7 "))
      << app.flash_prompt.value_or("");
}

TEST_F(InsertRig, ThePopoverShowsFiveRowsThatFollowTheHighlightAndTakesItsKeys) {
  const tarnel_fe::layout::Rect bar{100, 900, 1100, 940};
  // Without a running Insert there is no popover to lay out.
  EXPECT_EQ(tarnel_fe::chrome::insert::plan(app, bar), std::nullopt);
  si::start_insert(app);
  auto plan = tarnel_fe::chrome::insert::plan(app, bar);
  ASSERT_TRUE(plan);
  // The window is 520 wide and 440 high, and its lower edge is 8 above the bar's top: 900 - 8 =
  // 892.
  EXPECT_EQ(plan->window, (tarnel_fe::layout::Rect{228, 452, 748, 892}));
  EXPECT_EQ(plan->empty_line, "No other design is open \u00b7 open one, or use From file\u2026");
  EXPECT_EQ(plan->labels, (std::vector<std::string>{"Open designs", "Recent", "In Gearbox's folder", "From file\u2026"}))
      << "labs off hides the later build's segment";
  tarnel_fe::keys::Input input;
  input.events = {tarnel_fe::keys::Event::press(tarnel_fe::keys::Key::Enter)};
  EXPECT_TRUE(tarnel_fe::chrome::insert::take_keys(input, *plan).empty()) << "Return does nothing without rows";
  // The key is still taken, so Return can't fall through the open popover to another command.
  EXPECT_TRUE(input.events[0].used);
  app.labs = true;
  EXPECT_EQ(tarnel_fe::chrome::insert::plan(app, bar)->labels.size(), 5u);

  for (int i = 0; i < 12; ++i) design("Part " + std::to_string(i), {1, 1, 1});
  // A plan is a snapshot of the app, so it has to be made again after each change to the rows or
  // the highlight.
  plan = tarnel_fe::chrome::insert::plan(app, bar);
  EXPECT_EQ(plan->visible, 5u);
  EXPECT_EQ(plan->first, 0u);
  app.inserting->row = 6;
  plan = tarnel_fe::chrome::insert::plan(app, bar);
  // With five rows shown, row 6 is the last when the first is 6 - 5 + 1 = 2.
  EXPECT_EQ(plan->first, 2u) << "the seventh row highlighted is the last one shown";
  EXPECT_EQ(plan->visible, 5u);

  using tarnel_fe::keys::Event;
  using tarnel_fe::keys::Key;
  input.events = {Event::press(Key::Escape), Event::press(Key::Down), Event::press(Key::Up),
                  Event::press(Key::Enter), Event::press(Key::Down, {.shift = true})};
  const auto actions = tarnel_fe::chrome::insert::take_keys(input, *plan);
  // The order is part of the check and isn't the order of the presses: Return's action comes first
  // and Escape's last. The chosen row is the 6 the plan was made with.
  EXPECT_EQ(actions, (std::vector<ac::Action>{ac::InsertChoose{6}, ac::InsertMove{-1}, ac::InsertMove{1}, ac::Cancel{}}));
  EXPECT_FALSE(input.events[4].used) << "only without modifiers";
  app.run(ac::InsertQuery{"PART 11"});
  // Row 6 wouldn't exist in a list of one match, so a new query puts the highlight back on the
  // first row. Upper case in the query makes no difference.
  EXPECT_EQ(app.inserting->row, 0u);
  EXPECT_EQ(titles(), std::vector<std::string>{"Part 11"});
}

TEST_F(InsertRig, DropsInsertIntoTheAssemblyAndAnswerElsewhereWithANotice) {
  namespace dr = tarnel_fe::chrome::drop;
  // The entry without a path stands for a dropped item that isn't a file; it is skipped and the
  // others keep their order.
  const std::vector<std::optional<std::string>> paths = {"/a/a.step", std::nullopt, "/b/b.part", "/c/c.stp"};
  EXPECT_EQ(dr::dropped(app, paths),
            (std::vector<ac::Action>{ac::File{st::files::act::ImportFile{"/a/a.step"}},
                                     ac::File{st::files::act::ImportFile{"/b/b.part"}},
                                     ac::File{st::files::act::ImportFile{"/c/c.stp"}}}));
  design("Plate", {1, 1, 1});
  // A design tab is now in front, so the same kind of drop gives one notice per file and no
  // import.
  app.front = 1;
  const auto notices = dr::dropped(app, std::vector<std::optional<std::string>>{"/a/a.step", "/b/b.part"});
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0], ac::Action(ac::Toast{"a.step \u00b7 a file dropped here goes into an open assembly; File "
                                             "\u203a Open\u2026 opens designs and assemblies"}));
  const std::vector<dr::Hovering> hovering = {{"/x/first.step", "model/step"}, {"/x/second.step", "model/step"}};
  // With several files over the window the chip names the first one only.
  EXPECT_EQ(dr::chip_text(hovering), "first.step");
  // An item without a path is named by its type instead.
  EXPECT_EQ(dr::chip_text(std::vector<dr::Hovering>{{std::nullopt, "text/plain"}}), "text/plain");
  tarnel_fe::chrome_testing::ChromePainter painter;
  const tarnel_fe::layout::Rect view{200, 100, 1000, 800};
  dr::paint(painter, view, hovering, std::pair{300.0f, 400.0f}, tarnel_fe::theme::LIGHT,
            tarnel_fe::viewport::renderer::palette_of(false));
  ASSERT_FALSE(painter.strokes.empty());
  // The outline lies one unit inside the view on every side, from 200, 100 to 201, 101 and from
  // 1000, 800 to 999, 799.
  EXPECT_EQ(painter.strokes[0].rect, (tarnel_fe::layout::Rect{201, 101, 999, 799}));
  EXPECT_EQ(painter.strokes[0].colour, tarnel_fe::theme::LIGHT[tarnel_fe::theme::Role::focus]);
  bool named = false;
  for (const auto& t : painter.texts) named = named || t.text == "first.step";
  EXPECT_TRUE(named);
}

TEST_F(InsertRig, TheCommandEngineAndSeamsAnswerForInsert) {
  const auto& e = *app.seams.command.engine;
  EXPECT_FALSE(e.inserting(app));
  // The verb reaches Insert by its word through the command engine, so this checks the wiring and
  // not only the functions the other tests call directly.
  e.assembly_verb(app, "Insert");
  EXPECT_TRUE(e.inserting(app));
  EXPECT_TRUE(e.sessions(app).insert_list);
  EXPECT_EQ(app.seams.assembly.insert_sentence(app), std::nullopt) << "no row to name";
  EXPECT_EQ(e.asm_blocked(app), "Pick a part to insert");
  // With only the list open there is nothing to step back from, so one Esc ends the command, and
  // true reports that the key was used.
  EXPECT_TRUE(e.asm_esc(app));
  EXPECT_FALSE(e.inserting(app));
  EXPECT_FALSE(tarnel_fe::state::asm_import::import_sheet(app));
  // Kinds listed here belong to a later build, so neither choosing a row nor the import sheet's
  // action may be among them.
  for (const auto kind : st::later_kinds()) {
    EXPECT_NE(kind, ac::kind_index<ac::InsertChoose>);
    EXPECT_NE(kind, ac::kind_index<ac::Import>);
  }
}

}  // namespace
}  // namespace shell_asm_insert_test
