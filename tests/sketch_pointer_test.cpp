// The open sketch's pointer on the canvas, headless through the real toolkit's context: the view cube's
// square, picks, dwell, double clicks, secondary clicks, label drags and the view moving under a press, the
// Split point, model and other-sketch picks, ghosts, overlays, and the layer drawing a chain as one step
// with the 3D view leaving its clicks alone.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "ombric_core/form.hpp"
#include "ombric_core/scene.hpp"
#include "ombric_core/sketch_mode/session.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/font.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/sketch/canvas.hpp"
#include "tarnel_fe/sketch/history.hpp"
#include "tarnel_fe/sketch/paint.hpp"
#include "tarnel_fe/sketch/pointer.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/sketch/text.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/viewport/frame.hpp"
#include "support/canvas_rig.hpp"
#include "support/sketch_recorder.hpp"

namespace sketch_pointer_test {

namespace draw = tarnel_fe::sketch::draw;
namespace canvas = tarnel_fe::sketch::canvas;
namespace vr = tarnel_fe::viewport::renderer;
namespace layout = tarnel_fe::layout;
namespace viewport = tarnel_fe::viewport;
namespace state = tarnel_fe::state;
namespace ac = state::action;
using cadkernel::math::Vec3;
using ombric_sketch::editor::Selection;
using ombric_sketch::editor::Tool;
using ombric_sketch::editor::host::Command;
using vr::Rgba8;
using vr::V2;

using tarnel_fe::sketch::testing::Recorder;

// A box design with a new sketch open on its Top plane (z = 0), seen from above in an 800 × 600 canvas at
// one point per millimetre; the sketch's origin in the canvas's middle.
struct Open {
  state::AppState app;
  std::shared_ptr<tarnel_fe::engine::design::DesignDoc> engine;
  ImGuiContext* gui = ImGui::CreateContext();
  layout::Rect rect{0, 0, 800, 600};
  viewport::CanvasInput input;
  double now = 10;
  draw::PointerHits hits;
  const draw::PointerCard* card = nullptr;
  std::string verb;
  std::optional<double> repaint_after;
  Recorder painter;

  explicit Open(ombric_sketch::model::Sketch sketch = {}) {
    auto part = ombric_part::part::Part::new_();
    engine = std::make_shared<tarnel_fe::engine::design::DesignDoc>(
        tarnel_fe::engine::design::DesignDoc::unstarted(std::move(part)));
    engine->scene = std::make_shared<const ombric_core::scene::Scene>(ombric_core::scene::Scene::from_solids(
        std::vector{*cadkernel::ops::primitives::make_box({-200, -200, -40}, {200, 200, -20})}, {0, 0, 0}));
    state::design::open_design(app, "Box", engine);
    auto session = ombric_core::sketch_mode::SketchSession::start(engine->part(),
                                                                  ombric_core::form::StandardPlane::placement(1));
    EXPECT_TRUE(session.has_value());
    session->editor.sketch = std::move(sketch);
    session->editor.set_sketch(session->editor.sketch).value();
    EXPECT_TRUE(tarnel_fe::sketch::host(app, std::move(*session)).has_value());
    auto& doc = *app.front_doc();
    doc.mode = state::document::Mode::Sketch;
    doc.camera = viewport::nav::Camera{};
    doc.camera.target = {0, 0, 0};
    doc.camera.elevation = 90;
    doc.camera.height = 600;
    doc.camera.orthographic = true;
    input.hovered = true;
  }
  ~Open() { ImGui::DestroyContext(gui); }
  Open(const Open&) = delete;
  Open& operator=(const Open&) = delete;

  ombric_core::sketch_mode::SketchSession& session() { return *tarnel_fe::sketch::session_mut(app); }
  ombric_sketch::editor::Editor& editor() { return session().editor; }
  ombric_core::camera::Camera camera() const { return canvas::camera(app, rect); }
  // Where a sketch point shows on the canvas.
  V2 at(double u, double v) {
    const auto [x, y] = session().to_screen(camera(), u, v);
    return {rect.x0 + float(x), rect.y0 + float(y)};
  }
  std::optional<ombric_sketch::model::Vec2> plane(V2 p) { return session().hit(camera(), p[0] - rect.x0, p[1] - rect.y0); }

