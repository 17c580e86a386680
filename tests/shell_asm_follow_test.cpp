// Assemblies following their designs on real assembly engines: the followers' sentence, a relink's undo
// step, a missing design's strip lines, locating and relinking it (the same design, or another after a
// question), skipping it, naming a design held only in memory, and the strip's unit lines.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "support/chrome_rig.hpp"
#include "support/fe_files.hpp"
#include "support/temp_dir.hpp"
#include "tarnel_fe/app.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/asm.hpp"
#include "tarnel_fe/state/asm_engine.hpp"
#include "tarnel_fe/state/asm_files.hpp"
#include "tarnel_fe/state/asm_open.hpp"
#include "tarnel_fe/state/designs.hpp"
#include "tarnel_fe/state/files/opening.hpp"
#include "tarnel_fe/state/files/saving.hpp"
#include "tarnel_fe/status/toasts.hpp"

namespace shell_asm_follow_test {
namespace {

namespace ea = tarnel_fe::engine::asm_;
namespace sa = tarnel_fe::state::asm_;
namespace st = tarnel_fe::state;
namespace files_ = tarnel_fe::engine::files;
using cadkernel::math::Vec3;
using cadkernel::support::TempDir;
using ombric_part::part::Part;
using st::document::DocId;

Part box_design(const std::string& name) {
  auto part = Part::new_();
  std::vector<cadkernel::topo::Solid> solids{cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 10, 10}).value()};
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

struct FollowRig : ::testing::Test {
  TempDir dir;
  TempDir away;
  st::AppState app;
  double clock = 1;
  // One design: every file and placement of Bracket below holds it.
  const Part bracket = box_design("Bracket");

  FollowRig() {
    app.seams = tarnel_fe::app::program_seams();
    sa::install(app.seams);
  }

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

  // A new assembly titled `title` placing the design file `design` twice under the registry key.
  DocId placing(const std::string& title, const std::string& design, std::optional<files_::DesignKey> key) {
    const DocId id = sa::new_assembly(app);
    auto& e = *app.assemblies.at(id);
    e.title = title;
    app.tabs.back().name = title;
    const Part& part = bracket;
    for (const double x : {0.0, 40.0}) {
      EXPECT_TRUE(e.stage(ea::Placing{part, key, "Bracket", design, {}}, ea::Seat{ea::Seat::At{Vec3{x, 0, 0}}}, false));
    }
    EXPECT_TRUE(e.commit_staged("Insert 'Bracket'"));
    return id;
  }

