// Painting the design: the planes scene, what items light, the preview slots, reference pictures held to a
// pixel budget, and whole frames off screen (640 × 480, a named box at home): hover and selection colours,
// the hovered-and-selected rule, a stored picture, and the cache's uploads by their keys.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_core/picture.hpp"
#include "ombric_core/png.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/naming.hpp"
#include "support/gl.hpp"
#include "support/golden.hpp"
#include "support/painter_fixture.hpp"
#include "support/viewport_fixture.hpp"
#include "tarnel_fe/viewport/gpu.hpp"

namespace paint_test {

using RefPlane = tarnel_fe::viewport::scene::RefPlane;

using namespace tarnel_fe::viewport::testing;

using tarnel_fe::viewport::scene::PlaneRect;

// Rectangles are given as ua, va, ub, vb, so the first spans 4 by 6 and must come out with an area
// of 24. One rectangle of each kind is used because each kind puts its two axes on different
// coordinates.
TEST(ViewportPlanes, MeshOfRectangles) {
  const PlaneRect rects[] = {{-1, -2, 3, 4, RefPlane::Top}, {5, 6, 7, 8, RefPlane::Front}, {-3, -3, 3, 3, RefPlane::Right}};
  const Scene s = gpu::plane_mesh(rects);
  ASSERT_EQ(s.face_ranges.size(), 3u);
  ASSERT_EQ(s.edge_ranges.size(), 3u);
  // Corners in each rectangle's plane, within its corners; the planes' normals.
  const Vec3 normals[] = {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}};
  for (std::uint32_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    // The ranges are half-open and packed in input order: rectangle 1 owns corners 6 to 12 and
    // edge points 8 to 16. Code that lights a plane depends on this fixed stride of six corners.
    EXPECT_EQ(s.face_ranges[k], (ombric_core::scene::Range{6 * k, 6 * k + 6}));
    EXPECT_EQ(s.edge_ranges[k], (ombric_core::scene::Range{8 * k, 8 * k + 8}));
    const PlaneRect& r = rects[k];
    for (std::uint32_t i = 6 * k; i < 6 * k + 6; ++i) {
      const auto& p = s.corner_positions[i];
      // a and b are the two in-plane coordinates, off the one across the plane: Top reads x and y
      // with z across, Front x and z with y across, Right y and z with x across.
      const float a = r.kind == RefPlane::Right ? p[1] : p[0], b = r.kind == RefPlane::Top ? p[1] : p[2];
      const float off = r.kind == RefPlane::Top ? p[2] : r.kind == RefPlane::Front ? p[1] : p[0];
      EXPECT_EQ(off, 0.0f);
      EXPECT_TRUE((a == r.ua || a == r.ub) && (b == r.va || b == r.vb));
      EXPECT_EQ(s.corner_normals[i],
                (ombric_core::scene::F3{float(normals[k].x), float(normals[k].y), float(normals[k].z)}));
      EXPECT_EQ(s.corner_colours[i], (ombric_core::scene::F3{0, 0, 0}));
    }
    // The two triangles cover the rectangle: their areas add up to its area, both facing the normal.
    double area = 0;
    for (std::uint32_t t = 6 * k; t < 6 * k + 6; t += 3) {
      const auto v = [&](std::uint32_t i) {
        const auto& p = s.corner_positions[i];
        return Vec3{p[0], p[1], p[2]};
      };
      // The cross product points along the normal only for the right winding, and half its length
      // is the triangle's area. The sign is tested for each triangle, since the length alone would
      // accept a flipped one.
      const Vec3 c = (v(t + 1) - v(t)).cross(v(t + 2) - v(t));
      EXPECT_GT(c.dot(normals[k]), 0);
      area += c.length() / 2;
    }
    // The coordinates are small integers, which floats and doubles hold exactly, so the sum can be
    // compared without a wider tolerance.
    EXPECT_DOUBLE_EQ(area, double(r.ub - r.ua) * (r.vb - r.va));
  }
  EXPECT_EQ(s.origin, (Vec3{0, 0, 0}));
  // No rectangles is valid input and gives a mesh without faces.
  EXPECT_TRUE(gpu::plane_mesh({}).face_ranges.empty());
}

