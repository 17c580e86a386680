// The look verbs of an agent's do lines (visibility, colours, materials, the tree, parameters,
// configurations and units) and the view words of the view command: their usage rows.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ombric_part/part/rgb.hpp"
#include "tarnel_fe/engine/agent.hpp"

namespace tarnel_fe::state::agent_look {

// The 26 look verbs with their usage and example, in table order.
std::span<const engine::agent::Usage> verbs();
// The verb a spelling names: "body.color" is "body.colour", "body.unhide" "body.show"; else the word.
std::string_view verb_named(std::string_view word);
// A look verb, or one of the spellings of one.
bool runs(std::string_view verb);

// Runs a look line on the part: the undo label of what it did, or the reason it refused. Id words other
// than f and b ids (r ids, $n) are read by the resolver; without one they name nothing.
std::expected<std::string, std::string> line(ombric_part::part::Part& part, const engine::agent::Invocation& line,
                                             const engine::agent::Resolver& resolve);
std::expected<std::string, std::string> line(ombric_part::part::Part& part, const engine::agent::Invocation& line);
// The feature a look line that ran changed (feature.colour, feature.move, config.suppress); none for the rest.
std::optional<std::uint64_t> feature_changed(const ombric_part::part::Part& part,
                                             const engine::agent::Invocation& line);

// A colour word: no colour of its own for off, none or default (any case); "#rrggbb"; a colour name or a
// material name, either with " look" after it; else the reason.
std::expected<std::optional<ombric_part::part::Rgb>, std::string> colour(std::string_view word);

// The 14 view words with their usage and example, in table order.
std::span<const engine::agent::Usage> view_words();

}  // namespace tarnel_fe::state::agent_look
