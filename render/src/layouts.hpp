// The renderer's bind group layouts, shared by the renderer and its targets.
#pragma once

#include <cstdint>
#include <utility>

#include "ombric_render/gpu.hpp"

namespace ombric_render::layouts {

gpu::BindGroupLayout uniform();
gpu::BindGroupLayout instance();
gpu::BindGroupLayout outline();
gpu::BindGroupLayout encode();
gpu::BindGroupLayout picture();

// A bind group of one whole uniform buffer at binding 0.
gpu::BindGroup uniform_group(const gpu::Device& device, const gpu::BindGroupLayout& layout, const gpu::Buffer& buffer);

// The buffer "instances" of `slots` slots `stride` bytes apart, and its bind group of one item at a dynamic offset.
std::pair<gpu::Buffer, gpu::BindGroup> instance_slots(const gpu::Device& device, const gpu::BindGroupLayout& layout,
                                                      std::uint32_t slots, std::uint32_t stride);

}  // namespace ombric_render::layouts
