// Trimming and extending arcs, circles, splines and ellipses, their previews, flipping arcs and lines
// made arcs; random circles and arcs cut by random lines against crossings solved in closed form.
#include "ombric_sketch/curve_edit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "ombric_sketch/ellipse.hpp"
#include "ombric_sketch/line_edit.hpp"
#include "ombric_sketch/model.hpp"
#include "sketch_support.hpp"
#include "support/numbers.hpp"

namespace ombric_sketch::model::curve_edit_test {
namespace {

using curve_edit::Shape;
using profile::Curve2;
using testing::add;
using testing::must;

using ::support::PI;

// The id must name an arc, as the pointer is followed without a check. The result refers into the
// sketch, so callers that compare across an edit copy the ids out first.
const Entity::Arc& arc_of(const Sketch& s, std::uint64_t id) { return *s.entities[id].as<Entity::Arc>(); }
Vec2 at(const Sketch& s, std::uint64_t point) { return *s.point(point); }

void expect_near(Vec2 got, Vec2 want, double tolerance, const std::string& name = "") {
  EXPECT_NEAR(got.x, want.x, tolerance) << name;
  EXPECT_NEAR(got.y, want.y, tolerance) << name;
}

// The turn in radians, read from the curve the sketch builds out of the arc's three points.
double sweep_of(const Sketch& s, std::uint64_t arc) { return s.curve(arc)->as<Curve2::Arc>()->sweep; }

// The line y = 3 cuts the circle at (±4, 3). Picking the top removes that cap, so the kept arc
// runs counter-clockwise from (-4, 3) round the bottom to (4, 3). It sweeps π + 2·atan(3/4) =
// 4.428595, and five times that is the length.
TEST(CurveTrim, CircleAcrossALineBecomesTheArcOnTheOtherSide) {
  Sketch s;
  const auto circle = s.add_circle(0, 0, 5);
  const auto centre = s.entities[circle].as<Entity::Circle>()->center;
  s.add_line(-10, 3, 10, 3);
  const auto radius = must(s.add_constraint(Constraint::Radius{circle, 5}));

  const auto preview = s.trim_preview(circle, {0, 5});
  ASSERT_TRUE(preview) << preview.error();
  EXPECT_FALSE(preview->whole);
  // The preview describes the piece that would go, so its middle is the top of the circle.
  expect_near(preview->middle, {0, 5}, 1e-12);

  const auto out = s.trim(circle, {0, 5});
  ASSERT_TRUE(out) << out.error();
  // The entity keeps its id and its centre point while changing from a circle to an arc, which is
  // how constraints that name it can survive.
  EXPECT_EQ(out->entities, std::vector<std::uint64_t>{circle});
  EXPECT_TRUE(out->removed.empty());
  const auto& arc = arc_of(s, circle);
  EXPECT_EQ(arc.center, centre);
  expect_near(at(s, arc.start), {-4, 3}, 1e-12);
  expect_near(at(s, arc.end), {4, 3}, 1e-12);
  EXPECT_NEAR(sweep_of(s, circle), 4.428595, 1e-6);
  EXPECT_NEAR(s.curve(circle)->length(), 22.142974, 1e-6);
  EXPECT_TRUE(s.constraints.contains(radius)) << "a radius dimension holds for the arc too";
  EXPECT_TRUE(s.validate());
}

TEST(CurveTrim, PickNearACrossing) {
  // The circle's parameter distance is the arc length, so these picks lie 0.9e-6 and 2e-6 along it.
  const double crossing = std::atan2(3.0, 4.0);
  for (const double gap : {-0.9e-6, 0.9e-6, 2e-6, -2e-6}) {
    Sketch s;
    const auto circle = s.add_circle(0, 0, 5);
    s.add_line(-10, 3, 10, 3);
    // Dividing by the radius of 5 turns a length along the circle into an angle.
    const double t = crossing + gap / 5;
    const Sketch before = s;
    // The pick is at radius 7, well off the circle, so the trim has to project it onto the curve
    // before measuring how near a crossing it is.
    const auto out = s.trim(circle, {7 * std::cos(t), 7 * std::sin(t)});
    // Within 1e-6 of a crossing it is unclear which side is meant, so the trim refuses and leaves
    // the sketch alone.
    if (std::abs(gap) <= 1e-6) {
      ASSERT_FALSE(out) << gap;
      EXPECT_EQ(out.error(), "Pick inside the span to remove, away from a cutting intersection");
      EXPECT_TRUE(s == before);
    } else {
      EXPECT_TRUE(out) << gap;
    }
  }
}

TEST(CurveTrim, ArcCrossedOnceKeepsItsEndAndLosesItsStart) {
  Sketch s;
  const auto arc = s.add_arc(0, 0, 5, 0, -5, 0);  // the upper half
  // The ids are copied, so they still name the old points after the trim rewrites the arc.
  const auto [c, start, end] = arc_of(s, arc);
  s.add_line(0, 0, 0, 10);
  const auto pinned = must(s.add_constraint(Constraint::Fixed{start, 5, 0}));
  const auto held = must(s.add_constraint(Constraint::Fixed{end, -5, 0}));
  // New items take ids in order from next_id, so reading it before the trim tells which id the new
  // end point will have.
  const auto next = s.next_id;
  // The cut is at (0, 5), and the pick at (4, 3) lies between it and the start. The start point
  // goes, and the constraint that fixed it goes with it and is reported as removed.
  const auto out = s.trim(arc, {4, 3});
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->entities, std::vector<std::uint64_t>{arc});
  EXPECT_EQ(out->removed, std::vector<std::uint64_t>{pinned});
  EXPECT_EQ(arc_of(s, arc), (Entity::Arc{c, next, end}));
  expect_near(at(s, next), {0, 5}, 1e-12);
  EXPECT_FALSE(s.points.contains(start));
  EXPECT_TRUE(s.constraints.contains(held));
  EXPECT_EQ(s.constraints.size(), 1u) << "trimmed curves' new ends are free";
}

// The lines x = ±3 cross the arc at (3, 4) and (-3, 4), so the pick removes a middle piece. The
// original id keeps the first part and a new arc, sharing the same centre point, takes the last.
TEST(CurveTrim, ArcCrossedTwiceGivesTwoEqualArcs) {
  Sketch s;
  const auto arc = s.add_arc(0, 0, 5, 0, -5, 0);
  const auto [c, start, end] = arc_of(s, arc);
  s.add_line(-3, -1, -3, 10);
  s.add_line(3, -1, 3, 10);
  s.construction.insert(arc);
  const auto next = s.next_id;
  const auto out = s.trim(arc, {0, 5});
  ASSERT_TRUE(out) << out.error();
  // First piece: start to a new point at the first crossing; then the second piece's id, its new start.
  EXPECT_EQ(out->entities, (std::vector<std::uint64_t>{arc, next + 1}));
  EXPECT_EQ(arc_of(s, arc), (Entity::Arc{c, start, next}));
  EXPECT_EQ(arc_of(s, next + 1), (Entity::Arc{c, next + 2, end}));
  expect_near(at(s, next), {3, 4}, 1e-12);
  expect_near(at(s, next + 2), {-3, 4}, 1e-12);
  // The last new id is a constraint that keeps the two pieces equal.
  EXPECT_EQ(s.constraints[next + 3], (Constraint{Constraint::Equal{arc, next + 1}}));
  // The new piece inherits the construction flag, which is a separate set of ids and has to be
  // copied across.
  EXPECT_TRUE(s.construction.contains(next + 1));
}

TEST(CurveTrim, SplineLosesItsRelationsAndKeepsItsUntouchedEnd) {
  Sketch s;
  const auto sp = must(s.add_spline(3, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 0}, {1, 3}, {3, 3}, {4, 0}}));
  // Both the entity and its curve are copied before the trim overwrites them, as the checks below
  // compare against the old points and shape.
  const auto old = *s.entities[sp].as<Entity::Spline>();
  const auto original = *s.spline(sp);
  s.add_line(2, -1, 2, 5);
  // At t = 1/2 the spline passes through (2, 2.25), so this point really lies on it. The relation
  // is dropped all the same, because it refers to the spline as a whole, while the constraint on
  // the untouched end point stays.
  const auto on = must(s.add_constraint(Constraint::OnSpline{s.add_point(2, 2.25), sp}));
  const auto pinned = must(s.add_constraint(Constraint::Fixed{old.points[0], 0, 0}));

  const auto out = s.trim(sp, {3.5, 1});
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->entities, std::vector<std::uint64_t>{sp});
  EXPECT_EQ(out->removed, (std::vector<std::uint64_t>{on}));
  EXPECT_TRUE(s.constraints.contains(pinned));
  const auto& piece = *s.entities[sp].as<Entity::Spline>();
  EXPECT_EQ(piece.points.front(), old.points.front());
  EXPECT_FALSE(s.points.contains(old.points.back())) << "the old end is no longer used";
  EXPECT_NEAR(at(s, piece.points.back()).x, 2.0, 1e-6);
  // The piece traces the curve up to the cut.
  const auto kept = *s.spline(sp);
  for (int i = 0; i <= 20; ++i) {
    // The same t is given to both curves, so the piece must keep the original parameter from 0 up
    // to the cut, near 1/2, and not be rescaled to end at 1.
    const double t = kept.knots.back() * i / 20.0;
    expect_near(kept.point(t), original.point(t), 1e-9);
  }
}

