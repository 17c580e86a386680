// Tessellation requests fitted to the model, and the area and volume of a mesh.
#include "cadkernel/tess.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "base/panic.hpp"
#include "base/try.hpp"
#include "cadkernel/control.hpp"
#include "cadkernel/debug_enabled.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/par.hpp"
#include "cadkernel/tess/assemble.hpp"
#include "cadkernel/tess/chain.hpp"
#include "cadkernel/tess/earcut.hpp"
#include "cadkernel/tess/face.hpp"
#include "tess/limits.hpp"
#include "tess/metric.hpp"
#include "tess/strip.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"

namespace cadkernel::tess {

using math::Vec2;
using math::Vec3;

TessParams TessParams::sanitized(TessParams params, std::span<const Vec3> vertices) {
  const math::BBox box = math::BBox::of_points(vertices);
  double d = limits::DIAGONAL_FLOOR;
  if (!vertices.empty() && !(box.min.x > box.max.x)) d = std::max((box.max - box.min).length(), limits::DIAGONAL_FLOOR);
  const double finest = d / limits::CHORD_DIVISOR;
  double chord = std::isfinite(params.chord) ? std::clamp(params.chord, finest, d) : finest;
  chord = std::max(chord, tol::SECOND);
  const double angle = std::isfinite(params.angle) ? std::clamp(params.angle, limits::ANGLE_MIN, limits::ANGLE_MAX)
                                                   : limits::ANGLE_DEFAULT;
  return {chord, angle};
}

double model_tolerance(std::span<const Vec3> vertices) {
  double m = 0.0;
  for (const Vec3& v : vertices) m = std::fmax(m, std::fmax(std::fabs(v.x), std::fmax(std::fabs(v.y), std::fabs(v.z))));
  return std::max(tol::LINEAR, m * limits::MODEL_TOL_REL);
}

double Mesh::area() const {
  double sum = 0.0;
  for (const Triangle& t : triangles) {
    const Vec3 a = positions[t[0]], b = positions[t[1]], c = positions[t[2]];
    sum += 0.5 * (b - a).cross(c - a).length();
  }
  return sum;
}

double Mesh::volume() const {
  // About the box centre rather than the origin: far from the origin the terms cancel badly.
  if (triangles.empty()) return 0.0;
  const math::BBox box = math::BBox::of_points(positions);
  const Vec3 c = (box.min + box.max) * 0.5;
  double sum = 0.0;
  for (const Triangle& t : triangles) sum += (positions[t[0]] - c).dot((positions[t[1]] - c).cross(positions[t[2]] - c));
  return sum / 6.0;
}

namespace {

// Face meshing's view of a surface.
class SurfaceView final : public face::SurfaceAccess {
 public:
  explicit SurfaceView(const geom::surface::Surface& s) : s_(s) {}
  Vec3 eval(double u, double v) const override { return s_.eval(u, v); }
  Vec3 normal(double u, double v) const override { return s_.normal(u, v); }
  std::pair<Vec3, Vec3> eval_with_normal(double u, double v) const override { return s_.eval_with_normal(u, v); }
  std::optional<Bends> bends() const override { return face::surface_bends(s_); }

