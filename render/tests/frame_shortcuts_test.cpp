// The frame's cheaper ways to the same pixels: a flat background as the clear colour, tinted faces drawn once by
// their tint, and the viewport image shown as the bytes it stores instead of a copy made by the encode pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_core/scene.hpp"
#include "ombric_render/renderer.hpp"
#include "support/gl.hpp"

namespace ombric_render {
namespace {

using cadkernel::math::Vec3;
using gltest::device;
using ombric_core::camera::Camera;
using ombric_core::scene::Scene;

constexpr std::uint32_t W = 96, H = 72;

Camera fitted(const Scene& s, ombric_core::camera::StandardView view) {
  Camera c;
  c.set_view(view);
  c.size_px = {double(W), double(H)};
  c.frame_box = s.bbox();
  c.fit();
  return c;
}

std::size_t differing(const gltest::Picture& a, const gltest::Picture& b) {
  std::size_t n = 0;
  for (std::uint32_t y = 0; y < a.height; ++y) {
    for (std::uint32_t x = 0; x < a.width; ++x) n += a.at(x, y) != b.at(x, y);
  }
  return n;
}

TEST(FrameShortcuts, FlatBackgroundClearsToTheBytesItsPipelineDraws) {
  // Every byte value in every channel, against the background pipeline drawing the same colour over every
  // sample of the same targets.
  Renderer r = Renderer::new_(device());
  const Target cleared = Target::with_ui_view(device(), 8, 8, UiView::Encode);
  const Target drawn = Target::with_ui_view(device(), 8, 8, UiView::Encode);
  Camera cam = gltest::front_camera(8, 8);
  std::size_t wrong = 0;
  for (int v = 0; v < 256; ++v) {
    ViewPalette p = r.palette;
    const std::uint8_t bytes[3] = {std::uint8_t(v), std::uint8_t(v * 7 % 256), std::uint8_t(v * 13 % 256)};
    for (int c = 0; c < 3; ++c) p.entries[0][c] = static_cast<float>(ombric_core::tokens::linear_of(bytes[c]));
    r.set_palette(device(), p);
    ASSERT_TRUE(r.flat_background(cam).has_value());
    {
      gpu::CommandEncoder encoder(device());
      r.render_roles(device(), encoder, cleared, cam, {});
    }
    r.write_uniforms(device(), cam);
    {
      gpu::RenderPass pass = device().begin_pass(
          {"viewport", {drawn.msaa.view(), drawn.color.view(), std::nullopt}, gpu::DepthAttachment{drawn.depth.view(), 1.0f}});
      pass.set_bind_group(0, r.uniforms.group);
      pass.set_pipeline(r.pipeline(PipelineId::Background));
      pass.draw(3);
    }
    const gltest::Picture a = gltest::read(cleared.color), b = gltest::read(drawn.color);
    wrong += differing(a, b);
    // Both are the byte the colour came from.
    EXPECT_EQ(a.at(3, 4), (ombric_core::tokens::Rgba8{bytes[0], bytes[1], bytes[2], 255})) << v;
  }
  EXPECT_EQ(wrong, 0u);
}

// Boxes as items of one mesh, the second sharing the first's front plane (faces at equal depth) and a third
// behind; the seen spans of several faces tinted by two roles whose lists overlap, repeat and run unsorted.
struct TintScene {
  Scene scene;
  Renderer r = Renderer::new_(device());
  Target t = Target::with_ui_view(device(), W, H, UiView::Encode);
  Camera cam;

  TintScene() {
    const cadkernel::topo::Solid box = cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 20, 30}).value();
    scene = Scene::from_solids(std::span(&box, 1), Vec3{0, 0, 0});
    DrawItem a, b, c;
    b.transform[12] = 5;
    b.transform[14] = 6;
    b.tint = {0.2f, 0.5f, 0.9f};
    c.transform[12] = -6;
    c.transform[13] = 12;
    c.transform[14] = -4;
    r.upload_instanced(device(), device(), std::span(&scene, 1), {a, b, c}, {});
    cam = fitted(scene, ombric_core::camera::StandardView::Iso);
    cam.frame_box = cadkernel::math::BBox{{-8, 0, -6}, {17, 34, 38}};
    cam.fit();
  }

