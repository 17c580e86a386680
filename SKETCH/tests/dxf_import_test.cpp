// The DXF reader: format errors, units, sections and blocks, each entity kind, bulges against their
// closed form, splines, inserts and their limits; a failed import leaves the sketch as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "dxf/reader.hpp"
#include "ombric_sketch/dxf.hpp"
#include "ombric_sketch/ellipse.hpp"
#include "ombric_sketch/model.hpp"
#include "support/numbers.hpp"

namespace ombric_sketch::dxf {
namespace {

using model::Entity;
using model::Sketch;
using model::Vec2;

using ::support::PI;

using Pairs = std::vector<std::pair<int, std::string>>;

std::string text_of(const Pairs& pairs) {
  std::string out;
  for (const auto& [code, value] : pairs) out += std::to_string(code) + "\n" + value + "\n";
  return out;
}

// A drawing with the records in its ENTITIES section, after an optional header and blocks.
std::string drawing(const Pairs& entities, const Pairs& blocks = {}, const Pairs& header = {}) {
  Pairs all;
  if (!header.empty()) {
    all.insert(all.end(), {{0, "SECTION"}, {2, "HEADER"}});
    all.insert(all.end(), header.begin(), header.end());
    all.push_back({0, "ENDSEC"});
  }
  if (!blocks.empty()) {
    all.insert(all.end(), {{0, "SECTION"}, {2, "BLOCKS"}});
    all.insert(all.end(), blocks.begin(), blocks.end());
    all.push_back({0, "ENDSEC"});
  }
  all.insert(all.end(), {{0, "SECTION"}, {2, "ENTITIES"}});
  all.insert(all.end(), entities.begin(), entities.end());
  all.insert(all.end(), {{0, "ENDSEC"}, {0, "EOF"}});
  return text_of(all);
}

Pairs line(double x1, double y1, double x2, double y2) {
  return {{0, "LINE"}, {8, "0"}, {10, std::to_string(x1)}, {20, std::to_string(y1)},
          {11, std::to_string(x2)}, {21, std::to_string(y2)}};
}

Pairs operator+(Pairs a, const Pairs& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Pairs& operator+=(Pairs& a, const Pairs& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

DxfImport imported(Sketch& s, const std::string& text) {
  auto r = s.import_dxf(text);
  EXPECT_TRUE(r) << r.error();
  return r.value_or(DxfImport{});
}

// A sketch with something in it, to see that failures leave it alone.
Sketch populated() {
  Sketch s;
  s.add_line(0, 0, 3, 4);
  s.add_circle(1, 1, 2);
  return s;
}

TEST(DxfImport, FailuresNameTheFaultAndLeaveTheSketch) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"0\nSECTION\n2", "DXF: odd number of lines (expected code/value pairs)"},
      {"0\nEOF\n999", "DXF: odd number of lines (expected code/value pairs)"},
      {"1.5\nX\n", "DXF: bad group code \"1.5\""},
      {" 7 \nX\n0\nEOF\nabc\r\nY\n", "DXF: bad group code \"abc\""},
      {"a\"b\\\x01\nX\n", "DXF: bad group code \"a\\\"b\\\\\\u{1}\""},
      {"2147483648\nX\n", "DXF: bad group code \"2147483648\""},
      {"\nX\n", "DXF: bad group code \"\""},
      // Bytes that are not UTF-8 are quoted as U+FFFD.
      {"\xff\nX\n", "DXF: bad group code \"\xEF\xBF\xBD\""},
      {"1\xC3\nX\n", "DXF: bad group code \"1\xEF\xBF\xBD\""},
      {drawing({}, {}, {{9, "$INSUNITS"}, {70, "3"}}), "DXF: unsupported $INSUNITS 3"},
      {drawing({}, {}, {{9, "$INSUNITS"}, {70, "-1"}}), "DXF: unsupported $INSUNITS -1"},
      {drawing({}, {}, {{9, "$INSUNITS"}, {70, "7"}}), "DXF: unsupported $INSUNITS 7"},
      // A partial ellipse over two whole turns has no distinct ends.
      {drawing({{0, "ELLIPSE"}, {10, "0"}, {20, "0"}, {11, "5"}, {21, "0"}, {40, "0.5"}, {41, "0"}, {42, "12.566370614359172"}}),
       "Elliptical arc needs distinct end angles"},
      // An arc over a whole turn joins its own ends.
      {drawing({{0, "ARC"}, {10, "0"}, {20, "0"}, {40, "5"}, {50, "0"}, {51, "360"}}), "Arc needs distinct point IDs"},
  };
  for (const Case& c : cases) {
    Sketch s = populated();
    const auto r = s.import_dxf(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), c.error);
    EXPECT_EQ(s, populated());
  }
}

