// Mate ends as world geometry: connector definitions found on built parts, resolved and classified once
// per part and definition, moved by the occurrence's placement; mate values, tangent edge chains and
// body boxes.
#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "base/casemap.hpp"
#include "cadkernel/ops/freeform/section.hpp"
#include "cadkernel/topo/facepoly.hpp"
#include "ombric_assembly/resolve.hpp"
#include "ombric_part/refs.hpp"
#include "ombric_part/storage.hpp"
#include "final_bodies.hpp"

namespace ombric_assembly::resolve {

namespace {

using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using cadkernel::topo::Solid;

// The surface or curve found on the body decides the shape, not the kind of reference alone. A
// face or edge reference that no longer resolves becomes Other.
Shape classified(std::span<const Solid> bodies, const ombric_part::interface::Connector& def, const Frame& local) {
  using ombric_part::interface::Connector;
  if (std::holds_alternative<Connector::Plane>(def.kind)) return {Shape::Flat{}};
  if (std::holds_alternative<Connector::Vertex>(def.kind)) return {Shape::Point{}};
  if (const auto* face = std::get_if<Connector::Face>(&def.kind)) {
    const auto at = ombric_part::refs::resolve_face(bodies, face->face);
    if (!at) return {Shape::Other{}};
    const auto& surface = bodies[at->body].faces[at->index].surface;
    if (surface.as<cadkernel::geom::surface::Surface::Plane>()) return {Shape::Flat{}};
    if (const auto* c = surface.as<cadkernel::geom::surface::Surface::Cylinder>()) return {Shape::Round{c->r}};
    // A cone's radius changes along its axis, so it is taken at the height of the connector's
    // origin: radius 10, height 4 and a half angle of 45 degrees give 10 + 4 * 1 = 14.
    if (const auto* c = surface.as<cadkernel::geom::surface::Surface::Cone>())
      return {Shape::Round{c->r + (local.o - c->f.o).dot(c->f.z) * std::tan(c->a)}};
    // A sphere counts as a point, which is what lets kinds_for() offer Ball for it.
    if (surface.as<cadkernel::geom::surface::Surface::Sphere>()) return {Shape::Point{}};
    return {Shape::Other{}};
  }
  // Plane, Vertex and Face have returned above; std::get throws for a kind other than Edge.
  const auto& edge = std::get<Connector::Edge>(def.kind);
  const auto at = ombric_part::refs::resolve_edge(bodies, edge.edge);
  if (!at) return {Shape::Other{}};
  const auto& curve = bodies[at->body].edges[at->index].curve;
  if (curve.as<cadkernel::geom::curve::Curve::Line>()) return {Shape::Straight{}};
  if (const auto* c = curve.as<cadkernel::geom::curve::Curve::Circle>()) return {Shape::Round{c->r}};
  return {Shape::Other{}};
}

Vec3 unit_tangent(const cadkernel::geom::curve::Curve& curve, double t) { return curve.deriv(t).unit(); }

// One way of walking an edge: its first and far vertices, its polyline from the first, and its leaving and
// arriving directions.
struct Reading {
  std::size_t far = 0;
  Vec3 leaving;
  // The direction of travel at the far vertex, which the next edge of the walk has to continue.
  Vec3 arriving;
  bool reversed = false;
};

// The lowest-index unused edge leaving vertex `at` along `direction`, its forward reading before its reversed one.
std::optional<std::pair<std::size_t, Reading>> continuation(const Solid& solid,
                                                           const std::vector<std::vector<std::size_t>>& at_vertex,
                                                           const std::vector<bool>& used, std::size_t at,
                                                           Vec3 direction) {
  if (at >= at_vertex.size()) return std::nullopt;
  for (const std::size_t i : at_vertex[at]) {
    // The used marks stop the walk from turning back on itself and make the loops in edge_chain
    // end, since each step consumes one edge.
    if (used[i]) continue;
    const auto& e = solid.edges[i];
    if (e.v0 == at) {
      const Vec3 d = unit_tangent(e.curve, e.t0);
      // Both vectors have unit length, so 0.999 is a cosine: a bend of up to about 2.6 degrees
      // counts as smooth.
      if (direction.dot(d) > 0.999) return std::pair{i, Reading{e.v1, d, unit_tangent(e.curve, e.t1), false}};
    }
    if (e.v1 == at) {
      // Walking the edge backwards starts at t1 and runs against the curve's own direction, so
      // both tangents change sign.
      const Vec3 d = -unit_tangent(e.curve, e.t1);
      if (direction.dot(d) > 0.999) return std::pair{i, Reading{e.v0, d, -unit_tangent(e.curve, e.t0), true}};
    }
  }
  return std::nullopt;
}

std::vector<Vec3> oriented_points(const Solid& solid, std::size_t edge, bool reversed) {
  auto points = solid.edge_points(edge, 1e-4);
  if (reversed) std::ranges::reverse(points);
  return points;
}

}  // namespace

// Follows smooth continuations past the edge's v1 first, then past its v0 unless the chain has
// closed by then. An index out of range gives an empty chain.
EdgeChain edge_chain(const Solid& solid, std::size_t edge) {
  EdgeChain chain;
  if (edge >= solid.edges.size()) return chain;
  // Edges by vertex, each list in edge order, so every step looks at the edges meeting there only.
  std::vector<std::vector<std::size_t>> at_vertex(solid.vertices.size());
  for (std::size_t i = 0; i < solid.edges.size(); ++i) {
    const auto& e = solid.edges[i];
    if (e.v0 < at_vertex.size()) at_vertex[e.v0].push_back(i);
    // An edge that starts and ends at the same vertex, such as a full circle, is listed there
    // once.
    if (e.v1 != e.v0 && e.v1 < at_vertex.size()) at_vertex[e.v1].push_back(i);
  }
  std::vector<bool> used(solid.edges.size(), false);
  const auto& first = solid.edges[edge];
  chain.points = solid.edge_points(edge, 1e-4);
  std::size_t vs = first.v0;
  std::size_t ve = first.v1;
  const Vec3 ts = unit_tangent(first.curve, first.t0);
  Vec3 te = unit_tangent(first.curve, first.t1);
  used[edge] = true;
  for (;;) {
    // Tested before each step, so a lone full circle closes at once. Coming back to the start
    // vertex at a sharp angle does not close the chain. The last point of a closed chain repeats
    // the first and is dropped.
    if (ve == vs && ts.dot(te) > 0.999) {
      if (!chain.points.empty()) chain.points.pop_back();
      chain.closed = true;
      return chain;
    }
    const auto next = continuation(solid, at_vertex, used, ve, te);
    if (!next) break;
    const auto points = oriented_points(solid, next->first, next->second.reversed);
    // Each piece begins at the point where the chain ends, so its first point is skipped to avoid
    // a duplicate.
    if (!points.empty()) chain.points.insert(chain.points.end(), points.begin() + 1, points.end());
    ve = next->second.far;
    te = next->second.arriving;
    used[next->first] = true;
  }
  // Backward pieces gathered outwards, each starting where the one before ended, then put in front once in
  // place of the chain's first point.
  Vec3 back = -ts;
  std::vector<Vec3> before;
  for (;;) {
    const auto next = continuation(solid, at_vertex, used, vs, back);
    if (!next) break;
    const auto points = oriented_points(solid, next->first, next->second.reversed);
    // The next piece repeats this last point as its own first one.
    if (!before.empty()) before.pop_back();
    before.insert(before.end(), points.begin(), points.end());
    vs = next->second.far;
    back = next->second.arriving;
    used[next->first] = true;
  }
  if (!before.empty()) {
    // Points gathered outwards from the start A as A, Z, Y become Y, Z, A; a chain A, B then gives
    // up its own A, and the result is Y, Z, A, B.
    std::ranges::reverse(before);
    if (!chain.points.empty()) chain.points.erase(chain.points.begin());
    chain.points.insert(chain.points.begin(), before.begin(), before.end());
  }
  return chain;
}

// The result holds pointers to the leaf in resolved and to the built part, so it must not outlive
// either of them.
std::expected<ConnectorDef, std::string> Library::connector_def(const Resolved& resolved,
                                                                const model::ConnRef& end) const {
  const Leaf* leaf = resolved.leaf(end.path);
  if (leaf == nullptr) return std::unexpected(fmt::format("instance {} is not a resolved part", path_text(end.path)));
  const Part* built = part(leaf->key);
  if (built == nullptr) return std::unexpected(fmt::format("instance {} is not built", path_text(end.path)));
  if (const auto* named = std::get_if<model::Target::Named>(&end.target.kind)) {
    const auto at = built->state.connectors.find(named->name);
    if (at == built->state.connectors.end()) return std::unexpected(fmt::format("no connector `{}`", named->name));
    return ConnectorDef{leaf, built, at->second};
  }
  if (const auto* lost = std::get_if<model::Target::Lost>(&end.target.kind))
    return std::unexpected(fmt::format("reference lost when its part was replaced (was {}): repair it", lost->what));
  return ConnectorDef{leaf, built, std::get<model::Target::Adhoc>(end.target.kind).connector};
}

// The cached entry is in part coordinates and keyed by part and definition, so occurrences of one
// part share it. The placement is applied to a copy at the end, and moving an occurrence leaves
// the cache valid.
std::expected<EndShape, std::string> Library::connector_shape(const Resolved& resolved,
                                                              const model::ConnRef& end) const {
  auto def = connector_def(resolved, end);
  if (!def) return std::unexpected(std::move(def.error()));
  PartText key{def->leaf->key, ombric_part::storage::connector_text(def->connector)};
  auto at = connector_shapes.find(key);
  if (at == connector_shapes.end()) {
    const auto bodies = final_bodies(*def->part, def->leaf->key);
    auto local = def->part->resolve_connector(bodies, def->connector);
    // A failure is cached too, so asking again returns the stored error without another resolve.
    std::expected<EndShape, std::string> entry =
        local ? std::expected<EndShape, std::string>(EndShape{*local, classified(bodies, def->connector, *local)})
              : std::unexpected(std::move(local.error()));
    at = connector_shapes.emplace(std::move(key), std::move(entry)).first;
  }
  if (!at->second) {
    // The connector's name is added to the error here, not in the cached entry.
    if (const auto* named = std::get_if<model::Target::Named>(&end.target.kind))
      return std::unexpected(fmt::format("connector `{}`: {}", named->name, at->second.error()));
    return std::unexpected(at->second.error());
  }
  const auto placed = cadkernel::ops::freeform::frame_transform(def->leaf->placement);
  // The frame moves with the occurrence, while the shape and its radius are copied as they are.
  return EndShape{at->second->first.transform(placed), at->second->second};
}

std::expected<EndShape, std::string> Library::end_shape(const Resolved& resolved, const model::Mate& mate,
                                                        model::End end) const {
  const model::ConnRef* ref = mate.end(end);
  if (ref == nullptr) return std::unexpected(fmt::format("mate {} has no end {}", mate.id, model::letter(end)));
  auto shape = connector_shape(resolved, *ref);
  if (!shape)
    return std::unexpected(
        fmt::format("end {} on instance {}: {}", model::letter(end), path_text(ref->path), shape.error()));
  return shape;
}

std::expected<double, std::string> Library::mate_value(const Resolved& resolved, const model::Mate& mate) const {
  const auto a = end_shape(resolved, mate, model::End::A);
  if (!a) return std::unexpected(a.error());
  const auto b = end_shape(resolved, mate, model::End::B);
  if (!b) return std::unexpected(b.error());
  using K = model::MateKind;
  switch (mate.kind) {
    case K::Coincident:
    case K::Distance:
    case K::LimitDistance:
    case K::ProfileCentre:
    case K::Fastened:
    case K::Revolute:
    case K::Slider:
    case K::Cylindrical:
    case K::Planar:
    case K::Ball:
      // The signed distance from a to b along a's z axis, with sideways offset ignored. With z
      // pointing up, a at height 2 and b at height 7 give 5; a at 7 and b at 2 give -5.
      return (b->first.o - a->first.o).dot(a->first.z);
    case K::Angle:
    case K::LimitAngle:
      // The angle is in radians, from 0 to pi. Rounding can push the dot product of two unit
      // vectors just past 1, where acos would return NaN, hence the clamp.
      return std::acos(std::clamp(a->first.z.dot(b->first.z), -1.0, 1.0));
    default:
      return std::unexpected(fmt::format("a {} mate measures no value", base::lower(model::info(mate.kind).title)));
  }
}

// The boxes are in part coordinates and measure the part's own bodies, before placement and
// assembly cuts, which is why leaves with the same key can share them.
std::vector<cadkernel::math::BBox> Library::body_boxes(const Leaf& leaf) const {
  if (const auto at = box_cache.find(leaf.key); at != box_cache.end()) return at->second;
  const Part* built = part(leaf.key);
  // Nothing is cached on this path, so a later call can still find the part once it is built.
  if (built == nullptr) return {};
  std::vector<cadkernel::math::BBox> boxes;
  for (const auto& body : final_bodies(*built, leaf.key)) {
    // A body without faces keeps its empty box, so the boxes stay in step with the bodies by
    // index.
    auto box = cadkernel::math::BBox::empty();
    for (std::size_t f = 0; f < body.faces.size(); ++f) box.grow(cadkernel::topo::facepoly::face_bbox(body, f));
    boxes.push_back(box);
  }
  box_cache.emplace(leaf.key, boxes);
  return boxes;
}

}  // namespace ombric_assembly::resolve
