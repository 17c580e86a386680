// Offset benchmark: shells of a 10 × 20 × 30 box and of a cylinder r5 h10 with walls of 1 and their tops
// open, the box with every face offset outward by 1, a 40 × 30 × 20 box with its 12 edges filleted then
// shelled open at the top (fillets of 3 under walls of 1, fillets of 1 under walls of 2), a loft of squares
// (half sides 10 and 6, 20 apart) shelled by 1 open at the top, a circle r3 swept round a quarter arc of
// radius 20 shelled by 0.5 open at both ends, a square of half side 4 swept round that arc with its four
// swept edges filleted r1, and a 15 long prism over a trapezoid (30 wide at the foot, 20 at the top, 20 high)
// with one top edge rounded r3, shelled by 1 open at the top beside the fillet and the other sloping side; the
// rounded box shelled open at one of its fillets; a circle r3 swept along a line of 10 and a tangent quarter arc
// of radius 10, and that tube shelled by 0.5 open at both ends; lofts between a circle r8 and one moved by (3, 1)
// 20 up, r8 (an oblique cylinder) and r6 (an oblique cone), shelled by 1 open at both ends, and the cone open at
// the top alone; a loft through three circles shelled by 1 open at the top, and one bulging steeply at the top
// (radii 10, 14.2 and 5) shelled by 1.28 open there; a circle r2 and a square of half side 2 swept along planar
// cubics through five points, shelled by 0.9 and 0.5 open at both ends.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/freeform.hpp"
#include "cadkernel/ops/offset.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo.hpp"
#include "support/spline_path.hpp"

namespace {

using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
namespace offset = cadkernel::ops::offset;

// The face whose outward normal at its surface origin is +z.
std::vector<std::size_t> top_of(const Solid& s) {
  for (std::size_t f = 0; f < s.faces.size(); ++f) {
    const auto* p = s.faces[f].surface.as<cadkernel::geom::surface::Surface::Plane>();
    if (p && s.faces[f].normal_at(p->f.o).distance({0, 0, 1}) < 1e-12) return {f};
  }
  return {};
}

void run_shell(benchmark::State& state, const Solid& body, double thickness = 1.0) {
  const auto open = top_of(body);
  if (open.empty()) state.SkipWithError("no top face");
  for (auto _ : state) {
    auto out = offset::shell(body, open, thickness);
    if (!out) state.SkipWithError(out.error().message().c_str());
    benchmark::DoNotOptimize(out);
  }
}

void BM_ShellBoxTopOpen(benchmark::State& state) {
  run_shell(state, *cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 20, 30}));
}
BENCHMARK(BM_ShellBoxTopOpen)->Unit(benchmark::kMillisecond);

void BM_ShellCylinderTopOpen(benchmark::State& state) {
  run_shell(state, *cadkernel::ops::primitives::make_cylinder(cadkernel::math::Frame{}, 5, 10));
}
BENCHMARK(BM_ShellCylinderTopOpen)->Unit(benchmark::kMillisecond);

void BM_OffsetBoxByOne(benchmark::State& state) {
  const Solid box = *cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 20, 30});
  for (auto _ : state) {
    auto out = offset::offset_faces(box, [](std::size_t) { return 1.0; });
    if (!out) state.SkipWithError(out.error().message().c_str());
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_OffsetBoxByOne)->Unit(benchmark::kMillisecond);

const Solid& box_403020() {
  static const Solid box = *cadkernel::ops::primitives::make_box({0, 0, 0}, {40, 30, 20});
  return box;
}

std::vector<std::size_t> every_edge(const Solid& s) {
  std::vector<std::size_t> edges(s.edges.size());
  for (std::size_t i = 0; i < edges.size(); ++i) edges[i] = i;
  return edges;
}

