// The 3D frame's view requests as flights, Normal to, the pivot's fallback at the centre of the picks, and a
// design tab drawn by the scene painter or, with a render state, on the GPU.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "support/canvas_rig.hpp"
#include "support/gl.hpp"
#include "support/painter_fixture.hpp"
#include "support/viewport_fixture.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/viewport/frame.hpp"
#include "tarnel_fe/viewport/renderer.hpp"

namespace views_test {

namespace vp = tarnel_fe::viewport;
namespace nav = tarnel_fe::viewport::nav;
namespace sel = ombric_core::selection;
using sel::item::Item;
using tarnel_fe::layout::Rect;

const Rect VIEWS_RECT{0, 0, 900, 600};

// The block's faces by id: 4 is −X, 5 is +X (see `cube_mesh`).
constexpr std::uint32_t MINUS_X = 4, PLUS_X = 5;

Item model_face(std::uint32_t face) {
  return Item::Pick{sel::Pick{sel::Pick::Face{ombric_part::feature::FaceRef{0, face, {}}}}};
}

// The canvas rig over one rectangle, with flights landed and notices read.
struct ViewsRig : vp::canvas_testing::CanvasRig {
  ViewsRig() = default;
  explicit ViewsRig(bool with_block)
      : CanvasRig(with_block ? vp::painter_testing::block_model()
                             : tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {},
                                                             tarnel_fe::model::build_nothing)) {}

  bool frame(float dt = 1.0f / 60) { return CanvasRig::frame(VIEWS_RECT, dt); }
  void press_middle(float x, float y, float dt = 1.0f / 60) { CanvasRig::press_middle(VIEWS_RECT, x, y, dt); }
  // Frames until the flight has landed.
  void land() {
    for (int i = 0; i < 60 && view().flight; ++i) frame(0.05f);
    ASSERT_FALSE(view().flight);
  }
  void ask(nav::ViewRequest::Value v) { doc().camera.request = nav::ViewRequest{v}; }
  std::vector<std::string> toasts() const {
    std::vector<std::string> out;
    for (const auto& a : app.queue)
      if (const auto* t = tarnel_fe::state::action::get_if<tarnel_fe::state::action::Toast>(&a)) out.push_back(t->text);
    return out;
  }
};

// The direction the camera looks in, from its angles alone.
nav::Vec3f looking(const nav::Camera& c) {
  const float a = c.azimuth * nav::DEG, e = c.elevation * nav::DEG;
  return {-std::sin(a) * std::cos(e), std::cos(a) * std::cos(e), -std::sin(e)};
}

void expect_looking(const nav::Camera& c, nav::Vec3f want, const std::string& what) {
  const nav::Vec3f got = looking(c);
  EXPECT_NEAR(got.x, want.x, 1e-4) << what;
  EXPECT_NEAR(got.y, want.y, 1e-4) << what;
  EXPECT_NEAR(got.z, want.z, 1e-4) << what;
}

// The box's eight corners on screen, as the software painter projects them.
std::vector<vp::renderer::V2> corners_on_screen(const nav::Camera& c, const nav::Box3f& b) {
  const vp::renderer::Projector p(c, VIEWS_RECT);
  std::vector<vp::renderer::V2> out;
  for (int i = 0; i < 8; ++i)
    out.push_back(p.at(vp::scene::F3{(i & 1) ? b.max.x : b.min.x, (i & 2) ? b.max.y : b.min.y,
                                     (i & 4) ? b.max.z : b.min.z}));
  return out;
}

