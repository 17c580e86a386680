// The outline shader over a highlight mask drawn with the mask pipelines: inner and outer tones by distance
// from a highlighted region, selection over hover, one-toned and dashed x-ray silhouettes.
#include <gtest/gtest.h>

#include "support/draw.hpp"

namespace ombric_render {
namespace {

using gltest::device;
using gltest::Draw;
using gltest::renderer;
using ombric_core::tokens::Rgba8;

constexpr std::uint32_t OUTLINE_W = 48, OUTLINE_H = 32;
constexpr Rgba8 OUTLINE_BACKGROUND{243, 244, 246, 255};
constexpr Rgba8 SEL_RAIL{255, 0, 0, 255}, SEL_OUTER{128, 0, 0, 255};
constexpr Rgba8 HOVER_RAIL{0, 0, 255, 255}, HOVER_OUTER{0, 0, 128, 255};
constexpr Rgba8 XRAY{0, 255, 0, 255};

Rgbaf lin(Rgba8 c) { return linear(c); }

// Pixels [x0, x1) × [y0, y1) as model quads of the front camera.
std::vector<gltest::FaceVertex> pixels(int x0, int y0, int x1, int y1) {
  const float hw = OUTLINE_W / 2.0f, hh = OUTLINE_H / 2.0f;
  return gltest::quad(x0 - hw, hh - y1, x1 - hw, hh - y0, 0, {0, -1, 0}, {1, 1, 1});
}

class OutlineShader : public ::testing::Test {
 protected:
  Target t = Target::with_ui_view(device(), OUTLINE_W, OUTLINE_H, UiView::Encode);
  ombric_core::camera::Camera cam = gltest::front_camera(OUTLINE_W, OUTLINE_H);

  void SetUp() override { gltest::write_item(1, gltest::identity_item()); }

  // Mask: selection over pixels [8,16)², hover over [19,27) × [8,16), x-ray role 2 over [4,44) × [22,28); then
  // the outline pass over the background.
  gltest::Picture draw(std::array<float, 2> xray_dash) {
    const Renderer& r = renderer();
    gltest::frame(t, cam, {});
    std::vector<gpu::Buffer> keep;
    {
      gpu::RenderPass pass = gltest::single_pass("highlight mask", t.highlight_mask, true, &t.pick_depth);
      gltest::record(pass, {.pipeline = PipelineId::MaskFill, .faces = pixels(8, 8, 16, 16), .style = &r.mask_styles[1].group}, keep);
      gltest::record(pass, {.pipeline = PipelineId::MaskFill, .faces = pixels(19, 8, 27, 16), .style = &r.mask_styles[0].group}, keep);
      gltest::record(pass, {.pipeline = PipelineId::MaskXray, .faces = pixels(4, 22, 44, 28), .style = &r.mask_styles[2].group}, keep);
    }
    Outline o;
    o.rail[0] = lin(HOVER_RAIL);
    o.rail_outer[0] = lin(HOVER_OUTER);
    o.rail[1] = lin(SEL_RAIL);
    o.rail_outer[1] = lin(SEL_OUTER);
    o.rail[2] = lin(XRAY);
    o.rail_outer[2] = {0, 0, 0, 0};
    o.dash[2] = {xray_dash[0], xray_dash[1], 0, 0};
    o.px = {0.75f, 1.75f, 0, 0};
    device().write_buffer(t.outline, 0, std::as_bytes(std::span(&o, 1)));
    {
      gpu::RenderPass pass = gltest::single_pass("outline", t.color, false);
      pass.set_scissor(0, 0, OUTLINE_W, OUTLINE_H);
      pass.set_pipeline(r.pipelines[PipelineId::Outline]);
      pass.set_bind_group(3, t.outline_group);
      pass.draw(3);
    }
    return gltest::read(t.color);
  }
};

TEST_F(OutlineShader, TonesByDistanceAndSelectionOverHover) {
  const gltest::Picture p = draw({0, 0});
  // Across the selection's left side at row 12: two tones each side of the border, half a pixel out.
  const Rgba8 row[] = {OUTLINE_BACKGROUND, SEL_OUTER, SEL_RAIL, SEL_RAIL, SEL_OUTER, OUTLINE_BACKGROUND};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(p.at(5 + i, 12), row[i]) << 5 + i;
  // Between selection (ends at 15) and hover (starts at 19): 16 selection rail, 17 both outer tones (the
  // selection's wins), 18 hover rail.
  EXPECT_EQ(p.at(16, 12), SEL_RAIL);
  EXPECT_EQ(p.at(17, 12), SEL_OUTER);
  EXPECT_EQ(p.at(18, 12), HOVER_RAIL);
  EXPECT_EQ(p.at(20, 12), HOVER_OUTER);
  EXPECT_EQ(p.at(23, 12), OUTLINE_BACKGROUND) << "inside hover, away from its border";
  // Above the selection's top side.
  EXPECT_EQ(p.at(12, 7), SEL_RAIL);
  EXPECT_EQ(p.at(12, 6), SEL_OUTER);
  EXPECT_EQ(p.at(12, 5), OUTLINE_BACKGROUND);
}

TEST_F(OutlineShader, XraySilhouetteOneToneSolidOrDashed) {
  {
    const gltest::Picture p = draw({0, 0});
    for (std::uint32_t x = 8; x < 40; ++x) {
      EXPECT_EQ(p.at(x, 21), XRAY) << x;
      EXPECT_EQ(p.at(x, 22), XRAY) << x;
      // One tone: nothing at the outer reach.
      EXPECT_EQ(p.at(x, 20), OUTLINE_BACKGROUND) << x;
      EXPECT_EQ(p.at(x, 24), OUTLINE_BACKGROUND) << x;
    }
  }
  // Dashes of 2 on, 2 off along the top side: t = pixel centre x, on when t mod 4 < 2.
  const gltest::Picture p = draw({2, 2});
  for (std::uint32_t x = 8; x < 40; ++x) {
    const bool on = std::fmod(x + 0.5, 4.0) < 2.0;
    EXPECT_EQ(p.at(x, 21), on ? XRAY : OUTLINE_BACKGROUND) << x;
  }
}

}  // namespace
}  // namespace ombric_render
