// Trimming and extending lines: where geometry stops them, how the new ends are tied, which relations go,
// refusals that leave the sketch as it was, and random segment sets against GEOS (python3-shapely).
#include "ombric_sketch/line_edit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ombric_sketch/model.hpp"
#include "sketch_support.hpp"
#include "support/python.hpp"

namespace ombric_sketch::model::line_edit_test {
namespace {

using line_edit::LineEnd;
using line_edit::LineTarget;
using line_edit::Stretch;
using testing::add;
using testing::must;

// The id must name a line, since the result of as is dereferenced unchecked. It returns a
// reference into the sketch, so the tests copy both ids out with `const auto [a, b]` before an
// edit gives the line new end points.
const Entity::Line& line_of(const Sketch& s, std::uint64_t id) { return *s.entities[id].as<Entity::Line>(); }
Vec2 at(const Sketch& s, std::uint64_t point) { return *s.point(point); }
Vec2 start_of(const Sketch& s, std::uint64_t line) { return at(s, line_of(s, line).start); }
Vec2 end_of(const Sketch& s, std::uint64_t line) { return at(s, line_of(s, line).end); }

// Points, entities and relations draw ids from one counter, so the expected ids follow from the
// order of creation. The three lines take 1 to 9, each using two points and then an entity; next
// is therefore 10. The trim then makes points 10 and 11, the second piece 12 and relations 13, 14
// and 15.
TEST(LineTrim, BetweenTwoCrossingsGivesTwoCollinearPiecesHeldOnTheCutters) {
  Sketch s;
  const auto line = s.add_line(0, 0, 10, 0);
  const auto [a, b] = line_of(s, line);
  const auto left = s.add_line(3, -1, 3, 1);
  const auto right = s.add_line(7, -1, 7, 1);
  s.construction.insert(line);
  const auto next = s.next_id;

  // The pick lies 0.5 off the line; what counts is its place along it, 5, which falls between the
  // cuts at 3 and 7.
  const auto out = s.trim_line(line, {5, 0.5});
  ASSERT_TRUE(out) << out.error();
  const std::uint64_t second = next + 2;
  EXPECT_EQ(out->entities, (std::vector<std::uint64_t>{line, second}));
  EXPECT_TRUE(out->removed.empty());
  // First piece: the line's start to a new point at 3; second: a new point at 7, then its id, to the end.
  EXPECT_EQ(line_of(s, line), (Entity::Line{a, next}));
  EXPECT_EQ(line_of(s, second), (Entity::Line{next + 1, b}));
  EXPECT_EQ(at(s, next), (Vec2{3, 0}));
  EXPECT_EQ(at(s, next + 1), (Vec2{7, 0}));
  // The collinear relation keeps the two pieces on one line once they are separate entities, and
  // an on-line relation ties each new end to the cutter that made it. The count of 3 below shows
  // that nothing else was added.
  EXPECT_EQ(s.constraints[second + 1], (Constraint{Constraint::Collinear{line, second}}));
  EXPECT_EQ(s.constraints[second + 2], (Constraint{Constraint::OnLine{next, left}}));
  EXPECT_EQ(s.constraints[second + 3], (Constraint{Constraint::OnLine{next + 1, right}}));
  EXPECT_EQ(s.constraints.size(), 3u);
  EXPECT_TRUE(s.construction.contains(second)) << "pieces of construction lines are construction";
}

// When a cutter ends on the cut itself, the trimmed line takes over that end point's id instead of
// being tied to the cutter by a relation. The test also sorts relations into those that outlive a
// change of length and those that don't.
TEST(LineTrim, NewEndTakesTheCuttersEndPointAndTheOldEndGoesWithItsRelations) {
  Sketch s;
  const auto line = s.add_line(0, 0, 10, 0);
  const auto [a, b] = line_of(s, line);
  const auto cutter = s.add_line(3, 0, 3, 5);
  const auto corner = line_of(s, cutter).start;
  const auto pinned = must(s.add_constraint(Constraint::Fixed{b, 10, 0}));
  const auto horizontal = must(s.add_constraint(Constraint::Horizontal{line}));
  const auto length = must(s.add_constraint(Constraint::Length{line, 10}));
  const auto equal = must(s.add_constraint(Constraint::Equal{line, cutter}));
  // The circle touches y = 0 at x = -20, outside the segment's 0 to 10, so it offers no cut. Its
  // tangency concerns the line's direction and position, which the trim doesn't change, so the
  // relation is expected to survive.
  const auto circle = s.add_circle(-20, 3, 3);  // tangent to the line's extension, behind the start
  const auto tangent = must(s.add_constraint(Constraint::Tangent{line, circle}));

  const auto out = s.trim_line(line, {6, 0});
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->entities, std::vector<std::uint64_t>{line});
  // The line shrinks from 10 to 3, so the length and equal relations can't hold any longer, and
  // the fixed relation goes with the point it pinned. The ids are expected in the order the
  // relations were made.
  EXPECT_EQ(out->removed, (std::vector<std::uint64_t>{pinned, length, equal}));
  EXPECT_EQ(line_of(s, line), (Entity::Line{a, corner}));
  EXPECT_FALSE(s.points.contains(b));
  // The four points left are the line's start, the cutter's two ends and the circle's centre.
  EXPECT_EQ(s.points.size(), 4u) << "the cut point merged into the corner is gone too";
  EXPECT_TRUE(s.constraints.contains(horizontal));
  EXPECT_TRUE(s.constraints.contains(tangent));
  EXPECT_TRUE(s.validate());
}

// The counterpart of the test above: the cut-off end is used by a second line, so neither the
// point nor the relation pinning it may be deleted.
TEST(LineTrim, SharedEndPointStaysWithTheGeometryThatUsesIt) {
  Sketch s;
  const auto line = s.add_line(0, 0, 10, 0);
  const auto b = line_of(s, line).end;
  // This line meets the target at 10, exactly its end, so it gives no cut there; the trim runs
  // from the crossing at 3 to the end.
  const auto other = add(s, Entity::Line{b, s.add_point(10, 10)});
  s.add_line(3, -1, 3, 1);
  const auto pinned = must(s.add_constraint(Constraint::Fixed{b, 10, 0}));
  const auto out = s.trim_line(line, {6, 0});
  ASSERT_TRUE(out) << out.error();
  EXPECT_TRUE(s.points.contains(b));
  EXPECT_TRUE(s.constraints.contains(pinned));
  EXPECT_EQ(line_of(s, other).start, b);
}

// Most cases come in pairs on either side of the 1e-6 tolerance: a gap of 5e-7 or 1e-6 still
// counts as contact, 2e-6 doesn't. Picks and stretches are measured along a line from (0, 0) to
// (10, 0), so a coordinate along the line equals x.
TEST(LineTrim, WhatStopsATrimAndWhatDoesNot) {
  struct Case {
    const char* name;
    std::vector<std::array<double, 4>> cutters;
    std::vector<std::array<double, 3>> circles;  // centre, radius
    std::vector<std::array<double, 6>> arcs;     // centre, start, end
    Vec2 pick;
    std::vector<Stretch> kept;  // empty: no plan
  };
  const double w = 5.0;  // arc radius
  // The angle that spans 1e-6 of arc length at radius w, so that multiples of it move an arc's
  // start by a known distance along the curve.
  const double eps = 1e-6 / w;
  // Arcs run counterclockwise from start to end. From (0, 4) to (10, 4) the arc passes below its
  // centre and covers the hits at 2 and 8; with the ends swapped it passes above and meets the
  // line nowhere. In the last two cases the start is moved past the hit at 2: by 0.5e-6 the hit
  // still counts, by 2e-6 just the one at 8 is left, so the pick at 5 removes 0 to 8.
  const Case cases[] = {
      {"crossing within 1e-6 of the end", {{10 - 5e-7, -1, 10 - 5e-7, 1}}, {}, {}, {5, 0}, {}},
      {"crossing 2e-6 from the end", {{10 - 2e-6, -1, 10 - 2e-6, 1}}, {}, {}, {5, 0}, {{10 - 2e-6, 10}}},
      {"cutter ending 5e-7 short of the line", {{4, 5e-7, 4, 1}}, {}, {}, {6, 0}, {{0, 4}}},
      {"cutter ending 2e-6 short of the line", {{4, 2e-6, 4, 1}}, {}, {}, {6, 0}, {}},
      {"parallel 2e-6 away", {{2, 2e-6, 8, 2e-6}, {3, -1, 3, 1}}, {}, {}, {5, 0}, {{0, 3}}},
      {"circle touching", {}, {{5, 3, 3}}, {}, {7, 0}, {{0, 5}}},
      {"circle 1e-6 short of touching", {}, {{5, 3 + 1e-6, 3}}, {}, {7, 0}, {{0, 5}}},
      {"circle 2e-6 short of touching", {}, {{5, 3 + 2e-6, 3}}, {}, {7, 0}, {}},
      {"circle across", {}, {{5, 0, 2}}, {}, {4, 0}, {{0, 3}, {7, 10}}},
      // Arcs about (5, 4) of radius 5 meet the line at 2 and 8.
      {"arc over both hits", {}, {}, {{5, 4, 0, 4, 10, 4}}, {5, 0}, {{0, 2}, {8, 10}}},
      {"arc past one hit", {}, {}, {{5, 4, 10, 4, 0, 4}}, {5, 0}, {}},
      {"arc reaching 0.5e-6 short of a hit",
       {},
       {},
       {{5, 4, 5 + w * std::cos(std::atan2(-4, -3) + 0.5 * eps), 4 + w * std::sin(std::atan2(-4, -3) + 0.5 * eps), 10,
         4}},
       {5, 0},
       {{0, 2}, {8, 10}}},
      {"arc reaching 2e-6 short of a hit",
       {},
       {},
       {{5, 4, 5 + w * std::cos(std::atan2(-4, -3) + 2 * eps), 4 + w * std::sin(std::atan2(-4, -3) + 2 * eps), 10,
         4}},
       {5, 0},
       {{8, 10}}},
  };
  for (const Case& c : cases) {
    Sketch s;
    const auto line = s.add_line(0, 0, 10, 0);
    for (const auto& [x1, y1, x2, y2] : c.cutters) s.add_line(x1, y1, x2, y2);
    for (const auto& [x, y, r] : c.circles) s.add_circle(x, y, r);
    for (const auto& [cx, cy, sx, sy, ex, ey] : c.arcs) s.add_arc(cx, cy, sx, sy, ex, ey);
    const auto plan = s.trim_line_plan(line, c.pick);
    // The plan has two layers: an error means that the request was refused, while an empty
    // optional means that it was valid but nothing cuts the line. The outer one must be checked
    // first.
    ASSERT_TRUE(plan) << c.name << ": " << plan.error();
    ASSERT_EQ(plan->has_value(), !c.kept.empty()) << c.name;
    if (!*plan) continue;
    ASSERT_EQ((*plan)->kept.size(), c.kept.size()) << c.name;
    for (std::size_t i = 0; i < c.kept.size(); ++i) {
      EXPECT_NEAR((*plan)->kept[i].from, c.kept[i].from, 1e-9) << c.name;
      EXPECT_NEAR((*plan)->kept[i].to, c.kept[i].to, 1e-9) << c.name;
    }
    // Runs the edit itself as well, so that a plan can't promise something trim_line then refuses.
    // With a stretch of 2e-6 left over, this also shows that so short a piece is accepted.
    EXPECT_TRUE(s.trim_line(line, c.pick)) << c.name;
  }
}

// At a tangency the two intersections of line and circle coincide. They must be reported as a
// single crossing, here exactly 4, or a trim would see an empty stretch between two cuts.
TEST(LineTrim, TouchingCircleGivesOneCrossingAtTheFoot) {
  Sketch s;
  const auto line = s.add_line(0, 0, 10, 0);
  s.add_circle(4, -2, 2);
  const auto target = *s.line_edit_target(line, {0, 0});
  const auto found = s.line_boundaries(line, target);
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(found->crossings, std::vector<double>{4.0});
  EXPECT_TRUE(found->overlaps.empty());
}

// Two lines lie ahead, near 14 and at 20, and the nearer one wins although it was added later.
TEST(LineExtend, StopsAtTheNearestCrossingAheadAndTakesItsEndPoint) {
  Sketch s;
  const auto line = s.add_line(0, 0, 10, 0);
  const auto [a, b] = line_of(s, line);
  s.add_line(20, -1, 20, 1);
  const auto near = s.add_line(14 + 5e-7, 0, 14, 6);  // its start lies within 1e-6 of the crossing
  const auto corner = line_of(s, near).start;
  const auto out = s.extend_line(line, {9, 1});
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->entities, std::vector<std::uint64_t>{line});
  EXPECT_EQ(line_of(s, line), (Entity::Line{a, corner}));
  EXPECT_FALSE(s.points.contains(b));
  // Sharing the cutter's own end point already holds the line there, so no relation is added.
  EXPECT_EQ(s.constraints.size(), 0u);
}