TEST(ViewRequests, StandardViewsFlyToTheirDirections) {
  const float r = 1.0f / std::sqrt(3.0f);
  const std::vector<std::pair<std::uint8_t, nav::Vec3f>> rows = {
      {0, {0, 1, 0}},  {1, {0, -1, 0}}, {2, {1, 0, 0}},   {3, {-1, 0, 0}},
      {4, {0, 0, -1}}, {5, {0, 0, 1}},  {6, {-r, r, -r}},
  };
  for (const auto& [index, want] : rows) {
    ViewsRig rig(true);
    rig.frame();
    const nav::Camera start = rig.doc().camera;
    rig.ask(nav::ViewRequest::Standard{static_cast<nav::StandardView>(index)});
    EXPECT_TRUE(rig.frame());
    // The flight starts where the view was and is asked to repaint while it runs.
    EXPECT_FALSE(rig.doc().camera.request);
    ASSERT_TRUE(rig.view().flight) << int(index);
    EXPECT_EQ(rig.view().history.back(), start);
    rig.land();
    expect_looking(rig.doc().camera, want, "view " + std::to_string(index));
    // The whole block is in view.
    for (const auto& p : corners_on_screen(rig.doc().camera, {{0, 0, 0}, {20, 10, 5}})) {
      EXPECT_GE(p[0], 0) << int(index);
      EXPECT_LE(p[0], VIEWS_RECT.x1) << int(index);
      EXPECT_GE(p[1], 0) << int(index);
      EXPECT_LE(p[1], VIEWS_RECT.y1) << int(index);
    }
  }
  // An index past the table asks nothing.
  ViewsRig rig(true);
  rig.frame();
  const nav::Camera before = rig.doc().camera;
  rig.ask(nav::ViewRequest::Standard{static_cast<nav::StandardView>(7)});
  rig.frame();
  EXPECT_FALSE(rig.view().flight);
  EXPECT_EQ(rig.doc().camera, before);
}

TEST(ViewRequests, BoxesAreFramedFromTheCurrentOrGivenDirection) {
  ViewsRig rig(true);
  rig.frame();
  const float az = rig.doc().camera.azimuth, el = rig.doc().camera.elevation;
  const nav::Box3f box{{100, 100, 0}, {110, 104, 2}};
  rig.ask(nav::ViewRequest::Frame{box});
  rig.frame();
  rig.land();
  EXPECT_FLOAT_EQ(rig.doc().camera.azimuth, az);
  EXPECT_FLOAT_EQ(rig.doc().camera.elevation, el);
  // The small box now fills the view: inside it, and wider than a third of the canvas.
  auto pts = corners_on_screen(rig.doc().camera, box);
  float lo = 1e9f, hi = -1e9f;
  for (const auto& p : pts) {
    EXPECT_GE(p[0], 0);
    EXPECT_LE(p[0], VIEWS_RECT.x1);
    EXPECT_GE(p[1], 0);
    EXPECT_LE(p[1], VIEWS_RECT.y1);
    lo = std::min(lo, p[0]), hi = std::max(hi, p[0]);
  }
  EXPECT_GT(hi - lo, VIEWS_RECT.width() / 3);

  rig.ask(nav::ViewRequest::FrameFrom{box, 90, 0});
  rig.frame();
  rig.land();
  expect_looking(rig.doc().camera, {-1, 0, 0}, "from the right");
  EXPECT_EQ(rig.view().history.size(), 2u);
}

TEST(ViewRequests, AFlightEasesAndAnOrbitStopsItWhereItIs) {
  ViewsRig rig(true);
  rig.frame();
  const nav::Camera start = rig.doc().camera;
  rig.ask(nav::ViewRequest::Standard{nav::StandardView::Top});
  rig.frame();
  ASSERT_TRUE(rig.view().flight);
  const nav::Camera end = rig.view().flight->to;
  rig.frame(0.1f);
  const nav::Camera mid = rig.doc().camera;
  EXPECT_NE(mid.elevation, start.elevation);
  EXPECT_NE(mid.elevation, end.elevation);
  // A middle-button orbit takes over from where the flight was.
  rig.press_middle(450, 300, 0.0f);
  rig.input.dx = 10;
  rig.frame(0.0f);
  EXPECT_FALSE(rig.view().flight);
  EXPECT_NEAR(rig.doc().camera.elevation, mid.elevation, 1.0f);
  rig.input.down[2] = false;
  rig.input.released[2] = true;
  rig.frame();
  const nav::Camera left = rig.doc().camera;
  rig.frame(1.0f);
  EXPECT_EQ(rig.doc().camera, left);
}

