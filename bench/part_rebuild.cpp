// The rebuild loop over 1,000 trivially evaluated features with two preview entries stored, the first
// change between two 1,000-feature States one parameter apart, and body following of 1,000 bodies of 20
// faces with one split.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "cadkernel/topo.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/follow.hpp"
#include "ombric_part/part/memos.hpp"

namespace {

using namespace ombric_part;

// 1,000 datum planes, each offset by one of 100 parameters.
part::State thousand_features() {
  part::State s;
  for (int p = 0; p < 100; ++p) s.params["p" + std::to_string(p)] = std::to_string(p) + " mm";
  for (std::uint64_t id = 1; id <= 1000; ++id) {
    feature::Feature f;
    f.id = id;
    feature::FeatureKind::Datum d;
    // Chains the planes: each stands on the one before, and the first keeps the default base.
    if (id > 1) d.base = feature::Placement::Datum{id - 1};
    f.kind = d;
    // Parameters are shared by ten planes each: p50 is read by features 50, 150 and so on up to
    // 950, and p0 by 100, 200 up to 1000.
    f.bindings["offset"] = "p" + std::to_string(id % 100) + " * 2";
    s.features.push_back(std::move(f));
  }
  return s;
}

void rebuild_thousand(benchmark::State& bench) {
  auto p = part::Part::from_state(thousand_features(), 1001);
  for (std::size_t at : {400u, 900u}) {
    part::Previewed entry;
    // Each entry holds its own copy of the state and a result for the feature at that index, so
    // index 400 goes with id 401.
    entry.state = p.state;
    entry.index = at;
    entry.result.feature_id = p.state.features[at].id;
    p.memos->add_preview(std::move(entry));
  }
  // Stands in for the real evaluation and returns a result with nothing but the id, so the time is
  // that of the loop around it.
  const part::Part::Evaluate evaluate = [](const part::Part&, std::size_t, const feature::Feature& f,
                                           const params::Quantities&, const cadkernel::control::Control&) {
    part::FeatureResult r;
    r.feature_id = f.id;
    return r;
  };
  for (auto _ : bench) {
    // Set again on each pass so that the rebuild starts from the first feature; otherwise later
    // passes could find nothing changed.
    p.first_changed = 0;
    benchmark::DoNotOptimize(p.rebuild_with({}, evaluate));
  }
}
BENCHMARK(rebuild_thousand)->Unit(benchmark::kMicrosecond);

void first_change_one_parameter(benchmark::State& bench) {
  const auto a = thousand_features();
  auto b = a;
  b.params["p50"] = "51 mm";  // first read by feature 50, at index 49
  std::size_t at = 0;
  for (auto _ : bench) benchmark::DoNotOptimize(at = part::first_change(a, b));
  if (at != 49) bench.SkipWithError("wrong first change");
}
BENCHMARK(first_change_one_parameter)->Unit(benchmark::kMicrosecond);

// Makes planar faces without loops, told apart by their consecutive tags alone: body(40, 20) has
// tags 40 to 59.
cadkernel::topo::Solid body(std::uint64_t first, std::uint64_t count) {
  cadkernel::topo::Solid s;
  for (std::uint64_t t = first; t < first + count; ++t) {
    s.faces.push_back(cadkernel::topo::Face{cadkernel::geom::surface::Surface::Plane{}, {}, {}, t, false});
  }
  return s;
}

void follow_thousand_one_split(benchmark::State& bench) {
  std::vector<feature::BodyKey> keys;
  std::vector<cadkernel::topo::Solid> before;
  std::vector<cadkernel::topo::Solid> after;
  for (std::uint64_t b = 0; b < 1000; ++b) {
    keys.push_back({b + 1, 0});
    before.push_back(body(b * 20, 20));
    // Body 500 is split into tags 10000 to 10009 and 10010 to 10019. The list after then has 1,001
    // bodies, and those behind the split sit one place later than before, so matching by position
    // would go wrong.
    if (b == 500) {
      after.push_back(body(b * 20, 10));
      after.push_back(body(b * 20 + 10, 10));
    } else {
      after.push_back(before.back());
    }
  }
  for (auto _ : bench) {
    // Made anew on each pass so that notes do not pile up over the iterations.
    std::vector<std::string> notes;
    benchmark::DoNotOptimize(part::follow_bodies(2000, keys, before, after, std::nullopt, notes));
  }
}
BENCHMARK(follow_thousand_one_split)->Unit(benchmark::kMicrosecond);

}  // namespace
