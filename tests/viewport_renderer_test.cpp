// The software scene painter on its mesh (fills, edges and tints by display style, marks and hover, the near
// limit), the moved-parts cache, feathered lines, chips and rulers, and the hand-over to an ImGui draw list.
#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "ombric_core/selection/item.hpp"
#include "ombric_core/sketch_mode.hpp"
#include "support/painter_fixture.hpp"
#include "tarnel_fe/model/model.hpp"
#include "tarnel_fe/state/document.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"
#include "tarnel_fe/viewport/nav.hpp"
#include "tarnel_fe/viewport/renderer.hpp"
#include "tarnel_fe/viewport/scene.hpp"

namespace renderer_test {

namespace vr = tarnel_fe::viewport::renderer;
namespace vs = tarnel_fe::viewport::scene;
namespace sel = ombric_core::selection;
using sel::item::Item;
using tarnel_fe::layout::Rect;
using tarnel_fe::model::geom::Mesh3;
using vr::Rgba8;
using vr::V2;
using vs::F3;

// A cube "Block" of side w (parameter "w") at the origin.
tarnel_fe::model::Built cube_builder(const tarnel_fe::model::Model& m) {
  tarnel_fe::model::Built b;
  tarnel_fe::model::Part p;
  p.name = "Block";
  // The side comes from the parameter at build time, so a changed value takes effect once the
  // model is rebuilt. The tests that set 13 and 14 do both.
  const float w = m.value("w");
  p.mesh = tarnel_fe::viewport::painter_testing::cube_mesh({0, 0, 0}, {w, w, w});
  b.parts.push_back(std::move(p));
  return b;
}

// The model has one parameter, one feature and one part, so 0 is the only valid index for a part
// or feature. With w at 10 the cube spans 0 to 10 on each axis; the camera target and the edge
// search below rely on these numbers.
tarnel_fe::state::document::Document cube_document() {
  tarnel_fe::model::Param w;
  w.name = "w";
  w.value = 10;
  w.min = 1;
  w.max = 100;
  auto model = tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {w},
                                             {tarnel_fe::model::Feature::new_(tarnel_fe::model::FeatureKind::Extrude,
                                                                              "Extrude 1", {0})},
                                             cube_builder);
  return tarnel_fe::state::document::Document::new_("Cube", std::move(model));
}

// Looks at the cube's centre from above the front. The view is 40 units high, four times the
// cube's side, so the whole cube is in sight. The style is taken as a number so that a test can
// loop over 0 to 3.
tarnel_fe::viewport::nav::Camera view_of_cube(std::uint8_t style, bool ortho = true) {
  tarnel_fe::viewport::nav::Camera c;
  c.target = {5, 5, 5};
  c.azimuth = 30;
  c.elevation = 25;
  c.height = 40;
  c.style = static_cast<tarnel_fe::viewport::nav::DisplayStyle>(style);
  c.orthographic = ortho;
  return c;
}

// The middle of this view is at (400, 300); the ruler test compares against that 300.
const Rect VIEW{0, 0, 800, 600};

// Each call fills a new mesh, so counts taken from the result belong to one painting. The palette
// must be the one the tests compare with, palette_of(false).
vr::Mesh paint_of(const tarnel_fe::state::document::Document& doc, const vs::Scene& s,
                  const tarnel_fe::viewport::nav::Camera& cam, const vr::Marks& marks, bool sketching = false) {
  vr::Mesh mesh;
  const vr::PaintInputs in{cam, s, doc, marks, vr::palette_of(false), sketching};
  vr::paint_mesh(mesh, 1.0f, VIEW, in);
  return mesh;
}

