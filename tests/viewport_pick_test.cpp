// Picking: the id texture's answers for a point (a later frame answers a pending read-back), dragged boxes
// as windows and crossings, the box filters, surface points and hidden points against the box's own
// planes, holes under the pointer, edge midpoints, edges before a feature, angle texts and grid strokes.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

#include "support/gl.hpp"
#include "support/viewport_fixture.hpp"
#include "tarnel_fe/engine/command.hpp"
#include "tarnel_fe/viewport.hpp"
#include "tarnel_fe/viewport/grid.hpp"
#include "tarnel_fe/viewport/pick_ray.hpp"

namespace pick_test {

using RefPlane = tarnel_fe::viewport::scene::RefPlane;

using namespace tarnel_fe::viewport::testing;
using cadkernel::math::Vec2;
using ombric_core::selection::item::ItemKind;
using tarnel_fe::layout::Rect;

// Asks frame after frame until the read-back answers; every earlier frame said no answer and asked for
// another frame.
gpu::PointPick pick_answer(gpu::View& view, SpyPanel& panel, const gpu::Design& d, Vec2 at) {
  const auto& dev = ombric_render::gltest::device();
  for (int frame = 0; frame < 200; ++frame) {
    const gpu::PointPick p = gpu::pick(view, panel, dev, d, at);
    if (!std::holds_alternative<gpu::NoAnswer>(p)) return p;
    EXPECT_TRUE(view.renderer->picks.pending);
    const int repaints = panel.repaints;
    gpu::paint(view, panel, dev, d, {}, nullptr, false, {});
    if (view.renderer->picks.pending) {
      EXPECT_EQ(panel.repaints, repaints + 1);
    }
    dev.wait();
  }
  ADD_FAILURE() << "no answer";
  return gpu::NoAnswer{};
}

std::optional<std::vector<sel::Pick>> box_answer(gpu::View& view, SpyPanel& panel, const gpu::Design& d, Rect box) {
  const auto& dev = ombric_render::gltest::device();
  for (int frame = 0; frame < 200; ++frame) {
    auto got = gpu::picks_in(view, panel, dev, d, box);
    if (got) return got;
    dev.wait();
  }
  return std::nullopt;
}

Vec2 screen_of(const gpu::Design& d, Vec3 p) {
  const auto s = d.camera.project(p);
  return {d.rect.x0 + s.x, d.rect.y0 + s.y};
}

TEST(ViewportPick, PointPicksThroughTheIdTexture) {
  const NamedParts p = one_box();
  gpu::Design d = design_of(p);
  d.rect = {20, 10, 660, 490};
  d.planes = {{-5, -5, 15, 25, RefPlane::Top}};
  gpu::View view;
  SpyPanel panel;
  const auto face = pick_answer(view, panel, d, screen_of(d, p.centre(0, VIEW_NY)));
  ASSERT_TRUE(std::holds_alternative<sel::Pick>(face));
  EXPECT_EQ(std::get<sel::Pick>(face), std::get<Item::Pick>(p.face(0, VIEW_NY).value).pick);
  // The same question is answered at once from the block read back.
  EXPECT_EQ(gpu::pick(view, panel, ombric_render::gltest::device(), d, screen_of(d, p.centre(0, VIEW_NY))), face);
  const auto top = pick_answer(view, panel, d, screen_of(d, p.centre(0, VIEW_PZ)));
  EXPECT_EQ(std::get<sel::Pick>(top), std::get<Item::Pick>(p.face(0, VIEW_PZ).value).pick);
  // Background and the plane rectangle (whose records name nothing) give nothing.
  EXPECT_TRUE(std::holds_alternative<gpu::Nothing>(pick_answer(view, panel, d, {25, 15})));
  EXPECT_TRUE(std::holds_alternative<gpu::Nothing>(pick_answer(view, panel, d, screen_of(d, {-3, -3, 0}))));
  // Near an edge (3 points off its middle) the edge wins; at its end the vertex comes first.
  const Vec2 mid = screen_of(d, {5, 0, 30});
  const auto edge = pick_answer(view, panel, d, {mid.x, mid.y + 3});
  ASSERT_TRUE(std::holds_alternative<sel::Pick>(edge));
  EXPECT_TRUE(std::holds_alternative<sel::Pick::Edge>(std::get<sel::Pick>(edge).value));
  const Vec2 corner = screen_of(d, {0, 0, 30});
  const auto vertex = pick_answer(view, panel, d, {corner.x + 2, corner.y + 2});
  ASSERT_TRUE(std::holds_alternative<sel::Pick>(vertex));
  EXPECT_TRUE(std::holds_alternative<sel::Pick::Vertex>(std::get<sel::Pick>(vertex).value));
  // A viewport of no pixels has no answer and leaves the cache alone.
  gpu::Design none = d;
  none.rect = {0, 0, 0.3f, 400};
  const auto counts = view.counts;
  EXPECT_TRUE(
      std::holds_alternative<gpu::NoAnswer>(gpu::pick(view, panel, ombric_render::gltest::device(), none, {0, 0})));
  EXPECT_EQ(view.counts.targets, counts.targets);
}

TEST(ViewportPick, APickWhileTheViewMovesAsksForNoIdsUntilItRests) {
  const NamedParts p = one_box();
  gpu::Design d = design_of(p);
  d.rect = {20, 10, 660, 490};
  gpu::View view;
  SpyPanel panel;
  const auto& dev = ombric_render::gltest::device();
  const Vec3 centre = p.centre(0, VIEW_NY);
  ASSERT_TRUE(std::holds_alternative<sel::Pick>(pick_answer(view, panel, d, screen_of(d, centre))));
  // Frames that each show another view: every pick there goes unanswered and draws no ids.
  for (int frame = 0; frame < 3; ++frame) {
    gpu::paint(view, panel, dev, d, {}, nullptr, false, {});
    d.camera.target.x += 0.5;
    const auto done = view.renderer->picks.done;
    EXPECT_TRUE(std::holds_alternative<gpu::NoAnswer>(gpu::pick(view, panel, dev, d, screen_of(d, centre))));
    EXPECT_FALSE(view.renderer->picks.pending) << frame;
    ASSERT_TRUE(done && view.renderer->picks.done);
    EXPECT_EQ(view.renderer->picks.done->block.key, done->block.key);
  }
  // Once the view it moved to is shown, the pick is asked and answered for it.
  gpu::paint(view, panel, dev, d, {}, nullptr, false, {});
  const auto face = pick_answer(view, panel, d, screen_of(d, centre));
  ASSERT_TRUE(std::holds_alternative<sel::Pick>(face));
  EXPECT_EQ(std::get<sel::Pick>(face), std::get<Item::Pick>(p.face(0, VIEW_NY).value).pick);
  EXPECT_EQ(view.renderer->picks.done->block.key.camera, d.camera);
}

TEST(ViewportPick, BoxesAsWindowsAndCrossings) {
  const NamedParts p = one_box();
  const gpu::Design d = design_of(p);
  gpu::View view;
  SpyPanel panel;
  // A box around the front face's centre, cutting through the face and no other.
  const Vec2 c = screen_of(d, p.centre(0, VIEW_NY));
  const Rect cut{float(c.x - 10), float(c.y - 10), float(c.x + 10), float(c.y + 10)};
  const auto hits = box_answer(view, panel, d, cut);
  ASSERT_TRUE(hits);
  ASSERT_EQ(hits->size(), 1u);
  EXPECT_EQ((*hits)[0], std::get<Item::Pick>(p.face(0, VIEW_NY).value).pick);
  EXPECT_EQ(gpu::boxed(d, *hits, cut, false, ItemKind::Face).size(), 1u);
  EXPECT_TRUE(gpu::boxed(d, *hits, cut, true, ItemKind::Face).empty());
  // A window around the whole view keeps every face and edge it shows.
  const Rect all{-100, -100, 1000, 1000};
  const auto every = box_answer(view, panel, d, all);
  ASSERT_TRUE(every);
  const auto faces = gpu::boxed(d, *every, all, true, ItemKind::Face);
  const auto edges = gpu::boxed(d, *every, all, true, ItemKind::Edge);
  // At least the three faces and nine edges in sight (silhouettes may show a pixel of another).
  for (const Vec3 n : {VIEW_NY, VIEW_PZ, VIEW_NX})
    EXPECT_NE(std::find(faces.begin(), faces.end(), p.face(0, n)), faces.end());
  EXPECT_GE(faces.size(), 3u);
  EXPECT_GE(edges.size(), 9u);
  EXPECT_EQ(faces.size() + edges.size(), every->size());
  // Bodies: every pick of the one box gives one body item.
  EXPECT_EQ(gpu::boxed(d, *every, all, true, ItemKind::Body), (std::vector<Item>{Item::Body{{BOX_FEATURE, 0}}}));
  EXPECT_TRUE(gpu::boxed(d, *every, all, true, ItemKind::Plane).empty());
  // Wholly outside the viewport: an empty box, answered at once.
  const auto outside = gpu::picks_in(view, panel, ombric_render::gltest::device(), d, {700, 500, 800, 600});
  ASSERT_TRUE(outside);
  EXPECT_TRUE(outside->empty());
}

TEST(ViewportPick, BoxFilters) {
  const NamedParts p({{{0, 0, 0}, {10, 20, 30}}, {{30, 0, 0}, {35, 5, 5}}});
  const gpu::Design d = design_of(p);
  const sel::Pick front = std::get<Item::Pick>(p.face(0, VIEW_NY).value).pick;
  const sel::Pick top = std::get<Item::Pick>(p.face(0, VIEW_PZ).value).pick;
  const sel::Pick other = std::get<Item::Pick>(p.face(1, VIEW_PZ).value).pick;
  const sel::Pick vertex = sel::Pick::Vertex{*p.part.vertex_ref(0, 0)};
  ombric_part::feature::EdgeRef eref;
  eref.faces = {ombric_part::feature::FaceRef{BOX_FEATURE, p.local[0][p.face_index(0, VIEW_NY)], {}},
                ombric_part::feature::FaceRef{BOX_FEATURE, p.local[0][p.face_index(0, VIEW_PZ)], {}}};
  const sel::Pick edge = sel::Pick::Edge{eref};
  const sel::Pick gone = sel::Pick::Face{{BOX_FEATURE, 12345, {}}};
  const sel::Pick picks[] = {front, top, front, edge, vertex, other, gone};
  const Rect all{-1e4f, -1e4f, 1e4f, 1e4f};
  // Crossing: every face pick once (even one that no longer resolves), edges alone, bodies by their key.
  EXPECT_EQ(gpu::boxed(d, picks, all, false, ItemKind::Face),
            (std::vector<Item>{Item::Pick{front}, Item::Pick{top}, Item::Pick{other}, Item::Pick{gone}}));
  EXPECT_EQ(gpu::boxed(d, picks, all, false, ItemKind::Edge), (std::vector<Item>{Item::Pick{edge}}));
  EXPECT_EQ(gpu::boxed(d, picks, all, false, ItemKind::Body),
            (std::vector<Item>{Item::Body{{BOX_FEATURE, 0}}, Item::Body{{BOX_FEATURE + 1, 0}}}));
  // A window needs the pick placed in the scene.
  EXPECT_EQ(gpu::boxed(d, picks, all, true, ItemKind::Face),
            (std::vector<Item>{Item::Pick{front}, Item::Pick{top}, Item::Pick{other}}));
  // A window holding only the first box's screen box keeps its body and faces, not the second's.
  Rect first{1e9f, 1e9f, -1e9f, -1e9f};
  for (int i = 0; i < 8; ++i) {
    const Vec2 s = screen_of(d, {i & 1 ? 10.0 : 0.0, i & 2 ? 20.0 : 0.0, i & 4 ? 30.0 : 0.0});
    first = {std::min(first.x0, float(s.x)), std::min(first.y0, float(s.y)), std::max(first.x1, float(s.x)),
             std::max(first.y1, float(s.y))};
  }
  first = {first.x0 - 1, first.y0 - 1, first.x1 + 1, first.y1 + 1};
  EXPECT_EQ(gpu::boxed(d, picks, first, true, ItemKind::Body), (std::vector<Item>{Item::Body{{BOX_FEATURE, 0}}}));
  EXPECT_EQ(gpu::boxed(d, picks, first, true, ItemKind::Face), (std::vector<Item>{Item::Pick{front}, Item::Pick{top}}));
}

TEST(ViewportPick, SurfacePointsAndHiddenPoints) {
  const NamedParts p = one_box();
  for (const bool ortho : {true, false}) {
    SCOPED_TRACE(ortho);
    gpu::Design d = design_of(p);
    d.camera.orthographic = ortho;
    d.rect = {100, 50, 740, 530};
    // Points under the pointer on the front face lie on y = 0 where the pointer is.
    // Off the faces' diagonals: a ray along the edge two triangles share may pass between them.
    for (const Vec3 want : {Vec3{2, 0, 25}, Vec3{7, 0, 4}, Vec3{4, 0, 20}}) {
      const Vec2 at = screen_of(d, want);
      const auto got = gpu::surface_at(*p.scene, d.camera, {d.rect.x0, d.rect.y0}, at);
      ASSERT_TRUE(got);
      EXPECT_NEAR(got->x, want.x, 1e-6);
      EXPECT_NEAR(got->y, want.y, 1e-6);
      EXPECT_NEAR(got->z, want.z, 1e-6);
      EXPECT_FALSE(gpu::hidden(*p.scene, d.camera, {float(want.x), float(want.y), float(want.z)}));
    }
    EXPECT_FALSE(gpu::surface_at(*p.scene, d.camera, {d.rect.x0, d.rect.y0}, {d.rect.x0 + 2, d.rect.y0 + 2}));
    // The far corner and the back face's centre are hidden; a point in front of the box is not.
    EXPECT_TRUE(gpu::hidden(*p.scene, d.camera, {10, 20, 0}));
    EXPECT_TRUE(gpu::hidden(*p.scene, d.camera, {5, 20, 15}));
    EXPECT_FALSE(gpu::hidden(*p.scene, d.camera, {5, -5, 15}));
    EXPECT_FALSE(gpu::hidden(*p.scene, d.camera, {0, 0, 30}));
  }
}

TEST(ViewportPick, HolesUnderThePointer) {
  ombric_core::camera::Camera c = ombric_core::camera::Camera::default_();
  c.set_view(ombric_core::camera::StandardView::Front);
  c.size_px = {800, 600};
  c.view_height = 600;
  c.target = {};
  // One model unit a point on the front view: model (x, 0, z) is at (400 + x, 300 − z) past the origin.
  const Vec2 origin{10, 20};
  const Vec2 pointer{410, 320};
  struct HoleRow {
    std::vector<Vec3> holes;
    tarnel_fe::viewport::HoleUnder want;
  };
  const HoleRow rows[] = {
      {{{8, 0, 0}, {0, 0, 5}}, {true, 1}},
      {{{12.5, 0, 0}, {0, 0, -13}}, {false, 0}},
      {{{0, 0, 12}}, {true, 0}},
      {{{3, 0, 4}, {-4, 0, 3}, {5, 0, 0}}, {true, 0}},
      {{}, {false, 0}},
      {{{std::nan(""), 0, 0}, {0, 0, 1}}, {true, 1}},
  };
  for (const HoleRow& r : rows) EXPECT_EQ(tarnel_fe::viewport::hole_under(c, origin, pointer, r.holes), r.want);
}

TEST(ViewportPick, EdgeMiddles) {
  const NamedParts p = one_box();
  const gpu::Design d = design_of(p);
  ombric_part::feature::EdgeRef eref;
  eref.faces = {ombric_part::feature::FaceRef{BOX_FEATURE, p.local[0][p.face_index(0, VIEW_NY)], {}},
                ombric_part::feature::FaceRef{BOX_FEATURE, p.local[0][p.face_index(0, VIEW_PZ)], {}}};
  const auto plate = d.edge_plate(sel::Pick::Edge{eref});
  ASSERT_TRUE(plate);
  EXPECT_NEAR(plate->length, 10, 1e-5);
  EXPECT_NEAR(plate->middle.x, 5, 1e-5);
  EXPECT_NEAR(plate->middle.y, 0, 1e-5);
  EXPECT_NEAR(plate->middle.z, 30, 1e-5);
  EXPECT_FALSE(d.edge_plate(std::get<Item::Pick>(p.face(0, VIEW_NY).value).pick));
  // Uneven segments: the middle by arc length, plus the scene's offset.
  Scene s;
  s.origin = {100, 0, 0};
  s.edge_points = {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 3, 0}, {1, 3, 0}, {1, 3, 4}};
  s.edge_ranges = {{0, 6}, {2, 2}};
  const auto uneven = gpu::edge_plate_of(s, 0);
  ASSERT_TRUE(uneven);
  EXPECT_DOUBLE_EQ(uneven->length, 8);
  EXPECT_DOUBLE_EQ(uneven->middle.x, 101);
  EXPECT_DOUBLE_EQ(uneven->middle.y, 3);
  EXPECT_DOUBLE_EQ(uneven->middle.z, 0);
  EXPECT_FALSE(gpu::edge_plate_of(s, 1));
  EXPECT_FALSE(gpu::edge_plate_of(s, 2));
}