  // The main pass's faces, tints and edges: all faces then the tints over them, or the faces less the tinted
  // spans then the tints.
  gltest::Picture draw(std::uint8_t style, std::span<const RoleEntry> roles, bool once) {
    r.style = style;
    std::vector<const RoleSpans*> lists;
    for (const RoleEntry& e : roles) lists.push_back(&e.second);
    r.write_uniforms(device(), cam);
    {
      gpu::RenderPass pass = device().begin_pass({"viewport",
                                                  {t.msaa.view(), t.color.view(), std::array<double, 4>{0, 0, 0, 1}},
                                                  gpu::DepthAttachment{t.depth.view(), 1.0f}});
      pass.set_bind_group(0, r.uniforms.group);
      pass.set_pipeline(r.pipeline(style == 3 ? PipelineId::FaceDepth : PipelineId::Faces));
      if (once) {
        r.draw_faces_untinted(pass, lists);
      } else {
        r.draw_roles(pass, true, 0);
      }
      pass.set_pipeline(r.pipeline(PipelineId::FaceTint));
      for (const RoleEntry& e : roles) {
        pass.set_bind_group(2, r.roles[e.first].fill.group);
        for (const ItemSpan& s : e.second.faces) {
          const auto offset = static_cast<std::uint32_t>((s.item + 1) * r.instance_stride);
          pass.set_bind_group(1, r.instances_group, std::span(&offset, 1));
          VertexBuf::draw(r.meshes[0].faces, pass, std::span(&s, 1), s.item);
        }
      }
      // Edges show any depth the two ways leave differently.
      pass.set_pipeline(r.pipeline(PipelineId::Edges));
      r.draw_roles(pass, false, 0);
    }
    return gltest::read(t.color);
  }
};

TEST(FrameShortcuts, TintedFacesDrawnOnceShowWhatTintsOverAllFacesShow) {
  TintScene s;
  const std::vector<SpanBox>& faces = s.r.meshes[0].face_spans;
  ASSERT_GE(faces.size(), 6u);
  const std::uint32_t all = s.r.meshes[0].faces->count;
  std::mt19937 rng(187);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    std::vector<RoleEntry> roles{{0, {}}, {1, {}}};
    for (RoleEntry& e : roles) {
      const int n = 1 + int(rng() % 5);
      for (int k = 0; k < n; ++k) {
        const SpanBox& f = faces[rng() % faces.size()];
        const std::uint64_t item = rng() % 3;
        // Whole faces, part of one, or a run over several.
        const std::uint32_t kind = rng() % 3;
        ItemSpan span{item, f.first, f.end};
        if (kind == 1 && f.end - f.first >= 6) span.end = f.first + 3;
        if (kind == 2) span.end = std::min(all, f.end + 3 * std::uint32_t(rng() % 6));
        e.second.faces.push_back(span);
        if (rng() % 4 == 0) e.second.faces.push_back(span);
      }
    }
    if (round == 0) roles[1].second.faces = {{0, 0, all}, {1, 0, all}, {2, 0, all}};
    for (const std::uint8_t style : {std::uint8_t{1}, std::uint8_t{3}}) {
      SCOPED_TRACE(int(style));
      const gltest::Picture over = s.draw(style, roles, false);
      const gltest::Picture once = s.draw(style, roles, true);
      EXPECT_EQ(differing(over, once), 0u);
    }
  }
  // With nothing tinted, every face is drawn.
  const std::vector<RoleEntry> none;
  EXPECT_EQ(differing(s.draw(1, none, false), s.draw(1, none, true)), 0u);
}

