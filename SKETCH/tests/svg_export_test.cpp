// The SVG writer: exact documents for single curves, the view box, construction geometry, arc flags, Bézier
// pieces of every degree, rational splines as cubics, and every written sketch read back by the SVG reader
// as the same curves, moved so that the box's top-left corner lies at the origin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "ombric_sketch/dxf.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/profile.hpp"
#include "ombric_sketch/text.hpp"
#include "sketch_support.hpp"
#include "support/export_sketch.hpp"

namespace ombric_sketch::model {
namespace {

using spline::BSplineN;
using testing::add;
using testing::must;

std::string document(const std::string& box, const std::string& width, const std::string& height,
                     const std::string& body) {
  return R"(<svg xmlns="http://www.w3.org/2000/svg" width=")" + width + R"(mm" height=")" + height +
         R"(mm" viewBox=")" + box + R"(" fill="none" stroke="black" stroke-width="0.1">)" + "\n" + body + "</svg>\n";
}

// The values of every `key="…"` in order.
std::vector<std::string> values(const std::string& svg, const std::string& key) {
  std::vector<std::string> out;
  const std::string open = " " + key + "=\"";
  for (std::size_t at = svg.find(open); at != std::string::npos; at = svg.find(open, at)) {
    at += open.size();
    out.push_back(svg.substr(at, svg.find('"', at) - at));
  }
  return out;
}

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

TEST(SvgExport, ExactDocuments) {
  struct Case {
    const char* what;
    Sketch sketch;
    bool include_construction;
    std::string text;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", Sketch{}, false, document("0 0 1 1", "1", "1", "")});
  {
    Sketch s;
    s.add_line(0, 0, 10, 5);
    cases.push_back({"line", s, false, document("0 -5 10 5", "10", "5", "<path d=\"M0 0 L10 -5\"/>\n")});
  }
  {
    Sketch s;
    s.add_circle(3, 4, 2);
    cases.push_back({"circle", s, false, document("1 -6 4 4", "4", "4", "<circle cx=\"3\" cy=\"-4\" r=\"2\"/>\n")});
    s.construction.insert(s.add_circle(30, 40, 1));
    cases.push_back({"construction left out", s, false,
                     document("1 -6 4 4", "4", "4", "<circle cx=\"3\" cy=\"-4\" r=\"2\"/>\n")});
    cases.push_back({"construction asked for", s, true,
                     document("1 -41 30 39", "30", "39",
                              "<circle cx=\"3\" cy=\"-4\" r=\"2\"/>\n<circle cx=\"30\" cy=\"-40\" r=\"1\"/>\n")});
  }
  {
    // Less than a millimetre wide: the width is written as 1.
    Sketch s;
    s.add_line(2, 0, 2.5, 3);
    cases.push_back({"narrow", s, false, document("2 -3 1 3", "1", "3", "<path d=\"M2 0 L2.5 -3\"/>\n")});
  }
  {
    // The box takes the four axis ends of a full ellipse.
    Sketch s;
    must(s.add_ellipse({1, 1}, {1, 3}, 4));
    cases.push_back({"full ellipse", s, false,
                     document("-3 -3 8 4", "8", "4",
                              "<ellipse cx=\"1\" cy=\"-1\" rx=\"2\" ry=\"4\" transform=\"rotate(-90 1 -1)\"/>\n")});
  }
  {
    Sketch s;
    must(s.add_spline(1, {0, 0, 0.4, 1, 1}, {{0, 0}, {4, 3}, {8, 0}}));
    cases.push_back({"polyline spline", s, false, document("0 -3 8 3", "8", "3", "<path d=\"M0 0 L4 -3 L8 0\"/>\n")});
  }
  {
    Sketch s;
    must(s.add_spline(3, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 0}, {1, 2}, {3, 2}, {4, 0}}));
    cases.push_back({"Bézier spline", s, false, document("0 -2 4 2", "4", "2", "<path d=\"M0 0 C1 -2 3 -2 4 0\"/>\n")});
  }
  {
    // Quadratic spans of a glyph, placed at (10, 20) with height 2.
    Sketch s;
    add(s, Entity::Text{"D", "", {{{0, 0}, {1, 0}, {2, 0}, {1, 1}, {0, 0}}}, s.add_point(10, 20), 0.0, 2.0});
    cases.push_back(
        {"text", s, false, document("10 -22 4 2", "4", "2", "<path d=\"M10 -20 Q12 -20 14 -20 Q12 -22 10 -20\"/>\n")});
  }
  for (const Case& c : cases) EXPECT_EQ(c.sketch.export_svg(c.include_construction), c.text) << c.what;
}

