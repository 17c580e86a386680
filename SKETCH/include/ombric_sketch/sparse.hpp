// Sparse symmetric positive-definite solve of the large clusters' damped normal equations.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace ombric_sketch::sparse {

// One matrix row: (column, value) entries sorted by column, at most one per column.
using Row = std::vector<std::pair<std::size_t, double>>;

struct Plan;

// An upper triangle stored row after row: row k holds entries[start[k] .. start[k + 1]), columns
// increasing and none left of the diagonal.
struct UpperRows {
  std::span<const std::size_t> start;  // one more than the rows
  std::span<const std::pair<std::size_t, double>> entries;
};

// Keeps the analysis of the last sparsity structure solved (fill pattern, order, buffers), so that
// the iterations of one cluster solve analyse their common structure once.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(Scratch&&) noexcept;
  Scratch& operator=(Scratch&&) noexcept;

 private:
  friend std::optional<std::vector<double>> solve_spd(UpperRows, std::vector<double>, Scratch&);
  std::unique_ptr<Plan> plan_;
};

// Solves A·x = b by LDLᵀ elimination on the upper triangle (entries left of the diagonal are
// ignored), in the natural order of the unknowns while its fill stays within `fill_budget`
// stored entries, otherwise in minimum-degree order. Gives nothing on a missing or tiny pivot or
// a solution that is not finite.
std::optional<std::vector<double>> solve_spd(std::vector<Row> matrix, std::vector<double> rhs);
std::optional<std::vector<double>> solve_spd(const std::vector<Row>& matrix, std::vector<double> rhs,
                                             Scratch& scratch);
// The same on rows stored flat.
std::optional<std::vector<double>> solve_spd(UpperRows matrix, std::vector<double> rhs, Scratch& scratch);

// Entries the natural-order elimination may store before the solve reorders (a bound on memory:
// a hub unknown tied to thousands of others would otherwise fill a dense block).
std::size_t fill_budget(std::size_t upper_entries);

}  // namespace ombric_sketch::sparse
