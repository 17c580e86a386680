// Blocks: the rigid frame about the insertion point read back from the geometry, relations set aside and
// brought back, placed copies, ghosts, and refusals that change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ombric_sketch/model.hpp"
#include "ombric_sketch/shapes.hpp"
#include "ombric_sketch/solver.hpp"
#include "relation_check.hpp"
#include "sketch_support.hpp"

namespace ombric_sketch::model {
namespace {

using C = Constraint;
using Ids = std::vector<std::uint64_t>;
using group::GroupKind;
using testing::must;

const GroupKind::Block& block_record(const Sketch& s, std::uint64_t id) {
  return std::get<GroupKind::Block>(s.groups[id].kind.kind);
}

// Every `rigid` relation about the insertion point puts its point where the geometry has it: at
// origin + u·e1 + v·e2 in the frame turned towards the reference point, the reference u away.
void expect_frame_holds(const Sketch& s, std::uint64_t insertion, double tolerance) {
  for (const C& c : s.constraints.values) {
    const auto* r = c.as<C::Rigid>();
    if (r == nullptr || r->b != insertion) continue;
    const Vec2 o = *s.point(r->b), ref = *s.point(r->c), p = *s.point(r->a);
    const Vec2 e1 = (ref - o) / (ref - o).length(), e2{-e1.y, e1.x};
    if (r->a == r->c) {
      EXPECT_NEAR(p.distance(o), r->x, tolerance);
      EXPECT_EQ(r->y, 0.0);
    } else {
      testing::expect_near(p, o + e1 * r->x + e2 * r->y, tolerance, "rigid point " + std::to_string(r->a));
    }
  }
}

TEST(Block, CircleHeldAboutItsCentreAndExplodedBack) {
  Sketch s;
  const auto circle = s.add_circle(3, 4, 2);
  const auto centre = s.entities[circle].as<Entity::Circle>()->center;
  const auto diameter = must(s.add_constraint(C::Diameter{circle, 4}));
  ASSERT_TRUE(s.set_driven(diameter, true));
  s.dimension_positions.insert(diameter, {9, 9});
  const Sketch before = s;

  const std::uint64_t first = s.next_id;
  const auto block = s.make_block(Ids{circle}, "Washer");
  ASSERT_TRUE(block) << block.error();
  const std::uint64_t insertion = first, aux = first + 1;
  EXPECT_EQ(*block, first + 5);
  EXPECT_EQ(s.point(insertion), (Vec2{3, 4}));
  EXPECT_EQ(s.point(aux), (Vec2{5, 4}));
  EXPECT_EQ(s.constraints.ids, (Ids{first + 2, first + 3, first + 4}));
  EXPECT_EQ(s.constraints[first + 2], (C::Rigid{centre, insertion, aux, 0, 0}));
  EXPECT_EQ(s.constraints[first + 3], (C::Rigid{aux, insertion, aux, 2, 0}));
  EXPECT_EQ(s.constraints[first + 4], (C::Radius{circle, 2}));
  const auto& record = block_record(s, *block);
  EXPECT_EQ(s.groups[*block].members, Ids{circle});
  EXPECT_EQ(record.insertion, insertion);
  EXPECT_EQ(record.name, "Washer");
  // Set aside bare: no driven mark, label or id.
  EXPECT_EQ(record.relations, (std::vector<C>{C::Diameter{circle, 4}}));
  EXPECT_TRUE(s.driven.empty());
  EXPECT_TRUE(s.dimension_positions.empty());
  EXPECT_TRUE(s.validate());

  ASSERT_TRUE(s.explode_block(*block));
  EXPECT_TRUE(s.groups.empty());
  EXPECT_EQ(s.points, before.points);  // both points gone
  EXPECT_EQ(s.entities, before.entities);
  ASSERT_EQ(s.constraints.size(), 1U);
  EXPECT_GT(s.constraints.ids[0], *block);  // a new id
  EXPECT_EQ(s.constraints.values[0], (C::Diameter{circle, 4}));
  EXPECT_TRUE(s.driven.empty());  // drives now
  EXPECT_TRUE(s.validate());
}

TEST(Block, ReferencePointAtTheFarthestMemberPoint) {
  struct Case {
    const char* name;
    std::function<Ids(Sketch&)> make;
    Vec2 reference;  // where the reference point lies
  };
  const Case cases[] = {
      {"lone text: 1 mm right of its anchor",
       [](Sketch& s) {
         return Ids{testing::add(s, Entity::Text{"A", "", {}, s.add_point(2, 3), 0.0, 5.0})};
       },
       {3, 3}},
      {"concentric circles: the larger radius",
       [](Sketch& s) {
         const auto a = s.add_circle(1, 1, 1.5);
         const auto centre = s.entities[a].as<Entity::Circle>()->center;
         return Ids{a, testing::add(s, Entity::Circle{centre, 4}), s.add_circle(1, 1, 2.5)};
       },
       {5, 1}},
      {"line: both ends as far, the end (later) wins", [](Sketch& s) { return Ids{s.add_line(-1, 2, 3, 2)}; }, {3, 2}},
      {"line and circle: the farthest, though first",
       [](Sketch& s) {
         return Ids{s.add_line(0, 0, 2, 4), s.add_circle(9, 1, 0.5)};
       },
       {0, 0}},
  };
  for (const Case& c : cases) {
    Sketch s;
    const Ids ids = c.make(s);
    const auto block = s.make_block(ids, "");
    ASSERT_TRUE(block) << c.name << ": " << block.error();
    const auto insertion = block_record(s, *block).insertion;
    const auto* first = s.constraints.values.front().as<C::Rigid>();
    ASSERT_NE(first, nullptr) << c.name;
    EXPECT_EQ(*s.point(first->c), c.reference) << c.name;
    expect_frame_holds(s, insertion, 1e-12);
  }
}

TEST(Block, FrameHoldsForRandomFigures) {
  std::mt19937_64 rng(50);
  std::uniform_real_distribution<double> at(-20, 20), size(0.5, 5);
  for (int round = 0; round < 30; ++round) {
    Sketch s;
    Ids ids;
    Vec2 low{1e9, 1e9}, high{-1e9, -1e9};
    const auto seen = [&](Vec2 p) {
      low = {std::min(low.x, p.x), std::min(low.y, p.y)};
      high = {std::max(high.x, p.x), std::max(high.y, p.y)};
    };
    const int lines = 1 + round % 4;
    for (int i = 0; i < lines; ++i) {
      const Vec2 a{at(rng), at(rng)}, b{at(rng), at(rng)};
      ids.push_back(s.add_line(a.x, a.y, b.x, b.y));
      seen(a);
      seen(b);
    }
    const Vec2 c{at(rng), at(rng)};
    ids.push_back(s.add_circle(c.x, c.y, size(rng)));
    seen(c);
    const double r = size(rng);
    ids.push_back(s.add_arc(c.x, c.y, c.x + r, c.y, c.x, c.y + r));
    seen(c);
    seen({c.x + r, c.y});
    seen({c.x, c.y + r});
    std::ranges::shuffle(ids, rng);

    const auto block = s.make_block(ids, "");
    ASSERT_TRUE(block) << block.error();
    const auto insertion = block_record(s, *block).insertion;
    testing::expect_near(*s.point(insertion), (low + high) * 0.5, 1e-12, "box centre");
    // One rigid relation per member point, plus a radius for the circle and the arc.
    Ids points;
    for (const auto id : s.groups[*block].members) {
      const auto more = s.entities[id].points();
      points.insert(points.end(), more.begin(), more.end());
    }
    std::ranges::sort(points);
    points.erase(std::ranges::unique(points).begin(), points.end());
    EXPECT_EQ(testing::relation_kinds(s),
              (std::map<std::string, int>{{"Block", static_cast<int>(points.size())}, {"Radius", 2}}));
    expect_frame_holds(s, insertion, 1e-9);
    const Vec2 ref = *s.point(s.constraints.values.front().as<C::Rigid>()->c);
    for (const auto p : points) EXPECT_LE(s.point(p)->distance(*s.point(insertion)), ref.distance(*s.point(insertion)));
    // The solver finds nothing to move.
    Sketch solved = s;
    const auto report = solver::solve(solved, 100, 1e-7);
    EXPECT_EQ(report.iterations, 0U) << report.message;
  }
}

TEST(Block, MovesAsOneBodyWhenItsInsertionPointIsStretched) {
  Sketch s;
  const Ids ids{s.add_line(0, 0, 4, 1), s.add_line(4, 1, 5, 6), s.add_circle(2, 3, 1), s.add_arc(6, 0, 7, 0, 6, 1)};
  const auto block = s.make_block(ids, "");
  ASSERT_TRUE(block) << block.error();
  const auto insertion = block_record(s, *block).insertion;
  const Ids points = s.member_points(ids);
  const Sketch before = s;
  ASSERT_TRUE(s.stretch(Ids{insertion}, 5, -3));
  testing::expect_near(*s.point(insertion), *before.point(insertion) + Vec2{5, -3}, 1e-7, "insertion");
  for (std::size_t i = 0; i < points.size(); ++i)
    for (std::size_t j = i + 1; j < points.size(); ++j)
      EXPECT_NEAR(s.point(points[i])->distance(*s.point(points[j])),
                  before.point(points[i])->distance(*before.point(points[j])), 1e-7);
  EXPECT_NEAR(s.round(ids[2])->second, 1, 1e-7);
  EXPECT_GT(s.point(points[0])->distance(*before.point(points[0])), 1);  // it did move
}

TEST(Block, WhatIsSetAsideAndWhatStays) {
  Sketch s;
  const auto a = s.add_line(1, 1, 5, 1);
  const auto b = s.add_line(5, 1, 5, 4);
  const auto la = *s.entities[a].as<Entity::Line>();
  const auto outside = s.add_point(10, 10);
  const auto pin = must(s.add_constraint(C::Fixed{la.start, 1, 1}));
  const auto h = must(s.add_constraint(C::Horizontal{a}));
  const auto to_outside = must(s.add_constraint(C::Distance{la.end, outside, std::sqrt(106.0)}));
  const auto to_origin = must(s.add_constraint(C::Distance{la.start, 0, std::sqrt(2.0)}));
  ASSERT_TRUE(s.set_driven(to_origin, true));
  const auto perpendicular = must(s.add_constraint(C::Perpendicular{a, b}));
  const auto formula = must(s.add_constraint(C::Length{a, 4}));
  s.expressions.insert(formula, "2*2");
  ASSERT_TRUE(s.set_dimension_name(formula, "w"));

  const auto block = s.make_block(Ids{b, a, b}, "");
  ASSERT_TRUE(block) << block.error();
  EXPECT_EQ(s.groups[*block].members, (Ids{a, b}));  // sorted, once each
  EXPECT_EQ(block_record(s, *block).relations,
            (std::vector<C>{C::Fixed{la.start, 1, 1}, C::Horizontal{a}, C::Perpendicular{a, b}, C::Length{a, 4}}));
  for (const auto gone : {pin, h, perpendicular, formula}) EXPECT_FALSE(s.constraints.contains(gone));
  EXPECT_TRUE(s.expressions.empty());
  EXPECT_TRUE(s.dimension_names.empty());
  // Relations reaching outside keep acting on the block.
  EXPECT_TRUE(s.constraints.contains(to_outside));
  EXPECT_TRUE(s.constraints.contains(to_origin));

  // With its pin set aside the block moves; exploding brings the pin back under a new id.
  const auto insertion = block_record(s, *block).insertion;
  ASSERT_TRUE(s.stretch(Ids{insertion}, 0, 1)) << "a pinned point would hold the block";
  ASSERT_TRUE(s.explode_block(*block));
  EXPECT_EQ(testing::relation_kinds(s),
            (std::map<std::string, int>{
                {"Distance", 2}, {"Fixed", 1}, {"Horizontal", 1}, {"Length", 1}, {"Perpendicular", 1}}));
  EXPECT_FALSE(s.points.contains(insertion));
  EXPECT_TRUE(s.validate());
}

TEST(Block, GroupsJoinWholeOrNotAtAll) {
  Sketch s;
  const auto rect = s.add_rectangle({0, 0}, {4, 2});
  ASSERT_TRUE(rect);
  const auto poly = s.add_polygon({10, 0}, 2, 6, false, 0);
  ASSERT_TRUE(poly);
  const auto line = s.add_line(-5, -5, -1, -1);
  const auto linked = s.add_line(-5, 5, -1, 1);
  s.linked.insert(linked);
  const auto inner = s.add_circle(20, 0, 1);
  const auto held = s.make_block(Ids{inner}, "");
  ASSERT_TRUE(held);

  Ids partial_polygon = poly->edges;
  const Ids whole_rect_and_line{(*rect)[0], (*rect)[1], (*rect)[2], (*rect)[3], line};
  Ids whole_polygon = poly->edges;
  whole_polygon.push_back(poly->guide);
  struct Case {
    const char* name;
    Ids ids;
    std::string why;
  };
  const Case cases[] = {
      {"nothing", {}, "Select geometry to make a block"},
      {"missing", {line, 999}, "A block member is missing"},
      {"a point", {line, s.entities[line].as<Entity::Line>()->start}, "A block member is missing"},
      {"missing before linked", {linked, 999}, "A block member is missing"},
      {"linked", {line, linked}, "Linked geometry cannot join a block"},
      {"part of a rectangle", {(*rect)[0], (*rect)[1]}, "Select the whole group (or explode it) to make a block"},
      {"polygon without its guide", partial_polygon, "Select the whole group (or explode it) to make a block"},
      {"the guide alone", {poly->guide}, "Select the whole group (or explode it) to make a block"},
      {"a block's member", {inner, line}, "Select the whole group (or explode it) to make a block"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(s.block_problem(c.ids), c.why) << c.name;
    Sketch t = s;
    const auto r = t.make_block(c.ids, "x");
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), c.why) << c.name;
    EXPECT_EQ(t, s) << c.name;
  }

