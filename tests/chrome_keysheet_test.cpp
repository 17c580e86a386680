// The keys sheet's sections for Part, Sketch, Assembly and Drawing tabs and an open command, in letters and
// F-key mode and with the labs switch either way; the grid against a brute-force placement, the height and
// geometry, the tint of heard keys and the 0.2 s slide.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ombric_part/part.hpp"
#include "support/chrome_rig.hpp"
#include "support/design_script.hpp"
#include "support/part_tab.hpp"
#include "tarnel_fe/app.hpp"
#include "tarnel_fe/chrome/keysheet.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/opbar.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"

namespace chrome_keysheet_test {
namespace {

namespace ac = tarnel_fe::state::action;
namespace doc = tarnel_fe::state::document;
namespace keysheet = tarnel_fe::chrome::keysheet;
using keysheet::Row;
using keysheet::Section;
using tarnel_fe::state::AppState;
using Chrome = tarnel_fe::chrome::Kind;

struct SheetWindow {
  AppState s;
  std::shared_ptr<tarnel_fe::testing::DesignScript> script = std::make_shared<tarnel_fe::testing::DesignScript>();

  explicit SheetWindow(bool labs = false) {
    s.labs = labs;
    tarnel_fe::keys::Hooks hooks;
    tarnel_fe::opbar::install(s.seams, hooks);
    s.ui.start_card = false;
  }
  void design() { tarnel_fe::support::add_part_tab(s, script, "Part 1", ombric_part::part::Part::new_(), std::nullopt); }
  void tab(tarnel_fe::model::ModelKind kind, doc::Mode mode) {
    s.tabs.push_back(doc::Document::new_("Tab", tarnel_fe::model::Model::new_(kind, {}, {}, tarnel_fe::model::build_nothing)));
    s.front = s.tabs.size() - 1;
    s.tabs.back().mode = mode;
    if (kind == tarnel_fe::model::ModelKind::Assembly) s.assemblies[s.tabs.back().id] = nullptr;
  }
};

Row r(std::string key, std::string label, std::optional<std::string> fkey = std::nullopt) {
  return Row{std::move(key), std::move(label), std::move(fkey)};
}

const std::vector<Row> kGlobalsOff = {r("\u2318K", "Search"), r("\u2318Z", "Undo"), r("F", "Fit"),
                                      r("N", "Normal to"),   r("\u2318.", "Stop"), r("?", "Keys")};

bool lists(const std::vector<Section>& sections, std::string_view key, std::string_view label) {
  for (const auto& s : sections) {
    for (const auto& row : s) {
      if (row.key == key && row.label == label) return true;
    }
  }
  return false;
}

TEST(ChromeKeysheet, PartDesignInLetters) {
  SheetWindow w;
  w.design();
  const std::vector<Section> want = {
      {r("S", "Sketch")},
      {r("E", "Extrude"), r("\u21e7E", "Cut"), r("R", "Revolve"), r("H", "Hole")},
      {r("L", "Fillet"), r("C", "Chamfer"), r("W", "Shell")},
      {r("P", "Pattern"), r("\u21e7P", "Mirror")},
      {r("A", "Plane")},
      {r("\u21e7X", "Section"), r("\u2318I", "Inspect")},
      {r("/", "All tools")},
      {r("\u21e7R", "Revolve cut"), r("\u21e7A", "Axis")},
      {r("\u23ce", "Edit"), r("\u232b", "Delete"), r("Y", "Hide")},
      kGlobalsOff,
  };
  const auto got = keysheet::sections(w.s);
  EXPECT_EQ(got, want);
  EXPECT_EQ(keysheet::line_count(got), 11u);
  EXPECT_EQ(keysheet::height(keysheet::line_count(got)), 384.0f);
  // The global keys take two lines of the grid.
  const auto placed = keysheet::grid(got);
  EXPECT_EQ(placed.back().line, 10u);
  EXPECT_EQ(placed.back().column, 1u);
}

TEST(ChromeKeysheet, PartDesignInFKeysAndTheKeysHeard) {
  SheetWindow w;
  w.design();
  w.s.settings.keys = tarnel_fe::commands::KeysMode::FKeys;
  const auto got = keysheet::sections(w.s);
  ASSERT_EQ(got.size(), 10u);
  // Slots carry their F-key, tool cells and twins theirs when they have one; the selection and global keys none.
  EXPECT_EQ(got[1], (Section{r("E", "Extrude", "F2"), r("\u21e7E", "Cut"), r("R", "Revolve", "F3"), r("H", "Hole", "F4")}));
  EXPECT_EQ(got[6], (Section{r("/", "All tools", "F10")}));
  EXPECT_EQ(got[7], (Section{r("\u21e7R", "Revolve cut", "\u21e7F3"), r("\u21e7A", "Axis", "\u21e7F9")}));
  for (std::size_t i = 8; i < got.size(); ++i) {
    for (const auto& row : got[i]) EXPECT_EQ(row.fkey, std::nullopt) << row.key;
  }
  EXPECT_EQ(keysheet::subtitle(true), "\u00b7 keys you've pressed are tinted \u00b7 F-key twins shown");
  EXPECT_EQ(keysheet::subtitle(false), "\u00b7 keys you've pressed are tinted");

  // A key counts as used when its letter or its F-key was heard.
  const Row extrude = got[1][0];
  const std::set<std::string, std::less<>> none, letter = {"E"}, fkey = {"F2"}, other = {"\u21e7E", "F3"};
  EXPECT_FALSE(keysheet::used(extrude, none));
  EXPECT_TRUE(keysheet::used(extrude, letter));
  EXPECT_TRUE(keysheet::used(extrude, fkey));
  EXPECT_FALSE(keysheet::used(extrude, other));
  EXPECT_FALSE(keysheet::used(got[1][1], fkey));
}

TEST(ChromeKeysheet, DemoTabLeavesOutWhatComesLater) {
  // On a demo every tool cell and twin says the demo's words, which the labs gate counts as later.
  SheetWindow w;
  w.tab(tarnel_fe::model::ModelKind::Design, doc::Mode::Part);
  w.s.demo_documents.insert(w.s.tabs.back().id);
  const auto got = keysheet::sections(w.s);
  for (const std::string_view key : {"\u21e7P", "\u21e7X", "\u21e7R", "\u21e7A"}) {
    for (const auto& s : got) {
      for (const auto& row : s) EXPECT_NE(row.key, key);
    }
  }
  // ⇧E and ⌘I, no longer taken by tool cells, come back as keys of what is picked.
  ASSERT_GE(got.size(), 2u);
  const Section& picks = got[got.size() - 2];
  EXPECT_NE(std::ranges::find(picks, r("\u21e7E", "Cut")), picks.end());
  EXPECT_NE(std::ranges::find(picks, r("\u2318I", "Inspect")), picks.end());
  // With the labs switch on they stay.
  w.s.labs = true;
  const auto labs = keysheet::sections(w.s);
  EXPECT_TRUE(lists(labs, "\u21e7X", "Section"));
  EXPECT_TRUE(lists(labs, "\u21e7R", "Revolve cut"));
  EXPECT_TRUE(lists(labs, "\u2318K", "Search or ask"));
}

TEST(ChromeKeysheet, AnOpenCommandListsItsOptionsAndGlobalsOnly) {
  SheetWindow w;
  w.design();
  w.s.tabs[w.s.front].armed = doc::Armed{};
  w.s.tabs[w.s.front].armed->command = "Fillet";
  // The Fillet's More slot comes later: the labs gate hides it with the switch off.
  EXPECT_EQ(keysheet::sections(w.s), (std::vector<Section>{{r("G", "Tangent chain")}, kGlobalsOff}));
  w.s.labs = true;
  const auto labs = keysheet::sections(w.s);
  ASSERT_EQ(labs.size(), 2u);
  EXPECT_EQ(labs[0], (Section{r("G", "Tangent chain"), r("/", "More")}));
  EXPECT_FALSE(lists(labs, "\u23ce", "Edit"));
  EXPECT_EQ(keysheet::title(w.s.bar()->title), "Keys for fillet");
}

TEST(ChromeKeysheet, DrawingListsSlotsTwinsItsFreeSelectionKeysAndGlobals) {
  SheetWindow w(true);
  w.tab(tarnel_fe::model::ModelKind::Drawing, doc::Mode::Drawing);
  const std::vector<Section> want = {
      {r("V", "Views"), r("P", "Projected"), r("X", "Section"), r("D", "Dimension"), r("H", "Hole callout"),
       r("C", "Centre mark"), r("T", "Tolerance"), r("A", "Note"), r("I", "Model dims"), r("/", "More")},
      {r("\u21e7V", "Detail view"), r("\u21e7D", "Auto dimension")},
      {r("\u232b", "Delete")},
      {r("\u2318K", "Search or ask"), r("\u2318Z", "Undo"), r("F", "Fit"), r("N", "Normal to"), r("\u2318.", "Stop"),
       r("?", "Keys")},
  };
  const auto got = keysheet::sections(w.s);
  EXPECT_EQ(got, want);
  EXPECT_EQ(keysheet::line_count(got), 3u + 1u + 1u + 2u);
  EXPECT_EQ(keysheet::title(w.s.bar()->title), "Keys for drawing");
}

TEST(ChromeKeysheet, AssemblyGroupKeysFollowTheLabsSwitch) {
  SheetWindow w(true);
  w.tab(tarnel_fe::model::ModelKind::Assembly, doc::Mode::Assembly);
  const auto on = keysheet::sections(w.s);
  EXPECT_TRUE(lists(on, "\u2325\u2318G", "Group"));
  // Check fit (these) stands on C, which the Check fit slot already holds.
  EXPECT_FALSE(lists(on, "C", "Check fit (these)"));
  EXPECT_TRUE(lists(on, "C", "Check fit"));
  EXPECT_TRUE(lists(on, "\u2325\u23ce", "Open its design in a tab"));
  w.s.labs = false;
  const auto off = keysheet::sections(w.s);
  EXPECT_FALSE(lists(off, "\u2325\u2318G", "Group"));
  EXPECT_FALSE(lists(off, "C", "Check fit (these)"));
}

TEST(ChromeKeysheet, SketchModeWalksItsTallRow) {
  SheetWindow w(true);
  w.design();
  w.s.tabs[w.s.front].mode = doc::Mode::Sketch;
  const auto got = keysheet::sections(w.s);
  ASSERT_FALSE(got.empty());
  // Sketch tools beyond the bar wait for sketch mode: with the labs switch on they stay listed.
  EXPECT_EQ(got[0], (Section{r("L", "Line"), r("R", "Rectangle"), r("C", "Circle"), r("A", "Arc"), r("P", "Point")}));
  EXPECT_TRUE(lists(got, "H", "Horizontal"));
  EXPECT_TRUE(lists(got, "\u2325U", "Unlink"));
  // M is the Mirror tool of the tall row: the selection key "Mirror / Symmetric" on it is dropped.
  EXPECT_TRUE(lists(got, "M", "Mirror"));
  EXPECT_FALSE(lists(got, "M", "Mirror / Symmetric"));
  // Without the labs switch the tools that are not built yet are left out.
  w.s.labs = false;
  EXPECT_FALSE(lists(keysheet::sections(w.s), "P", "Point"));
}

TEST(ChromeKeysheet, NoBarRowNoSheet) {
  SheetWindow w;
  EXPECT_TRUE(keysheet::sections(w.s).empty());
  EXPECT_EQ(keysheet::line_count({}), 0u);
  EXPECT_EQ(keysheet::height(0), 240.0f);
}

TEST(ChromeKeysheet, EverySheetHasNoEmptySection) {
  // Tabs of every kind, with and without the labs switch and a command: no section is empty.
  for (const bool labs : {false, true}) {
    for (const doc::Mode mode : {doc::Mode::Part, doc::Mode::Sketch, doc::Mode::Assembly, doc::Mode::Drawing}) {
      for (const bool armed : {false, true}) {
        SheetWindow w(labs);
        if (mode == doc::Mode::Drawing) w.tab(tarnel_fe::model::ModelKind::Drawing, mode);
        else if (mode == doc::Mode::Assembly) w.tab(tarnel_fe::model::ModelKind::Assembly, mode);
        else {
          w.design();
          w.s.tabs[w.s.front].mode = mode;
        }
        if (armed) {
          w.s.tabs[w.s.front].armed = doc::Armed{};
          w.s.tabs[w.s.front].armed->command = "Shell";
        }
        const auto got = keysheet::sections(w.s);
        EXPECT_FALSE(got.empty());
        std::set<std::string> keys;
        for (const auto& s : got) {
          EXPECT_FALSE(s.empty()) << int(mode) << labs << armed;
          for (const auto& row : s) EXPECT_TRUE(keys.insert(row.key).second) << row.key << " twice";
        }
      }
    }
  }
}

TEST(ChromeKeysheet, HeightFromLines) {
  const std::vector<std::pair<std::size_t, float>> cases = {{1, 240}, {6, 240}, {7, 264}, {11, 384}, {20, 654}};
  for (const auto& [lines, h] : cases) EXPECT_EQ(keysheet::height(lines), h) << lines;
}

TEST(ChromeKeysheet, GridPlacesSectionsOnLinesOfTheirOwn) {
  // Against a brute-force fill of a four-column board, section by section, on random section sizes.
  std::mt19937 random(222);
  for (int trial = 0; trial < 200; ++trial) {
    std::vector<Section> sections(1 + random() % 8);
    for (auto& s : sections) s.resize(1 + random() % 11);
    std::vector<std::vector<int>> board;
    std::vector<keysheet::Placed> want;
    for (std::size_t si = 0; si < sections.size(); ++si) {
      board.emplace_back(4, -1);
      for (std::size_t ri = 0; ri < sections[si].size(); ++ri) {
        bool put = false;
        for (std::size_t col = 0; col < 4 && !put; ++col) {
          if (board.back()[col] == -1) {
            board.back()[col] = 1;
            want.push_back({si, ri, board.size() - 1, col});
            put = true;
          }
        }
        if (!put) {
          board.emplace_back(4, -1);
          board.back()[0] = 1;
          want.push_back({si, ri, board.size() - 1, 0});
        }
      }
    }
    EXPECT_EQ(keysheet::grid(sections), want);
    EXPECT_EQ(keysheet::line_count(sections), board.size());
  }
}

TEST(ChromeKeysheet, GeometryAt1440) {
  const auto g = keysheet::geometry(0, 1440, 824, 11, 1.0f);
  EXPECT_EQ(g.column_width, 332.0f);
  EXPECT_EQ(g.sheet, (tarnel_fe::layout::Rect{0, 824 - 384, 1440, 824}));
  EXPECT_EQ(g.title_y, 824 - 384 + 22.0f);
  for (std::size_t c = 0; c < 4; ++c) {
    const auto cell = g.cell(2, c);
    EXPECT_EQ(cell.x0, 20.0f + static_cast<float>(c) * 356.0f);
    EXPECT_EQ(cell.width(), 332.0f);
    EXPECT_EQ(cell.y0, g.sheet.y0 + 40.0f + 60.0f);
    EXPECT_EQ(cell.height(), 24.0f);
  }
  // The last column ends 20 from the right edge.
  EXPECT_EQ(g.cell(0, 3).x1, 1420.0f);
  // Fading in, it sits 12 lower, then rises to the bar's top.
  EXPECT_EQ(keysheet::geometry(0, 1440, 824, 11, 0.0f).sheet.y1, 836.0f);
  EXPECT_EQ(keysheet::geometry(0, 1440, 824, 11, 0.5f).sheet.y1, 830.0f);
  EXPECT_EQ(keysheet::geometry(100, 1540, 824, 3, 1.0f).sheet, (tarnel_fe::layout::Rect{100, 824 - 240, 1540, 824}));
}

TEST(ChromeKeysheet, SlideTakesATenthOfASecondPerHalf) {
  EXPECT_FLOAT_EQ(keysheet::step(0.0f, true, 0.1), 0.5f);
  EXPECT_FLOAT_EQ(keysheet::step(0.5f, true, 0.1), 1.0f);
  EXPECT_FLOAT_EQ(keysheet::step(1.0f, true, 0.5), 1.0f);
  EXPECT_FLOAT_EQ(keysheet::step(1.0f, false, 0.05), 0.75f);
  EXPECT_FLOAT_EQ(keysheet::step(0.1f, false, 1.0), 0.0f);
  // A clock that stands still or runs back moves nothing.
  EXPECT_FLOAT_EQ(keysheet::step(0.3f, true, 0.0), 0.3f);
  EXPECT_FLOAT_EQ(keysheet::step(0.3f, true, -1.0), 0.3f);
  EXPECT_FLOAT_EQ(keysheet::step(0.3f, false, std::nan("")), 0.3f);
}

// The sheet drawn by its frame entry in a headless toolkit at 1440 × 900 over a Part design.
struct KeysheetRig {
  tarnel_fe::chrome_testing::HeadlessToolkit kit{1440, 900};
  tarnel_fe::chrome_testing::ChromePainter painter;
  tarnel_fe::app::Frame frame;
  tarnel_fe::layout::Bench bench = tarnel_fe::layout::bench({0, 0, 1440, 900}, {});
  SheetWindow w;
  Chrome chrome = Chrome::Native;

