// Path chaining of 2,000 shuffled, partly reversed lines into a kernel chain and into one NURBS curve, and the
// loft sections of a circle to a 200-gon matched from a built part.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/path.hpp"
#include "ombric_sketch/model.hpp"

namespace {

using namespace ombric_part;
using ombric_sketch::plane::SketchPlane;
using ombric_sketch::profile::Curve2;
using ombric_sketch::profile::ProfileEdge;

std::vector<ProfileEdge> bench_zigzag(std::size_t n) {
  // A fixed seed gives both chaining benchmarks the same lines in the same order, so their times
  // can be compared.
  std::mt19937_64 random(2000);
  std::vector<ProfileEdge> edges;
  for (std::size_t i = 0; i < n; ++i) {
    const double x0 = static_cast<double>(i), x1 = x0 + 1.0;
    const double y0 = (i % 2) * 0.5, y1 = ((i + 1) % 2) * 0.5;
    if (random() % 2 == 0) {
      edges.push_back({Curve2::Line{{x0, y0}, {x1, y1}}, i, 0});
    } else {
      // The same line with its ends swapped. It keeps the number i, which still tells its place
      // after the shuffle.
      edges.push_back({Curve2::Line{{x1, y1}, {x0, y0}}, i, 0});
    }
  }
  std::shuffle(edges.begin(), edges.end(), random);
  return edges;
}

void kernel_chain_2000_lines(benchmark::State& bench) {
  const auto edges = bench_zigzag(2000);
  const auto plane = *SketchPlane::new_({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
  for (auto _ : bench) {
    auto chain = path::kernel_chain(edges, plane);
    if (!chain) bench.SkipWithError(chain.error().c_str());
    benchmark::DoNotOptimize(chain);
  }
}
BENCHMARK(kernel_chain_2000_lines)->Unit(benchmark::kMillisecond);

void chain_2000_lines(benchmark::State& bench) {
  const auto edges = bench_zigzag(2000);
  const auto plane = *SketchPlane::new_({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
  for (auto _ : bench) {
    auto curve = path::chain(edges, plane, {2000, 0, 0});
    if (!curve) bench.SkipWithError(curve.error().c_str());
    benchmark::DoNotOptimize(curve);
  }
}
BENCHMARK(chain_2000_lines)->Unit(benchmark::kMillisecond);

void loft_profiles_circle_to_200_gon(benchmark::State& bench) {
  auto p = part::Part::new_();
  std::vector<feature::Section> sections;
  const auto add = [&](double z, bool polygon) {
    ombric_sketch::model::Sketch s;
    if (polygon) {
      constexpr int sides = 200;
      for (int i = 0; i < sides; ++i) {
        // Both angles come from the index instead of a running sum, so neighbouring sides share
        // their corner exactly. The last side ends at a full turn, which meets the start only to
        // within rounding.
        const double a = 2 * std::numbers::pi * i / sides, b = 2 * std::numbers::pi * (i + 1) / sides;
        s.add_line(3 * std::cos(a), 3 * std::sin(a), 3 * std::cos(b), 3 * std::sin(b));
      }
    } else {
      s.add_circle(0, 0, 2);
    }
    const auto id = p.add_sketch("", std::move(s),
                                 feature::Placement{feature::Placement::Plane{
                                     *SketchPlane::new_({0, 0, z}, {0, 0, 1}, {1, 0, 0})}});
    // The region key is known only once the sketch has been evaluated, so the part is rebuilt
    // before its result is looked up by index.
    p.rebuild();
    const auto& r = p.results[*p.index(id)];
    if (r.regions.empty()) {
      bench.SkipWithError("no region");
      // Leaves the lambda only; the check on the number of sections below is what ends the
      // benchmark.
      return;
    }
    sections.push_back({id, r.regions.front().key});
  };
  add(0.0, false);
  add(10.0, true);
  if (sections.size() != 2) return;
  for (auto _ : bench) {
    // The index is one past the last feature, so both sketches lie before it.
    auto profiles = p.loft_profiles(p.state.features.size(), sections);
    if (!profiles) bench.SkipWithError(profiles.error().c_str());
    benchmark::DoNotOptimize(profiles);
  }
}
BENCHMARK(loft_profiles_circle_to_200_gon)->Unit(benchmark::kMillisecond);

}  // namespace
