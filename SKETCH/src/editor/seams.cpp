// Queries that the hit testing, pick slot, preview and presentation code fill; until they land each
// answers nothing.
#include "ombric_sketch/editor.hpp"

namespace ombric_sketch::editor {

using model::Vec2;

void Editor::start_slots() {}

std::vector<Selection> Editor::allowed_at(double /*x*/, double /*y*/) const { return {}; }

std::optional<Selection> Editor::offset_repick(double /*x*/, double /*y*/) const { return std::nullopt; }

void Editor::sync_selection() {}

std::pair<std::vector<profile::Curve2>, std::vector<profile::Curve2>> Editor::gesture_curves() const { return {}; }

Framing Editor::framing() const { return {}; }

void Editor::place(const Anchor& /*at*/) {}

void Editor::finish_spline(bool /*closed*/) {}

void Editor::press_input(Vec2 /*at*/) {}

void Editor::move_input(Vec2 /*at*/) {}

void Editor::release_input() {}

void Editor::key_binding(const InputEvent::Key& /*key*/) {}

}  // namespace ombric_sketch::editor
