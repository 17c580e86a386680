// The assembly view: instance colours and placements, what items light, frames and picks off screen on an
// assembly of two placements of one part and a sub-assembly of two placements of another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "support/gl.hpp"
#include "support/painter_fixture.hpp"
#include "support/temp_dir.hpp"
#include "support/viewport_fixture.hpp"
#include "tarnel_fe/engine/asm.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/theme/parts.hpp"
#include "tarnel_fe/viewport/asm.hpp"
#include "tarnel_fe/viewport/frame.hpp"

namespace asm_test {

using RefPlane = tarnel_fe::viewport::scene::RefPlane;

using namespace tarnel_fe::viewport::testing;
namespace va = tarnel_fe::viewport::asm_;
namespace ifc = ombric_part::interface;
using cadkernel::math::Vec2;
using ombric_core::assembly_doc::AssemblyScene;
using ombric_core::camera::Mat4;
using tarnel_fe::layout::Rect;

constexpr float W = 640, H = 480;
// Mesh 0 is built about this origin: its item matrices take coordinates relative to it.
const Vec3 ORIGIN_A{5, 5, 5};

Mat4 moved(Vec3 t) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, t.x, t.y, t.z, 1}; }

// sRGB byte to linear, by the standard curve.
float linear(std::uint8_t c) {
  const double x = c / 255.0;
  return static_cast<float>(x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4));
}
std::array<float, 3> linear(std::array<std::uint8_t, 3> c) { return {linear(c[0]), linear(c[1]), linear(c[2])}; }

// The six part colours in palette order, as the design gives them (sRGB), the same in both themes.
constexpr std::array<std::array<std::uint8_t, 3>, 6> PART_SRGB{
    {{180, 185, 190}, {122, 147, 176}, {224, 207, 183}, {200, 230, 255}, {115, 119, 127}, {164, 162, 128}}};
// The freedom arrows' colour, light and dark.
constexpr Rgba8 LIGHT_ARROW{29, 91, 214, 255}, DARK_ARROW{106, 165, 255, 255};

// The part colours the view is handed: the light theme's.
va::PartColours colours() { return tarnel_fe::theme::part_colours(tarnel_fe::theme::LIGHT); }

// Part A: a 10 mm cube, placed at (0, 0, 0) and (30, 0, 0) as instances 1 and 2. Part B: a 6 × 6 × 20 block,
// placed at (0, 30, 0) and (30, 30, 0) as instances 4 and 5 of sub-assembly 3, the second in its own colour.
struct Rig {
  NamedParts a{{{{0, 0, 0}, {10, 10, 10}}}};
  NamedParts b{{{{0, 0, 0}, {6, 6, 20}}}};
  std::shared_ptr<AssemblyScene> scene = std::make_shared<AssemblyScene>();
  static constexpr std::array<float, 3> OWN{0.5f, 0.1f, 0.1f};

  static Scene named(const NamedParts& p, std::optional<Vec3> origin) {
    Scene s = *p.scene;
    // The model vertices with their names, as a part's display mesh carries them.
    const auto& solid = p.body(0);
    for (std::size_t i = 0; i < solid.vertices.size(); ++i)
      s.mesh.vertices.push_back({p.part.vertex_ref(0, i), 0, i, solid.vertices[i]});
    return origin ? Scene::from_mesh_at(s.mesh, *origin) : s;
  }

  Rig() {
    scene->meshes = {named(a, ORIGIN_A), named(b, std::nullopt)};
    scene->face_coloured = {true, false};
    const auto place = [&](std::vector<std::uint64_t> path, std::size_t mesh, Vec3 at) {
      ombric_core::assembly_doc::Item item;
      item.path = std::move(path);
      item.mesh = mesh;
      item.matrix = moved(mesh == 0 ? at + ORIGIN_A : at);
      if (!scene->items.empty()) {
        const auto& last = scene->items.back();
        item.face_base = last.face_base + std::uint32_t(scene->meshes[last.mesh].face_ranges.size());
        item.edge_base = last.edge_base + std::uint32_t(scene->meshes[last.mesh].edge_ranges.size());
      }
      scene->items.push_back(item);
    };
    place({1}, 0, {0, 0, 0});
    place({2}, 0, {30, 0, 0});
    place({3, 4}, 1, {0, 30, 0});
    place({3, 5}, 1, {30, 30, 0});
    scene->items[3].color = OWN;
    scene->bounds = cadkernel::math::BBox{{0, 0, 0}, {40, 36, 20}};
    scene->centre = {20, 18, 10};
    scene->radius = 30;
  }

  // Seen from the home view, or straight at the front (−Y) faces with `front`.
  va::View view(bool front = false) const {
    va::View v;
    const nav::Box3f box{{0, 0, 0}, {40, 36, 20}};
    nav::Camera c = nav::Camera::home(box, W / H);
    if (front) c.azimuth = c.elevation = 0.0f;
    v.camera = gpu::core_camera(c, W, H, box);
    v.scene = scene;
    v.rect = {0, 0, W, H};
    return v;
  }
  std::size_t faces(std::size_t mesh) const { return scene->meshes[mesh].face_ranges.size(); }
};

Vec2 screen(const va::View& v, Vec3 p) {
  const Vec2 s = v.camera.project(p);
  return {v.rect.x0 + s.x, v.rect.y0 + s.y};
}

