// The tall rows, read from the tools data file.
#include "tarnel_fe/opbar/tall.hpp"

#include <array>
#include <vector>

#include "base/panic.hpp"

namespace tarnel_fe::opbar::tall {

namespace {

// One line of the data file's tall rows: a row's start or end, or a cell.
struct TallLine {
  bool start = false;
  bool end = false;
  std::uint8_t mode = 0;
  Cell cell{};
};

const chrome::tools::Added* tall_tool(std::string_view id) {
  const auto* tool = chrome::tools::added(id);
  if (tool == nullptr) throw base::InternalError("a tall cell names an unknown tool");
  return tool;
}

const std::array<std::vector<Cell>, 3>& tall_rows() {
  static const std::array<std::vector<Cell>, 3> rows = [] {
    const TallLine lines[] = {
#define ADDED(id, kind, slot, chord, name, icon, key, tier)
#define TALL(mode) TallLine{true, false, mode, {}},
#define END_TALL TallLine{false, true, 0, {}},
#define CELL(slot) TallLine{false, false, 0, Cell{Cell::Kind::Slot, slot, nullptr}},
#define RULE(kind) TallLine{false, false, 0, Cell{Cell::Kind::Rule, kind, nullptr}},
#define TOOLCELL(id) TallLine{false, false, 0, Cell{Cell::Kind::Tool, 0, tall_tool(id)}},
#define FAMILY(mode, slot)
#define FAMILY_TOOL(mode, id)
#define END_FAMILY
#define TABLE(mode)
#define END_TABLE
#define GROUP(name)
#define PLAIN(name)
#define TITLED(name, shown)
#define TOOL(id)
#define KEYED(key, name)
#include "../tools_table.def"
    };
    std::array<std::vector<Cell>, 3> out;
    std::vector<Cell>* row = nullptr;
    for (const TallLine& line : lines) {
      if (line.start) row = line.mode < out.size() ? &out[line.mode] : nullptr;
      else if (line.end) row = nullptr;
      else if (row != nullptr) row->push_back(line.cell);
    }
    return out;
  }();
  return rows;
}

}  // namespace

std::span<const Cell> layout(std::uint8_t mode) {
  const auto& rows = tall_rows();
  if (mode >= rows.size()) return {};
  return rows[mode];
}

}  // namespace tarnel_fe::opbar::tall
