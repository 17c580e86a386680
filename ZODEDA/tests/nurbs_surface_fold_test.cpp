// Point inversion on seeded NURBS patches, gentle ones and ones whose sheet comes back near itself (a hairpin
// over several spans, a U within one span, cones over cubic space curves), and creased ones: points on them invert
// onto themselves, and points off them find a point at least as near as a dense scan polished by local
// refinement, or the nearest of the valley's two flanks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"

namespace {

using cadkernel::geom::nurbs::surface::NurbsSurface;
using cadkernel::math::Vec3;
using Net = std::vector<std::vector<Vec3>>;
using Weights = std::vector<std::vector<double>>;

// Clamped knots for n control points of degree p with interior knots at random places.
std::vector<double> random_knots(std::mt19937_64& rng, std::size_t p, std::size_t n) {
  std::uniform_real_distribution<double> unit(0.1, 0.9);
  std::vector<double> inner;
  for (std::size_t i = 0; i + p + 1 < n; ++i) inner.push_back(unit(rng));
  std::sort(inner.begin(), inner.end());
  std::vector<double> knots(p + 1, 0.0);
  knots.insert(knots.end(), inner.begin(), inner.end());
  knots.resize(n + p + 1, 1.0);
  return knots;
}

struct Patch {
  std::string kind;
  NurbsSurface surface;
};

// One seeded patch of kind k: 0 a gentle height field, 1 a hairpin folding back over several spans along u
// with a small gap, 2 a U inside one cubic span, 3 a cone over a cubic space curve.
Patch random_patch(std::mt19937_64& rng, int k) {
  std::uniform_real_distribution<double> unit(-1, 1), w(0.7, 1.4), gap(0.03, 0.3);
  const std::size_t nv = 3 + rng() % 3, q = std::min<std::size_t>(nv - 1, 1 + rng() % 3);
  Net net;
  std::size_t p = 3;
  std::string kind;
  if (k == 0) {
    kind = "height field";
    const std::size_t nu = 4 + rng() % 4;
    p = 2 + rng() % 2;
    for (std::size_t i = 0; i < nu; ++i) {
      net.emplace_back();
      for (std::size_t j = 0; j < nv; ++j) net.back().push_back({double(i), double(j), 0.4 * unit(rng)});
    }
  } else if (k == 1 || k == 2) {
    const double g = gap(rng);
    // The centre line in x, z: out along x, round, and back above it at height g.
    const std::vector<std::pair<double, double>> line =
        k == 1 ? std::vector<std::pair<double, double>>{{0, 0}, {1, 0}, {2, 0}, {2.5, 0}, {2.5, g}, {2, g}, {1, g}, {0, g}}
               : std::vector<std::pair<double, double>>{{0, 0}, {3, 0}, {3, g}, {0.5, g}};
    kind = (k == 1 ? "hairpin, gap " : "U in one span, gap ") + std::to_string(g);
    for (const auto& [x, z] : line) {
      net.emplace_back();
      for (std::size_t j = 0; j < nv; ++j) {
        net.back().push_back({x + 0.05 * unit(rng), 0.8 * double(j) + 0.05 * unit(rng), z + 0.1 * g * unit(rng)});
      }
    }
  } else {
    kind = "cone";
    const Vec3 apex{unit(rng), unit(rng), 1.5 + unit(rng)};
    for (int i = 0; i < 4; ++i) {
      net.push_back({{1.3 * i + unit(rng), unit(rng), 0.5 * unit(rng)}, apex});
    }
  }
  const std::size_t nu = net.size();
  const std::size_t cols = net[0].size(), qq = k == 3 ? 1 : q;
  Weights weights(nu, std::vector<double>(cols, 1.0));
  if (k != 3) {
    for (auto& row : weights)
      for (double& x : row) x = w(rng);
  }
  const auto ku = k == 2 || k == 3 ? std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1} : random_knots(rng, p, nu);
  auto s = NurbsSurface::new_(p, qq, ku, random_knots(rng, qq, cols), net, weights);
  EXPECT_TRUE(s.has_value()) << kind;
  return {kind, *s};
}

// The nearest distance a dense scan finds, each of its nearest local minima polished by refinement.
double scanned_distance(const NurbsSurface& s, Vec3 p) {
  constexpr int n = 48;
  std::vector<double> d((n + 1) * (n + 1));
  const auto at = [&](int i, int j) -> double& { return d[static_cast<std::size_t>(i * (n + 1) + j)]; };
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j) at(i, j) = s.eval(double(i) / n, double(j) / n).distance(p);
  std::vector<std::pair<double, std::pair<int, int>>> minima;
  for (int i = 0; i <= n; ++i) {
    for (int j = 0; j <= n; ++j) {
      bool least = true;
      for (int a = std::max(0, i - 1); a <= std::min(n, i + 1) && least; ++a)
        for (int b = std::max(0, j - 1); b <= std::min(n, j + 1) && least; ++b) least = at(a, b) >= at(i, j);
      if (least) minima.push_back({at(i, j), {i, j}});
    }
  }
  std::sort(minima.begin(), minima.end());
  double best = minima.front().first;
  for (std::size_t k = 0; k < std::min<std::size_t>(minima.size(), 6); ++k) {
    const auto [i, j] = minima[k].second;
    const auto [u, v] = s.closest_point_from(p, double(i) / n, double(j) / n);
    best = std::min(best, s.eval(u, v).distance(p));
  }
  return best;
}

