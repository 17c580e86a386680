// Selections split into chains of lines and arcs: order, direction, closure and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "ombric_sketch/model.hpp"
#include "ombric_sketch/offset.hpp"
#include "sketch_support.hpp"

namespace ombric_sketch::model {
namespace {

using offset::Chain;
using offset::Step;
using testing::add;
using Ids = std::vector<std::uint64_t>;

// Reports a refusal with its message and then falls back to an empty list, so the comparison in
// the caller still runs. The message is read only when the expectation fails.
std::vector<Chain> chains_of(const Sketch& s, const Ids& ids) {
  auto r = s.chains(ids);
  EXPECT_TRUE(r) << r.error();
  return r.value_or(std::vector<Chain>{});
}

TEST(OffsetChains, EndsJoinWithinTheSamePlaceToleranceOrByRelation) {
  Sketch s;
  const auto a = s.add_line(0, 0, 1, 0);
  const auto b = s.add_line(1 + 5e-7, 0, 2, 0);
  const auto c = s.add_line(2 + 2e-6, 0, 3, 0);
  // The gap between a and b is 5e-7 and joins; the gap between b and c is 2e-6 and does not.
  EXPECT_EQ(chains_of(s, {a, b}), (std::vector<Chain>{{{{a, false}, {b, false}}, false}}));
  EXPECT_EQ(chains_of(s, {b, c}), (std::vector<Chain>{{{{b, false}}, false}, {{{c, false}}, false}}));
  // A relation joins ends wherever they lie.
  const auto far = s.add_line(50, 50, 60, 60);
  // The id arithmetic relies on add_line numbering the two end points just before the line: c - 1
  // is the end of c and far - 2 the start of far.
  ASSERT_TRUE(s.add_constraint(Constraint::Coincident{c - 1, far - 2}));
  EXPECT_EQ(chains_of(s, {far, c}), (std::vector<Chain>{{{{c, false}, {far, false}}, false}}));
}

TEST(OffsetChains, ClosedTriangleStartsAtItsLowestIdForward) {
  Sketch s;
  for (const Vec2 p : {Vec2{0, 0}, Vec2{10, 0}, Vec2{0, 10}}) s.add_point(p.x, p.y);  // 1, 2, 3
  s.entities.insert(4, Entity::Line{1, 2});
  s.entities.insert(7, Entity::Line{3, 2});
  s.entities.insert(9, Entity::Line{3, 1});
  // The selection is out of order and names 4 twice; neither may show in the chain.
  EXPECT_EQ(chains_of(s, {9, 4, 7, 4}), (std::vector<Chain>{{{{4, false}, {7, true}, {9, false}}, true}}));
}

TEST(OffsetChains, OpenChainStartsAtTheFreeEndOfTheFirstEndPiece) {
  // p1 - p2 - p3 - p4 with the middle line lowest; the lower end piece (6) has its free end as its end.
  Sketch s;
  for (int i = 0; i < 4; ++i) s.add_point(10.0 * i, 0);  // 1..4
  s.entities.insert(5, Entity::Line{2, 3});
  s.entities.insert(6, Entity::Line{3, 4});
  s.entities.insert(7, Entity::Line{1, 2});
  EXPECT_EQ(chains_of(s, {5, 6, 7}), (std::vector<Chain>{{{{6, true}, {5, true}, {7, true}}, false}}));
  // Arcs join by their start and end, never their centre.
  const auto arc = s.add_arc(20, 0, 30, 0, 20, 10);  // from p4's position, centred on p3's
  EXPECT_EQ(chains_of(s, {arc, 6}), (std::vector<Chain>{{{{6, false}, {arc, false}}, false}}));
}

TEST(OffsetChains, CirclesStandAloneAndChainsAreOrderedBySmallestId) {
  Sketch s;
  const auto l1 = s.add_line(0, 0, 1, 0);
  const auto circle = s.add_circle(5, 5, 1);
  const auto l2 = s.add_line(20, 0, 21, 0);
  const auto l3 = s.add_line(1, 0, 1, 1);
  // A circle is a closed chain of one step. The chain of l1 comes first by its smallest id,
  // although its other member l3 has the highest id of all.
  EXPECT_EQ(
      chains_of(s, {l2, l3, circle, l1}),
      (std::vector<Chain>{{{{l1, false}, {l3, false}}, false}, {{{circle, false}}, true}, {{{l2, false}}, false}}));
}

TEST(OffsetChains, Refusals) {
  Sketch s;
  const auto circle = s.add_circle(0, 0, 1);
  const auto spline = testing::must(s.add_spline(1, {0, 0, 1, 1}, {{0, 0}, {5, 5}}));
  const auto ellipse = testing::must(s.add_ellipse({0, 0}, {4, 0}, 2));
  const auto anchor = s.add_point(0, 0);
  const auto text = add(s, Entity::Text{"A", "Inter", {}, anchor, 0.0, 3.0});
  // A T: three lines at one point.
  const auto t1 = s.add_line(100, 0, 110, 0);
  const auto t2 = s.add_line(110, 0, 120, 0);
  const auto t3 = s.add_line(110, 0, 110, 10);
  const struct {
    Ids ids;
    std::string message;
  } cases[] = {
      {{circle, spline}, "Offset a spline on its own (it stays a spline)"},
      {{ellipse, circle}, "Offset an ellipse on its own (it becomes a spline)"},
      {{text}, "Text cannot be offset"},
      {{t1, t2, t3}, "Offset needs unbranched chains"},
      // The lowest offending id decides, before any branch test.
      {{t1, t2, t3, 99999, text}, "Text cannot be offset"},
      {{t1, t2, t3, 99999}, "Unknown entity 99999"},
      {{ellipse, spline}, "Offset a spline on its own (it stays a spline)"},
  };
  // Texts and splines are judged by id, not by place in the selection: the text was made long
  // before id 99999 would be reached, and the spline before the ellipse, so their messages win.
  for (const auto& c : cases) {
    const auto r = s.chains(c.ids);
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error(), c.message);
  }
  // A piece whose two ends share a class counts twice.
  Sketch loop;
  const auto zero = loop.add_line(0, 0, 0, 0);
  // Both ends of a line without length lie in one place, which makes it a closed chain by itself.
  EXPECT_EQ(chains_of(loop, {zero}), (std::vector<Chain>{{{{zero, false}}, true}}));
  const auto tail = loop.add_line(0, 0, 5, 0);
  // The tail adds a third end at that place, and three ends meeting there make a branch.
  EXPECT_EQ(loop.chains(Ids{zero, tail}).error(), "Offset needs unbranched chains");
}

// Random disjoint polylines and loops, drawn with random line directions and id order: the chains must
// be exactly those polylines, each step starting where the previous one ended.
TEST(OffsetChains, RandomPolylinesComeBackWhole) {
  std::mt19937_64 rng(11);
  for (int round = 0; round < 60; ++round) {
    Sketch s;
    struct Segment {
      Vec2 a, b;
      int poly;
    };
    std::vector<Segment> segments;
    std::vector<bool> closed;
    const int polys = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < polys; ++k) {
      const bool loop = rng() % 2 == 0;
      // Open polylines get 1 to 5 sides and loops 3 to 7, as a loop of lines needs at least three.
      const int n = (loop ? 3 : 1) + static_cast<int>(rng() % 5);
      std::vector<Vec2> v;
      // A polyline starts 100 further along x than the one before and is at most 49 long, so
      // different ones cannot touch. The alternating y gives neighbouring sides different
      // directions.
      for (int i = 0; i <= n; ++i) v.push_back({100.0 * k + 7.0 * i, (i % 2) * 3.0 + k});
      if (loop) v.back() = v.front();
      for (int i = 0; i < n; ++i) segments.push_back({v[i], v[i + 1], k});
      closed.push_back(loop);
    }
    // Shuffling before the lines are added makes their ids independent of their order along the
    // polyline.
    std::shuffle(segments.begin(), segments.end(), rng);
    Ids ids;
    std::map<std::uint64_t, int> poly_of;
    for (auto& g : segments) {
      if (rng() % 2 == 0) std::swap(g.a, g.b);
      ids.push_back(s.add_line(g.a.x, g.a.y, g.b.x, g.b.y));
      poly_of[ids.back()] = g.poly;
    }
    const auto result = chains_of(s, ids);
    ASSERT_EQ(result.size(), static_cast<std::size_t>(polys));
    std::uint64_t last_smallest = 0;
    for (const Chain& c : result) {
      const int k = poly_of.at(c.steps.front().entity);
      EXPECT_EQ(c.closed, closed[k]);
      std::set<std::uint64_t> seen;
      std::optional<Vec2> at;
      std::optional<Vec2> first;
      for (const Step& step : c.steps) {
        EXPECT_EQ(poly_of.at(step.entity), k);
        seen.insert(step.entity);
        // The stored ends are swapped for a reversed step, so a and b are the ends in walking
        // order.
        auto [a, b] = *s.line(step.entity);
        if (step.reversed) std::swap(a, b);
        if (at) {
          // Exact equality works because adjoining segments were made from the same vertex values.
          EXPECT_EQ(a, *at);
        }
        if (!first) first = a;
        at = b;
      }
      EXPECT_EQ(c.closed, *at == *first);
      // Together with the polyline check on each step, the count shows that no segment was left
      // out.
      EXPECT_EQ(static_cast<int>(seen.size()), static_cast<int>(std::ranges::count(segments, k, &Segment::poly)));
      // The chains must come in ascending order of their smallest ids; starting from 0 lets the
      // first one pass.
      EXPECT_LT(last_smallest, *seen.begin());
      last_smallest = *seen.begin();
    }
  }
}

}  // namespace
}  // namespace ombric_sketch::model
