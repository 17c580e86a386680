// Saving assemblies on real assembly engines: the save list and the save-changes sheet, saving into a
// chosen folder or through the save panel, Save and Save As from the window, the agent's quiet save,
// packs, and the writer's staged files against a failing file system.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/vfs.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "support/fe_files.hpp"
#include "support/temp_dir.hpp"
#include "tarnel_fe/app.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/import.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/asm.hpp"
#include "tarnel_fe/state/asm_engine.hpp"
#include "tarnel_fe/state/asm_files.hpp"
#include "tarnel_fe/state/asm_import.hpp"
#include "tarnel_fe/state/asm_open.hpp"
#include "tarnel_fe/state/asm_save.hpp"
#include "tarnel_fe/state/files/actions.hpp"
#include "tarnel_fe/state/files/opening.hpp"
#include "tarnel_fe/state/files/saving.hpp"

namespace shell_asm_save_test {
namespace {

namespace ea = tarnel_fe::engine::asm_;
namespace sa = tarnel_fe::state::asm_;
namespace sf = tarnel_fe::state::asm_files;
namespace st = tarnel_fe::state;
namespace fs = std::filesystem;
namespace files_ = tarnel_fe::engine::files;
namespace vfs = cadkernel::vfs;
namespace choice = st::files::choice;
using cadkernel::math::Vec3;
using cadkernel::support::TempDir;
using ombric_part::part::Part;
using st::document::DocId;
using st::files::SheetRow;

// Makes a 10 x 10 x 10 box as an import feature. The solids are handed over directly, so no file
// called `source` has to exist; the name is only what the feature records as its origin. Tests of
// held copies pass "plate" here so that the design refers to a copy of that name.
Part box_design(const std::string& name, const std::string& source = "box.step") {
  auto part = Part::new_();
  std::vector<cadkernel::topo::Solid> solids{cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 10, 10}).value()};
  part.add("Box", ombric_part::feature::FeatureKind::import(source, std::move(solids)));
  (void)part.transact([&](ombric_part::part::State& s) { s.meta.name = name; });
  part.rebuild();
  return part;
}

// Takes exactly the characters of the view, with no terminating zero, so the result can be
// compared with a file's contents.
vfs::Bytes bytes_of(std::string_view text) { return vfs::Bytes(text.begin(), text.end()); }

// The order of the buttons is kept: the tests check it, and they take the back of the list as the
// answer that saves.
std::vector<std::string> labels(const st::files::Sheet& sheet) {
  std::vector<std::string> out;
  for (const auto& [label, answer] : sheet.buttons) out.push_back(label);
  return out;
}

bool temporaries_in(const std::string& folder) {
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.path().filename().string().ends_with(".tmp")) return true;
  }
  return false;
}

// Reads in binary, so line ends arrive unchanged. A file that can't be opened gives an empty
// string and no error: a check against expected text then fails, but a check for an empty result
// can't tell a missing file from an empty one.
std::string bytes_in(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Fixture for saving with real engines on the real disk. The helpers build up in layers: place()
// puts one design into an assembly, gearbox() makes an assembly with such designs, and
// saved_gearbox() writes that to disk. Members are destroyed in reverse order, so the app goes
// before the temporary folder it works in; keep `tmp` declared first, as `dir` is also initialised
// from it.
struct SaveRig : ::testing::Test {
  TempDir tmp;
  // Resolved once, so the paths at() builds can be compared as plain strings with the ones the
  // program records, even when the temporary folder is reached through a link.
  const std::string dir = files_::real_path(tmp.path().string());
  st::AppState app;
  // Where the next design is placed along X. It grows by 40 with each placement (0, 40, 80), so
  // boxes 10 wide stand apart, and it is shared by all assemblies of one test.
  double x = 0;

  // sa::install works on the seams already in the app, so the program's own must be assigned first
  // or they would overwrite what it set. Expected notices pass this same home_dir to place(), so
  // both sides word a folder alike.
  SaveRig() {
    app.seams = tarnel_fe::app::program_seams();
    sa::install(app.seams);
    app.files.home_dir = dir;
  }
  // Joins text only: subfolders such as "out/Gearbox.asm" work, but the folder must be created by
  // the test before something is written there.
  std::string at(const std::string& name) const { return dir + "/" + name; }
  // Throws if the document has no entry, and the entry must not be null. One test below sets an
  // entry to null on purpose and must not call this for that document afterwards.
  ea::AsmDoc& engine(DocId id) { return *app.assemblies.at(id); }
  std::string last_notice() const { return app.notices.empty() ? std::string() : app.notices.back().text; }

  // Staging prepares the placement and the commit makes it part of the assembly; both are needed
  // before the save list can show the design. A failed ASSERT here leaves this helper only, so the
  // calling test goes on. Without a key the design is placed with no registry identity given by
  // the test.
  void place(DocId id, const Part& part, const std::string& path, std::optional<files_::DesignKey> key = std::nullopt) {
    auto& e = engine(id);
    ASSERT_TRUE(e.stage(ea::Placing{part, key, part.state.meta.name, path, {}}, ea::Seat{ea::Seat::At{Vec3{x, 0, 0}}}, false));
    x += 40;
    ASSERT_TRUE(e.commit_staged("Insert '" + part.state.meta.name + "'"));
  }
  // A new assembly titled Gearbox with the designs made inside it, in front.
  DocId gearbox(const std::vector<std::string>& made = {}) {
    // The folder of the new assembly is settled before the title changes to Gearbox, so designs
    // made inside it sit under the untitled folder the assembly was created with, whatever its
    // title says.
    const DocId id = sa::new_assembly(app);
    // The engine's title and the tab's name are two separate values, and both are set so that
    // notices, sheets and the tab agree on Gearbox.
    engine(id).title = "Gearbox";
    app.tabs.back().name = "Gearbox";
    // Closes the name field, so no title is waiting to be applied when a test saves.
    app.files.title_field.reset();
    app.files.title_open = false;
    for (const auto& name : made) place(id, box_design(name), made_at(id, name), untitled_key(name));
    return id;
  }
  // A registry entry for a design made inside an assembly.
  files_::DesignKey untitled_key(const std::string& name) {
    // A fresh key on each call, so two designs of the same name stay two designs. The registry
    // entry is virtual: it has a title but no file behind it, which is what makes the design count
    // as new in the save list.
    const auto key = files_::DesignKey::mint();
    app.registry.adopt(key, st::designs::Loc::virtual_(st::designs::Place::Untitled), name + ".part");
    return key;
  }
  // Where a design made inside the assembly is held.
  std::string made_at(DocId id, const std::string& name) {
    // The path a design has before it is saved, such as /untitled/Assembly/Bracket.part. Nothing
    // exists there on disk; the path serves as the design's name in the engine and as the first
    // half of a move given to write_asm.
    return engine(id).doc->folder + "/" + name + ".part";
  }
  // Gearbox written into the folder with its designs Bracket and Plate beside it.
  DocId saved_gearbox() {
    const DocId id = gearbox({"Bracket", "Plate"});
    // Each pair leads from the path the engine holds a design under to the file it should be
    // written to.
    const std::vector<std::pair<std::string, std::string>> moves = {{made_at(id, "Bracket"), at("Bracket.part")},
                                                                    {made_at(id, "Plate"), at("Plate.part")}};
    // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
    // After a failure the id is still returned, so look at this message first when a test using
    // the helper fails.
    EXPECT_TRUE(sf::write_asm(app, id, at("Gearbox.asm"), moves)) << last_notice();
    return id;
  }
  // The design file opened in a tab and edited there.
  DocId edited_tab(const std::string& path) {
    // Expects the file not to be open yet: opening it again would bring its tab forward without
    // adding one, and the last tab could then be another document.
    st::files::open_file(app, path);
    const DocId tab = app.tabs.back().id;
    // The edit goes straight into the part, past the window's actions, and no frame runs
    // afterwards. refresh_edited is therefore called by hand to bring the record's edited mark up
    // to date; without it the save list would not see the change. The file on disk keeps its old
    // content.
    auto& part = app.designs.at(tab)->doc.part;
    EXPECT_TRUE(part.modify(part.state.features.front().id, [](ombric_part::feature::Feature& f) { f.name = "Edited"; }));
    st::files::refresh_edited(app, tab);
    return tab;
  }
  // app.front is an index into the tabs and not an id, so it has to be looked up again once tabs
  // have opened or closed. The document must still have a tab.
  void to_front(DocId id) { app.front = *app.tab_of(id); }
};

// ---- the save list ----

TEST_F(SaveRig, TheListHasTheAssemblyFirstThenItsNewDesignsAndFollowsItsRecord) {
  // A document that isn't open gives an empty list, so callers can ask without checking first.
  EXPECT_TRUE(sf::asm_rows(app, DocId{987654}).empty());
  const DocId id = gearbox();
  auto rows = sf::asm_rows(app, id);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (SheetRow{"Gearbox.asm", "New", "you choose where", std::nullopt,
                               "Gearbox is saved last, once its designs are", id, true}));

  place(id, box_design("Bracket"), made_at(id, "Bracket"));
  place(id, box_design("Plate"), made_at(id, "Plate"));
  rows = sf::asm_rows(app, id);
  ASSERT_EQ(rows.size(), 3u);
  // The pair is the held path and the path it would be written to. While no folder is chosen there
  // is no target yet, so both halves are the held path. The row carries the assembly's id, as the
  // design has no tab of its own.
  EXPECT_EQ(rows[1], (SheetRow{"Bracket.part", "New", "beside Gearbox", std::pair{made_at(id, "Bracket"), made_at(id, "Bracket")},
                               "Gearbox can't point at a design that has no file", id, true}));
  EXPECT_EQ(rows[2].title, "Plate.part");

  // The origin is set directly on the record. The list is worked out anew on each call, so the
  // same assembly and designs now read as an example copy.
  app.files.saved[id].origin = files_::Origin{files_::Example{"Gearbox"}};
  rows = sf::asm_rows(app, id);
  EXPECT_EQ(rows[0].state, "Example copy");
  EXPECT_EQ(rows[0].place, "the folder you choose");
  EXPECT_EQ(rows[1].state, "Example copy");

  // Back to a plain untitled assembly, so the states after the write are not coloured by the
  // example origin.
  app.files.saved[id].origin = files_::Origin{files_::Untitled{}};
  ASSERT_TRUE(sf::write_asm(app, id, at("Gearbox.asm"),
                            {{made_at(id, "Bracket"), at("Bracket.part")}, {made_at(id, "Plate"), at("Plate.part")}}));
  // Once written, both designs have files and no changes, so they leave the list: three rows
  // become one.
  rows = sf::asm_rows(app, id);
  ASSERT_EQ(rows.size(), 1u) << rows.back().title;
  EXPECT_EQ(rows[0].state, "Saved");
  EXPECT_EQ(rows[0].place, files_::place(app.files.home_dir, at("Gearbox.asm")));
  // Setting the mark on the record is enough to turn Saved into Edited; the engine itself has not
  // changed.
  app.files.saved[id].edited = true;
  EXPECT_EQ(sf::asm_rows(app, id)[0].state, "Edited");
}

