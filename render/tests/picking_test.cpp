// Reading texture regions back and picking faces and edges of a kernel box from the id texture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "base/panic.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_core/scene.hpp"
#include "ombric_render/renderer.hpp"
#include "support/gl.hpp"

namespace ombric_render {
namespace {

using cadkernel::math::Vec3;
using gltest::device;
using ombric_core::scene::Scene;

TEST(Picking, WindowWidensToSixtyFourPixelsWhereTheTargetAllows) {
  struct Case {
    std::uint32_t low, high, size, start, end;
  };
  const Case cases[] = {
      {96, 105, 800, 68, 132},    // pick at 100 with radius 4
      {46, 55, 600, 18, 82},      // and at 50
      {0, 5, 800, 0, 34},         // near the low border: starts at 0
      {795, 800, 800, 765, 800},  // near the high border: ends at the target
      {10, 300, 800, 10, 300},    // a wide rectangle keeps its own extent
      {0, 1, 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.low);
    const Span1 w = pick_window(c.low, c.high, c.size);
    EXPECT_EQ(w.start, c.start);
    EXPECT_EQ(w.end, c.end);
  }
}

TEST(Picking, IdsOfTexelsAndDecoding) {
  std::vector<std::byte> bytes(40);
  const std::uint32_t a = 0x40000007, b = 0x80000002;
  std::memcpy(bytes.data(), &a, 4);
  std::memcpy(bytes.data() + 16, &b, 4);
  // Four-channel ids keep their first channel; a partial texel at the end is dropped.
  EXPECT_EQ(ids_of(bytes, 16), (std::vector<std::uint32_t>{a, b}));
  EXPECT_EQ(ids_of(std::span(bytes).first(8), 4), (std::vector<std::uint32_t>{a, 0}));
  EXPECT_TRUE(ids_of(bytes, 2).empty());
  EXPECT_THROW((void)ids_of(bytes, 0), base::InternalError);

  struct Case {
    std::uint32_t id;
    Pick pick;
  };
  const Case cases[] = {
      {0, {}},
      {0x40000000, {}},
      {0x80000000, {}},
      {0xC0000005, {}},
      {0x00000005, {}},
      {0x40000001, {Pick::Kind::Face, 0}},
      {0x7FFFFFFF, {Pick::Kind::Face, 0x3FFFFFFE}},
      {0x80000003, {Pick::Kind::Edge, 2}},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_id(c.id), c.pick) << std::hex << c.id;
}

TEST(Picking, BlocksCoverOnlyTheirKeyAndRegion) {
  const PickKey key{gltest::front_camera(800, 600), 3, 1, 800, 600};
  const Block b{key, 68, 18, 132, 82};
  EXPECT_TRUE(b.covers(key, 68, 18, 132, 82));
  EXPECT_TRUE(b.covers(key, 100, 50, 101, 51));
  EXPECT_FALSE(b.covers(key, 67, 50, 70, 51));
  EXPECT_FALSE(b.covers(key, 100, 50, 133, 51));
  EXPECT_FALSE(b.covers(key, 100, 50, 101, 83));
  PickKey other = key;
  other.generation = 4;
  EXPECT_FALSE(b.covers(other, 100, 50, 101, 51));
  other = key;
  other.style = 2;
  EXPECT_FALSE(b.covers(other, 100, 50, 101, 51));
  other = key;
  other.camera.target.x += 1;
  EXPECT_FALSE(b.covers(other, 100, 50, 101, 51));
  other = key;
  other.height = 601;
  EXPECT_FALSE(b.covers(other, 100, 50, 101, 51));
}

TEST(Readback, RowsArePaddedToTwoHundredFiftySixBytes) {
  const gpu::Device& d = device();
  struct Case {
    gpu::Format format;
    std::uint32_t texel, row, padded;
  };
  for (const Case c : {Case{gpu::Format::Rgba32Uint, 16, 1040, 1280}, Case{gpu::Format::R32Uint, 4, 260, 512},
                       Case{gpu::Format::Rgba8Unorm, 4, 260, 512}}) {
    SCOPED_TRACE(c.row);
    // Texel (x, y) holds the id x + 1000·y in its first channel.
    const std::uint32_t w = 70, h = 3;
    std::vector<std::byte> contents(std::size_t{w} * h * c.texel);
    for (std::uint32_t y = 0; y < h; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) {
        const std::uint32_t v = c.format == gpu::Format::Rgba8Unorm ? 0x01020304u * (x + 1) : x + 1000 * y;
        std::memcpy(contents.data() + (std::size_t{y} * w + x) * c.texel, &v, 4);
      }
    }
    const gpu::Texture t = d.create_texture({"ids", w, h, 1, c.format, gpu::USAGE_COPY_SRC}, contents);
    Readback r = request_region(d, d, t, 2, 1, 65, 2);
    EXPECT_EQ(r.texel_size, c.texel);
    EXPECT_EQ(r.row_bytes, c.row);
    EXPECT_EQ(r.padded_row_bytes, c.padded);
    EXPECT_EQ(r.buffer.size, std::uint64_t{c.padded} * 2);
    // Either answer on a first poll; never dependent on timing.
    const std::optional<std::vector<std::byte>> early = r.bytes();
    if (early) {
      EXPECT_EQ(early->size(), std::size_t{c.row} * 2);
    }
    const std::vector<std::byte> got = r.wait(d);
    ASSERT_EQ(got.size(), std::size_t{c.row} * 2);
    ASSERT_TRUE(r.bytes());
    const std::vector<std::uint32_t> ids = ids_of(got, c.texel);
    ASSERT_EQ(ids.size(), 130u);
    for (std::uint32_t y = 0; y < 2; ++y) {
      for (std::uint32_t x = 0; x < 65; ++x) {
        const std::uint32_t sx = x + 2, sy = y + 1;
        const std::uint32_t want = c.format == gpu::Format::Rgba8Unorm ? 0x01020304u * (sx + 1) : sx + 1000 * sy;
        EXPECT_EQ(ids[y * 65 + x], want) << x << "," << y;
      }
    }
  }
}

TEST(Readback, EmptyRegionsReadBackNothing) {
  const gpu::Device& d = device();
  const gpu::Texture t = d.create_texture({"ids", 4, 4, 1, gpu::Format::Rgba32Uint, gpu::USAGE_COPY_SRC});
  for (const auto& [w, h] : {std::pair{0u, 3u}, std::pair{3u, 0u}, std::pair{0u, 0u}}) {
    Readback r = request_region(d, d, t, 1, 1, w, h);
    EXPECT_GT(r.padded_row_bytes, 0u);
    EXPECT_TRUE(r.wait(d).empty());
  }
}

// A kernel box (0,0,0)-(10,20,30) placed 4× larger about the view centre: its front face (model y = 0) covers
// pixels x 108..148, y 36..156 of a 256×192 front view.
struct BoxView {
  Scene scene;
  Renderer r = Renderer::new_(device());
  Target t = Target::with_ui_view(device(), 256, 192, UiView::Encode);
  ombric_core::camera::Camera camera = gltest::front_camera(256, 192);
  std::size_t front_face = 0;
  DrawItem item;

