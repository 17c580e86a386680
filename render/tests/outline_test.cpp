// The outline shader over a highlight mask drawn with the mask pipelines: inner and outer tones by distance
// from a highlighted region, selection over hover, one-toned and dashed x-ray silhouettes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>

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


// Random masks of hover and selection regions, edges, picked-edge bands and x-ray regions, with random rail
// widths and bands: every pixel of the outline pass, by the row's pipeline and by its variant with the disc
// unrolled, takes the tone a direct reading of the rules gives (the nearest differing texel, edge or band within
// reach; selection over hover over x-ray, x-ray in order).
namespace outline_rules {

struct Texel {
  std::uint8_t r, g, b, a;
};

int role(std::uint8_t byte) {
  const float v = byte / 255.0f;
  return v > 0.75f ? 1 : (v > 0.25f ? 0 : -1);
}

int xray(std::uint8_t byte) {
  const int k = static_cast<int>(std::lround(8.0f * (byte / 255.0f))) - 1;
  return k >= 0 && k < 5 ? k : -1;
}

// The tone index of pixel (x, y): 2·role for the inner tone, 2·role + 1 for the outer one; none to leave it.
std::optional<int> tone(const std::vector<Texel>& m, int w, int h, int x, int y, const Outline& o) {
  const auto at = [&](int px, int py) {
    return m[static_cast<std::size_t>(std::clamp(py, 0, h - 1) * w + std::clamp(px, 0, w - 1))];
  };
  const Texel c = at(x, y);
  const int here = role(c.r), here_x = xray(c.b);
  const double far = std::max(o.px[1], o.band[2]);
  const int reach = static_cast<int>(std::ceil(far + 0.5));
  double across[2] = {1e9, 1e9}, edge[2] = {1e9, 1e9}, picked[2] = {1e9, 1e9}, x_across[5];
  std::fill(std::begin(x_across), std::end(x_across), 1e9);
  for (int dy = -reach; dy <= reach; ++dy) {
    for (int dx = -reach; dx <= reach; ++dx) {
      const double d = std::hypot(dx, dy);
      if (d > far + 0.5) continue;
      const Texel t = at(x + dx, y + dy);
      for (int k = 0; k < 2; ++k) {
        if ((here == k) != (role(t.r) == k)) across[k] = std::min(across[k], d);
      }
      if (const int e = role(t.g); e >= 0) {
        double& slot = t.a > 128 ? picked[e] : edge[e];
        slot = std::min(slot, d);
      }
      for (int k = 0; k < 5; ++k) {
        if ((here_x == k) != (xray(t.b) == k)) x_across[k] = std::min(x_across[k], d);
      }
    }
  }
  for (int k = 1; k >= 0; --k) {
    const double s = std::min(across[k] - 0.5, edge[k]);
    const double inside = k == 1 ? -1.0 : o.band[0];
    if (s <= o.px[0] || (inside < picked[k] && picked[k] <= o.band[1])) return 2 * k;
    if (s <= o.px[1] || (inside < picked[k] && picked[k] <= o.band[2])) return 2 * k + 1;
  }
  // Solid, one-toned x-ray lines.
  for (int k = 0; k < 5; ++k) {
    if (x_across[k] - 0.5 <= o.px[0]) return 4 + k;
  }
  return std::nullopt;
}

// Draws the outline pass over mask `m` by the row's pipeline and by its variant with the disc unrolled (with the
// outer width cut to 1.75 and no bands where the reach would not be below sqrt(8) otherwise), and checks every
// pixel against the rules (tones[k] for tone k, `before` where nothing is drawn); the pixels lit, stopping at the
// first that differs.
int outline_matches_rules(Target& t, const ombric_core::camera::Camera& cam, const std::vector<Texel>& m,
                          const Outline& o, const Rgba8 (&tones)[9], const gltest::Picture& before) {
  const int w = static_cast<int>(OUTLINE_W), h = static_cast<int>(OUTLINE_H);
  int lit = 0;
  std::vector<std::byte> bytes(m.size() * 4);
  for (std::size_t i = 0; i < m.size(); ++i) {
    bytes[4 * i] = std::byte{m[i].r};
    bytes[4 * i + 1] = std::byte{m[i].g};
    bytes[4 * i + 2] = std::byte{m[i].b};
    bytes[4 * i + 3] = std::byte{m[i].a};
  }
  const gpu::Texture mask = device().create_texture(
      {"test mask", OUTLINE_W, OUTLINE_H, 1, gpu::Format::Rgba8Unorm, gpu::USAGE_TEXTURE_BINDING}, bytes);
  const gpu::BindGroup group = device().create_bind_group(
      "test outline", renderer().outline_layout,
      {{0, gpu::BindingKind::Texture, {}, mask.gl.get()},
       {1, gpu::BindingKind::UniformBuffer, {t.outline.gl.get(), 0, t.outline.size}, 0}});
  Outline near = o;
  if (std::max(o.px[1], o.band[2]) + 0.5f >= std::sqrt(8.0f)) {
    near.px[1] = 1.75f;
    near.band = {0, 0, 0, 0};
  }
  const std::pair<const gpu::Pipeline*, Outline> outlines[] = {{&renderer().pipelines[PipelineId::Outline], o},
                                                               {&renderer().variants[PipelineId::Outline], near}};
  for (const auto& [outline, block] : outlines) {
    gltest::frame(t, cam, {});
    device().write_buffer(t.outline, 0, std::as_bytes(std::span(&block, 1)));
    {
      gpu::RenderPass pass = gltest::single_pass("outline", t.color, false);
      pass.set_scissor(0, 0, OUTLINE_W, OUTLINE_H);
      pass.set_pipeline(*outline);
      pass.set_bind_group(3, group);
      pass.draw(3);
    }
    const gltest::Picture p = gltest::read(t.color);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const std::optional<int> k = outline_rules::tone(m, w, h, x, y, block);
        const Rgba8 want = k ? tones[*k] : before.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
        lit += k.has_value();
        if (p.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) != want) {
          ADD_FAILURE() << "pixel " << x << "," << y << " " << outline->desc.define;
          return lit;
        }
      }
    }
  }
  return lit;
}

}  // namespace outline_rules

