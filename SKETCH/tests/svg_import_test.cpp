// The SVG reader: the tag scanner's and the import's sentences, numbers and lengths, the root's scale,
// transforms, path commands, basic shapes, and conic pieces against the curve they describe.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>

#include "ombric_sketch/dxf.hpp"
#include "ombric_sketch/ellipse.hpp"
#include "ombric_sketch/model.hpp"
#include "svg/reader.hpp"
#include "support/numbers.hpp"

namespace ombric_sketch::svg {
namespace {

using dxf::DxfImport;
using dxf::Shape;
using dxf::Tally;
using model::Entity;
using model::Sketch;
using model::Vec2;

using ::support::PI;

// A document in millimetres with y pointing up: user unit 1 mm, the origin at the view box's top left.
std::string mm(const std::string& body) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100mm\" height=\"100mm\" viewBox=\"0 0 100 100\">" + body +
         "</svg>";
}

DxfImport imported(Sketch& s, const std::string& text) {
  auto r = s.import_svg(text);
  EXPECT_TRUE(r) << r.error();
  return r.value_or(DxfImport{});
}

void near(Vec2 a, Vec2 b, double tol = 1e-9) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
}

Sketch populated() {
  Sketch s;
  s.add_line(0, 0, 3, 4);
  return s;
}

TEST(SvgImport, FailuresNameTheFaultAndLeaveTheSketch) {
  std::string deep;
  for (int i = 0; i < 1025; ++i) deep += "<g>";
  std::string many = "<path d=\"M0 0";
  for (int i = 0; i < 1000001; ++i) many += "h1";
  many += "\"/>";
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"<svg><!-- never closed", "SVG: unterminated -->"},
      {"<svg><![CDATA[ x", "SVG: unterminated ]]>"},
      {"<?xml version=\"1.0\"", "SVG: unterminated >"},
      {"<svg><path d=\"M0 0\"", "SVG: unterminated tag"},
      {"<svg width= >", "SVG: bad attribute"},
      {"<svg width=100>", "SVG: unquoted attribute"},
      {"<svg width=\"100'>", "SVG: unterminated attribute"},
      {mm("<g transform=\"matrix(1 0 0 1 5)\"/>"), "SVG: unsupported transform matrix"},
      {mm("<g transform=\"translate(1) spin(3)\"/>"), "SVG: unsupported transform spin"},
      {mm("<path d=\"M0 0 X5\"/>"), "SVG: unknown path command X"},
      {mm("<path d=\"m0 0 k5\"/>"), "SVG: unknown path command K"},
      {mm("<path d=\" 10 10 L5 5\"/>"), "SVG: unknown path command 1"},
      {"<g><path d=\"M0 0 L1 1\"/></g>", "SVG: no <svg> element"},
      {mm(deep), "SVG: elements nested more than 1024 deep"},
      {mm(many), "SVG: more than 1000000 shapes"},
      {mm(many.substr(0, 13 + 2 * 20001) + "\"/>"), "SVG: the drawing expands to 20001 shapes; a sketch holds at most 20000"},
      // Sizes that would flatten or mirror the drawing.
      {"<svg width=\"100mm\" height=\"0mm\" viewBox=\"0 0 10 10\"><line x1=\"0\" y1=\"0\" x2=\"5\" y2=\"5\"/>"
       "<circle r=\"1\"/></svg>",
       "SVG: height 0mm is not a positive length"},
      {"<svg width=\"-10mm\" height=\"10mm\" viewBox=\"0 0 10 10\"><line x1=\"0\" y1=\"0\" x2=\"5\" y2=\"5\"/></svg>",
       "SVG: width -10mm is not a positive length"},
      {"<svg width=\" -0 \"/>", "SVG: width  -0  is not a positive length"},
      {"<svg viewBox=\"0 0 0 10\"/>", "SVG: viewBox 0 0 0 10 has no area"},
      {"<svg width=\"5mm\" viewBox=\"0,0,10,-1\"/>", "SVG: viewBox 0,0,10,-1 has no area"},
      {"<svg width=\"10mm\" viewBox=\"-1e300 0 1e-10 1\"/>", "SVG: the size and viewBox give no usable scale"},
      // Bytes that are not UTF-8 are named as U+FFFD.
      {mm("<g transform=\"\xff\xfe(1)\"/>"), "SVG: unsupported transform \xEF\xBF\xBD\xEF\xBF\xBD"},
      {mm("<path d=\"\xff\"/>"), "SVG: unknown path command \xEF\xBF\xBD"},
      // Its chord is past the short-segment limit in user units but within the join distance in millimetres.
      {"<svg><path d=\"M0 0 a1 1 0 1 1 2e-6 0\"/></svg>", "Arc needs distinct point IDs"},
  };
  for (const Case& c : cases) {
    Sketch s = populated();
    const auto r = s.import_svg(c.text);
    ASSERT_FALSE(r) << c.text.substr(0, 200);
    EXPECT_EQ(r.error(), c.error);
    EXPECT_EQ(s, populated());
  }
}

