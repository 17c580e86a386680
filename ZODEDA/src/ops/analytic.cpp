// Recognition of analytic geometry in freeform bodies: NURBS edges that are lines or arcs and selected NURBS
// faces that a fit matches within tolerance get their exact forms on a working copy, which is given up
// when it would not validate where the input did.
#include "cadkernel/ops/analytic.hpp"

#include <algorithm>
#include <cmath>

#include "cadkernel/control.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/par.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo/builder.hpp"
#include "cadkernel/topo/facepoly.hpp"
#include "cadkernel/topo/validate.hpp"
#include "analytic/detail.hpp"

namespace cadkernel::ops::analytic {

namespace {

using geom::curve::Curve;
using geom::surface::Surface;
using math::Frame;
using math::Vec3;
using topo::Solid;

// Samples along an edge: 16 equal parameter steps.
constexpr int EDGE_STEPS = 16;
// Every edge sample must lie this close to a line or circle taking its place.
constexpr double EDGE_FIT = tol::LINEAR;
using math::TWO_PI;
// Progress phase of analytic-surface recognition.
constexpr std::uint8_t PROGRESS_PHASE = 7;

// max(min(max(gap, linear), ratio × box diagonal), linear); an empty box has diagonal 0.
double face_tolerance(double gap, const math::BBox& box) {
  const double d = box.is_empty() ? 0.0 : (box.max - box.min).length();
  return std::max(std::min(std::max(gap, tol::LINEAR), detail::BOX_TOL_RATIO * d), tol::LINEAR);
}

using math::wrap_angle;

bool all_on(const Curve& c, std::span<const Vec3> samples) {
  return std::all_of(samples.begin(), samples.end(),
                     [&](Vec3 p) { return c.eval(c.param_of(p)).distance(p) <= EDGE_FIT; });
}

struct ExactEdge {
  Curve curve;
  double t0 = 0.0;
  double t1 = 0.0;
};

// The line or circle through an open NURBS edge's 17 samples, running the edge's way.
std::optional<ExactEdge> exact_edge(const topo::Edge& e) {
  std::array<Vec3, EDGE_STEPS + 1> s;
  for (int k = 0; k <= EDGE_STEPS; ++k) s[k] = e.curve.eval(e.t0 + (e.t1 - e.t0) * k / EDGE_STEPS);
  const Vec3 first = s.front(), last = s.back();
  if (!(first.distance(last) > EDGE_FIT)) return std::nullopt;  // closed: no single range describes it

  const Curve line = Curve::Line{first, (last - first).unit()};
  if (all_on(line, s)) return ExactEdge{line, line.param_of(first), line.param_of(last)};

  const Surface plane = fit_plane(s);
  if (!std::all_of(s.begin(), s.end(), [&](Vec3 p) { return std::abs(plane.sdf(p)) <= EDGE_FIT; }))
    return std::nullopt;
  const Frame& pf = plane.as<Surface::Plane>()->f;
  const auto fitted = detail::plane_circle(s, pf);
  if (!fitted) return std::nullopt;
  const auto [centre, r] = *fitted;
  Curve circle = Curve::Circle{Frame::new_(centre, pf.z, pf.x), r};
  if (!all_on(circle, s)) return std::nullopt;

  // The axis is chosen so that the edge runs counter-clockwise about it.
  const double a0 = circle.param_of(s[0]);
  const double a8 = circle.param_of(s[EDGE_STEPS / 2]);
  const double a16 = circle.param_of(s[EDGE_STEPS]);
  if (wrap_angle(a8 - a0) > wrap_angle(a16 - a0)) circle = Curve::Circle{Frame::new_(centre, -pf.z, pf.x), r};
  const double t0 = circle.param_of(first);
  double t1 = circle.param_of(last);
  while (t1 <= t0) t1 += TWO_PI;
  return ExactEdge{std::move(circle), t0, t1};
}

// All control points within the face tolerance of their fitted plane; box is the face's box.
bool flat(const Solid& solid, std::size_t f, const math::BBox& box) {
  const auto* nurbs = solid.face(f).surface.as<Surface::Nurbs>();
  if (!nurbs) return false;
  std::vector<Vec3> ctrl;
  for (const auto& row : nurbs->s->ctrl()) ctrl.insert(ctrl.end(), row.begin(), row.end());
  const Surface plane = fit_plane(ctrl);
  const double tol = face_tolerance(solid.gap, box);
  return std::all_of(ctrl.begin(), ctrl.end(), [&](Vec3 p) { return std::abs(plane.sdf(p)) <= tol; });
}

// holds, with the face's box computed once when the selection needs it (its boundary samples kept in memo).
bool takes(AnalyticFaces selection, const Solid& solid, std::size_t face, std::optional<math::BBox>& box,
           topo::facepoly::SampleMemo* memo) {
  if (!solid.face(face).surface.as<Surface::Nurbs>()) return false;
  if (selection == AnalyticFaces::All) return true;
  if (!box) box = topo::facepoly::face_bbox(solid, face, memo);
  const bool is_flat = flat(solid, face, *box);
  return selection == AnalyticFaces::Flat ? is_flat : !is_flat;
}

// One candidate face as recognition leaves it: the fitted face, when its fit is within tolerance and its
// parameter window has no problems; otherwise none, and the face stays freeform.
struct Converted {
  bool taken = false;
  // False when the stop flag was found raised before the fit.
  bool done = false;
  std::optional<topo::Face> face;
  std::uint8_t kind = 0;
};

// The fit of candidate f of the input solid, tried on the working copy work (the input with its exact edges,
// face f still as it was): the face with the fitted surface, its reversed flag chosen to keep the normal's
// side, its parameter centre and window set, and its window checked at body_tol. Reads nothing but face f, the
// edges and the vertices, so candidates can be tried in any order.
void convert(const Solid& solid, const Solid& work, std::size_t f, const math::BBox& box, double gap,
             double body_tol, topo::facepoly::SampleMemo* memo, Converted& out) {
  const auto fit = detail::fit_face(solid, f, box, memo);
  out.done = true;
  if (!fit || !(fit->deviation <= face_tolerance(gap, box))) return;
  const topo::Face& old = work.faces[f];
  const topo::Coedge first = old.loops.at(0).at(0);
  const topo::Edge& fe = work.edge(first.edge);
  const Vec3 p = work.vertex(first.fwd ? fe.v1 : fe.v0);
  const Vec3 n_old = old.normal_at(p);
  Vec3 n_new;
  if (const auto g = fit->surface.grad(p)) {
    n_new = *g;
  } else {
    const auto [u, v] = fit->surface.uv(p);
    n_new = fit->surface.normal(u, v);
  }
  topo::Face face = old;
  face.surface = fit->surface;
  face.uv_center = topo::builder::uv_center(work.edges, face.surface, face.loops);
  face.reversed = n_old.dot(n_new) < 0.0;
  topo::builder::orient_window(work, face);
  if (!topo::validate::window_errors(work, face, f, body_tol).empty()) return;
  out.face = std::move(face);
  out.kind = fit->kind;
}

std::size_t coedge_count(const Solid& solid, std::size_t f) {
  std::size_t n = 0;
  for (const auto& loop : solid.face(f).loops) n += loop.size();
  return n;
}

}  // namespace

bool holds(AnalyticFaces selection, const Solid& solid, std::size_t face) {
  std::optional<math::BBox> box;
  return takes(selection, solid, face, box, nullptr);
}

std::size_t count(AnalyticFaces selection, const Solid& solid) {
  std::size_t n = 0;
  for (std::size_t f = 0; f < solid.faces.size(); ++f) n += holds(selection, solid, f) ? 1 : 0;
  return n;
}

Result<std::pair<Solid, AnalyticReport>> make_analytic_faces_with(const Solid& solid, AnalyticFaces selection,
                                                                 const control::Control& control) {
  if (control.cancelled()) return std::unexpected(Error::cancelled());
  Solid work = solid;
  AnalyticReport report;

  // Each edge's exact form depends on that edge alone.
  auto exact_edges = par::par_map(solid.edges.size(), [&](std::size_t i) -> std::optional<ExactEdge> {
    const topo::Edge& e = solid.edges[i];
    if (!e.curve.as<Curve::Nurbs>()) return std::nullopt;
    return exact_edge(e);
  });
  for (std::size_t i = 0; i < solid.edges.size(); ++i) {
    auto& exact = exact_edges[i];
    if (!exact) continue;
    work.edges[i].curve = std::move(exact->curve);
    work.edges[i].t0 = exact->t0;
    work.edges[i].t1 = exact->t1;
    ++report.edges;
  }

  const double body_tol = std::max(detail::BOX_TOL_RATIO * solid.size(), tol::LINEAR);
  const double gap = std::max(solid.gap, tol::LINEAR);
  // Selection, box, fit and window test of a face read the input, the exact edges and that face alone, so all
  // faces are tried side by side, those with the most coedges first, and the results are taken in face order
  // below. A raised stop flag leaves fits undone, which that pass never reaches.
  std::vector<std::size_t> by_weight(solid.faces.size()), weight(solid.faces.size());
  for (std::size_t f = 0; f < by_weight.size(); ++f) {
    by_weight[f] = f;
    weight[f] = coedge_count(solid, f);
  }
  std::stable_sort(by_weight.begin(), by_weight.end(),
                   [&](std::size_t a, std::size_t b) { return weight[a] > weight[b]; });
  const Solid& exact = work;
  auto tried = par::par_map(by_weight.size(), [&](std::size_t i) {
    const std::size_t f = by_weight[i];
    Converted out;
    std::optional<math::BBox> box;
    topo::facepoly::SampleMemo memo;
    out.taken = takes(selection, solid, f, box, &memo);
    if (!out.taken || control.cancelled()) return out;
    convert(solid, exact, f, box ? *box : topo::facepoly::face_bbox(solid, f, &memo), gap, body_tol, &memo, out);
    return out;
  });
  std::vector<Converted*> converted(solid.faces.size());
  for (std::size_t i = 0; i < by_weight.size(); ++i) converted[by_weight[i]] = &tried[i];
  std::vector<std::size_t> candidates;
  for (std::size_t f = 0; f < solid.faces.size(); ++f)
    if (converted[f]->taken) candidates.push_back(f);
  // Converted faces, whose window errors were found to be none.
  std::vector<std::uint8_t> clean_windows(solid.faces.size(), 0);

  for (std::size_t k = 0; k < candidates.size(); ++k) {
    if (control.cancelled()) return std::unexpected(Error::cancelled());
    const std::size_t f = candidates[k];
    Converted& c = *converted[f];
    if (!c.done) convert(solid, work, f, topo::facepoly::face_bbox(solid, f), gap, body_tol, nullptr, c);
    if (c.face) {
      work.faces[f] = std::move(*c.face);
      report.faces.emplace_back(f, c.kind);
      clean_windows[f] = 1;
    } else {
      ++report.kept;
    }
    control.report(k + 1, candidates.size(), PROGRESS_PHASE);
  }

  if (report.faces.empty() && report.edges == 0) return std::pair{std::move(work), std::move(report)};
  const double measured = topo::validate::measure_gap(work);
  work.gap = measured <= tol::SECOND ? 0.0 : measured;
  // body_tol is the window tolerance of check, and a converted face is not touched after its own window test.
  const auto problems = topo::validate::check(work, false, clean_windows);
  if (!problems.empty() && topo::validate::check(solid, false).empty()) {
    AnalyticReport given_up;
    given_up.kept = report.kept + report.faces.size();
    given_up.note = "the exact body would not validate: " + topo::validate::joined(problems);
    return std::pair{solid, std::move(given_up)};
  }
  return std::pair{std::move(work), std::move(report)};
}

std::optional<Solid> exact_faces(const Solid& solid) {
  if (std::none_of(solid.faces.begin(), solid.faces.end(),
                   [](const topo::Face& f) { return f.surface.as<Surface::Nurbs>() != nullptr; }))
    return std::nullopt;
  auto exact = make_analytic_faces_with(solid, AnalyticFaces::All, control::Control{});
  if (!exact || exact->second.faces.empty() || exact->second.note) return std::nullopt;
  return std::move(exact->first);
}

std::optional<Solid> exact_faces_beside(const Solid& solid, std::span<const std::size_t> edges) {
  const auto uses = solid.edge_faces();
  // The freeform curves of the edges on the body b and the freeform faces beside them, once per edge.
  const auto freeform = [&](const Solid& b) {
    std::size_t n = 0;
    for (const std::size_t e : edges) {
      if (e >= b.edges.size() || e >= uses.size()) continue;
      n += b.edges[e].curve.as<Curve::Nurbs>() ? 1 : 0;
      for (const topo::EdgeUse& u : uses[e]) n += b.faces[u.face].surface.as<Surface::Nurbs>() ? 1 : 0;
    }
    return n;
  };
  const std::size_t before = freeform(solid);
  if (before == 0) return std::nullopt;
  auto exact = exact_faces(solid);
  if (!exact || exact->edges.size() != solid.edges.size() || exact->faces.size() != solid.faces.size() ||
      !(freeform(*exact) < before))
    return std::nullopt;
  return exact;
}

}  // namespace cadkernel::ops::analytic