  draw::Previews previews() {
    std::optional<V2> hover;
    if (input.pointer) hover = V2{(*input.pointer)[0], (*input.pointer)[1]};
    return draw::previews(painter, session(), camera(), rect, hover, verb, engine->scene.get());
  }
  // One frame of the pointer with the input as set; the events are used once.
  draw::Went frame() {
    const auto cam = camera();
    session().follow_camera(cam);
    repaint_after.reset();
    const draw::Previews shown = previews();
    const draw::Went went = draw::pointer(draw::PointerFrame{*gui, input, rect, cam, app.front_doc()->camera, session(), verb, now,
                                                      hits, card, shown, repaint_after, "Sketch 1", false});
    input.pressed = {};
    input.released = {};
    input.clicked = false;
    input.secondary_clicked = false;
    input.click_count = 1;
    return went;
  }
  void hover(V2 p) {
    input.pointer = std::array<float, 2>{p[0], p[1]};
    frame();
  }
  draw::Went press(V2 p, std::uint8_t count = 1) {
    input.pointer = std::array<float, 2>{p[0], p[1]};
    input.pressed[0] = input.down[0] = true;
    input.click_count = count;
    return frame();
  }
  draw::Went release(V2 p) {
    input.pointer = std::array<float, 2>{p[0], p[1]};
    input.down[0] = false;
    input.released[0] = input.clicked = true;
    return frame();
  }
  draw::Went click(V2 p, std::uint8_t count = 1) {
    draw::Went went = press(p, count);
    const draw::Went up = release(p);
    went.done = went.done || up.done;
    return went;
  }
  draw::Went secondary(V2 p) {
    input.pointer = std::array<float, 2>{p[0], p[1]};
    input.released[1] = input.secondary_clicked = true;
    return frame();
  }
  void tool(Tool t) { editor().command(Command{Command::Tool{t}}); }
};

TEST(SketchPointerCube, TheSquareIsTheViewCubesAndThePointerOverItIsLeftOut) {
  struct Case {
    float width;
    layout::Rect square;
  };
  const std::vector<Case> cases{{599, {599 - 8 - 88, 8, 599 - 8, 96}}, {600, {600 - 12 - 120, 12, 600 - 12, 132}}};
  for (const auto& c : cases) {
    const layout::Rect canvas{0, 0, c.width, 500};
    const layout::Rect square = draw::cube_square(canvas);
    EXPECT_EQ(square.x0, c.square.x0) << c.width;
    EXPECT_EQ(square.y0, c.square.y0) << c.width;
    EXPECT_EQ(square.x1, c.square.x1) << c.width;
    EXPECT_EQ(square.y1, c.square.y1) << c.width;
    // Edges included.
    EXPECT_TRUE(draw::over_cube(canvas, {square.x0, square.y1}));
    EXPECT_FALSE(draw::over_cube(canvas, {square.x0 - 0.5f, square.y1}));
    EXPECT_FALSE(draw::over_cube(canvas, {square.x0, square.y1 + 0.5f}));
  }
  // Over the cube the editor is told the pointer left, and a press there does nothing.
  Open open;
  open.hover(open.at(10, 10));
  EXPECT_FALSE(open.editor().pointer_away);
  const layout::Rect square = draw::cube_square(open.rect);
  const auto went = open.press({square.x0 + 4, square.y0 + 4});
  EXPECT_TRUE(open.editor().pointer_away);
  EXPECT_FALSE(went.hover.has_value());
  EXPECT_FALSE(went.clear_note);
  EXPECT_FALSE(open.editor().press.has_value());
}

TEST(SketchPointerPick, CommandRemovesShiftKeepsAndPlainReplaces) {
  const Selection a = Selection::entity(1), b = Selection::entity(2);
  tarnel_fe::keys::Mods plain, shift, command;
  shift.shift = true;
  command.cmd = true;
  struct Case {
    std::vector<Selection> before;
    tarnel_fe::keys::Mods mods;
    std::vector<Selection> after;
  };
  const std::vector<Case> cases{
      {{a, b}, command, {a}},   // picked, ⌘: removed
      {{a, b}, shift, {a, b}},  // picked, ⇧: stays
      {{a, b}, plain, {b}},     // picked, plain: the only pick
      {{a}, shift, {a, b}},     // unpicked, ⇧: appended
      {{a}, command, {a, b}},   // unpicked, ⌘: appended
      {{a}, plain, {b}},        // unpicked, plain: the only pick
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    auto editor = ombric_sketch::editor::Editor::new_();
    editor.selection = cases[k].before;
    editor.focus = 9;
    draw::pick(editor, b, cases[k].mods);
    EXPECT_EQ(editor.selection, cases[k].after) << "case " << k;
    EXPECT_FALSE(editor.focus.has_value()) << "case " << k;
  }
}

TEST(SketchPointerDwell, DriftOfTwoPointsKeepsItAndItFiresOnceAfterAQuarterSecond) {
  Open open;
  open.tool(Tool::Line);
  const V2 p = open.at(20, 20);
  open.hover(p);
  ASSERT_TRUE(open.editor().snap().has_value());
  ASSERT_TRUE(open.repaint_after.has_value());
  EXPECT_DOUBLE_EQ(*open.repaint_after, 0.25);
  // 2.0 points away 0.1 s later: the same dwell, 0.15 s left.
  open.now += 0.1;
  open.hover({p[0] + 2.0f, p[1]});
  ASSERT_TRUE(open.repaint_after.has_value());
  EXPECT_NEAR(*open.repaint_after, 0.15, 1e-9);
  // Due: it fires, no repaint asked, and not again while the pointer rests.
  open.now += 0.15;
  open.hover({p[0] + 2.0f, p[1]});
  EXPECT_FALSE(open.repaint_after.has_value());
  open.now += 1.0;
  open.hover({p[0] + 1.0f, p[1]});
  EXPECT_FALSE(open.repaint_after.has_value());
  // 2.1 points from where it began: a new dwell with its whole quarter second.
  open.hover({p[0] + 2.1f, p[1]});
  ASSERT_TRUE(open.repaint_after.has_value());
  EXPECT_DOUBLE_EQ(*open.repaint_after, 0.25);
  // Long overdue never asks a negative delay.
  open.now += 5;
  open.hover({p[0] + 2.1f, p[1]});
  EXPECT_FALSE(open.repaint_after.has_value());
}

TEST(SketchPointerClicks, TwoClicksOnEmptyCanvasWithinFourPointsFinish) {
  for (const float apart : {4.0f, 4.1f}) {
    Open open;
    const V2 p = open.at(30, -40);
    EXPECT_FALSE(open.click(p).done);
    EXPECT_EQ(open.click({p[0] + apart, p[1]}, 2).done, apart <= 4.0f) << apart;
  }
  // Not with a drawing tool.
  Open open;
  open.tool(Tool::Line);
  const V2 p = open.at(30, -40);
  open.click(p);
  EXPECT_FALSE(open.click({p[0] + 1, p[1]}, 2).done);
}

TEST(SketchPointerClicks, ASecondaryClickOnEmptyCanvasEndsWhatIsUnderWayElseFinishes) {
  const auto empty_spot = [](Open& open) { return open.at(60, 60); };
  {
    // Idle: Done, never the menu.
    Open open;
    const auto went = open.secondary(empty_spot(open));
    EXPECT_TRUE(went.done);
    EXPECT_FALSE(went.menu.has_value());
  }
  {
    // A chain of lines under way: ⏎ ends it.
    Open open;
    open.tool(Tool::Line);
    open.click(open.at(0, 0));
    open.click(open.at(20, 0));
    ASSERT_TRUE(open.editor().chain.has_value());
    const auto went = open.secondary(empty_spot(open));
    EXPECT_FALSE(went.done);
    EXPECT_FALSE(went.menu.has_value());
    EXPECT_FALSE(open.editor().chain.has_value());
    EXPECT_EQ(open.editor().sketch.entities.size(), 1u);
  }
  for (const std::size_t points : {1u, 2u}) {
    // A spline with two points: ⏎ ends it; with one and nothing else under way: Done.
    Open open;
    open.tool(Tool::Spline);
    for (std::size_t k = 0; k < points; ++k) open.click(open.at(-50 + 20.0 * double(k), 10 * double(k)));
    const auto went = open.secondary(empty_spot(open));
    EXPECT_EQ(went.done, points == 1) << points;
    if (points == 2) {
      EXPECT_EQ(open.editor().sketch.entities.size(), 1u);
    }
  }
  {
    // A paste under way is cancelled and says so.
    ombric_sketch::model::Sketch s;
    const auto line = s.add_line(0, 0, 10, 0);
    Open open(std::move(s));
    open.editor().selection = {Selection::entity(line)};
    ASSERT_TRUE(open.editor().copy_selection());
    open.editor().start_paste();
    open.hover(empty_spot(open));
    ASSERT_TRUE(open.editor().pasting);
    const auto went = open.secondary(empty_spot(open));
    EXPECT_EQ(went.receipt, "Paste cancelled \u00b7 nothing placed");
    EXPECT_FALSE(went.done);
    EXPECT_FALSE(open.editor().pasting);
  }
  {
    // Over an entity: it becomes the selection and the menu opens there.
    ombric_sketch::model::Sketch s;
    const auto line = s.add_line(-30, 0, 30, 0);
    Open open(std::move(s));
    const V2 on = open.at(10, 0);
    const auto went = open.secondary(on);
    EXPECT_FALSE(went.done);
    ASSERT_TRUE(went.menu.has_value());
    EXPECT_EQ(*went.menu, on);
    EXPECT_EQ(open.editor().selection, std::vector{Selection::entity(line)});
  }
}

// A line with a distance dimension, and the dimension's label on the canvas.
struct Dimensioned {
  ombric_sketch::model::Sketch sketch;
  std::uint64_t line = 0, dimension = 0;
  Dimensioned() {
    line = sketch.add_line(-30, 0, 30, 0);
    const auto* l = sketch.entities.get(line)->as<ombric_sketch::model::Entity::Line>();
    dimension = sketch.add_constraint(ombric_sketch::model::Constraint::Distance{l->start, l->end, 60.0}).value();
  }
};

// The label of the dimension on the canvas.
V2 label_of(Open& open, std::uint64_t dimension) {
  const auto view = open.editor().sketch_view();
  for (const auto& row : view->dimensions)
    if (row.constraint == dimension) return open.at(row.label_at.x, row.label_at.y);
  ADD_FAILURE() << "no label";
  return {0, 0};
}

TEST(SketchPointerDrag, ADraggedLabelFollowsThePointerExactlyAndStaysWhereItIsLetGo) {
  Dimensioned d;
  Open open(d.sketch);
  const V2 label = label_of(open, d.dimension);
  // The named chip sits on the label; its value chip beside it, where the pointer grabs it.
  open.hits.named = {{d.dimension, {label[0] - 20, label[1] - 10, label[0] + 20, label[1] + 10}}};
  open.hits.values = {{d.dimension, {label[0] + 20, label[1] - 10, label[0] + 60, label[1] + 10}}};
  const V2 grab{label[0] + 35, label[1] + 3};
  open.hover(grab);
  const auto pressed = open.press(grab);
  EXPECT_EQ(pressed.chip, d.dimension);
  for (const V2 step : {V2{6, 0}, V2{15, 9}, V2{40, 25}}) {
    open.input.pointer = std::array<float, 2>{grab[0] + step[0], grab[1] + step[1]};
    open.frame();
    const V2 now = label_of(open, d.dimension);
    EXPECT_NEAR(now[0] - label[0], step[0], 0.01) << step[0];
    EXPECT_NEAR(now[1] - label[1], step[1], 0.01) << step[0];
  }
  open.release({grab[0] + 40, grab[1] + 25});
  const V2 after = label_of(open, d.dimension);
  EXPECT_NEAR(after[0] - label[0], 40, 0.01);
  EXPECT_NEAR(after[1] - label[1], 25, 0.01);
}

TEST(SketchPointerDrag, TheViewMovingUnderAHeldPressAbandonsItOnlyWhenTheCameraChanged) {
  Open open;
  const V2 p = open.at(40, 40);
  open.press(p);
  open.input.pointer = std::array<float, 2>{p[0] + 30, p[1] + 30};
  open.frame();
  ASSERT_TRUE(open.editor().press.has_value());
  // Held still under the same view: the box press goes on.
  open.frame();
  EXPECT_TRUE(open.editor().press.has_value());
  // The view turns: the press is abandoned.
  open.app.front_doc()->camera.azimuth += 10;
  open.input.pointer = std::array<float, 2>{p[0] + 31, p[1] + 30};
  open.frame();
  EXPECT_FALSE(open.editor().press.has_value());
}

TEST(SketchPointerSplit, TheMidpointWithinElevenPointsAndClearOfTheEndsElseThePlainPoint) {
  ombric_sketch::model::Sketch s;
  s.add_line(-40, 0, 40, 0);
  s.add_line(100, 0, 103, 0);  // 3 long: its midpoint 1.5 from its ends
  s.add_line(-10, -50, -10, 50);
  Open open(std::move(s));
  open.verb = "Split";
  struct Case {
    V2 hover;
    draw::SplitKind kind;
    V2 point;
  };
  const std::vector<Case> cases{
      {open.at(10, 0), draw::SplitKind::Midpoint, open.at(0, 0)},
      {open.at(12, 0), draw::SplitKind::Plain, open.at(12, 0)},
      {open.at(101, 0), draw::SplitKind::Plain, open.at(101, 0)},
  };
  // At -4 the midpoint is 4 away and the crossing 6: the nearer wins; at -8 the crossing.
  const auto at_minus4 = draw::split_preview(open.session(), open.camera(), {0, 0}, open.at(-4, 0));
  EXPECT_EQ(at_minus4.kind, draw::SplitKind::Midpoint);
  const auto at_minus8 = draw::split_preview(open.session(), open.camera(), {0, 0}, open.at(-8, 0));
  EXPECT_EQ(at_minus8.kind, draw::SplitKind::Crossing);
  EXPECT_NEAR(at_minus8.point[0], open.at(-10, 0)[0], 1e-3);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const auto preview = draw::split_preview(open.session(), open.camera(), {0, 0}, cases[k].hover);
    EXPECT_EQ(preview.kind, cases[k].kind) << "case " << k;
    EXPECT_NEAR(preview.point[0], cases[k].point[0], 1e-3) << "case " << k;
    EXPECT_NEAR(preview.point[1], cases[k].point[1], 1e-3) << "case " << k;
  }
  // The marker: ring and dot at the point, "½" 12 right and centred 16 above; a plain point has no glyph.
  open.input.pointer = std::array<float, 2>{open.at(10, 0)[0], open.at(10, 0)[1]};
  auto previews = open.previews();
  draw::overlays(open.painter, open.camera(), {0, 0}, open.session(), vr::palette_of(false), open.at(10, 0), "Split",
                 previews);
  ASSERT_EQ(open.painter.texts.size(), 1u);
  EXPECT_EQ(open.painter.texts[0].text, "\u00bd");
  EXPECT_NEAR(open.painter.texts[0].x, open.at(0, 0)[0] + 12, 1e-3);
  EXPECT_NEAR(open.painter.texts[0].y + 8, open.at(0, 0)[1] - 16, 1e-3);
  EXPECT_EQ(open.painter.rings.size(), 1u);
  open.painter = Recorder{};
  open.input.pointer = std::array<float, 2>{open.at(-8, 0)[0], open.at(-8, 0)[1]};
  previews = open.previews();
  draw::overlays(open.painter, open.camera(), {0, 0}, open.session(), vr::palette_of(false), open.at(-8, 0), "Split",
                 previews);
  ASSERT_EQ(open.painter.texts.size(), 1u);
  EXPECT_EQ(open.painter.texts[0].text, "\u00d7");
  open.painter = Recorder{};
  open.input.pointer = std::array<float, 2>{open.at(12, 0)[0], open.at(12, 0)[1]};
  previews = open.previews();
  draw::overlays(open.painter, open.camera(), {0, 0}, open.session(), vr::palette_of(false), open.at(12, 0), "Split",
                 previews);
  EXPECT_TRUE(open.painter.texts.empty());
  EXPECT_EQ(open.painter.rings.size(), 1u);
  EXPECT_EQ(open.painter.discs.size(), 1u);
}