void BM_FilletAndShellRoundedBox(benchmark::State& state) {
  const auto edges = every_edge(box_403020());
  for (auto _ : state) {
    auto rounded = cadkernel::ops::blend::fillet(box_403020(), edges, 3.0);
    if (!rounded) state.SkipWithError(rounded.error().message().c_str());
    auto out = rounded ? offset::shell(*rounded, top_of(*rounded), 1.0) : std::move(rounded);
    if (!out) state.SkipWithError(out.error().message().c_str());
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_FilletAndShellRoundedBox)->Unit(benchmark::kMillisecond);

void BM_ShellRoundedBoxTopOpen(benchmark::State& state) {
  run_shell(state, *cadkernel::ops::blend::fillet(box_403020(), every_edge(box_403020()), 3.0), 1.0);
}
BENCHMARK(BM_ShellRoundedBoxTopOpen)->Unit(benchmark::kMillisecond);

void BM_ShellPastThinFillets(benchmark::State& state) {
  run_shell(state, *cadkernel::ops::blend::fillet(box_403020(), every_edge(box_403020()), 1.0), 2.0);
}
BENCHMARK(BM_ShellPastThinFillets)->Unit(benchmark::kMillisecond);

using cadkernel::profile::Seg2;

// The square of half side `half` in the frame's plane.
std::vector<Seg2> square_segments(double half) {
  return {Seg2::line({-half, -half}, {half, -half}), Seg2::line({half, -half}, {half, half}),
          Seg2::line({half, half}, {-half, half}), Seg2::line({-half, half}, {-half, -half})};
}

void BM_ShellLoftTopOpen(benchmark::State& state) {
  using cadkernel::profile::Profile;
  const std::vector<Profile> squares{*Profile::new_(cadkernel::math::Frame{}, square_segments(10), {}),
                                     *Profile::new_(cadkernel::math::Frame{{0, 0, 20}}, square_segments(6), {})};
  const auto loft = cadkernel::ops::freeform::loft(squares);
  if (!loft) {
    state.SkipWithError(loft.error().message().c_str());
    return;
  }
  run_shell(state, *loft);
}
BENCHMARK(BM_ShellLoftTopOpen)->Unit(benchmark::kMillisecond);

// The profile round the quarter arc of radius 20 about z, starting at (20, 0, 0) facing +y.
cadkernel::Result<Solid> on_quarter_arc(std::vector<Seg2> segments) {
  using cadkernel::math::Frame;
  const auto path = *cadkernel::geom::nurbs::curve::NurbsCurve::from_circle_arc(Frame{}, 20, 0, cadkernel::math::PI / 2);
  const auto profile = cadkernel::profile::Profile::new_(Frame::new_({20, 0, 0}, {0, 1, 0}, {0, 0, 1}), segments, {});
  if (!profile) return std::unexpected(profile.error());
  return cadkernel::ops::freeform::sweep_along_framed(*profile, path, std::nullopt);
}

// The body shelled by `thickness` open at its planar faces (or at its top alone); the body's refusal skips.
void run_shell_open_at_planes(benchmark::State& state, const cadkernel::Result<Solid>& body, double thickness,
                              bool top_alone = false) {
  if (!body) {
    state.SkipWithError(body.error().message().c_str());
    return;
  }
  std::vector<std::size_t> open;
  for (std::size_t f = 0; f < body->faces.size(); ++f)
    if (body->faces[f].surface.as<cadkernel::geom::surface::Surface::Plane>()) open.push_back(f);
  if (top_alone) open = top_of(*body);
  for (auto _ : state) {
    auto out = offset::shell(*body, open, thickness);
    if (!out) state.SkipWithError(out.error().message().c_str());
    benchmark::DoNotOptimize(out);
  }
}

void BM_ShellSweptTubeOpenEnds(benchmark::State& state) {
  run_shell_open_at_planes(state, on_quarter_arc({Seg2::arc({0, 0}, 3, 0, 2 * cadkernel::math::PI)}), 0.5);
}
BENCHMARK(BM_ShellSweptTubeOpenEnds)->Unit(benchmark::kMillisecond);

// The loft from the circle r0 about the origin to the circle r1 about (3, 1, 20), shelled by 1 open at both ends
// or at the top alone.
void run_oblique_loft_shell(benchmark::State& state, double r0, double r1, bool both = true) {
  using cadkernel::math::Frame;
  using cadkernel::math::PI;
  using cadkernel::profile::Profile;
  const auto circle = [](const Frame& f, double r) {
    return *Profile::new_(f, {Seg2::arc({0, 0}, r, 0, PI), Seg2::arc({0, 0}, r, PI, PI)}, {});
  };
  run_shell_open_at_planes(
      state, cadkernel::ops::freeform::loft(std::vector<Profile>{circle(Frame{}, r0), circle(Frame{{3, 1, 20}}, r1)}),
      1.0, !both);
}

void BM_ShellObliqueCylinderLoftOpenEnds(benchmark::State& state) { run_oblique_loft_shell(state, 8, 8); }
BENCHMARK(BM_ShellObliqueCylinderLoftOpenEnds)->Unit(benchmark::kMillisecond);

void BM_ShellObliqueConeLoftOpenEnds(benchmark::State& state) { run_oblique_loft_shell(state, 10, 6); }
BENCHMARK(BM_ShellObliqueConeLoftOpenEnds)->Unit(benchmark::kMillisecond);

void BM_ShellObliqueConeLoftTopOpen(benchmark::State& state) { run_oblique_loft_shell(state, 10, 6, false); }
BENCHMARK(BM_ShellObliqueConeLoftTopOpen)->Unit(benchmark::kMillisecond);

// Circles of radii r0, r1 and r2 at heights 0, 10 and 20 lofted: a side of revolution with a curved meridian.
cadkernel::Result<Solid> three_circles(double r0, double r1, double r2) {
  using cadkernel::math::Frame;
  using cadkernel::math::PI;
  using cadkernel::profile::Profile;
  std::vector<Profile> circles;
  for (const auto& [z, r] : {std::pair{0.0, r0}, std::pair{10.0, r1}, std::pair{20.0, r2}})
    circles.push_back(*Profile::new_(Frame{{0, 0, z}}, {Seg2::arc({0, 0}, r, 0, PI), Seg2::arc({0, 0}, r, PI, PI)}, {}));
  return cadkernel::ops::freeform::loft(circles);
}

void BM_ShellThreeCircleLoftTopOpen(benchmark::State& state) {
  run_shell_open_at_planes(state, three_circles(6, 7.5, 10), 1.0, true);
}
BENCHMARK(BM_ShellThreeCircleLoftTopOpen)->Unit(benchmark::kMillisecond);

// Bulging so steeply at the top that the side leans far out over the opening.
void BM_ShellSteepBulgeLoftTopOpen(benchmark::State& state) {
  run_shell_open_at_planes(state, three_circles(10, 14.2, 5), 1.28, true);
}
BENCHMARK(BM_ShellSteepBulgeLoftTopOpen)->Unit(benchmark::kMillisecond);

void BM_ShellSplineTubeOpenEnds(benchmark::State& state) {
  const cadkernel::support::SplinePath p({{0, 0, 0}, {10, -2, 0}, {20, 1.5, 0}, {30, -1.75, 0}, {40, 0.4, 0}});
  run_shell_open_at_planes(state, p.sweep({Seg2::arc({0, 0}, 2, 0, 2 * cadkernel::math::PI)}), 0.9);
}
BENCHMARK(BM_ShellSplineTubeOpenEnds)->Unit(benchmark::kMillisecond);

void BM_ShellSplineSquareOpenEnds(benchmark::State& state) {
  const cadkernel::support::SplinePath p({{0, 0, 0}, {10, -0.7, 0}, {20, 1.2, 0}, {30, -1.8, 0}, {40, 0.1, 0}});
  run_shell_open_at_planes(state, p.sweep(square_segments(2)), 0.5);
}
BENCHMARK(BM_ShellSplineSquareOpenEnds)->Unit(benchmark::kMillisecond);

void BM_FilletSweptBarEdges(benchmark::State& state) {
  const auto bar = on_quarter_arc(square_segments(4));
  if (!bar) {
    state.SkipWithError(bar.error().message().c_str());
    return;
  }
  // The swept edges run from the start section (y = 0) to the end one (x = 0).
  std::vector<std::size_t> swept;
  for (const auto& e : bar->edges) {
    const Vec3 p = bar->vertices[e.v0], q = bar->vertices[e.v1];
    if ((std::abs(p.y) < 1e-9 && std::abs(q.x) < 1e-9) || (std::abs(q.y) < 1e-9 && std::abs(p.x) < 1e-9))
      swept.push_back(static_cast<std::size_t>(&e - bar->edges.data()));
  }
  for (auto _ : state) {
    auto out = cadkernel::ops::blend::fillet(*bar, swept, 1.0);
    if (!out) state.SkipWithError(out.error().message().c_str());
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_FilletSweptBarEdges)->Unit(benchmark::kMillisecond);

// The four swept edges of a square swept along a planar cubic, rounded on the freeform faces.
void BM_FilletSplineSquareEdges(benchmark::State& state) {
  const cadkernel::support::SplinePath p({{0, 0, 0}, {10, -0.7, 0}, {20, 1.2, 0}, {30, -1.8, 0}, {40, 0.1, 0}});
  const auto bar = p.sweep(square_segments(2));
  if (!bar) {
    state.SkipWithError(bar.error().message().c_str());
    return;
  }
  const double mid = (p.path->t0() + p.path->t1()) / 2;
  const Vec3 at = p.path->point(mid), along = p.path->derivs(1, mid)[1];
  const Vec3 right = Vec3{along.y, -along.x, 0} / std::hypot(along.x, along.y);
  std::vector<std::size_t> swept;
  for (const double dy : {-2.0, 2.0})
    for (const double dz : {-2.0, 2.0})
      if (const auto e = bar->edge_at(at + right * dy + Vec3{0, 0, dz})) swept.push_back(*e);
  for (auto _ : state) {
    auto out = cadkernel::ops::blend::fillet(*bar, swept, 0.8);
    if (!out) state.SkipWithError(out.error().message().c_str());
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_FilletSplineSquareEdges)->Unit(benchmark::kMillisecond);

void BM_ShellSlopingBesideFillet(benchmark::State& state) {
  const std::vector<cadkernel::math::Vec2> corners{{0, 0}, {30, 0}, {25, 20}, {5, 20}};
  std::vector<cadkernel::profile::Seg2> sides;
  for (std::size_t i = 0; i < corners.size(); ++i)
    sides.push_back(cadkernel::profile::Seg2::line(corners[i], corners[(i + 1) % corners.size()]));
  const cadkernel::math::Frame xz{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
  const Solid prism = *cadkernel::ops::sweep::extrude(*cadkernel::profile::Profile::new_(xz, sides, {}), 15);
  const std::vector<std::size_t> edge{*prism.edge_at({25, -7.5, 20})};
  run_shell(state, *cadkernel::ops::blend::fillet(prism, edge, 3.0), 1.0);
}
BENCHMARK(BM_ShellSlopingBesideFillet)->Unit(benchmark::kMillisecond);

void BM_ShellRoundedBoxOpenAtAFillet(benchmark::State& state) {
  const Solid rounded = *cadkernel::ops::blend::fillet(box_403020(), every_edge(box_403020()), 3.0);
  const double in = 3 - 3 / std::sqrt(2.0);
  const auto face = cadkernel::query::SolidIndex::new_(rounded).face_at({20, in, 20 - in});
  if (!face) state.SkipWithError("no fillet face");
  const std::vector<std::size_t> open{face.value_or(0)};
  for (auto _ : state) {
    auto out = offset::shell(rounded, open, 1.0);
    if (!out) state.SkipWithError(out.error().message().c_str());
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_ShellRoundedBoxOpenAtAFillet)->Unit(benchmark::kMillisecond);

// The circle r3 along a line of 10 from the origin along +x and a quarter arc of radius 10 turning left.
cadkernel::Result<Solid> tube_on_line_and_arc() {
  using cadkernel::geom::nurbs::curve::NurbsCurve;
  using cadkernel::math::Frame;
  const std::vector<NurbsCurve> pieces{NurbsCurve::from_line({0, 0, 0}, {10, 0, 0}),
                                       *NurbsCurve::from_circle_arc(Frame{{10, 10, 0}}, 10, -cadkernel::math::PI / 2, 0)};
  const auto profile = cadkernel::profile::Profile::new_(Frame::new_({0, 0, 0}, {1, 0, 0}, {0, 0, 1}),
                                                         {Seg2::arc({0, 0}, 3, 0, 2 * cadkernel::math::PI)}, {});
  if (!profile) return std::unexpected(profile.error());
  return cadkernel::ops::freeform::sweep_along_framed(*profile, *NurbsCurve::join(pieces), std::nullopt);
}

void BM_SweepTubeLineAndArc(benchmark::State& state) {
  for (auto _ : state) {
    auto out = tube_on_line_and_arc();
    if (!out) state.SkipWithError(out.error().message().c_str());
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_SweepTubeLineAndArc)->Unit(benchmark::kMillisecond);

void BM_ShellTubeLineAndArcOpenEnds(benchmark::State& state) {
  const auto tube = tube_on_line_and_arc();
  if (!tube) {
    state.SkipWithError(tube.error().message().c_str());
    return;
  }
  std::vector<std::size_t> ends = tube->faces_with_tag(1);  // the start cap, then the end cap
  for (const std::size_t f : tube->faces_with_tag(2)) ends.push_back(f);
  for (auto _ : state) {
    auto out = offset::shell(*tube, ends, 0.5);
    if (!out) state.SkipWithError(out.error().message().c_str());
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_ShellTubeLineAndArcOpenEnds)->Unit(benchmark::kMillisecond);

}  // namespace
