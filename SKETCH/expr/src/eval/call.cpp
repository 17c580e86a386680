// The built-in functions and the if() conditional; angles are degrees throughout.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "base/panic.hpp"
#include "base/try.hpp"
#include "eval/context.hpp"
#include "tolerance.hpp"

namespace ombric_expr::eval {
namespace {

using error::ErrorKind;
using parse::NodeId;
using parse::Span;
using quantity::Quantity;

// Evaluates one function call of the expression tree, going back to node() for the arguments. The
// if() part comes first and evaluates its own operands, because just one of its two results may be
// evaluated. For the other functions the arguments are evaluated in order into one span, stopping
// at the first error, and a switch on the function index then checks dimensions and computes.
// Argument counts are not checked here: Parser::call() in parse.cpp refuses wrong ones, so
// values[0] and args[2] exist where they are read.
constexpr std::size_t INLINE_ARGS = 8;               // argument values kept without allocation

// The order is the function index that quantity::function_index() returns and the FN_ constants in
// parse.cpp repeat (Min 2, Max 3, Atan2 13, If 14), so they must change together.
enum Function : std::uint8_t {
  Sqrt, Abs, Min, Max, Round, Floor, Ceil, Sin, Cos, Tan, Asin, Acos, Atan, Atan2, If,
};

bool compare(lex::Cmp cmp, double a, double b) {
  // The tolerance grows with the larger operand, on a scale of at least 1: for 2000 and 1000 the
  // scale is 2000, for 0.001 and 0 it is 1. A near pair counts as equal below, so both < and > are
  // false for it.
  const double tol = std::max({std::fabs(a), std::fabs(b), 1.0}) * COMPARE_TOLERANCE;
  const bool near = std::fabs(a - b) <= tol;
  switch (cmp) {
    case lex::Cmp::Equal: return near;
    case lex::Cmp::NotEqual: return !near;
    case lex::Cmp::Less: return a < b && !near;
    case lex::Cmp::LessEqual: return a < b || near;
    case lex::Cmp::Greater: return a > b && !near;
    case lex::Cmp::GreaterEqual: return a > b || near;
  }
  base::unreachable("comparison out of range");
}

}  // namespace

QResult Eval::call(std::uint8_t function, std::span<const NodeId> args, Span span) {
  if (function == If) {
    const auto* cmp = at(args[0]).as<parse::node::Compare>();
    if (!cmp) base::unreachable("if() without a comparison");
    auto a = node(cmp->left);
    if (!a) return a;
    auto b = node(cmp->right);
    if (!b) return b;
    std::array<Quantity, 2> values{*a, *b};
    const std::array<NodeId, 2> ids{cmp->left, cmp->right};
    BASE_TRY(unify(values, ids, at(args[0]).span(), false));
    // The other branch is left alone, so its errors do not surface: if(w == 0, 0, 1 / w) has a
    // value at w = 0.
    return node(compare(cmp->cmp, values[0].value, values[1].value) ? args[1] : args[2]);
  }

  std::array<Quantity, INLINE_ARGS> inline_values;
  std::vector<Quantity> more;
  std::span<Quantity> values;
  if (args.size() <= INLINE_ARGS) {
    values = std::span(inline_values.data(), args.size());
  } else {
    more.resize(args.size());
    values = more;
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    auto q = node(args[i]);
    if (!q) return q;
    values[i] = *q;
  }
  const Quantity first = values[0];
  const auto cant_take = [&] {
    return std::unexpected(error_at(
        ErrorKind::CantTake{std::string(quantity::function_word(function)), first.dim}, at(args[0]).span()));
  };
  switch (function) {
    case Sqrt: {
      // The dimension takes the root too: an area gives a length.
      const auto d = first.dim.pow(0.5);
      if (!d) return cant_take();
      return Quantity{std::sqrt(first.value), *d};
    }
    case Abs: return Quantity{std::fabs(first.value), first.dim};
    case Round: return Quantity{std::round(first.value), first.dim};
    case Floor: return Quantity{std::floor(first.value), first.dim};
    case Ceil: return Quantity{std::ceil(first.value), first.dim};
    case Sin:
    case Cos:
    case Tan: {
      // A plain number is read as degrees, so sin(30) and sin(30°) are both 0.5.
      if (first.dim != quantity::ANGLE && !first.dim.is_plain()) return cant_take();
      const double r = first.value * quantity::RADIANS_PER_DEGREE;
      const double v = function == Sin ? std::sin(r) : function == Cos ? std::cos(r) : std::tan(r);
      return Quantity{v, quantity::PLAIN};
    }
    case Asin:
    case Acos:
    case Atan: {
      if (!first.dim.is_plain()) return cant_take();
      const double x = first.value;
      const double r = function == Asin ? std::asin(x) : function == Acos ? std::acos(x) : std::atan(x);
      return Quantity{r * quantity::DEGREES_PER_RADIAN, quantity::ANGLE};
    }
    case Min:
    case Max:
    case Atan2: {
      BASE_TRY(unify(values, args, span, false));
      if (function == Atan2) {
        const double degrees = std::atan2(values[0].value, values[1].value) * quantity::DEGREES_PER_RADIAN;
        return Quantity{degrees, quantity::ANGLE};
      }
      // The strict comparisons keep the earliest of equal values.
      Quantity best = values[0];
      for (const auto& v : values.subspan(1))
        if (function == Min ? v.value < best.value : v.value > best.value) best = v;
      return best;
    }
    default: base::unreachable("function index out of range");
  }
}

}  // namespace ombric_expr::eval
