// Display scenes: per-corner GPU buffers from a display mesh, scenes of kernel solids, seam hiding, body
// filtering and ray picking (Möller–Trumbore over every triangle).
#include "ombric_core/scene.hpp"

#include <algorithm>
#include <limits>
#include <numeric>

#include "base/order.hpp"
#include "base/panic.hpp"
#include "cadkernel/tess.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_core/tokens.hpp"

namespace ombric_core::scene {
namespace {

using math::Vec3;
using ombric_part::display::DisplayMesh;
using ombric_part::display::EdgeLine;
using ombric_part::display::FacePatch;

// Radius of a scene with nothing in it.
constexpr double EMPTY_RADIUS = 50.0;
// Linear colour of a face without its own: sRGB (180, 185, 190).
constexpr F3 DEFAULT_COLOUR{0.45641103f, 0.48514995f, 0.5149177f};
// Meshing of solids: chord relative to the diagonal of the vertex box, with a floor, and the angle.
constexpr double RELATIVE_CHORD = 0.001;
constexpr double MIN_CHORD = 1e-5;
constexpr double MESH_ANGLE = 0.35;
// A ray closer to parallel with a triangle's plane than this determinant misses it.
constexpr double PARALLEL_DET = 1e-12;

// Being noreturn, it lets the checks below carry on without a fallback value.
[[noreturn]] void bad_index(const char* what) { base::panic(std::string("display mesh index out of range: ") + what); }

Vec3 position(const DisplayMesh& m, std::uint32_t i) {
  if (i >= m.positions.size()) bad_index("position");
  return m.positions[i];
}

// The triangles of a patch, checked against the mesh.
std::pair<std::size_t, std::size_t> triangle_run(const DisplayMesh& m, const FacePatch& f) {
  // An empty or reversed run becomes {0, 0}, so the unsigned end - first of the callers cannot
  // wrap around.
  if (f.first >= f.end) return {0, 0};
  if (f.end > m.triangles.size()) bad_index("triangle");
  return {f.first, f.end};
}

F3 f3(Vec3 v) { return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)}; }

// Narrows a count for the 32-bit ranges and indices, and panics where a cast would silently wrap.
std::uint32_t count32(std::size_t n) {
  if (n > std::numeric_limits<std::uint32_t>::max()) base::panic("display scene of more than 2^32 entries");
  return static_cast<std::uint32_t>(n);
}

// Box of the corners of the triangles of the patches `keep` accepts.
template <class Keep>
math::BBox face_box(const DisplayMesh& m, Keep keep) {
  math::BBox box;
  for (const FacePatch& f : m.faces) {
    if (!keep(f)) continue;
    const auto [first, end] = triangle_run(m, f);
    for (std::size_t t = first; t < end; ++t)
      for (const std::uint32_t i : m.triangles[t]) box.grow(position(m, i));
  }
  return box;
}

}  // namespace

// One flag per edge, indexed as in edge_faces. A seam is an edge where a face meets itself, or
// where two faces lie on the same surface.
std::vector<bool> seams(const cadkernel::topo::Solid& solid) {
  const auto uses = solid.edge_faces();
  std::vector<bool> out(uses.size(), false);
  for (std::size_t e = 0; e < uses.size(); ++e) {
    // Edges used once, or more than twice, are not treated as seams.
    if (uses[e].size() != 2) continue;
    const std::size_t a = uses[e][0].face, b = uses[e][1].face;
    out[e] = a == b || solid.face(a).surface.same_as(solid.face(b).surface).has_value();
  }
  return out;
}

