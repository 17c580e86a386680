// What the 3D sketch editor's selection can take: relations by selection, the Smart Dimension with its measured
// value, checked additions and their refusals, and the controls in the toolbar's order.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "editor3_support.hpp"
#include "ombric_sketch/sketch3d/editor.hpp"

namespace sketch3d_editor_selection_test {

using ombric_sketch::sketch3d::editor::Command3;
using ombric_sketch::sketch3d::editor::Control3;
using ombric_sketch::sketch3d::editor::ControlSection3;
using ombric_sketch::sketch3d::editor::Editor3;
using ombric_sketch::sketch3d::editor::Selection;
using ombric_sketch::sketch3d::editor::Shortcut3;
using ombric_sketch::sketch3d::editor::Target3;
using ombric_sketch::sketch3d::editor::Tool3;
using ombric_sketch::sketch3d::model::Axis3;
using ombric_sketch::sketch3d::model::Constraint3;
using ombric_sketch::sketch3d::model::Entity3;
using ombric_sketch::sketch3d::model::Sketch3;
using ombric_sketch::sketch3d::model::Vec3;
using ombric_sketch::sketch3d::tools::Relation3;
using C3 = Constraint3;

// Turns the angle rows' degrees into the radians that an Angle constraint holds.
constexpr double PI3 = 3.141592653589793;

// Two free lines, an arc and a plane; nothing shared.
struct Scene3 {
  Sketch3 sketch;
  // Ids are filled in by the constructor. Id 0 stands for the origin in selections and
  // constraints, so p1 gets an id of its own although it lies at (0, 0, 0).
  std::uint64_t p1 = 0, p2 = 0, q1 = 0, q2 = 0, l1 = 0, l2 = 0, arc = 0, plane = 0, plane2 = 0;
  Scene3() {
    // The coordinates feed the expected values below: l1 runs (10, 1, 0), so its length is √101,
    // and l2 runs (3, 7, 0). Neither follows an axis and they share no point, which the Along and
    // Tangent rows rely on. Moving a point means recomputing the dimension rows.
    p1 = sketch.add_point({0, 0, 0});
    p2 = sketch.add_point({10, 1, 0});
    q1 = sketch.add_point({0, 5, 2});
    q2 = sketch.add_point({3, 12, 2});
    l1 = sketch.add_entity(Entity3::Line{p1, p2}).value();
    l2 = sketch.add_entity(Entity3::Line{q1, q2}).value();
    const auto c = sketch.add_point({30, 0, 0});
    const auto s = sketch.add_point({35, 0, 0});
    const auto t = sketch.add_point({30, 5, 0});
    // A quarter turn of radius 5 from +X to +Y about the centre (30, 0, 0). Its three points are
    // kept only inside the arc.
    arc = sketch.add_entity(Entity3::Arc{c, s, t, {0, 0, 1}}).value();
    // Lies at z = 5, above q1 and q2 at z = 2, so that a distance measured against its normal
    // comes out negative.
    plane = sketch.add_plane({0, 0, 5}, {0, 0, 1}, "Top").value();
    plane2 = sketch.add_plane({0, 0, 0}, {1, 0, 0}, "Side").value();
  }
};

// Loads through set_sketch and fills the selection afterwards. The check has to be an EXPECT,
// because a gtest ASSERT returns without a value and cannot be used in a function that returns an
// editor.
Editor3 editor_on3(const Sketch3& s, std::vector<Selection> picked) {
  Editor3 e = Editor3::new_();
  EXPECT_TRUE(e.set_sketch(s));
  for (const Selection& item : picked) e.selection.insert(item);
  return e;
}

// Each row gets a fresh editor, so no row sees another's selection. An empty expected list means
// the relation does not apply. The lists are compared in order: for On Plane the points come
// before the curve even though the line is picked between them.
TEST(Editor3Relations, WhatEachRelationAddsForASelection) {
  const Scene3 sc;
  const auto P = [](std::uint64_t id) { return Selection::point(id); };
  const auto E = [](std::uint64_t id) { return Selection::entity(id); };
  struct RelationRow3 {
    const char* name;
    std::vector<Selection> picked;
    Relation3 relation;
    // One relation may add several constraints, one for each picked item, as Along does for two
    // lines.
    std::vector<Constraint3> expected;
  };
  const RelationRow3 rows[] = {
      {"two lines parallel", {E(sc.l1), E(sc.l2)}, Relation3::Parallel{}, {C3::Parallel{sc.l1, sc.l2}}},
      {"two lines equal", {E(sc.l1), E(sc.l2)}, Relation3::Equal{}, {C3::Equal{sc.l1, sc.l2}}},
      {"lines not joined are never tangent", {E(sc.l1), E(sc.l2)}, Relation3::Tangent{}, {}},
      {"two lines along X", {E(sc.l1), E(sc.l2)}, Relation3::Along{Axis3::X},
       {C3::Along{sc.l1, Axis3::X}, C3::Along{sc.l2, Axis3::X}}},
      {"line and arc along X", {E(sc.l1), E(sc.arc)}, Relation3::Along{Axis3::X}, {}},
      {"line and point along", {E(sc.l1), P(sc.q1)}, Relation3::Along{Axis3::Y}, {}},
      {"point on line", {E(sc.l2), P(sc.p1)}, Relation3::Coincident{}, {C3::OnCurve{sc.p1, sc.l2}}},
      {"two points", {P(sc.p2), P(sc.q1)}, Relation3::Coincident{}, {C3::Coincident{sc.p2, sc.q1}}},
      {"midpoint", {E(sc.l2), P(sc.p1)}, Relation3::Midpoint{}, {C3::Midpoint{sc.p1, sc.l2}}},
      {"fix skips the origin", {P(0), P(sc.q2)}, Relation3::Fix{}, {C3::Fixed{sc.q2, {3, 12, 2}}}},
      {"fix with a curve", {P(sc.q2), E(sc.l1)}, Relation3::Fix{}, {}},
      {"on plane without a plane", {P(sc.q2)}, Relation3::OnPlane{}, {}},
      {"line parallel to plane", {E(sc.l1), E(sc.plane)}, Relation3::Parallel{}, {C3::ParallelPlane{sc.l1, sc.plane}}},
      {"line perpendicular to plane", {E(sc.l1), E(sc.plane)}, Relation3::Perpendicular{},
       {C3::PerpendicularPlane{sc.l1, sc.plane}}},
      {"line on plane", {E(sc.l1), E(sc.plane)}, Relation3::OnPlane{}, {C3::CurveOnPlane{sc.l1, sc.plane}}},
      {"points and a line on plane", {P(sc.q1), E(sc.l1), P(sc.q2), E(sc.plane)}, Relation3::OnPlane{},
       {C3::PointOnPlane{sc.q1, sc.plane}, C3::PointOnPlane{sc.q2, sc.plane}, C3::CurveOnPlane{sc.l1, sc.plane}}},
      {"plane alone on plane", {E(sc.plane)}, Relation3::OnPlane{}, {}},
      {"two planes", {E(sc.plane), E(sc.plane2), E(sc.l1)}, Relation3::OnPlane{}, {}},
  };
  for (const RelationRow3& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(editor_on3(sc.sketch, row.picked).relations(row.relation), row.expected);
  }
  // Two planes take no relation at all.
  const Editor3 planes = editor_on3(sc.sketch, {E(sc.plane), E(sc.plane2)});
  // Walks the toolbar's own controls rather than a list kept here, so a relation added to the
  // toolbar is checked too. Commands that are not relations are skipped, since some of them may
  // stay enabled.
  for (const Control3& c : planes.controls())
    if (const auto* r = std::get_if<Command3::Relation>(&c.command.kind)) {
      EXPECT_TRUE(planes.relations(r->relation).empty()) << c.label;
      EXPECT_FALSE(c.enabled) << c.label;
    }
  // With a line and a plane, only Parallel, Perpendicular and On Plane apply.
  const Editor3 e = editor_on3(sc.sketch, {E(sc.l1), E(sc.plane)});
  // The relations that must stay empty for this pair; the three that do apply have rows of their
  // own in the table above.
  for (const Relation3& r : {Relation3{Relation3::Coincident{}}, Relation3{Relation3::Along{Axis3::X}},
                             Relation3{Relation3::Tangent{}}, Relation3{Relation3::Equal{}},
                             Relation3{Relation3::Midpoint{}}, Relation3{Relation3::Fix{}}}) {
    SCOPED_TRACE(std::string(r.label()));
    EXPECT_TRUE(e.relations(r).empty());
  }
}

// Parallel is first added through the command, then asked for again with the same two lines still
// picked.
TEST(Editor3Relations, AnAddedRelationIsNotOfferedAgain) {
  const Scene3 sc;
  Editor3 e = editor_on3(sc.sketch, {Selection::entity(sc.l1), Selection::entity(sc.l2)});
  e.command(Command3::Relation{Relation3::Parallel{}});
  // The message is dereferenced only when the check fails, which is when there is one.
  EXPECT_FALSE(e.message) << *e.message;
  EXPECT_EQ(e.undo.size(), 1U);
  EXPECT_TRUE(e.relations(Relation3::Parallel{}).empty());
  // Equal still being offered shows that Parallel vanished because it is already in the sketch,
  // not because the selection was lost.
  EXPECT_FALSE(e.relations(Relation3::Equal{}).empty());
  // A relation that does not apply does nothing, silently.
  e.command(Command3::Relation{Relation3::Midpoint{}});
  EXPECT_FALSE(e.message);
  // Still one step: a command that adds nothing must not leave an empty undo entry.
  EXPECT_EQ(e.undo.size(), 1U);
}

// Checks the constraint with its measured value and the position returned beside it. For two
// points p1 and q2 the difference is (3, 12, 2), so the value is √(9 + 144 + 4) = √157 and the
// position is the midpoint (1.5, 6, 1).
TEST(Editor3Dimensions, WhatSmartDimensionMeasures) {
  Scene3 sc;
  const auto P = [](std::uint64_t id) { return Selection::point(id); };
  const auto E = [](std::uint64_t id) { return Selection::entity(id); };
  using Found = std::optional<std::pair<Constraint3, Vec3>>;
  struct DimensionRow3 {
    const char* name;
    std::vector<Selection> picked;
    // The position is the midpoint for a distance or a length, the arc's start for the radius and
    // the point itself for a plane distance. That distance is signed along the plane's normal: q1
    // at z = 2 against z = 5 gives −3. No value means the selection cannot be dimensioned.
    Found expected;
  };
  const DimensionRow3 rows[] = {
      {"two points", {P(sc.p1), P(sc.q2)}, Found{{C3::Distance{sc.p1, sc.q2, std::sqrt(157.0)}, {1.5, 6, 1}}}},
      {"point and origin", {P(0), P(sc.q1)}, Found{{C3::Distance{0, sc.q1, std::sqrt(29.0)}, {0, 2.5, 1}}}},
      {"line", {E(sc.l1)}, Found{{C3::Length{sc.l1, std::sqrt(101.0)}, {5, 0.5, 0}}}},
      {"arc", {E(sc.arc)}, Found{{C3::Radius{sc.arc, 5.0}, {35, 0, 0}}}},
      {"point above plane", {P(sc.q1), E(sc.plane)}, Found{{C3::PlaneDistance{sc.q1, sc.plane, -3.0}, {0, 5, 2}}}},
      {"missing point and plane", {P(777), E(sc.plane)}, std::nullopt},
      {"two planes", {E(sc.plane), E(sc.plane2)}, std::nullopt},
      {"two points and a plane", {P(sc.p1), P(sc.p2), E(sc.plane)}, std::nullopt},
      {"line and arc", {E(sc.l1), E(sc.arc)}, std::nullopt},
      {"point and line", {P(sc.q1), E(sc.l1)}, std::nullopt},
      {"nothing", {}, std::nullopt},
  };
  for (const DimensionRow3& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(editor_on3(sc.sketch, row.picked).dimension_for_selection(), row.expected);
  }
}

// Both ends of the range are refused, 0 as well as π, while 1° and 179° just inside are accepted.
TEST(Editor3Dimensions, AnglesBetweenLines) {
  // Lines at 179° give that angle; exactly opposite ones measure π, which a dimension may not hold.
  struct AngleRow3 {
    double degrees;
    bool offered;
  };
  for (const AngleRow3 row : {AngleRow3{90.0, true}, AngleRow3{179.0, true}, AngleRow3{1.0, true},
                              AngleRow3{180.0, false}, AngleRow3{0.0, false}}) {
    SCOPED_TRACE(row.degrees);
    Sketch3 s;
    const double t = row.degrees * PI3 / 180.0;
    const auto a = s.add_point({0, 0, 0}), b = s.add_point({10, 0, 0});
    // The second line lies 4 higher, so the two never meet and the angle has to come from their
    // directions alone. At 90° it runs from (0, 0, 4) to (0, 10, 4), up to rounding.
    const auto c = s.add_point({0, 0, 4}), d = s.add_point({10 * std::cos(t), 10 * std::sin(t), 4});
    const auto la = s.add_entity(Entity3::Line{a, b}).value(), lb = s.add_entity(Entity3::Line{c, d}).value();
    Editor3 e = editor_on3(s, {Selection::entity(la), Selection::entity(lb)});
    const auto found = e.dimension_for_selection();
    // Must stop the test on a mismatch, because found is dereferenced below.
    ASSERT_EQ(found.has_value(), row.offered);
    if (!row.offered) continue;
    const auto* angle = std::get_if<C3::Angle>(&found->first.kind);
    ASSERT_NE(angle, nullptr);
    // The constraint holds radians; only the entry's text is in degrees.
    EXPECT_NEAR(angle->value, t, 1e-12);
    e.command(Command3::SmartDimension{});
    ASSERT_TRUE(e.dimension_entry);
    // Formatting the row's own degrees gives the expected text, so the trip through radians and
    // back must not show up in the digits.
    EXPECT_EQ(e.dimension_entry->text, ombric_sketch::sketch3d::editor::format_degrees(row.degrees));
  }
}

// try_add returns a sentence when it refuses and nothing when it accepts. Three kinds of refusal
// follow: a conflict, a redundant constraint and an invalid one.
TEST(Editor3TryAdd, RefusalsLeaveEverythingAsItWas) {
  Scene3 sc;
  // Put into the sketch before loading, so it is not an undo step; the later lengths of 20 and 10
  // are refused against it.
  sc.sketch.add_constraint(C3::Length{sc.l1, 10.0}).value();
  Editor3 e = editor_on3(sc.sketch, {});
  // One accepted change first, so Undo has something before the refusals.
  const auto first = e.try_add(std::vector<Constraint3>{C3::Along{sc.l2, Axis3::Y}});
  ASSERT_FALSE(first) << *first;
  ASSERT_EQ(e.undo.size(), 1U);
  // Copies taken after the accepted change, so the comparisons below cover the sketch, the report
  // and the whole history, not just its size.
  const Sketch3 sketch = e.sketch;
  const auto report = e.report;
  const auto undo = e.undo;

  const auto conflict = e.try_add(std::vector<Constraint3>{C3::Length{sc.l1, 20.0}});
  ASSERT_TRUE(conflict);
  EXPECT_TRUE(conflict->starts_with("This conflicts with the sketch: ")) << *conflict;
  // A reason has to follow the fixed opening words.
  EXPECT_GT(conflict->size(), std::string("This conflicts with the sketch: ").size());
  // The same length again contradicts nothing but adds nothing either, so it gets a different
  // sentence from the conflict.
  EXPECT_EQ(e.try_add(std::vector<Constraint3>{C3::Length{sc.l1, 10.0}}), "This over-defines the sketch");
  // A radius on a line is invalid, and the Along listed before it must not remain: a list is added
  // as a whole or not at all.
  const auto invalid = e.try_add(std::vector<Constraint3>{C3::Along{sc.l1, Axis3::X}, C3::Radius{sc.l1, 3.0}});
  ASSERT_TRUE(invalid);
  // The sentence from validate_constraint is passed on unchanged.
  EXPECT_EQ(*invalid, sketch.validate_constraint(C3::Radius{sc.l1, 3.0}).error());
  EXPECT_EQ(e.sketch, sketch);
  EXPECT_EQ(e.report, report);
  EXPECT_EQ(e.undo, undo);

  // Undo takes back the change before the refusals.
  e.command(Command3::Undo{});
  // Compared with a freshly loaded editor instead of the raw sketch, so whatever loading does to a
  // sketch is the same on both sides.
  EXPECT_EQ(e.sketch, editor_on3(sc.sketch, {}).sketch);
}

// With l1 held along X and l2 along Y, the two cannot also be parallel. Unlike a relation that
// does not apply, this one is tried and refused, so the user gets a message.
TEST(Editor3TryAdd, ARefusedRelationCommandShowsItsSentence) {
  Scene3 sc;
  sc.sketch.add_constraint(C3::Along{sc.l1, Axis3::X}).value();
  sc.sketch.add_constraint(C3::Along{sc.l2, Axis3::Y}).value();
  Editor3 e = editor_on3(sc.sketch, {Selection::entity(sc.l1), Selection::entity(sc.l2)});
  const Sketch3 before = e.sketch;
  e.command(Command3::Relation{Relation3::Parallel{}});
  ASSERT_TRUE(e.message);
  EXPECT_TRUE(e.message->starts_with("This conflicts with the sketch: ")) << *e.message;
  EXPECT_EQ(e.sketch, before);
  EXPECT_TRUE(e.undo.empty());
}

TEST(Editor3Controls, OrderKeysAndEnabling) {
  const Scene3 sc;
  Editor3 e = editor_on3(sc.sketch, {Selection::entity(sc.l1), Selection::entity(sc.l2)});
  e.tool = Tool3::Spline;
  const std::vector<Control3> controls = e.controls();
  // Has to stop the test if it fails, because the loop indexes labels, which holds 34 entries, by
  // the number of controls.
  ASSERT_EQ(controls.size(), 34U);
  const char* labels[] = {"Select", "Line", "Centerline", "Centerpoint Arc", "3 Point Arc", "Tangent Arc", "Spline",
                          "Point", "Trim Entities", "Extend Entities", "Split Entities", "Sketch Fillet",
                          "Coincident", "Along X", "Along Y", "Along Z", "Parallel", "Perpendicular", "Equal",
                          "Midpoint", "On Plane", "Tangent", "Fix", "Smart Dimension", "Undo", "Redo",
                          "Next Plane (Tab)", "Finish", "Delete", "Construction", "Draw On Plane", "Bend Radius",
                          "Select Other", "Fully Define Sketch"};
  for (std::size_t i = 0; i < controls.size(); ++i) {
    SCOPED_TRACE(labels[i]);
    const Control3& c = controls[i];
    EXPECT_EQ(c.label, labels[i]);
    EXPECT_EQ(c.command.label(), labels[i]);
    EXPECT_EQ(c.section, i < 12 ? ControlSection3::Tools : i < 23 ? ControlSection3::Relations
                                                                  : ControlSection3::Actions);
    // Index 6 is Spline, the tool set above, and no other control may show as active.
    EXPECT_EQ(c.active, i == 6);
    // A control's key runs its command.
    if (c.key) {
      // This also keeps keys unique: if two controls with different commands shared a key, one of
      // them would fail here.
      EXPECT_EQ(Command3::from_shortcut(*c.key), c.command);
    }
    // The kind mirrors the command.
    EXPECT_EQ(c.kind.kind.index() == 1, std::holds_alternative<Command3::Relation>(c.command.kind));
  }
  const auto key = [&](std::size_t i) { return controls[i].key; };
  EXPECT_EQ(key(2), (Shortcut3{U'l', true, false, false}));
  EXPECT_EQ(key(4), std::nullopt);
  EXPECT_EQ(key(23), (Shortcut3{U'd'}));
  EXPECT_EQ(key(25), (Shortcut3{U'z', true, true, false}));
  EXPECT_EQ(key(29), (Shortcut3{U'x'}));
  // None of the eleven relations has a key.
  for (std::size_t i = 12; i < 23; ++i) EXPECT_FALSE(controls[i].key);

  // One digit for each control from index 12 on: eleven relations, then eleven actions. For the
  // two lines, the relations read 0 for Coincident, 1 from Along X through Equal, and 0 from
  // Midpoint through Fix.
  const auto enabled = [](const std::vector<Control3>& cs) {
    std::string out;
    for (std::size_t i = 12; i < cs.size(); ++i) out += cs[i].enabled ? '1' : '0';
    return out;
  };
  // Two lines: Coincident… Fix, then the actions (Smart Dimension … Fully Define).
  EXPECT_EQ(enabled(controls), "01111110000" "10010110001");
  Editor3 empty = Editor3::new_();
  // With nothing drawn or picked, only Next Plane is enabled.
  EXPECT_EQ(enabled(empty.controls()), "00000000000" "00010000000");
  empty.start = Target3::Position{{1, 2, 3}};
  // Index 27 is Finish, which a line start alone is enough to enable.
  EXPECT_TRUE(empty.controls()[27].enabled);
}

}  // namespace sketch3d_editor_selection_test
