// Settling a checked read into the import feature of the design made from it: every imported body is
// matched with its checked counterpart, keeps its face tags, and every snapshot sharing the raw bodies
// shares the checked ones from then on.
#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_part/import.hpp"
#include "ombric_part/part.hpp"

namespace ombric_part::part {

namespace {

// The same topology with every vertex within 1e-6 of its counterpart.
bool settle_matches(const cadkernel::topo::Solid& a, const cadkernel::topo::Solid& b) {
  if (a.vertices.size() != b.vertices.size() || a.edges.size() != b.edges.size() || a.faces.size() != b.faces.size())
    return false;
  for (std::size_t i = 0; i < a.vertices.size(); ++i)
    if (!(a.vertices[i].distance(b.vertices[i]) <= 1e-6)) return false;
  for (std::size_t f = 0; f < a.faces.size(); ++f)
    if (a.faces[f].loops != b.faces[f].loops) return false;
  return true;
}

// Replaces the bodies of the import feature with the id that still shares the raw list.
void settle_in(State& state, std::uint64_t id, const feature::Bodies& raw, const feature::Bodies& checked) {
  for (std::size_t i = 0; i < state.features.size(); ++i) {
    const auto& f = state.features[i];
    if (f.id != id) continue;
    const auto* import = std::get_if<feature::FeatureKind::Import>(&f.kind.value);
    if (import == nullptr || !import->bodies.shares(raw)) continue;
    std::get<feature::FeatureKind::Import>(state.features.edit(i).kind.value).bodies = checked;
  }
}

}  // namespace

Done Part::settle_import(std::uint64_t id, const import::StepRead& read, std::uint8_t unit) {
  const auto at = state.find(id);
  const feature::FeatureKind::Import* import =
      at ? std::get_if<feature::FeatureKind::Import>(&state.features[*at].kind.value) : nullptr;
  if (import == nullptr) return std::unexpected("feature #" + std::to_string(id) + " is not an import");
  const feature::Bodies raw = import->bodies;
  const auto rescaled = import::solids(read, unit);
  std::vector<cadkernel::topo::Solid> next;
  next.reserve(raw.size());
  for (std::size_t n = 0; n < raw.size(); ++n) {
    const auto& body = raw.solids()[n];
    const auto match = std::ranges::find_if(rescaled, [&](const auto& pair) { return settle_matches(body, pair.first); });
    if (match == rescaled.end())
      return std::unexpected("the check isn't of imported body " + std::to_string(n + 1) + " as it is");
    auto settled = match->first;
    for (std::size_t f = 0; f < settled.faces.size(); ++f) settled.faces[f].tag = body.faces[f].tag;
    next.push_back(std::move(settled));
  }
  const feature::Bodies checked = feature::Bodies::from(std::move(next));
  for (auto& snapshot : undo) settle_in(snapshot.state, id, raw, checked);
  for (auto& snapshot : redo) settle_in(snapshot.state, id, raw, checked);
  State copy = state;
  settle_in(copy, id, raw, checked);
  if (!(copy == state)) {
    lower_first_changed(state, copy);
    state = std::move(copy);
    revision += 1;
  }
  return {};
}

}  // namespace ombric_part::part
