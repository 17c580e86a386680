// The 3D frame in process: the free area, automatic fitting as content appears and the canvas resizes,
// navigation from fed pointer and wheel input, pending requests, planes in sketch mode, and the learning
// record.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/canvas_rig.hpp"
#include "support/painter_fixture.hpp"
#include "tarnel_fe/model/motor_mount.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/viewport/sheet.hpp"
#include "tarnel_fe/viewport/frame.hpp"

namespace frame_test {

namespace vp = tarnel_fe::viewport;
namespace nav = tarnel_fe::viewport::nav;
using tarnel_fe::layout::Rect;

// Only the picked-up geometry matters here: expected_fit builds its scene from this same model, so
// a test that compares with it must load this one into the rig.
tarnel_fe::model::Model cube_model() { return vp::painter_testing::block_model(); }

// A rig started on this has nothing to fit, which lets a test make content appear later by
// replacing the model between two frames.
tarnel_fe::model::Model empty_model() {
  return tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {},
                                       tarnel_fe::model::build_nothing);
}

using FrameRig = vp::canvas_testing::CanvasRig;

// Works out the fit independently of the frame: it takes the cube's bounds, the canvas size and
// the free area without a card, and keeps the angles of the camera passed in. The extra home
// factor applies only when both angles equal the home values exactly; any other view gets a margin
// of 1. It holds only for a rig showing cube_model() with no card open.
nav::Camera expected_fit(const nav::Camera& c, const Rect& rect) {
  const vp::scene::Scene s = vp::scene::Scene::build(cube_model(), false);
  const vp::scene::Box b = s.reach();
  const float margin = c.azimuth == nav::HOME_AZIMUTH && c.elevation == nav::HOME_ELEVATION ? nav::HOME_FACTOR : 1;
  return nav::Camera::framed(c, {{b.min[0], b.min[1], b.min[2]}, {b.max[0], b.max[1], b.max[2]}}, rect.width(),
                             rect.height(), vp::reserved_of(vp::free_area(rect, std::nullopt)), c.azimuth,
                             c.elevation, margin);
}

// The rows sit on both sides of the width steps: 599 and 600 differ in all three values, while the
// third value is 132 at 719 and 0 at 1000 unless a card hides part of the canvas.
TEST(ViewFrame, FreeAreaByCanvasWidthAndCard) {
  struct FreeRow {
    float width;
    std::optional<vp::CardRegion> card;
    vp::FreeArea want;
  };
  // The third value with a card is the strip from the card's left edge to the canvas's right edge.
  // A region from 700 to 1000 is 300 wide, so the kind 1 card is min(288, 300 - 60) = 240 wide and
  // hides 240 + 12 = 252. For kind 0 the card starts at 712, which leaves 1000 - 712 = 288 hidden.
  // A region only 20 wide would give a negative card width; it counts as zero, so just the 12 of
  // inset remains.
  const std::vector<FreeRow> rows = {
      {599, std::nullopt, {153, 132, 96}},
      {600, std::nullopt, {157, 168, 132}},
      {719, std::nullopt, {157, 168, 132}},
      {1000, std::nullopt, {157, 168, 0}},
      // The card of kind 1: 288 wide at most, the region's width less 60, 12 inside its right edge.
      {1000, vp::CardRegion{600, 1000, 1}, {157, 168, 300}},
      {1000, vp::CardRegion{700, 1000, 1}, {157, 168, 252}},
      // Kind 4 is 320 wide; a narrow region gives its width less 60.
      {1000, vp::CardRegion{600, 1000, 4}, {157, 168, 332}},
      {1000, vp::CardRegion{800, 1000, 4}, {157, 168, 152}},
      // Kind 0 lies 12 right of the region's left edge; a region right of the canvas hides nothing.
      {1000, vp::CardRegion{700, 1000, 0}, {157, 168, 288}},
      {1000, vp::CardRegion{1100, 1400, 2}, {157, 168, 0}},
      {1000, vp::CardRegion{980, 1000, 2}, {157, 168, 12}},
  };
  for (const FreeRow& r : rows) {
    // A row without a card prints -1 as its left edge, so a failure names the row either way.
    EXPECT_EQ(vp::free_area({0, 0, r.width, 700}, r.card), r.want) << r.width << " card " << (r.card ? r.card->left : -1);
  }
}

