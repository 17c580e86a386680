// Fixture sketches for the writers' tests and the samples along their curves.
#include "support/export_sketch.hpp"
#include "support/numbers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <random>
#include <stdexcept>

#include "ombric_sketch/ellipse.hpp"
#include "ombric_sketch/font.hpp"
#include "ombric_sketch/profile.hpp"
#include "ombric_sketch/text.hpp"

namespace support {

namespace {

using ombric_sketch::model::Entity;
using ombric_sketch::model::Sketch;
using ombric_sketch::model::Vec2;
using ombric_sketch::spline::BSplineN;

using ::support::PI;

// Puts an entity straight into the sketch under a fresh id and returns that id. The fixtures use
// it for Text, whose contours they supply themselves.
std::uint64_t store(Sketch& s, Entity e) {
  const std::uint64_t id = s.id();
  s.entities.insert(id, std::move(e));
  return id;
}

// Unwraps a result or throws its error text, so a fixture that cannot be built ends the test at
// once instead of leaving a sketch with a curve missing.
template <class T>
T must(std::expected<T, std::string> r) {
  if (!r) throw std::runtime_error(r.error());
  return std::move(*r);
}

}  // namespace

// Two closed contours, each repeating its first point at the end. The second lies within the
// bounds of the first and runs the other way round, like the hole in a letter. No font is needed
// for them.
Contours glyph_contours() {
  return {
      {{0, 0}, {0.3, 0}, {0.6, 0}, {0.8, 0.3}, {0.6, 0.6}, {0.3, 0.6}, {0, 0.6}, {0, 0.3}, {0, 0}},
      {{0.15, 0.15}, {0.3, 0.45}, {0.45, 0.15}, {0.3, 0.15}, {0.15, 0.15}},
  };
}

// Gives the outline of a text in an installed font, or nothing when the file is absent, cannot be
// parsed or cannot lay out the text. Callers have to handle the empty result, as the font depends
// on the machine.
std::optional<Contours> dejavu_outline(const char* text) {
  const char* path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // The braces still pick the iterator-range constructor, because stream iterators do not convert
  // to bytes.
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto font = ombric_sketch::font::Font::parse(bytes, 0);
  if (!font) return std::nullopt;
  auto outline = font->layout(text);
  if (!outline) return std::nullopt;
  return std::move(*outline);
}

// A fixed sketch that puts the different curve kinds and their awkward variants side by side. Its
// last two curves are also marked as construction geometry.
Sketch every_kind() {
  Sketch s;
  s.add_line(0, 0, 10, 0);
  s.add_line(10, 0, 10.5, 7.25);
  s.add_circle(3, 4, 2);
  s.add_arc(20, 0, 25, 0, 20, 5);                                    // a quarter turn
  s.add_arc(30, 10, 30, 13, 33, 10);                                 // three quarters
  s.add_arc(40, 0, 36, 0.5, 36, -0.5);                              // across the ±180° cut
  const Vec2 c{15, 25};
  must(s.add_ellipse(c, c + Vec2{6, 2}, 3));                        // minor shorter
  must(s.add_ellipse({30, 30}, {30, 32}, 5));                        // minor longer than the major vector
  must(s.add_elliptical_arc({45, 25}, {50, 28}, 2, 0.4, 2.9));      // partial, minor shorter
  // The end parameter is smaller than the start, so the arc runs on through a full turn: from 5.5
  // to 1.2 + 2 * pi, a sweep of about 1.98.
  must(s.add_elliptical_arc({50, 10}, {51, 10}, 3, 5.5, 1.2));      // partial, minor longer, through 0
  must(s.add_spline(1, {0, 0, 0.4, 1, 1}, {{0, -5}, {4, -3}, {8, -6}}));
  must(s.add_spline(2, {0, 0, 0, 1, 2, 2, 2}, {{10, -5}, {12, -2}, {14, -8}, {16, -4}}));
  // The knot 0.3 appears twice, which lowers the smoothness of the cubic there from two continuous
  // derivatives to one.
  must(s.add_spline(3, {0, 0, 0, 0, 0.3, 0.3, 0.7, 1, 1, 1, 1},
                    {{20, -5}, {21, -1}, {23, -9}, {25, -2}, {27, -7}, {28, -3}, {30, -6}}));
  must(s.add_spline(3, {0, 0, 0, 0, 1, 1, 1, 1}, {{32, -5}, {33, -1}, {35, -9}, {37, -4}}));
  // Eight knots at degree 2 call for five control points, yet only four are given; the first has
  // to serve again as the last to close the curve.
  must(s.add_closed_spline(2, {0, 0, 0, 1, 2, 3, 3, 3}, {{40, -5}, {44, -4}, {45, -9}, {41, -10}}));
  // A middle weight of 0.7 is close to cos(45°) = 0.7071, which would make this right-angled span
  // an exact quarter circle. The curve is therefore truly rational but not circular.
  must(s.add_curve(must(BSplineN<Vec2>::rational(2, {0, 0, 0, 1, 1, 1}, {{50, -5}, {55, -5}, {55, 0}}, {1, 0.7, 1}))));
  must(s.add_conic_span(ombric_sketch::conic::ConicKind::Conic, {45, -15}, {50, -10}, {55, -15}, 0.3));
  store(s, Entity::Text{"Ab", "", glyph_contours(), s.add_point(2, -18), 0.3, 5.0});
  const std::uint64_t hidden_line = s.add_line(0, 38, 60, 38);
  const std::uint64_t hidden_circle = s.add_circle(55, 35, 3);
  s.construction.insert(hidden_line);
  s.construction.insert(hidden_circle);
  return s;
}

// Builds a mixed sketch from a seed. All values come from one generator in sequence, so adding or
// moving a draw changes every curve after it.
Sketch random_curves(std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  const auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
  // Braces evaluate from left to right, so x is drawn before y; as plain function arguments the
  // order would be left open.
  const auto at = [&] { return Vec2{uniform(-50, 50), uniform(-50, 50)}; };
  Sketch s;
  for (int i = 0; i < 4; ++i) {
    const Vec2 a = at(), b = at();
    s.add_line(a.x, a.y, b.x, b.y);
  }
  for (int i = 0; i < 3; ++i) {
    const Vec2 c = at();
    s.add_circle(c.x, c.y, uniform(0.5, 20));
  }
  for (int i = 0; i < 4; ++i) {
    const Vec2 c = at();
    // The sweep stays at least 0.1 away from nothing and from a full turn, where start and end
    // would coincide and the arc would be ambiguous.
    const double r = uniform(0.5, 20), t0 = uniform(-PI, PI), sweep = uniform(0.1, 2 * PI - 0.1);
    s.add_arc(c.x, c.y, c.x + r * std::cos(t0), c.y + r * std::sin(t0), c.x + r * std::cos(t0 + sweep),
              c.y + r * std::sin(t0 + sweep));
  }
  for (int i = 0; i < 4; ++i) {
    const Vec2 c = at();
    // The minor radius is drawn independently of the major length, so it can be the longer of the
    // two.
    const double a = uniform(1, 15), turn = uniform(-PI, PI), minor = uniform(0.5, 20);
    const Vec2 major = c + Vec2{std::cos(turn), std::sin(turn)} * a;
    if (i % 2 == 0) {
      must(s.add_ellipse(c, major, minor));
    } else {
      const double t0 = uniform(-PI, PI);
      must(s.add_elliptical_arc(c, major, minor, t0, t0 + uniform(0.2, 2 * PI - 0.2)));
    }
  }
  for (std::size_t degree = 1; degree <= 3; ++degree) {
    // Between degree + 1 and degree + 5 control points. The knots are filled up to n and then
    // closed with degree + 1 equal ones, which gives the required n + degree + 1.
    const std::size_t n = degree + 1 + rng() % 5;
    std::vector<double> knots(degree + 1, 0.0);
    double k = 0;
    while (knots.size() < n) {
      k += uniform(0.1, 1);
      // Now and then a knot repeated up to the degree.
      const std::size_t times = std::min<std::size_t>(1 + rng() % degree, n - knots.size());
      // The repeat count is capped by the room left: at degree 3 with n = 6, two places are free,
      // so a draw of 3 adds only two knots.
      knots.insert(knots.end(), times, k);
    }
    knots.insert(knots.end(), degree + 1, k + uniform(0.1, 1));
    std::vector<Vec2> points;
    const Vec2 start = at();
    for (std::size_t i = 0; i < n; ++i) points.push_back(start + Vec2{uniform(-10, 10), uniform(-10, 10)});
    std::vector<double> weights;
    // Weights are left empty for degree 1 and for about half of the others, which gives plain
    // splines through the same call.
    if (degree >= 2 && rng() % 2 == 0)
      for (std::size_t i = 0; i < n; ++i) weights.push_back(uniform(0.3, 3));
    must(s.add_curve(must(BSplineN<Vec2>::rational(degree, knots, points, weights))));
  }
  store(s, Entity::Text{"x", "", glyph_contours(), s.add_point(uniform(-50, 50), uniform(-50, 50)), uniform(-PI, PI),
                        uniform(1, 10)});
  return s;
}

// Returns rows of n + 1 points at equal parameter steps, both ends included: one row per contour
// for text, a single row for other curves. n must be positive because the steps divide by it.
std::vector<std::vector<Vec2>> samples(const Sketch& sketch, std::uint64_t id, int n) {
  const Entity& e = sketch.entities[id];
  std::vector<std::vector<Vec2>> out;
  const auto along = [&](const BSplineN<Vec2>& c) {
    auto& row = out.emplace_back();
    // Takes the outermost knots as the domain, which holds for clamped knot vectors.
    const double k0 = c.knots.front(), k1 = c.knots.back();
    for (int i = 0; i <= n; ++i) row.push_back(c.point(k0 + (k1 - k0) * i / n));
  };
  if (e.as<Entity::Text>() != nullptr) {
    const auto contours = sketch.text_contours_of(e);
    for (const auto& contour : *contours) along(*ombric_sketch::text::contour_spline(contour));
    return out;
  }
  if (e.as<Entity::Ellipse>() != nullptr) {
    const auto p = *sketch.ellipse_of(e);
    const auto [t0, t1] = *sketch.ellipse_range(e);
    auto& row = out.emplace_back();
    for (int i = 0; i <= n; ++i)
      row.push_back(ombric_sketch::ellipse::point_at(p.center, p.axis, p.minor, t0 + (t1 - t0) * i / n));
    return out;
  }
  if (e.as<Entity::Spline>() != nullptr) {
    along(*sketch.spline_curve(e));
    return out;
  }
  using ombric_sketch::profile::Curve2;
  const auto curve = *sketch.curve(id);
  auto& row = out.emplace_back();
  for (int i = 0; i <= n; ++i) {
    const double f = static_cast<double>(i) / n;
    if (const auto* l = curve.as<Curve2::Line>()) {
      row.push_back(l->start + (l->end - l->start) * f);
    } else if (const auto* a = curve.as<Curve2::Arc>()) {
      const double t = a->start_angle + a->sweep * f;
      row.push_back(a->centre + Vec2{std::cos(t), std::sin(t)} * a->radius);
    }
  }
  return out;
}

// Compares samples of an expected curve, moved by shift, with a curve in another sketch. Sample i
// must meet sample i, so direction and parameter speed have to agree as well as shape, except for
// a whole ellipse.
void expect_same_curve(const std::vector<Vec2>& want, const Sketch& got, std::uint64_t id, Vec2 shift,
                       const std::string& what) {
  constexpr double TOL = 1e-9;
  const int n = static_cast<int>(want.size()) - 1;
  const Entity& e = got.entities[id];
  const auto* el = e.as<Entity::Ellipse>();
  // A whole ellipse has no end points to pin down where sampling starts. Each wanted point is
  // instead turned into a parameter and back; it returns to the same place only if it lies on the
  // ellipse.
  if (el != nullptr && !el->ends) {
    const auto p = *got.ellipse_of(e);
    for (const Vec2 q : want) {
      const Vec2 moved = q + shift;
      const double t = ombric_sketch::ellipse::parameter(p.center, p.axis, p.minor, moved);
      EXPECT_LT(ombric_sketch::ellipse::point_at(p.center, p.axis, p.minor, t).distance(moved), TOL) << what;
    }
    return;
  }
  const auto rows = samples(got, id, n);
  // Only single-row curves can be compared here; a text with several contours fails at this check.
  // The assertion leaves this function but not the calling test.
  ASSERT_EQ(rows.size(), 1u) << what;
  for (int i = 0; i <= n; ++i) EXPECT_LT(rows[0][i].distance(want[i] + shift), TOL) << what << ", sample " << i;
}

}  // namespace support
