// Loading, solving and the history of the 3D sketch editor.
#include "ombric_sketch/sketch3d/editor.hpp"

#include <utility>

#include "ombric_sketch/sketch3d/solve.hpp"

namespace ombric_sketch::sketch3d::editor {

// Loads, solves and records history for the 3D editor: a loaded sketch is validated before
// anything is replaced, then solved with both history stacks emptied, while edits hand checkpoint
// the state they started from.
Editor3 Editor3::new_() {
  Editor3 out;
  out.solve();
  return out;
}

std::expected<void, std::string> Editor3::set_sketch(model::Sketch3 next) {
  if (auto valid = next.validate(); !valid) return std::unexpected(std::move(valid.error()));
  sketch = std::move(next);
  solve();
  undo.clear();
  redo.clear();
  return {};
}

void Editor3::solve() {
  const solve::Faces faces = [this](std::uint64_t link) -> const linked::SurfaceRef* {
    const auto found = surfaces.find(link);
    return found == surfaces.end() ? nullptr : found->second.get();
  };
  report = solve::solve3_with(sketch, faces, EDIT3_ITERATIONS, EDIT3_TOLERANCE);
}

void Editor3::checkpoint(model::Sketch3 before) {
  // An edit that changed nothing adds no undo step and leaves Redo available.
  if (before == sketch) return;
  undo.push_back(std::move(before));
  redo.clear();
}

}  // namespace ombric_sketch::sketch3d::editor