TEST_F(OutlineShader, RandomMasksTakeTheToneTheRulesGive) {
  using outline_rules::Texel;
  const int w = static_cast<int>(OUTLINE_W), h = static_cast<int>(OUTLINE_H);
  // Nine distinct opaque tones: hover and selection (inner, outer), then the five x-ray roles.
  const Rgba8 tones[9] = {{0, 0, 255, 255},  {0, 0, 120, 255}, {255, 0, 0, 255},   {120, 0, 0, 255}, {0, 255, 0, 255},
                          {0, 120, 0, 255},  {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
  const gltest::Picture before = gltest::frame(t, cam, {});
  std::mt19937 rng(20261228);
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  int lit = 0;
  for (int round = 0; round < 24; ++round) {
    std::vector<Texel> m(static_cast<std::size_t>(w * h), Texel{0, 0, 0, 0});
    const auto fill = [&](int channel, int x0, int y0, int x1, int y1, std::uint8_t v, std::uint8_t a) {
      for (int y = std::max(y0, 0); y < std::min(y1, h); ++y) {
        for (int x = std::max(x0, 0); x < std::min(x1, w); ++x) {
          Texel& cell = m[static_cast<std::size_t>(y * w + x)];
          (channel == 0 ? cell.r : channel == 1 ? cell.g : cell.b) = v;
          if (channel == 1) cell.a = a;
        }
      }
    };
    for (int i = 0; i < 4; ++i) {
      const int x0 = pick(w) - 4, y0 = pick(h) - 4;
      fill(0, x0, y0, x0 + 2 + pick(20), y0 + 2 + pick(14), pick(2) == 0 ? 128 : 255, 0);
    }
    for (int i = 0; i < 3; ++i) {
      const int x0 = pick(w), y0 = pick(h);
      const bool across = pick(2) == 0;
      fill(1, x0, y0, x0 + (across ? 1 + pick(24) : 1), y0 + (across ? 1 : 1 + pick(16)), pick(2) == 0 ? 128 : 255,
           pick(2) == 0 ? 255 : 0);
    }
    for (int i = 0; i < 2; ++i) {
      const int x0 = pick(w) - 4, y0 = pick(h) - 4;
      fill(2, x0, y0, x0 + 3 + pick(18), y0 + 3 + pick(12), static_cast<std::uint8_t>(32 * (1 + pick(5))), 0);
    }
    Outline o;
    for (int k = 0; k < 2; ++k) {
      o.rail[k] = lin(tones[2 * k]);
      o.rail_outer[k] = lin(tones[2 * k + 1]);
    }
    for (int k = 0; k < 5; ++k) {
      o.rail[2 + k] = lin(tones[4 + k]);
      o.rail_outer[2 + k] = {0, 0, 0, 0};
      o.dash[2 + k] = {0, 0, 0, 0};
    }
    const float inner[] = {0.75f, 1.5f}, outer[] = {1.75f, 2.5f, 3.0f};
    o.px = {inner[pick(2)], outer[pick(3)], 0, 0};
    if (pick(2) == 0) o.band = {3.0f, 4.5f, 5.5f, 0.0f};

    lit += outline_rules::outline_matches_rules(t, cam, m, o, tones, before);
    if (HasFailure()) {
      ADD_FAILURE() << "round " << round;
      return;
    }
  }
  EXPECT_GT(lit, 1000) << "the masks light enough pixels to mean something";
}

// A mask of single texels, one of each kind well apart: each texel of the disc around a pixel is, for one pixel,
// the only one that differs from it, so a texel the shader skipped would show.
TEST_F(OutlineShader, SingleTexelsRingEveryPixelOfTheirDisc) {
  using outline_rules::Texel;
  const int w = static_cast<int>(OUTLINE_W);
  const Rgba8 tones[9] = {{0, 0, 255, 255},  {0, 0, 120, 255}, {255, 0, 0, 255},   {120, 0, 0, 255}, {0, 255, 0, 255},
                          {0, 120, 0, 255},  {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
  const gltest::Picture before = gltest::frame(t, cam, {});
  std::vector<Texel> m(static_cast<std::size_t>(w * static_cast<int>(OUTLINE_H)), Texel{0, 0, 0, 0});
  const auto at = [&](int x, int y) -> Texel& { return m[static_cast<std::size_t>(y * w + x)]; };
  at(6, 8).r = 128;   // hover face
  at(18, 8).r = 255;  // selected face
  at(30, 8).g = 255;  // selected edge
  at(42, 8).b = 32;   // x-ray role 0
  at(12, 22).g = 128; // hovered edge
  at(24, 22).g = 255; // picked edge with a band
  at(24, 22).a = 255;
  at(36, 22).b = 96;  // x-ray role 2
  Outline o;
  for (int k = 0; k < 2; ++k) {
    o.rail[k] = lin(tones[2 * k]);
    o.rail_outer[k] = lin(tones[2 * k + 1]);
  }
  for (int k = 0; k < 5; ++k) o.rail[2 + k] = lin(tones[4 + k]);
  for (const float outer : {1.75f, 2.0f}) {
    SCOPED_TRACE(outer);
    o.px = {0.75f, outer, 0, 0};
    EXPECT_GT(outline_rules::outline_matches_rules(t, cam, m, o, tones, before), 100);
  }
}

}  // namespace
}  // namespace ombric_render
