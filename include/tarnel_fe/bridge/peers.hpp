// Helpers of the state the bridge sends to browsers and of its handling of the relay's messages.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "ombric_bridge/link.hpp"
#include "tarnel_fe/bridge/replicas.hpp"

namespace tarnel_fe::bridge {

// (peer number, slot 1-15) of the browsers present, in slot order. A browser still present keeps the slot it
// held (its replica numbers its records in that slot's lane, so no two browsers may ever share one); the others
// take the free slots, lowest first, by the time they joined and then by number.
std::vector<std::pair<std::uint32_t, std::uint8_t>> presence_slots(
    const ombric_bridge::link::Link& link, const std::vector<std::pair<std::uint32_t, std::uint8_t>>& held = {});
// A replica id from 8 random bytes with bit 0 set; none when the random source failed.
std::optional<std::uint64_t> replica_seed(const Replicas& replicas);
// Why a design is neither shared nor joined after the random source failed.
inline constexpr std::string_view kNoReplicaId = "the system's random source failed, so no replica id could be drawn";

}  // namespace tarnel_fe::bridge
