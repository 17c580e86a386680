// The 3D frame's overlays: edge length texts, the datum fill, the insert sentence's place by the pointer, the
// pivot's fade, the origin axes and the selection box, as pure pieces and through whole frames.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "ombric_core/preview.hpp"
#include "ombric_core/sketch_mode.hpp"
#include "ombric_part/feature/named.hpp"
#include "ombric_part/starters.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "ombric_core/form/values.hpp"
#include "support/canvas_rig.hpp"
#include "support/chrome_rig.hpp"
#include "support/command_part.hpp"
#include "support/mate_parts.hpp"
#include "support/temp_dir.hpp"
#include "support/gl.hpp"
#include "support/painter_fixture.hpp"
#include "support/viewport_fixture.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/model/planter.hpp"
#include "tarnel_fe/props/expr.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/asm_insert.hpp"
#include "tarnel_fe/state/asm_mate.hpp"
#include "tarnel_fe/viewport/asm.hpp"
#include "tarnel_fe/viewport/datum_paint.hpp"
#include "tarnel_fe/viewport/frame.hpp"
#include "tarnel_fe/viewport/gpu.hpp"
#include "tarnel_fe/viewport/overlays.hpp"
#include "tarnel_fe/viewport/renderer.hpp"
#include "tarnel_fe/viewport/scene.hpp"

namespace overlays_test {

namespace vp = tarnel_fe::viewport;
namespace ov = tarnel_fe::viewport::overlay;
namespace nav = tarnel_fe::viewport::nav;
namespace rd = tarnel_fe::viewport::renderer;
using tarnel_fe::layout::Rect;
using LengthUnit = ombric_part::feature::LengthUnit;
using Item = ombric_core::selection::item::Item;

// The field initialiser stores the current unit before the constructor's body overwrites it, and
// the destructor puts it back. The unit is shared state, so without this a test in inches would
// leave later tests printing inches. Hold it in a named local: a temporary would restore the old
// unit at the end of its own statement.
struct UnitFor {
  LengthUnit before = ombric_core::sketch_mode::LENGTH;
  explicit UnitFor(LengthUnit unit) { ombric_core::sketch_mode::LENGTH = unit; }
  ~UnitFor() { ombric_core::sketch_mode::LENGTH = before; }
};

// A painter that keeps where texts, discs, lines, rectangles and meshes went.
class Recorder final : public rd::Painter {
 public:
  // Position and string as the caller passed them. The style and colour are dropped, so tests can
  // tell texts apart by wording and place but not by look.
  struct Text {
    float x, y;
    std::string text;
  };
  // Radius doubles as the disc's identity in these tests: 7 is the orbit pivot, 2 the origin's
  // dot, 4 an axis seen end on, 3 the foot of a manipulator. Changing one of those sizes in the
  // drawing code means changing the matching count here.
  struct Disc {
    float x, y, r;
    rd::Rgba8 colour;
  };
  struct Line {
    std::vector<rd::V2> points;
    float width;
    rd::Rgba8 colour;
  };
  std::vector<Text> texts;
  std::vector<Disc> discs;
  std::vector<Line> lines;
  std::vector<Rect> fills;
  // Rectangle with its stroke width. The selection box test looks for its outline by both, which
  // keeps other outlines of the frame from matching.
  std::vector<std::pair<Rect, float>> strokes;
  // Vertex count of each mesh in paint order. The length of this list is what the dashed box test
  // compares between two frames.
  std::vector<std::size_t> meshes;
  // Filled polygons by colour, with the number of meshes painted before each.
  std::vector<std::pair<rd::Rgba8, std::size_t>> convexes;
  // Assigning a fresh recorder empties the vectors together, so a list added later is reset
  // without touching this line.
  void clear() { *this = Recorder(); }
  // One pixel per point keeps recorded positions, projected points and texture pixels on the same
  // scale, which the GPU picture test relies on when it turns a projected point into a pixel
  // index.
  float pixels_per_point() const override { return 1; }
  void mesh(const rd::Mesh& m) override { meshes.push_back(m.vertices.size()); }
  // A made-up font of 7 points per byte and 16 high. It counts bytes of UTF-8, not characters, so
  // "·" is 14 wide; a test that predicts a text's width must use the string's size() as well.
  rd::V2 text_size(std::string_view t, const rd::TypeStyle&) override { return {7.0f * float(t.size()), 16}; }
  void text(float x, float y, std::string_view t, const rd::TypeStyle&, rd::Rgba8) override {
    texts.push_back({x, y, std::string(t)});
  }
  // Upright texts are not recorded, so has_text cannot find them and a check for their absence
  // would prove nothing.
  void text_up(float, float, std::string_view, const rd::TypeStyle&, rd::Rgba8) override {}
  rd::FontMetrics metrics(const rd::TypeStyle& s) override { return {0.75f * s.size, 0.25f * s.size}; }
  void fill_rect(const Rect& r, float, rd::Rgba8) override { fills.push_back(r); }
  void stroke_rect(const Rect& r, float, float w, rd::Rgba8) override { strokes.push_back({r, w}); }
  void elevation(const Rect&, int, float) override {}
  void disc(float x, float y, float r, rd::Rgba8 c) override { discs.push_back({x, y, r, c}); }
  void ring(float, float, float, float, rd::Rgba8) override {}
  // The points are copied out of the span, because the caller's buffer need not live beyond the
  // call while the tests read the lines after the frame.
  void polyline(std::span<const rd::V2> p, bool, float w, rd::Rgba8 c) override {
    lines.push_back({{p.begin(), p.end()}, w, c});
  }
  // Stores the colour and how many meshes came before, which gives a polygon's place in the paint
  // order relative to the meshes.
  void convex(std::span<const rd::V2>, rd::Rgba8 c) override { convexes.push_back({c, meshes.size()}); }
  std::vector<std::string> icons;
  void icon(std::string_view name, const Rect&, rd::Rgba8, rd::Rgba8) override { icons.emplace_back(name); }

  // Compares the whole string, not a part of it: a frame that shows "20 mm" does not count as
  // showing "0 mm". Tests that assert absence depend on this.
  bool has_text(std::string_view t) const {
    return std::any_of(texts.begin(), texts.end(), [&](const Text& x) { return x.text == t; });
  }
  // Exact float comparison is enough here because the radii are small whole numbers handed through
  // unchanged.
  std::size_t discs_of(float r) const {
    return static_cast<std::size_t>(std::count_if(discs.begin(), discs.end(), [&](const Disc& d) { return d.r == r; }));
  }
};

// One tab showing a model, fed frame by frame with the recorder as its painter.
struct Rig {
  tarnel_fe::state::AppState app{};
  Recorder painter;
  vp::CanvasInput input;
  tarnel_fe::keys::Input keys;
  // Lives as long as the rig, so gestures, flights and fades started in one frame are still there
  // in the next.
  vp::CanvasMemory memory;
  // Time moves only through frame(), which makes fades and flights repeatable instead of depending
  // on the machine's speed.
  double now = 10.0;
  // Left null, the frame goes through the scene painter. A test that wants the renderer points
  // this at its own GpuState, which must stay alive for as long as frames are run.
  vp::GpuState* gpu = nullptr;
  bool dark = false;

  Rig() = default;
  explicit Rig(tarnel_fe::model::Model model) {
    app.tabs.push_back(tarnel_fe::state::document::Document::new_("Tab", std::move(model)));
    app.front = 0;
  }
  // Looked up by the front index on each call, so after a test switches tabs the same call yields
  // the other document, and view() follows it.
  tarnel_fe::state::document::Document& doc() { return app.tabs[app.front]; }
  vp::ViewState& view() { return memory.views[doc().id]; }
  // Runs one frame: forget the last recording, advance the clock, show the canvas, then drop the
  // input that belongs to a single frame. The return value says whether the canvas asked to be
  // painted again.
  bool frame(const Rect& rect, float dt = 1.0f / 60) {
    painter.clear();
    now += dt;
    app.now = now;
    vp::Region region{painter, input, keys, memory, rd::palette_of(dark), now, dt, gpu, std::nullopt, false,
                      {},      {},    {},   {},     nullptr,              std::nullopt};
    vp::show(region, rect, app);
    // One-shot input ends here, while pointer, hovered and down stay as set. A press is therefore
    // seen in exactly one frame although the button remains held until the test lets go of it;
    // without the reset the next frame would see a second press or move again by the same dx.
    input.wheels.clear();
    input.clicked = false;
    input.pressed = {};
    input.released = {};
    input.dx = input.dy = 0;
    keys.events.clear();
    return region.repaint;
  }
};

tarnel_fe::model::Model empty_model() {
  return tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, tarnel_fe::model::build_nothing);
}

// A block 0.004 long in x, 20 in y and 5 in z.
tarnel_fe::model::Built thin_parts(const tarnel_fe::model::Model&) {
  tarnel_fe::model::Built b;
  tarnel_fe::model::Part p;
  p.name = "Thin";
  p.mesh = vp::painter_testing::cube_mesh({0, 0, 0}, {0.004f, 20, 5});
  b.parts.push_back(std::move(p));
  return b;
}

// The number of a length text, "−" read as a minus.
double number_of(std::string text) {
  // The length texts use the sign U+2212, three bytes in UTF-8, which std::stod does not read as a
  // minus. "−0.004 mm" becomes "-0.004 mm", and cutting at the space leaves "-0.004".
  const std::string minus = "\u2212";
  if (text.rfind(minus, 0) == 0) text = "-" + text.substr(minus.size());
  return std::stod(text.substr(0, text.find(' ')));
}

// Covers the choice of decimals in each unit. Two are usual, and more are taken when two would
// print zero for a length that is not zero; trailing zeros do not appear.
TEST(Overlays, EdgeLengthsKeepTheUnitsDecimalsAndGrowThemForTinyEdges) {
  struct LengthCase {
    LengthUnit unit;
    double length;
    std::string want;
  };
  // For example 0.0046 would round to 0.00, and 1 − floor(log10 0.0046) = 4 decimals give 0.0046.
  // 0.006 already rounds to 0.01 and keeps that coarser text. 1e-15 would need 16 decimals, beyond
  // the limit of 12, so it is shown as zero.
  const std::vector<LengthCase> cases = {
      {LengthUnit::Millimeter, 0.004, "0.004 mm"},
      {LengthUnit::Millimeter, 20, "20 mm"},
      {LengthUnit::Millimeter, 12.3, "12.3 mm"},
      {LengthUnit::Millimeter, 0.0046, "0.0046 mm"},
      {LengthUnit::Millimeter, 0.006, "0.01 mm"},  // shows at the usual 2 decimals already
      {LengthUnit::Millimeter, 1e-15, "0 mm"},     // no more than 12 decimals
      {LengthUnit::Centimeter, 0.0004, "0.0004 cm"},
      {LengthUnit::Meter, 1.5, "1.5 m"},
      {LengthUnit::Inch, 0.00002, "0.00002 in"},
      {LengthUnit::Millimeter, -0.004, "\u22120.004 mm"},
      {LengthUnit::Millimeter, 0, "0 mm"},
  };
  for (const LengthCase& c : cases) {
    // Made anew in each round, so the old unit is back before the next case sets its own.
    const UnitFor unit(c.unit);
    EXPECT_EQ(ov::edge_length(c.length), c.want) << c.length;
  }
}

