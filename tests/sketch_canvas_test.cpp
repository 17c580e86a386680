// The sketch layer over the 3D view: the projection against the camera's own (and cut at the eye plane),
// which shown item a screen point takes, the questions the view asks, the cached shown list, the rebuild
// receipt over a design engine, the drawing by hover and selection, and the finished-sketch card.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "ombric_core/form.hpp"
#include "ombric_core/scene.hpp"
#include "ombric_core/sketch3_mode.hpp"
#include "ombric_core/sketch_mode/session.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/model.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/sketch/canvas.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/history.hpp"
#include "tarnel_fe/viewport/frame.hpp"
#include "support/canvas_rig.hpp"
#include "support/chrome_rig.hpp"
#include "support/sketch_recorder.hpp"
#include "tarnel_fe/status/tooltip.hpp"

namespace sketch_canvas_test {

namespace canvas = tarnel_fe::sketch::canvas;
namespace vr = tarnel_fe::viewport::renderer;
namespace layout = tarnel_fe::layout;
namespace viewport = tarnel_fe::viewport;
namespace state = tarnel_fe::state;
namespace rg = ombric_core::regions;
using cadkernel::math::Vec3;
using ombric_core::camera::Camera;
using ombric_core::selection::item::Item;
using ombric_core::selection::item::SketchItem;
using ombric_core::selection::item::SketchWhat;
using vr::Rgba8;
using vr::V2;

using tarnel_fe::sketch::testing::Recorder;

// The ink the drawing tests expect on picked and hovered wires and on region outlines. They
// compare it exactly, channel by channel, with the recorded lines, so a change to the palette's
// value has to be repeated here.
constexpr Rgba8 AMBER{255, 194, 51, 255};

// Looking down at the origin from +Z, 800 × 600 points; orthographic: one point per millimetre.
Camera top_camera(bool orthographic, bool from_below = false) {
  Camera c = Camera::default_();
  c.rotation = from_below ? ombric_core::camera::look({0, 0, -1}, {0, 1, 0}) : ombric_core::camera::look({0, 0, 1}, {0, 1, 0});
  c.target = {0, 0, 0};
  // The view height in millimetres equals the view's 600 points, which gives the scale of one.
  // Tests count on it: a line at y = 2 lands two points from the view's middle, so pick distances
  // can be written straight in model units.
  c.view_height = 600;
  c.size_px = {800, 600};
  c.scene_centre = {0, 0, 0};
  c.scene_radius = 50;
  c.orthographic = orthographic;
  return c;
}

// Shortest distance in points from p to a polyline. Writing the loop test as k + 1 < size keeps an
// empty run from wrapping the unsigned count; with fewer than two points no segment is measured
// and the result is infinity.
double distance_to(const std::vector<V2>& run, V2 p) {
  double best = INFINITY;
  for (std::size_t k = 0; k + 1 < run.size(); ++k) {
    const double ax = run[k][0], ay = run[k][1], ux = run[k + 1][0] - ax, uy = run[k + 1][1] - ay;
    const double l2 = ux * ux + uy * uy;
    // The foot of the perpendicular is clamped to the segment's ends. For the segment (0,0)-(10,0)
    // and p = (13,4), t would be 1.3, becomes 1, and the distance is hypot(3,4) = 5. A segment of
    // zero length takes t = 0, which avoids dividing by zero and measures to its start.
    const double t = l2 > 0 ? std::clamp(((p[0] - ax) * ux + (p[1] - ay) * uy) / l2, 0.0, 1.0) : 0.0;
    best = std::min(best, std::hypot(ax + t * ux - p[0], ay + t * uy - p[1]));
  }
  return best;
}

// The reference position for the tests: the camera's own projection moved by the view's corner,
// computed without canvas::Projection. It does no cutting at the eye plane, so a point behind the
// eye comes out mirrored, which the eye-plane tests use on purpose.
V2 projected(const Camera& c, const Vec3& p, V2 corner) {
  const auto s = c.project(p);
  return {corner[0] + static_cast<float>(s.x), corner[1] + static_cast<float>(s.y)};
}

rg::Wire wire(std::vector<Vec3> points, std::uint64_t entity, bool construction = false) {
  return rg::Wire{std::move(points), entity, construction};
}

// The item expected from a pick on one curve of a 2D sketch. Both ids are plain integers, so
// swapping them compiles: the sketch's feature id comes first, the entity's id within it second.
Item entity_item(std::uint64_t sketch, std::uint64_t entity) {
  return Item{Item::SketchEntity{SketchItem{sketch, SketchWhat::Entity{entity}}}};
}

// ---- projection ----

TEST(SketchCanvasProjection, AgreesWithTheCameraForPointsInFrontOfTheEye) {
  // The fixed seed gives the same points on every run with a given standard library, so a failure
  // can be repeated.
  std::mt19937 random(239);
  // Coordinates up to 40 on each axis keep a point within 40·√3 ≈ 69.3 mm of the target. The
  // perspective eye is over a thousand millimetres away, so no segment here reaches the eye plane
  // and none may be cut.
  std::uniform_real_distribution<double> within(-40, 40);
  // Unequal, nonzero offsets: a corner that is left out or has its two parts swapped shows up as a
  // wrong position.
  const V2 corner{30, 70};
  for (const bool orthographic : {true, false}) {
    for (const Vec3 eye : {Vec3{0, 0, 1}, Vec3{1, -1, 1}, Vec3{-2, 3, -1}}) {
      Camera c = top_camera(orthographic);
      // An up vector parallel to the viewing direction leaves the camera's roll undefined, so the
      // view straight down Z takes Y as up and the slanted ones take Z.
      c.rotation = ombric_core::camera::look(eye.unit(), std::abs(eye.unit().z) > 0.99 ? Vec3{0, 1, 0} : Vec3{0, 0, 1});
      const canvas::Projection projection(c, corner);
      for (int k = 0; k < 50; ++k) {
        const Vec3 a{within(random), within(random), within(random)}, b{within(random), within(random), within(random)};
        const auto piece = projection.segment(a, b);
        ASSERT_TRUE(piece.has_value());
        const V2 pa = projected(c, a, corner), pb = projected(c, b, corner);
        // The tolerance grows with the coordinate, because rounding to float does too: near 0 it
        // is 0.001 points, at 400 about 0.4.
        EXPECT_NEAR(piece->a[0], pa[0], 1e-3 * (1 + std::abs(pa[0])));
        EXPECT_NEAR(piece->a[1], pa[1], 1e-3 * (1 + std::abs(pa[1])));
        EXPECT_NEAR(piece->b[0], pb[0], 1e-3 * (1 + std::abs(pb[0])));
        EXPECT_NEAR(piece->b[1], pb[1], 1e-3 * (1 + std::abs(pb[1])));
        // Compared exactly: an uncut segment has to report its whole parameter range, not one that
        // has gone through clipping arithmetic and come back as nearly 0 and nearly 1.
        EXPECT_EQ(piece->t0, 0);
        EXPECT_EQ(piece->t1, 1);
      }
    }
  }
}

// A perspective view from 1119.6 mm above the origin (the eye distance of a 600 mm view at 30°).
struct EyeView {
  Camera camera = top_camera(false);
  V2 corner{0, 0};
  // Computed from camera, so it has to stay declared after it; members are initialised in the
  // order of declaration. The tests place points relative to this height instead of repeating the
  // number.
  double eye_z = camera.eye().z;
};

TEST(SketchCanvasProjection, AWireCrossingTheEyePlaneDrawsOnlyItsVisiblePart) {
  const EyeView v;
  ASSERT_GT(v.eye_z, 1000);
  // From in front of the eye, rising past it: its far end lies behind the eye, where the plain division
  // mirrors it back into the view.
  const Vec3 a{-100, 20, 0}, b{-30, -20, v.eye_z + 600};
  // The wire climbs from height 0 to 600 mm past the eye, so it meets the eye plane at t = 1119.6
  // / 1719.6 ≈ 0.651. Of the 401 samples taken below, those up to k = 260 lie in front of the eye
  // and the rest behind it.
  const canvas::Projection projection(v.camera, v.corner);
  std::vector<V2> drawn;
  projection.polyline(std::vector<Vec3>{a, b}, drawn);
  ASSERT_GE(drawn.size(), 2u);
  ASSERT_TRUE(std::ranges::all_of(drawn, [](V2 p) { return std::isfinite(p[0]) && std::isfinite(p[1]); }));
  // Every point in front of the eye that the view shows lies on the drawn line; every point behind it,
  // which the plain perspective division mirrors into the view, lies well away from it.
  int front = 0, mirrored = 0;
  for (int k = 0; k <= 400; ++k) {
    const Vec3 x = a + (b - a) * (k / 400.0);
    const double depth = v.camera.depth(x);
    const V2 s = projected(v.camera, x, v.corner);
    const bool in_view = s[0] >= 0 && s[0] <= 800 && s[1] >= 0 && s[1] <= 600;
    // Samples within one per cent of the eye distance, about 11 mm, of the eye plane are skipped.
    // The division by depth magnifies rounding without bound there, so neither distance check
    // would mean anything.
    if (!in_view || std::abs(depth) < 0.01 * v.eye_z) continue;
    if (depth > 0) {
      ++front;
      EXPECT_LT(distance_to(drawn, s), 0.05) << "k = " << k;
    } else {
      ++mirrored;
      EXPECT_GT(distance_to(drawn, s), 4.0) << "k = " << k;
    }
  }
  // Both counts guard against an empty proof: had the samples of one kind all fallen outside the
  // view, the loop would have passed without checking that kind.
  EXPECT_GT(front, 10);
  EXPECT_GT(mirrored, 10);
  // No drawn point strays far from the view, however near the eye the line passes.
  for (const V2 p : drawn) EXPECT_TRUE(p[0] >= -64.5f && p[0] <= 864.5f && p[1] >= -64.5f && p[1] <= 664.5f);
}

TEST(SketchCanvasProjection, AWireWhollyBehindTheEyeIsNeitherDrawnNorTaken) {
  const EyeView v;
  // The two ends are 300 and 500 mm behind the eye, so no part of the segment has a positive
  // depth.
  const Vec3 a{-150, -40, v.eye_z + 300}, b{150, 80, v.eye_z + 500};
  const canvas::Projection projection(v.camera, v.corner);
  EXPECT_FALSE(projection.segment(a, b).has_value());
  std::vector<V2> drawn;
  projection.polyline(std::vector<Vec3>{a, b}, drawn);
  EXPECT_TRUE(drawn.empty());
  // Its mirror image lies in the view, yet a click on it takes nothing.
  const V2 middle = projected(v.camera, a + (b - a) * 0.5, v.corner);
  // Without this check the missing pick below could pass merely because the clicked point was off
  // the view. The midpoint lies 400 mm behind the eye, and its mirror image has to be a place a
  // user could click.
  ASSERT_TRUE(middle[0] > 0 && middle[0] < 800 && middle[1] > 0 && middle[1] < 600);
  // No document is open in this app, so no model can hide the wire; the refusal has to come from
  // the cut at the eye plane.
  const state::AppState app;
  const std::vector<rg::Shown> shown{rg::Shown{{wire({a, b}, 7)}, {}, 3, false}};
  EXPECT_FALSE(canvas::taken_at(app, shown, v.camera, v.corner, middle).has_value());
}

TEST(SketchCanvasProjection, ATriangleIsCutAtTheEyePlane) {
  const EyeView v;
  const canvas::Projection projection(v.camera, v.corner);
  // Room for four corners is enough, since cutting a triangle with one plane adds at most one. The
  // return value tells how many of the entries are in use; the others may hold results of an
  // earlier call.
  std::array<V2, 4> out{};
  // In front: three corners, as the camera puts them.
  const std::array<Vec3, 3> front{Vec3{0, 0, 0}, Vec3{50, 0, 0}, Vec3{0, 50, 0}};
  ASSERT_EQ(projection.triangle(front, out), 3u);
  for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(out[k][0], projected(v.camera, front[k], v.corner)[0], 1e-3);
  // One corner behind the eye: a quadrilateral; all behind: nothing.
  EXPECT_EQ(projection.triangle({Vec3{0, 0, 0}, Vec3{50, 0, 0}, Vec3{0, 50, v.eye_z + 10}}, out), 4u);
  EXPECT_EQ(projection.triangle({Vec3{0, 0, v.eye_z + 1}, Vec3{50, 0, v.eye_z + 1}, Vec3{0, 50, v.eye_z + 9}}, out),
            0u);
}

// ---- what a point takes ----

TEST(SketchCanvasTaken, AWireIsTakenWithinFourPointsAndARegionBeyond) {
  const state::AppState app;
  const Camera c = top_camera(true);
  // A horizontal line at y = 0 over a square region below it.
  rg::RegionShape square;
  square.key = ombric_part::region::RegionKey{};
  // Two triangles sharing a diagonal cover the square from y = -100 to y = 0. Its upper edge
  // coincides with the wire, so a point just below the wire is within reach of both and the order
  // of preference between them is what gets tested.
  square.triangles = {{Vec3{-50, -100, 0}, Vec3{50, -100, 0}, Vec3{50, 0, 0}},
                      {Vec3{-50, -100, 0}, Vec3{50, 0, 0}, Vec3{-50, 0, 0}}};
  const std::vector<rg::Shown> shown{rg::Shown{{wire({{-50, 0, 0}, {50, 0, 0}}, 7)}, {square}, 3, false}};
  const V2 on = projected(c, {10, 0, 0}, {0, 0});
  struct Case {
    float below;
    bool wire;
  };
  // The reach includes its limit: 4.0 points still takes the wire, 4.1 falls through to the region
  // beneath. At 20 the point is well inside the square, and the region is still taken, as its
  // interior counts and not its edge.
  for (const Case k : {Case{0.0f, true}, Case{3.0f, true}, Case{4.0f, true}, Case{4.1f, false}, Case{20.0f, false}}) {
    // Screen y grows downward while model y grows upward, so adding to y moves the point from the
    // wire into the region.
    const auto item = canvas::taken_at(app, shown, c, {0, 0}, {on[0], on[1] + k.below});
    ASSERT_TRUE(item.has_value()) << k.below;
    if (k.wire) {
      EXPECT_EQ(*item, entity_item(3, 7)) << k.below;
    } else {
      EXPECT_TRUE(std::holds_alternative<Item::Region>(item->value)) << k.below;
    }
  }
  // Above the line, 4.1 points off and no region there: nothing.
  EXPECT_FALSE(canvas::taken_at(app, shown, c, {0, 0}, {on[0], on[1] - 4.1f}).has_value());
}

TEST(SketchCanvasTaken, TheNearerWireWinsAndTiesGoToTheEarlierSketchThenWire) {
  const state::AppState app;
  const Camera c = top_camera(true);
  // Lines at y = +2 and y = -2 (two points apart on screen each side of y = 0), one at y = -1.
  const auto line = [](double y, std::uint64_t id) { return wire({{-50, y, 0}, {50, y, 0}}, id); };
  const V2 at = projected(c, {0, 0, 0}, {0, 0});
  struct Case {
    std::vector<rg::Shown> shown;
    Item expected;
  };
  // The point is at y = 0, so lines at +2 and -2 tie at two points. The first two cases hold the
  // same sketches in opposite order and expect different winners, which shows that list order
  // decides and not the id; the next two do the same for wires within one sketch. In the last two
  // a wire one point away beats an earlier one that is two or three away.
  const std::vector<Case> cases = {
      {{rg::Shown{{line(2, 1)}, {}, 10, false}, rg::Shown{{line(-2, 2)}, {}, 20, false}}, entity_item(10, 1)},
      {{rg::Shown{{line(-2, 2)}, {}, 20, false}, rg::Shown{{line(2, 1)}, {}, 10, false}}, entity_item(20, 2)},
      {{rg::Shown{{line(2, 1), line(-2, 2)}, {}, 10, false}}, entity_item(10, 1)},
      {{rg::Shown{{line(-2, 2), line(2, 1)}, {}, 10, false}}, entity_item(10, 2)},
      {{rg::Shown{{line(2, 1)}, {}, 10, false}, rg::Shown{{line(-1, 5)}, {}, 20, false}}, entity_item(20, 5)},
      // A 3D sketch's wire is taken as the whole feature.
      {{rg::Shown{{line(3, 1)}, {}, 10, false}, rg::Shown{{line(-1, 5)}, {}, 30, true}}, Item{Item::Feature{30}}},
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    EXPECT_EQ(canvas::taken_at(app, cases[k].shown, c, {0, 0}, at), cases[k].expected) << "case " << k;
  }
}

// A design tab whose engine shows the part, and its scene as a box when given.
struct DesignTab {
  // The app and the engine member share one DesignDoc, so a test can change the engine's revision,
  // results or report after the tab is open and the app sees it. A part must be rebuilt before it
  // is handed in if the test needs its results or regions.
  state::AppState app;
  std::shared_ptr<tarnel_fe::engine::design::DesignDoc> engine;

