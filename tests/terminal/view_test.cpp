// The terminal view: grid sizing, the wheel's remainder, what wheel lines send, mouse reports, colours, the
// box-drawing table, and screens painted on a headless toolkit into a recording painter.
#include "tarnel_fe/terminal/view.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "support/chrome_rig.hpp"
#include "tarnel_fe/terminal.hpp"
#include "tarnel_fe/theme/fonts.hpp"

namespace tarnel_fe::terminal::view_testing {
namespace {

namespace core = terminal::core;
namespace view = terminal::view;
using chrome_testing::ChromePainter;
using chrome_testing::HeadlessToolkit;
using theme::Rgba8;

// Checks the view's pure functions against expected values, then its painting and pointer handling
// through ViewRig. A test feeds bytes to the rig's terminal, runs a frame on the headless toolkit,
// and reads the fills, strokes and texts that the painter recorded, or the terminal's selection.
// One frame runs before the first feed, because it resizes the 24 by 80 terminal to the 10 lines
// of 40 columns that fit the rig's rectangle, so the text lands in the grid that is painted.
// Pointer tests also depend on the order and timing of their frames.
TEST(TerminalView, GridHoldsAtLeastTwoColumnsAndOneLine) {
  struct Case {
    float w, h, cell;
    view::Grid want;
  };
  // The expected grid is lines, columns, cell width. Lines are 16 units high and both counts round
  // down: 713 / 7.2 is 99.03, so 99 columns, and 495.9 / 16 is 30.99, so 30 lines. A 10 by 10 area
  // would give no line and one column, and is raised to one and two. A cell width of 0.1 is raised
  // to 1 before the division, which gives 100 columns rather than 1000.
  for (const Case& c : std::vector<Case>{{700, 480, 7, {30, 100, 7}},
                                         {10, 10, 7, {1, 2, 7}},
                                         {0, 0, 7, {1, 2, 7}},
                                         {713, 495.9f, 7.2f, {30, 99, 7}},
                                         {100, 100, 0.1f, {6, 100, 1}}}) {
    EXPECT_EQ(view::grid(c.w, c.h, c.cell), c.want) << c.w << "x" << c.h;
  }
}

// The caller has to hand each remainder to the next call, or slow wheel movement shorter than a
// line would never add up to one.
TEST(TerminalView, WheelCarriesTheRemainderAndIgnoresNonFiniteMovement) {
  const view::Wheel first = view::wheel(0, 10);
  EXPECT_EQ(first.lines, 0);
  EXPECT_FLOAT_EQ(first.remainder, 10);
  // 10 carried plus 10 new is 20, which is one line of 16 with 4 left over.
  const view::Wheel second = view::wheel(first.remainder, 10);
  EXPECT_EQ(second.lines, 1);
  EXPECT_FLOAT_EQ(second.remainder, 4);
  // Toward zero both ways.
  const view::Wheel down = view::wheel(0, -40);
  // -40 / 16 is -2.5. Rounding down instead of toward zero would give -3 lines with a remainder of
  // 8, so the wheel would feel different in the two directions.
  EXPECT_EQ(down.lines, -2);
  EXPECT_FLOAT_EQ(down.remainder, -8);
  for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity()}) {
    // Bad movement must leave the carried 4 as it was. A NaN that got into the remainder would
    // spoil every later sum.
    const view::Wheel w = view::wheel(4, bad);
    EXPECT_EQ(w.lines, 0);
    EXPECT_FLOAT_EQ(w.remainder, 4);
    // A remainder that is already bad has to recover as well, so here the bad value is the first
    // argument.
    EXPECT_TRUE(std::isfinite(view::wheel(bad, 20).remainder));
  }
}