  KeysheetRig() {
    w.design();
    w.s.ui.key_sheet = true;
  }
  // One frame `dt` seconds on with the pointer at (x, y): what it queued.
  std::vector<ac::Action> frame_at(float x, float y, bool down = false, double dt = 0.0625) {
    w.s.now += dt;
    w.s.queue.clear();
    frame.repaint = false;
    kit.frame(x, y, down, [&] {
      tarnel_fe::app::Cx cx{frame, w.s, bench, tarnel_fe::viewport::renderer::palette_of(false), painter, false};
      cx.chrome = chrome;
      keysheet::show(*kit.ctx, cx);
    });
    return w.s.queue;
  }
  std::vector<ac::Action> click_at(float x, float y) {
    std::vector<ac::Action> out = frame_at(x, y);
    for (auto& a : frame_at(x, y, true)) out.push_back(std::move(a));
    for (auto& a : frame_at(x, y)) out.push_back(std::move(a));
    return out;
  }
  // Opened and at rest, the pointer away from it.
  void settle() {
    for (int i = 0; i < 6; ++i) frame_at(700, 100);
  }
  float title_y() const { return bench.operation_bar.y0 - 384.0f + 22.0f; }
};

TEST(ChromeKeysheet, FrameSlidesInAndAsksForFramesUntilAtRest) {
  KeysheetRig rig;
  rig.frame_at(700, 100);
  EXPECT_TRUE(rig.frame.repaint);
  int moving = 0;
  for (int i = 0; i < 10 && (rig.frame_at(700, 100), rig.frame.repaint); ++i) ++moving;
  // 0.2 s in steps of 1/16 s: three more frames, then it rests.
  EXPECT_EQ(moving, 3);
  rig.frame_at(700, 100);
  EXPECT_FALSE(rig.frame.repaint);
  // Closing fades it out the same way.
  rig.w.s.ui.key_sheet = false;
  rig.frame_at(700, 100);
  EXPECT_TRUE(rig.frame.repaint);
}

TEST(ChromeKeysheet, CloseButtonAndToggleQueueTheirActions) {
  KeysheetRig rig;
  rig.settle();
  EXPECT_EQ(rig.click_at(1440 - 32, rig.title_y()), (std::vector<ac::Action>{ac::ToggleKeySheet{}}));
  // The frame that queued it asks for another, in which the sheet starts to slide out.
  EXPECT_TRUE(rig.frame.repaint);
  // The queued press closes it.
  rig.w.s.queue = {ac::ToggleKeySheet{}};
  rig.w.s.flush();
  EXPECT_FALSE(rig.w.s.ui.key_sheet);
  rig.w.s.ui.key_sheet = true;
  // The F-keys segment ends 10 left of the close button's left edge (8 to the track, 2 inside it).
  const float fkeys_x = 1440 - 44 - 8 - 2 - 6;
  EXPECT_EQ(rig.click_at(fkeys_x, rig.title_y()),
            (std::vector<ac::Action>{ac::SetKeys{tarnel_fe::commands::KeysMode::FKeys}}));
  // The current segment does nothing.
  rig.w.s.settings.keys = tarnel_fe::commands::KeysMode::FKeys;
  EXPECT_TRUE(rig.click_at(fkeys_x, rig.title_y()).empty());
  // The program draws its menus in the window (chrome kind 1), and the function keys still reach it: the toggle
  // stays.
  rig.w.s.settings.keys = tarnel_fe::commands::KeysMode::Letters;
  rig.chrome = Chrome::InWindow;
  EXPECT_EQ(rig.click_at(fkeys_x, rig.title_y()),
            (std::vector<ac::Action>{ac::SetKeys{tarnel_fe::commands::KeysMode::FKeys}}));
}

}  // namespace
}  // namespace chrome_keysheet_test
