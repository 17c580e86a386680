// The pop-up menu: entries, the panel's size and place, and picking a row by pointer and by the list keys.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/painter_fixture.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/navigator/menu.hpp"
#include "tarnel_fe/state/action.hpp"

namespace navigator_menu_test {

namespace ac = tarnel_fe::state::action;
namespace menu = tarnel_fe::navigator::menu;
namespace keys = tarnel_fe::keys;
using tarnel_fe::layout::Rect;
using tarnel_fe::viewport::painter_testing::RecordingPainter;
using Entries = std::vector<menu::Entry>;

// The fixture's painter lays text out 7 points a character.
constexpr float kCharWidth = 7.0f;
const Rect kWindow{0, 0, 800, 600};

Entries three_and_a_rule() {
  return {menu::Entry::item("Rename\u2026", std::nullopt, ac::Fit{}), menu::Entry::separator(),
          menu::Entry::dimmed("Sketch on It", std::nullopt, "Finish what is open first"),
          menu::Entry::item("Delete", "\u232b", ac::Delete{})};
}

void press_list_key(keys::Gui& gui, bool enter, keys::ListDir dir) {
  gui.memory.set(keys::kListKeys, std::array<std::uint8_t, 2>{static_cast<std::uint8_t>(enter), static_cast<std::uint8_t>(dir)});
}

TEST(PopupMenu, EntriesAndDimmedEntries) {
  const menu::Entry item = menu::Entry::item("Delete", "\u232b", ac::Delete{});
  EXPECT_EQ(item.label, "Delete");
  EXPECT_EQ(item.key, "\u232b");
  EXPECT_TRUE(item.enabled);
  EXPECT_EQ(item.reason, std::nullopt);
  EXPECT_EQ(item.action, ac::Action{ac::Delete{}});
  const menu::Entry dimmed = menu::Entry::dimmed("Sketch on It", std::nullopt, "Finish what is open first");
  EXPECT_FALSE(dimmed.enabled);
  EXPECT_EQ(dimmed.reason, "Finish what is open first");
  EXPECT_EQ(dimmed.action, ac::Action{ac::Refuse{"Finish what is open first"}});
  EXPECT_TRUE(menu::Entry::separator().is_separator());
}

TEST(PopupMenu, SizeFollowsTheRowsAndTheWidestLabel) {
  RecordingPainter painter;
  // Three entries and a separator: 8 + 3 × 28 + 9.
  EXPECT_EQ(menu::size_of(painter, three_and_a_rule()), (std::array<float, 2>{200, 101}));
  EXPECT_EQ(menu::size_of(painter, Entries{}), (std::array<float, 2>{200, 8}));
  EXPECT_EQ(menu::size_of(painter, Entries{menu::Entry::separator(), menu::Entry::separator()}),
            (std::array<float, 2>{200, 26}));
  // A label wider than 200 − 24 widens the panel; with a key, the cap (its text and 6, at least 16) and 32 more.
  for (const std::size_t chars : {25u, 26u, 40u}) {
    const std::string label(chars, 'x');
    const float width = kCharWidth * float(chars);
    EXPECT_EQ(menu::size_of(painter, Entries{menu::Entry::item(label, std::nullopt, ac::Fit{})})[0],
              std::max(width + 24, 200.0f))
        << chars;
    // "K" measures 7, so its cap is the least 16; "⌫" measures 21 (the fixture counts bytes), its cap 27.
    EXPECT_EQ(menu::size_of(painter, Entries{menu::Entry::item(label, "K", ac::Fit{})})[0],
              std::max(width + 16 + 32 + 24, 200.0f))
        << chars;
    EXPECT_EQ(menu::size_of(painter, Entries{menu::Entry::item(label, "\u232b", ac::Fit{})})[0],
              std::max(width + (kCharWidth * 3 + 6) + 32 + 24, 200.0f))
        << chars;
  }
}

TEST(PopupMenu, OpensInsideTheWindow) {
  struct PlaceCase {
    std::array<float, 2> at;
    std::array<float, 2> corner;
  };
  const std::array<float, 2> size{200, 101};
  for (const auto& c : std::initializer_list<PlaceCase>{
           {{100, 100}, {100, 100}},
           // 50 points from the right edge: moved left to end 4 points inside.
           {{750, 100}, {800 - 200 - 4, 100}},
           {{100, 590}, {100, 600 - 101 - 4}},
           {{-20, -5}, {0, 0}}}) {
    EXPECT_EQ(menu::placed(size, c.at, kWindow), c.corner) << c.at[0] << "," << c.at[1];
  }
  // Larger than the window: pinned to its top-left corner.
  EXPECT_EQ(menu::placed({900, 700}, {300, 300}, Rect{10, 20, 800, 600}), (std::array<float, 2>{10, 20}));
  RecordingPainter painter;
  std::optional<std::size_t> lit;
  const auto shown = menu::show(painter, nullptr, "tree-menu", three_and_a_rule(), tarnel_fe::theme::LIGHT, {750, 100},
                                kWindow, menu::Pointer{}, lit);
  EXPECT_EQ(shown.rect, (Rect{596, 100, 796, 201}));
  EXPECT_EQ(shown.taken, std::nullopt);
}

TEST(PopupMenu, PointerTakesEnabledAndDimmedRows) {
  const Entries list = three_and_a_rule();
  // Row centres: entries 28 high from 4 below the top, the rule 9.
  const float x = 150;
  const std::array<float, 4> centre{4 + 14, 4 + 28 + 4.5f, 4 + 28 + 9 + 14, 4 + 28 + 9 + 28 + 14};
  struct ClickCase {
    std::size_t row;
    std::optional<ac::Action> taken;
    std::optional<std::string> tip;
  };
  for (const auto& c : std::initializer_list<ClickCase>{
           {0, ac::Action{ac::Fit{}}, std::nullopt},
           {1, std::nullopt, std::nullopt},
           {2, ac::Action{ac::Refuse{"Finish what is open first"}}, "Finish what is open first"},
           {3, ac::Action{ac::Delete{}}, std::nullopt}}) {
    RecordingPainter painter;
    std::optional<std::size_t> lit;
    const auto shown = menu::show(painter, nullptr, "tree-menu", list, tarnel_fe::theme::LIGHT, {0, 0}, kWindow,
                                  menu::Pointer{std::array<float, 2>{x, centre[c.row]}, true}, lit);
    EXPECT_EQ(shown.taken, c.taken) << c.row;
    EXPECT_EQ(shown.tip, c.tip) << c.row;
    // Only enabled rows light.
    EXPECT_EQ(lit, c.row == 0 || c.row == 3 ? std::optional<std::size_t>(c.row) : std::nullopt) << c.row;
  }
  // A press outside every row takes nothing.
  RecordingPainter painter;
  std::optional<std::size_t> lit;
  EXPECT_EQ(menu::show(painter, nullptr, "tree-menu", list, tarnel_fe::theme::LIGHT, {0, 0}, kWindow,
                       menu::Pointer{std::array<float, 2>{400, 400}, true}, lit)
                .taken,
            std::nullopt);
}

TEST(PopupMenu, ListKeysSkipDimmedRowsAndEnterTakesTheLitOne) {
  const Entries list = three_and_a_rule();
  keys::Gui gui;
  RecordingPainter painter;
  std::optional<std::size_t> lit;
  const auto frame = [&](bool enter, keys::ListDir dir, menu::Pointer pointer = {}) {
    ++gui.pass;
    press_list_key(gui, enter, dir);
    return menu::show(painter, &gui, "tree-menu", list, tarnel_fe::theme::LIGHT, {0, 0}, kWindow, pointer, lit);
  };
  // ⏎ with no lit row takes nothing.
  EXPECT_EQ(frame(true, keys::ListDir::None).taken, std::nullopt);
  EXPECT_EQ(lit, std::nullopt);
  EXPECT_EQ(frame(false, keys::ListDir::Down).taken, std::nullopt);
  EXPECT_EQ(lit, 0u);
  // ↓ passes over the rule and the dimmed entry, and wraps.
  frame(false, keys::ListDir::Down);
  EXPECT_EQ(lit, 3u);
  frame(false, keys::ListDir::Down);
  EXPECT_EQ(lit, 0u);
  frame(false, keys::ListDir::Up);
  EXPECT_EQ(lit, 3u);
  // ⏎ takes the lit row even when another row is clicked in the same frame.
  EXPECT_EQ(frame(true, keys::ListDir::None, menu::Pointer{std::array<float, 2>{150, 18}, true}).taken,
            ac::Action{ac::Delete{}});

  // Only separators: nothing lights or is taken.
  const Entries rules{menu::Entry::separator(), menu::Entry::separator()};
  std::optional<std::size_t> none;
  for (const auto dir : {keys::ListDir::Down, keys::ListDir::Last}) {
    ++gui.pass;
    press_list_key(gui, true, dir);
    const auto shown = menu::show(painter, &gui, "rules", rules, tarnel_fe::theme::LIGHT, {0, 0}, kWindow,
                                  menu::Pointer{std::array<float, 2>{100, 8}, true}, none);
    EXPECT_EQ(shown.taken, std::nullopt);
    EXPECT_EQ(none, std::nullopt);
  }
}

}  // namespace navigator_menu_test
