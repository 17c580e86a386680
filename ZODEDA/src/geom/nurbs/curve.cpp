// NURBS curves: checked construction, homogeneous evaluation and derivatives, knot insertion,
// splitting, trimming, reversal, transformation, smooth pieces; length, sampling and inversion.
#include "cadkernel/geom/nurbs/curve.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include "base/numtext.hpp"
#include "base/order.hpp"
#include "base/panic.hpp"
#include "base/try.hpp"
#include "cadkernel/geom/nurbs/knot.hpp"
#include "cadkernel/tolerance.hpp"

namespace cadkernel::geom::nurbs::curve {

using math::Vec3;

namespace {

// Degrees up to this evaluate with stack tables; higher degrees allocate.
constexpr std::size_t STACK_DEGREE = knot::MAX_INTO_DEGREE;
// A curve of degree p has p + 1 basis functions on a span, which is the width of one table row.
constexpr std::size_t STACK_WIDTH = STACK_DEGREE + 1;

// Halving depth of the adaptive quadrature and of the chord refinement.
constexpr int REFINE_DEPTH = 20;
// Relative accuracy (unitless) at which the adaptive length rule stops halving.
constexpr double LENGTH_REL = 1e-12;
// Five-point Gauss–Legendre nodes and weights on [−1, 1].
constexpr double GL_X1 = 0.5384693101056831, GL_X2 = 0.906179845938664;
constexpr double GL_W0 = 0.5688888888888889, GL_W1 = 0.4786286704993665, GL_W2 = 0.2369268850561891;

// Point inversion: samples per knot span, golden ratio search, Newton refinement (stopping widths and moves
// relative to the parameter or its interval, unitless).
constexpr std::size_t INVERT_SAMPLES = 8;
constexpr double GOLDEN = 0.6180339887498949;
constexpr int GOLDEN_STEPS = 80;
constexpr double GOLDEN_REL = 1e-14;
constexpr int NEWTON_STEPS = 30;
constexpr double NEWTON_REL = 1e-13;

double clamp_t(double t, double lo, double hi) { return t < lo ? lo : (t > hi ? hi : t); }

// Insertion blends control points linearly, which is right for a rational curve only on the
// weighted coordinates, so they are formed first and divided out again by from_h.
std::vector<Hp> homogeneous(const NurbsCurve& c) {
  std::vector<Hp> h(c.ctrl.size());
  for (std::size_t i = 0; i < h.size(); ++i) h[i] = Hp::of(c.ctrl[i], c.weights[i]);
  return h;
}

double dist2(Vec3 a, Vec3 b) {
  const Vec3 d = a - b;
  return d.dot(d);
}

// Homogeneous derivatives at t and the rational quotient rule; out gets n + 1 vectors.
// nd holds (n + 1)(degree + 1) basis derivatives; hd n + 1 homogeneous sums.
void derivs_core(const NurbsCurve& c, std::size_t n, double t, std::span<double> ndu, std::span<double> lr,
                 std::span<double> a, std::span<double> nd, Hp* hd, Vec3* out) {
  const std::size_t p = c.degree, w = p + 1;
  // Parameters outside the domain are evaluated at the nearest end; nothing is extrapolated.
  t = clamp_t(t, c.t0(), c.t1());
  const std::size_t span = knot::find_span(c.knots, p, t);
  knot::basis_ders_in(c.knots, p, span, n, t, ndu, lr, a, nd);
  // Basis derivatives of order above the degree are zero. The basis call is not relied on for
  // those rows, and the sums below read all n + 1 of them.
  for (std::size_t k = std::min(n, p) + 1; k <= n; ++k)
    std::fill(nd.begin() + static_cast<std::ptrdiff_t>(k * w), nd.begin() + static_cast<std::ptrdiff_t>((k + 1) * w), 0.0);
  for (std::size_t k = 0; k <= n; ++k) {
    Hp s;
    for (std::size_t j = 0; j <= p; ++j) {
      const std::size_t i = span - p + j;
      s += Hp::of(c.ctrl[i], c.weights[i]) * nd[k * w + j];
    }
    hd[k] = s;
  }
  // With A the weighted point and w the weight, A = w·C gives C⁽ᵏ⁾ = (A⁽ᵏ⁾ − Σ binom(k,
  // i)·w⁽ⁱ⁾·C⁽ᵏ⁻ⁱ⁾) / w. Each order needs the lower ones, so k must go upwards.
  for (std::size_t k = 0; k <= n; ++k) {
    Vec3 v = hd[k].xyz();
    double binom = 1.0;
    for (std::size_t i = 1; i <= k; ++i) {
      // Builds the binomial coefficient from the previous one; for k = 3 it runs through 3, 3, 1.
      binom = binom * static_cast<double>(k - i + 1) / static_cast<double>(i);
      v -= binom * hd[i].w * out[k - i];
    }
    out[k] = v / hd[0].w;
  }
}

// Point and derivatives up to N without touching the heap (for degrees up to 15).
template <std::size_t N>
std::array<Vec3, N + 1> derivs_upto(const NurbsCurve& c, double t) {
  std::array<Vec3, N + 1> out;
  std::array<Hp, N + 1> hd;
  // Speed and tangent evaluations come through here, so order 1 has its own path that fills just
  // two basis rows.
  if constexpr (N == 1) {
    if (c.degree <= STACK_DEGREE) {
      // derivs_core for order 1, step for step.
      const std::size_t p = c.degree;
      t = clamp_t(t, c.t0(), c.t1());
      const std::size_t span = knot::find_span(c.knots, p, t);
      knot::BasisArray n, dn;
      knot::first_ders_into(c.knots, p, span, t, n, dn);
      Hp h0, h1;
      for (std::size_t j = 0; j <= p; ++j) {
        const Hp h = Hp::of(c.ctrl[span - p + j], c.weights[span - p + j]);
        h0 += h * n[j];
        h1 += h * dn[j];
      }
      out[0] = h0.xyz() / h0.w;
      Vec3 v = h1.xyz();
      v -= h1.w * out[0];
      out[1] = v / h0.w;
      return out;
    }
  }
  if (c.degree <= STACK_DEGREE) {
    std::array<double, STACK_WIDTH * STACK_WIDTH> ndu;
    std::array<double, 2 * STACK_WIDTH> lr, a;
    std::array<double, (N + 1) * STACK_WIDTH> nd;
    derivs_core(c, N, t, ndu, lr, a, nd, hd.data(), out.data());
  } else {
    // DersScratch replaces the fixed tables when the degree is too high for them.
    knot::DersScratch s(c.degree, N);
    derivs_core(c, N, t, s.ndu, s.left_right, s.a, s.out, hd.data(), out.data());
  }
  return out;
}

}  // namespace

// Takes the data only after the knot vector, each point and each weight has passed its check, and
// reports the first problem as text. The weight count is compared first because the knot check is
// given that count as the number of control points.
std::expected<NurbsCurve, std::string> NurbsCurve::new_(std::size_t degree, std::vector<double> knots,
                                                        std::vector<Vec3> ctrl, std::vector<double> weights) {
  if (weights.size() != ctrl.size())
    return std::unexpected(std::to_string(weights.size()) + " weights for " + std::to_string(ctrl.size()) +
                           " control points");
  BASE_TRY(knot::validate(knots, degree, weights.size()));
  for (const Vec3& p : ctrl)
    if (const char* problem = point_problem(p)) return std::unexpected(std::string(problem));
  for (double w : weights)
    if (const char* problem = weight_problem(w)) return std::unexpected(std::string(problem));
  NurbsCurve c;
  c.degree = degree;
  c.knots = std::move(knots);
  c.ctrl = std::move(ctrl);
  c.weights = std::move(weights);
  return c;
}

std::expected<NurbsCurve, std::string> NurbsCurve::polynomial(std::size_t degree, std::vector<double> knots,
                                                              std::vector<Vec3> ctrl) {
  std::vector<double> weights(ctrl.size(), 1.0);
  return new_(degree, std::move(knots), std::move(ctrl), std::move(weights));
}

// Divides the weights back out without any check, so callers must pass valid knots and non-zero
// weights.
NurbsCurve NurbsCurve::from_h(std::size_t degree, std::vector<double> knots, std::span<const Hp> points) {
  NurbsCurve c;
  c.degree = degree;
  c.knots = std::move(knots);
  c.ctrl.reserve(points.size());
  c.weights.reserve(points.size());
  for (const Hp& h : points) {
    c.ctrl.push_back(h.point());
    c.weights.push_back(h.w);
  }
  return c;
}

// Sums the degree + 1 weighted control points acting at t and leaves the result undivided. elevate
// needs it in this form, since the numerator and the weight are each plain splines, while their
// quotient is not.
Hp NurbsCurve::heval(double t) const {
  t = clamp_t(t, t0(), t1());
  const std::size_t span = knot::find_span(knots, degree, t);
  Hp s;
  auto sum = [&](const double* n) {
    for (std::size_t j = 0; j <= degree; ++j) {
      const std::size_t i = span - degree + j;
      s += Hp::of(ctrl[i], weights[i]) * n[j];
    }
  };
  if (degree <= STACK_DEGREE) {
    knot::BasisArray n;
    knot::basis_into(knots, degree, span, t, n);
    sum(n.data());
  } else {
    sum(knot::basis(knots, degree, span, t).data());
  }
  return s;
}

std::vector<Vec3> NurbsCurve::derivs(std::size_t n, double t) const {
  std::vector<Vec3> out(n + 1);
  if (degree <= STACK_DEGREE && n <= STACK_DEGREE) {
    // Only the result is allocated.
    std::array<double, STACK_WIDTH * STACK_WIDTH> ndu, nd;
    std::array<double, 2 * STACK_WIDTH> lr, a;
    std::array<Hp, STACK_WIDTH> hd;
    derivs_core(*this, n, t, ndu, lr, a, nd, hd.data(), out.data());
  } else {
    knot::DersScratch s(degree, n);
    std::vector<Hp> hd(n + 1);
    derivs_core(*this, n, t, s.ndu, s.left_right, s.a, s.out, hd.data(), out.data());
  }
  return out;
}

// A length too small to matter for this curve: the diagonal of the control points' box times the
// relative tolerance. An empty curve gives 0.
double NurbsCurve::negligible_size() const {
  if (ctrl.empty()) return 0.0;
  const math::BBox b = math::BBox::of_points(ctrl);
  return (b.max - b.min).length() * tol::PARAM;
}

std::optional<Vec3> NurbsCurve::tangent(double t) const { return tangent_with(t, negligible_size()); }

// Direction of the lowest derivative that is not negligible. Where control points coincide at an
// end the first derivative vanishes, and a higher order still gives a direction. A k-th derivative
// scales like size over range to the power k, so the threshold is divided by the same power.
std::optional<Vec3> NurbsCurve::tangent_with(double t, double negligible) const {
  const double range = t1() - t0();
  // The first derivative alone (the same values as in the full table) settles the usual case.
  const Vec3 d1 = derivs_upto<1>(*this, t)[1];
  const double len1 = d1.length();
  if (len1 > negligible / range && std::isfinite(len1))
    return len1 > tol::DIVISOR_FLOOR ? std::optional(d1 / len1) : std::nullopt;
  // Reached when the first derivative is negligible or not finite; the full table is computed just
  // for this case.
  const auto d = derivs(degree, t);
  for (std::size_t k = 1; k <= degree; ++k) {
    const double len = d[k].length();
    if (len > negligible / std::pow(range, static_cast<double>(k))) {
      if (std::isfinite(len)) return len > tol::DIVISOR_FLOOR ? std::optional(d[k] / len) : std::nullopt;
      // Orders past the second may overflow on the shortest spans: scale before normalising.
      const double big = std::max({std::abs(d[k].x), std::abs(d[k].y), std::abs(d[k].z)});
      if (!std::isfinite(big)) return std::nullopt;
      const Vec3 v = d[k] / big;
      return v / v.length();
    }
  }
  return std::nullopt;
}

// Inserts t up to r times without changing the curve's shape, by repeated blending of the control
// points around t. The result has no more than degree copies of t; a parameter at or beyond an
// end, or a knot already that full, returns an unchanged copy.
NurbsCurve NurbsCurve::insert_knot(std::size_t r, double t) const {
  const double a = t0(), b = t1();
  // A t very close to an existing knot becomes that knot. Otherwise a tiny span would arise, and
  // the exact count below would miss the copies already there.
  const double snap = (b - a) * tol::PARAM;
  for (double k : knots)
    if (std::abs(k - t) <= snap) {
      t = k;
      break;
    }
  const auto s = static_cast<std::size_t>(std::count(knots.begin(), knots.end(), t));
  const std::size_t p = degree;
  r = s >= p ? 0 : std::min(r, p - s);
  if (!(t > a && t < b) || r == 0) return *this;

  const std::size_t k = knot::find_span(knots, p, t);
  const std::size_t n = ctrl.size();
  std::vector<double> nk;
  nk.reserve(knots.size() + r);
  nk.insert(nk.end(), knots.begin(), knots.begin() + static_cast<std::ptrdiff_t>(k + 1));
  nk.insert(nk.end(), r, t);
  nk.insert(nk.end(), knots.begin() + static_cast<std::ptrdiff_t>(k + 1), knots.end());

  const std::vector<Hp> pw = homogeneous(*this);
  std::vector<Hp> qw(n + r), rw(p + 1);
  // Control points that do not act at t are kept: the first k − p + 1 in place, those from k − s
  // on moved up by r. The p − s + 1 points around t go to rw for blending.
  for (std::size_t i = 0; i + p <= k; ++i) qw[i] = pw[i];
  for (std::size_t i = k - s; i < n; ++i) qw[i + r] = pw[i];
  for (std::size_t i = 0; i + s <= p; ++i) rw[i] = pw[k - p + i];
  std::size_t l = 0;
  // Each round blends neighbours and stores the outermost two results. For a quadratic on [0, 1]
  // with t = 0.5 and r = 2, alpha is 0.5: round 1 puts the midpoints of P0P1 and P1P2 at qw[1] and
  // qw[3], round 2 puts the midpoint of those two at qw[2].
  for (std::size_t j = 1; j <= r; ++j) {
    l = k - p + j;
    for (std::size_t i = 0; i + j + s <= p; ++i) {
      const double alpha = (t - knots[l + i]) / (knots[i + k + 1] - knots[l + i]);
      rw[i] = alpha * rw[i + 1] + (1.0 - alpha) * rw[i];
    }
    qw[l] = rw[0];
    qw[k + r - j - s] = rw[p - j - s];
  }
  // What the last round left between its two outer results. There are p − s − r − 1 such points,
  // so none when t has been raised to full multiplicity.
  for (std::size_t i = l + 1; i + s < k; ++i) qw[i] = rw[i - l];
  return from_h(p, std::move(nk), qw);
}

// Raises t to multiplicity degree, where the curve passes through a control point, and cuts the
// arrays there. Both halves keep the original parameters. A t at, outside or within the tolerance
// of an end gives nullopt.
std::optional<std::pair<NurbsCurve, NurbsCurve>> NurbsCurve::split(double t) const {
  const double a = t0(), b = t1();
  const double h = (b - a) * tol::PARAM;
  if (!(t > a + h && t < b - h)) return std::nullopt;
  const NurbsCurve full = insert_knot(degree, t);
  const auto& k = full.knots;
  std::size_t i = 0;
  while (i < k.size() && !(std::abs(k[i] - t) <= h)) ++i;
  if (i == k.size()) return std::nullopt;
  const double v = k[i];
  const std::size_t p = degree;

  // Each half needs degree + 1 copies of the cut knot at its new end, one more than the refined
  // curve has. A quadratic with refined knots 0, 0, 0, 0.5, 0.5, 1, 1, 1 has i = 3 and yields 0,
  // 0, 0, 0.5, 0.5, 0.5 with points 0 to 2 and 0.5, 0.5, 0.5, 1, 1, 1 with points 2 to 4.
  std::vector<double> k1(k.begin(), k.begin() + static_cast<std::ptrdiff_t>(i + p));
  k1.push_back(v);
  std::vector<double> k2{v};
  k2.insert(k2.end(), k.begin() + static_cast<std::ptrdiff_t>(i), k.end());
  // The shared point at t is copied from the refined curve, not rebuilt from Hp, so both halves
  // meet exactly.
  NurbsCurve first, second;
  first.degree = second.degree = p;
  first.knots = std::move(k1);
  second.knots = std::move(k2);
  first.ctrl.assign(full.ctrl.begin(), full.ctrl.begin() + static_cast<std::ptrdiff_t>(i));
  first.weights.assign(full.weights.begin(), full.weights.begin() + static_cast<std::ptrdiff_t>(i));
  second.ctrl.assign(full.ctrl.begin() + static_cast<std::ptrdiff_t>(i - 1), full.ctrl.end());
  second.weights.assign(full.weights.begin() + static_cast<std::ptrdiff_t>(i - 1), full.weights.end());
  return std::pair{std::move(first), std::move(second)};
}

// The second cut can use b unchanged because split keeps the parameters. A bound where split
// declines, such as one at or outside the curve's end, leaves that end as it is.
NurbsCurve NurbsCurve::trimmed(double a, double b) const {
  auto lo = split(a);
  NurbsCurve rest = lo ? std::move(lo->second) : *this;
  auto hi = rest.split(b);
  return hi ? std::move(hi->first) : rest;
}

NurbsCurve NurbsCurve::reverse() const {
  NurbsCurve c;
  c.degree = degree;
  // Mirroring the knots about the middle keeps the domain: 0, 0, 0, 0.25, 1, 1, 1 becomes 0, 0, 0,
  // 0.75, 1, 1, 1. The old point at t is then found at sum − t.
  const double sum = t0() + t1();
  const std::size_t len = knots.size();
  c.knots.resize(len);
  for (std::size_t i = 0; i < len; ++i) c.knots[i] = sum - knots[len - 1 - i];
  c.ctrl.assign(ctrl.rbegin(), ctrl.rend());
  c.weights.assign(weights.rbegin(), weights.rend());
  return c;
}

NurbsCurve NurbsCurve::transform(const math::Transform& t) const {
  return map_points([&t](Vec3 p) { return t.apply(p); });
}

// Cuts at interior knots repeated at least degree times, where the spline is no longer sure to
// have a continuous derivative. Knots within the tolerance of a group's first count as one group.
std::vector<NurbsCurve> NurbsCurve::smooth_pieces() const {
  const double a = t0(), b = t1();
  const double tol = (b - a) * tol::PARAM;
  std::vector<NurbsCurve> out;
  NurbsCurve rest = *this;
  std::size_t first = 0;
  // Going one past the end closes the last group. Groups come in increasing order, so each cut
  // falls in what is left in rest.
  for (std::size_t i = 1; i <= knots.size(); ++i) {
    if (i < knots.size() && knots[i] - knots[first] <= tol) continue;
    const double v = knots[first];
    if (v > a && v < b && i - first >= degree) {
      if (auto parts = rest.split(v)) {
        out.push_back(std::move(parts->first));
        rest = std::move(parts->second);
      }
    }
    first = i;
  }
  out.push_back(std::move(rest));
  return out;
}

// ---- Length, sampling and point inversion ----

std::vector<double> NurbsCurve::breaks_in(std::span<const double> knots, double a, double b) {
  // The ends come first and last, with each distinct knot strictly between them once: knots 0, 0,
  // 0, 0.5, 0.5, 1, 1, 1 on [0.2, 1] give 0.2, 0.5, 1. Repeats are caught by comparing with the
  // last entry, so the knots must be sorted.
  std::vector<double> out{a};
  for (double k : knots)
    if (k > a && k < b && k != out.back()) out.push_back(k);
  out.push_back(b);
  return out;
}

namespace {

// Five-point Gauss–Legendre value of the speed over [x, y].
double gauss5(const NurbsCurve& c, double x, double y) {
  const double m = 0.5 * (x + y), h = 0.5 * (y - x);
  auto speed = [&](double t) { return derivs_upto<1>(c, t)[1].length(); };
  const double s = GL_W2 * speed(m - GL_X2 * h) + GL_W1 * speed(m - GL_X1 * h) + GL_W0 * speed(m) +
                   GL_W1 * speed(m + GL_X1 * h) + GL_W2 * speed(m + GL_X2 * h);
  // The weights sum to 2, the width of [−1, 1], so h scales the sum to the interval: a constant
  // speed v gives (y − x)·v.
  return h * s;
}

// Work limits of one length integration: halvings per knot interval, and the rounding of a point
// relative to the largest coordinate.
constexpr int LENGTH_BUDGET = 4096;
constexpr double POINT_ROUNDING = 16 * std::numeric_limits<double>::epsilon();
// Error of a whole length negligible beside the largest coordinate (a unitless share of it).
constexpr double LENGTH_ABS_REL = 1e-14;

// Integrates the speed over one knot interval by adaptive halving. It holds a reference to the
// curve, which must outlive it, and a budget used up across the whole recursion.
struct LengthRule {
  const NurbsCurve& c;
  double floor;  // absolute error per unit of parameter below which halving stops
  double noise;  // rounding of a polygon through evaluated points
  int budget = LENGTH_BUDGET;