// Both tables are pinned by raw numbers, so reordering an enum on either side makes the test fail.
// Style values 4 and 255 fall back to code 1, the same code as style 0.
TEST(ViewportPlanes, CodeTables) {
  // Display styles to the renderer's codes; item planes Front, Top, Right to rectangle kinds.
  const std::uint8_t styles[][2] = {{0, 1}, {1, 0}, {2, 3}, {3, 2}, {4, 1}, {255, 1}};
  for (const auto& s : styles)
    EXPECT_EQ(gpu::renderer_style(static_cast<tarnel_fe::viewport::nav::DisplayStyle>(s[0])), s[1]) << int(s[0]);
  using tarnel_fe::viewport::scene::item_plane_of;
  using tarnel_fe::viewport::scene::plane_of_item;
  EXPECT_EQ(plane_of_item(0), RefPlane::Front);
  EXPECT_EQ(plane_of_item(1), RefPlane::Top);
  EXPECT_EQ(plane_of_item(2), RefPlane::Right);
  // An index past the three standard planes gives no kind at all, not a default one, so callers
  // have to handle the empty result.
  EXPECT_EQ(plane_of_item(3), std::nullopt);
  // The two tables undo each other.
  for (const RefPlane plane : {RefPlane::Top, RefPlane::Front, RefPlane::Right})
    EXPECT_EQ(plane_of_item(item_plane_of(plane)), plane);
}

TEST(ViewportPlanes, PremultipliedColoursToLinear) {
  // Opaque colours follow the sRGB curve; a premultiplied colour is divided by its alpha first.
  for (int c = 0; c < 256; c += 5) {
    // Steps of 5 reach both parts of the sRGB curve: 0, 5 and 10 lie on its straight foot (10 /
    // 255 is about 0.039, below 0.04045), the rest on the power part.
    const auto l = gpu::linear_premultiplied({std::uint8_t(c), 0, 0, 255});
    EXPECT_NEAR(l[0], ombric_core::tokens::linear_of(std::uint8_t(c)), 1e-6) << c;
    EXPECT_EQ(l[3], 1.0f);
  }
  const auto tinted = gpu::linear_premultiplied({9, 10, 11, 20});
  // With alpha 20, red 9 stands for 9 / 20 = 0.45 and blue 11 for 0.55; those go through the
  // curve. Converting before dividing would give other values, as the curve is not linear.
  EXPECT_NEAR(tinted[0], std::pow((0.45 + 0.055) / 1.055, 2.4), 1e-6);
  EXPECT_NEAR(tinted[2], std::pow((0.55 + 0.055) / 1.055, 2.4), 1e-6);
  EXPECT_NEAR(tinted[3], 20 / 255.0, 1e-7);
  const auto clear = gpu::linear_premultiplied({10, 200, 0, 0});
  // At alpha 0 there is nothing to divide by, so the channels are converted as they stand: 10 /
  // 255 / 12.92 = 10 / 3294.6, and 200 gives (200 + 14.025) / 269.025 before the power. The alpha
  // itself stays 0.
  EXPECT_NEAR(clear[0], 10 / 3294.6, 1e-9);
  EXPECT_NEAR(clear[1], std::pow(214.025 / 269.025, 2.4), 1e-6);
  EXPECT_EQ(clear[3], 0.0f);
}

// A Lit holds a scene number and a corner range; scene 1 is the planes' mesh and scene 0 the
// design's own. The rectangle's place in d.planes decides the range, so the second one lights
// corners 6 to 12.
TEST(ViewportLight, PlaneItemsLightTheFirstRectangleOfTheirKind) {
  gpu::Design d;
  d.planes = {{0, 0, 1, 1, RefPlane::Top}, {0, 0, 1, 1, RefPlane::Front}, {0, 0, 1, 1, RefPlane::Right}};
  std::vector<Vec3> points;
  using sel::item::PlaneItem;
  using Std = ombric_core::form::StandardPlane;
  const Item front = Item::Plane{PlaneItem::Standard{Std::Front}};
  const Item top = Item::Plane{PlaneItem::Standard{Std::Top}};
  const Item right = Item::Plane{PlaneItem::Standard{Std::Right}};
  EXPECT_EQ(d.light(std::span(&front, 1), points).faces, (std::vector<gpu::Lit>{{1, 6, 12}}));
  const Item all[] = {right, top, front, front};
  // The output follows the order of the items, not of the planes, and the repeated Front is lit
  // twice: nothing is sorted or merged.
  EXPECT_EQ(d.light(all, points).faces, (std::vector<gpu::Lit>{{1, 12, 18}, {1, 0, 6}, {1, 6, 12}, {1, 6, 12}}));
  // Two Front rectangles now compete; the one at index 1 wins with 6 to 12, and 12 to 18 stays
  // unlit. Top has no rectangle left, so its item lights nothing.
  d.planes = {{0, 0, 1, 1, RefPlane::Right}, {0, 0, 1, 1, RefPlane::Front}, {0, 0, 1, 1, RefPlane::Front}};
  EXPECT_EQ(d.light(std::span(&front, 1), points).faces, (std::vector<gpu::Lit>{{1, 6, 12}}));
  EXPECT_TRUE(d.light(std::span(&top, 1), points).faces.empty());
  // A datum plane is not one of the standard three and has no rectangle to match here, so the
  // result equals an empty Lights.
  const Item datum = Item::Plane{PlaneItem::Datum{12}};
  EXPECT_EQ(d.light(std::span(&datum, 1), points), gpu::Lights{});
  EXPECT_TRUE(points.empty());
}

