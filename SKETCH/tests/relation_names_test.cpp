// Readable names of curves and points, length texts, ordinal numbers of curves, the geometry a
// relation touches, and the lines and arcs joined end to end.
#include <gtest/gtest.h>

#include <random>

#include "curve_names.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/value.hpp"

namespace ombric_sketch::model {
namespace {

using Ids = std::vector<std::uint64_t>;

// Four lines sharing their corner points, (0,0)-(40,0)-(40,20)-(0,20); ids: corners 1-4, lines 5-8.
Sketch rectangle() {
  Sketch s;
  for (const Vec2 p : {Vec2{0, 0}, Vec2{40, 0}, Vec2{40, 20}, Vec2{0, 20}}) s.add_point(p.x, p.y);
  for (std::uint64_t i = 0; i < 4; ++i) s.entities.insert(s.id(), Entity::Line{1 + i, 1 + (i + 1) % 4});
  return s;
}

TEST(RelationNames, LengthTextsFollowTheUnit) {
  EXPECT_EQ(value::length_text(12.5, 1), "12.50 mm");
  EXPECT_EQ(value::length_text(25.4, 25.4), "1.0000 in");
  EXPECT_EQ(value::length_text(25, 10), "2.500 cm");
  EXPECT_EQ(value::length_text(1234.5, 1000), "1.23450 m");
  EXPECT_EQ(value::length_text(304.8, 304.8), "304.80000 mm");
}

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
  EXPECT_EQ(s.entity_name_in(5, 25.4), "the bottom line (1.5748 in)");
}

TEST(RelationNames, PointsAreNamedThroughTheirCurve) {
  Sketch s = rectangle();
  const auto vertical = s.add_line(100, 10, 100, 30);
  const auto arc = s.add_arc(50, 50, 55, 50, 50, 55);  // points: centre, start, end
  const auto line_on_arc = s.id();                     // shares the arc's start
  s.entities.insert(line_on_arc, Entity::Line{arc - 2, 0});
  const auto other_arc = s.add_arc(80, 80, 85, 80, 80, 85);
  const auto second_arc = s.id();
  s.entities.insert(second_arc, Entity::Arc{other_arc - 3, other_arc - 1, other_arc - 2});
  const auto spline = *s.add_spline(3, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 0}, {1, 1}, {2, 1}, {3, 0}});
  const auto partial = *s.add_elliptical_arc({0, 0}, {4, 0}, 2, 0, 1);
  const auto free = s.add_point(1.5, -2);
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
  Sketch s;
  const auto p = s.add_point(0, -10);
  const auto line = s.id();
  s.entities.insert(line, Entity::Line{0, p});
  EXPECT_EQ(s.point_name_in(p, 1), "the lower end of the vertical line (10.00 mm)");
  EXPECT_EQ(s.point_name_in(0, 1), "the origin");
  Sketch r;
  const auto bottom = r.add_line(0, 0, 40, 0), right = r.add_line(40, 0, 40, 20);
  const auto top = r.add_line(40, 20, 0, 20), left = r.add_line(0, 20, 0, 0);
  const std::uint64_t ends[][2] = {
      {bottom - 1, right - 2}, {right - 1, top - 2}, {top - 1, left - 2}, {left - 1, bottom - 2}};
  for (const auto& [a, b] : ends) ASSERT_TRUE(r.add_constraint(Constraint::Coincident{a, b}));
  EXPECT_EQ(r.point_name_in(top - 2, 1), "the right end of the top line (40.00 mm)");
  EXPECT_EQ(r.point_name_in(right - 1, 1), "the upper end of the right line (20.00 mm)");
  EXPECT_EQ(r.point_name_in(left - 1, 1), "the lower end of the left line (20.00 mm)");
}

TEST(RelationNames, NumbersPerNounKeepRecordedOnes) {
  Sketch s;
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
  EXPECT_EQ(labels(s), (std::vector<std::string>{"Line 6", "Line 5", "Circle 1", "Line 7"}));
}

TEST(RelationNames, ParticipantsAddTheCurvesPointsAndTheCurvesOnThePoints) {
  Sketch s = rectangle();
  const auto circle = s.add_circle(3, 3, 1);  // centre 9, circle 10
  EXPECT_EQ(s.participants(Constraint::Coincident{2, 9}), (std::pair{Ids{2, 9}, Ids{5, 6, 10}}));
  EXPECT_EQ(s.participants(Constraint::Length{7, 40}), (std::pair{Ids{3, 4}, Ids{7}}));
  // Points added from curves do not pull in further curves.
  EXPECT_EQ(s.participants(Constraint::OnLine{9, 5}), (std::pair{Ids{1, 2, 9}, Ids{5, 10}}));
  EXPECT_EQ(s.participants(Constraint::Parallel{5, 555}), (std::pair{Ids{1, 2}, Ids{5, 555}}));
  EXPECT_EQ(s.participants(Constraint::Radius{circle, 1}), (std::pair{Ids{9}, Ids{circle}}));
}