// Pieces whose vertices are all opaque: polygon fills (lines fade to transparent at their sides).
std::vector<std::size_t> fill_pieces(const vr::Mesh& m, std::uint8_t alpha) {
  std::vector<std::size_t> out;
  for (std::size_t p = 0; p < m.pieces.size(); ++p) {
    const std::uint32_t v0 = m.pieces[p].first;
    // A piece stores only where its vertices begin. It ends where the next one begins, or at the
    // end of the mesh for the last piece: starts 0, 4 and 12 with 16 vertices give 0–4, 4–12 and
    // 12–16.
    const std::uint32_t v1 = p + 1 < m.pieces.size() ? m.pieces[p + 1].first : std::uint32_t(m.vertices.size());
    // Starting from v1 > v0 keeps an empty piece from counting as uniform.
    bool all = v1 > v0;
    for (std::uint32_t v = v0; v < v1; ++v) all = all && m.vertices[v].colour.a == alpha;
    // Sizes 8 and 25 are a feathered line and a round cap, as the FeatheredLines test counts them.
    // A cap's size is excluded whatever its alpha, and so is a polygon with exactly that many
    // vertices.
    if (all && v1 - v0 >= 3 && v1 - v0 != 8 && v1 - v0 != 25) out.push_back(p);
  }
  return out;
}

// The match is exact and the mesh holds premultiplied colours, so callers must premultiply a
// palette colour first. The transparent sides of a line do not match; its inner vertices keep the
// full colour and do.
std::size_t count_colour(const vr::Mesh& m, Rgba8 c) {
  std::size_t n = 0;
  for (const auto& v : m.vertices) n += v.colour == c;
  return n;
}

// The numbers are 64 bits wide here, while the marks made from them hold 32-bit pairs of part and
// face.
Item face_pick(std::uint64_t part, std::uint64_t face) {
  sel::Pick p = sel::Pick::Face{ombric_part::feature::FaceRef{part, face, std::nullopt}};
  return Item::Pick{p};
}

// The edge id is carried as the face number of both references. With part 0 and id 3 the mark is
// expected to be {0, 3}.
Item edge_pick(std::uint64_t part, std::uint64_t id) {
  ombric_part::feature::EdgeRef e;
  e.faces = {ombric_part::feature::FaceRef{part, id, std::nullopt}, ombric_part::feature::FaceRef{part, id, std::nullopt}};
  return Item::Pick{sel::Pick{sel::Pick::Edge{e}}};
}

// Paints the cube in each display style, first unmarked and then with one edge picked. Fills are
// recognised by uniform alpha, edges by their exact colour.
TEST(ScenePainter, StylesFillAndEdges) {
  const auto doc = cube_document();
  const vs::Scene with_planes = vs::Scene::build(doc.model, true);
  // Without the reference planes, an opaque fill can only come from the part.
  const vs::Scene bare = vs::Scene::build(doc.model, false);
  const vr::Palette& pal = vr::palette_of(false);
  const Rgba8 edge_colour = vr::premultiplied(pal.feature_colours[5].second);
  const Rgba8 hot = vr::premultiplied(pal.hot);
  vr::Marks none;
  vr::Marks picked_edge;
  // The top front edge, in sight from above the front.
  const auto& g = *bare.geos[0];
  // The wanted edge runs from (0, 0, 10) to (10, 0, 10). Exact comparison works because 0 and 10
  // are exact as floats.
  const auto top_front = std::find_if(g.edges.begin(), g.edges.end(), [&](const vs::Edge& e) {
    const F3 a = g.positions[e.a], b = g.positions[e.b];
    return a[2] == 10 && b[2] == 10 && a[1] == 0 && b[1] == 0;
  });
  // These two assertions end the test before an end iterator or an empty id would be dereferenced
  // below.
  ASSERT_NE(top_front, g.edges.end());
  ASSERT_TRUE(top_front->id);
  picked_edge.picked.edges.push_back({0, *top_front->id});

  // Style: (part faces filled, ordinary edges drawn).
  const std::pair<bool, bool> expect[4] = {{true, true}, {true, false}, {true, true}, {false, false}};
  for (std::uint8_t style = 0; style < 4; ++style) {
    SCOPED_TRACE(int(style));
    const vr::Mesh m = paint_of(doc, bare, view_of_cube(style), none);
    EXPECT_EQ(!fill_pieces(m, 255).empty(), expect[style].first);
    // Wireframe draws the part's edges in this same colour although its table row says false,
    // hence the extra condition. Only style 1 is expected to show none.
    EXPECT_EQ(count_colour(m, edge_colour) > 0, expect[style].second || style == 3);
    // With no marks the hot colour must be absent, which ties its presence in the next painting to
    // the picked edge.
    EXPECT_EQ(count_colour(m, hot), 0u);
    // A picked edge still shows in every style.
    const vr::Mesh lit = paint_of(doc, bare, view_of_cube(style), picked_edge);
    EXPECT_GT(count_colour(lit, hot), 0u);
  }
  // Wireframe: the part's edges in the colour farther from the canvas (its dark edge colour on a light canvas),
  // and the plane rectangles still filled.
  const vr::Mesh wire = paint_of(doc, with_planes, view_of_cube(3), none);
  // The planes are translucent, so they do not show up among the opaque pieces and are counted by
  // their own alpha on the next line.
  EXPECT_EQ(fill_pieces(wire, 255).size(), 0u);
  EXPECT_GE(fill_pieces(wire, pal.plane_fill.a).size(), 3u);
}