TEST(AssemblyView, InstanceColoursPlacementsAndThePlanesRecord) {
  Rig rig;
  va::View v = rig.view();
  const auto palette = [](std::size_t k) { return linear(PART_SRGB[k - 1]); };
  struct Case {
    bool by_part;
    std::array<std::optional<std::array<float, 3>>, 4> tints;
  };
  // Part scene 0 takes palette colour 3, scene 1 colour 1; part A has colours of its own, B none.
  const Case cases[] = {
      {true, {palette(3), palette(3), palette(1), Rig::OWN}},
      {false, {std::nullopt, std::nullopt, palette(1), Rig::OWN}},
  };
  for (const Case& c : cases) {
    v.colour_by_part = c.by_part;
    const auto got = va::all_instances(v, colours());
    ASSERT_EQ(got.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
      ASSERT_EQ(got[i].tint.has_value(), c.tints[i].has_value()) << i;
      for (int k = 0; k < 3 && c.tints[i]; ++k) EXPECT_NEAR((*got[i].tint)[k], (*c.tints[i])[k], 1e-6) << i;
      EXPECT_EQ(got[i].mesh, rig.scene->items[i].mesh);
      EXPECT_EQ(got[i].clip, 1);
    }
  }
  // The renderer places model positions: a corner of part A at the model origin lands at its placement.
  const auto inst = va::all_instances(v, colours());
  const auto& t = inst[1].transform;
  EXPECT_DOUBLE_EQ(t[12], 30.0);
  EXPECT_DOUBLE_EQ(t[13], 0.0);
  EXPECT_DOUBLE_EQ(t[14], 0.0);
  // A drag's placements replace the first items' own, the rest keep theirs.
  v.dragged = std::make_shared<const std::vector<Mat4>>(std::vector<Mat4>{moved(ORIGIN_A + Vec3{0, 0, 7})});
  const auto dragged = va::all_instances(v, colours());
  EXPECT_DOUBLE_EQ(dragged[0].transform[14], 7.0);
  EXPECT_DOUBLE_EQ(dragged[1].transform[12], 30.0);
  // The edges byte: an item drawn like an envelope or a ghost (1) goes to the renderer as a flat reference,
  // never picked; the others as solids. Neither is ghosted by the view.
  rig.scene->items[1].style = 1;
  const auto styled = va::all_instances(v, colours());
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(styled[i].layer, i == 1 ? 1 : 0) << i;
    EXPECT_EQ(styled[i].ghost, 0) << i;
  }
  rig.scene->items[1].style = 0;
  // Shown planes add one record after the last item's ids, drawn flat from the mesh past the part scenes.
  v.planes = {{-5, -5, 5, 5, RefPlane::Top}};
  const auto with_planes = va::all_instances(v, colours());
  ASSERT_EQ(with_planes.size(), 5u);
  const auto& last = rig.scene->items.back();
  EXPECT_EQ(with_planes[4].mesh, 2u);
  EXPECT_EQ(with_planes[4].face_base, last.face_base + rig.faces(1));
  EXPECT_EQ(with_planes[4].layer, 1);
  EXPECT_FALSE(with_planes[4].tint);
}

TEST(AssemblyView, BothThemesHoldTheSixPartColoursAndTheirOwnFreedomArrowColour) {
  namespace th = tarnel_fe::theme;
  struct Case {
    const th::Palette* theme;
    Rgba8 arrow;
  };
  for (const Case& c : {Case{&th::LIGHT, LIGHT_ARROW}, Case{&th::DARK, DARK_ARROW}}) {
    const auto parts = th::part_colours(*c.theme);
    for (std::size_t i = 0; i < 6; ++i)
      EXPECT_EQ(parts[i], (Rgba8{PART_SRGB[i][0], PART_SRGB[i][1], PART_SRGB[i][2], 255})) << i;
    EXPECT_EQ(th::freedom_arrow(*c.theme), c.arrow);
  }
}

TEST(AssemblyView, LightsOfPartsSubAssembliesFacesAndPlanes) {
  Rig rig;
  va::View v = rig.view();
  v.planes = {{-5, -5, 5, 5, RefPlane::Top}, {-5, -5, 5, 5, RefPlane::Front}};
  using Item = ombric_core::selection::item::Item;
  const auto ranges_of = [&](std::size_t mesh) { return rig.scene->meshes[mesh].face_ranges.size(); };
  // The sub-assembly lights every face range of both its parts, with their instance indices.
  const Item sub = Item::Occurrence{{3}};
  const va::Lights l = va::light(v, std::span<const Item>(&sub, 1));
  ASSERT_EQ(l.faces.size(), 2 * ranges_of(1));
  EXPECT_EQ(l.faces.front().instance, 2u);
  EXPECT_EQ(l.faces.back().instance, 3u);
  EXPECT_EQ(l.part_edges.size(), 2 * rig.scene->meshes[1].edge_ranges.size());
  // One placement of part A: its own instance only, though both place the same part.
  const Item one = Item::Occurrence{{2}};
  const va::Lights a = va::light(v, std::span<const Item>(&one, 1));
  ASSERT_EQ(a.faces.size(), ranges_of(0));
  for (const va::Lit& x : a.faces) EXPECT_EQ(x.instance, 1u);
  // A face of a placed part lights that face's range; the Front plane the second rectangle's.
  const auto& mesh_a = rig.scene->meshes[0];
  const std::size_t rec = rig.a.record(0, VIEW_PZ);
  const Item face = Item::OccurrencePick{{2}, ifc::Connector::Face{*mesh_a.mesh.faces[rec].face}};
  const Item front = Item::Plane{ombric_core::selection::item::PlaneItem::Standard{{}}};
  const Item both[] = {face, front, Item::Occurrence{{9}}};
  const va::Lights f = va::light(v, both);
  ASSERT_EQ(f.faces.size(), 2u);
  EXPECT_EQ(f.faces[0], (va::Lit{1, mesh_a.face_ranges[rec].first, mesh_a.face_ranges[rec].end}));
  EXPECT_EQ(f.faces[1], (va::Lit{4, 6, 12}));
  // Skipped items (hovered and selected at once) light nothing.
  EXPECT_TRUE(va::light(v, std::span<const Item>(&sub, 1), std::span<const Item>(&sub, 1)).faces.empty());
}

