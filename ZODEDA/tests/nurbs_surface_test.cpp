// NURBS surfaces: construction checks, evaluation against independent forms, derivatives against finite
// differences, normals, collapsed sides, edits, point inversion and line intersection.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <random>
#include <set>
#include <thread>
#include <tuple>

#include "alloc_count.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/intersect.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/knot.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "../src/geom/nurbs/surface_eval.hpp"

namespace {

using cadkernel::geom::nurbs::Hp;
using cadkernel::geom::nurbs::surface::Net;
using cadkernel::geom::nurbs::surface::NurbsSurface;
using cadkernel::geom::nurbs::surface::WeightNet;
using cadkernel::math::Vec3;
namespace knot = cadkernel::geom::nurbs::knot;

NurbsSurface make(std::size_t p, std::size_t q, std::vector<double> ku, std::vector<double> kv, Net ctrl, WeightNet w) {
  auto s = NurbsSurface::new_(p, q, std::move(ku), std::move(kv), std::move(ctrl), std::move(w));
  if (!s) throw std::runtime_error(s.error());
  return std::move(*s);
}

WeightNet ones(std::size_t nu, std::size_t nv) { return WeightNet(nu, std::vector<double>(nv, 1.0)); }

// A height field over [0, nu - 1] × [0, nv - 1] with clamped uniform knots; z and weights from rng.
NurbsSurface random_field(std::mt19937_64& rng, std::size_t p, std::size_t q, std::size_t nu, std::size_t nv,
                          double bump = 0.3, bool rational = true) {
  std::uniform_real_distribution<double> z(-bump, bump);
  std::uniform_real_distribution<double> w(0.6, 1.8);
  Net ctrl(nu, std::vector<Vec3>(nv));
  WeightNet weights = ones(nu, nv);
  for (std::size_t i = 0; i < nu; ++i) {
    for (std::size_t j = 0; j < nv; ++j) {
      ctrl[i][j] = {double(i), double(j), z(rng)};
      if (rational) weights[i][j] = w(rng);
    }
  }
  return make(p, q, knot::clamped_uniform(p, nu), knot::clamped_uniform(q, nv), std::move(ctrl), std::move(weights));
}

// A full cylinder of radius 1 about z, height 1: exact circle (nine points, degree 2) in u, a line in v.
NurbsSurface cylinder() {
  const double h = std::sqrt(0.5);
  const Vec3 circle[] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {-1, 1, 0}, {-1, 0, 0}, {-1, -1, 0}, {0, -1, 0}, {1, -1, 0}, {1, 0, 0}};
  const double cw[] = {1, h, 1, h, 1, h, 1, h, 1};
  Net ctrl;
  WeightNet weights;
  for (int i = 0; i < 9; ++i) {
    ctrl.push_back({circle[i], circle[i] + Vec3{0, 0, 1}});
    weights.push_back({cw[i], cw[i]});
  }
  return make(2, 1, {0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1}, {0, 0, 1, 1}, std::move(ctrl), std::move(weights));
}

double point_gap(Vec3 a, Vec3 b) { return a.distance(b); }

TEST(NurbsSurfaceNew, MessagesInCheckOrder) {
  const Net grid{{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}}};
  const std::vector<double> good{0, 0, 1, 1};
  const std::vector<double> bad{0, 0, 1};  // wrong length
  struct Case {
    const char* name;
    std::vector<double> ku, kv;
    Net ctrl;
    WeightNet weights;
    std::string message;
  };
  const Case cases[] = {
      {"ragged net", bad, bad, {{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}}}, ones(2, 2),
       "control points and weights must form matching rectangular grids"},
      {"short weight net", good, good, grid, ones(1, 2), "control points and weights must form matching rectangular grids"},
      {"short weight row", good, good, grid, {{1, 1}, {1}}, "control points and weights must form matching rectangular grids"},
      {"bad v", good, bad, grid, ones(2, 2), "v: expected 4 knots, got 3"},
      {"both bad", bad, bad, grid, ones(2, 2), "u: expected 4 knots, got 3"},
      {"NaN point", good, good, {{{0, 0, NAN}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}}}, ones(2, 2), "control points must be finite"},
      {"infinite point", good, good, {{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, INFINITY, 0}}}, ones(2, 2),
       "control points must be finite"},
      {"negative zero weight", good, good, grid, {{1, 1}, {-0.0, 1}}, "weights must be finite and positive"},
      {"infinite weight", good, good, grid, {{1, INFINITY}, {1, 1}}, "weights must be finite and positive"},
      {"negative weight", good, good, grid, {{1, 1}, {1, -2}}, "weights must be finite and positive"},
      {"NaN weight", good, good, grid, {{NAN, 1}, {1, 1}}, "weights must be finite and positive"},
  };
  for (const auto& c : cases) {
    const auto s = NurbsSurface::new_(1, 1, c.ku, c.kv, c.ctrl, c.weights);
    ASSERT_FALSE(s.has_value()) << c.name;
    EXPECT_EQ(s.error(), c.message) << c.name;
  }
  const auto ok = NurbsSurface::new_(1, 1, good, good, grid, ones(2, 2));
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->samples().built(), nullptr);
}

TEST(NurbsSurfaceEval, ClampsAndHitsCornersOfAClampedNet) {
  std::mt19937_64 rng(11);
  const auto s = random_field(rng, 3, 2, 6, 5);
  const auto d = s.domain();
  EXPECT_EQ(s.eval(d.u.first - 1, d.v.second + 1), s.eval(d.u.first, d.v.second));
  const Vec3 corner = s.ctrl()[0].back();
  EXPECT_LT(point_gap(s.eval(d.u.first, d.v.second), corner), 1e-14);
  EXPECT_LT(point_gap(s.eval(d.u.second, d.v.first), s.ctrl().back()[0]), 1e-14);
  const auto [cu, cv] = s.clamp(NAN, 7.0);
  EXPECT_TRUE(std::isnan(cu));
  EXPECT_EQ(cv, d.v.second);
}

// Points and derivatives against a brute-force sum over every control point with the allocating basis.
TEST(NurbsSurfaceEval, AgreesWithTheDefinitionAndFiniteDifferences) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> unit(0.02, 0.98);
  for (int round = 0; round < 20; ++round) {
    const std::size_t p = 1 + round % 3, q = 1 + (round / 3) % 3;
    const auto s = random_field(rng, p, q, p + 1 + round % 4, q + 2);
    const auto dom = s.domain();
    for (int k = 0; k < 10; ++k) {
      const double u = dom.u.first + unit(rng) * (dom.u.second - dom.u.first);
      const double v = dom.v.first + unit(rng) * (dom.v.second - dom.v.first);
      Hp sum{};
      for (std::size_t i = 0; i < s.ctrl().size(); ++i) {
        for (std::size_t j = 0; j < s.ctrl()[0].size(); ++j) {
          // N(i) at u: the basis row of the span holding u, zero elsewhere.
          const std::size_t su = knot::find_span(s.knots_u(), p, u), sv = knot::find_span(s.knots_v(), q, v);
          if (i + p < su || i > su || j + q < sv || j > sv) continue;
          const double nu = knot::basis(s.knots_u(), p, su, u)[i + p - su];
          const double nv = knot::basis(s.knots_v(), q, sv, v)[j + q - sv];
          sum += s.h(i, j) * (nu * nv);
        }
      }
      EXPECT_LT(point_gap(s.eval(u, v), sum.point()), 1e-12);

      const double h = 1e-5;
      const auto t = s.derivs_n(2, u, v);
      const auto d = s.derivs(u, v);
      EXPECT_LT(point_gap(d.point, t[0][0]), 1e-12);
      EXPECT_LT(point_gap(d.du, t[1][0]), 1e-9);
      EXPECT_LT(point_gap(d.dv, t[0][1]), 1e-9);
      const Vec3 fu = (s.eval(u + h, v) - s.eval(u - h, v)) / (2 * h);
      const Vec3 fv = (s.eval(u, v + h) - s.eval(u, v - h)) / (2 * h);
      const double scale = 1.0 + t[1][0].length() + t[0][1].length();
      EXPECT_LT(point_gap(fu, t[1][0]), 1e-5 * scale);
      EXPECT_LT(point_gap(fv, t[0][1]), 1e-5 * scale);
      const Vec3 fuu = (s.derivs(u + h, v).du - s.derivs(u - h, v).du) / (2 * h);
      const Vec3 fuv = (s.derivs(u, v + h).du - s.derivs(u, v - h).du) / (2 * h);
      const Vec3 fvv = (s.derivs(u, v + h).dv - s.derivs(u, v - h).dv) / (2 * h);
      const double scale2 = 1.0 + t[2][0].length() + t[1][1].length() + t[0][2].length();
      EXPECT_LT(point_gap(fuu, t[2][0]), 1e-4 * scale2) << p << q;
      EXPECT_LT(point_gap(fuv, t[1][1]), 1e-4 * scale2) << p << q;
      EXPECT_LT(point_gap(fvv, t[0][2]), 1e-4 * scale2) << p << q;
      EXPECT_EQ(t[2][1], Vec3{});
      EXPECT_EQ(t[1][2], Vec3{});
      EXPECT_EQ(t[2][2], Vec3{});
    }
  }
}

