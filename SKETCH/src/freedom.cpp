// Jacobi eigen-decomposition and the naming of open motions (translate, rotate, resize).
#include "ombric_sketch/freedom.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "base/panic.hpp"
#include "ombric_sketch/solver/thresholds.hpp"

namespace ombric_sketch::freedom {

namespace th = solver::thresholds;

// Builds the result for a sketch that has no analysis: every given point and entity gets no
// freedom count and the state Unknown, with the message saying why.
ConstraintAnalysis ConstraintAnalysis::unknown(const std::vector<std::uint64_t>& points,
                                               const std::vector<std::uint64_t>& entities, std::string message) {
  ConstraintAnalysis out;
  out.message = std::move(message);
  out.points.ids.reserve(points.size() + 1);
  out.points.values.reserve(points.size() + 1);
  for (const auto id : points) out.points.insert(id, {std::nullopt, FreedomState::Unknown});
  for (const auto id : entities) out.entities.insert(id, {std::nullopt, FreedomState::Unknown});
  // The origin, id 0, cannot move, so it is Fixed with 0 freedoms even here. The reserves above
  // leave one place for it.
  out.points.insert(0, {0, FreedomState::Fixed});
  return out;
}

// Cyclic Jacobi: each rotation zeroes one off-diagonal pair, and sweeps repeat until the rest is
// negligible or EIGEN_SWEEPS runs out, which is not reported. `a` must be symmetric, row-major,
// and is overwritten. Column i of `v` belongs to values[i]; the values are not sorted.
void symmetric_eigen_flat(std::span<double> a, std::size_t n, std::span<double> v, std::span<double> values) {
  if (a.size() < n * n || v.size() < n * n || values.size() < n) base::panic("symmetric_eigen: storage too small");
  const auto at = [n](std::span<double> m, std::size_t r, std::size_t c) -> double& { return m[r * n + c]; };
  std::fill(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n * n), 0.0);
  for (std::size_t i = 0; i < n; ++i) at(v, i, i) = 1.0;
  // Rotations keep the sum of squares, so one total serves every sweep and makes the stopping test
  // independent of the matrix's scale.
  double total = 0.0;
  for (std::size_t i = 0; i < n * n; ++i) total += a[i] * a[i];
  for (int sweep = 0; sweep < th::EIGEN_SWEEPS; ++sweep) {
    double off = 0.0;
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j)
        if (i != j) off += at(a, i, j) * at(a, i, j);
    // The test must admit equality: an all-zero matrix stops here with 0 <= 0.
    if (off <= th::EIGEN_OFF_DIAGONAL * total) break;
    for (std::size_t k = 0; k < n; ++k) {
      for (std::size_t e = k + 1; e < n; ++e) {
        // Already zero, and theta would divide by it.
        if (at(a, k, e) == 0.0) continue;
        const double theta = (at(a, e, e) - at(a, k, k)) / (2.0 * at(a, k, e));
        // sign(0) is +1: equal diagonal entries still need a quarter turn.
        const double sign = theta < 0.0 ? -1.0 : 1.0;
        // The smaller root of t² + 2·theta·t - 1 = 0, so the turn never exceeds 45 degrees. For
        // {2, 1, 1, 2}: theta = 0, t = 1, c = s = 0.707, and the diagonal becomes 1 and 3.
        const double t = sign / (std::fabs(theta) + std::hypot(theta, 1.0));
        const double c = 1.0 / std::hypot(t, 1.0);
        const double s = t * c;
        for (std::size_t r = 0; r < n; ++r) {
          const double rk = at(a, r, k), re = at(a, r, e);
          at(a, r, k) = c * rk - s * re;
          at(a, r, e) = s * rk + c * re;
        }
        // The columns were turned first; turning the rows of that result completes the similarity
        // transform and keeps `a` symmetric.
        for (std::size_t j = 0; j < n; ++j) {
          const double kj = at(a, k, j), ej = at(a, e, j);
          at(a, k, j) = c * kj - s * ej;
          at(a, e, j) = s * kj + c * ej;
        }
        // Only columns turn here, which gathers the product of all rotations as eigenvectors.
        for (std::size_t r = 0; r < n; ++r) {
          const double rk = at(v, r, k), re = at(v, r, e);
          at(v, r, k) = c * rk - s * re;
          at(v, r, e) = s * rk + c * re;
        }
      }
    }
  }
  for (std::size_t i = 0; i < n; ++i) values[i] = at(a, i, i);
}

// Nested-vector front end to symmetric_eigen_flat; vectors[i][j] is component i of eigenvector j.
Eigen symmetric_eigen(Matrix a) {
  const std::size_t n = a.size();
  for (const auto& row : a) {
    if (row.size() != n) base::panic("symmetric_eigen: matrix is not square");
  }
  std::vector<double> flat(n * n), vectors(n * n);
  for (std::size_t i = 0; i < n; ++i) std::copy(a[i].begin(), a[i].end(), flat.begin() + static_cast<std::ptrdiff_t>(i * n));
  Eigen out;
  out.values.resize(n);
  symmetric_eigen_flat(flat, n, vectors, out.values);
  out.vectors.assign(n, std::vector<double>(n, 0.0));
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) out.vectors[i][j] = vectors[i * n + j];
  return out;
}

namespace {

double dot(std::span<const double> a, std::span<const double> b) {
  double sum = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += a[i] * b[i];
  return sum;
}

double norm(std::span<const double> a) { return std::sqrt(dot(a, a)); }

// The part of a field the geometry cannot follow, F - Σ (F·Yᵢ) Yᵢ, written to `out`.
void blocked(std::span<const double> field, const Matrix& basis, std::span<double> out) {
  // Coefficients come from the untouched field, so this is a true projection only when the basis
  // vectors are orthonormal.
  std::copy(field.begin(), field.end(), out.begin());
  for (const auto& y : basis) {
    const double coefficient = dot(field, y);
    for (std::size_t s = 0; s < out.size(); ++s) out[s] -= coefficient * y[s];
  }
}

}  // namespace