TEST_F(SaveRig, DesignsWhoseFilesAreGoneGetFreeNamesBesideTheAssembly) {
  fs::create_directories(at("a"));
  fs::create_directories(at("b"));
  // Two separate designs that share a name, so each needs a file of its own when the copies go
  // side by side.
  const Part plate_a = box_design("Plate");
  const Part plate_b = box_design("Plate");
  tarnel_fe::support::put_text(at("a/Plate.part"), plate_a.text(true));
  tarnel_fe::support::put_text(at("b/Plate.part"), plate_b.text(true));
  // The keys are tied to the real files before the designs are placed. That link is what lets
  // gone_held notice later that the files have disappeared.
  const auto key_a = app.registry.find_or_mint(st::designs::Loc::of(at("a/Plate.part")), "Plate.part");
  const auto key_b = app.registry.find_or_mint(st::designs::Loc::of(at("b/Plate.part")), "Plate.part");
  const DocId id = gearbox();
  place(id, plate_a, at("a/Plate.part"), key_a);
  place(id, plate_b, at("b/Plate.part"), key_b);
  // No moves are needed, as both designs already have files. The assembly is saved while those
  // still exist and they are removed afterwards, which leaves the engine with the only copies.
  ASSERT_TRUE(sf::write_asm(app, id, at("Gearbox.asm"), {})) << last_notice();
  fs::remove(at("a/Plate.part"));
  fs::remove(at("b/Plate.part"));
  ASSERT_EQ(st::designs::gone_held(app, id).size(), 2u);

  // An empty file at the name counts as free.
  tarnel_fe::support::put_text(at("Plate.part"), "");
  auto rows = sf::asm_rows(app, id);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].title, "Plate.part");
  EXPECT_EQ(rows[1].state, "Copy");
  ASSERT_TRUE(rows[1].change);
  // Unlike the rows of an unsaved assembly, the second half is a real target, because the
  // assembly's own folder is known.
  EXPECT_EQ(rows[1].change->second, at("Plate.part"));
  EXPECT_EQ(rows[1].locked, "Gearbox holds the only copy of Plate");
  // The first row has claimed Plate.part although nothing is written yet, so the second design
  // with that name moves on to the next number.
  EXPECT_EQ(rows[2].title, "Plate 2.part");
  // A folder or a file with something in it takes the name.
  fs::create_directories(at("Plate 2.part"));
  rows = sf::asm_rows(app, id);
  EXPECT_EQ(rows[2].title, "Plate 3.part");
  tarnel_fe::support::put_text(at("Plate.part"), "taken");
  rows = sf::asm_rows(app, id);
  // Names are claimed in row order. Plate.part now has content and "Plate 2.part" is a folder, so
  // the first row gets 3 and the second, finding 3 claimed, gets 4.
  EXPECT_EQ(rows[1].title, "Plate 3.part");
  EXPECT_EQ(rows[2].title, "Plate 4.part");
}

// ---- the save-changes sheet ----

