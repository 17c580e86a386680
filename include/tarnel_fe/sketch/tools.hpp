// The agent's sketch tools by their words, matched without regard to case, blanks and punctuation: the
// editor command a tool title stands for, and the tools carried out on the open session directly.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "ombric_sketch/editor/host.hpp"
#include "ombric_sketch/model/vec2.hpp"
#include "tarnel_fe/fwd.hpp"

namespace tarnel_fe::sketch {

// The editor command arming the tool of that title or carrying out that action; none for other words.
std::optional<ombric_sketch::editor::host::Command> sketch_tool(std::string_view word);

// The titles only `agent_tool` carries out, in the order the agent's tool list names them.
std::span<const std::string_view> agent_tools();

// What `agent_tool` answers: not one of its words, done, or the sentence why not.
struct NotMine {
  friend bool operator==(const NotMine&, const NotMine&) = default;
};
struct Did {
  friend bool operator==(const Did&, const Did&) = default;
};
using AgentAnswer = std::variant<NotMine, Did, std::string>;

// Carries out a special tool (curves, text, turning and scaling, exploding, two relations) on the session
// with the points (session unit) and the value text.
AgentAnswer agent_tool(ombric_core::sketch_mode::SketchSession& session, std::string_view word,
                       std::span<const ombric_sketch::model::Vec2> points, std::optional<std::string_view> value);

}  // namespace tarnel_fe::sketch
