// Offscreen pictures on the GPU: one connection per process, a target and renderer per picture, the
// rendered image read back with the sketches and marks drawn over it, and what lies under a pixel.
#include <cmath>
#include <cstring>

#include "ombric_core/assembly_doc.hpp"
#include "ombric_core/png.hpp"
#include "ombric_core/scene.hpp"
#include "ombric_render/gpu.hpp"
#include "ombric_render/picking.hpp"
#include "ombric_render/renderer.hpp"
#include "tarnel_fe/engine/shot.hpp"
#include "tarnel_fe/viewport/gpu.hpp"

namespace tarnel_fe::engine::shot {

namespace {

namespace rgpu = ombric_render::gpu;

// Renders a view into an offscreen target and answers with pixels, PNG bytes, or the identity of
// what lies at a pixel. drawn, at and asm_at each take the device from gpu::connection and pass it
// to render_view, which builds a fresh target and renderer; the caller then reads the colours back
// or picks from the same target. png only encodes what drawn returns. The device is the one thing
// shared between calls, and a pointer handed in through use wins over the device made here.
// Without a device they answer with the kNoGpu error.
const rgpu::Device*& handed_device() {
  static const rgpu::Device* device = nullptr;
  return device;
}

// The assembly's items as the renderer places them: an item's matrix starts from its mesh's own origin,
// which the renderer adds back.
std::vector<ombric_render::DrawItem> assembly_items(const ombric_core::assembly_doc::AssemblyScene& scene,
                                                    std::uint8_t clip) {
  std::vector<ombric_render::DrawItem> out;
  out.reserve(scene.items.size());
  for (const auto& item : scene.items) {
    ombric_render::DrawItem drawn;
    drawn.tint = item.color;
    drawn.mesh = item.mesh;
    drawn.transform = item.matrix;
    // An item whose mesh index is out of range keeps its matrix unchanged and is still passed on.
    if (item.mesh < scene.meshes.size()) {
      const Vec3 o = scene.meshes[item.mesh].origin;
      const auto& m = item.matrix;
      // Entries 12 to 14 hold the translation of a column-major matrix, so the origin is taken
      // through the linear part before it is subtracted. With no rotation, a translation of 5 in x
      // and a mesh origin of 2 leave 3, and the origin added later brings it to 5 again.
      for (int r = 0; r < 3; ++r) drawn.transform[12 + r] = m[12 + r] - (m[r] * o.x + m[4 + r] * o.y + m[8 + r] * o.z);
    }
    drawn.face_base = item.face_base;
    drawn.edge_base = item.edge_base;
    drawn.clip = clip;
    drawn.ghost = item.style == 1 ? 1 : 0;
    out.push_back(drawn);
  }
  return out;
}

// A picture's target and renderer, its scene drawn once.
struct Rendered {
  ombric_render::Target target;
  ombric_render::Renderer renderer;
};

std::expected<Rendered, std::string> render_view(const View& view, const rgpu::Device& device) {
  // A view with no scene draws this empty one, so it still yields a picture instead of an error.
  static const ombric_core::scene::Scene kEmpty;
  const ombric_core::scene::Scene& scene = view.scene ? *view.scene : kEmpty;
  Rendered out{ombric_render::Target::with_ui_view(device, view.width, view.height, ombric_render::UiView::of(device)),
               ombric_render::Renderer::new_(device)};
  const std::uint8_t clip = view.sections.empty() ? 0 : 1;
  if (view.assembly) {
    out.renderer.upload_instanced(device, device, view.assembly->meshes, assembly_items(*view.assembly, clip),
                                  view.assembly->centre);
  } else {
    // A part is a single item on mesh 0, and the scene's own origin serves as the centre.
    ombric_render::DrawItem item;
    item.mesh = 0;
    item.clip = clip;
    out.renderer.upload_instanced(device, device, std::span(&scene, 1), {item}, scene.origin);
  }
  if (!view.sections.empty()) {
    ombric_render::Section section;
    for (const auto& [a, b, c, d] : view.sections) {
      const double length = std::sqrt(a * a + b * b + c * c);
      // A normal of zero length gives no direction to cut along, and the negated comparison also
      // catches NaN. Such a plane is skipped and the others still cut.
      if (!(length > 0) || !std::isfinite(length)) continue;
      // The offset is divided along with the normal, which leaves the plane where it was: (0, 0,
      // 2, 10) becomes (0, 0, 1) with 5.
      section.planes.push_back(ombric_render::SectionPlane{{a / length, b / length, c / length}, d / length});
    }
    out.renderer.section = std::move(section);
  }
  // The items light what the viewport's selection would.
  std::vector<ombric_render::RoleEntry> roles;
  // Highlights are worked out for a part with a scene only; an assembly is drawn without them.
  if (!view.highlighted.empty() && view.part && view.scene && !view.assembly) {
    viewport::gpu::Design design;
    design.camera = view.camera;
    design.scene = view.scene;
    design.part = view.part.get();
    std::vector<Vec3> points;
    const auto lights = design.light(view.highlighted, points);
    ombric_render::RoleSpans spans;
    const auto put = [](const std::vector<viewport::gpu::Lit>& from, std::vector<ombric_render::ItemSpan>& to) {
      for (const auto& lit : from) {
        // Only mesh 0 was uploaded for a part, so spans of another scene have nothing to light,
        // and empty spans are dropped.
        if (lit.scene == 0 && lit.first < lit.end) to.push_back({lit.scene, lit.first, lit.end});
      }
    };
    put(lights.faces, spans.faces);
    put(lights.body_edges, spans.edges);
    put(lights.edges, spans.bands);
    roles.emplace_back(1, std::move(spans));
  }
  rgpu::CommandEncoder encoder(device);
  out.renderer.render_roles(device, encoder, out.target, view.camera, roles);
  return out;
}

}  // namespace

namespace gpu {

const rgpu::Device* connection() {
  // Asked on each call, so a device handed in late still takes over from one made earlier.
  if (handed_device() != nullptr) return handed_device();
  // Made once and never ended: ending a Mesa context leaks a driver block, and pictures come at any time.
  static const rgpu::Device* made = [] () -> const rgpu::Device* {
    auto device = rgpu::Device::new_();
    if (!device) return nullptr;
    return new rgpu::Device(std::move(*device));
  }();
  return made;
}

// Only the address is kept, so the device must stay alive for as long as pictures may be asked
// for.
void use(const rgpu::Device& device) { handed_device() = &device; }

}  // namespace gpu

std::expected<Image, std::string> drawn(const View& view) {
  const auto* device = gpu::connection();
  if (device == nullptr) return std::unexpected(std::string(kNoGpu));
  auto rendered = render_view(view, *device);
  if (!rendered) return std::unexpected(std::move(rendered.error()));
  const std::uint32_t w = rendered->target.width, h = rendered->target.height;
  auto readback = ombric_render::request_region(*device, *device, rendered->target.color, 0, 0, w, h);
  const auto bytes = readback.wait(*device);
  Image image{w, h, std::vector<std::uint8_t>(bytes.size())};
  std::memcpy(image.rgba.data(), bytes.data(), bytes.size());
  // Four bytes per pixel, so 200 by 100 gives 80000. The resize cuts off surplus bytes or fills up
  // with zeros, and the drawing below can rely on the full size.
  image.rgba.resize(static_cast<std::size_t>(w) * h * 4);
  // Sketches and marks go onto the copy read back, not onto the target, so picking never meets
  // them. Marks come second and cover sketches where they overlap.
  draw_sketches(image, view.camera, view.sketches);
  draw_marks(image, view.camera, view.marks);
  return image;
}

std::expected<std::vector<std::uint8_t>, std::string> png(const View& view) {
  auto image = drawn(view);
  if (!image) return std::unexpected(std::move(image.error()));
  return ombric_core::png::encode_rgba(image->width, image->height, image->rgba);
}

// An error means that no picture could be made; an empty optional means that nothing nameable was
// hit.
std::expected<std::optional<Under>, std::string> at(const View& view, std::uint32_t x, std::uint32_t y) {
  const auto* device = gpu::connection();
  if (device == nullptr) return std::unexpected(std::string(kNoGpu));
  auto rendered = render_view(view, *device);
  if (!rendered) return std::unexpected(std::move(rendered.error()));
  // The 3 lets something close to the pixel count as hit, which makes thin edges easier to reach;
  // asm_at passes 0.
  const auto pick = rendered->renderer.pick_ids(*device, *device, rendered->target, view.camera, x, y, 3, true);
  if (!view.scene || view.assembly || pick.number == 0) return std::optional<Under>{};
  const auto& mesh = view.scene->mesh;
  // Pick numbers start at one because zero stands for no hit, so number 1 is entry 0.
  const std::size_t index = pick.number - 1;
  if (pick.kind == ombric_render::Pick::Kind::Face && index < mesh.faces.size() && mesh.faces[index].face) {
    return std::optional<Under>(*mesh.faces[index].face);
  }
  if (pick.kind == ombric_render::Pick::Kind::Edge && index < mesh.edges.size() && mesh.edges[index].edge) {
    return std::optional<Under>(*mesh.edges[index].edge);
  }
  return std::optional<Under>{};
}

std::expected<std::optional<std::vector<std::uint64_t>>, std::string> asm_at(const View& view, std::uint32_t x,
                                                                            std::uint32_t y) {
  using Path = std::optional<std::vector<std::uint64_t>>;
  const auto* device = gpu::connection();
  if (device == nullptr) return std::unexpected(std::string(kNoGpu));
  // A view without an assembly is answered before the cost of rendering.
  if (!view.assembly) return Path{};
  auto rendered = render_view(view, *device);
  if (!rendered) return std::unexpected(std::move(rendered.error()));
  // Exactly what lies under the pixel: a neighbour's edge close by must not win.
  const auto pick = rendered->renderer.pick_ids(*device, *device, rendered->target, view.camera, x, y, 0, true);
  if (pick.number == 0) return Path{};
  const bool face = pick.kind == ombric_render::Pick::Kind::Face;
  if (!face && pick.kind != ombric_render::Pick::Kind::Edge) return Path{};
  const std::uint64_t index = pick.number - 1;
  const auto& scene = *view.assembly;
  for (const auto& item : scene.items) {
    if (item.mesh >= scene.meshes.size()) continue;
    const auto& mesh = scene.meshes[item.mesh];
    // Indices run on across the items, each owning a half-open range from its base. With a
    // face_base of 10 and 6 faces an item owns 10 to 15, so pick number 13, index 12, is its third
    // face.
    const std::uint64_t first = face ? item.face_base : item.edge_base;
    const std::uint64_t count = face ? mesh.face_ranges.size() : mesh.edge_ranges.size();
    if (index >= first && index < first + count) return Path(item.path);
  }
  return Path{};
}

}  // namespace tarnel_fe::engine::shot
