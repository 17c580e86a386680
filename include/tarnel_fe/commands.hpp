// How the operation bar's slots are keyed.
#pragma once

#include <cstdint>

namespace tarnel_fe::commands {

// Letter keys, or the function keys F1 to F12.
enum class KeysMode : std::uint8_t { Letters = 0, FKeys = 1 };

}  // namespace tarnel_fe::commands
