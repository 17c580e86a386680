// The feature command engine behind the command flow's seams: each service reads the design's part.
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

std::shared_ptr<const Engine> feature_engine() {
  namespace fc = engine::command;
  Engine e;
  e.fill_edit = [](const DesignDoc& dd, std::string_view title, std::span<const Item> items,
                   std::optional<std::uint64_t> feature) { return fc::fill_edit(dd.doc.part, title, items, feature); };
  e.next_name = [](const DesignDoc& dd, std::string_view title, bool remove) {
    return fc::next_name(dd.doc.part, title, remove).value_or(std::string());
  };
  e.on_design = [](const DesignDoc&, const Armed& armed) { return command_engine::armed_command(armed); };
  e.asks = [](const DesignDoc& dd, const fc::Command& c) { return fc::asks(c, dd.doc.part); };
  e.commit = [](ombric_part::part::Part& part, const fc::Command& c, const ombric_part::feature::Feature& built) {
    return fc::commit(part, c, built);
  };
  e.edits = [](const DesignDoc& dd, std::uint64_t feature) { return fc::edits(dd.doc.part, feature); };
  e.choose = [](const fc::Command& c, std::string_view key, std::uint64_t index) -> std::optional<std::string> {
    auto answer = fc::choose(c, key, index);
    if (!answer) return std::move(answer.error());
    return std::nullopt;
  };
  e.chosen = [](const fc::Command& c, std::string_view key, std::uint64_t index) {
    auto answer = fc::choose(c, key, index);
    return answer ? std::move(answer->choices) : std::vector<std::pair<std::string, std::uint64_t>>{};
  };
  e.well_of = [](const fc::Command& c, std::size_t slot) {
    if (slot >= c.fill.slots.size()) return std::pair<std::string, std::string>{};
    const auto& kind = c.fill.slots[slot].need.kind;
    const auto [label, hint] = fc::well_of(c, static_cast<std::uint8_t>(kind.tag), kind.pick);
    return std::pair{std::string(label), std::string(hint)};
  };
  // Schema-driven commands: the forms of the feature schema, on the design's part.
  namespace eg = engine::generic;
  e.start = [](const DesignDoc& dd, std::string_view key, std::vector<Item> selection) {
    return eg::start(dd.doc.part, key, selection);
  };
  e.command = [](const DesignDoc& dd, const Form& form) { return eg::command(dd.doc.part, form); };
  e.held = [](const DesignDoc& dd, const Form& form) { return eg::held(dd.doc.part, form); };
  e.choose_form = [](const DesignDoc& dd, Form& form, std::string_view key, std::size_t index) {
    eg::choose(dd.doc.part, form, key, index);
  };
  e.generic_name = [](const DesignDoc& dd, std::string_view key) { return eg::next_name(dd.doc.part, key); };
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
  // Assembly editing: Fix of Assembly mode, the delete of mates.
  e.assembly_verb = [](AppState& state, std::string_view label) {
    if (label == "Fix") {
      asm_::fix_selection(state);
    } else {
      state.run(action::Refuse{std::string(label) + " \u00b7 Comes in a later build"});
    }
  };
  e.delete_mates = [](AppState& state, std::string label, std::vector<std::uint64_t> mates) {
    asm_::edit_asm(
        state, std::move(label),
        [mates = std::move(mates)](ombric_assembly::assembly::Assembly& working) -> std::optional<std::string> {
          for (const std::uint64_t mate : mates) {
            if (auto done = working.remove_mate(mate); !done) return std::move(done.error());
          }
          return std::nullopt;
        });
  };
  e.mate_name = [](const AppState& state, std::uint64_t mate) {
    const auto* engine = asm_::asm_(state);
    if (engine == nullptr) return std::to_string(mate);
    const auto& mates = engine->facts.mates;
    const auto at = std::ranges::find(mates, mate, &engine::asm_::MateFact::id);
    return at != mates.end() ? at->words : std::to_string(mate);
  };
  return std::make_shared<const Engine>(std::move(e));
}

}  // namespace tarnel_fe::state::command
