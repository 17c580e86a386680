// Numbers the sketch tests share.
#pragma once

#include <numbers>

namespace support {

inline constexpr double PI = std::numbers::pi;

}  // namespace support
