// One displayed pick slot row of a feature form: what fills it, the viewport picks standing for that, the
// state of each, its label and its place in the list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ombric_core/selection.hpp"
#include "ombric_part/edit_refs.hpp"

namespace ombric_core::command {

struct Slot {
  std::vector<std::string> fills;                        // one text per thing in the slot
  std::vector<selection::Pick> picks;                    // empty for slots filled by ids, regions or positions
  std::vector<ombric_part::edit_refs::PickState> states;  // one per pick; a profile row has at most one
  std::string_view label;                                // static text
  std::uint32_t order = 0;
  friend bool operator==(const Slot&, const Slot&) = default;
};

}  // namespace ombric_core::command
