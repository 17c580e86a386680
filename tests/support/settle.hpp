// Waiting for a window's design engine: polls until the first design is settled and built to its end.
#pragma once

#include <chrono>
#include <thread>

#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"

namespace tarnel_fe::testing {

// False when the time runs out first.
inline bool settle_designs(state::AppState& s, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    state::design::poll_designs(s);
    const auto& e = *s.designs.begin()->second;
    if (state::design::settled(e) && state::design::fully_built(e)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

}  // namespace tarnel_fe::testing