TEST(CurveTrim, EllipseAcrossALineBecomesAPartialEllipse) {
  Sketch s;
  const auto el = must(s.add_ellipse({0, 0}, {6, 0}, 3));
  const auto shape = *s.entities[el].as<Entity::Ellipse>();
  s.add_line(2, -5, 2, 5);
  const auto out = s.trim(el, {6, 0});
  ASSERT_TRUE(out) << out.error();
  const auto& piece = *s.entities[el].as<Entity::Ellipse>();
  // A whole ellipse has no ends; the trim gives it a pair while the centre and axis points stay
  // the same.
  ASSERT_TRUE(piece.ends);
  EXPECT_EQ(piece.center, shape.center);
  EXPECT_EQ(piece.major, shape.major);
  // The line x = 2 meets the ellipse at y = ±3·sqrt(1 - 1/9); the kept part runs from the top round the left.
  const double y = 3 * std::sqrt(1 - 1.0 / 9);
  expect_near(at(s, piece.ends->first), {2, y}, 1e-5);
  expect_near(at(s, piece.ends->second), {2, -y}, 1e-5);
  EXPECT_TRUE(s.validate());
}

TEST(CurveTrim, EllipticalArcCrossedTwiceGivesTwoEqualPieces) {
  Sketch s;
  const auto el = must(s.add_elliptical_arc({0, 0}, {6, 0}, 3, 0, PI));  // the upper half
  const auto shape = *s.entities[el].as<Entity::Ellipse>();
  s.add_line(-2, -1, -2, 5);
  s.add_line(2, -1, 2, 5);
  // The ids follow the same order as for a circular arc: new end point, second piece, its start
  // point, then the Equal constraint.
  const auto next = s.next_id;
  const auto out = s.trim(el, {0, 3});
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->entities, (std::vector<std::uint64_t>{el, next + 1}));
  const double y = 3 * std::sqrt(1 - 1.0 / 9);
  // Both pieces share the centre, the major axis point and the minor radius of 3; what differs is
  // the pair of ends.
  EXPECT_EQ(*s.entities[el].as<Entity::Ellipse>(),
            (Entity::Ellipse{shape.center, shape.major, 3, std::pair{shape.ends->first, next}}));
  EXPECT_EQ(*s.entities[next + 1].as<Entity::Ellipse>(),
            (Entity::Ellipse{shape.center, shape.major, 3, std::pair{next + 2, shape.ends->second}}));
  expect_near(at(s, next), {2, y}, 1e-5);
  expect_near(at(s, next + 2), {-2, y}, 1e-5);
  EXPECT_EQ(s.constraints[next + 3], (Constraint{Constraint::Equal{el, next + 1}}));
  EXPECT_TRUE(s.validate());
}