// The half of the line that holds the pick chooses the end to move, with the exact middle going to
// the end. Unlike a trim, an extension accepts a pick beyond the line. The new end gets one
// relation, whose kind depends on whether a line or a circle stopped it.
TEST(LineExtend, EndsAndHowTheNewEndIsHeld) {
  struct Case {
    const char* name;
    Vec2 pick;
    Vec2 start, end;  // the line afterwards
    bool on_circle;
  };
  const Case cases[] = {
      {"halfway picks the end", {5, 3}, {0, 0}, {12, 0}, false},
      {"nearer the start", {4.9, 3}, {-4, 0}, {10, 0}, true},
      {"past the end", {30, 0}, {0, 0}, {12, 0}, false},
  };
  for (const Case& c : cases) {
    Sketch s;
    const auto line = s.add_line(0, 0, 10, 0);
    const auto cutter = s.add_line(12, -1, 12, 1);
    // The circle crosses y = 0 at -10 and -4. Going backwards from the start, -4 comes first, so
    // that is where the line must stop.
    const auto circle = s.add_circle(-7, 0, 3);
    const auto out = s.extend_line(line, c.pick);
    ASSERT_TRUE(out) << c.name << ": " << out.error();
    EXPECT_EQ(start_of(s, line), c.start) << c.name;
    EXPECT_EQ(end_of(s, line), c.end) << c.name;
    const auto moved = c.on_circle ? line_of(s, line).start : line_of(s, line).end;
    const Constraint held = c.on_circle ? Constraint{Constraint::OnCircle{moved, circle}}
                                        : Constraint{Constraint::OnLine{moved, cutter}};
    ASSERT_EQ(s.constraints.size(), 1u) << c.name;
    EXPECT_EQ(s.constraints.values[0], held) << c.name;
  }
}

