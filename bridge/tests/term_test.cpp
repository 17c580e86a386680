// Mirrored terminal screens: the blank screen and packed colours.
#include "ombric_bridge/term.hpp"

#include <gtest/gtest.h>

namespace ombric_bridge::term {
namespace {

TEST(BridgeTerm, ABlankScreenIsSpacesInTheDefaultColoursWithTheCursorShownAtTheOrigin) {
  const Screen s = Screen::blank(3, 2);
  EXPECT_EQ(s.cols, 3);
  EXPECT_EQ(s.rows, 2);
  ASSERT_EQ(s.lines.size(), 2u);
  for (const auto& row : s.lines) {
    ASSERT_EQ(row.size(), 3u);
    for (const Cell& c : row) {
      EXPECT_EQ(c.ch, U' ');
      EXPECT_EQ(kind_of(c.fg), ColourKind::Default);
      EXPECT_EQ(c.bg, 0x03000000u);
      EXPECT_EQ(c.flags, 0);
    }
  }
  EXPECT_EQ(s.title, "");
  EXPECT_EQ(s.cursor_col, 0);
  EXPECT_EQ(s.cursor_row, 0);
  EXPECT_EQ(s.cursor_visible, 1);
  EXPECT_EQ(s.cursor_shape, kBlock);
  EXPECT_TRUE(Screen::blank(0, 0).lines.empty());
}

TEST(BridgeTerm, APackedColourIsItsKindThenThreeValueBytes) {
  EXPECT_EQ(pack(ColourKind::Rgb, 12, 34, 56), 0x020C2238u);
  EXPECT_EQ(pack(ColourKind::Indexed, 9), 0x01090000u);
  EXPECT_EQ(pack(ColourKind::Named, 4), 0x00040000u);
  EXPECT_EQ(kind_of(pack(ColourKind::Rgb, 255, 255, 255)), ColourKind::Rgb);
}

}  // namespace
}  // namespace ombric_bridge::term