TEST(CurveTrim, WhatCutsAClosedCurve) {
  struct Case {
    const char* name;
    std::vector<std::array<double, 4>> lines;
    bool trims;
  };
  // A closed curve needs two distinct cuts. The line from the centre meets the circle once, at (5,
  // 0). In the second row the lines meet it at about (5, ±5e-8), 1e-7 apart on either side of
  // angle 0, so the merging of near crossings has to work across the seam. The line y = 1 meets it
  // at two well separated places, (±4.899, 1).
  const Case cases[] = {
      {"one crossing (a line ending inside)", {{0, 0, 10, 0}}, false},
      {"two crossings within 1e-6 across angle 0", {{4, 4e-8, 6, 6e-8}, {4, -4e-8, 6, -6e-8}}, false},
      {"two crossings", {{-10, 1, 10, 1}}, true},
      {"three crossings, two of them one place across angle 0", {{4, 4e-8, 6, 6e-8}, {4, -4e-8, 6, -6e-8}, {-6, 1, 6, 1}},
       true},
  };
  for (const Case& c : cases) {
    Sketch s;
    const auto circle = s.add_circle(0, 0, 5);
    for (const auto& [x1, y1, x2, y2] : c.lines) s.add_line(x1, y1, x2, y2);
    const Sketch before = s;
    const auto out = s.trim(circle, {0, -5});
    EXPECT_EQ(out.has_value(), c.trims) << c.name;
    if (!c.trims) {
      EXPECT_EQ(out.error(),
                "A closed curve is trimmed between two places where others cross it; draw another line across it")
          << c.name;
      EXPECT_TRUE(s == before);
    }
  }
}

// The angles where the line through p and q meets the circle, solved as a quadratic.
std::vector<double> circle_line_angles(Vec2 centre, double r, Vec2 p, Vec2 q) {
  const Vec2 d = q - p, f = p - centre;
  // These are the coefficients of |f + u·d|² = r². For the circle of radius 5 about the origin and
  // the line from (-10, 3) to (10, 3), a = 400, b = -400, c = 84 and the discriminant is 25600, so
  // u is 0.3 or 0.7 and x is -4 or 4.
  const double a = d.dot(d), b = 2 * f.dot(d), c = f.dot(f) - r * r;
  const double disc = b * b - 4 * a * c;
  std::vector<double> out;
  // A miss and an exact touch both count as no crossing.
  if (disc <= 0) return out;
  for (const double u : {(-b - std::sqrt(disc)) / (2 * a), (-b + std::sqrt(disc)) / (2 * a)}) {
    // Outside 0 to 1 the point is on the infinite line but beyond the drawn segment.
    if (u < 0 || u > 1) continue;
    const Vec2 x = p + u * d - centre;
    double t = std::atan2(x.y, x.x);
    // atan2 gives angles from -π to π, while the circle's parameter runs from 0 to 2π.
    if (t < 0) t += 2 * PI;
    out.push_back(t);
  }
  return out;
}

