// Painting the open sketch, through a painter that records every call: the polyline helper (dashes, breaks
// at points that are not finite), curve states, value chip texts, relation badges by kind, the typed
// dimension's card lines, receipts timed by the injected clock, the box selection's outline by direction,
// motion arrows, the drawing tool's value fields kept inside the canvas, and no layer drawing a NaN point.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "ombric_core/camera.hpp"
#include "ombric_core/form.hpp"
#include "ombric_core/sketch_mode/session.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/solver.hpp"
#include "tarnel_fe/sketch/paint.hpp"
#include "tarnel_fe/sketch/subject.hpp"
#include "tarnel_fe/viewport/renderer.hpp"

namespace sketch_paint_test {

namespace draw = tarnel_fe::sketch::draw;
namespace vr = tarnel_fe::viewport::renderer;
namespace layout = tarnel_fe::layout;
using C = ombric_sketch::model::Constraint;
using ombric_core::sketch_mode::SketchSession;
using ombric_sketch::editor::Tool;
using vr::Rgba8;
using vr::V2;

// Every call the painter gets, in order, with its geometry; text 7 points a character, 16 high.
class Recorder final : public vr::Painter {
 public:
  struct Line {
    std::vector<V2> points;
    bool closed = false;
    float width = 0;
    Rgba8 colour;
  };
  struct Text {
    std::string text;
    float x = 0, y = 0;
    Rgba8 colour;
  };
  struct Box {
    layout::Rect rect;
    float width = 0;  // 0 for a fill
    Rgba8 colour;
  };
  std::vector<Line> lines;
  std::vector<Text> texts;
  std::vector<Box> boxes;
  std::vector<std::vector<V2>> fills;
  std::vector<std::string> icons;
  std::vector<std::array<float, 4>> discs;  // x, y, radius, ring width (0 a disc)

  float pixels_per_point() const override { return 1; }
  // Vertex counts of the meshes handed over (dashed lines come as one mesh of their dashes).
  std::vector<std::size_t> meshes;
  // Only the vertex count is kept, so all_finite can't see a bad point that arrives inside a mesh.
  void mesh(const vr::Mesh& m) override { meshes.push_back(m.vertices.size()); }
  V2 text_size(std::string_view t, const vr::TypeStyle&) override { return {7.0f * float(t.size()), 16}; }
  void text(float x, float y, std::string_view t, const vr::TypeStyle&, Rgba8 c) override {
    texts.push_back({std::string(t), x, y, c});
  }
  // Upright text is dropped, so has_text and text_of don't find it.
  void text_up(float, float, std::string_view, const vr::TypeStyle&, Rgba8) override {}
  // The two parts add up to the type size: 12 and 4 for a size of 16.
  vr::FontMetrics metrics(const vr::TypeStyle& s) override { return {0.75f * s.size, 0.25f * s.size}; }
  // The width of 0 stored here is what tells a fill from an outline in boxes; stroke_rect stores
  // its real width.
  void fill_rect(const layout::Rect& r, float, Rgba8 c) override { boxes.push_back({r, 0, c}); }
  void stroke_rect(const layout::Rect& r, float, float w, Rgba8 c) override { boxes.push_back({r, w, c}); }
  void elevation(const layout::Rect&, int, float) override {}
  void disc(float x, float y, float r, Rgba8) override { discs.push_back({x, y, r, 0}); }
  void ring(float x, float y, float r, float w, Rgba8) override { discs.push_back({x, y, r, w}); }
  void polyline(std::span<const V2> p, bool closed, float w, Rgba8 c) override {
    // The points are copied, since a span only views the caller's storage and the tests read them
    // after the paint has returned.
    lines.push_back({{p.begin(), p.end()}, closed, w, c});
  }
  void convex(std::span<const V2> p, Rgba8) override { fills.emplace_back(p.begin(), p.end()); }
  void icon(std::string_view name, const layout::Rect&, Rgba8, Rgba8) override { icons.emplace_back(name); }

