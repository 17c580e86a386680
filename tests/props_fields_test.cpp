// The inspector's field widgets: rich text and its key caps, chips, captions, key/value rows, checks, radios,
// buttons, list rows, the pick well, the option menu, section headers, the scrub display, the line under a
// field and the small painters; headless with a recording painter, and one picture of them all through ImGui's
// OpenGL 3 backend in both palettes.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_internal.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/chrome_rig.hpp"
#include "support/gl.hpp"
#include "support/golden.hpp"
#include "tarnel_fe/props/expr.hpp"
#include "tarnel_fe/props/fields.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"

namespace tarnel_fe::props::fields {
namespace {

namespace vr = viewport::renderer;
using chrome_testing::ChromePainter;
using chrome_testing::HeadlessToolkit;

// The tests read the light palette through this; the picture test at the end asks for both
// palettes itself.
const vr::Palette& fl_light() { return vr::palette_of(false); }
// The painter records premultiplied colours, so each palette colour goes through this before it is
// compared with a recorded one.
vr::Rgba8 fl_pm(vr::Colour c) { return vr::premultiplied(c); }

// Twelve-point text on rows 15 high; the row mode test relies on the 15 when it checks a galley's
// height.
constexpr theme::TypeStyle FL_SMALL{12, 15, 400, theme::Face::Sans};
// Two unlike colours, so a run's colour shows whether it was laid out as normal or as bold text.
constexpr vr::Rgba8 FL_NORMAL{10, 20, 30, 255}, FL_BOLD{200, 100, 50, 255};

// The texts a painter was asked to paint, joined.
std::string fl_painted(const ChromePainter& p) {
  // The pieces are joined without a separator, so a text painted in several runs compares equal to
  // the whole string.
  std::string out;
  for (const auto& t : p.texts) out += t.text;
  return out;
}

// Finds the first recorded text equal to the whole argument, not one that merely contains it. The
// pointer leads into the painter's own list, so look the text up again after the painter has been
// cleared or has painted more.
const ChromePainter::Text* fl_text(const ChromePainter& p, std::string_view text) {
  for (const auto& t : p.texts)
    if (t.text == text) return &t;
  return nullptr;
}

// ---- rich text ----

TEST(RichText, KeyCapsBoldRunsAndDroppedBrackets) {
  // The painter measures 7 points for each character, which is where the expected positions come
  // from. "Press " is 6 characters, so the first cap starts at 42. A one-letter key would need 7 +
  // 6 = 13 and is raised to 16, so the second cap starts at 58 and the galley ends at 74.
  ChromePainter painter;
  const auto& pal = fl_light();
  // Two caps side by side after "Press ": each as wide as its key + 6, at least 16.
  const RichGalley keys = rich(painter, "Press [[\u2318]][[K]]", FL_SMALL, FL_NORMAL, FL_BOLD, RowMode::Any, 0, 400);
  // The checks below index both caps, so a wrong count has to stop the test here.
  ASSERT_EQ(keys.keys.size(), 2u);
  // The galley's text leaves the key caps out; they are kept apart in `keys`.
  EXPECT_EQ(keys.text(), "Press ");
  EXPECT_FLOAT_EQ(keys.keys[0].x, 42);
  EXPECT_FLOAT_EQ(keys.keys[0].width, 16);
  EXPECT_FLOAT_EQ(keys.keys[1].x, 58);
  EXPECT_FLOAT_EQ(keys.keys[0].centre_y, keys.keys[1].centre_y);
  EXPECT_FLOAT_EQ(keys.size[0], 74);
  // Painting at x 100 moves the caps to 142 … 158 and 158 … 174, the ranges the fill counts below
  // use.
  paint_rich(painter, keys, pal, {100, 50});
  const auto* cmd = fl_text(painter, "\u2318");
  const auto* k = fl_text(painter, "K");
  ASSERT_TRUE(cmd && k);
  // One glyph is 7 wide, so a smaller distance would mean that the two key letters overlap.
  EXPECT_GE(k->x, cmd->x + 7);
  // Each cap's body lies in its own room.
  std::size_t in_first = 0, in_second = 0;
  // Each comparison adds 0 or 1, so the sums count the fills that lie wholly within one cap's
  // range. A fill that crosses 158 counts for neither.
  for (const auto& f : painter.fills) {
    in_first += f.rect.x0 >= 142 && f.rect.x1 <= 158;
    in_second += f.rect.x0 >= 158 && f.rect.x1 <= 174;
  }
  EXPECT_GT(in_first, 0u);
  EXPECT_GT(in_second, 0u);

  // An unclosed "**" bolds the rest, in weight 600 and the second colour.
  const RichGalley bold = rich(painter, "a **b c", FL_SMALL, FL_NORMAL, FL_BOLD, RowMode::Any, 0, 400);
  // The markers themselves belong to no run: the text before "**" is one run and everything after
  // it the other.
  ASSERT_EQ(bold.runs.size(), 2u);
  EXPECT_EQ(bold.runs[0].text, "a ");
  EXPECT_EQ(bold.runs[0].colour, FL_NORMAL);
  EXPECT_EQ(bold.runs[1].text, "b c");
  EXPECT_EQ(bold.runs[1].style.weight, 600);
  EXPECT_EQ(bold.runs[1].colour, FL_BOLD);

  // "[[" without "]]" is dropped and the rest is ordinary text.
  const RichGalley open = rich(painter, "x [[y z", FL_SMALL, FL_NORMAL, FL_BOLD, RowMode::Any, 0, 400);
  EXPECT_TRUE(open.keys.empty());
  EXPECT_EQ(open.text(), "x y z");

  // A normal weight snaps to the nearest of 400 … 700.
  struct WeightRow {
    std::uint16_t in, out;
  };
  // 300 and 900 lie outside the range and end at its limits. 520 is 20 from 500 and 80 from 600;
  // 660 is 40 from 700 and 60 from 600.
  for (const WeightRow row : {WeightRow{300, 400}, WeightRow{520, 500}, WeightRow{660, 700}, WeightRow{900, 700}}) {
    theme::TypeStyle s = FL_SMALL;
    s.weight = row.in;
    EXPECT_EQ(rich(painter, "w", s, FL_NORMAL, FL_BOLD, RowMode::Any, 0, 100).runs.at(0).style.weight, row.out)
        << row.in;
  }
}

TEST(RichText, RowModesWrapAndCut) {
  ChromePainter painter;
  // One layout request and its answer. `rows` is the limit handed to the layout and is 0 for
  // RowMode::Any, which has no limit; `want_rows` is the number of rows that come out.
  struct ModeRow {
    std::string_view text;
    RowMode mode;
    std::size_t rows;
    float width;
    std::size_t want_rows;
    std::string_view want_text;
  };
  // At 7 points a character, 56 holds 8 characters: "one two" fits with 49, and "three" would make
  // it 91. A width of 35 leaves room for four letters and the "…". In 49 points "ab cd" is cut
  // without its trailing space, although the space would still fit.
  const ModeRow table[] = {
      {"one two three", RowMode::Any, 0, 56, 2, "one twothree"},
      {"one two three", RowMode::Any, 0, 1000, 1, "one two three"},
      {"line\nbreak", RowMode::Any, 0, 1000, 2, "linebreak"},
      // One row cut anywhere: the longest start that fits with "…".
      {"abcdefghij", RowMode::One, 1, 35, 1, "abcd\u2026"},
      {"ab cd ef gh", RowMode::One, 1, 49, 1, "ab cd\u2026"},
      {"fits", RowMode::One, 1, 35, 1, "fits"},
      // At most two rows: the second ends in "…".
      {"aaa bbb ccc", RowMode::AtMost, 2, 28, 2, "aaabbb\u2026"},
  };
  for (const ModeRow& row : table) {
    const RichGalley g = rich(painter, row.text, FL_SMALL, FL_NORMAL, FL_BOLD, row.mode, row.rows, row.width);
    EXPECT_EQ(g.rows, row.want_rows) << row.text;
    // Rows are joined with nothing between them, and the space or line break at which a row ended
    // is gone, hence "one twothree" and "linebreak".
    EXPECT_EQ(g.text(), row.want_text) << row.text;
    EXPECT_FLOAT_EQ(g.size[1], 15.0f * float(row.want_rows)) << row.text;
    // The width is a firm limit for the modes that cut. With RowMode::Any a single word wider than
    // the width may stick out, as the next test allows.
    if (row.mode != RowMode::Any) {
      EXPECT_LE(g.size[0], row.width) << row.text;
    }
  }
}

TEST(RichText, WrappedRowsKeepEveryWordAndTheirWidth) {
  // Against a plain greedy wrap of the words: every word once, in order, rows no wider than the width unless a
  // row holds a single word.
  ChromePainter painter;
  // The fixed seed repeats the same words on every run, so a failing round can be reproduced with
  // the same standard library.
  std::mt19937 rng(7);
  // A word of 9 letters is 63 wide and the width can be as small as 20, so words too wide for any
  // row do come up.
  std::uniform_int_distribution<int> length(1, 9), count(1, 14), wide(20, 120);
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> words(static_cast<std::size_t>(count(rng)));
    std::string text;
    for (auto& w : words) {
      // All words of a round use one letter, and the letter changes from round to round; the
      // lengths and the order of the breaks are what differ within a round.
      w = std::string(static_cast<std::size_t>(length(rng)), char('a' + round % 26));
      text += (text.empty() ? "" : " ") + w;
    }
    const float width = float(wide(rng));
    const RichGalley g = rich(painter, text, FL_SMALL, FL_NORMAL, FL_BOLD, RowMode::Any, 0, width);
    // The greedy answer.
    std::vector<std::string> rows{""};
    for (const auto& w : words) {
      // The 1 stands for the space before the word. A row that comes out exactly as wide as the
      // width is kept. An empty row takes the word whatever its length, which is how an overlong
      // word gets a row of its own.
      if (!rows.back().empty() && 7.0f * float(rows.back().size() + 1 + w.size()) > width) rows.emplace_back();
      rows.back() += (rows.back().empty() ? "" : " ") + w;
    }
    // The number of rows is compared before the joined text, because the join hides where the
    // breaks fell.
    ASSERT_EQ(g.rows, rows.size()) << text << " at " << width;
    std::string joined;
    for (const auto& r : rows) joined += r;
    ASSERT_EQ(g.text(), joined) << text;
    // The galley is as wide as its widest row and not as the width it was given; an overlong word
    // can make it wider than that.
    float widest = 0;
    for (const auto& r : rows) widest = std::max(widest, 7.0f * float(r.size()));
    EXPECT_FLOAT_EQ(g.size[0], widest) << text;
    for (const fields::Run& run : g.runs) {
      // A run with a space holds more than one word and could have been broken there, so it must
      // end within the width. A run of one word may go past it.
      if (run.text.find(' ') != std::string::npos) {
        EXPECT_LE(run.at[0] + 7.0f * float(run.text.size()), width) << text;
      }
    }
  }
}

// ---- chips, captions, key/value rows ----

TEST(FieldChips, GeometryAndColoursByKind) {
  const auto& pal = fl_light();
  // What one kind of chip should look like. An empty `fill` means that nothing is filled, and
  // `text_x` counts from the chip's left edge.
  struct ChipRow {
    ChipKind kind;
    float width;
    std::optional<std::string_view> icon;
    vr::Colour ink;
    std::optional<vr::Colour> fill;
    float text_x;
  };
  // "abc" is 21 wide. Without an icon there are 7 points on each side, which makes 21 + 14. An
  // icon moves the text 16 further right, from 7 to 23, which makes 21 + 30.
  const ChipRow table[] = {
      {ChipKind::Ok, 21 + 30, "s-ok", pal.ok, std::nullopt, 23},
      {ChipKind::Under, 21 + 30, "s-under", pal.accent_ink, pal.accent_wash, 23},
      {ChipKind::Plain, 21 + 14, std::nullopt, pal.ink_muted, std::nullopt, 7},
      {ChipKind::Error, 21 + 30, "s-error", pal.error, pal.error_tint, 23},
      {ChipKind::Warning, 21 + 30, "s-warning", pal.warning, pal.warning_tint, 23},
  };
  for (const ChipRow& row : table) {
    ChromePainter painter;
    // The last two arguments are the left edge and the middle height: a chip 18 high around 40
    // runs from 31 to 49.
    const layout::Rect r = chip(painter, row.kind, "abc", pal, 10, 40);
    EXPECT_FLOAT_EQ(r.width(), row.width);
    EXPECT_FLOAT_EQ(r.y0, 31);
    EXPECT_FLOAT_EQ(r.y1, 49);
    ASSERT_EQ(painter.texts.size(), 1u);
    EXPECT_FLOAT_EQ(painter.texts[0].x, 10 + row.text_x);
    EXPECT_EQ(painter.texts[0].colour, fl_pm(row.ink));
    EXPECT_EQ(painter.icons, row.icon ? std::vector<std::string>{std::string(*row.icon)} : std::vector<std::string>{});
    ASSERT_EQ(painter.fills.size(), row.fill ? 1u : 0u);
    if (row.fill) {
      EXPECT_EQ(painter.fills[0].colour, fl_pm(*row.fill));
    }
    // The outline belongs to the plain chip alone; the other four kinds have none.
    EXPECT_EQ(painter.strokes.size(), row.kind == ChipKind::Plain ? 1u : 0u);
  }
}

TEST(FieldCaptions, LabelsCutForTheStarAndMark) {
  const auto& pal = fl_light();
  ChromePainter painter;
  // A long caption ends in "…" and leaves 13 points for the star.
  label(painter, {0, 0, 100, 20}, "A very long caption", true, false, true, pal);
  ASSERT_EQ(painter.texts.size(), 1u);
  const auto& t = painter.texts[0];
  EXPECT_TRUE(t.text.ends_with("\u2026"));
  // 100 less the 13 for the star leaves 87, which is room for 12 glyphs of 7 with the "…" among
  // them.
  EXPECT_LE(ChromePainter::width_of(t.text), 87);
  // The cut caption still ends at the right edge of its rectangle.
  EXPECT_FLOAT_EQ(t.x + ChromePainter::width_of(t.text), 100);
  EXPECT_EQ(t.colour, fl_pm(pal.ink));
  // The star is painted as a mesh and not as a glyph, so its place has to be read from the
  // vertices.
  ASSERT_EQ(painter.meshes.size(), 1u);
  // The bounds start the wrong way round, so the first vertex sets both of them.
  float star_x0 = 1e9f, star_x1 = -1e9f;
  for (const auto& v : painter.meshes[0].vertices) {
    star_x0 = std::min(star_x0, v.x);
    star_x1 = std::max(star_x1, v.x);
  }
  // The star's middle lies 8 left of the text. Its points need not be symmetric about that, hence
  // the tolerance.
  EXPECT_NEAR((star_x0 + star_x1) / 2, t.x - 8, 0.6);

  // With the formula mark: "ƒ" 3 left of the text, the star 8 left of the mark.
  painter.clear();
  label(painter, {0, 0, 100, 20}, "Depth", true, true, false, pal);
  const auto* depth = fl_text(painter, "Depth");
  const auto* mark = fl_text(painter, "\u0192");
  ASSERT_TRUE(depth && mark);
  // "Depth" is 35 wide and ends at 100, so it starts at 65. The mark is 7 wide and keeps its gap
  // of 3: 65 - 3 - 7 = 55.
  EXPECT_FLOAT_EQ(depth->x, 65);
  EXPECT_FLOAT_EQ(mark->x, 55);
  // The last flag chooses the colour: `ink` when it was set for the long caption, `ink_muted`
  // here.
  EXPECT_EQ(depth->colour, fl_pm(pal.ink_muted));
}

TEST(FieldCaptions, KeyValueRowsCentreOneRowAndTopAlignMore) {
  const auto& pal = fl_light();
  ChromePainter painter;
  // The value has the box from 10 to 40 to itself. One row of 16 in the middle of those 30 starts
  // at 10 + 7 = 17.
  const layout::Rect one = kv(painter, {0, 80, {90, 10, 300, 40}}, "Volume", "12.5", "mm\u00b3", pal);
  EXPECT_FLOAT_EQ(one.x0, 90);
  EXPECT_FLOAT_EQ(one.y0, 17);
  // The unit is painted as its own text, with a no-break space in front that keeps it on the
  // number's row.
  const auto* unit = fl_text(painter, "\u00a0mm\u00b3");
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->colour, fl_pm(pal.ink_muted));
  EXPECT_EQ(fl_text(painter, "12.5")->colour, fl_pm(pal.ink));
  // The label sits right-aligned in the label column, 20 high.
  const auto* cap = fl_text(painter, "Volume");
  ASSERT_NE(cap, nullptr);
  // "Volume" is 42 wide, so its end falls on the label column's right edge at 80.
  EXPECT_FLOAT_EQ(cap->x + 42, 80);

