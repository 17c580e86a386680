// Solves checked against independent answers: SolveSpace's solver library on random sketches of lines
// (same degrees of freedom, same positions when fully constrained), and numpy's rank of the final
// Jacobian (unknowns minus rank is the reported freedom).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ombric_sketch/model.hpp"
#include "ombric_sketch/solver.hpp"
#include "solver_fixture.hpp"
#include "support/python.hpp"

#include "support/slvs.hpp"

namespace ombric_sketch::solver {
namespace {

using model::Constraint;
using model::Entity;
using model::Sketch;
using model::Vec2;
using C = Constraint;

// A random sketch of lines with the relation kinds both solvers know, each relation kept only when the
// reference solver accepts it and loses as many degrees of freedom as the relation has equations.
struct Drawn {
  Sketch sketch;                      // drawn near (not on) a solution
  std::vector<std::uint64_t> points;  // point ids; the first is held
  std::vector<std::uint64_t> lines;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ends;  // per line
};

using sketch_testing::SlvsSystem;

// Both numbers stay at -1 until reference_solve copies in the library's outcome. The positions
// follow the order of Drawn::points, so the same index names the same point in both.
struct Reference {
  int result = -1;
  int dof = -1;
  std::vector<Vec2> positions;  // per point
};

// Solves the sketch with the reference library: the first point's parameters are held, as a fixed relation
// holds it in ours.
Reference reference_solve(const Drawn& d, const std::vector<Constraint>& relations) {
  // The system is built anew on each call and nothing carries over, so random_sketch can withdraw
  // a rejected relation just by popping it from its list.
  SlvsSystem sys;
  // Point i is entity 100 + i, line j entity 1000 + j.
  std::vector<Slvs_hParam> first_param;
  // random_sketch draws at most 4 lines and so 8 points, which gives point handles 100 to 107 and
  // line handles 1000 to 1003. The two ranges cannot meet.
  for (std::size_t i = 0; i < d.points.size(); ++i) {
    const Vec2 p = d.sketch.points[d.points[i]];
    first_param.push_back(
        sys.point(static_cast<Slvs_hEntity>(100 + i), i == 0 ? SlvsSystem::HELD : SlvsSystem::free, p.x, p.y));
  }
  // An id that is not found records a failure and yields handle 0. ADD_FAILURE is used because
  // gtest's fatal ASSERT macros work only in functions that return void.
  const auto point_entity = [&](std::uint64_t id) {
    for (std::size_t i = 0; i < d.points.size(); ++i)
      if (d.points[i] == id) return static_cast<Slvs_hEntity>(100 + i);
    ADD_FAILURE() << "no point " << id;
    return Slvs_hEntity{0};
  };
  const auto line_entity = [&](std::uint64_t id) {
    for (std::size_t j = 0; j < d.lines.size(); ++j)
      if (d.lines[j] == id) return static_cast<Slvs_hEntity>(1000 + j);
    ADD_FAILURE() << "no line " << id;
    return Slvs_hEntity{0};
  };
  for (std::size_t j = 0; j < d.lines.size(); ++j) {
    sys.line(static_cast<Slvs_hEntity>(1000 + j), SlvsSystem::free, point_entity(d.ends[j].first),
             point_entity(d.ends[j].second));
  }
  // The branches cover the kinds random_sketch draws. Any other kind would add nothing and raise
  // no error, so a new kind drawn there needs a branch here too.
  for (const Constraint& c : relations) {
    // The handles a and b are points, ea and eb are lines; 0 marks a slot the relation does not
    // use.
    const auto add = [&](int type, double value, Slvs_hEntity a, Slvs_hEntity b, Slvs_hEntity ea, Slvs_hEntity eb) {
      sys.constrain(type, value, a, b, ea, eb);
    };
    if (const auto* k = c.as<C::Coincident>()) add(SLVS_C_POINTS_COINCIDENT, 0, point_entity(k->a), point_entity(k->b), 0, 0);
    if (const auto* k = c.as<C::Horizontal>()) add(SLVS_C_HORIZONTAL, 0, 0, 0, line_entity(k->line), 0);
    if (const auto* k = c.as<C::Vertical>()) add(SLVS_C_VERTICAL, 0, 0, 0, line_entity(k->line), 0);
    if (const auto* k = c.as<C::Distance>())
      add(SLVS_C_PT_PT_DISTANCE, k->value, point_entity(k->a), point_entity(k->b), 0, 0);
    if (const auto* k = c.as<C::Parallel>()) add(SLVS_C_PARALLEL, 0, 0, 0, line_entity(k->a), line_entity(k->b));
    if (const auto* k = c.as<C::Perpendicular>())
      add(SLVS_C_PERPENDICULAR, 0, 0, 0, line_entity(k->a), line_entity(k->b));
    if (const auto* k = c.as<C::Equal>()) add(SLVS_C_EQUAL_LENGTH_LINES, 0, 0, 0, line_entity(k->a), line_entity(k->b));
    if (const auto* k = c.as<C::OnLine>()) add(SLVS_C_PT_ON_LINE, 0, point_entity(k->point), 0, line_entity(k->line), 0);
    if (const auto* k = c.as<C::Midpoint>()) add(SLVS_C_AT_MIDPOINT, 0, point_entity(k->point), 0, line_entity(k->line), 0);
  }
  const auto outcome = sys.solve();
  Reference out;
  out.result = outcome.result;
  out.dof = outcome.dof;
  // Only the handle of x was kept. Reading y at first + 1 relies on the two parameters of a point
  // being numbered one after the other.
  for (const Slvs_hParam first : first_param) out.positions.push_back({sys.value(first), sys.value(first + 1)});
  return out;
}

// Coincident and Midpoint each fix an x and a y, hence 2. This is meant for the nine kinds
// random_sketch draws, and its count must match the freedom the reference loses.
std::size_t equations(const Constraint& c) {
  return c.as<C::Coincident>() != nullptr || c.as<C::Midpoint>() != nullptr ? 2 : 1;
}

// Grows the relation list one trial at a time, solving with the reference after each. Accepted
// solutions are written back to the points, so the next trial starts from a drawing that meets all
// relations so far.
Drawn random_sketch(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> coordinate(-10.0, 10.0), factor(0.7, 1.3), jitter(-0.05, 0.05);
  Drawn d;
  const int line_count = std::uniform_int_distribution<int>(2, 4)(rng);
  for (int j = 0; j < line_count; ++j) {
    const auto a = d.sketch.add_point(coordinate(rng), coordinate(rng));
    const auto b = d.sketch.add_point(coordinate(rng), coordinate(rng));
    d.points.push_back(a);
    d.points.push_back(b);
    d.lines.push_back(testing::line_on(d.sketch, a, b));
    d.ends.emplace_back(a, b);
  }
  const Vec2 first = d.sketch.points[d.points[0]];
  testing::relate(d.sketch, C::Fixed{d.points[0], first.x, first.y});

  std::vector<Constraint> relations;
  // The baseline before any relation: two lines give 4 points and 8 coordinates, of which 2 are
  // held, so the freedom starts at 6.
  Reference last = reference_solve(d, relations);
  // The distribution includes both bounds, hence size - 1. An empty list would wrap around to a
  // huge bound, so callers must pass at least one id.
  const auto pick = [&](const std::vector<std::uint64_t>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)];
  };
  // Classes of points joined by coincident relations: each point's representative.
  std::map<std::uint64_t, std::uint64_t> joined;
  // Follows links until a point has none. The contains test also keeps operator[] from inserting
  // an entry for a representative.
  const auto root = [&](std::uint64_t p) {
    while (joined.contains(p)) p = joined[p];
    return p;
  };
  const auto same = [&](std::uint64_t a, std::uint64_t b) { return root(a) == root(b); };
  // Only two different representatives are linked, so the links never form a cycle and root always
  // ends.
  const auto join = [&](std::uint64_t a, std::uint64_t b) {
    if (!same(a, b)) joined[root(a)] = root(b);
  };
  // Rejected trials use up attempts too, so a sketch may end with freedom left. At zero freedom no
  // further relation could be accepted.
  for (int attempt = 0; attempt < 30 && last.dof > 0; ++attempt) {
    // All four are drawn before the kind is known. The equality test below therefore also drops,
    // say, a Horizontal whose unused p and q happen to match, which costs only an attempt.
    const auto p = pick(d.points), q = pick(d.points);
    const auto l = pick(d.lines), m = pick(d.lines);
    std::optional<Constraint> c;
    switch (std::uniform_int_distribution<int>(0, 8)(rng)) {
      case 0: c = C::Coincident{p, q}; break;
      case 1: c = C::Horizontal{l}; break;
      case 2: c = C::Vertical{l}; break;
      // The wanted length is 0.7 to 1.3 times the present one: points 10 apart are asked to be
      // between 7 and 13 apart.
      case 3: c = C::Distance{p, q, factor(rng) * d.sketch.points[p].distance(d.sketch.points[q])}; break;
      case 4: c = C::Parallel{l, m}; break;
      case 5: c = C::Perpendicular{l, m}; break;
      case 6: c = C::Equal{l, m}; break;
      case 7: c = C::OnLine{p, l}; break;
      default: c = C::Midpoint{p, l}; break;
    }
    // Ends of one line never meet, and a point that is already a line's end is not put on it again: the
    // reference counts that relation as one more equation although it repeats the coincidence.
    if (p == q || l == m) continue;
    // Compares classes rather than ids, so a point joined to an end counts as that end.
    const auto line_end = [&](std::uint64_t point, std::uint64_t line) {
      const auto& e = d.ends[static_cast<std::size_t>(std::ranges::find(d.lines, line) - d.lines.begin())];
      return same(point, e.first) || same(point, e.second);
    };
    if (const auto* k = c->as<C::Coincident>()) {
      if (same(k->a, k->b)) continue;
      // Catches lines that would collapse through earlier joins: with line P-Q and R already
      // joined to P, joining R to Q would bring P and Q together.
      const bool shrinks = std::ranges::any_of(d.ends, [&](const auto& e) {
        return (same(e.first, k->a) && same(e.second, k->b)) || (same(e.first, k->b) && same(e.second, k->a));
      });
      if (shrinks) continue;
    }
    if (const auto* k = c->as<C::OnLine>(); k != nullptr && line_end(k->point, k->line)) continue;
    if (const auto* k = c->as<C::Midpoint>(); k != nullptr && line_end(k->point, k->line)) continue;
    // This also drops distances between points already joined, whose present distance is about
    // zero.
    if (const auto* k = c->as<C::Distance>(); k != nullptr && k->value < 1.0) continue;
    if (!d.sketch.validate_constraint(*c)) continue;
    relations.push_back(*c);
    const Reference next = reference_solve(d, relations);
    // Starts as the solver's verdict, so the lengths are looked at only when the reference
    // succeeded.
    bool long_lines = next.result == SLVS_RESULT_OKAY;
    for (std::size_t j = 0; long_lines && j < d.lines.size(); ++j) {
      const auto at = [&](std::uint64_t id) {
        return next.positions[static_cast<std::size_t>(std::ranges::find(d.points, id) - d.points.begin())];
      };
      long_lines = at(d.ends[j].first).distance(at(d.ends[j].second)) > 1.0;
    }
    // The freedom must fall by exactly the equation count. From 6, a Coincident must leave 4; a
    // Parallel already implied by other relations leaves 6, and 6 + 1 is not 6, so it is
    // withdrawn.
    if (!long_lines || next.dof + static_cast<int>(equations(*c)) != last.dof) {
      relations.pop_back();
      continue;
    }
    last = next;
    // Joined only after acceptance; a withdrawn relation would otherwise leave points marked as
    // coincident that are not.
    if (const auto* k = c->as<C::Coincident>()) join(k->a, k->b);
    for (std::size_t i = 0; i < d.points.size(); ++i) d.sketch.points.insert(d.points[i], last.positions[i]);
  }
  for (const Constraint& c : relations) testing::relate(d.sketch, c);
  // Drawn off the solution, so both solvers have work to do.
  for (std::size_t i = 1; i < d.points.size(); ++i) {
    // The loop starts at 1 because the first point must stay on the coordinates stored in its
    // Fixed relation.
    const Vec2 p = d.sketch.points[d.points[i]];
    d.sketch.points.insert(d.points[i], {p.x + jitter(rng), p.y + jitter(rng)});
  }
  return d;
}

