// The file action dispatcher over a window in a temporary folder: Reveal, Save As… and Rename… by what is in
// front, the asks' road to the panels (parked when minimised, browser asks dropped, cancelled save panels
// abandoning a quit, answers running as file actions), panel paths, browser pickers that do not answer,
// the recent list, the remove-kept sheet; the window's panel desk; programs started without a shell.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <thread>

#include "support/fe_files.hpp"
#include "support/save_window.hpp"
#include "tarnel_fe/app/panels.hpp"
#include "tarnel_fe/platform.hpp"
#include "tarnel_fe/state/files/actions.hpp"

namespace shell_file_actions_test {

namespace state = tarnel_fe::state;
namespace files = tarnel_fe::state::files;
namespace ask = tarnel_fe::state::files::ask;
namespace act = tarnel_fe::state::files::act;
namespace efiles = tarnel_fe::engine::files;
namespace panels = tarnel_fe::app::panels;
namespace fs = std::filesystem;
using state::DocId;
using tarnel_fe::support::put_text;
using tarnel_fe::support::text_in;
using tarnel_fe::testing::datum_part;
using tarnel_fe::testing::SaveWindow;

void run_file(SaveWindow& w, files::FileAction a) {
  w.s.run(state::action::Action{state::action::File{std::move(a)}});
}

// A tab of the given model kind without a part-design engine.
DocId add_plain_tab(SaveWindow& w, std::string name, tarnel_fe::model::ModelKind kind) {
  auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
  w.s.tabs.push_back(
      state::document::Document::new_(std::move(name), tarnel_fe::model::Model::new_(kind, {}, {}, builder)));
  w.s.front = w.s.tabs.size() - 1;
  return w.s.tabs.back().id;
}

// One of every ask, in variant order.
std::vector<files::Ask> every_ask() {
  return {ask::Open{},        ask::SaveAs{"A", {}},       ask::SaveGone{"A", "/d", "m"}, ask::SaveCopy{"A", {}},
          ask::Reveal{"/a"},  ask::SaveAsm{"A", {}},      ask::SaveFolder{"A", {}},      ask::Locate{DocId{1}, "A", {}},
          ask::SaveRow{0, "A", {}}, ask::SaveAsmCopy{"A", {}}, ask::SavePack{"A", {}, "t"}, ask::Import{},
          ask::InsertFile{},  ask::Export{"A", files::Format::Stl, {}},    ask::ExportPart{"A", files::Format::ThreeMf, {}, {}}, ask::SketchIn{},
          ask::SketchOut{"A", files::SketchFile::Svg},     ask::Reopen{"/a"},             ask::InsertAgain{"/a"},
          ask::Remount{"/a", true}, ask::WriteBack{"/a", {}, {}}, ask::GrantFolder{"/a", {"w"}}, ask::WriteFolder{"A", true},
          ask::ReadHeld{DocId{1}, {}, {}, false}, ask::ForgetPicker{}, ask::Download{"A.part"}};
}

TEST(FileDispatch, RevealAsksOnlyForAFileThatIsThere) {
  SaveWindow w;
  w.add_tab("Bracket");
  const std::string there = w.at("Bracket.part");
  put_text(there, "x");
  run_file(w, act::Reveal{there});
  EXPECT_EQ(w.s.files.asks, (std::vector<files::Ask>{ask::Reveal{there}}));
  EXPECT_TRUE(w.s.notices.empty());
  w.s.files.asks.clear();
  const std::string missing = w.at("Gone.part");
  run_file(w, act::Reveal{missing});
  EXPECT_TRUE(w.s.files.asks.empty());
  ASSERT_EQ(w.s.notices.size(), 1u);
  EXPECT_EQ(w.s.notices[0].text, w.s.gone(missing));
  EXPECT_FALSE(w.s.notices[0].button);
}

TEST(FileDispatch, SaveAsAndRenameByWhatIsInFront) {
  SaveWindow w;
  // A design with a file: the save panel in its folder; Rename opens the title field.
  w.add_tab("Bracket", datum_part(), w.at("Bracket.part"));
  run_file(w, act::SaveAs{});
  EXPECT_EQ(w.s.files.asks, (std::vector<files::Ask>{ask::SaveAs{"Bracket", SaveWindow::real(w.dir.path().string())}}));
  w.s.files.asks.clear();
  run_file(w, act::Rename{});
  EXPECT_EQ(w.s.files.title_field, "Bracket");
  EXPECT_TRUE(w.s.files.title_open);
  EXPECT_EQ(w.s.files.title_mode, tarnel_fe::state::files::TitleMode::Rename);
  EXPECT_TRUE(w.s.files.asks.empty());
  run_file(w, act::CancelName{});
  EXPECT_FALSE(w.s.files.title_field);

  // A design without a file: Rename is the save, which asks for a name and a place.
  w.add_tab("Gear");
  run_file(w, act::Rename{});
  EXPECT_FALSE(w.s.files.title_field);
  EXPECT_EQ(w.s.files.asks, (std::vector<files::Ask>{ask::SaveAs{"Gear", std::nullopt}}));
  w.s.files.asks.clear();

  // Tabs that are no part designs.
  add_plain_tab(w, "Planter shelf", tarnel_fe::model::ModelKind::Design);
  run_file(w, act::SaveAs{});
  run_file(w, act::Rename{});
  const DocId robot = add_plain_tab(w, "Robot", tarnel_fe::model::ModelKind::Assembly);
  w.s.assemblies[robot] = nullptr;
  run_file(w, act::Rename{});
  run_file(w, act::SaveAs{});
  EXPECT_EQ(w.notices(), (std::vector<std::string>{"Planter shelf is a demo: it isn't saved",
                                                   "Planter shelf is a demo: it can't be renamed",
                                                   "Robot is a demo: it can't be renamed"}));
  // An assembly tab whose engine is gone asks nothing.
  EXPECT_TRUE(w.s.files.asks.empty());
}

TEST(FileDispatch, APlatformThatDoesNotWriteFilesNamesInTheTitleField) {
  SaveWindow w;
  w.s.files.platform.download_queue = true;
  w.add_tab("Gear");
  run_file(w, act::SaveAs{});
  EXPECT_EQ(w.s.files.title_mode, tarnel_fe::state::files::TitleMode::SaveAs);
  EXPECT_TRUE(w.s.files.title_open);
  run_file(w, act::CancelName{});
  run_file(w, act::Rename{});
  EXPECT_EQ(w.s.files.title_mode, tarnel_fe::state::files::TitleMode::Rename);
  EXPECT_EQ(w.s.files.title_field, "Gear");
  EXPECT_TRUE(w.s.files.asks.empty());
}

TEST(FileDispatch, SmallRows) {
  SaveWindow w;
  w.add_tab("Bracket");
  // Open and Import queue their panels.
  run_file(w, act::Open{});
  run_file(w, act::Import{});
  run_file(w, act::Remount{"/mounted/v/a"});
  EXPECT_EQ(w.s.files.asks, (std::vector<files::Ask>{ask::Open{}, ask::Import{}, ask::Remount{"/mounted/v/a", true}}));
  // Sketch input needs an open sketch.
  run_file(w, act::SketchIn{files::SketchFile::Svg});
  EXPECT_EQ(w.s.notices.back().text, "Open a sketch first (S)");
  // The remove-kept sheet.
  run_file(w, act::AskRemoveKept{"/kept/Gear.part"});
  ASSERT_TRUE(w.s.files.sheet);
  EXPECT_EQ(w.s.files.sheet->title, "Remove \u201cGear\u201d from this browser?");
  EXPECT_EQ(w.s.files.sheet->text, "It isn't saved anywhere else.");
  ASSERT_EQ(w.s.files.sheet->buttons.size(), 2u);
  EXPECT_EQ(w.s.files.sheet->buttons[1], (std::pair<std::string, files::Choice>{"Remove", files::choice::RemoveKept{"/kept/Gear.part"}}));
  EXPECT_FALSE(w.s.files.sheet->extra);
  // Remove takes the file away and marks the name removed in the kept record.
  const std::string kept = w.at("kept/Gear.v2.part");
  put_text(kept, "PART 2\nNEXT 1\n");
  run_file(w, act::SheetChoice{files::choice::RemoveKept{kept}});
  EXPECT_FALSE(w.s.files.sheet);
  EXPECT_FALSE(fs::exists(kept));
  EXPECT_EQ(efiles::read_kept(*w.s.files.app_dir).designs, (std::map<std::string, std::optional<std::string>>{{"Gear.v2", std::nullopt}}));
  EXPECT_EQ(w.s.notices.back().text, "Removed Gear.v2 from this browser");
  // A file already gone is passed over; a leading dot keeps the name whole.
  run_file(w, act::SheetChoice{files::choice::RemoveKept{w.at("kept/.hidden")}});
  EXPECT_EQ(w.s.notices.back().text, "Removed .hidden from this browser");
  // Clear Recent empties the list and its record.
  const std::string a = w.at("A.part");
  put_text(a, "PART 2\nNEXT 1\n");
  ASSERT_TRUE(efiles::remember(*w.s.files.app_dir, a));
  w.s.files.recent = efiles::recent(*w.s.files.app_dir);
  ASSERT_EQ(w.s.files.recent.size(), 1u);
  run_file(w, act::ClearRecent{});
  EXPECT_TRUE(w.s.files.recent.empty());
  EXPECT_TRUE(efiles::recent(*w.s.files.app_dir).empty());
  // Locate asks for the missing file; actions whose operations come later are handed on.
  w.s.files.asks.clear();
  EXPECT_TRUE(files::file(w.s, act::Locate{"Gear.part", w.s.tabs[0].id}));
  ASSERT_EQ(w.s.files.asks.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<files::ask::Locate>(w.s.files.asks[0]));
  EXPECT_EQ(std::get<files::ask::Locate>(w.s.files.asks[0]).name, "Gear.part");
  EXPECT_FALSE(files::file(w.s, act::NewFromExample{}));
}

// ---- asks and panels ----

TEST(AskRoad, SaveKindsAndBrowserAsks) {
  // Written from the ask table: the cancelled panels that end a close or quit, and the asks the desktop
  // leaves to a browser.
  const std::set<std::size_t> save_kinds = {1, 2, 3, 5, 6};
  const auto asks = every_ask();
  ASSERT_EQ(asks.size(), std::variant_size_v<files::Ask>);
  for (std::size_t i = 0; i < asks.size(); ++i) {
    ASSERT_EQ(asks[i].index(), i);
    EXPECT_EQ(files::saves(asks[i]), save_kinds.contains(i)) << i;
    EXPECT_EQ(files::browser_only(asks[i]), i >= 17) << i;
    // Every panel of the desktop answers with a file action; reveals and browser asks with none.
    EXPECT_EQ(files::panel_answer(asks[i], "/x/y").has_value(), i != 4 && i < 17) << i;
  }
}

TEST(AskRoad, CancelledPanelsAbandonOnlyWhatASaveWaitedOn) {
  for (const auto& a : every_ask()) {
    SaveWindow w;
    const DocId doc = w.add_tab("Bracket");
    w.s.files.waiting = {doc};
    w.s.files.quit_queue = {doc};
    w.s.files.asks = {a};
    int shown = 0;
    files::answer_asks(w.s, [&](const files::Ask&) {
      ++shown;
      return std::nullopt;
    });
    EXPECT_EQ(shown, files::browser_only(a) ? 0 : 1) << a.index();
    EXPECT_EQ(w.s.files.waiting.empty(), files::saves(a)) << a.index();
    EXPECT_EQ(w.s.files.quit_queue.empty(), files::saves(a)) << a.index();
    EXPECT_TRUE(w.s.files.asks.empty());
  }
}

TEST(AskRoad, ACancelledSavePanelDuringQuitKeepsTheWindow) {
  SaveWindow w;
  const DocId fresh = w.add_tab("Untitled");
  const DocId other = w.add_tab("Untitled 2");
  w.rename_feature(fresh, "Mine");
  w.rename_feature(other, "Mine");
  files::refresh_edited(w.s, fresh);
  files::refresh_edited(w.s, other);
  files::quit(w.s);
  run_file(w, act::SheetChoice{files::choice::SaveAll{}});
  ASSERT_FALSE(w.s.files.quit_queue.empty());
  files::answer_asks(w.s, [](const files::Ask&) { return std::nullopt; });
  EXPECT_TRUE(w.s.files.quit_queue.empty());
  EXPECT_FALSE(w.s.files.quitting);
  EXPECT_EQ(w.s.tabs.size(), 2u);
  EXPECT_TRUE(w.record(fresh).edited && w.record(other).edited);
  EXPECT_TRUE(w.s.window_commands.empty());
}

TEST(AskRoad, AMinimisedWindowParksEveryAsk) {
  SaveWindow w;
  w.add_tab("Bracket");
  w.s.started_minimised = true;
  run_file(w, act::Open{});
  run_file(w, act::SaveAs{});
  w.s.files.asks.push_back(ask::Reopen{"/a"});
  const auto before = w.s.files.asks;
  int shown = 0;
  files::answer_asks(w.s, [&](const files::Ask&) {
    ++shown;
    return std::nullopt;
  });
  EXPECT_EQ(shown, 0);
  EXPECT_TRUE(w.s.files.asks.empty());
  EXPECT_EQ(w.s.files.parked_asks, before);
  EXPECT_TRUE(w.s.notices.empty());
  EXPECT_FALSE(w.s.files.sheet);
}

TEST(AskRoad, AnswersRunAsFileActions) {
  SaveWindow w;
  const DocId doc = w.add_tab("Bracket");
  w.rename_feature(doc, "Mine");
  run_file(w, act::SaveAs{});
  const std::string path = w.at("Shelf.part");
  files::answer_asks(w.s, [&](const files::Ask& a) { return files::panel_answer(a, path); });
  // The file reads back as the design, and the tab follows it.
  const auto read = ombric_part::part::Part::from_text_converting(text_in(path));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->first.design_text(), w.part(doc).design_text());
  EXPECT_EQ(w.s.tabs[w.s.front].name, "Shelf");
  EXPECT_FALSE(w.record(doc).edited);
  // The open panel's answer opens the file in a tab of its own.
  const std::string other = w.at("Other.part");
  put_text(other, w.part(doc).text(true));
  run_file(w, act::Open{});
  files::answer_asks(w.s, [&](const files::Ask& a) { return files::panel_answer(a, other); });
  EXPECT_EQ(w.s.tabs.size(), 2u);
  EXPECT_EQ(w.s.tabs[w.s.front].name, "Other");
}