TEST(DxfImport, LinesPairsAndSections) {
  Sketch s;
  const DxfImport empty = imported(s, "");
  EXPECT_EQ(empty, DxfImport{});
  EXPECT_EQ(empty.scale, 1.0);
  // Carriage returns, a trailing blank line, padded codes and values; geometry only from ENTITIES.
  std::string text = drawing(line(0, 0, 1, 0), {}, line(5, 5, 6, 6));
  text = text_of({{0, "SECTION"}, {2, "TABLES"}}) + text_of(line(7, 7, 8, 8)) + text_of({{0, "ENDSEC"}}) + text;
  std::string crlf;
  for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  crlf.replace(crlf.find("10\r\n0.0"), 7, "  10 \r\n 0.0");
  const DxfImport r = imported(s, crlf + "  \n");
  EXPECT_EQ(r.imported, (Tally{{"LINE", 1}}));
  ASSERT_EQ(r.entities.size(), 1u);
  EXPECT_EQ(*s.line(r.entities[0]), (std::pair{Vec2{0, 0}, Vec2{1, 0}}));
  // White space beyond ASCII (an em space, a no-break space) is trimmed too.
  Sketch u;
  const DxfImport wide = imported(u, drawing({{0, "LINE"}, {10, "\u2003" "2"}, {20, "0\u00a0"}, {11, "3"}, {21, "0"}}));
  ASSERT_EQ(wide.entities.size(), 1u);
  EXPECT_EQ(u.line(wide.entities[0])->first, (Vec2{2, 0}));
}

TEST(DxfImport, UnitsScaleToMillimetres) {
  struct Case {
    std::string value;
    double scale;
  };
  const Case cases[] = {{"0", 1.0},    {"1", 25.4},  {"2", 304.79999999999995}, {"4", 1.0},
                        {"5", 10.0},   {"6", 1000.0}, {"4.0", 1.0},             {"+1", 25.4}};
  for (const Case& c : cases) {
    Sketch s;
    const DxfImport r = imported(s, drawing(line(0, 0, 1, 0), {}, {{9, "$INSUNITS"}, {70, c.value}}));
    EXPECT_EQ(r.scale, c.scale) << c.value;
    EXPECT_EQ(s.line(r.entities[0])->second, (Vec2{c.scale, 0})) << c.value;
  }
  // A later $INSUNITS replaces an earlier one, wherever it stands.
  Sketch s;
  const DxfImport r = imported(s, drawing(line(0, 0, 1, 0) + Pairs{{9, "$INSUNITS"}, {70, "5"}}, {},
                                          {{9, "$INSUNITS"}, {70, "3"}}));
  EXPECT_EQ(r.scale, 10.0);
}

