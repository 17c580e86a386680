// Assembly tabs on real assembly engines: untitled folders, new and example assemblies, opening an
// assembly file and a placed part's design, the frame's intake (closed tabs, feeding designs, failures,
// the starter, the registry), the reports after a landing and the held copies of imported files.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/panic.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "ombric_assembly/samples.hpp"
#include "ombric_core/assembly_doc.hpp"
#include "ombric_core/worker.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "support/fe_files.hpp"
#include "support/temp_dir.hpp"
#include "tarnel_fe/app.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/files/recovery.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/asm.hpp"
#include "tarnel_fe/state/asm_engine.hpp"
#include "tarnel_fe/state/asm_files.hpp"
#include "tarnel_fe/state/asm_open.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/files/opening.hpp"

namespace shell_asm_open_test {
namespace {

namespace ea = tarnel_fe::engine::asm_;
namespace sa = tarnel_fe::state::asm_;
namespace st = tarnel_fe::state;
namespace ac = tarnel_fe::state::action;
using cadkernel::math::Vec3;
using cadkernel::support::TempDir;
using ombric_part::part::Part;
using st::document::DocId;

Part box_design(const std::string& name, double size = 10) {
  auto part = Part::new_();
  std::vector<cadkernel::topo::Solid> solids{cadkernel::ops::primitives::make_box({0, 0, 0}, {size, size, size}).value()};
  part.add("Box", ombric_part::feature::FeatureKind::import("box.step", std::move(solids)));
  (void)part.transact([&](ombric_part::part::State& s) { s.meta.name = name; });
  part.rebuild();
  return part;
}

std::vector<std::string> texts(const st::AppState& app) {
  std::vector<std::string> out;
  for (const auto& n : app.notices) out.push_back(n.text);
  return out;
}

std::size_t count_of(const st::AppState& app, const std::string& text) {
  std::size_t n = 0;
  for (const auto& t : texts(app)) n += t == text ? 1 : 0;
  return n;
}

// The instances the example builder places.
std::size_t robot_parts() {
  const auto built = ombric_assembly::samples::robot();
  return built ? built->assembly.state.instances.size() : 0;
}

// The window's seams as the program sets them up, in a temporary folder.
struct OpenRig : ::testing::Test {
  TempDir dir;
  st::AppState app;
  double clock = 1;
  // One design: the file and the placements of Bracket hold it.
  const Part bracket = box_design("Bracket");

  OpenRig() {
    app.seams = tarnel_fe::app::program_seams();
    sa::install(app.seams);
  }