  bool has_text(std::string_view t) const {
    return std::ranges::any_of(texts, [&](const Text& x) { return x.text == t; });
  }
  // Gives the first text that matches, or null. The pointer reaches into texts, so it is good only
  // until texts changes: painting into the same variable again leaves it dangling, and it has to
  // be looked up afresh.
  const Text* text_of(std::string_view t) const {
    const auto found = std::ranges::find_if(texts, [&](const Text& x) { return x.text == t; });
    return found == texts.end() ? nullptr : &*found;
  }
  // Checks the points of polylines and fills and the centres of discs. Text positions, boxes,
  // meshes and disc radii are not looked at. A recorder that holds nothing passes, so a test that
  // relies on this must also check that something was drawn.
  bool all_finite() const {
    const auto ok = [](V2 p) { return std::isfinite(p[0]) && std::isfinite(p[1]); };
    for (const auto& l : lines)
      if (!std::ranges::all_of(l.points, ok)) return false;
    for (const auto& f : fills)
      if (!std::ranges::all_of(f, ok)) return false;
    return std::ranges::all_of(discs, [](const auto& d) { return std::isfinite(d[0]) && std::isfinite(d[1]); });
  }
};

// The drawn length in points, summed over the segments. The last leg of a closed outline, from its
// end back to its start, is not counted. Fewer than two points give 0.
float span_of(const Recorder::Line& l) {
  float total = 0;
  for (std::size_t k = 0; k + 1 < l.points.size(); ++k)
    total += std::hypot(l.points[k + 1][0] - l.points[k][0], l.points[k + 1][1] - l.points[k][1]);
  return total;
}

// An open sketch on the Top plane seen straight down, 2 points per millimetre, with its GUI context.
struct Canvas {
  // Declared before session because members are initialised in the order of their declaration and
  // the session is started on this part.
  ombric_part::part::Part part = ombric_part::part::Part::new_();
  SketchSession session;
  ombric_core::camera::Camera camera = ombric_core::camera::Camera::default_();
  layout::Rect rect{0, 0, 800, 600};
  ImGuiContext* context = ImGui::CreateContext();
  // The delay in seconds that the last paint asked for until the next one; empty when it asked for
  // none.
  std::optional<double> repaint;
  const vr::Palette& palette = vr::palette_of(false);

  Canvas() : session(*SketchSession::start(part, ombric_core::form::StandardPlane::placement(1))) {
    camera.rotation = ombric_core::camera::look({0, 0, 1}, {0, 1, 0});
    camera.orthographic = true;
    camera.size_px = {800, 600};
    camera.view_height = 300;
    camera.target = {};
  }
  ~Canvas() { ImGui::DestroyContext(context); }
  // The destructor destroys the context through a plain pointer, so a copy would destroy the same
  // context a second time.
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  ombric_sketch::editor::Editor& editor() { return session.editor; }
  // The tests write geometry and constraints straight into the sketch, so the solver's report and
  // the revision are brought up to date here. Call it after such edits and before painting or
  // reading sketch_view.
  void solve() {
    editor().report = ombric_sketch::solver::solve(editor().sketch, 100, 1e-7);
    ++editor().revision;
  }
  draw::Mapping mapping() const { return {camera, {0, 0}, session}; }
  // Each call records into a new Recorder and empties repaint first, so what a test reads
  // afterwards comes from this paint alone. Time is passed in as now, in seconds, which lets a
  // test step over a timeout without waiting.
  Recorder paint(double now = 0, draw::Pointer pointer = {}, const draw::Card* card = nullptr, bool split = false) {
    Recorder r;
    repaint.reset();
    draw::paint(r, rect, mapping(), pointer, card, palette, {*context, repaint}, now, split);
    return r;
  }
};

TEST(SketchPaint, TheMappingIsTheSessionsProjectionInEitherCamera) {
  Canvas c;
  std::mt19937 rng(238);
  std::uniform_real_distribution<double> coord(-500, 500);
  for (const bool ortho : {true, false}) {
    c.camera.orthographic = ortho;
    // A slanted view, so that the points of the sketch plane lie at different depths and the
    // perspective case differs from the orthographic one.
    c.camera.rotation = ombric_core::camera::look(ombric_core::camera::math::Vec3{0.3, -0.5, 1.0}.unit(), {0, 1, 0});
    const draw::Mapping mapping(c.camera, {10, 20}, c.session);
    for (int k = 0; k < 200; ++k) {
      const double x = coord(rng), y = coord(rng);
      const auto [sx, sy] = c.session.to_screen(c.camera, x, y);
      const V2 at = mapping.at(x, y);
      // The session's projection knows nothing of where the canvas stands, so the canvas origin of
      // (10, 20) has to be added to it to match the mapping.
      EXPECT_NEAR(at[0], sx + 10, 1e-3) << ortho;
      EXPECT_NEAR(at[1], sy + 20, 1e-3) << ortho;
    }
  }
}

TEST(SketchPaint, PolylinesDashAcrossCornersAndBreakAtPointsThatAreNotFinite) {
  const Rgba8 ink{10, 20, 30, 255};
  {
    // 30 points straight: dashes 0–6, 10–16, 20–26.
    Recorder r;
    const std::vector<V2> pts{{0, 0}, {30, 0}};
    draw::curve(r, pts, {1, ink}, true);
    // One dash and its gap take 6 + 4 = 10 points, so 30 points hold exactly three. The last gap
    // ends at the end of the line and no empty fourth dash follows.
    ASSERT_EQ(r.lines.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_FLOAT_EQ(r.lines[k].points[0][0], 10.0f * float(k));
      EXPECT_FLOAT_EQ(r.lines[k].points[1][0], 10.0f * float(k) + 6);
    }
  }
  {
    // The pattern runs on round a corner: a 3-point leg, then the dash ends 3 points up the next leg.
    Recorder r;
    const std::vector<V2> pts{{0, 0}, {3, 0}, {3, 20}};
    draw::curve(r, pts, {1, ink}, true);
    ASSERT_GE(r.lines.size(), 2u);
    // The first dash comes in two pieces, since each leg is drawn as its own line: (0, 0) to (3,
    // 0) uses 3 of its 6 points, and (3, 0) to (3, 3) the other 3. The gap of 4 then runs from y 3
    // to y 7, where the next dash begins.
    EXPECT_FLOAT_EQ(r.lines[1].points[1][1], 3.0f);
    EXPECT_FLOAT_EQ(r.lines[2].points[0][1], 7.0f);
  }
  {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Recorder r;
    // The NaN and the infinity cut this into three runs: 0 to 5, 7 to 9, and the lone point (1,
    // 1). A single point makes no line, so two lines of two points remain.
    const std::vector<V2> pts{{0, 0}, {5, 0}, {nan, 1}, {7, 0}, {9, 0}, {INFINITY, 0}, {1, 1}};
    draw::curve(r, pts, {1, ink}, false);
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0].points.size(), 2u);
    EXPECT_EQ(r.lines[1].points.size(), 2u);
    EXPECT_TRUE(r.all_finite());
    // The recorder is not emptied in between, so the check below covers the solid lines and the
    // dashed ones together.
    draw::curve(r, pts, {1, ink}, true);
    EXPECT_TRUE(r.all_finite());
  }
  {
    Recorder r;
    const std::vector<V2> pts{{0, 0}, {30, 0}};
    // Neither a width of 0 nor a fully transparent colour may hand anything to the painter.
    draw::curve(r, pts, {0, ink}, false);
    draw::curve(r, pts, {2, Rgba8{0, 0, 0, 0}}, true);
    EXPECT_TRUE(r.lines.empty());
  }
}

