// Analytic derivatives of the planar residual rows against central differences of the rows themselves,
// on random geometry covering every analytic kind and each of its forms; the blocks that answer nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "ombric_sketch/model.hpp"
#include "ombric_sketch/solver.hpp"
#include "solver_fixture.hpp"

namespace ombric_sketch::solver {
namespace {

using model::Constraint;
using model::Entity;
using model::Sketch;
using model::Vec2;
using C = Constraint;

using testing::arc_on;
using testing::line_on;
using testing::relate;

// Sums a block's analytic rows per unknown; every unknown must be one of the block's own.
std::vector<std::map<std::size_t, double>> analytic_rows(const Planar& p, const Block& block, const std::string& what) {
  numeric::GradientRows g;
  // gradient returns false when it has no analytic rows for a block. ADD_FAILURE records that
  // without stopping, and the empty result then differs in count from the residual rows, so the
  // ASSERT_EQ in expect_matches_differences ends the check of this block only; the trial goes on
  // with the next one.
  if (!p.gradient(block, g)) {
    ADD_FAILURE() << what << ": no analytic rows";
    return {};
  }
  const auto vars = p.block_vars(block);
  // The rows lie end to end in g.entries, and ends[r] is one past the last entry of row r, so
  // begin carries over from the row before. With ends {2, 3}, row 0 is entries 0 and 1 and row 1
  // is entry 2.
  std::vector<std::map<std::size_t, double>> rows(g.row_count());
  std::size_t begin = 0;
  for (std::size_t r = 0; r < g.row_count(); ++r) {
    for (std::size_t e = begin; e < g.ends[r]; ++e) {
      const auto [unknown, d] = g.entries[e];
      // binary_search relies on block_vars being sorted. An unknown outside that list must fail
      // here, because the differences below are taken only for the unknowns in it and would not
      // notice a stray entry.
      EXPECT_TRUE(std::binary_search(vars.begin(), vars.end(), unknown)) << what << ": unknown " << unknown;
      EXPECT_TRUE(std::isfinite(d)) << what;
      // Adding instead of assigning lets a row name the same unknown twice: entries of 0.5 and
      // 0.25 count as 0.75. A key seen for the first time starts at 0.
      rows[r][unknown] += d;
    }
    begin = g.ends[r];
  }
  return rows;
}

// Every analytic row against central differences of the residual rows, unknown by unknown.
void expect_matches_differences(Planar& p, const Block& block, const std::string& what) {
  const auto rows = analytic_rows(p, block, what);
  std::vector<double> base;
  p.residual(block, base);
  ASSERT_EQ(rows.size(), base.size()) << what;
  for (const std::size_t u : p.block_vars(block)) {
    const double x = p.get(u);
    // The step grows with the unknown: x = 8 gives 8e-6, x = 0.2 gives 1e-6. That keeps it large
    // enough to survive rounding in x + h, while the error of a central difference, of order h
    // squared, stays far below the tolerance used further down.
    const double h = 1e-6 * std::max(std::fabs(x), 1.0);
    std::vector<double> plus, minus;
    p.set(u, x + h);
    p.residual(block, plus);
    p.set(u, x - h);
    p.residual(block, minus);
    // The saved value is written back rather than h added again, so no rounding is left behind.
    // The same Planar serves the following unknowns and blocks, which must all see the unmoved
    // geometry.
    p.set(u, x);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const double numeric = (plus[r] - minus[r]) / (2 * h);
      const auto it = rows[r].find(u);
      // The analytic side may leave out an unknown whose derivative is zero. Reading it as 0.0
      // still catches a forgotten entry, since the difference for it would then not be zero.
      const double analytic = it == rows[r].end() ? 0.0 : it->second;
      // The tolerance is 1e-6 absolute for slopes up to 1 and relative above that: a slope of 40
      // allows 4e-5.
      EXPECT_NEAR(analytic, numeric, 1e-6 * std::max(1.0, std::fabs(numeric)))
          << what << ", row " << r << ", unknown " << u;
    }
  }
}

// The engine is the only state; a distribution is built anew for each number. Adding or removing a
// draw therefore changes the geometry drawn after it.
struct Random {
  std::mt19937_64 rng;
  double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
  // Inside braces the calls run left to right, so x is drawn before y.
  Vec2 point() { return {uniform(-10, 10), uniform(-10, 10)}; }
  // A point at a distance between lo and hi from c.
  Vec2 around(Vec2 c, double lo, double hi) {
    // A positive lo keeps the new point off c, which the callers need: a line of no length or an
    // arc of no radius has no analytic rows. An angle of π/2 and a distance of 3 give c + (0, 3).
    const double t = uniform(0, 2 * std::numbers::pi), r = uniform(lo, hi);
    return c + Vec2{r * std::cos(t), r * std::sin(t)};
  }
};

// Nothing is solved here. Each trial stores its relations on geometry that generally violates
// them, because the derivatives have to hold wherever the solver may stand, not just at a
// solution.
TEST(SolverGradient, MatchesCentralDifferencesOnRandomGeometry) {
  // The fixed seed repeats the same geometry in each run of a given build, so the trial number in
  // a failure message is enough to find the case again.
  Random random{std::mt19937_64(4545)};
  for (int trial = 0; trial < 30; ++trial) {
    Sketch s;
    const auto add = [&](Vec2 v) { return s.add_point(v.x, v.y); };
    const auto p1 = add(random.point()), p2 = add(random.point()), p3 = add(random.point());
    const auto line_of = [&] {
      const Vec2 a = random.point();
      return line_on(s, add(a), add(random.around(a, 2, 8)));
    };
    const auto l1 = line_of(), l2 = line_of();
    const auto circle = [&] {
      const auto c = add(random.point());
      const auto id = s.id();
      s.entities.insert(id, Entity::Circle{c, random.uniform(1, 5)});
      return id;
    };
    const auto c1 = circle(), c2 = circle();
    // Start and end get distances of their own from the centre, so the arc's entity block, which
    // compares the two, is also tested away from zero.
    const auto arc_of = [&] {
      const Vec2 c = random.point();
      return arc_on(s, add(c), add(random.around(c, 1, 5)), add(random.around(c, 1, 5)));
    };
    const auto a1 = arc_of();
    const auto ellipse_of = [&](bool partial) {
      const Vec2 c = random.point();
      const auto cid = add(c);
      // The major axis reaches from the centre to mid, 3 to 6 long, and the minor radius is drawn
      // between 1 and 3, so minor does not exceed major.
      const auto mid = add(random.around(c, 3, 6));
      std::optional<std::pair<std::uint64_t, std::uint64_t>> ends;
      if (partial) ends = std::pair{add(random.around(c, 1, 6)), add(random.around(c, 1, 6))};
      const auto id = s.id();
      s.entities.insert(id, Entity::Ellipse{cid, mid, random.uniform(1, 3), ends});
      return id;
    };
    // The two full ellipses serve the relations. The partial one is there for its entity block,
    // which exists only when an ellipse has end points.
    const auto e1 = ellipse_of(false), e2 = ellipse_of(true), e3 = ellipse_of(false);
    // Joints: a line ending at an arc's start, and a second arc starting at the first one's end.
    const Vec2 jc = random.point();
    // The curves use the same point ids, not merely equal positions. The search for joints
    // compares ids, so that is what makes these tangents take the joint form.
    const auto j_start = add(random.around(jc, 2, 5)), j_end = add(random.around(jc, 2, 5));
    const auto j1 = arc_on(s, add(jc), j_start, j_end);
    const auto jl = line_on(s, add(random.point()), j_start);
    const auto j2 = arc_on(s, add(random.point()), j_end, add(random.point()));
    // Linked geometry and the origin are constants.
    const auto held = s.add_line(1, 1, 4, 5);
    // Linking has to happen before the Planar is built, since that is when the unknowns are
    // numbered. The rows of relations that touch this line or the held circle must then have no
    // entries for them, which the search in analytic_rows checks.
    s.linked.insert(held);
    const auto held_start = s.entities[held].as<Entity::Line>()->start;
    const auto held_circle = s.add_circle(2, 3, 4);
    s.linked.insert(held_circle);

    const double angle = random.uniform(-3, 3);
    // The formula depends on the entity types as well as on the kind, so several kinds appear more
    // than once: Tangent has a form for two rounds, one for a line and a round, and one for a
    // joint. Internal tangent appears in both orders because its row contains the absolute
    // difference of the radii, whose derivative changes sign with the larger one.
    const std::vector<std::pair<std::string, Constraint>> kinds = {
        {"coincident", C::Coincident{p1, p2}},
        {"coincident with the origin", C::Coincident{p1, 0}},
        {"coincident with a held point", C::Coincident{held_start, p2}},
        {"horizontal", C::Horizontal{l1}},
        {"vertical", C::Vertical{l2}},
        {"distance", C::Distance{p1, p2, 3}},
        {"horizontal distance", C::HorizontalDistance{p1, p2, 3}},
        {"vertical distance", C::VerticalDistance{p2, p3, 3}},
        {"length", C::Length{l1, 3}},
        {"radius of a circle", C::Radius{c1, 2}},
        {"radius of an arc", C::Radius{a1, 2}},
        {"radius of an ellipse", C::Radius{e1, 2}},
        {"diameter of a circle", C::Diameter{c1, 2}},
        {"diameter of an arc", C::Diameter{a1, 2}},
        {"arc length", C::ArcLength{a1, 2}},
        {"angle", C::Angle{l1, l2, angle}},
        {"parallel", C::Parallel{l1, l2}},
        {"perpendicular", C::Perpendicular{l1, l2}},
        {"equal lines", C::Equal{l1, l2}},
        {"equal line and circle", C::Equal{l1, c1}},
        {"equal ellipses", C::Equal{e1, e3}},
        {"equal arc and held circle", C::Equal{a1, held_circle}},
        {"tangent circles", C::Tangent{c1, c2}},
        {"tangent line and circle", C::Tangent{l1, c1}},
        {"tangent arc and line", C::Tangent{a1, l2}},
        {"tangent at a line joint", C::Tangent{jl, j1}},
        {"tangent at an arc joint", C::Tangent{j2, j1}},
        {"internal tangent", C::InternalTangent{c1, c2}},
        {"internal tangent, swapped", C::InternalTangent{c2, c1}},
        {"internal tangent with an arc", C::InternalTangent{a1, c2}},
        {"internal tangent at an arc joint", C::InternalTangent{j1, j2}},
        {"horizontal points", C::HorizontalPoints{p1, p2}},
        {"vertical points", C::VerticalPoints{p1, p3}},
        {"collinear", C::Collinear{l1, l2}},
        {"coradial", C::Coradial{c1, a1}},
        {"concentric", C::Concentric{a1, c2}},
        {"fixed", C::Fixed{p1, 1, 2}},
        {"on line", C::OnLine{p1, l1}},
        {"on circle", C::OnCircle{p1, c1}},
        {"on arc", C::OnCircle{p2, a1}},
        {"on ellipse", C::OnCircle{p3, e1}},
        {"midpoint", C::Midpoint{p1, l2}},
        {"symmetric", C::Symmetric{p1, p2, l1}},
        {"translated", C::Translated{p1, p2, l2}},
        {"rotated", C::Rotated{p1, p2, p3, angle}},
    };
    std::vector<std::pair<std::string, Block>> blocks = {{"arc", Block::entity(a1)},
                                                         {"partial ellipse", Block::entity(e2)}};
    // The relations go in before the Planar is built below, because it works on its own copy of
    // the sketch and looks for joints at that moment.
    for (const auto& [what, c] : kinds) blocks.emplace_back(what, Block::constraint(relate(s, c)));

    Planar p = Planar::new_(s);
    // The three are the line joint, the arc joint and the internal arc joint. Any other count
    // would mean that some entry above is testing a different form from the one its label names.
    ASSERT_EQ(p.setup.joints.size(), 3u);
    for (const auto& [what, block] : blocks) {
      expect_matches_differences(p, block, what + " (trial " + std::to_string(trial) + ")");
    }
  }
}

// The comparison is exact and includes the order of the entries within a row, so reordering them
// in gradient fails here even if the derivatives stay right. Zero and minus zero compare equal, so
// the signs of zeros are not tested.
TEST(SolverGradient, RowsNamedByHand) {
  Sketch s;
  const auto p = s.add_point(3, 4);
  const auto circle = s.add_circle(1, 1, 2);
  const auto other = s.add_circle(9, 1, 3);
  const auto line = s.add_line(0, 0, 6, 8);
  const auto to_origin = relate(s, C::Coincident{p, 0});
  const auto diameter = relate(s, C::Diameter{circle, 4});
  const auto equal = relate(s, C::Equal{line, circle});
  const auto tangent = relate(s, C::Tangent{circle, other});
  const Planar planar = Planar::new_(s);
  const auto xy = [&](std::uint64_t q) { return planar.layout.points[q]; };
  const auto centre = [&](std::uint64_t e) { return xy(s.entities[e].as<Entity::Circle>()->center); };
  // Splits the entries like analytic_rows but does not sum them, so repeated unknowns and their
  // order stay visible.
  const auto rows = [&](std::uint64_t id) {
    numeric::GradientRows g;
    EXPECT_TRUE(planar.gradient(Block::constraint(id), g));
    std::vector<std::vector<std::pair<std::size_t, double>>> out;
    std::size_t begin = 0;
    for (const std::size_t end : g.ends) {
      out.emplace_back(g.entries.begin() + static_cast<std::ptrdiff_t>(begin),
                       g.entries.begin() + static_cast<std::ptrdiff_t>(end));
      begin = end;
    }
    return out;
  };
  using Row = std::vector<std::pair<std::size_t, double>>;
  // The origin's entries are dropped.
  EXPECT_EQ(rows(to_origin), (std::vector<Row>{{{xy(p).first, 1.0}}, {{xy(p).second, 1.0}}}));
  // The row is twice the radius less the target, so its derivative is 2 whatever the target of 4
  // says.
  EXPECT_EQ(rows(diameter), (std::vector<Row>{{{planar.layout.radii[circle], 2.0}}}));
  // The line's unit direction (0.6, 0.8) at its end, minus it at its start, and -1 on the radius.
  const auto& l = *s.entities[line].as<Entity::Line>();
  EXPECT_EQ(rows(equal), (std::vector<Row>{{{xy(l.end).first, 0.6},
                                            {xy(l.end).second, 0.8},
                                            {xy(l.start).first, -0.6},
                                            {xy(l.start).second, -0.8},
                                            {planar.layout.radii[circle], -1.0}}}));
  // Both centres along the line between them, both radii at -1.
  EXPECT_EQ(rows(tangent), (std::vector<Row>{{{centre(circle).first, -1.0},
                                              {centre(circle).second, 0.0},
                                              {centre(other).first, 1.0},
                                              {centre(other).second, -0.0},
                                              {planar.layout.radii[circle], -1.0},
                                              {planar.layout.radii[other], -1.0}}}));
}

// A refusal must leave the output empty as well as return false. That matters for relations with
// several rows: coradial with an arc of no radius could write both centre rows before the radius
// row turns out to have no derivative.
TEST(SolverGradient, NothingForNumericKindsAndDegenerateGeometry) {
  Sketch s;
  // same repeats the position of p, and level shares only its x, so each of the distance relations
  // below finds a difference of exactly zero.
  const auto p = s.add_point(3, 4), same = s.add_point(3, 4), level = s.add_point(3, 9);
  const auto line = s.add_line(0, 0, 10, 0), other = s.add_line(0, 5, 10, 6);
  const auto dot = s.add_line(2, 2, 2, 2);
  // The centre (5, 0) lies on the line from (0, 0) to (10, 0), and twin shares that centre, which
  // removes the direction that a tangent row needs.
  const auto circle = s.add_circle(5, 0, 2), twin = s.add_circle(5, 0, 3), far = s.add_circle(20, 20, 1);
  const auto c0 = s.add_point(0, 0), at_centre = s.add_point(0, 0), rim = s.add_point(0, 3);
  // An arc's radius is measured at its start, here placed on the centre, so the radius is 0
  // although the end is 3 away.
  const auto flat_arc = arc_on(s, c0, at_centre, rim);
  const auto m = s.add_point(4, 0);
  const auto ellipse = s.id();
  s.entities.insert(ellipse, Entity::Ellipse{c0, m, 2.0, std::pair{at_centre, rim}});
  const auto line_end = s.entities[line].as<Entity::Line>()->end;
  const auto q1 = s.add_point(11, 0), q2 = s.add_point(12, 1);
  const auto spline = s.id();
  // The first control point is the line's own end, and the next lies straight ahead of it, so line
  // and spline really meet and the refusal is not due to a missing contact.
  s.entities.insert(spline, Entity::Spline{{0, 0, 0, 1, 1, 1}, {line_end, q1, q2}, {}, 2});
  const auto arc = s.add_arc(0, 0, 5, 0, 0, 5);

  // These are refused for their kind: the geometry is ordinary, and they do have residual rows.
  const std::vector<std::pair<const char*, Constraint>> numeric_kinds = {
      {"line distance", C::LineDistance{line, other, 5}},
      {"point-line distance", C::PointLineDistance{p, line, 1}},
      {"point-round distance", C::PointRoundDistance{p, circle, 1, model::ArcCondition::Max}},
      {"line-round distance", C::LineRoundDistance{other, far, 1, model::ArcCondition::Min}},
      {"round-round distance", C::RoundRoundDistance{circle, far, 1, model::ArcCondition::Min,
                                                     model::ArcCondition::Min}},
      {"offset", C::Offset{1, {{line, other}}}},
      {"equal curvature", C::EqualCurvature{line, spline}},
      {"on spline", C::OnSpline{p, spline}},
      {"rigid", C::Rigid{p, level, q2, 1, 1}},
  };
  // Most of these would divide by a zero length, or differentiate an absolute value at its kink,
  // as for two points with equal x. The rest name an entity of the wrong type or a missing id,
  // where gradient answers false while the residual throws.
  const std::vector<std::pair<const char*, Constraint>> degenerate = {
      {"distance between coincident points", C::Distance{p, same, 1}},
      {"horizontal distance with equal x", C::HorizontalDistance{p, level, 1}},
      {"vertical distance with equal y", C::VerticalDistance{p, same, 1}},
      {"horizontal on a circle", C::Horizontal{circle}},
      {"length of a point-like line", C::Length{dot, 1}},
      {"radius of an arc with no radius", C::Radius{flat_arc, 1}},
      {"diameter of an arc with no radius", C::Diameter{flat_arc, 1}},
      {"radius of a line", C::Radius{line, 1}},
      {"arc length with the start at the centre", C::ArcLength{flat_arc, 1}},
      {"angle with a point-like line", C::Angle{line, dot, 1}},
      {"parallel with a point-like line", C::Parallel{dot, line}},
      {"perpendicular with a point-like line", C::Perpendicular{line, dot}},
      {"equal with a point-like line", C::Equal{dot, circle}},
      {"tangent with the centre on the line", C::Tangent{line, circle}},
      {"tangent of concentric circles", C::Tangent{circle, twin}},
      {"tangent through a spline contact", C::Tangent{line, spline}},
      {"internal tangent of concentric circles", C::InternalTangent{circle, twin}},
      {"collinear with a point-like line", C::Collinear{dot, line}},
      {"coradial with an arc of no radius", C::Coradial{circle, flat_arc}},
      {"concentric with a line", C::Concentric{circle, line}},
      {"on line of a point-like line", C::OnLine{p, dot}},
      {"on circle at its centre", C::OnCircle{c0, arc}},
      {"on ellipse at its centre", C::OnCircle{c0, ellipse}},
      {"symmetric about a point-like line", C::Symmetric{p, level, dot}},
      {"midpoint of a circle", C::Midpoint{p, circle}},
      {"missing point", C::Coincident{p, 99999}},
  };
  std::vector<std::pair<std::string, Block>> blocks = {{"arc with its start at the centre", Block::entity(flat_arc)},
                                                       {"ellipse with an end at its centre", Block::entity(ellipse)},
                                                       {"a line", Block::entity(line)}};
  for (const auto& [what, c] : numeric_kinds) blocks.emplace_back(what, Block::constraint(relate(s, c)));
  for (const auto& [what, c] : degenerate) blocks.emplace_back(what, Block::constraint(relate(s, c)));
  const Planar planar = Planar::new_(s);
  for (const auto& [what, block] : blocks) {
    numeric::GradientRows g;
    EXPECT_FALSE(planar.gradient(block, g)) << what;
    EXPECT_EQ(g.row_count(), 0u) << what;
    EXPECT_TRUE(g.entries.empty()) << what;
  }
}

}  // namespace
}  // namespace ombric_sketch::solver