 private:
  const geom::surface::Surface& s_;
};

}  // namespace

TessParams TessParams::sanitized(TessParams params, const topo::Solid& solid) {
  return sanitized(params, solid.vertices);
}

namespace {

// The chord a face and its edges are meshed at, and the stretch of its plane. A triangle on a torus may span a
// step around the tube one way and a step along the big circle the other; where the big circle's sagitta over
// its step is not well below the step around the tube, the triangle turns its face away from the surface (on a
// tube thinner than the chord, into the body). Steps around the tube are at most the angle tolerance, so the
// chord on a torus is kept within a share of the tube radius times that angle. A NURBS patch is read for such
// places from its own curvatures.
metric::FaceSteps face_steps(const geom::surface::Surface& s, TessParams params) {
  if (const auto* t = s.as<geom::surface::Surface::Torus>()) {
    metric::FaceSteps out{std::max(std::min(params.chord, limits::TUBE_CHORD_SHARE * std::abs(t->minor) * params.angle), tol::SECOND)};
    out.strip = strip::thin_tube(s, params);
    out.tube = std::abs(t->minor);
    return out;
  }
  if (const auto* n = s.as<geom::surface::Surface::Nurbs>()) return metric::nurbs_steps(*n->s, params);
  return {params.chord};
}

// Refinement splits the longest edges in the parameter plane until its triangles are small enough everywhere;
// where one direction needs far shorter steps than the other (around a thin tube against along its big
// circle), triangles as long as they are wide in the plane take the short step both ways. The plane of a
// torus is stretched along the direction of shorter steps, so that the steps its chord and angle allow both
// ways are equally long in it.
void balance_steps(const geom::surface::Surface& s, TessParams params, face::Boundary& b) {
  const auto* t = s.as<geom::surface::Surface::Torus>();
  if (!t) return;
  const double minor = std::abs(t->minor);
  // Steps in space along the big circle, turned as its outer edge (the largest circle) allows, and around the
  // tube.
  const double su = b.su * metric::circle_step(std::abs(t->major) + minor, params.chord, params.angle);
  const double sv = b.sv * metric::circle_step(minor, params.chord, params.angle);
  if (!(su > 0 && sv > 0 && std::isfinite(su) && std::isfinite(sv))) return;
  if (sv < su)
    b.sv *= su / sv;
  else
    b.su *= sv / su;
}

// Buffers of the boundary mapping, kept per thread.
struct ChainScratch {
  std::vector<Vec3> pts;
  std::vector<chain::ChainPoint> mapped;
  std::vector<std::vector<assemble::BoundarySample>> loops;
  face::Boundary boundary;
};

ChainScratch& chain_scratch() {
  thread_local ChainScratch scratch;
  return scratch;
}

// tessellate_face, given the (u, v) of the chains' interior points, coedge after coedge, when the face's
// crossing test mapped the same points (empty: none known), and the face's steps for params.
FaceMesh mesh_face_of(std::span<const topo::Face> faces, std::size_t index, TessParams params, const Mesh& mesh,
                      double tol, std::span<const Vec2> interior, const metric::FaceSteps& steps,
                      bool* stripped = nullptr) {
  if (index >= faces.size()) base::panic("tessellation: face index out of range");
  const topo::Face& f = faces[index];
  const auto& s = f.surface;
  params.chord = steps.chord;
  ChainScratch& scratch = chain_scratch();
  face::Boundary& b = scratch.boundary;
  b.points.clear();
  b.hole_starts.clear();
  b.mesh_index.clear();
  b.su = b.sv = 1.0;
  auto& pts = scratch.pts;
  auto& mapped = scratch.mapped;
  std::size_t total = 0, coedges = 0;
  for (const auto& loop : f.loops)
    for (const topo::Coedge& ce : loop) total += mesh.edges.at(ce.edge).size(), ++coedges;
  if (!interior.empty() && interior.size() + 2 * coedges != total)
    base::panic("tessellation: known boundary parameters do not fit the face's chains");
  std::size_t known = 0;
  b.points.reserve(total);
  b.mesh_index.reserve(total);
  // The loops one after another, each hole's first point noted.
  for (std::size_t l = 0; l < f.loops.size(); ++l) {
    if (l > 0) b.hole_starts.push_back(b.points.size());
    for (const topo::Coedge& ce : f.loops[l]) {
      const auto& chain = mesh.edges.at(ce.edge);
      const std::size_t n = chain.size();
      pts.clear();
      if (ce.fwd)
        for (std::size_t k = 0; k < n; ++k) pts.push_back(mesh.positions.at(chain[k]));
      else
        for (std::size_t k = n; k-- > 0;) pts.push_back(mesh.positions.at(chain[k]));
      std::span<const Vec2> inside;
      if (!interior.empty() && n >= 2) inside = interior.subspan(known, n - 2), known += n - 2;
      chain::map_chain_into(s, f.uv_center, pts, mapped, inside);
      for (const auto& c : mapped) {
        b.points.push_back(c.uv);
        b.mesh_index.push_back(chain[ce.fwd ? c.at : n - 1 - c.at]);
      }
    }
  }
  if (steps.strip)
    if (auto strips = strip::mesh_strip(s, b, f.reversed, mesh.positions.size(), steps.around_u)) {
      if (stripped) *stripped = true;
      return std::move(*strips);
    }
  if (steps.strip && s.as<geom::surface::Surface::Torus>()) {
    // Refined as any torus, at the chord kept within its tube (floored), whatever its edges were sampled at.
    params.chord = std::min(params.chord, face_steps(s, params).chord);
    if (debug_enabled())
      std::cerr << "face " << index << ": a thin tube without a parameter rectangle of matching stations, refined\n";
  }
  // Scale the plane so that lengths in it are close to lengths on the surface.
  if (!s.as<geom::surface::Surface::Plane>()) {
    Vec2 mean{0, 0};
    for (Vec2 p : b.points) mean = mean + p;
    if (!b.points.empty()) mean = mean / static_cast<double>(b.points.size());
    const auto [du, dv] = s.derivs(mean.x, mean.y);
    b.su = std::max(du.length(), limits::SCALE_FLOOR);
    b.sv = std::max(dv.length(), limits::SCALE_FLOOR);
    balance_steps(s, params, b);
    b.su *= steps.stretch_u;
    b.sv *= steps.stretch_v;
  }
  for (Vec2& p : b.points) p = {p.x * b.su, p.y * b.sv};
  auto corners = earcut::earcut(b.points, b.hole_starts);
  const face::FaceJob job{index, s.as<geom::surface::Surface::Plane>() != nullptr, f.reversed, params, tol, mesh.positions};
  const SurfaceView view(s);
  const auto* nurbs = s.as<geom::surface::Surface::Nurbs>();
  if (nurbs && f.loops.size() == 1 && f.loops[0].size() == 4) {
    const face::GridLines grid = face::nurbs_grid_lines(*nurbs->s);
    return face::mesh_face(job, b, std::move(corners), view, &grid);
  }
  return face::mesh_face(job, b, std::move(corners), view, nullptr);
}

}  // namespace

FaceMesh tessellate_face(std::span<const topo::Face> faces, std::size_t index, TessParams params, const Mesh& mesh,
                         double tol) {
  if (index >= faces.size()) base::panic("tessellation: face index out of range");
  return mesh_face_of(faces, index, params, mesh, tol, {}, face_steps(faces[index].surface, params));
}

namespace {

// The crossing test of one face: the tags of the segments whose chords cross or whose loops run the wrong way,
// and, where a point's (u, v) depends on that point alone, those of the chains' interior points, coedge after
// coedge.
struct FaceCrossings {
  std::vector<assemble::Tag> tags;
  std::vector<Vec2> interior;
};

FaceCrossings face_crossings(const topo::Face& f, const std::vector<assemble::EdgeSamples>& samples) {
  FaceCrossings result;
  const bool keep = !f.surface.as<geom::surface::Surface::Nurbs>();
  if (keep) {
    std::size_t inside = 0;
    for (const auto& loop : f.loops)
      for (const topo::Coedge& ce : loop) inside += std::max<std::size_t>(samples.at(ce.edge).p.size(), 2) - 2;
    result.interior.reserve(inside);
  }
  ChainScratch& scratch = chain_scratch();
  auto& loops = scratch.loops;
  auto& pts = scratch.pts;
  auto& mapped = scratch.mapped;
  loops.resize(f.loops.size());
  for (std::size_t l = 0; l < f.loops.size(); ++l) {
    auto& out = loops[l];
    out.clear();
    for (const topo::Coedge& ce : f.loops[l]) {
      const auto& es = samples.at(ce.edge);
      const std::size_t n = es.p.size();
      std::span<const Vec3> chain(es.p);
      if (!ce.fwd) {
        pts.assign(es.p.rbegin(), es.p.rend());
        chain = pts;
      }
      chain::map_chain_into(f.surface, f.uv_center, chain, mapped);
      for (const auto& c : mapped) {
        std::optional<assemble::Tag> tag;
        if (c.at + 1 < n) tag = assemble::Tag{ce.edge, ce.fwd ? c.at : n - 2 - c.at};
        out.push_back({c.uv, tag});
        if (keep && c.at > 0 && c.at + 1 < n) result.interior.push_back(c.uv);
      }
    }
  }
  result.tags = assemble::crossing_tags(loops, f.reversed);
  return result;
}

}  // namespace

namespace {

// The centre of the body's box when the body is small for its distance from the origin: its model
// tolerance about the origin is more than FAR_RATIO times the one about that centre.
std::optional<Vec3> far_centre(const topo::Solid& solid) {
  if (solid.vertices.empty()) return std::nullopt;
  const math::BBox box = math::BBox::of_points(solid.vertices);
  const Vec3 c = (box.min + box.max) * 0.5;
  double spread = 0.0;
  for (const Vec3& v : solid.vertices) {
    const Vec3 d = v - c;
    spread = std::fmax(spread, std::fmax(std::fabs(d.x), std::fmax(std::fabs(d.y), std::fabs(d.z))));
  }
  const double tol = model_tolerance(solid.vertices);
  if (!(tol > tol::LINEAR && tol > limits::FAR_RATIO * std::max(tol::LINEAR, spread * limits::MODEL_TOL_REL)))
    return std::nullopt;
  return c;
}

// Edges sampled in even steps, as sets: each edge names another of its set, the set's root itself; NOT_EVEN
// for an edge in none.
constexpr std::size_t NOT_EVEN = std::numeric_limits<std::size_t>::max();

std::size_t even_root(std::vector<std::size_t>& even, std::size_t e) {
  if (even[e] == NOT_EVEN) even[e] = e;
  while (even[e] != e) e = even[e] = even[even[e]];
  return e;
}

void join_even(std::vector<std::size_t>& even, std::size_t a, std::size_t b) {
  if (a >= even.size() || b >= even.size()) return;
  const std::size_t ra = even_root(even, a), rb = even_root(even, b);
  // The smaller root is kept: the sets do not depend on the order of the joins.
  even[std::max(ra, rb)] = std::min(ra, rb);
}

// Per edge, the steps of its set (the most any of its edges takes by itself, given by steps), else 0.
template <class Steps>
std::vector<std::size_t> even_counts(std::vector<std::size_t>& even, Steps steps) {
  std::vector<std::size_t> out(even.size(), 0);
  for (std::size_t e = 0; e < even.size(); ++e)
    if (even[e] != NOT_EVEN) {
      const std::size_t r = even_root(even, e);
      out[r] = std::max(out[r], steps(e));
    }
  for (std::size_t e = 0; e < even.size(); ++e)
    if (even[e] != NOT_EVEN) out[e] = out[even_root(even, e)];
  return out;
}

// Stage byte of the face meshing progress reports.
constexpr std::uint8_t FACE_STAGE = 2;

// A solid ready for face meshing: its edge chains fixed and the faces to mesh chosen.
struct Prepared {
  const topo::Solid* original = nullptr;
  // The body about the centre of its box when it lies far from the origin (see far_centre).
  std::unique_ptr<const topo::Solid> moved;
  Vec3 centre;
  const topo::Solid* solid = nullptr;  // the body meshed: `moved` or the original
  TessParams params;
  Mesh mesh;  // vertices, edge samples and chains
  double tol = 0.0;
  std::size_t base = 0;
  std::vector<std::size_t> faces;
  std::size_t curved_faces = 0;
  // Per face, the (u, v) of its chains' interior points from the last crossing test, when the samples stayed
  // as that test saw them (else empty).
  std::vector<std::vector<Vec2>> interior_uv;
  // Per face of the body, its chord and plane stretch.
  std::vector<metric::FaceSteps> steps;
};

// One face's mesh, and whether the seam repair may skip its triangles.
using MeshedFace = std::pair<FaceMesh, bool>;

MeshedFace mesh_one(const Prepared& p, std::size_t i) {
  const std::size_t f = p.faces[i];
  std::span<const Vec2> interior;
  if (f < p.interior_uv.size()) interior = p.interior_uv[f];
  bool stripped = false;
  FaceMesh m = mesh_face_of(p.solid->faces, f, p.params, p.mesh, p.tol, interior, p.steps.at(f), &stripped);
  // A strip's triangles are as thin as its tube: flipped across a seam, they would leave its grid for triangles
  // that cut into it.
  const bool clear = stripped || assemble::clear_of_slivers(m, p.mesh.positions, p.tol);
  return {std::move(m), clear};
}

// Weight of a caller's item beside the faces in the estimate that orders a two-solid map: above any plane's.
constexpr std::size_t BESIDE_WEIGHT = 1 << 12;

// Curved faces are refined: two of them outweigh the hand-off to the workers, however few the faces.
std::size_t face_inline_items(std::size_t curved_faces) { return curved_faces >= 2 ? 1 : par::INLINE_ITEMS; }

// Everything before face meshing: edge samples, crossing passes, edge chains and the faces accepted.
Result<Prepared> prepare_solid(const topo::Solid& original, TessParams params, const FaceFilter& accept,
                         const control::Control& control) {
  Prepared p;
  p.original = &original;
  p.solid = &original;
  // A body far from the origin is meshed about its own centre, where its coordinates keep their precision
  // and the model tolerance fits its size, and moved back.
  if (const auto c = far_centre(original)) {
    math::Transform shift;
    shift.t = Vec3{} - *c;
    p.moved = std::make_unique<const topo::Solid>(original.transformed(shift));
    p.centre = *c;
    p.solid = p.moved.get();
  }
  const topo::Solid& solid = *p.solid;
  if (control.cancelled()) return std::unexpected(Error::cancelled());
  if (!accept) base::panic("tessellation: no face filter");
  params = TessParams::sanitized(params, solid);
  p.params = params;
  Mesh& mesh = p.mesh;
  mesh.positions = solid.vertices;
  p.tol = model_tolerance(solid.vertices);
  const auto& edges = solid.edges;
  // An edge is sampled at the finest chord of its faces. A NURBS patch's curvatures take a grid of evaluations.
  const auto& faces = solid.faces;
  p.steps.resize(faces.size(), metric::FaceSteps{params.chord});
  std::vector<std::size_t> freeform;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    if (faces[i].surface.as<geom::surface::Surface::Nurbs>())
      freeform.push_back(i);
    else
      p.steps[i] = face_steps(faces[i].surface, params);
  }
  auto freeform_steps = par::par_map_joined(freeform.size(), [&](std::size_t i) { return face_steps(faces[freeform[i]].surface, params); });
  for (std::size_t i = 0; i < freeform.size(); ++i) p.steps[freeform[i]] = freeform_steps[i];
  // A thin torus face or NURBS tube bounded by a rectangle of its parameters is meshed as strips round its tube,
  // at the chord asked: its edges along the tube, and those joined to them through other such faces, take the
  // same number of even steps, so that both sides of each face have the same stations. A NURBS tube keeps its
  // own steps for the refinement it falls back to.
  std::vector<std::size_t> even(edges.size(), NOT_EVEN);
  std::vector<bool> stripped(faces.size(), false);
  for (std::size_t i = 0; i < faces.size(); ++i) {
    if (!p.steps[i].strip) continue;
    const auto sides = strip::strip_sides(faces[i], edges, p.steps[i]);
    if (!sides) continue;
    if (faces[i].surface.as<geom::surface::Surface::Torus>()) p.steps[i].chord = params.chord;
    stripped[i] = true;
    join_even(even, (*sides)[0], (*sides)[1]);
  }
  std::vector<double> edge_chord(edges.size(), params.chord);
  for (std::size_t i = 0; i < faces.size(); ++i) {
    const topo::Face& f = faces[i];
    const double c = p.steps[i].chord;
    if (stripped[i] || !(c < params.chord)) continue;
    for (const auto& loop : f.loops)
      for (const topo::Coedge& ce : loop)
        if (ce.edge < edge_chord.size()) edge_chord[ce.edge] = std::min(edge_chord[ce.edge], c);
  }
  const std::vector<std::size_t> even_steps = even_counts(even, [&](std::size_t e) {
    const topo::Edge& edge = edges[e];
    return edge.curve.sample(edge.t0, edge.t1, edge_chord[e], params.angle).size() - 1;
  });
  auto sample = [&](std::size_t e) {
    const topo::Edge& edge = edges[e];
    assemble::EdgeSamples s;
    if (even_steps[e] > 0) {
      const std::size_t n = even_steps[e];
      s.t.resize(n + 1);
      for (std::size_t i = 0; i <= n; ++i)
        s.t[i] = edge.t0 + (edge.t1 - edge.t0) * static_cast<double>(i) / static_cast<double>(n);
    } else {
      s.t = edge.curve.sample(edge.t0, edge.t1, edge_chord[e], params.angle);
    }
    s.p.reserve(s.t.size());
    for (double t : s.t) s.p.push_back(edge.curve.eval(t));
    assemble::thin_in_place(s);
    return s;
  };
  // A line takes two samples: sampling it here costs less than handing it to a worker.
  std::vector<std::size_t> curved;
  for (std::size_t e = 0; e < edges.size(); ++e)
    if (!edges[e].curve.as<geom::curve::Curve::Line>()) curved.push_back(e);
  auto curved_samples = par::par_map_joined(curved.size(), [&](std::size_t i) { return sample(curved[i]); });
  std::vector<assemble::EdgeSamples> samples(edges.size());
  for (std::size_t i = 0; i < curved.size(); ++i) samples[curved[i]] = std::move(curved_samples[i]);
  for (std::size_t e = 0; e < edges.size(); ++e)
    if (edges[e].curve.as<geom::curve::Curve::Line>()) samples[e] = sample(e);
  if (control.cancelled()) return std::unexpected(Error::cancelled());
  auto selected = [&] {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < solid.faces.size(); ++i)
      if ((*accept)(i)) out.push_back(i);
    return out;
  };
  const auto chosen = selected();
  for (int pass = 0; pass < limits::CROSSING_PASSES; ++pass) {
    auto per_face = par::par_map_joined(chosen.size(), [&](std::size_t i) { return face_crossings(solid.faces[chosen[i]], samples); });
    std::vector<assemble::Tag> tags;
    for (auto& t : per_face) tags.insert(tags.end(), t.tags.begin(), t.tags.end());
    std::sort(tags.begin(), tags.end());
    tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
    if (debug_enabled()) std::cerr << "resolve_crossings: " << tags.size() << " segments to refine\n";
    if (tags.empty()) {
      p.interior_uv.resize(solid.faces.size());
      for (std::size_t i = 0; i < chosen.size(); ++i) p.interior_uv[chosen[i]] = std::move(per_face[i].interior);
      break;
    }
    assemble::halve_segments(samples, std::move(tags), [&](std::size_t e, double t) { return edges[e].curve.eval(t); });
  }
  if (control.cancelled()) return std::unexpected(Error::cancelled());
  mesh.edges.reserve(edges.size());
  for (std::size_t e = 0; e < edges.size(); ++e) {
    const auto& es = samples[e];
    auto& chain = mesh.edges.emplace_back();
    chain.reserve(es.p.size());
    chain.push_back(static_cast<std::uint32_t>(edges[e].v0));
    for (std::size_t i = 1; i + 1 < es.p.size(); ++i) {
      chain.push_back(static_cast<std::uint32_t>(mesh.positions.size()));
      mesh.positions.push_back(es.p[i]);
    }
    chain.push_back(static_cast<std::uint32_t>(edges[e].v1));
  }
  p.base = mesh.positions.size();
  if (p.base > std::numeric_limits<std::uint32_t>::max()) base::panic("tessellation: more than 2^32 positions");
  p.faces = selected();
  for (const std::size_t f : p.faces) p.curved_faces += solid.faces[f].surface.as<geom::surface::Surface::Plane>() ? 0 : 1;
  return p;
}

