// The solver's numeric core: dense helpers shared with spline fitting and the 3D view.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace ombric_sketch::solver::numeric {

// A dense matrix as a list of rows of equal length.
using DenseMatrix = std::vector<std::vector<double>>;

// One sparse row: (column, value) entries sorted by column, at most one per column.
using SparseRow = std::vector<std::pair<std::size_t, double>>;

// One dense row per sparse row, zero where a column is absent; every column is below `columns`.
DenseMatrix dense(const std::vector<SparseRow>& rows, std::size_t columns);

// Solves the square system by Gaussian elimination with partial pivoting (ties pick the later row).
// Gives nothing when a pivot is below the pivot floor or the solution is not finite.
std::optional<std::vector<double>> linear_solve(DenseMatrix matrix, std::vector<double> rhs);

}  // namespace ombric_sketch::solver::numeric
