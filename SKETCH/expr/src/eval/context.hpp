// The evaluation context shared by node evaluation and the built-in functions.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ombric_expr/error.hpp"
#include "ombric_expr/eval.hpp"
#include "ombric_expr/parse.hpp"
#include "ombric_expr/quantity.hpp"

namespace ombric_expr::eval {

using QResult = std::expected<quantity::Quantity, error::ExprError>;

class Eval {
 public:
  Eval(std::string_view text, const parse::Expr& expr, const Scope& scope, const quantity::Options& options)
      : text_(text), expr_(expr), scope_(scope), options_(options) {}

  std::vector<Assumption> assumptions;

  // One node to a quantity; a result that is infinite or NaN has no value.
  QResult node(parse::NodeId id);
  // A built-in function (index from the function table) on its argument nodes.
  QResult call(std::uint8_t function, std::span<const parse::NodeId> args, parse::Span span);
  // Brings operands to one dimension: bare numbers next to a length or an angle take its unit.
  std::expected<void, error::ExprError> unify(std::span<quantity::Quantity> values,
                                              std::span<const parse::NodeId> nodes, parse::Span span, bool add);
  // Gives a bare number the unit of a length or an angle, recording the assumption; a value the unit's
  // factor takes past the largest number has no value.
  QResult assume(parse::NodeId id, double value, quantity::Dim target, bool top_level);
  // The trimmed text of a span, for messages.
  std::string text(parse::Span span) const;

  const parse::Node& at(parse::NodeId id) const { return expr_.node(id); }

 private:
  std::string_view text_;
  const parse::Expr& expr_;
  const Scope& scope_;
  const quantity::Options& options_;

  QResult node_value(parse::NodeId id);
};

error::ExprError error_at(error::ErrorKind kind, parse::Span span);

}  // namespace ombric_expr::eval
