// B-spline curves (validation, evaluation, knot insertion, split, flattening, closest point, integration)
// and spline fitting: banded global interpolation and Hermite approximation of parametric curves.
#include "ombric_sketch/spline.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/panic.hpp"
#include "base/try.hpp"
#include "ombric_sketch/model/vec2.hpp"
#include "ombric_sketch/plane.hpp"
#include "ombric_sketch/solver/thresholds.hpp"

namespace ombric_sketch::spline {

namespace {

// Consecutive interpolation points this close (mm) or closer count as one point.
constexpr double MIN_POINT_GAP = 1e-9;
// Step of the central tangent differences, relative to a piece's parameter length.
constexpr double TANGENT_STEP = 1e-6;
// Flattening always halves a span this often, and never more than `FLATTEN_MAX_DEPTH` times.
constexpr std::size_t FLATTEN_MIN_DEPTH = 2;
// With the minimum depth of 2, a nonempty span gives between 4 and 1024 chords.
constexpr std::size_t FLATTEN_MAX_DEPTH = 10;
// Coarse samples per span of the closest-point search, and its ternary refinement rounds.
constexpr std::size_t CLOSEST_SAMPLES = 32;
// A round keeps two thirds of the bracket, so 80 of them shrink it to about 8e-15 of its starting
// width.
constexpr std::size_t CLOSEST_ROUNDS = 80;
// Five-point Gauss-Legendre nodes (in half-widths from the centre) and weights.
constexpr std::array<double, 5> GAUSS_NODES{0.0, -0.538469310105683, 0.538469310105683, -0.906179845938664,
                                            0.906179845938664};
// Paired with GAUSS_NODES by index, so both arrays must keep the same order. The weights sum to 2,
// the length of [-1, 1], which is why integrate scales its sums by the half-width.
constexpr std::array<double, 5> GAUSS_WEIGHTS{0.568888888888889, 0.478628670499366, 0.478628670499366,
                                              0.236926885056189, 0.236926885056189};

std::unexpected<std::string> refuse(const char* sentence) { return std::unexpected(std::string(sentence)); }

bool finite(double v) { return std::isfinite(v); }
bool finite(const model::Vec2& p) { return p.is_finite(); }
bool finite(const plane::Vec3& p) { return p.is_finite(); }

double distance(double a, double b) { return std::fabs(a - b); }
double distance(const model::Vec2& a, const model::Vec2& b) { return a.distance(b); }
double distance(const plane::Vec3& a, const plane::Vec3& b) { return a.distance(b); }

template <class P>
constexpr std::size_t dimension() {
  if constexpr (std::same_as<P, double>) return 1;
  else if constexpr (std::same_as<P, model::Vec2>) return 2;
  else return 3;
}

double coordinate(const model::Vec2& p, std::size_t d) { return d == 0 ? p.x : p.y; }
double coordinate(const plane::Vec3& p, std::size_t d) { return d == 0 ? p.x : d == 1 ? p.y : p.z; }

// c is indexed by axis first and point second, the layout solve_banded returns.
template <class P>
P from_coordinates(const std::vector<std::vector<double>>& c, std::size_t i) {
  if constexpr (std::same_as<P, double>) return c[0][i];
  else if constexpr (std::same_as<P, model::Vec2>) return P{c[0][i], c[1][i]};
  else return P{c[0][i], c[1][i], c[2][i]};
}

// De Boor's algorithm on degree p, knots u and n control points given by `ctrl(i)`.
template <class P, class Ctrl>
P de_boor(std::size_t p, const double* u, std::size_t n, const Ctrl& ctrl, double t) {
  const double lo = u[0];
  const double hi = u[n + p];
  // Written as a negation so that NaN bounds panic as well.
  if (!(lo <= hi)) base::panic("spline domain runs backwards");
  // Parameters outside the domain are clamped, not extrapolated. NaN passes both tests, and
  // find_span answers it with the degree.
  if (t < lo) t = lo;
  if (t > hi) t = hi;
  // k lies in p .. n - 1, so the p + 1 control points read next are always in range.
  const std::size_t k = find_span(p, u, n, t);
  std::array<P, MAX_DEGREE + 1> d;
  for (std::size_t j = 0; j <= p; ++j) d[j] = ctrl(k - p + j);
  for (std::size_t r = 1; r <= p; ++r) {
    // j runs downwards because d[j] needs the previous round's d[j - 1]; counting up would
    // overwrite it first.
    for (std::size_t j = p; j >= r; --j) {
      const double lo_knot = u[k - p + j];
      const double den = u[k + j - r + 1] - lo_knot;
      // Degree 2, knots 0 0 0 1 1 1, control values 0, 1, 4, t = 0.5: round one leaves d[1] = 0.5
      // and d[2] = 2.5, round two gives d[2] = 1.5. A zero-length knot interval takes alpha 0
      // instead of dividing by zero.
      const double alpha = den > 0.0 ? (t - lo_knot) / den : 0.0;
      d[j] = d[j - 1] * (1.0 - alpha) + d[j] * alpha;
    }
  }
  return d[p];
}

// Control point i of the hodograph of the curve (p, u, ctrl).
template <class P, class Ctrl>
auto hodograph(std::size_t p, const double* u, Ctrl ctrl) {
  // The control accessor is captured by value, so hodographs can be nested for the second
  // derivative. The knots are captured as a bare pointer and must outlive the returned function.
  return [p, u, ctrl](std::size_t i) -> P {
    const double den = u[i + p + 1] - u[i + 1];
    // An interior knot repeated p times makes this length zero when the second derivative is
    // formed; the control point is then a default P rather than a division by zero.
    if (!(den > 0.0)) return P{};
    // For degree 2, knots 0 0 0 1 1 1 and control values 0, 1, 4 this gives 2 and 6, so the
    // derivative at 0.5 is 4.
    return (ctrl(i + 1) - ctrl(i)) * static_cast<double>(p) / den;
  };
}

// Point, first and (when asked) second derivative of a polynomial curve given by (p, u, n, ctrl).
template <class P, class Ctrl>
std::array<P, 3> jet(std::size_t p, const double* u, std::size_t n, const Ctrl& ctrl, double t, bool second) {
  std::array<P, 3> out{de_boor<P>(p, u, n, ctrl, t), P{}, P{}};
  if (p >= 1) {
    const auto first = hodograph<P>(p, u, ctrl);
    // Each derivative lowers the degree by one, loses one control point and drops one knot at both
    // ends, hence u + 1 and n - 1.
    out[1] = de_boor<P>(p - 1, u + 1, n - 1, first, t);
    // Below degree 2 the second derivative stays at its default value, as it does when it was not
    // asked for.
    if (second && p >= 2) out[2] = de_boor<P>(p - 2, u + 2, n - 2, hodograph<P>(p - 1, u + 1, first), t);
  }
  return out;
}

// Point, first and second derivative of any curve, rational ones through their homogeneous form.
template <class P>
std::array<P, 3> curve_jet(const BSplineN<P>& c, double t, bool second) {
  const std::size_t n = c.control_points.size();
  const double* u = c.knots.data();
  if (c.weights.empty()) return jet<P>(c.degree, u, n, [&c](std::size_t i) { return c.control_points[i]; }, t, second);
  // a is the curve of weighted points and w the curve of weights; the real curve is a / w.
  const auto a = jet<P>(c.degree, u, n, [&c](std::size_t i) { return c.control_points[i] * c.weight(i); }, t, second);
  const auto w = jet<double>(c.degree, u, n, [&c](std::size_t i) { return c.weight(i); }, t, second);
  const P p0 = a[0] / w[0];
  // From a = w * p follow a' = w' * p + w * p' and a'' = w'' * p + 2 * w' * p' + w * p''. Solving
  // for p' and then p'' needs the lower orders first, so this order of lines matters.
  const P p1 = (a[1] - p0 * w[1]) / w[0];
  const P p2 = second ? (a[2] - p1 * (2.0 * w[1]) - p0 * w[2]) / w[0] : P{};
  return {p0, p1, p2};
}

// Evaluation relies on these; a curve that breaks them was not made by this module.
template <class P>
void check_shape(const BSplineN<P>& c) {
  const std::size_t n = c.control_points.size();
  // Only the counts are tested, not knot order or clamping. Degree 0 passes here, unlike in
  // validate_knots, because derivative() of a degree 1 curve produces it.
  if (c.degree > MAX_DEGREE || n <= c.degree || c.knots.size() != n + c.degree + 1)
    base::panic("spline shape is broken: degree " + std::to_string(c.degree) + ", " + std::to_string(n) +
                " control points, " + std::to_string(c.knots.size()) + " knots");
}

// Equal weights describe a polynomial curve and are not kept.
void drop_equal_weights(std::vector<double>& weights) {
  // A common factor cancels in the quotient, so dropping it leaves the curve unchanged. The
  // comparison is exact, and an empty vector never reaches front() because the predicate is not
  // called.
  if (std::all_of(weights.begin(), weights.end(), [&](double w) { return w == weights.front(); })) weights.clear();
}

// Calls f(a, b) for every nonempty knot span [a, b], in order.
template <class F>
void for_each_span(const std::vector<double>& knots, const F& f) {
  for (std::size_t i = 0; i + 1 < knots.size(); ++i) {
    if (knots[i + 1] > knots[i]) f(knots[i], knots[i + 1]);
  }
}

// Copies the half-open range from .. to - 1.
template <class T>
std::vector<T> slice(const std::vector<T>& v, std::size_t from, std::size_t to) {
  return {v.begin() + static_cast<std::ptrdiff_t>(from), v.begin() + static_cast<std::ptrdiff_t>(to)};
}

// Appends only the end point of each accepted chord. The caller must have pushed the start
// already, and visiting the left half first keeps the points in parameter order without doubled
// joints.
template <class P>
void flatten_span(const BSplineN<P>& c, double tolerance, std::size_t depth, double a, double b, const P& ca,
                  const P& cb, std::vector<P>& out) {
  const double m = (a + b) / 2.0;
  const P cm = c.point(m);
  // Flatness is the gap between the curve at the middle parameter and the middle of the chord. An
  // S-shaped span can have its middle exactly on the chord, which is why the minimum depth comes
  // first. The negated comparison lets a NaN distance end the recursion early.
  if (depth == FLATTEN_MAX_DEPTH ||
      (depth >= FLATTEN_MIN_DEPTH && !(distance(cm, (ca + cb) / 2.0) > tolerance))) {
    out.push_back(cb);
    return;
  }
  flatten_span(c, tolerance, depth + 1, a, m, ca, cm, out);
  flatten_span(c, tolerance, depth + 1, m, b, cm, cb, out);
}

// A square system whose row r is nonzero only in columns first[r] .. first[r] + width - 1.
struct BandedRows {
  // Row r's entries start at values[r * width]; those that would fall past the last column are
  // ignored.
  std::vector<std::size_t> first;
  std::vector<double> values;  // width entries per row
  std::size_t width = 0;
};

// Gaussian elimination with partial pivoting (ties pick the later row) kept inside the band:
// the same pivots and the same sums as the dense elimination, O(n) memory and time.
std::optional<std::vector<std::vector<double>>> solve_banded(const BandedRows& rows,
                                                             std::vector<std::vector<double>> rhs) {
  const std::size_t n = rows.first.size();
  // kl and ku become the furthest reach of any row below and above the diagonal.
  std::size_t kl = 0;
  std::size_t ku = 0;
  for (std::size_t r = 0; r < n; ++r) {
    const std::size_t lo = rows.first[r];
    const std::size_t hi = std::min(n - 1, lo + rows.width - 1);
    if (lo < r) kl = std::max(kl, r - lo);
    if (hi > r) ku = std::max(ku, hi - r);
  }
  // Row r keeps columns r - kl .. r + kl + ku: row swaps widen the upper band by kl.
  const std::size_t w = 2 * kl + ku + 1;
  std::vector<double> a(n * w, 0.0);
  // The diagonal sits at offset kl in each row. With kl = ku = 1 a row has 4 slots, and row 5
  // holds columns 4 to 7. Adding kl before subtracting r keeps the unsigned offset from wrapping.
  const auto at = [&](std::size_t r, std::size_t col) -> double& { return a[r * w + (col + kl - r)]; };
  for (std::size_t r = 0; r < n; ++r) {
    for (std::size_t j = 0; j < rows.width && rows.first[r] + j < n; ++j)
      at(r, rows.first[r] + j) = rows.values[r * rows.width + j];
  }
  for (std::size_t c = 0; c < n; ++c) {
    // Rows beyond c + kl have nothing in column c, so neither the pivot search nor the elimination
    // needs to look there.
    const std::size_t last_row = std::min(n - 1, c + kl);
    const std::size_t last_col = std::min(n - 1, c + kl + ku);
    std::size_t best = c;
    double best_mag = std::fabs(at(c, c));
    for (std::size_t r = c + 1; r <= last_row; ++r) {
      const double mag = std::fabs(at(r, c));
      if (mag >= best_mag) {
        best = r;
        best_mag = mag;
      }
    }
    // No row in reach has a usable pivot, so the system counts as singular.
    if (best_mag < solver::thresholds::PIVOT_FLOOR) return std::nullopt;
    if (best != c) {
      // Columns left of c are already eliminated and never read again, so the swap starts at c.
      // Starting further left could also index outside the band of the lower row.
      for (std::size_t j = c; j <= last_col; ++j) std::swap(at(best, j), at(c, j));
      for (auto& b : rhs) std::swap(b[best], b[c]);
    }
    const double pivot = at(c, c);
    for (std::size_t r = c + 1; r <= last_row; ++r) {
      const double f = at(r, c) / pivot;
      // Column c itself is not zeroed in the lower rows; its stale values are simply not used any
      // more.
      for (std::size_t j = c + 1; j <= last_col; ++j) at(r, j) -= f * at(c, j);
      for (auto& b : rhs) b[r] -= f * b[c];
    }
  }
  for (auto& b : rhs) {
    // Counts from n - 1 down to 0 without unsigned underflow. Going upwards through the rows, all
    // b[j] with j > i are already solved.
    for (std::size_t i = n; i-- > 0;) {
      double sum = 0.0;
      for (std::size_t j = i + 1; j <= std::min(n - 1, i + kl + ku); ++j) sum += at(i, j) * b[j];
      b[i] = (b[i] - sum) / at(i, i);
      // Overflow, or a NaN that slipped past the pivot comparison, fails the whole solve here.
      if (!std::isfinite(b[i])) return std::nullopt;
    }
  }
  return rhs;
}

// Cubic Bezier point in Bernstein form: s = 0 gives b[0] and s = 1 gives b[3].
model::Vec2 bezier(const Hermite::Piece& b, double s) {
  const double r = 1.0 - s;
  return b[0] * (r * r * r) + b[1] * (3.0 * r * r * s) + b[2] * (3.0 * r * s * s) + b[3] * (s * s * s);
}

}  // namespace

Outcome<void> validate_knots(std::size_t degree, const std::vector<double>& knots, std::size_t control_count) {
  if (degree < 1 || degree > MAX_DEGREE)
    return std::unexpected("Spline degree must be 1 to " + std::to_string(MAX_DEGREE));
  // This and the size check come before any indexing: they guarantee at least 2 * degree + 2
  // knots, so the two clamped ends below cannot overlap.
  if (control_count <= degree) return refuse("Spline needs more control points than its degree");
  if (knots.size() != control_count + degree + 1) return refuse("Spline needs control count + degree + 1 knots");
  for (std::size_t i = 0; i < knots.size(); ++i) {
    if (!std::isfinite(knots[i]) || (i > 0 && knots[i] < knots[i - 1]))
      return refuse("Spline knots must be finite and non-decreasing");
  }
  const std::size_t last = knots.size() - 1;
  for (std::size_t i = 0; i <= degree; ++i) {
    if (knots[i] != knots[0] || knots[last - i] != knots[last])
      return refuse("Spline knots must be clamped with a nonzero domain");
  }
  if (!(knots[0] < knots[last])) return refuse("Spline knots must be clamped with a nonzero domain");
  // Interior positions degree + 1 .. last - degree - 1; knots are sorted, so equal values are runs.
  std::size_t run = 0;
  for (std::size_t i = degree + 1; i + degree < last; ++i) {
    // The count restarts at the first interior knot, so the clamped start is not part of it. For
    // degree 3, the knots 0 0 0 0 1 1 1 2 2 2 2 pass with a run of 3; a fourth 1 would be refused.
    run = (i > degree + 1 && knots[i] == knots[i - 1]) ? run + 1 : 1;
    if (run > degree) return refuse("Interior spline knot multiplicity exceeds the degree");
  }
  return {};
}

Outcome<void> validate_weights(const std::vector<double>& weights, std::size_t control_count) {
  // No weights means a polynomial curve, which is valid.
  if (weights.empty()) return {};
  if (weights.size() != control_count) return refuse("A rational spline needs one weight per control point");
  for (double w : weights) {
    // With positive weights the denominator of a rational curve is a weighted average of positive
    // numbers, so evaluation does not divide by zero.
    if (!std::isfinite(w) || !(w > 0.0)) return refuse("Spline weights must be finite and positive");
  }
  return {};
}

std::size_t find_span(std::size_t degree, const double* knots, std::size_t control_count, double t) {
  // The highest i in [degree + 1, n - 1] with knots[i] <= t and knots[i] < knots[i + 1], else degree.
  if (control_count < degree + 2 || std::isnan(t)) return degree;
  // The search covers just the interior knots. For degree 3, 7 control points and knots 0 0 0 0 1
  // 1 1 2 2 2 2, t = 0.5 gives 3, t = 1 gives 6, and the domain end t = 2 also gives 6, the last
  // nonempty span.
  const double* lo = knots + degree + 1;
  const double* hi = knots + control_count;
  const auto above = std::upper_bound(lo, hi, t);
  if (above == lo) return degree;
  std::size_t i = static_cast<std::size_t>(above - knots) - 1;
  // upper_bound already lands behind a run of equal knots, so stepping back happens only when the
  // last interior knots equal the end value.
  while (!(knots[i] < knots[i + 1])) {
    if (i == degree + 1) return degree;
    --i;
  }
  return i;
}

template <SplinePoint P>
Outcome<BSplineN<P>> BSplineN<P>::new_(std::size_t degree, std::vector<double> knots, std::vector<P> control_points) {
  BASE_TRY(validate_knots(degree, knots, control_points.size()));
  for (const P& p : control_points) {
    if (!finite(p)) return refuse("Spline control points must be finite");
  }
  return BSplineN{std::move(knots), std::move(control_points), {}, degree};
}

template <SplinePoint P>
Outcome<BSplineN<P>> BSplineN<P>::rational(std::size_t degree, std::vector<double> knots,
                                           std::vector<P> control_points, std::vector<double> weights) {
  // Checked first, while control_points still has its size; the next call moves it away.
  BASE_TRY(validate_weights(weights, control_points.size()));
  auto curve = new_(degree, std::move(knots), std::move(control_points));
  if (!curve) return curve;
  drop_equal_weights(weights);
  curve->weights = std::move(weights);
  return curve;
}

template <SplinePoint P>
double BSplineN<P>::weight(std::size_t i) const {
  // A curve without weights acts as if all were 1, so callers need no separate case.
  return i < weights.size() ? weights[i] : 1.0;
}

template <SplinePoint P>
std::size_t BSplineN<P>::span(double t) const {
  check_shape(*this);
  return find_span(degree, knots.data(), control_points.size(), t);
}

template <SplinePoint P>
P BSplineN<P>::point(double t) const {
  check_shape(*this);
  const std::size_t n = control_points.size();
  const double* u = knots.data();
  if (weights.empty()) return de_boor<P>(degree, u, n, [this](std::size_t i) { return control_points[i]; }, t);
  const P a = de_boor<P>(degree, u, n, [this](std::size_t i) { return control_points[i] * weight(i); }, t);
  const double w = de_boor<double>(degree, u, n, [this](std::size_t i) { return weight(i); }, t);
  return a / w;
}

template <SplinePoint P>
BSplineN<P> BSplineN<P>::derivative() const {
  check_shape(*this);
  if (degree == 0) base::panic("a spline of degree 0 has no hodograph");
  const std::size_t n = control_points.size();
  const auto q = hodograph<P>(degree, knots.data(), [this](std::size_t i) { return control_points[i]; });
  BSplineN out;
  out.degree = degree - 1;
  // Degree 3 with 5 control points and 9 knots becomes degree 2 with 4 and 7. The result is not
  // validated: degree 0, or an interior knot repeated more often than the new degree, is possible
  // here although validate_knots refuses both.
  out.knots.assign(knots.begin() + 1, knots.end() - 1);
  out.control_points.reserve(n - 1);
  for (std::size_t i = 0; i + 1 < n; ++i) out.control_points.push_back(q(i));
  return out;
}

template <SplinePoint P>
std::tuple<P, P, P> BSplineN<P>::derivatives(double t) const {
  check_shape(*this);
  const auto j = curve_jet(*this, t, true);
  return {j[0], j[1], j[2]};
}

template <SplinePoint P>
std::pair<BSplineN<P>, BSplineN<double>> BSplineN<P>::homogeneous() const {
  // Both parts are polynomial curves on the same knots, and their quotient is this curve, so each
  // can be evaluated or differentiated by itself.
  BSplineN a{knots, {}, {}, degree};
  BSplineN<double> w{knots, {}, {}, degree};
  a.control_points.reserve(control_points.size());
  w.control_points.reserve(control_points.size());
  for (std::size_t i = 0; i < control_points.size(); ++i) {
    a.control_points.push_back(control_points[i] * weight(i));
    w.control_points.push_back(weight(i));
  }
  return {std::move(a), std::move(w)};
}

template <SplinePoint P>
void BSplineN<P>::insert_knot(double t) {
  check_shape(*this);
  if (!(t >= knots.front() && t <= knots.back())) base::panic("spline knot inserted outside the domain");
  const std::size_t p = degree;
  // The span must be found before anything changes, since all indices below refer to the old
  // arrays.
  const std::size_t k = span(t);
  const bool rational_curve = !weights.empty();
  // New points k - p + 1 .. k blend their two old neighbours in homogeneous space.
  std::array<P, MAX_DEGREE> blended;
  std::array<double, MAX_DEGREE> blended_w{};
  // Results go to a buffer because each new point reads two old neighbours. Inserting 0.5 into
  // degree 2, knots 0 0 0 1 1 1, values 0, 1, 4 has k = 2 and yields 0.5 and 2.5, so the values
  // become 0, 0.5, 2.5, 4 and the shape stays the same.
  for (std::size_t i = k - p + 1; i <= k; ++i) {
    const double den = knots[i + p] - knots[i];
    const double alpha = den > 0.0 ? (t - knots[i]) / den : 0.0;
    const std::size_t slot = i - (k - p + 1);
    if (rational_curve) {
      const double w0 = weight(i - 1);
      const double w1 = weight(i);
      const double wq = (1.0 - alpha) * w0 + alpha * w1;
      // Control points are stored unweighted, so the blended weight is divided out again.
      blended[slot] = (control_points[i - 1] * ((1.0 - alpha) * w0) + control_points[i] * (alpha * w1)) / wq;
      blended_w[slot] = wq;
    } else {
      blended[slot] = control_points[i - 1] * (1.0 - alpha) + control_points[i] * alpha;
    }
  }
  // Makes room by shifting old points k and up by one place; the copied value is a placeholder
  // that the loop below overwrites.
  control_points.insert(control_points.begin() + static_cast<std::ptrdiff_t>(k), control_points[k - 1]);
  if (rational_curve) weights.insert(weights.begin() + static_cast<std::ptrdiff_t>(k), weights[k - 1]);
  for (std::size_t slot = 0; slot < p; ++slot) {
    control_points[k - p + 1 + slot] = blended[slot];
    if (rational_curve) weights[k - p + 1 + slot] = blended_w[slot];
  }
  // The new knot goes after any equal ones at the end of the span's left side, which keeps the
  // knots sorted.
  knots.insert(knots.begin() + static_cast<std::ptrdiff_t>(k + 1), t);
}

template <SplinePoint P>
Outcome<std::pair<BSplineN<P>, BSplineN<P>>> BSplineN<P>::split(double t) const {
  check_shape(*this);
  // Strict on both sides, so neither half can have an empty domain; NaN is refused too.
  if (!(knots.front() < t && t < knots.back())) return refuse("Spline split parameter must lie inside the domain");
  // Works on a copy in which t is inserted until it occurs degree + 1 times. That clamps both
  // halves at t, and the last insertion just doubles the control point there.
  BSplineN c = *this;
  while (static_cast<std::size_t>(std::count(c.knots.begin(), c.knots.end(), t)) <= degree) c.insert_knot(t);
  // s is the first copy of t and also the number of control points on the left. Splitting degree
  // 2, knots 0 0 0 1 1 1 at 0.5 gives s = 3, and each half gets 3 control points and 6 knots, both
  // taking all three copies of 0.5.
  const auto s = static_cast<std::size_t>(std::find(c.knots.begin(), c.knots.end(), t) - c.knots.begin());
  const std::size_t p = degree;
  const std::size_t n = c.control_points.size();
  BSplineN left{slice(c.knots, 0, s + p + 1), slice(c.control_points, 0, s), {}, p};
  BSplineN right{slice(c.knots, s, n + p + 1), slice(c.control_points, s, n), {}, p};
  if (!c.weights.empty()) {
    left.weights = slice(c.weights, 0, s);
    right.weights = slice(c.weights, s, n);
    // One half can have equal weights even when the whole curve does not.
    drop_equal_weights(left.weights);
    drop_equal_weights(right.weights);
  }
  return std::pair{std::move(left), std::move(right)};
}

template <SplinePoint P>
Outcome<BSplineN<P>> BSplineN<P>::subcurve(double a, double b) const {
  check_shape(*this);
  if (!(knots.front() <= a && a < b && b <= knots.back()))
    return refuse("Spline subcurve needs domain start <= u0 < u1 <= domain end");
  BSplineN out = *this;
  // split refuses the domain ends, so a cut is made only strictly inside. The check above makes
  // both splits succeed, which is why their results are used directly. Cutting at a first leaves b
  // in the remaining right part.
  if (a > knots.front()) out = std::move(out.split(a)->second);
  if (b < knots.back()) out = std::move(out.split(b)->first);
  return out;
}

template <SplinePoint P>
BSplineN<P> BSplineN<P>::reversed() const {
  BSplineN out{{}, {control_points.rbegin(), control_points.rend()}, {weights.rbegin(), weights.rend()}, degree};
  if (knots.empty()) return out;
  // Knots are mirrored inside the same domain, so the result at t is this curve at front + back -
  // t. Knots 0 0 1 3 3 become 0 0 2 3 3.
  const double ends = knots.front() + knots.back();
  out.knots.reserve(knots.size());
  for (auto it = knots.rbegin(); it != knots.rend(); ++it) out.knots.push_back(ends - *it);
  return out;
}

template <SplinePoint P>
std::vector<P> BSplineN<P>::flatten(double tolerance) const {
  check_shape(*this);
  // A clamped curve starts at its first control point; the spans then append everything else.
  // Since each span ends at a knot, corners at repeated knots become vertices.
  std::vector<P> out{control_points.front()};
  for_each_span(knots, [&](double a, double b) { flatten_span(*this, tolerance, 0, a, b, point(a), point(b), out); });
  return out;
}

template <SplinePoint P>
double BSplineN<P>::closest_parameter(const model::Vec2& q) const
  requires std::same_as<P, model::Vec2>
{
  check_shape(*this);
  bool found = false;
  double best = 0.0;
  double best_distance = 0.0;
  double best_step = 0.0;
  for_each_span(knots, [&](double a, double b) {
    const double h = (b - a) / static_cast<double>(CLOSEST_SAMPLES);
    for (std::size_t j = 0; j <= CLOSEST_SAMPLES; ++j) {
      const double t = a + static_cast<double>(j) * h;
      const double d = point(t).distance(q);
      // The strict comparison keeps the smallest parameter when distances tie. The step is saved
      // with it because spans differ in length, and it sets how far the refinement reaches to
      // either side.
      if (!found || d < best_distance) {
        found = true;
        best = t;
        best_distance = d;
        best_step = h;
      }
    }
  });
  double l = std::max(best - best_step, knots.front());
  double r = std::min(best + best_step, knots.back());
  for (std::size_t round = 0; round < CLOSEST_ROUNDS; ++round) {
    // Ternary search assumes a single minimum within the bracket; it drops the outer third on the
    // side with the larger distance.
    const double o = (r - l) / 3.0;
    const double d1 = point(l + o).distance(q);
    const double d2 = point(r - o).distance(q);
    if (d1 < d2) r = r - o;
    else l = l + o;
  }
  return (l + r) / 2.0;
}

template <SplinePoint P>
double BSplineN<P>::integrate(std::size_t per_span, const model::Vec2& q, const Integrand& integrand) const
  requires std::same_as<P, model::Vec2>
{
  check_shape(*this);
  double total = 0.0;
  for_each_span(knots, [&](double a, double b) {
    // per_span is the number of equal parts per knot span; with 0 the loop does not run and the
    // result is 0.
    const double width = (b - a) / static_cast<double>(per_span);
    for (std::size_t s = 0; s < per_span; ++s) {
      const double lo = a + static_cast<double>(s) * width;
      // The last part ends exactly at b, so rounding leaves no gap or overlap at the knot.
      const double hi = s + 1 == per_span ? b : a + static_cast<double>(s + 1) * width;
      const double c = (lo + hi) / 2.0;
      const double h = (hi - lo) / 2.0;
      double sum = 0.0;
      for (std::size_t g = 0; g < GAUSS_NODES.size(); ++g) {
        // All nodes lie strictly inside the part, so the derivative is not sampled at a knot where
        // it may jump. The integrand receives the point relative to q, the first derivative and q.
        const auto j = curve_jet(*this, c + GAUSS_NODES[g] * h, false);
        sum += GAUSS_WEIGHTS[g] * integrand(j[0] - q, j[1], q);
      }
      total += h * sum;
    }
  });
  return total;
}

// The member templates are defined in this source file, so another point type needs its own
// instantiation here.
template struct BSplineN<double>;
template struct BSplineN<model::Vec2>;
template struct BSplineN<plane::Vec3>;

template <SplinePoint P>
Outcome<BSplineN<P>> interpolate(const std::vector<P>& points) {
  if (points.size() < 2) return refuse("A spline needs at least two points");
  const std::size_t m = points.size() - 1;
  const std::size_t n = m + 1;
  std::vector<double> params(n, 0.0);
  double total = 0.0;
  bool distinct = true;
  for (std::size_t k = 1; k <= m; ++k) {
    const double d = distance(points[k], points[k - 1]);
    // A NaN distance is not caught by this test, but it makes the total non-finite and is refused
    // below.
    distinct = distinct && !(d <= MIN_POINT_GAP);
    params[k] = d;
    total += d;
  }
  if (!distinct || !std::isfinite(total)) return refuse("Spline points must be distinct and finite");
  // Turns chord lengths into running fractions of the total: points at x = 0, 1, 4 get parameters
  // 0, 0.25, 1.
  for (std::size_t k = 1; k <= m; ++k) params[k] = params[k - 1] + params[k] / total;
  // Rounding could leave the sum just off 1; the last point must sit exactly on the end knot.
  params[m] = 1.0;

  // Few points lower the degree; two points give a straight line.
  const std::size_t p = std::min(MAX_DEGREE, m);
  std::vector<double> knots(p + 1, 0.0);
  // Each interior knot is the mean of p consecutive parameters, which keeps every point inside the
  // reach of its basis function and the system solvable. If p is 3 and the parameters are 0, 0.2,
  // 0.5, 0.7, 1, the one interior knot is 1.4 / 3, about 0.467.
  for (std::size_t j = 1; j + p <= m; ++j) {
    double sum = 0.0;
    for (std::size_t i = j; i < j + p; ++i) sum += params[i];
    knots.push_back(sum / static_cast<double>(p));
  }
  knots.resize(knots.size() + p + 1, 1.0);
  BASE_TRY(validate_knots(p, knots, n));

  // Row k holds the basis functions that do not vanish at params[k]: those of its span.
  BandedRows rows{std::vector<std::size_t>(n), std::vector<double>(n * (p + 1)), p + 1};
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t s = find_span(p, knots.data(), n, params[k]);
    rows.first[k] = s - p;
    for (std::size_t j = 0; j <= p; ++j) {
      const std::size_t column = s - p + j;
      // A curve whose control values are 1 at one index and 0 elsewhere is that index's basis
      // function, so evaluating it gives the matrix entry.
      const auto unit = [column](std::size_t i) { return i == column ? 1.0 : 0.0; };
      rows.values[k * (p + 1) + j] = de_boor<double>(p, knots.data(), n, unit, params[k]);
    }
  }
  // One right-hand side per axis, so a single elimination solves all coordinates.
  std::vector<std::vector<double>> rhs(dimension<P>(), std::vector<double>(n));
  for (std::size_t d = 0; d < rhs.size(); ++d) {
    for (std::size_t k = 0; k < n; ++k) rhs[d][k] = coordinate(points[k], d);
  }
  const auto solved = solve_banded(rows, std::move(rhs));
  if (!solved) return refuse("Spline points cannot be interpolated");
  std::vector<P> control(n);
  for (std::size_t i = 0; i < n; ++i) control[i] = from_coordinates<P>(*solved, i);
  return BSplineN<P>::new_(p, std::move(knots), std::move(control));
}