TEST(ViewFrame, ContentAppearingFitsOnceAndResizesRefitUntilTheUserOrbits) {
  FrameRig rig(empty_model());
  const Rect rect{0, 0, 900, 600};
  // This frame runs on the empty model first, so the cube in the next one counts as content that
  // has just appeared.
  rig.frame(rect);
  const nav::Camera empty_view = rig.doc().camera;

  rig.doc().model = cube_model();
  rig.frame(rect);
  EXPECT_EQ(rig.doc().camera, expected_fit(empty_view, rect));
  EXPECT_NE(rig.doc().camera, empty_view);

  // Once: a camera set from outside stays while the content and the size do.
  rig.doc().camera.height = 3;
  // Neither size nor content differs from the frame before, so the height of 3 has to survive.
  rig.frame(rect);
  EXPECT_EQ(rig.doc().camera.height, 3);

  // A resize refits.
  const Rect wider{0, 0, 1200, 700};
  rig.frame(wider);
  // The expected value starts from the camera already refitted, so this also says that fitting
  // again at the same angles and size changes nothing.
  EXPECT_EQ(rig.doc().camera, expected_fit(rig.doc().camera, wider));
  EXPECT_NE(rig.doc().camera.height, 3);

  // After an orbit it never refits again.
  const float az = rig.doc().camera.azimuth;
  // A drag of 50 points to the right lowers the azimuth by 20, which is 0.4 per point. The
  // expected angle goes through wrap because the subtraction may leave the range in which azimuths
  // are kept.
  rig.middle_drag(wider, 50, 0);
  EXPECT_NEAR(rig.doc().camera.azimuth, nav::wrap(az - 20), 1e-3);
  EXPECT_TRUE(rig.view().user_moved);
  EXPECT_EQ(rig.view().gesture, vp::Gesture::None);
  const nav::Camera moved = rig.doc().camera;
  // The size goes back from 1200 by 700 to 900 by 600. Before the orbit such a change would refit;
  // now user_moved holds the camera still.
  rig.frame(rect);
  EXPECT_EQ(rig.doc().camera, moved);
}

TEST(ViewFrame, ACameraRestoredFromTheViewRecordIsNotRefitted) {
  FrameRig rig(empty_model());
  const Rect rect{0, 0, 900, 600};
  rig.doc().camera.height = 3;
  // This flag must be set before the content appears. Without it the next frame would fit the cube
  // and overwrite the height of 3, as in the test above.
  rig.doc().camera_placed = true;
  rig.doc().model = cube_model();
  rig.frame(rect);
  EXPECT_EQ(rig.doc().camera.height, 3);
  // Nor on a resize.
  rig.frame({0, 0, 1200, 700});
  EXPECT_EQ(rig.doc().camera.height, 3);
}

TEST(ViewFrame, PendingRequestsAreAppliedAndClearedInTheSameFrame) {
  FrameRig rig(cube_model());
  const Rect rect{0, 0, 800, 600};
  rig.frame(rect);
  const nav::Camera fit = rig.doc().camera;
  // Requests can wait in two places, on the camera and on the document. Both are filled before one
  // frame, which has to serve both and empty both, or a request would be applied again in the next
  // frame.
  rig.doc().camera.request = nav::ViewRequest{nav::ViewRequest::Zoom{2}};
  rig.doc().view_request = nav::ViewRequest{nav::ViewRequest::Projection{}};
  rig.frame(rect);
  EXPECT_FLOAT_EQ(rig.doc().camera.height, fit.height / 2);
  EXPECT_EQ(rig.doc().camera.orthographic, !fit.orthographic);
  EXPECT_FALSE(rig.doc().camera.request);
  EXPECT_FALSE(rig.doc().view_request);
  EXPECT_TRUE(rig.view().user_moved);
  // The zoom was at once and left no history; Previous goes back to the projection before.
  ASSERT_EQ(rig.view().history.size(), 1u);
  // The view kept in the history already has half the fitted height, so going back undoes the
  // projection and leaves the zoom in place.
  rig.doc().camera.request = nav::ViewRequest{nav::ViewRequest::Previous{}};
  rig.frame(rect);
  // The frame before takes up the request; this one, with its long time step, brings the change to
  // its end before the values are compared.
  rig.frame(rect, 1.0f);
  EXPECT_FLOAT_EQ(rig.doc().camera.height, fit.height / 2);
  EXPECT_EQ(rig.doc().camera.orthographic, fit.orthographic);
  EXPECT_TRUE(rig.view().history.empty());
}