TEST(SketchPaint, CurvesByStateSelectionAndHover) {
  Canvas c;
  auto& s = c.editor().sketch;
  const auto picked = s.add_line(0, 0, 40, 0);
  // Construction is not part of the line itself: the sketch keeps a set of ids beside its
  // entities.
  s.construction.insert(picked);
  const auto other = s.add_line(0, 20, 40, 20);
  c.solve();
  c.editor().selection = {ombric_sketch::editor::Selection::entity(picked)};
  auto r = c.paint();
  const auto colours = draw::colours_of(c.palette);
  // The selected construction line: a 6-point halo, then dashes of its state colour.
  ASSERT_FALSE(r.lines.empty());
  // The halo must be the first line recorded, as later calls paint over earlier ones and it would
  // otherwise cover the curve.
  EXPECT_EQ(r.lines[0].width, 6.0f);
  EXPECT_EQ(r.lines[0].colour, colours.halo);
  EXPECT_EQ(span_of(r.lines[0]), 80.0f);
  EXPECT_EQ(span_of(r.lines[1]), 6.0f);
  // The other line, solid and whole.
  const auto whole = std::ranges::find_if(r.lines, [&](const auto& l) { return l.width != 6.0f && span_of(l) == 80.0f; });
  // The search passes over the halo, also 80 points long, by its width, and over the dashes by
  // their length, which leaves the solid line.
  ASSERT_NE(whole, r.lines.end());
  EXPECT_EQ(whole->width, 1.5f);
  static_cast<void>(other);
}

