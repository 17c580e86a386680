// The 3D sketch mode over a kernel-built design: opening and replacing sessions, commands by number with
// their refusals, the keys, the drawing plane, the prompt line, Done into the design; the layer over the
// view (the cube's corner, clicks, double clicks, strokes, labels, the projection cut at the eye) and the
// panel's summary.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ombric_core/sketch3_mode.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"
#include "support/canvas_rig.hpp"
#include "support/overlay_window.hpp"
#include "support/painter_fixture.hpp"
#include "support/sketch_recorder.hpp"
#include "tarnel_fe/engine/generic.hpp"
#include "tarnel_fe/props/card.hpp"
#include "tarnel_fe/sketch/install.hpp"
#include "tarnel_fe/sketch/keys.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/sketch/sketch3.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/theme.hpp"
#include "tarnel_fe/viewport/frame.hpp"
#include "tarnel_fe/viewport/renderer.hpp"

namespace sketch_sketch3_test {

namespace sk = tarnel_fe::sketch;
namespace s3 = tarnel_fe::sketch::sketch3;
namespace fk = ombric_part::feature;
namespace ac = tarnel_fe::state::action;
namespace layout = tarnel_fe::layout;
namespace viewport = tarnel_fe::viewport;
namespace vr = tarnel_fe::viewport::renderer;
using ombric_part::part::Part;
using ombric_sketch::editor::Selection;
using ombric_sketch::plane::Vec3;
using ombric_sketch::sketch3d::editor::Editor3;
using ombric_sketch::sketch3d::model::Entity3;
using ombric_sketch::sketch3d::model::Sketch3;
using ombric_sketch::sketch3d::tools::Tool3;
using tarnel_fe::keys::Event;
using tarnel_fe::keys::Key;
using tarnel_fe::sketch::testing::Recorder;
using tarnel_fe::testing::OverlayWindow;

// A chain of lines through the points, sharing their ends.
Sketch3 chain(const std::vector<Vec3>& at) {
  Sketch3 s;
  std::vector<std::uint64_t> ids;
  for (const Vec3& p : at) ids.push_back(s.add_point(p));
  for (std::size_t k = 0; k + 1 < ids.size(); ++k) EXPECT_TRUE(s.add_entity(Entity3::Line{ids[k], ids[k + 1]}));
  return s;
}

void add_spline(Sketch3& s, Vec3 a, Vec3 b) {
  const auto p = s.add_point(a), q = s.add_point(b);
  const auto made = s.add_entity(Entity3::Spline{{0, 0, 1, 1}, {p, q}, {}, 1});
  ASSERT_TRUE(made) << made.error();
}

// A design tab with sketch mode installed as the program installs it; its part holds a 3D sketch "Path"
// (one line) and a plain sketch.
struct Window {
  std::unique_ptr<OverlayWindow> w;
  std::uint64_t path = 0;
  std::uint64_t flat = 0;

  Window() {
    Part part = Part::new_();
    path = *part.add_bound("Path", fk::FeatureKind::sketch3d(chain({{0, 0, 0}, {0, 0, 40}})), {});
    flat = part.add_sketch("Sketch 1", ombric_sketch::model::Sketch{}, ombric_core::form::StandardPlane::placement(1));
    part.undo.clear();
    auto engine = std::make_shared<tarnel_fe::state::command::Engine>();
    sk::install(*engine);
    w = std::make_unique<OverlayWindow>(std::move(part), std::move(engine), true);
    sk::install(w->s.seams);
    // A perspective view from above the front, 200 mm high at the origin.
    auto& camera = w->doc().camera;
    camera.target = {0, 0, 0};
    camera.azimuth = 30;
    camera.elevation = 25;
    camera.height = 200;
    camera.orthographic = false;
  }
  tarnel_fe::state::AppState& s() { return w->s; }
  Part& part() { return w->part(); }
  Editor3& editor() { return s3::session_mut(s())->editor; }
  std::string note() const { return w->note(); }
  std::string notice() const { return w->last_notice(); }
  // A new 3D sketch as the Feature menu's "3D Sketch" opens it.
  void open_new() {
    s().run(ac::Feature{"sketch3d"});
    ASSERT_TRUE(s3::active(s()));
  }
  // Loads the sketch into the open session as if drawn.
  void drawn(Sketch3 sketch) { ASSERT_TRUE(editor().set_sketch(std::move(sketch))); }
};

// One frame's input for the keys.
tarnel_fe::keys::Input pressing(std::vector<Event> events) {
  tarnel_fe::keys::Input in;
  in.events = std::move(events);
  return in;
}

// The layer's frame over a view rectangle, with a recording painter.
struct Frame {
  Recorder painter;
  viewport::CanvasInput input;
  tarnel_fe::keys::Input keys;
  viewport::CanvasMemory memory;