TEST(SketchPointerSplit, SegmentCrossingsAgreeWithTheLineEquations) {
  std::mt19937 random(241);
  std::uniform_real_distribution<float> coordinate(-100, 100);
  int crossed = 0;
  for (int k = 0; k < 2000; ++k) {
    const V2 a0{coordinate(random), coordinate(random)}, a1{coordinate(random), coordinate(random)};
    const V2 b0{coordinate(random), coordinate(random)}, b1{coordinate(random), coordinate(random)};
    // Independent answer in double: solve a0 + t (a1 - a0) = b0 + u (b1 - b0) by Cramer's rule.
    const double m00 = double(a1[0]) - a0[0], m01 = double(b0[0]) - b1[0];
    const double m10 = double(a1[1]) - a0[1], m11 = double(b0[1]) - b1[1];
    const double r0 = double(b0[0]) - a0[0], r1 = double(b0[1]) - a0[1];
    const double det = m00 * m11 - m01 * m10;
    const double t = (r0 * m11 - m01 * r1) / det, u = (m00 * r1 - r0 * m10) / det;
    const auto got = draw::split_point(a0, a1, b0, b1);
    const double margin = 1e-4;
    if (t > margin && t < 1 - margin && u > margin && u < 1 - margin) {
      ASSERT_TRUE(got.has_value()) << k;
      ++crossed;
      EXPECT_NEAR((*got)[0], a0[0] + t * m00, 1e-2) << k;
      EXPECT_NEAR((*got)[1], a0[1] + t * m10, 1e-2) << k;
    } else if (t < -margin || t > 1 + margin || u < -margin || u > 1 + margin) {
      EXPECT_FALSE(got.has_value()) << k;
    }
  }
  EXPECT_GT(crossed, 100);
  // Parallel segments never cross.
  EXPECT_FALSE(draw::split_point({0, 0}, {10, 0}, {0, 1}, {10, 1}).has_value());
}

