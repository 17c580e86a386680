// Planar problem set-up and residual rows: scale, unknowns, blocks, tangent joints (against the plain
// scan over every relation), size checks, and one row table per relation kind with hand-worked values.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/panic.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/profile.hpp"
#include "ombric_sketch/solver.hpp"
#include "solver_fixture.hpp"
#include "support/numbers.hpp"

namespace ombric_sketch::solver {
namespace {

using model::Constraint;
using model::Entity;
using model::Sketch;
using model::Vec2;
using C = Constraint;
using K = Variable::Kind;
using enum model::ArcCondition;

using ::support::PI;

using testing::arc_on;
using testing::line_on;
using testing::relate;
// The major axis is given by the point m, but the minor radius is a plain number, so it becomes a
// Radius unknown like that of a circle. Without ends the ellipse is full and has no block of its
// own.
std::uint64_t ellipse_on(Sketch& s, std::uint64_t c, std::uint64_t m, double minor,
                         std::optional<std::pair<std::uint64_t, std::uint64_t>> ends = std::nullopt) {
  const auto id = s.id();
  s.entities.insert(id, Entity::Ellipse{c, m, minor, ends});
  return id;
}

// Takes the setup separately from the sketch, so a test can move points after the joints were
// recorded, or hand in a setup with no joints, and see how the rows react.
std::vector<double> rows_of(const Sketch& s, const solver::Setup& setup, Block block) {
  std::vector<double> out;
  block_residual(s, setup, block, out);
  return out;
}

// The expected values follow the largest line length or circle or arc radius, held between 1 and
// 1e6. The comparison is exact, so the sizes are chosen to come out without rounding.
TEST(SolverSetup, ScaleOfTheSketch) {
  struct Case {
    const char* what;
    Sketch sketch;
    double scale;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", Sketch{}, 1.0});
  {
    Sketch s;
    // The short second line shows that the largest length counts, and 5e6 is cut to the upper
    // bound.
    s.add_line(0, 0, 5e6, 0);
    s.add_line(0, 0, 1, 0);
    cases.push_back({"5,000,000 mm line", s, 1e6});
  }
  {
    Sketch s;
    // Both lines measure 0.2, below the lower bound, so the scale stays at 1 as for an empty
    // sketch.
    s.add_line(0, 0, 0.2, 0);
    s.add_line(1, 1, 1, 1.2);
    cases.push_back({"0.2 mm lines", s, 1.0});
  }
  {
    Sketch s;
    // The length is √(900 + 1600) = 50, which wins over the radius of 12.
    s.add_line(0, 0, 30, 40);
    s.add_circle(0, 0, 12);
    cases.push_back({"line of 50", s, 50.0});
  }
  {
    Sketch s;
    s.add_circle(0, 0, 12);
    s.add_arc(0, 0, 60, 80, 0, 100);  // radius 100 from the start point
    const auto c = s.add_point(0, 0), m = s.add_point(500, 0);
    ellipse_on(s, c, m, 300);
    // The spline spans 900 and the ellipse's major axis 500, both more than the arc's 100, so
    // counting either of them would change the result.
    ASSERT_TRUE(s.add_spline(1, {0, 0, 1, 1}, {{0, 0}, {900, 0}}));
    cases.push_back({"arc radius; ellipses and splines do not count", s, 100.0});
  }
  for (const auto& c : cases) {
    EXPECT_EQ(length_scale(c.sketch), c.scale) << c.what;
    EXPECT_EQ(Planar::new_(c.sketch).setup.scale, c.scale) << c.what;
  }
  const Planar empty = Planar::new_(Sketch{});
  EXPECT_EQ(empty.unknown_count(), 0u);
  EXPECT_TRUE(empty.blocks().empty());
  EXPECT_TRUE(empty.items().empty());
}

TEST(SolverSetup, UnknownsLeaveOutHeldPointsAndRadii) {
  Sketch s;
  const auto p = s.add_point(1, 2);                   // free point
  const auto free_circle = s.add_circle(3, 4, 5);     // centre + radius
  const auto linked_circle = s.add_circle(6, 7, 8);   // neither
  const auto arc = s.add_arc(0, 0, 1, 0, 0, 1);       // three points, no radius
  const auto held_line = s.add_line(9, 9, 10, 10);    // linked: no unknowns
  const auto c = s.add_point(0, 0), m = s.add_point(4, 0);
  const auto ellipse = ellipse_on(s, c, m, 2);
  // Linking an entity holds its points too, so the linked circle loses three unknowns and the
  // linked line four.
  s.linked = {linked_circle, held_line};
  const auto fixed = relate(s, C::Fixed{p, 1, 2});
  const Entity& lc = s.entities[linked_circle];
  const Entity& hl = s.entities[held_line];
  const auto held_a = hl.as<Entity::Line>()->start, held_b = hl.as<Entity::Line>()->end;
  // Both relations use only held points or the origin, so nothing the solver may move can change
  // their rows.
  const auto between_held = relate(s, C::Coincident{held_a, held_b});
  const auto to_origin = relate(s, C::Coincident{0, held_a});

  const Planar planar = Planar::new_(s);
  std::vector<Variable> want;
  // The expected order is X then Y for each point in the order of the sketch's list, with the
  // radii after all points, in entity order. The loop makes no exception for the origin, so it
  // relies on id 0 not being listed among the points.
  for (const std::uint64_t q : s.points.ids) {
    if (q == lc.as<Entity::Circle>()->center || q == held_a || q == held_b) continue;
    want.push_back({K::X, q});
    want.push_back({K::Y, q});
  }
  want.push_back({K::Radius, free_circle});
  want.push_back({K::Radius, ellipse});
  EXPECT_EQ(planar.layout.variables, want);
  EXPECT_FALSE(planar.layout.radii.contains(arc));
  EXPECT_FALSE(planar.layout.radii.contains(linked_circle));
  EXPECT_FALSE(planar.layout.points.contains(0));
  // Each listed point is either held or an unknown, never both and never neither.
  for (const std::uint64_t q : s.points.ids) EXPECT_NE(planar.layout.points.contains(q), s.is_linked_point(q)) << q;
  // Checks the way back: the index that the layout gives for a point or radius must be the place
  // of that variable in the list, because get, set and the gradient entries all use this index.
  for (std::size_t i = 0; i < want.size(); ++i) {
    const Variable& v = want[i];
    if (v.kind == K::Radius) {
      EXPECT_EQ(planar.layout.radii[v.id], i);
    } else {
      EXPECT_EQ(v.kind == K::X ? planar.layout.points[v.id].first : planar.layout.points[v.id].second, i);
    }
  }

  // A fixed point stays an unknown; relations among constants have a block but no unknowns.
  const auto xy = planar.layout.points[p];
  EXPECT_EQ(planar.block_vars(Block::constraint(fixed)), (std::vector<std::size_t>{xy.first, xy.second}));
  EXPECT_TRUE(planar.block_vars(Block::constraint(between_held)).empty());
  EXPECT_TRUE(planar.block_vars(Block::constraint(to_origin)).empty());
  const auto blocks = planar.blocks();
  // A block without unknowns stays in the list, so a broken relation between constants is still
  // measured instead of passing unseen.
  EXPECT_NE(std::find(blocks.begin(), blocks.end(), Block::constraint(between_held)), blocks.end());

  // Items: per entity its points' unknowns, then its radius.
  const auto items = planar.items();
  // Items run parallel to the entities, held ones included as empty lists, so an item's index is
  // also the index of its entity.
  ASSERT_EQ(items.size(), s.entities.size());
  EXPECT_EQ(planar.item_ids, s.entities.ids);
  const auto centre = planar.layout.points[s.entities[free_circle].as<Entity::Circle>()->center];
  EXPECT_EQ(items[0], (std::vector<std::size_t>{centre.first, centre.second, planar.layout.radii[free_circle]}));
  EXPECT_TRUE(items[1].empty());  // the linked circle
  // The arc has three points with two coordinates each and no radius. The full ellipse below has
  // two points and its minor radius, which makes 5.
  EXPECT_EQ(items[2].size(), 6u);
  EXPECT_TRUE(items[3].empty());
  EXPECT_EQ(items[4].size(), 5u);
}

TEST(SolverSetup, BlocksAndTheirUnknowns) {
  Sketch s;
  const auto line = s.add_line(0, 0, 10, 0);
  const auto arc = s.add_arc(0, 0, 1, 0, 0, 1);
  const auto c = s.add_point(0, 0), m = s.add_point(4, 0), e0 = s.add_point(4, 0), e1 = s.add_point(0, 2);
  const auto full = ellipse_on(s, c, m, 2);
  // Both ellipses share centre and major axis point and differ only in having ends, which decides
  // whether there is an entity block.
  const auto partial = ellipse_on(s, c, m, 2, std::pair{e0, e1});
  const auto length = relate(s, C::Length{line, 10});
  const auto driven = relate(s, C::Length{line, 12});
  s.driven.insert(driven);
  const auto on = relate(s, C::OnCircle{e0, partial});
  (void)full;

  const Planar planar = Planar::new_(s);
  // Blocks of entities come first, then those of relations in their stored order. The line and the
  // full ellipse have none, and the driven length is left out.
  EXPECT_EQ(planar.blocks(), (std::vector<Block>{Block::entity(arc), Block::entity(partial), Block::constraint(length),
                                                 Block::constraint(on)}));
  // The driven dimension changes nothing in the rows.
  const auto before = residuals(s, planar.setup);
  Sketch changed = s;
  // Inserting under an existing id replaces the relation. The id is still marked driven in the
  // copy, so even a target of 1000 must not reach the rows.
  changed.constraints.insert(driven, C::Length{line, 1000});
  EXPECT_EQ(residuals(changed, planar.setup).values, before.values);

  // Unknowns of a block: its points, its entities' points and the radius of an ellipse, sorted, once each.
  const auto index = [&](std::uint64_t q) { return planar.layout.points[q]; };
  // e0 is both the relation's point and an end of the ellipse, yet is expected once: four points
  // give 8 unknowns and the minor radius makes 9. The relation takes in e1 as well, although that
  // point has no part in the on-ellipse row.
  std::vector<std::size_t> want;
  for (const auto q : {e0, c, m, e1}) {
    want.push_back(index(q).first);
    want.push_back(index(q).second);
  }
  want.push_back(planar.layout.radii[partial]);
  std::sort(want.begin(), want.end());
  EXPECT_EQ(planar.block_vars(Block::constraint(on)), want);
  EXPECT_EQ(planar.block_vars(Block::entity(partial)), want);
}

TEST(SolverSetup, GetAndSetWriteTheWorkingCopy) {
  Sketch s;
  const auto circle = s.add_circle(1, 2, 3);
  const auto c = s.add_point(0, 0), m = s.add_point(4, 0);
  const auto ellipse = ellipse_on(s, c, m, 2);
  // Not const, unlike in the other set-up tests, because set writes into the sketch that the
  // Planar owns.
  Planar planar = Planar::new_(s);
  const auto centre = s.entities[circle].as<Entity::Circle>()->center;
  const auto x = planar.layout.points[centre].first, y = planar.layout.points[centre].second;
  const auto r = planar.layout.radii[circle], b = planar.layout.radii[ellipse];
  EXPECT_EQ(planar.get(x), 1.0);
  EXPECT_EQ(planar.get(y), 2.0);
  EXPECT_EQ(planar.get(r), 3.0);
  EXPECT_EQ(planar.get(b), 2.0);
  // Four different values, so that an index mixed up between x, y, the radius and the minor radius
  // would show.
  planar.set(x, 7);
  planar.set(y, 8);
  planar.set(r, 9);
  planar.set(b, 1.5);
  EXPECT_EQ(planar.sketch.point(centre), (Vec2{7, 8}));
  EXPECT_EQ(planar.sketch.entities[circle].as<Entity::Circle>()->radius, 9.0);
  EXPECT_EQ(planar.sketch.entities[ellipse].as<Entity::Ellipse>()->minor, 1.5);
  EXPECT_EQ(s.point(centre), (Vec2{1, 2}));  // the caller's sketch is a separate copy
  // Item 0 is the circle, the first entity added. It passes with a radius of 9 and must fail both
  // with a radius that is practically zero and with one that is not finite.
  EXPECT_TRUE(planar.item_ok(0));
  planar.set(r, 1e-10);
  EXPECT_FALSE(planar.item_ok(0));
  planar.set(r, std::numeric_limits<double>::infinity());
  EXPECT_FALSE(planar.item_ok(0));
}

// A joint is found from shared point ids and Coincident relations, not from positions. What is
// recorded is a point of the arc, also when the other curve meets it through a point of its own.
TEST(SolverSetup, TangentJoints) {
  Sketch s;
  const auto a0 = s.add_point(10, 0), a1 = s.add_point(0, 10), centre = s.add_point(0, 0);
  const auto arc = arc_on(s, centre, a0, a1);
  const auto far = s.add_point(10, -20);
  const auto shared = line_on(s, far, a0);          // shares the arc's start
  const auto q = s.add_point(0, 10), r = s.add_point(-20, 10);
  const auto joined = line_on(s, q, r);              // its start meets the arc's end through a relation
  const auto u = s.add_point(10, 0), w = s.add_point(10, 30);
  const auto by_relation = line_on(s, w, u);         // its end meets the arc's start through a relation
  const auto c1 = s.add_circle(0, 0, 2), c2 = s.add_circle(5, 0, 3);
  const auto b0 = s.add_point(20, 0), b1 = s.add_point(10, 10), centre2 = s.add_point(10, 0);
  const auto arc2 = arc_on(s, centre2, b0, a0);      // ends where the first arc starts
  // One relation names the arc's end and the other its start, which lets the expected joints tell
  // the two apart.
  relate(s, C::Coincident{q, a1});
  relate(s, C::Coincident{u, a0});
  (void)b1;

  const auto t_shared = relate(s, C::Tangent{shared, arc});
  const auto t_joined = relate(s, C::Tangent{arc, joined});
  const auto t_relation = relate(s, C::InternalTangent{by_relation, arc});
  // Circles have no end points, so a tangent with one of them cannot have a joint, whatever the
  // other curve is.
  const auto t_circles = relate(s, C::Tangent{c1, c2});
  const auto t_arcs = relate(s, C::Tangent{arc2, arc});   // arc2 is tried first: its end meets arc's start
  const auto t_apart = relate(s, C::Tangent{c1, joined});

  // The scale is stored as given; it is not worked out from the sketch here.
  const solver::Setup setup = solver::Setup::new_(s, 3.0);
  EXPECT_EQ(setup.scale, 3.0);
  idmap::IdMap<std::uint64_t> want;
  want.insert(t_shared, a0);
  want.insert(t_joined, a1);
  // The arc's own a0 is expected, not u, the line's end that is tied to it.
  want.insert(t_relation, a0);
  want.insert(t_arcs, a0);
  EXPECT_EQ(setup.joints, want);
  EXPECT_FALSE(setup.joints.contains(t_circles));
  EXPECT_FALSE(setup.joints.contains(t_apart));

  // Written as (line end, arc start), the relation records the arc's start.
  Sketch t;
  const auto s0 = t.add_point(5, 0), s1 = t.add_point(0, 5), o = t.add_point(0, 0);
  const auto quarter = arc_on(t, o, s0, s1);
  const auto l0 = t.add_point(5, -5), l1 = t.add_point(5, 0);
  const auto l = line_on(t, l0, l1);
  relate(t, C::Coincident{l1, s0});
  // The line stands first and cannot supply an arc point, so the search has to be repeated with
  // the two curves swapped before it finds s0.
  const auto tangent = relate(t, C::Tangent{l, quarter});
  EXPECT_EQ(solver::Setup::new_(t, 1.0).joints[tangent], s0);
}

// The joint search as a plain scan over every relation per tangent, for comparison.
idmap::IdMap<std::uint64_t> joints_by_scan(const Sketch& s) {
  const auto ends = [&](std::uint64_t id) -> std::optional<std::pair<std::uint64_t, std::uint64_t>> {
    const Entity& e = s.entities[id];
    if (const auto* l = e.as<Entity::Line>()) return std::pair{l->start, l->end};
    if (const auto* a = e.as<Entity::Arc>()) return std::pair{a->start, a->end};
    return std::nullopt;
  };
  // Two points meet if they are the same id or one relation names both, in either order. The test
  // is not carried along a chain: with a tied to b and b tied to c, a and c do not meet.
  const auto meets = [&](std::uint64_t p, std::uint64_t q) {
    if (p == q) return true;
    for (const Constraint& c : s.constraints.values) {
      const auto* k = c.as<C::Coincident>();
      if (k != nullptr && ((k->a == p && k->b == q) || (k->a == q && k->b == p))) return true;
    }
    return false;
  };
  const auto search = [&](std::uint64_t arc, std::uint64_t other) -> std::optional<std::uint64_t> {
    const auto* a = s.entities[arc].as<Entity::Arc>();
    const auto o = ends(other);
    if (a == nullptr || !o) return std::nullopt;
    // The order of the loops settles which joint wins when several exist: the arc's start goes
    // before its end, and the other curve's ends come second. A line that closes an arc from end
    // to start therefore gives the arc's start.
    for (const auto p : {a->start, a->end}) {
      for (const auto q : {o->first, o->second}) {
        if (meets(p, q)) return p;
      }
    }
    return std::nullopt;
  };
  idmap::IdMap<std::uint64_t> out;
  for (const auto [id, c] : s.constraints) {
    std::pair<std::uint64_t, std::uint64_t> ab;
    if (const auto* t = c.as<C::Tangent>()) {
      ab = {t->a, t->b};
    } else if (const auto* i = c.as<C::InternalTangent>()) {
      ab = {i->a, i->b};
    } else {
      continue;
    }
    // The first curve of the relation is tried as the arc, and the second only if that finds
    // nothing. For two arcs the recorded point thus belongs to the first one whenever they meet at
    // all.
    auto joint = search(ab.first, ab.second);
    if (!joint) joint = search(ab.second, ab.first);
    if (joint) out.insert(id, *joint);
  }
  return out;
}

TEST(SolverSetup, JointsMatchTheScanOnRandomSketches) {
  // A fixed seed, so a trial that fails can be repeated.
  std::mt19937_64 rng(45);
  for (int trial = 0; trial < 40; ++trial) {
    Sketch s;
    std::vector<std::uint64_t> points, curves;
    // No two points share a position, so any joint found must come from ids or relations. Twelve
    // points for ten curves make shared ends common, and a curve may even use the same point
    // twice.
    for (int i = 0; i < 12; ++i) points.push_back(s.add_point(static_cast<double>(i), 0));
    const auto pick = [&](const std::vector<std::uint64_t>& from) {
      // The list must not be empty, or size() - 1 would wrap around. Points and curves are both
      // filled before anything is picked from them.
      return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)];
    };
    for (int i = 0; i < 10; ++i) {
      switch (rng() % 3) {
        case 0:
          curves.push_back(line_on(s, pick(points), pick(points)));
          break;
        case 1:
          curves.push_back(arc_on(s, pick(points), pick(points), pick(points)));
          break;
        default:
          curves.push_back(s.add_circle(0, 0, 1));
      }
    }
    // Coincident relations and tangents are mixed in random order, so a tangent may come before
    // the relation that creates its joint. A tangent may also name one curve twice.
    for (int i = 0; i < 30; ++i) {
      switch (rng() % 3) {
        case 0:
          relate(s, C::Coincident{pick(points), pick(points)});
          break;
        case 1:
          relate(s, C::Tangent{pick(curves), pick(curves)});
          break;
        default:
          relate(s, C::InternalTangent{pick(curves), pick(curves)});
      }
    }
    EXPECT_EQ(solver::Setup::new_(s, 1.0).joints, joints_by_scan(s)) << "trial " << trial;
  }
}

// An entity counts as collapsed when its size was above the threshold before and is below it
// after. The threshold is 1e-6 times the scale given.
TEST(SolverSetup, SizesAndCollapse) {
  Sketch before;
  const auto shrinking = before.add_line(0, 0, 10, 0);
  const auto tiny = before.add_line(0, 0, 1e-6, 0);
  const auto circle = before.add_circle(0, 0, 4);
  Sketch after = before;
  // Replaces the line's end point, bringing its length from 10 down to 1e-7; the other entities
  // keep their sizes.
  after.points.insert(after.entities[shrinking].as<Entity::Line>()->end, Vec2{1e-7, 0});
  // At scale 10 the threshold is 1e-5: the 10 mm line has collapsed, the 1e-6 line already was small.
  EXPECT_EQ(collapsed(before, after, 10.0), std::vector<std::uint64_t>{shrinking});
  EXPECT_TRUE(collapsed(before, after, 1e-2).empty());  // threshold 1e-8: 1e-7 is still above it
  Sketch nan_size = after;
  // A size that is not a number is not reported as collapsed, just as any comparison of NaN with a
  // threshold is false. The circle had a sound radius of 4 before.
  nan_size.entities.insert(circle, Entity::Circle{0, std::nan("")});
  EXPECT_EQ(collapsed(before, nan_size, 10.0), std::vector<std::uint64_t>{shrinking});
  (void)tiny;

  Sketch text;
  const auto anchor = text.add_point(0, 0);
  text.entities.insert(text.id(), Entity::Text{"A", "f", {}, anchor, 0.0, 0.0});
  EXPECT_FALSE(nondegenerate(text));
  // Replaces the text under its own id. Only the last number differs, 2 in place of 0, so that
  // number alone decides whether the text counts as degenerate.
  text.entities.insert(text.entities.ids[0], Entity::Text{"A", "f", {}, anchor, 0.0, 2.0});
  EXPECT_TRUE(nondegenerate(text));
}

// Building a Planar on relations with missing ids succeeds; the error comes only when such a block
// is asked for its unknowns or rows.
TEST(SolverSetup, MissingIdsAreInternalErrors) {
  Sketch s;
  const auto line = s.add_line(0, 0, 1, 0);
  const auto dangling = relate(s, C::Length{999, 1});
  // line is the id of an entity, not of a point, and 998 is not used at all, so neither side can
  // be found among the points.
  const auto lost_point = relate(s, C::Coincident{line, 998});
  const auto wrong_kind = relate(s, C::Horizontal{s.add_circle(0, 0, 1)});
  const Planar planar = Planar::new_(s);
  // Turns the outcome into text so that one comparison covers both the throw and its message. Only
  // InternalError is caught; another exception type would leave the lambda and fail the test.
  const auto message = [&](auto&& f) -> std::string {
    try {
      f();
    } catch (const base::InternalError& e) {
      return e.what();
    }
    return "no error";
  };
  std::vector<double> out;
  EXPECT_EQ(message([&] { planar.block_vars(Block::constraint(12345)); }), "no entry for this id");
  EXPECT_EQ(message([&] { planar.block_vars(Block::constraint(dangling)); }), "no entry for this id");
  EXPECT_EQ(message([&] { planar.residual(Block::constraint(12345), out); }), "no entry for this id");
  EXPECT_EQ(message([&] { planar.residual(Block::constraint(dangling), out); }), "no entry for this id");
  EXPECT_EQ(message([&] { planar.residual(Block::constraint(lost_point), out); }), "no entry for this id");
  EXPECT_EQ(message([&] { planar.residual(Block::entity(777), out); }), "no entry for this id");
  // Here only the fact that an InternalError is thrown is fixed, not its wording.
  EXPECT_NE(message([&] { planar.residual(Block::constraint(wrong_kind), out); }), "no error");
  EXPECT_EQ(message([&] { entity_size(s, 4242); }), "no entry for this id");
  // The gradient answers nothing instead.
  numeric::GradientRows rows;
  // Same blocks as above, but gradient has to answer false without throwing.
  EXPECT_FALSE(planar.gradient(Block::constraint(12345), rows));
  EXPECT_FALSE(planar.gradient(Block::constraint(dangling), rows));
}

// One fixture holding every geometry the row table refers to.
struct Fixture {
  // The ids are filled in by the constructor in an order that matters: later geometry builds on
  // earlier points, and o has to be 0 before the axes use it as their start.
  Sketch s;
  std::uint64_t o = 0;  // origin
  std::uint64_t p12, p46, p34, p23_4, p54;
  std::uint64_t slanted, x_axis, y_axis, twenty_up, parallel_far, twenty_along;
  std::uint64_t r2, r3, c1, c3;
  std::uint64_t quarter, ellipse, partial, full, spline_after, flat_spline;
  std::uint64_t m3, s0, s1, sym_a, sym_b, rot_p, rot_q, rig_p, rig_t;

