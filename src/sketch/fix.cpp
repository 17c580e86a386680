// Fix and Unfix of picked points.
#include "tarnel_fe/sketch/fix.hpp"

#include <algorithm>
#include <utility>

#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/freedom.hpp"
#include "tarnel_fe/sketch/io.hpp"

namespace tarnel_fe::sketch {

namespace {

// A point the last solve left no motion; unlisted points can move.
bool held(const ombric_sketch::editor::Editor& editor, std::uint64_t point) {
  const auto* freedom = editor.report.analysis.points.get(point);
  return freedom != nullptr &&
         (freedom->state == ombric_sketch::freedom::FreedomState::Fixed || freedom->dof == std::optional<std::size_t>(0));
}

}  // namespace


// A point pick gives itself and an entity pick gives all the points of the entity. The list comes
// out sorted and without repeats, which fixes_on needs for its search.
std::vector<std::uint64_t> fix_points(const ombric_sketch::editor::Editor& editor) {
  const auto& sketch = editor.sketch;
  std::vector<std::uint64_t> out;
  for (const auto& pick : editor.selection) {
    if (pick.is_point()) {
      out.push_back(pick.id);
    } else if (const auto* entity = sketch.entities.get(pick.id)) {
      for (const std::uint64_t p : entity->points()) out.push_back(p);
    }
  }
  // Id 0 and linked points are dropped; a selection made of nothing else ends as an empty list,
  // and fix_verb then offers no verb.
  std::erase_if(out, [&](std::uint64_t p) { return p == 0 || sketch.is_linked_point(p); });
  // Two picked lines that share point 7 list it twice. unique removes neighbours only, so without
  // the sort 7 could stay twice and be given two Fixed constraints.
  std::ranges::sort(out);
  out.erase(std::ranges::unique(out).begin(), out.end());
  return out;
}

// The points must be sorted, since each Fixed constraint looks its point up by binary search.
std::vector<std::uint64_t> fixes_on(const ombric_sketch::model::Sketch& sketch, std::span<const std::uint64_t> points) {
  std::vector<std::uint64_t> out;
  for (const auto& [id, c] : sketch.constraints) {
    const auto* fixed = c.as<ombric_sketch::model::Constraint::Fixed>();
    if (fixed != nullptr && std::ranges::binary_search(points, fixed->point)) out.push_back(id);
  }
  return out;
}

std::optional<SketchVerb> fix_verb(const ombric_sketch::editor::Editor& editor) {
  const std::vector<std::uint64_t> points = fix_points(editor);
  if (points.empty()) return std::nullopt;
  const auto verb = [](std::string label, std::optional<std::string> why) {
    return SketchVerb{.why = std::move(why), .key = std::string("K"), .label = std::move(label)};
  };
  // One fixed point among the picks is enough for "Unfix", so a mixed selection is released first
  // and can then be fixed as a whole.
  if (!fixes_on(editor.sketch, points).empty()) return verb("Unfix", std::nullopt);
  if (std::ranges::any_of(points, [&](std::uint64_t p) { return !held(editor, p); })) return verb("Fix", std::nullopt);
  return verb("Fix", std::string(NOTHING_MOVES));
}

std::expected<void, std::string> fix_selection(ombric_sketch::editor::Editor& editor, bool fix) {
  // 1.
  const std::vector<std::uint64_t> points = fix_points(editor);
  // An empty analysis says nothing about motion, so every picked point then counts as movable.
  const bool known = !editor.report.analysis.points.empty();
  std::vector<std::uint64_t> movable;
  for (const std::uint64_t p : points) {
    if (!known || !held(editor, p)) movable.push_back(p);
  }
  // Collected before the edit; the ids also hold inside the change, because transact hands it a
  // copy of this same sketch.
  const std::vector<std::uint64_t> fixed = fixes_on(editor.sketch, points);
  // 2.
  auto picks = editor.selection;
  // 3-8.
  auto done = io::transact(
      editor,
      [&](ombric_sketch::model::Sketch& after) -> std::expected<void, std::string> {
        if (!fix) {
          for (const std::uint64_t id : fixed) static_cast<void>(after.remove_constraint(id));
          return {};
        }
        for (const std::uint64_t p : movable) {
          const auto at = after.point(p);
          if (!at) return std::unexpected(std::string("a point the sketch no longer has"));
          // The point is pinned where it stands now. An error here leaves the editor's sketch as
          // it was, since only the copy has been changed.
          if (auto added = after.add_constraint(ombric_sketch::model::Constraint::Fixed{.point = p, .x = at->x, .y = at->y}); !added) {
            return std::unexpected(std::move(added.error()));
          }
        }
        return {};
      },
      false);
  // 9.
  editor.selection = std::move(picks);
  // The picks are back in place after a failure as well, so the same points can be tried again.
  return done;
}

}  // namespace tarnel_fe::sketch
