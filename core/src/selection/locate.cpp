// Picks found in the display scene, and the picks of a renderer hit.
#include "ombric_core/selection/locate.hpp"

#include <cmath>
#include <optional>

#include "cadkernel/topo.hpp"
#include "ombric_core/camera.hpp"
#include "ombric_core/scene.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/refs.hpp"

namespace ombric_core::selection {
namespace {

using cadkernel::topo::Solid;

// An end vertex this many pixels from the pointer or nearer is picked ahead of its edge.
constexpr double VERTEX_REACH = 8.0;

// The pointer is borrowed from the part's last result, and null means there is no result or it
// carries no bodies.
const std::vector<Solid>* last_bodies(const ombric_part::part::Part& part) {
  if (part.results.empty() || !part.results.back().bodies) return nullptr;
  return part.results.back().bodies.get();
}

}  // namespace

// Works in two stages: the pick's reference is resolved to a body and an index within it, then the
// mesh is searched for the entry carrying that pair. An empty Located is returned when either
// stage finds nothing.
Located locate(const Pick& pick, const ombric_part::part::Part& part, const scene::Scene& scene) {
  // The bodies the scene shows: before its feature when it names one, else the last result's.
  ombric_part::part::Bodies before;
  // This span only views the bodies. The handle above is declared outside the branch so that it
  // keeps them alive until the function returns.
  std::span<const Solid> bodies;
  if (scene.aux) {
    auto got = part.bodies_before(*scene.aux);
    // Both tests are needed, since the call may give no result or give one whose handle is empty.
    if (!got || !*got) return {};
    before = std::move(*got);
    bodies = *before;
  } else if (const auto* last = last_bodies(part)) {
    bodies = *last;
  }
  const auto& mesh = scene.mesh;
  if (const auto* f = std::get_if<Pick::Face>(&pick.value)) {
    const auto found = ombric_part::refs::resolve_face(bodies, f->face);
    if (!found) return {};
    // The mesh has its own order, so the answer is the position in the mesh, not the kernel index:
    // body 1, face 3 may sit at mesh.faces[7], which gives Face{7}.
    for (std::size_t i = 0; i < mesh.faces.size(); ++i) {
      if (mesh.faces[i].body == found->body && mesh.faces[i].index == found->index) return {Located::Face{i}};
    }
    return {};
  }
  if (const auto* e = std::get_if<Pick::Edge>(&pick.value)) {
    const auto found = ombric_part::refs::resolve_edge(bodies, e->edge);
    if (!found) return {};
    for (std::size_t i = 0; i < mesh.edges.size(); ++i) {
      if (mesh.edges[i].body == found->body && mesh.edges[i].index == found->index) return {Located::Edge{i}};
    }
    return {};
  }
  const auto& v = std::get<Pick::Vertex>(pick.value);
  const auto found = ombric_part::refs::resolve_vertex(bodies, v.vertex);
  // A vertex is not looked up in the mesh; its position comes straight from the body, hence the
  // range checks on both indices.
  if (!found || found->body >= bodies.size() || found->index >= bodies[found->body].vertices.size()) return {};
  return {Located::Vertex{bodies[found->body].vertices[found->index]}};
}

// Returns picks in order of preference, so a near vertex comes before its edge. The index counts
// mesh edges or mesh faces as the flag says, and x and y must be in the same pixel space as the
// camera's projection.
std::vector<Pick> candidates(const ombric_part::part::Part& part, const scene::Scene& scene,
                             const camera::Camera& camera, bool edge, std::size_t index, double x, double y) {
  const auto& mesh = scene.mesh;
  std::vector<Pick> out;
  if (!edge) {
    if (index < mesh.faces.size() && mesh.faces[index].face) out.push_back(Pick::Face{*mesh.faces[index].face});
    return out;
  }
  if (index >= mesh.edges.size()) return out;
  const auto& line = mesh.edges[index];
  const auto* bodies = last_bodies(part);
  // With scene.aux set, the mesh numbers follow the bodies before that feature, so using them on
  // the last bodies could name the wrong edge; the vertex search is then skipped.
  if (!scene.aux && bodies != nullptr && line.body < bodies->size() && line.index < (*bodies)[line.body].edges.size()) {
    const Solid& body = (*bodies)[line.body];
    const auto& kernel_edge = body.edges[line.index];
    std::optional<std::size_t> best;
    double best_d = 0.0;
    // The nearer end within reach wins, and v0 wins a tie: ends at 5 and 3 pixels give v1, ends at
    // 9 and 12 give none.
    for (const std::size_t v : {kernel_edge.v0, kernel_edge.v1}) {
      if (v >= body.vertices.size()) continue;
      const auto s = camera.project(body.vertices[v]);
      const double d = std::hypot(s.x - x, s.y - y);
      // A NaN distance fails both tests.
      if (!(d <= VERTEX_REACH) || (best && !(d < best_d))) continue;
      best = v;
      best_d = d;
    }
    if (best) {
      if (auto ref = part.vertex_ref(line.body, *best)) out.push_back(Pick::Vertex{*ref});
    }
  }
  // The edge is added even after a vertex, which leaves it as the second choice.
  if (line.edge) out.push_back(Pick::Edge{*line.edge});
  return out;
}

}  // namespace ombric_core::selection
