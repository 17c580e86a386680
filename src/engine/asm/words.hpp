// The pieces of the label and mate words that the facts put together from their own indexes.
#pragma once

#include <string>
#include <string_view>

#include "ombric_assembly/model.hpp"

namespace tarnel_fe::engine::asm_ {

// "Bracket · 2".
std::string label_for(const ombric_assembly::model::Instance& instance);
// The sentence name with end b's display name `db` at its start replaced by `label_b`, and then the first
// " " + `da` by " " + `label_a`; unchanged when it does not start with `db`.
std::string reworded(std::string said, std::string_view db, std::string_view da, std::string_view label_b,
                     std::string_view label_a);

}  // namespace tarnel_fe::engine::asm_
