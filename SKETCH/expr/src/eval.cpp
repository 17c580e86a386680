// Evaluation of parsed entries, the check against the expected kind, and the canonical text.
#include "ombric_expr/eval.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "base/panic.hpp"
#include "base/try.hpp"
#include "base/white_space.hpp"
#include "chars.hpp"
#include "eval/context.hpp"
#include "ombric_expr/name.hpp"
#include "ombric_expr/parse.hpp"
#include "overloaded.hpp"
#include "tolerance.hpp"

namespace ombric_expr::eval {
namespace {

using error::ErrorKind;
using error::ExprError;
using parse::Node;
using parse::NodeId;
using parse::Span;
using quantity::Dim;
using quantity::Quantity;

// Reduces a parse tree to one value with a dimension. evaluate walks the tree depth first through
// Eval::node, then tests the result against the expected kind; the first error ends the work and
// carries the span it belongs to. Where a plain number meets a length or an angle, Eval::assume
// gives it a unit and records that choice, and Evaluation::canonical later writes the recorded
// units into the text. Spans and assumptions are byte offsets, so the tree and the text passed in
// must belong together.
constexpr std::string_view DEGREE = "\u00b0";

// Exponents as signed 8-bit values; none when they leave the range.
std::optional<Dim> dim_of(int length, int angle) {
  // The exponents arrive as int so that a sum such as 100 + 100 = 200 is still intact when tested;
  // narrowing first would wrap it.
  constexpr int lo = std::numeric_limits<std::int8_t>::min(), hi = std::numeric_limits<std::int8_t>::max();
  if (length < lo || length > hi || angle < lo || angle > hi) return std::nullopt;
  return Dim{static_cast<std::int8_t>(length), static_cast<std::int8_t>(angle)};
}

}  // namespace

ExprError error_at(ErrorKind kind, Span span) { return ExprError{std::move(kind), span.start, span.end}; }

// Clamps the span to the text, so an offset past the end gives a shorter or empty excerpt instead
// of an exception from substr.
std::string Eval::text(Span span) const {
  const std::size_t start = std::min(span.start, text_.size());
  const std::size_t end = std::clamp(span.end, start, text_.size());
  return std::string(base::trim(text_.substr(start, end - start)));
}

// Wraps node_value with a finiteness check. Operands and unit children are evaluated through this
// method too, so an overflow or NaN is reported at the innermost part that produced it:
// std::pow(-8, 0.5) is NaN, and the error names that power, not the whole formula.
QResult Eval::node(NodeId id) {
  auto q = node_value(id);
  if (q && !std::isfinite(q->value)) return std::unexpected(error_at(ErrorKind::NoValue{text(at(id).span())}, at(id).span()));
  return q;
}

QResult Eval::node_value(NodeId id) {
  const Node& n = at(id);
  const Span span = n.span();
  const auto no_value = [&] { return std::unexpected(error_at(ErrorKind::NoValue{text(span)}, span)); };
  return std::visit(
      Overloaded{
          [](const parse::node::Number& k) -> QResult { return Quantity{k.value, quantity::PLAIN}; },
          [](const parse::node::Quantity& k) -> QResult { return k.value; },
          [](const parse::node::Const& k) -> QResult { return Quantity{k.value, quantity::PLAIN}; },
          [&](const parse::node::Name& k) -> QResult {
            // A lookup has three outcomes: a value, an unknown name, or an error stored for that
            // name. A stored error is reported again at the span where the name is used here.
            return std::visit(
                Overloaded{
                    [](const Quantity& q) -> QResult { return q; },
                    [&](const Unknown&) -> QResult {
                      return std::unexpected(
                          error_at(ErrorKind::UnknownName{name::nearest(k.name, scope_.names()), k.name}, span));
                    },
                    [&](const ErrorKind& e) -> QResult { return std::unexpected(error_at(e, span)); },
                },
                scope_.get(k.name));
          },
          [&](const parse::node::Neg& k) -> QResult {
            auto q = node(k.child);
            if (q) q->value = -q->value;
            return q;
          },
          [&](const parse::node::Binary& k) -> QResult {
            // The left side is evaluated first and returned at once if it fails, so of two faulty
            // operands the left one is reported.
            auto left = node(k.left);
            if (!left) return left;
            auto right = node(k.right);
            if (!right) return right;
            switch (k.op) {
              case lex::Op::Add:
              case lex::Op::Subtract: {
                // unify rewrites these copies in place. With centimetres as the display unit, 2 +
                // 5 mm turns the 2 into 20 mm and gives 25 mm.
                std::array<Quantity, 2> values{*left, *right};
                const std::array<NodeId, 2> ids{k.left, k.right};
                const bool add = k.op == lex::Op::Add;
                BASE_TRY(unify(values, ids, span, add));
                const double v = add ? values[0].value + values[1].value : values[0].value - values[1].value;
                return Quantity{v, values[0].dim};
              }
              case lex::Op::Multiply: {
                // Multiplying adds exponents and dividing subtracts them: 3 mm times 2 mm has
                // length exponent 1 + 1 = 2 and value 6, an area.
                const auto d = dim_of(left->dim.length + right->dim.length, left->dim.angle + right->dim.angle);
                if (!d) return no_value();
                return Quantity{left->value * right->value, *d};
              }
              case lex::Op::Divide: {
                if (right->value == 0) {
                  const Node& r = at(k.right);
                  Span inner = r.span();
                  // Drops the outer parentheses from the quoted text only. For 1 / (2 - 2) the
                  // message says "2 - 2 is 0", while the error's span still covers the
                  // parentheses.
                  if (r.parenthesized && inner.end - inner.start >= 2) inner = {inner.start + 1, inner.end - 1};
                  return std::unexpected(error_at(ErrorKind::DivisionByZero{text(inner)}, r.span()));
                }
                const auto d = dim_of(left->dim.length - right->dim.length, left->dim.angle - right->dim.angle);
                if (!d) return no_value();
                return Quantity{left->value / right->value, *d};
              }
              case lex::Op::Power: {
                // The base may have a dimension but the exponent may not: 3 mm to the power 2 is 9
                // with length exponent 2. An exponent that leaves a dimension without whole
                // exponents, such as a length to the power 0.5, ends in CantRaise.
                if (!right->dim.is_plain())
                  return std::unexpected(error_at(ErrorKind::CantTake{"^", right->dim}, at(k.right).span()));
                const auto d = left->dim.pow(right->value);
                if (!d) return std::unexpected(error_at(ErrorKind::CantRaise{left->dim, right->value}, span));
                return Quantity{std::pow(left->value, right->value), *d};
              }
            }
            base::unreachable("operator out of range");
          },
          [](const parse::node::Compare&) -> QResult {
            base::unreachable("a comparison is evaluated only by if()");
          },
          [&](const parse::node::Call& k) -> QResult { return call(k.function, k.args, span); },
          [&](const parse::node::Unit& k) -> QResult {
            auto q = node(k.child);
            if (!q) return q;
            // A unit multiplies the value and raises one exponent by 1, so 2 in becomes 50.8 with
            // length exponent 1, and a unit put on a length makes an area. The marks are stored
            // with factor 0, so their cases must replace it or the result would be 0.
            double factor = k.factor;
            int length = q->dim.length, angle = q->dim.angle;
            switch (k.kind) {
              case quantity::UnitKind::Length: ++length; break;
              case quantity::UnitKind::Angle: ++angle; break;
              case quantity::UnitKind::FootMark: ++length, factor = quantity::FOOT_FACTOR; break;
              case quantity::UnitKind::InchMark: ++length, factor = quantity::INCH_FACTOR; break;
            }
            const auto d = dim_of(length, angle);
            if (!d) return no_value();
            return Quantity{q->value * factor, *d};
          },
      },
      n.kind);
}

// Brings values that are added or compared to one dimension, changing them in place; nodes[i] must
// be the node that produced values[i]. The first value that isn't plain sets the dimension.
std::expected<void, ExprError> Eval::unify(std::span<Quantity> values, std::span<const NodeId> nodes, Span span,
                                           bool add) {
  const auto mismatch = [&] {
    const Dim first = values[0].dim;
    Dim other = first;
    for (const auto& v : values)
      if (v.dim != first) {
        other = v.dim;
        break;
      }
    return std::unexpected(error_at(ErrorKind::Mismatch{add, first, other, text(span)}, span));
  };
  Dim d = quantity::PLAIN;
  for (const auto& v : values)
    if (!v.dim.is_plain()) {
      d = v.dim;
      break;
    }
  for (const auto& v : values)
    if (!v.dim.is_plain() && v.dim != d) return mismatch();
  // A bare number can only be taken as a length or an angle. Beside an area it is a mismatch, and
  // when all values are plain there is nothing to convert.
  if (d != quantity::LENGTH && d != quantity::ANGLE) {
    for (const auto& v : values)
      if (v.dim != d) return mismatch();
    return {};
  }
  // Both mismatch tests come before this loop, so a mismatch leaves no assumption recorded.
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!values[i].dim.is_plain()) continue;
    auto q = assume(nodes[i], values[i].value, d, false);
    BASE_TRY(q);
    values[i] = *q;
  }
  return {};
}

