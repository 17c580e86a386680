// Model links of a sketch session on a 10 × 20 × 10 box: projected edges, copies of other sketches'
// curves, and placed points tied to the model geometry they landed on.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "ombric_core/form.hpp"
#include "ombric_core/sketch_mode/session.hpp"
#include "ombric_part/convert.hpp"
#include "ombric_part/part.hpp"
#include "support/form_part.hpp"

namespace sketch_links_test {

namespace sm = ombric_core::sketch_mode;
namespace fk = ombric_part::feature;
using C = ombric_sketch::model::Constraint;
using ombric_core::testing::FormBox;
using ombric_sketch::model::Entity;
using ombric_sketch::model::Sketch;
using ombric_sketch::model::Vec2;
using ombric_sketch::profile::Curve2;

constexpr double FULL_TURN = 6.283185307179586;

// A new sketch on the front plane of the built box.
sm::SketchSession new_session(const FormBox& box) {
  auto s = sm::SketchSession::start(box.part, ombric_core::form::StandardPlane::placement(0));
  // ASSERT_TRUE can only be used in functions that return void, so the check here is an
  // EXPECT_TRUE.
  EXPECT_TRUE(s.has_value());
  return std::move(*s);
}

TEST(SketchLinksProject, OnceOnlyAlsoAfterReopening) {
  FormBox box;
  sm::SketchSession s = new_session(box);
  const fk::LinkSource edge = fk::LinkSource::Edge{box.edge(0)};
  const auto undo = s.editor.undo_stack.size();
  // Passing true brings the projected entities in as construction, which the loop below checks for
  // each id.
  const auto ids = s.project_as(box.part, edge, true);
  ASSERT_TRUE(ids.has_value()) << ids.error();
  ASSERT_FALSE(ids->empty());
  for (const auto id : *ids) {
    EXPECT_TRUE(s.editor.sketch.linked.contains(id));
    EXPECT_TRUE(s.editor.sketch.construction.contains(id));
  }
  // One undo step for the whole projection, however many entities it made.
  EXPECT_EQ(s.editor.undo_stack.size(), undo + 1);
  EXPECT_EQ(s.live_links(), (std::vector<fk::Link>{fk::Link{edge, *ids}}));
  EXPECT_EQ(s.project(box.part, edge).error(), "That is in the sketch already, linked");
  EXPECT_EQ(s.links.size(), 1U);

  // Finished with its link, then reopened: the saved link is found.
  const auto kept = box.part.add_sketch("Linked", s.editor.sketch, s.placement);
  {
    // add_sketch is not given the links, so they are written into a copy of the state, which is
    // then committed as a whole.
    auto next = box.part.state;
    next.features.edit(*box.part.index(kept)).kind.as<fk::FeatureKind::Sketch>()->links = s.live_links();
    box.part.commit(std::move(next));
  }
  box.part.rebuild();
  auto reopened = sm::SketchSession::begin(box.part, kept);
  ASSERT_TRUE(reopened.has_value()) << reopened.error();
  // The session's own list starts empty, so the refusal below can only come from the link saved in
  // the feature.
  EXPECT_TRUE(reopened->links.empty());
  EXPECT_EQ(reopened->project(box.part, edge).error(), "That is in the sketch already, linked");
}

TEST(SketchLinksProject, RefusalsChangeNothing) {
  FormBox box;
  sm::SketchSession s = new_session(box);
  // Over-defined: a horizontal line held 10 long and its ends 12 apart.
  Sketch fighting;
  const auto line = fighting.add_line(0, 0, 10, 0);
  const auto& ends = *fighting.entities.get(line)->as<Entity::Line>();
  fighting.add_constraint(C::Horizontal{line}).value();
  fighting.add_constraint(C::Length{line, 10.0}).value();
  fighting.add_constraint(C::HorizontalDistance{ends.start, ends.end, 12.0}).value();
  // Put in directly and not through an edit, so the undo stack copied next is still the one from
  // the start.
  s.editor.sketch = fighting;
  // A copy of the whole stack, so the check at the end compares the steps themselves and not just
  // their number.
  const auto undo = s.editor.undo_stack;
  // An edge that projects into the plane as a curve, not a point.
  std::optional<fk::EdgeRef> flat_edge;
  // Tries the box's 12 edges on a scratch sketch. An edge square to the plane shrinks to a point
  // and adds no curve, so projecting it would be refused for that reason and never get as far as
  // the solver.
  for (std::size_t i = 0; i < 12 && !flat_edge; ++i) {
    Sketch probe;
    const auto curves = ombric_part::convert::curves_of(*box.part.results.back().bodies,
                                                        fk::LinkSource::Edge{box.edge(i)}, s.plane, true);
    if (curves && ombric_part::convert::add_curves(probe, *curves)) flat_edge = box.edge(i);
  }
  ASSERT_TRUE(flat_edge.has_value());
  const auto refused = s.project(box.part, fk::LinkSource::Edge{*flat_edge});
  ASSERT_FALSE(refused.has_value());
  // Solved on a copy, because solve works on the sketch it is given and fighting is still needed
  // unchanged for the comparison below.
  Sketch tried = fighting;
  const auto report = ombric_sketch::solver::solve(tried, 100, 1e-7);
  ASSERT_FALSE(report.solved());
  EXPECT_EQ(refused.error(), report.message);
  EXPECT_EQ(s.editor.sketch, fighting);
  EXPECT_EQ(s.editor.undo_stack, undo);
  EXPECT_TRUE(s.links.empty());

  // A source the bodies do not hold: the projection's own sentence.
  fk::EdgeRef gone = box.edge(1);
  // One wrong face is enough to lose the edge, since an edge is named by the faces it lies
  // between.
  gone.faces[0].feature = 4242;
  const auto lost = s.project(box.part, fk::LinkSource::Edge{gone});
  ASSERT_FALSE(lost.has_value());
  EXPECT_EQ(lost.error(), ombric_part::convert::curves_of(*box.part.results.back().bodies, fk::LinkSource::Edge{gone},
                                                          s.plane, true)
                              .error());
}

TEST(SketchLinksCopy, FixedConstructionCopies) {
  FormBox box;
  sm::SketchSession s = new_session(box);
  const Curve2 circle = Curve2::Arc{{4, 5}, 3.0, 0.0, FULL_TURN};
  const Curve2 line = Curve2::Line{{0, 0}, {10, 0}};
  const Curve2 backwards = Curve2::Line{{10, 0}, {0, 0}};
  s.others = {{circle, 7, 1, false}, {line, 7, 2, true}, {backwards, 8, 1, true}};
  // Three curves are offered, so index 3 is the first one past the end.
  EXPECT_EQ(s.copy_other(3).error(), "That curve is gone from its sketch");

  const auto copied = s.copy_other(0);
  ASSERT_TRUE(copied.has_value()) << copied.error();
  const Sketch& sketch = s.editor.sketch;
  // An arc with a full turn becomes a circle entity, with its centre as a point of its own.
  const auto* made = sketch.entities.get(*copied)->as<Entity::Circle>();
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(sketch.construction.contains(*copied));
  // Unlike a projection, the copy has no link to its source. The constraints checked below hold it
  // in place instead.
  EXPECT_FALSE(sketch.linked.contains(*copied));
  bool fixed = false;
  bool radius = false;
  // Looks for the two constraints by what they act on: Fixed must hold the circle's own centre at
  // (4, 5), and Radius must hold the new entity at 3.
  for (const auto& c : sketch.constraints.values) {
    if (const auto* f = c.as<C::Fixed>(); f != nullptr && f->point == made->center) {
      fixed = f->x == 4.0 && f->y == 5.0;
    }
    if (const auto* r = c.as<C::Radius>(); r != nullptr && r->entity == *copied) radius = r->value == 3.0;
  }
  EXPECT_TRUE(fixed);
  EXPECT_TRUE(radius);
  EXPECT_EQ(s.copy_other(0).error(), "That curve is in the sketch already");

  // Brings in the forward line, so that the backward one after it is a duplicate.
  ASSERT_TRUE(s.copy_other(1).has_value());
  const auto undo = s.editor.undo_stack.size();
  // The same line run the other way is the same curve.
  EXPECT_EQ(s.copy_other(2).error(), "That curve is in the sketch already");
  EXPECT_EQ(s.editor.undo_stack.size(), undo);
}

TEST(SketchLinksCopy, SameCurve) {
  const Curve2 circle = Curve2::Arc{{0, 0}, 5.0, 0.0, FULL_TURN};
  struct SameRow {
    Curve2 other;
    bool same;
  };
  // Offsets of 0.0009 pass and 0.002 does not. For a full circle the start angle and the direction
  // do not count, but a sweep of 3.0 is no full turn. The last row is a line with both ends at (5,
  // 0), exactly where the circle starts and ends, so comparing end points alone would wrongly
  // match it.
  for (const SameRow& row : {
           SameRow{Curve2::Arc{{0.0009, 0}, 5.0009, 2.0, -FULL_TURN}, true},
           SameRow{Curve2::Arc{{0.002, 0}, 5.0, 0.0, FULL_TURN}, false},
           SameRow{Curve2::Arc{{0, 0}, 5.0, 0.0, 3.0}, false},
           SameRow{Curve2::Line{{5, 0}, {5, 0}}, false},
       })
    EXPECT_EQ(sm::same_curve(circle, row.other), row.same);
  const Curve2 quarter = Curve2::Arc{{0, 0}, 5.0, 0.0, FULL_TURN / 4.0};
  // Starts at the quarter's end and sweeps back by the same angle, so it covers the same arc in
  // the other direction.
  EXPECT_TRUE(sm::same_curve(quarter, Curve2::Arc{{0, 0}, 5.0, FULL_TURN / 4.0, -FULL_TURN / 4.0}));
  // Run backwards and with one end 0.0005 off, still the same line. The next check is 0.003 off
  // and is not.
  EXPECT_TRUE(sm::same_curve(Curve2::Line{{0, 0}, {4, 0}}, Curve2::Line{{4, 0.0005}, {0, 0}}));
  EXPECT_FALSE(sm::same_curve(Curve2::Line{{0, 0}, {4, 0}}, Curve2::Line{{0, 0}, {4, 0.003}}));
}

// Host snap curves from one model edge: a line along x, and a full circle round (30, 0).
struct LandingRig {
  FormBox box;
  // Made from box, so box has to stay declared above it: members are initialised in the order of
  // their declaration.
  sm::SketchSession s = new_session(box);
  std::uint64_t corner = 0, middle = 0, further = 0, centre = 0;