TEST(Overlays, EveryEdgeFromAPicometreUpShowsNonZeroWithinHalfItsLastDecimal) {
  const UnitFor unit(LengthUnit::Millimeter);
  // A fixed seed repeats the same lengths from run to run, so a failure can be reproduced from the
  // printed value.
  std::mt19937 rng(206);
  // The exponent is drawn evenly, which gives tiny edges as much weight as large ones: from 1e-9
  // mm, a picometre, to 1000 mm. The smallest needs 1 + 9 = 10 decimals, still under the limit of
  // 12.
  std::uniform_real_distribution<double> exponent(-9.0, 3.0);
  for (int i = 0; i < 2000; ++i) {
    const double x = std::pow(10.0, exponent(rng));
    const std::string text = ov::edge_length(x);
    const double shown = number_of(text);
    ASSERT_GT(shown, 0.0) << x << " " << text;
    // 2 decimals, or 1 − floor(log10 x) where 2 would round to zero: within half a unit of the last.
    const int decimals = x >= 0.005 ? 2 : 1 - static_cast<int>(std::floor(std::log10(x)));
    // At x = 0.0046 there are 4 decimals and the allowed error is 0.00005. The factor 1 + 1e-9
    // absorbs binary rounding when a length lies exactly halfway between two texts.
    EXPECT_LE(std::abs(shown - x), 0.5 * std::pow(10.0, -decimals) * (1 + 1e-9)) << x << " " << text;
  }
}

TEST(Overlays, DatumPlanesOnADarkCanvasTakeTheEdgeColourWhenTheFillIsTooFaint) {
  EXPECT_DOUBLE_EQ(ov::luminance({255, 255, 255, 255}), 1.0);
  EXPECT_DOUBLE_EQ(ov::luminance({0, 0, 0, 255}), 0.0);
  // Pure red alone shows the weight of the red channel, which white and black cannot do because
  // their three channels are equal.
  EXPECT_DOUBLE_EQ(ov::luminance({255, 0, 0, 255}), 0.3);
  // sRGB 188 is about half of full light.
  EXPECT_NEAR(ov::luminance({188, 188, 188, 255}), std::pow((188 / 255.0 + 0.055) / 1.055, 2.4), 1e-12);
  struct FillCase {
    const char* what;
    rd::Colour canvas, fill, edge, want;
  };
  // The edge's alpha is 200, and 18 % of that is 36. The faint fill of alpha 5 therefore turns
  // into the edge's colour at alpha 36, while a fill that already has 36 is strong enough to stay
  // as it is.
  const rd::Colour dark{30, 30, 32, 255}, light{245, 245, 245, 255}, edge{150, 160, 170, 200};
  const std::vector<FillCase> cases = {
      {"light canvas keeps its fill", light, {10, 10, 10, 5}, edge, {10, 10, 10, 5}},
      {"dark canvas, faint fill", dark, {10, 10, 10, 5}, edge, {150, 160, 170, 36}},
      {"dark canvas, fill just at 18 %", dark, {10, 10, 10, 36}, edge, {10, 10, 10, 36}},
      {"dark canvas, strong fill", dark, {10, 10, 10, 90}, edge, {10, 10, 10, 90}},
  };
  for (const FillCase& c : cases) {
    // The palette is a copy, so setting its three colours leaves the theme and the following cases
    // alone.
    rd::Palette p = rd::palette_of(false);
    p.canvas = c.canvas;
    p.plane_fill = c.fill;
    p.plane_edge = c.edge;
    EXPECT_EQ(ov::datum_fill(p), c.want) << c.what;
  }
}

TEST(Overlays, TheInsertSentenceFlipsAwayFromTheCardAndStaysOnTheCanvas) {
  // The canvas does not start at (0, 0), so a mix-up of canvas and window coordinates shows up as
  // a wrong corner.
  const Rect canvas{100, 50, 1100, 750};
  struct ChipCase {
    const char* what;
    rd::V2 pointer;
    std::optional<Rect> card;
    rd::V2 want;  // top-left corner
  };
  // The chip is 200 × 20 and sits 14 from the pointer. At x = 1000 its right side would be 1214,
  // past 1100, so it flips to 1000 − 14 − 200 = 786. At y = 730 it would end at 764, past 750, so
  // it flips to 730 − 14 − 20 = 696. With x = 110 and a card at 300 the flip gives −104, which is
  // held at the canvas's left, 100.
  const std::vector<ChipCase> cases = {
      {"below right of the pointer", {500, 300}, std::nullopt, {514, 314}},
      {"past the canvas's right edge", {1000, 300}, std::nullopt, {786, 314}},
      {"past the canvas's bottom", {500, 730}, std::nullopt, {514, 696}},
      {"a card on the right is the right limit", {700, 300}, Rect{800, 60, 1090, 500}, {486, 314}},
      {"a card on the right leaves the bottom to the canvas", {700, 600}, Rect{800, 60, 1090, 500}, {486, 614}},
      {"a card across the view limits the bottom", {500, 400}, Rect{105, 420, 1100, 750}, {514, 366}},
      {"a card across the view leaves the right to the canvas", {800, 300}, Rect{105, 420, 1100, 750}, {814, 314}},
      {"flipped left but kept inside at the left", {110, 300}, Rect{300, 60, 1090, 500}, {100, 314}},
      {"flipped up but kept inside at the top", {500, 60}, Rect{105, 90, 1100, 750}, {514, 50}},
  };
  for (const ChipCase& c : cases) {
    const Rect r = ov::insert_chip(c.pointer, 200, canvas, c.card);
    EXPECT_EQ((rd::V2{r.x0, r.y0}), c.want) << c.what;
    // The size has to survive flipping and clamping: the chip is moved, not squeezed, when room is
    // short.
    EXPECT_FLOAT_EQ(r.width(), 200) << c.what;
    EXPECT_FLOAT_EQ(r.height(), 20) << c.what;
  }
}

// Checks the opacity as a plain function of time first, then the same fade through frames driven
// by a drag.
TEST(Overlays, ThePivotFadesOverAFifthOfASecondAfterTheOrbit) {
  struct FadeCase {
    bool orbiting;
    double fade_from, now;
    std::optional<float> want;
  };
  // A negative start means that no fade has begun, and the mark is at full strength. From a start
  // at 5.0, the time 5.1 is halfway through 0.2 seconds and gives 0.5; at 5.2 the fade is over and
  // there is no opacity at all, rather than one of zero.
  const std::vector<FadeCase> cases = {
      {true, 4.0, 9.0, 1.0f},   {false, -1.0, 9.0, 1.0f},   {false, 5.0, 5.0, 1.0f},
      {false, 5.0, 5.1, 0.5f},  {false, 5.0, 5.2, std::nullopt}, {false, 5.0, 7.0, std::nullopt},
  };
  for (const FadeCase& c : cases) {
    const auto got = ov::pivot_opacity(c.orbiting, c.fade_from, c.now);
    // Asserted before the values are read, since the two optionals are dereferenced only when both
    // hold something.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.now;
    if (got) {
      EXPECT_NEAR(*got, *c.want, 1e-6) << c.now;
    }
  }

  // Through frames: a primary drag orbits (no GPU), the mark shows during it and while it fades, then goes.
  Rig rig(vp::painter_testing::block_model());
  const Rect rect{0, 0, 900, 600};
  rig.frame(rect);
  rig.input.hovered = true;
  rig.input.pointer = std::array<float, 2>{450, 300};
  // A press needs both flags: pressed for the frame in which it happens, down for as long as the
  // button is held. frame() clears the first and leaves the second.
  rig.input.down[0] = rig.input.pressed[0] = true;
  rig.frame(rect);
  ASSERT_EQ(rig.view().gesture, vp::Gesture::Orbit);
  rig.input.dx = 30;
  rig.frame(rect);
  EXPECT_EQ(rig.painter.discs_of(7), 1u) << "the pivot during the orbit";
  rig.input.down[0] = false;
  // The release starts the fade. The next two frames add 0.1 s and then 0.11 s, so the mark is
  // seen at half strength and then past its 0.2 s.
  rig.input.released[0] = true;
  rig.frame(rect);
  EXPECT_EQ(rig.painter.discs_of(7), 1u) << "the pivot as the orbit ends";
  // The frame runs inside the check, and its result matters: with no input arriving, the fade
  // would stand still unless the canvas asked for another frame.
  EXPECT_TRUE(rig.frame(rect, 0.1f)) << "fading asks for frames";
  ASSERT_EQ(rig.painter.discs_of(7), 1u);
  const auto half = std::find_if(rig.painter.discs.begin(), rig.painter.discs.end(), [](const auto& d) { return d.r == 7; });
  const rd::Rgba8 full = rd::premultiplied(rd::palette_of(false).pivot_ring);
  // Colours are premultiplied bytes, so half the opacity halves the alpha; one unit is allowed for
  // rounding to a byte.
  EXPECT_NEAR(half->colour.a, full.a / 2.0, 1.0);
  rig.frame(rect, 0.11f);
  EXPECT_EQ(rig.painter.discs_of(7), 0u);
  EXPECT_FALSE(rig.view().orbit.pivot);
}

// The view direction of an orbit camera, worked out from its angles alone.
std::array<double, 3> looking(double azimuth, double elevation) {
  // Azimuth 0 and elevation 0 give (0, −1, 0); elevation 90 gives (0, 0, 1) whatever the azimuth.
  // The caller uses squares of the components, so it makes no difference which way along the line
  // of sight this points.
  const double a = azimuth * M_PI / 180, b = elevation * M_PI / 180;
  return {std::sin(a) * std::cos(b), -std::cos(a) * std::cos(b), std::sin(b)};
}

TEST(Overlays, OriginAxesAreDotsEndOnAndTwentySixPointsLongAcross) {
  const Rect rect{0, 0, 800, 600};
  std::mt19937 rng(35);
  std::uniform_real_distribution<float> az(-180, 180), el(-89, 89);
  for (int i = 0; i < 500; ++i) {
    nav::Camera c;
    c.target = {0, 0, 0};
    c.azimuth = az(rng);
    // The random range stops at ±89, so each tenth round looks straight down or straight up
    // instead. These are the views in which the Z axis is exactly end on.
    c.elevation = i % 10 == 0 ? 90.0f * (i % 20 == 0 ? 1 : -1) : el(rng);
    // Without perspective an axis's length on screen depends on its direction alone, which is what
    // allows the exact comparison below.
    c.orthographic = true;
    c.height = 50;
    const auto axes = ov::origin_axes(c, rect);
    ASSERT_TRUE(axes);
    const auto d = looking(c.azimuth, c.elevation);
    for (int k = 0; k < 3; ++k) {
      // For a unit view direction d, the part of axis k that lies across the view is √(1 − d[k]²).
      // The max keeps a rounding error just below zero away from the square root.
      const double across = std::sqrt(std::max(0.0, 1 - d[k] * d[k]));
      const auto& a = (*axes)[k];
      // Within 1e-4 of the threshold the camera's float arithmetic and this double arithmetic may
      // fall on different sides, so such a view proves nothing either way.
      if (std::abs(across - ov::END_ON) < 1e-4) continue;
      EXPECT_EQ(a.end_on, across < ov::END_ON) << c.azimuth << " " << c.elevation << " axis " << k;
      const double shown = std::hypot(a.end[0] - a.origin[0], a.end[1] - a.origin[1]);
      // An axis lying fully across the view is 26 points long, one tilted so that half of it lies
      // across is 13, and one seen end on shrinks to nothing.
      EXPECT_NEAR(shown, 26 * across, 1e-3) << c.azimuth << " " << c.elevation << " axis " << k;
    }
  }
  // The origin off the canvas: nothing.
  nav::Camera far;
  far.target = {500, 0, 0};
  far.height = 50;
  EXPECT_FALSE(ov::origin_axes(far, rect));
}

