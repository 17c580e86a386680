// Reading rendered pixels back without stalling, and the pick cache: id-texture regions keyed by the view
// they were drawn for.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "ombric_core/camera.hpp"
#include "ombric_render/gpu.hpp"

namespace ombric_render {

// A texture region being copied into the buffer "readback".
struct Readback {
  gpu::Buffer buffer;
  gpu::Fence fence;
  // Set once the copy has finished and the buffer mapped.
  std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
  std::uint32_t texel_size = 0;
  std::uint32_t row_bytes = 0;
  // `row_bytes` rounded up to a multiple of 256.
  std::uint32_t padded_row_bytes = 0;
  std::uint32_t height = 0;
  // The mapped buffer.
  std::optional<std::vector<std::byte>> mapped;

  // Blocks (about one second at most) for the copy; the region's bytes without row padding, or zeros when they
  // are not available.
  std::vector<std::byte> wait(const gpu::Device& device);
  // The region's bytes without row padding; none before the buffer is mapped.
  std::optional<std::vector<std::byte>> bytes() const;
  // Polls the copy (timeout 0 for a poll) and maps the buffer once it has finished; true when it has.
  bool poll(const gpu::Device& device, std::uint64_t timeout_ns);
};

// Copies a region of a single-sampled colour texture into a new readback buffer.
Readback request_region(const gpu::Device& device, const gpu::Device& queue, const gpu::Texture& texture,
                        std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height);

// The first four bytes of every texel, little-endian; nothing for texels under 4 bytes.
std::vector<std::uint32_t> ids_of(std::span<const std::byte> bytes, std::uint32_t texel_size);

// What an id region was drawn for.
struct PickKey {
  ombric_core::camera::Camera camera;
  std::uint64_t generation = 0;
  std::uint8_t style = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PickKey&, const PickKey&) = default;
};

struct Block {
  PickKey key;
  // [x0, x1) × [y0, y1).
  std::uint32_t x0 = 0;
  std::uint32_t y0 = 0;
  std::uint32_t x1 = 0;
  std::uint32_t y1 = 0;

  // Same key, and the region holds [lx, hx) × [ly, hy).
  bool covers(const PickKey& k, std::uint32_t lx, std::uint32_t ly, std::uint32_t hx, std::uint32_t hy) const;
};

struct DoneBlock {
  Block block;
  // One per pixel of the region, row by row.
  std::vector<std::uint32_t> ids;
};

struct PendingBlock {
  Block block;
  Readback readback;
};

struct PickCache {
  std::optional<DoneBlock> done;
  std::optional<PendingBlock> pending;
  // Single owner: a nested borrow is a program fault.
  bool borrowed = false;
};

struct Pick {
  enum class Kind : std::uint8_t { Face, Edge, Nothing, NotReady };
  Kind kind = Kind::Nothing;
  std::uint32_t number = 0;
  friend bool operator==(Pick, Pick) = default;
};

struct BoxHit {
  bool edge = false;
  std::uint32_t number = 0;
  friend bool operator==(BoxHit, BoxHit) = default;
};

// The id as a face or edge number; `Nothing` for empty or malformed ids.
Pick decode_id(std::uint32_t id);

// The id-pass window along one axis of `size` pixels for the range [low, high).
struct Span1 {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};
Span1 pick_window(std::uint32_t low, std::uint32_t high, std::uint32_t size);

}  // namespace ombric_render
