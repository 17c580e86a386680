// The display list of a resolved assembly: mesh keys, face-colour signatures, mesh jobs built on the
// parallel map and kept in the library, items per leaf; meshes of cut bodies; and picking by ray.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "base/hash.hpp"
#include "cadkernel/control.hpp"
#include "cadkernel/ops/freeform/section.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/tess.hpp"
#include "ombric_assembly/display.hpp"
#include "ombric_assembly/resolve.hpp"
#include "part_mesh.hpp"

namespace ombric_assembly::display {

namespace {

using cadkernel::math::BBox;
using cadkernel::math::Vec3;
using resolve::Color;
using resolve::FaceColors;
using resolve::Leaf;
using resolve::MeshKey;
using resolve::Part;

// Widens each box a little, so that rounding does not lose a ray that grazes a side or meets a box
// with no thickness.
constexpr double PICK_BOX_MARGIN = 1e-6;

// What a worker needs to build one mesh. The pointers are borrowed from the library, the resolved
// assembly and the colour list in display, which must stay alive and unmoved until the parallel
// map returns. Without a body the whole part is meshed; with cut set, those solids are meshed
// instead of the part's own.
struct MeshJob {
  MeshKey key;
  const Part* part = nullptr;
  std::optional<std::size_t> body;
  const std::vector<cadkernel::topo::Solid>* cut = nullptr;
  const FaceColors* colors = nullptr;
};

// The one colour a cut mesh takes where its faces have none.
std::optional<Color> cut_mesh_color(const Part& part, const resolve::PartKey& key) {
  // For a single body, its own colour comes first, then that of the feature its key names. The
  // search stops there: the colours of other bodies or features are not borrowed.
  if (key.body) {
    if (auto own = part.body_color(*key.body)) return own;
    for (const auto& f : part.state.features)
      if (f.id == key.body->feature) return f.colour;
    return std::nullopt;
  }
  // For a whole part, the first coloured body of the last result wins, then the first feature with
  // a colour.
  if (!part.results.empty())
    for (const auto& body : part.results.back().body_keys)
      if (auto c = part.body_color(body)) return c;
  for (const auto& f : part.state.features)
    if (f.colour) return f.colour;
  return std::nullopt;
}

std::optional<DisplayMesh> build_job(const MeshJob& job, double tolerance) {
  if (job.cut != nullptr) {
    DisplayMesh mesh = display_mesh_of(*job.cut, tolerance);
    const auto color = cut_mesh_color(*job.part, job.key.part);
    // Solids of a cut are numbered from 0 in their mesh, while spans and edges must carry the
    // part's body number. For body 2, a span with body 0 becomes 2; for a whole part nothing
    // shifts.
    const std::size_t raise = job.body.value_or(0);
    for (auto& span : mesh.faces) {
      if (!span.color) span.color = color;
      span.body += raise;
    }
    for (auto& edge : mesh.edges) edge.body += raise;
    return mesh;
  }
  auto mesh = unstopped_part_mesh(*job.part, job.body, tolerance);
  if (!mesh) return std::nullopt;
  // The given table replaces the part's own face colours altogether. Each span is cleared first,
  // so a face the table does not reach ends up without a colour.
  if (job.colors != nullptr)
    for (auto& span : mesh->faces) {
      span.color = std::nullopt;
      if (span.body < job.colors->size() && span.index < (*job.colors)[span.body].size())
        span.color = (*job.colors)[span.body][span.index];
    }
  return mesh;
}

// Entry and exit parameters of the ray through the box widened by the margin; missed when entry > exit.
bool ray_meets_box(const BBox& box, Vec3 o, Vec3 d) {
  // Each axis narrows the stretch of the ray inside the box. Starting entry at 0 rules out boxes
  // behind the origin. Leaving the margin aside, a ray from x = -2 with direction 2 meets a box
  // from 0 to 1 between t = 1 and t = 1.5.
  double entry = 0.0;
  double exit = std::numeric_limits<double>::infinity();
  const double lo[3] = {box.min.x - PICK_BOX_MARGIN, box.min.y - PICK_BOX_MARGIN, box.min.z - PICK_BOX_MARGIN};
  const double hi[3] = {box.max.x + PICK_BOX_MARGIN, box.max.y + PICK_BOX_MARGIN, box.max.z + PICK_BOX_MARGIN};
  const double os[3] = {o.x, o.y, o.z};
  const double ds[3] = {d.x, d.y, d.z};
  for (int a = 0; a < 3; ++a) {
    // A ray parallel to these two sides never crosses them, and dividing by zero could give NaN;
    // the origin must simply lie between them.
    if (ds[a] == 0.0) {
      if (!(os[a] >= lo[a] && os[a] <= hi[a])) return false;
      continue;
    }
    const double t1 = (lo[a] - os[a]) / ds[a];
    const double t2 = (hi[a] - os[a]) / ds[a];
    entry = std::max(entry, std::min(t1, t2));
    exit = std::min(exit, std::max(t1, t2));
  }
  return !(entry > exit);
}


}  // namespace

std::uint64_t face_color_signature(const FaceColors& colors) {
  base::SipHash13 h;
  // Sizes are hashed along with the colours, and a missing colour has its own mark, so the same
  // colours spread differently over bodies or faces feed the hash differently.
  h.u64(colors.size());
  for (const auto& body : colors) {
    h.u64(body.size());
    for (const auto& c : body) {
      if (!c) {
        h.u64(0);
        continue;
      }
      h.u64(1);
      h.u64(3);
      h.u8(c->r);
      h.u8(c->g);
      h.u8(c->b);
    }
  }
  return h.finish();
}

std::string appearance(const resolve::Resolved& resolved, const Leaf& leaf, const std::optional<FaceColors>& colors) {
  // A cut takes precedence over face colours. The result becomes part of the mesh key, so leaves
  // of the same part share a mesh just when this text and the tolerance agree as well.
  if (const auto cut = resolved.leaf_cuts.find(leaf.path); cut != resolved.leaf_cuts.end()) return cut->second.first;
  if (colors) return fmt::format("look {:016x}", face_color_signature(*colors));
  return {};
}

// No value means the whole part. A body key the part cannot find falls back to body 0.
std::optional<std::size_t> chosen_body(const Part& part, const resolve::PartKey& key) {
  if (!key.body) return std::nullopt;
  return part.body_index(*key.body).value_or(0);
}

AssemblyDisplay display(const resolve::Library& library, const resolve::Resolved& resolved, double tolerance) {
  const auto& leaves = resolved.leaves;
  // The tolerance enters the key by its bit pattern, so meshes are reused for exactly the same
  // tolerance and not for a nearby one.
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(tolerance);
  // Face colours and mesh keys, leaf by leaf.
  std::vector<std::optional<FaceColors>> colors(leaves.size());
  std::vector<MeshKey> keys;
  keys.reserve(leaves.size());
  for (std::size_t i = 0; i < leaves.size(); ++i) {
    const Leaf& leaf = leaves[i];
    // A leaf with a colour of its own asks for face colours if it keeps accents, one without if it
    // follows its source. Cut leaves are left out, since build_job colours their meshes.
    const bool wanted = leaf.color ? leaf.keep_accents : leaf.follow_source;
    if (wanted && !resolved.leaf_cuts.contains(leaf.path)) colors[i] = resolve::face_appearances(library, leaf);
    keys.push_back({leaf.key, appearance(resolved, leaf, colors[i]), bits});
  }
  // One job per mesh key that is built and not yet meshed.
  std::vector<MeshJob> jobs;
  std::unordered_set<MeshKey, resolve::MeshKeyHash> queued;
  for (std::size_t i = 0; i < leaves.size(); ++i) {
    const Part* part = library.part(leaves[i].key);
    // Meshes already in the library, or queued for an earlier leaf, are not built again.
    if (part == nullptr || library.display_meshes.contains(keys[i]) || queued.contains(keys[i])) continue;
    queued.insert(keys[i]);
    MeshJob job{keys[i], part, chosen_body(*part, leaves[i].key), nullptr, nullptr};
    if (const auto cut = resolved.leaf_cuts.find(leaves[i].path); cut != resolved.leaf_cuts.end())
      job.cut = &cut->second.second;
    // Points into the colour list, which is not resized after this, so the address holds while the
    // jobs run.
    if (colors[i]) job.colors = &*colors[i];
    jobs.push_back(std::move(job));
  }
  auto built = resolve::par_map(std::span<const MeshJob>(jobs),
                                [tolerance](const MeshJob& job) { return build_job(job, tolerance); });
  // Storing happens after the parallel map has returned, and relies on built[j] belonging to
  // jobs[j]. A job without a mesh stores nothing, and leaves whose key has no mesh get no item
  // below.
  for (std::size_t j = 0; j < jobs.size(); ++j)
    if (built[j]) library.display_meshes.emplace(jobs[j].key, std::move(*built[j]));
  // Items, sharing one entry of meshes per key.
  AssemblyDisplay out;
  std::unordered_map<MeshKey, std::size_t, resolve::MeshKeyHash> index;
  for (std::size_t i = 0; i < leaves.size(); ++i) {
    const auto at = library.display_meshes.find(keys[i]);
    if (at == library.display_meshes.end()) continue;
    // The next free slot is offered and kept if the key is new. Leaves with keys A, B, A give two
    // meshes and the slots 0, 1, 0.
    auto [slot, fresh] = index.emplace(keys[i], out.meshes.size());
    if (fresh) out.meshes.emplace_back(leaves[i].key, at->second);
    const Leaf& leaf = leaves[i];
    // With face colours the mesh already carries the look, so the leaf's single colour is withheld
    // lest it paint over them.
    out.items.push_back({leaf.path, slot->second, cadkernel::ops::freeform::frame_transform(leaf.placement),
                         colors[i] ? std::nullopt : leaf.color, leaf.envelope, leaf.visibility});
  }
  return out;
}

DisplayMesh display_mesh_of(std::span<const cadkernel::topo::Solid> bodies, double tolerance) {
  static const cadkernel::tess::FaceFilter every_face =
      std::make_shared<const std::function<bool(std::size_t)>>([](std::size_t) { return true; });
  const cadkernel::control::Control control;
  DisplayMesh out;
  // Body numbers follow the input, so a body left out leaves a gap and does not renumber those
  // after it.
  for (std::size_t b = 0; b < bodies.size(); ++b) {
    auto made = cadkernel::tess::tessellate_faces_with(bodies[b], ombric_part::display::mesh_params(bodies[b], tolerance),
                                                       every_face, control);
    if (!made) continue;  // a body the kernel cannot mesh is left out
    const auto& mesh = *made;
    // Indices in a body's mesh start at 0 and must be moved past the vertices already gathered:
    // after 8 positions, triangle 0, 1, 2 becomes 8, 9, 10. The edge points below shift by the
    // same amount.
    const auto base = static_cast<std::uint32_t>(out.positions.size());
    const std::size_t first = out.triangles.size();
    out.positions.insert(out.positions.end(), mesh.positions.begin(), mesh.positions.end());
    for (const auto& t : mesh.triangles) out.triangles.push_back({t[0] + base, t[1] + base, t[2] + base});
    out.normals.insert(out.normals.end(), mesh.normals.begin(), mesh.normals.end());
    // Each run of neighbouring triangles on one face becomes a span with an exclusive end. With
    // first at 12, faces 0, 0, 1 give 12 to 14 and 14 to 15.
    for (std::size_t t = 0; t < mesh.face_of.size();) {
      std::size_t end = t + 1;
      while (end < mesh.face_of.size() && mesh.face_of[end] == mesh.face_of[t]) ++end;
      out.faces.push_back({std::nullopt, b, mesh.face_of[t], first + t, first + end, std::nullopt});
      t = end;
    }
    for (std::size_t e = 0; e < mesh.edges.size(); ++e) {
      ombric_part::display::EdgeLine line{std::nullopt, mesh.edges[e], b, e};
      for (auto& p : line.points) p += base;
      out.edges.push_back(std::move(line));
    }
  }
  return out;
}

std::optional<Hit> pick(const resolve::Library& library, std::span<const query::Placed> placed, Vec3 origin,
                        Vec3 direction) {
  const double length = direction.length();
  // Finite components can still overflow to an infinite length, hence the separate check; the
  // negated comparison also turns away NaN.
  if (!cadkernel::math::finite(origin) || !cadkernel::math::finite(direction) || !(length > 0.0) || !std::isfinite(length)) return std::nullopt;
  std::optional<Hit> best;
  for (const auto& p : placed) {
    if (p.visibility != 2 || p.bodies.empty()) continue;
    // Bodies and boxes are read in parallel, so the shorter list sets the limit.
    const std::size_t tested = std::min(p.bodies.size(), p.boxes.size());
    for (std::size_t b = 0; b < tested; ++b) {
      if (!ray_meets_box(p.boxes[b], origin, direction)) continue;
      const auto index = cadkernel::query::SolidIndex::new_(p.bodies[b]);
      const auto hits = index.ray_hits(origin, direction).first;
      if (hits.empty()) continue;
      const auto& first = hits.front();
      const double t = first.t / length;
      // Just a strictly nearer hit replaces the best one, so on a tie the earlier body stays.
      if (best && !(t < best->distance)) continue;
      // The body number counts from the placed item's first body within its part, which is what
      // face_ref needs. Without the part in the library the hit is still returned, with no face
      // reference.
      Hit hit{p.path, p.body_index + b, first.face, std::nullopt, first.point, first.normal, t};
      if (const Part* part = library.part(p.key)) hit.face_ref = part->face_ref(hit.body, hit.face);
      best = std::move(hit);
    }
  }
  return best;
}

}  // namespace ombric_assembly::display
