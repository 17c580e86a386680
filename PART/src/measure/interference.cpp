// Interference of the closed bodies of the last built result: box filter, then one intersection per pair.
#include "ombric_part/measure/interference.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "cadkernel/control.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/query.hpp"
#include "ombric_part/part.hpp"

namespace ombric_part::measure {

// Finds the pairs of closed bodies that overlap. Part::interference() takes the bodies of the last
// result, drops the open ones and intersects the remaining pairs whose bounding boxes meet,
// keeping overlaps of noticeable volume. Boxes that merely touch count as meeting, so the filter
// leaves such pairs to the intersection; an empty box meets nothing.
bool boxes_meet(const cadkernel::math::BBox& a, const cadkernel::math::BBox& b) {
  if (a.is_empty() || b.is_empty()) return false;
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
         a.min.z <= b.max.z && b.min.z <= a.max.z;
}

}  // namespace ombric_part::measure

namespace ombric_part::part {

namespace {

struct ClashCandidate {
  std::size_t body = 0;
  double volume = 0.0;
  cadkernel::math::BBox box;
};

bool clash_closed(const cadkernel::topo::Solid& solid) {
  if (solid.faces.empty()) return false;
  const auto uses = solid.edge_faces();
  // An edge used by just one face is an open border.
  return std::none_of(uses.begin(), uses.end(), [](const auto& u) { return u.size() == 1; });
}

}  // namespace

std::expected<std::vector<measure::Interference>, std::string> Part::interference() const {
  std::vector<measure::Interference> out;
  if (results.empty() || !results.back().bodies) return out;
  const auto& bodies = *results.back().bodies;
  const auto& keys = results.back().body_keys;
  // Bodies and keys are matched by position, so only the length both share is used.
  const std::size_t count = std::min(bodies.size(), keys.size());
  std::vector<ClashCandidate> candidates;
  for (std::size_t b = 0; b < count; ++b) {
    if (!clash_closed(bodies[b])) continue;
    candidates.push_back({b, cadkernel::query::mass_props(bodies[b]).volume, bodies[b].bbox()});
  }
  const cadkernel::control::Control plain;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    for (std::size_t j = i + 1; j < candidates.size(); ++j) {
      const ClashCandidate& a = candidates[i];
      const ClashCandidate& b = candidates[j];
      if (!measure::boxes_meet(a.box, b.box)) continue;
      auto common = cadkernel::ops::boolean::boolean_with(bodies[a.body], bodies[b.body],
                                                          cadkernel::ops::boolean::BoolOp::Intersect, plain);
      // One failed pair ends the whole check, so no candidate pair is skipped silently.
      if (!common) {
        return std::unexpected("could not check bodies " + keys[a.body].display() + " and " + keys[b.body].display() +
                               " against each other: " + common.error().display());
      }
      const double volume = cadkernel::query::mass_props(*common).volume;
      // The limit follows the smaller body: volumes of 1000 and 8 need an overlap above 8e-9. The
      // negated test also skips a NaN volume.
      if (!(volume > 1e-9 * std::min(a.volume, b.volume))) continue;
      out.push_back({std::move(*common), keys[a.body], keys[b.body], volume});
    }
  }
  return out;
}

}  // namespace ombric_part::part
