// A device sharing with another context, as the window lends its own: objects made under `Current` are seen by
// the context current before, which comes back when the scope ends; the device's live object counts.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "ombric_render/gpu.hpp"
#include "ombric_render/renderer.hpp"
#include "support/gl.hpp"

namespace ombric_render {
namespace shared_device_test {

// A context standing in for the window's: on the surfaceless display, current while it lives; the test
// program's device is current again afterwards.
struct OuterContext {
  EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLContext context = EGL_NO_CONTEXT;

  OuterContext() {
    (void)gltest::device();
    const EGLint attrs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                            EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attrs);
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
  }
  ~OuterContext() {
    gltest::device().make_current();
    eglDestroyContext(display, context);
  }
  // The texture's texels read through a framebuffer of the current context.
  static std::array<std::uint8_t, 16> texels(std::uint32_t texture) {
    std::array<std::uint8_t, 16> out{};
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    return out;
  }
};

TEST(SharedDevice, ObjectsMadeInsideAreSeenByTheContextOutside) {
  OuterContext outer;
  ASSERT_NE(outer.context, EGL_NO_CONTEXT);
  auto made = gpu::Device::shared_with(outer.display, outer.context);
  ASSERT_TRUE(made.has_value()) << made.error();
  EXPECT_EQ(eglGetCurrentContext(), outer.context) << "making the device leaves the caller's context current";
  const gpu::Device& device = *made;
  std::optional<gpu::Texture> texture;
  {
    const gpu::Device::Current current(device);
    EXPECT_NE(eglGetCurrentContext(), outer.context);
    // A clear drawn by a render pass, as the viewport image is.
    texture = device.create_texture({"shared", 2, 2, 1, gpu::Format::Rgba8Unorm, gpu::USAGE_RENDER_ATTACHMENT});
    gpu::PassDesc pass{"clear", {texture->view(), std::nullopt, std::array<double, 4>{1.0, 0.5, 0.0, 1.0}}, std::nullopt};
    device.begin_pass(pass).end();
  }
  EXPECT_EQ(eglGetCurrentContext(), outer.context) << "leaving the scope brings the caller's context back";
  const auto texels = OuterContext::texels(texture->gl.get());
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(texels[4 * k + 0], 255);
    EXPECT_NEAR(texels[4 * k + 1], 128, 1);
    EXPECT_EQ(texels[4 * k + 2], 0);
    EXPECT_EQ(texels[4 * k + 3], 255);
  }
  const gpu::Device::Current current(device);
  texture.reset();
}

TEST(SharedDevice, RefusedWithoutDisplayOrContext) {
  OuterContext outer;
  EXPECT_FALSE(gpu::Device::shared_with(EGL_NO_DISPLAY, outer.context).has_value());
  EXPECT_FALSE(gpu::Device::shared_with(outer.display, EGL_NO_CONTEXT).has_value());
  EXPECT_EQ(eglGetCurrentContext(), outer.context);
}

TEST(SharedDevice, NestedScopesKeepTheDeviceCurrent) {
  OuterContext outer;
  auto made = gpu::Device::shared_with(outer.display, outer.context);
  ASSERT_TRUE(made.has_value()) << made.error();
  {
    const gpu::Device::Current a(*made);
    const EGLContext mine = eglGetCurrentContext();
    {
      const gpu::Device::Current b(*made);
      EXPECT_EQ(eglGetCurrentContext(), mine);
    }
    EXPECT_EQ(eglGetCurrentContext(), mine) << "the inner scope leaves the device current";
  }
  EXPECT_EQ(eglGetCurrentContext(), outer.context);
}

TEST(LiveObjects, CountsFollowEveryObjectTheDeviceMakes) {
  const gpu::Device& d = gltest::device();
  const gpu::LiveObjects before = d.live_objects();
  {
    gpu::Texture t = d.create_texture({"t", 4, 4, 1, gpu::Format::Rgba8Unorm, 0});
    gpu::Buffer b = d.create_buffer("b", 16, gpu::USAGE_UNIFORM);
    gpu::Sampler s = d.create_sampler("s");
    gpu::LiveObjects now = d.live_objects();
    EXPECT_EQ(now.textures, before.textures + 1);
    EXPECT_EQ(now.buffers, before.buffers + 1);
    EXPECT_EQ(now.samplers, before.samplers + 1);
    // A handle moved on is counted once; one moved over drops what it held.
    gpu::Texture u = std::move(t);
    EXPECT_EQ(d.live_objects().textures, before.textures + 1);
    u.gl = d.create_texture({"u", 2, 2, 1, gpu::Format::Rgba8Unorm, 0}).gl;
    EXPECT_EQ(d.live_objects().textures, before.textures + 1);
  }
  EXPECT_EQ(d.live_objects(), before);
  {
    Renderer r = Renderer::new_(d);
    const Target t = Target::with_ui_view(d, 64, 48, UiView::Encode);
    const gpu::LiveObjects now = d.live_objects();
    EXPECT_GT(now.programs, before.programs);
    EXPECT_EQ(now.vertex_arrays - before.vertex_arrays, now.programs - before.programs);
    EXPECT_GT(now.textures, before.textures);
    EXPECT_GT(now.buffers, before.buffers);
  }
  EXPECT_EQ(d.live_objects(), before) << "a renderer and its target release everything they made";
}

}  // namespace shared_device_test
}  // namespace ombric_render