// Expands the indexed mesh into flat buffers, three corners per triangle, with one range per face
// patch and per edge line in the mesh's order. Without a given origin the box centre of all
// positions is used. The radius comes from that box either way, including positions that no
// triangle uses.
Scene Scene::from_mesh_at(DisplayMesh mesh, std::optional<Vec3> origin) {
  Scene s;
  const math::BBox box = math::BBox::of_points(mesh.positions);
  Vec3 centre;
  s.radius = EMPTY_RADIUS;
  if (!mesh.positions.empty()) {
    centre = (box.min + box.max) / 2.0;
    s.radius = (box.max - box.min).length() / 2.0;
  }
  s.origin = origin.value_or(centre);

  std::size_t corners = 0;
  for (const FacePatch& f : mesh.faces) {
    const auto [first, end] = triangle_run(mesh, f);
    corners += 3 * (end - first);
  }
  // triangle_run has checked the patches' ends against the triangles, so this one comparison
  // covers every normals[t] read below.
  if (mesh.normals.size() < mesh.triangles.size()) bad_index("normal");
  s.corner_positions.reserve(corners);
  s.corner_normals.reserve(corners);
  s.corner_colours.reserve(corners);
  s.face_ranges.reserve(mesh.faces.size());
  for (const FacePatch& f : mesh.faces) {
    F3 colour = DEFAULT_COLOUR;
    if (f.color) {
      colour = {static_cast<float>(tokens::linear_of(f.color->r)), static_cast<float>(tokens::linear_of(f.color->g)),
                static_cast<float>(tokens::linear_of(f.color->b))};
    }
    const std::uint32_t before = count32(s.corner_positions.size());
    const auto [first, end] = triangle_run(mesh, f);
    for (std::size_t t = first; t < end; ++t) {
      for (int k = 0; k < 3; ++k) {
        // The origin is subtracted in double before narrowing to float. Near 1,000,000 a float
        // steps by 0.0625, so narrowing first would lose fine detail.
        s.corner_positions.push_back(f3(position(mesh, mesh.triangles[t][k]) - s.origin));
        s.corner_normals.push_back(f3(mesh.normals[t][k]));
        s.corner_colours.push_back(colour);
      }
    }
    // Ranges count corners, not triangles: two patches of two triangles each get 0 to 6 and 6 to
    // 12.
    s.face_ranges.push_back({before, count32(s.corner_positions.size())});
  }

  s.edge_ranges.reserve(mesh.edges.size());
  for (const EdgeLine& e : mesh.edges) {
    const std::uint32_t before = count32(s.edge_points.size());
    // A polyline becomes separate segments, each with both of its ends: 4 points give 6 entries.
    // Fewer than two points leave an empty range, which keeps the ranges aligned with mesh.edges.
    for (std::size_t k = 1; k < e.points.size(); ++k) {
      s.edge_points.push_back(f3(position(mesh, e.points[k - 1]) - s.origin));
      s.edge_points.push_back(f3(position(mesh, e.points[k]) - s.origin));
    }
    s.edge_ranges.push_back({before, count32(s.edge_points.size())});
  }
  // Moved last, since the loops above still read the mesh.
  s.mesh = std::move(mesh);
  return s;
}

// Tessellates each solid and joins the results into one mesh, with the solid's position in the
// span as body number. Seams are hidden at the end, once the edge ranges exist.
Scene Scene::from_solids(std::span<const cadkernel::topo::Solid> solids, Vec3 origin) {
  DisplayMesh mesh;
  for (std::size_t body = 0; body < solids.size(); ++body) {
    const cadkernel::topo::Solid& solid = solids[body];
    // A size of 100 gives a chord of 0.1; below a size of 0.01 the floor takes over.
    const double chord = std::max(RELATIVE_CHORD * solid.size(), MIN_CHORD);
    const cadkernel::tess::Mesh km = cadkernel::tess::tessellate(solid, {chord, MESH_ANGLE});
    const std::uint32_t base = count32(mesh.positions.size());
    // Called only for its check: the combined count must fit in 32 bits, or the shifted indices
    // below could wrap.
    count32(mesh.positions.size() + km.positions.size());
    mesh.positions.insert(mesh.positions.end(), km.positions.begin(), km.positions.end());

    // Triangles grouped by face, in kernel order within a face.
    std::vector<std::size_t> order(km.triangles.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return km.face_of[a] < km.face_of[b]; });
    // The inner loop advances i, at least once because the patch's first triangle matches its own
    // face. A face without triangles gets no patch.
    for (std::size_t i = 0; i < order.size();) {
      const std::uint32_t face = km.face_of[order[i]];
      FacePatch patch;
      patch.body = body;
      patch.index = face;
      patch.first = mesh.triangles.size();
      for (; i < order.size() && km.face_of[order[i]] == face; ++i) {
        const auto& t = km.triangles[order[i]];
        mesh.triangles.push_back({t[0] + base, t[1] + base, t[2] + base});
        mesh.normals.push_back(km.normals[order[i]]);
      }
      patch.end = mesh.triangles.size();
      mesh.faces.push_back(std::move(patch));
    }

    const auto uses = solid.edge_faces();
    for (std::size_t e = 0; e < uses.size(); ++e) {
      // Edges that no face uses get no line, so a line's place in mesh.edges can differ from its
      // edge number; line.index keeps the number.
      if (uses[e].empty()) continue;
      EdgeLine line;
      if (e < km.edges.size()) {
        line.points.reserve(km.edges[e].size());
        for (const std::uint32_t p : km.edges[e]) line.points.push_back(p + base);
      }
      line.body = body;
      line.index = e;
      mesh.edges.push_back(std::move(line));
    }
  }
  Scene s = from_mesh_at(std::move(mesh), origin);
  s.hide_seams(solids);
  return s;
}

