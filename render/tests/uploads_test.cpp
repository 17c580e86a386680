// Scene meshes with pick ids, instance slots, line groups and pictures put into the renderer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>

#include "base/panic.hpp"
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
using ombric_core::scene::Scene;
using ombric_core::tokens::Rgba8;

// Each test hands the renderer scenes, draw items, line groups or pictures, then reads the GPU
// buffers and textures back and compares them with what went in. The readers copy raw bytes into
// structs of the same layout, either as stored or as drawn through the indices. Tests that change
// instances, lines, pictures or the origin make a renderer of their own; those that only build
// meshes use the shared one.
template <class T>
std::vector<T> read_all(const gpu::Buffer& b) {
  const auto bytes = device().read_buffer(b, 0, b.size);
  std::vector<T> out(bytes.size() / sizeof(T));
  std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
  return out;
}

// The vertices the buffer draws, one per corner or edge point.
template <class T>
std::vector<T> drawn(const VertexBuf& b) {
  const auto bytes = gltest::drawn_vertices(b, sizeof(T));
  std::vector<T> out(bytes.size() / sizeof(T));
  std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
  return out;
}

// Slot 0 holds the identity placement, so item i of an uploaded list is found in slot i + 1.
Item read_slot(const Renderer& r, std::uint32_t slot) {
  const auto bytes = device().read_buffer(r.instances, std::uint64_t{slot} * r.instance_stride, sizeof(Item));
  Item it;
  std::memcpy(&it, bytes.data(), sizeof(Item));
  return it;
}

// Vertex colours have no alpha, so it is set to 255 to compare equal with the opaque colours in
// the tables.
Rgba8 bytes_of(const std::array<float, 3>& linear) {
  using ombric_core::tokens::srgb_byte;
  return {srgb_byte(linear[0]), srgb_byte(linear[1]), srgb_byte(linear[2]), 255};
}

