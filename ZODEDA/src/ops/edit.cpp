// Face replacement, rigid face moves and drafts: each gathers one new surface per edited face, keeps the
// edited faces pointing outward, and lets the offset rebuild close the body again with all distances 0.
// Notation of the draft: d the unit pull, N the neutral point, n a face's outward normal, k the hinge
// direction n × d, Q the hinge point where the face's plane meets the neutral plane.
#include "cadkernel/ops/edit.hpp"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/numtext.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/ops/offset.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"

namespace cadkernel::ops::edit {

using geom::surface::Surface;
using math::Vec3;
using topo::Solid;

namespace {

Error refuse(std::string message) { return Error::invalid_input(std::move(message)); }

std::string point_text(Vec3 p) {
  return fmt::format("({}, {}, {})", base::display(p.x), base::display(p.y), base::display(p.z));
}

bool all_finite(const std::vector<double>& values) {
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

// Every number that places or sizes the surface is finite.
bool finite(const Surface& s) {
  if (const auto* p = s.as<Surface::Plane>()) return math::finite(p->f);
  if (const auto* c = s.as<Surface::Cylinder>()) return math::finite(c->f) && std::isfinite(c->r);
  if (const auto* c = s.as<Surface::Cone>()) return math::finite(c->f) && std::isfinite(c->r) && std::isfinite(c->a);
  if (const auto* sp = s.as<Surface::Sphere>()) return math::finite(sp->f) && std::isfinite(sp->r);
  if (const auto* t = s.as<Surface::Torus>())
    return math::finite(t->f) && std::isfinite(t->major) && std::isfinite(t->minor);
  const auto& n = *s.as<Surface::Nurbs>()->s;
  if (!all_finite(n.knots_u()) || !all_finite(n.knots_v())) return false;
  for (const auto& row : n.ctrl())
    for (const Vec3 p : row)
      if (!math::finite(p)) return false;
  for (const auto& row : n.weights())
    if (!all_finite(row)) return false;
  return true;
}

// Whether the face would point inward on the new surface: the signed-distance gradients of its old and new
// surfaces oppose at the middle of the edge of its first coedge.
bool turned_over(const Solid& solid, const topo::Face& face, const Surface& next) {
  const topo::Edge& e = solid.edge(face.loops.front().front().edge);
  const Vec3 m = e.curve.eval((e.t0 + e.t1) * 0.5);
  const auto before = face.surface.grad(m);
  const auto after = next.grad(m);
  return before && after && before->dot(*after) < 0.0;
}

}  // namespace

Result<Solid> replace_faces(const Solid& solid, std::span<const Replacement> replacements) {
  const std::size_t nf = solid.faces.size();
  // The last entry naming a face is the one it gets; every entry is checked in order.
  std::vector<const Surface*> chosen(nf, nullptr);
  for (const Replacement& r : replacements) {
    if (r.face >= nf) return std::unexpected(refuse(fmt::format("no face {}", r.face)));
    const topo::Face& face = solid.faces[r.face];
    if (face.loops.empty() || face.loops.front().empty())
      return std::unexpected(refuse(fmt::format("face {} has no boundary", r.face)));
    if (!finite(r.surface))
      return std::unexpected(refuse(fmt::format("face {} would get a surface that is not finite", r.face)));
    chosen[r.face] = &r.surface;
  }

  std::vector<Surface> surfaces;
  surfaces.reserve(nf);
  std::optional<Solid> flipped;  // a copy only when some face must turn round
  for (std::size_t f = 0; f < nf; ++f) {
    const topo::Face& face = solid.faces[f];
    if (!chosen[f]) {
      surfaces.push_back(face.surface);
      continue;
    }
    surfaces.push_back(*chosen[f]);
    if (turned_over(solid, face, *chosen[f])) {
      if (!flipped) flipped = solid;
      flipped->faces[f].reversed = !face.reversed;
    }
  }
  const Solid& edited = flipped ? *flipped : solid;
  return offset::rebuild(edited, surfaces, std::vector<double>(nf, 0.0), std::vector<bool>(solid.edges.size(), false));
}

Result<Solid> move_face(const Solid& solid, std::size_t face, const math::Transform& transform) {
  if (face >= solid.faces.size()) return std::unexpected(refuse(fmt::format("no face {}", face)));
  const Replacement moved{face, solid.faces[face].surface.transform(transform)};
  return replace_faces(solid, std::span(&moved, 1));
}

Result<Solid> draft(const Solid& solid, std::span<const std::size_t> faces, Vec3 pull, Vec3 neutral, double angle) {
  const double length = pull.length();
  if (!(length > tol::DIVISOR_FLOOR)) return std::unexpected(refuse("pull direction is zero"));
  const Vec3 d = pull / length;
  if (!std::isfinite(angle) || std::abs(angle) >= math::PI / 2.0)
    return std::unexpected(refuse(fmt::format("draft angle {} out of range", base::display(angle))));
  if (!math::finite(neutral))
    return std::unexpected(refuse(fmt::format("neutral point {} is not finite", point_text(neutral))));

  std::vector<Replacement> replacements;
  replacements.reserve(faces.size());
  for (const std::size_t f : faces) {
    if (f >= solid.faces.size()) return std::unexpected(refuse(fmt::format("no face {}", f)));
    const topo::Face& face = solid.faces[f];
    const auto* plane = face.surface.as<Surface::Plane>();
    if (!plane) return std::unexpected(refuse(fmt::format("face {} is not planar", f)));
    const Vec3 n = face.reversed ? -plane->f.z : plane->f.z;
    Vec3 k = n.cross(d);
    const double k_length = k.length();
    if (!(k_length > tol::DIVISOR_FLOOR))
      return std::unexpected(refuse(fmt::format("face {} is perpendicular to the pull direction", f)));
    k = k / k_length;
    // m runs in the face's plane across the hinge; d · m = |n × d| > 0.
    const Vec3 o = plane->f.o;
    const Vec3 m = k.cross(n);
    const Vec3 q = o + m * (d.dot(neutral - o) / d.dot(m));
    replacements.push_back({f, face.surface.transform(math::Transform::rotation(q, k, angle))});
  }
  return replace_faces(solid, replacements);
}

}  // namespace cadkernel::ops::edit
