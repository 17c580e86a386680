// The viewport shader on hand-made buffers: pictures read back and compared with the formulas recomputed
// here (lighting, caps, stripes, hatch, the section's removed region, ids, the encode pass).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ombric_core/tokens.hpp"
#include "support/draw.hpp"

namespace ombric_render {
namespace {

using gltest::device;
using gltest::Draw;
using gltest::FaceVertex;
using gltest::frame;
using gltest::Picture;
using gltest::quad;
using gltest::renderer;
using ombric_core::tokens::linear_of;
using ombric_core::tokens::Rgba8;
using ombric_core::tokens::srgb_byte;

constexpr Rgba8 SHADER_BACKGROUND{243, 244, 246, 255};
constexpr Rgba8 GREY{180, 185, 190, 255};

// Front view: view x = world x, view y = world z, view z = −world y.
std::array<float, 3> world_of_view(double x, double y, double z) { return {float(x), float(-z), float(y)}; }

// The face lighting of the viewer's model evaluated in doubles, for a view-space unit normal n, in the front
// view (world up is view +y).
Rgba8 lit(Rgba8 c, std::array<double, 3> n, double share = 1.0) {
  const double key[3] = {-0.5503028, 0.6003304, 0.5803193};
  const double fill[3] = {0.7796492, -0.2998651, 0.5497527};
  const auto dot = [](const double* a, const std::array<double, 3>& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  const double lit_share = 0.56 + 0.44 * std::max(dot(key, n), 0.0) + 0.08 * std::max(dot(fill, n), 0.0) + 0.06 * n[1];
  double h[3] = {key[0], key[1], key[2] + 1.0};
  const double hl = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
  for (double& v : h) v /= hl;
  const double spec = std::pow(std::max(dot(h, n), 0.0), 64.0) * 0.06;
  const double rim = std::pow(1.0 - std::max(n[2], 0.0), 4.0) * 0.04;
  auto channel = [&](std::uint8_t b) {
    const double f = b / 255.0;
    const double v = std::clamp(f + (f * lit_share + spec + rim - f) * share, 0.0, 1.0);
    return static_cast<std::uint8_t>(std::lround(v * 255.0));
  };
  return {channel(c.r), channel(c.g), channel(c.b), 255};
}

class Shader : public ::testing::Test {
 protected:
  static constexpr std::uint32_t W = 32, H = 24;
  Target target = Target::with_ui_view(device(), W, H, UiView::Encode);
  ombric_core::camera::Camera camera = gltest::front_camera(W, H);

  void SetUp() override { gltest::write_item(1, gltest::identity_item()); }
  void TearDown() override {
    Renderer& r = renderer();
    r.section.reset();
    r.pixel_scale = 1.0f;
    r.origin = {0, 0, 0};
  }

  // A quad over the whole view, facing the viewer.
  static std::vector<FaceVertex> screen_quad(std::array<float, 3> n, Rgba8 c, bool back = false) {
    return quad(-20, -20, 20, 20, 0, n, gltest::linear3(c), 0, back);
  }
};

TEST_F(Shader, BackgroundFillsEveryPixelWithThePaletteColour) {
  for (const bool dark : {false, true}) {
    renderer().set_scheme(device(), dark);
    const Picture p = frame(target, camera, {});
    const Rgba8 want = dark ? Rgba8{30, 33, 38, 255} : SHADER_BACKGROUND;
    for (std::uint32_t y = 0; y < H; ++y)
      for (std::uint32_t x = 0; x < W; ++x) ASSERT_EQ(p.at(x, y), want) << x << "," << y;
  }
  renderer().set_scheme(device(), false);
}

TEST_F(Shader, LitFacesFollowTheLightingFormula) {
  struct Case {
    Rgba8 colour;
    std::array<double, 3> view_normal;
  };
  const double s = std::sqrt(0.5);
  const Case cases[] = {
      {GREY, {0, 0, 1}},           // straight at the viewer: no rim
      {{255, 0, 0, 255}, {0, 0, 1}},
      {GREY, {1, 0, 0}},           // grazing: the full rim
      {GREY, {0, 1, 0}},           // world up: the sky term
      {GREY, {-s, s, 0}},          // towards the key light
      {{40, 90, 200, 255}, {0.6, 0, 0.8}},
      {{250, 250, 250, 255}, {-0.5503028, 0.6003304, 0.5803193}},  // the highlight, clamped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.view_normal[0]) + " " + ::testing::PrintToString(c.view_normal[1]) +
                 " " + ::testing::PrintToString(c.view_normal[2]));
    const auto n = world_of_view(c.view_normal[0], c.view_normal[1], c.view_normal[2]);
    const Picture p = frame(target, camera, {{.faces = screen_quad(n, c.colour)}});
    const Rgba8 want = lit(c.colour, c.view_normal);
    EXPECT_PRED3(gltest::near, p.at(W / 2, H / 2), want, 1) << ::testing::PrintToString(p.at(W / 2, H / 2));
  }
  // The figures the viewer is known by.
  const auto front = world_of_view(0, 0, 1);
  EXPECT_PRED3(gltest::near, frame(target, camera, {{.faces = screen_quad(front, GREY)}}).at(3, 3),
               (Rgba8{155, 159, 163, 255}), 1);
  EXPECT_PRED3(gltest::near, frame(target, camera, {{.faces = screen_quad(front, {255, 0, 0, 255})}}).at(3, 3),
               (Rgba8{219, 0, 0, 255}), 1);
}

// The faces write encoded colour with the target's conversion off: a blended overlay drawn next over them
// converts again and blends in linear light, and the next frame's clear is converted too.
TEST_F(Shader, AfterTheFacesOverlaysBlendInLinearLightAndClearsConvert) {
  const Rgba8 face = lit(GREY, {0, 0, 1});
  const Rgbaf over = renderer().palette.entries[2];
  ASSERT_GT(over[3], 0.0f);
  ASSERT_LT(over[3], 1.0f);
  const auto sq = screen_quad(world_of_view(0, 0, 1), GREY);
  const Picture p = frame(target, camera,
                          {{.faces = sq},
                           {.pipeline = PipelineId::ReferenceOverlay, .faces = sq,
                            .style = &renderer().palette_colours[0].group}});
  const auto blended = [&](std::uint8_t dst, int k) {
    return srgb_byte(over[k] * over[3] + linear_of(dst) * (1.0 - over[3]));
  };
  const Rgba8 want{blended(face.r, 0), blended(face.g, 1), blended(face.b, 2), 255};
  EXPECT_PRED3(gltest::near, p.at(W / 2, H / 2), want, 1) << ::testing::PrintToString(p.at(W / 2, H / 2));
  frame(target, camera, {{.faces = sq}});
  const Picture cleared = frame(target, camera, {});
  for (std::uint32_t y = 0; y < H; ++y)
    for (std::uint32_t x = 0; x < W; ++x) ASSERT_EQ(cleared.at(x, y), SHADER_BACKGROUND) << x << "," << y;
}

TEST_F(Shader, TintAndGhostReplaceTheVertexColour) {
  const auto front = world_of_view(0, 0, 1);
  Item tinted = gltest::identity_item();
  tinted.tint = {1, 0, 0, 1};
  gltest::write_item(1, tinted);
  EXPECT_PRED3(gltest::near, frame(target, camera, {{.faces = screen_quad(front, GREY)}}).at(5, 5),
               (Rgba8{219, 0, 0, 255}), 1);
  // A ghost takes the palette's ghost colour and 0.35 of the light.
  Item ghost = gltest::identity_item();
  ghost.ghost = 1;
  gltest::write_item(1, ghost);
  const Rgba8 ghost_fill{226, 229, 233, 255};
  EXPECT_PRED3(gltest::near, frame(target, camera, {{.faces = screen_quad(front, GREY)}}).at(5, 5),
               lit(ghost_fill, {0, 0, 1}, 0.35), 1);
}

// Linear multiply of a byte colour, back to bytes.
Rgba8 shade(Rgba8 c, double k) {
  return {srgb_byte(linear_of(c.r) * k), srgb_byte(linear_of(c.g) * k), srgb_byte(linear_of(c.b) * k), 255};
}

TEST_F(Shader, CapsAreFlatOrStripedBackFaces) {
  const Rgba8 body{200, 120, 60, 255};
  const auto n = world_of_view(0, 0, 1);
  gltest::write_item(1, gltest::identity_item(1));
  for (const bool hatched : {false, true}) {
    SCOPED_TRACE(hatched);
    // Keeps y < 5: the quad is not removed; its back faces the viewer, so it is drawn as a cap.
    renderer().section = Section{{{{0, 1, 0}, -5.0}}, hatched};
    const Picture p = frame(target, camera, {{.faces = screen_quad(n, body, true)}});
    for (std::uint32_t y = 0; y < H; ++y) {
      for (std::uint32_t x = 0; x < W; ++x) {
        // Pixel centres: x + y of the fragment position is x + y + 1 here.
        const bool dark = hatched && (x + y + 1) % 8 < 4;
        ASSERT_PRED3(gltest::near, p.at(x, y), shade(body, dark ? 0.49 : 0.7), 1) << x << "," << y;
      }
    }
  }
  // Without a section a back face is no cap: it is lit with its normal turned towards the viewer.
  renderer().section.reset();
  const Picture lit_back = frame(target, camera, {{.faces = screen_quad(world_of_view(0, 0, -1), body, true)}});
  EXPECT_PRED3(gltest::near, lit_back.at(4, 4), lit(body, {0, 0, 1}), 1);
}

TEST_F(Shader, SectionCutsOnlyFlaggedInstancesAndOnlyTheIntersection) {
  const Rgba8 body{180, 185, 190, 255};
  const auto n = world_of_view(0, 0, 1);
  const Rgba8 shaded = lit(body, {0, 0, 1});
  // Removes everything (y + 5 > 0 at y = 0) from instances that take the section.
  renderer().section = Section{{{{0, 1, 0}, 5.0}}, false};
  gltest::write_item(1, gltest::identity_item(0));
  EXPECT_PRED3(gltest::near, frame(target, camera, {{.faces = screen_quad(n, body)}}).at(9, 9), shaded, 1);
  gltest::write_item(1, gltest::identity_item(1));
  EXPECT_EQ(frame(target, camera, {{.faces = screen_quad(n, body)}}).at(9, 9), SHADER_BACKGROUND);
  // Without a section the flag cuts nothing.
  renderer().section.reset();
  EXPECT_PRED3(gltest::near, frame(target, camera, {{.faces = screen_quad(n, body)}}).at(9, 9), shaded, 1);

  // x > 0 and z > 0: only the upper right quarter goes; the cut is outlined in the edge colour.
  renderer().section = Section{{{{1, 0, 0}, 0.0}, {{0, 0, 1}, 0.0}}, false};
  const Picture p = frame(target, camera, {{.faces = screen_quad(n, body)}});
  const std::uint32_t cx = W / 2, cy = H / 2;  // model origin at pixel (cx, cy)
  EXPECT_EQ(p.at(cx + 6, cy - 6), SHADER_BACKGROUND);
  EXPECT_PRED3(gltest::near, p.at(cx - 6, cy - 6), shaded, 1);
  EXPECT_PRED3(gltest::near, p.at(cx - 6, cy + 6), shaded, 1);
  EXPECT_PRED3(gltest::near, p.at(cx + 6, cy + 6), shaded, 1);
  EXPECT_EQ(p.at(cx - 1, cy - 6), (Rgba8{68, 71, 73, 255})) << "cut outline beside x = 0";
  EXPECT_EQ(p.at(cx + 6, cy), (Rgba8{68, 71, 73, 255})) << "cut outline beside z = 0";
}

TEST_F(Shader, HatchDrawsLinesOfOnePixelEverySix) {
  const Rgba8 edge{68, 71, 73, 255};
  for (const float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(scale);
    renderer().pixel_scale = scale;
    const Picture p = frame(target, camera,
                            {{.pipeline = PipelineId::FaceHatch,
                              .faces = screen_quad(world_of_view(0, 0, 1), GREY),
                              .style = &renderer().roles[6].fill.group}});
    int drawn = 0, checked = 0;
    for (std::uint32_t y = 0; y < H; ++y) {
      for (std::uint32_t x = 0; x < W; ++x) {
        const double across = (x + y + 1.0) / std::sqrt(2.0);
        const double pitch = 6.0 * scale, width = 1.0 * scale;
        const double m = across - std::floor(across / pitch) * pitch;
        if (std::abs(m - width) < 1e-3 || m < 1e-3) continue;  // too near a line's border to call
        ++checked;
        const bool on = m < width;
        drawn += on;
        EXPECT_EQ(p.at(x, y), on ? edge : SHADER_BACKGROUND) << x << "," << y;
      }
    }
    // One sixth of the pixels lie on lines.
    EXPECT_NEAR(double(drawn) / checked, 1.0 / 6.0, 0.03);
  }
}

TEST_F(Shader, IdsFillTheFirstOfFourChannels) {
  Item item = gltest::identity_item();
  item.face_base = 0x40000000u;
  item.edge_base = 0x80000000u;
  gltest::write_item(1, item);
  auto faces = quad(-4, -4, 4, 4, 0, world_of_view(0, 0, 1), {1, 1, 1}, 6);
  // A line along row cy − 8 (model z = 7.5), from x = −12 to 12.
  std::vector<gltest::EdgeVertex> edges{{{-12, -1, 7.5f}, 3}, {{12, -1, 7.5f}, 3}};
  gltest::id_pass(target, camera,
                  {{.pipeline = PipelineId::FaceIds, .faces = faces}, {.pipeline = PipelineId::EdgeIds, .edges = edges}});
  const auto texels = device().read_texture(target.pick_ids.view(), 0, 0, W, H);
  ASSERT_EQ(texels.size(), std::size_t{W} * H * 16);
  auto at = [&](std::uint32_t x, std::uint32_t y) {
    std::array<std::uint32_t, 4> v;
    std::memcpy(v.data(), texels.data() + (std::size_t{y} * W + x) * 16, 16);
    return v;
  };
  using A = std::array<std::uint32_t, 4>;
  EXPECT_EQ(at(W / 2, H / 2), (A{0x40000006u, 0, 0, 0}));
  EXPECT_EQ(at(W / 2 + 3, H / 2 - 3), (A{0x40000006u, 0, 0, 0}));
  EXPECT_EQ(at(W / 2, H / 2 - 8), (A{0x80000003u, 0, 0, 0}));
  EXPECT_EQ(at(1, 1), (A{0, 0, 0, 0}));
  EXPECT_EQ(at(W / 2 + 6, H / 2), (A{0, 0, 0, 0}));
}

TEST_F(Shader, EdgesTakeThePaletteOrTheInstanceColour) {
  // A line through the centres of row cy − 4.
  const std::vector<gltest::EdgeVertex> line{{{-30, 0, 3.5f}, 0}, {{30, 0, 3.5f}, 0}};
  const std::uint32_t row = H / 2 - 4;
  EXPECT_EQ(frame(target, camera, {{.pipeline = PipelineId::Edges, .edges = line}}).at(7, row), (Rgba8{68, 71, 73, 255}));
  Item red = gltest::identity_item();
  red.edge = {1, 0, 0, 1};
  gltest::write_item(1, red);
  EXPECT_EQ(frame(target, camera, {{.pipeline = PipelineId::Edges, .edges = line}}).at(7, row), (Rgba8{255, 0, 0, 255}));
  red.ghost = 1;
  gltest::write_item(1, red);
  EXPECT_EQ(frame(target, camera, {{.pipeline = PipelineId::Edges, .edges = line}}).at(7, row), (Rgba8{179, 184, 192, 255}));
}

TEST_F(Shader, PixelOverBlocksMoveTheImageOnePixelRightAndUp) {
  // A 4 × 4 pixel square.
  const auto sq = quad(-2, -2, 2, 2, 0, world_of_view(0, 0, 1), gltest::linear3(GREY));
  auto box = [&](const gpu::BindGroup* uniforms) {
    const Picture p = frame(target, camera, {{.faces = sq, .uniforms = uniforms}});
    std::array<std::uint32_t, 4> b{W, H, 0, 0};
    for (std::uint32_t y = 0; y < H; ++y)
      for (std::uint32_t x = 0; x < W; ++x)
        if (p.at(x, y) != SHADER_BACKGROUND) b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x), std::max(b[3], y)};
    return b;
  };
  const auto base = box(nullptr);
  EXPECT_EQ(base, (std::array<std::uint32_t, 4>{W / 2 - 2, H / 2 - 2, W / 2 + 1, H / 2 + 1}));
  const auto right = box(&renderer().pixel_over[0].group);
  const auto up = box(&renderer().pixel_over[1].group);
  EXPECT_EQ(right, (std::array<std::uint32_t, 4>{base[0] + 1, base[1], base[2] + 1, base[3]}));
  EXPECT_EQ(up, (std::array<std::uint32_t, 4>{base[0], base[1] - 1, base[2], base[3] - 1}));
}

