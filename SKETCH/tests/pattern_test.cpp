// Linear and circular patterns: the ids they hand out, their relations and groups, copies placed where
// the step or turn puts them, refusals that leave the sketch alone, and copying with point mappers.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ombric_sketch/model.hpp"
#include "ombric_sketch/pattern.hpp"
#include "relation_check.hpp"
#include "sketch_support.hpp"
#include "support/numbers.hpp"

namespace ombric_sketch::model {
namespace {

using group::GroupKind;
using pattern::PatternOutcome;
using pattern::PointMapper;
using testing::expect_relations_hold;
using Ids = std::vector<std::uint64_t>;

using ::support::PI;

// Rotates v counterclockwise about the origin by a radians, giving the circular checks an answer
// of their own: (10, 0) turned by PI / 2 lands on (0, 10).
Vec2 turned(Vec2 v, double a) { return {v.x * std::cos(a) - v.y * std::sin(a), v.x * std::sin(a) + v.y * std::cos(a)}; }

// Points, curves, relations and groups draw ids from one counter, so the exact numbers here fix
// the order in which a pattern creates things. Making an extra item or swapping two steps shifts
// every later id.
TEST(LinearPattern, IdsRelationsAndGroupOfALine) {
  Sketch s;
  const auto line = s.add_line(0, 0, 5, 0);
  ASSERT_EQ(line, 3u);
  const auto out = s.linear_pattern(Ids{line}, 3, 10, 0);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(*out, (PatternOutcome{5, {{10}, {15}}, {6, 7, 9, 12, 14}, 16}));

  // The direction line runs from the source's start to the first copy's start, as construction.
  EXPECT_EQ(s.entities[5], Entity(Entity::Line{1, 4}));
  EXPECT_TRUE(s.construction.contains(5));
  EXPECT_EQ(s.entities[10], Entity(Entity::Line{4, 8}));
  EXPECT_EQ(s.entities[15], Entity(Entity::Line{11, 13}));
  EXPECT_EQ(s.points[4], (Vec2{10, 0}));
  EXPECT_EQ(s.points[8], (Vec2{15, 0}));
  EXPECT_EQ(s.points[11], (Vec2{20, 0}));
  EXPECT_EQ(s.points[13], (Vec2{25, 0}));
  EXPECT_EQ(s.constraints[6], Constraint(Constraint::Length{5, 10.0}));
  EXPECT_EQ(s.constraints[7], Constraint(Constraint::Horizontal{5}));
  // Only the first copy's end needs a translation. Its start, point 4, is the direction line's own
  // end, already placed by that line's length and horizontal relations.
  EXPECT_EQ(s.constraints[9], Constraint(Constraint::Translated{2, 8, 5}));
  // The second copy is tied to the first copy's points 4 and 8, not to the source, so each
  // translation spans one step of the direction line.
  EXPECT_EQ(s.constraints[12], Constraint(Constraint::Translated{4, 11, 5}));
  EXPECT_EQ(s.constraints[14], Constraint(Constraint::Translated{8, 13, 5}));
  EXPECT_EQ(s.groups[16], (group::Group{{10, 15}, GroupKind::LinearPattern{{3}, 5}}));
  EXPECT_EQ(s.next_id, 17u);
  EXPECT_EQ(s.group_of(5), 16u) << "the direction line belongs to the pattern";
  EXPECT_EQ(s.group_of(3), std::nullopt) << "the source does not";
  expect_relations_hold(s, 1e-12);
}

TEST(LinearPattern, StepDirectionRelations) {
  struct Case {
    double dx, dy;
    std::vector<std::string> kinds;  // the relations on the direction line after its length
  };
  // An offset of 1e-9 across the axis still counts as aligned, in either direction of travel,
  // while 2e-9 does not. A slanted step such as (3, 4) gets a length and no axis relation.
  const Case cases[] = {
      {10, 0, {"Horizontal"}},
      {-10, 1e-9, {"Horizontal"}},
      {0, 5, {"Vertical"}},
      {1e-9, -5, {"Vertical"}},
      {3, 4, {}},
      {3, 2e-9, {}},
  };
  for (const Case& c : cases) {
    Sketch s;
    const auto line = s.add_line(0, 0, 1, 1);
    const auto out = s.linear_pattern(Ids{line}, 2, c.dx, c.dy);
    ASSERT_TRUE(out) << out.error();
    std::vector<std::string> kinds;
    // Index 0 is skipped because the length relation comes first; it is compared separately below.
    // Translations are filtered out, leaving just what the step's direction added.
    for (std::size_t i = 1; i < out->relations.size(); ++i) {
      const auto& r = s.constraints[out->relations[i]];
      if (r.as<Constraint::Translated>() == nullptr) kinds.emplace_back(r.name());
    }
    EXPECT_EQ(kinds, c.kinds) << c.dx << ", " << c.dy;
    EXPECT_EQ(s.constraints[out->relations[0]], Constraint(Constraint::Length{*out->direction, std::hypot(c.dx, c.dy)}));
  }
}

TEST(LinearPattern, RefusalsLeaveTheSketchAlone) {
  Sketch s;
  const auto line = s.add_line(0, 0, 5, 0);
  const auto circle = s.add_circle(2, 2, 1);
  const std::string geometry = "A linear pattern needs geometry and 2+ instances";
  struct Case {
    const char* name;
    Ids sources;
    std::size_t count;
    double dx, dy;
    std::string why;
  };
  // The rows also pin which complaint is given. A bad first source is reported as missing
  // geometry, but a bad later one is named by id. A step of 2e154 is finite, yet its square,
  // 4e308, exceeds the largest double, so it is refused like an infinite step.
  const Case cases[] = {
      {"count 1", {line}, 1, 10, 0, geometry},
      {"count 0", {line}, 0, 10, 0, geometry},
      {"no sources", {}, 3, 10, 0, geometry},
      {"the first source is no entity", {99, line}, 3, 10, 0, geometry},
      {"the first source is a point", {1}, 3, 10, 0, geometry},
      {"an infinite step", {line}, 3, INFINITY, 0, geometry},
      {"a step of NaN", {line}, 3, 0, NAN, geometry},
      {"a step too long to measure", {line}, 3, 1e300, 1e300, geometry},
      {"65 instances", {line}, 65, 10, 0, "A pattern needs 2 to 64 instances"},
      {"a trillion instances", {line}, 1'000'000'000'000, 10, 0, "A pattern needs 2 to 64 instances"},
      {"no spacing", {line}, 3, 0, 0, "A linear pattern needs a nonzero spacing"},
      {"a spacing of 1e-10", {line}, 3, 1e-10, 0, "A linear pattern needs a nonzero spacing"},
      {"a later source is no entity", {line, circle, 99}, 3, 10, 0, "Unknown entity 99"},
      {"a step whose square overflows", {line}, 3, 2e154, 0, geometry},
  };
  for (const Case& c : cases) {
    // Every case works on its own copy, so a refusal that did change something could not leak into
    // the next row, and s stays as the reference to compare with.
    Sketch t = s;
    const auto out = t.linear_pattern(c.sources, c.count, c.dx, c.dy);
    ASSERT_FALSE(out) << c.name;
    EXPECT_EQ(out.error(), c.why) << c.name;
    EXPECT_EQ(t, s) << c.name;
  }
  // The bounds themselves are accepted.
  Sketch t = s;
  const auto most = t.linear_pattern(Ids{line, circle}, 64, 0, 3);
  ASSERT_TRUE(most) << most.error();
  // The count includes the source, so 64 instances mean 63 copies, and two sources give 126 group
  // members.
  EXPECT_EQ(most->instances.size(), 63u);
  EXPECT_EQ(t.groups[most->group].members.size(), 126u);
  expect_relations_hold(t, 1e-9);
}

TEST(LinearPattern, SharedPointsStaySharedInEveryCopy) {
  Sketch s;
  const auto a = s.add_line(0, 0, 4, 0);
  // The second line is built on this point id rather than on equal coordinates; sharing the id is
  // what joins the two lines.
  const auto end = s.entities[a].as<Entity::Line>()->end;
  const auto b = testing::add(s, Entity::Line{end, s.add_point(4, 3)});
  const auto out = s.linear_pattern(Ids{a, b}, 4, 0, 10);
  ASSERT_TRUE(out) << out.error();
  for (const auto& copy : out->instances) {
    ASSERT_EQ(copy.size(), 2u);
    EXPECT_EQ(s.entities[copy[0]].as<Entity::Line>()->end, s.entities[copy[1]].as<Entity::Line>()->start);
  }
  // Three points per copy: the shared corner is made once.
  EXPECT_EQ(s.points.size(), 3u + 1u + 3u * 3u - 1u) << "the first copy starts on the direction line's end";
}

// Four instances divide the full turn into steps of PI / 2, so the copies' centres fall on (0,
// 10), (-10, 0) and (0, -10).
TEST(CircularPattern, CircleAboutTheOrigin) {
  Sketch s;
  const auto circle = s.add_circle(10, 0, 2);
  const auto out = s.circular_pattern(Ids{circle}, 0, 4);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->direction, std::nullopt);
  ASSERT_EQ(out->instances.size(), 3u);
  // Follows the chain of centres: it starts at the source's centre and moves on to each copy's,
  // because every rotation relation spans one step from its predecessor and not the whole angle
  // from the source.
  std::uint64_t previous = s.entities[circle].as<Entity::Circle>()->center;
  for (std::size_t j = 0; j < 3; ++j) {
    const auto* c = s.entities[out->instances[j][0]].as<Entity::Circle>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->radius, 2.0);
    const Vec2 expected = turned({10, 0}, PI / 2 * static_cast<double>(j + 1));
    EXPECT_LT(s.points[c->center].distance(expected), 1e-14);
    // Each copy: its centre rotated by 90° from the previous centre, then equal to the source.
    EXPECT_EQ(s.constraints[out->relations[2 * j]], Constraint(Constraint::Rotated{previous, c->center, 0, PI / 2}));
    // Relations come in pairs per copy, rotation at 2j and equality at 2j + 1. Unlike the
    // rotations, the equalities all refer back to the source circle instead of forming a chain.
    EXPECT_EQ(s.constraints[out->relations[2 * j + 1]], Constraint(Constraint::Equal{circle, out->instances[j][0]}));
    previous = c->center;
  }
  EXPECT_EQ(s.groups[out->group], (group::Group{{out->instances[0][0], out->instances[1][0], out->instances[2][0]},
                                                GroupKind::CircularPattern{{circle}, 0}}));
  EXPECT_EQ(s.group_of(circle), std::nullopt);
  expect_relations_hold(s, 1e-12);
}

