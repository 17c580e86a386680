// Interference report: box-filtered pairs of the non-envelope parts, their clashes named and meshed.
#include "ombric_assembly/query/interference.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "ombric_assembly/export_.hpp"
#include "ombric_assembly/query.hpp"
#include "ombric_assembly/query/clash.hpp"
#include "ombric_assembly/resolve.hpp"

namespace ombric_assembly::query {

namespace {

using cadkernel::math::BBox;

// Boxes that just touch count as meeting. A NaN in a compared coordinate makes the test false.
bool report_boxes_meet(const BBox& a, const BBox& b) {
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
         a.min.z <= b.max.z && b.min.z <= a.max.z;
}

// (a, b), a before b, for the candidates some of whose boxes meet: a sweep along x over the parts' whole
// boxes, then the boxes pair by pair; ordered by a, then b.
std::vector<PlacedPair> report_pairs(std::span<const Placed> placed) {
  struct Swept {
    // Position in the placed list, kept because sorting changes the order of the swept entries.
    std::size_t index;
    BBox whole;
  };
  std::vector<Swept> swept;
  for (std::size_t i = 0; i < placed.size(); ++i) {
    if (placed[i].envelope || placed[i].boxes.empty()) continue;
    BBox whole;
    for (const auto& box : placed[i].boxes) whole.grow(box);
    // A box with no number along x meets nothing.
    if (std::isnan(whole.min.x) || std::isnan(whole.max.x) || whole.is_empty()) continue;
    swept.push_back({i, whole});
  }
  // Equal starts are ordered by index, so the order is fully determined. NaN starts were removed
  // above, as they would break the strict ordering that sorting needs.
  std::ranges::sort(swept, [](const Swept& a, const Swept& b) {
    return a.whole.min.x != b.whole.min.x ? a.whole.min.x < b.whole.min.x : a.index < b.index;
  });
  std::vector<PlacedPair> pairs;
  std::vector<std::size_t> active;
  for (std::size_t s = 0; s < swept.size(); ++s) {
    const auto& current = swept[s];
    // Later parts start no further left than the current one, so a part that ended before it can
    // meet none of them. One ending at 5 is dropped when the current starts at 6 but kept when it
    // starts at 5.
    std::erase_if(active, [&](std::size_t k) { return swept[k].whole.max.x < current.whole.min.x; });
    for (const auto k : active) {
      if (!report_boxes_meet(swept[k].whole, current.whole)) continue;
      const auto& a = placed[std::min(swept[k].index, current.index)];
      const auto& b = placed[std::max(swept[k].index, current.index)];
      // Whole boxes can overlap where no single pair of body boxes does, so this finer test
      // decides.
      const bool meet = std::ranges::any_of(a.boxes, [&](const BBox& x) {
        return std::ranges::any_of(b.boxes, [&](const BBox& y) { return report_boxes_meet(x, y); });
      });
      if (meet) pairs.emplace_back(std::min(swept[k].index, current.index), std::max(swept[k].index, current.index));
    }
    // Added after the loop, so a part is not paired with itself.
    active.push_back(s);
  }
  // The sweep finds pairs by position along x; sorting restores the order by index.
  std::ranges::sort(pairs);
  return pairs;
}

}  // namespace

InterferenceReport interference_report(const resolve::Library& library, const resolve::Resolved& resolved,
                                       double chord_fraction) {
  // The pairs and the clash search refer to parts by their position in this list, so it must not
  // be reordered in between.
  const auto list = placed(library, resolved);
  const auto pairs = report_pairs(list);
  auto clashes = clashes_among(library, list, pairs);
  InterferenceReport report;
  report.entries.reserve(clashes.size());
  for (auto& clash : clashes) {
    InterferenceEntry entry;
    // The names are looked up before the paths are moved into the entry below.
    entry.first_name = resolved.occurrence_name(clash.first);
    entry.second_name = resolved.occurrence_name(clash.second);
    for (const auto& solid : clash.solids) {
      // An open solid is left out of the mesh, while the clash volume still includes it.
      if (!closed_body(solid)) continue;
      // The tolerance follows the solid's size, with a floor of 1e-5: a fraction of 0.001 and a
      // size of 200 give 0.2.
      const double chord = std::max(chord_fraction * solid.size(), 10 * 1e-6);
      export_::append(entry.mesh, cadkernel::tess::tessellate(solid, {chord, 0.35}));
    }
    entry.first = std::move(clash.first);
    entry.second = std::move(clash.second);
    entry.message = std::move(clash.message);
    entry.volume = clash.volume;
    report.entries.push_back(std::move(entry));
  }
  // A plain sum over pairs, so a region shared by three parts is counted once for each of its
  // three pairs.
  for (const auto& entry : report.entries) report.total += entry.volume;
  return report;
}

}  // namespace ombric_assembly::query
