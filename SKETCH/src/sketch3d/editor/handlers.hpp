// What the 3D sketch editor's input dispatch hands on: the press of a drawing or editing tool and a key, and
// the model faces every solve borrows.
#pragma once

#include "ombric_sketch/editor/input.hpp"
#include "ombric_sketch/sketch3d/editor.hpp"
#include "ombric_sketch/sketch3d/solve.hpp"

namespace ombric_sketch::sketch3d::editor {

// The editor's lent faces by link id; the editor must outlive the answer.
inline solve::Faces lent_faces3(const Editor3& e) {
  return [&e](std::uint64_t link) -> const linked::SurfaceRef* {
    const auto found = e.surfaces.find(link);
    return found == e.surfaces.end() ? nullptr : found->second.get();
  };
}

// The press of every tool but Select at (x, y).
void tool_press3(Editor3& e, double x, double y);
// A key, with or without an open dimension entry.
void key_press3(Editor3& e, const ombric_sketch::editor::InputEvent::Key& key);

}  // namespace ombric_sketch::sketch3d::editor