  painter.clear();
  // The value box is now 70 wide, which is 10 characters. "Body one, body two" needs 18 and breaks
  // into two rows, which start 3 below the top of the box instead of being centred.
  const layout::Rect two = kv(painter, {0, 80, {90, 10, 160, 40}}, "Bodies", "Body one, body two", std::nullopt, pal);
  EXPECT_FLOAT_EQ(two.y0, 13);
  EXPECT_GE(two.height(), 32);
}

// ---- checks, radios, buttons, list rows ----

// Press on the first frame, release on the second; the responses of both.
template <class Draw>
std::pair<Response, Response> fl_click(HeadlessToolkit& ui, float x, float y, Draw draw) {
  // The frame before the press draws the control with the pointer already over it and the button
  // up, so that the next frame is a fresh press on a known control. The returned pair leaves that
  // first response out. `draw` must return a Response, and it runs three times, so callers that
  // collect results have to expect three calls.
  Response a, b;
  ui.frame(x, y, false, [&] { draw(); });
  ui.frame(x, y, true, [&] { a = draw(); });
  ui.frame(x, y, false, [&] { b = draw(); });
  return {a, b};
}

TEST(FieldControls, DisabledChecksAndButtonsIgnoreClicks) {
  const auto& pal = fl_light();
  HeadlessToolkit ui;
  ChromePainter painter;
  for (const bool enabled : {true, false}) {
    const auto c = fl_click(ui, 20, 20, [&] {
      return check(painter, {10, 10, 200, 30}, "check", "Through all", false, enabled, pal);
    });
    // The click is reported in the frame of the release, which is the second response of the pair.
    EXPECT_EQ(c.second.clicked, enabled);
    const auto b = fl_click(ui, 60, 60, [&] {
      return ctl_button(painter, {50, 50, 150, 74}, "button", {std::nullopt, "Flip", false, enabled}, pal);
    });
    EXPECT_EQ(b.second.clicked, enabled);
    // A pressed enabled button is washed over.
    painter.clear();
    // The button stays down for two frames and the painter is not cleared between them, so the
    // wash is found whichever of the two frames paints it.
    ui.frame(60, 60, true, [&] { ctl_button(painter, {50, 50, 150, 74}, "button", {std::nullopt, "Flip", false, enabled}, pal); });
    ui.frame(60, 60, true, [&] { ctl_button(painter, {50, 50, 150, 74}, "button", {std::nullopt, "Flip", false, enabled}, pal); });
    const bool washed = std::ranges::any_of(painter.fills, [&](const auto& f) { return f.colour == fl_pm(pal.hover_wash); });
    EXPECT_EQ(washed, enabled);
    // Lets the button go with the pointer away from both controls, so the held press ends without
    // a click and the next pass starts with the button up.
    ui.frame(0, 0, false, [] {});
  }
}