TEST(ViewFrame, AZeroAreaCanvasDoesNothing) {
  FrameRig rig(cube_model());
  const nav::Camera before = rig.doc().camera;
  rig.doc().camera.request = nav::ViewRequest{nav::ViewRequest::Zoom{2}};
  // The third rectangle has its right edge left of its left edge, a width of 5 - 10 = -5, so a
  // test for a width of exactly zero would not be enough.
  for (const Rect& r : {Rect{0, 0, 0, 600}, Rect{0, 0, 800, 0}, Rect{10, 10, 5, 600}}) {
    rig.frame(r);
    EXPECT_EQ(rig.doc().camera.height, before.height);
    // The request stays pending rather than being dropped, so it is still there for a frame that
    // has an area. Scene and size stay unset too, so no size is remembered from a canvas that
    // could not be drawn.
    EXPECT_TRUE(rig.doc().camera.request);
    EXPECT_FALSE(rig.view().scene);
    EXPECT_FALSE(rig.view().size);
  }
}

TEST(ViewFrame, PlanesFollowTheSettingAndSketchModeHidesThem) {
  FrameRig rig(cube_model());
  const Rect rect{0, 0, 800, 600};
  rig.doc().camera.plane_mode = tarnel_fe::viewport::nav::PlaneMode::On;
  // Each bit stands for the plane whose kind has that number: bit 1 set hides kind 1 and leaves
  // kinds 0 and 2.
  rig.doc().camera.hidden_planes = 0b010;  // Front hidden
  rig.frame(rect);
  ASSERT_TRUE(rig.view().scene);
  std::vector<int> kinds;
  for (const auto& p : rig.view().scene->planes) kinds.push_back(static_cast<int>(p.kind));
  EXPECT_EQ(kinds, (std::vector<int>{0, 2}));
  // The plane setting is still On here, so only the mode can empty the list. The next step goes
  // back to Part with the setting Off, to check the other cause by itself.
  rig.doc().mode = tarnel_fe::state::document::Mode::Sketch;
  rig.frame(rect);
  EXPECT_TRUE(rig.view().scene->planes.empty());
  rig.doc().mode = tarnel_fe::state::document::Mode::Part;
  rig.doc().camera.plane_mode = tarnel_fe::viewport::nav::PlaneMode::Off;
  rig.frame(rect);
  EXPECT_TRUE(rig.view().scene->planes.empty());
  // The same model and planes reuse the cached scene.
  const auto cached = rig.view().scene;
  rig.frame(rect);
  EXPECT_EQ(rig.view().scene, cached);
}

