// Straight-edged shape builders: the ids they hand out, where their corners land, the relations they add
// (checked by plain geometry), and refusals that leave the sketch exactly as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "ombric_sketch/model.hpp"
#include "ombric_sketch/shapes.hpp"
#include "relation_check.hpp"
#include "sketch_support.hpp"
#include "support/numbers.hpp"

namespace ombric_sketch::model {
namespace {

using group::GroupKind;
using testing::expect_near;
using testing::relation_kinds;
using testing::expect_relations_hold;
using Sides = shapes::Sides;

using ::support::PI;

// In a closed loop each side starts where the one before it ends, so the four start points are the
// corners in order. Each id must name a line, since the lookup is dereferenced unchecked.
std::vector<Vec2> corners(const Sketch& s, const Sides& sides) {
  std::vector<Vec2> out;
  for (const auto line : sides) out.push_back(s.line(line)->first);
  return out;
}

// The corners are sorted first, so (5, 7) and (1, 2) give a loop that starts at the lower left and
// runs counter-clockwise. Ids follow a fixed order: points 1 to 4, then each side directly
// followed by its relation, then the group at 13.
TEST(Rectangle, IdsAreTheContractWhicheverCornersComeFirst) {
  Sketch s;
  const auto sides = s.add_rectangle({5, 7}, {1, 2});
  ASSERT_TRUE(sides) << sides.error();
  EXPECT_EQ(*sides, (Sides{5, 7, 9, 11}));
  EXPECT_EQ(s.points.ids, (std::vector<std::uint64_t>{1, 2, 3, 4}));
  EXPECT_EQ(s.points.values, (std::vector<Vec2>{{1, 2}, {5, 2}, {5, 7}, {1, 7}}));
  EXPECT_EQ(s.entities[5], Entity(Entity::Line{1, 2}));
  // The last side runs from point 4 back to point 1, so the loop closes on a shared point and
  // needs no coincidence relation.
  EXPECT_EQ(s.entities[11], Entity(Entity::Line{4, 1}));
  EXPECT_EQ(s.constraints.ids, (std::vector<std::uint64_t>{6, 8, 10, 12}));
  EXPECT_EQ(s.constraints[6], Constraint(Constraint::Horizontal{5}));
  EXPECT_EQ(s.constraints[8], Constraint(Constraint::Vertical{7}));
  EXPECT_EQ(s.constraints[10], Constraint(Constraint::Horizontal{9}));
  EXPECT_EQ(s.constraints[12], Constraint(Constraint::Vertical{11}));
  EXPECT_EQ(s.groups[13], (group::Group{{5, 7, 9, 11}, GroupKind::Rectangle{}}));
  EXPECT_TRUE(s.validate());
  // Together with the first call, these pairs cover all four ways to name two opposite corners.
  // Whole sketches are compared, so ids and their order must match as well as the geometry.
  for (const auto& [a, b] : {std::pair<Vec2, Vec2>{{1, 2}, {5, 7}}, {{5, 2}, {1, 7}}, {{1, 7}, {5, 2}}}) {
    Sketch t;
    ASSERT_TRUE(t.add_rectangle(a, b));
    EXPECT_EQ(t, s) << a.debug() << " " << b.debug();
  }
}

TEST(CenterRectangle, DiagonalsHalvedByTheCentre) {
  Sketch s;
  // The second argument is a corner, 3 across and 2 up from the centre. Mirroring those offsets
  // gives x from 1 - 3 = -2 to 4 and y from 1 - 2 = -1 to 3.
  const auto out = s.add_center_rectangle({1, 1}, {4, 3});
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->sides, (Sides{5, 7, 9, 11}));
  EXPECT_EQ(corners(s, out->sides), (std::vector<Vec2>{{-2, -1}, {4, -1}, {4, 3}, {-2, 3}}));
  // Diagonals 14 (lower left to upper right) and 15, the centre point 16, then construction and midpoints.
  EXPECT_EQ(out->first_diagonal, 14u);
  EXPECT_EQ(out->second_diagonal, 15u);
  EXPECT_EQ(out->center, 16u);
  EXPECT_EQ(s.entities[14], Entity(Entity::Line{1, 3}));
  EXPECT_EQ(s.entities[15], Entity(Entity::Line{2, 4}));
  EXPECT_EQ(s.points[16], (Vec2{1, 1}));
  EXPECT_EQ(s.constraints[17], Constraint(Constraint::Midpoint{16, 14}));
  EXPECT_EQ(s.constraints[18], Constraint(Constraint::Midpoint{16, 15}));
  EXPECT_EQ(s.construction, (std::set<std::uint64_t>{14, 15}));
  EXPECT_EQ(s.groups[13].members, (std::vector<std::uint64_t>{5, 7, 9, 11})) << "diagonals are no members";
  EXPECT_TRUE(s.validate());
  expect_relations_hold(s, 1e-12);
}

TEST(ThreePointShapes, CornersAndRelations) {
  Sketch s;
  // Only the third point's distance from the first side counts, not its place along it: (1, 3)
  // lies 3 above the side, so the far corners are (4, 3) and (0, 3).
  const auto rect = s.add_three_point_rectangle({0, 0}, {4, 0}, {1, 3});
  ASSERT_TRUE(rect) << rect.error();
  EXPECT_EQ(corners(s, *rect), (std::vector<Vec2>{{0, 0}, {4, 0}, {4, 3}, {0, 3}}));
  // Three right angles in a closed four-sided loop force the fourth, so a further Perpendicular
  // would be redundant.
  EXPECT_EQ(relation_kinds(s), (std::map<std::string, int>{{"Perpendicular", 3}}));
  EXPECT_EQ(s.constraints.values.back(), Constraint(Constraint::Perpendicular{(*rect)[2], (*rect)[3]}));
  EXPECT_EQ(s.groups.values, (std::vector<group::Group>{{{rect->begin(), rect->end()}, GroupKind::Rectangle{}}}));
  EXPECT_EQ(s.groups.ids.front(), (*rect)[3] + 1) << "the loop's group comes before the relations";

  // The width point on the right of the first side puts the rectangle there.
  Sketch r;
  const auto right = r.add_three_point_rectangle({0, 0}, {4, 0}, {1, -3});
  EXPECT_EQ(corners(r, *right), (std::vector<Vec2>{{0, 0}, {4, 0}, {4, -3}, {0, -3}}));

  Sketch p;
  // The fourth corner is first plus third minus second: (0, 0) + (5, 3) - (4, 0) = (1, 3). Unlike
  // in the rectangle, the third point is itself a corner here.
  const auto para = p.add_parallelogram({0, 0}, {4, 0}, {5, 3});
  ASSERT_TRUE(para) << para.error();
  EXPECT_EQ(corners(p, *para), (std::vector<Vec2>{{0, 0}, {4, 0}, {5, 3}, {1, 3}}));
  EXPECT_EQ(relation_kinds(p), (std::map<std::string, int>{{"Parallel", 2}}));
  EXPECT_EQ(p.constraints.values,
            (std::vector<Constraint>{Constraint::Parallel{(*para)[0], (*para)[2]},
                                     Constraint::Parallel{(*para)[1], (*para)[3]}}));

  Sketch c;
  // The second point is the middle of a side, 3 from the centre, and the third lies 2 off the line
  // through them. That makes the rectangle 6 by 4, and the loop starts at (3, -2) on the picked
  // side.
  const auto centred = c.add_three_point_center_rectangle({0, 0}, {3, 0}, {-1, 2});
  ASSERT_TRUE(centred) << centred.error();
  EXPECT_EQ(corners(c, centred->sides), (std::vector<Vec2>{{3, -2}, {3, 2}, {-3, 2}, {-3, -2}}));
  EXPECT_EQ(relation_kinds(c), (std::map<std::string, int>{{"Perpendicular", 3}, {"Midpoint", 2}}));
  EXPECT_EQ(c.line(centred->first_diagonal), (std::pair{Vec2{3, -2}, Vec2{-3, 2}}));
  EXPECT_EQ(c.line(centred->second_diagonal), (std::pair{Vec2{3, 2}, Vec2{-3, -2}}));
  EXPECT_EQ(c.point(centred->center), (Vec2{0, 0}));
  for (const Sketch* t : {&s, &r, &p, &c}) {
    EXPECT_TRUE(t->validate());
    expect_relations_hold(*t, 1e-12);
  }
}

// Random picks: the loop closes with the relations holding, the width is the picked point's distance
// from the first side, and the rectangle's area is side times width.
TEST(ThreePointShapes, RandomPicksHoldTheirShape) {
  std::mt19937_64 rng(104);
  std::uniform_real_distribution<double> u(-50.0, 50.0);
  for (int i = 0; i < 200; ++i) {
    const Vec2 a{u(rng), u(rng)}, b{u(rng), u(rng)}, w{u(rng), u(rng)};
    const double side = a.distance(b);
    // The cross product is the area of the parallelogram on the side and the picked point, so
    // dividing by the side leaves the height. For (0, 0), (4, 0) and (1, 3) that is 12 / 4 = 3.
    const double width = std::abs((b - a).cross(w - a)) / side;
    Sketch s;
    const auto rect = s.add_three_point_rectangle(a, b, w);
    ASSERT_TRUE(rect) << rect.error();
    const auto c = corners(s, *rect);
    const double tol = 1e-12 * 100;
    EXPECT_NEAR(c[1].distance(c[2]), width, tol);
    EXPECT_NEAR(std::abs((c[1] - c[0]).cross(c[3] - c[0])), side * width, 1e-9 * (1 + side * width));
    // The cross product vanishes only when w lies on the line through the far side. This also
    // fixes the direction: a rectangle of the right width on the wrong side would give twice the
    // area instead of zero.
    EXPECT_NEAR(std::abs((w - c[3]).cross(c[2] - c[3])), 0.0, 1e-9 * (1 + side * width)) << "w on the far side";
    expect_relations_hold(s, 1e-9);

    Sketch p;
    const auto para = p.add_parallelogram(a, b, w);
    ASSERT_TRUE(para) << para.error();
    const auto q = corners(p, *para);
    // Both sums are twice the point where the diagonals cross, so comparing them avoids the
    // halving.
    expect_near(q[0] + q[2], q[1] + q[3], 1e-11, "diagonals halve each other");
    expect_relations_hold(p, 1e-9);
  }
}

TEST(Polygon, HexagonsOnAGuide) {
  struct Case {
    bool circumscribed;
    Vec2 vertex0;
    std::map<std::string, int> kinds;
  };
  // With a rotation of 0 the circumscribed hexagon has its first side's middle at (10, 0), so
  // vertex 0 sits 10 · tan 30° = 5.7735 below it. The inscribed one has vertex 0 itself at (10,
  // 0). Five Equal relations are enough to chain six sides.
  const Case cases[] = {
      {true, {10, -5.773502691896258}, {{"Tangent", 6}, {"Equal", 5}}},
      {false, {10, 0}, {{"Point on circle", 6}, {"Equal", 5}}},
  };
  for (const Case& c : cases) {
    Sketch s;
    const auto out = s.add_polygon({0, 0}, 10, 6, c.circumscribed, 0.0);
    ASSERT_TRUE(out) << out.error();
    // Centre point 1, guide 2, then six vertices 3-8 and edge 9 onwards.
    EXPECT_EQ(out->guide, 2u);
    EXPECT_EQ(s.entities[2], Entity(Entity::Circle{1, 10.0}));
    EXPECT_TRUE(s.construction.contains(2));
    EXPECT_EQ(s.construction.size(), 1u);
    ASSERT_EQ(out->edges.size(), 6u);
    EXPECT_EQ(out->edges[0], 9u);
    const auto first = *s.line(out->edges[0]);
    expect_near(first.first, c.vertex0, 1e-12, "vertex 0");
    if (c.circumscribed) expect_near((first.first + first.second) * 0.5, {10, 0}, 1e-12, "first side's middle");
    EXPECT_EQ(relation_kinds(s), c.kinds);
    EXPECT_EQ(s.groups[out->group], (group::Group{out->edges, GroupKind::Polygon{2}}));
    // The group takes the last id handed out, so here it follows the relations, whereas a
    // rectangle's group comes before its diagonals or perpendiculars.
    EXPECT_EQ(s.next_id, out->group + 1);
    // The guide is not a member; the group names it only through its kind. group_of has to look
    // there as well to find it.
    EXPECT_EQ(s.group_of(2), out->group);
    EXPECT_TRUE(s.validate());
    expect_relations_hold(s, 1e-12);
  }
}

// Random polygons against the closed forms: vertices at r (or r / cos(π/n)) from the centre, sides
// 2R sin(π/n), the rotation pointing at vertex 0 (or at the first side's middle), closed and counter-clockwise.
TEST(Polygon, RandomPolygonsMatchTheClosedForms) {
  std::mt19937_64 rng(8104);
  std::uniform_real_distribution<double> u(-100.0, 100.0), radius(0.01, 50.0), turn(-10.0, 10.0);
  std::uniform_int_distribution<std::size_t> sides(3, 128);
  for (int i = 0; i < 60; ++i) {
    const Vec2 c{u(rng), u(rng)};
    const double r = radius(rng), theta = turn(rng);
    const std::size_t n = sides(rng);
    const bool outside = i % 2 == 0;
    Sketch s;
    const auto out = s.add_polygon(c, r, n, outside, theta);
    ASSERT_TRUE(out) << out.error();
    ASSERT_EQ(out->edges.size(), n);
    // This is the distance from the centre to a vertex. When the sides touch the guide, the
    // vertices lie outside it: at r = 10 and n = 6 that is 10 / cos 30° = 11.547, and for a
    // triangle it is twice the radius.
    const double reach = outside ? r / std::cos(PI / static_cast<double>(n)) : r;
    // Rounding error grows with the size of the coordinates, so the tolerance does too; the fixed
    // 100 keeps it from vanishing for small polygons near the origin.
    const double tol = 1e-12 * (100 + c.length() + reach);
    const Vec2 aim = c + Vec2{std::cos(theta), std::sin(theta)} * r;
    const auto first = *s.line(out->edges[0]);
    expect_near(outside ? (first.first + first.second) * 0.5 : first.first, aim, tol, "the rotation's mark");
    double area = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
      const auto [a, b] = *s.line(out->edges[k]);
      EXPECT_NEAR(a.distance(c), reach, tol);
      EXPECT_NEAR(a.distance(b), 2 * reach * std::sin(PI / static_cast<double>(n)), tol);
      // Neighbouring sides share a vertex, so this holds exactly and not just within the
      // tolerance. The modulo compares the last side with the first and so checks that the loop
      // closes.
      EXPECT_EQ(b, s.line(out->edges[(k + 1) % n])->first);
      // Each term is the signed area of the triangle from the centre to one side. A clockwise loop
      // would sum to a negative area, so the comparison below checks the direction along with the
      // size.
      area += (a - c).cross(b - c) / 2;
    }
    EXPECT_NEAR(area, n * reach * reach * std::sin(2 * PI / static_cast<double>(n)) / 2, 1e-9 * reach * reach * n);
    expect_relations_hold(s, 1e-9);
  }
}