TEST(TerminalView, WheelLinesReportScrollOrSendArrows) {
  // Arrow keys need both flags: the second table row has the alternate screen alone, and there the
  // lines come back as an ordinary scroll.
  const std::uint32_t alt = core::kAltScreen | core::kAlternateScroll;
  struct Case {
    std::uint32_t mode;
    int lines;
    bool reporting;
    std::string bytes;
    int scroll;
  };
  // A result carries either bytes for the program or lines to scroll, not both. Positive lines go
  // up (arrow A, button 64) and negative ones down (arrow B, button 65), with one sequence for
  // each line. Application cursor mode changes the arrow prefix from ESC [ to ESC O.
  for (const Case& c : std::vector<Case>{
           {0, 3, false, "", 3},
           {core::kAltScreen, -2, false, "", -2},
           {alt, 2, false, "\x1b[A\x1b[A", 0},
           {alt | core::kAppCursor, 2, false, "\x1bOA\x1bOA", 0},
           {alt | core::kAppCursor, -1, false, "\x1bOB", 0},
           {core::kMouseClick | core::kSgrMouse, 2, true, "\x1b[<64;4;2M\x1b[<64;4;2M", 0},
           {core::kMouseClick | core::kSgrMouse, -1, true, "\x1b[<65;4;2M", 0},
           {0, 0, false, "", 0},
       }) {
    const view::Scroll s = view::scroll(c.mode, c.lines, c.reporting, 3, 1);
    EXPECT_EQ(s.bytes, c.bytes) << c.mode << " " << c.lines;
    EXPECT_EQ(s.lines, c.scroll) << c.mode << " " << c.lines;
  }
}

TEST(TerminalView, ReportsInSgrAndLegacyForms) {
  // The arguments after the mode are button, column, line and pressed. The SGR form keeps the
  // button number on release and tells the two apart by the final letter, M for a press and m for
  // a release.
  EXPECT_EQ(view::report(core::kSgrMouse, 0, 0, 0, true), "\x1b[<0;1;1M");
  EXPECT_EQ(view::report(core::kSgrMouse, 0, 0, 0, false), "\x1b[<0;1;1m");
  // Column 299 is sent as 300 in decimal, which the one-byte legacy form below cannot hold.
  EXPECT_EQ(view::report(core::kSgrMouse, 32, 299, 9, true), "\x1b[<32;300;10M");
  const std::string press = view::report(0, 0, 4, 2, true);
  EXPECT_EQ(press, std::string("\x1b[M") + char(32) + char(37) + char(35));
  const std::string release = view::report(0, 0, 300, 400, false);
  ASSERT_EQ(release.size(), 6u);
  EXPECT_EQ(static_cast<unsigned char>(release[3]), 35);
  EXPECT_EQ(static_cast<unsigned char>(release[4]), 255);
  EXPECT_EQ(static_cast<unsigned char>(release[5]), 255);
}

TEST(TerminalView, ColoursResolveFromTheCubeRampThemeAndProgram) {
  core::Term term(4, 10);
  // Both themes run through the same checks, since the cube, the grey ramp and direct RGB colours
  // must not depend on the palette.
  for (const theme::Palette* p : {&theme::LIGHT, &theme::DARK}) {
    // Against the xterm formula: level k is 0 or 55 + 40k.
    for (std::uint16_t i = 16; i < 232; ++i) {
      const auto level = [](int k) { return k == 0 ? 0 : 55 + 40 * k; };
      // The index less 16 is a three-digit number in base 6, red first. For 196, n is 180, so the
      // digits are 5, 0, 0 and the colour is 255, 0, 0.
      const int n = i - 16;
      const Rgba8 want{std::uint8_t(level(n / 36)), std::uint8_t(level(n / 6 % 6)), std::uint8_t(level(n % 6)), 255};
      ASSERT_EQ(view::resolve(core::Colour::of(i), term, *p), want) << i;
    }
    EXPECT_EQ(view::resolve(core::Colour::of(196), term, *p), (Rgba8{255, 0, 0, 255}));
    // The grey ramp starts at index 232 with level 8 and rises by 10: 8 + 10 * (240 - 232) = 88.
    EXPECT_EQ(view::resolve(core::Colour::of(240), term, *p), (Rgba8{88, 88, 88, 255}));
    EXPECT_EQ(view::resolve(core::Colour::of(core::Rgb{1, 2, 3}), term, *p), (Rgba8{1, 2, 3, 255}));
    // Dim colours are the normal ones; the bright and dim foregrounds the foreground.
    EXPECT_EQ(view::resolve(core::Colour::of(core::kDimBlack + 1), term, *p),
              view::resolve(core::Colour::of(1), term, *p));
    EXPECT_EQ(view::resolve(core::Colour::of(core::kDimForeground), term, *p),
              view::resolve(core::Colour::of(core::kForeground), term, *p));
  }
  // Index 15, nominally bright white, comes from the theme. In the light one it is dark, so that
  // it can be read on the white background.
  EXPECT_EQ(view::resolve(core::Colour::of(15), term, theme::LIGHT), (Rgba8{0x1D, 0x1D, 0x21, 255}));
  EXPECT_EQ(view::resolve(core::Colour::of(15), term, theme::DARK), (Rgba8{255, 255, 255, 255}));
  EXPECT_EQ(view::resolve(core::Colour::of(core::kBackground), term, theme::LIGHT), (Rgba8{255, 255, 255, 255}));
  EXPECT_EQ(view::resolve(core::Colour::of(core::kForeground), term, theme::DARK), (Rgba8{0xF2, 0xF2, 0xF5, 255}));
  // A program's own colours win.
  std::vector<core::Event> events;
  // OSC 4 sets one palette entry and OSC 11 the background, each ended by BEL. The overrides live
  // in the terminal, so they hold whichever palette is passed in.
  term.feed("\x1b]4;196;rgb:12/34/56\x07\x1b]11;rgb:01/02/03\x07", events);
  EXPECT_EQ(view::resolve(core::Colour::of(196), term, theme::LIGHT), (Rgba8{0x12, 0x34, 0x56, 255}));
  EXPECT_EQ(view::resolve(core::Colour::of(core::kBackground), term, theme::DARK), (Rgba8{1, 2, 3, 255}));
}