TEST(DxfImport, EntityKinds) {
  Sketch s;
  const DxfImport r = imported(
      s, drawing(Pairs{{0, "CIRCLE"}, {10, "1"}, {20, "2"}, {40, "3"}} +
                 // About (10, 0), radius 5, 0° to 90°, seen from below: about (-10, 0) from (-10, 5) to (-15, 0).
                 Pairs{{0, "ARC"}, {10, "10"}, {20, "0"}, {40, "5"}, {50, "0"}, {51, "90"}, {210, "0"}, {220, "0"}, {230, "-1"}} +
                 Pairs{{0, "ELLIPSE"}, {10, "0"}, {20, "0"}, {11, "0"}, {21, "4"}, {40, "0.5"}, {41, "1"}, {42, "0.5"}} +
                 Pairs{{0, "LINE"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "0"}, {210, "0.5"}, {230, "1"}} +
                 Pairs{{0, "TEXT"}, {0, "MTEXT"}, {0, "HATCH"}, {0, "DIMENSION"}, {0, "POINT"}, {0, "TEXT"}}));
  EXPECT_EQ(r.imported, (Tally{{"ARC", 1}, {"CIRCLE", 1}, {"ELLIPSE", 1}}));
  EXPECT_EQ(r.skipped, (Tally{{"DIMENSION", 1}, {"HATCH", 1}, {"LINE", 1}, {"MTEXT", 1}, {"POINT", 1}, {"TEXT", 2}}));
  ASSERT_EQ(r.entities.size(), 3u);
  EXPECT_EQ(*s.round(r.entities[0]), (std::pair{Vec2{1, 2}, 3.0}));
  const auto& arc = *s.entities[r.entities[1]].as<Entity::Arc>();
  EXPECT_EQ(*s.point(arc.center), (Vec2{-10, 0}));
  EXPECT_NEAR(s.point(arc.start)->x, -10, 1e-12);
  EXPECT_NEAR(s.point(arc.start)->y, 5, 1e-12);
  EXPECT_NEAR(s.point(arc.end)->x, -15, 1e-12);
  EXPECT_NEAR(s.point(arc.end)->y, 0, 1e-12);
  // End 0.5 before start 1 wraps by a whole turn.
  const auto range = *s.ellipse_range(s.entities[r.entities[2]]);
  EXPECT_NEAR(range.first, 1.0, 1e-12);
  EXPECT_NEAR(range.second, 0.5 + 2 * PI, 1e-12);
  EXPECT_EQ(s.ellipse(r.entities[2])->minor, 2.0);
}

TEST(DxfImport, ValuesThatAreNoFiniteNumbersSkipTheirEntity) {
  Sketch s;
  const DxfImport r = imported(
      s, drawing(Pairs{{0, "LINE"}, {10, "1e999"}, {20, "0"}, {11, "1"}, {21, "0"}} +
                 Pairs{{0, "LINE"}, {10, "nan"}, {20, "0"}, {11, "1"}, {21, "0"}} +
                 Pairs{{0, "CIRCLE"}, {10, "0"}, {20, "0"}, {40, "inf"}} +
                 // The first readable value counts.
                 Pairs{{0, "LINE"}, {10, "x"}, {10, "2"}, {20, "0"}, {11, "3"}, {21, "0"}}));
  EXPECT_EQ(r.skipped, (Tally{{"CIRCLE", 1}, {"LINE", 2}}));
  ASSERT_EQ(r.entities.size(), 1u);
  EXPECT_EQ(*s.line(r.entities[0]), (std::pair{Vec2{2, 0}, Vec2{3, 0}}));
}

TEST(DxfImport, CollapsedConicsAreSkippedNotRefused) {
  Sketch s;
  const DxfImport r = imported(
      s, drawing(Pairs{{0, "CIRCLE"}, {10, "0"}, {20, "0"}, {40, "0"}} +
                 Pairs{{0, "ARC"}, {10, "0"}, {20, "0"}, {40, "-2"}, {50, "0"}, {51, "90"}} +
                 Pairs{{0, "ELLIPSE"}, {10, "0"}, {20, "0"}, {11, "1e-11"}, {21, "0"}, {40, "0.5"}} +
                 Pairs{{0, "ELLIPSE"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "0"}, {40, "0"}} +
                 // 4e-10 inches is 1.016e-8 mm: kept.
                 Pairs{{0, "ELLIPSE"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "0"}, {40, "4e-10"}},
                 {}, {{9, "$INSUNITS"}, {70, "1"}}));
  EXPECT_EQ(r.skipped, (Tally{{"ARC", 1}, {"CIRCLE", 1}, {"ELLIPSE", 2}}));
  EXPECT_EQ(r.imported, (Tally{{"ELLIPSE", 1}}));
}