TEST(SketchPaint, ChipTextsAndBadgesByKind) {
  Canvas c;
  auto& s = c.editor().sketch;
  const auto a = s.add_line(0, 0, 40, 0);
  // The lines already lie on y = 0, and the arc's ends below both lie 10 from (60, 50), so the
  // constraints hold from the start and solving has no reason to move anything. The badge
  // positions worked out further down count on that.
  const auto b = s.add_line(50, 0, 90, 0);
  const auto circle = s.add_circle(0, 50, 10);
  const auto arc = s.add_arc(60, 50, 70, 50, 50, 50);
  s.add_constraint(C::Horizontal{a}).value();
  s.add_constraint(C::Collinear{a, b}).value();
  const auto len = *s.add_constraint(C::Length{a, 40});
  const auto dia = *s.add_constraint(C::Diameter{circle, 20});
  const auto rad = *s.add_constraint(C::Radius{arc, 10});
  // A driven dimension reads its value off the geometry instead of holding it, which the chip
  // shows by its brackets: "(40 mm)".
  s.driven.insert(len);
  c.solve();
  const auto view = c.editor().sketch_view();
  std::map<std::uint64_t, std::string> texts;
  for (const auto& row : view->dimensions) texts[row.constraint] = draw::chip_text(c.editor(), row);
  EXPECT_EQ(texts[len], "(40 mm)");
  EXPECT_EQ(texts[dia], "\u230020 mm");
  EXPECT_EQ(texts[rad], "R10 mm");

  const auto r = c.paint();
  // Line a's badges stand in a row right of and above its midpoint, 16 points apart, 14 × 14.
  const V2 mid = c.mapping().at(20, 0);
  for (const float k : {0.0f, 1.0f}) {
    // Each badge is 26 - 12 = 14 wide and the next starts 16 further on, which leaves a gap of 2.
    // Line a has two badges, one for each of its relations, horizontal and collinear.
    const layout::Rect box{mid[0] + 12 + 16 * k, mid[1] - 12, mid[0] + 26 + 16 * k, mid[1] + 2};
    EXPECT_TRUE(std::ranges::any_of(r.boxes, [&](const auto& x) { return x.width == 0 && x.rect == box; })) << k;
  }
  // Horizontal has an icon (no glyph text); collinear has none and shows its glyph on both lines.
  EXPECT_FALSE(r.has_text("H"));
  // One relation gives two badges here, one on line a and one on line b.
  EXPECT_EQ(std::ranges::count_if(r.texts, [](const auto& t) { return t.text == "\u22ef"; }), 2);
  for (const std::size_t kind : {8u, 9u, 10u, 12u, 15u, 16u, 17u, 18u}) EXPECT_FALSE(draw::badge_icon(kind)) << kind;
  for (const std::size_t kind : {0u, 1u, 7u, 11u, 13u, 14u}) EXPECT_TRUE(draw::badge_icon(kind)) << kind;
  EXPECT_EQ(draw::glyph(17), "\u25a3");
  EXPECT_EQ(draw::glyph(19), "Copy");
  EXPECT_EQ(draw::glyph(31), "Y");
  // A kind without a glyph gives an empty text.
  EXPECT_EQ(draw::glyph(32), "");
  // Chips stand at their label anchors, with their texts.
  EXPECT_TRUE(r.has_text("(40 mm)"));
  EXPECT_TRUE(r.has_text("R10 mm"));
  EXPECT_TRUE(r.all_finite());
}

TEST(SketchPaint, TheTypedDimensionsCardLines) {
  Canvas c;
  auto& s = c.editor().sketch;
  const auto a = s.add_line(0, 0, 40, 0);
  const auto len = *s.add_constraint(C::Length{a, 40});
  c.solve();
  // The flag and the id say that an existing dimension is being reopened; a dimension still being
  // placed is started with false and 0.
  c.editor().start_dimension(*s.constraints.get(len), true, len);
  const draw::Card card{std::string("Width"), "", {300, 300, 380, 316}, false};
  struct Row {
    std::string typed;
    std::optional<std::string> line;
  };
  // Only an expression gets a line with its result: "2*6" shows "= 12 mm", while a plain number
  // would just repeat itself and a blank text has no value to show.
  for (const Row& row : {Row{"12.5", std::nullopt}, Row{"2*6", "= 12 mm"}, Row{" ", std::nullopt}}) {
    c.editor().value_edit->text = row.typed;
    draw::Card shown = card;
    // The typed text goes into both the editor and the card, so the two agree as the painter works
    // from them.
    shown.value = row.typed;
    const auto r = c.paint(0, {}, &shown);
    const auto eq = std::ranges::find_if(r.texts, [](const auto& t) { return t.text.starts_with("= "); });
    if (row.line) {
      ASSERT_NE(eq, r.texts.end()) << row.typed;
      EXPECT_EQ(eq->text, *row.line);
    } else {
      EXPECT_EQ(eq, r.texts.end()) << row.typed;
    }
    // The reopened dimension's own chip gives way to the card; the plate says "set".
    EXPECT_FALSE(r.has_text("40 mm"));
    EXPECT_TRUE(r.has_text("set"));
  }
  // A refused value: the card outlined in the unknown colour and the message under it, no plate.
  c.editor().value_edit->text = "-3";
  c.editor().value_edit->failure =
      ombric_sketch::editor::host::DimensionFailure{ombric_sketch::editor::host::DimensionFailure::Rejected{"Too small"}};
  const auto r = c.paint(0, {}, &card);
  const auto* message = r.text_of("Too small");
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->colour, draw::colours_of(c.palette).state[2]);
  // Screen y grows downwards, so this asks for a 2-point outline whose bottom edge is no lower
  // than the top of the message.
  EXPECT_TRUE(std::ranges::any_of(r.boxes, [&](const auto& b) { return b.width == 2.0f && b.rect.y1 <= message->y; }));
  EXPECT_FALSE(r.has_text("set"));
}

