// Queries that the hit testing, preview and presentation code fill; until they land each
// answers nothing.
#include "ombric_sketch/editor.hpp"

namespace ombric_sketch::editor {

using model::Vec2;

std::pair<std::vector<profile::Curve2>, std::vector<profile::Curve2>> Editor::gesture_curves() const { return {}; }

Framing Editor::framing() const { return {}; }

void Editor::place(const Anchor& /*at*/) {}

void Editor::finish_spline(bool /*closed*/) {}

}  // namespace ombric_sketch::editor
