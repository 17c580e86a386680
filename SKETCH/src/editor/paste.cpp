// The editor's clipboard: copying the selection as a fragment, pasting it centred on the snapped pointer,
// placing block instances, and deleting the selection or the focused relation.
#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/group.hpp"
#include "ombric_sketch/transform.hpp"

namespace ombric_sketch::editor {

using model::Sketch;
using model::Vec2;

namespace {

// The middle of the box around the fragment's stored points.
Vec2 paste_centre(const Sketch& fragment) {
  // The centre is that of the bounding box, not the average of the points: points at (0,0), (1,0)
  // and (10,4) give (5,2). With no points the bounds below would stay infinite with opposite signs
  // and their sum would be NaN, so that case returns early.
  if (fragment.points.empty()) return {};
  Vec2 lo{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  Vec2 hi{-lo.x, -lo.y};
  for (const Vec2& p : fragment.points.values) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
  }
  return {(lo.x + hi.x) / 2.0, (lo.y + hi.y) / 2.0};
}

}  // namespace

// Only a successful copy replaces the clipboard. When the sketch refuses to build the fragment,
// its message goes to the status line and the earlier clipboard content stays available.
bool Editor::copy_selection() {
  const std::vector<std::uint64_t> ids = selected_entities(selection);
  std::expected<Sketch, std::string> fragment = sketch.fragment(ids);
  if (!fragment) {
    status = std::move(fragment.error());
    return false;
  }
  // The count has to be read before the next line moves the fragment away.
  status = fmt::format("Copied {} entities. Cmd+V pastes at the pointer.", fragment->entities.size());
  clipboard = std::move(*fragment);
  return true;
}

// This only arms the paste: paste_preview then draws it under the pointer and place_paste commits
// it. The flag is set after cancel_gesture, so nothing the cancellation resets can switch the mode
// off again.
void Editor::start_paste() {
  if (!clipboard) {
    status = "Nothing to paste: copy geometry first.";
    return;
  }
  cancel_gesture();
  pasting = true;
  status = "Click to place the pasted geometry. Esc cancels.";
}

std::vector<profile::Curve2> Editor::paste_preview() const {
  if (!clipboard || !pasting) return {};
  // With the fragment's centre at (5,2) and the snapped pointer at (20,10), each pasted point
  // shifts by (15,8). place_paste uses the same formula, so the preview lands where the click will
  // put the geometry.
  const Vec2 by = anchor(pointer.x, pointer.y).at - paste_centre(*clipboard);
  // The paste runs on a throwaway copy, which keeps this method const. The new entity ids exist
  // only in that copy, so their curves must be read from it and not from the sketch.
  Sketch scratch = sketch;
  const auto pasted = scratch.paste(*clipboard, by.x, by.y);
  if (!pasted) return {};
  std::vector<profile::Curve2> out;
  out.reserve(pasted->entities.size());
  for (const std::uint64_t id : pasted->entities) {
    if (std::optional<profile::Curve2> curve = scratch.curve(id)) out.push_back(std::move(*curve));
  }
  return out;
}

void Editor::place_paste(double x, double y) {
  if (!clipboard) return;
  const Vec2 by = anchor(x, y).at - paste_centre(*clipboard);
  pasting = false;
  cancel_gesture();
  std::vector<std::uint64_t> pasted;
  // The new ids leave the lambda through the captured vector and are read only after the edit
  // succeeds. The clipboard is not consumed, so the same fragment can be placed again.
  const std::expected<void, std::string> done = edit([&](Sketch& work) -> std::expected<void, std::string> {
    auto made = work.paste(*clipboard, by.x, by.y);
    if (!made) return std::unexpected(std::move(made.error()));
    pasted = std::move(made->entities);
    return {};
  });
  if (!done) {
    status = "Paste rejected: " + done.error();
    return;
  }
  selection.clear();
  for (const std::uint64_t id : pasted) selection.push_back(Selection::entity(id));
  status = "Pasted. Cmd+V pastes another copy.";
}

void Editor::place_block(std::uint64_t block, double x, double y) {
  const Vec2 at = anchor(x, y).at;
  cancel_gesture();
  std::uint64_t group = 0;
  const std::expected<void, std::string> done = edit([&](Sketch& work) -> std::expected<void, std::string> {
    auto made = work.insert_block(block, at.x, at.y);
    if (!made) return std::unexpected(std::move(made.error()));
    group = *made;
    return {};
  });
  if (!done) {
    status = "Insert Block: " + done.error();
    return;
  }
  selection.clear();
  // The members are looked up in the sketch once the edit has been accepted. If the group is not
  // found there, the selection simply stays empty.
  if (const group::Group* g = sketch.groups.get(group)) {
    for (const std::uint64_t id : g->members) selection.push_back(Selection::entity(id));
  }
  status = "Block inserted.";
}

void Editor::delete_selection() {
  // A focused relation takes precedence: only it is removed and the selected geometry survives.
  // The exchange clears the focus in the same step, whether or not the removal succeeds.
  if (const std::optional<std::uint64_t> constraint = std::exchange(focus, std::nullopt)) {
    refusal.reset();
    if (auto removed = remove_constraint(*constraint); !removed) status = std::move(removed.error());
    selection.clear();
    return;
  }
  cancel_gesture();
  Sketch before = sketch;
  const std::vector<std::uint64_t> points = selected_points(selection);
  std::vector<std::uint64_t> doomed = selected_entities(selection);
  if (!points.empty()) {
    // Each deleted point takes the entities built on it, found in one pass over the entities.
    std::vector<std::uint64_t> loose;
    loose.reserve(points.size());
    for (const std::uint64_t p : points) {
      // A linked point does not drag down the entities built on it, so it is left out of the
      // search below.
      if (!sketch.is_linked_point(p)) loose.push_back(p);
    }
    // (point, its place among the loose points), by point.
    std::vector<std::pair<std::uint64_t, std::size_t>> sorted;
    sorted.reserve(loose.size());
    for (std::size_t k = 0; k < loose.size(); ++k) sorted.emplace_back(loose[k], k);
    // Sorting lets each entity point be found by binary search. Loose points 7, 3, 7 become (3,1),
    // (7,0), (7,2), and an entity using point 7 is listed at places 0 and 2.
    std::ranges::sort(sorted);
    std::vector<std::vector<std::uint64_t>> users(loose.size());
    std::vector<std::uint64_t> uses;
    for (const auto& [id, e] : sketch.entities) {
      e.points_into(uses);
      for (const std::uint64_t p : uses) {
        const auto at = std::ranges::lower_bound(sorted, p, {}, &std::pair<std::uint64_t, std::size_t>::first);
        for (auto it = at; it != sorted.end() && it->first == p; ++it) {
          std::vector<std::uint64_t>& list = users[it->second];
          // Entities are visited one at a time, so comparing with the last id is enough to stop an
          // entity that uses a point twice from being listed twice.
          if (list.empty() || list.back() != id) list.push_back(id);
        }
      }
    }
    // Appending list by list makes the order follow the selected points. An id can occur more than
    // once here, for instance when an entity and one of its points are both selected.
    for (const std::vector<std::uint64_t>& list : users) doomed.insert(doomed.end(), list.begin(), list.end());
  }
  sketch.delete_entities(doomed);
  for (const std::uint64_t p : points) (void)sketch.remove_point(p);
  selection.clear();
  // A deletion that changed nothing leaves no undo step and skips the solve.
  if (sketch == before) return;
  checkpoint(std::move(before));
  report = solver::solve(sketch, EDIT_ITERATIONS, EDIT_TOLERANCE);
}

}  // namespace ombric_sketch::editor