// Two separate boxes are used so that lighting the wrong body shows up. The points vector is
// passed to each call in turn and gathers vertex positions, apart from the returned ranges.
TEST(ViewportLight, PicksBodiesAndOtherItems) {
  const NamedParts p({{{0, 0, 0}, {10, 20, 30}}, {{20, 0, 0}, {25, 5, 5}}});
  const gpu::Design d = design_of(p);
  const Scene& s = *p.scene;
  std::vector<Vec3> points;
  // A face pick lights its triangle corners, an edge pick its points on their own.
  const Item face = p.face(1, VIEW_PZ);
  // record gives the face's index within the whole scene, which is also its index in face_ranges;
  // the face's number within its own body would not do for the second box.
  const auto fr = s.face_ranges[p.record(1, VIEW_PZ)];
  EXPECT_EQ(d.light(std::span(&face, 1), points), (gpu::Lights{{{0, fr.first, fr.end}}, {}, {}}));
  const std::size_t a = p.face_index(0, VIEW_NY), b = p.face_index(0, VIEW_PZ);
  ombric_part::feature::EdgeRef eref;
  // An edge is named by the two faces that meet in it, so it can be resolved without an edge
  // index. Here these are the box's y = 0 side and its z = 30 top.
  eref.faces = {ombric_part::feature::FaceRef{BOX_FEATURE, p.local[0][a], {}},
                ombric_part::feature::FaceRef{BOX_FEATURE, p.local[0][b], {}}};
  const Item edge = Item::Pick{sel::Pick::Edge{eref}};
  const gpu::Lights le = d.light(std::span(&edge, 1), points);
  ASSERT_EQ(le.edges.size(), 1u);
  EXPECT_TRUE(le.faces.empty());
  // The edge's points lie on both faces: y = 0 and z = 30.
  for (std::uint32_t i = le.edges[0].first; i < le.edges[0].end; ++i) {
    // Edge points are stored relative to the scene's origin, so the origin is added back before
    // comparing with model coordinates.
    EXPECT_NEAR(s.edge_points[i][1] + s.origin.y, 0, 1e-5);
    EXPECT_NEAR(s.edge_points[i][2] + s.origin.z, 30, 1e-5);
  }
  // A vertex pick adds its position to the dots.
  const auto vref = p.part.vertex_ref(1, 0);
  ASSERT_TRUE(vref);
  const Item vertex = Item::Pick{sel::Pick::Vertex{*vref}};
  // A vertex has no range in the mesh, so the Lights stay empty and the position goes out through
  // points. The size of exactly one also shows that the face and edge picks before it left no
  // point behind.
  EXPECT_EQ(d.light(std::span(&vertex, 1), points), gpu::Lights{});
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0], p.body(1).vertices[0]);
  // A body lights every face and edge line of its own.
  const Item body = Item::Body{{BOX_FEATURE + 1, 0}};
  const gpu::Lights lb = d.light(std::span(&body, 1), points);
  std::size_t faces_of_1 = 0, edges_of_1 = 0;
  for (const auto& f : s.mesh.faces) faces_of_1 += f.body == 1;
  for (const auto& e : s.mesh.edges) edges_of_1 += e.body == 1;
  EXPECT_EQ(lb.faces.size(), faces_of_1);
  // A body's edges go into body_edges and not into edges, which keeps them apart from a picked
  // edge; the empty edges list below holds that split.
  EXPECT_EQ(lb.body_edges.size(), edges_of_1);
  EXPECT_TRUE(lb.edges.empty());
  for (const auto& l : lb.faces) {
    bool of_body_1 = false;
    // The count alone would also pass with faces of the other box, so each lit range is traced
    // back to a mesh face and its body is checked.
    for (std::size_t f = 0; f < s.face_ranges.size(); ++f)
      of_body_1 |= s.mesh.faces[f].body == 1 && s.face_ranges[f] == ombric_core::scene::Range{l.first, l.end};
    EXPECT_TRUE(of_body_1 && l.scene == 0);
  }
  // What does not resolve, and the kinds that light nothing.
  const Item gone = Item::Pick{sel::Pick::Face{{BOX_FEATURE, 999, {}}}};
  const Item stranger = Item::Body{{99, 0}};
  // All six go through one call, so a single comparison covers them. An unresolved reference, such
  // as face 999 or body 99, is skipped quietly instead of failing the call.
  const Item others[] = {gone, stranger, Item::Mate{3}, Item::Parameter{"width"}, Item::Feature{BOX_FEATURE + 7},
                         Item::Axis{}};
  EXPECT_EQ(d.light(others, points), gpu::Lights{});
  // A feature lights the faces it made, in mesh order.
  const Item feature = Item::Feature{BOX_FEATURE + 1};
  std::vector<gpu::Lit> made;
  for (std::size_t f = 0; f < s.face_ranges.size(); ++f) {
    if (s.mesh.faces[f].body == 1) made.push_back({0, s.face_ranges[f].first, s.face_ranges[f].end});
  }
  // A box has six faces; checking this first keeps the comparison below from passing on two empty
  // lists.
  EXPECT_EQ(made.size(), 6u);
  EXPECT_EQ(d.light(std::span(&feature, 1), points).faces, made);
  // Order and duplicates kept.
  const Item twice[] = {face, body, face};
  const auto lt = d.light(twice, points);
  // Face, body, face gives 1 + 6 + 1 = 8 entries. The first and last come from the same face item,
  // so they must be equal.
  ASSERT_EQ(lt.faces.size(), 2 + faces_of_1);
  EXPECT_EQ(lt.faces.front(), lt.faces.back());
}

