// What the open sketch's editor is in the middle of.
#include "tarnel_fe/sketch/keys.hpp"

#include <algorithm>

#include "ombric_sketch/editor.hpp"

namespace tarnel_fe::sketch::keys {

Busy Busy::of(const ombric_sketch::editor::Editor& editor) {
  const auto input = editor.draw_input();
  const bool entry = editor.dimension_entry().has_value();
  const bool chain = editor.chain.has_value();
  const bool text = input && !input->text.empty();
  const bool locked =
      input && std::ranges::any_of(input->entries, [](const auto& field) { return field.locked; });
  const bool point = editor.tool == ombric_sketch::editor::Tool::Point;
  return Busy{
      .typing = entry || text,
      .fields = (input && (text || locked || !point)) || chain,
      .drawing = text || locked || chain,
  };
}

}  // namespace tarnel_fe::sketch::keys
