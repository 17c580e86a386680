// What the command sources read alike from commands, items and parts: the last entry of a choice, whether a
// slot has its count, the pick an item holds, the current bodies, a feature by id, a feature's first result,
// starting lengths, the pattern count sentence, and degrees per radian.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "cadkernel/topo.hpp"
#include "ombric_core/sketch_mode.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/command.hpp"
#include "tarnel_fe/props/expr.hpp"

namespace tarnel_fe::engine::command::reads {

// 180/π as the double a stored angle is shown in degrees with.
inline constexpr double DEGREES_PER_RADIAN = 57.29577951308232;

inline constexpr std::string_view FEW_COPIES = "A pattern needs at least 2 copies \u00b7 type a Count of 2 or more";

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

// The part's feature with the id; null for none or a feature that is gone.
inline const ombric_part::feature::Feature* feature_of(const ombric_part::part::Part& part,
                                                      std::optional<std::uint64_t> id) {
  if (!id) return nullptr;
  for (const auto& feature : part.state.features)
    if (feature.id == *id) return &feature;
  return nullptr;
}

// The document unit's starting length for a length label; other labels keep the plain number.
inline double starting(const ombric_part::part::Part& part, std::string_view label, double mm) {
  return props::expr::of_name(label) == props::expr::Kind::Length
             ? ombric_core::sketch_mode::starting_length_in(part.state.meta.units, mm)
             : mm;
}

}  // namespace tarnel_fe::engine::command::reads
