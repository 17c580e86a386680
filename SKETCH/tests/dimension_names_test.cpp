// Dimension names: the name rule, roles and default names, renaming, and the check of stored names.
#include "ombric_sketch/dimension_names.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <map>
#include <random>
#include <set>
#include <string>

#include "ombric_sketch/model.hpp"
#include "sketch_support.hpp"

namespace ombric_sketch::dimension_names {
// GoogleTest finds this printer by argument-dependent lookup, so it must stay in the namespace of
// Role. A failed comparison of two roles then prints their base words.
void PrintTo(Role role, std::ostream* os) { *os << base_word(role); }
}  // namespace ombric_sketch::dimension_names

namespace ombric_sketch::model {
namespace {

// Success becomes the empty string, so one comparison covers both the outcome and the error text.
// An expected "" in the tables below therefore means that the name or sketch is accepted.
std::string message(const std::expected<void, std::string>& r) { return r ? "" : r.error(); }

std::string not_a_name(const std::string& name) {
  return "\"" + name + "\" isn't a name: start with a letter, then letters, digits or _ (at most 64)";
}

TEST(DimensionNames, CheckName) {
  struct Case {
    std::string name;
    std::string expected;
  };
  // The length limit is tested on both sides: 64 letters pass, and the same string with one more
  // letter is refused.
  const std::string letters64(64, 'a');
  const Case cases[] = {
      {"_a1", ""},
      {letters64, ""},
      {"Width2", ""},
      {"_", ""},
      {"x", ""},
      {"mmm", ""},
      {"inch", ""},
      {"9a", not_a_name("9a")},
      {"a-b", not_a_name("a-b")},
      {"\u00e9", not_a_name("\u00e9")},
      {"a\u00e9", not_a_name("a\u00e9")},
      {letters64 + "a", not_a_name(letters64 + "a")},
      {"", not_a_name("")},
      {"a b", not_a_name("a b")},
      {"MM", "\"MM\" is a unit"},
      {"m", "\"m\" is a unit"},
      {"Cm", "\"Cm\" is a unit"},
      {"IN", "\"IN\" is a unit"},
      {"ft", "\"ft\" is a unit"},
      {"Deg", "\"Deg\" is a unit"},
      {"rAd", "\"rAd\" is a unit"},
  };
  for (const Case& c : cases) EXPECT_EQ(message(dimension_names::check_name(c.name)), c.expected) << c.name;
}

// Two horizontal distances with ids 7 and 9 after a line (1, 2, 3), a relation (4) and two points (5, 6).
struct Named {
  Sketch s;
  std::uint64_t relation = 0, first = 0, second = 0;
};

// The ids follow from the order of the calls, and the tests rely on them. Moving or adding a call
// here shifts the 7 and 9 that Rename asserts and the 4 that its messages quote.
Named named() {
  Named n;
  const auto line = n.s.add_line(0, 0, 10, 0);
  n.relation = *n.s.add_constraint(Constraint::Horizontal{line});
  const auto a = n.s.add_point(0, 5), b = n.s.add_point(10, 5);
  n.first = *n.s.add_constraint(Constraint::HorizontalDistance{a, b, 10});
  // This point is not measured by either dimension. It takes id 8, so the two dimensions get 7 and
  // 9 with a gap between them.
  n.s.add_point(0, 0);
  // Point 0 is the origin, so this measures the height of a, which lies at y 5, above it.
  n.second = *n.s.add_constraint(Constraint::VerticalDistance{a, 0, 5});
  return n;
}

TEST(DimensionNames, Rename) {
  Named n = named();
  ASSERT_EQ(n.first, 7u);
  ASSERT_EQ(n.second, 9u);
  // The name goes straight into the map, without the checks of set_dimension_name. Its lower case
  // matters: the refusals below must quote this stored spelling and not the one asked for.
  n.s.dimension_names.insert(n.second, "depth");
  const Sketch before = n.s;

  struct Case {
    std::uint64_t id;
    std::string name;
    std::string expected;
  };
  // The ids cover three ways of not being a dimension: 4 is a relation, 1 is the line and 999
  // belongs to nothing. They share one message. "Depth2" is a valid and free name, so the id alone
  // causes those refusals.
  const Case refused[] = {
      {n.first, "Depth", "Another dimension is called depth"},
      {n.first, "DEPTH", "Another dimension is called depth"},
      {n.first, "9a", not_a_name("9a")},
      {n.first, "mm", "\"mm\" is a unit"},
      {n.relation, "Depth2", "Constraint 4 is not a dimension"},
      {1, "Depth2", "Constraint 1 is not a dimension"},
      {999, "Depth2", "Constraint 999 is not a dimension"},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(message(n.s.set_dimension_name(c.id, c.name)), c.expected) << c.name;
    // A refused rename must leave the whole sketch as it was, not just the names, hence the
    // comparison with the full copy.
    EXPECT_EQ(n.s, before);
  }

  // A dimension may take its own name in another case, and a new name replaces the old.
  EXPECT_EQ(message(n.s.set_dimension_name(n.second, "DEPTH")), "");
  // The duplicate check has to leave out the dimension being renamed, or "DEPTH" would clash with
  // its own "depth". The new spelling replaces the old one.
  EXPECT_EQ(n.s.dimension_names[n.second], "DEPTH");
  EXPECT_EQ(message(n.s.set_dimension_name(n.first, "depth2")), "");
  EXPECT_EQ(message(n.s.set_dimension_name(n.first, "Span")), "");
  EXPECT_EQ(n.s.dimension_names[n.first], "Span");
  // Two entries for two dimensions show that "depth2" was overwritten by "Span" and left nothing
  // behind.
  EXPECT_EQ(n.s.dimension_names.size(), 2u);
  EXPECT_EQ(message(n.s.validate()), "");
}

TEST(DimensionNames, StoredNamesChecked) {
  const Named base = named();
  struct Case {
    const char* what;
    std::vector<std::pair<std::uint64_t, std::string>> stored;
    std::string expected;
  };
  // For the same name in two cases, id 7 is read first and holds "width". The clash is found at id
  // 9, so the message quotes that entry's spelling, "WIDTH".
  const Case cases[] = {
      {"two names", {{base.first, "Width"}, {base.second, "Height"}}, ""},
      {"same name in two cases", {{base.first, "width"}, {base.second, "WIDTH"}}, "Two dimensions are called WIDTH"},
      {"name of a relation", {{base.relation, "Width"}}, "A dimension name references a missing dimension"},
      {"name of nothing", {{999, "Width"}}, "A dimension name references a missing dimension"},
      {"malformed name", {{base.first, "a-b"}}, not_a_name("a-b")},
      {"unit word", {{base.first, "Rad"}}, "\"Rad\" is a unit"},
      // Stored names are checked in id order: the relation's entry comes before the duplicate.
      {"first broken entry wins",
       {{base.relation, "x"}, {base.first, "w"}, {base.second, "W"}},
       "A dimension name references a missing dimension"},
  };
  for (const Case& c : cases) {
    Sketch s = base.s;
    // Inserting into the map directly is what lets broken names in, since set_dimension_name would
    // refuse them.
    for (const auto& [id, name] : c.stored) s.dimension_names.insert(id, name);
    EXPECT_EQ(message(s.validate_dimension_names()), c.expected) << c.what;
    // The full check must report the same text as the check of names alone. This also shows that
    // validate includes the name check and finds nothing else to report first in the base sketch.
    EXPECT_EQ(message(s.validate()), c.expected) << c.what;
  }
}

// Default names.

using dimension_names::Role;
using testing::must;

// Lines around the corners in order, each with its own end points (as the drawing tools make them).
std::vector<std::uint64_t> polygon(Sketch& s, std::initializer_list<Vec2> corners) {
  const std::vector<Vec2> c(corners);
  std::vector<std::uint64_t> lines;
  for (std::size_t i = 0; i < c.size(); ++i) {
    // The modulo joins the last corner back to the first. Line i runs from corner i to corner i +
    // 1, so the order of the corners decides which index is which side.
    const Vec2 a = c[i], b = c[(i + 1) % c.size()];
    lines.push_back(s.add_line(a.x, a.y, b.x, b.y));
  }
  return lines;
}

// The id must belong to a line, as the result of the cast is dereferenced without a test. The
// returned value is the id of the end point, not its position.
std::uint64_t line_start(const Sketch& s, std::uint64_t line) { return s.entities[line].as<Entity::Line>()->start; }
std::uint64_t line_end(const Sketch& s, std::uint64_t line) { return s.entities[line].as<Entity::Line>()->end; }

// Stores the dimension at the value it measures, so that a solved sketch stays solved.
std::uint64_t as_drawn(Sketch& s, const Constraint& c) {
  // Callers leave the value out of c, since it is measured from the geometry here. If measuring
  // fails, the test is marked as failed and goes on with 1.0 instead of stopping inside the
  // helper.
  const auto measured = s.measured_value(c);
  EXPECT_TRUE(measured);
  const auto d = c.with_value(measured.value_or(1.0));
  EXPECT_TRUE(d);
  return must(s.add_constraint(d.value_or(c)));
}

// An ordered map compares by id, so the expected tables can list their entries in any order.
std::map<std::uint64_t, std::string> as_map(const idmap::IdMap<std::string>& m) {
  std::map<std::uint64_t, std::string> out;
  for (const auto& [id, name] : m) out.emplace(id, name);
  return out;
}

// A 10 × 10 plate with a 6 × 6 hole, its dimensions as drawn.
struct Plate {
  Sketch s;
  std::vector<std::uint64_t> outer, hole;  // bottom, right, top, left
  std::uint64_t width = 0, width2 = 0, hole_span = 0, wall = 0, gap = 0, height = 0, from_origin = 0;
  std::uint64_t bottom_length = 0, hole_side_length = 0, right_length = 0;
};

Plate plate() {
  Plate p;
  Sketch& s = p.s;
  // Both squares run counter-clockwise from the lower left corner, which gives the side order
  // noted at the fields of Plate: index 0 is the bottom and index 3 the left.
  p.outer = polygon(s, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  p.hole = polygon(s, {{2, 2}, {8, 2}, {8, 8}, {2, 8}});
  const std::uint64_t corner = line_start(s, p.outer[0]), right = line_end(s, p.outer[0]);
  const std::uint64_t top_left = line_end(s, p.outer[2]);
  // Default names are numbered by id, so the order of these calls decides who gets "Width" and who
  // "Width2". Reordering them changes the table in PlateDefaults.
  p.width = as_drawn(s, Constraint::HorizontalDistance{corner, right});
  // The same span with its ends swapped: the direction of measuring must not change the role.
  p.width2 = as_drawn(s, Constraint::HorizontalDistance{right, corner});
  p.hole_span = as_drawn(s, Constraint::HorizontalDistance{line_start(s, p.hole[0]), line_end(s, p.hole[0])});
  // From x 0 to x 2 there is material between the two left sides, which makes this a thickness.
  // The next dimension runs from x 2 to x 8 across the hole, which makes it a gap.
  p.wall = as_drawn(s, Constraint::LineDistance{p.outer[3], p.hole[3]});
  p.gap = as_drawn(s, Constraint::LineDistance{p.hole[3], p.hole[1]});
  p.height = as_drawn(s, Constraint::VerticalDistance{corner, top_left});
  p.from_origin = as_drawn(s, Constraint::VerticalDistance{0, top_left});
  p.bottom_length = as_drawn(s, Constraint::Length{p.outer[0]});
  p.hole_side_length = as_drawn(s, Constraint::Length{p.hole[1]});
  p.right_length = as_drawn(s, Constraint::Length{p.outer[1]});
  return p;
}

TEST(DimensionNames, PlateDefaults) {
  Plate p = plate();
  // The names below depend on this shape, so it is checked first: a box of 10 × 10 and one region
  // with one hole.
  const auto shape = p.s.profile();
  ASSERT_TRUE(shape.bounds);
  EXPECT_EQ(*shape.bounds, (profile::Box{{0, 0}, {10, 10}}));
  ASSERT_TRUE(shape.regions);
  ASSERT_EQ(shape.regions->size(), 1u);
  EXPECT_EQ((*shape.regions)[0].holes.size(), 1u);

  // A length is named after the side it covers: the bottom line spans the box, so it continues the
  // widths as "Width3", and the right line becomes "Height3". The hole's side is 6 long, matches
  // neither extent and stays "Length1". Widths start with the bare word, while lengths and
  // distances count from 1.
  const std::map<std::uint64_t, std::string> solved = {
      {p.width, "Width"},
      {p.width2, "Width2"},
      {p.hole_span, "Distance1"},
      {p.wall, "Thickness"},
      {p.gap, "Gap"},
      {p.height, "Height"},
      {p.from_origin, "Height2"},
      {p.bottom_length, "Width3"},
      {p.hole_side_length, "Length1"},
      {p.right_length, "Height3"},
  };
  EXPECT_EQ(as_map(p.s.named_dimensions()), solved);

  // Unsolved, the regions are unknown and line distances are plain distances; the box still stands.
  p.s.constraints.get_mut(p.width)->as<Constraint::HorizontalDistance>()->value = 11;
  EXPECT_FALSE(p.s.profile().regions);
  // The geometry still measures 10 against a stored 11, so the constraint no longer holds.
  // Thickness and gap need the regions, so both fall back to distances and number on after
  // hole_span, which keeps "Distance1".
  auto unsolved = solved;
  unsolved[p.wall] = "Distance2";
  unsolved[p.gap] = "Distance3";
  EXPECT_EQ(as_map(p.s.named_dimensions()), unsolved);
}

// The role of a line distance between the given lines of a sketch.
struct LineCase {
  const char* what;
  // Sketch and constraint are returned together because the ids in the constraint have meaning
  // only in that sketch.
  std::function<std::pair<Sketch, Constraint>()> make;
  Role expected;
};

std::pair<Sketch, Constraint> between(Sketch s, std::uint64_t a, std::uint64_t b) {
  // The gap is read before the sketch is moved into the result. It is dereferenced without a test,
  // so a and b must be lines that have a gap. Storing the measured gap keeps the sketch solved,
  // and the regions depend on that.
  const Constraint c = Constraint::LineDistance{a, b, *s.offset_gap(a, b)};
  return {std::move(s), c};
}

// An L: a 10 × 10 square without its top right 6 × 6 corner. Its left and right sides face each other
// only along y 0..4, its top and bottom along x 0..4; the middles of the whole sides lie outside.
std::pair<Sketch, Constraint> ell(bool clockwise, bool sides) {
  Sketch s;
  std::uint64_t left = 0, right = 0, top = 0, bottom = 0;
  if (clockwise) {
    const auto l = polygon(s, {{0, 10}, {4, 10}, {4, 4}, {10, 4}, {10, 0}, {0, 0}});
    top = l[0], right = l[3], bottom = l[4], left = l[5];
  } else {
    const auto l = polygon(s, {{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}});
    bottom = l[0], right = l[1], top = l[4], left = l[5];
  }
  return sides ? between(std::move(s), left, right) : between(std::move(s), top, bottom);
}

TEST(DimensionNames, LineDistanceRoles) {
  const LineCase cases[] = {
      {"L, sides facing along the foot", [] { return ell(false, true); }, Role::Thickness},
      {"L, top and bottom facing along the upright", [] { return ell(false, false); }, Role::Thickness},
      {"L drawn clockwise, sides", [] { return ell(true, true); }, Role::Thickness},
      {"L drawn clockwise, top and bottom", [] { return ell(true, false); }, Role::Thickness},
      {"between two squares",
       [] {
         Sketch s;
         const auto a = polygon(s, {{0, 0}, {4, 0}, {4, 4}, {0, 4}});
         // The second square starts at x 6 and the first ends at x 4. The facing sides are a[1]
         // and b[3], with the empty strip of width 2 between them.
         const auto b = polygon(s, {{6, 0}, {10, 0}, {10, 4}, {6, 4}});
         return between(std::move(s), a[1], b[3]);
       },
       Role::Gap},
      {"across a slot's opening",
       [] {
         Sketch s;
         // A U: the slot x 3..7 runs down from the top to y 4.
         const auto u = polygon(s, {{0, 0}, {10, 0}, {10, 10}, {7, 10}, {7, 4}, {3, 4}, {3, 10}, {0, 10}});
         return between(std::move(s), u[6], u[3]);
       },
       Role::Gap},
      {"no closed region",
       [] {
         Sketch s;
         // Two loose lines enclose nothing, so the regions are known and there are none. That
         // still gives a gap, unlike the next case, where the regions are unknown.
         const auto a = s.add_line(0, 0, 10, 0), b = s.add_line(10, 3, 0, 3);
         return between(std::move(s), a, b);
       },
       Role::Gap},
      {"regions not built (a line of no length)",
       [] {
         Sketch s;
         const auto a = polygon(s, {{0, 0}, {4, 0}, {4, 4}, {0, 4}});
         // This stray line stops the regions from being built for the whole sketch. Even the
         // opposite sides of a proper square then get the plain distance role.
         s.add_line(6, 6, 6, 6);
         return between(std::move(s), a[1], a[3]);
       },
       Role::Distance},
      {"not both lines",
       [] {
         Sketch s;
         const auto a = polygon(s, {{0, 0}, {4, 0}, {4, 4}, {0, 4}});
         const auto c = s.add_circle(2, 2, 1);
         // The constraint is built by hand with the value 1 because between would dereference a
         // gap, and c is a circle.
         return std::pair{std::move(s), Constraint{Constraint::LineDistance{a[1], c, 1}}};
       },
       Role::Distance},
  };
  for (const LineCase& c : cases) {
    const auto [s, dimension] = c.make();
    auto shape = s.profile();
    EXPECT_EQ(s.role(dimension, shape), c.expected) << c.what;
    // The wire boxes only spare work.
    shape.wire_boxes.clear();
    // An empty list of boxes must be valid input that gives the same role as before, so a box may
    // rule a wire out but may not change the answer.
    EXPECT_EQ(s.role(dimension, shape), c.expected) << c.what << ", every wire tested";
  }
}

TEST(DimensionNames, RolesOfOtherKinds) {
  Sketch s;
  const auto square = polygon(s, {{0, 0}, {20, 0}, {20, 20}, {0, 20}});
  const auto hole = s.add_circle(10, 10, 2);
  const auto arc = s.add_arc(10, 10, 14, 10, 10, 14);  // construction, so the regions stay simple
  s.construction.insert(arc);
  const auto corner = line_start(s, square[0]);
  const auto centre = s.entities[hole].as<Entity::Circle>()->center;

  const std::uint64_t radius = as_drawn(s, Constraint::Radius{hole});
  const std::uint64_t radius2 = as_drawn(s, Constraint::Radius{arc});
  const std::uint64_t diameter = as_drawn(s, Constraint::Diameter{hole});
  const std::uint64_t arc_length = as_drawn(s, Constraint::ArcLength{arc});
  const std::uint64_t angle = as_drawn(s, Constraint::Angle{square[0], square[1]});
  // Four kinds of constraint share the word "Distance" and one counter: point to point, point to
  // line, point to circle and offset get 1 to 4 in the order they are added.
  const std::uint64_t distance = as_drawn(s, Constraint::Distance{corner, centre});
  const std::uint64_t point_line = as_drawn(s, Constraint::PointLineDistance{centre, square[0]});
  const std::uint64_t edge = as_drawn(s, Constraint::PointRoundDistance{corner, hole, 0});
  const std::uint64_t offset = as_drawn(s, Constraint::Offset{0, {{square[0], square[2]}}});
  // A length on a circle is refused by the checks; naming still gives it a length's name.
  const std::uint64_t circle_length = s.id();
  s.constraints.insert(circle_length, Constraint::Length{hole, 4});
  const std::uint64_t relation = must(s.add_constraint(Constraint::Horizontal{square[0]}));

  const std::map<std::uint64_t, std::string> expected = {
      {radius, "Radius"},    {radius2, "Radius2"},       {diameter, "Diameter"},    {arc_length, "Length1"},
      {angle, "Angle"},      {distance, "Distance1"},    {point_line, "Distance2"}, {edge, "Distance3"},
      {offset, "Distance4"}, {circle_length, "Length2"},
  };
  EXPECT_EQ(as_map(s.named_dimensions()), expected);
  // The three ids are a relation, a line and an unknown number. The query answers them with no
  // name instead of failing.
  EXPECT_FALSE(s.default_dimension_name(relation));
  EXPECT_FALSE(s.default_dimension_name(square[0]));
  EXPECT_FALSE(s.default_dimension_name(999));
}

TEST(DimensionNames, ProfileBox) {
  Sketch s;
  // An empty sketch has no box, but its list of regions is present and empty: the regions are
  // known, and there are none.
  EXPECT_EQ(s.profile(), (dimension_names::Profile{std::nullopt, std::vector<profile::Region>{}, {}}));

  // A D: the arc's top at y 5 sets the height, though no point lies there; construction stays out.
  const auto base = s.add_line(0, 0, 10, 0);
  s.add_arc(5, 0, 10, 0, 0, 0);
  // If construction lines counted, this one would stretch the box to -5 and 30 on both axes.
  s.construction.insert(s.add_line(-5, -5, 30, 30));
  // The arc about (5, 0) with radius 5 peaks here. The vertical span from the base to this point
  // is 5, the full height of the box.
  const auto top = s.add_point(5, 5);
  const auto shape = s.profile();
  ASSERT_TRUE(shape.bounds);
  EXPECT_NEAR(shape.bounds->min.x, 0, 1e-12);
  EXPECT_NEAR(shape.bounds->min.y, 0, 1e-12);
  EXPECT_NEAR(shape.bounds->max.x, 10, 1e-12);
  EXPECT_NEAR(shape.bounds->max.y, 5, 1e-12);
  EXPECT_EQ(s.role(Constraint::VerticalDistance{line_start(s, base), top, 5}, shape), Role::Height);
  EXPECT_EQ(s.role(Constraint::HorizontalDistance{line_start(s, base), line_end(s, base), 10}, shape), Role::Width);
  // A span within 1e-6 of the width still is the width.
  EXPECT_EQ(s.role(Constraint::HorizontalDistance{0, s.add_point(10 + 9e-7, 0), 10}, shape), Role::Width);
  // The new points lie beyond the box, yet they do not widen it, because role works with the shape
  // taken earlier. The excess of 2e-6 is over the tolerance, so this span is a plain distance.
  EXPECT_EQ(s.role(Constraint::HorizontalDistance{0, s.add_point(10 + 2e-6, 0), 10}, shape), Role::Distance);

  // Only construction geometry: no box, so nothing is a width.
  Sketch thin;
  thin.construction.insert(thin.add_line(0, 0, 10, 0));
  // The line itself, not one of its end points, is the first entry of the map. The cast depends on
  // that order.
  const auto line = *thin.entities.values[0].as<Entity::Line>();
  const auto bare = thin.profile();
  EXPECT_FALSE(bare.bounds);
  EXPECT_EQ(thin.role(Constraint::HorizontalDistance{line.start, line.end, 10}, bare), Role::Distance);
  EXPECT_EQ(thin.role(Constraint::Length{thin.entities.ids[0], 10}, bare), Role::Length);
}

// Four dimensions: two widths of a square, then two plain distances.
struct Four {
  Sketch s;
  std::uint64_t w1 = 0, w2 = 0, d1 = 0, d2 = 0;
};

// The points are a (0, 0), b (10, 0) and c (10, 10). The span from a to c is 10 horizontally and
// so a second width. The last dimension is also 10 long but is a point distance, which does not
// become a width.
Four four() {
  Four f;
  const auto sq = polygon(f.s, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  const auto a = line_start(f.s, sq[0]), b = line_end(f.s, sq[0]), c = line_end(f.s, sq[1]);
  f.w1 = as_drawn(f.s, Constraint::HorizontalDistance{a, b});
  f.w2 = as_drawn(f.s, Constraint::HorizontalDistance{a, c});
  f.d1 = as_drawn(f.s, Constraint::Distance{a, c});
  f.d2 = as_drawn(f.s, Constraint::Distance{b, a});
  return f;
}

TEST(DimensionNames, NumberingPastStoredNames) {
  const Four f = four();
  struct Case {
    const char* what;
    std::map<std::uint64_t, std::string> stored;
    std::vector<std::string> expected;  // w1, w2, d1, d2
  };
  // Stored names block candidates whatever their id and case. With "Width2" on d1, w1 takes
  // "Width" and w2 skips to "Width3". With "DISTANCE2" on w1, d1 takes "Distance1" and d2 skips to
  // "Distance3", while w2 gets the bare "Width" because w1 no longer uses it.
  const Case cases[] = {
      {"none stored", {}, {"Width", "Width2", "Distance1", "Distance2"}},
      {"a later distance1", {{f.d2, "distance1"}}, {"Width", "Width2", "Distance2", "distance1"}},
      {"an earlier DISTANCE2", {{f.w1, "DISTANCE2"}}, {"DISTANCE2", "Width", "Distance1", "Distance3"}},
      {"WIDTH on the second width", {{f.w2, "WIDTH"}}, {"Width2", "WIDTH", "Distance1", "Distance2"}},
      {"gaps in the numbers", {{f.d1, "Width2"}, {f.d2, "distance2"}}, {"Width", "Width3", "Width2", "distance2"}},
      // No bare Distance default exists, so a stored bare word blocks nothing.
      {"bare Distance stored", {{f.w1, "Distance"}}, {"Distance", "Width", "Distance1", "Distance2"}},
      {"Width1 is not a width default", {{f.d1, "Width1"}}, {"Width", "Width2", "Width1", "Distance1"}},
  };
  for (const Case& c : cases) {
    Sketch s = f.s;
    for (const auto& [id, name] : c.stored) ASSERT_TRUE(s.set_dimension_name(id, name)) << c.what;
    const auto named = s.named_dimensions();
    const std::uint64_t ids[] = {f.w1, f.w2, f.d1, f.d2};
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(named[ids[i]], c.expected[i]) << c.what << " #" << i;
      // Asking for one dimension must agree with the full list. For a dimension with a stored name
      // the query returns that name.
      EXPECT_EQ(s.default_dimension_name(ids[i]), c.expected[i]) << c.what << " #" << i;
    }
  }
}

TEST(DimensionNames, NameDimensionsFreezesDefaults) {
  Four f = four();
  ASSERT_TRUE(f.s.set_dimension_name(f.d1, "Diagonal"));
  const auto shown = f.s.named_dimensions();
  const std::uint64_t relation = must(f.s.add_constraint(Constraint::Horizontal{f.s.entities.ids[0]}));
  // The list is out of order on purpose and holds a repeated id, a relation, an unknown id and a
  // dimension that already has a name. The result has just the newly named ids, once each and in
  // id order.
  const std::uint64_t listed[] = {f.d2, f.d1, relation, f.w1, 999, f.d2};
  EXPECT_EQ(f.s.name_dimensions(listed), (std::vector<std::uint64_t>{f.w1, f.d2}));
  EXPECT_EQ(as_map(f.s.dimension_names),
            (std::map<std::uint64_t, std::string>{{f.w1, shown[f.w1]}, {f.d1, "Diagonal"}, {f.d2, shown[f.d2]}}));
  // Storing some defaults must not shift the others: w2 was not listed and still shows "Width2".
  EXPECT_EQ(f.s.named_dimensions(), shown);
  EXPECT_TRUE(f.s.validate());

  const Sketch before = f.s;
  // A second call finds nothing left to name, so it returns an empty list and leaves the sketch
  // unchanged.
  EXPECT_TRUE(f.s.name_dimensions(listed).empty());
  EXPECT_EQ(f.s, before);
}

// Stored names drawn at random from names that collide with defaults: every shown name is unique
// without regard to case and valid, stored names are shown as stored, and each default is its role's
// first candidate that no stored name or default of a lower id holds.
TEST(DimensionNames, DefaultsAreFirstFreeCandidates) {
  const Plate base = plate();
  // The plate holds no relations, so its constraint ids are exactly its dimension ids.
  const std::vector<std::uint64_t> dims = base.s.constraints.ids;
  const std::vector<std::string> pool = {"width", "WIDTH2",    "Width4",  "distance1", "Distance3", "gap",
                                         "Gap2",  "thickness", "Height2", "LENGTH1",   "length2",   "Depth"};
  // The fixed seed makes a failing round repeatable.
  std::mt19937_64 rng(42);
  for (int round = 0; round < 60; ++round) {
    Sketch s = base.s;
    // A name is used in about one round in three. When two names fall on the same dimension, the
    // later one replaces the earlier.
    for (const std::string& name : pool)
      if (rng() % 3 == 0) (void)s.set_dimension_name(dims[rng() % dims.size()], name);
    const auto shape = s.profile();
    const auto named = s.named_dimensions();
    ASSERT_EQ(named.ids, dims);
    // This set starts with the stored names of all ids, folded to one case. The loop then adds
    // each default after checking it, so a default is compared with stored names and with defaults
    // of lower ids.
    std::set<std::string> held;
    for (const auto& [id, name] : s.dimension_names) held.insert(dimension_names::fold_case(name));
    std::set<std::string> seen;
    for (const auto& [id, name] : named) {
      EXPECT_TRUE(dimension_names::check_name(name)) << name;
      EXPECT_TRUE(seen.insert(dimension_names::fold_case(name)).second) << name;
      EXPECT_EQ(s.default_dimension_name(id), name);
      if (const std::string* stored = s.dimension_names.get(id)) {
        EXPECT_EQ(name, *stored);
        continue;
      }
      const std::string word(dimension_names::base_word(s.role(s.constraints[id], shape)));
      ASSERT_EQ(name.rfind(word, 0), 0u) << name << " for " << word;
      const std::string digits = name.substr(word.size());
      const bool counted = word == "Length" || word == "Distance";
      // The bare word is allowed just for roles that are not counted: "Width" passes, but "Length"
      // without a number fails.
      ASSERT_EQ(digits.empty(), !counted && name == word) << name;
      const unsigned k = digits.empty() ? 1 : static_cast<unsigned>(std::stoul(digits));
      for (unsigned j = 1; j < k; ++j) {
        // Rebuilds the candidates that come before the shown name. For "Width3" these are "Width"
        // and "Width2"; for "Distance3" they are "Distance1" and "Distance2". One that is not held
        // means a free name was passed over.
        const std::string earlier = !counted && j == 1 ? word : word + std::to_string(j);
        EXPECT_TRUE(held.contains(dimension_names::fold_case(earlier))) << earlier << " before " << name;
      }
      held.insert(dimension_names::fold_case(name));
    }
    std::vector<std::uint64_t> all = dims;
    s.name_dimensions(all);
    // Once every dimension has been named, the stored names must equal those shown before, with
    // the names that were already stored left as they were.
    EXPECT_EQ(s.dimension_names, named);
    EXPECT_TRUE(s.validate());
  }
}

}  // namespace
}  // namespace ombric_sketch::model