TEST(SvgScan, Tags) {
  Scanner scan("text <!-- c --> <?pi?> <!DOCTYPE svg> <svg:rect xlink:href='a' x=\"1\" x = \"2\" /> </g >");
  auto tag = scan.next();
  ASSERT_TRUE(tag && *tag);
  EXPECT_EQ((*tag)->name, "rect");
  EXPECT_TRUE((*tag)->self_closing);
  EXPECT_FALSE((*tag)->closing);
  EXPECT_EQ((*tag)->attribute("x"), "2");
  EXPECT_EQ((*tag)->attribute("href"), "a");
  tag = scan.next();
  ASSERT_TRUE(tag && *tag);
  EXPECT_EQ((*tag)->name, "g");
  EXPECT_TRUE((*tag)->closing);
  tag = scan.next();
  ASSERT_TRUE(tag);
  EXPECT_FALSE(*tag);
}

TEST(SvgScan, NumbersAndLengths) {
  struct Case {
    const char* text;
    std::vector<double> want;
  };
  const Case cases[] = {{"10-5", {10, -5}},         {"1.5.5", {1.5, 0.5}}, {"1e3,2E-1 +4", {1000, 0.2, 4}},
                        {"-.5e1x", {-5}},           {"abc", {}},           {"1e", {1}},
                        {" 3 , 4\n5", {3, 4, 5}}};
  for (const Case& c : cases) EXPECT_EQ(numbers(c.text), c.want) << c.text;
  struct Length {
    const char* text;
    std::optional<double> mm;
  };
  const Length lengths[] = {{"96", 25.4},     {" 96px ", 25.4}, {"10mm", 10}, {"1cm", 10},   {"2in", 50.8},
                            {"72pt", 25.4},   {"6pc", 25.4},    {"50%", {}},  {"10em", {}},  {"mm", {}}};
  for (const Length& l : lengths) {
    const auto got = root(l.text);
    ASSERT_EQ(got.has_value(), l.mm.has_value()) << l.text;
    if (got) {
      EXPECT_NEAR(*got, *l.mm, 1e-12) << l.text;
    }
  }
}

TEST(SvgImport, RootSizeAndViewBox) {
  Sketch s;
  DxfImport r = imported(s, "<svg width=\"100mm\" height=\"50mm\" viewBox=\"0 0 200 100\">"
                            "<line x1=\"0\" y1=\"0\" x2=\"200\" y2=\"0\"/><line x1=\"0\" y1=\"100\" x2=\"5\" y2=\"100\"/></svg>");
  EXPECT_EQ(r.scale, 0.5);
  EXPECT_EQ(*s.line(r.entities[0]), (std::pair{Vec2{0, 0}, Vec2{100, 0}}));
  EXPECT_EQ(s.line(r.entities[1])->first, (Vec2{0, -50}));
  // Unequal aspect: the smaller factor; a moved view box puts its corner on the origin.
  Sketch t;
  r = imported(t, "<svg width=\"100mm\" height=\"10mm\" viewBox=\"10 20 200 100\"><line x1=\"10\" y1=\"20\" x2=\"210\" y2=\"20\"/></svg>");
  EXPECT_EQ(r.scale, 0.1);
  near(t.line(r.entities[0])->second, {20, 0});
  // Without a view box a user unit is a CSS pixel.
  Sketch u;
  r = imported(u, "<svg width=\"10mm\"><line x1=\"0\" y1=\"0\" x2=\"96\" y2=\"0\"/></svg>");
  EXPECT_EQ(r.scale, 0.26458333333333334);
  EXPECT_NEAR(*u.measure(r.entities[0]), 25.4, 1e-12);
}

