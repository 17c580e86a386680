// Readable names of curves and points, length texts, ordinal numbers of curves, the geometry a
// relation touches, and the lines and arcs joined end to end; relation sentences, pick chips, relations
// that hold on a curve's extension, and the displayed grid step.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "curve_names.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/editor/selection.hpp"
#include "ombric_sketch/grid.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/relation.hpp"
#include "ombric_sketch/value.hpp"
#include "sketch_support.hpp"

namespace ombric_sketch::model {
namespace {

using Ids = std::vector<std::uint64_t>;

// Four lines sharing their corner points, (0,0)-(40,0)-(40,20)-(0,20); ids: corners 1-4, lines 5-8.
Sketch rectangle() {
  // The call order fixes the ids: the four points are added first and take 1 to 4, so the lines
  // inserted next take 5 to 8. Tests below quote these numbers as literals and call this on a
  // fresh sketch before adding anything else.
  Sketch s;
  for (const Vec2 p : {Vec2{0, 0}, Vec2{40, 0}, Vec2{40, 20}, Vec2{0, 20}}) s.add_point(p.x, p.y);
  // Line i runs from corner 1 + i to the next one round; for i = 3 the modulo gives Line{4, 1},
  // which closes the loop. Each corner id is used by two lines, so the sides are joined without
  // any coincident relation.
  for (std::uint64_t i = 0; i < 4; ++i) s.entities.insert(s.id(), Entity::Line{1 + i, 1 + (i + 1) % 4});
  return s;
}

// The second argument is the unit's size in millimetres, and it sets the divisor, the suffix and
// the number of decimals. 1234.5 at 1000 gives 1.2345, written with five decimals as 1.23450 m. A
// size that is not a known unit, here 304.8, leaves the value undivided and labels it mm, but
// still with five decimals.
TEST(RelationNames, LengthTextsFollowTheUnit) {
  EXPECT_EQ(value::length_text(12.5, 1), "12.50 mm");
  EXPECT_EQ(value::length_text(25.4, 25.4), "1.0000 in");
  EXPECT_EQ(value::length_text(25, 10), "2.500 cm");
  EXPECT_EQ(value::length_text(1234.5, 1000), "1.23450 m");
  EXPECT_EQ(value::length_text(304.8, 304.8), "304.80000 mm");
}

// A side of a closed rectangle is named by its place, a loose line by its direction, and both by
// their length. The direction follows the drawn order: (200,0) to (190,10) heads up and left and
// reads 135°, and its length is the root of 200, or 14.14. A line of no length counts as
// horizontal.
TEST(RelationNames, CurvesAreNamedByKindSizeAndPlace) {
  Sketch s = rectangle();
  const auto alone_h = s.add_line(100, 0, 125, 0);
  const auto alone_v = s.add_line(100, 10, 100, 30);
  const auto slant = s.add_line(0, 0, 10, 10);
  const auto back = s.add_line(200, 0, 190, 10);
  const auto zero = s.add_line(300, 3, 300, 3);
  const auto circle = s.add_circle(0, 0, 5);
  const auto arc = s.add_arc(0, 0, 5, 0, 0, 5);
  const auto spline = *s.add_spline(3, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 0}, {1, 1}, {2, 1}, {3, 0}});
  const auto full = *s.add_ellipse({0, 0}, {4, 0}, 2);
  const auto partial = *s.add_elliptical_arc({0, 0}, {4, 0}, 2, 0, 1);
  const auto text = s.id();
  s.entities.insert(text, Entity::Text{"Hi", "", {}, 0, 0, 5});
  const auto broken = s.id();
  // End 9999 has no point, so neither direction nor length can be worked out and the name falls
  // back to the bare noun. That differs from an id with no curve at all, such as 77777, which
  // reads as removed.
  s.entities.insert(broken, Entity::Line{9999, 1});
  const std::pair<std::uint64_t, std::string> cases[] = {
      {5, "the bottom line (40.00 mm)"},
      {6, "the right line (20.00 mm)"},
      {7, "the top line (40.00 mm)"},
      {8, "the left line (20.00 mm)"},
      {alone_h, "the horizontal line (25.00 mm)"},
      {alone_v, "the vertical line (20.00 mm)"},
      {slant, "the line at 45\u00b0 (14.14 mm)"},
      {back, "the line at 135\u00b0 (14.14 mm)"},
      {zero, "the horizontal line (0.00 mm)"},
      {circle, "the circle (\u00d8 10.00 mm)"},
      {arc, "the arc (R 5.00 mm)"},
      {spline, "the spline"},
      {full, "the ellipse"},
      {partial, "the partial ellipse"},
      {text, "the text \"Hi\""},
      {broken, "the line"},
      {77777, "a removed curve"},
  };
  for (const auto& [id, want] : cases) EXPECT_EQ(s.entity_name_in(id, 1), want) << id;
  // 40 / 25.4 = 1.5748; the unit changes the size in the name, while the place word stays the
  // same.
  EXPECT_EQ(s.entity_name_in(5, 25.4), "the bottom line (1.5748 in)");
}

