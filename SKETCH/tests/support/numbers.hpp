// Numbers the sketch tests share.
#pragma once

#include <limits>
#include <numbers>

namespace support {

inline constexpr double PI = std::numbers::pi;
inline constexpr double INF = std::numeric_limits<double>::infinity();
inline constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

}  // namespace support
