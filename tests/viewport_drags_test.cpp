// Handle drags of the 3D frame, fed frame by frame with the frame's actions run at its end: the extrude's
// depth arrow (steps, the floor, one undo step, Esc, an arrow seen end on), the Revolve angle chip, hole drags
// of the Hole command and placed-part drags of an assembly through its engine.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "ombric_core/form/values.hpp"
#include "support/canvas_rig.hpp"
#include "support/command_part.hpp"
#include "support/fe_files.hpp"
#include "support/painter_fixture.hpp"
#include "support/temp_dir.hpp"
#include "support/viewport_fixture.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/engine/command.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/viewport.hpp"
#include "tarnel_fe/viewport/asm.hpp"
#include "tarnel_fe/viewport/drags.hpp"
#include "tarnel_fe/viewport/frame.hpp"
#include "tarnel_fe/viewport/gpu.hpp"
#include "tarnel_fe/viewport/renderer.hpp"

namespace viewport_drags_test {

namespace vp = tarnel_fe::viewport;
namespace ac = tarnel_fe::state::action;
namespace pf = ombric_part::feature;
using ombric_core::selection::item::Item;
using tarnel_fe::keys::Mods;
using tarnel_fe::layout::Rect;

// Every step lays the view out in this rectangle, and every projection in these tests uses it too.
// The two must agree, or a computed pointer position would miss the handle it aims at.
const Rect RECT{0, 0, 900, 600};

Mods mods_of(bool shift, bool alt) {
  Mods m;
  m.shift = shift;
  m.alt = alt;
  return m;
}

// A canvas whose frames end as the program's do: the queued actions run, and are kept in a log.
struct Rig : vp::canvas_testing::CanvasRig {
  // Holds every action since the last clear, in queue order. The fixtures clear it once their
  // set-up is done, so the counts in a test cover its own gestures only.
  std::vector<ac::Action> log;
  // Stays true until a test resets it, so tests raise it for a single step; left on, it would also
  // reach the frames after the cancel.
  bool esc = false;
  // Counts how often the frame claims Esc for itself. A value above zero during a drag shows that
  // the key belongs to the drag.
  int claims = 0;
  Rig() {
    // Both callbacks capture this, so a Rig has to stay where it was built; a copy would keep
    // answering from the old object.
    esc_taken = [this] { return esc; };
    claim_esc = [this] { ++claims; };
  }
  // One whole program frame: the canvas queues its actions, the log copies them, then flush runs
  // them. A test can therefore compare what was asked for (the log) with what came of it (the
  // document) after each call.
  void step() {
    frame(RECT);
    log.insert(log.end(), app.queue.begin(), app.queue.end());
    app.flush();
  }
  // Sets both the held state and the press edge. The modifiers are written only here, so they
  // carry over to the moves that follow, as with a key held down through a drag.
  void press(std::array<float, 2> at, Mods mods = {}) {
    input.hovered = true;
    input.mods = mods;
    input.pointer = at;
    input.down[0] = input.pressed[0] = true;
    step();
  }
  void move(std::array<float, 2> at) {
    input.pointer = at;
    step();
  }
  // The pointer stays where the last move left it. Passing clicked as true makes the release look
  // like a click as well, which lets a test check that a finished drag doesn't also select
  // something.
  void release(bool clicked = false) {
    input.down[0] = false;
    input.released[0] = true;
    input.clicked = clicked;
    step();
  }
  // Copies out the actions of one kind, oldest first, so back() is the latest and size() the
  // number since the last clear.
  template <class K>
  std::vector<K> logged() const {
    std::vector<K> out;
    for (const auto& a : log)
      if (const auto* k = ac::get_if<K>(&a)) out.push_back(*k);
    return out;
  }
  std::vector<double> set_values(std::string_view name) const {
    std::vector<double> out;
    for (const auto& s : logged<ac::SetValue>())
      if (s.name == name) out.push_back(s.value);
    return out;
  }
  // Reads the value the document holds after the flush, not the one an action asked for. It
  // dereferences armed, so a command has to be armed; a name the command doesn't have gives
  // nullopt.
  std::optional<double> armed_value(std::string_view name) {
    for (const auto& [field, v] : doc().armed->values)
      if (field == name) return v;
    return std::nullopt;
  }
};

// The result of make_box is dereferenced without a check, so the corners must form a box it
// accepts.
std::shared_ptr<const ombric_core::scene::Scene> box_scene(cadkernel::math::Vec3 lo, cadkernel::math::Vec3 hi) {
  return std::make_shared<const ombric_core::scene::Scene>(
      ombric_core::scene::Scene::from_solids(std::vector{*cadkernel::ops::primitives::make_box(lo, hi)}, {0, 0, 0}));
}

// A design whose sketch on the top plane is being extruded 10 mm (its preview a 40 × 30 × 10 box), or revolved
// a quarter turn about the sketch's x axis.
struct CommandTab {
  Rig rig;
  // The same engine the tab shows. Tests read the arrow and the revolve axis from its shown
  // preview to work out where to press.
  std::shared_ptr<tarnel_fe::engine::design::DesignDoc> engine;