TEST(ViewportPick, LinesBeforeAFeature) {
  // Feature 9 drops the second box: its faces are no longer in the scene but stand before feature 9.
  NamedParts p({{{0, 0, 0}, {10, 20, 30}}, {{30, 0, 0}, {35, 5, 5}}});
  ombric_part::part::FeatureResult drop;
  drop.feature_id = 9;
  drop.bodies = std::make_shared<const std::vector<cadkernel::topo::Solid>>(1, p.body(0));
  drop.body_keys = {{BOX_FEATURE, 0}};
  const Item gone_face = p.face(1, VIEW_PZ);
  p.part.results.push_back(drop);
  const Scene now = Scene::from_solids(*drop.bodies, Vec3{0, 0, 0});
  const auto lines = gpu::before_lines(p.part, now, 9, std::get<Item::Pick>(gone_face.value).pick);
  ASSERT_EQ(lines.size(), 4u);
  for (const auto& l : lines) {
    ASSERT_EQ(l.size(), 65u);
    // On the second box's top, evenly spread: equal steps along each straight edge.
    for (const Vec3& q : l) EXPECT_NEAR(q.z, 5, 1e-9);
    EXPECT_NEAR((l[1] - l[0]).length(), (l[64] - l[63]).length(), 1e-9);
  }
  // A pick the scene still shows, one that does not resolve, and a feature without a result give nothing.
  EXPECT_TRUE(gpu::before_lines(p.part, now, 9, std::get<Item::Pick>(p.face(0, VIEW_PZ).value).pick).empty());
  EXPECT_TRUE(gpu::before_lines(p.part, now, 9, sel::Pick::Face{{BOX_FEATURE, 4242, {}}}).empty());
  EXPECT_TRUE(gpu::before_lines(p.part, now, 77, std::get<Item::Pick>(gone_face.value).pick).empty());
}

