// Typed values and formulas of a part design: read by the expression language, kept only when the part's
// own evaluator reads their stored form to the same value.
#include "tarnel_fe/engine/params.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "base/casemap.hpp"
#include "base/numtext.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "ombric_core/form.hpp"
#include "ombric_expr/quantity.hpp"
#include "ombric_part/params.hpp"
#include "ombric_part/part.hpp"
#include "params/units.hpp"
#include "tarnel_fe/props/expr.hpp"

namespace tarnel_fe::engine::params {

namespace pp = ombric_part::params;
namespace q = ombric_expr::quantity;
using ombric_part::part::Part;

namespace units {

double to_grammar(const pp::Quantity& value, double factor) {
  if (is_length(value.dim)) return value.value * factor;
  if (is_angle(value.dim)) return value.value * q::DEGREES_PER_RADIAN;
  return value.value;
}

double to_part(double value, Kind kind, double factor) {
  if (kind == Kind::Angle) return value * q::RADIANS_PER_DEGREE;
  if (kind == Kind::Length) return value / factor;
  return value;
}

namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

std::string stored_form(std::string_view canonical) {
  std::string out(canonical);
  replace_all(out, "\u2212", "-");
  replace_all(out, "\u00d7", "*");
  replace_all(out, "\u00f7", "/");
  replace_all(out, "\u00b0", " deg");
  // A unit squared or cubed ("mm²") as the part's evaluator writes it.
  replace_all(out, "\u00b2", "^2");
  replace_all(out, "\u00b3", "^3");
  // The spaces of a value as it is shown ("12\u202f345.5\u00a0mm"), typed back.
  replace_all(out, "\u202f", "");
  replace_all(out, "\u00a0", " ");
  return out;
}

bool agree(double ours, double theirs) {
  // Only finite values can agree: an infinite value would widen the tolerance to infinity.
  if (!std::isfinite(ours) || !std::isfinite(theirs)) return false;
  return std::abs(ours - theirs) <= 1e-8 * std::max(std::abs(ours), 1.0);
}

}  // namespace units

namespace {

using units::factor_of;
using units::unit_of;

constexpr std::string_view CANT_USE_YET =
    "That formula can't be used here yet \u00b7 type a number with its unit, or a formula of + \u2212 \u00d7 \u00f7, "
    "names and units";

q::Expect expect_of(Kind kind) { return static_cast<q::Expect>(static_cast<std::uint8_t>(kind)); }

// The parameters that evaluated, in the expression language's units; `left_out` is not among them.
ombric_expr::eval::MapScope scope_of(const Part& part, const pp::Quantities& values, std::string_view left_out) {
  const double factor = factor_of(part);
  ombric_expr::eval::MapScope scope;
  for (const auto& [name, value] : values) {
    if (!value || name == left_out) continue;
    const q::Dim dim = units::is_length(value->dim)  ? q::LENGTH
                       : units::is_angle(value->dim) ? q::ANGLE
                                                     : q::PLAIN;
    scope.values.emplace_hint(scope.values.end(), name, q::Quantity{units::to_grammar(*value, factor), dim});
  }
  return scope;
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The value of an evaluation in the part evaluator's units: by the kind it was read as, and for any other kind
// by its own dimension (an area in millimetres² becomes one in document units²).
double evaluation_in_part_units(const Part& part, const ombric_expr::eval::Evaluation& evaluation, Kind expected) {
  const q::Quantity& value = evaluation.value;
  if (expected != Kind::Any || value.dim.is_plain()) return units::to_part(value.value, expected, factor_of(part));
  return value.value / std::pow(factor_of(part), value.dim.length) *
         std::pow(q::RADIANS_PER_DEGREE, value.dim.angle);
}

// The part evaluator's value of the stored form when it agrees with the value the expression language found.
std::optional<pp::Quantity> agreeing(const Part& part, const ombric_expr::eval::Evaluation& evaluation,
                                     std::string_view stored, Kind expected) {
  if (!is_ascii(stored)) return std::nullopt;
  auto theirs = part.eval_quantity(stored);
  if (!theirs || !units::agree(evaluation_in_part_units(part, evaluation, expected), theirs->value)) return std::nullopt;
  return std::move(*theirs);
}

// Whether `target` is reached from `from` over the names the parameter table's formulas use.
bool reaches(const Part& part, const std::string& from, std::string_view target) {
  const auto& table = *part.state.params;
  std::vector<std::string> stack{from};
  std::set<std::string, std::less<>> seen{from};
  while (!stack.empty()) {
    const std::string at = std::move(stack.back());
    stack.pop_back();
    if (at == target) return true;
    const auto formula = table.find(at);
    if (formula == table.end()) continue;
    const auto used = pp::names(formula->second);
    // Depth first in the order the formula names them.
    for (auto it = used.rbegin(); it != used.rend(); ++it) {
      if (seen.insert(*it).second) stack.push_back(*it);
    }
  }
  return false;
}

// A decimal floating-point literal as a whole ("12.5", "-3e2", "inf").
bool plain_literal(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.starts_with('+') || text.starts_with("-+")) return false;
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} && end == text.data() + text.size();
}

}  // namespace