TEST(RelationNames, ChainsFollowSharedAndCoincidentEnds) {
  Sketch s;
  const auto a = s.add_line(0, 0, 10, 0);
  const auto b = s.add_line(10, 0, 10, 10);
  const auto c = s.add_line(10, 0, 20, 0);
  const auto far = s.add_line(50, 50, 60, 60);
  const auto circle = s.add_circle(0, 0, 1);
  EXPECT_EQ(s.chain_from(a, false), (Ids{a}));
  EXPECT_EQ(s.chain_from(a, true), (Ids{a, b, c}));
  // A T-junction joined by relations: every branch is followed.
  ASSERT_TRUE(s.add_constraint(Constraint::Coincident{a - 1, b - 2}));
  ASSERT_TRUE(s.add_constraint(Constraint::Coincident{c - 2, b - 2}));
  EXPECT_EQ(s.chain_from(b, false), (Ids{a, b, c}));
  EXPECT_EQ(s.chain_from(far, true), (Ids{far}));
  EXPECT_EQ(s.chain_from(circle, true), (Ids{circle}));
  EXPECT_EQ(s.chain_from(12345, true), Ids{});
  // Classes map every member to the smallest id of its class.
  const auto classes = s.point_classes(false);
  EXPECT_EQ(classes.ids, (Ids{b - 2, c - 2}));
  EXPECT_EQ(classes.values, (Ids{a - 1, a - 1}));
  // Ends 5e-7 apart are one point by position, 2e-6 apart are not.
  Sketch t;
  const auto p = t.add_line(0, 0, 1, 0);
  const auto q = t.add_line(1 + 5e-7, 0, 2, 0);
  const auto r = t.add_line(2 + 2e-6, 0, 3, 0);
  EXPECT_EQ(t.chain_from(p, true), (Ids{p, q}));
  EXPECT_EQ(t.chain_from(r, true), (Ids{r}));
}

// Names of many curves, with the chains found once for the whole sketch, equal the names one by one:
// random lines on shared points, coincident relations, rectangles, arcs, circles and a missing id.
TEST(RelationNames, BatchNamesEqualSingleNames) {
  std::mt19937_64 rng(109);
  std::uniform_int_distribution<int> pick(0, 99), grid(0, 8);
  for (int round = 0; round < 30; ++round) {
    Sketch s;
    std::vector<std::uint64_t> points{0};
    for (int k = 0; k < 12; ++k) points.push_back(s.add_point(5.0 * grid(rng), 5.0 * grid(rng)));
    const auto any_point = [&] { return points[static_cast<std::size_t>(pick(rng)) % points.size()]; };
    for (int k = 0; k < 25; ++k) {
      const int what = pick(rng);
      if (what < 45) {
        (void)s.add_line_between(any_point(), any_point());
      } else if (what < 60) {
        const double x = 5.0 * grid(rng), y = 5.0 * grid(rng);
        (void)s.add_rectangle({x, y}, {x + 5.0 + grid(rng), y + 5.0 + grid(rng)});
      } else if (what < 75) {
        const auto a = any_point(), b = any_point();
        if (a != b) (void)s.add_constraint(Constraint::Coincident{a, b});
      } else if (what < 88) {
        const double x = 5.0 * grid(rng), y = 5.0 * grid(rng);
        s.add_arc(x, y, x + 5, y, x, y + 5);
      } else if (what < 94) {
        s.add_circle(5.0 * grid(rng), 5.0 * grid(rng), 2.0);
      } else {
        s.add_line(5.0 * grid(rng), 5.0 * grid(rng), 5.0 * grid(rng) + 1, 5.0 * grid(rng));
      }
    }
    for (const double unit : {1.0, 25.4}) {
      CurveNames names(s, unit);
      for (const std::uint64_t id : s.entities.ids) ASSERT_EQ(names.of(id), s.entity_name_in(id, unit)) << id;
      EXPECT_EQ(names.of(s.next_id + 5), "a removed curve");
    }
  }
}

}  // namespace
}  // namespace ombric_sketch::model
