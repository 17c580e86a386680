// Reference pictures in the editor: their corners for drawing and calibrating one to a typed length.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/editor/pictures.hpp"
#include "sketch_support.hpp"

namespace ombric_sketch::editor {
namespace {

using model::Sketch;
using model::Vec2;
using pictures::PictureView;
using testing::must;

// The tolerance suits expected corners written to five decimals: 114.95191 stands for about
// 114.951905, an error just under 5e-6.
void picture_expect_near(Vec2 got, Vec2 want, const std::string& why) {
  EXPECT_NEAR(got.x, want.x, 1e-5) << why;
  EXPECT_NEAR(got.y, want.y, 1e-5) << why;
}

TEST(EditorPictureViews, CornersFollowWidthAngleAndPixelAspect) {
  Editor e = Editor::new_();
  const std::uint64_t flat = must(e.sketch.add_picture("scan.png", 400, 300, 0, 0, 100));
  const std::uint64_t turned = must(e.sketch.add_picture("plan.png", 400, 300, 0, 0, 100));
  // These properties are set directly on the stored picture, since add_picture is given only the
  // asset, pixel size, origin and width.
  e.sketch.pictures.get_mut(turned)->angle = std::numbers::pi / 6;
  e.sketch.pictures.get_mut(turned)->opacity = 0.25;
  e.sketch.pictures.get_mut(turned)->locked = true;
  // Missing pictures are matched by asset name, so only the picture using this name may be
  // flagged.
  e.missing_pictures = {"plan.png"};
  const std::vector<PictureView> views = e.pictures();
  ASSERT_EQ(views.size(), 2u);
  struct PictureCornersRow {
    std::uint64_t id;
    std::array<Vec2, 4> corners;
  };
  // The height follows from the pixels: 100 · 300 / 400 = 75. Turned by 30°, the width side ends
  // at (86.60254, 50) and the height side at (-37.5, 64.95191). The far corner is their sum,
  // (49.10254, 114.95191).
  const std::vector<PictureCornersRow> rows = {
      {flat, {Vec2{0, 0}, {100, 0}, {100, 75}, {0, 75}}},
      {turned, {Vec2{0, 0}, {86.60254, 50}, {49.10254, 114.95191}, {-37.5, 64.95191}}},
  };
  for (std::size_t k = 0; k < rows.size(); ++k) {
    EXPECT_EQ(views[k].id, rows[k].id) << "id order";
    for (std::size_t c = 0; c < 4; ++c) picture_expect_near(views[k].corners[c], rows[k].corners[c], std::to_string(c));
  }
  const PictureView& plain = views[0];
  EXPECT_EQ(plain.asset, "scan.png");
  // Compared with the stored value and not a number, so the test does not depend on the default
  // opacity.
  EXPECT_EQ(plain.opacity, e.sketch.pictures[flat].opacity);
  EXPECT_FALSE(plain.locked);
  EXPECT_FALSE(plain.missing);
  const PictureView& marked = views[1];
  EXPECT_EQ(marked.asset, "plan.png");
  EXPECT_EQ(marked.opacity, 0.25);
  EXPECT_TRUE(marked.locked);
  EXPECT_TRUE(marked.missing);
}

// Whatever the placement, the corners are a rectangle of the picture's width and aspect, counter-clockwise
// from its origin, and the picture covers exactly the positions inside it.
TEST(EditorPictureViews, CornersBoundWhatThePictureCovers) {
  std::mt19937_64 rng(216);
  // Angles up to 7 radians exceed a full turn in both directions, so unreduced angles are covered
  // too. Fractions stay within 0.02 and 0.98 to keep the probed positions off the edges, where
  // rounding could decide the answer.
  std::uniform_real_distribution<double> place(-100, 100), size(1, 200), turn(-7, 7), unit(0.02, 0.98);
  std::uniform_int_distribution<std::uint32_t> pixels(1, 4000);
  for (int k = 0; k < 100; ++k) {
    Editor e = Editor::new_();
    const std::uint32_t pw = pixels(rng), ph = pixels(rng);
    const double width = size(rng);
    // C++ does not fix which of the two origin arguments draws from the generator first. Both use
    // the same range, so a different order merely swaps x and y.
    const std::uint64_t id = must(e.sketch.add_picture("p", pw, ph, place(rng), place(rng), width));
    e.sketch.pictures.get_mut(id)->angle = turn(rng);
    // The array is copied, so it does not depend on how long the list of views lives.
    const auto c = e.pictures().front().corners;
    const Vec2 along = c[1] - c[0], up = c[3] - c[0];
    // The product with the width is formed first, in floating point, so the pixel counts are never
    // divided as integers.
    const double height = width * ph / pw;
    EXPECT_NEAR(along.length(), width, 1e-9 * width);
    EXPECT_NEAR(up.length(), height, 1e-9 * width);
    // A dot product grows with the square of the lengths, so its tolerance scales with the width
    // squared, while the length checks scale with the width.
    EXPECT_NEAR(along.dot(up), 0.0, 1e-9 * width * width);
    EXPECT_GT(along.cross(up), 0.0) << "counter-clockwise";
    picture_expect_near(c[2], c[1] + up, "the far corner");
    // A position inside, at fractions of the sides, is covered; one beyond a side is not.
    const double s = unit(rng), t = unit(rng);
    const Vec2 inside = c[0] + along * s + up * t;
    EXPECT_EQ(e.sketch.picture_at(inside.x, inside.y), id) << k;
    // The factor 1 + s lies between 1.02 and 1.98, so the position leaves through the side
    // opposite the origin while staying within the height.
    const Vec2 beyond = c[0] + along * (1.0 + s) + up * t;
    EXPECT_EQ(e.sketch.picture_at(beyond.x, beyond.y), std::nullopt) << k;
  }
}

// An editor with the CalibratePicture tool, two clicks and the typed Length.
void picture_calibration(Editor& e, Vec2 p1, Vec2 p2, std::optional<double> length) {
  // Choosing a tool drops the clicks made so far, so it has to come before the clicks are filled
  // in.
  e.set_tool(Tool::CalibratePicture);
  e.clicks = {snaps::Anchor{snaps::Anchor::Free{}, p1}, snaps::Anchor{snaps::Anchor::Free{}, p2}};
  // Without a length the typed fields are left as the tool set them, which stands for an empty
  // Length field.
  if (length) e.draw_entry.typed = {*length};
}

TEST(EditorCalibrate, ScalesThePictureAboutTheFirstClick) {
  struct CalibrateRow {
    double distance;
    Vec2 origin;
    double width;
    std::string status;
  };
  // The clicks are 50 apart, so a length of 100 scales by 2 about (0, 0): origin (10, 10) becomes
  // (20, 20) and width 40 becomes 80. A length of 12.5 scales by 0.25, giving (2.5, 2.5) and 10.
  const std::vector<CalibrateRow> rows = {
      {100, {20, 20}, 80, "Picture scaled so the points are 100 mm apart."},
      {12.5, {2.5, 2.5}, 10, "Picture scaled so the points are 12.5 mm apart."},
  };
  for (const CalibrateRow& r : rows) {
    Editor e = Editor::new_();
    const std::uint64_t id = must(e.sketch.add_picture("scan.png", 400, 300, 10, 10, 40));
    const Sketch before = e.sketch;
    // The only picture is calibrated even though the first click is off it.
    picture_calibration(e, {0, 0}, {50, 0}, r.distance);
    e.calibrate_now();
    EXPECT_EQ(e.status, r.status);
    const picture::Picture& p = e.sketch.pictures[id];
    picture_expect_near(p.origin, r.origin, r.status);
    EXPECT_NEAR(p.width, r.width, 1e-12);
    EXPECT_EQ(p.angle, 0.0);
    EXPECT_TRUE(e.clicks.empty()) << "the gesture is done";
    ASSERT_EQ(e.undo_stack.size(), 1u);
    // An undo entry is a whole sketch, so the newest one must equal the sketch as it was before
    // calibrating.
    EXPECT_EQ(e.undo_stack.back(), before);
  }
}

TEST(EditorCalibrate, TheTopmostPictureUnderTheFirstClick) {
  Editor e = Editor::new_();
  const std::uint64_t low = must(e.sketch.add_picture("a", 100, 100, 0, 0, 50));
  const std::uint64_t high = must(e.sketch.add_picture("b", 100, 100, 20, 20, 50));
  const std::uint64_t aside = must(e.sketch.add_picture("c", 100, 100, 200, 0, 50));
  const Sketch before = e.sketch;
  picture_calibration(e, {30, 30}, {40, 30}, 20);  // both a and b lie under (30, 30); b is on top
  e.calibrate_now();
  EXPECT_EQ(e.status, "Picture scaled so the points are 20 mm apart.");
  // The clicks are 10 apart and 20 was typed, a factor of 2. Width 50 becomes 100, and the origin
  // moves from (20, 20) to 30 + 2 · (20 - 30) = 10 on both axes.
  EXPECT_EQ(e.sketch.pictures[high].width, 100);
  picture_expect_near(e.sketch.pictures[high].origin, {10, 10}, "about (30, 30)");
  EXPECT_EQ(e.sketch.pictures[low], before.pictures[low]);
  EXPECT_EQ(e.sketch.pictures[aside], before.pictures[aside]);

  Editor off = Editor::new_();
  off.sketch = before;
  const std::string status = off.status;
  // With several pictures the first click has to hit one. The rule that accepts a click off the
  // picture holds when there is just one, since only then is the choice clear.
  picture_calibration(off, {150, 150}, {160, 150}, 20);
  off.calibrate_now();
  EXPECT_EQ(off.status, "Calibrate: click on a picture.");
  EXPECT_TRUE(off.clicks.empty()) << "the clicks are gone";
  EXPECT_EQ(off.sketch, before);
  EXPECT_TRUE(off.undo_stack.empty());
}

TEST(EditorCalibrate, RefusalsClearTheGestureAndKeepTheSketch) {
  struct CalibrateRefusalRow {
    Vec2 p2;
    double distance;
    bool locked;
    std::string status;
  };
  // The first three rows fail on the length: zero, negative and infinite. The fourth has a good
  // length but both clicks at the same position. The last would scale by 2 if the picture were not
  // locked.
  const std::vector<CalibrateRefusalRow> rows = {
      {{50, 0}, 0, false, "Calibration rejected: Calibrate with two distinct points and a positive distance"},
      {{50, 0}, -5, false, "Calibration rejected: Calibrate with two distinct points and a positive distance"},
      {{50, 0}, HUGE_VAL, false, "Calibration rejected: Calibrate with two distinct points and a positive distance"},
      {{0, 0}, 10, false, "Calibration rejected: Calibrate with two distinct points and a positive distance"},
      {{50, 0}, 100, true, "Calibration rejected: The picture is locked"},
  };
  for (const CalibrateRefusalRow& r : rows) {
    Editor e = Editor::new_();
    const std::uint64_t id = must(e.sketch.add_picture("scan.png", 400, 300, 10, 10, 40));
    e.sketch.pictures.get_mut(id)->locked = r.locked;
    // Taken after the lock is set, so the comparison sees only what the calibration does.
    const Sketch before = e.sketch;
    picture_calibration(e, {0, 0}, r.p2, r.distance);
    e.calibrate_now();
    EXPECT_EQ(e.status, r.status);
    EXPECT_EQ(e.sketch, before) << r.status;
    EXPECT_TRUE(e.undo_stack.empty()) << r.status;
    EXPECT_TRUE(e.clicks.empty()) << r.status;
  }
}

TEST(EditorCalibrate, NothingHappensUntilTwoClicksAndALength) {
  struct CalibrateWaitRow {
    Tool tool;
    std::size_t clicks;
    std::optional<double> length;
    const char* why;
  };
  // Each row leaves out one of the three conditions and meets the other two, so a failure points
  // at the condition that was ignored.
  const std::vector<CalibrateWaitRow> rows = {
      {Tool::CalibratePicture, 2, std::nullopt, "an empty Length field"},
      {Tool::CalibratePicture, 1, 100.0, "one click"},
      {Tool::Line, 2, 100.0, "another tool"},
  };
  for (const CalibrateWaitRow& r : rows) {
    Editor e = Editor::new_();
    (void)must(e.sketch.add_picture("scan.png", 400, 300, 0, 0, 40));
    e.set_tool(r.tool);
    e.clicks = {snaps::Anchor{snaps::Anchor::Free{}, {1, 1}}, snaps::Anchor{snaps::Anchor::Free{}, {11, 1}}};
    // Cuts the list to the row's count; with 1, only the first click remains.
    e.clicks.resize(r.clicks);
    if (r.length) e.draw_entry.typed = {*r.length};
    const Editor before = e;
    e.calibrate_now();
    // The whole editor is compared. Unlike a refusal, an incomplete gesture keeps its clicks, so
    // the user can still add what is lacking.
    EXPECT_TRUE(e == before) << r.why << ": sketch, clicks and status unchanged";
  }
}

}  // namespace
}  // namespace ombric_sketch::editor
