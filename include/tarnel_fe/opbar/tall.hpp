// The tall bar's rows by document mode: mode slots by number, the rules between groups and the added tools
// that stand in cells of their own.
#pragma once

#include <cstdint>
#include <span>

#include "tarnel_fe/chrome/tools.hpp"

namespace tarnel_fe::opbar::tall {

struct Cell {
  enum class Kind : std::uint8_t { Slot = 0, Rule = 1, Tool = 2 };
  Kind kind = Kind::Slot;
  // The slot's number 1-10, or the rule's kind (0 single "│", 1 double "‖").
  std::uint8_t n = 0;
  const chrome::tools::Added* tool = nullptr;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// The tall row of a document mode (0 Part, 1 Sketch, 2 Assembly); empty for any other mode.
std::span<const Cell> layout(std::uint8_t mode);

}  // namespace tarnel_fe::opbar::tall
