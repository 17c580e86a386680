// The sketch session's bridge between the 3D view and the editor: screen to plane and back, editor
// positions at the pointer's depth, pointer events, hit tests, sampled curves and typed dimensions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "ombric_core/camera.hpp"
#include "ombric_core/form.hpp"
#include "ombric_core/sketch_mode/session.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/font.hpp"

namespace sketch_pointer_test {

namespace sm = ombric_core::sketch_mode;
namespace cam = ombric_core::camera;
using C = ombric_sketch::model::Constraint;
using ombric_sketch::model::Sketch;
using ombric_sketch::model::Vec2;
using ombric_sketch::profile::Curve2;

// A session on the sketch, on the XY plane through (0, 0, 10), in a design in millimetres.
struct PointerRig {
  // Declared before the session because members are built in declaration order and the session's
  // initialiser reads this part.
  ombric_part::part::Part part = ombric_part::part::Part::new_();
  sm::SketchSession session;

  // With no argument the session opens on an empty sketch. The sketch is taken by value and moved
  // on, so a test's own copy stays usable.
  explicit PointerRig(Sketch sketch = {}) : session(open(part, std::move(sketch))) {}

  // Opens without a feature id, so the sketch belongs to no stored feature of the part. A failure
  // is recorded with EXPECT because gtest's ASSERT macros cannot be used in a function that
  // returns a value.
  static sm::SketchSession open(const ombric_part::part::Part& part, Sketch sketch) {
    using P = ombric_part::feature::Placement;
    // Sketch axes run along world x and y, so plane point (u, v) is world point (u, v, 10). The
    // tests below rely on this when they compare plane and world coordinates.
    const auto plane = *ombric_sketch::plane::SketchPlane::new_({0, 0, 10}, {0, 0, 1}, {1, 0, 0});
    auto opened = sm::SketchSession::open(part, std::nullopt, P{P::Plane{plane}}, plane, std::move(sketch));
    EXPECT_TRUE(opened.has_value());
    return std::move(*opened);
  }
};

// Looking down at the plane (or, with `tilt`, from the side and above) in a 600 × 400 view.
cam::Camera camera_over(bool perspective, double tilt = 0.0) {
  // At tilt 0 the direction is (0, 0, 1), square to the plane. A growing tilt leans it towards +x
  // and a little towards -y, which makes negative v the nearer side.
  cam::Camera c = cam::Camera::default_();
  c.set_direction({std::sin(tilt), -0.3 * std::sin(tilt), std::cos(tilt)});
  // The target lies in the sketch plane, so the middle pixel (300, 200) shows plane point (3, -2)
  // at any tilt.
  c.target = {3.0, -2.0, 10.0};
  // 80 mm over 400 pixels gives 5 pixels per millimetre at the target, and so a visible width of
  // 600 / 5 = 120 mm. Several expectations below come from these numbers.
  c.view_height = 80.0;
  c.size_px = {600.0, 400.0};
  c.orthographic = !perspective;
  return c;
}

// Projects plane points to pixels and casts them back, for both projections and three tilts. An
// error in either direction of the mapping shows up as a shifted point.
TEST(SketchPointerMapping, ScreenAndPlaneRoundTrip) {
  PointerRig rig;
  for (const bool perspective : {false, true}) {
    for (const double tilt : {0.0, 0.6, 1.2}) {
      const cam::Camera c = camera_over(perspective, tilt);
      // The last point is the camera target itself. The others lie off centre on different sides,
      // so a swapped axis or a wrong sign cannot cancel out.
      for (const Vec2 uv : {Vec2{0, 0}, Vec2{12.5, -7.25}, Vec2{-20, 15}, Vec2{3, -2}}) {
        const auto [x, y] = rig.session.to_screen(c, uv.x, uv.y);
        const auto back = rig.session.hit(c, x, y);
        // Stops here on a miss, since the next lines dereference the hit.
        ASSERT_TRUE(back.has_value()) << perspective << " " << tilt;
        EXPECT_NEAR(back->x, uv.x, 1e-7);
        EXPECT_NEAR(back->y, uv.y, 1e-7);
      }
    }
  }
}

TEST(SketchPointerMapping, EditorScaleFollowsTheCameraAtThePointersDepth) {
  PointerRig rig;
  const cam::Camera flat = camera_over(false);
  // Takes the scale at the camera as a whole, with no pointer position. In this orthographic view
  // depth does not matter, so it is 5 everywhere.
  rig.session.follow_camera(flat);
  EXPECT_NEAR(rig.session.editor.scale, 400.0 / 80.0, 1e-9);
  // The same origin a session has on opening: following the camera changes the scale and leaves
  // the origin alone.
  EXPECT_EQ(rig.session.editor.origin, (Vec2{0.0, -102.0}));
  // The editor maps its position back to the same plane point.
  const auto at = rig.session.editor_position(flat, 7.0, -3.0);
  ASSERT_TRUE(at.has_value());
  // to_model reads the scale that editor_position has just stored in the editor, so the two belong
  // together: another camera or position in between would change the result.
  const Vec2 model = rig.session.editor.to_model(*at);
  EXPECT_NEAR(model.x, 7.0, 1e-12);
  EXPECT_NEAR(model.y, -3.0, 1e-12);

  // In perspective the nearer side of a tilted plane takes more pixels per millimetre.
  const cam::Camera slanted = camera_over(true, 1.0);
  // Called for its side effect: the returned position is dropped, and the scale it leaves in the
  // editor is read on the next line.
  rig.session.editor_position(slanted, 0.0, -30.0);
  const double near_scale = rig.session.editor.scale;
  rig.session.editor_position(slanted, 0.0, 30.0);
  EXPECT_NE(near_scale, rig.session.editor.scale);

  // A camera without a finite scale leaves the editor as it was.
  cam::Camera broken = flat;
  broken.view_height = 0.0;
  // A marker value that no camera here would produce. If the refused call wrote a scale before
  // giving up, the 3 would be gone.
  rig.session.editor.scale = 3.0;
  EXPECT_FALSE(rig.session.editor_position(broken, 1.0, 1.0).has_value());
  EXPECT_EQ(rig.session.editor.scale, 3.0);
}

// The bounds come from casting the view's corners onto the plane, so they exist only when the
// corners reach it.
TEST(SketchPointerMapping, VisibleBounds) {
  PointerRig rig;
  const cam::Camera flat = camera_over(false);
  const auto seen = rig.session.visible_bounds(flat, 600.0, 400.0);
  ASSERT_TRUE(seen.has_value());
  // At 5 pixels per millimetre the view spans 120 by 80 mm around (3, -2): u from -57 to 63 and v
  // from -42 to 38.
  EXPECT_NEAR(seen->umax - seen->umin, 120.0, 1e-9);
  EXPECT_NEAR(seen->vmax - seen->vmin, 80.0, 1e-9);
  EXPECT_NEAR((seen->umax + seen->umin) / 2.0, 3.0, 1e-9);
  EXPECT_NEAR((seen->vmax + seen->vmin) / 2.0, -2.0, 1e-9);
  // Seen from the side the plane's horizon is in view: the top corners miss it.
  cam::Camera side = camera_over(true, 1.5);
  EXPECT_FALSE(rig.session.visible_bounds(side, 600.0, 400.0).has_value());
  // Above the horizon the pick ray, started behind the eye, meets the plane only behind the eye.
  EXPECT_FALSE(rig.session.hit(side, 300.0, 0.0).has_value());
  // The bottom of the same view still looks down onto the plane, so the miss above depends on the
  // pixel and not on the camera as a whole.
  EXPECT_TRUE(rig.session.hit(side, 300.0, 399.0).has_value());
  // Cleared first, so that the flag can only be set again by the move over the empty upper part of
  // the view.
  rig.session.editor.pointer_away = false;
  rig.session.pointer(side, sm::POINTER_MOVE, 300.0, 0.0);
  EXPECT_TRUE(rig.session.editor.pointer_away);
}

// An empty sketch has no frame. Otherwise the result is a world-space sphere around the sketch's
// box, enough to aim a camera at.
TEST(SketchPointerMapping, BoundsFrameTheSketch) {
  EXPECT_FALSE(PointerRig().session.bounds().has_value());
  Sketch s;
  s.add_line(0, 0, 10, 0);
  s.add_circle(-5, 4, 3);
  PointerRig rig(s);
  const auto frame = rig.session.bounds();
  ASSERT_TRUE(frame.has_value());
  // Box (-8, 0) to (10, 7): the circle's reach and the line's ends.
  EXPECT_NEAR(frame->centre.x, 1.0, 1e-12);
  // Halfway between 0, the line's height, and 7, the top of the circle at 4 + 3. The world z of 10
  // below comes from the plane's origin.
  EXPECT_NEAR(frame->centre.y, 3.5, 1e-12);
  EXPECT_NEAR(frame->centre.z, 10.0, 1e-12);
  // Half the box's diagonal with a 15 % margin: hypot(18, 7) is about 19.31, half of it 9.66, and
  // times 1.15 about 11.1.
  EXPECT_NEAR(frame->radius, 1.15 * std::hypot(18.0, 7.0) / 2.0, 1e-12);
}

// Watches pointer_away to tell what the session passed on: a move on the plane clears it, a leave
// sets it. Each case first puts the flag in the opposite state where a change is expected.
TEST(SketchPointerEvents, OnlyPlanePointsReachTheEditor) {
  PointerRig rig;
  auto& editor = rig.session.editor;
  const cam::Camera flat = camera_over(false);
  editor.pointer_away = true;
  rig.session.pointer(flat, sm::POINTER_MOVE, 300.0, 200.0);
  EXPECT_FALSE(editor.pointer_away);
  // A position that is not a number, or a view along the plane, sends the editor a leave.
  for (const double x : {NAN, INFINITY}) {
    // Reset on every pass, or the leave from NAN would still be visible when INFINITY is tried.
    editor.pointer_away = false;
    rig.session.pointer(flat, sm::POINTER_MOVE, x, 200.0);
    EXPECT_TRUE(editor.pointer_away);
  }
  // The view runs along x with its target at z = 10, so the ray through the middle pixel lies
  // inside the plane and has no single point of intersection with it.
  cam::Camera along = flat;
  along.set_direction({1.0, 0.0, 0.0});
  along.target = {0.0, 0.0, 10.0};
  editor.pointer_away = false;
  // Event 0 is a press without modifiers. A press that misses the plane turns into a leave just as
  // a move does.
  rig.session.pointer(along, 0, 300.0, 200.0);
  EXPECT_TRUE(editor.pointer_away);
  // A camera whose scale is not finite sends nothing at all.
  cam::Camera broken = flat;
  broken.view_height = 0.0;
  // Starts as set, because a move that got through would clear it, as the first check of this test
  // shows.
  editor.pointer_away = true;
  rig.session.pointer(broken, sm::POINTER_MOVE, 300.0, 200.0);
  EXPECT_TRUE(editor.pointer_away);
  // A press carries its modifier bytes: shift, command, alt.
  rig.session.pointer(flat, 0x00010001U, 300.0, 200.0);
  // In 0x00010001 the lowest byte is 1, the next 0 and the third 1, which reads as shift on,
  // command off, alt on.
  EXPECT_TRUE(editor.shift);
  EXPECT_FALSE(editor.cmd);
  EXPECT_TRUE(editor.alt);
}

// The session remembers an entry point when a press itself opens a value entry. Neither press here
// does: the first opens none, and the second finds one already open.
TEST(SketchPointerEvents, EntryPointOnlyFromThePressThatOpensAnEntry) {
  Sketch s;
  const auto line = s.add_line(0, 0, 10, 0);
  const auto length = s.add_constraint(C::Length{line, 10.0}).value();
  PointerRig rig(s);
  const cam::Camera flat = camera_over(false);
  rig.session.pointer(flat, 0, 300.0, 200.0);
  EXPECT_FALSE(rig.session.entry_point.has_value());
  // Opens the entry directly, without a pointer event. The flag and id say that it edits the
  // existing constraint; new dimensions pass false and 0.
  rig.session.editor.start_dimension(*rig.session.editor.sketch.constraints.get(length), true, length);
  rig.session.pointer(flat, 0, 310.0, 200.0);
  EXPECT_FALSE(rig.session.entry_point.has_value());
}

TEST(SketchPointerHits, CandidatesAndLabels) {
  Sketch s;
  const auto line = s.add_line(0, 0, 10, 0);
  const auto length = s.add_constraint(C::Length{line, 10.0}).value();
  PointerRig rig(s);
  const cam::Camera flat = camera_over(false);
  // The line's end is 7 mm right of and 2 mm above the view's centre, so it lands at about pixel
  // (335, 190).
  const auto end = rig.session.to_screen(flat, 10.0, 0.0);
  const auto found = rig.session.candidates_at(flat, end.first, end.second);
  ASSERT_FALSE(found.empty());
  // Both the end point and the line pass under this pixel. The point has to come first, or the end
  // could not be picked in preference to its line.
  EXPECT_TRUE(found.front().is_point());
  EXPECT_TRUE(rig.session.candidates_at(flat, NAN, 0.0).empty());

  // Labels are laid out in editor positions, which depend on the scale, so the camera must be
  // followed before they are read and converted back.
  rig.session.follow_camera(flat);
  const auto labels = rig.session.editor.dimension_labels();
  ASSERT_EQ(labels.size(), 1U);
  ASSERT_EQ(labels[0].constraint, length);
  // The label's editor position back on the plane, then on the screen.
  const Vec2 on_plane = rig.session.editor.to_model({labels[0].x, labels[0].y});
  const auto over = rig.session.to_screen(flat, on_plane.x, on_plane.y);
  EXPECT_TRUE(rig.session.near_label(flat, over.first, over.second));
  // The reach around a label is measured in screen pixels: 24 to the side still counts and 26 does
  // not, whatever the zoom.
  EXPECT_TRUE(rig.session.near_label(flat, over.first + 24.0, over.second));
  EXPECT_FALSE(rig.session.near_label(flat, over.first + 26.0, over.second));
}

// Checks how finely curves are split for drawing. First and last samples must equal the curve's
// ends exactly, or joined curves would show gaps.
TEST(SketchCurveSampling, PointCountsAndEnds) {
  // Degree 3 with four control points needs 4 + 3 + 1 = 8 knots. Repeating the end knots four
  // times makes the curve start and end on its outer control points.
  const auto spline = ombric_sketch::spline::BSplineN<Vec2>::new_(3, {0, 0, 0, 0, 1, 1, 1, 1},
                                                                  {{0, 0}, {1, 2}, {3, 2}, {4, 0}});
  ASSERT_TRUE(spline.has_value());
  struct SampleRow {
    Curve2 curve;
    std::size_t points;
  };
  // A full turn takes 64 steps and so 65 points; a quarter turn takes 16 steps, also when it runs
  // backwards. An arc of 0.01 radians still keeps one step, and a line needs just its two ends.
  for (const SampleRow& row : {
           SampleRow{Curve2::Arc{{1, 1}, 2.0, 0.3, 6.283185307179586}, 65},
           SampleRow{Curve2::Arc{{1, 1}, 2.0, 0.3, -1.5707963267948966}, 17},
           SampleRow{Curve2::Arc{{1, 1}, 2.0, 0.3, 0.01}, 2},
           SampleRow{Curve2::Line{{0, 0}, {3, 4}}, 2},
           SampleRow{Curve2::Spline{*spline}, 65},
       }) {
    const auto points = sm::sample_curve(row.curve);
    ASSERT_EQ(points.size(), row.points);
    EXPECT_EQ(points.front(), row.curve.evaluate(0.0));
    EXPECT_EQ(points.back(), row.curve.evaluate(1.0));
  }
}

TEST(SketchCurveSampling, EntitiesOnScreenAndTextOutlines) {
  Sketch s;
  const auto line = s.add_line(0, 0, 10, 0);
  const auto point = s.add_point(4, 4);
  const auto text = s.add_text("Hi", "Inter", ombric_sketch::font::fallback(), 2, 3, 0.0, 5.0).value();
  PointerRig rig(s);
  const cam::Camera flat = camera_over(false);
  const auto shown = rig.session.entity_on_screen(flat, line);
  ASSERT_EQ(shown.size(), 2U);
  // Compared exactly: the curve's end goes through the same projection as a single point, so no
  // tolerance is needed.
  EXPECT_EQ(shown[1], rig.session.to_screen(flat, 10.0, 0.0));
  // A point has no curve to draw, text is drawn through text_outlines instead, and an unknown id
  // gives an empty list, not an error.
  EXPECT_TRUE(rig.session.entity_on_screen(flat, point).empty());
  EXPECT_TRUE(rig.session.entity_on_screen(flat, text).empty());
  EXPECT_TRUE(rig.session.entity_on_screen(flat, 999).empty());

  const auto outlines = sm::text_outlines(rig.session.editor.sketch, text);
  const auto contours = rig.session.editor.sketch.text_contours_of(*rig.session.editor.sketch.entities.get(text));
  ASSERT_TRUE(contours.has_value());
  ASSERT_EQ(outlines.size(), contours->size());
  for (std::size_t i = 0; i < outlines.size(); ++i) {
    // At least two samples are needed to draw anything, and the box check below would prove
    // nothing on an empty outline.
    ASSERT_GE(outlines[i].size(), 2U);
    EXPECT_EQ(outlines[i].front(), (*contours)[i].front());
    // A spline lies in the box of its control points, the contour's points.
    Vec2 lo = (*contours)[i].front();
    Vec2 hi = lo;
    for (const Vec2& q : (*contours)[i]) {
      lo = {std::min(lo.x, q.x), std::min(lo.y, q.y)};
      hi = {std::max(hi.x, q.x), std::max(hi.y, q.y)};
    }
    // The slack of 1e-9 covers rounding in the spline evaluation, which can push a sample just
    // past a control point.
    for (const Vec2& p : outlines[i]) {
      EXPECT_GE(p.x, lo.x - 1e-9);
      EXPECT_LE(p.x, hi.x + 1e-9);
      EXPECT_GE(p.y, lo.y - 1e-9);
      EXPECT_LE(p.y, hi.y + 1e-9);
    }
  }
  EXPECT_TRUE(sm::text_outlines(rig.session.editor.sketch, line).empty());
}

// A refused value must leave the open entry as it was, so that the user can correct the text. The
// cases are no entry, unreadable text, a negative length and a zero length.
TEST(SketchTypedDimension, RefusalsSendNothing) {
  Sketch s;
  const auto a = s.add_line(0, 0, 10, 0);
  const auto b = s.add_line(0, 0, 0, 10);
  const auto angle = s.add_constraint(C::Angle{a, b, 1.5707963267948966}).value();
  PointerRig rig(s);
  auto& editor = rig.session.editor;
  EXPECT_EQ(rig.session.apply_dimension("3").error(), "no dimension is being edited");

  editor.start_dimension(*editor.sketch.constraints.get(angle), true, angle);
  // A copy of the whole entry, text and state included, to compare with after the refusal.
  const auto opened = editor.value_edit;
  // Asks the editor's evaluator directly, so the test holds apply_dimension to the same wording
  // without spelling that wording out.
  const auto read = (*editor.evaluator)("abc", ombric_sketch::value::DimensionKind::Angle);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(rig.session.apply_dimension("abc").error(), read.error());
  EXPECT_EQ(editor.value_edit, opened);

  // Closes the angle's entry before a length is opened, since the sign rule depends on the kind of
  // dimension being edited.
  editor.cancel_value();
  const C length = C::Length{a, 10.0};
  editor.start_dimension(length, false, 0);
  EXPECT_EQ(rig.session.apply_dimension("-4").error(), "Enter a finite positive value (angles may be signed).");
  EXPECT_EQ(sm::check_dimension(editor, length, "0").error(), "Enter a finite positive value (angles may be signed).");
  // Angles may be signed.
  EXPECT_EQ(sm::check_dimension(editor, *editor.sketch.constraints.get(angle), "-30"), -30.0);
}

// Follows one reopened dimension through its life: opened, shown text kept, more text typed,
// applied, and the session's record of it cleared.
TEST(SketchTypedDimension, ReopenedValueIsTypedOnceThenReplaced) {
  Sketch s;
  const auto line = s.add_line(0, 0, 10, 0);
  const auto length = s.add_constraint(C::Length{line, 10.0}).value();
  PointerRig rig(s);
  auto& editor = rig.session.editor;
  rig.session.keep_reopened_value();
  EXPECT_FALSE(rig.session.reopened.has_value());

  editor.start_dimension(*editor.sketch.constraints.get(length), true, length);
  const std::string shown = editor.value_edit->text;
  rig.session.keep_reopened_value();
  EXPECT_EQ(rig.session.reopened, length);
  // Once the entry is no longer fresh, typed text is added to what it shows instead of replacing
  // it.
  EXPECT_FALSE(editor.value_edit->fresh);
  EXPECT_EQ(editor.value_edit->text, shown);
  // Text typed after it stays: the value is typed once per opening.
  editor.insert_dimension_text("5");
  rig.session.keep_reopened_value();
  EXPECT_EQ(editor.value_edit->text, shown + "5");

  // Select-all first: the typed value replaces what the entry held.
  ASSERT_TRUE(rig.session.apply_dimension("12.5"));
  EXPECT_FALSE(editor.value_edit.has_value());
  EXPECT_EQ(editor.sketch.constraints.get(length)->as<C::Length>()->value, 12.5);
  // With the entry closed, this call forgets the id. Otherwise opening the same dimension again
  // would be taken for the old opening.
  rig.session.keep_reopened_value();
  EXPECT_FALSE(rig.session.reopened.has_value());

  // A new dimension's entry is not reopened.
  editor.start_dimension(C::Length{line, 12.5}, false, 0);
  rig.session.keep_reopened_value();
  EXPECT_FALSE(rig.session.reopened.has_value());
}

TEST(SketchTypedDimension, KeptOpenEntryGivesItsReason) {
  Sketch s;
  const auto line = s.add_line(0, 0, 10, 0);
  s.add_constraint(C::Length{line, 10.0}).value();
  PointerRig rig(s);
  auto& editor = rig.session.editor;
  // Opens a second length on a line already fixed at 10. Applying 15 contradicts the first one, so
  // the entry stays open with a failure.
  editor.start_dimension(C::Length{line, 10.0}, false, 0);
  const auto kept = rig.session.apply_dimension("15");
  ASSERT_FALSE(kept.has_value());
  ASSERT_TRUE(editor.value_edit.has_value());
  ASSERT_TRUE(editor.value_edit->failure.has_value());
  // The caller gets the same sentence that the editor keeps in its entry, so both places explain
  // the refusal alike.
  EXPECT_EQ(kept.error(), editor.value_edit->failure->message());
}

// Parameter names in typed values resolve against the part. Parameter and unit are set before the
// session begins, so it opens with both in place.
TEST(SketchTypedDimension, ParameterNamesInTypedValues) {
  ombric_part::part::Part part = ombric_part::part::Part::new_();
  ASSERT_TRUE(part.set_param("w", "8"));
  part.state.meta.units = ombric_part::feature::LengthUnit::Centimeter;
  Sketch s;
  const auto line = s.add_line(0, 0, 10, 0);
  const auto length = s.add_constraint(C::Length{line, 10.0}).value();
  const auto id = part.add_sketch("Sketch 1", s, ombric_core::form::StandardPlane::placement(0));
  auto session = sm::SketchSession::begin(part, id);
  ASSERT_TRUE(session.has_value());
  auto& editor = session->editor;
  editor.start_dimension(*editor.sketch.constraints.get(length), true, length);
  // With w at 8 this is 4. It is stored as 4 and not converted to 40 mm, because the sketch's
  // numbers are in the design's unit.
  const auto applied = session->apply_dimension("w / 2");
  ASSERT_TRUE(applied) << applied.error();
  // The number the part's own evaluation gives the same formula: 4, in the design's centimetres.
  EXPECT_NEAR(editor.sketch.constraints.get(length)->as<C::Length>()->value, 4.0, 1e-9);
}

}  // namespace sketch_pointer_test
