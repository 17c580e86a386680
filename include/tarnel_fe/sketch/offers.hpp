// The ways out offered for a sketch that does not solve: each fix the solver finds worded for the user with
// how far the geometry would move, the open sketch's offers kept until its design or sketch changes, and
// applying an offer to the open sketch or to a finished sketch of the design as one step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ombric_sketch/fix.hpp"
#include "ombric_sketch/model.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/state/doc_id.hpp"

namespace tarnel_fe::sketch {

// Solve limits and the most offers a sketch gets.
inline constexpr std::size_t FIX_COUNT = 3;
inline constexpr std::size_t FIX_ITERATIONS = 100;
inline constexpr double FIX_TOLERANCE = 1e-7;

// One way out: what it does in words, the fix itself, and "moves {reading}" when a point moves at all.
struct FixOffer {
  std::string label;
  ombric_sketch::fix::Fix fix;
  std::optional<std::string> moves_text;

  friend bool operator==(const FixOffer&, const FixOffer&) = default;
};

// The open sketch's offers with what they were computed for: the document, its design's generation and the
// session's sketch.
struct FixCache {
  state::document::DocId doc;
  std::uint64_t generation = 0;
  ombric_sketch::model::Sketch sketch;
  std::vector<FixOffer> offers;
};

// A relation or dimension in words: "Radius R5 mm", "Angle 30°", "Horizontal"; empty for an id that is
// neither. Values are read in the current unit, angles in positive degrees.
std::string fix_words(const ombric_sketch::model::Sketch& sketch, std::uint64_t id);
// The solver's first three fixes of the sketch, in its order, worded: removals first, then dimensions made
// driven, joined by " · ".
std::vector<FixOffer> fixes_of(const ombric_sketch::model::Sketch& sketch);
// Removes the fix's relations and dimensions, then makes its dimensions driven; ids already gone are skipped.
void apply_fix(ombric_sketch::model::Sketch& sketch, const ombric_sketch::fix::Fix& fix);

// The offers of the front document's open 2D sketch as its design would rebuild it; empty without an open
// sketch or a design. Kept until the design's generation or the session's sketch changes.
std::vector<FixOffer> open_fixes(const state::AppState& app);
// Applies the open sketch's offer at the index as one named step ("Fix: Remove Horizontal"); an index past
// the offers does nothing, a refusal is a notice and leaves the sketch as it was.
void fix_open(state::AppState& app, std::size_t index);
// Applies the offer at the index to a finished sketch feature of the front design as one window step, and
// says so on the status note; nothing for an index past its offers or a feature that is no sketch.
void fix_finished(state::AppState& app, std::uint64_t feature, std::size_t index);

}  // namespace tarnel_fe::sketch
