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

}  // namespace ombric_assembly::linalg