// A segment lying along the line's extension has no single crossing point to stop at, so extending
// towards it is refused rather than passing over it. The other end is still free and reaches the
// line at -1.
TEST(LineExtend, CollinearSegmentAheadBlocksOnlyThatEnd) {
  Sketch s;
  const auto line = s.add_line(0, 0, 10, 0);
  s.add_line(12, 0, 15, 0);
  s.add_line(-1, -1, -1, 1);
  s.add_line(5, 2e-6, 20, 2e-6);  // parallel, 2e-6 away: no block
  const Sketch before = s;
  const auto blocked = s.extend_line(line, {9, 0});
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error(), "Extend can't stop at a line lying along this one; pick a line that crosses it");
  EXPECT_TRUE(s == before);
  const auto out = s.extend_line(line, {1, 0});
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(start_of(s, line), (Vec2{-1, 0}));
}

// Calls the replacement step directly, with stretches a single trim or extension wouldn't ask for:
// three pieces, and none. Stretches are coordinates from the target's start, so -2 lies before it.
TEST(LineEdit, ReplacingByStretches) {
  Sketch s;
  const auto line = s.add_line(0, 0, 10, 0);
  const auto [a, b] = line_of(s, line);
  const auto mid = must(s.add_constraint(Constraint::Midpoint{s.add_point(5, 0), line}));
  const auto parallel = must(s.add_constraint(Constraint::Parallel{line, s.add_line(0, 5, 10, 5)}));
  const auto target = *s.line_edit_target(line, {0, 0});

  Sketch three = s;
  // The first stretch keeps the original line id, and the last ends exactly at the length, 10,
  // which is why the old end point is reused there. The new middle of the line breaks the midpoint
  // relation, but its direction is unchanged, so the parallel one stays.
  const std::vector<Stretch> parts{{-2, 1}, {2, 3}, {4, 10}};
  const auto out = three.replace_line_spans(line, target, parts);
  ASSERT_TRUE(out) << out.error();
  ASSERT_EQ(out->entities.size(), 3u);
  EXPECT_EQ(out->removed, std::vector<std::uint64_t>{mid});
  EXPECT_TRUE(three.constraints.contains(parallel));
  EXPECT_FALSE(three.points.contains(a)) << "a start moved off 0 leaves the old start point";
  EXPECT_EQ(line_of(three, out->entities[2]).end, b) << "an end exactly at L keeps the end point";
  EXPECT_EQ(start_of(three, line), (Vec2{-2, 0}));
  EXPECT_EQ(end_of(three, out->entities[1]), (Vec2{3, 0}));

  // With no stretches the line itself is deleted, so even the parallel relation, which survived
  // above, has to go.
  Sketch none = s;
  const auto gone = none.replace_line_spans(line, target, {});
  ASSERT_TRUE(gone) << gone.error();
  EXPECT_TRUE(gone->entities.empty());
  EXPECT_EQ(gone->removed, (std::vector<std::uint64_t>{mid, parallel}));
  EXPECT_FALSE(none.entities.contains(line));
}