  // Frames until the assembly of the tab has landed (or failed); false on a time-out.
  bool land(DocId id) {
    // A loaded machine may take long over the open: wait on the wall clock, not on a count of frames.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
      app.poll(clock += 0.016);
      const auto* e = sa::asm_of(app, id);
      if (e == nullptr) return false;
      if (e->doc != nullptr || e->failed) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  // Bracket.part, and Gearbox.asm placing it twice: written in the folder.
  std::string write_gearbox(const std::string& asm_name = "Gearbox") {
    const auto design = dir / "Bracket.part";
    tarnel_fe::support::put_text(design, bracket.text(true));
    auto engine = ea::AsmDoc::new_(dir.path().string(), asm_name);
    const Part& part = bracket;
    for (const double x : {0.0, 40.0}) {
      EXPECT_TRUE(engine.stage(ea::Placing{part, std::nullopt, "Bracket", design, {}}, ea::Seat{ea::Seat::At{Vec3{x, 0, 0}}},
                               false));
    }
    EXPECT_TRUE(engine.commit_staged("Insert 'Bracket'"));
    const auto path = dir / (asm_name + ".asm");
    auto text = engine.text_for(path, false);
    EXPECT_TRUE(text && *text);
    tarnel_fe::support::put_text(path, text && *text ? **text : std::string());
    return path;
  }
};

TEST_F(OpenRig, NewAssembliesTakeFreeTitlesAndRootsAndAnIsometricCamera) {
  app.ui.start_card = true;
  app.run(ac::NewAssembly{});
  ASSERT_EQ(app.tabs.size(), 1U);
  const DocId first = app.tabs[0].id;
  EXPECT_EQ(app.tabs[0].name, "Assembly");
  EXPECT_EQ(app.tabs[0].model.kind, tarnel_fe::model::ModelKind::Assembly);
  ASSERT_NE(sa::asm_of(app, first), nullptr);
  ASSERT_NE(sa::asm_of(app, first)->doc, nullptr);
  EXPECT_EQ(sa::asm_of(app, first)->doc->folder, "/untitled/Assembly");
  EXPECT_EQ(app.designs.at(first), nullptr);
  const auto& cam = app.tabs[0].camera;
  EXPECT_FLOAT_EQ(cam.azimuth, 45.0f);
  EXPECT_NEAR(cam.elevation, 35.26439f, 1e-5);
  EXPECT_FLOAT_EQ(cam.height, 300.0f);
  // The name field opens on the title, to name the new assembly.
  EXPECT_FALSE(app.ui.start_card);
  EXPECT_TRUE(app.ui.navigator_shown);
  EXPECT_TRUE(app.files.title_open);
  EXPECT_EQ(app.files.title_mode, tarnel_fe::state::files::TitleMode::Retitle);
  EXPECT_EQ(app.files.title_field, "Assembly");
  ASSERT_NE(app.files.record(first), nullptr);
  EXPECT_FALSE(app.files.record(first)->path);

  const DocId second = sa::new_assembly(app);
  EXPECT_EQ(app.tabs.back().name, "Assembly 2");
  EXPECT_EQ(sa::asm_of(app, second)->doc->folder, "/untitled/Assembly 2");
  EXPECT_EQ(app.front, 1U);

  // Names made safe; names that name no folder give "Assembly", here the next free one.
  EXPECT_EQ(sa::untitled_root(app, " A/B "), "/untitled/A-B");
  EXPECT_EQ(sa::untitled_root(app, "C:\\D"), "/untitled/C--D");
  for (const char* name : {"", ".", "..", "  "}) EXPECT_EQ(sa::untitled_root(app, name), "/untitled/Assembly 3") << name;

  // A closed assembly frees its root in the next frame, busy or not.
  app.close_tab(0);
  app.poll(clock += 0.016);
  EXPECT_FALSE(app.assemblies.contains(first));
  EXPECT_EQ(sa::untitled_root(app, "Assembly"), "/untitled/Assembly");
}

TEST_F(OpenRig, TheRobotExampleOpensAsAnUnsavedExampleAndLands) {
  ASSERT_TRUE(tarnel_fe::state::files::open_example(app, "Robot"));
  ASSERT_EQ(app.tabs.size(), 1U);
  const DocId id = app.tabs[0].id;
  EXPECT_EQ(app.tabs[0].name, "Robot");
  ASSERT_NE(app.files.record(id), nullptr);
  EXPECT_TRUE(std::holds_alternative<tarnel_fe::engine::files::Example>(app.files.record(id)->origin.from));
  ASSERT_TRUE(land(id));
  const auto* e = sa::asm_of(app, id);
  ASSERT_NE(e->doc, nullptr) << e->failed.value_or("");
  EXPECT_EQ(e->doc->folder, "/untitled/Robot");
  EXPECT_EQ(e->facts.parts.size(), robot_parts());
  EXPECT_NE(e->scene, nullptr);
  // Its designs take registry keys in the next frame's intake.
  app.poll(clock += 0.016);
  EXPECT_FALSE(e->placed_keys().empty());
  for (const auto& [path, key] : e->placed_keys()) EXPECT_TRUE(key) << path;
  // A second one works in a folder of its own.
  const DocId again = sa::open_sample(app, "Robot 2", ombric_assembly::samples::robot);
  ASSERT_TRUE(land(again));
  EXPECT_EQ(sa::asm_of(app, again)->doc->folder, "/untitled/Robot 2");
}

TEST_F(OpenRig, OnlyAStarterNamedRobotGetsAnEngineAndAFailedOpenIsToldOnce) {
  auto nothing = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
  for (const char* name : {"Robots", "Robot"}) {
    app.tabs.push_back(st::document::Document::new_(
        name, tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Assembly, {}, {}, nothing)));
  }
  app.front = 0;
  app.poll(clock += 0.016);
  EXPECT_TRUE(app.assemblies.empty());
  app.front = 1;
  ASSERT_TRUE(land(app.tabs[1].id));
  EXPECT_TRUE(std::holds_alternative<tarnel_fe::engine::files::Example>(app.files.record(app.tabs[1].id)->origin.from));
  EXPECT_EQ(sa::asm_of(app, app.tabs[1].id)->facts.parts.size(), robot_parts());

