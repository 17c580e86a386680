// The open sketch's canvas frame through the real code: the snap step against a search of the 1-2-5
// series, the pixel length against the camera's own, the hand-over of armed editor actions, the settings
// kept in range, one history step per release, the entry card's placement and its chips' and badges'
// boxes, the conflict card's buttons and place, pictures as quads or placeholders decoded once, and the
// order the frame paints in.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "ombric_core/camera.hpp"
#include "ombric_core/picture.hpp"
#include "ombric_core/png.hpp"
#include "ombric_core/sketch_mode/session.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/solver.hpp"
#include "support/chrome_rig.hpp"
#include "support/gl.hpp"
#include "support/sketch_tab.hpp"
#include "support/viewport_fixture.hpp"
#include "tarnel_fe/sketch/conflict.hpp"
#include "tarnel_fe/sketch/frame.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/sketch/summary.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/viewport/frame.hpp"
#include "tarnel_fe/viewport/gpu.hpp"
#include "tarnel_fe/viewport/renderer.hpp"

namespace app_sketch_frame_test {

namespace draw = tarnel_fe::sketch::draw;
namespace vr = tarnel_fe::viewport::renderer;
namespace viewport = tarnel_fe::viewport;
namespace layout = tarnel_fe::layout;
using C = ombric_sketch::model::Constraint;
using ombric_core::camera::Camera;
using ombric_sketch::editor::Tool;
using vr::Rgba8;
using vr::V2;

// What the painter and the textures are asked, in order, in one log; text 7 points a character, 16 high.
struct Log {
  // Text is logged as the string itself, other calls as "mesh", "fill", "line" or "picture". The
  // painter's remaining calls, such as icon or stroke_rect, leave no entry, so a test cannot see
  // them or their order.
  std::vector<std::string> calls;
  // The position of the first matching entry. A call that was not made gives calls.size(), one
  // past the last real position, which is what has() tests for; callers comparing positions must
  // rule that value out first.
  std::size_t index(std::string_view call) const {
    const auto at = std::ranges::find(calls, call);
    return static_cast<std::size_t>(at - calls.begin());
  }
  bool has(std::string_view call) const { return index(call) < calls.size(); }
};

// A painter that draws nothing and keeps what the tests ask about: polylines, mesh colours and the
// order of calls. It shares its log with FakeTextures, so the order between painted lines and
// pictures can be compared. It holds the log by reference, so the log must outlive it.
class Recorder final : public vr::Painter {
 public:
  explicit Recorder(Log& log) : log_(log) {}
  struct Line {
    std::vector<V2> points;
    Rgba8 colour;
  };
  std::vector<Line> lines;
  std::vector<Rgba8> meshes;

  // One pixel a point, so the sizes the tests expect need no scaling.
  float pixels_per_point() const override { return 1; }
  void mesh(const vr::Mesh& m) override {
    // A mesh's colour: its most opaque vertex's (feathered edges fade out).
    Rgba8 colour{};
    // The search starts from alpha 0 and replaces on a strictly greater alpha, so the first of
    // several equally opaque vertices wins, and a mesh without a visible vertex is recorded as all
    // zeros.
    for (const auto& v : m.vertices)
      if (v.colour.a > colour.a) colour = v.colour;
    meshes.push_back(colour);
    log_.calls.push_back("mesh");
  }
  // size() counts bytes, not glyphs: "⏎" takes three bytes in UTF-8 and so measures 21 points.
  // Tests that work out a width must use size() as well. The style makes no difference.
  V2 text_size(std::string_view t, const vr::TypeStyle&) override { return {7.0f * float(t.size()), 16}; }
  void text(float, float, std::string_view t, const vr::TypeStyle&, Rgba8) override { log_.calls.emplace_back(t); }
  void text_up(float, float, std::string_view, const vr::TypeStyle&, Rgba8) override {}
  // The two figures add up to the style's size, for example 12 and 4 at size 16.
  vr::FontMetrics metrics(const vr::TypeStyle& s) override { return {0.75f * s.size, 0.25f * s.size}; }
  void fill_rect(const layout::Rect&, float, Rgba8) override { log_.calls.push_back("fill"); }
  void stroke_rect(const layout::Rect&, float, float, Rgba8) override {}
  void elevation(const layout::Rect&, int, float) override {}
  void disc(float, float, float, Rgba8) override {}
  void ring(float, float, float, float, Rgba8) override {}
  // The points are copied because a span only looks at the caller's storage, which may be gone by
  // the time a test reads them. The closed flag and the width are dropped.
  void polyline(std::span<const V2> p, bool, float, Rgba8 c) override {
    lines.push_back({{p.begin(), p.end()}, c});
    log_.calls.push_back("line");
  }
  void convex(std::span<const V2>, Rgba8) override {}
  void icon(std::string_view, const layout::Rect&, Rgba8, Rgba8) override {}

 private:
  Log& log_;
};

// Textures that remember what they were asked to make and draw.
class FakeTextures final : public draw::Textures {
 public:
  // The side limit is a parameter so that a test can make it tiny: with 4, even a 6 × 3 picture
  // has to be shrunk before it becomes a texture.
  explicit FakeTextures(Log& log, std::uint32_t side = 4096) : log_(log), side_(side) {}
  struct Made {
    std::uint32_t width = 0, height = 0;
  };
  std::map<std::uint32_t, Made> made;
  std::vector<std::array<vr::Vertex, 4>> quads;

  std::uint32_t max_side() const override { return side_; }
  // A key is known once make has been called for it, and the key serves as the handle. Because
  // made outlives a frame, a second frame can find the texture rather than decode the picture
  // again.
  std::optional<std::uintptr_t> find(std::uint32_t key) const override {
    if (!made.contains(key)) return std::nullopt;
    return key;
  }
  // Records the size and ignores the pixels. Making the same key twice overwrites its entry, so
  // made.size() counts distinct pictures, not calls.
  std::optional<std::uintptr_t> make(std::uint32_t key, std::uint32_t w, std::uint32_t h,
                                     std::span<const std::uint8_t>) override {
    made[key] = {w, h};
    return key;
  }
  void quad(std::uintptr_t, const std::array<vr::Vertex, 4>& c) override {
    quads.push_back(c);
    log_.calls.push_back("picture");
  }

