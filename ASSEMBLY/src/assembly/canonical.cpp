// The canonical form of a state: derived values derived again, unused values cleared, references to
// missing items dropped. Lists keep their order.
#include <algorithm>

#include "ids.hpp"
#include "ombric_assembly/assembly.hpp"

namespace ombric_assembly::assembly {

namespace {

void derive_y(model::Frame& f) { f.y = f.z.cross(f.x); }

}  // namespace

void canonical(State& state) {
  // 1. Frames: y from z and x, nothing normalised.
  for (auto& instance : state.instances) {
    derive_y(instance.placement);
    for (auto& [path, frame] : instance.flex) derive_y(frame);
  }
  for (auto& cut : state.cuts) derive_y(cut.plane);

  // 2. Clocking belongs to fastened mates only.
  for (auto& mate : state.mates)
    if (mate.kind != model::MateKind::Fastened) mate.clocking = 0.0;

  auto known = ids::IdIndex::of(state.instances, &model::Instance::id);
  known.add(state.patterns, &model::ComponentPattern::id, state.instances.size());
  known.finish();
  const auto instance_ids = ids::IdIndex::of(state.instances, &model::Instance::id);
  const auto is_known = [&known](std::uint64_t id) { return known.contains(id); };

  // 3. Envelopes.
  std::erase_if(state.envelopes, [&](std::uint64_t id) { return !is_known(id); });

  // 4. Groups: known members, two or more of them, every member at the first one's placement.
  for (auto& group : state.groups) std::erase_if(group.members, [&](std::uint64_t id) { return !is_known(id); });
  std::erase_if(state.groups, [](const model::Group& g) { return g.members.size() < 2; });
  for (const auto& group : state.groups) {
    const auto first = instance_ids.find(group.members.front());
    if (first == ids::NONE) continue;
    const auto placement = state.instances[first].placement;
    for (const auto member : group.members)
      for (const auto& [id, at] : instance_ids.all(member)) state.instances[at].placement = placement;
  }

  // 5. Display states name known items; an empty path names nothing.
  for (auto& [name, display] : state.display_states) {
    std::erase_if(display.hidden, [&](const model::Path& p) { return p.empty() || !is_known(p.front()); });
    std::erase_if(display.colors, [&](const auto& entry) { return !is_known(entry.first); });
  }

  // 6. Bindings of mates that take a value.
  const auto mates = ids::IdIndex::of(state.mates, &model::Mate::id);
  std::erase_if(state.mate_exprs, [&](const auto& entry) {
    const auto at = mates.find(entry.first);
    return at == ids::NONE || model::info(state.mates[at].kind).value_use == model::ValueUse::None;
  });

  // 7. Key parameters are parameters.
  std::erase_if(state.key_params, [&](const std::string& name) { return !state.params.contains(name); });

  // 8. Parameter values of defined configurations for existing parameters.
  std::erase_if(state.config_params, [&](const auto& entry) { return !state.configurations.contains(entry.first); });
  for (auto& [configuration, values] : state.config_params)
    std::erase_if(values, [&](const auto& entry) { return !state.params.contains(entry.first); });
  std::erase_if(state.config_params, [](const auto& entry) { return entry.second.empty(); });

  // 9. Kept checks over existing instances; a check whose scope is left empty goes.
  const auto on_instance = [&](const model::Path& p) { return !p.empty() && instance_ids.contains(p.front()); };
  for (auto& check : state.kept_checks) {
    if (check.scope) std::erase_if(*check.scope, [&](std::uint64_t id) { return !instance_ids.contains(id); });
    std::erase_if(check.ignored_pairs, [&](const auto& pair) { return !on_instance(pair.first) || !on_instance(pair.second); });
  }
  std::erase_if(state.kept_checks, [](const kept::KeptCheck& c) { return c.scope && c.scope->empty(); });

  // 10. The active display state shows what the assembly shows.
  if (state.active_display_state) {
    const auto active = state.display_states.find(*state.active_display_state);
    if (active != state.display_states.end()) {
      active->second.hidden = state.hidden;
      active->second.colors.clear();
      for (const auto& instance : state.instances)
        if (instance.color) active->second.colors.insert_or_assign(instance.id, *instance.color);
    }
  }
}

}  // namespace ombric_assembly::assembly