  explicit CommandTab(bool revolve = false) {
    auto part = ombric_part::part::Part::new_();
    const auto sketch =
        part.add_sketch("", command_support::rectangle(0, 0, 40, 30), ombric_core::form::StandardPlane::placement(1));
    part.rebuild();
    // The tab's own scene is a small box from -50 to -40 on each axis, which doesn't overlap the
    // preview box at the origin.
    engine = vp::canvas_testing::open_shown_design(rig.app, part, box_scene({-50, -50, -50}, {-40, -40, -40}));
    auto change = std::make_shared<ombric_core::preview::Change>();
    // The middle of this box is (20, 15, 5), the centre the angle chip tests use to find the chip.
    // Change the corners and those tests must change with them.
    change->added = *box_scene({0, 0, 0}, {40, 30, 10});
    pf::Feature feature;
    tarnel_fe::state::document::Armed armed;
    if (revolve) {
      pf::FeatureKind::Revolve r;
      r.sketch = sketch;
      r.axis = pf::Axis{{0, 0}, {1, 0}};
      // The feature keeps the angle in radians while the armed value below is in degrees: π/2 here
      // and 90 there are the same quarter turn and have to stay in step.
      r.angle = std::numbers::pi / 2;
      feature.kind = pf::FeatureKind(r);
      armed.command = "Revolve";
      armed.values = {{"Angle", 90.0}};
    } else {
      pf::FeatureKind::ExtrudeEnds ex;
      ex.sketch = sketch;
      ex.forward = pf::Extent::Blind{10.0};
      feature.kind = pf::FeatureKind(ex);
      armed.command = "Extrude";
      armed.values = {{"Depth", 10.0}};
    }
    // The preview is set by hand, so later value changes in the rig don't depend on a computed
    // one. Its feature must carry the same depth or angle as the armed values.
    engine->shown =
        tarnel_fe::engine::design::Shown{std::shared_ptr<const ombric_core::preview::Change>(change), feature};
    rig.doc().armed = armed;
    rig.step();
    // Lets a camera flight finish, for at most 60 frames. Tests project model points with the
    // camera as it stands, and a camera still moving would leave those points out of date by the
    // next frame.
    for (int i = 0; i < 60 && rig.view().flight; ++i) rig.step();
    rig.view().user_moved = true;
    rig.log.clear();
  }
};

// The depth arrow on screen, from the shown arrow and the camera alone: its base, unit direction and the
// points one model unit spans.
struct OnScreen {
  std::array<float, 2> base{};
  std::array<float, 2> u{};
  float unit = 0;
};
// Projects the arrow's base and a point one direction vector further on. If the two land (3, 4)
// points apart, the length is 5, the direction (0.6, 0.8) and the unit 5 points. Seen exactly end
// on the length would be zero and the division meaningless, so callers need a view where the arrow
// has length.
OnScreen arrow_on_screen(CommandTab& t) {
  const auto arrow = t.engine->shown->arrow(t.engine->part());
  EXPECT_TRUE(arrow);
  const vp::renderer::Projector view(t.rig.doc().camera, RECT);
  const std::array<double, 3> at{arrow->at.x, arrow->at.y, arrow->at.z};
  const std::array<double, 3> one{at[0] + arrow->direction.x, at[1] + arrow->direction.y, at[2] + arrow->direction.z};
  const auto a = view.at(at), b = view.at(one);
  const float len = std::hypot(b[0] - a[0], b[1] - a[1]);
  return {a, {(b[0] - a[0]) / len, (b[1] - a[1]) / len}, len};
}

TEST(DragValues, TheArrowsValueStepsByModifierAndNeverGoesBelowTheFineStep) {
  struct Row {
    double before;
    float along;  // points along the arrow
    float unit;
    double step;
    double want;
  };
  // The drag is divided by the unit, added to the start, rounded to the step and then held at the
  // floor: 24 / 10 gives 10 + 2.4 = 12.4, so 12. A unit of exactly 0.05 still follows: 50 / 0.05 =
  // 1000, so 1010. Just below that, the value stays put, since dividing by a tiny unit would throw
  // it thousands of units away. NaN also leaves it alone.
  const Row rows[] = {
      {10, 24, 10, 1, 12},        // 12.4 to the whole millimetre
      {10, 70, 10, 10, 20},       // 17 to the next ten
      {10, 2.6f, 10, 0.1, 10.3},  // 10.26 to a tenth
      {10, -300, 10, 1, 0.1},     // never below the fine step
      {10, 50, 0.049f, 1, 10},    // one unit under 0.05 points: nothing changes
      {10, 50, 0.05f, 10, 1010}, {10, 50, 1.1920929e-7f, 1, 10}, {10, 50, std::nanf(""), 1, 10},
  };
  for (const Row& r : rows) {
    // The drag is laid along the direction (0.6, 0.8), whose length is 1, so its part along the
    // arrow is along · (0.36 + 0.64), the row's own figure.
    EXPECT_NEAR(vp::drags::arrow_value(r.before, {r.along * 0.6f, r.along * 0.8f}, {0.6f, 0.8f}, r.unit, r.step, 0.1),
                r.want, 1e-9)
        << r.along << " over " << r.unit;
  }
  // The section handle shares the rule.
  EXPECT_EQ(vp::dragged_value(5, {0, 50}, {0, 1}, 0.01f, 1), 5);
}

TEST(DragValues, TheRevolveAngleStepsAndStaysWithinATenthAndAFullTurn) {
  struct Row {
    double before;
    float dx;
    bool shift, alt;
    double want;
  };
  // One point sideways is one degree. Plain, 90 + 30.4 comes to 120; with shift, 112 comes to 105,
  // the nearest multiple of 15; with alt, 90.26 comes to 90.3. The limits apply after rounding: 90
  // - 89.96 rounds to 0 and is then raised to 0.1, and 359 + 3 is cut to 360.
  const Row rows[] = {
      {90, 30.4f, false, false, 120},  {90, 22, true, false, 105},
      {90, 0.26f, false, true, 90.3},  {90, -500, false, false, 0.1},
      {90, -89.96f, false, true, 0.1}, {90, 400, true, false, 360},
      {359, 3, false, false, 360},     {90, std::nanf(""), false, false, 90},
  };
  for (const Row& r : rows)
    EXPECT_NEAR(vp::drags::angle_value(r.before, r.dx, mods_of(r.shift, r.alt)), r.want, 1e-9) << r.dx;
}

TEST(DepthArrow, DraggingStepsTheDepthAndTheReleaseIsOneUndoStepBackToTheStart) {
  struct Row {
    const char* what;
    Mods mods;
    double units;  // model units dragged along the arrow
    double want;
  };
  const Row rows[] = {
      {"plain: whole millimetres", {}, 2.4, 12},
      {"\u21e7: tens", mods_of(true, false), 7, 20},
      {"\u2325: tenths", mods_of(false, true), 0.26, 10.3},
      {"never below 0.1 mm", {}, -30, 0.1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    CommandTab t;
    Rig& rig = t.rig;
    const OnScreen s = arrow_on_screen(t);
    // A sound unit is needed first: too short an arrow would leave the depth unchanged and the
    // rows would fail for the wrong reason.
    ASSERT_GT(s.unit, 1.0f);
    // The press lands 20 points up the arrow, not on its base. The depth must count from the
    // press, so this offset may not show up in the result.
    const std::array<float, 2> press{s.base[0] + 20 * s.u[0], s.base[1] + 20 * s.u[1]};
    rig.press(press, r.mods);
    ASSERT_EQ(rig.view().gesture, vp::Gesture::Value);
    // While the arrow is held, its chip is a scrub card reading the value's name.
    for (const double share : {0.5, 1.0}) {
      // Going in two moves shows that the value is worked out from the start of the drag, not from
      // the last rounded one. With tens, 3.5 units give 13.5 and so 10, then 7 units give 17 and
      // so 20; adding 3.5 to the rounded 10 would have stayed at 10.
      const float d = static_cast<float>(r.units * share) * s.unit;
      rig.move({press[0] + d * s.u[0], press[1] + d * s.u[1]});
    }
    ASSERT_FALSE(rig.set_values("Depth").empty());
    // The first check reads the action, the second the document after it ran; both have to agree.
    EXPECT_NEAR(rig.set_values("Depth").back(), r.want, 1e-9);
    EXPECT_NEAR(*rig.armed_value("Depth"), r.want, 1e-9);
    EXPECT_TRUE(std::ranges::any_of(rig.painter.texts, [](const std::string& x) { return x.starts_with("Depth "); }));
    EXPECT_TRUE(rig.doc().armed->undo.empty()) << "no step while dragging";
    rig.release(true);
    EXPECT_EQ(rig.view().gesture, vp::Gesture::None);
    const auto commits = rig.logged<ac::CommitValue>();
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].target,
              (tarnel_fe::state::document::Target{tarnel_fe::state::document::target::Command{"Depth"}}));
    EXPECT_NEAR(commits[0].value, r.want, 1e-9);
    // The previous value is the depth at the press, not the last step of the drag, which is what
    // makes the whole drag a single undo step.
    EXPECT_EQ(commits[0].previous, 10);
    EXPECT_TRUE(rig.logged<ac::Select>().empty()) << "the release is no click";
    // One step, which takes the depth back to where the drag started.
    ASSERT_EQ(rig.doc().armed->undo.size(), 1u);
    // False steps backwards through the command's own undo list.
    ASSERT_TRUE(rig.app.step_command_value(false));
    EXPECT_EQ(*rig.armed_value("Depth"), 10);
  }
}

