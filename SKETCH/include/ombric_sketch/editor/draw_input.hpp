// Values typed for a drawing tool while its shape is part way done.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ombric_sketch::editor::draw_input {

// Kinds of typed field; labels "Length" … "Y".
enum class DrawValue : std::uint8_t { Length, Angle, Diameter, Width, Height, Radius, Sweep, Distance, X, Y };

// The drawing tool's typed state: the text being typed, the values locked per field, the values held
// from earlier clicks, and the field being typed.
struct DrawEntry {
  std::string text;
  std::vector<std::optional<double>> typed;
  std::vector<std::optional<double>> held;
  std::size_t field = 0;

  friend bool operator==(const DrawEntry&, const DrawEntry&) = default;
};

}  // namespace ombric_sketch::editor::draw_input