// The first derivatives have their own fixed-size path: the same bits as the general table, on random
// rational nets of degrees 1 to 5, at random parameters, on knots and at the ends of the domain.
TEST(NurbsSurfaceEval, FirstDerivativesMatchTheGeneralTableBitForBit) {
  std::mt19937_64 rng(29);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int round = 0; round < 25; ++round) {
    const std::size_t p = 1 + round % 5, q = 1 + (round / 5) % 5;
    const auto s = random_field(rng, p, q, p + 1 + round % 3, q + 1 + round % 4);
    const auto dom = s.domain();
    std::vector<std::pair<double, double>> at{{dom.u.first, dom.v.first}, {dom.u.second, dom.v.second}};
    for (const double k : s.knots_u()) at.emplace_back(k, dom.v.first + unit(rng) * (dom.v.second - dom.v.first));
    for (int k = 0; k < 10; ++k)
      at.emplace_back(dom.u.first + unit(rng) * (dom.u.second - dom.u.first),
                      dom.v.first + unit(rng) * (dom.v.second - dom.v.first));
    for (const auto& [u, v] : at) {
      const auto d = s.derivs(u, v);
      const auto t = s.derivs_n(1, u, v);
      EXPECT_EQ(d.point, t[0][0]) << p << q << " at " << u << ", " << v;
      EXPECT_EQ(d.du, t[1][0]) << p << q << " at " << u << ", " << v;
      EXPECT_EQ(d.dv, t[0][1]) << p << q << " at " << u << ", " << v;
    }
  }
}

// The parameters a run is tried at, each way: past both ends of the domain, -0 and 0, every knot, and six at
// random inside.
std::pair<std::vector<double>, std::vector<double>> run_parameters(std::mt19937_64& rng, const NurbsSurface& s) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const auto dom = s.domain();
  const auto u_at = [&](double t) { return dom.u.first + t * (dom.u.second - dom.u.first); };
  const auto v_at = [&](double t) { return dom.v.first + t * (dom.v.second - dom.v.first); };
  std::vector<double> us{u_at(-0.5), -0.0, 0.0, u_at(1.5)}, vs{v_at(-0.5), -0.0, 0.0, v_at(1.5)};
  for (const double k : s.knots_u()) us.push_back(k);
  for (const double k : s.knots_v()) vs.push_back(k);
  for (int k = 0; k < 6; ++k) {
    us.push_back(u_at(unit(rng)));
    vs.push_back(v_at(unit(rng)));
  }
  return {us, vs};
}

// Every (u, v) of the two lists along u with v staying put, along v with u staying put, then both moving in a
// scrambled order.
template <class Check>
void sweep_runs(const std::vector<double>& us, const std::vector<double>& vs, const Check& check) {
  for (const double v : vs)
    for (const double u : us) check(u, v);
  for (const double u : us)
    for (const double v : vs) check(u, v);
  for (std::size_t n = 0; n < us.size() * vs.size(); ++n) check(us[n % us.size()], vs[(n * 7 / 3) % vs.size()]);
}

// A run of points that keeps the basis values and row sums of the last parameters gives eval's bits, whichever
// parameter stays put: along either side, across knots, outside the domain (clamped), at 0 and -0.
TEST(NurbsSurfaceEval, PointRunMatchesEvalBitForBit) {
  std::mt19937_64 rng(31);
  for (std::size_t shape = 0; shape < 25; ++shape) {
    const std::size_t p = 1 + shape / 5, q = 1 + shape % 5;
    // A few spans each way, so that runs cross knots.
    const auto s = random_field(rng, p, q, p + 2 + q % 3, q + 2 + p % 4);
    const auto [us, vs] = run_parameters(rng, s);
    cadkernel::geom::nurbs::surface::detail::PointRun run(s);
    const auto check = [&](double u, double v) {
      const Vec3 a = run(u, v), b = s.eval(u, v);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(a.x), std::bit_cast<std::uint64_t>(b.x)) << p << q << " at " << u << ", " << v;
      EXPECT_EQ(std::bit_cast<std::uint64_t>(a.y), std::bit_cast<std::uint64_t>(b.y)) << p << q << " at " << u << ", " << v;
      EXPECT_EQ(std::bit_cast<std::uint64_t>(a.z), std::bit_cast<std::uint64_t>(b.z)) << p << q << " at " << u << ", " << v;
    };
    sweep_runs(us, vs, check);
  }
}

// The point and first derivatives along a run that keeps the sums of the parameter staying put give
// point_and_first_ders' bits (eval's point, then the tangents): along either side, across knots, outside the
// domain (clamped), at 0 and -0, and with both parameters moving.
TEST(NurbsSurfaceEval, FirstDersRunMatchesThePlainSumsBitForBit) {
  namespace detail = cadkernel::geom::nurbs::surface::detail;
  std::mt19937_64 rng(37);
  const auto same = [](Vec3 a, Vec3 b) {
    return std::bit_cast<std::uint64_t>(a.x) == std::bit_cast<std::uint64_t>(b.x) &&
           std::bit_cast<std::uint64_t>(a.y) == std::bit_cast<std::uint64_t>(b.y) &&
           std::bit_cast<std::uint64_t>(a.z) == std::bit_cast<std::uint64_t>(b.z);
  };
  for (std::size_t shape = 0; shape < 25; ++shape) {
    const std::size_t p = 1 + shape / 5, q = 1 + shape % 5;
    const auto s = random_field(rng, p, q, p + 2 + q % 3, q + 2 + p % 4);
    const auto [us, vs] = run_parameters(rng, s);
    detail::FirstDersRun run(s);
    int wrong = 0;
    const auto check = [&](double u, double v) {
      const auto a = run(u, v), b = detail::point_and_first_ders(s, u, v);
      const Vec3 e = s.eval(u, v);
      if (!same(a[0], e) || !same(a[1], b[1]) || !same(a[2], b[2]) || !same(a[3], b[3]) || !same(a[0], b[0])) {
        if (++wrong <= 3) ADD_FAILURE() << "degrees " << p << ", " << q << " at " << u << ", " << v;
      }
    };
    sweep_runs(us, vs, check);
  }
}

// A span looked for from a known one is find_span's, wherever t lies: in the known span, in another, on knots
// (repeated ones too), at and past the domain's ends, and NaN.
TEST(NurbsSurfaceEval, SpanFromAKnownSpanIsFindSpans) {
  namespace detail = cadkernel::geom::nurbs::surface::detail;
  std::mt19937_64 rng(41);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int round = 0; round < 200; ++round) {
    const std::size_t p = 1 + round % 4, spans = 1 + round % 5;
    std::vector<double> knots(p + 1, 0.0);
    double at = 0.0;
    for (std::size_t k = 1; k < spans; ++k) {
      at += 0.2 + unit(rng);
      // Now and then a knot repeated up to the degree.
      const std::size_t times = round % 3 == 0 ? 1 + k % p : 1;
      for (std::size_t i = 0; i < times; ++i) knots.push_back(at);
    }
    at += 0.2 + unit(rng);
    for (std::size_t i = 0; i <= p; ++i) knots.push_back(at);
    std::vector<double> ts{-1.0, -0.0, at, at + 1.0, std::nan("")};
    for (const double k : knots) ts.push_back(k);
    for (int k = 0; k < 12; ++k) ts.push_back(at * unit(rng));
    std::vector<std::size_t> known;
    for (const double t : ts) known.push_back(knot::find_span(knots, p, t));
    for (const double t : ts)
      for (const std::size_t k : known)
        EXPECT_EQ(detail::span_from(knots, p, t, k), knot::find_span(knots, p, t))
            << "degree " << p << ", " << spans << " spans, t " << t << " from span " << k;
  }
}

TEST(NurbsSurfaceEval, BilinearDerivativesToOrderThree) {
  const Vec3 p00{0, 0, 0}, p01{0, 2, 1}, p10{3, 0, -1}, p11{3.5, 2.5, 4};
  const auto s = make(1, 1, {0, 0, 1, 1}, {0, 0, 1, 1}, {{p00, p01}, {p10, p11}}, ones(2, 2));
  const auto t = s.derivs_n(3, 0.3, 0.6);
  ASSERT_EQ(t.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) {
    ASSERT_EQ(t[k].size(), 4u);
    for (std::size_t l = 0; l < 4; ++l) {
      if (k > 1 || l > 1) {
        EXPECT_EQ(t[k][l], Vec3{}) << k << l;
      }
    }
  }
  EXPECT_LT(point_gap(t[1][1], p11 - p10 - p01 + p00), 1e-14);
}