// The arrow shows the grab shape while hovered or held, the angle chip the left-right one, and a drawing tool
// the crosshair everywhere else over the view.
TEST(HandleCursors, TheArrowGrabsTheChipResizesAndADrawingToolAims) {
  {
    CommandTab t;
    Rig& rig = t.rig;
    const OnScreen s = arrow_on_screen(t);
    const std::array<float, 2> on{s.base[0] + 20 * s.u[0], s.base[1] + 20 * s.u[1]};
    // Twenty points in from the lower left corner, clear of the arrow.
    const std::array<float, 2> off{RECT.x0 + 20, RECT.y1 - 20};
    rig.input.hovered = true;
    rig.move(on);
    EXPECT_EQ(rig.cursor, vp::Cursor::Grab);
    rig.move(off);
    EXPECT_EQ(rig.cursor, std::nullopt);
    rig.press(on);
    // Moves well off the arrow with the button still down: the shape follows the held gesture, not
    // what lies under the pointer.
    rig.move({on[0] + 200, on[1] + 200});
    EXPECT_EQ(rig.cursor, vp::Cursor::Grab) << "held off the arrow";
    rig.release();
    rig.move(off);
    EXPECT_EQ(rig.cursor, std::nullopt);
    // A drawing tool aims everywhere but over the arrow.
    rig.point_pick = [](float, float) { return vp::PickAnswer{true, std::nullopt}; };
    rig.doc().markup.tool = tarnel_fe::state::markup::MarkTool::Pen;
    rig.move(off);
    EXPECT_EQ(rig.cursor, vp::Cursor::Crosshair);
    rig.move(on);
    EXPECT_EQ(rig.cursor, vp::Cursor::Grab);
    // The pen is still chosen, so only the missing hover can explain an empty cursor here.
    rig.input.hovered = false;
    rig.move(off);
    EXPECT_EQ(rig.cursor, std::nullopt) << "the pointer is not over the view";
  }
  {
    CommandTab t(true);
    Rig& rig = t.rig;
    const auto axis = tarnel_fe::engine::command::revolve_axis(t.engine->part(), t.engine->shown->feature.kind);
    ASSERT_TRUE(axis);
    const cadkernel::math::Vec3 centre{20, 15, 5};
    // The foot of the perpendicular from the preview's centre to the axis, which is where the chip
    // is anchored.
    const auto p = axis->origin + axis->direction * axis->direction.dot(centre - axis->origin);
    const auto s = vp::screen_at(rig.doc().camera, RECT, {float(p.x), float(p.y), float(p.z)});
    rig.input.hovered = true;
    // The chip's corner sits 8 points right of and below the anchor; 6 and 10 more land inside it.
    // No button is down, so hovering alone must change the cursor.
    rig.move({s[0] + 8 + 6, s[1] + 8 + 10});
    EXPECT_EQ(rig.cursor, vp::Cursor::ResizeLeftRight);
  }
}

