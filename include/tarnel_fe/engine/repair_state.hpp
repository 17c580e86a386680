// Where one pick of a repair plan stands.
#pragma once

#include <cstdint>

namespace tarnel_fe::engine::repair {

// Where one pick of a repair plan stands, in this order.
enum class State : std::uint8_t { Fine = 0, Repaired = 1, Check = 2, Lost = 3 };

}  // namespace tarnel_fe::engine::repair