 private:
  Log& log_;
  std::uint32_t side_;
};

// A window with "Sketch 2" open, the canvas's region over an 800 × 600 view with its own GUI context.
struct Rig {
  // Members are initialised in the order they stand, and that order matters: painter and textures
  // keep a reference to log, and region is built from painter, input, keys and memory, so all of
  // those must come before what uses them.
  tarnel_fe::testing::SketchTab tab;
  ImGuiContext* context = ImGui::CreateContext();
  Log log;
  Recorder painter{log};
  viewport::CanvasInput input;
  tarnel_fe::keys::Input keys;
  viewport::CanvasMemory memory;
  viewport::Region region{painter,      input, keys, memory, vr::palette_of(false), 10.0, 1.0f / 60, nullptr,
                          std::nullopt, false, {},   {},     {},     {},                    nullptr, std::nullopt};
  layout::Rect rect{0, 0, 800, 600};
  FakeTextures textures{log};
  int decodes = 0;

  Rig() {
    region.context = context;
    // Looking at the sketch 120 mm high: a fifth of a millimetre a point.
    tab.w->doc().camera.height = 120;
    // Without perspective a point covers the same length at every depth, 120 / 600 = 0.2 mm, so
    // the expected sizes do not depend on where in the sketch they are measured.
    tab.w->doc().camera.orthographic = true;
    ombric_sketch::editor::Editor& e = tab.editor();
    e.report = ombric_sketch::solver::solve(e.sketch, 100, 1e-7);
  }
  ~Rig() { ImGui::DestroyContext(context); }
  // A copy would destroy the same GUI context a second time, and its painter would still write to
  // the first rig's log.
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  // Paints one frame and returns what it reports. The log, lines and meshes are cleared first, so
  // they describe the latest frame alone; textures.made, textures.quads and decodes are left to
  // add up, which lets a test count work across frames.
  draw::Frame frame() {
    log.calls.clear();
    painter.lines.clear();
    painter.meshes.clear();
    draw::Services services{&textures, [this](std::span<const std::uint8_t> bytes)
                                           -> std::expected<ombric_core::picture::Decoded, std::string> {
                              ++decodes;
                              // Fewer than four bytes stand for a broken picture. Anything longer
                              // decodes to 2 × 2 pixels of four bytes each, hence the 16.
                              if (bytes.size() < 4) return std::unexpected("not a picture");
                              return ombric_core::picture::Decoded{2, 2, std::vector<std::uint8_t>(16, 200)};
                            }};
    return draw::sketching(region, rect, tab.s(), services);
  }
  ombric_sketch::editor::Editor& editor() { return tab.editor(); }
  // For tests that change the sketch directly: it brings the solver's report in line with the new
  // geometry and moves the revision on. Call it before the next frame.
  void solve() {
    editor().report = ombric_sketch::solver::solve(editor().sketch, 100, 1e-7);
    ++editor().revision;
  }
  // Uses the camera the frame returned and the canvas's top-left corner, so expected positions
  // come from the same view that was painted.
  draw::Mapping mapping(const draw::Frame& f) { return {f.camera, {rect.x0, rect.y0}, tab.session()}; }
};

// ---- pixel length and snap step ----

TEST(SketchFrameSnap, TheStepIsTheSmallestOfTheSeriesSpanningTenPoints) {
  struct Row {
    double pixel;
    double step;
  };
  // Ten points at 0.13 span 1.3, and the next value in the series is 2; 0.3 spans 3 and goes to 5,
  // 0.7 spans 7 and goes to 10, 25 spans 250 and goes to 500. At 0.1 the span is exactly 1, which
  // already counts as enough.
  for (const Row row : {Row{0.1, 1}, Row{0.13, 2}, Row{0.3, 5}, Row{0.7, 10}, Row{1e-4, 1e-3}, Row{25, 500}})
    EXPECT_DOUBLE_EQ(draw::snap_step(row.pixel), row.step) << row.pixel;
  // Against a search of the series: the smallest k × 10ⁿ at least ten points long (a hair's tolerance for
  // the rounding of exact powers of ten).
  std::mt19937 random(240);
  // Lengths from 1e-6 to 1e4 need steps from 1e-5 to about 1e5. The search below runs from 1e-12
  // to 5e8, so it finds a candidate for each of them, and the fixed seed repeats the same 2000 on
  // each run.
  std::uniform_real_distribution<double> exponent(-6, 4);
  for (int k = 0; k < 2000; ++k) {
    const double pixel = std::pow(10.0, exponent(random));
    double best = INFINITY;
    for (int n = -12; n <= 8; ++n)
      for (const double m : {1.0, 2.0, 5.0}) {
        const double c = m * std::pow(10.0, n);
        if (c >= 10 * pixel * (1 - 1e-12)) best = std::min(best, c);
      }
    EXPECT_NEAR(draw::snap_step(pixel), best, best * 1e-12) << pixel;
  }
  // A length that cannot be measured must give a step that is not finite, so a caller can tell it
  // from a real one; a zero or a tiny number would look usable.
  for (const double bad : {0.0, -1.0, double(NAN), double(INFINITY)}) EXPECT_FALSE(std::isfinite(draw::snap_step(bad))) << bad;
}

TEST(SketchFrameSnap, PixelLengthIsTheCamerasUnitsPerPointAndStopsAtAThousandthBehindTheEye) {
  Camera c = Camera::default_();
  c.size_px = {800, 600};
  c.view_height = 120;
  c.target = {0, 0, 0};
  c.orthographic = true;
  // The point is arbitrary: in an orthographic view the answer is 120 / 600 wherever it lies.
  EXPECT_DOUBLE_EQ(draw::pixel_length(c, {5, 7, 9}), 0.2);
  c.orthographic = false;
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(-40, 40);
  for (int k = 0; k < 50; ++k) {
    const cadkernel::math::Vec3 p{coordinate(random), coordinate(random), coordinate(random)};
    // Points nearer than a thousandth of the eye's distance, or behind the eye, are skipped,
    // because there the function holds its value instead of following the camera. The check after
    // the loop covers that case.
    if (c.depth(p) <= 0.001 * c.eye_distance()) continue;
    EXPECT_NEAR(draw::pixel_length(c, p), c.units_per_px_at(p), 1e-9 * c.units_per_px_at(p));
  }
  // In perspective the length grows in proportion to depth and is 0.2 at the target. Ten units
  // behind the eye the depth is negative, so the result is held at a thousandth of the eye's
  // distance: 0.2 × 0.001 = 0.0002, still positive.
  const cadkernel::math::Vec3 behind = c.eye() + 10.0 * c.back();
  EXPECT_DOUBLE_EQ(draw::pixel_length(c, behind), 0.2 * 0.001);
}

// ---- session upkeep ----

TEST(SketchFrameUpkeep, TheSnapStepAndPreferenceReachTheEditorOnlyWithinRange) {
  Rig rig;
  auto& camera = rig.tab.w->doc().camera;
  // 120 mm over 600 points: a fifth of a millimetre a point, a snap step of 2 mm.
  rig.tab.s().settings.snap = true;
  auto f = rig.frame();
  EXPECT_DOUBLE_EQ(f.pixel_length, 0.2);
  EXPECT_DOUBLE_EQ(f.snap_step, 2);
  EXPECT_EQ(rig.editor().grid.snap_spacing, 2);
  EXPECT_TRUE(rig.editor().grid_snap);
  // A step below a millionth of a millimetre, or a grid spacing past a million: nothing applied.
  rig.tab.s().settings.snap = false;
  // 1e-7 mm over 600 points puts ten points at about 1.7e-9 mm and the step at 2e-9. The
  // preference was switched off just before, so grid_snap staying true shows that it is held back
  // together with the step.
  camera.height = 1e-7f;
  f = rig.frame();
  EXPECT_LT(f.snap_step, 1e-6);
  EXPECT_EQ(rig.editor().grid.snap_spacing, 2);
  EXPECT_TRUE(rig.editor().grid_snap);
  // Here the step itself would be fine, 300 / 600 × 10 = 5 mm; the grid spacing alone keeps both
  // settings from being applied.
  camera.height = 300;
  rig.editor().grid.spacing = 2e6;
  rig.frame();
  EXPECT_EQ(rig.editor().grid.snap_spacing, 2);
  EXPECT_TRUE(rig.editor().grid_snap);
  // In range again: the new step and the preference; then the editor's own switch stands until the
  // preference changes.
  rig.editor().grid.spacing = 10;
  rig.frame();
  EXPECT_EQ(rig.editor().grid.snap_spacing, 5);
  EXPECT_FALSE(rig.editor().grid_snap);
  // Switched on in the editor while the preference still says off. The next frame must leave it
  // alone, so the preference may be applied only when it changes, not on each frame.
  rig.editor().grid_snap = true;
  rig.frame();
  EXPECT_TRUE(rig.editor().grid_snap);
}

TEST(SketchFrameUpkeep, ArmedVerbsChooseToolsAndEditorActionsAreHandedOver) {
  Rig rig;
  auto& s = rig.editor().sketch;
  const auto line = s.add_line(0, 0, 40, 0);
  rig.solve();
  // Construction while Line is armed: new lines are construction, Line stays armed.
  rig.tab.arm("Line");
  // Arming a verb only leaves a request on the document; the frame is what turns it into a tool,
  // so each arm here is followed by a frame before anything is checked.
  rig.frame();
  EXPECT_EQ(rig.editor().tool, Tool::Line);
  rig.tab.arm("Construction");
  rig.frame();
  EXPECT_TRUE(rig.editor().construction_mode);
  // Construction is an action, not a tool. Once the frame has handed it over, the verb armed
  // before it must be back in place, and the line drawn earlier stays as it was because nothing is
  // picked.
  ASSERT_TRUE(rig.tab.w->doc().armed.has_value());
  EXPECT_EQ(rig.tab.w->doc().armed->command, "Line");
  EXPECT_EQ(rig.editor().tool, Tool::Line);
  EXPECT_FALSE(s.construction.contains(line));
  // With the selection tool it makes the picks construction.
  rig.tab.w->doc().armed.reset();
  rig.frame();
  EXPECT_EQ(rig.editor().tool, Tool::Select);
  rig.editor().selection = {ombric_sketch::editor::Selection::entity(line)};
  rig.tab.arm("Construction");
  rig.frame();
  EXPECT_TRUE(rig.editor().sketch.construction.contains(line));
  // With the selection tool there is no drawing verb to go back to, so the action is used up and
  // nothing stays armed.
  EXPECT_FALSE(rig.tab.w->doc().armed.has_value());
  // Named tools beyond the catalogue, and a name nobody knows.
  struct Row {
    std::string verb;
    Tool tool;
  };
  // The rows run in order on one rig. The unknown verb comes last, when the tool is still
  // SmartDimension, so ending on Select shows a real change and not a leftover.
  for (const Row& row : {Row{"Centerline", Tool::Centerline}, Row{"Centrepoint arc", Tool::CenterpointArc},
                         Row{"Calibrate picture", Tool::CalibratePicture}, Row{"Dimension", Tool::SmartDimension},
                         Row{"Frobnicate", Tool::Select}}) {
    rig.tab.arm(row.verb);
    rig.frame();
    EXPECT_EQ(rig.editor().tool, row.tool) << row.verb;
  }
}

TEST(SketchFrameUpkeep, LeavingSplitForgetsItsFirstPoint) {
  Rig rig;
  rig.tab.arm("Split");
  auto f = rig.frame();
  // Split and Trim both run on Tool::Trim, so the tool cannot tell them apart; the frame's split
  // flag does.
  EXPECT_TRUE(f.split);
  ASSERT_EQ(rig.editor().tool, Tool::Trim);
  // Puts in a first point by hand, as a click would. The following frame still has Split armed and
  // must keep it.
  rig.editor().clicks.push_back(ombric_sketch::editor::snaps::Anchor{ombric_sketch::editor::snaps::Anchor::Origin{}, {}});
  rig.frame();
  EXPECT_EQ(rig.editor().clicks.size(), 1u);
  // Trim keeps the tool but not the Split's point; Split again starts from its first point.
  rig.tab.arm("Trim");
  // The tool is Trim before and after this frame, so the point must be dropped because the verb
  // changed; a reset tied to a change of tool would miss it.
  f = rig.frame();
  EXPECT_FALSE(f.split);
  EXPECT_EQ(rig.editor().tool, Tool::Trim);
  EXPECT_TRUE(rig.editor().clicks.empty());
}

TEST(SketchFrameUpkeep, ADragRecordsOneStepAfterItsRelease) {
  Rig rig;
  rig.frame();
  const std::size_t before = rig.tab.steps().size();
  // While the button is held, three frames each see a changed sketch and none may add a step. The
  // first frame after the release then records all three lines as a single step, and a further
  // frame with no change adds nothing.
  rig.input.down[0] = true;
  for (int k = 0; k < 3; ++k) {
    rig.tab.change([&](ombric_sketch::model::Sketch& s) { s.add_line(0, 10.0 * k, 30, 10.0 * k); });
    rig.frame();
  }
  EXPECT_EQ(rig.tab.steps().size(), before);
  rig.input.down[0] = false;
  rig.frame();
  EXPECT_EQ(rig.tab.steps().size(), before + 1);
  rig.frame();
  EXPECT_EQ(rig.tab.steps().size(), before + 1);
}

TEST(SketchFrameUpkeep, AConstructionLineFarPastTheViewMakesDashesOnlyNearIt) {
  // Deep in, a construction line is billions of points long: its dashes stop 64 points past the canvas and
  // those near it fall where the whole pattern puts them.
  const layout::Rect canvas{0, 0, 800, 600};
  const Rgba8 ink{0, 0, 0, 255};
  const auto dashes = [&](float from, float to, const layout::Rect* within) {
    Log log;
    Recorder painter(log);
    // The middle point is off the exact middle by half a point and falls inside the canvas in both
    // uses, at 0.5 and at 500.5, so the dash pattern has to run on across a vertex that is in
    // view.
    const std::array<V2, 3> points{V2{from, 300}, V2{(from + to) / 2 + 0.5f, 300}, V2{to, 300}};
    draw::curve(painter, points, {1, ink}, true, within);
    std::vector<std::array<float, 2>> out;
    // Each dash arrives as its own polyline; its first and last x are enough, since the whole line
    // lies at y = 300.
    for (const auto& l : painter.lines) out.push_back({l.points.front()[0], l.points.back()[0]});
    return out;
  };
  const auto far = dashes(-1e9f, 1e9f, &canvas);
  // The line is two billion points long, but the stretch kept is 800 + 2 × 64 = 928, so a small
  // fixed bound is enough to show that the rest was skipped.
  EXPECT_LT(far.size(), 100u);
  for (const auto& d : far) {
    EXPECT_GE(d[0], -64.0f - 6);
    EXPECT_LE(d[1], 864.0f + 6);
  }
  // The same line with and without the limit. The uncut dashes are the reference, and only those
  // overlapping 0 to 800 are compared, since the limit is free to drop the others. Starting the
  // pattern afresh at the cut would shift the dashes and fail here.
  const auto whole = dashes(-2000, 3000, nullptr), cut = dashes(-2000, 3000, &canvas);
  std::vector<std::array<float, 2>> near;
  for (const auto& d : whole)
    if (d[1] > 0 && d[0] < 800) near.push_back(d);
  std::vector<std::array<float, 2>> cut_near;
  for (const auto& d : cut)
    if (d[1] > 0 && d[0] < 800) cut_near.push_back(d);
  ASSERT_EQ(cut_near.size(), near.size());
  for (std::size_t k = 0; k < near.size(); ++k) {
    EXPECT_NEAR(cut_near[k][0], near[k][0], 1e-2);
    EXPECT_NEAR(cut_near[k][1], near[k][1], 1e-2);
  }
  // The frame over such a sketch, zoomed in ten thousand times.
  Rig rig;
  rig.tab.w->doc().camera.height = 1e-5f;
  rig.tab.change([](ombric_sketch::model::Sketch& s) {
    // At 1e-5 mm over 600 points this 20000 mm line is about 1.2e12 points long, so dashing all of
    // it would not finish.
    const auto line = s.add_line(-1e4, 0, 1e4, 0);
    s.construction.insert(line);
  });
  rig.frame();
  EXPECT_LT(rig.painter.lines.size(), 2000u);
}

// ---- the entry card and the chips ----

TEST(SketchFrameEntry, ACardWithoutAGraphicRisesOffThePointerAndStaysInsideWithItsPlate) {
  Log log;
  Recorder painter(log);
  const layout::Rect canvas{0, 0, 800, 600};
  // Screen y grows downwards, so this points up the screen.
  const V2 up{0, -1};
  // With no pointer given the card rests centred on its anchor: 60 wide gives x 370 to 430, and
  // its height of 20 gives y 290 to 310.
  auto card = draw::place_entry(painter, {400, 300}, 60, up, std::nullopt, canvas);
  EXPECT_EQ(card.rect, (layout::Rect{370, 290, 430, 310}));
  EXPECT_TRUE(card.at_rest);
  // The pointer 2 points outside the card still moves it; 3 points outside does not.
  EXPECT_FALSE(draw::place_entry(painter, {400, 300}, 60, up, V2{431.9f, 300}, canvas).rect.y0 == 290);
  // The card ends at x = 430, so 433.5 is 3.5 points outside and leaves it at rest, while 431.9
  // above is only 1.9 outside and moves it.
  EXPECT_TRUE(draw::place_entry(painter, {400, 300}, 60, up, V2{433.5f, 300}, canvas).at_rest);
  for (const V2 p : {V2{400, 300}, V2{375, 309}, V2{428, 291}}) {
    card = draw::place_entry(painter, {400, 300}, 60, up, p, canvas);
    // The card's bottom edge goes 2 points above the pointer and x does not change. With the
    // pointer at y = 309 the card covers 287 to 307.
    EXPECT_FLOAT_EQ(card.rect.y1, p[1] - 2) << p[0];
    EXPECT_FLOAT_EQ(card.rect.x0, 370);
    EXPECT_FALSE(card.at_rest);
  }
  // At the right edge the card and its "⏎ set" plate end 4 points inside.
  card = draw::place_entry(painter, {790, 300}, 60, up, std::nullopt, canvas);
  // Centred on 790 the card alone would reach 820. The outer box takes in the plate as well, and
  // it is that box that must stop at 800 - 4 = 796.
  EXPECT_FLOAT_EQ(card.outer.x1, 796);
  EXPECT_FALSE(card.at_rest);
  const layout::Rect plate = draw::set_plate(painter, card.rect);
  EXPECT_FLOAT_EQ(plate.x1, 796);
}

TEST(SketchFrameEntry, AReopenedDimensionsCardStandsOnItsLabelAndGoesToThePainter) {
  Rig rig;
  auto& s = rig.editor().sketch;
  const auto a = s.add_line(-20, 0, 20, 0);
  const auto len = *s.add_constraint(C::Length{a, 40});
  rig.solve();
  // The true and the constraint's id reopen a dimension that exists; the conflict test further
  // down passes false and 0 to begin a new one.
  rig.editor().start_dimension(*s.constraints.get(len), true, len);
  rig.editor().value_edit->text = "41";
  const auto f = rig.frame();
  ASSERT_TRUE(f.entry.has_value());
  const auto view = rig.editor().sketch_view();
  // Looked up by constraint, because the view's order is not something this test should rely on.
  const auto row = std::ranges::find_if(view->dimensions, [&](const auto& d) { return d.constraint == len; });
  ASSERT_NE(row, view->dimensions.end());
  const V2 at = rig.mapping(f).at(row->label_at);
  EXPECT_NEAR((f.entry->rect.x0 + f.entry->rect.x1) / 2, at[0], 1e-3);
  EXPECT_NEAR((f.entry->rect.y0 + f.entry->rect.y1) / 2, at[1], 1e-3);
  // The bar after the digits is the text cursor, painted as part of the value, so the log holds it
  // in the same string.
  EXPECT_EQ(f.entry->value, "41\u258f");
  EXPECT_TRUE(f.entry->at_rest);
  EXPECT_TRUE(rig.log.has("41\u258f"));
  EXPECT_TRUE(rig.log.has("set"));
  // Sketch mode's Done knows a value is being typed.
  EXPECT_TRUE(rig.tab.w->engine().sketch_value_open(rig.tab.s()));
  rig.editor().cancel_value();
  EXPECT_FALSE(rig.frame().entry.has_value());
  EXPECT_FALSE(rig.tab.w->engine().sketch_value_open(rig.tab.s()));
}

TEST(SketchFrameEntry, ChipsAreCentredOnTheirLabelsAndBadgesStepSixteenPoints) {
  Rig rig;
  auto& s = rig.editor().sketch;
  const auto a = s.add_line(-20, 0, 20, 0);
  const auto b = s.add_line(-20, 20, 20, 30);
  const auto c = s.add_line(-20, 40, 20, 50);
  const auto len = *s.add_constraint(C::Length{a, 40});
  ASSERT_TRUE(s.add_constraint(C::Horizontal{a}).has_value());
  ASSERT_TRUE(s.add_constraint(C::Parallel{a, b}).has_value());
  // Line a now takes part in one horizontal and two parallel constraints, so several badges share
  // a spot. The check for at least three after the loops makes sure that the stepping is really
  // exercised, not just index 0.
  ASSERT_TRUE(s.add_constraint(C::Parallel{a, c}).has_value());
  rig.solve();
  const auto f = rig.frame();
  const auto mapping = rig.mapping(f);
  const auto view = rig.editor().sketch_view();
  ASSERT_EQ(f.hits.values.size(), view->dimensions.size());
  for (std::size_t k = 0; k < view->dimensions.size(); ++k) {
    const auto& [id, box] = f.hits.values[k];
    const V2 at = mapping.at(view->dimensions[k].label_at);
    EXPECT_EQ(id, view->dimensions[k].constraint);
    EXPECT_FLOAT_EQ(box.height(), 20);
    // Seven points a byte and 10 of padding: a four-byte text gives a chip 38 wide.
    EXPECT_FLOAT_EQ(box.width(), 7.0f * draw::chip_text(rig.editor(), view->dimensions[k]).size() + 10);
    EXPECT_NEAR((box.x0 + box.x1) / 2, at[0], 1e-3);
    EXPECT_NEAR((box.y0 + box.y1) / 2, at[1], 1e-3);
  }
  ASSERT_EQ(f.hits.badges.size(), view->badges.size());
  std::size_t widest = 0;
  for (std::size_t k = 0; k < view->badges.size(); ++k) {
    const V2 at = mapping.at(view->badges[k].at);
    const auto& box = f.hits.badges[k].second;
    // The first badge stands 12 points right of its anchor and each further one 16 more, so index
    // 2 starts at 44. Boxes are 14 wide, which leaves 2 points between neighbours.
    EXPECT_FLOAT_EQ(box.x0, at[0] + 12 + 16.0f * view->badges[k].index);
    EXPECT_FLOAT_EQ(box.y0, at[1] - 12);
    EXPECT_FLOAT_EQ(box.width(), 14);
    widest = std::max<std::size_t>(widest, view->badges[k].index + 1);
  }
  EXPECT_GE(widest, 3u);
  // The hovered chip of a dimension that follows a parameter names the parameter; twice it keeps its name.
  const auto named_width = [&](std::string_view formula) {
    rig.editor().sketch.expressions.insert(len, std::string(formula));
    // Passing len marks its chip as hovered, which is what puts it among the named ones.
    const auto hits = draw::hits(rig.painter, mapping, len);
    const auto found = std::ranges::find_if(hits.named, [&](const auto& h) { return h.first == len; });
    return found->second.width();
  };
  const auto row = std::ranges::find_if(view->dimensions, [&](const auto& d) { return d.constraint == len; });
  const std::string text = draw::chip_text(rig.editor(), *row);
  EXPECT_FLOAT_EQ(named_width("width"), vr::named_chip_size(rig.painter, std::string_view("width"), text)[0]);
  const auto own = tarnel_fe::sketch::props::dimension_name(rig.editor(), true, len);
  ASSERT_TRUE(own.has_value());
  // A formula that is more than a bare parameter name does not lend the chip that name; the
  // dimension's own name is used, and the width shows which of the two was measured.
  EXPECT_FLOAT_EQ(named_width("2 * width"), vr::named_chip_size(rig.painter, std::string_view(*own), text)[0]);
}

// ---- the conflict card ----

TEST(SketchFrameConflict, ButtonsInOrderAndTheWidthTheirLabelsNeed) {
  Log log;
  Recorder painter(log);
  const layout::Rect canvas{0, 0, 1000, 700};
  const layout::Rect target{400, 400, 440, 420};
  draw::ConflictText text{"Too many dimensions", "Width is already set by the sketch.", std::nullopt};
  auto card = draw::conflict_card(painter, text, "Sketch 2", canvas, target, target);
  // Two short buttons: the card keeps its least width.
  ASSERT_EQ(card.buttons.size(), 2u);
  // Without an alternative the middle button is left out and Cancel moves up to second place; it
  // stays last either way.
  EXPECT_EQ(card.buttons[1].label, "Cancel");
  // The two buttons need 145 + 89 + 2 × 4 + 24 = 266 points, so the minimum of 360 decides.
  EXPECT_FLOAT_EQ(card.rect.width(), 360);
  text.alternative = std::pair<std::string, std::uint8_t>{"Remove Height", 1};
  card = draw::conflict_card(painter, text, "Sketch 2", canvas, target, target);
  ASSERT_EQ(card.buttons.size(), 3u);
  struct Want {
    std::string label, key;
    std::uint8_t kind;
  };
  const std::array<Want, 3> want{{{"Make it driven", "\u23ce", 0}, {"Remove Height", "\u2325\u23ce", 1}, {"Cancel", "esc", 2}}};
  float sum = 0;
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(card.buttons[k].label, want[k].label);
    EXPECT_EQ(card.buttons[k].key, want[k].key);
    EXPECT_EQ(card.buttons[k].kind, want[k].kind);
    // 16 + max(6 + key, 16) + 4 + label, at 7 points a character.
    const float key = 7.0f * static_cast<float>(want[k].key.size());
    // "Make it driven" is 14 bytes with a key of 3: 16 + 27 + 4 + 98 = 145. "Remove Height" with
    // its six-byte key comes to 159 and "Cancel" to 89, so the card becomes 393 + 12 + 24 = 429
    // wide.
    EXPECT_FLOAT_EQ(card.buttons[k].rect.width(), 16 + std::max(6 + key, 16.0f) + 4 + 7.0f * want[k].label.size());
    EXPECT_FLOAT_EQ(card.buttons[k].rect.height(), 24);
    EXPECT_FLOAT_EQ(card.buttons[k].rect.x0, k == 0 ? card.rect.x0 + 12 : card.buttons[k - 1].rect.x1 + 4);
    sum += card.buttons[k].rect.width();
  }
  // Past 360: exactly the buttons, 4 points a button and 24.
  EXPECT_FLOAT_EQ(card.rect.width(), sum + 4 * 3 + 24);
  EXPECT_EQ(card.sketch, "Sketch 2");
  // Long labels widen it by exactly their widths, 4 a button and 24.
  text.alternative->first = std::string(60, 'x');
  card = draw::conflict_card(painter, text, "Sketch 2", canvas, target, target);
  sum = 0;
  for (const auto& b : card.buttons) sum += b.rect.width();
  EXPECT_GT(card.rect.width(), 360);
  EXPECT_FLOAT_EQ(card.rect.width(), sum + 4 * 3 + 24);
}