TEST_F(SaveRig, TheSheetSaysWhatTheSaveWritesAndOffersItsAnswers) {
  const DocId id = gearbox();
  // The last argument tells whether the sheet is shown because the tab is closing. False is the
  // plain save; true brings the wording about lost changes and the Don't Save answer.
  auto sheet = sf::asm_sheet(app, id, false);
  EXPECT_EQ(sheet.title, "Save Gearbox and the designs it uses?");
  EXPECT_EQ(sheet.text, "Gearbox has no file yet: it goes where you choose.");
  EXPECT_EQ(sheet.buttons, (std::vector<std::pair<std::string, st::files::Choice>>{
                               {"Cancel", choice::Cancel{}}, {"Save All\u2026", choice::SaveAsmAll{id}}}));
  EXPECT_FALSE(sheet.extra);

  place(id, box_design("Bracket"), made_at(id, "Bracket"));
  EXPECT_EQ(sf::asm_sheet(app, id, false).text,
            "Gearbox has no file yet: it goes where you choose, and its new design beside it unless you Change\u2026 where.");
  place(id, box_design("Plate"), made_at(id, "Plate"));
  EXPECT_EQ(sf::asm_sheet(app, id, false).text,
            "Gearbox has no file yet: it goes where you choose, and its new designs beside it unless you Change\u2026 where.");

  // An example goes into one folder as a whole, so the sheet asks for a folder and counts the
  // designs, 2 here, in its title.
  app.files.saved[id].origin = files_::Origin{files_::Example{"Gearbox"}};
  sheet = sf::asm_sheet(app, id, false);
  EXPECT_EQ(sheet.title, "Save the Gearbox example and its 2 designs in one folder");
  EXPECT_TRUE(sheet.text.ends_with("The example itself never changes.")) << sheet.text;
  EXPECT_EQ(labels(sheet), (std::vector<std::string>{"Cancel", "Choose Folder\u2026"}));

  // Saved, with only itself to write.
  const DocId saved = saved_gearbox();
  // Only the mark is set, so the assembly is the single thing to write and the sheet has nothing
  // to explain: its text is empty.
  app.files.saved[saved].edited = true;
  sheet = sf::asm_sheet(app, saved, false);
  EXPECT_EQ(sheet.text, "");
  // With a file of its own the assembly can also be saved alone. The two ways of saving fill the
  // button list and Cancel moves to the extra place.
  EXPECT_EQ(sheet.buttons, (std::vector<std::pair<std::string, st::files::Choice>>{
                               {"Save Gearbox Only", choice::SaveAsmRows{saved}}, {"Save All", choice::SaveAsmAll{saved}}}));
  EXPECT_EQ(sheet.extra, (std::pair<std::string, st::files::Choice>{"Cancel", choice::Cancel{}}));
  // When closing, Cancel is back among the buttons, because the extra place is needed for Don't
  // Save.
  sheet = sf::asm_sheet(app, saved, true);
  EXPECT_EQ(sheet.title, "Save changes to \u201cGearbox\u201d and the designs it uses?");
  EXPECT_EQ(sheet.text, "Your changes will be lost if you don't save them.");
  EXPECT_EQ(labels(sheet), (std::vector<std::string>{"Cancel", "Save All"}));
  EXPECT_EQ(sheet.extra, (std::pair<std::string, st::files::Choice>{"Don't Save", choice::DontSave{saved}}));

  // A new design to write with it: "Only" can't save, it says why.
  place(saved, box_design("Shaft"), "/untitled/Gearbox/Shaft.part");
  sheet = sf::asm_sheet(app, saved, false);
  EXPECT_EQ(sheet.text, "1 design Gearbox uses has no file yet.");
  // The button stays where it was, but its answer is now a note that gives the reason instead of a
  // save.
  EXPECT_EQ(sheet.buttons[0].second, st::files::Choice{choice::Note{"Gearbox uses Shaft, which has no file yet \u00b7 Save All"}});
  // An assembly tab whose engine is gone.
  app.assemblies[saved] = nullptr;
  // The document still has its entry, but that entry is null. The sheet must cope with this and
  // come back without rows.
  sheet = sf::asm_sheet(app, saved, false);
  EXPECT_TRUE(sheet.rows.empty());
}

TEST_F(SaveRig, ClosingWithADesignWhoseFileIsGoneSaysItsCopyWouldBeLost) {
  fs::create_directories(at("parts"));
  const Part plate = box_design("Plate");
  tarnel_fe::support::put_text(at("parts/Plate.part"), plate.text(true));
  const auto key = app.registry.find_or_mint(st::designs::Loc::of(at("parts/Plate.part")), "Plate.part");
  const DocId id = gearbox();
  place(id, plate, at("parts/Plate.part"), key);
  ASSERT_TRUE(sf::write_asm(app, id, at("Gearbox.asm"), {})) << last_notice();
  // Removed after the save, while the assembly is open: the engine still holds the design, and
  // that copy is now the only one.
  fs::remove(at("parts/Plate.part"));
  // The edited mark is not set here. The missing file alone gives the sheet a row to write and a
  // loss to warn about.
  const auto sheet = sf::asm_sheet(app, id, true);
  EXPECT_EQ(sheet.text, "Plate.part isn't in " + files_::place(app.files.home_dir, at("parts/Plate.part")) +
                            " any more: the copy Gearbox holds goes in beside it. That copy will be lost if you don't save it.");
  // The "Only" answer can't leave the only copy behind.
  const auto asked = sf::asm_sheet(app, id, false);
  EXPECT_EQ(asked.buttons[0].second, st::files::Choice{choice::Note{"Gearbox holds the only copy of Plate \u00b7 Save All"}});
}

TEST_F(SaveRig, ClosingAnEditedAssemblyAsksAndDontSaveWritesNothing) {
  const DocId id = saved_gearbox();
  // Kept to show that Don't Save leaves the file byte for byte as it was, even though the record
  // says the assembly is edited.
  const std::string before = bytes_in(at("Gearbox.asm"));
  app.files.saved[id].edited = true;
  st::files::close(app, *app.tab_of(id));
  ASSERT_TRUE(app.files.sheet);
  EXPECT_EQ(app.files.sheet->title, "Save changes to \u201cGearbox\u201d and the designs it uses?");
  ASSERT_TRUE(app.files.sheet->extra);
  st::files::sheet_choice(app, app.files.sheet->extra->second);
  EXPECT_FALSE(app.tab_of(id)) << "Don't Save closes the tab";
  EXPECT_EQ(bytes_in(at("Gearbox.asm")), before);

  // Save All on closing writes the assembly, then closes its tab.
  fs::create_directories(at("two"));
  // This one is titled Gearbox too but is written as Drive.asm, so the notice at the end shows
  // that a save is reported by its file name.
  const DocId other = gearbox({"Shaft"});
  ASSERT_TRUE(sf::write_asm(app, other, at("two/Drive.asm"), {{made_at(other, "Shaft"), at("two/Shaft.part")}}));
  app.files.saved[other].edited = true;
  st::files::close(app, *app.tab_of(other));
  ASSERT_TRUE(app.files.sheet);
  // The last button is Save All. The assembly has a file already, so the save needs no panel and
  // the closing can finish within this one call.
  st::files::sheet_choice(app, app.files.sheet->buttons.back().second);
  EXPECT_FALSE(app.tab_of(other)) << last_notice();
  EXPECT_TRUE(last_notice().starts_with("Saved Drive.asm")) << last_notice();
}

// ---- saving through a panel or into a folder ----

TEST_F(SaveRig, ANewAssemblyGoesWhereThePanelSaysWithItsDesignsBesideIt) {
  const DocId id = gearbox({"Bracket", "Plate"});
  // Nothing is written or asked yet: an assembly without a file first shows its list, and the
  // panel follows from the sheet's answer.
  sf::save_asm(app, id);
  ASSERT_TRUE(app.files.sheet);
  st::files::sheet_choice(app, app.files.sheet->buttons.back().second);
  ASSERT_EQ(app.files.asks.size(), 1u);
  EXPECT_EQ(app.files.asks[0], (st::files::Ask{st::files::ask::SaveAsm{
                                   "Gearbox", std::nullopt,
                                   "Save Gearbox and its 2 new designs \u00b7 they go beside it; use Change\u2026 in the "
                                   "list to put one elsewhere"}}));
  // The panel answers later, so the app remembers which assembly the save is for and which rows go
  // with it until the answer comes.
  EXPECT_EQ(app.files.asm_saving.assembly, id);
  to_front(id);
  fs::create_directories(at("out"));
  // The answer carries a path and no document; the remembered save supplies the designs, which
  // land beside the chosen file.
  ASSERT_TRUE(st::files::file(app, st::files::act::SaveAsTo{at("out/Gearbox.asm")}));
  EXPECT_TRUE(fs::exists(at("out/Gearbox.asm")));
  EXPECT_TRUE(fs::exists(at("out/Bracket.part")));
  EXPECT_TRUE(fs::exists(at("out/Plate.part")));
  EXPECT_EQ(app.files.record(id)->path, at("out/Gearbox.asm"));
  EXPECT_EQ(last_notice(), "Saved Gearbox.asm and 2 designs \u00b7 " + files_::place(app.files.home_dir, at("out/Gearbox.asm")));
  // The remembered save is cleared once it is done, so a later panel answer can't be taken for
  // this one.
  EXPECT_FALSE(app.files.asm_saving.assembly);
}

