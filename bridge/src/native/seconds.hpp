// Seconds in a 64-bit float, as the transport's options give them, for Asio's timers.
#pragma once

#include <chrono>

namespace ombric_bridge::native {

// Seconds a TCP connection attempt may take, and the socket's TLS and WebSocket handshakes (as long as an HTTP read).
inline constexpr double CONNECT_LIMIT = 10;
inline constexpr double HANDSHAKE_LIMIT = 20;

inline std::chrono::steady_clock::duration seconds(double s) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

}  // namespace ombric_bridge::native