TEST(SketchPointerSplit, ASecondPointOnAnotherCurveSaysBothGoOnTheSameCircle) {
  ombric_sketch::model::Sketch s;
  s.add_circle(0, 0, 30);
  s.add_circle(100, 0, 20);
  Open open(std::move(s));
  open.verb = "Split";
  open.tool(Tool::Trim);
  // The first point on the circle splits nothing yet; the second on the other circle: the message.
  const auto first = open.click(open.at(30, 0));
  EXPECT_FALSE(first.message.has_value());
  const auto second = open.click(open.at(120, 0));
  EXPECT_EQ(second.message, "Split \u00b7 both points go on the same circle; click its first point again");
  // The first point was forgotten: the other circle now takes it, and says nothing.
  EXPECT_FALSE(open.click(open.at(120, 0)).message.has_value());
}

// The box's scene with every face and edge named, so that a projection can take them.
void name_scene(Open& open) {
  auto scene = *open.engine->scene;
  for (std::size_t k = 0; k < scene.mesh.faces.size(); ++k) scene.mesh.faces[k].face = ombric_part::feature::FaceRef{1, k, {}};
  for (std::size_t k = 0; k < scene.mesh.edges.size(); ++k)
    scene.mesh.edges[k].edge = ombric_part::feature::EdgeRef{{ombric_part::feature::FaceRef{1, k, {}}, ombric_part::feature::FaceRef{1, k + 100, {}}}, {}};
  open.engine->scene = std::make_shared<const ombric_core::scene::Scene>(std::move(scene));
}