// join_boundary reports success in three cases where it has nothing to tie: an id that is no line,
// an end that nothing passes through, and an end on a spline. None of them may add a relation.
TEST(LineEdit, JoiningAnEnd) {
  Sketch s;
  const auto line = s.add_line(0, 0, 5, 0);
  const auto end = line_of(s, line).end;
  // At the middle parameter the curve passes through the line's end: x = (5 + 3·5.5 + 3·4.5 + 5) /
  // 8 = 5 and y = (-3 - 3 + 3 + 3) / 8 = 0.
  must(s.add_spline(3, {0, 0, 0, 0, 1, 1, 1, 1}, {{5, -3}, {5.5, -1}, {4.5, 1}, {5, 3}}));
  const auto far = s.add_line(100, 0, 100, 1);
  ASSERT_TRUE(s.join_boundary(far + 1, LineEnd::End)) << "an id that is no line is left alone";
  const Sketch before = s;
  ASSERT_TRUE(s.join_boundary(line, LineEnd::Start));
  EXPECT_TRUE(s == before) << "nothing passes through the start";
  ASSERT_TRUE(s.join_boundary(line, LineEnd::End));
  EXPECT_EQ(line_of(s, line).end, end) << "a spline through the end gives no relation";
  EXPECT_TRUE(s.constraints.empty());
}