// The rule for two preview scenes: a scene with triangles gets a slot, and when only the second
// has any, it moves into slot 0 and preview_removes is set.
TEST(ViewportPreview, SlotsFollowWhichScenesHaveTriangles) {
  ombric_render::Renderer r = ombric_render::Renderer::new_(ombric_render::gltest::device());
  const Scene solid = Scene::from_solids(
      std::vector<cadkernel::topo::Solid>{*cadkernel::ops::primitives::make_box({0, 0, 0}, {1, 1, 1})}, {0, 0, 0});
  Scene solid_b = solid;
  solid_b.origin = {5, 5, 5};
  // These scenes hold no triangles and differ only in origin. The origins serve as labels, telling
  // from the renderer's slots which scene ended up where.
  const Scene empty_a = Scene::from_mesh_at({}, Vec3{1, 0, 0});
  const Scene empty_b = Scene::from_mesh_at({}, Vec3{2, 0, 0});
  struct SlotRow {
    const Scene* first;
    const Scene* second;
    std::optional<Vec3> slot0, slot1;
    bool removes;
  };
  // In the third row the second scene's origin (5, 5, 5) appears in slot 0 with the removes flag
  // set. In the last row both are empty; the first still takes slot 0, and the flag stays off.
  const SlotRow rows[] = {
      {&solid, &solid_b, Vec3{0, 0, 0}, Vec3{5, 5, 5}, false},
      {&solid, &empty_b, Vec3{0, 0, 0}, std::nullopt, false},
      {&empty_a, &solid_b, Vec3{5, 5, 5}, std::nullopt, true},
      {&empty_a, &empty_b, Vec3{1, 0, 0}, std::nullopt, false},
  };
  for (const SlotRow& row : rows) {
    const gpu::Preview preview{*row.first, *row.second};
    // One renderer serves all the rows, so each upload must also undo the one before: the second
    // row has to empty the slot 1 that the first filled, and the last has to reset the flag.
    gpu::upload_preview(r, ombric_render::gltest::device(), &preview);
    EXPECT_EQ(r.previews[0].has_value(), row.slot0.has_value());
    // EXPECT does not stop the test on failure, so the optional is tested again before it is read.
    if (row.slot0 && r.previews[0]) {
      EXPECT_EQ(r.previews[0]->origin, *row.slot0);
    }
    EXPECT_EQ(r.previews[1].has_value(), row.slot1.has_value());
    if (row.slot1 && r.previews[1]) {
      EXPECT_EQ(r.previews[1]->origin, *row.slot1);
    }
    EXPECT_EQ(r.preview_removes, row.removes);
  }
  // A null preview is the way to clear: both slots and the flag go back to empty.
  gpu::upload_preview(r, ombric_render::gltest::device(), nullptr);
  EXPECT_FALSE(r.previews[0] || r.previews[1] || r.preview_removes);
}

// Encodes to real PNG bytes behind a shared handle, the form in which a PictureRecord carries
// them. Each call makes a new allocation, which the cache test for equal lists makes use of.
std::shared_ptr<const std::vector<std::uint8_t>> png_of(std::uint32_t w, std::uint32_t h,
                                                        const std::vector<std::uint8_t>& rgba) {
  return std::make_shared<const std::vector<std::uint8_t>>(ombric_core::png::encode_rgba(w, h, rgba));
}

