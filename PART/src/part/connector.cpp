// A named connector resolved to a frame in a list of bodies: a vertex, a plane, a flat, round, conical or
// spherical face, or a straight or circular edge.
#include <variant>

#include "cadkernel/topo.hpp"
#include "ombric_part/bridge.hpp"
#include "ombric_part/part.hpp"
#include "part/axes.hpp"

namespace ombric_part::part {

namespace {

using cadkernel::math::Frame;
using cadkernel::math::Vec3;

// World axes stand in as the orientation wherever the picked geometry gives a point but no
// direction of its own.
constexpr Vec3 CONNECTOR_WORLD_X{1.0, 0.0, 0.0};
constexpr Vec3 CONNECTOR_WORLD_Y{0.0, 1.0, 0.0};
constexpr Vec3 CONNECTOR_WORLD_Z{0.0, 0.0, 1.0};

// Used for a vertex and for a sphere's centre, so those connectors keep the same orientation
// however the body is turned.
Frame connector_world_at(Vec3 origin) { return {origin, CONNECTOR_WORLD_X, CONNECTOR_WORLD_Y, CONNECTOR_WORLD_Z}; }

}  // namespace

std::expected<Frame, std::string> Part::resolve_connector(std::span<const cadkernel::topo::Solid> bodies,
                                                          const interface::Connector& connector) const {
  using C = interface::Connector;
  if (const auto* vertex = std::get_if<C::Vertex>(&connector.kind)) {
    const auto at = refs::resolve_vertex(bodies, vertex->vertex);
    if (!at) return std::unexpected(at.error());
    return connector_world_at(bodies[at->body].vertex(at->index));
  }
  if (const auto* picked = std::get_if<C::Plane>(&connector.kind)) {
    // The plane is looked up from the position after the last feature, so the whole feature list
    // counts as coming before it.
    const auto p = plane(state.features.size(), bodies, picked->plane);
    if (!p) return std::unexpected(p.error());
    return bridge::frame_of(*p);
  }
  if (const auto* face_pick = std::get_if<C::Face>(&connector.kind)) {
    const auto at = refs::resolve_face(bodies, face_pick->face);
    if (!at) return std::unexpected(at.error());
    const auto& body = bodies[at->body];
    const auto& face = body.face(at->index);
    const Vec3 centre = refs::face_centre(body, at->index);
    using S = cadkernel::geom::surface::Surface;
    // A reversed face flips z but keeps the surface's x.
    if (const auto* flat = std::get_if<S::Plane>(&face.surface.kind))
      return Frame::new_(centre, face.reversed ? -flat->f.z : flat->f.z, flat->f.x);
    const Frame* round = nullptr;
    if (const auto* cylinder = std::get_if<S::Cylinder>(&face.surface.kind)) round = &cylinder->f;
    if (const auto* cone = std::get_if<S::Cone>(&face.surface.kind)) round = &cone->f;
    // The origin is the face centre dropped onto the axis, which needs z to be of unit length.
    // With an axis through the world origin along z and a centre at (5, 0, 12), the dot product is
    // 12 and the origin is (0, 0, 12).
    if (round != nullptr)
      return Frame::new_(round->o + round->z * (centre - round->o).dot(round->z), round->z, round->x);
    if (const auto* sphere = std::get_if<S::Sphere>(&face.surface.kind)) return connector_world_at(sphere->f.o);
    return std::unexpected(face_label(face_pick->face) +
                           " has no single axis or centre to mate to; pick a flat, round, conical or spherical face");
  }
  // Edge is the one kind left; std::get throws if the variant holds anything else.
  const auto& edge_pick = std::get<C::Edge>(connector.kind);
  const auto at = refs::resolve_edge(bodies, edge_pick.edge);
  if (!at) return std::unexpected(at.error());
  const auto& edge = bodies[at->body].edge(at->index);
  using K = cadkernel::geom::curve::Curve;
  // The origin is the middle of the trimmed edge, not the line's own origin: t0 = 2 and t1 = 10
  // evaluate at 6.
  if (const auto* line = std::get_if<K::Line>(&edge.curve.kind))
    return Frame::new_(edge.curve.eval((edge.t0 + edge.t1) / 2.0), line->d, square_hint(line->d));
  // An arc gives its circle's frame too, so the origin is the centre and not a point on the edge.
  if (const auto* circle = std::get_if<K::Circle>(&edge.curve.kind)) return circle->f;
  return std::unexpected(edge_pick.edge.display() + " is neither straight nor circular");
}

}  // namespace ombric_part::part