// One sketch holds a separate target for most refusals, spaced apart in y so that the cutters
// meant for one line don't reach another. Faults that would make every trim fail are put into
// copies instead.
TEST(LineEdit, RefusalsLeaveTheSketchAsItWas) {
  Sketch s;
  const auto line = s.add_line(0, 0, 10, 0);
  const auto tiny = s.add_line(20, 0, 20 + 5e-7, 0);
  const auto circle = s.add_circle(30, 30, 1);
  const auto linked = s.add_line(0, 50, 10, 50);
  s.linked.insert(linked);
  const auto bare = s.add_line(0, 40, 10, 40);
  s.add_line(3, 35, 3, 45);
  // This line has obstacles of both kinds: the segment from 4 to 6 lies on it and stops a trim,
  // and the one from 12 to 15 lies ahead of its end and stops an extension. The upright line at -3
  // is a proper crossing, yet it doesn't rescue either request.
  const auto along = s.add_line(0, 60, 10, 60);
  s.add_line(4, 60, 6, 60);
  s.add_line(12, 60, 15, 60);
  s.add_line(-3, 59, -3, 61);
  const auto lone = s.add_line(0, 70, 10, 70);

  // The end radii are 3 and 4. This arc and the two other faulty cutters below stay well away from
  // the target at y = 0, yet the trim is still refused: a malformed cutter is reported wherever it
  // lies, not skipped as out of reach.
  Sketch bad_arc = s;
  add(bad_arc, Entity::Arc{bad_arc.add_point(5, -10), bad_arc.add_point(8, -10), bad_arc.add_point(5, -6)});
  Sketch flat_arc = s;
  add(flat_arc, Entity::Arc{flat_arc.add_point(5, -10), flat_arc.add_point(8, -10), flat_arc.add_point(8, -10)});
  Sketch zero_cutter = s;
  add(zero_cutter, Entity::Line{zero_cutter.add_point(5, -10), zero_cutter.add_point(5, -10)});
  Sketch broken = s;
  broken.construction.insert(9999);

  struct Case {
    const char* name;
    Sketch* sketch;
    bool extend;
    std::uint64_t id;
    Vec2 pick;
    std::string message;
  };
  const Case cases[] = {
      {"invalid sketch", &broken, false, line, {5, 0}, "Construction flag references missing geometry"},
      {"pick not finite", &s, false, line, {NAN, 0}, "Pick coordinates must be finite"},
      {"linked line", &s, true, linked, {5, 50},
       "This follows the part it was projected from; unlink it (⌥U) to trim or extend it"},
      {"not a line", &s, false, circle, {30, 31}, "Trim and Extend currently require a line target"},
      {"no entity", &s, true, 9999, {0, 0}, "Trim and Extend currently require a line target"},
      {"too short", &s, false, tiny, {20, 0}, "Target line is too short to edit"},
      {"arc radii differ", &bad_arc, false, line, {5, 0}, "Cutting arc must have finite equal endpoint radii"},
      {"arc without extent", &flat_arc, false, line, {5, 0}, "Cutting arc has an ambiguous or zero extent"},
      {"zero-length cutter", &zero_cutter, false, line, {5, 0}, "Cutting line has invalid or zero length"},
      {"collinear overlap", &s, false, along, {8, 60},
       "Trim can't cut at a line lying along this one; pick a line that crosses it"},
      {"pick beyond the end", &s, false, bare, {10.5, 40}, "Pick a span on the line to trim"},
      {"pick on the cut", &s, false, bare, {3 + 5e-7, 40},
       "Pick inside the span to remove, away from a cutting intersection"},
      {"nothing crosses", &s, false, lone, {5, 70},
       "Nothing crosses it here, so there is no place to trim it at; draw a line across it first"},
      {"collinear ahead", &s, true, along, {9, 60},
       "Extend can't stop at a line lying along this one; pick a line that crosses it"},
      {"nothing ahead", &s, true, lone, {9, 70},
       "Nothing lies ahead of this end for Extend to reach; draw a line across its path first"},
  };
  for (const Case& c : cases) {
    // The copy is taken per case because the cases work on different sketches. Comparing whole
    // sketches catches a half-finished edit that an error message alone wouldn't reveal.
    const Sketch before = *c.sketch;
    const auto out = c.extend ? c.sketch->extend_line(c.id, c.pick) : c.sketch->trim_line(c.id, c.pick);
    ASSERT_FALSE(out) << c.name;
    EXPECT_EQ(out.error(), c.message) << c.name;
    EXPECT_TRUE(*c.sketch == before) << c.name;
  }
  // A pick 2e-6 from the cut trims.
  EXPECT_TRUE(Sketch(s).trim_line(bare, {3 + 2e-6, 40}));

  const Sketch before = s;
  const auto target = *s.line_edit_target(line, {0, 0});
  // The first stretch, 0 to 1, is valid and the second isn't, so an implementation that applied
  // stretches as it checked them would leave a change behind. The first bad one is 5e-7 long,
  // below the 1e-6 tolerance; the others have a bound that isn't finite.
  for (const Stretch bad : {Stretch{2, 2 + 5e-7}, Stretch{NAN, 3}, Stretch{1, INFINITY}}) {
    const auto out = s.replace_line_spans(line, target, std::vector<Stretch>{{0, 1}, bad});
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), "Edited line would be degenerate or non-finite");
    EXPECT_TRUE(s == before);
  }
}

