// The feature command engine behind the command flow's seams: each service reads the design's part.
#include "tarnel_fe/engine/command.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state/command.hpp"

namespace tarnel_fe::state::command {

namespace command_engine {

// The armed record as the engine's command: a schema-driven form's, else the slots with the options on,
// the values, choices, hole places, extra pick and formulas; none before the record has slots.
std::optional<engine::command::Command> armed_command(const Armed& armed) {
  namespace fc = engine::command;
  // The form carries its own picks and choices, so only title, values and formulas go with it, and
  // the steps below apply to slot commands alone.
  if (armed.generic) return fc::Command::generic(armed.command, *armed.generic, armed.values, armed.bound);
  if (!armed.inputs) return std::nullopt;
  fc::Command c;
  c.title = armed.command;
  c.fill = *armed.inputs;
  c.values = armed.values;
  c.options = option_labels(armed);
  c.editing = armed.feature;
  c.choices = armed.choices;
  // Places and place points grow in step, so the same index means the same hole in both. One
  // centre on a sketch point followed by a clicked one gives two places, the second with an empty
  // point.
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
  // The formulas go along with the plain values, and binds and bind_after later answer from this
  // built command.
  c.formulas = armed.bound;
  c.repicked = armed.repicked;
  return c;
}

}  // namespace command_engine

// Builds the table of services that the flow calls through its engine seam. The functions capture
// nothing, so all state comes in as arguments and the one table can be shared.
std::shared_ptr<const Engine> feature_engine() {
  namespace fc = engine::command;
  Engine e;
  e.fill_edit = [](const DesignDoc& dd, std::string_view title, std::span<const Item> items,
                   std::optional<std::uint64_t> feature) { return fc::fill_edit(dd.doc.part, title, items, feature); };
  e.next_name = [](const DesignDoc& dd, std::string_view title, bool remove) {
    // A title without a next name gives an empty string, so callers get no optional to unpack.
    return fc::next_name(dd.doc.part, title, remove).value_or(std::string());
  };
  // The armed record alone is enough, so the design is ignored.
  e.on_design = [](const DesignDoc&, const Armed& armed) { return command_engine::armed_command(armed); };
  e.asks = [](const DesignDoc& dd, const fc::Command& c) { return fc::asks(c, dd.doc.part); };
  e.commit = [](ombric_part::part::Part& part, const fc::Command& c, const ombric_part::feature::Feature& built) {
    return fc::commit(part, c, built);
  };
  // Has the same signature as commit but ignores the built feature: the hole is made from the
  // command and its places.
  e.commit_hole = [](ombric_part::part::Part& part, const fc::Command& c, const ombric_part::feature::Feature&) {
    return fc::commit_hole(part, c);
  };
  e.bind_after = [](ombric_part::part::Part& part, const fc::Command& c, std::uint64_t feature) {
    return c.bind_after(part, feature);
  };
  e.edits = [](const DesignDoc& dd, std::uint64_t feature) { return fc::edits(dd.doc.part, feature); };
  e.choose = [](const fc::Command& c, std::string_view key, std::uint64_t index) -> std::optional<std::string> {
    auto answer = fc::choose(c, key, index);
    // The meaning is turned round here: text is the reason for a refusal, and an empty result
    // means the choice was accepted.
    if (!answer) return std::move(answer.error());
    return std::nullopt;
  };
  e.chosen = [](const fc::Command& c, std::string_view key, std::uint64_t index) {
    auto answer = fc::choose(c, key, index);
    // A refusal and an accepted choice that applies nothing further both give an empty list, so
    // only choose can tell them apart.
    return answer ? std::move(answer->choices) : std::vector<std::pair<std::string, std::uint64_t>>{};
  };
  e.more_action = [](const fc::Command& c, std::string_view label) -> MoreEntry {
    auto answer = fc::more_action(c, label);
    // The entry holds either the refusal text or a ready Choose action, which then takes the same
    // path as any other choice.
    if (!answer) return std::move(answer.error());
    return action::Action{action::Choose{std::move(answer->first), static_cast<std::size_t>(answer->second)}};
  };
  e.well_of = [](const fc::Command& c, std::size_t slot) {
    // A slot index past the end gives two empty strings instead of reading outside the list.
    if (slot >= c.fill.slots.size()) return std::pair<std::string, std::string>{};
    const auto& kind = c.fill.slots[slot].need.kind;
    const auto [label, hint] = fc::well_of(c, static_cast<std::uint8_t>(kind.tag), kind.pick);
    // Label and hint are turned into strings of their own, so the result does not depend on the
    // engine's storage.
    return std::pair{std::string(label), std::string(hint)};
  };
  // Shared as const: once built, the table cannot be changed through this pointer.
  return std::make_shared<const Engine>(std::move(e));
}

}  // namespace tarnel_fe::state::command
