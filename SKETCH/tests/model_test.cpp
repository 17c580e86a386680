// Sketch document: id allocation, adding geometry, lookups by id, per-kind helpers of entities and
// constraints, and the ellipse lookups.
#include "ombric_sketch/model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/panic.hpp"
#include "ombric_sketch/ellipse.hpp"
#include "support/numbers.hpp"

namespace ombric_sketch::model {
namespace {

using ::support::INF;
using ::support::NOT_A_NUMBER;
using Ids = std::vector<std::uint64_t>;
// One past the largest id a sketch hands out: the largest watermark its text form reads.
constexpr std::uint64_t MAX_ID = std::uint64_t{1} << 63;

TEST(SketchIds, AddsAllocatePointsBeforeTheirEntity) {
  Sketch s;
  EXPECT_EQ(s, Sketch{});
  EXPECT_EQ(s.next_id, 1u);
  EXPECT_EQ(s.add_line(0, 0, 10, 0), 3u);
  EXPECT_EQ(s.points.ids, (Ids{1, 2}));
  EXPECT_EQ(s.entities[3], Entity(Entity::Line{1, 2}));
  EXPECT_EQ(s.next_id, 4u);

  EXPECT_EQ(s.add_arc(0, 0, 5, 0, 0, 5), 7u);
  EXPECT_EQ(s.entities[7], Entity(Entity::Arc{4, 5, 6}));
  EXPECT_EQ(s.add_circle(1, 2, 3), 9u);
  EXPECT_EQ(s.entities[9], Entity(Entity::Circle{8, 3}));
  EXPECT_EQ(s.add_point(-1, -2), 10u);
  EXPECT_EQ(*s.point(10), (Vec2{-1, -2}));
  // Two points belong to the line, three to the arc, one is the circle's centre and one stands
  // alone. The origin, id 0, is not stored and not counted.
  EXPECT_EQ(s.points.size(), 7u);
}

TEST(SketchIds, NeverReusedAfterRemoval) {
  Sketch s;
  const auto line = s.add_line(0, 0, 1, 1);
  // Removal keeps the two vectors parallel by erasing the same position from both.
  const auto p = idmap::find(s.entities.ids, line);
  ASSERT_TRUE(p.found);
  s.entities.ids.erase(s.entities.ids.begin() + static_cast<std::ptrdiff_t>(p.index));
  s.entities.values.erase(s.entities.values.begin() + static_cast<std::ptrdiff_t>(p.index));
  // The line took ids 1, 2 and 3. The next id comes from the watermark, not from the largest id
  // still present, so 3 is not given out again.
  EXPECT_EQ(s.id(), 4u);
}

TEST(SketchIds, LaggingWatermarkSkipsIdsInUse) {
  Sketch s;
  s.points.insert(1, {0, 0});
  s.entities.insert(2, Entity::Circle{1, 1});
  s.constraints.insert(3, Constraint::Horizontal{2});
  s.groups.insert(4, group::Group{{2}, group::GroupKind::Slot{}});
  s.pictures.insert(5, picture::Picture{});  // pictures are not consulted
  s.points.insert(7, {0, 0});
  // Direct inserts bypass id(), so next_id is still 1 here. Ids 1 to 4 are held by a point, an
  // entity, a constraint and a group and are skipped; 5 counts as free. Further on 7 is held by a
  // point, so 8 follows 6.
  EXPECT_EQ(s.id(), 5u);
  EXPECT_EQ(s.next_id, 6u);
  EXPECT_EQ(s.id(), 6u);
  EXPECT_EQ(s.id(), 8u);
  s.next_id = 0;  // treated as 1
  // Id 0 cannot be handed out because it names the origin. The scan restarts at 1 and gives 5
  // again: ids that were returned but not inserted are protected by the watermark alone, so
  // lowering it frees them.
  EXPECT_EQ(s.id(), 5u);
}

TEST(SketchIds, AllocationNearTheTopOfTheIdSpaceRefusesRatherThanWraps) {
  Sketch s;
  // Two ids remain below the top, 2^63 - 2 and 2^63 - 1. After both are taken next_id equals the
  // top, and the failing call must leave it there.
  s.next_id = MAX_ID - 2;
  EXPECT_EQ(s.id(), MAX_ID - 2);
  EXPECT_EQ(s.id(), MAX_ID - 1);
  EXPECT_EQ(s.next_id, MAX_ID);
  EXPECT_THROW(s.id(), base::InternalError);
  EXPECT_EQ(s.next_id, MAX_ID);

  // The last free ids are in use: skipping them must not run past the top either.
  Sketch t;
  t.next_id = MAX_ID - 1;
  t.points.insert(MAX_ID - 1, {0, 0});
  EXPECT_THROW(t.id(), base::InternalError);

  // An add that cannot get all its ids stores nothing.
  Sketch u;
  u.next_id = MAX_ID - 2;
  // A line needs three ids and two are left. All of them have to be obtained before the first
  // insert, otherwise two points would remain without their line.
  EXPECT_THROW(u.add_line(0, 0, 1, 0), base::InternalError);
  EXPECT_TRUE(u.points.empty());
  EXPECT_TRUE(u.entities.empty());
}

TEST(SketchLookups, OriginAndMissingIds) {
  Sketch s;
  // Id 0 resolves to the origin without an entry in points, so entities may refer to it in an
  // empty sketch; id 1 is unknown until a point is added.
  EXPECT_EQ(*s.point(0), (Vec2{0, 0}));
  EXPECT_FALSE(s.point(1));
  const auto a = s.add_point(3, 4);
  s.entities.insert(s.id(), Entity::Line{0, a});  // line from the origin
  const auto from_origin = s.line(2);
  ASSERT_TRUE(from_origin);
  EXPECT_EQ(from_origin->first, (Vec2{0, 0}));
  EXPECT_EQ(from_origin->second, (Vec2{3, 4}));
  EXPECT_EQ(*s.measure(2), 5);

  // The entity is stored, yet its lookups give nothing because one of its points does not resolve.
  // Callers have to test the result even for an id that exists.
  s.entities.insert(s.id(), Entity::Line{a, 99});  // end point unknown
  EXPECT_FALSE(s.line(3));
  EXPECT_FALSE(s.measure(3));
  EXPECT_FALSE(s.line(a));  // a point is not a line
  EXPECT_FALSE(s.line(1000));
}

TEST(SketchLookups, RoundsAndMeasures) {
  Sketch s;
  const auto circle = s.add_circle(1, 1, 2.5);
  const auto arc = s.add_arc(0, 0, 3, 4, -5, 0);
  const auto r = s.round(circle);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->first, (Vec2{1, 1}));
  EXPECT_EQ(r->second, 2.5);
  // An arc is built from three points, and its radius is the distance from the centre to the
  // start: (3, 4) from the origin gives 5. For arcs and circles measure gives the radius, for a
  // line its length.
  EXPECT_EQ(s.round(arc)->second, 5);
  EXPECT_EQ(*s.measure(arc), 5);
  EXPECT_EQ(*s.measure(circle), 2.5);