TEST(SketchFrameConflict, TheCardKeepsClearOfTheViewCubeAndFallsBackToTheLeastOverlap) {
  // One width on each side of 600, where the view cube changes size: at 1000 it covers x 868 to
  // 988 and y 12 to 132, at 560 x 464 to 552 and y 8 to 96.
  for (const float width : {1000.0f, 560.0f}) {
    const layout::Rect canvas{0, 0, width, 700};
    const auto cube = draw::cube_obstacles(canvas);
    const float size = width < 600 ? 88 : 120, inset = width < 600 ? 8 : 12;
    EXPECT_EQ(cube[0], (layout::Rect{width - inset - size, inset, width - inset, inset + size}));
    EXPECT_EQ(cube[1], (layout::Rect{width - inset - 145, inset + size + 8, width - inset, inset + size + 36}));
    // A dimension near the top-right corner, the sketch to its lower left.
    const layout::Rect target{width - 200, 20, width - 150, 40};
    // This box is too large for a 360 × 140 card to clear inside the 8-point margins at either
    // width. Overlap with it is therefore expected and not checked; the cube, the strip below it
    // and the target must stay free.
    const layout::Rect reference{100, 100, width - 150, 600};
    const auto placed = draw::card_place(canvas, {cube[0], cube[1], target, reference}, 360, 140);
    // The comparisons are strict, so boxes that merely touch do not overlap.
    const auto overlaps = [](const layout::Rect& a, const layout::Rect& b) {
      return std::min(a.x1, b.x1) > std::max(a.x0, b.x0) && std::min(a.y1, b.y1) > std::max(a.y0, b.y0);
    };
    EXPECT_FALSE(overlaps(placed, cube[0])) << width;
    EXPECT_FALSE(overlaps(placed, cube[1])) << width;
    EXPECT_FALSE(overlaps(placed, target)) << width;
    EXPECT_GE(placed.x0, 8);
    EXPECT_GE(placed.y0, 8);
    EXPECT_LE(placed.x1, width - 8);
    EXPECT_LE(placed.y1, 692);
  }
  // Every candidate covered: the least covered one, here one clear of the cube inside a target it cannot
  // leave.
  const layout::Rect canvas{0, 0, 800, 400};
  const auto cube = draw::cube_obstacles(canvas);
  // The target fills the canvas, so it is covered equally wherever the card goes, and the overlap
  // with the cube is what separates the candidates.
  const layout::Rect target{0, 0, 800, 400};
  const auto placed = draw::card_place(canvas, {cube[0], cube[1], target, target}, 360, 140);
  const auto area = [](const layout::Rect& a, const layout::Rect& b) {
    const float w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0), h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
    // Both sides must be positive before multiplying; for boxes apart in both directions, two
    // negative sides would otherwise give a positive area.
    return w > 0 && h > 0 ? w * h : 0.0f;
  };
  EXPECT_FLOAT_EQ(area(placed, cube[0]) + area(placed, cube[1]), 0);
  EXPECT_FLOAT_EQ(placed.x0, 8);
}

