// GL helpers shared by the device and its render passes.
#pragma once

#include <GL/glcorearb.h>

#include <cstdint>

#include "ombric_render/gpu.hpp"

namespace ombric_render::gpu::detail {

struct GlFormat {
  GLenum internal;
  GLenum format;
  GLenum type;
};

GlFormat gl_format(Format f);
std::uint32_t texture_target(std::uint32_t samples);
// Attaches a view to the bound framebuffer.
void attach(std::uint32_t attachment, const TextureView& v);
void delete_framebuffer(std::uint32_t n);
// Counts a pass begun in the device's `image_changes`, unless none of its attachments can be sampled.
void note_pass(Device::State& s, const PassDesc& d);

// GL binding point and texture unit of bind group g, binding b.
inline GLuint slot(std::uint32_t group, std::uint32_t binding) { return group * 4 + binding; }

}  // namespace ombric_render::gpu::detail
