// Sorting a selection into a command's pick slots: each alternative of what the command takes is tried,
// every item goes into the first slot that accepts it and has room, the alternative that uses the
// selection best is kept, and each item that found no slot gets a note.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ombric_core/commands.hpp"
#include "ombric_core/selection/item.hpp"

namespace ombric_part::part {
struct Part;
}

namespace ombric_core::slots {

using selection::item::Item;

// How an item came in: from the selection, or back from a note when a reopened feature's command is refilled.
enum class By : std::uint8_t { Selected = 0, Refilled = 1 };

struct Slot {
  std::vector<std::pair<Item, By>> items;  // in selection order
  commands::Need need;
  friend bool operator==(const Slot&, const Slot&) = default;
};

struct Fill {
  std::vector<Slot> slots;                          // one per need of the chosen alternative
  std::vector<std::pair<Item, std::string>> notes;  // items that found no slot, in selection order
  std::vector<std::pair<Item, By>> picks;           // the whole selection passed in
  std::size_t alternative = 0;                      // index among the command's alternatives

  // Each slot's items without how they came in.
  std::vector<std::vector<Item>> items() const;
  // The first slot below its least count or above its most, else the first with room; none when all are full.
  std::optional<std::size_t> active() const;

  friend bool operator==(const Fill&, const Fill&) = default;
};

// Whether a need of the kind takes the item.
using Accepts = std::function<bool(commands::NeedKind, const Item&)>;

// The slots of the command filled from the selection; none for an unknown id or a command taking nothing.
std::optional<Fill> fill_asked(std::string_view id, std::vector<std::pair<Item, By>> selection, const Accepts& accepts);
// The same with every item taken from the selection.
std::optional<Fill> fill(std::string_view id, std::span<const Item> items, const Accepts& accepts);
// What a part design's slots take; the part must outlive the predicate.
Accepts part_accepts(const ombric_part::part::Part& part);
// Whether the item names a whole straight line entity of a sketch feature of the part.
bool sketch_line(const ombric_part::part::Part& part, const selection::item::SketchItem& entity);

}  // namespace ombric_core::slots