  // Gearbox.asm in the folder placing Bracket.part beside it, written.
  std::string write_gearbox() {
    const auto design = dir / "Bracket.part";
    tarnel_fe::support::put_text(design, bracket.text(true));
    auto engine = ea::AsmDoc::new_(dir.path().string(), "Gearbox");
    const Part& part = bracket;
    for (const double x : {0.0, 40.0}) {
      EXPECT_TRUE(engine.stage(ea::Placing{part, std::nullopt, "Bracket", design, {}},
                               ea::Seat{ea::Seat::At{Vec3{x, 0, 0}}}, false));
    }
    EXPECT_TRUE(engine.commit_staged("Insert 'Bracket'"));
    const auto path = dir / "Gearbox.asm";
    auto text = engine.text_for(path, false);
    EXPECT_TRUE(text && *text);
    tarnel_fe::support::put_text(path, text && *text ? **text : std::string());
    return path;
  }
};

TEST_F(FollowRig, FollowersAreNamedOnceEachAndEveryFollowIsOneUndoStep) {
  const auto from = dir / "Bracket.part";
  tarnel_fe::support::put_text(from, bracket.text(true));
  const auto key = app.registry.find_or_mint(st::designs::Loc::file(files_::real_path(from)), "Bracket.part");
  const auto to = dir / "Bracket 2.part";
  tarnel_fe::support::put_text(to, bracket.text(true));

  EXPECT_EQ(st::files::follow_design(app, key, to), "") << "no assembly holds it yet";
  struct Case {
    std::vector<std::string> titles;
    std::string said;
  };
  const std::vector<Case> cases = {
      {{"A"}, ", A now uses it \u00b7 save A to keep that"},
      {{"A", "B"}, ", A and B now use it \u00b7 save them to keep that"},
      {{"A", "B", "C"}, ", A, B and C now use it \u00b7 save them to keep that"},
  };
  for (const auto& c : cases) {
    app.tabs.clear();
    app.assemblies.clear();
    app.undo_stack.clear();
    std::vector<DocId> ids;
    for (const auto& t : c.titles) ids.push_back(placing(t, from, key));
    EXPECT_EQ(st::files::follow_design(app, key, to), c.said);
    EXPECT_EQ(app.undo_stack.size(), c.titles.size());
    for (const DocId id : ids) {
      const auto& e = *app.assemblies.at(id);
      EXPECT_EQ(e.key_of(to), key);
      for (const auto& [real, placed] : e.placed) EXPECT_TRUE(files_::same_path(placed, to)) << placed;
    }
    // Following again to where they are is no change.
    EXPECT_EQ(st::files::follow_design(app, key, to), "");
    EXPECT_EQ(app.undo_stack.size(), c.titles.size());
    // The newest undo step takes the last follower's relink back.
    app.front = app.tabs.size() - 1;
    app.run(st::action::Undo{});
    for (const auto& [real, placed] : app.assemblies.at(ids.back())->placed) {
      EXPECT_TRUE(files_::same_path(placed, from)) << placed;
    }
  }
}

TEST_F(FollowRig, AMissingDesignShowsInTheStripAndIsRelinkedToTheSameDesign) {
  const auto path = write_gearbox();
  std::filesystem::rename(dir / "Bracket.part", away / "Bracket.part");
  app.files.home_dir = dir.path().parent_path().string();
  st::files::open_file(app, path);
  const DocId id = app.tabs.back().id;
  ASSERT_TRUE(land(id));
  auto& e = *app.assemblies.at(id);
  ASSERT_EQ(e.missing.size(), 1U);
  const std::string missing = e.missing[0].path_text;
  auto strip = sa::asm_strip(app);
  ASSERT_EQ(strip.size(), 1U);
  EXPECT_TRUE(strip[0].text.starts_with("Can't find Bracket.part \u00b7 Gearbox looked in ")) << strip[0].text;
  ASSERT_EQ(strip[0].buttons.size(), 2U);
  EXPECT_EQ(strip[0].buttons[0].first, "Locate\u2026");
  EXPECT_EQ(strip[0].buttons[1].first, "Skip for Now");
  // The window shows it as a card under the top of the view, with its two buttons.
  {
    tarnel_fe::chrome_testing::ChromePainter painter;
    const auto bench = tarnel_fe::layout::bench({0, 0, 1440, 900}, {});
    const auto laid = tarnel_fe::status::toasts::layout(painter, app, bench, std::nullopt, false);
    ASSERT_EQ(laid.strip.size(), 1U);
    EXPECT_EQ(laid.strip[0].text, tarnel_fe::status::toasts::brief(strip[0].text));
    ASSERT_EQ(laid.strip[0].buttons.size(), 2U);
    EXPECT_EQ(laid.strip[0].buttons[1].action, strip[0].buttons[1].second);
    EXPECT_LT(laid.strip[0].rect.y1, bench.canvas.y0 + 120.0f);
    // From 44 below the view's top, centred, at most 760 wide.
    EXPECT_EQ(laid.strip[0].rect.y0, bench.canvas.y0 + 44.0f);
    EXPECT_FLOAT_EQ(laid.strip[0].rect.x0 + laid.strip[0].rect.x1, bench.canvas.x0 + bench.canvas.x1);
    EXPECT_LE(laid.strip[0].rect.width(), 760.0f);
  }

  // Locate… asks for the file, starting in the assembly's folder.
  app.run(strip[0].buttons[0].second);
  ASSERT_EQ(app.files.asks.size(), 1U);
  const auto* ask = std::get_if<st::files::ask::Locate>(&app.files.asks[0]);
  ASSERT_NE(ask, nullptr);
  EXPECT_EQ(ask->name, missing);
  EXPECT_TRUE(ask->start && files_::same_path(*ask->start, dir.path().string()));

  // The chosen file holds the same design: relinked, said, one undo step, and the strip is clear.
  const auto before = app.undo_stack.size();
  app.notices.clear();
  sa::relink(app, id, missing, away / "Bracket.part");
  EXPECT_EQ(texts(app), std::vector<std::string>{"Gearbox now uses Bracket.part in " +
                                                 files_::place(app.files.home_dir, away / "Bracket.part") +
                                                 " \u00b7 save Gearbox to keep it"});
  EXPECT_EQ(app.undo_stack.size(), before + 1);
  EXPECT_TRUE(sa::asm_strip(app).empty());
  EXPECT_TRUE(e.edited());
}

TEST_F(FollowRig, RelinkingToAnotherDesignAsksFirstAndSkippingClearsTheLine) {
  const auto path = write_gearbox();
  std::filesystem::rename(dir / "Bracket.part", away / "Bracket.part");
  tarnel_fe::support::put_text(away / "Plate.part", box_design("Plate").text(true));
  st::files::open_file(app, path);
  const DocId id = app.tabs.back().id;
  ASSERT_TRUE(land(id));
  auto& e = *app.assemblies.at(id);
  ASSERT_EQ(e.missing.size(), 1U);
  const std::string missing = e.missing[0].path_text;
  const auto undo = app.undo_stack.size();
  sa::relink(app, id, missing, away / "Plate.part");
  ASSERT_TRUE(app.files.sheet);
  EXPECT_EQ(app.files.sheet->title, "Use a different design for Bracket.part?");
  EXPECT_EQ(app.files.sheet->text, "Plate.part is another design: Gearbox's 2 parts that used Bracket.part will use it instead.");
  ASSERT_EQ(app.files.sheet->buttons.size(), 2U);
  EXPECT_EQ(app.files.sheet->buttons[0].first, "Cancel");
  EXPECT_EQ(app.files.sheet->buttons[1].first, "Use It");
  EXPECT_EQ(app.undo_stack.size(), undo) << "nothing changes before the answer";
  EXPECT_EQ(e.missing.size(), 1U);

  app.files.sheet.reset();
  app.run(sa::asm_strip(app)[0].buttons[1].second);
  EXPECT_TRUE(e.missing.empty());
  EXPECT_TRUE(sa::asm_strip(app).empty());
}

TEST_F(FollowRig, AHeldDesignTakesATypedNameUnlessItIsItsOwnOrEmpty) {
  const DocId id = sa::new_assembly(app);
  auto& e = *app.assemblies.at(id);
  const std::string held = "/untitled/Assembly/Plate.part";
  ASSERT_TRUE(e.stage(ea::Placing{box_design("Plate"), std::nullopt, "Plate", held, {}}, ea::Seat{ea::Seat::Origin{}}, false));
  ASSERT_TRUE(e.commit_staged("Insert 'Plate'"));
  const auto undo = app.undo_stack.size();
  for (const std::optional<std::string>& typed : {std::optional<std::string>{}, std::optional<std::string>{"  "},
                                                 std::optional<std::string>{"Plate"}, std::optional<std::string>{"Plate.part"}}) {
    sa::name_kept(app, id, held, typed);
    EXPECT_EQ(app.undo_stack.size(), undo) << typed.value_or("(none)");
  }
  sa::name_kept(app, id, held, "Base Plate");
  EXPECT_EQ(app.undo_stack.size(), undo + 1);
  ASSERT_EQ(e.placed.size(), 1U);
  EXPECT_EQ(e.placed[0].second, "/untitled/Assembly/Base Plate.part");
  EXPECT_TRUE(texts(app).empty());
  // A name a placed design already has is numbered.
  EXPECT_EQ(sa::free_untitled_in(app, id, "Base Plate", std::nullopt),
            (std::pair<std::string, std::string>{"Base Plate 2", "/untitled/Assembly/Base Plate 2.part"}));
  EXPECT_EQ(sa::free_untitled_in(app, id, "Base Plate", std::string("/untitled/Assembly/Base Plate.part")).second,
            "/untitled/Assembly/Base Plate.part");
}

TEST_F(FollowRig, TheStripSaysHowMuchTooSmallADesignInOtherUnitsShows) {
  const DocId id = sa::new_assembly(app);
  auto& e = *app.assemblies.at(id);
  e.title = "Gearbox";
  using U = ombric_part::feature::LengthUnit;
  e.facts.off_unit = {{"Bracket", U::Inch}, {"Base", U::Meter}, {"Pin", U::Centimeter}, {"Nut", U::Millimeter}};
  std::vector<std::string> lines;
  for (const auto& line : sa::asm_strip(app)) {
    lines.push_back(line.text);
    EXPECT_TRUE(line.buttons.empty());
  }
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Bracket is in inches \u00b7 Gearbox shows it 25.4 times too small for now",
                       "Base is in metres \u00b7 Gearbox shows it 1000 times too small for now",
                       "Pin is in centimetres \u00b7 Gearbox shows it 10 times too small for now",
                   }));
  // Missing designs: an unreadable file wins over other designs; a same design found in the first folder.
  ombric_core::assembly_doc::Reference unreadable;
  unreadable.path_text = "Shaft.part";
  unreadable.folders = {dir.path().string()};
  unreadable.problems = {{dir / "Shaft.part", "it is not a design"}};
  unreadable.other_designs = {away / "Shaft.part"};
  ombric_core::assembly_doc::Reference other;
  other.path_text = "Gear.part";
  other.folders = {dir.path().string()};
  other.other_designs = {away / "Gear.part"};
  ombric_core::assembly_doc::Reference found;
  found.path_text = "Pin.part";
  found.folders = {dir.path().string(), away.path().string()};
  found.suggestion = dir / "sub/Pin.part";
  ombric_core::assembly_doc::Reference here = found;
  here.suggestion = dir / "Pin.part";
  e.facts.off_unit.clear();
  e.missing = {unreadable, other, found, here};
  const auto place = [&](const std::string& p) { return files_::place(app.files.home_dir, p); };
  lines.clear();
  for (const auto& line : sa::asm_strip(app)) lines.push_back(line.text);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Couldn't read Shaft.part \u00b7 it is not a design",
                       "Gear.part in " + place(away / "Gear.part") + " is a different design now",
                       "Can't find Pin.part \u00b7 Gearbox looked in " + place(dir / "Pin.part") + " and " +
                           place(away / "Pin.part"),
                       "Pin.part in " + place(dir / "sub/Pin.part") + " is the same design",
                       "Can't find Pin.part \u00b7 Gearbox looked in " + place(dir / "Pin.part") + " and " +
                           place(away / "Pin.part"),
                       "Pin.part in this folder is the same design",
                   }));
  // A part tab has no strip.
  app.tabs.push_back(st::document::Document::new_("Part", tarnel_fe::model::Model{}));
  app.front = app.tabs.size() - 1;
  EXPECT_TRUE(sa::asm_strip(app).empty());
}

}  // namespace
}  // namespace shell_asm_follow_test

