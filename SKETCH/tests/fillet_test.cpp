// Fillets and chamfers at corners: the geometry and relations they add, the re-fillet of an earlier
// fillet, refusals that leave the sketch alone, and the corner pick against an all-pairs scan.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "ombric_sketch/corner.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/solver.hpp"
#include "relation_check.hpp"
#include "sketch_support.hpp"

namespace ombric_sketch::fillet_test {
namespace {

using corner::ChamferSizes;
using model::Constraint;
using model::Entity;
using model::Sketch;
using model::Vec2;
using testing::add;
using testing::must;

// The 1e-9 default suits positions that follow in closed form from the inputs; a test that needs a
// looser bound passes its own.
void expect_near(Vec2 got, Vec2 want, double tol = 1e-9) { testing::expect_near(got, want, tol, ""); }

// Dereferences the lookup without checking it, so the id must exist in the sketch. It returns a
// copy, which stays valid when the sketch is edited afterwards.
Vec2 at(const Sketch& s, std::uint64_t point) { return *s.point(point); }

// The L of (0,0)→(10,0) and (0,0)→(0,10) on one shared corner point.
struct Ell {
  // Both legs are 10 long, which sets the limits in the refusal tests. The ids stay usable in
  // copies of the sketch, so a test may copy s and go on using first and second.
  Sketch s;
  std::uint64_t corner = 0, first = 0, second = 0;