// The centre is itself an endpoint of the source. Copies must reuse that point id; a duplicate on
// the same spot would look right but would detach the spokes from their hub.
TEST(CircularPattern, TheCentreStaysPut) {
  Sketch s;
  const auto spoke = s.add_line(1, 1, 4, 1);
  const auto hub = s.entities[spoke].as<Entity::Line>()->start;
  const auto out = s.circular_pattern(Ids{spoke}, hub, 3);
  ASSERT_TRUE(out) << out.error();
  for (const auto& copy : out->instances) {
    const auto* l = s.entities[copy[0]].as<Entity::Line>();
    EXPECT_EQ(l->start, hub);
    EXPECT_NEAR(s.points[l->end].distance({1, 1}), 3.0, 1e-14);
  }
  // Two copies with one moving end each give two relations. The shared hub needs none, since it
  // maps to itself.
  EXPECT_EQ(out->relations.size(), 2u) << "only the far ends are rotated";
  expect_relations_hold(s, 1e-12);
}

TEST(CircularPattern, RefusalsLeaveTheSketchAlone) {
  Sketch s;
  const auto line = s.add_line(0, 0, 5, 0);
  const auto centre = s.add_point(-3, 0);
  const auto text = testing::add(s, Entity::Text{"A", "Inter", {}, s.add_point(0, 0), 0.0, 5.0});
  // These coordinates are finite, but the offset from the centre at -1e308 to 1e308 is 2e308,
  // beyond the largest double. The failure therefore shows up only when positions are computed,
  // and the sketch must still end up unchanged.
  const auto far = s.add_line(1e308, 0, 1.5e308, 0);
  const auto far_centre = s.add_point(-1e308, 0);
  const std::string geometry = "A circular pattern needs geometry and 2+ instances";
  struct Case {
    const char* name;
    Ids sources;
    std::uint64_t center;
    std::size_t count;
    std::string why;
  };
  // Some rows combine two faults to fix the order of checks: a text source is reported even when
  // the centre is missing as well.
  const Case cases[] = {
      {"a text source", {line, text}, centre, 3, "Text cannot be used in a circular pattern; explode it first"},
      {"a text source before a missing centre", {text}, 999, 3,
       "Text cannot be used in a circular pattern; explode it first"},
      {"a centre that is no point", {line}, line, 3, "Unknown pattern center"},
      {"a missing centre", {line}, 999, 3, "Unknown pattern center"},
      {"no sources", {}, centre, 3, geometry},
      {"count 1", {line}, centre, 1, geometry},
      {"65 instances", {line}, 0, 65, "A pattern needs 2 to 64 instances"},
      {"a missing source", {line, 999}, centre, 3, "Unknown entity 999"},
      {"copies beyond the largest number", {far}, far_centre, 2, "Non-finite point"},
  };
  for (const Case& c : cases) {
    Sketch t = s;
    const auto out = t.circular_pattern(c.sources, c.center, c.count);
    ASSERT_FALSE(out) << c.name;
    EXPECT_EQ(out.error(), c.why) << c.name;
    EXPECT_EQ(t, s) << c.name;
  }
}