TEST(AskRoad, PanelPaths) {
  struct PathCase {
    files::Ask ask;
    const char* typed;
    std::optional<std::string> path;
  };
  const PathCase cases[] = {
      {ask::SaveAs{"A", {}}, "Box", "/docs/Box.part"},
      {ask::SaveAs{"A", {}}, "  Box.part ", "/docs/Box.part"},
      {ask::SaveAs{"A", {}}, "/else/Box.PART", "/else/Box.PART.part"},
      {ask::SaveAs{"A", {}}, "sub/.part", "/docs/sub/.part.part"},
      {ask::SaveAs{"A", {}}, "/else/", std::nullopt},
      {ask::SaveAs{"A", {}}, "   ", std::nullopt},
      {ask::SavePack{"A", {}, ""}, "Robot", "/docs/Robot.zip"},
      // Only a design's name is given its extension over another one.
      {ask::SaveAsm{"A", {}}, "Robot.part", "/docs/Robot.part"},
      {ask::SaveAsm{"A", {}}, "rig.rev", "/docs/rig.rev"},
      {ask::SaveAsm{"A", {}}, "rig", "/docs/rig.asm"},
      {ask::SaveAs{"A", {}}, "bracket", "/docs/bracket.part"},
      {ask::SaveAs{"A", {}}, "bracket.rev", "/docs/bracket.rev.part"},
      {ask::SaveAs{"A", {}}, "bracket.PART", "/docs/bracket.PART.part"},
      {ask::SaveAs{"A", {}}, "bracket.part", "/docs/bracket.part"},
      {ask::SaveCopy{"A", {}}, ".hidden", "/docs/.hidden.part"},
      {ask::Export{"A", files::Format::Step, {}}, "model.stp", "/docs/model.stp"},
      {ask::Export{"A", files::Format::Step, {}}, "model.step", "/docs/model.step"},
      {ask::Export{"A", files::Format::Step, {}}, "Box", "/docs/Box.step"},
      {ask::SketchOut{"A", files::SketchFile::Dxf}, "Plan", "/docs/Plan.dxf"},
      {ask::Open{}, "Box", "/docs/Box"},
      {ask::Open{}, "/abs/Box.part", "/abs/Box.part"},
      {ask::SaveFolder{"A", {}}, "/abs/", "/abs/"},
  };
  for (const auto& c : cases) EXPECT_EQ(files::panel_path(c.ask, c.typed, "/docs"), c.path) << c.typed;
}