  // The default block reaches from z = -50 up to z = 0, so sketches at z = 0 lie exactly on its
  // top face. Passing nullopt leaves the engine without a scene, which is a different state from
  // an empty one.
  explicit DesignTab(ombric_part::part::Part part,
                     std::optional<std::pair<Vec3, Vec3>> box = std::pair{Vec3{-100, -100, -50}, Vec3{100, 100, 0}}) {
    engine = std::make_shared<tarnel_fe::engine::design::DesignDoc>(
        tarnel_fe::engine::design::DesignDoc::unstarted(std::move(part)));
    if (box) {
      engine->scene = std::make_shared<const ombric_core::scene::Scene>(ombric_core::scene::Scene::from_solids(
          std::vector{*cadkernel::ops::primitives::make_box(box->first, box->second)}, {0, 0, 0}));
    }
    state::design::open_design(app, "Box", engine);
  }
  state::document::Document& doc() { return *app.front_doc(); }
};

TEST(SketchCanvasTaken, ASketchOnATopFaceIsTakenFromAboveNotFromBelow) {
  DesignTab tab(ombric_part::part::Part::new_());
  // The block's top face is z = 0; the sketch lies on it.
  const std::vector<rg::Shown> shown{rg::Shown{{wire({{-50, 0, 0}, {50, 0, 0}}, 7)}, {}, 3, false}};
  for (const bool orthographic : {true, false}) {
    const Camera above = top_camera(orthographic), below = top_camera(orthographic, true);
    const auto from_above = canvas::taken_at(tab.app, shown, above, {0, 0}, projected(above, {10, 0, 0}, {0, 0}));
    EXPECT_EQ(from_above, entity_item(3, 7)) << orthographic;
    const auto from_below = canvas::taken_at(tab.app, shown, below, {0, 0}, projected(below, {10, 0, 0}, {0, 0}));
    // From below, the 50 mm thick block stands between the eye and the sketch. The wire is at the
    // same screen point as its projection, so distance is not the reason it is refused.
    EXPECT_FALSE(from_below.has_value()) << orthographic;
  }
  // Seen slanting, a curve on the face is taken from either side of it, up to the reach.
  for (const bool orthographic : {true, false}) {
    Camera slanted = top_camera(orthographic), under = top_camera(orthographic, true);
    slanted.rotation = ombric_core::camera::look(Vec3{1, -2, 1.5}.unit(), {0, 0, 1});
    under.rotation = ombric_core::camera::look(Vec3{1, -2, -1.5}.unit(), {0, 0, 1});
    const V2 at = projected(slanted, {10, 0, 0}, {0, 0}), at_under = projected(under, {10, 0, 0}, {0, 0});
    // The offsets stay inside the reach of four points. In a slanted view from above, the face
    // below the curve on screen is nearer to the eye than the curve itself, so comparing the curve
    // with the surface under the pointer would wrongly hide it on one side. The curve's own
    // nearest point has to be what is tested for visibility.
    for (const float dy : {-3.5f, -2.0f, 0.0f, 2.0f, 3.5f}) {
      EXPECT_EQ(canvas::taken_at(tab.app, shown, slanted, {0, 0}, {at[0], at[1] + dy}), entity_item(3, 7))
          << orthographic << " " << dy;
      EXPECT_FALSE(canvas::taken_at(tab.app, shown, under, {0, 0}, {at_under[0], at_under[1] + dy}).has_value())
          << orthographic << " " << dy;
    }
  }
  // Lifted off the face by more than the tolerance it still counts above it; sunk below it, it is hidden.
  const Camera above = top_camera(true);
  // The tolerance scales with the view height: 0.002 · 600 = 1.2 mm here. The sunk wire lies 2.4
  // mm under the face and is hidden, the next one 0.6 mm under and still taken. Both are clicked
  // at the projection of a point at z = 0, which is right because an orthographic view straight
  // down ignores height.
  const double tolerance = static_cast<double>(0.002f) * above.view_height;
  const std::vector<rg::Shown> sunk{rg::Shown{{wire({{-50, 0, -2 * tolerance}, {50, 0, -2 * tolerance}}, 7)}, {}, 3, false}};
  EXPECT_FALSE(canvas::taken_at(tab.app, sunk, above, {0, 0}, projected(above, {10, 0, 0}, {0, 0})).has_value());
  const std::vector<rg::Shown> within{rg::Shown{{wire({{-50, 0, -tolerance / 2}, {50, 0, -tolerance / 2}}, 7)}, {}, 3, false}};
  EXPECT_TRUE(canvas::taken_at(tab.app, within, above, {0, 0}, projected(above, {10, 0, 0}, {0, 0})).has_value());
}


// ---- a design with shown sketches ----

// A 10 × 20 rectangle on the Top plane with a construction diagonal (Sketch 1), optionally extruded, and
// optionally a 3D sketch with one line.
struct Shapes {
  // A tab takes the part by value, so one Shapes can serve several tabs and its stored ids stay
  // valid in each copy.
  ombric_part::part::Part part = ombric_part::part::Part::new_();
  std::uint64_t sketch = 0, extrude = 0, three = 0;
  std::vector<std::uint64_t> lines;
  std::uint64_t diagonal = 0;

