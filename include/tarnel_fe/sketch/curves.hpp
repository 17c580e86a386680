// The curve tools the front end runs itself ("Conic", "Parabola", "Midpoint line"): their clicks in the
// open session, the curve built at the last one, a picked conic's rho, and the how-to line of whatever tool
// is armed in sketch mode. GUI thread only; positions in the session's unit.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "ombric_sketch/model/vec2.hpp"
#include "tarnel_fe/fwd.hpp"

namespace tarnel_fe::sketch {

namespace curves {

// The armed curve tool of the open sketch.
std::optional<std::string_view> armed(const state::AppState& app);
// Takes a click for the armed curve tool, building the curve at its last click; false when none is armed.
bool click(state::AppState& app, double x, double y);
// Builds the curve of the title from its clicks into the editor's sketch as one edit, or says why not.
std::optional<std::string> make(ombric_sketch::editor::Editor& editor, std::string_view title,
                                std::span<const ombric_sketch::model::Vec2> clicks, double rho);
// The conic or parabola picked alone, with its rho.
std::optional<std::pair<std::uint64_t, double>> picked_conic(const state::AppState& app);
// Sets the picked conic's rho, else the rho of the next conic; a rho outside (0, 1) is refused.
void set_rho(state::AppState& app, double rho);

}  // namespace curves

// The how-to line of the tool armed in the open sketch; none for tools without one.
std::optional<std::string_view> tool_how(const state::AppState& app);

}  // namespace tarnel_fe::sketch