// The instance functions work from a given direction line or centre and create no group, unlike
// the full pattern calls. They also differ on a count of 1: the linear one succeeds with nothing
// to add, the circular one refuses.
TEST(PatternInstances, CountsAndDirection) {
  Sketch s;
  const auto line = s.add_line(0, 0, 5, 0);
  const auto direction = s.add_line(0, 0, 0, 5);
  Sketch t = s;
  const auto none = t.linear_instances(Ids{line}, direction, 1);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->instances.empty() && none->relations.empty());
  EXPECT_EQ(t, s) << "count 1 adds nothing";
  EXPECT_EQ(t.circular_instances(Ids{line}, 0, 1).error(), "A circular pattern needs geometry and 2+ instances");
  EXPECT_EQ(t.linear_instances(Ids{line}, line + 100, 3).error(), "Linear pattern direction line is missing");
  // Id 1 exists, but it is the first line's start point; an id of the wrong kind gets the same
  // answer as an unused one.
  EXPECT_EQ(t.linear_instances(Ids{line}, 1, 3).error(), "Linear pattern direction line is missing");
  EXPECT_EQ(t.linear_instances(Ids{line}, direction, 65).error(), "A pattern needs 2 to 64 instances");
  EXPECT_EQ(t, s);

  // The direction's start is no point of the sources here, so the first copy makes all its points.
  const auto made = t.linear_instances(Ids{line}, direction, 3);
  ASSERT_TRUE(made) << made.error();
  ASSERT_EQ(made->instances.size(), 2u);
  // Two copies with two translated endpoints each give four relations. The full pattern call needs
  // one fewer, because there the first copy's start is the direction line's end.
  EXPECT_EQ(made->relations.size(), 4u);
  // The direction line spans (0, 5), so the second copy lies two steps up, at y = 10.
  EXPECT_EQ(t.line(made->instances[1][0]), (std::pair{Vec2{0, 10}, Vec2{5, 10}}));
  EXPECT_TRUE(t.groups.empty());
}