TEST(RelationNames, PointsAreNamedThroughTheirCurve) {
  Sketch s = rectangle();
  const auto vertical = s.add_line(100, 10, 100, 30);
  const auto arc = s.add_arc(50, 50, 55, 50, 50, 55);  // points: centre, start, end
  const auto line_on_arc = s.id();                     // shares the arc's start
  // The new line runs from the arc's start (55, 50) to the origin. Its length is the root of 55² +
  // 50² = 5525, or 74.33, and its angle read from the origin is atan(50 / 55), about 42°. The
  // shared point has the larger x, hence "right end".
  s.entities.insert(line_on_arc, Entity::Line{arc - 2, 0});
  const auto other_arc = s.add_arc(80, 80, 85, 80, 80, 85);
  const auto second_arc = s.id();
  // This arc reuses the same three points with start and end swapped. Point other_arc - 2 is
  // therefore the start of one arc and the end of the other, and since both have radius 5 the word
  // "start" is what shows that the lower id was chosen.
  s.entities.insert(second_arc, Entity::Arc{other_arc - 3, other_arc - 1, other_arc - 2});
  const auto spline = *s.add_spline(3, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 0}, {1, 1}, {2, 1}, {3, 0}});
  // The ids around this curve are not all below it: the end of the major axis is partial - 1,
  // while the start and end points come after the curve, at partial + 1 and partial + 2.
  const auto partial = *s.add_elliptical_arc({0, 0}, {4, 0}, 2, 0, 1);
  const auto free = s.add_point(1.5, -2);
  // The first and last control points are named as the spline's ends; those between are counted
  // from 1, so index 1 reads "control point 2". The table below copies the ids out, so this
  // reference is no longer read when more curves are inserted later.
  const auto& sp = s.entities[spline].as<Entity::Spline>()->points;
  const std::pair<std::uint64_t, std::string> cases[] = {
      {0, "the origin"},
      {1, "the left end of the bottom line (40.00 mm)"},
      {2, "the right end of the bottom line (40.00 mm)"},
      {3, "the upper end of the right line (20.00 mm)"},
      {4, "the left end of the top line (40.00 mm)"},
      {vertical - 1, "the upper end of the vertical line (20.00 mm)"},
      {arc - 3, "the center of the arc (R 5.00 mm)"},
      // Shared with a line of a higher id: named as the line's end, told from the origin.
      {arc - 2, "the right end of the line at 42\u00b0 (74.33 mm)"},
      {arc - 1, "the end of the arc (R 5.00 mm)"},
      // Shared only by two arcs: the lower id names it.
      {other_arc - 2, "the start of the arc (R 5.00 mm)"},
      {sp[0], "the start of the spline"},
      {sp[1], "control point 2 of the spline"},
      {sp[2], "control point 3 of the spline"},
      {sp[3], "the end of the spline"},
      {partial - 1, "the major axis end of the partial ellipse"},
      {partial + 1, "the start of the partial ellipse"},
      {partial + 2, "the end of the partial ellipse"},
      {free, "the point at (1.50, -2.00)"},
      {99999, "a removed point"},
  };
  for (const auto& [id, want] : cases) EXPECT_EQ(s.point_name_in(id, 1), want) << id;
  EXPECT_EQ(s.point_name_in(free, 25.4), "the point at (1.5000, -2.0000)");
  // An end whose other end has no position.
  s.points.insert(1000, {0, 0});
  // Point 1002 does not exist, so there is nothing to compare point 1000 with, and left, right,
  // upper or lower cannot be told.
  s.entities.insert(1001, Entity::Line{1000, 1002});
  EXPECT_EQ(s.point_name_in(1000, 1), "an end of the line");
}

TEST(RelationNames, LowercaseFirstTakesTheFullMapping) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"The start of the arc", "the start of the arc"},
      {"", ""},
      {"already lower", "already lower"},
      {"\u00c9cart", "\u00e9cart"},  // two bytes in, two out
      {"\u0130x", "i\u0307x"},       // one letter in, two out
      {"\u00d8 10.00 mm", "\u00f8 10.00 mm"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(editor::lowercase_first(in), want) << in;
}

// A line ending at the origin names its other end from (0, 0); a corner of a rectangle built from
// separate lines joined by relations is named through the lowest line using it.
TEST(RelationNames, LineEndsAtTheOriginAndJoinedCorners) {
  // Point 0 is the origin and exists in a new sketch without being added. It can serve as a line's
  // end, yet it keeps its own name instead of becoming "the upper end" of this line.
  Sketch s;
  const auto p = s.add_point(0, -10);
  const auto line = s.id();
  s.entities.insert(line, Entity::Line{0, p});
  EXPECT_EQ(s.point_name_in(p, 1), "the lower end of the vertical line (10.00 mm)");
  EXPECT_EQ(s.point_name_in(0, 1), "the origin");
  Sketch r;
  // add_line creates the start point, the end point and then the line, so for a returned id n the
  // ends are n - 2 and n - 1. The four lines go round the rectangle in order, which makes the end
  // of each one stand on the start of the next.
  const auto bottom = r.add_line(0, 0, 40, 0), right = r.add_line(40, 0, 40, 20);
  const auto top = r.add_line(40, 20, 0, 20), left = r.add_line(0, 20, 0, 0);
  const std::uint64_t ends[][2] = {
      {bottom - 1, right - 2}, {right - 1, top - 2}, {top - 1, left - 2}, {left - 1, bottom - 2}};
  // The corners stay eight separate points; these four relations are what joins the sides into one
  // outline. A refused relation would make the name checks below meaningless, so it stops the
  // test.
  for (const auto& [a, b] : ends) ASSERT_TRUE(r.add_constraint(Constraint::Coincident{a, b}));
  // top - 2 and right - 1 both stand at (40, 20) and are tied by a relation, but each is named
  // through the line that owns it. Being coincident joins the lines into a rectangle without
  // merging the names of their points.
  EXPECT_EQ(r.point_name_in(top - 2, 1), "the right end of the top line (40.00 mm)");
  EXPECT_EQ(r.point_name_in(right - 1, 1), "the upper end of the right line (20.00 mm)");
  EXPECT_EQ(r.point_name_in(left - 1, 1), "the lower end of the left line (20.00 mm)");
}

TEST(RelationNames, NumbersPerNounKeepRecordedOnes) {
  Sketch s;
  // Both ends are the origin because the numbering looks at a curve's kind and id, not its shape.
  // The circle with id 25 falls between two lines to show that each noun has its own count.
  for (const std::uint64_t id : {10, 20, 30}) s.entities.insert(id, Entity::Line{0, 0});
  s.entities.insert(25, Entity::Circle{0, 1});
  auto labels = [](const Sketch& k) {
    std::vector<std::string> out;
    for (const auto& [id, n] : k.numbered()) out.push_back(n.noun + " " + std::to_string(n.number));
    return out;
  };
  EXPECT_EQ(labels(s), (std::vector<std::string>{"Line 1", "Line 2", "Circle 1", "Line 3"}));
  s.kept_names.insert(20, {"Line", 5});
  EXPECT_EQ(labels(s), (std::vector<std::string>{"Line 6", "Line 5", "Circle 1", "Line 7"}));
  // A record whose noun no longer fits is ignored.
  s.kept_names.insert(25, {"Arc", 9});
  // Curve 25 is a circle, so the record for "Arc" gives it neither the name nor the number 9, and
  // it stays Circle 1.
  EXPECT_EQ(labels(s), (std::vector<std::string>{"Line 6", "Line 5", "Circle 1", "Line 7"}));
}

// The result is a pair of id lists in ascending order: points first, then curves. A curve named by
// the relation brings in its own points, and a point named by the relation brings in the curves
// that use it.
TEST(RelationNames, ParticipantsAddTheCurvesPointsAndTheCurvesOnThePoints) {
  Sketch s = rectangle();
  const auto circle = s.add_circle(3, 3, 1);  // centre 9, circle 10
  EXPECT_EQ(s.participants(Constraint::Coincident{2, 9}), (std::pair{Ids{2, 9}, Ids{5, 6, 10}}));
  EXPECT_EQ(s.participants(Constraint::Length{7, 40}), (std::pair{Ids{3, 4}, Ids{7}}));
  // Points added from curves do not pull in further curves.
  EXPECT_EQ(s.participants(Constraint::OnLine{9, 5}), (std::pair{Ids{1, 2, 9}, Ids{5, 10}}));
  // Curve 555 does not exist. It stays in the list because the relation names it, but it adds no
  // points.
  EXPECT_EQ(s.participants(Constraint::Parallel{5, 555}), (std::pair{Ids{1, 2}, Ids{5, 555}}));
  EXPECT_EQ(s.participants(Constraint::Radius{circle, 1}), (std::pair{Ids{9}, Ids{circle}}));
}