// A degree-16 patch in u whose rows are evenly spaced on the segment between two rows is the same shape as
// the degree-1 patch over those rows (degree elevation keeps the linear parameterisation).
TEST(NurbsSurfaceEval, DegreeSixteenAgreesWithItsLinearForm) {
  const std::vector<Vec3> a{{0, 0, 0}, {0, 1, 1}, {0, 2, 0}}, b{{4, 0, 1}, {4, 1, 3}, {5, 2, 0}};
  const WeightNet w{{1, 2, 1}, {1, 2, 1}};
  Net high;
  for (int i = 0; i <= 16; ++i) {
    std::vector<Vec3> row;
    for (int j = 0; j < 3; ++j) row.push_back(a[j] + (b[j] - a[j]) * (i / 16.0));
    high.push_back(row);
  }
  const auto low = make(1, 2, {0, 0, 1, 1}, {0, 0, 0, 1, 1, 1}, {a, b}, w);
  const auto elevated = make(16, 2, knot::clamped_uniform(16, 17), {0, 0, 0, 1, 1, 1}, high, WeightNet(17, w[0]));
  for (double u : {0.0, 0.1, 0.5, 0.77, 1.0}) {
    for (double v : {0.0, 0.3, 0.9}) {
      EXPECT_LT(point_gap(elevated.eval(u, v), low.eval(u, v)), 1e-12);
      const auto dh = elevated.derivs(u, v), dl = low.derivs(u, v);
      EXPECT_LT(point_gap(dh.du, dl.du), 1e-10);
      EXPECT_LT(point_gap(dh.dv, dl.dv), 1e-10);
      EXPECT_LT(point_gap(*elevated.normal(u, v), *low.normal(u, v)), 1e-10);
    }
  }
}

TEST(NurbsSurfaceEval, NoHeapAllocationUpToDegreeFifteen) {
  std::mt19937_64 rng(2);
  const auto s = random_field(rng, 15, 15, 17, 16);
  const auto before = testing_alloc::count();
  double sink = 0.0;
  for (int k = 0; k < 20; ++k) {
    const double u = k / 19.0, v = 1.0 - k / 19.0;
    sink += s.eval(u, v).z + s.derivs(u, v).du.x + s.normal(u, v)->y;
    sink += s.closest_point_from(s.eval(u, v) + Vec3{0, 0, 0.01}, u, v).first;
  }
  EXPECT_EQ(testing_alloc::count(), before);
  EXPECT_TRUE(std::isfinite(sink));
}

TEST(NurbsSurfaceNormal, CollapsedRowStepsInside) {
  // A cone-like net: every point of row 0 is the apex.
  const Vec3 apex{0, 0, 2};
  const auto s = make(1, 2, {0, 0, 1, 1}, {0, 0, 0, 1, 1, 1}, {{apex, apex, apex}, {{1, -1, 0}, {1.5, 0, 0}, {1, 1, 0}}},
                      {{1, 1, 1}, {1, 0.7, 1}});
  for (double v : {0.2, 0.5, 0.8}) {
    const auto n = s.normal(0.0, v);
    ASSERT_TRUE(n.has_value());
    const auto d = s.derivs(1e-6, v);
    const Vec3 inside = d.du.cross(d.dv).unit();
    EXPECT_LT(point_gap(*n, inside), 1e-12);
  }
  // Where the net has no extent at all there is no normal.
  const auto dot = make(1, 1, {0, 0, 1, 1}, {0, 0, 1, 1}, {{apex, apex}, {apex, apex}}, ones(2, 2));
  EXPECT_FALSE(dot.normal(0.5, 0.5).has_value());
}

TEST(NurbsSurfacePoles, CollapsedSidesInOrder) {
  struct Case {
    double spread;
    std::size_t expected;
  };
  for (const auto& c : {Case{5e-7, 1}, Case{2e-6, 0}, Case{0.0, 1}}) {
    const Net net{{{0, 0, 0}, {c.spread, 0, 0}, {0, c.spread, 0}}, {{1, 0, 0}, {1, 1, 0}, {1, 2, 0}}};
    const auto s = make(1, 2, {0, 0, 1, 1}, {0, 0, 0, 1, 1, 1}, net, ones(2, 3));
    const auto poles = s.poles();
    ASSERT_EQ(poles.size(), c.expected) << c.spread;
    if (c.expected == 1) {
      EXPECT_EQ(poles[0].first, Vec3{});
      EXPECT_TRUE(poles[0].second);
    }
  }
  // Sphere-like: both rows collapse; a collapsed last column is reported after them, as a column side.
  const Vec3 n{0, 0, 1}, s_{0, 0, -1};
  const auto sphere = make(2, 1, {0, 0, 0, 1, 1, 1}, {0, 0, 1, 1}, {{n, n}, {{1, 0, 0}, {0, 1, 0}}, {s_, s_}}, ones(3, 2));
  const auto poles = sphere.poles();
  ASSERT_EQ(poles.size(), 2u);
  EXPECT_EQ(poles[0], std::make_pair(n, true));
  EXPECT_EQ(poles[1], std::make_pair(s_, true));
  const auto cone = make(1, 1, {0, 0, 1, 1}, {0, 0, 1, 1}, {{{0, 0, 0}, {5, 5, 5}}, {{1, 0, 0}, {5, 5, 5}}}, ones(2, 2));
  ASSERT_EQ(cone.poles().size(), 1u);
  EXPECT_EQ(cone.poles()[0], std::make_pair(Vec3{5, 5, 5}, false));
  EXPECT_TRUE(cylinder().poles().empty());
}

TEST(NurbsSurfaceEdits, TransposeReverseTransform) {
  std::mt19937_64 rng(17);
  const auto s = random_field(rng, 3, 2, 5, 4);
  const auto t = s.transposed();
  EXPECT_EQ(t.degree_u(), 2u);
  EXPECT_EQ(t.knots_u(), s.knots_v());
  const auto back = t.transposed();
  EXPECT_EQ(back.ctrl(), s.ctrl());
  EXPECT_EQ(back.weights(), s.weights());
  const auto r = s.reversed_u();
  EXPECT_EQ(r.domain().u, s.domain().u);
  for (double u : {0.0, 0.2, 0.5, 0.9, 1.0}) {
    for (double v : {0.0, 0.4, 1.0}) {
      EXPECT_LT(point_gap(t.eval(v, u), s.eval(u, v)), 1e-13);
      EXPECT_LT(point_gap(r.eval(1.0 - u, v), s.eval(u, v)), 1e-12);
    }
  }
  const auto n = s.normal(0.3, 0.6), nt = t.normal(0.6, 0.3);
  EXPECT_LT(point_gap(*n, -*nt), 1e-12);
  const auto turn = cadkernel::math::Transform::rotation({1, 2, 3}, {0, 0, 1}, std::numbers::pi / 2);
  const auto moved = s.transform(turn);
  EXPECT_LT(point_gap(moved.eval(0.3, 0.7), turn.apply(s.eval(0.3, 0.7))), 1e-12);
  EXPECT_EQ(moved.weights(), s.weights());
}

TEST(NurbsSurfaceEdits, IsoCurves) {
  std::mt19937_64 rng(43);
  const auto s = random_field(rng, 3, 2, 6, 5);
  const auto first = s.iso_u(-1.0);  // clamped to u0
  EXPECT_EQ(first.degree, 2u);
  EXPECT_EQ(first.knots, s.knots_v());
  ASSERT_EQ(first.ctrl.size(), 5u);
  for (std::size_t j = 0; j < 5; ++j) {
    EXPECT_LT(point_gap(first.ctrl[j], s.ctrl()[0][j]), 1e-15);
    EXPECT_NEAR(first.weights[j], s.weights()[0][j], 1e-15);
  }
  for (double u : {0.1, 0.45, 0.9}) {
    const auto c = s.iso_u(u);
    for (double v : {0.0, 0.3, 0.7, 1.0}) EXPECT_LT(point_gap(c.point(v), s.eval(u, v)), 1e-13);
  }
}

