// Knot vector checks, span search, Cox–de Boor basis values and derivatives, standard knot vectors.
#include "cadkernel/geom/nurbs/knot.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "base/panic.hpp"
#include "cadkernel/tolerance.hpp"

namespace cadkernel::geom::nurbs::knot {

namespace {

std::string num(std::size_t v) { return std::to_string(v); }

// Cox–de Boor triangle; left and right hold at least degree + 1 entries.
[[gnu::always_inline]] inline void basis_core(std::span<const double> knots, std::size_t degree, std::size_t span,
                                             double t, double* n, double* left, double* right) {
  // Works in place: after pass j, n[0..j] holds the values of degree j, and n[r] belongs to basis
  // function span - degree + r. For degree 2, knots 0 0 0 1 1 1, span 2 and t = 0.25, the passes
  // give 1, then 0.75 0.25, then 0.5625 0.375 0.0625, which sum to 1.
  n[0] = 1.0;
  for (std::size_t j = 1; j <= degree; ++j) {
    left[j] = t - knots[span + 1 - j];
    right[j] = knots[span + j] - t;
    double saved = 0.0;
    for (std::size_t r = 0; r < j; ++r) {
      // The divisor is the knot difference knots[span + r + 1] - knots[span + 1 - j + r], which
      // always covers the chosen span. It is non-zero as long as span is a non-empty one, so
      // callers must not pass the index of a repeated knot.
      const double temp = n[r] / (right[r + 1] + left[j - r]);
      n[r] = saved + right[r + 1] * temp;
      // The second half of temp belongs to the next function, so it is carried over in saved
      // instead of being stored before n[r + 1] has been read.
      saved = left[j - r] * temp;
    }
    n[j] = saved;
  }
}

}  // namespace

// The checks build on each other: sizes come before indexing, finiteness before ordering, and
// ordering before the domain and multiplicity tests. Returns an empty expected on success,
// otherwise the message of the first check that failed.
std::expected<void, std::string> validate(std::span<const double> knots, std::size_t degree, std::size_t count) {
  if (degree == 0) return std::unexpected(std::string("degree must be at least 1"));
  // Bounding the degree first keeps count + degree + 1 from wrapping below.
  if (degree > MAX_DEGREE) return std::unexpected("degree must be at most " + num(MAX_DEGREE));
  if (count < degree + 1)
    return std::unexpected("degree " + num(degree) + " needs at least " + num(degree + 1) + " control points, got " +
                           num(count));
  constexpr std::size_t MOST = std::numeric_limits<std::size_t>::max();
  // Keeps count + degree + 1 from wrapping around to a small number that a short knot vector could
  // match.
  if (count > MOST - degree - 1)
    return std::unexpected("expected more than " + num(MOST) + " knots, got " + num(knots.size()));
  if (knots.size() != count + degree + 1)
    return std::unexpected("expected " + num(count + degree + 1) + " knots, got " + num(knots.size()));
  // NaN must go first, because each later comparison with it is false and would let it through.
  for (double k : knots)
    if (!std::isfinite(k)) return std::unexpected(std::string("knots must be finite"));
  for (double k : knots)
    if (std::abs(k) > MAX_KNOT) return std::unexpected(std::string("knots must be between -1e30 and 1e30"));
  for (std::size_t i = 0; i + 1 < knots.size(); ++i)
    if (knots[i] > knots[i + 1]) return std::unexpected(std::string("knots must be non-decreasing"));
  // The domain runs from knots[degree] to the knot degree places before the last. The size check
  // above makes both indices valid.
  const double start = knots[degree], end = knots[knots.size() - 1 - degree];
  if (start >= end) return std::unexpected(std::string("empty parameter domain"));
  // Basis values divide by span lengths: a subnormal span would overflow them.
  for (std::size_t i = 0; i + 1 < knots.size(); ++i) {
    // A span of exactly zero is just a repeated knot and passes; only tiny positive ones are
    // refused.
    const double span = knots[i + 1] - knots[i];
    if (span > 0.0 && span < MIN_SPAN)
      return std::unexpected(std::string("non-empty knot spans must be at least 1e-50 long"));
  }
  // Scales with the domain length, so the multiplicity test behaves the same for a domain of 0 to
  // 1 and one of 0 to 1000.
  const double tol = (end - start) * tol::PARAM;
  std::size_t first = 0;
  // Groups knots into runs measured from the first knot of the run, so a chain of tiny steps
  // cannot grow one run without limit. The extra pass at i == knots.size() closes the last run,
  // and the size test must stay first to avoid reading past the end.
  for (std::size_t i = 1; i <= knots.size(); ++i) {
    if (i < knots.size() && knots[i] - knots[first] <= tol) continue;
    const double v = knots[first];
    // Runs at either end of the domain are exempt, since clamped vectors repeat those knots degree
    // + 1 times. With degree 2, the knots 0 0 0 0.5 0.5 0.5 1 1 1 fail here: the run at 0.5 has
    // length 3.
    if (v > start + tol && v < end - tol && i - first > degree)
      return std::unexpected("interior knot multiplicity exceeds degree " + num(degree));
    first = i;
  }
  return {};
}

// Returns i with knots[i] <= t < knots[i + 1] for t inside the domain; values outside are clamped
// to the first or last non-empty span. Expects a knot vector that passes validate. For degree 2
// and knots 0 0 0 0.5 1 1 1, t = 0.5 gives 3, and so does t = 1.
std::size_t find_span(std::span<const double> knots, std::size_t degree, double t) {
  const std::size_t len = knots.size();
  const std::size_t last = len - degree - 2;
  const double end = knots[len - 1 - degree];
  // The half-open rule finds no span at the end of the domain, so walk back over knots equal to
  // end to the last non-empty span. Without this the basis recurrence would divide by zero there.
  if (t >= end) {
    for (std::size_t i = last; i > degree; --i)
      if (knots[i] < end) return i;
    return knots[degree] < end ? degree : last;
  }
  // Searches only the knots that can start a span in the domain, degree to last. Being sorted,
  // they split into those <= t and the rest, and with repeated knots the last copy wins, which
  // makes the span non-empty.
  const auto range = knots.subspan(degree, last - degree + 1);
  const auto c = static_cast<std::size_t>(
      std::partition_point(range.begin(), range.end(), [t](double k) { return k <= t; }) - range.begin());
  // c counts the knots <= t. It is 0 when t lies before the domain, and the max turns that into
  // the first span instead of stepping below degree.
  return degree + std::max<std::size_t>(c, 1) - 1;
}

std::vector<double> basis(std::span<const double> knots, std::size_t degree, std::size_t span, double t) {
  std::vector<double> n(degree + 1), left(degree + 1), right(degree + 1);
  basis_core(knots, degree, span, t, n.data(), left.data(), right.data());
  return n;
}

namespace {

template <std::size_t P>
void fixed_basis(std::span<const double> knots, std::size_t span, double t, double* n, double* left, double* right) {
  basis_core(knots, P, span, t, n, left, right);
}

}  // namespace

// Same values as basis without heap allocation. Only out[0..degree] is written; later entries keep
// what they held.
void basis_into(std::span<const double> knots, std::size_t degree, std::size_t span, double t, BasisArray& out) {
  if (degree > MAX_INTO_DEGREE) base::panic("basis_into serves degrees up to 15, got " + num(degree));
  BasisArray left, right;
  // Degrees up to 5 unrolled, with the same arithmetic.
  switch (degree) {
    case 1: return fixed_basis<1>(knots, span, t, out.data(), left.data(), right.data());
    case 2: return fixed_basis<2>(knots, span, t, out.data(), left.data(), right.data());
    case 3: return fixed_basis<3>(knots, span, t, out.data(), left.data(), right.data());
    case 4: return fixed_basis<4>(knots, span, t, out.data(), left.data(), right.data());
    case 5: return fixed_basis<5>(knots, span, t, out.data(), left.data(), right.data());
    default: basis_core(knots, degree, span, t, out.data(), left.data(), right.data());
  }
}

namespace {

// The table of basis_ders_in, ndu[j * (p + 1) + r]: basis values of every degree up to p above the diagonal,
// knot differences below; left and right hold p + 1 entries each.
[[gnu::always_inline]] inline void ders_table(std::span<const double> knots, std::size_t p, std::size_t span, double t,
                                            double* ndu, double* left, double* right) {
  const std::size_t w = p + 1;
  auto at = [&](std::size_t j, std::size_t r) -> double& { return ndu[j * w + r]; };
  at(0, 0) = 1.0;
  for (std::size_t j = 1; j <= p; ++j) {
    left[j] = t - knots[span + 1 - j];
    right[j] = knots[span + j] - t;
    double saved = 0.0;
    for (std::size_t r = 0; r < j; ++r) {
      // The lower half keeps the divisors that basis_core throws away, because the derivative rows
      // divide by them again. Column j of the upper half receives the values of degree j.
      at(j, r) = right[r + 1] + left[j - r];
      const double temp = at(r, j - 1) / at(j, r);
      at(r, j) = saved + right[r + 1] * temp;
      saved = left[j - r] * temp;
    }
    at(j, j) = saved;
  }
}

}  // namespace

namespace {

// The derivative rows of basis_ders_in from its checked scratch; inlined with constant degree and order below,
// so that the small cases run unrolled with the same arithmetic.
[[gnu::always_inline]] inline void ders_rows(std::span<const double> knots, std::size_t p, std::size_t span,
                                             std::size_t n, double t, double* ndu_data, double* lr, double* a_data,
                                             double* out) {
  // Fills out row by row, w entries per derivative order: row 0 holds the values, row k the k-th
  // derivatives of the same p + 1 functions.
  const std::size_t w = p + 1;
  ders_table(knots, p, span, t, ndu_data, lr, lr + w);
  // ndu(j, r) = ndu[j * w + r]: basis values above the diagonal, knot differences below.
  auto at = [&](std::size_t j, std::size_t r) -> double& { return ndu_data[j * w + r]; };
  for (std::size_t j = 0; j <= p; ++j) out[j] = at(j, p);
  // Derivatives above the degree vanish, and their rows are not written here. They keep what out
  // held on entry, so a caller asking for n > p must pass those rows zeroed.
  const std::size_t top = std::min(n, p);
  const auto ip = static_cast<std::ptrdiff_t>(p);
  for (std::ptrdiff_t r = 0; r <= ip; ++r) {
    // Two rows of difference coefficients take turns: s1 holds order k - 1, s2 receives order k,
    // and the swap at the end of each pass makes the new row the input of the next.
    double* s1 = a_data;
    double* s2 = a_data + w;
    s1[0] = 1.0;
    for (std::ptrdiff_t k = 1; k <= static_cast<std::ptrdiff_t>(top); ++k) {
      double d = 0.0;
      // rk goes negative for the first functions, which is why these loops use signed indices.
      const std::ptrdiff_t rk = r - k, pk = ip - k;
      auto nd = [&](std::ptrdiff_t j, std::ptrdiff_t c) { return at(static_cast<std::size_t>(j), static_cast<std::size_t>(c)); };
      if (r >= k) {
        s2[0] = s1[0] / nd(pk + 1, rk);
        d = s2[0] * nd(rk, pk);
      }
      // j1 and j2 cut the sum to terms whose lower-degree function exists in the table. With p = 3
      // and k = 2, r = 0 gives j1 = 2 and j2 = 1, so the loop is skipped and only the last term
      // below counts; r = 3 gives j2 = 0 and leaves only the first term.
      const std::ptrdiff_t j1 = rk >= -1 ? 1 : -rk;
      const std::ptrdiff_t j2 = r - 1 <= pk ? k - 1 : ip - r;
      for (std::ptrdiff_t j = j1; j <= j2; ++j) {
        s2[j] = (s1[j] - s1[j - 1]) / nd(pk + 1, rk + j);
        d += s2[j] * nd(rk + j, pk);
      }
      if (r <= pk) {
        s2[k] = -s1[k - 1] / nd(pk + 1, r);
        d += s2[k] * nd(r, pk);
      }
      out[static_cast<std::size_t>(k) * w + static_cast<std::size_t>(r)] = d;
      std::swap(s1, s2);
    }
  }
  // The rows still lack the factor p(p - 1)...(p - k + 1). For p = 3, f takes the values 3, 6, 6
  // for orders 1, 2, 3.
  double f = static_cast<double>(p);
  for (std::size_t k = 1; k <= top; ++k) {
    for (std::size_t j = 0; j <= p; ++j) out[k * w + j] *= f;
    f *= static_cast<double>(p - k);
  }
}

template <std::size_t P, std::size_t N>
void fixed_rows(std::span<const double> knots, std::size_t span, double t, double* ndu, double* lr, double* a,
                double* out) {
  ders_rows(knots, P, span, N, t, ndu, lr, a, out);
}

// Returns false without touching the tables when p has no fixed version, which tells basis_ders_in
// to take the general path.
template <std::size_t N>
bool small_rows(std::span<const double> knots, std::size_t p, std::size_t span, double t, double* ndu, double* lr,
                double* a, double* out) {
  switch (p) {
    case 1: fixed_rows<1, N>(knots, span, t, ndu, lr, a, out); return true;
    case 2: fixed_rows<2, N>(knots, span, t, ndu, lr, a, out); return true;
    case 3: fixed_rows<3, N>(knots, span, t, ndu, lr, a, out); return true;
    case 4: fixed_rows<4, N>(knots, span, t, ndu, lr, a, out); return true;
    case 5: fixed_rows<5, N>(knots, span, t, ndu, lr, a, out); return true;
    default: return false;
  }
}

}  // namespace

// Allocates nothing; the caller owns all tables. left_right is split in two halves of w entries,
// left first and right after it.
void basis_ders_in(std::span<const double> knots, std::size_t degree, std::size_t span, std::size_t n, double t,
                   std::span<double> ndu, std::span<double> left_right, std::span<double> a, std::span<double> out) {
  const std::size_t p = degree, w = p + 1;
  // Checked here because only raw pointers are passed on, and nothing further down knows the
  // sizes.
  if (ndu.size() < w * w || left_right.size() < 2 * w || a.size() < 2 * w || out.size() < (n + 1) * w)
    base::panic("basis_ders_in: scratch tables too small for degree " + num(p) + " and order " + num(n));
  // Degrees up to 5 with first or second derivatives: the common cases, unrolled.
  if (n == 1 && small_rows<1>(knots, p, span, t, ndu.data(), left_right.data(), a.data(), out.data())) return;
  if (n == 2 && small_rows<2>(knots, p, span, t, ndu.data(), left_right.data(), a.data(), out.data())) return;
  ders_rows(knots, p, span, n, t, ndu.data(), left_right.data(), a.data(), out.data());
}

namespace {

// Values and first derivatives only, each derivative being p times the difference of two
// neighbouring values of degree p - 1 over their knot differences. For degree 2, knots 0 0 0 1 1 1
// and t = 0.25, the lower values 0.75 0.25 give -1.5, 1 and 0.5, which sum to 0.
[[gnu::always_inline]] inline void first_rows(std::span<const double> knots, std::size_t p, std::size_t span, double t,
                                              double* n, double* dn) {
  const std::size_t w = p + 1;
  std::array<double, (MAX_INTO_DEGREE + 1) * (MAX_INTO_DEGREE + 1)> ndu;
  BasisArray left, right;
  ders_table(knots, p, span, t, ndu.data(), left.data(), right.data());
  const auto at = [&](std::size_t j, std::size_t r) -> double& { return ndu[j * w + r]; };
  for (std::size_t j = 0; j <= p; ++j) n[j] = at(j, p);
  if (p == 0) {
    dn[0] = 0.0;
    return;
  }
  const double f = static_cast<double>(p);
  for (std::size_t r = 0; r <= p; ++r) {
    double d = 0.0;
    // Taking the reciprocal first and then multiplying follows the order of operations in
    // ders_rows at order 1. A direct division could round differently and make the two routes
    // disagree in the last bit.
    if (r >= 1) d = (1.0 / at(p, r - 1)) * at(r - 1, p - 1);
    if (r + 1 <= p) d += (-1.0 / at(p, r)) * at(r, p - 1);
    dn[r] = d * f;
  }
}

template <std::size_t P>
void fixed_first_rows(std::span<const double> knots, std::size_t span, double t, double* n, double* dn) {
  first_rows(knots, P, span, t, n, dn);
}

}  // namespace

void first_ders_into(std::span<const double> knots, std::size_t degree, std::size_t span, double t, BasisArray& n,
                     BasisArray& dn) {
  if (degree > MAX_INTO_DEGREE) base::panic("first_ders_into serves degrees up to 15, got " + num(degree));
  // Degrees up to 5 unrolled, with the same arithmetic.
  switch (degree) {
    case 1: return fixed_first_rows<1>(knots, span, t, n.data(), dn.data());
    case 2: return fixed_first_rows<2>(knots, span, t, n.data(), dn.data());
    case 3: return fixed_first_rows<3>(knots, span, t, n.data(), dn.data());
    case 4: return fixed_first_rows<4>(knots, span, t, n.data(), dn.data());
    case 5: return fixed_first_rows<5>(knots, span, t, n.data(), dn.data());
    default: first_rows(knots, degree, span, t, n.data(), dn.data());
  }
}

// Convenience form that allocates its scratch and cuts the flat result into n + 1 rows of degree +
// 1 entries.
std::vector<std::vector<double>> basis_ders(std::span<const double> knots, std::size_t degree, std::size_t span,
                                            std::size_t n, double t) {
  DersScratch s(degree, n);
  basis_ders_in(knots, degree, span, n, t, s.ndu, s.left_right, s.a, s.out);
  std::vector<std::vector<double>> rows(n + 1);
  for (std::size_t k = 0; k <= n; ++k)
    rows[k].assign(s.out.begin() + static_cast<std::ptrdiff_t>(k * (degree + 1)),
                   s.out.begin() + static_cast<std::ptrdiff_t>((k + 1) * (degree + 1)));
  return rows;
}

// Knots from 0 to 1 with both ends repeated degree + 1 times and equal steps between. Degree 2
// with 5 control points gives inner = 3 and the knots 0 0 0 1/3 2/3 1 1 1.
std::vector<double> clamped_uniform(std::size_t degree, std::size_t count) {
  // count − degree below would wrap into an endless fill.
  if (degree == 0 || degree > MAX_DEGREE || count <= degree)
    base::panic("clamped_uniform: degree " + num(degree) + " with " + num(count) + " control points");
  std::vector<double> k;
  k.reserve(count + degree + 1);
  k.insert(k.end(), degree + 1, 0.0);
  const std::size_t inner = count - degree;
  for (std::size_t j = 1; j < inner; ++j) k.push_back(static_cast<double>(j) / static_cast<double>(inner));
  k.insert(k.end(), degree + 1, 1.0);
  return k;
}

// Each interior knot is the mean of degree consecutive parameters, so the knots follow the spacing
// of the data. Parameters 0 0.2 0.5 0.8 1 with degree 2 give 0 0 0 0.35 0.65 1 1 1. params must
// not be empty and degree must be at least 1.
std::vector<double> averaged(std::span<const double> params, std::size_t degree) {
  const std::size_t m = params.size() - 1, p = degree;
  std::vector<double> k;
  k.reserve(m + p + 2);
  k.insert(k.end(), p + 1, params[0]);
  // Written as j + p <= m because m - p would wrap when there are fewer parameters than the degree
  // needs.
  for (std::size_t j = 1; j + p <= m; ++j) {
    double sum = 0.0;
    for (std::size_t i = j; i < j + p; ++i) sum += params[i];
    k.push_back(sum / static_cast<double>(p));
  }
  k.insert(k.end(), p + 1, params[m]);
  return k;
}

// One parameter per control point, the mean of the degree knots after knots[i]. For degree 2 and
// knots 0 0 0 0.5 1 1 1 the result is 0 0.25 0.75 1. The division requires a degree of at least 1.
std::vector<double> greville(std::span<const double> knots, std::size_t degree) {
  const std::size_t count = knots.size() - degree - 1;
  std::vector<double> g(count);
  for (std::size_t i = 0; i < count; ++i) {
    double sum = 0.0;
    for (std::size_t j = i + 1; j <= i + degree; ++j) sum += knots[j];
    g[i] = sum / static_cast<double>(degree);
  }
  return g;
}

// Samples each non-empty span evenly, sharing the breakpoints between neighbours. Degree 2, knots
// 0 0 0 0.5 1 1 1 and 2 samples per span give 0 0.25 0.5 0.75 1. With 0 samples only the start is
// returned.
std::vector<double> sample_params(std::span<const double> knots, std::size_t degree, std::size_t samples_per_span) {
  const double start = knots[degree], end = knots[knots.size() - 1 - degree];
  std::vector<double> breaks{start};
  // Comparing with the last break alone removes repeats, because the knots are sorted.
  for (double k : knots)
    if (k > start && k < end && k != breaks.back()) breaks.push_back(k);
  breaks.push_back(end);
  std::vector<double> out{start};
  if (samples_per_span == 0) return out;
  const double s = static_cast<double>(samples_per_span);
  out.reserve(1 + samples_per_span * (breaks.size() - 1));
  for (std::size_t i = 0; i + 1 < breaks.size(); ++i) {
    const double a = breaks[i], b = breaks[i + 1];
    for (std::size_t l = 1; l < samples_per_span; ++l) out.push_back(a + (b - a) * static_cast<double>(l) / s);
    // The break itself is stored rather than computed, so span ends match the knots exactly, free
    // of rounding.
    out.push_back(b);
  }
  return out;
}

}  // namespace cadkernel::geom::nurbs::knot