TEST(SketchFrameConflict, ATypedValueThatOverDefinesTheSketchShowsSketchModesConflictOverTheSketch) {
  Rig rig;
  auto& s = rig.editor().sketch;
  const auto a = s.add_line(-20, 0, 20, 0);
  ASSERT_TRUE(s.add_constraint(C::Length{a, 40}).has_value());
  rig.solve();
  // No entry: no card.
  EXPECT_FALSE(rig.frame().conflict.has_value());
  // A second length on the same line, typed (the press that opened it on the line): the sketch refuses it as
  // already set.
  rig.editor().start_dimension(C::Length{.line = a, .value = 40}, false, 0);
  rig.tab.session().entry_point = ombric_core::sketch_mode::PlanePoint{0, 0};
  // An open entry by itself is no conflict; the card may appear only after a value has been
  // refused.
  ASSERT_FALSE(rig.frame().conflict.has_value());
  // Typing only changes the entry's text. The Enter that follows commits 30 against the 40 already
  // set, and that is what makes the conflict.
  rig.editor().insert_dimension_text("30");
  rig.editor().input(ombric_sketch::editor::InputEvent{ombric_sketch::editor::InputEvent::Key{
      .modifiers = {}, .key = ombric_sketch::editor::KeyCode::named(ombric_sketch::editor::KeyCode::Named::Enter)}});
  // The same text that sketch mode gives elsewhere; comparing the card with it keeps the two from
  // drifting apart in wording.
  const auto said = tarnel_fe::sketch::conflict(rig.editor(), "Sketch 2");
  ASSERT_TRUE(said.has_value()) << rig.editor().status;
  const auto f = rig.frame();
  ASSERT_TRUE(f.conflict.has_value());
  EXPECT_EQ(f.conflict->sketch, "Sketch 2");
  EXPECT_EQ(f.conflict->headline, "This would over-define Sketch 2");
  EXPECT_EQ(f.conflict->headline, said->headline);
  EXPECT_EQ(f.conflict->explanation, said->why);
  // ASSERT, because front() and back() on an empty list are undefined.
  ASSERT_FALSE(f.conflict->buttons.empty());
  EXPECT_EQ(f.conflict->buttons.front().label, "Make it driven");
  EXPECT_EQ(f.conflict->buttons.back().label, "Cancel");
  EXPECT_EQ(f.conflict->buttons.size(), said->alternative() ? 3u : 2u);
  // The entry card names the dimension as sketch mode does.
  ASSERT_TRUE(f.entry.has_value());
  EXPECT_FALSE(f.entry->name.empty());
  EXPECT_EQ(f.entry->name, tarnel_fe::sketch::entry_name(rig.tab.session()));
  // Painted over everything: the last texts are the card's.
  EXPECT_TRUE(rig.log.has("Make it driven"));
  EXPECT_TRUE(rig.log.calls.back().ends_with("geometry.")) << rig.log.calls.back();
  // Cancelled, the card goes.
  rig.editor().cancel_value();
  EXPECT_FALSE(rig.frame().conflict.has_value());
}

