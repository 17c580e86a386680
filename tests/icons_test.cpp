// The icon set: its table, name resolution, the worked drawings, placement, marks and badges, dashes and the
// feathered mesh, and every icon name and glyph the rest of the front end asks for.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tarnel_fe/icons.hpp"

namespace icons_testing {

namespace ic = tarnel_fe::icons;
namespace th = tarnel_fe::theme;
namespace vr = tarnel_fe::viewport::renderer;
using th::Rgba8;
using vr::V2;

// Compares alpha as well as the three colour channels, so a tint that differs only in opacity
// counts as different.
bool same(Rgba8 a, Rgba8 b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// Records every primitive with its colour.
class IconPainter final : public vr::Painter {
 public:
  // Points are held by value because the painter receives them as a span, whose storage may be
  // gone by the time a test looks at them.
  struct Line {
    std::vector<V2> points;
    bool closed;
    float width;
    Rgba8 colour;
  };
  struct Disc {
    V2 centre;
    float radius;
    Rgba8 colour;
  };
  struct Poly {
    std::vector<V2> points;
    Rgba8 colour;
  };
  std::vector<Line> lines;
  std::vector<Disc> discs;
  std::vector<Poly> convexes;
  std::vector<vr::Mesh> meshes;
  // Tests raise this to stand for a denser screen, which changes where an icon's corner snaps.
  float ppp = 1;

  float pixels_per_point() const override { return ppp; }
  void mesh(const vr::Mesh& m) override { meshes.push_back(m); }
  // Every byte of text is 7 points wide whatever the style, so measured sizes don't depend on a
  // real font.
  vr::V2 text_size(std::string_view t, const vr::TypeStyle& s) override { return {7.0f * float(t.size()), s.size}; }
  void text(float, float, std::string_view, const vr::TypeStyle&, Rgba8) override {}
  void text_up(float, float, std::string_view, const vr::TypeStyle&, Rgba8) override {}
  vr::FontMetrics metrics(const vr::TypeStyle& s) override { return {0.8f * s.size, 0.2f * s.size}; }
  void fill_rect(const tarnel_fe::layout::Rect&, float, Rgba8) override {}
  void stroke_rect(const tarnel_fe::layout::Rect&, float, float, Rgba8) override {}
  void elevation(const tarnel_fe::layout::Rect&, int, float) override {}
  void disc(float x, float y, float r, Rgba8 c) override { discs.push_back({{x, y}, r, c}); }
  void ring(float, float, float, float, Rgba8) override {}
  void polyline(std::span<const V2> pts, bool closed, float width, Rgba8 c) override {
    lines.push_back({{pts.begin(), pts.end()}, closed, width, c});
  }
  void convex(std::span<const V2> pts, Rgba8 c) override { convexes.push_back({{pts.begin(), pts.end()}, c}); }
  void icon(std::string_view, const tarnel_fe::layout::Rect&, Rgba8, Rgba8) override {}
  // Looks only at the four recorded lists. Text, rectangles, rings and elevations go to empty
  // overrides, so drawing one of those would still leave this true.
  bool empty() const { return lines.empty() && discs.empty() && convexes.empty() && meshes.empty(); }
};

constexpr Rgba8 INK{20, 30, 40, 255};

TEST(IconTable, TwoHundredTenSortedRowsOfValidItems) {
  const auto rows = ic::table();
  ASSERT_EQ(rows.size(), 210u);
  std::size_t items = 0, meshes = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ic::IconRow& row = rows[i];
    // Strictly less, so a duplicated name fails just as a misplaced one does.
    if (i > 0) {
      EXPECT_LT(rows[i - 1].name, row.name);
    }
    // regex_match has to cover the whole name, so a valid prefix followed by stray characters
    // fails.
    EXPECT_TRUE(std::regex_match(std::string(row.name), std::regex("(b|m|n|rel|s|t)-[a-z0-9-]+|i[0-9]{2}-[a-z-]+|o[0-9]-[a-z0-9-]+")))
        << row.name;
    EXPECT_FALSE(row.label.empty()) << row.name;
    EXPECT_FALSE(row.drawing.empty()) << row.name;
    for (const ic::DrawItem& item : row.drawing) {
      ++items;
      EXPECT_GE(item.points.size(), 1u) << row.name;
      EXPECT_LE(item.points.size(), 70u) << row.name;
      for (const V2& p : item.points) {
        EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1])) << row.name;
        // Drawings live in a 24 by 24 box, and a point may overhang it by up to 2 units on any
        // side.
        EXPECT_TRUE(p[0] >= -2 && p[0] <= 26 && p[1] >= -2 && p[1] <= 26) << row.name;
      }
      // A stroke needs two points to have a length, while a filled shape needs three to have an
      // area. The width limits are in drawing units, before the icon is scaled.
      if (item.kind == ic::ItemKind::Stroke) {
        EXPECT_GE(item.width, 0.8f) << row.name;
        EXPECT_LE(item.width, 2.75f) << row.name;
        EXPECT_GE(item.points.size(), 2u) << row.name;
      } else {
        EXPECT_GE(item.points.size(), 3u) << row.name;
      }
      EXPECT_LE(item.caps, 3) << row.name;
      EXPECT_EQ(item.triangles.size() % 3, 0u) << row.name;
      for (const std::uint16_t t : item.triangles) EXPECT_LT(t, item.points.size()) << row.name;
      if (!item.triangles.empty()) {
        ++meshes;
        // A simple polygon of n points splits into n - 2 triangles, each with three indices: 6
        // points give 4 triangles and 12 indices.
        EXPECT_EQ(item.triangles.size(), 3 * (item.points.size() - 2)) << row.name;
      }
      if (item.paint.kind == ic::PaintKind::Palette) {
        EXPECT_TRUE(item.paint.slot >= 1 && item.paint.slot <= 128) << row.name;
      }
      EXPECT_TRUE(item.paint.opacity > 0 && item.paint.opacity <= 1) << row.name;
    }
  }
  // These floors keep the loop above from passing on a table whose drawings have mostly been
  // emptied. At least two items must carry their own triangles.
  EXPECT_GT(items, 600u);
  EXPECT_GE(meshes, 2u);
}