TEST(SketchPaint, ReceiptsLastOneAndAHalfSecondsWithoutInput) {
  Canvas c;
  auto& s = c.editor().sketch;
  const auto a = s.add_line(0, 0, 40, 0);
  c.editor().auto_relations.push_back({std::nullopt, 7, false, 9, a});
  c.solve();
  // A start far from 0 shows that the time is counted from the first paint that has the receipt,
  // not from the clock's zero.
  const double t = 100.0;
  auto r = c.paint(t);
  const auto* label = r.text_of("\u22ef");
  ASSERT_NE(label, nullptr);
  const V2 mid = c.mapping().at(20, 0);
  EXPECT_FLOAT_EQ(label->x, mid[0] + 12);
  // A text's y is its top edge and the recorder makes every text 16 high, so y + 8 is its middle.
  // The receipt is centred 12 points above the line's midpoint.
  EXPECT_FLOAT_EQ(label->y + 8, mid[1] - 12);
  ASSERT_TRUE(c.repaint);
  // The paint asks to be repeated when the receipt runs out, so it vanishes on time even if no
  // input causes a repaint. The delay is what is left: 1.5 at first, then 1.5 - 1.49 = 0.01.
  EXPECT_DOUBLE_EQ(*c.repaint, 1.5);
  r = c.paint(t + 1.49);
  EXPECT_TRUE(r.has_text("\u22ef"));
  ASSERT_TRUE(c.repaint);
  EXPECT_NEAR(*c.repaint, 0.01, 1e-9);
  r = c.paint(t + 1.5);
  // The end is not included: at exactly 1.5 seconds the receipt is gone, and with nothing left to
  // time no further repaint is asked for.
  EXPECT_FALSE(r.has_text("\u22ef"));
  EXPECT_FALSE(c.repaint);
  // A refused receipt is struck through in the dimension colour.
  c.editor().auto_relations = {{std::nullopt, 8, true, 4, a}};
  // The receipts were replaced by hand without a solve, so the revision has to be counted up here.
  ++c.editor().revision;
  r = c.paint(t + 2);
  const auto* struck = r.text_of("\u2225");
  ASSERT_NE(struck, nullptr);
  EXPECT_EQ(struck->colour, draw::colours_of(c.palette).dimension);
  // The strike starts at the left edge of the text and at half its height, again y + 8.
  EXPECT_TRUE(std::ranges::any_of(r.lines, [&](const auto& l) {
    return l.points.size() == 2 && l.points[0][0] == struck->x && l.points[0][1] == struck->y + 8;
  }));
}

TEST(SketchPaint, BoxSelectionIsSolidLeftToRightAndDashedBack) {
  Canvas c;
  c.editor().sketch.add_line(0, 0, 40, 0);
  c.solve();
  for (const bool rightwards : {true, false}) {
    ombric_sketch::editor::Press press;
    press.start = {100, 100};
    // The box goes down to y 150 in both cases, so only the direction along x differs.
    press.current = rightwards ? ombric_sketch::model::Vec2{200, 150} : ombric_sketch::model::Vec2{20, 150};
    press.dragged = true;
    c.editor().press = press;
    const auto r = c.paint();
    const auto hover = draw::colours_of(c.palette).hover;
    // A solid outline arrives as one closed polyline. The dashed one arrives as a single mesh
    // instead, so no closed line in the hover colour may be left then.
    const auto closed = std::ranges::count_if(r.lines, [&](const auto& l) { return l.closed && l.colour == hover; });
    EXPECT_EQ(closed, rightwards ? 1 : 0);
    // Dashes 4 long with gaps of 2 round the 130-point outline: 22 dashes of 4 vertices or more each.
    EXPECT_EQ(r.meshes.size(), rightwards ? 0u : 1u);
    if (!rightwards) {
      EXPECT_GE(r.meshes[0], 22u * 4);
    }
    // The box is filled whichever way it is dragged.
    EXPECT_FALSE(r.fills.empty());
  }
}

