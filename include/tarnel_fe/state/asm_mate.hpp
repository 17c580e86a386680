// The Mate command of an assembly tab: its record, the picks it takes from the tab's selection, the draft
// staged after every change, its prompt, Esc, undo and Done; settling a fight of a placed mate; Measure
// between picks on placed parts; and the bill of materials sheet. GUI thread only; the front tab always.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/engine/asm/mate.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/state/action_type.hpp"
#include "tarnel_fe/state/doc_id.hpp"
#include "tarnel_fe/state/document.hpp"

namespace tarnel_fe::state::asm_mate {

using document::DocId;
using engine::asm_::mate::MateDraft;
using engine::asm_::mate::MateView;
using engine::asm_::mate::Pick;

// The mate being made or edited, from `open_mate` to Done, cancel or the next open.
struct Mating {
  // Millimetres.
  std::optional<double> offset;
  // Radians.
  std::optional<double> angle;
  // Millimetres, or radians when the view says the mate is angular.
  std::optional<std::pair<double, double>> limits;
  MateView view;
  // The draft that gave `view`.
  std::optional<MateDraft> staged;
  std::vector<std::uint64_t> editing;
  // The offset exactly as typed, and the edited mate's value text when the command opened.
  std::optional<std::string> typed;
  std::optional<std::string> opened_text;
  DocId doc{};
  // Steps away from the likeliest reading; only grows while the command is open.
  std::uint64_t reading = 0;
  bool flip = false;
  // The answer to a fight: none yet, replace, or keep both with this one driven.
  engine::asm_::mate::WayOut choice = engine::asm_::mate::WayOut::None;
};

// ---- the command ----

// The record while Mate is armed on its own tab in front; null otherwise.
const Mating* mating(const AppState& state);
// The front tab's face, edge, point and plane picks on placed parts, in selection order.
std::vector<Pick> mate_picks(const AppState& state);
// The draft the record and picks make.
MateDraft draft_of(const Mating& mating, std::vector<Pick> picks);
void open_mate(AppState& state, std::vector<std::uint64_t> ids);
// Stages the draft when it differs from the one last staged.
void restage_mate(AppState& state);
void mate_action(AppState& state, const MateAction& action);
std::optional<std::string> mate_sentence(const AppState& state);
std::optional<std::string> mate_blocked(const AppState& state);
// "2 faces · Bracket, Pin".
std::optional<std::string> picks_readout(const AppState& state);
std::optional<std::string> suggested_mate(const AppState& state);
bool mate_esc(AppState& state);
void mate_undo(AppState& state, bool redo);
bool mate_cancel(AppState& state);
void mate_done(AppState& state, bool repeat);

// ---- finishing ----

// "Mate 'x'", "Edit mate 'x'", "Edit 3 mates", then " (replaces 'y')", " (replaces 2 mates)" or " (driven)".
std::string done_label(std::string_view words, std::size_t edited, engine::asm_::mate::WayOut choice,
                       std::span<const std::string> removed);
// The value text Done hands to the commit: a changed typed text, or a field's offset as the shortest decimal
// that reads back to it when the mate had a text; none when nothing changed.
std::optional<std::string> value_text(const Mating& mating);
// Settles a fight of the placed mate: the mates it fights removed, or it made driven; one step.
void resolve(AppState& state, std::uint64_t mate, bool replace);
// The poll's housekeeping: a record whose tab or command went is dropped with its staged mate; the draft is
// staged again when it changed; mate previews past their time go.
void poll_mate(AppState& state);

// ---- measuring ----

void asm_measure(AppState& state, bool on);
void measure_pick(AppState& state, document::Item item);
bool measure_esc(AppState& state);
bool measuring(const AppState& state);
std::optional<std::expected<engine::asm_::AsmDoc::Measured, std::string>> asm_measured(const AppState& state);

// ---- the bill of materials ----

void show_bom(AppState& state);

// ---- in the window ----

// Mate's and Measure's kinds, and the selection while either is open; false for the others.
bool handle(AppState& state, const action::Action& action);
// The prompt, readout and suggestion seams, and Mate's, Measure's and the bill's share of the command engine.
void install(Seams& seams);

}  // namespace tarnel_fe::state::asm_mate
