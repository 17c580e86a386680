// The terminal's side of mirroring to browsers: a snapshot of every started session as a screen with packed
// colours, and the keys a browser sent for a session typed into it as if typed in the window.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ombric_bridge/term.hpp"
#include "tarnel_fe/fwd.hpp"

namespace tarnel_fe::terminal::proxy {

// (session id, screen) for each started session in tab order, as the user sees it (scrolled back too).
std::vector<std::pair<std::string, ombric_bridge::term::Screen>> screens(const state::AppState& app);
// Types the keys into the session with that id; nothing for an unknown or not yet started one.
void type_keys(state::AppState& app, std::string_view session, std::span<const ombric_bridge::term::Key> keys);

}  // namespace tarnel_fe::terminal::proxy
