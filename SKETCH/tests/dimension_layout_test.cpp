// Where dimension labels are anchored, the span an Offset measures, and labels following their geometry
// through an edit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "ombric_sketch/model.hpp"
#include "sketch_support.hpp"

namespace ombric_sketch::model {
namespace {

using testing::add;
using testing::must;

// Stores a constraint without checks, for shapes the checks refuse but the layout must survive.
std::uint64_t raw(Sketch& s, Constraint c) {
  // The id is taken before the insert and returned, so a caller can look up the anchor or store a
  // label under it.
  const std::uint64_t id = s.id();
  s.constraints.insert(id, std::move(c));
  return id;
}

// The ASSERT leaves only this helper when the optional is empty, so the coordinates are not read
// but the calling test carries on. The name tells which case failed.
void expect_near(std::optional<Vec2> got, Vec2 want, const char* name) {
  ASSERT_TRUE(got) << name;
  EXPECT_NEAR(got->x, want.x, 1e-6) << name;
  EXPECT_NEAR(got->y, want.y, 1e-6) << name;
}

// Gives the id of the point, not its coordinates. The id passed in must belong to a line, since
// the result of as is dereferenced without a check.
std::uint64_t start_of(const Sketch& s, std::uint64_t line) { return s.entities[line].as<Entity::Line>()->start; }
std::uint64_t end_of(const Sketch& s, std::uint64_t line) { return s.entities[line].as<Entity::Line>()->end; }

TEST(DimensionLayout, Anchors) {
  Sketch s;
  const auto base = s.add_line(0, 0, 10, 0);
  const auto raised = s.add_line(2, 4, 6, 4);
  const auto slanted = s.add_line(0, 0, 10, 10);
  const auto crossing = s.add_line(10, 0, 0, 10);
  const auto point = s.add_point(4, 2);
  // No point has the id 4242, so the line exists while its end cannot be resolved. The length case
  // below expects no anchor for it.
  const auto missing_end = add(s, Entity::Line{s.add_point(1, 1), 4242});
  const auto circle = s.add_circle(3, 3, 2);
  const auto arc = s.add_arc(-5, -5, 0, -5, -5, 0);
  const auto ellipse = add(s, Entity::Ellipse{s.add_point(20, 20), s.add_point(26, 20), 2.0, std::nullopt});
  // Both ends lie at (7, 7), so the line has no direction: a distance from it has no foot to
  // measure to, while an angle can still use its middle.
  const auto stub = s.add_line(7, 7, 7, 7);
  // Both arcs are centred on the origin but sweep differently: the middle of the half turn points
  // to 90 degrees, that of the quarter turn to 45. The offset case can therefore tell which arc
  // sets the direction.
  const auto inner = s.add_arc(0, 0, 5, 0, -5, 0), outer = s.add_arc(0, 0, 8, 0, 0, 8);

  struct Case {
    const char* name;
    std::uint64_t id;
    std::optional<Vec2> anchor;
  };
  // The offset label sits halfway between radii 5 and 8, at 6.5. At 45 degrees that gives 6.5 /
  // sqrt(2), about 4.596, for both x and y.
  const double h = 6.5 / std::sqrt(2.0);
  // Expected anchors are worked out by hand from the shapes above. For the line distance, the
  // middle of raised is (4, 4) and its foot on base is (4, 0), giving (4, 2). The offset of the
  // same lines starts from the start of raised instead: (2, 4) and foot (2, 0) give (2, 2).
  const Case cases[] = {
      {"distance from the origin", raw(s, Constraint::Distance{0, point, 4.4}), Vec2{2, 1}},
      {"horizontal distance", raw(s, Constraint::HorizontalDistance{start_of(s, base), point, 4}), Vec2{2, 1}},
      {"vertical distance", raw(s, Constraint::VerticalDistance{end_of(s, base), point, 2}), Vec2{7, 1}},
      {"distance to a missing point", raw(s, Constraint::Distance{point, 4243, 1}), std::nullopt},
      {"line distance: middle of the second line and its foot", raw(s, Constraint::LineDistance{base, raised, 4}),
       Vec2{4, 2}},
      {"line distance from a zero-length line", raw(s, Constraint::LineDistance{stub, raised, 4}), std::nullopt},
      {"point to line", raw(s, Constraint::PointLineDistance{point, base, 2}), Vec2{4, 1}},
      {"length", raw(s, Constraint::Length{raised, 4}), Vec2{4, 4}},
      {"length of a line with a missing end", raw(s, Constraint::Length{missing_end, 4}), std::nullopt},
      {"radius of a circle", raw(s, Constraint::Radius{circle, 2}), Vec2{3, 3}},
      {"diameter of an arc", raw(s, Constraint::Diameter{arc, 10}), Vec2{-5, -5}},
      {"arc length", raw(s, Constraint::ArcLength{arc, 7}), Vec2{-5, -5}},
      {"radius of an ellipse", raw(s, Constraint::Radius{ellipse, 2}), Vec2{20, 20}},
      {"radius of a line", raw(s, Constraint::Radius{base, 2}), std::nullopt},
      {"angle: where the lines cross", raw(s, Constraint::Angle{slanted, crossing, 1.5}), Vec2{5, 5}},
      {"angle of parallel lines: mean of the middles", raw(s, Constraint::Angle{base, raised, 0}), Vec2{4.5, 2}},
      {"angle with a zero-length line", raw(s, Constraint::Angle{stub, base, 0}), Vec2{6, 3.5}},
      {"angle of a round", raw(s, Constraint::Angle{circle, base, 0}), std::nullopt},
      {"offset of concentric arcs, mid-sweep of the second", raw(s, Constraint::Offset{3, {{inner, outer}}}),
       Vec2{h, h}},
      {"offset of lines", raw(s, Constraint::Offset{4, {{base, raised}}}), Vec2{2, 2}},
      {"a relation", raw(s, Constraint::Parallel{base, raised}), std::nullopt},
      {"not a constraint", base, std::nullopt},
  };
  for (const Case& c : cases) {
    if (c.anchor) {
      expect_near(s.dimension_anchor(c.id), *c.anchor, c.name);
    } else {
      EXPECT_EQ(s.dimension_anchor(c.id), std::nullopt) << c.name;
    }
  }
  // Halving the sum of (0, 0) and (4, 2) involves no rounding, so this anchor can be compared
  // without the tolerance used in the loop.
  EXPECT_EQ(s.dimension_anchor(cases[0].id), (Vec2{2, 1})) << "exact";
}

TEST(DimensionLayout, OffsetSpan) {
  Sketch s;
  const auto base = s.add_line(0, 0, 10, 0), raised = s.add_line(3, 4, 9, 4);
  const auto circle = s.add_circle(1, 1, 2), ring = s.add_circle(1, 1, 5);
  const auto inner = s.add_arc(0, 0, 5, 0, 0, 5), outer = s.add_arc(0, 0, 8, 0, 0, 8);
  using Pairs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
  using Span2 = std::pair<Vec2, Vec2>;
  // The span runs from the foot on the first line to the start of the second: (3, 4) drops onto
  // base at (3, 0).
  EXPECT_EQ(s.offset_span(Pairs{{base, raised}}), (Span2{{3, 0}, {3, 4}}));
  EXPECT_EQ(s.offset_span(Pairs{{circle, ring}, {base, raised}}), (Span2{{3, 0}, {3, 4}}))
      << "the first pair that starts with a line";
  // A line paired with a round has no span, whichever of the two comes first; the reverse order is
  // checked further down.
  EXPECT_EQ(s.offset_span(Pairs{{base, circle}}), std::nullopt);
  // With the centre at (1, 1), radii 2 and 5 put the ends at x = 3 and x = 6 on the centre's
  // height.
  EXPECT_EQ(s.offset_span(Pairs{{circle, ring}}), (Span2{{3, 1}, {6, 1}})) << "a full circle measures along x";
  const auto quarter = s.offset_span(Pairs{{inner, outer}});
  ASSERT_TRUE(quarter);
  // Cosine and sine of 45 degrees, the middle of the quarter sweep, so the ends lie at 5 and 8
  // times this in each coordinate.
  const double r = 1 / std::sqrt(2.0);
  EXPECT_NEAR(quarter->first.x, 5 * r, 1e-12);
  EXPECT_NEAR(quarter->second.y, 8 * r, 1e-12);
  EXPECT_EQ(s.offset_span(Pairs{{circle, base}}), std::nullopt);
  EXPECT_EQ(s.offset_span(Pairs{}), std::nullopt);
}

TEST(DimensionLayout, LabelsFollowTheirGeometry) {
  Sketch before;
  const auto l = before.add_line(0, 0, 10, 0);
  const auto c = before.add_circle(0, 0, 10);
  const auto len = must(before.add_constraint(Constraint::Length{l, 10}));
  const auto out = must(before.add_constraint(Constraint::Radius{c, 10}));
  const auto centre = must(before.add_constraint(Constraint::Diameter{c, 20}));
  before.dimension_positions.insert(len, {5, 3});
  before.dimension_positions.insert(out, {0, 20});
  // This label lies exactly on the circle's centre, so no direction can be derived from the two
  // positions.
  before.dimension_positions.insert(centre, {0, 0});

  // Moving the line by (5, 0) and growing the circle from 10 to 15.
  Sketch after = before;
  for (const auto p : {start_of(after, l), end_of(after, l)}) after.points.get_mut(p)->x += 5;
  after.entities.get_mut(c)->as<Entity::Circle>()->radius = 15;
  after.rebase_dimension_positions(before);
  EXPECT_EQ(after.dimension_positions[len], (Vec2{10, 3}));
  EXPECT_EQ(after.dimension_positions[out], (Vec2{0, 25})) << "5 further out along the centre-label line";
  // Without a direction of its own the label takes the 45 degree diagonal: the radius grew by 5,
  // and 5 / sqrt(2) is about 3.535534.
  expect_near(after.dimension_positions[centre], {3.535534, 3.535534}, "a label at the centre");

  // A label the edit moved itself stays where the edit put it.
  Sketch dragged = before;
  // Following the line would put the label at (5, 4). The position set by the edit differs from
  // the one in before, and that wins.
  for (const auto p : {start_of(dragged, l), end_of(dragged, l)}) dragged.points.get_mut(p)->y += 1;
  *dragged.dimension_positions.get_mut(len) = {1, 1};
  dragged.rebase_dimension_positions(before);
  EXPECT_EQ(dragged.dimension_positions[len], (Vec2{1, 1}));

  // A dimension whose line now ends at another point, or whose entity changed kind, keeps its label.
  Sketch replaced = before;
  // The line's middle goes from (5, 0) to (10, 0), yet no existing point moved; the line merely
  // refers to another one.
  const auto fresh = replaced.add_point(20, 0);
  replaced.entities.get_mut(l)->as<Entity::Line>()->end = fresh;
  replaced.rebase_dimension_positions(before);
  EXPECT_EQ(replaced.dimension_positions[len], (Vec2{5, 3}));
  Sketch rekinded = before;
  // Read before the circle is overwritten, because the arc reuses the same centre point.
  const auto centre_point = rekinded.entities[c].as<Entity::Circle>()->center;
  *rekinded.entities.get_mut(c) = Entity::Arc{centre_point, rekinded.add_point(12, 0), rekinded.add_point(0, 12)};
  rekinded.rebase_dimension_positions(before);
  EXPECT_EQ(rekinded.dimension_positions, before.dimension_positions);

  // Labels without an earlier position, and dimensions that did not exist before, stay.
  Sketch added = before;
  const auto newer = must(added.add_constraint(Constraint::Length{l, 10}));
  // The position is stored in added only, so before has nothing to rebase it from, although its
  // line moves just as the one under len does.
  added.dimension_positions.insert(newer, {7, 7});
  for (const auto p : {start_of(added, l), end_of(added, l)}) added.points.get_mut(p)->x += 1;
  added.rebase_dimension_positions(before);
  EXPECT_EQ(added.dimension_positions[newer], (Vec2{7, 7}));
  EXPECT_EQ(added.dimension_positions[len], (Vec2{6, 3}));
}

// Shifting all geometry by one offset moves every label by that offset.
TEST(DimensionLayout, TranslationMovesEveryLabelAlike) {
  std::mt19937_64 rng(17);
  std::uniform_real_distribution<double> any(-40, 40);
  for (int round = 0; round < 40; ++round) {
    Sketch before;
    const auto l1 = before.add_line(any(rng), any(rng), any(rng), any(rng));
    const auto l2 = before.add_line(any(rng), any(rng), any(rng), any(rng));
    const auto c = before.add_circle(any(rng), any(rng), 3);
    // Fixed coordinates keep both ends at distance 5 from the centre, which random ones would not.
    const auto a = before.add_arc(0, 0, 5, 0, 0, 5);
    const auto p = before.add_point(any(rng), any(rng));
    // The stored values need not match the random geometry; the expected movement depends on the
    // shift alone. None of these dimensions refers to point 0.
    const Constraint dims[] = {
        Constraint::Distance{start_of(before, l1), p, 1},  Constraint::HorizontalDistance{p, end_of(before, l2), 1},
        Constraint::LineDistance{l1, l2, 1},             Constraint::PointLineDistance{p, l1, 1},
        Constraint::Length{l2, 1},                       Constraint::Radius{c, 3},
        Constraint::ArcLength{a, 1},                     Constraint::Angle{l1, l2, 1},
        Constraint::Offset{1, {{l1, l2}}},
    };
    for (const Constraint& d : dims) before.dimension_positions.insert(raw(before, d), {any(rng), any(rng)});
    const Vec2 shift{any(rng), any(rng)};
    Sketch after = before;
    // Entities refer to points by id, so moving the points carries the lines, circle and arc
    // along, with radii unchanged.
    for (auto& q : after.points.values) q = q + shift;
    after.rebase_dimension_positions(before);
    for (const auto& [id, was] : before.dimension_positions) {
      // Nearly parallel lines cross far away; the anchor's size bounds the rounding.
      const auto anchor = before.dimension_anchor(id);
      ASSERT_TRUE(anchor) << id;
      // The tolerance is at least 1e-10 and grows with the anchor: a crossing at x = 1e6 allows
      // 1e-6.
      const double tol = 1e-12 * std::max({100.0, std::abs(anchor->x), std::abs(anchor->y)});
      const Vec2 moved = after.dimension_positions[id] - was;
      EXPECT_NEAR(moved.x, shift.x, tol) << id;
      EXPECT_NEAR(moved.y, shift.y, tol) << id;
    }
  }
}

}  // namespace
}  // namespace ombric_sketch::model
