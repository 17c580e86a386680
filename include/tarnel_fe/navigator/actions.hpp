// What the navigator and the start page ask the window to do. Only the kinds start-up and key routing raise
// are listed so far; the navigator adds its own with its panel.
#pragma once

#include <cstdint>

namespace tarnel_fe::navigator::actions {

enum class NavAction : std::uint8_t {
  // Makes an untouched document the front tab or opens a fresh untitled design.
  NewDesign = 0,
  ShowStartCard = 1,
  // Puts the keyboard in the tree's filter field.
  FocusFilter = 2,
  // Takes the keyboard out of the navigator's fields.
  Blur = 3,
};

}  // namespace tarnel_fe::navigator::actions