TEST(ViewportText, AngleTexts) {
  struct AngleRow {
    double degrees;
    const char* text;
  };
  const AngleRow rows[] = {
      {-0.04, "0°"},  {179.96, "180°"},      {-5.04, "\u22125°"}, {12.34, "12.3°"}, {90, "90°"},
      {0.05, "0.1°"}, {-0.05, "\u22120.1°"}, {-0.0, "0°"},        {359.99, "360°"}, {-123.456, "\u2212123.5°"}};
  for (const AngleRow& r : rows) EXPECT_EQ(tarnel_fe::viewport::angle_text(r.degrees), r.text) << r.degrees;
}

TEST(ViewportGrid, StrokesFadeOutAndMarkEveryFifthLine) {
  const tarnel_fe::viewport::grid::Grid g{{1, 2, 3}, {1, 0, 0}, {0, 0, 1}, 2.0};
  const auto strokes = g.strokes();
  EXPECT_LE(strokes.size(), 8u);
  std::set<std::pair<bool, std::uint64_t>> kinds;
  std::set<long> majors_u, majors_w;
  std::size_t segments = 0;
  for (const auto& s : strokes) {
    EXPECT_TRUE(kinds.insert({s.major, s.level}).second);
    EXPECT_GE(s.level, 1u);
    EXPECT_LE(s.level, 4u);
    for (const auto& seg : s.segments) {
      ++segments;
      // Lines lie in the plane y = 2 at whole multiples of the spacing, never at ±56 spacings.
      EXPECT_EQ(seg.a[1], 2);
      const bool along_w = seg.a[0] == seg.b[0];
      const double place = along_w ? seg.a[0] - 1 : seg.a[2] - 3;
      const long index = std::lround(place / 2);
      EXPECT_NEAR(place, index * 2.0, 1e-9);
      EXPECT_LT(std::abs(index), 56);
      EXPECT_EQ(s.major, index % 5 == 0);
      if (s.major) (along_w ? majors_u : majors_w).insert(index);
      // The level follows the middle's distance from the origin.
      const double mx = (seg.a[0] + seg.b[0]) / 2 - 1, mz = (seg.a[2] + seg.b[2]) / 2 - 3;
      const double a = std::clamp((std::hypot(mx, mz) / 112 - 0.45) / 0.55, 0.0, 1.0);
      EXPECT_EQ(s.level, std::uint64_t(std::ceil((1 - a * a * (3 - 2 * a)) * 4)));
    }
  }
  EXPECT_EQ(majors_u.size(), 23u);
  EXPECT_EQ(majors_w.size(), 23u);
  EXPECT_GT(segments, 0u);
  // The end segments of the line through the origin (middles at 0.875 of the radius) are level 1.
  bool end_level_1 = false;
  for (const auto& s : strokes)
    for (const auto& seg : s.segments) end_level_1 |= seg.a[0] == 1 && std::abs(seg.a[2] - 3) == 112 && s.level == 1;
  EXPECT_TRUE(end_level_1);
  const tarnel_fe::viewport::grid::Grid flat{{}, {1, 0, 0}, {0, 1, 0}, 0.0};
  EXPECT_TRUE(flat.strokes().empty());
}