  const auto fails = []() -> std::expected<ombric_assembly::samples::Sample, std::string> {
    return std::unexpected(std::string("no wheels"));
  };
  const DocId broken = sa::open_sample(app, "Cart", fails);
  ASSERT_TRUE(land(broken));
  for (int i = 0; i < 5; ++i) app.poll(clock += 0.016);
  EXPECT_EQ(count_of(app, "Couldn't open Cart: no wheels"), 1U);
  EXPECT_TRUE(app.assemblies.contains(broken));
}

TEST_F(OpenRig, AnAssemblyFileOpensInATabAndItsDesignsAreFedFromTheirTabs) {
  const auto path = write_gearbox();
  tarnel_fe::state::files::open_file(app, path);
  ASSERT_EQ(app.tabs.size(), 1U);
  const DocId gearbox = app.tabs[0].id;
  EXPECT_EQ(app.tabs[0].name, "Gearbox");
  EXPECT_EQ(app.files.record(gearbox)->path, path);
  ASSERT_TRUE(land(gearbox));
  auto* e = app.assemblies.at(gearbox).get();
  ASSERT_NE(e->doc, nullptr) << e->failed.value_or("");
  EXPECT_EQ(e->facts.parts.size(), 2U);
  EXPECT_FALSE(e->edited());
  // Opening it again only brings its tab forward.
  tarnel_fe::state::files::open_file(app, path);
  EXPECT_EQ(app.tabs.size(), 1U);

  // The design opened in a tab of its own is the one the assembly places: its edits reach the assembly.
  tarnel_fe::state::files::open_file(app, dir / "Bracket.part");
  ASSERT_EQ(app.tabs.size(), 2U);
  const DocId bracket_tab = app.tabs[1].id;
  app.poll(clock += 0.016);
  const auto key = e->key_of(dir / "Bracket.part");
  ASSERT_TRUE(key);
  EXPECT_EQ(app.registry.of_tab(bracket_tab), key);
  auto* design = tarnel_fe::state::design::design_of(app, bracket_tab);
  ASSERT_NE(design, nullptr);
  EXPECT_EQ(e->fed.at(*key), design->part().revision);
  const auto redraws = e->redraws;
  app.poll(clock += 0.016);
  EXPECT_EQ(e->redraws, redraws) << "an unchanged design is not fed again";

  // A second assembly placing it is fed too, once per revision.
  const auto other = write_gearbox("Gearbox B");
  tarnel_fe::state::files::open_file(app, other);
  const DocId second = app.tabs.back().id;
  ASSERT_TRUE(land(second));
  app.poll(clock += 0.016);
  auto* e2 = app.assemblies.at(second).get();
  EXPECT_EQ(e2->key_of(dir / "Bracket.part"), key);
  EXPECT_EQ(e2->fed.at(*key), design->part().revision);
  // Neither changed-file notice: the file, the tab and the copies agree.
  for (const auto& t : texts(app)) EXPECT_EQ(t.find("changed"), std::string::npos) << t;

  // Opening a placed part's design brings the tab showing it forward.
  app.front = 0;
  sa::open_part_design(app, e->facts.parts[0].id);
  EXPECT_EQ(app.front, 1U);
}

// The file changed after the assembly took its copy (as a recovered assembly holds one): the first feed of
// its tab says so once, naming the file, its place and the assembly; later feeds of the same design say
// nothing more.
TEST_F(OpenRig, ADesignChangedOnDiskSinceTheAssemblyReadItIsToldAtTheFirstFeedOnly) {
  const auto path = write_gearbox();
  tarnel_fe::state::files::open_file(app, path);
  const DocId gearbox = app.tabs[0].id;
  ASSERT_TRUE(land(gearbox));
  // The next frame gives the placed design its registry identity; then the assembly holds its own copy.
  app.poll(clock += 0.016);
  app.assemblies.at(gearbox)->doc->hold_design(dir / "Bracket.part", bracket);
  // The same design (its id kept), its feature renamed in the file behind the assembly's back.
  Part changed = bracket;
  ASSERT_TRUE(changed.modify(changed.state.features.front().id, [](ombric_part::feature::Feature& f) { f.name = "Block"; }));
  tarnel_fe::support::put_text(dir / "Bracket.part", changed.text(true));
  tarnel_fe::state::files::open_file(app, dir / "Bracket.part");
  const DocId tab = app.tabs.back().id;
  app.poll(clock += 0.016);
  app.poll(clock += 0.016);
  std::vector<std::string> told;
  for (const auto& t : texts(app))
    if (t.find(" changed ") != std::string::npos) told.push_back(t);
  ASSERT_EQ(told.size(), 1U) << ::testing::PrintToString(texts(app));
  EXPECT_TRUE(told[0].starts_with("Bracket.part changed in ")) << told[0];
  EXPECT_TRUE(told[0].ends_with(" since Gearbox read it \u00b7 Gearbox shows it as it is now")) << told[0];
  const auto* e = sa::asm_of(app, gearbox);
  const auto key = e->key_of(dir / "Bracket.part");
  ASSERT_TRUE(key);
  auto* design = tarnel_fe::state::design::design_of(app, tab);
  ASSERT_NE(design, nullptr);
  EXPECT_EQ(e->fed.at(*key), design->part().revision);

  // An edit in the tab is fed again, without a second notice.
  const auto feature = design->part().state.features.front().id;
  auto& part = app.designs.at(tab)->doc.part;
  ASSERT_TRUE(part.modify(feature, [](ombric_part::feature::Feature& f) { f.name = "Slab"; }));
  app.poll(clock += 0.016);
  EXPECT_EQ(e->fed.at(*key), design->part().revision);
  std::size_t again = 0;
  for (const auto& t : texts(app)) again += t.find(" changed ") != std::string::npos ? 1 : 0;
  EXPECT_EQ(again, 1U) << ::testing::PrintToString(texts(app));
}

std::expected<ombric_assembly::samples::Sample, std::string> kernel_bug_sample() {
  throw base::InternalError("kernel lost its way");
}

// A job that stops on a kernel bug is told once, with the worker's revival notice; the tab stays, unopened
// and not failed, and later frames say nothing more.
TEST_F(OpenRig, AnAssemblyThatStopsOnAKernelBugIsToldOnce) {
  const DocId id = sa::open_sample(app, "Crashy", &kernel_bug_sample);
  const std::string told = "The assembly stopped on a kernel bug: " + std::string(ombric_core::worker::REVIVED_NOTICE);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (count_of(app, told) == 0 && std::chrono::steady_clock::now() < until) {
    app.poll(clock += 0.016);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(count_of(app, told), 1U) << ::testing::PrintToString(texts(app));
  for (int i = 0; i < 5; ++i) app.poll(clock += 0.016);
  EXPECT_EQ(count_of(app, told), 1U);
  const auto* e = sa::asm_of(app, id);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->doc, nullptr);
  EXPECT_FALSE(e->failed);
  EXPECT_TRUE(app.tab_of(id));
}

TEST_F(OpenRig, AFileThatIsNotAnAssemblyIsRefusedByName) {
  const auto path = dir / "Broken.asm";
  tarnel_fe::support::put_text(path, "not an assembly\n");
  tarnel_fe::state::files::open_file(app, path);
  EXPECT_TRUE(app.tabs.empty());
  ASSERT_EQ(app.notices.size(), 1U);
  EXPECT_TRUE(app.notices[0].text.starts_with("Couldn't open Broken.asm \u00b7 ")) << app.notices[0].text;
  EXPECT_EQ(app.notices[0].text.find(dir.path().string()), std::string::npos) << app.notices[0].text;
}

TEST_F(OpenRig, APlacedDesignWithoutAFileOpensTheHeldCopyTitledWithoutItsExtension) {
  const DocId id = sa::new_assembly(app);
  auto& e = *app.assemblies.at(id);
  const auto part = box_design("Plate");
  ASSERT_TRUE(e.stage(ea::Placing{part, std::nullopt, "Plate", "/untitled/Assembly/Plate.part", {}},
                      ea::Seat{ea::Seat::Origin{}}, false));
  ASSERT_TRUE(e.commit_staged("Insert 'Plate'"));
  app.poll(clock += 0.016);
  ASSERT_EQ(e.facts.parts.size(), 1U);
  sa::open_part_design(app, e.facts.parts[0].id);
  ASSERT_EQ(app.tabs.size(), 2U);
  EXPECT_EQ(app.tabs[1].name, "Plate");
  EXPECT_EQ(app.front, 1U);
  const auto key = e.key_of("/untitled/Assembly/Plate.part");
  ASSERT_TRUE(key);
  EXPECT_EQ(app.registry.find(*key)->tab, app.tabs[1].id);
  // Asked again from the assembly, the open tab comes forward.
  app.front = 0;
  sa::open_part_design(app, e.facts.parts[0].id);
  EXPECT_EQ(app.tabs.size(), 2U);
  EXPECT_EQ(app.front, 1U);
}

TEST_F(OpenRig, TheRegistryIsPrunedPastSixtyFourSpareEntries) {
  const DocId id = sa::new_assembly(app);
  (void)id;
  for (int i = 0; i < 65; ++i) {
    (void)app.registry.find_or_mint(st::designs::Loc::file(dir / ("d" + std::to_string(i) + ".part")), "d");
  }
  // One tab: 65 entries is 64 beyond it.
  app.poll(clock += 0.016);
  EXPECT_EQ(app.registry.entries.size(), 65U);
  (void)app.registry.find_or_mint(st::designs::Loc::file(dir / "one more.part"), "d");
  app.poll(clock += 0.016);
  EXPECT_TRUE(app.registry.entries.empty());
}

// The reports of a landing, on an engine whose landing left moved parts and references.
TEST_F(OpenRig, ReportsAfterALandingSayWhatMovedAndWhatTurned) {
  const DocId id = sa::new_assembly(app);
  auto& e = *app.assemblies.at(id);
  e.title = "Gearbox";
  e.facts.parts.push_back(ea::PartFact{});
  e.facts.parts.back().path = {7};
  e.facts.parts.back().name = "Shaft";
  struct Case {
    ea::Moved moved;
    std::string said;
  };
  const std::vector<Case> cases = {
      {{}, ""},
      {{{7, 12.5}, {8, 3.0}, {9, 0.5}, {10, 1e-6}},
       "Gearbox moved 3 parts and turned 1 in place so its mates hold on its designs as they are now: the farthest, "
       "Shaft, moved 12.5 mm"},
      {{{7, 2.34}}, "Gearbox moved 1 part so its mates hold on its designs as they are now: Shaft moved 2.3 mm"},
      {{{3, 1e-6}, {4, 0.0}}, "Gearbox turned 2 parts in place so its mates hold on its designs as they are now"},
      // The farthest is no top-level part: no detail.
      {{{99, 4.0}, {98, 1.0}}, "Gearbox moved 2 parts so its mates hold on its designs as they are now"},
  };
  for (const auto& c : cases) {
    app.notices.clear();
    e.moved = c.moved;
    sa::report_landed(app, id);
    EXPECT_EQ(texts(app), c.said.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.said});
    EXPECT_TRUE(e.moved.empty()) << "handed over once";
  }
  // Designs found elsewhere, one then two.
  ombric_core::assembly_doc::Reference moved;
  moved.found = dir / "Shaft.part";
  moved.found_by = 3;
  ombric_core::assembly_doc::Reference here;
  here.found = dir / "Base.part";
  here.found_by = 1;
  app.files.home_dir = dir.path().parent_path().string();
  app.notices.clear();
  e.refs = {here, moved};
  sa::report_landed(app, id);
  ASSERT_EQ(texts(app).size(), 1U);
  EXPECT_EQ(texts(app)[0], "Gearbox found Shaft.part in " + tarnel_fe::engine::files::place(app.files.home_dir, dir / "Shaft.part") +
                               " (it moved) \u00b7 save Gearbox to keep the new place");
  app.notices.clear();
  e.refs = {moved, moved};
  sa::report_landed(app, id);
  EXPECT_EQ(texts(app), std::vector<std::string>{"Gearbox found 2 designs that moved \u00b7 save Gearbox to keep the new places"});