// Tests whether each rigid motion, and the resize pattern if given, lies in the span of `basis`,
// the motions the geometry can follow. Slots are x, y per point, then `extra` others, which
// translations and turns leave at zero.
std::vector<Motion> motions(const std::vector<model::Vec2>& points, std::size_t extra, const Matrix& basis,
                            const std::optional<std::vector<double>>& resize, std::optional<model::Vec2> pivot,
                            std::size_t dof) {
  const std::size_t count = points.size();
  const std::size_t slots = 2 * count + extra;
  // dot runs over the field's length, so a shorter basis vector would be read past its end.
  for (const auto& y : basis) {
    if (y.size() != slots) base::panic("motions: basis vector length differs from the slot count");
  }
  if (resize && resize->size() != slots) base::panic("motions: resize pattern length differs from the slot count");
  model::Vec2 centroid;
  for (const auto& p : points) centroid = centroid + p;
  centroid = centroid / static_cast<double>(std::max<std::size_t>(count, 1));

  // Fields of the two translations and the turn about the centroid, and their blocked parts.
  std::vector<double> work(6 * slots, 0.0);
  const std::span<double> tx(work.data(), slots), ty(work.data() + slots, slots), rot(work.data() + 2 * slots, slots);
  const std::span<double> tx_b(work.data() + 3 * slots, slots), ty_b(work.data() + 4 * slots, slots),
      rot_b(work.data() + 5 * slots, slots);
  for (std::size_t i = 0; i < count; ++i) {
    tx[2 * i] = 1.0;
    ty[2 * i + 1] = 1.0;
    // Velocity of a unit turn about the centroid: (-(y - cy), x - cx).
    rot[2 * i] = centroid.y - points[i].y;
    rot[2 * i + 1] = points[i].x - centroid.x;
  }
  blocked(tx, basis, tx_b);
  blocked(ty, basis, ty_b);
  const double cross = dot(tx_b, ty_b);
  // The 2 × 2 Gram matrix of the blocked translations: row-major, eigenvector i in column i.
  double gram[4] = {dot(tx_b, tx_b), cross, cross, dot(ty_b, ty_b)}, vectors[4], values[2];
  // Each eigenvalue is the squared blocked length of a unit translation along its eigenvector. One
  // point with basis {(1, 0)} gives 0 and 1, and the 0 marks (1, 0) as open.
  symmetric_eigen_flat(gram, 2, vectors, values);
  const auto vec = [&](std::size_t row, std::size_t column) { return vectors[row * 2 + column]; };
  // An unblocked unit translation has squared length `count`, so the limit grows with it.
  const double tau = static_cast<double>(count) * th::TRANSLATION_PER_POINT;

  std::vector<Motion> out;
  model::Vec2 translations[2];
  std::size_t open_count = 0, open_first = 0;
  for (std::size_t i = 0; i < 2; ++i) {
    if (values[i] <= tau) {
      if (open_count == 0) open_first = i;
      ++open_count;
    }
  }
  if (open_count == 1) {
    translations[0] = {vec(0, open_first), vec(1, open_first)};
  } else if (open_count == 2) {
    // With both directions open any eigenvector pair would do, so the plain axes are reported.
    translations[0] = {1.0, 0.0};
    translations[1] = {0.0, 1.0};
  }
  const std::span<const model::Vec2> open(translations, open_count);
  for (const auto& u : open) out.push_back(Translate{u});

  const double rot_norm = norm(rot);
  // Zero when all points coincide, where a turn moves nothing.
  if (rot_norm != 0.0) {
    blocked(rot, basis, rot_b);
    const double a = dot(rot_b, tx_b), b = dot(rot_b, ty_b);
    model::Vec2 t;
    for (std::size_t i = 0; i < 2; ++i) {
      // Least squares for the translation that best cancels the blocked turn. Open directions are
      // skipped: their eigenvalue is near zero and would be divided by.
      if (!(values[i] > tau)) continue;
      const model::Vec2 w{vec(0, i), vec(1, i)};
      t = t - w * ((w.x * a + w.y * b) / values[i]);
    }
    // What is left of the turn once the translations the geometry cannot make are added back.
    for (std::size_t s = 0; s < slots; ++s) rot_b[s] += t.x * tx_b[s] + t.y * ty_b[s];
    if (norm(rot_b) <= th::MOTION_FRACTION * rot_norm) {
      const model::Vec2 p = pivot.value_or(centroid);
      for (const auto& u : open) {
        // Sliding along an open direction costs nothing, so t is shifted along it to bring the
        // centre as near the pivot as it can go; with two open directions it lands on the pivot.
        const double alpha = u.x * (p.y - centroid.y - t.x) + u.y * (centroid.x - p.x - t.y);
        t = t + u * alpha;
      }
      // The point where turn plus t has zero velocity. Centroid (0, 0) with t = (0, -2) gives
      // centre (2, 0).
      out.push_back(Rotate{{centroid.x - t.y, centroid.y + t.x}});
    }
  }

  if (resize) {
    blocked(*resize, basis, tx);  // the translation field is no longer needed
    if (norm(tx) <= th::MOTION_FRACTION * norm(*resize)) out.push_back(Resize{});
  }
  // No more motions than degrees of freedom; the order of pushing decides, so resize is dropped
  // first, then the turn.
  if (out.size() > dof) out.resize(dof);
  return out;
}

}  // namespace ombric_sketch::freedom
