// NURBS construction from hostile numbers: wrapping sizes, subnormal spans, values at the ends of the double
// range. Every input is refused with a sentence or gives a curve or surface whose answers are finite.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/knot.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "fuzz/drivers.hpp"
#include "support/numbers.hpp"

namespace {

using cadkernel::geom::nurbs::curve::NurbsCurve;
using cadkernel::geom::nurbs::surface::NurbsSurface;
using cadkernel::math::Vec3;
using V = std::vector<double>;
using P = std::vector<Vec3>;
namespace knot = cadkernel::geom::nurbs::knot;

using cadkernel::support::NaN;
constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double DENORM = std::numeric_limits<double>::denorm_min();
constexpr double NEAR_MAX = 1e308;
const double EXTREMES[] = {0.0, -0.0, 1.0, -1.0, NaN, INF, -INF, DENORM, -DENORM, 1e-300, NEAR_MAX, -NEAR_MAX, 1e30, 1e-15, 1e15};

// The curve's answers when it is accepted; the refusal otherwise.
std::string outcome(std::size_t degree, V knots, P ctrl, V weights) {
  const auto c = NurbsCurve::new_(degree, std::move(knots), std::move(ctrl), std::move(weights));
  if (!c) return "refused: " + c.error();
  const std::string problem = fuzz::check_curve(*c);
  return problem.empty() ? "ok" : problem;
}

TEST(NurbsHostile, CurveReproductions) {
  // A degree that wraps the knot count used to read outside the knot vector.
  EXPECT_EQ(outcome(SIZE_MAX, {0.0}, {{0, 0, 0}}, {1.0}), "refused: degree must be at most 32");
  EXPECT_EQ(outcome(SIZE_MAX - 1, {0.0, 1.0}, {{0, 0, 0}, {1, 0, 0}}, {1.0, 1.0}), "refused: degree must be at most 32");
  // A subnormal span evaluated to NaN.
  EXPECT_EQ(outcome(1, {0, 0, DENORM, DENORM}, {{0, 0, 0}, {1, 0, 0}}, {1, 1}),
            "refused: non-empty knot spans must be at least 1e-50 long");
  // Spans the limits allow evaluate finitely even at the largest coordinates and weight ratios.
  EXPECT_EQ(outcome(3, {0, 0, 0, 0, 1e-50, 2e-50, 4e-50, 4e-50, 4e-50, 4e-50},
                    {{0, 0, 0}, {1e30, 0, 0}, {0, 1e30, 0}, {0, 0, 1e30}, {-1e30, 0, 0}, {0, -1e30, 1e30}},
                    {1e15, 1e-15, 1e15, 1e-15, 1e15, 1e-15}),
            "ok");
  EXPECT_EQ(outcome(1, {0, 0, 1, 1}, {{-NEAR_MAX, 0, 0}, {NEAR_MAX, 0, 0}}, {1, 1}),
            "refused: control point coordinates must be between -1e30 and 1e30");
  EXPECT_EQ(outcome(1, {0, 0, 1, 1}, {{0, 0, 0}, {1, 0, 0}}, {1e-308, 1e308}), "refused: weights must be between 1e-15 and 1e15");
}

TEST(NurbsHostile, ExtremeValuesInEverySlotOfACurve) {
  const V knots{0, 0, 0, 0.5, 1, 1, 1};
  const P ctrl{{0, 0, 0}, {1, 2, 0}, {3, 2, 1}, {4, 0, 0}};
  const V weights{1, 2, 0.5, 1};
  ASSERT_EQ(outcome(2, knots, ctrl, weights), "ok");
  for (const double x : EXTREMES) {
    for (std::size_t i = 0; i < knots.size(); ++i) {
      V k = knots;
      k[i] = x;
      const std::string r = outcome(2, k, ctrl, weights);
      EXPECT_TRUE(r == "ok" || r.starts_with("refused: ")) << "knot " << i << " = " << x << ": " << r;
    }
    for (std::size_t i = 0; i < ctrl.size(); ++i) {
      for (int axis = 0; axis < 3; ++axis) {
        P c = ctrl;
        (axis == 0 ? c[i].x : axis == 1 ? c[i].y : c[i].z) = x;
        const std::string r = outcome(2, knots, c, weights);
        EXPECT_TRUE(r == "ok" || r.starts_with("refused: ")) << "point " << i << " = " << x << ": " << r;
      }
      V w = weights;
      w[i] = x;
      const std::string r = outcome(2, knots, ctrl, w);
      EXPECT_TRUE(r == "ok" || r.starts_with("refused: ")) << "weight " << i << " = " << x << ": " << r;
    }
    // The whole knot vector scaled to the extreme: subnormal, huge or degenerate domains.
    V scaled = knots;
    for (double& k : scaled) k *= x;
    const std::string r = outcome(2, scaled, ctrl, weights);
    EXPECT_TRUE(r == "ok" || r.starts_with("refused: ")) << "knots scaled by " << x << ": " << r;
  }
  for (const std::size_t degree : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{33}, SIZE_MAX / 2,
                                   SIZE_MAX - 7, SIZE_MAX}) {
    const std::string r = outcome(degree, knots, ctrl, weights);
    EXPECT_TRUE(r == "ok" || r.starts_with("refused: ")) << "degree " << degree << ": " << r;
  }
}

