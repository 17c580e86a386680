// Handlers that the press, drag and key-binding code fill; until they land each does nothing.
#include "ombric_sketch/editor.hpp"

namespace ombric_sketch::editor {

using model::Vec2;

void Editor::press_input(Vec2 /*at*/) {}

void Editor::move_input(Vec2 /*at*/) {}

void Editor::release_input() {}

void Editor::key_binding(const InputEvent::Key& /*key*/) {}

}  // namespace ombric_sketch::editor
