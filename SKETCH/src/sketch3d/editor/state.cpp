// Loading, solving and the history of the 3D sketch editor, its refresh and the evaluation of typed values.
#include <utility>

#include "ombric_sketch/sketch3d/editor.hpp"
#include "ombric_sketch/sketch3d/solve.hpp"
#include "ombric_sketch/value.hpp"
#include "sketch3d/editor/handlers.hpp"

namespace ombric_sketch::sketch3d::editor {

std::expected<double, std::string> evaluate_in(std::string_view text, bool angle, double unit) {
  // No names are known here, so a typed parameter name finds no value; a caller that has
  // parameters supplies its own evaluator.
  const value::ParameterLookup none = [](std::string_view) -> std::optional<double> { return std::nullopt; };
  return value::evaluate_in(text, angle ? value::DimensionKind::Angle : value::DimensionKind::Length, none, unit);
}

Editor3 Editor3::new_() {
  Editor3 out;
  // The first solve gives report the state of the empty sketch, so controls() can read it before
  // any edit.
  out.solve();
  return out;
}

std::expected<void, std::string> Editor3::set_sketch(model::Sketch3 next) {
  // Validation precedes every change, so a refused sketch leaves the editor as it was.
  if (auto valid = next.validate(); !valid) return std::unexpected(std::move(valid.error()));
  sketch = std::move(next);
  solve();
  // The stored steps belong to the sketch just replaced; undoing into them would bring that one
  // back.
  undo.clear();
  redo.clear();
  reset_gesture();
  selection.clear();
  hover.reset();
  refresh();
  return {};
}

// The sketch passed in is itself given to the solver, so a caller that may reject the result keeps
// its own copy, as try_add() does.
solver::SolveReport Editor3::solve_copy(model::Sketch3& s) const {
  return solve::solve3_with(s, lent_faces3(*this), EDIT3_ITERATIONS, EDIT3_TOLERANCE);
}

void Editor3::solve() { report = solve_copy(sketch); }

void Editor3::checkpoint(model::Sketch3 before) {
  // Called after the edit with the sketch from before it. An edit that changed nothing adds no
  // undo step and keeps the redo steps.
  if (before == sketch) return;
  undo.push_back(std::move(before));
  redo.clear();
}

void Editor3::refresh() {
  Paint3 paint = paint_layers();
  // The revision rises only when the polylines differ, so an equal revision means the same
  // drawing.
  if (paint.polylines == polylines) return;
  polylines = std::move(paint.polylines);
  ++revision;
}

void Editor3::reset_gesture() {
  start.reset();
  points.clear();
  last_curve.reset();
  drag.reset();
  dimension_entry.reset();
}

Vec3 Editor3::position(const Target3& target) const {
  if (const auto* p = std::get_if<Target3::Position>(&target.kind)) return p->at;
  const Vec3* stored = sketch.points.get(std::get<Target3::Point>(target.kind).id);
  // A point that is gone reads as the origin, so callers always get finite coordinates but cannot
  // tell the two apart.
  return stored != nullptr ? *stored : Vec3{};
}

std::expected<double, std::string> Editor3::evaluate(std::string_view text, bool angle) const {
  // Both the holder and the function inside it must be set before the call.
  if (evaluator && *evaluator) return (*evaluator)(text, angle);
  return evaluate_in(text, angle, unit);
}

}  // namespace ombric_sketch::sketch3d::editor