  // Whole groups are swallowed: their records go, their geometry becomes the block's.
  EXPECT_EQ(s.block_problem(whole_polygon), std::nullopt);
  Sketch t = s;
  const auto block = t.make_block(whole_rect_and_line, "");
  ASSERT_TRUE(block) << block.error();
  EXPECT_FALSE(t.groups.contains(*s.group_of((*rect)[0])));
  EXPECT_EQ(t.group_of((*rect)[0]), block);
  EXPECT_EQ(t.groups.size(), s.groups.size());  // the rectangle's record went, the block's came
  const auto polygon_block = t.make_block(whole_polygon, "");
  ASSERT_TRUE(polygon_block) << polygon_block.error();
  EXPECT_EQ(t.group_of(poly->guide), polygon_block);
}

TEST(Block, PlacedCopiesAreIndependentBlocks) {
  Sketch s;
  const auto a = must(s.add_line_between(0, s.add_point(4, 0)));  // starts on the origin
  const auto arc = s.add_arc(4, 2, 4, 0, 6, 2);
  const auto la = *s.entities[a].as<Entity::Line>();
  ASSERT_TRUE(s.add_constraint(C::Coincident{la.end, s.entities[arc].as<Entity::Arc>()->start}));
  ASSERT_TRUE(s.add_constraint(C::Horizontal{a}));
  s.construction.insert(arc);
  const auto block = s.make_block(Ids{a, arc}, "Hook");
  ASSERT_TRUE(block) << block.error();
  const auto& source = block_record(s, *block);
  const Vec2 from = *s.point(source.insertion);
  const Sketch before = s;

  const std::uint64_t first = s.next_id;
  const auto placed = s.insert_block(*block, 20, 10);
  ASSERT_TRUE(placed) << placed.error();
  const Vec2 offset = Vec2{20, 10} - from;
  // Ids: the member points, the insertion point, the entities, the relations, the group.
  const Ids old_points = before.member_points(Ids{a, arc});
  ASSERT_EQ(old_points.size(), 5U);
  for (std::size_t i = 0; i < old_points.size(); ++i)
    testing::expect_near(*s.point(first + i), *before.point(old_points[i]) + offset, 1e-12, "member point");
  const auto insertion = first + 5;
  EXPECT_EQ(s.point(insertion), (Vec2{20, 10}));
  EXPECT_EQ(s.groups[*placed].members, (Ids{first + 6, first + 7}));
  EXPECT_EQ(s.entities[first + 6], (Entity{Entity::Line{first, first + 1}}));
  EXPECT_EQ(s.entities[first + 7], (Entity{Entity::Arc{first + 2, first + 3, first + 4}}));
  EXPECT_TRUE(s.construction.contains(first + 7));
  EXPECT_EQ(s.point(0), (Vec2{0, 0}));  // the copy has a point of its own where the origin was
  const auto& copy = block_record(s, *placed);
  EXPECT_EQ(copy.insertion, insertion);
  EXPECT_EQ(copy.name, "Hook");
  EXPECT_EQ(copy.relations, (std::vector<C>{C::Coincident{first + 1, first + 3}, C::Horizontal{first + 6}}));
  EXPECT_EQ(*placed, first + 14);  // after five rigid relations and the arc's radius
  expect_frame_holds(s, insertion, 1e-9);
  // The source is untouched.
  for (const auto& [id, g] : before.groups) EXPECT_EQ(s.groups[id], g);
  for (const auto& [id, p] : before.points) EXPECT_EQ(s.point(id), p);

  // The ghost is the same geometry alone, with nothing else.
  const auto ghost = before.block_ghost(*block, 20, 10);
  ASSERT_TRUE(ghost);
  EXPECT_EQ(ghost->points.size(), 5U);
  EXPECT_EQ(ghost->entities.size(), 2U);
  EXPECT_TRUE(ghost->constraints.empty() && ghost->groups.empty() && ghost->construction.empty());
  for (std::size_t i = 0; i < 2; ++i) {
    const auto want = s.entities[first + 6 + i].points(), got = ghost->entities.values[i].points();
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < got.size(); ++k)
      EXPECT_EQ(ghost->point(got[k]), s.point(want[k])) << "ghost entity " << i << " point " << k;
  }