TEST(ViewRequests, PreviousFliesBackThroughTheHistory) {
  ViewsRig rig(true);
  rig.frame();
  const nav::Camera fit = rig.doc().camera;
  rig.ask(nav::ViewRequest::Standard{nav::StandardView::Front});
  rig.frame();
  rig.land();
  const nav::Camera front = rig.doc().camera;
  rig.ask(nav::ViewRequest::Projection{});
  rig.frame();
  rig.land();
  EXPECT_EQ(rig.doc().camera.orthographic, !front.orthographic);
  rig.ask(nav::ViewRequest::Previous{});
  rig.frame();
  rig.land();
  EXPECT_EQ(rig.doc().camera, front);
  rig.ask(nav::ViewRequest::Previous{});
  rig.frame();
  rig.land();
  EXPECT_EQ(rig.doc().camera, fit);
  EXPECT_TRUE(rig.view().history.empty());
}

TEST(NormalTo, LooksAtAFlatFaceThenItsOtherSideAndRefusesOtherPicks) {
  ViewsRig rig(true);
  rig.frame();
  rig.doc().selection = {model_face(PLUS_X)};
  rig.ask(nav::ViewRequest::NormalTo{});
  rig.frame();
  rig.land();
  expect_looking(rig.doc().camera, {-1, 0, 0}, "at +X");
  EXPECT_NEAR(rig.doc().camera.target.x, 20, 1e-4);
  EXPECT_NEAR(rig.doc().camera.target.y, 5, 1e-4);
  EXPECT_NEAR(rig.doc().camera.target.z, 2.5, 1e-4);
  rig.ask(nav::ViewRequest::NormalTo{});
  rig.frame();
  rig.land();
  expect_looking(rig.doc().camera, {1, 0, 0}, "again: the other side");

  // A standard plane: Front gives the front view, about the current target.
  const nav::Vec3f target = rig.doc().camera.target;
  rig.doc().selection = {Item::Plane{sel::item::PlaneItem::Standard{ombric_core::form::StandardPlane{}}}};
  rig.ask(nav::ViewRequest::NormalTo{});
  rig.frame();
  rig.land();
  expect_looking(rig.doc().camera, {0, 1, 0}, "Front plane");
  EXPECT_EQ(rig.doc().camera.target, target);
  EXPECT_TRUE(rig.toasts().empty());

  // Nothing picked, a feature, or a face missing from the scene: the notice and no camera change.
  for (const std::vector<Item>& picks :
       {std::vector<Item>{}, std::vector<Item>{Item::Feature{0}}, std::vector<Item>{model_face(99)}}) {
    rig.app.queue.clear();
    rig.doc().selection = picks;
    const nav::Camera before = rig.doc().camera;
    rig.ask(nav::ViewRequest::NormalTo{});
    rig.frame();
    EXPECT_EQ(rig.doc().camera, before);
    EXPECT_FALSE(rig.view().flight);
    EXPECT_EQ(rig.toasts(),
              std::vector<std::string>{"Normal to needs a flat face or a plane: select one, then press N"});
  }
}

tarnel_fe::model::Built views_bent(const tarnel_fe::model::Model&) {
  // One face folded along x = 10 by 10°: curved enough to refuse.
  tarnel_fe::model::Built b;
  tarnel_fe::model::Part p;
  const float z = 10.0f * std::tan(10.0f * nav::DEG);
  p.mesh.positions = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {20, 0, z}, {20, 10, z}};
  p.mesh.triangles = {{0, 1, 2}, {0, 2, 3}, {1, 4, 5}, {1, 5, 2}};
  p.mesh.face_ids = {0, 0, 0, 0};
  p.mesh.faces = 1;
  b.parts.push_back(std::move(p));
  return b;
}

TEST(NormalTo, ACurvedFaceIsRefused) {
  ViewsRig rig;
  rig.app.tabs.push_back(tarnel_fe::state::document::Document::new_(
      "Bent", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, views_bent)));
  rig.app.front = 0;
  rig.frame();
  rig.doc().selection = {model_face(0)};
  rig.ask(nav::ViewRequest::NormalTo{});
  rig.frame();
  EXPECT_FALSE(rig.view().flight);
  EXPECT_EQ(rig.toasts().size(), 1u);
}