  // Halving stops when the halves agree with the whole, relatively or within `floor` (rounding noise on a
  // nearly stationary stretch never meets the relative test), or when the budget is spent. Arc length is
  // never below the polygon through the ends and the midpoint, so a value under it is halved further,
  // and the polygon is the answer's floor where halving stops early: a spike between the quadrature
  // nodes cannot make the length too short.
  double operator()(int depth, double x, double y, double whole, Vec3 px, Vec3 py) {
    // The caller passes the value for the whole interval and the points at its ends, so a step
    // evaluates just the midpoint and the two halves.
    const double m = 0.5 * (x + y);
    const Vec3 pm = c.point(m);
    const double left = gauss5(c, x, m), right = gauss5(c, m, y);
    const double both = left + right;
    const double polygon = px.distance(pm) + pm.distance(py);
    if (depth == 0 || budget <= 0) return std::max(both, polygon);
    const double err = std::abs(both - whole);
    if ((err <= both * LENGTH_REL || err <= floor * (y - x)) && both + std::max(both * LENGTH_REL, noise) >= polygon)
      return both;
    --budget;
    return (*this)(depth - 1, x, m, left, px, pm) + (*this)(depth - 1, m, y, right, pm, py);
  }
};

// Whether the control points acting on the knot span holding t all coincide: the curve stands still there.
bool stationary_span(const NurbsCurve& c, double t) {
  // The degree + 1 points from span − degree to span are the ones that act here. The comparison is
  // exact, so points that nearly coincide still go through integration.
  const std::size_t span = knot::find_span(c.knots, c.degree, t);
  for (std::size_t i = span - c.degree + 1; i <= span; ++i)
    if (!(c.ctrl[i] == c.ctrl[span - c.degree])) return false;
  return true;
}

// Halves until the midpoint lies within tol of the chord and appends just the right end of each
// accepted piece. Left before right keeps the output ascending; the caller supplies the very first
// parameter.
void refine_chord(const NurbsCurve& c, int depth, double x, double y, double tol, std::vector<double>& out) {
  const double mid = 0.5 * (x + y);
  const Vec3 p = c.point(x), q = c.point(y), m = c.point(mid);
  const Vec3 d = q - p;
  // Clamping measures the distance to the chord segment and not to its endless line, so a curve
  // that runs past an end is still split. If both ends coincide, s is 0 and dev is the distance
  // from that point.
  const double s = std::clamp((m - p).dot(d) / std::max(d.dot(d), tol::DIVISOR_FLOOR), 0.0, 1.0);
  const double dev = (m - (p + s * d)).length();
  if (depth == 0 || dev <= tol) {
    out.push_back(y);
    return;
  }
  refine_chord(c, depth - 1, x, mid, tol, out);
  refine_chord(c, depth - 1, mid, y, tol, out);
}

}  // namespace

double NurbsCurve::length(double a, double b) const {
  // Swapped bounds give the negative length, as for an integral.
  if (a > b) return -length(b, a);
  a = clamp_t(a, t0(), t1());
  b = clamp_t(b, t0(), t1());
  const auto br = breaks_in(knots, a, b);
  // Rounding in the points and speeds scales with the coordinates, not with the curve's own size.
  double magnitude = 0.0;
  for (const Vec3& p : ctrl) magnitude = std::max({magnitude, std::abs(p.x), std::abs(p.y), std::abs(p.z)});
  const double floor = std::max(negligible_size(), magnitude * LENGTH_ABS_REL) / (t1() - t0());
  double sum = 0.0;
  // Going knot interval by knot interval keeps the quadrature off the knots, where the speed may
  // jump or bend and spoil its accuracy. Empty intervals, as when a equals b, and stretches
  // without movement add nothing.
  for (std::size_t i = 0; i + 1 < br.size(); ++i) {
    if (br[i] == br[i + 1] || stationary_span(*this, br[i])) continue;
    LengthRule rule{*this, floor, magnitude * POINT_ROUNDING};
    sum += rule(REFINE_DEPTH, br[i], br[i + 1], gauss5(*this, br[i], br[i + 1]), point(br[i]), point(br[i + 1]));
  }
  return sum;
}

std::vector<double> NurbsCurve::sample(double tol) const {
  // No chord test below the kernel's linear tolerance: a zero, negative or NaN tolerance would
  // otherwise halve every sub-interval to the full depth (a million pieces each).
  if (!(tol >= tol::LINEAR)) tol = tol::LINEAR;
  std::vector<double> out{t0()};
  const auto br = breaks_in(knots, t0(), t1());
  const double p = static_cast<double>(degree);
  for (std::size_t k = 0; k + 1 < br.size(); ++k) {
    const double c = br[k], e = br[k + 1];
    // Each span starts as degree equal pieces, thirds for a cubic. The midpoint test alone would
    // accept an S-shaped stretch that crosses its chord in the middle.
    for (std::size_t i = 0; i < degree; ++i) {
      const double x = c + (e - c) * static_cast<double>(i) / p;
      // The last piece ends at e itself, so rounding cannot shift the parameter of a knot.
      const double y = i + 1 == degree ? e : c + (e - c) * static_cast<double>(i + 1) / p;
      refine_chord(*this, REFINE_DEPTH, x, y, tol, out);
    }
  }
  return out;
}

// Finds the nearest point in three stages: the best of a coarse set of samples, golden-section
// search between that sample's neighbours, then Newton steps. The samples have to be dense enough
// to pick the right stretch, because the later stages work locally.
double NurbsCurve::closest_param(Vec3 p) const {
  const auto samples = knot::sample_params(knots, degree, INVERT_SAMPLES);
  auto d2 = [&](double t) { return dist2(point(t), p); };
  std::size_t best = 0;
  double best_d = d2(samples[0]);
  for (std::size_t i = 1; i < samples.size(); ++i) {
    const double d = d2(samples[i]);
    if (base::total_less(d, best_d)) {
      best = i;
      best_d = d;
    }
  }
  // The best sample's neighbours bracket the minimum; at the first or last sample the bracket
  // reaches to one side only.
  double b = samples[best == 0 ? 0 : best - 1];
  double c = samples[std::min(best + 1, samples.size() - 1)];

  double e = c - GOLDEN * (c - b), f = b + GOLDEN * (c - b);
  double de = d2(e), df = d2(f);
  for (int step = 0; step < GOLDEN_STEPS && std::abs(c - b) >= (std::abs(b) + 1.0) * GOLDEN_REL; ++step) {
    // One inner point and its distance are reused, so a step costs a single evaluation. On [0, 1]
    // the inner points are 0.382 and 0.618; keeping [0, 0.618] puts the new upper one at 0.618 ·
    // 0.618 = 0.382, which is already known.
    if (base::total_less(de, df)) {
      c = f;
      f = e;
      df = de;
      e = c - GOLDEN * (c - b);
      de = d2(e);
    } else {
      b = e;
      e = f;
      de = df;
      f = b + GOLDEN * (c - b);
      df = d2(f);
    }
  }
  double u = base::total_less(de, df) ? e : f;

  const double lo = t0(), hi = t1();
  for (int step = 0; step < NEWTON_STEPS; ++step) {
    const auto d = derivs_upto<2>(*this, u);
    const Vec3 r = d[0] - p;
    // Newton on r·C′ = 0 has the derivative C′·C′ + r·C″. Unless that is positive the step could
    // head for a maximum, so the search stops. On a line of length 10 over [0, 1], u = 0.2 with
    // the target at 0.3 gives r·C′ = −10 and den = 100, hence 0.3 in one step.
    const double den = d[1].dot(d[1]) + r.dot(d[2]);
    if (!(den > 0.0)) break;
    const double next = clamp_t(u - r.dot(d[1]) / den, lo, hi);
    // A step that would end further away is dropped and u stays as it was.
    if (base::total_less(r.dot(r), d2(next))) break;
    const double moved = std::abs(next - u);
    u = next;
    if (moved < (hi - lo) * NEWTON_REL) break;
  }
  // The nearest point may be an end where the distance is still falling, which is no zero of r·C′,
  // so both ends are compared directly.
  double du = d2(u);
  if (const double d0 = d2(lo); base::total_less(d0, du)) {
    u = lo;
    du = d0;
  }
  if (base::total_less(d2(hi), du)) u = hi;
  return u;
}

// ---- Construction ----

namespace {

// A sweep past 2π by more than about 1e-12 of it is refused.
constexpr double MAX_SWEEP = 6.28318530718587;
// Slightly below 1 so that a sweep of exactly k quarter turns takes k segments.
constexpr double ARC_SEGMENT_SHRINK = 0.999999999999;
// Helix sampling: angular step from a chord-error model, at least this many points per turn,
// extra points past each end so the ends are interpolated like the middle.
constexpr double HELIX_ERROR_MODEL = 0.0027;
constexpr double HELIX_MIN_PER_TURN = 16.0;
constexpr long HELIX_OVERHANG = 8;
// More sample points than this would exhaust memory; such helices are refused.
constexpr double HELIX_MAX_POINTS = 4e6;

// The knots mapped linearly from [a, b] onto [lo, lo + 1]; b itself maps to exactly lo + 1.
void map_knots(std::vector<double>& knots, double a, double b, double lo) {
  // Shape and weights are unaffected, since the basis depends only on ratios of knot differences.
  // Mapping [2, 6] with lo = 1 takes the knot 3 to 1.25.
  for (double& k : knots) k = k == b ? lo + 1.0 : lo + (k - a) / (b - a);
}

}  // namespace

// Gives each point the share of the polygon's length reached there, so distances of 1 and 3 yield
// the parameters 0, 0.25, 1. Consecutive points closer than the tolerance are refused, as their
// parameters would nearly coincide.
std::expected<NurbsCurve, std::string> NurbsCurve::interpolate(std::span<const Vec3> points, std::size_t degree) {
  if (points.size() < 2 || degree == 0)
    return std::unexpected(std::string("interpolation needs at least 2 points and degree >= 1"));
  for (const Vec3& q : points)
    if (!finite(q)) return std::unexpected(std::string("points must be finite"));
  const std::size_t m = points.size() - 1;
  std::vector<double> u(m + 1, 0.0);
  double total = 0.0;
  for (std::size_t k = 1; k <= m; ++k) {
    const double d = points[k].distance(points[k - 1]);
    if (!(d > tol::LINEAR)) return std::unexpected(std::string("coincident consecutive points"));
    total += d;
    u[k] = total;
  }
  for (std::size_t k = 1; k < m; ++k) u[k] /= total;
  // Set outright because interpolate_at compares the last parameter with 1 exactly.
  u[m] = 1.0;
  return interpolate_at(points, u, degree);
}

std::expected<NurbsCurve, std::string> NurbsCurve::interpolate_at(std::span<const Vec3> points,
                                                                 std::span<const double> u, std::size_t degree) {
  if (points.size() < 2 || degree == 0 || u.size() != points.size())
    return std::unexpected(std::string("interpolation needs at least 2 points, one parameter each, and degree >= 1"));
  const std::size_t m = points.size() - 1;
  for (const Vec3& q : points)
    if (!finite(q)) return std::unexpected(std::string("points must be finite"));
  if (u[0] != 0.0 || u[m] != 1.0) return std::unexpected(std::string("parameters must run from 0 to 1"));
  for (std::size_t k = 1; k <= m; ++k)
    if (!(u[k] > u[k - 1])) return std::unexpected(std::string("parameters must increase"));
  // A degree needs at least one point more than its value, so three points with degree 5 give a
  // quadratic.
  const std::size_t p = std::min(degree, m);
  std::vector<double> knots = knot::averaged(u, p);
  // Banded: the dense elimination's pivots on O(n) storage.
  std::vector<BandRow> rows(m + 1);
  std::vector<Hp> rhs(m + 1);
  for (std::size_t k = 0; k <= m; ++k) {
    const std::size_t span = knot::find_span(knots, p, u[k]);
    rows[k] = {span - p, knot::basis(knots, p, span, u[k])};
    // The result is non-rational, so the weight component is left at 0 and ignored; polynomial
    // sets all weights to 1.
    rhs[k] = {points[k].x, points[k].y, points[k].z, 0.0};
  }
  auto solved = solve_banded(std::move(rows), std::move(rhs));
  if (!solved) return std::unexpected(std::string("singular interpolation system"));
  std::vector<Vec3> ctrl(m + 1);
  for (std::size_t k = 0; k <= m; ++k) ctrl[k] = (*solved)[k].xyz();
  return polynomial(p, std::move(knots), std::move(ctrl));
}

// Builds an exact rational quadratic, one piece per started quarter turn, on the domain [0, 1]. A
// radius of 0 is allowed and puts all control points at the centre; an empty or reversed sweep is
// refused.
std::expected<NurbsCurve, std::string> NurbsCurve::from_circle_arc(const math::Frame& frame, double r, double a0,
                                                                   double a1) {
  const double s = a1 - a0;
  if (!std::isfinite(r) || r < 0.0 || !(s > 0.0) || s > MAX_SWEEP || !finite(frame.o) || !finite(frame.x) ||
      !finite(frame.y) || !finite(frame.z))
    return std::unexpected("invalid arc: r = " + base::display(r) + ", angles [" + base::display(a0) + ", " +
                           base::display(a1) + "]");
  const double segs = std::max(std::ceil(s / (std::numbers::pi / 2) * ARC_SEGMENT_SHRINK), 1.0);
  const auto n = static_cast<std::size_t>(segs);
  // Cosine of half a piece's angle. The middle control point is where the end tangents meet, at
  // distance r / w, and carries the weight w. For a quarter turn w is about 0.7071 and that
  // distance about 1.414·r.
  const double w = std::cos(s / (2.0 * segs));
  std::vector<Vec3> ctrl(2 * n + 1);
  std::vector<double> weights(2 * n + 1);
  for (std::size_t k = 0; k <= 2 * n; ++k) {
    const double theta = k == 2 * n ? a0 + s : a0 + static_cast<double>(k) * s / (2.0 * segs);
    const double rho = k % 2 == 0 ? r : r / w;
    ctrl[k] = frame.o + rho * (std::cos(theta) * frame.x + std::sin(theta) * frame.y);
    weights[k] = k % 2 == 0 ? 1.0 : w;
  }
  std::vector<double> knots{0.0, 0.0, 0.0};
  // Double interior knots make the curve pass through the points between pieces. A full circle has
  // 9 control points and the knots 0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1.
  for (std::size_t i = 1; i < n; ++i) knots.insert(knots.end(), 2, static_cast<double>(i) / segs);
  knots.insert(knots.end(), 3, 1.0);
  return new_(2, std::move(knots), std::move(ctrl), std::move(weights));
}

NurbsCurve NurbsCurve::from_line(Vec3 a, Vec3 b) {
  NurbsCurve c;
  c.degree = 1;
  c.knots = {0.0, 0.0, 1.0, 1.0};
  c.ctrl = {a, b};
  c.weights = {1.0, 1.0};
  return c;
}

// Interpolates points of the exact helix with a cubic that runs past both ends, then trims it to
// the ends asked for. The result is an approximation, and a negative pitch is accepted.
std::expected<NurbsCurve, std::string> NurbsCurve::helix(const math::Frame& frame, bool left_handed, double radius,
                                                         double pitch, double turns) {
  // An infinite radius is refused too: it would ask for unboundedly many points.
  if (!(radius > tol::LINEAR) || !std::isfinite(radius) || !std::isfinite(pitch) || !(std::abs(pitch) > tol::LINEAR) ||
      !std::isfinite(turns) || !(turns > 0.0))
    return std::unexpected(std::string("a helix needs a positive radius and turns and a non-zero pitch"));
  // The fourth root matches a cubic's error, which grows with the fourth power of the step: a
  // radius 16 times larger halves the angle.
  const double theta = std::pow(tol::LINEAR / (HELIX_ERROR_MODEL * std::max(radius, tol::LINEAR)), 0.25);
  const double per_turn = std::max(2.0 * std::numbers::pi / theta, HELIX_MIN_PER_TURN);
  // 2.5 turns at 16 points per turn give 40 steps and, with 8 extra at each end, 57 points. The
  // limit is tested on the double, before the conversion to an integer.
  const double count = std::ceil(turns * per_turn);
  if (!(count <= HELIX_MAX_POINTS))
    return std::unexpected("a helix of " + base::display(turns) + " turns needs more than " +
                           base::display(HELIX_MAX_POINTS) + " points");
  const auto c = static_cast<long>(count);
  const double sigma = left_handed ? -1.0 : 1.0;
  std::vector<Vec3> pts;
  pts.reserve(static_cast<std::size_t>(c + 2 * HELIX_OVERHANG + 1));
  for (long k = -HELIX_OVERHANG; k <= c + HELIX_OVERHANG; ++k) {
    const double t = static_cast<double>(k) * turns / count;
    const double phi = sigma * 2.0 * std::numbers::pi * t;
    pts.push_back(frame.o + radius * std::cos(phi) * frame.x + radius * std::sin(phi) * frame.y + pitch * t * frame.z);
  }
  auto curve = interpolate(pts, 3);
  if (!curve) return curve;
  const double end_angle = sigma * 2.0 * std::numbers::pi * turns;
  const Vec3 start = frame.o + radius * frame.x;
  const Vec3 end = frame.o + radius * (std::cos(end_angle) * frame.x + std::sin(end_angle) * frame.y) +
                   pitch * turns * frame.z;
  // Chord-length parameters are not proportional to the angle, so the parameters of both ends have
  // to be searched for.
  return curve->trimmed(curve->closest_param(start), curve->closest_param(end));
}

// Raises the degree by t by solving for the control points that reproduce the curve in the larger
// spline space. That space contains the old curve, so agreement at the Greville parameters means
// agreement everywhere, up to rounding. A t of 0 is useful too: it rebuilds the curve with clamped
// ends.
NurbsCurve NurbsCurve::elevate(std::size_t t) const {
  const double a = t0(), b = t1();
  const double tol = (b - a) * tol::PARAM;
  const std::size_t q = degree + t;
  std::vector<double> nk(q + 1, a);
  std::size_t first = 0;
  for (std::size_t i = 1; i <= knots.size(); ++i) {
    if (i < knots.size() && knots[i] - knots[first] <= tol) continue;
    const double v = knots[first];
    // Each interior knot gains t copies, so that degree minus multiplicity, and with it the
    // smoothness there, stays the same. Degree 2 with knots 0, 0, 0, 0.5, 1, 1, 1 and t = 1 gets
    // four copies of each end, two of 0.5 and so 6 control points.
    if (v > a + tol && v < b - tol) nk.insert(nk.end(), i - first + t, v);
    first = i;
  }
  nk.insert(nk.end(), q + 1, b);
  const auto params = knot::greville(nk, q);
  std::vector<Hp> values(params.size());
  for (std::size_t i = 0; i < params.size(); ++i) values[i] = heval(params[i]);
  auto solved = collocate(nk, q, params, std::move(values));
  if (!solved) base::panic("Greville collocation is non-singular");
  return from_h(q, std::move(nk), *solved);
}

// Chains the pieces in the given order into one curve of the highest degree among them, with piece
// k on [k, k + 1]. Each must start where the last one ended; a gap is reported and not bridged.
std::expected<NurbsCurve, std::string> NurbsCurve::join(std::span<const NurbsCurve> pieces) {
  if (pieces.empty()) return std::unexpected(std::string("nothing to join"));
  std::size_t p = 0;
  for (const auto& c : pieces) p = std::max(p, c.degree);
  NurbsCurve out;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    // Done even when the degree already fits, because elevation also clamps the ends, and the
    // steps below take the first and last control points as end points.
    NurbsCurve piece = pieces[k].elevate(p - pieces[k].degree);
    map_knots(piece.knots, piece.t0(), piece.t1(), static_cast<double>(k));
    if (k == 0) {
      out = std::move(piece);
      continue;
    }
    if (!(piece.ctrl.front().distance(out.ctrl.back()) <= tol::SECOND))
      return std::unexpected("piece " + std::to_string(k) + " does not start where the previous one ends");
    // Scaling all weights of a piece leaves its shape alone and lets both sides share one weight
    // at the joint. A last weight of 2 meeting a first weight of 0.5 gives the factor 4.
    const double scale = out.weights.back() / piece.weights.front();
    // Leaves p copies of the joint knot; the new piece's own p + 1 are skipped, as is its first
    // control point. Two lines give the knots 0, 0, 1, 2, 2 and three points.
    out.knots.pop_back();
    out.knots.insert(out.knots.end(), piece.knots.begin() + static_cast<std::ptrdiff_t>(p + 1), piece.knots.end());
    out.ctrl.insert(out.ctrl.end(), piece.ctrl.begin() + 1, piece.ctrl.end());
    for (std::size_t i = 1; i < piece.weights.size(); ++i) out.weights.push_back(piece.weights[i] * scale);
  }
  // Repeated scaling may push weights out of their permitted range, so the joined data is checked
  // once more.
  return new_(p, std::move(out.knots), std::move(out.ctrl), std::move(out.weights));
}