TEST(Overlays, TheFrameDrawsTheOriginAxesOnlyWhileTheOriginIsOnTheCanvas) {
  Rig rig(empty_model());
  const Rect rect{0, 0, 900, 600};
  // With the target on the origin, the origin is projected to the middle of the 900 × 600 canvas,
  // (450, 300), the point that the filters below measure from.
  rig.doc().camera.target = {0, 0, 0};
  rig.doc().camera.height = 100;
  rig.doc().camera.azimuth = 30;
  rig.doc().camera.elevation = 20;
  rig.frame(rect);
  const auto letters = [&] {
    // Counts axis letters within 60 points of the canvas's middle, which keeps letters drawn
    // elsewhere on the canvas out of the count.
    int n = 0;
    for (const auto& t : rig.painter.texts)
      if ((t.text == "X" || t.text == "Y" || t.text == "Z") && std::hypot(t.x - 450, t.y - 300) < 60) ++n;
    return n;
  };
  EXPECT_EQ(letters(), 3);
  // Six pieces per axis on the scene painter's path, 1.5 wide, in the axis colours.
  const rd::Rgba8 x = rd::premultiplied(rd::palette_of(false).axis_x);
  // Pieces by the origin (the view cube in its corner draws its own axes).
  const auto x_pieces = [&] {
    return std::count_if(rig.painter.lines.begin(), rig.painter.lines.end(), [&](const auto& l) {
      return l.width == 1.5f && l.colour == x && std::hypot(l.points[0][0] - 450, l.points[0][1] - 300) < 60;
    });
  };
  EXPECT_EQ(x_pieces(), 6);
  EXPECT_EQ(rig.painter.discs_of(2), 1u) << "the origin's dot";
  // A picked axis is lit from the origin to its end.
  rig.doc().selection = {Item{Item::Axis{ombric_core::form::WorldAxis{ombric_core::form::WorldAxis::Y}}}};
  // The selection is changed directly on the document, so it takes another frame before the
  // recording shows the lit axis.
  rig.frame(rect);
  const rd::Rgba8 hot = rd::premultiplied(rd::palette_of(false).hot);
  EXPECT_EQ(std::count_if(rig.painter.lines.begin(), rig.painter.lines.end(),
                          [&](const auto& l) { return l.width == 2.0f && l.colour == hot; }),
            1);
  // Looking straight down Z it is a dot of radius 4 and has no letter.
  rig.doc().selection.clear();
  rig.doc().camera.elevation = 90;
  rig.frame(rect);
  EXPECT_EQ(rig.painter.discs_of(4), 1u);
  // X and Y still lie across the view and keep their letters.
  EXPECT_EQ(letters(), 2);
  // Moved so that the origin is off the canvas: no axes at all.
  rig.doc().camera.target = {1000, 0, 0};
  rig.frame(rect);
  EXPECT_EQ(letters(), 0);
  EXPECT_EQ(rig.painter.discs_of(2), 0u);
  EXPECT_EQ(x_pieces(), 0);
}

TEST(Overlays, ABoxDraggedRightToLeftIsDashedAndLeftToRightSolid) {
  struct BoxCase {
    const char* what;
    std::array<float, 2> press;  // from the canvas's corner
    std::array<float, 2> pointer;
    bool solid;
  };
  const std::vector<BoxCase> cases = {
      {"left to right", {100, 100}, {400, 300}, true},
      {"right to left", {400, 100}, {100, 300}, false},
      {"right to left, upwards", {400, 300}, {100, 100}, false},
  };
  // The canvas is set off from the window's corner by (10, 20). The press is stored relative to
  // the canvas and the pointer relative to the window, so this offset is what tells the two apart.
  const Rect rect{10, 20, 910, 620};
  for (const BoxCase& c : cases) {
    Rig rig(empty_model());
    rig.input.hovered = true;
    rig.input.pointer = std::array<float, 2>{rect.x0 + c.pointer[0], rect.y0 + c.pointer[1]};
    // A frame without the box gives the mesh count to compare with. The pointer is already in
    // place, so the box is the one thing that differs in the second frame.
    rig.frame(rect);
    const std::size_t meshes_before = rig.painter.meshes.size();
    // The drag is put straight into the view's state instead of being played out, which leaves the
    // test independent of how far a pointer must move before a box starts.
    rig.view().gesture = vp::Gesture::Box;
    rig.view().press = c.press;
    rig.input.down[0] = true;
    rig.frame(rect);
    // The box is the same rectangle whichever corner the drag began at. A press at (400, 100) with
    // the pointer at (100, 300) gives (110, 120) to (410, 320) in the window.
    const Rect want{rect.x0 + std::min(c.press[0], c.pointer[0]), rect.y0 + std::min(c.press[1], c.pointer[1]),
                    rect.x0 + std::max(c.press[0], c.pointer[0]), rect.y0 + std::max(c.press[1], c.pointer[1])};
    EXPECT_NE(std::find(rig.painter.fills.begin(), rig.painter.fills.end(), want), rig.painter.fills.end()) << c.what;
    const bool outlined = std::any_of(rig.painter.strokes.begin(), rig.painter.strokes.end(),
                                      [&](const auto& s) { return s.first == want && s.second == 1.0f; });
    EXPECT_EQ(outlined, c.solid) << c.what;
    // The dashes are one mesh more than the frame without the box.
    EXPECT_EQ(rig.painter.meshes.size(), meshes_before + (c.solid ? 0 : 1)) << c.what;
  }
}

TEST(Overlays, APickedTinyEdgeShowsItsLengthNotZero) {
  const UnitFor unit(LengthUnit::Millimeter);
  Rig rig(tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, thin_parts));
  const Rect rect{0, 0, 900, 600};
  // The scene that the next line reads is built by this frame.
  rig.frame(rect);
  const auto& geo = *rig.view().scene->geos.at(0);
  std::vector<std::pair<std::uint32_t, float>> edges;
  // Edges without an id, or whose id has no facts, cannot be picked and measured and are passed
  // over.
  for (const auto& e : geo.edges)
    if (e.id)
      if (const auto facts = geo.edge_facts(*e.id)) edges.emplace_back(*e.id, facts->length);
  const auto pick_of = [](std::uint32_t id) {
    // The reference names an edge by the faces at its two sides. Here the mesh edge's own id
    // stands in both places, on part 0.
    const ombric_part::feature::FaceRef side{0, id, std::nullopt};
    return Item{Item::Pick{ombric_core::selection::Pick{
        ombric_core::selection::Pick::Edge{ombric_part::feature::EdgeRef{{side, side}, std::nullopt}}}}};
  };
  // The limit of 0.01 separates the block's short edges of 0.004 from those of 5 and 20.
  const auto tiny = std::find_if(edges.begin(), edges.end(), [](const auto& e) { return e.second < 0.01f; });
  const auto long_one = std::find_if(edges.begin(), edges.end(), [](const auto& e) { return e.second == 20.0f; });
  ASSERT_NE(tiny, edges.end());
  ASSERT_NE(long_one, edges.end());
  rig.doc().selection = {pick_of(tiny->first), pick_of(long_one->first)};
  rig.frame(rect);
  EXPECT_TRUE(rig.painter.has_text("0.004 mm"));
  EXPECT_TRUE(rig.painter.has_text("20 mm"));
  EXPECT_FALSE(rig.painter.has_text("0 mm"));
}

TEST(Overlays, TheInsertSentenceRidesByThePointerWhilePlacing) {
  Rig rig(empty_model());
  const Rect rect{0, 0, 900, 600};
  // The sentence needs several things at once: Insert armed on this document, an insert whose doc
  // is this document's id, a chosen part, and the pointer over the canvas. The test adds the part
  // last and then takes the pointer away.
  tarnel_fe::state::document::Armed armed;
  armed.command = "Insert";
  rig.doc().armed = armed;
  rig.app.inserting = std::make_shared<tarnel_fe::state::asm_insert::Insert>();
  rig.app.inserting->doc = rig.doc().id;
  rig.input.hovered = true;
  rig.input.pointer = std::array<float, 2>{300, 200};
  rig.frame(rect);
  const std::string sentence = "Click to place Bracket \u00b7 1 \u00b7 \u23ce Done";
  EXPECT_FALSE(rig.painter.has_text(sentence)) << "nothing chosen to place yet";
  tarnel_fe::engine::asm_::Placing placing;
  placing.name = "Bracket";
  rig.app.inserting->placing = placing;
  rig.frame(rect);
  const auto at = std::find_if(rig.painter.texts.begin(), rig.painter.texts.end(),
                               [&](const auto& t) { return t.text == sentence; });
  ASSERT_NE(at, rig.painter.texts.end());
  // The chip starts 14 to the right of the pointer and its text 5 further in, so a pointer at 300
  // puts the text at 319.
  EXPECT_FLOAT_EQ(at->x, 300 + 14 + 5);
  // Near the right edge it ends left of the pointer.
  rig.input.pointer = std::array<float, 2>{880, 200};
  rig.frame(rect);
  const auto flipped = std::find_if(rig.painter.texts.begin(), rig.painter.texts.end(),
                                    [&](const auto& t) { return t.text == sentence; });
  ASSERT_NE(flipped, rig.painter.texts.end());
  // The recorder's font measures 7 per byte, and the sentence has 39 bytes because "·" takes two
  // and "⏎" three. The chip is thus 273 + 10 = 283 wide; to the right of 880 it would pass 900, so
  // it starts at 880 − 14 − 283 = 583 and its text at 588.
  const float width = 7.0f * float(sentence.size()) + 10;
  EXPECT_FLOAT_EQ(flipped->x, 880 - 14 - width + 5);
  // Off the canvas: no chip.
  rig.input.pointer = std::array<float, 2>{950, 200};
  rig.frame(rect);
  EXPECT_FALSE(rig.painter.has_text(sentence));
}

