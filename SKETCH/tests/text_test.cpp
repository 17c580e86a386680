// Text entity check: closed odd-sized finite contours, finite angle, positive height.
#include "ombric_sketch/text.hpp"
#include "support/numbers.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace ombric_sketch::text {
namespace {

using model::Vec2;
using ::support::INF;
using ::support::NOT_A_NUMBER;
using Contours = std::vector<std::vector<Vec2>>;

TEST(TextValidate, Table) {
  const std::vector<Vec2> tri{{0, 0}, {0.5, 0}, {1, 0}, {0.5, 1}, {0, 0}};
  struct Case {
    const char* what;
    Contours contours;
    double angle, height;
    bool ok;
  };
  // A contour needs at least three points, an odd count and equal ends. A single point is odd and
  // closed but too short, and four closed points fail on the count alone. Ends are compared by
  // value, so 0.0 and −0.0 close a contour. Having no contours is fine, but height is still
  // checked then.
  const Case cases[] = {
      {"no contours", {}, 0.0, 1.0, true},
      {"closed contour", {tri}, 0.3, 2.0, true},
      {"smallest contour", {{{1, 1}, {2, 2}, {1, 1}}}, 0.0, 1.0, true},
      {"signed zero closes", {{{0.0, 0}, {1, 1}, {-0.0, 0}}}, 0.0, 1.0, true},
      {"two points", {{{0, 0}, {0, 0}}}, 0.0, 1.0, false},
      {"even count", {{{0, 0}, {1, 0}, {1, 1}, {0, 0}}}, 0.0, 1.0, false},
      {"open", {{{0, 0}, {1, 0}, {1, 1}}}, 0.0, 1.0, false},
      {"nan point", {{{0, 0}, {NOT_A_NUMBER, 0}, {0, 0}}}, 0.0, 1.0, false},
      {"second contour bad", {tri, {{0, 0}}}, 0.0, 1.0, false},
      {"nan angle", {tri}, NOT_A_NUMBER, 1.0, false},
      {"tiny height", {tri}, 0.0, 1e-9, false},
      {"negative height", {}, 0.0, -1.0, false},
      {"infinite height", {}, 0.0, INF, false},
  };
  // One bad contour or value refuses the whole text, and each cause gives the same message.
  for (const Case& c : cases) {
    const auto r = validate(c.contours, c.angle, c.height);
    EXPECT_EQ(r.has_value(), c.ok) << c.what;
    if (!r) {
      EXPECT_EQ(r.error(), "Text needs a finite angle, positive height and closed contours");
    }
  }
}

}  // namespace
}  // namespace ombric_sketch::text