TEST(OrbitPivot, FallsBackToTheCentreOfThePicks) {
  // A press over empty canvas: the pivot is the mean of the picked faces' centroids, not a point on the view's
  // axis.
  ViewsRig rig(true);
  rig.frame();
  rig.doc().selection = {model_face(PLUS_X), model_face(PLUS_X)};
  rig.press_middle(5, 590);
  ASSERT_TRUE(rig.view().orbit.pivot);
  EXPECT_NEAR(rig.view().orbit.pivot->x, 20, 1e-4);
  EXPECT_NEAR(rig.view().orbit.pivot->y, 5, 1e-4);
  EXPECT_NEAR(rig.view().orbit.pivot->z, 2.5, 1e-4);

  // A body pick gives its mean vertex: the cube's corners, four per face, average to its centre.
  ViewsRig body(true);
  body.frame();
  body.doc().selection = {Item::Body{ombric_part::feature::BodyKey{0, 0}}};
  body.doc().camera.target = {16, 5, 2.5};
  body.press_middle(5, 590);
  ASSERT_TRUE(body.view().orbit.pivot);
  EXPECT_NEAR(body.view().orbit.pivot->x, 10, 1e-4);
  EXPECT_NEAR(body.view().orbit.pivot->z, 2.5, 1e-4);
}

// A design tab whose engine shows one box (0,0,0)–(10,20,30).
struct DesignTab {
  vp::testing::NamedParts parts = vp::testing::one_box();
  ViewsRig rig;
  std::shared_ptr<tarnel_fe::engine::design::DesignDoc> engine;

  DesignTab() { engine = vp::canvas_testing::open_shown_design(rig.app, parts.part, parts.scene); }
};

TEST(DesignView, WithoutARenderStateTheScenePainterDrawsTheDesignsBodies) {
  DesignTab t;
  t.rig.frame();
  const auto s = t.rig.view().scene;
  ASSERT_TRUE(s);
  ASSERT_EQ(s->geos.size(), 1u);
  ASSERT_TRUE(s->geos[0]);
  const vp::scene::Box box = s->box();
  EXPECT_EQ(box, (vp::scene::Box{{0, 0, 0}, {10, 20, 30}}));
  // A design without features shows the standard planes automatically.
  EXPECT_EQ(s->planes.size(), 3u);
  // The same shown scene is not converted again; a new one is.
  t.rig.frame();
  EXPECT_EQ(t.rig.view().scene, s);
  t.engine->scene = std::make_shared<const ombric_core::scene::Scene>(*t.parts.scene);
  t.rig.frame();
  EXPECT_NE(t.rig.view().scene, s);

  // Normal to and the pivot's fallback read the design's own picks.
  t.rig.doc().selection = {t.parts.face(0, {0, 0, 1})};
  t.rig.ask(nav::ViewRequest::NormalTo{});
  t.rig.frame();
  t.rig.land();
  expect_looking(t.rig.doc().camera, {0, 0, -1}, "at the top face");
  EXPECT_NEAR(t.rig.doc().camera.target.z, 30, 1e-3);
  t.rig.doc().camera.target = {-5, 0, 30};
  t.rig.press_middle(5, 590);
  ASSERT_TRUE(t.rig.view().orbit.pivot);
  EXPECT_NEAR(t.rig.view().orbit.pivot->x, 5, 1e-3);
  EXPECT_NEAR(t.rig.view().orbit.pivot->y, 10, 1e-3);
  EXPECT_NEAR(t.rig.view().orbit.pivot->z, 30, 1e-3);
}

bool all_on_screen(const nav::Camera& c, const nav::Box3f& b) {
  const auto pts = corners_on_screen(c, b);
  return std::all_of(pts.begin(), pts.end(), [](const vp::renderer::V2& p) {
    return p[0] >= VIEWS_RECT.x0 && p[0] <= VIEWS_RECT.x1 && p[1] >= VIEWS_RECT.y0 && p[1] <= VIEWS_RECT.y1;
  });
}