TEST(DxfImport, PolylinesShareTheirCorners) {
  Sketch s;
  const Pairs square = {{0, "LWPOLYLINE"}, {70, "1"}, {10, "0"}, {20, "0"}, {10, "10"}, {20, "0"},
                        {10, "10"}, {20, "10"}, {42, "1"}, {10, "0"}, {20, "10"}};
  // The same square as a classic polyline closed by a repeated first vertex (dropped as degenerate).
  const Pairs classic = {{0, "POLYLINE"}, {70, "1"}, {0, "VERTEX"}, {10, "20"}, {20, "0"}, {0, "VERTEX"}, {10, "30"},
                         {20, "0"}, {0, "VERTEX"}, {10, "bad"}, {0, "VERTEX"}, {10, "20"}, {20, "0"}, {0, "SEQEND"}};
  const DxfImport r = imported(s, drawing(square + classic + Pairs{{0, "LWPOLYLINE"}, {20, "1"}}));
  EXPECT_EQ(r.imported, (Tally{{"LWPOLYLINE", 1}, {"POLYLINE", 1}}));
  EXPECT_EQ(r.skipped, (Tally{{"LWPOLYLINE", 1}, {"degenerate", 1}}));
  ASSERT_EQ(r.entities.size(), 6u);
  // Three lines and a half circle about (5, 10) from (10, 10) over the top to (0, 10).
  const auto& half = *s.entities[r.entities[2]].as<Entity::Arc>();
  EXPECT_NEAR(s.point(half.center)->x, 5, 1e-12);
  EXPECT_NEAR(s.point(half.center)->y, 10, 1e-12);
  EXPECT_EQ(*s.point(half.start), (Vec2{10, 10}));
  EXPECT_EQ(*s.point(half.end), (Vec2{0, 10}));
  // Four corners and the arc's centre, then the classic polyline's two ends.
  EXPECT_EQ(s.points.size(), 7u);
}

