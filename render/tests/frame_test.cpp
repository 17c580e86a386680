// Whole viewport frames of kernel solids: display styles, tints, depth, highlights with their mask and outline,
// the role list check, the passes a frame records, the highlight scissor, previews and flat content.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_core/scene.hpp"
#include "ombric_core/tokens.hpp"
#include "ombric_render/renderer.hpp"
#include "support/gl.hpp"

namespace ombric_render {
namespace {

using cadkernel::math::Vec3;
using gltest::device;
using ombric_core::camera::Camera;
using ombric_core::camera::StandardView;
using ombric_core::scene::Scene;
using ombric_core::tokens::Rgba8;

constexpr std::uint32_t FRAME_W = 256, FRAME_H = 192;
constexpr Rgba8 BACKGROUND{243, 244, 246, 255};
constexpr Rgba8 FACE{155, 159, 163, 255};
constexpr Rgba8 EDGE{68, 71, 73, 255};
constexpr Rgba8 HIGHLIGHT{255, 194, 51, 255};

using Passes = std::vector<std::string>;

Scene box_scene(Vec3 lo, Vec3 hi) {
  const cadkernel::topo::Solid box = cadkernel::ops::primitives::make_box(lo, hi).value();
  return Scene::from_solids(std::span(&box, 1), Vec3{0, 0, 0});
}

// A colour texture read back through the readback buffer.
gltest::Picture read_back(const gpu::Texture& t) {
  Readback rb = request_region(device(), device(), t, 0, 0, t.desc.width, t.desc.height);
  const std::vector<std::byte> bytes = rb.wait(device());
  gltest::Picture p{t.desc.width, t.desc.height, {}};
  p.rgba.resize(bytes.size());
  std::transform(bytes.begin(), bytes.end(), p.rgba.begin(), [](std::byte b) { return std::uint8_t(b); });
  return p;
}

std::uint8_t srgb(double linear) { return ombric_core::tokens::srgb_byte(linear); }
double lin(std::uint8_t b) { return ombric_core::tokens::linear_of(b); }

// The kernel box (0,0,0)-(10,20,30) as item 0, seen fitted at 256 × 192.
struct BoxFrame {
  Scene scene = box_scene({0, 0, 0}, {10, 20, 30});
  Renderer r = Renderer::new_(device());
  Target t = Target::with_ui_view(device(), FRAME_W, FRAME_H, UiView::Encode);
  Camera cam;
  // The face lying at y = 0.
  std::size_t front = 0;
  Passes passes;

  explicit BoxFrame(StandardView view = StandardView::Front, std::vector<DrawItem> items = {DrawItem{}}) {
    for (std::size_t f = 0; f < scene.face_ranges.size(); ++f) {
      const auto rg = scene.face_ranges[f];
      bool at_front = rg.first < rg.end;
      for (std::uint32_t i = rg.first; i < rg.end; ++i) at_front &= scene.corner_positions[i][1] == 0.0f;
      if (at_front) front = f;
    }
    r.upload_instanced(device(), device(), std::span(&scene, 1), std::move(items), {});
    cam.set_view(view);
    cam.size_px = {double(FRAME_W), double(FRAME_H)};
    cam.frame_box = scene.bbox();
    cam.fit();
  }

  gltest::Picture render(const std::vector<RoleEntry>& roles = {}) {
    gpu::CommandEncoder encoder(device());
    r.render_roles(device(), encoder, t, cam, roles);
    passes = encoder.passes();
    return read_back(t.color);
  }

  ItemSpan front_span(std::uint64_t item = 0) const {
    const SpanBox& b = r.meshes[0].face_spans.at(front);
    return {item, b.first, b.end};
  }
  // The first edge line with points.
  ItemSpan edge_span() const {
    for (const SpanBox& b : r.meshes[0].edge_spans) {
      if (b.first < b.end) return {0, b.first, b.end};
    }
    return {};
  }
  static RoleEntry faces(std::uint8_t role, std::vector<ItemSpan> spans) { return {role, {std::move(spans), {}, {}}}; }