TEST(NurbsHostile, SurfaceReproductionsAndExtremes) {
  using cadkernel::geom::nurbs::surface::Net;
  using cadkernel::geom::nurbs::surface::WeightNet;
  const auto outcome = [](std::size_t du, std::size_t dv, V ku, V kv, Net ctrl, WeightNet w) {
    const auto s = NurbsSurface::new_(du, dv, std::move(ku), std::move(kv), std::move(ctrl), std::move(w));
    if (!s) return "refused: " + s.error();
    const std::string problem = fuzz::check_surface(*s);
    return problem.empty() ? std::string("ok") : problem;
  };
  const V k{0, 0, 1, 1};
  const Net net{{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 1}}};
  const WeightNet w{{1, 1}, {1, 2}};
  EXPECT_EQ(outcome(1, 1, k, k, net, w), "ok");
  EXPECT_EQ(outcome(SIZE_MAX, 1, {0.0}, k, {{{0, 0, 0}, {1, 0, 0}}}, {{1, 1}}), "refused: u: degree must be at most 32");
  EXPECT_EQ(outcome(1, 1, k, {0, 0, 1e-320, 1e-320}, net, w), "refused: v: non-empty knot spans must be at least 1e-50 long");
  for (const double x : EXTREMES) {
    for (std::size_t i = 0; i < 4; ++i) {
      V ku = k;
      ku[i] = x;
      const std::string rk = outcome(1, 1, ku, k, net, w);
      EXPECT_TRUE(rk == "ok" || rk.starts_with("refused: ")) << "knot " << i << " = " << x << ": " << rk;
      Net n = net;
      n[i / 2][i % 2].z = x;
      const std::string rp = outcome(1, 1, k, k, n, w);
      EXPECT_TRUE(rp == "ok" || rp.starts_with("refused: ")) << "point " << i << " = " << x << ": " << rp;
      WeightNet ww = w;
      ww[i / 2][i % 2] = x;
      const std::string rw = outcome(1, 1, k, k, net, ww);
      EXPECT_TRUE(rw == "ok" || rw.starts_with("refused: ")) << "weight " << i << " = " << x << ": " << rw;
    }
  }
}

TEST(NurbsHostile, LengthOfStationarySpans) {
  // A rational line standing still: exactly 0, without halving to the full depth on rounding noise.
  const auto still = NurbsCurve::new_(1, {0, 0, 1, 1}, {{1, 2, 3}, {1, 2, 3}}, {1, 3}).value();
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(still.length(0, 1), 0.0);
  // A pause between two moving spans adds nothing.
  const auto pause =
      NurbsCurve::new_(1, {0, 0, 1, 2, 3, 3}, {{0, 0, 0}, {3, 4, 0}, {3, 4, 0}, {3, 4, 12}}, {1, 2, 0.5, 1}).value();
  EXPECT_NEAR(pause.length(0, 3), 17.0, 1e-12);
  EXPECT_NEAR(pause.length(1, 2), 0.0, 0.0);
  // A nearly stationary cubic (control points within rounding of each other) stays cheap.
  const auto nearly = NurbsCurve::new_(3, {0, 0, 0, 0, 1, 1, 1, 1},
                                       {{1, 1, 1}, {1 + 1e-15, 1, 1}, {1, 1 + 1e-15, 1}, {1, 1, 1 + 2e-16}},
                                       {1, 7, 0.1, 3})
                          .value();
  EXPECT_LT(nearly.length(0, 1), 1e-11);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
}

TEST(NurbsHostile, LengthNeverBelowTheInscribedPolygon) {
  // A middle weight 1e30 times the end ones makes the curve run to the middle point and out again within
  // a sliver of the domain, between the quadrature nodes: the length is that of the control polygon.
  const auto spike = NurbsCurve::new_(2, {0, 0, 0, 1, 1, 1}, {{-1e3, 0, 0}, {0, 1e3, 0}, {1e3, 0, 0}}, {1e-15, 1e15, 1e-15})
                         .value();
  double polygon = 0.0;
  Vec3 prev = spike.point(0.0);
  for (int i = 1; i <= 4096; ++i) {
    const Vec3 q = spike.point(i / 4096.0);
    polygon += prev.distance(q);
    prev = q;
  }
  EXPECT_GE(spike.length(0, 1), polygon * (1 - 1e-12));
  EXPECT_NEAR(spike.length(0, 1), 2e3 * std::sqrt(2.0), 1e-6);
}

}  // namespace