TEST(DepthArrow, EscDuringTheDragPutsTheDepthBackWithNoStep) {
  CommandTab t;
  Rig& rig = t.rig;
  const OnScreen s = arrow_on_screen(t);
  rig.press(s.base);
  ASSERT_EQ(rig.view().gesture, vp::Gesture::Value);
  // Five units at whole-millimetre steps: 10 + 5 = 15.
  rig.move({s.base[0] + 5 * s.unit * s.u[0], s.base[1] + 5 * s.unit * s.u[1]});
  EXPECT_EQ(*rig.armed_value("Depth"), 15);
  EXPECT_GT(rig.claims, 0) << "Esc is the drag's, not the command's";
  rig.esc = true;
  rig.step();
  rig.esc = false;
  EXPECT_EQ(rig.view().gesture, vp::Gesture::None);
  EXPECT_EQ(*rig.armed_value("Depth"), 10);
  // The button was still down when Esc ended the drag. Letting go afterwards must not commit the
  // value that was just put back.
  rig.release();
  EXPECT_TRUE(rig.logged<ac::CommitValue>().empty());
  EXPECT_TRUE(rig.doc().armed->undo.empty());
  EXPECT_TRUE(rig.app.undo_stack.empty());

  // The command disarmed mid-drag ends it silently.
  rig.log.clear();
  // The same base point still works, because the depth is back at 10 and neither the shown preview
  // nor the camera has changed.
  rig.press(s.base);
  ASSERT_EQ(rig.view().gesture, vp::Gesture::Value);
  // Disarmed between two frames, with the button held. The next move finds no value to set, so the
  // gesture ends and not one action is queued.
  rig.doc().armed.reset();
  rig.move({s.base[0], s.base[1] - 40});
  EXPECT_EQ(rig.view().gesture, vp::Gesture::None);
  EXPECT_TRUE(rig.log.empty());
}