std::size_t edits(std::string_view a, std::string_view b) {
  const auto scalars = [](std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
      const auto c = base::utf8_decode(text, at);
      out.push_back(c ? c->cp : U'\uFFFD');
      at += c ? c->length : 1;
    }
    return out;
  };
  const std::u32string x = scalars(a), y = scalars(b);
  std::vector<std::size_t> row(y.size() + 1);
  for (std::size_t j = 0; j <= y.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= x.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= y.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[y.size()];
}

std::string unknown(std::string_view name, std::span<const std::string> names) {
  const std::string typed = base::lower(name);
  const std::string* best = nullptr;
  std::size_t best_distance = 3;
  for (const std::string& candidate : names) {
    const std::size_t d = edits(typed, base::lower(candidate));
    if (d < best_distance) {
      best = &candidate;
      best_distance = d;
    }
  }
  std::string out = "No parameter named '" + std::string(name) + "'. ";
  if (best == nullptr) return out + "Type a number, or a parameter's name";
  return out + "Did you mean " + *best + "?";
}

std::expected<ombric_expr::eval::Evaluation, std::string> read(const Part& part, std::string_view own,
                                                               std::string_view text,
                                                               const ombric_expr::eval::MapScope& scope,
                                                               Kind expected) {
  auto normalised = props::expr::decimal_points(text);
  if (!normalised) return std::unexpected(std::move(normalised.error()));
  q::Options options;
  options.decimal_comma = false;
  options.length_unit = unit_of(part);
  // A parameter of any kind takes the new value with whatever dimension it has (an area stays an area);
  // a field of any kind takes a plain number.
  const q::Expect expect = expected == Kind::Any && !own.empty() ? q::Expect::Any : expect_of(expected);
  auto evaluation = ombric_expr::eval::evaluate(*normalised, scope, expect, options);
  if (evaluation) return std::move(*evaluation);

  const auto values = part.param_quantities();
  for (const std::string& used : pp::names(units::stored_form(text))) {
    if (values.contains(used)) continue;
    std::vector<std::string> known;
    known.reserve(values.size());
    for (const auto& [n, v] : values) known.push_back(n);
    std::string sentence = unknown(used, known);
    if (!own.empty() && sentence.ends_with(" " + std::string(own) + "?"))
      sentence += " \u00b7 " + std::string(own) + " can't follow itself";
    return std::unexpected(std::move(sentence));
  }
  for (const std::string& used : pp::names(units::stored_form(text))) {
    if (!own.empty() && used == own)
      return std::unexpected(std::string(own) + " can't follow itself \u00b7 type a number, or a formula of other names");
  }
  return std::unexpected(props::expr::as_typed(evaluation.error().display(), text, *normalised));
}

namespace {

struct Accepted {
  std::string stored;
  pp::Quantity value;  // as the part's evaluator reads the stored form
};

// `entry_as` over parameter values already evaluated, keeping the part evaluator's value.
std::expected<Accepted, std::string> accepted_entry(const Part& part, const pp::Quantities& values,
                                                    std::string_view name, std::string_view text, Kind expected) {
  const auto scope = scope_of(part, values, name);
  auto evaluation = read(part, name, text, scope, expected);
  if (!evaluation) return std::unexpected(std::move(evaluation.error()));
  std::string stored = units::stored_form(evaluation->canonical());
  for (const std::string& used : pp::names(stored)) {
    if (used == name || !reaches(part, used, name)) continue;
    return std::unexpected(fmt::format("{} can't follow {}: {} already follows {} \u00b7 type a number, or a formula of "
                                       "other names",
                                       name, used, used, name));
  }
  // What is stored must read again when it is typed back: its own refusal, when it does not.
  if (auto again = read(part, name, stored, scope, expected); !again) return std::unexpected(std::move(again.error()));
  auto value = agreeing(part, *evaluation, stored, expected);
  if (!value) return std::unexpected(std::string(CANT_USE_YET));
  return Accepted{std::move(stored), *value};
}

// A value of the part evaluator written for display; a dimension other than a length or an angle, such as
// an area, keeps its unit so that the text can be typed back.
std::string shown_param_value(const Part& part, const pp::Quantity& value) {
  if (value.dim && units::kind_of(value) == Kind::Any && (value.dim->length != 0 || value.dim->angle != 0)) {
    const double grammar = value.value * std::pow(factor_of(part), value.dim->length) *
                           std::pow(q::DEGREES_PER_RADIAN, value.dim->angle);
    return ombric_expr::format::dimensioned(ombric_expr::format::MESSAGE_STYLE, unit_of(part),
                                            q::Dim{value.dim->length, value.dim->angle}, grammar)
        .display();
  }
  return shown(part.state.meta.units, units::kind_of(value), units::to_grammar(value, factor_of(part))).display();
}

Kind kind_in(const pp::Quantities& values, std::string_view name) {
  const auto it = values.find(name);
  if (it == values.end() || !it->second) return Kind::Any;
  return units::kind_of(*it->second);
}

}  // namespace

