// Helpers of the sketch editor tests: an editor over a given sketch and its canvas paint list.
#pragma once

#include <utility>
#include <vector>

#include "ombric_sketch/editor.hpp"

namespace ombric_sketch::testing {

// A new editor holding the sketch, solved, with the selection and an empty history.
inline editor::Editor editor_over(model::Sketch s, std::vector<editor::Selection> selected = {}) {
  editor::Editor e = editor::Editor::new_();
  e.sketch = std::move(s);
  e.report = solver::solve(e.sketch, editor::EDIT_ITERATIONS, editor::EDIT_TOLERANCE);
  e.selection = std::move(selected);
  return e;
}

// The editor's canvas paint list, coordinates in canvas pixels.
inline std::vector<editor::Paint> painted(const editor::Editor& e) {
  editor::Layers layers;
  e.paint_canvas(layers);
  return layers.paints;
}

// Key events: a named key, or a character, with modifiers.
inline editor::InputEvent key_event(editor::KeyCode::Named k, editor::Modifiers m = {}) {
  return {editor::InputEvent::Key{m, editor::KeyCode::named(k)}};
}
inline editor::InputEvent char_event(char32_t c, editor::Modifiers m = {}) {
  return {editor::InputEvent::Key{m, editor::KeyCode::character(c)}};
}

}  // namespace ombric_sketch::testing
