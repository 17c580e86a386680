// Region signatures and rebinding: old regions matched to new ones by net area and centroid, best score
// first, refusing an old region whose two best candidates score almost alike.
#include <algorithm>
#include <cmath>
#include <tuple>

#include "base/order.hpp"
#include "ombric_sketch/profile.hpp"
#include "steps.hpp"

namespace ombric_sketch::profile {

namespace {

// A candidate's area may differ by this fraction of the old area...
constexpr double MAX_AREA_CHANGE = 0.2;
// ...and its centroid lie this fraction of √(old area) away.
constexpr double MAX_CENTROID_SHIFT = 0.25;
// An old region whose second-best score is within this of its best is ambiguous.
constexpr double AMBIGUITY_GAP = 0.05;

struct Candidate {
  double score = 0.0;
  std::size_t old_index = 0;
  std::size_t new_index = 0;
};

bool by_score(const Candidate& a, const Candidate& b) {
  if (const int c = base::total_cmp(a.score, b.score); c != 0) return c < 0;
  return std::tie(a.old_index, a.new_index) < std::tie(b.old_index, b.new_index);
}

}  // namespace

RegionShape RegionShape::of(const ClosedWire& outer, std::span<const ClosedWire> holes) {
  RegionShape shape;
  double area = std::fabs(outer.signed_area());
  Vec2 moment = outer.centroid() * area;
  for (const ClosedWire& hole : holes) {
    const double a = std::fabs(hole.signed_area());
    area -= a;
    moment = moment - hole.centroid() * a;
  }
  shape.centroid = area > 0.0 ? moment / area : outer.centroid();
  const Box box = steps::wire_box(outer);
  shape.min = box.min;
  shape.max = box.max;
  shape.area = area;
  shape.holes = holes.size();
  return shape;
}

std::vector<std::optional<std::size_t>> rebind(std::span<const std::optional<RegionShape>> old_shapes,
                                               std::span<const RegionShape> new_shapes) {
  std::vector<Candidate> all;
  std::vector<bool> ambiguous(old_shapes.size(), false);
  std::vector<Candidate> own;
  for (std::size_t i = 0; i < old_shapes.size(); ++i) {
    if (!old_shapes[i]) continue;
    const double a = old_shapes[i]->area;
    if (!(a > 0.0)) continue;
    const double s = std::sqrt(a);
    own.clear();
    for (std::size_t j = 0; j < new_shapes.size(); ++j) {
      const double da = std::fabs(new_shapes[j].area - a) / a;
      const double dc = new_shapes[j].centroid.distance(old_shapes[i]->centroid) / s;
      if (da <= MAX_AREA_CHANGE && dc <= MAX_CENTROID_SHIFT) own.push_back({da + dc, i, j});
    }
    if (own.size() >= 2) {
      std::sort(own.begin(), own.end(), by_score);
      ambiguous[i] = own[1].score - own[0].score <= AMBIGUITY_GAP;
    }
    all.insert(all.end(), own.begin(), own.end());
  }
  std::sort(all.begin(), all.end(), by_score);
  std::vector<std::optional<std::size_t>> result(old_shapes.size());
  std::vector<bool> taken(new_shapes.size(), false);
  for (const Candidate& c : all) {
    if (result[c.old_index] || ambiguous[c.old_index] || taken[c.new_index]) continue;
    result[c.old_index] = c.new_index;
    taken[c.new_index] = true;
  }
  return result;
}

}  // namespace ombric_sketch::profile
