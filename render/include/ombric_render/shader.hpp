// The viewport shader's interface: its uniform blocks as the GPU reads them (std140) and its module.
#pragma once

#include <array>
#include <cstdint>

#include "ombric_render/gpu.hpp"
#include "ombric_render/style.hpp"

namespace ombric_render {

using Mat4f = std::array<float, 16>;

// The main uniform block (group 0, binding 0).
struct Uniforms {
  // Origin-relative positions to clip space.
  Mat4f view_proj{};
  // World-to-view rotation, for normals.
  Mat4f view_rot{};
  Rgbaf bg_top{};
  Rgbaf bg_bottom{};
  Rgbaf edge_color{};
  // Ambient, key weight, highlight strength, highlight exponent.
  Rgbaf light{};
  // Towards the key light, view space.
  Rgbaf key_dir{};
  // Towards the fill light, view space; w its weight.
  Rgbaf fill_dir{};
  // Section planes (n, w) relative to the origin.
  std::array<Rgbaf, 3> clip{};
  // Active planes, cap stripe period in pixels, cut outline width in derivatives, cap shade.
  Rgbaf clip_info{};
  // Removed-material hatch pitch and line width in physical pixels.
  Rgbaf hatch{};
  // Sky weight, rim weight, rim exponent.
  Rgbaf kit{};
  Rgbaf up_dir{};
  // Ghost colour and its light share.
  Rgbaf ghost{};
  Rgbaf ghost_edge{};
};
static_assert(sizeof(Uniforms) == 368);

// One instance slot (group 1, binding 0, dynamic offset).
struct Item {
  Mat4f model{};
  Mat4f rot{};
  std::uint32_t face_base = 0;
  std::uint32_t edge_base = 0;
  // 1: the section cuts this instance.
  std::uint32_t clip = 0;
  // 1: ghosted.
  std::uint32_t ghost = 0;
  // RGB, and w = 1 to draw the instance in that colour.
  Rgbaf tint{};
  // The edge colour the tint gives, and w = 1 to use it.
  Rgbaf edge{};

  // Slot 0: no placement, cut by the section. The grid and lines draw through it.
  static Item identity();
};
static_assert(sizeof(Item) == 176);

// Role outlines of one target (group 3, binding 1).
struct Outline {
  std::array<Rgbaf, 7> rail{};
  std::array<Rgbaf, 7> rail_outer{};
  std::array<Rgbaf, 7> dash{};
  // Inner tone's half width, outer tone's reach (physical pixels).
  Rgbaf px{};
  // A picked edge's band: where hover's rails start, selection's inner and outer reach.
  Rgbaf band{};
};
static_assert(sizeof(Outline) == 368);

// The module "shader.wgsl": the GLSL text of every entry point with its binding table.
gpu::ShaderModule viewport_shader();

}  // namespace ombric_render