TEST(SvgImport, TheArcOfTheFlagsWithoutSeparators) {
  Sketch s;
  const DxfImport r = imported(s, "<svg><path d=\"M0,0 A10 10 0 1010 0\"/></svg>");
  ASSERT_EQ(r.entities.size(), 1u);
  const auto& arc = *s.entities[r.entities[0]].as<Entity::Arc>();
  near(*s.point(arc.center), {1.3229167, -2.2913589}, 1e-7);
  near(*s.point(arc.start), {0, 0});
  near(*s.point(arc.end), {2.6458333, 0}, 1e-7);
  EXPECT_NEAR(s.point(arc.center)->distance(*s.point(arc.start)), 2.6458333, 1e-7);
  const Vec2 a = *s.point(arc.start) - *s.point(arc.center), b = *s.point(arc.end) - *s.point(arc.center);
  double sweep = std::atan2(a.cross(b), a.dot(b));
  if (sweep < 0) sweep += 2 * PI;
  EXPECT_NEAR(sweep, 300 * PI / 180, 1e-9);
}

TEST(SvgImport, ElementsAndWhatIsLeftOut) {
  Sketch s;
  const DxfImport r = imported(
      s, "<svg:svg width='100mm' height='100mm' viewBox='0 0 100 100'><title>t</title><defs><path d='M0 0 L5 5'/>"
         "<text>x</text></defs><text x='1'>hello</text><image/><g><polygon points='0 0 10 0 10 10 7'/>"
         "<polyline points='20 0 30 0 30 0 30 10'/></g></g></g><path d='M0 0 L10 0 L10 0'/></svg:svg>");
  EXPECT_EQ(r.imported, (Tally{{"path", 1}, {"polygon", 1}, {"polyline", 1}}));
  EXPECT_EQ(r.skipped, (Tally{{"image", 1}, {"text", 1}}));
  // Polygon: three sides sharing three corners; polyline: two lines (the repeated point is no segment);
  // the path's second segment has no length.
  EXPECT_EQ(r.entities.size(), 3u + 2u + 1u);
  EXPECT_EQ(s.points.size(), 3u + 3u);
}

TEST(SvgImport, TransformsNestAndCirclesStayRound) {
  Sketch s;
  const DxfImport r = imported(
      s, mm("<g transform='translate(10 0)'><g transform='rotate(90)'><circle cx='5' cy='0' r='2'/></g>"
            "<circle r='3' transform='scale(2 1)'/><circle r='3' transform='rotate(30)'/>"
            "<ellipse rx='4' ry='1' transform='rotate(90 1 1) skewX(0)'/></g>"));
  ASSERT_EQ(r.entities.size(), 4u);
  // (5, 0) turned a quarter turn is (0, 5), moved to (10, 5), then y flipped.
  const auto c = *s.round(r.entities[0]);
  near(c.first, {10, -5});
  EXPECT_NEAR(c.second, 2, 1e-12);
  const auto e = *s.ellipse(r.entities[1]);
  EXPECT_NEAR(e.axis.length(), 6, 1e-12);
  EXPECT_NEAR(e.minor, 3, 1e-12);
  EXPECT_NEAR(s.round(r.entities[2])->second, 3, 1e-12);
  const auto f = *s.ellipse(r.entities[3]);
  near(f.center, {12, 0});  // (0, 0) turned about (1, 1) is (2, 0); moved by 10
  EXPECT_NEAR(std::fabs(f.axis.y), 4, 1e-12);
  EXPECT_NEAR(f.minor, 1, 1e-12);
}