TEST(CurveTrim, RandomCirclesAndArcsCutByRandomLines) {
  std::mt19937 rng(4807);
  std::uniform_real_distribution<double> u(-10, 10), turn(0, 2 * PI), radius(1, 6);
  int circles = 0, arcs = 0;
  for (int round = 0; round < 120; ++round) {
    const std::string name = "round " + std::to_string(round);
    Sketch s;
    const Vec2 centre{u(rng), u(rng)};
    const double r = radius(rng);
    const bool closed = round % 2 == 0;
    // The sweep lies between 0.5 and 5.5, less than a full turn, so the arc never closes on
    // itself.
    const double a0 = turn(rng), sweep = 0.5 + 5 * (turn(rng) / (2 * PI));
    const auto on_circle = [&](double t) { return centre + r * Vec2{std::cos(t), std::sin(t)}; };
    const auto id = closed ? s.add_circle(centre.x, centre.y, r)
                           : s.add_arc(centre.x, centre.y, on_circle(a0).x, on_circle(a0).y, on_circle(a0 + sweep).x,
                                       on_circle(a0 + sweep).y);
    std::vector<double> angles;  // measured like the shape's parameter
    for (int i = 0; i < 3; ++i) {
      const Vec2 p{u(rng), u(rng)}, q{u(rng), u(rng)};
      s.add_line(p.x, p.y, q.x, q.y);
      for (double t : circle_line_angles(centre, r, p, q)) {
        // For an arc, angles are measured from its start. The added 4π keeps the value positive,
        // as fmod keeps the sign of its input: a0 = 6 and t = 1 give -5 + 4π = 7.566, which
        // reduces to 1.283.
        if (!closed) t = std::fmod(t - a0 + 4 * PI, 2 * PI);
        // Crossings beyond the sweep lie on the missing part of the circle and cannot cut the arc.
        if (closed || t < sweep) angles.push_back(t);
      }
    }
    std::ranges::sort(angles);
    const double pick = closed ? turn(rng) : sweep * std::uniform_real_distribution<double>(0.01, 0.99)(rng);
    const Vec2 pick_at = on_circle(closed ? pick : a0 + pick);
    // The pick is moved out to 1.3 radii, so it is the projection onto the curve that decides the
    // span.
    const auto out = s.trim(id, centre + (pick_at - centre) * 1.3);
    // A closed curve needs two cuts, while one is enough for an open arc, whose own ends bound the
    // rest.
    const bool plan = closed ? angles.size() >= 2 : !angles.empty();
    ASSERT_EQ(out.has_value(), plan) << name << (out ? "" : ": " + out.error());
    if (!plan) continue;
    // With the angles sorted, these are the nearest crossing before the pick, searched from the
    // back, and the nearest one after it.
    const auto below = std::ranges::find_if(angles.rbegin(), angles.rend(), [&](double t) { return t < pick; });
    const auto above = std::ranges::find_if(angles, [&](double t) { return t > pick; });
    if (closed) {
      ++circles;
      // The kept arc runs from the first crossing past the pick round to the last one before it.
      const double from = above != angles.end() ? *above : angles.front();
      const double to = below != angles.rend() ? *below : angles.back();
      ASSERT_EQ(out->entities.size(), 1u) << name;
      expect_near(at(s, arc_of(s, id).start), on_circle(from), 1e-9, name);
      expect_near(at(s, arc_of(s, id).end), on_circle(to), 1e-9, name);
    } else {
      ++arcs;
      // With a cut on one side of the pick a single piece remains, and first and last are then the
      // same arc.
      const auto& first = arc_of(s, out->entities.front());
      const auto& last = arc_of(s, out->entities.back());
      if (below != angles.rend()) expect_near(at(s, first.end), on_circle(a0 + *below), 1e-9, name);
      if (above != angles.end()) expect_near(at(s, last.start), on_circle(a0 + *above), 1e-9, name);
      // Each side of the pick that has a crossing leaves one piece, so the count is 1 or 2.
      ASSERT_EQ(out->entities.size(), std::size_t{below != angles.rend()} + std::size_t{above != angles.end()})
          << name;
    }
  }
  // Rounds without enough crossings are skipped above, so these counts make sure that a fair
  // number of trims of each kind were really checked.
  EXPECT_GT(circles, 10);
  EXPECT_GT(arcs, 10);
}

