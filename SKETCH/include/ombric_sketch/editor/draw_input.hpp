// Values typed for a drawing tool while its shape is part way done.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ombric_sketch::model {
struct Sketch;
}

namespace ombric_sketch::editor::draw_input {

// Kinds of typed field; labels "Length" … "Y".
enum class DrawValue : std::uint8_t { Length, Angle, Diameter, Width, Height, Radius, Sweep, Distance, X, Y };

// "Length", "Angle", … "X", "Y".
std::string_view label(DrawValue kind);
// "°" for Angle and Sweep, "mm" for the others.
std::string_view unit(DrawValue kind);
// Whether a typed value fits the field: sizes positive and finite, a sweep inside (0, 360), the rest finite.
bool valid(DrawValue kind, double value);

// The drawing tool's typed state: the text being typed, the values locked per field of the current
// step, the values typed at earlier clicks of the gesture, and the field being typed.
struct DrawState {
  std::string text;
  std::vector<std::optional<double>> typed;
  std::vector<std::pair<DrawValue, double>> held;
  std::size_t field = 0;

  friend bool operator==(const DrawState&, const DrawState&) = default;
};

// One field as the host shows it: the locked value, or the live one from the pointer.
struct DrawEntry {
  std::string_view unit;
  double value = 0.0;
  DrawValue kind = DrawValue::Length;
  bool locked = false;

  friend bool operator==(const DrawEntry&, const DrawEntry&) = default;
};

// The fields of the tool's step, the text being typed and the active field (never past the last).
struct DrawInput {
  std::vector<DrawEntry> entries;
  std::string text;
  std::size_t active = 0;

  friend bool operator==(const DrawInput&, const DrawInput&) = default;
};

// The longest draw text, in bytes.
inline constexpr std::size_t MAX_DRAW_TEXT = 128;

// Adds a dimension for each typed size of the entities just placed, in order; refused ones are dropped.
void typed_dimensions(model::Sketch& sketch, std::span<const std::pair<DrawValue, double>> typed,
                      std::span<const std::uint64_t> placed);

}  // namespace ombric_sketch::editor::draw_input
