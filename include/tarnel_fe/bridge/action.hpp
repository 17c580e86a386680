// A relay-bridge request as the action queue carries it.
#pragma once

#include <cstdint>
#include <string>

namespace tarnel_fe::bridge {

// A relay-bridge request (the relay bridge's); its code is handed on unchanged.
struct BridgeAction {
  std::uint8_t code = 0;
  std::string text;
  friend bool operator==(const BridgeAction&, const BridgeAction&) = default;
};

}  // namespace tarnel_fe::bridge