TEST(SketchPointerModel, ProjectTakesAnEdgeTenPointsAwayAndDimensionFallsToTheFace) {
  Open open;
  name_scene(open);
  // The box's top edge x = 200 seen from above; the pointer 10 points inside it, over its top face.
  const V2 near_edge = open.at(190, 0);
  open.input.pointer = std::array<float, 2>{near_edge[0], near_edge[1]};
  open.verb = "Project";
  const auto project = open.previews();
  ASSERT_TRUE(project.model.has_value());
  EXPECT_TRUE(std::holds_alternative<ombric_part::feature::LinkSource::Edge>(project.model->source.kind));
  EXPECT_GE(project.model->polyline.size(), 2u);
  open.verb = "Dimension";
  const auto dimension = open.previews();
  ASSERT_TRUE(dimension.model.has_value());
  EXPECT_TRUE(std::holds_alternative<ombric_part::feature::LinkSource::Face>(dimension.model->source.kind));
  // Project's press takes it; beside the box, nothing: the message.
  open.verb = "Project";
  const auto took = open.click(near_edge);
  ASSERT_TRUE(took.project.has_value());
  EXPECT_TRUE(std::holds_alternative<ombric_part::feature::LinkSource::Edge>(took.project->kind));
  const auto missed = open.click(open.at(300, -250));
  EXPECT_FALSE(missed.project.has_value());
  EXPECT_EQ(missed.message, "Project \u00b7 click a model edge, a face for its edges, or another sketch's curve");
  // The dimension tool with a point picked, on empty canvas over no model: no dimension opens, its message.
  ombric_sketch::model::Sketch s;
  const auto line = s.add_line(-30, 0, 30, 0);
  Open dim(std::move(s));
  dim.verb = "Dimension";
  dim.tool(Tool::SmartDimension);
  dim.engine->scene = nullptr;
  const auto* ends = dim.editor().sketch.entities.get(line)->as<ombric_sketch::model::Entity::Line>();
  dim.editor().selection = {Selection::point(ends->start)};
  const auto told = dim.click(dim.at(80, 90));
  EXPECT_EQ(told.message,
            "Pick a curve, two points, a point and a line, or two lines to dimension \u00b7 a model's edge picks too");
}

TEST(SketchPointerModel, AnotherSketchsCurveGoesBeforeTheModel) {
  Open open;
  name_scene(open);
  ombric_sketch::profile::Curve2 curve{ombric_sketch::profile::Curve2::Line{{150, -50}, {150, 50}}};
  open.session().others.push_back({curve, 7, 3, true});
  open.session().others.push_back({ombric_sketch::profile::Curve2{ombric_sketch::profile::Curve2::Line{{160, -50}, {160, 50}}}, 7, 4, true});
  open.verb = "Project";
  // 9 points from the first, 1 from the second: the nearer.
  const V2 p = open.at(159, 0);
  open.input.pointer = std::array<float, 2>{p[0], p[1]};
  const auto shown = open.previews();
  ASSERT_TRUE(shown.other.has_value());
  EXPECT_EQ(shown.other->index, 1u);
  const auto went = open.click(p);
  EXPECT_EQ(went.copy_other, 1u);
  EXPECT_FALSE(went.project.has_value());
  // The highlight: the other curve, 6 points wide.
  open.painter = Recorder{};
  draw::overlays(open.painter, open.camera(), {0, 0}, open.session(), vr::palette_of(false), p, "Project", shown);
  ASSERT_EQ(open.painter.lines.size(), 1u);
  EXPECT_EQ(open.painter.lines[0].width, 6.0f);
}

TEST(SketchPointerGhosts, SuggestedDimensionsReadWithTheirSignsAndAPressKeepsOne) {
  using ombric_sketch::model::Constraint;
  Open open;
  const auto preview = [](Constraint constraint, double value, bool angle, double x) {
    ombric_sketch::editor::view::DimensionPreview p;
    p.constraint = std::move(constraint);
    p.value = value;
    p.angle = angle;
    p.graphic.label = ombric_sketch::drafting::Label{};
    p.graphic.label->at = {x, 20};
    return p;
  };
  std::vector<ombric_sketch::editor::view::DimensionPreview> suggested{
      preview(Constraint::Angle{}, 30, true, -60), preview(Constraint::Radius{}, 5, false, -20),
      preview(Constraint::Diameter{}, 12.5, false, 20), preview(Constraint::Distance{}, 40, false, 60)};
  suggested.push_back(suggested.back());
  suggested.back().graphic.label.reset();  // without a label: not shown
  const auto ghosts = draw::ghosts(open.painter, open.camera(), {0, 0}, open.session(), suggested);
  ASSERT_EQ(ghosts.size(), 4u);
  const std::vector<std::string> texts{"30\u00b0", "R5 mm", "\u230012.5 mm", "40 mm"};
  for (std::size_t k = 0; k < ghosts.size(); ++k) {
    EXPECT_EQ(ghosts[k].text, texts[k]);
    // The chip: the text plus 8 × 4 points, centred on the label.
    const V2 label = open.at(-60 + 40.0 * double(k), 20);
    EXPECT_FLOAT_EQ(ghosts[k].chip.x1 - ghosts[k].chip.x0, 7.0f * float(texts[k].size()) + 8);
    EXPECT_FLOAT_EQ(ghosts[k].chip.y1 - ghosts[k].chip.y0, 20);
    EXPECT_NEAR((ghosts[k].chip.x0 + ghosts[k].chip.x1) / 2, label[0], 1e-3);
    EXPECT_NEAR((ghosts[k].chip.y0 + ghosts[k].chip.y1) / 2, label[1], 1e-3);
  }
  // The editor's own suggestions are cached until the sketch changes; a press on a ghost keeps it.
  ombric_sketch::model::Sketch s;
  s.add_circle(0, 0, 10);
  s.add_line(40, 0, 80, 30);
  Open drawn(std::move(s));
  drawn.verb = "Suggest dimensions";
  const auto first = draw::suggestions(drawn.editor());
  ASSERT_GE(first->size(), 2u);
  EXPECT_EQ(draw::suggestions(drawn.editor()).get(), first.get());
  drawn.input.pointer = std::array<float, 2>{0, 599};
  const auto shown = drawn.previews().ghosts;
  ASSERT_GE(shown.size(), 2u);
  const auto& chip = shown[1].chip;
  const auto went = drawn.press({(chip.x0 + chip.x1) / 2, (chip.y0 + chip.y1) / 2});
  EXPECT_EQ(went.accept, 1u);
  EXPECT_TRUE(went.clear_note);
  ++drawn.editor().revision;
  EXPECT_NE(draw::suggestions(drawn.editor()).get(), first.get());
}