TEST(NurbsSurfaceEdits, Split) {
  std::mt19937_64 rng(47);
  const auto s = random_field(rng, 2, 2, 5, 4);
  for (double u : {0.0, 1.0, 1e-13, -0.5, 1.5}) EXPECT_FALSE(s.split_u(u).has_value()) << u;
  for (double u : {0.3, 0.5}) {  // inside a span, and at the interior knot 0.5 of multiplicity 1
    const auto parts = s.split_u(u);
    ASSERT_TRUE(parts.has_value());
    const auto& [low, high] = *parts;
    EXPECT_EQ(low.domain().u, std::make_pair(0.0, u));
    EXPECT_EQ(high.domain().u, std::make_pair(u, 1.0));
    EXPECT_EQ(low.knots_v(), s.knots_v());
    for (double v : {0.0, 0.35, 1.0}) {
      for (double f : {0.0, 0.4, 1.0}) {
        EXPECT_LT(point_gap(low.eval(u * f, v), s.eval(u * f, v)), 1e-13);
        EXPECT_LT(point_gap(high.eval(u + (1 - u) * f, v), s.eval(u + (1 - u) * f, v)), 1e-13);
      }
    }
  }
  // An interior knot already of multiplicity p: the halves share the net's row at that knot.
  Net net;
  for (int i = 0; i < 5; ++i) net.push_back({{double(i), 0, 0}, {double(i), 1, i * 0.5}, {double(i), 2, 0}});
  const auto kinked = make(2, 2, {0, 0, 0, 0.5, 0.5, 1, 1, 1}, {0, 0, 0, 1, 1, 1}, net, ones(5, 3));
  const auto parts = kinked.split_u(0.5);
  ASSERT_TRUE(parts.has_value());
  EXPECT_EQ(parts->first.ctrl().back(), net[2]);
  EXPECT_EQ(parts->second.ctrl().front(), net[2]);
  EXPECT_EQ(parts->first.ctrl().size(), 3u);
  EXPECT_EQ(parts->second.ctrl().size(), 3u);
}

TEST(NurbsSurfaceEdits, CopiesCarryOnlyABuiltGrid) {
  std::mt19937_64 rng(1);
  const auto s = random_field(rng, 2, 2, 4, 4);
  const NurbsSurface early = s;
  s.closest_point({1, 1, 0});
  const NurbsSurface late = s;
  EXPECT_EQ(early.samples().built(), nullptr);
  ASSERT_NE(s.samples().built(), nullptr);
  EXPECT_EQ(late.samples().built(), s.samples().built());
  EXPECT_EQ(s.transposed().samples().built(), nullptr);
  EXPECT_EQ(s.reversed_u().samples().built(), nullptr);
}

TEST(NurbsSurfaceInversion, SeedGridSize) {
  std::mt19937_64 rng(3);
  const auto one = random_field(rng, 3, 3, 4, 4);
  EXPECT_EQ(one.seed_grid().samples.size(), 49u);
  EXPECT_EQ(one.seed_grid().nv, 7u);
  const auto s = random_field(rng, 2, 3, 5, 5);  // 3 spans in u, 2 in v
  const auto& grid = s.seed_grid();
  EXPECT_EQ(grid.nv, 13u);
  EXPECT_EQ(grid.samples.size(), 19u * 13u);
  EXPECT_EQ(grid.boxes.size(), grid.samples.size());
  EXPECT_EQ(grid.samples[13].u, grid.samples[14].u);
  EXPECT_EQ(grid.samples[13].point, s.eval(grid.samples[13].u, grid.samples[13].v));
  double spacing = 0.0;
  for (std::size_t i = 0; i < grid.samples.size(); ++i) {
    for (std::size_t j = 0; j < grid.samples.size(); ++j) {
      const bool row_neighbour = j == i + 1 && j % 13 != 0, column_neighbour = j == i + 13;
      if (row_neighbour || column_neighbour) spacing = std::max(spacing, point_gap(grid.samples[i].point, grid.samples[j].point));
    }
  }
  EXPECT_EQ(grid.spacing, spacing);
}

// The grid's points are eval's bit for bit, and its search tree holds every sample once in leaves of at most four
// under boxes that contain them, so box queries find what a scan of every sample finds; thin grids included.
TEST(NurbsSurfaceInversion, SeedGridPointsAndTreeAgainstAScan) {
  std::mt19937_64 rng(17);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  struct Shape {
    std::size_t p, q, nu, nv;
  };
  for (const Shape& shape : {Shape{3, 2, 9, 6}, Shape{1, 1, 2, 2}, Shape{2, 1, 12, 2}, Shape{1, 3, 2, 11}}) {
    const auto s = random_field(rng, shape.p, shape.q, shape.nu, shape.nv, 2.0);
    const auto& grid = s.seed_grid();
    const std::size_t n = grid.samples.size();
    for (const auto& sample : grid.samples) ASSERT_EQ(sample.point, s.eval(sample.u, sample.v));
    const auto& tree = grid.bvh;
    ASSERT_EQ(tree.items.size(), n);
    EXPECT_EQ(std::set<std::size_t>(tree.items.begin(), tree.items.end()).size(), n);
    const auto holds = [](const cadkernel::math::BBox& outer, const cadkernel::math::BBox& inner) {
      return outer.min.x <= inner.min.x && outer.min.y <= inner.min.y && outer.min.z <= inner.min.z &&
             inner.max.x <= outer.max.x && inner.max.y <= outer.max.y && inner.max.z <= outer.max.z;
    };
    for (const auto& node : tree.nodes) {
      if (node.count > 0) {
        EXPECT_LE(node.count, 4u);
        for (std::size_t k = node.start; k < node.start + node.count; ++k) EXPECT_TRUE(holds(node.bbox, grid.boxes[tree.items[k]]));
      } else {
        EXPECT_TRUE(holds(node.bbox, tree.nodes[node.start].bbox) && holds(node.bbox, tree.nodes[node.start + 1].bbox));
      }
    }
    for (int k = 0; k < 20; ++k) {
      const Vec3 c{unit(rng) * double(shape.nu), unit(rng) * double(shape.nv), 4.0 * unit(rng) - 2.0};
      const double r = 0.05 + unit(rng);
      const cadkernel::math::BBox query{c - Vec3{r, r, r}, c + Vec3{r, r, r}};
      std::vector<std::size_t> scan;
      for (std::size_t i = 0; i < n; ++i)
        if (cadkernel::bvh::boxes_meet(grid.boxes[i], query, 0.0)) scan.push_back(i);
      EXPECT_EQ(tree.overlapping(grid.boxes, query, 0.0), scan);
    }
  }
}

// A refinement from a given start is kept unless the sheet may fold or some seed sample lies nearer the point than
// its answer by the linear tolerance: against a scan of every sample, with the answer's point eval's bit for bit.
TEST(NurbsSurfaceInversion, NearAnswerKeptUnlessASampleIsNearer) {
  std::mt19937_64 rng(61);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::size_t kept = 0, refused = 0;
  for (const double bump : {0.3, 2.0}) {
    const auto s = random_field(rng, 3, 2, 8, 6, bump);
    const auto& grid = s.seed_grid();
    ASSERT_TRUE(grid.creases_u.empty() && grid.creases_v.empty());
    const auto dom = s.domain();
    for (int k = 0; k < 300; ++k) {
      const Vec3 p{-1.0 + 9.0 * unit(rng), -1.0 + 7.0 * unit(rng), -3.0 + 6.0 * unit(rng)};
      const double u = dom.u.first + (dom.u.second - dom.u.first) * unit(rng);
      const double v = dom.v.first + (dom.v.second - dom.v.first) * unit(rng);
      const auto near = s.closest_point_near(p, u, v);
      const auto [ru, rv] = s.closest_point_from(p, u, v);
      const double dist = s.eval(ru, rv).distance(p);
      bool nearer = false;
      for (const auto& sample : grid.samples) nearer = nearer || sample.point.distance(p) + 1e-6 < dist;
      ASSERT_EQ(near.has_value(), !grid.folds && !nearer) << k;
      if (!near) {
        ++refused;
        continue;
      }
      ++kept;
      EXPECT_EQ(std::bit_cast<std::uint64_t>(near->u), std::bit_cast<std::uint64_t>(ru));
      EXPECT_EQ(std::bit_cast<std::uint64_t>(near->v), std::bit_cast<std::uint64_t>(rv));
      EXPECT_EQ(near->point, s.eval(ru, rv));
    }
  }
  EXPECT_GT(kept, 50u);
  EXPECT_GT(refused, 50u);
}

TEST(NurbsSurfaceInversion, RandomSurfacesInvertTheirOwnPoints) {
  std::mt19937_64 rng(23);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int round = 0; round < 12; ++round) {
    const std::size_t p = 2 + round % 2, q = 1 + round % 3;
    const auto s = random_field(rng, p, q, p + 2 + round % 3, q + 3);
    const auto dom = s.domain();
    for (int k = 0; k < 25; ++k) {
      const double u = dom.u.first + unit(rng) * (dom.u.second - dom.u.first);
      const double v = dom.v.first + unit(rng) * (dom.v.second - dom.v.first);
      const auto [fu, fv] = s.closest_point(s.eval(u, v));
      EXPECT_NEAR(fu, u, 1e-9) << round << " " << k;
      EXPECT_NEAR(fv, v, 1e-9) << round << " " << k;
    }
  }
}