// The flag chooses whether ends that merely stand at the same place count as joined. Without it,
// two lines are joined by a shared point or a coincident relation.
TEST(RelationNames, ChainsFollowSharedAndCoincidentEnds) {
  Sketch s;
  const auto a = s.add_line(0, 0, 10, 0);
  const auto b = s.add_line(10, 0, 10, 10);
  const auto c = s.add_line(10, 0, 20, 0);
  const auto far = s.add_line(50, 50, 60, 60);
  const auto circle = s.add_circle(0, 0, 1);
  // Line a ends at (10, 0) where b and c start, but each has its own point there and no relation
  // ties them yet, so without the position flag a is alone.
  EXPECT_EQ(s.chain_from(a, false), (Ids{a}));
  EXPECT_EQ(s.chain_from(a, true), (Ids{a, b, c}));
  // A T-junction joined by relations: every branch is followed.
  ASSERT_TRUE(s.add_constraint(Constraint::Coincident{a - 1, b - 2}));
  // This relation does not mention a's end; c joins a through b's start, so the classes must be
  // followed transitively. In ids, a has points 1 and 2, b has 4 and 5, c has 7 and 8, and points
  // 2, 4 and 7 become one class.
  ASSERT_TRUE(s.add_constraint(Constraint::Coincident{c - 2, b - 2}));
  EXPECT_EQ(s.chain_from(b, false), (Ids{a, b, c}));
  EXPECT_EQ(s.chain_from(far, true), (Ids{far}));
  // A circle has no ends to join and so forms a chain of itself, whereas an id with no curve gives
  // an empty chain.
  EXPECT_EQ(s.chain_from(circle, true), (Ids{circle}));
  EXPECT_EQ(s.chain_from(12345, true), Ids{});
  // Classes map every member to the smallest id of its class.
  const auto classes = s.point_classes(false);
  // The smallest id of a class has no entry of its own: points 4 and 7 map to 2, and 2 is missing
  // from the list. A lookup that finds nothing therefore means the point stands for itself.
  EXPECT_EQ(classes.ids, (Ids{b - 2, c - 2}));
  EXPECT_EQ(classes.values, (Ids{a - 1, a - 1}));
  // Ends 5e-7 apart are one point by position, 2e-6 apart are not.
  Sketch t;
  const auto p = t.add_line(0, 0, 1, 0);
  // The gap of 5e-7 to the end of p is within the position tolerance; the gap of 2e-6 before r is
  // not. The chain breaks there even though p and q are joined.
  const auto q = t.add_line(1 + 5e-7, 0, 2, 0);
  const auto r = t.add_line(2 + 2e-6, 0, 3, 0);
  EXPECT_EQ(t.chain_from(p, true), (Ids{p, q}));
  EXPECT_EQ(t.chain_from(r, true), (Ids{r}));
}

// Names of many curves, with the chains found once for the whole sketch, equal the names one by one:
// random lines on shared points, coincident relations, rectangles, arcs, circles and a missing id.
TEST(RelationNames, BatchNamesEqualSingleNames) {
  // The fixed seed repeats the same generator output on each run. The distributions are not
  // specified bit for bit by the standard, so another library may build other sketches; the
  // equality has to hold for whatever comes out.
  std::mt19937_64 rng(109);
  std::uniform_int_distribution<int> pick(0, 99), grid(0, 8);
  for (int round = 0; round < 30; ++round) {
    Sketch s;
    // The origin is in the pool too, so lines and relations can attach to a point that was not
    // added by the test.
    std::vector<std::uint64_t> points{0};
    // Coordinates are multiples of 5 from 0 to 40, which leaves 81 positions. Such a coarse grid
    // makes ends fall on one another often, which is where grouping curves into chains can go
    // wrong.
    for (int k = 0; k < 12; ++k) points.push_back(s.add_point(5.0 * grid(rng), 5.0 * grid(rng)));
    const auto any_point = [&] { return points[static_cast<std::size_t>(pick(rng)) % points.size()]; };
    for (int k = 0; k < 25; ++k) {
      // The thresholds split the draw into about 45% lines on pooled points, 15% rectangles, 15%
      // coincident relations, 13% arcs, 6% circles and 6% loose lines.
      const int what = pick(rng);
      if (what < 45) {
        (void)s.add_line_between(any_point(), any_point());
      } else if (what < 60) {
        // Width and height are 5 plus 0 to 8, so the rectangle cannot collapse to a line or a
        // point.
        const double x = 5.0 * grid(rng), y = 5.0 * grid(rng);
        (void)s.add_rectangle({x, y}, {x + 5.0 + grid(rng), y + 5.0 + grid(rng)});
      } else if (what < 75) {
        const auto a = any_point(), b = any_point();
        if (a != b) (void)s.add_constraint(Constraint::Coincident{a, b});
      } else if (what < 88) {
        const double x = 5.0 * grid(rng), y = 5.0 * grid(rng);
        // A quarter arc of radius 5, from (x + 5, y) counter-clockwise to (x, y + 5).
        s.add_arc(x, y, x + 5, y, x, y + 5);
      } else if (what < 94) {
        s.add_circle(5.0 * grid(rng), 5.0 * grid(rng), 2.0);
      } else {
        // The start's x is a multiple of 5 and the end's x is one more than such a multiple, so
        // the two can't be equal and the line has some length whatever is drawn.
        s.add_line(5.0 * grid(rng), 5.0 * grid(rng), 5.0 * grid(rng) + 1, 5.0 * grid(rng));
      }
    }
    for (const double unit : {1.0, 25.4}) {
      // The names are built after the last change to the sketch, since the chains are found once
      // and later edits would not be reflected. The unit is part of the object, so each unit needs
      // its own.
      CurveNames names(s, unit);
      for (const std::uint64_t id : s.entities.ids) ASSERT_EQ(names.of(id), s.entity_name_in(id, unit)) << id;
      // An id beyond next_id has not been handed out, so this checks the batch path for a curve
      // that isn't there.
      EXPECT_EQ(names.of(s.next_id + 5), "a removed curve");
    }
  }
}

// Relation sentences with readable and short names, display names and symbols of every kind; curve
// numbers, ordinal labels and pick chips.

using relation::Naming;

