// The kept curve text of in-context curves and kept region edges: writing, reading back, refusals, and
// the sameness test that lets rebound edges take kept ids.
#include "ombric_part/context.hpp"

#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <string_view>
#include <vector>

namespace ombric_part::context {
namespace {

using ombric_sketch::profile::Curve2;
using ombric_sketch::profile::Vec2;
using Spline = ombric_sketch::spline::BSplineN<Vec2>;

// The words are views into text, so text must outlive them. Two spaces in a row give an empty
// word, a trailing space gives none, and empty text gives an empty list.
std::vector<std::string_view> words_of(const std::string& text) {
  std::vector<std::string_view> out;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t space = rest.find(' ');
    out.push_back(rest.substr(0, space));
    // Without this break, npos + 1 would wrap to 0, nothing would be removed and the loop would
    // not end.
    if (space == std::string_view::npos) break;
    rest.remove_prefix(space + 1);
  }
  return out;
}

std::optional<Curve2> read(const std::string& text) {
  const auto words = words_of(text);
  return parse_curve(words);
}

Spline cubic(std::vector<double> weights = {}) {
  // Four control points of degree 3 need 4 + 3 + 1 = 8 knots. Empty weights give the polynomial
  // form, four weights the rational one.
  auto s = Spline::rational(3, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 0}, {1, 2}, {3, 2}, {4, -0.5}}, std::move(weights));
  EXPECT_TRUE(s.has_value());
  return *s;
}

TEST(KeptCurveText, WritesAndReadsBack) {
  const Curve2 line = Curve2::Line{{0, 0}, {1.5, -2}};
  EXPECT_EQ(curve_text(line), "line 0 0 1.5 -2");
  const Curve2 circle = Curve2::Arc{{0, 0}, 5.0, 0.0, 2 * std::numbers::pi};
  EXPECT_EQ(curve_text(circle), "arc 0 0 5 0 6.283185307179586");
  // Numbers come out in plain decimals without an exponent, and the sign of negative zero is kept.
  EXPECT_EQ(curve_text(Curve2::Line{{-0.0, 0.1}, {1e-7, 3e20}}), "line -0 0.1 0.0000001 300000000000000000000");

  const std::string plain = curve_text(Curve2::Spline{cubic()});
  EXPECT_EQ(plain, "spline 3 4 8 0 0 0 0 1 1 1 1 0 0 1 2 3 2 4 -0.5");
  // The count is 1 keyword, 3 sizes, 8 knots and 4 x 2 coordinates, which makes 20; four weights
  // bring it to 24.
  EXPECT_EQ(words_of(plain).size(), 20u);
  const std::string weighted = curve_text(Curve2::Spline{cubic({1, 2, 0.5, 1})});
  EXPECT_EQ(words_of(weighted).size(), 24u);

  for (const Curve2& c : {line, circle, Curve2(Curve2::Spline{cubic()}), Curve2(Curve2::Spline{cubic({1, 2, 0.5, 1})}),
                          Curve2(Curve2::Arc{{-1.25, 1e-300}, 0.1, -3.0, -0.25})}) {
    const auto back = read(curve_text(c));
    ASSERT_TRUE(back.has_value()) << curve_text(c);
    EXPECT_EQ(*back, c) << curve_text(c);
  }
}

TEST(KeptCurveText, ReadsNumbersAsWrittenElsewhere) {
  EXPECT_EQ(read("line +1 -2e1 0.5 1E-2"), Curve2(Curve2::Line{{1, -20}, {0.5, 0.01}}));
  // Reading checks the form and not the geometry, so a negative radius is taken.
  EXPECT_EQ(read("arc 0 0 -1 0 0"), Curve2(Curve2::Arc{{0, 0}, -1.0, 0.0, 0.0}));
  EXPECT_EQ(read("spline +1 2 4 0 0 1 1 0 0 1 0"),
            Curve2(Curve2::Spline{*Spline::new_(1, {0, 0, 1, 1}, {{0, 0}, {1, 0}})}));
  // Weights all 1 read as the polynomial spline.
  EXPECT_EQ(read("spline 1 2 4 0 0 1 1 0 0 1 0 1 1"), read("spline 1 2 4 0 0 1 1 0 0 1 0"));
}