TEST(Overlays, WithSketchArmedAHoveredStandardPlaneIsOfferedByThePointer) {
  Rig rig(empty_model());
  const Rect rect{0, 0, 900, 600};
  // The item of the plane the scene draws as its Top rectangle.
  std::optional<Item> top;
  // Searches for the standard plane that maps to Top instead of naming its number, so the test
  // does not depend on the order of the planes.
  for (std::uint8_t v = 0; v < 3; ++v) {
    const ombric_core::form::StandardPlane plane{static_cast<ombric_core::form::StandardPlane::Value>(v)};
    if (vp::scene::plane_of_item(v) == vp::scene::RefPlane::Top)
      top = Item{Item::Plane{ombric_core::selection::item::PlaneItem{
          ombric_core::selection::item::PlaneItem::Standard{plane}}}};
  }
  ASSERT_TRUE(top);
  rig.input.hovered = true;
  rig.input.pointer = std::array<float, 2>{300, 200};
  // The cue is recognised by its icon's name. Counting it also catches a cue that is drawn twice.
  const auto cues = [&] { return std::count(rig.painter.icons.begin(), rig.painter.icons.end(), "i36-plane"); };
  struct OfferCase {
    const char* what;
    const char* command;
    bool hover;
    bool offered;
  };
  const std::vector<OfferCase> cases = {
      {"Sketch armed over the plane", "Sketch", true, true},
      {"Sketch armed over nothing", "Sketch", false, false},
      {"another command", "Extrude", true, false},
  };
  for (const OfferCase& c : cases) {
    tarnel_fe::state::document::Armed armed;
    armed.command = c.command;
    rig.doc().armed = armed;
    // Hovering is set directly on the document, so the result does not depend on what the
    // pointer's position would hit.
    rig.doc().hovered = c.hover ? top : std::nullopt;
    rig.frame(rect);
    EXPECT_EQ(cues(), c.offered ? 1 : 0) << c.what;
  }
}

TEST(Overlays, OnTheDesignsSceneEdgesShowTheirLengthOrTheFilletsAndChamfersSize) {
  const UnitFor unit(LengthUnit::Millimeter);
  vp::testing::NamedParts parts = vp::testing::one_box();
  Rig rig;
  vp::canvas_testing::open_shown_design(rig.app, parts.part, parts.scene);
  vp::gpu::View cache;
  vp::testing::SpyPanel panel;
  // The state is built around the cache and the panel, and the rig keeps a plain pointer to it.
  // All three are locals of the test and last until its final frame.
  vp::GpuState state{cache, panel, ombric_render::gltest::device()};
  rig.gpu = &state;
  const Rect rect{0, 0, 900, 600};
  rig.frame(rect);
  // Two edges of the 10 × 20 × 30 box of different lengths, by their records in the scene.
  std::vector<std::pair<Item, double>> edges;
  for (std::size_t e = 0; e < parts.scene->mesh.edges.size(); ++e) {
    const auto& record = parts.scene->mesh.edges[e];
    const auto plate = vp::gpu::edge_plate_of(*parts.scene, e);
    if (!record.edge || !plate) continue;
    // Keeps one edge per length, because the two picked edges must have different texts to be told
    // apart. A box has many edges but just three lengths, here 10, 20 and 30.
    if (std::none_of(edges.begin(), edges.end(), [&](const auto& x) { return std::abs(x.second - plate->length) < 1e-6; }))
      edges.emplace_back(Item{Item::Pick{ombric_core::selection::Pick{ombric_core::selection::Pick::Edge{*record.edge}}}},
                         plate->length);
  }
  ASSERT_GE(edges.size(), 2u);
  const auto text_of = [](double length) { return ov::edge_length(length); };
  struct EdgeCase {
    const char* what;
    const char* command;  // "" for none
    std::vector<std::pair<std::string, double>> values;
    std::vector<std::string> want;
    std::vector<std::string> not_want;
  };
  // Without a command the texts are lengths. Fillet and Chamfer replace them with the size to be
  // made, the radius with an R in front: 2 mm and 1 mm while unset, and the armed value otherwise.
  // A command that has nothing to do with edges shows neither.
  const std::vector<EdgeCase> cases = {
      {"no command: each edge its length", "", {}, {text_of(edges[0].second), text_of(edges[1].second)}, {}},
      {"Fillet unset: the starting radius at the last edge", "Fillet", {}, {"R2 mm"}, {text_of(edges[0].second)}},
      {"Fillet set", "Fillet", {{"Radius", 3.5}}, {"R3.5 mm"}, {"R2 mm"}},
      {"Chamfer unset", "Chamfer", {}, {"1 mm"}, {"R2 mm"}},
      {"Chamfer set", "Chamfer", {{"Distance", 0.75}}, {"0.75 mm"}, {"1 mm"}},
      {"another command: nothing", "Extrude", {}, {}, {text_of(edges[0].second), text_of(edges[1].second)}},
  };
  for (const EdgeCase& c : cases) {
    rig.doc().selection = {edges[0].first, edges[1].first};
    if (*c.command) {
      tarnel_fe::state::document::Armed armed;
      armed.command = c.command;
      armed.values = c.values;
      rig.doc().armed = armed;
    } else {
      // The document is shared by the cases, so a command armed by an earlier one must be taken
      // off explicitly.
      rig.doc().armed.reset();
    }
    rig.frame(rect);
    for (const auto& w : c.want) EXPECT_TRUE(rig.painter.has_text(w)) << c.what << ": " << w;
    for (const auto& w : c.not_want) EXPECT_FALSE(rig.painter.has_text(w)) << c.what << ": " << w;
  }
}

// Four blocks side by side, parts 0 to 3.
tarnel_fe::model::Built four_blocks(const tarnel_fe::model::Model&) {
  tarnel_fe::model::Built b;
  for (int i = 0; i < 4; ++i) {
    tarnel_fe::model::Part p;
    p.name = "Block " + std::to_string(i);
    // Blocks are 20 wide at a pitch of 30, which leaves gaps of 10: part 0 spans x 0 to 20, part 1
    // spans 30 to 50, part 3 spans 90 to 110.
    const float x = 30.0f * float(i);
    p.mesh = vp::painter_testing::cube_mesh({x, 0, 0}, {x + 20, 10, 5});
    b.parts.push_back(std::move(p));
  }
  return b;
}

TEST(Overlays, AnAssemblyLikeModelsPartsWearFreedomPlates) {
  namespace md = tarnel_fe::model;
  using FK = md::FeatureKind;
  struct PlateCase {
    const char* what;
    std::vector<md::Feature> rows;
    std::size_t pins;
    std::vector<std::string> words;
  };
  md::Feature gone = md::Feature::new_(FK::Part, "Gone", {0});
  gone.state = tarnel_fe::model::FeatureState::Suppressed;
  // The numbers in braces are part indices, and the scene has 0 to 3. In the second case index 9
  // matches nothing, yet its row takes the first place, so Base is not pinned; the mate also comes
  // before the row of the part it frees. In the third case the suppressed row does not take the
  // first place, and Base is pinned although its part is number 1.
  const std::vector<PlateCase> cases = {
      {"the first part is pinned, a revolute's second part rotates, a part without words has none",
       {md::Feature::new_(FK::Part, "Base", {0}), md::Feature::new_(FK::Part, "Arm", {1}),
        md::Feature::new_(FK::Part, "Lid", {2}), md::Feature::new_(FK::Mate, "Revolute 1", {0, 1})},
       1,
       {"1 free \u00b7 rotate"}},
      {"a part missing from the scene is skipped, and still counts as the first row",
       {md::Feature::new_(FK::Part, "Missing", {9}), md::Feature::new_(FK::Part, "Base", {0}),
        md::Feature::new_(FK::Mate, "Slider 1", {0, 3}), md::Feature::new_(FK::Part, "Slide", {3})},
       0,
       {"1 free \u00b7 slide"}},
      {"a suppressed row counts for nothing", {gone, md::Feature::new_(FK::Part, "Base", {1})}, 1, {}},
  };
  const Rect rect{0, 0, 900, 600};
  for (const PlateCase& c : cases) {
    Rig rig(md::Model::new_(md::ModelKind::Assembly, {}, c.rows, four_blocks));
    rig.frame(rect);
    rig.frame(rect);
    EXPECT_EQ(static_cast<std::size_t>(std::count(rig.painter.icons.begin(), rig.painter.icons.end(), "s-pin")), c.pins)
        << c.what;
    for (const std::string& w : c.words) EXPECT_TRUE(rig.painter.has_text(w)) << c.what << ": " << w;
    // Words that a case does not expect must be absent, including "3 free · rotate", which no case
    // wants and which would show up if a part without a plate were given one.
    for (const char* w : {"1 free \u00b7 rotate", "1 free \u00b7 slide", "3 free \u00b7 rotate"}) {
      if (std::find(c.words.begin(), c.words.end(), w) == c.words.end()) {
        EXPECT_FALSE(rig.painter.has_text(w)) << c.what << ": " << w;
      }
    }
  }
}

TEST(Overlays, APatternBeingMadeShowsItsCountAndSpacingByItsSeeds) {
  const UnitFor unit(LengthUnit::Millimeter);
  namespace pf = ombric_part::feature;
  vp::testing::NamedParts parts = vp::testing::one_box();
  // A row with the id that the pattern's seed list names. Its kind is a plain Datum, since the id
  // is what links the two.
  pf::Feature box;
  box.kind = pf::FeatureKind::Datum{};
  box.name = "Box";
  box.id = vp::testing::BOX_FEATURE;
  parts.part.state.features.push_back(box);
  Rig rig;
  auto engine = vp::canvas_testing::open_shown_design(rig.app, parts.part, parts.scene);
  const Rect rect{0, 0, 900, 600};
  struct SeedCase {
    const char* what;
    const char* command;
    pf::Pattern pattern;
    std::optional<std::string> want;
  };
  const std::vector<SeedCase> cases = {
      {"linear", "Pattern", pf::Pattern::Linear{{1, 0, 0}, 25, 4}, "\u00d74 \u00b7 25 mm"},
      {"circular", "Pattern", pf::Pattern::Circular{{0, 0, 0}, {0, 0, 1}, 6, 60}, "\u00d76 \u00b7 60\u00b0"},
      {"another command", "Extrude", pf::Pattern::Linear{{1, 0, 0}, 25, 4}, std::nullopt},
  };
  for (const SeedCase& c : cases) {
    pf::Feature made;
    made.name = "Pattern 1";
    made.id = 20;
    made.kind = pf::FeatureKind::Pattern{{vp::testing::BOX_FEATURE}, c.pattern, {}};
    // The change is empty, so there is no preview geometry, and the count and spacing have to come
    // from the feature that is passed along with it.
    engine->shown = tarnel_fe::engine::design::Shown{std::make_shared<const ombric_core::preview::Change>(), made};
    tarnel_fe::state::document::Armed armed;
    armed.command = c.command;
    rig.doc().armed = armed;
    rig.frame(rect);
    for (const char* w : {"\u00d74 \u00b7 25 mm", "\u00d76 \u00b7 60\u00b0"}) {
      // An empty want compares unequal to any string, so the Extrude case demands that both texts
      // are absent, and each pattern case demands that the other's text is.
      EXPECT_EQ(rig.painter.has_text(w), c.want == std::string(w)) << c.what << ": " << w;
    }
  }
}

}  // namespace overlays_test

