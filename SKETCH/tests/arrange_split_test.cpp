// Cutting curves at crossings: where a point lies inside a curve, pieces between cuts, equal pieces, the
// sorting of edges into simple groups and pieces, and the box and grid steps against all-pairs forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "ombric_sketch/arrange.hpp"
#include "profile/steps.hpp"
#include "support/numbers.hpp"

namespace ombric_sketch::arrange {
namespace {

using profile::Box;
using Line = Curve2::Line;
using Arc = Curve2::Arc;

using ::support::PI;
// The cases below sit at fractions and multiples of this value to show on which side of the limit
// they fall.
constexpr double TOL = 1e-6;

// Builds a single Bézier span as a spline: n zeros and n ones as knots, degree n - 1. Three points
// give the knots 0, 0, 0, 1, 1, 1 and degree 2, so the curve starts on the first point and ends on
// the last. At least one point is needed, because n - 1 is unsigned.
Curve2 bezier(std::vector<Vec2> points) {
  // Read before `points` is moved from.
  const std::size_t n = points.size();
  std::vector<double> knots(n, 0.0);
  knots.resize(2 * n, 1.0);
  return Curve2::Spline{{std::move(knots), std::move(points), {}, n - 1}};
}

// Entity ids count from 1 in the order given, with segment 0; the expected tables below depend on
// that numbering.
std::vector<ProfileEdge> edges_of(const std::vector<Curve2>& curves) {
  std::vector<ProfileEdge> out;
  for (const Curve2& c : curves) out.push_back({c, out.size() + 1, 0});
  return out;
}

// `inside` gives the curve parameter of a point, from 0 to 1, or nothing when the point is off the
// curve or within the tolerance of one of its ends.
TEST(ArrangeSplit, InsideCurves) {
  const Curve2 line = Line{{0, 0}, {10, 0}};
  const Curve2 arc = Arc{{0, 0}, 2, 0, PI / 2};
  const Curve2 arch = bezier({{0, 0}, {1, 2}, {2, 0}});
  struct Row {
    std::string name;
    Curve2 curve;
    Vec2 point;
    std::optional<double> t;
  };
  // The point 2.5 along a line of length 10 has parameter 0.25, and an offset of exactly the
  // tolerance still counts. The arc point at 45 degrees is half of a quarter sweep. The point just
  // before the arc's start is 0.8 of the tolerance from it, on radius 2. The arch passes (1, 1) at
  // 0.5, from 0.5 * (1, 2) + 0.25 * (2, 0).
  const std::vector<Row> rows = {
      {"line middle", line, {2.5, 0}, 0.25},
      {"line off by the tolerance", line, {2.5, TOL}, 0.25},
      {"line off by more", line, {2.5, 2 * TOL}, std::nullopt},
      {"line at its end", line, {10, 0}, std::nullopt},
      {"line within the tolerance of its start", line, {0.5 * TOL, 0}, std::nullopt},
      {"line past its end", line, {11, 0}, std::nullopt},
      {"arc middle", arc, {std::sqrt(2.0), std::sqrt(2.0)}, 0.5},
      {"arc at its end", arc, {0, 2}, std::nullopt},
      {"arc just before its start", arc, {2 * std::cos(-0.4 * TOL), 2 * std::sin(-0.4 * TOL)}, std::nullopt},
      {"arc off its circle", arc, {1.5, 1.5}, std::nullopt},
      {"arc beyond its sweep", arc, {-2, 0}, std::nullopt},
      {"spline apex", arch, {1, 1}, 0.5},
      {"spline start", arch, {0, 0}, std::nullopt},
      {"spline off", arch, {1, 1.1}, std::nullopt},
  };
  for (const Row& r : rows) {
    const auto t = inside(r.curve, r.point, TOL);
    // Stops here on a mismatch, so the expected value is not dereferenced when it is empty.
    ASSERT_EQ(t.has_value(), r.t.has_value()) << r.name;
    if (t) {
      EXPECT_NEAR(*t, *r.t, 1e-9) << r.name;
    }
  }
  // A full circle's start is an end too.
  const Curve2 circle = Arc{{0, 0}, 1, 0, profile::FULL_TURN};
  EXPECT_FALSE(inside(circle, {1, 0}, TOL));
  EXPECT_NEAR(*inside(circle, {-1, 0}, TOL), 0.5, 1e-12);
}

// Arcs are cut by parameter alone, so their cut points are left blank. From start 0.5 and sweep 2,
// the cuts 0.25 and 0.75 give start 0.5 + 0.25 * 2 = 1 and sweep 0.5 * 2 = 1.
TEST(ArrangeSplit, PiecesBetweenCuts) {
  const Curve2 arc = Arc{{1, 1}, 2, 0.5, 2.0};
  EXPECT_EQ(piece(arc, {0.25, {}}, {0.75, {}}), Curve2(Arc{{1, 1}, 2, 1.0, 1.0}));
  // Lines run between the cut points, whatever the parameters say.
  EXPECT_EQ(piece(Line{{0, 0}, {4, 0}}, {0.1, {1, 0}}, {0.9, {3, 0}}), Curve2(Line{{1, 0}, {3, 0}}));

  const Curve2 arch = bezier({{0, 0}, {1, 2}, {2, 0}});
  // Over the full range the spline keeps its inner control points, and only its two ends are
  // replaced by the cut points.
  const Curve2 whole = piece(arch, {0, {-1, 0}}, {1, {3, 0}});
  EXPECT_EQ(whole, bezier({{-1, 0}, {1, 2}, {3, 0}}));
  // An empty or backward range returns the spline as it was.
  EXPECT_EQ(piece(arch, {0.5, {1, 1}}, {0.5, {1, 1}}), arch);
  EXPECT_EQ(piece(arch, {0.7, {1, 1}}, {0.2, {1, 1}}), arch);
  // A middle piece follows the spline and ends exactly on the cut points.
  const Vec2 p0 = arch.evaluate(0.25), p1 = arch.evaluate(0.75);
  const Curve2 middle = piece(arch, {0.25, p0}, {0.75, p1});
  // Exact equality matters: neighbouring pieces given the same cut point then share that end bit
  // for bit.
  EXPECT_EQ(middle.evaluate(0), p0);
  EXPECT_EQ(middle.evaluate(1), p1);
  // The parameter s of the piece corresponds to 0.25 + 0.5 * s on the whole arch.
  for (const double s : {0.1, 0.5, 0.9}) EXPECT_NEAR(middle.evaluate(s).distance(arch.evaluate(0.25 + 0.5 * s)), 0, 1e-12);
}

// Direction does not matter, but matching ends are not enough: the two half circles and the
// straight chord all run between (1, 0) and (-1, 0).
TEST(ArrangeSplit, SamePieces) {
  const Curve2 upper = Arc{{0, 0}, 1, 0, PI};
  const Curve2 lower = Arc{{0, 0}, 1, 0, -PI};
  EXPECT_TRUE(same_piece(upper, upper.reversed(), TOL));
  EXPECT_FALSE(same_piece(upper, lower, TOL));  // same ends, other side
  EXPECT_FALSE(same_piece(upper, Line{{1, 0}, {-1, 0}}, TOL));
  EXPECT_TRUE(same_piece(Line{{0, 0}, {1, 0}}, Line{{1, 0.5 * TOL}, {0, 0}}, TOL));
  EXPECT_FALSE(same_piece(Line{{0, 0}, {1, 0}}, Line{{0, 0}, {2, 0}}, TOL));
}

// Identifies an edge or piece without its curve, so that the split tables can list expectations
// briefly.
struct Tag {
  std::uint64_t entity;
  std::uint32_t segment;
  friend bool operator==(const Tag&, const Tag&) = default;
};

std::vector<Tag> tags(const std::vector<ProfileEdge>& edges) {
  std::vector<Tag> out;
  for (const ProfileEdge& e : edges) out.push_back({e.entity, e.segment});
  return out;
}

// The step between the segment numbers of successive pieces. Piece k of an edge gets its segment
// plus k times this, counted from 1, while a simple edge keeps its own number. The second piece of
// segment 0 is therefore 131072.
constexpr std::uint32_t K1 = 65536;

// Checks which edges pass through whole as `simple` and which are cut into `pieces`.
TEST(ArrangeSplit, SplitCases) {
  struct Row {
    std::string name;
    std::vector<Curve2> curves;
    std::set<std::uint64_t> linked;
    std::vector<Tag> simple;
    std::vector<Tag> pieces;
  };
  // In the rectangle the ends meet two at a time, so it stays simple; three ends at one point make
  // a branch, and even uncut edges come out as pieces. The circle is crossed twice but gives three
  // pieces, because its start point divides it as well. Of two coincident lines the lower entity
  // remains, unless it is linked and the other is not.
  const std::vector<Row> rows = {
      {"closed rectangle",
       {Line{{0, 0}, {2, 0}}, Line{{2, 0}, {2, 1}}, Line{{2, 1}, {0, 1}}, Line{{0, 1}, {0, 0}}},
       {},
       {{1, 0}, {2, 0}, {3, 0}, {4, 0}},
       {}},
      {"three lines ending at one point",
       {Line{{0, 0}, {1, 0}}, Line{{0, 0}, {0, 1}}, Line{{-1, -1}, {0, 0}}},
       {},
       {},
       {{1, K1}, {2, K1}, {3, K1}}},
      {"line across a circle",
       {Arc{{0, 0}, 1, 0, profile::FULL_TURN}, Line{{-2, 0.5}, {2, 0.5}}},
       {},
       {},
       {{1, K1}, {1, 2 * K1}, {1, 3 * K1}, {2, K1}, {2, 2 * K1}, {2, 3 * K1}}},
      {"a T", {Line{{1, 0}, {1, 2}}, Line{{0, 0}, {2, 0}}}, {}, {}, {{1, K1}, {2, K1}, {2, 2 * K1}}},
      {"coincident lines", {Line{{0, 0}, {2, 0}}, Line{{0, 0}, {2, 0}}}, {}, {}, {{1, K1}}},
      {"coincident lines, the first linked", {Line{{0, 0}, {2, 0}}, Line{{2, 0}, {0, 0}}}, {1}, {}, {{2, K1}}},
      {"a separate circle stays simple",
       {Arc{{9, 9}, 1, 0, profile::FULL_TURN}, Line{{1, 0}, {1, 2}}, Line{{0, 0}, {2, 0}}},
       {},
       {{1, 0}},
       {{2, K1}, {3, K1}, {3, 2 * K1}}},
  };
  for (const Row& r : rows) {
    const SplitPieces got = split_pieces(edges_of(r.curves), r.linked, TOL);
    EXPECT_EQ(tags(got.simple), r.simple) << r.name;
    EXPECT_EQ(tags(got.pieces), r.pieces) << r.name;
  }
  // The circle's chain starts and ends at its start point; the T's foot cuts the bar.
  const SplitPieces circle = split_pieces(edges_of({Arc{{0, 0}, 1, 0, profile::FULL_TURN}, Line{{-2, 0.5}, {2, 0.5}}}), {}, TOL);
  EXPECT_EQ(circle.pieces[0].curve.evaluate(0), (Vec2{1, 0}));
  EXPECT_NEAR(circle.pieces[2].curve.evaluate(1).distance({1, 0}), 0, 1e-15);
  // Going round from (1, 0), the line at height 0.5 is first met at x = sqrt(1 - 0.25).
  EXPECT_NEAR(circle.pieces[0].curve.evaluate(1).distance({std::sqrt(0.75), 0.5}), 0, 1e-12);
  const SplitPieces t = split_pieces(edges_of({Line{{1, 0}, {1, 2}}, Line{{0, 0}, {2, 0}}}), {}, TOL);
  // The stem is entity 1 and takes index 0, so the halves of the bar follow at 1 and 2.
  EXPECT_EQ(t.pieces[1].curve, Curve2(Line{{0, 0}, {1, 0}}));
  EXPECT_EQ(t.pieces[2].curve, Curve2(Line{{1, 0}, {2, 0}}));
}

// The splitting as plainly defined: ends counted over all pairs and every complex end tried on every
// complex edge.
SplitPieces plain_split(const std::vector<ProfileEdge>& edges, const std::set<std::uint64_t>& linked) {
  const std::size_t n = edges.size();
  std::vector<Box> boxes;
  for (const auto& e : edges) boxes.push_back(e.curve.bounds());
  // Groups of touching edges, as a forest of parent indices in which each edge starts as its own
  // root.
  std::vector<std::size_t> parent(n);
  for (std::size_t i = 0; i < n; ++i) parent[i] = i;
  // The walk ends because joining hangs the larger root below the smaller, so parents never have a
  // higher index than their children.
  const auto root = [&](std::size_t i) {
    while (parent[i] != i) i = parent[i];
    return i;
  };
  // Crossing points that fall within each edge, kept per edge as candidate cuts.
  std::vector<std::vector<Vec2>> splits(n);
  std::vector<bool> marked(n, false);
  const auto interior = [&](const Curve2& c, Vec2 p) {
    // On a full circle every crossing counts as interior, even one at its start point, although
    // `inside` later treats that start as an end.
    return c.full_circle() || (p.distance(c.evaluate(0)) > TOL && p.distance(c.evaluate(1)) > TOL);
  };
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      const auto r = profile::intersections(edges[i].curve, edges[j].curve, TOL);
      // Edges that merely meet end to end are joined into a group below, but do not count as
      // crossing.
      bool crossing = r.overlap;
      for (const Vec2 p : r.points) {
        if (interior(edges[i].curve, p)) splits[i].push_back(p), crossing = true;
        if (interior(edges[j].curve, p)) splits[j].push_back(p), crossing = true;
      }
      if (!r.points.empty() || r.overlap) {
        const std::size_t a = root(i), b = root(j);
        parent[std::max(a, b)] = std::min(a, b);
      }
      // Marking the first edge is enough: a crossing pair has just been joined, so the mark
      // reaches the second edge through their shared root.
      if (crossing) marked[i] = true;
    }
  }
  std::vector<Vec2> ends;
  for (const auto& e : edges) {
    if (!e.curve.full_circle()) ends.push_back(e.curve.evaluate(0)), ends.push_back(e.curve.evaluate(1));
  }
  const auto count = [&](Vec2 p) {
    // The count includes the end being asked about, so a plain corner of two lines gives 2 and a
    // branch starts at 3.
    return std::count_if(ends.begin(), ends.end(), [&](Vec2 q) { return q.distance(p) <= TOL; });
  };
  for (std::size_t k = 0; k < n; ++k) {
    if (edges[k].curve.full_circle()) continue;
    if (count(edges[k].curve.evaluate(0)) >= 3 || count(edges[k].curve.evaluate(1)) >= 3) marked[k] = true;
  }
  // One marked edge makes its whole group complex, including members that cross nothing
  // themselves.
  std::set<std::size_t> complex_roots;
  for (std::size_t i = 0; i < n; ++i) {
    if (marked[i]) complex_roots.insert(root(i));
  }
  SplitPieces out;
  std::vector<std::size_t> complex;
  for (std::size_t i = 0; i < n; ++i) {
    if (complex_roots.contains(root(i))) complex.push_back(i);
    else out.simple.push_back(edges[i]);
  }
  // Full circles add no ends here, so their start points cut no other edge.
  std::vector<Vec2> complex_ends;
  for (const std::size_t i : complex) {
    if (!edges[i].curve.full_circle())
      complex_ends.push_back(edges[i].curve.evaluate(0)), complex_ends.push_back(edges[i].curve.evaluate(1));
  }
  std::vector<ProfileEdge> pieces;
  for (const std::size_t i : complex) {
    const auto& e = edges[i];
    std::vector<Cut> cuts;
    // Ends come before crossings in the list. Both may describe the same place, and the stable
    // sort below keeps this order for equal parameters, which decides the point that survives
    // merging.
    std::vector<Vec2> candidates = complex_ends;
    candidates.insert(candidates.end(), splits[i].begin(), splits[i].end());
    for (const Vec2 p : candidates) {
      // Drops candidates off this edge or at its ends, so an edge is not cut by its own end
      // points.
      if (const auto t = inside(e.curve, p, TOL)) cuts.push_back({*t, p});
    }
    std::stable_sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.t < b.t; });
    std::vector<Cut> chain{{0, e.curve.evaluate(0)}};
    std::optional<Vec2> last;
    for (const Cut& c : cuts) {
      // Compared with the last cut kept, not the last one seen. Of cuts at 0, 0.8 and 1.6
      // tolerances the second is dropped and the third stays, being 1.6 from the first.
      if (last && c.point.distance(*last) <= TOL) continue;
      chain.push_back(c);
      last = c.point;
    }
    // With both ends added, n cuts give n + 1 pieces, so an uncut edge still gives one, numbered
    // with k = 1.
    chain.push_back({1, e.curve.evaluate(1)});
    for (std::size_t k = 1; k < chain.size(); ++k)
      pieces.push_back({piece(e.curve, chain[k - 1], chain[k]), e.entity, e.segment + K1 * static_cast<std::uint32_t>(k)});
  }
  // Duplicates are flagged rather than erased, so indices stay valid during the pair loop and the
  // survivors keep their order.
  std::vector<bool> kept(pieces.size(), true);
  for (std::size_t a = 0; a < pieces.size(); ++a) {
    for (std::size_t b = a + 1; b < pieces.size(); ++b) {
      const Box ba = pieces[a].curve.bounds(), bb = pieces[b].curve.bounds();
      // Boxes further apart than the tolerance in x or y cannot hold the same piece.
      const bool near = !(ba.min.x > bb.max.x + TOL || bb.min.x > ba.max.x + TOL || ba.min.y > bb.max.y + TOL ||
                          bb.min.y > ba.max.y + TOL);
      if (!near || !kept[a] || !kept[b] || !same_piece(pieces[a].curve, pieces[b].curve, TOL)) continue;
      const bool la = linked.contains(pieces[a].entity), lb = linked.contains(pieces[b].entity);
      // Where just one of the two is linked, the linked one goes. Otherwise the piece with the
      // higher entity goes, or the higher segment within one entity.
      if (la != lb) kept[la ? a : b] = false;
      else kept[std::pair{pieces[a].entity, pieces[a].segment} > std::pair{pieces[b].entity, pieces[b].segment} ? a : b] = false;
    }
  }
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (kept[i]) out.pieces.push_back(pieces[i]);
  }
  return out;
}