TEST_F(SaveRig, ASaveWaitsForTheCheckOfAStepFileBeingInserted) {
  const DocId id = gearbox({"Bracket"});
  // The test keeps its own pointer to the object it gives the app, so changing the pass further
  // down is seen by the app without handing it over again.
  auto importing = std::make_shared<tarnel_fe::state::asm_import::Importing>();
  importing->doc = id;
  importing->name = "Bracket";
  importing->check.pass = tarnel_fe::engine::import::Pass::FlatFaces;
  app.importing = importing;
  sf::save_asm_rows(app, id, sf::asm_rows(app, id), false);
  // The save stops before it asks for a place or remembers anything. A half-started save would
  // otherwise be left waiting behind the check.
  EXPECT_EQ(last_notice(), "Bracket is still being checked \u00b7 Save All waits for it");
  EXPECT_TRUE(app.files.asks.empty());
  EXPECT_FALSE(app.files.asm_saving.assembly);
  // Checked, or another tab's: the save goes on and asks where.
  importing->check.pass = tarnel_fe::engine::import::Pass::Finished;
  // The same call with the same rows; only the pass has changed, which shows that the check alone
  // was holding the save back.
  sf::save_asm_rows(app, id, sf::asm_rows(app, id), false);
  EXPECT_EQ(app.files.asks.size(), 1u);
  EXPECT_EQ(app.files.asm_saving.assembly, id);
}

TEST_F(SaveRig, AnExampleGoesIntoAFolderAndTakenNamesBringTheSheetBackOnce) {
  const DocId id = gearbox({"Bracket", "Plate"});
  app.files.saved[id].origin = files_::Origin{files_::Example{"Gearbox"}};
  sf::save_asm(app, id);
  ASSERT_TRUE(app.files.sheet);
  st::files::sheet_choice(app, app.files.sheet->buttons.back().second);
  ASSERT_EQ(app.files.asks.size(), 1u);
  // An example asks for a folder, not for a file name, because all its files go in together under
  // names of their own.
  EXPECT_EQ(app.files.asks[0], (st::files::Ask{st::files::ask::SaveFolder{
                                   "Gearbox", std::nullopt, "Save the Gearbox example and its designs in one folder"}}));
  fs::create_directories(at("out"));
  ASSERT_TRUE(st::files::file(app, st::files::act::SaveInFolder{at("out")}));
  EXPECT_FALSE(app.files.sheet) << "an empty folder takes every name";
  EXPECT_TRUE(fs::exists(at("out/Gearbox.asm")));
  EXPECT_TRUE(fs::exists(at("out/Bracket.part")));
  EXPECT_TRUE(fs::exists(at("out/Plate.part")));

  // A second example copy into the same folder: its names are taken.
  app.files.asks.clear();
  const DocId other = gearbox({"Bracket"});
  app.files.saved[other].origin = files_::Origin{files_::Example{"Gearbox"}};
  const std::vector<SheetRow> rows = sf::asm_rows(app, other);
  // Starts from the rows directly, which skips the first sheet, so the folder panel is asked for
  // at once.
  sf::save_asm_rows(app, other, rows, false);
  ASSERT_EQ(app.files.asks.size(), 1u);
  app.files.asks.clear();
  ASSERT_TRUE(st::files::file(app, st::files::act::SaveInFolder{at("out")}));
  // The folder holds Gearbox.asm and Bracket.part from the first save, so both files need other
  // names than the list showed. The sheet comes back with the new names before a file is written.
  ASSERT_TRUE(app.files.sheet);
  EXPECT_TRUE(app.files.sheet->text.ends_with("names taken there get \u201c 2\u201d.")) << app.files.sheet->text;
  EXPECT_TRUE(app.files.sheet->text.starts_with("Gearbox 2.asm and its designs go in ")) << app.files.sheet->text;
  ASSERT_EQ(app.files.sheet->rows.size(), 2u);
  EXPECT_EQ(app.files.sheet->rows[1].title, "Bracket 2.part");
  EXPECT_FALSE(fs::exists(at("out/Gearbox 2.asm")));
  st::files::sheet_choice(app, app.files.sheet->buttons.back().second);
  // The folder was already chosen, so accepting the sheet writes there directly. Asking again
  // could bring up the same sheet again without end.
  EXPECT_TRUE(app.files.asks.empty()) << "no second panel";
  EXPECT_TRUE(fs::exists(at("out/Gearbox 2.asm")));
  EXPECT_TRUE(fs::exists(at("out/Bracket 2.part")));
  EXPECT_EQ(app.files.record(other)->path, at("out/Gearbox 2.asm"));
}

TEST_F(SaveRig, TheAssemblysOwnNameNeverLeadsOutOfTheChosenFolder) {
  const DocId id = gearbox();
  // Taken as a path from in/deep, this name would climb two folders and end at x.asm in the test's
  // root, which is the place checked at the end.
  engine(id).doc->assembly.state.name = "../../x";
  fs::create_directories(at("in/deep"));
  // The pending save is filled in by hand, as the sheet and the panel would have left it, so
  // asm_save_in can be called on its own.
  app.files.asm_saving = sf::AsmSaving{id, sf::asm_rows(app, id), std::nullopt};
  sf::asm_save_in(app, at("in/deep"));
  // Its file name differs from its name: the sheet shows it once, then the save writes there.
  ASSERT_TRUE(app.files.sheet) << last_notice();
  // Each slash becomes a hyphen, so "../../x" turns into one plain file name, "..-..-x", and the
  // dots no longer lead anywhere.
  EXPECT_EQ(app.files.sheet->rows.at(0).title, "..-..-x.asm");
  st::files::sheet_choice(app, app.files.sheet->buttons.back().second);
  EXPECT_FALSE(fs::exists(at("x.asm")));
  EXPECT_TRUE(fs::exists(at("in/deep/..-..-x.asm"))) << last_notice();
}

// A file system on which every name starting with the prefix is taken in the folder.
class TakenNames final : public vfs::Backend {
 public:
  TakenNames(std::string folder, std::string prefix) : folder_(std::move(folder)), prefix_(std::move(prefix)) {}
  vfs::IoResult<vfs::Bytes> read(const vfs::Path& p) const override { return real_.read(p); }
  vfs::IoResult<void> write(const vfs::Path& p, const vfs::Bytes& b) const override { return real_.write(p, b); }
  vfs::IoResult<void> create_dir_all(const vfs::Path& p) const override { return real_.create_dir_all(p); }
  vfs::IoResult<std::vector<vfs::DirEntry>> read_dir(const vfs::Path& p) const override { return real_.read_dir(p); }
  vfs::IoResult<vfs::Metadata> metadata(const vfs::Path& p) const override {
    // Reports an existing file for each path that starts with folder/prefix, so "Gearbox.asm",
    // "Gearbox 2.asm" and so on all look taken while the real folder stays empty. All other calls
    // go to the real disk, so this works for searches that ask for metadata, not for ones that
    // list the folder. The comparison is case-sensitive.
    if (p.starts_with(folder_ + "/" + prefix_)) return vfs::Metadata{std::nullopt, 1, false};
    return real_.metadata(p);
  }
  vfs::IoResult<void> remove_file(const vfs::Path& p) const override { return real_.remove_file(p); }
  vfs::IoResult<void> remove_dir_all(const vfs::Path& p) const override { return real_.remove_dir_all(p); }
  vfs::IoResult<void> rename(const vfs::Path& a, const vfs::Path& b) const override { return real_.rename(a, b); }
  vfs::IoResult<void> append(const vfs::Path& p, const vfs::Bytes& b) const override { return real_.append(p, b); }
  vfs::IoResult<void> write_atomic(const vfs::Path& p, const vfs::Bytes& b) const override { return real_.write_atomic(p, b); }

