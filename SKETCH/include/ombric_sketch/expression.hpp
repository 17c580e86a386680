// Why re-evaluating a sketch's formulas failed: the formulas that did not evaluate, or the solve that
// followed and did not succeed.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_sketch/solver.hpp"

namespace ombric_sketch::expression {

struct ReevaluateError {
  // (dimension id, sentence), in increasing id order.
  using Failures = std::vector<std::pair<std::uint64_t, std::string>>;
  std::variant<Failures, solver::SolveReport> kind;

  friend bool operator==(const ReevaluateError&, const ReevaluateError&) = default;

  // "dimension 7: …; dimension 9: …", or the solve's message.
  std::string text() const;
};

}  // namespace ombric_sketch::expression