  void run(tarnel_fe::state::AppState& app, const layout::Rect& rect) {
    viewport::Region region{painter, input, keys, memory, vr::palette_of(false), app.now, 1.0f / 60, nullptr,
                            std::nullopt, false, {}, {}, {}, {}, nullptr, std::nullopt};
    s3::layer(region, rect, app);
    input.pressed = {};
    input.released = {};
    input.clicked = false;
    input.click_count = 1;
  }
  void hover(float x, float y) {
    input.hovered = true;
    input.pointer = std::array<float, 2>{x, y};
  }
  // A press frame and a release frame at (x, y); `count` 2 makes the release a double click.
  void click(tarnel_fe::state::AppState& app, const layout::Rect& rect, float x, float y, std::uint8_t count = 1) {
    hover(x, y);
    input.down[0] = input.pressed[0] = true;
    run(app, rect);
    input.down[0] = false;
    input.released[0] = input.clicked = true;
    input.click_count = count;
    run(app, rect);
  }
};

const layout::Rect kView{0, 0, 800, 600};

// ---- opening ----

TEST(Sketch3Open, ANewSketchTakesTheNextFreeNameAndArmsTheMode) {
  Window w;
  w.s().tabs[0].selection.push_back(ombric_core::selection::item::Item{ombric_core::selection::item::Item::Feature{w.flat}});
  w.open_new();
  const auto& armed = *w.s().front_doc()->armed;
  EXPECT_EQ(armed.command, "3D Sketch");
  EXPECT_FALSE(armed.feature);
  // The next free default name of its kind, as the agent's feature call names one.
  EXPECT_EQ(armed.name, tarnel_fe::engine::generic::next_name(w.part(), "sketch3d"));
  EXPECT_NE(armed.name, "Path");
  EXPECT_TRUE(w.s().front_doc()->selection.empty());
  EXPECT_TRUE(w.editor().sketch.entities.empty());
  EXPECT_EQ(s3::name(w.s()), *armed.name);
}

TEST(Sketch3Open, EditingLoadsTheFeatureAndRefusesWhatIsNoThreeDSketch) {
  Window w;
  s3::open(w.s(), true, w.flat);
  // Nothing armed: the refusal is the status note.
  EXPECT_EQ(w.note(), "3D Sketch \u00b7 not a 3D sketch");
  EXPECT_FALSE(w.s().front_doc()->armed);
  EXPECT_FALSE(w.s().sketches.three);
  // Through the command flow's Edit of a picked 3D sketch.
  w.s().tabs[0].selection = {ombric_core::selection::item::Item{ombric_core::selection::item::Item::Feature{w.path}}};
  const auto& engine = *w.s().seams.command.engine;
  ASSERT_TRUE(engine.sketch3_edit);
  engine.sketch3_edit(w.s(), w.path);
  ASSERT_TRUE(s3::active(w.s()));
  EXPECT_EQ(s3::name(w.s()), "Path");
  EXPECT_EQ(w.s().front_doc()->armed->feature, w.path);
  EXPECT_EQ(w.editor().sketch.entities.size(), 1u);
}

TEST(Sketch3Open, AnOpenSketchWithChangesIsNotReplacedAnUntouchedOneIs) {
  Window w;
  s3::open(w.s(), true, w.path);
  // Untouched: a new one replaces it.
  w.open_new();
  EXPECT_FALSE(s3::session(w.s())->feature);
  // With a curve drawn it is kept, whichever tab asks.
  w.drawn(chain({{0, 0, 0}, {10, 0, 0}}));
  const std::string held = s3::name(w.s());
  const std::string refusal = "3D Sketch \u00b7 " + held + " is still open \u00b7 Done or Cancel it first";
  s3::open(w.s(), true, w.path);
  EXPECT_EQ(w.notice(), refusal);
  // The menu's 3D Sketch neither sets it aside nor replaces it.
  w.s().notices.clear();
  w.s().run(ac::Feature{"sketch3d"});
  EXPECT_EQ(w.notice(), refusal);
  ASSERT_TRUE(s3::active(w.s()));
  EXPECT_EQ(w.editor().sketch.entities.size(), 1u);
  EXPECT_EQ(s3::name(w.s()), held);
}

// ---- commands ----

TEST(Sketch3Run, ADisabledCommandIsRefusedWithItsReasonAndDoesNotRun) {
  struct Case {
    std::uint8_t number;
    std::string notice;
  };
  const Case cases[] = {
      {s3::kDimension, "Smart Dimension \u00b7 pick a line, an arc, or two points"},
      {s3::kBendRadius, "Bend Radius \u00b7 no sharp corner between two lines"},
      {s3::kFullyDefine, "Fully Define Sketch \u00b7 nothing can move"},
      {s3::kConstruction, "Construction \u00b7 the picks don't take it"},
      {s3::kDelete, "Delete \u00b7 the picks don't take it"},
      {s3::kUndo, "Undo \u00b7 the picks don't take it"},
  };
  Window w;
  w.open_new();
  for (const auto& c : cases) {
    const Sketch3 before = w.editor().sketch;
    s3::run(w.s(), c.number, 0);
    EXPECT_EQ(w.notice(), c.notice);
    EXPECT_EQ(w.editor().sketch, before);
  }
}

TEST(Sketch3Run, ToolsRelationsAndBendRadiusRunThroughTheEditor) {
  Window w;
  w.open_new();
  // The bar's slot pairs reach the editor: Line, then Spline.
  w.s().run(ac::PressSlot{1});
  EXPECT_EQ(w.editor().tool, Tool3::Line);
  w.s().run(ac::PressSlot{2});
  EXPECT_EQ(w.editor().tool, Tool3::Spline);
  // Two lines with a sharp corner: bend radius opens its entry and says what to do.
  w.drawn(chain({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}));
  s3::run(w.s(), s3::kBendRadius, 0);
  EXPECT_EQ(w.note(), "Bend radius \u00b7 pick corners, or none for every sharp one, then type the radius");
  EXPECT_TRUE(w.editor().dimension_entry);
  // A relation by its argument, from the panel's code: Perpendicular on the two lines is already true, so
  // Parallel is refused by the editor with its own sentence, or not offered at all.
  w.editor().dimension_entry.reset();
  w.editor().tool = Tool3::Select;
  for (const auto id : w.editor().sketch.entities.ids) w.editor().selection.insert(Selection::entity(id));
  const auto offered = s3::panel(w.s());
  ASSERT_TRUE(offered);
  ASSERT_FALSE(offered->relations.empty());
  const auto before = w.editor().sketch.constraints.size();
  const auto& first = offered->relations.front();
  w.s().run(ac::Sketch3{s3::code(first.number, first.argument)});
  EXPECT_TRUE(w.editor().sketch.constraints.size() > before || !w.notice().empty());
}

TEST(Sketch3Run, UndoAndRedoOfTheWindowStepTheSketch) {
  Window w;
  w.open_new();
  Frame f;
  s3::run(w.s(), s3::kTool, static_cast<std::uint8_t>(Tool3::Line));
  f.click(w.s(), kView, 300, 300);
  f.click(w.s(), kView, 500, 250);
  ASSERT_EQ(w.editor().sketch.entities.size(), 1u);
  w.s().run(ac::Undo{});
  EXPECT_TRUE(w.editor().sketch.entities.empty());
  w.s().run(ac::Redo{});
  EXPECT_EQ(w.editor().sketch.entities.size(), 1u);
  EXPECT_TRUE(w.part().undo.empty());
}

// ---- keys ----

TEST(Sketch3Keys, ReturnEndsAChainOrIsLeftForTheRouting) {
  Window w;
  w.open_new();
  Frame f;
  s3::run(w.s(), s3::kTool, static_cast<std::uint8_t>(Tool3::Line));
  f.click(w.s(), kView, 300, 300);
  f.click(w.s(), kView, 500, 250);
  ASSERT_TRUE(s3::enabled(w.editor(), s3::Command3::Finish{}));
  auto in = pressing({Event::press(Key::Enter)});
  s3::keys(w.s(), in);
  EXPECT_TRUE(in.events[0].used);
  EXPECT_FALSE(w.editor().start);
  EXPECT_EQ(w.editor().sketch.entities.size(), 1u);
  auto again = pressing({Event::press(Key::Enter)});
  s3::keys(w.s(), again);
  EXPECT_FALSE(again.events[0].used);
  // Held modifiers leave every key alone.
  s3::run(w.s(), s3::kTool, static_cast<std::uint8_t>(Tool3::Line));
  auto held = pressing({Event::press(Key::Tab, {.cmd = true, .command = true})});
  held.held.cmd = true;
  s3::keys(w.s(), held);
  EXPECT_FALSE(held.events[0].used);
}

TEST(Sketch3Keys, EscapeEndsTheChainThenPutsTheToolDownThenSaysHowToLeave) {
  Window w;
  w.open_new();
  Frame f;
  s3::run(w.s(), s3::kTool, static_cast<std::uint8_t>(Tool3::Line));
  f.click(w.s(), kView, 300, 300);
  ASSERT_TRUE(w.editor().start);
  const auto esc = [&] {
    auto in = pressing({Event::press(Key::Escape)});
    s3::keys(w.s(), in);
    EXPECT_TRUE(in.events[0].used);
  };
  esc();
  EXPECT_FALSE(w.editor().start);
  EXPECT_EQ(w.editor().tool, Tool3::Line);
  esc();
  EXPECT_EQ(w.editor().tool, Tool3::Select);
  esc();
  EXPECT_EQ(w.note(), "\u23ce Done \u00b7 Cancel discards it");
  EXPECT_TRUE(s3::active(w.s()));
}

TEST(Sketch3Keys, TabTurnsThePlaneAndALengthIsTypedIntoTheEntry) {
  Window w;
  w.open_new();
  auto tab = pressing({Event::press(Key::Tab)});
  s3::keys(w.s(), tab);
  EXPECT_TRUE(tab.events[0].used);
  EXPECT_EQ(s3::plane_name(w.editor()), "YZ");
  // A line picked and dimensioned: "12", its digits' presses taken with it, then ⏎ sets it.
  w.drawn(chain({{0, 0, 0}, {10, 0, 0}}));
  w.editor().selection.insert(Selection::entity(w.editor().sketch.entities.ids[0]));
  s3::run(w.s(), s3::kDimension, 0);
  ASSERT_TRUE(w.editor().dimension_entry);
  auto typed = pressing({Event::press(Key::Num1), Event::typed("1"), Event::press(Key::Num2), Event::typed("2")});
  s3::keys(w.s(), typed);
  for (const auto& e : typed.events) EXPECT_TRUE(e.used);
  EXPECT_EQ(w.editor().dimension_entry->text, "12");
  EXPECT_EQ(s3::prompt(w.s()), "12\u258f \u00b7 \u23ce sets it \u00b7 esc cancels it");
  auto enter = pressing({Event::press(Key::Enter)});
  s3::keys(w.s(), enter);
  EXPECT_TRUE(enter.events[0].used);
  EXPECT_FALSE(w.editor().dimension_entry);
  const auto length = w.editor().sketch.measure(w.editor().sketch.entities.ids[0]);
  ASSERT_TRUE(length);
  EXPECT_NEAR(*length, 12.0, 1e-6);
}

TEST(Sketch3Plane, SetPlaneTurnsToTheWantedPlaneModuloThree) {
  Window w;
  w.open_new();
  ASSERT_EQ(s3::plane_name(w.editor()), "XY");
  s3::set_plane(w.s(), 2);
  EXPECT_EQ(s3::plane_name(w.editor()), "ZX");
  w.s().run(ac::Sketch3Plane{4});
  EXPECT_EQ(s3::plane_name(w.editor()), "YZ");
  s3::set_plane(w.s(), 1);
  EXPECT_EQ(s3::plane_name(w.editor()), "YZ");
}

// ---- prompt ----

TEST(Sketch3Prompt, FollowsTheToolThePicksAndTheTypedLength) {
  Window w;
  EXPECT_FALSE(s3::prompt(w.s()));
  w.open_new();
  EXPECT_EQ(s3::prompt(w.s()), "3D Sketch \u00b7 L Line, N Spline, A Arc \u00b7 drawing on XY");
  // The status line reads it through the program's seam.
  EXPECT_EQ(w.s().seams.sketch.sketch_prompt(w.s()), s3::prompt(w.s()));
  w.drawn(chain({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}));
  EXPECT_EQ(s3::prompt(w.s()), "3D Sketch \u00b7 L Line, N Spline, A Arc \u00b7 drawing on XY \u00b7 \u23ce Done");
  for (const auto id : w.editor().sketch.entities.ids) w.editor().selection.insert(Selection::entity(id));
  EXPECT_EQ(s3::prompt(w.s()), "2 picked \u00b7 its card adds relations, D dimensions \u00b7 \u232b deletes");
  w.editor().selection.clear();
  struct Case {
    Tool3 tool;
    std::string prompt;
  };
  const Case cases[] = {
      {Tool3::Line, "Line \u00b7 Click points in space \u00b7 tab turns the drawing plane \u00b7 on XY \u00b7 esc puts it down"},
      {Tool3::CenterpointArc, "Centerpoint Arc \u00b7 Click the centre, the start, then the end \u00b7 on XY \u00b7 esc puts it down"},
      {Tool3::Spline, "Spline \u00b7 Click the points it passes through \u00b7 \u23ce ends it \u00b7 on XY \u00b7 esc puts it down"},
      {Tool3::Point, "Point \u00b7 Click where the point goes \u00b7 on XY \u00b7 esc puts it down"},
      {Tool3::Trim, "Trim Entities \u00b7 Click the piece to take away \u00b7 on XY \u00b7 esc puts it down"},
      {Tool3::TangentArc, "Tangent Arc \u00b7 esc puts it down"},
      {Tool3::Fillet, "Sketch Fillet \u00b7 esc puts it down"},
  };
  for (const auto& c : cases) {
    s3::run(w.s(), s3::kTool, static_cast<std::uint8_t>(c.tool));
    EXPECT_EQ(s3::prompt(w.s()), c.prompt);
  }
  // A refused length keeps its text and says why.
  s3::run(w.s(), s3::kTool, 0);
  w.editor().selection.insert(Selection::entity(w.editor().sketch.entities.ids[0]));
  s3::run(w.s(), s3::kDimension, 0);
  ASSERT_TRUE(w.editor().dimension_entry);
  w.editor().dimension_entry->error = "Needs a length above 0";
  w.editor().dimension_entry->text = "0";
  EXPECT_EQ(s3::prompt(w.s()), "0\u258f \u00b7 Needs a length above 0 \u00b7 type another \u00b7 esc cancels it");
  // Outside the mode (the command put down) there is none.
  w.s().tabs[0].armed.reset();
  EXPECT_FALSE(s3::prompt(w.s()));
}

// ---- Done ----

TEST(Sketch3Done, AnEmptySketchSaysWhatToDrawAndStaysOpen) {
  Window w;
  w.open_new();
  const std::string name = s3::name(w.s());
  w.s().run(ac::Done{});
  EXPECT_EQ(w.note(), name + " is empty \u00b7 Draw a curve first: L Line, N Spline, A Arc");
  EXPECT_TRUE(s3::active(w.s()));
  EXPECT_EQ(s3::blocked(w.s()), w.note());
}

TEST(Sketch3Done, AnUntouchedSketchIsUnchangedAndMakesNoStep) {
  Window w;
  s3::open(w.s(), true, w.path);
  w.s().run(ac::Done{});
  EXPECT_EQ(w.note(), "Path unchanged");
  EXPECT_TRUE(w.s().undo_stack.empty());
  EXPECT_TRUE(w.part().undo.empty());
  EXPECT_FALSE(w.s().sketches.three);
  EXPECT_FALSE(w.s().front_doc()->armed);
}

TEST(Sketch3Done, ANewSketchGoesInAsOneStepPickedAndClosed) {
  Window w;
  w.open_new();
  const std::string name = s3::name(w.s());
  Frame f;
  s3::run(w.s(), s3::kTool, static_cast<std::uint8_t>(Tool3::Line));
  f.click(w.s(), kView, 300, 300);
  f.click(w.s(), kView, 500, 250);
  // The command flow's Done while the chain is under way only ends the chain.
  w.s().run(ac::Done{});
  EXPECT_TRUE(s3::active(w.s()));
  EXPECT_FALSE(w.editor().start);
  const Sketch3 drawn = w.editor().sketch;
  const auto features = w.part().state.features.size();
  w.s().run(ac::Done{});
  EXPECT_EQ(w.note(), name + " added \u00b7 a path Sweep can follow");
  EXPECT_FALSE(w.s().sketches.three);
  EXPECT_FALSE(w.s().front_doc()->armed);
  ASSERT_EQ(w.part().state.features.size(), features + 1);
  const auto& made = w.part().state.features.back();
  EXPECT_EQ(made.name, name);
  ASSERT_TRUE(made.kind.as<fk::FeatureKind::Sketch3D>());
  EXPECT_EQ(*made.kind.as<fk::FeatureKind::Sketch3D>()->sketch, drawn);
  EXPECT_EQ(w.s().undo_stack.size(), 1u);
  EXPECT_EQ(w.part().undo.size(), 1u);
  ASSERT_EQ(w.s().front_doc()->selection.size(), 1u);
  EXPECT_EQ(w.s().front_doc()->selection[0],
            ombric_core::selection::item::Item{ombric_core::selection::item::Item::Feature{made.id}});
  // A second default sketch takes the next name.
  w.w->settle();
  w.open_new();
  EXPECT_NE(s3::name(w.s()), name);
}

TEST(Sketch3Done, AnEditedSketchIsWrittenIntoItsFeature) {
  Window w;
  s3::open(w.s(), true, w.path);
  w.drawn(chain({{0, 0, 0}, {0, 0, 40}, {30, 0, 60}}));
  const Sketch3 drawn = w.editor().sketch;
  EXPECT_TRUE(s3::done(w.s(), true));
  EXPECT_EQ(w.note(), "Path updated");
  const auto& feature = w.part().state.features[*w.part().state.find(w.path)];
  EXPECT_EQ(*feature.kind.as<fk::FeatureKind::Sketch3D>()->sketch, drawn);
  EXPECT_EQ(w.s().undo_stack.size(), 1u);
  EXPECT_FALSE(s3::done(w.s(), true));
}

// ---- layer ----

TEST(Sketch3Layer, TheCubesCornerSquareDependsOnTheViewsWidth) {
  EXPECT_EQ(s3::cube_square({0, 0, 599, 400}), (layout::Rect{599 - 8 - 88, 8, 599 - 8, 96}));
  EXPECT_EQ(s3::cube_square({100, 50, 900, 650}), (layout::Rect{900 - 12 - 120, 62, 900 - 12, 182}));
}

TEST(Sketch3Layer, ClicksInTheViewDrawAndClicksOnTheCubeCornerDoNot) {
  Window w;
  w.open_new();
  Frame f;
  const layout::Rect narrow{0, 0, 500, 400};
  s3::run(w.s(), s3::kTool, static_cast<std::uint8_t>(Tool3::Line));
  // Inside the small corner square (inset 8, side 88): the editor is not pressed.
  f.click(w.s(), narrow, 500 - 8 - 40, 40);
  EXPECT_FALSE(w.editor().start);
  // Just left of it the click starts a line.
  f.click(w.s(), narrow, 500 - 8 - 88 - 2, 40);
  EXPECT_TRUE(w.editor().start);
  // The pointer off the view tells the editor it left: no hover remains.
  f.input.hovered = false;
  f.run(w.s(), narrow);
  EXPECT_FALSE(w.editor().hover);
}

TEST(Sketch3Layer, ADoubleClickEndsTheChainOrElseQueuesDone) {
  Window w;
  w.open_new();
  Frame f;
  s3::run(w.s(), s3::kTool, static_cast<std::uint8_t>(Tool3::Line));
  f.click(w.s(), kView, 300, 300);
  f.click(w.s(), kView, 500, 250, 2);
  EXPECT_FALSE(w.editor().start);
  EXPECT_TRUE(w.s().queue.empty());
  s3::run(w.s(), s3::kTool, 0);
  f.click(w.s(), kView, 700, 500, 2);
  ASSERT_EQ(w.s().queue.size(), 1u);
  EXPECT_EQ(w.s().queue[0], ac::Action{ac::Done{}});
  // The queued Done finishes the sketch.
  w.s().flush();
  EXPECT_FALSE(w.s().sketches.three);
}

TEST(Sketch3Layer, StrokesFollowTheStyleAndLabelledPointsDrawTheirLabel) {
  Window w;
  s3::open(w.s(), true, w.path);
  // The line with its length dimension, whose value is a label.
  Sketch3 dimensioned = chain({{0, 0, 0}, {0, 0, 40}});
  ASSERT_TRUE(dimensioned.add_constraint(
      ombric_sketch::sketch3d::model::Constraint3::Length{dimensioned.entities.ids[0], 40.0}));
  w.drawn(dimensioned);
  Frame f;
  const auto& colours = tarnel_fe::theme::LIGHT;
  const auto count = [&](float width, std::size_t slot) {
    return std::ranges::count_if(f.painter.lines, [&](const Recorder::Line& l) {
      return l.width == width && l.colour == colours.slot(slot) && l.points.size() >= 2;
    });
  };
  f.run(w.s(), kView);
  EXPECT_GE(count(1.5f, 81), 1);
  EXPECT_EQ(count(6.0f, 76), 0);
  // Picked: a 6.0 halo in slot 76 drawn just before its 1.5 stroke in slot 81.
  w.editor().selection.insert(Selection::entity(w.editor().sketch.entities.ids[0]));
  f.painter = Recorder{};
  f.run(w.s(), kView);
  const auto halo = std::ranges::find_if(f.painter.lines, [&](const Recorder::Line& l) {
    return l.width == 6.0f && l.colour == colours.slot(76);
  });
  ASSERT_NE(halo, f.painter.lines.end());
  ASSERT_NE(halo + 1, f.painter.lines.end());
  EXPECT_EQ((halo + 1)->width, 1.5f);
  EXPECT_EQ((halo + 1)->colour, colours.slot(81));
  EXPECT_EQ((halo + 1)->points, halo->points);
  // Labels: the plane names are text, 4 points right of and above their point; markers are discs.
  const auto paint = w.editor().paint_layers();
  std::size_t texts = 0, markers = 0;
  for (const auto& label : paint.labels) (label.text ? texts : markers) += 1;
  ASSERT_GT(texts, 0u);
  EXPECT_EQ(f.painter.texts.size(), texts);
  EXPECT_EQ(f.painter.discs.size(), markers);
  for (const auto& label : paint.labels) {
    if (!label.text) continue;
    const auto at = w.editor().view->project(label.at);
    if (!at) continue;
    const auto shown = std::ranges::find_if(f.painter.texts, [&](const Recorder::Text& t) { return t.text == *label.text; });
    ASSERT_NE(shown, f.painter.texts.end());
    EXPECT_NEAR(shown->x, at->first + 4, 1e-3);
    EXPECT_NEAR(shown->y, at->second - 4 - 16, 1e-3);
  }
}

TEST(Sketch3Layer, TheTypedLengthSitsInABoxOnItsAnchor) {
  Window w;
  s3::open(w.s(), true, w.path);
  Frame f;
  f.run(w.s(), kView);
  w.editor().selection.insert(Selection::entity(w.editor().sketch.entities.ids[0]));
  s3::run(w.s(), s3::kDimension, 0);
  ASSERT_TRUE(w.editor().dimension_entry);
  w.editor().dimension_entry->text = "12";
  f.painter.fills.clear();
  f.run(w.s(), kView);
  ASSERT_TRUE(f.painter.has_text("12\u258f"));
  const auto at = w.editor().view->project(w.editor().dimension_entry->at);
  ASSERT_TRUE(at);
  ASSERT_FALSE(f.painter.fills.empty());
  const auto& box = f.painter.fills.back();
  // The recorder's text is 7 points a character (the bar counts its three bytes), 16 high.
  EXPECT_NEAR((box.x0 + box.x1) / 2, at->first, 1e-3);
  EXPECT_NEAR((box.y0 + box.y1) / 2, at->second, 1e-3);
  EXPECT_NEAR(box.y1 - box.y0, 16 + 8, 1e-3);
  EXPECT_NEAR(box.x1 - box.x0, 7 * 5 + 16, 1e-3);
}

// A perspective view looking down -Z from 200 above the origin: w is the depth in front of the eye.
s3::Clip looking_down() {
  const double f = 1.0;  // cot(fov/2) for 90°
  const double n = 1.0, far = 1000.0;
  s3::Clip m{};
  m[0] = f;
  m[5] = f;
  m[10] = -(far + n) / (far - n);
  m[11] = m[10] * -200.0 - 2 * far * n / (far - n);
  m[14] = -1.0;
  m[15] = 200.0;
  return m;
}

TEST(Sketch3Layer, ProjectionAgreesWithTheEditorsViewInFrontOfTheEye) {
  const s3::Clip clip = looking_down();
  const ombric_sketch::sketch3d::view::View3 view{clip, 800, 600};
  const layout::Rect rect{20, 30, 820, 630};
  std::mt19937 random(3);
  std::uniform_real_distribution<double> in(-80, 80);
  for (int k = 0; k < 200; ++k) {
    const std::vector<Vec3> points{{in(random), in(random), in(random)}, {in(random), in(random), in(random)}};
    const auto shown = s3::runs(clip, rect, points);
    ASSERT_EQ(shown.size(), 1u);
    for (std::size_t i = 0; i < 2; ++i) {
      const auto expected = view.project(points[i]);
      ASSERT_TRUE(expected);
      EXPECT_NEAR(shown[0][i][0], rect.x0 + expected->first, 1e-3);
      EXPECT_NEAR(shown[0][i][1], rect.y0 + expected->second, 1e-3);
    }
  }
}

TEST(Sketch3Layer, ALineFromBehindTheEyeShowsOnlyItsVisiblePart) {
  const s3::Clip clip = looking_down();
  const ombric_sketch::sketch3d::view::View3 view{clip, 800, 600};
  const layout::Rect rect{0, 0, 800, 600};
  // From 100 behind the eye (z = 300) down to 10 in front of the origin plane, then on along the plane,
  // then back behind the eye and out again: two runs, no segment joining the far ends across the eye.
  const std::vector<Vec3> points{{-50, 0, 300}, {40, 20, 0}, {60, -30, 0}, {0, 0, 400}, {-70, 10, 0}};
  const auto shown = s3::runs(clip, rect, points);
  ASSERT_EQ(shown.size(), 2u);
  ASSERT_EQ(shown[0].size(), 4u);
  ASSERT_EQ(shown[1].size(), 2u);
  // Points in front land where the editor's view puts them.
  const auto near = [&](const std::array<float, 2>& p, const Vec3& q) {
    const auto e = view.project(q);
    ASSERT_TRUE(e);
    EXPECT_NEAR(p[0], e->first, 1e-2);
    EXPECT_NEAR(p[1], e->second, 1e-2);
  };
  near(shown[0][1], points[1]);
  near(shown[0][2], points[2]);
  near(shown[1][1], points[4]);
  // Each cut lies on the segment's own image: the screen line through the images of two of its points in
  // front of the eye, continued away from the visible end (a point behind the eye would be mirrored).
  const auto on_image = [&](const std::array<float, 2>& cut, const Vec3& behind, const Vec3& front) {
    const double w_front = 200.0 - front.z, w_behind = 200.0 - behind.z;
    const double t_eye = w_front / (w_front - w_behind);
    const Vec3 a = front + (behind - front) * (0.5 * t_eye), b = front + (behind - front) * (0.9 * t_eye);
    const auto pa = view.project(a), pb = view.project(b);
    ASSERT_TRUE(pa && pb);
    const double ux = pb->first - pa->first, uy = pb->second - pa->second;
    const double vx = cut[0] - pa->first, vy = cut[1] - pa->second;
    const double cross = (ux * vy - uy * vx) / std::hypot(ux, uy) / std::max(1.0, std::hypot(vx, vy));
    EXPECT_NEAR(cross, 0.0, 1e-4);
    EXPECT_GT(ux * vx + uy * vy, 0.0);
    EXPECT_GT(std::hypot(vx, vy), std::hypot(ux, uy));
  };
  on_image(shown[0][0], points[0], points[1]);
  on_image(shown[0][3], points[3], points[2]);
  on_image(shown[1][0], points[3], points[4]);
  // The cuts stay at sizes a painter draws (a cut at the eye itself would lie at infinity).
  for (const auto& run : shown)
    for (const auto& p : run) EXPECT_TRUE(std::abs(p[0]) < 1e7 && std::abs(p[1]) < 1e7) << p[0] << ", " << p[1];
  // Wholly behind the eye: nothing.
  EXPECT_TRUE(s3::runs(clip, rect, std::vector<Vec3>{{0, 0, 300}, {10, 0, 500}}).empty());
}

// ---- panel ----

TEST(Sketch3Panel, SaysWhatIsDrawnAndWhetherItIsAPath) {
  Window w;
  EXPECT_FALSE(s3::panel(w.s()));
  w.open_new();
  auto p = s3::panel(w.s());
  ASSERT_TRUE(p);
  EXPECT_EQ(p->drawn, "nothing yet");
  EXPECT_EQ(p->path, std::vector<std::string>{"Nothing yet \u00b7 L Line, N Spline, A Arc"});
  EXPECT_EQ(p->drawing, "Select \u00b7 drawing on XY");
  // One clean line: a path.
  w.drawn(chain({{0, 0, 0}, {0, 0, 40}}));
  p = s3::panel(w.s());
  EXPECT_EQ(p->drawn, "1 line");
  EXPECT_EQ(p->path, std::vector<std::string>{"One path, ready for Sweep"});
  EXPECT_FALSE(p->problems);
  // One line and two splines, apart: the path check's own messages.
  Sketch3 mixed = chain({{0, 0, 0}, {10, 0, 0}});
  add_spline(mixed, {0, 50, 0}, {10, 60, 0});
  add_spline(mixed, {0, 90, 0}, {10, 95, 5});
  w.drawn(mixed);
  p = s3::panel(w.s());
  EXPECT_EQ(p->drawn, "1 line \u00b7 2 splines");
  std::vector<std::string> problems;
  for (const auto& problem : mixed.check_path_in(1.0)) problems.push_back(problem.message);
  if (problems.empty()) {
    EXPECT_FALSE(p->problems);
  } else {
    EXPECT_TRUE(p->problems);
    EXPECT_EQ(p->path, problems);
  }
  // Plane and freedom follow the editor.
  s3::set_plane(w.s(), 2);
  EXPECT_EQ(s3::panel(w.s())->active_plane, 2u);
  EXPECT_EQ(s3::panel(w.s())->freedom, w.editor().report.degrees_of_freedom);
  // The card shows it as its 3D sketch section.
  const auto report = tarnel_fe::props::sketch3_report(w.s());
  ASSERT_TRUE(report);
  EXPECT_EQ(report->holds, "1 line \u00b7 2 splines");
  EXPECT_EQ(report->plane, 2u);
}

TEST(Sketch3Panel, ListsEnabledRelationsInTheFixedOrderAndCountsDimensions) {
  Window w;
  w.open_new();
  w.drawn(chain({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}));
  for (const auto id : w.editor().sketch.entities.ids) w.editor().selection.insert(Selection::entity(id));
  const auto p = s3::panel(w.s());
  ASSERT_TRUE(p);
  const std::vector<std::string> order{"Coincident", "Along X",      "Along Y", "Along Z",  "Parallel", "Perpendicular",
                                       "Equal",      "Midpoint",     "On Plane", "Tangent", "Fix"};
  // Every enabled relation control and nothing else, in the fixed order.
  std::vector<std::string> enabled;
  for (const auto& c : w.editor().controls()) {
    if (std::holds_alternative<s3::Command3::Relation>(c.command.kind) && c.enabled) enabled.emplace_back(c.label);
  }
  std::vector<std::string> listed;
  for (const auto& r : p->relations) listed.push_back(r.label);
  std::vector<std::string> expected;
  for (const auto& name : order) {
    if (std::ranges::find(enabled, name) != enabled.end()) expected.push_back(name);
  }
  EXPECT_EQ(listed, expected);
  EXPECT_FALSE(listed.empty());
  // Each button runs its own relation.
  for (const auto& r : p->relations) EXPECT_EQ(s3::command_of(r.number, r.argument)->label(), r.label);
  // Two lines picked with a sharp corner between them: Dimension is out (two curves), Bend radius is in.
  std::vector<std::string> actions;
  for (const auto& a : p->actions) actions.push_back(a.label);
  EXPECT_NE(std::ranges::find(actions, "Bend radius"), actions.end());
  // Dimensions of the six kinds count; relations do not.
  Sketch3 dimensioned = chain({{0, 0, 0}, {10, 0, 0}});
  const auto line = dimensioned.entities.ids[0];
  ASSERT_TRUE(dimensioned.add_constraint(ombric_sketch::sketch3d::model::Constraint3::Length{line, 10.0}));
  ASSERT_TRUE(dimensioned.add_constraint(
      ombric_sketch::sketch3d::model::Constraint3::Along{line, ombric_sketch::sketch3d::model::Axis3::X}));
  w.editor().selection.clear();
  w.drawn(dimensioned);
  EXPECT_EQ(s3::panel(w.s())->dimensions, 1u);
}

TEST(Sketch3Codes, CommandsRoundTripThroughThePanelsCode) {
  for (std::uint8_t number = 0; number <= 12; ++number) {
    const std::uint8_t arguments = number == 0 ? 12 : number == 7 ? 11 : 1;
    for (std::uint8_t argument = 0; argument < arguments; ++argument) {
      ASSERT_TRUE(s3::command_of(number, argument)) << int(number) << " " << int(argument);
      EXPECT_EQ(s3::decode(s3::code(number, argument)), (std::pair<std::uint8_t, std::uint8_t>{number, argument}));
    }
  }
  EXPECT_FALSE(s3::command_of(13, 0));
  EXPECT_FALSE(s3::command_of(0, 12));
  EXPECT_FALSE(s3::command_of(7, 11));
}

}  // namespace sketch_sketch3_test

