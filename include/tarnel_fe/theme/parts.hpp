// The colours the assembly view takes from the theme: the six part colours and a part's freedom arrows.
#pragma once

#include <array>

#include "ombric_core/tokens.hpp"
#include "tarnel_fe/theme.hpp"

namespace tarnel_fe::theme {

// The part colours in palette order (sRGB, opaque): the face colours of the part kinds, the same in both themes.
std::array<Rgba8, 6> part_colours(const Palette& palette);
// The colour of a part's freedom arrows: the Z axis colour.
Rgba8 freedom_arrow(const Palette& palette);

}  // namespace tarnel_fe::theme
