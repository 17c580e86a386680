// Path chaining of sketch curves: start choice near a point or at the first free end, meeting distances, the
// branch and pieces-left-over sentences, segment tags, and shuffled polylines chained back to their order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "ombric_part/path.hpp"

namespace ombric_part::path_chain_tests {
namespace {

using cadkernel::math::Vec3;
using ombric_sketch::plane::SketchPlane;
using ombric_sketch::profile::Curve2;
using ombric_sketch::profile::ProfileEdge;
using ombric_sketch::profile::Vec2;

ProfileEdge chain_line(double x0, double y0, double x1, double y1, std::uint64_t id, std::uint32_t piece = 0) {
  return ProfileEdge{Curve2::Line{{x0, y0}, {x1, y1}}, id, piece};
}

// The plane z = 5 with sketch x along world y and sketch y along -x: placement must be used, not copied.
SketchPlane chain_plane() { return *SketchPlane::new_({0, 0, 5}, {0, 0, 1}, {0, 1, 0}); }
Vec3 chain_placed(Vec2 p) { return {-p.y, p.x, 5.0}; }

std::vector<std::uint64_t> chain_ids(const std::vector<ProfileEdge>& edges) {
  std::vector<std::uint64_t> ids;
  for (const auto& e : edges) ids.push_back(e.entity);
  return ids;
}

const std::string CHAIN_RULE = "a path is one chain of curves, each starting where the one before it ends";

TEST(PathChain, StartsAtTheFirstFreeEndOrTheEndNearestThePoint) {
  // Middle, last drawn backwards, first.
  const std::vector<ProfileEdge> mixed{chain_line(1, 0, 2, 0, 2), chain_line(3, 0, 2, 0, 3),
                                       chain_line(0, 0, 1, 0, 1)};
  const auto plane = chain_plane();
  const auto k = path::kernel_chain(mixed, plane);
  ASSERT_TRUE(k) << k.error();
  // last, middle reversed, first reversed: from (3, 0) to (0, 0).
  ASSERT_EQ(k->segments.size(), 3u);
  EXPECT_EQ(k->tags, (std::vector<std::uint64_t>{13, 12, 11}));
  const auto first = k->segments.front().to_curve(k->frame);
  EXPECT_LT(first.curve.eval(first.t0).distance(chain_placed({3, 0})), 1e-12);

  const auto near_first = path::ordered(mixed, plane, chain_placed({-0.1, 0.2}));
  ASSERT_TRUE(near_first) << near_first.error();
  EXPECT_EQ(chain_ids(*near_first), (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(near_first->back().curve.evaluate(1.0).x, 3.0);  // the last line reversed
  const auto joined = path::chain(mixed, plane, chain_placed({-0.1, 0.2}));
  ASSERT_TRUE(joined) << joined.error();
  EXPECT_LT(joined->point(joined->t0()).distance(chain_placed({0, 0})), 1e-12);
  EXPECT_LT(joined->point(joined->t1()).distance(chain_placed({3, 0})), 1e-12);
  EXPECT_LT(joined->point(0.5 * (joined->t0() + joined->t1())).distance(chain_placed({1.5, 0})), 1e-9);
}

TEST(PathChain, ClosedLoopsStartAtCurveZeroOrTheNearestEnd) {
  const std::vector<ProfileEdge> square{chain_line(0, 0, 1, 0, 1), chain_line(1, 0, 1, 1, 2),
                                        chain_line(1, 1, 0, 1, 3), chain_line(0, 1, 0, 0, 4)};
  const auto plane = chain_plane();
  const auto k = path::ordered(square);
  ASSERT_TRUE(k);
  EXPECT_EQ(chain_ids(*k), (std::vector<std::uint64_t>{1, 2, 3, 4}));
  // (0, 1) is curve 2's end and curve 3's start: the end of curve 2 comes first, so curve 2 runs reversed.
  const auto near = path::ordered(square, plane, chain_placed({0, 1.01}));
  ASSERT_TRUE(near);
  EXPECT_EQ(chain_ids(*near), (std::vector<std::uint64_t>{3, 2, 1, 4}));
  EXPECT_EQ(near->front().curve.evaluate(0.0).x, 0.0);
  EXPECT_EQ(near->front().curve.evaluate(0.0).y, 1.0);

  // A circle is one closed curve, started forward.
  const std::vector<ProfileEdge> circle{{Curve2::Arc{{0, 0}, 2.0, 0.0, 2.0 * std::numbers::pi}, 9, 0}};
  const auto round = path::chain(circle, plane, chain_placed({-5, -5}));
  ASSERT_TRUE(round) << round.error();
  EXPECT_LT(round->point(round->t0()).distance(chain_placed({2, 0})), 1e-12);
  EXPECT_LT(round->point(0.25 * (3 * round->t0() + round->t1())).distance(chain_placed({0, 2})), 1e-9);
}

TEST(PathChain, MeetingDistancesBranchesAndPiecesLeftOver) {
  struct Gap {
    double dy;
    bool meets;
  };
  for (const Gap g : {Gap{1e-5, false}, Gap{9.9e-6, true}, Gap{9.999999999999999e-6, true}}) {
    const std::vector<ProfileEdge> two{chain_line(0, 0, 1, 0, 1), chain_line(1, g.dy, 1, 1, 2)};
    const auto k = path::ordered(two);
    EXPECT_EQ(k.has_value(), g.meets) << g.dy;
    if (!g.meets) {
      EXPECT_EQ(k.error(), "the curves don't join up: 1 of them is not connected to the rest; " + CHAIN_RULE);
    }
  }
  // Ends that meet here but not in the kernel's own join test: the kernel's sentence is passed on.
  const std::vector<ProfileEdge> near_gap{chain_line(0, 0, 1, 0, 1), chain_line(1, 9.9e-6, 1, 1, 2)};
  EXPECT_EQ(path::kernel_chain(near_gap, chain_plane()).error(), "invalid profile: chain: gap after segment 0");
  const std::vector<ProfileEdge> three_apart{chain_line(0, 0, 1, 0, 1), chain_line(5, 0, 6, 0, 2),
                                             chain_line(8, 0, 9, 0, 3)};
  EXPECT_EQ(path::chain(three_apart, chain_plane(), {0, 0, 0}).error(),
            "the curves don't join up: 2 of them are not connected to the rest; " + CHAIN_RULE);
  // A T, and a T with a separate piece too: the branch is reported.
  std::vector<ProfileEdge> tee{chain_line(0, 0, 1, 0, 1), chain_line(1, 0, 2, 0, 2), chain_line(1, 0, 1, 1, 3)};
  EXPECT_EQ(path::kernel_chain(tee, chain_plane()).error(), "the curves branch where three meet; " + CHAIN_RULE);
  tee.push_back(chain_line(7, 7, 8, 8, 4));
  EXPECT_EQ(path::chain(tee, chain_plane(), {0, 0, 0}).error(), "the curves branch where three meet; " + CHAIN_RULE);
  EXPECT_EQ(path::kernel_chain({}, chain_plane()).error(), "the sketch has no curves");

  // A lollipop: a tail into a loop of three lines is chained whole, around the loop back to the junction.
  const std::vector<ProfileEdge> lollipop{chain_line(1, 1, 1, -1, 3), chain_line(-1, 0, 0, 0, 1),
                                          chain_line(0, 0, 1, 1, 2), chain_line(1, -1, 0, 0, 4)};
  const auto whole = path::ordered(lollipop);
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_EQ(chain_ids(*whole), (std::vector<std::uint64_t>{1, 2, 3, 4}));
}

TEST(PathChain, SegmentsCarryTheirEntityAndPieceTags) {
  const std::vector<ProfileEdge> two{chain_line(0, 0, 1, 0, 7, 0), chain_line(1, 0, 2, 0, 7, 1)};
  const auto k = path::kernel_chain(two, chain_plane());
  ASSERT_TRUE(k) << k.error();
  EXPECT_EQ(k->tags, (std::vector<std::uint64_t>{17, 3962976613221865488ULL}));
}

// Open polylines shuffled and partly reversed chain back to their point sequence, or its reverse; started
// near a random vertex's end, the chain starts at the free end nearer to it.
TEST(PathChain, ShuffledPolylinesChainBackInOrder) {
  std::mt19937_64 random(117);
  std::uniform_real_distribution<double> step(0.5, 3.0);
  std::uniform_real_distribution<double> turn(-2.5, 2.5);
  const auto plane = chain_plane();
  for (int trial = 0; trial < 200; ++trial) {
    const std::size_t n = 2 + random() % 49;
    std::vector<Vec2> points{{0, 0}};
    double heading = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      heading += turn(random);
      const double l = step(random);
      points.push_back({points.back().x + l * std::cos(heading), points.back().y + l * std::sin(heading)});
    }
    // Points that come back within the meeting distance of an earlier one would branch; skip such walks.
    bool clear = true;
    for (std::size_t i = 0; i < points.size() && clear; ++i) {
      for (std::size_t j = i + 1; j < points.size(); ++j) {
        if (std::hypot(points[i].x - points[j].x, points[i].y - points[j].y) < 1e-3) clear = false;
      }
    }
    if (!clear) continue;
    std::vector<ProfileEdge> edges;
    for (std::size_t i = 0; i < n; ++i) {
      if (random() % 2 == 0) {
        edges.push_back(chain_line(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, i));
      } else {
        edges.push_back(chain_line(points[i + 1].x, points[i + 1].y, points[i].x, points[i].y, i));
      }
    }
    std::shuffle(edges.begin(), edges.end(), random);
    const bool from_end = random() % 2 == 0;
    const Vec2 near = from_end ? points.back() : points.front();
    const auto got = path::ordered(edges, plane, chain_placed({near.x + 0.01, near.y}));
    ASSERT_TRUE(got) << got.error();
    ASSERT_EQ(got->size(), n);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t at = from_end ? n - i : i;
      const Vec2 p = (*got)[i].curve.evaluate(0.0);
      EXPECT_EQ(p.x, points[at].x) << trial << " " << i;
      EXPECT_EQ(p.y, points[at].y) << trial << " " << i;
    }
    const auto plain = path::ordered(edges);
    ASSERT_TRUE(plain);
    const Vec2 s = plain->front().curve.evaluate(0.0);
    const bool forward = s.x == points.front().x && s.y == points.front().y;
    for (std::size_t i = 0; i < n; ++i) {
      const Vec2 p = (*plain)[i].curve.evaluate(0.0);
      EXPECT_EQ(p.x, points[forward ? i : n - i].x);
    }
  }
}

}  // namespace
}  // namespace ombric_part::path_chain_tests