TEST(CurveExtend, ArcReachesTheFirstCrossingBeyondTheNearerEnd) {
  struct Case {
    const char* name;
    Vec2 pick;
    Vec2 start, end;
  };
  // The upper half of the circle of radius 5; a line at y = -3 crosses below at (±4, -3).
  const Case cases[] = {
      {"nearer the end", {-4, 1}, {5, 0}, {-4, -3}},
      {"nearer the start", {4, 1}, {4, -3}, {-5, 0}},
      {"halfway", {0, 5}, {5, 0}, {-4, -3}},
  };
  for (const Case& c : cases) {
    Sketch s;
    const auto arc = s.add_arc(0, 0, 5, 0, -5, 0);
    const auto [centre, start, end] = arc_of(s, arc);
    s.add_line(-10, -3, 10, -3);
    // The preview has to be taken before extend moves the end, since it shows the piece still to
    // be added.
    const auto preview = s.extend_preview(arc, c.pick);
    ASSERT_TRUE(preview) << c.name << ": " << preview.error();
    const auto out = s.extend(arc, c.pick);
    ASSERT_TRUE(out) << c.name << ": " << out.error();
    expect_near(at(s, arc_of(s, arc).start), c.start, 1e-12, c.name);
    expect_near(at(s, arc_of(s, arc).end), c.end, 1e-12, c.name);
    EXPECT_EQ(arc_of(s, arc).center, centre);
    // The added piece runs from the old end to the new one, a turn of atan2(3, 4).
    const auto* added = preview->as<Curve2::Arc>();
    ASSERT_NE(added, nullptr);
    EXPECT_NEAR(added->sweep, std::atan2(3.0, 4.0), 1e-12) << c.name;
    // Arcs run counter-clockwise. An added piece at the end begins at the old end (-5, 0), while
    // one at the start begins at the new start (4, -3) and leads up to the old one.
    expect_near(preview->evaluate(0.0), c.start.x == 5 ? Vec2{-5, 0} : Vec2{4, -3}, 1e-12, c.name);
    EXPECT_EQ(s.constraints.size(), 0u) << "the moved end is free";
    // The arc has three points and the line two. The moved end gets a new point and the old one is
    // dropped, so the total stays at five.
    EXPECT_EQ(s.points.size(), 5u) << "the old end point goes";
  }
}

TEST(CurveExtend, LineAndItsPreview) {
  Sketch s;
  const auto line = s.add_line(0, 0, 10, 0);
  s.add_line(12, -1, 12, 1);
  const auto preview = s.extend_preview(line, {9, 0});
  ASSERT_TRUE(preview) << preview.error();
  // The preview holds the added part from 10 to 12, not the whole lengthened line.
  EXPECT_EQ(*preview, (Curve2{Curve2::Line{{10, 0}, {12, 0}}}));
  const auto out = s.extend(line, {9, 0});
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(s.line(line)->second, (Vec2{12, 0}));
}

TEST(CurveExtend, ToATargetPosition) {
  struct Case {
    const char* name;
    bool arc;
    Vec2 pick, target;
    Vec2 start, end;
  };
  // The target need not lie on the curve. For a line its foot is used, so (14, 3) gives (14, 0);
  // for an arc its direction from the centre is used, so (0, 9) gives (0, 5). The pick chooses the
  // end that moves: with the same target (0, -9) the end runs forward to (0, -5) or the start runs
  // back to it. Unlike extend, this can also shorten.
  const Case cases[] = {
      {"line end outward", false, {9, 0}, {14, 3}, {0, 0}, {14, 0}},
      {"line end inward", false, {9, 0}, {4, 3}, {0, 0}, {4, 0}},
      {"line start backward", false, {1, 0}, {-3, 1}, {-3, 0}, {10, 0}},
      {"arc end inside shortens", true, {-4, 1}, {0, 9}, {5, 0}, {0, 5}},
      {"arc end outside lengthens", true, {-4, 1}, {0, -9}, {5, 0}, {0, -5}},
      {"arc start backward", true, {4, 1}, {0, -9}, {0, -5}, {-5, 0}},
      {"arc start inside", true, {4, 1}, {-3, 4}, {-3, 4}, {-5, 0}},
  };
  for (const Case& c : cases) {
    Sketch s;
    const auto id = c.arc ? s.add_arc(0, 0, 5, 0, -5, 0) : s.add_line(0, 0, 10, 0);
    const auto out = s.extend_to(id, c.pick, c.target);
    ASSERT_TRUE(out) << c.name << ": " << out.error();
    const auto curve = *s.curve(id);
    expect_near(curve.evaluate(0), c.start, 1e-12, c.name);
    expect_near(curve.evaluate(1), c.end, 1e-12, c.name);
  }
}

