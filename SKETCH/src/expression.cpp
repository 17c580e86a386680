// Formulas of driving dimensions: evaluating one into the dimension's value and storing it.
#include <fmt/format.h>

#include <string>
#include <utility>
#include <variant>

#include "base/numtext.hpp"
#include "base/white_space.hpp"
#include "ombric_sketch/expression.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/solver.hpp"

namespace ombric_sketch::model {

// Ties each driving dimension to the formula that sets it. An evaluator turns the text into a
// number, which goes into a copy of the constraint; setting a formula then stores the new
// constraint and the text together, without solving. Re-evaluation runs the stored formulas
// against a copy of the sketch, solves that copy and takes it over only when the solve succeeds,
// so a failure leaves the sketch as it was.
std::expected<Constraint, std::string> Sketch::evaluated(std::uint64_t id, std::string_view text,
                                                         const value::Evaluator& evaluator) const {
  const Constraint* c = constraints.get(id);
  if (c == nullptr || !c->is_dimension() || driven.contains(id))
    return std::unexpected(fmt::format("Constraint {} is not a driving dimension", id));
  // Every dimension that is not an angle is evaluated as a length, radii included.
  const auto kind = c->as<Constraint::Angle>() != nullptr ? value::DimensionKind::Angle : value::DimensionKind::Length;
  const auto v = evaluator(text, kind);
  if (!v) return std::unexpected(v.error());
  auto updated = c->with_value(*v);
  if (!updated) return std::unexpected(fmt::format("{} is out of range for {}", base::display(*v), c->name()));
  return std::move(*updated);
}

std::expected<void, std::string> Sketch::set_expression_with(std::uint64_t id, std::string_view text,
                                                             const value::Evaluator& evaluator) {
  // Longer formulas would fail the sketch's own check, and a saved sketch holding one could not be read.
  const std::string_view trimmed = base::trim(text);
  // The limit applies to the trimmed text, which is also what gets stored; surrounding spaces do
  // not count.
  if (trimmed.size() > MAX_EXPRESSION_BYTES) return std::unexpected("Dimension expression is too long.");
  auto updated = evaluated(id, text, evaluator);
  if (!updated) return std::unexpected(std::move(updated.error()));
  // Both writes come after the last check, so a rejected formula changes neither the value nor the
  // stored text.
  constraints.insert(id, std::move(*updated));
  expressions.insert(id, std::string(trimmed));
  return {};
}

std::expected<void, std::string> Sketch::set_expression(std::uint64_t id, std::string_view text,
                                                        const value::ParameterLookup& lookup) {
  return set_expression_with(id, text, [&](std::string_view formula, value::DimensionKind kind) {
    return value::evaluate(formula, kind, lookup);
  });
}

std::expected<solver::SolveReport, expression::ReevaluateError> Sketch::reevaluate_with(
    const value::Evaluator& evaluator, std::size_t max_iterations, double tolerance) {
  Sketch copy = *this;
  expression::ReevaluateError::Failures failures;
  // Goes on past a failing formula so that the error lists all of them.
  for (const auto& [id, text] : expressions) {
    auto updated = evaluated(id, text, evaluator);
    if (updated) {
      copy.constraints.insert(id, std::move(*updated));
    } else {
      failures.emplace_back(id, std::move(updated.error()));
    }
  }
  // A partly updated copy is not solved: one failing formula drops the values of the others too.
  if (!failures.empty()) return std::unexpected(expression::ReevaluateError{std::move(failures)});
  solver::SolveReport report = solver::solve(copy, max_iterations, tolerance);
  if (!report.solved()) return std::unexpected(expression::ReevaluateError{std::move(report)});
  *this = std::move(copy);
  return report;
}

}  // namespace ombric_sketch::model

namespace ombric_sketch::expression {

// Gives the solver's message, or the failed formulas joined as "dimension 4: ...; dimension 7:
// ...".
std::string ReevaluateError::text() const {
  if (const auto* report = std::get_if<solver::SolveReport>(&kind)) return report->message;
  std::string out;
  for (const auto& [id, sentence] : std::get<Failures>(kind)) {
    if (!out.empty()) out += "; ";
    out += fmt::format("dimension {}: {}", id, sentence);
  }
  return out;
}

}  // namespace ombric_sketch::expression