TEST(DesignView, TheFitTakesInTheDesignsPreview) {
  const nav::Box3f part{{0, 0, 0}, {10, 20, 30}}, added{{300, 0, 0}, {310, 10, 10}};
  DesignTab plain;
  plain.rig.frame();
  EXPECT_TRUE(all_on_screen(plain.rig.doc().camera, part));
  EXPECT_FALSE(all_on_screen(plain.rig.doc().camera, added));

  DesignTab t;
  auto change = std::make_shared<ombric_core::preview::Change>();
  change->added = *vp::testing::NamedParts({{{300, 0, 0}, {310, 10, 10}}}).scene;
  t.engine->shown = tarnel_fe::engine::design::Shown{change, {}};
  t.rig.frame();
  EXPECT_TRUE(all_on_screen(t.rig.doc().camera, part));
  EXPECT_TRUE(all_on_screen(t.rig.doc().camera, added));
}

TEST(DesignView, APreviewGrowingOutOfViewFitsOnceAndTheViewFliesBackWhenItEnds) {
  const nav::Box3f part{{0, 0, 0}, {10, 20, 30}}, added{{300, 0, 0}, {310, 10, 10}};
  DesignTab t;
  t.rig.frame();
  t.rig.land();
  const nav::Camera before = t.rig.doc().camera;
  auto change = std::make_shared<ombric_core::preview::Change>();
  change->added = *vp::testing::NamedParts({{{300, 0, 0}, {310, 10, 10}}}).scene;
  t.engine->shown = tarnel_fe::engine::design::Shown{change, {}};
  t.rig.frame();
  ASSERT_TRUE(t.rig.view().flight);
  t.rig.land();
  EXPECT_TRUE(all_on_screen(t.rig.doc().camera, added));
  EXPECT_TRUE(all_on_screen(t.rig.doc().camera, part));
  // Once: the same preview in later frames asks for nothing more.
  const nav::Camera fitted = t.rig.doc().camera;
  t.rig.frame();
  t.rig.frame();
  EXPECT_FALSE(t.rig.view().flight);
  EXPECT_EQ(t.rig.doc().camera, fitted);
  EXPECT_FALSE(t.rig.view().user_moved);
  // The edit ends: back to where the view was.
  t.engine->shown.reset();
  t.rig.frame();
  ASSERT_TRUE(t.rig.view().flight);
  t.rig.land();
  EXPECT_EQ(t.rig.doc().camera, before);

  // Moved by the user meanwhile, the view stays where the user put it.
  DesignTab moved;
  moved.rig.frame();
  moved.rig.land();
  moved.engine->shown = tarnel_fe::engine::design::Shown{change, {}};
  moved.rig.frame();
  moved.rig.land();
  moved.rig.ask(nav::ViewRequest::Turn{20, 0});
  moved.rig.frame();
  moved.rig.land();
  const nav::Camera placed = moved.rig.doc().camera;
  moved.engine->shown.reset();
  moved.rig.frame();
  EXPECT_FALSE(moved.rig.view().flight);
  EXPECT_EQ(moved.rig.doc().camera, placed);
}

TEST(DesignView, SketchModeLooksAlongThePlaneAndLeavingFliesBackUnlessTheViewMoved) {
  for (const bool move : {false, true}) {
    ViewsRig rig(true);
    rig.frame();
    rig.land();
    const nav::Camera before = rig.doc().camera;
    rig.doc().mode = tarnel_fe::state::document::Mode::Sketch;
    rig.doc().sketch_plane = tarnel_fe::state::document::SketchPlane::reference(vp::scene::RefPlane::Front);
    rig.frame();
    rig.land();
    // The Front plane's normal: looking along +Y.
    expect_looking(rig.doc().camera, {0, 1, 0}, "sketching on Front");
    EXPECT_FALSE(rig.view().user_moved);
    if (move) {
      rig.keys.events.push_back(tarnel_fe::keys::Event::press(tarnel_fe::keys::Key::Left));
      rig.frame();
      rig.land();
    }
    const nav::Camera sketched = rig.doc().camera;
    rig.doc().mode = tarnel_fe::state::document::Mode::Part;
    rig.frame();
    rig.land();
    if (move) {
      EXPECT_EQ(rig.doc().camera, sketched);
    } else {
      EXPECT_EQ(rig.doc().camera, before);
    }
  }
}