namespace overlays_test {

// The 10 × 20 × 30 box with a datum plane through its middle at z = 15, as a built feature.
struct SplitBox {
  vp::testing::NamedParts parts = vp::testing::one_box();
  Rig rig;
  std::shared_ptr<tarnel_fe::engine::design::DesignDoc> engine;
  // Both variants share the same box and differ in the extra feature alone, so a difference
  // between their pictures is due to the plane.
  explicit SplitBox(bool with_plane) {
    namespace pf = ombric_part::feature;
    pf::Feature box;
    box.kind = pf::FeatureKind::Datum{};
    box.name = "Box";
    box.id = vp::testing::BOX_FEATURE;
    parts.part.state.features = {box};
    if (with_plane) {
      pf::Feature plane = box;
      plane.name = "Split";
      plane.id = 20;
      ombric_part::part::FeatureResult at_15;
      // The frame's origin is the middle of the box and its axes are the model's own, so the
      // plane's normal is z.
      at_15.plane = cadkernel::math::Frame{{5, 10, 15}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
      parts.part.state.features.push_back(plane);
      // The plane's feature and its result are both added at the end of their lists, so that the
      // result goes with that feature.
      parts.part.results.push_back(at_15);
    }
    engine = vp::canvas_testing::open_shown_design(rig.app, parts.part, parts.scene);
  }
};

// A block 10 × 20 × 30 at the origin.
tarnel_fe::model::Built tall_block(const tarnel_fe::model::Model&) {
  tarnel_fe::model::Built b;
  tarnel_fe::model::Part p;
  p.name = "Block";
  p.mesh = vp::painter_testing::cube_mesh({0, 0, 0}, {10, 20, 30});
  b.parts.push_back(std::move(p));
  return b;
}

// The colour a mesh leaves at a point: its triangles blended over the canvas in their order, each vertex's
// premultiplied colour interpolated across the triangle.
std::array<double, 3> composite(const rd::Mesh& m, rd::V2 at, rd::Colour canvas) {
  // Starts from the opaque canvas and works in doubles, which keeps rounding from building up over
  // many layers of triangles.
  std::array<double, 3> out{double(canvas.r), double(canvas.g), double(canvas.b)};
  for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    const rd::Vertex& a = m.vertices[m.indices[i]];
    const rd::Vertex& b = m.vertices[m.indices[i + 1]];
    const rd::Vertex& c = m.vertices[m.indices[i + 2]];
    // Twice the triangle's signed area. A triangle seen edge on has none, and dividing by it below
    // would give no usable weights, so it is skipped.
    const double det = double(b.x - a.x) * (c.y - a.y) - double(c.x - a.x) * (b.y - a.y);
    if (std::abs(det) < 1e-12) continue;
    // u and v are the weights of corners b and c, and a gets the rest. Dividing by the signed area
    // makes them come out the same for either winding, so triangles count whichever way they face.
    const double u = (double(at[0] - a.x) * (c.y - a.y) - double(c.x - a.x) * (at[1] - a.y)) / det;
    const double v = (double(b.x - a.x) * (at[1] - a.y) - double(at[0] - a.x) * (b.y - a.y)) / det;
    // Points on an edge count as inside, so a point exactly on the line between two triangles is
    // blended by both. Sample points should lie clear of such lines.
    if (u < 0 || v < 0 || u + v > 1) continue;
    const auto mix = [&](auto get) { return (1 - u - v) * get(a.colour) + u * get(b.colour) + v * get(c.colour); };
    const double alpha = mix([](rd::Rgba8 k) { return k.a / 255.0; });
    // The colours are premultiplied, so the source is added as it is and only the canvas is
    // scaled. A red of 30 at alpha 51 over 245 gives 30 + 245 × (1 − 0.2) = 226.
    out[0] = mix([](rd::Rgba8 k) { return double(k.r); }) + out[0] * (1 - alpha);
    out[1] = mix([](rd::Rgba8 k) { return double(k.g); }) + out[1] * (1 - alpha);
    out[2] = mix([](rd::Rgba8 k) { return double(k.b); }) + out[2] * (1 - alpha);
  }
  return out;
}

// The scene painter places a datum plane among the model's faces: the faces in front of the plane cover it,
// and the plane tints what lies behind it, against the same view painted without the plane.
TEST(Overlays, TheScenePainterPutsADatumPlaneAmongTheFacesByDepth) {
  auto model = tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, tall_block);
  const auto doc = tarnel_fe::state::document::Document::new_("Block", std::move(model));
  const vp::scene::Scene scene = vp::scene::Scene::build(doc.model, false);
  nav::Camera camera;
  camera.target = {5, 10, 15};
  camera.azimuth = 30;
  camera.elevation = 25;
  camera.height = 120;
  const Rect rect{0, 0, 900, 600};
  const rd::Palette palette = rd::palette_of(false);
  const rd::Marks marks;
  const rd::PaintInputs in{camera, scene, doc, marks, palette, false};
  // The plane z = 15 through the block's middle, reaching 10 to 15 past it on every side.
  const rd::DatumQuad plane{{{{-15, -10, 15}, {25, -10, 15}, {25, 30, 15}, {-15, 30, 15}}},
                            ov::datum_fill(palette), palette.plane_edge, 1.0f};
  rd::Mesh with, without;
  rd::paint_mesh(with, 1.0f, rect, in, std::span(&plane, 1));
  // The same view without the plane is the reference, so the test needs no knowledge of how the
  // faces are shaded.
  rd::paint_mesh(without, 1.0f, rect, in, {});
  const rd::Projector view(camera, rect);
  struct Case {
    const char* what;
    std::array<double, 3> point;
    bool tinted;
  };
  // The eye is above the block on its −y side. A line from (5, 26, 15) towards it meets the back
  // face y = 20 at about (8, 20, 18), within the block, so the block hides the plane there; from
  // (5, −5, 15) nothing stands in the way.
  const Case cases[] = {
      {"the plane beside the block", {-10, 5, 15}, true},
      {"the plane in front of the block's front face", {5, -5, 15}, true},
      {"the top face, above the plane", {5, 10, 30}, false},
      {"the plane behind the block", {5, 26, 15}, false},
      {"the top face's far corner region", {8, 18, 30}, false},
  };
  for (const Case& c : cases) {
    const rd::V2 at = view.at(c.point);
    const auto a = composite(with, at, palette.canvas), b = composite(without, at, palette.canvas);
    // The largest difference in one channel is used. A tint must reach 4 and an untouched point
    // may differ by 1, and the gap between them keeps rounding from deciding a case.
    double apart = 0;
    for (int k = 0; k < 3; ++k) apart = std::max(apart, std::abs(a[k] - b[k]));
    if (c.tinted) {
      EXPECT_GE(apart, 4.0) << c.what;
    } else {
      EXPECT_LE(apart, 1.0) << c.what;
    }
  }
}

// On the GPU the renderer draws the plane with the model's depth: beside the box the picture is tinted, on the
// box's top face (above the plane) it is as without the plane.
TEST(Overlays, OnTheGpuADatumPlaneShowsBesideTheModelAndNotOverIt) {
  using P3 = std::array<double, 3>;
  const auto picture = [](bool with_plane, const std::vector<P3>& points) {
    SplitBox s(with_plane);
    vp::gpu::View cache;
    vp::testing::SpyPanel panel;
    vp::GpuState state{cache, panel, ombric_render::gltest::device()};
    s.rig.gpu = &state;
    const Rect rect{0, 0, 900, 600};
    s.rig.frame(rect);
    s.rig.doc().camera.target = {5, 10, 15};
    s.rig.doc().camera.height = 120;
    s.rig.doc().camera.azimuth = 30;
    s.rig.doc().camera.elevation = 25;
    s.rig.frame(rect);
    s.rig.frame(rect);
    std::vector<std::array<int, 3>> out;
    // ASSERT macros return without a value and cannot be used in a lambda that returns one. The
    // check is recorded here, the empty list is returned, and the size assertions at the call end
    // the test.
    EXPECT_TRUE(cache.upload && cache.target);
    if (!cache.upload || !cache.target) return out;
    EXPECT_EQ(cache.upload->datums.size(), with_plane ? 1u : 0u) << "the upload carries the plane";
    const rd::Rgba8 fill = rd::premultiplied(ov::datum_fill(rd::palette_of(false)));
    // Guards against the plane being painted a second time: an overlay polygon in the fill's
    // colour would lie over the renderer's image and tint the box's top face too.
    EXPECT_EQ(std::count_if(s.rig.painter.convexes.begin(), s.rig.painter.convexes.end(),
                            [&](const auto& c) { return c.first == fill; }),
              0)
        << "no fill is painted over the renderer's image";
    // The device has to be current while the texture is read, and this object holds it so until
    // the lambda ends.
    const ombric_render::gpu::Device::Current current(state.device);
    const auto& target = *cache.target;
    const auto image = state.device.read_texture(target.gui_view, 0, 0, target.width, target.height);
    const vp::renderer::Projector view(s.rig.doc().camera, rect);
    for (const P3& q : points) {
      const auto p = view.at(q);
      // Four bytes per pixel, row by row. For a width of 900 the point (100, 50) is at (50 × 900 +
      // 100) × 4 = 180400. This holds because the canvas starts at (0, 0) and a point is one
      // pixel.
      const std::size_t i = (std::size_t(p[1]) * target.width + std::size_t(p[0])) * 4;
      out.push_back({image[i], image[i + 1], image[i + 2]});
    }
    return out;
  };
  // On the plane beside the box, and the middle of the box's top face.
  const std::vector<P3> points{{-8, -6, 15}, {5, 10, 30}};
  const auto with = picture(true, points), without = picture(false, points);
  ASSERT_EQ(with.size(), 2u);
  ASSERT_EQ(without.size(), 2u);
  const auto apart = [](const std::array<int, 3>& a, const std::array<int, 3>& b) {
    int d = 0;
    for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(a[k] - b[k]));
    return d;
  };
  EXPECT_GE(apart(with[0], without[0]), 4) << "the plane tints the canvas beside the box";
  EXPECT_LE(apart(with[1], without[1]), 1) << "the top face above the plane is untouched";
}

// ---- the model's dimensions, the Sketch offer on the model's faces, a proposed mate's freedoms, value arrows ----

namespace ac = tarnel_fe::state::action;
using P3 = std::array<double, 3>;

// Frames until the automatic fit's flight has landed.
void settle(Rig& rig, const Rect& rect) {
  rig.frame(rect);
  // The first frame may start a flight, and this loop runs until it ends. The limit of 120 frames,
  // two seconds of the rig's clock, keeps a flight that does not land from hanging the test.
  for (int i = 0; i < 120 && rig.view().flight; ++i) rig.frame(rect);
  rig.view().user_moved = true;
}

Item face_pick(std::uint32_t part, std::uint32_t face) {
  return Item{Item::Pick{ombric_core::selection::Pick{
      ombric_core::selection::Pick::Face{ombric_part::feature::FaceRef{part, face, std::nullopt}}}}};
}

// The id of the first face of the scene's part whose triangles face along n.
std::optional<std::uint32_t> face_along(const vp::scene::PartGeo& g, std::array<float, 3> n) {
  // Walks the triangles, for which faces and normals are parallel lists, and returns the face of
  // the first match. n must be of unit length: a dot product above 0.999 then means within about
  // 2.6 degrees. With no such triangle the result is empty.
  for (std::size_t t = 0; t < g.faces.size() && t < g.normals.size(); ++t) {
    const auto& m = g.normals[t];
    if (m[0] * n[0] + m[1] * n[1] + m[2] * n[2] > 0.999f) return g.faces[t];
  }
  return std::nullopt;
}

