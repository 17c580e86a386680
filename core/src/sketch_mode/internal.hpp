// The end of every edit a sketch session makes on a copy of the working sketch.
#pragma once

#include <expected>
#include <string>

#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/solver.hpp"

namespace ombric_core::sketch_mode::detail {

// Re-anchors the labels, solves the copy and puts the points the edit made or moved back where it put
// them; the solve's report, or its message when it does not solve.
std::expected<ombric_sketch::solver::SolveReport, std::string> settle_copy(const ombric_sketch::model::Sketch& before,
                                                                           ombric_sketch::model::Sketch& after);
// The settled copy becomes the editor's sketch as one undo step when it differs; its report replaces the
// editor's in any case.
void take_edit(ombric_sketch::editor::Editor& editor, ombric_sketch::model::Sketch after,
               ombric_sketch::solver::SolveReport report);

}  // namespace ombric_core::sketch_mode::detail