  // Designs whose files are newer than the assembly's file, after the moved one; ties are not newer.
  namespace fs = std::filesystem;
  const auto file = dir / "Gearbox.asm";
  for (const char* name : {"Gearbox.asm", "Shaft.part", "Base.part", "Pin.part"}) tarnel_fe::support::put_text(dir / name, "x");
  const auto then = fs::last_write_time(file);
  fs::last_write_time(dir / "Shaft.part", then + std::chrono::seconds(5));
  fs::last_write_time(dir / "Base.part", then);
  fs::last_write_time(dir / "Pin.part", then + std::chrono::nanoseconds(2000));
  e.doc->file = file;
  ombric_core::assembly_doc::Reference pin;
  pin.found = dir / "Pin.part";
  pin.found_by = 1;
  for (const auto& [refs, said] : std::vector<std::pair<std::vector<ombric_core::assembly_doc::Reference>, std::vector<std::string>>>{
           {{here, moved},
            {"Gearbox found Shaft.part in " + tarnel_fe::engine::files::place(app.files.home_dir, dir / "Shaft.part") +
                 " (it moved) \u00b7 save Gearbox to keep the new place",
             "Updated while you were away: Shaft.part \u00b7 Gearbox shows it as it is now"}},
           {{here, pin, moved},
            {"Gearbox found Shaft.part in " + tarnel_fe::engine::files::place(app.files.home_dir, dir / "Shaft.part") +
                 " (it moved) \u00b7 save Gearbox to keep the new place",
             "Updated while you were away: 2 designs \u00b7 Gearbox shows them as they are now"}},
           {{here}, {}},
       }) {
    app.notices.clear();
    e.refs = refs;
    sa::report_landed(app, id);
    EXPECT_EQ(texts(app), said);
  }
}

TEST_F(OpenRig, HeldCopiesAreFoundByPathAndDroppedWhenUnread) {
  const DocId a = sa::new_assembly(app);
  const DocId b = sa::new_assembly(app);
  const auto file = dir / "Motor.step";
  tarnel_fe::support::put_text(file, "on disk");
  // Held bytes beat the file, however the path is spelled; holding twice keeps the newer bytes.
  sa::hold_copy(app, a, file, {'o', 'l', 'd'});
  sa::hold_copy(app, a, dir.path().string() + "//./Motor.step", {'n', 'e', 'w'});
  EXPECT_EQ(app.held_copies.size(), 2U);
  EXPECT_EQ(app.imported_bytes.size(), 1U);
  const auto got = tarnel_fe::state::asm_files::copy_bytes(app, file);
  ASSERT_TRUE(got);
  EXPECT_EQ(std::string(got->begin(), got->end()), "new");

  // Copies already beside the assembly are not written again.
  sa::hold_copy(app, b, "/picked/Gear.step", {'g'});
  EXPECT_EQ(sa::copies_to_write(app, a, dir / "Gearbox.asm"), std::vector<std::string>{});
  EXPECT_EQ(sa::copies_to_write(app, a, "/elsewhere/Gearbox.asm").size(), 2U);
  EXPECT_EQ(sa::copies_of(app.held_copies, b), std::vector<std::string>{"/picked/Gear.step"});

  // Two unreadable found copies: one notice naming the first, both pairs gone, other tabs' pairs stay.
  app.assemblies.at(b)->title = "Gearbox";
  for (const char* name : {"Lost.step", "Gone.stp"}) {
    app.held_copies.emplace_back(b, dir / name);
    app.pending_assembly_files.emplace_back(b, dir / name);
  }
  app.pending_assembly_files.emplace_back(a, dir / "Lost.step");
  app.notices.clear();
  sa::leave_out_unread(app, b);
  EXPECT_EQ(texts(app), std::vector<std::string>{"Couldn't read Lost.step beside Gearbox \u00b7 Gearbox's copy with "
                                                  "parts and its recovery leave it out"});
  EXPECT_EQ(sa::copies_of(app.held_copies, b), std::vector<std::string>{"/picked/Gear.step"});
  EXPECT_EQ(sa::copies_of(app.pending_assembly_files, b), std::vector<std::string>{});
  EXPECT_EQ(sa::copies_of(app.pending_assembly_files, a).size(), 1U);

  // Closing b releases its bytes only; a's stay named.
  app.close_tab(1);
  EXPECT_EQ(app.imported_bytes.size(), 1U);
  EXPECT_TRUE(app.imported_bytes.begin()->first.ends_with("Motor.step"));
}

}  // namespace
}  // namespace shell_asm_open_test