namespace shell_asm_follow_test {
namespace {

TEST_F(FollowRig, AWrittenAssemblyLandsWithOneNoticeCountingItsDesigns) {
  const DocId id = sa::new_assembly(app);
  auto& e = *app.assemblies.at(id);
  for (const char* name : {"Plate", "Pin"}) {
    ASSERT_TRUE(e.stage(ea::Placing{box_design(name), std::nullopt, name, std::string("/untitled/Assembly/") + name + ".part", {}},
                        ea::Seat{ea::Seat::At{Vec3{0, 0, 0}}}, false));
    ASSERT_TRUE(e.commit_staged(std::string("Insert '") + name + "'"));
  }
  const auto path = dir / "Gearbox.asm";
  const std::vector<std::pair<std::string, std::string>> moves = {
      {"/untitled/Assembly/Plate.part", dir / "Plate.part"}, {"/untitled/Assembly/Pin.part", dir / "Pin.part"}};
  app.notices.clear();
  ASSERT_TRUE(tarnel_fe::state::asm_files::write_asm(app, id, path, moves)) << (texts(app).empty() ? "" : texts(app).back());
  const std::string place = files_::place(app.files.home_dir, path);
  EXPECT_EQ(texts(app), std::vector<std::string>{"Saved Gearbox.asm and 2 designs \u00b7 " + place});
  EXPECT_TRUE(std::filesystem::exists(dir / "Plate.part"));
  EXPECT_TRUE(std::filesystem::exists(dir / "Pin.part"));
  ASSERT_NE(app.files.record(id), nullptr);
  EXPECT_EQ(app.files.record(id)->path, path);
  EXPECT_FALSE(e.edited());
  // Saved again in place: the designs are on disk already.
  app.notices.clear();
  ASSERT_TRUE(tarnel_fe::state::asm_files::write_asm(app, id, path, {}));
  EXPECT_EQ(texts(app), std::vector<std::string>{"Saved Gearbox.asm \u00b7 " + place});
  // Without its engine a landing is silent.
  app.notices.clear();
  tarnel_fe::state::asm_files::AsmLanding landing;
  landing.path = path;
  landing.doc = DocId::next();
  tarnel_fe::state::asm_files::asm_landed(app, std::move(landing));
  EXPECT_TRUE(texts(app).empty());
}

}  // namespace
}  // namespace shell_asm_follow_test

