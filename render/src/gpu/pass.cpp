// Render passes on GL: a framebuffer per pass, pipeline state applied on set, vertex attributes specified
// lazily at the draw that needs them, the multisampled colour resolved by a blit at the end.
#include <GL/glcorearb.h>

#include <algorithm>

#include "base/panic.hpp"
#include "gl_detail.hpp"
#include "ombric_render/gpu.hpp"

namespace ombric_render::gpu {

// Builds a framebuffer from a pass description, clears it, issues draws through GL's global state,
// then resolves and deletes the framebuffer in end. set_pipeline, set_bind_group and set_scissor
// change GL at once, while the buffer setters only record names here. Each draw goes through
// attributes, which brings the vertex array in line with the recorded buffer, so a pipeline has to
// be set before the first draw. The attrs and index fields remember what was last specified, so
// that repeated draws skip that work.
struct RenderPass::State {
  PassDesc desc;
  GLuint fbo = 0;
  // Borrowed, not owned: the pipeline has to outlive the draws made with it.
  const Pipeline* pipeline = nullptr;
  GLuint vertex_buffer = 0;
  std::uint64_t vertex_offset = 0;
  // Size of the whole buffer, not of the part after vertex_offset; draw_indexed subtracts the
  // offset itself.
  std::uint64_t vertex_bytes = 0;
  GLuint index_buffer = 0;
  // The pipeline and buffer whose attributes the bound vertex array holds, and the index buffer it holds.
  const Pipeline* attrs_pipeline = nullptr;
  GLuint attrs_buffer = 0;
  std::uint64_t attrs_offset = 0;
  const Pipeline* index_pipeline = nullptr;
  GLuint attrs_index = 0;
  bool ended = false;
};

RenderPass::RenderPass(std::unique_ptr<State> s) : s_(std::move(s)) {}
// A moved-from pass holds a null state, which end tests for, so the framebuffer is deleted once,
// by the new owner.
RenderPass::RenderPass(RenderPass&&) noexcept = default;
RenderPass::~RenderPass() { end(); }

namespace {

// Unsigned integer attachments need glClearBufferuiv; clearing them with float values is undefined
// in GL.
bool is_integer(Format f) { return f == Format::R32Uint || f == Format::Rgba32Uint; }

// Leaves the pipeline's vertex array bound for the draw that follows. Each attribute pointer
// captures the buffer bound to GL_ARRAY_BUFFER at that moment, so the buffer is bound before the
// loop and can be unbound after it.
void apply_vertex_attrs(const Pipeline& p, GLuint buffer, std::uint64_t offset) {
  glBindVertexArray(p.vao.get());
  if (!p.desc.vertex) return;
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  const auto stride = static_cast<GLsizei>(p.desc.vertex->stride);
  for (const VertexAttr& a : p.desc.vertex->attrs) {
    // With a buffer bound, GL reads this pointer as a byte offset: a buffer offset of 256 and an
    // attribute offset of 12 give 268.
    const auto* at = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(offset + a.offset));
    glEnableVertexAttribArray(a.location);
    switch (a.kind) {
      case VertexKind::F32: glVertexAttribPointer(a.location, 1, GL_FLOAT, GL_FALSE, stride, at); break;
      case VertexKind::F32x2: glVertexAttribPointer(a.location, 2, GL_FLOAT, GL_FALSE, stride, at); break;
      case VertexKind::F32x3: glVertexAttribPointer(a.location, 3, GL_FLOAT, GL_FALSE, stride, at); break;
      case VertexKind::U32: glVertexAttribIPointer(a.location, 1, GL_UNSIGNED_INT, stride, at); break;
    }
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

}  // namespace

RenderPass Device::begin_pass(const PassDesc& d) const {
  detail::note_pass(*s_, d);
  auto s = std::make_unique<RenderPass::State>();
  // The pass keeps its own copy, since end still needs the colour view and the resolve target.
  s->desc = d;
  glGenFramebuffers(1, &s->fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, s->fbo);
  detail::attach(GL_COLOR_ATTACHMENT0, d.color.view);
  if (d.depth) detail::attach(GL_DEPTH_ATTACHMENT, d.depth->view);
  const GLenum draw_buffer = GL_COLOR_ATTACHMENT0;
  glDrawBuffers(1, &draw_buffer);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    report("render pass " + d.label + ": incomplete framebuffer");
  }
  // The viewport spans the whole attachment even with a clear region, so positions map the same
  // way whichever part is cleared.
  glViewport(0, 0, static_cast<GLsizei>(d.color.view.width), static_cast<GLsizei>(d.color.view.height));
  // Clears ignore the write masks of the previous pipeline, and the scissor unless a clear region is given.
  if (d.clear_region) {
    const Region& c = *d.clear_region;
    glEnable(GL_SCISSOR_TEST);
    glScissor(static_cast<GLint>(c.x), static_cast<GLint>(c.y), static_cast<GLsizei>(c.width),
              static_cast<GLsizei>(c.height));
  } else {
    glDisable(GL_SCISSOR_TEST);
  }
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  if (d.color.clear) {
    const auto& c = *d.color.clear;
    if (is_integer(d.color.view.format)) {
      // The clear values are doubles and are cast, so 5.0 clears to 5; each has to lie within the
      // range of a 32-bit unsigned integer.
      const GLuint v[4] = {static_cast<GLuint>(c[0]), static_cast<GLuint>(c[1]), static_cast<GLuint>(c[2]),
                           static_cast<GLuint>(c[3])};
      glClearBufferuiv(GL_COLOR, 0, v);
    } else {
      const GLfloat v[4] = {static_cast<GLfloat>(c[0]), static_cast<GLfloat>(c[1]), static_cast<GLfloat>(c[2]),
                            static_cast<GLfloat>(c[3])};
      glClearBufferfv(GL_COLOR, 0, v);
    }
  }
  if (d.depth && d.depth->clear) glClearBufferfv(GL_DEPTH, 0, &*d.depth->clear);
  // The clear region bounds the clears alone; a caller that wants its draws bounded too calls
  // set_scissor afterwards.
  glDisable(GL_SCISSOR_TEST);
  return RenderPass(std::move(s));
}

RenderPass CommandEncoder::begin_pass(const PassDesc& d) {
  passes_.push_back(d.label);
  return device_->begin_pass(d);
}

// GL state outlives the pipeline that set it, so each feature is switched explicitly on or off
// here, and nothing leaks in from the pipeline before.
void RenderPass::set_pipeline(const Pipeline& p) {
  s_->pipeline = &p;
  const PipelineDesc& d = p.desc;
  glBindFramebuffer(GL_FRAMEBUFFER, s_->fbo);
  glUseProgram(p.program.get());
  // Depth testing needs both a pipeline that asks for it and a pass with a depth attachment;
  // otherwise test, writes and bias are all turned off.
  if (d.depth && s_->desc.depth) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(d.depth->compare == Compare::Always ? GL_ALWAYS : GL_LEQUAL);
    glDepthMask(d.depth->write ? GL_TRUE : GL_FALSE);
    if (d.depth->bias != 0.0f || d.depth->bias_slope != 0.0f) {
      glEnable(GL_POLYGON_OFFSET_FILL);
      glEnable(GL_POLYGON_OFFSET_LINE);
      // GL takes the slope factor first and the constant units second.
      glPolygonOffset(d.depth->bias_slope, d.depth->bias);
    } else {
      glDisable(GL_POLYGON_OFFSET_FILL);
      glDisable(GL_POLYGON_OFFSET_LINE);
    }
  } else {
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_POLYGON_OFFSET_LINE);
  }
  if (d.blend_alpha) {
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Colour is weighted by source alpha, while alpha accumulates: source alpha 0.5 over
    // destination alpha 0.5 gives 0.5 + 0.5 * 0.5 = 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisable(GL_BLEND);
  }
  // Toggled only where the conversion changes: the faces turn it off once and the next pipeline back on.
  if (d.writes_encoded) {
    glDisable(GL_FRAMEBUFFER_SRGB);
  } else {
    glEnable(GL_FRAMEBUFFER_SRGB);
  }
  glColorMask((d.writes & WRITE_RED) != 0, (d.writes & WRITE_GREEN) != 0, (d.writes & WRITE_BLUE) != 0,
              (d.writes & WRITE_ALPHA) != 0);
  // Bound here as well because attributes skips the binding when the pipeline has no vertex layout
  // or its attributes are already current.
  glBindVertexArray(p.vao.get());
}