  BoxView() {
    const cadkernel::topo::Solid box = cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 20, 30}).value();
    scene = Scene::from_solids(std::span(&box, 1), Vec3{0, 0, 0});
    for (std::size_t f = 0; f < scene.face_ranges.size(); ++f) {
      const auto rg = scene.face_ranges[f];
      bool at_front = rg.first < rg.end;
      for (std::uint32_t i = rg.first; i < rg.end; ++i) at_front &= scene.corner_positions[i][1] == 0.0f;
      if (at_front) front_face = f;
    }
    item.transform = {4, 0, 0, 0, 0, 4, 0, 0, 0, 0, 4, 0, -20, 0, -60, 1};
    r.upload_instanced(device(), device(), std::span(&scene, 1), {item}, {});
  }

  Pick pick(std::uint32_t x, std::uint32_t y, std::uint32_t radius) {
    return r.pick_ids(device(), device(), t, camera, x, y, radius, true);
  }
  // The edge numbered n lies on the box's left side (model x = 0) of the front face.
  bool left_front_edge(std::uint32_t n) const {
    const auto rg = scene.edge_ranges.at(n);
    bool ok = rg.first < rg.end;
    for (std::uint32_t i = rg.first; i < rg.end; ++i) {
      ok &= scene.edge_points[i][0] == 0.0f && scene.edge_points[i][1] == 0.0f;
    }
    return ok;
  }
};

TEST(Picking, FacesUnderThePointAndEdgesWithinTheRadius) {
  BoxView v;
  EXPECT_EQ(v.pick(128, 96, 0), (Pick{Pick::Kind::Face, static_cast<std::uint32_t>(v.front_face)}));
  EXPECT_EQ(v.pick(128, 96, 4), (Pick{Pick::Kind::Face, static_cast<std::uint32_t>(v.front_face)}));
  // 3 pixels right of the left outline: the edge beats the face under the point; radius 0 sees the face.
  const Pick near_edge = v.pick(111, 96, 4);
  ASSERT_EQ(near_edge.kind, Pick::Kind::Edge);
  EXPECT_TRUE(v.left_front_edge(near_edge.number)) << near_edge.number;
  EXPECT_EQ(v.pick(111, 96, 0), (Pick{Pick::Kind::Face, static_cast<std::uint32_t>(v.front_face)}));
  // Off the box, nothing; on the outline itself, radius 0 reports the edge.
  EXPECT_EQ(v.pick(20, 20, 4), Pick{});
  const Pick on_edge = v.pick(108, 96, 0).kind == Pick::Kind::Edge ? v.pick(108, 96, 0) : v.pick(107, 96, 0);
  EXPECT_EQ(on_edge.kind, Pick::Kind::Edge);
  // A huge radius does not wrap around: every edge pixel of the window counts, the nearest wins.
  const Pick wide = v.pick(111, 96, 0xFFFFFFFFu);
  ASSERT_EQ(wide.kind, Pick::Kind::Edge);
  EXPECT_TRUE(v.left_front_edge(wide.number));
}