TEST(FrameShortcuts, AFrameIntoStoredBytesIsTheEncodedFrame) {
  // The whole frame, outline over the resolved colour included, into a target shown as its stored bytes and
  // into one with the encode pass: the same colour, and the stored bytes are the encoded copy.
  TintScene s;
  const std::uint32_t all = s.r.meshes[0].faces->count;
  const std::vector<RoleEntry> roles{{0, {{{1, 0, all / 2}}, {}, {}}}, {1, {{{0, 0, all}}, {}, {}}}};
  const Target stored = Target::with_ui_view(device(), W, H, UiView::StoredBytes);
  const auto frame = [&](const Target& t) {
    gpu::CommandEncoder encoder(device());
    s.r.render_roles(device(), encoder, t, s.cam, roles);
  };
  frame(s.t);
  frame(stored);
  const gltest::Picture encoded = gltest::read(*s.t.ui), shown = gltest::read(stored.color);
  EXPECT_EQ(differing(gltest::read(s.t.color), shown), 0u);
  EXPECT_EQ(differing(encoded, shown), 0u);
  // The roles' tints and outlines are in it.
  ASSERT_TRUE(s.r.highlight_scissor(stored, s.cam, roles).has_value());
  const Target plain = Target::with_ui_view(device(), W, H, UiView::StoredBytes);
  {
    gpu::CommandEncoder encoder(device());
    s.r.render_roles(device(), encoder, plain, s.cam, {});
  }
  EXPECT_GT(differing(gltest::read(plain.color), shown), 100u);
}

TEST(FrameShortcuts, StoredBytesAreWhatTheEncodePassCopies) {
  // Every byte value in every channel, alpha too, through the encode pass from an sRGB colour texture.
  std::vector<std::byte> texels(256 * 4);
  for (int v = 0; v < 256; ++v) {
    texels[v * 4] = std::byte(v);
    texels[v * 4 + 1] = std::byte(255 - v);
    texels[v * 4 + 2] = std::byte(v * 7 % 256);
    texels[v * 4 + 3] = std::byte(v * 13 % 256);
  }
  Target t = Target::with_ui_view(device(), 16, 16, UiView::Encode);
  t.color = device().create_texture({"viewport color", 16, 16, 1, gpu::Format::Rgba8Srgb,
                                     gpu::USAGE_RENDER_ATTACHMENT | gpu::USAGE_TEXTURE_BINDING},
                                    texels);
  t.encode = device().create_bind_group("encode", gltest::renderer().encode_layout,
                                        {{1, gpu::BindingKind::Texture, {}, t.color.gl.get()}});
  {
    gpu::RenderPass pass = device().begin_pass({"encode", {t.ui->view(), std::nullopt, std::nullopt}, std::nullopt});
    pass.set_pipeline(gltest::renderer().pipeline(PipelineId::Encode));
    pass.set_bind_group(0, *t.encode);
    pass.draw(3);
  }
  const gltest::Picture ui = gltest::read(*t.ui);
  for (int v = 0; v < 256; ++v) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(ui.rgba[v * 4 + c], std::uint8_t(texels[v * 4 + c])) << v << " " << c;
  }

  // Where the device can sample the stored bytes, the image the GUI shows is the colour texture itself.
  ASSERT_TRUE(device().skips_srgb_decode());
  EXPECT_EQ(UiView::of(device()), UiView::StoredBytes);
  const Target stored = Target::with_ui_view(device(), 16, 16, UiView::StoredBytes);
  EXPECT_FALSE(stored.ui.has_value());
  EXPECT_FALSE(stored.encode.has_value());
  EXPECT_EQ(stored.gui_view.name, stored.color.gl.get());
  EXPECT_EQ(stored.gui_view.format, gpu::Format::Rgba8Unorm);
}

}  // namespace
}  // namespace ombric_render