template Outcome<BSplineN<model::Vec2>> interpolate(const std::vector<model::Vec2>&);
template Outcome<BSplineN<plane::Vec3>> interpolate(const std::vector<plane::Vec3>&);

bool Hermite::split(std::size_t depth, std::vector<Piece>& pieces, double a, double b) const {
  const double h = b - a;
  // The differences sample the curve at a - v and b + v, so the function is also called slightly
  // outside the interval.
  const double v = h * TANGENT_STEP;
  const model::Vec2 pa = curve(a);
  const model::Vec2 pb = curve(b);
  if (!pa.is_finite() || !pb.is_finite()) return false;
  const model::Vec2 da = (curve(a + v) - curve(a - v)) / (2.0 * v);
  const model::Vec2 db = (curve(b + v) - curve(b - v)) / (2.0 * v);
  // A cubic's end tangents are three times its end control legs divided by h, hence the offsets of
  // h / 3.
  const Piece piece{pa, pa + da * (h / 3.0), pb - db * (h / 3.0), pb};
  bool close = true;
  for (const double s : {1.0 / 6.0, 1.0 / 3.0, 1.0 / 2.0, 2.0 / 3.0, 5.0 / 6.0}) {
    // Compares at equal parameter, which is stricter than distance to the shape. The negation
    // makes NaN count as a miss.
    if (!(bezier(piece, s).distance(curve(a + s * h)) <= tolerance)) {
      close = false;
      break;
    }
  }
  // The limits win over the tolerance: once either is reached the piece is kept even if it misses.
  // Halves still waiting in the recursion add one piece each, so the count can end somewhat above
  // max_pieces.
  if (close || depth >= max_depth || pieces.size() >= max_pieces) {
    pieces.push_back(piece);
    return true;
  }
  const double m = (a + b) / 2.0;
  // The left half goes first because approximate joins the pieces in order. A failure stops the
  // work and may leave some pieces behind.
  return split(depth + 1, pieces, a, m) && split(depth + 1, pieces, m, b);
}