TEST(IconTable, AliasesNameRowsAndResolveFirst) {
  EXPECT_EQ(ic::glyph_aliases().size(), 34u);
  EXPECT_EQ(ic::word_aliases().size(), 52u);
  // Each alias must lead to an existing row and to the very name its table states, so renaming a
  // row without its aliases fails here.
  for (const auto& [from, to] : ic::glyph_aliases()) {
    const auto row = ic::glyph(from);
    ASSERT_TRUE(row) << from;
    EXPECT_EQ(row->name, to);
  }
  for (const auto& [from, to] : ic::word_aliases()) {
    const auto row = ic::glyph(from);
    ASSERT_TRUE(row) << from;
    EXPECT_EQ(row->name, to);
  }
  // One lookup serves glyphs, command words and plain row names alike.
  EXPECT_EQ(ic::glyph("⌕")->name, "t-search");
  EXPECT_EQ(ic::glyph("Extrude")->name, "i17-extrude");
  EXPECT_EQ(ic::glyph("t-fit")->name, "t-fit");
  EXPECT_EQ(ic::glyph("Explode view")->name, "n-explode");
  EXPECT_EQ(ic::glyph("b-add")->label, "Add");
  // Lookup is exact: a prefix of a name, a name with one more letter and a word in the wrong case
  // all fail. "Z" sorts before the lower-case row names and "zz-last" after them, which tries both
  // ends of the table.
  for (const std::string_view unknown : {"", "t-", "t-fi", "t-fitx", "extrude", "Z", "zz-last"})
    EXPECT_FALSE(ic::glyph(unknown)) << unknown;
}

TEST(IconPaint, UnknownNamePaintsNothing) {
  IconPainter p;
  // The false result and the untouched painter go together: a caller can fall back to something
  // else without half an icon already drawn.
  EXPECT_FALSE((ic::Icon{"no-such-icon"}).paint(p, {0, 0, 24, 24}, INK, std::nullopt, th::LIGHT));
  EXPECT_TRUE(p.empty());
  EXPECT_TRUE((ic::Icon{"Search"}).paint(p, {0, 0, 24, 24}, INK, std::nullopt, th::LIGHT));
  EXPECT_FALSE(p.empty());
}