// Needs the same solids, in the same order, as the mesh's body numbers. Lines whose body or edge
// number has no flag stay visible.
void Scene::hide_seams(std::span<const cadkernel::topo::Solid> solids) {
  std::vector<std::vector<bool>> flags;
  flags.reserve(solids.size());
  for (const auto& solid : solids) flags.push_back(seams(solid));
  const std::size_t n = std::min(mesh.edges.size(), edge_ranges.size());
  for (std::size_t i = 0; i < n; ++i) {
    const EdgeLine& e = mesh.edges[i];
    if (e.body < flags.size() && e.index < flags[e.body].size() && flags[e.body][e.index]) {
      // Emptying the range hides the line, while its points stay in the buffer so that the other
      // ranges remain valid.
      edge_ranges[i].end = edge_ranges[i].first;
    }
  }
}

Scene Scene::only_bodies(std::span<const std::size_t> bodies) const {
  const auto kept = [&](std::size_t body) { return std::find(bodies.begin(), bodies.end(), body) != bodies.end(); };
  DisplayMesh m = mesh;
  // Only the patch, edge and vertex records go. Triangles and positions stay in place, so the
  // indices held by the remaining records still hold.
  std::erase_if(m.faces, [&](const auto& f) { return !kept(f.body); });
  std::erase_if(m.edges, [&](const auto& e) { return !kept(e.body); });
  std::erase_if(m.vertices, [&](const auto& v) { return !kept(v.body); });
  const math::BBox box = face_box(m, [](const FacePatch&) { return true; });
  Vec3 at = origin;
  double r = EMPTY_RADIUS;
  // With no triangles left, the scene keeps its present origin and takes the default radius.
  if (!box.is_empty()) {
    at = (box.min + box.max) / 2.0;
    r = (box.max - box.min).length() / 2.0;
  }
  // The dropped bodies' positions stay in the mesh and would widen the radius from_mesh_at finds.
  Scene s = from_mesh_at(std::move(m), at);
  s.radius = r;
  return s;
}

// Measured in model space over the triangles of the face patches, so loose positions and edge
// lines do not count. Empty when there are no triangles.
std::optional<math::BBox> Scene::bbox() const {
  const math::BBox box = face_box(mesh, [](const FacePatch&) { return true; });
  if (box.is_empty()) return std::nullopt;
  return box;
}

// Returns at most one hit per face, its nearest, sorted from near to far. Distances are in
// multiples of the length of d.
std::vector<Hit> Scene::hits_along(Vec3 o, Vec3 d) const {
  // The corner buffer is relative to the scene's origin, so the ray's start is shifted to match;
  // the direction needs no change.
  const Vec3 ro = o - origin;
  const auto corner = [&](std::size_t i) {
    const F3& p = corner_positions[i];
    return Vec3{p[0], p[1], p[2]};
  };
  std::vector<Hit> hits;
  for (std::size_t face = 0; face < face_ranges.size(); ++face) {
    const Range r = face_ranges[face];
    if (r.end > corner_positions.size()) base::panic("display scene face range past its corners");
    bool hit = false;
    double best = 0.0;
    for (std::size_t c = r.first; c + 3 <= r.end; c += 3) {
      const Vec3 a = corner(c);
      const Vec3 e1 = corner(c + 1) - a, e2 = corner(c + 2) - a;
      const Vec3 p = d.cross(e2);
      const double det = e1.dot(p);
      if (std::abs(det) < PARALLEL_DET) continue;
      const Vec3 s = ro - a;
      const double u = s.dot(p) / det;
      if (u < 0.0) continue;
      const Vec3 q = s.cross(e1);
      const double v = d.dot(q) / det;
      if (v < 0.0) continue;
      const double t = e2.dot(q) / det;
      // Hits at or behind the ray's start are dropped, and the negated form drops NaN too.
      if (!(t > 0.0 && u + v <= 1.0)) continue;
      if (!hit || base::total_less(t, best)) best = t;
      hit = true;
    }
    if (hit) hits.push_back({best, face});
  }
  // Equal distances are ordered by face index, which keeps the result the same from run to run
  // although std::sort is not stable.
  std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
    return base::total_less_then_index(a.distance, a.face, b.distance, b.face);
  });
  return hits;
}

}  // namespace ombric_core::scene
