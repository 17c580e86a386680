// The open sketch's own history: every change written as one named step (`note`), and ⌘Z and ⇧⌘Z
// stepping through those steps while the sketch is open (`history`). GUI thread only.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "tarnel_fe/fwd.hpp"

namespace tarnel_fe::sketch {

// The armed tools whose title names a step by itself.
inline constexpr std::array<std::string_view, 20> STEP_TOOLS{
    "Trim",          "Slot",           "Split",           "Extend",
    "Offset",        "Mirror",         "Polygon",         "Arc slot",
    "Rectangle",     "Sketch fillet",  "Move entities",   "Parallelogram",
    "Sketch chamfer", "Stretch entities", "Centre rectangle", "Centrepoint slot",
    "3-point rectangle", "Linear sketch pattern", "Circular sketch pattern", "3-point centre rectangle"};
// Names that keep their own word even when the change only added relations.
inline constexpr std::array<std::string_view, 7> KEPT_NAMES{"Fix",      "Unfix",      "Equal",       "Unlink",
                                                            "Vertical", "Horizontal", "Fully Define"};
// The most undo steps a sketch keeps; the oldest goes first.
inline constexpr std::size_t MAX_STEPS = 100;

// Writes what changed in the front document's open sketch since the last step as one step: the given
// name, else the armed tool's title, else words for what changed ("Line 3", "Delete 2 lines", a
// relation's words, "Drag"). Nothing without a change, while nudges are held only "Nudge", and while a
// chain of segments is under way only a named step (the chain is one step once it ends). Landings
// on model geometry become linked relations here, said on the status note.
void note(state::AppState& app, std::optional<std::string> name = std::nullopt);

// Undoes (or redoes) the open sketch's last step as a whole, with a notice offering the other way back;
// an empty history says there is nothing to step, or steps inside a value being typed. The window's own
// history is never touched.
void history(state::AppState& app, bool redo);

}  // namespace tarnel_fe::sketch
