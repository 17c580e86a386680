// Reading conic marks from their words.
#include "ombric_sketch/conic.hpp"

namespace ombric_sketch::conic {

std::optional<ConicKind> ConicKind::from_word(std::string_view word) {
  if (word == "parabola") return ConicKind::Parabola;
  if (word == "conic") return ConicKind::Conic;
  return std::nullopt;
}

}  // namespace ombric_sketch::conic
