// How a window draws its chrome, chosen at launch for the window's whole life.
#pragma once

#include <cstdint>

namespace tarnel_fe::chrome {

// The native menu bar and window buttons, menus drawn in the window, or painted window buttons.
enum class Kind : std::uint8_t {
  Native = 0,
  InWindow = 1,
  Painted = 2,
};

}  // namespace tarnel_fe::chrome