TEST(SvgExport, ArcFlagsAndPieces) {
  Sketch s;
  s.add_arc(0, 0, 5, 0, 0, 5);   // a quarter turn
  s.add_arc(0, 0, 0, 5, 5, 0);   // three quarters
  must(s.add_spline(3, {0, 0, 0, 0, 0.5, 1, 1, 1, 1}, {{0, 0}, {1, 2}, {3, 2}, {4, 0}, {6, 1}}));
  must(s.add_spline(3, {0, 0, 0, 0, 0.2, 0.2, 0.2, 1, 1, 1, 1}, {{0, 0}, {1, 2}, {2, 1}, {3, 2}, {4, 0}, {6, 1}, {7, 0}}));
  const auto d = values(s.export_svg(false), "d");
  ASSERT_EQ(d.size(), 4u);
  const auto quarter = words(d[0]), three = words(d[1]);
  ASSERT_EQ(quarter.size(), 9u);
  ASSERT_EQ(three.size(), 9u);
  EXPECT_EQ(quarter[0] + " " + quarter[1], "M5 0");
  EXPECT_EQ(quarter[2] + " " + quarter[3] + " " + quarter[4] + " " + quarter[5] + " " + quarter[6], "A5 5 0 0 0");
  EXPECT_EQ(three[2] + " " + three[3] + " " + three[4] + " " + three[5] + " " + three[6], "A5 5 0 1 0");
  EXPECT_NEAR(std::stod(quarter[7]), 0.0, 1e-15);
  EXPECT_EQ(quarter[8], "-5");
  // One interior knot: two cubic pieces, the second starting where the first ends. A knot already at full
  // multiplicity adds nothing.
  const auto pieces = [](const std::string& path) { return std::count(path.begin(), path.end(), 'C'); };
  EXPECT_EQ(pieces(d[2]), 2);
  EXPECT_EQ(words(d[2]).size(), 2u + 2 * 6u);
  EXPECT_EQ(pieces(d[3]), 2);
  EXPECT_EQ(d[3], "M0 0 C1 -2 2 -1 3 -2 C4 0 6 -1 7 0");
}

// The view box holds every curve whole: arcs reach past their ends and turned ellipses past their axis ends
// (a box of the written end and axis points alone would cut them off when drawn).
TEST(SvgExport, BoxHoldsEveryCurve) {
  Sketch s;
  s.add_arc(0, 0, 0, 5, 5, 0);  // three quarters: past (−5, 0) and (0, −5)
  auto box = words(values(s.export_svg(false), "viewBox").at(0));
  EXPECT_EQ(box[0] + " " + box[1] + " " + box[2] + " " + box[3], "-5 -5 10 10");
  std::vector<std::pair<std::string, Sketch>> sketches{{"every kind", support::every_kind()}};
  for (std::uint64_t seed = 1; seed <= 20; ++seed)
    sketches.emplace_back("seed " + std::to_string(seed), support::random_curves(seed));
  for (const auto& [name, sketch] : sketches) {
    box = words(values(sketch.export_svg(false), "viewBox").at(0));
    const double x0 = std::stod(box[0]), y0 = std::stod(box[1]), x1 = x0 + std::stod(box[2]), y1 = y0 + std::stod(box[3]);
    double lo_x = x1, hi_x = x0, lo_y = y1, hi_y = y0;
    for (const auto [id, e] : sketch.entities) {
      if (sketch.construction.contains(id)) continue;
      for (const auto& row : support::samples(sketch, id, 720)) {
        for (const Vec2 p : row) {
          EXPECT_GE(p.x, x0 - 1e-9) << name;
          EXPECT_LE(p.x, x1 + 1e-9) << name;
          EXPECT_GE(-p.y, y0 - 1e-9) << name;
          EXPECT_LE(-p.y, y1 + 1e-9) << name;
          lo_x = std::min(lo_x, p.x), hi_x = std::max(hi_x, p.x), lo_y = std::min(lo_y, -p.y), hi_y = std::max(hi_y, -p.y);
        }
      }
    }
    // Round curves and lines reach the box's sides (splines' control points may lie beyond their curve).
    if (name != "every kind") continue;
    EXPECT_NEAR(lo_x, x0, 1e-3) << name;
    EXPECT_NEAR(hi_y, y1, 1e-3) << name;
  }
}

// The curves the reader should find for one written entity: one row of samples per element or Bézier piece,
// each at the same fractions as the reader's curve.
using Rows = std::vector<std::vector<Vec2>>;

void pieces(const BSplineN<Vec2>& c, int n, Rows& out) {
  for (std::size_t i = c.degree; i + c.degree + 1 < c.knots.size(); ++i) {
    const double a = c.knots[i], b = c.knots[i + 1];
    if (!(b > a)) continue;
    auto& row = out.emplace_back();
    for (int k = 0; k <= n; ++k) row.push_back(c.point(a + (b - a) * k / n));
  }
}

