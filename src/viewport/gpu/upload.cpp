// The planes scene, the design and preview uploads, and the pixels of reference pictures.
#include <algorithm>
#include <cmath>
#include <variant>
#include <vector>

#include "ombric_core/picture.hpp"
#include "tarnel_fe/sketch/fit_side.hpp"
#include "tarnel_fe/viewport/gpu.hpp"

namespace tarnel_fe::viewport::gpu {
namespace {

namespace math = cadkernel::math;
using ombric_core::scene::Scene;

// A point of a rectangle's plane from its two coordinates, and the plane's normal.
math::Vec3 on_plane(scene::RefPlane kind, float a, float b) {
  // Right leaves the switch and takes the final return, so every path yields a point. The two
  // coordinates fill the plane's free axes in order: (2, 3) on Front becomes (2, 0, 3).
  switch (kind) {
    case scene::RefPlane::Top:
      return {a, b, 0.0};
    case scene::RefPlane::Front:
      return {a, 0.0, b};
    case scene::RefPlane::Right:
      break;
  }
  return {0.0, a, b};
}

// Each normal is the first in-plane axis crossed with the second, which fits the corner order used
// in plane_mesh. On Front that is x cross z, hence minus y.
math::Vec3 plane_normal(scene::RefPlane kind) {
  switch (kind) {
    case scene::RefPlane::Top:
      return {0.0, 0.0, 1.0};
    case scene::RefPlane::Front:
      return {0.0, -1.0, 0.0};
    case scene::RefPlane::Right:
      break;
  }
  return {1.0, 0.0, 0.0};
}

const std::array<double, 16> IDENTITY{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

bool has_triangles(const Scene& s) { return !s.mesh.triangles.empty(); }

}  // namespace

// Shared bytes are equal by pointer and are not read. Two separate buffers are compared by
// content, and a null matches only another null.
bool operator==(const PictureRecord& a, const PictureRecord& b) {
  const bool same_bytes = a.bytes == b.bytes || (a.bytes && b.bytes && *a.bytes == *b.bytes);
  return a.id == b.id && same_bytes && a.corners == b.corners && a.opacity == b.opacity;
}

// Builds one face, two triangles and one closed edge loop per rectangle, the planes first and the
// quads after them. Face k is therefore planes[k], and quad j is face planes.size() + j.
Scene plane_mesh(std::span<const scene::PlaneRect> planes, std::span<const std::array<std::array<double, 3>, 4>> quads) {
  ombric_part::display::DisplayMesh mesh;
  const auto add = [&mesh](const std::array<math::Vec3, 4>& corners, const math::Vec3& n) {
    // Taken before the corners are pushed, so it is the index of the first new one. No corners are
    // shared: the second rectangle has base 4 and triangles 4, 5, 6 and 4, 6, 7.
    const auto base = static_cast<std::uint32_t>(mesh.positions.size());
    for (const math::Vec3& c : corners) mesh.positions.push_back(c);
    ombric_part::display::FacePatch face;
    // The face covers the triangles from first up to but not including end, so this must be read
    // before the two pushes below.
    face.first = mesh.triangles.size();
    mesh.triangles.push_back({base, base + 1, base + 2});
    mesh.triangles.push_back({base, base + 2, base + 3});
    // One triple of normals per triangle, kept in step with the triangle list.
    mesh.normals.push_back({n, n, n});
    mesh.normals.push_back({n, n, n});
    face.end = mesh.triangles.size();
    mesh.faces.push_back(face);
    ombric_part::display::EdgeLine loop;
    loop.points = {base, base + 1, base + 2, base + 3, base};
    mesh.edges.push_back(std::move(loop));
  };
  for (const scene::PlaneRect& p : planes)
    add({on_plane(p.kind, p.ua, p.va), on_plane(p.kind, p.ub, p.va), on_plane(p.kind, p.ub, p.vb),
         on_plane(p.kind, p.ua, p.vb)},
        plane_normal(p.kind));
  for (const auto& q : quads) {
    std::array<math::Vec3, 4> c{};
    for (std::size_t k = 0; k < 4; ++k) c[k] = {q[k][0], q[k][1], q[k][2]};
    // The normal comes from the two sides that meet at corner 0; corner 2 has no part in it. Sides
    // (2, 0, 0) and (0, 3, 0) give (0, 0, 6), which is scaled to (0, 0, 1).
    const math::Vec3 n = (c[1] - c[0]).cross(c[3] - c[0]);
    const double len = n.length();
    // A quad with no area or with coordinates that are not finite has no usable normal, so it
    // takes plus z instead of a division by zero.
    add(c, len > 0.0 && std::isfinite(len) ? n / len : math::Vec3{0.0, 0.0, 1.0});
  }
  Scene s = Scene::from_mesh_at(std::move(mesh), math::Vec3{});
  std::fill(s.corner_colours.begin(), s.corner_colours.end(), ombric_core::scene::F3{0.0f, 0.0f, 0.0f});
  return s;
}

void upload(ombric_render::Renderer& r, const ombric_render::gpu::Device& device, const Design& design) {
  // Without a scene an empty one is still uploaded, so the design keeps mesh 0 and the planes keep
  // mesh 1.
  static const Scene EMPTY;
  const Scene& scene = design.scene ? *design.scene : EMPTY;
  std::vector<ombric_render::GpuMesh> meshes;
  std::vector<ombric_render::DrawItem> items;
  // Each mesh keeps the origin it was built about; the renderer places it from there, so both items take the
  // identity and the planes stay at the model origin.
  meshes.push_back(r.gpu_mesh(device, scene));
  ombric_render::DrawItem design_item;
  design_item.mesh = 0;
  design_item.transform = IDENTITY;
  design_item.clip = 1;
  design_item.ghost = design.ghosted ? 1 : 0;
  items.push_back(design_item);
  if (!design.planes.empty() || !design.datums.empty()) {
    meshes.push_back(r.gpu_mesh(device, plane_mesh(design.planes, design.datums)));
    ombric_render::DrawItem planes_item;
    planes_item.mesh = 1;
    planes_item.transform = IDENTITY;
    // The planes are numbered after the design's own faces and edges: with 10 face ranges in the
    // scene, the first plane starts at 10.
    planes_item.face_base = static_cast<std::uint32_t>(scene.face_ranges.size());
    planes_item.edge_base = static_cast<std::uint32_t>(scene.edge_ranges.size());
    // Drawn flat in the palette's reference colours.
    planes_item.layer = 1;
    items.push_back(planes_item);
  }
  r.meshes = std::move(meshes);
  r.origin = scene.origin;
  r.set_instances(device, std::move(items));
  // The previews are placed relative to the renderer's origin, which may have moved.
  r.write_mesh_slots(device);
}

void upload_preview(ombric_render::Renderer& r, const ombric_render::gpu::Device& device, const Preview* preview) {
  // Both slots and the flag are reset first, so a null preview clears whatever was shown before.
  r.previews = {};
  r.preview_removes = false;
  if (preview != nullptr) {
    // Slot 0 is filled for any preview that is not null. The second scene goes to slot 1 beside
    // the first, or to slot 0 with preview_removes set when it alone has triangles.
    if (has_triangles(preview->first)) {
      r.previews[0] = r.gpu_mesh(device, preview->first);
      if (has_triangles(preview->second)) r.previews[1] = r.gpu_mesh(device, preview->second);
    } else if (has_triangles(preview->second)) {
      r.previews[0] = r.gpu_mesh(device, preview->second);
      r.preview_removes = true;
    } else {
      r.previews[0] = r.gpu_mesh(device, preview->first);
    }
  }
  r.write_mesh_slots(device);
}

// The id, corners and opacity are set in every case. Missing bytes, an unreadable header, a size
// over the budget or a failed decode return the picture without pixels.
ombric_render::PlanePicture picture_for(const PictureRecord& record, std::uint32_t max_side, std::uint64_t budget) {
  ombric_render::PlanePicture p;
  p.id = record.id;
  p.corners = record.corners;
  p.opacity = record.opacity;
  if (!record.bytes) return p;
  // The size from the header first: a picture over the budget is never decoded.
  const auto size = ombric_core::picture::header(*record.bytes);
  // The width is widened to 64 bits before the product, as 70000 by 70000 would not fit in 32. A
  // picture of exactly the budget passes.
  if (!size || std::uint64_t{size->width} * size->height > budget) return p;
  auto decoded = ombric_core::picture::decode(*record.bytes);
  if (!decoded || decoded->width == 0 || decoded->height == 0) return p;
  sketch::draw::Fitted fitted = sketch::draw::fit_side(decoded->width, decoded->height, decoded->rgba, max_side);
  p.width = fitted.width;
  p.height = fitted.height;
  // When the fitted result only borrows, the decoded buffer itself is moved out; otherwise the
  // fitted result holds its own vector. Neither way copies the pixels.
  if (fitted.borrowed()) {
    p.pixels = std::move(decoded->rgba);
  } else {
    p.pixels = std::move(std::get<std::vector<std::uint8_t>>(fitted.pixels));
  }
  return p;
}

}  // namespace tarnel_fe::viewport::gpu