// ---- reference pictures ----

TEST(SketchFramePictures, OpacityBecomesTheVertexColour) {
  const std::array<V2, 4> corners{V2{0, 10}, V2{10, 10}, V2{10, 0}, V2{0, 0}};
  struct Row {
    double opacity;
    std::uint8_t a;
  };
  // Opacity is held between 0 and 1 and then scaled to 255 with rounding: 0.5 gives 127.5 and so
  // 128, 1.2 gives 255, and both NaN and -1 give 0, leaving the picture invisible.
  for (const Row row : {Row{0.5, 128}, Row{1.2, 255}, Row{NAN, 0}, Row{-1, 0}, Row{1, 255}}) {
    const auto q = draw::picture_quad(corners, row.opacity);
    // The colour channels carry the opacity along with alpha, as premultiplied blending needs;
    // white with only its alpha lowered would come out too bright.
    for (const auto& v : q) EXPECT_EQ(v.colour, (Rgba8{row.a, row.a, row.a, row.a})) << row.opacity;
  }
  const auto q = draw::picture_quad(corners, 1);
  // The first corner is the bottom left on screen, since y grows downwards, and it takes v = 1.
  // This puts the picture's first row at the top.
  const std::array<std::array<float, 2>, 4> uv{{{0, 1}, {1, 1}, {1, 0}, {0, 0}}};
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(q[k].x, corners[k][0]);
    EXPECT_EQ(q[k].y, corners[k][1]);
    EXPECT_EQ(q[k].u, uv[k][0]);
    EXPECT_EQ(q[k].v, uv[k][1]);
  }
}

