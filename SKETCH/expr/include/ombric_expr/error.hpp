// Errors of the expression language: what went wrong, where in the entry, and the sentence the user reads.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "ombric_expr/quantity.hpp"

namespace ombric_expr::error {

// A tagged union whose alternatives convert implicitly into it.
template <class Self, class... Alts>
struct Tagged {
  using Variant = std::variant<Alts...>;
  // Holds exactly one alternative. Its index follows the order of Alts, so in ErrorKind
  // UnknownUnit is 0 and Syntax is 9, and inserting an alternative shifts the index of those after
  // it.
  Variant value;

  // Self is ruled out first so that copying and moving use the ordinary constructors instead of
  // this one. Declaring this constructor also removes the default one, so a tagged value cannot
  // exist without an alternative.
  template <class T>
    requires(!std::same_as<std::remove_cvref_t<T>, Self> && std::constructible_from<Variant, T>)
  Tagged(T&& alt) : value(std::forward<T>(alt)) {}  // NOLINT: implicit by design

  // Position of the alternative in declaration order.
  std::size_t index() const { return value.index(); }
  // Returns null when another alternative is held. The pointer leads into this object and must not
  // be used after the object is destroyed or given another alternative.
  template <class T>
  const T* get() const {
    return std::get_if<T>(&value);
  }
  // T must be one of the listed alternatives. A syntax failure inside an ErrorKind is therefore
  // reached in two steps: ask for Syntax first, then ask that value for BadChar or another of its
  // own alternatives.
  template <class T>
  bool is() const {
    return std::holds_alternative<T>(value);
  }
  // Two values are equal when they hold the same alternative with equal members. This needs an
  // equality operator on each alternative, which is why even the structs without members declare
  // one.
  friend bool operator==(const Tagged&, const Tagged&) = default;
};

namespace syntax {
struct Empty {
  friend bool operator==(const Empty&, const Empty&) = default;
};
struct UnclosedParen {
  // An owned copy, so the error stays valid after the entry's text is gone.
  std::string text;
  friend bool operator==(const UnclosedParen&, const UnclosedParen&) = default;
};
struct StrayParen {
  friend bool operator==(const StrayParen&, const StrayParen&) = default;
};
struct BadChar {
  std::string text;
  friend bool operator==(const BadChar&, const BadChar&) = default;
};
struct MissingOperator {
  std::string text;
  friend bool operator==(const MissingOperator&, const MissingOperator&) = default;
};
struct MissingOperand {
  std::string text;  // may be empty at the first position
  friend bool operator==(const MissingOperand&, const MissingOperand&) = default;
};
struct MissingUnit {
  std::string text;
  friend bool operator==(const MissingUnit&, const MissingUnit&) = default;
};
struct UnitWithoutNumber {
  std::string text;
  friend bool operator==(const UnitWithoutNumber&, const UnitWithoutNumber&) = default;
};
struct ComparisonOutsideIf {
  friend bool operator==(const ComparisonOutsideIf&, const ComparisonOutsideIf&) = default;
};
struct MisplacedEquals {
  friend bool operator==(const MisplacedEquals&, const MisplacedEquals&) = default;
};
// Both members are strings, so swapping them in a braced initialiser still compiles: what was
// found goes first, the phrase for what was wanted second.
struct Expected {
  std::string found;
  std::string expected;  // a phrase such as "a comparison"
  friend bool operator==(const Expected&, const Expected&) = default;
};
}  // namespace syntax

// Syntax errors, in declared order (the order is part of the contract).
struct Syntax
    : Tagged<Syntax, syntax::Empty, syntax::UnclosedParen, syntax::StrayParen, syntax::BadChar,
             syntax::MissingOperator, syntax::MissingOperand, syntax::MissingUnit, syntax::UnitWithoutNumber,
             syntax::ComparisonOutsideIf, syntax::MisplacedEquals, syntax::Expected> {
  using Tagged::Tagged;
  using Empty = syntax::Empty;
  using UnclosedParen = syntax::UnclosedParen;
  using StrayParen = syntax::StrayParen;
  using BadChar = syntax::BadChar;
  using MissingOperator = syntax::MissingOperator;
  using MissingOperand = syntax::MissingOperand;
  using MissingUnit = syntax::MissingUnit;
  using UnitWithoutNumber = syntax::UnitWithoutNumber;
  using ComparisonOutsideIf = syntax::ComparisonOutsideIf;
  using MisplacedEquals = syntax::MisplacedEquals;
  using Expected = syntax::Expected;

  // The syntax sentence.
  std::string display() const;
};

namespace kind {
using quantity::Dim;
using quantity::Quantity;

struct UnknownUnit {
  std::string word;
  friend bool operator==(const UnknownUnit&, const UnknownUnit&) = default;
};
struct UnknownName {
  // Empty when there is no name to suggest. It comes before the name, and a plain string converts
  // to it, so a braced initialiser with the two swapped compiles unnoticed.
  std::optional<std::string> suggestion;
  std::string name;
  friend bool operator==(const UnknownName&, const UnknownName&) = default;
};
struct UnknownFunction {
  std::string name;
  friend bool operator==(const UnknownFunction&, const UnknownFunction&) = default;
};
// The operands' dimensions keep their sides, so swapping left and right makes a different, unequal
// error.
struct Mismatch {
  bool add = false;  // "add" when set, "combine" when clear
  Dim left;
  Dim right;
  std::string text;
  friend bool operator==(const Mismatch&, const Mismatch&) = default;
};
struct WrongKind {
  Dim dim;
  quantity::Expect expect;
  friend bool operator==(const WrongKind&, const WrongKind&) = default;
};
struct NotWhole {
  // Compared as a plain double, so an error holding NaN is not equal even to itself, and neither
  // is an ExprError that contains it.
  double value;
  friend bool operator==(const NotWhole&, const NotWhole&) = default;
};
struct NotYesNo {
  double value;
  friend bool operator==(const NotYesNo&, const NotYesNo&) = default;
};
struct Cycle {
  // The order of the names counts in comparisons: a, b and b, a are different errors.
  std::vector<std::string> names;
  friend bool operator==(const Cycle&, const Cycle&) = default;
};
// The two flags give four cases. With both left clear the bound is a lower one that is itself
// excluded, so a value that must be more than 0 needs only the bound set.
struct OutOfRange {
  bool upper = false;
  bool inclusive = false;
  Quantity bound;
  friend bool operator==(const OutOfRange&, const OutOfRange&) = default;
};
struct Exists {
  std::string name;
  // Left empty when there is no value to report with the existing name.
  std::optional<Quantity> value;
  friend bool operator==(const Exists&, const Exists&) = default;
};
struct Reserved {
  std::string phrase;  // "a unit", "a function" or "a constant"
  std::string name;
  friend bool operator==(const Reserved&, const Reserved&) = default;
};
struct BadName {
  std::string name;
  friend bool operator==(const BadName&, const BadName&) = default;
};
struct DivisionByZero {
  std::string text;  // the divisor as typed
  friend bool operator==(const DivisionByZero&, const DivisionByZero&) = default;
};
struct CantTake {
  std::string function;  // "^" for the exponent of a power
  Dim dim;
  friend bool operator==(const CantTake&, const CantTake&) = default;
};
// The two counts have the same type, so the compiler will not catch a swap. A function that wants
// 2 arguments and gets 3 is {2, 3, name}.
struct Arity {
  std::size_t expected;
  std::size_t given;
  std::string function;
  friend bool operator==(const Arity&, const Arity&) = default;
};
struct CantRaise {
  Dim dim;
  double power;
  friend bool operator==(const CantRaise&, const CantRaise&) = default;
};
struct NoValue {
  std::string text;
  friend bool operator==(const NoValue&, const NoValue&) = default;
};
struct TooLong {
  std::size_t limit;
  friend bool operator==(const TooLong&, const TooLong&) = default;
};
// Has the same member as TooLong but is a type of its own, because the variant tells its
// alternatives apart by type.
struct TooDeep {
  std::size_t limit;
  friend bool operator==(const TooDeep&, const TooDeep&) = default;
};
}  // namespace kind

// Kinds of failure, in declared order (the order is part of the contract).
struct ErrorKind
    : Tagged<ErrorKind, kind::UnknownUnit, kind::UnknownName, kind::UnknownFunction, kind::Mismatch,
             kind::WrongKind, kind::NotWhole, kind::NotYesNo, kind::Cycle, kind::OutOfRange, Syntax, kind::Exists,
             kind::Reserved, kind::BadName, kind::DivisionByZero, kind::CantTake, kind::Arity, kind::CantRaise,
             kind::NoValue, kind::TooLong, kind::TooDeep> {
  using Tagged::Tagged;
  using UnknownUnit = kind::UnknownUnit;
  using UnknownName = kind::UnknownName;
  using UnknownFunction = kind::UnknownFunction;
  using Mismatch = kind::Mismatch;
  using WrongKind = kind::WrongKind;
  using NotWhole = kind::NotWhole;
  using NotYesNo = kind::NotYesNo;
  using Cycle = kind::Cycle;
  using OutOfRange = kind::OutOfRange;
  using Exists = kind::Exists;
  using Reserved = kind::Reserved;
  using BadName = kind::BadName;
  using DivisionByZero = kind::DivisionByZero;
  using CantTake = kind::CantTake;
  using Arity = kind::Arity;
  using CantRaise = kind::CantRaise;
  using NoValue = kind::NoValue;
  using TooLong = kind::TooLong;
  using TooDeep = kind::TooDeep;

  // The sentence; WrongKind and OutOfRange start with "This".
  std::string display() const;
  // The sentence with `field` in place of "This" for WrongKind and OutOfRange.
  std::string message(std::string_view field) const;
};

// An aggregate filled in the order kind, start, end. The kind has no default, so it must be given,
// while an omitted span stays at 0, 0.
struct ExprError {
  ErrorKind kind;
  // In "2 + foo" the name covers bytes 4 to 7, so its length is end minus start. These are bytes,
  // not characters: "°" takes two in UTF-8.
  std::size_t start = 0;  // byte span of the entry, end exclusive
  std::size_t end = 0;

  // The sentence comes from the kind alone; a caller that wants to show the place must read the
  // span itself.
  std::string display() const { return kind.display(); }
  std::string message(std::string_view field) const { return kind.message(field); }
  // The span takes part, so the same failure at two places in an entry gives unequal errors.
  friend bool operator==(const ExprError&, const ExprError&) = default;
};

// Only the forward declarations of <iosfwd> are included here, so a source file that writes an
// error to a stream must include <ostream> or another full stream header.
std::ostream& operator<<(std::ostream& os, const ExprError& e);

}  // namespace ombric_expr::error