TEST(ViewFrame, WheelOverTheCanvasZoomsAndTheLearningRecordFollows) {
  FrameRig rig(cube_model());
  const Rect rect{100, 50, 900, 650};
  rig.frame(rect);
  // Drawing a frame without input must leave the learning record as it was created.
  EXPECT_EQ(rig.memory.learning, vp::start::Learning{});
  const float h = rig.doc().camera.height;

  // Not hovered: the wheel is not the canvas's.
  rig.input.wheels = {{vp::WheelUnit::Line, 0, 1, {}}};
  rig.frame(rect);
  EXPECT_EQ(rig.doc().camera.height, h);

  rig.input.hovered = true;
  // This is the centre of the canvas: (100 + 900) / 2 = 500 and (50 + 650) / 2 = 350.
  rig.input.pointer = std::array<float, 2>{500, 350};
  rig.input.wheels = {{vp::WheelUnit::Line, 0, 3, {}}};
  rig.frame(rect);
  // Each notch divides the height by 1.15, so three divide it by about 1.52. The tolerance is
  // scaled by h to stay relative to the size of the view.
  EXPECT_NEAR(rig.doc().camera.height, h / std::pow(1.15f, 3.0f), 1e-4 * h);
  EXPECT_TRUE(rig.memory.learning.mouse);

  // A point scroll means a trackpad; a line wheel after it a mouse again.
  rig.input.wheels = {{vp::WheelUnit::Point, 0, 4, {}}};
  rig.frame(rect);
  EXPECT_FALSE(rig.memory.learning.mouse);
  rig.input.wheels = {{vp::WheelUnit::Line, 0, -1, {}}};
  rig.frame(rect);
  EXPECT_TRUE(rig.memory.learning.mouse);

  // Ten orbit frames at 1/60 s add about 0.167 s of orbit practice, and nothing else.
  FrameRig orbit(cube_model());
  // A rig of its own gives a learning record that no wheel step has touched.
  orbit.frame(rect);
  orbit.middle_drag(rect, 100, 0, 10);
  EXPECT_NEAR(orbit.memory.learning.practice[0], 10.0f / 60, 1e-5);
  EXPECT_EQ(orbit.memory.learning.practice[1], 0);
  EXPECT_EQ(orbit.memory.learning.practice[2], 0);
  EXPECT_TRUE(orbit.memory.learning.mouse);
}

// The paper point under a screen point of the sheet.
std::array<float, 2> paper_at(const nav::Camera& c, const Rect& r, float x, float y) {
  // k is the number of screen points per paper unit.
  const float k = r.height() / c.height;
  // The camera's target lies at the centre of the canvas. Screen y grows downwards and paper y
  // upwards, hence the minus: in a canvas centred on (700, 450), the pointer at (333, 222) is 367
  // / k left of the target and 228 / k above it.
  return {c.target.x + (x - (r.x0 + r.x1) / 2) / k, c.target.y - (y - (r.y0 + r.y1) / 2) / k};
}

// A result of 1 means the paper is shown at true size.
float zoom_of(const nav::Camera& c, const Rect& r) { return r.height() / c.height / vp::SHEET_TRUE_SIZE; }

TEST(SheetFrame, ANewSheetFitsTheWholePaperAndResizesRefitUntilMoved) {
  FrameRig rig(tarnel_fe::model::motor_mount::model());
  ASSERT_TRUE(rig.doc().model.sheet);
  const auto paper = rig.doc().model.sheet->paper;
  const Rect rect{0, 0, 1000, 700};
  rig.frame(rect);
  // This is a reference, so c follows the rig's camera through later frames. The checks that use
  // it come before the resize.
  const nav::Camera& c = rig.doc().camera;
  const float s = 700 / c.height;
  // The paper may fill 94 % of the width, or 94 % of the height left after 104 points are set
  // aside; the tighter of the two decides the scale.
  EXPECT_FLOAT_EQ(s, std::min(0.94f * 1000 / paper[0], 0.94f * (700 - 104) / paper[1]));
  EXPECT_FLOAT_EQ(c.target.x, paper[0] / 2);
  EXPECT_FLOAT_EQ(c.target.y, paper[1] / 2);
  EXPECT_TRUE(rig.view().sheet_fitted);
  // A tiny canvas keeps at least 28 points of height for the fit.
  EXPECT_FLOAT_EQ(700 / vp::sheet_fit(c, 1000, 700, {0, 0, 10, 10}).height, std::min(94.0f, 0.94f * 596 / 10));
  // At a canvas height of 100, 100 - 104 would be negative, so 28 is used instead and the scale is
  // 0.94 * 28 / 10 = 2.632. At 700 the remaining 596 points give 56.02, below the 94 that the
  // width allows.
  EXPECT_FLOAT_EQ(100 / vp::sheet_fit(c, 1000, 100, {0, 0, 10, 10}).height, 0.94f * 28 / 10);

  const Rect taller{0, 0, 1000, 900};
  rig.frame(taller);
  EXPECT_FLOAT_EQ(900 / rig.doc().camera.height,
                  std::min(0.94f * 1000 / paper[0], 0.94f * (900 - 104) / paper[1]));
  // A wheel pan is a move: the next resize keeps the view.
  rig.input.hovered = true;
  // On a sheet a scroll in points pans, whereas a wheel in lines zooms.
  rig.input.wheels = {{vp::WheelUnit::Point, 10, 0, {}}};
  rig.frame(taller);
  const nav::Camera panned = rig.doc().camera;
  EXPECT_TRUE(rig.view().user_moved);
  rig.frame(rect);
  // An unchanged target also shows that the earlier wheel event was not applied a second time in
  // this frame.
  EXPECT_EQ(rig.doc().camera.height, panned.height);
  EXPECT_EQ(rig.doc().camera.target, panned.target);
}