TEST(SketchFramePictures, DecodedOnceIntoATextureElseAPlaceholder) {
  Rig rig;
  const auto f0 = rig.frame();
  const auto mapping = rig.mapping(f0);
  ombric_sketch::editor::pictures::PictureView good, broken, missing;
  good.asset = "pictures/a.png";
  good.corners = {{{0, 0}, {40, 0}, {40, 30}, {0, 30}}};
  good.opacity = 0.5;
  broken = good;
  broken.asset = "pictures/b.png";
  missing = good;
  missing.asset = "pictures/c.png";
  // Three cases: eight bytes that decode, two that are too short to, and no entry at all for
  // c.png.
  const draw::PictureBytes bytes{
      {"pictures/a.png", std::make_shared<const std::vector<std::uint8_t>>(8, 1)},
      {"pictures/b.png", std::make_shared<const std::vector<std::uint8_t>>(2, 1)}};
  int decodes = 0;
  const draw::Decoder decode = [&](std::span<const std::uint8_t> b) -> std::expected<ombric_core::picture::Decoded, std::string> {
    ++decodes;
    if (b.size() < 4) return std::unexpected("not a picture");
    return ombric_core::picture::Decoded{6, 3, std::vector<std::uint8_t>(72, 200)};
  };
  const Rgba8 ghost = draw::colours_of(rig.region.palette).ghost;
  FakeTextures textures(rig.log, 4);
  // Three rounds over the same pictures show that results are kept, the failure included. Trying
  // the broken one again in each round would make four decodes instead of two.
  for (int frame = 0; frame < 3; ++frame) {
    for (const auto* view : {&good, &broken, &missing}) {
      // A fresh log and painter for each picture, so the counts below belong to that picture
      // alone; the shared textures have their quads cleared for the same reason.
      Log log;
      Recorder painter(log);
      textures.quads.clear();
      draw::pictures(painter, *rig.context, &textures, decode, std::span(view, 1), bytes, 7, mapping, rig.region.palette);
      if (view == &good) {
        ASSERT_EQ(textures.quads.size(), 1u);
        for (std::size_t k = 0; k < 4; ++k) {
          const V2 at = mapping.at(good.corners[k]);
          EXPECT_FLOAT_EQ(textures.quads[0][k].x, at[0]);
          EXPECT_FLOAT_EQ(textures.quads[0][k].y, at[1]);
          EXPECT_EQ(textures.quads[0][k].colour.a, 128);
        }
        EXPECT_TRUE(painter.lines.empty());
      } else {
        // The dotted frame (one mesh of dashes) and both diagonals, in the ghost colour.
        EXPECT_TRUE(textures.quads.empty());
        ASSERT_EQ(painter.meshes.size(), 1u);
        EXPECT_EQ(painter.meshes[0], ghost);
        ASSERT_EQ(painter.lines.size(), 2u);
        EXPECT_EQ(painter.lines[0].points.front(), mapping.at(good.corners[0]));
        EXPECT_EQ(painter.lines[0].points.back(), mapping.at(good.corners[2]));
        EXPECT_EQ(painter.lines[1].points.front(), mapping.at(good.corners[1]));
        EXPECT_EQ(painter.lines[1].points.back(), mapping.at(good.corners[3]));
        for (const auto& l : painter.lines) EXPECT_EQ(l.colour, ghost);
      }
    }
  }
  // Each picture with bytes decoded once; the good one shrunk to fit the textures' side of 4.
  EXPECT_EQ(decodes, 2);
  ASSERT_EQ(textures.made.size(), 1u);
  // Halving the 6 × 3 picture gives 3 wide, and the 1.5 rows become 2, so no row is lost and both
  // sides fit within 4.
  EXPECT_EQ(textures.made.begin()->second.width, 3u);
  EXPECT_EQ(textures.made.begin()->second.height, 2u);
  // Without textures (a window drawing in software): the placeholder, nothing decoded.
  Log log;
  Recorder painter(log);
  draw::pictures(painter, *rig.context, nullptr, decode, std::span(&good, 1), bytes, 8, mapping, rig.region.palette);
  // Still two: with nowhere to put a texture, decoding would be wasted work, so it must not be
  // tried.
  EXPECT_EQ(decodes, 2);
  EXPECT_EQ(painter.lines.size(), 2u);
}

