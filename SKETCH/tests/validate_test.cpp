// Sketch validation: every check's sentence, the order in which the checks run, the kind rules of
// entities and constraints, groups, pictures, and adding constraints.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "ombric_sketch/model.hpp"
#include "sketch_support.hpp"
#include "support/numbers.hpp"

namespace ombric_sketch::model::validate_test {
namespace {

using ::support::INF;
using ::support::NOT_A_NUMBER;
using testing::add;
using testing::must;
using C = Constraint;

using group::Group;
using group::GroupKind;
using C = Constraint;

// One of every entity kind and a valid entry in every side table.
struct Full {
  Sketch s;
  std::uint64_t l1 = 0, l2 = 0, circle = 0, arc = 0, ellipse = 0, spline = 0, text = 0;
  std::uint64_t l1_start = 0, l1_end = 0, l2_start = 0, free_point = 0;
  std::uint64_t dist = 0, hdist = 0, angle = 0, relation = 0;
};

// Builds the valid baseline that the faults are applied to. Points and entities come first, then
// constraints, then the side tables, because the later ones refer to ids that the earlier calls
// returned. Validation judges structure and ranges but doesn't solve: an angle of -0.1 between two
// parallel lines passes, and so does a tangent spline whose first leg leaves the line at 45
// degrees.
Full full_sketch() {
  Full f;
  Sketch& s = f.s;
  f.l1 = s.add_line(0, 0, 10, 0);
  f.l2 = s.add_line(0, 5, 10, 5);
  f.l1_start = s.entities[f.l1].as<Entity::Line>()->start;
  f.l1_end = s.entities[f.l1].as<Entity::Line>()->end;
  f.l2_start = s.entities[f.l2].as<Entity::Line>()->start;
  f.circle = s.add_circle(20, 0, 2);
  f.arc = s.add_arc(30, 0, 35, 0, 30, 5);
  const auto ec = s.add_point(50, 0), em = s.add_point(54, 0), es = s.add_point(50, 2), ee = s.add_point(46, 0);
  f.ellipse = add(s, Entity::Ellipse{ec, em, 2.0, std::pair{es, ee}});
  // A quadratic spline leaving the first line's end.
  const auto q1 = s.add_point(15, 5), q2 = s.add_point(20, -5);
  // Six knots serve three control points at degree 2 (3 + 2 + 1 = 6), and the empty list means no
  // weights. Using f.l1_end itself as the first control point makes the spline and the line share
  // a point, which the Tangent added below requires.
  f.spline = add(s, Entity::Spline{{0, 0, 0, 1, 1, 1}, {f.l1_end, q1, q2}, {}, 2});
  const auto anchor = s.add_point(0, -10);
  f.text = add(s, Entity::Text{"A", "Inter", {{{0, 0}, {1, 0}, {0, 1}, {0.5, 0.5}, {0, 0}}}, anchor, 0.0, 3.0});
  f.free_point = s.add_point(-3, -3);

  f.relation = must(s.add_constraint(Constraint::Horizontal{f.l1}));
  f.dist = must(s.add_constraint(Constraint::Distance{f.l1_start, f.l2_start, 5.0}));
  f.hdist = must(s.add_constraint(Constraint::HorizontalDistance{0, f.l1_end, 10.0}));
  f.angle = must(s.add_constraint(Constraint::Angle{f.l1, f.l2, -0.1}));
  must(s.add_constraint(Constraint::Tangent{f.spline, f.l1}));

  // f.l2 has to be in linked as well, since only linked geometry may be lost. f.l1 stays out of
  // both sets, which leaves it free for the fault that marks it lost.
  s.linked = {f.l2};
  s.lost = {f.l2};
  s.construction = {f.circle};
  s.conic_kinds.insert(f.spline, conic::ConicKind::Parabola);
  s.kept_names.insert(f.l1, {"Line", 1});
  s.kept_names.insert(f.l2, {"Line", 2});
  s.kept_names.insert(f.arc, {"Arc", 1});
  s.dimension_positions.insert(f.dist, {1, 1});
  // One group of each kind; a line may belong to several, as f.l1 does. g is a copy because the
  // elements of an initializer list are const and can't be moved from, while the copy can.
  for (Group g : {Group{{f.l1, f.l2}, GroupKind::Rectangle{}}, Group{{f.arc}, GroupKind::Slot{}},
                  Group{{f.l1, f.l2, f.arc}, GroupKind::Polygon{f.circle}},
                  Group{{f.l2}, GroupKind::LinearPattern{{f.l1}, f.l2}},
                  Group{{f.arc}, GroupKind::CircularPattern{{f.circle}, 0}},
                  Group{{f.l1}, GroupKind::Block{f.free_point, {Constraint::Horizontal{1}}, "B"}}})
    s.groups.insert(s.id(), std::move(g));
  s.driven = {f.hdist};
  s.ordinate = {f.hdist};
  s.pictures.insert(s.id(), picture::Picture{"scan", 200, 100, {0, 0}, 50.0, 0.5, 0.3, false});
  s.text_along.insert(f.text, f.l1);
  // The longest formula allowed, so the limit itself is shown to pass; the fault with 129 bytes is
  // one past it. The formula isn't compared with the stored value, which stays 5.0.
  s.expressions.insert(f.dist, std::string(MAX_EXPRESSION_BYTES, '1'));
  s.dimension_names.insert(f.dist, "Width");
  s.dimension_names.insert(f.angle, "_a1");
  return f;
}

// Turns a check's result into a plain string, with the empty string for success, so that a failing
// comparison prints the sentence. An error with an empty sentence would look like success here.
std::string message(const std::expected<void, std::string>& r) { return r ? "" : r.error(); }

// The baseline has to pass by itself: if it broke a rule of its own, the fault tests below would
// report that rule instead of the fault's.
TEST(SketchValidate, EmptyAndFullSketchesAreValid) {
  EXPECT_EQ(message(Sketch{}.validate()), "");
  const Full f = full_sketch();
  EXPECT_EQ(message(f.s.validate()), "");
  // A line from the origin needs no stored start point.
  Sketch s;
  const auto p = s.add_point(1, 1);
  add(s, Entity::Line{0, p});
  EXPECT_EQ(message(s.validate()), "");
}

// A fault breaks exactly one check; `step` is that check's place in the order.
struct Fault {
  int step;
  const char* what;
  // Changes a fresh full sketch in place. It writes to the tables directly and not through
  // add_constraint, which would refuse a bad constraint and leave nothing for validate() to find.
  std::function<void(Full&)> apply;
  std::string expected;
};

// Ids 999 and 900 to 904 belong to nothing in the full sketch, so 999 serves as a missing
// reference and the others as keys for new entries. Inserting under a key already present replaces
// the entry, which is how the label, the long formula and the non-finite point spoil a value that
// was valid. A new row needs the step of the check it breaks and must break no earlier one, or
// another sentence comes back.
std::vector<Fault> faults() {
  const std::string origin = "ID zero is reserved for the immutable origin";
  const std::string label = "Dimension label references a missing dimension or has invalid coordinates";
  const std::string group = "Group references missing or invalid geometry";
  const std::string expression = "Expression references a missing or driven dimension";
  const std::string along = "Text alignment needs a text and a line";
  const std::string kept = "An entity's name references missing geometry or another's name";
  const std::string ellipse = "Ellipse needs distinct points and a positive minor axis";
  const std::string text = "Text needs a finite angle, positive height and closed contours";
  return {
      {1, "linked entity missing", [](Full& f) { f.s.linked.insert(999); }, "Linked flag references missing geometry"},
      {2, "lost but not linked", [](Full& f) { f.s.lost.insert(f.l1); }, "Only linked geometry can be lost"},
      {3, "point 0 stored", [](Full& f) { f.s.points.insert(0, {0, 0}); }, origin},
      {3, "entity 0", [](Full& f) { f.s.entities.insert(0, Entity::Line{f.l1_start, f.l1_end}); }, origin},
      {3, "constraint 0", [](Full& f) { f.s.constraints.insert(0, Constraint::Horizontal{f.l1}); }, origin},
      {4, "construction missing", [](Full& f) { f.s.construction.insert(999); },
       "Construction flag references missing geometry"},
      {5, "conic kind missing", [](Full& f) { f.s.conic_kinds.insert(999, conic::ConicKind::Conic); },
       "A conic's kind references missing geometry"},
      {6, "kept name of a missing entity", [](Full& f) { f.s.kept_names.insert(999, {"Line", 9}); }, kept},
      {6, "kept name taken twice", [](Full& f) { f.s.kept_names.insert(f.circle, {"Line", 2}); }, kept},
      {7, "label not finite", [](Full& f) { f.s.dimension_positions.insert(f.dist, {NOT_A_NUMBER, 0}); }, label},
      {7, "label on a relation", [](Full& f) { f.s.dimension_positions.insert(f.relation, {0, 0}); }, label},
      {7, "label on nothing", [](Full& f) { f.s.dimension_positions.insert(999, {0, 0}); }, label},
      {8, "group without members", [](Full& f) { f.s.groups.insert(900, Group{{}, GroupKind::Rectangle{}}); }, group},
      {9, "driven relation", [](Full& f) { f.s.driven.insert(f.relation); }, "Driven flag references a missing dimension"},
      {9, "driven nothing", [](Full& f) { f.s.driven.insert(999); }, "Driven flag references a missing dimension"},
      {10, "ordinate distance", [](Full& f) { f.s.ordinate.insert(f.dist); },
       "An ordinate dimension must be a horizontal or vertical distance"},
      {10, "ordinate nothing", [](Full& f) { f.s.ordinate.insert(999); },
       "An ordinate dimension must be a horizontal or vertical distance"},
      {11, "picture opacity", [](Full& f) { f.s.pictures.insert(901, {"x", 1, 1, {0, 0}, 1.0, 0.0, 1.5, false}); },
       "Picture needs pixels, a positive width and opacity 0 to 1"},
      {12, "aligned to a circle", [](Full& f) { f.s.text_along.insert(f.text, f.circle); }, along},
      {12, "a line aligned", [](Full& f) { f.s.text_along.insert(f.l1, f.l2); }, along},
      {13, "formula of 129 bytes", [](Full& f) { f.s.expressions.insert(f.dist, std::string(129, '1')); }, expression},
      {13, "formula on a driven dimension", [](Full& f) { f.s.expressions.insert(f.hdist, "1"); }, expression},
      {13, "formula on a relation", [](Full& f) { f.s.expressions.insert(f.relation, "1"); }, expression},
      {14, "bad dimension name", [](Full& f) { f.s.dimension_names.insert(f.hdist, "9a"); },
       "\"9a\" isn't a name: start with a letter, then letters, digits or _ (at most 64)"},
      {15, "non-finite point", [](Full& f) { f.s.points.insert(f.free_point, {-3, INF}); }, "Non-finite point"},
      {16, "entity's point missing", [](Full& f) { f.s.entities.insert(903, Entity::Line{f.l1_start, 999}); },
       "Entity references missing point"},
      {16, "line on one point", [](Full& f) { f.s.entities.insert(903, Entity::Line{f.l1_start, f.l1_start}); },
       "Line needs distinct endpoint IDs"},
      {16, "circle of radius 0", [](Full& f) { f.s.entities.insert(903, Entity::Circle{f.l1_start, 0.0}); },
       "Radius must be positive and finite"},
      {16, "circle of infinite radius", [](Full& f) { f.s.entities.insert(903, Entity::Circle{f.l1_start, INF}); },
       "Radius must be positive and finite"},
      {16, "arc ending at its centre",
       [](Full& f) { f.s.entities.insert(903, Entity::Arc{f.l1_start, f.l1_end, f.l1_start}); },
       "Arc needs distinct point IDs"},
      {16, "spline of degree 4",
       [](Full& f) { f.s.entities.insert(903, Entity::Spline{{0, 0, 1, 1}, {f.l1_start, f.l1_end}, {}, 4}); },
       "Spline degree must be 1 to 3"},
      {16, "spline weights short",
       [](Full& f) { f.s.entities.insert(903, Entity::Spline{{0, 0, 1, 1}, {f.l1_start, f.l1_end}, {1.0}, 1}); },
       "A rational spline needs one weight per control point"},
      {16, "ellipse ending at its centre",
       [](Full& f) { f.s.entities.insert(903, Entity::Ellipse{0, f.l1_end, 1.0, std::pair{f.l1_start, 0ul}}); },
       ellipse},
      {16, "ellipse of minor 0", [](Full& f) { f.s.entities.insert(903, Entity::Ellipse{0, f.l1_end, 0.0, {}}); },
       ellipse},
      {16, "text height 0", [](Full& f) { f.s.entities.insert(903, Entity::Text{"", "", {}, 0, 0.0, 0.0}); }, text},
      {17, "distance 0", [](Full& f) { f.s.constraints.insert(904, Constraint::Distance{f.l1_start, f.l1_end, 0}); },
       "Invalid geometry or value for Distance"},
      {17, "constraint on nothing", [](Full& f) { f.s.constraints.insert(904, Constraint::Horizontal{999}); },
       "Constraint references missing geometry"},
  };
}

TEST(SketchValidate, EachFaultGivesItsSentence) {
  for (const Fault& fault : faults()) {
    Full f = full_sketch();
    fault.apply(f);
    EXPECT_EQ(message(f.s.validate()), fault.expected) << fault.what;
  }
}

// Pairs up the faults to pin the order of the checks: when two are present, the one with the
// smaller step must be reported. For example, a missing linked entity (step 1) hides a distance of
// 0 (step 17).
TEST(SketchValidate, EarlierCheckWinsOverEveryLaterOne) {
  const auto all = faults();
  for (const Fault& first : all) {
    for (const Fault& second : all) {
      // Skips mirrored pairs, a fault paired with itself, and pairs within one step, whose order
      // isn't fixed here. It also keeps apart rows that write the same key, such as the entities
      // under 903, where the second would overwrite the first.
      if (first.step >= second.step) continue;
      // Both orders of applying are tried, so the answer can't depend on which fault was written
      // first, only on the order of the checks.
      for (const bool swapped : {false, true}) {
        Full f = full_sketch();
        (swapped ? second : first).apply(f);
        (swapped ? first : second).apply(f);
        EXPECT_EQ(message(f.s.validate()), first.expected) << first.what << " with " << second.what;
      }
    }
  }
}

TEST(SketchValidate, ConstraintKindRules) {
  const Full f = full_sketch();
  const auto l1 = f.l1, l2 = f.l2, circle = f.circle, arc = f.arc, ellipse = f.ellipse, spline = f.spline;
  // p1 and p2 are the ends of l1, p4 starts l2, and q belongs to no entity. Midpoint and Symmetric
  // refuse an end of their own line, so the table needs points of both sorts.
  const auto p1 = f.l1_start, p2 = f.l1_end, p4 = f.l2_start, q = f.free_point;
  // The smallest positive double. A distance of this size passes, so the lower bound is strictly
  // above 0, with no tolerance.
  constexpr double TINY = std::numeric_limits<double>::denorm_min();
  using enum ArcCondition;
  struct Case {
    Constraint c;
    bool ok;
  };
  // Distances must be positive and finite, while an angle may be zero or negative but not NaN.
  // Distance, Collinear and Tangent refuse the same id twice. Radius takes an ellipse but Diameter
  // doesn't, and ArcLength refuses a full circle. The origin, id 0, may be measured from or
  // rotated about, but not fixed. Rigid accepts one point as both its first and third only when
  // its offset is large enough: 2 passes, while 0 and 1e-9 don't.
  const Case cases[] = {
      {C::Coincident{p1, p2}, true},
      {C::Coincident{p1, p1}, false},
      {C::Horizontal{l1}, true},
      {C::Horizontal{circle}, false},
      {C::Vertical{l2}, true},
      {C::Vertical{spline}, false},
      {C::Distance{p1, p2, 3}, true},
      {C::Distance{p1, p2, TINY}, true},
      {C::Distance{p1, p2, 0}, false},
      {C::Distance{p1, p2, -1}, false},
      {C::Distance{p1, p2, NOT_A_NUMBER}, false},
      {C::Distance{p1, p2, INF}, false},
      {C::Distance{p1, p1, 3}, false},
      {C::HorizontalDistance{0, p1, 2}, true},
      {C::HorizontalDistance{p1, p2, -2}, false},
      {C::VerticalDistance{p1, p1, 2}, false},
      {C::LineDistance{l1, l2, 5}, true},
      {C::LineDistance{l1, l1, 5}, false},
      {C::LineDistance{l1, circle, 5}, false},
      {C::PointLineDistance{p1, l2, 5}, true},
      {C::PointLineDistance{p1, circle, 5}, false},
      {C::PointLineDistance{p1, l2, 0}, false},
      {C::PointRoundDistance{q, circle, 5, Max}, true},
      {C::PointRoundDistance{q, l1, 5, Min}, false},
      {C::LineRoundDistance{l1, arc, 1, Min}, true},
      {C::LineRoundDistance{circle, l1, 1, Min}, false},
      {C::RoundRoundDistance{circle, arc, 1, Min, Max}, true},
      {C::RoundRoundDistance{circle, circle, 1, Min, Min}, false},
      {C::Offset{1, {{l1, l2}, {circle, arc}}}, true},
      {C::Offset{1, {}}, false},
      {C::Offset{1, {{l1, circle}}}, false},
      {C::Offset{1, {{l1, l1}}}, false},
      {C::Offset{0, {{l1, l2}}}, false},
      {C::Length{l1, 10}, true},
      {C::Length{circle, 10}, false},
      {C::Radius{arc, 5}, true},
      {C::Radius{ellipse, 2}, true},
      {C::Radius{l1, 2}, false},
      {C::Diameter{circle, 4}, true},
      {C::Diameter{ellipse, 4}, false},
      {C::ArcLength{arc, 7}, true},
      {C::ArcLength{circle, 7}, false},
      {C::Angle{l1, l2, -1.2}, true},
      {C::Angle{l1, l2, 0}, true},
      {C::Angle{l1, l2, NOT_A_NUMBER}, false},
      {C::Angle{l1, l1, 1}, false},
      {C::Parallel{l1, l2}, true},
      {C::Perpendicular{l1, circle}, false},
      {C::Collinear{l2, l1}, true},
      {C::Collinear{l2, l2}, false},
      {C::Equal{l1, l2}, true},
      {C::Equal{circle, arc}, true},
      {C::Equal{l1, circle}, false},
      {C::Equal{ellipse, ellipse}, false},
      {C::Tangent{l1, l2}, false},
      {C::Tangent{l1, arc}, true},
      {C::Tangent{arc, l1}, true},
      {C::Tangent{circle, arc}, true},
      {C::Tangent{arc, arc}, false},
      {C::Tangent{ellipse, circle}, false},
      {C::Tangent{spline, l1}, true},
      {C::Tangent{l1, spline}, true},
      {C::Tangent{spline, l2}, false},
      {C::Tangent{spline, spline}, false},
      {C::InternalTangent{circle, arc}, true},
      {C::Coradial{circle, l1}, false},
      {C::Concentric{arc, circle}, true},
      {C::EqualCurvature{spline, l1}, true},
      {C::EqualCurvature{l1, arc}, false},
      {C::EqualCurvature{spline, l2}, false},
      {C::HorizontalPoints{p1, 0}, true},
      {C::VerticalPoints{p1, p1}, false},
      {C::Fixed{p1, 1, 1}, true},
      {C::Fixed{0, 1, 1}, false},
      {C::Fixed{p1, NOT_A_NUMBER, 0}, false},
      {C::OnLine{q, l1}, true},
      {C::OnLine{q, circle}, false},
      {C::OnCircle{q, circle}, true},
      {C::OnCircle{q, ellipse}, true},
      {C::OnCircle{q, l1}, false},
      {C::OnSpline{q, spline}, true},
      {C::OnSpline{q, l1}, false},
      {C::Midpoint{q, l1}, true},
      {C::Midpoint{p2, l1}, false},
      {C::Symmetric{q, p4, l1}, true},
      {C::Symmetric{p1, p4, l1}, false},
      {C::Symmetric{q, p2, l1}, false},
      {C::Symmetric{q, q, l1}, false},
      {C::Translated{q, p4, l1}, true},
      {C::Translated{q, q, l1}, false},
      {C::Rotated{p1, p2, 0, 0.5}, true},
      {C::Rotated{p1, p2, p1, 0.5}, false},
      {C::Rotated{p1, p2, p2, 0.5}, false},
      {C::Rotated{p1, p2, 0, INF}, false},
      {C::Rigid{p1, p2, p4, 0, 0}, true},
      {C::Rigid{p1, p2, p1, 0, 0}, false},
      {C::Rigid{p1, p2, p1, 1e-9, 0}, false},
      {C::Rigid{p1, p2, p1, 2, 0}, true},
      {C::Rigid{p1, p1, p4, 0, 0}, false},
      {C::Rigid{p1, p2, p2, 0, 0}, false},
      {C::Rigid{p1, p2, p4, 0, NOT_A_NUMBER}, false},
  };
  for (const Case& c : cases) {
    // The expected sentence is made from the constraint's own name(), so this loop wouldn't notice
    // a wrong name. The check after it therefore spells one out in full, and shows that the
    // printed name differs from the type's.
    const std::string expected = c.ok ? "" : "Invalid geometry or value for " + std::string(c.c.name());
    EXPECT_EQ(message(f.s.validate_constraint(c.c)), expected) << "tag " << int(c.c.tag()) << " case " << (&c - cases);
  }
  EXPECT_EQ(message(f.s.validate_constraint(C::PointLineDistance{p1, circle, 5})),
            "Invalid geometry or value for Point\u2013line distance");

  // Missing references are found before any kind rule.
  for (const Constraint& c : {Constraint(C::Coincident{p1, 999}), Constraint(C::Tangent{l1, 999}),
                              Constraint(C::Offset{0, {{l1, 999}}}), Constraint(C::Rotated{p1, p2, 999, NOT_A_NUMBER})})
    EXPECT_EQ(message(f.s.validate_constraint(c)), "Constraint references missing geometry");
}

TEST(SketchValidate, SplineTangencyNeedsTheCurvesToMeet) {
  // A spline and a line that share no point meet only through a coincident relation between their ends.
  Sketch s;
  // The line ends at (1, 0), where the spline's first control point also lies, but add_line and
  // add_spline each make their own points. Equal coordinates alone don't count as the curves being
  // joined.
  const auto line = s.add_line(0, 0, 1, 0);
  const auto spline = must(s.add_spline(1, {0, 0, 1, 1}, {{1, 0}, {2, 1}}));
  EXPECT_EQ(message(s.validate_constraint(Constraint::Tangent{line, spline})),
            "Invalid geometry or value for Tangent");
  const auto line_end = s.entities[line].as<Entity::Line>()->end;
  const auto spline_start = s.entities[spline].as<Entity::Spline>()->points.front();
  // Declares the two ends to be one place, after which the Tangent refused above is accepted.
  // EqualCurvature follows the same rule and is given the curves in the other order.
  must(s.add_constraint(Constraint::Coincident{spline_start, line_end}));
  EXPECT_EQ(message(s.validate_constraint(Constraint::Tangent{line, spline})), "");
  EXPECT_EQ(message(s.validate_constraint(Constraint::EqualCurvature{spline, line})), "");
}

TEST(SketchValidate, AddConstraintStoresOnlyWhatPasses) {
  Full f = full_sketch();
  // A full copy to compare with, so that a refused constraint is shown to leave the sketch as it
  // was and not just to return an error.
  const Sketch before = f.s;
  for (const Constraint& c : {Constraint(Constraint::Distance{f.l1_start, f.l1_end, 0}),
                              Constraint(Constraint::Tangent{f.l1, f.l2}), Constraint(Constraint::Horizontal{999})}) {
    EXPECT_FALSE(f.s.add_constraint(c));
    EXPECT_EQ(f.s, before);
  }
  // id() is asked on a temporary copy, so that f.s itself hasn't given out an id before
  // add_constraint takes one; the two must then agree.
  const auto expected_id = Sketch(f.s).id();
  const auto added = f.s.add_constraint(Constraint::Parallel{f.l1, f.l2});
  ASSERT_TRUE(added);
  EXPECT_EQ(*added, expected_id);
  EXPECT_EQ(f.s.constraints[*added], Constraint(Constraint::Parallel{f.l1, f.l2}));
  EXPECT_EQ(message(f.s.validate()), "");
}

TEST(SketchValidate, GroupRules) {
  const Full f = full_sketch();
  const auto l1 = f.l1, l2 = f.l2, circle = f.circle, arc = f.arc;
  // Gives n references to the same line. The polygon rule counts members and needs them to exist
  // but accepts repeats, so the limits of 3 and 128 can be tested without drawing that many lines.
  const auto members = [&](std::size_t n) { return std::vector<std::uint64_t>(n, l1); };
  struct Case {
    const char* what;
    Group g;
    bool ok;
  };
  // What an id must refer to depends on its place: members are entities, a linear direction is a
  // line, and a circular centre is a point, so an existing circle is refused as a centre. The
  // origin may be a circular centre but not a block's point. Both pattern kinds need at least one
  // source.
  const Case cases[] = {
      {"rectangle", {{l1, l2}, GroupKind::Rectangle{}}, true},
      {"no members", {{}, GroupKind::Slot{}}, false},
      {"missing member", {{l1, 999}, GroupKind::Slot{}}, false},
      {"member is a point", {{f.l1_start}, GroupKind::Rectangle{}}, false},
      {"polygon of 2", {members(2), GroupKind::Polygon{circle}}, false},
      {"polygon of 3", {members(3), GroupKind::Polygon{circle}}, true},
      {"polygon of 128", {members(128), GroupKind::Polygon{circle}}, true},
      {"polygon of 129", {members(129), GroupKind::Polygon{circle}}, false},
      {"polygon guide missing", {members(3), GroupKind::Polygon{999}}, false},
      {"linear pattern", {{l2}, GroupKind::LinearPattern{{l1}, l2}}, true},
      {"direction not a line", {{l2}, GroupKind::LinearPattern{{l1}, arc}}, false},
      {"direction missing", {{l2}, GroupKind::LinearPattern{{l1}, 999}}, false},
      {"linear pattern without sources", {{l2}, GroupKind::LinearPattern{{}, l2}}, false},
      {"linear source missing", {{l2}, GroupKind::LinearPattern{{999}, l2}}, false},
      {"circular about the origin", {{l2}, GroupKind::CircularPattern{{l1}, 0}}, true},
      {"circular about a point", {{l2}, GroupKind::CircularPattern{{l1}, f.free_point}}, true},
      {"circular centre missing", {{l2}, GroupKind::CircularPattern{{l1}, 999}}, false},
      {"circular centre is an entity", {{l2}, GroupKind::CircularPattern{{l1}, circle}}, false},
      {"circular without sources", {{l2}, GroupKind::CircularPattern{{}, 0}}, false},
      {"block", {{l1}, GroupKind::Block{f.free_point, {}, "B"}}, true},
      {"block at the origin", {{l1}, GroupKind::Block{0, {}, "B"}}, false},
      {"block at a missing point", {{l1}, GroupKind::Block{999, {}, "B"}}, false},
  };
  for (const Case& c : cases) {
    // Starts from the full sketch, whose groups are valid, so the added group alone decides the
    // answer and a bad one doesn't carry over to the next case.
    Sketch s = f.s;
    s.groups.insert(s.id(), c.g);
    EXPECT_EQ(message(s.validate_groups()), c.ok ? "" : "Group references missing or invalid geometry") << c.what;
  }
}

TEST(SketchValidate, PictureInvariant) {
  // The values after the origin are width 50.0, angle -3.0 and opacity 1.0, so the row that
  // changes nothing also shows that a negative angle and the top of the opacity range pass.
  const picture::Picture good{"key", 200, 100, {1, 2}, 50.0, -3.0, 1.0, true};
  struct Case {
    const char* what;
    std::function<void(picture::Picture&)> change;
    bool ok;
  };
  // The width must be strictly above 1e-9: 1.1e-9 passes and 1e-9 itself doesn't. Opacity may
  // equal 0 or 1. NaN has its own row because ordered comparisons with it are false, so a test
  // written as below 0 or above 1 would let it through.
  const Case cases[] = {
      {"as given", [](auto&) {}, true},
      {"transparent", [](auto& p) { p.opacity = 0.0; }, true},
      {"width just above the floor", [](auto& p) { p.width = 1.1e-9; }, true},
      {"no pixel width", [](auto& p) { p.pixel_width = 0; }, false},
      {"no pixel height", [](auto& p) { p.pixel_height = 0; }, false},
      {"origin not finite", [](auto& p) { p.origin.y = NOT_A_NUMBER; }, false},
      {"width at the floor", [](auto& p) { p.width = 1e-9; }, false},
      {"width 1e-10", [](auto& p) { p.width = 1e-10; }, false},
      {"width infinite", [](auto& p) { p.width = INF; }, false},
      {"angle not finite", [](auto& p) { p.angle = -INF; }, false},
      {"opacity above 1", [](auto& p) { p.opacity = 1.0000001; }, false},
      {"opacity negative", [](auto& p) { p.opacity = -0.1; }, false},
      {"opacity nan", [](auto& p) { p.opacity = NOT_A_NUMBER; }, false},
  };
  for (const Case& c : cases) {
    picture::Picture p = good;
    c.change(p);
    // Asks the picture directly, with no sketch around it; the sentence is the one
    // Sketch::validate() passes on in the fault table.
    EXPECT_EQ(message(p.validate()), c.ok ? "" : "Picture needs pixels, a positive width and opacity 0 to 1") << c.what;
  }
}

}  // namespace
}  // namespace ombric_sketch::model::validate_test