  explicit Shapes(bool extruded = false, bool spatial = false) {
    ombric_sketch::model::Sketch s;
    // Neighbouring lines repeat the same corner coordinates, and that closes the loop into one
    // region. The ids keep drawing order, so lines[0] is the side along y = 0, which contains the
    // point (5, 0, 0) that the pointer tests aim at.
    lines = {s.add_line(0, 0, 10, 0), s.add_line(10, 0, 10, 20), s.add_line(10, 20, 0, 20), s.add_line(0, 20, 0, 0)};
    diagonal = s.add_line(0, 0, 10, 20);
    // Marking the diagonal as construction keeps it from splitting the rectangle in two; the
    // drawing test relies on there being a single region.
    s.construction.insert(diagonal);
    sketch = part.add_sketch("Sketch 1", std::move(s), ombric_core::form::StandardPlane::placement(1));
    // The first rebuild has to come before the extrude, because the region keys the form needs
    // exist only in the rebuild's results. The reference is read before the part is changed and
    // rebuilt again.
    const auto& built = part.rebuild();
    if (extruded) {
      auto form = ombric_core::form::Form::blank(ombric_core::form::FormKind::Extrude);
      form.sketch = sketch;
      for (const auto& r : built.back().regions) form.regions.push_back(r.key);
      extrude = *form.apply(part);
      // A second rebuild gives the new extrude a result of its own; without it the part would look
      // as if it were still rebuilding.
      part.rebuild();
    }
    if (spatial) {
      ombric_sketch::sketch3d::model::Sketch3 s3;
      const auto a = s3.add_point({-40, -30, 0}), b = s3.add_point({-40, 30, 0});
      EXPECT_TRUE(s3.add_entity(ombric_sketch::sketch3d::model::Entity3::Line{a, b}).has_value());
      three = *ombric_core::sketch3_mode::commit(part, std::nullopt, "3D Sketch 1", std::move(s3));
      part.rebuild();
    }
  }
};

// The layer's region over an 800 × 600 view, with its own GUI context and a recording painter.
struct LayerRig {
  ImGuiContext* context = ImGui::CreateContext();
  Recorder painter;
  viewport::CanvasInput input;
  tarnel_fe::keys::Input keys;
  viewport::CanvasMemory memory;
  // The region works on the painter, input, keys and memory declared above it, so they have to be
  // declared first. Tests then drive it by changing rig.input and rig.painter in place between
  // calls.
  viewport::Region region{painter, input,        keys,  memory, vr::palette_of(false), 10.0, 1.0f / 60, nullptr,
                          std::nullopt, false, {},   {},    {},     {},                    nullptr, std::nullopt};
  layout::Rect rect{0, 0, 800, 600};