TEST(SheetFrame, ZoomKeepsThePaperPointUnderThePointerWithinTheLimits) {
  FrameRig rig(tarnel_fe::model::motor_mount::model());
  const Rect rect{200, 50, 1200, 850};
  rig.frame(rect);
  rig.input.hovered = true;
  // The pointer is well away from the canvas centre (700, 450). At the centre the target itself
  // would be the fixed point, and a zoom that ignored the pointer would pass.
  rig.input.pointer = std::array<float, 2>{333, 222};
  const auto under = paper_at(rig.doc().camera, rect, 333, 222);
  const float z0 = zoom_of(rig.doc().camera, rect);
  rig.input.wheels = {{vp::WheelUnit::Line, 0, 2, {}}};
  rig.frame(rect);
  EXPECT_NEAR(zoom_of(rig.doc().camera, rect), z0 * 1.15f * 1.15f, 1e-4);
  auto now = paper_at(rig.doc().camera, rect, 333, 222);
  EXPECT_NEAR(now[0], under[0], 1e-3);
  EXPECT_NEAR(now[1], under[1], 1e-3);
  // Far in and far out stop at 8 and 0.1 times true size, still about the same point.
  for (const float notches : {60.0f, -90.0f}) {
    // Sixty notches would multiply the zoom by more than 4000, and ninety back would shrink it far
    // below 0.1, so both runs are certain to hit a limit.
    rig.input.wheels = {{vp::WheelUnit::Line, 0, notches, {}}};
    rig.frame(rect);
    EXPECT_NEAR(zoom_of(rig.doc().camera, rect), notches > 0 ? 8.0f : 0.1f, 1e-4);
    // The comparison is still with the point taken before the first zoom, so drift from the
    // earlier zooms would add up here.
    now = paper_at(rig.doc().camera, rect, 333, 222);
    EXPECT_NEAR(now[0], under[0], 1e-2);
    EXPECT_NEAR(now[1], under[1], 1e-2);
  }
  // ⌃ and ⌘ wheels are left alone; a pinch zooms.
  const nav::Camera before = rig.doc().camera;
  rig.input.wheels = {{vp::WheelUnit::Line, 0, 3, {.ctrl = true}}, {vp::WheelUnit::Point, 5, 5, {.cmd = true}}};
  rig.frame(rect);
  EXPECT_EQ(rig.doc().camera, before);
  // The zoom was left at its lower limit of 0.1 by the loop, so a pinch by 2 gives 0.2.
  rig.input.zoom_factor = 2;
  rig.frame(rect);
  EXPECT_NEAR(zoom_of(rig.doc().camera, rect), 0.2f, 1e-5);
}