namespace shell_asm_follow_test {
namespace {

// Saving an assembly with a design sent to a new folder while its old file stays: the design's tab shows
// the new file, another assembly keeps the old file's design, and the notice says both.
TEST_F(FollowRig, ADesignSentToANewFolderOpensFromThereWhileOthersKeepTheOldFile) {
  const auto from = dir / "Bracket.part";
  tarnel_fe::support::put_text(from, bracket.text(true));
  st::files::open_file(app, from);
  ASSERT_EQ(app.tabs.size(), 1U);
  const DocId tab = app.tabs[0].id;
  const auto key = app.registry.of_tab(tab);
  ASSERT_TRUE(key);
  const DocId gearbox = placing("Gearbox", from, key);
  const DocId robot = placing("Robot", from, key);
  app.front = 1;
  const auto to = away / "bracket 2.part";
  const auto path = away / "Gearbox.asm";
  app.notices.clear();
  ASSERT_TRUE(tarnel_fe::state::asm_files::write_asm(app, gearbox, path, {{from, to}}))
      << (texts(app).empty() ? "" : texts(app).back());
  EXPECT_TRUE(std::filesystem::exists(to));
  EXPECT_TRUE(std::filesystem::exists(from)) << "the old file stays";
  const std::string place = files_::place(app.files.home_dir, path);
  EXPECT_EQ(texts(app), std::vector<std::string>{"Saved Gearbox.asm and 1 design \u00b7 " + place +
                                                 " \u00b7 bracket 2 now opens from " + place +
                                                 " \u00b7 Robot keeps Bracket.part as last saved"});
  // The tab shows the new file under a key of its own; Gearbox places that key, Robot the old one.
  EXPECT_EQ(app.tabs[0].name, "bracket 2");
  ASSERT_NE(app.files.record(tab), nullptr);
  EXPECT_EQ(app.files.record(tab)->path, to);
  const auto fresh = app.registry.of_tab(tab);
  ASSERT_TRUE(fresh);
  EXPECT_NE(*fresh, *key);
  EXPECT_EQ(app.assemblies.at(gearbox)->key_of(to), fresh);
  EXPECT_EQ(app.assemblies.at(robot)->key_of(from), key);
  EXPECT_FALSE(app.registry.find(*key)->tab);
}

}  // namespace
}  // namespace shell_asm_follow_test