TEST(DepthArrow, SeenNearlyEndOnASmallDragChangesNothing) {
  CommandTab t;
  Rig& rig = t.rig;
  const auto arrow = t.engine->shown->arrow(t.engine->part());
  ASSERT_TRUE(arrow);
  // Look down the arrow, tilted a little: the arrow still shows, one unit spans a few hundredths of a point.
  const vp::nav::AzEl along =
      vp::facing({static_cast<float>(arrow->direction.x), static_cast<float>(arrow->direction.y),
                  static_cast<float>(arrow->direction.z)});
  const std::array<double, 3> at{arrow->at.x, arrow->at.y, arrow->at.z};
  const std::array<double, 3> dir{arrow->direction.x, arrow->direction.y, arrow->direction.z};
  float unit = 0;
  // Tilts ever closer to the arrow's own line until one unit spans less than the least followed
  // length. Stopping at the first such tilt keeps the arrow from vanishing altogether, as it would
  // exactly end on.
  for (const float tilt : {0.2f, 0.1f, 0.05f, 0.02f, 0.01f}) {
    rig.doc().camera.azimuth = along.azimuth;
    rig.doc().camera.elevation = along.elevation - tilt;
    unit = vp::unit_on_screen(rig.doc().camera, RECT, at, dir);
    if (unit < vp::drags::LEAST_FOLLOWED_UNIT) break;
  }
  ASSERT_LT(unit, vp::drags::LEAST_FOLLOWED_UNIT);
  // Keeps the view away from the fully end-on case: the arrow must be very short on screen, yet
  // still have a direction.
  ASSERT_GT(unit, 1.2e-7f);
  // The camera was changed directly, so a frame has to run before the press meets the new view.
  rig.step();
  // Makes sure there is an arrow to grab. Without one the press would start nothing, and an
  // unchanged depth would prove nothing.
  ASSERT_TRUE(vp::handle_arrow(rig.doc().camera, RECT, {float(at[0]), float(at[1]), float(at[2])},
                               {float(dir[0]), float(dir[1]), float(dir[2])}, 40));
  const auto base = vp::screen_at(rig.doc().camera, RECT, {float(at[0]), float(at[1]), float(at[2])});
  rig.press(base);
  ASSERT_EQ(rig.view().gesture, vp::Gesture::Value);
  // At 0.04 points a unit, for example, the last move would mean 50 / 0.04 = 1250 units; the depth
  // has to stay at 10.
  for (const float d : {10.0f, 30.0f, 50.0f}) rig.move({base[0], base[1] - d});
  EXPECT_EQ(*rig.armed_value("Depth"), 10);
  // The drag may still queue values, as long as each is the starting one; an empty list passes
  // too.
  for (const double v : rig.set_values("Depth")) EXPECT_EQ(v, 10);
}

TEST(AngleChip, DraggingTheRevolveChipTurnsTheAngleAndEscPutsItBack) {
  // Both endings share the same press and first move, so the only difference is whether the angle
  // is put back or committed.
  for (const bool esc : {false, true}) {
    SCOPED_TRACE(esc ? "Esc" : "release");
    CommandTab t(true);
    Rig& rig = t.rig;
    // The chip sits 8 points right of and below the axis point nearest the preview's centre (20, 15, 5): the
    // sketch's x axis is the axis, so that point is (20, 0, 0) in the sketch's frame.
    const auto axis = tarnel_fe::engine::command::revolve_axis(t.engine->part(), t.engine->shown->feature.kind);
    ASSERT_TRUE(axis);
    const cadkernel::math::Vec3 centre{20, 15, 5};
    const auto p = axis->origin + axis->direction * axis->direction.dot(centre - axis->origin);
    const auto s = vp::screen_at(rig.doc().camera, RECT, {float(p.x), float(p.y), float(p.z)});
    EXPECT_TRUE(std::ranges::find(rig.painter.texts, "90\u00b0") != rig.painter.texts.end());
    const std::array<float, 2> press{s[0] + 8 + 6, s[1] + 8 + 10};
    rig.press(press, mods_of(true, false));
    EXPECT_EQ(rig.view().gesture, vp::Gesture::None) << "the chip's press starts no orbit";
    // Only the sideways part counts: 90 + 22 = 112, which shift brings to 105; the 3 points down
    // do nothing.
    rig.move({press[0] + 22, press[1] + 3});
    ASSERT_FALSE(rig.set_values("Angle").empty());
    EXPECT_EQ(rig.set_values("Angle").back(), 105);
    EXPECT_EQ(*rig.armed_value("Angle"), 105);
    if (esc) {
      rig.esc = true;
      rig.step();
      rig.esc = false;
      EXPECT_EQ(*rig.armed_value("Angle"), 90);
      rig.release();
      EXPECT_TRUE(rig.logged<ac::CommitValue>().empty());
      EXPECT_TRUE(rig.doc().armed->undo.empty());
    } else {
      // 90 + 900 is far past a full turn, so the angle stops at 360, and that is also what the
      // release commits.
      rig.move({press[0] + 900, press[1]});
      EXPECT_EQ(*rig.armed_value("Angle"), 360);
      rig.release();
      const auto commits = rig.logged<ac::CommitValue>();
      ASSERT_EQ(commits.size(), 1u);
      EXPECT_EQ(commits[0].value, 360);
      EXPECT_EQ(commits[0].previous, 90);
      ASSERT_EQ(rig.doc().armed->undo.size(), 1u);
    }
  }
}

// A design tab with the Hole command's two holes on the box's top face; picks stand in for the id buffer.
struct HoleTab {
  vp::testing::NamedParts parts = vp::testing::one_box();
  Rig rig;
  // Where the holes lie in the model when the fixture is built. The list isn't refreshed, so after
  // a drag it still gives the starting places.
  std::vector<cadkernel::math::Vec3> holes;

