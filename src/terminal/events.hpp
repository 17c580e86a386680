// The poll's steps that take in the core's events and check the foreground programs.
#pragma once

#include "tarnel_fe/terminal.hpp"

namespace tarnel_fe::terminal {

// Every queued event of every started session, in tab order.
void take_events(Gui& gui, state::AppState& app);
// At most every 0.5 s of frame time: each started session's foreground program and agent.
void check_foreground(Gui& gui, state::AppState& app);

}  // namespace tarnel_fe::terminal
