// Removing one relation or dimension, and switching the selected curves between construction and profile
// geometry; both checked edits of the editor.
#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ombric_sketch/editor.hpp"

namespace ombric_sketch::editor {

using model::Sketch;

// Both methods pass their change as a function to edit(), which gives it a working sketch, and an
// error returned from that function is how they report an unknown id.
std::expected<void, std::string> Editor::remove_constraint(std::uint64_t id) {
  return edit([id](Sketch& work) -> std::expected<void, std::string> {
    if (!work.remove_constraint(id)) return std::unexpected(fmt::format("Unknown constraint {}", id));
    return {};
  });
}

std::expected<void, std::string> Editor::toggle_construction() {
  const std::vector<std::uint64_t> curves = selected_entities(selection);
  if (curves.empty()) return std::unexpected(std::string("Select geometry first"));
  // A mixed selection goes to construction as a whole: two construction curves and one profile
  // curve all become construction, and the next call turns all three back.
  const bool make = std::ranges::any_of(curves, [&](std::uint64_t id) { return !sketch.construction.contains(id); });
  auto done = edit([&](Sketch& work) -> std::expected<void, std::string> {
    for (const std::uint64_t id : curves) {
      if (!work.entities.contains(id)) return std::unexpected(std::string("Unknown entity"));
      if (make) {
        work.construction.insert(id);
      } else {
        work.construction.erase(id);
      }
    }
    return {};
  });
  if (!done) return done;
  // Reached only after the edit succeeded; the selection is rebuilt from the curves alone, so
  // selected points drop out.
  selection.clear();
  for (const std::uint64_t id : curves) selection.push_back(Selection::entity(id));
  status = make ? "Construction geometry: excluded from profile export" : "Profile geometry";
  return {};
}

}  // namespace ombric_sketch::editor