  Fixture() {
    // Coordinates are picked for whole-number distances: (1, 2) to (4, 6) is 5, (3, 4) is 5 from
    // the origin, and (23, 4) is 5 from the centre of c1 at (20, 0).
    p12 = s.add_point(1, 2);
    p46 = s.add_point(4, 6);
    p34 = s.add_point(3, 4);
    p23_4 = s.add_point(23, 4);
    p54 = s.add_point(5, 4);
    slanted = s.add_line(0, 0, 10, 2);
    // Both axes are 10 long and start at the origin itself, so their directions are exact and
    // their common point never moves.
    x_axis = line_on(s, o, s.add_point(10, 0));
    y_axis = line_on(s, o, s.add_point(0, 10));
    twenty_up = s.add_line(30, 0, 30, 20);
    parallel_far = s.add_line(0, 3, 10, 4);
    twenty_along = s.add_line(40, 0, 60, 0);
    // The centres are 5 apart and the radii are 2 and 3, so the circles just touch and the tangent
    // row is 0.
    r2 = s.add_circle(0, 0, 2);
    r3 = s.add_circle(5, 0, 3);
    c1 = s.add_circle(20, 0, 2);
    // From (20, 0) to (5, 8) is 17, since 15² + 8² = 17². Every row that depends on the distance
    // of c1 and c3 starts from that number.
    c3 = s.add_circle(5, 8, 3);
    quarter = s.add_arc(0, 0, 5, 0, 0, 5);
    const auto c = s.add_point(0, 0), m = s.add_point(4, 0);
    ellipse = ellipse_on(s, c, m, 2);
    m3 = s.add_point(0, 3);
    s0 = s.add_point(4, 0);
    // s0 lies on the ellipse and m3 lies 1 outside it, so one end meets the curve and the other
    // does not.
    partial = ellipse_on(s, c, m, 2, std::pair{s0, m3});
    full = ellipse;
    // A quadratic spline leaving the x axis line's end straight along it, bending left.
    const auto x_end = s.entities[x_axis].as<Entity::Line>()->end;
    // The derivative at the start is (2, 0) and the second derivative is (0, 2), so the curvature
    // there is 2 · 2 / 2³ = 0.5, the number used in the equal curvature row.
    const auto q1 = s.add_point(11, 0), q2 = s.add_point(12, 1);
    spline_after = s.id();
    s.entities.insert(spline_after, Entity::Spline{{0, 0, 0, 1, 1, 1}, {x_end, q1, q2}, {}, 2});
    // A straight spline at y = -50, well away from everything else, so that it touches none of the
    // lines; s1 lies 2 above it.
    const auto f0 = s.add_point(0, -50), f1 = s.add_point(10, -50);
    flat_spline = s.id();
    s.entities.insert(flat_spline, Entity::Spline{{0, 0, 1, 1}, {f0, f1}, {}, 1});
    s1 = s.add_point(5, -48);
    sym_a = s.add_point(-3, 2);
    sym_b = s.add_point(3, 5);
    rot_p = s.add_point(1, 0);
    rot_q = s.add_point(0, 2);
    // An alias of p34, which is already where the rigid relation wants it: 3 along and 4 across a
    // frame at the origin.
    rig_p = p34;
    rig_t = s.add_point(10, 0);
  }
};

// One relation of every kind on the fixture, with its rows at scale 2.
struct KindCase {
  const char* what;
  Constraint c;
  std::vector<double> rows;
};

std::vector<KindCase> every_kind(const Fixture& f) {
  // Must equal the scale of the setup that the rows are computed with. Rows made from angles are
  // multiplied by it to weigh like lengths, while rows that already are lengths are not. Curvature
  // is multiplied twice: (0 - 0.5) · 2 · 2 = -2.
  const double S = 2.0;
  const double nan = std::nan("");
  const double r101 = std::sqrt(101.0), r104 = std::sqrt(104.0);
  // Dimension rows are measured value less target, so the sign matters. The far and near round
  // distance is 17 + 2 - 3 - 2 = 14. Angles are wrapped: a target of -3π/2 equals π/2 and gives 0,
  // and a difference of exactly -π keeps its minus sign. The ellipse row of 4/3 is not a plain
  // distance, which would be 1.
  return {
      {"coincident", C::Coincident{f.p12, f.p46}, {-3, -4}},
      {"coincident with the origin", C::Coincident{f.p34, 0}, {3, 4}},
      {"horizontal", C::Horizontal{f.slanted}, {2}},
      {"vertical", C::Vertical{f.slanted}, {10}},
      {"distance", C::Distance{f.p12, f.p46, 4}, {1}},
      {"horizontal distance", C::HorizontalDistance{f.p46, f.p12, 1}, {2}},
      {"vertical distance", C::VerticalDistance{f.p12, f.p46, 1}, {3}},
      {"line distance", C::LineDistance{f.x_axis, f.parallel_far, 2}, {S * 10 / (10 * r101), 1}},
      {"point-line distance", C::PointLineDistance{f.p34, f.x_axis, 1}, {3}},
      {"point-round distance, near", C::PointRoundDistance{f.p23_4, f.c1, 1, Min}, {2}},
      {"point-round distance, far", C::PointRoundDistance{f.p23_4, f.c1, 1, Max}, {6}},
      {"line-round distance", C::LineRoundDistance{f.x_axis, f.c3, 1, Min}, {4}},
      {"round-round distance", C::RoundRoundDistance{f.c1, f.c3, 2, Min, Min}, {10}},
      {"round-round distance, far and near", C::RoundRoundDistance{f.c1, f.c3, 2, Max, Min}, {14}},
      {"length", C::Length{f.x_axis, 4}, {6}},
      {"radius of a circle", C::Radius{f.r2, 1.5}, {0.5}},
      {"radius of an arc", C::Radius{f.quarter, 1}, {4}},
      {"radius of an ellipse", C::Radius{f.ellipse, 1}, {1}},
      {"diameter", C::Diameter{f.r2, 3}, {1}},
      {"arc length", C::ArcLength{f.quarter, 5}, {5 * PI / 2 - 5}},
      {"angle between the axes", C::Angle{f.x_axis, f.y_axis, PI / 2}, {0}},
      {"angle wraps", C::Angle{f.x_axis, f.y_axis, -3 * PI / 2}, {0}},
      {"angle off by a quarter turn", C::Angle{f.x_axis, f.y_axis, 0}, {S * PI / 2}},
      {"angle the other way", C::Angle{f.y_axis, f.x_axis, PI / 2}, {-S * PI}},
      {"parallel at 90°", C::Parallel{f.x_axis, f.twenty_up}, {S}},
      {"parallel at 0°", C::Parallel{f.x_axis, f.twenty_along}, {0}},
      {"perpendicular", C::Perpendicular{f.x_axis, f.slanted}, {S * 100 / (10 * r104)}},
      {"equal line and circle", C::Equal{f.x_axis, f.r2}, {8}},
      {"equal ellipse and arc", C::Equal{f.ellipse, f.quarter}, {-3}},
      {"tangent circles", C::Tangent{f.r2, f.r3}, {0}},
      {"tangent line and circle", C::Tangent{f.c3, f.x_axis}, {5}},
      {"tangent spline continuing a line", C::Tangent{f.x_axis, f.spline_after}, {0}},
      {"internal tangent", C::InternalTangent{f.r2, f.r3}, {4}},
      {"equal curvature", C::EqualCurvature{f.x_axis, f.spline_after}, {0, -0.5 * S * S}},
      {"equal curvature of curves apart", C::EqualCurvature{f.slanted, f.flat_spline}, {nan, nan}},
      {"horizontal points", C::HorizontalPoints{f.p12, f.p46}, {4}},
      {"vertical points", C::VerticalPoints{f.p12, f.p46}, {3}},
      {"collinear", C::Collinear{f.x_axis, f.parallel_far}, {S / r101, 3}},
      {"coradial", C::Coradial{f.c1, f.c3}, {15, -8, -1}},
      {"concentric", C::Concentric{f.c1, f.c3}, {15, -8}},
      {"fixed", C::Fixed{f.p34, 1, 1}, {2, 3}},
      {"on line", C::OnLine{f.p34, f.x_axis}, {4}},
      {"on circle", C::OnCircle{f.p23_4, f.c1}, {3}},
      {"on arc", C::OnCircle{f.p34, f.quarter}, {0}},
      {"on ellipse", C::OnCircle{f.m3, f.ellipse}, {4.0 / 3.0}},
      {"on spline", C::OnSpline{f.s1, f.flat_spline}, {2}},
      {"midpoint", C::Midpoint{f.p34, f.x_axis}, {-2, 4}},
      {"symmetric", C::Symmetric{f.sym_a, f.sym_b, f.y_axis}, {0, -3}},
      {"translated", C::Translated{f.p12, f.p46, f.x_axis}, {-7, 4}},
      {"rotated", C::Rotated{f.rot_p, f.rot_q, 0, PI / 2}, {0, 1}},
      {"rigid, held", C::Rigid{f.rig_p, 0, f.rig_t, 3, 4}, {0, 0}},
      {"rigid, distance only", C::Rigid{f.rig_p, 0, f.rig_p, 3, 4}, {2}},
  };
}

TEST(SolverResiduals, RowsOfEveryKind) {
  Fixture f;
  Sketch& s = f.s;
  const double S = 2.0;
  const auto cases = every_kind(f);
  // Made before the relations are stored, so it holds no joints and the tangents are measured in
  // their general form.
  const solver::Setup setup = solver::Setup::new_(s, S);
  for (const auto& c : cases) {
    const auto id = relate(s, c.c);
    const auto rows = rows_of(s, setup, Block::constraint(id));
    ASSERT_EQ(rows.size(), c.rows.size()) << c.what;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // NaN is the expected answer where two curves have no contact to compare at. It equals
      // nothing, itself included, so it needs a test of its own.
      if (std::isnan(c.rows[i])) {
        EXPECT_TRUE(std::isnan(rows[i])) << c.what << " row " << i;
      } else {
        EXPECT_NEAR(rows[i], c.rows[i], 1e-12) << c.what << " row " << i;
      }
    }
  }
  // The frame's x axis turned to +y: (3, 4) - (-4, 3).
  const auto up = s.add_point(0, 10);
  // The frame now points along +y, so 3 along and 4 across it is (-4, 3) instead of (3, 4).
  const auto rigid = relate(s, C::Rigid{f.rig_p, 0, up, 3, 4});
  const auto rows = rows_of(s, setup, Block::constraint(rigid));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NEAR(rows[0], 7, 1e-12);
  EXPECT_NEAR(rows[1], 1, 1e-12);
}

