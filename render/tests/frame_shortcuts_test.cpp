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

// The buffer drawn vertex by vertex, without indices: every corner its own vertex.
std::optional<VertexBuf> unshared(const std::optional<VertexBuf>& b, std::size_t vertex_size) {
  const std::vector<std::byte> vs = gltest::drawn_vertices(*b, vertex_size);
  return VertexBuf{device().create_buffer("unshared", vs.size(), gpu::USAGE_VERTEX | gpu::USAGE_COPY_DST, vs),
                   static_cast<std::uint32_t>(vs.size() / vertex_size), std::nullopt};
}

TEST(FrameShortcuts, SharedVerticesDrawTheFramesAndIdsOfOneVertexPerCorner) {
  // Round and flat faces whose corners are shared through indices, against the same corners one vertex each:
  // the same frame in every style, hover and selection spans cut out of faces and edges, and the same ids.
  const cadkernel::topo::Solid solids[] = {
      cadkernel::ops::primitives::make_sphere({0, 0, 0}, 8).value(),
      cadkernel::ops::primitives::make_cylinder(cadkernel::math::Frame{{14, 0, -6}}, 5, 12).value(),
      cadkernel::ops::primitives::make_box({-6, 10, -4}, {6, 18, 10}).value()};
  const Scene scene = Scene::from_solids(solids, Vec3{1, 2, 3});
  Renderer r = Renderer::new_(device());
  DrawItem a, b;
  b.transform[13] = -20;
  b.tint = {0.9f, 0.4f, 0.1f};
  r.upload_instanced(device(), device(), std::span(&scene, 1), {a, b}, {});
  Camera cam = fitted(scene, ombric_core::camera::StandardView::Iso);
  cam.frame_box = cadkernel::math::BBox{{-10, -30, -10}, {20, 20, 12}};
  cam.fit();
  const GpuMesh& welded = r.meshes[0];
  ASSERT_TRUE(welded.faces && welded.faces->indices && welded.edges && welded.edges->indices);
  // The sphere's and cylinder's corners are shared by up to six triangles.
  EXPECT_LT(welded.faces->buffer.size / FACE_VERTEX_SIZE, welded.faces->count / 3);
  GpuMesh plain{welded.origin, welded.face_spans, welded.edge_spans, unshared(welded.faces, FACE_VERTEX_SIZE),
                unshared(welded.edges, EDGE_VERTEX_SIZE)};
  const std::uint32_t faces = welded.faces->count, edges = welded.edges->count;
  const std::vector<RoleEntry> roles{
      {0, {{{0, 3, faces / 3 * 2 / 3 * 3}}, {{0, 0, edges / 2 / 2 * 2}}, {}}},
      {1, {{{1, faces / 4 / 3 * 3, faces}, {0, faces - 30, faces}}, {}, {{1, 2, edges / 3 / 2 * 2}}}}};
  const Target t = Target::with_ui_view(device(), W, H, UiView::StoredBytes);
  struct Shot {
    gltest::Picture colour;
    std::vector<std::uint8_t> ids;
  };
  const auto shot = [&](std::uint8_t style) {
    r.style = style;
    {
      gpu::CommandEncoder encoder(device());
      r.render_roles(device(), encoder, t, cam, roles);
    }
    r.ask_ids(device(), device(), t, cam, PickKey{cam, r.generation, r.style, W, H}, 0, 0, W, H);
    return Shot{gltest::read(t.color), device().read_texture(t.pick_ids.view(), 0, 0, W, H)};
  };
  for (const std::uint8_t style : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{2}, std::uint8_t{3}}) {
    SCOPED_TRACE(int(style));
    const Shot shared = shot(style);
    std::swap(r.meshes[0], plain);
    const Shot own = shot(style);
    std::swap(r.meshes[0], plain);
    EXPECT_EQ(differing(shared.colour, own.colour), 0u);
    EXPECT_TRUE(shared.ids == own.ids);
    // The model covers a good part of the view, not all of it (only its edges in wireframe).
    const std::size_t texel = shared.ids.size() / (W * H);
    std::size_t model = 0;
    for (std::size_t at = 0; at < shared.ids.size(); at += texel) model += shared.ids[at] != 0 || shared.ids[at + 1] != 0;
    EXPECT_GT(model, style == 2 ? 50 : W * H / 8);
    EXPECT_LT(model, W * H * 7 / 8);
  }
}