TEST(NurbsSurfaceInversion, PointsOffTheSurfaceFindTheFootOfTheNormal) {
  std::mt19937_64 rng(29);
  std::uniform_real_distribution<double> unit(0.1, 0.9);
  const auto s = random_field(rng, 3, 3, 6, 6, 0.2);
  for (int k = 0; k < 50; ++k) {
    const double u = unit(rng), v = unit(rng);
    const Vec3 p = s.eval(u, v) + *s.normal(u, v) * 0.05;
    const auto [fu, fv] = s.closest_point(p);
    EXPECT_NEAR(fu, u, 1e-7);
    EXPECT_NEAR(fv, v, 1e-7);
  }
}

TEST(NurbsSurfaceInversion, SeamPointsUseTheFurtherSeeds) {
  const auto s = cylinder();
  // Samples at u = 0 and u = 1 coincide; the smaller index (u = 0) seeds the first refinement, which cannot
  // cross the seam and stops on it: a further seed finds the point, on the surface or off it.
  const double u = 1.0 - 1e-4;
  const auto [fu, fv] = s.closest_point(s.eval(u, 0.5));
  EXPECT_NEAR(fu, u, 1e-9);
  EXPECT_NEAR(fv, 0.5, 1e-9);
  const Vec3 off = s.eval(u, 0.5) * 1.001;  // 1e-3 outside the unit cylinder
  const auto [ou, ov] = s.closest_point({off.x, off.y, 0.5});
  EXPECT_NEAR(ou, u, 1e-9);
  EXPECT_NEAR(ov, 0.5, 1e-9);
}

TEST(NurbsSurfaceInversion, RefinementFromTheAnswerOrOutside) {
  std::mt19937_64 rng(31);
  const auto s = random_field(rng, 2, 2, 4, 4);
  const Vec3 p = s.eval(1.0 / 3.0, 0.25);
  const auto [u, v] = s.closest_point_from(p, 1.0 / 3.0, 0.25);
  EXPECT_EQ(u, 1.0 / 3.0);
  EXPECT_EQ(v, 0.25);
  // Far outside the domain toward the corner, every clamped step lands on the corner point.
  const auto far = s.closest_point_from(s.eval(0, 0), -5.0, -5.0);
  EXPECT_EQ(far, std::make_pair(-5.0, -5.0));
}

TEST(NurbsSurfaceInversion, EightThreadsShareOneGrid) {
  std::mt19937_64 rng(37);
  const auto s = random_field(rng, 3, 3, 8, 8);
  std::vector<Vec3> points;
  for (int k = 0; k < 16; ++k) points.push_back(s.eval(k / 15.0, 1.0 - k / 15.0) + Vec3{0, 0, 0.01 * k});
  // A point on the sheet needs no search for a nearer minimum: the cells' bounds wait until one does.
  s.closest_point(points[0]);
  EXPECT_EQ(s.seed_grid().bounds.built(), nullptr);
  std::vector<std::vector<std::pair<double, double>>> answers(8);
  std::vector<const void*> grids(8), bounds(8);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < 8) std::this_thread::yield();
      for (const auto& p : points) answers[t].push_back(s.closest_point(p));
      grids[t] = &s.seed_grid();
      bounds[t] = s.seed_grid().bounds.built();
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 1; t < 8; ++t) {
    EXPECT_EQ(answers[t], answers[0]);
    EXPECT_EQ(grids[t], grids[0]);
    EXPECT_EQ(bounds[t], bounds[0]);
  }
  EXPECT_NE(bounds[0], nullptr);
}

// The least distance from p to the sheet by a scan of a dense grid of (n + 1)² points, refined from the nearest.
double dense_distance(const NurbsSurface& s, Vec3 p, int n) {
  const auto dom = s.domain();
  double best = INFINITY, bu = 0.0, bv = 0.0;
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j) {
      const double u = dom.u.first + (dom.u.second - dom.u.first) * i / n, v = dom.v.first + (dom.v.second - dom.v.first) * j / n;
      const double d = s.eval(u, v).distance(p);
      if (d < best) std::tie(best, bu, bv) = std::tuple{d, u, v};
    }
  const auto [ru, rv] = s.closest_point_from(p, bu, bv);
  return std::min(best, s.eval(ru, rv).distance(p));
}

// Bicubic sheets whose first row tapers to 0.1 long: the samples nearest the point crowd that row,
// while the nearest point lies in a well within the cell beside it.
TEST(NurbsSurfaceInversion, WellBesideACrowdedRow) {
  struct Case {
    std::vector<std::vector<double>> z;  // rows 1 on; row 0 lies at z = 0
    Vec3 p;
  };
  const Case cases[] = {
      {{{-0.037384610718125599, 0.439425398825948, -0.013548470930807799, 0.68692881594528976, -0.091757025775399459, 0.73722387340776763},
        {0.065790512114447086, 0.25118735212484911, -0.94698172573906259, -0.75281150726090729, 0.30242230011527083, 0.77672788801651493},
        {0.62755022717544628, -0.036453842914022427, -0.34316099528879185, -0.72112425694296556, 0.067342484262787883, 0.49319729434614423},
        {0.9210325492717184, -0.4817776113095944, 0.84050394544015949, -0.1159844471655046, 0.93938888652867703, 0.70623745486817002},
        {0.38856372707709075, -0.38687056069059511, -0.65678650222808244, -0.57168766098885193, -0.68728987056079038, -0.6189459254240689}},
       {0.18385379530068141, 0.21121531881491418, -0.92184076569754791}},
      {{{-2.22584758667778, 0.1398670862940552, -2.2980696494093076, 0.33615984678303068, -0.47256238141442264},
        {-2.0000271577252349, 2.4389958591511798, 0.18984619065916863, 0.8473544318870907, 1.7405066206695476},
        {1.6261880599309331, 1.1883053716220715, 2.3202620981474764, 0.088474130091644287, -1.9030627176138672},
        {-0.81027890335527664, -0.71748043951695961, -1.6534578680135716, -1.3859772489423601, 0.22779864500890312}},
       {0.51223653582316242, -0.37249660071343227, 0.72603420310758016}},
  };
  for (const Case& c : cases) {
    const std::size_t n = c.z.size() + 1;
    Net ctrl(n, std::vector<Vec3>(n));
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j) {
        const double y = double(j) - 0.5 * double(n - 1);
        ctrl[i][j] = i == 0 ? Vec3{0.0, 0.02 * y, 0.0} : Vec3{double(i), y, c.z[i - 1][j]};
      }
    const auto s = make(3, 3, knot::clamped_uniform(3, n), knot::clamped_uniform(3, n), std::move(ctrl), ones(n, n));
    const auto [u, v] = s.closest_point(c.p);
    EXPECT_LE(s.eval(u, v).distance(c.p), dense_distance(s, c.p, 300) + 1e-9) << n;
  }
}

// A seeded bicubic sheet of n × n control points (n from 4 to 7) whose first row tapers to a short one at z = 0,
// the others at unit steps with heights within a seeded amplitude; and that amplitude.
std::pair<NurbsSurface, double> narrowing_sheet(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> unit(0, 1);
  const std::size_t n = 4 + rng() % 4;
  const double amplitude = std::array{0.2, 0.5, 1.0, 2.5}[rng() % 4], row = 0.02 + 0.1 * unit(rng);
  std::uniform_real_distribution<double> z(-amplitude, amplitude);
  Net ctrl(n, std::vector<Vec3>(n));
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      const double y = double(j) - 0.5 * double(n - 1);
      ctrl[i][j] = i == 0 ? Vec3{0.0, row * y, 0.0} : Vec3{double(i), y, z(rng)};
    }
  return {make(3, 3, knot::clamped_uniform(3, n), knot::clamped_uniform(3, n), std::move(ctrl), ones(n, n)), amplitude};
}

// Calls check(sheet, k, surface, point) for the seeded points around seeded narrowing sheets, in their order, while
// it returns true.
template <class Check>
void points_by_narrowing_sheets(std::uint64_t seed, int sheets, int points, Check&& check) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int sheet = 0; sheet < sheets; ++sheet) {
    const auto [s, amplitude] = narrowing_sheet(rng);
    const double half = 0.5 * double(s.ctrl().size() - 1);
    for (int k = 0; k < points; ++k) {
      const Vec3 p{-0.3 + 1.8 * unit(rng), half * (2 * unit(rng) - 1), amplitude * (2 * unit(rng) - 1)};
      if (!check(sheet, k, s, p)) return;
    }
  }
}