TEST(TerminalView, BoxTableArmsMeetTheirNeighbours) {
  // The digits are the arms up, right, down and left; 0 is no arm, 1 light, 2 heavy and 3 double.
  // The corner U+250C has right and down arms, hence 0110.
  EXPECT_EQ(view::box_arms(U'\u2500'), "0101");
  EXPECT_EQ(view::box_arms(U'\u2503'), "2020");
  EXPECT_EQ(view::box_arms(U'\u250C'), "0110");
  EXPECT_EQ(view::box_arms(U'\u2550'), "0303");
  EXPECT_EQ(view::box_arms(U'\u256C'), "3333");
  EXPECT_EQ(view::box_arms(U'\u2574'), "0001");
  // Mixed weights show that the order is right before left: this character is heavy to the right
  // and light to the left.
  EXPECT_EQ(view::box_arms(U'\u257C'), "0201");
  EXPECT_EQ(view::box_arms(U'\u256D'), view::box_arms(U'\u250C'));
  EXPECT_EQ(view::box_arms(U'\u2570'), view::box_arms(U'\u2514'));
  EXPECT_EQ(view::box_arms(U'\u2572'), "----");
  EXPECT_EQ(view::box_arms(U'x'), "");
  // Every entry is four digits or the diagonals' dashes, and the dashed lines match the solid ones.
  for (char32_t c = 0x2500; c <= 0x257F; ++c) {
    const std::string_view a = view::box_arms(c);
    ASSERT_EQ(a.size(), 4u);
    // The three diagonals hold dashes instead of digits, so only their length is checked.
    if (c >= 0x2571 && c <= 0x2573) continue;
    for (const char d : a) EXPECT_TRUE(d >= '0' && d <= '3') << std::hex << unsigned(c);
  }
  // The dashed characters repeat in the order light horizontal, heavy horizontal, light vertical,
  // heavy vertical, the same as the four solid lines from U+2500. U+2509 is 5 past the start, and
  // 5 % 4 = 1 leads to U+2501.
  for (char32_t c = 0x2504; c <= 0x250B; ++c) EXPECT_EQ(view::box_arms(c), view::box_arms(0x2500 + (c - 0x2504) % 4));
  for (char32_t c = 0x254C; c <= 0x254F; ++c) EXPECT_EQ(view::box_arms(c), view::box_arms(0x2500 + (c - 0x254C)));
}

// A started session without a shell: the view writes to a queue no loop reads.
struct ViewRig {
  HeadlessToolkit toolkit{1000, 800};
  ChromePainter painter;
  Live live;
  // Exactly 40 columns of 7 by 10 lines of 16, so one more unit of width does not yet make a
  // column.
  layout::Rect rect{20, 30, 20 + 7 * 40, 30 + 16 * 10};

