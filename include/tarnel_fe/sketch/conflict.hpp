// A typed dimension value the open sketch refuses because something already sets that size: what sets it,
// the one way out it offers, and the reason part of any editor refusal; then settling such a dimension,
// the Constraints… command, the name of the dimension being typed and the picture calibration prompt.
// Computed afresh when asked, never stored. GUI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnel_fe/fwd.hpp"

namespace tarnel_fe::sketch {

// The choices a conflict offers, by number: keep the dimension driven, take the alternative, leave it out.
inline constexpr int MAKE_DRIVEN = 0;
inline constexpr int ALTERNATIVE = 1;
inline constexpr int LEAVE_OUT = 2;

// Two lines about a refused typed dimension and its way out: a feasible value (`use_value`, rounded to the
// last decimal shown, with `can_use`) or a relation or dimension it could replace (`replace_name`).
struct Conflict {
  bool can_use = false;
  double use_value = 0.0;
  std::string headline;
  std::string why;
  std::vector<std::uint64_t> fighting;
  std::uint64_t replace_id = 0;
  std::optional<std::string> replace_name;
  std::string_view unit = "mm";

  // "Replace {name}", else "Use {reading}", with its choice number; none when neither is offered.
  std::optional<std::pair<std::string, int>> alternative() const;

  friend bool operator==(const Conflict&, const Conflict&) = default;
};

// The conflict of the editor's open dimension entry; none without an entry refused as already set or as
// conflicting with the other relations. `sketch` is the sketch's display name.
std::optional<Conflict> conflict(const ombric_sketch::editor::Editor& editor, std::string_view sketch);

// The trimmed text after the first " rejected:", else after the first " refused:"; none without either.
std::optional<std::string> rejected(std::string_view message);

// The step a conflict rounds its feasible value to: 0.1 for degrees, else the last decimal of the unit.
double reading_step(std::string_view unit);
// The feasible value rounded down (or up) to a whole number of steps; a quotient within 1e-9 of a whole
// number counts as whole.
double step_round(double value, double step, bool down);

// Settles the open entry's conflict by the choice: (left out, message), or none when the choice says
// nothing itself or there is no conflict or no named entry.
std::optional<std::pair<bool, std::string>> choose(ombric_core::sketch_mode::SketchSession& session, int choice,
                                                   std::string_view sketch);

// Constraints…: lists the open sketch's relations in its card, or says it has none.
void show_constraints(state::AppState& app);

// The name of the dimension whose value is being typed; empty without an entry or a name.
std::string entry_name(const ombric_core::sketch_mode::SketchSession& session);

// What Calibrate picture asks for next.
std::string calibrate_prompt(const ombric_sketch::editor::Editor& editor);

// The display name of the front document's open sketch ("Sketch 2"); empty without a document.
std::string sketch_name(const state::AppState& app);

}  // namespace tarnel_fe::sketch
