// Hole positions: which axes a position sketch's points may move along, listing, moving and removing them
// as undo steps, snapping clicks to a face, hole centres in model space and turning clicked positions into
// a position sketch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/query.hpp"
#include "named_box.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/hole_place.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/model.hpp"

namespace ombric_part::hole_position_tests {
namespace {

using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
using feature::FeatureKind;
using ombric_sketch::model::Constraint;
using ombric_sketch::model::Sketch;
using ombric_sketch::model::Vec2;
using ombric_sketch::plane::SketchPlane;
constexpr double PI = std::numbers::pi;

// Dereferences the result of new_ without a check, so the three vectors must describe a valid
// plane; callers here pass a unit normal and a unit x at right angles to it. The plane's y is the
// normal crossed with x: normal (0, 0, 1) and x (0, 1, 0) give y = (-1, 0, 0).
SketchPlane position_plane(Vec3 origin, Vec3 normal, Vec3 x) {
  return *SketchPlane::new_({origin.x, origin.y, origin.z}, {normal.x, normal.y, normal.z}, {x.x, x.y, x.z});
}

feature::Placement on(const SketchPlane& plane) { return feature::Placement{feature::Placement::Plane{plane}}; }

// Looks the feature up by id in the current state and dereferences every step, so the id must name
// an existing sketch feature. The reference points into part.state; the tests call this again
// after each edit or undo instead of keeping it.
const Sketch& sketch_of(const part::Part& part, std::uint64_t id) {
  return *part.state.features[*part.state.find(id)].kind.as<FeatureKind::Sketch>()->sketch;
}

// A 10 mm block imported, then the position sketch on its top face's plane, built.
struct PositionPart {
  // Both ids stay 0 until the constructor has added their features.
  part::Part part = part::Part::new_();
  std::uint64_t block = 0;
  std::uint64_t sketch = 0;

  // The block goes in before the sketch, and the rebuild at the end gives the sketch the built
  // result that listing its positions needs. On the default plane, coordinates (x, y) are the
  // model point (x, y, 5), so tests can read plane and model x, y as the same numbers.
  explicit PositionPart(Sketch positions, SketchPlane plane = position_plane({0, 0, 5}, {0, 0, 1}, {1, 0, 0})) {
    block = part.add("", FeatureKind::import("block.step", {*cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 10, 5})}));
    sketch = part.add_sketch("", std::move(positions), on(plane));
    part.rebuild();
  }
};

// Carries the id of the point under test, since some of the sketches hold other points too.
struct AxesSketch {
  Sketch sketch;
  std::uint64_t point = 0;
};

