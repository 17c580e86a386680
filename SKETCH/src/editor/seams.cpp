// Queries that the hit testing, pick slot and presentation code fill; until they land each
// answers nothing.
#include "ombric_sketch/editor.hpp"

namespace ombric_sketch::editor {

void Editor::start_slots() {}

std::vector<Selection> Editor::allowed_at(double /*x*/, double /*y*/) const { return {}; }

std::optional<Selection> Editor::offset_repick(double /*x*/, double /*y*/) const { return std::nullopt; }

void Editor::sync_selection() {}

}  // namespace ombric_sketch::editor