  Ell() {
    // Both lines name this one point id as their start, so they meet by identity and need no
    // Coincident relation. A fillet or chamfer here therefore has to rewrite the start of each
    // line.
    corner = s.add_point(0, 0);
    first = add(s, Entity::Line{corner, s.add_point(10, 0)});
    second = add(s, Entity::Line{corner, s.add_point(0, 10)});
  }
};

// Collects copies of the constraints of kind K in the order the sketch stores them; as gives null
// for other kinds, which are skipped. Tests index the result, so they depend on that order as well
// as on the count.
template <class K>
std::vector<K> all(const Sketch& s) {
  std::vector<K> out;
  for (const Constraint& c : s.constraints.values)
    if (const auto* k = c.as<K>()) out.push_back(*k);
  return out;
}

// On a right angle the cut lies r·tan 45° = r from the corner, so radius 5 cuts at (5,0) and (0,5)
// with the centre at (5,5). Arcs run counter-clockwise: (0,5) is at 180° and (5,0) at 270° about
// the centre, so the arc starts on the second line and ends on the first.
TEST(Fillet, RoundsARightAngleAndKeepsTheOldCorner) {
  Ell l;
  const auto out = l.s.fillet(l.first, l.second, 5);
  ASSERT_TRUE(out) << out.error();
  // A reference into the sketch, so it is used up before the second fillet edits that sketch.
  const auto& arc = *l.s.entities[out->entity].as<Entity::Arc>();
  expect_near(at(l.s, arc.center), {5, 5});
  expect_near(at(l.s, arc.start), {0, 5});
  expect_near(at(l.s, arc.end), {5, 0});
  // The lines now end where the arc starts and ends.
  EXPECT_EQ(l.s.entities[l.first].as<Entity::Line>()->start, arc.end);
  EXPECT_EQ(l.s.entities[l.second].as<Entity::Line>()->start, arc.start);
  EXPECT_EQ(out->corner_points, std::vector<std::uint64_t>{l.corner});
  expect_near(at(l.s, l.corner), {0, 0});
  // The old corner point no longer ends either line. These two relations hold it at the crossing
  // of the lines' extensions: the first line now spans (5,0) to (10,0), yet (0,0) still counts as
  // on it.
  const auto on = all<Constraint::OnLine>(l.s);
  ASSERT_EQ(on.size(), 2u);
  EXPECT_EQ(on[0], (Constraint::OnLine{l.corner, l.first}));
  EXPECT_EQ(on[1], (Constraint::OnLine{l.corner, l.second}));
  const auto tangents = all<Constraint::Tangent>(l.s);
  ASSERT_EQ(tangents.size(), 2u);
  EXPECT_EQ(tangents[0], (Constraint::Tangent{l.first, out->entity}));
  EXPECT_EQ(tangents[1], (Constraint::Tangent{l.second, out->entity}));
  ASSERT_EQ(out->dimensions.size(), 1u);
  EXPECT_EQ(*l.s.constraints[out->dimensions[0]].as<Constraint::Radius>(), (Constraint::Radius{out->entity, 5}));

  // What the fillet built already satisfies its relations.
  Sketch solved = l.s;
  // The solve works on a copy, so l.s remains exactly as the fillet left it for the comparison
  // further down.
  const auto report = solver::solve(solved, 100, 1e-7);
  EXPECT_LE(report.max_residual, 1e-7) << report.message;

  // A second fillet on the same lines changes only the radius.
  Sketch before = l.s;
  const auto again = l.s.fillet(l.first, l.second, 3);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->entity, out->entity);
  EXPECT_EQ(again->dimensions, out->dimensions);
  EXPECT_EQ(again->corner_points, std::vector<std::uint64_t>{l.corner});
  // The expected sketch is the earlier one with a single number changed. Comparing whole sketches
  // also shows that no point moved: the arc keeps its radius 5 shape until a solve applies the new
  // value.
  before.constraints.get_mut(out->dimensions[0])->as<Constraint::Radius>()->value = 3;
  EXPECT_EQ(l.s, before);
}

// Here the corner is two point ids at one position, one ending the first line and the other
// starting the second, so both the end and the start of a line get rewritten. Each old point is
// held on its own line only, giving two OnLine relations and not four.
TEST(Fillet, CoincidentCornerKeepsBothPoints) {
  Sketch s;
  const auto p = s.add_point(0, 0), q = s.add_point(0, 0);
  const auto a = add(s, Entity::Line{s.add_point(10, 0), p});
  const auto b = add(s, Entity::Line{q, s.add_point(0, 10)});
  ASSERT_TRUE(s.add_constraint({Constraint::Coincident{p, q}}));
  const auto out = s.fillet(a, b, 2);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->corner_points, (std::vector<std::uint64_t>{p, q}));
  const auto on = all<Constraint::OnLine>(s);
  ASSERT_EQ(on.size(), 2u);
  EXPECT_EQ(on[0], (Constraint::OnLine{p, a}));
  EXPECT_EQ(on[1], (Constraint::OnLine{q, b}));
  // Radius 2 on a right angle cuts 2 from the corner along each line.
  expect_near(at(s, s.entities[a].as<Entity::Line>()->end), {2, 0});
  expect_near(at(s, s.entities[b].as<Entity::Line>()->start), {0, 2});
}

TEST(Fillet, ArcCornerHoldsTheOldPointOnTheCircle) {
  Sketch s;
  const auto o = s.add_point(0, 0);
  const auto line = add(s, Entity::Line{o, s.add_point(-10, 0)});
  // The lower half circle about (10,0) leaves the corner heading down; the line heads left.
  const auto arc = add(s, Entity::Arc{s.add_point(10, 0), o, s.add_point(20, 0)});
  const auto out = s.fillet(line, arc, 1);
  ASSERT_TRUE(out) << out.error();
  const auto on_circle = all<Constraint::OnCircle>(s);
  // On the curved side the old corner is held by OnCircle, since the shortened arc no longer
  // reaches it but its circle still does.
  ASSERT_EQ(on_circle.size(), 1u);
  EXPECT_EQ(on_circle[0], (Constraint::OnCircle{o, arc}));
  const auto& fillet = *s.entities[out->entity].as<Entity::Arc>();
  const Vec2 c = at(s, fillet.center);
  // Below the line and outside the arc's circle, touching both.
  EXPECT_NEAR(c.y, -1, 1e-9);
  // The arc has radius 10, so outside contact puts the centres 10 + 1 = 11 apart. With y = -1 the
  // fillet centre is at x = 10 - √120 ≈ -0.954, which is within the line's span from -10 to 0.
  EXPECT_NEAR(c.distance({10, 0}), 11, 1e-9);
  Sketch solved = s;
  EXPECT_LE(solver::solve(solved, 100, 1e-7).max_residual, 1e-7);
}

