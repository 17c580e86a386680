// Configurations applied: a state's parameter values, bound values and overrides as one configuration
// gives them, checked as any state.
#include <fmt/format.h>

#include "ids.hpp"
#include "ombric_assembly/assembly.hpp"

namespace ombric_assembly::assembly {

namespace {

// Returns a pointer into the instance's own source, so writing through it changes the state. Null
// means that the source kind has no configuration to set.
std::optional<std::string>* design_config(model::Source& source) {
  if (auto* p = std::get_if<model::Source::Part>(&source.kind)) return &p->config;
  if (auto* d = std::get_if<model::Source::DesignPart>(&source.kind)) return &d->config;
  return nullptr;
}

// Applies one override to the state; false when its target is missing.
bool apply_override(State& s, const ids::IdIndex& instances, const ids::IdIndex& mates, const ids::IdIndex& cuts,
                    const model::Override& o) {
  return std::visit(
      [&](const auto& v) {
        using O = std::remove_cvref_t<decltype(v)>;
        if constexpr (std::is_same_v<O, model::Override::Suppress>) {
          // The id is tried as an instance, then a mate, then a cut. Ids are unique across these
          // lists in a checked state, so at most one matches. Any other item, such as a pattern,
          // counts as a missing target.
          if (const auto i = instances.find(v.id); i != ids::NONE) {
            s.instances[i].suppressed = v.suppressed;
          } else if (const auto m = mates.find(v.id); m != ids::NONE) {
            s.mates[m].suppressed = v.suppressed;
          } else if (const auto c = cuts.find(v.id); c != ids::NONE) {
            s.cuts[c].suppressed = v.suppressed;
          } else {
            return false;
          }
          return true;
        } else if constexpr (std::is_same_v<O, model::Override::PartConfig>) {
          const auto i = instances.find(v.instance);
          // A missing instance and a source without a configuration both end as null and fail
          // alike.
          auto* config = i == ids::NONE ? nullptr : design_config(s.instances[i].source);
          if (config == nullptr) return false;
          *config = v.config;
          return true;
        } else {
          // What remains are the overrides of a mate's value or range, which share the lookup and
          // differ only in the field they set.
          const auto m = mates.find(v.mate);
          if (m == ids::NONE) return false;
          if constexpr (std::is_same_v<O, model::Override::Value>)
            s.mates[m].value = v.value;
          else
            s.mates[m].range = v.range;
          return true;
        }
      },
      o.kind);
}

}  // namespace

// Works on a copy and leaves this state alone. Parameters come first, then bound values, then
// overrides, so a value override has the last word over a bound value.
std::expected<State, std::string> State::configured(const std::optional<std::string>& configuration,
                                                    const params::Quantities& designs) const {
  // Without a name the state is returned as it stands, active configuration included, and is not
  // checked.
  if (!configuration) return *this;
  const auto& wanted = *configuration;
  const auto found = configurations.find(wanted);
  if (found == configurations.end()) return std::unexpected(fmt::format("no configuration `{}`", wanted));
  State out = *this;
  // The result already has the configuration applied; with the name cleared, Assembly::effective()
  // would not derive it a second time.
  out.active_configuration.reset();
  if (const auto values = config_params.find(wanted); values != config_params.end())
    for (const auto& [param, text] : values->second) out.params.insert_or_assign(param, text);
  if (auto held = out.hold_bound_values(designs); !held)
    return std::unexpected(fmt::format("configuration `{}`: {}", wanted, held.error()));
  // Positions stay valid through the loop below, because an override changes fields and never adds
  // or removes items. Two overrides of one field apply in list order, so the later wins.
  const auto instance_at = ids::IdIndex::of(out.instances, &model::Instance::id);
  const auto mate_at = ids::IdIndex::of(out.mates, &model::Mate::id);
  const auto cut_at = ids::IdIndex::of(out.cuts, &model::AsmCut::id);
  for (const auto& o : found->second)
    if (!apply_override(out, instance_at, mate_at, cut_at, o))
      return std::unexpected(fmt::format("configuration `{}`: {} names no such item", wanted, o.debug()));
  // Overrides are not judged one by one; a range with min above max, for instance, is caught here.
  if (auto ok = check(out); !ok) return std::unexpected(fmt::format("configuration `{}`: {}", wanted, ok.error()));
  return out;
}

// Derives only the state; the other bookkeeping is copied over unchanged.
std::expected<Assembly, std::string> Assembly::configured(const std::optional<std::string>& configuration) const {
  auto derived = state.configured(configuration, design_values_in(state));
  if (!derived) return std::unexpected(std::move(derived.error()));
  Assembly out;
  out.state = std::move(*derived);
  out.last_paths = last_paths;
  out.taken = taken;
  out.next = next;
  out.old_names = old_names;
  return out;
}

// With no active configuration the assembly itself is lent and nothing is derived. Otherwise the
// derived assembly is a local, so it is moved into the result, which owns it.
std::expected<Effective, std::string> Assembly::effective() const {
  if (!state.active_configuration) return Effective::borrow(*this);
  auto derived = configured(state.active_configuration);
  if (!derived) return std::unexpected(std::move(derived.error()));
  return Effective::own(std::move(*derived));
}

}  // namespace ombric_assembly::assembly
