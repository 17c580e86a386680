// Geometry held by the host: the edit guard, refreshing, replacing, lost marks, unlinking, attaching,
// and the queries on held points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ombric_sketch/linked.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/profile.hpp"
#include "support/numbers.hpp"

namespace ombric_sketch::model {
namespace {

using Ids = std::vector<std::uint64_t>;

// Ids are handed out in sequence and points come before their entity, which is how the literal ids
// in the trailing comments arise. Id 0 is the origin and counts as held without any linked entity
// using it.
TEST(Linked, HeldPointsAreTheOriginAndPointsOfLinkedEntities) {
  Sketch s;
  const auto held = s.add_line(0, 0, 1, 0);   // points 1, 2
  const auto free = s.add_line(1, 0, 2, 2);   // points 4, 5
  const auto circle = s.add_circle(5, 5, 1);  // point 7
  s.linked = {held, circle, 99};              // a flag without an entity is passed over
  EXPECT_TRUE(s.is_linked_point(0));
  EXPECT_TRUE(s.is_linked_point(1));
  EXPECT_TRUE(s.is_linked_point(2));
  EXPECT_TRUE(s.is_linked_point(7));
  EXPECT_FALSE(s.is_linked_point(4));
  EXPECT_FALSE(s.is_linked_point(5));
  // The value here is 6, the id of the line itself, so an entity id is not mistaken for a point
  // id.
  EXPECT_FALSE(s.is_linked_point(free));
  EXPECT_FALSE(s.is_linked_point(1234));
  // A point shared with a free line is held all the same.
  s.entities.insert(free, Entity::Line{2, 5});
  EXPECT_TRUE(s.is_linked_point(2));
}

using G = linked::LinkedGeometry;

// A linked line 3 (points 1, 2), a free line 6 (points 4, 5), a linked circle 8 (centre 7, radius 2),
// a linked arc 12 (centre 9, start 10, end 11) and a linked quadratic spline 16 (points 13 to 15).
Sketch held() {
  // The tests below use the resulting ids as literals, so the order of these calls matters: an
  // insertion in the middle would shift every later id. The last id taken is 16, so the next thing
  // added gets 17.
  Sketch s;
  s.add_line(0, 0, 10, 0);
  s.add_line(0, 5, 10, 5);
  s.add_circle(20, 0, 2);
  s.add_arc(30, 0, 33, 0, 30, 3);
  s.add_spline(2, {0, 0, 0, 1, 1, 1}, {{40, 0}, {41, 1}, {42, 0}}).value();
  s.linked = {3, 8, 12, 16};
  return s;
}

// The guard is called on the edited sketch with the earlier state as its argument. Two refusals
// are told apart: a change to which existing entities are flagged, and a change to the geometry of
// a flagged entity, which names its id.
TEST(Linked, GuardRefusesEveryChangeOfHeldGeometry) {
  const Sketch before = held();
  const std::string status = "Only the host can change linked geometry status";
  const std::string line_changed = "Linked entity #3 can only be changed by its host";
  struct Case {
    const char* what;
    void (*edit)(Sketch&);
    std::string why;  // empty: the edit passes
  };
  const Case cases[] = {
      {"a dimension on a linked line",
       [](Sketch& s) {
         s.add_constraint(Constraint::Length{3, 10}).value();
       },
       ""},
      {"a free point moved", [](Sketch& s) { s.points.get_mut(4)->x += 3; }, ""},
      {"the lost set changed", [](Sketch& s) { s.lost.insert(8); }, ""},
      {"a new entity marked linked", [](Sketch& s) { s.linked.insert(s.add_line(1, 1, 2, 2)); }, ""},
      {"a linked end moved by 1e-12", [](Sketch& s) { s.points.get_mut(2)->x += 1e-12; }, line_changed},
      {"a linked end set to NaN", [](Sketch& s) { s.points.get_mut(1)->y = NAN; }, line_changed},
      {"a linked end removed",
       [](Sketch& s) { s.points.ids.erase(s.points.ids.begin()), s.points.values.erase(s.points.values.begin()); },
       line_changed},
      {"a linked entity removed, its flag kept",
       [](Sketch& s) {
         s.entities.ids.erase(s.entities.ids.begin()), s.entities.values.erase(s.entities.values.begin());
       },
       line_changed},
      {"a linked entity removed with its flag",
       [](Sketch& s) {
         // Same removal as above, but with the flag gone too the linked set itself differs, so the
         // general status message is expected instead of the one naming #3.
         s.entities.ids.erase(s.entities.ids.begin()), s.entities.values.erase(s.entities.values.begin());
         s.linked.erase(3);
       },
       status},
      {"a linked circle resized", [](Sketch& s) { s.entities.get_mut(8)->as<Entity::Circle>()->radius = 2.5; },
       "Linked entity #8 can only be changed by its host"},
      {"a linked line reversed",
       [](Sketch& s) {
         // Inserting under an id already in use overwrites the entity. Both points stay where they
         // are, yet swapping the ends still counts as a change.
         s.entities.insert(3, Entity::Line{2, 1});
       },
       line_changed},
      {"an existing line marked linked", [](Sketch& s) { s.linked.insert(6); }, status},
      {"a linked flag dropped", [](Sketch& s) { s.linked.erase(16); }, status},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case keeps one edit from leaking into the next.
    Sketch after = before;
    c.edit(after);
    const auto got = after.validate_user_edit(before);
    if (c.why.empty()) {
      EXPECT_TRUE(got.has_value()) << c.what << ": " << (got ? "" : got.error());
    } else {
      EXPECT_EQ(got, std::unexpected(c.why)) << c.what;
    }
  }

  // Without linked geometry anything goes.
  Sketch plain;
  plain.add_line(0, 0, 1, 0);
  // The edit here is the deletion of a whole free line: the state after is empty and the state
  // before holds the line.
  EXPECT_TRUE(Sketch{}.validate_user_edit(plain).has_value());
  // A NaN coordinate is never equal to itself, so a linked point holding one counts as moved.
  Sketch nan = before;
  // Point 13 is the first control point of spline 16, hence the id in the message.
  nan.points.get_mut(13)->x = NAN;
  EXPECT_EQ(nan.validate_user_edit(nan),
            std::unexpected(std::string("Linked entity #16 can only be changed by its host")));
  // A point missing on both sides is no change.
  Sketch gone = before;
  gone.points.ids.erase(gone.points.ids.begin());
  gone.points.values.erase(gone.points.values.begin());
  EXPECT_TRUE(gone.validate_user_edit(gone).has_value());
  Sketch dangling = before;
  // Both sides carry the same flag set, so this is no status change. The guard still refuses a
  // flag that has no entity, unlike is_linked_point, which skips it.
  dangling.linked.insert(99);
  EXPECT_EQ(dangling.validate_user_edit(dangling),
            std::unexpected(std::string("Linked flag references missing geometry")));
}

// A refresh writes new coordinates into the points an entity already has, keeping its ids. Any
// refusal must leave the sketch exactly as it was, which the comparison with the base checks after
// each case.
TEST(Linked, RefreshMovesOneEntityOrRefuses) {
  const Sketch base = held();
  // The braces fill the spline directly instead of going through new_, so unusable weights or too
  // few points can reach the refresh. Six knots at degree 2 call for 6 - 2 - 1 = 3 control points.
  auto quadratic = [](std::vector<Vec2> pts, std::vector<double> w = {}) {
    return G(G::Spline{spline::BSplineN<Vec2>{{0, 0, 0, 1, 1, 1}, std::move(pts), std::move(w), 2}});
  };
  struct Case {
    std::uint64_t id;
    G shape;
    std::string why;
  };
  // Several rows sit near a limit. A length or radius of exactly 1e-9 is still too small, and arc
  // radii of 1 and 1 + 2e-7 differ by more than the allowed 1e-7. The knots 0, 0, 1, 1, 1, 1
  // repeat the first value twice, where a clamped quadratic needs three.
  const Case refused[] = {
      {6, G::Line{{0, 0}, {1, 0}}, "Only linked geometry can be refreshed"},
      {3, G::Circle{{0, 0}, 1}, "Linked refresh must preserve the entity type"},
      {12, G::Line{{0, 0}, {1, 0}}, "Linked refresh must preserve the entity type"},
      {3, G::Line{{0, 0}, {1e-9, 0}}, "Linked line must have nonzero length"},
      {3, G::Line{{0, 0}, {INFINITY, 0}}, "Linked line must have nonzero length"},
      {8, G::Circle{{0, 0}, 1e-9}, "Linked circle radius must be positive and finite"},
      {8, G::Circle{{0, 0}, INFINITY}, "Linked circle radius must be positive and finite"},
      {8, G::Circle{{NAN, 0}, 1}, "Linked geometry coordinates must be finite"},
      {12, G::Arc{{0, 0}, {1, 0}, {0, 1 + 2e-7}}, "Linked arc endpoints must have equal positive radii"},
      {12, G::Arc{{0, 0}, {0, 0}, {0, 0}}, "Linked arc endpoints must have equal positive radii"},
      {16, quadratic({{0, 0}, {1, 1}}), "Linked refresh must preserve the entity type"},
      {16, G::Spline{spline::BSplineN<Vec2>{{0, 0, 1, 1, 1, 1}, {{0, 0}, {1, 1}, {2, 0}}, {}, 2}},
       "Spline knots must be clamped with a nonzero domain"},
      {16, quadratic({{0, 0}, {1, 1}, {2, 0}}, {1, -1, 1}), "Spline weights must be finite and positive"},
  };
  for (const auto& c : refused) {
    Sketch s = base;
    EXPECT_EQ(s.refresh_linked_entity(c.id, c.shape), std::unexpected(c.why)) << c.id << " " << c.why;
    EXPECT_EQ(s, base);
  }

  Sketch s = base;
  // A length of about 2e-9 is just above the refused 1e-9, so together the two cases bracket the
  // limit.
  ASSERT_TRUE(s.refresh_linked_entity(3, G::Line{{1, 1}, {2e-9 + 1, 1}}).has_value());
  EXPECT_EQ(s.line(3), (std::pair{Vec2{1, 1}, Vec2{1 + 2e-9, 1}}));
  ASSERT_TRUE(s.refresh_linked_entity(8, G::Circle{{5, 5}, 3}).has_value());
  EXPECT_EQ(s.round(8), (std::pair{Vec2{5, 5}, 3.0}));
  // Radii 2e-7 and 1e-7 differ by exactly the allowed 1e-7.
  ASSERT_TRUE(s.refresh_linked_entity(12, G::Arc{{0, 0}, {2e-7, 0}, {0, 1e-7}}).has_value());
  EXPECT_EQ(s.point(11), (Vec2{0, 1e-7}));
  // Equal weights are dropped; the knots are the new ones.
  ASSERT_TRUE(s.refresh_linked_entity(
                   16, G::Spline{spline::BSplineN<Vec2>{{0, 0, 0, 2, 2, 2}, {{0, 0}, {1, 2}, {2, 0}}, {3, 3, 3}, 2}})
                  .has_value());
  // The entity keeps its control point ids 13 to 15, and the new positions go into those points.
  // Anything that refers to them by id therefore stays attached.
  EXPECT_EQ(s.entities[16], Entity(Entity::Spline{{0, 0, 0, 2, 2, 2}, {13, 14, 15}, {}, 2}));
  EXPECT_EQ(s.point(14), (Vec2{1, 2}));
  // A refresh adds no lost mark; the set was empty before and stays so.
  EXPECT_EQ(s.lost, base.lost);

  // A line held at the origin may only keep the origin there.
  Sketch o;
  o.points.insert(1, {5, 0});
  o.entities.insert(2, Entity::Line{0, 1});
  // Inserting entries by hand does not go through the add functions, so the next id is set past
  // the highest one used.
  o.next_id = 3;
  o.linked = {2};
  Sketch moved = o;
  // The origin is compared exactly, with no tolerance: even an offset of 1e-300 is refused.
  EXPECT_EQ(moved.refresh_linked_entity(2, G::Line{{1e-300, 0}, {6, 0}}),
            std::unexpected(std::string("Linked refresh cannot move the origin")));
  EXPECT_EQ(moved, o);
  ASSERT_TRUE(moved.refresh_linked_entity(2, G::Line{{0, 0}, {6, 0}}).has_value());
  EXPECT_EQ(moved.point(1), (Vec2{6, 0}));
  // A closed spline's shared end point takes one position only.
  Sketch closed;
  // Seven knots at degree 2 mean four control points, but only three positions are given: the
  // fourth control point is the first one again, under the same id.
  const auto loop = closed
                        .add_closed_spline(2, {0, 0, 0, 1, 2, 2, 2},
                                           {
                                               {0, 0},
                                               {1, 1},
                                               {2, 0},
                                           })
                        .value();
  closed.linked = {loop};
  const Sketch closed_before = closed;
  // The new curve puts that shared point at (0, 0) as its first control point and at (0, 1) as its
  // last, which one point cannot satisfy.
  EXPECT_EQ(closed.refresh_linked_entity(loop, G::Spline{spline::BSplineN<Vec2>{
                                                   {0, 0, 0, 1, 2, 2, 2}, {{0, 0}, {1, 1}, {2, 0}, {0, 1}}, {}, 2}}),
            std::unexpected(std::string("Repeated spline control point needs one position")));
  EXPECT_EQ(closed, closed_before);
  // A missing point.
  Sketch broken;
  broken.points.insert(1, {0, 0});
  // The line's second end, point 7, was not inserted.
  broken.entities.insert(2, Entity::Line{1, 7});
  broken.next_id = 3;
  broken.linked = {2};
  EXPECT_EQ(broken.refresh_linked_entity(2, G::Line{{0, 0}, {1, 0}}),
            std::unexpected(std::string("Entity references missing point")));
  Sketch dangling = base;
  dangling.linked.insert(99);
  EXPECT_EQ(dangling.refresh_linked_entity(99, G::Line{{0, 0}, {1, 0}}),
            std::unexpected(std::string("Linked flag references missing geometry")));
}

using C2 = profile::Curve2;
using ::support::PI;

// Curves are matched to entities by position in the two lists, and either all are taken or none. A
// refusal also reports the constraints that depend on the requested entities, so the caller can
// tell what is affected.
TEST(Linked, ReplaceTakesNewCurvesInOneGo) {
  Sketch base = held();
  const auto on_line = base.add_constraint(Constraint::Horizontal{3}).value();
  const auto on_free = base.add_constraint(Constraint::Horizontal{6}).value();
  const auto at_end = base.add_constraint(Constraint::Coincident{2, 5}).value();
  const Ids deps{on_line, at_end};
  // Everything on the requested entities, the free line 6 included.
  const Ids with_free{on_line, on_free, at_end};
  struct Case {
    Ids ids;
    std::vector<C2> curves;
    std::string why;
  };
  // An arc is given by centre, radius, start angle and signed sweep. A full turn of 2 * PI fits a
  // circle but not an arc entity, while 6.28 falls about 0.003 short of a full turn and so does
  // not fit a circle. The last row shows a refresh refusal passed on with the entity's id in
  // front.
  const Case refused[] = {
      {{3}, {C2::Line{{0, 0}, {1, 0}}, C2::Line{{0, 0}, {1, 0}}}, "1 linked entities but 2 new curves"},
      {{3, 6}, {C2::Line{{0, 0}, {1, 0}}, C2::Line{{0, 0}, {1, 0}}}, "#6 is not linked geometry"},
      {{3, 12}, {C2::Line{{0, 0}, {1, 0}}, C2::Arc{{30, 0}, 3, 0, 2 * PI}}, "#12 cannot take the new curve's kind"},
      {{3, 8}, {C2::Line{{0, 0}, {1, 0}}, C2::Arc{{20, 0}, 2, 0, 6.28}}, "#8 cannot take the new curve's kind"},
      {{3}, {C2::Arc{{0, 0}, 1, 0, 1}}, "#3 cannot take the new curve's kind"},
      {{3}, {C2::Line{{0, 0}, {0, 1e-10}}}, "#3: Linked line must have nonzero length"},
  };
  for (const auto& c : refused) {
    Sketch s = base;
    // The dependents are gathered over all requested ids, not just the one that failed. Entities 8
    // and 12 have no constraints here, so they add nothing to the list.
    const Ids want = std::ranges::find(c.ids, 6) != c.ids.end() ? with_free : deps;
    EXPECT_EQ(s.replace_linked(c.ids, c.curves), std::unexpected(linked::LinkedMismatch{c.why, want})) << c.why;
    EXPECT_EQ(s, base);
  }

  Sketch s = base;
  // The line given end-first is stored start-first (closer to its ends as they were); the clockwise
  // arc becomes the counter-clockwise one over the same points; the circle takes a full turn either way.
  const std::vector<C2> curves{C2::Line{{11, 1}, {1, 1}}, C2::Arc{{30, 0}, 4, PI / 2, -PI / 2},
                               C2::Arc{{21, 0}, 2.5, 1, -2 * PI}};
  // The ids are deliberately out of ascending order, and each must get the curve at its own
  // position.
  const Ids ids{3, 12, 8};
  ASSERT_TRUE(s.replace_linked(ids, curves).has_value());
  // The old ends are (0, 0) and (10, 0). As given, the new ends lie about 11.0 and 9.1 away from
  // them; reversed, about 1.4 each, so the reversed order is stored.
  EXPECT_EQ(s.line(3), (std::pair{Vec2{1, 1}, Vec2{11, 1}}));
  // The given arc starts at (30, 4) and sweeps a quarter turn clockwise to (34, 0). Stored
  // counter-clockwise, it starts at (34, 0) and ends at (30, 4). The points come from sines and
  // cosines, so they are compared with a tolerance.
  EXPECT_NEAR(s.point(10)->distance({34, 0}), 0, 1e-12);
  EXPECT_NEAR(s.point(11)->distance({30, 4}), 0, 1e-12);
  EXPECT_EQ(s.round(8), (std::pair{Vec2{21, 0}, 2.5}));
  EXPECT_TRUE(s.validate().has_value());

  // A tie of the two sums keeps the curve's direction.
  Sketch tie = base;
  // Both old ends are the same distance, about 7.07, from both new ends, so neither order is
  // closer.
  ASSERT_TRUE(tie.replace_linked(Ids{3}, {C2::Line{{5, 5}, {5, -5}}}).has_value());
  EXPECT_EQ(tie.line(3), (std::pair{Vec2{5, 5}, Vec2{5, -5}}));

  // A spline given from its far end is reversed onto the entity's ends.
  Sketch sp = base;
  const auto curve = spline::BSplineN<Vec2>::new_(2, {0, 0, 0, 1, 1, 1}, {{42, 1}, {41, 3}, {40, 1}}).value();
  ASSERT_TRUE(sp.replace_linked(Ids{16}, {C2::Spline{curve}}).has_value());
  // The control points run from x = 42 to x = 40, while the entity's ends were at 40 and 42. After
  // reversal point 13 takes the last given position and point 15 the first.
  EXPECT_EQ(sp.point(13), (Vec2{40, 1}));
  EXPECT_EQ(sp.point(15), (Vec2{42, 1}));
  // Of another degree it does not fit.
  const auto cubic =
      spline::BSplineN<Vec2>::new_(3, {0, 0, 0, 0, 1, 1, 1, 1}, {{40, 0}, {41, 1}, {42, 1}, {43, 0}}).value();
  Sketch sp3 = base;
  // No constraint touches spline 16 or its points, so the list of dependents is empty.
  EXPECT_EQ(sp3.replace_linked(Ids{16}, {C2::Spline{cubic}}),
            std::unexpected(linked::LinkedMismatch{"#16 cannot take the new curve's kind", {}}));
}

TEST(Linked, ReplaceRefusesCurvesThatPullASharedCornerApart) {
  Sketch s;
  s.points.insert(1, {0, 0});
  s.points.insert(2, {10, 0});
  s.points.insert(3, {10, 10});
  s.entities.insert(4, Entity::Line{1, 2});
  s.entities.insert(5, Entity::Line{2, 3});
  s.next_id = 6;
  s.linked = {4, 5};
  const Sketch before = s;
  // Each curve fits its own line, but the first puts point 2 at (10, 0) and the second at (10, 1).
  // The conflict shows up only when the curves are looked at together.
  EXPECT_EQ(s.replace_linked(Ids{4, 5}, {C2::Line{{0, 0}, {10, 0}}, C2::Line{{10, 1}, {10, 10}}}),
            std::unexpected(linked::LinkedMismatch{"#4: new curves disagree on a shared point", {}}));
  EXPECT_EQ(s, before);
  // Both curves now agree on (10, 1), so the shared corner moves once and both lines follow it.
  ASSERT_TRUE(s.replace_linked(Ids{4, 5}, {C2::Line{{0, 0}, {10, 1}}, C2::Line{{10, 1}, {10, 10}}}).has_value());
  EXPECT_EQ(s.point(2), (Vec2{10, 1}));
}

TEST(Linked, LostMarksOnlyOnLinkedGeometry) {
  Sketch s = held();
  ASSERT_TRUE(s.set_lost(8, true).has_value());
  EXPECT_EQ(s.lost, (std::set<std::uint64_t>{8}));
  ASSERT_TRUE(s.set_lost(8, false).has_value());
  EXPECT_TRUE(s.lost.empty());
  const Sketch before = s;
  // The message names the kind when the entity exists and falls back to "Entity" when the id is
  // unknown.
  EXPECT_EQ(s.set_lost(6, true), std::unexpected(std::string("Line 6 is not projected geometry")));
  EXPECT_EQ(s.set_lost(77, true), std::unexpected(std::string("Entity 77 is not projected geometry")));
  EXPECT_EQ(s, before);
}

TEST(Linked, UnlinkKeepsGeometryInPlaceWithFixedRelations) {
  // Four linked lines sharing their corners: one fixed relation per corner.
  Sketch rect;
  for (const Vec2 p : {Vec2{0, 0}, Vec2{4, 0}, Vec2{4, 3}, Vec2{0, 3}}) rect.add_point(p.x, p.y);
  // The points are 1 to 4 and the lines get ids 5 to 8. The remainder closes the loop: for i = 3
  // the line runs from point 4 to 1 + 4 % 4 = 1.
  for (std::uint64_t i = 0; i < 4; ++i) rect.entities.insert(rect.id(), Entity::Line{1 + i, 1 + (i + 1) % 4});
  rect.linked = {5, 6, 7, 8};
  rect.lost = {6};
  const auto added = rect.unlink_in_place(Ids{5, 6, 7, 8});
  ASSERT_TRUE(added.has_value());
  // The four lines have eight ends but only four distinct points, so each corner is fixed once.
  // The returned ids are those of the new constraints.
  EXPECT_EQ(*added, (Ids{9, 10, 11, 12}));
  EXPECT_EQ(rect.constraints[9], Constraint(Constraint::Fixed{1, 0, 0}));
  EXPECT_EQ(rect.constraints[10], Constraint(Constraint::Fixed{2, 4, 0}));
  EXPECT_EQ(rect.constraints[12], Constraint(Constraint::Fixed{4, 0, 3}));
  EXPECT_TRUE(rect.linked.empty());
  EXPECT_TRUE(rect.lost.empty());

  // One of two linked lines sharing a corner: only its free end is fixed.
  Sketch pair;
  for (const Vec2 p : {Vec2{0, 0}, Vec2{4, 0}, Vec2{4, 3}}) pair.add_point(p.x, p.y);
  pair.entities.insert(pair.id(), Entity::Line{1, 2});
  pair.entities.insert(pair.id(), Entity::Line{2, 3});
  pair.linked = {4, 5};
  ASSERT_EQ(pair.unlink_in_place(Ids{4}), Ids{6});
  EXPECT_EQ(pair.constraints[6], Constraint(Constraint::Fixed{1, 0, 0}));

  // A circle: its centre fixed and its radius dimensioned.
  Sketch s = held();
  ASSERT_EQ(s.unlink_in_place(Ids{8}), (Ids{17, 18}));
  EXPECT_EQ(s.constraints[17], Constraint(Constraint::Fixed{7, 20, 0}));
  EXPECT_EQ(s.constraints[18], Constraint(Constraint::Radius{8, 2}));
  EXPECT_TRUE(s.validate().has_value());

  const Sketch before = held();
  const std::pair<Ids, std::string> refused[] = {
      {{3, 6}, "Line 6 is not projected geometry"},
      {{3, 3}, "Line 3 is not projected geometry"},
      {{404}, "Entity 404 is not projected geometry"},
  };
  for (const auto& [ids, why] : refused) {
    Sketch t = before;
    EXPECT_EQ(t.unlink_in_place(ids), std::unexpected(why));
    EXPECT_EQ(t, before);
  }
  Sketch dangling = before;
  dangling.linked.insert(99);
  const Sketch dangling_before = dangling;
  // Id 99 carries a flag but no entity, so its message differs from that for 404, which has
  // neither.
  EXPECT_EQ(dangling.unlink_in_place(Ids{99}), std::unexpected(std::string("Linked flag references missing geometry")));
  EXPECT_EQ(dangling, dangling_before);
}

// The returned id is that of the constraint attach created. Ends and centres are tried before the
// curve, so a point near one of them becomes coincident with it even if it also lies on the curve.
TEST(Linked, AttachTiesAPointToAnEndOrOntoTheCurve) {
  Sketch s;
  const auto line = s.add_line(0, 0, 10, 0);                                          // 1, 2, 3
  const auto circle = s.add_circle(20, 0, 2);                                         // 4, 5
  const auto arc = s.add_arc(30, 0, 33, 0, 30, 3);                                    // 6..9
  const auto sp = *s.add_spline(2, {0, 0, 0, 1, 1, 1}, {{40, 0}, {41, 2}, {42, 0}});  // 10..13
  const auto el = *s.add_ellipse({60, 0}, {65, 0}, 2);                                // 14, 15, 16
  const auto text = s.id();
  s.entities.insert(text, Entity::Text{"Hi", "", {}, 0, 0, 5});
  struct Case {
    Vec2 at;
    std::uint64_t entity;
    Constraint want;
  };
  // This id is far above those handed out so far, so the inserted point cannot clash with the
  // constraint that attach adds.
  const std::uint64_t p = 1000;
  // The offsets are a thousandth or less: 0.0005 from the line's end gives a coincidence, and
  // 0.0009 off its middle still counts as on the line. The spline passes through (41, 1) at its
  // middle, since 0.25 * 0 + 0.5 * 2 + 0.25 * 0 = 1. An ellipse uses the same relation as a
  // circle.
  const Case cases[] = {
      {{10.0005, 0}, line, Constraint::Coincident{p, 2}},
      {{5, 0.0009}, line, Constraint::OnLine{p, line}},
      {{20, 0.0005}, circle, Constraint::Coincident{p, 4}},
      {{20, 2.0005}, circle, Constraint::OnCircle{p, circle}},
      {{30, 3.0003}, arc, Constraint::Coincident{p, 8}},
      {{30 + 3 * std::cos(1.0), 3 * std::sin(1.0)}, arc, Constraint::OnCircle{p, arc}},
      {{42, 0}, sp, Constraint::Coincident{p, 12}},
      {{41, 1}, sp, Constraint::OnSpline{p, sp}},
      {{60, 2}, el, Constraint::OnCircle{p, el}},
  };
  for (const auto& c : cases) {
    Sketch t = s;
    t.points.insert(p, c.at);
    const auto id = t.attach(p, c.entity);
    ASSERT_TRUE(id.has_value()) << c.at.debug() << " " << id.error();
    EXPECT_EQ(t.constraints[*id], c.want) << c.at.debug();
  }
  // The origin is a point like any other; a candidate that is the point itself is passed over.
  Sketch t = s;
  EXPECT_EQ(t.constraints[*t.attach(0, line)], Constraint(Constraint::Coincident{0, 1}));
  // Point 1 is itself an end of the line and the other end is 10 away, so what remains is the
  // relation to the curve.
  EXPECT_EQ(t.constraints[*t.attach(1, line)], Constraint(Constraint::OnLine{1, line}));

  t = s;
  t.points.insert(p, {50, 50});
  const Sketch before = t;
  EXPECT_EQ(t.attach(p, line),
            std::unexpected(std::string("the point at (50.00, 50.00) is not on the horizontal line (10.00 mm)")));
  EXPECT_EQ(t.attach(p, text), std::unexpected(std::string("the point at (50.00, 50.00) is not on the text \"Hi\"")));
  EXPECT_EQ(t.attach(p + 1, line), std::unexpected(std::string("Attach references a missing point")));
  EXPECT_EQ(t.attach(p, 5555), std::unexpected(std::string("Attach references missing geometry")));
  EXPECT_EQ(t, before);
}

TEST(Linked, HandlesAndDependents) {
  Sketch s = held();
  // For an arc the handle is its start point, not its centre; a circle, which has no ends, uses
  // its centre. Lines and splines use their first point.
  EXPECT_EQ(s.reattach_handle(12), (Vec2{33, 0}));
  EXPECT_EQ(s.reattach_handle(3), (Vec2{0, 0}));
  EXPECT_EQ(s.reattach_handle(8), (Vec2{20, 0}));
  EXPECT_EQ(s.reattach_handle(16), (Vec2{40, 0}));
  EXPECT_EQ(s.reattach_handle(404), std::nullopt);
  Sketch o;
  // The sketch stores no points at all, yet a centre with id 0 resolves to the origin, while the
  // missing centre 7 gives no handle.
  o.entities.insert(1, Entity::Circle{0, 1});
  o.entities.insert(2, Entity::Circle{7, 1});
  EXPECT_EQ(o.reattach_handle(1), (Vec2{0, 0}));
  EXPECT_EQ(o.reattach_handle(2), std::nullopt);

  const auto on_line = s.add_constraint(Constraint::Length{3, 10}).value();
  s.add_constraint(Constraint::Horizontal{6}).value();
  const auto corner = s.add_constraint(Constraint::Coincident{2, 5}).value();
  const auto circles = s.add_constraint(Constraint::Equal{8, 12}).value();
  EXPECT_EQ(s.linked_dependents(Ids{3}), (Ids{on_line, corner}));
  // The result follows the constraints' order, not the order of the requested ids: entity 12 is
  // asked for first but its constraint comes last.
  EXPECT_EQ(s.linked_dependents(Ids{12, 3}), (Ids{on_line, corner, circles}));
  EXPECT_EQ(s.linked_dependents(Ids{}), Ids{});
}

}  // namespace
}  // namespace ombric_sketch::model
