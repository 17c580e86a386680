// Values and formulas typed for a part design: reading them against the part's parameters, their display
// forms, edits of the parameter table, what a parameter drives, and sketch dimensions set from outside the
// sketch. Reads go through the part's parameter evaluation on every call; nothing is cached.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ombric_expr/eval.hpp"
#include "ombric_expr/format.hpp"
#include "ombric_part/feature/named.hpp"
#include "ombric_part/feature/refs.hpp"
#include "tarnel_fe/fwd.hpp"

namespace tarnel_fe::engine::params {

// What a reading is asked for, in the expression language's order.
enum class Kind : std::uint8_t { Length = 0, Angle = 1, Count = 2, Any = 3, YesNo = 4 };

using Done = std::expected<void, std::string>;
// A stored formula, or the sentence why the text can't be one.
using Entry = std::expected<std::string, std::string>;

// A form field's value (document units for a length, degrees for an angle) and the stored formula when
// the text names parameters.
struct FieldValue {
  double value = 0.0;
  std::optional<std::string> formula;
  friend bool operator==(const FieldValue&, const FieldValue&) = default;
};
using FieldEntry = std::expected<FieldValue, std::string>;

// The live reading of a parameter field: nothing, "= value", or a refusal.
struct Reading {
  enum class Is : std::uint8_t { Nothing, Shows, Refused };
  Is is = Is::Nothing;
  std::string text;
  friend bool operator==(const Reading&, const Reading&) = default;
};

// ---- typed values ----

// Length for a value of length¹ angle⁰, angle for length⁰ angle¹, any otherwise (failed or missing too).
Kind kind(const ombric_part::part::Part& part, std::string_view name);
// The text as the named parameter's new formula, read as `expected`.
Entry entry_as(const ombric_part::part::Part& part, std::string_view name, std::string_view text, Kind expected);
// `entry_as` with the parameter's own kind.
Entry entry(const ombric_part::part::Part& part, std::string_view name, std::string_view text);
// The text for a form field expecting `expected`.
FieldEntry field_entry(const ombric_part::part::Part& part, std::string_view text, Kind expected);
// A dragged value written shortest with the parameter's unit, then `entry_as`.
Entry scrub_entry(const ombric_part::part::Part& part, std::string_view name, double value);
Reading reading(const ombric_part::part::Part& part, std::string_view name, std::string_view text);
// The first step of every entry: decimal commas, the expression language, then a sentence naming the
// trouble. `own` is the parameter being edited, empty for a field.
std::expected<ombric_expr::eval::Evaluation, std::string> read(const ombric_part::part::Part& part,
                                                               std::string_view own, std::string_view text,
                                                               const ombric_expr::eval::MapScope& scope,
                                                               Kind expected);
// "No parameter named 'x'. Did you mean y?" for the closest name within two edits, ignoring case.
std::string unknown(std::string_view name, std::span<const std::string> names);
// Levenshtein distance over Unicode scalar values.
std::size_t edits(std::string_view a, std::string_view b);
// The active configuration's override of the name, else the parameter table's formula.
std::optional<std::string> expr_now(const ombric_part::part::State& state, std::string_view name);
// The value in millimetres or degrees (others unconverted) with the parameter's kind.
std::optional<std::pair<Kind, double>> grammar_value(const ombric_part::part::Part& part, std::string_view name);
std::optional<std::string> value_text(const ombric_part::part::Part& part, std::string_view name);
// The display parts of a value in the expression language's units, lengths in the document unit.
ombric_expr::format::Parts shown(ombric_part::feature::LengthUnit unit, Kind kind, double value);
// "-", "*", "/" and " deg" of a stored formula shown as "−", "×", "÷" and "°".
std::string shown_formula(std::string_view stored);

// ---- parameter table edits ----

struct Added {
  std::string formula;   // stored form
  std::string sentence;  // "k = 5 mm"
  friend bool operator==(const Added&, const Added&) = default;
};

Done new_name(const ombric_part::part::Part& part, std::string_view name);
std::expected<Added, std::string> added(const ombric_part::part::Part& part, std::string_view name,
                                        std::string_view text);
// True when setting the parameter to the stored formula changes nothing.
bool unchanged(const ombric_part::part::Part& part, std::string_view name, std::string_view formula);
// "w 10 → 12 mm", "w 10 → b (12 mm)"; nothing when either side does not evaluate.
std::optional<std::string> step(const ombric_part::part::Part& part, std::string_view name, std::string_view formula);
// The same sentence from values already known (expression-language units).
std::string change(const ombric_part::part::Part& part, std::string_view name, std::optional<std::string_view> formula,
                   Kind kind, double old_value, double new_value);
// Into the active configuration's overrides when one is active, else the parameter table; one undo step.
Done write(ombric_part::part::Part& part, std::string_view name, std::string_view formula);
std::optional<std::string> stays(const ombric_part::part::Part& part, std::string_view name);
std::optional<std::string> set_to(const ombric_part::part::Part& part, std::string_view name);
// Features the parameter drives, directly or through other parameters, in order of discovery.
std::vector<std::uint64_t> driven(const ombric_part::part::Part& part, std::string_view name);
// "drives 2 features in 1 part", "b follows it", "3 parameters follow it"; nothing when unused.
std::optional<std::string> drives(const ombric_part::part::Part& part, std::string_view name);
// The bodies made or changed by the driven features and everything built on them.
std::vector<ombric_part::feature::BodyKey> driven_parts(const ombric_part::part::Part& part, std::string_view name);

// ---- sketch dimensions ----

// Gives a dimension of a sketch feature a formula over the parameters (the value ignored) or a plain value
// (a length in the sketch's unit, an angle in degrees; its formula dropped), solves, commits one undo step
// and keeps, for every feature that used a region the change made disappear, the region as it was.
Done set_dimension(ombric_part::part::Part& part, std::uint64_t sketch, std::uint64_t dimension,
                   std::optional<std::string_view> formula, double value);

// ---- dimensions shown in the view ----

// How far a shown dimension's line stands off the geometry, millimetres.
inline constexpr double SHOWN_DIM_OFFSET = 16.0;

// A sketch dimension shown over the model, in model millimetres: its line runs from a + dir·distance to
// b + dir·distance.
struct ShownDim {
  std::string param;
  std::array<double, 3> a{};
  std::array<double, 3> b{};
  // A unit vector in the sketch plane.
  std::array<double, 3> dir{};
  double distance = SHOWN_DIM_OFFSET;
  friend bool operator==(const ShownDim&, const ShownDim&) = default;
};

// In feature order, then the sketch's dimension order: every length dimension of a built sketch whose
// formula is exactly the name of a key parameter. Its line's ends come from the last rebuild of the sketch,
// placed by the plane it was built on; the offset runs in that plane, square to the line, away from the
// middle of the sketch's curves. Sketches not built or not built cleanly give none.
std::vector<ShownDim> shown_dims(const ombric_part::part::Part& part);

}  // namespace tarnel_fe::engine::params