// Points 1 (0,0), 2 (10,0), 3 (5,5), 5 (5,15), 6 (5,3), 7 (20,20), 8 (25,20), 10 (20,25);
// Line 4 from 1 to 2, Line 9 from 3 to 5, Circle 12 about 6 (r 3), Arc 13 about 7 from 8 to 10 (r 5).
Sketch kinds_fixture() {
  // Ids are set by hand rather than handed out, so the expected sentences can quote them as plain
  // numbers. Points and curves share one id space, which is why the point ids skip 4 and 9.
  Sketch s;
  const std::pair<std::uint64_t, Vec2> points[] = {{1, {0, 0}}, {2, {10, 0}},  {3, {5, 5}},   {5, {5, 15}},
                                                   {6, {5, 3}}, {7, {20, 20}}, {8, {25, 20}}, {10, {20, 25}}};
  for (const auto& [id, p] : points) s.points.insert(id, p);
  s.entities.insert(4, Entity::Line{1, 2});
  s.entities.insert(9, Entity::Line{3, 5});
  s.entities.insert(12, Entity::Circle{6, 3});
  // The arc stores centre, start and end but no radius; 5 is the distance from (20, 20) to (25,
  // 20).
  s.entities.insert(13, Entity::Arc{7, 8, 10});
  // Direct inserts are given their ids by hand, so the counter is moved past them to keep ids
  // handed out later from colliding with the fixture.
  s.next_id = 100;
  return s;
}

// The symbol is compared as its number, which ties the test to the order of the enumeration:
// inserting a symbol in the middle shifts the later ones and fails the table below.
std::uint8_t relation_symbol_number(const relation::RelationInfo& info) {
  return static_cast<std::uint8_t>(info.symbol);
}

TEST(RelationText, EveryKindHasItsSentenceNameAndSymbol) {
  using AC = ArcCondition;
  struct Case {
    Constraint c;
    std::string sentence;  // short names
    std::string_view name;
    std::uint8_t symbol;
  };
  // The rows also pin the wording of signs and order. An angle of -0.5 rad is 28.65° with its sign
  // dropped, but a rotation keeps it as -28.65°. An offset pair {4, 9} puts the second curve first
  // in the sentence, and the dimension kinds share symbol 18.
  const Case cases[] = {
      {Constraint::Coincident{5, 0}, "Point 5 coincides with the origin", "Coincident", 0},
      {Constraint::Horizontal{4}, "Line 4 is horizontal", "Horizontal", 1},
      {Constraint::Vertical{9}, "Line 9 is vertical", "Vertical", 2},
      {Constraint::Distance{1, 2, 25}, "Point 1 is 25.00 from Point 2", "Distance", 18},
      {Constraint::HorizontalDistance{1, 2, 3.5}, "Point 1 is 3.50 horizontally from Point 2", "Horizontal distance",
       18},
      {Constraint::VerticalDistance{2, 1, 7}, "Point 2 is 7.00 vertically from Point 1", "Vertical distance", 18},
      {Constraint::LineDistance{4, 9, 2}, "Line 4 is parallel to Line 9 at 2.00", "Line distance", 18},
      {Constraint::PointLineDistance{3, 4, 1.25}, "Point 3 is 1.25 from Line 4", "Point\u2013line distance", 18},
      {Constraint::PointRoundDistance{3, 12, 4, AC::Max}, "Point 3 is 4.00 from the far edge of Circle 12",
       "Distance to an edge", 18},
      {Constraint::LineRoundDistance{4, 13, 6, AC::Min}, "Line 4 is 6.00 from the near edge of Arc 13",
       "Distance to an edge", 18},
      {Constraint::RoundRoundDistance{12, 13, 8, AC::Max, AC::Min},
       "The far edge of Circle 12 is 8.00 from the near edge of Arc 13", "Distance to an edge", 18},
      {Constraint::Offset{5, {{4, 9}}}, "Line 9 is offset 5.00 from Line 4", "Offset", 18},
      {Constraint::Length{4, 10}, "Line 4 is 10.00 long", "Length", 18},
      {Constraint::Radius{12, 3}, "Circle 12 has radius 3.00", "Radius", 18},
      {Constraint::Diameter{12, 6}, "Circle 12 has diameter 6.00", "Diameter", 18},
      {Constraint::ArcLength{13, 7.5}, "Arc 13 is 7.50 long along its curve", "Arc length", 18},
      {Constraint::Angle{4, 9, -0.5}, "Line 9 is at 28.65\u00b0 to Line 4", "Angle", 18},
      {Constraint::Parallel{4, 9}, "Line 4 is parallel to Line 9", "Parallel", 4},
      {Constraint::Perpendicular{4, 9}, "Line 4 is perpendicular to Line 9", "Perpendicular", 5},
      {Constraint::Equal{4, 9}, "Line 4 equals Line 9", "Equal", 6},
      {Constraint::Tangent{4, 12}, "Line 4 is tangent to Circle 12", "Tangent", 7},
      {Constraint::InternalTangent{12, 13}, "Circle 12 is tangent inside Arc 13", "Internal tangent", 7},
      {Constraint::EqualCurvature{13, 12}, "Arc 13 meets Circle 12 with equal curvature", "Equal curvature", 8},
      {Constraint::HorizontalPoints{3, 8}, "Point 8 is level with Point 3", "Horizontal", 1},
      {Constraint::VerticalPoints{3, 8}, "Point 8 is directly above or below Point 3", "Vertical", 2},
      {Constraint::Collinear{4, 9}, "Line 9 is collinear with Line 4", "Collinear", 9},
      {Constraint::Coradial{12, 13}, "Arc 13 is coradial with Circle 12", "Coradial", 10},
      {Constraint::Concentric{12, 13}, "Circle 12 is concentric with Arc 13", "Concentric", 11},
      {Constraint::Fixed{3, 5, 5}, "Point 3 is fixed", "Fixed", 3},
      {Constraint::OnLine{3, 4}, "Point 3 lies on Line 4", "Point on line", 12},
      {Constraint::OnCircle{3, 12}, "Point 3 lies on Circle 12", "Point on circle", 12},
      // A missing curve keeps the noun "Entity".
      {Constraint::OnSpline{3, 20}, "Point 3 lies on Entity 20", "Point on spline", 12},
      {Constraint::Midpoint{3, 4}, "Point 3 is the midpoint of Line 4", "Midpoint", 13},
      {Constraint::Symmetric{1, 2, 9}, "Point 1 and Point 2 are symmetric about Line 9", "Symmetric", 14},
      {Constraint::Translated{1, 2, 4}, "Point 2 is Point 1 moved along Line 4", "Translated", 15},
      {Constraint::Rotated{1, 2, 3, -0.5}, "Point 2 is Point 1 rotated -28.65\u00b0 about Point 3", "Rotated", 16},
      {Constraint::Rigid{1, 2, 3, 0, 0}, "Point 1 is held in the block at Point 2", "Block", 17},
  };
  // One row per alternative of the variant: a new relation kind stops the build here until it has
  // its sentence, name and symbol.
  static_assert(std::size(cases) == std::variant_size_v<Constraint::Kind>);
  Sketch s = kinds_fixture();
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    ASSERT_EQ(c.c.kind.index(), k) << "cases follow the kind order";
    EXPECT_EQ(s.describe(c.c, Naming::Short, Naming::Short, 1), c.sentence);
    const std::uint64_t id = 200 + k;
    // The relation is put straight into the map, so it can be described even if it does not hold
    // in the fixture or names a curve that does not exist, like spline 20.
    s.constraints.insert(id, c.c);
    const auto info = s.relation_in(id, 1);
    ASSERT_TRUE(info) << c.sentence;
    // Only the beginning is compared, because relation_in may append the note that a relation
    // holds on a curve's extension, which describe leaves out.
    EXPECT_EQ(info->short_sentence.substr(0, c.sentence.size()), c.sentence);
    EXPECT_EQ(info->name, c.name) << c.sentence;
    EXPECT_EQ(relation_symbol_number(*info), c.symbol) << c.sentence;
    EXPECT_EQ(info->id, id);
  }
  // `relations` lists every constraint in id order with the same descriptions.
  const auto all = s.relations();
  // The sizes are checked first and stop the test on a mismatch, since the loop below dereferences
  // relation_in for every index.
  ASSERT_EQ(all.size(), std::size(cases));
  for (std::size_t k = 0; k < all.size(); ++k) EXPECT_EQ(all[k], *s.relation_in(200 + k, 1)) << k;
}

