// What the command sources read alike from commands, items and parts: the last entry of a choice, whether a
// slot has its count, the pick an item holds, the current bodies, a feature's first result, and degrees per radian.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "cadkernel/topo.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/command.hpp"

namespace tarnel_fe::engine::command::reads {

// 180/π as the double a stored angle is shown in degrees with.
inline constexpr double DEGREES_PER_RADIAN = 57.29577951308232;

// The last entry of the choice, if any.
inline std::optional<std::uint64_t> last_choice(const Command& command, std::string_view name) {
  for (auto it = command.choices.rbegin(); it != command.choices.rend(); ++it)
    if (it->first == name) return it->second;
  return std::nullopt;
}

// The slot holds at least its least count and, when it has one, at most its most.
inline bool satisfied(const ombric_core::slots::Slot& slot) {
  const std::size_t n = slot.items.size();
  return n >= slot.need.count.min && (!slot.need.count.max || n <= *slot.need.count.max);
}

// The face, edge or vertex pick the item holds; null for every other item.
inline const ombric_core::selection::Pick* pick_in(const Item& item) {
  const auto* p = std::get_if<Item::Pick>(&item.value);
  return p != nullptr ? &p->pick : nullptr;
}

// The bodies of the part's last result; none when nothing is built.
inline std::span<const cadkernel::topo::Solid> current_bodies(const ombric_part::part::Part& part) {
  if (part.results.empty() || !part.results.back().bodies) return {};
  return *part.results.back().bodies;
}

// The first result of the feature; null when it has none.
inline const ombric_part::part::FeatureResult* result_of(const ombric_part::part::Part& part, std::uint64_t feature) {
  for (const auto& result : part.results)
    if (result.feature_id == feature) return &result;
  return nullptr;
}

}  // namespace tarnel_fe::engine::command::reads
