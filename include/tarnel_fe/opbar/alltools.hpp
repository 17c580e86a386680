// The all-tools sheet: every tool of the front tab's kind by group in as many columns as the window allows,
// with a filter ranked as the command palette ranks; the tools the tall bar folded away come first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/opbar/tools.hpp"
#include "tarnel_fe/theme/paint.hpp"

namespace tarnel_fe::opbar::alltools {

// One group of the sheet: its name and the tools it lists, in display order.
struct Group {
  std::string name;
  std::vector<tools::Shown> tools;
  friend bool operator==(const Group&, const Group&) = default;
};

// A piece of a group in a column: tools [first, end); only the piece that starts the group has its caption.
struct Block {
  std::size_t group = 0;
  std::size_t first = 0;
  std::size_t end = 0;
  bool starts = true;
  friend bool operator==(const Block&, const Block&) = default;
};
struct Column {
  std::vector<Block> blocks;
  float width = 0;
  friend bool operator==(const Column&, const Column&) = default;
};
// The columns and each group's width.
struct Arrangement {
  std::vector<Column> columns;
  std::vector<float> widths;
};

// The groups of the front tab's table: resolved, the `folded` names first, filtered and ranked by `filter`.
std::vector<Group> sections(const state::AppState& app, chrome::Kind chrome, std::span<const std::string> folded,
                            std::string_view filter);
// A tool's name laid out for a column: wrapped to its room, at most two lines, the second cut with "…".
theme::Galley name_galley(theme::Painter& painter, const tools::Shown& tool, theme::Rgba8 colour, float width);
// The columns for a width W and height room H: the most columns whose blocks fit and whose names stay on one
// line; else the first that fit with wrapped names; else one column per group.
Arrangement arrange(theme::Painter& painter, std::span<const Group> groups, float width, float height);

// The sheet for one frame while the all-tools filter is present.
void show(ImGuiContext& ctx, app::Cx& cx, tarnel_fe::keys::Gui& gui);

}  // namespace tarnel_fe::opbar::alltools