// The bounds 3 and 128 are themselves allowed. add_polygon and polygon_edges both refuse counts
// outside them, each with its own sentence, and the second also refuses an id that is no usable
// guide.
TEST(Polygon, SideCountsAtAndPastTheBounds) {
  for (const std::size_t n : {3u, 128u}) {
    Sketch s;
    const auto out = s.add_polygon({0, 0}, 5, n, false, 0.0);
    ASSERT_TRUE(out) << n;
    EXPECT_EQ(out->edges.size(), n);
    EXPECT_TRUE(s.validate());
  }
  Sketch s;
  const auto guide = s.add_circle(0, 0, 5);
  const Sketch before = s;
  for (const std::size_t n : {0u, 2u, 129u}) {
    EXPECT_EQ(s.add_polygon({0, 0}, 5, n, false, 0.0).error(), "Invalid polygon center, radius, side count, or rotation");
    EXPECT_EQ(s.polygon_edges(guide, n, true, 0.0).error(), "A polygon needs 3 to 128 sides");
  }
  // A circle's centre point is created just before the circle, so guide - 1 is an existing id, but
  // of a point. It gets the same sentence as 99, which names nothing.
  EXPECT_EQ(s.polygon_edges(guide - 1, 6, true, 0.0).error(), "Polygon guide is missing");
  EXPECT_EQ(s.polygon_edges(99, 6, true, 0.0).error(), "Polygon guide is missing");
  EXPECT_EQ(s.polygon_edges(guide, 6, true, NAN).error(), "Polygon coordinates overflow");
  EXPECT_EQ(s, before);
  // An arc guides too: its centre and the radius to its start.
  Sketch a;
  // The arc has its centre at (1, 1) and starts at (4, 1), so its radius is 3. With no rotation,
  // the first inscribed vertex falls on 1 + 3 = 4, the arc's own start.
  const auto arc = a.add_arc(1, 1, 4, 1, 1, 4);
  const auto edges = a.polygon_edges(arc, 4, false, 0.0);
  ASSERT_TRUE(edges) << edges.error();
  EXPECT_LT(a.line(edges->front())->first.distance({4, 1}), 1e-15);
}