TEST(SketchPointerOverlays, ConicDotsWithARubberLineOnlyWhileThePointerMeetsThePlane) {
  Open open;
  open.verb = "Conic";
  const auto first = open.click(open.at(0, 0));
  ASSERT_TRUE(first.curve_click.has_value());
  EXPECT_NEAR(first.curve_click->x, 0, 1e-6);
  open.session().curve_clicks = {{0, 0}, {20, 10}};
  draw::overlays(open.painter, open.camera(), {0, 0}, open.session(), vr::palette_of(false), open.at(40, 0), "Conic", {});
  EXPECT_EQ(open.painter.discs.size(), 2u);
  ASSERT_EQ(open.painter.lines.size(), 1u);
  EXPECT_NEAR(open.painter.lines[0].points[0][0], open.at(20, 10)[0], 1e-3);
  EXPECT_NEAR(open.painter.lines[0].points[1][0], open.at(40, 0)[0], 1e-3);
  // Seen edge on, the pointer's ray misses the plane: the dots only.
  open.app.front_doc()->camera.elevation = 0;
  open.painter = Recorder{};
  draw::overlays(open.painter, open.camera(), {0, 0}, open.session(), vr::palette_of(false), V2{400, 100}, "Conic", {});
  EXPECT_EQ(open.painter.discs.size(), 2u);
  EXPECT_TRUE(open.painter.lines.empty());
  // A secondary click clears the points; with none it asks for Done; another verb forgets them.
  open.app.front_doc()->camera.elevation = 90;
  EXPECT_FALSE(open.secondary(open.at(5, 5)).done);
  EXPECT_TRUE(open.session().curve_clicks.empty());
  EXPECT_TRUE(open.secondary(open.at(5, 5)).done);
  open.session().curve_clicks = {{0, 0}};
  open.verb = "Line";
  open.hover(open.at(5, 5));
  EXPECT_TRUE(open.session().curve_clicks.empty());
}

TEST(SketchPointerOverlays, TextOutlinesHaloWhenSelectedAndDashWhenConstruction) {
  ombric_sketch::model::Sketch s;
  Open open(std::move(s));
  auto added = open.editor().add_text("T", tarnel_fe::sketch::text::FONT_NAME, ombric_sketch::font::fallback(), 0, 0, 0, 20);
  ASSERT_TRUE(added.has_value());
  const std::uint64_t text = *added;
  const auto palette = vr::palette_of(false);
  const auto colours = draw::colours_of(palette);
  const auto widths = [&] {
    std::vector<float> out;
    for (const auto& l : open.painter.lines) out.push_back(l.width);
    return out;
  };
  // Selected: every outline first as a 6-point halo, then 1.5; hovering keeps its state colour.
  open.editor().selection = {Selection::entity(text)};
  const V2 on = open.at(2, 5);
  draw::text_outlines(open.painter, open.camera(), {0, 0}, open.session(), palette, on, "");
  ASSERT_FALSE(open.painter.lines.empty());
  EXPECT_EQ(widths().front(), 6.0f);
  for (const auto& l : open.painter.lines)
    if (l.width == 1.5f) {
      EXPECT_NE(l.colour, colours.hover);
    }
  // Construction and not selected: dashes, many more pieces than outlines.
  open.painter = Recorder{};
  open.editor().selection.clear();
  draw::text_outlines(open.painter, open.camera(), {0, 0}, open.session(), palette, std::nullopt, "");
  const std::size_t solid = open.painter.lines.size();
  open.editor().sketch.construction.insert(text);
  open.painter = Recorder{};
  draw::text_outlines(open.painter, open.camera(), {0, 0}, open.session(), palette, std::nullopt, "");
  EXPECT_GT(open.painter.lines.size(), solid);
  for (const auto& l : open.painter.lines) EXPECT_EQ(l.width, 1.5f);
}

TEST(SketchPointerModes, APlacementTheEditorRefusesBecomesTheToolsMessage) {
  Open open;
  open.tool(Tool::ThreePointCircle);
  EXPECT_FALSE(open.click(open.at(-30, 17)).message.has_value());
  EXPECT_FALSE(open.click(open.at(0, 17)).message.has_value());
  // Three points in a row make no circle: the editor refuses to place it, and the canvas says why.
  const auto refused = open.click(open.at(30, 17));
  ASSERT_TRUE(open.editor().refusal.has_value()) << open.editor().status;
  EXPECT_EQ(open.editor().refusal->kind, ombric_sketch::editor::RefusalKind::Placement);
  EXPECT_EQ(refused.message, open.editor().refusal->message);
  EXPECT_FALSE(refused.refusal.has_value());
  EXPECT_EQ(open.editor().sketch.entities.size(), 0u);
}

TEST(SketchPointerModes, TheTextToolPlacesAtThePlanePointAndASecondaryClickFinishes) {
  Open open;
  open.verb = "Text";
  const auto placed = open.press(open.at(25, -15));
  ASSERT_TRUE(placed.place_text.has_value());
  EXPECT_NEAR(placed.place_text->x, 25, 1e-6);
  EXPECT_NEAR(placed.place_text->y, -15, 1e-6);
  EXPECT_TRUE(placed.clear_note);
  // The tool keeps the pointer to itself: the editor saw no press.
  EXPECT_FALSE(open.editor().press.has_value());
  const auto finished = open.secondary(open.at(0, 40));
  EXPECT_TRUE(finished.done);
  EXPECT_FALSE(finished.menu.has_value());
  // Over the view cube, nothing.
  const layout::Rect square = draw::cube_square(open.rect);
  EXPECT_FALSE(open.press({square.x0 + 2, square.y0 + 2}).place_text.has_value());
}

