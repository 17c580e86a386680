// The sketch check for features: a table of sketches with every problem's kind, entities, position and
// sentence and the region count; the problems before resolution against plain loops over all ends and
// all curve pairs on random curve sets; the cluster grid at the edges of the number range; capitals.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <numbers>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "check/steps.hpp"
#include "ombric_sketch/check.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/profile.hpp"
#include "support/numbers.hpp"
#include "support/python.hpp"

namespace ombric_sketch::check {

// Readable failures.
void PrintTo(const Problem& p, std::ostream* os) {
  *os << "{kind " << static_cast<int>(p.kind) << ", entities [";
  for (const auto id : p.entities) *os << id << " ";
  *os << "], at " << p.position.debug() << ", \"" << p.message << "\"}";
}
// Googletest finds PrintTo by argument-dependent lookup, so the overloads stand in the namespace
// of the types they print. Inside the unnamed namespace below, that lookup would miss them and
// failures would show raw bytes.
void PrintTo(const Clusters::Cluster& c, std::ostream* os) {
  *os << "{at " << c.at.debug() << ", entities [";
  for (const auto id : c.entities) *os << id << " ";
  *os << "]}";
}

namespace {

using model::Sketch;
using profile::Curve2;
using profile::ProfileEdge;
using ::support::INF;
using Ids = std::vector<std::uint64_t>;

// The random curves scale with this value, but several tests spell their positions out in units of
// 1e-6: the 5e-7 line in the table, the chained ends and the cluster grid. A change here needs
// those numbers changed too.
constexpr double TOL = 1e-6;
using ::support::PI;

// Gives the four side ids first, so a curve that a table row adds afterwards has place 4. If the
// rectangle is refused, the expectation fails and the list is empty; a row that then names place 4
// throws from ids.at instead of reading past the end.
Ids rectangle(Sketch& s, Vec2 a, Vec2 b) {
  const auto sides = s.add_rectangle(a, b);
  EXPECT_TRUE(sides);
  return sides ? Ids(sides->begin(), sides->end()) : Ids{};
}

std::string open_end(const std::string& name) {
  return "Open end of " + name + ": connect it to another curve or trim it";
}

// A problem as a table row expects it. Ids exist only once the row's sketch is built, so the row
// names curves by place and the test turns the places into ids before comparing.
struct Want {
  ProblemKind kind;
  std::vector<std::size_t> entities;  // places in the ids the sketch was built with
  Vec2 position;
  std::string message;
};

// One row of the table: build fills an empty sketch and returns the curve ids in the order that
// the places in problems refer to.
struct CheckCase {
  std::string name;
  std::function<Ids(Sketch&)> build;
  std::vector<Want> problems;
  // Rows that keep any problem other than an open end expect 0, even beside a closed rectangle.
  // Open ends alone do not hold the count back: the divided rectangle keeps two of them and still
  // has 2 regions.
  std::size_t regions = 0;
  double unit = 1.0;
  double tolerance = TOL;
};

// Problems are compared as whole lists, so each row must give them in the order of the check:
// curves without size, then open and branching ends in the order their clusters were started, then
// pairs of curves. With three lines from one point, the branching point comes first because the
// first line's start opened that cluster.
TEST(SketchCheck, TableOfSketches) {
  const std::string h10 = "the horizontal line (10.00 mm)", v10 = "the vertical line (10.00 mm)";
  const std::vector<CheckCase> cases = {
      {"two lines crossing in an X",
       [](Sketch& s) { return Ids{s.add_line(-5, 0, 5, 0), s.add_line(0, -5, 0, 5)}; },
       {{ProblemKind::OpenEnd, {0}, {-5, 0}, open_end(h10)},
        {ProblemKind::OpenEnd, {0}, {5, 0}, open_end(h10)},
        {ProblemKind::OpenEnd, {1}, {0, -5}, open_end(v10)},
        {ProblemKind::OpenEnd, {1}, {0, 5}, open_end(v10)},
        {ProblemKind::Crossing, {0, 1}, {0, 0},
         "The horizontal line (10.00 mm) crosses the vertical line (10.00 mm): trim at the crossing or make one "
         "construction"}},
       0},
      {"rectangle divided by a line resting on two sides",
       [](Sketch& s) {
         // The divider touches the sides at (10, 0) and (10, 10), exactly where its own ends are.
         // Each meeting point lies near one cluster of ends, so it is no crossing; the ends stay
         // open because no other end joins them.
         auto ids = rectangle(s, {0, 0}, {20, 10});
         ids.push_back(s.add_line(10, 0, 10, 10));
         return ids;
       },
       {{ProblemKind::OpenEnd, {4}, {10, 0}, open_end(v10)}, {ProblemKind::OpenEnd, {4}, {10, 10}, open_end(v10)}},
       2},
      {"three lines from one point",
       [](Sketch& s) { return Ids{s.add_line(0, 0, 10, 0), s.add_line(0, 0, 0, 10), s.add_line(0, 0, -10, -10)}; },
       {{ProblemKind::BranchingPoint, {0, 1, 2}, {0, 0}, "3 curves meet at one point: trim or delete all but two"},
        {ProblemKind::OpenEnd, {0}, {10, 0}, open_end(h10)},
        {ProblemKind::OpenEnd, {1}, {0, 10}, open_end(v10)},
        {ProblemKind::OpenEnd, {2}, {-10, -10}, open_end("the line at 45\u00b0 (14.14 mm)")}},
       0},
      {"unsolved",
       [](Sketch& s) {
         const Ids sides{s.add_line(0, 0, 10, 1), s.add_line(10, 1, 10, 10)};
         // The line rises by 1 over its length and nothing solves the sketch after the constraint
         // is added, so the check stops with a single Unchecked problem that names no curve.
         EXPECT_TRUE(s.add_constraint(model::Constraint::Horizontal{sides[0]}));
         return sides;
       },
       {{ProblemKind::Unchecked, {}, {0, 0}, "The sketch cannot be checked: Unsolved"}},
       0},
      {"tolerance refused by the export",
       [](Sketch& s) { return rectangle(s, {0, 0}, {20, 10}); },
       {{ProblemKind::Unchecked, {}, {0, 0},
         "The sketch cannot be checked: Invalid(\"Join tolerance must be positive and finite\")"}},
       0, 1.0, 0.0},
      {"empty", [](Sketch&) { return Ids{}; }, {}, 0},
      {"closed rectangle", [](Sketch& s) { return rectangle(s, {0, 0}, {20, 10}); }, {}, 1},
      {"single line",
       [](Sketch& s) { return Ids{s.add_line(1, 2, 5, 2)}; },
       {{ProblemKind::OpenEnd, {0}, {1, 2}, open_end("the horizontal line (4.00 mm)")},
        {ProblemKind::OpenEnd, {0}, {5, 2}, open_end("the horizontal line (4.00 mm)")}},
       0},
      {"single line named in inches",
       [](Sketch& s) { return Ids{s.add_line(0, 0, 0, 25.4)}; },
       {{ProblemKind::OpenEnd, {0}, {0, 0}, open_end("the vertical line (1.0000 in)")},
        {ProblemKind::OpenEnd, {0}, {0, 25.4}, open_end("the vertical line (1.0000 in)")}},
       0, 25.4},
      {"a line across a square, ending outside",
       [](Sketch& s) {
         // The line cuts the sides at (0, 5) and (10, 5), away from every end. Those crossings are
         // missing from the expected list because region extraction splits the square there into
         // two regions; the ends at x = -5 and x = 15 stay open.
         auto ids = rectangle(s, {0, 0}, {10, 10});
         ids.push_back(s.add_line(-5, 5, 15, 5));
         return ids;
       },
       {{ProblemKind::OpenEnd, {4}, {-5, 5}, open_end("the horizontal line (20.00 mm)")},
        {ProblemKind::OpenEnd, {4}, {15, 5}, open_end("the horizontal line (20.00 mm)")}},
       2},
      {"a curve shorter than the tolerance beside a closed rectangle",
       [](Sketch& s) {
         // The added line is 5e-7 long, half the tolerance, so it counts as having no size and its
         // ends are not reported as open. The rectangle, though closed, is not counted as a
         // region.
         auto ids = rectangle(s, {0, 0}, {20, 10});
         ids.push_back(s.add_line(30, 0, 30 + 5e-7, 0));
         return ids;
       },
       {{ProblemKind::NoSize, {4}, {30, 0},
         "The horizontal line (0.00 mm) has no size: delete it or give it a length"}},
       0},
      {"two coincident lines",
       [](Sketch& s) { return Ids{s.add_line(0, 0, 10, 0), s.add_line(0, 0, 10, 0)}; },
       {{ProblemKind::Overlap, {0, 1}, {0, 0},
         "The horizontal line (10.00 mm) overlaps the horizontal line (10.00 mm): delete or trim one of them"}},
       0},
      {"two lines sharing half their length",
       [](Sketch& s) { return Ids{s.add_line(0, 0, 10, 0), s.add_line(5, 0, 15, 0)}; },
       {{ProblemKind::OpenEnd, {0}, {0, 0}, open_end(h10)},
        {ProblemKind::OpenEnd, {0}, {10, 0}, open_end(h10)},
        {ProblemKind::OpenEnd, {1}, {5, 0}, open_end(h10)},
        {ProblemKind::OpenEnd, {1}, {15, 0}, open_end(h10)},
        {ProblemKind::Overlap, {0, 1}, {0, 0},
         "The horizontal line (10.00 mm) overlaps the horizontal line (10.00 mm): delete or trim one of them"}},
       0},
      {"a crossing of curves that bound no region, beside a closed rectangle",
       [](Sketch& s) {
         // The two diagonals cross at (25, 5) but enclose nothing, so unlike the line across the
         // square their crossing stays in the list, and the separate rectangle is not counted.
         auto ids = rectangle(s, {0, 0}, {10, 10});
         ids.push_back(s.add_line(20, 0, 30, 10));
         ids.push_back(s.add_line(20, 10, 30, 0));
         return ids;
       },
       {{ProblemKind::OpenEnd, {4}, {20, 0}, open_end("the line at 45\u00b0 (14.14 mm)")},
        {ProblemKind::OpenEnd, {4}, {30, 10}, open_end("the line at 45\u00b0 (14.14 mm)")},
        {ProblemKind::OpenEnd, {5}, {20, 10}, open_end("the line at 135\u00b0 (14.14 mm)")},
        {ProblemKind::OpenEnd, {5}, {30, 0}, open_end("the line at 135\u00b0 (14.14 mm)")},
        {ProblemKind::Crossing, {4, 5}, {25, 5},
         "The line at 45\u00b0 (14.14 mm) crosses the line at 135\u00b0 (14.14 mm): trim at the crossing or make "
         "one construction"}},
       0},
      {"branching corners of a rectangle's diagonal, resolved",
       [](Sketch& s) {
         // At (0, 0) and (20, 10) the diagonal meets two sides, which makes three ends at each
         // corner. Taken alone these are branching points; they are dropped because the diagonal
         // divides the rectangle into two regions.
         auto ids = rectangle(s, {0, 0}, {20, 10});
         ids.push_back(s.add_line(0, 0, 20, 10));
         return ids;
       },
       {},
       2},
      {"two circles crossing twice, resolved",
       [](Sketch& s) { return Ids{s.add_circle(0, 0, 5), s.add_circle(6, 0, 5)}; },
       {},
       3},
      {"a line ending on another line's middle",
       [](Sketch& s) { return Ids{s.add_line(0, 0, 10, 0), s.add_line(5, 0, 5, 5)}; },
       {{ProblemKind::OpenEnd, {0}, {0, 0}, open_end(h10)},
        {ProblemKind::OpenEnd, {0}, {10, 0}, open_end(h10)},
        {ProblemKind::OpenEnd, {1}, {5, 0}, open_end("the vertical line (5.00 mm)")},
        {ProblemKind::OpenEnd, {1}, {5, 5}, open_end("the vertical line (5.00 mm)")}},
       0},
      {"an arc whose ends meet a line's ends",
       [](Sketch& s) { return Ids{s.add_arc(0, 0, 5, 0, -5, 0), s.add_line(-5, 0, 5, 0)}; },
       {},
       1},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    Sketch s;
    const Ids ids = c.build(s);
    const SketchCheck got = s.check_for_feature_in(false, c.tolerance, c.unit);
    std::vector<Problem> want;
    for (const Want& w : c.problems) {
      Problem p{{}, w.message, w.position, w.kind};
      // Turns a place into the id the sketch gave out; at() throws if a row names a curve that its
      // build did not return.
      for (const std::size_t at : w.entities) p.entities.push_back(ids.at(at));
      want.push_back(p);
    }
    EXPECT_EQ(got.problems, want);
    EXPECT_EQ(got.regions, c.regions);
  }
}

TEST(SketchCheck, ConstructionCurvesOnlyWhenAsked) {
  Sketch s;
  for (const auto id : rectangle(s, {0, 0}, {20, 10})) s.construction.insert(id);
  // This line gives two open ends in both runs, so the problem count stays at 2 and only the
  // region count shows whether the construction rectangle took part.
  s.add_line(30, 0, 40, 0);
  const SketchCheck without = s.check_for_feature_in(false, TOL, 1.0);
  EXPECT_EQ(without.problems.size(), 2u);
  EXPECT_EQ(without.regions, 0u);
  const SketchCheck with = s.check_for_feature_in(true, TOL, 1.0);
  EXPECT_EQ(with.problems.size(), 2u);
  EXPECT_EQ(with.regions, 1u);
}

// Ends chained within the tolerance but farther apart than it at the chain's ends: region extraction
// fails, so nothing is resolved and no region is counted beside the closed rectangle; the check itself
// still answers.
TEST(SketchCheck, FailedRegionExtractionResolvesNothing) {
  // The three ends lie at x = 0, 0.5e-6 and 1.2e-6. Neighbours are 0.5e-6 and 0.7e-6 apart, within
  // the tolerance, but the outer two are 1.2e-6 apart. The second end joins the cluster at 0 and
  // the third starts its own, which makes it the fourth open end.
  Sketch s;
  rectangle(s, {20, 20}, {30, 30});
  s.add_line(-10, 0, 0, 0);
  s.add_line(0.5e-6, 0, 3, 10);
  s.add_line(1.2e-6, 0, 10, -1);
  // Extraction is called directly first, to prove that this sketch really fails with an ambiguous
  // vertex; otherwise the expectations below would pass or fail for another reason.
  const auto rx = s.regions(false, TOL);
  ASSERT_FALSE(rx);
  ASSERT_TRUE(rx.error().as<profile::ProfileError::AmbiguousVertex>());
  const SketchCheck got = s.check_for_feature_in(false, TOL, 1.0);
  std::vector<ProblemKind> kinds;
  for (const auto& p : got.problems) kinds.push_back(p.kind);
  // An intersection at x = 0.5e-6 would be within reach of both clusters, 0.5e-6 from one and
  // 0.7e-6 from the other. Only a point near exactly one cluster is taken as a proper joint, so
  // such points are reported as crossings.
  EXPECT_EQ(kinds, (std::vector<ProblemKind>{ProblemKind::OpenEnd, ProblemKind::OpenEnd, ProblemKind::OpenEnd,
                                             ProblemKind::OpenEnd, ProblemKind::Crossing, ProblemKind::Crossing}));
  EXPECT_EQ(got.regions, 0u);
}

// ---- Against plain loops -------------------------------------------------------------------------------

struct Plain {
  std::vector<Clusters::Cluster> clusters;
  // Messages stay empty here, since the lists are compared with the result of steps::find, before
  // any sentence is written.
  std::vector<Problem> problems;
};

// Steps 2 to 5 with every end compared with every cluster and every pair of curves intersected.
Plain plain_find(const std::vector<ProfileEdge>& edges, double tolerance) {
  Plain out;
  // Kept apart during the walk over the edges so that these problems come before all those found
  // from clusters.
  std::vector<Problem> no_size;
  // Takes the first cluster in creation order that is within reach, even when a later one is
  // nearer. A cluster stays at the position of its first end, so the result depends on the order
  // in which ends are added. A NaN distance fails the comparison and the end starts a new cluster.
  const auto join = [&](Vec2 p, std::uint64_t entity) {
    for (auto& c : out.clusters) {
      if (c.at.distance(p) <= tolerance) {
        c.entities.push_back(entity);
        return;
      }
    }
    out.clusters.push_back({p, {entity}});
  };
  for (const auto& e : edges) {
    const double length = e.curve.length();
    const Vec2 start = e.curve.evaluate(0.0), end = e.curve.evaluate(1.0);
    // NaN needs its own test, because comparing it with the tolerance gives false and the curve
    // would pass as one with a size.
    if (std::isnan(length) || length <= tolerance) {
      no_size.push_back({{e.entity}, {}, start, ProblemKind::NoSize});
    } else if (start.distance(end) > tolerance) {
      join(start, e.entity);
      join(end, e.entity);
    }
  }
  out.problems = no_size;
  for (const auto& c : out.clusters) {
    // The list has one entry for each end, not for each distinct entity. One entry is an open end,
    // two are a proper joint and give no problem, three or more are a branching point.
    if (c.entities.size() == 1) out.problems.push_back({c.entities, {}, c.at, ProblemKind::OpenEnd});
    if (c.entities.size() >= 3) out.problems.push_back({c.entities, {}, c.at, ProblemKind::BranchingPoint});
  }
  for (std::size_t i = 0; i < edges.size(); ++i) {
    for (std::size_t j = i + 1; j < edges.size(); ++j) {
      const auto &a = edges[i], &b = edges[j];
      // Curves of the same segment of one entity are not tested against each other; different
      // segments of one entity are.
      if (a.entity == b.entity && a.segment == b.segment) continue;
      const auto r = profile::intersections(a.curve, b.curve, tolerance);
      // An overlapping pair gives one problem, placed at the first reported point or, without one,
      // at the start of the first curve. Its points are not examined as crossings as well.
      if (r.overlap) {
        out.problems.push_back({{a.entity, b.entity}, {}, r.points.empty() ? a.curve.evaluate(0.0) : r.points[0],
                                ProblemKind::Overlap});
        continue;
      }
      for (const Vec2 p : r.points) {
        std::size_t k = 0;
        for (const auto& c : out.clusters) k += c.at.distance(p) <= tolerance ? 1 : 0;
        // With k = 1 the curves meet at a known joint or end. With k = 0 they cross in the open,
        // as the X does at (0, 0), 5 mm from its nearest ends; with k of 2 or more it is unclear
        // which joint is meant. Both count as crossings.
        if (k != 1) out.problems.push_back({{a.entity, b.entity}, {}, p, ProblemKind::Crossing});
      }
    }
  }
  return out;
}

// Lines and arcs on a coarse lattice, so that ends meet, branch and cross often, with ends moved by
// fractions of the tolerance (0.45 or 0.9 of it together, 1.27 apart at most), curves shorter than the
// tolerance, full circles, repeated curves and contours of one entity.
std::vector<ProfileEdge> random_edges(std::mt19937_64& rng) {
  std::uniform_int_distribution<int> lattice(0, 6), count(3, 40), pick(0, 99), nudge(-1, 1);
  const auto point = [&] {
    return Vec2{1.5 * lattice(rng) + 0.45 * TOL * nudge(rng), 1.5 * lattice(rng) + 0.45 * TOL * nudge(rng)};
  };
  std::vector<ProfileEdge> edges;
  const int n = count(rng);
  for (int k = 0; k < n; ++k) {
    const int what = pick(rng);
    // This unit line remains only when one of the last two branches is drawn before any edge
    // exists to copy from.
    ProfileEdge e{Curve2::Line{{0, 0}, {1, 0}}, static_cast<std::uint64_t>(10 + k), 0};
    if (what < 55) {
      Vec2 a = point(), b = point();
      // Lattice nodes are 1.5 apart, so a distance below 1 means that both draws hit the same
      // node. Moving b keeps curves without size to the branch made for them.
      if (a.distance(b) < 1.0) b = b + Vec2{3, 1};
      e.curve = Curve2::Line{a, b};
    } else if (what < 80) {
      const double sweeps[] = {PI / 2, PI, -PI / 2, 1.5 * PI, -PI};
      // Radii of 1.5 and 3 match the lattice spacing, so ends at quarter turns from the centre
      // land on nodes and can join other curves; ends at odd eighths fall between them. Negative
      // sweeps run the other way round.
      e.curve = Curve2::Arc{point(), 1.5 * (1 + pick(rng) % 2), PI / 4 * (pick(rng) % 8), sweeps[pick(rng) % 5]};
    } else if (what < 86) {
      e.curve = Curve2::Arc{point(), 1.5 + 0.75 * (pick(rng) % 3), 0.0, profile::FULL_TURN};
    } else if (what < 90) {
      const Vec2 a = point();
      e.curve = Curve2::Line{a, a + Vec2{0.5 * TOL, 0}};
    } else if (what < 95 && !edges.empty()) {
      e.curve = edges[pick(rng) % edges.size()].curve;  // the same curve again
    } else if (!edges.empty()) {
      e = edges.back();  // another contour of the previous entity, or the same edge again
      // Adding 0 keeps the segment, so the pair with the previous edge is skipped; adding 1 makes
      // it another contour of the same entity, which is intersected as usual.
      e.segment += pick(rng) % 2;
      e.curve = Curve2::Line{point(), point() + Vec2{0.75, 3}};
    }
    edges.push_back(e);
  }
  return edges;
}

TEST(SketchCheck, ProblemsMatchPlainLoopsOnRandomCurves) {
  // The seed fixes the engine's numbers, but the distributions may turn them into other curves
  // under another standard library, so the totals at the end are checked against minimums, not
  // exact counts.
  std::mt19937_64 rng(20261217);
  std::size_t crossings = 0, overlaps = 0, branches = 0, joined = 0;
  for (int round = 0; round < 150; ++round) {
    const auto edges = random_edges(rng);
    const auto got = steps::find(edges, TOL);
    const Plain want = plain_find(edges, TOL);
    // Clusters are compared first because the problems are derived from them: a wrong join is then
    // reported as such and not as a puzzling list of problems.
    ASSERT_EQ(got.clusters.clusters(), want.clusters) << "round " << round;
    ASSERT_EQ(got.problems, want.problems) << "round " << round;
    for (const auto& p : want.problems) {
      crossings += p.kind == ProblemKind::Crossing ? 1 : 0;
      overlaps += p.kind == ProblemKind::Overlap ? 1 : 0;
      branches += p.kind == ProblemKind::BranchingPoint ? 1 : 0;
    }
    for (const auto& c : want.clusters) joined += c.entities.size() == 2 ? 1 : 0;
  }
  // The rounds reach every kind of finding.
  EXPECT_GT(crossings, 100u);
  EXPECT_GT(overlaps, 20u);
  EXPECT_GT(branches, 20u);
  EXPECT_GT(joined, 50u);
}

// An end joins the lowest-numbered cluster within reach, not the nearest. Cells of huge and non-finite
// positions saturate: a cell read through several saturated neighbours counts its clusters once, and a
// NaN end never joins anything.
TEST(SketchCheck, ClusterGrid) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Clusters c(TOL);
  EXPECT_EQ(c.count_near({0, 0}), 0u);
  EXPECT_EQ(c.add({0, 0}, 1), 0u);
  // 1.5e-6 is beyond the tolerance from the first cluster, so a second one starts; a point between
  // the two can still reach both.
  EXPECT_EQ(c.add({1.5e-6, 0}, 2), 1u);
  EXPECT_EQ(c.add({0.8e-6, 0}, 3), 0u);    // 0.7e-6 from the second, 0.8e-6 from the first
  EXPECT_EQ(c.add({2.6e-6, 0}, 4), 2u);    // 1.1e-6 from the second: its own cluster
  // Counting takes in every cluster within reach, here the ones at 0 and at 1.5e-6, while adding
  // the same position chose only the first.
  EXPECT_EQ(c.count_near({0.8e-6, 0}), 2u);
  EXPECT_EQ(c.add({1e300, -1e300}, 5), 3u);
  EXPECT_EQ(c.add({1e300, -1e300}, 6), 3u);
  EXPECT_EQ(c.add({INF, 5}, 7), 4u);
  EXPECT_EQ(c.add({nan, 0}, 8), 5u);
  EXPECT_EQ(c.add({nan, 0}, 9), 6u);
  EXPECT_EQ(c.count_near({1e300, -1e300}), 1u);
  EXPECT_EQ(c.count_near({INF, 5}), 0u);  // inf - inf is no distance
  EXPECT_EQ(c.count_near({nan, 0}), 0u);
  EXPECT_EQ(c.clusters()[0].entities, (Ids{1, 3}));
  EXPECT_EQ(c.clusters()[3].entities, (Ids{5, 6}));
  // The cluster has not moved towards the end at 0.8e-6 that joined it.
  EXPECT_EQ(c.clusters()[0].at, (Vec2{0, 0}));
}

// ---- Capitals --------------------------------------------------------------------------------------------

TEST(SketchCheck, CapAndLowercaseFirst) {
  const std::pair<std::string, std::string> up[] = {
      {"the line", "The line"},
      {"\u00dfa", "SSa"},
      {"", ""},
      {"\u00e9lan", "\u00c9lan"},
      {"\ufb01x", "FIx"},                   // ligature: two capitals
      {"\u0390", "\u0399\u0308\u0301"},     // three characters
      {"\u01c6", "\u01c4"},                 // upper case, not title case
      {"1st", "1st"},
      {"\xff" "abc", "\xff" "abc"},         // not UTF-8: copied
      {"a\u00df", "A\u00df"},               // only the first character
  };
  for (const auto& [in, out] : up) EXPECT_EQ(cap(in), out) << in;
  // Lowercasing also touches only the first character and may lengthen the text: U+0130 becomes an
  // i and a combining dot, while the last row keeps its later T and accented capital.
  const std::pair<std::string, std::string> down[] = {
      {"The start of the arc", "the start of the arc"},
      {"", ""},
      {"\u0130x", "i\u0307x"},
      {"\u03a3\u0391", "\u03c3\u0391"},
      {"\u00c9T\u00c9", "\u00e9T\u00c9"},
  };
  for (const auto& [in, out] : down) EXPECT_EQ(editor::lowercase_first(in), out) << in;
}

std::string utf8(char32_t cp) {
  std::string out;
  base::utf8_append(out, cp);
  return out;
}

// Every code point that Python's Unicode tables know, against Python's full case mappings: Python lists
// the unassigned ranges and the characters that change; every other character maps to itself.
TEST(SketchCheck, CaseMappingsMatchPython) {
  // Unassigned ranges are printed as a dash with first and last code point, changed characters as
  // the code point, its upper case, a bar and its lower case, all in decimal. The loop runs one
  // step past 0x10FFFF so that a range still open there is closed and printed. Surrogates count as
  // unassigned because they have no UTF-8 form.
  const std::string script = R"(
import unicodedata
start = None
for cp in range(0x110001):
    unassigned = cp <= 0x10FFFF and (0xD800 <= cp <= 0xDFFF or unicodedata.category(chr(cp)) == 'Cn')
    if unassigned and start is None:
        start = cp
    if not unassigned and start is not None:
        print('-', start, cp - 1)
        start = None
    if cp > 0x10FFFF or unassigned:
        continue
    c = chr(cp)
    if c.upper() != c or c.lower() != c:
        print(cp, ' '.join(str(ord(x)) for x in c.upper()), '|', ' '.join(str(ord(x)) for x in c.lower()))
)";
  std::istringstream oracle(sketch_testing::run_python(script, ""));
  std::vector<bool> assigned(0x110000, true);
  std::map<char32_t, std::pair<std::string, std::string>> changes;
  std::string line, word;
  while (std::getline(oracle, line)) {
    std::istringstream row(line);
    if (line[0] == '-') {
      unsigned long from = 0, to = 0;
      row >> word >> from >> to;
      // The script prints the last code point of the range, not the one after it, so the end is
      // included.
      for (unsigned long cp = from; cp <= to; ++cp) assigned[cp] = false;
      continue;
    }
    unsigned long cp = 0;
    row >> cp;
    // Both strings start empty and grow by one encoded character per number, since a mapping may
    // give several characters: U+00DF has two in upper case.
    auto& [upper, lower] = changes[static_cast<char32_t>(cp)];
    while (row >> word && word != "|") upper += utf8(static_cast<char32_t>(std::stoul(word)));
    while (row >> word) lower += utf8(static_cast<char32_t>(std::stoul(word)));
  }
  // Without this, empty output from Python would leave every character expected to map to itself,
  // and the loop would fail on "a" with a misleading message.
  ASSERT_GT(changes.size(), 2800u) << "python3 gave no answer";
  std::size_t checked = 0;
  for (char32_t cp = 0; cp < 0x110000; ++cp) {
    // Characters unknown to this Python are skipped, so a newer Unicode table behind the tested
    // functions does not fail on them.
    if (!assigned[cp]) continue;
    const std::string c = utf8(cp);
    const auto it = changes.find(cp);
    const std::string upper = it != changes.end() ? it->second.first : c;
    const std::string lower = it != changes.end() ? it->second.second : c;
    // The added letter has the case that the function would change if it went past the first
    // character. The code point is converted to an integer so that a failure prints its number.
    ASSERT_EQ(cap(c + "x"), upper + "x") << std::uint32_t{cp};
    ASSERT_EQ(editor::lowercase_first(c + "X"), lower + "X") << std::uint32_t{cp};
    ++checked;
  }
  // Guards against a run that passes because nearly everything was marked unassigned and skipped.
  EXPECT_GT(checked, 280000u);
}

}  // namespace
}  // namespace ombric_sketch::check