  // The copy explodes on its own and its relations hold on its geometry.
  ASSERT_TRUE(s.explode_block(*placed));
  EXPECT_TRUE(s.groups.contains(*block));
  EXPECT_FALSE(s.points.contains(insertion));
  Ids copied;
  for (const auto& [id, c] : s.constraints)
    if (id > *placed) copied.push_back(id);
  EXPECT_EQ(testing::relation_kinds(s, copied), (std::map<std::string, int>{{"Coincident", 1}, {"Horizontal", 1}}));
  EXPECT_TRUE(s.validate());
}

TEST(Block, ExplodeKeepsWhatTheUserBuiltOnTheInsertionPoint) {
  Sketch s;
  const auto circle = s.add_circle(0, 5, 1);
  const auto block = s.make_block(Ids{circle}, "");
  ASSERT_TRUE(block);
  const auto insertion = block_record(s, *block).insertion;
  const auto aux = s.constraints.values[1].as<C::Rigid>()->a;
  const auto spoke = must(s.add_line_between(insertion, 0));
  const auto user_radius = must(s.add_constraint(C::Radius{circle, 1}));
  // A stored relation the sketch no longer takes is left out.
  std::get<GroupKind::Block>(s.groups.get_mut(*block)->kind.kind).relations.push_back(C::Horizontal{circle});
  ASSERT_TRUE(s.explode_block(*block));
  EXPECT_TRUE(s.points.contains(insertion));
  EXPECT_TRUE(s.entities.contains(spoke));
  EXPECT_FALSE(s.points.contains(aux));
  EXPECT_FALSE(s.constraints.contains(user_radius));  // every radius on a member goes
  EXPECT_TRUE(s.constraints.empty());
  EXPECT_TRUE(s.validate());
}

