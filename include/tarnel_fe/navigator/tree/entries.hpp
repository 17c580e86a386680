// What the right-click menu of a model-tree row offers, by the row's target and the front tab.
#pragma once

#include <vector>

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/navigator/actions.hpp"
#include "tarnel_fe/navigator/menu.hpp"

namespace tarnel_fe::navigator::tree {

// The entries in display order; empty when the target names nothing in the front tab.
std::vector<menu::Entry> entries(const state::AppState& app, const actions::Target& target);
// The same with the front assembly's facts, which its engine does not hand over yet.
std::vector<menu::Entry> entries(const state::AppState& app, const actions::Target& target,
                                 const engine::asm_::AsmFacts* facts);

}  // namespace tarnel_fe::navigator::tree
