// Open ends as sketch points and the gaps between them: a table of sketches, and the gap pairing
// against the plain all-pairs form on random ends and random sketches.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <vector>

#include "base/order.hpp"
#include "check/steps.hpp"
#include "ombric_sketch/check.hpp"
#include "ombric_sketch/model.hpp"
#include "support/numbers.hpp"

namespace ombric_sketch::check {

// Readable failures.
void PrintTo(const Gap& g, std::ostream* os) { *os << "{" << g.a << ", " << g.b << ", " << g.distance << "}"; }
void PrintTo(const OpenEndPoint& e, std::ostream* os) {
  *os << "{" << e.position.debug() << ", point " << e.point << ", entity " << e.entity << "}";
}

namespace {

using model::Sketch;
using ::support::INF;

// Gaps as plainly defined: every pair in list order, a stable sort on distance, then a greedy walk.
std::vector<Gap> plain_gaps(const std::vector<OpenEndPoint>& ends, double limit) {
  std::vector<Gap> candidates;
  for (std::size_t i = 0; i < ends.size(); ++i)
    for (std::size_t j = i + 1; j < ends.size(); ++j) {
      const double d = ends[i].position.distance(ends[j].position);
      if (ends[i].entity != ends[j].entity && d <= limit) candidates.push_back({ends[i].point, ends[j].point, d});
    }
  std::ranges::stable_sort(candidates, [](const Gap& a, const Gap& b) { return base::total_less(a.distance, b.distance); });
  std::vector<Gap> out;
  std::vector<std::uint64_t> used;
  for (const Gap& g : candidates) {
    if (std::ranges::count(used, g.a) > 0 || std::ranges::count(used, g.b) > 0) continue;
    used.push_back(g.a);
    used.push_back(g.b);
    out.push_back(g);
  }
  return out;
}

// Open ends as plainly defined: the OpenEnd problems of the whole check, each taken to the nearest point
// of its curve.
std::vector<OpenEndPoint> plain_open_ends(const Sketch& s) {
  std::vector<OpenEndPoint> out;
  for (const Problem& p : s.check_for_feature_in(false, 1e-6, 1.0).problems) {
    if (p.kind != ProblemKind::OpenEnd || p.entities.empty() || !s.entities.contains(p.entities[0])) continue;
    std::optional<OpenEndPoint> best;
    for (const std::uint64_t id : s.entities[p.entities[0]].points()) {
      if (id != 0 && !s.points.contains(id)) continue;
      const Vec2 at = id == 0 ? Vec2{} : s.points[id];
      if (!best || at.distance(p.position) < best->position.distance(p.position)) best = {at, id, p.entities[0]};
    }
    if (best) out.push_back(*best);
  }
  return out;
}

TEST(SketchGaps, OpenEndsOfSketches) {
  {
    // One open line: its start point, then its end point.
    Sketch s;
    const auto line = s.add_line(1, 2, 5, 2);
    const auto [start, end] = *s.curve_ends(line);
    EXPECT_EQ(s.open_ends(), (std::vector<OpenEndPoint>{{{1, 2}, start, line}, {{5, 2}, end, line}}));
  }
  {
    // A line from the origin names point 0 there; an arc's open ends are its end points, not its centre.
    Sketch s;
    const auto far = s.add_point(6, 8);
    const auto line = *s.add_line_between(0, far);
    const auto arc = s.add_arc(20, 0, 21, 0, 19, 0);
    const auto [arc_start, arc_end] = *s.curve_ends(arc);
    EXPECT_EQ(s.open_ends(), (std::vector<OpenEndPoint>{{{0, 0}, 0, line},
                                                         {{6, 8}, far, line},
                                                         {{21, 0}, arc_start, arc},
                                                         {{19, 0}, arc_end, arc}}));
  }
  {
    // Nothing open: no curves, a closed rectangle, an unsolved sketch, construction lines.
    Sketch empty;
    EXPECT_TRUE(empty.open_ends().empty());
    Sketch closed;
    ASSERT_TRUE(closed.add_rectangle({0, 0}, {20, 10}));
    EXPECT_TRUE(closed.open_ends().empty());
    Sketch unsolved;
    const auto sloped = unsolved.add_line(0, 0, 10, 1);
    ASSERT_TRUE(unsolved.add_constraint(model::Constraint::Horizontal{sloped}));
    EXPECT_TRUE(unsolved.open_ends().empty());
    EXPECT_TRUE(unsolved.gaps_in(1.0).empty());
    Sketch construction;
    construction.construction.insert(construction.add_line(0, 0, 10, 0));
    EXPECT_TRUE(construction.open_ends().empty());
  }
}

TEST(SketchGaps, GapsOfSketches) {
  {
    // 0.3 mm apart: a gap in millimetres; the limit in inches is 0.5 / 25.4 mm.
    Sketch s;
    const auto a = s.add_line(0, 0, 10, 0), b = s.add_line(10.3, 0, 20, 0);
    const auto a_end = s.curve_ends(a)->second, b_start = s.curve_ends(b)->first;
    EXPECT_EQ(s.gaps_in(1.0), (std::vector<Gap>{{a_end, b_start, 10.3 - 10.0}}));
    EXPECT_TRUE(s.gaps_in(25.4).empty());
    EXPECT_TRUE(s.gaps_in(10.0).empty());  // 0.05 mm
  }
  {
    // The two ends of one short arc, 0.2 mm apart, are never a gap.
    Sketch s;
    s.add_arc(0, 0, 1, -0.1, 1, 0.1);
    EXPECT_EQ(s.open_ends().size(), 2u);
    EXPECT_TRUE(s.gaps_in(1.0).empty());
  }
  {
    // Three ends of three curves within the limit of each other: only the nearest pair; the third is left.
    Sketch s;
    const auto a = s.add_line(-10, 0, 0, 0);
    const auto b = s.add_line(0.2, 0, 0.2, 10);
    s.add_line(0.1, -0.3, 0.1, -10);
    const auto a_end = s.curve_ends(a)->second, b_start = s.curve_ends(b)->first;
    const auto gaps = s.gaps_in(1.0);
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_EQ(gaps[0].a, a_end);
    EXPECT_EQ(gaps[0].b, b_start);
    EXPECT_DOUBLE_EQ(gaps[0].distance, 0.2);
  }
}

TEST(SketchGaps, PairingMatchesAllPairsOnRandomEnds) {
  std::mt19937_64 rng(55);
  std::uniform_int_distribution<int> coarse(0, 12), entity(1, 6), count(0, 60), fine(-3, 3);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::size_t gaps = 0;
  for (int round = 0; round < 150; ++round) {
    // Positions on a 0.1 lattice (many equal distances), some moved by tiny amounts, a few not finite;
    // points repeat.
    std::vector<OpenEndPoint> ends;
    const int n = count(rng);
    for (int k = 0; k < n; ++k) {
      Vec2 at{0.1 * coarse(rng) + 1e-9 * fine(rng), 0.1 * coarse(rng)};
      if (k % 25 == 24) at.y = k % 2 == 0 ? INF : nan;  // never within a finite limit
      const std::uint64_t point = 100 + static_cast<std::uint64_t>(k % 40 == 39 ? 0 : k);
      ends.push_back({at, point, static_cast<std::uint64_t>(entity(rng))});
    }
    for (const double limit : {0.5, 0.05, 0.15, 0.0, 1e9, INF, -1.0, nan}) {
      const auto want = plain_gaps(ends, limit);
      ASSERT_EQ(steps::gaps_between(ends, limit), want) << "round " << round << " limit " << limit;
      gaps += want.size();
    }
  }
  EXPECT_GT(gaps, 500u);
}

// Random short lines (crossing, touching, nearly touching, some on shared points, some arcs): open ends
// equal those of the whole check, and gaps those of all pairs.
TEST(SketchGaps, GapsOfRandomSketchesMatchAllPairs) {
  std::mt19937_64 rng(5508);
  std::uniform_real_distribution<double> at(0.0, 6.0), step(-0.6, 0.6);
  std::size_t gaps = 0;
  for (int round = 0; round < 20; ++round) {
    Sketch s;
    for (int k = 0; k < 25; ++k) {
      const double x = at(rng), y = at(rng);
      s.add_line(x, y, x + 1 + step(rng), y + step(rng));
    }
    for (int k = 0; k < 4; ++k) {
      const double x = at(rng), y = at(rng);
      s.add_arc(x, y, x + 1, y, x, y + 1);
      (void)s.add_line_between(s.points.ids[static_cast<std::size_t>(k)], s.points.ids[static_cast<std::size_t>(k + 9)]);
    }
    const auto ends = s.open_ends();
    ASSERT_EQ(ends, plain_open_ends(s)) << "round " << round;
    for (const double unit : {1.0, 10.0, 25.4}) {
      const auto want = plain_gaps(ends, 0.5 / unit);
      ASSERT_EQ(s.gaps_in(unit), want) << "round " << round;
      gaps += want.size();
    }
  }
  EXPECT_GT(gaps, 20u);
}

}  // namespace
}  // namespace ombric_sketch::check