TEST(IconPaint, CheckCentredInAWideRectangle) {
  IconPainter p;
  // The shorter side sets the scale, 18 / 24 = 0.75, and the square is centred by (30 - 18) / 2 =
  // 6 across. The drawing's first point (5, 12.5) therefore lands at 6 + 0.75 * 5 = 9.75 and 0.75
  // * 12.5 = 9.375.
  ASSERT_TRUE((ic::Icon{"t-check"}).paint(p, {0, 0, 30, 18}, INK, std::nullopt, th::LIGHT));
  ASSERT_EQ(p.lines.size(), 1u);
  const auto& l = p.lines[0];
  ASSERT_EQ(l.points.size(), 3u);
  const V2 want[] = {{9.75f, 9.375f}, {13.125f, 12.75f}, {20.25f, 5.625f}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(l.points[i][0], want[i][0]);
    EXPECT_FLOAT_EQ(l.points[i][1], want[i][1]);
  }
  // Stroke width scales with the drawing: 2 units * 0.75 = 1.5.
  EXPECT_FLOAT_EQ(l.width, 1.5f);
  EXPECT_FALSE(l.closed);
  EXPECT_TRUE(same(l.colour, INK));
  // Round caps at both ends, half the drawn width.
  ASSERT_EQ(p.discs.size(), 2u);
  EXPECT_FLOAT_EQ(p.discs[0].radius, 0.75f);
  EXPECT_FLOAT_EQ(p.discs[1].centre[0], 20.25f);
  // The corner snaps to the pixel grid: at 2 pixels a point, 0.3 moves to 0.5.
  IconPainter q;
  // In pixels the corner is at 0.3 * 2 = 0.6, which rounds to 1, or 0.5 points. The first point
  // then lies 5 units to the right of that, at scale 1.
  q.ppp = 2;
  (ic::Icon{"t-check"}).paint(q, {0.3f, 0, 24.3f, 24}, INK, std::nullopt, th::LIGHT);
  EXPECT_FLOAT_EQ(q.lines[0].points[0][0], 0.5f + 5);
}

TEST(IconPaint, WorkedDrawingsAsWritten) {
  // From here on the table is read directly, in drawing units, with no painter, scale or snapping
  // involved.
  const auto check = ic::glyph("t-check")->drawing;
  ASSERT_EQ(check.size(), 1u);
  EXPECT_EQ(check[0].caps, 3);
  EXPECT_EQ(check[0].width, 2);
  const auto close = ic::glyph("t-close")->drawing;
  ASSERT_EQ(close.size(), 2u);
  EXPECT_EQ(close[1].points[0][0], 17.5f);
  EXPECT_EQ(close[1].points[1][1], 17.5f);
  const auto right = ic::glyph("t-right")->drawing;
  ASSERT_EQ(right.size(), 1u);
  EXPECT_EQ(right[0].points.size(), 3u);
  EXPECT_EQ(right[0].points[1][0], 15);
  // b-add: a 24-sided disc of radius 4, then two knocked-out strokes 1.6 wide.
  const auto add = ic::glyph("b-add")->drawing;
  ASSERT_EQ(add.size(), 3u);
  EXPECT_EQ(add[0].kind, ic::ItemKind::Fill);
  ASSERT_EQ(add[0].points.size(), 24u);
  // Every vertex must lie 4 units from (19.5, 19.5). The tolerance allows for coordinates rounded
  // to float.
  for (const V2& pt : add[0].points) EXPECT_NEAR(std::hypot(pt[0] - 19.5f, pt[1] - 19.5f), 4.0f, 1e-5);
  // A knock-out takes the backing colour when it is painted, so the plus looks cut out of the
  // disc.
  EXPECT_EQ(add[1].paint.kind, ic::PaintKind::KnockOut);
  EXPECT_FLOAT_EQ(add[1].width, 1.6f);
  // The second bar starts 2.25 above the disc's centre at 19.5.
  EXPECT_EQ(add[2].points[0][1], 17.25f);
  // b-error: octagon fill and stroke in slot 29, mark and dot in slot 30.
  const auto error = ic::glyph("b-error")->drawing;
  ASSERT_EQ(error.size(), 4u);
  EXPECT_EQ(error[0].paint.slot, 29);
  EXPECT_EQ(error[0].points.size(), 8u);
  EXPECT_EQ(error[0].points[3][0], 13.51f);
  // The outline is closed, so it has no ends and needs no caps.
  EXPECT_TRUE(error[1].closed);
  EXPECT_EQ(error[1].caps, 0);
  EXPECT_FLOAT_EQ(error[1].width, 1.2f);
  EXPECT_EQ(error[2].paint.slot, 30);
  EXPECT_FLOAT_EQ(error[2].width, 1.44f);
  EXPECT_EQ(error[3].points.size(), 12u);
  const auto warning = ic::glyph("b-warning")->drawing;
  ASSERT_EQ(warning.size(), 4u);
  EXPECT_EQ(warning[0].paint.slot, 33);
  EXPECT_EQ(warning[3].paint.slot, 34);
  EXPECT_EQ(warning[3].points.size(), 10u);
  // i12-construction: dashed 3/3, discs of 20 sides.
  const auto construction = ic::glyph("i12-construction")->drawing;
  ASSERT_EQ(construction.size(), 3u);
  // Copied into a vector so that the pattern can be compared as a whole, length included.
  EXPECT_EQ(std::vector<float>(construction[0].dashes.begin(), construction[0].dashes.end()), (std::vector<float>{3, 3}));
  EXPECT_EQ(construction[1].points.size(), 20u);
  // A disc's first vertex is its rightmost one: centre 19 plus radius 2.25.
  EXPECT_NEAR(construction[2].points[0][0], 19 + 2.25f, 1e-5);
}

