// Offscreen pictures on the GPU: one connection per process, a target and renderer per picture, the
// rendered image read back with the sketches and marks drawn over it, and what lies under a pixel.
#include <cmath>
#include <cstring>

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

const rgpu::Device*& handed_device() {
  static const rgpu::Device* device = nullptr;
  return device;
}

// A picture's target and renderer, its scene drawn once.
struct Rendered {
  ombric_render::Target target;
  ombric_render::Renderer renderer;
};

std::expected<Rendered, std::string> render_view(const View& view, const rgpu::Device& device) {
  static const ombric_core::scene::Scene kEmpty;
  const ombric_core::scene::Scene& scene = view.scene ? *view.scene : kEmpty;
  Rendered out{ombric_render::Target::with_ui_view(device, view.width, view.height, ombric_render::UiView::of(device)),
               ombric_render::Renderer::new_(device)};
  ombric_render::DrawItem item;
  item.mesh = 0;
  item.clip = view.sections.empty() ? 0 : 1;
  out.renderer.upload_instanced(device, device, std::span(&scene, 1), {item}, scene.origin);
  if (!view.sections.empty()) {
    ombric_render::Section section;
    for (const auto& [a, b, c, d] : view.sections) {
      const double length = std::sqrt(a * a + b * b + c * c);
      if (!(length > 0) || !std::isfinite(length)) continue;
      section.planes.push_back(ombric_render::SectionPlane{{a / length, b / length, c / length}, d / length});
    }
    out.renderer.section = std::move(section);
  }
  // The items light what the viewport's selection would.
  std::vector<ombric_render::RoleEntry> roles;
  if (!view.highlighted.empty() && view.part && view.scene) {
    viewport::gpu::Design design;
    design.camera = view.camera;
    design.scene = view.scene;
    design.part = view.part.get();
    std::vector<Vec3> points;
    const auto lights = design.light(view.highlighted, points);
    ombric_render::RoleSpans spans;
    const auto put = [](const std::vector<viewport::gpu::Lit>& from, std::vector<ombric_render::ItemSpan>& to) {
      for (const auto& lit : from) {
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
  if (handed_device() != nullptr) return handed_device();
  // Made once and never ended: ending a Mesa context leaks a driver block, and pictures come at any time.
  static const rgpu::Device* made = [] () -> const rgpu::Device* {
    auto device = rgpu::Device::new_();
    if (!device) return nullptr;
    return new rgpu::Device(std::move(*device));
  }();
  return made;
}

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
  image.rgba.resize(static_cast<std::size_t>(w) * h * 4);
  draw_sketches(image, view.camera, view.sketches);
  draw_marks(image, view.camera, view.marks);
  return image;
}

std::expected<std::vector<std::uint8_t>, std::string> png(const View& view) {
  auto image = drawn(view);
  if (!image) return std::unexpected(std::move(image.error()));
  return ombric_core::png::encode_rgba(image->width, image->height, image->rgba);
}

std::expected<std::optional<Under>, std::string> at(const View& view, std::uint32_t x, std::uint32_t y) {
  const auto* device = gpu::connection();
  if (device == nullptr) return std::unexpected(std::string(kNoGpu));
  auto rendered = render_view(view, *device);
  if (!rendered) return std::unexpected(std::move(rendered.error()));
  const auto pick = rendered->renderer.pick_ids(*device, *device, rendered->target, view.camera, x, y, 3, true);
  if (!view.scene || pick.number == 0) return std::optional<Under>{};
  const auto& mesh = view.scene->mesh;
  const std::size_t index = pick.number - 1;
  if (pick.kind == ombric_render::Pick::Kind::Face && index < mesh.faces.size() && mesh.faces[index].face) {
    return std::optional<Under>(*mesh.faces[index].face);
  }
  if (pick.kind == ombric_render::Pick::Kind::Edge && index < mesh.edges.size() && mesh.edges[index].edge) {
    return std::optional<Under>(*mesh.edges[index].edge);
  }
  return std::optional<Under>{};
}

}  // namespace tarnel_fe::engine::shot
