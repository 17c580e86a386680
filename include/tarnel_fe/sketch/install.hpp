// Sketch mode's part of the program's set-up: the command flow's sketch services and the state's seams.
#pragma once

namespace tarnel_fe::state {
struct Seams;
}  // namespace tarnel_fe::state
namespace tarnel_fe::state::command {
struct Engine;
}  // namespace tarnel_fe::state::command

namespace tarnel_fe::sketch {

// Starting, re-opening, placing and finishing sketches, the corner question, whether Done is held back, the
// sketch just finished, and the verbs that act at once (Fix, Unfix, the text verbs).
void install(state::command::Engine& engine);
// The drawn sketch's change stamp and the design with it joined in, the corner prompt, the sketch's own
// undo history, sketch export and insert, and the text and picture actions.
void install(state::Seams& seams);

}  // namespace tarnel_fe::sketch