TEST(SheetFrame, ArrowsPanATenthOfTheSmallerSideOncePerKey) {
  using tarnel_fe::keys::Event;
  using tarnel_fe::keys::Key;
  FrameRig rig(tarnel_fe::model::motor_mount::model());
  const Rect rect{0, 0, 1000, 600};
  rig.frame(rect);
  const nav::Camera start = rig.doc().camera;
  // A tenth of the smaller side, 600, is 60 screen points; dividing by the points per paper unit
  // turns that into paper units.
  const float step = 60 / (600 / start.height);
  // Of these five events only the first Right and the Up with shift may move the view, one step
  // each. The repeated Right and the arrows with command or control add nothing.
  rig.keys.events = {Event::press(Key::Right), Event::press(Key::Right, {}, true), Event::press(Key::Up, {.shift = true}),
                     Event::press(Key::Left, {.cmd = true, .command = true}), Event::press(Key::Down, {.ctrl = true})};
  rig.frame(rect);
  EXPECT_NEAR(rig.doc().camera.target.x, start.target.x + step, 1e-4);
  EXPECT_NEAR(rig.doc().camera.target.y, start.target.y + step, 1e-4);
  EXPECT_TRUE(rig.view().user_moved);
  // Not while a widget holds the keyboard.
  const nav::Camera moved = rig.doc().camera;
  rig.input.keyboard_taken = true;
  rig.keys.events = {Event::press(Key::Left)};
  rig.frame(rect);
  EXPECT_EQ(rig.doc().camera.target, moved.target);
  // The event stays unused, so the widget that holds the keyboard can still take it.
  EXPECT_FALSE(rig.keys.events[0].used);
}

TEST(SheetFrame, ClicksSelectToggleOrClearAndRequestsFlyBackToThePaper) {
  namespace ac = tarnel_fe::state::action;
  FrameRig rig(tarnel_fe::model::motor_mount::model());
  const Rect rect{0, 0, 1000, 700};
  rig.frame(rect);
  const auto& sheet = *rig.doc().model.sheet;
  ASSERT_FALSE(sheet.views.empty());
  const auto b = vp::sheet::view_bounds(sheet.views[0]);
  // This is a copy, so it keeps the first fit for the comparisons at the end of the test.
  const nav::Camera c = rig.doc().camera;
  const float k = 700 / c.height;
  // The inverse of paper_at: the middle of the first view's bounds becomes a screen point,
  // measured from the canvas centre (500, 350), with y turned over.
  const float sx = 500 + ((b.x0 + b.x1) / 2 - c.target.x) * k, sy = 350 - ((b.y0 + b.y1) / 2 - c.target.y) * k;
  rig.input.hovered = true;
  rig.input.pointer = std::array<float, 2>{sx, sy};
  rig.input.clicked = true;
  rig.frame(rect);
  ASSERT_TRUE(rig.hovered);
  // The hovered item carries a feature's id, used here as an index into the model's features. The
  // sheet view and its feature are matched by name.
  const auto& f = rig.doc().model.features[std::get<ombric_core::selection::item::Item::Feature>(rig.hovered->value).id];
  EXPECT_EQ(f.name, sheet.views[0].name);
  ASSERT_EQ(rig.app.queue.size(), 1u);
  EXPECT_TRUE(ac::holds_alternative<ac::Select>(rig.app.queue[0]));
  rig.input.clicked = true;
  rig.input.mods.shift = true;
  rig.frame(rect);
  // The queue is not emptied between frames, so the newest action is read from its end.
  EXPECT_TRUE(ac::holds_alternative<ac::ToggleSelect>(rig.app.queue.back()));
  // Shift is released first, so that the click beside the views is a plain one.
  rig.input.mods = {};
  rig.input.pointer = std::array<float, 2>{2, 2};
  rig.input.clicked = true;
  rig.frame(rect);
  EXPECT_FALSE(rig.hovered);
  EXPECT_TRUE(ac::holds_alternative<ac::ClearSelection>(rig.app.queue.back()));

  // A request other than a zoom flies back to the whole paper.
  rig.input.wheels = {{vp::WheelUnit::Line, 0, 4, {}}};
  // The zoom moves the camera off the fit, which gives the flight a distance to cover.
  rig.frame(rect);
  rig.doc().camera.request = nav::ViewRequest{nav::ViewRequest::Fit{}};
  rig.frame(rect);
  ASSERT_TRUE(rig.view().flight);
  // The request is cleared as soon as the flight starts, not when it lands.
  EXPECT_FALSE(rig.doc().camera.request);
  // Thirty frames at 1/60 s are half a second, within which the flight has to end.
  for (int i = 0; i < 30; ++i) rig.frame(rect);
  EXPECT_FALSE(rig.view().flight);
  EXPECT_FLOAT_EQ(rig.doc().camera.height, c.height);
  EXPECT_FLOAT_EQ(rig.doc().camera.target.x, c.target.x);
}

}  // namespace frame_test