TEST(SvgImport, RoundedRectangles) {
  struct Case {
    const char* attrs;
    double rx, ry;
    std::size_t points;
  };
  // Corners limited to half the width leave no straight top and bottom, and the corners meet there.
  const Case cases[] = {{"rx='5'", 5, 5, 12}, {"ry='2'", 2, 2, 12}, {"rx='30'", 10, 20, 12}, {"rx='30' ry='2'", 10, 2, 14}};
  for (const Case& c : cases) {
    Sketch s;
    const DxfImport r = imported(s, mm("<rect x='0' y='0' width='20' height='40' " + std::string(c.attrs) + "/>"));
    EXPECT_EQ(r.imported, (Tally{{"rect", 1}})) << c.attrs;
    std::size_t corners = 0;
    for (const auto id : r.entities) {
      const Entity& e = s.entities[id];
      if (e.as<Entity::Arc>() != nullptr) {
        EXPECT_EQ(c.rx, c.ry);
        EXPECT_NEAR(s.round(id)->second, c.rx, 1e-9) << c.attrs;
        ++corners;
      } else if (const auto el = s.ellipse(id)) {
        EXPECT_NEAR(std::max(el->axis.length(), el->minor), std::max(c.rx, c.ry), 1e-9) << c.attrs;
        ++corners;
      }
    }
    EXPECT_EQ(corners, 4u) << c.attrs;
    // One closed outline: shared corners, and a centre per arc or a centre and an axis point per elliptical arc.
    EXPECT_TRUE(s.validate());
    EXPECT_EQ(s.points.size(), c.points) << c.attrs;
  }
  Sketch plain;
  EXPECT_EQ(imported(plain, mm("<rect x='1' y='1' width='5' height='5' rx='0'/>")).entities.size(), 4u);
  // Collapsed circles and ellipses are left out, and so is an arc flattened to nothing.
  Sketch none;
  const DxfImport gone = imported(none, mm("<ellipse rx='5' ry='5' transform='matrix(1 0 0 1e-10 0 0)'/><circle r='0'/>"
                                           "<path d='M0 0 A5 5 0 0 1 10 0' transform='scale(1 0)'/>"));
  EXPECT_TRUE(gone.entities.empty());
  EXPECT_EQ(gone.imported, (Tally{{"circle", 1}, {"ellipse", 1}, {"path", 1}}));
}

// The Bernstein form of a Bézier curve, for comparison.
Vec2 bernstein(const std::vector<Vec2>& p, double t) {
  std::vector<Vec2> q = p;
  for (std::size_t r = 1; r < q.size(); ++r)
    for (std::size_t i = 0; i + r < q.size(); ++i) q[i] = q[i] * (1 - t) + q[i + 1] * t;
  return q[0];
}

TEST(SvgImport, PathCommands) {
  // Relative and absolute forms, smooth curves reflecting the previous control point, close path.
  Sketch s;
  const DxfImport r = imported(s, mm("<path d='M10 10 c0 -10 10 -10 10 0 s10 10 10 0 Q40 0 50 10 t10 0 h5 v5 H10 z "
                                     "m5 5 l1 0 1 1 S70 70 80 80'/>"));
  // Flipped: (x, y) lands at (x, −y).
  const auto flip = [](Vec2 p) { return Vec2{p.x, -p.y}; };
  const std::vector<std::vector<Vec2>> curves = {
      {{10, 10}, {10, 0}, {20, 0}, {20, 10}},   // c
      {{20, 10}, {20, 20}, {30, 20}, {30, 10}},  // s: (20, 0) reflected about (20, 10)
      {{30, 10}, {40, 0}, {50, 10}},              // Q
      {{50, 10}, {60, 20}, {60, 10}},             // t: (40, 0) reflected about (50, 10)
  };
  ASSERT_EQ(r.entities.size(), 4u + 4u + 2u + 1u);
  for (std::size_t i = 0; i < curves.size(); ++i) {
    const auto sp = *s.spline(r.entities[i]);
    EXPECT_EQ(sp.degree, curves[i].size() - 1);
    for (const double t : {0.0, 0.3, 0.5, 1.0}) near(sp.point(t), flip(bernstein(curves[i], t)));
  }
  near(s.line(r.entities[4])->second, flip({65, 10}));
  near(s.line(r.entities[5])->second, flip({65, 15}));
  near(s.line(r.entities[6])->second, flip({10, 15}));
  near(s.line(r.entities[7])->second, flip({10, 10}));
  // After z the current point is the subpath start (10, 10): m5 5 moves to (15, 15).
  near(s.line(r.entities[8])->first, flip({15, 15}));
  near(s.line(r.entities[9])->second, flip({17, 16}));
  // S after a line: its first control point is the current point.
  const auto last = *s.spline(r.entities[10]);
  near(last.control_points[1], flip({17, 16}));
}

