// What the sketch editor's selection holds, as rows the host shows: a kind word and a readable name per
// item, a headline, and the shape or pattern all selected curves belong to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ombric_sketch/editor/selection.hpp"

namespace ombric_sketch::editor {

namespace selection_info {

struct ItemInfo {
  Selection item;
  std::string name;       // readable name in the editor's unit
  std::string_view word;  // "Endpoint", "Rectangle edge", "Construction circle" ...

  friend bool operator==(const ItemInfo&, const ItemInfo&) = default;
};

struct GroupInfo {
  std::string_view word;               // "Rectangle", "Polygon", "Linear pattern" ...
  std::optional<std::uint64_t> count;  // polygon sides or pattern instances
  std::uint64_t group = 0;
  std::uint64_t member_count = 0;

  friend bool operator==(const GroupInfo&, const GroupInfo&) = default;
};

struct SelectionInfo {
  std::vector<ItemInfo> items;  // in selection order
  std::string headline;         // the one item's word, or "{n} items"
  std::optional<GroupInfo> group;

  friend bool operator==(const SelectionInfo&, const SelectionInfo&) = default;
};

}  // namespace selection_info

using selection_info::SelectionInfo;

// A value as the dimension entry field starts with it: 1 decimal for angles, the unit's decimals for
// lengths, trailing zeros and point dropped, never "-0".
std::string display_value(bool is_angle, double value, double unit);

}  // namespace ombric_sketch::editor
