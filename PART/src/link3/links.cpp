// 3D sketch links followed into the model.
#include "ombric_part/link3.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/refs.hpp"
#include "ombric_sketch/sketch3d/solve.hpp"
#include "ombric_sketch/spline.hpp"

namespace ombric_part::link3 {

namespace {

using cadkernel::geom::curve::Curve;
using cadkernel::geom::surface::Surface;
using G3 = ombric_sketch::sketch3d::linked::LinkedGeometry3;
using SVec3 = ombric_sketch::plane::Vec3;

// Carries a 3D sketch's links over to the current bodies and solves the sketch again. relink()
// works on a copy of the sketch: for each link, target_geometry() finds the linked vertex, edge or
// face and converts it to sketch geometry, which replaces what the link held. A curved face has no
// plane to hand over, so it travels beside that geometry as a ModelSurface, which the solver asks
// for by link key. A link whose target can't be found yields a warning and keeps its old geometry.
// Part::solved_sketch3d() then solves the copy and returns it with the warnings.
SVec3 link3_sketch_vec(cadkernel::math::Vec3 v) { return {v.x, v.y, v.z}; }

bool link3_finite(SVec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Returns the stretch of the curve that the edge covers, running from t0 to t1 even when t0 is the
// larger. Weights and knots are checked before the spline is built; an empty weight list means a
// plain spline.
std::expected<G3, std::string> link3_spline(const cadkernel::geom::nurbs::curve::NurbsCurve& c, double t0, double t1) {
  if (!c.weights.empty()) {
    if (c.weights.size() != c.ctrl.size())
      return std::unexpected(std::string("A rational spline needs one weight per control point"));
    if (!std::ranges::all_of(c.weights, [](double w) { return std::isfinite(w) && w > 0.0; }))
      return std::unexpected(std::string("Spline weights must be finite and positive"));
  }
  if (auto knots = ombric_sketch::spline::validate_knots(c.degree, c.knots, c.ctrl.size()); !knots)
    return std::unexpected(std::move(knots.error()));
  std::vector<SVec3> points;
  points.reserve(c.ctrl.size());
  for (const auto p : c.ctrl) points.push_back(link3_sketch_vec(p));
  if (!std::ranges::all_of(points, link3_finite))
    return std::unexpected(std::string("Spline control points must be finite"));
  std::vector<double> weights = c.weights;
  // Equal weights cancel out of a rational spline, so dropping them keeps the same curve in its
  // plain form.
  if (!weights.empty() && std::ranges::all_of(weights, [&](double w) { return w == weights.front(); }))
    weights.clear();
  auto whole = ombric_sketch::spline::BSplineN<SVec3>::rational(c.degree, c.knots, std::move(points), std::move(weights));
  if (!whole) return std::unexpected(std::move(whole.error()));
  auto piece = whole->subcurve(std::min(t0, t1), std::max(t0, t1));
  if (!piece) return std::unexpected(std::move(piece.error()));
  auto& s = *piece;
  if (t0 > t1) {
    // Mirrors the knots within their own range so they ascend again after the reversal: 0, 0, 1,
    // 3, 3 becomes 0, 0, 2, 3, 3. Points and weights have to turn with them, or the shape would
    // change.
    const double ends = s.knots.front() + s.knots.back();
    std::ranges::reverse(s.knots);
    for (double& k : s.knots) k = ends - k;
    std::ranges::reverse(s.control_points);
    std::ranges::reverse(s.weights);
  }
  return G3::Edge{G3::Edge::Spline{std::move(s.knots), std::move(s.control_points), std::move(s.weights), s.degree}};
}

const char* link3_kind_word(const feature::Link3Source& source) {
  if (std::holds_alternative<feature::Link3Source::Vertex>(source.kind)) return "vertex";
  if (std::holds_alternative<feature::Link3Source::Edge>(source.kind)) return "edge";
  return "face";
}

}  // namespace

ombric_sketch::sketch3d::linked::SurfacePoint ModelSurface::closest(SVec3 p) const {
  // Maps the point to surface parameters and back to get a point on the surface, then takes the
  // normal at the parameters of that new point. A reversed face flips the normal.
  const auto [u, v] = surface_.uv({p.x, p.y, p.z});
  const cadkernel::math::Vec3 q = surface_.eval(u, v);
  const auto [u2, v2] = surface_.uv(q);
  cadkernel::math::Vec3 n = surface_.normal(u2, v2);
  if (reversed_) n = -n;
  return {link3_sketch_vec(q), link3_sketch_vec(n)};
}

// Fails when the reference doesn't resolve or the edge is of a kind that can't be linked. The
// second member of the result is filled only for a curved face.
std::expected<TargetGeometry, std::string> target_geometry(const part::Part& part,
                                                           std::span<const cadkernel::topo::Solid> bodies,
                                                           const feature::Link3Source& source) {
  if (const auto* vertex = std::get_if<feature::Link3Source::Vertex>(&source.kind)) {
    const auto at = refs::resolve_vertex(bodies, vertex->vertex);
    if (!at) return std::unexpected(at.error());
    return TargetGeometry{G3::Vertex{link3_sketch_vec(bodies[at->body].vertex(at->index))}, std::nullopt};
  }
  if (const auto* edge = std::get_if<feature::Link3Source::Edge>(&source.kind)) {
    const auto at = refs::resolve_edge(bodies, edge->edge);
    if (!at) return std::unexpected(at.error());
    const auto& body = bodies[at->body];
    const auto& e = body.edge(at->index);
    const SVec3 start = link3_sketch_vec(body.vertex(e.v0));
    const SVec3 end = link3_sketch_vec(body.vertex(e.v1));
    if (e.curve.as<Curve::Line>() != nullptr) return TargetGeometry{G3::Edge{G3::Edge::Line{start, end}}, std::nullopt};
    if (const auto* circle = e.curve.as<Curve::Circle>()) {
      // With one vertex at both ends, start and end would coincide and no longer describe the arc.
      if (e.v0 == e.v1) return std::unexpected(std::string("a whole circle can't be linked; pick half of it"));
      return TargetGeometry{
          G3::Edge{G3::Edge::Arc{link3_sketch_vec(circle->f.o), start, end, link3_sketch_vec(circle->f.z)}},
          std::nullopt};
    }
    if (const auto* n = e.curve.as<Curve::Nurbs>()) {
      auto spline = link3_spline(*n->c, e.t0, e.t1);
      if (!spline) return std::unexpected(std::move(spline.error()));
      return TargetGeometry{std::move(*spline), std::nullopt};
    }
    return std::unexpected(std::string("only straight, circular and spline edges can be linked"));
  }
  const auto& face_ref = std::get<feature::Link3Source::Face>(source.kind).face;
  const auto at = refs::resolve_face(bodies, face_ref);
  if (!at) return std::unexpected(at.error());
  const auto& face = bodies[at->body].face(at->index);
  if (const auto* plane = face.surface.as<Surface::Plane>()) {
    // The normal has to follow the face and not the bare surface, so it turns with reversed.
    const cadkernel::math::Vec3 normal = face.reversed ? -plane->f.z : plane->f.z;
    ombric_sketch::sketch3d::model::Plane3 p{part.face_label(face_ref), link3_sketch_vec(plane->f.o),
                                             link3_sketch_vec(normal)};
    return TargetGeometry{G3::Face{std::move(p)}, std::nullopt};
  }
  return TargetGeometry{G3::Face{std::nullopt}, ModelSurface(face.surface, face.reversed)};
}

std::expected<Relinked, std::string> relink(const part::Part& part, const ombric_sketch::sketch3d::model::Sketch3& sketch,
                                            std::span<const feature::Link3> links,
                                            std::span<const cadkernel::topo::Solid> bodies) {
  Relinked out{sketch, {}, {}};
  auto& copy = out.sketch;
  for (const auto& link : links) {
    auto target = target_geometry(part, bodies, link.source);
    if (!target) {
      out.warnings.push_back(fmt::format("a linked {} is gone ({}); the sketch keeps where it was: link it again",
                                         link3_kind_word(link.source), target.error()));
      // A link is marked lost only if the sketch holds it.
      if (copy.links.contains(link.key)) copy.lost.insert(link.key);
      continue;
    }
    // Only when the link can't take the new geometry in place is it removed and set again. A
    // failure there ends the whole relink, unlike a missing target.
    if (!copy.replace_linked(link.key, target->geometry)) {
      copy.unlink(link.key);
      if (auto set = copy.set_linked(link.key, target->geometry); !set) return std::unexpected(std::move(set.error()));
    }
    if (target->surface) {
      // Read after the update above, so the surface is stored under the id the face has now.
      const auto* face = std::get_if<ombric_sketch::sketch3d::linked::LinkTarget3::Face>(&copy.links.get(link.key)->kind);
      if (face != nullptr) out.surfaces.insert_or_assign(face->id, std::move(*target->surface));
    }
  }
  return out;
}

}  // namespace ombric_part::link3

namespace ombric_part::part {

std::expected<link3::Solved3, std::string> Part::solved_sketch3d(
    const ombric_sketch::sketch3d::model::Sketch3& sketch, std::span<const feature::Link3> links,
    std::span<const cadkernel::topo::Solid> bodies) const {
  auto relinked = link3::relink(*this, sketch, links, bodies);
  if (!relinked) return std::unexpected(std::move(relinked.error()));
  auto& copy = relinked->sketch;
  const auto& surfaces = relinked->surfaces;
  // The solver asks by link key; the surfaces are kept by the curved face's id in the sketch.
  const ombric_sketch::sketch3d::solve::Faces faces =
      [&](std::uint64_t key) -> const ombric_sketch::sketch3d::linked::SurfaceRef* {
    // Null tells the solver there is no curved surface behind the key: the link is unknown, isn't
    // a face, or has no surface on record, as with a plane or a lost link.
    const auto* target = copy.links.get(key);
    if (target == nullptr) return nullptr;
    const auto* face = std::get_if<ombric_sketch::sketch3d::linked::LinkTarget3::Face>(&target->kind);
    if (face == nullptr) return nullptr;
    const auto found = surfaces.find(face->id);
    return found == surfaces.end() ? nullptr : &found->second;
  };
  // faces holds references to the copy and its surfaces, so it must not be called once the copy
  // has been moved into the result.
  const auto solve = ombric_sketch::sketch3d::solve::solve3_with(copy, faces, 100, 1e-7);
  if (!solve.solved())
    return std::unexpected(std::string("the 3D sketch does not solve; remove a conflicting relation or dimension"));
  return link3::Solved3{std::move(copy), std::move(relinked->warnings)};
}

}  // namespace ombric_part::part