TEST(AssemblyView, PickOwnersAndPlaneIdsPastTheLastItem) {
  Rig rig;
  const AssemblyScene& s = *rig.scene;
  const std::uint32_t a = std::uint32_t(rig.faces(0)), b = std::uint32_t(rig.faces(1));
  struct Case {
    std::uint32_t id;
    std::optional<std::size_t> owner;
  };
  const Case cases[] = {{0, 0}, {a - 1, 0}, {a, 1}, {2 * a, 2}, {2 * a + b - 1, 2}, {2 * a + b, 3},
                        {2 * a + 2 * b - 1, 3},
                        // The planes' ids follow the last item's: no part owns them.
                        {2 * a + 2 * b, std::nullopt}, {2 * a + 2 * b + 5, std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(va::owner(s, false, c.id), c.owner) << c.id;
}

TEST(AssemblyView, CornersWithinEightPoints) {
  Rig rig;
  const va::View v = rig.view(true);
  // The front face of the second placement of A; its lower left corner at (30, 0, 0).
  const std::size_t rec = rig.a.record(0, VIEW_NY);
  const std::uint32_t id = rig.scene->items[1].face_base + std::uint32_t(rec);
  const Vec2 c = screen(v, {30, 0, 0});
  const auto at = [&](double d) { return Vec2{c.x + d / std::sqrt(2.0), c.y - d / std::sqrt(2.0)}; };
  const auto near = va::corner(v, false, id, at(7.99));
  ASSERT_TRUE(near);
  const auto* pick = std::get_if<ombric_core::selection::item::Item::OccurrencePick>(&near->value);
  ASSERT_NE(pick, nullptr);
  EXPECT_EQ(pick->path, (std::vector<std::uint64_t>{2}));
  ASSERT_TRUE(std::holds_alternative<ifc::Connector::Vertex>(pick->connector.kind));
  // The vertex named is the part's own vertex at that corner.
  const auto& mesh = rig.scene->meshes[0].mesh;
  const auto v0 = std::find_if(mesh.vertices.begin(), mesh.vertices.end(),
                               [](const auto& x) { return (x.position - Vec3{0, 0, 0}).length() < 1e-9; });
  ASSERT_NE(v0, mesh.vertices.end());
  EXPECT_EQ(std::get<ifc::Connector::Vertex>(pick->connector.kind).vertex, *v0->vertex);
  EXPECT_FALSE(va::corner(v, false, id, at(8.01)));
  // Ids of no placed part, or outside the scene, give nothing.
  EXPECT_FALSE(va::corner(v, false, 100000, c));
}

TEST(AssemblyView, PartUnderThePointerAndHiddenPoints) {
  Rig rig;
  const va::View v = rig.view(true);
  // Straight at the front face of the sub-assembly's second part.
  const auto got = va::part_under(*rig.scene, v.camera, {0, 0}, screen(v, {33, 30, 15}));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->first, (std::vector<std::uint64_t>{3, 5}));
  EXPECT_NEAR(got->second.y, 30.0, 1e-6);
  EXPECT_NEAR(got->second.x, 33.0, 1e-6);
  EXPECT_FALSE(va::part_under(*rig.scene, v.camera, {0, 0}, screen(v, {20, 0, 5})));
  // The back face of B lies behind its front; the front face of B's box is in sight.
  EXPECT_TRUE(va::hidden(v, {33.0f, 36.0f, 15.0f}));
  EXPECT_FALSE(va::hidden(v, {33.0f, 30.0f, 15.0f}));
  // A copy of the first placement at the same place: the earlier item wins the tie.
  auto twin = std::make_shared<AssemblyScene>(*rig.scene);
  auto copy = twin->items[0];
  copy.path = {7};
  twin->items.push_back(copy);
  const auto tie = va::part_under(*twin, v.camera, {0, 0}, screen(v, {5, 0, 5}));
  ASSERT_TRUE(tie);
  EXPECT_EQ(tie->first, (std::vector<std::uint64_t>{1}));
}

TEST(AssemblyView, FreedomLinesSlideThroughTheBoxCentreAndTurnOnAnArcAboutTheAxis) {
  Rig rig;
  const va::View v = rig.view();
  const std::vector<std::uint64_t> a2{2};
  // The second placement of A spans (30, 0, 0)-(40, 10, 10): centre (35, 5, 5), reach 0.42 of its diagonal.
  const Vec3 c{35, 5, 5};
  const double r = 0.42 * std::sqrt(300.0);
  const auto slide = va::freedom_line(v, a2, {{0, 0, 0}, {0, 0, 3}, false});
  ASSERT_EQ(slide.size(), 2u);
  EXPECT_NEAR((slide[0] - (c - Vec3{0, 0, r})).length(), 0.0, 1e-9);
  EXPECT_NEAR((slide[1] - (c + Vec3{0, 0, r})).length(), 0.0, 1e-9);
  // Axes in several directions, one along the view: every point lies at the reach from the axis point nearest
  // the centre, in the plane square to the axis, and the arc spans 4.2 radians.
  const Vec3 eye = v.camera.ray(W / 2, H / 2).dir;
  for (const Vec3 dir : {Vec3{0, 0, 1}, Vec3{0, 0, -2}, Vec3{1, 1, 0}, eye, Vec3{0.3, -0.2, -0.9}}) {
    const va::Freedom f{{31, 2, 0}, dir, true};
    const auto arc = va::freedom_line(v, a2, f);
    ASSERT_EQ(arc.size(), 41u);
    const Vec3 a = dir / dir.length();
    const Vec3 m = f.point + a * a.dot(c - f.point);
    for (const Vec3& p : arc) {
      EXPECT_NEAR((p - m).length(), r, 1e-9);
      EXPECT_NEAR((p - m).dot(a), 0.0, 1e-9);
    }
    const double turned = std::acos(std::clamp((arc.front() - m).dot(arc.back() - m) / (r * r), -1.0, 1.0));
    EXPECT_NEAR(turned, 2 * M_PI - 4.2, 1e-9);
    EXPECT_NEAR((arc[1] - arc[0]).length(), 2 * r * std::sin(4.2 / 80), 1e-9);
  }
  // A zero direction gives a line of no length; a path with no triangles gives nothing.
  const auto still = va::freedom_line(v, a2, {{0, 0, 0}, {0, 0, 0}, false});
  ASSERT_EQ(still.size(), 2u);
  EXPECT_NEAR((still[0] - c).length(), 0.0, 1e-9);
  EXPECT_TRUE(va::freedom_line(v, std::vector<std::uint64_t>{8}, {{0, 0, 0}, {0, 0, 1}, true}).empty());
  // The arrow: its line and two head strokes; nothing for a part with no triangles.
  tarnel_fe::viewport::painter_testing::RecordingPainter painter;
  va::freedom_arrow(painter, v, a2, {{0, 0, 0}, {1, 0, 0}, false}, LIGHT_ARROW);
  EXPECT_EQ(painter.strokes, 3u);
  va::freedom_arrow(painter, v, std::vector<std::uint64_t>{8}, {{0, 0, 0}, {1, 0, 0}, false}, LIGHT_ARROW);
  EXPECT_EQ(painter.strokes, 3u);
}

TEST(AssemblyView, MotionBadgesOverShownPartsThatMoveOrAreFixed) {
  Rig rig;
  const va::View v = rig.view();
  const auto fact = [](std::vector<std::uint64_t> path, std::uint64_t free, bool fixed) {
    tarnel_fe::engine::asm_::PartFact f;
    f.id = path.front();
    f.path = std::move(path);
    f.free = free;
    f.fixed = fixed;
    f.can_slide = free > 0;
    return f;
  };
  std::vector<tarnel_fe::engine::asm_::PartFact> parts{fact({1}, 0, true), fact({2}, 2, false),
                                                       fact({3}, 0, false), fact({9}, 3, false)};
  parts.push_back(fact({3, 4}, 1, false));
  parts.back().hidden = true;
  const auto pal = tarnel_fe::viewport::renderer::palette_of(false);
  tarnel_fe::viewport::painter_testing::RecordingPainter all;
  va::chips(all, v, parts, nullptr, pal);
  // The fixed part's plate has no words, the part left with no freedom and the hidden one have none, nor does
  // a part with no triangles.
  const auto said = [](const std::vector<std::string>& texts, std::string_view t) {
    return std::count_if(texts.begin(), texts.end(), [&](const std::string& x) { return x.find(t) != std::string::npos; });
  };
  EXPECT_EQ(said(all.texts, "2 free"), 1);
  EXPECT_EQ(said(all.texts, "1 free"), 0);
  EXPECT_EQ(said(all.texts, "3 free"), 0);
  tarnel_fe::viewport::painter_testing::RecordingPainter fixed_only;
  const std::vector<std::uint64_t> filter{1};
  va::chips(fixed_only, v, parts, &filter, pal);
  EXPECT_EQ(said(fixed_only.texts, "free"), 0);
  EXPECT_LT(fixed_only.fills.size() + fixed_only.stroked.size() + fixed_only.mesh_vertices,
            all.fills.size() + all.stroked.size() + all.mesh_vertices);
  // The badge stands over the top centre of the part's box.
  const auto at = va::badge_anchor(v, std::vector<std::uint64_t>{2});
  ASSERT_TRUE(at);
  const Vec2 want = screen(v, {35, 5, 10});
  EXPECT_NEAR(at->x, want.x, 1e-3);
  EXPECT_NEAR(at->y, want.y, 1e-3);
}

// Off screen through the GPU.
va::Pick pick_answer(va::Cache& cache, SpyPanel& panel, const va::View& v, bool mate, Vec2 at) {
  const auto& dev = ombric_render::gltest::device();
  for (int frame = 0; frame < 200; ++frame) {
    const va::Pick p = va::pick(cache, panel, dev, v, mate, mate, at, colours());
    if (!std::holds_alternative<gpu::NoAnswer>(p)) return p;
    va::paint(cache, panel, dev, v, {}, {}, false, colours());
    dev.wait();
  }
  ADD_FAILURE() << "no answer";
  return gpu::NoAnswer{};
}

std::optional<std::vector<Item>> box_answer(va::Cache& cache, SpyPanel& panel, const va::View& v, Rect box,
                                            bool window) {
  const auto& dev = ombric_render::gltest::device();
  for (int frame = 0; frame < 200; ++frame) {
    auto got = va::picks_in(cache, panel, dev, v, box, window, colours());
    if (got) return got;
    dev.wait();
  }
  return std::nullopt;
}

// The frame's pixel at a view point, or at the point a model point projects to.
ombric_core::tokens::Rgba8 pixel(const va::Cache& c, Vec2 s) {
  const auto pic = ombric_render::gltest::read(c.target->color);
  EXPECT_TRUE(s.x >= 0 && s.y >= 0 && s.x < pic.width && s.y < pic.height);
  if (!(s.x >= 0 && s.y >= 0 && s.x < pic.width && s.y < pic.height)) return {};
  return pic.at(std::uint32_t(s.x), std::uint32_t(s.y));
}
ombric_core::tokens::Rgba8 pixel(const va::Cache& c, const va::View& v, Vec3 p) {
  return pixel(c, v.camera.project(p));
}

TEST(AssemblyViewGpu, FramesShareColoursLightSubAssembliesAndReuploadOnlyWhenKeysChange) {
  Rig rig;
  va::View v = rig.view();
  v.colour_by_part = true;
  const auto& dev = ombric_render::gltest::device();
  va::Cache cache;
  SpyPanel panel;
  va::paint(cache, panel, dev, v, {}, {}, false, colours());
  ASSERT_EQ(panel.images.size(), 1u);
  EXPECT_EQ(panel.images[0].texture, cache.target->gui_view.name);
  // The tops of both placements of A show in one colour, the sub-assembly's first part in another, the
  // part with its own colour in a third; the background elsewhere.
  const auto top_a1 = pixel(cache, v, {5, 5, 10}), top_a2 = pixel(cache, v, {35, 5, 10});
  const auto top_b1 = pixel(cache, v, {3, 33, 20}), top_b2 = pixel(cache, v, {33, 33, 20});
  const auto background = pixel(cache, Vec2{3, 3});
  EXPECT_TRUE(ombric_render::gltest::near(top_a1, top_a2, 1));
  EXPECT_FALSE(ombric_render::gltest::near(top_a1, top_b1, 8));
  EXPECT_FALSE(ombric_render::gltest::near(top_b1, top_b2, 8));
  EXPECT_GT(top_b2.r, top_b2.g + 40);
  for (const auto& c : {top_a1, top_b1, top_b2}) EXPECT_FALSE(ombric_render::gltest::near(c, background, 4));
  EXPECT_EQ(cache.counts.uploads, 1u);
  // Hovering the sub-assembly changes both its parts and neither placement of A.
  const Item sub = Item::Occurrence{{3}};
  va::paint(cache, panel, dev, v, {}, std::span<const Item>(&sub, 1), false, colours());
  EXPECT_FALSE(ombric_render::gltest::near(pixel(cache, v, {3, 33, 20}), top_b1, 3));
  EXPECT_FALSE(ombric_render::gltest::near(pixel(cache, v, {33, 33, 20}), top_b2, 3));
  EXPECT_TRUE(ombric_render::gltest::near(pixel(cache, v, {5, 5, 10}), top_a1, 1));
  EXPECT_TRUE(ombric_render::gltest::near(pixel(cache, v, {35, 5, 10}), top_a2, 1));
  // A drag only rewrites the instances; another scheme or colour choice uploads again.
  v.dragged = std::make_shared<const std::vector<Mat4>>(std::vector<Mat4>{moved(ORIGIN_A + Vec3{0, 0, 50})});
  va::paint(cache, panel, dev, v, {}, {}, false, colours());
  EXPECT_EQ(cache.counts.uploads, 1u);
  EXPECT_EQ(cache.counts.instance_updates, 1u);
  // The first placement moved away: its top no longer shows where it was.
  EXPECT_FALSE(ombric_render::gltest::near(pixel(cache, v, {5, 5, 10}), top_a1, 8));
  v.colour_by_part = false;
  va::paint(cache, panel, dev, v, {}, {}, false, colours());
  EXPECT_EQ(cache.counts.uploads, 2u);
  // No pixels: nothing drawn, the cache left alone.
  v.rect = {0, 0, 0.2f, H};
  const auto before = cache.counts;
  va::paint(cache, panel, dev, v, {}, {}, false, colours());
  EXPECT_EQ(cache.counts.frames, before.frames);
  EXPECT_TRUE(std::holds_alternative<gpu::NoAnswer>(va::pick(cache, panel, dev, v, true, true, {0, 0}, colours())));
}

// A still view shows the image it rendered last; the hover, the camera, a drag or the axes render it again.
TEST(AssemblyViewGpu, AStillViewIsRenderedOnceAndShownEachFrame) {
  Rig rig;
  va::View v = rig.view();
  const auto& dev = ombric_render::gltest::device();
  va::Cache cache;
  SpyPanel panel;
  va::paint(cache, panel, dev, v, {}, {}, false, colours());
  const auto top = pixel(cache, v, {5, 5, 10});
  const std::uint64_t images = dev.image_changes();
  for (int i = 0; i < 3; ++i) va::paint(cache, panel, dev, v, {}, {}, false, colours());
  EXPECT_EQ(cache.counts.frames, 1u);
  EXPECT_EQ(dev.image_changes(), images);
  EXPECT_EQ(panel.images.size(), 4u);
  EXPECT_TRUE(ombric_render::gltest::near(pixel(cache, v, {5, 5, 10}), top, 1));
  const Item sub = Item::Occurrence{{3}};
  va::paint(cache, panel, dev, v, {}, std::span<const Item>(&sub, 1), false, colours());
  EXPECT_EQ(cache.counts.frames, 2u);
  EXPECT_GT(dev.image_changes(), images);
  va::paint(cache, panel, dev, v, {}, {}, false, colours());
  EXPECT_EQ(cache.counts.frames, 3u);
  va::paint(cache, panel, dev, v, {}, {}, true, colours());
  EXPECT_EQ(cache.counts.frames, 4u);
  v.camera.target.x += 0.5;
  va::paint(cache, panel, dev, v, {}, {}, true, colours());
  EXPECT_EQ(cache.counts.frames, 5u);
  v.dragged = std::make_shared<const std::vector<Mat4>>(std::vector<Mat4>{moved(ORIGIN_A + Vec3{0, 0, 50})});
  va::paint(cache, panel, dev, v, {}, {}, true, colours());
  EXPECT_EQ(cache.counts.frames, 6u);
  EXPECT_FALSE(ombric_render::gltest::near(pixel(cache, v, {5, 5, 10}), top, 8));
  va::paint(cache, panel, dev, v, {}, {}, true, colours());
  EXPECT_EQ(cache.counts.frames, 6u);
}

TEST(AssemblyViewGpu, PointPicksGiveVerticesFacesEdgesAndParts) {
  Rig rig;
  va::View v = rig.view(true);
  v.planes = {{-8, -8, 45, 25, RefPlane::Front}};
  va::Cache cache;
  SpyPanel panel;
  const Vec2 c = screen(v, {30, 0, 0});
  const auto diag = [&](double d) { return Vec2{c.x + d / std::sqrt(2.0), c.y - d / std::sqrt(2.0)}; };
  using OP = Item::OccurrencePick;
  // In mate mode: 7.5 points from the corner the vertex, 9 points the face.
  const auto vertex = pick_answer(cache, panel, v, true, diag(7.5));
  ASSERT_TRUE(std::holds_alternative<Item>(vertex));
  const auto* vp = std::get_if<OP>(&std::get<Item>(vertex).value);
  ASSERT_NE(vp, nullptr);
  EXPECT_EQ(vp->path, (std::vector<std::uint64_t>{2}));
  EXPECT_TRUE(std::holds_alternative<ifc::Connector::Vertex>(vp->connector.kind));
  const auto face = pick_answer(cache, panel, v, true, diag(9));
  ASSERT_TRUE(std::holds_alternative<Item>(face));
  const auto* fp = std::get_if<OP>(&std::get<Item>(face).value);
  ASSERT_NE(fp, nullptr);
  const auto& front = rig.scene->meshes[0].mesh.faces[rig.a.record(0, VIEW_NY)];
  EXPECT_EQ(fp->connector, ifc::Connector{ifc::Connector::Face{*front.face}});
  // Out of mate mode a face gives its whole part; an edge gives the edge.
  EXPECT_EQ(pick_answer(cache, panel, v, false, diag(9)), va::Pick{Item{Item::Occurrence{{2}}}});
  const Vec2 top_edge = screen(v, {35, 0, 10});
  const auto edge = pick_answer(cache, panel, v, false, {top_edge.x, top_edge.y + 2});
  ASSERT_TRUE(std::holds_alternative<Item>(edge));
  const auto* ep = std::get_if<OP>(&std::get<Item>(edge).value);
  ASSERT_NE(ep, nullptr);
  EXPECT_TRUE(std::holds_alternative<ifc::Connector::Edge>(ep->connector.kind));
  // A placement of the sub-assembly, the background, and the shown plane (whose ids follow every part's).
  EXPECT_EQ(pick_answer(cache, panel, v, false, screen(v, {3, 30, 12})), (va::Pick{Item{Item::Occurrence{{3, 4}}}}));
  EXPECT_EQ(pick_answer(cache, panel, v, false, {2, 2}), va::Pick{gpu::Nothing{}});
  EXPECT_EQ(pick_answer(cache, panel, v, false, screen(v, {20, 0, 20})), va::Pick{gpu::Nothing{}});
}

TEST(AssemblyViewGpu, APickWhileTheViewMovesAsksForNoIdsUntilItRests) {
  Rig rig;
  va::View v = rig.view(true);
  va::Cache cache;
  SpyPanel panel;
  const auto& dev = ombric_render::gltest::device();
  const va::Pick sub{Item{Item::Occurrence{{3, 4}}}};
  ASSERT_EQ(pick_answer(cache, panel, v, false, screen(v, {3, 30, 12})), sub);
  // Frames that each show another view: every pick there goes unanswered and draws no ids.
  for (int frame = 0; frame < 3; ++frame) {
    va::paint(cache, panel, dev, v, {}, {}, false, colours());
    v.camera.target.x += 0.5;
    ASSERT_TRUE(cache.renderer->picks.done);
    const auto key = cache.renderer->picks.done->block.key;
    EXPECT_TRUE(std::holds_alternative<gpu::NoAnswer>(
        va::pick(cache, panel, dev, v, false, false, screen(v, {3, 30, 12}), colours())));
    EXPECT_FALSE(cache.renderer->picks.pending) << frame;
    ASSERT_TRUE(cache.renderer->picks.done);
    EXPECT_EQ(cache.renderer->picks.done->block.key, key);
  }
  // Once the view it moved to is shown, the pick is asked and answered for it.
  va::paint(cache, panel, dev, v, {}, {}, false, colours());
  EXPECT_EQ(pick_answer(cache, panel, v, false, screen(v, {3, 30, 12})), sub);
  EXPECT_EQ(cache.renderer->picks.done->block.key.camera, v.camera);
}

TEST(AssemblyViewGpu, WindowBoxesDropAPartStickingOutByOneCorner) {
  Rig rig;
  const va::View v = rig.view();
  va::Cache cache;
  SpyPanel panel;
  // The box of the second placement of A on screen, from its triangle corners; seen from the home view its
  // topmost corner is a single model point.
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  std::vector<Vec3> points;
  for (const auto& t : rig.scene->triangles(std::vector<std::uint64_t>{2}))
    for (const Vec3& p : t) {
      const Vec2 s = screen(v, p);
      points.push_back(p);
      x0 = std::min(x0, float(s.x)), y0 = std::min(y0, float(s.y));
      x1 = std::max(x1, float(s.x)), y1 = std::max(y1, float(s.y));
    }
  float next = 1e9f;
  for (const Vec3& p : points)
    if (const float y = float(screen(v, p).y); y > y0 + 2.0f) next = std::min(next, y);
  const float cut = (y0 + next) / 2;
  std::vector<Vec3> beyond;
  for (const Vec3& p : points)
    if (screen(v, p).y < cut && std::none_of(beyond.begin(), beyond.end(), [&](const Vec3& q) {
          return (q - p).length() < 1e-9;
        }))
      beyond.push_back(p);
  ASSERT_EQ(beyond.size(), 1u);
  const Rect whole{x0 - 1, y0 - 1, x1 + 1, y1 + 1};
  const Rect short_by_one{x0 - 1, cut, x1 + 1, y1 + 1};
  const std::vector<Item> a2{Item::Occurrence{{2}}};
  EXPECT_EQ(box_answer(cache, panel, v, whole, true), a2);
  EXPECT_EQ(box_answer(cache, panel, v, short_by_one, true), std::vector<Item>{});
  EXPECT_EQ(box_answer(cache, panel, v, short_by_one, false), a2);
  // A crossing over everything gives every placed part once, in the order of their ids.
  const auto all = box_answer(cache, panel, v, {-50, -50, 1000, 1000}, false);
  ASSERT_TRUE(all);
  EXPECT_EQ(*all, (std::vector<Item>{Item::Occurrence{{1}}, Item::Occurrence{{2}}, Item::Occurrence{{3, 4}},
                                     Item::Occurrence{{3, 5}}}));
}

// The second placement of A drawn like an envelope (its edges byte 1): no id of it reaches the id texture, so a
// point pick goes through it to what lies behind, or to nothing, and a crossing box leaves it out; it shows in
// one flat colour on its top and front, where the solid first placement is lit differently.
TEST(AssemblyViewGpu, AnItemDrawnLikeAReferenceShowsFlatAndIsNeverPicked) {
  Rig rig;
  rig.scene->items[1].style = 1;
  const va::View front = rig.view(true);
  va::Cache cache;
  SpyPanel panel;
  // Straight on, the sub-assembly's second part (x 30..36) stands behind it; at x 38 nothing does.
  EXPECT_EQ(pick_answer(cache, panel, front, false, screen(front, {34, 0, 5})),
            (va::Pick{Item{Item::Occurrence{{3, 5}}}}));
  EXPECT_EQ(pick_answer(cache, panel, front, false, screen(front, {38, 0, 5})), va::Pick{gpu::Nothing{}});
  EXPECT_EQ(pick_answer(cache, panel, front, false, screen(front, {5, 0, 5})), (va::Pick{Item{Item::Occurrence{{1}}}}));
  const auto all = box_answer(cache, panel, front, {-50, -50, 1000, 1000}, false);
  ASSERT_TRUE(all);
  EXPECT_EQ(*all, (std::vector<Item>{Item::Occurrence{{1}}, Item::Occurrence{{3, 4}}, Item::Occurrence{{3, 5}}}));
  const va::View home = rig.view();
  const auto& dev = ombric_render::gltest::device();
  va::paint(cache, panel, dev, home, {}, {}, false, colours());
  // Points inside the faces whose sight lines leave the block through the inside of another face, not an edge.
  const auto top2 = pixel(cache, home, {37, 4, 10}), front2 = pixel(cache, home, {34, 0, 7});
  const auto top1 = pixel(cache, home, {7, 4, 10}), front1 = pixel(cache, home, {4, 0, 7});
  EXPECT_TRUE(ombric_render::gltest::near(top2, front2, 1));
  EXPECT_FALSE(ombric_render::gltest::near(top1, front1, 3));
  EXPECT_FALSE(ombric_render::gltest::near(top2, top1, 8));
}

// The box pick's rule as written, step by step: each hit's owning placed part once, and with a window only the
// parts every corner of every triangle of whose occurrence the camera projects inside the box.
std::vector<Item> brute_parts(const va::View& v, std::span<const ombric_render::BoxHit> hits, const Rect& box,
                              bool window) {
  std::vector<Item> out;
  const AssemblyScene& s = *v.scene;
  for (const auto& h : hits) {
    const auto i = va::owner(s, h.edge, h.number);
    if (!i) continue;
    const Item part{Item::Occurrence{s.items[*i].path}};
    if (std::find(out.begin(), out.end(), part) != out.end()) continue;
    bool all = true;
    if (window)
      for (const auto& t : s.triangles(s.items[*i].path))
        for (const Vec3& p : t) {
          const Vec2 at = screen(v, p);
          all = all && at.x >= box.x0 && at.x <= box.x1 && at.y >= box.y0 && at.y <= box.y1;
        }
    if (all) out.push_back(part);
  }
  return out;
}

// Random placements of the rig's two parts (turned, moved, some under sub-assemblies, some ghost copies under
// the path of an earlier one), seen from random views, orthographic and in perspective, zoomed until parts leave
// the view or lie behind the eye; boxes near a part's own screen box, exactly on it, or anywhere. The pick
// agrees with the rule above for windows and crossings.
TEST(AssemblyView, BoxPicksAgreeWithEveryTriangleCornerProjectedOverRandomPlacementsAndBoxes) {
  Rig rig;
  std::mt19937_64 rng(20270101);
  const auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  const auto below = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  const auto turned = [&] {
    // A rotation about a random axis, then a move.
    Vec3 a{uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)};
    a = a.length() > 1e-3 ? a / a.length() : Vec3{0, 0, 1};
    const double t = uniform(-M_PI, M_PI), c = std::cos(t), sn = std::sin(t), k = 1 - c;
    const Vec3 m{uniform(-60, 60), uniform(-60, 60), uniform(-30, 30)};
    return Mat4{c + a.x * a.x * k,       a.y * a.x * k + a.z * sn, a.z * a.x * k - a.y * sn, 0,
                a.x * a.y * k - a.z * sn, c + a.y * a.y * k,       a.z * a.y * k + a.x * sn, 0,
                a.x * a.z * k + a.y * sn, a.y * a.z * k - a.x * sn, c + a.z * a.z * k,       0,
                m.x,                     m.y,                     m.z,                     1};
  };
  std::size_t kept = 0, dropped = 0;
  for (int trial = 0; trial < 120; ++trial) {
    auto scene = std::make_shared<AssemblyScene>();
    scene->meshes = rig.scene->meshes;
    scene->face_coloured = rig.scene->face_coloured;
    const std::size_t n = 3 + below(8);
    for (std::size_t i = 0; i < n; ++i) {
      ombric_core::assembly_doc::Item item;
      if (i > 0 && below(4) == 0) {
        item.path = scene->items[below(i)].path;
      } else {
        item.path = below(3) == 0 ? std::vector<std::uint64_t>{100 + below(3), 1 + i} : std::vector<std::uint64_t>{1 + i};
      }
      item.mesh = below(2);
      item.matrix = turned();
      if (i > 0) {
        const auto& last = scene->items.back();
        item.face_base = last.face_base + std::uint32_t(scene->meshes[last.mesh].face_ranges.size());
        item.edge_base = last.edge_base + std::uint32_t(scene->meshes[last.mesh].edge_ranges.size());
      }
      scene->items.push_back(item);
    }
    va::View v;
    const nav::Box3f reach{{-80, -80, -40}, {80, 80, 40}};
    nav::Camera c = nav::Camera::home(reach, W / H);
    c.azimuth = float(uniform(-180, 180));
    c.elevation = float(uniform(-89, 89));
    c.orthographic = below(2) == 0;
    c.height *= float(uniform(0.1, 1.5));
    v.camera = gpu::core_camera(c, W, H, reach);
    v.scene = scene;
    v.rect = {0, 0, W, H};
    // Every id of every item, some twice, and ids past the last, in a shuffled order.
    std::vector<ombric_render::BoxHit> hits;
    for (const auto& item : scene->items) {
      const auto& m = scene->meshes[item.mesh];
      for (std::uint32_t f = 0; f < m.face_ranges.size(); ++f) hits.push_back({false, item.face_base + f});
      for (std::uint32_t e = 0; e < m.edge_ranges.size(); ++e) hits.push_back({true, item.edge_base + e});
    }
    const std::size_t ids = hits.size();
    for (int k = 0; k < 5; ++k) hits.push_back(hits[below(ids)]);
    hits.push_back({false, 1u << 20});
    hits.push_back({true, 1u << 20});
    std::shuffle(hits.begin(), hits.end(), rng);
    for (int b = 0; b < 6; ++b) {
      Rect box;
      if (b == 5) {
        const double x = uniform(0, W), y = uniform(0, H);
        box = {float(x), float(y), float(std::min<double>(W, x + uniform(0, W))), float(std::min<double>(H, y + uniform(0, H)))};
      } else {
        // A part's screen box, grown or shrunk by up to two points a side, or exactly it, clamped to the view.
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (const auto& t : scene->triangles(scene->items[below(n)].path))
          for (const Vec3& p : t) {
            const Vec2 at = screen(v, p);
            x0 = std::min(x0, float(at.x)), y0 = std::min(y0, float(at.y));
            x1 = std::max(x1, float(at.x)), y1 = std::max(y1, float(at.y));
          }
        const float g = b == 0 ? 0.0f : float(uniform(-2, 2));
        box = {std::max(0.0f, x0 - g), std::max(0.0f, y0 - g), std::min(W, x1 + g), std::min(H, y1 + g)};
      }
      for (const bool window : {true, false}) {
        const auto want = brute_parts(v, hits, box, window);
        ASSERT_EQ(va::parts_in(v, hits, box, window), want) << "trial " << trial << " box " << b;
        if (window) {
          kept += want.size();
          dropped += brute_parts(v, hits, box, false).size() - want.size();
        }
      }
    }
  }
  // Both answers occur often enough for the comparison to mean something.
  EXPECT_GT(kept, 100u);
  EXPECT_GT(dropped, 100u);
  // No hits, or no scene: nothing.
  va::View none = rig.view();
  EXPECT_TRUE(va::parts_in(none, {}, {0, 0, W, H}, true).empty());
  none.scene.reset();
  const ombric_render::BoxHit one{false, 0};
  EXPECT_TRUE(va::parts_in(none, std::span(&one, 1), {0, 0, W, H}, true).empty());
}

