// The colour kind of a display part, shared by the model and the renderer.
#pragma once

#include <cstdint>

namespace tarnel_fe::model {

// The theme's part colours: the five part kinds, then the default for any other value (0 and 6 among them).
enum class PartColour : std::uint8_t { Default = 0, First = 1, Second = 2, Third = 3, Fourth = 4, Fifth = 5, Other = 6 };

}  // namespace tarnel_fe::model
