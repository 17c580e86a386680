// Rework of faces set aside because they run all the way round a closed surface, are bounded only by seams or
// keep a bridge edge: each is cut, re-looped or replaced so that it fits the kernel's faces.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <numbers>

#include <fmt/core.h>

#include "base/order.hpp"
#include "base/panic.hpp"
#include "base/try.hpp"
#include "cadkernel/debug_enabled.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/ops/facegraph.hpp"
#include "cadkernel/tolerance.hpp"
#include "internal.hpp"

namespace cadkernel::io::step_read {

using geom::curve::Curve;
using geom::nurbs::surface::NurbsSurface;
using geom::surface::Surface;
using math::Vec3;
using topo::Coedge;

namespace {

using math::PI;
using math::TWO_PI;
// Share of the tolerance's box diagonal, and its floor (the linear tolerance).
constexpr double BOX_SHARE = 0.001;
// A tube band's cut points lie this close to the cut circle: a hundred times the linear tolerance.
constexpr double ON_CIRCLE = 100.0 * tol::LINEAR;
// A B-spline seam this far from a rim, as a share of the domain width, lies inside the patch.
constexpr double RIM_SHARE = 0.001;

// The edges some coedge uses forwards and another backwards, ascending.
std::vector<std::size_t> both_ways(std::span<const Coedge> all) {
  std::vector<Coedge> sorted(all.begin(), all.end());
  std::sort(sorted.begin(), sorted.end(),
            [](Coedge a, Coedge b) { return a.edge != b.edge ? a.edge < b.edge : a.fwd < b.fwd; });
  std::vector<std::size_t> out;
  for (std::size_t i = 1; i < sorted.size(); ++i)
    if (sorted[i].edge == sorted[i - 1].edge && sorted[i].fwd != sorted[i - 1].fwd) out.push_back(sorted[i].edge);
  return out;
}

// A new vertex or edge of the solid, by index.
std::size_t rework_vertex(topo::Solid& solid, Vec3 q) {
  solid.vertices.push_back(q);
  return solid.vertices.size() - 1;
}
std::size_t rework_edge(topo::Solid& solid, const Curve& c, double t0, double t1, std::size_t a, std::size_t b) {
  solid.edges.push_back(topo::Edge{c, t0, t1, a, b});
  return solid.edges.size() - 1;
}

// The start of the face's first coedge; a loop listed without edges is passed over.
std::size_t first_vertex(const topo::Solid& solid, const topo::Face& f) {
  for (const auto& loop : f.loops)
    if (!loop.empty()) return detail::start_of(solid, loop.front());
  base::panic("a set-aside face without edges");
}

// Angle of p about the frame's z axis, from x towards y.
double angle_about(const math::Frame& f, Vec3 p) {
  const Vec3 d = p - f.o;
  return std::atan2(f.y.dot(d), f.x.dot(d));
}

// The circle of a torus at tube angle a, its parameter the angle about the axis.
Curve parallel(const Surface::Torus& t, double a) {
  return Curve::Circle{math::Frame{t.f.o + t.f.z * (t.minor * std::sin(a)), t.f.x, t.f.y, t.f.z},
                       t.major + t.minor * std::cos(a)};
}

// The loops of face f (as it was before the cut edge was appended) joined into one by the cut edge taken both ways.
Result<void> join_by_seam(topo::Solid& solid, std::size_t face, const topo::Face& f, std::size_t cut) {
  std::vector<Coedge> half = detail::flattened(f.loops);
  half.push_back({cut, true});
  half.push_back({cut, false});
  auto loops = ops::facegraph::trace_loops(solid, f, half);
  if (loops.size() != 1) return std::unexpected(err("seaming a tube band did not join its loops"));
  solid.faces[face].loops = std::move(loops);
  return {};
}

// A torus face that goes round the tube without a seam: a seam laid along the parallel a quarter turn from its
// first vertex, then the split opposite it.
Result<void> seam_tube_band(topo::Solid& solid, VertexBox& box, std::size_t face) {
  const double tol = box.tolerance(solid);
  const Surface surface = solid.face(face).surface;
  const auto& torus = *surface.as<Surface::Torus>();
  const double a = surface.uv(solid.vertex(first_vertex(solid, solid.face(face)))).second + 0.5 * PI;
  const Curve circle = parallel(torus, a);
  split_crossings(solid, face_edges(solid.face(face).loops), [&](Vec3 p) { return tube_offset(surface, a, p); },
                  TWO_PI, tol);

  const topo::Face f = solid.face(face);
  std::vector<std::size_t> points;
  for (const auto& loop : f.loops)
    for (const Coedge c : loop) {
      const std::size_t v = detail::start_of(solid, c);
      const Vec3 p = solid.vertex(v);
      if (circle.eval(circle.param_of(p)).distance(p) < ON_CIRCLE) points.push_back(v);
    }
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  if (points.size() != 2) return std::unexpected(err("could not find where to cut a tube band"));

  // The face's extent about the axis, from the first cut point.
  const Vec3 pa = solid.vertex(points[0]), pb = solid.vertex(points[1]);
  const double ua = surface.uv(pa).first;
  double umin = INFINITY, umax = -INFINITY;
  for (const auto& loop : f.loops)
    for (const Coedge c : loop) {
      const topo::Edge& e = solid.edge(c.edge);
      const double u = detail::wrap_angle(surface.uv(e.curve.eval(0.5 * (e.t0 + e.t1))).first - ua);
      umin = std::min(umin, u);
      umax = std::max(umax, u);
    }
  const auto turn = [](double from, double to) { return math::turn_remainder(to - from); };
  const double ta = circle.param_of(pa), tb = circle.param_of(pb);
  const double s = turn(ta, tb);
  const double w = detail::wrap_angle(ta + 0.5 * s - ua);
  const std::size_t cut = solid.edges.size();
  if (umin <= w && w <= umax) {
    solid.edges.push_back(topo::Edge{circle, ta, ta + s, points[0], points[1]});
  } else {
    solid.edges.push_back(topo::Edge{circle, tb, tb + turn(tb, ta), points[1], points[0]});
  }

  BASE_TRY(join_by_seam(solid, face, f, cut));
  return split_torus_tube(solid, box, face, cut);
}

// A closed B-spline face with a seam on a rim of its patch, split in the middle of the patch across the seam.
Result<void> split_closed_nurbs(topo::Solid& solid, VertexBox& box, std::size_t face, std::size_t seam) {
  const NurbsSurface& patch = *solid.face(face).surface.as<Surface::Nurbs>()->s;
  const auto dom = patch.domain();
  const topo::Edge& e = solid.edge(seam);
  const auto [u, v] = patch.closest_point(e.curve.eval(0.5 * (e.t0 + e.t1)));
  const double du = std::min(std::abs(u - dom.u.first), std::abs(u - dom.u.second));
  const double dv = std::min(std::abs(v - dom.v.first), std::abs(v - dom.v.second));
  const bool off_u = du >= RIM_SHARE * (dom.u.second - dom.u.first);
  if (off_u && dv >= RIM_SHARE * (dom.v.second - dom.v.first))
    return std::unexpected(err("a closed B-spline face's seam is not on the patch rim"));
  // In s the seam runs along a u rim.
  const auto s = std::make_shared<const NurbsSurface>(off_u ? patch.transposed() : patch);
  const auto& k = s->knots_u();
  const std::size_t p = s->degree_u(), n = k.size();
  const double um = 0.5 * (k[p] + k[n - 1 - p]);
  auto halves = s->split_u(um);
  if (!halves) return std::unexpected(err("could not split a closed B-spline patch"));
  if (off_u) halves = std::pair{halves->first.transposed(), halves->second.transposed()};
  const std::array<Surface, 2> pieces{
      Surface::Nurbs{std::make_shared<const NurbsSurface>(std::move(halves->first))},
      Surface::Nurbs{std::make_shared<const NurbsSurface>(std::move(halves->second))}};
  const Curve cut = Curve::Nurbs{std::make_shared<const geom::nurbs::curve::NurbsCurve>(s->iso_u(um))};
  return split_along_iso(
      solid, box, face, seam, [&](Vec3 q) { return patch_offset(*s, um, q); }, cut,
      [&](bool second) { return pieces[second ? 1 : 0]; }, k[n - 1 - p] - k[p], false);
}

// The seams of a B-spline face lie on rims of its patch across u (first) and across v (second).
std::pair<bool, bool> seam_rims(const topo::Solid& solid, const NurbsSurface& patch,
                                std::span<const std::size_t> seams) {
  const auto dom = patch.domain();
  std::pair<bool, bool> out{false, false};
  for (const std::size_t i : seams) {
    const topo::Edge& e = solid.edge(i);
    const auto [u, v] = patch.closest_point(e.curve.eval(0.5 * (e.t0 + e.t1)));
    const double du = std::min(std::abs(u - dom.u.first), std::abs(u - dom.u.second));
    const double dv = std::min(std::abs(v - dom.v.first), std::abs(v - dom.v.second));
    if (du < RIM_SHARE * (dom.u.second - dom.u.first)) out.first = true;
    if (dv < RIM_SHARE * (dom.v.second - dom.v.first)) out.second = true;
  }
  return out;
}

// The vertex of the solid at p, if any.
std::optional<std::size_t> vertex_at(const topo::Solid& solid, const topo::Face& f, Vec3 p) {
  for (const auto& loop : f.loops)
    for (const Coedge c : loop) {
      const std::size_t v = detail::start_of(solid, c);
      if (solid.vertex(v).distance(p) < detail::NEAR_CUT) return v;
    }
  return std::nullopt;
}

// A B-spline face closed both ways, with seams on a u rim and a v rim of its patch: cut along iso lines of both
// directions (the middle ones unless given), which cross once inside the patch and meet the seams once each,
// into the four quarters of the patch. Loops that meet no cut line are holes of the quarter they lie in.
Result<void> split_closed_both_ways(topo::Solid& solid, VertexBox& box, std::size_t face,
                                    std::optional<math::Vec2> at_cut = std::nullopt) {
  const double tol = box.tolerance(solid);
  const auto patch = solid.face(face).surface.as<Surface::Nurbs>()->s;
  const auto dom = patch->domain();
  const double um = at_cut ? at_cut->x : 0.5 * (dom.u.first + dom.u.second);
  const double vm = at_cut ? at_cut->y : 0.5 * (dom.v.first + dom.v.second);
  const double wu = dom.u.second - dom.u.first, wv = dom.v.second - dom.v.first;
  const auto across_u = [&](Vec3 q) { return patch->closest_point(q).first - um; };
  const auto across_v = [&](Vec3 q) { return patch->closest_point(q).second - vm; };
  split_crossings(solid, face_edges(solid.face(face).loops), across_u, wu, tol);
  split_crossings(solid, face_edges(solid.face(face).loops), across_v, wv, tol);

  const auto fail = [] { return Result<void>(std::unexpected(err("could not find where to cut a full-turn face"))); };
  auto halves_u = patch->split_u(um);
  const NurbsSurface t = patch->transposed();
  if (!halves_u) return fail();
  std::vector<Surface> quarters;
  for (int side = 0; side < 2; ++side) {
    const NurbsSurface& h = side == 0 ? halves_u->first : halves_u->second;
    auto halves_v = h.transposed().split_u(vm);
    if (!halves_v) return fail();
    quarters.push_back(Surface::Nurbs{std::make_shared<const NurbsSurface>(halves_v->first.transposed())});
    quarters.push_back(Surface::Nurbs{std::make_shared<const NurbsSurface>(halves_v->second.transposed())});
  }

  // The ends of the cut lines on the seams, and their crossing.
  const topo::Face f = solid.face(face);
  const auto at_u_rim = vertex_at(solid, f, patch->eval(dom.u.first, vm));
  const auto at_v_rim = vertex_at(solid, f, patch->eval(um, dom.v.first));
  if (!at_u_rim || !at_v_rim) return fail();
  const std::size_t middle = solid.vertices.size();
  solid.vertices.push_back(patch->eval(um, vm));
  const Curve along_v = Curve::Nurbs{std::make_shared<const geom::nurbs::curve::NurbsCurve>(patch->iso_u(um))};
  const Curve along_u = Curve::Nurbs{std::make_shared<const geom::nurbs::curve::NurbsCurve>(t.iso_u(vm))};
  // Cut edges: u = um below and above vm, then v = vm before and after um.
  const std::size_t first_cut = solid.edges.size();
  solid.edges.push_back(topo::Edge{along_v, dom.v.first, vm, *at_v_rim, middle});
  solid.edges.push_back(topo::Edge{along_v, vm, dom.v.second, middle, *at_v_rim});
  solid.edges.push_back(topo::Edge{along_u, dom.u.first, um, *at_u_rim, middle});
  solid.edges.push_back(topo::Edge{along_u, um, dom.u.second, middle, *at_u_rim});

  std::vector<Coedge> half = detail::flattened(f.loops);
  for (std::size_t e = first_cut; e < first_cut + 4; ++e) {
    half.push_back({e, true});
    half.push_back({e, false});
  }
  const auto loops = ops::facegraph::trace_loops(solid, f, half);
  if (debug_enabled())
    std::cerr << fmt::format("iso split: 4 cut edges, {} half-edges -> loops {}\n", half.size(),
                             detail::debug_loops(loops));
  // Each quarter holds one piece of each cut line: the piece along v tells its side in v, the other its side in u.
  // A hole tells its quarter by the parameters of its first vertex.
  const auto sides = [&](const std::vector<Coedge>& loop) {
    int side_u = -1, side_v = -1;
    for (const Coedge c : loop) {
      if (c.edge == first_cut || c.edge == first_cut + 1) side_v = static_cast<int>(c.edge - first_cut);
      if (c.edge == first_cut + 2 || c.edge == first_cut + 3) side_u = static_cast<int>(c.edge - first_cut - 2);
    }
    return std::pair{side_u, side_v};
  };
  std::vector<std::pair<int, const std::vector<Coedge>*>> holes;
  for (const auto& loop : loops) {
    if (loop.empty() || sides(loop) != std::pair{-1, -1}) continue;
    const auto [u, v] = patch->closest_point(solid.vertex(detail::start_of(solid, loop.front())));
    holes.emplace_back(2 * (u > um) + (v > vm), &loop);
  }
  std::vector<topo::Face> pieces;
  for (const auto& loop : loops) {
    const auto [side_u, side_v] = sides(loop);
    if (side_u < 0 && side_v < 0) continue;
    if (side_u < 0 || side_v < 0) return std::unexpected(err("splitting a full-turn face failed"));
    topo::Face at = f;
    at.surface = quarters[2 * side_u + side_v];
    std::vector<std::vector<Coedge>> held{loop};
    for (const auto& [quarter, hole] : holes)
      if (quarter == 2 * side_u + side_v) held.push_back(*hole);
    auto p = detail::piece_of(solid, at, held, loop, tol);
    if (!p) return std::unexpected(err("splitting a full-turn face failed"));
    pieces.push_back(std::move(*p));
  }
  if (pieces.size() != 4) return std::unexpected(err("splitting a full-turn face failed"));
  return detail::place_split(solid, face, std::move(pieces));
}

// The seams along both rims of a patch closed both ways, counter-clockwise round its domain (the v rim up in u,
// the far u rim up in v, then both back), with vertices where the iso lines at um and vm meet them.
std::vector<Coedge> rim_seams(topo::Solid& solid, const NurbsSurface& p, double um, double vm) {
  const auto dom = p.domain();
  const Curve along_v = Curve::Nurbs{std::make_shared<const geom::nurbs::curve::NurbsCurve>(p.iso_u(dom.u.first))};
  const Curve along_u =
      Curve::Nurbs{std::make_shared<const geom::nurbs::curve::NurbsCurve>(p.transposed().iso_u(dom.v.first))};
  const std::size_t o = rework_vertex(solid, p.eval(dom.u.first, dom.v.first));
  const std::size_t mu = rework_vertex(solid, p.eval(um, dom.v.first));
  const std::size_t mv = rework_vertex(solid, p.eval(dom.u.first, vm));
  const std::size_t r0 = rework_edge(solid, along_u, dom.u.first, um, o, mu);
  const std::size_t r1 = rework_edge(solid, along_u, um, dom.u.second, mu, o);
  const std::size_t t0 = rework_edge(solid, along_v, dom.v.first, vm, o, mv);
  const std::size_t t1 = rework_edge(solid, along_v, vm, dom.v.second, mv, o);
  return {{r0, true}, {r1, true}, {t0, true}, {t1, true}, {r1, false}, {r0, false}, {t1, false}, {t0, false}};
}

// The patch with its rim across u moved to u = at inside its domain: the part above `at`, then the part below
// moved on by the domain's width, joined where the patch closed. None where the parts do not meet row for row.
std::optional<NurbsSurface> rolled_u(const NurbsSurface& patch, double at) {
  const auto dom = patch.domain();
  const auto parts = patch.split_u(at);
  if (!parts) return std::nullopt;
  const NurbsSurface &below = parts->first, &above = parts->second;
  const std::size_t p = patch.degree_u();
  const auto& wa = above.weights().back();
  const auto& wb = below.weights().front();
  // The rows of the part below are scaled so that its first row's weights match the last row of the part above.
  const double scale = wa.front() / wb.front();
  for (std::size_t j = 0; j < wa.size(); ++j)
    if (!(std::abs(wb[j] * scale / wa[j] - 1.0) <= detail::UNIT_WEIGHT) ||
        !(above.ctrl().back()[j].distance(below.ctrl().front()[j]) < tol::LINEAR))
      return std::nullopt;
  const double width = dom.u.second - dom.u.first;
  std::vector<double> knots(above.knots_u().begin(), above.knots_u().end() - 1);
  for (std::size_t i = p + 1; i < below.knots_u().size(); ++i) knots.push_back(below.knots_u()[i] + width);
  geom::nurbs::surface::Net ctrl = above.ctrl();
  geom::nurbs::surface::WeightNet weights = above.weights();
  for (std::size_t i = 1; i < below.ctrl().size(); ++i) {
    ctrl.push_back(below.ctrl()[i]);
    weights.push_back(below.weights()[i]);
    for (double& w : weights.back()) w *= scale;
  }
  auto out =
      NurbsSurface::new_(p, patch.degree_v(), std::move(knots), patch.knots_v(), std::move(ctrl), std::move(weights));
  if (!out) return std::nullopt;
  return std::move(*out);
}

// A B-spline face holed in a patch closed both ways: the patch rolled so that its rims lie in the gaps its holes
// leave, bounded by seams along both rims with the holes kept, then cut into quarters along iso lines that also
// lie in the gaps.
Result<void> seam_holed_patch(topo::Solid& solid, VertexBox& box, std::size_t face,
                              const std::array<std::pair<double, double>, 2>& gaps) {
  const topo::Face f = solid.face(face);
  const NurbsSurface& given = *f.surface.as<Surface::Nurbs>()->s;
  const auto dom = given.domain();
  const std::array<std::pair<double, double>, 2> range{dom.u, dom.v};
  std::array<double, 2> rim{}, cut{};
  for (std::size_t k = 0; k < 2; ++k) {
    const auto [a, b] = gaps[k];
    const auto [lo, hi] = range[k];
    rim[k] = a + (b - a) / 3.0;
    cut[k] = a + 2.0 * (b - a) / 3.0;
    // Both inside [lo, lo + width), the cut after the rim.
    const double shift = (hi - lo) * std::floor((rim[k] - lo) / (hi - lo));
    rim[k] -= shift, cut[k] -= shift;
  }
  const auto fail = [] {
    return Result<void>(std::unexpected(err("could not lay seams round a holed full-turn face")));
  };
  NurbsSurface s = given;
  // A rim within RIM_SHARE of the domain's start stays where it is.
  for (std::size_t k = 0; k < 2; ++k) {
    const auto [lo, hi] = range[k];
    if (rim[k] - lo < RIM_SHARE * (hi - lo)) {
      cut[k] += lo - rim[k];
      rim[k] = lo;
      continue;
    }
    const NurbsSurface turned = k == 0 ? s : s.transposed();
    auto r = rolled_u(turned, rim[k]);
    if (!r) return fail();
    s = k == 0 ? std::move(*r) : r->transposed();
  }
  const auto p = std::make_shared<const NurbsSurface>(std::move(s));
  const auto pdom = p->domain();
  const double uc = cut[0], vc = cut[1];
  if (!(pdom.u.first < uc && uc < pdom.u.second && pdom.v.first < vc && vc < pdom.v.second)) return fail();
  // The seams round the domain, met by the cut lines, with the holes kept inside.
  std::vector<Coedge> outer = rim_seams(solid, *p, uc, vc);
  if (f.reversed) {
    std::reverse(outer.begin(), outer.end());
    for (Coedge& c : outer) c.fwd = !c.fwd;
  }
  topo::Face& g = solid.faces[face];
  g.surface = Surface::Nurbs{p};
  g.loops.insert(g.loops.begin(), std::move(outer));
  return split_closed_both_ways(solid, box, face, math::Vec2{uc, vc});
}

// A B-spline face given without edges that covers its whole patch: bounded by the patch's seams, a meridian
// between collapsed rims or the two rims of a patch closed both ways, split in two where closed.
Result<std::vector<Coedge>> bound_whole_patch(topo::Solid& solid, std::size_t face) {
  const topo::Face& f = solid.face(face);
  const NurbsSurface& p = *f.surface.as<Surface::Nurbs>()->s;
  const auto dom = p.domain();
  const bool closed_u = detail::patch_closes(p, true), closed_v = detail::patch_closes(p, false);
  std::vector<Coedge> loop;
  if (closed_u && !closed_v && p.side_collapsed(false, false) && p.side_collapsed(false, true)) {
    const Curve along_v = Curve::Nurbs{std::make_shared<const geom::nurbs::curve::NurbsCurve>(p.iso_u(dom.u.first))};
    const std::size_t a = rework_vertex(solid, p.eval(dom.u.first, dom.v.first));
    const std::size_t b = rework_vertex(solid, p.eval(dom.u.first, dom.v.second));
    const std::size_t seam = rework_edge(solid, along_v, dom.v.first, dom.v.second, a, b);
    loop = {{seam, true}, {seam, false}};
  } else if (closed_u && closed_v) {
    loop = rim_seams(solid, p, 0.5 * (dom.u.first + dom.u.second), 0.5 * (dom.v.first + dom.v.second));
  } else {
    return std::unexpected(err("a face bounded only by seams on an unsupported surface"));
  }
  if (f.reversed) {
    std::reverse(loop.begin(), loop.end());
    for (Coedge& c : loop) c.fwd = !c.fwd;
  }
  return loop;
}

// A B-spline face that goes round its closed patch without a seam: a seam laid along the rim where the patch
// closes, joining the loops into one, then the split across it.
Result<void> seam_patch_band(topo::Solid& solid, VertexBox& box, std::size_t face, bool across_u) {
  const double tol = box.tolerance(solid);
  const NurbsSurface& given = *solid.face(face).surface.as<Surface::Nurbs>()->s;
  // In s the patch closes across u.
  const auto s = std::make_shared<const NurbsSurface>(across_u ? given : given.transposed());
  const auto dom = s->domain();
  const double width = dom.u.second - dom.u.first;
  const auto offset = [&](Vec3 q) {
    const double d = s->closest_point(q).first - dom.u.first;
    const double w = d - width * std::round(d / width);
    return w == 0.0 ? 0.0 : w;
  };
  split_crossings(solid, face_edges(solid.face(face).loops), offset, width, tol);
  const Curve rim = Curve::Nurbs{std::make_shared<const geom::nurbs::curve::NurbsCurve>(s->iso_u(dom.u.first))};

  const topo::Face f = solid.face(face);
  const std::vector<detail::CurvePoint> points = detail::vertices_on(solid, f, rim);
  if (points.size() != 2) return std::unexpected(err("could not find where to cut a full-turn face"));
  const std::size_t cut = solid.edges.size();
  solid.edges.push_back(topo::Edge{rim, points[0].t, points[1].t, points[0].v, points[1].v});
  BASE_TRY(join_by_seam(solid, face, f, cut));
  return split_closed_nurbs(solid, box, face, cut);
}

// A planar face whose hole hangs on a bridge edge used both ways: the loops traced without the bridge.
Result<void> remove_bridge(topo::Solid& solid, VertexBox& box, std::size_t face, std::size_t bridge) {
  const double tol = box.tolerance(solid);
  const topo::Face& f = solid.face(face);
  std::vector<Coedge> half;
  for (const auto& loop : f.loops)
    for (const Coedge c : loop)
      if (c.edge != bridge) half.push_back(c);
  auto groups = ops::facegraph::group_loops(solid, f, ops::facegraph::trace_loops(solid, f, half), tol);
  if (groups.size() != 1)
    return std::unexpected(err("a planar face's bridge edge does not join one outer loop and its holes"));
  solid.faces[face].loops = std::move(groups[0]);
  return {};
}

// A face on a cylinder, cone, sphere or torus with a seam along the axis, cut along the meridian opposite it.
Result<void> split_full_turn(topo::Solid& solid, VertexBox& box, std::size_t face, std::size_t seam) {
  const math::Frame f = *detail::axis_frame(solid.face(face).surface);
  const topo::Edge& e = solid.edge(seam);
  const Vec3 p0 = solid.vertex(e.v0), p1 = solid.vertex(e.v1);
  if (!on_axis(f.o, f.z, p0) && !on_axis(f.o, f.z, p1)) {
    const double a0 = angle_about(f, p0), a1 = angle_about(f, p1);
    if (std::abs((a1 + detail::wrap_angle(a0 - a1)) - a1) > tol::LINEAR)
      return std::unexpected(err("only seams along the axial direction are supported"));
  }
  const double opposite = angle_about(f, e.curve.eval(0.5 * (e.t0 + e.t1))) + PI;
  return cut_turn(solid, box, face, std::span<const double>(&opposite, 1), seam);
}

// The seam lies at one tube angle of the torus.
bool along_tube_angle(const topo::Solid& solid, const Surface& torus, std::size_t seam) {
  const topo::Edge& e = solid.edge(seam);
  const double va = torus.uv(solid.vertex(e.v0)).second, vb = torus.uv(solid.vertex(e.v1)).second;
  const double vm = torus.uv(e.curve.eval(0.5 * (e.t0 + e.t1))).second;
  return std::abs((vb + detail::wrap_angle(va - vb)) - vb) < tol::LINEAR && std::abs(vm - vb) < tol::LINEAR;
}

}  // namespace

namespace detail {

const math::Frame* axis_frame(const Surface& s) {
  if (const auto* k = s.as<Surface::Cylinder>()) return &k->f;
  if (const auto* k = s.as<Surface::Cone>()) return &k->f;
  if (const auto* k = s.as<Surface::Sphere>()) return &k->f;
  if (const auto* k = s.as<Surface::Torus>()) return &k->f;
  return nullptr;
}

double wrap_angle(double d) {
  double r = std::fmod(d, TWO_PI);
  if (r > PI) {
    r -= TWO_PI;
  } else if (r <= -PI) {
    r += TWO_PI;
  }
  return r;
}

std::vector<Coedge> flattened(std::span<const std::vector<Coedge>> loops) {
  std::vector<Coedge> out;
  for (const auto& loop : loops) out.insert(out.end(), loop.begin(), loop.end());
  return out;
}

std::size_t start_of(const topo::Solid& s, Coedge c) {
  const topo::Edge& e = s.edge(c.edge);
  return c.fwd ? e.v0 : e.v1;
}

std::pair<double, double> arc_ends(double a, double b, double period) {
  double r = std::fmod(b - a, period);
  if (r < 0.0) r += std::abs(period);
  return {a + r, a + r - period};
}

std::string debug_loops(std::span<const std::vector<Coedge>> loops) {
  std::string out = "[";
  for (std::size_t i = 0; i < loops.size(); ++i) {
    out += i == 0 ? "[" : ", [";
    for (std::size_t k = 0; k < loops[i].size(); ++k)
      out += fmt::format("{}Coedge {{ edge: {}, fwd: {} }}", k == 0 ? "" : ", ", loops[i][k].edge, loops[i][k].fwd);
    out += "]";
  }
  return out + "]";
}

void place_pieces(topo::Solid& s, std::size_t face, std::vector<topo::Face> pieces) {
  s.faces[face] = std::move(pieces.front());
  for (std::size_t i = 1; i < pieces.size(); ++i) s.faces.push_back(std::move(pieces[i]));
}

double box_tolerance(const math::BBox& box) {
  if (box.is_empty()) return tol::LINEAR;
  return std::max(BOX_SHARE * (box.max - box.min).length(), tol::LINEAR);
}

std::optional<topo::Face> piece_of(const topo::Solid& s, const topo::Face& at,
                                   const std::vector<std::vector<Coedge>>& loops, const std::vector<Coedge>& loop,
                                   double tol) {
  for (auto& group : ops::facegraph::group_loops(s, at, loops, tol))
    if (!group.empty() && group.front() == loop)
      return topo::Face{at.surface, std::move(group), at.uv_center, at.tag, at.reversed};
  return std::nullopt;
}

Result<void> place_split(topo::Solid& s, std::size_t face, std::vector<topo::Face> pieces) {
  if (pieces.size() < 2) return std::unexpected(err("splitting a full-turn face failed"));
  place_pieces(s, face, std::move(pieces));
  return {};
}

}  // namespace detail

double VertexBox::tolerance(const topo::Solid& solid) {
  for (; seen < solid.vertices.size(); ++seen) box.grow(solid.vertices[seen]);
  return detail::box_tolerance(box);
}

Result<void> rework_face(topo::Solid& solid, VertexBox& box, std::size_t face) {
  const topo::Face f = solid.face(face);
  if (f.loops.empty()) {
    if (!f.surface.as<Surface::Nurbs>()) return replace_whole_surface(solid, face);
    auto loop = bound_whole_patch(solid, face);
    if (!loop) return std::unexpected(std::move(loop.error()));
    solid.faces[face].loops = {std::move(*loop)};
    return rework_face(solid, box, face);
  }
  const std::vector<Coedge> all = detail::flattened(f.loops);
  const std::vector<std::size_t> seams = both_ways(all);
  const auto is_seam = [&](Coedge c) { return std::binary_search(seams.begin(), seams.end(), c.edge); };
  const auto first_seam = std::find_if(all.begin(), all.end(), is_seam);
  const std::optional<std::size_t> seam =
      first_seam == all.end() ? std::nullopt : std::optional<std::size_t>(first_seam->edge);
  if (!seam) {
    if (is_tube_band(solid, f)) return seam_tube_band(solid, box, face);
    if (const auto across_u = patch_winding(solid, f)) return seam_patch_band(solid, box, face, *across_u);
    if (const auto gaps = patch_hole_gaps(solid, f)) return seam_holed_patch(solid, box, face, *gaps);
    if (held_pole(solid, f) != 0) return cut_through_pole(solid, box, face);
    if (!held_poles(solid, f).empty()) return cut_through_poles(solid, box, face);
    double theta = 0.0;
    if (const math::Frame* axes = detail::axis_frame(f.surface))
      theta = angle_about(*axes, solid.vertex(first_vertex(solid, f))) + 0.5 * PI;
    const std::array<double, 2> angles{theta, theta + PI};
    return cut_turn(solid, box, face, angles, std::nullopt);
  }
  if (const auto* n = f.surface.as<Surface::Nurbs>()) {
    if (const auto [u_rim, v_rim] = seam_rims(solid, *n->s, seams); u_rim && v_rim)
      return split_closed_both_ways(solid, box, face);
    return split_closed_nurbs(solid, box, face, *seam);
  }
  if (f.surface.as<Surface::Plane>()) return remove_bridge(solid, box, face, *seam);
  if (std::all_of(all.begin(), all.end(), is_seam)) return replace_whole_surface(solid, face);
  if (f.surface.as<Surface::Torus>() && along_tube_angle(solid, f.surface, *seam))
    return split_torus_tube(solid, box, face, *seam);
  return split_full_turn(solid, box, face, *seam);
}

}  // namespace cadkernel::io::step_read