 private:
  std::string folder_;
  std::string prefix_;
  vfs::Std real_;
};

TEST_F(SaveRig, FreeNameSearchesEndAtTheirLastNumber) {
  fs::create_directories(at("full"));
  const DocId id = gearbox();
  {
    // The backend is swapped for this block only. The checks after it need the previous one back,
    // so keep the closing brace before them.
    const vfs::Restore scope(std::make_shared<TakenNames>(at("full"), "Gearbox"));
    app.files.asm_saving = sf::AsmSaving{id, sf::asm_rows(app, id), std::nullopt};
    sf::asm_save_in(app, at("full"));
  }
  // With every candidate taken, the search has to give up at some number and say so, or it would
  // never return.
  EXPECT_EQ(last_notice(), "Couldn't save Gearbox \u00b7 no free name for Gearbox.asm");
  EXPECT_FALSE(app.files.asm_saving.assembly) << "the pending save goes";
  EXPECT_TRUE(fs::is_empty(at("full")));

  // The writer's copies beside the assembly stop the same way.
  sa::hold_copy(app, id, at("parts/plate.part"), bytes_of("plate bytes"));
  {
    // The prefix now covers the copy and not Gearbox.asm. The assembly's own name is free, yet the
    // whole write is refused, and the empty folder afterwards shows that the assembly was not
    // written without its copy.
    const vfs::Restore scope(std::make_shared<TakenNames>(at("full"), "plate"));
    EXPECT_FALSE(sf::write_asm(app, id, at("full/Gearbox.asm"), {}, {"plate.part"}));
  }
  EXPECT_EQ(last_notice(), "Couldn't save Gearbox \u00b7 no free name for plate.part");
  EXPECT_TRUE(fs::is_empty(at("full")));

  // Collects the names handed out so far, since files planned in one save don't exist yet and the
  // disk alone can't show that two of them would collide.
  std::vector<std::string> claimed;
  EXPECT_EQ(sf::free_target(at("full"), "notes", std::nullopt, claimed), at("full/notes"));
  EXPECT_EQ(sf::free_target(at("full"), "notes", std::nullopt, claimed), at("full/notes 2")) << "claimed once";
  tarnel_fe::support::put_text(at("full/same.part"), "PART same");
  // The file there already holds the very text to be written, so its name is reused and no second
  // file is made.
  EXPECT_EQ(sf::free_target(at("full"), "same.part", "PART same", claimed), at("full/same.part")) << "the same design";
  // Other text under the same name must not replace the file, so the search goes on to the next
  // number.
  EXPECT_EQ(sf::free_target(at("full"), "same.part", "PART other", claimed), at("full/same 2.part"));
  // A leading dot starts a name, not an extension, so the number goes at the end.
  EXPECT_EQ(sf::numbered_name(".hidden", 2), ".hidden 2");
  // The number goes before the last dot only; the earlier dot belongs to the name.
  EXPECT_EQ(sf::numbered_name("a.b.part", 3), "a.b 3.part");
}

// ---- saving from the window ----

TEST_F(SaveRig, SaveWritesACleanAssemblyAtOnceAndAsksWhenItsDesignsNeedIt) {
  const DocId id = saved_gearbox();
  app.notices.clear();
  // Nothing else needs writing and the place is known, so the save runs without a sheet or a
  // panel, even though the assembly is not edited.
  sf::save_asm(app, id);
  EXPECT_FALSE(app.files.sheet);
  EXPECT_TRUE(app.files.asks.empty());
  EXPECT_EQ(last_notice(), "Saved Gearbox.asm \u00b7 " + files_::place(app.files.home_dir, at("Gearbox.asm")));

  // A design open in another tab with unsaved edits: the sheet lists it.
  const DocId tab = edited_tab(at("Bracket.part"));
  sf::save_asm(app, id);
  ASSERT_TRUE(app.files.sheet);
  ASSERT_EQ(app.files.sheet->rows.size(), 2u);
  EXPECT_EQ(app.files.sheet->rows[1].title, "Bracket.part");
  EXPECT_EQ(app.files.sheet->rows[1].state, "Edited");
  // A design with a tab is listed under that tab's id, while designs held inside the assembly
  // carry the assembly's id. This tells the save which document to write.
  EXPECT_EQ(app.files.sheet->rows[1].doc, tab);
  EXPECT_EQ(app.files.sheet->text, "1 design Gearbox uses has changes. Saving Gearbox alone keeps it pointing at its saved file.");
  // Save All writes the design tab too.
  st::files::sheet_choice(app, app.files.sheet->buttons.back().second);
  EXPECT_FALSE(app.files.edited(tab));
  EXPECT_FALSE(app.files.sheet);
}

TEST_F(SaveRig, AnUntitledHeldDesignIsNamedFirstAndAnOpeningAssemblyWaits) {
  const DocId id = gearbox();
  place(id, box_design("Untitled 3"), made_at(id, "Untitled 3"));
  place(id, box_design("Untitled box"), made_at(id, "Untitled box"));
  sf::save_asm(app, id);
  ASSERT_TRUE(app.files.sheet);
  // Naming comes before the save list: the name would become the file's name, so the sheet asks
  // for it first and fills in the current one.
  EXPECT_EQ(app.files.sheet->title, "Name \u201cUntitled 3\u201d, which Gearbox uses");
  EXPECT_EQ(labels(*app.files.sheet), (std::vector<std::string>{"Cancel", "Name It"}));
  EXPECT_EQ(app.files.sheet->name_field, "Untitled 3");

  // An assembly whose opening has not landed.
  (void)saved_gearbox();
  // No frame runs after this call, so the worker's result is not taken in and the engine stays
  // without a document for the rest of the test.
  const DocId opening = sa::open_asm(app, "Drive", ea::AsmDoc::open(at("Gearbox.asm"), {}));
  engine(opening).title = "Drive";
  // Drops the naming sheet from above, or the check that no sheet was opened would see the old
  // one.
  app.files.sheet.reset();
  sf::save_asm(app, opening);
  EXPECT_EQ(last_notice(), "Drive is still opening \u00b7 try again in a moment");
  EXPECT_FALSE(app.files.sheet);
  EXPECT_EQ(sf::asm_save_blocked(app, opening, false).error(),
            (sf::Refusal{"Drive is still opening \u00b7 try again in a moment", "ombric wait settled, then run this again"}));
}

