// Test drawing helpers.
#include "support/draw.hpp"

namespace ombric_render::gltest {

// Hand-made vertices are uploaded and drawn through the shared renderer, for a colour picture or
// for pick ids. Both kinds of frame write the camera uniforms first, then open a pass and record
// each draw into it. The vertex buffers go into a list that the caller declares before the pass,
// so they are destroyed after it.
void record(gpu::RenderPass& pass, const Draw& d, std::vector<gpu::Buffer>& keep) {
  const Renderer& r = renderer();
  pass.set_pipeline(r.pipelines[d.pipeline]);
  pass.set_bind_group(0, d.uniforms != nullptr ? *d.uniforms : r.uniforms.group);
  // Byte offset of the item in the shared instance buffer: slot 1 starts one stride in, past slot
  // 0.
  const std::uint32_t offset = d.slot * r.instance_stride;
  pass.set_bind_group(1, r.instances_group, std::span(&offset, 1));
  if (d.style != nullptr) pass.set_bind_group(2, *d.style);
  // Faces win when both lists are filled; the edges are then ignored.
  if (!d.faces.empty()) {
    keep.push_back(vertices(std::span<const FaceVertex>(d.faces)));
  } else {
    keep.push_back(vertices(std::span<const EdgeVertex>(d.edges)));
  }
  pass.set_vertex_buffer(keep.back());
  pass.draw(static_cast<std::uint32_t>(d.faces.empty() ? d.edges.size() : d.faces.size()));
}

Picture frame(const Target& t, const ombric_core::camera::Camera& camera, const std::vector<Draw>& draws) {
  const Renderer& r = renderer();
  r.write_uniforms(device(), camera);
  std::vector<gpu::Buffer> keep;
  {
    // The inner scope destroys the pass before the resolved colour is read below.
    gpu::RenderPass pass = main_pass(t);
    pass.set_pipeline(r.pipelines[PipelineId::Background]);
    pass.set_bind_group(0, r.uniforms.group);
    pass.draw(3);
    for (const Draw& d : draws) record(pass, d, keep);
  }
  return read(t.color);
}

gpu::RenderPass single_pass(const char* label, const gpu::Texture& color, bool clear, const gpu::Texture* depth) {
  gpu::PassDesc d;
  d.label = label;
  d.color = {color.view(), std::nullopt, std::nullopt};
  if (clear) d.color.clear = std::array<double, 4>{0, 0, 0, 0};
  if (depth != nullptr) d.depth = gpu::DepthAttachment{depth->view(), 1.0f};
  return device().begin_pass(d);
}

void id_pass(const Target& t, const ombric_core::camera::Camera& camera, const std::vector<Draw>& draws) {
  renderer().write_uniforms(device(), camera);
  std::vector<gpu::Buffer> keep;
  gpu::RenderPass pass = single_pass("ids", t.pick_ids, true, &t.pick_depth);
  for (const Draw& dr : draws) record(pass, dr, keep);
}

}  // namespace ombric_render::gltest