TEST(ViewportPictures, PixelBudgetIsCheckedOnTheHeader) {
  std::vector<std::uint8_t> rgba(64 * 64 * 4, 200);
  gpu::PictureRecord rec{"a.png", png_of(64, 64, rgba), {}, 0.5f};
  // The arguments after the record are the largest texture side and the pixel budget. 64 × 64 is
  // 4096 pixels, so a budget of 4096 still accepts the picture and 4095 refuses it: the limit is
  // inclusive.
  const auto within = gpu::picture_for(rec, 4096, 4096);
  ASSERT_TRUE(within.pixels);
  EXPECT_EQ(within.width, 64u);
  EXPECT_EQ(within.pixels->size(), rgba.size());
  EXPECT_EQ(within.opacity, 0.5f);
  // A refused picture keeps its id and only lacks pixels, so the caller can still tell which one
  // it was.
  const auto over = gpu::picture_for(rec, 4096, 4095);
  EXPECT_FALSE(over.pixels);
  EXPECT_EQ(over.id, "a.png");
  // A header claiming 100000 × 100000 is refused before anything is decoded; damaged and missing bytes too.
  std::vector<std::uint8_t> huge = *png_of(1, 1, {1, 2, 3, 4});
  // In a PNG the width sits at bytes 16 to 19 and the height at 20 to 23, high byte first, after
  // the 8-byte signature and the header chunk's length and type. 0x000186A0 is 100000.
  huge[16] = 0, huge[17] = 1, huge[18] = 0x86, huge[19] = 0xA0;
  huge[20] = 0, huge[21] = 1, huge[22] = 0x86, huge[23] = 0xA0;
  for (auto bytes : {std::make_shared<const std::vector<std::uint8_t>>(huge),
                     std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3}),
                     std::shared_ptr<const std::vector<std::uint8_t>>{}}) {
    rec.bytes = bytes;
    EXPECT_FALSE(gpu::picture_for(rec, 4096).pixels);
  }
}

TEST(ViewportPictures, ShrunkToTheLargestTextureSide) {
  // A 1-pixel checkerboard halved gives mid grey, rounded down; the longer side fits, sizes rounded up.
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) {
      // Each 2 × 2 block holds two pixels of 255 and two of 0: 510 / 4 = 127.5, stored as 127.
      // Picking single pixels instead of averaging would give all black or all white.
      const std::uint8_t v = (x + y) % 2 ? 255 : 0;
      rgba.insert(rgba.end(), {v, v, v, 255});
    }
  const gpu::PictureRecord rec{"c.png", png_of(32, 16, rgba), {}, 1.0f};
  const auto half = gpu::picture_for(rec, 16);
  ASSERT_TRUE(half.pixels);
  EXPECT_EQ(half.width, 16u);
  EXPECT_EQ(half.height, 8u);
  for (std::size_t i = 0; i < half.pixels->size(); i += 4) {
    EXPECT_EQ((*half.pixels)[i], 127);
    EXPECT_EQ((*half.pixels)[i + 3], 255);
  }
  // The sides shrink by a whole factor. 32 into 12 needs factor 3, giving 32 / 3 rounded up to 11
  // and 16 / 3 rounded up to 6, so the longer side may end below the limit.
  const auto third = gpu::picture_for(rec, 12);
  EXPECT_EQ(third.width, 11u);
  EXPECT_EQ(third.height, 6u);
  EXPECT_EQ(third.pixels->size(), 11u * 6 * 4);
}

// The frame's colour picture.
ombric_render::gltest::Picture frame_of(const gpu::View& v) { return ombric_render::gltest::read(v.target->color); }

// Reads the pixel that contains a model point's projection, by cutting off the fractions. No
// density factor is applied, so it suits frames drawn at one pixel per point, and the point must
// fall inside the frame.
Rgba8 pixel_at(const ombric_render::gltest::Picture& p, const gpu::Design& d, Vec3 model) {
  const auto s = d.camera.project(model);
  return p.at(std::uint32_t(s.x), std::uint32_t(s.y));
}

// The expected colour of a lit face: the fill laid over the plain colour by its alpha, worked on
// the stored 8-bit values without going to linear light. With channel 200, fill 0 and alpha 128 it
// gives 200 - 100.4, rounded to 100.
Rgba8 tinted(Rgba8 plain, Rgba8 fill) {
  const double a = fill.a / 255.0;
  const auto mix = [&](std::uint8_t c, std::uint8_t f) { return std::uint8_t(std::lround(c + (f - c) * a)); };
  return {mix(plain.r, fill.r), mix(plain.g, fill.g), mix(plain.b, fill.b), 255};
}