// Stricter than ==, which treats 0.0 and -0.0 as equal, and also looser, since identical NaN
// values pass. The NaN rows of the relation table need the second property.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](double x, double y) {
           return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
         });
}

// The planar problem reads the sketch through a table of positions by id; every answer is the one the
// search over the sketch's own lists gives (the table leaves holes for unused ids and is skipped for
// sparse ids).
TEST(SolverSetup, TableLookupsAnswerAsTheSearch) {
  Fixture f;
  Sketch& s = f.s;
  for (const auto& c : every_kind(f)) {
    (void)s.id();  // a hole
    // Each relation takes the id after the one skipped above, so the ids run with gaps and the
    // table has unused places between them.
    relate(s, c.c);
  }
  const auto arc = s.add_arc(0, 0, 5, 0, 0, 5);  // an entity block
  relate(s, C::Tangent{arc, f.r3});
  const Planar table = Planar::new_(s);
  // Without this check an empty table would turn the whole comparison into search against search.
  ASSERT_FALSE(table.index.empty());
  Planar search = table;
  // Emptying both tables of the copy makes it fall back on searching, while its sketch, layout and
  // setup stay identical, so any difference must come from the lookup.
  search.index.clear();
  search.unknown_of.clear();
  std::vector<double> a, b, plain;
  for (const Block& block : blocks(s)) {
    // The vectors are reused from block to block and have to be emptied, so that only this block's
    // rows are compared.
    a.clear();
    b.clear();
    plain.clear();
    table.residual(block, a);
    search.residual(block, b);
    block_residual(s, table.setup, block, plain);
    EXPECT_TRUE(same_bits(a, b) && same_bits(a, plain)) << block.id;
    numeric::GradientRows ga, gb;
    // Both must agree on whether there is an analytic answer; if both decline, the comparisons
    // below run on empty rows.
    ASSERT_EQ(table.gradient(block, ga), search.gradient(block, gb)) << block.id;
    EXPECT_EQ(ga.ends, gb.ends) << block.id;
    ASSERT_EQ(ga.entries.size(), gb.entries.size()) << block.id;
    for (std::size_t e = 0; e < ga.entries.size(); ++e) {
      EXPECT_EQ(ga.entries[e].first, gb.entries[e].first) << block.id;
      EXPECT_EQ(std::bit_cast<std::uint64_t>(ga.entries[e].second), std::bit_cast<std::uint64_t>(gb.entries[e].second));
    }
    EXPECT_EQ(table.block_vars(block), search.block_vars(block)) << block.id;
  }
  EXPECT_EQ(table.items(), search.items());
  for (std::size_t i = 0; i < table.item_ids.size(); ++i) EXPECT_EQ(table.item_ok(i), search.item_ok(i)) << i;
  // Ids of every kind, the origin, holes and ids past the last: unknowns only for points and radii.
  for (std::uint64_t id = 0; id < s.next_id + 3; ++id) {
    EXPECT_EQ(table.point_x(id), search.point_x(id)) << id;
    EXPECT_EQ(table.radius(id), search.radius(id)) << id;
  }
  // A circle's id is a radius but not a point, so one lookup finds an unknown and the other must
  // report none.
  EXPECT_EQ(table.point_x(f.r2), Planar::none);
  EXPECT_NE(table.radius(f.r2), Planar::none);

  // Ids far apart: no table, and the solve moves the geometry exactly as with close ids.
  Sketch close, far;
  // Ids now start at 2^40. A table with a place for each id would need more than 10^12 entries for
  // this small sketch.
  far.next_id = std::uint64_t{1} << 40;
  for (Sketch* k : {&close, &far}) {
    const auto l1 = k->add_line(0, 0, 9, 1), l2 = k->add_line(9, 1, 9.5, 7);
    const auto c = k->add_circle(3, 3, 1.5);
    relate(*k, C::Coincident{k->entities[l1].as<Entity::Line>()->end, k->entities[l2].as<Entity::Line>()->start});
    relate(*k, C::Perpendicular{l1, l2});
    relate(*k, C::Length{l2, 5});
    relate(*k, C::Tangent{l1, c});
  }
  EXPECT_TRUE(Planar::new_(far).index.empty());
  // Four line points, a centre and a radius make 11 unknowns against 5 rows, hence
  // under-constrained. solve moves the sketch it is given, so the comparisons below look at the
  // results in place.
  const SolveReport rc = solve(close, 100, 1e-7), rf = solve(far, 100, 1e-7);
  EXPECT_EQ(rc.status, SolveStatus::UnderConstrained);
  EXPECT_EQ(rc.iterations, rf.iterations);
  // Equality is exact on purpose: the kind of lookup must not change the arithmetic or its order.
  // Only values are compared, as the ids differ by construction.
  EXPECT_EQ(rc.max_residual, rf.max_residual);
  EXPECT_EQ(close.points.values, far.points.values);
  EXPECT_EQ(close.entities.values.back().as<Entity::Circle>()->radius,
            far.entities.values.back().as<Entity::Circle>()->radius);
}

