// The bar's text styles, shared by the widths it measures and the text it paints.
#pragma once

#include "tarnel_fe/theme.hpp"

namespace tarnel_fe::opbar::bar {

inline constexpr theme::TypeStyle kNameStyle{13, 16, 500, theme::Face::Sans};
inline constexpr theme::TypeStyle kReadoutStyle{11, 14, 400, theme::Face::Numeric};
inline constexpr theme::TypeStyle kChipCaps{11, 14, 600, theme::Face::Sans};
// The palette slot of the active fill: the light accent tint that accent text stands out on.
inline constexpr std::size_t kActiveFill = 39;

}  // namespace tarnel_fe::opbar::bar