TEST(DxfPolyline, BulgesGiveTheirArcs) {
  // Recomputed by hand: bulge 0.5 turns 4·atan(0.5) about (5, 3.75), radius 6.25; −0.5 mirrors it.
  const Vertex plus[2] = {{0, 0, 0.5}, {10, 0, 0}};
  const auto a = polyline(plus, false);
  ASSERT_EQ(a.size(), 1u);
  const auto& arc = *a[0].as<Shape::Arc>();
  EXPECT_NEAR(arc.center.x, 5, 1e-12);
  EXPECT_NEAR(arc.center.y, 3.75, 1e-12);
  EXPECT_EQ(arc.start, (Vec2{0, 0}));
  EXPECT_EQ(arc.end, (Vec2{10, 0}));
  const Vertex minus[2] = {{0, 0, -0.5}, {10, 0, 0}};
  const auto mirrored = polyline(minus, false);
  const auto& back = *mirrored[0].as<Shape::Arc>();
  EXPECT_NEAR(back.center.x, 5, 1e-12);
  EXPECT_NEAR(back.center.y, -3.75, 1e-12);
  EXPECT_EQ(back.start, (Vec2{10, 0}));
  EXPECT_EQ(back.end, (Vec2{0, 0}));
  EXPECT_NEAR(back.center.distance(back.start), 6.25, 1e-12);

  // Any bulge: the arc passes through both vertices and sweeps 4·atan|b| counter-clockwise.
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int i = 0; i < 500; ++i) {
    const Vertex v[2] = {{10 * u(rng), 10 * u(rng), 3 * u(rng)}, {10 * u(rng), 10 * u(rng), 0}};
    const auto shapes = polyline(v, false);
    const auto* arc2 = shapes[0].as<Shape::Arc>();
    if (std::fabs(v[0].bulge) < 1e-12) continue;
    ASSERT_NE(arc2, nullptr);
    const double r = arc2->center.distance(arc2->start);
    EXPECT_NEAR(arc2->center.distance(arc2->end), r, 1e-9);
    const Vec2 p0{v[0].x, v[0].y}, p1{v[1].x, v[1].y};
    EXPECT_EQ(v[0].bulge > 0 ? arc2->start : arc2->end, p0);
    EXPECT_EQ(v[0].bulge > 0 ? arc2->end : arc2->start, p1);
    const Vec2 s = arc2->start - arc2->center, e = arc2->end - arc2->center;
    double sweep = std::atan2(s.cross(e), s.dot(e));
    if (sweep < 0) sweep += 2 * PI;
    EXPECT_NEAR(sweep, 4 * std::atan(std::fabs(v[0].bulge)), 1e-9);
  }

  // Closed: the last vertex runs back to the first; coincident vertices give a zero-length line.
  const Vertex ring[3] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}};
  const auto closed = polyline(ring, true);
  ASSERT_EQ(closed.size(), 3u);
  EXPECT_EQ(*closed[1].as<Shape::Line>(), (Shape::Line{{1, 0}, {1, 0}}));
  EXPECT_NE(closed[2].as<Shape::Arc>(), nullptr);
  EXPECT_TRUE(polyline({}, true).empty());
  const Vertex one[1] = {{1, 1, 0.5}};
  EXPECT_TRUE(polyline(one, false).empty());
  EXPECT_EQ(polyline(one, true).size(), 1u);
}

Pairs spline(const std::string& degree, const std::vector<std::string>& knots, const std::vector<Vec2>& control,
             const std::vector<std::string>& weights = {}) {
  Pairs p{{0, "SPLINE"}, {71, degree}};
  for (const auto& k : knots) p.push_back({40, k});
  for (const Vec2 c : control) p.insert(p.end(), {{10, std::to_string(c.x)}, {20, std::to_string(c.y)}, {30, "0"}});
  for (const auto& w : weights) p.push_back({41, w});
  return p;
}