  HoleTab() {
    pf::Feature box;
    box.kind = pf::FeatureKind::Datum{};
    box.name = "Box";
    box.id = vp::testing::BOX_FEATURE;
    parts.part.state.features.push_back(box);
    vp::canvas_testing::open_shown_design(rig.app, parts.part, parts.scene);
    // The pick reports nothing under the pointer, so a hole drag has to start from the hole's own
    // place on screen and not from a picked item.
    rig.point_pick = [](float, float) { return vp::PickAnswer{true, std::nullopt}; };
    rig.step();
    const Item top = parts.face(0, {0, 0, 1});
    const auto fill = tarnel_fe::engine::command::fill_edit(parts.part, "Hole", std::vector<Item>{top}, std::nullopt);
    EXPECT_TRUE(fill.has_value());
    rig.doc().armed = tarnel_fe::state::document::Armed{};
    rig.doc().armed->command = "Hole";
    rig.doc().armed->inputs = std::make_shared<const ombric_core::slots::Fill>(*fill);
    rig.doc().armed->centres = {{{2, 3, 0}, std::nullopt}, {{-1, 4, 0}, std::nullopt}};
    // The same two places as the armed centres above. They must match, because the presses are
    // aimed using the points worked out from this list.
    const std::vector<tarnel_fe::engine::command::Place> places{{2, 3}, {-1, 4}};
    holes = tarnel_fe::engine::command::hole_places(parts.part, *fill, places);
    rig.view().user_moved = true;
    rig.step();
    rig.log.clear();
  }
  // k must be below the number of holes; it isn't checked.
  std::array<float, 2> on_screen(std::size_t k) {
    return vp::screen_at(rig.doc().camera, RECT, {float(holes[k].x), float(holes[k].y), float(holes[k].z)});
  }
};

TEST(HoleDrag, AHoleFollowsThePointersRayAndDropsOnRelease) {
  HoleTab h;
  Rig& rig = h.rig;
  ASSERT_EQ(h.holes.size(), 2u);
  const auto at = h.on_screen(1);
  // Slightly off the centre, since a hole must be grabbable near its point and not only exactly on
  // it. The second hole is used so that an index stuck at 0 would show.
  rig.press({at[0] + 2, at[1] - 1});
  ASSERT_EQ(rig.view().gesture, vp::Gesture::Hole);
  EXPECT_TRUE(rig.logged<ac::MoveHole>().empty()) << "a press alone moves nothing";
  const std::array<float, 2> to{at[0] + 40, at[1] + 25};
  rig.move(to);
  const auto moves = rig.logged<ac::MoveHole>();
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].index, 1u);
  // The ray runs through the pointer and starts behind everything shown.
  const auto& o = moves[0].point;
  const auto& d = moves[0].dir;
  const auto& target = rig.doc().camera.target;
  // How far along the ray the camera's target lies, measured by projecting onto the direction. A
  // positive value means the ray starts behind the target.
  const double t0 = (target.x - o[0]) * d[0] + (target.y - o[1]) * d[1] + (target.z - o[2]) * d[2];
  ASSERT_GT(t0, 0.0);
  // Two depths are checked because a single point under the pointer would fix the ray's position
  // but not its direction.
  for (const double t : {t0, 1.5 * t0}) {
    const auto p =
        vp::screen_at(rig.doc().camera, RECT, {float(o[0] + t * d[0]), float(o[1] + t * d[1]), float(o[2] + t * d[2])});
    EXPECT_NEAR(p[0], to[0], 0.05);
    EXPECT_NEAR(p[1], to[1], 0.05);
  }
  EXPECT_GT(std::hypot(target.x - o[0], target.y - o[1], target.z - o[2]), rig.doc().camera.eye_distance())
      << "behind the eye";
  // Only that the centre changed is checked; its exact place depends on the camera.
  EXPECT_NE(rig.doc().armed->centres[1].at, (std::array<double, 3>{-1, 4, 0}));
  rig.release(true);
  EXPECT_EQ(rig.view().gesture, vp::Gesture::None);
  EXPECT_EQ(rig.logged<ac::DropHole>().size(), 1u);
  EXPECT_TRUE(rig.logged<ac::Select>().empty());
  EXPECT_EQ(rig.doc().armed->moves.size(), 1u) << "the drop keeps the move";
}

TEST(HoleDrag, EscPutsTheHoleBackAndAnotherCommandEndsTheDrag) {
  HoleTab h;
  Rig& rig = h.rig;
  const auto at = h.on_screen(0);
  rig.press(at);
  ASSERT_EQ(rig.view().gesture, vp::Gesture::Hole);
  rig.move({at[0] + 30, at[1]});
  ASSERT_EQ(rig.logged<ac::MoveHole>().size(), 1u);
  rig.esc = true;
  rig.step();
  rig.esc = false;
  EXPECT_EQ(rig.logged<ac::PutHoleBack>().size(), 1u);
  EXPECT_EQ(rig.view().gesture, vp::Gesture::None);
  // Exact equality: the centre must be restored from the start of the drag, not worked back from
  // the moves.
  EXPECT_EQ(rig.doc().armed->centres[0].at, (std::array<double, 3>{2, 3, 0}));
  rig.release();
  EXPECT_TRUE(rig.logged<ac::DropHole>().empty());

  rig.log.clear();
  rig.press(at);
  ASSERT_EQ(rig.view().gesture, vp::Gesture::Hole);
  // The command changes while the hole is held, so the drag no longer belongs to what is armed; it
  // ends without moving a hole of the old command.
  rig.doc().armed->command = "Fillet";
  rig.move({at[0] + 30, at[1]});
  EXPECT_EQ(rig.view().gesture, vp::Gesture::None);
  EXPECT_TRUE(rig.logged<ac::MoveHole>().empty());
}

