// Region rebinding: the keys a feature uses that no current region of the sketch carries are matched, by
// the shape their kept region had, to the regions no feature uses; a match comes back under the old key,
// its edges taking the kept edges' ids where the curves did not move.
#include <algorithm>
#include <optional>
#include <utility>

#include "ombric_part/context.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/rebind.hpp"

namespace ombric_part::part {

namespace {

using ombric_sketch::profile::ProfileEdge;
using ombric_sketch::profile::RegionShape;
using region::Region;
using region::RegionKey;

bool rebind_key_less(const RegionKey* a, const RegionKey* b) { return *a < *b; }

// The first kept edge on the same curve, outer boundary first, then each hole.
const ProfileEdge* kept_twin(const Region& kept, const ProfileEdge& edge) {
  for (const auto& k : kept.outer.edges)
    if (context::same_curve(k.curve, edge.curve)) return &k;
  for (const auto& hole : kept.holes)
    for (const auto& k : hole.edges)
      if (context::same_curve(k.curve, edge.curve)) return &k;
  return nullptr;
}

void take_kept_ids(std::vector<ProfileEdge>& edges, const Region* kept) {
  if (kept == nullptr) return;
  for (auto& e : edges) {
    if (const ProfileEdge* twin = kept_twin(*kept, e)) {
      e.entity = twin->entity;
      e.segment = twin->segment;
    }
  }
}

}  // namespace

std::vector<Region> Part::rebound_regions(std::size_t index, std::uint64_t sketch_id) const {
  std::vector<Region> out;
  if (index >= state.features.size()) return out;
  const auto input = sketch(index, sketch_id);
  if (!input) return out;
  const std::vector<Region>& current = input->result->regions;
  const feature::Feature& user = state.features[index];

  std::vector<const RegionKey*> own;
  for (const auto& use : rebind::region_uses(user))
    if (use.sketch == sketch_id) own.push_back(use.key);
  const auto carried = [&](const RegionKey* key) {
    return std::any_of(current.begin(), current.end(), [&](const Region& r) { return r.key == *key; });
  };
  std::vector<const RegionKey*> missing;
  for (const RegionKey* key : own)
    if (!carried(key)) missing.push_back(key);
  if (missing.empty()) return out;

  // Every key any feature takes from this sketch, before or after this one.
  std::vector<const RegionKey*> used;
  for (std::size_t i = 0; i < state.features.size(); ++i)
    for (const auto& use : rebind::region_uses(state.features[i]))
      if (use.sketch == sketch_id) used.push_back(use.key);
  std::sort(used.begin(), used.end(), rebind_key_less);
  std::vector<const Region*> candidates;
  for (const auto& r : current)
    if (!std::binary_search(used.begin(), used.end(), &r.key, rebind_key_less)) candidates.push_back(&r);

  const auto& kept_regions = *state.sketch_regions;
  std::vector<const Region*> kept;
  std::vector<std::optional<RegionShape>> old_shapes;
  kept.reserve(missing.size());
  old_shapes.reserve(missing.size());
  for (const RegionKey* key : missing) {
    const auto it = kept_regions.find({user.id, *key});
    kept.push_back(it != kept_regions.end() ? &it->second : nullptr);
    old_shapes.push_back(it != kept_regions.end() ? std::optional(RegionShape::of(it->second.outer, it->second.holes))
                                                  : std::nullopt);
  }
  std::vector<RegionShape> new_shapes;
  new_shapes.reserve(candidates.size());
  for (const Region* r : candidates) new_shapes.push_back(RegionShape::of(r->outer, r->holes));

  auto matched = ombric_sketch::profile::rebind(old_shapes, new_shapes);
  // A feature's only region of a sketch that now has one region, free for the taking, is that region.
  if (own.size() == 1 && current.size() == 1 && candidates.size() == 1 && !matched.front()) matched.front() = 0;

  for (std::size_t i = 0; i < missing.size(); ++i) {
    if (!matched[i]) continue;
    const Region& found = *candidates[*matched[i]];
    Region& r = out.emplace_back();
    r.key = *missing[i];
    r.outer = found.outer;
    r.holes = found.holes;
    take_kept_ids(r.outer.edges, kept[i]);
    for (auto& hole : r.holes) take_kept_ids(hole.edges, kept[i]);
  }
  return out;
}

}  // namespace ombric_part::part