  LayerRig() { region.context = context; }
  ~LayerRig() { ImGui::DestroyContext(context); }
  // Copying is ruled out because a copy's region would still be tied to the first rig's members,
  // and both destructors would destroy the same GUI context.
  LayerRig(const LayerRig&) = delete;
  LayerRig& operator=(const LayerRig&) = delete;
};

// Where a model point shows in the tab's view.
V2 on_screen(const state::AppState& app, const layout::Rect& rect, const Vec3& p) {
  return projected(canvas::camera(app, rect), p, {rect.x0, rect.y0});
}

TEST(SketchCanvasShownList, IsCachedUntilTheSceneOrTheEditedFeatureChanges) {
  LayerRig rig;
  {
    DesignTab tab(Shapes().part);
    const auto first = canvas::shown_sketches(*rig.context, tab.app);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->size(), 1u);
    EXPECT_EQ(first->front().wires.size(), 5u);
    // Same generation, same editing state: the list is not made again.
    EXPECT_EQ(canvas::shown_sketches(*rig.context, tab.app).get(), first.get());
    ++tab.engine->scene_revision;
    const auto remade = canvas::shown_sketches(*rig.context, tab.app);
    // The test still holds the first list, so its memory can't be reused and a different address
    // proves a new list. The next line checks that making it again changed nothing in it.
    EXPECT_NE(remade.get(), first.get());
    EXPECT_EQ(*remade, *first);
    // A part still rebuilding keeps the list it had.
    ++tab.engine->scene_revision;
    // Clearing the results puts the part in the state it has during a rebuild. The revision has
    // moved on as well, so the old list is kept in spite of the new generation; otherwise the
    // sketches would vanish for as long as the rebuild takes.
    tab.engine->doc.part.results.clear();
    EXPECT_EQ(canvas::shown_sketches(*rig.context, tab.app).get(), remade.get());
  }
  {
    // The extrude uses the sketch: hidden, until the extrude is edited.
    Shapes shapes(true);
    DesignTab tab(shapes.part);
    const auto resting = canvas::shown_sketches(*rig.context, tab.app);
    ASSERT_NE(resting, nullptr);
    EXPECT_TRUE(resting->empty());
    tab.doc().armed = state::document::Armed{};
    tab.doc().armed->command = "Extrude";
    tab.doc().armed->edit = 1;
    // Nothing but the armed command has changed since the resting list was made; the revision is
    // the same. The cache therefore has to compare the edited feature too, or it would go on
    // returning the empty list.
    const auto editing = canvas::shown_sketches(*rig.context, tab.app);
    ASSERT_EQ(editing->size(), 1u);
    EXPECT_EQ(editing->front().sketch, shapes.sketch);
    EXPECT_EQ(canvas::shown_sketches(*rig.context, tab.app).get(), editing.get());
  }
  {
    // The open 3D sketch is left out; the 2D one stays.
    Shapes shapes(false, true);
    DesignTab tab(shapes.part);
    ASSERT_EQ(canvas::shown_sketches(*rig.context, tab.app)->size(), 2u);
    auto session = ombric_core::sketch3_mode::Sketch3Session::begin(tab.engine->part(), shapes.three);
    ASSERT_TRUE(session.has_value());
    tab.app.sketches.three.emplace(tab.doc().id, std::move(*session));
    const auto without = canvas::shown_sketches(*rig.context, tab.app);
    ASSERT_EQ(without->size(), 1u);
    EXPECT_EQ(without->front().sketch, shapes.sketch);
  }
  // No display scene yet: none.
  DesignTab bare(Shapes().part, std::nullopt);
  // Null and empty mean different things: null says there is no scene to show sketches over, while
  // the empty list seen earlier says the scene is there and every sketch is hidden. Callers have
  // to test the pointer first.
  EXPECT_EQ(canvas::shown_sketches(*rig.context, bare.app), nullptr);
}

TEST(SketchCanvasClicks, TheViewLeavesPartModeClicksOnShownSketchesToTheLayer) {
  LayerRig rig;
  Shapes shapes(false, true);
  DesignTab tab(shapes.part);
  const V2 on_line = on_screen(tab.app, rig.rect, {5, 0, 0});
  const V2 on_3d = on_screen(tab.app, rig.rect, {-40, 0, 0});
  const V2 inside = on_screen(tab.app, rig.rect, {5, 10, 0});
  // This point is on the default block but off the rectangle and the 3D line, so the click has to
  // stay with the view for picking the model.
  const V2 empty = on_screen(tab.app, rig.rect, {60, 60, 0});
  EXPECT_TRUE(canvas::takes_click(rig.region, rig.rect, tab.app, on_line[0], on_line[1] + 3));
  EXPECT_TRUE(canvas::takes_click(rig.region, rig.rect, tab.app, inside[0], inside[1]));
  EXPECT_FALSE(canvas::takes_click(rig.region, rig.rect, tab.app, empty[0], empty[1]));
  EXPECT_FALSE(canvas::opens_at(rig.region, rig.rect, tab.app, on_line[0], on_line[1]));
  EXPECT_FALSE(canvas::opens_at(rig.region, rig.rect, tab.app, inside[0], inside[1]));
  // A double click opens just the 3D sketch. The 2D sketch's curve and region are taken by a
  // click, yet opens_at refuses both of them.
  EXPECT_TRUE(canvas::opens_at(rig.region, rig.rect, tab.app, on_3d[0], on_3d[1]));
  for (const state::document::Mode mode : {state::document::Mode::Sketch, state::document::Mode::Assembly}) {
    tab.doc().mode = mode;
    EXPECT_FALSE(canvas::takes_click(rig.region, rig.rect, tab.app, on_line[0], on_line[1])) << int(mode);
    EXPECT_FALSE(canvas::opens_at(rig.region, rig.rect, tab.app, on_3d[0], on_3d[1])) << int(mode);
  }
}

// ---- the rebuild receipt ----

TEST(SketchCanvasReceipt, SaysWhatTheRebuildDidOnceTheDesignSettles) {
  const std::string said = "Sketch 2 updated \u00b7 \u2318Z undoes";
  struct Case {
    std::string name;
    std::vector<std::uint64_t> rebuilt, failing;
    bool warned = false;
    // 0 nothing else, 1 a step done since, 2 another note meanwhile, 3 the engine gone, 4 still rebuilding
    int then = 0;
    std::string note;
    bool kept = false;
  };
  Shapes shapes(true);
  // The cases build on each other: a failure replaces the rebuilt count, a warning is added to it,
  // and zero takes the plural. In the last four the text is left as it was. The receipt is dropped
  // when the design has moved on or another note is up, and is kept when the engine can't be found
  // or is still busy, so that a later call can complete it.
  const std::vector<Case> cases = {
      {"three rebuilt", {1, 2, 3}, {}, false, 0, "Sketch 2 updated \u00b7 rebuilt 3 features \u00b7 \u2318Z undoes"},
      {"one failed", {1, 2, 3}, {3}, false, 0, "Sketch 2 updated \u00b7 1 feature broke \u00b7 \u2318Z undoes"},
      {"one warned", {shapes.extrude}, {}, true, 0,
       "Sketch 2 updated \u00b7 rebuilt 1 feature, 1 with a warning \u00b7 \u2318Z undoes"},
      {"none", {}, {}, false, 0, "Sketch 2 updated \u00b7 rebuilt 0 features \u00b7 \u2318Z undoes"},
      {"undone meanwhile", {1}, {}, false, 1, said},
      {"another note", {1}, {}, false, 2, "Saved"},
      {"engine gone", {1}, {}, false, 3, said, true},
      {"still rebuilding", {1}, {}, false, 4, said, true},
  };
  for (const Case& k : cases) {
    DesignTab tab(shapes.part);
    auto& part = tab.engine->doc.part;
    // The report is written by hand after the tab is open, so the test needs no real rebuild that
    // touches or breaks these features. Ids such as 2 and 3 are just counted.
    part.report.rebuilt = k.rebuilt;
    part.report.failing = k.failing;
    if (k.warned) {
      for (auto& r : part.results)
        if (r.feature_id == shapes.extrude) r.warnings.push_back("thin wall");
    }
    tab.app.flash(said);
    // The receipt remembers the note it may replace and the depth of the undo stack. Comparing
    // these later shows whether another note or another step has come in between: case 1 makes the
    // stack one deeper, case 2 changes the note.
    tab.app.sketches.receipt = tarnel_fe::sketch::Receipt{"Sketch 2", said, tab.doc().id, tab.app.undo_stack.size()};
    if (k.then == 1) tab.app.undo_stack.push_back(state::history::Step{});
    if (k.then == 2) tab.app.flash("Saved");
    if (k.then == 3) tab.app.sketches.receipt->doc = state::document::DocId{tab.doc().id.value + 1000};
    // One result fewer than there are features is enough to count as still rebuilding; the list
    // does not have to be empty.
    if (k.then == 4) tab.engine->doc.part.results.pop_back();
    canvas::complete_receipt(tab.app);
    EXPECT_EQ(tab.app.flash_prompt.value_or(""), k.note) << k.name;
    EXPECT_EQ(tab.app.sketches.receipt.has_value(), k.kept) << k.name;
  }
}