namespace shell_asm_open_test {
namespace {

// A recovered assembly whose designs lived in picked and dropped places keeps them in its untitled folder,
// numbered apart, under a folder name made safe.
TEST_F(OpenRig, ARecoveredAssemblyKeepsItsPassingDesignsAsCopiesOfItsOwn) {
  struct Case {
    std::string title;
    std::string folder;
  };
  for (const auto& c : std::vector<Case>{{"Robot", "/untitled/Robot"}, {"../x", "/untitled/..-x"}, {"..", "/untitled/Assembly"}}) {
    auto made = ea::AsmDoc::new_("/untitled/Made", "Made");
    const auto motor = box_design("Motor");
    for (const auto& [path, x] : std::vector<std::pair<std::string, double>>{{"/picked/Motor.part", 0.0}, {"/dropped/Motor.part", 40.0}}) {
      ASSERT_TRUE(made.stage(ea::Placing{motor, std::nullopt, "Motor", path, {}}, ea::Seat{ea::Seat::At{Vec3{x, 0, 0}}}, false));
    }
    ASSERT_TRUE(made.commit_staged("Insert 'Motor'"));
    tarnel_fe::engine::files::RecoveredSet set;
    set.entry.title = c.title;
    set.recovery = made.doc->recovery_of(made.committed());
    app.notices.clear();
    const auto id = sa::recover_asm(app, "entry-" + std::to_string(app.tabs.size()), -1, set);
    ASSERT_TRUE(id);
    ASSERT_TRUE(land(*id));
    const auto& e = *app.assemblies.at(*id);
    ASSERT_NE(e.doc, nullptr) << e.failed.value_or("");
    std::vector<std::string> placed;
    for (const auto& p : e.placed) placed.push_back(p.second);
    std::ranges::sort(placed);
    EXPECT_EQ(placed, (std::vector<std::string>{c.folder + "/Motor 2.part", c.folder + "/Motor.part"})) << c.title;
    for (const auto& p : placed) EXPECT_TRUE(e.key_of(p)) << p;
    EXPECT_EQ(texts(app), std::vector<std::string>{c.title + " keeps Motor and Motor as copies of its own, as you left them \u00b7 "
                                                             "nothing was lost: saving " + c.title + " saves them too"});
    EXPECT_TRUE(app.files.record(*id)->edited);
    EXPECT_EQ(app.files.record(*id)->recovery, "entry-" + std::to_string(app.tabs.size() - 1));
  }
}

}  // namespace
}  // namespace shell_asm_open_test