// A manipulator drawn this frame: its base (the disc at its foot) and the unit direction of its shaft.
std::optional<std::pair<rd::V2, rd::V2>> manipulator_of(const Recorder& r) {
  // Finds the arrow by its shape: a disc of radius 3, and a two-point line of width 2 that starts
  // within 0.01 of its centre. The head's strokes start elsewhere and do not match. The first pair
  // found is returned, so the helper suits frames with a single arrow.
  for (const auto& d : r.discs) {
    if (d.r != 3) continue;
    for (const auto& l : r.lines) {
      if (l.width != 2 || l.points.size() != 2 || std::hypot(l.points[0][0] - d.x, l.points[0][1] - d.y) > 0.01f) continue;
      const float dx = l.points[1][0] - d.x, dy = l.points[1][1] - d.y, len = std::hypot(dx, dy);
      if (len > 0) return std::pair{rd::V2{d.x, d.y}, rd::V2{dx / len, dy / len}};
    }
  }
  return std::nullopt;
}

// The unit screen direction of v at the model point p.
rd::V2 screen_dir(const nav::Camera& camera, const Rect& rect, P3 p, P3 v) {
  const rd::Projector view(camera, rect);
  // Projects p and p + v and normalises the difference. v must not point along the line of sight,
  // since both points would then coincide and leave no direction to divide by.
  const auto a = view.at(p), b = view.at(P3{p[0] + v[0], p[1] + v[1], p[2] + v[2]});
  const float len = std::hypot(b[0] - a[0], b[1] - a[1]);
  return {(b[0] - a[0]) / len, (b[1] - a[1]) / len};
}

TEST(Overlays, TheShelfsDimensionsShowWithNothingArmedAndNothingButParametersOrDimensionsPicked) {
  const UnitFor unit(LengthUnit::Millimeter);
  Rig rig(tarnel_fe::model::planter::model());
  const Rect rect{0, 0, 900, 600};
  settle(rig, rect);
  const auto face = face_along(*rig.view().scene->geos.at(0), {0, 0, 1});
  ASSERT_TRUE(face);
  const Item width{Item::Parameter{"ShelfWidth"}};
  const Item dimension{Item::Annotation{ombric_core::selection::item::AnnotationItem{
      ombric_core::selection::item::AnnotationItem::Dimension{1}}}};
  struct Case {
    const char* what;
    const char* command;  // "" for none
    std::vector<Item> picks;
    bool shown;
  };
  // The mixed case matters: one face among the picks hides the dimensions even though the
  // parameter alone would keep them.
  const std::vector<Case> cases = {
      {"nothing picked", "", {}, true},
      {"a parameter picked", "", {width}, true},
      {"a dimension picked", "", {dimension}, true},
      {"a face of the shelf picked", "", {face_pick(0, *face)}, false},
      {"a parameter and a face", "", {width, face_pick(0, *face)}, false},
      {"a command armed", "Extrude", {}, false},
  };
  for (const Case& c : cases) {
    if (*c.command) {
      tarnel_fe::state::document::Armed armed;
      armed.command = c.command;
      rig.doc().armed = armed;
    } else {
      rig.doc().armed.reset();
    }
    rig.doc().selection = c.picks;
    rig.frame(rect);
    EXPECT_EQ(rig.painter.has_text("ShelfWidth"), c.shown) << c.what;
    EXPECT_EQ(rig.painter.has_text("ShelfDepth"), c.shown) << c.what;
    EXPECT_EQ(rig.painter.has_text("240 mm"), c.shown) << c.what;
    // The chips are the areas that react to the pointer. They have to go together with the texts,
    // or a hidden dimension could still be scrubbed.
    EXPECT_EQ(rig.view().dim_chips.size(), c.shown ? 2u : 0u) << c.what;
  }
  // Another tab in front and back again: the dimensions start afresh, their first chip lit once more.
  rig.doc().armed.reset();
  rig.doc().selection.clear();
  rig.frame(rect);
  // Taken as a copy, because the view's own value is replaced when the dimensions start again.
  const auto first = rig.view().dims.first_shown;
  ASSERT_TRUE(first);
  rig.app.tabs.push_back(tarnel_fe::state::document::Document::new_("Other", empty_model()));
  rig.app.front = 1;
  // A frame has to run with the other tab in front; changing the index back and forth without one
  // would leave the canvas unaware of the switch.
  rig.frame(rect);
  rig.app.front = 0;
  rig.frame(rect);
  ASSERT_TRUE(rig.view().dims.first_shown);
  EXPECT_GT(*rig.view().dims.first_shown, *first);
}

// A chip scrubbed through the toolkit sets the shelf's width as the inspector's parameter table does: live
// steps, then one commit, one undo step; neither a click nor the drag picks or box-selects what lies under it.
TEST(Overlays, ScrubbingAShelfDimensionSetsItsParameterInOneStepAndPicksNothingUnderIt) {
  const UnitFor unit(LengthUnit::Millimeter);
  tarnel_fe::chrome_testing::HeadlessToolkit toolkit(900, 600);
  Rig rig(tarnel_fe::model::planter::model());
  const Rect rect{0, 0, 900, 600};
  settle(rig, rect);
  const Item width{Item::Parameter{"ShelfWidth"}};
  rig.doc().selection = {width};
  std::vector<ac::Action> log;
  bool gestured = false;
  const auto step = [&](std::array<float, 2> at, bool down, bool click = false) {
    auto& in = rig.input;
    in.hovered = true;
    in.pointer = at;
    // pressed and released are worked out from the previous down, so both must be set before down
    // takes its new value.
    in.pressed[0] = down && !in.down[0];
    in.released[0] = !down && in.down[0];
    in.down[0] = down;
    in.clicked = click;
    // The rig's frame runs inside the toolkit's, and both get the same pointer and button: the
    // canvas reads the rig's input, while the chip is scrubbed through the toolkit.
    toolkit.frame(at[0], at[1], down, [&] { rig.frame(rect); });
    gestured |= rig.view().gesture != vp::Gesture::None;
    // The queue is copied before flush() applies its actions, since the log is the only record of
    // what a frame asked for.
    log.insert(log.end(), rig.app.queue.begin(), rig.app.queue.end());
    rig.app.flush();
  };
  const auto value = [&] { return rig.doc().model.value("ShelfWidth"); };
  // Counts the five actions that could change what is picked, whichever of them a click or a drag
  // on the canvas might send.
  const auto picked = [&] {
    return std::count_if(log.begin(), log.end(), [](const ac::Action& a) {
      return ac::get_if<ac::Select>(&a) || ac::get_if<ac::ToggleSelect>(&a) || ac::get_if<ac::AddSelect>(&a) ||
             ac::get_if<ac::BoxSelect>(&a) || ac::get_if<ac::ClearSelection>(&a);
    });
  };
  step({10, 10}, false);
  ASSERT_EQ(rig.view().dim_chips.size(), 2u);
  // Copied, because the chips are laid out again in later frames and the drag is measured from
  // where the chip was at the press.
  const Rect chip = rig.view().dim_chips[0];
  const std::array<float, 2> c{(chip.x0 + chip.x1) / 2, (chip.y0 + chip.y1) / 2};
  const std::size_t steps = rig.app.undo_stack.size();
  // A click on the chip.
  step(c, false);
  step(c, true);
  step(c, false, true);
  EXPECT_EQ(picked(), 0) << "a click on a chip picks nothing";
  EXPECT_EQ(value(), 240);
  // 40 points to the right: ten steps of 1 mm, two frames apart.
  log.clear();
  step(c, true);
  step({c[0] + 20, c[1]}, true);
  step({c[0] + 40, c[1]}, true);
  step({c[0] + 40, c[1]}, false);
  step({c[0] + 40, c[1]}, false);
  std::vector<double> live;
  std::vector<ac::CommitValue> commits;
  for (const auto& a : log) {
    if (const auto* k = ac::get_if<ac::SetParam>(&a)) {
      EXPECT_EQ(k->name, "ShelfWidth");
      live.push_back(k->value);
    }
    if (const auto* k = ac::get_if<ac::CommitValue>(&a)) commits.push_back(*k);
  }
  // Four points make 1 mm: 20 points take 240 to 245 and 40 take it to 250. The release adds no
  // further live step.
  EXPECT_EQ(live, (std::vector<double>{245, 250}));
  ASSERT_EQ(commits.size(), 1u);
  EXPECT_EQ(commits[0].target,
            (tarnel_fe::state::document::Target{tarnel_fe::state::document::target::Param{"ShelfWidth"}}));
  EXPECT_EQ(commits[0].value, 250);
  // The commit carries the value from before the drag, not the last live step of 245, and this is
  // what lets a single undo return to 240.
  EXPECT_EQ(commits[0].previous, 240);
  EXPECT_EQ(value(), 250);
  EXPECT_EQ(rig.app.undo_stack.size(), steps + 1) << "the scrub is one undo step";
  EXPECT_FALSE(gestured) << "no orbit or box started under the chip";
  EXPECT_EQ(picked(), 0);
  EXPECT_EQ(rig.doc().selection, std::vector<Item>{width});
  rig.app.run(ac::Undo{});
  EXPECT_EQ(value(), 240);
}

// The Planter shelf as the program opens it: a design engine's part, rebuilt, its scene shown.
struct EngineShelf {
  Rig rig;
  std::shared_ptr<tarnel_fe::engine::design::DesignDoc> engine;
  const Rect rect{0, 0, 900, 600};
  EngineShelf() {
    ombric_part::part::Part part = ombric_part::starters::planter_shelf();
    // Must come before the results are read below, as the scene is made from the bodies of the
    // last feature's result.
    part.rebuild();
    auto scene = std::make_shared<const ombric_core::scene::Scene>(
        ombric_core::scene::Scene::from_solids(*part.results.back().bodies, {0, 0, 0}));
    engine = vp::canvas_testing::open_shown_design(rig.app, part, std::move(scene));
    settle(rig, rect);
  }
  // The engine holds a parameter as text with its unit, such as "240 mm", so tests compare strings
  // and not numbers.
  std::string width() const { return engine->part().state.params->at("ShelfWidth"); }
};

