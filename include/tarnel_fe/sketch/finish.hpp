// Finishing the open sketch: joining a sketch into its part (a new Sketch feature, or the changed sketch of
// an existing one, with its parameter edits, links and the regions its users lose), the finish as one step
// of the window's history with its message, whether Done is held back, and the sketch just finished.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ombric_part/feature/placement.hpp"
#include "ombric_part/feature/values.hpp"
#include "ombric_part/params.hpp"
#include "ombric_sketch/model.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/state/doc_id.hpp"

namespace tarnel_fe::sketch {

// Solve limits and the region tolerance of a finished sketch.
inline constexpr std::size_t JOIN_ITERATIONS = 100;
inline constexpr double JOIN_TOLERANCE = 1e-7;
inline constexpr double REGION_TOLERANCE = 1e-6;

// What a join writes: the edited feature (none for a new sketch), its name, sketch and placement, the links
// the session made and its pending parameter edits (applied in name order).
struct Joined {
  std::optional<std::uint64_t> edited;
  std::string name;
  ombric_sketch::model::Sketch sketch;
  ombric_part::feature::Placement placement;
  std::vector<ombric_part::feature::Link> links;
  ombric_part::params::Params params;
};

// Writes the sketch into the part as one undo step and answers the sketch feature's id; all or nothing:
// on a refusal the part's state, history and revision are as they were. Refusals: a parameter's own
// sentence, "no feature #N", "feature #N is not a sketch", "Linked flag references missing geometry", the
// linked-geometry guard's, "sketch does not solve: <status>".
std::expected<std::uint64_t, std::string> join(ombric_part::part::Part& part, Joined joined);

// The number of closed regions the sketch makes; 0 when they cannot be found.
std::size_t regions_in(const ombric_sketch::model::Sketch& sketch);

// Finishes the open sketch of the front tab into its design as one window step, closes it and says what
// happened and what comes next on the status note; a refusal is a notice and keeps the sketch open. False
// when no sketch was open.
bool finish(state::AppState& app);

// Whether Done may finish the open sketch.
struct Blocked {
  enum class Is : std::uint8_t { NoSketch = 0, Free = 1, Held = 2 };
  Is is = Is::NoSketch;
  // Why it is held: " has relations that conflict · …", " doesn't solve · …", " is empty · …" after its name.
  std::string why;

  friend bool operator==(const Blocked&, const Blocked&) = default;
};
Blocked blocked(const state::AppState& app);

// Whether the sketch feature is the one just finished in the front tab with nothing done since, and makes
// a closed region; the record is used up by the question.
bool just_finished(state::AppState& app, std::uint64_t feature);

// The tab's part with its open sketch joined into a copy, for saving; none when nothing is drawn in it,
// when a new sketch is empty, or when the join is refused.
std::shared_ptr<const ombric_part::part::Part> with_drawn(const state::AppState& app, state::document::DocId doc);

}  // namespace tarnel_fe::sketch
