// Random NURBS curves and an independent evaluator for the curve tests.
#pragma once

#include <algorithm>
#include <random>
#include <vector>

#include "cadkernel/geom/nurbs/curve.hpp"

namespace curve_fixture {

using cadkernel::geom::nurbs::curve::NurbsCurve;
using cadkernel::math::Vec3;

// Degree 1 … 5, clamped or open knots, random weights in [0.5, 2] unless polynomial.
inline NurbsCurve random_curve(std::mt19937_64& rng, bool clamped, bool rational, std::size_t max_degree = 5) {
  std::uniform_int_distribution<std::size_t> deg(1, max_degree), extra(0, 6);
  std::uniform_real_distribution<double> u(0, 1), c(-10, 10), w(0.5, 2);
  for (;;) {
    const std::size_t p = deg(rng), n = p + 1 + extra(rng);
    std::vector<double> k(n + p + 1);
    for (auto& v : k) v = u(rng) * 4 - 1;
    std::sort(k.begin(), k.end());
    if (clamped)
      for (std::size_t i = 0; i <= p; ++i) {
        k[i] = k[p];
        k[k.size() - 1 - i] = k[k.size() - 1 - p];
      }
    std::vector<Vec3> pts(n);
    for (auto& q : pts) q = {c(rng), c(rng), c(rng)};
    std::vector<double> ws(n, 1.0);
    if (rational)
      for (auto& v : ws) v = w(rng);
    // Spans shorter than 1e-3 make the difference checks meaningless; draw again.
    bool ok = true;
    for (std::size_t i = p; i + p + 1 < k.size(); ++i)
      if (k[i + 1] > k[i] && k[i + 1] - k[i] < 1e-3) ok = false;
    if (!ok) continue;
    auto r = NurbsCurve::new_(p, std::move(k), std::move(pts), std::move(ws));
    if (r) return *r;
  }
}

// The recursive definition of N(i, p) at t on the half-open span that holds t.
inline double basis_fn(const std::vector<double>& u, std::size_t i, std::size_t p, double t, std::size_t span) {
  if (p == 0) return i == span ? 1.0 : 0.0;
  double v = 0.0;
  if (u[i + p] != u[i]) v += (t - u[i]) / (u[i + p] - u[i]) * basis_fn(u, i, p - 1, t, span);
  if (u[i + p + 1] != u[i + 1]) v += (u[i + p + 1] - t) / (u[i + p + 1] - u[i + 1]) * basis_fn(u, i + 1, p - 1, t, span);
  return v;
}

// Σ N·w·P / Σ N·w over every control point, for t strictly inside the domain.
inline Vec3 brute_point(const NurbsCurve& c, double t) {
  std::size_t span = c.degree;
  while (span + 1 < c.knots.size() - c.degree - 1 && c.knots[span + 1] <= t) ++span;
  Vec3 num;
  double den = 0.0;
  for (std::size_t i = 0; i < c.ctrl.size(); ++i) {
    const double n = basis_fn(c.knots, i, c.degree, t, span) * c.weights[i];
    num += n * c.ctrl[i];
    den += n;
  }
  return num / den;
}

inline double dist(Vec3 a, Vec3 b) { return (a - b).length(); }

}  // namespace curve_fixture
