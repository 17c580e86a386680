// The operation bar's part of the program's set-up.
#pragma once

#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/state/seams.hpp"

namespace tarnel_fe::opbar {

// Fills the selection verbs, the readouts and the slot reasons into the seams, and the verbs and ⇧ twins
// into key routing's hooks.
void install(state::Seams& seams, tarnel_fe::keys::Hooks& hooks);

}  // namespace tarnel_fe::opbar
