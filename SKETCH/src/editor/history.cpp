// Checked edits and the undo history: every change works on a copy that must pass the linked-geometry
// guard and solve before it replaces the sketch as one undo step.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/transform.hpp"

namespace ombric_sketch::editor {

using model::Sketch;

namespace {

// Whether the edit changed anything but the id watermark: ids an operation took for its own use and
// dropped again make no undo step.
bool sketch_changed(const Sketch& before, Sketch& work) {
  // The id counter is lent the old value for the comparison and then put back. If an operation
  // took ids 20 and 21 and dropped them, the counter reads 22 but is compared as 20, so nothing
  // counts as changed, and the ids stay used.
  const std::uint64_t taken = std::exchange(work.next_id, before.next_id);
  const bool changed = work != before;
  work.next_id = taken;
  return changed;
}

}  // namespace

// Runs on copies and assigns the editor's members only after the guard and the solver have both
// passed, so a refusal leaves sketch, history and report alone. Without a separate guard sketch,
// the edit is checked against the state before it.
std::expected<void, std::string> Editor::settle(Sketch before, Sketch work, const Sketch* guard) {
  if (auto guarded = work.validate_user_edit(guard != nullptr ? *guard : before); !guarded) return guarded;
  // Labels the edit placed win over the solver's re-anchoring.
  std::vector<std::pair<std::uint64_t, model::Vec2>> placed;
  // Collects labels that are new or moved by any amount. This must happen before the rebase below,
  // which may rewrite the positions being compared.
  for (const auto& [id, at] : work.dimension_positions) {
    const model::Vec2* was = before.dimension_positions.get(id);
    if (was == nullptr || was->x != at.x || was->y != at.y) placed.emplace_back(id, at);
  }
  work.rebase_dimension_positions(before);
  solver::SolveReport solved = solver::solve(work, EDIT_ITERATIONS, EDIT_TOLERANCE);
  if (!solved.solved()) return std::unexpected(std::move(solved.message));
  for (const auto& [id, at] : placed) work.dimension_positions.insert(id, at);
  if (sketch_changed(before, work)) {
    // The new sketch goes in before checkpoint, which finds the dimensions to name by comparing
    // the current sketch with the old one.
    sketch = std::move(work);
    checkpoint(std::move(before));
    reset_interaction();
  }
  // Updated even if the edit changed nothing, in which case there is no undo step and the
  // selection stays.
  report = std::move(solved);
  return {};
}

// Drops the oldest step before adding one, so the stack does not grow past UNDO_LIMIT here. The
// redo steps go too, as they continue from a state that this change has left.
void Editor::record(Sketch before) {
  if (undo_stack.size() >= UNDO_LIMIT) undo_stack.pop_front();
  undo_stack.push_back(std::move(before));
  redo_stack.clear();
  ++revision;
}

void Editor::checkpoint(Sketch before) {
  std::vector<std::uint64_t> added;
  // New dimensions are gathered first and named in one call. The names go into the current sketch
  // and not into the recorded one, so a single undo removes a dimension together with its name.
  for (const auto& [id, c] : sketch.constraints) {
    if (c.is_dimension() && !before.constraints.contains(id)) added.push_back(id);
  }
  if (!added.empty()) sketch.name_dimensions(added);
  record(std::move(before));
}

void Editor::undo() {
  // Read before cancel_gesture, which clears the chain. A pending gesture normally uses up the
  // undo, but in a chain of lines the undo goes on and also takes back the last recorded step.
  const bool chained = chain.has_value();
  const bool pending = cancel_gesture();
  if (!chained && pending) {
    status = "Pending edit cancelled.";
    return;
  }
  if (undo_stack.empty()) return;
  Sketch back = std::move(undo_stack.back());
  undo_stack.pop_back();
  redo_stack.push_back(std::exchange(sketch, std::move(back)));
  reset_interaction();
  // The stacks hold sketches without their reports, so the report has to be solved afresh.
  report = solver::solve(sketch, EDIT_ITERATIONS, EDIT_TOLERANCE);
  // Counts up here too, rather than going back with the sketch.
  ++revision;
  status = "Undo";
}

void Editor::redo() {
  // Unlike undo, a pending chain also stops here and only the gesture is cancelled.
  if (cancel_gesture()) {
    status = "Pending edit cancelled.";
    return;
  }
  if (redo_stack.empty()) return;
  Sketch forward = std::move(redo_stack.back());
  redo_stack.pop_back();
  // Pushed directly, because record would clear the redo steps that are still left.
  undo_stack.push_back(std::exchange(sketch, std::move(forward)));
  reset_interaction();
  report = solver::solve(sketch, EDIT_ITERATIONS, EDIT_TOLERANCE);
  ++revision;
  status = "Redo";
}

// The caller must set status first: its text is stored with the refusal and returned, ready to
// serve as the error.
std::string Editor::refuse(RefusalKind kind, std::vector<std::uint64_t> ids) {
  refusal = Refusal{status, std::move(ids), kind};
  return status;
}

// Rolls back whatever a gesture has already changed in the sketch, then clears its state. The
// result tells whether something was pending, which undo and redo use to decide if the key press
// is spent.
bool Editor::cancel_gesture() {
  if (power_trim) sketch = std::move(std::exchange(power_trim, std::nullopt)->before);
  if (extend_drag) sketch = std::move(std::exchange(extend_drag, std::nullopt)->before);
  const bool block_waiting = std::exchange(block_insert, std::nullopt).has_value();
  bool pending = false;
  std::optional<Sketch> restore;
  if (!drag) {
    // Cleared in a statement of its own; inside the chain of || below, it could be skipped by
    // short-circuiting.
    const bool pressed = std::exchange(press, std::nullopt).has_value();
    // All of this has to be read before the resets further down wipe it.
    pending = pressed || label_drag || value_edit || grid_panel || block_waiting || pasting || !clicks.empty();
    if (label_drag) restore = std::move(label_drag->before);
  } else {
    std::optional<Drag> taken = std::exchange(drag, std::nullopt);
    pending = true;
    // The sketch saved by the drag itself comes first, and the label's copy is used only if the
    // drag has none. With neither, there is nothing to roll back.
    if (taken->before) {
      restore = std::move(taken->before);
    } else if (label_drag) {
      restore = std::move(label_drag->before);
    }
  }
  if (restore) {
    sketch = std::move(*restore);
    // The old report may describe the dragged sketch, so it is solved again, but only when a
    // sketch was put back.
    report = solver::solve(sketch, EDIT_ITERATIONS, EDIT_TOLERANCE);
  }
  label_drag.reset();
  value_edit.reset();
  grid_entry.reset();
  grid_panel = false;
  clicks.clear();
  chain.reset();
  draw_entry = {};
  pasting = false;
  pan_from.reset();
  return pending;
}

// Forgets the interaction without restoring anything, including the sketches saved by drags. While
// a drag may be under way, cancel_gesture has to run first, as it does in undo, redo and
// set_sketch.
void Editor::reset_interaction() {
  grid_panel = false;
  grid_entry.reset();
  focus.reset();
  selection.clear();
  clicks.clear();
  chain.reset();
  drag.reset();
  label_drag.reset();
  pan_from.reset();
  value_edit.reset();
}

std::expected<void, std::string> Editor::set_picture_opacity(std::uint64_t id, double opacity) {
  return edit([&](Sketch& work) -> std::expected<void, std::string> {
    picture::Picture* p = work.pictures.get_mut(id);
    if (p == nullptr) return std::unexpected("Unknown picture");
    // Written so that NaN is refused too.
    if (!(opacity >= 0.0 && opacity <= 1.0)) return std::unexpected("Opacity runs from 0 to 1");
    p->opacity = opacity;
    return {};
  });
}

std::expected<void, std::string> Editor::remove_picture(std::uint64_t id) {
  return edit([&](Sketch& work) -> std::expected<void, std::string> {
    // An unknown id removes nothing and still succeeds, unlike the other picture edits, which
    // refuse it.
    work.pictures.retain([&](std::uint64_t key, const picture::Picture&) { return key != id; });
    return {};
  });
}

std::expected<void, std::string> Editor::toggle_picture_lock(std::uint64_t id) {
  return edit([&](Sketch& work) -> std::expected<void, std::string> {
    picture::Picture* p = work.pictures.get_mut(id);
    if (p == nullptr) return std::unexpected("Unknown picture");
    p->locked = !p->locked;
    return {};
  });
}

std::expected<transform::TransformOutcome, std::string> Editor::transform_geometry(std::span<const std::uint64_t> ids,
                                                                                   const transform::Transform2& t,
                                                                                   bool copy) {
  return edit([&](Sketch& work) { return copy ? work.copy_transformed(ids, t) : work.transform(ids, t); });
}

std::expected<void, std::string> Editor::explode_group(std::uint64_t group) {
  return edit([&](Sketch& work) { return work.explode_group(group); });
}

std::expected<void, std::string> Editor::flip_arcs(std::span<const std::uint64_t> arcs) {
  return edit([&](Sketch& work) -> std::expected<void, std::string> {
    // All arcs share one edit, so if one cannot be flipped none is, and one undo turns them all
    // back. An id given twice is flipped twice.
    for (const std::uint64_t arc : arcs) {
      if (auto flipped = work.flip_arc(arc); !flipped) return flipped;
    }
    return {};
  });
}

std::expected<void, std::string> Editor::toggle_driven(std::uint64_t constraint) {
  return edit([&](Sketch& work) { return work.set_driven(constraint, !work.driven.contains(constraint)); });
}

std::expected<void, std::string> Editor::set_group_count(std::uint64_t group, std::size_t count) {
  return edit([&](Sketch& work) { return work.set_group_count(group, count); });
}

std::expected<void, std::string> Editor::make_block(std::span<const std::uint64_t> ids, std::string name) {
  return edit([&](Sketch& work) -> std::expected<void, std::string> {
    // The name is moved out of the captured parameter, so this callback too is good for a single
    // run.
    if (auto made = work.make_block(ids, std::move(name)); !made) return std::unexpected(std::move(made.error()));
    return {};
  });
}

std::expected<void, std::string> Editor::toggle_text_along(std::uint64_t text, std::uint64_t line) {
  return edit([&](Sketch& work) {
    const std::uint64_t* along = work.text_along.get(text);
    // Picking the line the text already follows releases it; picking another line moves the text
    // over to that one.
    const bool follows = along != nullptr && *along == line;
    return work.set_text_along(text, follows ? std::nullopt : std::optional<std::uint64_t>(line));
  });
}

std::expected<std::uint64_t, std::string> Editor::add_driven_dimension(model::Constraint dimension) {
  return edit([&](Sketch& work) -> std::expected<std::uint64_t, std::string> {
    auto added = work.add_constraint(std::move(dimension));
    if (!added) return added;
    // Adding and marking as driven happen in one edit, so a dimension that cannot be made driven
    // is not left behind as a driving one.
    if (auto driven = work.set_driven(*added, true); !driven) return std::unexpected(std::move(driven.error()));
    return added;
  });
}

}  // namespace ombric_sketch::editor
