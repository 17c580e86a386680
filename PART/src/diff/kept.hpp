// The features a diff keeps in place: a longest common subsequence of two orders of the same ids.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace ombric_part::diff {

// One flag per position of `a`: whether that id stays in place. The subsequence table is walked from the
// start: equal ids are kept; otherwise the side whose advance keeps the longer rest advances, `a` on a tie.
// The common prefix and suffix are kept without a table. Ids are unique within each order.
std::vector<bool> kept_in_place(std::span<const std::uint64_t> a, std::span<const std::uint64_t> b);

}  // namespace ombric_part::diff