// Compares a tinted painting with a plain one, vertex by vertex. This needs the same scene and
// camera for both, so that marks change colours but not the number or order of the fill vertices.
TEST(ScenePainter, TintsOfSelectionAndHover) {
  auto doc = cube_document();
  const vs::Scene s = vs::Scene::build(doc.model, false);
  const auto cam = view_of_cube(1);
  const vr::Mesh plain = paint_of(doc, s, cam, vr::Marks::of(doc));
  EXPECT_TRUE(vr::Marks::of(doc).picked.empty());
  EXPECT_TRUE(vr::Marks::of(doc).lit.empty());

  // Each fill vertex is the untinted colour moved toward the tint by alpha / 255 (within rounding).
  const auto fill_colours = [](const vr::Mesh& m) {
    std::vector<Rgba8> out;
    const auto pieces = fill_pieces(m, 255);
    for (std::size_t p : pieces) {
      const std::uint32_t v1 = p + 1 < m.pieces.size() ? m.pieces[p + 1].first : std::uint32_t(m.vertices.size());
      for (std::uint32_t v = m.pieces[p].first; v < v1; ++v) out.push_back(m.vertices[v].colour);
    }
    return out;
  };
  const std::vector<Rgba8> before = fill_colours(plain);
  const auto check_tint = [&](const vr::Mesh& mesh, vr::Colour tint, bool whole_part) {
    const std::vector<Rgba8> after = fill_colours(mesh);
    // The loop below reads both lists by the same index, so a difference in length must stop the
    // check here.
    ASSERT_EQ(after.size(), before.size());
    std::size_t tinted = 0;
    for (std::size_t v = 0; v < after.size(); ++v) {
      const Rgba8 a = before[v], b = after[v];
      if (a == b) continue;
      ++tinted;
      const auto near = [&](std::uint8_t u, std::uint8_t t, std::uint8_t got) {
        // With u = 100, t = 200 and alpha 115 the result is 100 + 100 × 115 / 255 ≈ 145.1. The
        // bytes are promoted to int, so t − u may be negative without wrapping.
        const double want = u + (t - u) * tint.a / 255.0;
        EXPECT_NEAR(got, want, 1.0);
      };
      near(a.r, tint.r, b.r);
      near(a.g, tint.g, b.g);
      near(a.b, tint.b, b.b);
    }
    EXPECT_GT(tinted, 0u);
    // Either every fill vertex changed, as for a whole part, or at least one kept its colour, as
    // for a single face.
    EXPECT_EQ(tinted == after.size(), whole_part);
  };
  const vr::Palette& pal = vr::palette_of(false);
  doc.selection = {face_pick(0, 1)};
  check_tint(paint_of(doc, s, cam, vr::Marks::of(doc)), pal.picked_tint, false);
  EXPECT_EQ(pal.picked_tint.a, 115);

  // The cube is built from w, so selecting the parameter lights the whole part, with the lit tint
  // even though the item is in the selection.
  doc.selection = {Item::Parameter{"w"}};
  check_tint(paint_of(doc, s, cam, vr::Marks::of(doc)), pal.lit_tint, true);
  EXPECT_EQ(pal.lit_tint.a, 38);

  // Picked and lit takes the picked tint.
  doc.selection = {face_pick(0, 1)};
  doc.hovered = face_pick(0, 1);
  check_tint(paint_of(doc, s, cam, vr::Marks::of(doc)), pal.picked_tint, false);
}