Kind kind(const Part& part, std::string_view name) { return kind_in(part.param_quantities(), name); }

Entry entry_as(const Part& part, std::string_view name, std::string_view text, Kind expected) {
  auto done = accepted_entry(part, part.param_quantities(), name, text, expected);
  if (!done) return std::unexpected(std::move(done.error()));
  return std::move(done->stored);
}

Entry entry(const Part& part, std::string_view name, std::string_view text) {
  return entry_as(part, name, text, kind(part, name));
}

FieldEntry field_entry(const Part& part, std::string_view text, Kind expected) {
  const auto values = part.param_quantities();
  const auto scope = scope_of(part, values, {});
  auto evaluation = read(part, {}, text, scope, expected);
  if (!evaluation) return std::unexpected(std::move(evaluation.error()));
  const double value =
      expected == Kind::Length ? evaluation->value.value / factor_of(part) : evaluation->value.value;
  std::string stored = units::stored_form(evaluation->canonical());
  if (auto again = read(part, {}, stored, scope, expected); !again) return std::unexpected(std::move(again.error()));
  if (pp::names(stored).empty()) {
    // A plain number is taken as typed, but never a value that is not a number at all.
    if (!std::isfinite(value)) return std::unexpected(std::string(CANT_USE_YET));
    return FieldValue{value, std::nullopt};
  }
  if (!agreeing(part, *evaluation, stored, expected)) return std::unexpected(std::string(CANT_USE_YET));
  return FieldValue{value, std::move(stored)};
}

Entry scrub_entry(const Part& part, std::string_view name, double value) {
  const Kind k = kind(part, name);
  std::string text = base::display(value);
  if (k == Kind::Length) {
    text += " ";
    text += units::UNIT_TEXT[unit_of(part)];
  } else if (k == Kind::Angle) {
    text += "\u00b0";
  }
  return entry_as(part, name, text, k);
}

Reading reading(const Part& part, std::string_view name, std::string_view text) {
  const std::string_view trimmed = base::trim(text);
  if (trimmed.empty()) return {};
  // One evaluation of the table serves the kind and the entry; the agreement check's evaluation of the
  // stored form is the value shown.
  const auto values = part.param_quantities();
  const Kind k = kind_in(values, name);
  auto done = accepted_entry(part, values, name, trimmed, k);
  if (!done) return {Reading::Is::Refused, std::move(done.error())};
  // A plain number shows no reading, but is refused here exactly when Enter refuses it.
  if (plain_literal(trimmed)) return {};
  return {Reading::Is::Shows, "= " + shown_param_value(part, done->value)};
}

std::optional<std::string> expr_now(const ombric_part::part::State& state, std::string_view name) {
  if (state.active_config) {
    const auto& configs = *state.configs;
    if (const auto config = configs.find(*state.active_config); config != configs.end()) {
      if (const auto it = config->second.find(name); it != config->second.end()) return it->second;
    }
  }
  const auto& table = *state.params;
  if (const auto it = table.find(name); it != table.end()) return it->second;
  return std::nullopt;
}

std::optional<std::pair<Kind, double>> grammar_value(const Part& part, std::string_view name) {
  const auto values = part.param_quantities();
  const auto it = values.find(name);
  if (it == values.end() || !it->second) return std::nullopt;
  return std::pair{units::kind_of(*it->second), units::to_grammar(*it->second, factor_of(part))};
}

std::optional<std::string> value_text(const Part& part, std::string_view name) {
  const auto values = part.param_quantities();
  const auto it = values.find(name);
  if (it == values.end() || !it->second) return std::nullopt;
  return shown_param_value(part, *it->second);
}

ombric_expr::format::Parts shown(ombric_part::feature::LengthUnit length_unit, Kind kind, double value) {
  namespace f = ombric_expr::format;
  const auto unit = static_cast<std::uint8_t>(std::to_underlying(length_unit) % 4);
  const f::Kind format = kind == Kind::Length  ? f::Kind::Length
                         : kind == Kind::Angle ? f::Kind::Angle
                                               : f::Kind::Plain;
  f::Parts parts = f::parts(format, f::MESSAGE_STYLE, unit, value);
  if (kind == Kind::Length) {
    auto said = ombric_core::form::said_length(unit, value / units::UNIT_FACTOR[unit]);
    parts.text = std::move(said.text);
    parts.approx = said.approximate;
  }
  return parts;
}

std::string shown_formula(std::string_view stored) {
  std::string out(stored);
  units::replace_all(out, "-", "\u2212");
  units::replace_all(out, "*", "\u00d7");
  units::replace_all(out, "/", "\u00f7");
  units::replace_all(out, " deg", "\u00b0");
  return out;
}

}  // namespace tarnel_fe::engine::params