// ---- drawing ----

TEST(SketchCanvasShown, DrawsRegionsAndWiresByPickAndHover) {
  Shapes shapes;
  DesignTab tab(shapes.part);
  LayerRig rig;
  const auto list = canvas::shown_sketches(*rig.context, tab.app);
  ASSERT_EQ(list->size(), 1u);
  ASSERT_EQ(list->front().shapes.size(), 1u);
  const Item region{Item::Region{shapes.sketch, list->front().shapes.front().key}};
  // Gives one colour for each recorded mesh after checking that all its vertices agree, so the
  // comparison below covers both how many fills were drawn and their colours.
  const auto colours_of_meshes = [&] {
    std::vector<Rgba8> out;
    for (const auto& m : rig.painter.meshes) {
      EXPECT_FALSE(m.empty());
      for (const auto& v : m) EXPECT_EQ(v.colour, m.front().colour);
      out.push_back(m.front().colour);
    }
    return out;
  };
  struct Case {
    std::vector<Item> selection;
    std::optional<Item> hovered;
    Rgba8 fill;
    // Per rectangle side: width and colour; the diagonal is construction.
    float side_width;
    Rgba8 side;
    std::size_t outlines;
  };
  // The resting fill is the curve's ink multiplied by its alpha of 13: 22 · 13 / 255 ≈ 1.1 becomes
  // 1 and 30 · 13 / 255 ≈ 1.5 becomes 2. Expected fills have to be written in this premultiplied
  // form.
  const Rgba8 curve{22, 25, 30, 255}, resting{1, 1, 2, 13};
  // Picking or hovering a region changes its fill and adds one amber outline but leaves the wires
  // alone. Picking or hovering the sketch does the reverse: the wires turn amber, 1.5 wide when
  // picked and 1.0 when hovered, and the fill stays at rest.
  const std::vector<Case> cases = {
      {{}, std::nullopt, resting, 1.5f, curve, 0},
      {{region}, std::nullopt, {115, 86, 21, 115}, 1.5f, curve, 1},
      {{}, region, {38, 28, 7, 38}, 1.5f, curve, 1},
      {{Item{Item::Sketch{shapes.sketch}}}, std::nullopt, resting, 1.5f, AMBER, 0},
      {{}, Item{Item::Sketch{shapes.sketch}}, resting, 1.0f, AMBER, 0},
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    rig.painter = Recorder{};
    tab.doc().selection = cases[k].selection;
    tab.doc().hovered = cases[k].hovered;
    canvas::shown(rig.region, rig.rect, tab.app);
    EXPECT_EQ(colours_of_meshes(), std::vector<Rgba8>{cases[k].fill}) << "case " << k;
    // The construction diagonal comes in dashes, in the dashed ink unless the sketch is lit.
    const bool lit = cases[k].side == AMBER;
    const Rgba8 dash_colour = lit ? AMBER : Rgba8{107, 114, 128, 255};
    const float dash_width = lit ? cases[k].side_width : 1.0f;
    std::size_t solid = 0, outlines = 0, dashes = 0;
    for (const auto& line : rig.painter.lines) {
      const float length = std::hypot(line.points.back()[0] - line.points.front()[0],
                                      line.points.back()[1] - line.points.front()[1]);
      // The recorder keeps one flat list, so lines are told apart by shape: more than two points
      // is a region's outline, a two-point line up to 6 points long is a dash, and a longer one is
      // a side. This holds as long as the view shows the shorter sides, 10 mm, longer than a dash.
      if (line.points.size() > 2) {
        EXPECT_EQ(line.colour, AMBER) << "case " << k;
        EXPECT_EQ(line.width, 1.5f) << "case " << k;
        ++outlines;
      } else if (length <= 6.01f) {
        EXPECT_EQ(line.colour, dash_colour) << "case " << k;
        EXPECT_EQ(line.width, dash_width) << "case " << k;
        ++dashes;
      } else {
        EXPECT_EQ(line.colour, cases[k].side) << "case " << k;
        EXPECT_EQ(line.width, cases[k].side_width) << "case " << k;
        ++solid;
      }
    }
    EXPECT_EQ(solid, 4u) << "case " << k;
    EXPECT_EQ(outlines, cases[k].outlines) << "case " << k;
    EXPECT_GT(dashes, 3u) << "case " << k;
  }
  // A picked wire 1.5 wide and a hovered one 1.0, both amber; the construction diagonal in dashes of 6
  // with gaps of 4.
  rig.painter = Recorder{};
  tab.doc().selection = {entity_item(shapes.sketch, shapes.lines[0])};
  tab.doc().hovered = entity_item(shapes.sketch, shapes.lines[1]);
  canvas::shown(rig.region, rig.rect, tab.app);
  std::vector<std::pair<float, float>> amber;
  std::vector<float> dash_lengths;
  std::vector<V2> dash_starts;
  for (const auto& line : rig.painter.lines) {
    const float length = std::hypot(line.points.back()[0] - line.points.front()[0],
                                    line.points.back()[1] - line.points.front()[1]);
    if (line.colour == AMBER) amber.emplace_back(line.width, length);
    if (line.colour == Rgba8{107, 114, 128, 255}) {
      dash_lengths.push_back(length);
      dash_starts.push_back(line.points.front());
    }
  }
  // Exactly two amber lines also shows that lighting single curves leaves the rest of the sketch
  // unlit. They are recorded in the sketch's own order, so the picked first side comes before the
  // hovered second one.
  ASSERT_EQ(amber.size(), 2u);
  EXPECT_EQ(amber[0].first, 1.5f);
  EXPECT_EQ(amber[1].first, 1.0f);
  ASSERT_GT(dash_lengths.size(), 3u);
  // The last dash is left out because the end of the diagonal may cut it short. From one start to
  // the next is a dash and a gap, 6 + 4 = 10 points.
  for (std::size_t k = 0; k + 1 < dash_lengths.size(); ++k) {
    EXPECT_NEAR(dash_lengths[k], 6.0f, 1e-3);
    const float step = std::hypot(dash_starts[k + 1][0] - dash_starts[k][0], dash_starts[k + 1][1] - dash_starts[k][1]);
    EXPECT_NEAR(step, 10.0f, 1e-3);
  }
}

