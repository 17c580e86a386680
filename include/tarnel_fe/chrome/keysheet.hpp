// The keys sheet: every key that works in the front tab's mode, in the bar's own groups (slots and tool cells,
// ⇧ twins, the keys of what is picked, a few global keys), four to a line, the keys heard so far tinted. It
// slides up from the operation bar while the keys-sheet flag is set. GUI thread only.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/layout.hpp"

namespace tarnel_fe::chrome::keysheet {

struct Row {
  // The keycap ("E", "⇧E", "⌘I", "⏎") and what it does.
  std::string key;
  std::string label;
  // The F-key cap ("F2", "⇧F2"), only in F-key mode.
  std::optional<std::string> fkey;
  friend bool operator==(const Row&, const Row&) = default;
};
using Section = std::vector<Row>;

// The sheet's sections for the front tab, none of them empty; none at all without a bar row.
std::vector<Section> sections(const state::AppState& state);
// Lines of the grid: each section starts a line and fills four to a line.
std::size_t line_count(std::span<const Section> sections);
// The sheet's height for that many lines: 30 a line and 54 more, at least 240.
float height(std::size_t lines);

// Where the sheet and its parts lie, from the window's left and right, the operation bar's top, the line
// count and the animation value t (0 hidden … 1 at rest).
struct Geometry {
  layout::Rect sheet{};
  float column_width = 0;
  // The title line's vertical centre.
  float title_y = 0;
  // The cell of a grid line and column (0-3).
  layout::Rect cell(std::size_t line, std::size_t column) const;
};
Geometry geometry(float left, float right, float bar_top, std::size_t lines, float t);

// A row in its grid place.
struct Placed {
  std::size_t section = 0;
  std::size_t row = 0;
  std::size_t line = 0;
  std::size_t column = 0;
  friend bool operator==(const Placed&, const Placed&) = default;
};
std::vector<Placed> grid(std::span<const Section> sections);

// The title ("Keys for part") and the subtitle after it.
std::string title(std::string_view upper);
std::string subtitle(bool fkeys);
// The row's key or F-key has been heard.
bool used(const Row& row, const std::set<std::string, std::less<>>& heard);
// The animation value one step on: toward 1 while open, toward 0 while closed, linearly over 0.2 s.
float step(float t, bool open, double seconds);

// The overlay for one frame: painted over the bar while open or fading, its presses queued on the state.
void show(ImGuiContext& ctx, app::Cx& cx);

}  // namespace tarnel_fe::chrome::keysheet
