// The name table of a sketch's step boundary.
#include "tarnel_fe/sketch/steps.hpp"

#include <utility>

#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/model.hpp"
#include "tarnel_fe/sketch/dimension_names.hpp"
#include "tarnel_fe/sketch/names.hpp"
#include "tarnel_fe/sketch/readings.hpp"

namespace tarnel_fe::sketch {

Names Names::of(const ombric_sketch::editor::Editor& editor) {
  Names out;
  const auto labels = ordinals(editor);
  for (std::size_t i = 0; i < labels.ids.size(); ++i)
    out.curves.emplace_hint(out.curves.end(), labels.ids[i], labels.values[i]);
  const auto& sketch = editor.sketch;
  std::map<std::uint64_t, std::string> dimension_names;
  for (auto& [id, name] : props::names_in(sketch, sketch.constraints.ids)) {
    if (id) dimension_names.emplace(*id, std::move(name));
  }
  for (const std::uint64_t id : sketch.constraints.ids) {
    if (const auto named = dimension_names.find(id); named != dimension_names.end()) {
      if (auto words = reading_named(editor, id, named->second)) {
        out.entries.emplace_hint(out.entries.end(), id, std::move(*words));
        continue;
      }
    }
    if (auto info = sketch.relation_in(id, 1.0)) {
      out.entries.emplace_hint(out.entries.end(), id, std::move(info->sentence));
      out.relations.insert(out.relations.end(), id);
    }
  }
  return out;
}

}  // namespace tarnel_fe::sketch