// Reads a plain value as a length in the display unit or as an angle in degrees, and records where
// that unit belongs in the text. The target must be one of these two. top_level is true only when
// the whole entry gets the unit.
QResult Eval::assume(NodeId id, double value, Dim target, bool top_level) {
  std::string_view unit;
  double factor = 1;
  if (target == quantity::LENGTH) {
    const auto du = quantity::display_unit(options_.length_unit);
    unit = du.name;
    factor = du.factor;
  } else if (target == quantity::ANGLE) {
    unit = DEGREE;
  } else {
    base::unreachable("a bare number takes only a length or an angle unit");
  }
  const Node& n = at(id);
  // A unit can directly follow a number, a call or something already in parentheses. Other forms
  // need parentheses added, or the unit would attach to the last operand only: w + 3 has to become
  // (w + 3) mm.
  bool bare = n.parenthesized || n.as<parse::node::Number>() || n.as<parse::node::Call>();
  // A minus before a bare number needs no parentheses, as -5 mm has the same value either way.
  if (const auto* neg = n.as<parse::node::Neg>()) {
    const Node& child = at(neg->child);
    bare = bare || (child.as<parse::node::Number>() && !child.parenthesized);
  }
  const double scaled = value * factor;
  // The value was finite before scaling, but 1e308 times a factor of 10 overflows. The check is
  // needed here because the scaled value of a whole entry doesn't pass through node again.
  if (!std::isfinite(scaled)) return std::unexpected(error_at(ErrorKind::NoValue{text(n.span())}, n.span()));
  assumptions.push_back(Assumption{n.start, n.end, unit, top_level, !bare});
  return Quantity{scaled, target};
}