// Brings the curves to one degree, the domain [0, 1] and matching knots, so that their control
// points can be paired by index. Shapes stay the same; the input curves are not altered.
std::vector<NurbsCurve> NurbsCurve::make_compatible(std::span<const NurbsCurve> curves) {
  std::size_t p = 0;
  for (const auto& c : curves) p = std::max(p, c.degree);
  std::vector<NurbsCurve> out;
  out.reserve(curves.size());
  for (const auto& src : curves) {
    NurbsCurve c = src;
    map_knots(c.knots, c.t0(), c.t1(), 0.0);
    const auto& k = c.knots;
    const bool clamped = std::all_of(k.begin(), k.begin() + static_cast<std::ptrdiff_t>(p + 1),
                                     [&](double v) { return v == k.front(); }) &&
                         std::all_of(k.end() - static_cast<std::ptrdiff_t>(p + 1), k.end(),
                                     [&](double v) { return v == k.back(); });
    // Unclamped ends would leave the end knots with differing multiplicities, so such curves are
    // rebuilt even without a change of degree.
    if (c.degree < p || !clamped) c = c.elevate(p - c.degree);
    out.push_back(std::move(c));
  }
  // (value, multiplicity) of every knot group of every curve, merged within the absolute tolerance.
  std::vector<std::pair<double, std::size_t>> merged;
  for (const auto& c : out) {
    std::size_t first = 0;
    for (std::size_t i = 1; i <= c.knots.size(); ++i) {
      if (i < c.knots.size() && c.knots[i] - c.knots[first] <= tol::PARAM) continue;
      const double v = c.knots[first];
      const std::size_t size = i - first;
      auto hit = std::find_if(merged.begin(), merged.end(),
                              [&](const auto& e) { return std::abs(e.first - v) <= tol::PARAM; });
      if (hit != merged.end()) {
        // The largest multiplicity found in a curve is enough for all of them; adding the counts
        // up would insert needless knots.
        hit->second = std::max(hit->second, size);
      } else {
        merged.emplace_back(v, size);
      }
      first = i;
    }
  }
  for (auto& c : out)
    for (const auto& [v, m] : merged) {
      const auto have = static_cast<std::size_t>(
          std::count_if(c.knots.begin(), c.knots.end(), [&](double k) { return std::abs(k - v) <= tol::PARAM; }));
      // Only the missing copies go in. If one curve has 0.5 once and another has it twice along
      // with 0.7, the first gains one 0.5 and one 0.7.
      if (have < m) c = c.insert_knot(m - have, v);
    }
  return out;
}

}  // namespace cadkernel::geom::nurbs::curve