TEST(SketchFramePictures, TheFramePaintsTheSketchsPicturesFromTheDocumentsBytesUnderTheSketch) {
  Rig rig;
  auto& s = rig.editor().sketch;
  ASSERT_TRUE(s.add_picture("pictures/a.png", 2, 2, 0, 0, 40).has_value());
  ASSERT_TRUE(s.add_picture("pictures/gone.png", 2, 2, 50, 0, 40).has_value());
  s.add_line(-20, 0, 20, 0);
  rig.solve();
  rig.tab.s().files.record(rig.tab.w->doc().id)->pictures.emplace(
      "pictures/a.png", std::make_shared<const std::vector<std::uint8_t>>(8, 1));
  // The second frame must draw from the texture made in the first. Hence the totals after the
  // loop: one decode, but two quads, because frame() does not clear the quads.
  for (int k = 0; k < 2; ++k) {
    const auto f = rig.frame();
    // Only the picture the document holds has bytes; it is drawn, the other one as a placeholder.
    ASSERT_EQ(f.picture_bytes.size(), 1u);
    EXPECT_TRUE(f.picture_bytes.contains("pictures/a.png"));
    const std::size_t picture = rig.log.index("picture");
    // Needed before the order is compared, since a picture that was not drawn would have the index
    // one past the end.
    ASSERT_LT(picture, rig.log.calls.size());
    // The pictures lie under the sketch: every line after the placeholder's two diagonals is the sketch's.
    const auto first_line = std::ranges::find(rig.log.calls, "line") - rig.log.calls.begin();
    EXPECT_LT(picture, static_cast<std::size_t>(std::ranges::find(rig.log.calls.begin() + first_line + 2,
                                                                  rig.log.calls.end(), "line") -
                                                 rig.log.calls.begin()));
  }
  EXPECT_EQ(rig.decodes, 1);
  EXPECT_EQ(rig.textures.quads.size(), 2u);
}