TEST(SketchCanvasShown, ThePointerHoversPicksAndOpensShownItems) {
  Shapes shapes(false, true);
  DesignTab tab(shapes.part);
  LayerRig rig;
  std::optional<Item> reported;
  rig.region.hover = [&](const std::optional<Item>& item) { reported = item; };
  const V2 on_line = on_screen(tab.app, rig.rect, {5, 0, 0});
  rig.input.hovered = true;
  rig.input.pointer = std::array<float, 2>{on_line[0], on_line[1] + 3};
  // Takes the actions queued so far and leaves the queue empty, so each check sees the actions of
  // one frame. The clear is needed because a vector that has been moved from is not guaranteed to
  // be empty.
  const auto queued = [&] {
    std::vector<state::action::Action> out = std::move(tab.app.queue);
    tab.app.queue.clear();
    return out;
  };
  const Item line = entity_item(shapes.sketch, shapes.lines[0]);
  canvas::shown(rig.region, rig.rect, tab.app);
  EXPECT_EQ(reported, line);
  EXPECT_EQ(queued(), std::vector<state::action::Action>{state::action::Hover{line}});
  // Clicks: plain, with ⇧, with ⌘ (⌘ wins over ⇧).
  struct Case {
    bool shift, command;
    state::action::Action pick;
  };
  for (const Case& k : {Case{false, false, state::action::select(line)}, Case{true, false, state::action::AddSelect{line}},
                        Case{true, true, state::action::ToggleSelect{line}}}) {
    rig.input.clicked = true;
    rig.input.mods.shift = k.shift;
    rig.input.mods.cmd = k.command;
    canvas::shown(rig.region, rig.rect, tab.app);
    const auto got = queued();
    // A frame with a click queues two actions, and the pick is the second. Nothing here runs the
    // queue, so the document's own selection and hovered item do not change between the frames.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], k.pick);
  }
  rig.input.mods = {};
  // A double click on the 3D sketch's wire opens it; on the 2D line it is only a pick.
  rig.input.click_count = 2;
  canvas::shown(rig.region, rig.rect, tab.app);
  EXPECT_EQ(queued().size(), 2u);
  const V2 on_3d = on_screen(tab.app, rig.rect, {-40, 0, 0});
  rig.input.pointer = std::array<float, 2>{on_3d[0] + 2, on_3d[1]};
  canvas::shown(rig.region, rig.rect, tab.app);
  const Item three{Item::Feature{shapes.three}};
  EXPECT_EQ(queued().back(), state::action::Action(state::action::EditItem{three}));
  // With a command armed the double click does not open it.
  tab.doc().armed = state::document::Armed{};
  tab.doc().armed->command = "Fillet";
  canvas::shown(rig.region, rig.rect, tab.app);
  for (const auto& a : queued()) EXPECT_EQ(state::action::get_if<state::action::EditItem>(&a), nullptr);
}

// ---- the finished-sketch card ----

TEST(SketchCanvasCard, ChipsFlowInRowsAndTheCardStaysInsideTheView) {
  struct Case {
    std::vector<float> widths;
    bool definition;
    float view;
    std::size_t rows;
    float width, height;
  };
  // A row's width is its chips, 4 between neighbours and 4 of padding at each end: 60 + 4 + 40 + 8
  // = 112. With a definition chip the gap before the last one is 8. A row is 24 high, so one row
  // makes 32 and two make 24 + 4 + 24 + 8 = 60. In the third case 100 + 4 + 100 + 4 + 50 = 258
  // exceeds 224, so the last chip wraps.
  const std::vector<Case> cases = {
      {{60, 40}, false, 800, 1, 60 + 4 + 40 + 8, 32},
      {{60, 40, 90}, true, 800, 1, 60 + 4 + 40 + 8 + 90 + 8, 32},
      // 224 points of room: the third chip starts a row.
      {{100, 100, 50}, false, 248, 2, 100 + 4 + 100 + 8, 60},
      // A chip wider than the room still stands alone in its row.
      {{300}, true, 248, 1, 308, 32},
      {{100, 300}, false, 248, 2, 308, 60},
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const auto laid = canvas::card_layout(cases[k].widths, cases[k].definition, cases[k].view);
    EXPECT_EQ(laid.rows, cases[k].rows) << k;
    EXPECT_FLOAT_EQ(laid.width, cases[k].width) << k;
    EXPECT_FLOAT_EQ(laid.height, cases[k].height) << k;
    ASSERT_EQ(laid.chips.size(), cases[k].widths.size());
    EXPECT_FLOAT_EQ(laid.chips.front().x0, 4) << k;
    EXPECT_FLOAT_EQ(laid.chips.front().y0, 4) << k;
    for (const auto& chip : laid.chips) EXPECT_FLOAT_EQ(chip.height(), 24) << k;
  }
  const layout::Rect view{100, 50, 900, 650};
  struct Place {
    V2 anchor, expected;
  };
  // The card is centred on the anchor's x with its top at the anchor's y, then kept 8 points
  // inside the view. With a width of 100, x = 500 gives 450; x = 120 would give 70 and is moved to
  // 100 + 8; x = 890 would give 840 and is moved to 900 - 100 - 8. Near the bottom the top edge
  // moves up to 610.
  for (const Place p : {Place{{500, 300}, {450, 300}}, Place{{120, 300}, {108, 300}}, Place{{890, 300}, {792, 300}},
                        Place{{500, 640}, {450, 650 - 32 - 8}}}) {
    const V2 at = canvas::card_place(p.anchor, 100, 32, view);
    EXPECT_FLOAT_EQ(at[0], p.expected[0]);
    EXPECT_FLOAT_EQ(at[1], p.expected[1]);
  }
}

TEST(SketchCanvasCard, AJustFinishedSketchOffersWhatComesNext) {
  LayerRig rig;
  // Closed: the bar's Extrude, Cut and Revolve.
  {
    Shapes shapes;
    DesignTab tab(shapes.part);
    // The record holds the undo depth at the moment of finishing. The card stays up while that
    // depth is unchanged and the sketch is the whole selection, so the test has to set the
    // selection as well.
    tab.app.sketches.finished = tarnel_fe::sketch::Finished{tab.doc().id, shapes.sketch, tab.app.undo_stack.size()};
    tab.doc().selection = {Item{Item::Sketch{shapes.sketch}}};
    canvas::shown(rig.region, rig.rect, tab.app);
    EXPECT_TRUE(rig.painter.has_text("Extrude"));
    EXPECT_TRUE(rig.painter.has_text("Cut"));
    EXPECT_TRUE(rig.painter.has_text("Revolve"));
    EXPECT_TRUE(rig.painter.has_text("\u23ce"));
    EXPECT_FALSE(rig.painter.has_text("Show open ends"));
    // Any undoable step hides it.
    rig.painter = Recorder{};
    tab.app.undo_stack.push_back(state::history::Step{});
    canvas::shown(rig.region, rig.rect, tab.app);
    EXPECT_FALSE(rig.painter.has_text("Extrude"));
  }
  // Open, with a gap under one unit: the open ends and closing the gap.
  {
    ombric_part::part::Part part = ombric_part::part::Part::new_();
    ombric_sketch::model::Sketch s;
    s.add_line(0, 0, 10, 0);
    s.add_line(10, 0, 10, 20);
    s.add_line(10, 20, 0, 20);
    // The loop stops at (0, 0.4) instead of returning to (0, 0). This leaves a gap of 0.4 mm and
    // no closed region, so the card offers repairs in place of the extrude.
    s.add_line(0, 20, 0, 0.4);
    const auto sketch = part.add_sketch("Sketch 1", std::move(s), ombric_core::form::StandardPlane::placement(1));
    part.rebuild();
    DesignTab tab(std::move(part));
    tab.app.sketches.finished = tarnel_fe::sketch::Finished{tab.doc().id, sketch, tab.app.undo_stack.size()};
    tab.doc().selection = {Item{Item::Sketch{sketch}}};
    rig.painter = Recorder{};
    canvas::shown(rig.region, rig.rect, tab.app);
    EXPECT_TRUE(rig.painter.has_text("Show open ends"));
    EXPECT_TRUE(rig.painter.has_text("Close gap (0.4 mm)"));
    EXPECT_FALSE(rig.painter.has_text("Extrude"));
    // Picking something else hides it.
    rig.painter = Recorder{};
    // The sketch itself is still selected here; a second item beside it is enough to hide the
    // card.
    tab.doc().selection.push_back(Item{Item::Feature{sketch}});
    canvas::shown(rig.region, rig.rect, tab.app);
    EXPECT_FALSE(rig.painter.has_text("Show open ends"));
  }
}

// Records the window's clip rectangle at every mark it is asked to paint, and where each text starts.
class ClipProbe final : public vr::Painter {
 public:
  std::vector<layout::Rect> clips;
  struct Text {
    std::string text;
    V2 at;
    Rgba8 colour;
  };
  std::vector<Text> texts;

