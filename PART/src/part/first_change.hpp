// Where two States first differ, given how many leading features are already known to be equal.
#pragma once

#include <cstddef>

#include "ombric_part/part/state.hpp"

namespace ombric_part::part {

// The number of leading features equal in a and b.
std::size_t equal_prefix(const State& a, const State& b);
// `first_change` of a and b whose first `prefix` features are equal.
std::size_t first_change_after(const State& a, const State& b, std::size_t prefix);

}  // namespace ombric_part::part
