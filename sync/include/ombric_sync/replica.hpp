// Record ids of the synced state and the numbering lanes that keep numbers made on different replicas apart.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "ombric_sync/state.hpp"
#include "ombric_sync/text.hpp"

namespace ombric_sync::replica {

// Natural name to record id.
using Names = std::map<std::string, std::string, std::less<>>;

// The id with every component's "@" suffix cut off.
std::string natural(std::string_view id);

// The id of a record text: a unique record's last component takes "@" and the counter in hex; a child hangs
// under the id minted for its parent in this pass, else the installed one, else the parent's natural name.
std::string mint(const text::Rec& rec, std::uint64_t counter, const Names& minted, const Names& names);

// The record text of a synced record: its present fields but the position.
text::Rec rec(std::string_view id, const state::Record& record);

// The largest number among the direct children of the prefix made under a unique suffix; 0 when none.
std::uint64_t max_made(const state::State& state, std::string_view prefix);

// The least number from the wanted one on that lies in the lane, counting lane blocks from the floor.
std::uint64_t lane_next(std::uint64_t floor, std::uint64_t lane, std::uint64_t wanted);

// The next entity number the sketch may hand out in the lane.
std::uint64_t sketch_next(const state::State& state, std::uint64_t lane, std::string_view sketch_id);

// Whether some counter of the installed design lies outside the lane.
bool relane(const state::State& state, std::uint64_t lane, const text::Doc& doc, const Names& names);

}  // namespace ombric_sync::replica