  ViewRig() {
    live.input = std::make_shared<core::Sender>();
    live.term = std::make_shared<core::Locked>(24, 80);
    live.events = std::make_shared<Events>();
  }
  void feed(std::string_view bytes) {
    // The events are dropped here; these tests look only at the terminal's state and the painting.
    std::vector<core::Event> events;
    live.term->term.feed(bytes, events);
  }
  void frame(bool focused, float x = 0, float y = 0) {
    // Clearing first means the records hold one frame only, so tests can count texts and strokes
    // exactly.
    painter.clear();
    toolkit.frame(x, y, false, [&] { view::show(painter, rect, live, focused, "", theme::LIGHT); });
  }
};

TEST(TerminalView, ShowSizesThePtyOnlyWhenTheGridChanges) {
  ViewRig rig;
  rig.frame(true);
  EXPECT_EQ(rig.live.size, (core::Size{10, 40, 7, 16}));
  EXPECT_EQ(rig.live.term->term.cols(), 40);
  EXPECT_EQ(rig.live.term->term.lines(), 10);
  // Less than a cell wider: nothing changes; a cell more resizes.
  rig.rect.x1 += 6;
  rig.frame(true);
  EXPECT_EQ(rig.live.size.cols, 40);
  // 286 / 7 still rounds down to 40 columns; at 287 the 41st fits whole.
  rig.rect.x1 += 1;
  rig.frame(true);
  EXPECT_EQ(rig.live.size.cols, 41);
  EXPECT_EQ(rig.live.term->term.cols(), 41);
}

TEST(TerminalView, ALineWithOneRedWordIsThreeRuns) {
  ViewRig rig;
  rig.frame(false);
  // The cursor is hidden first so that it adds nothing to the painting.
  rig.feed("\x1b[?25lhello \x1b[31mred\x1b[0m world");
  // The counter runs on across frames, so the test compares the difference.
  const std::uint64_t before = view::runs_painted();
  rig.frame(false);
  EXPECT_EQ(view::runs_painted() - before, 3u);
  ASSERT_EQ(rig.painter.texts.size(), 3u);
  EXPECT_EQ(rig.painter.texts[0].text, "hello ");
  // Laid out in the terminal's own family at 12 points.
  EXPECT_EQ(rig.painter.texts[0].style.family(), theme::fonts::TERMINAL);
  EXPECT_EQ(rig.painter.texts[0].style.size, 12);
  // The blank after the word stays in the red run although the colour was reset before it, as a
  // blank shows no foreground. This saves a fourth run.
  EXPECT_EQ(rig.painter.texts[1].text, "red ");
  EXPECT_EQ(rig.painter.texts[1].colour, (Rgba8{0xC4, 0x26, 0x2E, 255}));
  // Blanks after the last word continue its run.
  EXPECT_EQ(rig.painter.texts[2].text.substr(0, 6), "world ");
  // The runs before it take 6 and 4 cells, so the third starts at column 10.
  EXPECT_FLOAT_EQ(rig.painter.texts[2].x, rig.rect.x0 + 10 * 7);
}

// The union of fills inside a rectangle covers it whole: its area equals the covered area of a pixel grid.
bool covered(const std::vector<ChromePainter::Fill>& fills, float x0, float y0, float x1, float y1) {
  // Sampling is at the centres of half-unit squares. The fills count as half-open, so two that
  // just touch leave no gap, while a missing strip half a unit wide is found.
  for (float y = y0 + 0.25f; y < y1; y += 0.5f) {
    for (float x = x0 + 0.25f; x < x1; x += 0.5f) {
      const bool in = std::ranges::any_of(
          fills, [&](const auto& f) { return f.rect.x0 <= x && x < f.rect.x1 && f.rect.y0 <= y && y < f.rect.y1; });
      if (!in) return false;
    }
  }
  return true;
}