TEST(CurveTrim, PreviewOfEachKind) {
  Sketch s;
  const auto line = s.add_line(0, 0, 10, 0);
  s.add_line(4, -1, 4, 1);
  const auto lone = s.add_circle(50, 50, 2);
  const auto arc = s.add_arc(0, 30, 5, 30, -5, 30);
  s.add_line(4, 30, 4, 40);
  const Sketch before = s;

  const auto lp = s.trim_preview(line, {8, 0});
  ASSERT_TRUE(lp) << lp.error();
  EXPECT_EQ(lp->piece, (Curve2{Curve2::Line{{4, 0}, {10, 0}}}));
  EXPECT_EQ(lp->middle, (Vec2{7, 0}));
  EXPECT_EQ(lp->entity, line);
  EXPECT_FALSE(lp->whole);

  const auto whole = s.trim_preview(lone, {52, 50});
  ASSERT_TRUE(whole) << whole.error();
  // Nothing crosses this circle, so the preview covers all of it and says so through whole.
  EXPECT_TRUE(whole->whole);
  EXPECT_EQ(whole->piece, *s.curve(lone));

  const auto ap = s.trim_preview(arc, {0, 35});
  ASSERT_TRUE(ap) << ap.error();
  EXPECT_FALSE(ap->whole);
  // The line x = 4 meets the arc, centred on (0, 30), at (4, 33). The pick lies after that, so the
  // piece runs on to the arc's end.
  expect_near(ap->piece.evaluate(0), {4, 33}, 1e-12);
  expect_near(ap->piece.evaluate(1), {-5, 30}, 1e-12);
  // A tolerance of zero asks for the very point that the piece gives at its half.
  expect_near(ap->middle, ap->piece.evaluate(0.5), 0.0);
  EXPECT_TRUE(s == before);
}

TEST(CurveEdit, ShapeQueries) {
  const Shape arc = Shape::Arc{1, 2.0, PI / 2, PI, {1, 1}};
  // Parameters are turns from the arc's start, not absolute angles. The start is at π/2, so a
  // parameter of π/2 means the angle π, the point 2 to the left of the centre.
  expect_near(arc.point(PI / 2), {-1, 1}, 1e-15);
  EXPECT_NEAR(arc.parameter({1, -5}), PI, 1e-15);
  // The point lies at angle 0, a quarter turn before the start, and is reported as 1.5π, beyond
  // the sweep of π, instead of as a negative value.
  EXPECT_NEAR(arc.parameter({5, 1}), 1.5 * PI, 1e-15) << "behind the start wraps forward";
  EXPECT_NEAR(arc.distance(0.5, 1.5), 2.0, 1e-15);

  const Shape circle = Shape::Circle{1, 3.0, {0, 0}};
  // The short way round is 0.2 rad, and 0.2 · 3 = 0.6.
  EXPECT_NEAR(circle.distance(0.1, 2 * PI - 0.1), 0.6, 1e-12) << "across the seam";
  EXPECT_TRUE(circle.closed());
  EXPECT_EQ(circle.domain(), (std::pair{0.0, 2 * PI}));

  const Shape el = Shape::Ellipse{false, 1, 2, 1.0, {0, 0}, {0, 2}, PI / 2, PI};
  expect_near(el.point(0), {-1, 0}, 1e-15, "a quarter turn past the axis lies a minor semi-axis across");
  EXPECT_NEAR(el.parameter({1, 0}), PI, 1e-15);
  // The points are (-1, 0) and (1, 0), so this is the straight gap between them, whereas arcs and
  // circles give the length along the curve.
  EXPECT_NEAR(el.distance(0, PI), 2.0, 1e-15);
  EXPECT_FALSE(el.closed());
  const auto piece = el.span(0, PI / 2);
  ASSERT_TRUE(piece);
  for (int i = 0; i <= 10; ++i) {
    const Vec2 p = piece->evaluate(i / 10.0);
    // The span is checked point by point against the ellipse's own equation, with 2e-6 allowed.
    EXPECT_NEAR(ellipse::residual(p, {0, 0}, {0, 2}, 1.0), 0.0, 2e-6);
  }

  // The curve covers 4 units while its parameter runs from 0 to 2, so a parameter step of 1 is a
  // length of 2.
  const auto curve = *spline::BSplineN<Vec2>::new_(1, {0, 0, 2, 2}, {{0, 0}, {4, 0}});
  const Shape sp = Shape::Spline{curve};
  // Adding 1e-17 to 1 gives exactly 1 in a double, so both parameters are the same and the
  // distance is zero.
  EXPECT_EQ(sp.distance(1, 1 + 1e-17), 0.0);
  EXPECT_EQ(sp.distance(1, 1 + 1e-12), 1e-9) << "never less than 1e-9 once apart";
  EXPECT_NEAR(sp.distance(0.5, 1.5), 2.0, 1e-15);
  EXPECT_EQ(sp.span(0.5, 1.5), (std::optional<Curve2>{Curve2::Spline{*curve.subcurve(0.5, 1.5)}}));
}

