// The verdict of a solve (status, sentence, clashing relations), shared by the planar and the spatial
// solvers: it sees only the gathered numbers and asks the row owners for their relation ids.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ombric_sketch/solver/numeric.hpp"

namespace ombric_sketch::solver {

enum class SolveStatus { UnderConstrained, FullyConstrained, Inconsistent, DidNotConverge, Invalid };

// The status's own name, for logs.
std::string_view status_name(SolveStatus status);

struct Verdict {
  std::string message;
  SolveStatus status = SolveStatus::Invalid;
  std::vector<std::uint64_t> conflicting;  // increasing, without repeats

  friend bool operator==(const Verdict&, const Verdict&) = default;
};

namespace detail {
// The sentence and status of a solve from its counts; `conflicting` is filled by the caller.
Verdict verdict(std::size_t unknowns, std::size_t rank, bool unmet, bool converged, bool collapsed);
void sort_unique(std::vector<std::uint64_t>& ids);
}  // namespace detail

// Owners name their relation through `constraint_id(owner)` (found by argument-dependent lookup), which
// answers nothing for rows of a curve's own condition.
template <class Owner>
Verdict outcome(std::size_t unknowns, const numeric::Solved<Owner>& solved, bool converged, bool collapsed,
                const std::vector<std::uint64_t>& extra, double tolerance) {
  Verdict out = detail::verdict(unknowns, solved.rank, solved.unmet, converged, collapsed);
  const std::size_t rows = std::min(solved.residuals.size(), solved.owners.size());
  for (std::size_t i = 0; i < rows; ++i) {
    if (std::fabs(solved.residuals[i]) <= tolerance) continue;  // a row that is not a number counts as unmet
    if (const auto id = constraint_id(solved.owners[i])) out.conflicting.push_back(*id);
  }
  if (collapsed) out.conflicting.insert(out.conflicting.end(), extra.begin(), extra.end());
  detail::sort_unique(out.conflicting);
  return out;
}

}  // namespace ombric_sketch::solver
