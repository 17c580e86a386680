// Dense Gaussian elimination over homogeneous right-hand sides, and collocation on a knot vector.
#include "cadkernel/geom/nurbs.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "base/panic.hpp"
#include "cadkernel/geom/nurbs/knot.hpp"

namespace cadkernel::geom::nurbs {

namespace {
// A pivot at most this (unitless) times the largest entry makes the system singular.
constexpr double SINGULAR_REL = 1e-12;
}  // namespace

// Returns null for an acceptable point, otherwise the message to report. The finiteness test has
// to come first, because a NaN would pass both range comparisons.
const char* point_problem(math::Vec3 p) {
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return "control points must be finite";
  if (std::abs(p.x) > MAX_COORD || std::abs(p.y) > MAX_COORD || std::abs(p.z) > MAX_COORD)
    return "control point coordinates must be between -1e30 and 1e30";
  return nullptr;
}

const char* weight_problem(double w) {
  if (!(std::isfinite(w) && w > 0.0)) return "weights must be finite and positive";
  if (w < MIN_WEIGHT || w > MAX_WEIGHT) return "weights must be between 1e-15 and 1e15";
  return nullptr;
}

// Gaussian elimination with partial pivoting on its own copies of the matrix and the right-hand
// sides, then back substitution. Each Hp is carried as one value, so all its components are solved
// in a single pass. A singular system gives nullopt, too few rows a panic.
std::optional<std::vector<Hp>> solve_dense(DenseMatrix a, std::vector<Hp> rhs) {
  const std::size_t n = rhs.size();
  double scale = 0.0;
  for (const auto& row : a)
    for (double v : row) scale = std::fmax(scale, std::abs(v));
  if (n == 0) return rhs;
  if (a.size() < n) base::panic("solve_dense: " + std::to_string(a.size()) + " rows for " + std::to_string(n) + " right-hand sides");
  // Being relative to the largest entry, the test gives the same verdict when the whole system is
  // scaled. An all-zero matrix has threshold 0 and still fails the strict comparison below.
  const double threshold = scale * SINGULAR_REL;
  for (std::size_t c = 0; c < n; ++c) {
    // On equal magnitudes the later row wins. BandedLu::factor uses the same comparison, which its
    // choice of the same pivots depends on.
    std::size_t best = c;
    for (std::size_t r = c + 1; r < n; ++r)
      if (std::abs(a[r][c]) >= std::abs(a[best][c])) best = r;
    // Written so that a NaN pivot is singular too.
    if (!(std::abs(a[best][c]) > threshold)) return std::nullopt;
    std::swap(a[c], a[best]);
    std::swap(rhs[c], rhs[best]);
    const auto& pivot_row = a[c];
    for (std::size_t j = c + 1; j < n; ++j) {
      auto& row = a[j];
      const double f = row[c] / pivot_row[c];
      if (f == 0.0) continue;
      for (std::size_t k = c; k < n; ++k) row[k] -= f * pivot_row[k];
      rhs[j] -= f * rhs[c];
    }
  }
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t k = i + 1; k < n; ++k) rhs[i] -= a[i][k] * rhs[k];
    rhs[i] *= 1.0 / a[i][i];
  }
  return rhs;
}

namespace {

// Columns outside the stored stretch read as zero, so callers need not know where a row begins or
// ends.
double entry(const BandRow& row, std::size_t col) {
  return col >= row.start && col - row.start < row.values.size() ? row.values[col - row.start] : 0.0;
}

}  // namespace

std::optional<std::vector<Hp>> solve_banded(std::vector<BandRow> rows, std::vector<Hp> rhs) {
  const std::size_t n = rhs.size();
  if (n == 0) return rhs;
  if (rows.size() < n)
    base::panic("solve_banded: " + std::to_string(rows.size()) + " rows for " + std::to_string(n) + " right-hand sides");
  const auto lu = BandedLu::factor(std::move(rows), n);
  if (!lu) return std::nullopt;
  lu->solve_in_place(rhs);
  return rhs;
}