TEST(RelationText, ReadableSentencesAreCapitalisedAndShortOnesAreNot) {
  Sketch s = kinds_fixture();
  s.constraints.insert(50, Constraint::Coincident{5, 0});
  // The same relation with its points swapped: the sentence follows the stored order, and in the
  // readable form the first letter becomes a capital whichever name comes first.
  s.constraints.insert(51, Constraint::Coincident{0, 5});
  s.constraints.insert(52, Constraint::Distance{1, 3, 25});
  s.driven.insert(52);
  // The last one is read with the inch unit to show that a stored value is not converted: 25 stays
  // 25 and just gains the four decimals of inches.
  const auto a = *s.relation_in(50, 1), b = *s.relation_in(51, 1), d = *s.relation_in(52, 25.4);
  EXPECT_EQ(a.short_sentence, "Point 5 coincides with the origin");
  EXPECT_EQ(b.short_sentence, "the origin coincides with Point 5");
  EXPECT_EQ(a.sentence, "The upper end of the vertical line (10.00 mm) coincides with the origin");
  EXPECT_EQ(b.sentence, "The origin coincides with the upper end of the vertical line (10.00 mm)");
  // The value is written as stored, with the unit's decimals.
  EXPECT_EQ(d.short_sentence, "Point 1 is 25.0000 from Point 3");
  EXPECT_EQ(s.describe(Constraint::Distance{1, 3, 25}, Naming::Short, Naming::Short, 1),
            "Point 1 is 25.00 from Point 3");
  EXPECT_TRUE(d.driven);
  EXPECT_FALSE(a.driven);
  // The points are sorted by id, so the origin comes first, whereas refs below keeps the order in
  // which the sentence mentions them: 5, then 0.
  EXPECT_EQ(a.points, (Ids{0, 5}));
  // Curve 9 is listed although the relation names two points and no curve; it is there because
  // point 5 is one of its ends.
  EXPECT_EQ(a.entities, (Ids{9}));
  EXPECT_EQ(a.refs, (std::vector<relation::Ref>{{relation::Ref::Kind::Point, 5}, {relation::Ref::Kind::Point, 0}}));
  EXPECT_FALSE(s.relation_in(4, 1)) << "a curve id is no constraint";
  EXPECT_FALSE(s.relation_in(999, 1));
  EXPECT_TRUE(Sketch{}.relations().empty());
  // Removed geometry keeps sentences readable.
  EXPECT_EQ(s.describe(Constraint::Parallel{4, 77}, Naming::Readable, Naming::Readable, 1),
            "the horizontal line (10.00 mm) is parallel to a removed curve");
  EXPECT_EQ(s.describe(Constraint::Coincident{88, 0}, Naming::Readable, Naming::Short, 1),
            "a removed point coincides with the origin");
  // Mixed naming: readable points, short curves.
  EXPECT_EQ(s.describe(Constraint::OnLine{3, 4}, Naming::Readable, Naming::Short, 1),
            "the lower end of the vertical line (10.00 mm) lies on Line 4");
}

TEST(RelationText, OffsetsCountTheirPairs) {
  Sketch s;
  // Points 1 and 2 are absent from this sketch. A short name needs just the curve's noun and id,
  // so no geometry is required.
  s.entities.insert(3, Entity::Line{1, 2});
  s.entities.insert(12, Entity::Line{1, 2});
  const std::pair<Constraint::Offset, std::string> cases[] = {
      {{5, {}}, "Nothing is offset 5.00"},
      {{5, {{3, 12}}}, "Line 12 is offset 5.00 from Line 3"},
      {{5, {{3, 12}, {30, 31}, {40, 41}}}, "Line 12 and 2 more are offset 5.00 from Line 3 and its chain"},
  };
  // The first pair supplies both names and the rest are counted, so three pairs read "and 2 more".
  // Curves 30, 31, 40 and 41 do not exist, which does no harm because they are not named. An empty
  // list gets a sentence of its own instead of reading a first pair.
  for (const auto& [c, want] : cases) EXPECT_EQ(s.describe(c, Naming::Short, Naming::Short, 1), want);
}

TEST(RelationText, RadiusOnAnEllipseIsItsMinorRadius) {
  Sketch s;
  // The half axes are 4 and 2. The radius relation refers to the shorter one, so on an ellipse the
  // sentence must say "minor", while the same relation on a circle says plain "radius".
  const auto ellipse = testing::must(s.add_ellipse({0, 0}, {4, 0}, 2));
  const auto circle = s.add_circle(0, 0, 2);
  EXPECT_EQ(s.describe(Constraint::Radius{ellipse, 2}, Naming::Short, Naming::Short, 1),
            fmt::format("Ellipse {} has minor radius 2.00", ellipse));
  EXPECT_EQ(s.describe(Constraint::Radius{circle, 2}, Naming::Short, Naming::Short, 1),
            fmt::format("Circle {} has radius 2.00", circle));
}

