// Dragging a placed part: a live copy solved toward the pointer at every move, along the part's one free
// axis or in a plane through the grab point, and the drop recorded as one labelled step.
#include <cmath>

#include "ombric_assembly/solver.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"

namespace tarnel_fe::engine::asm_ {

namespace ad = ombric_core::assembly_doc;
namespace oa = ombric_assembly::assembly;
using cadkernel::math::Vec3;

namespace {

// Carries one drag from grab to drop. drag_start stores a Dragging record, drag_to turns each
// pointer ray into a target and solves the live copy toward it, and drag_drop takes the record out
// and commits the moves in one transaction. Without a record the last two do nothing. The text key
// stored at the start decides at the drop whether the moves still fit the document.
constexpr double kParallel = 2.220446049250313e-16;  // 2^-52

// The one free axis the last solution leaves the instance; none for none, or two or more.
std::optional<ad::DragAxis> free_axis(const ad::AssemblyDocument& doc, std::uint64_t id) {
  for (const auto& dof : doc.solution.dofs) {
    // Counts just the entry whose path is this id alone; longer paths are passed over.
    if (dof.path.size() != 1 || dof.path.front() != id) continue;
    const auto axes = dof.axes();
    if (axes.size() != 1) return std::nullopt;
    return ad::DragAxis{axes.front().at, axes.front().dir, axes.front().turn};
  }
  return std::nullopt;
}

}  // namespace

std::expected<void, std::string> AsmDoc::drag_start(std::uint64_t id, Vec3 grab, Vec3 facing, std::string label) {
  if (auto held = facts.holds(id)) return std::unexpected(std::move(*held));
  if (!doc || staged) return std::unexpected(still_opening());
  const std::uint64_t ids[] = {id};
  auto live = doc->start_drag(ids, grab);
  if (!live) return std::unexpected(still_opening());
  // The axis is read once here, so the drag keeps to it, or to the plane, until it ends.
  dragging = Dragging{std::move(*live), std::move(label), free_axis(*doc, id), grab, facing, text_key(doc->assembly), {}};
  return {};
}

void AsmDoc::drag_to(Vec3 origin, Vec3 direction) {
  if (!doc || !dragging || !scene) return;
  auto& drag = *dragging;
  std::optional<Vec3> target;
  if (drag.axis) {
    target = ad::AssemblyDocument::axis_target(*drag.axis, drag.grab, origin, direction);
  } else {
    // Ray meets plane: with facing (0,0,1), grab at z 0, origin at z 10 and direction (0,0,-1), d
    // is -1 and the distance is -10 / -1 = 10. A ray nearly parallel to the plane gives no target,
    // and the last carried matrices stay.
    const double d = drag.facing.dot(direction);
    if (std::abs(d) > kParallel) target = origin + direction * (drag.facing.dot(drag.grab - origin) / d);
  }
  if (!target) return;
  const auto moves = doc->drag_step(drag.live, *target);
  drag.carried = std::make_shared<const std::vector<ombric_core::camera::Mat4>>(scene->carried(doc->assembly, moves));
}

Dropped AsmDoc::drag_drop() {
  // Emptied first, so the drag is over whichever return is taken.
  auto drag = std::exchange(dragging, std::nullopt);
  if (!drag || !doc) return dropped::Nothing{};
  const auto moves = drag->live.moved(doc->assembly);
  if (moves.empty()) return dropped::Nothing{};
  // The moves were solved from the text at the start, so they are dropped if it has changed since.
  if (text_key(doc->assembly) != drag->start_key) return dropped::Nothing{};
  const std::uint64_t was = doc->assembly.revision;
  auto& library = doc->library;
  // Filled inside the transaction and handed to solved_as afterwards, which saves a second solve.
  ombric_assembly::solver::Solution solved;
  auto done = doc->assembly.transaction_as(drag->label, std::nullopt,
                                           [&](oa::Assembly& scratch) -> std::expected<void, std::string> {
                                             if (auto set = scratch.set_placements(moves); !set) return set;
                                             solved = ombric_assembly::solver::solve(scratch, library);
                                             return scratch.apply(solved);
                                           });
  if (!done) return dropped::Refused{std::move(done.error())};
  doc->solved_as(std::move(solved));
  // edited() keys its memo on this count and would otherwise repeat its old answer.
  edits += 1;
  redraw();
  return dropped::Moved{std::move(drag->label), doc->assembly.revision != was};
}

}  // namespace tarnel_fe::engine::asm_