TEST(SolverResiduals, EntityBlocksOffsetsAndJointRows) {
  Sketch s;
  const auto c = s.add_point(0, 0), a0 = s.add_point(5, 0), a1 = s.add_point(0, 4);
  const auto arc = arc_on(s, c, a0, a1);
  const auto m = s.add_point(4, 0), on = s.add_point(-4, 0), off = s.add_point(0, 3);
  const auto partial = ellipse_on(s, c, m, 2, std::pair{on, off});
  const auto full = ellipse_on(s, c, m, 2);
  const solver::Setup setup = solver::Setup::new_(s, 1.0);
  // The arc's row is the distance of its start from the centre less that of its end: 5 - 4 = 1.
  EXPECT_EQ(rows_of(s, setup, Block::entity(arc)), std::vector<double>{1.0});
  const auto ellipse_rows = rows_of(s, setup, Block::entity(partial));
  ASSERT_EQ(ellipse_rows.size(), 2u);
  EXPECT_NEAR(ellipse_rows[0], 0, 1e-12);
  // The same 4/3 as in the row table, where the scale is 2, so this row does not depend on the
  // scale.
  EXPECT_NEAR(ellipse_rows[1], 4.0 / 3.0, 1e-12);
  EXPECT_TRUE(rows_of(s, setup, Block::entity(full)).empty());
  EXPECT_TRUE(rows_of(s, setup, Block::entity(s.add_line(0, 0, 1, 1))).empty());

  // Offsets: two rows per line pair, one per pair of rounds.
  Sketch t;
  const auto l1 = t.add_line(0, 0, 10, 0), l2 = t.add_line(0, 2, 10, 2), l3 = t.add_line(0, -3, 10, -3);
  const auto l4 = t.add_line(0, 5, 10, 5);
  const auto inner = t.add_arc(0, 0, 2, 0, 0, 2), outer = t.add_circle(0, 0, 4.5);
  // Each pair gives a parallel row and then a distance row. l3 lies 3 below l1, which leaves 3 - 2
  // = 1: the side does not matter. l4 is 3 above l2 and gives 1 as well.
  const auto three = relate(t, C::Offset{2, {{l1, l2}, {l1, l3}, {l2, l4}}});
  const auto mixed = relate(t, C::Offset{2, {{inner, outer}, {l1, l2}}});
  const solver::Setup flat = solver::Setup::new_(t, 1.0);
  const auto rows3 = rows_of(t, flat, Block::constraint(three));
  ASSERT_EQ(rows3.size(), 6u);
  const std::vector<double> want3{0, 0, 0, 1, 0, 1};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(rows3[i], want3[i], 1e-12) << i;
  const auto rows_mixed = rows_of(t, flat, Block::constraint(mixed));
  ASSERT_EQ(rows_mixed.size(), 3u);
  // Radii 2 and 4.5 differ by 2.5, less the offset of 2. This pair has one row, so the line pair's
  // two rows begin at index 1.
  EXPECT_NEAR(rows_mixed[0], 0.5, 1e-12);

  // A tangent at a shared end measures the joint: zero when the radius there is perpendicular to the
  // line, whatever the line's distance from the centre.
  Sketch j;
  const auto jc = j.add_point(0, 0), js = j.add_point(5, 0), je = j.add_point(0, 5);
  const auto jarc = arc_on(j, jc, js, je);
  const auto below = j.add_point(5, -7);
  const auto jline = line_on(j, below, js);
  const auto tangent = relate(j, C::Tangent{jarc, jline});
  const auto jsetup = solver::Setup::new_(j, 5.0);
  ASSERT_TRUE(jsetup.joints.contains(tangent));
  EXPECT_NEAR(rows_of(j, jsetup, Block::constraint(tangent))[0], 0, 1e-12);
  j.points.insert(below, Vec2{6, -7});  // tilted: dot(d, J - c) / |d| = (-1·5 + 7·0) / √50
  // jsetup is still valid after the move, because it records the joint by id. The tilt gives about
  // -0.71 here, while the general form below gives only about -0.05: turning a line around the
  // touching point hardly changes its distance from the centre.
  EXPECT_NEAR(rows_of(j, jsetup, Block::constraint(tangent))[0], -5 / std::sqrt(50.0), 1e-12);
  // Without the joint the line-to-centre form would have read |cross| / |d| - r.
  EXPECT_NEAR(rows_of(j, solver::Setup{5.0, {}}, Block::constraint(tangent))[0], 35 / std::sqrt(50.0) - 5, 1e-12);
  // Two arcs meeting at a point: the joint lies on the line through both centres.
  const auto kc = j.add_point(10, 0), ke = j.add_point(10, 5);
  const auto karc = arc_on(j, kc, js, ke);
  // The arcs touch from outside, with centres 10 apart and equal radii of 5. The general internal
  // form would give 10 - |5 - 5| = 10, so a row of 0 shows that the joint form is in use.
  const auto internal = relate(j, C::InternalTangent{karc, jarc});
  const auto ksetup = solver::Setup::new_(j, 1.0);
  EXPECT_EQ(ksetup.joints[internal], js);
  EXPECT_NEAR(rows_of(j, ksetup, Block::constraint(internal))[0], 0, 1e-12);
  j.points.insert(js, Vec2{5, 1});  // cross((−10, 0), (5 − 10, 1)) / 10 = −1
  EXPECT_NEAR(rows_of(j, ksetup, Block::constraint(internal))[0], -1, 1e-12);
}