TEST(IconPaint, DimmedTintAndKeptPaletteColours) {
  IconPainter p;
  const Rgba8 muted{0x5C, 0x5C, 0x66, 0xFF};
  (ic::Icon{"t-check", std::nullopt, ic::Mark::Dimmed}).paint(p, {0, 0, 24, 24}, muted, std::nullopt, th::LIGHT);
  // Dimming multiplies all four channels by 0.4, as premultiplied colour needs: 92 gives 36.8,
  // rounded to 37, 102 gives 40.8, rounded to 41, and alpha 255 gives 102. Scaling alpha alone
  // would leave the colour too bright.
  EXPECT_TRUE(same(p.lines[0].colour, Rgba8{37, 37, 41, 102}));
  IconPainter q;
  (ic::Icon{"s-error", std::nullopt, ic::Mark::Dimmed}).paint(q, {0, 0, 24, 24}, muted, std::nullopt, th::DARK);
  ASSERT_FALSE(q.convexes.empty());
  // Items painted from a palette slot keep their full colour under the same mark, so an error icon
  // stays recognisable when dimmed.
  EXPECT_TRUE(same(q.convexes[0].colour, th::DARK.slot(29)));
}

TEST(IconPaint, MarksAndWordBadges) {
  // Mark 0 paints the error badge whatever the word; with a backing, a 30-sided disc behind it first.
  IconPainter p;
  const Rgba8 backing{250, 250, 250, 255};
  (ic::Icon{"i17-extrude", "add", ic::Mark::Error}).paint(p, {0, 0, 24, 24}, INK, backing, th::LIGHT);
  // Shapes are told apart by their number of sides and their colour, since the painter records no
  // names. Adding a bool counts one for each match.
  std::size_t backing_discs = 0, octagons = 0;
  for (const auto& c : p.convexes) {
    backing_discs += c.points.size() == 30 && same(c.colour, backing);
    octagons += c.points.size() == 8 && same(c.colour, th::LIGHT.slot(29));
  }
  EXPECT_EQ(backing_discs, 1u);
  EXPECT_EQ(octagons, 1u);
  // The word badge's disc has 24 sides, so finding none shows that the mark replaced the badge and
  // was not drawn over it.
  for (const auto& c : p.convexes) EXPECT_NE(c.points.size(), 24u);  // no b-add disc
  // A word badge on an unmarked icon: its 28-sided backing, then b-add's disc and knocked-out plus.
  IconPainter q;
  (ic::Icon{"i17-extrude", "add", ic::Mark::None}).paint(q, {0, 0, 24, 24}, INK, backing, th::LIGHT);
  std::size_t backing28 = 0, disc24 = 0, knocked = 0;
  for (const auto& c : q.convexes) {
    backing28 += c.points.size() == 28 && same(c.colour, backing);
    disc24 += c.points.size() == 24;
  }
  // The plus is two strokes in the backing colour, which is how a knock-out reaches the painter.
  for (const auto& l : q.lines) knocked += same(l.colour, backing);
  EXPECT_EQ(backing28, 1u);
  EXPECT_EQ(disc24, 1u);
  EXPECT_EQ(knocked, 2u);
  // Without a backing colour: the disc only.
  IconPainter r;
  (ic::Icon{"b-add"}).paint(r, {0, 0, 24, 24}, INK, std::nullopt, th::LIGHT);
  // With no backing there is no colour to knock out with, so the two strokes are skipped together
  // with their caps, and no backing disc is added.
  EXPECT_EQ(r.convexes.size(), 1u);
  EXPECT_TRUE(r.lines.empty());
  EXPECT_TRUE(r.discs.empty());
  // The slash's band behind it.
  IconPainter s;
  (ic::Icon{"m-part", std::nullopt, ic::Mark::Slash}).paint(s, {0, 0, 48, 48}, INK, backing, th::LIGHT);
  // The band is recognised by its four corners and by the second one's x: 25.6 units at scale 48 /
  // 24 = 2 is 51.2, a little past the icon's right edge.
  bool band = false;
  for (const auto& c : s.convexes)
    band |= c.points.size() == 4 && std::abs(c.points[1][0] - 25.6f * 2) < 1e-4f && same(c.colour, backing);
  EXPECT_TRUE(band);
}