TEST(Block, RefusalsChangeNothing) {
  Sketch s;
  const auto circle = s.add_circle(1, 1, 1);
  const auto rect = s.add_rectangle({5, 5}, {6, 6});
  ASSERT_TRUE(rect);
  const auto rect_group = *s.group_of((*rect)[0]);
  const auto block = must(s.make_block(Ids{circle}, ""));
  Sketch lost_insertion = s;
  const auto insertion = block_record(s, block).insertion;
  lost_insertion.points.retain([&](std::uint64_t id, const Vec2&) { return id != insertion; });

  using testing::outcome;
  const auto insert = [](std::uint64_t id) { return [id](Sketch& k) { return outcome(k.insert_block(id, 1, 2)); }; };
  const auto explode = [](std::uint64_t id) { return [id](Sketch& k) { return k.explode_block(id); }; };
  const testing::Refusal cases[] = {
      {"insert: unknown", insert(999), "Unknown block"},
      {"insert: a circle's id", insert(circle), "Unknown block"},
      {"insert: a rectangle", insert(rect_group), "Not a block"},
      {"explode: unknown", explode(999), "Unknown block"},
      {"explode: a rectangle", explode(rect_group), "Not a block"},
      {"rigidity: no insertion point", [&](Sketch& k) { return outcome(k.rigidity(Ids{circle}, 999)); },
       "Missing insertion point"},
      {"rigidity: no geometry", [&](Sketch& k) { return outcome(k.rigidity(Ids{}, insertion)); },
       "A block needs geometry"},
  };
  testing::expect_refusals(s, cases);
  const testing::Refusal lost[] = {{"insert: insertion point gone", insert(block), "Missing insertion point"}};
  testing::expect_refusals(lost_insertion, lost);

  EXPECT_EQ(s.block_ghost(999, 0, 0), std::nullopt);
  EXPECT_EQ(s.block_ghost(rect_group, 0, 0), std::nullopt);
  EXPECT_EQ(lost_insertion.block_ghost(block, 0, 0), std::nullopt);
  EXPECT_EQ(s.explode_group(999).error(), "Unknown group 999");
}

TEST(Block, ExplodingTheGroupExplodesTheBlock) {
  Sketch s;
  const auto a = s.add_line(0, 0, 3, 0);
  ASSERT_TRUE(s.add_constraint(C::Horizontal{a}));
  const auto circle = s.add_circle(5, 5, 2);
  const auto block = must(s.make_block(Ids{a, circle}, ""));
  Sketch direct = s;
  ASSERT_TRUE(direct.explode_block(block));
  ASSERT_TRUE(s.explode_group(block));
  EXPECT_EQ(s, direct);
  EXPECT_EQ(testing::relation_kinds(s), (std::map<std::string, int>{{"Horizontal", 1}}));
}

}  // namespace
}  // namespace ombric_sketch::model