TEST(Picking, BaseNumbersReferencesAndWireframe) {
  BoxView v;
  DrawItem based = v.item;
  based.face_base = 100;
  based.edge_base = 200;
  v.r.set_instances(device(), {based});
  EXPECT_EQ(v.pick(128, 96, 0), (Pick{Pick::Kind::Face, static_cast<std::uint32_t>(100 + v.front_face)}));
  const Pick e = v.pick(111, 96, 4);
  ASSERT_EQ(e.kind, Pick::Kind::Edge);
  EXPECT_GE(e.number, 200u);
  EXPECT_TRUE(v.left_front_edge(e.number - 200));

  DrawItem reference = v.item;
  reference.layer = 1;
  DrawItem missing = v.item;
  missing.mesh = 5;
  v.r.set_instances(device(), {reference, missing});
  EXPECT_EQ(v.pick(128, 96, 0), Pick{});
  EXPECT_EQ(v.pick(111, 96, 4), Pick{});

  v.r.set_instances(device(), {v.item});
  v.r.style = 2;
  EXPECT_EQ(v.pick(128, 96, 0), Pick{});
  EXPECT_EQ(v.pick(111, 96, 4).kind, Pick::Kind::Edge);
}

TEST(Picking, CachedWindowsAnswerWithoutANewIdPass) {
  BoxView v;
  // Outside the target, or without items: nothing, and no id pass.
  EXPECT_EQ(v.r.pick_ids(device(), device(), v.t, v.camera, 256, 10, 4, false), Pick{});
  EXPECT_EQ(v.r.pick_ids(device(), device(), v.t, v.camera, 10, 192, 4, false), Pick{});
  EXPECT_FALSE(v.r.picks.pending || v.r.picks.done);

  // Without waiting the first answer may or may not be ready; polling brings it in.
  Pick first = v.r.pick_ids(device(), device(), v.t, v.camera, 128, 96, 0, false);
  if (first.kind == Pick::Kind::NotReady) {
    EXPECT_TRUE(v.r.picks.pending);
    v.r.picks.pending->readback.wait(device());
    v.r.poll_picks(device());
    first = v.r.pick_ids(device(), device(), v.t, v.camera, 128, 96, 0, false);
  }
  EXPECT_EQ(first, (Pick{Pick::Kind::Face, static_cast<std::uint32_t>(v.front_face)}));
  ASSERT_TRUE(v.r.picks.done);
  const Block window = v.r.picks.done->block;
  EXPECT_EQ((std::array{window.x0, window.y0, window.x1, window.y1}), (std::array{96u, 64u, 160u, 128u}));

  // Inside the window: answered from the cache (a new pass would be drawn over x 108..172).
  EXPECT_EQ(v.pick(140, 110, 2), (Pick{Pick::Kind::Face, static_cast<std::uint32_t>(v.front_face)}));
  EXPECT_FALSE(v.r.picks.pending);
  EXPECT_EQ(v.r.picks.done->block.x0, window.x0);

  // A change of items (a new generation) draws anew.
  v.r.set_instances(device(), {v.item});
  EXPECT_EQ(v.pick(140, 110, 2), (Pick{Pick::Kind::Face, static_cast<std::uint32_t>(v.front_face)}));
  EXPECT_EQ(v.r.picks.done->block.key.generation, v.r.generation);
  EXPECT_NE(v.r.picks.done->block.x0, window.x0);
}

// The id passes draw into textures nothing samples: however many windows are read back, the device counts no
// change of an image it shows; a frame drawn, or a target made, is counted.
TEST(Picking, IdPassesChangeNoImageTheDeviceShows) {
  BoxView v;
  {
    gpu::CommandEncoder encoder(device());
    v.r.render_roles(device(), encoder, v.t, v.camera, {});
  }
  const std::uint64_t shown = device().image_changes();
  // Windows far apart and a new generation: each one a pass of its own.
  for (const auto& [x, y] : {std::pair{128u, 96u}, {20u, 20u}, {230u, 170u}}) {
    v.r.set_instances(device(), {v.item});
    (void)v.pick(x, y, 4);
  }
  EXPECT_EQ(device().image_changes(), shown);
  {
    gpu::CommandEncoder encoder(device());
    v.r.render_roles(device(), encoder, v.t, v.camera, {});
  }
  EXPECT_GT(device().image_changes(), shown);
  const std::uint64_t drawn = device().image_changes();
  const Target other = Target::with_ui_view(device(), 64, 48, UiView::Encode);
  EXPECT_GT(device().image_changes(), drawn);
}

