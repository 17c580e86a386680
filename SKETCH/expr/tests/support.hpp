// Shorthands for the expression tests: evaluate or parse an entry and read its value or sentence.
#pragma once

#include <string>
#include <string_view>

#include "ombric_expr/error.hpp"
#include "ombric_expr/eval.hpp"
#include "ombric_expr/parse.hpp"
#include "ombric_expr/quantity.hpp"

namespace expr_test {

using ombric_expr::quantity::Expect;
using ombric_expr::quantity::Options;

// The sentence of a failed evaluation, or "ok" for a value.
inline std::string eval_message(std::string_view text, Expect expect = Expect::Plain, Options options = {},
                                const ombric_expr::eval::Scope* scope = nullptr) {
  static const ombric_expr::eval::MapScope empty;
  auto r = ombric_expr::eval::evaluate(text, scope ? *scope : empty, expect, options);
  return r ? std::string("ok") : r.error().display();
}

// The sentence of a failed parse, or "ok".
inline std::string parse_message(std::string_view text, Options options = {}) {
  auto r = ombric_expr::parse::Expr::parse(text, options);
  return r ? std::string("ok") : r.error().display();
}

}  // namespace expr_test
