// What the dispatcher uses of the agent help: the edit distance of words.
#pragma once

#include <cstddef>
#include <string_view>

namespace tarnel_fe::state::agent_help {

// Levenshtein distance over bytes: insertion, deletion and substitution cost 1 each.
std::size_t distance(std::string_view a, std::string_view b);

}  // namespace tarnel_fe::state::agent_help
