// The test program's one debug GL context (its error messages fail the running test; never terminated, as
// terminating it leaks a driver block), a shared renderer, hand-made vertex buffers and picture readback.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "ombric_core/camera.hpp"
#include "ombric_core/tokens.hpp"
#include "ombric_render/gpu.hpp"
#include "ombric_render/renderer.hpp"

namespace ombric_render::gltest {

const gpu::Device& device();
// One renderer for the program; a test that changes its settings puts them back.
Renderer& renderer();

struct FaceVertex {
  std::array<float, 3> position;
  std::array<float, 3> normal;
  std::array<float, 3> color;
  std::uint32_t id;
};
static_assert(sizeof(FaceVertex) == 40);

struct EdgeVertex {
  std::array<float, 3> position;
  std::uint32_t id;
};
static_assert(sizeof(EdgeVertex) == 16);

template <class V>
gpu::Buffer vertices(std::span<const V> vs) {
  return device().create_buffer("test vertices", vs.size_bytes(), gpu::USAGE_VERTEX | gpu::USAGE_COPY_DST,
                                std::as_bytes(vs));
}

// Two triangles over x0..x1 × z0..z1 at depth y, counter-clockwise seen from the front view (or clockwise when
// `back`), one normal, colour and id for all six corners.
std::vector<FaceVertex> quad(float x0, float z0, float x1, float z1, float y, std::array<float, 3> normal,
                             std::array<float, 3> color, std::uint32_t id = 0, bool back = false);

// Identity placement with the given section flag.
Item identity_item(std::uint32_t clip = 0);
// Writes instance slot i of the shared renderer.
void write_item(std::uint32_t slot, const Item& item);

// Front view, orthographic, one model unit per pixel, centred on the origin: model (x, 0, z) is at pixel
// (w/2 + x, h/2 − z).
ombric_core::camera::Camera front_camera(std::uint32_t w, std::uint32_t h);

// The main pass of a frame: 4-sample colour cleared to black and resolved into "viewport color", depth
// cleared to 1.
gpu::RenderPass main_pass(const Target& t);

struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;

  ombric_core::tokens::Rgba8 at(std::uint32_t x, std::uint32_t y) const;
};

Picture read(const gpu::Texture& t);

// |a − b| ≤ tol per colour channel (alpha too).
bool near(ombric_core::tokens::Rgba8 a, ombric_core::tokens::Rgba8 b, int tol);

// The vertices a buffer draws, one per drawn vertex (through its indices when it has them), `vertex_size`
// bytes each.
std::vector<std::byte> drawn_vertices(const VertexBuf& b, std::size_t vertex_size);

// The sRGB byte colour as the vertex colour the GPU takes.
std::array<float, 3> linear3(ombric_core::tokens::Rgba8 c);

}  // namespace ombric_render::gltest

namespace ombric_core::tokens {
void PrintTo(const Rgba8& c, std::ostream* os);
}