// Calls the boundary search and the circle intersection directly, so that their own error messages
// can be seen without the checks trim_line makes first.
TEST(LineEdit, MissingGeometryAndBoundsOfTheCuttingShapes) {
  // Built by hand to match the line from (0, 0) to (10, 0) that each case adds, with a unit
  // direction along x.
  const LineTarget target{{0, 0}, {1, 0}, 1, 2, 10};
  struct Case {
    const char* name;
    Entity entity;
    std::string message;
  };
  // Entities on points 100..102, which do not exist.
  const Case cases[] = {
      {"line", Entity::Line{100, 101}, "Missing boundary point"},
      {"circle", Entity::Circle{100, 1}, "Missing circle center"},
      {"arc centre", Entity::Arc{100, 0, 0}, "Missing arc center"},
      {"arc start", Entity::Arc{0, 100, 0}, "Missing arc start"},
      {"arc end", Entity::Arc{0, 0, 100}, "Missing arc end"},
      {"spline", Entity::Spline{{0, 0, 1, 1}, {0, 100}, {}, 1}, "Missing spline or ellipse point"},
  };
  for (const Case& c : cases) {
    Sketch s;
    const auto line = s.add_line(0, 0, 10, 0);
    add(s, c.entity);
    const auto found = s.line_boundaries(line, target);
    ASSERT_FALSE(found) << c.name;
    EXPECT_EQ(found.error(), c.message) << c.name;
  }
  Sketch s;
  const auto line = add(s, Entity::Line{s.add_point(0, 0), 100});
  const auto joined = s.join_boundary(line, LineEnd::End);
  ASSERT_FALSE(joined);
  EXPECT_EQ(joined.error(), "Missing line end");

  std::vector<double> hits;
  // Turns the result into text, so that success and each refusal can be compared in the same way.
  // Hits from all the calls go into one vector, which must still be empty after the refusals.
  const auto circle = [&](LineTarget t, Vec2 c, double r) {
    const auto out = line_edit::circle_hits(t, c, r, hits);
    return out ? std::string("ok") : out.error();
  };
  EXPECT_EQ(circle(target, {NAN, 0}, 1), "Invalid circular cutting boundary");
  EXPECT_EQ(circle(target, {0, 0}, 1e-9), "Invalid circular cutting boundary");
  EXPECT_EQ(circle(target, {0, 0}, INFINITY), "Invalid circular cutting boundary");
  // Both inputs are finite, but the offset between them, 2e308, is beyond the largest double. In
  // the next check it is the square of 1e200 that overflows.
  EXPECT_EQ(circle({{-1e308, 0}, {1, 0}, 1, 2, 10}, {1e308, 0}, 1), "Cutting boundary exceeds finite coordinate range");
  EXPECT_EQ(circle(target, {0, 0}, 1e200), "Circular cutting boundary exceeds finite coordinate range");
  EXPECT_TRUE(hits.empty());
  EXPECT_EQ(circle(target, {3, 4}, 5), "ok");
  // The centre projects to 3 on the line at a distance of 4, so the half chord is √(25 - 16) = 3
  // and the hits are 3 - 3 = 0 and 3 + 3 = 6. A hit on the target's own start is still reported at
  // this level.
  EXPECT_EQ(hits, (std::vector<double>{0, 6}));
}

