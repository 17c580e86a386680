// The normal matrix JᵀJ of a sparse Jacobian kept by columns, its envelope factors, and the rank and
// freedom figures read from them without forming the dense matrix.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "ombric_assembly/linalg.hpp"

namespace ombric_assembly::solver {

// JᵀJ by columns: column p holds the rows q (ascending) whose sum is not zero. The sums are formed in the
// order the dense normal matrix forms them, so both hold the same bits.
struct SparseNormal {
  std::size_t n = 0;
  std::vector<std::size_t> start;  // n + 1 offsets
  std::vector<std::size_t> rows;
  std::vector<double> values;

  static SparseNormal of(const linalg::Sparse& jacobian);
  double at(std::size_t p, std::size_t q) const;
  std::vector<double> dense() const;
  // Largest diagonal entry, at least 0.
  double dmax() const;
};

// The envelope factor of the normal matrix in reverse Cuthill–McKee order, pivot for pivot the one
// `linalg::Envelope::factor` gives for the dense matrix.
linalg::Envelope normal_factor(const SparseNormal& a, double tol);
// The factor in a given order of the variables, its envelope from the matrix's pattern.
linalg::Envelope normal_factor_in(const SparseNormal& a, std::vector<std::size_t> perm, double tol);
// Whether an accepted pivot lost almost all of its diagonal entry, so the envelope's rank is not trusted.
bool normal_has_weak_pivot(const linalg::Envelope& e, const SparseNormal& a);

// The rank of JᵀJ as `linalg::rank_null_raw` decides it.
std::size_t normal_rank(const linalg::Sparse& jacobian);

// What the freedom analysis reads of the null space of a Jacobian: its dimension and, per six-column slot,
// the Gram matrix NₛᵀNₛ (6 × 6, row by row) of the slot's entries in an orthonormal null basis N.
struct NullFigures {
  std::size_t dimension = 0;
  std::vector<std::array<double, 36>> gram;
};
// Nothing when the envelope factor has a weak pivot: the caller takes the dense way then.
std::optional<NullFigures> null_figures(const linalg::Sparse& jacobian, std::size_t slots);

// A 6 × 6 matrix whose columns have the given Gram matrix, so that its singular values and right vectors
// are those of every matrix with that Gram matrix.
linalg::Dense gram_root(const std::array<double, 36>& gram);

}  // namespace ombric_assembly::solver