// Eliminates as solve_dense does but stores the row swaps and the factors, so that solve_in_place
// can replay them on right-hand sides later. The rows themselves become the upper triangle.
std::optional<BandedLu> BandedLu::factor(std::vector<BandRow> rows, std::size_t n) {
  double scale = 0.0;
  for (const auto& row : rows)
    for (double v : row.values) scale = std::fmax(scale, std::abs(v));
  if (rows.size() < n)
    base::panic("BandedLu: " + std::to_string(rows.size()) + " rows for a system of " + std::to_string(n));
  rows.resize(n);
  const double threshold = scale * SINGULAR_REL;
  BandedLu lu;
  lu.swaps_.reserve(n);
  lu.steps_start_.reserve(n + 1);
  // Rows past `reach` have not been touched and still come ordered by start column, so the first
  // of them starting past column c ends the search for non-zeros in that column.
  std::size_t reach = 0;
  // If the rows do not come ordered by start column, reach covers them all from the outset and the
  // early break in the pivot search is off.
  for (std::size_t i = 1; i < n; ++i)
    if (rows[i].start < rows[i - 1].start) reach = n - 1;
  for (std::size_t c = 0; c < n; ++c) {
    std::size_t best = c, last = c;
    for (std::size_t r = c; r < n; ++r) {
      if (r > reach && rows[r].start > c) break;
      if (std::abs(entry(rows[r], c)) >= std::abs(entry(rows[best], c))) best = r;
      last = r;
    }
    reach = std::max(reach, last);
    if (!(std::abs(entry(rows[best], c)) > threshold)) return std::nullopt;
    std::swap(rows[c], rows[best]);
    lu.swaps_.push_back(best);
    lu.steps_start_.push_back(lu.steps_.size());
    const BandRow& pivot = rows[c];
    const double pv = entry(pivot, c);
    // The pivot row may extend further right than a row below it, which must then grow. With the
    // pivot stored over columns 2 to 5 and the row over 2 to 4, the row gets a zero at column 5
    // before the subtraction.
    const std::size_t end = pivot.start + pivot.values.size();
    for (std::size_t j = c + 1; j <= last; ++j) {
      BandRow& row = rows[j];
      const double f = entry(row, c) / pv;
      if (f == 0.0) continue;
      // A non-zero in column c means the row is stored from c or earlier.
      if (row.start + row.values.size() < end) row.values.resize(end - row.start, 0.0);
      for (std::size_t k = c; k < end; ++k) row.values[k - row.start] -= f * pivot.values[k - pivot.start];
      lu.steps_.push_back({j, f});
    }
  }
  lu.steps_start_.push_back(lu.steps_.size());
  lu.upper_ = std::move(rows);
  return lu;
}

void BandedLu::solve_in_place(std::span<Hp> rhs) const {
  const std::size_t n = upper_.size();
  if (rhs.size() != n)
    base::panic("BandedLu: " + std::to_string(rhs.size()) + " right-hand sides for a system of " + std::to_string(n));
  // Each swap must be replayed just before the factors of its own column. Those factors name rows
  // as they stood at that step, before later swaps, so doing all swaps first would apply them to
  // the wrong rows.
  for (std::size_t c = 0; c < n; ++c) {
    std::swap(rhs[c], rhs[swaps_[c]]);
    for (std::size_t s = steps_start_[c]; s < steps_start_[c + 1]; ++s) rhs[steps_[s].row] -= steps_[s].factor * rhs[c];
  }
  for (std::size_t i = n; i-- > 0;) {
    const BandRow& row = upper_[i];
    // A row may store values past the last unknown; they are left out here, as solve_dense leaves
    // out columns from n on.
    const std::size_t end = std::min(row.start + row.values.size(), n);
    for (std::size_t k = i + 1; k < end; ++k) rhs[i] -= row.values[k - row.start] * rhs[k];
    rhs[i] *= 1.0 / entry(row, i);
  }
}

// Finds the control points whose spline takes the value rhs[i] at params[i]. There must be one
// parameter per right-hand side, and that count is also the number of unknowns.
std::optional<std::vector<Hp>> collocate(std::span<const double> knots, std::size_t degree,
                                         std::span<const double> params, std::vector<Hp> rhs) {
  const std::size_t n = rhs.size();
  if (params.size() != n)
    base::panic("collocate: " + std::to_string(params.size()) + " parameters for " + std::to_string(n) + " right-hand sides");
  // Each row holds degree + 1 basis values; the banded elimination picks the same pivots as the
  // dense one, so long curves do not need an n × n matrix.
  std::vector<BandRow> rows(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t span = knot::find_span(knots, degree, params[i]);
    if (span >= n) base::panic("collocate: span " + std::to_string(span) + " beyond " + std::to_string(n) + " columns");
    // The basis functions that can be non-zero on a span are the degree + 1 ending at its index.
    // For degree 2 on knots 0, 0, 0, 0.5, 1, 1, 1 the parameter 0.75 lies in span 3, so its row
    // starts at column 1.
    rows[i] = {span - degree, knot::basis(knots, degree, span, params[i])};
  }
  return solve_banded(std::move(rows), std::move(rhs));
}

}  // namespace cadkernel::geom::nurbs