// The prepared mesh with its faces appended in face order and its seams repaired, moved back when it was moved.
Mesh finish_mesh(Prepared& p, std::span<const MeshedFace> meshed) {
  Mesh mesh = std::move(p.mesh);
  std::size_t positions = mesh.positions.size(), triangles = 0;
  for (const auto& [m, clear] : meshed) positions += m.positions.size(), triangles += m.triangles.size();
  mesh.positions.reserve(positions);
  mesh.triangles.reserve(triangles);
  mesh.normals.reserve(triangles);
  mesh.face_of.reserve(triangles);
  std::vector<std::pair<std::size_t, std::size_t>> suspects;
  for (std::size_t i = 0; i < p.faces.size(); ++i) {
    const auto& [m, clear] = meshed[i];
    const std::size_t first = mesh.triangles.size();
    assemble::append_face(mesh, m, static_cast<std::uint32_t>(p.faces[i]), p.base);
    if (!clear) suspects.emplace_back(first, mesh.triangles.size());
    if (m.capped_chord > 0) mesh.capped_faces.push_back(static_cast<std::uint32_t>(p.faces[i]));
  }
  assemble::repair_seams(mesh, p.tol, suspects);
  if (p.moved) {
    const auto& vertices = p.original->vertices;
    for (Vec3& q : mesh.positions) q = q + p.centre;
    for (std::size_t v = 0; v < vertices.size() && v < mesh.positions.size(); ++v) mesh.positions[v] = vertices[v];
  }
  return mesh;
}