TEST_F(SaveRig, SaveAsKeepsItsDesignsWhereTheyAreAndTakesItsImportCopies) {
  const DocId id = saved_gearbox();
  fs::create_directories(at("bought"));
  tarnel_fe::support::put_text(at("bought/motor.step"), "ISO-10303-21; motor");
  // Held copies are files the assembly's designs were imported from. Save As takes them to the new
  // folder, but leaves the designs where they are.
  sa::hold_copy(app, id, at("bought/motor.step"), bytes_of("ISO-10303-21; motor"));
  app.files.asks.clear();
  sf::save_asm_as(app, id);
  ASSERT_EQ(app.files.asks.size(), 1u);
  EXPECT_EQ(app.files.asks[0], (st::files::Ask{st::files::ask::SaveAsm{
                                   "Gearbox", dir, "Save Gearbox as a new file \u00b7 it keeps using its designs where they are"}}));
  // A reference into the pending save. It must not be read after the save below, which ends that
  // pending state.
  const auto& pending = app.files.asm_saving.rows;
  ASSERT_FALSE(pending.empty());
  EXPECT_EQ(pending.back().title, "motor.step");
  EXPECT_EQ(pending.back().state, "Copy");
  to_front(id);
  fs::create_directories(at("v2"));
  ASSERT_TRUE(st::files::file(app, st::files::act::SaveAsTo{at("v2/Gearbox v2.asm")}));
  EXPECT_TRUE(fs::exists(at("v2/Gearbox v2.asm"))) << last_notice();
  EXPECT_EQ(bytes_in(at("v2/motor.step")), "ISO-10303-21; motor");
  EXPECT_FALSE(fs::exists(at("v2/Bracket.part"))) << "the designs stay where they are";
  EXPECT_EQ(app.files.record(id)->path, at("v2/Gearbox v2.asm"));
}

// ---- the agent's save ----

TEST_F(SaveRig, TheAgentsSaveRefusesWhatWouldNeedTheUser) {
  const std::string ask = "ask the user to save it (\u2318S)";
  EXPECT_EQ(sf::asm_save_blocked(app, DocId{987654}, false).error(), (sf::Refusal{"it isn't open", ask}));
  const DocId fresh = gearbox();
  EXPECT_EQ(sf::asm_save_blocked(app, fresh, false).error(), (sf::Refusal{"it has no file yet", ask}));

  const DocId id = saved_gearbox();
  // Opening a design adds a tab and can change which one is in front; the checks below name the
  // assembly by its id and don't depend on that.
  const DocId bracket = edited_tab(at("Bracket.part"));
  const DocId plate = edited_tab(at("Plate.part"));
  EXPECT_EQ(sf::asm_save_blocked(app, id, false).error(),
            (sf::Refusal{"its designs have changes not saved (Bracket, Plate)",
                         "ombric save --all: saving Gearbox is saving Bracket, Plate with it, as Cmd-S does"}));
  // With the last argument true the edited designs are accepted, as they would be saved along, and
  // the answer is the path to write instead of a refusal.
  EXPECT_EQ(sf::asm_save_blocked(app, id, true), at("Gearbox.asm"));
  for (const DocId tab : {bracket, plate}) ASSERT_TRUE(st::files::save_design_saying(app, tab, "Saved"));
  const auto quiet = sf::save_asm_quietly(app, id);
  ASSERT_TRUE(quiet) << quiet.error().reason;
  EXPECT_EQ(*quiet, at("Gearbox.asm"));

  // The bytes are held in memory and there is no such file on disk. Putting the copy beside the
  // assembly would be a choice for the user, so the quiet save refuses and writes nothing.
  sa::hold_copy(app, id, at("elsewhere/motor.step"), bytes_of("motor"));
  EXPECT_EQ(sf::save_asm_quietly(app, id).error(), (sf::Refusal{"its Save list would ask where designs with no file go", ask}));
  EXPECT_FALSE(fs::exists(at("motor.step")));
}

// ---- packs ----

std::string python_zip_listing(const std::string& zip) {
  // Reads the archive with another program, so a mistake shared by the pack's writer and a reader
  // of its own can't hide. testzip prints None when all checksums hold, so a good listing starts
  // with "None" and then has one name per line. The path goes between single quotes and so must
  // not contain one.
  const std::string out = zip + ".txt";
  const std::string command = "/usr/bin/python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                              "print(z.testzip()); print('\\n'.join(z.namelist()))\" '" +
                              zip + "' > '" + out + "'";
  if (std::system(command.c_str()) != 0) return "python failed";
  return bytes_in(out);
}

TEST_F(SaveRig, APackHoldsTheAssemblyLastWithItsDesignsAndImportCopies) {
  const DocId id = gearbox({"Bracket"});
  // Has the name of the design already in the pack, so it must be renamed to "Bracket 2.part". The
  // bytes are no real part, which doesn't matter, as copies go in as they are.
  sa::hold_copy(app, id, at("bought/Bracket.part"), bytes_of("a copy named like a design"));
  auto pack = sf::pack_of(app, id);
  ASSERT_TRUE(pack) << pack.error();
  ASSERT_GE(pack->entries.size(), 3u);
  EXPECT_TRUE(pack->entries.back().first.ends_with("Gearbox.asm")) << pack->entries.back().first;
  // The copies come after the designs and just before the assembly, which closes the list.
  EXPECT_EQ(pack->entries[pack->entries.size() - 2].first, "Bracket 2.part");
  // Goes straight to the panel. ask_pack, used in the next test, first checks for missing designs.
  sf::ask_pack_panel(app, id);
  ASSERT_EQ(app.files.asks.size(), 1u);
  EXPECT_EQ(app.files.asks[0],
            (st::files::Ask{st::files::ask::SavePack{"Gearbox", std::nullopt, "Unsaved designs go as they are now"}}));

  to_front(id);
  ASSERT_TRUE(st::files::file(app, st::files::act::SavePackTo{at("Gearbox.zip")}));
  EXPECT_EQ(last_notice(), "Saved Gearbox.zip \u00b7 " + files_::place(app.files.home_dir, at("Gearbox.zip")));
  const std::string listing = python_zip_listing(at("Gearbox.zip"));
  EXPECT_TRUE(listing.starts_with("None\n")) << listing;
  EXPECT_TRUE(listing.ends_with("Gearbox.asm\n")) << listing;
  EXPECT_NE(listing.find("Bracket.part\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Bracket 2.part\n"), std::string::npos) << listing;
}

TEST_F(SaveRig, MissingDesignsAreNamedBeforeThePackIsAskedFor) {
  const DocId saved = saved_gearbox();
  // Closing drops the engine and the designs it holds. With the tab left open the assembly would
  // still have its own copy of Bracket, and the design would be gone from disk but not missing.
  app.close_tab(*app.tab_of(saved));
  fs::remove(at("Bracket.part"));
  st::files::open_file(app, at("Gearbox.asm"));
  const DocId id = app.tabs.back().id;
  // The open runs on a worker: wait on the wall clock, not on a count of frames.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Each turn runs one frame with a clock 0.016 later, which is when a finished open is taken in.
  // The loop also ends if the engine disappears or the open fails; the two asserts after it tell
  // those cases from a landed one.
  for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
    app.poll(1.0 + i * 0.016);
    const auto* e = sa::asm_of(app, id);
    if (e == nullptr || e->doc != nullptr || e->failed) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_NE(sa::asm_of(app, id), nullptr);
  ASSERT_NE(sa::asm_of(app, id)->doc, nullptr);
  app.files.asks.clear();
  sf::ask_pack(app, id);
  ASSERT_TRUE(app.files.sheet) << last_notice();
  EXPECT_EQ(app.files.sheet->title, "Save Gearbox.zip?");
  EXPECT_EQ(app.files.sheet->text, "Bracket.part is missing \u00b7 Gearbox.zip leaves it pointing where it was");
  EXPECT_EQ(labels(*app.files.sheet), (std::vector<std::string>{"Cancel", "Save\u2026"}));
  // The panel waits for the sheet's answer, so the user learns what is left out before choosing a
  // place.
  EXPECT_TRUE(app.files.asks.empty());
  // "Save…" goes on to the panel; a cancelled panel writes nothing.
  st::files::sheet_choice(app, app.files.sheet->buttons.back().second);
  ASSERT_EQ(app.files.asks.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<st::files::ask::SavePack>(app.files.asks[0]));
  EXPECT_FALSE(fs::exists(at("Gearbox.zip")));
}

// ---- the writer's staged files ----

