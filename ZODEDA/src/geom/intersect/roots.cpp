// Roots of a sampled function of one parameter: bracketed refinement of sign changes and golden-section
// search of tangential minima.
#include <cmath>

#include "cadkernel/geom/intersect.hpp"
#include "cadkernel/tolerance.hpp"
#include "consts.hpp"

namespace cadkernel::geom::intersect {

namespace {

bool same_sign(double a, double b) { return (a > 0.0 && b > 0.0) || (a < 0.0 && b < 0.0); }

// Alternates bisection and secant steps on a bracket whose ends have opposite signs.
double refine_bracket(const std::function<double(double)>& f, double u, double yu, double v, double yv) {
  for (int it = 0; it < k::REFINE_ITERATIONS; ++it) {
    double m = 0.5 * (u + v);
    if (it % 2 == 1) {
      const double s = (u * yv - v * yu) / (yv - yu);
      if (std::isfinite(s) && u < s && s < v) m = s;
    }
    const double ym = f(m);
    if (ym == 0.0 || v - u < (std::abs(u) + 1.0) * k::BRACKET_REL) return m;
    if (same_sign(ym, yu)) {
      u = m;
      yu = ym;
    } else {
      v = m;
      yv = ym;
    }
  }
  return 0.5 * (u + v);
}

// The interior point of [a, b] with the smallest |f| found by golden-section search, and that |f|.
std::pair<double, double> golden_min(const std::function<double(double)>& f, double a, double b) {
  double c = b - k::GOLDEN * (b - a);
  double d = a + k::GOLDEN * (b - a);
  double fc = std::abs(f(c));
  double fd = std::abs(f(d));
  for (int it = 0; it < k::GOLDEN_ITERATIONS && b - a >= (std::abs(a) + 1.0) * k::BRACKET_REL; ++it) {
    if (fc < fd) {
      b = d;
      d = c;
      fd = fc;
      c = b - k::GOLDEN * (b - a);
      fc = std::abs(f(c));
    } else {
      a = c;
      c = d;
      fc = fd;
      d = a + k::GOLDEN * (b - a);
      fd = std::abs(f(d));
    }
  }
  return fc <= fd ? std::pair{c, fc} : std::pair{d, fd};
}

}  // namespace

std::vector<double> numeric_roots(const std::function<double(double)>& f, std::size_t n, double t0, double t1) {
  return numeric_roots_bounded(f, n, t0, t1, INFINITY, 0.0);
}

std::vector<double> numeric_roots_bounded(const std::function<double(double)>& f, std::size_t n, double t0, double t1,
                                          double lipschitz, double slack) {
  std::vector<double> out;
  if (n == 0) {
    if (f(t0) == 0.0) out.push_back(t0);
    return out;
  }
  std::vector<double> t(n + 1);
  std::vector<double> y(n + 1);
  for (std::size_t i = 0; i <= n; ++i) t[i] = t0 + (t1 - t0) * static_cast<double>(i) / static_cast<double>(n);
  const double mu = (t1 - t0) / static_cast<double>(n) * 10.0 + tol::LINEAR;
  // A sample within reach of an evaluated one that stays beyond mu keeps its sign and cannot be a zero, the end
  // of a sign change with its neighbour of the same reach, or a tangential minimum: it holds an infinity of that
  // sign, which every test below reads as its value would be read, and is evaluated only where a bracket needs it.
  for (std::size_t i = 0; i <= n;) {
    y[i] = f(t[i]);
    const double a = std::abs(y[i]);
    std::size_t j = i + 1;
    if (std::isfinite(a) && a > mu) {
      for (; j <= n && a - lipschitz * std::abs(t[j] - t[i]) - slack > mu; ++j) y[j] = std::copysign(INFINITY, y[i]);
    }
    i = j;
  }
  const auto exact = [&](std::size_t i) {
    if (std::isinf(y[i])) y[i] = f(t[i]);
  };
  for (std::size_t i = 0; i <= n; ++i) {
    if (y[i] == 0.0) {
      out.push_back(t[i]);
      continue;
    }
    if (i < n && y[i + 1] != 0.0 && !same_sign(y[i], y[i + 1])) {
      exact(i);
      exact(i + 1);
      out.push_back(refine_bracket(f, t[i], y[i], t[i + 1], y[i + 1]));
    }
    const double yp = i > 0 ? y[i - 1] : y[0];
    const double yq = i < n ? y[i + 1] : y[n];
    const double yi = std::abs(y[i]);
    if (std::abs(yp) >= yi && std::abs(yq) >= yi && same_sign(yp, y[i]) && same_sign(yq, y[i]) && yi < mu) {
      const auto [best, fbest] = golden_min(f, t[i > 0 ? i - 1 : 0], t[i < n ? i + 1 : n]);
      if (fbest < tol::LINEAR) out.push_back(best);
    }
  }
  return out;
}

}  // namespace cadkernel::geom::intersect