TEST(FieldControls, CheckBoxLooks) {
  const auto& pal = fl_light();
  HeadlessToolkit ui;
  ChromePainter painter;
  // One state of the check box and its look. An empty `fill` or `outline` means that this part is
  // not painted at all.
  struct CheckRow {
    bool checked, enabled, hovered;
    std::optional<vr::Rgba8> fill, outline;
    bool tick;
    vr::Colour text;
  };
  // A checked box has a fill and a tick but no outline. Hovering an unchecked box changes its
  // outline alone. A disabled box shows neither fill nor tick even when it is checked, just a
  // faded outline.
  const CheckRow table[] = {
      {true, true, false, fl_pm(pal.accent_fill), std::nullopt, true, pal.ink},
      {false, true, false, fl_pm(pal.field_fill), fl_pm(pal.control_edge), false, pal.ink},
      {false, true, true, fl_pm(pal.field_fill), fl_pm(pal.ink_muted), false, pal.ink},
      {true, false, false, std::nullopt, theme::scaled(fl_pm(pal.control_edge), 0.45f), false, pal.ink_faint},
  };
  for (const CheckRow& row : table) {
    // The row spans 10 to 200, so 20 is on it and 500 is clear of it.
    const float at = row.hovered ? 20 : 500;
    // This empty frame brings the pointer into place. The painter is then cleared and the box
    // drawn once, so the counts below belong to a single drawing.
    ui.frame(at, 20, false, [] {});
    painter.clear();
    ui.frame(at, 20, false, [&] { check(painter, {10, 10, 200, 30}, "c", "Flip", row.checked, row.enabled, pal); });
    ASSERT_EQ(painter.fills.size(), row.fill ? 1u : 0u);
    if (row.fill) {
      EXPECT_EQ(painter.fills[0].colour, *row.fill);
      EXPECT_FLOAT_EQ(painter.fills[0].rect.width(), 14);
      EXPECT_FLOAT_EQ(painter.fills[0].radius, 4);
    }
    ASSERT_EQ(painter.strokes.size(), row.outline ? 1u : 0u);
    if (row.outline) {
      EXPECT_EQ(painter.strokes[0].colour, *row.outline);
    }
    EXPECT_EQ(painter.icons.size(), row.tick ? 1u : 0u);
    ASSERT_EQ(painter.texts.size(), 1u);
    // The text starts 22 in from the row's left edge, clear of the 14 wide box.
    EXPECT_FLOAT_EQ(painter.texts[0].x, 32);
    EXPECT_EQ(painter.texts[0].colour, fl_pm(row.text));
  }
}