TEST(ViewportPaint, HoverAndSelectionColours) {
  const NamedParts p = one_box();
  const gpu::Design d = design_of(p);
  const auto& dev = ombric_render::gltest::device();
  gpu::View view;
  SpyPanel panel;
  // The unlit frame is the baseline for the expected colours. It is read back at once, because
  // later paints go through the same view.
  gpu::paint(view, panel, dev, d, {}, nullptr, false, {});
  const auto plain = frame_of(view);
  ASSERT_EQ(panel.images.size(), 1u);
  EXPECT_EQ(panel.images[0].texture, view.target->gui_view.name);
  EXPECT_EQ(plain.width, 640u);
  const Vec3 front = p.centre(0, VIEW_NY), top = p.centre(0, VIEW_PZ), left = p.centre(0, VIEW_NX);

  const Item hovered = p.face(0, VIEW_NY);
  const Item selected[] = {p.face(0, VIEW_PZ)};
  gpu::paint(view, panel, dev, d, selected, &hovered, false, {});
  const auto lit = frame_of(view);
  const Rgba8 hover_want = tinted(pixel_at(plain, d, front), ombric_render::LIGHT.hover_fill);
  const Rgba8 select_want = tinted(pixel_at(plain, d, top), ombric_render::LIGHT.select_fill);
  EXPECT_TRUE(ombric_render::gltest::near(pixel_at(lit, d, front), hover_want, 2))
      << testing::PrintToString(pixel_at(lit, d, front)) << " " << testing::PrintToString(hover_want);
  // Tinted faces get a tolerance of 2 per channel for rounding. The left face, neither hovered nor
  // selected, must match the plain frame exactly, so lighting one face may not disturb another.
  EXPECT_TRUE(ombric_render::gltest::near(pixel_at(lit, d, top), select_want, 2))
      << testing::PrintToString(pixel_at(lit, d, top));
  EXPECT_EQ(pixel_at(lit, d, left), pixel_at(plain, d, left));

  // Hovering the selected face shows the selection alone: the same frame as without hover.
  const Item both[] = {p.face(0, VIEW_NY)};
  gpu::paint(view, panel, dev, d, both, nullptr, false, {});
  const auto select_only = frame_of(view);
  gpu::paint(view, panel, dev, d, both, &hovered, false, {});
  const auto hovered_and_selected = frame_of(view);
  // The whole frames are compared byte for byte, so a trace of hover anywhere in the picture
  // fails, not only at the face's centre.
  EXPECT_EQ(hovered_and_selected.rgba, select_only.rgba);
  EXPECT_TRUE(ombric_render::gltest::near(pixel_at(select_only, d, front),
                                          tinted(pixel_at(plain, d, front), ombric_render::LIGHT.select_fill), 2));
}

std::filesystem::path paint_golden() {
  return std::filesystem::path(OMBRIC_SOURCE_DIR) / "tests/golden/viewport_home_box.png";
}

// Puts a plane rectangle, the grid, the axes, a hovered face and a selected face into one picture,
// so a change in how any of them is drawn, or in their order, shows against the stored file.
TEST(ViewportPaint, StoredPictureOfTheHomeBox) {
  const NamedParts p = one_box();
  gpu::Design d = design_of(p);
  d.planes = {{-5, -5, 15, 25, RefPlane::Top}};
  d.grid = tarnel_fe::viewport::grid::Grid{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 2.0};
  gpu::View view;
  SpyPanel panel;
  const Item hovered = p.face(0, VIEW_NY);
  const Item selected[] = {p.face(0, VIEW_PZ)};
  gpu::paint(view, panel, ombric_render::gltest::device(), d, selected, &hovered, true, {});
  const auto got = frame_of(view);
  EXPECT_TRUE(cadkernel::support::matches_golden_picture(paint_golden(), got.width, got.height, got.rgba));
}