TEST(OrthographicPickRay, StartsBehindEveryCornerOfTheSceneBoxAndNoFurtherThanTheMargin) {
  namespace nav = tarnel_fe::viewport::nav;
  std::mt19937 rng(20261231);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  for (int trial = 0; trial < 500; ++trial) {
    nav::Camera camera;
    camera.orthographic = true;
    camera.azimuth = 180.0f * unit(rng);
    camera.elevation = 89.0f * unit(rng);
    camera.height = 1.0f + 500.0f * (unit(rng) + 1.0f);
    camera.target = {400.0f * unit(rng), 400.0f * unit(rng), 400.0f * unit(rng)};
    tarnel_fe::viewport::scene::Box box;
    for (int k = 0; k < 3; ++k) {
      const float a = 300.0f * unit(rng);
      const float b = 300.0f * unit(rng);
      box.min[k] = std::min(a, b);
      box.max[k] = std::max(a, b);
    }
    const float back = tarnel_fe::viewport::pick::ray_back(camera, box);
    const float px = 320.0f + 320.0f * unit(rng);
    const float py = 240.0f + 240.0f * unit(rng);
    const nav::Ray ray = camera.ray(px, py, 640.0f, 480.0f, back);
    // Brute force in double: the farthest corner behind the target's plane, along the view.
    const auto f = camera.basis().f;
    double farthest = 0.0;
    for (int k = 0; k < 8; ++k) {
      const double c[3] = {(k & 1) ? box.max[0] : box.min[0], (k & 2) ? box.max[1] : box.min[1],
                           (k & 4) ? box.max[2] : box.min[2]};
      farthest = std::max(farthest, (double(camera.target.x) - c[0]) * f.x + (double(camera.target.y) - c[1]) * f.y +
                                        (double(camera.target.z) - c[2]) * f.z);
      const double ahead = (c[0] - ray.origin.x) * ray.dir.x + (c[1] - ray.origin.y) * ray.dir.y +
                           (c[2] - ray.origin.z) * ray.dir.z;
      EXPECT_GT(ahead, 0.5) << "trial " << trial << " corner " << k;
    }
    EXPECT_NEAR(back, farthest + 1.0, 1e-3 * (1.0 + farthest)) << "trial " << trial;
  }
  const tarnel_fe::viewport::scene::Box endless{{0, 0, 0}, {INFINITY, 1, 1}};
  EXPECT_EQ(tarnel_fe::viewport::pick::ray_back(nav::Camera{}, endless), 0.0f);
}

