// The markup strokes drawn over a document's view.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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

// A mark's words: the tool, for an arrow " from " and where it starts, then "over", "around" or "to" and
// what it is on; a missing text reads "nothing" ("pen over r3", "arrow from r2 to r3").
std::string mark_words(MarkTool tool, std::optional<std::string_view> on, std::optional<std::string_view> from);
// The prompt typed for the agent: "[looking at … · selected: … · marked: … · design …] ", each pick and
// mark text cut to its first word, control characters in the texts replaced.
std::string prompt(std::string_view looking_at, std::span<const std::string> picks,
                   std::span<const std::string> marks, std::string_view design);

}  // namespace tarnel_fe::state::markup
