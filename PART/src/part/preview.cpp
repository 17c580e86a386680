// Previews of features being edited, remembered for the commit that follows, and the geometry queries of
// one feature: the faces it made and the meshes of a sketch's regions.
#include <set>

#include <fmt/format.h>

#include "cadkernel/control.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/naming.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/memos.hpp"

namespace ombric_part::part {

// Evaluates an edited copy of one feature on top of the results already rebuilt before it, leaving
// the part's own state and results untouched. When the part has a memo store, the outcome is kept
// there with the state it would belong to, so that the rebuild loop can find it by index, feature
// and preceding state. The two queries evaluate nothing: one matches face tags in the last
// result's bodies, the other meshes the regions stored with a sketch's result.
std::expected<std::optional<FeatureResult>, std::string> Part::preview_at(
    std::size_t index, const feature::Feature& feature, const cadkernel::control::Control& context) const {
  // Everything before index must be current. With 5 results and first_changed at 3, index 3 passes
  // and 4 is refused.
  if (std::min(results.size(), first_changed) < index) return std::unexpected("rebuild before previewing");
  feature::Feature copy = feature;
  const auto at = state.find(feature.id);
  copy.settle_name_after(at ? &state.features[*at] : nullptr);

  FeatureResult result = evaluate(index, copy, param_quantities(), context);
  // Cancellation is a success holding an empty optional, distinct from an error. Returning here
  // keeps a cut-short result out of the store.
  if (context.cancelled()) return std::optional<FeatureResult>();

  if (memos) {
    // A busy store is skipped rather than waited for; the caller still gets the result, only the
    // later reuse is lost.
    std::unique_lock lock(memos->mutex, std::try_to_lock);
    if (lock.owns_lock()) {
      Previewed entry{state, result, index};
      // The kept state must look as it would after the commit: an existing feature is replaced in
      // place, a new one is inserted at index.
      if (index < entry.state.features.size() && entry.state.features[index].id == copy.id) {
        entry.state.features.set(index, std::move(copy));
      } else {
        entry.state.features.insert(index, std::move(copy));
      }
      auto& previews = memos->memos.previews;
      // Drops the oldest entries from the front until MAX_PREVIEWS - 1 remain, leaving room for
      // this one.
      if (previews.size() >= MAX_PREVIEWS) previews.erase(previews.begin(), previews.end() - (MAX_PREVIEWS - 1));
      previews.push_back(std::move(entry));
    }
  }
  return std::optional<FeatureResult>(std::move(result));
}

std::vector<std::pair<std::size_t, std::size_t>> Part::feature_faces(std::uint64_t id) const {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  const FeatureResult* made = nullptr;
  for (const FeatureResult& r : results) {
    if (r.feature_id == id) {
      made = &r;
      break;
    }
  }
  if (made == nullptr || results.empty() || !results.back().bodies) return out;
  std::set<std::uint64_t> tags;
  // Stamped tags are local to the feature, so they are salted with its id before being compared
  // with the tags on the final faces.
  for (const std::uint64_t local : made->stamped) tags.insert(cadkernel::topo::naming::salted_tag(local, id));
  const auto& bodies = *results.back().bodies;
  for (std::size_t b = 0; b < bodies.size(); ++b) {
    for (std::size_t f = 0; f < bodies[b].faces.size(); ++f) {
      if (tags.contains(bodies[b].faces[f].tag)) out.emplace_back(b, f);
    }
  }
  return out;
}

std::expected<std::vector<region::RegionMesh>, std::string> Part::region_meshes(std::uint64_t id,
                                                                                double tolerance) const {
  const auto at = state.find(id);
  if (at && *at < results.size() && state.features[*at].kind.as<feature::FeatureKind::Sketch>() != nullptr) {
    std::vector<region::RegionMesh> out;
    for (const region::Region& r : results[*at].regions) {
      auto m = region::mesh(r, tolerance);
      if (!m) return std::unexpected(std::move(m.error()));
      out.push_back(std::move(*m));
    }
    return out;
  }
  return std::unexpected(fmt::format("feature #{} is not a rebuilt sketch", id));
}

}  // namespace ombric_part::part