TEST(SketchFramePictures, InTheWindowAPictureIsATextureOfTheRenderDeviceDrawnOnTheCanvasList) {
  const auto& device = ombric_render::gltest::device();
  // The device's GL context has to be current on this thread before textures can be made or read
  // back.
  device.make_current();
  Rig rig;
  tarnel_fe::chrome_testing::HeadlessToolkit toolkit;
  // Only the region is pointed at the toolkit's context. The rig's own stays in its member, and
  // its destructor still destroys that one.
  rig.region.context = toolkit.ctx;
  viewport::gpu::View cache;
  viewport::testing::SpyPanel panel;
  viewport::GpuState gpu{cache, panel, device};
  rig.region.gpu = &gpu;
  std::vector<std::uint8_t> pixels;
  // Eight pixels for 4 × 2, each with a different blue, so a flipped or shifted row shows when
  // they are read back. They are opaque, so multiplying by alpha would not change them.
  for (int k = 0; k < 8; ++k) pixels.insert(pixels.end(), {200, 30, static_cast<std::uint8_t>(20 * k), 255});
  auto& s = rig.editor().sketch;
  const auto picture = s.add_picture("pictures/red.png", 4, 2, 0, 0, 40);
  ASSERT_TRUE(picture.has_value());
  rig.solve();
  ASSERT_TRUE(rig.editor().set_picture_opacity(*picture, 0.5).has_value());
  // Real PNG bytes, because this test passes no decoder of its own.
  rig.tab.s().files.record(rig.tab.w->doc().id)->pictures.emplace(
      "pictures/red.png", std::make_shared<const std::vector<std::uint8_t>>(ombric_core::png::encode_rgba(4, 2, pixels)));
  std::vector<std::pair<std::uintptr_t, ImU32>> drawn;
  for (int frame = 0; frame < 2; ++frame) {
    toolkit.frame(-1, -1, false, [&] {
      draw::sketching(rig.region, rig.rect, rig.tab.s());
      const ImDrawList& list = *ImGui::GetWindowDrawList();
      for (const ImDrawCmd& cmd : list.CmdBuffer) {
        const auto id = reinterpret_cast<std::uintptr_t>(cmd.TextureId);
        // Picks out the picture's draw command: it uses a texture other than the font atlas and
        // has six indices, the two triangles of one quad. The colour is read from the quad's first
        // vertex.
        if (id != reinterpret_cast<std::uintptr_t>(ImGui::GetIO().Fonts->TexID) && cmd.ElemCount == 6)
          drawn.emplace_back(id, list.VtxBuffer[static_cast<int>(list.IdxBuffer[static_cast<int>(cmd.IdxOffset)])].col);
      }
    });
  }
  // One texture, made once, holding the picture's own pixels; drawn in both frames at half opacity.
  ASSERT_EQ(cache.canvas_pictures.size(), 1u);
  const auto& texture = cache.canvas_pictures.begin()->second;
  EXPECT_EQ(texture.desc.width, 4u);
  EXPECT_EQ(texture.desc.height, 2u);
  // Reads the texture back from the device, so the whole way from PNG through decoding to upload
  // is checked byte for byte.
  EXPECT_EQ(device.read_texture(texture.view(), 0, 0, 4, 2), pixels);
  ASSERT_EQ(drawn.size(), 2u);
  for (const auto& [id, colour] : drawn) {
    EXPECT_EQ(id, texture.gl.get());
    EXPECT_EQ(colour >> IM_COL32_A_SHIFT & 0xFF, 128u);
  }
  cache.canvas_pictures.clear();
}

}  // namespace app_sketch_frame_test
