// The renderer's bind group layouts, shared by the renderer and its targets.
#pragma once

#include "ombric_render/gpu.hpp"

namespace ombric_render::layouts {

gpu::BindGroupLayout uniform();
gpu::BindGroupLayout instance();
gpu::BindGroupLayout outline();
gpu::BindGroupLayout encode();
gpu::BindGroupLayout picture();

// A bind group of one whole uniform buffer at binding 0.
gpu::BindGroup uniform_group(const gpu::Device& device, const gpu::BindGroupLayout& layout, const gpu::Buffer& buffer);

}  // namespace ombric_render::layouts
