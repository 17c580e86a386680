// Seconds in a 64-bit float, as the transport's options give them, for Asio's timers.
#pragma once

#include <chrono>

namespace ombric_bridge::native {

inline std::chrono::steady_clock::duration seconds(double s) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

}  // namespace ombric_bridge::native