TEST(FieldControls, RadioSamplesAndText) {
  const auto& pal = fl_light();
  HeadlessToolkit ui;
  // `lines` is the number of line calls the sample makes, which tells the hatched and the stroked
  // sample from the rest.
  struct SampleRow {
    Sample sample;
    float text_x;
    std::size_t lines;
  };
  for (const SampleRow row :
       {SampleRow{Sample::Solid, 54, 0}, SampleRow{Sample::Hatched, 54, 4}, SampleRow{Sample::Stroke, 54, 1},
        SampleRow{Sample::Outline, 54, 0}, SampleRow{Sample::None, 32, 0}}) {
    ChromePainter painter;
    ui.frame(500, 500, false, [&] { radio(painter, {10, 10, 200, 30}, "r", "Hatched", row.sample, false, pal); });
    ASSERT_EQ(painter.texts.size(), 1u);
    // A sample takes 22 points between the ring and the text, so without one the text moves back
    // from 54 to 32.
    EXPECT_FLOAT_EQ(painter.texts[0].x, row.text_x) << int(row.sample);
    EXPECT_EQ(painter.lines, row.lines) << int(row.sample);
  }
  // A chosen option takes clicks like any other.
  ChromePainter painter;
  const auto r = fl_click(ui, 15, 20, [&] {
    return radio(painter, {10, 10, 200, 30}, "r", "Solid", Sample::Solid, true, pal);
  });
  EXPECT_TRUE(r.second.clicked);
}