TEST(SketchPaint, TranslationsOfAHoveredCurveShowAsDoubleArrows) {
  Canvas c;
  // Nothing holds this line, so it is free to slide and the view has motions to report.
  const auto a = c.editor().sketch.add_line(0, 0, 40, 0);
  c.solve();
  const auto motion = draw::colours_of(c.palette).motion;
  // An arrow is recognised by its shaft, a line of two points in the motion colour and 24 points
  // long. Its heads are not counted, so the number is one for each arrow.
  const auto arrows = [&](const Recorder& r) {
    return std::ranges::count_if(r.lines, [&](const auto& l) {
      return l.colour == motion && l.points.size() == 2 && std::abs(span_of(l) - 24) < 1e-3f;
    });
  };
  // Nothing is selected or hovered yet, so the free motions stay hidden.
  EXPECT_EQ(arrows(c.paint()), 0);
  c.editor().selection = {ombric_sketch::editor::Selection::entity(a)};
  const auto view = c.editor().sketch_view();
  const auto slides = std::ranges::count_if(view->motions, [&](const auto& m) { return m.kind == 0 && m.entity == a; });
  ASSERT_GT(slides, 0);
  EXPECT_EQ(arrows(c.paint()), slides);
  // Not while another tool is armed.
  c.editor().set_tool(Tool::Line);
  // Selected again after the tool change, so that the 0 comes from the armed tool and not from a
  // selection that the change might have dropped.
  c.editor().selection = {ombric_sketch::editor::Selection::entity(a)};
  EXPECT_EQ(arrows(c.paint()), 0);
}

TEST(SketchPaint, ValueFieldsStayInsideTheCanvas) {
  Recorder r;
  ombric_sketch::editor::draw_input::DrawInput input;
  input.entries = {{"mm", 12, ombric_sketch::editor::draw_input::DrawValue::Length, false},
                   {"\u00b0", 30, ombric_sketch::editor::draw_input::DrawValue::Angle, false}};
  input.text = "4";
  const layout::Rect canvas{0, 0, 400, 300};
  const auto& palette = vr::palette_of(false);
  struct Row {
    V2 anchor;
    bool left, above;
  };
  // An anchor at x 390 has only 10 points left on its right, and one at y 290 only 10 below it.
  // The fields then move to the other side of the anchor, and each axis is decided by itself,
  // which the four rows cover.
  for (const Row row : {Row{{100, 100}, false, false}, Row{{390, 100}, true, false}, Row{{100, 290}, false, true},
                        Row{{390, 290}, true, true}}) {
    // One recorder serves all four rows. Without this, text_of would find the texts of the first
    // row again.
    r.texts.clear();
    draw::entry_fields(r, canvas, input, palette, row.anchor);
    const auto* typed = r.text_of("4\u258f");
    const auto* other = r.text_of("30\u00b0");
    ASSERT_NE(typed, nullptr);
    ASSERT_NE(other, nullptr);
    // The fields keep their order when they move to the left; they are shifted, not mirrored.
    EXPECT_LT(typed->x, other->x);
    EXPECT_EQ(typed->x < row.anchor[0], row.left) << row.anchor[0] << "," << row.anchor[1];
    EXPECT_EQ(typed->y < row.anchor[1], row.above) << row.anchor[0] << "," << row.anchor[1];
    EXPECT_TRUE(r.has_text("L"));
  }
}