TEST(Overlays, AnEngineShelfShowsTheDimensionsItsKeyParametersDriveUnlessArmedOrAFaceIsPicked) {
  const UnitFor unit(LengthUnit::Millimeter);
  EngineShelf shelf;
  Rig& rig = shelf.rig;
  const Item width{Item::Parameter{"ShelfWidth"}};
  struct Case {
    const char* what;
    const char* command;  // "" for none
    std::vector<Item> picks;
    bool shown;
  };
  const std::vector<Case> cases = {
      {"nothing picked", "", {}, true},
      {"a parameter picked", "", {width}, true},
      {"a face picked", "", {face_pick(0, 2)}, false},
      {"a command armed", "Extrude", {}, false},
  };
  for (const Case& c : cases) {
    if (*c.command) {
      tarnel_fe::state::document::Armed armed;
      armed.command = c.command;
      rig.doc().armed = armed;
    } else {
      rig.doc().armed.reset();
    }
    rig.doc().selection = c.picks;
    rig.frame(shelf.rect);
    EXPECT_EQ(rig.painter.has_text("ShelfWidth"), c.shown) << c.what;
    EXPECT_EQ(rig.painter.has_text("ShelfDepth"), c.shown) << c.what;
    EXPECT_EQ(rig.painter.has_text("240 mm"), c.shown) << c.what;
    EXPECT_EQ(rig.painter.has_text("150 mm"), c.shown) << c.what;
    EXPECT_FALSE(rig.painter.has_text("WallThickness")) << c.what << ": a key parameter that drives no sketch dimension";
    EXPECT_EQ(rig.view().dim_chips.size(), c.shown ? 2u : 0u) << c.what;
  }
  // The dimension lines stand 16 mm off the board's front and right edges, as projected.
  rig.doc().armed.reset();
  rig.doc().selection.clear();
  rig.frame(shelf.rect);
  ASSERT_EQ(rig.view().dim_chips.size(), 2u);
  const rd::Projector view(rig.doc().camera, shelf.rect);
  const auto drawn = [&](P3 p, P3 q) {
    const rd::V2 a = view.at(p), b = view.at(q);
    // Half a point is allowed at either end, and the line may run in either direction, so the
    // check does not depend on which end is drawn first.
    const auto near = [](rd::V2 u, rd::V2 v) { return std::hypot(u[0] - v[0], u[1] - v[1]) < 0.5f; };
    return std::any_of(rig.painter.lines.begin(), rig.painter.lines.end(), [&](const Recorder::Line& l) {
      return l.points.size() == 2 && ((near(l.points[0], a) && near(l.points[1], b)) ||
                                      (near(l.points[0], b) && near(l.points[1], a)));
    });
  };
  // The board spans x −120 to 120 and y −150 to 0. Going out by 16 gives y = −166 for the width's
  // line and x = 136 for the depth's.
  EXPECT_TRUE(drawn({-120, -166, 0}, {120, -166, 0})) << "the width's line";
  EXPECT_TRUE(drawn({136, -150, 0}, {136, 0, 0})) << "the depth's line";
}

// A chip scrubbed on the engine's shelf goes through the inspector's parameter-row actions: each step
// previews, the release sets the parameter as one undo step.
TEST(Overlays, ScrubbingAnEngineShelfsDimensionPreviewsThenSetsItsParameterInOneStep) {
  const UnitFor unit(LengthUnit::Millimeter);
  tarnel_fe::chrome_testing::HeadlessToolkit toolkit(900, 600);
  EngineShelf shelf;
  Rig& rig = shelf.rig;
  std::vector<ac::Action> log;
  const auto step = [&](std::array<float, 2> at, bool down) {
    auto& in = rig.input;
    in.hovered = true;
    in.pointer = at;
    in.pressed[0] = down && !in.down[0];
    in.released[0] = !down && in.down[0];
    in.down[0] = down;
    toolkit.frame(at[0], at[1], down, [&] { rig.frame(shelf.rect); });
    log.insert(log.end(), rig.app.queue.begin(), rig.app.queue.end());
    rig.app.flush();
  };
  step({10, 10}, false);
  ASSERT_EQ(rig.view().dim_chips.size(), 2u);
  const Rect chip = rig.view().dim_chips[0];
  const std::array<float, 2> c{(chip.x0 + chip.x1) / 2, (chip.y0 + chip.y1) / 2};
  ASSERT_EQ(shelf.width(), "240 mm");
  step(c, false);
  step(c, true);
  step({c[0] + 20, c[1]}, true);
  step({c[0] + 40, c[1]}, true);
  step({c[0] + 40, c[1]}, false);
  step({c[0] + 40, c[1]}, false);
  std::vector<std::optional<double>> previews;
  std::vector<ac::SetPartParam> sets;
  for (const auto& a : log) {
    if (const auto* k = ac::get_if<ac::ScrubPartParam>(&a)) {
      EXPECT_EQ(k->name, "ShelfWidth");
      previews.push_back(k->value);
    }
    if (const auto* k = ac::get_if<ac::SetPartParam>(&a)) sets.push_back(*k);
    EXPECT_FALSE(ac::get_if<ac::SetParam>(&a) || ac::get_if<ac::CommitValue>(&a)) << "not the front-end model's";
  }
  // The entries are optional, and comparing the whole list also shows that no preview without a
  // value was sent between the steps or at the release.
  EXPECT_EQ(previews, (std::vector<std::optional<double>>{245.0, 250.0}));
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].name, "ShelfWidth");
  EXPECT_EQ(sets[0].text, "250 mm");
  EXPECT_EQ(shelf.width(), "250 mm");
  // Undone on the engine itself, since the part's history is kept there and not in the model that
  // the front end builds.
  ASSERT_TRUE(shelf.engine->undo());
  EXPECT_EQ(shelf.width(), "240 mm") << "one undo step";
}