TEST(RelationText, RelationsOnAnExtensionSaySo) {
  Sketch s;
  const auto line = s.add_line(0, 0, 10, 0);
  const auto beyond = s.add_point(15, 0);
  const auto inside = s.add_point(5, 0);
  // The line spans x from 0 to 10. Both points are on its carrier line and so satisfy the
  // relation, but x = 15 lies past the end, and that alone brings the note in both the short and
  // the readable sentence.
  s.constraints.insert(100, Constraint::OnLine{beyond, line});
  s.constraints.insert(101, Constraint::OnLine{inside, line});
  const auto out = *s.relation_in(100, 1), in = *s.relation_in(101, 1);
  EXPECT_TRUE(out.on_extension);
  EXPECT_EQ(out.short_sentence, fmt::format("Point {} lies on Line {} (on its extension)", beyond, line));
  EXPECT_EQ(out.sentence, fmt::format("The point at (15.00, 0.00) lies on the horizontal line (10.00 mm) (on its "
                                      "extension)"));
  EXPECT_FALSE(in.on_extension);
  EXPECT_FALSE(in.sentence.ends_with("(on its extension)"));
}

// The batch names of `relations` equal the names one by one, on random sketches.
TEST(RelationText, RelationsEqualOneByOneDescriptions) {
  std::mt19937_64 rng(110);
  std::uniform_int_distribution<int> pick(0, 99), grid(0, 6);
  for (int round = 0; round < 20; ++round) {
    Sketch s;
    std::vector<std::uint64_t> points{0};
    for (int k = 0; k < 10; ++k) points.push_back(s.add_point(5.0 * grid(rng), 5.0 * grid(rng)));
    const auto any_point = [&] { return points[static_cast<std::size_t>(pick(rng)) % points.size()]; };
    for (int k = 0; k < 12; ++k) {
      if (pick(rng) < 70) {
        (void)s.add_line_between(any_point(), any_point());
      } else {
        const double x = 5.0 * grid(rng), y = 5.0 * grid(rng);
        s.add_arc(x, y, x + 5, y, x, y + 5);
      }
    }
    // The ids are copied before any relation is added, so the pool holds just the lines and arcs
    // made above.
    const Ids curves = s.entities.ids;
    const auto any_curve = [&] { return curves[static_cast<std::size_t>(pick(rng)) % curves.size()]; };
    for (int k = 0; k < 15; ++k) {
      const int what = pick(rng);
      const std::uint64_t id = s.id();
      if (what < 30) {
        s.constraints.insert(id, Constraint::Coincident{any_point(), any_point()});
      } else if (what < 60) {
        // The curve may turn out to be an arc, and a tangency below may name one curve twice.
        // Inserting straight into the map lets such relations in, and both ways of describing them
        // still have to agree.
        s.constraints.insert(id, Constraint::OnLine{any_point(), any_curve()});
      } else if (what < 80) {
        s.constraints.insert(id, Constraint::Tangent{any_curve(), any_curve()});
      } else {
        s.constraints.insert(id, Constraint::Distance{any_point(), any_point(), 3});
      }
    }
    // Points of curves and free points, plus ids of nothing.
    CurveNames names(s, 1.0);
    // The loop passes the ids of curves as well as points, from the origin at 0 to two past the
    // counter, so both paths must also agree on ids that are not points.
    for (std::uint64_t p = 0; p < s.next_id + 2; ++p) ASSERT_EQ(names.point(p), s.point_name_in(p, 1.0)) << p;
    const auto all = s.relations();
    ASSERT_EQ(all.size(), s.constraints.size());
    for (std::size_t k = 0; k < all.size(); ++k) ASSERT_EQ(all[k], *s.relation_in(s.constraints.ids[k], 1.0));
  }
}

TEST(CurveNumbers, OrdinalLabelsCountPerNounAndKeepRecords) {
  Sketch s;
  for (const std::uint64_t id : {10, 20, 30}) s.entities.insert(id, Entity::Line{0, 0});
  EXPECT_EQ(s.ordinal_labels().values, (std::vector<std::string>{"Line 1", "Line 2", "Line 3"}));
  s.kept_names.insert(20, {"Line", 5});
  // The labels follow the same counting as numbered(): 5 is kept for id 20, and the other two
  // lines go on from it with 6 and 7.
  const auto labels = s.ordinal_labels();
  EXPECT_EQ(labels.ids, (Ids{10, 20, 30}));
  EXPECT_EQ(labels.values, (std::vector<std::string>{"Line 6", "Line 5", "Line 7"}));
}

// A kept number at the top of the range is honoured; new numbers stay there instead of wrapping to 0.
TEST(CurveNumbers, NumbersSaturateAtTheLargestKeptNumber) {
  Sketch s;
  for (const std::uint64_t id : {10, 20, 30}) s.entities.insert(id, Entity::Line{0, 0});
  constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  s.kept_names.insert(20, {"Line", top});
  // Adding one to the largest 64-bit number would wrap to 0. Ids 10 and 30 therefore receive the
  // top number too, which means labels are no longer unique in this extreme case.
  for (const KeptName& n : s.numbered().values) EXPECT_EQ(n.number, top) << n.noun;
}

TEST(CurveNumbers, ChipsNameItemsByIdWithTheirSize) {
  Sketch s;
  s.points.insert(1, {0, 0});
  s.points.insert(2, {40, 0});
  s.points.insert(5, {50, 50});
  s.points.insert(6, {55, 50});
  s.points.insert(8, {50, 55});
  s.entities.insert(12, Entity::Line{1, 2});
  // The radius in the chip is the distance from the centre (50, 50) to the start (55, 50), or 5.
  s.entities.insert(7, Entity::Arc{5, 6, 8});
  // The stored size is the radius 2.5, while the chip shows the diameter, 5.00.
  s.entities.insert(3, Entity::Circle{5, 2.5});
  s.entities.insert(4, Entity::Text{"Hi", "", {}, 5, 0, 5});
  s.entities.insert(13, Entity::Line{1, 99});  // an end without a position
  using editor::Selection;
  const std::pair<Selection, std::string> cases[] = {
      {Selection::point(0), "Origin"},
      {Selection::point(9), "Point 9"},
      {Selection::entity(4), "Text 4"},
      {Selection::entity(7), "Arc 7 \u00b7 R 5.00 mm"},
      {Selection::entity(12), "Line 12 \u00b7 40.00 mm"},
      {Selection::entity(3), "Circle 3 \u00b7 \u00d8 5.00 mm"},
      {Selection::entity(13), "Line 13"},
      {Selection::entity(77), "Entity 77"},
  };
  for (const auto& [item, want] : cases) EXPECT_EQ(s.chip_label_in(item, 1), want);
  EXPECT_EQ(s.chip_label_in(Selection::entity(12), 25.4), "Line 12 \u00b7 1.5748 in");
}

// Relations that hold on a curve's extension.

