// The armed record read as a feature engine command, a slot's well, and the reference repair and Assembly-mode
// services the command flow still reaches through its engine.
#include <algorithm>
#include <array>

#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/engine/command.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/generic.hpp"
#include "tarnel_fe/engine/repair.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/asm.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/repair.hpp"

namespace tarnel_fe::state::command {

namespace command_engine {

// The engine's repair row as the Repair flow reads it: keyed by the chosen pick's slot position, its index
// and the lost face's hint.
repair::Row repair_row(const ombric_part::part::Part& part, std::uint64_t feature, engine::repair::Row row) {
  repair::Row out;
  std::uint64_t slot = 0;
  if (const auto at = part.index(feature)) {
    const auto& picks = part.state.features[*at].kind.info().picks;
    for (std::size_t i = 0; i < picks.size(); ++i)
      if (picks[i].name == row.slot.first) slot = i;
  }
  std::optional<std::array<double, 3>> hint;
  const auto lost = row.lost.face();
  if (lost && lost->hint) hint = std::array{lost->hint->x, lost->hint->y, lost->hint->z};
  out.key = repair::Key{slot, row.slot.second, hint};
  out.state = row.state;
  out.uses = std::move(row.picks);
  out.label = std::move(row.called);
  for (std::size_t i = 0; i < row.offers.size(); ++i) {
    auto& [label, reason] = row.offers[i];
    const ombric_part::feature::FaceRef face = i < row.faces.size() ? row.faces[i] : ombric_part::feature::FaceRef{};
    out.candidates.push_back(repair::Candidate{std::move(label), std::move(reason), face});
  }
  out.slot = std::move(row.slot);
  out.lost = std::make_shared<const ombric_part::form::Ref>(std::move(row.lost));
  return out;
}

}  // namespace command_engine

// The armed record as the engine's command: a schema-driven form's, else the slots with the options on,
// the values, choices, hole places, extra pick and formulas; none before the record has slots.
std::optional<engine::command::Command> armed_command(const Armed& armed) {
  namespace fc = engine::command;
  if (armed.generic) return fc::Command::generic(armed.command, *armed.generic, armed.values, armed.bound);
  if (!armed.inputs) return std::nullopt;
  fc::Command c;
  c.title = armed.command;
  c.fill = *armed.inputs;
  c.values = armed.values;
  c.options = option_labels(armed);
  c.editing = armed.feature;
  c.choices = armed.choices;
  for (const auto& centre : armed.centres) {
    c.places.emplace_back(centre.at[0], centre.at[1]);
    // A clicked centre (source kind 2) stands on no sketch point.
    if (centre.source && centre.source->kind != 2) {
      c.place_points.emplace_back(fc::PlacePoint{centre.source->index, centre.source->kind, centre.source->second});
    } else {
      c.place_points.emplace_back(std::nullopt);
    }
  }
  c.target = armed.extra;
  c.formulas = armed.bound;
  c.repicked = armed.repicked;
  return c;
}

std::pair<std::string, std::string> well_of(const engine::command::Command& command, std::size_t slot) {
  if (slot >= command.fill.slots.size()) return {};
  const auto& kind = command.fill.slots[slot].need.kind;
  const auto [label, hint] = engine::command::well_of(command, static_cast<std::uint8_t>(kind.tag), kind.pick);
  return {std::string(label), std::string(hint)};
}

std::shared_ptr<const Engine> feature_engine() {
  Engine e;
  e.repair_rows = [](const DesignDoc& dd, std::uint64_t feature) {
    std::vector<repair::Row> out;
    for (auto& row : engine::repair::rows(dd, feature))
      out.push_back(command_engine::repair_row(dd.part(), feature, std::move(row)));
    return out;
  };
  e.repair_choose = [](const ombric_part::part::Part& part, const ombric_part::part::Part& healthy,
                       std::uint64_t feature, const repair::Row& row,
                       std::size_t candidate) -> std::expected<std::vector<repair::Replacement>, std::string> {
    const auto lost = row.lost ? row.lost->face() : std::nullopt;
    if (!lost) return std::unexpected(std::string("That choice is gone \u00b7 the design changed since"));
    auto chosen = engine::repair::choose(part, healthy, feature, row.slot.first, row.slot.second, *lost, candidate);
    if (!chosen) return std::unexpected(std::move(chosen.error()));
    std::vector<repair::Replacement> out;
    for (auto& [field, index, ref] : *chosen)
      out.push_back(repair::Replacement{std::move(field), index, std::make_shared<const ombric_part::form::Ref>(std::move(ref))});
    return out;
  };
  e.repair_replace = [](ombric_part::part::Part& part, std::uint64_t feature,
                        const std::vector<repair::Replacement>& reps) {
    std::vector<engine::repair::Replacement> each;
    each.reserve(reps.size());
    for (const auto& r : reps) each.emplace_back(r.field, r.index, *r.ref);
    return engine::repair::replace(part, feature, each);
  };
  // Assembly editing: Fix of Assembly mode.
  e.assembly_verb = [](AppState& state, std::string_view label) {
    if (label == "Fix") {
      asm_::fix_selection(state);
    } else {
      state.run(action::Refuse{std::string(label) + " \u00b7 Comes in a later build"});
    }
  };
  return std::make_shared<const Engine>(std::move(e));
}

}  // namespace tarnel_fe::state::command
