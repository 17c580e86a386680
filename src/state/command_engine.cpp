// The feature command engine behind the command flow's seams: each service reads the design's part.
#include "tarnel_fe/engine/command.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state/command.hpp"

namespace tarnel_fe::state::command {

std::shared_ptr<const Engine> feature_engine() {
  namespace fc = engine::command;
  Engine e;
  e.fill_edit = [](const DesignDoc& dd, std::string_view title, std::span<const Item> items,
                   std::optional<std::uint64_t> feature) { return fc::fill_edit(dd.doc.part, title, items, feature); };
  e.next_name = [](const DesignDoc& dd, std::string_view title, bool remove) {
    return fc::next_name(dd.doc.part, title, remove).value_or(std::string());
  };
  e.choose = [](const fc::Command& c, std::string_view key, std::uint64_t index) -> std::optional<std::string> {
    auto answer = fc::choose(c, key, index);
    if (!answer) return std::move(answer.error());
    return std::nullopt;
  };
  e.chosen = [](const fc::Command& c, std::string_view key, std::uint64_t index) {
    auto answer = fc::choose(c, key, index);
    return answer ? std::move(answer->choices) : std::vector<std::pair<std::string, std::uint64_t>>{};
  };
  e.more_action = [](const fc::Command& c, std::string_view label) -> MoreEntry {
    auto answer = fc::more_action(c, label);
    if (!answer) return std::move(answer.error());
    return action::Action{action::Choose{std::move(answer->first), static_cast<std::size_t>(answer->second)}};
  };
  e.well_of = [](const fc::Command& c, std::size_t slot) {
    if (slot >= c.fill.slots.size()) return std::pair<std::string, std::string>{};
    const auto& kind = c.fill.slots[slot].need.kind;
    const auto [label, hint] = fc::well_of(c, static_cast<std::uint8_t>(kind.tag), kind.pick);
    return std::pair{std::string(label), std::string(hint)};
  };
  return std::make_shared<const Engine>(std::move(e));
}

}  // namespace tarnel_fe::state::command