// The assembly frame's camera reaches the shown plane rectangles, which stand far past the placed parts: every
// plane corner and every corner of the parts' box lies between its near and far planes, orthographic and in
// perspective, from several sides.
TEST(AssemblyFrame, TheCameraReachesTheShownPlanesPastTheParts) {
  cadkernel::support::TempDir dir;
  Rig rig;
  tarnel_fe::state::AppState app;
  auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
  app.tabs.push_back(tarnel_fe::state::document::Document::new_(
      "Gearbox", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Assembly, {}, {}, builder)));
  app.front = 0;
  auto engine = std::make_shared<tarnel_fe::engine::asm_::AsmDoc>(
      tarnel_fe::engine::asm_::AsmDoc::new_(dir.path().string(), "Gearbox"));
  engine->scene = rig.scene;
  app.assemblies[app.tabs[0].id] = engine;
  tarnel_fe::viewport::scene::Scene shown;
  shown.planes = {{-150, -120, 160, 140, RefPlane::Top}, {-150, -60, 160, 90, RefPlane::Front}, {-120, -60, 140, 90, RefPlane::Right}};
  std::vector<Vec3> corners;
  for (const auto& r : shown.planes)
    for (const auto& c : r.corners()) corners.push_back({c[0], c[1], c[2]});
  for (int k = 0; k < 8; ++k) corners.push_back({k & 1 ? 40.0 : 0.0, k & 2 ? 36.0 : 0.0, k & 4 ? 20.0 : 0.0});
  const nav::Box3f parts{{0, 0, 0}, {40, 36, 20}};
  const std::pair<float, float> sides[] = {{30, 35}, {0, 0}, {-120, 60}, {200, -40}};
  for (const bool ortho : {true, false})
    for (const auto& [az, el] : sides) {
      SCOPED_TRACE(::testing::Message() << (ortho ? "orthographic " : "perspective ") << az << " " << el);
      nav::Camera c = nav::Camera::home(parts, W / H);
      c.orthographic = ortho;
      c.azimuth = az;
      c.elevation = el;
      // Zoomed out until the planes show whole.
      c.height = 900;
      const auto view = tarnel_fe::viewport::asm_on(app, shown, c, {0, 0, W, H});
      ASSERT_TRUE(view);
      const Mat4 proj = view->camera.proj(), eye = view->camera.view();
      for (const Vec3& p : corners) {
        double e[4], q[4];
        for (int r = 0; r < 4; ++r) e[r] = eye[r] * p.x + eye[4 + r] * p.y + eye[8 + r] * p.z + eye[12 + r];
        for (int r = 0; r < 4; ++r) q[r] = proj[r] * e[0] + proj[4 + r] * e[1] + proj[8 + r] * e[2] + proj[12 + r] * e[3];
        ASSERT_GT(q[3], 0.0);
        EXPECT_GE(q[2] / q[3], 0.0) << p.x << " " << p.y << " " << p.z;
        EXPECT_LE(q[2] / q[3], 1.0) << p.x << " " << p.y << " " << p.z;
      }
    }
}

}  // namespace asm_test