// Points by sheets narrowing to a short row whose first refinement stops in a farther well, inside the domain or
// on its side, with no further seed near the nearer one (its cell beside the crowded row, or a corner's): the
// cells that may hold a nearer point are refined from, and no dense search finds a nearer point. Seeded points
// by such sheets, the same.
TEST(NurbsSurfaceInversion, PointsBySheetsNarrowingToAShortRowFindTheNearestPoint) {
  struct Row {
    std::uint64_t seed;
    int sheet, k;
  };
  const Row rows[] = {{1, 10, 6}, {1, 10, 50}, {1, 64, 96}, {4, 22, 85}, {4, 34, 77}, {4, 41, 79},
                      {4, 42, 97}, {5, 4, 55},  {6, 8, 98},  {6, 22, 55}, {6, 22, 87}};
  for (const Row& row : rows) {
    points_by_narrowing_sheets(row.seed, row.sheet + 1, 100, [&](int sheet, int k, const NurbsSurface& s, Vec3 p) {
      if (sheet < row.sheet || k != row.k) return true;
      const auto [u, v] = s.closest_point(p);
      EXPECT_LE(s.eval(u, v).distance(p), dense_distance(s, p, 200) + 1e-9) << "seed " << row.seed << " sheet " << sheet << " point " << k;
      return false;
    });
  }
  points_by_narrowing_sheets(7, 24, 8, [](int sheet, int k, const NurbsSurface& s, Vec3 p) {
    const auto [u, v] = s.closest_point(p);
    EXPECT_LE(s.eval(u, v).distance(p), dense_distance(s, p, 100) + 1e-9) << "sheet " << sheet << " point " << k;
    return true;
  });
}

// Height fields with several wells, seed grids of 7 to 13 samples across: no dense search finds a nearer point.
TEST(NurbsSurfaceInversion, NoNearerPointThanADenseSearchFinds) {
  std::mt19937_64 rng(71);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int round = 0; round < 8; ++round) {
    const std::size_t n = 4 + round % 3;
    const auto s = random_field(rng, 3, 3, n, n, round % 2 == 0 ? 2.5 : 1.0, round % 4 < 2);
    const double ext = double(n);
    for (int k = 0; k < 25; ++k) {
      const Vec3 p{ext * unit(rng) - 0.5, ext * unit(rng) - 0.5, 6.0 * unit(rng) - 3.0};
      const auto [u, v] = s.closest_point(p);
      EXPECT_LE(s.eval(u, v).distance(p), dense_distance(s, p, 100) + 1e-9) << round << " " << k;
    }
  }
}

TEST(NurbsSurfaceLine, CrossingsTouchingAndFolds) {
  // Flat patch z = 0 over [0, 3] × [0, 3].
  std::mt19937_64 rng(41);
  const auto flat = random_field(rng, 2, 2, 4, 4, 0.0, false);
  struct Case {
    const char* name;
    Vec3 o, d;
    std::vector<double> expected;
  };
  const Case flat_cases[] = {
      {"down through", {1, 1, 5}, {0, 0, -2}, {2.5}},
      {"behind the origin", {1, 1, -5}, {0, 0, -1}, {-5}},
      {"tilted", {0, 0, 2}, {0.5, 0.5, -1}, {2}},
      {"misses the patch", {10, 10, 5}, {0, 0, -1}, {}},
      {"near-zero components are parallel", {1.5, 1.5, 5}, {1e-13, -1e-13, -1}, {5}},
  };
  for (const auto& c : flat_cases) {
    const auto hits = flat.line_hits(c.o, c.d);
    ASSERT_EQ(hits.size(), c.expected.size()) << c.name;
    for (std::size_t k = 0; k < hits.size(); ++k) EXPECT_NEAR(hits[k], c.expected[k], 1e-9) << c.name;
  }
  // A parabolic fold z = x² (x in [-1, 1]) crossed twice along x at z = 0.25.
  const auto fold = make(2, 1, {0, 0, 0, 1, 1, 1}, {0, 0, 1, 1}, {{{-1, 0, 1}, {-1, 1, 1}}, {{0, 0, -1}, {0, 1, -1}}, {{1, 0, 1}, {1, 1, 1}}},
                         ones(3, 2));
  const auto two = fold.line_hits({-5, 0.5, 0.25}, {1, 0, 0});
  ASSERT_EQ(two.size(), 2u);
  EXPECT_NEAR(two[0], 4.5, 1e-9);
  EXPECT_NEAR(two[1], 5.5, 1e-9);
  // Tangent to the unit cylinder inside one patch: one touching parameter.
  const double c = std::sqrt(0.5);
  const auto touch = cylinder().line_hits({c + 5, c - 5, 0.5}, {-1, 1, 0});
  ASSERT_EQ(touch.size(), 1u) << touch[0] << " " << touch[1];
  EXPECT_NEAR(touch[0], 5.0, 1e-6);
  // Through the cylinder: both walls, in order.
  const auto through = cylinder().line_hits({-3, 0.6, 0.25}, {2, 0, 0});
  ASSERT_EQ(through.size(), 2u);
  EXPECT_NEAR(through[0], (3 - 0.8) / 2, 1e-9);
  EXPECT_NEAR(through[1], (3 + 0.8) / 2, 1e-9);
}

// A tight parabolic bend z = a·x² (a = 100, x in [−0.1, 0.1]) crossed along x at height c: the roots
// x = ±√(c/a). Below the linear tolerance the line stays within it of the sheet between the two, yet it passes
// through the sheet at both (the bend ten thousand times deeper beyond them than between): two crossings, never
// one, or a count of crossings loses one. At c = 0 the line touches at x = 0 only; below the vertex, off it by
// less than the tolerance, it still touches there.
TEST(NurbsSurfaceLine, ACrossingPairWithinTheToleranceStaysAPair) {
  constexpr double a = 100, l = 0.1;
  const auto bend = make(2, 1, {0, 0, 0, 1, 1, 1}, {0, 0, 1, 1},
                         {{{-l, 0, a * l * l}, {-l, 1, a * l * l}}, {{0, 0, -a * l * l}, {0, 1, -a * l * l}}, {{l, 0, a * l * l}, {l, 1, a * l * l}}},
                         ones(3, 2));
  for (const double c : {3e-7, 9e-7, 1e-5, 1e-3}) {
    for (const Vec3 d : {Vec3{1, 0, 0}, Vec3{1, 0.37, 0}, Vec3{-1, 0.2, 0}}) {
      // From x = −0.05 (x = 0.05 going back) at y = 0.3 and height c.
      const Vec3 o{d.x > 0 ? -0.05 : 0.05, 0.3, c};
      const double r = std::sqrt(c / a), per = 1 / std::abs(d.x);
      const auto hits = bend.line_hits(o, d);
      ASSERT_EQ(hits.size(), 2u) << "at height " << c << " along " << d.debug();
      EXPECT_NEAR(hits[0], (0.05 - r) * per, 1e-9) << c;
      EXPECT_NEAR(hits[1], (0.05 + r) * per, 1e-9) << c;
    }
  }
  for (const double c : {0.0, -3e-7}) {
    const auto hits = bend.line_hits({-0.05, 0.3, c}, {1, 0, 0});
    ASSERT_EQ(hits.size(), 1u) << "at height " << c;
    EXPECT_NEAR(hits[0], 0.05, 1e-4) << c;
  }
}

// A field over [0, 1]² of nu × nv control points with seeded heights in [−amplitude, amplitude], clamped uniform
// knots and the points over the knots' averages (Greville's points), so x = u and y = v exactly: the graph
// z = F(x, y) = S(x, y).z.
NurbsSurface wavy_field(std::mt19937_64& rng, std::size_t p, std::size_t q, std::size_t nu, std::size_t nv,
                        double amplitude) {
  std::uniform_real_distribution<double> height(-amplitude, amplitude);
  const auto greville = [](const std::vector<double>& k, std::size_t degree, std::size_t i) {
    double sum = 0;
    for (std::size_t j = 1; j <= degree; ++j) sum += k[i + j];
    return sum / double(degree);
  };
  const auto ku = knot::clamped_uniform(p, nu), kv = knot::clamped_uniform(q, nv);
  Net ctrl(nu, std::vector<Vec3>(nv));
  for (std::size_t i = 0; i < nu; ++i)
    for (std::size_t j = 0; j < nv; ++j) ctrl[i][j] = {greville(ku, p, i), greville(kv, q, j), height(rng)};
  return make(p, q, ku, kv, std::move(ctrl), ones(nu, nv));
}

// The wavy field of a seeded round: degrees 2 and 3 in turn each way, at least nu × nv control points.
NurbsSurface wavy_field_of_round(std::mt19937_64& rng, int round, std::size_t nu, std::size_t nv, double amplitude) {
  const std::size_t r = static_cast<std::size_t>(round);
  return wavy_field(rng, 2 + r % 2, 2 + (r / 2) % 2, nu + r % 3, nv + r % 4, amplitude);
}

// The parameters where the line o + t·d enters and leaves the field's footprint (in ≥ out when it misses).
std::pair<double, double> across_footprint(const NurbsSurface& s, Vec3 o, Vec3 d) {
  const auto [u0, u1] = s.domain().u;
  const auto [v0, v1] = s.domain().v;
  double t_in = -INFINITY, t_out = INFINITY;
  for (const auto& [from, along, lo, hi] : {std::tuple{o.x, d.x, u0, u1}, std::tuple{o.y, d.y, v0, v1}}) {
    const double a = (lo - from) / along, b = (hi - from) / along;
    t_in = std::max(t_in, std::min(a, b));
    t_out = std::min(t_out, std::max(a, b));
  }
  return {t_in, t_out};
}

