// Picks: equality by the (feature, tag) names of the faces involved; the picks of a GPU id hit; finding a
// pick in a display scene, its label, anchor and flat normal; and whether it still names what it named.
#include "ombric_core/selection.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "cadkernel/topo.hpp"
#include "ombric_core/camera.hpp"
#include "ombric_core/scene.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/refs.hpp"

namespace ombric_core::selection {
namespace {

using FaceName = std::pair<std::uint64_t, std::uint64_t>;

// Other data in the reference plays no part in comparing picks.
FaceName face_name(const ombric_part::feature::FaceRef& face) { return {face.feature, face.tag}; }

// Sorting makes the order of the faces irrelevant: an edge stored with faces (5, 1) and (2, 3)
// gives the same names as one stored with (2, 3) and (5, 1).
template <std::size_t N>
std::array<FaceName, N> sorted_names(const std::array<ombric_part::feature::FaceRef, N>& faces) {
  std::array<FaceName, N> names;
  for (std::size_t i = 0; i < N; ++i) names[i] = face_name(faces[i]);
  std::ranges::sort(names);
  return names;
}

using Bodies = std::span<const cadkernel::topo::Solid>;

// The bodies of the part's last result; none when nothing is built.
Bodies last_bodies(const ombric_part::part::Part& part) {
  // The span only looks at bodies the part owns, so it must not be kept after the part or its
  // results change.
  if (part.results.empty() || !part.results.back().bodies) return {};
  return *part.results.back().bodies;
}

// Where the vertex lands on the screen: clip = proj × view × (p, 1), divided by w, to pixels.
cadkernel::math::Vec2 screen_of(const camera::Camera& camera, const camera::Mat4& proj, const camera::Mat4& view,
                                const cadkernel::math::Vec3& p) {
  const auto times = [](const camera::Mat4& m, const std::array<double, 4>& v) {
    std::array<double, 4> out{};
    // The matrices are stored column by column, so the entry in row r and column c is m[c * 4 +
    // r].
    for (std::size_t r = 0; r < 4; ++r)
      out[r] = m[0 * 4 + r] * v[0] + m[1 * 4 + r] * v[1] + m[2 * 4 + r] * v[2] + m[3 * 4 + r] * v[3];
    return out;
  };
  const auto clip = times(proj, times(view, {p.x, p.y, p.z, 1.0}));
  // If w is 0 the result is infinite or not a number, and candidates() rejects such a distance.
  const double nx = clip[0] / clip[3];
  const double ny = clip[1] / clip[3];
  // Both coordinates run from −1 to 1 across the view, so 0 lands in the middle. y is turned over
  // because pixels count downwards: ny = 1 gives pixel row 0 at the top.
  return {(nx + 1.0) * 0.5 * camera.size_px.x, (1.0 - ny) * 0.5 * camera.size_px.y};
}

// The feature name a face name carries, or "?".
std::string named_by(const ombric_part::part::Part& part, const ombric_part::feature::FaceRef& face) {
  // The feature may have been removed since the pick was made, so the lookup can come back empty.
  const auto at = part.state.find(face.feature);
  return at ? part.state.features[*at].name : std::string("?");
}

cadkernel::math::Vec3 widened(const scene::F3& v) {
  return {static_cast<double>(v[0]), static_cast<double>(v[1]), static_cast<double>(v[2])};
}

}  // namespace

// Hit kind 1 is an edge, and other values are treated as a face. An edge hit near one of its ends
// gives the vertex first and then the edge, so the closer meaning leads the list.
std::vector<Pick> Pick::candidates(const ombric_part::part::Part& part, const scene::Scene& scene,
                                   const camera::Camera& camera, std::uint32_t hit_kind, std::size_t index, double x,
                                   double y) {
  std::vector<Pick> picks;
  const auto& mesh = scene.mesh;
  if (hit_kind != 1) {
    // An index beyond the mesh, or a face record without a reference, gives no pick.
    if (index < mesh.faces.size() && mesh.faces[index].face) picks.push_back(Face{*mesh.faces[index].face});
    return picks;
  }
  if (index >= mesh.edges.size()) return picks;
  const auto& line = mesh.edges[index];
  const Bodies bodies = last_bodies(part);
  // The line's body and index are looked up in the last result. A scene with aux set shows other
  // bodies, the ones before a feature, so no vertex is offered there.
  if (!scene.aux && line.body < bodies.size() && line.index < bodies[line.body].edges.size()) {
    const auto& body = bodies[line.body];
    const auto& edge = body.edges[line.index];
    const auto proj = camera.proj();
    const auto view = camera.view();
    std::optional<std::size_t> nearest;
    double nearest_px = 0.0;
    for (const std::size_t vertex : {edge.v0, edge.v1}) {
      if (vertex >= body.vertices.size()) continue;
      const auto at = screen_of(camera, proj, view, body.vertex(vertex));
      const double px = std::hypot(at.x - x, at.y - y);
      // A distance that is not a number fails both tests; the start wins a tie.
      if (!(px <= VERTEX_PICK_PX)) continue;
      // With the ends 3 and 5 pixels away, both within the limit, the vertex at 3 is taken.
      if (!nearest || px < nearest_px) {
        nearest = vertex;
        nearest_px = px;
      }
    }
    if (nearest) {
      if (auto ref = part.vertex_ref(line.body, *nearest)) picks.push_back(Vertex{std::move(*ref)});
    }
  }
  // The edge is added whether or not an end was close enough.
  if (line.edge) picks.push_back(Edge{*line.edge});
  return picks;
}

// Resolves the pick in the bodies the scene shows and then finds the display record with the same
// body and index. The result is empty when the name does not resolve or the mesh has no such
// record.
Located Pick::locate(const ombric_part::part::Part& part, const scene::Scene& scene) const {
  // Declared out here because the span below may point into it; inside the branch it would be gone
  // before the span is used.
  ombric_part::part::Bodies before;
  Bodies bodies;
  if (scene.aux) {
    auto got = part.bodies_before(*scene.aux);
    if (!got) return {};
    before = std::move(*got);
    if (before) bodies = *before;
  } else {
    bodies = last_bodies(part);
  }
  const auto& mesh = scene.mesh;
  if (const auto* face = std::get_if<Face>(&value)) {
    const auto found = ombric_part::refs::resolve_face(bodies, face->face);
    if (!found) return {};
    for (std::size_t i = 0; i < mesh.faces.size(); ++i)
      if (mesh.faces[i].body == found->body && mesh.faces[i].index == found->index) return Located::Face{i};
    return {};
  }
  if (const auto* edge = std::get_if<Edge>(&value)) {
    const auto found = ombric_part::refs::resolve_edge(bodies, edge->edge);
    if (!found) return {};
    for (std::size_t i = 0; i < mesh.edges.size(); ++i)
      if (mesh.edges[i].body == found->body && mesh.edges[i].index == found->index) return Located::Edge{i};
    return {};
  }
  const auto found = ombric_part::refs::resolve_vertex(bodies, std::get<Vertex>(value).vertex);
  if (!found) return {};
  // A vertex has no display record, so its position comes straight from the body.
  return Located::Vertex{bodies[found->body].vertex(found->index)};
}

std::string Pick::label(const ombric_part::part::Part& part) const {
  if (const auto* face = std::get_if<Face>(&value)) return "Face of " + named_by(part, face->face);
  if (const auto* edge = std::get_if<Edge>(&value))
    return "Edge between " + named_by(part, edge->edge.faces[0]) + " and " + named_by(part, edge->edge.faces[1]);
  // Only the first of the vertex's faces is named.
  return "Vertex of " + named_by(part, std::get<Vertex>(value).vertex.faces[0]);
}

// A face is marked at the mean of its drawn corners, an edge at its middle point and a vertex at
// its own position.
std::optional<cadkernel::math::Vec3> Pick::anchor(const ombric_part::part::Part& part,
                                                  const scene::Scene& scene) const {
  const Located at = locate(part, scene);
  if (const auto* face = std::get_if<Located::Face>(&at.value)) {
    const auto range = scene.face_ranges[face->record];
    // An empty range would mean dividing by zero below.
    if (range.first >= range.end) return std::nullopt;
    cadkernel::math::Vec3 sum;
    for (std::uint32_t i = range.first; i < range.end; ++i) sum = sum + widened(scene.corner_positions[i]);
    // Corner positions are relative to the scene's origin, which is added once after averaging. A
    // corner used by several triangles counts several times, so this is not the exact centre of
    // the area.
    return sum / static_cast<double>(range.end - range.first) + scene.origin;
  }
  if (const auto* edge = std::get_if<Located::Edge>(&at.value)) {
    const auto range = scene.edge_ranges[edge->record];
    if (range.first >= range.end) return std::nullopt;
    // The middle is taken by index, not by length: points 10 up to but not including 15 give 10 +
    // 5 / 2 = 12.
    return widened(scene.edge_points[range.first + (range.end - range.first) / 2]) + scene.origin;
  }
  // This position comes from the body and not from the scene's buffers, so no origin is added.
  if (const auto* vertex = std::get_if<Located::Vertex>(&at.value)) return vertex->position;
  return std::nullopt;
}

// Gives the unit normal of the first corner when the whole face agrees with it, and nothing for a
// curved, empty or unlocated face. The cosine limit allows a tilt of about 0.08 degrees.
std::optional<cadkernel::math::Vec3> Pick::face_normal(const ombric_part::part::Part& part,
                                                       const scene::Scene& scene) const {
  // Every corner normal within this cosine of the first makes the face flat.
  constexpr double FLAT_COSINE = 0.999999;
  const Located at = locate(part, scene);
  const auto* face = std::get_if<Located::Face>(&at.value);
  if (face == nullptr) return std::nullopt;
  const auto range = scene.face_ranges[face->record];
  if (range.first >= range.end) return std::nullopt;
  const auto unit = [](const cadkernel::math::Vec3& v) { return v / v.length(); };
  const auto reference = unit(widened(scene.corner_normals[range.first]));
  // The test is negated on purpose: a normal of length 0 gives values that are not numbers, fails
  // the comparison and makes the face count as not flat.
  for (std::uint32_t i = range.first; i < range.end; ++i)
    if (!(unit(widened(scene.corner_normals[i])).dot(reference) > FLAT_COSINE)) return std::nullopt;
  return reference;
}

// Resolving alone is not enough, as it may settle on geometry that goes by another name. The found
// item is therefore named afresh, and the pick holds only if the two names are equal. The last
// result is used, whatever scene is on display.
bool Pick::holds(const ombric_part::part::Part& part) const {
  const Bodies bodies = last_bodies(part);
  if (const auto* face = std::get_if<Face>(&value)) {
    const auto found = ombric_part::refs::resolve_face(bodies, face->face);
    if (!found) return false;
    const auto again = part.face_ref(found->body, found->index);
    return again && Pick(Face{*again}) == *this;
  }
  if (const auto* edge = std::get_if<Edge>(&value)) {
    const auto found = ombric_part::refs::resolve_edge(bodies, edge->edge);
    if (!found) return false;
    const auto again = part.edge_ref(found->body, found->index);
    return again && Pick(Edge{*again}) == *this;
  }
  const auto found = ombric_part::refs::resolve_vertex(bodies, std::get<Vertex>(value).vertex);
  if (!found) return false;
  const auto again = part.vertex_ref(found->body, found->index);
  return again && Pick(Vertex{*again}) == *this;
}

bool operator==(const Pick& a, const Pick& b) {
  // Once the kinds are known to match, reading the same alternative from b below cannot throw.
  if (a.value.index() != b.value.index()) return false;
  if (const auto* fa = std::get_if<Pick::Face>(&a.value))
    return face_name(fa->face) == face_name(std::get<Pick::Face>(b.value).face);
  if (const auto* ea = std::get_if<Pick::Edge>(&a.value))
    return sorted_names(ea->edge.faces) == sorted_names(std::get<Pick::Edge>(b.value).edge.faces);
  return sorted_names(std::get<Pick::Vertex>(a.value).vertex.faces) ==
         sorted_names(std::get<Pick::Vertex>(b.value).vertex.faces);
}

}  // namespace ombric_core::selection
