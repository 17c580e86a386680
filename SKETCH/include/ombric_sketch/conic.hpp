// The mark that turns a rational quadratic spline entity into a conic or a parabola span.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ombric_sketch::conic {

class ConicKind {
 public:
  enum Value : std::uint8_t { Parabola, Conic };

  constexpr ConicKind(Value v) : value_(v) {}  // NOLINT: a kind is its value
  constexpr operator Value() const { return value_; }

  // "parabola" and "conic", exactly; any other word gives nothing.
  static std::optional<ConicKind> from_word(std::string_view word);

 private:
  Value value_;
};

}  // namespace ombric_sketch::conic