TEST(DxfImport, Splines) {
  const std::vector<Vec2> four{{0, 0}, {1, 2}, {3, 2}, {4, 0}};
  const std::vector<std::string> bezier{"0", "0", "0", "0", "1", "1", "1", "1"};
  struct Case {
    const char* what;
    Pairs record;
    const char* tally;  // imported, approximated or skipped
  };
  const Case cases[] = {
      {"clamped", spline("3", bezier, four), "imported"},
      {"equal weights", spline("3", bezier, four, {"2", "2", "2", "2.0000000000001"}), "imported"},
      {"rational", spline("3", bezier, four, {"1", "2", "2", "1"}), "imported"},
      {"degree read from a float", spline("3.9", bezier, four), "imported"},
      {"uniform knots", spline("3", {"0", "1", "2", "3", "4", "5", "6", "7"}, four), "approximated"},
      {"degree 5 on clamped knots", spline("5", {"0", "0", "0", "0", "0", "0", "1", "1", "1", "1", "1", "1"},
                                           {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}, {5, 1}}),
       "approximated"},
      {"fit points", Pairs{{0, "SPLINE"}, {71, "3"}, {11, "0"}, {21, "0"}, {11, "1"}, {21, "1"}, {11, "2"}, {21, "0"}},
       "approximated"},
      {"one fit point", Pairs{{0, "SPLINE"}, {71, "3"}, {11, "0"}, {21, "0"}}, "skipped"},
      {"no degree", Pairs{{0, "SPLINE"}, {40, "0"}, {10, "0"}, {20, "0"}}, "skipped"},
      {"degree 26", spline("26", bezier, four), "skipped"},
      {"huge degree", spline("1e300", bezier, four), "skipped"},
      {"one control point", spline("1", {"0", "0", "1"}, {{0, 0}}), "skipped"},
      {"knot count", spline("3", {"0", "0", "0", "0", "1", "1", "1"}, four), "skipped"},
      {"weight count", spline("3", bezier, four, {"1", "2"}), "skipped"},
      {"knots run back", spline("3", {"0", "0", "0", "0", "1", "1", "1", "0.5"}, four), "skipped"},
      {"too few control points for the degree", spline("3", {"0", "0", "0", "0", "1", "1"}, {{0, 0}, {1, 1}}), "skipped"},
  };
  for (const Case& c : cases) {
    Sketch s;
    const DxfImport r = imported(s, drawing(c.record));
    const Tally& t = std::string(c.tally) == "imported" ? r.imported : std::string(c.tally) == "approximated" ? r.approximated : r.skipped;
    EXPECT_EQ(t, (Tally{{"SPLINE", 1}})) << c.what;
    EXPECT_EQ(r.imported.size() + r.approximated.size() + r.skipped.size(), 1u) << c.what;
  }
  // The rational curve keeps its weights; the uniform one is followed within the tolerance: a uniform
  // cubic B-spline's curve starts at (P0 + 4 P1 + P2) / 6.
  Sketch s;
  const DxfImport r = imported(s, drawing(spline("3", bezier, four, {"1", "2", "2", "1"}) +
                                          spline("3", {"0", "1", "2", "3", "4", "5", "6", "7"}, four)));
  EXPECT_EQ(s.entities[r.entities[0]].as<Entity::Spline>()->weights, (std::vector<double>{1, 2, 2, 1}));
  const auto fitted = *s.spline(r.entities[1]);
  const Vec2 start = fitted.point(fitted.knots.front());
  EXPECT_NEAR(start.x, (0 + 4 * 1 + 3) / 6.0, 1e-6);
  EXPECT_NEAR(start.y, (0 + 4 * 2 + 2) / 6.0, 1e-6);
}

// Blocks for an insert test: (name, base, records).
Pairs block(const std::string& name, Vec2 base, const Pairs& records) {
  Pairs p{{0, "BLOCK"}, {8, "0"}, {2, name}, {10, std::to_string(base.x)}, {20, std::to_string(base.y)}};
  p.insert(p.end(), records.begin(), records.end());
  p.push_back({0, "ENDBLK"});
  return p;
}

Pairs insert(const std::string& name, Vec2 at, double sx = 1, double sy = 1, double turn = 0) {
  return {{0, "INSERT"}, {2, name}, {10, std::to_string(at.x)}, {20, std::to_string(at.y)},
          {41, std::to_string(sx)}, {42, std::to_string(sy)}, {50, std::to_string(turn)}};
}