TEST(CurveEdit, LineToArcAndFlips) {
  Sketch s;
  const auto line = s.add_line(-1, 0, 1, 0);
  const auto [a, b] = *s.entities[line].as<Entity::Line>();
  const auto other = s.add_line(-1, 5, 1, 5);
  const auto horizontal = must(s.add_constraint(Constraint::Horizontal{line}));
  const auto equal = must(s.add_constraint(Constraint::Equal{line, other}));
  const auto at_end = must(s.add_constraint(Constraint::Coincident{b, s.add_point(1, 0)}));
  const auto next = s.next_id;
  const auto out = s.replace_line_with_arc(line);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->entities, std::vector<std::uint64_t>{line});
  // Horizontal and Equal refer to the line itself and cannot hold for an arc against a line. The
  // Coincident constraint refers to its end point, which the arc takes over, so it stays.
  EXPECT_EQ(out->removed, (std::vector<std::uint64_t>{horizontal, equal}));
  EXPECT_TRUE(s.constraints.contains(at_end));
  EXPECT_EQ(arc_of(s, line), (Entity::Arc{next, a, b}));
  // The new arc is a quarter turn, so its centre lies half the chord over tan(π/4) from the line.
  // That tangent is 0.9999999999999999 in doubles, which the exact comparison expects.
  EXPECT_EQ(at(s, next), (Vec2{0, 1 / 0.9999999999999999}));
  // The radius is √2 and the centre is at height 1, so the arc dips to 1 - √2 = -0.414214, on the
  // right of the direction from a to b.
  expect_near(s.curve(line)->evaluate(0.5), {0, -0.414214}, 1e-6);
  EXPECT_NEAR(sweep_of(s, line), PI / 2, 1e-12);

  const Sketch arc = s;
  ASSERT_TRUE(s.flip_arc(line));
  // Swapping the ends is enough: arcs run counter-clockwise from start to end, so the same points
  // then describe the rest of the circle.
  EXPECT_EQ(arc_of(s, line), (Entity::Arc{next, b, a}));
  ASSERT_TRUE(s.flip_arc(line));
  EXPECT_TRUE(s == arc);

  const auto el = must(s.add_elliptical_arc({0, 20}, {4, 20}, 2, 0, 1));
  const auto ends = *s.entities[el].as<Entity::Ellipse>()->ends;
  ASSERT_TRUE(s.flip_arc(el));
  EXPECT_EQ(*s.entities[el].as<Entity::Ellipse>()->ends, (std::pair{ends.second, ends.first}));
}