// ---- browser pickers ----

TEST(Pickers, WaitingNoticesAndTheirLabels) {
  SaveWindow w;
  const DocId doc = w.add_tab("Bracket");
  // "Download Instead" for the kinds that save something, from the Part's list.
  const std::set<std::size_t> download_kinds = {1, 2, 3, 5, 6, 8, 9, 10, 13, 14, 16, 25};
  for (const auto& a : every_ask()) {
    run_file(w, act::PickerWaiting{a, doc});
    ASSERT_TRUE(w.s.notices.back().button);
    EXPECT_EQ(w.s.notices.back().button->first, download_kinds.contains(a.index()) ? "Download Instead" : "Stop Waiting")
        << a.index();
    EXPECT_EQ(w.s.notices.back().button->second,
              (state::action::Action{state::action::File{act::PickerFailed{a, doc, act::PickerFail::NotShown}}}));
  }
  // The same text replaces the older notice: one is left; among other notices it alone goes.
  w.s.toast("First");
  run_file(w, act::PickerWaiting{ask::Open{}, doc});
  w.s.toast_with("Last", std::pair{std::string("Stop"),
                                   state::action::Action{state::action::File{
                                       act::PickerFailed{ask::Open{}, doc, act::PickerFail::NoGesture}}}});
  run_file(w, act::StopWaiting{});
  EXPECT_EQ(w.notices(), (std::vector<std::string>{"First", "Last"}));
}

