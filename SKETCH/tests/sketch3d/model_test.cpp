// The 3D sketch document: id allocation, additions that refuse without a trace, removals with their
// cascades, lookups, joined ends, and every validation sentence.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "ombric_sketch/sketch3d/linked/geometry.hpp"
#include "ombric_sketch/sketch3d/model.hpp"
#include "sketch3d/random_sketch3.hpp"
#include "support/numbers.hpp"

namespace ombric_sketch::sketch3d::model {
namespace {

using C = Constraint3;
using linked::LinkedGeometry3;
using ::support::INF;
constexpr double NaN = ::support::NOT_A_NUMBER;

// Points 1 (10, 0, 0), 2 (10, 10, 0), 3 (0, 10, 0), 4 (5, 5, 5) and 5 (0, 0, 20); line 6 from the origin
// to 1, line 7 from 2 to 3, arc 8 about 4 from 1 to 2, spline 9 through 2, 3, 5; plane 10 (z = 0), a
// curved face 11 linked by key 1, plane 12 linked by key 2.
Sketch3 fixture() {
  // The order of these additions is what gives each item its id, and the tables below spell those
  // ids out as plain numbers. Anything inserted in between shifts them all; the next free id
  // afterwards is 13.
  Sketch3 s;
  s.add_point({10, 0, 0});
  s.add_point({10, 10, 0});
  s.add_point({0, 10, 0});
  s.add_point({5, 5, 5});
  s.add_point({0, 0, 20});
  EXPECT_EQ(s.add_entity(Entity3::Line{0, 1}), 6);
  EXPECT_EQ(s.add_entity(Entity3::Line{2, 3}), 7);
  // The centre lies at z = 5 and both ends at z = 0, with a +z normal: the validation at the end
  // accepts this, so it does not ask the centre to lie in the plane of the ends.
  EXPECT_EQ(s.add_entity(Entity3::Arc{4, 1, 2, {0, 0, 1}}), 8);
  // Three control points of degree 2 need 3 + 2 + 1 = 6 knots. The empty weight list means the
  // spline is not rational.
  EXPECT_EQ(s.add_entity(Entity3::Spline{{0, 0, 0, 1, 1, 1}, {2, 3, 5}, {}, 2}), 9);
  EXPECT_EQ(s.add_plane({0, 0, 0}, {0, 0, 1}, "Top"), 10);
  // Link keys and geometry ids are numbered separately: key 1 is free here although point 1
  // exists, and the face still takes the next id, 11.
  EXPECT_EQ(s.set_linked(1, LinkedGeometry3::Face{std::nullopt}), 11);
  EXPECT_EQ(s.set_linked(2, LinkedGeometry3::Face{Plane3{"Side", {0, 0, 0}, {1, 0, 0}}}), 12);
  EXPECT_TRUE(s.validate()) << s.validate().error();
  return s;
}

// An accepted addition reads as an empty string, matching the empty error that marks acceptance in
// the tables.
std::string add_refusal(const std::expected<std::uint64_t, std::string>& r) { return r ? "" : r.error(); }

TEST(Sketch3Model, IdsSkipEveryUsedIdAndStartAtOne) {
  Sketch3 s;
  // Zero is never handed out, because references use it for the origin.
  EXPECT_EQ(s.id(), 1);
  EXPECT_EQ(s.id(), 2);

  Sketch3 t;
  t.next_id = 5;
  t.points.insert(6, {});
  EXPECT_EQ(t.id(), 5);
  // The counter reaches 6, finds it taken by the point inserted by hand, and moves on to 7;
  // next_id then points one past the id given out.
  EXPECT_EQ(t.id(), 7);
  EXPECT_EQ(t.next_id, 8);

  // Planes and curved faces share the id space.
  Sketch3 u;
  u.next_id = 3;
  u.planes.insert(3, Plane3{"", {}, {0, 0, 1}});
  u.curved_faces.insert(4);
  u.constraints.insert(5, C::Coincident{1, 2});
  u.entities.insert(6, Entity3::Line{1, 2});
  // Ids 3 to 6 are each held by a different kind of item, so reaching 7 proves that planes, curved
  // faces, constraints and entities are all consulted.
  EXPECT_EQ(u.id(), 7);
}

TEST(Sketch3Model, AddPlaneChecksNormalBeforeOrigin) {
  struct Case {
    Vec3 origin, normal;
    std::string error;
  };
  // The first row breaks both rules and must report the normal, which fixes the order of the
  // checks. A length of 1e-13 already counts as zero, and 1e200 is finite itself but its square is
  // not.
  const std::vector<Case> cases = {
      {{INF, 0, 0}, {0, 0, 1e-13}, "A plane needs a nonzero normal"},
      {{0, 0, 0}, {0, NaN, 1}, "A plane needs a nonzero normal"},
      {{0, 0, 0}, {INF, 0, 0}, "A plane needs a nonzero normal"},
      {{0, 0, 0}, {1e200, 1e200, 1e200}, "A plane needs a nonzero normal"},  // the length overflows
      {{0, NaN, 0}, {0, 0, 1}, "A plane needs a finite origin"},
  };
  for (const Case& c : cases) {
    Sketch3 s = fixture();
    const Sketch3 before = s;
    EXPECT_EQ(add_refusal(s.add_plane(c.origin, c.normal, "P")), c.error) << c.normal.debug();
    // A refusal must not use up an id either, since next_id belongs to the compared document.
    EXPECT_EQ(s, before);
  }
  Sketch3 s;
  const auto id = s.add_plane({1, 2, 3}, {0, 0, 2}, "Ébauche");
  ASSERT_TRUE(id);
  // The normal (0, 0, 2) comes back at unit length, while the origin and the accented name are
  // kept as given.
  EXPECT_EQ(s.planes[*id], (Plane3{"Ébauche", {1, 2, 3}, {0, 0, 1}}));
}

// Entities and constraints checked against the fixture: each sentence once, and a refused addition
// leaves the sketch as it was, its watermark included.
TEST(Sketch3Model, AdditionsRefuseWithTheirSentenceAndLeaveNoTrace) {
  // Ids in the rows are those of the fixture: 0 is the origin, 1 to 5 points, 6 and 7 lines, 8 the
  // arc, 9 the spline, 10 and 12 planes, 11 the curved face, and 99 nothing at all.
  struct Case {
    const char* what;
    // Holding either kind lets one loop test both; the alternative stored decides between
    // add_entity and add_constraint.
    std::variant<Entity3, Constraint3> item;
    std::string error;  // empty: accepted
  };
  // Angles must lie strictly between 0 and pi: both limits are refused, while 3.14, just below pi,
  // is accepted.
  const double pi = std::numbers::pi;
  // Two kinds of refusal are told apart. An id that names nothing suitable "references missing
  // geometry": Along on 1 fails so because 1 is a point, not an entity. An item that exists but
  // has the wrong shape or value is "Invalid": Along on arc 8. Distances along an axis or from a
  // plane are signed, so -3 and -2 pass, whereas Distance between points refuses -1. Tangent of 6
  // and 8 passes because both end at point 1; equal curvature of 8 and 9 because both end at point
  // 2.
  const std::vector<Case> cases = {
      {"line from the origin", Entity3::Line{0, 3}, ""},
      {"line origin to origin", Entity3::Line{0, 0}, "A line needs two different points"},
      {"line to a missing point", Entity3::Line{1, 99}, "Entity references a missing point"},
      {"line to an entity id", Entity3::Line{1, 6}, "Entity references a missing point"},
      {"arc sharing ids", Entity3::Arc{4, 1, 1, {0, 0, 1}}, "An arc needs three different points"},
      {"arc zero normal", Entity3::Arc{4, 1, 2, {0, 0, 0}}, "An arc needs a nonzero normal"},
      {"arc NaN normal", Entity3::Arc{4, 1, 2, {NaN, 0, 1}}, "An arc needs a nonzero normal"},
      {"spline degree 4", Entity3::Spline{{0, 0, 0, 0, 0, 1, 1, 1, 1, 1}, {1, 2, 3, 4, 5}, {}, 4},
       "Spline degree must be 1 to 3"},
      {"spline short knots", Entity3::Spline{{0, 0, 1, 1}, {1, 2, 3}, {}, 2},
       "Spline needs control count + degree + 1 knots"},
      {"spline weight count", Entity3::Spline{{0, 0, 1, 1}, {1, 2}, {1}, 1},
       "A rational spline needs one weight per control point"},
      {"spline zero weight", Entity3::Spline{{0, 0, 1, 1}, {1, 2}, {1, 0}, 1},
       "Spline weights must be finite and positive"},
      {"spline inf weight", Entity3::Spline{{0, 0, 1, 1}, {1, 2}, {1, INF}, 1},
       "Spline weights must be finite and positive"},
      {"rational spline", Entity3::Spline{{0, 0, 1, 1}, {1, 2}, {0.5, 2}, 1}, ""},

      {"along a missing line", C::Along{99, Axis3::Y}, "Along Y references missing geometry"},
      {"along a point", C::Along{1, Axis3::X}, "Along X references missing geometry"},
      {"along an arc", C::Along{8, Axis3::Z}, "Invalid geometry or value for Along Z"},
      {"axis distance missing point", C::AxisDistance{1, 99, Axis3::Z, 1}, "ΔZ references missing geometry"},
      {"axis distance same point", C::AxisDistance{1, 1, Axis3::X, 1}, "Invalid geometry or value for ΔX"},
      {"axis distance negative", C::AxisDistance{1, 0, Axis3::Y, -3}, ""},
      {"axis distance inf", C::AxisDistance{1, 0, Axis3::Y, INF}, "Invalid geometry or value for ΔY"},
      {"coincident with itself", C::Coincident{1, 1}, "Invalid geometry or value for Coincident"},
      {"coincident with origin", C::Coincident{0, 1}, ""},
      {"on a spline", C::OnCurve{4, 9}, "Invalid geometry or value for Coincident"},
      {"on its own line", C::OnCurve{1, 6}, "Invalid geometry or value for Coincident"},
      {"on an arc", C::OnCurve{5, 8}, ""},
      {"fixed NaN", C::Fixed{1, {0, NaN, 0}}, "Invalid geometry or value for Fix"},
      {"fixed missing", C::Fixed{99, {0, 0, 0}}, "Fix references missing geometry"},
      {"angle pi", C::Angle{6, 7, pi}, "Invalid geometry or value for Angle"},
      {"angle 3.14", C::Angle{6, 7, 3.14}, ""},
      {"angle zero", C::Angle{6, 7, 0}, "Invalid geometry or value for Angle"},
      {"angle with an arc", C::Angle{6, 8, 1}, "Invalid geometry or value for Angle"},
      {"length of an arc", C::Length{8, 1}, "Invalid geometry or value for Length"},
      {"length zero", C::Length{6, 0}, "Invalid geometry or value for Length"},
      {"radius of a line", C::Radius{6, 1}, "Invalid geometry or value for Radius"},
      {"radius NaN", C::Radius{8, NaN}, "Invalid geometry or value for Radius"},
      {"distance same point", C::Distance{2, 2, 1}, "Invalid geometry or value for Distance"},
      {"distance negative", C::Distance{2, 3, -1}, "Invalid geometry or value for Distance"},
      {"parallel same line", C::Parallel{6, 6}, "Invalid geometry or value for Parallel"},
      {"perpendicular to an arc", C::Perpendicular{6, 8}, "Invalid geometry or value for Perpendicular"},
      {"equal line and arc", C::Equal{6, 8}, "Invalid geometry or value for Equal"},
      {"equal lines", C::Equal{6, 7}, ""},
      {"midpoint on its end", C::Midpoint{1, 6}, "Invalid geometry or value for Midpoint"},
      {"midpoint of a spline", C::Midpoint{4, 9}, "Invalid geometry or value for Midpoint"},
      {"tangent without a shared end", C::Tangent{6, 7}, "Invalid geometry or value for Tangent"},
      {"tangent line and arc", C::Tangent{6, 8}, ""},
      {"tangent with itself", C::Tangent{8, 8}, "Invalid geometry or value for Tangent"},
      {"equal curvature arc and spline", C::EqualCurvature{8, 9}, ""},
      {"equal curvature apart", C::EqualCurvature{6, 9}, "Invalid geometry or value for Equal Curvature"},
      {"on a curved face as plane", C::PointOnPlane{4, 11}, "Invalid geometry or value for On Plane"},
      {"on a missing plane", C::PointOnPlane{4, 99}, "On Plane references missing geometry"},
      {"on a face", C::PointOnFace{4, 11}, ""},
      {"on a face that is a plane", C::PointOnFace{4, 10}, ""},
      {"on a face that is a point", C::PointOnFace{4, 3}, "On Face references missing geometry"},
      {"curve on a face", C::CurveOnPlane{7, 11}, "Invalid geometry or value for On Plane"},
      {"curve on a plane", C::CurveOnPlane{9, 10}, ""},
      {"arc parallel to a plane", C::ParallelPlane{8, 10}, "Invalid geometry or value for Parallel"},
      {"line perpendicular to a face", C::PerpendicularPlane{6, 11}, "Invalid geometry or value for Perpendicular"},
      {"plane distance inf", C::PlaneDistance{4, 10, -INF}, "Invalid geometry or value for Distance"},
      {"plane distance negative", C::PlaneDistance{4, 12, -2}, ""},
      {"sharp on a line's end", C::Sharp{3, 6, 7}, "Invalid geometry or value for Virtual Sharp"},
      {"sharp of one line", C::Sharp{4, 6, 6}, "Invalid geometry or value for Virtual Sharp"},
      {"sharp of two lines", C::Sharp{4, 6, 7}, ""},
  };
  for (const Case& c : cases) {
    // A fresh fixture for each row keeps accepted additions from piling up, so every one of them
    // receives the same id.
    Sketch3 s = fixture();
    const Sketch3 before = s;
    const auto r = std::holds_alternative<Entity3>(c.item) ? s.add_entity(std::get<Entity3>(c.item))
                                                           : s.add_constraint(std::get<Constraint3>(c.item));
    EXPECT_EQ(add_refusal(r), c.error) << c.what;
    if (!c.error.empty()) {
      EXPECT_EQ(s, before) << c.what;
    } else {
      // Twelve ids are taken by the fixture, so the first addition must get 13.
      EXPECT_EQ(*r, 13u) << c.what;
      EXPECT_TRUE(s.validate()) << c.what;
    }
  }
}

TEST(Sketch3Model, TangentNeedsADirectCoincidentJoin) {
  Sketch3 s = fixture();
  ASSERT_FALSE(s.validate_constraint(C::Tangent{6, 7}));
  // Line 6 ends at 1 and line 7 starts at 2: a relation joining 1 and 2 lets them touch.
  ASSERT_TRUE(s.add_constraint(C::Coincident{2, 1}));
  // The relation was written as 2 with 1, the reverse of the order of the lines, so the join is
  // read in both directions.
  EXPECT_TRUE(s.validate_constraint(C::Tangent{6, 7}));
  EXPECT_EQ(s.shared_end(6, 7), 1u);
  EXPECT_EQ(s.shared_end(7, 6), 2u);
  EXPECT_EQ(s.partner_end(7, 1), 2u);
  // Chains of joins do not count.
  Sketch3 t = fixture();
  // Point 4 ends neither line; it only connects 1 to 2 in two steps, and the lookup follows a
  // single step.
  ASSERT_TRUE(t.add_constraint(C::Coincident{1, 4}));
  ASSERT_TRUE(t.add_constraint(C::Coincident{4, 2}));
  EXPECT_EQ(t.partner_end(7, 1), std::nullopt);
  EXPECT_FALSE(t.validate_constraint(C::Tangent{6, 7}));
  // The whole-document check reads the same joins.
  t.constraints.insert(20, C::Tangent{6, 7});
  // Inserting straight into the container skips the check in add_constraint, so it is left to the
  // validation of the document to notice.
  EXPECT_EQ(t.validate().error(), "Invalid geometry or value for Tangent");
  // The join has a higher id than the tangency that needs it and still counts, so validation does
  // not depend on the order in which constraints were added.
  t.constraints.insert(21, C::Coincident{1, 2});
  EXPECT_TRUE(t.validate());
  EXPECT_EQ(s.partner_end(99, 1), std::nullopt);
}

TEST(Sketch3Model, ValidateReportsTheFirstBrokenRule) {
  struct Case {
    const char* what;
    // Damage is written directly into the containers, because the add functions would refuse most
    // of it. The lambdas capture nothing, so a plain function pointer holds them.
    void (*damage)(Sketch3&);
    std::string error;
  };
  const std::vector<Case> cases = {
      {"point 0", [](Sketch3& sk) { sk.points.insert(0, {}); }, "ID zero is reserved for the immutable origin"},
      {"constraint 0",
       [](Sketch3& sk) {
         // Points 1 and 2 exist, so the constraint is fine in itself and only its id is at fault.
         sk.constraints.insert(0, C::Coincident{1, 2});
       },
       "ID zero is reserved for the immutable origin"},
      {"infinite point", [](Sketch3& sk) { sk.points.get_mut(3)->z = INF; }, "Non-finite point"},
      {"plane on a point id",
       [](Sketch3& sk) {
         // The plane's own values are valid; it is refused because point 3 already uses the id, as
         // all geometry shares one id space.
         sk.planes.insert(3, Plane3{"", {}, {0, 0, 1}});
       },
       "Invalid reference plane"},
      {"plane 0",
       [](Sketch3& sk) {
         // A plane under id zero gets the plane sentence, not the one about the reserved origin
         // that points and constraints get.
         sk.planes.insert(0, Plane3{"", {}, {0, 0, 1}});
       },
       "Invalid reference plane"},
      {"plane tiny normal",
       [](Sketch3& sk) {
         // add_plane stores a unit normal, so a length this small can only appear by writing to
         // the field.
         sk.planes.get_mut(10)->normal = {1e-13, 0, 0};
       },
       "Invalid reference plane"},
      {"plane NaN origin", [](Sketch3& sk) { sk.planes.get_mut(10)->origin.x = NaN; }, "Invalid reference plane"},
      {"link to nothing", [](Sketch3& sk) { sk.links.insert(9, linked::LinkTarget3::Vertex{99}); },
       "A link references missing geometry"},
      {"construction of a point", [](Sketch3& sk) { sk.construction.insert(3); },
       "Construction flag references missing geometry"},
      {"entity to nothing",
       [](Sketch3& sk) {
         // Point 1 exists and 98 does not: a single missing end is enough.
         sk.entities.insert(20, Entity3::Line{1, 98});
       },
       "Entity references a missing point"},
      {"constraint to nothing",
       [](Sketch3& sk) {
         sk.constraints.insert(20, C::Length{98, 1});
       },
       "Length references missing geometry"},
      {"entity before constraint",
       [](Sketch3& sk) {
         // Two faults at once. The entity has the higher id and is inserted last, yet its sentence
         // is reported, so entities are checked before constraints.
         sk.constraints.insert(20, C::Length{98, 1});
         sk.entities.insert(30, Entity3::Line{1, 1});
       },
       "A line needs two different points"},
  };
  for (const Case& c : cases) {
    Sketch3 s = fixture();
    c.damage(s);
    const auto r = s.validate();
    // A valid result also turns into a string, so a rule that fails to trigger shows up as an
    // empty text against the expected sentence.
    EXPECT_EQ(r ? "" : r.error(), c.error) << c.what;
  }
}

TEST(Sketch3Model, RemovingEntitiesTakesUnsharedPointsAndTheirConstraints) {
  Sketch3 s = fixture();
  // A line from point 2 (shared with line 7, arc 8 and spline 9) to a point of its own.
  const std::uint64_t far = s.add_point({7, 7, 7});
  const auto line = s.add_entity(Entity3::Line{2, far});
  ASSERT_TRUE(line);
  const auto on_far = s.add_constraint(C::Coincident{far, 4});
  const auto on_shared = s.add_constraint(C::Coincident{2, 5});
  const auto length = s.add_constraint(C::Length{*line, 3});
  const auto other = s.add_constraint(C::Length{6, 3});
  // The construction flag has to go together with the line; left behind, it would make the
  // validation below fail.
  s.construction.insert(*line);
  ASSERT_TRUE(on_far && on_shared && length && other);
  const std::vector<std::uint64_t> ids = {*line, 99, 1, *line};  // a missing id and a point are ignored
  s.remove_entities(ids);
  EXPECT_FALSE(s.entities.contains(*line));
  EXPECT_FALSE(s.points.contains(far));
  EXPECT_TRUE(s.points.contains(2));
  // The removal list contained 1, but that id is a point and the function only takes entities.
  EXPECT_TRUE(s.points.contains(1));
  // One vanished point is enough to drop the relation, even though its partner, point 4, remains.
  EXPECT_FALSE(s.constraints.contains(*on_far));
  EXPECT_FALSE(s.constraints.contains(*length));
  EXPECT_TRUE(s.constraints.contains(*on_shared));
  EXPECT_TRUE(s.constraints.contains(*other));
  EXPECT_TRUE(s.construction.empty());
  EXPECT_TRUE(s.validate());

  // Nothing that applies: no change at all.
  const Sketch3 before = s;
  // A missing id, a point and a plane: nothing in the list is an entity.
  const std::vector<std::uint64_t> none = {99, 3, 10};
  s.remove_entities(none);
  EXPECT_EQ(s, before);
}

TEST(Sketch3Model, RemovingEntitiesSkipsLinkedGeometryAndKeepsLinkedPoints) {
  Sketch3 s;
  const auto edge = s.set_linked(1, LinkedGeometry3::Edge{LinkedGeometry3::Edge::Line{{0, 0, 1}, {0, 0, 2}}});
  const auto vertex = s.set_linked(2, LinkedGeometry3::Vertex{{5, 0, 0}});
  ASSERT_TRUE(edge && vertex);
  // A free line drawn from the linked vertex, and one from the linked edge's end.
  const std::uint64_t free_end = s.add_point({6, 0, 0});
  const auto from_vertex = s.add_entity(Entity3::Line{*vertex, free_end});
  // The line runs from a point owned by the linked edge to the origin, so removing it must not
  // take either end along.
  const auto from_edge = s.add_entity(Entity3::Line{std::get<Entity3::Line>(s.entities[*edge].kind).end, 0});
  const auto fix = s.add_constraint(C::Fixed{*vertex, {5, 0, 0}});
  ASSERT_TRUE(from_vertex && from_edge && fix);
  const std::vector<std::uint64_t> all = {*edge, *from_vertex, *from_edge};
  // The linked edge is passed over without stopping the call; the two free lines after it in the
  // list are still removed.
  s.remove_entities(all);
  EXPECT_TRUE(s.entities.contains(*edge));
  EXPECT_FALSE(s.entities.contains(*from_vertex));
  EXPECT_FALSE(s.entities.contains(*from_edge));
  // Once its line is gone, no entity uses this point. The link alone keeps it, and so the Fixed
  // constraint on it survives as well.
  EXPECT_TRUE(s.points.contains(*vertex));
  EXPECT_FALSE(s.points.contains(free_end));
  EXPECT_TRUE(s.constraints.contains(*fix));
  EXPECT_TRUE(s.validate()) << s.validate().error();
  // The sketch still saves and opens.
  const auto back = Sketch3::from_text(s.to_text());
  ASSERT_TRUE(back) << back.error();
  // Equality after the round trip shows that a linked point without any entity, its link and its
  // constraint all pass through the text form.
  EXPECT_EQ(*back, s);
}

TEST(Sketch3Model, RemovingPointsAndPlanes) {
  Sketch3 s = fixture();
  const Sketch3 before = s;
  // Refusals are silent here: a point in use, an id of another kind and an unknown id all leave
  // the sketch equal to its copy.
  s.remove_point(1);  // used by line 6
  s.remove_point(6);  // an entity
  s.remove_point(99);
  EXPECT_EQ(s, before);

  const std::uint64_t lone = s.add_point({1, 1, 1});
  const auto on_plane = s.add_constraint(C::PointOnPlane{lone, 10});
  const auto on_face = s.add_constraint(C::PointOnFace{lone, 10});
  // The point to be removed stands second in this relation, so the cascade has to look at both
  // operands.
  const auto distance = s.add_constraint(C::Distance{4, lone, 2});
  const auto other = s.add_constraint(C::Distance{4, 5, 2});
  const auto curve_on = s.add_constraint(C::CurveOnPlane{7, 10});
  const auto on_side = s.add_constraint(C::PointOnPlane{4, 12});
  ASSERT_TRUE(on_plane && on_face && distance && other && curve_on && on_side);
  s.remove_point(lone);
  EXPECT_FALSE(s.points.contains(lone));
  EXPECT_FALSE(s.constraints.contains(*on_plane));
  EXPECT_FALSE(s.constraints.contains(*on_face));
  EXPECT_FALSE(s.constraints.contains(*distance));
  // This distance shares point 4 with a dropped one but never names the removed point.
  EXPECT_TRUE(s.constraints.contains(*other));

  // A linked plane belongs to the model, so the call does nothing and the constraint on it stays.
  // It has to be unlinked before it can be removed.
  s.remove_plane(12);  // linked
  EXPECT_TRUE(s.planes.contains(12));
  EXPECT_TRUE(s.constraints.contains(*on_side));
  s.remove_plane(11);  // a curved face, not a plane
  EXPECT_TRUE(s.curved_faces.contains(11));
  s.remove_plane(10);
  EXPECT_FALSE(s.planes.contains(10));
  EXPECT_FALSE(s.constraints.contains(*curve_on));
  EXPECT_TRUE(s.validate());

  // A linked vertex point stays.
  const auto v = s.set_linked(5, LinkedGeometry3::Vertex{{50, 50, 50}});
  ASSERT_TRUE(v);
  const Sketch3 linked = s;
  s.remove_point(*v);
  // No entity or constraint names this point; the link by itself protects it.
  EXPECT_EQ(s, linked);
}

TEST(Sketch3Model, LookupsAndEndDirections) {
  Sketch3 s = fixture();
  // The origin is not stored among the points, yet id 0 resolves to (0, 0, 0).
  EXPECT_EQ(s.point(0), Vec3{});
  EXPECT_EQ(s.point(6), std::nullopt);
  // One lookup serves both shapes: the radius for an arc and the length for a line. A spline has
  // neither, and a point id is not an entity.
  EXPECT_EQ(s.measure(8), std::sqrt(75.0));  // centre (5, 5, 5) to start (10, 0, 0)
  EXPECT_EQ(s.measure(6), 10.0);
  EXPECT_EQ(s.measure(9), std::nullopt);
  EXPECT_EQ(s.measure(1), std::nullopt);
  EXPECT_FALSE(s.line(8));
  EXPECT_FALSE(s.arc(6));
  const auto sp = s.spline(9);
  ASSERT_TRUE(sp);
  // The stored ids 2, 3 and 5 are resolved to coordinates in the order of the control points.
  EXPECT_EQ(sp->control_points, (std::vector<Vec3>{{10, 10, 0}, {0, 10, 0}, {0, 0, 20}}));
  EXPECT_EQ(sp->degree, 2u);

  struct Case {
    std::uint64_t entity, end;
    std::optional<Vec3> direction;
  };
  const double r = 1 / std::sqrt(2.0);
  // Directions follow the travel of the curve at both ends, so they never point back inwards at
  // the end. The arc's come from normal × radius: z × (5, -5, -5) is (5, 5, 0), which normalises
  // to (r, r, 0). The spline's last one runs from (0, 10, 0) to (0, 0, 20), that is (0, -10, 20)
  // divided by the square root of 500.
  const std::vector<Case> cases = {
      {6, 0, Vec3{1, 0, 0}},                                               // a line's start
      {6, 1, Vec3{1, 0, 0}},                                               // its end: still start to end
      {6, 5, std::nullopt},                                                // not an end
      {7, 2, Vec3{-1, 0, 0}},                                              //
      {9, 2, Vec3{-1, 0, 0}},                                              // spline: out of the first control point
      {9, 5, Vec3{0, -10.0 / std::sqrt(500.0), 20.0 / std::sqrt(500.0)}},  // into the last
      {8, 1, Vec3{r, r, 0}},   // arc about +z at (10, 0, 0) around (5, 5, 5): z × (5, -5, -5)
      {8, 2, Vec3{-r, r, 0}},  // at (10, 10, 0): z × (5, 5, -5)
      {99, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto d = s.end_direction(c.entity, c.end);
    // The assertion stops on a mismatch, so below the skip both optionals are known to hold a
    // value.
    ASSERT_EQ(d.has_value(), c.direction.has_value()) << c.entity << " " << c.end;
    if (!d) continue;
    EXPECT_NEAR(d->x, c.direction->x, 1e-15);
    EXPECT_NEAR(d->y, c.direction->y, 1e-15);
    EXPECT_NEAR(d->z, c.direction->z, 1e-15);
  }
  // A degenerate line has no direction; a missing point none either.
  s.points.get_mut(3)->x = 10;
  EXPECT_EQ(s.end_direction(7, 2), std::nullopt);
  s.entities.insert(40, Entity3::Line{1, 77});
  // Point 1 itself exists; the direction is lost because the other end, 77, cannot be looked up.
  EXPECT_EQ(s.end_direction(40, 1), std::nullopt);
}

TEST(Sketch3Model, EntityAndConstraintReferenceLists) {
  // The order is centre, start, end, as in the struct. ends() drops the centre, since curves join
  // only at their ends.
  EXPECT_EQ(Entity3(Entity3::Arc{4, 5, 6, {}}).points(), (std::vector<std::uint64_t>{4, 5, 6}));
  EXPECT_EQ(Entity3(Entity3::Arc{4, 5, 6, {}}).ends(), (std::pair<std::uint64_t, std::uint64_t>{5, 6}));
  EXPECT_EQ(Entity3(Entity3::Spline{{}, {7, 8, 9}, {}, 1}).ends(), (std::pair<std::uint64_t, std::uint64_t>{7, 9}));
  // A spline without control points answers with zeros instead of reading from an empty list. Zero
  // is also the origin's id, so callers cannot tell the two apart from this result.
  EXPECT_EQ(Entity3(Entity3::Spline{}).ends(), (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
  struct Case {
    Constraint3 c;
    std::vector<std::uint64_t> refs;
  };
  // Only ids of entities are listed; points, planes and faces are left out. CurveOnPlane of 3 and
  // 9 gives just 3, and Sharp of 1, 4 and 5 gives 4 and 5. The ids are read off the constraint
  // without any sketch, so none of them has to exist.
  const std::vector<Case> cases = {
      {C::Coincident{1, 2}, {}},
      {C::OnCurve{1, 2}, {2}},
      {C::Fixed{1, {}}, {}},
      {C::Along{3, Axis3::Z}, {3}},
      {C::Tangent{4, 5}, {4, 5}},
      {C::Length{3, 1}, {3}},
      {C::Angle{4, 5, 1}, {4, 5}},
      {C::Radius{3, 1}, {3}},
      {C::Distance{1, 2, 1}, {}},
      {C::Parallel{4, 5}, {4, 5}},
      {C::Perpendicular{4, 5}, {4, 5}},
      {C::Equal{4, 5}, {4, 5}},
      {C::Midpoint{1, 3}, {3}},
      {C::AxisDistance{1, 2, Axis3::X, 1}, {}},
      {C::PointOnPlane{1, 9}, {}},
      {C::CurveOnPlane{3, 9}, {3}},
      {C::ParallelPlane{3, 9}, {3}},
      {C::PerpendicularPlane{3, 9}, {3}},
      {C::PlaneDistance{1, 9, 1}, {}},
      {C::EqualCurvature{4, 5}, {4, 5}},
      {C::PointOnFace{1, 9}, {}},
      {C::Sharp{1, 4, 5}, {4, 5}},
  };
  // The variant index in the message tells which kind of constraint failed.
  for (const Case& c : cases) EXPECT_EQ(c.c.entity_refs(), c.refs) << c.c.kind.index();
}

// Against the rule read straight off the document: after removing any entities, the sketch is valid, and
// a constraint stays exactly when everything it names is still there.
TEST(Sketch3Model, RemovalKeepsRandomSketchesValid) {
  for (std::uint64_t seed = 1; seed <= 150; ++seed) {
    const Sketch3 before = support::random_sketch3(seed);
    ASSERT_TRUE(before.validate()) << seed << ": " << before.validate().error();
    // Seeding with the number of the sketch makes the selection repeatable, so the seed printed on
    // failure is enough to replay it.
    std::mt19937_64 rng(seed);
    std::vector<std::uint64_t> ids;
    for (const auto& [id, e] : before.entities)
      if (rng() % 2 == 0) ids.push_back(id);
    Sketch3 s = before;
    s.remove_entities(ids);
    ASSERT_TRUE(s.validate()) << seed << ": " << s.validate().error();
    // Every chosen entity must be gone, except a linked one, which removal passes over.
    for (const std::uint64_t id : ids) EXPECT_EQ(s.entities.contains(id), before.is_linked(id)) << seed;
    for (const auto& [id, e] : before.entities) {
      // Whatever survives must also be unchanged, not merely present under its id.
      if (s.entities.contains(id)) {
        EXPECT_EQ(s.entities[id], e);
      }
    }
    for (const auto& [id, p] : before.points) {
      // Use is counted in the sketch after the removal, with a link counting as use even when no
      // entity names the point.
      bool used = before.is_linked(id);
      for (const auto& [eid, e] : s.entities)
        for (const std::uint64_t q : e.points()) used = used || q == id;
      // A point is freed when an entity that was really removed had named it; linked entities in
      // the list are still there and free nothing.
      bool freed = false;
      for (const std::uint64_t eid : ids)
        for (const std::uint64_t q : before.entities[eid].points())
          freed = freed || (q == id && !before.is_linked(eid));
      // A point that no entity ever used is neither used nor freed and therefore stays: removal
      // only takes points that the removed entities leave behind.
      EXPECT_EQ(s.points.contains(id), used || !freed) << seed << " point " << id;
    }
    for (const auto& [id, c] : before.constraints) {
      const auto check = s.validate_constraint(c);
      // Each kind puts its own label in front of this ending, so matching the ending covers them
      // all. Any other refusal would not count as a reason for the constraint to have gone.
      const bool names_missing = !check && check.error().ends_with(" references missing geometry");
      EXPECT_EQ(s.constraints.contains(id), !names_missing) << seed << " constraint " << id;
    }
  }
}

}  // namespace
}  // namespace ombric_sketch::sketch3d::model
