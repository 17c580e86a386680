// Pick slots of the editor's multi-step tools: the fixed slot table of each tool, per slot the items
// picked, the active slot, the item the host points at, the last click in a slot, and the rows the host
// shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ombric_sketch/editor/selection.hpp"
#include "ombric_sketch/editor/tool.hpp"
#include "ombric_sketch/model/vec2.hpp"

namespace ombric_sketch::editor::slots {

// What a slot takes: a kind of sketch item, a bare position in the plane, or an entity id that is not
// in the sketch.
enum class PickKind : std::uint8_t { Point, Line, Arc, Circle, Ellipse, Spline, Text, Position, Missing };

// "point", "line", …, "position"; a missing entity reads "that".
std::string_view pick_word(PickKind kind);

// One row of a tool's slot table.
struct SlotSpec {
  std::string_view name;
  std::span<const PickKind> accepts;  // in the order messages list them
  std::string_view prompt;
  bool many = false;

  bool takes(PickKind kind) const;
  // Whether the slot takes exactly the one kind.
  bool only(PickKind kind) const { return accepts.size() == 1 && accepts.front() == kind; }
};

// The slots of a tool in order; empty for a tool without slots.
std::span<const SlotSpec> slot_specs(Tool tool);
// The tool's long label as the control strip names it: "Offset", "Linear Pattern", …
std::string_view slot_tool_label(Tool tool);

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

// The one message shown under one slot (from 0).
struct SlotNote {
  std::size_t slot = 0;
  std::string text;

  friend bool operator==(const SlotNote&, const SlotNote&) = default;
};

struct Slots {
  std::vector<std::vector<SlotItem>> picks;  // per slot
  std::size_t active = 0;
  std::optional<SlotHover> hovered;
  std::optional<SlotClick> last_slot_click;
  std::optional<SlotNote> note;
  bool copy = false;  // Shift was held at the last slot click

  friend bool operator==(const Slots&, const Slots&) = default;
};

// A slot as the host shows it.
struct PickSlot {
  std::vector<PickKind> accepts;
  std::vector<SlotItem> items;
  std::optional<std::string> note;
  std::string_view name;    // static text
  std::string_view prompt;  // static text
  std::size_t number = 1;   // from 1
  bool many = false;
  bool active = false;

  friend bool operator==(const PickSlot&, const PickSlot&) = default;
};

}  // namespace ombric_sketch::editor::slots