// Each id pass clears only its own window: after many passes under other views and pointers, every answer is
// the one a target that never drew gives (random pointers and radii over four views, seeded).
TEST(Picking, AnswersAfterOtherWindowsAreThoseOfAFreshTarget) {
  BoxView v;
  const ombric_core::camera::StandardView views[] = {
      ombric_core::camera::StandardView::Front, ombric_core::camera::StandardView::Iso,
      ombric_core::camera::StandardView::Top, ombric_core::camera::StandardView::Right};
  std::mt19937 rng(20270101);
  int hits = 0;
  for (int step = 0; step < 64; ++step) {
    ombric_core::camera::Camera cam = v.camera;
    cam.set_view(views[rng() % 4]);
    // Mostly around the box, which spans pixels 108..148 across and 36..156 down in the front view.
    const std::uint32_t x = 88 + rng() % 80, y = 20 + rng() % 152, radius = rng() % 7;
    SCOPED_TRACE(::testing::Message() << "step " << step << " at " << x << ", " << y << " radius " << radius);
    const Pick after = v.r.pick_ids(device(), device(), v.t, cam, x, y, radius, true);
    v.r.picks = {};
    Target fresh = Target::with_ui_view(device(), 256, 192, UiView::Encode);
    const Pick alone = v.r.pick_ids(device(), device(), fresh, cam, x, y, radius, true);
    v.r.picks = {};
    EXPECT_EQ(after, alone);
    hits += after.kind == Pick::Kind::Face || after.kind == Pick::Kind::Edge;
  }
  EXPECT_GT(hits, 20) << "enough pointers land on the box to mean something";
}

TEST(Picking, BoxHitsListFacesBeforeEdges) {
  BoxView v;
  DrawItem based = v.item;
  based.face_base = 10;
  v.r.set_instances(device(), {based});
  const auto hits = v.r.box_hits(device(), device(), v.t, v.camera, 100, 30, 400, 170, true);
  ASSERT_TRUE(hits);
  ASSERT_FALSE(hits->empty());
  EXPECT_EQ(hits->front(), (BoxHit{false, static_cast<std::uint32_t>(10 + v.front_face)}));
  EXPECT_TRUE(std::is_sorted(hits->begin(), hits->end(), [](BoxHit a, BoxHit b) {
    return std::pair{a.edge, a.number} < std::pair{b.edge, b.number};
  }));
  EXPECT_EQ(std::adjacent_find(hits->begin(), hits->end()), hits->end());
  // The front face's four outline edges show.
  EXPECT_GE(std::count_if(hits->begin(), hits->end(), [](BoxHit h) { return h.edge; }), 4);
  // Empty rectangles need no pass.
  EXPECT_EQ(v.r.box_hits(device(), device(), v.t, v.camera, 300, 30, 400, 170, true), std::vector<BoxHit>{});
  EXPECT_EQ(v.r.box_hits(device(), device(), v.t, v.camera, 50, 50, 50, 170, true), std::vector<BoxHit>{});
}

// A reference item (layer 1) puts none of its face or edge ids in a box; a solid copy of it put after, with its
// ids based at 1000, gives every id the box holds, its edges among them.
TEST(Picking, BoxesHoldNoIdOfAReferenceItem) {
  BoxView v;
  DrawItem reference = v.item;
  reference.layer = 1;
  v.r.set_instances(device(), {reference});
  EXPECT_EQ(v.r.box_hits(device(), device(), v.t, v.camera, 0, 0, 256, 192, true), std::vector<BoxHit>{});
  DrawItem solid = v.item;
  solid.face_base = 1000;
  solid.edge_base = 1000;
  v.r.set_instances(device(), {reference, solid});
  const auto hits = v.r.box_hits(device(), device(), v.t, v.camera, 0, 0, 256, 192, true);
  ASSERT_TRUE(hits);
  ASSERT_FALSE(hits->empty());
  for (const BoxHit& h : *hits) EXPECT_GE(h.number, 1000u) << h.edge;
  EXPECT_GE(std::count_if(hits->begin(), hits->end(), [](BoxHit h) { return h.edge; }), 4);
}

}  // namespace
}  // namespace ombric_render