TEST(SketchExtent, PointsOnALineBeyondItsEnds) {
  Sketch s;
  const auto line = s.add_line(0, 0, 10, 0);
  // What counts is the position along the line, with a small tolerance: 1e-7 past an end is still
  // inside. The point (10, 3) projects exactly onto the end, so it isn't beyond, however far off
  // the line it is.
  const struct {
    Vec2 at;
    bool beyond;
  } cases[] = {
      {{15, 0}, true},     {{-5, 0}, true}, {{10 + 1e-7, 0}, false},
      {{-1e-7, 0}, false}, {{5, 0}, false}, {{10, 3}, false},  // off the line but within its span
  };
  for (const auto& c : cases) {
    const auto p = s.add_point(c.at.x, c.at.y);
    const auto items = s.beyond_extent(Constraint::OnLine{p, line});
    EXPECT_EQ(items.size(), c.beyond ? 1u : 0u) << c.at.x;
    // The size check above does not stop the test, so an empty result has to be skipped here;
    // front() on an empty vector is undefined.
    if (c.beyond && !items.empty()) {
      EXPECT_EQ(items.front(), (std::pair{line, c.at}));
    }
  }
  // The origin stands at (0, 0); a zero-length line has no extension.
  const auto far_line = s.add_line(5, 0, 10, 0);
  // The line runs from x = 5 to 10, so the origin lies 5 before its start. Id 0 has to be resolved
  // to a position even though it was not added as a point.
  EXPECT_EQ(s.beyond_extent(Constraint::OnLine{0, far_line}).size(), 1u);
  const auto dot = s.add_line(3, 3, 3, 3);
  EXPECT_TRUE(s.beyond_extent(Constraint::OnLine{0, dot}).empty());
  EXPECT_TRUE(s.beyond_extent(Constraint::OnLine{0, 4242}).empty()) << "missing curve";
  EXPECT_TRUE(s.beyond_extent(Constraint::OnLine{4242, line}).empty()) << "missing point";
}

TEST(SketchExtent, PointsOnAnArcsCircleOutsideItsSweep) {
  Sketch s;
  const auto arc = s.add_arc(0, 0, 5, 0, 0, 5);  // quarter from angle 0 to 90°
  const auto circle = s.add_circle(0, 0, 5);
  const struct {
    double degrees;
    bool beyond;
  } cases[] = {{45, false}, {90, false}, {0, false}, {180, true}, {-45, true}, {90.001, true}, {359.99999, false}};
  // The cases near the ends bracket the tolerance. On radius 5, 90.001° is about 8.7e-5 mm past
  // the end and counts as beyond, while 359.99999° is about 8.7e-7 mm before the start and does
  // not. The angle -45° checks that a negative angle isn't mistaken for one inside the sweep.
  for (const auto& c : cases) {
    const double a = c.degrees * std::numbers::pi / 180.0;
    const auto p = s.add_point(5 * std::cos(a), 5 * std::sin(a));
    EXPECT_EQ(s.beyond_extent(Constraint::OnCircle{p, arc}).size(), c.beyond ? 1u : 0u) << c.degrees;
    EXPECT_TRUE(s.beyond_extent(Constraint::OnCircle{p, circle}).empty()) << "a full circle has no extension";
  }
}

TEST(SketchExtent, TangenciesTouchWhereTheCurvesMeet) {
  Sketch s;
  const auto line = s.add_line(0, 0, 10, 0);
  // The centre is 3 above the line and the radius is 3, so the contact is straight below the
  // centre at (5, 0).
  const auto near = s.add_circle(5, 3, 3);      // touches the line inside its span
  const auto outside = s.add_circle(20, 3, 3);  // touches the line's extension at (20, 0)
  const auto arc = s.add_arc(40, 0, 45, 0, 40, 5);
  // The centres are 10 apart and both radii are 5, so the contact is halfway. Seen from the arc's
  // centre it lies at -90°, outside the quarter from 0° to 90°.
  const auto ring = s.add_circle(40, -10, 5);  // touches the arc's circle at (40, -5)
  // With a shared centre there is no direction in which the curves could meet, so no contact point
  // exists and nothing is reported.
  const auto inner = s.add_circle(40, 0, 2);   // concentric with the arc
  // The centres are 2 apart, which is 7 - 5. The contact lies from the larger circle's centre
  // through the smaller one's: from (40, 2) past (40, 0) down to (40, -5).
  const auto big = s.add_circle(40, 2, 7);     // larger: touches inside at (40, -5)
  EXPECT_TRUE(s.beyond_extent(Constraint::Tangent{line, near}).empty());
  EXPECT_EQ(s.beyond_extent(Constraint::Tangent{line, outside}),
            (std::vector<std::pair<std::uint64_t, Vec2>>{{line, {20, 0}}}));
  EXPECT_EQ(s.beyond_extent(Constraint::Tangent{outside, line}),
            (std::vector<std::pair<std::uint64_t, Vec2>>{{line, {20, 0}}}));
  EXPECT_EQ(s.beyond_extent(Constraint::Tangent{arc, ring}),
            (std::vector<std::pair<std::uint64_t, Vec2>>{{arc, {40, -5}}}));
  EXPECT_TRUE(s.beyond_extent(Constraint::Tangent{arc, inner}).empty());
  EXPECT_TRUE(s.beyond_extent(Constraint::InternalTangent{arc, inner}).empty());
  // The larger circle gives the point whichever comes first.
  const std::vector<std::pair<std::uint64_t, Vec2>> on_big{{arc, {40, -5}}};
  EXPECT_EQ(s.beyond_extent(Constraint::InternalTangent{arc, big}), on_big);
  EXPECT_EQ(s.beyond_extent(Constraint::InternalTangent{big, arc}), on_big);
  // Two lines, or a relation between points, have no contact point to test, so the answer is empty
  // rather than an error.
  EXPECT_TRUE(s.beyond_extent(Constraint::Tangent{line, line}).empty());
  EXPECT_TRUE(s.beyond_extent(Constraint::Coincident{1, 2}).empty());
  // Every constraint's items in id order.
  s.constraints.insert(500, Constraint::Tangent{line, outside});
  s.constraints.insert(400, Constraint::InternalTangent{big, arc});
  s.constraints.insert(450, Constraint::Tangent{line, near});
  EXPECT_EQ(s.extensions(), (std::vector<Sketch::Extension>{{{40, -5}, 400, arc}, {{20, 0}, 500, line}}));
}