TEST(FieldControls, ButtonGroupIsCentredAndListRowsTint) {
  const auto& pal = fl_light();
  HeadlessToolkit ui;
  ChromePainter painter;
  // Icon (14) and label start 20 apart, the group centred: 20 + 28 wide in 100.
  ui.frame(500, 500, false, [&] { ctl_button(painter, {0, 0, 100, 24}, "b", {"t-plus", "Flip", true, true}, pal); });
  // The group is 48 wide, so it starts at (100 - 48) / 2 = 26 and the label 20 later at 46.
  ASSERT_EQ(painter.texts.size(), 1u);
  EXPECT_FLOAT_EQ(painter.texts[0].x, 26 + 20);
  EXPECT_EQ(painter.texts[0].colour, fl_pm(pal.accent));
  EXPECT_EQ(painter.fills.at(0).colour, fl_pm(pal.accent_tint));

  // The pointer has just moved onto the row. The first drawing is thrown away and the second is
  // the one checked, so the hover has had a frame to settle.
  painter.clear();
  ui.frame(50, 10, false, [&] { list_row(painter, {0, 0, 200, 24}, "row", "t-doc", "Bracket", "a long detail text", "12", pal); });
  painter.clear();
  ui.frame(50, 10, false, [&] { list_row(painter, {0, 0, 200, 24}, "row", "t-doc", "Bracket", "a long detail text", "12", pal); });
  ASSERT_FALSE(painter.fills.empty());
  EXPECT_EQ(painter.fills[0].colour, fl_pm(pal.field_tint));
  const auto* name = fl_text(painter, "Bracket");
  const auto* right = fl_text(painter, "12");
  ASSERT_TRUE(name && right);
  EXPECT_FLOAT_EQ(name->x, 30);
  // "12" is 14 wide and ends 6 before the row's right edge.
  EXPECT_FLOAT_EQ(right->x + 14, 194);
  // The detail follows the name 8 later, cut before the right text less 8.
  const auto detail = std::ranges::find_if(painter.texts, [](const auto& t) { return t.text.starts_with("\u00b7 "); });
  ASSERT_NE(detail, painter.texts.end());
  // "Bracket" is 49 wide, so the detail starts at 87. It has to end by 172, and the whole detail
  // would need far more than those 85 points, hence the "…".
  EXPECT_FLOAT_EQ(detail->x, 30 + 49 + 8);
  EXPECT_LE(detail->x + ChromePainter::width_of(detail->text), 194 - 14 - 8);
  EXPECT_TRUE(detail->text.ends_with("\u2026"));
}

TEST(FieldControls, LinksTakeClicksOverTheWholeRowWithTheHand) {
  const auto& pal = fl_light();
  HeadlessToolkit ui;
  ChromePainter painter;
  const auto draw = [&] { return link(painter, {10, 10, 300, 30}, "link", "Edit sketch", std::string_view("E"), pal); };
  // Far right of the text, still on the row.
  const auto r = fl_click(ui, 290, 20, draw);
  EXPECT_TRUE(r.second.clicked);
  // ImGui sets the cursor back to the arrow at the start of each frame, so after a frame this
  // reads what that frame asked for.
  EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);
  painter.clear();
  ui.frame(500, 500, false, draw);
  EXPECT_NE(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);
  // The text in `accent`, the arrow 2 after it, the key's cap 7 after the arrow.
  const auto* text = fl_text(painter, "Edit sketch");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->colour, fl_pm(pal.accent));
  EXPECT_EQ(painter.icons, std::vector<std::string>{"t-right"});
  const auto* cap = fl_text(painter, "E");
  ASSERT_NE(cap, nullptr);
  // The row starts at 10, the text is 77 wide and the arrow 10. The letter sits inside its cap, so
  // it may start later than the cap's left edge but not before it.
  EXPECT_GE(cap->x, 10 + 77 + 2 + 10 + 7);
}

TEST(FieldControls, SheenFadesOutAtSixtyPercent) {
  const auto& pal = fl_light();
  ChromePainter painter;
  sheen(painter, {0, 0, 100, 20}, pal, 5);
  ASSERT_EQ(painter.meshes.size(), 1u);
  // The strongest alpha, expected at the upper edge; the vertices are measured against it.
  const vr::Rgba8 top = fl_pm(pal.sheen_tint);
  for (const auto& v : painter.meshes[0].vertices) {
    // 60 % of the height of 20 is 12. A vertex at y 6 should have half the top alpha, and the
    // clamp makes everything below 12 fully transparent. The tolerance of 1 allows for rounding to
    // whole bytes.
    const float t = std::clamp(v.y / 12.0f, 0.0f, 1.0f);
    EXPECT_NEAR(v.colour.a, top.a * (1 - t), 1.0) << v.y;
  }
}

// ---- the pick well ----

TEST(PickWell, RemoveButtonsReturnTheirChipInTheFrame) {
  const auto& pal = fl_light();
  HeadlessToolkit ui;
  ChromePainter painter;
  const std::vector<WellChip> chips{{"Face 3", true, false}, {"Edge 7", true, false}};
  const layout::Rect rect{10, 10, 400, 38};
  // The second chip starts at 3 + (6·7 + 42) + 4 from the well's left; its cross 7 inside its right edge.
  const float second_x = 10 + 3 + 84 + 4;
  std::optional<std::size_t> got;
  // The well names the removed chip in one frame alone, while a click spans three, so an empty
  // answer must not overwrite one already caught.
  const auto draw = [&] {
    const auto r = well(painter, rect, "tn-well", chips, false, {}, pal);
    if (r) got = r;
    return Response{};
  };
  // The second chip starts at 101 and is 84 wide, so its cross lies around 178.
  fl_click(ui, second_x + 84 - 7, 24, draw);
  EXPECT_EQ(got, 1u);
  got.reset();
  // The same chip on its label: a press outside the cross removes nothing.
  fl_click(ui, second_x + 25, 24, draw);
  EXPECT_FALSE(got);
  // The chips' labels, and a well with chips is filled.
  painter.clear();
  ui.frame(0, 0, false, draw);
  EXPECT_NE(fl_text(painter, "Face 3"), nullptr);
  EXPECT_EQ(painter.fills.at(0).colour, fl_pm(pal.field_fill));
  EXPECT_EQ(std::ranges::count(painter.icons, "t-close"), 2);
}