// One view lives through the whole test and the counters keep adding up, so each step builds on
// those before it. Moving or inserting a paint shifts the totals expected further down.
TEST(ViewportPaint, CacheUploadsOnlyWhatChanged) {
  const NamedParts p = one_box();
  gpu::Design d = design_of(p);
  d.grid = tarnel_fe::viewport::grid::Grid{};
  const auto& dev = ombric_render::gltest::device();
  gpu::View view;
  SpyPanel panel;
  gpu::paint(view, panel, dev, d, {}, nullptr, true, {});
  const gpu::ViewCounts first = view.counts;
  EXPECT_EQ(first.builds, 1u);
  EXPECT_EQ(first.uploads, 1u);
  EXPECT_EQ(first.schemes, 1u);
  EXPECT_EQ(first.grid_uploads, 1u);
  EXPECT_EQ(first.axes_uploads, 1u);
  // The same frame again uploads nothing and renders nothing: the image rendered last is shown again.
  const std::size_t shown_images = panel.images.size();
  gpu::paint(view, panel, dev, d, {}, nullptr, true, {});
  // Comparing the whole struct covers every counter at once, the frame count included. The panel
  // must still receive an image, or an unchanged view would go blank.
  EXPECT_EQ(std::memcmp(&view.counts, &first, sizeof first), 0);
  ASSERT_EQ(panel.images.size(), shown_images + 1);
  EXPECT_EQ(panel.images.back().texture, view.target->gui_view.name);
  // A hovered face renders again, once.
  const Item hovered = p.face(0, VIEW_PZ);
  gpu::paint(view, panel, dev, d, {}, &hovered, true, {});
  EXPECT_EQ(view.counts.frames, first.frames + 1);
  gpu::paint(view, panel, dev, d, {}, &hovered, true, {});
  EXPECT_EQ(view.counts.frames, first.frames + 1);

  // The theme: role styles and palette, axes and grid colours again; not the mesh.
  panel.is_dark = true;
  // This paint also drops the hover, which touches none of the counters checked here. The mesh
  // upload stays at 1 because the theme is not part of its key.
  gpu::paint(view, panel, dev, d, {}, nullptr, true, {});
  EXPECT_EQ(view.counts.uploads, 1u);
  EXPECT_EQ(view.counts.schemes, 2u);
  EXPECT_EQ(view.counts.axes_uploads, 2u);
  EXPECT_EQ(view.counts.grid_uploads, 2u);
  // The palette holds linear values, so the expected theme colour is put through the same
  // conversion before comparing.
  EXPECT_EQ(view.renderer->palette.entries[3], gpu::linear_premultiplied({154, 164, 179, 255}));

  // A resize remakes the target alone.
  const std::uint64_t targets = view.counts.targets;
  // The rectangle is left, top, right, bottom: 810 - 10 = 800 wide and 600 high. The target takes
  // the size alone, while the image is placed at the full rectangle.
  d.rect = {10, 20, 810, 620};
  gpu::paint(view, panel, dev, d, {}, nullptr, true, {});
  EXPECT_EQ(view.counts.targets, targets + 1);
  EXPECT_EQ(view.target->width, 800u);
  EXPECT_EQ(view.counts.builds, 1u);
  EXPECT_EQ(view.counts.uploads, 1u);
  EXPECT_EQ(view.counts.schemes, 2u);
  EXPECT_EQ(panel.images.back().texture, view.target->gui_view.name);
  EXPECT_EQ(panel.images.back().rect, d.rect);
  // Double density: the target in physical pixels.
  panel.ppp = 2;
  gpu::paint(view, panel, dev, d, {}, nullptr, true, {});
  // 800 points at 2 pixels per point make 1600. The renderer is told the density as well, through
  // pixel_scale.
  EXPECT_EQ(view.target->width, 1600u);
  EXPECT_EQ(view.renderer->pixel_scale, 2.0f);
  panel.ppp = 1;

  // A rectangle of no pixels draws nothing and leaves the cache as it was.
  const gpu::ViewCounts before = view.counts;
  const std::size_t images = panel.images.size();
  // The first rectangle has no width; the second is 0.4 point high, which at density 1 comes to no
  // pixel.
  for (const tarnel_fe::layout::Rect r :
       {tarnel_fe::layout::Rect{5, 5, 5, 300}, tarnel_fe::layout::Rect{5, 5, 300, 5.4f}}) {
    gpu::Design z = d;
    z.rect = r;
    // A new scene handle would normally force an upload. Giving one here shows that the empty
    // rectangle is caught before the cache compares its keys: the cached scene is still the old
    // one afterwards.
    z.scene = std::make_shared<const Scene>(*p.scene);
    gpu::paint(view, panel, dev, z, {}, nullptr, false, {});
  }
  EXPECT_EQ(panel.images.size(), images);
  EXPECT_EQ(std::memcmp(&view.counts, &before, sizeof before), 0);
  EXPECT_EQ(view.upload->scene, p.scene);

  // A section equal to the last one is no change; a new scene handle, other planes or ghosting upload again.
  d.section = gpu::SectionPlane{0, 0, 1, -10};
  gpu::paint(view, panel, dev, d, {}, nullptr, true, {});
  gpu::paint(view, panel, dev, d, {}, nullptr, true, {});
  // Two paints with the same section count one change, and the mesh is not uploaded again: cutting
  // is done when drawing, not by altering the uploaded triangles.
  EXPECT_EQ(view.counts.section_changes, before.section_changes + 1);
  EXPECT_EQ(view.counts.uploads, 1u);
  // The copy has the same content but another address. The scene's key is the handle, so an edited
  // design must come as a new handle, and an unchanged one should keep its own to avoid the
  // upload.
  d.scene = std::make_shared<const Scene>(*p.scene);
  gpu::paint(view, panel, dev, d, {}, nullptr, true, {});
  EXPECT_EQ(view.counts.uploads, 2u);
  d.planes = {{0, 0, 1, 1, RefPlane::Front}};
  gpu::paint(view, panel, dev, d, {}, nullptr, true, {});
  d.ghosted = true;
  gpu::paint(view, panel, dev, d, {}, nullptr, true, {});
  // The four are the first frame, the new scene handle, the planes and the ghosting.
  EXPECT_EQ(view.counts.uploads, 4u);
  ASSERT_EQ(view.renderer->items.size(), 2u);
  // Item 0 is the design and item 1 the planes. Section and ghosting apply to the design only, so
  // the planes stay whole and solid.
  EXPECT_EQ(view.renderer->items[0].ghost, 1);
  EXPECT_EQ(view.renderer->items[0].clip, 1);
  EXPECT_EQ(view.renderer->items[1].clip, 0);
  EXPECT_EQ(view.renderer->items[1].ghost, 0);
  // The planes' faces and edges are numbered on from the end of the design's, so no number stands
  // for both a design face and a plane.
  EXPECT_EQ(view.renderer->items[1].face_base, p.scene->face_ranges.size());
  EXPECT_EQ(view.renderer->items[1].edge_base, p.scene->edge_ranges.size());
  // Styles reach the renderer by their codes; a preview appearing and going uploads each time.
  d.style = tarnel_fe::viewport::nav::DisplayStyle::Wireframe;
  auto preview = std::make_shared<const gpu::Preview>(gpu::Preview{*p.scene, Scene{}});
  d.preview = preview;
  gpu::paint(view, panel, dev, d, {}, nullptr, true, {});
  EXPECT_EQ(view.renderer->style, 2);
  d.preview = nullptr;
  gpu::paint(view, panel, dev, d, {}, nullptr, true, {});
  // Two of the three come from the preview appearing and going; the other was counted earlier, in
  // the frames without a preview.
  EXPECT_EQ(view.counts.preview_uploads, 3u);
  // Axes off clears them once.
  const std::uint64_t axes = view.counts.axes_uploads;
  // Turning the axes off empties the renderer's lines, but the clearing does not count as an axes
  // upload.
  gpu::paint(view, panel, dev, d, {}, nullptr, false, {});
  EXPECT_TRUE(view.renderer->lines.empty());
  EXPECT_EQ(view.counts.axes_uploads, axes);
}