TEST(KeptCurveText, GivesNoCurveForWhatItDoesNotTake) {
  // The first rows break the plain form: the keyword's case, a word too few or too many, a value
  // that is not finite or, like 1e999, does not fit a double. The knot count in the last row is
  // 2^64, one more than 64 bits can hold.
  const std::vector<std::string> refused = {
      "",
      "Line 0 0 1 1",
      "line 0 0 1",
      "line 0 0 1 1 1",
      "arc 0 0 1 0 inf",
      "arc 0 0 1 0 nan",
      "arc 0 0 1e999 0 1",
      "line 0 0 1 x",
      "line 0 0 1 ++1",
      "circle 0 0 1",
      "spline 3 4",
      "spline 3 4 8 0 0 0 0 1 1 1 1 0 0 1 2 3 2 4",
      "spline 3 4 8 0 0 0 0 1 1 1 1 0 0 1 2 3 2 4 -0.5 1",
      "spline -3 4 8 0 0 0 0 1 1 1 1 0 0 1 2 3 2 4 -0.5",
      // Not clamped; a zero weight: the spline check refuses.
      "spline 1 2 4 0 0.5 1 1 0 0 1 0",
      "spline 1 2 4 0 0 1 1 0 0 1 0 1 0",
      // Counts from the text that no word list could hold, checked before any allocation.
      "spline 1 18446744073709551615 4 0 0 1 1 0 0 1 0",
      "spline 1 6148914691236517206 18446744073709551614 0 0 1 1",
      "spline 1 9223372036854775807 2 0 1 5 5",
      // 2n wraps to 0 in 64 bits: four words would seem to fit.
      "spline 1 9223372036854775808 0",
      "spline 1 2 18446744073709551615 0 0 1 1 0 0 1 0",
      "spline 1 2 18446744073709551616 0 0 1 1 0 0 1 0",
  };
  for (const std::string& text : refused) EXPECT_FALSE(read(text).has_value()) << '"' << text << '"';
}

TEST(SameCurve, WithinOneMillionthOfAMillimetre) {
  const Curve2 a = Curve2::Line{{0, 0}, {10, 0}};
  EXPECT_TRUE(same_curve(a, Curve2::Line{{0, 5e-7}, {10, -5e-7}}));
  EXPECT_FALSE(same_curve(a, Curve2::Line{{0, 2e-6}, {10, 0}}));
  // End points are compared in order, so the same segment run backwards is another curve.
  EXPECT_FALSE(same_curve(a, Curve2::Line{{10, 0}, {0, 0}}));
  EXPECT_FALSE(same_curve(a, Curve2::Arc{{0, 0}, 10, 0, 0}));
  // Comparisons with NaN are false, so the test has to ask whether a difference is within the
  // limit; asking whether it exceeds the limit would let NaN pass.
  EXPECT_FALSE(same_curve(Curve2::Line{{0, std::nan("")}, {1, 0}}, Curve2::Line{{0, std::nan("")}, {1, 0}}));

  const Curve2 arc = Curve2::Arc{{1, 1}, 2, 0.5, 1.0};
  // Four numbers are each 9e-7 off and the arcs still match, so the differences are judged one by
  // one and not summed.
  EXPECT_TRUE(same_curve(arc, Curve2::Arc{{1, 1 + 9e-7}, 2 + 9e-7, 0.5 - 9e-7, 1.0 + 9e-7}));
  // A whole turn is not folded out: the angle is compared as the number it is.
  EXPECT_FALSE(same_curve(arc, Curve2::Arc{{1, 1}, 2, 0.5 + 2 * std::numbers::pi, 1.0}));
  EXPECT_FALSE(same_curve(arc, Curve2::Arc{{1, 1}, 2, 0.5, 1.0 + 2e-6}));

  const Curve2 plain = Curve2::Spline{cubic()};
  Spline ones = cubic();
  ones.weights = {1, 1, 1, 1};  // kept as written, the way a file could hold it
  // Empty weights stand for weights of 1, so lists of length 0 and 4 have to match here.
  EXPECT_TRUE(same_curve(plain, Curve2::Spline{ones}));
  EXPECT_FALSE(same_curve(plain, Curve2::Spline{cubic({1, 1.1, 1, 1})}));
  Spline moved = cubic();
  moved.control_points[2].x += 2e-6;
  EXPECT_FALSE(same_curve(plain, Curve2::Spline{moved}));
  // These three points are the first three of the cubic. A comparison over the shared points alone
  // would see no difference, so the degree or the counts must be compared too.
  auto quadratic = Spline::new_(2, {0, 0, 0, 1, 1, 1}, {{0, 0}, {1, 2}, {3, 2}});
  EXPECT_FALSE(same_curve(plain, Curve2::Spline{*quadratic}));
}

}  // namespace
}  // namespace ombric_part::context