TEST(PickWell, EmptyWellsLostChipsAndHints) {
  const auto& pal = fl_light();
  HeadlessToolkit ui;
  ChromePainter painter;
  // The hints go from long to short. The first is 39 characters or 273 points and cannot fit in
  // 200; the second needs 119 and is the one shown.
  const std::vector<std::string> hints{"Click the flat face the holes run up to", "Click a flat face"};
  // Empty and armed: no fill, the outline and the two rings, the hint that fits.
  ui.frame(0, 0, false, [&] { well(painter, {0, 0, 200, 28}, "w", {}, true, hints, pal); });
  EXPECT_TRUE(painter.fills.empty());
  ASSERT_EQ(painter.strokes.size(), 3u);
  EXPECT_EQ(painter.strokes[2].colour, fl_pm(pal.focus_ring));
  EXPECT_EQ(fl_painted(painter), "Click a flat face");
  EXPECT_FLOAT_EQ(painter.texts.at(0).x, 8);

  // A lost chip in a narrow well keeps its mark, then becomes "lost".
  for (const auto& row : {std::pair{100.0f, std::string("Fa\u2026 \u00b7 lost")}, std::pair{60.0f, std::string("lost")}}) {
    // The full label is 98 wide. In the well of 100 the name is shortened to "Fa…" and "· lost"
    // stays whole; at 60 just the word remains.
    const float width = row.first;
    const std::string shown = row.second;
    painter.clear();
    const std::vector<WellChip> lost{{"Face 12 \u00b7 lost", false, true}};
    ui.frame(0, 0, false, [&] { well(painter, {0, 0, width, 28}, "w", lost, false, {}, pal); });
    ASSERT_NE(fl_text(painter, shown), nullptr) << fl_painted(painter);
    EXPECT_EQ(fl_text(painter, shown)->colour, fl_pm(pal.warning));
    EXPECT_TRUE(std::ranges::any_of(painter.fills, [&](const auto& f) { return f.colour == fl_pm(pal.warning_tint); }));
  }
}

// ---- the option menu ----

TEST(OptionMenu, OpensFromItsControlAndReturnsTheClickedRow) {
  const auto& pal = fl_light();
  HeadlessToolkit ui;
  ChromePainter painter;
  const std::vector<std::string> options{"Blind", "Through all", "Up to face"};
  std::optional<std::size_t> got;
  float popup_width = 0;
  // Runs the control and its menu together in every frame, as the menu takes the control's
  // response to know when to open. The popup's width is noted on the way, since its window can be
  // asked for just while it is open.
  const auto draw = [&] {
    const Response control = chrome::controls::interact({100, 100, 300, 124}, "menu-control");
    if (const auto i = menu(painter, control, options, 1, pal)) got = i;
    // An entry on ImGui's popup stack has no window until the popup has first been begun, hence
    // the test for null.
    for (const ImGuiPopupData& d : ImGui::GetCurrentContext()->OpenPopupStack)
      if (d.Window) popup_width = d.Window->Size.x;
    return control;
  };
  fl_click(ui, 150, 110, draw);
  ui.frame(150, 110, false, draw);
  ASSERT_FALSE(ImGui::GetCurrentContext()->OpenPopupStack.empty());
  // The popup is as wide as its control: 300 - 100.
  EXPECT_FLOAT_EQ(popup_width, 200);
  // Rows 28 high from 4 inside the popup placed under the control: the third row.
  fl_click(ui, 150, 124 + 4 + 28 * 2 + 14, draw);
  // Rows count from 0, so the third row comes back as 2.
  EXPECT_EQ(got, 2u);
  ui.frame(150, 110, false, draw);
  // Choosing a row also closes the popup.
  EXPECT_TRUE(ImGui::GetCurrentContext()->OpenPopupStack.empty());
}

// ---- section headers ----

TEST(SectionHeader, ChevronCapitalsAndTheAction) {
  const auto& pal = fl_light();
  HeadlessToolkit ui;
  ChromePainter painter;
  for (const bool folded : {false, true}) {
    painter.clear();
    ui.frame(500, 500, false, [&] { section_header(painter, {0, 0, 300, 28}, "sec", "Stra\u00dfe", std::nullopt, folded, pal); });
    // The chevron points right on a folded section and down on an open one.
    EXPECT_EQ(painter.icons, std::vector<std::string>{folded ? "t-right" : "t-down"});
    // "ß" becomes "SS" in capitals, so the text grows from 6 to 7 letters; upper-casing byte by
    // byte would not give this.
    EXPECT_EQ(fl_painted(painter), "STRASSE");
    EXPECT_FLOAT_EQ(painter.texts.at(0).x, 16);
  }
  // A title that meets the action ends in "…"; clicks on the header and on the action are told apart.
  const std::optional<HeaderAction> action = HeaderAction{"Add", std::string("A")};
  HeaderClicks clicks;
  // The painter is cleared in each call, so the texts are those of the last frame, whereas the
  // clicks are gathered over all frames of a click.
  const auto draw = [&] {
    painter.clear();
    const HeaderClicks c = section_header(painter, {0, 0, 200, 28}, "sec", "A rather long section title", action, false, pal);
    clicks.header |= c.header;
    clicks.action |= c.action;
    return Response{};
  };
  ui.frame(500, 500, false, draw);
  // The title is 27 characters or 189 points, too long for a header of 200 that also holds the
  // action and the chevron.
  EXPECT_NE(fl_painted(painter).find("\u2026"), std::string::npos);
  fl_click(ui, 30, 14, draw);
  EXPECT_TRUE(clicks.header);
  EXPECT_FALSE(clicks.action);
  clicks = {};
  // The action ends 6 before the chevron (177): its label, 4 later the cap.
  fl_click(ui, 150, 14, draw);
  // The action lies inside the header's own rectangle, so its click must not fold the section as
  // well.
  EXPECT_TRUE(clicks.action);
  EXPECT_FALSE(clicks.header);
}

// ---- the scrub display and the line under a field ----

TEST(ScrubDisplay, PlacedBesideTheReferenceInTheTooltipLayer) {
  const auto& pal = fl_light();
  HeadlessToolkit ui;
  ChromePainter painter;
  ScrubShown s{"Depth", 20, expr::Kind::Length, std::nullopt, std::nullopt, 300};
  const layout::Rect box = hud_box(painter, s, 500, 40);
  // With no left edge given, the box ends 8 before the reference at 500. It is 40 high and centred
  // on 300, so it starts at 280.
  EXPECT_FLOAT_EQ(box.x1, 492);
  EXPECT_FLOAT_EQ(box.y0, 280);
  // The last argument is the highest place the box may start: 290 pushes it down from 280.
  EXPECT_FLOAT_EQ(hud_box(painter, s, 500, 290).y0, 290);
  s.left = 100;
  // With a left edge the box goes on the other side and starts 8 after it.
  EXPECT_FLOAT_EQ(hud_box(painter, s, 500, 40).x0, 108);
  // Wider line + 16, both lines + 10.
  const float first = ChromePainter::width_of("Depth\u00a0 " + expr::with_unit(expr::Kind::Length, 20));
  const float second = ChromePainter::width_of(expr::step_line(expr::Kind::Length));
  EXPECT_FLOAT_EQ(box.width(), std::max(first, second) + 16);
  EXPECT_FLOAT_EQ(box.height(), 16 + 14 + 10);
  ui.frame(0, 0, false, [&] { hud(painter, s, pal, 500, 40); });
  // The window is looked up by the name the display gives it; the result is null when no such
  // window was ever begun.
  ImGuiWindow* w = ImGui::FindWindowByName("tn-insp-hud");
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->Flags & ImGuiWindowFlags_Tooltip);
  // The window stands where `hud_box` placed it, so the measuring and the drawing agree.
  EXPECT_FLOAT_EQ(w->Pos.x, 108);
  EXPECT_FLOAT_EQ(w->Pos.y, 280);
}