// Checks the spline crossings against a slower, independent method. The expected list isn't
// limited to 0 up to the line's length, so line_boundaries must also report, in ascending order,
// crossings on the extensions of the line.
TEST(LineEdit, SplineCrossingsAgreeWithDenseSampling) {
  std::mt19937 rng(4808);
  std::uniform_real_distribution<double> u(-10, 10);
  int crossings = 0, rounds = 0;
  for (int round = 0; round < 60; ++round) {
    Sketch s;
    const auto line = s.add_line(u(rng), u(rng), u(rng), u(rng));
    std::vector<Vec2> control;
    for (int i = 0; i < 6; ++i) control.push_back({u(rng), u(rng)});
    // Six control points of degree 3 need 6 + 3 + 1 = 10 knots. They run from 0 to 3, hence the
    // factor 3.0 in the sampling below.
    const auto curve = *s.spline(must(s.add_spline(3, {0, 0, 0, 0, 1, 2, 3, 3, 3, 3}, control)));
    const auto target = *s.line_edit_target(line, {0, 0});
    // The direction has unit length, so this is the signed distance from the infinite line, and
    // its sign tells on which side the curve lies.
    const auto side = [&](double t) { return target.direction.cross(curve.point(t) - target.start); };
    // Sign changes of the side along the curve, refined by bisection; a near touch makes the round ambiguous.
    std::vector<double> want;
    bool ambiguous = false;
    constexpr int n = 6000;
    for (int i = 0; i < n; ++i) {
      double a = 3.0 * i / n, b = 3.0 * (i + 1) / n;
      if ((side(a) > 0) == (side(b) > 0)) {
        // Two crossings between neighbouring samples would leave the sign unchanged and go unseen,
        // so a sample within 1e-3 of the line drops the round. A sample next to an ordinary
        // crossing can come that close too, which costs some usable rounds.
        ambiguous = ambiguous || std::abs(side(a)) < 1e-3;
        continue;
      }
      // The conditional picks which bound the midpoint replaces: a while the midpoint is on a's
      // side, otherwise b. The sign change stays between them, and 60 halvings of a step of 0.0005
      // go down to the limit of double precision.
      for (int k = 0; k < 60; ++k) ((side((a + b) / 2) > 0) == (side(a) > 0) ? a : b) = (a + b) / 2;
      want.push_back(target.coordinate(curve.point(a)));
    }
    if (ambiguous) continue;
    ++rounds;
    std::ranges::sort(want);
    const auto found = s.line_boundaries(line, target);
    ASSERT_TRUE(found) << found.error();
    ASSERT_EQ(found->crossings.size(), want.size()) << "round " << round;
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(found->crossings[i], want[i], 1e-5) << "round " << round;
    crossings += static_cast<int>(want.size());
  }
  // Without these minimums the test could pass after dropping nearly every round as ambiguous, or
  // without meeting a crossing.
  EXPECT_GT(rounds, 30);
  EXPECT_GT(crossings, 30);
}

// For each case: the target segment, the pick's coordinate and the cutters. Answers the nearest crossings
// on either side of the pick within the segment, and the first crossing ahead of each end.
const char* trim_oracle = R"(
import sys, math
from shapely.geometry import LineString
def show(p):
    return 'none' if p is None else repr(p.x) + ' ' + repr(p.y)
for line in open(sys.argv[1]):
    v = [float(x) for x in line.split()]
    sx, sy, ex, ey, k = v[:5]
    cutters = [LineString([(v[i], v[i + 1]), (v[i + 2], v[i + 3])]) for i in range(5, len(v), 4)]
    n = math.hypot(ex - sx, ey - sy)
    dx, dy = (ex - sx) / n, (ey - sy) / n
    along = lambda p: (p.x - sx) * dx + (p.y - sy) * dy
    def hits(g):
        found = [g.intersection(c) for c in cutters]
        return [h for h in found if h.geom_type == 'Point']
    inside = hits(LineString([(sx, sy), (ex, ey)]))
    lo = max([p for p in inside if along(p) < k], key=along, default=None)
    hi = min([p for p in inside if along(p) > k], key=along, default=None)
    ahead = min(hits(LineString([(ex, ey), (ex + 1e3 * dx, ey + 1e3 * dy)])), key=along, default=None)
    behind = max(hits(LineString([(sx, sy), (sx - 1e3 * dx, sy - 1e3 * dy)])), key=along, default=None)
    print(show(lo), show(hi), show(ahead), show(behind))
)";

// Reads one answer of the oracle: the word none, or two numbers. Python's repr writes enough
// digits to give back the same double, so the text adds no rounding error.
std::optional<Vec2> read_point(std::istream& in) {
  std::string x;
  in >> x;
  if (x == "none") return std::nullopt;
  Vec2 p{std::stod(x), 0};
  in >> p.y;
  return p;
}

