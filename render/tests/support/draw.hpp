// Drawing hand-made vertex buffers through the renderer's pipelines, one pass at a time.
#pragma once

#include <optional>
#include <vector>

#include "support/gl.hpp"

namespace ombric_render::gltest {

struct Draw {
  PipelineId pipeline = PipelineId::Faces;
  // Face or edge vertices (one of them).
  std::vector<FaceVertex> faces{};
  std::vector<EdgeVertex> edges{};
  std::uint32_t slot = 1;
  // Group 2.
  const gpu::BindGroup* style = nullptr;
  // Group 0; the main uniform block when null.
  const gpu::BindGroup* uniforms = nullptr;
};

// Writes the uniforms for the camera, then draws the background and each draw into the main pass of t, and
// reads "viewport color" back.
Picture frame(const Target& t, const ombric_core::camera::Camera& camera, const std::vector<Draw>& draws);

// Draws into "pick ids" (cleared to 0) with "pick depth".
void id_pass(const Target& t, const ombric_core::camera::Camera& camera, const std::vector<Draw>& draws);

// A single-sampled pass over `color` (cleared to zeros when `clear`, else loaded), with `depth` cleared to 1
// when given.
gpu::RenderPass single_pass(const char* label, const gpu::Texture& color, bool clear,
                            const gpu::Texture* depth = nullptr);

void record(gpu::RenderPass& pass, const Draw& d, std::vector<gpu::Buffer>& keep);

}  // namespace ombric_render::gltest