TEST(FieldLine, UnfinishedTextsNotesAndErrors) {
  // Reads a text as a length with no names defined, the way a field would while it is typed in.
  const TextReader read = [](std::string_view t) { return expr::eval(t, expr::Kind::Length, {}); };
  const auto failed = expr::eval("2*", expr::Kind::Length, {});
  // The table takes its expected message from this failure, so it must hold before the table is
  // built.
  ASSERT_FALSE(failed);
  const std::optional<std::string> note = std::string("From the sketch plane");
  // `unfinished` is the text being typed and is empty when nothing is being edited; the second
  // member of a Note marks it as an error.
  struct LineRow {
    std::optional<std::string_view> unfinished;
    bool picker;
    std::optional<std::string> note;
    std::optional<Note> want;
  };
  // A sum shows its result and a broken one its error, both ahead of the field's note. A plain
  // number or blanks have nothing to add, so the note stays. With the picker on, even a broken
  // text leaves the note in place.
  const LineRow table[] = {
      {"2*3", false, note, Note{"= 6 mm", false}},
      {"2*", false, note, Note{failed.error(), true}},
      {"12", false, note, Note{*note, false}},
      {"12", false, std::nullopt, std::nullopt},
      {"  ", false, note, Note{*note, false}},
      {"2*", true, note, Note{*note, false}},
      {std::nullopt, false, note, Note{*note, false}},
      {std::nullopt, false, std::nullopt, std::nullopt},
  };
  for (const LineRow& row : table) EXPECT_EQ(under(row.unfinished, row.picker, read, expr::Kind::Length, row.note), row.want);

  // Its height: none without a line; one 14-point row + 4, and more rows when it wraps.
  ChromePainter painter;
  EXPECT_FLOAT_EQ(field_extra(painter, std::nullopt, 0, 200), 0);
  EXPECT_FLOAT_EQ(field_extra(painter, Note{"= 6 mm", false}, 0, 200), 18);
  // 60 points hold 8 characters, so the words break into "one two", "three" and "four".
  EXPECT_FLOAT_EQ(field_extra(painter, Note{"one two three four", false}, 0, 60), 3 * 14 + 4);
  const auto& pal = fl_light();
  EXPECT_FLOAT_EQ(field_note(painter, {10, 0, 210, 24}, "**12** too deep", true, pal), 18);
  // The field ends at 24 and the line starts 4 below it; these 4 are part of the 18 returned.
  EXPECT_FLOAT_EQ(painter.texts.at(0).y, 28);
  // The bold part is painted in `ink` and the rest in the error colour, so the number stands out
  // from the message.
  EXPECT_EQ(painter.texts.at(0).colour, fl_pm(pal.ink));
  EXPECT_EQ(painter.texts.at(1).colour, fl_pm(pal.error));
}

// ---- small painters ----

TEST(FieldPainters, PopupBoxAndRemoveMark) {
  const auto& pal = fl_light();
  HeadlessToolkit ui;
  for (const bool plain : {false, true}) {
    ChromePainter painter;
    ui.frame(0, 0, false, [&] { popup_box(painter, {0, 0, 160, 24}, "pop", "Through all", plain, pal); });
    const bool square = std::ranges::any_of(painter.fills, [&](const auto& f) { return f.colour == fl_pm(pal.accent_fill); });
    // The accent square is what `plain` takes away; the two lines and the text's place stay the
    // same.
    EXPECT_EQ(square, !plain);
    EXPECT_EQ(painter.lines, 2u);
    EXPECT_FLOAT_EQ(painter.texts.at(0).x, 8);
  }
  ChromePainter painter;
  bool clicked = false;
  fl_click(ui, 12, 12, [&] {
    // The mark reports its click in one of the three frames, so the answers are gathered with
    // "or".
    clicked |= remove_mark(painter, {0, 0, 24, 24}, "x", "Remove this row", pal);
    return Response{};
  });
  EXPECT_TRUE(clicked);
  EXPECT_EQ(painter.icons.back(), "t-close");
}

// ---- one picture of every widget ----

std::filesystem::path fl_golden(bool dark) {
  // The path starts at the source folder built into the program, so the test finds its pictures
  // from any working directory.
  return std::filesystem::path(OMBRIC_SOURCE_DIR) / (dark ? "tests/golden/fields_widgets_dark.png" : "tests/golden/fields_widgets_light.png");
}

