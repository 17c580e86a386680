// How the operation bar's slots are keyed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnel_fe::commands {

// Letter keys, or the function keys F1 to F12.
enum class KeysMode : std::uint8_t { Letters = 0, FKeys = 1 };

// One slot of a mode row: the fields the shell reads.
struct VerbDef {
  // The slot's chord; none for an empty slot.
  std::optional<std::string> key;
  std::optional<std::string> label;
  // 1 to 10.
  std::uint8_t slot = 0;
  // The verb comes in a later build.
  std::uint8_t later = 0;
  friend bool operator==(const VerbDef&, const VerbDef&) = default;
};

// The Assembly row's ten slots.
const std::vector<VerbDef>& assembly_slots();

}  // namespace tarnel_fe::commands
