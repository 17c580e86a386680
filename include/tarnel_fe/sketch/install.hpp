// Sketch mode's part of the program's set-up: the command flow's sketch services and the state's seams.
#pragma once

#include "tarnel_fe/fwd.hpp"

namespace tarnel_fe::sketch {

// Starting, re-opening, placing and finishing sketches, the corner question, whether Done is held back, the
// sketch just finished, and the verbs that act at once (Fix, Unfix, the text verbs).
void install(state::command::Engine& engine);
// The drawn sketch's change stamp and the design with it joined in, the corner prompt, the sketch's own
// undo history, sketch export and insert, and the text and picture actions.
void install(state::Seams& seams);

}  // namespace tarnel_fe::sketch