// Draws every widget once at fixed places. Everything shares one window, so the ids have to
// differ, and moving or adding anything here changes both golden pictures.
void fl_draw_all(vr::Painter& painter, const vr::Palette& pal) {
  const RichGalley hint = rich(painter, "Press [[\u2318]][[K]] to **search** the commands", FL_SMALL,
                               fl_pm(pal.ink_muted), fl_pm(pal.ink), RowMode::Any, 0, 300);
  paint_rich(painter, hint, pal, {10, 8});
  // Each chip returns its rectangle, and the next one starts 6 after its right edge.
  float x = 10;
  for (const ChipKind k : {ChipKind::Ok, ChipKind::Under, ChipKind::Plain, ChipKind::Error, ChipKind::Warning})
    x = chip(painter, k, "Chip", pal, x, 40).x1 + 6;
  label(painter, {10, 54, 110, 74}, "Depth", true, true, false, pal);
  kv(painter, {120, 200, {210, 54, 330, 74}}, "Volume", "1,250.5", "mm\u00b3", pal);
  link(painter, {10, 80, 200, 100}, "link", "Edit sketch", std::string_view("E"), pal);
  check(painter, {10, 104, 150, 124}, "c1", "Checked", true, true, pal);
  check(painter, {160, 104, 300, 124}, "c2", "Unchecked", false, true, pal);
  check(painter, {310, 104, 440, 124}, "c3", "Disabled", true, false, pal);
  float ry = 128;
  for (const Sample s : {Sample::Solid, Sample::Hatched, Sample::Stroke, Sample::Outline, Sample::None}) {
    // The enumerator's number gives both the column, 90 apart, and the id "r0", "r1" and so on.
    const auto k = std::to_underlying(s);
    radio(painter, {10 + 90 * float(k), ry, 96 + 90 * float(k), ry + 20}, "r" + std::to_string(k), "Opt", s,
          s == Sample::Solid, pal);
  }
  ctl_button(painter, {10, 154, 110, 178}, "b1", {"t-plus", "Add", false, true}, pal);
  ctl_button(painter, {120, 154, 220, 178}, "b2", {std::nullopt, "On", true, true}, pal);
  ctl_button(painter, {230, 154, 330, 178}, "b3", {std::nullopt, "Off", false, false}, pal);
  list_row(painter, {10, 182, 330, 206}, "row", "t-doc", "Bracket", "part", "3", pal);
  const std::vector<WellChip> chips{{"Face 3", true, false}, {"Face 12 \u00b7 lost", false, true}};
  well(painter, {10, 212, 330, 240}, "well", chips, true, {}, pal);
  const std::vector<std::string> hints{"Click a **flat** face"};
  well(painter, {340, 212, 470, 240}, "well2", {}, false, hints, pal);
  section_header(painter, {10, 246, 330, 270}, "sec", "Extent", HeaderAction{"Reset", std::nullopt}, false, pal);
  popup_box(painter, {340, 154, 470, 178}, "pop", "Blind", false, pal);
  popup_box(painter, {340, 182, 470, 206}, "pop2", "Plain", true, pal);
  remove_mark(painter, {340, 246, 364, 270}, "x", "Remove", pal);
  field_note(painter, {10, 270, 330, 274}, "**12** is too deep", true, pal);
  // Centred on 300 and 40 high, the display ends at 320, the very bottom of the picture.
  hud(painter, {"Depth", 20, expr::Kind::Length, std::nullopt, 340.0f, 300}, pal, 470, 0);
}

TEST(FieldPicture, EveryWidgetInBothPalettes) {
  constexpr std::uint32_t W = 480, H = 320;
  const auto& dev = ombric_render::gltest::device();
  // The OpenGL context has to be current before ImGui's backend is started, as the backend makes
  // OpenGL calls.
  dev.make_current();
  for (const bool dark : {false, true}) {
    const vr::Palette& pal = vr::palette_of(dark);
    // Each palette gets a fresh context, so no hover, popup or window state passes from one
    // picture to the other.
    ImGuiContext* ctx = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Without a settings file no saved window layout can change the picture, and none is written.
    io.IniFilename = nullptr;
    // There is no platform backend to report a window size, so it is set by hand; ImGui needs it
    // before the first frame.
    io.DisplaySize = {float(W), float(H)};
    ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 330 core"));
    // The texture is both drawn into and copied back, so it needs both usages.
    const auto target = dev.create_texture({"fields picture", W, H, 1, ombric_render::gpu::Format::Rgba8Unorm,
                                            ombric_render::gpu::USAGE_RENDER_ATTACHMENT | ombric_render::gpu::USAGE_COPY_SRC});
    {
      // Clears to the popup's colour, turned from bytes into 0 … 1, and fully opaque whatever the
      // palette's alpha.
      const auto back = vr::premultiplied(pal.popup_fill);
      // The encoder lives in this block and is gone before the picture is read back.
      ombric_render::gpu::CommandEncoder enc(dev);
      auto pass = enc.begin_pass({"fields picture", {target.view(), std::nullopt,
                                                     std::array<double, 4>{back.r / 255.0, back.g / 255.0, back.b / 255.0, 1.0}},
                                  std::nullopt});
      // Two frames: the toolkit shows a tooltip-layer area from its second frame on.
      for (int frame = 0; frame < 2; ++frame) {
        ImGui_ImplOpenGL3_NewFrame();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("fields", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
        // Made anew for every frame, because it paints into the draw list of the window that was
        // just begun.
        vr::ImGuiPainter painter(*ImGui::GetWindowDrawList(), *ImGui::GetFont(), 1.0f, *pal.theme);
        fl_draw_all(painter, pal);
        ImGui::End();
        ImGui::Render();
      }
      // Both frames are built but just the last one is sent to OpenGL; its draw data stays valid
      // until the next NewFrame.
      ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
      pass.end();
    }
    auto got = ombric_render::gltest::read(target);
    // OpenGL counts rows from the bottom and the golden pictures from the top, so the rows are
    // swapped: 0 with 319, 1 with 318, up to 159 with 160. Each row is W * 4 bytes.
    for (std::uint32_t y = 0; y < H / 2; ++y)
      std::swap_ranges(got.rgba.begin() + std::ptrdiff_t(y) * W * 4, got.rgba.begin() + std::ptrdiff_t(y + 1) * W * 4,
                       got.rgba.begin() + std::ptrdiff_t(H - 1 - y) * W * 4);
    // The backend keeps its data in the ImGui context, so it must be shut down while that context
    // still exists.
    ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext(ctx);
    EXPECT_TRUE(cadkernel::support::matches_golden_picture(fl_golden(dark), got.width, got.height, got.rgba)) << dark;
    // The accent of the chosen radio shows.
    const auto accent = vr::premultiplied(pal.accent_fill);
    std::size_t accent_pixels = 0;
    // Four bytes make a pixel. Red, green and blue have to match exactly and alpha is left out, so
    // softened edge pixels do not count.
    for (std::size_t i = 0; i < got.rgba.size(); i += 4)
      accent_pixels += got.rgba[i] == accent.r && got.rgba[i + 1] == accent.g && got.rgba[i + 2] == accent.b;
    EXPECT_GT(accent_pixels, 50u) << dark;
  }
}

}  // namespace
}  // namespace tarnel_fe::props::fields