// Wavy fields of many spans crossed by lines from steep to nearly level. The control points stand over the
// knots' averages (Greville's points), so x = u and y = v exactly and the field is the graph z = F(x, y) =
// S(x, y).z: the crossings are where z − F changes sign along the line, found by dense sampling. Lines a sample
// finds within 1e-6 of the field are left out (a touch has no clean count).
TEST(NurbsSurfaceLine, CrossingsOfWavyFieldsAreWhereTheHeightChangesSign) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> unit(0, 1);
  int lines = 0, crossings = 0;
  for (int round = 0; round < 12; ++round) {
    const NurbsSurface s = wavy_field_of_round(rng, round, 9, 8, 1.2);
    const auto [u0, u1] = s.domain().u;
    const auto [v0, v1] = s.domain().v;
    for (int k = 0; k < 30; ++k) {
      const Vec3 at{u0 + (u1 - u0) * (0.1 + 0.8 * unit(rng)), v0 + (v1 - v0) * (0.1 + 0.8 * unit(rng)), 1.6 * unit(rng) - 0.8};
      // From steep to within a few degrees of level.
      const double level = k % 3 == 0 ? 0.03 + 0.1 * unit(rng) : 0.2 + 3 * unit(rng);
      const double phi = 2 * std::numbers::pi * unit(rng);
      const Vec3 d = Vec3{std::cos(phi), std::sin(phi), (unit(rng) < 0.5 ? -1 : 1) * level}.unit();
      const Vec3 o = at - 2 * d;
      // The line clipped to the field's footprint, sampled from end to end.
      const auto [t_in, t_out] = across_footprint(s, o, d);
      constexpr int n = 24000;
      std::vector<double> want;
      double last_t = NAN, last_f = NAN, least = INFINITY;
      for (int i = 0; i <= n && t_in < t_out; ++i) {
        const double t = t_in + (t_out - t_in) * i / n;
        const Vec3 x = o + d * t;
        const double f = x.z - s.eval(std::clamp(x.x, u0, u1), std::clamp(x.y, v0, v1)).z;
        least = std::min(least, std::abs(f));
        if (!std::isnan(last_f) && (last_f < 0) != (f < 0)) want.push_back((last_t + t) / 2);
        last_t = t, last_f = f;
      }
      if (least < 1e-6) continue;
      const auto got = s.line_hits(o, d);
      ++lines;
      crossings += static_cast<int>(want.size());
      ASSERT_EQ(got.size(), want.size()) << "round " << round << " line " << k << " from " << o.debug() << " along " << d.debug();
      for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], (t_out - t_in) / n) << "round " << round << " line " << k << " crossing " << i;
    }
  }
  EXPECT_GT(lines, 300);
  EXPECT_GT(crossings, 500);
}

// The crossings of o + t·d with a field (x = u, y = v) inside its footprint, where the height over it changes
// sign: dense samples, each change placed by halving. None where the line dips within 1e-7 of the field between
// samples of one sign (a touch, or a pair closer than the samples).
std::optional<std::vector<double>> height_sign_changes(const NurbsSurface& ns, Vec3 o, Vec3 d) {
  const auto [u0, u1] = ns.domain().u;
  const auto [v0, v1] = ns.domain().v;
  const auto f = [&](double t) {
    const Vec3 x = o + d * t;
    return x.z - ns.eval(std::clamp(x.x, u0, u1), std::clamp(x.y, v0, v1)).z;
  };
  const auto [t_in, t_out] = across_footprint(ns, o, d);
  constexpr int n = 20000;
  const double step = (t_out - t_in) / n;
  std::vector<double> want;
  double f0 = f(t_in), f1 = f(t_in + step);
  for (int i = 1; i <= n; ++i) {
    const double ta = t_in + step * (i - 1), tb = ta + step;
    if ((f0 < 0) != (f1 < 0)) {
      double lo = ta, hi = tb;
      for (int h = 0; h < 60; ++h) ((f(0.5 * (lo + hi)) < 0) == (f0 < 0) ? lo : hi) = 0.5 * (lo + hi);
      want.push_back(0.5 * (lo + hi));
    }
    const double f2 = i < n ? f(tb + step) : f1;
    // A dip of |f| between samples of one sign: its least, by golden sections.
    if (i < n && (f0 < 0) == (f1 < 0) && (f1 < 0) == (f2 < 0) && std::abs(f1) <= std::abs(f0) &&
        std::abs(f1) <= std::abs(f2) && std::abs(f1) < 1e-4) {
      double a = ta, b = tb + step;
      for (int g = 0; g < 80; ++g) {
        const double m1 = b - 0.618 * (b - a), m2 = a + 0.618 * (b - a);
        if (std::abs(f(m1)) < std::abs(f(m2))) b = m2; else a = m1;
      }
      if (std::abs(f(0.5 * (a + b))) < 1e-7) return std::nullopt;
    }
    f0 = f1, f1 = f2;
  }
  return want;
}

// A wavy field of heights over Greville's points (x = u, y = v), as wavy_field makes it.
NurbsSurface field_of(std::size_t p, std::size_t q, const std::vector<std::vector<double>>& heights) {
  std::mt19937_64 unused(0);
  const NurbsSurface flat = wavy_field(unused, p, q, heights.size(), heights[0].size(), 0.0);
  Net ctrl = flat.ctrl();
  for (std::size_t i = 0; i < heights.size(); ++i)
    for (std::size_t j = 0; j < heights[i].size(); ++j) ctrl[i][j].z = heights[i][j];
  return make(p, q, flat.knots_u(), flat.knots_v(), std::move(ctrl), ones(heights.size(), heights[0].size()));
}

// A line nearly along a wavy field next to its corner (1, 1) crosses it twice, 0.09 apart along it: Newton from the
// smallest piece holding the second crossing ran to the first, known already beside the piece, and the piece was
// taken as searched; the second crossing was lost. Against the sign changes of the height over the field.
TEST(NurbsSurfaceLine, ASecondCrossingBesideAKnownOneNextToACornerIsFound) {
  const std::vector<std::vector<double>> heights = {
      {0.4740109755002462, -0.7385451007291404, -0.4364552701064599, 0.084616029379883, 0.35463316270349354},
      {-0.2770129878587997, -0.12632833095726903, 0.4611989445065483, -0.7184001520378751, 0.4816759409399938},
      {0.42351466960114337, -0.15663251400392753, 0.6585952214983435, -0.5621699603679595, -0.12538023283231436},
      {-0.2493685625821529, 0.3815637699946499, -0.652060202702145, -0.31146076927064936, 0.6679013428590845},
      {0.49011894549342605, -0.37299341698040805, -0.7657455218265029, 0.09101391931007363, -0.652725447235069},
      {-0.44441436116921434, -0.2829823608551213, -0.6175629521335945, -0.44314861153133256, -0.29522844350599076},
      {-0.48605933308705723, -0.222354658486552, -0.7799299726601795, -0.6310340746661369, 0.6315307723582695}};
  const NurbsSurface ns = field_of(3, 2, heights);
  const Vec3 o{0.766990984564759, 1.0633609340518875, -1.3821341085090841}, d{0.11650045885157971, -0.033559064608619224, 0.99262350983137904};
  const auto want = height_sign_changes(ns, o, d);
  ASSERT_TRUE(want);
  ASSERT_EQ(want->size(), 2u);
  const cadkernel::geom::surface::Surface s(
      cadkernel::geom::surface::Surface::Nurbs{std::make_shared<const NurbsSurface>(ns)});
  const auto got = cadkernel::geom::intersect::curve_surface(
      cadkernel::geom::curve::Curve(cadkernel::geom::curve::Curve::Line{o, d}), s, 0, 3);
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) EXPECT_NEAR((*got)[i], (*want)[i], 1e-6) << i;
}



// A wavy field of heights over Greville's points and a line that crosses it three times.
struct ThreeCrossings {
  std::size_t p, q;
  std::vector<std::vector<double>> heights;
  Vec3 o, d;
};

// The line's crossings of the field, against the sign changes of the height along it; the first and the last
// crossing of the three within span of each other, or the last two when pair.
void expect_three_crossings(const ThreeCrossings& c, double span, bool pair) {
  const NurbsSurface ns = field_of(c.p, c.q, c.heights);
  const auto want = height_sign_changes(ns, c.o, c.d);
  ASSERT_TRUE(want);
  ASSERT_EQ(want->size(), 3u);
  EXPECT_LT((*want)[2] - (*want)[pair ? 1 : 0], span);
  const auto got = ns.line_hits(c.o, c.d);
  ASSERT_EQ(got.size(), want->size()) << "degrees " << c.p << ", " << c.q;
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], (*want)[i], 1e-6) << "degrees " << c.p << ", " << c.q << " crossing " << i;
}