  float pixels_per_point() const override { return 1; }
  void mesh(const vr::Mesh&) override { seen(); }
  // Text is measured at a fixed 7 × 16 points per character, whatever the style, so the layout
  // doesn't depend on a font: "Cut" is 21 points wide.
  V2 text_size(std::string_view t, const vr::TypeStyle&) override { return {7.0f * static_cast<float>(t.size()), 16}; }
  void text(float x, float y, std::string_view t, const vr::TypeStyle&, Rgba8 colour) override {
    seen();
    texts.push_back({std::string(t), V2{x, y}, colour});
  }
  void text_up(float, float, std::string_view, const vr::TypeStyle&, Rgba8) override { seen(); }
  vr::FontMetrics metrics(const vr::TypeStyle& s) override { return {0.75f * s.size, 0.25f * s.size}; }
  void fill_rect(const layout::Rect&, float, Rgba8) override { seen(); }
  void stroke_rect(const layout::Rect&, float, float, Rgba8) override { seen(); }
  void elevation(const layout::Rect&, int, float) override { seen(); }
  void disc(float, float, float, Rgba8) override { seen(); }
  void ring(float, float, float, float, Rgba8) override { seen(); }
  void polyline(std::span<const V2>, bool, float, Rgba8) override { seen(); }
  void convex(std::span<const V2>, Rgba8) override { seen(); }
  void icon(std::string_view, const layout::Rect&, Rgba8, Rgba8) override { seen(); }

  // Finds the first text painted with exactly these words, or null. The pointer leads into texts,
  // so it is good only until more text is painted.
  const Text* text_of(std::string_view t) const {
    for (const Text& shown : texts)
      if (shown.text == t) return &shown;
    return nullptr;
  }

 private:
  // Reads the clip at the moment of painting, since it may be pushed and popped between marks. It
  // needs a current toolkit window, so this painter works only inside a frame, unlike the
  // Recorder.
  void seen() {
    const ImVec2 a = ImGui::GetWindowDrawList()->GetClipRectMin(), b = ImGui::GetWindowDrawList()->GetClipRectMax();
    clips.push_back({a.x, a.y, b.x, b.y});
  }
};

// The layer's region painting through a probe, in a toolkit frame of a 1000 × 700 window.
struct ToolkitLayer {
  // The toolkit comes first because the constructor body hands its context to the region, and the
  // region in turn works on the members declared before it.
  tarnel_fe::chrome_testing::HeadlessToolkit kit{1000, 700};
  ClipProbe painter;
  viewport::CanvasInput input;
  tarnel_fe::keys::Input keys;
  viewport::CanvasMemory memory;
  viewport::Region region{painter, input,        keys,  memory, vr::palette_of(false), 10.0, 1.0f / 60, nullptr,
                          std::nullopt, false, {},   {},    {},     {},                    nullptr, std::nullopt};

  ToolkitLayer() { region.context = kit.ctx; }
};

TEST(SketchCanvasLayer, EverythingItPaintsIsClippedToTheViewWithinTheWindowsClip) {
  // The view reaches past the window's clip on the right; a wire runs far past the view on every side.
  const layout::Rect view{100, 50, 900, 650};
  for (const bool sketching : {false, true}) {
    ombric_part::part::Part part = Shapes().part;
    DesignTab tab(std::move(part));
    ToolkitLayer rig;
    if (sketching) {
      auto session = ombric_core::sketch_mode::SketchSession::start(tab.engine->part(),
                                                                    ombric_core::form::StandardPlane::placement(0));
      ASSERT_TRUE(session.has_value());
      // The line runs thousands of millimetres past the view in both directions, so sketch mode
      // has something to paint that needs clipping.
      session->editor.sketch.add_line(-5000, -4000, 5000, 4000);
      ASSERT_TRUE(tarnel_fe::sketch::host(tab.app, std::move(*session)).has_value());
      tab.doc().mode = state::document::Mode::Sketch;
    }
    const auto clip_now = [] {
      const ImVec2 a = ImGui::GetWindowDrawList()->GetClipRectMin(), b = ImGui::GetWindowDrawList()->GetClipRectMax();
      return layout::Rect{a.x, a.y, b.x, b.y};
    };
    layout::Rect outer{}, after{};
    rig.kit.frame(500, 300, false, [&] {
      // The last argument intersects the new clip with the window's own. The layer must do the
      // same with its view: it may narrow this clip but not widen it, so x ends at 600 although
      // the view goes on to 900.
      ImGui::PushClipRect({0, 0}, {600, 700}, true);
      outer = clip_now();
      canvas::layer(rig.region, view, tab.app);
      after = clip_now();
      ImGui::PopClipRect();
    });
    const layout::Rect clipped{std::max(view.x0, outer.x0), std::max(view.y0, outer.y0), std::min(view.x1, outer.x1),
                               std::min(view.y1, outer.y1)};
    ASSERT_FLOAT_EQ(clipped.x1, 600);
    ASSERT_FALSE(rig.painter.clips.empty()) << sketching;
    // The expected clip is the overlap of both rectangles, x from 100 to 600 and y from 50 to 650.
    // The check before this one makes sure that something was painted, as the loop would pass on
    // an empty list.
    for (const auto& clip : rig.painter.clips) ASSERT_EQ(clip, clipped) << sketching;
    // The window's own clip is back after the layer.
    EXPECT_EQ(after, outer) << sketching;
  }
}

// Whether the toolkit's tooltip layer drew anything in the last frame.
bool tooltip_drawn() {
  // The toolkit keeps a window after its first use, so finding it by name proves nothing about the
  // last frame. It has to be active and hold vertices too; before the first tooltip the lookup
  // gives null.
  ImGuiWindow* w = ImGui::FindWindowByName("tn-tooltip");
  return w != nullptr && w->Active && w->DrawList->VtxBuffer.Size > 0;
}

class SketchCanvasChipTip : public ::testing::TestWithParam<bool> {};

TEST_P(SketchCanvasChipTip, AnUnavailableChipShowsItsReasonOnlyWhileThePointerRestsOnIt) {
  Shapes shapes;
  DesignTab tab(shapes.part);
  tab.app.sketches.finished = tarnel_fe::sketch::Finished{tab.doc().id, shapes.sketch, tab.app.undo_stack.size()};
  tab.doc().selection = {Item{Item::Sketch{shapes.sketch}}};
  // A demonstration design runs no verbs: every chip says why.
  const bool demo = GetParam();
  if (demo) tab.app.demo_documents.insert(tab.doc().id);
  const layout::Rect rect{0, 0, 1000, 700};
  // Which chips the bar can't run now: their labels are in the muted ink.
  const Rgba8 muted = tarnel_fe::theme::LIGHT[tarnel_fe::theme::Role::text_faint];
  std::size_t unavailable = 0, available = 0;
  for (const std::string_view chip : {"Extrude", "Cut", "Revolve"}) {
    // A new toolkit for each chip starts the resting time from zero, so time spent on the previous
    // chip can't bring the tooltip up early.
    ToolkitLayer rig;
    // The first frame has the pointer away from the chip and serves to find where the label is
    // painted. Adding 3 and 8 to that start gives a point inside the text, which the probe
    // measures as 16 high.
    rig.kit.frame(0, 0, false, [&] { canvas::shown(rig.region, rect, tab.app); });
    const auto* label = rig.painter.text_of(chip);
    ASSERT_NE(label, nullptr) << chip;
    const bool tip = label->colour == muted;
    ++(tip ? unavailable : available);
    const V2 at{label->at[0] + 3, label->at[1] + 8};
    rig.input.hovered = true;
    rig.input.pointer = std::array<float, 2>{at[0], at[1]};
    bool shown_early = false;
    // Four frames of 0.15 s make 0.6 s of rest. The tooltip must still be absent after the first
    // and present after the last. The pointer is given both to the region's input and to the
    // toolkit frame, and the two have to agree.
    for (int frame = 0; frame < 4; ++frame) {
      rig.kit.frame(at[0], at[1], false, [&] { canvas::shown(rig.region, rect, tab.app); }, 0.15f);
      if (frame == 0) shown_early = tooltip_drawn();
    }
    EXPECT_FALSE(shown_early) << chip;
    EXPECT_EQ(tooltip_drawn(), tip) << chip;
    EXPECT_EQ(tarnel_fe::status::tooltip::dwell(*rig.kit.ctx).showing, tip) << chip;
    // Off the chip it goes.
    rig.input.pointer = std::array<float, 2>{900, 650};
    rig.kit.frame(900, 650, false, [&] { canvas::shown(rig.region, rect, tab.app); }, 0.15f);
    rig.kit.frame(900, 650, false, [&] { canvas::shown(rig.region, rect, tab.app); }, 0.15f);
    EXPECT_FALSE(tooltip_drawn()) << chip;
  }
  // The totals keep the loop honest: it reads each chip's state from its label colour, so without
  // them it would also pass if no chip were ever unavailable.
  EXPECT_EQ(unavailable, demo ? 3u : 0u);
  EXPECT_EQ(available, demo ? 0u : 3u);
}

