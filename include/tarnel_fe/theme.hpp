// The theme the window is drawn in.
#pragma once

#include <cstdint>

namespace tarnel_fe::theme {

// Follow the system's light or dark setting, or force one.
enum class ThemeChoice : std::uint8_t { System = 0, Light = 1, Dark = 2 };

}  // namespace tarnel_fe::theme
