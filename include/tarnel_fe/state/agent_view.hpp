// The agent's view command: reading and changing what the user sees of the session's design (planes,
// style, camera, section, colour-by-part, badges, panels and theme), and the one-line view readout.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ombric_core/selection/item.hpp"
#include "ombric_sketch/plane.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/state/action_type.hpp"
#include "tarnel_fe/state/agent.hpp"
#include "tarnel_fe/state/doc_id.hpp"

namespace tarnel_fe::state::agent_view {

// The view command on the session's design: the view line, or "view: " and the line after a change, or
// the two-line refusal that points at "ombric help view".
agent::Reply view(AppState& state, std::span<const std::string_view> positional, document::DocId design);

// The actions the words ask for, at most two, with the session's tab in front; or the refusal reason.
std::expected<std::vector<action::Action>, std::string> view_action(AppState& state,
                                                                    std::span<const std::string> words, document::DocId design);
// "on"/"yes"/"show"/"true" or "off"/"no"/"hide"/"false" in any ASCII case; else "on or off".
std::expected<bool, std::string> onoff(std::optional<std::string_view> word);
// A flat face of the session's part design by its id word, with its plane; or the reason why not.
std::expected<std::pair<agent::Item, ombric_sketch::plane::SketchPlane>, std::string> face_plane(AppState& state,
                                                                                            document::DocId design,
                                                                                            std::string_view word);
// The front tab's planes, style, section and colour-by-part on one line.
std::string view_line(const AppState& state);

}  // namespace tarnel_fe::state::agent_view
