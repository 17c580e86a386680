// Geometry brought into a sketch or mended without drawing: closing the gaps of a finished sketch, showing
// a sketch's open ends, copying a curve of another sketch and projecting model edges or a face's outline
// into the open sketch, and why Project cannot run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ombric_part/feature/values.hpp"
#include "tarnel_fe/fwd.hpp"

namespace tarnel_fe::sketch {

// Why Project cannot run with nothing to project from.
inline constexpr std::string_view NO_SOLID = "Needs a solid to project from \u00b7 none yet";

// Closes the small gaps of a finished sketch feature of the front design as one window step, without
// opening it; the status note says what the editor did.
void close_gaps(state::AppState& app, std::uint64_t feature);
// Re-opens the sketch feature with its open ends marked.
void show_open_ends(state::AppState& app, std::uint64_t feature);
// Copies the curve at that index of the open session's other sketches' curves as fixed construction, one
// step named "Project".
void copy_other(state::AppState& app, std::size_t index);
// Projects the model edge or face into the open sketch as linked construction, one step named "Project";
// with Dimension armed the first curve made becomes the dimension's next item.
void project(state::AppState& app, const ombric_part::feature::LinkSource& source);
// Why Project cannot run now; none when it can or when no sketch is open.
std::optional<std::string> project_reason(const state::AppState& app);

}  // namespace tarnel_fe::sketch