namespace sketch_sketch3_test {

// ---- the view under an open 3D sketch ----

TEST(Sketch3View, ThePrimaryButtonDrawsRatherThanTurningTheView) {
  viewport::canvas_testing::CanvasRig rig(viewport::painter_testing::block_model());
  const layout::Rect rect{0, 0, 800, 600};
  rig.frame(rect);
  const auto press = [&] {
    rig.input.hovered = true;
    rig.input.pointer = std::array<float, 2>{400, 300};
    rig.input.down[0] = rig.input.pressed[0] = true;
    rig.frame(rect);
    const auto gesture = rig.view().gesture;
    rig.input.down[0] = false;
    rig.input.released[0] = true;
    rig.frame(rect);
    return gesture;
  };
  // Without a 3D sketch the primary button turns the view.
  EXPECT_EQ(press(), viewport::Gesture::Orbit);
  rig.app.sketches.three.emplace(rig.doc().id,
                                 ombric_core::sketch3_mode::Sketch3Session::new_in(fk::LengthUnit::Millimeter));
  rig.doc().armed = tarnel_fe::state::document::Armed{};
  rig.doc().armed->command = "3D Sketch";
  EXPECT_EQ(press(), viewport::Gesture::Others);
}

}  // namespace sketch_sketch3_test