// Earlier fillets: the first driving radius dimension takes the value, a formula refuses, and without a
// driving dimension one is added. Writing to a driven one would change nothing in the solve.
TEST(Fillet, RefilletWritesTheFirstDrivingRadius) {
  // Each block below works on its own copy of this filleted corner, so the cases do not affect one
  // another and the ids taken here hold in all of them.
  Ell base;
  const auto first = base.s.fillet(base.first, base.second, 5);
  ASSERT_TRUE(first);
  const std::uint64_t arc = first->entity, dim = first->dimensions[0];
  const auto radius_of = [](const Sketch& s, std::uint64_t id) { return s.constraints[id].as<Constraint::Radius>()->value; };

  {  // a driven dimension first, then a driving one: the driving one changes
    Sketch s = base.s;
    // The id stored in driven belongs to the dimension that goes on driving; dim, the fillet's own
    // dimension, is the one marked as driven on the next line. Writing to the first Radius found,
    // without looking at the driven set, would change dim and fail both value checks.
    const auto driven = must(s.add_constraint({Constraint::Radius{arc, 5}}));
    s.driven.insert(dim);
    const auto out = s.fillet(base.first, base.second, 4);
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->dimensions, std::vector<std::uint64_t>{driven});
    EXPECT_EQ(radius_of(s, driven), 4);
    EXPECT_EQ(radius_of(s, dim), 5);
  }
  {  // all driven: a driving one is added
    Sketch s = base.s;
    s.driven.insert(dim);
    const auto out = s.fillet(base.first, base.second, 4);
    ASSERT_TRUE(out) << out.error();
    // The result lists just the added dimension, and the driven one keeps its old value of 5.
    ASSERT_EQ(out->dimensions.size(), 1u);
    EXPECT_NE(out->dimensions[0], dim);
    EXPECT_FALSE(s.driven.contains(out->dimensions[0]));
    EXPECT_EQ(*s.constraints[out->dimensions[0]].as<Constraint::Radius>(), (Constraint::Radius{arc, 4}));
    EXPECT_EQ(radius_of(s, dim), 5);
  }
  {  // none at all: one is added
    Sketch s = base.s;
    s.remove_constraint(dim);
    const auto out = s.fillet(base.first, base.second, 4);
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(*s.constraints[out->dimensions[0]].as<Constraint::Radius>(), (Constraint::Radius{arc, 4}));
  }
  {  // a formula sets the driving one: refused, nothing changes
    Sketch s = base.s;
    // Formulas are keyed by constraint id, and this one evaluates to the present radius of 5. The
    // copy for comparison is taken after the insert, so the formula itself must also survive the
    // refusal.
    s.expressions.insert(dim, "2 * 2.5");
    const Sketch before = s;
    const auto out = s.fillet(base.first, base.second, 4);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), "A formula sets this fillet's radius; clear its formula to change it.");
    EXPECT_EQ(s, before);
  }
}