TEST(SvgConic, PiecesFollowTheCurveTheyDescribe) {
  // For any transformed half-axes and range, the shape's ends and middle are the curve's.
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int i = 0; i < 400; ++i) {
    const Vec2 c{10 * u(rng), 10 * u(rng)};
    Vec2 a{5 * u(rng), 5 * u(rng)}, b{5 * u(rng), 5 * u(rng)};
    if (i % 4 == 0) b = Vec2{-a.y, a.x} * (i % 8 == 0 ? 1.0 : -1.0);  // circles, either way round
    if (a.length() < 0.1 || b.length() < 0.1 || std::fabs(a.cross(b)) < 0.1) continue;
    const double start = 3 * u(rng), end = start + 6 * u(rng);
    const auto at = [&](double t) { return c + a * std::cos(t) + b * std::sin(t); };
    const auto shape = conic(true, c, a, b, start, end);
    ASSERT_TRUE(shape);
    Vec2 s0, s1, mid;
    if (const auto* arc = shape->as<Shape::Arc>()) {
      s0 = arc->start;
      s1 = arc->end;
      const Vec2 p = s0 - arc->center, q = s1 - arc->center;
      double sweep = std::atan2(p.cross(q), p.dot(q));
      if (sweep < 0) sweep += 2 * PI;
      const double m = std::atan2(p.y, p.x) + sweep / 2;
      mid = arc->center + Vec2{std::cos(m), std::sin(m)} * p.length();
    } else {
      const auto& e = *shape->as<Shape::Ellipse>();
      const Vec2 axis = e.major - e.center;
      s0 = ellipse::point_at(e.center, axis, e.minor, e.start_angle);
      s1 = ellipse::point_at(e.center, axis, e.minor, e.end_angle);
      mid = ellipse::point_at(e.center, axis, e.minor, (e.start_angle + e.end_angle) / 2);
    }
    const bool same = s0.distance(at(start)) < 1e-9;
    near(same ? s0 : s1, at(start));
    near(same ? s1 : s0, at(end));
    near(mid, at((start + end) / 2));
  }
  // Collapsed pieces are left out.
  EXPECT_FALSE(conic(false, {0, 0}, {0, 0}, {0, 0}, 0, 0));
  EXPECT_FALSE(conic(false, {0, 0}, {5, 0}, {0, 1e-10}, 0, 0));
  EXPECT_TRUE(conic(false, {0, 0}, {5, 0}, {0, 2e-9}, 0, 0));
}

TEST(SvgImport, OutsideTheRootAndStrayClosingTags) {
  Sketch s;
  const DxfImport r = imported(s, "</g></g><line x2='1'/><svg width='1in' viewBox='0 0 1 1'><line x2='1'/></svg>"
                                  "</svg><line x2='2'/>");
  ASSERT_EQ(r.entities.size(), 3u);
  near(s.line(r.entities[0])->second, {1, 0});
  near(s.line(r.entities[1])->second, {25.4, 0});
  near(s.line(r.entities[2])->second, {2, 0});
}

}  // namespace
}  // namespace ombric_sketch::svg