TEST(ViewportPaint, PicturesAndVertexDots) {
  const NamedParts p = one_box();
  const gpu::Design d = design_of(p);
  const auto& dev = ombric_render::gltest::device();
  gpu::View view;
  SpyPanel panel;
  std::vector<std::uint8_t> rgba(8 * 8 * 4, 90);
  std::vector<gpu::PictureRecord> pictures{
      {"p.png", png_of(8, 8, rgba), {{{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}}}, 1.0f}};
  gpu::paint(view, panel, dev, d, {}, nullptr, false, pictures);
  EXPECT_TRUE(view.renderer->has_picture("p.png"));
  EXPECT_EQ(view.renderer->picture_quads.size(), 1u);
  // An equal list (fresh bytes of the same content) is not uploaded again.
  const std::uint64_t uploads = view.counts.picture_uploads;
  auto same = pictures;
  // The new encoding lies at another address with equal bytes. Picture lists are compared by
  // content, unlike the scene, which is compared by handle.
  same[0].bytes = png_of(8, 8, rgba);
  gpu::paint(view, panel, dev, d, {}, nullptr, false, same);
  EXPECT_EQ(view.counts.picture_uploads, uploads);
  // Opacity belongs to the compared record, so changing it alone is enough for an upload.
  same[0].opacity = 0.5f;
  gpu::paint(view, panel, dev, d, {}, nullptr, false, same);
  EXPECT_EQ(view.counts.picture_uploads, uploads + 1);

  // A selected vertex, even one behind the box, gets a dot where it projects.
  const std::size_t hidden = [&] {
    for (std::size_t v = 0; v < p.body(0).vertices.size(); ++v)
      if (p.body(0).vertices[v] == Vec3{10, 20, 0}) return v;
    return std::size_t{0};
  }();
  const Item vertex = Item::Pick{sel::Pick::Vertex{*p.part.vertex_ref(0, hidden)}};
  // The panel collects dots over successive paints, so it is emptied first and the count belongs
  // to this frame alone.
  panel.dots.clear();
  gpu::paint(view, panel, dev, d, std::span(&vertex, 1), nullptr, false, same);
  ASSERT_EQ(panel.dots.size(), 1u);
  const auto s = d.camera.project({10, 20, 0});
  EXPECT_NEAR(panel.dots[0][0], s.x, 1e-3);
  EXPECT_NEAR(panel.dots[0][1], s.y, 1e-3);
}

}  // namespace paint_test