// The distance from p to the curve: every local minimum of the distance over 2,000 samples refined by ternary
// search between its neighbours.
double distance(const BSplineN<Vec2>& c, Vec2 p) {
  constexpr int N = 2000;
  const double k0 = c.knots.front(), k1 = c.knots.back(), step = (k1 - k0) / N;
  const auto at = [&](double t) { return c.point(t).distance(p); };
  std::vector<double> d(N + 1);
  for (int i = 0; i <= N; ++i) d[i] = at(k0 + step * i);
  double best = std::numeric_limits<double>::infinity();
  for (int i = 0; i <= N; ++i) {
    if ((i > 0 && d[i - 1] < d[i]) || (i < N && d[i + 1] < d[i])) continue;
    double lo = k0 + step * std::max(i - 1, 0), hi = k0 + step * std::min(i + 1, N);
    for (int j = 0; j < 100; ++j) {
      const double a = lo + (hi - lo) / 3, b = hi - (hi - lo) / 3;
      (at(a) < at(b) ? hi : lo) = at(a) < at(b) ? b : a;
    }
    best = std::min(best, at((lo + hi) / 2));
  }
  return best;
}

Rows expected(const Sketch& s, std::uint64_t id, int n) {
  const Entity& e = s.entities[id];
  Rows out;
  if (e.as<Entity::Text>() != nullptr) {
    const auto contours = s.text_contours_of(e);
    for (const auto& contour : *contours) pieces(*text::contour_spline(contour), n, out);
    return out;
  }
  const auto* el = e.as<Entity::Ellipse>();
  if (e.as<Entity::Spline>() == nullptr && (el == nullptr || !el->ends)) {
    return support::samples(s, id, n);
  }
  const auto curve = *s.curve(id);
  const auto& c = curve.as<profile::Curve2::Spline>()->spline;
  if (c.weights.empty()) {
    pieces(c, n, out);
    return out;
  }
  // The cubic stands in for the rational curve; its pieces are checked against it, and it against the curve.
  const double k0 = c.knots.front(), k1 = c.knots.back();
  const auto fit = spline::approximate([&](double t) { return c.point(k0 + t * (k1 - k0)); }, 0.0, 1.0, 1e-6);
  EXPECT_TRUE(fit);
  if (!fit) return out;
  const double f0 = fit->knots.front(), f1 = fit->knots.back();
  for (int k = 0; k <= 64; ++k) {
    EXPECT_LT(distance(c, fit->point(f0 + (f1 - f0) * k / 64)), 1.01e-6);
    EXPECT_LT(distance(*fit, c.point(k0 + (k1 - k0) * k / 64)), 1.01e-6);
  }
  pieces(*fit, n, out);
  return out;
}

TEST(SvgExport, ReadsBackAsTheSameCurvesMoved) {
  std::vector<std::pair<std::string, Sketch>> sketches{{"every kind", support::every_kind()}};
  for (std::uint64_t seed = 1; seed <= 20; ++seed)
    sketches.emplace_back("seed " + std::to_string(seed), support::random_curves(seed));
  if (auto outline = support::dejavu_outline("Sketch & 42")) {
    Sketch s;
    add(s, Entity::Text{"Sketch & 42", "DejaVu Sans", *outline, s.add_point(-3, 7), -0.4, 8.0});
    sketches.emplace_back("DejaVu text", std::move(s));
  }
  for (const auto& [name, s] : sketches) {
    const std::string svg = s.export_svg(false);
    const auto box = values(svg, "viewBox");
    ASSERT_EQ(box.size(), 1u) << name;
    const auto v = words(box[0]);
    ASSERT_EQ(v.size(), 4u);
    const Vec2 shift{-std::stod(v[0]), std::stod(v[1])};
    Sketch back;
    const auto r = back.import_svg(svg);
    ASSERT_TRUE(r) << name << ": " << r.error();
    EXPECT_EQ(r->scale, 1.0) << name;
    EXPECT_TRUE(r->skipped.empty()) << name;
    std::size_t next = 0;
    for (const auto [id, e] : s.entities) {
      if (s.construction.contains(id)) continue;
      for (const auto& want : expected(s, id, 8)) {
        ASSERT_LT(next, r->entities.size()) << name;
        support::expect_same_curve(want, back, r->entities[next++], shift,
                                   name + " entity " + std::to_string(id));
      }
    }
    EXPECT_EQ(next, r->entities.size()) << name;
  }
}

}  // namespace
}  // namespace ombric_sketch::model
