// Commands whose form the feature schema drives: arming one by its schema key, and the edits of its form
// (choices, listed entries, table rows and cells, the active slot, removing a pick). Each edit copies the
// form, changes the copy through the engine and installs it with the selection set to what it holds.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "tarnel_fe/fwd.hpp"

namespace tarnel_fe::state::generic {

// The schema key of a command name with a schema-driven form ("Draft" "draft", …); none for the others.
std::optional<std::string_view> key_for(std::string_view command);

void arm_generic(AppState& state, std::string_view key);
void set_generic(AppState& state, ombric_core::form::Form form, std::vector<ombric_core::selection::item::Item> held);
void generic_choose(AppState& state, std::string_view key, std::size_t index);
void generic_listed(AppState& state, std::size_t list, std::size_t entry);
// Adds a row at the end (no row given) or removes the given row.
void generic_row(AppState& state, std::optional<std::size_t> remove);
void generic_cell(AppState& state, std::size_t row, std::size_t col, double value);
void generic_slot(AppState& state, std::size_t slot);
void generic_unpick(AppState& state, std::size_t slot, std::size_t pick);

// Still rebuilding: the smaller of the built results and the first changed feature lies before the active end.
bool still_rebuilding(const ombric_part::part::Part& part);

}  // namespace tarnel_fe::state::generic
