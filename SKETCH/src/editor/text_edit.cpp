// Text entities added and changed as checked undo steps, and the text-and-line selection.
#include <string>

#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/font.hpp"

namespace ombric_sketch::editor {

using model::Entity;
using model::Sketch;

// Adds and rewrites text entities through edit(), so the change runs on the working sketch handed
// to the callback and a refusal reaches the caller as an error. Adding a text then selects it
// alone, while a failed add returns before the selection is touched. The query at the end reads
// that same selection and recognises one text together with one line.
std::expected<std::uint64_t, std::string> Editor::add_text(std::string_view text, std::string_view font_name,
                                                           const font::Font& font, double x, double y, double angle,
                                                           double height) {
  auto added = edit([&](Sketch& work) { return work.add_text(text, font_name, font, x, y, angle, height); });
  if (!added) return added;
  selection = {Selection::entity(*added)};
  return added;
}

std::expected<void, std::string> Editor::set_text(std::uint64_t id, std::string_view text,
                                                  std::string_view font_name, const font::Font& font, double height) {
  return edit([&](Sketch& work) { return work.set_text(id, text, font_name, font, height); });
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> Editor::text_and_line() const {
  // Selected items that are not entities drop out here, so a text, a line and a point still
  // qualify. The result is text first, line second, whichever was picked first.
  const std::vector<std::uint64_t> ids = selected_entities(selection);
  if (ids.size() != 2) return std::nullopt;
  const auto is_text = [&](std::uint64_t id) {
    const Entity* e = sketch.entities.get(id);
    return e != nullptr && e->as<Entity::Text>() != nullptr;
  };
  const auto is_line = [&](std::uint64_t id) { return sketch.line(id).has_value(); };
  if (is_text(ids[0]) && is_line(ids[1])) return std::pair{ids[0], ids[1]};
  if (is_text(ids[1]) && is_line(ids[0])) return std::pair{ids[1], ids[0]};
  return std::nullopt;
}

}  // namespace ombric_sketch::editor