TEST(NurbsSurfaceFolds, PointsOnSeededPatchesInvertOntoThemselves) {
  std::mt19937_64 rng(191);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int round = 0; round < 200; ++round) {
    const auto [kind, s] = random_patch(rng, round % 4);
    for (int k = 0; k < 60; ++k) {
      // Every fourth point on a side of the domain.
      double u = unit(rng), v = unit(rng);
      if (k % 4 == 1) u = k % 8 == 1 ? 0.0 : 1.0;
      if (k % 4 == 3) v = k % 8 == 3 ? 0.0 : 1.0;
      const Vec3 p = s.eval(u, v);
      const auto [fu, fv] = s.closest_point(p);
      EXPECT_LT(s.eval(fu, fv).distance(p), 1e-9) << "round " << round << " (" << kind << ") u " << u << " v " << v;
    }
  }
}

TEST(NurbsSurfaceFolds, PointsOffSeededPatchesFindTheNearestPoint) {
  std::mt19937_64 rng(192);
  std::uniform_real_distribution<double> unit(0, 1), side(-1, 1), size(0.005, 0.3);
  for (int round = 0; round < 100; ++round) {
    const auto [kind, s] = random_patch(rng, round % 4);
    for (int k = 0; k < 10; ++k) {
      const Vec3 dir{side(rng), side(rng), side(rng)};
      const double u = unit(rng), v = unit(rng);
      const Vec3 p = s.eval(u, v) + dir.unit() * size(rng);
      const auto [fu, fv] = s.closest_point(p);
      EXPECT_LE(s.eval(fu, fv).distance(p), scanned_distance(s, p) + 1e-9)
          << "round " << round << " (" << kind << ") point " << k << " " << p.debug();
    }
  }
}

// A valley of two flat flanks meeting in a crease along x at v = 1/2 (y from -1 to 1), the flanks rising at
// slopes a below the crease and b above it: bilinear, or rounded (quadratic across, its two middle knots
// 0.002 apart, the flanks flat beyond them) within about 0.002 of the crease.
NurbsSurface valley(double a, double b, bool rounded = false) {
  const std::vector<std::vector<double>> yz =
      rounded ? std::vector<std::vector<double>>{{-1, a}, {-0.5, a / 2}, {0, 0}, {0.5, b / 2}, {1, b}}
              : std::vector<std::vector<double>>{{-1, a}, {0, 0}, {1, b}};
  Net net(2);
  for (int x = 0; x < 2; ++x)
    for (const auto& q : yz) net[static_cast<std::size_t>(x)].push_back({double(x), q[0], q[1]});
  const auto kv = rounded ? std::vector<double>{0, 0, 0, 0.499, 0.501, 1, 1, 1} : std::vector<double>{0, 0, 0.5, 1, 1};
  auto s = NurbsSurface::new_(1, rounded ? 2 : 1, {0, 0, 1, 1}, kv, net, Weights(2, std::vector<double>(yz.size(), 1.0)));
  EXPECT_TRUE(s.has_value());
  return *s;
}

// The distance from p (0 < x < 1) to the valley: the nearer of the two flanks' planes where p's foot on that
// plane lies on the flank, else of the crease and the flank's far side.
double valley_distance(double a, double b, Vec3 p) {
  double best = std::hypot(p.y, p.z);  // the crease
  for (const auto& [slope, side] : {std::pair{a, -1.0}, std::pair{b, 1.0}}) {
    // The flank from (y, z) = (0, 0) to (side, slope): its unit direction and the plane's unit normal.
    const double length = std::hypot(1.0, slope), ty = side / length, tz = slope / length;
    const double along = p.y * ty + p.z * tz;
    best = std::min(best, along >= 0 && along <= length ? std::fabs(p.z * ty - p.y * tz)
                                                        : std::hypot(p.y - side, p.z - slope));
  }
  return best;
}

