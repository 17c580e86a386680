// Where the terminal dock sits.
#pragma once

#include <cstdint>

namespace tarnel_fe::state::terminal {

enum class DockSide : std::uint8_t { Right = 0, Bottom = 1 };

}  // namespace tarnel_fe::state::terminal
