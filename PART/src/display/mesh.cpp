// The display mesh of a part's built bodies: kernel meshes regrouped by model face, renumbered into one
// list of positions, with the names and colours of faces and the names of edges and vertices.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <string>

#include <fmt/format.h>

#include "base/panic.hpp"
#include "cadkernel/control.hpp"
#include "cadkernel/tess.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/naming.hpp"
#include "ombric_part/display.hpp"
#include "ombric_part/part.hpp"

namespace ombric_part::part {

namespace {

using display::DisplayMesh;
using Meshed = std::expected<DisplayMesh, cadkernel::Error>;

constexpr double MESH_DEFAULT_TOLERANCE = 0.001;
constexpr double MESH_FINEST_TOLERANCE = 1e-6;
// Lower bound in absolute length, applied after the relative tolerance is multiplied by the body's
// size. A body of size 2 at the finest tolerance gives 2e-6, which is raised to 1e-5.
constexpr double MESH_CHORD_FLOOR = 1e-6 * 10.0;
constexpr double MESH_ANGLE = 0.35;

// The result is finite and at least 1e-6 for any input. NaN, infinities, zero and negative values
// take the default; a positive value below the limit, such as 1e-9, is raised to 1e-6.
double mesh_relative_tolerance(double tolerance) {
  if (!std::isfinite(tolerance) || !(tolerance > 0.0)) return MESH_DEFAULT_TOLERANCE;
  return std::max(tolerance, MESH_FINEST_TOLERANCE);
}

// Built on first use and then shared, so meshing many bodies does not allocate a new filter for
// each one. The returned reference stays valid between calls.
const cadkernel::tess::FaceFilter& mesh_every_face() {
  static const cadkernel::tess::FaceFilter all =
      std::make_shared<const std::function<bool(std::size_t)>>([](std::size_t) { return true; });
  return all;
}

// No results and a last result without bodies both read as an empty span, so callers need one
// test. The span borrows the bodies reached through the last result and must not be kept past a
// change to the results.
std::span<const cadkernel::topo::Solid> mesh_last_bodies(const Part& part) {
  if (part.results.empty() || !part.results.back().bodies) return {};
  return *part.results.back().bodies;
}

// Needs a non-empty result list, since `back()` is not guarded here; callers ask only after
// `mesh_last_bodies` has given them a body. The key list may be shorter than the body list, and a
// body past its end has no key.
std::optional<feature::BodyKey> mesh_key_of(const Part& part, std::size_t body) {
  const auto& keys = part.results.back().body_keys;
  if (body < keys.size()) return keys[body];
  return std::nullopt;
}

// For calls whose control was made without a stop flag. A cancelled error there breaks an
// assumption of the code, so it ends in a panic instead of being reported as a problem with the
// body.
[[noreturn]] void mesh_stopped_without_flag(const cadkernel::Error& e) {
  base::unreachable("an operation without a stop flag stopped: " + e.display());
}

// Appends one body against a tag-name map made once for the whole call. The only failure comes before
// anything is appended.
std::expected<void, cadkernel::Error> mesh_append(const Part& part, const NameMap& names, DisplayMesh& mesh,
                                                  std::size_t body, std::optional<feature::BodyKey> key,
                                                  const cadkernel::topo::Solid& solid,
                                                  const cadkernel::control::Control& control, double tolerance) {
  auto made = cadkernel::tess::tessellate_faces_with(solid, display::mesh_params(solid, tolerance),
                                                     mesh_every_face(), control);
  if (!made) return std::unexpected(std::move(made.error()));
  const cadkernel::tess::Mesh& k = *made;

  // Taken before the insertion, because kernel indices count from zero within one body. With 100
  // positions already in the mesh, kernel index 3 becomes 103.
  const auto base = static_cast<std::uint32_t>(mesh.positions.size());
  mesh.positions.insert(mesh.positions.end(), k.positions.begin(), k.positions.end());

  // Triangles grouped by ascending face, in kernel order within a face.
  std::vector<std::uint32_t> order(k.triangles.size());
  std::iota(order.begin(), order.end(), 0U);
  // Indices are sorted instead of triangles because triangles, normals and `face_of` are parallel
  // arrays that must stay in step. With `face_of` = {2, 0, 2, 0} the order becomes 1, 3, 0, 2.
  std::stable_sort(order.begin(), order.end(),
                   [&k](std::uint32_t a, std::uint32_t b) { return k.face_of[a] < k.face_of[b]; });

  const std::optional<Rgb> body_colour = key ? part.body_color(*key) : std::nullopt;
  mesh.triangles.reserve(mesh.triangles.size() + order.size());
  mesh.normals.reserve(mesh.normals.size() + order.size());
  // Each pass takes one run of equal faces and makes one patch. The inner loop consumes at least
  // the triangle at `run`, so the outer loop advances. In the example above, face 0 covers two
  // triangles and face 2 the next two; face 1 has no triangles and so gets no patch.
  for (std::size_t run = 0; run < order.size();) {
    const std::uint32_t face = k.face_of[order[run]];
    const std::size_t first = mesh.triangles.size();
    std::size_t end = run;
    for (; end < order.size() && k.face_of[order[end]] == face; ++end) {
      const auto& t = k.triangles[order[end]];
      mesh.triangles.push_back({t[0] + base, t[1] + base, t[2] + base});
      mesh.normals.push_back(k.normals[order[end]]);
    }
    run = end;

    display::FacePatch patch;
    if (face < solid.faces.size()) {
      // A face whose tag is not in the map still gets a patch with its body and index, but without
      // a reference. It then cannot take a colour of its own or of its feature, only the body's.
      if (const auto it = names.find(solid.faces[face].tag); it != names.end()) {
        patch.face = feature::FaceRef{it->second.feature, it->second.tag, refs::face_hint(solid, face)};
      }
    }
    if (patch.face) {
      const auto own = part.state.face_colours.find({patch.face->feature, patch.face->tag});
      if (own != part.state.face_colours.end()) patch.color = own->second;
    }
    // The order of these steps sets the priority: the face's own colour, then the body's, then
    // that of the feature that named the face. If none is set the patch keeps no colour.
    if (!patch.color) patch.color = body_colour;
    if (!patch.color && patch.face) {
      if (const auto at = part.state.find(patch.face->feature)) patch.color = part.state.features[*at].colour;
    }
    patch.body = body;
    patch.index = face;
    patch.first = first;
    // `first` and `end` form a half-open range into the triangles of the whole mesh, not of this
    // body, so it must be read after the run has been appended.
    patch.end = mesh.triangles.size();
    mesh.faces.push_back(std::move(patch));
  }

  const auto uses = solid.edge_faces();
  for (std::size_t j = 0; j < k.edges.size(); ++j) {
    display::EdgeLine line;
    // A kernel edge with no matching entry in the solid's list is still drawn, but without a
    // reference.
    if (j < uses.size()) line.edge = edge_ref_of(names, solid, j, uses[j]);
    line.points.reserve(k.edges[j].size());
    for (const std::uint32_t p : k.edges[j]) line.points.push_back(p + base);
    line.body = body;
    line.index = j;
    mesh.edges.push_back(std::move(line));
  }

  const auto vertex_names = solid.vertex_names();
  for (std::size_t v = 0; v < solid.vertices.size(); ++v) {
    display::DisplayVertex shown;
    if (v < vertex_names.size()) shown.vertex = vertex_ref_of(names, solid.vertices, v, vertex_names[v].tags);
    shown.body = body;
    shown.index = v;
    // Vertex positions come from the solid itself and are stored apart from `mesh.positions`, so
    // `base` plays no part here.
    shown.position = solid.vertices[v];
    mesh.vertices.push_back(std::move(shown));
  }
  return {};
}

}  // namespace

// Makes the tag-name map anew on each call. Code that loops over bodies makes the map once and
// calls `mesh_append` directly.
std::expected<void, cadkernel::Error> Part::append_mesh(DisplayMesh& mesh, std::size_t body,
                                                        std::optional<feature::BodyKey> key,
                                                        const cadkernel::topo::Solid& solid,
                                                        const cadkernel::control::Control& control,
                                                        double tolerance) const {
  return mesh_append(*this, tag_names(results), mesh, body, key, solid, control, tolerance);
}

// All or nothing: the first body that fails discards what was meshed before it and returns the
// error. A part without bodies gives an empty mesh, not an error.
Meshed Part::display_mesh_with(const cadkernel::control::Control& control, double tolerance) const {
  DisplayMesh mesh;
  const auto bodies = mesh_last_bodies(*this);
  if (bodies.empty()) return mesh;
  const NameMap names = tag_names(results);
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    auto done = mesh_append(*this, names, mesh, i, mesh_key_of(*this, i), bodies[i], control, tolerance);
    if (!done) return std::unexpected(std::move(done.error()));
  }
  return mesh;
}