// Just off the crease, over either flank, the valley's two minima are close together, and the nearest seed is
// the crease's own: the answer is the nearer flank's, in steep and shallow valleys and lopsided ones, sharp and
// rounded.
TEST(NurbsSurfaceFolds, PointsOverACreaseFindTheNearerFlank) {
  struct Row {
    double a, b;
    bool rounded;
  };
  for (const Row row : {Row{1, 1, false}, Row{0.3, 0.3, false}, Row{2.5, 2.5, false}, Row{0.4, 1.6, false},
                        Row{1.6, 0.4, false}, Row{1, 1, true}, Row{0.4, 1.6, true}, Row{2.5, 2.5, true}}) {
    const NurbsSurface s = valley(row.a, row.b, row.rounded);
    for (const double x : {0.3, 0.71})
      for (const double height : {0.1, 0.2})
        for (const double off : {-0.03, -0.01, -0.002, 0.002, 0.01, 0.03}) {
          const Vec3 p{x, off, height};
          const auto [u, v] = s.closest_point(p);
          EXPECT_NEAR(s.eval(u, v).distance(p), valley_distance(row.a, row.b, p), 1e-9)
              << "slopes " << row.a << ", " << row.b << (row.rounded ? " rounded" : "") << " point " << p.debug();
        }
  }
}

// A probe carried across the valley above its crease keeps to the nearer flank all the way, leaving the one it
// started on where the other passes nearer.
TEST(NurbsSurfaceFolds, AProbeCrossingACreaseMovesToTheNearerFlank) {
  using cadkernel::geom::surface::Probe;
  using cadkernel::geom::surface::Surface;
  for (const double slope : {1.0, 0.5}) {
    const Surface surface(Surface::Nurbs{std::make_shared<const NurbsSurface>(valley(slope, slope))});
    for (const double direction : {1.0, -1.0}) {
      Probe probe(surface);
      for (int k = -40; k <= 40; ++k) {
        const Vec3 p{0.4 + 0.002 * k, direction * 0.004 * k, 0.15};
        EXPECT_NEAR(std::fabs(probe.at(p).first), valley_distance(slope, slope, p), 1e-9)
            << "slope " << slope << " point " << p.debug();
      }
    }
  }
}

// A probe carried from one sheet of a U to the other, across the gap, ends on the sheet it comes to: over the
// last quarter of the way the answers are a dense scan's.
TEST(NurbsSurfaceFolds, AProbeCrossingTheGapOfAUMovesToTheNearerSheet) {
  using cadkernel::geom::surface::Probe;
  using cadkernel::geom::surface::Surface;
  std::mt19937_64 rng(194);
  for (int round = 0; round < 6; ++round) {
    const auto [kind, s] = random_patch(rng, 2);
    const Surface surface(Surface::Nurbs{std::make_shared<const NurbsSurface>(s)});
    // The lower leg runs out along u to the bend, the upper one back above it.
    const Vec3 lower = s.eval(0.15, 0.5), upper = s.eval(0.85, 0.5);
    Probe probe(surface);
    constexpr int steps = 24;
    for (int k = 0; k <= steps; ++k) {
      const Vec3 p = lower + (upper - lower) * (double(k) / steps);
      const double got = std::fabs(probe.at(p).first);
      if (k >= steps * 3 / 4) {
        EXPECT_LE(got, scanned_distance(s, p) + 1e-9) << kind << " step " << k << " " << p.debug();
      }
    }
  }
}

// The further seeds of a folding patch are the same on every thread: the answers agree to the bit with one
// thread's, every thread inverting the same points at once on patches whose grids none has built yet.
TEST(NurbsSurfaceFolds, FurtherSeedsGiveTheSameBitsOnEveryThread) {
  std::mt19937_64 rng(193);
  std::uniform_real_distribution<double> unit(0, 1), side(-1, 1);
  std::vector<NurbsSurface> patches;
  std::vector<std::vector<Vec3>> points;
  for (int k = 0; k < 8; ++k) {
    patches.push_back(random_patch(rng, 1 + k % 3).surface);
    points.emplace_back();
    for (int i = 0; i < 40; ++i) {
      const double u = unit(rng), v = unit(rng);
      const Vec3 dir{side(rng), side(rng), side(rng)};
      points.back().push_back(patches.back().eval(u, v) + dir * (i % 2 ? 0.1 : 0.0));
    }
  }
  const auto answers = [&](const std::vector<NurbsSurface>& on) {
    std::vector<std::pair<double, double>> out;
    for (std::size_t k = 0; k < on.size(); ++k)
      for (const Vec3 p : points[k]) out.push_back(on[k].closest_point(p));
    return out;
  };
  const auto fresh = patches;  // copies of unbuilt grids stay unbuilt
  std::vector<std::vector<std::pair<double, double>>> got(4);
  std::vector<std::thread> threads;
  for (auto& g : got) threads.emplace_back([&] { g = answers(fresh); });
  for (auto& t : threads) t.join();
  const auto one = answers(patches);
  for (const auto& g : got) EXPECT_EQ(g, one);
}

}  // namespace
