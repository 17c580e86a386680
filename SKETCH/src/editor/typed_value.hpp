// Reading a typed dimension text with the editor's value evaluator.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "editor/entry_text.hpp"
#include "ombric_sketch/editor.hpp"

namespace ombric_sketch::editor {

// The text's value in mm, or degrees for an angle; without an evaluator the text is read with no named
// values.
inline std::expected<double, std::string> typed_value_of(const Editor& editor, std::string_view text, bool angle) {
  const value::DimensionKind kind = angle ? value::DimensionKind::Angle : value::DimensionKind::Length;
  if (editor.evaluator) return (*editor.evaluator)(text, kind);
  return value::evaluate(text, kind, [](std::string_view) { return std::optional<double>(); });
}

}  // namespace ombric_sketch::editor
