// Roots of a sampled function of one parameter: bracketed refinement of sign changes and golden-section
// search of tangential minima.
#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <vector>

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

}  // namespace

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
  const auto t_at = [&](std::size_t i) { return t0 + (t1 - t0) * static_cast<double>(i) / static_cast<double>(n); };
  const double mu = (t1 - t0) / static_cast<double>(n) * 10.0 + tol::LINEAR;
  // The samples after an evaluated one that a bound keeps beyond mu (and zero) keep its sign and cannot be a
  // zero, a tangential minimum or, but for the last of them, an end of a sign change: they are not evaluated.
  // Each such sample reads as an infinity of that sign, which every test below reads as it would read its
  // value; the last is evaluated only when a sign change needs it. The samples' parameters grow with their
  // index, so those kept form a run.
  const double bar = std::max(mu, 0.0);
  const double step = std::abs(t1 - t0) / static_cast<double>(n);
  struct Sample {
    std::size_t i;
    double y;
  };
  std::array<Sample, 64> inline_samples;
  std::vector<Sample> more;
  std::size_t count = 0;
  const auto keep = [&](Sample x) {
    if (count < inline_samples.size()) {
      inline_samples[count++] = x;
      return;
    }
    if (more.empty()) more.assign(inline_samples.begin(), inline_samples.end());
    more.push_back(x);
    ++count;
  };
  for (std::size_t i = 0; i <= n;) {
    const double ti = t_at(i);
    const double y = f(ti);
    keep({i, y});
    const double a = std::abs(y);
    std::size_t last = i;
    if (std::isfinite(a) && a > bar) {
      const auto clear = [&](std::size_t j) { return a - lipschitz * std::abs(t_at(j) - ti) - slack > bar; };
      // A guess from the step, then moved to the last sample the bound keeps clear.
      const double reach = (a - bar - slack) / (lipschitz * step);
      std::size_t k = reach >= 1.0 ? (reach < static_cast<double>(n - i) ? static_cast<std::size_t>(reach) : n - i) : 0;
      while (k > 0 && !clear(i + k)) --k;
      while (i + k < n && clear(i + k + 1)) ++k;
      last = i + k;
    }
    i = last + 1;
  }
  const std::span<const Sample> samples = count <= inline_samples.size() ? std::span(inline_samples).first(count) : std::span(more);
  for (std::size_t k = 0; k < samples.size(); ++k) {
    const auto [e, y] = samples[k];
    const bool next_kept = k + 1 < samples.size();
    // The value at e + 1 and at e − 1, an infinity of the sign of the sample it follows where not evaluated.
    const double after = e == n ? y : next_kept && samples[k + 1].i == e + 1 ? samples[k + 1].y : std::copysign(INFINITY, y);
    const double before = e == 0 ? y : samples[k - 1].i == e - 1 ? samples[k - 1].y : std::copysign(INFINITY, samples[k - 1].y);
    if (y == 0.0) {
      out.push_back(t_at(e));
    } else {
      if (e < n && after != 0.0 && !same_sign(y, after)) out.push_back(refine_bracket(f, t_at(e), y, t_at(e + 1), after));
      const double yi = std::abs(y);
      if (std::abs(before) >= yi && std::abs(after) >= yi && same_sign(before, y) && same_sign(after, y) && yi < mu) {
        const auto [best, fbest] = golden_min(f, t_at(e > 0 ? e - 1 : 0), t_at(e < n ? e + 1 : n));
        if (fbest < tol::LINEAR) out.push_back(best);
      }
    }
    // The last sample of the run after e, against the next evaluated one.
    if (next_kept && samples[k + 1].i > e + 1) {
      const auto [next, yn] = samples[k + 1];
      if (yn != 0.0 && !same_sign(y, yn)) {
        const std::size_t r = next - 1;
        out.push_back(refine_bracket(f, t_at(r), f(t_at(r)), t_at(next), yn));
      }
    }
  }
  return out;
}

}  // namespace cadkernel::geom::intersect
