#include "tarnel_fe/commands.hpp"

namespace tarnel_fe::commands {

const std::vector<VerbDef>& assembly_slots() {
  static const std::vector<VerbDef> slots = [] {
    const char* keys[] = {"I", "M", "K", "G", "P", "J", "C", "E", "B", "/"};
    const char* labels[] = {"Insert", "Mate", "Fix", "Move", "Pattern", "Mates", "Check fit", "Explode", "BOM", "More"};
    std::vector<VerbDef> out;
    for (std::uint8_t i = 0; i < 10; ++i) {
      out.push_back(VerbDef{keys[i], labels[i], static_cast<std::uint8_t>(i + 1), static_cast<std::uint8_t>(i == 7)});
    }
    return out;
  }();
  return slots;
}

}  // namespace tarnel_fe::commands