Outcome<BSplineN<model::Vec2>> approximate(const CurveFunction& curve, double a, double b, double tolerance) {
  // The length must be finite too, or the quarter bounds are not numbers.
  if (!(std::isfinite(a) && std::isfinite(b) && std::isfinite(b - a) && a < b && tolerance > 0.0))
    return refuse("Approximation needs a finite, nonempty interval and positive tolerance");
  const Hermite hermite{curve, tolerance};
  std::vector<Hermite::Piece> pieces;
  // Starting from quarters gives at least four pieces, so a symmetric or periodic curve is not
  // judged by one coarse fit.
  const double quarter = (b - a) / 4.0;
  for (std::size_t i = 0; i < 4; ++i) {
    const double lo = a + static_cast<double>(i) * quarter;
    const double hi = i == 3 ? b : a + static_cast<double>(i + 1) * quarter;
    // A piece end with no finite point would end up as a control point.
    if (!hermite.split(0, pieces, lo, hi)) return refuse("Spline control points must be finite");
  }
  const std::size_t count = pieces.size();
  std::vector<model::Vec2> control{pieces.front()[0]};
  control.reserve(3 * count + 1);
  // Neighbouring pieces share their joint, so each adds only its last three points to the very
  // first one.
  for (const auto& piece : pieces) control.insert(control.end(), piece.begin() + 1, piece.end());
  std::vector<double> knots(4, 0.0);
  knots.reserve(3 * count + 5);
  // Piece i covers the parameters i to i + 1, so the result runs from 0 to count, not from a to b.
  // Four pieces give 13 control points and 4 + 9 + 4 = 17 knots. Triple interior knots are the
  // most that degree 3 allows.
  for (std::size_t i = 1; i < count; ++i) knots.insert(knots.end(), 3, static_cast<double>(i));
  knots.insert(knots.end(), 4, static_cast<double>(count));
  // Its finiteness check also refuses curves whose tangents came out as NaN or infinity.
  return BSplineN<model::Vec2>::new_(3, std::move(knots), std::move(control));
}

}  // namespace ombric_sketch::spline
