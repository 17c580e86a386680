// The canvas paint list (palette, curve and point colours, the origin, the right-angle mark, zero datums,
// the box selection), its conversion into spaces and the view framing measured from it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "editor_support.hpp"
#include "ombric_sketch/editor.hpp"
#include "sketch_support.hpp"

namespace ombric_sketch::editor {
namespace {

using model::Constraint;
using model::Sketch;
using model::Vec2;

// Copies the paints of one kind in paint order. Callers rely on that order when they look at the
// first or last item or at a numbered side.
template <class K>
std::vector<K> canvas_items(const std::vector<Paint>& paints) {
  std::vector<K> out;
  for (const Paint& p : paints)
    if (const K* k = p.as<K>()) out.push_back(*k);
  return out;
}

TEST(EditorCanvas, PaletteDefaults) {
  const Style s;
  // Several slots share a value: selected, preview, dimension and snap; defined and origin;
  // unknown and removal; driven and handle. Tests that search the paint list by colour therefore
  // often need the width or radius as well.
  const std::vector<std::pair<Colour, Colour>> slots = {
      {s.defined_colour, {0.32, 0.82, 0.48, 1.0}},  {s.one_free_colour, {0.72, 0.61, 1.0, 1.0}},
      {s.free_colour, {0.37, 0.68, 1.0, 1.0}},      {s.unknown_colour, {1.0, 0.52, 0.39, 1.0}},
      {s.origin_colour, {0.32, 0.82, 0.48, 1.0}},   {s.hover_colour, {0.55, 0.78, 1.0, 1.0}},
      {s.selected_colour, {0.34, 0.85, 0.7, 1.0}},  {s.preview_colour, {0.34, 0.85, 0.7, 1.0}},
      {s.dimension_colour, {0.34, 0.85, 0.7, 1.0}}, {s.driven_colour, {0.48, 0.55, 0.64, 1.0}},
      {s.removal_colour, {1.0, 0.52, 0.39, 1.0}},   {s.highlight_colour, {1.0, 0.76, 0.35, 1.0}},
      {s.handle_colour, {0.48, 0.55, 0.64, 1.0}},   {s.snap_colour, {0.34, 0.85, 0.7, 1.0}},
  };
  for (const auto& [got, want] : slots) EXPECT_EQ(got, want);
  EXPECT_EQ(s.stroke_width, 1.7);
  EXPECT_EQ(s.selected_width, 2.5);
  EXPECT_EQ(s.hover_width, 1.7);
  EXPECT_EQ(s.preview_width, 1.5);
}

// Colour and width are settled apart. For the colour, highlight beats hover and hover beats
// selection; the width depends on selection alone, since the hover and plain widths are both 1.7.
// A line both hovered and selected thus gets the hover colour at 2.5.
TEST(EditorCanvas, CurveColourPrecedence) {
  Sketch s;
  const std::uint64_t line = s.add_line(10, 10, 50, 10);
  const std::uint64_t flat = testing::must(s.add_constraint(Constraint::Horizontal{line}));
  struct ColourRow {
    bool highlighted, hovered, selected;
    Colour colour;
    double width;
  };
  const Style st;
  const std::vector<ColourRow> rows = {
      {false, false, false, st.free_colour, st.stroke_width},
      {false, true, false, st.hover_colour, st.hover_width},
      {false, false, true, st.selected_colour, st.selected_width},
      {false, true, true, st.hover_colour, st.selected_width},
      {true, true, true, st.highlight_colour, st.selected_width},
      {true, false, false, st.highlight_colour, st.stroke_width},
  };
  for (const ColourRow& row : rows) {
    Editor e = testing::editor_over(s);
    e.badges = BadgeMode::Off;
    if (row.selected) e.selection = {Selection::entity(line)};
    // Focusing the constraint highlights the geometry it refers to, here the line made horizontal.
    if (row.highlighted) e.focus = flat;
    // (30, 10) is the middle of the line. (1100, 700) is a canvas position far from it, so nothing
    // is hovered.
    e.pointer = row.hovered ? e.to_screen({30, 10}) : Vec2{1100, 700};
    if (row.highlighted && !row.hovered) e.pointer_away = true;
    const Editor before = e;
    const std::vector<Paint> paints = testing::painted(e);
    ASSERT_FALSE(paints.empty());
    // The line is the sketch's one curve and is expected to be the first paint.
    const auto* drawn = paints.front().as<Paint::Line>();
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(drawn->colour, row.colour) << row.highlighted << row.hovered << row.selected;
    EXPECT_EQ(drawn->width, row.width) << row.highlighted << row.hovered << row.selected;
    EXPECT_EQ(e, before) << "painting changes nothing";
  }
}

TEST(EditorCanvas, ConstructionPointsAndOrigin) {
  Sketch s;
  const std::uint64_t line = s.add_line(0, 20, 100, 20);
  s.construction.insert(line);
  const std::uint64_t free_point = s.add_point(-30, -30);
  Editor e = testing::editor_over(s, {Selection::entity(line)});
  e.badges = BadgeMode::Off;
  e.pointer_away = true;
  const std::vector<Paint> paints = testing::painted(e);
  // A 400 px selected construction line: 40 dashes of 6 px in the selected colour at 2.5 px.
  std::size_t dashes = 0;
  // A dash of 6 px and a gap of 4 px repeat every 10 px, so 400 px hold exactly 40 dashes, the
  // last one from 390 to 396.
  for (const Paint& p : paints) {
    const auto* l = p.as<Paint::Line>();
    if (l == nullptr || l->colour != e.style.selected_colour) continue;
    ++dashes;
    EXPECT_EQ(l->width, 2.5);
    EXPECT_NEAR(l->from.distance(l->to), 6.0, 1e-9);
  }
  EXPECT_EQ(dashes, 40U);

  // Points: the selected one a disc of 5, one without a freedom entry a hollow ring of 3.2.
  e.selection = {Selection::point(free_point)};
  // Dropping the entry from the report, with the sketch untouched, leaves the point's freedom
  // unknown. While the point is selected the selected look wins; the unknown colour shows once the
  // selection is cleared.
  e.report.analysis.points.retain([&](std::uint64_t id, const freedom::GeometryFreedom&) { return id != free_point; });
  const auto rings = canvas_items<Paint::Circle>(testing::painted(e));
  const Vec2 at = e.to_screen({-30, -30});
  bool disc = false;
  for (const auto& c : rings) disc = disc || (c.centre == at && c.radius == 5.0 && c.filled && c.colour == e.style.selected_colour);
  EXPECT_TRUE(disc);
  e.selection.clear();
  bool ring = false;
  for (const auto& c : canvas_items<Paint::Circle>(testing::painted(e)))
    ring = ring || (c.centre == at && c.radius == 3.2 && !c.filled && c.colour == e.style.unknown_colour);
  EXPECT_TRUE(ring);
}

// Fixing both coordinates leaves no freedom, a vertical distance leaves x free, and the third
// point keeps both. The constraint values match the starting coordinates, so solving need not move
// anything. Only the fully defined point is painted filled.
TEST(EditorCanvas, PointsByFreedomLeft) {
  Sketch s;
  const std::uint64_t fixed = s.add_point(10, 10);
  const std::uint64_t one = s.add_point(20, 10);
  const std::uint64_t free_point = s.add_point(30, 10);
  (void)testing::must(s.add_constraint(Constraint::Fixed{fixed, 10, 10}));
  (void)testing::must(s.add_constraint(Constraint::VerticalDistance{0, one, 10}));
  Editor e = testing::editor_over(s);
  e.pointer_away = true;
  const Style st;
  const std::vector<std::tuple<std::uint64_t, Colour, bool>> want = {
      {fixed, st.defined_colour, true}, {one, st.one_free_colour, false}, {free_point, st.free_colour, false}};
  const auto rings = canvas_items<Paint::Circle>(testing::painted(e));
  for (const auto& [id, colour, filled] : want) {
    // The position is read from the editor's sketch rather than from the numbers above, so the
    // check follows the points to wherever they are held.
    const Vec2 at = e.to_screen(*e.sketch.point(id));
    bool found = false;
    for (const auto& c : rings) found = found || (c.centre == at && c.radius == 3.2 && c.colour == colour && c.filled == filled);
    EXPECT_TRUE(found) << id;
  }
}

TEST(EditorCanvas, ExtensionLinesToPointsBeyondTheEnds) {
  const Colour grey{0.48, 0.55, 0.64, 1.0};
  {
    Sketch s;
    const std::uint64_t line = s.add_line(0, 0, 10, 0);
    // The point lies on the infinite line but 10 units past the end of the segment, which is the
    // gap the extension has to bridge.
    const std::uint64_t p = s.add_point(20, 0);
    (void)testing::put(s, Constraint::OnLine{p, line});
    Editor e = testing::editor_over(s);
    e.badges = BadgeMode::Off;
    e.pointer_away = true;
    std::vector<Paint::Line> dashes;
    for (const auto& l : canvas_items<Paint::Line>(testing::painted(e)))
      if (l.colour == grey && l.width == 1.0) dashes.push_back(l);
    // 40 px from the nearer end (10, 0) to the point: four dashes of 6 px.
    ASSERT_EQ(dashes.size(), 4U);
    EXPECT_EQ(dashes.front().from, e.to_screen({10, 0}));
    // The dashes start at 0, 10, 20 and 30 px, so the last one ends at 36 px, 4 px short of the
    // point.
    EXPECT_NEAR(dashes.back().to.x, e.to_screen({20, 0}).x - 4.0, 1e-9);
  }
  {
    // A quarter arc from (10, 0) to (0, 10) and a point on its circle at −30°: nearer past the start.
    Sketch s;
    // Going back from the start to −30° is a 30° sweep, while going on from the end at 90° would
    // take 240°, so the extension belongs at the start.
    const std::uint64_t arc = s.add_arc(0, 0, 10, 0, 0, 10);
    const std::uint64_t p = s.add_point(10 * std::cos(-0.5235987755982988), 10 * std::sin(-0.5235987755982988));
    (void)testing::put(s, Constraint::OnCircle{p, arc});
    Editor e = testing::editor_over(s);
    e.badges = BadgeMode::Off;
    e.pointer_away = true;
    std::size_t dashes = 0;
    for (const auto& l : canvas_items<Paint::Line>(testing::painted(e))) {
      if (l.colour != grey || l.width != 1.0) continue;
      ++dashes;
      for (const Vec2 q : {l.from, l.to}) {
        // The dashes are straight, so they run slightly inside the circle: a chord over 30° / 8 =
        // 3.75° strays about 0.005 from a radius of 10, well within the 0.05 allowed.
        const Vec2 m = e.to_model(q);
        EXPECT_NEAR(std::hypot(m.x, m.y), 10.0, 0.05) << "near the circle";
        EXPECT_LE(m.y, 1e-9) << "between the point and the start only";
        // The point itself is at x = 10·cos 30° ≈ 8.66, so 8.6 is just below the smallest x the
        // extension should reach.
        EXPECT_GE(m.x, 8.6);
      }
    }
    EXPECT_EQ(dashes, 8U) << "a short extension takes the least 8 segments";
  }
}

TEST(EditorCanvas, AnEmptySketchPaintsTheOrigin) {
  Editor e = Editor::new_();
  e.pointer_away = true;
  Layers layers;
  e.paint_canvas(layers);
  const Vec2 o = e.to_screen({0, 0});
  const Colour c = e.style.origin_colour;
  // Comparing the whole list also fixes the order and shows that nothing else is painted for an
  // empty sketch.
  EXPECT_EQ(layers.paints, (std::vector<Paint>{Paint::Circle{o, 5.0, c, 1.2, false},
                                               Paint::Line{c, o - Vec2{8, 0}, o + Vec2{8, 0}, 1.2},
                                               Paint::Line{c, o - Vec2{0, 8}, o + Vec2{0, 8}, 1.2},
                                               Paint::Text{"Origin (0, 0)", o + Vec2{12, -22}, 10.0, c}}));
  // Margins about the origin: the cross's 8 left and below, the label's 12 + 0.62·10·13 right, 22 above.
  const Framing f = e.framing();
  EXPECT_EQ(f.min_x, 0.0);
  EXPECT_EQ(f.max_y, 0.0);
  EXPECT_DOUBLE_EQ(f.left, 8.0);
  EXPECT_DOUBLE_EQ(f.right, 92.6);
  EXPECT_DOUBLE_EQ(f.top, 22.0);
  EXPECT_DOUBLE_EQ(f.bottom, 8.0);
}

TEST(EditorCanvas, RightAngleMarkOnlyBetweenCrossingLines) {
  for (const bool parallel : {false, true}) {
    Sketch s;
    const std::uint64_t a = s.add_line(10, 10, 40, 10);
    const std::uint64_t b = parallel ? s.add_line(10, 30, 40, 30) : s.add_line(10, 10, 10, 40);
    const std::uint64_t perpendicular = testing::put(s, Constraint::Perpendicular{a, b});
    Editor e = Editor::new_();
    // The sketch is assigned as built, so the parallel pair stays parallel although its constraint
    // says otherwise. With no crossing there is no corner to put a mark at.
    e.sketch = s;
    e.badges = BadgeMode::Off;
    e.focus = perpendicular;
    e.pointer_away = true;
    std::vector<Paint::Line> marks;
    // The highlighted lines have the same colour but are 1.7 wide, so the width of 1.2 leaves just
    // the mark.
    for (const auto& l : canvas_items<Paint::Line>(testing::painted(e)))
      if (l.colour == Colour{1.0, 0.76, 0.35, 1.0} && l.width == 1.2) marks.push_back(l);
    if (parallel) {
      EXPECT_TRUE(marks.empty());
      continue;
    }
    // The corner at (10, 10); both lines run away from it: right and up on the canvas.
    const Vec2 c = e.to_screen({10, 10});
    ASSERT_EQ(marks.size(), 2U);
    // The mark is two sides of a 12 px square at the corner: up from (12, 0) to (12, -12), then
    // across to (0, -12). Up is negative because canvas y grows downwards.
    EXPECT_EQ(marks[0].from, (c + Vec2{12, 0}));
    EXPECT_EQ(marks[0].to, (c + Vec2{12, -12}));
    EXPECT_EQ(marks[1].to, (c + Vec2{0, -12}));
  }
}

// Ordinate dimensions that share a base and an axis share one zero datum. The test builds the
// expected paints with the editor's own drawing calls and compares them with the end of the real
// list.
TEST(EditorCanvas, OneZeroDatumPerBaseAndAxis) {
  Sketch s;
  const std::uint64_t base = s.add_point(0, 0);
  const std::uint64_t p = s.add_point(20, 5);
  const std::uint64_t q = s.add_point(35, 15);
  const std::uint64_t h1 = testing::must(s.add_constraint(Constraint::HorizontalDistance{base, p, 20}));
  const std::uint64_t h2 = testing::must(s.add_constraint(Constraint::HorizontalDistance{base, q, 35}));
  s.ordinate = {h1, h2};
  Editor e = testing::editor_over(s);
  e.pointer_away = true;
  // The datum painted last, at the first ordinate's label.
  const auto datum_layers = [&](const Editor& ed, const std::vector<std::pair<Constraint, std::uint64_t>>& zero) {
    Layers want;
    for (const auto& [c, at] : zero) {
      const DimensionLabel* label = nullptr;
      // Kept in a local because label points into it and is still used after the search.
      const auto labels = ed.dimension_labels();
      for (const auto& l : labels)
        if (l.constraint == at) label = &l;
      // Labels are placed in canvas pixels while dimension_graphic takes model coordinates, hence
      // the conversion.
      const Vec2 m = ed.to_model({label->x, label->y});
      ed.paint_graphic(want, *ed.dimension_graphic(c, false, true, m.x, m.y), ed.style.dimension_colour);
    }
    return want.paints;
  };
  const std::vector<Paint> one = datum_layers(e, {{Constraint::HorizontalDistance{base, base, 0}, h1}});
  std::vector<Paint> all = testing::painted(e);
  ASSERT_GE(all.size(), one.size());
  // Painted last means that the list ends with exactly these items, so the tail of the same length
  // is compared.
  EXPECT_EQ(std::vector<Paint>(all.end() - static_cast<std::ptrdiff_t>(one.size()), all.end()), one);
  // The block just before the tail must differ; a second copy of the same datum would make the two
  // blocks equal.
  EXPECT_NE(std::vector<Paint>(all.end() - static_cast<std::ptrdiff_t>(2 * one.size()),
                               all.end() - static_cast<std::ptrdiff_t>(one.size())),
            one)
      << "only one datum for the two horizontal distances";

  // A vertical ordinate from the same base adds a second datum, after the horizontal one.
  const std::uint64_t v = testing::must(e.sketch.add_constraint(Constraint::VerticalDistance{base, q, 15}));
  e.sketch.ordinate.insert(v);
  // The constraint went straight into e.sketch, so the report has to be solved anew before
  // painting. The value 15 is already the height of q above the base, so the solution need not
  // move any point.
  e.report = solver::solve(e.sketch, EDIT_ITERATIONS, EDIT_TOLERANCE);
  const std::vector<Paint> two = datum_layers(
      e, {{Constraint::HorizontalDistance{base, base, 0}, h1}, {Constraint::VerticalDistance{base, base, 0}, v}});
  all = testing::painted(e);
  EXPECT_EQ(std::vector<Paint>(all.end() - static_cast<std::ptrdiff_t>(two.size()), all.end()), two);
}

// The horizontal direction decides the style: both drags end 60 px lower, but one goes 100 px left
// and the other 100 px right.
TEST(EditorCanvas, BoxSelectionDashedLeftwards) {
  for (const bool leftwards : {false, true}) {
    Editor e = Editor::new_();
    e.pointer_away = true;
    const Vec2 start{400, 300};
    e.press = Press{std::nullopt, start, leftwards ? Vec2{300, 360} : Vec2{500, 360}, true, 0};
    const std::vector<Paint> paints = testing::painted(e);
    std::vector<Paint::Line> box;
    for (const auto& l : canvas_items<Paint::Line>(paints))
      if (l.colour == Colour{0.34, 0.85, 0.7, 1.0} && l.width == 1.0) box.push_back(l);
    if (leftwards) {
      EXPECT_GT(box.size(), 4U);
    } else {
      // Solid sides run in a closed loop from the start: (400, 300), (500, 300), (500, 360), (400,
      // 360) and back. Dashing the same outline takes more than four lines.
      ASSERT_EQ(box.size(), 4U);
      EXPECT_EQ(box[0].from, start);
      EXPECT_EQ(box[1].from, (Vec2{500, 300}));
      EXPECT_EQ(box[3].to, start);
    }
  }
}

TEST(EditorFraming, PaintListExamples) {
  EXPECT_EQ(framing_of({}), Framing{});
  const Colour c{1, 1, 1, 1};
  const std::vector<std::pair<Space, Paint>> disc = {
      {Space{Space::Screen{{2, 3}}}, Paint::Circle{{0, 0}, 3.2, c, 1.0, true}}};
  // An item tied to a screen anchor adds the anchor (2, 3) to the model bounds and its extent in
  // pixels to the margins, so the disc gives 3.2 on all sides.
  EXPECT_EQ(framing_of(disc), (Framing{2, 3, 2, 3, 3.2, 3.2, 3.2, 3.2}));
  const std::vector<std::pair<Space, Paint>> label = {
      {Space{Space::Screen{{0, 0}}}, Paint::Text{"Origin (0, 0)", {12, -22}, 10.0, c}}};
  const Framing f = framing_of(label);
  // The text starts 12 px right of its anchor and is 0.62 · 10 · 13 = 80.6 px wide. Vertically it
  // spans −22 to −12, wholly above the anchor, so the left and bottom margins stay 0.
  EXPECT_DOUBLE_EQ(f.right, 92.6);
  EXPECT_DOUBLE_EQ(f.top, 22.0);
  EXPECT_EQ(f.left, 0.0);
  EXPECT_EQ(f.bottom, 0.0);

  Editor e = Editor::new_();
  Layers layers;
  // In a new editor (160, 392) is the model origin and 4 px make one unit, so 40 px become 10
  // units. The stroke width is not converted. With no mark set, the item belongs to model space.
  layers.paints.push_back(Paint::Line{c, {160, 392}, {200, 392}, 1.0});
  const auto converted = e.convert_layers(layers);
  ASSERT_EQ(converted.size(), 1U);
  EXPECT_EQ(converted[0], (std::pair<Space, Paint>{Space{}, Paint::Line{c, {0, 0}, {10, 0}, 1.0}}));

  // Characters are scalar values; a bad byte counts as one and nothing is read past the end.
  const std::vector<std::pair<Space, Paint>> bad = {
      {Space{Space::Screen{{0, 0}}}, Paint::Text{std::string("a\xff\xfe\xe2\x82\xac", 6), {0, 0}, 10.0, c}},
      {Space{Space::Screen{{0, 0}}}, Paint::Text{std::string("\xe2\x82", 2), {0, 20}, 10.0, c}}};
  // The first text counts as 4 characters: a letter, two stray bytes and one complete three-byte
  // sequence. Its 24.8 px are the widest; the cut-off sequence in the second text comes to less.
  EXPECT_DOUBLE_EQ(framing_of(bad).right, 0.62 * 10 * 4);
  // Coordinates that are not finite add nothing.
  constexpr double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::pair<Space, Paint>> wild = {
      {Space{}, Paint::Line{c, {inf, 0}, {1, 1}, 1.0}},
      {Space{Space::Screen{{std::nan(""), 0}}}, Paint::Circle{{0, 0}, 3.0, c, 1.0, false}},
      {Space{}, Paint::Line{c, {2, 2}, {4, 5}, 1.0}}};
  // The whole item is dropped, not just the bad number: had the finite end (1, 1) counted, the
  // minimum would be 1 instead of 2. The circle with the bad anchor adds no margin either.
  EXPECT_EQ(framing_of(wild), (Framing{2, 2, 4, 5, 0, 0, 0, 0}));
}

TEST(EditorFraming, RandomListsAgainstBruteForce) {
  // The fixed seed makes a failing trial come back on the next run of the same build.
  std::mt19937_64 rng(105);
  std::uniform_real_distribution<double> coord(-500.0, 900.0);
  std::uniform_int_distribution<int> kind(0, 3);
  Editor e = Editor::new_();
  // Values other than the defaults, so a conversion that ignored the scale or the origin would
  // show up.
  e.scale = 2.5;
  e.origin = {37, -12};
  const Colour c{0.5, 0.5, 0.5, 1};
  for (int trial = 0; trial < 200; ++trial) {
    Layers layers;
    const int n = 1 + static_cast<int>(rng() % 12);
    for (int i = 0; i < n; ++i) {
      // About one item in three switches the space first. At most one mark comes before an item,
      // and items ahead of the first mark fall into the default model space.
      if (rng() % 3 == 0) {
        if (rng() % 2 == 0) {
          layers.model();
        } else {
          layers.screen(coord(rng) / 10, coord(rng) / 10);
        }
      }
      const Vec2 a{coord(rng), coord(rng)}, b{coord(rng), coord(rng)};
      switch (kind(rng)) {
        case 0:
          // Sizes, like the radii below, are made non-negative, so min really is a corner.
          layers.paints.push_back(Paint::Rect{c, a, {std::abs(b.x) / 10, std::abs(b.y) / 10}});
          break;
        case 1:
          layers.paints.push_back(Paint::Line{c, a, b, 1.0});
          break;
        case 2:
          layers.paints.push_back(Paint::Circle{a, std::abs(b.x) / 20, c, 1.0, false});
          break;
        default:
          // Lengths run from 0 to 8, so empty texts occur too. All characters are ASCII, which
          // lets the check below use the byte count as the number of characters.
          layers.paints.push_back(Paint::Text{std::string(rng() % 9, 'x'), a, 8.0 + static_cast<double>(rng() % 8), c});
          break;
      }
    }
    const auto converted = e.convert_layers(layers);
    // Conversion keeps the number and order of the items, so index i pairs a converted item with
    // its source.
    ASSERT_EQ(converted.size(), layers.paints.size());
    // Brute force: each item's space from a scan of every mark, its corners converted one by one.
    Framing want;
    double lo_x = std::numeric_limits<double>::infinity(), lo_y = lo_x, hi_x = -lo_x, hi_y = -lo_x;
    const auto grow = [&](Vec2 p) {
      lo_x = std::min(lo_x, p.x);
      lo_y = std::min(lo_y, p.y);
      hi_x = std::max(hi_x, p.x);
      hi_y = std::max(hi_y, p.y);
    };
    for (std::size_t i = 0; i < layers.paints.size(); ++i) {
      // The last mark that starts at or before i wins, and marks are recorded in ascending order,
      // so a plain scan that overwrites is enough.
      Space space;
      for (const auto& [start, sp] : layers.marks)
        if (start <= i) space = sp;
      EXPECT_EQ(converted[i].first, space);
      std::vector<Vec2> corners;  // canvas pixels, then converted
      double radius = 0.0;
      const Paint& p = layers.paints[i];
      if (const auto* r = p.as<Paint::Rect>()) {
        corners = {r->min};
      } else if (const auto* l = p.as<Paint::Line>()) {
        corners = {l->from, l->to};
      } else if (const auto* ci = p.as<Paint::Circle>()) {
        corners = {ci->centre};
        radius = ci->radius;
      } else if (const auto* t = p.as<Paint::Text>()) {
        corners = {t->pos};
      }
      const auto* screen = std::get_if<Space::Screen>(&space.kind);
      std::vector<Vec2> ext;
      for (const Vec2 q : corners) ext.push_back(screen ? q - e.to_screen(screen->anchor) : e.to_model(q));
      // Pixel lengths are kept in screen space and divided by the scale in model space: a radius
      // of 10 px becomes 4 units at 2.5 px per unit.
      const double k = screen ? 1.0 : 1.0 / e.scale;
      if (const auto* r = p.as<Paint::Rect>()) ext.push_back(ext[0] + Vec2{r->size.x * k, r->size.y * k});
      if (p.as<Paint::Circle>() != nullptr) {
        // The centre alone is not an extent, so it is replaced by two opposite corners of the
        // circle's bounding square.
        const Vec2 m = ext[0];
        ext = {m - Vec2{radius * k, radius * k}, m + Vec2{radius * k, radius * k}};
      }
      if (const auto* t = p.as<Paint::Text>()) ext.push_back(ext[0] + Vec2{0.62 * t->size * t->text.size(), t->size});
      if (screen) {
        // A screen item moves the bounds by its anchor alone; its offsets go into the margins,
        // which start at zero and never shrink. A model item goes into the bounds and leaves the
        // margins alone.
        grow(screen->anchor);
        for (const Vec2 q : ext) {
          want.left = std::max(want.left, -q.x);
          want.right = std::max(want.right, q.x);
          want.top = std::max(want.top, -q.y);
          want.bottom = std::max(want.bottom, q.y);
        }
      } else {
        for (const Vec2 q : ext) grow(q);
      }
    }
    // The limits stay infinite until something grows them, hence the test. The margins gathered so
    // far are carried over.
    if (std::isfinite(lo_x)) want = Framing{lo_x, lo_y, hi_x, hi_y, want.left, want.right, want.top, want.bottom};
    const Framing got = framing_of(converted);
    for (const auto& [g, w] : std::vector<std::pair<double, double>>{{got.min_x, want.min_x}, {got.min_y, want.min_y},
                                                                     {got.max_x, want.max_x}, {got.max_y, want.max_y},
                                                                     {got.left, want.left},   {got.right, want.right},
                                                                     {got.top, want.top},     {got.bottom, want.bottom}}) {
      // The tolerance grows with the value, since the two computations may round differently.
      EXPECT_NEAR(g, w, 1e-9 * (1 + std::abs(w))) << trial;
    }
  }
}

}  // namespace
}  // namespace ombric_sketch::editor