TEST(SketchPointerModes, TheTextToolMeetsThePlaneAlongTheBackedOffRay) {
  Open open;
  open.verb = "Text";
  // In perspective with the eye below the sketch plane, looking away from it: the plane lies behind the eye
  // but within the ray's back-off, so the text still lands where the backed-off ray meets it.
  auto& view = open.app.front_doc()->camera;
  view.orthographic = false;
  view.target = {0, 0, -1500};
  const auto cam = open.camera();
  ASSERT_LT(cam.eye().z, 0.0);
  ASSERT_NEAR(std::abs(open.session().plane.normal.z), 1.0, 1e-12);
  ASSERT_NEAR(open.session().plane.origin.z, 0.0, 1e-12);
  const V2 pointer{open.rect.x0 + 430, open.rect.y0 + 280};
  EXPECT_FALSE(open.plane(pointer).has_value());
  const auto ray = cam.pick_ray(430, 280);
  ASSERT_GT(ray.origin.z, 0.0);
  const double t = -ray.origin.z / ray.dir.z;
  const ombric_sketch::plane::Vec3 crossing{ray.origin.x + t * ray.dir.x, ray.origin.y + t * ray.dir.y, 0.0};
  const auto expected = open.session().plane.project(crossing).position;
  const auto placed = open.press(pointer);
  ASSERT_TRUE(placed.place_text.has_value());
  EXPECT_NEAR(placed.place_text->x, expected.x, 1e-6);
  EXPECT_NEAR(placed.place_text->y, expected.y, 1e-6);
}

TEST(SketchPointerChips, BadgesAndValueChipsTakeTheirClicks) {
  Dimensioned d;
  Open open(d.sketch);
  const V2 label = label_of(open, d.dimension);
  const layout::Rect chip{label[0] - 20, label[1] - 10, label[0] + 20, label[1] + 10};
  open.hits.values = {{d.dimension, chip}};
  // A badge: a press focuses its relation and goes no further; a secondary click also asks for the menu.
  const V2 badge{label[0], label[1] + 60};
  open.hits.badges = {{d.dimension, {badge[0] - 8, badge[1] - 8, badge[0] + 8, badge[1] + 8}}};
  const auto pressed = open.press(badge);
  EXPECT_EQ(open.editor().focus, d.dimension);
  EXPECT_FALSE(open.editor().press.has_value());
  EXPECT_FALSE(pressed.menu.has_value());
  open.release(badge);
  open.editor().focus.reset();
  const auto asked = open.secondary(badge);
  EXPECT_EQ(open.editor().focus, d.dimension);
  EXPECT_EQ(asked.menu, badge);
  // A secondary click on the value chip: the picks go, the dimension is focused, the menu opens.
  open.editor().selection = {Selection::entity(d.line)};
  open.editor().focus.reset();
  const auto on_chip = open.secondary(label);
  EXPECT_EQ(on_chip.chip, d.dimension);
  EXPECT_TRUE(open.editor().selection.empty());
  EXPECT_EQ(open.editor().focus, d.dimension);
  EXPECT_EQ(on_chip.menu, label);
  EXPECT_FALSE(on_chip.done);
  // A double click on it opens its value entry.
  ASSERT_FALSE(open.editor().dimension_entry().has_value());
  open.click(label);
  open.click(label, 2);
  ASSERT_TRUE(open.editor().dimension_entry().has_value());
  EXPECT_EQ(open.editor().dimension_entry()->existing, d.dimension);
}

TEST(SketchPointerCard, TheConflictCardKeepsItsPointerAndAPressOutsideGoesOn) {
  Open open;
  const draw::PointerCard card{{300, 300, 500, 400}, {{{310, 370, 390, 392}, 0}, {{400, 370, 490, 392}, 2}}};
  open.card = &card;
  // Inside the card: nothing reaches the editor, on a button or not.
  for (const V2 p : {V2{350, 380}, V2{450, 320}}) {
    const auto went = open.press(p);
    EXPECT_FALSE(open.editor().press.has_value()) << p[0];
    EXPECT_FALSE(went.chose.has_value()) << p[0];  // sketch mode answers no choice yet
    open.release(p);
  }
  EXPECT_FALSE(open.secondary({350, 320}).done);
  // Outside it, a press goes on to the editor (a box begins), a secondary click stops at the card.
  open.press({600, 500});
  EXPECT_TRUE(open.editor().press.has_value());
  open.release({600, 500});
  EXPECT_FALSE(open.secondary({600, 500}).done);
  open.card = nullptr;
  EXPECT_TRUE(open.secondary({600, 500}).done);
}

// ---- through the layer and the 3D view ----

