// The part library's expression language for parameters and bound numbers: numbers with length and angle
// unit words, + - * /, parentheses, thirteen functions and "pi", with a (length, angle) dimension; the
// evaluation of a whole parameter set with cycle detection; and the helpers around it. Lengths are in the
// document's length unit (`unit` millimetres each), angles in radians.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ombric_part::params {

// Exponents of length and angle.
struct Dim {
  std::int8_t length = 0;
  std::int8_t angle = 0;
  friend bool operator==(const Dim&, const Dim&) = default;
};

// An absent dimension marks a free number, which takes the dimension of what it is combined with.
struct Quantity {
  double value = 0.0;
  std::optional<Dim> dim;
  friend bool operator==(const Quantity&, const Quantity&) = default;
};

using QuantityResult = std::expected<Quantity, std::string>;
using NumberResult = std::expected<double, std::string>;
// Answers every name an expression reads, feature references included.
using Lookup = std::function<QuantityResult(std::string_view)>;
using NumberLookup = std::function<NumberResult(std::string_view)>;
// Parameter name to expression text.
using Params = std::map<std::string, std::string, std::less<>>;
// Parameter name to its quantity or error sentence.
using Quantities = std::map<std::string, QuantityResult, std::less<>>;
using Values = std::map<std::string, NumberResult, std::less<>>;

QuantityResult eval_quantity(std::string_view text, const Lookup& lookup, double unit);
// Each number the lookup answers is a free number.
QuantityResult eval(std::string_view text, const NumberLookup& lookup, double unit);
// In millimetres, reading names from an evaluated set.
NumberResult eval_with_units(std::string_view text, const Values& values);
QuantityResult eval_quantity_with(std::string_view text, const Quantities& values);

// One entry per parameter; each evaluated once, failures kept per parameter.
Quantities evaluate_quantities(const Params& params, double unit);
Values evaluate(const Params& params, double unit);
// Evaluates one parameter through the memo; `stack` holds the parameters being evaluated.
QuantityResult value(std::string_view name, const Params& params, Quantities& memo, std::vector<std::string>& stack,
                     double unit);

// The error sentence of a text that fails with every name read as the free number 1.
std::optional<std::string> check(std::string_view text);
// The names the text reads, in reading order with duplicates, without feature references.
std::vector<std::string> names(std::string_view text);
// Every whole identifier equal to `old` replaced; numbers and feature references untouched.
std::string rename(std::string_view text, std::string_view old, std::string_view new_);

bool is_name(std::string_view text);
// A function name, a unit word or "pi".
bool reserved(std::string_view text);
std::string dim_name(std::optional<Dim> dim);
// (feature id, field name) of "#<id>.<field>".
std::optional<std::pair<std::uint64_t, std::string>> feature_ref(std::string_view text);

std::optional<std::size_t> arity(std::string_view name);
double apply(std::string_view name, std::span<const double> args);
std::expected<std::optional<Dim>, std::string> function_dim(std::string_view name,
                                                            std::span<const std::optional<Dim>> dims);
std::expected<std::optional<Dim>, std::string> same(std::optional<Dim> a, std::optional<Dim> b, std::string_view verb);
// The number's text at the start of the text: digits and points, then an exponent when digits follow it.
std::string_view number(std::string_view text);

struct Token {
  enum class Kind : std::uint8_t { Number, Name, Symbol };
  Kind kind = Kind::Number;
  double number = 0.0;
  std::string_view name;  // into the text being read
  char symbol = 0;
};

// Recursive descent over the tokens of one text.
struct Parser {
  std::vector<Token> tokens;
  std::size_t next = 0;
  const Lookup* lookup = nullptr;
  double unit_size = 1.0;  // millimetres per document length unit
  std::string_view text;
  int depth = 0;

  QuantityResult expr();
  QuantityResult term();
  QuantityResult factor();
  // A function call from its opening parenthesis.
  QuantityResult call(std::string_view name);
  // Applies an optional unit word to the operand.
  QuantityResult unit(Quantity q);
  // Consumes ")".
  std::optional<std::string> close();
};

}  // namespace ombric_part::params