TEST(DxfImport, InsertsPlaceTheirBlocks) {
  // The block: a line from its base (1, 1) to (2, 1) and a quarter arc about the base.
  const Pairs contents = line(1, 1, 2, 1) + Pairs{{0, "ARC"}, {10, "1"}, {20, "1"}, {40, "1"}, {50, "0"}, {51, "90"}};
  const Pairs blocks = block("B", {1, 1}, contents) + block("self", {0, 0}, line(0, 0, 1, 0) + insert("self", {0, 2}));
  Sketch s;
  const DxfImport r = imported(
      s, drawing(insert("B", {10, 0}, 2, 2, 90) + insert("B", {20, 0}, -1, 1) + insert("B", {30, 0}, 2, 1) +
                     insert("missing", {0, 0}) + insert("self", {0, 10}),
                 blocks));
  // Rotated a quarter turn and doubled: the line runs up from (10, 0) to (10, 2).
  const auto l = *s.line(r.entities[0]);
  EXPECT_NEAR(l.first.x, 10, 1e-12);
  EXPECT_NEAR(l.second.x, 10, 1e-12);
  EXPECT_NEAR(l.second.y, 2, 1e-12);
  EXPECT_EQ(s.round(r.entities[1])->second, 2.0);
  // Mirrored in x: the arc still runs counter-clockwise, now from (19, 1) … from the image of 90° to 0°.
  const auto& m = *s.entities[r.entities[3]].as<Entity::Arc>();
  EXPECT_EQ(*s.point(m.center), (Vec2{20, 0}));
  EXPECT_NEAR(s.point(m.start)->x, 20, 1e-12);
  EXPECT_NEAR(s.point(m.start)->y, 1, 1e-12);
  EXPECT_NEAR(s.point(m.end)->x, 19, 1e-12);
  EXPECT_NEAR(s.point(m.end)->y, 0, 1e-12);
  // The self-inserting block is placed eight times, the ninth insert is skipped; so are the insert with
  // unequal scales and the one of a missing block.
  EXPECT_EQ(r.entities.size(), 4u + 8u);
  EXPECT_EQ(r.imported, (Tally{{"ARC", 2}, {"INSERT", 2 + 8}, {"LINE", 2 + 8}}));
  EXPECT_EQ(r.skipped, (Tally{{"INSERT", 3}}));
  EXPECT_EQ(s.line(r.entities.back())->first, (Vec2{0, 24}));
}

TEST(DxfImport, InsertFanOutIsBounded) {
  // B0 … B7 each insert the next ten times and B7 holds ten lines: 10^8 shapes from a small file.
  Pairs blocks;
  for (int b = 0; b < 8; ++b) {
    Pairs records;
    for (int i = 0; i < 10; ++i) records += (b < 7 ? insert("B" + std::to_string(b + 1), {double(i), 0}) : line(i, 0, i, 1));
    blocks += block("B" + std::to_string(b), {0, 0}, records);
  }
  const std::string text = drawing(insert("B0", {0, 0}), blocks);
  EXPECT_LT(text.size(), 8000u);
  Sketch s = populated();
  const auto started = std::chrono::steady_clock::now();
  const auto r = s.import_dxf(text);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "DXF: block inserts expand to more than 1000000 shapes");
  EXPECT_EQ(s, populated());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));

  // Exactly the limit passes (the fan-out above shows one more failing); counted in collect alone.
  Pairs thousand;
  for (int i = 0; i < 1000; ++i) thousand += line(i, 0, i, 1);
  Pairs inserts;
  for (int i = 0; i < 1000; ++i) inserts += insert("K", {0, double(i)});
  const std::string limit = drawing(inserts + line(0, 0, 5, 5), block("K", {0, 0}, thousand));
  const auto d = read(limit);
  ASSERT_TRUE(d);
  DxfImport report;
  const auto shapes = collect(d->entities, *d, 1.0, report);
  ASSERT_TRUE(shapes);
  EXPECT_EQ(shapes->size(), 1000001u);
  // Empty blocks fanned out cost nothing either: counts add up without walking every copy.
  Pairs empty_blocks;
  for (int b = 0; b < 8; ++b) {
    Pairs records;
    for (int i = 0; i < 10; ++i) records += (b < 7 ? insert("E" + std::to_string(b + 1), {0, 0}) : Pairs{{0, "TEXT"}});
    empty_blocks += block("E" + std::to_string(b), {0, 0}, records);
  }
  Sketch e;
  const DxfImport counted = imported(e, drawing(insert("E0", {0, 0}), empty_blocks));
  EXPECT_EQ(counted.skipped, (Tally{{"TEXT", 100000000}}));
  EXPECT_EQ(counted.imported, (Tally{{"INSERT", 11111111}}));
}

