// Clash reports of 200 placed boxes in a 20 × 10 grid, each row's neighbours overlapping by 1 mm and the rows
// touching, every box shifted a little across so that few pairs share a placement: the clash search over the
// box-filtered pairs cold (a new library) and warm (every answer kept), the interference report of the same,
// and an automatic explode of 500 instances with 1,000 mates.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "ombric_assembly/query.hpp"
#include "ombric_assembly/query/clash.hpp"
#include "ombric_assembly/query/explode.hpp"
#include "ombric_assembly/query/interference.hpp"
#include "ombric_assembly/resolve.hpp"
#include "preview_designs.hpp"

namespace {

namespace oa = ombric_assembly;
namespace fx = ombric_assembly::preview_fixture;
using oa::model::MateKind;

// Times clash searches, interference reports and an automatic explode, with each setup resolved or
// assembled before its loop. ClashBench places 200 copies of one box, and box_pairs narrows them
// to the pairs whose bounding boxes meet, which is what the clash search is given. Answers are
// kept in the library, in gaps and interference, so the cold runs empty both before each iteration
// and the warm runs fill them once beforehand. The explode benchmark has its own library and
// writes its instances and mates straight into the assembly's state.
struct ClashBench {
  oa::resolve::Library lib = oa::resolve::Library::new_();
  oa::assembly::Assembly a = oa::assembly::Assembly::new_();
  std::string box_id;

  ClashBench() {
    const auto box = fx::one_body("Box", cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 10, 10}).value());
    lib.insert_part("box.part", box);
    box_id = box.state.meta.id;
    // Boxes 10 wide stand 9 apart in x, so neighbours in a row overlap by 1. Box 23 is in column 3
    // of row 1 with a shift of 0.01 * 6, which gives {27, 10.06, 0}. Because of the shift, a box
    // and the one 20 further on are either 0.03 apart, as 0 and 20 are, or overlap by 0.14, as 14
    // and 34 do.
    for (int i = 0; i < 200; ++i)
      (void)a.insert("Box", oa::model::Source::Part{box_id, "box.part", std::nullopt},
                     fx::frame_at({9.0 * (i % 20), 10.0 * (i / 20) + 0.01 * (i % 17), 0}));
  }
};

// Compares every two boxes once, with i below j, which makes 19,900 tests for 200. Each placed
// part must have at least one box, as only the first is read; the parts here have one body each.
std::vector<oa::query::PlacedPair> box_pairs(const std::vector<oa::query::Placed>& placed) {
  std::vector<oa::query::PlacedPair> pairs;
  for (std::size_t i = 0; i < placed.size(); ++i)
    for (std::size_t j = i + 1; j < placed.size(); ++j) {
      const auto& x = placed[i].boxes[0];
      const auto& y = placed[j].boxes[0];
      // The comparisons include equality, so boxes that only touch stay in the list. In x, column
      // 0 spans 0 to 10 and meets column 1, which starts at 9, but not column 2, which starts at
      // 18.
      if (x.min.x <= y.max.x && y.min.x <= x.max.x && x.min.y <= y.max.y && y.min.y <= x.max.y &&
          x.min.z <= y.max.z && y.min.z <= x.max.z)
        pairs.emplace_back(i, j);
    }
  return pairs;
}

void BM_Clashes200PlacedCold(benchmark::State& state) {
  ClashBench b;
  const auto resolved = b.lib.resolve(b.a);
  const auto placed = oa::query::placed(b.lib, resolved);
  const auto pairs = box_pairs(placed);
  std::size_t found = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Without emptying both stores, only the first iteration would be cold, as the later ones
    // would find its answers. The clearing itself is kept off the clock.
    b.lib.gaps.clear();
    b.lib.interference.clear();
    state.ResumeTiming();
    found = oa::query::clashes_among(b.lib, placed, pairs).size();
  }
  state.counters["pairs"] = static_cast<double>(pairs.size());
  state.counters["clashes"] = static_cast<double>(found);
}
BENCHMARK(BM_Clashes200PlacedCold)->Unit(benchmark::kMillisecond);

void BM_Clashes200PlacedWarm(benchmark::State& state) {
  ClashBench b;
  const auto resolved = b.lib.resolve(b.a);
  const auto placed = oa::query::placed(b.lib, resolved);
  const auto pairs = box_pairs(placed);
  (void)oa::query::clashes_among(b.lib, placed, pairs);
  // The untimed search just before has already put the answer for every one of these pairs in the
  // library.
  for (auto _ : state) benchmark::DoNotOptimize(oa::query::clashes_among(b.lib, placed, pairs));
}
BENCHMARK(BM_Clashes200PlacedWarm)->Unit(benchmark::kMillisecond);

