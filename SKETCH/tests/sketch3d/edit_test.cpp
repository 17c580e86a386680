// Editing 3D sketches: bending corners against the tangent-arc formulas, splits that trace the original
// curve and carry relations over, trims between crossings, extends onto the curve ahead, full definition,
// and every refusal leaving the sketch exactly as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "ombric_sketch/sketch3d/linked/geometry.hpp"
#include "ombric_sketch/sketch3d/solve.hpp"
#include "random_sketch3.hpp"

namespace ombric_sketch::sketch3d::model {
namespace {

using C = Constraint3;

double dist3(Vec3 a, Vec3 b) { return std::hypot(std::hypot(a.x - b.x, a.y - b.y), a.z - b.z); }

// The tolerance bounds the straight-line distance between the two points, not each coordinate on
// its own. A NaN coordinate fails as well, because a comparison with NaN is false.
void expect_near3(Vec3 a, Vec3 b, double tol, const std::string& what = "") {
  EXPECT_LE(dist3(a, b), tol) << what << " (" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", "
                              << b.y << ", " << b.z << ")";
}

// Throws std::bad_variant_access when the entity is not a line, so a wrong id ends the test
// instead of reading another kind's fields.
const Entity3::Line& line_of(const Sketch3& s, std::uint64_t id) { return std::get<Entity3::Line>(s.entities[id].kind); }

// Lines far → corner → far, the corner a stored point.
struct Corner3 {
  // Both lines hold the same point id p, with first running into it and second running out of it.
  // That is why the tests look at the end of first and the start of second after a bend.
  Sketch3 s;
  std::uint64_t a = 0, p = 0, b = 0, first = 0, second = 0;
  Corner3(Vec3 from, Vec3 at, Vec3 to) {
    a = s.add_point(from);
    p = s.add_point(at);
    b = s.add_point(to);
    first = s.add_entity(Entity3::Line{a, p}).value();
    second = s.add_entity(Entity3::Line{p, b}).value();
  }
};

// Matches on the variant index alone, so the values inside a constraint play no part. Callers get
// the index from a default-built kind, as in C::Kind(C::Length{}).index().
std::size_t count_kind(const Sketch3& s, std::size_t index) {
  std::size_t n = 0;
  for (const auto& [id, c] : s.constraints) n += c.kind.index() == index ? 1 : 0;
  return n;
}

TEST(Bend3Corner, RightAngleGivesTheTangentArcAndSurvivesTheSolve) {
  Corner3 k({10, 0, 0}, {0, 0, 0}, {0, 10, 0});
  // Added before the bend on purpose: bending cuts the first line from 10 to 8, so a length of 10
  // left on the line would make the later solve stretch it again.
  const std::uint64_t length = k.s.add_constraint(C::Length{k.first, 10.0}).value();
  const auto arc = k.s.bend_corner_in(k.p, 2.0, 1.0);
  ASSERT_TRUE(arc) << arc.error();
  const auto a = k.s.arc(*arc);
  ASSERT_TRUE(a);
  // At a right angle the tangent points lie r / tan(45°) = r from the corner. Radius 2 therefore
  // gives (2, 0, 0) and (0, 2, 0), with the centre at (2, 2, 0).
  expect_near3(a->start, {2, 0, 0}, 1e-12, "first tangent point");
  expect_near3(a->end, {0, 2, 0}, 1e-12, "second tangent point");
  expect_near3(a->centre, {2, 2, 0}, 1e-12, "centre");
  // Seen from +z, the short way from (2, 0, 0) to (0, 2, 0) about (2, 2, 0) is clockwise, so the
  // normal points down. With +z the same three points would describe the 270° arc.
  expect_near3(a->normal, {0, 0, -1}, 1e-15, "normal");
  // The arc is joined to the lines by shared point ids, not by coincident constraints, so no solve
  // can pull them apart.
  EXPECT_EQ(line_of(k.s, k.first).end, std::get<Entity3::Arc>(k.s.entities[*arc].kind).start);
  EXPECT_EQ(line_of(k.s, k.second).start, std::get<Entity3::Arc>(k.s.entities[*arc].kind).end);
  // No line ends at the corner point any more, but it stays in the sketch at its old place,
  // because the Distance and Sharp constraints refer to it.
  EXPECT_EQ(k.s.point(k.p), (Vec3{0, 0, 0}));
  // The length now measures from the far end to the virtual sharp, under the same id.
  EXPECT_EQ(k.s.constraints[length], (Constraint3{C::Distance{k.a, k.p, 10.0}}));
  EXPECT_TRUE(k.s.constraints.contains(length));
  const std::vector<Constraint3> tail{C::Tangent{k.first, *arc}, C::Tangent{*arc, k.second}, C::Radius{*arc, 2.0},
                                      C::Sharp{k.p, k.first, k.second}};
  std::vector<Constraint3> last;
  for (const auto& [id, c] : k.s.constraints) {
    // Relies on constraints and entities drawing their ids from one rising sequence: whatever the
    // bend adds after its arc has a higher id. The rewritten length keeps its lower id and is left
    // out here.
    if (id > *arc) last.push_back(c);
  }
  EXPECT_EQ(last, tail);
  // The sweep is the minor arc.
  EXPECT_NEAR(path::Curve3::sweep(a->centre, a->start, a->end, a->normal), std::numbers::pi / 2, 1e-12);

  // Copied before the solve. The bend should already satisfy the constraints it adds, so solving
  // may not shift a point by more than rounding.
  const Sketch3 bent = k.s;
  const auto report = solve::solve3(k.s, 100, 1e-7);
  ASSERT_TRUE(report.solved()) << report.message;
  for (const auto& [id, at] : bent.points) expect_near3(*k.s.point(id), at, 1e-9, "point " + std::to_string(id));
}

// With θ the angle between the two lines at the corner, the tangent points lie r / tan(θ/2) along
// each line. For r = 1 that is 1 at 90° and about 1.73 at 60°, so sharper corners need longer
// lines.
TEST(Bend3Corner, RandomCornersMatchTheTangentArcFormulas) {
  std::mt19937_64 rng(113);
  std::uniform_real_distribution<double> coord(-20.0, 20.0), radius(0.1, 3.0);
  int bent = 0;
  for (int trial = 0; trial < 200; ++trial) {
    const Vec3 from{coord(rng), coord(rng), coord(rng)}, at{coord(rng), coord(rng), coord(rng)},
        to{coord(rng), coord(rng), coord(rng)};
    Corner3 k(from, at, to);
    const double r = radius(rng);
    // Both unit vectors point away from the corner. If one of them pointed towards it, θ would
    // come out as its supplement and the reach would be wrong.
    const Vec3 u1 = *(from - at).normalized(), u2 = *(to - at).normalized();
    // Rounding can push the dot product of two unit vectors just past ±1, where acos returns NaN,
    // hence the clamp.
    const double theta = std::acos(std::clamp(u1.dot(u2), -1.0, 1.0));
    const double reach = r / std::tan(theta / 2);
    const auto arc = k.s.bend_corner_in(k.p, r, 1.0);
    // Each line must be strictly longer than the reach, since a tangent point on the far end would
    // leave a line of no length. Draws that do not fit must be refused, and they end here.
    if (!(reach < dist3(from, at) && reach < dist3(to, at))) {
      EXPECT_FALSE(arc) << trial;
      continue;
    }
    ASSERT_TRUE(arc) << arc.error();
    ++bent;
    const auto a = *k.s.arc(*arc);
    EXPECT_NEAR(dist3(a.start, at), reach, 1e-9 * (1 + reach));
    EXPECT_NEAR(dist3(a.end, at), reach, 1e-9 * (1 + reach));
    EXPECT_NEAR(dist3(a.centre, a.start), r, 1e-9);
    EXPECT_NEAR(dist3(a.centre, a.end), r, 1e-9);
    // Tangent to both lines where it meets them, turning through π − θ.
    EXPECT_NEAR((a.start - a.centre).dot(u1), 0.0, 1e-9);
    EXPECT_NEAR((a.end - a.centre).dot(u2), 0.0, 1e-9);
    // A square corner turns through 90° and a nearly straight one through almost nothing. The
    // tolerance is wider than above because acos loses digits when the lines are close to
    // parallel.
    EXPECT_NEAR(path::Curve3::sweep(a.centre, a.start, a.end, a.normal), std::numbers::pi - theta, 1e-7);
  }
  // Guards against a run in which nearly every draw was refused and the formulas were hardly
  // checked.
  EXPECT_GT(bent, 50);
}

TEST(Bend3Corner, RefusalsLeaveTheSketchAsItWas) {
  const auto square_corner = [] { return Corner3({10, 0, 0}, {0, 0, 0}, {0, 10, 0}); };
  struct Refusal {
    const char* name;
    // Builds a fresh sketch for its case and returns it with the id of the corner to bend, so no
    // case sees the edits of another.
    std::function<std::pair<Sketch3, std::uint64_t>()> make;
    double radius;
    // Millimetres per displayed unit. In these cases it changes only the wording: the radius stays
    // in millimetres, and 10 / 25.4 is reported as 0.3937 in.
    double unit;
    std::string sentence;
  };
  const auto plain = [&] {
    auto k = square_corner();
    return std::pair{k.s, k.p};
  };
  // In the two "too short" rows a radius of 10 at a right angle reaches exactly 10, the full
  // length of each line. They therefore pin the limit itself: equal is already too long.
  const std::vector<Refusal> cases{
      {"radius 0", plain, 0.0, 1.0, "The bend radius must be positive"},
      {"negative", plain, -1.0, 1.0, "The bend radius must be positive"},
      {"infinite", plain, std::numeric_limits<double>::infinity(), 1.0, "The bend radius must be positive"},
      {"NaN", plain, std::numeric_limits<double>::quiet_NaN(), 1.0, "The bend radius must be positive"},
      {"too short", plain, 10.0, 1.0, "The lines are too short for a 10 mm bend"},
      {"too short in inches", plain, 10.0, 25.4, "The lines are too short for a 0.3937 in bend"},
      {"at the origin point",
       [] {
         // Point 0 is the sketch's own origin and can be used without being added. Exactly two
         // lines meet there, yet it is refused with the same sentence as a corner shared with
         // other geometry.
         Sketch3 s;
         const auto a = s.add_point({10, 0, 0}), b = s.add_point({0, 10, 0});
         s.add_entity(Entity3::Line{a, 0}).value();
         s.add_entity(Entity3::Line{0, b}).value();
         return std::pair{s, std::uint64_t{0}};
       },
       2.0, 1.0, "Other geometry uses the corner point; bend a free corner"},
      {"joined only by a coincident",
       [] {
         // p and q lie at the same place but are different points, so only one line ends at p.
         // Lines are counted by shared id, not by position or by the coincident constraint.
         Sketch3 s;
         const auto a = s.add_point({10, 0, 0}), p = s.add_point({0, 0, 0}), q = s.add_point({0, 0, 0}),
                    b = s.add_point({0, 10, 0});
         s.add_entity(Entity3::Line{a, p}).value();
         s.add_entity(Entity3::Line{q, b}).value();
         s.add_constraint(C::Coincident{p, q}).value();
         return std::pair{s, p};
       },
       2.0, 1.0, "A bend needs exactly two lines meeting at the corner"},
      {"an arc centre there too",
       [&] {
         // The count of two lines is still right here. What blocks the bend is the arc using the
         // corner as its centre.
         auto k = square_corner();
         const auto e = k.s.add_point({0, 0, 3}), f = k.s.add_point({3, 0, 0});
         k.s.add_entity(Entity3::Arc{k.p, e, f, {0, 1, 0}}).value();
         return std::pair{k.s, k.p};
       },
       2.0, 1.0, "Other geometry uses the corner point; bend a free corner"},
      {"a construction line there too",
       [&] {
         // A construction line is not counted among the lines of the corner but still uses its
         // point, so the sentence differs from the one for an ordinary third line below.
         auto k = square_corner();
         const auto e = k.s.add_point({0, 0, 5});
         k.s.construction.insert(k.s.add_entity(Entity3::Line{k.p, e}).value());
         return std::pair{k.s, k.p};
       },
       2.0, 1.0, "Other geometry uses the corner point; bend a free corner"},
      {"a third line",
       [&] {
         auto k = square_corner();
         const auto e = k.s.add_point({0, 0, 5});
         k.s.add_entity(Entity3::Line{k.p, e}).value();
         return std::pair{k.s, k.p};
       },
       2.0, 1.0, "A bend needs exactly two lines meeting at the corner"},
      {"collinear",
       [] {
         // Here θ is 180° and the reach r / tan(90°) is zero, so there is nothing to round. In the
         // folded case below θ is 0 and the reach has no bound. Both get the same sentence.
         Corner3 k({-5, 0, 0}, {0, 0, 0}, {5, 0, 0});
         return std::pair{k.s, k.p};
       },
       1.0, 1.0, "The lines are collinear: there is no corner to bend"},
      {"folded back",
       [] {
         Corner3 k({5, 0, 0}, {0, 0, 0}, {7, 0, 0});
         return std::pair{k.s, k.p};
       },
       1.0, 1.0, "The lines are collinear: there is no corner to bend"},
  };
  for (const auto& c : cases) {
    auto [s, corner] = c.make();
    // The copy is compared as a whole afterwards, so a refusal that came after a first change,
    // such as an added tangent point, would fail the test.
    const Sketch3 before = s;
    const auto arc = s.bend_corner_in(corner, c.radius, c.unit);
    ASSERT_FALSE(arc) << c.name;
    EXPECT_EQ(arc.error(), c.sentence) << c.name;
    EXPECT_EQ(s, before) << c.name;
  }
}

// A closed square of four lines in z = 0, corners in ascending id order A, B, C, D.
struct Square3 {
  Sketch3 s;
  std::array<std::uint64_t, 4> corner{}, side{};
  explicit Square3(double a) {
    const std::array<Vec3, 4> at{Vec3{0, 0, 0}, Vec3{a, 0, 0}, Vec3{a, a, 0}, Vec3{0, a, 0}};
    for (std::size_t k = 0; k < 4; ++k) corner[k] = s.add_point(at[k]);
    // Side k runs from corner k to the next one, and the remainder closes the last side back to A.
    // At A, side 0 therefore starts while side 3 ends.
    for (std::size_t k = 0; k < 4; ++k) side[k] = s.add_entity(Entity3::Line{corner[k], corner[(k + 1) % 4]}).value();
  }
};

TEST(Bend3AllCorners, SquaresBendWhereTheSidesAllow) {
  Square3 big(10.0);
  const auto all = big.s.bend_all_corners_in(1.0, 1.0);
  // Each corner takes 1 from both of its sides, so a side of 10 gives up 2 in total and all four
  // bends fit.
  EXPECT_EQ(all.arcs.size(), 4u);
  EXPECT_TRUE(all.refusals.empty());
  EXPECT_EQ(count_kind(big.s, C::Kind(C::Sharp{}).index()), 4u);
  EXPECT_TRUE(solve::solve3(big.s, 100, 1e-7).solved());

  // Corners are bent in ascending order. A takes 2 of the 3 from sides AB and DA, leaving 1 on
  // each, so B and D cannot get their 2. C still finds BC and CD at full length.
  Square3 small(3.0);
  const auto part = small.s.bend_all_corners_in(2.0, 1.0);
  ASSERT_EQ(part.arcs.size(), 2u);
  ASSERT_EQ(part.refusals.size(), 2u);
  for (const auto& r : part.refusals) EXPECT_EQ(r, "The lines are too short for a 2 mm bend");
  // A and C are bent; B and D still join their two lines.
  for (const std::size_t k : {std::size_t{1}, std::size_t{3}}) {
    // Counts line ends that still use the corner's id. A bent corner would give 0, as its lines
    // then end at the arc's points.
    std::size_t ends = 0;
    for (const auto& [id, e] : small.s.entities) {
      if (const auto* l = std::get_if<Entity3::Line>(&e.kind)) ends += (l->start == small.corner[k]) + (l->end == small.corner[k]);
    }
    EXPECT_EQ(ends, 2u) << k;
  }
  // The first line at A is the lower id, A to B.
  EXPECT_EQ(std::get<Entity3::Arc>(small.s.entities[part.arcs[0]].kind).start,
            line_of(small.s, small.side[0]).start);

  // Collinear corners are skipped silently.
  Corner3 straight({-5, 0, 0}, {0, 0, 0}, {5, 0, 0});
  const Sketch3 before = straight.s;
  const auto none = straight.s.bend_all_corners_in(1.0, 1.0);
  EXPECT_TRUE(none.arcs.empty());
  EXPECT_TRUE(none.refusals.empty());
  EXPECT_EQ(straight.s, before);
}

// Each relation goes where it still holds. Neither half is 10 long, so the length is dropped. Both
// halves run along X, so that relation is doubled. The tangent moves to the new piece, which now
// owns the end at b where the arc begins.
TEST(Split3Curve, LineCarriesItsRelationsToTheNewPiece) {
  Sketch3 s;
  const auto a = s.add_point({0, 0, 0}), b = s.add_point({10, 0, 0});
  const auto line = s.add_entity(Entity3::Line{a, b}).value();
  const auto c = s.add_point({10, 5, 0}), e = s.add_point({15, 0, 0});
  const auto arc = s.add_entity(Entity3::Arc{c, b, e, {0, 0, -1}}).value();
  s.add_constraint(C::Length{line, 10.0}).value();
  const auto along = s.add_constraint(C::Along{line, Axis3::X}).value();
  const auto tangent = s.add_constraint(C::Tangent{line, arc}).value();
  // The pick lies 1 off the line and is projected onto it, giving (5, 0, 0). The old id keeps the
  // first half.
  const auto split = s.split_curve(line, {5, 1, 0});
  ASSERT_TRUE(split) << split.error();
  EXPECT_EQ(s.point(split->point), (Vec3{5, 0, 0}));
  EXPECT_EQ(line_of(s, line).start, a);
  EXPECT_EQ(line_of(s, line).end, split->point);
  EXPECT_EQ(line_of(s, split->piece).start, split->point);
  EXPECT_EQ(line_of(s, split->piece).end, b);
  EXPECT_EQ(count_kind(s, C::Kind(C::Length{}).index()), 0u);
  EXPECT_EQ(s.constraints[along], (Constraint3{C::Along{line, Axis3::X}}));
  EXPECT_EQ(count_kind(s, C::Kind(C::Along{}).index()), 2u);
  EXPECT_EQ(s.constraints[tangent], (Constraint3{C::Tangent{split->piece, arc}}));

  struct End {
    Vec3 at;
  };
  // The line now covers only x from 0 to 5. The picks fall just after its start, before it, just
  // short of its new end and beyond it. Nearly at an end is refused too, as it would leave a
  // sliver.
  for (const End end : {End{{1e-7, 0, 0}}, End{{-3, 0, 0}}, End{{5 - 1e-7 * 5, 0, 0}}, End{{12, 0, 0}}}) {
    const Sketch3 before = s;
    const auto refused = s.split_curve(line, end.at);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Split inside the curve, not at an end");
    EXPECT_EQ(s, before);
  }
}

TEST(Split3Curve, ArcKeepsItsCentreAndNormal) {
  Sketch3 s;
  const auto c = s.add_point({0, 0, 0}), p = s.add_point({5, 0, 0}), q = s.add_point({0, 5, 0});
  const auto arc = s.add_entity(Entity3::Arc{c, p, q, {0, 0, 2}}).value();
  s.construction.insert(arc);
  const auto r = s.add_constraint(C::Radius{arc, 5.0}).value();
  // The pick is off the plane and off the radius. It is dropped onto the plane and moved along its
  // 45° direction to radius 5, about (3.536, 3.536, 0).
  const auto split = s.split_curve(arc, {4, 4, 1});
  ASSERT_TRUE(split) << split.error();
  const auto& piece = std::get<Entity3::Arc>(s.entities[split->piece].kind);
  EXPECT_EQ(piece.centre, c);
  // The normal is carried over as stored, with its length of 2, not scaled to a unit vector.
  EXPECT_EQ(piece.normal, (Vec3{0, 0, 2}));
  EXPECT_EQ(piece.start, split->point);
  EXPECT_EQ(piece.end, q);
  EXPECT_EQ(std::get<Entity3::Arc>(s.entities[arc].kind).end, split->point);
  expect_near3(*s.point(split->point), {5 / std::numbers::sqrt2, 5 / std::numbers::sqrt2, 0}, 1e-12);
  EXPECT_TRUE(s.construction.contains(split->piece));
  EXPECT_EQ(s.constraints[r], (Constraint3{C::Radius{arc, 5.0}}));
  // Unlike a line's length, a radius is true of both pieces, so the old one stays and the new
  // piece gets its own.
  EXPECT_EQ(count_kind(s, C::Kind(C::Radius{}).index()), 2u);
}

std::uint64_t spline3(Sketch3& s, std::size_t degree, std::vector<double> knots, const std::vector<Vec3>& at,
                      std::vector<double> weights = {}) {
  std::vector<std::uint64_t> ids;
  for (const Vec3 p : at) ids.push_back(s.add_point(p));
  return s.add_entity(Entity3::Spline{std::move(knots), ids, std::move(weights), degree}).value();
}

// The knot 0.5 is repeated until each half ends or starts with it four times, degree + 1. Each
// half then has 8 knots and 4 control points, and keeps its share of the old parameter range
// instead of being rescaled to 0..1.
TEST(Split3Curve, CubicAtItsInteriorKnot) {
  Sketch3 s;
  const auto id = spline3(s, 3, {0, 0, 0, 0, 0.5, 1, 1, 1, 1},
                          {{0, 0, 0}, {1, 2, 0}, {3, 3, 1}, {5, 1, 2}, {6, 0, 0}});
  // A copy of the ids, needed because the split replaces the control points of the spline stored
  // under this id.
  const auto old = std::get<Entity3::Spline>(s.entities[id].kind).points;
  const auto original = *s.curve(id);
  const auto split = s.split_curve(id, original.at(0.5));
  ASSERT_TRUE(split) << split.error();
  const auto& left = std::get<Entity3::Spline>(s.entities[id].kind);
  const auto& right = std::get<Entity3::Spline>(s.entities[split->piece].kind);
  EXPECT_EQ(left.knots, (std::vector<double>{0, 0, 0, 0, 0.5, 0.5, 0.5, 0.5}));
  EXPECT_EQ(right.knots, (std::vector<double>{0.5, 0.5, 0.5, 0.5, 1, 1, 1, 1}));
  EXPECT_EQ(left.degree, 3u);
  EXPECT_EQ(right.degree, 3u);
  EXPECT_EQ(left.points.front(), old.front());
  EXPECT_EQ(left.points.back(), split->point);
  EXPECT_EQ(right.points.front(), split->point);
  EXPECT_EQ(right.points.back(), old.back());
  // The old inner control points must leave the sketch, or each split would strand loose points.
  // Only the two end points live on.
  for (std::size_t k = 1; k + 1 < old.size(); ++k) EXPECT_FALSE(s.points.contains(old[k])) << k;
}

TEST(Split3Curve, SplitSplinesTraceTheOriginal) {
  std::mt19937_64 rng(1141);
  std::uniform_real_distribution<double> coord(-10.0, 10.0), weight(0.5, 2.0), unit(0.0, 1.0);
  for (int trial = 0; trial < 120; ++trial) {
    const std::size_t degree = 1 + trial % 3;
    // Gives trial % 4 interior knots, from none to three. Weights are used in odd trials only, so
    // weighted splines are tested with one or three interior knots.
    const std::size_t count = degree + 1 + static_cast<std::size_t>(trial % 4);
    std::vector<double> knots(degree + 1, 0.0), inner;
    for (std::size_t k = 0; k + degree + 1 < count; ++k) inner.push_back(0.1 + 0.8 * unit(rng));
    // Knots must not decrease. Repeating 0 and 1 degree + 1 times around them makes the curve
    // begin and end on its outer control points.
    std::sort(inner.begin(), inner.end());
    knots.insert(knots.end(), inner.begin(), inner.end());
    knots.insert(knots.end(), degree + 1, 1.0);
    std::vector<Vec3> at;
    for (std::size_t k = 0; k < count; ++k) at.push_back({coord(rng), coord(rng), coord(rng)});
    std::vector<double> weights;
    if (trial % 2 == 1) {
      for (std::size_t k = 0; k < count; ++k) weights.push_back(weight(rng));
    }
    Sketch3 s;
    const auto id = spline3(s, degree, knots, at, weights);
    const auto original = *s.spline(id);
    // Stays within 0.05 to 0.95, since a split at an end is refused.
    const double t = 0.05 + 0.9 * unit(rng);
    const auto split = s.split_curve(id, s.curve(id)->at(t));
    ASSERT_TRUE(split) << trial << ": " << split.error();
    const auto left = *s.spline(id), right = *s.spline(split->piece);
    ASSERT_EQ(left.control_points.back(), right.control_points.front());
    // The split is given a position, not t, so the parameter it really used is read back from the
    // new piece. Both pieces keep the original's parameters, which lets points be compared at
    // equal values.
    const double u = right.knots.front();
    for (int k = 0; k <= 50; ++k) {
      const double f = k / 50.0;
      expect_near3(left.point(f * u), original.point(f * u), 1e-9, "left " + std::to_string(trial));
      const double v = u + f * (1.0 - u);
      expect_near3(right.point(v), original.point(v), 1e-9, "right " + std::to_string(trial));
    }
  }
}

// A line from (0, 0, 0) to (10, 0, 0) crossed by vertical lines at the given x.
struct Crossed3 {
  Sketch3 s;
  std::uint64_t line = 0, start = 0, end = 0;
  explicit Crossed3(const std::vector<double>& xs) {
    start = s.add_point({0, 0, 0});
    end = s.add_point({10, 0, 0});
    line = s.add_entity(Entity3::Line{start, end}).value();
    for (const double x : xs) {
      const auto p = s.add_point({x, -1, 0}), q = s.add_point({x, 1, 0});
      s.add_entity(Entity3::Line{p, q}).value();
    }
  }
  // The x ranges the trimmed line's pieces cover, sorted.
  std::vector<std::pair<double, double>> pieces() const {
    std::vector<std::pair<double, double>> out;
    for (const auto& [id, e] : s.entities) {
      const auto l = s.line(id);
      // The crossing lines end at y = -1 and 1, so testing both ends for y = 0 leaves just the
      // pieces of the trimmed line.
      if (l && std::fabs(l->first.y) < 1e-12 && std::fabs(l->second.y) < 1e-12) out.emplace_back(l->first.x, l->second.x);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST(Trim3Curve, RemovesThePieceBetweenTheCrossingsAroundThePick) {
  struct Case {
    const char* name;
    std::vector<double> crossings;
    double pick;
    std::vector<std::pair<double, double>> left;
  };
  const std::vector<Case> cases{
      {"between two crossings", {3, 7}, 5, {{0, 3}, {7, 10}}},
      {"beyond the last", {3, 7}, 9, {{0, 7}}},
      {"before the first", {3, 7}, 1, {{3, 10}}},
      {"crossed by nothing", {}, 5, {}},
      {"crossings at the ends are not cuts", {0, 10}, 5, {}},
  };
  for (const auto& c : cases) {
    Crossed3 k(c.crossings);
    // The pick is 0.5 off the line and counts by its projection. With cuts at 3 and 7, a pick at 5
    // leaves two lines, and with no cut on either side the whole line goes.
    ASSERT_TRUE(k.s.trim_curve(k.line, {c.pick, 0.5, 0})) << c.name;
    const auto pieces = k.pieces();
    ASSERT_EQ(pieces.size(), c.left.size()) << c.name;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_NEAR(pieces[i].first, c.left[i].first, 1e-12) << c.name;
      EXPECT_NEAR(pieces[i].second, c.left[i].second, 1e-12) << c.name;
    }
    // Matters most where the whole line is removed: nothing left behind may still refer to it.
    EXPECT_TRUE(k.s.validate()) << c.name;
  }
}

TEST(Extend3Line, MovesTheFreeEndOntoTheCurveAhead) {
  Crossed3 k({15});
  const auto moved = k.s.extend_line(k.line, k.end);
  ASSERT_TRUE(moved) << moved.error();
  expect_near3(*moved, {15, 0, 0}, 1e-12);
  EXPECT_EQ(k.s.point(k.end), *moved);

  // A curve touching the end itself is passed over.
  Crossed3 touching({10, 14});
  const auto past = touching.s.extend_line(touching.line, touching.end);
  ASSERT_TRUE(past);
  expect_near3(*past, {14, 0, 0}, 1e-12);

  // The origin end: the position comes back and nothing moves.
  Sketch3 o;
  const auto q = o.add_point({-10, 0, 0});
  const auto from_origin = o.add_entity(Entity3::Line{q, 0}).value();
  const auto p1 = o.add_point({5, -1, 0}), p2 = o.add_point({5, 1, 0});
  o.add_entity(Entity3::Line{p1, p2}).value();
  const Sketch3 before = o;
  const auto out = o.extend_line(from_origin, 0);
  ASSERT_TRUE(out) << out.error();
  expect_near3(*out, {5, 0, 0}, 1e-12);
  EXPECT_EQ(o, before);
}

TEST(Extend3Line, Refusals) {
  Crossed3 k({});
  const auto c = k.s.add_point({20, 5, 0}), e = k.s.add_point({20, 8, 0});
  const auto arc = k.s.add_entity(Entity3::Arc{c, k.end, e, {0, 0, 1}}).value();
  // A line with nothing else in its sketch, because the end of the first one is joined to the arc
  // and would be refused before any search ahead.
  Crossed3 free_end({});
  Sketch3 linked_sketch;
  const auto key = 7;
  // No other entity uses the end of this linked line, yet it is refused like a joined one, because
  // linked geometry may not be moved by an extend.
  const auto target = linked_sketch.set_linked(key, linked::LinkedGeometry3::Edge{linked::LinkedGeometry3::Edge::Line{{0, 0, 0}, {1, 0, 0}}});
  ASSERT_TRUE(target) << target.error();
  struct Case {
    const char* name;
    // Several rows share one sketch through this pointer, which works only because a refusal
    // changes nothing.
    Sketch3* s;
    std::uint64_t line, end;
    const char* sentence;
  };
  const std::vector<Case> cases{
      {"not a line", &k.s, arc, k.end, "Extend needs a line"},
      {"no such entity", &k.s, 999, k.end, "Extend needs a line"},
      {"not its end", &k.s, k.line, e, "Pick an end of the line"},
      {"joined", &k.s, k.line, k.end, "That end is joined to other geometry"},
      {"nothing ahead", &free_end.s, free_end.line, free_end.end, "Nothing to extend to"},
      {"linked", &linked_sketch, *target, std::get<Entity3::Line>(linked_sketch.entities[*target].kind).end,
       "That end is joined to other geometry"},
  };
  for (const auto& c2 : cases) {
    const Sketch3 before = *c2.s;
    const auto out = c2.s->extend_line(c2.line, c2.end);
    ASSERT_FALSE(out) << c2.name;
    EXPECT_EQ(out.error(), c2.sentence) << c2.name;
    EXPECT_EQ(*c2.s, before) << c2.name;
  }
}

TEST(Curve3Edits, RefusalsOnRandomSketchesChangeNothing) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> coord(-30.0, 30.0);
  std::size_t refused = 0, done = 0;
  for (std::uint64_t seed = 0; seed < 40; ++seed) {
    const Sketch3 start = support::random_sketch3(seed);
    for (const auto& [id, e] : start.entities) {
      const Vec3 at{coord(rng), coord(rng), coord(rng)};
      for (int op = 0; op < 3; ++op) {
        // Each operation starts from its own copy, so edits do not pile up and the loop over the
        // entities of start is not disturbed.
        Sketch3 s = start;
        bool ok = false;
        if (op == 0) ok = s.split_curve(id, at).has_value();
        if (op == 1) ok = s.trim_curve(id, at).has_value();
        if (op == 2) ok = s.extend_line(id, e.ends().second).has_value();
        // Either outcome is accepted, but each has its duty: a successful edit must leave a valid
        // sketch, and a refused one must leave it equal to the start.
        if (ok) {
          ++done;
          const auto valid = s.validate();
          EXPECT_TRUE(valid) << seed << " op " << op << ": " << (valid ? "" : valid.error());
        } else {
          ++refused;
          EXPECT_EQ(s, start) << seed << " op " << op;
        }
      }
    }
  }
  // Both outcomes must occur often enough for the two branches to mean something.
  EXPECT_GT(refused, 50u);
  EXPECT_GT(done, 50u);
}

// Two free points have 6 degrees of freedom. Along X removes 2, the length 1 and the three axis
// distances from the origin 3, so five constraints are enough.
TEST(FullyDefine3, SingleLineGetsAlongLengthAndTheFirstPoint) {
  Sketch3 s;
  const auto p = s.add_point({0, 0, 0}), q = s.add_point({10, 0, 0});
  const auto line = s.add_entity(Entity3::Line{p, q}).value();
  const auto points = s.points;
  const auto out = s.fully_define();
  ASSERT_EQ(out.added.size(), 5u);
  EXPECT_EQ(out.degrees_of_freedom, 0u);
  EXPECT_EQ(s.points, points);
  const std::vector<Constraint3> want{C::Along{line, Axis3::X}, C::Length{line, 10.0},
                                      C::AxisDistance{0, p, Axis3::X, 0.0}, C::AxisDistance{0, p, Axis3::Y, 0.0},
                                      C::AxisDistance{0, p, Axis3::Z, 0.0}};
  for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(s.constraints[out.added[k]], want[k]) << k;

  // An equal length already there is not added again.
  Sketch3 t;
  const auto a = t.add_point({0, 0, 0}), b = t.add_point({10, 0, 0});
  const auto l2 = t.add_entity(Entity3::Line{a, b}).value();
  t.add_constraint(C::Length{l2, 10.0}).value();
  const auto again = t.fully_define();
  EXPECT_EQ(again.added.size(), 4u);
  EXPECT_EQ(again.degrees_of_freedom, 0u);
  EXPECT_EQ(count_kind(t, C::Kind(C::Length{}).index()), 1u);

  // A sketch in conflict gets nothing.
  Sketch3 bad;
  const auto c = bad.add_point({0, 0, 0}), d = bad.add_point({10, 0, 0});
  const auto l3 = bad.add_entity(Entity3::Line{c, d}).value();
  bad.add_constraint(C::Length{l3, 10.0}).value();
  // Lengths of 10 and 5 on one line cannot both hold, so no added constraint could define this
  // sketch.
  bad.add_constraint(C::Length{l3, 5.0}).value();
  const Sketch3 before = bad;
  const auto none = bad.fully_define();
  EXPECT_TRUE(none.added.empty());
  EXPECT_EQ(bad, before);
}

TEST(FullyDefine3, RandomPolylinesEndFullyConstrainedWithoutMoving) {
  std::mt19937_64 rng(115);
  std::uniform_real_distribution<double> coord(-10.0, 10.0);
  for (int trial = 0; trial < 12; ++trial) {
    Sketch3 s;
    std::uint64_t last = s.add_point({coord(rng), coord(rng), coord(rng)});
    // Chains of 2 to 6 lines that share their joints by id. Every third trial also gets a separate
    // quarter arc of radius 4 with its own points.
    for (int k = 0; k < 2 + trial % 5; ++k) {
      const auto next = s.add_point({coord(rng), coord(rng), coord(rng)});
      s.add_entity(Entity3::Line{last, next}).value();
      last = next;
    }
    if (trial % 3 == 0) {
      const auto c = s.add_point({0, 0, 0}), a = s.add_point({4, 0, 0}), b = s.add_point({0, 4, 0});
      s.add_entity(Entity3::Arc{c, a, b, {0, 0, 1}}).value();
    }
    const auto points = s.points;
    const auto out = s.fully_define();
    EXPECT_EQ(out.degrees_of_freedom, 0u) << trial;
    EXPECT_EQ(s.points, points) << trial;
    Sketch3 solved = s;
    const auto report = solve::solve3(solved, 100, 1e-7);
    EXPECT_EQ(report.status, solver::SolveStatus::FullyConstrained) << trial << " " << report.message;
    // No redundancy means that none of the added constraints merely repeats what the others
    // already fix.
    EXPECT_EQ(report.redundant, 0u) << trial;
  }
}

}  // namespace
}  // namespace ombric_sketch::sketch3d::model
