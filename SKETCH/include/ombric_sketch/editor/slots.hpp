// Pick slots of the editor's multi-step tools: per slot the items picked, the active slot, the item the
// host points at and the last click in a slot.
#pragma once

#include <cstddef>
#include <optional>
#include <variant>
#include <vector>

#include "ombric_sketch/editor/selection.hpp"
#include "ombric_sketch/model/vec2.hpp"

namespace ombric_sketch::editor::slots {

// A sketch item, or a clicked position in the plane (mm).
struct SlotItem {
  using Kind = std::variant<Selection, model::Vec2>;
  Kind kind = Selection{};

  friend bool operator==(const SlotItem&, const SlotItem&) = default;
};

// A click that filled a slot: where (screen pixels), which slot, and which of the candidates there it took.
struct SlotClick {
  model::Vec2 at;
  std::size_t slot = 0;
  std::size_t candidate = 0;

  friend bool operator==(const SlotClick&, const SlotClick&) = default;
};

// The item the host points at, e.g. a row of its slot panel: slot (from 0) and pick index.
struct SlotHover {
  std::size_t slot = 0;
  std::size_t pick = 0;

  friend bool operator==(const SlotHover&, const SlotHover&) = default;
};

struct Slots {
  std::vector<std::vector<SlotItem>> picks;  // per slot
  std::size_t active = 0;
  std::optional<SlotHover> hovered;
  std::optional<SlotClick> last_slot_click;

  friend bool operator==(const Slots&, const Slots&) = default;
};

}  // namespace ombric_sketch::editor::slots
