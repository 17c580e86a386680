// Moving, turning, scaling and copying selected geometry, and stretching by points: relations adapted
// to the turn and the scale, positions against an independent polar form, refusals that change nothing.
#include "ombric_sketch/transform.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "ombric_sketch/model.hpp"
#include "relation_check.hpp"
#include "sketch_support.hpp"
#include "support/numbers.hpp"

namespace ombric_sketch::model {
namespace {

using transform::Transform2;
using C = Constraint;
using Ids = std::vector<std::uint64_t>;

using ::support::PI;

// The image of p written in polar form about the centre.
Vec2 image(Vec2 p, const Transform2& t) {
  // Everything is measured from the centre, and the translation comes last, unaffected by turn or
  // scale. With centre (0, 0), a quarter turn, scale 2 and translation (10, 0), the point (4, 0)
  // has r = 4 · 2 = 8 and a = π/2, and lands on (10, 8). A point on the centre has r = 0, so its
  // angle does not matter.
  const Vec2 d = p - t.centre;
  const double r = d.length() * t.scale, a = std::atan2(d.y, d.x) + t.angle;
  return t.centre + Vec2{r * std::cos(a), r * std::sin(a)} + t.translation;
}

// adapt rewrites a relation so that it still holds after its geometry has been turned and scaled,
// or returns nothing when no relation of these kinds can say the same.
TEST(Adapt, TurnsAndScales) {
  struct Case {
    const char* name;
    C relation;
    double angle;
    double scale;
    // An empty value means that the relation has to be dropped.
    std::optional<C> want;
  };
  const double q = PI / 2;
  // Relations tied to the axes swap horizontal and vertical at an odd number of quarter turns,
  // stay as they are at a half turn, and are lost at other angles. Being 1e-13 off a quarter is
  // still taken as one, while 1e-9 is not. Lengths are multiplied by the scale, so 3 becomes 6 at
  // scale 2, but angles keep their value. A length of 1e308 times 10 overflows to infinity, so
  // that relation is dropped.
  const Case cases[] = {
      {"quarter: horizontal", C::Horizontal{4}, q, 1, C::Vertical{4}},
      {"quarter: vertical", C::Vertical{4}, q, 1, C::Horizontal{4}},
      {"quarter: h distance", C::HorizontalDistance{1, 2, 3}, q, 1, C::VerticalDistance{1, 2, 3}},
      {"three quarters back: v distance", C::VerticalDistance{1, 2, 3}, -q, 1, C::HorizontalDistance{1, 2, 3}},
      {"quarter: horizontal points", C::HorizontalPoints{1, 2}, q, 1, C::VerticalPoints{1, 2}},
      {"quarter: vertical points", C::VerticalPoints{1, 2}, 3 * q, 1, C::HorizontalPoints{1, 2}},
      {"half: horizontal", C::Horizontal{4}, PI, 1, C::Horizontal{4}},
      {"half: h distance", C::HorizontalDistance{1, 2, 3}, -PI, 1, C::HorizontalDistance{1, 2, 3}},
      {"half: horizontal points", C::HorizontalPoints{1, 2}, PI, 1, C::HorizontalPoints{1, 2}},
      {"30°: horizontal", C::Horizontal{4}, PI / 6, 1, std::nullopt},
      {"30°: v distance", C::VerticalDistance{1, 2, 3}, PI / 6, 1, std::nullopt},
      {"30°: horizontal points", C::HorizontalPoints{1, 2}, PI / 6, 1, std::nullopt},
      {"30°: vertical points", C::VerticalPoints{1, 2}, PI / 6, 1, std::nullopt},
      {"30°: parallel stays", C::Parallel{4, 5}, PI / 6, 1, C::Parallel{4, 5}},
      {"near quarter counts", C::Horizontal{4}, q + 1e-13, 1, C::Vertical{4}},
      {"off quarter does not", C::Horizontal{4}, q + 1e-9, 1, std::nullopt},
      {"quarter and double", C::HorizontalDistance{1, 2, 3}, q, 2, C::VerticalDistance{1, 2, 6}},
      {"double distance", C::Distance{1, 2, 3}, 0.3, 2, C::Distance{1, 2, 6}},
      {"double length", C::Length{4, 2.5}, 0, 2, C::Length{4, 5}},
      {"double radius", C::Radius{4, 1}, 0, 2, C::Radius{4, 2}},
      {"double diameter", C::Diameter{4, 1}, 0, 2, C::Diameter{4, 2}},
      {"double arc length", C::ArcLength{4, 7}, 0, 2, C::ArcLength{4, 14}},
      {"double offset", C::Offset{1.5, {{4, 5}}}, 0, 2, C::Offset{3, {{4, 5}}}},
      {"double round distance", C::RoundRoundDistance{4, 5, 1, ArcCondition::Max}, 0, 2,
       C::RoundRoundDistance{4, 5, 2, ArcCondition::Max}},
      {"angle keeps its value", C::Angle{4, 5, 0.5}, 0.3, 2, C::Angle{4, 5, 0.5}},
      {"rotated keeps its angle", C::Rotated{1, 2, 3, 0.5}, 0.3, 2, C::Rotated{1, 2, 3, 0.5}},
      {"scaled out of range", C::Length{4, 1e308}, 0, 10, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(Transform2::adapt(c.relation, c.angle, c.scale), c.want) << c.name;
}

TEST(Transform, RefusalsChangeNothing) {
  Sketch s;
  const auto line = s.add_line(1, 1, 5, 5);
  const auto pinned = s.add_line(10, 0, 12, 0);
  const auto pl = *s.entities[pinned].as<Entity::Line>();
  // The point is pinned where it already lies, so the sketch is consistent and the refusal can
  // only come from the attempt to move it.
  testing::must(s.add_constraint(C::Fixed{pl.end, 12, 0}));
  // Point 0 is the origin, so this line has one end that must not move.
  const auto at_origin = testing::add(s, Entity::Line{0, s.add_point(3, -1)});
  const auto host = s.add_line(-4, -4, -2, -2);
  s.linked.insert(host);
  // The fields are angle, scale, centre and translation, in that order.
  const Transform2 move{0, 1, {}, {1, 2}};
  using testing::outcome;
  const auto tr = [](Ids ids, Transform2 t) {
    // Ids and transform are captured by value, because the table builds them from temporaries that
    // are gone when the case runs.
    return [ids, t](Sketch& k) { return outcome(k.transform(ids, t)); };
  };
  const auto cp = [](Ids ids, Transform2 t) {
    return [ids, t](Sketch& k) { return outcome(k.copy_transformed(ids, t)); };
  };
  const std::string bad = "Transform needs finite values and a positive scale";
  // The values are checked first, so a bad scale is reported even for an empty selection. One
  // unusable id refuses the whole call, and a point id does not count as selected geometry. A
  // quarter turn about (1, 0) would carry the origin to (1, −1), so it is refused just like a
  // plain move.
  const testing::Refusal cases[] = {
      {"scale 1e-9", tr({line}, {0, 1e-9, {}, {}}), bad},
      {"scale 0", tr({line}, {0, 0, {}, {}}), bad},
      {"scale -1", cp({line}, {0, -1, {}, {}}), bad},
      {"infinite scale", tr({line}, {0, INFINITY, {}, {}}), bad},
      {"NaN angle", cp({line}, {NAN, 1, {}, {}}), bad},
      {"infinite centre", tr({line}, {0, 1, {INFINITY, 0}, {}}), bad},
      {"NaN translation", tr({line}, {0, 1, {}, {0, NAN}}), bad},
      {"bad values before an empty selection", tr({}, {0, 0, {}, {}}), bad},
      {"nothing", tr({}, move), "Select geometry to transform"},
      {"a point id", cp({pl.start}, move), "Select geometry to transform"},
      {"a missing id", tr({line, 999}, move), "Select geometry to transform"},
      {"linked", tr({line, host}, move), "Linked geometry is owned by the host"},
      {"linked copy", cp({host}, move), "Linked geometry is owned by the host"},
      {"fixed end", tr({pinned}, move), "Fixed geometry cannot move"},
      {"origin moved", tr({at_origin}, move), "Fixed geometry cannot move"},
      {"origin turned about another centre", tr({at_origin}, {PI / 2, 1, {1, 0}, {}}), "Fixed geometry cannot move"},
  };
  testing::expect_refusals(s, cases);
  // A copy of fixed geometry or of the origin is a new free point.
  Sketch t = s;
  // Copying leaves the pinned point and the origin where they are, so the checks that refuse
  // transform do not apply.
  ASSERT_TRUE(t.copy_transformed(Ids{pinned, at_origin}, move));
}

TEST(Transform, OriginKeptByTurnsAndScalesAboutIt) {
  Sketch s;
  const auto spoke = testing::add(s, Entity::Line{0, s.add_point(3, 0)});
  const auto end = s.entities[spoke].as<Entity::Line>()->end;
  // Centre and translation are zero here, so the origin maps onto itself and the line may be
  // transformed: (3, 0) turns to (0, 3) and doubles to (0, 6).
  ASSERT_TRUE(s.transform(Ids{spoke}, {PI / 2, 2, {}, {}}));
  testing::expect_near(*s.point(end), {0, 6}, 1e-12, "turned end");
  // The origin is known by its id alone; transform must not write a stored point for it.
  EXPECT_FALSE(s.points.contains(0));
}

// Random figures of lines, circles, arcs and text moved in place: every point of the selection lands
// on its polar image, the others stay, and sizes follow the scale.
TEST(Transform, RandomFiguresLandOnTheirImages) {
  // A constant seed repeats the same figures on every run with a given standard library, so a
  // failure can be reproduced.
  std::mt19937_64 rng(50);
  std::uniform_real_distribution<double> u(-20, 20), ang(-4, 4), sc(0.2, 3);
  for (int round = 0; round < 40; ++round) {
    Sketch s;
    const auto a = s.add_line(u(rng), u(rng), u(rng), u(rng));
    // This line shares a point with the first, and both are selected. The point must be moved
    // once, not once for each line.
    const auto b = s.add_line_between(s.entities[a].as<Entity::Line>()->end, s.add_point(u(rng), u(rng))).value();
    const auto circle = s.add_circle(u(rng), u(rng), 1.5);
    const auto text = testing::add(s, Entity::Text{"A", "Inter", {}, s.add_point(u(rng), u(rng)), 0.25, 5.0});
    // This line is not selected, but it starts at the end of a selected one, so that end is
    // dragged along while its far end stays.
    const auto other = s.add_line_between(s.entities[b].as<Entity::Line>()->end, s.add_point(u(rng), u(rng))).value();
    const Transform2 t{ang(rng), sc(rng), {u(rng), u(rng)}, {u(rng), u(rng)}};
    const Sketch before = s;
    const auto out = s.transform(Ids{b, circle, a, text}, t);
    ASSERT_TRUE(out) << out.error();
    // The result lists the entities in the order of the selection, not by id.
    EXPECT_EQ(out->entities, (Ids{b, circle, a, text}));
    const auto o = *s.entities[other].as<Entity::Line>();
    for (const auto& [id, p] : before.points) {
      // All points but this one belong to selected entities, counting the circle's centre and the
      // text's anchor.
      const bool moved = id != o.end;  // the shared start of `other` moves with `b`
      // The tolerance grows with the distance from the origin, as rounding error does.
      testing::expect_near(*s.point(id), moved ? image(p, t) : p, 1e-9 * (1 + p.length()), "point");
    }
    EXPECT_NEAR(s.entities[circle].as<Entity::Circle>()->radius, 1.5 * t.scale, 1e-12);
    // The turn is simply added and not folded back into one revolution: with a turn of 4 the angle
    // becomes 4.25.
    EXPECT_NEAR(s.entities[text].as<Entity::Text>()->angle, 0.25 + t.angle, 1e-15);
    EXPECT_NEAR(s.entities[text].as<Entity::Text>()->height, 5.0 * t.scale, 1e-12);
  }
}

// Relations whose geometry is all selected are rewritten in place or removed. One that reaches
// outside the selection, or lies wholly outside it, stays as written.
TEST(Transform, RelationsInsideAdaptedOutsideLeft) {
  Sketch s;
  const auto a = s.add_line(0, 1, 4, 1);
  const auto al = *s.entities[a].as<Entity::Line>();
  const auto b = s.add_line_between(al.end, s.add_point(4, 5)).value();
  const auto outside = s.add_line(10, 10, 14, 10);
  const auto flat = testing::must(s.add_constraint(C::Horizontal{a}));
  const auto upright = testing::must(s.add_constraint(C::Vertical{b}));
  const auto length = testing::must(s.add_constraint(C::Length{a, 4}));
  s.dimension_positions.insert(length, {2, 0});
  const auto level = testing::must(s.add_constraint(C::HorizontalPoints{al.start, al.end}));
  // One line is inside the selection and the other is not, so this relation crosses its edge.
  const auto across = testing::must(s.add_constraint(C::Parallel{a, outside}));
  const auto straight = testing::must(s.add_constraint(C::Horizontal{outside}));

  Sketch quarter = s;
  // The centre is (0, 1), the start of the first line, so that point stays and the scale acts from
  // there.
  const auto q = quarter.transform(Ids{a, b}, {PI / 2, 2, {0, 1}, {}});
  ASSERT_TRUE(q) << q.error();
  EXPECT_TRUE(q->removed.empty());
  EXPECT_EQ(quarter.constraints[flat], C(C::Vertical{a}));
  EXPECT_EQ(quarter.constraints[upright], C(C::Horizontal{b}));
  EXPECT_EQ(quarter.constraints[length], C(C::Length{a, 8}));
  EXPECT_EQ(quarter.constraints[level], C(C::VerticalPoints{al.start, al.end}));
  // The relation is kept although the first line now stands upright and the outside line is still
  // level: transform does not make it hold. That is why the gaps are measured below only for two
  // inner relations.
  EXPECT_EQ(quarter.constraints[across], s.constraints[across]);
  EXPECT_EQ(quarter.constraints[straight], s.constraints[straight]);
  // Dimension labels move with the geometry. (2, 0) is (2, −1) from the centre, turns to (1, 2),
  // doubles to (2, 4) and lands on (2, 5).
  testing::expect_near(quarter.dimension_positions[length], {2, 5}, 1e-12, "label");
  EXPECT_NEAR(quarter.point(al.start)->x, quarter.point(al.end)->x, 1e-12);
  // If no gap can be measured, the value 1 takes its place, so the check fails instead of passing
  // unnoticed.
  for (const auto id : {flat, upright})
    EXPECT_LE(testing::relation_gap(quarter, quarter.constraints[id]).value_or(1), 1e-12) << id;

  Sketch tilted = s;
  const auto t = tilted.transform(Ids{a, b}, {PI / 6, 1, {}, {}});
  ASSERT_TRUE(t) << t.error();
  // At 30° nothing is horizontal or vertical any more, so the three axis relations go, and their
  // ids are reported. The length does not depend on direction and survives.
  EXPECT_EQ(t->removed, (Ids{flat, upright, level}));
  EXPECT_EQ(tilted.constraints.ids, (Ids{length, across, straight}));
  // Adapted relations keep their ids, so a transform in place reports nothing as added.
  EXPECT_TRUE(t->added.empty());
}

// Copies get new points and new relations. Points shared within the selection are shared among the
// copies too, and nothing ties a copy to its source.
TEST(CopyTransformed, SharedCornerAndRelationsAmongTheCopies) {
  Sketch s;
  const auto a = s.add_line(0, 0, 4, 0);
  const auto corner = s.entities[a].as<Entity::Line>()->end;
  const auto b = s.add_line_between(corner, s.add_point(4, 3)).value();
  const auto square = testing::must(s.add_constraint(C::Perpendicular{a, b}));
  const auto la = testing::must(s.add_constraint(C::Length{a, 4}));
  const auto lb = testing::must(s.add_constraint(C::Length{b, 3}));
  s.dimension_positions.insert(lb, {5, 1.5});
  s.driven.insert(lb);
  // This pin must not be copied: its copy would hold the new corner at the old place.
  testing::must(s.add_constraint(C::Fixed{corner, 4, 0}));
  const auto flat = testing::must(s.add_constraint(C::Horizontal{a}));
  const Sketch before = s;

  const Transform2 t{PI / 2, 2, {0, 0}, {10, 0}};
  // The first line is selected twice on purpose; it is copied once, at its first place in the
  // list.
  const auto out = s.copy_transformed(Ids{a, b, a}, t);
  ASSERT_TRUE(out) << out.error();
  ASSERT_EQ(out->entities.size(), 2u);
  const auto ca = *s.entities[out->entities[0]].as<Entity::Line>();
  const auto cb = *s.entities[out->entities[1]].as<Entity::Line>();
  // The corner is copied once and used by both lines. Two separate points at the same place would
  // let the copies come apart.
  EXPECT_EQ(ca.end, cb.start);
  EXPECT_FALSE(before.points.contains(ca.end));
  testing::expect_near(*s.point(ca.start), {10, 0}, 1e-12, "copied origin");
  testing::expect_near(*s.point(ca.end), {10, 8}, 1e-12, "corner");
  testing::expect_near(*s.point(cb.end), {4, 8}, 1e-12, "far end");
  // Five relations are in the sketch and four are copied, in the order they were added; the pin is
  // the one left out.
  ASSERT_EQ(out->added.size(), 4u);
  EXPECT_EQ(s.constraints[out->added[0]], C(C::Perpendicular{out->entities[0], out->entities[1]}));
  EXPECT_EQ(s.constraints[out->added[1]], C(C::Length{out->entities[0], 8}));
  EXPECT_EQ(s.constraints[out->added[2]], C(C::Length{out->entities[1], 6}));
  EXPECT_EQ(s.constraints[out->added[3]], C(C::Vertical{out->entities[0]}));
  // (5, 1.5) turns to (−1.5, 5), doubles to (−3, 10) and moves to (7, 10).
  testing::expect_near(s.dimension_positions[out->added[2]], {7, 10}, 1e-12, "label");
  // The source dimension is driven, but the mark is not passed on to its copy.
  EXPECT_FALSE(s.driven.contains(out->added[2]));
  EXPECT_TRUE(out->removed.empty());
  // The source is untouched, and only copies were added.
  for (const auto& [id, c] : before.constraints) EXPECT_EQ(s.constraints[id], c);
  EXPECT_EQ(s.constraints.size(), before.constraints.size() + 4);
  for (const auto id : out->added) EXPECT_LE(testing::relation_gap(s, s.constraints[id]).value_or(1), 1e-12) << id;
  (void)square, (void)la, (void)flat;
}

TEST(CopyTransformed, IdentityLiesOnTopAndTurnsDropAxisRelations) {
  Sketch s;
  const auto a = s.add_line(1, 2, 5, 2);
  const auto circle = s.add_circle(3, 3, 2);
  testing::must(s.add_constraint(C::Horizontal{a}));
  testing::must(s.add_constraint(C::Radius{circle, 2}));
  Sketch same = s;
  // An empty transform is the identity with scale 1, so the copies must match their sources
  // exactly, without a tolerance.
  const auto out = same.copy_transformed(Ids{a, circle}, {});
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(same.line(out->entities[0]), s.line(a));
  EXPECT_EQ(same.round(out->entities[1]), s.round(circle));
  EXPECT_EQ(out->added.size(), 2u);
  const auto tilted = s.copy_transformed(Ids{a, circle}, {0.5, 1, {}, {}});
  ASSERT_TRUE(tilted);
  // A turn of 0.5 radians is no quarter turn, so Horizontal is not copied, while the radius does
  // not depend on direction.
  EXPECT_EQ(testing::relation_kinds(s, tilted->added), (std::map<std::string, int>{{"Radius", 1}}));
}

// stretch pins the chosen points at their new places for the length of a solve, then takes the
// pins away. It fails when the other relations cannot follow.
TEST(Stretch, MovesFreeGeometryAndRefusesHeldGeometry) {
  Sketch s;
  const auto a = s.add_line(0, 0, 4, 0);
  const auto al = *s.entities[a].as<Entity::Line>();
  Sketch free = s;
  const auto start = al.start, end = al.end;
  ASSERT_TRUE(free.stretch(Ids{end}, 1, 2));
  testing::expect_near(*free.point(end), {5, 2}, 1e-9, "end");
  // No relation holds this end, yet it must stay: geometry moves only as far as the stretch
  // requires.
  testing::expect_near(*free.point(start), {0, 0}, 1e-9, "start");
  EXPECT_TRUE(free.constraints.empty());
  EXPECT_GT(free.next_id, s.next_id);  // the temporary pin's id stays used
  // Exactly one id was spent on the pin. It is not handed out again, although the pin is gone.
  EXPECT_EQ(free.id(), s.next_id + 1);

  const auto held = s.add_point(7, 7);
  testing::must(s.add_constraint(C::Fixed{held, 7, 7}));
  // The end is tied to a pinned point, and the next line puts it there, so the relations are met
  // before the stretch and only the stretch brings a conflict.
  testing::must(s.add_constraint(C::Coincident{end, held}));
  *s.points.get_mut(end) = {7, 7};
  using testing::outcome;
  const auto st = [](Ids ids, double dx, double dy) {
    return [ids, dx, dy](Sketch& k) { return outcome(k.stretch(ids, dx, dy)); };
  };
  const auto linked = s.add_line(-3, -3, -1, -1);
  s.linked.insert(linked);
  const auto host_point = s.entities[linked].as<Entity::Line>()->start;
  // stretch takes point ids, so the id of a line is an unknown point here, whereas transform
  // accepts entity ids and refuses points. One forbidden point, such as the origin, refuses the
  // whole selection. For the held end, the solver's own reason follows in brackets.
  const testing::Refusal cases[] = {
      {"nothing", st({}, 1, 1), "Select geometry or points to stretch"},
      {"infinite", st({end}, INFINITY, 0), "Stretch needs a finite offset"},
      {"NaN", st({end}, 0, NAN), "Stretch needs a finite offset"},
      {"origin", st({start, 0}, 1, 0), "The origin and model references cannot be stretched"},
      {"host point", st({host_point}, 1, 0), "The origin and model references cannot be stretched"},
      {"entity id", st({a}, 1, 0), "Unknown point"},
      {"held", st({end}, 1, 0),
       "Cannot stretch: relations or dimensions hold the selection in place (Conflicting constraints: they cannot "
       "all be met)"},
  };
  testing::expect_refusals(s, cases);
}

}  // namespace
}  // namespace ombric_sketch::model