void BM_InterferenceReport200Cold(benchmark::State& state) {
  ClashBench b;
  const auto resolved = b.lib.resolve(b.a);
  for (auto _ : state) {
    state.PauseTiming();
    b.lib.gaps.clear();
    b.lib.interference.clear();
    state.ResumeTiming();
    // The report is given neither the placed list nor the pairs, so whatever it needs of them is
    // worked out inside the timing.
    benchmark::DoNotOptimize(oa::query::interference_report(b.lib, resolved, 0.01));
  }
}
BENCHMARK(BM_InterferenceReport200Cold)->Unit(benchmark::kMillisecond);

void BM_InterferenceReport200Warm(benchmark::State& state) {
  ClashBench b;
  const auto resolved = b.lib.resolve(b.a);
  (void)oa::query::interference_report(b.lib, resolved, 0.01);
  for (auto _ : state) benchmark::DoNotOptimize(oa::query::interference_report(b.lib, resolved, 0.01));
}
BENCHMARK(BM_InterferenceReport200Warm)->Unit(benchmark::kMillisecond);

// A fixed plate with 499 bolts, each seated by a concentric and a coincident mate, and two more mates.
void BM_AutoExplode500Instances1000Mates(benchmark::State& state) {
  oa::resolve::Library lib = oa::resolve::Library::new_();
  auto plate = fx::one_body("Plate", cadkernel::ops::primitives::make_box({0, 0, 0}, {1000, 1000, 5}).value(),
                            {{"top", fx::plane_connector({0, 0, 5}, {0, 0, 1})}, {"hole", fx::plane_connector({0, 0, 0}, {0, 0, -1})}});
  auto bolt = fx::one_body("Bolt", cadkernel::ops::primitives::make_box({-2, -2, 0}, {2, 2, 20}).value(),
                           {{"axis", fx::plane_connector({0, 0, 0}, {0, 0, 1})}, {"under", fx::plane_connector({0, 0, 0}, {0, 0, -1})}});
  lib.insert_part("plate.part", plate);
  lib.insert_part("bolt.part", bolt);
  oa::assembly::Assembly a = oa::assembly::Assembly::new_();
  const auto base = a.insert("Plate", oa::model::Source::Part{plate.state.meta.id, "plate.part", std::nullopt}, {}).value();
  (void)a.set_fixed(base, true);
  std::vector<oa::model::Instance> instances = a.state.instances;
  std::vector<oa::model::Mate> mates;
  // Instances and mates draw their ids from this one counter, so no id is used twice. If it starts
  // at n, the first bolt gets n, its two mates n + 1 and n + 2, and the next bolt n + 3.
  std::uint64_t next = a.next;
  const auto end = [](std::uint64_t id, const char* name) {
    return oa::model::ConnRef::adhoc({id}, oa::model::Target::Named{name});
  };
  const auto add_mate = [&](MateKind kind, oa::model::ConnRef x, oa::model::ConnRef y) {
    oa::model::Mate m;
    m.id = next++;
    m.kind = kind;
    m.a = std::move(x);
    m.b = std::move(y);
    mates.push_back(std::move(m));
  };
  for (int i = 0; i < 499; ++i) {
    // Each bolt starts as a copy of the plate's instance, so whatever must differ has to be
    // overwritten. Without resetting fixed, every bolt would be fixed like the plate.
    auto instance = instances.front();
    instance.id = next++;
    instance.fixed = false;
    instance.name = "Bolt";
    instance.ordinal = static_cast<std::uint32_t>(i + 1);
    instance.source = oa::model::Source::Part{bolt.state.meta.id, "bolt.part", std::nullopt};
    instance.placement = fx::frame_at({10.0 + 2.0 * i, 10.0 + 1.5 * (i % 7), 5});
    instances.push_back(instance);
    add_mate(MateKind::Concentric, end(base, "hole"), end(instance.id, "axis"));
    add_mate(MateKind::Coincident, end(base, "top"), end(instance.id, "under"));
  }
  // The bolts bring 2 * 499 = 998 mates, and these two make it 1,000.
  add_mate(MateKind::Parallel, end(instances[1].id, "axis"), end(instances[2].id, "axis"));
  add_mate(MateKind::Parallel, end(instances[3].id, "axis"), end(instances[4].id, "axis"));
  a.state.instances = std::move(instances);
  a.state.mates = std::move(mates);
  // The counter goes back along with the lists, so an id handed out later can't repeat one used
  // here.
  a.next = next;
  std::size_t steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Each run works on its own copy, made off the clock, so nothing the call does to the assembly
    // reaches the next run. The library is shared by all of them.
    auto copy = a;
    state.ResumeTiming();
    const auto made = oa::query::auto_explode(copy, lib);
    if (!made) {
      // SkipWithError doesn't leave the loop by itself, so the break is needed before made is read
      // as a value.
      state.SkipWithError(made.error().c_str());
      break;
    }
    steps = made->size();
  }
  state.counters["steps"] = static_cast<double>(steps);
}
BENCHMARK(BM_AutoExplode500Instances1000Mates)->Unit(benchmark::kMillisecond);

}  // namespace