TEST(CurveEdit, RefusalsLeaveTheSketchAsItWas) {
  Sketch s;
  const auto line = s.add_line(0, 0, 10, 0);
  const auto circle = s.add_circle(30, 0, 5);
  s.add_line(30, -10, 30, 0);  // ends inside the circle: one crossing
  const auto arc = s.add_arc(0, 30, 5, 30, -5, 30);
  const auto arc_along = s.add_arc(0, 30, 0, 35, -5, 30);  // lies along the upper left of `arc`
  const auto lone_arc = s.add_arc(60, 0, 65, 0, 55, 0);
  const auto crossed_arc = s.add_arc(90, 0, 95, 0, 85, 0);
  s.add_line(90, -1, 90, 10);
  const auto whole = must(s.add_ellipse({0, -30}, {6, -30}, 3));
  const auto sp = must(s.add_spline(3, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 60}, {1, 62}, {3, 62}, {4, 60}}));
  const auto text = add(s, Entity::Text{"A", "", {}, 0, 0.0, 5.0});
  const auto linked = s.add_arc(0, 90, 5, 90, -5, 90);
  s.linked.insert(linked);
  const auto linked_line = s.add_line(0, 99, 5, 99);
  s.linked.insert(linked_line);
  Sketch broken = s;
  // This copy carries a flag for an id that does not exist. It shows that trim validates the
  // sketch before it looks at the pick or the crossings.
  broken.construction.insert(9999);
  // The shared sketch has to be valid, or the cases below would report the validation error in
  // place of their own.
  ASSERT_TRUE(s.validate()) << s.validate().error();

  using Op = std::function<std::expected<void, std::string>(Sketch&)>;
  // The operations return different result types; this keeps just the success or the error, so
  // that they all fit one table.
  const auto as_void = [](auto&& r) -> std::expected<void, std::string> {
    if (r) return {};
    return std::unexpected(r.error());
  };
  // The id and the pick are captured by value, because the returned function runs long after this
  // call has ended.
  const auto trim = [&](std::uint64_t id, Vec2 p) -> Op { return [=](Sketch& k) { return as_void(k.trim(id, p)); }; };
  const auto extend = [&](std::uint64_t id, Vec2 p) -> Op {
    return [=](Sketch& k) { return as_void(k.extend(id, p)); };
  };
  struct Case {
    const char* name;
    Sketch* sketch;
    Op op;
    std::string message;
  };
  const std::string projected = "This follows the part it was projected from; unlink it (⌥U) to trim or extend it";
  // The pick on the cut is 1e-7 from the crossing at (90, 5), inside the 1e-6 margin. The linked
  // rows show that projected geometry is refused for trim and extend_to alike, and
  // replace_line_with_arc has its own wording for it.
  const Case cases[] = {
      {"invalid sketch", &broken, trim(circle, {0, 0}), "Construction flag references missing geometry"},
      {"linked", &s, trim(linked, {0, 95}), projected},
      {"linked, extend to", &s, [&](Sketch& k) { return as_void(k.extend_to(linked, {0, 95}, {0, 80})); }, projected},
      {"unknown", &s, trim(9999, {0, 0}), "Unknown entity"},
      {"text", &s, trim(text, {0, 0}), "Text cannot be trimmed"},
      {"text preview", &s, [&](Sketch& k) { return as_void(k.trim_preview(text, {0, 0})); }, "Text cannot be trimmed"},
      {"along another curve", &s, trim(arc, {4, 33}),
       "Another curve lies along this one, so there is no single place to stop; pick a line that crosses it"},
      {"pick on the cut", &s, trim(crossed_arc, {90 - 1e-7, 5}),
       "Pick inside the span to remove, away from a cutting intersection"},
      {"closed, one crossing", &s, trim(circle, {35, 0}),
       "A closed curve is trimmed between two places where others cross it; draw another line across it"},
      {"whole ellipse, uncrossed", &s, trim(whole, {6, -30}),
       "A closed curve is trimmed between two places where others cross it; draw another line across it"},
      {"open, uncrossed", &s, trim(lone_arc, {60, 5}),
       "Nothing crosses it here, so there is no place to trim it at; draw a line across it first"},
      {"spline, uncrossed", &s, trim(sp, {2, 62}),
       "Nothing crosses it here, so there is no place to trim it at; draw a line across it first"},
      {"extend a circle", &s, extend(circle, {35, 0}), "Only lines and arcs can be extended"},
      {"extend a spline to", &s, [&](Sketch& k) { return as_void(k.extend_to(sp, {4, 60}, {5, 60})); },
       "Only lines and arcs can be extended"},
      {"extend with nothing ahead", &s, extend(lone_arc, {56, 1}),
       "Nothing lies ahead of this end for Extend to reach; draw a line across its path first"},
      {"pick not finite", &s, extend(lone_arc, {NAN, 1}), "Pick coordinates must be finite"},
      {"extend a line with nothing ahead", &s, extend(line, {1, 0}),
       "Nothing lies ahead of this end for Extend to reach; draw a line across its path first"},
      {"preview of no entity", &s, [&](Sketch& k) { return as_void(k.extend_preview(9999, {0, 0})); },
       "Unknown entity"},
      {"preview of a refused extend", &s, [&](Sketch& k) { return as_void(k.extend_preview(circle, {0, 0})); },
       "Only lines and arcs can be extended"},
      {"flip no entity", &s, [&](Sketch& k) { return k.flip_arc(9999); }, "Unknown entity #9999"},
      {"flip a circle", &s, [&](Sketch& k) { return k.flip_arc(circle); },
       "Only arcs and partial ellipses can be flipped"},
      {"flip a whole ellipse", &s, [&](Sketch& k) { return k.flip_arc(whole); },
       "Only arcs and partial ellipses can be flipped"},
      {"arc from a circle", &s, [&](Sketch& k) { return as_void(k.replace_line_with_arc(circle)); },
       "Only a line can become an arc"},
      {"arc from nothing", &s, [&](Sketch& k) { return as_void(k.replace_line_with_arc(9999)); },
       "Only a line can become an arc"},
      {"arc from a linked line", &s, [&](Sketch& k) { return as_void(k.replace_line_with_arc(linked_line)); },
       "Linked geometry cannot be replaced; unlink it first"},
  };
  (void)arc_along;
  // The cases share one sketch, which works because each must leave it as it was; the comparison
  // at the end of the loop enforces that.
  for (const Case& c : cases) {
    const Sketch before = *c.sketch;
    const auto out = c.op(*c.sketch);
    ASSERT_FALSE(out) << c.name;
    EXPECT_EQ(out.error(), c.message) << c.name;
    EXPECT_TRUE(*c.sketch == before) << c.name;
  }

  Sketch missing;
  // The line's second point has no entry in the sketch, so it passes as a line but has no position
  // from which to build an arc.
  const auto half = add(missing, Entity::Line{missing.add_point(0, 0), 77});
  const auto out = missing.replace_line_with_arc(half);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), "Invalid line");
}

}  // namespace
}  // namespace ombric_sketch::model::curve_edit_test