std::expected<Evaluation, ExprError> evaluate(std::string_view text, const Scope& scope, quantity::Expect expect,
                                              const quantity::Options& options) {
  auto expr = parse::Expr::parse(text, options);
  BASE_TRY(expr);
  return evaluate(*expr, text, scope, expect, options);
}

// The text must be the one the tree was parsed from, since messages and assumptions cut it by the
// tree's spans.
std::expected<Evaluation, ExprError> evaluate(const parse::Expr& expr, std::string_view text, const Scope& scope,
                                              quantity::Expect expect, const quantity::Options& options) {
  if (expr.root_id >= expr.nodes.size()) base::panic("evaluating an expression tree without its root");
  // The defined name is checked before the formula is evaluated, so a bad name is reported ahead
  // of any evaluation error.
  if (expr.name) {
    if (auto ok = name::check(*expr.name); !ok) return std::unexpected(error_at(std::move(ok.error()), expr.name_span));
  }
  Eval ev(text, expr, scope, options);
  auto q = ev.node(expr.root_id);
  BASE_TRY(q);
  const Span root = expr.root().span();
  const auto wrong_kind = [&] {
    return std::unexpected(error_at(ErrorKind::WrongKind{q->dim, expect}, root));
  };
  const double x = q->value;
  switch (expect) {
    case quantity::Expect::Length:
    case quantity::Expect::Angle: {
      const Dim want = expect == quantity::Expect::Length ? quantity::LENGTH : quantity::ANGLE;
      if (q->dim.is_plain()) {
        q = ev.assume(expr.root_id, x, want, true);
        BASE_TRY(q);
      } else if (q->dim != want) {
        return wrong_kind();
      }
      break;
    }
    case quantity::Expect::Whole: {
      if (!q->dim.is_plain()) return wrong_kind();
      const double r = std::round(x);
      // The tolerance grows with the larger magnitude but never drops below that for 1, so values
      // near zero aren't held to an impossibly small margin. A value that passes is replaced by
      // the rounded one, which clears small arithmetic residue.
      if (!(std::fabs(x - r) <= std::max({std::fabs(x), std::fabs(r), 1.0}) * COMPARE_TOLERANCE))
        return std::unexpected(error_at(ErrorKind::NotWhole{x}, root));
      q->value = r;
      break;
    }
    case quantity::Expect::Plain:
      if (!q->dim.is_plain()) return wrong_kind();
      break;
    case quantity::Expect::Any: break;
    case quantity::Expect::YesNo: {
      if (!q->dim.is_plain()) return wrong_kind();
      // Accepts values close to 0 or to 1, then rounds so that the result is exactly one of them.
      const double tol = std::max(std::fabs(x), 1.0) * COMPARE_TOLERANCE;
      if (!(std::fabs(x) <= tol || std::fabs(x - 1) <= tol))
        return std::unexpected(error_at(ErrorKind::NotYesNo{x}, root));
      q->value = std::round(x);
      break;
    }
  }
  // For a definition the canonical text starts at the name, which keeps "name = formula" whole;
  // otherwise it starts at the root, leaving out whatever stands before it.
  const std::size_t start = expr.name ? expr.name_span.start : root.start;
  return Evaluation{std::move(ev.assumptions), std::string(text), *q, start};
}