INSTANTIATE_TEST_SUITE_P(DemoOrNot, SketchCanvasChipTip, ::testing::Bool());

// ---- in the 3D view ----

TEST(SketchCanvasView, AClickNearAShownCurvePicksItsEntityAndBesideItTheModel) {
  Shapes shapes;
  viewport::canvas_testing::CanvasRig rig;
  const auto engine = viewport::canvas_testing::open_shown_design(
      rig.app, shapes.part,
      std::make_shared<const ombric_core::scene::Scene>(ombric_core::scene::Scene::from_solids(
          std::vector{*cadkernel::ops::primitives::make_box({-30, -30, -10}, {40, 50, 0})}, {0, 0, 0})));
  ImGuiContext* context = ImGui::CreateContext();
  // Static, so the array outlives whatever view of it the rig keeps.
  static constexpr viewport::Layer LAYERS[] = {&canvas::layer};
  rig.layers = LAYERS;
  rig.context = context;
  const Item model{Item::Feature{999}};
  // The model answers with feature 999 wherever it is asked, so that id among the picks means the
  // click went past the sketch layer.
  rig.point_pick = [&](float, float) { return viewport::PickAnswer{true, model}; };
  const layout::Rect rect{0, 0, 1000, 700};
  rig.input.hovered = true;
  rig.input.pointer = std::array<float, 2>{10, 690};
  // Let the first fit land and rest.
  for (int k = 0; k < 120; ++k) rig.frame(rect);
  const auto click = [&](V2 at) {
    // The queue is emptied first so that the result holds this click's picks alone. Hovers and
    // other actions may be queued as well; they are left out by keeping Select actions.
    rig.app.queue.clear();
    rig.input.pointer = std::array<float, 2>{at[0], at[1]};
    rig.input.clicked = true;
    rig.input.released[0] = true;
    rig.frame(rect);
    std::vector<Item> picked;
    for (const auto& a : rig.app.queue) {
      if (const auto* select = state::action::get_if<state::action::Select>(&a)) picked.push_back(select->item);
    }
    return picked;
  };
  const V2 on_line = on_screen(rig.app, rect, {5, 0, 0});
  const V2 beside = on_screen(rig.app, rect, {25, 30, 0});
  // The two points have to be far more than the reach of four points apart, or the second click
  // could still take the curve. (25, 30) is outside the 10 × 20 rectangle yet on the block, so its
  // region can't take the click either.
  ASSERT_GT(std::hypot(on_line[0] - beside[0], on_line[1] - beside[1]), 20);
  EXPECT_EQ(click({on_line[0], on_line[1] + 3}), std::vector<Item>{entity_item(shapes.sketch, shapes.lines[0])});
  EXPECT_EQ(click(beside), std::vector<Item>{model});
  ImGui::DestroyContext(context);
}

TEST(SketchCanvasView, FitInSketchModeTakesInTheOpenSketchsCurves) {
  Shapes shapes;
  viewport::canvas_testing::CanvasRig rig;
  viewport::canvas_testing::open_shown_design(
      rig.app, shapes.part,
      std::make_shared<const ombric_core::scene::Scene>(ombric_core::scene::Scene::from_solids(
          std::vector{*cadkernel::ops::primitives::make_box({-30, -30, -10}, {40, 50, 0})}, {0, 0, 0})));
  auto session = ombric_core::sketch_mode::SketchSession::start(state::design::design(rig.app)->part(),
                                                                ombric_core::form::StandardPlane::placement(0));
  ASSERT_TRUE(session.has_value());
  ASSERT_TRUE(tarnel_fe::sketch::host(rig.app, std::move(*session)).has_value());
  rig.doc().mode = state::document::Mode::Sketch;
  const layout::Rect rect{0, 0, 1000, 700};
  const auto settle = [&] {
    for (int k = 0; k < 120; ++k) rig.frame(rect);
  };
  settle();
  // Curves far beyond the design's box, on the Top plane (sketch x and y are the model's).
  tarnel_fe::sketch::session_mut(rig.app)->editor.sketch.add_line(400, 300, 700, 300);
  const auto inside = [&](const Vec3& p) {
    const V2 at = on_screen(rig.app, rect, p);
    return at[0] >= rect.x0 && at[0] <= rect.x1 && at[1] >= rect.y0 && at[1] <= rect.y1;
  };
  // If the far end were already in view, the checks after the fit would pass without the fit doing
  // anything.
  ASSERT_FALSE(inside({700, 300, 0}));
  rig.app.run(state::action::Action{state::action::Fit{}});
  settle();
  // The fit frames the sketch's curve as well as the design.
  for (const Vec3& p : {Vec3{400, 300, 0}, Vec3{700, 300, 0}, Vec3{-30, -30, -10}, Vec3{40, 50, 0}}) {
    EXPECT_TRUE(inside(p)) << p.x << " " << p.y;
  }
}

// ---- the layer by mode ----

TEST(SketchCanvasLayer, SketchModeDrawsTheOtherSketchesFaintlyAndKeepsTheViewedPlane) {
  const Rgba8 quiet{115, 125, 138, 255};
  const auto quiet_lines = [&](const Recorder& painter) {
    return std::ranges::count_if(painter.lines, [&](const Recorder::Line& l) { return l.colour == quiet; });
  };
  for (const bool editing : {false, true}) {
    Shapes shapes;
    DesignTab tab(shapes.part);
    LayerRig rig;
    // begin opens the existing sketch and start makes a new one on a plane. In the second case
    // Sketch 1 is another sketch and has to be drawn in the quiet ink; in the first it is the one
    // being edited.
    auto session = editing ? ombric_core::sketch_mode::SketchSession::begin(tab.engine->part(), shapes.sketch)
                           : ombric_core::sketch_mode::SketchSession::start(
                                 tab.engine->part(), ombric_core::form::StandardPlane::placement(0));
    ASSERT_TRUE(session.has_value());
    ASSERT_TRUE(tarnel_fe::sketch::host(tab.app, std::move(*session)).has_value());
    tab.doc().mode = state::document::Mode::Sketch;
    canvas::layer(rig.region, rig.rect, tab.app);
    // The sketch being edited is not drawn behind itself; another one is, its four sides and dashes.
    if (editing) {
      EXPECT_EQ(quiet_lines(rig.painter), 0);
    } else {
      EXPECT_GT(quiet_lines(rig.painter), 4);
    }
    // The layer writes the visible part of the plane into the session while it draws, so this has
    // a value only after layer has run in sketch mode.
    EXPECT_TRUE(tarnel_fe::sketch::session(tab.app)->visible.has_value()) << editing;
  }
  // Any mode but Part and Sketch: no layer at all.
  Shapes shapes;
  DesignTab tab(shapes.part);
  LayerRig rig;
  tab.doc().mode = tarnel_fe::state::document::Mode::Assembly;
  // The selected sketch would be lit in Part mode, so an empty recording shows that the mode alone
  // keeps the layer from drawing.
  tab.doc().selection = {Item{Item::Sketch{shapes.sketch}}};
  canvas::layer(rig.region, rig.rect, tab.app);
  EXPECT_TRUE(rig.painter.lines.empty());
  EXPECT_TRUE(rig.painter.meshes.empty());
}

}  // namespace sketch_canvas_test