// Dynamic offsets are taken in entry order, one for each uniform buffer of a dynamic group; too
// few panic, and extra ones are ignored.
void RenderPass::set_bind_group(std::uint32_t group, const BindGroup& bg, std::span<const std::uint32_t> dynamic_offsets) {
  std::size_t next_dynamic = 0;
  for (const BindEntry& e : bg.entries) {
    const GLuint slot = detail::slot(group, e.binding);
    switch (e.kind) {
      case BindingKind::UniformBuffer: {
        std::uint64_t offset = e.buffer.offset;
        if (bg.dynamic) {
          if (next_dynamic >= dynamic_offsets.size()) base::panic("missing dynamic offset: " + bg.label);
          // Added to the entry's own offset; GL requires the sum to be a multiple of its uniform
          // buffer offset alignment.
          offset += dynamic_offsets[next_dynamic++];
        }
        glBindBufferRange(GL_UNIFORM_BUFFER, slot, e.buffer.buffer, static_cast<GLintptr>(offset),
                          static_cast<GLsizeiptr>(e.buffer.size));
        break;
      }
      case BindingKind::Texture:
        glActiveTexture(GL_TEXTURE0 + slot);
        glBindTexture(GL_TEXTURE_2D, e.object);
        break;
      case BindingKind::Sampler:
        // GL samples through texture units: the sampler serves every texture of its group.
        for (const BindEntry& t : bg.entries) {
          // With textures at bindings 0 and 1 of group 2, units 8 and 9 receive the sampler, and
          // the sampler's own binding selects no unit.
          if (t.kind == BindingKind::Texture) glBindSampler(detail::slot(group, t.binding), e.object);
        }
        break;
    }
  }
  // Back to unit 0, so that a later glBindTexture does not replace a texture of this group.
  glActiveTexture(GL_TEXTURE0);
}