// The real file system, failing one write, one read-back or one rename.
class Failing final : public vfs::Backend {
 public:
  // Matches part of the path, so it also catches a temporary file whose name contains the target's
  // name. Empty turns the failure off.
  std::string fail_write_of;
  std::string corrupt_read_of;
  // Counted from 1. With 0 no rename fails, since the counter is raised before it is compared.
  int fail_rename = 0;
  // Mutable because the backend's methods are const. It counts across the object's whole life, so
  // each case needs a new object.
  mutable int renames = 0;

  vfs::IoResult<vfs::Bytes> read(const vfs::Path& p) const override {
    auto bytes = real_.read(p);
    // Spoils temporary files only, so a staged file seems to read back wrong while the finished
    // files keep reading correctly.
    if (bytes && !corrupt_read_of.empty() && p.ends_with(".tmp") && p.find(corrupt_read_of) != std::string::npos) {
      bytes->push_back('!');
    }
    return bytes;
  }
  vfs::IoResult<void> write(const vfs::Path& p, const vfs::Bytes& b) const override { return real_.write(p, b); }
  vfs::IoResult<void> create_dir_all(const vfs::Path& p) const override { return real_.create_dir_all(p); }
  vfs::IoResult<std::vector<vfs::DirEntry>> read_dir(const vfs::Path& p) const override { return real_.read_dir(p); }
  vfs::IoResult<vfs::Metadata> metadata(const vfs::Path& p) const override { return real_.metadata(p); }
  vfs::IoResult<void> remove_file(const vfs::Path& p) const override { return real_.remove_file(p); }
  vfs::IoResult<void> remove_dir_all(const vfs::Path& p) const override { return real_.remove_dir_all(p); }
  vfs::IoResult<void> rename(const vfs::Path& a, const vfs::Path& b) const override {
    // Just one rename fails. The counter then moves past the number, so renames that put things
    // back afterwards succeed.
    if (++renames == fail_rename) return std::unexpected(vfs::IoError{vfs::IoError::Kind::Os, 5, "Input/output error"});
    return real_.rename(a, b);
  }
  vfs::IoResult<void> append(const vfs::Path& p, const vfs::Bytes& b) const override { return real_.append(p, b); }
  vfs::IoResult<void> write_atomic(const vfs::Path& p, const vfs::Bytes& b) const override {
    // Only atomic writes can fail here; plain writes pass through. A writer that moved to write()
    // would no longer meet this failure.
    if (!fail_write_of.empty() && p.find(fail_write_of) != std::string::npos) {
      return std::unexpected(vfs::IoError{vfs::IoError::Kind::Os, 28, "No space left on device"});
    }
    return real_.write_atomic(p, b);
  }

 private:
  vfs::Std real_;
};

TEST_F(SaveRig, AWrittenFileIsConfirmedByReadingItBack) {
  // With nothing to check the answer is yes, and no notice is given.
  EXPECT_TRUE(sf::confirmed(app, std::nullopt));
  EXPECT_TRUE(app.notices.empty());
  tarnel_fe::support::put_text(at("Plate.part"), "PART 2 changed");
  // The file starts with the expected bytes but goes on after them, so comparing only the expected
  // length would miss the difference.
  EXPECT_FALSE(sf::confirmed(app, std::pair{at("Plate.part"), bytes_of("PART 2")}));
  EXPECT_EQ(last_notice(), "Couldn't confirm Plate.part was written \u00b7 it doesn't read back as saved");
  EXPECT_TRUE(sf::confirmed(app, std::pair{at("Plate.part"), bytes_of("PART 2 changed")}));
}

TEST_F(SaveRig, AFailedSaveLeavesEveryFileAsItWasAndNoTemporary) {
  const DocId id = gearbox({"Bracket", "Plate"});
  const std::vector<std::pair<std::string, std::string>> moves = {{made_at(id, "Bracket"), at("Bracket.part")},
                                                                  {made_at(id, "Plate"), at("Plate.part")}};
  // Old content under all three names, so a file that was replaced, emptied or removed by a failed
  // save shows up in the checks below.
  for (const char* name : {"Bracket.part", "Plate.part", "Gearbox.asm"}) tarnel_fe::support::put_text(at(name), std::string("old ") + name);
  struct Case {
    const char* what;
    std::string write;
    std::string read;
    int rename;
    std::string notice;
  };
  const std::vector<Case> cases = {
      {"a design's write fails", "Plate.part", "", 0, "Couldn't save Plate.part \u00b7 "},
      {"a design reads back wrong", "", "Plate.part", 0, "Couldn't confirm Plate.part was written \u00b7 it doesn't read back as saved"},
      {"the third rename fails", "", "", 3, "Couldn't save Gearbox.asm \u00b7 "},
  };
  for (const Case& c : cases) {
    // A new backend for each case, so the rename count starts at zero again.
    auto failing = std::make_shared<Failing>();
    failing->fail_write_of = c.write;
    failing->corrupt_read_of = c.read;
    failing->fail_rename = c.rename;
    {
      const vfs::Restore scope(failing);
      EXPECT_FALSE(sf::write_asm(app, id, at("Gearbox.asm"), moves)) << c.what;
    }
    EXPECT_TRUE(last_notice().starts_with(c.notice)) << c.what << ": " << last_notice();
    for (const char* name : {"Bracket.part", "Plate.part", "Gearbox.asm"}) {
      // In the third case two renames have already gone through when the failure comes, so this
      // also checks that finished steps are taken back.
      EXPECT_EQ(bytes_in(at(name)), std::string("old ") + name) << c.what;
    }
    EXPECT_FALSE(temporaries_in(dir)) << c.what;
    EXPECT_FALSE(app.files.record(id)->path) << c.what << ": nothing landed";
  }
  // The same moves work after three failures, which shows that the engine still holds the designs
  // under their old paths and nothing was half recorded.
  ASSERT_TRUE(sf::write_asm(app, id, at("Gearbox.asm"), moves)) << last_notice();
  EXPECT_TRUE(bytes_in(at("Gearbox.asm")).starts_with("ASSEMBLY"));
  EXPECT_FALSE(temporaries_in(dir));
}

TEST_F(SaveRig, ChosenCopiesGoBesideTheAssemblyAtFreeNamesAndTheirImportsFollow) {
  const DocId id = gearbox();
  fs::create_directories(at("one"));
  fs::create_directories(at("two"));
  // Two copies share a file name but differ in folder and bytes, so they must end up as two files.
  // The folders' contents don't matter, as the bytes are held in memory.
  sa::hold_copy(app, id, at("one/bracket.part"), bytes_of("bracket one"));
  sa::hold_copy(app, id, at("two/bracket.part"), bytes_of("bracket two"));
  sa::hold_copy(app, id, at("three/plate.part"), bytes_of("plate"));
  fs::create_directories(at("out"));
  tarnel_fe::support::put_text(at("out/plate.part"), "taken");
  tarnel_fe::support::put_text(at("out/plate 2.part"), "taken");
  // A design made inside the assembly, held only in memory, importing plate.
  const Part held = box_design("Holder", "plate");
  place(id, held, made_at(id, "Holder"), untitled_key("Holder"));
  // Nothing chosen: no copy is written.
  fs::create_directories(at("plain"));
  ASSERT_TRUE(sf::write_asm(app, id, at("plain/Gearbox.asm"), {{made_at(id, "Holder"), at("plain/Holder.part")}}))
      << last_notice();
  EXPECT_FALSE(fs::exists(at("plain/bracket.part")));

  // Holder got its file in the save before, so no move is given. The last list picks copies by
  // file name, and "bracket.part" therefore picks both.
  ASSERT_TRUE(sf::write_asm(app, id, at("out/Gearbox.asm"), {}, {"bracket.part", "plate.part"})) << last_notice();
  EXPECT_EQ(bytes_in(at("out/bracket.part")), "bracket one");
  EXPECT_EQ(bytes_in(at("out/bracket 2.part")), "bracket two");
  // plate.part and "plate 2.part" were there before with other content, so the copy gets number 3
  // and neither file is touched.
  EXPECT_EQ(bytes_in(at("out/plate 3.part")), "plate");
  EXPECT_EQ(bytes_in(at("out/plate.part")), "taken");
  // The copies the assembly holds now name the written ones.
  const auto copies = sa::copies_of(app.held_copies, id);
  // The held entry now points at the written file, so a later save finds the copy already beside
  // the assembly.
  EXPECT_NE(std::find(copies.begin(), copies.end(), at("out/plate 3.part")), copies.end());
}