TEST(IconPen, OddDashPatternRepeatsToSix) {
  IconPainter p;
  const V2 pts[] = {{0, 0}, {24, 0}};
  const float dashes[] = {1, 2, 3};
  ic::DrawItem item;
  item.kind = ic::ItemKind::Stroke;
  // With no caps, each dash ends exactly where the pattern says and the recorded end points can be
  // compared directly.
  item.caps = 0;
  item.width = 1;
  // The item only refers to the dashes and points, so the local arrays must outlive each glyph
  // call.
  item.dashes = dashes;
  item.points = pts;
  // With its origin at zero and a scale of 1, the pen leaves drawing units unchanged.
  const ic::Pen pen{p, th::LIGHT, std::nullopt, {0, 0}, 1.0f, INK};
  pen.glyph(std::span(&item, 1));
  // 1 on, 2 off, 3 on, 1 off, 2 on, 3 off: dashes at 0-1, 3-6, 7-9, then 12-13, 15-18, 19-21.
  const std::vector<std::pair<float, float>> want = {{0, 1}, {3, 6}, {7, 9}, {12, 13}, {15, 18}, {19, 21}};
  // The last gap runs from 21 to 24, so the line ends without a seventh dash.
  ASSERT_EQ(p.lines.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(p.lines[i].points.front()[0], want[i].first, 1e-4);
    EXPECT_NEAR(p.lines[i].points.back()[0], want[i].second, 1e-4);
  }
  // A closed dashed square runs back to its first point; dashes turn corners as one polyline.
  IconPainter q;
  const V2 square[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  const float long_dash[] = {6, 1};
  item.points = square;
  item.closed = true;
  item.dashes = long_dash;
  const ic::Pen pen_q{q, th::LIGHT, std::nullopt, {0, 0}, 1.0f, INK};
  pen_q.glyph(std::span(&item, 1));
  // The perimeter is 16, and 6 on and 1 off give dashes at 0-6, 7-13 and 14-16. The first passes
  // the corner at 4 and so has three points: (0, 0), (4, 0) and (4, 2). The last is cut short at
  // the starting point.
  ASSERT_EQ(q.lines.size(), 3u);
  EXPECT_EQ(q.lines[0].points.size(), 3u);
  EXPECT_NEAR(q.lines[2].points.back()[0], 0, 1e-4);
  EXPECT_NEAR(q.lines[2].points.back()[1], 0, 1e-4);
}

TEST(IconMesh, FeatheredSquareAndSpike) {
  const V2 square[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const std::uint16_t tris[] = {0, 1, 2, 0, 2, 3};
  const vr::Mesh m = ic::feathered_mesh(square, tris, INK, 1.0f);
  // Each point yields two vertices: the inner ones come first, in the order of the points, then
  // the outer ones. Vertex 4 is thus the outer partner of point 0.
  ASSERT_EQ(m.vertices.size(), 8u);
  // Both rings move half the feather from the edge along each axis. On a unit square with a
  // feather of 1, that brings the inner corner to the middle.
  EXPECT_FLOAT_EQ(m.vertices[0].x, 0.5f);
  EXPECT_FLOAT_EQ(m.vertices[0].y, 0.5f);
  EXPECT_FLOAT_EQ(m.vertices[4].x, -0.5f);
  EXPECT_FLOAT_EQ(m.vertices[4].y, -0.5f);
  EXPECT_TRUE(same(m.vertices[0].colour, INK));
  // The outer ring is fully transparent, so the colour fades to nothing across the feather.
  EXPECT_EQ(m.vertices[4].colour.a, 0);
  // 6 indices for the two given triangles, then a rim of two triangles for each of the four edges.
  ASSERT_EQ(m.indices.size(), 6u + 8 * 3);
  // Reversed orientation gives the same rim.
  const V2 reversed[] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  const vr::Mesh r = ic::feathered_mesh(reversed, tris, INK, 1.0f);
  // Point 3 is now the corner at the origin, and its outer partner is vertex 7. It must still move
  // away from the square, so the outward side can't be taken from a fixed winding.
  EXPECT_FLOAT_EQ(r.vertices[7].x, -0.5f);
  EXPECT_FLOAT_EQ(r.vertices[7].y, -0.5f);
  // A sharp spike: its miter is capped at 4 units, 2 for half a feather of 1.
  const V2 spike[] = {{0, 0}, {100, 0.5f}, {0, 1}};
  const std::uint16_t one[] = {0, 1, 2};
  const vr::Mesh s = ic::feathered_mesh(spike, one, INK, 1.0f);
  // Vertex 4 is the tip's outer partner, after three inner vertices. Uncapped, it would reach
  // about 100 units past so narrow a tip.
  const float reach = std::hypot(s.vertices[4].x - 100, s.vertices[4].y - 0.5f);
  EXPECT_NEAR(reach, 2.0f, 1e-3);
  // Indices outside the points are left out.
  const std::uint16_t bad[] = {0, 1, 9};
  // The triangle naming point 9 is dropped whole, which leaves just the rim's 24 indices.
  EXPECT_EQ(ic::feathered_mesh(square, bad, INK, 1.0f).indices.size(), 8u * 3);
  // Two points enclose no area, so the mesh is empty even though triangles were passed.
  EXPECT_TRUE(ic::feathered_mesh(std::span(square).first(2), tris, INK, 1.0f).vertices.empty());
}

// The quoted icon names and glyphs of a source file.
std::vector<std::string> asked_in(const std::string& relative, const std::regex& pattern, int group) {
  // A file that can't be opened reads as empty text and yields no matches, so callers need a
  // minimum count to notice it.
  std::ifstream in(std::filesystem::path(OMBRIC_SOURCE_DIR) / relative);
  std::stringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  std::vector<std::string> out;
  // The iterator and its matches point into the text, so it must be a named string that outlives
  // the loop.
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) out.push_back((*it)[group]);
  return out;
}

TEST(IconTable, EveryNameAndGlyphTheFrontEndAsksForResolves) {
  // The same name shapes as in the table test, but inside quotes. Group 1 is the name without
  // them.
  const std::regex name("\"((b|m|n|rel|s|t)-[a-z0-9-]+|i[0-9]{2}-[a-z-]+|o[0-9]-[a-z0-9-]+)\"");
  std::size_t asked = 0;
  for (const char* file : {"src/commands_table.def", "src/navigator/look.cpp", "src/state/document.cpp",
                           "src/viewport/cube.cpp", "src/viewport/furniture.cpp", "src/viewport/renderer/marks.cpp",
                           "src/viewport/frame.cpp", "src/viewport/menu.cpp"}) {
    for (const std::string& n : asked_in(file, name, 1)) {
      ++asked;
      EXPECT_TRUE(ic::glyph(n)) << n << " in " << file;
    }
  }
  // Without this floor, moved files or a changed way of quoting names would let the test pass with
  // nothing checked.
  EXPECT_GT(asked, 80u);
  // The mode and command rows' glyphs.
  const std::regex row_glyph("^(MODE|COMMAND)\\(\"[^\"]*\", \"([^\"]+)\"");
  std::ifstream in(std::filesystem::path(OMBRIC_SOURCE_DIR) / "src/commands_table.def");
  std::string line;
  std::size_t glyphs = 0;
  while (std::getline(in, line)) {
    std::smatch m;
    if (!std::regex_search(line, m, row_glyph)) continue;
    ++glyphs;
    EXPECT_TRUE(ic::glyph(m[2].str())) << m[2].str();
  }
  // Guards against a change in the rows' layout that would make every line be skipped.
  EXPECT_GT(glyphs, 5u);
}

}  // namespace icons_testing
