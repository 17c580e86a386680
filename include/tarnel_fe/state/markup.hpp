// The markup strokes drawn over a document's view.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace tarnel_fe::state::markup {

enum class MarkTool : std::uint8_t { Pen = 0, Cloud = 1, Arrow = 2 };

struct Stroke {
  std::vector<std::array<double, 3>> points;
  MarkTool tool = MarkTool::Pen;
  friend bool operator==(const Stroke&, const Stroke&) = default;
};

struct Markup {
  std::vector<Stroke> strokes;
  // The chosen tool; none while markup is off.
  std::optional<MarkTool> tool;
  friend bool operator==(const Markup&, const Markup&) = default;
};

}  // namespace tarnel_fe::state::markup