TEST_F(Shader, EncodePassCopiesTheColourIntoTheLinearTexture) {
  // Colours ramping across the view, lit from several directions.
  std::vector<FaceVertex> faces;
  for (int i = 0; i < 8; ++i) {
    const float x0 = -16.0f + 4.0f * i;
    const auto n = world_of_view(std::sin(i * 0.7), 0.3, std::cos(i * 0.7));
    const auto q = quad(x0, -12, x0 + 4, 12, 0, n, {0.02f * i, 0.5f - 0.05f * i, 0.9f}, 0);
    faces.insert(faces.end(), q.begin(), q.end());
  }
  const Picture colour = frame(target, camera, {{.faces = faces}});
  {
    gpu::RenderPass pass = gltest::single_pass("encode", *target.ui, false);
    pass.set_pipeline(renderer().pipelines[PipelineId::Encode]);
    pass.set_bind_group(0, *target.encode);
    pass.draw(3);
  }
  const Picture ui = gltest::read(*target.ui);
  int differing = 0;
  for (std::uint32_t y = 0; y < H; ++y) {
    for (std::uint32_t x = 0; x < W; ++x) {
      ASSERT_PRED3(gltest::near, ui.at(x, y), colour.at(x, y), 1) << x << "," << y;
      differing += ui.at(x, y) != colour.at(x, y);
    }
  }
  EXPECT_LT(differing, int(W * H / 4));
}