TEST(Pickers, FallbacksDownloadOrSayWhy) {
  SaveWindow w;
  const DocId doc = w.add_tab("Bracket");
  w.rename_feature(doc, "Mine");
  files::refresh_edited(w.s, doc);
  std::vector<std::pair<std::string, std::string>> downloads;
  tarnel_fe::platform::Queued answer = tarnel_fe::platform::Queued::Taken;
  w.s.files.platform.download_queue = true;
  w.s.files.platform.save_file = [&](const std::string& name, const std::string& text) {
    downloads.emplace_back(name, text);
    return answer;
  };
  w.s.files.waiting = {doc};
  run_file(w, act::PickerFailed{ask::SaveAs{" Bracket ", {}}, doc, act::PickerFail::NotShown});
  EXPECT_EQ(w.notices().back(), "Downloaded Bracket.part instead \u00b7 the browser's picker didn't show \u00b7 find it in "
                                "your downloads; Bracket still has unsaved changes");
  ASSERT_EQ(downloads.size(), 1u);
  EXPECT_EQ(downloads[0].first, "Bracket.part");
  EXPECT_TRUE(ombric_part::part::Part::from_text_converting(downloads[0].second));
  EXPECT_EQ(w.s.files.asks, (std::vector<files::Ask>{ask::ForgetPicker{}}));
  EXPECT_TRUE(w.s.files.waiting.empty());
  EXPECT_EQ(w.s.notices.back().document, doc);

  answer = tarnel_fe::platform::Queued::Refused;
  run_file(w, act::PickerFailed{ask::SaveCopy{"Bracket copy", {}}, doc, act::PickerFail::OtherOpen});
  EXPECT_EQ(w.notices().back(), "Couldn't save Bracket copy.part \u00b7 the browser says another file picker is already "
                                "open \u00b7 the browser took no download");
  run_file(w, act::PickerFailed{ask::Export{"Bracket", files::Format::Stl, {}}, doc, act::PickerFail::NoGesture});
  EXPECT_EQ(w.notices().back(), "Couldn't save \u00b7 the browser opens its picker only right after a click or a key");
  run_file(w, act::PickerFailed{ask::Open{}, doc, act::PickerFail::NotOpened});
  EXPECT_EQ(w.notices().back(), "Couldn't open a file \u00b7 the browser's picker didn't open");
  w.s.files.asks.clear();
  run_file(w, act::PickerFailed{ask::Download{"Bracket.part"}, doc, act::PickerFail::NotShown});
  EXPECT_EQ(w.s.files.asks, (std::vector<files::Ask>{ask::ForgetPicker{}, ask::Download{"Bracket.part"}}));
  EXPECT_EQ(w.notices().back(),
            "Downloaded Bracket.part instead \u00b7 the browser's picker didn't show \u00b7 find it in your downloads");
  // A tab that is not a design has nothing to download; an assembly without its pack service neither.
  add_plain_tab(w, "Planter shelf", tarnel_fe::model::ModelKind::Design);
  const DocId shelf = w.s.tabs.back().id;
  run_file(w, act::PickerFailed{ask::SaveAs{"Planter shelf", {}}, shelf, act::PickerFail::NotShown});
  EXPECT_EQ(w.notices().back(), "Couldn't save Planter shelf.part \u00b7 the browser's picker didn't show");
  EXPECT_EQ(downloads.size(), 2u);
}