TEST(SketchPaint, TrimPreviewAndItsWordsGiveWayToSplit) {
  Canvas c;
  c.editor().sketch.add_line(0, 0, 40, 0);
  c.solve();
  c.editor().set_tool(Tool::Trim);
  // Two pointers are at work: the editor's own, set here on the middle of the line, picks what
  // would be trimmed, while the one given to paint only says where the words stand.
  c.editor().pointer = c.editor().to_screen({20, 0});
  ASSERT_TRUE(c.editor().sketch_view()->trim_preview);
  const auto colours = draw::colours_of(c.palette);
  const auto trims = [&](const Recorder& r) {
    return std::ranges::count_if(r.lines, [&](const auto& l) { return l.width == 2.0f && l.colour == colours.state[2]; });
  };
  const draw::Pointer pointer{V2{400, 300}, std::nullopt};
  const auto shown = c.paint(0, pointer);
  EXPECT_GT(trims(shown), 0);
  // Nothing crosses the line, so trimming would take all of it and the words speak of deleting.
  EXPECT_TRUE(shown.has_text("Deletes Line 1"));
  // The editor still has the trim tool armed with a preview; the split flag alone hides both the
  // preview and its words.
  const auto split = c.paint(0, pointer, nullptr, true);
  EXPECT_EQ(trims(split), 0);
  EXPECT_FALSE(split.has_text("Deletes Line 1"));
  // Without a hover point the words have nowhere to go.
  EXPECT_FALSE(c.paint(0, {}).has_text("Deletes Line 1"));
}

TEST(SketchPaint, ChangedCurvesShowAsGhostsOnlyAgainstAReferenceSketch) {
  Canvas c;
  const auto a = c.editor().sketch.add_line(0, 0, 40, 0);
  c.editor().sketch.add_line(0, 10, 40, 10);
  c.solve();
  const auto ghost = draw::colours_of(c.palette).ghost;
  const auto ghosts = [&](const Recorder& r) {
    return std::ranges::count_if(r.lines, [&](const auto& l) { return l.width == 1.0f && l.colour == ghost; });
  };
  EXPECT_EQ(ghosts(c.paint()), 0);
  // A drag that began with the first line shorter: that line alone is drawn as it was, dashed.
  ombric_sketch::editor::Drag drag;
  // The reference is a full copy of the sketch, in which only the end of the first line is then
  // moved, from x 40 to x 20. Lines refer to their points by id, so moving the point shortens the
  // line.
  drag.before = c.editor().sketch;
  const auto end = drag.before->entities.get(a)->as<ombric_sketch::model::Entity::Line>()->end;
  *drag.before->points.get_mut(end) = {20, 0};
  c.editor().drag = drag;
  const auto r = c.paint();
  // The dashes start at 0, 10, 20 and 30. A ghost of the second, unchanged line would add 8 more
  // over its 80 points.
  EXPECT_EQ(ghosts(r), 4);  // 40 points in dashes of 6 with gaps of 4
  for (const auto& l : r.lines) {
    if (l.colour == ghost) {
      // The ghost follows the old shape and stops at x 20, although the line now reaches x 40.
      EXPECT_LE(std::max(l.points[0][0], l.points[1][0]), c.mapping().at(20, 0)[0] + 1e-3f);
    }
  }
}

TEST(SketchPaint, SnapMarkerRingsTheSnappedPointWhileADrawingToolIsArmed) {
  Canvas c;
  c.editor().sketch.add_line(10, 10, 40, 10);
  c.solve();
  c.editor().pointer = c.editor().to_screen({10, 10});
  const draw::Pointer pointer{V2{400, 300}, std::nullopt};
  const V2 at = c.mapping().at(10, 10);
  const auto rings = [&](const Recorder& r) {
    return std::ranges::count_if(r.discs, [&](const auto& d) {
      return d[2] == 5.5f && d[3] == 1.0f && std::abs(d[0] - at[0]) < 1e-3f && std::abs(d[1] - at[1]) < 1e-3f;
    });
  };
  EXPECT_EQ(rings(c.paint(0, pointer)), 0);  // the select tool shows none
  c.editor().set_tool(Tool::Line);
  // Set again after the tool change, so that the marker is tested with the pointer surely on the
  // point.
  c.editor().pointer = c.editor().to_screen({10, 10});
  const auto r = c.paint(0, pointer);
  EXPECT_EQ(rings(r), 1);
  EXPECT_TRUE(r.has_text("\u25cf"));
  EXPECT_EQ(rings(c.paint(0, {})), 0);  // no hover point, no marker
  // With the pointer marked as away the marker goes, even though paint is still given a hover
  // point.
  c.editor().pointer_away = true;
  EXPECT_EQ(rings(c.paint(0, pointer)), 0);
}