void RenderPass::set_vertex_buffer(const Buffer& b, std::uint64_t offset) {
  s_->vertex_buffer = b.gl.get();
  s_->vertex_offset = offset;
  s_->vertex_bytes = b.size;
}

// Stays in force across pipeline changes until the next call or end.
void RenderPass::set_scissor(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
  glEnable(GL_SCISSOR_TEST);
  glScissor(static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(w), static_cast<GLsizei>(h));
}

void RenderPass::set_index_buffer(const Buffer& b) { s_->index_buffer = b.gl.get(); }

// Respecifies the attributes only when the pipeline, buffer or offset differs from the last ones
// applied. Returning to a pipeline after another with a vertex layout therefore applies them
// again.
const Pipeline& RenderPass::attributes() {
  const Pipeline* p = s_->pipeline;
  if (p == nullptr) base::panic("draw without a pipeline in pass " + s_->desc.label);
  if (p->desc.vertex && (s_->attrs_pipeline != p || s_->attrs_buffer != s_->vertex_buffer ||
                         s_->attrs_offset != s_->vertex_offset)) {
    apply_vertex_attrs(*p, s_->vertex_buffer, s_->vertex_offset);
    s_->attrs_pipeline = p;
    s_->attrs_buffer = s_->vertex_buffer;
    s_->attrs_offset = s_->vertex_offset;
  }
  return *p;
}

void RenderPass::draw(std::uint32_t vertex_count, std::uint32_t first_vertex) {
  const Pipeline& p = attributes();
  glDrawArrays(p.desc.topology == Topology::Lines ? GL_LINES : GL_TRIANGLES, static_cast<GLint>(first_vertex),
               static_cast<GLsizei>(vertex_count));
}

void RenderPass::draw_indexed(std::uint32_t index_count, std::uint32_t first_index) {
  const Pipeline& p = attributes();
  // The index buffer is the vertex array's state, which the pipeline owns: bound again whenever either changes.
  if (s_->index_pipeline != &p || s_->attrs_index != s_->index_buffer) {
    // Goes into the vertex array bound now, which set_pipeline or attributes has made this
    // pipeline's own.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s_->index_buffer);
    s_->index_pipeline = &p;
    s_->attrs_index = s_->index_buffer;
  }
  const auto* at = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(first_index) * sizeof(std::uint32_t));
  // Every index names a vertex of the bound buffer: given that range, the driver does not read the indices for it.
  const std::uint64_t stride = p.desc.vertex ? p.desc.vertex->stride : 0;
  // A buffer of 1200 bytes at offset 240 with stride 24 holds (1200 - 240) / 24 = 40 vertices, so
  // the range is 0 to 39. An offset at or past the end counts as 0 instead of wrapping the
  // subtraction.
  const std::uint64_t vertices = stride > 0 && s_->vertex_bytes > s_->vertex_offset
                                     ? (s_->vertex_bytes - s_->vertex_offset) / stride
                                     : 0;
  // Also keeps vertices - 1 below from wrapping. An indexed draw with a pipeline that has no
  // vertex layout ends here too.
  if (vertices == 0) return;
  glDrawRangeElements(p.desc.topology == Topology::Lines ? GL_LINES : GL_TRIANGLES, 0,
                      static_cast<GLuint>(std::min<std::uint64_t>(vertices - 1, 0xffffffffu)),
                      static_cast<GLsizei>(index_count), GL_UNSIGNED_INT, at);
}

// Runs from the destructor as well, so a second call, or one on a moved-from pass, does nothing.
void RenderPass::end() {
  if (!s_ || s_->ended) return;
  s_->ended = true;
  // The scissor test clips blits too: one left by set_scissor would cut the resolve short.
  glDisable(GL_SCISSOR_TEST);
  // The resolve averages linear colour, and later passes and blits convert.
  glEnable(GL_FRAMEBUFFER_SRGB);
  if (s_->desc.color.resolve) {
    const TextureView& src = s_->desc.color.view;
    const TextureView& dst = *s_->desc.color.resolve;
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, dst.name, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s_->fbo);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const auto w = static_cast<GLint>(src.width), h = static_cast<GLint>(src.height);
    // A multisampled source cannot be scaled by a blit, so both rectangles are the same.
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glDeleteFramebuffers(1, &fbo);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glBindVertexArray(0);
  glUseProgram(0);
  glDeleteFramebuffers(1, &s_->fbo);
}

}  // namespace ombric_render::gpu
