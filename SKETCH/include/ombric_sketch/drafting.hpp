// Dimensions laid out as drafting graphics: extension lines, dimension lines and arcs, arrowheads and a
// label, in model millimetres (y up). Geometry only: nothing here knows of sketches.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ombric_sketch/model/vec2.hpp"

namespace ombric_sketch::drafting {

struct Label {
  std::string text;
  model::Vec2 at;      // centre of the text box
  double angle = 0.0;  // 0 or π/2
  double size = 0.0;   // glyph height
  double width = 0.0;  // text height × character width factor × characters
  double height = 0.0;

  friend bool operator==(const Label&, const Label&) = default;
};

struct Graphic {
  std::optional<double> value;                    // mm, or degrees for angles
  std::vector<std::array<model::Vec2, 2>> lines;  // never of zero length
  std::vector<std::array<model::Vec2, 3>> arrows;  // tip, then the two back corners
  std::optional<Label> label;

  friend bool operator==(const Graphic&, const Graphic&) = default;
};

enum class MeasureKind : std::uint8_t { Linear = 0, Radius = 1, Diameter = 2, ArcLength = 3, Angle = 4, Ordinate = 5 };

// Linear directions; an ordinate measures y when bit 0 is set, else x.
inline constexpr std::uint8_t HORIZONTAL = 0;
inline constexpr std::uint8_t VERTICAL = 1;
inline constexpr std::uint8_t ALIGNED = 2;

// What is measured. Linear: `a` to `b`. Radius, Diameter: `radius` about `centre`. ArcLength: `radius`,
// `start` and `sweep` (radians) about `centre`. Angle: vertex `centre`, a point on each ray `a` and `b`.
// Ordinate: from `a` to the measured point `b`.
struct Measure {
  MeasureKind kind = MeasureKind::Linear;
  std::uint8_t direction = ALIGNED;
  model::Vec2 a;
  model::Vec2 b;
  model::Vec2 centre;
  double radius = 0.0;
  double start = 0.0;
  double sweep = 0.0;
  model::Vec2 label_at;  // where the label is wanted; the pointer while placing
  bool driven = false;   // the text goes in parentheses

  friend bool operator==(const Measure&, const Measure&) = default;
};

// Sizes in model millimetres.
struct Style {
  std::string diameter_symbol = "\u00d8";
  std::string arc_symbol;
  double text_height = 3.0;
  double char_width = 0.625;  // of the text height
  double arrow_length = 1.75;
  double arrow_width = 1.5;
  double extension_gap = 0.0;
  double extension_overshoot = 1.5;
  double text_gap = 2.0;
  int length_decimals = 2;
  int angle_decimals = 1;
  double shoulder = 1.5;
  double arc_step = 0.08726646259971647;  // 5°

  friend bool operator==(const Style&, const Style&) = default;

  // The sizes that keep a graphic constant on screen at `pixels_per_mm`.
  static Style at_zoom(double pixels_per_mm, bool own_panels);
};

// Segments a dimension arc takes at most: one turn in 5° steps.
inline constexpr std::size_t MAX_ARC_SEGMENTS = 72;

class Builder {
 public:
  explicit Builder(const Style& style) : style_(style) {}

  // Measures the text and keeps it as the label, replacing any earlier one.
  Label label(std::string text, double x, double y, double angle);
  // A dimension arc with an arrowhead at each end; nothing for a radius or sweep that is not finite.
  void swept(model::Vec2 centre, double radius, double start, double sweep);
  // A segment unless it has no length.
  void line(model::Vec2 from, model::Vec2 to);
  // An arrowhead whose body runs from the tip along the unit direction.
  void arrow(model::Vec2 tip, model::Vec2 body);

  const Style& style() const { return style_; }
  Graphic graphic;

 private:
  const Style& style_;
};

Graphic layout(const Measure& measure, const Style& style);

// The number with fixed decimals behind the prefix ("R12.50", "90.0°" for an angle); in parentheses when
// driven.
std::string label_text(double value, std::string_view prefix, bool angle, bool driven, const Style& style);

}  // namespace ombric_sketch::drafting
