// The labs gate's pure pieces: the stock phrases of a "later" refusal, the later slots, and the refusal words
// of unfinished verbs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tarnel_fe/commands.hpp"
#include "tarnel_fe/state/action_type.hpp"

namespace tarnel_fe::state::labs {

// The text holds one of the stock phrases of an unfinished feature.
bool is_later(std::string_view text);
bool later_phase(const commands::VerbDef& slot);
// A slot of the Assembly row that waits for assembly editing (Move, Mates, Mirror, Pattern, Explode, Check fit).
bool waits_in_assembly(const commands::VerbDef& slot);

}  // namespace tarnel_fe::state::labs

namespace tarnel_fe::state {

// "Sweep is coming in a later build", trailing ellipses dropped.
std::string not_yet(std::string_view verb);
// What refusal an action stands for: NotYet's and Refuse's texts.
std::optional<std::string> refusal_words(const action::Action& action);

}  // namespace tarnel_fe::state