// Small random sketches on a coarse lattice, so that ends meet, lie on other curves and repeat: lines,
// arcs and full circles.
std::vector<ProfileEdge> random_sketch(std::mt19937& rng, std::size_t count) {
  // Kinds 0 to 3 are lines, 4 is an arc and 5 a full circle, so about two thirds of the edges are
  // lines.
  std::uniform_int_distribution<int> lattice(0, 6), kind(0, 5), radius(1, 3), quarter(1, 4);
  std::vector<ProfileEdge> edges;
  while (edges.size() < count) {
    const Vec2 a{double(lattice(rng)), double(lattice(rng))};
    const Vec2 b{double(lattice(rng)), double(lattice(rng))};
    const int k = kind(rng);
    if (k <= 3) {
      // A line without length is drawn again. The loop runs until `count` edges exist, and ids
      // stay consecutive because they come from the size of the list.
      if (a == b) continue;
      edges.push_back({Line{a, b}, edges.size() + 1, 0});
    } else if (k == 4) {
      // Starts fall on quarter turns, and with a whole radius that puts the start point on the
      // lattice. Sweeps are -135, -45, 45 or 135 degrees, so none is zero and both directions
      // occur.
      edges.push_back({Arc{a, double(radius(rng)), quarter(rng) * PI / 2, (quarter(rng) - 2.5) * PI / 2}, edges.size() + 1, 0});
    } else {
      edges.push_back({Arc{a, double(radius(rng)), 0, profile::FULL_TURN}, edges.size() + 1, 0});
    }
  }
  return edges;
}

