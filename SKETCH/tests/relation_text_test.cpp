// Relation sentences with readable and short names, display names and symbols of every kind; curve
// numbers, ordinal labels and pick chips.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "curve_names.hpp"
#include "ombric_sketch/editor/selection.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/relation.hpp"
#include "sketch_support.hpp"

namespace ombric_sketch::model {
namespace {

using C = Constraint;
using relation::Naming;
using Ids = std::vector<std::uint64_t>;

// Points 1 (0,0), 2 (10,0), 3 (5,5), 5 (5,15), 6 (5,3), 7 (20,20), 8 (25,20), 10 (20,25);
// Line 4 from 1 to 2, Line 9 from 3 to 5, Circle 12 about 6 (r 3), Arc 13 about 7 from 8 to 10 (r 5).
Sketch kinds_fixture() {
  Sketch s;
  // Id 0 is absent from this list because relations use it for the origin: Coincident{5, 0} reads
  // "Point 5 coincides with the origin".
  const std::pair<std::uint64_t, Vec2> points[] = {{1, {0, 0}}, {2, {10, 0}},  {3, {5, 5}},   {5, {5, 15}},
                                                   {6, {5, 3}}, {7, {20, 20}}, {8, {25, 20}}, {10, {20, 25}}};
  for (const auto& [id, p] : points) s.points.insert(id, p);
  s.entities.insert(4, Entity::Line{1, 2});
  s.entities.insert(9, Entity::Line{3, 5});
  s.entities.insert(12, Entity::Circle{6, 3});
  // Both ends lie 5 from the centre (20,20), at (25,20) and (20,25), so start and end agree on the
  // radius.
  s.entities.insert(13, Entity::Arc{7, 8, 10});
  // Sits above the ids inserted by hand, the largest of which is 13.
  s.next_id = 100;
  return s;
}

// The cast lets the case table hold symbols as plain numbers.
std::uint8_t symbol_of(const relation::RelationInfo& info) { return static_cast<std::uint8_t>(info.symbol); }

// Runs each row along two paths: describe gets the constraint directly, while relation_in finds it
// by id after it is stored in the sketch. Both must give the same sentence, and relation_in must
// also supply the name, symbol and id.
TEST(RelationText, EveryKindHasItsSentenceNameAndSymbol) {
  using AC = ArcCondition;
  struct Case {
    Constraint c;
    std::string sentence;  // short names
    std::string_view name;
    // Not unique to a kind. Horizontal and HorizontalPoints both expect 1, Tangent and
    // InternalTangent both expect 7, and the whole run of rows from Distance to Angle expects 18.
    std::uint8_t symbol;
  };
  const Case cases[] = {
      {C::Coincident{5, 0}, "Point 5 coincides with the origin", "Coincident", 0},
      {C::Horizontal{4}, "Line 4 is horizontal", "Horizontal", 1},
      {C::Vertical{9}, "Line 9 is vertical", "Vertical", 2},
      {C::Distance{1, 2, 25}, "Point 1 is 25.00 from Point 2", "Distance", 18},
      {C::HorizontalDistance{1, 2, 3.5}, "Point 1 is 3.50 horizontally from Point 2", "Horizontal distance", 18},
      {C::VerticalDistance{2, 1, 7}, "Point 2 is 7.00 vertically from Point 1", "Vertical distance", 18},
      {C::LineDistance{4, 9, 2}, "Line 4 is parallel to Line 9 at 2.00", "Line distance", 18},
      {C::PointLineDistance{3, 4, 1.25}, "Point 3 is 1.25 from Line 4", "Point\u2013line distance", 18},
      {C::PointRoundDistance{3, 12, 4, AC::Max}, "Point 3 is 4.00 from the far edge of Circle 12",
       "Distance to an edge", 18},
      {C::LineRoundDistance{4, 13, 6, AC::Min}, "Line 4 is 6.00 from the near edge of Arc 13", "Distance to an edge",
       18},
      {C::RoundRoundDistance{12, 13, 8, AC::Max, AC::Min},
       "The far edge of Circle 12 is 8.00 from the near edge of Arc 13", "Distance to an edge", 18},
      {C::Offset{5, {{4, 9}}}, "Line 9 is offset 5.00 from Line 4", "Offset", 18},
      {C::Length{4, 10}, "Line 4 is 10.00 long", "Length", 18},
      {C::Radius{12, 3}, "Circle 12 has radius 3.00", "Radius", 18},
      {C::Diameter{12, 6}, "Circle 12 has diameter 6.00", "Diameter", 18},
      {C::ArcLength{13, 7.5}, "Arc 13 is 7.50 long along its curve", "Arc length", 18},
      {C::Angle{4, 9, -0.5}, "Line 9 is at 28.65\u00b0 to Line 4", "Angle", 18},
      {C::Parallel{4, 9}, "Line 4 is parallel to Line 9", "Parallel", 4},
      {C::Perpendicular{4, 9}, "Line 4 is perpendicular to Line 9", "Perpendicular", 5},
      {C::Equal{4, 9}, "Line 4 equals Line 9", "Equal", 6},
      {C::Tangent{4, 12}, "Line 4 is tangent to Circle 12", "Tangent", 7},
      {C::InternalTangent{12, 13}, "Circle 12 is tangent inside Arc 13", "Internal tangent", 7},
      {C::EqualCurvature{13, 12}, "Arc 13 meets Circle 12 with equal curvature", "Equal curvature", 8},
      {C::HorizontalPoints{3, 8}, "Point 8 is level with Point 3", "Horizontal", 1},
      {C::VerticalPoints{3, 8}, "Point 8 is directly above or below Point 3", "Vertical", 2},
      {C::Collinear{4, 9}, "Line 9 is collinear with Line 4", "Collinear", 9},
      {C::Coradial{12, 13}, "Arc 13 is coradial with Circle 12", "Coradial", 10},
      {C::Concentric{12, 13}, "Circle 12 is concentric with Arc 13", "Concentric", 11},
      {C::Fixed{3, 5, 5}, "Point 3 is fixed", "Fixed", 3},
      {C::OnLine{3, 4}, "Point 3 lies on Line 4", "Point on line", 12},
      {C::OnCircle{3, 12}, "Point 3 lies on Circle 12", "Point on circle", 12},
      // A missing curve keeps the noun "Entity".
      {C::OnSpline{3, 20}, "Point 3 lies on Entity 20", "Point on spline", 12},
      {C::Midpoint{3, 4}, "Point 3 is the midpoint of Line 4", "Midpoint", 13},
      {C::Symmetric{1, 2, 9}, "Point 1 and Point 2 are symmetric about Line 9", "Symmetric", 14},
      {C::Translated{1, 2, 4}, "Point 2 is Point 1 moved along Line 4", "Translated", 15},
      {C::Rotated{1, 2, 3, -0.5}, "Point 2 is Point 1 rotated -28.65\u00b0 about Point 3", "Rotated", 16},
      {C::Rigid{1, 2, 3, 0, 0}, "Point 1 is held in the block at Point 2", "Block", 17},
  };
  // Stops the build when a kind is added to the variant without a row here, or when a row is left
  // over after one is removed.
  static_assert(std::size(cases) == std::variant_size_v<Constraint::Kind>);
  Sketch s = kinds_fixture();
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    // Together with the size check above, this shows that the rows cover each kind exactly once.
    // Two rows of one kind would otherwise hide a kind that has none.
    ASSERT_EQ(c.c.kind.index(), k) << "cases follow the kind order";
    // The last argument is the size of the display unit in millimetres. With 1, lengths get two
    // decimals; with 25.4, the inch, they get four.
    EXPECT_EQ(s.describe(c.c, Naming::Short, Naming::Short, 1), c.sentence);
    // Starts above the fixture's ids and rises with k, so row k is also the k-th constraint when
    // the relations are listed in id order.
    const std::uint64_t id = 200 + k;
    s.constraints.insert(id, c.c);
    const auto info = s.relation_in(id, 1);
    ASSERT_TRUE(info) << c.sentence;
    // Compared as a prefix because relation_in may append a note to the sentence, such as the "(on
    // its extension)" checked in a later test.
    EXPECT_EQ(info->short_sentence.substr(0, c.sentence.size()), c.sentence);
    EXPECT_EQ(info->name, c.name) << c.sentence;
    EXPECT_EQ(symbol_of(*info), c.symbol) << c.sentence;
    EXPECT_EQ(info->id, id);
  }
  // `relations` lists every constraint in id order with the same descriptions.
  const auto all = s.relations();
  ASSERT_EQ(all.size(), std::size(cases));
  for (std::size_t k = 0; k < all.size(); ++k) EXPECT_EQ(all[k], *s.relation_in(200 + k, 1)) << k;
}

// The capital belongs to the readable sentence of relation_in. The short one keeps its lower case
// even at the start, and so does describe with readable names, as the "the horizontal line" check
// further down shows.
TEST(RelationText, ReadableSentencesAreCapitalisedAndShortOnesAreNot) {
  Sketch s = kinds_fixture();
  s.constraints.insert(50, C::Coincident{5, 0});
  // The same pair in the opposite order puts the origin at the front, where the readable and short
  // sentences differ in their first letter.
  s.constraints.insert(51, C::Coincident{0, 5});
  // The stored 25 does not match the geometry: (0,0) and (5,5) are about 7.07 apart. A sentence
  // that measured the points instead of reading the constraint would therefore fail.
  s.constraints.insert(52, C::Distance{1, 3, 25});
  // Being driven is recorded in a set of constraint ids beside the constraints, not inside the
  // constraint itself.
  s.driven.insert(52);
  const auto a = *s.relation_in(50, 1), b = *s.relation_in(51, 1), d = *s.relation_in(52, 25.4);
  EXPECT_EQ(a.short_sentence, "Point 5 coincides with the origin");
  EXPECT_EQ(b.short_sentence, "the origin coincides with Point 5");
  EXPECT_EQ(a.sentence, "The upper end of the vertical line (10.00 mm) coincides with the origin");
  EXPECT_EQ(b.sentence, "The origin coincides with the upper end of the vertical line (10.00 mm)");
  // The value is written as stored, with the unit's decimals.
  EXPECT_EQ(d.short_sentence, "Point 1 is 25.0000 from Point 3");
  EXPECT_EQ(s.describe(C::Distance{1, 3, 25}, Naming::Short, Naming::Short, 1), "Point 1 is 25.00 from Point 3");
  EXPECT_TRUE(d.driven);
  EXPECT_FALSE(a.driven);
  // The points come out in ascending id order, although the constraint holds 5 before 0. The refs
  // checked below keep the constraint's own order, so the two lists are not interchangeable.
  EXPECT_EQ(a.points, (Ids{0, 5}));
  EXPECT_EQ(a.entities, (Ids{9}));
  EXPECT_EQ(a.refs, (std::vector<relation::Ref>{{relation::Ref::Kind::Point, 5}, {relation::Ref::Kind::Point, 0}}));
  EXPECT_FALSE(s.relation_in(4, 1)) << "a curve id is no constraint";
  EXPECT_FALSE(s.relation_in(999, 1));
  EXPECT_TRUE(Sketch{}.relations().empty());
  // Removed geometry keeps sentences readable.
  EXPECT_EQ(s.describe(C::Parallel{4, 77}, Naming::Readable, Naming::Readable, 1),
            "the horizontal line (10.00 mm) is parallel to a removed curve");
  EXPECT_EQ(s.describe(C::Coincident{88, 0}, Naming::Readable, Naming::Short, 1),
            "a removed point coincides with the origin");
  // Mixed naming: readable points, short curves.
  EXPECT_EQ(s.describe(C::OnLine{3, 4}, Naming::Readable, Naming::Short, 1),
            "the lower end of the vertical line (10.00 mm) lies on Line 4");
}

TEST(RelationText, OffsetsCountTheirPairs) {
  Sketch s;
  // Points 1 and 2 are not inserted. Short names need the kind and id of a curve, not its
  // geometry.
  s.entities.insert(3, Entity::Line{1, 2});
  s.entities.insert(12, Entity::Line{1, 2});
  // Covers no pair, one pair and several. With three pairs, the first is named and the other two
  // are counted as "2 more", so curves 30, 31, 40 and 41 need not exist.
  const std::pair<C::Offset, std::string> cases[] = {
      {{5, {}}, "Nothing is offset 5.00"},
      {{5, {{3, 12}}}, "Line 12 is offset 5.00 from Line 3"},
      {{5, {{3, 12}, {30, 31}, {40, 41}}}, "Line 12 and 2 more are offset 5.00 from Line 3 and its chain"},
  };
  for (const auto& [c, want] : cases) EXPECT_EQ(s.describe(c, Naming::Short, Naming::Short, 1), want);
}

TEST(RelationText, RadiusOnAnEllipseIsItsMinorRadius) {
  Sketch s;
  // The ellipse and the circle below get the same Radius value of 2, so the different wording can
  // come only from the kind of curve.
  const auto ellipse = testing::must(s.add_ellipse({0, 0}, {4, 0}, 2));
  const auto circle = s.add_circle(0, 0, 2);
  EXPECT_EQ(s.describe(C::Radius{ellipse, 2}, Naming::Short, Naming::Short, 1),
            fmt::format("Ellipse {} has minor radius 2.00", ellipse));
  EXPECT_EQ(s.describe(C::Radius{circle, 2}, Naming::Short, Naming::Short, 1),
            fmt::format("Circle {} has radius 2.00", circle));
}

TEST(RelationText, RelationsOnAnExtensionSaySo) {
  Sketch s;
  const auto line = s.add_line(0, 0, 10, 0);
  // The line spans x from 0 to 10. Both points lie on the infinite line through it, so both
  // relations hold, but x = 15 is beyond the end and x = 5 is between the ends.
  const auto beyond = s.add_point(15, 0);
  const auto inside = s.add_point(5, 0);
  s.constraints.insert(100, C::OnLine{beyond, line});
  s.constraints.insert(101, C::OnLine{inside, line});
  const auto out = *s.relation_in(100, 1), in = *s.relation_in(101, 1);
  EXPECT_TRUE(out.on_extension);
  EXPECT_EQ(out.short_sentence, fmt::format("Point {} lies on Line {} (on its extension)", beyond, line));
  // This point ends no curve, so its readable name falls back to its coordinates. The note about
  // the extension follows the full sentence here just as it follows the short one.
  EXPECT_EQ(out.sentence, fmt::format("The point at (15.00, 0.00) lies on the horizontal line (10.00 mm) (on its "
                                      "extension)"));
  EXPECT_FALSE(in.on_extension);
  EXPECT_FALSE(in.sentence.ends_with("(on its extension)"));
}

// The batch names of `relations` equal the names one by one, on random sketches.
TEST(RelationText, RelationsEqualOneByOneDescriptions) {
  // A fixed seed repeats the same sketches on each run with a given standard library, so a failure
  // can be reproduced.
  std::mt19937_64 rng(110);
  // Coordinates are 0 to 6 times 5, which leaves 49 places for the points. Coinciding points and
  // equal lengths are therefore common, and those are the cases in which names are hardest to keep
  // apart.
  std::uniform_int_distribution<int> pick(0, 99), grid(0, 6);
  for (int round = 0; round < 20; ++round) {
    Sketch s;
    // Starting the list with id 0 lets the origin be drawn like the other points.
    std::vector<std::uint64_t> points{0};
    for (int k = 0; k < 10; ++k) points.push_back(s.add_point(5.0 * grid(rng), 5.0 * grid(rng)));
    const auto any_point = [&] { return points[static_cast<std::size_t>(pick(rng)) % points.size()]; };
    for (int k = 0; k < 12; ++k) {
      // About 70 of 100 draws make a line between existing points, which lets curves share end
      // points. The rest make an arc with new coordinates.
      if (pick(rng) < 70) {
        (void)s.add_line_between(any_point(), any_point());
      } else {
        const double x = 5.0 * grid(rng), y = 5.0 * grid(rng);
        // A quarter arc of radius 5 about (x, y), from the point to its right to the point above
        // it.
        s.add_arc(x, y, x + 5, y, x, y + 5);
      }
    }
    const Ids curves = s.entities.ids;
    // The remainder needs a list that is not empty, so the curves are copied after the loop that
    // adds them.
    const auto any_curve = [&] { return curves[static_cast<std::size_t>(pick(rng)) % curves.size()]; };
    for (int k = 0; k < 15; ++k) {
      const int what = pick(rng);
      const std::uint64_t id = s.id();
      // Nothing here checks that a relation makes sense. A point may coincide with itself, a curve
      // may be tangent to itself, and OnLine may name an arc. The sentences must be built for
      // those as well.
      if (what < 30) {
        s.constraints.insert(id, C::Coincident{any_point(), any_point()});
      } else if (what < 60) {
        s.constraints.insert(id, C::OnLine{any_point(), any_curve()});
      } else if (what < 80) {
        s.constraints.insert(id, C::Tangent{any_curve(), any_curve()});
      } else {
        s.constraints.insert(id, C::Distance{any_point(), any_point(), 3});
      }
    }
    // Points of curves and free points, plus ids of nothing.
    CurveNames names(s, 1.0);
    // Running through all numbers also hits ids of curves and constraints, and ends with next_id
    // and next_id + 1.
    for (std::uint64_t p = 0; p < s.next_id + 2; ++p) ASSERT_EQ(names.point(p), s.point_name_in(p, 1.0)) << p;
    const auto all = s.relations();
    ASSERT_EQ(all.size(), s.constraints.size());
    for (std::size_t k = 0; k < all.size(); ++k) ASSERT_EQ(all[k], *s.relation_in(s.constraints.ids[k], 1.0));
  }
}

TEST(CurveNumbers, OrdinalLabelsCountPerNounAndKeepRecords) {
  Sketch s;
  // Both ends of these lines are the origin. That does no harm, because the labels depend on the
  // noun and the id order, not on geometry.
  for (const std::uint64_t id : {10, 20, 30}) s.entities.insert(id, Entity::Line{0, 0});
  EXPECT_EQ(s.ordinal_labels().values, (std::vector<std::string>{"Line 1", "Line 2", "Line 3"}));
  // Ties curve 20 to number 5 for the noun "Line". Curves without a record continue after the
  // largest kept number instead of filling the gap below it.
  s.kept_names.insert(20, {"Line", 5});
  const auto labels = s.ordinal_labels();
  EXPECT_EQ(labels.ids, (Ids{10, 20, 30}));
  // Curve 20 keeps 5. In id order, curve 10 then takes 6 and curve 30 takes 7, so curve 10 no
  // longer has the 1 it was given before the record existed.
  EXPECT_EQ(labels.values, (std::vector<std::string>{"Line 6", "Line 5", "Line 7"}));
}

// A kept number at the top of the range is honoured; new numbers stay there instead of wrapping to 0.
TEST(CurveNumbers, NumbersSaturateAtTheLargestKeptNumber) {
  Sketch s;
  for (const std::uint64_t id : {10, 20, 30}) s.entities.insert(id, Entity::Line{0, 0});
  constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  // The largest 64-bit value has no successor, since adding one gives 0.
  s.kept_names.insert(20, {"Line", top});
  // All three curves end up with the same number, so numbers are not unique once the range is used
  // up.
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
  // Centre (50,50) and start (55,50) are 5 apart, which is the "R 5.00 mm" expected below. The arc
  // itself holds point ids and no radius.
  s.entities.insert(7, Entity::Arc{5, 6, 8});
  // Stored as a radius of 2.5 but shown as a diameter, hence 5.00 in the chip.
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
  // Unlike the distance in a relation sentence, the size in a chip is converted: 40 / 25.4 =
  // 1.5748.
  EXPECT_EQ(s.chip_label_in(Selection::entity(12), 25.4), "Line 12 \u00b7 1.5748 in");
}

}  // namespace
}  // namespace ombric_sketch::model