TEST(Fillet, Refusals) {
  // The cut distance equals the radius on this right angle, so the 10 mm legs cap the radius at
  // 10. The number and unit are joined by a no-break space, which the comparison needs exactly.
  const std::string too_large =
      "A 12\u00a0mm fillet does not fit this corner; the largest that fits is 10\u00a0mm";
  // 1e-10 is above zero and still gets the "positive" sentence, so the check has a small threshold
  // and is not purely a sign test. NaN and infinity get that same sentence and not the "does not
  // fit" one.
  const struct {
    double radius;
    std::string want;
  } cases[] = {
      {0, "Fillet radius must be positive"},
      {-1, "Fillet radius must be positive"},
      {1e-10, "Fillet radius must be positive"},
      {std::nan(""), "Fillet radius must be positive"},
      {INFINITY, "Fillet radius must be positive"},
      {12, too_large},
  };
  for (const auto& c : cases) {
    Ell l;
    // A copy taken before the call shows that a refusal leaves no half-built points, arcs or
    // constraints behind.
    const Sketch before = l.s;
    const auto out = l.s.fillet(l.first, l.second, c.radius);
    ASSERT_FALSE(out) << c.radius;
    EXPECT_EQ(out.error(), c.want);
    EXPECT_EQ(l.s, before);
  }
  {  // collinear lines: nothing fits at any size
    Sketch s;
    const auto o = s.add_point(0, 0);
    const auto a = add(s, Entity::Line{o, s.add_point(10, 0)});
    const auto b = add(s, Entity::Line{o, s.add_point(-10, 0)});
    EXPECT_EQ(s.fillet(a, b, 1).error(), "No fillet fits this corner");
  }
  {  // a line running smoothly into a tangent arc: no new geometry
    Sketch s;
    const auto o = s.add_point(0, 0);
    const auto a = add(s, Entity::Line{s.add_point(-10, 0), o});
    const auto b = add(s, Entity::Arc{s.add_point(0, 5), o, s.add_point(5, 5)});
    const Sketch before = s;
    const auto out = s.fillet(a, b, 1);
    ASSERT_FALSE(out);
    // The line arrives heading right and the arc leaves heading right, so there is no angle to
    // round. Any of the three refusals passes; what is pinned down is that the call fails and the
    // sketch stays equal.
    EXPECT_TRUE(out.error() == "The curves are tangent at this corner" || out.error().ends_with("fits this corner") ||
                out.error().find("does not fit") != std::string::npos)
        << out.error();
    EXPECT_EQ(s, before);
  }
  {  // the corner's own sentence when there is no earlier fillet either
    Ell l;
    EXPECT_EQ(l.s.fillet(l.first, l.first, 1).error(), "The curves do not meet at an endpoint");
  }
}

TEST(Fillet, SplineEndIsCutBackUnderItsOwnId) {
  Sketch s;
  const auto o = s.add_point(0, 0);
  const auto line = add(s, Entity::Line{o, s.add_point(12, 0)});
  const auto sp = must(s.add_spline(3, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 0}, {1, 4}, {5, 7}, {9, 8}}));
  const std::vector<std::uint64_t> old = s.entities[sp].as<Entity::Spline>()->points;
  // add_spline made its own first point at (0,0). It is dropped and the line's point o put in its
  // place, so both curves share one id; as o is at the same position, the shape does not change.
  s.points.retain([&](std::uint64_t id, const Vec2&) { return id != old[0]; });
  s.entities.get_mut(sp)->as<Entity::Spline>()->points.front() = o;
  // Evaluated before the fillet, as the reference against which the shortened spline is compared.
  const auto shape = *s.spline_curve(s.entities[sp]);
  const auto out = s.fillet(line, sp, 1.5);
  ASSERT_TRUE(out) << out.error();
  const auto& cut = *s.entities[sp].as<Entity::Spline>();
  EXPECT_EQ(cut.points.back(), old.back()) << "far end kept";
  // Apart from the far end, the cut spline must use new points: neither its former ones nor the
  // corner.
  for (std::size_t i = 0; i + 1 < cut.points.size(); ++i)
    EXPECT_TRUE(std::ranges::find(old, cut.points[i]) == old.end() && cut.points[i] != o) << i;
  // Just the interior ids, 1 and 2 of the four: the first was removed by the setup above, and the
  // last is still in use as the far end.
  for (std::size_t i = 1; i + 1 < old.size(); ++i) EXPECT_FALSE(s.points.contains(old[i])) << "interior point " << i;
  EXPECT_TRUE(s.points.contains(o)) << "the old corner stays";
  EXPECT_TRUE(all<Constraint::OnSpline>(s).empty());
  // The kept piece lies on the old curve and ends at the fillet arc.
  const auto piece = *s.spline_curve(s.entities[sp]);
  // The fractions are scaled to the piece's own knot range, so the check does not assume that it
  // runs from 0 to 1.
  for (const double t : {0.0, 0.3, 0.7, 1.0}) {
    const Vec2 p = piece.point(piece.knots.front() + t * (piece.knots.back() - piece.knots.front()));
    EXPECT_NEAR(shape.point(shape.closest_parameter(p)).distance(p), 0, 1e-9);
  }
  const auto& arc = *s.entities[out->entity].as<Entity::Arc>();
  // Either end of the arc may meet the spline, as its counter-clockwise direction decides which
  // one it is.
  EXPECT_TRUE(arc.start == cut.points.front() || arc.end == cut.points.front());
  EXPECT_NEAR(at(s, cut.points.front()).distance(at(s, arc.center)), 1.5, 1e-6);
}