// Random figures of joined curves, patterned: every copy sits where j steps (or j turns) put its source,
// joins the way its source does, carries its marks, and the relations hold by plain geometry.
TEST(Patterns, RandomFiguresLandWhereTheStepsPutThem) {
  std::mt19937_64 rng(47);
  std::uniform_real_distribution<double> u(-20.0, 20.0);
  std::uniform_int_distribution<int> kind(0, 4), counts(2, 7);
  for (int round = 0; round < 40; ++round) {
    Sketch s;
    Ids sources;
    // The point that the next curve may attach to; lines and arcs that use it by id become joined
    // to what came before.
    std::uint64_t last = s.add_point(u(rng), u(rng));
    for (int i = 0; i < 4; ++i) {
      const Vec2 p{u(rng), u(rng)};
      const auto next = s.add_point(p.x, p.y);
      switch (kind(rng)) {
        case 0:
          sources.push_back(testing::add(s, Entity::Line{last, next}));
          break;
        case 1:
          sources.push_back(testing::add(s, Entity::Circle{next, 1.0 + std::abs(u(rng))}));
          break;
        case 2: {
          // The arc is centred on the last point and starts at the new one. Its end offset is d
          // turned by a quarter turn, so (3, 4) gives (-4, 3): both are 5 long and the arc has one
          // radius, as a valid arc needs.
          const Vec2 c = *s.point(last);
          const Vec2 d = p - c;
          sources.push_back(testing::add(s, Entity::Arc{last, next, s.add_point(c.x - d.y, c.y + d.x)}));
          break;
        }
        case 3:
          // A spline takes positions, not ids, so its control points are new points that merely
          // coincide with the last one. It is marked as a parabola to check that the kind travels
          // with the copy.
          sources.push_back(*s.add_spline(2, {0, 0, 0, 1, 1, 1}, {*s.point(last), p, {p.x + 1, p.y - 2}}));
          s.conic_kinds.insert(sources.back(), conic::ConicKind::Parabola);
          break;
        default:
          sources.push_back(*s.add_elliptical_arc(p, p + Vec2{3, 1}, 1.5, 0.5, 2.5));
      }
      // One marked curve in each figure lets the comparison below tell a copied construction mark
      // from one that is missing or set everywhere.
      if (i == 2) s.construction.insert(sources.back());
      last = next;
    }
    // The figure must be valid before it is patterned; otherwise a later failure could come from
    // the setup.
    ASSERT_TRUE(s.validate()) << s.validate().error();
    const std::size_t count = static_cast<std::size_t>(counts(rng));
    const bool linear = round % 2 == 0;
    const Vec2 step{u(rng), u(rng)};
    // Every fourth round turns about the origin, id 0, and the other circular rounds about a free
    // point. Linear rounds get the point as well, but do not use it.
    const std::uint64_t centre = round % 4 == 1 ? 0 : s.add_point(u(rng), u(rng));
    // Taken after the centre is added, so whatever differs from this snapshot comes from the
    // pattern call alone.
    const Sketch before = s;
    const auto out = linear ? s.linear_pattern(sources, count, step.x, step.y)
                            : s.circular_pattern(sources, centre, count);
    ASSERT_TRUE(out) << out.error();
    ASSERT_EQ(out->instances.size(), count - 1);
    EXPECT_TRUE(s.validate());
    const Vec2 hub = *s.point(centre);
    const double alpha = 2 * PI / static_cast<double>(count);
    for (std::size_t j = 1; j < count; ++j) {
      const Ids& copy = out->instances[j - 1];
      ASSERT_EQ(copy.size(), sources.size());
      std::set<std::uint64_t> source_points, copy_points;
      for (std::size_t i = 0; i < sources.size(); ++i) {
        const Entity& from = s.entities[sources[i]];
        const Entity& to = s.entities[copy[i]];
        ASSERT_EQ(from.kind.index(), to.kind.index());
        EXPECT_EQ(before.construction.contains(sources[i]), s.construction.contains(copy[i]));
        EXPECT_EQ(before.conic_kinds.get(sources[i]) != nullptr, s.conic_kinds.get(copy[i]) != nullptr);
        if (const auto* c = from.as<Entity::Circle>()) {
          EXPECT_EQ(c->radius, to.as<Entity::Circle>()->radius);
        }
        const auto a = from.points(), b = to.points();
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t k = 0; k < a.size(); ++k) {
          const Vec2 p = *s.point(a[k]);
          // The expected place is computed in one go from the source, j steps or j turns away, so
          // an error building up along the chain of copies would show.
          const Vec2 want = linear ? p + step * static_cast<double>(j)
                                   : hub + turned(p - hub, alpha * static_cast<double>(j));
          // The allowance grows with the distance from the origin, since rounding errors in the
          // coordinates grow with their size.
          EXPECT_LT(s.point(b[k])->distance(want), 1e-12 * (1 + want.length()));
          source_points.insert(a[k]);
          copy_points.insert(b[k]);
        }
      }
      // Comparing the numbers of distinct ids catches both a shared point that was split in the
      // copy and separate points that were merged.
      EXPECT_EQ(source_points.size(), copy_points.size()) << "copies join as their sources do";
    }
    // Sources, the direction line and the centre are no members; every copy is.
    Ids members;
    for (const auto& copy : out->instances) members.insert(members.end(), copy.begin(), copy.end());
    EXPECT_EQ(s.groups[out->group].members, members);
    expect_relations_hold(s, 1e-9, "round " + std::to_string(round));
    // Everything added is listed: new relations are exactly the outcome's.
    Ids added;
    // The ids are gathered in the order the sketch stores them, so the comparison checks the order
    // of the outcome's relations as well as their presence.
    for (const auto id : s.constraints.ids)
      if (!before.constraints.contains(id)) added.push_back(id);
    EXPECT_EQ(added, out->relations);
  }
}

