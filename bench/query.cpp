// Index builds, point classification against the torus and the NURBS-topped fixture, and ray hits; items are
// indexes, points or rays.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "support/bodies.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo.hpp"

namespace {

using cadkernel::math::Vec3;
using cadkernel::query::SolidIndex;

constexpr std::size_t COUNT = 100000;

// The generator is seeded anew on each call, so equal bounds and an equal count give the same
// points again. The braces fix the order of the draws: x, then y, then z.
std::vector<Vec3> points_in(Vec3 lo, Vec3 hi, std::size_t n) {
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> ux(lo.x, hi.x), uy(lo.y, hi.y), uz(lo.z, hi.z);
  std::vector<Vec3> out(n);
  for (Vec3& p : out) p = {ux(rng), uy(rng), uz(rng)};
  return out;
}

// Shared loop of the two classification benchmarks. The number of inside points goes to
// DoNotOptimize so that the calls can't be dropped as unused, and the item count is iterations
// times points, which makes the reported rate points per second.
void classify(benchmark::State& state, const SolidIndex& index, const std::vector<Vec3>& points) {
  for (auto _ : state) {
    std::size_t inside = 0;
    // The comparison adds 1 for In and 0 for every other location.
    for (const Vec3& p : points) inside += index.classify(p) == cadkernel::topo::facepoly::Loc::In;
    benchmark::DoNotOptimize(inside);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(points.size()));
}

void BM_IndexTorus(benchmark::State& state) {
  // The library may call a benchmark function several times while it settles the iteration count.
  // A static fixture is built on the first call only, and outside the timed loop.
  static const cadkernel::topo::Solid torus = cadkernel::support::torus(3.0, 1.0);
  for (auto _ : state) benchmark::DoNotOptimize(SolidIndex::new_(torus));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IndexTorus)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ClassifyTorus(benchmark::State& state) {
  static const SolidIndex index = SolidIndex::new_(cadkernel::support::torus(3.0, 1.0));
  // The torus reaches 4 from its axis and 1 above and below its plane, so the box leaves a margin
  // of 0.5 on every side. About a quarter of the points fall inside: a volume of 59.2 in a box of
  // 243.
  static const auto points = points_in({-4.5, -4.5, -1.5}, {4.5, 4.5, 1.5}, COUNT);
  classify(state, index, points);
}
BENCHMARK(BM_ClassifyTorus)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ClassifyNurbsTop(benchmark::State& state) {
  static const SolidIndex index = SolidIndex::new_(cadkernel::support::pillow());
  static const auto points = points_in({-0.25, -0.25, -0.25}, {1.25, 1.25, 1.75}, COUNT);
  classify(state, index, points);
}
BENCHMARK(BM_ClassifyNurbsTop)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RayHitsTorus(benchmark::State& state) {
  static const SolidIndex index = SolidIndex::new_(cadkernel::support::torus(3.0, 1.0));
  static const auto origins = points_in({-4.5, -4.5, -1.5}, {4.5, 4.5, 1.5}, COUNT);
  // The directions are passed as drawn, not scaled to unit length; a component lies between -1 and
  // 1.
  static const auto directions = points_in({-1, -1, -1}, {1, 1, 1}, COUNT);
  for (auto _ : state) {
    std::size_t hits = 0;
    // Adds the number of hits on each ray, so a ray that misses adds 0.
    for (std::size_t i = 0; i < COUNT; ++i) hits += index.ray_hits(origins[i], directions[i]).first.size();
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(COUNT));
}
BENCHMARK(BM_RayHitsTorus)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Minimum distance between solids a small gap apart, and mass properties; items are queries.
namespace {

using cadkernel::topo::Solid;

// Times the kernel query and checks every answer against the distance known from the geometry of
// the fixture. An answer more than 1e-6 off marks the run as failed, so a fast but wrong result is
// not reported as a time.
void min_distance(benchmark::State& state, const Solid& a, const Solid& b, double want) {
  for (auto _ : state) {
    const auto d = cadkernel::query::min_distance(a, b);
    if (std::abs(d.distance - want) > 1e-6) state.SkipWithError("wrong distance");
    benchmark::DoNotOptimize(d);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_MinDistanceSpheres(benchmark::State& state) {
  static const Solid a = cadkernel::support::sphere(50.0);
  // The centres are 101 apart and each radius is 50, which leaves a gap of 1.
  static const Solid b = cadkernel::support::moved(cadkernel::support::sphere(50.0), {101.0, 0.0, 0.0});
  min_distance(state, a, b, 1.0);
}
BENCHMARK(BM_MinDistanceSpheres)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MinDistanceBoxes(benchmark::State& state) {
  static const Solid a = cadkernel::support::box({0, 0, 0}, {10, 10, 10});
  // Only x separates the boxes: 10.5 - 10 = 0.5. Their y ranges share 2 to 10 and their z ranges 0
  // to 7, so the nearest points lie on two parallel faces, not at a single corner.
  static const Solid b = cadkernel::support::box({10.5, 2, -3}, {20.5, 12, 7});
  min_distance(state, a, b, 0.5);
}
BENCHMARK(BM_MinDistanceBoxes)->Unit(benchmark::kMillisecond)->UseRealTime();

// Links of a chain: one torus about z at the origin, one about y through its tube.
void BM_MinDistanceTori(benchmark::State& state) {
  using cadkernel::math::Transform;
  static const Solid a = cadkernel::support::torus(20.0, 5.0);
  static const Solid b = [] {
    Transform t = Transform::rotation({0, 0, 0}, {1, 0, 0}, std::numbers::pi / 2);
    // A rotation about the origin has no translation of its own, so overwriting t.t loses nothing.
    // The second core circle then stands in the xz plane and passes through the origin, the centre
    // of the first.
    t.t = {20.0, 0.0, 0.0};
    return cadkernel::support::torus(20.0, 5.0).transformed(t);
  }();
  // Every point of the first core circle lies 20 from the second core circle: the tubes are 10 apart.
  min_distance(state, a, b, 10.0);
}
BENCHMARK(BM_MinDistanceTori)->Unit(benchmark::kMillisecond)->UseRealTime();

// Pairs of the test bodies, each turned about a random axis, a random gap apart along a random direction
// (their bounding spheres apart); items are pairs.
void BM_MinDistanceRandomPairs(benchmark::State& state) {
  using cadkernel::math::Transform;
  struct Pair {
    Solid a, b;
  };
  // Built once from a fixed seed, so every iteration measures the same 16 pairs and none of the
  // set-up is timed.
  static const std::vector<Pair> pairs = [] {
    const auto bodies = cadkernel::support::named();
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0), angle(0.0, 2.0 * std::numbers::pi), gap(0.1, 2.0);
    // Both bounds are inclusive, hence the - 1; the list of bodies must not be empty.
    std::uniform_int_distribution<std::size_t> pick(0, bodies.size() - 1);
    // Draws points in a cube until one falls in the unit ball, then scales it to length 1.
    // Dropping the cube's corners keeps the directions even, and dropping lengths up to 0.1 avoids
    // dividing by almost zero. Roughly half of the draws are kept.
    const auto direction = [&] {
      for (;;) {
        const Vec3 v{unit(rng), unit(rng), unit(rng)};
        const double len = v.length();
        if (len > 0.1 && len <= 1.0) return v / len;
      }
    };
    // Turned about a random axis through its box centre, then the centre moved to c.
    const auto placed = [&](const Solid& s, Vec3 c) {
      const auto box = s.bbox();
      const Vec3 centre = (box.min + box.max) * 0.5;
      Transform t = Transform::rotation(centre, direction(), angle(rng));
      // The rotation leaves centre where it is, so adding c - centre to the translation carries it
      // exactly to c.
      t.t = t.t + (c - centre);
      // The second value is half the box diagonal: the radius of a ball about the box centre that
      // holds the body however it is turned. A 10 × 10 × 10 box gives 8.66.
      return std::pair{s.transformed(t), 0.5 * (box.max - box.min).length()};
    };
    std::vector<Pair> out;
    for (int k = 0; k < 16; ++k) {
      const auto [a, ra] = placed(bodies[pick(rng)].second, {0, 0, 0});
      const Solid& second = bodies[pick(rng)].second;
      const auto box = second.bbox();
      // The radius is needed before the body can be placed, so it is worked out here from the
      // unturned box, just as placed does; the radius that placed returns is then ignored.
      const double rb = 0.5 * (box.max - box.min).length();
      const Vec3 towards = direction();
      // With radii 8 and 5 and a gap of 1 the centres are 14 apart. The bodies lie inside their
      // balls, so their true distance is at least the gap and never 0.
      const double apart = ra + rb + gap(rng);
      out.push_back({a, placed(second, towards * apart).first});
    }
    return out;
  }();
  for (auto _ : state) {
    for (const Pair& p : pairs) benchmark::DoNotOptimize(cadkernel::query::min_distance(p.a, p.b));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pairs.size()));
}
BENCHMARK(BM_MinDistanceRandomPairs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MassPropsTorus(benchmark::State& state) {
  static const Solid t = cadkernel::support::torus(20.0, 5.0);
  for (auto _ : state) benchmark::DoNotOptimize(cadkernel::query::mass_props(t));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MassPropsTorus)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