TEST(Chamfer, EqualDistanceCutsBothLines) {
  Ell l;
  const auto out = l.s.chamfer_by(l.first, l.second, {ChamferSizes::EqualDistance{3}});
  ASSERT_TRUE(out) << out.error();
  const auto [a, b] = *l.s.line(out->entity);
  expect_near(a, {3, 0});
  expect_near(b, {0, 3});
  const auto& line = *l.s.entities[out->entity].as<Entity::Line>();
  // Both distances are measured from the old corner point to an end of the chamfer line, so that
  // point has to survive the cut; the two OnLine relations keep it in place.
  ASSERT_EQ(out->dimensions.size(), 2u);
  EXPECT_EQ(*l.s.constraints[out->dimensions[0]].as<Constraint::Distance>(),
            (Constraint::Distance{l.corner, line.start, 3}));
  EXPECT_EQ(*l.s.constraints[out->dimensions[1]].as<Constraint::Distance>(),
            (Constraint::Distance{l.corner, line.end, 3}));
  EXPECT_EQ(out->corner_points, std::vector<std::uint64_t>{l.corner});
  EXPECT_EQ(all<Constraint::OnLine>(l.s).size(), 2u);
}

TEST(Chamfer, AngleDistanceMeasuresTheAngleFromTheChamferLine) {
  Ell l;
  const auto out = l.s.chamfer_by(l.first, l.second, {ChamferSizes::AngleDistance{3, std::numbers::pi / 4}});
  ASSERT_TRUE(out) << out.error();
  const auto [a, b] = *l.s.line(out->entity);
  expect_near(a, {0, 3});
  expect_near(b, {3, 0});
  // The chamfer runs from (0,3) to (3,0), heading at -45°, while the first line heads at 0°, so
  // the angle from a to b is +45°. Run the other way it would head at 135° and the angle would no
  // longer be π/4, which is why the ends are swapped compared with the equal-distance case.
  const auto angle = *l.s.constraints[out->dimensions[1]].as<Constraint::Angle>();
  EXPECT_EQ(angle.a, out->entity);
  EXPECT_EQ(angle.b, l.first);
  EXPECT_NEAR(angle.value, std::numbers::pi / 4, 1e-15);
  Sketch solved = l.s;
  EXPECT_LE(solver::solve(solved, 100, 1e-7).max_residual, 1e-7);

  // At 60° on a 90° corner the second cut is d·sin 60° / sin 150°.
  Ell m;
  const auto sixty = m.s.chamfer_by(m.first, m.second, {ChamferSizes::AngleDistance{2, std::numbers::pi / 3}});
  ASSERT_TRUE(sixty) << sixty.error();
  const auto [c, d] = *m.s.line(sixty->entity);
  // Law of sines: the triangle's angles are 90° at the corner, 60° at the first cut and 30° at the
  // far one, and sin 150° = sin 30° = 0.5. So the far cut is 2 · 0.866 / 0.5 ≈ 3.464 from the
  // corner.
  const double far = 2 * std::sin(std::numbers::pi / 3) / std::sin(5 * std::numbers::pi / 6);
  EXPECT_TRUE((c.distance({2, 0}) < 1e-9 && d.distance({0, far}) < 1e-9) ||
              (d.distance({2, 0}) < 1e-9 && c.distance({0, far}) < 1e-9))
      << c.debug() << d.debug();
  Sketch solved60 = m.s;
  EXPECT_LE(solver::solve(solved60, 100, 1e-7).max_residual, 1e-7);
}