TEST_F(SaveRig, HeldDesignsImportingARenamedCopyNameTheNewCopy) {
  const DocId id = gearbox();
  sa::hold_copy(app, id, at("three/plate.step"), bytes_of("ISO plate"));
  fs::create_directories(at("out"));
  tarnel_fe::support::put_text(at("out/plate.step"), "taken");
  // The import names its source as "plate", without an extension, and is still matched with the
  // copy plate.step.
  const Part held = box_design("Holder", "plate");
  place(id, held, made_at(id, "Holder"), untitled_key("Holder"));
  ASSERT_TRUE(sf::write_asm(app, id, at("out/Gearbox.asm"), {{made_at(id, "Holder"), at("out/Holder.part")}},
                            {"plate.step"}))
      << last_notice();
  EXPECT_EQ(bytes_in(at("out/plate 2.step")), "ISO plate");
  const std::string written = bytes_in(at("out/Holder.part"));
  // plate.step was taken, so the copy became "plate 2.step". The written design must use that name
  // too, or it would point at the unrelated file that was there before.
  EXPECT_NE(written.find("plate 2"), std::string::npos) << written;
}

// ---- the agent's save command ----

// A call of session t1 through the agent intake, answered now.
st::agent::Reply agent_call(st::AppState& app, std::vector<std::string> words) {
  // Stays as it is if no answer arrives, so a missing reply shows up as "(none)" with -1. The
  // callback writes to this local variable, so the helper suits only commands that are answered
  // within poll_agent().
  st::agent::Reply got{"(none)", -1};
  st::agent::Request r;
  r.version = "2";
  // The token is copied from the app, so a test must set app.agent.token before its first call.
  r.token = app.agent.token;
  r.session = "t1";
  r.agent = "codex";
  r.args = std::move(words);
  app.agent.queue.push_back(st::agent::Queued{std::move(r), [&](st::agent::Reply reply) { got = std::move(reply); }, app.now});
  app.poll_agent();
  return got;
}

TEST_F(SaveRig, TheAgentsSaveOfAnAssemblyTakesItsEditedDesignsOnlyWithAll) {
  const DocId id = saved_gearbox();
  const DocId bracket = edited_tab(at("Bracket.part"));
  const DocId plate = edited_tab(at("Plate.part"));
  app.agent.token = std::string(64, 'a');
  // Ties the session to the assembly. The tabs opened for the designs came later, and "save" has
  // to mean Gearbox no matter which tab is in front.
  app.agent.sessions["t1"].target = id;
  const std::string gearbox = bytes_in(at("Gearbox.asm"));
  const std::string bracket_file = bytes_in(at("Bracket.part"));
  // A refusal is a reply with code 2 whose text joins the reason and the suggested next step.
  const auto refused = [](std::string_view reason, std::string_view next) {
    return st::agent::Reply{ombric_agent::proto::said(reason, next), 2};
  };
  EXPECT_EQ(agent_call(app, {"save"}),
            refused("Gearbox wasn't saved: its designs have changes not saved (Bracket, Plate)",
                    "ombric save --all: saving Gearbox is saving Bracket, Plate with it, as Cmd-S does"));
  EXPECT_EQ(agent_call(app, {"save", "--as", "Rig"}),
            refused("Gearbox: save --as names a part's file; an assembly's asks about its designs",
                    "ombric save --all, or ask the user (\u21e7\u2318S)"));
  EXPECT_EQ(agent_call(app, {"save", "--copy", "Rig.asm"}),
            refused("Gearbox: a copy of an assembly asks about its designs", "ask the user (File > Save a Copy\u2026)"));

  // The second design's write fails: the first stays saved, the assembly file is not written.
  {
    auto failing = std::make_shared<Failing>();
    failing->fail_write_of = "Plate.part";
    const vfs::Restore guard(failing);
    // Bracket comes first and is on disk by the time Plate fails. Unlike write_asm, this command
    // doesn't take back a finished design, so the reply has to say what was saved.
    EXPECT_EQ(agent_call(app, {"save", "--all"}),
              refused("Plate wasn't saved (saved: Bracket)", "ask the user to save it (\u2318S)"));
  }
  EXPECT_FALSE(app.files.edited(bracket));
  EXPECT_NE(bytes_in(at("Bracket.part")), bracket_file);
  // The assembly is written last, so a design that can't be saved leaves the assembly's file
  // untouched.
  EXPECT_EQ(bytes_in(at("Gearbox.asm")), gearbox);

  const auto saved = agent_call(app, {"save", "--all"});
  // Bracket is no longer edited after the failed attempt, so the second run saves Plate and
  // Gearbox only.
  EXPECT_EQ(saved, st::agent::Reply::ok("saved Plate, Gearbox \u00b7 Gearbox to " + at("Gearbox.asm"))) << saved.text;
  EXPECT_FALSE(app.files.edited(plate));
  EXPECT_EQ(last_notice(), "Codex saved Gearbox");
  // Nothing left to take along: the plain save writes the assembly alone.
  EXPECT_EQ(agent_call(app, {"save"}), st::agent::Reply::ok("saved Gearbox to " + at("Gearbox.asm")));
}

TEST_F(SaveRig, TheAgentOpensAPlacedPartsDesignBehindTheUsersTab) {
  const DocId id = saved_gearbox();
  app.agent.token = std::string(64, 'a');
  app.agent.sessions["t1"].target = id;
  const auto refused = [](std::string_view reason, std::string_view next) {
    return st::agent::Reply{ombric_agent::proto::said(reason, next), 2};
  };
  EXPECT_EQ(agent_call(app, {"open", "c9"}), refused("No part c9 in Gearbox", "ombric tree"));
  // Parts are addressed by "c" and the instance's id, which is read from the assembly because the
  // number is given by the engine.
  const std::uint64_t first = engine(id).doc->assembly.state.instances.front().id;
  const std::string word = "c" + std::to_string(first);
  const std::size_t tabs = app.tabs.size();
  // Here the document is named outright with -d; the call at the end leaves that out and relies on
  // the session's target.
  const auto opened = agent_call(app, {"open", word, "-d", "d" + id.slot()});
  ASSERT_EQ(app.tabs.size(), tabs + 1) << opened.text << " | " << last_notice();
  EXPECT_EQ(opened, st::agent::Reply::ok("opened " + word + "'s design: " + app.tabs.back().name + " d" +
                                         app.tabs.back().id.slot()));
  // The new tab is added at the back without moving the front one, so an agent's command doesn't
  // take the user away from their work.
  EXPECT_EQ(app.front_doc()->id, id) << "the user's tab stays in front";
  EXPECT_EQ(app.agent.sessions["t1"].target, id) << "a placed part's design is not pinned";
  // Works without -d because the session still targets the assembly. The design already has its
  // tab, so the reply says so.
  EXPECT_EQ(agent_call(app, {"open", word}), st::agent::Reply::ok("opened " + word + "'s design: it was open already"));
}

}  // namespace
}  // namespace shell_asm_save_test
