// Text outlines placed in the sketch and turned into closed quadratic splines; entity sizes as the solver
// measures them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "base/panic.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/solver.hpp"
#include "ombric_sketch/text.hpp"

namespace ombric_sketch {
namespace {

using model::Entity;
using model::Sketch;
using model::Vec2;

// The contour's points serve unchanged as control points. Doubled interior knots keep the spans
// independent, so each one is the original quadratic Bezier curve over a parameter range of length
// 1.
TEST(TextOutline, ContourSplineReproducesEachQuadraticSpan) {
  // A square of straight spans (control points at the midpoints) with one bulging top span.
  const std::vector<Vec2> contour{{0, 0}, {0.5, 0}, {1, 0}, {1, 0.5}, {1, 1}, {0.5, 1.6}, {0, 1}, {0, 0.5}, {0, 0}};
  const auto s = text::contour_spline(contour);
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->degree, 2u);
  // Nine points make four spans and 9 + 3 = 12 knots: each end value three times, each inner one
  // twice.
  EXPECT_EQ(s->knots, (std::vector<double>{0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4}));
  EXPECT_TRUE(s->weights.empty());
  for (std::size_t k = 0; k <= 4; ++k) EXPECT_EQ(s->point(static_cast<double>(k)), contour[2 * k]) << k;
  for (std::size_t k = 0; k < 4; ++k) {
    // The middle of a quadratic Bezier span is (P0 + 2C + P1) / 4.
    const Vec2 mid = (contour[2 * k] + contour[2 * k + 1] * 2.0 + contour[2 * k + 2]) / 4.0;
    // Half-way through span k. For the bulging span, from (1, 1) over (0.5, 1.6) to (0, 1), this
    // is (0.5, 1.3).
    const Vec2 at = s->point(static_cast<double>(k) + 0.5);
    EXPECT_NEAR(at.x, mid.x, 1e-15);
    EXPECT_NEAR(at.y, mid.y, 1e-15);
  }
  // An empty contour meets the spline's own check on the number of points, and that message comes
  // through as it is.
  EXPECT_EQ(text::contour_spline({}).error(), "Spline needs more control points than its degree");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Three points are enough for degree 2, so the count passes and the check for finite values is
  // reached.
  EXPECT_EQ(text::contour_spline(std::vector<Vec2>{{0, 0}, {nan, 1}, {0, 0}}).error(),
            "Spline control points must be finite");
}

TEST(TextOutline, ContoursArePlacedByAnchorAngleAndHeight) {
  Sketch s;
  const auto anchor = s.add_point(10, 5);
  const double angle = 0.7, height = 2.5;
  const std::vector<Vec2> em{{0, 0}, {0.3, 0}, {0.6, 0.2}, {0.1, 0.8}, {0, 0}};
  // The same contour is given twice and the second copy is measured below, so placing must not
  // stop at, or build upon, the first.
  const Entity text = Entity::Text{"A", "f", {em, em}, anchor, angle, height};
  const auto placed = s.text_contours_of(text);
  ASSERT_TRUE(placed);
  ASSERT_EQ(placed->size(), 2u);
  for (std::size_t i = 0; i < em.size(); ++i) {
    const Vec2 p = (*placed)[1][i] - Vec2{10, 5};
    // Turning keeps lengths, so the distance from the anchor is only scaled: (0.3, 0) ends up 0.3
    // · 2.5 = 0.75 away.
    EXPECT_NEAR(p.length(), height * em[i].length(), 1e-14);
    // The first and last points lie on the anchor itself, where a direction has no meaning. For
    // the others the turned angle stays below π, so atan2 does not wrap.
    if (i > 0 && i + 1 < em.size()) {
      EXPECT_NEAR(std::atan2(p.y, p.x), std::atan2(em[i].y, em[i].x) + angle, 1e-14) << i;
    }
  }
  EXPECT_EQ((*placed)[0][0], (Vec2{10, 5}));
  // Anchor 0 is the origin; a missing anchor or another kind gives nothing.
  const auto at_origin = s.text_contours_of(Entity::Text{"A", "f", {em}, 0, 0.0, 1.0});
  ASSERT_TRUE(at_origin);
  EXPECT_EQ((*at_origin)[0], em);
  EXPECT_EQ(s.text_contours_of(Entity::Text{"A", "f", {em}, 999, 0.0, 1.0}), std::nullopt);
  EXPECT_EQ(s.text_contours_of(Entity::Line{anchor, anchor}), std::nullopt);
}

// Size is one length per entity, and nondegenerate requires it to be above 1e-9 for each of them.
TEST(SolverSize, EntitySizesAndCollapse) {
  Sketch s;
  const auto line = s.add_line(0, 0, 3, 4);
  const auto circle = s.add_circle(1, 1, 2.5);
  // Centre (0, 0), start (0, 3), end (−3, 0): the size is the radius 3, whatever the sweep.
  const auto arc = s.add_arc(0, 0, 0, 3, -3, 0);
  const auto spline = *s.add_curve({{0, 0, 0, 1, 1, 1}, {{0, 0}, {3, 4}, {3, 0}}, {1, 5, 1}, 2});
  const auto c = s.add_point(0, 0), m = s.add_point(0, 6);
  const auto ellipse = s.id();
  // The centre and the second point are 6 apart, and the other radius is 2. The size is the
  // smaller of the two, so the ellipse below with 9 in that place measures 6.
  s.entities.insert(ellipse, Entity::Ellipse{c, m, 2.0, std::nullopt});
  const auto wide = s.id();
  s.entities.insert(wide, Entity::Ellipse{c, m, 9.0, std::nullopt});
  const auto text = s.id();
  s.entities.insert(text, Entity::Text{"A", "f", {}, c, 0.0, 1.5});
  EXPECT_EQ(solver::entity_size(s, line), 5.0);
  EXPECT_EQ(solver::entity_size(s, circle), 2.5);
  EXPECT_EQ(solver::entity_size(s, arc), 3.0);
  EXPECT_EQ(solver::entity_size(s, spline), 9.0);  // the control polygon, weights aside
  EXPECT_EQ(solver::entity_size(s, ellipse), 2.0);
  EXPECT_EQ(solver::entity_size(s, wide), 6.0);
  EXPECT_EQ(solver::entity_size(s, text), 1.5);
  EXPECT_TRUE(solver::nondegenerate(s));
  // Asking for an id that is not there counts as a programming error and throws, unlike the
  // refusals that are returned as values.
  EXPECT_THROW(solver::entity_size(s, 12345), base::InternalError);

  Sketch broken = s;
  broken.entities.insert(broken.id(), Entity::Ellipse{c, 999, 2.0, std::nullopt});
  EXPECT_FALSE(solver::nondegenerate(broken));  // an ellipse without parameters has no size
  Sketch tiny = s;
  // The length is 1e-9 and the comparison is strict, so this line counts as collapsed; a length of
  // 1.0000001e-9 passes.
  tiny.add_line(0, 0, 0, 1e-9);  // exactly at the floor
  EXPECT_FALSE(solver::nondegenerate(tiny));
  Sketch small = s;
  small.add_line(0, 0, 0, 1.0000001e-9);
  EXPECT_TRUE(solver::nondegenerate(small));
  Sketch far = s;
  // This point belongs to no entity, so the coordinates of points are checked apart from the
  // entity sizes.
  far.add_point(std::numeric_limits<double>::infinity(), 0);
  EXPECT_FALSE(solver::nondegenerate(far));
}

}  // namespace
}  // namespace ombric_sketch