// ---- the window's panel desk ----

TEST(PanelDesk, PanelsOpenOneAtATimeAndRevealsRunAtOnce) {
  SaveWindow w;
  w.s.files.documents_dir = w.at("docs");
  w.add_tab("Bracket");
  panels::Desk desk;
  std::vector<std::string> revealed;
  desk.reveal = [&](const files::Path& p) -> std::optional<std::string> {
    revealed.push_back(p);
    return p == "/bad" ? std::optional<std::string>("xdg-open: No such file or directory") : std::nullopt;
  };
  w.s.files.asks = {ask::Open{}, ask::Reveal{"/a/b.part"}, ask::SaveAs{"Bracket", {}}, ask::Reveal{"/bad"},
                    ask::Reopen{"/x"}};
  EXPECT_TRUE(panels::step(desk, w.s));
  EXPECT_EQ(revealed, (std::vector<std::string>{"/a/b.part", "/bad"}));
  EXPECT_EQ(w.notices(), (std::vector<std::string>{"Couldn't show bad \u00b7 xdg-open: No such file or directory"}));
  ASSERT_TRUE(desk.open);
  EXPECT_EQ(desk.open->title, "Open");
  EXPECT_EQ(std::string(desk.open->text.data()), w.at("docs") + "/");
  EXPECT_TRUE(desk.shown.open());
  // The agent's connection threads read it through their copy.
  EXPECT_TRUE(std::async(std::launch::async, [flag = desk.shown] { return flag.open(); }).get());
  ASSERT_EQ(desk.waiting.size(), 1u);
  // Nothing new: the panel stays, the flag too.
  EXPECT_FALSE(panels::step(desk, w.s));
  EXPECT_TRUE(desk.open);
  // Cancelled: the save panel comes next, its text the folder and the suggested name.
  desk.answered = std::pair{desk.open->ask, std::optional<files::FileAction>()};
  desk.open.reset();
  EXPECT_TRUE(panels::step(desk, w.s));
  ASSERT_TRUE(desk.open);
  EXPECT_EQ(desk.open->title, "Save As");
  EXPECT_EQ(desk.open->confirm, "Save");
  EXPECT_EQ(std::string(desk.open->text.data()), w.at("docs") + "/Bracket.part");
  // Cancelled too: it was a save, so a waiting close is abandoned, and the flag drops.
  w.s.files.waiting = {w.s.tabs[0].id};
  desk.answered = std::pair{desk.open->ask, std::optional<files::FileAction>()};
  desk.open.reset();
  EXPECT_TRUE(panels::step(desk, w.s));
  EXPECT_FALSE(desk.open);
  EXPECT_TRUE(w.s.files.waiting.empty());
  EXPECT_FALSE(desk.shown.open());
}

