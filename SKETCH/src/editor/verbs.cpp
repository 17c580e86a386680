// Sketch verbs: closing the gaps between open ends that nearly meet, unlinking projected geometry where
// it stands, replacing lines with arcs, and the motions left to a point or curve.
#include <algorithm>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/line_edit.hpp"

namespace ombric_sketch::editor {

using model::Constraint;
using model::Sketch;

namespace {

// The glyph of a fixed relation, shown on geometry fixed where it stood.
constexpr std::uint8_t verb_fixed_glyph = 3;

}  // namespace

void Editor::close_gaps() {
  const std::vector<check::Gap> gaps = sketch.gaps_in(dimension_unit);
  if (gaps.empty()) {
    status = "No gap is small enough to close; connect the open ends.";
    return;
  }
  auto done = edit([&gaps](Sketch& work) -> std::expected<void, std::string> {
    for (const check::Gap& gap : gaps) {
      if (auto added = work.add_constraint(Constraint::Coincident{gap.a, gap.b}); !added) {
        return std::unexpected(std::move(added.error()));
      }
    }
    return {};
  });
  if (!done) {
    status = "Close gap refused: " + done.error();
    return;
  }
  status = gaps.size() == 1 ? std::string("Closed 1 gap.") : fmt::format("Closed {} gaps.", gaps.size());
}

void Editor::unlink_selected() {
  std::vector<std::uint64_t> ids;
  for (const std::uint64_t id : selected_entities(selection)) {
    if (sketch.linked.contains(id)) ids.push_back(id);
  }
  if (ids.empty()) {
    status = "Select projected geometry to unlink.";
    return;
  }
  const std::string first = ordinal_label(ids.front());
  cancel_gesture();
  Sketch before = sketch;
  Sketch work = before;
  // The guard still keeps every other linked curve as the host put it.
  Sketch guard = before;
  for (const std::uint64_t id : ids) {
    guard.linked.erase(id);
    guard.lost.erase(id);
  }
  auto done = work.unlink_in_place(ids);
  std::expected<void, std::string> settled =
      done ? settle(std::move(before), std::move(work), &guard) : std::unexpected(std::move(done.error()));
  if (!settled) {
    status = "Unlink refused: " + settled.error();
    return;
  }
  // The marks go on the curves themselves: the ids unlinking answers are those of the relations it added.
  auto_relations.clear();
  for (const std::uint64_t id : ids) {
    auto_relations.push_back(AutoRelation{std::nullopt, revision, false, verb_fixed_glyph, id});
  }
  status = ids.size() == 1 ? first + " unlinked · fixed in place"
                           : fmt::format("{} curves unlinked · fixed in place", ids.size());
}

void Editor::replace_with_arc() {
  std::vector<std::uint64_t> lines;
  for (const std::uint64_t id : selected_entities(selection)) {
    if (sketch.line(id)) lines.push_back(id);
  }
  if (lines.empty()) {
    status = "Select a line to replace with an arc.";
    return;
  }
  std::size_t removed = 0;
  auto done = edit([&](Sketch& work) -> std::expected<void, std::string> {
    removed = 0;
    for (const std::uint64_t id : lines) {
      auto replaced = work.replace_line_with_arc(id);
      if (!replaced) return std::unexpected(std::move(replaced.error()));
      removed += replaced->removed.size();
    }
    return {};
  });
  if (!done) {
    status = "Replace refused: " + done.error();
    return;
  }
  status = removed == 0
               ? std::string("Replaced with an arc; its ends keep their relations.")
               : fmt::format("Replaced with an arc; {} line-only relations removed. Undo restores them.", removed);
}

std::vector<freedom::Motion> Editor::free_motions(std::uint8_t kind, std::uint64_t id) const {
  const auto& motions = kind == 1 ? report.analysis.entity_motions : report.analysis.point_motions;
  if (const std::vector<freedom::Motion>* found = motions.get(id)) return *found;
  return {};
}

}  // namespace ombric_sketch::editor