TEST(OrthographicPickRay, AClickOnATopFaceNearerThanTheTargetsPlacePlacesAHoleThere) {
  namespace nav = tarnel_fe::viewport::nav;
  namespace command = tarnel_fe::engine::command;
  // The box (0,0,0)-(10,20,30) seen from above at an angle, the target at its middle: its top face lies 15
  // nearer than the target's plane.
  NamedParts parts = one_box();
  ombric_part::feature::Feature made;
  made.kind = ombric_part::feature::FeatureKind::Datum{};
  made.name = "Box";
  made.id = BOX_FEATURE;
  parts.part.state.features.push_back(made);
  nav::Camera camera;
  camera.orthographic = true;
  camera.azimuth = -30.0f;
  camera.elevation = 40.0f;
  camera.height = 80.0f;
  camera.target = {5, 10, 15};
  const Rect rect{0, 0, 640, 480};
  const auto top = parts.face(0, {0, 0, 1});
  const auto at = tarnel_fe::viewport::screen_at(camera, rect, {4, 12, 30});
  const auto cast = [&](float back) {
    const nav::Ray r = camera.ray(at[0], at[1], rect.width(), rect.height(), back);
    return command::hole_centre(parts.part, top, {r.origin.x, r.origin.y, r.origin.z}, {r.dir.x, r.dir.y, r.dir.z});
  };
  // From the target's plane the face is behind the ray's start.
  const auto missed = cast(0.0f);
  ASSERT_FALSE(missed.has_value());
  EXPECT_EQ(missed.error(), "the click misses the hole face's plane");
  const tarnel_fe::viewport::scene::Box box{{0, 0, 0}, {10, 20, 30}};
  const auto placed = cast(tarnel_fe::viewport::pick::ray_back(camera, box));
  ASSERT_TRUE(placed.has_value()) << placed.error();
  const auto fill = command::fill_edit(parts.part, "Hole", std::vector{top}, std::nullopt);
  ASSERT_TRUE(fill.has_value());
  const auto world = command::hole_places(parts.part, *fill, std::vector<command::Place>{*placed});
  ASSERT_EQ(world.size(), 1u);
  EXPECT_NEAR(world[0].x, 4, 1e-3);
  EXPECT_NEAR(world[0].y, 12, 1e-3);
  EXPECT_NEAR(world[0].z, 30, 1e-6);
}

}  // namespace pick_test