TEST(PanelDesk, ASaveOverAFileAsksOnceMore) {
  SaveWindow w;
  const std::string there = w.at("Box.part");
  put_text(there, "x");
  auto panel = panels::panel_for(w.s, ask::SaveAs{"Box", SaveWindow::real(w.dir.path().string())});
  EXPECT_EQ(std::string(panel.text.data()), there);
  EXPECT_FALSE(panels::typed_answer(panel));
  EXPECT_EQ(panel.replacing, there);
  EXPECT_EQ(panels::typed_answer(panel), there);
  // A new name answers at once.
  std::snprintf(panel.text.data(), panel.text.size(), "%s", "Lid");
  panel.replacing.reset();
  EXPECT_EQ(panels::typed_answer(panel), w.at("Lid.part"));
  // A save kind's file that exists answers an open panel at once.
  auto open = panels::panel_for(w.s, ask::Open{SaveWindow::real(w.dir.path().string())});
  std::snprintf(open.text.data(), open.text.size(), "%s", there.c_str());
  EXPECT_EQ(panels::typed_answer(open), there);
}

TEST(PanelDesk, TheFolderListFollowsTheTypedText) {
  SaveWindow w;
  const std::string dir = SaveWindow::real(w.dir.path().string());
  for (const char* name : {"Box.part", "Bracket.part", ".hidden", "Axle.part"}) put_text(dir + "/" + name, "x");
  fs::create_directories(dir + "/Bin");
  auto panel = panels::panel_for(w.s, ask::Open{dir});
  const auto typed = [&](const std::string& text) {
    std::snprintf(panel.text.data(), panel.text.size(), "%s", text.c_str());
    return panels::matches(panel, 8);
  };
  using Entries = std::vector<std::pair<std::string, bool>>;
  EXPECT_EQ(typed(dir + "/B"), (Entries{{"Bin", true}, {"Box.part", false}, {"Bracket.part", false}}));
  EXPECT_EQ(typed(dir + "/Br"), (Entries{{"Bracket.part", false}}));
  EXPECT_EQ(typed(dir + "/."), (Entries{{".hidden", false}}));
  EXPECT_EQ(typed("A"), (Entries{{"Axle.part", false}})) << "a bare name is looked for in the panel's folder";
  EXPECT_EQ(panels::matches(panel, 0), Entries{});
  EXPECT_EQ(typed(dir + "/nowhere/x"), Entries{});
  EXPECT_EQ(panels::picked_text(dir + "/B", {"Bin", true}), dir + "/Bin/");
  EXPECT_EQ(panels::picked_text("Bo", {"Box.part", false}), "Box.part");
}