TEST(FrameShortcuts, MaskAndIdPassesDrawOnlyWhatReachesTheirRegionAndGetTheSameTexels) {
  // A face of the back box lit, seen in both projections: its mask against one whose depth holds every face,
  // and pick windows against the ids of the whole target.
  TintScene s;
  const Target& t = s.t;
  for (const bool ortho : {true, false}) {
    SCOPED_TRACE(ortho);
    s.cam.orthographic = ortho;
    for (std::uint32_t f = 0; f < 6; ++f) {
      SCOPED_TRACE(f);
      const SpanBox& face = s.r.meshes[0].face_spans[f];
      const std::vector<RoleEntry> roles{{1, {{{2, face.first, face.end}}, {}, {}}}};
      const std::optional<PixelRect> rect = s.r.highlight_scissor(t, s.cam, roles);
      ASSERT_TRUE(rect);
      const auto mask = [&](bool every) {
        {
          gpu::RenderPass clear = device().begin_pass(
              {"clear", {t.highlight_mask.view(), std::nullopt, std::array{0.0, 0.0, 0.0, 0.0}}, std::nullopt});
        }
        if (!every) {
          gpu::CommandEncoder encoder(device());
          s.r.render_roles(device(), encoder, t, s.cam, roles);
          return gltest::read(t.highlight_mask);
        }
        s.r.write_uniforms(device(), s.cam);
        gpu::RenderPass pass = device().begin_pass({"highlight mask",
                                                    {t.highlight_mask.view(), std::nullopt, std::nullopt},
                                                    gpu::DepthAttachment{t.pick_depth.view(), 1.0f}});
        pass.set_scissor(rect->x, rect->y, rect->width, rect->height);
        pass.set_bind_group(0, s.r.uniforms.group);
        pass.set_pipeline(s.r.pipeline(PipelineId::MaskDepth));
        s.r.draw_roles(pass, true, 0);
        pass.set_bind_group(2, s.r.mask_styles[1].group);
        pass.set_pipeline(s.r.pipeline(PipelineId::MaskFill));
        const auto offset = static_cast<std::uint32_t>(3 * s.r.instance_stride);
        pass.set_bind_group(1, s.r.instances_group, std::span(&offset, 1));
        VertexBuf::draw(s.r.meshes[0].faces, pass, roles[0].second.faces, 2);
        pass.end();
        return gltest::read(t.highlight_mask);
      };
      const gltest::Picture within = mask(false), every = mask(true);
      EXPECT_EQ(differing(within, every), 0u);
    }
    // Pick windows over the target, against the whole target's ids.
    s.r.style = 1;
    const auto ids = [&](std::uint32_t lx, std::uint32_t ly, std::uint32_t hx, std::uint32_t hy) {
      const PendingBlock b = s.r.ask_ids(device(), device(), t, s.cam, PickKey{s.cam, s.r.generation, 1, W, H}, lx,
                                         ly, hx, hy);
      return std::pair{b.block, device().read_texture(t.pick_ids.view(), 0, 0, W, H)};
    };
    const auto [whole_block, whole] = ids(0, 0, W, H);
    ASSERT_EQ(whole_block.x1 - whole_block.x0, W);
    std::size_t model = 0;
    for (std::uint32_t y = 0; y < H; y += 9) {
      for (std::uint32_t x = 0; x < W; x += 13) {
        const auto [block, got] = ids(x, y, x + 1, y + 1);
        ASSERT_LT(block.x1 - block.x0, W);
        const std::size_t texel = got.size() / (W * H);
        for (std::uint32_t py = block.y0; py < block.y1; ++py) {
          for (std::uint32_t px = block.x0; px < block.x1; ++px) {
            const std::size_t at = (std::size_t{py} * W + px) * texel;
            ASSERT_TRUE(std::equal(got.begin() + at, got.begin() + at + texel, whole.begin() + at)) << px << " " << py;
            model += got[at] != 0;
          }
        }
      }
    }
    EXPECT_GT(model, 0u);
  }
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