// An assembly tab whose engine holds the block twice: the first fixed at the origin, the second free 150 mm
// along X; picks stand in for the id buffer and give the part under the pointer.
struct PartsTab {
  // Declared first so that it is destroyed last: the rig and the engine, which were given a path
  // inside it, are gone before the folder is.
  cadkernel::support::TempDir dir;
  Rig rig;
  std::shared_ptr<tarnel_fe::engine::asm_::AsmDoc> engine;
  std::uint64_t fixed = 0, free = 0;

  PartsTab() {
    auto box = ombric_part::part::Part::new_();
    std::vector<cadkernel::topo::Solid> solids{cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 10, 10}).value()};
    box.add("Box", pf::FeatureKind::import("box.step", std::move(solids)));
    (void)box.transact([](ombric_part::part::State& st) { st.meta.name = "Bracket"; });
    box.rebuild();
    const auto path = dir / "Bracket.part";
    // The part is also written to disk, because staging it below names this path as its source.
    tarnel_fe::support::put_text(path, box.text(true));
    engine = std::make_shared<tarnel_fe::engine::asm_::AsmDoc>(
        tarnel_fe::engine::asm_::AsmDoc::new_(dir.path().string(), "Gearbox"));
    // Each block is staged and committed on its own, in this order. The first one ends up fixed,
    // which the drag tests rely on and check.
    for (const double x : {0.0, 150.0}) {
      const auto added =
          engine->stage(tarnel_fe::engine::asm_::Placing{box, std::nullopt, "Bracket", path, {}},
                        tarnel_fe::engine::asm_::Seat{tarnel_fe::engine::asm_::Seat::At{{x, 0, 0}}}, false);
      EXPECT_TRUE(added) << added.error();
      EXPECT_TRUE(engine->commit_staged("Insert Bracket"));
      (x == 0 ? fixed : free) = added->front();
    }
    engine->redraw();
    auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
    rig.app.tabs.push_back(tarnel_fe::state::document::Document::new_(
        "Gearbox", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Assembly, {}, {}, builder)));
    rig.app.front = rig.app.tabs.size() - 1;
    // The engine is found by the document's id, so the tab has to be in front before this line, as
    // doc() reads the front tab.
    rig.app.assemblies[rig.doc().id] = engine;
    // Answers from the same geometry test the drag tests use, so the picked part and the expected
    // one can't drift apart.
    rig.point_pick = [this](float x, float y) -> vp::PickAnswer {
      if (const auto hit = under({x, y})) return {true, Item{Item::Occurrence{hit->first}}};
      return {true, std::nullopt};
    };
    rig.step();
    for (int i = 0; i < 60 && rig.view().flight; ++i) rig.step();
    rig.view().user_moved = true;
    rig.log.clear();
  }
  // Gives the path of instance ids of the part hit and the point where it was hit; nullopt both
  // when the tab has no assembly view and when the pointer is over nothing.
  std::optional<std::pair<std::vector<std::uint64_t>, cadkernel::math::Vec3>> under(std::array<float, 2> at) {
    const auto view = vp::asm_on(rig.app, *rig.view().scene, rig.doc().camera, RECT);
    if (!view) return std::nullopt;
    return vp::asm_::part_under(*view->scene, view->camera, {RECT.x0, RECT.y0}, {at[0], at[1]});
  }
  // The screen point of a model point.
  std::array<float, 2> at(cadkernel::math::Vec3 p) {
    return vp::screen_at(rig.doc().camera, RECT, {float(p.x), float(p.y), float(p.z)});
  }
  // An unknown id gives the zero point, which is also where the fixed block sits, so a wrong id
  // would not stand out by itself.
  cadkernel::math::Vec3 origin_of(std::uint64_t id) {
    for (const auto& i : engine->doc->assembly.state.instances)
      if (i.id == id) return i.placement.o;
    return {};
  }
};