TEST(SketchPointerLayer, AChainOfLinesIsOneStepThatOneUndoTakesBack) {
  viewport::canvas_testing::CanvasRig rig;
  auto part = ombric_part::part::Part::new_();
  const auto engine = viewport::canvas_testing::open_shown_design(
      rig.app, part,
      std::make_shared<const ombric_core::scene::Scene>(ombric_core::scene::Scene::from_solids(
          std::vector{*cadkernel::ops::primitives::make_box({-200, -200, -40}, {200, 200, -20})}, {0, 0, 0})));
  ImGuiContext* context = ImGui::CreateContext();
  static constexpr viewport::Layer LAYERS[] = {&canvas::layer};
  rig.layers = LAYERS;
  rig.context = context;
  rig.point_pick = [&](float, float) { return viewport::PickAnswer{true, ombric_core::selection::item::Item{ombric_core::selection::item::Item::Feature{999}}}; };
  auto session = ombric_core::sketch_mode::SketchSession::start(engine->part(), ombric_core::form::StandardPlane::placement(1));
  ASSERT_TRUE(session.has_value());
  ASSERT_TRUE(tarnel_fe::sketch::host(rig.app, std::move(*session)).has_value());
  rig.doc().mode = state::document::Mode::Sketch;
  const layout::Rect rect{0, 0, 1000, 700};
  rig.input.hovered = true;
  rig.input.pointer = std::array<float, 2>{500, 690};
  for (int k = 0; k < 60; ++k) rig.frame(rect);
  rig.doc().armed = state::document::Armed{};
  rig.doc().armed->command = "Line";
  const auto& open = *tarnel_fe::sketch::session(rig.app);
  const auto frame_at = [&](V2 p) {
    rig.input.pointer = std::array<float, 2>{p[0], p[1]};
    rig.frame(rect);
  };
  const auto click = [&](V2 p) {
    rig.input.pressed[0] = rig.input.down[0] = true;
    frame_at(p);
    rig.input.down[0] = false;
    rig.input.released[0] = rig.input.clicked = true;
    frame_at(p);
  };
  static_cast<void>(draw::take_repaint(*context));
  frame_at({400, 300});
  ASSERT_EQ(open.editor.tool, Tool::Line);
  // Resting with a snap offered: one timed frame for the dwell's quarter second, taken once.
  const auto asked = draw::take_repaint(*context);
  ASSERT_TRUE(asked.has_value());
  EXPECT_NEAR(*asked, 0.25, 1e-9);
  EXPECT_FALSE(draw::take_repaint(*context).has_value());
  rig.app.queue.clear();
  click({400, 300});
  click({550, 300});
  click({550, 420});
  ASSERT_TRUE(open.editor.chain.has_value());
  EXPECT_EQ(open.editor.sketch.entities.size(), 2u);
  // The view picks nothing under the open sketch.
  EXPECT_FALSE(std::ranges::any_of(rig.app.queue, [](const ac::Action& a) { return ac::get_if<ac::Select>(&a) != nullptr; }));
  // The secondary click ends the chain; neither the view nor the canvas asks for Done.
  rig.input.released[1] = rig.input.secondary_clicked = true;
  frame_at({700, 600});
  EXPECT_FALSE(open.editor.chain.has_value());
  EXPECT_FALSE(std::ranges::any_of(rig.app.queue, [](const ac::Action& a) { return ac::get_if<ac::Done>(&a) != nullptr; }));
  frame_at({700, 600});
  const auto& steps = rig.app.sketches.steps.at(rig.doc().id);
  ASSERT_EQ(steps.undo.size(), 1u);
  // A secondary click on a line picks it and the view opens its menu there.
  rig.doc().armed.reset();
  frame_at({475, 300});
  rig.input.released[1] = rig.input.secondary_clicked = true;
  frame_at({475, 300});
  frame_at({475, 300});
  ASSERT_TRUE(rig.view().menu.has_value());
  EXPECT_EQ(rig.view().menu->at, (std::array<float, 2>{475, 300}));
  EXPECT_EQ(open.editor.selection.size(), 1u);
  EXPECT_EQ(steps.undo.size(), 1u);
  // One undo takes the whole chain back.
  tarnel_fe::sketch::history(rig.app, false);
  EXPECT_EQ(tarnel_fe::sketch::session(rig.app)->editor.sketch.entities.size(), 0u);
  ImGui::DestroyContext(context);
}

// The layer runs after the view's clicks: the menu a secondary click on a picked line asks for opens at the
// view's next frame, so the click's own frame asks for that frame (none would come in a window at rest).
TEST(SketchPointerLayer, ASecondaryClickOnAPickedLineAsksForTheFrameThatOpensItsMenu) {
  viewport::canvas_testing::CanvasRig rig;
  auto part = ombric_part::part::Part::new_();
  const auto engine = viewport::canvas_testing::open_shown_design(
      rig.app, part,
      std::make_shared<const ombric_core::scene::Scene>(ombric_core::scene::Scene::from_solids(
          std::vector{*cadkernel::ops::primitives::make_box({-200, -200, -40}, {200, 200, -20})}, {0, 0, 0})));
  ImGuiContext* context = ImGui::CreateContext();
  static constexpr viewport::Layer LAYERS[] = {&canvas::layer};
  rig.layers = LAYERS;
  rig.context = context;
  rig.point_pick = [&](float, float) { return viewport::PickAnswer{true, ombric_core::selection::item::Item{ombric_core::selection::item::Item::Feature{999}}}; };
  auto session = ombric_core::sketch_mode::SketchSession::start(engine->part(), ombric_core::form::StandardPlane::placement(1));
  ASSERT_TRUE(session.has_value());
  ASSERT_TRUE(tarnel_fe::sketch::host(rig.app, std::move(*session)).has_value());
  rig.doc().mode = state::document::Mode::Sketch;
  const layout::Rect rect{0, 0, 1000, 700};
  rig.input.hovered = true;
  const auto frame_at = [&](V2 p) {
    rig.input.pointer = std::array<float, 2>{p[0], p[1]};
    return rig.frame(rect);
  };
  const auto click = [&](V2 p) {
    rig.input.pressed[0] = rig.input.down[0] = true;
    frame_at(p);
    rig.input.down[0] = false;
    rig.input.released[0] = rig.input.clicked = true;
    frame_at(p);
  };
  for (int k = 0; k < 60; ++k) frame_at({500, 690});
  rig.doc().armed = state::document::Armed{};
  rig.doc().armed->command = "Line";
  frame_at({400, 300});
  click({400, 300});
  click({600, 300});
  rig.input.released[1] = rig.input.secondary_clicked = true;
  frame_at({800, 600});
  rig.doc().armed.reset();
  const auto& editor = tarnel_fe::sketch::session(rig.app)->editor;
  ASSERT_EQ(editor.sketch.entities.size(), 1u);
  click({500, 300});
  ASSERT_EQ(editor.selection.size(), 1u);
  // At rest over the picked line: no frame asked for (the dwell's timed one taken first).
  for (int k = 0; k < 30; ++k) frame_at({500, 300});
  static_cast<void>(draw::take_repaint(*context));
  ASSERT_FALSE(frame_at({500, 300}));
  ASSERT_FALSE(rig.view().menu.has_value());
  rig.input.released[1] = rig.input.secondary_clicked = true;
  EXPECT_TRUE(frame_at({500, 300}));
  EXPECT_EQ(editor.selection.size(), 1u);
  frame_at({500, 300});
  ASSERT_TRUE(rig.view().menu.has_value());
  EXPECT_EQ(rig.view().menu->at, (std::array<float, 2>{500, 300}));
  EXPECT_EQ(editor.selection.size(), 1u);
  ImGui::DestroyContext(context);
}

}  // namespace sketch_pointer_test
