// The length of a curve by adaptive quadrature of its speed, independent of the curve's own length routine.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "cadkernel/geom/nurbs/curve.hpp"

namespace cadkernel::support {

namespace arc_length_detail {

inline double speed(const geom::nurbs::curve::NurbsCurve& c, double t) { return c.derivs(1, t)[1].length(); }

inline double simpson(double a, double b, double fa, double fm, double fb) { return (b - a) * (fa + 4 * fm + fb) / 6; }

// Adaptive Simpson of |c'(t)| on [a, b], halved until the Richardson estimate is below eps.
inline double adaptive(const geom::nurbs::curve::NurbsCurve& c, double a, double b, double fa, double fm, double fb,
                       double whole, double eps, int depth) {
  const double m = (a + b) / 2;
  const double lm = speed(c, (a + m) / 2), rm = speed(c, (m + b) / 2);
  const double left = simpson(a, m, fa, lm, fm), right = simpson(m, b, fm, rm, fb);
  if (depth <= 0 || std::fabs(left + right - whole) <= 15 * eps) return left + right + (left + right - whole) / 15;
  return adaptive(c, a, m, fa, lm, fm, left, eps / 2, depth - 1) + adaptive(c, m, b, fm, rm, fb, right, eps / 2, depth - 1);
}

}  // namespace arc_length_detail

// The length of c, span by span so no knot falls inside a quadrature interval.
inline double path_length(const geom::nurbs::curve::NurbsCurve& c) {
  using namespace arc_length_detail;
  std::vector<double> breaks{c.t0()};
  for (const double k : c.knots)
    if (k > breaks.back() && k < c.t1()) breaks.push_back(k);
  breaks.push_back(c.t1());
  double total = 0;
  for (std::size_t i = 0; i + 1 < breaks.size(); ++i) {
    const double a = breaks[i], b = breaks[i + 1];
    const double fa = speed(c, a), fm = speed(c, (a + b) / 2), fb = speed(c, b);
    total += adaptive(c, a, b, fa, fm, fb, simpson(a, b, fa, fm, fb), 1e-13, 40);
  }
  return total;
}

}  // namespace cadkernel::support
