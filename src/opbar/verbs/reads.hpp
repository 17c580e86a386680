// What the selection verbs, the reasons and the readouts read of the front tab alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/opbar/verbs.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/command.hpp"

namespace tarnel_fe::opbar::verbs::reads {

using ombric_core::selection::item::Item;
using ombric_core::selection::item::ItemKind;

inline constexpr std::string_view kSep = " \u00b7 ";
inline constexpr std::string_view kDemo = "Demo \u2014 not on the kernel yet";
inline constexpr std::string_view kLater = "Comes in a later build";
inline constexpr std::string_view kAfterRelease = "Coming after the first release";
inline constexpr std::string_view kNoneYet = " \u00b7 none yet";

inline const state::command::Engine& engine_of(const state::AppState& state) {
  static const state::command::Engine kNone;
  return state.seams.command.engine ? *state.seams.command.engine : kNone;
}

// The part design of the front tab when it is in Part mode; null otherwise.
const engine::design::DesignDoc* part_design(const state::AppState& state);

// The front tab's open assembly (in Assembly mode), as assembly editing tells it.
std::optional<AsmFacts> open_assembly(const state::AppState& state);

// The model row a Feature item names by its index in the tab's model; null for others.
const model::Feature* model_row(const state::document::Document& doc, const Item& item);

// The item's kind, a feature naming a sketch row of the model counting as a sketch.
ItemKind kind_of(const state::document::Document& doc, const Item& item);

// The label of a pick from the design or the assembly.
std::optional<std::string> label_of(const state::AppState& state, const Item& item);

// A text of the static tables equal to `text` (mode slots, twins, pick-group rows), else a kept copy.
std::string_view lasting(std::string_view text);

}  // namespace tarnel_fe::opbar::verbs::reads
