// What the model tree keeps in the toolkit's context from frame to frame: each document's flash, the row or
// bar being dragged, a drag Escape called off, and the lit rows of its two menus.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "tarnel_fe/chrome/memory.hpp"
#include "tarnel_fe/navigator/tree.hpp"

namespace tarnel_fe::navigator::tree {

// The row a flash lights.
struct FlashRow {
  RowKind kind = RowKind::Feature;
  std::uint8_t section = 0;
  std::uint64_t id = 0;
  std::uint64_t sub = 0;
};

struct Flash {
  // The highest feature id seen (part designs).
  std::optional<std::uint64_t> highest;
  // The count of flashable things at the last change and the flash's start in seconds of the toolkit's clock.
  std::optional<std::pair<std::size_t, double>> count_start;
  std::optional<FlashRow> row;
};

struct TreeMemory {
  std::vector<std::pair<std::uint64_t, Flash>> flashes;
  // The row or bar widget dragged last frame, and one whose drag Escape called off (until its button is up).
  ImGuiID dragged = 0;
  ImGuiID cancelled = 0;
  // The parameter row being scrubbed (from its drag start until the button is up).
  ImGuiID scrubbing = 0;
  std::uint8_t scrub_kind = 0;
  std::optional<std::size_t> menu_lit;
  std::optional<std::size_t> confirm_lit;

  Flash& flash(std::uint64_t doc) {
    for (auto& [id, f] : flashes) {
      if (id == doc) return f;
    }
    return flashes.emplace_back(doc, Flash{}).second;
  }
};

inline TreeMemory& tree_memory(ImGuiContext& ui) { return chrome::memory::kept<TreeMemory>(ui); }

}  // namespace tarnel_fe::navigator::tree