  // An arc whose start point is missing has no radius.
  Sketch t = s;
  const auto start = t.entities[arc].as<Entity::Arc>()->start;
  const auto p = idmap::find(t.points.ids, start);
  t.points.ids.erase(t.points.ids.begin() + static_cast<std::ptrdiff_t>(p.index));
  t.points.values.erase(t.points.values.begin() + static_cast<std::ptrdiff_t>(p.index));
  EXPECT_FALSE(t.round(arc));
  EXPECT_NE(t, s);

  const auto spline = s.id();
  s.entities.insert(spline, Entity::Spline{{0, 0, 1, 1}, {1, 2}, {}, 1});
  EXPECT_FALSE(s.measure(spline));
  EXPECT_FALSE(s.round(spline));
}

TEST(SketchEllipse, LookupsByEntityAndId) {
  Sketch s;
  const auto c = s.add_point(1, 2), m = s.add_point(4, 6);
  const auto full = s.id();
  s.entities.insert(full, Entity::Ellipse{c, m, 2.0, std::nullopt});
  const auto e = s.ellipse(full);
  ASSERT_TRUE(e);
  // The second parameter is the vector from the centre to m, (4, 6) - (1, 2) = (3, 4), rather than
  // the point m itself. The third is the length stored in the entity.
  EXPECT_EQ(*e, (ellipse::EllipseParams{{1, 2}, {3, 4}, 2.0}));
  EXPECT_EQ(s.ellipse_of(s.entities[full]), e);
  // For an ellipse the radius is the stored minor one, 2, not the length 5 of the other axis. No
  // point is needed for it, so the broken ellipse below has a radius but no parameters.
  EXPECT_EQ(*s.radius_of(full), 2.0);

  // Centred on the origin; an end point of a partial ellipse need not exist for the parameters.
  const auto partial = s.id();
  s.entities.insert(partial, Entity::Ellipse{0, m, 1.5, std::pair<std::uint64_t, std::uint64_t>{m, 12345}});
  EXPECT_EQ(*s.ellipse(partial), (ellipse::EllipseParams{{0, 0}, {4, 6}, 1.5}));
  // The list gives ids just as the entity stores them: m appears twice, and 12345 is listed
  // although it resolves to nothing. Code that needs distinct or existing points has to filter
  // them itself.
  EXPECT_EQ(s.entities[partial].points(), (Ids{0, m, m, 12345}));

  const auto broken = s.id();
  s.entities.insert(broken, Entity::Ellipse{c, 777, 1.0, std::nullopt});
  EXPECT_FALSE(s.ellipse(broken));
  EXPECT_EQ(*s.radius_of(broken), 1.0);

  const auto circle = s.add_circle(0, 0, 7);
  const auto arc = s.add_arc(0, 0, 0, 2, -2, 0);
  const auto line = s.add_line(0, 0, 1, 1);
  EXPECT_FALSE(s.ellipse(circle));
  EXPECT_FALSE(s.ellipse(9999));
  EXPECT_EQ(*s.radius_of(circle), 7);
  EXPECT_EQ(*s.radius_of(arc), 2);
  EXPECT_FALSE(s.radius_of(line));
  EXPECT_FALSE(s.radius_of(9999));
}

TEST(Entity, PointLists) {
  EXPECT_EQ(Entity(Entity::Line{4, 0}).points(), (Ids{4, 0}));
  EXPECT_EQ(Entity(Entity::Circle{7, 1.0}).points(), (Ids{7}));
  EXPECT_EQ(Entity(Entity::Arc{1, 2, 3}).points(), (Ids{1, 2, 3}));
  EXPECT_EQ(Entity(Entity::Spline{{}, {5, 6, 7, 5}, {}, 2}).points(), (Ids{5, 6, 7, 5}));
  EXPECT_EQ(Entity(Entity::Ellipse{1, 2, 1.0, std::nullopt}).points(), (Ids{1, 2}));
  EXPECT_EQ(Entity(Entity::Text{"A", "f", {}, 9, 0.0, 1.0}).points(), (Ids{9}));
}

TEST(Constraint, TagsNamesAndReferences) {
  struct Case {
    Constraint c;
    int tag;
    const char* name;
    Ids points, entities;
  };
  // Point ids and entity ids are reported in separate lists, each in stored order. Offset pairs
  // are flattened, {5, 6} and {7, 8} becoming 5, 6, 7, 8, and the origin's 0 is listed like
  // another point.
  const Case cases[] = {
      {Constraint::Coincident{1, 2}, 0, "Coincident", {1, 2}, {}},
      {Constraint::Vertical{5}, 2, "Vertical", {}, {5}},
      {Constraint::PointLineDistance{1, 5, 3.0}, 7, "Point\u2013line distance", {1}, {5}},
      {Constraint::LineRoundDistance{5, 6, 1.0, ArcCondition::Max}, 9, "Distance to an edge", {}, {5, 6}},
      {Constraint::Offset{2.0, {{5, 6}, {7, 8}}}, 11, "Offset", {}, {5, 6, 7, 8}},
      {Constraint::Angle{5, 6, 0.5}, 16, "Angle", {}, {5, 6}},
      {Constraint::HorizontalPoints{1, 0}, 23, "Horizontal", {1, 0}, {}},
      {Constraint::Fixed{3, 1.0, 2.0}, 28, "Fixed", {3}, {}},
      {Constraint::OnCircle{3, 9}, 30, "Point on circle", {3}, {9}},
      {Constraint::Symmetric{1, 2, 5}, 33, "Symmetric", {1, 2}, {5}},
      {Constraint::Rotated{1, 2, 0, 0.3}, 35, "Rotated", {1, 2, 0}, {}},
      {Constraint::Rigid{1, 2, 3, 4.0, 5.0}, 36, "Block", {1, 2, 3}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.c.tag(), c.tag) << c.name;
    EXPECT_EQ(c.c.name(), c.name);
    EXPECT_EQ(c.c.point_refs(), c.points) << c.name;
    EXPECT_EQ(c.c.entity_refs(), c.entities) << c.name;
  }
  // Tags count from 0, so 37 kinds end at 36, the tag of Rigid above. Adding a kind makes this
  // fail.
  EXPECT_EQ(std::variant_size_v<Constraint::Kind>, 37u);
}

TEST(Constraint, WithValue) {
  constexpr double DEG = 0.017453292519943295;
  struct Case {
    const char* what;
    Constraint c;
    double v;
    std::optional<Constraint> expected;
  };
  // Lengths and distances accept only finite values above zero. Angles are typed in degrees,
  // stored in radians, and may be zero or negative. A positive entry keeps the stored orientation:
  // -0.5 with 30 becomes -30°, while 0.5 with 30 becomes 30°. A negative entry is taken as it is,
  // so -45 gives -45° from either. Fields other than the value must survive, and kinds without an
  // editable value give nothing.
  const Case cases[] = {
      {"length", Constraint::Length{3, 5.0}, 7.5, Constraint::Length{3, 7.5}},
      {"length zero", Constraint::Length{3, 5.0}, 0.0, std::nullopt},
      {"length negative", Constraint::Length{3, 5.0}, -1.0, std::nullopt},
      {"length nan", Constraint::Length{3, 5.0}, NOT_A_NUMBER, std::nullopt},
      {"length inf", Constraint::Length{3, 5.0}, INF, std::nullopt},
      {"distance", Constraint::Distance{1, 2, 1.0}, 2.0, Constraint::Distance{1, 2, 2.0}},
      {"arc length", Constraint::ArcLength{4, 1.0}, 9.0, Constraint::ArcLength{4, 9.0}},
      {"keeps far sides", Constraint::RoundRoundDistance{4, 5, 1.0, ArcCondition::Max, ArcCondition::Min}, 3.0,
       Constraint::RoundRoundDistance{4, 5, 3.0, ArcCondition::Max, ArcCondition::Min}},
      {"keeps offset pairs", Constraint::Offset{1.0, {{1, 2}, {3, 4}}}, 2.0, Constraint::Offset{2.0, {{1, 2}, {3, 4}}}},
      {"angle keeps negative orientation", Constraint::Angle{1, 2, -0.5}, 30.0, Constraint::Angle{1, 2, -(30.0 * DEG)}},
      {"angle positive", Constraint::Angle{1, 2, 0.5}, 30.0, Constraint::Angle{1, 2, 30.0 * DEG}},
      {"angle typed negative", Constraint::Angle{1, 2, -0.5}, -45.0, Constraint::Angle{1, 2, -45.0 * DEG}},
      {"angle flipped by typed sign", Constraint::Angle{1, 2, 0.5}, -45.0, Constraint::Angle{1, 2, -45.0 * DEG}},
      {"angle zero", Constraint::Angle{1, 2, 0.5}, 0.0, Constraint::Angle{1, 2, 0.0}},
      {"angle nan", Constraint::Angle{1, 2, 0.5}, NOT_A_NUMBER, std::nullopt},
      {"coincident", Constraint::Coincident{1, 2}, 3.0, std::nullopt},
      {"fixed", Constraint::Fixed{1, 0.0, 0.0}, 3.0, std::nullopt},
      {"rotated", Constraint::Rotated{1, 2, 3, 0.1}, 3.0, std::nullopt},
  };
  // Doubles are compared exactly here, so the expected angles are written as products with DEG,
  // which round the same way, rather than as shortened literals.
  for (const Case& c : cases) EXPECT_EQ(c.c.with_value(c.v), c.expected) << c.what;
  // An angle of -0.5 rad set to 30 gives -30 degrees in radians.
  EXPECT_EQ(Constraint(Constraint::Angle{1, 2, -0.5}).with_value(30)->as<Constraint::Angle>()->value,
            -0.5235987755982988);
}

TEST(Group, References) {
  using group::Group;
  using group::GroupKind;
  EXPECT_EQ((Group{{1}, GroupKind::Rectangle{}}).references(), Ids{});
  EXPECT_EQ((Group{{1}, GroupKind::Polygon{8}}).references(), (Ids{8}));
  EXPECT_EQ((Group{{1}, GroupKind::LinearPattern{{4, 5}, 9}}).references(), (Ids{4, 5, 9}));
  // A 0 in the last field is left out, whereas the 9 of the linear pattern above is listed. The
  // point references of a constraint differ in this: they do include 0.
  EXPECT_EQ((Group{{1}, GroupKind::CircularPattern{{4, 5}, 0}}).references(), (Ids{4, 5}));
  EXPECT_EQ((Group{{1}, GroupKind::Block{3, {Constraint::Horizontal{1}}, "B"}}).references(), Ids{});
}

TEST(Sketch, CopiesCompareFieldByField) {
  Sketch a;
  a.add_line(0, 0, 1, 0);
  Sketch b = a;
  EXPECT_EQ(a, b);
  b.conic_kinds.insert(3, conic::ConicKind::Conic);
  EXPECT_NE(a, b);
  a.conic_kinds.insert(3, conic::ConicKind::Parabola);
  EXPECT_NE(a, b);
  // Inserting under a key that is already present replaces the value; if the old one were kept,
  // the two sketches would stay unequal.
  a.conic_kinds.insert(3, conic::ConicKind::Conic);
  EXPECT_EQ(a, b);
  b.kept_names.insert(3, KeptName{"Line", 1});
  EXPECT_NE(a, b);
}

TEST(ConicKind, FromWord) {
  EXPECT_EQ(conic::ConicKind::from_word("parabola"), conic::ConicKind::Parabola);
  EXPECT_EQ(conic::ConicKind::from_word("conic"), conic::ConicKind::Conic);
  // Matching is exact: capitals and a trailing blank are refused rather than normalised.
  for (const char* w : {"Parabola", "CONIC", "", "conic ", "ellipse"}) EXPECT_FALSE(conic::ConicKind::from_word(w)) << w;
}

}  // namespace
}  // namespace ombric_sketch::model
