// The interactive editor of one 3D sketch: the sketch being edited, its last solve, the undo history,
// the model faces its links lend the solver and the display unit. It draws nothing; the host loads a
// sketch into it and reads its state back.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ombric_sketch/sketch3d/linked/surface.hpp"
#include "ombric_sketch/sketch3d/model.hpp"
#include "ombric_sketch/solver.hpp"

namespace ombric_sketch::sketch3d::editor {

// Solve limits of every change and load.
inline constexpr std::size_t EDIT3_ITERATIONS = 100;
inline constexpr double EDIT3_TOLERANCE = 1e-7;

struct Editor3 {
  model::Sketch3 sketch;
  solver::SolveReport report;
  std::vector<model::Sketch3> undo;  // oldest first, no depth limit
  std::vector<model::Sketch3> redo;  // most recently undone last
  // Curved model faces the sketch's links follow, by link id; handed to every solve.
  std::map<std::uint64_t, std::shared_ptr<const linked::SurfaceRef>> surfaces;
  // Model points new points snap to.
  std::vector<model::Vec3> snap_points;
  // Why the last command could not be carried out.
  std::optional<std::string> message;
  double unit = 1.0;  // millimetres per display unit
  double step = 5.0;  // length step, millimetres
  // The base drawing plane: 0 XY, 1 YZ, 2 ZX.
  std::uint8_t base_plane = 0;

  // An empty sketch, solved once.
  static Editor3 new_();

  // Checks, solves and loads the sketch with an empty history; the check's sentence leaves the editor
  // as it was.
  std::expected<void, std::string> set_sketch(model::Sketch3 next);
  // Solves the sketch in place against the lent faces; the report replaces `report`.
  void solve();
  // One undo step when the sketch changed since `before`; the redo stack empties.
  void checkpoint(model::Sketch3 before);
};

}  // namespace ombric_sketch::sketch3d::editor
