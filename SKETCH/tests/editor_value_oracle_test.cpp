// Whether a typed dimension is refused as already set, checked against numpy on small random sketches of
// points and lines: the sketch already sets the size exactly when adding the dimension's equation leaves
// the rank of the constraint Jacobian, and so the unknowns left free, unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "editor_support.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/model.hpp"

#include "support/python.hpp"

namespace ombric_sketch::editor {
namespace {

using model::Constraint;
using model::Entity;
using model::Sketch;
using sketch_testing::number;
using sketch_testing::run_python;

// Input, per round: "R n", n point rows "P id x y", constraint rows "<kind> a [b]", then the new
// dimension's row behind "N". Kinds: F fixed point, H same y, V same x, D distance, X horizontal
// distance, Y vertical distance. The origin (id 0) has no unknowns. Output: one line per round, 1 when
// the new row leaves the rank unchanged.
const char* rank_oracle = R"(
import sys
import numpy as np
rounds = []
for line in open(sys.argv[1]):
    v = line.split()
    if not v:
        continue
    if v[0] == 'R':
        rounds.append({'points': {}, 'rows': [], 'new': None})
    elif v[0] == 'P':
        rounds[-1]['points'][int(v[1])] = (float(v[2]), float(v[3]))
    elif v[0] == 'N':
        rounds[-1]['new'] = (v[1], [int(x) for x in v[2:]])
    else:
        rounds[-1]['rows'].append((v[0], [int(x) for x in v[1:]]))
for r in rounds:
    pts = r['points']
    col = {p: 2 * i for i, p in enumerate(sorted(pts))}
    n = 2 * len(pts)
    def at(p):
        return (0.0, 0.0) if p == 0 else pts[p]
    def put(row, p, dx, dy):
        if p != 0:
            row[col[p]] += dx
            row[col[p] + 1] += dy
    def rows_of(kind, ids):
        out = []
        if kind == 'F':
            for d in range(2):
                row = np.zeros(n)
                row[col[ids[0]] + d] = 1.0
                out.append(row)
            return out
        a, b = ids
        (xa, ya), (xb, yb) = at(a), at(b)
        row = np.zeros(n)
        if kind == 'H':
            put(row, a, 0, 1); put(row, b, 0, -1)
        elif kind == 'V':
            put(row, a, 1, 0); put(row, b, -1, 0)
        elif kind == 'D':
            r_ = np.hypot(xb - xa, yb - ya)
            put(row, a, (xa - xb) / r_, (ya - yb) / r_); put(row, b, (xb - xa) / r_, (yb - ya) / r_)
        elif kind == 'X':
            s = np.sign(xb - xa)
            put(row, a, -s, 0); put(row, b, s, 0)
        elif kind == 'Y':
            s = np.sign(yb - ya)
            put(row, a, 0, -s); put(row, b, 0, s)
        out.append(row)
        return out
    def rank(rows):
        return 0 if not rows else np.linalg.matrix_rank(np.array(rows), tol=1e-8)
    before = [row for kind, ids in r['rows'] for row in rows_of(kind, ids)]
    after = before + rows_of(*r['new'])
    print(1 if rank(after) == rank(before) else 0)
)";

struct OracleRound {
  Sketch sketch;
  Constraint dimension = Constraint::Distance{};
};

// The two points of a new dimension and its row kind, from the constraint.
std::string oracle_row(const Sketch& s, const Constraint& c) {
  const auto ends = [&](std::uint64_t line) {
    const auto* l = s.entities.get(line)->as<Entity::Line>();
    return std::to_string(l->start) + " " + std::to_string(l->end);
  };
  const auto pair = [](std::uint64_t a, std::uint64_t b) { return std::to_string(a) + " " + std::to_string(b); };
  if (const auto* f = c.as<Constraint::Fixed>()) return "F " + std::to_string(f->point);
  if (const auto* h = c.as<Constraint::Horizontal>()) return "H " + ends(h->line);
  if (const auto* v = c.as<Constraint::Vertical>()) return "V " + ends(v->line);
  if (const auto* d = c.as<Constraint::Distance>()) return "D " + pair(d->a, d->b);
  if (const auto* l = c.as<Constraint::Length>()) return "D " + ends(l->line);
  if (const auto* x = c.as<Constraint::HorizontalDistance>()) return "X " + pair(x->a, x->b);
  if (const auto* y = c.as<Constraint::VerticalDistance>()) return "Y " + pair(y->a, y->b);
  ADD_FAILURE() << "no row for this constraint";
  return "";
}

// A dimension between two of the points (the origin among them) or on a line, at its measured size;
// none when that size is too small to stand clear of zero.
std::optional<Constraint> oracle_dimension(const Sketch& s, std::mt19937& rng, const std::vector<std::uint64_t>& points,
                                           const std::vector<std::uint64_t>& lines) {
  std::uniform_int_distribution<std::size_t> pick_point(0, points.size());  // the last is the origin
  std::uniform_int_distribution<int> kind(0, 3);
  const auto point_at = [&](std::size_t i) { return i == points.size() ? std::uint64_t{0} : points[i]; };
  const int k = kind(rng);
  Constraint c = Constraint::Distance{};
  if (k == 3) {
    c = Constraint::Length{lines[std::uniform_int_distribution<std::size_t>(0, lines.size() - 1)(rng)], 1.0};
  } else {
    const std::uint64_t a = point_at(pick_point(rng));
    const std::uint64_t b = point_at(pick_point(rng));
    if (a == b) return std::nullopt;
    if (k == 0) c = Constraint::Distance{a, b, 1.0};
    if (k == 1) c = Constraint::HorizontalDistance{a, b, 1.0};
    if (k == 2) c = Constraint::VerticalDistance{a, b, 1.0};
  }
  const std::optional<double> v = s.measured_value(c);
  if (!v || !(std::abs(*v) > 0.5)) return std::nullopt;
  return c.with_value(std::abs(*v));
}

OracleRound oracle_round(std::mt19937& rng) {
  std::uniform_real_distribution<double> coord(-20.0, 20.0);
  std::uniform_int_distribution<int> orientation(0, 2);
  std::uniform_int_distribution<int> relation_count(0, 6);
  OracleRound r;
  Sketch& s = r.sketch;
  std::vector<std::uint64_t> lines;
  std::vector<std::uint64_t> points;
  for (int i = 0; i < 2; ++i) {
    const double x = coord(rng);
    const double y = coord(rng);
    double x2 = coord(rng);
    double y2 = coord(rng);
    const int o = orientation(rng);
    if (o == 1) y2 = y;
    if (o == 2) x2 = x;
    const std::uint64_t line = s.add_line(x, y, x2, y2);
    lines.push_back(line);
    const auto* l = s.entities.get(line)->as<Entity::Line>();
    points.push_back(l->start);
    points.push_back(l->end);
    if (o == 1) (void)s.add_constraint(Constraint::Horizontal{line});
    if (o == 2) (void)s.add_constraint(Constraint::Vertical{line});
  }
  points.push_back(s.add_point(coord(rng), coord(rng)));
  const int count = relation_count(rng);
  for (int i = 0; i < count; ++i) {
    if (std::uniform_int_distribution<int>(0, 4)(rng) == 0) {
      const std::uint64_t p = points[std::uniform_int_distribution<std::size_t>(0, points.size() - 1)(rng)];
      (void)s.add_constraint(Constraint::Fixed{p, s.point(p)->x, s.point(p)->y});
    } else if (auto d = oracle_dimension(s, rng, points, lines)) {
      (void)s.add_constraint(*d);
    }
  }
  for (;;) {
    if (auto d = oracle_dimension(s, rng, points, lines)) {
      r.dimension = *d;
      return r;
    }
  }
}

TEST(EditorValueOracle, AlreadySetExactlyWhenTheRankStays) {
  constexpr int rounds = 160;
  std::mt19937 rng(2027);
  std::ostringstream input;
  std::vector<int> ours;
  for (int round = 0; round < rounds; ++round) {
    const OracleRound r = oracle_round(rng);
    Editor e = testing::editor_over(r.sketch);
    ASSERT_TRUE(e.report.solved()) << round;
    input << "R " << round << "\n";
    for (const auto& [id, at] : e.sketch.points)
      input << "P " << id << " " << number(at.x) << " " << number(at.y) << "\n";
    for (const Constraint& c : e.sketch.constraints.values) input << oracle_row(e.sketch, c) << "\n";
    input << "N " << oracle_row(e.sketch, r.dimension) << "\n";
    e.start_dimension(r.dimension, false, 0);
    e.commit_value(false);
    const bool already = e.value_edit && e.value_edit->failure &&
                         std::holds_alternative<host::DimensionFailure::AlreadySet>(e.value_edit->failure->kind);
    // A size the geometry meets never conflicts: refused as already set, or placed.
    EXPECT_TRUE(already || !e.value_edit) << round << ": " << e.status;
    ours.push_back(already ? 1 : 0);
  }
  std::istringstream oracle(run_python(rank_oracle, input.str()));
  int set = 0;
  int free = 0;
  for (int round = 0; round < rounds; ++round) {
    int want = -1;
    ASSERT_TRUE(oracle >> want) << "python3-numpy gave no answer";
    EXPECT_EQ(ours[static_cast<std::size_t>(round)], want) << round;
    (want == 1 ? set : free) += 1;
  }
  // Both answers are exercised.
  EXPECT_GT(set, 30);
  EXPECT_GT(free, 30);
}

// Far geometry of every kind of coupling: defined and free rectangles, a large circle, and an arc held by
// its centre and one end.
void oracle_far_geometry(Sketch& s) {
  for (int i = 0; i < 4; ++i) {
    const double x = 200.0 + 40.0 * i;
    const auto sides = s.add_rectangle({x, 0}, {x + 20, 10}).value();
    if (i % 2 == 0) {
      const auto* bottom = s.entities.get(sides[0])->as<Entity::Line>();
      (void)s.add_constraint(Constraint::Fixed{bottom->start, x, 0});
      (void)s.add_constraint(Constraint::Length{sides[0], 20});
      (void)s.add_constraint(Constraint::Length{sides[1], 10});
    }
  }
  // The largest curve of all, which sets the solver's length scale.
  const std::uint64_t wide = s.add_circle(300, 900, 500);
  (void)s.add_constraint(Constraint::Radius{wide, 500});
  const std::uint64_t arc = s.add_arc(200, 100, 210, 100, 200, 110);
  const auto* a = s.entities.get(arc)->as<Entity::Arc>();
  (void)s.add_constraint(Constraint::Fixed{a->center, 200, 100});
  (void)s.add_constraint(Constraint::Fixed{a->end, 200, 110});
}

TEST(EditorValueOracle, FarGeometryChangesNoVerdict) {
  std::mt19937 rng(4242);
  for (int round = 0; round < 60; ++round) {
    const OracleRound r = oracle_round(rng);
    Sketch both = r.sketch;
    oracle_far_geometry(both);
    Editor alone = testing::editor_over(r.sketch);
    Editor crowded = testing::editor_over(both);
    ASSERT_TRUE(crowded.report.solved()) << round;
    for (Editor* e : {&alone, &crowded}) {
      e->start_dimension(r.dimension, false, 0);
      e->commit_value(false);
    }
    ASSERT_EQ(alone.value_edit.has_value(), crowded.value_edit.has_value()) << round << ": " << crowded.status;
    EXPECT_EQ(alone.status, crowded.status) << round;
    if (!alone.value_edit) continue;
    EXPECT_EQ(alone.value_edit->failure, crowded.value_edit->failure) << round;
    EXPECT_EQ(alone.value_edit->failure_items, crowded.value_edit->failure_items) << round;
  }
}

TEST(EditorValueOracle, CurvesCoupleTheirPoints) {
  // The arc's radius is set by its fixed centre and end; a distance from the centre to its start, whose
  // own relations touch neither the end nor its fix, is that radius again.
  Sketch s;
  const std::uint64_t arc = s.add_arc(0, 0, 10, 0, 0, 10);
  const auto* a = s.entities.get(arc)->as<Entity::Arc>();
  const std::uint64_t centre = a->center;
  const std::uint64_t start = a->start;
  (void)s.add_constraint(Constraint::Fixed{a->center, 0, 0});
  (void)s.add_constraint(Constraint::Fixed{a->end, 0, 10});
  Editor e = testing::editor_over(s);
  e.start_dimension(Constraint::Distance{centre, start, 10}, false, 0);
  e.commit_value(false);
  ASSERT_TRUE(e.value_edit) << e.status;
  EXPECT_EQ(e.value_edit->failure, (host::DimensionFailure{host::DimensionFailure::AlreadySet{}}));
}

}  // namespace
}  // namespace ombric_sketch::editor