// Every builder's refusal, with its sentence, leaves the sketch `==` to before (watermark included).
TEST(ShapeBuilders, RefusalsChangeNothing) {
  Sketch s;
  s.add_line(0, 0, 10, 0);
  // This point is distinct by id but only 1e-9 from the origin, so a line between them must be
  // refused for its length and not for equal ids.
  const auto far = s.add_point(1e-9, 0);
  // The ids in use end at 4. A refusal that handed out ids and then reset the counter from what is
  // left would end at 5 and not 40, and the comparison would catch it.
  s.next_id = 40;  // a watermark past the ids in use
  // The builders return different result types; this brings them to one form so that a single
  // table can hold all the calls.
  const auto drop = [](const auto& r) { return testing::outcome(r); };
  const double inf = INFINITY;
  const std::string finite = "Shape coordinates must be finite";
  // The lengths of exactly 1e-6 show that the limit itself is refused. The large values cover
  // finite input whose arithmetic overflows: from -1e308 to 1e308 is 2e308, past the largest
  // double of about 1.8e308, and a triangle round a circle of 1e308 has its vertices at twice that
  // radius.
  const testing::Refusal cases[] = {
      {"line from a missing point", [&](Sketch& t) { return drop(t.add_line_between(77, 1)); }, "Missing start point"},
      {"line to a missing point", [&](Sketch& t) { return drop(t.add_line_between(0, 77)); }, "Missing end point"},
      {"line of 1e-9 from the origin", [&](Sketch& t) { return drop(t.add_line_between(0, far)); },
       "Line requires distinct finite endpoints"},
      {"line on one point", [&](Sketch& t) { return drop(t.add_line_between(1, 1)); },
       "Line requires distinct finite endpoints"},
      {"loop with NaN", [&](Sketch& t) { return drop(t.add_loop({0, 0}, {1, 0}, {1, NAN}, {0, 1})); }, finite},
      {"rectangle 1e-6 wide", [&](Sketch& t) { return drop(t.add_rectangle({0, 0}, {1e-6, 5})); },
       "Rectangle needs nonzero finite width and height"},
      {"rectangle 1e-6 high", [&](Sketch& t) { return drop(t.add_rectangle({0, 0}, {5, -1e-6})); },
       "Rectangle needs nonzero finite width and height"},
      {"rectangle to infinity", [&](Sketch& t) { return drop(t.add_rectangle({0, 0}, {inf, 5})); },
       "Rectangle needs nonzero finite width and height"},
      {"rectangle wider than the largest number", [&](Sketch& t) { return drop(t.add_rectangle({-1e308, 0}, {1e308, 5})); },
       "Rectangle needs nonzero finite width and height"},
      {"centre rectangle of no height", [&](Sketch& t) { return drop(t.add_center_rectangle({1, 1}, {3, 1})); },
       "Rectangle needs nonzero width and height"},
      {"centre rectangle with NaN", [&](Sketch& t) { return drop(t.add_center_rectangle({NAN, 1}, {3, 3})); }, finite},
      {"centre rectangle past the largest number",
       [&](Sketch& t) { return drop(t.add_center_rectangle({1e308, 0}, {-1e308, 5})); }, finite},
      {"three-point rectangle on one corner",
       [&](Sketch& t) { return drop(t.add_three_point_rectangle({1, 1}, {1, 1 + 1e-6}, {5, 5})); },
       "Rectangle needs distinct first and second corners"},
      {"three-point rectangle of no width",
       [&](Sketch& t) { return drop(t.add_three_point_rectangle({0, 0}, {4, 0}, {9, 1e-6})); },
       "Rectangle needs a nonzero width"},
      {"three-point rectangle to infinity",
       [&](Sketch& t) { return drop(t.add_three_point_rectangle({0, 0}, {4, 0}, {1, inf})); }, finite},
      {"three-point rectangle past the largest number",
       [&](Sketch& t) { return drop(t.add_three_point_rectangle({1.7e308, 0}, {1.7e308, 1}, {-1.7e308, 0})); },
       finite},
      {"centred three-point rectangle on its centre",
       [&](Sketch& t) { return drop(t.add_three_point_center_rectangle({1, 1}, {1, 1}, {5, 5})); },
       "Rectangle needs a side midpoint away from the center"},
      {"centred three-point rectangle of no width",
       [&](Sketch& t) { return drop(t.add_three_point_center_rectangle({0, 0}, {4, 0}, {9, 0})); },
       "Rectangle needs a nonzero width"},
      {"centred three-point rectangle past the largest number",
       [&](Sketch& t) { return drop(t.add_three_point_center_rectangle({1.7e308, 0}, {1.7e308, 1}, {-1.7e308, 0})); },
       finite},
      {"parallelogram in a line", [&](Sketch& t) { return drop(t.add_parallelogram({0, 0}, {4, 0}, {9, 1e-6})); },
       "Parallelogram needs three corners not in a line"},
      {"parallelogram on one corner", [&](Sketch& t) { return drop(t.add_parallelogram({0, 0}, {0, 0}, {9, 5})); },
       "Parallelogram needs three corners not in a line"},
      {"parallelogram with NaN", [&](Sketch& t) { return drop(t.add_parallelogram({0, 0}, {4, 0}, {NAN, 5})); },
       finite},
      {"parallelogram past the largest number",
       [&](Sketch& t) { return drop(t.add_parallelogram({1.7e308, 0}, {1.7e308, 1}, {-1.7e308, 1})); }, finite},
      {"polygon of radius 1e-6", [&](Sketch& t) { return drop(t.add_polygon({0, 0}, 1e-6, 5, false, 0)); },
       "Invalid polygon center, radius, side count, or rotation"},
      {"polygon turned by NaN", [&](Sketch& t) { return drop(t.add_polygon({0, 0}, 1, 5, false, NAN)); },
       "Invalid polygon center, radius, side count, or rotation"},
      {"polygon at infinity", [&](Sketch& t) { return drop(t.add_polygon({inf, 0}, 1, 5, false, 0)); },
       "Invalid polygon center, radius, side count, or rotation"},
      {"polygon past the largest number", [&](Sketch& t) { return drop(t.add_polygon({0, 0}, 1e308, 3, true, 0)); },
       "Polygon coordinates overflow"},
  };
  testing::expect_refusals(s, cases);
  // Just past the thresholds, the same calls build.
  Sketch t = s;
  EXPECT_TRUE(t.add_rectangle({0, 0}, {1.1e-6, 5}));
  const auto from_origin = t.add_line_between(0, 2);
  ASSERT_TRUE(from_origin);
  // Joining two existing points creates no new ones, so the line takes a single id, the one just
  // below the watermark.
  EXPECT_EQ(*from_origin, t.next_id - 1);
  EXPECT_EQ(t.line(*from_origin), (std::pair{Vec2{0, 0}, Vec2{10, 0}})) << "the origin stands at (0, 0)";
}

}  // namespace
}  // namespace ombric_sketch::model