TEST(Chamfer, Refusals) {
  const std::string fit = "Chamfer distance does not fit the corner";
  const std::string positive = "Chamfer distances must be positive";
  const std::string angle = "The chamfer angle does not fit the corner";
  // A cut of exactly 10 uses up a whole leg and is refused, so some of the line has to remain. At
  // π/2 the chamfer would run parallel to the second line and never meet it. For the last case the
  // far cut is 9 · tan 1.2 ≈ 23.1, well past 10.
  const struct {
    ChamferSizes sizes;
    std::string want;
  } cases[] = {
      {{ChamferSizes::EqualDistance{0}}, positive},
      {{ChamferSizes::EqualDistance{std::nan("")}}, positive},
      {{ChamferSizes::DistanceDistance{2, -1}}, positive},
      {{ChamferSizes::AngleDistance{-2, 1}}, positive},
      {{ChamferSizes::EqualDistance{10}}, fit},
      {{ChamferSizes::DistanceDistance{11, 2}}, fit},
      {{ChamferSizes::DistanceDistance{2, 10}}, fit},
      {{ChamferSizes::AngleDistance{2, 0}}, angle},
      {{ChamferSizes::AngleDistance{2, std::numbers::pi / 2}}, angle},
      {{ChamferSizes::AngleDistance{2, -0.5}}, angle},
      {{ChamferSizes::AngleDistance{9, 1.2}}, fit},  // the far cut passes the second line's end
  };
  for (const auto& c : cases) {
    Ell l;
    const Sketch before = l.s;
    const auto out = l.s.chamfer_by(l.first, l.second, c.sizes);
    ASSERT_FALSE(out) << c.want;
    EXPECT_EQ(out.error(), c.want);
    EXPECT_EQ(l.s, before);
  }
  Ell l;
  // An id that is not in the sketch gets the same sentence as a curve of an unsupported kind.
  EXPECT_EQ(l.s.chamfer_by(l.first, 999, {ChamferSizes::EqualDistance{1}}).error(),
            "Fillet and chamfer need lines, arcs or open splines");
}

// The pick as the procedure reads: every pair of candidates, corner or earlier fillet, strictly nearest.
std::optional<std::pair<std::uint64_t, std::uint64_t>> near_all_pairs(const Sketch& s, Vec2 pick, double tol) {
  std::vector<std::uint64_t> ids;
  for (const auto& [id, e] : s.entities) {
    const auto* sp = e.as<Entity::Spline>();
    // A spline whose first and last points are the same id is closed and has no free end to form a
    // corner, so it is left out.
    if (e.as<Entity::Line>() || e.as<Entity::Arc>() ||
        (sp && !sp->points.empty() && sp->points.front() != sp->points.back()))
      ids.push_back(id);
  }
  std::optional<std::pair<std::uint64_t, std::uint64_t>> best;
  double best_d = 0;
  for (std::size_t i = 0; i < ids.size(); ++i)
    for (std::size_t j = i + 1; j < ids.size(); ++j) {
      // A corner where the curves still meet takes precedence; otherwise the first old corner
      // point of an earlier fillet between the two stands in for it. Pairs with neither are
      // skipped.
      std::optional<Vec2> ref;
      if (const auto c = s.corner(ids[i], ids[j])) {
        ref = c->position;
      } else if (const auto f = s.existing_fillet(ids[i], ids[j]); f && !f->points.empty()) {
        ref = *s.point(f->points[0]);
      }
      if (!ref) continue;
      const double d = ref->distance(pick);
      // Both comparisons are strict: a corner exactly tol away is not picked, and on a tie the
      // pair visited first stays. The test for an empty best is needed because best_d starts at 0,
      // which no distance could beat.
      if (d < tol && (!best || d < best_d)) {
        best = std::pair{ids[i], ids[j]};
        best_d = d;
      }
    }
  return best;
}

