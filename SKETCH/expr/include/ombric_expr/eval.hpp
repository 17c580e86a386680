// Evaluation of typed entries against a scope of named values, checked against the kind of value asked
// for; bare numbers take the field's unit and are recorded so the entry can be written back with units.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ombric_expr/error.hpp"
#include "ombric_expr/quantity.hpp"

namespace ombric_expr::parse {
struct Expr;
}

namespace ombric_expr::eval {

// A unit given to a bare number.
struct Assumption {
  std::size_t start = 0;  // span of the node that received the unit
  std::size_t end = 0;
  std::string_view unit;  // "mm", "cm", "m", "in", "ft" or "°"
  bool top_level = false;  // the whole entry took the unit because of the expected kind
  bool parens = false;     // writing the unit after the node needs parentheses around it
  friend bool operator==(const Assumption&, const Assumption&) = default;
};

struct Evaluation {
  std::vector<Assumption> assumptions;  // in the order they were made
  std::string text;                     // the entry
  quantity::Quantity value;             // lengths in mm, angles in degrees
  std::size_t start = 0;                // where the meaningful entry begins (the defined name or the formula)

  // The entry from `start` with its assumed units written out, trimmed: "2*3" becomes "(2*3) mm".
  std::string canonical() const;
};

// Marks a name the scope does not know.
struct Unknown {
  friend bool operator==(Unknown, Unknown) = default;
};

// What a scope answers for a name: a value, unknown, or an error to report for the name.
using Lookup = std::variant<quantity::Quantity, Unknown, error::ErrorKind>;

// Named values an entry may use; read only during evaluation.
class Scope {
 public:
  virtual ~Scope() = default;
  virtual Lookup get(std::string_view name) const = 0;
  // The names offered as suggestions for an unknown name.
  virtual std::vector<std::string> names() const { return {}; }
};

// A scope over an ordered map: exact lookups, names in key order.
class MapScope final : public Scope {
 public:
  using Map = std::map<std::string, quantity::Quantity, std::less<>>;
  MapScope() = default;
  explicit MapScope(Map map) : values(std::move(map)) {}

  Lookup get(std::string_view name) const override;
  std::vector<std::string> names() const override;

  Map values;
};

// Parses the text with the options, evaluates it and checks it against `expect`.
std::expected<Evaluation, error::ExprError> evaluate(std::string_view text, const Scope& scope,
                                                     quantity::Expect expect, const quantity::Options& options);

// The same on an already parsed entry; `text` is the entry it was parsed from.
std::expected<Evaluation, error::ExprError> evaluate(const parse::Expr& expr, std::string_view text,
                                                     const Scope& scope, quantity::Expect expect,
                                                     const quantity::Options& options);

}  // namespace ombric_expr::eval
