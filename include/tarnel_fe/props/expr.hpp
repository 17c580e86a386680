// The value language of the inspector's fields (numbers with units, arithmetic, fourteen functions and the
// design's parameters, read in the length unit of the design in front) and the house style of numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tarnel_fe/model/model.hpp"

namespace tarnel_fe::props::expr {

enum class Kind : std::uint8_t { Length = 0, Angle = 1, Count = 2, Number = 3 };

// The kind of a model parameter's measure.
Kind of_measure(model::ParamMeasure measure);
// The kind a field's name implies: "Count…" a count, a name holding "angle" in any case an angle, else a length.
Kind of_name(std::string_view name);
// One scrubbing step: the large one with shift (which wins), the fine one with alt.
double step(Kind kind, bool shift, bool alt);
// The hint naming the three steps: "±1 mm · ⇧ ±10 · ⌥ ±0.1".
std::string step_line(Kind kind);

// ---- the value language ----

using Failed = std::unexpected<std::string>;

// One token: a number (never negative, signs are operators), a name, or an operator with "−", "×" and "÷"
// already read as "-", "*" and "/".
struct Tok {
  struct Num {
    double value = 0;
  };
  struct Word {
    std::string name;
  };
  struct Op {
    char32_t op = 0;
  };
  std::variant<Num, Word, Op> v;

  // A number with up to 6 decimals, a name as typed, an operator as its character.
  std::string text() const;
  bool is_op(char32_t c) const;
  // The name, or none for a number or an operator.
  const std::string* word() const;
};

// An evaluated quantity: exponents of length and angle, and whether it is a bare number that takes the
// dimension of whatever it meets (a bare number's exponents are 0). Exponents never wrap: one that leaves
// the range of a few million stays out of it, so it always names a mixed quantity.
struct Q {
  double value = 0;
  std::int32_t len = 0;
  std::int32_t ang = 0;
  bool bare = false;

  bool plain() const { return len == 0 && ang == 0; }
  bool same_dimension(const Q& o) const { return len == o.len && ang == o.ang; }
  // "a plain number", "an angle", "a length", "an area", "a volume", else "a mixed quantity".
  std::string_view dimension() const;
  // a + sign × b, a bare operand taking the other's dimension.
  static std::expected<Q, std::string> add(const Q& a, const Q& b, int sign);
};

// Formulas nest at most this deep (brackets, signs, powers and calls together).
inline constexpr std::size_t MOST_NESTING = 256;

// A recursive-descent reader that evaluates as it reads, in the length unit of the design in front.
struct Parser {
  std::span<const Tok> toks;
  std::span<const model::Param> params;
  std::size_t at = 0;
  std::size_t depth = 0;

  std::expected<Q, std::string> sum();
  std::expected<Q, std::string> product();
  std::expected<Q, std::string> unary();
  std::expected<Q, std::string> quantity();
  // The unit after a number x: a length or angle when a unit mark follows, else x bare.
  std::expected<Q, std::string> unit_of(double x);
  std::expected<Q, std::string> call(std::string_view name, std::span<const Q> args);

  const Tok* peek(std::size_t ahead = 0) const { return at + ahead < toks.size() ? &toks[at + ahead] : nullptr; }
};

// Decimal commas turned into points outside brackets ("1,5" is 1.5, "max(1,234)" keeps its separator);
// refused when a comma could be read two ways: "‘1,234’ could be 1.234 or 1234 · type the one you mean".
std::expected<std::string, std::string> decimal_points(std::string_view text);

// The sentence about the converted text with each quoted fragment ('…' or ‘…’) of the converted text
// replaced by the stretch of the typed text at the same place.
std::string as_typed(std::string_view sentence, std::string_view typed, std::string_view converted);

// The tokens of a text after its decimal commas, or the sentence why it has none (quoting what was typed).
std::expected<std::vector<Tok>, std::string> lex(std::string_view text);

struct Evaluated {
  double value = 0;
  // The text was a formula rather than a plain number with at most the kind's own unit.
  bool formula = false;
  friend bool operator==(const Evaluated&, const Evaluated&) = default;
};

// The typed text read as a value of the kind: a length in the document's unit, an angle in degrees, a count
// rounded. "name = formula" is taken only when the name is `own`, the field's own parameter.
std::expected<Evaluated, std::string> eval(std::string_view text, Kind kind, std::span<const model::Param> params,
                                           std::optional<std::string_view> own = std::nullopt);

// The parameter names a formula uses, in order and with repetitions; none when it does not lex.
std::vector<std::string> refs(std::string_view text, std::span<const model::Param> params);

// Whether the text is a plain number, with at most the kind's own unit mark after it ("12.5 mm", "45°").
bool plain(std::string_view text, Kind kind);

// The formula re-spaced for display: "2×(3+4) - -5mm" is "2 * (3 + 4) − −5 mm".
std::string pretty(std::string_view text);

// ---- number texts ----

// Fixed-point with `decimals` digits, correctly rounded, trailing zeros and point dropped, "−" for minus,
// never "−0".
std::string trimmed(std::uint32_t decimals, double value);

// `trimmed` with a "," between groups of three whole digits; a value that shows as zero has no sign.
std::string grouped(std::uint32_t decimals, double value);

// The value with its unit: lengths in the length unit of the design in front (the thread's), degrees for
// angles, plain counts and numbers; a value that would show as 0 gets two significant digits.
std::string with_unit(Kind kind, double value);

// The length unit's suffix of the design in front: "mm", "cm", "m" or "in".
std::string_view length_suffix();

// The sentence for a typed length past what can be modelled: "… the largest is 1000 m".
std::string too_long(std::string_view text);

}  // namespace tarnel_fe::props::expr
