// Writing a command's feature into the part: a reopened feature replaced in its place, a new one added at
// the rollback position under the id its preview reserved, the formulas the form does not carry bound
// afterwards, and a hole committed at a position sketch's points or at clicked places.
#include <algorithm>
#include <array>

#include "ombric_core/hole.hpp"
#include "ombric_part/part.hpp"
#include "reads.hpp"
#include "tarnel_fe/engine/command.hpp"

namespace tarnel_fe::engine::command {

namespace command_commit {

namespace fk = ombric_part::feature;
using ombric_part::part::Part;
using Id = std::expected<std::uint64_t, std::string>;

constexpr std::string_view MOVED_ON = "The part changed since the preview \u00b7 press Done again";

constexpr std::array<BoundField, 11> BOUND_FIELDS{{{"Revolve", "Angle", "angle"},
                                                  {"Revolve", "Angle 2", "angle2"},
                                                  {"Plane", "Angle", "angle"},
                                                  {"Chamfer", "Angle", "angle"},
                                                  {"Chamfer", "Distance", "size"},
                                                  {"Chamfer", "Distance", "distance"},
                                                  {"Chamfer", "Distance 2", "distance2"},
                                                  {"Extrude", "Draft angle", "draft_angle"},
                                                  {"Pattern", "Total angle", "angle"},
                                                  {"Hole", "Depth", "depth"},
                                                  {"Hole", "Diameter", "diameter"}}};

std::string missing(std::uint64_t id) { return "no feature #" + std::to_string(id); }

// The feature at the id replaced in a copy of the state, committed; false when the state has no such id.
bool replace_in(Part& part, std::uint64_t id, const fk::Feature& feature) {
  const auto at = part.index(id);
  if (!at) return false;
  auto next = part.state;
  next.features.set(*at, feature);
  part.commit(std::move(next));
  return true;
}

}  // namespace command_commit

std::span<const BoundField> bound_fields() { return command_commit::BOUND_FIELDS; }

std::expected<std::uint64_t, std::string> commit(ombric_part::part::Part& part, const Command& command,
                                                 const ombric_part::feature::Feature& built) {
  using namespace command_commit;
  // Only the feature the command reopens is replaced: a new feature's id taken by another since the
  // preview names that other feature.
  if (command.editing == built.id && replace_in(part, built.id, built)) return built.id;
  if (built.id != part.next_id || part.index(built.id)) return Id(std::unexpect, std::string(MOVED_ON));
  // Without bindings the add has nothing to check; should it refuse, its sentence is the answer.
  const auto added = part.add_bound(built.name, built.kind, {});
  if (!added) return Id(std::unexpect, added.error());
  const auto* placed = reads::feature_of(part, *added);
  if (placed == nullptr) return Id(std::unexpect, missing(*added));
  fk::Feature full = built;
  full.id = *added;
  // A new feature takes the name the add generated for it.
  if (full.name.empty()) {
    full.name = placed->name;
    full.name_generated = placed->name_generated;
  }
  replace_in(part, *added, full);
  return *added;
}

std::expected<void, std::string> Command::bind_after(ombric_part::part::Part& part, std::uint64_t feature) const {
  for (const auto& [label, text] : formulas) {
    for (const auto& row : bound_fields()) {
      if (row.verb != title || row.label != label) continue;
      const auto* made = reads::feature_of(part, feature);
      if (made == nullptr) continue;
      const auto fields = made->kind.fields();
      if (std::ranges::none_of(fields, [&](const ombric_part::feature::Field& f) { return f.name == row.key; })) continue;
      if (auto bound = part.bind(feature, row.key, text); !bound) return bound;
    }
  }
  return {};
}

std::expected<std::uint64_t, std::string> commit_hole(ombric_part::part::Part& part, const Command& command) {
  using namespace command_commit;
  const auto form = command.form_in(part);
  if (!form) return Id(std::unexpect, form.error());
  std::uint64_t id = 0;
  if (form->position_sketch) {
    // A user's name survives the apply; a generated one is made again.
    std::string kept;
    if (const auto* reopened = reads::feature_of(part, command.editing); reopened != nullptr && !reopened->name_generated)
      kept = reopened->name;
    const auto applied = form->apply(part, ombric_core::form::part_hole_sketches());
    if (!applied) return applied;
    id = *applied;
    const auto* holed = reads::feature_of(part, id);
    if (holed == nullptr) return Id(std::unexpect, missing(id));
    fk::Feature named = *holed;
    named.name = kept;
    named.name_generated = false;
    replace_in(part, id, named);
  } else {
    const auto built = command.feature(part);
    if (!built) return Id(std::unexpect, built.error());
    const auto committed = commit(part, command, *built);
    if (!committed) return committed;
    id = *committed;
    if (!command.editing) {
      if (const auto sketched = part.hole_to_sketch(id); !sketched) return Id(std::unexpect, sketched.error());
    }
  }
  // Each step commits on its own: a later failure keeps what came before and is the answer.
  if (const auto threads = ombric_core::hole::set_threads(part, id, form->hole.modelled); !threads)
    return Id(std::unexpect, threads.error());
  if (const auto teardrop = ombric_core::hole::set_teardrop_for(part, id, form->hole.teardrop, form->teardrop_angle);
      !teardrop)
    return Id(std::unexpect, teardrop.error());
  return id;
}

}  // namespace tarnel_fe::engine::command
