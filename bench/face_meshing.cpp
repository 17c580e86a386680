// Meshing single faces to chord and angle tolerances: a sphere of radius 50 at chord 0.01 and 0.001, a torus
// and a rational bicubic patch; items are output triangles.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "cadkernel/geom/nurbs/knot.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/tess/face.hpp"

namespace {

using cadkernel::geom::surface::Surface;
using cadkernel::math::Frame;
using cadkernel::math::Vec2;
using cadkernel::math::Vec3;
namespace face = cadkernel::tess::face;

// Meshes one rectangular parameter patch of a surface over and over and reports the triangle count
// and rate. The sides are first sampled to the chord tolerance, then lifted to 3D points and
// scaled parameter points, and stitched, all before the timed loop. The mesher reads the surface
// through a thin adapter that only refers to it, so the surface must outlive the adapter. Each
// benchmark supplies a surface, a parameter range and a chord, and shares the rest.
class View final : public face::SurfaceAccess {
 public:
  explicit View(const Surface& s) : s_(s) {}
  Vec3 eval(double u, double v) const override { return s_.eval(u, v); }
  Vec3 normal(double u, double v) const override { return s_.normal(u, v); }

 private:
  const Surface& s_;
};

// Parameters along a to b, bisected until every chord lies within the tolerance of the surface.
void sample_side(const Surface& s, Vec2 a, Vec2 b, double chord, std::vector<Vec2>& out, int depth = 0) {
  const Vec2 m = (a + b) / 2;
  const Vec3 pa = s.eval(a.x, a.y), pb = s.eval(b.x, b.y), pm = s.eval(m.x, m.y);
  // Only the midpoint's distance from the chord's middle is tested, so a straight side stops at
  // once with one point. The depth limit bounds a side to 2^16 = 65536 points even if the
  // tolerance is never met.
  if (depth < 16 && (pm - (pa + pb) / 2).length() > chord) {
    sample_side(s, a, m, chord, out, depth + 1);
    sample_side(s, m, b, chord, out, depth + 1);
  } else {
    // Only the start is stored; the end is the start of the next piece or side. The four sides
    // therefore join into a closed loop with no corner repeated.
    out.push_back(a);
  }
}

// boundary.points, boundary.mesh_index and shared run in parallel, one entry per boundary sample.
struct Prepared {
  std::vector<Vec3> shared;
  face::Boundary boundary;
  std::vector<std::size_t> corners;
};

// The parameter rectangle [u0, u1] × [v0, v1] as one face, its sides sampled to the chord.
Prepared prepare(const Surface& s, double u0, double u1, double v0, double v1, double chord) {
  std::vector<Vec2> loop;
  sample_side(s, {u0, v0}, {u1, v0}, chord, loop);
  sample_side(s, {u1, v0}, {u1, v1}, chord, loop);
  sample_side(s, {u1, v1}, {u0, v1}, chord, loop);
  sample_side(s, {u0, v1}, {u0, v0}, chord, loop);
  Prepared p;
  // The derivative lengths at the patch centre scale u and v, so that distances in the flat
  // boundary roughly match lengths on the surface there.
  const auto [du, dv] = s.derivs((u0 + u1) / 2, (v0 + v1) / 2);
  p.boundary.su = du.length();
  p.boundary.sv = dv.length();
  for (Vec2 uv : loop) {
    p.boundary.points.push_back({uv.x * p.boundary.su, uv.y * p.boundary.sv});
    // Taken before the push below, so the index names the point about to be added: 0 for the
    // first.
    p.boundary.mesh_index.push_back(static_cast<std::uint32_t>(p.shared.size()));
    p.shared.push_back(s.eval(uv.x, uv.y));
  }
  p.corners = face::strip_stitch(p.boundary.points, false);
  return p;
}

void run(benchmark::State& state, const Surface& s, double u0, double u1, double v0, double v1, double chord) {
  const Prepared p = prepare(s, u0, u1, v0, v1, chord);
  const View view(s);
  const face::FaceJob job{0, false, false, {chord, 0.35}, 1e-6, p.shared};
  std::size_t triangles = 0;
  for (auto _ : state) {
    auto m = face::mesh_face(job, p.boundary, p.corners, view, nullptr);
    triangles = m.triangles.size();
    benchmark::DoNotOptimize(m.triangles.data());
  }
  // Every pass meshes the same input, so the count from the last one stands for all.
  state.counters["triangles"] = static_cast<double>(triangles);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(triangles));
}

void BM_SphereChord0_01(benchmark::State& state) {
  // Taken as angles, the ranges stop short of ±π and ±π/2, so the patch neither closes on itself
  // nor reaches a pole.
  run(state, Surface::Sphere{Frame{}, 50.0}, -3.0, 3.0, -1.4, 1.4, 0.01);
}
BENCHMARK(BM_SphereChord0_01)->Unit(benchmark::kMillisecond);

void BM_SphereChord0_001(benchmark::State& state) {
  run(state, Surface::Sphere{Frame{}, 50.0}, -3.0, 3.0, -1.4, 1.4, 0.001);
}
BENCHMARK(BM_SphereChord0_001)->Unit(benchmark::kMillisecond);

void BM_TorusChord0_01(benchmark::State& state) {
  run(state, Surface::Torus{Frame{}, 40.0, 10.0}, -3.0, 3.0, -3.0, 3.0, 0.01);
}
BENCHMARK(BM_TorusChord0_01)->Unit(benchmark::kMillisecond);

void BM_NurbsPatch(benchmark::State& state) {
  using cadkernel::geom::nurbs::surface::NurbsSurface;
  namespace knot = cadkernel::geom::nurbs::knot;
  const std::size_t n = 6;
  cadkernel::geom::nurbs::surface::Net ctrl(n, std::vector<Vec3>(n));
  cadkernel::geom::nurbs::surface::WeightNet w(n, std::vector<double>(n, 1.0));
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      ctrl[i][j] = {20.0 * double(i), 20.0 * double(j), 15.0 * std::sin(1.3 * double(i) + 0.7 * double(j))};
      // The weights cycle through 1.0, 1.2 and 1.4, for example 1.4 at i = 1, j = 2. Equal weights
      // would reduce the patch to a plain polynomial one.
      w[i][j] = 1.0 + 0.2 * double((i + 2 * j) % 3);
    }
  auto s = NurbsSurface::new_(3, 3, knot::clamped_uniform(3, n), knot::clamped_uniform(3, n), ctrl, w);
  const Surface surface = Surface::Nurbs{std::make_shared<const NurbsSurface>(std::move(*s))};
  run(state, surface, 0.0, 1.0, 0.0, 1.0, 0.01);
}
BENCHMARK(BM_NurbsPatch)->Unit(benchmark::kMillisecond);

}  // namespace