TEST(CopyEntities, TransformMapperAndMarks) {
  Sketch s;
  const auto spoke = testing::add(s, Entity::Line{0, s.add_point(2, 0)});
  const auto parabola = *s.add_spline(2, {0, 0, 0, 1, 1, 1}, {{0, 0}, {1, 2}, {2, 0}});
  s.conic_kinds.insert(parabola, conic::ConicKind::Parabola);
  s.construction.insert(spoke);
  const auto circle = s.add_circle(5, 5, 1.5);

  // The identity puts each copy on top of its source; the origin is copied like any point.
  Sketch t = s;
  // With no turn, scale 1 and no move, the pivot (3, 4) has no effect and positions must match
  // exactly, not just closely.
  PointMapper same = PointMapper::transform({3, 4}, 0.0, 1.0, {0, 0});
  const auto copies = t.copy_entities(Ids{spoke, parabola, circle}, same);
  ASSERT_TRUE(copies) << copies.error();
  ASSERT_EQ(copies->entities.size(), 3u);
  // Copied circles are listed as source and copy, which gives the caller what it needs to deal
  // with their radii.
  EXPECT_EQ(copies->circles, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{circle, copies->entities[2]}}));
  for (std::size_t i = 0; i < 3; ++i) {
    const auto a = t.entities[Ids{spoke, parabola, circle}[i]].points(), b = t.entities[copies->entities[i]].points();
    for (std::size_t k = 0; k < a.size(); ++k) {
      // Equal positions with different ids show that the copies have points of their own.
      EXPECT_NE(a[k], b[k]);
      EXPECT_EQ(*t.point(a[k]), *t.point(b[k]));
    }
  }
  EXPECT_TRUE(t.construction.contains(copies->entities[0]));
  EXPECT_EQ(*t.conic_kinds.get(copies->entities[1]), conic::ConicKind::Parabola);
  EXPECT_TRUE(same.relations.empty());
  EXPECT_EQ(same.map.size(), 6u) << "origin, (2,0), three control points, circle centre";
  EXPECT_EQ(t.entities[copies->entities[2]].as<Entity::Circle>()->radius, 1.5) << "radii stay for the caller";

  // A quarter turn about (1, 0), doubled and moved: p -> c + 2·R(p − c) + t.
  Sketch r = s;
  PointMapper turn = PointMapper::transform({1, 0}, PI / 2, 2.0, {10, 0});
  const auto moved = r.copy_entities(Ids{spoke}, turn);
  ASSERT_TRUE(moved);
  // The start (0, 0) is (-1, 0) from the pivot; turned it is (0, -1), doubled (0, -2), and adding
  // the pivot and the move gives (11, -2). The end (2, 0) goes the same way to (11, 2).
  EXPECT_LT(r.line(moved->entities[0])->first.distance({11, -2}), 1e-14);
  EXPECT_LT(r.line(moved->entities[0])->second.distance({11, 2}), 1e-14);

  // A missing source stops the copy with its id.
  Sketch m = s;
  PointMapper again = PointMapper::transform({0, 0}, 0.0, 1.0, {0, 0});
  EXPECT_EQ(m.copy_entities(Ids{spoke, 77}, again).error(), "Unknown entity 77");
  // An id not yet used when the copy began is no source, even once the copy has used it.
  Sketch f = s;
  PointMapper later = PointMapper::transform({0, 0}, 0.0, 1.0, {0, 0});
  // Copying the circle first uses next_id for its centre and next_id + 1 for the circle itself.
  // The second source id thus exists by the time it is reached, and must be judged against the ids
  // in use at the start.
  EXPECT_EQ(f.copy_entities(Ids{circle, s.next_id + 1}, later).error(), "Unknown entity " + std::to_string(s.next_id + 1));
}

}  // namespace
}  // namespace ombric_sketch::model