namespace shell_asm_open_test {
namespace {

// A placed part's design opens from its file while the file is there, and from the assembly's copy once it
// is gone, saying so.
TEST_F(OpenRig, APlacedDesignOpensFromItsFileElseFromTheHeldCopy) {
  const auto file = dir / "Bracket.part";
  tarnel_fe::support::put_text(file, bracket.text(true));
  const auto key = app.registry.find_or_mint(st::designs::Loc::file(tarnel_fe::engine::files::real_path(file)), "Bracket.part");
  const DocId id = sa::new_assembly(app);
  auto& e = *app.assemblies.at(id);
  e.title = "Gearbox";
  app.tabs.back().name = "Gearbox";
  ASSERT_TRUE(e.stage(ea::Placing{bracket, key, "Bracket", file, {}}, ea::Seat{ea::Seat::Origin{}}, false));
  ASSERT_TRUE(e.commit_staged("Insert 'Bracket'"));
  const std::uint64_t part = e.facts.parts.at(0).id;
  sa::open_part_design(app, part);
  ASSERT_EQ(app.tabs.size(), 2U);
  ASSERT_NE(app.files.record(app.tabs[1].id), nullptr);
  EXPECT_EQ(app.files.record(app.tabs[1].id)->path, file) << "the file, not the assembly's copy";
  app.close_tab(1);
  app.front = 0;
  app.poll(clock += 0.016);

  std::filesystem::remove(file);
  app.files.home_dir = dir.path().parent_path().string();
  app.notices.clear();
  sa::open_part_design(app, part);
  ASSERT_EQ(app.tabs.size(), 2U);
  EXPECT_EQ(app.tabs[1].name, "Bracket");
  EXPECT_FALSE(app.files.record(app.tabs[1].id)->path);
  ASSERT_FALSE(app.notices.empty());
  EXPECT_EQ(app.notices.back().text, "Bracket.part isn't in " + tarnel_fe::engine::files::place(app.files.home_dir, file) +
                                         " any more \u00b7 this is the copy Gearbox holds");
  EXPECT_EQ(app.registry.find(key)->tab, app.tabs[1].id);
}

}  // namespace
}  // namespace shell_asm_open_test