// Meshes the prepared faces; each also tells, side by side, whether the seam repair need look at its triangles.
Result<Mesh> mesh_prepared(Prepared& p, const control::Control& control) {
  auto meshed = par::par_map_with(
      control, FACE_STAGE, p.faces.size(), [&](std::size_t i) { return mesh_one(p, i); },
      face_inline_items(p.curved_faces));
  BASE_TRY(meshed);
  // Faces meshed side by side run to their end once started: a flag raised meanwhile still cancels the call.
  if (control.cancelled()) return std::unexpected(Error::cancelled());
  return finish_mesh(p, *meshed);
}

// Places 0 .. na + nb + besides - 1 of a two-solid map (a's faces, b's, then the caller's items), heaviest first
// by an estimate that only orders them: a curved face weighs the square of its boundary samples (its refined
// interior grows with its area), a plane its boundary samples, a caller's item (a solid index) in between.
std::vector<std::size_t> heaviest_first(const Prepared& pa, const Prepared& pb, std::size_t besides) {
  const std::size_t na = pa.faces.size(), nb = pb.faces.size();
  std::vector<std::pair<std::size_t, std::size_t>> weighed;  // (weight, place)
  weighed.reserve(na + nb + besides);
  for (std::size_t i = 0; i < na + nb; ++i) {
    const Prepared& p = i < na ? pa : pb;
    const topo::Face& face = p.solid->faces[p.faces[i < na ? i : i - na]];
    std::size_t samples = 0;
    for (const auto& loop : face.loops)
      for (const topo::Coedge& c : loop) samples += p.mesh.edges.at(c.edge).size();
    const bool plane = face.surface.as<geom::surface::Surface::Plane>() != nullptr;
    weighed.emplace_back(plane ? samples : samples * samples + BESIDE_WEIGHT, i);
  }
  for (std::size_t k = 0; k < besides; ++k) weighed.emplace_back(BESIDE_WEIGHT, na + nb + k);
  std::stable_sort(weighed.begin(), weighed.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
  std::vector<std::size_t> order;
  order.reserve(weighed.size());
  for (const auto& [weight, place] : weighed) order.push_back(place);
  return order;
}

}  // namespace

