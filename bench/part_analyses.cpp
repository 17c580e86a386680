// Part analyses: the print check of an upright plate with 100 sideways holes, the interference of 50
// overlapping blocks, and the change volumes of a 100-hole cut previewed on a plate.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "cadkernel/control.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/change.hpp"
#include "ombric_part/measure/interference.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/naming.hpp"
#include "ombric_part/print_check.hpp"

namespace {

using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
using ombric_part::part::Part;

// Feature 1 taken as built into the bodies, keyed 1.0, 1.1, ..., every face stamped by it.
Part analyses_bench_part(std::vector<Solid> bodies) {
  // The result is written by hand instead of rebuilding the part, so the analyses get exactly the
  // bodies passed in.
  Part part = Part::new_();
  const std::uint64_t id = part.add("Blocks", ombric_part::feature::FeatureKind());
  ombric_part::part::FeatureResult r;
  r.feature_id = id;
  for (std::uint32_t i = 0; i < bodies.size(); ++i) {
    // Each body is stamped with its own index, and the same index goes into its key, so three
    // bodies of feature 1 get the keys (1, 0), (1, 1) and (1, 2). The vector is frozen behind a
    // shared pointer only after this loop has replaced its elements.
    bodies[i] = ombric_part::part::stamp_new(id, {}, std::move(bodies[i]), i, r.stamped);
    r.body_keys.push_back({id, i});
  }
  r.bodies = std::make_shared<const std::vector<Solid>>(std::move(bodies));
  part.results.push_back(std::move(r));
  part.first_changed = 1;
  return part;
}

// ⌀8 rods along +y through a 200 × 10 × 200 plate standing in the xz plane, on a 10 × 10 grid.
std::vector<Solid> analyses_rods() {
  std::vector<Solid> rods;
  for (int i = 0; i < 10; ++i) {
    for (int j = 0; j < 10; ++j) {
      // A rod runs from y = -1 to y = 11, one past each side of the 10 thick plate, so its end
      // caps never coincide with the plate's faces. Centres go from 10 to 190 in steps of 20,
      // which leaves 12 between neighbouring holes.
      const auto frame = cadkernel::math::Frame::new_({10.0 + 20 * i, -1, 10.0 + 20 * j}, {0, 1, 0}, {1, 0, 0});
      rods.push_back(*cadkernel::ops::primitives::make_cylinder(frame, 4.0, 12.0));
    }
  }
  return rods;
}

Solid analyses_plate() { return *cadkernel::ops::primitives::make_box({0, 0, 0}, {200, 10, 200}); }

void BM_PrintCheck(benchmark::State& st) {
  Solid plate = analyses_plate();
  // The rods are cut one after another before the timing starts, so only the check itself is
  // measured.
  for (const Solid& rod : analyses_rods()) plate = *cadkernel::ops::boolean::subtract(plate, rod);
  const Part part = analyses_bench_part({plate});
  std::size_t found = 0;
  for (auto _ : st) {
    auto issues = part.check_for_printing({});
    // Overwritten each time, so the counter shows the last run's count and needs no division by
    // the iterations.
    found = issues ? issues->size() : 0;
    benchmark::DoNotOptimize(issues);
  }
  st.counters["issues"] = static_cast<double>(found);
}
BENCHMARK(BM_PrintCheck)->Unit(benchmark::kMillisecond);

void BM_Interference(benchmark::State& st) {
  std::vector<Solid> blocks;
  for (int k = 0; k < 50; ++k) {
    // Block k spans x from k to k + 1.5, so it overlaps block k + 1 by 0.5, while block k + 2
    // starts beyond its end. In y neighbours share 1.7 of their 2. Only neighbours interfere,
    // which makes 49 pairs.
    blocks.push_back(*cadkernel::ops::primitives::make_box({1.0 * k, 0.3 * k, 0}, {1.0 * k + 1.5, 0.3 * k + 2, 2}));
  }
  const Part part = analyses_bench_part(std::move(blocks));
  std::size_t pairs = 0;
  for (auto _ : st) {
    auto found = part.interference();
    pairs = found ? found->size() : 0;
    benchmark::DoNotOptimize(found);
  }
  st.counters["pairs"] = static_cast<double>(pairs);
}
BENCHMARK(BM_Interference)->Unit(benchmark::kMillisecond);

void BM_ChangeVolumes(benchmark::State& st) {
  Part part = analyses_bench_part({analyses_plate()});
  const std::uint64_t id = part.add("Holes", ombric_part::feature::FeatureKind());
  // This second result is handed to change_volumes_with and never added to the part's results,
  // which leaves the part the same for every iteration.
  ombric_part::part::FeatureResult r;
  r.feature_id = id;
  std::vector<std::pair<Solid, ombric_part::feature::Mode>> tools;
  for (Solid& rod : analyses_rods()) tools.emplace_back(std::move(rod), ombric_part::feature::Mode::Cut);
  r.tools = std::make_shared<const std::vector<std::pair<Solid, ombric_part::feature::Mode>>>(std::move(tools));
  // The bodies are the uncut plate shared with the first result, so the holes are present only as
  // the Cut tools.
  r.bodies = part.results[0].bodies;
  // Key (1, 0) is the plate: feature 1, body 0, as analyses_bench_part assigned it.
  r.body_keys = {{1, 0}};
  r.changed_keys = {{1, 0}};
  const cadkernel::control::Control plain;
  std::size_t removed = 0;
  for (auto _ : st) {
    auto volumes = part.change_volumes_with(r, plain);
    removed = volumes ? volumes->removed.size() : 0;
    benchmark::DoNotOptimize(volumes);
  }
  st.counters["removed"] = static_cast<double>(removed);
}
BENCHMARK(BM_ChangeVolumes)->Unit(benchmark::kMillisecond);

}  // namespace
