// Shared GL test context, renderer and picture helpers.
#include "support/gl.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/panic.hpp"

namespace ombric_render::gltest {

// Gives the tests one device and one renderer, each made on first use, and the small pieces built
// on them: geometry, placements, a camera, the main pass and readback. The renderer is built on
// the device, so asking for either is enough to start both in the right order. Both are shared
// state, so what a test writes into an instance slot stays there for the next one.
const gpu::Device& device() {
  // Made once and kept for the whole program.
  static const gpu::Device* d = [] {
    gpu::DeviceOptions o;
    o.debug = true;
    o.on_error = [](std::string_view m) { ADD_FAILURE() << "GL error: " << m; };
    auto made = gpu::Device::new_(std::move(o));
    if (!made) {
      std::fprintf(stderr, "no GL device: %s\n", made.error().c_str());
      // Without a device there is nothing to return a reference to, so the whole program stops
      // here instead of failing one test.
      std::abort();
    }
    return new gpu::Device(std::move(*made));
  }();
  return *d;
}

Renderer& renderer() {
  // Held by a pointer that is never deleted, so no destructor releases GL objects while the
  // program exits.
  static Renderer* r = new Renderer(Renderer::new_(device()));
  return *r;
}

std::vector<FaceVertex> quad(float x0, float z0, float x1, float z1, float y, std::array<float, 3> n,
                             std::array<float, 3> c, std::uint32_t id, bool back) {
  const std::array<float, 3> a{x0, y, z0}, b{x1, y, z0}, d{x1, y, z1}, e{x0, y, z1};
  std::vector<FaceVertex> out;
  auto tri = [&](std::array<float, 3> p, std::array<float, 3> q, std::array<float, 3> r) {
    // Swapping two corners reverses the winding but leaves the normal as given, so facing and
    // shading can be tested apart.
    if (back) std::swap(q, r);
    out.push_back({p, n, c, id});
    out.push_back({q, n, c, id});
    out.push_back({r, n, c, id});
  };
  tri(a, b, d);
  tri(a, d, e);
  return out;
}

Item identity_item(std::uint32_t clip) {
  Item it;
  for (int i = 0; i < 4; ++i) {
    // Steps of 5 walk the diagonal of a 4×4 matrix: 0, 5, 10, 15.
    it.model[i * 5] = 1.0f;
    it.rot[i * 5] = 1.0f;
  }
  it.clip = clip;
  return it;
}

void write_item(std::uint32_t slot, const Item& item) {
  const Renderer& r = renderer();
  device().write_buffer(r.instances, std::uint64_t{slot} * r.instance_stride, std::as_bytes(std::span(&item, 1)));
}

ombric_core::camera::Camera front_camera(std::uint32_t w, std::uint32_t h) {
  ombric_core::camera::Camera c;
  c.set_view(ombric_core::camera::StandardView::Front);
  c.size_px = {double(w), double(h)};
  // The view is as many model units high as the picture has pixels, which makes one unit one
  // pixel.
  c.view_height = h;
  c.scene_centre = {0, 0, 0};
  c.scene_radius = 100.0;
  c.orthographic = true;
  return c;
}

gpu::RenderPass main_pass(const Target& t) {
  gpu::PassDesc d;
  d.label = "viewport";
  d.color = {t.msaa.view(), t.color.view(), std::array<double, 4>{0, 0, 0, 1}};
  d.depth = gpu::DepthAttachment{t.depth.view(), 1.0f};
  return device().begin_pass(d);
}

ombric_core::tokens::Rgba8 Picture::at(std::uint32_t x, std::uint32_t y) const {
  // Four bytes a pixel, row by row: at width 64, pixel (3, 2) starts at byte (2 × 64 + 3) × 4 =
  // 524. x and y must lie inside the picture.
  const std::size_t i = (std::size_t{y} * width + x) * 4;
  return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

Picture read(const gpu::Texture& t) {
  return {t.desc.width, t.desc.height, device().read_texture(t.view(), 0, 0, t.desc.width, t.desc.height)};
}

bool near(ombric_core::tokens::Rgba8 a, ombric_core::tokens::Rgba8 b, int tol) {
  return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol &&
         std::abs(a.a - b.a) <= tol;
}

std::vector<std::byte> drawn_vertices(const VertexBuf& b, std::size_t vertex_size) {
  const std::vector<std::byte> vs = device().read_buffer(b.buffer, 0, b.buffer.size);
  // Without indices the stored order is already the drawn order.
  if (!b.indices) return vs;
  const std::vector<std::byte> bytes = device().read_buffer(*b.indices, 0, b.indices->size);
  std::vector<std::byte> out;
  out.reserve(std::size_t{b.count} * vertex_size);
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    std::uint32_t k = 0;
    // Copied out because the bytes carry no alignment promise for a 32-bit read.
    std::memcpy(&k, bytes.data() + i, 4);
    if ((k + 1) * vertex_size > vs.size()) base::panic("index past the vertices");
    out.insert(out.end(), vs.begin() + std::ptrdiff_t(k * vertex_size), vs.begin() + std::ptrdiff_t((k + 1) * vertex_size));
  }
  return out;
}

std::array<float, 3> linear3(ombric_core::tokens::Rgba8 c) {
  using ombric_core::tokens::linear_of;
  return {float(linear_of(c.r)), float(linear_of(c.g)), float(linear_of(c.b))};
}

}  // namespace ombric_render::gltest

namespace ombric_core::tokens {
// Has to be in the namespace of Rgba8, where GoogleTest finds it by argument-dependent lookup.
void PrintTo(const Rgba8& c, std::ostream* os) {
  *os << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a) << ")";
}
}  // namespace ombric_core::tokens