// Against a brute-force answer: a point of the arc's circle is beyond the arc when it lies away from
// every sample of the drawn arc, and not when it lies on one.
TEST(SketchExtent, ArcExtentMatchesSampledArcs) {
  std::mt19937_64 rng(108);
  // Both arc angles stay within -3 to 3, so they differ by less than a full turn and one added
  // turn is enough to make a negative sweep positive.
  std::uniform_real_distribution<double> angle(-3.0, 3.0), at(0.0, 2.0 * std::numbers::pi);
  constexpr int samples = 4000;  // at most 6.3e-3 mm apart on a circle of radius 4
  for (int round = 0; round < 300; ++round) {
    Sketch s;
    const double a0 = angle(rng), a1 = angle(rng);
    const auto arc = s.add_arc(0, 0, 4 * std::cos(a0), 4 * std::sin(a0), 4 * std::cos(a1), 4 * std::sin(a1));
    const double t = at(rng);
    const Vec2 p{4 * std::cos(t), 4 * std::sin(t)};
    const auto pid = s.add_point(p.x, p.y);
    // Counter-clockwise from the start point to the end point.
    double sweep = std::fmod(a1 - a0, 2 * std::numbers::pi);
    // For a0 = 2 and a1 = -1 the difference is -3, and adding a turn gives 3.283, the
    // counter-clockwise way round. Without this the samples would trace the opposite part of the
    // circle.
    if (sweep <= 0) sweep += 2 * std::numbers::pi;
    double nearest = std::numeric_limits<double>::infinity();
    // Counting to samples inclusive puts a sample on both ends of the arc, so the distance to an
    // end point is not overstated.
    for (int k = 0; k <= samples; ++k) {
      const double b = a0 + sweep * k / samples;
      nearest = std::min(nearest, p.distance({4 * std::cos(b), 4 * std::sin(b)}));
    }
    const bool beyond = !s.beyond_extent(Constraint::OnCircle{pid, arc}).empty();
    // A point on the drawn arc is at most half a sample gap, about 3.2e-3, from a sample, so a
    // distance over 0.01 means it is off the arc. Distances between 0.004 and 0.01 are left
    // unjudged.
    if (nearest > 0.01) {
      EXPECT_TRUE(beyond) << a0 << " " << a1 << " " << t;
    }
    const double from_ends =
        std::min(p.distance({4 * std::cos(a0), 4 * std::sin(a0)}), p.distance({4 * std::cos(a1), 4 * std::sin(a1)}));
    // A point just past an end is also close to a sample, so closeness alone doesn't prove it is
    // on the arc. Leaving out the 0.01 around both ends removes that doubt.
    if (nearest < 0.004 && from_ends > 0.01) {
      EXPECT_FALSE(beyond) << a0 << " " << a1 << " " << t;
    }
  }
}

}  // namespace
}  // namespace ombric_sketch::model

// The grid step displayed for a zoom.
namespace ombric_sketch::grid {
namespace {

TEST(GridSpacing, DisplayedStepFollowsTheZoom) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  // An empty step means no grid is shown. Line spacing on screen is spacing times zoom; an
  // adaptive grid multiplies or divides by 5 until that is between 20 and 100 px, and a fixed one
  // is dropped when too dense, which happens at 3 px but not at 5. For 1e-6 at zoom 1, 5^10 gives
  // 9.8 px and 5^11 gives 48.8 px, so eleven steps are needed.
  const struct {
    double spacing;
    bool adaptive;
    double zoom;
    std::optional<double> step;
  } cases[] = {
      {10, true, 0.5, 50},   // 5 px -> 25 px after one step
      {10, false, 0.5, 10},  // 5 px is enough
      {10, false, 0.3, std::nullopt},
      {10, true, 0.3, 250},  // 3 px -> 15 -> 75 px
      {10, true, 4, 10},     // 40 px as it is
      {10, true, 50, 2},     // 500 px -> 100 px
      {10, true, 11, 2},     // 110 px -> 22 px
      {1e6, false, 1, 1e6},
      {1e6 + 1, false, 1, std::nullopt},
      {1e-6, true, 1, 1e-6 * std::pow(5.0, 11)},
      {1e-6 * 0.99, true, 1, std::nullopt},
      {10, true, 0, std::nullopt},
      {10, true, -1, std::nullopt},
      {10, true, std::nan(""), std::nullopt},
      {10, true, inf, std::nullopt},
      {10, true, 1e-310, std::nullopt},
      {inf, true, 1, std::nullopt},
      {std::nan(""), true, 1, std::nullopt},
  };
  for (const auto& c : cases) {
    // Fresh settings for each case keep the other fields at their defaults, so one row cannot
    // influence the next.
    GridSettings g;
    g.spacing = c.spacing;
    g.adaptive = c.adaptive;
    const auto got = g.display_spacing(c.zoom);
    // Whether there is a step is settled first and stops the test on a mismatch, so the comparison
    // below does not read an empty expected value.
    ASSERT_EQ(got.has_value(), c.step.has_value()) << c.spacing << " " << c.zoom;
    if (got) {
      // Repeated steps by 5 and a single pow can round differently, so a difference of a few last
      // bits is accepted.
      EXPECT_DOUBLE_EQ(*got, *c.step) << c.spacing << " " << c.zoom;
    }
  }
  GridSettings hidden;
  hidden.show_grid = false;
  EXPECT_FALSE(hidden.display_spacing(4));
  GridSettings bad_snap;
  bad_snap.snap_spacing = 0;
  EXPECT_FALSE(bad_snap.display_spacing(4)) << "an invalid snap spacing hides the grid too";
  // A tiny zoom whose lines come out farther apart than any finite step: nothing.
  GridSettings wide;
  // Reaching even 20 px at this zoom needs a step of about 6.7e308, above the largest double of
  // about 1.8e308, so the search has to end with no step instead of infinity.
  EXPECT_FALSE(wide.display_spacing(3e-308));
}

// Adaptive steps are the spacing times a power of 5 and put lines 20 to 100 px apart.
TEST(GridSpacing, AdaptiveStepsStayBetween20And100Pixels) {
  std::mt19937_64 rng(1108);
  // Powers from 1e-6 to 1e6 cover the whole range of spacings accepted in the table above.
  // Combined with the zoom, the starting distance runs from 1e-12 to 1e12 px, so up to about
  // nineteen steps of 5 may be needed either way.
  std::uniform_real_distribution<double> exponent(-6, 6);
  for (int round = 0; round < 500; ++round) {
    GridSettings g;
    g.spacing = std::pow(10.0, exponent(rng));
    const double zoom = std::pow(10.0, exponent(rng));
    const auto step = g.display_spacing(zoom);
    ASSERT_TRUE(step) << g.spacing << " " << zoom;
    const double px = *step * zoom;
    // The limits 20 and 100 are exactly a factor of 5 apart, so some step fits whatever the start.
    // The tiny margin allows for rounding when the result falls on a limit.
    EXPECT_GE(px, 20.0 * (1 - 1e-12));
    EXPECT_LE(px, 100.0 * (1 + 1e-12));
    // The logarithm to base 5 of step over spacing counts the steps taken, negative when the grid
    // got finer. It has to be a whole number, or the displayed lines would not line up with the
    // chosen spacing.
    const double power = std::log(*step / g.spacing) / std::log(5.0);
    EXPECT_NEAR(power, std::round(power), 1e-9);
  }
}

}  // namespace
}  // namespace ombric_sketch::grid