TEST(PartDrag, PressDragAndReleaseMoveAPlacedPartAsOneStep) {
  PartsTab p;
  Rig& rig = p.rig;
  ASSERT_TRUE(p.engine->doc->assembly.state.instances.at(0).fixed);
  // The middle of the free block's top face: the 10 mm cube starts at x = 150, so its middle is at
  // 155.
  const auto press = p.at({155, 5, 10});
  ASSERT_TRUE(p.under(press));
  ASSERT_EQ(p.under(press)->first, (std::vector<std::uint64_t>{p.free}));
  const auto was = p.origin_of(p.free);
  rig.press(press);
  ASSERT_EQ(rig.view().gesture, vp::Gesture::Placed);
  EXPECT_TRUE(rig.logged<ac::PartDrag>().empty()) << "nothing starts before the pointer moves";
  rig.move({press[0] + 30, press[1] + 10});
  auto steps = rig.logged<ac::PartDrag>();
  // The first move queues two actions, a Start with the grab point and a To; each later move adds
  // a single To, hence three after the next one.
  ASSERT_EQ(steps.size(), 2u);
  const auto* start = std::get_if<ac::PartDragStep::Start>(&steps[0].step.what);
  ASSERT_TRUE(start);
  EXPECT_EQ(start->id, p.free);
  // The grab point is on the block's surface under the press.
  const auto grabbed = p.at({start->grab[0], start->grab[1], start->grab[2]});
  EXPECT_NEAR(grabbed[0], press[0], 0.5);
  EXPECT_NEAR(grabbed[1], press[1], 0.5);
  // The block spans 150 to 160 along X, so a grab point in that range lies on the free block and
  // not on the fixed one at the origin.
  EXPECT_GE(start->grab[0], 150 - 1e-6);
  EXPECT_LE(start->grab[0], 160 + 1e-6);
  EXPECT_TRUE(std::holds_alternative<ac::PartDragStep::To>(steps[1].step.what));
  ASSERT_TRUE(p.engine->dragging);
  rig.move({press[0] + 60, press[1] + 20});
  EXPECT_EQ(rig.logged<ac::PartDrag>().size(), 3u);
  // Read while the drag is already running, so the one extra step can only come from the drop.
  const auto undo_before = rig.app.undo_stack.size();
  rig.release(false);
  EXPECT_EQ(rig.view().gesture, vp::Gesture::None);
  steps = rig.logged<ac::PartDrag>();
  EXPECT_TRUE(std::holds_alternative<ac::PartDragStep::Drop>(steps.back().step.what));
  EXPECT_FALSE(p.engine->dragging);
  EXPECT_EQ(rig.app.undo_stack.size(), undo_before + 1);
  const auto now = p.origin_of(p.free);
  EXPECT_GT(std::hypot(now.x - was.x, now.y - was.y, now.z - was.z), 1.0);
}

TEST(PartDrag, ClicksFixedPartsEscAndTheAltKey) {
  {
    SCOPED_TRACE("a click on a fixed part picks it and says nothing; dragging it says what holds it");
    PartsTab p;
    Rig& rig = p.rig;
    const auto press = p.at({5, 5, 10});
    ASSERT_EQ(p.under(press)->first, (std::vector<std::uint64_t>{p.fixed}));
    rig.press(press);
    ASSERT_EQ(rig.view().gesture, vp::Gesture::Placed);
    // Released as a click without any movement: the part is selected, and since no drag was tried,
    // no notice appears.
    rig.release(true);
    EXPECT_TRUE(rig.logged<ac::PartDrag>().empty());
    EXPECT_TRUE(rig.app.notices.empty());
    EXPECT_EQ(rig.doc().selection, (std::vector<Item>{Item{Item::Occurrence{{p.fixed}}}}));
    rig.press(press);
    rig.move({press[0] + 30, press[1]});
    ASSERT_FALSE(rig.app.notices.empty());
    EXPECT_EQ(rig.app.notices.back().text, "Fixed in place");
    EXPECT_FALSE(p.engine->dragging);
    rig.move({press[0] + 40, press[1]});
    // The first move queued its Start and To together, before the refusal could be known. The
    // second move adds nothing, so the count stays at two.
    EXPECT_EQ(rig.logged<ac::PartDrag>().size(), 2u) << "no moves once refused";
    rig.release();
    EXPECT_TRUE(rig.app.undo_stack.empty());
  }
  {
    SCOPED_TRACE("Esc cancels the drag and leaves the part where it was");
    PartsTab p;
    Rig& rig = p.rig;
    const auto was = p.origin_of(p.free);
    const auto press = p.at({155, 5, 10});
    rig.press(press);
    rig.move({press[0] + 30, press[1] + 10});
    ASSERT_TRUE(p.engine->dragging);
    EXPECT_GT(rig.claims, 0);
    rig.esc = true;
    rig.step();
    rig.esc = false;
    EXPECT_TRUE(std::holds_alternative<ac::PartDragStep::Cancel>(rig.logged<ac::PartDrag>().back().step.what));
    EXPECT_FALSE(p.engine->dragging);
    EXPECT_EQ(rig.view().gesture, vp::Gesture::None);
    rig.release();
    // Exact equality, so the cancel has to restore the stored placement and not move the part back
    // by an opposite amount.
    EXPECT_EQ(p.origin_of(p.free), was);
    EXPECT_TRUE(rig.app.undo_stack.empty());
  }
  {
    SCOPED_TRACE("\u2325-press on a placed part orbits");
    PartsTab p;
    // The same spot without the key starts a part drag; the modifier alone turns the press into an
    // orbit.
    p.rig.press(p.at({155, 5, 10}), mods_of(false, true));
    EXPECT_EQ(p.rig.view().gesture, vp::Gesture::Orbit);
  }
}

}  // namespace viewport_drags_test