TEST(HolePositions, FreeAxesFollowTheRelationsOnThePoint) {
  // Fixed alone leaves both axes free, because moving a hole position rewrites the Fixed relation
  // along with the point.
  const auto fixed_only = [] {
    AxesSketch s;
    s.point = s.sketch.add_point(3, 4);
    EXPECT_TRUE(s.sketch.add_constraint(Constraint::Fixed{s.point, 3, 4}));
    return s;
  };
  // The distance runs from point 0, which the test never adds. The point is already at x = 3, so
  // the relation holds from the start. It settles x and leaves y free; the next case mirrors it
  // with y = 4.
  const auto across = [] {
    AxesSketch s;
    s.point = s.sketch.add_point(3, 4);
    EXPECT_TRUE(s.sketch.add_constraint(Constraint::HorizontalDistance{0, s.point, 3}));
    return s;
  };
  const auto up = [] {
    AxesSketch s;
    s.point = s.sketch.add_point(3, 4);
    EXPECT_TRUE(s.sketch.add_constraint(Constraint::VerticalDistance{0, s.point, 4}));
    return s;
  };
  // Sliding along the line changes x and y together, so neither axis is free by itself. The point
  // (4, 4) already lies on the line from (0, 0) to (10, 10).
  const auto diagonal = [] {
    AxesSketch s;
    const auto line = s.sketch.add_line(0, 0, 10, 10);
    s.sketch.construction.insert(line);
    s.point = s.sketch.add_point(4, 4);
    EXPECT_TRUE(s.sketch.add_constraint(Constraint::OnLine{s.point, line}));
    return s;
  };
  // Both points start at (1, 1), so the relation holds as added; the point then has to stay with
  // the other one, which leaves no free axis.
  const auto on_other = [] {
    AxesSketch s;
    const auto other = s.sketch.add_point(1, 1);
    s.point = s.sketch.add_point(1, 1);
    EXPECT_TRUE(s.sketch.add_constraint(Constraint::Coincident{other, s.point}));
    return s;
  };
  const auto loose = [] {
    AxesSketch s;
    s.point = s.sketch.add_point(3, 4);
    return s;
  };
  // The wanted pair is x first, then y, with true meaning the point may move along that axis.
  struct AxesCase {
    const char* what;
    AxesSketch s;
    std::pair<bool, bool> want;
  };
  const AxesCase cases[] = {
      {"no relation", loose(), {true, true}},
      {"fixed only", fixed_only(), {true, true}},
      {"horizontal distance", across(), {false, true}},
      {"vertical distance", up(), {true, false}},
      {"on a 45° line", diagonal(), {false, false}},
      {"on another point", on_other(), {false, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(hole_place::free_axes(c.s.sketch, c.s.point), c.want) << c.what;
}

// The line's ends and the circle's centre are points of the sketch as well, yet only the two added
// by themselves are listed, in the order they were added.
TEST(HolePositions, ListsStandalonePointsOnTheSketchPlane) {
  Sketch s;
  const auto a = s.add_point(1, 2);
  s.add_line(0, 0, 4, 0);
  s.add_circle(6, 6, 1);
  const auto b = s.add_point(7, 3);
  // Settles b's x at 7, so b should be listed with y free and x not.
  ASSERT_TRUE(s.add_constraint(Constraint::HorizontalDistance{0, b, 7}));
  // The plane's x runs along model y, its y along model -x.
  PositionPart p(s, position_plane({1, 2, 3}, {0, 0, 1}, {0, 1, 0}));
  const auto listed = p.part.hole_positions(p.sketch);
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 2U);
  const auto& first = (*listed)[0];
  EXPECT_EQ(first.point, a);
  EXPECT_EQ(first.at, (Vec2{1, 2}));
  // The plane point (1, 2) is origin (1, 2, 3) plus 1 along (0, 1, 0) plus 2 along (-1, 0, 0),
  // which gives (-1, 3, 3).
  EXPECT_NEAR(first.position.x, 1 - 2, 1e-12);
  EXPECT_NEAR(first.position.y, 2 + 1, 1e-12);
  EXPECT_NEAR(first.position.z, 3, 1e-12);
  EXPECT_TRUE(first.free && first.x_free && first.y_free);
  const auto& second = (*listed)[1];
  EXPECT_EQ(second.point, b);
  EXPECT_FALSE(second.x_free);
  EXPECT_TRUE(second.y_free);
  // The combined flag needs both axes: one held axis is enough to clear it.
  EXPECT_FALSE(second.free);

  EXPECT_EQ(p.part.hole_positions(p.block).error(), "pick a position sketch");
  EXPECT_EQ(p.part.hole_positions(77).error(), "pick a position sketch");
  // Added after the fixture's rebuild, so this sketch is in the state but has no built result to
  // list from.
  const auto late = p.part.add_sketch("", Sketch{}, on(position_plane({0, 0, 0}, {0, 0, 1}, {1, 0, 0})));
  EXPECT_EQ(p.part.hole_positions(late).error(), "rebuild the position sketch first");
}

TEST(HolePositions, MovingAPositionIsOneUndoStepAlongItsFreeAxes) {
  Sketch s;
  const auto pinned = s.add_point(2, 2);
  ASSERT_TRUE(s.add_constraint(Constraint::Fixed{pinned, 2, 2}));
  const auto held = s.add_point(3, 4);
  const auto gap = s.add_constraint(Constraint::HorizontalDistance{0, held, 3});
  ASSERT_TRUE(gap);
  // Refusals quote the dimension names, so each one is named here to make the messages below
  // predictable.
  ASSERT_TRUE(s.set_dimension_name(*gap, "gap"));
  const auto both = s.add_point(6, 7);
  ASSERT_TRUE(s.set_dimension_name(*s.add_constraint(Constraint::HorizontalDistance{0, both, 6}), "across"));
  ASSERT_TRUE(s.set_dimension_name(*s.add_constraint(Constraint::VerticalDistance{0, both, 7}), "rise"));
  PositionPart p(s);
  auto& part = p.part;

  // A point held only by Fixed relations carries them along.
  const std::size_t steps = part.undo.size();
  ASSERT_TRUE(part.set_hole_position(p.sketch, pinned, 5, 1));
  EXPECT_EQ(part.undo.size(), steps + 1);
  EXPECT_EQ(*sketch_of(part, p.sketch).points.get(pinned), (Vec2{5, 1}));
  // Starts false so that a Fixed relation which was dropped, and not only one left at (2, 2),
  // fails the check.
  bool moved = false;
  for (const auto& c : sketch_of(part, p.sketch).constraints.values) {
    if (const auto* f = c.as<Constraint::Fixed>(); f != nullptr && f->point == pinned) moved = f->x == 5 && f->y == 1;
  }
  EXPECT_TRUE(moved);
  ASSERT_TRUE(part.step(false));
  EXPECT_EQ(*sketch_of(part, p.sketch).points.get(pinned), (Vec2{2, 2}));

  // The held axis keeps its coordinate when asked for it again within 1e-9.
  ASSERT_TRUE(part.set_hole_position(p.sketch, held, 3 + 1e-10, 9));
  EXPECT_EQ(*sketch_of(part, p.sketch).points.get(held), (Vec2{3, 9}));
  // Listing reads the built sketch, so the move shows there only after a rebuild. Index 1 is the
  // held point, the second one added.
  part.rebuild();
  const auto after = part.hole_positions(p.sketch);
  ASSERT_TRUE(after);
  EXPECT_EQ((*after)[1].at, (Vec2{3, 9}));

  // Copies of the state and the undo count, compared after all the refusals to show that a refused
  // move changes nothing and adds no undo step.
  const part::State kept = part.state;
  const std::size_t undo = part.undo.size();
  // For the held point, x = 3.001 is 1e-3 off and so beyond the 1e-9 tolerance, and the move is
  // refused although y stays at 9. With both axes held, the message joins the two names.
  const std::pair<std::pair<std::uint64_t, Vec2>, std::string> refused[] = {
      {{held, {3.001, 9}}, "gap sets this position that way; edit it in the position sketch"},
      {{both, {6, 8}}, "across and rise sets this position that way; edit it in the position sketch"},
      {{99, {1, 1}}, "the sketch has no point 99"},
      {{pinned, {std::nan(""), 1}}, "a hole position needs finite coordinates"},
      {{pinned, {1, std::numeric_limits<double>::infinity()}}, "a hole position needs finite coordinates"},
  };
  for (const auto& [move, message] : refused)
    EXPECT_EQ(part.set_hole_position(p.sketch, move.first, move.second.x, move.second.y).error(), message);
  EXPECT_EQ(part.set_hole_position(9, pinned, 1, 1).error(), "no feature #9");
  EXPECT_EQ(part.set_hole_position(p.block, pinned, 1, 1).error(),
            "feature #" + std::to_string(p.block) + " is not a sketch");
  EXPECT_EQ(part.state, kept);
  EXPECT_EQ(part.undo.size(), undo);
  // The sketch text still reads back after every refusal.
  EXPECT_TRUE(Sketch::from_text(sketch_of(part, p.sketch).to_text()));
}

// Removing the point has to take the distance that refers to it as well, or the sketch would keep
// a relation to a point that is gone. One undo step covers both.
TEST(HolePositions, RemovingAPositionTakesItsRelations) {
  Sketch s;
  const auto a = s.add_point(2, 2);
  ASSERT_TRUE(s.add_constraint(Constraint::HorizontalDistance{0, a, 2}));
  const auto line = s.add_line(0, 0, 4, 0);
  // A line's end is a real point of the sketch but not a hole position, so removing it is refused
  // with the same message as an unknown id.
  const auto end = s.entities.get(line)->as<ombric_sketch::model::Entity::Line>()->start;
  PositionPart p(s);
  const std::size_t steps = p.part.undo.size();
  ASSERT_TRUE(p.part.remove_hole_position(p.sketch, a));
  EXPECT_EQ(p.part.undo.size(), steps + 1);
  EXPECT_FALSE(sketch_of(p.part, p.sketch).points.contains(a));
  EXPECT_TRUE(sketch_of(p.part, p.sketch).constraints.empty());
  const part::State kept = p.part.state;
  EXPECT_EQ(p.part.remove_hole_position(p.sketch, 99).error(), "point 99 is not a hole position");
  EXPECT_EQ(p.part.remove_hole_position(p.sketch, end).error(),
            "point " + std::to_string(end) + " is not a hole position");
  EXPECT_EQ(p.part.remove_hole_position(9, a).error(), "no feature #9");
  EXPECT_EQ(p.part.state, kept);
}

TEST(HolePositions, SnapsToTheFaceCentreAndEdgeMiddles) {
  PositionPart p(Sketch{});
  const Solid& body = p.part.results.back().bodies->front();
  std::optional<feature::FaceRef> top;
  // Finds the top face by its direction, so the test doesn't depend on the order in which the
  // box's faces are stored.
  for (std::size_t f = 0; f < body.faces.size(); ++f) {
    if (testing::outward(body.faces[f]).dot(testing::PZ) > 0.999) top = p.part.face_ref(0, f);
  }
  ASSERT_TRUE(top);
  // The snap radius is 0.03 of the 10 mm square's diagonal, 0.4243.
  struct SnapCase {
    Vec2 click, want;
  };
  // Clicks are in plane coordinates. (5, 0.3) is 0.3 from the middle of the edge y = 0 and snaps
  // to it; (5, 6) is 1 from the centre and stays put. (5.3, 5.3) is 0.3·√2 = 0.4243 from the
  // centre, right at the radius, and still snaps.
  const SnapCase cases[] = {
      {{5.2, 5}, {5, 5}},      {{5, 0.3}, {5, 0}},     {{9.7, 5}, {10, 5}},     {{5, 6}, {5, 6}},
      {{5.3, 5.3}, {5, 5}},    {{5.31, 5.31}, {5.31, 5.31}},  // 0.4384 from the centre
  };
  for (const auto& c : cases) {
    const auto got = p.part.hole_snap(p.sketch, *top, c.click.x, c.click.y);
    ASSERT_TRUE(got) << got.error();
    EXPECT_NEAR(got->x, c.want.x, 1e-9) << c.click.x << "," << c.click.y;
    EXPECT_NEAR(got->y, c.want.y, 1e-9) << c.click.x << "," << c.click.y;
  }
  EXPECT_EQ(p.part.hole_snap(p.block, *top, 0, 0).error(), "rebuild the position sketch first");
  // The sketch is built but face 999 doesn't exist; only the start of the message is checked.
  EXPECT_TRUE(p.part.hole_snap(p.sketch, {p.block, 999, {}}, 0, 0).error().starts_with("reference lost: "));
}

// The widest pair against comparing every pair: exact for small hulls, the calipers' answer on large ones.
TEST(HolePositions, WidestApartMatchesEveryPair) {
  // A fixed seed repeats the same points on each run with a given standard library, so the round
  // number printed on failure is enough to find the case again.
  std::mt19937_64 rng(188);
  std::uniform_real_distribution<double> coord(-50.0, 50.0);
  // Reference answer: measures each pair once and starts from 0, so an empty list or a single
  // point gives 0.
  const auto brute = [](const std::vector<Vec2>& pts) {
    double widest = 0.0;
    for (std::size_t i = 0; i < pts.size(); ++i)
      for (std::size_t j = i + 1; j < pts.size(); ++j)
        widest = std::max(widest, std::hypot(pts[i].x - pts[j].x, pts[i].y - pts[j].y));
    return widest;
  };
  EXPECT_EQ(hole_place::widest_apart(std::vector<Vec2>{}), 0.0);
  EXPECT_EQ(hole_place::widest_apart(std::vector<Vec2>{{3, 4}, {3, 4}}), 0.0);
  // On one line, the ends; repeats of every corner, as a face's edges give them.
  EXPECT_EQ(hole_place::widest_apart(std::vector<Vec2>{{0, 0}, {1, 1}, {2, 2}, {5, 5}, {1, 1}}), std::hypot(5.0, 5.0));
  for (int round = 0; round < 200; ++round) {
    std::vector<Vec2> pts;
    // Sizes run from 2 to 41 points, and the repeated first point puts a duplicate into every
    // round.
    const int n = 2 + round % 40;
    for (int i = 0; i < n; ++i) pts.push_back({coord(rng), coord(rng)});
    pts.push_back(pts.front());
    EXPECT_EQ(hole_place::widest_apart(pts), brute(pts)) << round;
  }
  // Hundreds of corners on a circle and an ellipse, with points inside: the hull is large.
  for (const double squash : {1.0, 0.3}) {
    std::vector<Vec2> pts;
    for (int i = 0; i < 720; ++i) {
      // Points i and i + 360 lie opposite each other, so on the circle many pairs are about 40
      // apart and differ only by rounding. That is why the check below allows a relative 1e-12
      // instead of asking for equality.
      const double t = 2.0 * PI * i / 720.0 + 0.001;
      pts.push_back({20.0 * std::cos(t), 20.0 * squash * std::sin(t)});
      // Scaled to within 5 of the centre on each axis, which keeps these points inside even the
      // flat ellipse with half-widths 20 and 6.
      pts.push_back({coord(rng) * 0.1, coord(rng) * 0.1});
    }
    const double want = brute(pts);
    EXPECT_NEAR(hole_place::widest_apart(pts), want, 1e-12 * want) << squash;
  }
}

// Uses the fixture's default plane at z = 5, so the centres are model x and y on the block's top.
// Only the diameter is set; the rest of the spec keeps its defaults.
FeatureKind::Hole clicked_hole(std::vector<Vec2> centres) {
  FeatureKind::Hole h;
  h.placement = on(position_plane({0, 0, 5}, {0, 0, 1}, {1, 0, 0}));
  h.centers = std::move(centres);
  h.spec.diameter = 2;
  return h;
}

TEST(HolePositions, CentresInModelSpace) {
  PositionPart p(Sketch{});
  // Takes the hole's definition directly; the hole itself is never added to the part.
  const auto clicked = p.part.hole_centres(clicked_hole({{2, 3}, {4, 5}}));
  ASSERT_TRUE(clicked) << clicked.error();
  EXPECT_EQ(*clicked, (std::vector<Vec3>{{2, 3, 5}, {4, 5, 5}}));

  Sketch s;
  s.add_point(5, 5);
  PositionPart q(s, position_plane({0, 0, 5}, {0, 0, 1}, {0, 1, 0}));
  FeatureKind::SketchHole row;
  row.sketch = q.sketch;
  // Three holes at a spacing of 2, centred on the sketch point: 5 - 2, 5 and 5 + 2 along the
  // plane's x.
  row.row = feature::HoleRow{3, 2, 0};
  const auto centres = q.part.hole_centres(row);
  ASSERT_TRUE(centres) << centres.error();
  ASSERT_EQ(centres->size(), 3U);
  // Plane x is model y, plane y model -x: (3, 5), (5, 5), (7, 5) on the plane.
  EXPECT_NEAR((*centres)[0].x, -5, 1e-12);
  EXPECT_NEAR((*centres)[0].y, 3, 1e-12);
  EXPECT_NEAR((*centres)[2].y, 7, 1e-12);
  row.row->count = 0;
  EXPECT_EQ(q.part.hole_centres(row).error(), "a row needs at least one hole and a spacing");
  row.sketch = 77;
  EXPECT_EQ(q.part.hole_centres(row).error(), "rebuild the position sketch first");
  EXPECT_EQ(q.part.hole_centres(FeatureKind()).error(), "not a hole");
}

TEST(HolePositions, ClickedHoleBecomesASketchHoleInOneStep) {
  PositionPart p(Sketch{});
  auto& part = p.part;
  const auto hole = part.add("", clicked_hole({{2, 3}, {7, 6}}));
  const auto& drilled = part.rebuild().back();
  ASSERT_FALSE(drilled.error);
  // Taken now as a plain number, because the part is rebuilt again before the comparison.
  const double volume = cadkernel::query::mass_props(drilled.bodies->front()).volume;
  const part::State before = part.state;
  const std::size_t steps = part.undo.size();

  const auto sketch = part.hole_to_sketch(hole);
  ASSERT_TRUE(sketch) << sketch.error();
  EXPECT_EQ(part.undo.size(), steps + 1);
  const auto at_sketch = *part.state.find(*sketch);
  const auto at_hole = *part.state.find(hole);
  // The new sketch goes directly before the hole, since the hole is built from it. The hole keeps
  // its id, so it can still be found after the change.
  EXPECT_EQ(at_sketch + 1, at_hole);
  EXPECT_EQ(part.state.features[at_sketch].name, "Hole positions");
  const auto* holes = part.state.features[at_hole].kind.as<FeatureKind::SketchHole>();
  ASSERT_NE(holes, nullptr);
  EXPECT_EQ(holes->sketch, *sketch);
  EXPECT_EQ(holes->spec, clicked_hole({}).spec);
  EXPECT_FALSE(holes->row || holes->slot);
  const auto& rebuilt = part.rebuild().back();
  ASSERT_FALSE(rebuilt.error) << rebuilt.error->message;
  // Same block, same centres and same spec must remove the same material; the tolerance is
  // relative to the volume.
  EXPECT_NEAR(cadkernel::query::mass_props(rebuilt.bodies->front()).volume, volume, 1e-9 * volume);
  const auto listed = part.hole_positions(*sketch);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 2U);
  EXPECT_EQ((*listed)[1].at, (Vec2{7, 6}));

  ASSERT_TRUE(part.step(false));
  EXPECT_EQ(part.state, before);

  const part::State kept = part.state;
  EXPECT_EQ(part.hole_to_sketch(p.sketch).error(), "pick a hole with clicked positions");
  EXPECT_EQ(part.hole_to_sketch(99).error(), "pick a hole with clicked positions");
  // The first conversion succeeds and the second is refused, since the feature is now a sketch
  // hole without clicked positions. A single undo then returns to the kept state, which shows that
  // the refused call added no step.
  ASSERT_TRUE(part.hole_to_sketch(hole));
  EXPECT_EQ(part.hole_to_sketch(hole).error(), "pick a hole with clicked positions");
  ASSERT_TRUE(part.step(false));
  EXPECT_EQ(part.state, kept);
}

TEST(HolePositions, ConversionKeepsTheRollbackBarOnItsFeature) {
  PositionPart p(Sketch{});
  auto& part = p.part;
  const auto hole = part.add("", clicked_hole({{2, 3}}));
  const auto after = part.add("", FeatureKind());
  // The bar is an index into the feature list, not an id. Conversion inserts a sketch before the
  // hole and pushes later features up by one, so the bar must go up by one too; left at its old
  // number, it would sit before the hole and roll it back.
  part.set_rollback(*part.state.find(after));  // the bar after the hole, before the last sketch
  const auto sketch = part.hole_to_sketch(hole);
  ASSERT_TRUE(sketch) << sketch.error();
  ASSERT_TRUE(part.state.rollback);
  EXPECT_EQ(*part.state.rollback, *part.state.find(after));
}

}  // namespace
}  // namespace ombric_part::hole_position_tests
