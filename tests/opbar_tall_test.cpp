// The tall bar: its rows by kind, the tile widths, the ladder that folds tools by tier before compressing, the
// folded names the all-tools sheet reads, and the family menu opened from a tile's chevron corner.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ombric_part/part.hpp"
#include "support/chrome_rig.hpp"
#include "support/design_script.hpp"
#include "support/part_tab.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/opbar.hpp"
#include "tarnel_fe/opbar/tall.hpp"
#include "tarnel_fe/state.hpp"

namespace opbar_tall_test {
namespace {

namespace bar = tarnel_fe::opbar::bar;
namespace tall = tarnel_fe::opbar::tall;
using tarnel_fe::chrome_testing::ChromePainter;
using tarnel_fe::state::AppState;

// Checks the tall bar in two ways: on hand-built rows, where widths and ladder steps are worked
// out by numbers, and on a real part window held by this fixture. There `compose` turns the app
// state into a model with the current row and the plain one, `choose_look` or a fixed look says
// how far to fold, and `shown`, `widths` and `paint_row` work from that row and look. A model is a
// snapshot, so a test composes again after changing the state. The menu test carries its `Gui` and
// toolkit from frame to frame, so its clicks depend on their order.
struct TallWindow {
  AppState s;
  std::shared_ptr<tarnel_fe::testing::DesignScript> script = std::make_shared<tarnel_fe::testing::DesignScript>();
  TallWindow() {
    s.labs = true;
    tarnel_fe::keys::Hooks hooks;
    tarnel_fe::opbar::install(s.seams, hooks);
    s.ui.start_card = false;
    tarnel_fe::support::add_part_tab(s, script, "Part 1", ombric_part::part::Part::new_(), std::nullopt);
  }
};

// The label is copied from `item.name`, as `name` has been moved from by then. A family tile uses
// its own label as the family, which is enough to widen it for the chevron.
bar::Item tile(std::string key, std::string name, bool icon = false, bool family = false) {
  bar::Item item;
  item.key = std::move(key);
  item.name = std::move(name);
  item.label = item.name;
  if (icon) item.icon = "i17-extrude";
  if (family) item.family = item.label;
  return item;
}

TEST(OpbarTall, TileWidthsFollowTheirKeyLabelIconAndFamily) {
  ChromePainter painter;  // 7 points a character
  const bar::Look roomy{0, 0, 0, 0, true};
  // The 4 in the first field makes tiles compact: "Extrude" with an icon takes 42 points, while
  // without one it still needs its label's 49 + 16.
  const bar::Look compact{4, 0, 0, 0, true};
  struct Case {
    const char* what;
    bar::Elem elem;
    bar::Look look;
    float width;
  };
  bar::Item keyless = tile("", "");
  keyless.keyless = true;
  // Labels take 7 points a character plus 16, or plus 28 with a family chevron, but a tile never
  // gets narrower than its key allows. "Rib" needs only 21 + 16 = 37 and gets 56; "Inspect" needs
  // 65 and gets the 68 of a two-character key.
  const Case cases[] = {
      {"a one-character key", tile("E", "Rib"), roomy, 56},
      {"a two-character key", tile("\u2318I", "Inspect", true), roomy, 68},
      {"\u21e7E", tile("\u21e7E", "Cut", true), roomy, 68},
      {"a long label", tile("E", "Revolve cut"), roomy, 77 + 16},
      {"a family tile", tile("E", "Extrude", true, true), roomy, 49 + 28},
      {"compact with an icon", tile("E", "Extrude", true), compact, 14 + 28},
      {"compact with a wide cap", tile("\u2325\u2318E", "Repair", true), compact, 21 + 6 + 28},
      {"compact without an icon", tile("E", "Extrude"), compact, 49 + 16},
      {"an empty slot", bar::Elem{keyless}, roomy, 0},
      {"a single rule", bar::Gap{bar::GapKind::Single}, roomy, 13},
      {"a double rule", bar::Gap{bar::GapKind::Double}, roomy, 13},
      {"a blank gap", bar::Gap{bar::GapKind::Blank}, roomy, 0},
  };
  for (const Case& c : cases) {
    // Between two plain tiles, so that `collapse` keeps it.
    const std::vector<bar::Elem> row = {tile("A", "A"), c.elem, tile("B", "B")};
    const auto w = tall::widths(painter, row, c.look);
    // Cells of no width still have an entry, so widths and shown cells can be walked with one
    // index.
    ASSERT_EQ(w.size(), 3u) << c.what;
    EXPECT_EQ(w[1], c.width) << c.what;
  }
}

TEST(OpbarTall, TheLadderFoldsByTierBeforeItCompresses) {
  bar::Model m;
  // The tiers are out of order on purpose of the check: the steps must follow the tier numbers,
  // not the order of the cells.
  for (const std::uint8_t tier : {3, 5, 1}) {
    bar::Item item = tile("E", "T");
    item.collapsible = true;
    item.tier = tier;
    m.plain.emplace_back(item);
  }
  std::vector<std::pair<unsigned, unsigned>> got;
  for (const auto& look : bar::tall_ladder(m, 1)) {
    EXPECT_TRUE(look.tall);
    EXPECT_EQ(look.cls, 1);
    got.emplace_back(look.tier, look.stage);
  }
  // Pairs are tier, then stage. Tiers up to 2 fold before stage 1, tiers 3 and 4 wait for stage 2,
  // and tier 5 for stage 3; stage 4 comes last. Tiers 2 and 4 get a step though no cell here has
  // them.
  EXPECT_EQ(got, (std::vector<std::pair<unsigned, unsigned>>{
                     {0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {3, 2}, {4, 2}, {4, 3}, {5, 3}, {5, 4}}));
  // Nothing folds: the stages alone.
  bar::Model none;
  // `tile` leaves `collapsible` unset, so this cell adds no tier steps.
  none.plain.emplace_back(tile("E", "T"));
  std::vector<unsigned> stages;
  for (const auto& look : bar::tall_ladder(none, 0)) stages.push_back(look.stage);
  EXPECT_EQ(stages, (std::vector<unsigned>{0, 1, 2, 3, 4}));
}

std::vector<std::string> names_of(const std::vector<bar::Elem>& row) {
  std::vector<std::string> out;
  for (const auto& e : row) {
    if (const auto* item = std::get_if<bar::Item>(&e)) out.push_back(item->name);
  }
  return out;
}

TEST(OpbarTall, APartWindowShowsTallTilesThatFoldAsItNarrows) {
  TallWindow w;
  auto m = bar::compose(w.s, 0);
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->tall);
  const auto names = names_of(m->row);
  for (const char* name : {"Cut", "Mirror", "Section", "Inspect"}) {
    EXPECT_NE(std::ranges::find(names, name), names.end()) << name;
  }
  // Extrude's ⇧ twin has its own tile: in the ⇧ layer Extrude explains that; the widths stay the plain row's.
  w.s.shift_twins = true;
  m = bar::compose(w.s, 0);
  ASSERT_TRUE(m);
  const auto shifted = names_of(m->row);
  EXPECT_NE(std::ranges::find(shifted, "Revolve cut"), shifted.end());
  EXPECT_NE(std::ranges::find(shifted, "Axis"), shifted.end());
  // Both rows need the same number of cells, since the plain row's widths are applied to the ⇧
  // layer's cells by position.
  EXPECT_EQ(tall::shown(m->row, {}).size(), tall::shown(m->plain, {}).size());
  const auto extrude = std::ranges::find_if(m->row, [](const bar::Elem& e) {
    const auto* item = std::get_if<bar::Item>(&e);
    return item != nullptr && item->index == 2;
  });
  ASSERT_NE(extrude, m->row.end());
  EXPECT_EQ(std::get<bar::Item>(*extrude).tip, "\u21e7E is Cut, on the bar");
  w.s.shift_twins = false;
  m = bar::compose(w.s, 0);

  // Narrowing the window folds the lowest tiers first.
  ChromePainter painter;
  // Holds each distinct folded list once, in the order met, so a tool that came back as the window
  // narrowed would add an entry and fail the comparison.
  std::vector<std::vector<std::string>> seen;
  for (float width = 3000; width > 200; width -= 10) {
    const auto look = bar::choose_look(painter, *m, width, 0);
    ASSERT_TRUE(look.tall);
    auto folded = tall::folded(m->row, look);
    if (seen.empty() || seen.back() != folded) seen.push_back(std::move(folded));
  }
  // Each step keeps the earlier names and adds one. The last list still holds at 210 points, the
  // narrowest width tried.
  const std::vector<std::vector<std::string>> want = {
      {}, {"Inspect"}, {"Inspect", "Section View"}, {"Inspect", "Section View", "Mirror"},
      {"Inspect", "Section View", "Mirror", "Cut"}};
  EXPECT_EQ(seen, want);
  // A drawing or an open command takes the flat bar; so do width classes 4 and 5.
  EXPECT_FALSE(bar::compose(w.s, 4)->tall);
}

TEST(OpbarTall, TheChevronCornerOpensTheFamilyMenuAboveTheBar) {
  TallWindow w;
  const auto m = bar::compose(w.s, 0);
  ASSERT_TRUE(m);
  tarnel_fe::chrome_testing::HeadlessToolkit kit{1440, 900};
  ChromePainter painter;
  tarnel_fe::keys::Gui gui;
  tarnel_fe::keys::set_bar_rect(gui, {0, 824, 1440, 876});
  const bar::Look look{0, 0, 0, 0, true};
  // Where Extrude's tile stands: after the cells before it.
  const auto cells = tall::shown(m->row, look);
  const auto widths = tall::widths(painter, m->row, look);
  // Starts at the left edge passed to `paint_row` below, so the sum of the widths before Extrude
  // gives its painted position.
  float x = 100;
  float extrude_w = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const auto* item = std::get_if<bar::Item>(&cells[i]);
    if (item != nullptr && item->index == 2) {
      extrude_w = widths[i];
      break;
    }
    x += widths[i];
  }
  ASSERT_GT(extrude_w, 0);
  std::vector<tarnel_fe::state::action::Action> actions;
  const auto frame = [&](float px, float py, bool down) {
    ++gui.pass;
    kit.frame(px, py, down, [&] {
      bar::Painting paint{*kit.ctx, painter, tarnel_fe::theme::LIGHT, look, {}, 0, {}, {}, {}};
      tall::paint_row(paint, gui, w.s, tarnel_fe::chrome::Kind::Native, m->row, m->plain, 824, 876, 100);
      // `paint` lasts for one frame, so its actions are gathered here and add up over the whole
      // test.
      for (auto& a : paint.actions) actions.push_back(a);
    });
  };
  // The first frame puts the pointer over the target with the button up, so the second is seen as
  // a new press there and the third as its release.
  const auto click = [&](float px, float py) {
    frame(px, py, false);
    frame(px, py, true);
    frame(px, py, false);
  };
  // 10 points in from the tile's right edge and 12 above the bar's bottom, inside the chevron
  // corner.
  const float cx = x + extrude_w - 10, cy = 824 + 40;
  click(cx, cy);
  // One more frame with the pointer away lets the opened menu be laid out before its window is
  // measured.
  frame(-1, -1, false);
  auto menu = tall::open_menu(*kit.ctx);
  ASSERT_TRUE(menu);
  EXPECT_EQ(*menu, (tall::Menu{true, 2}));
  EXPECT_TRUE(actions.empty());
  const ImGuiWindow* area = ImGui::FindWindowByName("tn-tall-menu-area");
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->Size.x, 272);
  // The menu ends 4 points above the bar's top at 824.
  EXPECT_EQ(area->Pos.y + area->Size.y, 820);
  // Rows are 28 points high with 8 points of padding in total; the next check asks for more than
  // one row.
  EXPECT_EQ(static_cast<int>(area->Size.y - 8) % 28, 0);
  EXPECT_GT(area->Size.y, 28 + 8);
  // The corner again closes it; a click on the tile itself presses the slot.
  click(cx, cy);
  EXPECT_FALSE(tall::open_menu(*kit.ctx)->open);
  click(x + 10, 824 + 20);
  // One action in all: neither corner click queued a slot press.
  ASSERT_EQ(actions.size(), 1u);
  // Open again; Escape taken by routing closes only the menu.
  click(cx, cy);
  ASSERT_TRUE(tall::open_menu(*kit.ctx)->open);
  // No key is sent: the flag alone stands for an Escape already taken, and the next painted frame
  // acts on it.
  gui.memory.set(tarnel_fe::keys::kEscTaken, true);
  frame(-1, -1, false);
  EXPECT_FALSE(tall::open_menu(*kit.ctx)->open);
}

}  // namespace
}  // namespace opbar_tall_test