// The selection mixes items that exist with some that do not: part 1, feature 9 and the parameter
// "nope" must leave no mark and cause no failure.
TEST(ScenePainter, MarksOfItems) {
  auto doc = cube_document();
  using SP = ombric_core::form::StandardPlane;
  doc.selection = {face_pick(0, 2), face_pick(1, 2), edge_pick(0, 3),
                   Item::Plane{sel::item::PlaneItem::Standard{SP::Front}},
                   Item::Plane{sel::item::PlaneItem::Standard{SP::Top}}, Item::Feature{0}, Item::Feature{9},
                   Item::Body{ombric_part::feature::BodyKey{0, 0}}, Item::Parameter{"nope"}};
  doc.hovered = Item::Plane{sel::item::PlaneItem::Standard{SP::Right}};
  const vr::Marks m = vr::Marks::of(doc);
  using Pair = std::pair<std::uint32_t, std::uint32_t>;
  EXPECT_EQ(m.picked.faces, (std::vector<Pair>{{0, 2}}));
  EXPECT_EQ(m.picked.edges, (std::vector<Pair>{{0, 3}}));
  EXPECT_EQ(m.picked.planes, (std::vector<vs::RefPlane>{vs::RefPlane::Front, vs::RefPlane::Top}));
  // Feature 0 and the body both lead to part 0. The duplicate is kept, so code that reads this
  // list must not take its length for a number of different parts.
  EXPECT_EQ(m.picked.parts, (std::vector<std::uint32_t>{0, 0}));
  EXPECT_EQ(m.lit.planes, (std::vector<vs::RefPlane>{vs::RefPlane::Right}));
  EXPECT_TRUE(m.lit.parts.empty());
  // The pair is (picked, lit). The hovered plane lights no part, so the second value stays false.
  EXPECT_EQ(m.part(0), (std::pair<bool, bool>{true, false}));
}

