// Freedom and open motions of solved geometry, read from full solves: one table of small sketches with
// the dof, state and motions each piece must show.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "ombric_sketch/model.hpp"
#include "ombric_sketch/solver.hpp"
#include "solver_fixture.hpp"

namespace ombric_sketch::solver {
namespace {

using freedom::FreedomState;
using freedom::Motion;
using freedom::Resize;
using freedom::Rotate;
using freedom::Translate;
using model::Constraint;
using model::Entity;
using model::Sketch;
using model::Vec2;
using C = Constraint;
using testing::arc_on;
using testing::line_on;
using testing::relate;
using enum FreedomState;

// Motions compared with directions and centres to 1e-6.
bool same_motions(const std::vector<Motion>& got, const std::vector<Motion>& want) {
  // Motions are compared place by place, so a table row must list them in the order the analysis
  // reports them.
  if (got.size() != want.size()) return false;
  for (std::size_t i = 0; i < got.size(); ++i) {
    // With equal variant indices, the std::get calls below cannot throw. Resize is settled here,
    // since it has nothing further to compare.
    if (got[i].index() != want[i].index()) return false;
    if (const auto* t = std::get_if<Translate>(&got[i])) {
      const Vec2 w = std::get<Translate>(want[i]).direction;
      // A direction and its opposite name the same slide.
      if (!(t->direction.distance(w) < 1e-6 || t->direction.distance(-1.0 * w) < 1e-6)) return false;
    }
    if (const auto* r = std::get_if<Rotate>(&got[i])) {
      // Written as a negated less-than so that a NaN distance counts as a mismatch.
      if (!(r->centre.distance(std::get<Rotate>(want[i]).centre) < 1e-6)) return false;
    }
  }
  return true;
}

// Renders motions for failure messages: T is a slide with its direction, R a turn with its centre,
// S a resize. A free circle shows as "T(1.000000,0.000000) T(0.000000,1.000000) S ".
std::string show(const std::vector<Motion>& motions) {
  std::string out;
  for (const auto& m : motions) {
    if (const auto* t = std::get_if<Translate>(&m)) out += "T(" + std::to_string(t->direction.x) + "," + std::to_string(t->direction.y) + ") ";
    if (const auto* r = std::get_if<Rotate>(&m)) out += "R(" + std::to_string(r->centre.x) + "," + std::to_string(r->centre.y) + ") ";
    if (std::holds_alternative<Resize>(m)) out += "S ";
  }
  return out;
}

// One expected row: the flag chooses whether id is looked up among the entities or the points of
// the analysis.
struct Expect {
  bool entity;  // else a point
  std::uint64_t id;
  // May exceed the number of motions: the arc below has dof 3 but lists only a turn and a resize.
  std::size_t dof;
  FreedomState state;
  std::vector<Motion> motions;
};

// Each block builds a sketch and pushes rows; the loop at the end solves and checks them. A row
// takes its own copy of the sketch, so a block can go on adding relations to s for its next row
// without changing the earlier one.
TEST(GeometryFreedom, Table) {
  const Translate tx{{1, 0}}, ty{{0, 1}};
  struct Case {
    const char* what;
    Sketch sketch;
    std::vector<Expect> expect;
  };
  std::vector<Case> cases;
  {
    Sketch s;
    const auto p = s.add_point(3, 4);
    // Id 0 is the origin, which has a row without having been added.
    cases.push_back({"origin and a free point", s, {{false, 0, 0, Fixed, {}}, {false, p, 2, Free, {tx, ty}}}});
  }
  {
    Sketch s;
    const auto p = s.add_point(3, 4);
    relate(s, C::Fixed{p, 3, 4});
    cases.push_back({"fixed point", s, {{false, p, 0, Fixed, {}}}});
  }
  {
    Sketch s;
    const auto circle = s.add_circle(5, 5, 2);
    const auto centre = s.entities[circle].as<Entity::Circle>()->center;
    // Two coordinates of the centre and the radius make 3.
    cases.push_back({"free circle", s, {{true, circle, 3, Free, {tx, ty, Resize{}}}, {false, centre, 2, Free, {tx, ty}}}});
    relate(s, C::Fixed{centre, 5, 5});
    // Fixing the centre takes 2 of the 3, so only the radius is left and the state drops from Free
    // to Partial.
    cases.push_back({"circle with a fixed centre", s, {{true, circle, 1, Partial, {Resize{}}}}});
  }
  {
    Sketch s;
    const auto arc = s.add_arc(1, 2, 4, 2, 1, 5);
    const auto centre = s.entities[arc].as<Entity::Arc>()->center;
    relate(s, C::Fixed{centre, 1, 2});
    // The two end points have 4 coordinates, less 1 for lying at the same distance from the
    // centre, which leaves 3.
    cases.push_back({"arc with a fixed centre", s, {{true, arc, 3, Partial, {Rotate{{1, 2}}, Resize{}}}}});
  }
  {
    Sketch s;
    const auto line = s.add_line(2, 2, 8, 10);
    // The line spans 6 by 8, so it already has length 10 and the solve need not move it. That
    // keeps the expected centre of rotation at the midpoint, (5, 6).
    relate(s, C::Length{line, 10});
    const auto* l = s.entities[line].as<Entity::Line>();
    // Four coordinates less one for the length give 3. The start point alone can still go either
    // way, so it stays Free with 2.
    cases.push_back({"line of fixed length", s,
                     {{true, line, 3, Partial, {tx, ty, Rotate{{5, 6}}}}, {false, l->start, 2, Free, {tx, ty}}}});
  }
  {
    Sketch s;
    const auto line = s.add_line(0, 0, 6, 8);
    const auto* l = s.entities[line].as<Entity::Line>();
    const auto a = l->start, b = l->end;
    relate(s, C::Fixed{a, 0, 0});
    relate(s, C::Fixed{b, 6, 8});
    const auto on = s.add_point(3, 4);
    relate(s, C::OnLine{on, line});
    // OnLine takes one of the point's two freedoms. The remaining slide follows the line: (6, 8) /
    // 10 = (0.6, 0.8).
    cases.push_back({"point sliding on a held line", s, {{false, on, 1, Partial, {Translate{{0.6, 0.8}}}}}});
  }
  {
    // A text following a line: one slide along it, Free or Fixed and never Partial.
    Sketch s;
    const auto line = s.add_line(0, 0, 6, 8);
    const auto anchor = s.add_point(3, 4);
    const auto text = s.id();
    s.entities.insert(text, Entity::Text{"", "Inter", {}, anchor, 0.0, 2.0});
    // This entry only names the line that the text follows; the OnLine relation on the anchor is
    // what holds it there. Both are needed for the single slide expected below.
    s.text_along.insert(text, line);
    relate(s, C::OnLine{anchor, line});
    cases.push_back({"text on a free line", s, {{true, text, 1, Free, {Translate{{0.6, 0.8}}}}}});
    const auto* l = s.entities[line].as<Entity::Line>();
    relate(s, C::Fixed{l->start, 0, 0});
    relate(s, C::Fixed{l->end, 6, 8});
    // Same numbers as on the free line: the line's own freedom is not counted as the text's.
    cases.push_back({"text on a held line", s, {{true, text, 1, Free, {Translate{{0.6, 0.8}}}}}});
    relate(s, C::Fixed{anchor, 3, 4});
    cases.push_back({"text held on its line", s, {{true, text, 0, Fixed, {}}}});
  }
  {
    // A text that is not held on its line is ordinary: its anchor's freedom out of 2.
    Sketch s;
    const auto line = s.add_line(0, 0, 6, 8);
    const auto anchor = s.add_point(3, 4);
    const auto text = s.id();
    s.entities.insert(text, Entity::Text{"", "Inter", {}, anchor, 0.0, 2.0});
    s.text_along.insert(text, line);
    cases.push_back({"text off its line", s, {{true, text, 2, Free, {tx, ty}}}});
  }
  {
    // Linked geometry has no unknowns.
    Sketch s;
    const auto line = s.add_line(0, 0, 5, 0);
    s.linked.insert(line);
    // Only the line's id is put in linked, yet its end point must come out fixed too.
    cases.push_back({"linked line", s, {{true, line, 0, Fixed, {}}, {false, s.entities[line].as<Entity::Line>()->end, 0, Fixed, {}}}});
  }
  {
    // Control points shared by two spans of a closed spline count once.
    Sketch s;
    const auto spline = s.add_closed_spline(1, {0, 0, 1, 2, 3, 3}, {{0, 0}, {4, 0}, {0, 3}});
    ASSERT_TRUE(spline) << spline.error();
    // Three control points with two coordinates each give 6. The turn is about their mean, ((0 + 4
    // + 0) / 3, (0 + 0 + 3) / 3) = (4/3, 1).
    cases.push_back({"closed spline", s, {{true, *spline, 6, Free, {tx, ty, Rotate{{4.0 / 3, 1}}}}}});
  }
  {
    Sketch s;
    const auto ellipse = s.add_ellipse({0, 0}, {4, 0}, 2);
    ASSERT_TRUE(ellipse) << ellipse.error();
    relate(s, C::Fixed{s.entities[*ellipse].as<Entity::Ellipse>()->center, 0, 0});
    relate(s, C::Fixed{s.entities[*ellipse].as<Entity::Ellipse>()->major, 4, 0});
    // With the centre and the major axis point held, the one size left is the extent across that
    // axis.
    cases.push_back({"ellipse with held axis", s, {{true, *ellipse, 1, Partial, {Resize{}}}}});
  }

  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    const SolveReport r = solve(c.sketch, 100, 1e-7);
    // The rows include both held and loose sketches, so either solved status will do. Another
    // status ends the whole test here, before its analysis is read.
    ASSERT_TRUE(r.status == SolveStatus::UnderConstrained || r.status == SolveStatus::FullyConstrained) << r.message;
    ASSERT_FALSE(r.analysis.message);
    EXPECT_EQ(r.analysis.points[0], (freedom::GeometryFreedom{0, Fixed}));
    EXPECT_TRUE(r.analysis.point_motions[0].empty());
    // One more than the stored points, because the analysis also has an entry for the origin at
    // index 0.
    EXPECT_EQ(r.analysis.points.size(), c.sketch.points.size() + 1);
    EXPECT_EQ(r.analysis.entities.size(), c.sketch.entities.size());
    for (const auto& e : c.expect) {
      SCOPED_TRACE(e.id);
      const auto& f = e.entity ? r.analysis.entities[e.id] : r.analysis.points[e.id];
      const auto& m = e.entity ? r.analysis.entity_motions[e.id] : r.analysis.point_motions[e.id];
      EXPECT_EQ(f.dof, e.dof);
      EXPECT_EQ(f.state, e.state);
      EXPECT_TRUE(same_motions(m, e.motions)) << show(m);
    }
  }
}

}  // namespace
}  // namespace ombric_sketch::solver
