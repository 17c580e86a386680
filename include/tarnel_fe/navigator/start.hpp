// The start page's example designs, in the order the page lists them.
#pragma once

#include <array>
#include <string_view>
#include <utility>

namespace tarnel_fe::navigator::start {

// (name, description).
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 3> EXAMPLES{{
    {"Planter shelf", "One design, four parts to print \u00b7 opens a copy"},
    {"Enclosure", "Base and lid in one design \u00b7 opens a copy"},
    {"Robot", "Seven parts and their mates \u00b7 opens a copy"},
}};

}  // namespace tarnel_fe::navigator::start