namespace shell_asm_follow_test {
namespace {

// The same save when the design's old file is gone: its entry simply moves to the new file under its own key,
// the tab keeps it, nobody keeps the old file, and the notice still says the design now opens from there.
// Robot follows it.
TEST_F(FollowRig, ADesignWhoseOldFileIsGoneMovesWithItsEntryAndNobodyKeepsTheOldFile) {
  const auto from = dir / "Bracket.part";
  tarnel_fe::support::put_text(from, bracket.text(true));
  st::files::open_file(app, from);
  ASSERT_EQ(app.tabs.size(), 1U);
  const DocId tab = app.tabs[0].id;
  const auto key = app.registry.of_tab(tab);
  ASSERT_TRUE(key);
  const DocId gearbox = placing("Gearbox", from, key);
  const DocId robot = placing("Robot", from, key);
  app.front = 1;
  std::filesystem::remove(from);
  ASSERT_TRUE(tarnel_fe::state::designs::gone_at(app.registry.find(*key)->loc));
  const auto to = away / "bracket 2.part";
  const auto path = away / "Gearbox.asm";
  app.notices.clear();
  ASSERT_TRUE(tarnel_fe::state::asm_files::write_asm(app, gearbox, path, {{from, to}}))
      << (texts(app).empty() ? "" : texts(app).back());
  EXPECT_TRUE(std::filesystem::exists(to));
  EXPECT_FALSE(std::filesystem::exists(from)) << "nothing writes the old file back";
  const std::string place = files_::place(app.files.home_dir, path);
  // No keepers sentence; Robot, placing the same key, follows the design to its new file.
  EXPECT_EQ(texts(app), std::vector<std::string>{"Saved Gearbox.asm and 1 design \u00b7 " + place +
                                                 " \u00b7 bracket 2 now opens from " + place +
                                                 ", Robot now uses it \u00b7 save Robot to keep that"});
  // One identity throughout: the tab's entry now lives at the new file, and both assemblies' placements stay
  // on that key.
  EXPECT_EQ(app.registry.of_tab(tab), key);
  const auto* entry = app.registry.find(*key);
  ASSERT_NE(entry, nullptr);
  ASSERT_TRUE(entry->loc.path());
  EXPECT_EQ(*entry->loc.path(), to);
  EXPECT_EQ(entry->tab, std::optional<DocId>(tab));
  EXPECT_EQ(app.tabs[0].name, "bracket 2");
  ASSERT_NE(app.files.record(tab), nullptr);
  EXPECT_EQ(app.files.record(tab)->path, to);
  EXPECT_EQ(app.assemblies.at(gearbox)->key_of(to), key);
  EXPECT_NE(app.assemblies.at(robot), nullptr);
}

}  // namespace
}  // namespace shell_asm_follow_test
