// Design names, design parameters and typed values: the names by which formulas refer to placed design
// files, formulas over Design.Parameter references, and the checks of an assembly's own parameters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_part/params.hpp"

namespace ombric_assembly::assembly {
struct State;
}

namespace ombric_assembly::params {

using ombric_part::params::Dim;
using ombric_part::params::Quantities;
using ombric_part::params::Quantity;
using ombric_part::params::QuantityResult;

// One parameter of a placed design. `qualified` and `design` are empty in the records an assembly takes
// from its designs and filled in by `Assembly::design_params_in`.
struct DesignParam {
  std::string qualified;  // Design.Parameter
  std::string design;
  std::string param;
  std::string file;  // the design file as the instance's source gives it
  QuantityResult value;
  bool is_key = false;

  friend bool operator==(const DesignParam&, const DesignParam&) = default;
};

// The parameters last taken from the placed designs' files.
struct Taken {
  std::vector<DesignParam> params;  // per file in placed order, by name within a file
  std::vector<std::string> read;
  std::vector<std::string> unreadable;

  friend bool operator==(const Taken&, const Taken&) = default;
};

// A typed value ready to be stored.
struct ValueEntry {
  std::vector<std::string> replaces;   // bound formulas of the chosen mates it replaces; sorted, once each
  std::optional<std::string> binding;  // none: a plain value, stored as the value itself
  std::optional<std::pair<std::string, std::string>> defines;  // (name, formula) of an assembly parameter
  double value = 0.0;                                          // millimetres or radians
  bool is_new = false;                                         // the defined parameter does not exist yet
  std::uint8_t kind = 0;                                       // 0 length, 1 angle, 2 ratio

  friend bool operator==(const ValueEntry&, const ValueEntry&) = default;
};

// What `worked_out` made of a formula.
struct Worked {
  struct Value {
    double value = 0.0;
    friend bool operator==(const Value&, const Value&) = default;
  };
  // Of another dimension; none for a plain number.
  struct WrongDimension {
    std::optional<Dim> dim;
    friend bool operator==(const WrongDimension&, const WrongDimension&) = default;
  };
  // The evaluator's sentence, with the design references put back.
  struct Failed {
    std::string message;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  // Names a Design.Parameter the design values lack.
  struct Unresolved {
    friend bool operator==(Unresolved, Unresolved) = default;
  };

  using Kind = std::variant<Value, WrongDimension, Failed, Unresolved>;
  Kind kind;

  friend bool operator==(const Worked&, const Worked&) = default;
};

// A Design.Parameter reference in a formula: its byte range and its text.
struct QualifiedRef {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string text;

  friend bool operator==(const QualifiedRef&, const QualifiedRef&) = default;
};

// (reference, temporary name)
using RefNames = std::vector<std::pair<std::string, std::string>>;

// A formula with its references replaced by temporary names, and the scope that answers them.
struct Rewritten {
  std::string text;
  Quantities scope;
  RefNames pairs;
};

// Letters and digits kept, every other character "_", and "_" in front unless it starts with a letter
// or "_": "Bracket copy" gives Bracket_copy, "2x4" _2x4, "Ø8 pin" _8_pin, "" _.
std::string as_name(std::string_view text);
// The file stem as a name: parts/Bracket copy.part gives Bracket_copy.
std::string design_name(std::string_view path);
// The last component's text before its last dot (a name whose only dot leads it, and "..", kept whole);
// none without a last component.
std::optional<std::string_view> file_stem(std::string_view path);
// The stem qualified by its folder: ../lib/Bracket.part gives lib_Bracket; without a folder, design_name.
std::string folder_name(std::string_view path);

// In text order; #12.distance, 1.5 and x.5 hold none, A.b.c holds A.b.
std::vector<QualifiedRef> qualified_refs(std::string_view text);
// The error holds the first reference the design values lack. Temporary names avoid the scope and every
// word of the formula.
std::expected<Rewritten, std::string> with_designs(std::string_view text, const Quantities& scope,
                                                   const Quantities& designs);
// Temporary names in the text replaced by their references.
std::string named(std::string_view text, const RefNames& pairs);
// kind: 0 length, 1 angle, anything else a plain number.
Worked worked_out(std::string_view text, const Quantities& scope, const Quantities& designs, std::uint8_t kind);
// The first three names at most, joined by ", ".
std::string a_few(std::span<const std::string> names);

// A value as shown beside a mate, rounded to two decimals: kind 0 "12.5 mm", 1 degrees "28.65°", else
// the number alone.
std::string value_words(std::uint8_t kind, double value);

// The trimmed formula, or "type a number or a formula on one line".
std::expected<std::string, std::string> check_expr(std::string_view text);
// Every assembly parameter evaluates; else the first failure in name order.
std::expected<void, std::string> check_params(const assembly::State& state);
// The parameter rules of the structural check: names, formulas, configurations, then check_params.
std::expected<void, std::string> check_structure(const assembly::State& state);

}  // namespace ombric_assembly::params