// Writes the assumed units into a copy of the text. For w * 2 taken as millimetres, ") mm" goes in
// at byte 5 and then "(" at byte 0, giving (w * 2) mm.
std::string Evaluation::canonical() const {
  struct Insertion {
    std::size_t at;
    std::string text;
    bool open;  // "(": goes in front of the others at the same position
  };
  std::vector<Insertion> inserts;
  for (const auto& a : assumptions) {
    const std::string sep = a.unit == DEGREE ? "" : " ";
    if (a.parens) {
      inserts.push_back({a.start, "(", true});
      inserts.push_back({a.end, ")" + sep + std::string(a.unit), false});
    } else {
      inserts.push_back({a.end, sep + std::string(a.unit), false});
    }
  }
  // Inserting from the back keeps the earlier offsets valid. At equal positions the "(" comes last
  // in this order, because a later insertion at the same place lands in front of the earlier ones.
  std::stable_sort(inserts.begin(), inserts.end(), [](const Insertion& a, const Insertion& b) {
    if (a.at != b.at) return a.at > b.at;
    return !a.open && b.open;
  });
  std::string out = text;
  for (const auto& ins : inserts) out.insert(std::min(ins.at, out.size()), ins.text);
  // The insertions lie at or after start, so this offset still holds in the lengthened text.
  const std::size_t from = std::min(start, out.size());
  return std::string(base::trim(std::string_view(out).substr(from)));
}

Lookup MapScope::get(std::string_view name) const {
  const auto it = values.find(name);
  if (it == values.end()) return Unknown{};
  return it->second;
}

// The order matters to callers: among equally close candidates, name::nearest suggests the first
// one.
std::vector<std::string> MapScope::names() const {
  std::vector<std::string> out;
  out.reserve(values.size());
  for (const auto& [k, v] : values) out.push_back(k);
  return out;
}

}  // namespace ombric_expr::eval