// Fixed is left out because the reference holds the first point through its parameters instead.
std::vector<Constraint> relations_of(const Drawn& d) {
  std::vector<Constraint> out;
  for (const Constraint& c : d.sketch.constraints.values)
    if (c.as<C::Fixed>() == nullptr) out.push_back(c);
  return out;
}

TEST(SolveOracle, AgreesWithTheReferenceSolver) {
  // The seed repeats the same sketches on one standard library. Distributions may differ between
  // libraries, and with them the counts checked at the end.
  std::mt19937_64 rng(20261217);
  int fully = 0, skipped = 0;
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    Drawn d = random_sketch(rng);
    // Must run before solve, which moves the points of d.sketch: both solvers have to start from
    // the same drawing.
    const Reference want = reference_solve(d, relations_of(d));
    // The reference finds some drawings, though near a solution, too near a singular one to leave.
    if (want.result != SLVS_RESULT_OKAY) {
      ++skipped;
      continue;
    }
    const SolveReport r = solve(d.sketch, 100, 1e-10);
    ASSERT_TRUE(r.status == SolveStatus::UnderConstrained || r.status == SolveStatus::FullyConstrained) << r.message;
    EXPECT_EQ(r.degrees_of_freedom, static_cast<std::size_t>(want.dof));
    // Follows from random_sketch keeping only relations whose every equation removes a degree of
    // freedom.
    EXPECT_EQ(r.redundant, 0u);
    // With freedom left there are many valid solutions, and the two solvers may settle on
    // different ones.
    if (want.dof != 0) continue;
    ++fully;
    EXPECT_EQ(r.status, SolveStatus::FullyConstrained);
    for (std::size_t i = 0; i < d.points.size(); ++i) {
      EXPECT_NEAR(d.sketch.points[d.points[i]].x, want.positions[i].x, 1e-6) << i;
      EXPECT_NEAR(d.sketch.points[d.points[i]].y, want.positions[i].y, 1e-6) << i;
    }
  }
  // Without this the position checks could pass by never running.
  EXPECT_GE(fully, 5) << "too few fully constrained sketches to compare positions";
  EXPECT_LE(skipped, 3);
}