TEST(Uploads, TintEdgeColourStepsLightnessAndDullsHue) {
  struct Case {
    const char* name;
    std::array<float, 3> tint;
    Rgba8 edge;
    double lightness;
  };
  // Black has lightness 0 and goes up to 40; white has 100 and goes down to 55. Red, near 53,
  // would fall to about 8 and so goes up to about 93, where its colour clamps: −1 skips the
  // lightness check for it.
  const Case cases[] = {
      {"black", {0, 0, 0}, {94, 94, 94, 255}, 40.0},
      {"white", {1, 1, 1}, {132, 132, 132, 255}, 55.0},
      {"red", {1, 0, 0}, {255, 197, 161, 255}, -1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Rgba8 e = bytes_of(tint_edge_colour(c.tint));
    EXPECT_EQ(e, c.edge);
    if (c.lightness >= 0) {
      EXPECT_NEAR(e.lab().l, c.lightness, 0.6);
    }
  }
  // Any tint: the edge's lightness is 45 below the tint's, or 40 above when that would fall under 10; a and b
  // shrink to 0.6 (within the rounding to bytes).
  for (int i = 0; i < 64; ++i) {
    // The factors 37, 11 and 5 are odd, so each channel takes all 64 levels once over the loop,
    // each in its own order. For i = 2 the levels are 10, 22 and 10.
    const std::array<float, 3> t{static_cast<float>((i * 37 % 64) / 63.0), static_cast<float>((i * 11 % 64) / 63.0),
                                 static_cast<float>((i * 5 % 64) / 63.0)};
    const auto in = bytes_of(t).lab();
    const auto out = bytes_of(tint_edge_colour(t)).lab();
    // A lightness of 60 goes to 15; 50 would go to 5, under 10, and goes to 90 instead. At 55 the
    // result is exactly 10 and still counts as the darker case.
    const double want = in.l - 45.0 >= 10.0 ? in.l - 45.0 : in.l + 40.0;
    if (want > 95.0 || std::hypot(in.a, in.b) > 40.0) continue;  // may leave the gamut and clamp
    EXPECT_NEAR(out.l, want, 1.0) << i;
    EXPECT_NEAR(out.a, 0.6 * in.a, 2.5) << i;
    EXPECT_NEAR(out.b, 0.6 * in.b, 2.5) << i;
  }
}

TEST(Uploads, InstanceBufferGrowsInPowersOfTwo) {
  // One renderer goes through all the cases, so their order matters. 16 items need 17 slots and
  // get 32, 33 need 34 and get 64; the last case needs only 21 but keeps the 64 it finds, as the
  // buffer does not shrink.
  Renderer r = Renderer::new_(device());
  struct Case {
    std::size_t items;
    std::uint32_t slots;
  };
  // The identity slot needs a place too: 15 items fill the 16 slots.
  for (const Case c : {Case{15, 16}, Case{16, 32}, Case{33, 64}, Case{20, 64}}) {
    SCOPED_TRACE(c.items);
    r.upload_instanced(device(), device(), {}, std::vector<DrawItem>(c.items), {});
    EXPECT_EQ(r.instance_capacity, c.slots);
    EXPECT_EQ(r.instances.size, std::uint64_t{c.slots} * r.instance_stride);
    EXPECT_EQ(r.items.size(), c.items);
  }
}

TEST(Uploads, SetInstancesAloneGrowsWhenItemsFillTheSlots) {
  Renderer r = Renderer::new_(device());
  // As many items as there are slots: with the identity slot that is one too many, so the buffer
  // has to grow.
  std::vector<DrawItem> items(r.instance_capacity);
  for (std::size_t i = 0; i < items.size(); ++i) items[i].face_base = static_cast<std::uint32_t>(100 + i);
  const std::uint64_t before = r.generation;
  r.set_instances(device(), items);
  EXPECT_EQ(r.instance_capacity, 32u);
  EXPECT_EQ(r.generation, before + 1);
  // Slot 16 is the last item, items[15], whose face_base is 100 + 15. It lies past the old 16
  // slots, so this also shows that the items were written to the new buffer.
  EXPECT_EQ(read_slot(r, 16).face_base, 115u);
  // The bind group follows the new buffer.
  EXPECT_EQ(r.instances_group.entries.at(0).buffer.buffer, r.instances.gl.get());
}

TEST(Uploads, InstanceSlotsHoldPlacementsRelativeToTheOrigin) {
  Renderer r = Renderer::new_(device());
  // Quarter turn about z, scale 2, mirrored in x, far from the model origin.
  const Vec3 t{1.0e6 + 3.0, -2.0e6, 5.0};
  DrawItem mirrored;
  // Column by column: x goes to (0, 2, 0) and y to (2, 0, 0), which makes the 3×3 determinant −8,
  // a mirror. The `turned` matrix sends y to (−2, 0, 0), determinant +8, a plain turn with the
  // same scale and translation.
  mirrored.transform = {0, 2, 0, 0, 2, 0, 0, 0, 0, 0, 2, 0, t.x, t.y, t.z, 1};
  mirrored.face_base = 7;
  mirrored.edge_base = 9;
  mirrored.clip = 1;
  mirrored.ghost = 1;
  DrawItem turned;
  turned.transform = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, t.x, t.y, t.z, 1};
  turned.tint = std::array<float, 3>{1, 0, 0};
  const Vec3 origin{1.0e6, -2.0e6, 0.0};
  r.upload_instanced(device(), device(), {}, {mirrored, turned}, origin);

  const Item id = read_slot(r, 0);
  // The identity slot has its clip flag set, unlike a default-built gltest item.
  EXPECT_EQ(id.clip, 1u);
  EXPECT_EQ(id.model, (Mat4f{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
  EXPECT_EQ(id.rot, id.model);
  EXPECT_EQ(id.tint, (Rgbaf{}));

  const Item a = read_slot(r, 1);
  // Translation kept in double precision before rounding: exactly (3, 0, 5).
  EXPECT_EQ((std::array{a.model[12], a.model[13], a.model[14]}), (std::array{3.0f, 0.0f, 5.0f}));
  // The model matrix keeps the scale of 2; only `rot` is reduced to unit axes.
  EXPECT_EQ(a.model[1], 2.0f);
  EXPECT_EQ(a.face_base, 7u);
  EXPECT_EQ(a.edge_base, 9u);
  EXPECT_EQ(a.clip, 1u);
  EXPECT_EQ(a.ghost, 1u);
  EXPECT_EQ(a.tint, (Rgbaf{}));
  EXPECT_EQ(a.edge, (Rgbaf{}));
  // A mirror goes to the scale (its first axis flips): the rotation keeps determinant 1.
  const Mat4f want_a{0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const Mat4f want_b{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const Item b = read_slot(r, 2);
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(a.rot[i], want_a[i], 1e-6) << i;
    EXPECT_NEAR(b.rot[i], want_b[i], 1e-6) << i;
  }
  // A tint that is set gets 1 as its fourth value and a missing one is all zeros, which keeps a
  // black tint distinct from none.
  EXPECT_EQ(b.tint, (Rgbaf{1, 0, 0, 1}));
  const auto e = tint_edge_colour({1, 0, 0});
  EXPECT_EQ(b.edge, (Rgbaf{e[0], e[1], e[2], 1}));
}

TEST(Uploads, MeshIdsAndSpansOfAKernelBox) {
  const cadkernel::topo::Solid box = cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 20, 30}).value();
  // The scene's origin is the centre of the 10 × 20 × 30 box.
  const Scene s = Scene::from_solids(std::span(&box, 1), Vec3{5, 10, 15});
  const GpuMesh m = gltest::renderer().gpu_mesh(device(), s);
  ASSERT_TRUE(m.faces && m.edges);
  EXPECT_EQ(m.faces->buffer.label, "faces");
  EXPECT_EQ(m.faces->count, s.corner_positions.size());
  // Each side's two triangles share two corners: four vertices a side, drawn through six indices.
  EXPECT_EQ(m.faces->buffer.size, 24 * FACE_VERTEX_SIZE);
  ASSERT_TRUE(m.faces->indices);
  EXPECT_EQ(m.faces->indices->size, s.corner_positions.size() * 4);
  ASSERT_EQ(m.face_spans.size(), 6u);
  ASSERT_EQ(m.edge_spans.size(), s.edge_ranges.size());
  const auto faces = drawn<gltest::FaceVertex>(*m.faces);
  ASSERT_EQ(faces.size(), s.corner_positions.size());
  for (std::size_t f = 0; f < m.face_spans.size(); ++f) {
    const SpanBox& sp = m.face_spans[f];
    EXPECT_EQ(sp.first, s.face_ranges[f].first);
    EXPECT_EQ(sp.end, s.face_ranges[f].end);
    // Every box face is flat: its span's box is flat along one axis, and spans the box's other two sides.
    int flat = 0;
    // Exact comparison adds 1 for each axis on which the span has no extent.
    for (int k = 0; k < 3; ++k) flat += sp.min[k] == sp.max[k];
    EXPECT_EQ(flat, 1) << f;
    for (std::uint32_t i = sp.first; i < sp.end; ++i) {
      // Ids count from 1 within their kind, with the kind in a separate bit: the first face is
      // FACE_BIT | 1.
      EXPECT_EQ(faces[i].id, FACE_BIT | (f + 1));
      EXPECT_EQ(faces[i].position, s.corner_positions[i]);
      EXPECT_EQ(faces[i].normal, s.corner_normals[i]);
      EXPECT_EQ(faces[i].color, s.corner_colours[i]);
      for (int k = 0; k < 3; ++k) {
        EXPECT_GE(faces[i].position[k], sp.min[k]);
        EXPECT_LE(faces[i].position[k], sp.max[k]);
      }
    }
  }
  const auto edges = drawn<gltest::EdgeVertex>(*m.edges);
  // Counts drawn edge points across all ranges, so the final comparison with `count` also catches
  // points drawn beyond the last edge.
  std::size_t at = 0;
  for (std::size_t e = 0; e < s.edge_ranges.size(); ++e) {
    for (std::uint32_t i = s.edge_ranges[e].first; i < s.edge_ranges[e].end; ++i, ++at) {
      EXPECT_EQ(edges.at(at).id, EDGE_BIT | (e + 1));
      EXPECT_EQ(edges.at(at).position, s.edge_points[i]);
    }
  }
  EXPECT_EQ(at, m.edges->count);
}

TEST(Uploads, CornersEqualInEveryBitShareOneVertex) {
  // Random meshes over few distinct values, -0 beside +0: the buffer holds one vertex per distinct corner
  // (position, normal, colour and id, bit for bit) and draws every corner as it was given.
  std::mt19937 rng(187);
  // Five values make repeated corners likely. The two zeros compare equal as floats but differ in
  // their sign bit, so merging them would change a corner.
  const float values[] = {0.0f, -0.0f, 1.0f, 0.5f, -2.25f};
  const auto pick = [&] {
    return std::array<float, 3>{values[rng() % 5], values[rng() % 5], values[rng() % 5]};
  };
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE(round);
    Scene s;
    const int faces = 1 + int(rng() % 6);
    for (int f = 0; f < faces; ++f) {
      const auto first = static_cast<std::uint32_t>(s.corner_positions.size());
      // Whole triangles, from none to 19; a face with none still takes a range and therefore an
      // id.
      const int corners = 3 * int(rng() % 20);
      for (int k = 0; k < corners; ++k) {
        // The first round's corners all differ.
        const float unique = round == 0 ? static_cast<float>(s.corner_positions.size()) : 0.0f;
        s.corner_positions.push_back({pick()[0] + unique, pick()[1], pick()[2]});
        s.corner_normals.push_back(pick());
        s.corner_colours.push_back(rng() % 2 ? std::array<float, 3>{1, 0, 0} : std::array<float, 3>{0, 0, 1});
      }
      s.face_ranges.push_back({first, static_cast<std::uint32_t>(s.corner_positions.size())});
    }
    for (int e = 0; e < 4; ++e) {
      const auto first = static_cast<std::uint32_t>(s.edge_points.size());
      for (int k = 0; k < 2 * int(rng() % 8); ++k) s.edge_points.push_back(pick());
      s.edge_ranges.push_back({first, static_cast<std::uint32_t>(s.edge_points.size())});
    }
    const GpuMesh m = gltest::renderer().gpu_mesh(device(), s);
    // The expected corners with nothing shared, in face order. The id is part of the vertex, so
    // equal corners of two faces stay separate.
    std::vector<gltest::FaceVertex> want;
    for (std::size_t f = 0; f < s.face_ranges.size(); ++f) {
      for (std::uint32_t i = s.face_ranges[f].first; i < s.face_ranges[f].end; ++i) {
        want.push_back({s.corner_positions[i], s.corner_normals[i], s.corner_colours[i],
                        FACE_BIT | static_cast<std::uint32_t>(f + 1)});
      }
    }
    // Comparing bytes tells −0 from +0, which == would not. Both vertex structs are free of
    // padding (40 and 16 bytes), so every byte compared is data.
    const auto bits = [](const auto& v) {
      std::array<std::byte, sizeof(v)> b;
      std::memcpy(b.data(), &v, sizeof(v));
      return b;
    };
    const auto check = [&](const std::optional<VertexBuf>& b, const auto& corners, std::size_t size) {
      if (corners.empty()) {
        EXPECT_FALSE(b);
        return;
      }
      // A failed assertion returns from this lambda only; it guards the dereferences below, and
      // the round goes on.
      ASSERT_TRUE(b);
      std::set<std::array<std::byte, sizeof(corners[0])>> distinct;
      for (const auto& c : corners) distinct.insert(bits(c));
      // The set keeps one entry per bit pattern, so its size is the number of vertices the buffer
      // may hold.
      EXPECT_EQ(b->buffer.size, distinct.size() * size);
      // Nothing shared, nothing to index.
      EXPECT_EQ(b->indices.has_value(), distinct.size() < corners.size());
      const auto got = drawn<std::decay_t<decltype(corners[0])>>(*b);
      ASSERT_EQ(got.size(), corners.size());
      EXPECT_EQ(b->count, corners.size());
      for (std::size_t i = 0; i < corners.size(); ++i) EXPECT_EQ(bits(got[i]), bits(corners[i])) << i;
    };
    check(m.faces, want, FACE_VERTEX_SIZE);
    std::vector<gltest::EdgeVertex> edges;
    for (std::size_t e = 0; e < s.edge_ranges.size(); ++e) {
      for (std::uint32_t i = s.edge_ranges[e].first; i < s.edge_ranges[e].end; ++i) {
        edges.push_back({s.edge_points[i], EDGE_BIT | static_cast<std::uint32_t>(e + 1)});
      }
    }
    check(m.edges, edges, EDGE_VERTEX_SIZE);
    if (round == 0) {
      EXPECT_FALSE(m.faces && m.faces->indices);
    }
  }
}

TEST(Uploads, EmptyListsMakeNoBuffers) {
  Scene s;
  // Two faces without corners: the mesh gets no face buffer, yet keeps a span for each so that
  // span indices still match face numbers.
  s.face_ranges = {{0, 0}, {0, 0}};
  s.edge_points = {{0, 0, 0}, {1, 0, 0}};
  s.edge_ranges = {{0, 0}, {0, 2}};
  const GpuMesh m = gltest::renderer().gpu_mesh(device(), s);
  EXPECT_FALSE(m.faces);
  ASSERT_EQ(m.face_spans.size(), 2u);
  // An empty span has an inverted box, minimum at +infinity and maximum at −infinity, which
  // contains no point.
  EXPECT_TRUE(std::isinf(m.face_spans[0].min[0]) && m.face_spans[0].min[0] > 0);
  EXPECT_TRUE(std::isinf(m.face_spans[0].max[2]) && m.face_spans[0].max[2] < 0);
  ASSERT_TRUE(m.edges);
  // The empty first edge still counts: the second edge is number 2.
  EXPECT_EQ(read_all<gltest::EdgeVertex>(m.edges->buffer).at(0).id, EDGE_BIT | 2u);
  EXPECT_EQ(m.edge_spans[1].max, (std::array<float, 3>{1, 0, 0}));

  Renderer r = Renderer::new_(device());
  r.origin = {10, 0, 0};
  // The first group has a colour but no segments: it keeps its place and its style buffer, and
  // only its vertex buffer is left out.
  const LineGroup groups[] = {{{1, 0, 0, 1}, {}}, {{0, 1, 0, 1}, {{{11, 2, 3}, {12, 0, 0}}}}};
  r.upload_lines(device(), groups);
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_FALSE(r.lines[0].lines);
  EXPECT_EQ(r.lines[0].style_buffer.label, "line style");
  ASSERT_TRUE(r.lines[1].lines);
  EXPECT_EQ(r.lines[1].lines->count, 2u);
  const auto vs = read_all<gltest::EdgeVertex>(r.lines[1].lines->buffer);
  // Line points are stored relative to the renderer's origin: (11, 2, 3) − (10, 0, 0) = (1, 2, 3).
  EXPECT_EQ(vs[0].position, (std::array<float, 3>{1, 2, 3}));
  EXPECT_EQ(vs[1].position, (std::array<float, 3>{2, 0, 0}));
  // Line vertices carry id 0, the value the pick image is cleared to, so they name no face or
  // edge.
  EXPECT_EQ(vs[1].id, 0u);
  // Bytes 4 to 7 are the green of the second style and bytes 0 to 3 the red of the first, both
  // 1.0.
  EXPECT_EQ(device().read_buffer(r.lines[1].style_buffer, 4, 4), device().read_buffer(r.lines[0].style_buffer, 0, 4));
  r.upload_grid(device(), std::span(groups, 1));
  // Clearing the lines must leave the grid, which is held in a list of its own.
  r.clear_lines();
  EXPECT_TRUE(r.lines.empty());
  EXPECT_EQ(r.grid.size(), 1u);
}

TEST(Uploads, PicturesNeedConsistentPixelsAndKeepTheirFirstTexture) {
  Renderer r = Renderer::new_(device());
  r.origin = {0, 0, 1};
  auto picture = [](std::string id, std::uint32_t w, std::uint32_t h, std::size_t bytes, std::uint8_t fill) {
    PlanePicture p;
    p.id = std::move(id);
    p.width = w;
    p.height = h;
    p.pixels = std::vector<std::uint8_t>(bytes, fill);
    p.corners = {{{0, 0, 1}, {2, 0, 1}, {2, 0, 3}, {0, 0, 3}}};
    p.opacity = 1.5f;
    return p;
  };
  PlanePicture absent = picture("absent", 2, 2, 16, 0);
  absent.pixels.reset();
  // A picture needs width × height × 4 bytes: "short" has 23 of its 24, "zero" has no width, and
  // "absent" has no pixels at all. Each is passed over without stopping the valid "a" between
  // them.
  const std::vector<PlanePicture> first{picture("short", 2, 3, 23, 9), picture("a", 2, 3, 24, 200),
                                        picture("zero", 0, 3, 0, 0), absent};
  r.upload_pictures(device(), device(), first);
  EXPECT_TRUE(r.has_picture("a"));
  // Ids match exactly, so another case or a trailing space is another picture.
  for (const char* id : {"short", "zero", "absent", "A", "a "}) EXPECT_FALSE(r.has_picture(id)) << id;
  ASSERT_EQ(r.picture_quads.size(), 1u);
  EXPECT_EQ(r.picture_quads[0].id, "a");
  EXPECT_EQ(r.picture_quads[0].quad.count, 6u);
  // Six vertices of six floats each (position, uv, opacity): 6 × 24 = 144 bytes.
  EXPECT_EQ(r.picture_quads[0].quad.buffer.size, 144u);
  struct PictureVertex {
    std::array<float, 3> p;
    std::array<float, 2> uv;
    float opacity;
  };
  const auto q = read_all<PictureVertex>(r.picture_quads[0].quad.buffer);
  // Triangles (c0, c1, c2) and (c0, c2, c3); c0 takes the image's bottom-left corner.
  EXPECT_EQ(q[0].p, (std::array<float, 3>{0, 0, 0}));
  EXPECT_EQ(q[0].uv, (std::array<float, 2>{0, 1}));
  // Corner c2 is (2, 0, 3), less the origin (0, 0, 1). Its uv (1, 0) is the image's top right, as
  // v runs downwards from the top row.
  EXPECT_EQ(q[2].p, (std::array<float, 3>{2, 0, 2}));
  EXPECT_EQ(q[2].uv, (std::array<float, 2>{1, 0}));
  EXPECT_EQ(q[5].uv, (std::array<float, 2>{0, 0}));
  // The opacity of 1.5 given above is limited to 1.
  EXPECT_EQ(q[3].opacity, 1.0f);
  const gpu::Texture& tex = r.pictures.at("a").texture;
  // Texel (1, 2) is the last of the 2 × 3 image, so the upload reached its end; the bytes come
  // back as they were stored.
  EXPECT_EQ(device().read_texture(tex.view(), 1, 2, 1, 1), (std::vector<std::uint8_t>(4, 200)));

  // A known id with new pixels keeps its first texture; quads follow the new list only.
  r.upload_pictures(device(), device(), std::vector{picture("b", 1, 1, 4, 7), picture("a", 1, 1, 4, 50)});
  EXPECT_EQ(r.pictures.at("a").texture.desc.width, 2u);
  // Still 200 from the first upload, not the 50 just passed in. New contents for a picture
  // therefore need a new id.
  EXPECT_EQ(device().read_texture(r.pictures.at("a").texture.view(), 0, 0, 1, 1), (std::vector<std::uint8_t>(4, 200)));
  ASSERT_EQ(r.picture_quads.size(), 2u);
  EXPECT_EQ(r.picture_quads[0].id, "b");
  EXPECT_EQ(r.picture_quads[1].id, "a");

  // The device refuses contents of another size than the texture's.
  const std::vector<std::byte> fifteen(15);
  EXPECT_THROW((void)device().create_texture({"t", 2, 2, 1, gpu::Format::Rgba8Srgb, 0}, fifteen), base::InternalError);
}

}  // namespace
}  // namespace ombric_render