// An index past the last body gives no mesh at all, which callers can tell apart from a failure.
// The patches, edges and vertices keep the body's index in the part, even though the mesh holds
// that one body.
std::expected<std::optional<DisplayMesh>, cadkernel::Error> Part::display_mesh_for_with(
    std::size_t body, const cadkernel::control::Control& control, double tolerance) const {
  const auto bodies = mesh_last_bodies(*this);
  if (body >= bodies.size()) return std::nullopt;
  DisplayMesh mesh;
  auto done = mesh_append(*this, tag_names(results), mesh, body, mesh_key_of(*this, body), bodies[body], control,
                          tolerance);
  if (!done) return std::unexpected(std::move(done.error()));
  return mesh;
}

// Unlike `display_mesh_with`, a body that fails is reported in `problems` and the others are still
// shown.
display::Shown Part::display_mesh_shown(double tolerance) const {
  display::Shown shown;
  const auto bodies = mesh_last_bodies(*this);
  if (bodies.empty()) return shown;
  const NameMap names = tag_names(results);
  const cadkernel::control::Control unstopped;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    const auto key = mesh_key_of(*this, i);
    auto done = mesh_append(*this, names, shown.mesh, i, key, bodies[i], unstopped, tolerance);
    // Going on with the same mesh after a failure relies on `mesh_append` leaving it untouched
    // when it fails. A change that appends before tessellating would leave half a body behind.
    if (done) continue;
    if (done.error().is_cancelled()) mesh_stopped_without_flag(done.error());
    // A body without a key is named by its place counted from one, so index 0 reads "Body 1".
    const std::string name = key ? part_name(*key) : fmt::format("Body {}", i + 1);
    shown.problems.push_back(fmt::format("{} cannot be shown: {}", name, done.error().display()));
  }
  return shown;
}

}  // namespace ombric_part::part

namespace ombric_part::display {

// The chord scales with the body, so large and small bodies look equally smooth. A tolerance of 0
// on a body of size 50 takes the default and gives 0.001 * 50 = 0.05.
cadkernel::tess::TessParams mesh_params(const cadkernel::topo::Solid& body, double tolerance) {
  return {std::max(part::mesh_relative_tolerance(tolerance) * body.size(), part::MESH_CHORD_FLOOR), part::MESH_ANGLE};
}

// Values and ordinary errors pass through unchanged; a cancelled error panics.
std::expected<DisplayMesh, cadkernel::Error> unstoppable(std::expected<DisplayMesh, cadkernel::Error> made) {
  if (!made && made.error().is_cancelled()) part::mesh_stopped_without_flag(made.error());
  return made;
}

}  // namespace ombric_part::display
