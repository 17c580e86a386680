// The assembly view's instance records, their upload and what selected and hovered items light.
#include <algorithm>

#include "ombric_core/assembly_doc.hpp"
#include "tarnel_fe/viewport/asm.hpp"

namespace tarnel_fe::viewport::asm_ {
namespace {

namespace sel = ombric_core::selection;
using ombric_core::assembly_doc::AssemblyScene;
using ombric_core::camera::Mat4;
using sel::item::Item;

// Palette position (from 1) of part scene i, by i mod 6.
constexpr std::array<std::size_t, 6> PALETTE_ORDER{3, 1, 5, 2, 4, 6};

// The item's matrix takes scene coordinates (model less the scene's origin); the renderer places model
// positions.
Mat4 placing(const Mat4& m, const cadkernel::math::Vec3& o) {
  // Elements 12 to 14 hold the translation. Taking the 3 × 3 part times o off it makes out · p
  // equal m · (p - o): for a move of 10 along x and o.x = 4, out moves by 6, so model x 5 lands at
  // 11, just as scene x 1 does under m.
  Mat4 out = m;
  for (int r = 0; r < 3; ++r) out[12 + r] = m[12 + r] - (m[r] * o.x + m[4 + r] * o.y + m[8 + r] * o.z);
  return out;
}

// A path is a prefix of itself, and an empty prefix matches every path. The size test must come
// first, as std::equal reads prefix.size() elements of path.
bool starts_with(const std::vector<std::uint64_t>& path, const std::vector<std::uint64_t>& prefix) {
  return prefix.size() <= path.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

// The first rectangle of the standard plane.
std::optional<std::size_t> plane_rect(const View& view, const ombric_core::form::StandardPlane& plane) {
  const scene::RefPlane kind = *scene::plane_of_item(static_cast<std::uint8_t>(std::min<std::size_t>(plane.value, 2)));
  for (std::size_t k = 0; k < view.planes.size(); ++k)
    if (view.planes[k].kind == kind) return k;
  // A plane the view does not show has no rectangle, and light() then adds nothing for it.
  return std::nullopt;
}

}  // namespace

// The item's own colour wins, then the palette; an empty result leaves the instance untinted, for
// meshes flagged as having coloured faces. view.scene must be set, since it is read as soon as the
// item has no colour.
std::optional<std::array<float, 3>> tint_of(const View& view, const ombric_core::assembly_doc::Item& item,
                                            const PartColours& palette) {
  if (item.color) return item.color;
  const auto& flags = view.scene->face_coloured;
  if (view.colour_by_part || item.mesh >= flags.size() || !flags[item.mesh]) {
    // Mesh 7 gives 7 mod 6 = 1, so position 1 and palette[0]; mesh 0 gives position 3 and
    // palette[2].
    const auto c = gpu::linear_premultiplied(palette[PALETTE_ORDER[item.mesh % 6] - 1]);
    return std::array<float, 3>{c[0], c[1], c[2]};
  }
  return std::nullopt;
}

// Draw items keep the order of s.items, so an instance number is also an item index; light()
// relies on this. The planes share one extra instance at the end, and without a scene nothing is
// drawn, planes included.
std::vector<ombric_render::DrawItem> all_instances(const View& view, const PartColours& palette) {
  std::vector<ombric_render::DrawItem> out;
  if (!view.scene) return out;
  const AssemblyScene& s = *view.scene;
  out.reserve(s.items.size() + 1);
  for (std::size_t i = 0; i < s.items.size(); ++i) {
    const auto& item = s.items[i];
    ombric_render::DrawItem d;
    d.tint = tint_of(view, item, palette);
    d.mesh = item.mesh;
    // A drag replaces matrices by item index; items past the end of the dragged list keep their
    // own.
    const Mat4& m = view.dragged && i < view.dragged->size() ? (*view.dragged)[i] : item.matrix;
    d.transform = item.mesh < s.meshes.size() ? placing(m, s.meshes[item.mesh].origin) : m;
    d.face_base = item.face_base;
    d.edge_base = item.edge_base;
    d.clip = 1;
    // The item's edges byte: 1 draws it flat like a reference (envelopes and ghosts), never picked.
    d.layer = item.style != 0 ? 1 : 0;
    out.push_back(d);
  }
  if (!view.planes.empty()) {
    ombric_render::DrawItem planes;
    // This is the index at which upload() appends the plane mesh, right after the scene's meshes.
    planes.mesh = s.meshes.size();
    if (!s.items.empty()) {
      const auto& last = s.items.back();
      const std::size_t faces = last.mesh < s.meshes.size() ? s.meshes[last.mesh].face_ranges.size() : 0;
      const std::size_t edges = last.mesh < s.meshes.size() ? s.meshes[last.mesh].edge_ranges.size() : 0;
      // Plane ids continue after the last item's: a face_base of 40 with 6 faces puts the first
      // plane face at 46. owner() can then tell them from part ids by the count alone.
      planes.face_base = last.face_base + static_cast<std::uint32_t>(faces);
      planes.edge_base = last.edge_base + static_cast<std::uint32_t>(edges);
    }
    // Drawn flat in the palette's reference colours.
    planes.layer = 1;
    out.push_back(planes);
  }
  return out;
}

void upload(ombric_render::Renderer& r, const ombric_render::gpu::Device& device, const View& view,
            const PartColours& palette) {
  std::vector<ombric_render::GpuMesh> meshes;
  if (view.scene) {
    meshes.reserve(view.scene->meshes.size() + 1);
    for (const auto& s : view.scene->meshes) meshes.push_back(r.gpu_mesh(device, s));
  }
  // The plane mesh must come last, or the mesh indices in all_instances() would point at the wrong
  // meshes.
  if (!view.planes.empty()) meshes.push_back(r.gpu_mesh(device, gpu::plane_mesh(view.planes)));
  r.meshes = std::move(meshes);
  r.origin = view.scene ? view.scene->centre : cadkernel::math::Vec3{};
  r.set_instances(device, all_instances(view, palette));
  r.write_mesh_slots(device);
}

// Each result is an instance number with a first and end range to light. Items also found in skip
// are left out, which paint() uses to keep hover off what is already selected.
Lights light(const View& view, std::span<const Item> items, std::span<const Item> skip) {
  Lights out;
  if (!view.scene) return out;
  const AssemblyScene& s = *view.scene;
  for (const Item& item : items) {
    if (std::find(skip.begin(), skip.end(), item) != skip.end()) continue;
    if (const auto* o = std::get_if<Item::Occurrence>(&item.value)) {
      for (std::size_t i = 0; i < s.items.size(); ++i) {
        const auto& placed = s.items[i];
        // An occurrence lights every placed item under its path: {4} takes in {4, 1} and {4, 2}
        // but not {5}.
        if (!starts_with(placed.path, o->path) || placed.mesh >= s.meshes.size()) continue;
        for (const auto& r : s.meshes[placed.mesh].face_ranges) out.faces.push_back({i, r.first, r.end});
        for (const auto& r : s.meshes[placed.mesh].edge_ranges) out.part_edges.push_back({i, r.first, r.end});
      }
    } else if (const auto* p = std::get_if<Item::OccurrencePick>(&item.value)) {
      // A pick needs the exact path, and only the first item with that path is lit.
      const auto at = std::find_if(s.items.begin(), s.items.end(), [&](const auto& x) { return x.path == p->path; });
      if (at == s.items.end() || at->mesh >= s.meshes.size()) continue;
      const std::uint64_t i = static_cast<std::uint64_t>(at - s.items.begin());
      const auto& scene = s.meshes[at->mesh];
      namespace ifc = ombric_part::interface;
      // Only face and edge connectors light something; a vertex pick from corner() matches neither
      // branch.
      if (const auto* f = std::get_if<ifc::Connector::Face>(&p->connector.kind)) {
        // mesh.faces and face_ranges are read in parallel, so the loop stops at the shorter one.
        for (std::size_t k = 0; k < scene.mesh.faces.size() && k < scene.face_ranges.size(); ++k) {
          if (scene.mesh.faces[k].face == f->face) {
            out.faces.push_back({i, scene.face_ranges[k].first, scene.face_ranges[k].end});
            break;
          }
        }
      } else if (const auto* e = std::get_if<ifc::Connector::Edge>(&p->connector.kind)) {
        for (std::size_t k = 0; k < scene.mesh.edges.size() && k < scene.edge_ranges.size(); ++k) {
          if (scene.mesh.edges[k].edge == e->edge) {
            // A picked edge goes to edges, not part_edges, because paint() renders the two lists
            // differently.
            out.edges.push_back({i, scene.edge_ranges[k].first, scene.edge_ranges[k].end});
            break;
          }
        }
      }
    } else if (const auto* pl = std::get_if<Item::Plane>(&item.value)) {
      const auto* standard = std::get_if<sel::item::PlaneItem::Standard>(&pl->plane.value);
      if (standard == nullptr) continue;
      if (const auto k = plane_rect(view, standard->plane)) {
        // Each rectangle takes six consecutive entries, so rectangle 2 is 12 up to 18. The
        // instance s.items.size() is the planes' draw item from all_instances().
        const auto first = static_cast<std::uint32_t>(6 * *k);
        out.faces.push_back({s.items.size(), first, first + 6});
      }
    }
  }
  return out;
}

}  // namespace tarnel_fe::viewport::asm_