// numpy's rank (singular values, relative cut 1e-9) of each dense Jacobian given as "rows columns v...".
constexpr const char* rank_oracle = R"(
import sys
import numpy as np
words = open(sys.argv[1]).read().split()
at = 0
out = []
while at < len(words):
    rows, cols = int(words[at]), int(words[at + 1])
    at += 2
    values = np.array([float(w) for w in words[at:at + rows * cols]], dtype=float)
    at += rows * cols
    if rows == 0 or cols == 0:
        out.append(str(cols))
        continue
    m = values.reshape(rows, cols)
    s = np.linalg.svd(m, compute_uv=False)
    rank = int(np.sum(s > 1e-9 * max(1.0, s.max())))
    out.append(str(cols - rank))
print(" ".join(out))
)";

// A random sketch of lines, circles and arcs under random relations, drawn where the relations hold
// (values measured from the drawing), so the solve stays where it is and the Jacobian is the drawn one.
Sketch measured_sketch(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> coordinate(-10.0, 10.0), radius(1.0, 5.0), turn(0.3, 2.5);
  Sketch s;
  std::vector<std::uint64_t> lines, rounds, points;
  const int count = std::uniform_int_distribution<int>(2, 5)(rng);
  for (int i = 0; i < count; ++i) {
    switch (std::uniform_int_distribution<int>(0, 2)(rng)) {
      case 0: lines.push_back(s.add_line(coordinate(rng), coordinate(rng), coordinate(rng), coordinate(rng))); break;
      case 1: rounds.push_back(s.add_circle(coordinate(rng), coordinate(rng), radius(rng))); break;
      default: {
        // The arc sweeps 0.3 to 2.5 radians, so its ends stay apart and it never closes into a
        // full turn.
        const double cx = coordinate(rng), cy = coordinate(rng), r = radius(rng), a = turn(rng), b = a + turn(rng);
        rounds.push_back(s.add_arc(cx, cy, cx + r * std::cos(a), cy + r * std::sin(a), cx + r * std::cos(b),
                                   cy + r * std::sin(b)));
      }
    }
  }
  points = s.points.ids;
  const auto pick = [&](const std::vector<std::uint64_t>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)];
  };
  // At most six relations result, as a try may produce none. Unlike in random_sketch, repeated
  // ones are welcome: two Fixed on one point give 4 rows of rank 2.
  for (int k = 0; k < 6; ++k) {
    std::optional<Constraint> c;
    switch (std::uniform_int_distribution<int>(0, 4)(rng)) {
      case 0: {
        const auto p = pick(points), q = pick(points);
        if (p != q) c = C::Distance{p, q, s.points[p].distance(s.points[q])};
        break;
      }
      case 1:
        if (!lines.empty()) {
          const auto l = pick(lines);
          c = C::Length{l, *s.measure(l)};
        }
        break;
      case 2:
        if (!rounds.empty()) {
          const auto e = pick(rounds);
          c = C::Radius{e, *s.radius_of(e)};
        }
        break;
      case 3: {
        const auto p = pick(points);
        c = C::Fixed{p, s.points[p].x, s.points[p].y};
        break;
      }
      default:
        if (lines.size() >= 2) {
          const auto a = pick(lines), b = pick(lines);
          const auto la = s.line(a), lb = s.line(b);
          // The signed turn from a to b: directions (1, 0) and (0, 1) have cross 1 and dot 0,
          // which gives pi / 2.
          if (a != b) c = C::Angle{a, b, std::atan2((la->second - la->first).cross(lb->second - lb->first),
                                                    (la->second - la->first).dot(lb->second - lb->first))};
        }
    }
    if (c && s.validate_constraint(*c)) testing::relate(s, *c);
  }
  return s;
}