// Lines nearly along wavy fields just past a touch cross them three times, the last two a few thousandths
// apart in one smallest piece of the sweep: Newton from that piece's quarters ran to the crossing known in it,
// and the other was lost. Against the sign changes of the height over the field.
TEST(NurbsSurfaceLine, TwoCrossingsInOneSmallestPieceAreBothFound) {
  const ThreeCrossings cases[] = {
      {2, 2,
       {{-0.16410655770192917, 0.45870971503350022, -0.65978425129902452, 0.50810860234515731, 0.025431123706873171, -0.48368351008811894},
        {-0.23617560916053726, -0.17988861462293115, -0.46414079112885648, -0.70325536036764225, -0.24111111827134379, -0.16107003284639809},
        {0.14115063276929918, -0.17053451006728448, 0.35349666304284222, -0.29012541838754402, 0.65796501677703323, -0.38962068581001347},
        {-0.2228861764505381, -0.64168738009565418, 0.74893533233158482, -0.37794589381658023, -0.15386080245745892, -0.13888009574547899},
        {-0.19110495619334966, 0.63512030432907718, 0.68057997287939398, 0.061958658042563508, 0.63255656116189063, 0.37294498891109651},
        {0.33888105180265216, -0.4363811016823535, 0.42969307216993302, -0.62678122099472866, -0.63064664901596645, 0.30450029813388868}},
       {0.87140950434449171, 1.0437132015010446, -1.6855356652456328},
       {-0.084411307666620541, -0.27037343979995715, 0.95904793112166709}},
      {3, 2,
       {{-0.29879330169512019, 0.66750761281654047, 0.54655986172460858, -0.36706906808189288, -0.58214794307559448},
        {-0.57539975059740422, -0.15950808334074806, -0.03478517589397101, 0.20685868867294355, 0.46404863203397362},
        {-0.44821394896095751, 0.3977177497531057, -0.41973607435833538, -0.067484289892279281, -0.42807053240110754},
        {0.61447098226980001, -0.71554365453798652, -0.26565284317447391, 0.7263009033584491, 0.78214787887879345},
        {-0.54602823484050655, 0.61444143943045781, 0.092428824450642599, -0.77208488201866698, -0.64213353663834549},
        {-0.14646518552151488, -0.50538763809026488, 0.19158120865593342, 0.26552069460161554, 0.39709394996359326},
        {-0.38387608565792414, 0.51018907248557088, -0.3297447176288566, -0.49612494196277129, 0.67263237920408092}},
       {0.52136121618434206, 1.9663693274396599, -1.5906010145095828},
       {0.12533899616443983, -0.64828503550147543, 0.75101041855978368}},
  };
  for (const ThreeCrossings& c : cases) expect_three_crossings(c, 0.02, true);
}

// Lines nearly along wavy fields cross them three times within a few hundredths, the first and last found and
// the middle one, between two the line passes through the same way, lost by every seed and piece of the sweep:
// found between them by the sign of the line's offset from the sheet. Against the sign changes of the height.
TEST(NurbsSurfaceLine, AMiddleCrossingBetweenTwoTheSameWayIsFound) {
  const ThreeCrossings cases[] = {
      {3, 2,
       {{-0.74139520869397957, -0.033368686751684473, -0.57599793781037023, 0.30610132290098035, -0.46176158614652646, -0.39611228203658699},
        {-0.34692021213367091, 0.47984409373406023, -0.64506433781750516, -0.3097281155548996, 0.56275701803940725, 0.48235650569443012},
        {0.017844482074984902, -0.37794579068899292, 0.6978242258641878, -0.61002945522043706, 0.073797930999521477, 0.23685576774440853},
        {-0.60300006069755174, 0.551700689206017, 0.62867726395813506, -0.63046650868149967, -0.29163411176311071, -0.27594893812334442},
        {0.73051950217887973, -0.47575359032129733, -0.44900339519210869, -0.44289562681154387, -0.17426396291892587, 0.47611041883936167},
        {0.24305816346324693, -0.050913900256678746, -0.096660956138499343, 0.32803722522703604, -0.49801730323140581, -0.19596049298271201},
        {0.24061033981817048, 0.70868604812659197, -0.56248206705093673, -0.24952546154829136, -0.79700387357018354, -0.78442909984998677},
        {-0.066978463743318395, -0.26210069178853768, -0.63476618482307368, -0.45144623346206741, 0.64495756047173436, 0.7254406974993759}},
       {1.3330005368608391, -0.42120163326882548, 1.7868405791023017},
       {-0.22380488919620575, 0.33736900442331269, -0.91438149938977709}},
      {3, 3,
       {{-0.49147618740704285, 0.51331944528099216, -0.52824601120120818, -0.6575382563983232, 0.67640508868496485, -0.029556395280246894, -0.35407415487114768, -0.1140456316031121},
        {0.28128591886490906, 0.11435114879432362, 0.64476556689978048, 0.61734777648794736, -0.13752628667594291, -0.17364783739077982, -0.3977223698160619, -0.58238511265314452},
        {0.39942701684393378, -0.62129911196298937, 0.3490697625284136, 0.60591431710534471, 0.69630120718153199, -0.60120994388774474, -0.35363358550321244, -0.23104927070948511},
        {0.023536309423482726, 0.022022540805723745, -0.2081242531823061, -0.36611483332309291, -0.72421254007424452, 0.14555908138065854, -0.69067241664050338, 0.15535271742772827},
        {-0.48320820794139036, 0.70970275613388756, -0.43366618000392632, 0.20293100819834309, -0.077241082185828813, 0.7380723242128886, 0.79458531240643437, 0.7956217757266757},
        {0.43861237478001036, 0.066437560717046651, 0.51355959177969712, 0.74167283978821796, 0.42904567314271591, -0.38678647129133892, -0.24547286394311763, -0.53073276015536375}},
       {-0.10137736925855496, -0.66654295598117153, -1.5361825842958046},
       {0.14045233895977571, 0.421016021784201, 0.89611307873601165}},
  };
  for (const ThreeCrossings& c : cases) expect_three_crossings(c, 0.13, false);
}

// Lines through a point of a wavy field, tilted off its tangent plane by 1e-3 to 1e-1 and lifted off it by up to
// 1e-4: near the touch they cross the field in pairs a few thousandths apart or closer. Every sign change of the
// height along the line is found, and every crossing found lies on the field (a pair closer than the samples
// shows no sign change).
TEST(NurbsSurfaceLine, LinesAlmostTouchingWavyFieldsMissNoCrossing) {
  int lines = 0, pairs = 0;
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int round = 0; round < 24; ++round) {
    const NurbsSurface s = wavy_field_of_round(rng, round, 6, 5, 0.8);
    for (int k = 0; k < 12; ++k) {
      const double pu = 0.05 + 0.9 * unit(rng), pv = 0.05 + 0.9 * unit(rng), phi = 2 * std::numbers::pi * unit(rng);
      const auto ds = s.derivs(pu, pv);
      const Vec3 n = ds.du.cross(ds.dv).unit(), along = (std::cos(phi) * ds.du + std::sin(phi) * ds.dv).unit();
      const double tilt = std::pow(10.0, -3.0 + 2.0 * unit(rng)) * (unit(rng) < 0.5 ? -1 : 1);
      const Vec3 d = (along + tilt * n).unit();
      const Vec3 o = ds.point - 2 * d + (1e-4 * unit(rng)) * n;
      const auto want = height_sign_changes(s, o, d);
      if (!want) continue;
      ++lines;
      for (std::size_t i = 1; i < want->size(); ++i) pairs += (*want)[i] - (*want)[i - 1] < 0.02;
      const auto got = s.line_hits(o, d);
      const auto [t_in, t_out] = across_footprint(s, o, d);
      // A crossing at a shallow angle is placed to the linear tolerance over the slope of the height along
      // the line.
      const auto height = [&](double t) {
        const Vec3 x = o + d * t;
        return x.z - s.eval(std::clamp(x.x, 0.0, 1.0), std::clamp(x.y, 0.0, 1.0)).z;
      };
      EXPECT_GE(got.size(), want->size()) << "round " << round << " line " << k;
      for (const double w : *want) {
        const double slope = std::fabs(height(w + 1e-7) - height(w - 1e-7)) / 2e-7;
        const double within = 1e-7 + 2e-6 / slope;
        EXPECT_TRUE(std::any_of(got.begin(), got.end(), [&](double t) { return std::fabs(t - w) < within; }))
            << "round " << round << " line " << k << " misses " << w;
      }
      for (const double t : got) {
        EXPECT_TRUE(t >= t_in - 1e-9 && t <= t_out + 1e-9) << "round " << round << " line " << k;
        EXPECT_NEAR(height(t), 0.0, 1e-6) << "round " << round << " line " << k;
      }
    }
  }
  EXPECT_GT(lines, 250);
  EXPECT_GT(pairs, 20);
}

}  // namespace