  // Pixel holding the screen point of p, shifted by (dx, dy) pixels.
  std::pair<std::uint32_t, std::uint32_t> pixel(Vec3 p, double dx = 0, double dy = 0) const {
    const auto s = cam.project(p);
    return {std::uint32_t(std::floor(s.x + dx)), std::uint32_t(std::floor(s.y + dy))};
  }
  Rgba8 at(const gltest::Picture& pic, Vec3 p, double dx = 0, double dy = 0) const {
    const auto [x, y] = pixel(p, dx, dy);
    return pic.at(x, y);
  }
  // Pixels of edge colour `edge` across the vertical outline through p on its row: each pixel near it taken in
  // linear light as a mix of the edge and `left` or `right`, whichever side of the outline its centre lies on.
  double edge_coverage(const gltest::Picture& pic, Vec3 p, Rgba8 edge, Rgba8 right, Rgba8 left = BACKGROUND) const {
    const double x = cam.project(p).x;
    double sum = 0;
    for (int dx = -3; dx <= 3; ++dx) {
      const Rgba8 c = at(pic, p, dx);
      const Rgba8 o = std::floor(x + dx) + 0.5 < x ? left : right;
      const std::array<double, 3> oc{lin(o.r) - lin(c.r), lin(o.g) - lin(c.g), lin(o.b) - lin(c.b)};
      const std::array<double, 3> oe{lin(o.r) - lin(edge.r), lin(o.g) - lin(edge.g), lin(o.b) - lin(edge.b)};
      sum += std::clamp(
          (oc[0] * oe[0] + oc[1] * oe[1] + oc[2] * oe[2]) / (oe[0] * oe[0] + oe[1] * oe[1] + oe[2] * oe[2]), 0.0, 1.0);
    }
    return sum;
  }
  // Whether colour c shows within one pixel of the screen point of p along its row.
  bool near_point(const gltest::Picture& pic, Vec3 p, Rgba8 c, int tol) const {
    for (int dx = -1; dx <= 1; ++dx) {
      if (gltest::near(at(pic, p, dx), c, tol)) return true;
    }
    return false;
  }
};

// Mid-height of the front face's left side (model x = 0), its centre, and a point of the box's back.
const Vec3 LEFT_MID{0, 0, 15};
const Vec3 FRONT_CENTRE{5, 0, 15};

TEST(Frame, DisplayStylesOfAKernelBox) {
  struct Case {
    std::uint8_t style;
    bool faces;
    bool edges;
  };
  for (const Case c : {Case{0, true, false}, Case{1, true, true}, Case{2, false, true}, Case{3, false, true}}) {
    SCOPED_TRACE(int(c.style));
    BoxFrame f;
    f.r.style = c.style;
    const gltest::Picture p = f.render();
    EXPECT_TRUE(gltest::near(f.at(p, LEFT_MID, -2), BACKGROUND, 0)) << ::testing::PrintToString(f.at(p, LEFT_MID, -2));
    EXPECT_TRUE(gltest::near(f.at(p, LEFT_MID, 2), c.faces ? FACE : BACKGROUND, 1))
        << ::testing::PrintToString(f.at(p, LEFT_MID, 2));
    EXPECT_TRUE(gltest::near(f.at(p, FRONT_CENTRE), c.faces ? FACE : BACKGROUND, 1));
    // A line one pixel wide, three of them a pixel apart (thick), or none.
    const double lines = c.style == 0 ? 0 : c.style == 1 ? 1 : 2;
    EXPECT_NEAR(f.edge_coverage(p, LEFT_MID, EDGE, c.faces ? FACE : BACKGROUND), lines, 0.3);
    // Without faces no pixel anywhere has the face colour; without edges none has the edge colour.
    std::size_t face_pixels = 0, edge_pixels = 0;
    for (std::uint32_t y = 0; y < FRAME_H; ++y) {
      for (std::uint32_t x = 0; x < FRAME_W; ++x) {
        face_pixels += gltest::near(p.at(x, y), FACE, 3);
        edge_pixels += gltest::near(p.at(x, y), EDGE, 3);
      }
    }
    EXPECT_EQ(face_pixels > 0, c.faces);
    EXPECT_EQ(edge_pixels > 0, c.edges);
  }
}

TEST(Frame, HiddenLinesShowOnlyVisibleEdges) {
  // In the iso view the three edges at (0,20,0) lie behind the box; the middle of one of them shows the
  // face in style 1, the edge in wireframe and the background with hidden lines.
  const Vec3 hidden_mid{5, 20, 0};
  struct Case {
    std::uint8_t style;
    Rgba8 want;
  };
  for (const Case c : {Case{2, EDGE}, Case{3, BACKGROUND}}) {
    SCOPED_TRACE(int(c.style));
    BoxFrame f(StandardView::Iso);
    f.r.style = c.style;
    const gltest::Picture p = f.render();
    EXPECT_TRUE(c.style == 2 ? f.near_point(p, hidden_mid, EDGE, 1) : gltest::near(f.at(p, hidden_mid), c.want, 0))
        << ::testing::PrintToString(f.at(p, hidden_mid));
  }
  BoxFrame f(StandardView::Iso);
  const Rgba8 shaded = f.at(f.render(), hidden_mid);
  EXPECT_FALSE(gltest::near(shaded, BACKGROUND, 8) || gltest::near(shaded, EDGE, 8))
      << ::testing::PrintToString(shaded);
}

TEST(Frame, TintsAndTheNearerSolid) {
  DrawItem red;
  red.tint = {1, 0, 0};
  {
    BoxFrame f(StandardView::Front, {red});
    const gltest::Picture p = f.render();
    EXPECT_TRUE(gltest::near(f.at(p, LEFT_MID, 2), (Rgba8{219, 0, 0, 255}), 1))
        << ::testing::PrintToString(f.at(p, LEFT_MID, 2));
    // The tint's own edge colour on the outline.
    const std::array<float, 3> e = tint_edge_colour(*red.tint);
    EXPECT_NEAR(f.edge_coverage(p, LEFT_MID, {srgb(e[0]), srgb(e[1]), srgb(e[2]), 255}, {219, 0, 0, 255}), 1.0, 0.3);
  }
  // A red box 40 behind and 5 to the right: hidden where the nearer box covers it, in either item order.
  DrawItem far = red;
  far.transform[12] = 5;
  far.transform[13] = 40;
  for (const bool far_first : {true, false}) {
    SCOPED_TRACE(far_first);
    BoxFrame f(StandardView::Front, far_first ? std::vector{far, DrawItem{}} : std::vector{DrawItem{}, far});
    const gltest::Picture p = f.render();
    EXPECT_TRUE(gltest::near(f.at(p, {7.5, 0, 15}), FACE, 1)) << ::testing::PrintToString(f.at(p, {7.5, 0, 15}));
    EXPECT_TRUE(gltest::near(f.at(p, {12.5, 0, 15}), (Rgba8{219, 0, 0, 255}), 1))
        << ::testing::PrintToString(f.at(p, {12.5, 0, 15}));
  }
}

TEST(Frame, SelectionTintsTheFaceAndOutlinesItInTheHighlightColour) {
  const Rgba8 fill = LIGHT.select_fill;
  const double a = fill.a / 255.0;
  // The tint mixes the shaded face and the fill by the fill's alpha in sRGB terms.
  const Rgba8 tinted{std::uint8_t(std::lround(FACE.r + (fill.r - FACE.r) * a)),
                     std::uint8_t(std::lround(FACE.g + (fill.g - FACE.g) * a)),
                     std::uint8_t(std::lround(FACE.b + (fill.b - FACE.b) * a)), 255};
  std::optional<Rgba8> style1_centre;
  for (const std::uint8_t style : {0, 1, 2, 3}) {
    SCOPED_TRACE(int(style));
    BoxFrame f;
    f.r.style = style;
    const gltest::Picture p = f.render({BoxFrame::faces(1, {f.front_span()})});
    EXPECT_EQ(f.passes, (Passes{"viewport", "highlight mask", "outline", "encode"}));
    EXPECT_TRUE(f.near_point(p, LEFT_MID, HIGHLIGHT, 1)) << ::testing::PrintToString(f.at(p, LEFT_MID));
    EXPECT_TRUE(gltest::near(f.at(p, LEFT_MID, -6), BACKGROUND, 0));
    const Rgba8 centre = f.at(p, FRONT_CENTRE);
    if (style == 2) {
      // Wireframe tints nothing.
      EXPECT_EQ(centre, BACKGROUND);
    } else {
      EXPECT_TRUE(gltest::near(centre, tinted, 2)) << ::testing::PrintToString(centre);
      if (style == 1) style1_centre = centre;
      if (style == 3) {
        EXPECT_EQ(centre, style1_centre);
      }
    }
  }
}

TEST(Frame, HoverThenSelectionLeavesTheSelectionLevelInTheMask) {
  struct Case {
    std::uint8_t first, second;
    std::uint8_t red;
  };
  for (const Case c : {Case{0, 1, 255}, Case{1, 0, 128}, Case{1, 1, 255}, Case{1, 9, 255}}) {
    SCOPED_TRACE(int(c.first) * 10 + c.second);
    BoxFrame f;
    f.render({BoxFrame::faces(c.first, {f.front_span()}), BoxFrame::faces(c.second, {f.front_span()})});
    const gltest::Picture mask = read_back(f.t.highlight_mask);
    const Rgba8 m = f.at(mask, FRONT_CENTRE);
    EXPECT_NEAR(m.r, c.red, 1);
    // A role number past the last takes the last role's x-ray code (blue 0.625).
    EXPECT_NEAR(m.b, c.second == 9 ? 159 : 0, 1);
    // Outside the face the mask is clear.
    EXPECT_EQ(f.at(mask, LEFT_MID, -4), (Rgba8{0, 0, 0, 0}));
  }
}

TEST(Frame, SpansOfSeveralItemsInAnyOrderAllDraw) {
  // The front face in two halves, listed apart and mixed with spans of an item off screen: both halves still
  // reach the mask; one half alone leaves part of the face clear, so the halves are told apart.
  BoxFrame f;
  DrawItem aside;
  aside.transform[12] = 1000;
  f.r.set_instances(device(), {DrawItem{}, aside});
  const ItemSpan whole = f.front_span();
  const std::uint32_t mid = whole.first + (whole.end - whole.first) / 6 * 3;
  ASSERT_LT(whole.first, mid);
  ASSERT_LT(mid, whole.end);
  const ItemSpan low{0, whole.first, mid}, high{0, mid, whole.end}, other = f.front_span(1);
  const auto selected_everywhere = [&](const std::vector<ItemSpan>& spans) {
    f.render({BoxFrame::faces(1, spans)});
    const gltest::Picture mask = read_back(f.t.highlight_mask);
    bool all = true;
    for (const double x : {1.5, 5.0, 8.5}) {
      for (const double z : {1.5, 15.0, 28.5}) all &= f.at(mask, {x, 0, z}).r >= 254;
    }
    return all;
  };
  EXPECT_TRUE(selected_everywhere({whole}));
  EXPECT_TRUE(selected_everywhere({other, high, other, low}));
  EXPECT_TRUE(selected_everywhere({high, other, low}));
  EXPECT_FALSE(selected_everywhere({other, high, other}));
  EXPECT_FALSE(selected_everywhere({low, other}));
}

TEST(Frame, RoleListCheck) {
  BoxFrame f;
  Scene wire = box_scene({0, 0, 0}, {1, 1, 1});
  wire.corner_positions.clear();
  wire.corner_normals.clear();
  wire.corner_colours.clear();
  wire.face_ranges.assign(wire.face_ranges.size(), {0, 0});
  f.r.meshes.push_back(f.r.gpu_mesh(device(), wire));
  DrawItem wire_item;
  wire_item.mesh = 1;
  DrawItem lost;
  lost.mesh = 7;
  f.r.set_instances(device(), {DrawItem{}, wire_item, lost});
  const std::uint32_t faces = f.r.meshes[0].faces->count, edges = f.r.meshes[0].edges->count;
  ASSERT_FALSE(f.r.meshes[1].faces);
  struct Case {
    const char* name;
    RoleSpans spans;
    bool ok;
  };
  const Case cases[] = {
      {"empty", {}, true},
      {"whole buffers", {{{0, 0, faces}}, {{0, 0, edges}}, {{0, 2, 4}}}, true},
      {"empty span", {{{0, 5, 5}}, {}, {}}, true},
      {"item past the list", {{{3, 0, 1}}, {}, {}}, false},
      {"mesh past the list", {{}, {{2, 0, 1}}, {}}, false},
      {"no face buffer", {{{1, 0, 0}}, {}, {}}, false},
      {"edges of a mesh without faces", {{}, {{1, 0, 2}}, {{1, 0, 2}}}, true},
      {"backwards", {{}, {{0, 4, 2}}, {}}, false},
      {"face span one past its buffer", {{{0, 0, 6}, {0, 0, faces + 1}}, {}, {}}, false},
      {"band span past the edges", {{{0, 0, 6}}, {}, {{0, 0, edges + 1}}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(f.r.spans_ok(c.spans), c.ok) << c.name;
}

TEST(Frame, OneSpanPastItsBufferBlanksTheWholeEntry) {
  BoxFrame f;
  const gltest::Picture plain = f.render();
  const std::uint32_t faces = f.r.meshes[0].faces->count;
  const ItemSpan past{0, faces - 3, faces + 1};
  // The good span alone shows; with one bad span in any list of its entry, nothing does.
  EXPECT_NE(f.render({BoxFrame::faces(1, {f.front_span()})}).rgba, plain.rgba);
  const std::vector<RoleSpans> bad{
      {{f.front_span(), past}, {}, {}},
      {{f.front_span()}, {past}, {}},
      {{f.front_span()}, {}, {{0, 0, f.r.meshes[0].edges->count + 2}}},
  };
  for (std::size_t i = 0; i < bad.size(); ++i) {
    const gltest::Picture p = f.render({{1, bad[i]}});
    EXPECT_EQ(p.rgba, plain.rgba) << i;
    EXPECT_EQ(f.passes, (Passes{"viewport", "encode"})) << i;
  }
  // Other entries still draw.
  const gltest::Picture mixed = f.render({{1, bad[0]}, BoxFrame::faces(0, {f.front_span()})});
  EXPECT_TRUE(f.near_point(mixed, LEFT_MID, HIGHLIGHT, 1));
}

TEST(Frame, PassesRecorded) {
  BoxFrame f;
  DrawItem aside;
  aside.transform[12] = 1000;
  f.r.set_instances(device(), {DrawItem{}, aside});
  const auto span = f.front_span();
  const Passes plain{"viewport", "encode"}, lit{"viewport", "highlight mask", "outline", "encode"};
  struct Case {
    const char* name;
    std::vector<RoleEntry> roles;
    bool preview;
    Passes want;
  };
  const std::vector<Case> cases{
      {"nothing", {}, false, plain},
      {"empty entries", {{0, {}}, {1, {}}}, false, plain},
      {"selection", {BoxFrame::faces(1, {span})}, false, lit},
      {"an edge", {{0, {{}, {f.edge_span()}, {}}}}, false, lit},
      {"x-ray role", {BoxFrame::faces(3, {span})}, false, lit},
      {"preview alone", {}, true, lit},
      {"off screen", {BoxFrame::faces(1, {{1, span.first, span.end}})}, false, plain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.r.previews[0].reset();
    if (c.preview) f.r.previews[0] = f.r.gpu_mesh(device(), f.scene);
    f.render(c.roles);
    EXPECT_EQ(f.passes, c.want);
  }
  f.r.previews[0].reset();
  // A target without the encode pass records the main pass alone.
  f.t = Target::with_ui_view(device(), FRAME_W, FRAME_H, UiView::UnormView);
  f.render();
  EXPECT_EQ(f.passes, Passes{"viewport"});
}

// The pixel extent of the eight corners of a box through a placement, from the camera's own projection; none
// when one lies at or behind the eye.
std::optional<std::array<double, 4>> screen_extent(const Camera& cam, const std::array<double, 16>& m,
                                                   const SpanBox& b) {
  std::array<double, 4> e{1e300, 1e300, -1e300, -1e300};
  for (int c = 0; c < 8; ++c) {
    const double p[3] = {c & 1 ? b.max[0] : b.min[0], c & 2 ? b.max[1] : b.min[1], c & 4 ? b.max[2] : b.min[2]};
    const Vec3 q{m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12], m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
                 m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
    if (cam.depth(q) <= 0) return std::nullopt;
    const auto s = cam.project(q);
    e = {std::min(e[0], s.x), std::min(e[1], s.y), std::max(e[2], s.x), std::max(e[3], s.y)};
  }
  return e;
}

TEST(Frame, ScissorHoldsTheHighlightedBoxesOnScreen) {
  BoxFrame f;
  f.cam.orthographic = false;
  f.cam.fit();
  const double margin = 1.75 + 2;
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> shift(-40, 40), turn(-3.2, 3.2);
  int behind = 0, shown = 0;
  for (int i = 0; i < 60; ++i) {
    // A turn about z and a shift; every fourth puts the box's centre at the eye.
    const double a = i % 4 == 0 ? 0.0 : turn(rng), c = std::cos(a), s = std::sin(a);
    DrawItem item;
    item.transform = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, shift(rng), shift(rng), shift(rng), 1};
    if (i % 4 == 0) {
      const Vec3 eye = f.cam.eye();
      item.transform[12] = eye.x - 5;
      item.transform[13] = eye.y - 10;
      item.transform[14] = eye.z - 15;
    }
    f.r.set_instances(device(), {item});
    const std::size_t face = i % f.r.meshes[0].face_spans.size();
    const SpanBox& box = f.r.meshes[0].face_spans[face];
    const std::vector<RoleEntry> roles{BoxFrame::faces(1, {{0, box.first, box.end}})};
    const std::optional<PixelRect> rect = f.r.highlight_scissor(f.t, f.cam, roles);
    const auto e = screen_extent(f.cam, item.transform, box);
    if (!e) {
      ++behind;
      EXPECT_EQ(rect, (PixelRect{0, 0, FRAME_W, FRAME_H})) << i;
      continue;
    }
    const double x0 = std::max((*e)[0] - margin, 0.0), x1 = std::min((*e)[2] + margin, double(FRAME_W));
    const double y0 = std::max((*e)[1] - margin, 0.0), y1 = std::min((*e)[3] + margin, double(FRAME_H));
    if (x0 >= x1 - 0.01 || y0 >= y1 - 0.01) {
      if (x0 < x1 + 0.01 && y0 < y1 + 0.01) continue;  // on the border: either answer
      EXPECT_FALSE(rect) << i;
      continue;
    }
    ++shown;
    ASSERT_TRUE(rect) << i;
    // Whole pixels around the extent, within a pixel of rounding.
    EXPECT_NEAR(rect->x, std::floor(x0), 1.0) << i;
    EXPECT_NEAR(rect->y, std::floor(y0), 1.0) << i;
    EXPECT_NEAR(rect->x + rect->width, std::ceil(x1), 1.0) << i;
    EXPECT_NEAR(rect->y + rect->height, std::ceil(y1), 1.0) << i;
    EXPECT_LE(rect->x + rect->width, FRAME_W);
    EXPECT_LE(rect->y + rect->height, FRAME_H);
  }
  EXPECT_GT(behind, 5);
  EXPECT_GT(shown, 10);
}

TEST(Frame, ItemBehindTheEyeOutlinesTheWholeTarget) {
  BoxFrame f;
  f.cam.orthographic = false;
  f.cam.fit();
  const Vec3 eye = f.cam.eye();
  DrawItem around_eye;
  around_eye.transform[12] = eye.x - 5;
  around_eye.transform[13] = eye.y - 10;
  around_eye.transform[14] = eye.z - 15;
  f.r.set_instances(device(), {DrawItem{}, around_eye});
  const std::vector<RoleEntry> roles{BoxFrame::faces(1, {f.front_span(1)})};
  EXPECT_EQ(f.r.highlight_scissor(f.t, f.cam, roles), (PixelRect{0, 0, FRAME_W, FRAME_H}));
  f.render(roles);
  EXPECT_EQ(f.passes, (Passes{"viewport", "highlight mask", "outline", "encode"}));
}

TEST(Frame, OutlineBlockFollowsThePixelScaleAndBands) {
  BoxFrame f;
  f.r.pixel_scale = 2.0f;
  const Outline plain = f.r.outline_block(false), banded = f.r.outline_block(true);
  EXPECT_EQ(plain.px, (Rgbaf{1.5f, 3.5f, 0, 0}));
  EXPECT_EQ(plain.band, (Rgbaf{0, 0, 0, 0}));
  EXPECT_EQ(banded.band, (Rgbaf{6, 9, 11, 0}));
  for (std::size_t k = 0; k < ROLE_COUNT; ++k) {
    const RoleStyle s = RoleStyle::canon(std::uint8_t(k), LIGHT);
    EXPECT_EQ(plain.rail[k], s.rail) << k;
    EXPECT_EQ(plain.rail_outer[k], s.rail_outer) << k;
    EXPECT_EQ(plain.dash[k], (Rgbaf{2 * s.dash[0], 2 * s.dash[1], 0, 0})) << k;
  }
  // Bands widen the scissor's margin: 2 + 11 pixels at scale 2 instead of 2 + 3.5.
  const std::vector<RoleEntry> edge{{1, {{}, {f.edge_span()}, {}}}}, band{{1, {{}, {}, {f.edge_span()}}}};
  const auto a = f.r.highlight_scissor(f.t, f.cam, edge), b = f.r.highlight_scissor(f.t, f.cam, band);
  ASSERT_TRUE(a && b);
  EXPECT_NEAR(double(a->x) - double(b->x), 7.5, 1.0);
}

TEST(Frame, PreviewsShowThroughTheModel) {
  // Preview: a smaller box behind the model's front face.
  const Scene inner = box_scene({2, 5, 5}, {8, 15, 25});
  const Rgba8 fill = LIGHT.preview_fill;
  const double a = fill.a / 255.0;
  // Straight alpha blending in linear light over the shaded face, once for the preview's front and once for its
  // back.
  const auto twice = [&](std::uint8_t f, std::uint8_t face) {
    const double once = lin(f) * a + lin(face) * (1 - a);
    return srgb(lin(f) * a + once * (1 - a));
  };
  const Rgba8 added{twice(fill.r, FACE.r), twice(fill.g, FACE.g), twice(fill.b, FACE.b), 255};
  {
    BoxFrame f;
    f.r.previews[0] = f.r.gpu_mesh(device(), inner);
    const gltest::Picture p = f.render();
    EXPECT_TRUE(gltest::near(f.at(p, FRONT_CENTRE), added, 2)) << ::testing::PrintToString(f.at(p, FRONT_CENTRE));
    // Its silhouette in the mask as role 5, outlined in its line colour with the white halo outside.
    EXPECT_TRUE(f.near_point(p, {2, 0, 15}, LIGHT.preview_line, 2));
    EXPECT_TRUE(f.near_point(p, {2, 0, 15}, LIGHT.preview_halo, 0));
    const Rgba8 m = f.at(read_back(f.t.highlight_mask), FRONT_CENTRE);
    EXPECT_NEAR(m.b, 128, 1);
  }
  {
    // Without triangles: its edges still show, and nothing reaches the mask.
    Scene wire = inner;
    wire.corner_positions.clear();
    wire.corner_normals.clear();
    wire.corner_colours.clear();
    BoxFrame f;
    f.r.previews[0] = f.r.gpu_mesh(device(), wire);
    ASSERT_FALSE(f.r.previews[0]->faces);
    const gltest::Picture p = f.render();
    EXPECT_NEAR(f.edge_coverage(p, {2, 0, 15}, LIGHT.preview_line, FACE, FACE), 1.0, 0.3);
    EXPECT_TRUE(gltest::near(f.at(p, FRONT_CENTRE), FACE, 1));
    EXPECT_EQ(f.passes, (Passes{"viewport", "encode"}));
  }
  // Removed material: hatched (some pixels of a row keep the plain face, others are covered); B always.
  for (const bool as_b : {false, true}) {
    SCOPED_TRACE(as_b);
    BoxFrame f;
    f.r.previews[as_b ? 1 : 0] = f.r.gpu_mesh(device(), inner);
    f.r.preview_removes = !as_b;
    const gltest::Picture p = f.render();
    int plain = 0, covered = 0;
    for (int dx = -8; dx < 8; ++dx) {
      const Rgba8 c = f.at(p, FRONT_CENTRE, dx);
      plain += gltest::near(c, FACE, 1);
      covered += !gltest::near(c, FACE, 4);
    }
    EXPECT_GT(plain, 4);
    EXPECT_GT(covered, 0);
    EXPECT_NEAR(f.at(read_back(f.t.highlight_mask), FRONT_CENTRE).b, 159, 1);
  }
}

TEST(Frame, FlatContentOnTheIdentitySlot) {
  // One unit per pixel about the origin: model (x, 0, z) at pixel (128 + x, 96 − z).
  Renderer r = Renderer::new_(device());
  const Target t = Target::with_ui_view(device(), FRAME_W, FRAME_H, UiView::Encode);
  const Camera cam = gltest::front_camera(FRAME_W, FRAME_H);
  // A 20 × 20 square facing the eye at y = 0 with its four sides as edges.
  const Scene square = [] {
    Scene s;
    const ombric_core::scene::F3 a{0, 0, 0}, b{20, 0, 0}, c{20, 0, 20}, d{0, 0, 20};
    s.corner_positions = {a, b, c, a, c, d};
    s.corner_normals.assign(6, {0, -1, 0});
    s.corner_colours.assign(6, {0.5f, 0.5f, 0.5f});
    s.face_ranges = {{0, 6}};
    s.edge_points = {a, b, b, c, c, d, d, a};
    s.edge_ranges = {{0, 2}, {2, 4}, {4, 6}, {6, 8}};
    return s;
  }();
  // Item 0 a reference (layer 1) at x −100..−80; overlays at −60 and −20; the grid line at z = 60 and a line
  // group at z = −60 across the view; a picture over x 40..60.
  const Rgbaf green{0, 1, 0, 1}, blue{0, 0, 1, 1};
  r.upload_grid(device(), std::vector{LineGroup{green, {{{-128, 0, 60.5}, {128, 0, 60.5}}}}});
  r.upload_lines(device(), std::vector{LineGroup{blue, {{{-128, 0, -60.5}, {128, 0, -60.5}}}}});
  const auto frame = [&] {
    gpu::CommandEncoder encoder(device());
    r.render_roles(device(), encoder, t, cam, {});
    return read_back(t.color);
  };
  // Before any items are set the identity slot already places them.
  const gltest::Picture bare = frame();
  EXPECT_EQ(bare.at(10, 96 - 60 - 1), (Rgba8{0, 255, 0, 255}));
  EXPECT_EQ(bare.at(10, 96 + 60), (Rgba8{0, 0, 255, 255}));

  DrawItem reference;
  reference.layer = 1;
  reference.transform[12] = -100;
  r.upload_instanced(device(), device(), std::span(&square, 1), {reference}, {});
  const auto shifted = [&](double x) {
    Scene s = square;
    for (auto& p : s.corner_positions) p[0] += float(x);
    for (auto& p : s.edge_points) p[0] += float(x);
    return r.gpu_mesh(device(), s);
  };
  r.overlays[0] = shifted(-60);
  r.overlays[1] = shifted(-20);
  const std::vector<std::uint8_t> magenta{255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255};
  r.upload_pictures(
      device(), device(),
      std::vector{PlanePicture{"p", magenta, 2, 2, {{{40, 0, 0}, {60, 0, 0}, {60, 0, 20}, {40, 0, 20}}}, 1}});

  // Palette entry over the background, blended in linear light.
  const auto over_bg = [](const Rgbaf& c) {
    return Rgba8{srgb(c[0] * c[3] + lin(BACKGROUND.r) * (1 - c[3])), srgb(c[1] * c[3] + lin(BACKGROUND.g) * (1 - c[3])),
                 srgb(c[2] * c[3] + lin(BACKGROUND.b) * (1 - c[3])), 255};
  };
  const gltest::Picture p = frame();
  const Rgba8 entry2 = over_bg(r.palette.entries[2]), entry4 = over_bg(r.palette.entries[4]);
  EXPECT_TRUE(gltest::near(p.at(128 - 90, 86), entry2, 1)) << ::testing::PrintToString(p.at(128 - 90, 86));
  EXPECT_TRUE(gltest::near(p.at(128 - 50, 86), entry2, 1)) << ::testing::PrintToString(p.at(128 - 50, 86));
  EXPECT_TRUE(gltest::near(p.at(128 - 10, 86), entry4, 1)) << ::testing::PrintToString(p.at(128 - 10, 86));
  // Reference and overlay edges (entries 3 and 5) on their left sides.
  const auto edge_at = [&](std::uint32_t x, Rgba8 inside) {
    for (const std::uint32_t px : {x - 1, x}) {
      if (!gltest::near(p.at(px, 86), inside, 1) && !gltest::near(p.at(px, 86), BACKGROUND, 1)) return true;
    }
    return false;
  };
  EXPECT_TRUE(edge_at(128 - 100, entry2));
  EXPECT_TRUE(edge_at(128 - 20, entry4));
  EXPECT_EQ(p.at(10, 96 - 60 - 1), (Rgba8{0, 255, 0, 255}));
  EXPECT_EQ(p.at(10, 96 + 60), (Rgba8{0, 0, 255, 255}));
  EXPECT_EQ(p.at(128 + 50, 86), (Rgba8{255, 0, 255, 255}));

  // A section cuts the identity slot's content like the model: x > 0 removed.
  r.section = Section{{SectionPlane{{1, 0, 0}, 0}}, false};
  const gltest::Picture cut = frame();
  EXPECT_EQ(cut.at(10, 96 + 60), (Rgba8{0, 0, 255, 255}));
  EXPECT_EQ(cut.at(200, 96 + 60), BACKGROUND);
  EXPECT_EQ(cut.at(200, 96 - 60 - 1), BACKGROUND);
  EXPECT_TRUE(gltest::near(cut.at(128 - 50, 86), entry2, 1));
}

// A 60 × 40 tray far from the world origin, its scene built relative to various origins and the renderer set to
// others, drawn iso and fitted to the scene's box: the body's pixels fill the projection of its corners and sit
// at the picture's centre, and a highlight's scissor holds them; as a preview or an overlay it shows there too.
TEST(Frame, SceneOriginsPlaceTheBodyWhereItIs) {
  const Vec3 lo{800, -500, 120}, hi{860, -460, 130};
  const cadkernel::topo::Solid tray = cadkernel::ops::primitives::make_box(lo, hi).value();
  struct Case {
    Vec3 scene;
    Vec3 renderer;
  };
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 0}},
      {{830, -480, 125}, {830, -480, 125}},
      {{1000, 1000, 0}, {0, 0, 0}},
      {{0, 0, 0}, {700, -400, 100}},
      {{500, -300, 50}, {810, -480, 125}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::array{c.scene.x, c.scene.y, c.scene.z, c.renderer.x}));
    const Scene scene = Scene::from_solids(std::span(&tray, 1), c.scene);
    Renderer r = Renderer::new_(device());
    r.style = 0;
    r.upload_instanced(device(), device(), std::span(&scene, 1), {DrawItem{}}, c.renderer);
    Target t = Target::with_ui_view(device(), FRAME_W, FRAME_H, UiView::Encode);
    Camera cam;
    cam.set_view(StandardView::Iso);
    cam.size_px = {double(FRAME_W), double(FRAME_H)};
    cam.frame_box = scene.bbox();
    cam.scene_centre = (lo + hi) / 2.0;
    cam.scene_radius = (hi - lo).length() / 2.0;
    cam.fit();
    gpu::CommandEncoder encoder(device());
    r.render_roles(device(), encoder, t, cam, {});
    const gltest::Picture pic = read_back(t.color);

    std::array<double, 4> drawn{1e300, 1e300, -1e300, -1e300};
    for (std::uint32_t y = 0; y < FRAME_H; ++y) {
      for (std::uint32_t x = 0; x < FRAME_W; ++x) {
        if (gltest::near(pic.at(x, y), BACKGROUND, 2)) continue;
        drawn = {std::min(drawn[0], double(x)), std::min(drawn[1], double(y)), std::max(drawn[2], x + 1.0),
                 std::max(drawn[3], y + 1.0)};
      }
    }
    ASSERT_LT(drawn[0], drawn[2]) << "nothing drawn";
    const std::array<double, 16> identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const SpanBox corners{0, 0, {float(lo.x), float(lo.y), float(lo.z)}, {float(hi.x), float(hi.y), float(hi.z)}};
    const auto want = screen_extent(cam, identity, corners);
    ASSERT_TRUE(want);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(drawn[k], (*want)[k], 1.5) << k;
    EXPECT_NEAR((drawn[0] + drawn[2]) / 2, FRAME_W / 2.0, 1.5);
    EXPECT_NEAR((drawn[1] + drawn[3]) / 2, FRAME_H / 2.0, 1.5);

    // Every face highlighted: the scissor covers the drawn body.
    const GpuMesh& mesh = r.meshes.at(0);
    std::vector<ItemSpan> spans;
    for (const SpanBox& b : mesh.face_spans) spans.push_back({0, b.first, b.end});
    const std::vector<RoleEntry> roles{BoxFrame::faces(1, spans)};
    const std::optional<PixelRect> rect = r.highlight_scissor(t, cam, roles);
    ASSERT_TRUE(rect);
    EXPECT_LE(rect->x, drawn[0]);
    EXPECT_LE(rect->y, drawn[1]);
    EXPECT_GE(rect->x + rect->width, drawn[2]);
    EXPECT_GE(rect->y + rect->height, drawn[3]);
    EXPECT_LT(rect->width, drawn[2] - drawn[0] + 12);

    // The same scene as a preview, then as an overlay, with no items: drawn where the body is.
    for (int kind = 0; kind < 2; ++kind) {
      SCOPED_TRACE(kind == 0 ? "preview" : "overlay");
      Renderer alone = Renderer::new_(device());
      alone.style = 0;
      alone.upload_instanced(device(), device(), {}, {}, c.renderer);
      (kind == 0 ? alone.previews[0] : alone.overlays[0]) = alone.gpu_mesh(device(), scene);
      gpu::CommandEncoder again(device());
      alone.render_roles(device(), again, t, cam, {});
      const gltest::Picture shown = read_back(t.color);
      std::array<double, 4> seen{1e300, 1e300, -1e300, -1e300};
      for (std::uint32_t y = 0; y < FRAME_H; ++y) {
        for (std::uint32_t x = 0; x < FRAME_W; ++x) {
          if (gltest::near(shown.at(x, y), BACKGROUND, 2)) continue;
          seen = {std::min(seen[0], double(x)), std::min(seen[1], double(y)), std::max(seen[2], x + 1.0),
                  std::max(seen[3], y + 1.0)};
        }
      }
      ASSERT_LT(seen[0], seen[2]) << "nothing drawn";
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(seen[k], (*want)[k], 2.5) << k;
      if (kind == 0) {
        const std::optional<PixelRect> around = alone.highlight_scissor(t, cam, {});
        ASSERT_TRUE(around);
        EXPECT_LE(around->x, seen[0]);
        EXPECT_LE(around->y, seen[1]);
        EXPECT_GE(around->x + around->width, seen[2]);
        EXPECT_GE(around->y + around->height, seen[3]);
      }
    }
  }
}


// Frames drawn one after another into one target show what a fresh target shows: the main pass leaves no colour
// of an earlier frame (the background covers every sample), and the mask an earlier highlight left outside this
// frame's region never reaches the outline (a large face hovered, then only one of its edges, then a band).
TEST(Frame, AFrameAfterOthersIsWhatAFreshTargetShows) {
  BoxFrame f;
  // An edge line of the front face, inside the region the whole face's highlight covered.
  ItemSpan front_edge{};
  for (const SpanBox& b : f.r.meshes[0].edge_spans) {
    bool on_front = b.first < b.end;
    for (std::uint32_t i = b.first; i < b.end; ++i) on_front &= f.scene.edge_points[i][1] == 0.0f;
    if (on_front) front_edge = {0, b.first, b.end};
  }
  ASSERT_LT(front_edge.first, front_edge.end);
  struct Step {
    StandardView view;
    std::vector<RoleEntry> roles;
  };
  const std::vector<Step> steps{
      {StandardView::Front, {BoxFrame::faces(0, {f.front_span()})}},
      {StandardView::Front, {{0, {{}, {front_edge}, {}}}}},
      {StandardView::Front, {{1, {{}, {}, {front_edge}}}}},
      {StandardView::Iso, {BoxFrame::faces(1, {f.front_span()}), BoxFrame::faces(3, {f.front_span()})}},
      {StandardView::Top, {}},
      {StandardView::Front, {{0, {{}, {front_edge}, {}}}}},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    f.cam.set_view(steps[i].view);
    f.cam.fit();
    const gltest::Picture after = f.render(steps[i].roles);
    Target fresh = Target::with_ui_view(device(), FRAME_W, FRAME_H, UiView::Encode);
    gpu::CommandEncoder encoder(device());
    f.r.render_roles(device(), encoder, fresh, f.cam, steps[i].roles);
    const gltest::Picture alone = read_back(fresh.color);
    std::size_t differ = 0;
    for (std::uint32_t y = 0; y < FRAME_H; ++y) {
      for (std::uint32_t x = 0; x < FRAME_W; ++x) differ += after.at(x, y) != alone.at(x, y);
    }
    EXPECT_EQ(differ, 0u);
  }
}

// The pipelines' variants (without the section's discard, the outline's unrolled disc) draw what their rows draw:
// frames of overlapping solids, a reference and every highlight kind, byte for byte against the rows' own
// pipelines, at pixel scales and with bands that take the outline's unrolled disc and its loop; with a section
// active the rows' own pipelines cut the solids.
TEST(Frame, VariantsDrawWhatTheirRowsDraw) {
  struct Case {
    std::uint8_t style;
    float pixel_scale;
    bool bands;
    bool cut;
  };
  for (const Case c : {Case{1, 1.0f, false, false}, Case{1, 1.0f, true, false}, Case{1, 2.0f, false, false},
                       Case{1, 1.25f, false, false}, Case{3, 1.0f, false, false}, Case{0, 1.0f, false, false},
                       Case{2, 1.0f, true, false}, Case{1, 1.0f, false, true}}) {
    SCOPED_TRACE(::testing::Message() << "style " << int(c.style) << " scale " << c.pixel_scale << " bands "
                                      << c.bands << " cut " << c.cut);
    DrawItem behind;
    behind.tint = {0.8f, 0.1f, 0.1f};
    behind.transform[12] = 5;
    behind.transform[13] = 40;
    DrawItem reference;
    reference.layer = 1;
    reference.transform[12] = -4;
    reference.transform[13] = -5;
    reference.transform[14] = 6;
    DrawItem front;
    front.clip = behind.clip = 1;
    BoxFrame f(StandardView::Iso, {front, behind, reference});
    f.r.style = c.style;
    f.r.pixel_scale = c.pixel_scale;
    // The upper half of each box removed.
    if (c.cut) f.r.section = Section{{{{0, 0, 1}, -15.0}}, false};
    std::vector<RoleEntry> roles{BoxFrame::faces(0, {f.front_span(0)}), BoxFrame::faces(1, {f.front_span(1)}),
                                 BoxFrame::faces(3, {f.front_span(2)}), BoxFrame::faces(5, {f.front_span(1)})};
    if (c.bands) roles[1].second.bands = {f.edge_span()};
    roles[0].second.edges = {f.edge_span()};
    ASSERT_EQ(f.r.variants.list.size(), PIPELINE_COUNT);
    const gltest::Picture with = f.render(roles);
    const gltest::Picture mask_with = read_back(f.t.highlight_mask);
    Pipelines variants = std::move(f.r.variants);
    f.r.variants = {};
    const gltest::Picture without = f.render(roles);
    const gltest::Picture mask_without = read_back(f.t.highlight_mask);
    f.r.variants = std::move(variants);
    if (c.cut) {
      // Where the front box's top would show without the section, the view now looks into it.
      f.r.section.reset();
      const gltest::Picture whole = f.render(roles);
      EXPECT_NE(f.at(whole, {5, 10, 30}), f.at(with, {5, 10, 30}));
    }
    std::size_t lit = 0, differ = 0;
    for (std::uint32_t y = 0; y < FRAME_H; ++y) {
      for (std::uint32_t x = 0; x < FRAME_W; ++x) {
        lit += without.at(x, y) != BACKGROUND;
        differ += with.at(x, y) != without.at(x, y) || mask_with.at(x, y) != mask_without.at(x, y);
      }
    }
    EXPECT_GT(lit, FRAME_W * FRAME_H / 20) << "the frame shows enough to mean something";
    EXPECT_EQ(differ, 0u);
  }
}

}  // namespace
}  // namespace ombric_render