Result<Mesh> tessellate_faces_with(const topo::Solid& solid, TessParams params, const FaceFilter& accept,
                                   const control::Control& control) {
  BASE_ASSIGN_OR_RETURN(Prepared p, prepare_solid(solid, params, accept, control));
  return mesh_prepared(p, control);
}

Result<std::pair<Mesh, Mesh>> tessellate_two_with(const topo::Solid& a, TessParams params_a, const FaceFilter& accept_a,
                                                  const topo::Solid& b, TessParams params_b, const FaceFilter& accept_b,
                                                  const control::Control& control, std::size_t besides,
                                                  const std::function<void(std::size_t)>& beside) {
  BASE_ASSIGN_OR_RETURN(Prepared pa, prepare_solid(a, params_a, accept_a, control));
  BASE_ASSIGN_OR_RETURN(Prepared pb, prepare_solid(b, params_b, accept_b, control));
  const std::size_t curved = pa.curved_faces + pb.curved_faces;
  if (face_inline_items(curved) == par::INLINE_ITEMS) {
    // Light faces: each solid's map stays on the calling thread, as when meshed alone.
    BASE_ASSIGN_OR_RETURN(Mesh mesh_a, mesh_prepared(pa, control));
    BASE_ASSIGN_OR_RETURN(Mesh mesh_b, mesh_prepared(pb, control));
    for (std::size_t k = 0; k < besides; ++k) beside(k);
    return std::pair{std::move(mesh_a), std::move(mesh_b)};
  }
  // The faces of both and the caller's items in one map; where it spreads over threads, the heaviest first so that
  // none starts last: curved faces by their boundary samples, then the caller's items, then planes. Each solid's
  // progress counts its own faces. A failure is kept in its place, and the first in place order is rethrown, as a
  // map in that order does.
  const std::size_t na = pa.faces.size(), nb = pb.faces.size(), n = na + nb + besides;
  const std::vector<std::size_t> order =
      par::spreads(n, face_inline_items(curved)) ? heaviest_first(pa, pb, besides) : std::vector<std::size_t>{};
  const auto place = [&order](std::size_t k) { return order.empty() ? k : order[k]; };
  std::vector<std::exception_ptr> failed(n);
  std::atomic<std::uint64_t> done_a{0}, done_b{0};
  const control::Control stop_only{nullptr, control.cancel};
  auto meshed = par::par_map_joined_with(
      stop_only, FACE_STAGE, n,
      [&](std::size_t k) {
        const std::size_t i = place(k);
        try {
          if (i >= na + nb) {
            beside(i - na - nb);
            return MeshedFace{};
          }
          const bool first = i < na;
          MeshedFace m = first ? mesh_one(pa, i) : mesh_one(pb, i - na);
          if (control.progress) {
            auto& done = first ? done_a : done_b;
            control.report(done.fetch_add(1, std::memory_order_relaxed) + 1, first ? na : nb, FACE_STAGE);
          }
          return m;
        } catch (...) {
          failed[i] = std::current_exception();
          return MeshedFace{};
        }
      },
      face_inline_items(curved));
  for (const std::exception_ptr& e : failed)
    if (e) std::rethrow_exception(e);
  BASE_TRY(meshed);
  if (control.cancelled()) return std::unexpected(Error::cancelled());
  std::vector<MeshedFace> all;
  if (!order.empty()) {
    all.resize(n);
    for (std::size_t k = 0; k < n; ++k) all[order[k]] = std::move((*meshed)[k]);
  }
  const std::span<const MeshedFace> placed(order.empty() ? *meshed : all);
  Mesh mesh_a = finish_mesh(pa, placed.first(na));
  return std::pair{std::move(mesh_a), finish_mesh(pb, placed.subspan(na, nb))};
}

Mesh tessellate(const topo::Solid& solid, TessParams params) {
  static const FaceFilter all = std::make_shared<const std::function<bool(std::size_t)>>([](std::size_t) { return true; });
  return control::unstoppable(tessellate_faces_with(solid, params, all, control::Control{}));
}

}  // namespace cadkernel::tess