// values and owners run in parallel, one owner for each row: a relation with two rows, such as
// Fixed, appears twice, and the driven length not at all.
TEST(SolverResiduals, AllRowsWithOwners) {
  Sketch s;
  const auto line = s.add_line(0, 0, 10, 2);
  const auto arc = s.add_arc(0, 0, 5, 0, 0, 4);
  const auto h = relate(s, C::Horizontal{line});
  const auto fixed = relate(s, C::Fixed{s.entities[line].as<Entity::Line>()->end, 10, 0});
  const auto driven = relate(s, C::Length{line, 3});
  s.driven.insert(driven);
  const auto r = residuals(s, solver::Setup::new_(s, length_scale(s)));
  // The arc gives 5 - 4 = 1, the line rises by 2, and its end at (10, 2) is (0, 2) away from the
  // fixed place. These rows are lengths, so the scale of √104 does not show in them.
  EXPECT_EQ(r.values, (std::vector<double>{1, 2, 0, 2}));
  EXPECT_EQ(r.owners, (std::vector<Block>{Block::entity(arc), Block::constraint(h), Block::constraint(fixed),
                                          Block::constraint(fixed)}));
}

TEST(SolverResiduals, ExportAsksTheResidualsAtTheSketchScale) {
  // A 40 mm square whose top edge leans by 1e-8 rad: S · sin ≈ 4e-7 is over the tolerance at scale 40,
  // and would pass at scale 1.
  Sketch s;
  const auto a = s.add_point(0, 0), b = s.add_point(40, 0), c = s.add_point(40, 40);
  // Raising one corner by 4e-7 over a width of 40 turns the top edge by 1e-8.
  const double lean = 40 * 1e-8;
  const auto d = s.add_point(0, 40 + lean);
  const auto bottom = line_on(s, a, b), right = line_on(s, b, c), top = line_on(s, c, d), left = line_on(s, d, a);
  (void)right;
  (void)left;
  // Goes through the model's own checks, unlike relate, so the relation has to be accepted first.
  ASSERT_TRUE(s.add_constraint(C::Parallel{bottom, top}));
  const auto refused = s.export_curves(false, 1e-6);
  // The refusal must come from the residual, not from an open outline: the four lines share their
  // corner ids, so the loop stays closed whatever the lean. The 1e-6 passed in is not the limit at
  // work, as 4e-7 is below it.
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), profile::ProfileError(profile::ProfileError::Unsolved{}));
  s.points.insert(d, Vec2{0, 40});
  const auto edges = s.export_curves(false, 1e-6);
  ASSERT_TRUE(edges) << edges.error().display();
  EXPECT_EQ(edges->size(), 4u);
  // A lean of 1e-9 leaves a row of about 1e-9 at scale 40, which is accepted: a relation has to
  // hold within the tolerance, not exactly.
  s.points.insert(d, Vec2{0, 40 + 1e-9});
  EXPECT_TRUE(s.export_curves(false, 1e-6));
}

}  // namespace
}  // namespace ombric_sketch::solver