TEST(ScenePainter, MovedPartsAreAskedOncePerParameterAndModel) {
  auto doc = cube_document();
  doc.model.params[0].value = 13;
  doc.model.rebuild();
  doc.hovered = Item::Parameter{"w"};
  // The counter keeps running across calls, so only its growth from here is meaningful: one
  // computation for five requests, and one more after the rebuild.
  const std::uint64_t before = vr::moved_by_computations();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(vr::Marks::of(doc).lit.parts, (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(vr::moved_by_computations(), before + 1);
  doc.model.params[0].value = 14;
  doc.model.rebuild();
  EXPECT_EQ(vr::Marks::of(doc).lit.parts, (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(vr::moved_by_computations(), before + 2);
}

// The same camera target is painted in both projections. Only perspective has an eye that the cube
// can be too close to.
TEST(ScenePainter, NearLimitInPerspectiveOnly) {
  const auto doc = cube_document();
  const vs::Scene s = vs::Scene::build(doc.model, false);
  // Eye distance D = 20 / tan 15° ≈ 74.6 from the target; a target 72 behind the cube's centre along the
  // view direction puts the cube within 5 % of D from the eye.
  for (const bool ortho : {true, false}) {
    auto cam = view_of_cube(1, ortho);
    const double a = cam.azimuth * M_PI / 180, b = cam.elevation * M_PI / 180;
    // Unit vector from the target towards the eye: azimuth 0 and elevation 0 give (0, −1, 0), the
    // front, and elevation 90 gives (0, 0, 1), straight above.
    const double d[3] = {std::sin(a) * std::cos(b), -std::cos(a) * std::cos(b), std::sin(b)};
    // Moving the target back by 72 leaves the eye about 74.6 − 72 = 2.6 from the cube's centre,
    // inside the cube, whose half side is 5. The limit of 5 % of D is about 3.7.
    cam.target = {float(5 - 72 * d[0]), float(5 - 72 * d[1]), float(5 - 72 * d[2])};
    const vr::Mesh m = paint_of(doc, s, cam, {});
    SCOPED_TRACE(ortho);
    EXPECT_EQ(fill_pieces(m, 255).empty(), !ortho);
    // Far enough back, perspective draws it.
    cam.target = {5, 5, 5};
    EXPECT_FALSE(fill_pieces(paint_of(doc, s, cam, {}), 255).empty());
  }
}

TEST(ScenePainter, SketchingBackdropEdgesAndGrid) {
  auto doc = cube_document();
  doc.sketch_plane = tarnel_fe::state::document::SketchPlane::reference(vs::RefPlane::Top);
  const vs::Scene s = vs::Scene::build(doc.model, false);
  const vr::Palette& pal = vr::palette_of(false);
  vr::Marks marks;
  // The part is marked as picked on purpose: the hot colour must still be absent while sketching.
  marks.picked.parts.push_back(0);
  const vr::Mesh m = paint_of(doc, s, view_of_cube(0), marks, true);
  // No highlights, part edges in the half mix of the plane edge and canvas colours, no part colours.
  EXPECT_EQ(count_colour(m, vr::premultiplied(pal.hot)), 0u);
  // Rounds halves up: 10 and 13 give 11.5 and then 12. The sum is made in int, so 200 + 250 does
  // not wrap.
  const auto mix = [](std::uint8_t a, std::uint8_t b) { return std::uint8_t(std::floor((a + b) / 2.0 + 0.5)); };
  const Rgba8 half{mix(pal.plane_edge.r, pal.canvas.r), mix(pal.plane_edge.g, pal.canvas.g),
                   mix(pal.plane_edge.b, pal.canvas.b), 255};
  EXPECT_GT(count_colour(m, half), 0u);
  EXPECT_EQ(count_colour(m, vr::premultiplied(pal.feature_colours[5].second)), 0u);
  // Faces: the backdrop with 35 % of the shading, so within 35 % of the way from the backdrop to any lit value.
  for (std::size_t p : fill_pieces(m, 255)) {
    const Rgba8 c = m.vertices[m.pieces[p].first].colour;
    // The tolerance is about 44.6 steps of red, checked on the first vertex of each piece.
    EXPECT_NEAR(c.r, pal.sketch_backdrop.r, 0.35 * 255 * 0.5);
  }
  // The grid on the Top plane: full-strength minor and major lines near its centre, faded ones farther out.
  EXPECT_GT(count_colour(m, vr::premultiplied(pal.grid_minor)), 0u);
  EXPECT_GT(count_colour(m, vr::premultiplied(pal.grid_major)), 0u);
  std::size_t faded = 0;
  // Alpha 0 is left out because the sides of any feathered line have it.
  for (const auto& v : m.vertices) faded += v.colour.a > 0 && v.colour.a < 255;
  EXPECT_GT(faded, 0u);
  // Not sketching: no grid.
  EXPECT_EQ(count_colour(paint_of(doc, s, view_of_cube(0), {}), vr::premultiplied(pal.grid_minor)), 0u);
}

TEST(ScenePainter, FeatheredLines) {
  vr::Mesh m;
  const Rgba8 c{10, 20, 30, 255};
  // A line with no measurable length has no direction to be widened across, so nothing may be
  // added, whichever way the flag is set.
  vr::line(m, c, false, {0, 0}, {0, 0}, 2, 1);
  vr::line(m, c, true, {0, 0}, {1e-5f, 0}, 2, 1);
  EXPECT_TRUE(m.vertices.empty());
  // A 1-wide line is lengthened by half a feather at both ends and fades over one feather on each side.
  vr::line(m, c, true, {0, 0}, {10, 0}, 1, 1);
  // Two ends with four vertices across each make 8; the three strips between them take two
  // triangles each, 3 × 2 × 3 = 18 indices. Vertices 0 to 3 lie at the start and 4 to 7 at the
  // end. fill_pieces relies on this count, so change both together.
  ASSERT_EQ(m.vertices.size(), 8u);
  EXPECT_EQ(m.indices.size(), 18u);
  EXPECT_FLOAT_EQ(m.vertices[0].x, -0.5f);
  EXPECT_FLOAT_EQ(m.vertices[4].x, 10.5f);
  EXPECT_EQ(m.vertices[0].colour.a, 0);
  EXPECT_EQ(m.vertices[1].colour, c);
  EXPECT_FLOAT_EQ(std::abs(m.vertices[0].y), 1.0f);
  // Round caps on a wide line: 25 vertices a disc.
  m.clear();
  vr::line(m, c, true, {0, 0}, {10, 0}, 3, 1);
  EXPECT_EQ(m.vertices.size(), 8u + 2 * 25u);
  // The mesh was cleared and reused, so this also shows that indices start again from 0 after a
  // clear.
  for (std::uint32_t i : m.indices) EXPECT_LT(i, m.vertices.size());
}

using FakePainter = tarnel_fe::viewport::painter_testing::RecordingPainter;

TEST(OverlayChips, AlignmentsWidthsAndInsets) {
  FakePainter p;
  const auto& pal = vr::palette_of(false);
  using H = tarnel_fe::theme::HAlign;
  using V = tarnel_fe::theme::VAlign;
  // The point (100, 50) is the corner or centre of the chip that the alignment names. The value
  // chip is 14 + 10 = 24 wide, so centred it runs from 88 to 112; with the name it is 14 + 35 + 14
  // = 63.
  struct ChipRow {
    vr::Align align;
    const char* name;
    Rect want;
  };
  // Value "12" is 14 wide; name "Depth" 35.
  const ChipRow rows[] = {
      {{H::Left, V::Top}, nullptr, {100, 50, 124, 70}},
      {{H::Centre, V::Middle}, nullptr, {88, 40, 112, 60}},
      {{H::Right, V::Bottom}, nullptr, {76, 30, 100, 50}},
      {{H::Left, V::Top}, "Depth", {100, 50, 163, 70}},
      {{H::Centre, V::Middle}, "Depth", {68.5f, 40, 131.5f, 60}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name ? row.name : "-");
    const auto name = row.name ? std::optional<std::string_view>(row.name) : std::nullopt;
    EXPECT_EQ(vr::named_chip(p, row.align, name, "12", false, pal, 100, 50), row.want);
    EXPECT_EQ(vr::named_chip_size(p, name, "12"), (V2{row.want.width(), 20}));
  }
  // The rows above drew into the same painter, so the count is reset to measure this chip alone.
  p.strokes = 0;
  vr::named_chip(p, {}, std::nullopt, "1", true, pal, 0, 0);
  EXPECT_EQ(p.strokes, 2u);

  struct RectRow {
    Rect bounds;
    float x, y, w;
    Rect want;
  };
  // The box is w + 10 wide and 16 high, placed 4 right of and below the point, and held 4 inside
  // the bounds: at x = 195 its right edge stops at 200 − 4 = 196. If the bounds are too small, the
  // left and top margins win and the box sticks out on the other side.
  const RectRow rects[] = {
      {{0, 0, 200, 100}, 10, 10, 20, {14, 14, 44, 30}},
      {{0, 0, 200, 100}, 195, 95, 20, {166, 80, 196, 96}},
      {{0, 0, 20, 10}, 15, 5, 20, {4, 4, 34, 20}},
      {{10, 10, 200, 100}, -50, -50, 20, {14, 14, 44, 30}},
  };
  for (const auto& r : rects) EXPECT_EQ(vr::chip_rect(r.bounds, r.x, r.y, r.w), r.want);
}

TEST(OverlayRuler, TicksAndLabelsByUnit) {
  using LU = ombric_part::feature::LengthUnit;
  // The value, step and last tick are all in the row's own unit. In inches, 7 steps of 0.2 reach
  // 1.4, the end of the ruler for 1.1811.
  struct TickRow {
    LU unit;
    double value;
    double step;
    double last;
    std::vector<std::string> labels;
  };
  const TickRow rows[] = {
      {LU::Millimeter, 12.3, 5, 30, {"0", "20"}},
      {LU::Millimeter, 47, 5, 55, {"0", "20", "40"}},
      {LU::Inch, 1.1811, 0.2, 1.4, {"0", "1"}},
      {LU::Centimeter, 0.1, 0.5, 2.5, {"0", "2"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value);
    // The unit is a global that ruler_ticks reads, so it must be set before the call.
    ombric_core::sketch_mode::LENGTH = row.unit;
    const vr::RulerTicks t = vr::ruler_ticks(row.value);
    EXPECT_DOUBLE_EQ(t.step, row.step);
    EXPECT_NEAR(t.step * t.count, row.last, 1e-9);
    std::vector<std::string> labels;
    // Labels stand at every t.major-th tick: 47 mm has 11 steps of 5 and labels at ticks 0, 4 and
    // 8. A major of 0 would keep this loop from ending.
    for (std::uint32_t i = 0; i <= t.count; i += t.major) labels.push_back(vr::ruler_label(t.step * i, t.decimals));
    EXPECT_EQ(labels, row.labels);
  }
  // Puts the global back for later tests, and for the counts below, which depend on the unit.
  ombric_core::sketch_mode::LENGTH = LU::Millimeter;
  // Values that are not finite count as 0; a huge one is held to a bounded number of ticks.
  EXPECT_EQ(vr::ruler_ticks(std::nan("")).count, 6u);
  EXPECT_EQ(vr::ruler_ticks(std::numeric_limits<double>::infinity()).count, 6u);
  EXPECT_LE(vr::ruler_ticks(1e300).count, 100000u);
  // 0.19685 and 0.787 are 5 mm and 20 mm in inches. Rounded to 0.2 and 1, they match the tick step
  // and label spacing of the inch row above.
  EXPECT_DOUBLE_EQ(vr::nice(0.19685), 0.2);
  EXPECT_DOUBLE_EQ(vr::nice(0.787), 1.0);
  EXPECT_DOUBLE_EQ(vr::nice(0.0), 0.0);
}

TEST(OverlayRuler, DirectionsThatProjectToAPointDrawNothing) {
  FakePainter p;
  tarnel_fe::viewport::nav::Camera cam;
  cam.azimuth = 0;
  cam.elevation = 90;  // looking down Z
  cam.height = 100;
  const F3 pts[] = {{0, 0, 0}, {10, 0, 0}};
  const float nan = std::nanf("");
  const float inf = std::numeric_limits<float>::infinity();
  // In turn: along the line of sight, zero, not a number, infinite, and too short to normalise
  // reliably. Neither the ruler nor the arrow may produce anything for them.
  for (const F3 dir : {F3{0, 0, 1}, F3{0, 0, 0}, F3{nan, 0, 0}, F3{inf, 0, 0}, F3{1e-12f, 0, 0}}) {
    p.strokes = 0;
    vr::ruler(p, VIEW, cam, pts, dir, vr::palette_of(false), 12);
    EXPECT_EQ(p.strokes, 0u);
    EXPECT_FALSE(vr::arrow_at(VIEW, cam, pts[0], dir));
  }
  // A horizontal direction hangs the ruler below the shape (offset +y on screen).
  const auto a = vr::arrow_at(VIEW, cam, pts[0], {1, 0, 0});
  ASSERT_TRUE(a);
  EXPECT_NEAR(a->second[0], 1, 1e-6);
  vr::ruler(p, VIEW, cam, pts, {1, 0, 0}, vr::palette_of(false), 12);
  EXPECT_GT(p.strokes, 0u);
  // Calling back() on an empty list is undefined, so the test must stop here if nothing was
  // filled.
  ASSERT_FALSE(p.fills.empty());
  // y grows downwards and 300 is the middle of the view, so the last filled box, from its top edge
  // on, lies in the lower half.
  EXPECT_GT(p.fills.back().y0, 300.0f);
}

TEST(ImGuiHandOver, BigMeshesAndStraightColours) {
  // Going back to straight colour divides by alpha, so alpha 0 needs its own result.
  EXPECT_EQ(vr::imgui_colour({0, 0, 0, 0}), IM_COL32(0, 0, 0, 0));
  EXPECT_EQ(vr::imgui_colour(vr::premultiplied({255, 191, 47, 115})), IM_COL32(255, 191, 47, 115));
  // The premultiplied form of the colour above: 191 × 115 / 255 ≈ 86 and 47 × 115 / 255 ≈ 21.
  // Dividing back gives 190.7 and 46.6, which must be rounded, not cut off, to reach 191 and 47.
  EXPECT_EQ(vr::imgui_colour({115, 86, 21, 115}), IM_COL32(255, 191, 47, 115));

  ImGuiContext* ctx = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  // Tells ImGui that draw commands may carry a vertex offset, which lets a list with 16-bit
  // indices hold more than 65536 vertices.
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  io.DisplaySize = {800, 600};
  // Keeps ImGui from reading or writing a settings file during the test.
  io.IniFilename = nullptr;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  // Asking for the pixels builds the font atlas, which has to exist before NewFrame when no
  // rendering backend is there to build it.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  ImGui::NewFrame();
  ImDrawList* list = ImGui::GetBackgroundDrawList();
  vr::ImGuiPainter painter(*list, *ImGui::GetFont(), 1.0f);
  vr::Mesh mesh;
  // 20000 lines of 8 vertices make 160000, well past what one 16-bit index range can address.
  for (int i = 0; i < 20000; ++i) vr::line(mesh, {50, 50, 50, 128}, false, {0, float(i)}, {10, float(i)}, 2, 1);
  ASSERT_GT(mesh.vertices.size(), 65536u);
  // The sizes are taken first because the list may already hold something; only what the painter
  // adds is compared.
  const int v0 = list->VtxBuffer.Size, i0 = list->IdxBuffer.Size;
  painter.mesh(mesh);
  EXPECT_EQ(list->VtxBuffer.Size - v0, int(mesh.vertices.size()));
  EXPECT_EQ(list->IdxBuffer.Size - i0, int(mesh.indices.size()));
  // Every command's indices stay within its own vertex window.
  ImGui::Render();
  const ImDrawData* data = ImGui::GetDrawData();
  ASSERT_NE(data, nullptr);
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImDrawList* dl = data->CmdLists[l];
    for (const ImDrawCmd& cmd : dl->CmdBuffer) {
      for (unsigned k = 0; k < cmd.ElemCount; ++k) {
        // An index counts from its command's vertex offset. With an offset of 65000, the stored
        // index 5000 means vertex 70000.
        const unsigned idx = dl->IdxBuffer[int(cmd.IdxOffset + k)] + cmd.VtxOffset;
        ASSERT_LT(idx, unsigned(dl->VtxBuffer.Size));
      }
    }
  }
  // The draw data and lists belong to the context, so it is destroyed only after they have been
  // read.
  ImGui::DestroyContext(ctx);
}

}  // namespace renderer_test