TEST(TerminalView, BoxCharactersJoinAcrossCellsAndRoundedCornersDrawSquare) {
  ViewRig rig;
  rig.frame(false);
  // Line 0: ┌─; line 1: │ under the corner.
  rig.feed("\x1b[?25l\u250C\u2500\r\n\u2502");
  rig.frame(false);
  // Box characters are painted as fills and not as font glyphs, so no text is recorded.
  EXPECT_TRUE(rig.painter.texts.empty());
  // The middle of the first cell, rounded to whole units: 23.5 becomes 24 across and 38 stays 38
  // down. The arms are centred here, half a unit to either side.
  const float x0 = rig.rect.x0, y0 = rig.rect.y0, cx = std::round(x0 + 3.5f), cy = std::round(y0 + 8);
  // The corner's right arm runs on into the line's left arm; the down arm into the bar below.
  EXPECT_TRUE(covered(rig.painter.fills, cx + 0.5f, cy - 0.5f, x0 + 14, cy + 0.5f));
  EXPECT_TRUE(covered(rig.painter.fills, cx - 0.5f, cy, cx + 0.5f, y0 + 32));
  const auto corner = rig.painter.fills;
  // ESC [ H moves home, so the rounded corner replaces the square one in the same cell. The frame
  // must then give the same rectangles in the same order.
  rig.feed("\x1b[H\u256D");
  rig.frame(false);
  EXPECT_EQ(rig.painter.fills.size(), corner.size());
  for (std::size_t i = 0; i < corner.size(); ++i) EXPECT_EQ(rig.painter.fills[i].rect, corner[i].rect);
}

TEST(TerminalView, BlockCursorIsInvertedWithTheKeyboardHollowWithoutAndHiddenScrolledBack) {
  ViewRig rig;
  rig.frame(true);
  rig.feed("ab");
  const Rgba8 fg{0x1D, 0x1D, 0x21, 255};
  // Two letters leave the cursor in column 2, which spans 14 to 21 units from the left edge.
  const layout::Rect cell{rig.rect.x0 + 14, rig.rect.y0, rig.rect.x0 + 21, rig.rect.y0 + 16};
  rig.frame(true);
  EXPECT_TRUE(std::ranges::any_of(rig.painter.fills, [&](const auto& f) { return f.rect == cell && f.colour == fg; }));
  EXPECT_TRUE(rig.painter.strokes.empty());
  rig.frame(false);
  EXPECT_FALSE(std::ranges::any_of(rig.painter.fills, [&](const auto& f) { return f.rect == cell; }));
  ASSERT_EQ(rig.painter.strokes.size(), 1u);
  // The outline is inset by half a unit, which keeps a stroke one unit wide inside the cell.
  EXPECT_EQ(rig.painter.strokes[0].rect, (layout::Rect{cell.x0 + 0.5f, cell.y0 + 0.5f, cell.x1 - 0.5f, cell.y0 + 15.5f}));
  // Scrolled back with the keyboard: no cursor at all.
  std::string lines;
  // 30 new lines in a grid of 10 push text into the history; without it there would be nothing to
  // scroll back to.
  for (int i = 0; i < 30; ++i) lines += "\r\nline";
  rig.feed(lines);
  rig.live.term->term.scroll_display(5);
  rig.frame(true);
  EXPECT_TRUE(rig.painter.strokes.empty());
  // No fill anywhere may have the foreground colour, which also catches a block painted on a wrong
  // line.
  EXPECT_FALSE(std::ranges::any_of(rig.painter.fills, [&](const auto& f) { return f.colour == fg; }));
}

// The pointer over column `col` of line `line` (cell centres).
std::pair<float, float> cell_centre(const ViewRig& rig, int line, int col) {
  return {rig.rect.x0 + 7.0f * col + 3.5f, rig.rect.y0 + 16.0f * line + 8};
}

