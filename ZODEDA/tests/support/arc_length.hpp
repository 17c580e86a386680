// Integrals along a curve by adaptive quadrature span by span, independent of the curve's own routines: its
// length (of its speed), or of any function of its parameter.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "cadkernel/geom/nurbs/curve.hpp"

namespace cadkernel::support {

namespace arc_length_detail {

inline double simpson(double a, double b, double fa, double fm, double fb) { return (b - a) * (fa + 4 * fm + fb) / 6; }

// Adaptive Simpson of f on [a, b], halved until the Richardson estimate is below eps.
template <class F>
double adaptive(const F& f, double a, double b, double fa, double fm, double fb, double whole, double eps, int depth) {
  const double m = (a + b) / 2;
  const double lm = f((a + m) / 2), rm = f((m + b) / 2);
  const double left = simpson(a, m, fa, lm, fm), right = simpson(m, b, fm, rm, fb);
  if (depth <= 0 || std::fabs(left + right - whole) <= 15 * eps) return left + right + (left + right - whole) / 15;
  return adaptive(f, a, m, fa, lm, fm, left, eps / 2, depth - 1) + adaptive(f, m, b, fm, rm, fb, right, eps / 2, depth - 1);
}

}  // namespace arc_length_detail

// The integral of f(t) over c's parameter range, span by span so no knot falls inside a quadrature interval.
template <class F>
double span_integral(const geom::nurbs::curve::NurbsCurve& c, const F& f, double eps = 1e-13) {
  using namespace arc_length_detail;
  std::vector<double> breaks{c.t0()};
  for (const double k : c.knots)
    if (k > breaks.back() && k < c.t1()) breaks.push_back(k);
  breaks.push_back(c.t1());
  double total = 0;
  for (std::size_t i = 0; i + 1 < breaks.size(); ++i) {
    const double a = breaks[i], b = breaks[i + 1];
    const double fa = f(a), fm = f((a + b) / 2), fb = f(b);
    total += adaptive(f, a, b, fa, fm, fb, simpson(a, b, fa, fm, fb), eps, 40);
  }
  return total;
}

// The length of c: the integral of |c'(t)|.
inline double path_length(const geom::nurbs::curve::NurbsCurve& c) {
  return span_integral(c, [&c](double t) { return c.derivs(1, t)[1].length(); });
}

}  // namespace cadkernel::support