// An import never makes a sketch that storage refuses: a drawing with more shapes than a sketch takes is
// refused before anything is built, and what is built is checked against the text limit.
TEST(DxfImport, DrawingsTooLargeForASketchAreRefused) {
  // Blocks B2 to B5 each insert the one before ten times, and the file inserts B5 five times: 50 000 lines
  // whose sketch text would be 2.7 MB.
  const std::string path = std::string(OMBRIC_SOURCE_DIR) + "/SKETCH/tests/fuzz/import/corpus/dxf/nested_inserts_text_over_2mb";
  std::ifstream in(path, std::ios::binary);
  const std::string nested{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_EQ(nested.size(), 1442u) << path;
  Sketch s = populated();
  auto r = s.import_dxf(nested);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "DXF: the drawing expands to 50000 shapes; a sketch holds at most 20000");
  EXPECT_EQ(s, populated());

  // 20 000 lines in 20 inserts of a block of 1000 are taken, and the sketch reads back; one more is not.
  Pairs thousand;
  for (int i = 0; i < 1000; ++i) thousand += line(i, 0, i, 0.5);
  Pairs inserts;
  for (int i = 0; i < 20; ++i) inserts += insert("K", {0, double(i)});
  Sketch full;
  const DxfImport taken = imported(full, drawing(inserts, block("K", {0, 0}, thousand)));
  EXPECT_EQ(taken.entities.size(), 20000u);
  const std::string text = full.to_text();
  EXPECT_LE(text.size(), 2000000u);
  EXPECT_TRUE(Sketch::from_text(text).has_value());
  Sketch over = populated();
  r = over.import_dxf(drawing(inserts + line(0, -5, 1, -5), block("K", {0, 0}, thousand)));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "DXF: the drawing expands to 20001 shapes; a sketch holds at most 20000");

  // A sketch already near the limit refuses a drawing that would take its text past it.
  const std::string filled = full.to_text();
  Pairs more;
  for (int i = 0; i < 1000; ++i) more += line(i + 0.123456789012345, 7.123456789012345, i + 0.5, 9.987654321098765);
  Pairs more_inserts;
  for (int i = 0; i < 15; ++i) more_inserts += insert("M", {0.1234567890123 * i, 100.0 + 3.0001 * i});
  r = full.import_dxf(drawing(more_inserts, block("M", {0, 0}, more)));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "DXF: the sketch would exceed 2 MB with the drawing in it");
  EXPECT_EQ(full.to_text(), filled);
}

TEST(DxfRead, BlocksAndRecords) {
  // A BLOCK without ENDBLK is dropped when the next BLOCK starts; the later of two equal names wins.
  const std::string text = drawing(
      {}, Pairs{{0, "BLOCK"}, {2, "A"}, {0, "LINE"}, {0, "BLOCK"}, {2, "A"}, {10, "3"}, {0, "CIRCLE"}, {0, "ARC"}, {0, "ENDBLK"},
                {0, "LINE"}, {0, "BLOCK"}, {2, "A"}, {10, "1"}, {20, "2"}, {0, "ENDBLK"}, {0, "BLOCK"}, {2, "lost"}});
  const auto d = read(text);
  ASSERT_TRUE(d);
  ASSERT_EQ(d->blocks.size(), 1u);
  const Block& a = d->blocks.at("A");
  EXPECT_TRUE(a.records.empty());
  EXPECT_EQ(a.base, (Vec2{1, 2}));
  const std::string text2 = text_of({{0, "SECTION"}, {2, "BLOCKS"}, {0, "BLOCK"}, {0, "LINE"}, {8, "x"}, {0, "ENDBLK"}});
  const auto d2 = read(text2);
  ASSERT_TRUE(d2);
  const Block& unnamed = d2->blocks.at("");
  ASSERT_EQ(unnamed.records.size(), 1u);
  EXPECT_EQ(unnamed.records[0].name, "LINE");
  EXPECT_EQ(unnamed.records[0].text(8), "x");
}

}  // namespace
}  // namespace ombric_sketch::dxf
