// Assembly editing of the front tab: the engine of the tab in front, the picks that name placed parts, the
// one edit step every part edit goes through, and the part actions on it (suppress, rename, typed moves and
// drags, copy, paste, duplicate, delete, fix, hide, show and ungroup). GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/state/action_type.hpp"
#include "tarnel_fe/state/doc_id.hpp"
#include "tarnel_fe/state/part_action.hpp"

namespace tarnel_fe::state::asm_ {

using document::DocId;
using engine::asm_::AsmDoc;

// ---- the front assembly and its picks ----

// The engine of the front tab; none when it is not an assembly.
const AsmDoc* asm_(const AppState& state);
AsmDoc* asm_mut(AppState& state);
// The engine of the tab with that id; none when no assembly tab has it.
const AsmDoc* asm_of(const AppState& state, DocId id);
// "'Bracket'" for one part ("''" when the front assembly has no such part), else "3 parts".
std::string named(const AppState& state, std::span<const std::uint64_t> parts);
// The placed parts picked as a whole in the front tab, in the order of the facts.
std::vector<std::uint64_t> picked_occurrences(const AppState& state);
// Drops the front tab's part and mate picks that name nothing in the facts; other picks stay.
void prune_asm_selection(AppState& state);
// The parts that wear a freedom badge; none means every part.
std::optional<std::vector<std::uint64_t>> badged(const AppState& state);

// ---- the edit step ----

// Changes the working copy; an error sentence fails the edit.
using Operation = std::function<std::optional<std::string>(ombric_assembly::assembly::Assembly&)>;

// The operation on a copy of the front assembly, solved and committed as one step of its history under the
// label, with one undo step and the label as a notice; a failure is said and changes nothing. Nothing when
// the front tab is not an assembly; an edit that changes nothing records nothing.
void edit_asm(AppState& state, std::string label, const Operation& operation);
// One menu action on one placed part.
void asm_part(AppState& state, std::uint64_t part, const PartAction& action);

// ---- moving ----

// Coordinate 0..2 (X, Y, Z in mm) or 3..5 (Rx, Ry, Rz in degrees) of the part's placement set to the value.
void place_part(AppState& state, std::uint64_t part, std::uint8_t coordinate, double value);
// One phase of a pointer drag of a placed part.
void part_drag(AppState& state, const action::PartDragStep& phase);

// ---- copies and deletes ----

// Copy keeps the tab and the picked parts in `AppState::copied_parts`; paste duplicates those still placed.
void copy_parts(AppState& state);
void paste_parts(AppState& state);
void duplicate_parts(AppState& state, std::vector<std::uint64_t> parts);
void delete_parts(AppState& state, std::span<const std::uint64_t> parts);
// "Delete 'Bracket' (2 mates)": the label of deleting the parts of the front assembly.
std::string delete_label(const AppState& state, std::span<const std::uint64_t> parts);

// ---- holding and showing ----

// "Unfix" when every picked part is fixed, else "Fix".
std::string fix_word(const AppState& state);
void fix_selection(AppState& state);
void fix_parts(AppState& state, std::span<const std::uint64_t> parts, bool fix);
void show_parts(AppState& state, std::span<const std::uint64_t> parts, bool show);
// The group whose members are exactly the picks; none otherwise.
const ombric_assembly::model::Group* picked_group(const AppState& state);
void ungroup(AppState& state, std::uint64_t group);

// ---- in the window ----

// The action kinds of assembly editing; Undo and Redo during a drag end the drag.
bool handle(AppState& state, const action::Action& action);
// The history seams, the drag flag and the prompt's reading of the front assembly.
void install_editing(Seams& seams);

}  // namespace tarnel_fe::state::asm_
