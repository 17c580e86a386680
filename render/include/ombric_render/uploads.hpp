// What the renderer holds of the content to draw: uploaded scenes with their pick ids, placed draw items,
// coloured line sets and pictures on planes.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cadkernel/math.hpp"
#include "ombric_render/gpu.hpp"
#include "ombric_render/style.hpp"

namespace ombric_render {

// Id bits of faces and edges; the low 30 bits are the ordinal counted from 1.
inline constexpr std::uint32_t FACE_BIT = 0x40000000u;
inline constexpr std::uint32_t EDGE_BIT = 0x80000000u;
inline constexpr std::uint32_t FACE_VERTEX_SIZE = 40;
inline constexpr std::uint32_t EDGE_VERTEX_SIZE = 16;
inline constexpr std::uint32_t PICTURE_VERTEX_SIZE = 24;

struct ItemSpan;

// A vertex buffer and its vertex count; with an index buffer, the count is of its indices and vertex i of the
// spans drawn is the vertex index i names.
struct VertexBuf {
  gpu::Buffer buffer;
  std::uint32_t count = 0;
  std::optional<gpu::Buffer> indices;

  // Binds the buffers.
  void bind(gpu::RenderPass& pass) const;
  // Draws vertices [first, end) of the bound buffers.
  void draw_range(gpu::RenderPass& pass, std::uint32_t first, std::uint32_t end) const;

  // Binds the buffer, when present, and draws the spans of item `item` in list order; empty spans and spans
  // past the buffer's end are skipped.
  static void draw(const std::optional<VertexBuf>& buffer, gpu::RenderPass& pass, std::span<const ItemSpan> spans,
                   std::uint64_t item);
};

// A span of vertices and the box of their positions; an empty span keeps the inverted infinite box.
struct SpanBox {
  std::uint32_t first = 0;
  std::uint32_t end = 0;
  std::array<float, 3> min{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::infinity()};
  std::array<float, 3> max{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity()};
};

// One uploaded scene.
struct GpuMesh {
  // The scene's origin: vertex positions are relative to it.
  cadkernel::math::Vec3 origin;
  std::vector<SpanBox> face_spans;
  std::vector<SpanBox> edge_spans;
  // "faces"; none without triangles.
  std::optional<VertexBuf> faces;
  // "edges"; none without edge points.
  std::optional<VertexBuf> edges;
};

// One placed mesh.
struct DrawItem {
  // Linear RGB: the whole instance in this colour.
  std::optional<std::array<float, 3>> tint;
  // Index into the renderer's meshes; past the end makes the item invisible.
  std::uint64_t mesh = 0;
  // Column-major placement in model space.
  std::array<double, 16> transform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::uint32_t face_base = 0;
  std::uint32_t edge_base = 0;
  // 1: the section cuts this instance.
  std::uint8_t clip = 0;
  // 0 a normal solid, 1 a reference drawn as a flat overlay and never picked.
  std::uint8_t layer = 0;
  // 1: drawn ghosted.
  std::uint8_t ghost = 0;
};

struct LineSegment {
  std::array<double, 3> a{};
  std::array<double, 3> b{};
};

struct LineGroup {
  // Linear RGBA.
  Rgbaf colour{};
  std::vector<LineSegment> segments;
};

// An uploaded line group: its style and, with segments, its vertices.
struct LineSet {
  gpu::Buffer style_buffer;
  gpu::BindGroup style;
  std::optional<VertexBuf> lines;
};

// A picture on a plane: corners c0..c3 take the image's bottom-left, bottom-right, top-right and top-left.
struct PlanePicture {
  std::string id;
  // sRGB RGBA rows from the image's top row.
  std::optional<std::vector<std::uint8_t>> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::array<std::array<double, 3>, 4> corners{};
  float opacity = 1.0f;
};

struct PictureTexture {
  gpu::Texture texture;
  gpu::BindGroup group;
};

struct PictureQuad {
  std::string id;
  VertexBuf quad;
};

// The sRGB-edge rule of a tinted part: its edge colour (linear RGB), a Lab lightness step away from the tint.
std::array<float, 3> tint_edge_colour(const std::array<float, 3>& tint);

// Slots an instance buffer needs for n items (the identity slot included) starting from `capacity`.
std::uint32_t instance_slots_for(std::size_t n, std::uint32_t capacity);

}  // namespace ombric_render