TEST(TerminalView, ClicksSelectAWordThenLinesAndASingleClickClears) {
  EXPECT_EQ(view::click_kind(1), core::SelectKind::Simple);
  EXPECT_EQ(view::click_kind(2), core::SelectKind::Word);
  EXPECT_EQ(view::click_kind(3), core::SelectKind::Lines);
  EXPECT_EQ(view::click_kind(4), core::SelectKind::Lines);
  ViewRig rig;
  rig.frame(false);
  rig.feed("echo hello world\r\nnext");
  // Column 7 is the first l of "hello", inside the word and away from its ends.
  const auto [cx, cy] = cell_centre(rig, 0, 7);
  const float x = cx, y = cy;
  // A click takes two frames, one with the button down and one with it up, at the same point. The
  // toolkit counts repeated clicks, so the calls below have to follow one another closely.
  const auto click = [&] {
    rig.toolkit.frame(x, y, true, [&] { view::show(rig.painter, rig.rect, rig.live, false, "", theme::LIGHT); });
    rig.toolkit.frame(x, y, false, [&] { view::show(rig.painter, rig.rect, rig.live, false, "", theme::LIGHT); });
  };
  click();
  // A single click that did not move leaves no selection behind.
  EXPECT_EQ(rig.live.term->term.selection_text(), std::nullopt);
  click();
  EXPECT_EQ(rig.live.term->term.selection_text(), "hello");
  click();
  EXPECT_EQ(rig.live.term->term.selection_text(), "echo hello world");
  // Long after, a click is a single one again and clears.
  rig.toolkit.frame(x, y, false, [&] { view::show(rig.painter, rig.rect, rig.live, false, "", theme::LIGHT); }, 2.0f);
  // Without the pause of two seconds this would count as a fourth click, which selects lines just
  // as the third does.
  click();
  EXPECT_EQ(rig.live.term->term.selection_text(), std::nullopt);
}

TEST(TerminalView, ADragStartsAtThePressAndOneBegunWithADoubleClickGrowsByWords) {
  ViewRig rig;
  rig.frame(false);
  rig.feed("alpha beta gamma delta");
  // The frame time can be set so that a long pause separates one gesture from the click count of
  // the last.
  const auto show = [&](float px, float py, bool down, float dt = 1.0f / 60) {
    rig.toolkit.frame(
        px, py, down, [&] { view::show(rig.painter, rig.rect, rig.live, false, "", theme::LIGHT); }, dt);
  };
  // A plain drag from the middle of "beta" to the middle of "gamma": from the press cell, not where the drag
  // passed the threshold.
  const auto [x0, y0] = cell_centre(rig, 0, 7);
  const auto [x1, y1] = cell_centre(rig, 0, 13);
  show(x0, y0, true);
  // One cell to the right is enough to begin the drag. A selection anchored here and not at the
  // press would start at column 8 and give "ta gam".
  show(x0 + 7, y0, true);
  show(x1, y1, true);
  show(x1, y1, false);
  EXPECT_EQ(rig.live.term->term.selection_text(), "eta gam");
  // Double click on "alpha", then drag into "gamma": whole words.
  show(x0, y0, false, 2.0f);
  const auto [xa, ya] = cell_centre(rig, 0, 2);
  show(xa, ya, true);
  show(xa, ya, false);
  // The second press selects the word at once, before the release, and the button stays down for
  // the drag that follows.
  show(xa, ya, true);
  EXPECT_EQ(rig.live.term->term.selection_text(), "alpha");
  // Column 13 is in the middle of "gamma", yet the selection takes the whole word, because the
  // drag keeps the kind of selection it began with.
  show(x1, y1, true);
  show(x1, y1, false);
  EXPECT_EQ(rig.live.term->term.selection_text(), "alpha beta gamma");
}

TEST(TerminalView, AProgramBackgroundFillsThePaddingToo) {
  ViewRig rig;
  rig.frame(false);
  // With no colour set by the program, the padded rectangle must not come first. The test for
  // empty guards the index.
  EXPECT_TRUE(rig.painter.fills.empty() || rig.painter.fills[0].rect != (layout::Rect{6, 20, 314, 200}));
  rig.feed("\x1b]11;rgb:10/20/30\x07");
  rig.frame(false);
  ASSERT_FALSE(rig.painter.fills.empty());
  // The fill reaches 14 units beyond the grid at the sides and 10 above and below. It has to be
  // the first fill, or it would cover what is painted before it.
  EXPECT_EQ(rig.painter.fills[0].rect, (layout::Rect{6, 20, 314, 200}));
  EXPECT_EQ(rig.painter.fills[0].colour, (Rgba8{0x10, 0x20, 0x30, 255}));
}

}  // namespace
}  // namespace tarnel_fe::terminal::view_testing