TEST(CornerNear, PicksTheNearestCornerFirstFoundOnTies) {
  Sketch s;
  const auto p = s.add_point(0, 0), q = s.add_point(4, 0);
  const auto a = add(s, Entity::Line{p, q});
  const auto b = add(s, Entity::Line{p, s.add_point(0, 4)});
  const auto c = add(s, Entity::Line{q, s.add_point(4, 4)});
  // The corners are at (0,0) and (4,0), so this pick is 1 from the first and 3 from the second. At
  // (2,0) both are 2 away, which gives the tie, and with a tolerance of 2 neither qualifies.
  EXPECT_EQ(s.corner_near(1, 0, 2), (std::pair{a, b}));
  EXPECT_EQ(s.corner_near(3, 0, 2), (std::pair{a, c}));
  EXPECT_EQ(s.corner_near(2, 0, 2.5), (std::pair{a, b})) << "equal distance: lower ids";
  EXPECT_EQ(s.corner_near(2, 0, 2), std::nullopt) << "strictly within";
  // An earlier fillet is found at its held corner point.
  ASSERT_TRUE(s.fillet(a, b, 1));
  // The lines now end at (1,0) and (0,1), both outside the 0.5 tolerance, so only the old corner
  // point, about 0.14 away, can give this answer.
  EXPECT_EQ(s.corner_near(0.1, 0.1, 0.5), (std::pair{a, b}));
}

// Random polylines with shared and coincident-joined ends, some corners filleted: the indexed pick gives
// the all-pairs answer.
TEST(CornerNear, MatchesAllPairsScan) {
  // The fixed seed makes each run build the same sketches and picks, so the round and pick numbers
  // printed on a failure lead back to the case.
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> coord(-20, 20), unit(0, 1);
  for (int n = 0; n < 12; ++n) {
    Sketch s;
    std::vector<std::uint64_t> lines;
    for (int chain = 0; chain < 3; ++chain) {
      std::uint64_t prev = s.add_point(coord(rng), coord(rng));
      for (int k = 0; k < 4; ++k) {
        const Vec2 next{coord(rng), coord(rng)};
        std::uint64_t start = prev;
        // About 40% of the joints get a second point at the same place tied by Coincident; the
        // others share one id, so both kinds of corner are covered.
        if (unit(rng) < 0.4) {
          start = s.add_point(s.point(prev)->x, s.point(prev)->y);
          ASSERT_TRUE(s.add_constraint({Constraint::Coincident{prev, start}}));
        }
        const auto end = s.add_point(next.x, next.y);
        lines.push_back(add(s, Entity::Line{start, end}));
        prev = end;
      }
    }
    for (std::size_t k = 0; k + 1 < lines.size(); ++k)
      if (unit(rng) < 0.3) (void)s.fillet(lines[k], lines[k + 1], 0.2);
    for (int pick = 0; pick < 30; ++pick) {
      const Vec2 p{coord(rng), coord(rng)};
      // Tolerances run from 1 to 11 in a field 40 wide, so a pick may find nothing or have several
      // candidates to choose from.
      const double tol = 1 + 10 * unit(rng);
      EXPECT_EQ(s.corner_near(p.x, p.y, tol), near_all_pairs(s, p, tol)) << n << " " << pick;
    }
  }
}

}  // namespace
}  // namespace ombric_sketch::fillet_test
