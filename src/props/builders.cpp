// What the card asks of the subsystems that build its panels. The form and subject builders and the 3D sketch
// mode's report come with their subsystems; until then the card shows an empty panel.
#include "tarnel_fe/props/card.hpp"

namespace tarnel_fe::props {

Panel subject_panel(const state::AppState&, Mem&) { return {}; }

Panel form_panel(const state::AppState&, Mem&) { return {}; }

std::optional<Sketch3Report> sketch3_report(const state::AppState&) { return std::nullopt; }

bool insert_here(const state::AppState&) { return false; }

bool mating_here(const state::AppState&) { return false; }

}  // namespace tarnel_fe::props