TEST(SketchPaint, TheDimensionBeingPlacedShowsItsReadingWithItsPrefix) {
  Canvas c;
  const auto circle = c.editor().sketch.add_circle(0, 0, 10);
  c.solve();
  c.editor().set_tool(Tool::SmartDimension);
  c.editor().selection = {ombric_sketch::editor::Selection::entity(circle)};
  // Outside the circle, whose radius is 10, where the dimension's text would be placed.
  c.editor().pointer = c.editor().to_screen({25, 5});
  const auto preview = c.editor().dimension_preview();
  ASSERT_TRUE(preview);
  const auto tag = preview->constraint.tag();
  // Either kind will do for a circle. The expected text follows the one chosen: a diameter reads 2
  // x 10 = 20, a radius 10.
  ASSERT_TRUE(tag == 13 || tag == 14);
  const std::string expected = (tag == 14 ? "\u230020 mm" : "R10 mm");
  const auto r = c.paint(0, {V2{300, 300}, std::nullopt});
  EXPECT_TRUE(r.has_text(expected));
  // Once its value is typed the card takes the chip's place.
  c.editor().start_dimension(preview->constraint, false, 0);
  EXPECT_FALSE(c.paint(0, {V2{300, 300}, std::nullopt}).has_text(expected));
}

TEST(SketchPaint, TheHoveredDimensionIsTheEditorsOwnAndGetsAHalo) {
  Canvas c;
  auto& s = c.editor().sketch;
  const auto a = s.add_line(0, 0, 40, 0);
  const auto b = s.add_line(0, 0, 0, 25);
  const auto circle = s.add_circle(60, 60, 8);
  s.add_constraint(C::Length{a, 40}).value();
  s.add_constraint(C::Length{b, 25}).value();
  s.add_constraint(C::Diameter{circle, 16}).value();
  s.add_constraint(C::Horizontal{a}).value();
  c.solve();
  // Wherever the pointer is, the dimension or badge under it is the one the editor's own hit test finds.
  std::mt19937 rng(7);
  const auto labels = c.editor().dimension_labels();
  // The horizontal relation has a badge and no label, so only the two lengths and the diameter
  // count.
  ASSERT_EQ(labels.size(), 3u);
  // Up to 30 points off the label, so the 300 tries include hits, near misses and places where
  // nothing is found. Both sides must then be empty as well.
  std::uniform_real_distribution<double> jitter(-30, 30);
  for (int k = 0; k < 300; ++k) {
    const auto& label = labels[static_cast<std::size_t>(k) % labels.size()];
    c.editor().pointer = {label.x + jitter(rng), label.y + jitter(rng)};
    ASSERT_EQ(tarnel_fe::sketch::props::pointed_constraint(c.editor()), c.editor().highlighted_constraint())
        << c.editor().pointer.x << "," << c.editor().pointer.y;
  }
  // Right on a label with nothing selected: its graphic gets a 6-point halo first.
  c.editor().pointer = {labels[0].x, labels[0].y};
  const auto halo = draw::colours_of(c.palette).halo;
  const auto halos = [&](const Recorder& r) {
    return std::ranges::count_if(r.lines, [&](const auto& l) { return l.width == 6.0f && l.colour == halo; });
  };
  EXPECT_GT(halos(c.paint()), 0);
  // The pointer's position stays on the label, so only this flag can take the halo away.
  c.editor().pointer_away = true;
  EXPECT_EQ(halos(c.paint()), 0);
}

TEST(SketchPaint, NoLayerDrawsAPointThatIsNotFinite) {
  Canvas c;
  auto& s = c.editor().sketch;
  // Geometry so far out that its screen points overflow to infinity.
  s.add_line(0, 0, 1e308, 1e308);
  // These coordinates are finite as doubles, but 2 points per millimetre turns 1e308 into 2e308,
  // above the largest double of about 1.8e308, and a float overflows long before that.
  s.add_circle(-1e308, 0, 1e308);
  const auto a = s.add_line(0, 0, 40, 0);
  s.add_constraint(C::Length{a, 40}).value();
  s.add_constraint(C::Horizontal{a}).value();
  // Open ends, the selection, the dimension and the relation each bring something more to draw, so
  // that more of the layers meet the overflowing geometry.
  c.editor().show_open_ends = true;
  c.solve();
  c.editor().selection = {ombric_sketch::editor::Selection::entity(a)};
  const auto r = c.paint(0, {V2{300, 300}, std::nullopt});
  EXPECT_TRUE(r.all_finite());
  // The ordinary line must still be drawn; without this a paint that gave up altogether would
  // pass.
  EXPECT_FALSE(r.lines.empty());
}

}  // namespace sketch_paint_test
