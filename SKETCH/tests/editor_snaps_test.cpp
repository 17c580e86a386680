// Snapping pointer positions, the relations a snapped placement implies and host landings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/font.hpp"

namespace ombric_sketch::editor {
namespace {

using model::Constraint;
using model::Entity;
using model::Sketch;
using model::Vec2;
using A = Anchor;

// Checks how an editor turns a pointer position in pixels into an anchor, which is a kind plus a
// model point, and what follows from it. Tests build a small sketch and compare anchor() or
// nearest() with an exact answer or with a brute-force search over sampled curves. Later ones pass
// anchors to snaps::infer, which adds constraints for a placed point, and to record_landings,
// whose results take_host_landings hands out once. Tool, clicks, modifier flags, grid and host
// snaps are state of the Editor, so they must be set before an anchor is asked for.
constexpr double SNAP_TEST_NAN = std::numeric_limits<double>::quiet_NaN();
constexpr double SNAP_TEST_INF = std::numeric_limits<double>::infinity();

// Kinds are compared exactly, ids and reference points included, while the position gets a slack
// of 1e-9 on both axes. The printed index tells which alternative came back but not its contents,
// so a failure with the right index means a wrong id or reference.
void expect_anchor(const Anchor& got, const Anchor::Kind& kind, Vec2 at, const char* why) {
  EXPECT_EQ(got.kind, kind) << why << " (got variant " << got.kind.index() << ")";
  EXPECT_NEAR(got.at.x, at.x, 1e-9) << why;
  EXPECT_NEAR(got.at.y, at.y, 1e-9) << why;
}

// Scale 4 px/mm: model (x, y) is at (160 + 4x, 392 − 4y).
TEST(EditorAnchor, SnapOrderOfThePart) {
  // The model position goes through to_screen before the nudge is added, so nudges are pixels with
  // y pointing down: {0, 3} on the line y = 30 puts the pointer 3 px below it, at screen y 392 −
  // 120 + 3 = 275.
  struct SnapRow {
    const char* why;
    std::function<void(Editor&)> setup;
    Vec2 model_at;  // the pointer, in model mm, moved by `nudge` pixels
    Vec2 nudge;
    Anchor::Kind kind;
    Vec2 want;
  };
  // Ids are filled by the setups; the kinds name them by where they were made.
  std::uint64_t near_point = 0, centre = 0, arc_start = 0, line_a = 0, line_b = 0, arc = 0, flat = 0;
  // The distances make the order visible. In the first row the extra point is 1.1 px from the
  // pointer and the origin 8.9 px, yet the origin wins. At the crossing the pointer is about 2.1
  // px from both lines but 3 px from where they meet; at the midpoint it is 2 px from the line and
  // about 4.5 px from its middle.
  const std::vector<SnapRow> rows = {
      {"the origin at 8.9 px beats a nearer point",
       [&](Editor& e) { near_point = e.sketch.add_point(2.5, 0); }, {0, 0}, {8.9, 0}, A::Origin{}, {0, 0}},
      {"an arc's centre is a centre",
       [&](Editor& e) {
         arc = e.sketch.add_arc(50, 50, 60, 50, 50, 60);
         centre = e.sketch.entities[arc].as<Entity::Arc>()->center;
       },
       {50, 50}, {2, 1}, A::Center{0}, {50, 50}},
      {"an arc's end is a point",
       [&](Editor& e) {
         arc = e.sketch.add_arc(50, 50, 60, 50, 50, 60);
         arc_start = e.sketch.entities[arc].as<Entity::Arc>()->start;
       },
       {60, 50}, {2, 1}, A::Point{0}, {60, 50}},
      {"a crossing beats either line",
       [&](Editor& e) {
         line_a = e.sketch.add_line(20, 20, 50, 50);
         line_b = e.sketch.add_line(20, 40, 44, 16);
       },
       {30, 30}, {3, 0}, A::Intersection{0, 0}, {30, 30}},
      {"a line's midpoint", [&](Editor& e) { line_a = e.sketch.add_line(20, 20, 40, 20); }, {30, 20}, {4, 2},
       A::Midpoint{0}, {30, 20}},
      {"never an arc's midpoint: on the curve",
       [&](Editor& e) { arc = e.sketch.add_arc(50, 50, 60, 50, 40, 50); }, {50, 60}, {0, -2}, A::OnCurve{0},
       {50, 60}},
      {"on a line away from its special points",
       [&](Editor& e) { flat = e.sketch.add_line(0, 30, 60, 30); }, {12, 30}, {0, 3}, A::OnCurve{0}, {12, 30}},
  };
  // The rows were built before any setup ran, so their kinds hold zero ids. The setup has to run
  // before the ids are patched in, and a new editor per row keeps the geometry of one row out of
  // the next.
  for (const SnapRow& r : rows) {
    Editor e = Editor::new_();
    r.setup(e);
    const Vec2 at = e.to_screen(r.model_at) + r.nudge;
    Anchor::Kind kind = r.kind;
    // Put the ids made by the setup into the expected kind.
    if (auto* k = std::get_if<A::Center>(&kind)) k->id = centre;
    if (auto* k = std::get_if<A::Point>(&kind)) k->id = arc_start;
    if (auto* k = std::get_if<A::Intersection>(&kind)) *k = {line_a, line_b};
    if (auto* k = std::get_if<A::Midpoint>(&kind)) k->line = line_a;
    // The row's description picks the id here: text starting with "never" means the arc, other
    // on-curve rows mean the flat line. Rewording a description can therefore change which entity
    // is expected.
    if (auto* k = std::get_if<A::OnCurve>(&kind)) k->entity = std::string(r.why).starts_with("never") ? arc : flat;
    expect_anchor(e.anchor(at.x, at.y), kind, r.want, r.why);
  }
  (void)near_point;
}

TEST(EditorAnchor, GridAgainstCurvesAndReferences) {
  Editor e = Editor::new_();
  e.grid_snap = true;
  e.grid.snap_spacing = 5.0;
  const std::uint64_t off = e.sketch.add_line(0, 10.75, 100, 10.75);  // 0.75 mm above the grid row y = 10
  // 1 px below the grid point (30, 10), 2 px from the line.
  const Vec2 at = e.to_screen({30, 10}) + Vec2{0, -1};
  // At 4 px/mm the line runs 3 px above the grid row. One pixel up leaves 1 px to the grid point
  // and 2 px to the line; 2.5 px up leaves 2.5 and 0.5, which turns the answer round.
  expect_anchor(e.anchor(at.x, at.y), A::Grid{}, {30, 10}, "the grid point is nearer than the line");
  const Vec2 far = e.to_screen({30, 10}) + Vec2{0, -2.5};  // 0.5 px from the line
  expect_anchor(e.anchor(far.x, far.y), A::OnCurve{off}, {30, 10.75}, "the line is nearer than the grid point");

  // A reference lining up with the grid point's column gives an alignment at the grid point's height.
  e.recent_points = {e.sketch.add_point(30.5, 40)};
  // The reference's column is 2 px from the pointer, whose own height is 10.25. The expected y of
  // 10 shows that the alignment starts from the grid point and replaces x alone.
  expect_anchor(e.anchor(at.x, at.y), A::Aligned{std::nullopt, Vec2{30.5, 40}}, {30.5, 10},
                "aligned from the grid point");

  Editor on = Editor::new_();
  on.grid_snap = true;
  const std::uint64_t row = on.sketch.add_line(0, 10, 100, 10);
  const Vec2 above = on.to_screen({30, 10}) + Vec2{0, -1};
  // The grid point and the line are both 1 px away and give the same position, so the kind is what
  // counts: naming the line lets infer() tie the point to it, while a Grid anchor adds no
  // relation.
  expect_anchor(on.anchor(above.x, above.y), A::OnCurve{row}, {30, 10}, "a grid point on the line: on the curve there");
}

TEST(EditorAnchor, GridSpacingsThatMakeNoGrid) {
  // 5e-324 is the smallest positive double: it is above zero, yet 31.3 divided by it overflows to
  // infinity. For that spacing the anchor is merely required to be finite; the others must leave
  // the pointer where it was.
  for (const double spacing : {0.0, -5.0, SNAP_TEST_NAN, SNAP_TEST_INF, -SNAP_TEST_INF, 5e-324}) {
    Editor e = Editor::new_();
    e.grid_snap = true;
    e.grid.snap_spacing = spacing;
    const Vec2 at = e.to_screen({31.3, 12.1});
    const Anchor a = e.anchor(at.x, at.y);
    EXPECT_TRUE(std::isfinite(a.at.x) && std::isfinite(a.at.y)) << spacing;
    if (spacing != 5e-324) expect_anchor(a, A::Free{}, {31.3, 12.1}, "no grid point");
  }
}

TEST(EditorAnchor, LineAxesAndAngleSteps) {
  Editor e = Editor::new_();
  e.set_tool(Tool::Line);
  const Vec2 last{40, 40};
  e.clicks = {Anchor{A::Free{}, last}};
  // Gives the pixel that lies `length` millimetres from the last click, with the angle counted
  // anticlockwise in model space; to_screen does the flip of y.
  const auto toward = [&](double degrees, double length) {
    const double r = degrees * std::numbers::pi / 180.0;
    return e.to_screen(last + Vec2{std::cos(r), std::sin(r)} * length);
  };
  e.shift = true;
  const Vec2 p44 = toward(44, 20);
  const double r45 = std::numbers::pi / 4;
  // Steps are 15° and the distance from the last click is kept: 44° at 20 mm becomes 45° at 20 mm.
  // Projecting onto the 45° ray instead would give 20 · cos 1° ≈ 19.997 and miss the tolerance.
  expect_anchor(e.anchor(p44.x, p44.y), A::Free{}, last + Vec2{std::cos(r45), std::sin(r45)} * 20, "44° → 45°");
  const Vec2 p91 = toward(91, 20);
  // A step that lands on an axis is reported as an alignment with the last click and not as Free.
  // The first slot holds the reference whose height is shared, the second the one whose column is
  // shared.
  expect_anchor(e.anchor(p91.x, p91.y), A::Aligned{std::nullopt, last}, {40, 60}, "91° → straight above");
  const Vec2 p178 = toward(178, 20);
  expect_anchor(e.anchor(p178.x, p178.y), A::Aligned{last, std::nullopt}, {20, 40}, "178° → straight left");
  // 7.6° and −7.4° sit on either side of half a step, 7.5° in size, so one goes to 15° and the
  // other to 0°.
  const Vec2 p8 = toward(7.6, 20);
  const double r15 = std::numbers::pi / 12;
  expect_anchor(e.anchor(p8.x, p8.y), A::Free{}, last + Vec2{std::cos(r15), std::sin(r15)} * 20, "7.6° → 15°");
  const Vec2 m8 = toward(-7.4, 20);
  expect_anchor(e.anchor(m8.x, m8.y), A::Aligned{last, std::nullopt}, {60, 40}, "−7.4° → 0°");

  e.shift = false;
  // axis_lock is the index of the coordinate held at the last click: 1 holds y, 0 holds x, and 2
  // means no lock. The other coordinate follows the pointer.
  e.axis_lock = 1;
  const Vec2 any = e.to_screen({55, 47});
  expect_anchor(e.anchor(any.x, any.y), A::Aligned{last, std::nullopt}, {55, 40}, "horizontal lock");
  e.axis_lock = 0;
  expect_anchor(e.anchor(any.x, any.y), A::Aligned{std::nullopt, last}, {40, 47}, "vertical lock");

  e.axis_lock = 2;
  e.set_tool(Tool::Circle);
  // set_tool empties the clicks, so the base point has to be put back; without it there would be
  // no angle to round and the check would prove nothing.
  e.clicks = {Anchor{A::Free{}, last}};
  e.shift = true;
  expect_anchor(e.anchor(p44.x, p44.y), A::Free{}, e.to_model(p44), "no angle steps but for lines");

  // cmd switches snapping off: 1 px from the origin, well inside the 8.9 px at which it snapped in
  // the first table, the anchor stays Free at the pointer.
  e.cmd = true;
  const Vec2 o = e.to_screen({0, 0});
  expect_anchor(e.anchor(o.x + 1, o.y), A::Free{}, e.to_model(o + Vec2{1, 0}), "snap off beats the origin");
}

TEST(EditorAnchor, TwoReferencesMeetAtTheirCorner) {
  Editor e = Editor::new_();
  const std::uint64_t a = e.sketch.add_point(50, 30);  // screen y 272
  const std::uint64_t b = e.sketch.add_point(20, 60);  // screen x 240
  e.recent_points = {a, b};
  // The pointer is 5 px from the row y = 272 and from the column x = 240, and the references
  // combine: height from a, x from b, although no geometry lies at (20, 30). One pixel further
  // right b is 6 px off and drops out, so x follows the pointer to 21.5.
  const Anchor got = e.anchor(245, 277);
  expect_anchor(got, A::Aligned{Vec2{50, 30}, Vec2{20, 60}}, {20, 30}, "both references");
  expect_anchor(e.anchor(246, 277), A::Aligned{Vec2{50, 30}, std::nullopt}, {(246.0 - 160) / 4, 30}, "6 px off: one");
}

TEST(EditorAnchor, HostPointsAndCurves) {
  Editor e = Editor::new_();
  // With the NaN point first, the search has to pass over it and still find (70, 70).
  e.host_snaps.points = {{SNAP_TEST_NAN, 0}, {70, 70}};
  e.host_snaps.curves = {profile::Curve2::Line{{0, 50}, {100, 50}},
                         profile::Curve2::Arc{{30, 80}, 10, 0, profile::FULL_TURN}};
  const Vec2 hp = e.to_screen({70, 70}) + Vec2{3, 0};
  expect_anchor(e.anchor(hp.x, hp.y), A::HostPoint{}, {70, 70}, "a host point");
  const Vec2 end = e.to_screen({100, 50}) + Vec2{0, 4};
  expect_anchor(e.anchor(end.x, end.y), A::HostPoint{}, {100, 50}, "a host line's end");
  const Vec2 ctr = e.to_screen({30, 80}) + Vec2{1, 1};
  expect_anchor(e.anchor(ctr.x, ctr.y), A::HostPoint{}, {30, 80}, "a full circle's centre");
  // The circle starts and ends at (40, 80), but a full turn has no free ends, so that seam must
  // not act as a point.
  const Vec2 rim = e.to_screen({40, 80}) + Vec2{1, 0};
  expect_anchor(e.anchor(rim.x, rim.y), A::HostCurve{}, {40, 80}, "no end on a full circle; on the curve");
  const Vec2 on = e.to_screen({25, 50}) + Vec2{0, 5};
  expect_anchor(e.anchor(on.x, on.y), A::HostCurve{}, {25, 50}, "on the host line");
  // A sketch point beats host points; a sketch curve beats a host curve.
  const std::uint64_t mine = e.sketch.add_point(70.5, 70);
  // Both pointers are reused, so sketch geometry is added after the host checks or it would take
  // them over. The sketch point is 1 px from its pointer and the host point 3 px; for the curves
  // it is 3 px against 5.
  expect_anchor(e.anchor(hp.x, hp.y), A::Point{mine}, {70.5, 70}, "sketch point first");
  const std::uint64_t line = e.sketch.add_line(0, 49.5, 100, 49.5);
  expect_anchor(e.anchor(on.x, on.y), A::OnCurve{line}, {25, 49.5}, "sketch curve first");
}

TEST(EditorAnchor, NearestAgainstDenseSampling) {
  Editor e = Editor::new_();
  const std::vector<profile::Curve2> curves = {profile::Curve2::Line{{0, 0}, {30, 10}},
                                               profile::Curve2::Arc{{20, 20}, 8, 0.3, 2.5}};
  // The fixed seed repeats the run, but the standard leaves the algorithm of
  // uniform_real_distribution to the library, so another library may try other pointers.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-5, 40);
  for (int k = 0; k < 300; ++k) {
    const Vec2 m{u(rng), u(rng)};
    const Vec2 at = e.to_screen(m);
    double best = SNAP_TEST_INF;
    for (const auto& c : curves)
      for (int i = 0; i <= 20000; ++i) best = std::min(best, e.to_screen(c.evaluate(i / 20000.0)).distance(at));
    // The position is passed twice, in pixels and as the model point m. The last argument is a
    // quarter pixel in model units, 0.0625 mm at 4 px/mm.
    const std::optional<Vec2> got = e.nearest(at.x, at.y, curves, m, 0.25 / e.scale);
    // Between 6.9 and 7.1 px nothing is asserted: the sampled distance comes out slightly long,
    // and so close to the 7 px limit a pointer could fall on either side.
    if (best < 6.9) {
      ASSERT_TRUE(got) << m.x << "," << m.y;
      EXPECT_NEAR(e.to_screen(*got).distance(at), best, 1e-3);
    } else if (best > 7.1) {
      EXPECT_FALSE(got) << m.x << "," << m.y;
    }
  }
}

// Random lines, circles and arcs against densely sampled curves: a curve within 7 px always snaps, an
// on-curve answer is the nearest curve's nearest point, and nothing near answers a free point.
TEST(EditorAnchor, CurvesAgainstDenseSampling) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(10, 90);
  std::uniform_real_distribution<double> r(2, 15);
  for (int round = 0; round < 20; ++round) {
    Editor e = Editor::new_();
    for (int k = 0; k < 6; ++k) {
      const double x = u(rng), y = u(rng);
      if (k % 3 == 0) (void)e.sketch.add_line(x, y, u(rng), u(rng));
      if (k % 3 == 1) (void)e.sketch.add_circle(x, y, r(rng));
      if (k % 3 == 2) {
        // a0 is in radians and may be several turns, which cos and sin take care of. a1 follows it
        // by 10/30 to 90/30, about 0.33 to 3 radians, so the two ends stay apart.
        const double rad = r(rng), a0 = u(rng), a1 = a0 + u(rng) / 30;
        (void)e.sketch.add_arc(x, y, x + rad * std::cos(a0), y + rad * std::sin(a0), x + rad * std::cos(a1),
                               y + rad * std::sin(a1));
      }
    }
    for (int k = 0; k < 40; ++k) {
      // Pointers keep at least 10 mm from both axes, so the origin is 56 px or more away and
      // cannot explain a snap.
      const Vec2 at = e.to_screen({u(rng), u(rng)});
      double near_point = SNAP_TEST_INF;
      for (const auto& [id, q] : e.sketch.points) near_point = std::min(near_point, e.to_screen(q).distance(at));
      std::vector<double> px;
      for (const auto& [id, ent] : e.sketch.entities) {
        const profile::Curve2 c = *e.sketch.curve(id);
        double best = SNAP_TEST_INF;
        for (int i = 0; i <= 4000; ++i) best = std::min(best, e.to_screen(c.evaluate(i / 4000.0)).distance(at));
        // One entry per entity in iteration order; the lookup by index further down relies on that
        // order matching entities.ids.
        px.push_back(best);
      }
      const double nearest_curve = *std::ranges::min_element(px);
      const Anchor a = e.anchor(at.x, at.y);
      // The kind is left open here, since a point, midpoint or crossing may win over the curve it
      // lies on.
      if (nearest_curve < 6.9) {
        EXPECT_FALSE(std::holds_alternative<A::Free>(a.kind)) << round << "/" << k;
      }
      if (const auto* on = std::get_if<A::OnCurve>(&a.kind)) {
        const std::size_t index = static_cast<std::size_t>(std::ranges::find(e.sketch.entities.ids, on->entity) -
                                                           e.sketch.entities.ids.begin());
        // The tolerance is wider than in the test above because the samples are coarser: on the
        // longest possible line, 80 · √2 ≈ 113 mm or 453 px, they are about 0.11 px apart.
        EXPECT_NEAR(e.to_screen(a.at).distance(at), px[index], 0.05);
        EXPECT_NEAR(px[index], nearest_curve, 0.05) << "the nearest curve";
      }
      // Points reach further than curves, so Free is demanded just where the sketch points are
      // more than 9.1 px away as well.
      if (nearest_curve > 7.1 && near_point > 9.1) {
        EXPECT_TRUE(std::holds_alternative<A::Free>(a.kind));
      }
    }
  }
}

TEST(EditorSnap, OnlyWhereSomethingMayBePlaced) {
  Editor e = Editor::new_();
  e.pointer = e.to_screen({30, 30});
  EXPECT_FALSE(e.snap()) << "Select";
  for (const Tool t : {Tool::Pan, Tool::SmartDimension}) {
    e.set_tool(t);
    EXPECT_FALSE(e.snap());
  }
  e.set_tool(Tool::Point);
  ASSERT_TRUE(e.snap());
  // snap() decides whether there is a snap at all and must agree with anchor() on where it is.
  EXPECT_EQ(*e.snap(), e.anchor(e.pointer.x, e.pointer.y));
  e.pointer_away = true;
  EXPECT_FALSE(e.snap()) << "the pointer left";
  e.pointer_away = false;
  struct AreaRow {
    Vec2 at;
    bool panels;
    bool hosted;
    bool want;
  };
  // Canvas 1200 × 800: with panels the area is x < 916, 102 ≤ y < 766.
  for (const AreaRow& r : std::vector<AreaRow>{{{915.9, 500}, true, false, true},
                                               {{916, 500}, true, false, false},
                                               {{500, 101.9}, true, false, false},
                                               {{500, 766}, true, false, false},
                                               {{1199, 50}, false, false, true},
                                               {{1200, 50}, false, false, false},
                                               {{-5000, 1e6}, true, true, true},
                                               {{SNAP_TEST_NAN, 10}, true, true, false}}) {
    // Right and bottom edges are outside: 915.9 is in, 916 is out. Without panels the whole canvas
    // counts, so y = 50 is allowed. Hosted drops the bounds even with panels on, but a NaN
    // coordinate is still refused.
    e.pointer = r.at;
    e.panels = r.panels;
    e.hosted = r.hosted;
    EXPECT_EQ(e.snap().has_value(), r.want) << r.at.x << "," << r.at.y;
  }
}

TEST(EditorInfer, RelationsByAnchor) {
  Sketch s;
  const std::uint64_t line = s.add_line(0, 0, 40, 0);
  const std::uint64_t circle = s.add_circle(20, 0, 10);
  const std::uint64_t ellipse = s.add_ellipse({0, 40}, {20, 40}, 5).value();
  const std::uint64_t text = s.add_text("Hi", "Inter", font::fallback(), 50, 50, 0.0, 4.0).value();
  const std::uint64_t other = s.add_point(7, 7);
  struct InferRow {
    const char* why;
    Vec2 at;
    Anchor::Kind kind;
    std::vector<Constraint> want;  // added, given the new point's id as 0 and filled below
  };
  const std::vector<InferRow> rows = {
      {"origin", {0, 0}, A::Origin{}, {Constraint::Coincident{0, 0}}},
      {"point", {7, 7}, A::Point{other}, {Constraint::Coincident{0, other}}},
      {"circle", {30, 0}, A::OnCurve{circle}, {Constraint::OnCircle{0, circle}}},
      {"ellipse", {20, 40}, A::OnCurve{ellipse}, {Constraint::OnCircle{0, ellipse}}},
      {"text", {50, 50}, A::OnCurve{text}, {}},
      {"a gone entity", {5, 5}, A::OnCurve{9999}, {}},
      {"line and circle", {10, 0}, A::Intersection{line, circle},
       {Constraint::OnLine{0, line}, Constraint::OnCircle{0, circle}}},
      {"midpoint", {20, 0}, A::Midpoint{line}, {Constraint::Midpoint{0, line}}},
      {"grid", {5, 5}, A::Grid{}, {}},
  };
  for (const InferRow& r : rows) {
    Sketch work = s;
    const std::uint64_t p = work.add_point(r.at.x, r.at.y);
    const auto before = work.constraints.ids;
    // Success with nothing added is a valid outcome: a Grid anchor, a text and the missing entity
    // 9999 all return without an error.
    ASSERT_TRUE(snaps::infer(work, p, Anchor{r.kind, r.at})) << r.why;
    std::vector<Constraint> added;
    for (const auto& [id, c] : work.constraints)
      if (std::ranges::find(before, id) == before.end()) added.push_back(c);
    std::vector<Constraint> want = r.want;
    for (Constraint& c : want) {
      // Constraint types call the new point either `point` or `a`, so the visitor sets whichever
      // member exists. For the origin row Coincident{0, 0} becomes {p, 0}, where the remaining 0
      // is the origin's own id.
      std::visit(
          [&](auto& k) {
            if constexpr (requires { k.point; }) k.point = p;
            if constexpr (requires { k.a; }) k.a = p;
          },
          c.kind);
    }
    EXPECT_EQ(added, want) << r.why;

    // Moved off the anchor after snapping: nothing.
    Sketch moved = s;
    // 1.5e-6 is beyond the distance at which a point still counts as lying on its anchor. The
    // comparison copy is made after this point is added, so equality means that no constraint came
    // on top.
    const std::uint64_t q = moved.add_point(r.at.x + 1.5e-6, r.at.y);
    const Sketch untouched = moved;
    ASSERT_TRUE(snaps::infer(moved, q, Anchor{r.kind, r.at}));
    EXPECT_EQ(moved, untouched) << r.why;
  }
  // The limit itself is excluded: at exactly 1e-6 nothing is added, at 0.99e-6 the coincidence is.
  for (const auto& [x, added] : {std::pair{1e-6, false}, std::pair{0.99e-6, true}}) {
    Sketch work = s;
    const std::uint64_t p = work.add_point(x, 0);
    ASSERT_TRUE(snaps::infer(work, p, Anchor{A::Origin{}, {0, 0}}));
    EXPECT_EQ(work.constraints.size(), s.constraints.size() + (added ? 1 : 0)) << x;
  }
  Sketch gone = s;
  EXPECT_TRUE(snaps::infer(gone, 123456, Anchor{A::Origin{}, {0, 0}}));
  EXPECT_EQ(gone, s);
}

TEST(EditorInfer, ARefusedRelationStopsWithItsSentence) {
  Sketch s;
  const std::uint64_t line = s.add_line(0, 0, 40, 0);
  const std::uint64_t end = s.entities[line].as<Entity::Line>()->end;
  Sketch work = s;
  // The line's own end cannot lie on the line as a new relation twice over; the first curve refuses.
  const auto first = snaps::infer(work, end, Anchor{A::Point{end}, {40, 0}});
  // The anchor names the very point being placed, at its exact position, so the relation would tie
  // `end` to itself. That is an error with a message, and the sketch stays equal to its copy.
  ASSERT_FALSE(first);
  EXPECT_FALSE(first.error().empty());
  EXPECT_EQ(work, s);
}

TEST(EditorLandings, PlacedOnHostGeometryTakenOnce) {
  Editor e = Editor::new_();
  e.host_snaps.points = {{5, 5}, {70, 70}};
  e.host_snaps.curves = {profile::Curve2::Line{{0, 50}, {100, 50}},
                         profile::Curve2::Arc{{30, 80}, 10, 0, profile::FULL_TURN}};
  const std::uint64_t on_edge = e.sketch.add_point(25, 50);
  const std::uint64_t on_point = e.sketch.add_point(70, 70);
  const std::uint64_t left_out = e.sketch.add_point(70, 70);
  const std::uint64_t at_centre = e.sketch.add_point(30, 80);
  const std::uint64_t nowhere = e.sketch.add_point(1, 2);
  const std::vector<Anchor> anchors = {{A::HostCurve{}, {25, 50}},
                                       {A::HostPoint{}, {70, 70}},
                                       {A::HostPoint{}, {30, 80}},
                                       {A::Free{}, {1, 2}},
                                       {A::HostCurve{}, {1, 2}}};
  const std::vector<std::uint64_t> leave_out = {left_out};
  // Anchors are matched by position to sketch points and host items. The circle's centre yields
  // Curve{1}, since it belongs to the arc and is not in host_snaps.points. left_out shares (70,
  // 70) but is skipped, and the HostCurve anchor at (1, 2) has no host geometry under it.
  e.record_landings(leave_out, anchors);
  using T = host::LandingTarget;
  const std::vector<host::Landing> want = {{T{T::Curve{0}}, on_edge},
                                           {T{T::Point{1}}, on_point},
                                           {T{T::Curve{1}}, at_centre}};
  EXPECT_EQ(e.take_host_landings(), want);
  EXPECT_TRUE(e.take_host_landings().empty()) << "taken once";
  (void)nowhere;

  e.record_landings({}, std::vector<Anchor>{{A::HostCurve{}, {25, 50}}});
  // Recording comes first, so the landing exists when its point is removed and must be gone by the
  // time landings are taken.
  e.sketch.remove_point(on_edge);
  EXPECT_TRUE(e.take_host_landings().empty()) << "a deleted point is dropped";
}

}  // namespace
}  // namespace ombric_sketch::editor