  LandingRig() {
    s.editor.host_snaps.curves = {Curve2::Line{{0, 0}, {10, 0}}, Curve2::Arc{{30, 0}, 4.0, 0.0, FULL_TURN},
                                  Curve2::Line{{0, 50}, {10, 50}}};
    // Runs parallel to the curves: entry i is the model edge behind curve i. The third curve has
    // none, which is how a landing without a source is made.
    s.host_sources = {box.edge(0), box.edge(1), std::nullopt};
    Sketch& sketch = s.editor.sketch;
    // Adds a line and returns the id of its end point, so each point below belongs to a line that
    // ends on a snap curve.
    const auto ends = [&](double x1, double y1, double x2, double y2) {
      const auto id = sketch.add_line(x1, y1, x2, y2);
      return sketch.entities.get(id)->as<Entity::Line>()->end;
    };
    // Ends at (10, 0), the end of the first curve. The next two end inside it at x = 5 and x = 3,
    // and the last at (30, 0), the centre of the circle.
    corner = ends(10, 10, 10, 0);
    middle = ends(5, 10, 5, 0);
    further = ends(3, 10, 3, 0);
    centre = ends(30, 10, 30, 0);
  }
  // Notes that a point came to lie on the curve with this index, without checking that such a
  // curve exists.
  void land(std::size_t curve, std::uint64_t point) {
    using T = ombric_sketch::editor::host::LandingTarget;
    s.editor.landings.push_back({T{T::Curve{curve}}, point});
  }
};

TEST(SketchLinksLandings, TiesAndTheirSentences) {
  LandingRig rig;
  rig.land(0, rig.corner);
  rig.land(0, rig.middle);
  rig.land(0, rig.further);
  rig.land(1, rig.centre);
  // Skipped: no model edge behind the curve, an index past the curves.
  rig.land(2, rig.corner);
  rig.land(9, rig.corner);
  const auto revision = rig.s.editor.revision;
  const auto undo = rig.s.editor.undo_stack.size();
  // Six landings give four sentences, in landing order, and the two skipped ones leave no text.
  // The point at x = 5 is the middle of the line but still counts as lying on the edge.
  const auto texts = rig.s.hold_landings();
  EXPECT_EQ(texts, (std::vector<std::string>{"Coincident with the model's corner", "On the model's edge",
                                             "On the model's edge", "Coincident with the model's centre"}));
  // One linked construction curve per edge, the second point on the edge reusing the first's.
  ASSERT_EQ(rig.s.links.size(), 2U);
  EXPECT_EQ(rig.s.links[0].source, fk::LinkSource{fk::LinkSource::Edge{rig.box.edge(0)}});
  EXPECT_EQ(rig.s.links[0].entities.size(), 1U);
  EXPECT_TRUE(rig.s.editor.sketch.construction.contains(rig.s.links[0].entities[0]));
  EXPECT_EQ(rig.s.editor.revision, revision + 1);
  // The ties raise the revision once for all of them but add no undo step of their own.
  EXPECT_EQ(rig.s.editor.undo_stack.size(), undo);
  // Nothing landed since: nothing changes.
  const Sketch settled = rig.s.editor.sketch;
  // The first call used up the landings, so a second one has nothing to tie and must not add the
  // same constraints again.
  EXPECT_TRUE(rig.s.hold_landings().empty());
  EXPECT_EQ(rig.s.editor.sketch, settled);
}

TEST(SketchLinksLandings, SourcesShorterThanTheCurvesAreNeverReadPast) {
  LandingRig rig;
  // Leaves a source for curve 0 only. Curve 1 is still a valid curve, so checking the index
  // against the curves alone would let it read past the end of the sources.
  rig.s.host_sources.resize(1);
  rig.land(1, rig.centre);
  const Sketch before = rig.s.editor.sketch;
  EXPECT_TRUE(rig.s.hold_landings().empty());
  EXPECT_EQ(rig.s.editor.sketch, before);
  EXPECT_TRUE(rig.s.links.empty());
}

}  // namespace sketch_links_test
