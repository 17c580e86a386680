// The relay bridge's rows of the settings sheet, and the sentence of a link's status.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ombric_bridge/link.hpp"
#include "tarnel_fe/state/action_type.hpp"

namespace tarnel_fe::bridge::ui {

// One settings row: a choice of segments with the action of each, or, with `value`, a text row whose edited
// text `on_edit` makes an action of.
struct Row {
  std::string label;
  std::vector<std::string> choices;
  std::vector<state::action::Action> actions;
  std::size_t selected = 0;
  std::optional<std::string> note;
  std::optional<std::string> value;
  std::function<state::action::Action(std::string_view)> on_edit;
};

// The sentence of the link's status (none: no link yet) with that many browsers present, at `now`.
std::string line(const ombric_bridge::link::Link* link, std::size_t browsers, double now);

}  // namespace tarnel_fe::bridge::ui
