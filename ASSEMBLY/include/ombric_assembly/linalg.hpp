// Linear algebra of the mate solver: a Jacobian stored by sparse rows, its dense normal equations, a
// reverse Cuthill–McKee ordering and a Cholesky factor kept over the envelope of the ordered matrix.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace ombric_assembly::linalg {

// A matrix stored by rows; a row's entries are unsorted and a repeated column counts as the sum.
struct Sparse {
  std::vector<std::vector<std::pair<std::size_t, double>>> rows;
  std::size_t cols = 0;

  // (JᵀJ row-major cols × cols, Jᵀr), rows paired with r up to the shorter of the two.
  std::pair<std::vector<double>, std::vector<double>> normal(std::span<const double> r) const;

  friend bool operator==(const Sparse&, const Sparse&) = default;
};

// A symmetric ordering: perm[k] is the variable of pivot k; row k of the ordered matrix starts at first[k].
struct Ordering {
  std::vector<std::size_t> perm;
  std::vector<std::size_t> first;

  // Reverse Cuthill–McKee over the neighbour lists (a variable does not list itself).
  static Ordering from_adjacency(std::vector<std::vector<std::size_t>> adjacency);

  friend bool operator==(const Ordering&, const Ordering&) = default;
};

// L with A = L·Lᵀ in pivot order, row k holding L[k][first[k] .. k] (the diagonal last) at
// values[start[k] ..]. A failed pivot leaves a zero diagonal and a zero column.
struct Envelope {
  std::vector<std::size_t> perm;
  std::vector<std::size_t> first;
  std::vector<double> values;
  std::vector<std::size_t> start;  // n + 1 offsets into values
  std::vector<bool> failed;
  std::size_t n = 0;

  // Factorises the dense symmetric n × n matrix a; pivots not above tol fail.
  static Envelope factor(std::span<const double> a, std::size_t n, double tol);
  // x with A·x = b (indexed by variable), or nothing when a pivot failed.
  std::optional<std::vector<double>> solve(std::span<const double> b) const;

  // Zeroed rows over the ordering's envelope, to be filled with the lower triangle of A.
  static Envelope shaped(Ordering ordering);
  std::span<double> row(std::size_t k) { return {values.data() + start[k], start[k + 1] - start[k]}; }
  std::span<const double> row(std::size_t k) const {
    return {values.data() + start[k], start[k + 1] - start[k]};
  }
  // Replaces the filled lower triangle by its factor, with shift added to each diagonal first.
  void factor_in_place(double shift, double tol);

  friend bool operator==(const Envelope&, const Envelope&) = default;
};

// A rank and a basis of the null space, each vector indexed by variable.
struct RankNull {
  std::size_t rank = 0;
  std::vector<std::vector<double>> basis;

  friend bool operator==(const RankNull&, const RankNull&) = default;
};

// Rank and null space of a dense symmetric positive semidefinite n × n matrix: an envelope factor first,
// and only when it loses a pivot's size, a pivoted factor of the suspect block's Schur complement. Without
// want_null the basis may be empty.
RankNull rank_null_raw(std::span<const double> a, std::size_t n, bool want_null);
// Cholesky with complete diagonal pivoting; pivots not above tol end it. n − rank basis vectors.
RankNull pivoted_rank_null(std::span<const double> a, std::size_t n, double tol);

// A dense rows × cols matrix, row by row.
struct Dense {
  std::vector<double> values;
  std::size_t rows = 0;
  std::size_t cols = 0;
};

// Singular values in decreasing order with their left vectors (min(m, n) of each) and all n right vectors.
struct Svd {
  std::vector<double> s;
  std::vector<std::vector<double>> u;
  std::vector<std::vector<double>> v;

  friend bool operator==(const Svd&, const Svd&) = default;
};

// One-sided Jacobi on the columns.
Svd svd(const Dense& a);

}  // namespace ombric_assembly::linalg
