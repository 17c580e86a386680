// The document units of a part and the move between the part evaluator's units (document units, radians)
// and the expression language's (millimetres, degrees).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ombric_part/params.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/params.hpp"

namespace tarnel_fe::engine::params::units {

inline constexpr std::string_view UNIT_TEXT[4] = {"mm", "cm", "m", "in"};
inline constexpr double UNIT_FACTOR[4] = {1.0, 10.0, 1000.0, 25.4};

inline std::uint8_t unit_of(const ombric_part::part::Part& part) {
  return static_cast<std::uint8_t>(static_cast<std::uint8_t>(part.state.meta.units) % 4);
}
inline double factor_of(const ombric_part::part::Part& part) { return UNIT_FACTOR[unit_of(part)]; }

inline bool is_length(const std::optional<ombric_part::params::Dim>& dim) {
  return dim && dim->length == 1 && dim->angle == 0;
}
inline bool is_angle(const std::optional<ombric_part::params::Dim>& dim) {
  return dim && dim->length == 0 && dim->angle == 1;
}
inline Kind kind_of(const ombric_part::params::Quantity& q) {
  return is_length(q.dim) ? Kind::Length : is_angle(q.dim) ? Kind::Angle : Kind::Any;
}
// Millimetres for a length, degrees for an angle, any other value unconverted.
double to_grammar(const ombric_part::params::Quantity& q, double factor);
// A value of the expression language in the part evaluator's units, by the kind it was read as.
double to_part(double value, Kind kind, double factor);

// The canonical text of an evaluation in its stored, ASCII form.
std::string stored_form(std::string_view canonical);
// Within 1e-8 × max(|ours|, 1) of each other; a NaN or an infinity never agrees.
bool agree(double ours, double theirs);

}  // namespace tarnel_fe::engine::params::units
