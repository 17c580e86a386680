// Part records and the part diff: the diff of two 1,000-feature states ten edits apart, and the list of
// parts of a build of 500 bodies.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/diff.hpp"
#include "ombric_part/part.hpp"
#include "part_feature_list.hpp"

namespace {

using ombric_part::feature::BodyKey;
using ombric_part::part::Part;
using ombric_part::part::State;

// Times two read-only calls on parts that are put together by hand, with no rebuild anywhere. For
// the diff, records_part makes the earlier part from a State, and ten_edits copies that state and
// changes the copy, so untouched features are the same in both. For the list of parts,
// five_hundred_bodies fills results and part_records itself. The setup runs before the timed
// loops, and each benchmark reports the size of its last answer as a counter.
Part records_part(std::uint64_t count) {
  State state;
  state.features = part_bench::features(count, 100);
  state.params["Width"] = "40 mm";
  return Part::from_state(std::move(state), count + 1);
}

// Ten edits spread over the list: four renames, two features moved, two removed, two added.
Part ten_edits(const Part& earlier) {
  Part later = Part::from_state(earlier.state, earlier.next_id);
  State next = later.state;
  const std::size_t n = next.features.size();
  // With n = 1000 this renames indices 200, 400, 600 and 800. It runs before any erase or insert,
  // which would shift those positions.
  for (std::size_t k = 1; k <= 4; ++k) next.features.edit(k * n / 5).name = "Edited";
  auto moved = next.features[n / 3];
  next.features.erase(n / 3);
  // The index counts in the list already shortened by the erase: with n = 1000 the feature goes
  // from 333 to 666.
  next.features.insert(2 * n / 3, std::move(moved));
  auto early = next.features[n - 10];
  next.features.erase(n - 10);
  next.features.insert(10, std::move(early));
  next.features.erase(n / 2);
  next.features.erase(n / 4);
  for (std::uint64_t k = 0; k < 2; ++k) {
    ombric_part::feature::Feature f;
    // For 1,000 features next_id is 1001, so the new ids are 1001 and 1002.
    f.id = later.next_id + k;
    f.kind = ombric_part::feature::FeatureKind::Datum{};
    // The positions are 100 and 400 whatever n is, so the list has to be longer than that.
    next.features.insert(static_cast<std::size_t>(100 + 300 * k), std::move(f));
  }
  next.params.insert_or_assign("Depth", "4 mm");
  later.state = std::move(next);
  return later;
}

void BM_PartDiff(benchmark::State& st) {
  const Part earlier = records_part(static_cast<std::uint64_t>(st.range(0)));
  const Part later = ten_edits(earlier);
  std::size_t changes = 0;
  for (auto _ : st) {
    const auto d = earlier.diff(later);
    changes = d.features.size();
    benchmark::DoNotOptimize(d);
  }
  st.counters["changes"] = static_cast<double>(changes);
}
BENCHMARK(BM_PartDiff)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// 500 boxes made by one feature each, every tenth with a named record, every fiftieth a reference.
Part five_hundred_bodies() {
  constexpr std::uint64_t COUNT = 500;
  State state;
  state.features = part_bench::features(COUNT, 1);
  Part part = Part::from_state(std::move(state), COUNT + 1);
  std::vector<cadkernel::topo::Solid> solids;
  std::vector<BodyKey> keys;
  for (std::uint64_t i = 0; i < COUNT; ++i) {
    // Boxes are 1 wide and start every 2 units, so box 1 spans x 2 to 3 and neighbours do not
    // touch.
    const double x = 2.0 * static_cast<double>(i);
    solids.push_back(*cadkernel::ops::primitives::make_box({x, 0, 0}, {x + 1, 1, 1}));
    keys.push_back({i + 1, 0});
  }
  ombric_part::part::FeatureResult last;
  last.feature_id = COUNT;
  last.bodies = std::make_shared<const std::vector<cadkernel::topo::Solid>>(std::move(solids));
  // Copied, not moved, because the loop over the records still reads keys.
  last.body_keys = keys;
  part.results.resize(COUNT);
  for (std::uint64_t i = 0; i < COUNT; ++i) part.results[i].feature_id = i + 1;
  // Replaces the id-only entry at index 499. This one result carries the bodies of the whole part.
  part.results.back() = std::move(last);
  State next = part.state;
  // Gives 50 records, 10 of them references (i = 0, 50, up to 450).
  for (std::uint64_t i = 0; i < COUNT; i += 10) {
    ombric_part::parts::PartRecord record;
    record.name = "Piece " + std::to_string(i);
    record.reference = i % 50 == 0;
    next.part_records.insert_or_assign(keys[i], std::move(record));
  }
  part.state = std::move(next);
  return part;
}

void BM_PartsOf500Bodies(benchmark::State& st) {
  const Part part = five_hundred_bodies();
  std::size_t listed = 0;
  for (auto _ : st) {
    const auto list = part.parts();
    listed = list.size();
    benchmark::DoNotOptimize(list);
  }
  st.counters["parts"] = static_cast<double>(listed);
}
BENCHMARK(BM_PartsOf500Bodies)->Unit(benchmark::kMicrosecond);

}  // namespace
