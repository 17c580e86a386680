// Settings of the design in front that the interactive side reads on every call, one per thread.
#pragma once

#include "ombric_part/feature/named.hpp"

namespace ombric_core::sketch_mode {

// Length unit of the design in front on this thread; millimetres when none is in front.
inline thread_local ombric_part::feature::LengthUnit LENGTH = ombric_part::feature::LengthUnit::Millimeter;

}  // namespace ombric_core::sketch_mode
