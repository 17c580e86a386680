// One dimension of a finished sketch changed from the design: a value or a formula, the sketch solved, one
// commit, and the regions that vanished kept for the features that used them.
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "ombric_part/feature.hpp"
#include "ombric_part/interface/units.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/rebind.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/solver.hpp"
#include "tarnel_fe/engine/params.hpp"

namespace tarnel_fe::engine::params {

namespace {

using ombric_part::region::Region;
using ombric_part::region::RegionKey;

constexpr std::size_t DIMENSION_ITERATIONS = 100;
constexpr double DIMENSION_TOLERANCE = 1e-7;
constexpr double DIMENSION_REGION_TOLERANCE = 1e-6;

// The pointer leads into the vector passed in, so it holds only while that vector is left
// unchanged; an unknown key gives null.
const Region* region_keyed(const std::vector<Region>& regions, const RegionKey& key) {
  const auto it = std::find_if(regions.begin(), regions.end(), [&](const Region& r) { return r.key == key; });
  return it == regions.end() ? nullptr : &*it;
}

}  // namespace

// The edit is made on a copy of the part's state, and every refusal returns before that copy is
// committed. Only after the commit are the vanished regions stored, from copies taken at the
// start.
Done set_dimension(ombric_part::part::Part& part, std::uint64_t sketch_id, std::uint64_t dimension,
                   std::optional<std::string_view> formula, double value) {
  using ombric_part::feature::FeatureKind;
  const auto values = part.param_values();

  // The regions as they stand before the edit: the sketch's, and those each feature used.
  std::vector<Region> sketch_regions_before;
  std::vector<std::pair<std::uint64_t, std::vector<Region>>> used_before;
  const auto at = part.state.find(sketch_id);
  // Results and features are paired by index, and there may be fewer results than features, so the
  // shorter of the two ends the loop.
  for (std::size_t i = 0; i < part.results.size() && i < part.state.features.size(); ++i) {
    if (at && i == *at) sketch_regions_before = part.results[i].regions;
    used_before.emplace_back(part.state.features[i].id, part.results[i].regions);
  }

  if (!at) return std::unexpected(fmt::format("no feature #{}", sketch_id));
  ombric_part::part::State next = part.state;
  auto* kind = next.features.edit(*at).kind.as<FeatureKind::Sketch>();
  if (kind == nullptr) return std::unexpected(fmt::format("feature #{} is not a sketch", sketch_id));
  if (!kind->sketch) kind->sketch = std::make_unique<ombric_sketch::model::Sketch>();  // drawn empty
  // `before` is a separate copy for the validation to compare with, while `after` refers into
  // `next`, so changes to it are what the commit takes.
  ombric_sketch::model::Sketch before = *kind->sketch;
  ombric_sketch::model::Sketch& after = *kind->sketch;

  // A refused value or formula is held here and returned only after validation and solving, so a
  // refusal from either of those is the one reported.
  std::optional<std::string> pending;
  if (formula) {
    const auto unit = part.state.meta.units;
    const ombric_sketch::value::ParameterLookup lookup = [&values](std::string_view name) {
      return ombric_part::part::Part::feature_value(values, name);
    };
    auto set = after.set_expression_with(
        dimension, *formula, [&](std::string_view text, ombric_sketch::value::DimensionKind dimension_kind) {
          return ombric_part::interface::Units::sketch_value(
              unit, text, dimension_kind == ombric_sketch::value::DimensionKind::Angle, lookup);
        });
    if (!set) pending = std::move(set.error());
  } else {
    // A typed number takes the place of any formula this dimension had; the expressions of other
    // dimensions stay.
    after.expressions.retain([dimension](std::uint64_t id, const std::string&) { return id != dimension; });
    const auto* constraint = after.constraints.get(dimension);
    std::optional<ombric_sketch::model::Constraint> changed;
    if (constraint != nullptr) changed = constraint->with_value(value);
    if (changed) {
      after.constraints.insert(dimension, std::move(*changed));
    } else {
      pending = "Enter a finite positive value (angles may be signed).";
    }
  }

  // Linked flags that the edit dropped are dropped from `before` as well, so the validation does
  // not meet them as a difference. The loop runs over a copy of the ids because it erases from the
  // set itself.
  for (const std::uint64_t id : std::vector<std::uint64_t>(before.linked.begin(), before.linked.end())) {
    if (after.linked.contains(id)) continue;
    if (!before.entities.contains(id)) return std::unexpected(std::string("Linked flag references missing geometry"));
    before.linked.erase(id);
    before.lost.erase(id);
  }
  if (auto valid = after.validate_user_edit(before); !valid) return std::unexpected(std::move(valid.error()));

  // A link stays while at least one of its entities is still linked; one without entities goes
  // too, since none_of is true for an empty list.
  std::erase_if(kind->links, [&](const ombric_part::feature::Link& link) {
    return std::none_of(link.entities.begin(), link.entities.end(),
                        [&](std::uint64_t e) { return after.linked.contains(e); });
  });

  const auto report = ombric_sketch::solver::solve(after, DIMENSION_ITERATIONS, DIMENSION_TOLERANCE);
  if (!report.solved())
    return std::unexpected("sketch does not solve: " + std::string(ombric_sketch::solver::status_name(report.status)));

  // When the regions can't be found the set stays empty, and every keyed use of this sketch below
  // then counts as vanished.
  std::set<RegionKey> current;
  if (const auto found = after.regions(false, DIMENSION_REGION_TOLERANCE)) {
    for (const Region& r : found->regions) current.insert(r.key);
  }
  if (pending) return std::unexpected(std::move(*pending));

  // `next` is moved from here, so `kind` and `after`, which point into it, must not be used below.
  part.commit(std::move(next));

  for (std::size_t i = 0; i < part.state.features.size(); ++i) {
    const auto& feature = part.state.features[i];
    for (const auto& use : ombric_part::rebind::region_uses(feature)) {
      // Only uses of this sketch whose key is gone need keeping. If it had regions A and B, a
      // feature uses B and the edit leaves just A, then B's old shape is stored for that feature.
      if (use.sketch != sketch_id || use.key == nullptr || current.contains(*use.key)) continue;
      const Region* was = region_keyed(sketch_regions_before, *use.key);
      // A region the sketch no longer had even before this edit is looked for among those held in
      // the feature's own earlier result. If neither has it, nothing is stored.
      if (was == nullptr) {
        for (const auto& [id, regions] : used_before) {
          if (id == feature.id) was = region_keyed(regions, *use.key);
        }
      }
      if (was != nullptr) part.state.sketch_regions.edit().insert_or_assign({feature.id, *use.key}, *was);
    }
  }
  return {};
}

}  // namespace tarnel_fe::engine::params