// ---- programs started without a shell ----

TEST(Spawn, TheFolderIsOneArgumentAndNoShellReadsIt) {
  cadkernel::support::TempDir dir;
  const std::string root = dir.path().string();
  const std::string tool = root + "/opener";
  const std::string out = root + "/args";
  {
    std::ofstream script(tool);
    script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << out << "'\n";
  }
  ::chmod(tool.c_str(), 0755);
  const std::string folder = root + "/a b; touch $(echo pwned) 'q\"";
  fs::create_directories(folder);
  ASSERT_FALSE(tarnel_fe::platform::reveal(folder + "/Box.part", tool));
  // The opener runs on its own; wait for both of its lines.
  for (int i = 0; i < 2000 && std::ranges::count(text_in(out), '\n') < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(text_in(out), "1\n" + folder + "\n");
  EXPECT_FALSE(fs::exists(root + "/pwned"));
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_TRUE(tarnel_fe::platform::spawn({root + "/no such program"}).has_value());

  struct FolderCase {
    std::string path;
    std::string folder;
  };
  const FolderCase cases[] = {{folder, folder}, {folder + "/x.part", folder}, {"/x.part", "/"},
                              {"x.part", "."},  {"-r/x.part", "./-r"},       {"/a/b/", "/a"}};
  for (const auto& c : cases) EXPECT_EQ(tarnel_fe::platform::reveal_folder(c.path), c.folder) << c.path;
}

}  // namespace shell_file_actions_test
