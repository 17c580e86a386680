// A tab's base mode: the row of the operation bar's mode table it shows.
#pragma once

#include <cstdint>

namespace tarnel_fe::state::document {

// The numbers are the rows of the mode table; a value outside them has no row.
enum class Mode : std::uint8_t { Part = 0, Sketch = 1, Assembly = 2, Drawing = 3 };

}  // namespace tarnel_fe::state::document