TEST(SolveOracle, FreedomIsUnknownsLessTheJacobianRank) {
  std::mt19937_64 rng(46);
  std::ostringstream input;
  std::vector<std::size_t> ours;
  for (int round = 0; round < 60; ++round) {
    Sketch s = measured_sketch(rng);
    // The solve comes first so that the Jacobian below is taken at the positions it leaves in s.
    const SolveReport r = solve(s, 100, 1e-7);
    ASSERT_TRUE(r.status == SolveStatus::UnderConstrained || r.status == SolveStatus::FullyConstrained)
        << round << ": " << r.message;
    ours.push_back(r.degrees_of_freedom);
    // The final Jacobian over all unknowns, cluster by cluster.
    Planar p = Planar::new_(s);
    const auto split = numeric::clusters(p);
    std::vector<std::vector<double>> rows;
    for (const auto& cluster : split.clusters) {
      const auto offsets = numeric::cluster_residuals(p, cluster.blocks).offsets;
      for (const auto& row : numeric::cluster_jacobian(p, cluster, offsets)) {
        // A cluster numbers its unknowns locally and vars gives the column in the whole sketch:
        // with vars {4, 5, 9}, local 2 goes to column 9. Columns not named stay zero.
        auto& dense = rows.emplace_back(p.unknown_count(), 0.0);
        for (const auto& [local, v] : row) dense[cluster.vars[local]] = v;
      }
    }
    // The column count covers unknowns that no row touches, so they count as free. A sketch
    // without rows writes just "0 n", and the script answers n.
    input << rows.size() << ' ' << p.unknown_count();
    for (const auto& row : rows)
      for (const double v : row) input << ' ' << sketch_testing::number(v);
    input << '\n';
  }
  // One Python run answers all rounds, in the order they were written, which is also the order of
  // ours.
  std::istringstream oracle(sketch_testing::run_python(rank_oracle, input.str()));
  for (std::size_t i = 0; i < ours.size(); ++i) {
    std::size_t want = 0;
    ASSERT_TRUE(oracle >> want) << "numpy gave no answer";
    EXPECT_EQ(ours[i], want) << i;
  }
}

}  // namespace
}  // namespace ombric_sketch::solver