TEST(ArrangeSplit, MatchesThePlainSplitOnRandomSketches) {
  std::mt19937 rng(54);
  std::size_t simple = 0, pieces = 0;
  for (int round = 0; round < 60; ++round) {
    // Sizes run from 2 to 10 edges.
    const auto edges = random_sketch(rng, 2 + static_cast<std::size_t>(round % 9));
    // Linking entities 1 and 3 brings the choice between linked and unlinked duplicates into play.
    const std::set<std::uint64_t> linked{1, 3};
    const SplitPieces got = split_pieces(edges, linked, TOL);
    // Whole results are compared, including curves and order, so the plain form has to make the
    // same choices between equal candidates.
    EXPECT_EQ(got, plain_split(edges, linked)) << "round " << round;
    simple += got.simple.size();
    pieces += got.pieces.size();
  }
  // Without these lower limits the comparison could pass while one of the two outcomes hardly ever
  // occurred.
  EXPECT_GT(simple, 10u);
  EXPECT_GT(pieces, 200u);
}

// Compares three helpers with direct loops over all pairs: branch marks, groups of touching ends,
// and points in boxes.
TEST(ArrangeSplit, GridStepsMatchAllPairs) {
  std::mt19937 rng(55);
  std::uniform_real_distribution<double> u(-3, 3);
  for (int round = 0; round < 40; ++round) {
    auto edges = random_sketch(rng, 3 + static_cast<std::size_t>(round % 12));
    // Ends nudged within and just beyond the tolerance of each other.
    for (auto& e : edges) {
      // Shifts line ends by up to 1.5 tolerances in x, so ends that shared a lattice point now
      // fall on both sides of the limit.
      if (auto* l = std::get_if<Line>(&e.curve.kind)) l->end = l->end + Vec2{u(rng) * TOL / 2, 0};
    }
    // Ends 2k and 2k + 1 belong to edge k. A full circle fills its two places with NaN to keep
    // that numbering, and since comparisons with NaN are false, such an end is near nothing.
    std::vector<Vec2> ends;
    for (const auto& e : edges) {
      const bool circle = e.curve.full_circle();
      ends.push_back(circle ? Vec2{NAN, NAN} : e.curve.evaluate(0));
      ends.push_back(circle ? Vec2{NAN, NAN} : e.curve.evaluate(1));
    }
    const auto near = [&](Vec2 p, Vec2 q) { return p.distance(q) <= TOL; };
    // Branch marks.
    std::vector<bool> marks(edges.size(), false);
    for (std::size_t k = 0; k < edges.size(); ++k) {
      if (edges[k].curve.full_circle()) continue;
      for (const std::size_t s : {2 * k, 2 * k + 1}) {
        // An end is counted as near itself, so 3 means that two others meet it.
        if (std::count_if(ends.begin(), ends.end(), [&](Vec2 q) { return near(ends[s], q); }) >= 3) marks[k] = true;
      }
    }
    EXPECT_EQ(profile::steps::branched(edges, TOL), marks) << round;
    // Groups, breadth first with neighbours ascending.
    std::vector<std::vector<std::size_t>> groups;
    std::vector<bool> grouped(edges.size(), false);
    for (std::size_t s = 0; s < edges.size(); ++s) {
      if (grouped[s]) continue;
      grouped[s] = true;
      std::vector<std::size_t> g{s};
      // The group serves as its own queue: it grows while q walks along it. A full circle stops
      // the loop at once and stays a group of its own.
      for (std::size_t q = 0; q < g.size() && !edges[s].curve.full_circle(); ++q) {
        for (std::size_t j = 0; j < edges.size(); ++j) {
          if (grouped[j] || edges[j].curve.full_circle()) continue;
          bool touch = false;
          // Tries all four pairings of the two edges' ends.
          for (const std::size_t a : {2 * g[q], 2 * g[q] + 1})
            for (const std::size_t b : {2 * j, 2 * j + 1}) touch = touch || near(ends[a], ends[b]);
          if (touch) grouped[j] = true, g.push_back(j);
        }
      }
      groups.push_back(g);
    }
    // The order inside each group is compared too, so the helper must visit edges in this same
    // breadth-first order.
    EXPECT_EQ(profile::steps::end_groups(edges, TOL), groups) << round;
    // Points in boxes.
    std::vector<Box> boxes;
    for (const auto& e : edges) boxes.push_back(profile::steps::grown(e.curve.bounds(), TOL));
    const auto in_boxes = profile::steps::points_in_boxes(boxes, ends);
    for (std::size_t b = 0; b < boxes.size(); ++b) {
      std::vector<std::size_t> want;
      for (std::size_t p = 0; p < ends.size(); ++p) {
        // The borders belong to the box. The NaN ends of full circles fail these comparisons and
        // so lie in no box.
        if (boxes[b].min.x <= ends[p].x && ends[p].x <= boxes[b].max.x && boxes[b].min.y <= ends[p].y &&
            ends[p].y <= boxes[b].max.y)
          want.push_back(p);
      }
      EXPECT_EQ(in_boxes[b], want) << round;
    }
  }
}

}  // namespace
}  // namespace ombric_sketch::arrange
