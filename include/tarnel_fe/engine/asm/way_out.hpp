// What a mate that fights others does about them.
#pragma once

#include <cstdint>

namespace tarnel_fe::engine::asm_::mate {

// Nothing chosen yet, take out the mates it fights, or keep them and make this one driven.
enum class WayOut : std::uint8_t {
  None = 0,
  Replace = 1,
  Driven = 2,
};

}  // namespace tarnel_fe::engine::asm_::mate
