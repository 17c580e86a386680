// The flat bar's ladder of forms and its widths, measured with a painter that gives every byte 7 points.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/null_painter.hpp"
#include "tarnel_fe/opbar/look.hpp"
#include "tarnel_fe/state/action.hpp"

namespace opbar_look_test {

namespace ac = tarnel_fe::state::action;
namespace bar = tarnel_fe::opbar::bar;
using tarnel_fe::opbar::verbs::Verb;
using tarnel_fe::viewport::painter_testing::NullPainter;

bar::Item look_cell(std::string key, std::string name, std::uint32_t index, std::optional<std::string> fkey = {}) {
  bar::Item item;
  item.key = std::move(key);
  item.keyless = item.key.empty();
  item.name = std::move(name);
  item.label = item.name;
  item.index = index;
  item.fkey = std::move(fkey);
  item.icon = "i17-extrude";
  return item;
}

// A Part-like bar: ten cells in four groups and the Keys item.
bar::Model look_model(std::size_t verbs) {
  bar::Model m;
  m.upper = "PART";
  m.glyph = "\u25a3";
  const char* keys[] = {"S", "E", "R", "H", "L", "C", "W", "P", "A", "/"};
  for (std::uint32_t i = 0; i < 10; ++i) {
    if (i == 1 || i == 4 || i == 8) m.row.emplace_back(bar::Gap{bar::GapKind::Single});
    if (i == 9) m.row.emplace_back(bar::Gap{bar::GapKind::Double});
    m.row.emplace_back(look_cell(keys[i], "Extrude", i + 1));
  }
  m.keys = look_cell("?", "Keys", 0);
  for (std::size_t i = 0; i < verbs; ++i) {
    m.verbs.push_back(Verb{"Go" + std::to_string(i), i == 1 ? "\u23ce" : "G", ac::PressSlot{1}, "Verb"});
  }
  return m;
}

TEST(OpbarLook, CellWidthsFollowKeycapMarginGapAndName) {
  NullPainter p;
  // 8 + max(20, 10 + 7) + 6 + 7·7 + 8.
  EXPECT_FLOAT_EQ(bar::item_w(p, look_cell("E", "Extrude", 2), false, {8, 6}), 91);
  // Long key texts widen the cap; compact cells with an icon take 16 for the name.
  EXPECT_FLOAT_EQ(bar::item_w(p, look_cell("\u2318\u23ce", "Done", 2), true, {6, 5}), 6 + (10 + 42) + 5 + 16 + 6);
  // F-key caps are at least 30 wide; an empty slot is its cap alone, or nothing without one.
  EXPECT_FLOAT_EQ(bar::item_w(p, look_cell("E", "Extrude", 2, "F2"), false, {8, 6}), 8 + 30 + 6 + 49 + 8);
  EXPECT_FLOAT_EQ(bar::item_w(p, look_cell("", "", 8, "F8"), false, {8, 6}), 16 + 30);
  EXPECT_FLOAT_EQ(bar::item_w(p, look_cell("", "", 8), false, {8, 6}), 0);
  EXPECT_FLOAT_EQ(bar::more_w(p, 3), 14 + 29);
  EXPECT_FLOAT_EQ(bar::gap_w(bar::Look{3}, bar::GapKind::Double), 17);
  EXPECT_FLOAT_EQ(bar::gap_w(bar::Look{4}, bar::GapKind::Blank), 10);
}

TEST(OpbarLook, VerbsShownByStageAndClass) {
  const auto m = look_model(3);
  const auto names = [](const std::vector<Verb>& v) {
    std::string out;
    for (const auto& verb : v) out += verb.name + " ";
    return out;
  };
  EXPECT_EQ(names(bar::look_verbs(bar::Look{0, 2, 0, 0}, m.verbs)), "Go0 Go1 ");
  EXPECT_EQ(names(bar::hidden_verbs(bar::Look{0, 2, 0, 0}, m.verbs)), "Go2 ");
  // Width class 1: only the ⏎ verb, even in stage 0.
  EXPECT_EQ(names(bar::look_verbs(bar::Look{0, 3, 0, 1}, m.verbs)), "Go1 ");
  EXPECT_EQ(names(bar::hidden_verbs(bar::Look{0, 3, 0, 1}, m.verbs)), "Go0 Go2 ");
  EXPECT_EQ(names(bar::look_verbs(bar::Look{2, 0, 0, 0}, m.verbs)), "Go1 ");
  EXPECT_TRUE(bar::look_verbs(bar::Look{3, 0, 0, 0}, m.verbs).empty());
  EXPECT_EQ(bar::hidden_verbs(bar::Look{3, 0, 0, 0}, m.verbs).size(), 3u);
}

TEST(OpbarLook, LadderTakesTheFirstFormThatFits) {
  NullPainter p;
  // No verbs: the ladder starts at stage 0 with one verb.
  EXPECT_EQ(bar::choose_look(p, look_model(0), 5000, 0), (bar::Look{0, 1, 0, 0}));
  EXPECT_EQ(bar::choose_look(p, look_model(4), 5000, 0), (bar::Look{0, 4, 0, 0}));
  // Nothing fits: stage 9 on one line, stage 8 on two.
  for (std::uint8_t cls = 0; cls <= 3; ++cls) {
    EXPECT_EQ(bar::choose_look(p, look_model(2), 10, cls).stage, 9u);
  }
  for (std::uint8_t cls = 4; cls <= 5; ++cls) {
    EXPECT_EQ(bar::choose_look(p, look_model(2), 10, cls).stage, 8u);
  }
  // Against every width, the form chosen fits (unless it is the last) and every earlier candidate does not.
  const auto m = look_model(4);
  std::vector<bar::Look> ladder;
  for (unsigned v = 4; v >= 2; --v) ladder.push_back({0, v, 0, 0});
  ladder.push_back({0, 1, 0, 0});
  for (unsigned s = 1; s <= 9; ++s) ladder.push_back({s, 0, 0, 0});
  for (float width = 300; width <= 2000; width += 37) {
    const auto chosen = bar::choose_look(p, m, width, 0);
    const auto at = std::ranges::find(ladder, chosen);
    ASSERT_NE(at, ladder.end());
    if (chosen.stage != 9) {
      EXPECT_LE(bar::used_width(p, m, chosen), width);
    }
    for (auto it = ladder.begin(); it != at; ++it) EXPECT_GT(bar::used_width(p, m, *it), width);
  }
}

TEST(OpbarLook, TwoLineWidthIsTheWiderLine) {
  NullPainter p;
  const auto m = look_model(0);
  const bar::Look look{0, 2, 0, 4};
  // Chip 36; first line S │ E R H │ L (positions 1-5, rules 13), second C W P │ A ‖ /; A = 12.
  const float cell = 8 + 20 + 6 + 49 + 8;
  const float first = 5 * cell + 2 * 13;
  const float second = 5 * cell + 13 + 17;
  const float help = 20 + 16;
  EXPECT_FLOAT_EQ(bar::used_width(p, m, look), std::max(36 + 24 + 12 + first, 12 + second + 24 + help));
}

}  // namespace opbar_look_test
