// Repair of face orientation in imported bodies: shells turned inside out and faces whose reversed
// flag contradicts their loops.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "cadkernel/topo.hpp"

namespace cadkernel::ops::heal {

// The body with inside-out closed shells turned round (loops reversed) and faces whose loops disagree
// with their normal flipped, and one note per change; open, inconsistent or broken shells stay as they are.
std::pair<topo::Solid, std::vector<std::string>> heal(const topo::Solid& solid);

}  // namespace cadkernel::ops::heal