TEST(Uniforms, BlockFromCameraPaletteAndSection) {
  Renderer& r = renderer();
  ombric_core::camera::Camera cam = gltest::front_camera(200, 100);
  r.origin = {10, 20, 30};
  r.pixel_scale = 2.0f;
  // Four planes: only three count; offsets move to the origin.
  r.section = Section{{{{1, 0, 0}, -4.0}, {{0, 1, 0}, 1.0}, {{0, 0, -1}, 2.0}, {{1, 0, 0}, 9.0}}, true};
  const Uniforms u = r.uniform_block(cam);
  EXPECT_EQ(u.view_proj, cam.view_proj(r.origin));
  EXPECT_EQ(u.clip[0], (Rgbaf{1, 0, 0, 6}));
  EXPECT_EQ(u.clip[1], (Rgbaf{0, 1, 0, 21}));
  EXPECT_EQ(u.clip[2], (Rgbaf{0, 0, -1, -28}));
  EXPECT_EQ(u.clip_info, (Rgbaf{3, 8, 1.5f, 0.7f}));
  EXPECT_EQ(u.hatch, (Rgbaf{12, 2, 0, 0}));
  EXPECT_EQ(u.bg_top, r.palette.entries[0]);
  EXPECT_EQ(u.bg_bottom, r.palette.entries[0]);
  EXPECT_EQ(u.edge_color, r.palette.entries[1]);
  EXPECT_EQ(u.ghost, (Rgbaf{r.palette.entries[6][0], r.palette.entries[6][1], r.palette.entries[6][2], 0.35f}));
  EXPECT_EQ(u.ghost_edge, r.palette.entries[7]);
  // Front view: world +Z is the view's up.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(u.up_dir[i], (i == 1 ? 1.0 : 0.0), 1e-6) << i;

  // The rotation turns the view direction (+Y in the front view) into −Z, and is orthonormal in any view.
  cam.set_view(ombric_core::camera::StandardView::Iso);
  const Uniforms iso = r.uniform_block(cam);
  const auto& m = iso.view_rot;
  const cadkernel::math::Vec3 back = cam.back();
  for (int row = 0; row < 3; ++row) {
    const double v = m[0 + row] * back.x + m[4 + row] * back.y + m[8 + row] * back.z;
    EXPECT_NEAR(v, row == 2 ? 1.0 : 0.0, 1e-6) << row;
  }
  EXPECT_EQ(m[15], 1.0f);
  EXPECT_EQ(m[3], 0.0f);
  EXPECT_EQ(m[12], 0.0f);
  r.section.reset();
  EXPECT_EQ(r.uniform_block(cam).clip_info, (Rgbaf{0, 0, 0, 0}));
  r.origin = {0, 0, 0};
  r.pixel_scale = 1.0f;
}