TEST(Overlays, WithSketchArmedAFlatFaceOfTheModelIsOfferedAlongItsNormal) {
  Rig rig(vp::painter_testing::block_model());
  const Rect rect{0, 0, 900, 600};
  settle(rig, rect);
  const auto& geo = *rig.view().scene->geos.at(0);
  rig.input.hovered = true;
  rig.input.pointer = std::array<float, 2>{300, 200};
  const auto cues = [&] { return std::count(rig.painter.icons.begin(), rig.painter.icons.end(), "i36-plane"); };
  struct Case {
    const char* what;
    const char* command;
    std::array<float, 3> normal;
    P3 centre;  // of the face, on the block (0, 0, 0)–(20, 10, 5)
    bool offered;
  };
  const std::vector<Case> cases = {
      {"the top face", "Sketch", {0, 0, 1}, {10, 5, 5}, true},
      {"the side facing +x", "Sketch", {1, 0, 0}, {20, 5, 2.5}, true},
      {"another command", "Extrude", {0, 0, 1}, {10, 5, 5}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto face = face_along(geo, c.normal);
    // Asserted on its own so that a face missing from the mesh is not mistaken for an offer that
    // was not made.
    ASSERT_TRUE(face);
    tarnel_fe::state::document::Armed armed;
    armed.command = c.command;
    rig.doc().armed = armed;
    rig.doc().hovered = face_pick(0, *face);
    rig.frame(rect);
    EXPECT_EQ(cues(), c.offered ? 1 : 0);
    EXPECT_EQ(rig.painter.has_text("Face"), c.offered);
    const auto arrow = manipulator_of(rig.painter);
    ASSERT_EQ(arrow.has_value(), c.offered);
    if (!arrow) continue;
    // The arrow must stand at the face's centre and not at the pointer, which is kept at (300,
    // 200) throughout.
    const rd::V2 base = rd::Projector(rig.doc().camera, rect).at(c.centre);
    EXPECT_NEAR(arrow->first[0], base[0], 0.5);
    EXPECT_NEAR(arrow->first[1], base[1], 0.5);
    const rd::V2 along = screen_dir(rig.doc().camera, rect, c.centre, {c.normal[0], c.normal[1], c.normal[2]});
    EXPECT_GT(arrow->second[0] * along[0] + arrow->second[1] * along[1], 0.999f);
  }
}

// Two blocks drawn by the assembly view, the second 150 mm along x. With Mate armed and its proposal staged,
// the freedoms it leaves the moving block show on that block in the theme's freedom colour: a slide as a line
// through its box centre 0.42 box diagonals each way, a turn as a 41-point arc, each with a two-stroke head.
TEST(Overlays, AProposedMatesFreedomsShowAsArrowsOnThePartItMoves) {
  namespace ea = tarnel_fe::engine::asm_;
  // Declared first and so destroyed last: the engine made next works in this directory.
  cadkernel::support::TempDir dir;
  auto engine = std::make_shared<ea::AsmDoc>(ea::AsmDoc::new_(dir.path().string(), "Gearbox"));
  std::uint64_t moving = 0;
  for (const double x : {0.0, 150.0}) {
    const ea::Placing placing{tarnel_fe::testing::mate_box("Block"), std::nullopt, "Block",
                              (dir.path() / "Block.part").string(), {}};
    const auto added = engine->stage(placing, ea::Seat{ea::Seat::At{{x, 0, 0}}}, false);
    ASSERT_TRUE(added && added->size() == 1) << (added ? "" : added.error());
    ASSERT_TRUE(engine->commit_staged("Insert Block"));
    // Overwritten in each round, so it ends as the id of the second block, the one at x = 150.
    moving = added->front();
  }
  engine->redraw();
  // The model itself builds nothing. What is on the canvas comes from the engine registered under
  // the document's id below.
  auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
  Rig rig(tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Assembly, {}, {}, builder));
  rig.app.assemblies[rig.doc().id] = engine;
  vp::gpu::View cache;
  vp::asm_::Cache assembly;
  vp::testing::SpyPanel panel;
  vp::GpuState state{cache, panel, ombric_render::gltest::device(), &assembly};
  rig.gpu = &state;
  const Rect rect{0, 0, 900, 600};
  settle(rig, rect);
  rig.app.mating = std::make_shared<tarnel_fe::state::asm_mate::Mating>();
  rig.app.mating->doc = rig.doc().id;
  auto& proposal = rig.app.mating->view;
  proposal.moving = std::vector<std::uint64_t>{moving};
  // Each entry is a point, a direction and whether it is a turn: a slide along x, and a turn about
  // the vertical through (155, 5). The slide's point is a corner of the block, yet its arrow has
  // to go through the box's centre.
  proposal.axes = {{{150, 0, 0}, {1, 0, 0}, false}, {{155, 5, 0}, {0, 0, 1}, true}};
  const auto arrows = [&](rd::Rgba8 colour) {
    std::vector<Recorder::Line> out;
    for (const auto& l : rig.painter.lines)
      if (l.width == 2 && l.colour == colour) out.push_back(l);
    return out;
  };
  struct Case {
    const char* what;
    bool armed, staged, dark;
    // Two arrows of three lines each, a shaft or arc and two head strokes. The order is fixed as
    // well: 0 to 2 belong to the slide and 3 to 5 to the turn.
    std::size_t lines;
  };
  const std::vector<Case> cases = {
      {"staged, light", true, true, false, 6},
      {"staged, dark", true, true, true, 6},
      {"not staged", true, false, false, 0},
      {"Mate not armed", false, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rig.dark = c.dark;
    proposal.staged = c.staged;
    if (c.armed) {
      tarnel_fe::state::document::Armed armed;
      armed.command = "Mate";
      rig.doc().armed = armed;
    } else {
      rig.doc().armed.reset();
    }
    rig.frame(rect);
    // The theme's freedom-arrow colours, light and dark.
    const rd::Rgba8 light{29, 91, 214, 255}, dark{106, 165, 255, 255};
    const auto colour = c.dark ? dark : light;
    const auto drawn = arrows(colour);
    ASSERT_EQ(drawn.size(), c.lines);
    if (drawn.empty()) continue;
    EXPECT_TRUE(arrows(c.dark ? light : dark).empty()) << "one theme's colour";
    const auto view = vp::asm_on(rig.app, *rig.view().scene, rig.doc().camera, rect);
    ASSERT_TRUE(view);
    // The block is a cube of 10, so its diagonal is √300 ≈ 17.32 and the reach is about 7.27
    // either way from the centre (155, 5, 5).
    const double r = 0.42 * std::sqrt(300.0);
    const auto at = [&](cadkernel::math::Vec3 p) { return view->camera.project(p); };
    // The slide: its line, then its head's two strokes of 9 points from the tip.
    ASSERT_EQ(drawn[0].points.size(), 2u);
    const auto from = at({155 - r, 5, 5}), to = at({155 + r, 5, 5});
    EXPECT_NEAR(drawn[0].points[0][0], from.x, 0.5);
    EXPECT_NEAR(drawn[0].points[0][1], from.y, 0.5);
    EXPECT_NEAR(drawn[0].points[1][0], to.x, 0.5);
    EXPECT_NEAR(drawn[0].points[1][1], to.y, 0.5);
    for (std::size_t k : {1u, 2u}) {
      ASSERT_EQ(drawn[k].points.size(), 2u);
      EXPECT_NEAR(drawn[k].points[0][0], to.x, 0.5);
      EXPECT_NEAR(std::hypot(drawn[k].points[1][0] - drawn[k].points[0][0], drawn[k].points[1][1] - drawn[k].points[0][1]),
                  9.0, 0.01);
    }
    // The turn about the vertical axis through (155, 5): every point of its arc r from that axis.
    ASSERT_EQ(drawn[3].points.size(), 41u);
    EXPECT_EQ(drawn[4].points.size(), 2u);
    EXPECT_EQ(drawn[5].points.size(), 2u);
  }
}

std::shared_ptr<const ombric_core::scene::Scene> box_scene(cadkernel::math::Vec3 lo, cadkernel::math::Vec3 hi) {
  return std::make_shared<const ombric_core::scene::Scene>(
      ombric_core::scene::Scene::from_solids(std::vector{*cadkernel::ops::primitives::make_box(lo, hi)}, {0, 0, 0}));
}

// A design with a 40 × 30 rectangle sketched on the top plane, showing the preview of the armed command.
struct Previewing {
  Rig rig;
  std::shared_ptr<tarnel_fe::engine::design::DesignDoc> engine;
  std::uint64_t sketch = 0;
  const Rect rect{0, 0, 900, 600};
  std::vector<ac::Action> log;

  Previewing() {
    auto part = ombric_part::part::Part::new_();
    sketch = part.add_sketch("", command_support::rectangle(0, 0, 40, 30), ombric_core::form::StandardPlane::placement(1));
    part.rebuild();
    // The design's shown body is a small box well away from the sketch, so it does not touch or
    // cover the previews placed above the rectangle.
    engine = vp::canvas_testing::open_shown_design(rig.app, part, box_scene({-50, -50, -50}, {-40, -40, -40}));
  }
  void show(std::shared_ptr<ombric_core::preview::Change> change, ombric_part::feature::Feature feature,
            tarnel_fe::state::document::Armed armed) {
    engine->shown = tarnel_fe::engine::design::Shown{std::shared_ptr<const ombric_core::preview::Change>(change), feature};
    rig.doc().armed = armed;
    // Settling comes last, because the new preview can set the camera moving and the tests compare
    // drawn arrows with the camera's final position.
    settle(rig, rect);
  }
  std::shared_ptr<ombric_core::preview::Change> extrusion(cadkernel::math::Vec3 lo, cadkernel::math::Vec3 hi) {
    auto change = std::make_shared<ombric_core::preview::Change>();
    change->added = *box_scene(lo, hi);
    return change;
  }
  // Passing no pointer takes it off the canvas. The frame is painted before its actions are
  // flushed, so a value set in one step is seen in the picture of the next.
  void step(std::optional<std::array<float, 2>> at, bool down) {
    auto& in = rig.input;
    in.hovered = true;
    in.pointer = at;
    in.pressed[0] = down && !in.down[0];
    in.released[0] = !down && in.down[0];
    in.down[0] = down;
    rig.frame(rect);
    log.insert(log.end(), rig.app.queue.begin(), rig.app.queue.end());
    rig.app.flush();
  }
};

// An L-shaped preview (40 × 20, and 10 × 10 more along y at its left end): the arrow of a two-sided extrude
// stands on the far cap at the cap's centroid, (18⅓, 11⅔), not at the centre (20, 15) of its box.
TEST(Overlays, ATwoSidedExtrudesDepthArrowStandsOnTheFarCap) {
  namespace pf = ombric_part::feature;
  struct Case {
    const char* what;
    bool symmetric;
    std::optional<double> backward;
    double lo, hi;  // the preview's z range
  };
  // A symmetric depth of 10 is split into 5 each way, while 10 forward and 4 backward reach from
  // −4 to 10. In both cases the arrow belongs at the upper end, hi.
  const std::vector<Case> cases = {
      {"symmetric", true, std::nullopt, -5, 5},
      {"both ways", false, 4.0, -4, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Previewing t;
    pf::FeatureKind::ExtrudeEnds ex;
    ex.sketch = t.sketch;
    ex.forward = pf::Extent::Blind{10.0};
    if (c.backward) ex.backward = pf::Extent::Blind{*c.backward};
    ex.symmetric = c.symmetric;
    pf::Feature feature;
    feature.kind = pf::FeatureKind(ex);
    tarnel_fe::state::document::Armed armed;
    armed.command = "Extrude";
    armed.values = {{"Depth", 10.0}};
    auto change = std::make_shared<ombric_core::preview::Change>();
    namespace prim = cadkernel::ops::primitives;
    change->added = ombric_core::scene::Scene::from_solids(
        std::vector{*prim::make_box({0, 0, c.lo}, {40, 20, c.hi}), *prim::make_box({0, 20, c.lo}, {10, 30, c.hi})},
        {0, 0, 0});
    t.show(change, feature, armed);
    const auto arrow = manipulator_of(t.rig.painter);
    ASSERT_TRUE(arrow);
    // The cap is 800 of area centred on (20, 10) and 100 centred on (5, 25). Its centroid is
    // (16500 / 900, 10500 / 900) = (55/3, 35/3).
    const rd::V2 base = rd::Projector(t.rig.doc().camera, t.rect).at(P3{55.0 / 3, 35.0 / 3, c.hi});
    EXPECT_NEAR(arrow->first[0], base[0], 0.5);
    EXPECT_NEAR(arrow->first[1], base[1], 0.5);
  }
}

// The ruler's labels for a value: one at every major tick.
std::vector<std::string> ruler_labels(double value) {
  const rd::RulerTicks ticks = rd::ruler_ticks(value);
  std::vector<std::string> out;
  // The end is included, and i = 0 gives a label even for a count of 0. The list is therefore not
  // empty, and a check that its labels are all painted cannot pass for want of labels.
  for (std::uint32_t i = 0; i <= ticks.count; i += ticks.major) out.push_back(rd::ruler_label(ticks.step * i, ticks.decimals));
  return out;
}

// While the value arrow is dragged a ruler stands along it, reading the value: a depth from the profile, an
// offset from the plane it is offset from; at rest and after the release there is none. The Plane command's
// arrow reads "Offset" and drags the offset along the plane's normal.
TEST(Overlays, TheValueArrowIsRuledWhileDraggedAndThePlanesArrowDragsItsOffset) {
  namespace pf = ombric_part::feature;
  const UnitFor unit(LengthUnit::Millimeter);
  struct Case {
    const char* what;
    const char* command;
    const char* name;
  };
  for (const Case& c : {Case{"an extrude's depth", "Extrude", "Depth"}, Case{"an offset plane", "Plane", "Offset"}}) {
    SCOPED_TRACE(c.what);
    Previewing t;
    pf::Feature feature;
    std::shared_ptr<ombric_core::preview::Change> change;
    if (std::string_view(c.command) == "Extrude") {
      pf::FeatureKind::ExtrudeEnds ex;
      ex.sketch = t.sketch;
      ex.forward = pf::Extent::Blind{10.0};
      feature.kind = pf::FeatureKind(ex);
      change = t.extrusion({0, 0, 0}, {40, 30, 10});
    } else {
      feature.kind = pf::FeatureKind(pf::FeatureKind::Datum{ombric_core::form::StandardPlane::placement(1), 10.0});
      change = std::make_shared<ombric_core::preview::Change>();
      // The preview box ends at z = 5 while the plane is at 10, so an arrow placed by the box
      // instead of the plane would be out of place.
      change->added = *box_scene({0, 0, 0}, {40, 30, 5});
      change->plane = cadkernel::math::Frame{{0, 0, 10}};
    }
    tarnel_fe::state::document::Armed armed;
    armed.command = c.command;
    armed.values = {{c.name, 10.0}};
    t.show(change, feature, armed);
    const auto arrow = manipulator_of(t.rig.painter);
    ASSERT_TRUE(arrow);
    EXPECT_TRUE(t.rig.painter.has_text(c.name));
    EXPECT_TRUE(t.rig.painter.has_text("10 mm"));
    const rd::V2 up = screen_dir(t.rig.doc().camera, t.rect, {20, 15, 10}, {0, 0, 1});
    EXPECT_GT(arrow->second[0] * up[0] + arrow->second[1] * up[1], 0.99f) << "along the normal";
    const auto ruled = [&](double value) {
      const auto labels = ruler_labels(value);
      return std::all_of(labels.begin(), labels.end(), [&](const std::string& l) { return t.rig.painter.has_text(l); });
    };
    EXPECT_FALSE(ruled(10)) << "no ruler at rest";
    const auto [b, u] = *arrow;
    // The press lands 20 points up the shaft, clear of the foot, and the moves follow the shaft's
    // own direction so that the whole distance counts towards the value.
    const std::array<float, 2> press{b[0] + 20 * u[0], b[1] + 20 * u[1]};
    t.step(press, true);
    // Had the press missed the arrow, the drag would have become an orbit or a box, and the checks
    // below would fail for the wrong reason.
    ASSERT_EQ(t.rig.view().gesture, vp::Gesture::Value);
    t.step(std::array<float, 2>{press[0] + 60 * u[0], press[1] + 60 * u[1]}, true);
    // The pointer is the same again on purpose: the previous step queued the value after painting
    // began, and this frame is the first that can draw the ruler and the card with it.
    t.step(std::array<float, 2>{press[0] + 60 * u[0], press[1] + 60 * u[1]}, true);
    std::optional<double> set;
    for (const auto& a : t.log)
      if (const auto* k = ac::get_if<ac::SetValue>(&a); k && k->name == c.name) set = k->value;
    ASSERT_TRUE(set);
    EXPECT_GT(*set, 10.0);
    // The trailing space matters. The arrow's own label is the bare name, and the card's text goes
    // on after it.
    EXPECT_TRUE(std::any_of(t.rig.painter.texts.begin(), t.rig.painter.texts.end(),
                            [&](const Recorder::Text& x) { return x.text.starts_with(std::string(c.name) + " "); }))
        << "the scrub card";
    EXPECT_TRUE(ruled(*set)) << "the ruler reads the dragged value";
    t.step(std::array<float, 2>{press[0] + 60 * u[0], press[1] + 60 * u[1]}, false);
    t.step(std::nullopt, false);
    EXPECT_FALSE(ruled(*set)) << "no ruler after the release";
    std::vector<ac::CommitValue> commits;
    // However many SetValue steps the drag sent, there is one commit, and its previous value is
    // the 10 from before the drag.
    for (const auto& a : t.log)
      if (const auto* k = ac::get_if<ac::CommitValue>(&a)) commits.push_back(*k);
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].target,
              (tarnel_fe::state::document::Target{tarnel_fe::state::document::target::Command{c.name}}));
    EXPECT_EQ(commits[0].previous, 10.0);
  }
}

}  // namespace overlays_test
