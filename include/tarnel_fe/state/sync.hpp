// The window's side of design sync: landing the peer changes that arrived, once per frame.
#pragma once

#include "tarnel_fe/fwd.hpp"

namespace tarnel_fe::state::sync {

// Installs the peer changes waiting in every shared design that is not stuck, and says what landed.
void land_remote(AppState& state);

}  // namespace tarnel_fe::state::sync