void expect_near(Vec2 got, Vec2 want, const std::string& name) {
  EXPECT_NEAR(got.x, want.x, 1e-9) << name;
  EXPECT_NEAR(got.y, want.y, 1e-9) << name;
}

// Compares trims and extensions with GEOS. The cases go to Python in one run, one line per case,
// and the answers are read back in the same order.
TEST(LineEdit, RandomSegmentsAgreeWithGeos) {
  using sketch_testing::number;
  std::mt19937 rng(48);
  // The pick's fraction stays between 0.02 and 0.98 so that it doesn't fall on an end of the
  // target, where a trim would be refused for another reason.
  std::uniform_real_distribution<double> u(-10, 10), frac(0.02, 0.98);
  struct Case {
    std::array<double, 4> target;
    double k;
    std::vector<std::array<double, 4>> cutters;
  };
  std::vector<Case> cases;
  std::string input;
  for (int i = 0; i < 150; ++i) {
    Case c{{u(rng), u(rng), u(rng), u(rng)}, 0, {}};
    c.k = frac(rng) * std::hypot(c.target[2] - c.target[0], c.target[3] - c.target[1]);
    // The number of cutters cycles from 1 to 8, so the cases range from lines that are rarely
    // crossed to lines crossed several times.
    const int n = 1 + i % 8;
    for (int j = 0; j < n; ++j) c.cutters.push_back({u(rng), u(rng), u(rng), u(rng)});
    input += number(c.target[0]) + " " + number(c.target[1]) + " " + number(c.target[2]) + " " +
             number(c.target[3]) + " " + number(c.k);
    for (const auto& cut : c.cutters)
      for (const double v : cut) input += " " + number(v);
    input += "\n";
    cases.push_back(std::move(c));
  }
  std::istringstream oracle(sketch_testing::run_python(trim_oracle, input));
  int trims = 0, extends = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::string name = "case " + std::to_string(i);
    // The declarators are evaluated from left to right, and their order must match the oracle's
    // print: below the pick, above it, ahead of the end, behind the start. Swapping two of them
    // would shift the answers unnoticed.
    const auto lo = read_point(oracle), hi = read_point(oracle), ahead = read_point(oracle),
               behind = read_point(oracle);
    ASSERT_TRUE(oracle) << "python3-shapely gave no answer for " << name;
    Sketch s;
    const auto line = s.add_line(c.target[0], c.target[1], c.target[2], c.target[3]);
    for (const auto& [x1, y1, x2, y2] : c.cutters) s.add_line(x1, y1, x2, y2);
    const auto target = *s.line_edit_target(line, {0, 0});

    Sketch trimmed = s;
    const auto out = trimmed.trim_line(line, target.at(c.k));
    // With no crossing on either side of the pick there is nothing to trim at, so a refusal is the
    // right answer.
    if (!lo && !hi) {
      ASSERT_FALSE(out) << name;
    } else {
      ASSERT_TRUE(out) << name << ": " << out.error();
      ++trims;
      // Each crossing leaves one piece: start to lo, and hi to end. With both, front is the lower
      // piece and back the upper one; with one, front and back are the same entity.
      ASSERT_EQ(out->entities.size(), std::size_t{lo.has_value()} + std::size_t{hi.has_value()}) << name;
      if (lo) expect_near(end_of(trimmed, out->entities.front()), *lo, name + " below the pick");
      if (hi) expect_near(start_of(trimmed, out->entities.back()), *hi, name + " above the pick");
    }

    // Picks at 0.9 and 0.1 of the length fall in different halves, so side 0 extends the end and
    // side 1 the start. The expected points below are listed in that order.
    const Vec2 ends[] = {target.at(0.9 * target.length), target.at(0.1 * target.length)};
    const std::optional<Vec2> want[] = {ahead, behind};
    for (int side = 0; side < 2; ++side) {
      // Each side starts from the untouched sketch, so the first extension can't affect the
      // second.
      Sketch extended = s;
      const auto grown = extended.extend_line(line, ends[side]);
      ASSERT_EQ(grown.has_value(), want[side].has_value()) << name << " side " << side;
      if (!grown) continue;
      ++extends;
      expect_near(side == 0 ? end_of(extended, line) : start_of(extended, line), *want[side], name + " extended");
    }
  }
  // Guards against a run in which almost every case was refused and hardly any coordinates were
  // compared.
  EXPECT_GT(trims, 60) << trims;
  EXPECT_GT(extends, 40) << extends;
}

}  // namespace
}  // namespace ombric_sketch::model::line_edit_test
