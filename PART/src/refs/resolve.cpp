// Face and vertex references found again by their stamped tags, and small measures of resolved faces.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "cadkernel/integrate.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/naming.hpp"
#include "ombric_part/feature/refs.hpp"
#include "ombric_part/refs.hpp"
#include "ombric_sketch/plane.hpp"
#include "refs/pick.hpp"

namespace ombric_part::refs {

namespace {

using cadkernel::math::Vec3;
using cadkernel::topo::Solid;

// A reference keeps the face's tag and its feature id apart, while body faces carry the two
// combined, so a lookup must go through the same salted_tag call before comparing.
std::uint64_t resolve_stamped(const feature::FaceRef& face) {
  return cadkernel::topo::naming::salted_tag(face.tag, face.feature);
}

}  // namespace

// Gathers matches from every body, because several faces can carry one tag; pick_candidate then
// settles which is meant. The returned indices are positions in this span and mean nothing for
// another list of bodies.
std::expected<Found, std::string> resolve_face(std::span<const Solid> bodies, const feature::FaceRef& ref) {
  const std::uint64_t tag = resolve_stamped(ref);
  std::vector<Found> found;
  for (std::size_t b = 0; b < bodies.size(); ++b) {
    for (std::size_t f = 0; f < bodies[b].faces.size(); ++f)
      if (bodies[b].faces[f].tag == tag) found.push_back({b, f});
  }
  // Called only when several faces match and the reference has a hint; candidates are then
  // compared by their face_hint points.
  return pick_candidate(found, ref, [&](Found c) { return face_hint(bodies[c.body], c.index); });
}

// A vertex has no tag of its own here: it is known by three faces that meet at it.
std::expected<Found, std::string> resolve_vertex(std::span<const Solid> bodies, const feature::VertexRef& ref) {
  const std::uint64_t a = resolve_stamped(ref.faces[0]);
  const std::uint64_t b = resolve_stamped(ref.faces[1]);
  const std::uint64_t c = resolve_stamped(ref.faces[2]);
  std::vector<Found> found;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    const auto names = bodies[i].vertex_names();
    for (std::size_t v = 0; v < names.size(); ++v) {
      const auto& tags = names[v].tags;
      const auto has = [&](std::uint64_t t) { return std::find(tags.begin(), tags.end(), t) != tags.end(); };
      // Order and extra tags do not matter: a vertex named {7, 3, 9, 4} matches a reference to 3,
      // 4 and 7.
      if (has(a) && has(b) && has(c)) found.push_back({i, v});
    }
  }
  return pick_candidate(found, ref, [&](Found f) { return bodies[f.body].vertex(f.index); });
}

std::expected<ombric_sketch::plane::SketchPlane, std::string> face_plane(std::span<const Solid> bodies,
                                                                         const feature::FaceRef& ref) {
  const auto found = resolve_face(bodies, ref);
  if (!found) return std::unexpected(found.error());
  const auto& face = bodies[found->body].faces[found->index];
  const auto* plane = face.surface.as<cadkernel::geom::surface::Surface::Plane>();
  if (plane == nullptr) return std::unexpected(ref.display() + " is not planar");
  const auto sk = [](Vec3 v) { return ombric_sketch::plane::Vec3{v.x, v.y, v.z}; };
  // A reversed face points against its surface, so z is negated to follow the face; origin and x
  // axis stay those of the surface.
  return ombric_sketch::plane::SketchPlane::new_(sk(plane->f.o), sk(face.reversed ? -plane->f.z : plane->f.z),
                                                 sk(plane->f.x));
}

Vec3 face_centre(const Solid& body, std::size_t face) {
  const auto integrals = cadkernel::integrate::face_integrals_about(body, face, Vec3{});
  // The moment is taken about the origin, so dividing by the area gives the centroid in body
  // coordinates. A face with almost no area yields the origin instead of a division by nearly
  // zero.
  if (integrals.area > cadkernel::tol::DIVISOR_FLOOR) return integrals.area_moment / integrals.area;
  return Vec3{};
}

std::pair<double, double> extent_along(const Solid& body, std::size_t face, Vec3 direction, double chord) {
  // The inverted start lets the first sample set both ends; a face without loops returns {inf,
  // -inf}.
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  for (const auto& loop : body.face(face).loops) {
    for (const auto c : loop) {
      const auto& e = body.edge(c.edge);
      for (const double t : e.curve.sample(e.t0, e.t1, chord, 0.2)) {
        // The direction is not normalised, so its length scales the result: an edge from z = 1 to
        // z = 4 along (0, 0, 2) gives {2, 8}.
        const double d = e.curve.eval(t).dot(direction);
        lo = std::min(lo, d);
        hi = std::max(hi, d);
      }
    }
  }
  return {lo, hi};
}

}  // namespace ombric_part::refs