TEST(DesignView, WithARenderStateTheGpuDrawsItAndALeftDragBoxSelects) {
  DesignTab t;
  vp::gpu::View cache;
  vp::testing::SpyPanel panel;
  vp::GpuState state{cache, panel, ombric_render::gltest::device()};
  t.rig.gpu = &state;
  t.rig.frame();
  ASSERT_EQ(panel.images.size(), 1u);
  EXPECT_EQ(panel.images[0].rect, VIEWS_RECT);
  // The viewport scene holds the planes about the design's box only; the content still fits.
  ASSERT_TRUE(t.rig.view().scene);
  EXPECT_TRUE(t.rig.view().scene->geos.empty());
  for (const auto& p : corners_on_screen(t.rig.doc().camera, {{0, 0, 0}, {10, 20, 30}})) {
    EXPECT_GE(p[0], 0);
    EXPECT_LE(p[0], VIEWS_RECT.x1);
  }
  t.rig.input.hovered = true;
  t.rig.input.pointer = std::array<float, 2>{100, 100};
  t.rig.input.down[0] = t.rig.input.pressed[0] = true;
  t.rig.frame();
  EXPECT_EQ(t.rig.view().gesture, vp::Gesture::Box);
  EXPECT_EQ(panel.images.size(), 2u);
}

// Frames as a window's loop draws them, each `dts[k % size]` after the one before, until one asks no repaint
// (where the loop waits for input); the camera the last of them painted, which is the one it started with.
nav::Camera painted_at_rest(vp::canvas_testing::CanvasRig& rig, const Rect& rect, const std::vector<float>& dts) {
  nav::Camera painted = rig.doc().camera;
  for (std::size_t k = 0; k < 400; ++k) {
    painted = rig.doc().camera;
    if (!rig.frame(rect, dts[k % dts.size()])) return painted;
  }
  ADD_FAILURE() << "the frames never come to rest";
  return painted;
}

bool same_framing(nav::Camera a, nav::Camera b) {
  a.request.reset();
  b.request.reset();
  return a == b;
}

// A slow or uneven machine draws a flight in a few frames, the last sample well short of the end: the frame
// that lands it asks for one more, so the picture at rest is the flight's end without further input.
TEST(FlightsLand, ThePictureAtRestIsTheFlightsEndWhateverTheFrameTimes) {
  const std::vector<std::vector<float>> timings = {
      {1.0f / 60}, {0.05f}, {0.13f}, {0.3f}, {0.11f, 0.37f, 0.02f}, {0.004f, 0.26f}, {2.0f}};
  enum class Start { StandardView, SketchPlane, SheetFit };
  for (const Start start : {Start::StandardView, Start::SketchPlane, Start::SheetFit}) {
    for (const auto& dts : timings) {
      const std::string what = "start " + std::to_string(static_cast<int>(start)) + ", first step " +
                               std::to_string(dts[0]);
      ViewsRig rig(true);
      if (start == Start::SheetFit) {
        rig.doc().model.sheet = tarnel_fe::model::Sheet{{}, {}, {}, {297, 210}};
        rig.frame();
        // Off the paper's fit, then fitted again by a flight.
        rig.doc().camera.target.x += 80;
        rig.doc().camera.height *= 3;
        rig.ask(nav::ViewRequest::Fit{});
      } else if (start == Start::SketchPlane) {
        rig.frame();
        rig.land();
        rig.doc().mode = tarnel_fe::state::document::Mode::Sketch;
        rig.doc().sketch_plane = tarnel_fe::state::document::SketchPlane::reference(vp::scene::RefPlane::Front);
      } else {
        rig.frame();
        rig.ask(nav::ViewRequest::Standard{nav::StandardView::Top});
      }
      ASSERT_TRUE(rig.frame(0.0f)) << what;
      ASSERT_TRUE(rig.view().flight) << what;
      const nav::Camera end = rig.view().flight->to;
      const nav::Camera painted = painted_at_rest(rig, VIEWS_RECT, dts);
      EXPECT_FALSE(rig.view().flight) << what;
      EXPECT_TRUE(same_framing(rig.doc().camera, end)) << what;
      EXPECT_TRUE(same_framing(painted, end))
          << what << ": at rest the picture shows elevation " << painted.elevation << ", height " << painted.height
          << " where the flight ends at " << end.elevation << ", " << end.height;
    }
  }
}

}  // namespace views_test