namespace shell_asm_open_test {
namespace {

// Import copies beside an assembly's file: a design imported from "Motor.STEP#2" finds Motor.step there,
// once; an assembly without a file looks for none.
TEST_F(OpenRig, AnImportedDesignsSourceBesideTheAssemblyBecomesACopy) {
  const DocId id = sa::new_assembly(app);
  auto& e = *app.assemblies.at(id);
  auto motor = Part::new_();
  std::vector<cadkernel::topo::Solid> solids{cadkernel::ops::primitives::make_box({0, 0, 0}, {5, 5, 5}).value()};
  motor.add("Motor", ombric_part::feature::FeatureKind::import("Motor.STEP#2", std::move(solids)));
  motor.rebuild();
  ASSERT_TRUE(e.stage(ea::Placing{motor, std::nullopt, "Motor", "/untitled/Assembly/Motor.part", {}}, ea::Seat{ea::Seat::Origin{}}, false));
  ASSERT_TRUE(e.commit_staged("Insert 'Motor'"));
  tarnel_fe::support::put_text(dir / "Motor.step", "ISO-10303-21;");
  sa::report_landed(app, id);
  EXPECT_TRUE(app.held_copies.empty()) << "no file, no folder to look in";
  e.doc->file = dir / "Gearbox.asm";
  for (int twice = 0; twice < 2; ++twice) sa::report_landed(app, id);
  EXPECT_EQ(sa::copies_of(app.held_copies, id), std::vector<std::string>{dir / "Motor.step"});
  EXPECT_EQ(sa::copies_of(app.pending_assembly_files, id), std::vector<std::string>{dir / "Motor.step"});
  EXPECT_TRUE(app.notices.empty());
}

}  // namespace
}  // namespace shell_asm_open_test