TEST(Uniforms, PixelOverShiftsClipSpaceByOnePixel) {
  // For random points p: the shifted matrix moves screen x by exactly one pixel (or y up by one).
  Mat4f m;
  for (int i = 0; i < 16; ++i) m[i] = float(std::sin(i * 1.3 + 0.2));
  m[3] = 0.1f, m[7] = -0.2f, m[11] = 0.3f, m[15] = 2.0f;
  const double w = 640, h = 480;
  const Mat4f right = shifted_pixel(m, w, h, false), up = shifted_pixel(m, w, h, true);
  auto apply = [](const Mat4f& a, std::array<double, 3> p) {
    std::array<double, 4> out{};
    for (int r = 0; r < 4; ++r) out[r] = a[r] * p[0] + a[4 + r] * p[1] + a[8 + r] * p[2] + a[12 + r];
    return out;
  };
  for (int k = 0; k < 20; ++k) {
    const std::array<double, 3> p{std::cos(k * 2.1), std::sin(k * 0.9), 0.5 * std::cos(k * 0.4)};
    const auto a = apply(m, p), b = apply(right, p), c = apply(up, p);
    const double px = (b[0] / b[3] - a[0] / a[3]) * 0.5 * w;
    const double py = (c[1] / c[3] - a[1] / a[3]) * 0.5 * h;
    EXPECT_NEAR(px, 1.0, 1e-3);
    EXPECT_NEAR(py, 1.0, 1e-3);  // clip y up is one pixel up on screen
    EXPECT_EQ(b[1], a[1]);
    EXPECT_EQ(c[0], a[0]);
  }
}

}  // namespace
}  // namespace ombric_render
